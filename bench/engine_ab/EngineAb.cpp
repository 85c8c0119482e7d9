// Compares two builds of the engine library: 2500 adds in one batch, each on a
// new book, taken in turns by the two libraries loaded side by side in this
// process. A change to the engine is judged by the ratio of the medians; runs
// of separate programs differ by more than most changes do on a machine
// whose speed drifts.
//
//   engine_ab.exe <folder of library A> <folder of library B> [rounds]

#include "bench/EnginePeople.h"
#include "bench/Stopwatch.h"
#include "storage/PbEngineLibrary.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Folder(const wchar_t* argument) {
    std::wstring folder = argument;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') {
        folder += L'\\';
    }
    return folder;
}

// Microseconds for the adds and the batch's end, or a negative value when
// the engine refused a step.
double TimeBatch(PbEngineLibrary& library, const std::wstring& path,
                 const std::vector<Person>& people, PbeBuffers& pbe) {
    const pb::wide::PbFunctionTable& table = *library.WideTable();
    const pb::wide::PbBatchTable& batch = *library.WideBatch();
    pb::wide::PbBook book{};
    int32_t error = -1;
    table.CreatePhonebook(&book, path.c_str(), &error);
    if (error != 0) {
        return -1;
    }
    batch.BeginBatch(&book, &error);
    Sleep(kSettle);
    const Stopwatch watch;
    for (const Person& person : people) {
        pbe.Set(person.name, person.fax, person.organization, person.email);
        table.AddEntry(&book, &pbe.pbe, &error);
        if (error != 0) {
            break;
        }
    }
    if (error == 0) {
        batch.EndBatch(&book, &error);
    }
    const double took = 1000 * watch.Milliseconds();
    CloseHandle(book.fileHandle);
    DeleteFileW(path.c_str());
    return error == 0 ? took : -1;
}

struct Spread {
    double lower;
    double median;
    double upper;
};

Spread SpreadOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return {samples[n / 4], samples[n / 2], samples[(3 * n) / 4]};
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) {
        std::printf("usage: engine_ab <folder of library A> <folder of library B> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::max(3, _wtoi(argv[3])) : 21;
    PbEngineLibrary libraries[2] = {PbEngineLibrary(CQuorvelString(Folder(argv[1]).c_str())),
                                    PbEngineLibrary(CQuorvelString(Folder(argv[2]).c_str()))};
    for (PbEngineLibrary& library : libraries) {
        if (!library.Load() || library.WideTable() == nullptr || library.WideBatch() == nullptr) {
            std::printf("no engine library with batches at %ls\n",
                        static_cast<const wchar_t*>(library.Path()));
            return 1;
        }
    }
    if (libraries[0].WideTable()->AddEntry == libraries[1].WideTable()->AddEntry) {
        std::printf("both folders gave the same library: name two copies\n");
        return 1;
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::vector<Person> people = People();
    PbeBuffers pbe;
    std::vector<double> times[2];
    // The first round of each pays for the library's first use and is left out;
    // the order alternates so that neither always goes first.
    for (int round = 0; round <= rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = round % 2 == 0 ? turn : 1 - turn;
            const std::wstring path = std::wstring(temp) + L"engine_ab_" +
                                      std::to_wstring(GetCurrentProcessId()) + L"_" +
                                      std::to_wstring(which) + L".xpb2";
            const double took = TimeBatch(libraries[which], path, people, pbe);
            if (took < 0) {
                std::printf("library %c refused the batch\n", 'A' + which);
                return 1;
            }
            if (round > 0) {
                times[which].push_back(took);
            }
        }
    }
    Spread spreads[2] = {SpreadOf(times[0]), SpreadOf(times[1])};
    std::printf("2500 adds in one batch, %d rounds each in turns (microseconds)\n", rounds);
    for (int which = 0; which < 2; ++which) {
        std::printf("%c: median %8.0f   quartiles %8.0f %8.0f   %ls\n", 'A' + which,
                    spreads[which].median, spreads[which].lower, spreads[which].upper,
                    static_cast<const wchar_t*>(libraries[which].Path()));
    }
    std::printf("B / A: %.3f\n", spreads[1].median / spreads[0].median);
    return 0;
}

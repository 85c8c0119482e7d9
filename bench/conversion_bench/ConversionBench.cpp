// Converts full older books (the older kinds' record limit, 100 of the
// records groups) into the current format and sets the time beside that of
// writing the new book's bytes once with one flush, the least any conversion
// has to do. Prints the best time of several rounds.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bench/Stopwatch.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "storage/PhonebookDB.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

// Times PhonebookDB's conversion of an older book against a plain write of the same result.
// FullOlderBook builds one set of records in memory, and main writes it out as a book of each
// older kind before the clock runs. Best then times the conversion, and the bytes of the converted
// file become the input of WriteOnceAndFlush, timed by the same Best. The conversion has to come
// first, since the yardstick's size is not known until a converted book exists.
constexpr int kRounds = 3;
constexpr size_t kGroups = 100;
constexpr size_t kMembersPerGroup = 25;

std::wstring TempPath(const wchar_t* name) {
    std::array<wchar_t, MAX_PATH> folder{};
    GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    return std::wstring(folder.data()) + name;
}

// Entries first, then the groups, each holding a run of the entries.
pbtool::BookText FullOlderBook(size_t records) {
    pbtool::BookText book;
    // The count is unsigned, so records must be greater than kGroups; a smaller value would wrap
    // to a huge number of entries.
    const size_t entries = records - kGroups;
    for (size_t i = 0; i < entries; ++i) {
        pbtool::TextRecord entry;
        entry.name = L"Entry " + std::to_wstring(i);
        entry.fax = L"+49 30 " + std::to_wstring(1000000 + i);
        entry.organization = L"Organization " + std::to_wstring(i % 97);
        entry.email = L"user" + std::to_wstring(i) + L"@example.com";
        book.records.push_back(entry);
    }
    for (size_t g = 0; g < kGroups; ++g) {
        pbtool::TextRecord group;
        group.isGroup = true;
        group.name = L"Group " + std::to_wstring(g);
        for (size_t m = 0; m < kMembersPerGroup; ++m) {
            // Each group starts seven entries after the one before: group 0 holds entries 0 to 24,
            // group 1 holds 7 to 31, so neighbours share 18 members. The remainder keeps the index
            // among the entries, never on a group added earlier.
            const pbtool::TextRecord& member = book.records[(g * 7 + m) % entries];
            group.members.emplace_back(member.name, member.fax);
        }
        book.records.push_back(group);
    }
    return book;
}

// The watch starts after prepare, so only step is timed. The first failing step ends all rounds
// with -1, which no real time can be.
double Best(const std::function<void()>& prepare, const std::function<bool()>& step) {
    double best = 1e12;
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        Stopwatch watch;
        if (!step()) {
            std::fprintf(stderr, "step failed\n");
            return -1;
        }
        best = std::min(best, watch.Milliseconds());
    }
    return best;
}

// Creating and closing the file count towards the yardstick too. A short write returns false
// before the flush is reached.
bool WriteOnceAndFlush(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

} // namespace

int main() {
    TextResourceLoader::Initialize(TextLibraryPathFor(GetModuleDirectory(nullptr), L"ENU"), false);
    const struct {
        pbengine::BookKind kind;
        const wchar_t* name;
    } kinds[] = {{pbengine::BookKind::Narrow, L"conversion_bench.pb"},
                 {pbengine::BookKind::OlderUnicode, L"conversion_bench.xpb"}};
    const pbtool::BookText text = FullOlderBook(pb::kRecordLimitOlder);
    std::printf("%zu records (%zu groups of %zu members), best of %d rounds\n", text.records.size(),
                kGroups, kMembersPerGroup, kRounds);
    for (const auto& kind : kinds) {
        const std::wstring oldPath = TempPath(kind.name);
        const std::wstring newPath = ConvertedBookPath(oldPath.c_str()).str();
        std::wstring error;
        if (pbtool::MakeBook(oldPath.c_str(), kind.kind, text, &error) != 0) {
            std::fprintf(stderr, "cannot make the book: %ls\n", error.c_str());
            return 1;
        }
        PhonebookDB db;
        db.CheckEngineFile();
        // The previous round's result is deleted untimed, so that each conversion has to create
        // its file anew.
        const double convert = Best([&] { DeleteFileW(newPath.c_str()); },
                                    [&] {
                                        // Set again in each round, so that every conversion starts
                                        // from the older book whatever path the last one left
                                        // here.
                                        db.bookPath = oldPath.c_str();
                                        return db.ConvertToCurrentFormat();
                                    });
        // Deletion comes before a round and not after it, so the last round's converted book is
        // still there to read.
        std::ifstream in(newPath.c_str(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        const std::wstring copyPath = TempPath(L"conversion_bench_copy.xpb2");
        const double write = Best([] {}, [&] { return WriteOnceAndFlush(copyPath, bytes); });
        // A failed write comes back as -1, and the ratio is then printed as 0 instead of being
        // divided by it.
        std::printf("%-7ls convert %8.1f ms; one write of its %zu bytes and a flush %6.1f ms; "
                    "ratio %.0f\n",
                    kind.kind == pbengine::BookKind::Narrow ? L".pb" : L".xpb", convert,
                    bytes.size(), write, write > 0 ? convert / write : 0.0);
        DeleteFileW(oldPath.c_str());
        DeleteFileW(newPath.c_str());
        DeleteFileW(copyPath.c_str());
    }
    return 0;
}

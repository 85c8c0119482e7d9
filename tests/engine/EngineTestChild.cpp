// Helper process for the engine's durability tests.
//   engine_test_child churn <book> <seed> <first step> [batch]
//       makes the changes of the churn schedule from the given step on and
//       writes each step's number to its standard output once its call has
//       returned, until it is killed; with batch, in batches of 25 changes.
//   engine_test_child fill <book> <prefix> <count> <ready event> <go event>
//       signals ready, waits for go, then adds <count> entries named <prefix><i>.
// Exit codes: 0 done, 2 bad arguments, otherwise the engine's error.

#include "engine/ChurnSchedule.h"
#include "platform/engine/Engine.h"
#include "storage/engine/PbEngine.h"

#include <windows.h>
#include <shellapi.h>

#include <map>
#include <string>
#include <vector>

namespace {

pbengine::RecordImage EntryImage(const std::wstring& name, const std::wstring& fax,
                                 const std::wstring& organization) {
    pbengine::RecordImage image;
    image.text[pbengine::kTextName] = name;
    image.text[pbengine::kTextFax] = fax;
    image.text[pbengine::kTextExtra + pb::kExtraOrganization] = organization;
    return image;
}

constexpr uint32_t kBatchSteps = 25;

int Churn(const std::wstring& path, uint32_t seed, uint32_t firstStep, bool batches) {
    pbengine::BookHandle book;
    pbengine::BookLayout layout;
    int32_t error = pbengine::OpenBook(path.c_str(), 0, book.Receive(), &layout);
    if (error != 0) {
        return error;
    }
    std::map<std::wstring, uint16_t> ids;
    uint16_t cursor = pb::kCursorBeforeFirst;
    int32_t done = 0;
    pbengine::RecordImage record;
    while (pbengine::FindNextRecord(book.Get(), {}, &cursor, &done, &record, &error)) {
        ids[record.text[pbengine::kTextName]] = record.id;
    }
    const HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
    for (uint32_t step = firstStep;; ++step) {
        if (batches && (step - firstStep) % kBatchSteps == 0) {
            if ((step != firstStep && (error = pbengine::EndBatch(book.Get())) != 0) ||
                (error = pbengine::BeginBatch(book.Get())) != 0) {
                return error;
            }
        }
        const churn::Step change = churn::StepAt(seed, step);
        const std::wstring name = churn::NameOf(change.target);
        pbengine::RecordImage image =
            EntryImage(name, churn::FaxOf(change.target), churn::ValueOf(step));
        if (change.add) {
            error = pbengine::AddRecord(book.Get(), &image);
            ids[name] = image.id;
        } else {
            error = pbengine::ModifyRecord(book.Get(), ids[name], image);
        }
        if (error != 0) {
            return error;
        }
        const std::string line = std::to_string(step) + "\n";
        DWORD written = 0;
        WriteFile(report, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

int Fill(const std::wstring& path, const std::wstring& prefix, int count,
         const std::wstring& readyEvent, const std::wstring& goEvent) {
    pbengine::BookHandle book;
    pbengine::BookLayout layout;
    int32_t error = pbengine::OpenBook(path.c_str(), 0, book.Receive(), &layout);
    if (error != 0) {
        return error;
    }
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str());
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, goEvent.c_str());
    if (ready == nullptr || go == nullptr) {
        return 2;
    }
    SetEvent(ready);
    WaitForSingleObject(go, 60000);
    CloseHandle(ready);
    CloseHandle(go);
    for (int i = 0; i < count; ++i) {
        pbengine::RecordImage image =
            EntryImage(prefix + std::to_wstring(i), std::to_wstring(i), L"");
        error = pbengine::AddRecord(book.Get(), &image);
        if (error != 0) {
            return error;
        }
    }
    return 0;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::vector<std::wstring> args(argv, argv + count);
    LocalFree(argv);
    if ((args.size() == 5 || (args.size() == 6 && args[5] == L"batch")) && args[1] == L"churn") {
        return Churn(args[2], static_cast<uint32_t>(std::stoul(args[3])),
                     static_cast<uint32_t>(std::stoul(args[4])), args.size() == 6);
    }
    if (args.size() == 7 && args[1] == L"fill") {
        return Fill(args[2], args[3], std::stoi(args[4]), args[5], args[6]);
    }
    return 2;
}

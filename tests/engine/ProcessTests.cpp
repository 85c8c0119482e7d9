// The engine across processes: a writer killed at random moments, and two
// writers adding to one book at the same time.

#include "engine/ChurnSchedule.h"
#include "engine/EngineTestSupport.h"
#include "platform/engine/Engine.h"
#include "storage/engine/PbEngine.h"
#include "tools/pbtool/PhonebookText.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

// A helper process whose standard output comes back through a pipe.
class Child {
public:
    // Creates the pipe, starts the helper with both output streams on it, then drains it on a
    // thread. If the pipe or the process can't be created, m_process stays null, which is what
    // Started tests.
    explicit Child(const std::wstring& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&m_output, &writeEnd, &inherit, 0)) {
            return;
        }
        // The pipe was created inheritable for the sake of its write end, and the child must not
        // inherit the read end as well.
        SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        // CreateProcessW may write into the command line it is given, so it gets the buffer of a
        // local string and not a constant.
        std::wstring commandLine =
            L"\"" + ProgramFolder() + L"engine_test_child.exe\" " + arguments;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &process)) {
            m_process = process.hProcess;
            CloseHandle(process.hThread);
        }
        // The parent's copy of the write end has to go: while it stayed open, ReadFile would never
        // report a broken pipe and the reader thread could not finish after the child's death.
        CloseHandle(writeEnd);
        // Reading all along keeps a talkative child from blocking on a full pipe. The thread
        // captures this, one reason the class can't be copied.
        m_reader = std::thread([this] {
            char buffer[4096];
            DWORD read = 0;
            while (ReadFile(m_output, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
                std::lock_guard guard(m_mutex);
                m_text.append(buffer, read);
            }
        });
    }
    // The order matters: the child's death closes the last write end, that ends the reader's loop,
    // and only after the join may the read handle and the text go away.
    ~Child() {
        if (m_process != nullptr) {
            TerminateProcess(m_process, 1);
            WaitForSingleObject(m_process, INFINITE);
            CloseHandle(m_process);
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        CloseHandle(m_output);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_process != nullptr; }
    bool Exited(DWORD milliseconds) const {
        return WaitForSingleObject(m_process, milliseconds) == WAIT_OBJECT_0;
    }
    // Gives STILL_ACTIVE while the child runs, so the number is an exit code only once Exited has
    // returned true.
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_process, &code);
        return code;
    }
    // TerminateProcess returns before the process is gone. The wait makes sure the child no longer
    // writes to the book when the caller reads it.
    void Kill() {
        TerminateProcess(m_process, 9);
        WaitForSingleObject(m_process, INFINITE);
    }
    // Everything the child wrote, once it is gone and its pipe drained.
    std::string Output() {
        // Joining blocks until the pipe breaks, so call this after Kill or a successful Exited.
        // The thread has ended by then, and m_text can be read without the lock.
        if (m_reader.joinable()) {
            m_reader.join();
        }
        return m_text;
    }
    bool HasOutput() {
        std::lock_guard guard(m_mutex);
        return !m_text.empty();
    }

private:
    HANDLE m_process = nullptr;
    HANDLE m_output = nullptr;
    std::thread m_reader;
    // Guards m_text while the reader thread may still append to it.
    std::mutex m_mutex;
    std::string m_text;
};

// The last complete line's number, or -1 when the child reported nothing.
int64_t LastReportedStep(const std::string& output) {
    // Text after the last newline is a line the kill cut short and doesn't count. With
    // "12\n13\n1", end is 5 and start is 2, so the two characters from 3 give 13.
    const size_t end = output.rfind('\n');
    if (end == std::string::npos) {
        return -1;
    }
    const size_t start = output.rfind('\n', end - 1);
    return std::stoll(output.substr(start == std::string::npos ? 0 : start + 1,
                                    end - (start == std::string::npos ? 0 : start + 1)));
}

// Name to organization, checking that every entry still carries its own fax number.
churn::State ReadState(const std::wstring& path, int32_t* error) {
    // The read error goes out through the pointer because gtest's ASSERT macros can't be used in a
    // function that returns a value. The caller checks it.
    pbtool::BookText book;
    pbengine::BookLayout layout;
    *error = pbtool::ReadBook(path.c_str(), &book, &layout);
    churn::State state;
    for (const pbtool::TextRecord& record : book.records) {
        EXPECT_EQ(L"C" + record.fax, record.name);
        state[record.name] = record.organization;
    }
    // Two records of one name would fold into a single key of the map, so a smaller state betrays
    // a duplicate.
    EXPECT_EQ(state.size(), book.records.size());
    return state;
}

// Alone or in batches (whose flush comes only at their end), a change whose
// call returned is in the book after a kill.
TEST(EngineProcesses, AWriterKilledAtAnyMomentLeavesEveryReportedChange) {
    // The leading space in " batch" separates it from the step number it is appended to on the
    // command line.
    for (const wchar_t* mode : {L"", L" batch"}) {
        SCOPED_TRACE(*mode == 0 ? "single changes" : "batches");
        TempFolder folder;
        const std::wstring path = folder.File(L"churn.xpb2");
        std::wstring error;
        ASSERT_EQ(pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current, {}, &error), 0);

        constexpr uint32_t kSeed = 7;
        // The fixed seed repeats the same sequence of waits in each run, though where the kill
        // lands still depends on timing.
        std::mt19937 random(20240611);
        // The model of the book at the start of a round, and the first step the next child is to
        // run. Both carry over, so each round goes on with the book the last kill left.
        churn::State committed;
        uint32_t nextStep = 0;
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            Child child(L"churn \"" + path + L"\" " + std::to_wstring(kSeed) + L" " +
                        std::to_wstring(nextStep) + mode);
            ASSERT_TRUE(child.Started());
            // Now and then the kill lands while the child is still opening the book.
            if (random() % 4 != 0) {
                // Waits up to about 10 seconds (2000 times 5 ms) for the first output, and stops
                // early if the child ends by itself.
                for (int wait = 0; wait < 2000 && !child.HasOutput() && !child.Exited(0); ++wait) {
                    Sleep(5);
                }
            }
            Sleep(random() % 80);
            // A child that ended before the kill would make the round prove nothing, so its exit
            // code is shown and the test stops.
            ASSERT_FALSE(child.Exited(0)) << "the child stopped with " << child.ExitCode();
            child.Kill();
            const int64_t last = LastReportedStep(child.Output());
            // With nothing reported, the step before nextStep stands in as the last one. The
            // replay loop then applies nothing, and the step in flight is nextStep itself.
            const int64_t reported = last < 0 ? static_cast<int64_t>(nextStep) - 1 : last;
            ASSERT_GE(reported + 1, static_cast<int64_t>(nextStep));

            // Replays the schedule from the same seed the child got. If nextStep is 40 and the
            // last line says 47, expected holds steps 40 to 47 and step 48 is in flight.
            churn::State expected = committed;
            for (uint32_t step = nextStep; static_cast<int64_t>(step) <= reported; ++step) {
                churn::Apply(kSeed, step, &expected);
            }
            const uint32_t inFlight = static_cast<uint32_t>(reported + 1);
            churn::State withInFlight = expected;
            churn::Apply(kSeed, inFlight, &withInFlight);

            int32_t readError = -1;
            const churn::State actual = ReadState(path, &readError);
            ASSERT_EQ(readError, 0);
            // The kill may fall after the step in flight reached the book but before its line was
            // written, so both states are right. The next round must start after whichever step
            // the book holds: 49 in the example above if step 48 is there, otherwise 48.
            if (actual == withInFlight) {
                committed = withInFlight;
                nextStep = inFlight + 1;
            } else {
                ASSERT_EQ(actual.size(), expected.size());
                ASSERT_TRUE(actual == expected) << "the book lost or garbled a reported change";
                committed = expected;
                nextStep = inFlight;
            }
        }
        // Guards against a run that passes because the children hardly got anywhere: 30 rounds
        // must move on by more than 30 steps in total.
        EXPECT_GT(nextStep, 30u);
    }
}

TEST(EngineProcesses, TwoWritersAddingAtOnceLoseNothing) {
    TempFolder folder;
    const std::wstring path = folder.File(L"shared.xpb2");
    std::wstring error;
    ASSERT_EQ(pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current, {}, &error), 0);

    // The process id in the event names keeps test runs going on at the same time from signalling
    // each other.
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring go = L"pbengine_go_" + tag;
    // Manual reset, so that one SetEvent releases both children and not just the first to wake.
    HANDLE goEvent = CreateEventW(nullptr, TRUE, FALSE, go.c_str());
    std::vector<HANDLE> readyEvents;
    std::vector<std::unique_ptr<Child>> children;
    for (const wchar_t* prefix : {L"A", L"B"}) {
        const std::wstring ready = L"pbengine_ready_" + tag + prefix;
        // Created before its child starts, so the event exists by the time the child looks for the
        // name.
        readyEvents.push_back(CreateEventW(nullptr, TRUE, FALSE, ready.c_str()));
        children.push_back(std::make_unique<Child>(L"fill \"" + path + L"\" " + prefix + L" 1000 " +
                                                   ready + L" " + go));
        ASSERT_TRUE(children.back()->Started());
    }
    // Both have the book open before either starts adding.
    EXPECT_EQ(WaitForMultipleObjects(2, readyEvents.data(), TRUE, 60000), WAIT_OBJECT_0);
    SetEvent(goEvent);
    for (auto& child : children) {
        ASSERT_TRUE(child->Exited(120000));
        EXPECT_EQ(child->ExitCode(), 0u);
    }
    for (HANDLE event : readyEvents) {
        CloseHandle(event);
    }
    CloseHandle(goEvent);

    pbtool::BookText book;
    pbengine::BookLayout layout;
    ASSERT_EQ(pbtool::ReadBook(path.c_str(), &book, &layout), 0);
    std::set<std::wstring> names;
    for (const pbtool::TextRecord& record : book.records) {
        names.insert(record.name);
    }
    // 2000 records with 2000 different names means that no add was lost and none was stored twice.
    EXPECT_EQ(book.records.size(), 2000u);
    EXPECT_EQ(names.size(), 2000u);
    // Samples ten names of each writer, from 0 to 999 in steps of 111.
    for (int i = 0; i < 1000; i += 111) {
        EXPECT_EQ(names.count(L"A" + std::to_wstring(i)), 1u);
        EXPECT_EQ(names.count(L"B" + std::to_wstring(i)), 1u);
    }

    // Distinct ids: every record is found again by its own id.
    pbengine::BookHandle handle;
    ASSERT_EQ(pbengine::OpenBook(path.c_str(), 1, handle.Receive(), &layout), 0);
    std::set<uint16_t> ids;
    uint16_t cursor = pb::kCursorBeforeFirst;
    int32_t done = 0;
    int32_t findError = 0;
    pbengine::RecordImage record;
    // Walks the whole book from before the first record. The set folds equal ids together, so two
    // writers handed the same id would leave fewer than 2000.
    while (pbengine::FindNextRecord(handle.Get(), {}, &cursor, &done, &record, &findError)) {
        ids.insert(record.id);
    }
    EXPECT_EQ(ids.size(), 2000u);
}

} // namespace

// The progress window: its own thread, its two templates in both reading
// directions, where it opens, and that it never outlives Stop.

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "TextLibrary.h"
#include "mainwindow/ProgressWindow.h"
#include "resources/resource.h"

namespace {

// The progress windows of this process that are on screen.
std::vector<HWND> ProgressWindows() {
    // EnumWindows visits top-level windows of the whole desktop, so the callback has to sort out
    // the ones that count. A lambda can serve as that callback only if it captures nothing, so the
    // vector's address travels through the LPARAM.
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // The owner window made in SetUp passes the first two tests as well, so it is the
            // progress bar control that tells a progress window from it.
            if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
                GetDlgItem(window, IDC_PROGRESS_BAR) != nullptr) {
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            }
            // TRUE keeps the enumeration going, so a second progress window left open by mistake
            // is found too.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Polls, because the window appears on another thread some time after Start. 500 rounds of 10 ms
// give it about five seconds; after that the result is null, which callers must check before using
// the window.
HWND WaitForProgressWindow() {
    for (int i = 0; i < 500; ++i) {
        const std::vector<HWND> windows = ProgressWindows();
        if (!windows.empty()) {
            return windows.front();
        }
        Sleep(10);
    }
    return nullptr;
}

// Starts the window and waits until it shows.
HWND Show(ProgressWindow& progress, const wchar_t* title, const wchar_t* message = L"") {
    progress.Start(title, message);
    return WaitForProgressWindow();
}

std::set<DWORD> ThreadsOfThisProcess() {
    std::set<DWORD> threads;
    // A thread snapshot covers the whole system whatever process id is passed, hence the filter on
    // the owner process in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    // Thread32First fails unless the structure's size is filled in first.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            threads.insert(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
    return threads;
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// A template's size in dialog units as the window's client area shows it.
SIZE ClientSizeOfTemplate(HWND dialog, int width, int height) {
    RECT size{0, 0, width, height};
    // Dialog units depend on the dialog's font, so the conversion asks the window under test. With
    // the left and top at 0, the mapped right and bottom are the width and height.
    MapDialogRect(dialog, &size);
    return {size.right, size.bottom};
}

// Gives each test a visible owner of known place and size, against which the placement of the
// progress window can be measured.
class ProgressWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTextLibraryForTests());
        m_owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 150,
                                  120, 600, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_owner, nullptr);
        PumpMessagesFor(50);
    }
    void TearDown() override {
        DestroyWindow(m_owner);
        // Loads the default language again, because the test over both directions ends on Hebrew
        // and later tests would otherwise inherit it.
        LoadTextLibraryForTests();
    }

    HWND m_owner = nullptr;
};

} // namespace

TEST_F(ProgressWindowTest, ShowsTheTemplateThatFitsItsMessageInBothDirections) {
    const struct {
        const wchar_t* language;
        const wchar_t* message;
        const wchar_t* screenshot;
    } cases[] = {
        {L"ENU", L"", L"progress-enu"},
        {L"ENU", L"Reading the old book", L"progress-message-enu"},
        {L"HEB", L"", L"progress-heb"},
        {L"HEB", L"קורא את ספר הטלפונים הישן", L"progress-message-heb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.language) + L" [" + c.message + L"]");
        ASSERT_TRUE(LoadTextLibraryForTests(c.language));
        const bool rightToLeft = std::wstring(c.language) == L"HEB";
        const std::wstring title = rightToLeft ? L"ממיר את ספר הטלפונים..." : L"Converting...";
        ProgressWindow progress(m_owner);
        HWND window = Show(progress, title.c_str(), c.message);
        ASSERT_NE(window, nullptr);

        EXPECT_EQ(WindowTextOf(window), title);
        const bool withMessage = *c.message != L'\0';
        HWND line = GetDlgItem(window, IDC_PROGRESS_MESSAGE);
        // The two templates differ in this control: without a message the line is absent
        // altogether, not just empty.
        EXPECT_EQ(line != nullptr, withMessage);
        if (withMessage) {
            EXPECT_EQ(WindowTextOf(line), c.message);
        }
        RECT client{};
        GetClientRect(window, &client);
        // Both templates are 202 units wide; the one with a message line is 52 high, the other 31.
        const SIZE expected = ClientSizeOfTemplate(window, 202, withMessage ? 52 : 31);
        EXPECT_EQ(client.right, expected.cx);
        EXPECT_EQ(client.bottom, expected.cy);
        EXPECT_EQ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, rightToLeft);
        // Only the program closes it: no system menu, no close box.
        EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU, 0);

        Sleep(400);
        SaveScreenshot(window, c.screenshot);
        progress.Stop();
        // The handle must be dead as soon as Stop returns, so Stop has to wait for the window's
        // destruction and may not merely ask for it.
        EXPECT_FALSE(IsWindow(window));
    }
}

TEST_F(ProgressWindowTest, OpensCentredOnItsOwner) {
    const RECT owner = WindowRect(m_owner);
    for (const auto placement :
         {ProgressWindow::Placement::OwnSize, ProgressWindow::Placement::OwnerSize}) {
        ProgressWindow progress(m_owner, placement);
        HWND window = Show(progress, L"Converting...");
        ASSERT_NE(window, nullptr);
        const RECT shown = WindowRect(window);
        if (placement == ProgressWindow::Placement::OwnerSize) {
            // With OwnerSize the window covers its owner exactly, so the template's size plays no
            // part in the outer rectangle.
            EXPECT_TRUE(EqualRect(&shown, &owner));
        } else {
            RECT client{};
            GetClientRect(window, &client);
            EXPECT_EQ(client.right, ClientSizeOfTemplate(window, 202, 31).cx);
            // Left plus right is twice the centre, so a difference of 1 allows half a pixel of
            // rounding. An owner from 150 to 750 gives 900; a window 301 wide from 299 to 600
            // gives 899 and passes.
            EXPECT_LE(std::abs((shown.left + shown.right) - (owner.left + owner.right)), 1);
            EXPECT_LE(std::abs((shown.top + shown.bottom) - (owner.top + owner.bottom)), 1);
        }
        progress.Stop();
    }
}

TEST_F(ProgressWindowTest, CannotBeDragged) {
    ProgressWindow progress(m_owner);
    HWND window = Show(progress, L"Converting...");
    ASSERT_NE(window, nullptr);
    const RECT placed = WindowRect(window);
    // What a drag of the caption ends in, asked from outside its thread.
    SetWindowPos(window, nullptr, placed.left + 60, placed.top + 40, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    // A second try by another call, this time to the screen's corner. Both calls return only after
    // the window's own thread has handled them, so the rectangle read next is final.
    MoveWindow(window, 0, 0, placed.right - placed.left, placed.bottom - placed.top, TRUE);
    const RECT after = WindowRect(window);
    EXPECT_TRUE(EqualRect(&after, &placed));
    progress.Stop();
}

TEST_F(ProgressWindowTest, KeepsMovingWhileTheCallerIsBlocked) {
    ProgressWindow progress(m_owner);
    HWND window = Show(progress, L"Converting...");
    ASSERT_NE(window, nullptr);
    HWND bar = GetDlgItem(window, IDC_PROGRESS_BAR);
    // A message sent to another thread's window is answered only when that thread handles
    // messages, so getting a position at all needs the window's thread to be running.
    const LRESULT before = SendMessageW(bar, PBM_GETPOS, 0, 0);
    // This thread pumps nothing, as the user-interface thread during a conversion.
    Sleep(450);
    // The position must be strictly greater, so the bar may neither stand still nor start over
    // from the left within the 450 ms.
    EXPECT_GT(SendMessageW(bar, PBM_GETPOS, 0, 0), before);
    progress.Stop();
}

TEST_F(ProgressWindowTest, StartedTwiceShowsOnlyTheSecondWindow) {
    ProgressWindow progress(m_owner);
    HWND first = Show(progress, L"First");
    ASSERT_NE(first, nullptr);
    HWND second = Show(progress, L"Second");
    // Show returns whatever progress window it finds first, so this check is what proves that the
    // second handle is not the old window.
    EXPECT_FALSE(IsWindow(first));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ProgressWindows().size(), 1u);
    EXPECT_EQ(WindowTextOf(second), L"Second");
    progress.Stop();
    EXPECT_TRUE(ProgressWindows().empty());
}

TEST_F(ProgressWindowTest, StoppedAtOnceOrNeverStartedLeavesNoWindowAndNoThread) {
    // Taken before anything starts, so that threads the process already had are not blamed on the
    // progress window.
    const std::set<DWORD> threadsBefore = ThreadsOfThisProcess();
    {
        ProgressWindow neverStarted(m_owner);
        neverStarted.Stop();
    }
    // Stop follows Start at once, so it may meet the new thread at different stages of starting.
    // Even rounds use the template without a message, odd rounds the one with it.
    for (int i = 0; i < 20; ++i) {
        ProgressWindow progress(m_owner);
        progress.Start(L"Converting...", i % 2 == 0 ? L"" : L"Reading");
        progress.Stop();
        EXPECT_TRUE(ProgressWindows().empty()) << "round " << i;
    }
    {
        // The destructor stops a window that is still starting.
        ProgressWindow progress(m_owner);
        progress.Start(L"Converting...", L"");
    }
    EXPECT_TRUE(ProgressWindows().empty());
    const std::set<DWORD> threadsAfter = ThreadsOfThisProcess();
    // Only ids that are new since the first snapshot count as left over; a thread that ended in
    // the meantime does no harm.
    for (DWORD thread : threadsAfter) {
        EXPECT_TRUE(threadsBefore.count(thread) == 1) << "thread " << thread << " is left";
    }
}

// Starts the real main window with and without a full current-format book,
// types a search and clicks a column header, each until the list is painted,
// and prints the best time of several rounds for each step.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/AppGlobals.h"
#include "bench/BenchBooks.h"
#include "bench/Stopwatch.h"
#include "mainwindow/PhoneBookDlg.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/resource.h"
#include "storage/engine/PbEngine.h"

namespace {

// Each step is repeated this many times and the smallest time is kept, because interruptions from
// the rest of the system can only add to a time.
constexpr int kRounds = 5;

// The main window asks its owner to end the loop when it closes; this owner
// outlives every round.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Swallowing WM_CLOSE keeps DefWindowProcW from destroying the owner, which would otherwise be
    // gone after the first round.
    return message == WM_CLOSE ? 0 : DefWindowProcW(window, message, wParam, lParam);
}

// Drains what is queued and returns as soon as the queue is empty. A WM_QUIT met here is removed
// and has no effect.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// One main window, created shown and painted, closed at the end.
class MainWindow {
public:
    MainWindow(HWND owner, const std::wstring& bookPath) {
        StartupOptions options;
        options.bookPath = CQuorvelString(bookPath.c_str());
        m_dialog = std::make_unique<CPhoneBookDlg>();
        m_dialog->SetStartupOptions(options);
        m_window = m_dialog->CreateModeless(owner, IDD_MAIN);
        ShowWindow(m_window, SW_SHOW);
        // UpdateWindow sends WM_PAINT straight to the window instead of leaving it in the queue,
        // so painting is finished when the constructor returns. The list is a window of its own
        // and needs its own call.
        UpdateWindow(m_window);
        UpdateWindow(GetDlgItem(m_window, IDC_PHONEBOOK_LIST));
    }
    // The dialog object outlives its window, since m_dialog is released only after this body.
    // Pumping last clears messages left in the queue, so they don't run during the next round.
    ~MainWindow() {
        SendMessageW(m_window, WM_CLOSE, 0, 0);
        DestroyWindow(m_window);
        Pump();
    }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    HWND Window() const { return m_window; }
    int Rows() const { return ListView_GetItemCount(GetDlgItem(m_window, IDC_PHONEBOOK_LIST)); }

private:
    std::unique_ptr<CPhoneBookDlg> m_dialog;
    HWND m_window = nullptr;
};

double Best(const std::function<void()>& step) {
    return BestOf(kRounds, step);
}

} // namespace

int main() {
    // Must come before any dialog is created, because Dialog loads its templates from
    // ModuleInstance().
    SetModuleInstance(GetModuleHandleW(nullptr));
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    TextResourceLoader::Initialize(TextLibraryPathFor(GetModuleDirectory(nullptr), L"ENU"), false);

    std::array<wchar_t, MAX_PATH> folder{};
    GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    const std::wstring path = std::wstring(folder.data()) + L"mainwindow_bench.xpb2";
    std::wstring error;
    const pbtool::BookText text = FullBook(pb::kRecordLimitCurrent);
    if (pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current, text, &error) != 0) {
        std::fprintf(stderr, "cannot make the book: %ls\n", error.c_str());
        return 1;
    }
    // Created without WS_VISIBLE, so the owner never shows on screen. Replacing the procedure of a
    // STATIC window saves registering a window class.
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerProc));

    std::printf("%zu records, best of %d rounds\n", text.records.size(), kRounds);
    // The window is closed again before the lambda returns, so every round begins with no main
    // window open.
    const double bare = Best([&] { MainWindow window(owner, L""); });
    int rows = 0;
    const double withBook = Best([&] {
        MainWindow window(owner, path);
        rows = window.Rows();
    });
    std::printf("start without a book         %8.1f ms\n", bare);
    // With 20 ms bare and 50 ms with the book, this prints 30.0 ms more and ratio 2.5.
    std::printf("start with -f, list painted  %8.1f ms, %d rows; %.1f ms more, ratio %.1f\n",
                withBook, rows, withBook - bare, withBook / bare);

    // This one window serves all the remaining steps, so none of their times includes a start.
    MainWindow window(owner, path);
    HWND list = GetDlgItem(window.Window(), IDC_PHONEBOOK_LIST);
    // Each keystroke starts from the text before it, as typing does: setting
    // the same text again would time a search that changes nothing.
    const wchar_t* const kSearches[] = {L"k", L"ko", L"koc", L"koch", L""};
    const wchar_t* before = L"";
    for (const wchar_t* search : kSearches) {
        double keystroke = 1e12;
        for (int round = 0; round < kRounds; ++round) {
            // Puts back the earlier text and paints it before the watch starts. For "koc" each
            // round goes from "ko" to "koc", and only that change is timed.
            SetDlgItemTextW(window.Window(), IDC_SEARCH_FIELD, before);
            UpdateWindow(list);
            Stopwatch watch;
            SetDlgItemTextW(window.Window(), IDC_SEARCH_FIELD, search);
            UpdateWindow(list);
            keystroke = std::min(keystroke, watch.Milliseconds());
        }
        before = search;
        std::printf("search %-8ls to painted     %8.1f ms, %d rows\n",
                    (std::wstring(L"'") + search + L"'").c_str(), keystroke, window.Rows());
    }
    // The two halves of the slowest keystroke: refilling the list, and painting it.
    double refill = 1e12;
    for (int round = 0; round < kRounds; ++round) {
        SetDlgItemTextW(window.Window(), IDC_SEARCH_FIELD, L"k");
        UpdateWindow(list);
        Stopwatch watch;
        SetDlgItemTextW(window.Window(), IDC_SEARCH_FIELD, L"");
        // Read before any UpdateWindow, so painting the refilled list stays out of this figure.
        // That painting falls outside the watch, when the next round begins.
        refill = std::min(refill, watch.Milliseconds());
    }
    std::printf("  of which refilling all rows     %8.1f ms\n", refill);
    for (int column = 0; column < 2; ++column) {
        // Builds the notification a list view sends for a header click, where iItem is -1 and
        // iSubItem is the column. Sending it directly runs the window's handler without any mouse
        // input.
        NMLISTVIEW click{};
        click.hdr.hwndFrom = list;
        click.hdr.idFrom = IDC_PHONEBOOK_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        const double sort = Best([&] {
            SendMessageW(window.Window(), WM_NOTIFY, IDC_PHONEBOOK_LIST,
                         reinterpret_cast<LPARAM>(&click));
            UpdateWindow(list);
        });
        std::printf("column %d click to painted    %8.1f ms\n", column, sort);
    }
    DeleteFileW(path.c_str());
    return 0;
}

#include "mainwindow/ProgressWindow.h"

#include <commctrl.h>
#include <process.h>

#include "app/AppGlobals.h"
#include "resources/resource.h"

namespace {

constexpr UINT_PTR kTimerId = 7;
constexpr uint32_t kTimerInterval = 100;
constexpr uint32_t kRange = 200;
// How long a full bar stays before it starts again from empty.
constexpr DWORD kFullBarPause = 100;

// Waits for any of the handles while answering messages that other threads
// send to this one, so that a window thread sending to the caller's windows
// cannot deadlock with a caller that waits for it. Posted messages stay queued.
void WaitAnsweringSentMessages(const HANDLE* handles, DWORD count) {
    while (MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_SENDMESSAGE, 0) ==
           WAIT_OBJECT_0 + count) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

ProgressWindow::ProgressWindow(HWND owner, Placement placement)
    : m_cursor(static_cast<HCURSOR>(
          LoadImageW(nullptr, IDC_WAIT, IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE))),
      m_readyEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_owner(owner),
      m_placement(placement) {}

ProgressWindow::~ProgressWindow() {
    Stop();
}

void ProgressWindow::Start(const CQuorvelString& title, const CQuorvelString& message) {
    Stop();
    if (!m_readyEvent) {
        return;
    }
    m_title = title;
    m_message = message;
    m_interval = kTimerInterval;
    m_range = kRange;
    m_step = 0;
    m_lastPosition = 0;
    m_ready = false;
    ResetEvent(m_readyEvent.Get());
    m_thread.Reset(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadProc, this, 0, nullptr)));
}

// However short the caller's work, the window is waited for until it is ready
// or its thread has ended (a template that cannot be made), and then closed:
// neither a window nor a thread outlives this call.
void ProgressWindow::Stop() {
    if (!m_thread || !m_readyEvent) {
        return;
    }
    const HANDLE readyOrEnded[] = {m_readyEvent.Get(), m_thread.Get()};
    WaitAnsweringSentMessages(readyOrEnded, 2);
    if (m_ready && m_window != nullptr) {
        SendMessageW(m_window, WM_CLOSE, 0, 0);
    }
    if (m_owner != nullptr) {
        SetForegroundWindow(m_owner);
    }
    const HANDLE ended[] = {m_thread.Get()};
    WaitAnsweringSentMessages(ended, 1);
    m_thread.Reset();
    m_window = nullptr;
    m_ready = false;
}

unsigned __stdcall ProgressWindow::ThreadProc(void* parameter) {
    auto* self = static_cast<ProgressWindow*>(parameter);
    const int templateId =
        self->m_message.IsEmpty()
            ? DialogTemplate(IDD_PROGRESS_BAR_ONLY, IDD_PROGRESS_BAR_ONLY_RTL)
            : DialogTemplate(IDD_PROGRESS_WITH_MESSAGE, IDD_PROGRESS_WITH_MESSAGE_RTL);
    self->RunModal(nullptr, templateId);
    return 0;
}

INT_PTR ProgressWindow::HandleMessage(UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return FALSE;
    case WM_TIMER:
        OnTimer();
        return TRUE;
    case WM_SETCURSOR:
        SetCursor(m_cursor);
        return SetMessageResult(TRUE);
    case WM_WINDOWPOSCHANGING:
        // Once shown the window stays where it was put: it cannot be dragged.
        if (m_ready) {
            reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOMOVE;
        }
        return FALSE;
    case WM_CLOSE:
        if (m_interval != 0) {
            KillTimer(m_window, kTimerId);
        }
        EndDialog(m_window, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

void ProgressWindow::OnInitDialog() {
    PlaceOnOwner();
    SendDlgItemMessageW(m_window, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, m_range);
    SendDlgItemMessageW(m_window, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);
    if (m_interval != 0) {
        SetTimer(m_window, kTimerId, m_interval, nullptr);
    }
    SetWindowTextW(m_window, m_title);
    if (!m_message.IsEmpty()) {
        SetDlgItemTextW(m_window, IDC_PROGRESS_MESSAGE, m_message);
    }
    // Shown here without taking the activation: activating would wait for the
    // owner's thread, which is busy with the work until it ends.
    SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    m_ready = true;
    SetEvent(m_readyEvent.Get());
}

// Centred on the owner (on the screen when there is none); where the window
// is larger than the owner it starts at the owner's edge.
void ProgressWindow::PlaceOnOwner() {
    RECT owner{};
    GetWindowRect(m_owner != nullptr ? m_owner : GetDesktopWindow(), &owner);
    RECT size{};
    GetWindowRect(m_placement == Placement::OwnerSize
                      ? (m_owner != nullptr ? m_owner : GetDesktopWindow())
                      : m_window,
                  &size);
    const LONG width = size.right - size.left;
    const LONG height = size.bottom - size.top;
    const LONG ownerWidth = owner.right - owner.left;
    const LONG ownerHeight = owner.bottom - owner.top;
    const LONG x = width < ownerWidth ? owner.left + (ownerWidth - width) / 2 : owner.left;
    const LONG y = height < ownerHeight ? owner.top + (ownerHeight - height) / 2 : owner.top;
    MoveWindow(m_window, x, y, width, height, TRUE);
}

// The bar moves by a growing step, so it runs fast and then fills; a full bar
// shows for a moment and starts again from empty.
void ProgressWindow::OnTimer() {
    m_step = m_interval != 0 ? m_step + 1 : 1;
    m_lastPosition = static_cast<uint32_t>(
        SendDlgItemMessageW(m_window, IDC_PROGRESS_BAR, PBM_DELTAPOS, m_step, 0));
    if (m_lastPosition >= m_range) {
        SendDlgItemMessageW(m_window, IDC_PROGRESS_BAR, PBM_SETPOS, m_range - 1, 0);
        Sleep(kFullBarPause);
        SendDlgItemMessageW(m_window, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);
        m_step = 0;
    }
}

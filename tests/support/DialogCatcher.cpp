/*
 * Records and answers the dialogs that open on a thread while a catcher lives there. A hook
 * procedure gets no object of its own, so the constructor leaves the instance in a thread-local
 * pointer and the procedure reaches it through that. An activated dialog is described, recorded
 * and offered to the inspector; a command is posted to it only when there is no inspector or the
 * inspector returns false. The pointer holds one catcher and is cleared by the destructor, so
 * catchers on one thread must not overlap.
 */
#include "DialogCatcher.h"

#include "AppDriver.h"

#include <algorithm>

namespace {

thread_local DialogCatcher* t_catcher = nullptr;

// Tells the button set by which command ids exist in the box. Yes and No are settled before Cancel
// is looked at, since Cancel occurs in several sets. MB_OK is zero, so it adds nothing when
// combined with an icon flag.
UINT ButtonFlags(HWND window) {
    auto has = [window](int id) { return GetDlgItem(window, id) != nullptr; };
    if (has(IDABORT) && has(IDRETRY) && has(IDIGNORE)) {
        return MB_ABORTRETRYIGNORE;
    }
    if (has(IDYES) && has(IDNO)) {
        return has(IDCANCEL) ? MB_YESNOCANCEL : MB_YESNO;
    }
    if (has(IDRETRY) && has(IDCANCEL)) {
        return MB_RETRYCANCEL;
    }
    if (has(IDOK) && has(IDCANCEL)) {
        return MB_OKCANCEL;
    }
    return MB_OK;
}

UINT IconFlags(HWND window) {
    const struct {
        LPCWSTR icon;
        UINT flag;
    } icons[] = {{IDI_WARNING, MB_ICONWARNING},
                 {IDI_ERROR, MB_ICONERROR},
                 {IDI_INFORMATION, MB_ICONINFORMATION},
                 {IDI_QUESTION, MB_ICONQUESTION}};
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassNameOf(child) != L"Static") {
            continue;
        }
        const auto shown = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        if (shown == nullptr) {
            continue;
        }
        // The system's own icons are shared, so loading one again yields the same handle and
        // comparing handles is enough.
        for (const auto& icon : icons) {
            if (shown == LoadIconW(nullptr, icon.icon)) {
                return icon.flag;
            }
        }
    }
    return 0;
}

} // namespace

DialogCatcher::DialogCatcher() {
    t_catcher = this;
    m_hook = SetWindowsHookExW(WH_CBT, HookProc, nullptr, GetCurrentThreadId());
}

DialogCatcher::~DialogCatcher() {
    if (m_hook != nullptr) {
        UnhookWindowsHookEx(m_hook);
    }
    t_catcher = nullptr;
}

// Replaces answers still waiting instead of adding to them.
void DialogCatcher::QueueAnswers(std::vector<int> commandIds) {
    m_answers = std::move(commandIds);
}

void DialogCatcher::SetInspector(std::function<bool(HWND, const CaughtWindow&)> inspector) {
    m_inspector = std::move(inspector);
}

CaughtWindow DialogCatcher::Describe(HWND window) {
    CaughtWindow caught;
    caught.caption = WindowTextOf(window);
    caught.owner = GetWindow(window, GW_OWNER);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    caught.mirrored = (exStyle & WS_EX_LAYOUTRTL) != 0;
    // A system message box's text is the static with id 0xFFFF.
    caught.isMessageBox = GetDlgItem(window, 0xFFFF) != nullptr;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring className = ClassNameOf(child);
        if (className != L"Static" && className != L"Edit") {
            continue;
        }
        const std::wstring text = WindowTextOf(child);
        if (!text.empty()) {
            // Empty controls leave no blank line: "Name", "" and "Ann" become "Name\nAnn".
            caught.text += (caught.text.empty() ? L"" : L"\n") + text;
        }
    }
    if (caught.isMessageBox) {
        caught.flags = ButtonFlags(window) | IconFlags(window);
        if ((exStyle & WS_EX_RTLREADING) != 0 || caught.mirrored) {
            caught.flags |= MB_RTLREADING;
        }
    }
    return caught;
}

void DialogCatcher::OnActivate(HWND window) {
    if (ClassNameOf(window) != L"#32770" ||
        std::find(m_seen.begin(), m_seen.end(), window) != m_seen.end()) {
        return;
    }
    // A dialog is activated again whenever it regains activation; without this entry it would be
    // recorded twice and use up a second answer. It is made before the inspector runs, which may
    // itself cause activations.
    m_seen.push_back(window);
    const CaughtWindow caught = Describe(window);
    m_caught.push_back(caught);
    if (m_inspector && m_inspector(window, caught)) {
        return;
    }
    int answer = IDOK;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.erase(m_answers.begin());
    }
    // Posted rather than sent, because the window is still being activated inside the hook; the
    // command is handled once its message loop runs.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, answer)));
}

LRESULT CALLBACK DialogCatcher::HookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (t_catcher != nullptr) {
        const auto window = reinterpret_cast<HWND>(wParam);
        if (code == HCBT_ACTIVATE) {
            t_catcher->OnActivate(window);
        } else if (code == HCBT_DESTROYWND) {
            // Window handles are reused once a window is gone.
            std::erase(t_catcher->m_seen, window);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

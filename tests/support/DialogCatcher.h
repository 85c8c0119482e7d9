#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// What a test saw of one message box or modal dialog as it opened.
struct CaughtWindow {
    std::wstring caption;
    // The texts of its static and edit controls, joined by line feeds.
    std::wstring text;
    // For a message box, the MB_ flags read back from what it shows: buttons,
    // icon and MB_RTLREADING.
    UINT flags = 0;
    HWND owner = nullptr;
    // The window was laid out right to left (WS_EX_LAYOUTRTL).
    bool mirrored = false;
    bool isMessageBox = false;
};

// Catches every dialog window (class #32770) that the calling thread activates,
// through a WH_CBT hook, records it and answers it by posting WM_COMMAND with
// the next queued answer (IDOK when none is queued).
class DialogCatcher {
public:
    DialogCatcher();
    ~DialogCatcher();
    DialogCatcher(const DialogCatcher&) = delete;
    DialogCatcher& operator=(const DialogCatcher&) = delete;

    // The command each following window is answered with, in order.
    void QueueAnswers(std::vector<int> commandIds);
    // Runs instead of the answer for the next windows: it may inspect and end
    // them itself. Return false to fall back to the queued answer.
    void SetInspector(std::function<bool(HWND, const CaughtWindow&)> inspector);

    const std::vector<CaughtWindow>& Caught() const { return m_caught; }
    void Clear() { m_caught.clear(); }

    // Reads what a dialog window shows, as the catcher records it.
    static CaughtWindow Describe(HWND window);

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    void OnActivate(HWND window);

    HHOOK m_hook = nullptr;
    std::vector<int> m_answers;
    std::function<bool(HWND, const CaughtWindow&)> m_inspector;
    std::vector<CaughtWindow> m_caught;
    std::vector<HWND> m_seen;
};

#pragma once

#include <windows.h>

// The dialog plumbing, written once: one static dialog procedure stores the
// dialog object in GWLP_USERDATA at WM_INITDIALOG and forwards every later
// message to it. The object is the dialog's parameter record: the caller fills
// its inputs, runs it and reads its results.
class Dialog {
public:
    Dialog() = default;
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog modal on the template; returns what EndDialog was given.
    INT_PTR RunModal(HWND owner, int templateId);
    // Creates the dialog modeless; returns its window or null.
    HWND CreateModeless(HWND owner, int templateId);

    HWND Window() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }

protected:
    // Every message from WM_INITDIALOG on; the result is the dialog procedure's.
    virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The answer to messages that arrive before WM_INITDIALOG.
    virtual INT_PTR AnswerBeforeInit() const { return FALSE; }

    // Returns a notification result where Windows reads it (DWLP_MSGRESULT).
    INT_PTR SetMessageResult(LRESULT result);
    // Cuts the link between the object and a window that outlives it (an
    // ended modeless dialog), so that later messages find no object. The
    // destructor does it; a derived one does it first when its members must
    // not be reached while they go.
    void ReleaseWindow();

    HWND m_window = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

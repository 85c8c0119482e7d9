#include "controls/Dialog.h"

#include "app/AppGlobals.h"

namespace {
// The dialog whose window is being created, so that messages arriving before
// WM_INITDIALOG get that dialog's answer.
thread_local Dialog* t_creating = nullptr;
} // namespace

Dialog::~Dialog() {
    ReleaseWindow();
}

void Dialog::ReleaseWindow() {
    if (m_window != nullptr && IsWindow(m_window) &&
        GetWindowLongPtrW(m_window, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    }
    m_window = nullptr;
}

INT_PTR Dialog::RunModal(HWND owner, int templateId) {
    t_creating = this;
    const INT_PTR result = DialogBoxParamW(ModuleInstance(), MAKEINTRESOURCEW(templateId), owner,
                                           DialogProc, reinterpret_cast<LPARAM>(this));
    t_creating = nullptr;
    return result;
}

HWND Dialog::CreateModeless(HWND owner, int templateId) {
    t_creating = this;
    HWND window = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(templateId), owner,
                                     DialogProc, reinterpret_cast<LPARAM>(this));
    t_creating = nullptr;
    return window;
}

INT_PTR Dialog::SetMessageResult(LRESULT result) {
    SetWindowLongPtrW(m_window, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<Dialog*>(lParam);
        t_creating = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        if (dialog == nullptr) {
            return FALSE;
        }
        dialog->m_window = window;
        return dialog->HandleMessage(message, wParam, lParam);
    }
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (dialog == nullptr) {
        // Controls ask while they are created, before WM_INITDIALOG: a list
        // told anything but wide would send its requests in the narrow form.
        if (message == WM_NOTIFYFORMAT && lParam == NF_QUERY) {
            SetWindowLongPtrW(window, DWLP_MSGRESULT, NFR_UNICODE);
            return TRUE;
        }
        return t_creating != nullptr ? t_creating->AnswerBeforeInit() : FALSE;
    }
    const INT_PTR result = dialog->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window goes first: the object no longer has one.
        dialog->ReleaseWindow();
    }
    return result;
}

#include "dialogs/QuorvelEdit.h"

#include <string>

namespace {

constexpr wchar_t kCopy = 3;
constexpr wchar_t kBackspace = 8;
constexpr wchar_t kPaste = 22;
constexpr wchar_t kCut = 24;
constexpr wchar_t kUndo = 26;

// The simple beep of a refused character or a cleaned text.
void Beep() {
    MessageBeep(0xFFFFFFFF);
}

} // namespace

QuorvelEdit::~QuorvelEdit() {
    Detach();
}

bool QuorvelEdit::AttachToEdit(HWND dialog, int controlId, const wchar_t* list) {
    if (list != nullptr) {
        m_accepted.Add(list);
    } else {
        m_accepted.AddAll();
    }
    HWND edit = dialog != nullptr ? GetDlgItem(dialog, controlId) : nullptr;
    if (edit == nullptr) {
        return false;
    }
    Detach();
    m_edit = edit;
    SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    if (m_previousProc == nullptr) {
        SetWindowLongPtrW(edit, GWLP_USERDATA, 0);
        m_edit = nullptr;
        return false;
    }
    return true;
}

void QuorvelEdit::SetCharsAllowed(const CQuorvelString& list, bool allowed) {
    if (allowed) {
        m_accepted.Add(list);
    } else {
        m_accepted.Remove(list);
    }
}

bool QuorvelEdit::IsCharAllowed(wchar_t code) const {
    switch (code) {
    case kCopy:
    case kBackspace:
    case kCut:
    case kUndo:
        return true;
    case kPaste:
        return false;
    default:
        return m_accepted.Contains(code);
    }
}

CQuorvelString QuorvelEdit::Cleaned(const CQuorvelString& text) const {
    std::wstring kept;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (IsCharAllowed(text[i])) {
            kept += text[i];
        }
    }
    return CQuorvelString(kept.c_str());
}

LRESULT CALLBACK QuorvelEdit::SubclassProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<QuorvelEdit*>(GetWindowLongPtrW(edit, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(edit, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT QuorvelEdit::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CHAR:
        if (!IsCharAllowed(static_cast<wchar_t>(wParam))) {
            Beep();
            return 1;
        }
        break;
    case WM_KILLFOCUS:
        // Before the control tells the dialog, so that the dialog sees the clean text.
        CleanText();
        break;
    case WM_NCDESTROY: {
        HWND edit = m_edit;
        WNDPROC previous = m_previousProc;
        Detach();
        return CallWindowProcW(previous, edit, message, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcW(m_previousProc, m_edit, message, wParam, lParam);
}

void QuorvelEdit::CleanText() {
    const int length = GetWindowTextLengthW(m_edit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(m_edit, text.data(), length + 1);
    const CQuorvelString typed(text.c_str());
    const CQuorvelString kept = Cleaned(typed);
    if (kept.GetLength() != typed.GetLength()) {
        SetWindowTextW(m_edit, kept);
        Beep();
    }
}

void QuorvelEdit::Detach() {
    if (m_edit != nullptr && m_previousProc != nullptr && IsWindow(m_edit)) {
        SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        SetWindowLongPtrW(m_edit, GWLP_USERDATA, 0);
    }
    m_edit = nullptr;
    m_previousProc = nullptr;
}

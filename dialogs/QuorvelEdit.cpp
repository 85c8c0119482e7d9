/*
 * Filters the text of a subclassed edit control in two passes: WindowProc refuses single
 * characters as they are typed, and CleanText filters the whole text when the focus leaves. Both
 * ask IsCharAllowed, which decides a few control codes before it looks at the accepted set, so an
 * override changes both passes.
 */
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

bool QuorvelEdit::AttachToEdit(HWND dialog, int controlId, const wchar_t* list) {
    // The set only grows here: a call with "0-9" after one without a list still accepts every
    // character.
    if (list != nullptr) {
        m_accepted.Add(list);
    } else {
        m_accepted.AddAll();
    }
    HWND edit = dialog != nullptr ? GetDlgItem(dialog, controlId) : nullptr;
    if (edit == nullptr) {
        return false;
    }
    // Comes after the control has been found, so a failed call leaves an earlier attachment as it
    // was.
    Unsubclass();
    return Subclass(edit);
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
    // Decided ahead of the set, because AddAll puts code 22 into it as well.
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

LRESULT QuorvelEdit::WindowProc(HWND edit, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_CHAR:
        if (!IsCharAllowed(static_cast<wchar_t>(wParam))) {
            Beep();
            // The control never sees it.
            m_skipPrevious = true;
            m_resultIsFinal = true;
            return 1;
        }
        break;
    case WM_KILLFOCUS:
        // Before the control tells the dialog, so that the dialog sees the clean text.
        CleanText(edit);
        break;
    default:
        break;
    }
    return 0;
}

void QuorvelEdit::CleanText(HWND edit) {
    const int length = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(edit, text.data(), length + 1);
    const CQuorvelString typed(text.c_str());
    const CQuorvelString kept = Cleaned(typed);
    // Cleaning only drops characters, so equal lengths mean equal text, and the control is not
    // rewritten.
    if (kept.GetLength() != typed.GetLength()) {
        SetWindowTextW(edit, kept);
        Beep();
    }
}

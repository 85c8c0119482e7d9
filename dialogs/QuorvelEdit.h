#pragma once

#include <windows.h>

#include "controls/WindowSubclasser.h"
#include "document/CharacterSet.h"
#include "platform/util/CQuorvelString.h"

// Restricts what can be typed into one edit control of a dialog: a refused
// character beeps and never reaches the control, and when the control loses
// the focus every refused character is taken out of its text (which catches
// pasted text). Its dialog object owns it; the control gets its own window
// procedure back when the control goes or this object does.
class QuorvelEdit : public WindowSubclasser {
public:
    QuorvelEdit() = default;
    QuorvelEdit(const QuorvelEdit&) = delete;
    QuorvelEdit& operator=(const QuorvelEdit&) = delete;

    // Accepts what the list names, or every character without a list, then
    // takes over the dialog's control; false when there is no such control
    // (the accepted set has changed all the same).
    bool AttachToEdit(HWND dialog, int controlId, const wchar_t* list);
    // Adds or removes what the list names.
    void SetCharsAllowed(const CQuorvelString& list, bool allowed);
    // Backspace, copy, cut and undo always pass; paste by Ctrl+V never does
    // (pasted text would skip the check until the focus leaves).
    virtual bool IsCharAllowed(wchar_t code) const;
    // The text without the characters that are refused.
    CQuorvelString Cleaned(const CQuorvelString& text) const;

protected:
    LRESULT WindowProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CleanText(HWND edit);

    CharacterSet m_accepted;
};

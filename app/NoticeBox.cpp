/*
 * Runs two modal notices that fill their template's controls at WM_INITDIALOG and close through
 * EndDialog. One takes ready texts and a rule for which actions may close it; the other loads its
 * texts by id and closes on IDCANCEL alone.
 */
#include "app/NoticeBox.h"

#include "app/AppGlobals.h"
#include "resources/resource.h"

INT_PTR TextNoticeBox::Run(HWND owner) {
    return RunModal(owner, DialogTemplate(IDD_NOTICE_TEXTS, IDD_NOTICE_TEXTS_RTL));
}

INT_PTR TextNoticeBox::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // The record is read through the caller's pointer, so it must still exist when the dialog
        // initialises.
        if (m_texts != nullptr) {
            SendDlgItemMessageW(m_window, IDC_NOTICE_ICON, STM_SETICON,
                                reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)), 0);
            SetWindowTextW(m_window, m_texts->caption);
            SetDlgItemTextW(m_window, IDC_NOTICE_MESSAGE, m_texts->message);
            SetDlgItemTextW(m_window, IDC_NOTICE_BUTTON, m_texts->buttonText);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_NOTICE_BUTTON) {
            EndDialog(m_window, m_closing == Closing::ButtonOnly ? 0 : IDOK);
            return TRUE;
        }
        // Escape dismisses a notice that the close box dismisses too.
        if (LOWORD(wParam) == IDCANCEL && m_closing == Closing::ButtonOrClose) {
            EndDialog(m_window, IDOK);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        if (m_closing == Closing::ButtonOrClose) {
            EndDialog(m_window, IDOK);
            return TRUE;
        }
        // Left unhandled, WM_CLOSE becomes an IDCANCEL command by default, which WM_COMMAND above
        // refuses for ButtonOnly too, so the box stays open.
        return FALSE;
    default:
        return FALSE;
    }
}

CQuorvelString ExpandLineBreaks(const CQuorvelString& text) {
    CQuorvelString expanded;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Only a line feed without a carriage return before it gets one: a\nb\r\nc becomes
        // a\r\nb\r\nc. The test for i == 0 keeps the look back inside the text.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            expanded += L'\r';
        }
        expanded += text[i];
    }
    return expanded;
}

INT_PTR IdNoticeBox::Run(HWND owner) {
    return RunModal(owner, DialogTemplate(IDD_NOTICE_IDS, IDD_NOTICE_IDS_RTL));
}

INT_PTR IdNoticeBox::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        if (m_ids.buttonId != 0) {
            SetDlgItemTextW(m_window, IDCANCEL, LoadText(m_ids.buttonId));
        }
        if (m_ids.icon != nullptr) {
            SendDlgItemMessageW(m_window, IDC_NOTICE_ID_ICON, STM_SETICON,
                                reinterpret_cast<WPARAM>(m_ids.icon), 0);
        }
        if (m_ids.messageId != 0) {
            // The whole message is shown; the edit scrolls when it is long.
            SetDlgItemTextW(m_window, IDC_NOTICE_ID_MESSAGE,
                            ExpandLineBreaks(LoadText(m_ids.messageId)));
        }
        if (m_ids.captionId != 0) {
            SetWindowTextW(m_window, LoadText(m_ids.captionId));
        }
        return TRUE;
    case WM_COMMAND:
        // The button carries IDCANCEL itself, so its click, Escape and the close box arrive as
        // this one command.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(m_window, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

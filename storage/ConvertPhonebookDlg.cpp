/*
 * Asks whether an older phonebook is to be converted, in a modal dialog that ends with IDYES or
 * IDNO. Run starts the dialog with one of two mirrored templates, and HandleMessage hands its
 * messages on to the private handlers. The picture is loaded on construction, so it is ready
 * before the first paint; the texts and the help button wait for WM_INITDIALOG, because they need
 * the controls to exist.
 */
#include "storage/ConvertPhonebookDlg.h"

#include "app/AppGlobals.h"
#include "app/HelpTopics.h"
#include "resources/BitmapIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kHelpTopic[] = L"db_convert_book";

} // namespace

CConvertPhonebookDlg::CConvertPhonebookDlg() {
    m_picture.Load(IDB_CONVERT);
}

INT_PTR CConvertPhonebookDlg::Run(HWND owner) {
    return RunModal(owner, DialogTemplate(IDD_CONVERT_PHONEBOOK, IDD_CONVERT_PHONEBOOK_RTL));
}

INT_PTR CConvertPhonebookDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_PAINT:
        OnPaint();
        return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID == IDC_HELP_BUTTON) {
            m_helpButton.Draw(*item);
        }
        return TRUE;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

void CConvertPhonebookDlg::OnInitDialog() {
    SetWindowTextW(m_window, LoadText(IDS_CONVERT_TITLE));
    SetDlgItemTextW(m_window, IDC_CONVERT_MESSAGE, LoadText(IDS_CONVERT_OLD_FORMAT));
    SetDlgItemTextW(m_window, IDC_CONVERT_NOTE, LoadText(IDS_CONVERT_OLD_FORMAT_NOTE));
    SetDlgItemTextW(m_window, IDYES, LoadText(IDS_YES_BUTTON));
    SetDlgItemTextW(m_window, IDNO, LoadText(IDS_NO_BUTTON));
    m_helpButton.SetBitmaps(IDB_HELP, 0);
    m_helpButton.buttonWidth = 21;
    m_helpButton.buttonHeight = 22;
    m_helpButton.imageBoxWidth = 14;
    m_helpButton.imageBoxHeight = 13;
    m_helpButton.AttachToButton(m_window, Item(IDC_HELP_BUTTON));
    AddButtonTooltip(Item(IDC_HELP_BUTTON), LoadText(IDS_HELP_BUTTON), 1);
}

// The picture goes over the dialog's own painting, where the hidden static lies.
void CConvertPhonebookDlg::OnPaint() {
    // The empty paint cycle validates the window: the handler returns TRUE for WM_PAINT, so
    // without it Windows would send the message again and again.
    PAINTSTRUCT paint{};
    BeginPaint(m_window, &paint);
    EndPaint(m_window, &paint);
    m_picture.DrawAt(m_window, IDC_CONVERT_PICTURE);
}

void CConvertPhonebookDlg::OnCommand(WORD id) {
    switch (id) {
    case IDYES:
        EndDialog(m_window, IDYES);
        break;
    // Windows sends IDCANCEL for Escape and the close box. Folding it into IDNO leaves two answers
    // to tell apart.
    case IDNO:
    case IDCANCEL:
        EndDialog(m_window, IDNO);
        break;
    // Help leaves the dialog open, with the question still to be answered.
    case IDC_HELP_BUTTON:
        ShowHelpTopic(kHelpTopic);
        break;
    default:
        break;
    }
}

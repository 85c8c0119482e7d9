/*
 * Runs a modal dialog that edits a copy of a group's member list beside the searchable phonebook.
 * The caller supplies the document and the members list before Run. On opening, the dialog lends
 * its own two lists to the document as primary and secondary list, so a search refills the left
 * one through the document. Adding and removing touch only the dialog's copy, and OK alone writes
 * it back. The destructor, not the closing of the window, gives the document its former list and
 * search text back, so the document must outlive this object.
 */
#include "dialogs/AddGroupMemberDlg.h"

#include <commctrl.h>

#include <string>

#include "app/AppGlobals.h"
#include "app/HelpTopics.h"
#include "dialogs/PhonebookEntryDlg.h"
#include "document/Phonebook.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/BitmapIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kHelpTopic[] = L"db_add_to_group";

} // namespace

CAddGroupMemberDlg::CAddGroupMemberDlg()
    : m_available(IDC_AVAILABLE_ENTRIES), m_chosen(IDC_CHOSEN_ENTRIES),
      isRightToLeft(TextResourceLoader::IsRightToLeftLanguage()) {
    m_addButton.SetBitmaps(IDB_ADD_SELECTED, IDB_ADD_SELECTED_DISABLED);
    m_removeButton.SetBitmaps(IDB_REMOVE_MEMBERS, IDB_REMOVE_MEMBERS_DISABLED);
    m_helpButton.SetBitmaps(IDB_HELP, 0);
}

CAddGroupMemberDlg::~CAddGroupMemberDlg() {
    // The saved list and search text exist only once AttachLists has run, which isInitialised
    // vouches for. A dialog that was never opened has nothing to restore.
    if (document == nullptr || !isInitialised) {
        return;
    }
    // The lists go with this dialog; the main window's list and its search
    // field agree again.
    if (document->SecondaryList() == &m_chosen) {
        document->AttachSecondaryList(nullptr);
    }
    document->RestorePrimaryList(m_previousPrimary);
    document->SetSearchText(m_previousSearchText);
    document->Database().SetSearchPattern(m_previousSearchText);
}

INT_PTR CAddGroupMemberDlg::Run(HWND owner) {
    const INT_PTR result = RunModal(owner, DialogTemplate(IDD_ADD_MEMBERS, IDD_ADD_MEMBERS_RTL));
    // It was made for the dialog's window, which is gone once RunModal returns, while this object
    // may live on.
    m_noticeOwner.reset();
    return result;
}

INT_PTR CAddGroupMemberDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (document != nullptr) {
            m_noticeOwner.emplace(document->Database(), m_window);
        }
        OnInitDialog();
        // The focus is in the search field already.
        return FALSE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        return OnNotify(wParam, *reinterpret_cast<const NMHDR*>(lParam));
    case WM_DRAWITEM:
        OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// The two answers at the top come before the isInitialised test because the lists already send
// these requests while they are being filled. A dialog procedure's return value only says whether
// a message was handled, so real answers go through SetMessageResult.
INT_PTR CAddGroupMemberDlg::OnNotify(WPARAM wParam, const NMHDR& header) {
    // A list that is emptied need not tell of each row: the full book's
    // thousands of rows would each reach this dialog when it closes.
    if (header.code == LVN_DELETEALLITEMS) {
        return SetMessageResult(TRUE);
    }
    // The entries' list asks for the rows it shows, also while it is filled.
    LRESULT answer = 0;
    if (m_available.AnswerRequest(&header, answer)) {
        return SetMessageResult(answer);
    }
    // Selection changes during the filling are dropped here; OnInitDialog sets both buttons once
    // the lists are ready.
    if (!isInitialised) {
        return FALSE;
    }
    const bool selection = header.code == LVN_ITEMCHANGED;
    const auto lParam = reinterpret_cast<LPARAM>(&header);
    if (wParam == IDC_AVAILABLE_ENTRIES) {
        if (selection) {
            UpdateAvailableButtons();
        }
        m_available.OnNotify(WM_NOTIFY, wParam, lParam);
    } else if (wParam == IDC_CHOSEN_ENTRIES) {
        if (selection) {
            UpdateChosenButtons();
        }
        m_chosen.OnNotify(WM_NOTIFY, wParam, lParam);
    }
    return FALSE;
}

// Without a document or a members list the dialog still opens, but isInitialised stays false:
// searching, adding and removing do nothing, and OK closes without writing.
void CAddGroupMemberDlg::OnInitDialog() {
    SetTexts();
    if (document != nullptr && members != nullptr) {
        AttachLists();
    }
    AttachButtons();
    isInitialised = document != nullptr && members != nullptr;
    UpdateAvailableButtons();
    UpdateChosenButtons();
    SetFocus(Item(IDC_MEMBER_SEARCH));
}

void CAddGroupMemberDlg::SetTexts() {
    // The prompt is no search: the list starts as the document's search left it.
    searchEnabled = false;
    // An edit control sends EN_CHANGE while its text is being set, so Search is called inside this
    // line and must find searchEnabled false.
    SetDlgItemTextW(m_window, IDC_MEMBER_SEARCH, LoadText(IDS_MEMBER_SEARCH_PROMPT));
    searchEnabled = true;
    SetWindowTextW(m_window, LoadText(IDS_ADD_MEMBERS_TITLE));
    SetDlgItemTextW(m_window, IDC_MEMBERS_ADD, LoadText(IDS_ADD_BUTTON));
    SetDlgItemTextW(m_window, IDC_MEMBERS_REMOVE, LoadText(IDS_REMOVE_MEMBERS));
    SetDlgItemTextW(m_window, IDOK, LoadText(IDS_OK_BUTTON));
    SetDlgItemTextW(m_window, IDCANCEL, LoadText(IDS_CANCEL_BUTTON));
    SetDlgItemTextW(m_window, IDC_HELP_BUTTON, LoadText(IDS_HELP_BUTTON));
}

void CAddGroupMemberDlg::AttachLists() {
    // Both values have to be read before the dialog's own list is attached, or the destructor
    // would put back m_available itself.
    m_previousPrimary = document->PrimaryList();
    m_previousSearchText = document->SearchText();
    m_available.AttachToDialog(m_window);
    m_available.Attach(this);
    document->AttachPrimaryList(&m_available);
    // Needs the new primary list in place, as the rows go to whichever list is attached.
    document->Reload(false);
    m_chosen.AttachToDialog(m_window);
    m_chosen.Attach(this);
    document->AttachSecondaryList(&m_chosen);
    // The columns come first, since a list view keeps no text for a column it doesn't have.
    CPhonebook::SetupColumns(m_chosen);
    CPhonebook::CopyRows(*members, m_chosen);
}

void CAddGroupMemberDlg::AttachButtons() {
    m_addButton.AttachToButton(m_window, Item(IDC_MEMBERS_ADD));
    m_removeButton.AttachToButton(m_window, Item(IDC_MEMBERS_REMOVE));
    m_helpButton.AttachToButton(m_window, Item(IDC_HELP_BUTTON));
    m_addButton.AddTooltip(LoadText(IDS_ADD_SELECTED_ENTRIES), 1);
    m_removeButton.AddTooltip(LoadText(IDS_REMOVE_MEMBERS), 1);
}

void CAddGroupMemberDlg::OnCommand(WORD id, WORD code) {
    switch (id) {
    case IDOK:
        OnOk();
        break;
    case IDCANCEL:
        EndDialog(m_window, IDCANCEL);
        break;
    case IDC_HELP_BUTTON:
        ShowHelpTopic(kHelpTopic);
        break;
    case IDC_MEMBERS_REMOVE:
        if (isInitialised) {
            m_chosen.DeleteSelected();
            UpdateChosenButtons();
        }
        break;
    case IDC_MEMBER_SEARCH:
        if (code == EN_CHANGE) {
            Search();
        }
        break;
    case IDC_MEMBERS_ADD:
        AddSelected();
        break;
    default:
        break;
    }
}

void CAddGroupMemberDlg::OnDrawItem(const DRAWITEMSTRUCT& item) {
    DrawImageButton(item, {{IDC_MEMBERS_ADD, &m_addButton},
                           {IDC_MEMBERS_REMOVE, &m_removeButton},
                           {IDC_HELP_BUTTON, &m_helpButton}});
}

void CAddGroupMemberDlg::Update(int subjectNumber) {
    if (!isInitialised) {
        return;
    }
    for (ListViewUIControl* list : {&m_available, &m_chosen}) {
        // A double click on the empty part of a list leaves no row selected, and then there is no
        // entry to show.
        if (subjectNumber == list->SubjectNumber() && list->WasDoubleClicked() &&
            list->GetNextSelected(0) >= 0) {
            ViewEntry(*list);
        }
    }
}

void CAddGroupMemberDlg::ViewEntry(ListViewUIControl& list) {
    // 1 picks the primary list, m_available, and 0 the secondary, m_chosen. It must be set before
    // the entry dialog runs on the same document.
    document->usePrimary = &list == &m_available ? 1 : 0;
    CPhonebookEntryDlg entry;
    entry.document = document;
    entry.isReadOnly = true;
    entry.Run(m_window);
    if (&list == &m_available) {
        UpdateAvailableButtons();
    } else {
        UpdateChosenButtons();
    }
}

void CAddGroupMemberDlg::Search() {
    if (!searchEnabled || !isInitialised) {
        return;
    }
    HWND field = Item(IDC_MEMBER_SEARCH);
    const int length = GetWindowTextLengthW(field);
    // One character more for the terminating null: "Ann" has length 3 and needs 4, an empty field
    // needs 1. The reported length may exceed the real one, so the text is later taken only up to
    // its first null.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(field, text.data(), length + 1);
    document->SetSearchText(CQuorvelString(text.c_str()));
    document->Reload(false);
    UpdateAvailableButtons();
}

void CAddGroupMemberDlg::AddSelected() {
    if (!isInitialised) {
        return;
    }
    // Each step looks on from the row after the last hit. With rows 2 and 5 selected the searches
    // start at 0, 3 and 6, and the last finds nothing and ends the loop.
    for (int row = m_available.GetNextSelected(0); row >= 0;
         row = m_available.GetNextSelected(row + 1)) {
        ListView_SetItemState(m_available.ListWindow(), row, 0, LVIS_SELECTED);
        // The item number serves as the entry's id and is narrowed to 16 bits, so it has to lie
        // between 0 and 65535.
        const auto id = static_cast<uint16_t>(m_available.GetItemNumber(row));
        // An entry that is already chosen is skipped, though its row has lost its selection like
        // the others.
        if (!CPhonebook::ListContainsId(id, m_chosen)) {
            m_available.CopyItemTo(row, m_chosen);
            UpdateWindow(m_chosen.ListWindow());
        }
    }
    UpdateAvailableButtons();
    UpdateChosenButtons();
}

// Asks the window by its control id, not m_available, so it also works when the lists were never
// attached: the count is then 0 and the button is disabled.
void CAddGroupMemberDlg::UpdateAvailableButtons() {
    EnableWindow(Item(IDC_MEMBERS_ADD),
                 ListView_GetSelectedCount(GetDlgItem(m_window, IDC_AVAILABLE_ENTRIES)) > 0);
}

void CAddGroupMemberDlg::UpdateChosenButtons() {
    EnableWindow(Item(IDC_MEMBERS_REMOVE),
                 ListView_GetSelectedCount(GetDlgItem(m_window, IDC_CHOSEN_ENTRIES)) > 0);
}

void CAddGroupMemberDlg::OnOk() {
    if (isInitialised) {
        // The list is rewritten whole, not merged, so removals take effect too: members 3 and 7,
        // with 3 removed and 9 added, become 7 and 9.
        members->DeleteAllItems();
        CPhonebook::CopyRows(m_chosen, *members);
        members->SetRedraw(true);
    }
    EndDialog(m_window, IDOK);
}

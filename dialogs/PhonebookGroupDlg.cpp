/*
 * Shows one group's name and members and writes both to the book at OK. Prepare has to come before
 * Run: it takes the document and, for an existing group, copies the record's member ids. The
 * members list then serves as the document's secondary list, and usePrimary tells the document
 * which of its two lists a row number belongs to. Adding and removing change only the list on
 * screen; OnOk first creates or renames the group, then StoreMembers brings its members in line
 * with the list. The destructor unbinds the list and releases the current record.
 */
#include "dialogs/PhonebookGroupDlg.h"

#include <commctrl.h>

#include <string>

#include "app/AppGlobals.h"
#include "app/HelpTopics.h"
#include "dialogs/AddGroupMemberDlg.h"
#include "dialogs/EntryRules.h"
#include "dialogs/GroupRules.h"
#include "dialogs/PhonebookEntryDlg.h"
#include "document/Phonebook.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/BitmapIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

// Characters a group name may not hold: the bar separates values in exports,
// and brackets mark a group's name in the lists.
constexpr wchar_t kNameExcluded[] = L"|[]";
constexpr int kMaxNameLength = 29;
// Names longer than this are not looked at when OK is enabled.
constexpr int kNameTextLimit = 259;
// The row texts read for messages: a name or fax number is never longer.
constexpr int kRowTextLimit = 60;

constexpr wchar_t kNewGroupHelpTopic[] = L"db_new_book_group";
constexpr wchar_t kGroupHelpTopic[] = L"db_book_group";

} // namespace

CPhonebookGroupDlg::CPhonebookGroupDlg(uint16_t groupId)
    : m_groupId(groupId), isRightToLeft(TextResourceLoader::IsRightToLeftLanguage()),
      m_members(IDC_GROUP_MEMBERS) {
    m_addButton.SetBitmaps(IDB_ADD_MEMBERS, IDB_ADD_MEMBERS_DISABLED);
    m_removeButton.SetBitmaps(IDB_REMOVE_MEMBERS, IDB_REMOVE_MEMBERS_DISABLED);
    m_helpButton.SetBitmaps(IDB_HELP, 0);
}

CPhonebookGroupDlg::~CPhonebookGroupDlg() {
    if (m_document == nullptr) {
        return;
    }
    // The members list goes with this dialog: the document must not keep it.
    if (m_document->SecondaryList() == &m_members) {
        m_document->AttachSecondaryList(nullptr);
    }
    m_document->usePrimary = 1;
    PhonebookDB& db = m_document->Database();
    // Gives back the record that MakeCurrentPbe set up in Prepare; as m_document is set before
    // that, this also happens after a Prepare that returned false for an unsuitable row.
    db.ReleasePbe(db.CurrentPbe());
}

bool CPhonebookGroupDlg::Prepare(CPhonebook* document, bool isNewGroup) {
    m_document = document;
    isNew = isNewGroup;
    if (document == nullptr) {
        return false;
    }
    PhonebookDB& db = document->Database();
    isReadOnly = db.openMode != 0;
    // Has to come before LoadGroupAt, which leaves the group in the current record read below.
    db.MakeCurrentPbe();
    if (isNew) {
        return true;
    }
    const int index = document->SelectedIndex();
    if (document->IsEntry(index) || !document->LoadGroupAt(index)) {
        return false;
    }
    const Pbe& group = db.CurrentPbe();
    m_groupId = static_cast<uint16_t>(group.Id());
    // Copied out, because OnOk still needs the ids as they stood here to work out who leaves the
    // group. A group without a member array leaves the vector empty.
    if (group.Members() != nullptr) {
        m_recordMembers.assign(group.Members(), group.Members() + group.MemberCount());
    }
    return true;
}

INT_PTR CPhonebookGroupDlg::Run(HWND owner) {
    const INT_PTR result = RunModal(owner, DialogTemplate(IDD_GROUP, IDD_GROUP_RTL));
    m_noticeOwner.reset();
    return result;
}

INT_PTR CPhonebookGroupDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (m_document != nullptr) {
            m_noticeOwner.emplace(m_document->Database(), m_window);
        }
        OnInitDialog();
        return TRUE;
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

INT_PTR CPhonebookGroupDlg::OnNotify(WPARAM wParam, const NMHDR& header) {
    // A list that is emptied need not tell of each row.
    if (header.code == LVN_DELETEALLITEMS) {
        // A list view takes its answer from the dialog's message result, as a dialog procedure's
        // plain return value does not reach it; TRUE stops the notices for the single rows.
        return SetMessageResult(TRUE);
    }
    if (wParam == IDC_GROUP_MEMBERS) {
        m_members.OnNotify(WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(&header));
        if (header.code == LVN_ITEMCHANGED) {
            UpdateButtons();
        }
    }
    return FALSE;
}

void CPhonebookGroupDlg::OnInitDialog() {
    SetTexts();
    if (isReadOnly) {
        EnableWindow(Item(IDC_GROUP_NAME), FALSE);
    } else {
        SendDlgItemMessageW(m_window, IDC_GROUP_NAME, EM_LIMITTEXT, kMaxNameLength, 0);
        m_nameFilter.AttachToEdit(m_window, IDC_GROUP_NAME, nullptr);
        m_nameFilter.SetCharsAllowed(kNameExcluded, false);
    }
    // The list needs its window before FillMembers adds columns and rows, and UpdateButtons asks
    // that window for its selection.
    m_members.AttachToDialog(m_window);
    m_members.Attach(this);
    AttachButtons();
    if (m_document != nullptr) {
        FillMembers();
        // FillMembers reads the main list and leaves usePrimary at 1; from here on row numbers
        // mean the members list.
        m_document->usePrimary = 0;
    }
    UpdateButtons();
}

void CPhonebookGroupDlg::SetTexts() {
    SetWindowTextW(m_window, LoadText(isNew ? IDS_NEW_GROUP : IDS_GROUP_TITLE));
    SetDlgItemTextW(m_window, IDC_GROUP_NAME_LABEL, LoadText(IDS_GROUP_NAME_LABEL));
    SetDlgItemTextW(m_window, IDC_MEMBERS_ADD, LoadText(IDS_ADD_MEMBERS));
    SetDlgItemTextW(m_window, IDC_MEMBERS_REMOVE, LoadText(IDS_REMOVE_MEMBERS));
    SetDlgItemTextW(m_window, IDOK, LoadText(IDS_OK_BUTTON));
    SetDlgItemTextW(m_window, IDCANCEL, LoadText(IDS_CANCEL_BUTTON));
    SetDlgItemTextW(m_window, IDC_HELP_BUTTON, LoadText(IDS_HELP_BUTTON));
    m_placeholder = LoadText(IDS_REQUIRED_FIELD_PLACEHOLDER);
    SetDlgItemTextW(m_window, IDC_GROUP_NAME, m_placeholder);
    // For an existing group OK is disabled at this point, as the field still shows the
    // placeholder; setting the stored name in FillMembers brings EN_CHANGE, which checks again.
    UpdateOkButton();
}

void CPhonebookGroupDlg::AttachButtons() {
    m_addButton.AttachToButton(m_window, Item(IDC_MEMBERS_ADD));
    m_removeButton.AttachToButton(m_window, Item(IDC_MEMBERS_REMOVE));
    m_helpButton.AttachToButton(m_window, Item(IDC_HELP_BUTTON));
    m_removeButton.AddTooltip(LoadText(IDS_REMOVE_MEMBERS), 1);
    m_addButton.AddTooltip(LoadText(IDS_ADD_MEMBERS), 1);
}

void CPhonebookGroupDlg::OnCommand(WORD id, WORD code) {
    switch (id) {
    case IDOK:
        OnOk();
        break;
    case IDCANCEL:
        EndDialog(m_window, IDCANCEL);
        break;
    case IDC_HELP_BUTTON:
        ShowHelpTopic(isNew ? kNewGroupHelpTopic : kGroupHelpTopic);
        break;
    case IDC_MEMBERS_REMOVE:
        // Takes rows off the list only; the group in the book loses them at OK, and Cancel keeps
        // them.
        m_members.DeleteSelected();
        UpdateButtons();
        break;
    case IDC_MEMBERS_ADD:
        AddMembers();
        break;
    case IDC_GROUP_NAME:
        if (code == EN_CHANGE) {
            UpdateOkButton();
        }
        break;
    default:
        break;
    }
}

void CPhonebookGroupDlg::OnDrawItem(const DRAWITEMSTRUCT& item) {
    DrawImageButton(item, {{IDC_MEMBERS_ADD, &m_addButton},
                           {IDC_MEMBERS_REMOVE, &m_removeButton},
                           {IDC_HELP_BUTTON, &m_helpButton}});
}

void CPhonebookGroupDlg::Update(int subjectNumber) {
    if (subjectNumber != m_members.SubjectNumber() || m_document == nullptr) {
        return;
    }
    // Asked first, because a double click can also change the selection and would then end in the
    // branch below. Without a selected row there is no member to view.
    if (m_members.WasDoubleClicked() && m_members.GetNextSelected(0) >= 0) {
        ViewMember();
    } else if (m_members.WasSelectionChanged()) {
        UpdateButtons();
    } else if (m_members.WasColumnClicked()) {
        m_document->usePrimary = 0;
        m_document->SortByColumn(m_members.ClickedColumn());
    }
}

void CPhonebookGroupDlg::FillMembers() {
    m_document->AttachSecondaryList(&m_members);
    CPhonebook::SetupColumns(m_members);
    // The selected row, names and fax numbers read below come from the main list.
    m_document->usePrimary = 1;
    if (isNew) {
        // The entries chosen in the main list start as members; groups have
        // no fax number and stay out.
        if (const ListViewUIControl* primary = m_document->PrimaryList()) {
            // Each search starts after the row just found: with rows 2 and 5 selected, it is
            // called with 0, 3 and 6 and gives 2, 5 and a negative number, which ends the loop.
            for (int row = primary->GetNextSelected(0); row >= 0;
                 row = primary->GetNextSelected(row + 1)) {
                if (!m_document->GetFaxNumber(row).IsEmpty()) {
                    primary->CopyItemTo(row, m_members);
                }
            }
        }
        // m_shownMembers stays empty for a new group, so OK removes nothing and only adds.
        return;
    }
    SetDlgItemTextW(m_window, IDC_GROUP_NAME, m_document->GetName(m_document->SelectedIndex()));
    if (!m_recordMembers.empty()) {
        m_document->Database().GetGroupMembers(m_document->CurrentList());
        m_document->Fill(false);
    }
    // What the user saw is what OK may take out of the group.
    for (int row = 0; row < m_members.ItemCount(); ++row) {
        // Both vectors grow together, so one index fits both. The texts are kept because a row
        // taken off the list can no longer be read when StoreMembers has to name it.
        m_shownMembers.push_back(static_cast<uint16_t>(m_members.GetItemNumber(row)));
        m_shownTexts.push_back(RowText(row));
    }
}

CQuorvelString CPhonebookGroupDlg::NameText() const {
    HWND field = Item(IDC_GROUP_NAME);
    const int length = GetWindowTextLengthW(field);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(field, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return CQuorvelString(std::move(text));
}

void CPhonebookGroupDlg::UpdateOkButton() {
    // A new group without a name of its own gets a generated one.
    EnableWindow(Item(IDOK),
                 isNew || !IsRequiredValueMissing(NameText().Left(kNameTextLimit), m_placeholder));
}

void CPhonebookGroupDlg::UpdateButtons() {
    if (isReadOnly) {
        ShowWindow(Item(IDC_MEMBERS_ADD), SW_HIDE);
        ShowWindow(Item(IDC_MEMBERS_REMOVE), SW_HIDE);
        return;
    }
    EnableWindow(Item(IDC_MEMBERS_ADD), TRUE);
    EnableWindow(Item(IDC_MEMBERS_REMOVE), ListView_GetSelectedCount(m_members.ListWindow()) > 0);
}

void CPhonebookGroupDlg::AddMembers() {
    if (m_document == nullptr) {
        return;
    }
    CAddGroupMemberDlg dialog;
    dialog.document = m_document;
    dialog.members = &m_members;
    dialog.Run(m_window);
    // The add-members dialog bound its own lists to the document meanwhile.
    m_document->AttachSecondaryList(&m_members);
    m_document->usePrimary = 0;
    UpdateButtons();
}

void CPhonebookGroupDlg::ViewMember() {
    // The entry dialog asks the document for its selected row, so with 0 here its arrows walk
    // through the members and not the main list.
    m_document->usePrimary = 0;
    if (!m_document->IsEntry(m_document->SelectedIndex())) {
        return;
    }
    CPhonebookEntryDlg entry;
    entry.document = m_document;
    entry.isReadOnly = true;
    entry.Run(m_window);
    m_document->usePrimary = 0;
    UpdateButtons();
}

void CPhonebookGroupDlg::OnOk() {
    if (m_document == nullptr) {
        return;
    }
    // Nothing can be written to a book open for reading: OK only closes.
    if (isReadOnly) {
        EndDialog(m_window, IDOK);
        return;
    }
    const CQuorvelString name = NameText();
    PhonebookDB& db = m_document->Database();
    bool stored = false;
    if (isNew) {
        CQuorvelString created = NewGroupName(name, m_placeholder);
        // Writes the new group's id into m_groupId, which StoreMembers needs; the group therefore
        // has to exist before its members are added.
        stored = db.CreateGroup(created, &m_groupId, true);
    } else if (name.IsEmpty()) {
        MessageBeep(MB_ICONWARNING);
        MessageBoxW(m_window, LoadText(IDS_GROUP_NAME_REQUIRED), LoadText(IDS_MISSING_VALUE_TITLE),
                    MB_ICONWARNING | (isRightToLeft ? MB_RTLREADING : 0));
    } else {
        stored = db.RenameCurrentGroup(name);
    }
    if (!stored) {
        SetFocus(Item(IDC_GROUP_NAME));
        return;
    }
    m_document->usePrimary = 0;
    // The name comes from the current record and not from the field, which can still hold the
    // placeholder when a new group got a generated name. Members that fail are reported, and the
    // dialog closes all the same.
    StoreMembers(PbeName(db.CurrentPbe()));
    EndDialog(m_window, IDOK);
}

CQuorvelString CPhonebookGroupDlg::RowText(int row) const {
    // "Ann" in column 0 and "555" in column 1 give "Ann (555)".
    return m_members.GetItemText(row, 0, kRowTextLimit) + L" (" +
           m_members.GetItemText(row, 1, kRowTextLimit) + L")";
}

std::vector<uint16_t> CPhonebookGroupDlg::ListedIds() const {
    std::vector<uint16_t> ids;
    for (int row = 0; row < m_members.ItemCount(); ++row) {
        ids.push_back(static_cast<uint16_t>(m_members.GetItemNumber(row)));
    }
    return ids;
}

void CPhonebookGroupDlg::StoreMembers(const CQuorvelString& groupName) {
    PhonebookDB& db = m_document->Database();
    const std::vector<uint16_t> listed = ListedIds();
    std::vector<CQuorvelString> notAdded;
    std::vector<CQuorvelString> notRemoved;
    {
        // Lasts to the end of this block, so that the batch is over before ReportMembers waits for
        // the user.
        BatchScope batch(db);
        // A failed member does not stop the others. With 3, 5 and 7 in the record and shown at
        // opening, and 5 and 9 listed now, 3 and 7 are removed, then 5 and 9 are added.
        for (uint16_t id : MembersToRemove(m_recordMembers, m_shownMembers, listed)) {
            if (db.RemoveFromGroup(m_groupId, id) != pb::kErrorNone) {
                // The row is no longer in the list, so its text comes from the copy made at
                // opening. A match is certain, as MembersToRemove returns only ids from
                // m_shownMembers.
                for (size_t i = 0; i < m_shownMembers.size(); ++i) {
                    if (m_shownMembers[i] == id) {
                        notRemoved.push_back(m_shownTexts[i]);
                        break;
                    }
                }
            }
        }
        // Members already in the group are added again: the engine keeps one.
        for (size_t row = 0; row < listed.size(); ++row) {
            if (db.AddToGroup(m_groupId, listed[row]) != pb::kErrorNone) {
                // listed was read row by row, so its index is also the row number.
                notAdded.push_back(RowText(static_cast<int>(row)));
            }
        }
    }
    if (!notAdded.empty() || !notRemoved.empty()) {
        ReportMembers(groupName, notAdded, notRemoved);
    }
}

void CPhonebookGroupDlg::ReportMembers(const CQuorvelString& groupName,
                                       const std::vector<CQuorvelString>& notAdded,
                                       const std::vector<CQuorvelString>& notRemoved) {
    CQuorvelString text;
    for (const auto& [textId, members] : {std::pair{IDS_GROUP_MEMBERS_NOT_ADDED, &notAdded},
                                          std::pair{IDS_GROUP_MEMBERS_NOT_REMOVED, &notRemoved}}) {
        if (members->empty()) {
            continue;
        }
        CQuorvelString part;
        // The texts behind the c_str calls have to last until Format returns; the joined lines are
        // a temporary, which lives to the end of this statement.
        part.Format(LoadText(textId), groupName.c_str(), CPhonebook::RecordLines(*members).c_str());
        // A blank line parts the two sections when both exist; the first gets none.
        text += (text.IsEmpty() ? L"" : L"\n\n") + part;
    }
    MessageBeep(MB_ICONWARNING);
    // Owned by this dialog, so that it waits for the user.
    MessageBoxW(m_window, text, LoadText(IDS_GROUP_MEMBERS_TITLE),
                MB_ICONWARNING | (isRightToLeft ? MB_RTLREADING : 0));
}

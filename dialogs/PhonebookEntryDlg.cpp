/*
 * Runs one modal form over six edit fields for adding, changing or viewing an entry of the
 * document. WM_INITDIALOG sets the texts and filters and copies the selected row into the fields;
 * from then on the fields are the working copy, with no separate record of edits. OK and the
 * arrows go through Save, which checks the fields, reads them afresh and hands six values to the
 * document. The inputs have to be set before Run, since the setup depends on them. A personal copy
 * goes into a second phonebook object opened just for it.
 */
#include "dialogs/PhonebookEntryDlg.h"

#include <string>

#include "app/AppGlobals.h"
#include "app/HelpTopics.h"
#include "app/NoticeBox.h"
#include "dialogs/EntryRules.h"
#include "document/Phonebook.h"
#include "platform/util/EmailAddress.h"
#include "platform/util/TextResourceLoader.h"
#include "platform/util/UniqueHandle.h"
#include "resources/BitmapIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

// The six fields in the order of their values.
struct EntryField {
    int editId;
    int labelId;
    UINT labelText;
    int maxLength;
};
// The position in this table is also the document's column number, the FieldIndex value and the
// index into Values, so a row that is added or moved has to change in all of them and in the calls
// that pass v[0] to v[5].
constexpr std::array<EntryField, 6> kFields = {{
    {IDC_ENTRY_NAME, IDC_ENTRY_NAME_LABEL, IDS_NAME_LABEL, 31},
    {IDC_ENTRY_FAX_NUMBER, IDC_ENTRY_FAX_NUMBER_LABEL, IDS_FAX_NUMBER_LABEL, 46},
    {IDC_ENTRY_ORGANIZATION, IDC_ENTRY_ORGANIZATION_LABEL, IDS_ORGANIZATION_LABEL, 59},
    {IDC_ENTRY_PHONE_NUMBER, IDC_ENTRY_PHONE_NUMBER_LABEL, IDS_PHONE_NUMBER_LABEL, 46},
    {IDC_ENTRY_EMAIL_ADDRESS, IDC_ENTRY_EMAIL_ADDRESS_LABEL, IDS_EMAIL_ADDRESS_LABEL, 59},
    {IDC_ENTRY_MAILBOX, IDC_ENTRY_MAILBOX_LABEL, IDS_MAILBOX_LABEL, 3},
}};
enum FieldIndex { kName, kFaxNumber, kOrganization, kPhoneNumber, kEmailAddress, kMailbox };

// Characters no stored value may hold: the bar separates values in exports,
// and brackets mark a group's name.
constexpr wchar_t kNameExcluded[] = L"|[]";
constexpr wchar_t kValueExcluded[] = L"|";

constexpr wchar_t kNewEntryHelpTopic[] = L"db_new_book_entry";
constexpr wchar_t kEntryHelpTopic[] = L"db_book_entry";
constexpr wchar_t kPersonalPhonebook[] = L"My Documents\\default.pb";

// Texts longer than this are not looked at when OK is enabled.
constexpr int kRequiredTextLimit = 259;

} // namespace

CPhonebookEntryDlg::CPhonebookEntryDlg()
    : isRightToLeft(TextResourceLoader::IsRightToLeftLanguage()) {
    m_previousButton.SetBitmaps(IDB_PREVIOUS_ENTRY, 0);
    m_nextButton.SetBitmaps(IDB_NEXT_ENTRY, 0);
    m_helpButton.SetBitmaps(IDB_HELP, 0);
}

INT_PTR CPhonebookEntryDlg::Run(HWND owner) {
    const INT_PTR result = RunModal(owner, DialogTemplate(IDD_ENTRY, IDD_ENTRY_RTL));
    // Given up here, because the window it was made with ends with the modal run.
    m_noticeOwner.reset();
    return result;
}

INT_PTR CPhonebookEntryDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (document != nullptr) {
            // Set up before OnInitDialog, so that a database notice raised while the fields are
            // filled already has this dialog.
            m_noticeOwner.emplace(document->Database(), m_window);
        }
        OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_DRAWITEM:
        OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

void CPhonebookEntryDlg::OnInitDialog() {
    // Has to run first: it puts the placeholder into the two required fields, and FillFromList
    // then overwrites it with the stored values.
    SetTexts();
    AttachButtons();
    if (isReadOnly) {
        for (const EntryField& field : kFields) {
            // Read-only fields still let the user select and copy their text, which disabled ones
            // would not.
            SendDlgItemMessageW(m_window, field.editId, EM_SETREADONLY, TRUE, 0);
        }
    } else {
        AttachFilters();
    }
    if (offerPersonalCopy) {
        ShowWindow(Item(IDC_ENTRY_PERSONAL_COPY), SW_SHOW);
    }
    if (isNew) {
        ShowWindow(Item(IDC_ENTRY_PREVIOUS), SW_HIDE);
        ShowWindow(Item(IDC_ENTRY_NEXT), SW_HIDE);
    } else if (document != nullptr && document->SelectedIndex() != -1) {
        FillFromList(document->SelectedIndex());
    }
    // A new entry starts with OK disabled, since both required fields show the placeholder.
    UpdateOkButton(false);
}

void CPhonebookEntryDlg::SetTexts() {
    SetWindowTextW(m_window, LoadText(isNew && !isReadOnly ? IDS_NEW_ENTRY : IDS_ENTRY_TITLE));
    for (const EntryField& field : kFields) {
        SetDlgItemTextW(m_window, field.labelId, LoadText(field.labelText));
    }
    SetDlgItemTextW(m_window, IDC_ENTRY_PREVIOUS, LoadText(IDS_PREVIOUS_ENTRY));
    SetDlgItemTextW(m_window, IDC_ENTRY_NEXT, LoadText(IDS_NEXT_ENTRY));
    SetDlgItemTextW(m_window, IDOK, LoadText(IDS_OK_BUTTON));
    SetDlgItemTextW(m_window, IDCANCEL, LoadText(IDS_CANCEL_BUTTON));
    SetDlgItemTextW(m_window, IDC_ENTRY_PERSONAL_COPY, LoadText(IDS_ADD_TO_PERSONAL_PHONEBOOK));
    SetDlgItemTextW(m_window, IDC_HELP_BUTTON, LoadText(IDS_HELP_BUTTON));
    // Loaded before the fields are set, as a text change can bring EN_CHANGE and with it
    // UpdateOkButton, which compares against it.
    m_placeholder = LoadText(IDS_REQUIRED_FIELD_PLACEHOLDER);
    SetDlgItemTextW(m_window, IDC_ENTRY_NAME, m_placeholder);
    SetDlgItemTextW(m_window, IDC_ENTRY_FAX_NUMBER, m_placeholder);
}

void CPhonebookEntryDlg::AttachButtons() {
    for (ImageButton* arrow : {&m_previousButton, &m_nextButton}) {
        arrow->buttonWidth = 24;
        arrow->buttonHeight = 23;
        arrow->imageBoxWidth = 14;
        arrow->imageBoxHeight = 11;
    }
    m_previousButton.AttachToButton(m_window, Item(IDC_ENTRY_PREVIOUS));
    m_nextButton.AttachToButton(m_window, Item(IDC_ENTRY_NEXT));
    m_helpButton.AttachToButton(m_window, Item(IDC_HELP_BUTTON));
    AddButtonTooltip(Item(IDC_ENTRY_NEXT), LoadText(IDS_NEXT_ENTRY), 1);
    AddButtonTooltip(Item(IDC_ENTRY_PREVIOUS), LoadText(IDS_PREVIOUS_ENTRY), 1);
    AddButtonTooltip(Item(IDC_HELP_BUTTON), LoadText(IDS_HELP_BUTTON), 1);
}

void CPhonebookEntryDlg::AttachFilters() {
    for (const EntryField& field : kFields) {
        // EM_LIMITTEXT bounds what the user types or pastes, not what SetDlgItemTextW puts there,
        // so FillFromList can still show a longer value.
        SendDlgItemMessageW(m_window, field.editId, EM_LIMITTEXT, field.maxLength, 0);
    }
    const CQuorvelString faxCharacters =
        document != nullptr ? document->FaxCharacters() : LoadText(IDS_FAX_NUMBER_CHARACTERS);
    const CQuorvelString mailboxCharacters =
        document != nullptr ? document->MailboxCharacters() : LoadText(IDS_MAILBOX_CHARACTERS);
    m_filters[kName].AttachToEdit(m_window, IDC_ENTRY_NAME, nullptr);
    m_filters[kName].SetCharsAllowed(kNameExcluded, false);
    m_filters[kFaxNumber].AttachToEdit(m_window, IDC_ENTRY_FAX_NUMBER, faxCharacters);
    m_filters[kOrganization].AttachToEdit(m_window, IDC_ENTRY_ORGANIZATION, nullptr);
    m_filters[kOrganization].SetCharsAllowed(kValueExcluded, false);
    m_filters[kPhoneNumber].AttachToEdit(m_window, IDC_ENTRY_PHONE_NUMBER, faxCharacters);
    m_filters[kPhoneNumber].SetCharsAllowed(kValueExcluded, false);
    m_filters[kEmailAddress].AttachToEdit(m_window, IDC_ENTRY_EMAIL_ADDRESS, nullptr);
    m_filters[kEmailAddress].SetCharsAllowed(kValueExcluded, false);
    m_filters[kMailbox].AttachToEdit(m_window, IDC_ENTRY_MAILBOX, mailboxCharacters);
}

void CPhonebookEntryDlg::OnCommand(WORD id, WORD code) {
    switch (id) {
    case IDOK:
        OnOk();
        break;
    case IDCANCEL:
        EndDialog(m_window, IDCANCEL);
        break;
    case IDC_HELP_BUTTON:
        ShowHelpTopic(isNew ? kNewEntryHelpTopic : kEntryHelpTopic);
        break;
    case IDC_ENTRY_NAME:
    case IDC_ENTRY_FAX_NUMBER:
        // Placeholders come back only when the focus leaves: filling them in on EN_CHANGE would
        // put text back while the user is still clearing the field to type.
        if (code == EN_CHANGE || code == EN_KILLFOCUS) {
            UpdateOkButton(code == EN_KILLFOCUS);
        }
        break;
    case IDC_ENTRY_MAILBOX:
        // Done on leaving and not per keystroke: otherwise a typed "0" would turn into "1" before
        // the next digit.
        if (code == EN_KILLFOCUS) {
            NormalizeMailboxField();
        }
        break;
    case IDC_ENTRY_PREVIOUS:
        ShowNeighbour(-1);
        break;
    case IDC_ENTRY_NEXT:
        ShowNeighbour(1);
        break;
    default:
        break;
    }
}

void CPhonebookEntryDlg::OnDrawItem(const DRAWITEMSTRUCT& item) {
    DrawImageButton(item, {{IDC_ENTRY_PREVIOUS, &m_previousButton},
                           {IDC_ENTRY_NEXT, &m_nextButton},
                           {IDC_HELP_BUTTON, &m_helpButton}});
}

void CPhonebookEntryDlg::FillFromList(int index) {
    for (size_t column = 0; column < kFields.size(); ++column) {
        SetDlgItemTextW(m_window, kFields[column].editId,
                        document->GetValue(index, static_cast<int>(column)));
    }
}

CQuorvelString CPhonebookEntryDlg::FieldText(int id) const {
    HWND field = Item(id);
    const int length = GetWindowTextLengthW(field);
    // One character more than the text, because GetWindowTextW counts the closing null in the size
    // it is given; resize then drops it. An empty field passes a size of 1 and yields an empty
    // text.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(field, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return CQuorvelString(std::move(text));
}

void CPhonebookEntryDlg::UpdateOkButton(bool fillPlaceholders) {
    const CQuorvelString name = FieldText(IDC_ENTRY_NAME).Left(kRequiredTextLimit);
    const CQuorvelString faxNumber = FieldText(IDC_ENTRY_FAX_NUMBER).Left(kRequiredTextLimit);
    bool complete = !IsRequiredValueMissing(name, m_placeholder) &&
                    !IsRequiredValueMissing(faxNumber, m_placeholder);
    if (fillPlaceholders) {
        if (faxNumber.IsBlank()) {
            SetDlgItemTextW(m_window, IDC_ENTRY_FAX_NUMBER, m_placeholder);
        }
        if (name.IsBlank()) {
            SetDlgItemTextW(m_window, IDC_ENTRY_NAME, m_placeholder);
        }
    }
    // What the fax field's filter leaves of the placeholder is the placeholder.
    if (faxNumber == CQuorvelString(L"()")) {
        SetDlgItemTextW(m_window, IDC_ENTRY_FAX_NUMBER, m_placeholder);
        // The test above does not count "()" as missing, so its result has to be taken back here.
        complete = false;
    }
    EnableWindow(Item(IDOK), complete);
}

void CPhonebookEntryDlg::NormalizeMailboxField() {
    const CQuorvelString mailbox = FieldText(IDC_ENTRY_MAILBOX);
    const CQuorvelString normalized = NormalizeMailbox(mailbox);
    // Rewrites the field only on a difference, which leaves text and cursor alone when nothing
    // changes: "007" becomes "7", while "42" stays untouched.
    if (!(normalized == mailbox)) {
        SetDlgItemTextW(m_window, IDC_ENTRY_MAILBOX, normalized);
    }
}

CPhonebookEntryDlg::Values CPhonebookEntryDlg::ReadFields() const {
    Values values;
    for (size_t i = 0; i < kFields.size(); ++i) {
        values[i] = FieldText(kFields[i].editId);
    }
    return values;
}

bool CPhonebookEntryDlg::Validate() {
    const Values values = ReadFields();
    const auto missing = [this](UINT messageId, int fieldId) {
        NoticeIds notice;
        notice.captionId = IDS_MISSING_VALUE_TITLE;
        notice.messageId = messageId;
        notice.buttonId = IDS_NOTICE_OK_BUTTON;
        notice.icon = LoadIconW(nullptr, IDI_WARNING);
        IdNoticeBox(notice).Run(m_window);
        SetFocus(Item(fieldId));
        return false;
    };
    // The placeholder is what an empty required field shows, never a value.
    if (IsRequiredValueMissing(values[kName], m_placeholder)) {
        return missing(IDS_NAME_REQUIRED, IDC_ENTRY_NAME);
    }
    if (IsFaxNumberMissing(values[kFaxNumber], m_placeholder)) {
        return missing(IDS_FAX_NUMBER_REQUIRED, IDC_ENTRY_FAX_NUMBER);
    }
    const CQuorvelString& email = values[kEmailAddress];
    // The e-mail address is optional, so an empty one skips the check. Yes keeps a doubtful
    // address as typed; No clears the field and makes the whole check fail.
    if (!email.IsEmpty() && !QuorvelUtilities::IsEmailAddressValid(email)) {
        MessageBeep(MB_ICONWARNING);
        CQuorvelString question;
        question.Format(LoadText(IDS_INVALID_EMAIL_ADDRESS), static_cast<const wchar_t*>(email));
        // Owned by the dialog, so that the dialog waits for the answer.
        const int answer =
            MessageBoxW(m_window, question, LoadText(IDS_INVALID_EMAIL_ADDRESS_TITLE),
                        MB_YESNO | MB_ICONQUESTION | (isRightToLeft ? MB_RTLREADING : 0));
        if (answer == IDNO) {
            SetDlgItemTextW(m_window, IDC_ENTRY_EMAIL_ADDRESS, L"");
            SetFocus(Item(IDC_ENTRY_EMAIL_ADDRESS));
            return false;
        }
    }
    return true;
}

bool CPhonebookEntryDlg::Save() {
    if (isReadOnly || document == nullptr || !Validate()) {
        return false;
    }
    const Values v = ReadFields();
    // The two calls report differently: AddFromValues gives 0 on success, ModifySelected gives
    // true.
    if (isNew) {
        return document->AddFromValues(v[0], v[1], v[2], v[3], v[4], v[5], true, true) == 0;
    }
    return document->ModifySelected(v[0], v[1], v[2], v[3], v[4], v[5]);
}

bool CPhonebookEntryDlg::HasChanged(int index) {
    if (isReadOnly) {
        return false;
    }
    if (isNew) {
        return true;
    }
    // Compares with the stored values instead of keeping a flag, so an edit that was typed and
    // then undone does not count as a change.
    const Values v = ReadFields();
    return !document->EqualsValues(index, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void CPhonebookEntryDlg::OnOk() {
    // offerPersonalCopy is asked first, so a box that was not offered cannot cause a copy.
    const bool personalCopy =
        offerPersonalCopy && IsDlgButtonChecked(m_window, IDC_ENTRY_PERSONAL_COPY) == BST_CHECKED;
    if (!isNew && isReadOnly) {
        // Validate is called directly because viewing does not pass through Save, which turns a
        // read-only entry away before any check.
        if (personalCopy && Validate()) {
            AddToPersonalPhonebook(ReadFields());
        }
        EndDialog(m_window, IDOK);
        return;
    }
    // One check serves both stores: the e-mail question is asked once. The
    // copy follows the entry, so that a refused entry leaves no copy behind.
    if (!Save()) {
        FocusName();
        return;
    }
    if (personalCopy) {
        AddToPersonalPhonebook(ReadFields());
    }
    EndDialog(m_window, IDOK);
}

void CPhonebookEntryDlg::ShowNeighbour(int step) {
    if (document == nullptr) {
        return;
    }
    const int start = document->SelectedIndex();
    if (start == -1) {
        return;
    }
    // Has to come before SelectItem: ModifySelected writes to the selected entry, and after the
    // step that would be the neighbour. An unchanged entry is left without being checked or
    // written.
    if (!isReadOnly && HasChanged(start) && !Save()) {
        FocusName();
        return;
    }
    const int count = document->ItemCount();
    int index = start;
    do {
        // Adding count keeps the index from going negative: in a list of 5, stepping back from 0
        // gives (0 - 1 + 5) % 5 = 4, and forward from 4 gives 10 % 5 = 0. Rows that are not
        // entries are passed over, and the loop stops at start when there is no other entry.
        index = (index + step + count) % count;
    } while (index != start && !document->IsEntry(index));
    document->SelectItem(index);
    FillFromList(index);
}

void CPhonebookEntryDlg::AddToPersonalPhonebook(const Values& values) {
    const CQuorvelString path =
        personalBookPath.IsEmpty() ? PersonalPhonebookPath() : personalBookPath;
    if (path.IsEmpty()) {
        return;
    }
    // A phonebook object of its own, so that the copy does not go through the document and its
    // lists.
    CPhonebook personal(m_window);
    PhonebookDB& db = personal.Database();
    bool opened = false;
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        // A user without one yet gets one, in the current format.
        const std::wstring folder(static_cast<const wchar_t*>(path));
        // Creates the last folder level only: "D:\Books\default.pb" gives "D:\Books". The result
        // is not looked at, because an existing folder also makes the call return zero; Create
        // tells whether the path works.
        CreateDirectoryW(folder.substr(0, folder.rfind(L'\\')).c_str(), nullptr);
        opened = db.Create(path);
    } else {
        db.useWide = true;
        db.isCurrentFormat = true;
        opened = db.Open(path, 0, 0);
    }
    if (opened) {
        personal.AddFromValues(values[0], values[1], values[2], values[3], values[4], values[5],
                               true, false);
    }
    personal.CloseBook();
}

void CPhonebookEntryDlg::FocusName() {
    SetFocus(Item(IDC_ENTRY_NAME));
}

CQuorvelString PersonalPhonebookPath() {
    // Loads from the system folder only, so a file of that name beside the program or in the
    // current folder is not picked up.
    HMODULE userenv = LoadLibraryExW(L"userenv.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (userenv == nullptr) {
        return {};
    }
    CQuorvelString path;
    using GetProfileFolderFn = BOOL(WINAPI*)(HANDLE, LPWSTR, LPDWORD);
    const auto getProfileFolder = reinterpret_cast<GetProfileFolderFn>(
        reinterpret_cast<void*>(GetProcAddress(userenv, "GetUserProfileDirectoryW")));
    HANDLE token = nullptr;
    // The folder is asked for with the process's own token, so the path belongs to the account the
    // program runs under.
    if (getProfileFolder != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        UniqueHandle tokenOwner(token);
        wchar_t folder[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (getProfileFolder(token, folder, &size) && folder[0] != L'\0') {
            path = CQuorvelString(folder) + L"\\" + kPersonalPhonebook;
        }
    }
    // getProfileFolder points into this library, so it may be freed only after the last call
    // through it.
    FreeLibrary(userenv);
    return path;
}

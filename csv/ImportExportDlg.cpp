/*
 * Runs the modal dialog that brings phonebook entries in from a file or writes them out, with one
 * class serving both directions according to its mode. ExchangeEntries fills in the dialog's
 * public fields and then runs it, because the handling of WM_INITDIALOG already depends on them.
 * While the dialog is open, the controls feed m_delimiters, m_utf8Chosen and the order and ticks
 * of the field list. OK reads these back and hands them to the import or export functions, with
 * the main list's redrawing held off during the work. The field list is the only place that stores
 * the column order, so fields are recognised by their caption texts.
 */
#include "csv/ImportExportDlg.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/HelpTopics.h"
#include "app/NoticeBox.h"
#include "csv/UIFileSelectionDialog.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "resources/BitmapIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

// Both positions count from 0 and have to agree with the order in which FillLists adds the
// entries: CR, CR LF, FF, custom for records and comma, tab, custom for fields.
constexpr int kCustomRecordDelimiterIndex = 3;
constexpr int kCustomFieldDelimiterIndex = 2;
// The longest custom delimiter in characters, used both as the limit of the edit boxes and when
// their text is taken over.
constexpr int kDelimiterLimit = 4;

// Indexed by the numeric value of CsvField: Caption looks a text up by that value and TickedFields
// casts the position back. A field added or moved in the enumeration needs the same change here.
constexpr UINT kCaptionIds[] = {
    IDS_FIELD_NAME,         IDS_FIELD_FIRST_NAME,   IDS_FIELD_LAST_NAME,     IDS_FIELD_FAX_NUMBER,
    IDS_FIELD_ORGANIZATION, IDS_FIELD_PHONE_NUMBER, IDS_FIELD_EMAIL_ADDRESS, IDS_FIELD_MAILBOX};

// The fields offered, in their first order; first and last names only come in.
const CsvField kImportFields[] = {
    CsvField::Name,         CsvField::FirstName,   CsvField::LastName,     CsvField::FaxNumber,
    CsvField::Organization, CsvField::PhoneNumber, CsvField::EmailAddress, CsvField::Mailbox};
const CsvField kExportFields[] = {CsvField::Name,         CsvField::FaxNumber,
                                  CsvField::Organization, CsvField::PhoneNumber,
                                  CsvField::EmailAddress, CsvField::Mailbox};

// The browse dialog's file types, each with the extension an exported file
// of that type gets.
constexpr struct {
    UINT textId;
    const wchar_t* pattern;
    const wchar_t* extension;
} kFileTypes[] = {{IDS_CSV_FILES_FILTER, L"*.csv", L".csv"},
                  {IDS_TEXT_FILES_FILTER, L"*.txt", L".txt"},
                  {IDS_VCARD_FILES_FILTER, L"*.vcf", L".vcf"},
                  {IDS_ALL_FILES_FILTER, L"*.*", L""}};

// A file named without extension takes that of the type chosen (filter
// position from 1): the common dialog adds none to a name typed in its open
// form, and the export would make any such name a CSV file.
CQuorvelString WithChosenExtension(const CQuorvelString& path, DWORD filterIndex) {
    // Only a dot after the last separator counts, so one in a folder name does not pass for an
    // extension. With filter position 2, "C:\my.files\list" has its last separator before "list",
    // finds no dot after it and becomes "C:\my.files\list.txt". A name that ends in a dot counts
    // as having an extension, and the entry for all files adds an empty one.
    const std::wstring& text = path.str();
    const size_t nameStart = text.find_last_of(L"\\/:");
    const bool hasExtension =
        text.find(L'.', nameStart == std::wstring::npos ? 0 : nameStart + 1) != std::wstring::npos;
    if (hasExtension || filterIndex < 1 || filterIndex > std::size(kFileTypes)) {
        return path;
    }
    return path + kFileTypes[filterIndex - 1].extension;
}

// Takes a position in the record delimiter list as FillLists builds it. Position 0 and whatever
// else is not listed give CR; the custom entry is dealt with by the caller before it gets here.
std::wstring RecordDelimiterOf(int index) {
    switch (index) {
    case 1:
        return csv::kCrLf;
    case 2:
        return csv::kFormFeed;
    default:
        return csv::kCr;
    }
}

// Position 1 is the tab; position 0 and all others give the comma.
std::wstring FieldDelimiterOf(int index) {
    return index == 1 ? csv::kTab : csv::kComma;
}

// The wait cursor and a list that does not redraw while the book changes
// under it; both come back at the end, the list repainted at once.
class BusyScope {
public:
    // SetCursor returns the cursor it replaces, which is kept for the destructor to put back. A
    // null list is allowed and leaves just the cursor to change.
    explicit BusyScope(HWND list)
        : m_list(list), m_cursor(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {
        if (m_list != nullptr) {
            SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
        }
    }
    ~BusyScope() {
        SetCursor(m_cursor);
        if (m_list != nullptr) {
            // Turning redraw on again does not paint what changed meanwhile, so the whole list is
            // invalidated and then updated without waiting for the next WM_PAINT.
            SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(m_list, nullptr, TRUE);
            UpdateWindow(m_list);
        }
    }
    // A copy would restore the cursor and the redrawing a second time, possibly while the work
    // still runs.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    HWND m_list;
    HCURSOR m_cursor;
};

// The text of a list item, or an empty string when the index is out of range or the item has no
// text; LB_GETTEXTLEN answers LB_ERR, which is negative, for a bad index.
std::wstring ListText(HWND list, int index) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) {
        return {};
    }
    // The length leaves out the terminating null, which LB_GETTEXT writes into the string's own
    // terminator position. The reported length may exceed the real one, so the string is cut to
    // the count actually copied.
    std::wstring text(static_cast<size_t>(length), L'\0');
    const LRESULT copied = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 && copied <= length ? static_cast<size_t>(copied) : 0);
    return text;
}

} // namespace

CImportExportDlg::CImportExportDlg() {
    m_browseButton.SetBitmaps(IDB_BROWSE, IDB_BROWSE_DISABLED);
    m_upButton.SetBitmaps(IDB_MOVE_UP, IDB_MOVE_UP_DISABLED);
    m_downButton.SetBitmaps(IDB_MOVE_DOWN, IDB_MOVE_DOWN_DISABLED);
    m_helpButton.SetBitmaps(IDB_HELP, IDB_HELP);
    m_modePicture.Load(IDB_EXCHANGE_MODE);
    // The captions are loaded once and kept, since they serve both as the list's texts and as the
    // keys by which FindField and TickedFields recognise an item.
    for (size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i] = LoadText(kCaptionIds[i]);
    }
}

CImportExportDlg::~CImportExportDlg() = default;

INT_PTR CImportExportDlg::Run(HWND owner) {
    return RunModal(owner, DialogTemplate(IDD_IMPORT_EXPORT, IDD_IMPORT_EXPORT_RTL));
}

INT_PTR CImportExportDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // The mode must be set before Run: with any other value the controls are neither filled
        // nor attached.
        if (mode != kImport && mode != kExport) {
            return FALSE;
        }
        OnInitDialog();
        return TRUE;
    case WM_PAINT:
        OnPaint();
        return TRUE;
    case WM_CLOSE:
        EndDialog(m_window, IDCANCEL);
        return TRUE;
    case WM_DRAWITEM:
        OnDrawItem(wParam, lParam);
        return TRUE;
    case WM_DELETEITEM:
        // The list frees the record of the item that goes.
        if (wParam == IDC_FIELD_LIST) {
            SendMessageW(m_fields.Window(), WM_DELETEITEM, wParam, lParam);
        }
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// The order matters: the list is attached before FillLists puts items into it through m_fields,
// and the move buttons are updated once the items are there and the buttons are attached.
void CImportExportDlg::OnInitDialog() {
    m_fields.Attach(Item(IDC_FIELD_LIST));
    AddButtonTooltip(Item(IDC_EXCHANGE_BROWSE), LoadText(IDS_BROWSE), 1);
    AddButtonTooltip(Item(IDC_MOVE_FIELD_UP), LoadText(IDS_MOVE_FIELD_UP), 1);
    AddButtonTooltip(Item(IDC_MOVE_FIELD_DOWN), LoadText(IDS_MOVE_FIELD_DOWN), 1);
    SetTexts();
    FillLists();
    // EM_LIMITTEXT holds back typing but not text set by the program, so OnCustomDelimiterDone
    // cuts to the same limit once more.
    SendDlgItemMessageW(m_window, IDC_CUSTOM_RECORD_DELIMITER, EM_LIMITTEXT, kDelimiterLimit, 0);
    SendDlgItemMessageW(m_window, IDC_CUSTOM_FIELD_DELIMITER, EM_LIMITTEXT, kDelimiterLimit, 0);
    const struct {
        ImageButton& button;
        int id;
    } buttons[] = {{m_upButton, IDC_MOVE_FIELD_UP},
                   {m_downButton, IDC_MOVE_FIELD_DOWN},
                   {m_browseButton, IDC_EXCHANGE_BROWSE},
                   {m_helpButton, IDC_EXCHANGE_HELP}};
    for (const auto& entry : buttons) {
        entry.button.buttonWidth = 24;
        entry.button.buttonHeight = 25;
        entry.button.imageBoxWidth = 14;
        entry.button.imageBoxHeight = 13;
        entry.button.AttachToButton(m_window, Item(entry.id));
    }
    UpdateMoveButtons();
    // Files are UTF-8 exactly when the box shows it ticked; where the box is
    // not offered, they are in the system code page.
    m_utf8Chosen = utf8Offered;
    CheckDlgButton(m_window, IDC_UTF8, m_utf8Chosen ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(Item(IDC_UTF8), utf8Offered);
    ShowWindow(Item(IDC_UTF8), utf8Offered ? SW_SHOWNA : SW_HIDE);
    // Files of contacts are read in, not written: in export the UTF-8 box
    // takes the title line's place, so no gap is left above it.
    ShowWindow(Item(IDC_TITLE_LINE), mode == kImport ? SW_SHOWNA : SW_HIDE);
    if (mode != kImport) {
        RECT titleLine{};
        RECT utf8{};
        GetWindowRect(Item(IDC_TITLE_LINE), &titleLine);
        GetWindowRect(Item(IDC_UTF8), &utf8);
        // Window rectangles come in screen coordinates while SetWindowPos wants those of the
        // parent's client area. Passing both corners together lets the system treat them as one
        // rectangle.
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&titleLine), 2);
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&utf8), 2);
        // In a mirrored, right-to-left dialog the mapping may exchange left and right, so the
        // smaller value is taken. Only the top changes; the box keeps its horizontal place and its
        // size.
        SetWindowPos(Item(IDC_UTF8), nullptr, std::min(utf8.left, utf8.right), titleLine.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CImportExportDlg::SetTexts() {
    SetWindowTextW(m_window, LoadText(Caption()));
    const struct {
        int id;
        UINT textId;
    } texts[] = {
        {IDC_EXCHANGE_FILE_LABEL, IDS_FILE_NAME_LABEL},
        {IDC_RECORD_DELIMITER_LABEL, IDS_RECORD_DELIMITER_LABEL},
        {IDC_FIELD_DELIMITER_LABEL, IDS_FIELD_DELIMITER_LABEL},
        {IDC_FIELDS_LABEL, IDS_FIELDS_LABEL},
        {IDC_MOVE_FIELD_UP, IDS_MOVE_FIELD_UP},
        {IDC_MOVE_FIELD_DOWN, IDS_MOVE_FIELD_DOWN},
        {IDC_EXCHANGE_BROWSE, IDS_BROWSE},
        {IDC_EXCHANGE_HELP, IDS_HELP_BUTTON},
        {IDOK, IDS_OK_BUTTON},
        {IDCANCEL, IDS_CANCEL_BUTTON},
        {IDC_UTF8, IDS_USE_UTF8},
        {IDC_TITLE_LINE, IDS_TITLE_LINE},
    };
    for (const auto& text : texts) {
        SetDlgItemTextW(m_window, text.id, LoadText(text.textId));
    }
}

// The entry positions are what RecordDelimiterOf, FieldDelimiterOf and the two custom index
// constants expect, so the order cannot change here alone. CR LF and comma are preselected, the
// defaults of csv::Delimiters. CB_SETCURSEL sends no notification, so OnDelimiterChosen does not
// run and nothing is copied into m_delimiters at this point.
void CImportExportDlg::FillLists() {
    const struct {
        int id;
        std::vector<UINT> textIds;
        int selected;
    } combos[] = {
        {IDC_RECORD_DELIMITER,
         {IDS_DELIMITER_CR, IDS_DELIMITER_CRLF, IDS_DELIMITER_FF, IDS_DELIMITER_CUSTOM_RECORD},
         1},
        {IDC_FIELD_DELIMITER,
         {IDS_DELIMITER_COMMA, IDS_DELIMITER_TAB, IDS_DELIMITER_CUSTOM_FIELD},
         0},
    };
    for (const auto& combo : combos) {
        HWND window = Item(combo.id);
        SendMessageW(window, CB_RESETCONTENT, 0, 0);
        for (const UINT textId : combo.textIds) {
            SendMessageW(window, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(LoadText(textId).c_str()));
        }
        SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(combo.selected), 0);
    }
    HWND list = m_fields.Window();
    int position = 0;
    // Both arrays are turned into vectors because they differ in length, and the two branches of
    // the conditional need one common type.
    for (const CsvField field :
         mode == kImport
             ? std::vector<CsvField>(std::begin(kImportFields), std::end(kImportFields))
             : std::vector<CsvField>(std::begin(kExportFields), std::end(kExportFields))) {
        SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(position),
                     reinterpret_cast<LPARAM>(Caption(field).c_str()));
        // The full name starts ticked and its two parts do not, so a file with separate first and
        // last names needs the user to tick them.
        const bool ticked = field != CsvField::FirstName && field != CsvField::LastName;
        m_fields.SetCheckState(position,
                               ticked ? CheckListBox::kChecked : CheckListBox::kUnchecked);
        ++position;
    }
}

// The picture goes over the dialog's own painting, where the hidden static lies.
void CImportExportDlg::OnPaint() {
    PAINTSTRUCT paint{};
    // The pair marks the window as painted. Since the message is reported as handled, WM_PAINT
    // would otherwise keep coming.
    BeginPaint(m_window, &paint);
    EndPaint(m_window, &paint);
    m_modePicture.DrawAt(m_window, IDC_EXCHANGE_PICTURE);
}

// Owner-drawn controls send their drawing requests to the dialog, which passes each on by control
// id: the list's goes back to the list window, a button's to its ImageButton.
void CImportExportDlg::OnDrawItem(WPARAM id, LPARAM item) {
    const auto& drawItem = *reinterpret_cast<const DRAWITEMSTRUCT*>(item);
    switch (id) {
    case IDC_FIELD_LIST:
        SendMessageW(m_fields.Window(), WM_DRAWITEM, id, item);
        break;
    case IDC_MOVE_FIELD_UP:
        m_upButton.Draw(drawItem);
        break;
    case IDC_MOVE_FIELD_DOWN:
        m_downButton.Draw(drawItem);
        break;
    case IDC_EXCHANGE_BROWSE:
        m_browseButton.Draw(drawItem);
        break;
    case IDC_EXCHANGE_HELP:
        m_helpButton.Draw(drawItem);
        break;
    default:
        break;
    }
}

// Choices take effect when they are finished: a list entry on CBN_SELENDOK, a typed delimiter or
// file name when its box loses the focus. OnOk covers the case where Enter is pressed with the
// focus still in a delimiter box.
void CImportExportDlg::OnCommand(WORD id, WORD code) {
    switch (id) {
    case IDOK:
        OnOk();
        break;
    case IDCANCEL:
        EndDialog(m_window, IDCANCEL);
        break;
    case IDC_RECORD_DELIMITER:
    case IDC_FIELD_DELIMITER:
        if (code == CBN_SELENDOK) {
            OnDelimiterChosen(id == IDC_RECORD_DELIMITER);
        }
        break;
    case IDC_CUSTOM_RECORD_DELIMITER:
    case IDC_CUSTOM_FIELD_DELIMITER:
        if (code == EN_KILLFOCUS) {
            OnCustomDelimiterDone(id == IDC_CUSTOM_RECORD_DELIMITER);
        }
        break;
    case IDC_FIELD_LIST:
        if (code == LBN_SELCHANGE) {
            UpdateMoveButtons();
        }
        break;
    case IDC_MOVE_FIELD_UP:
        MoveField(-1);
        break;
    case IDC_MOVE_FIELD_DOWN:
        MoveField(1);
        break;
    case IDC_EXCHANGE_BROWSE:
        Browse();
        break;
    case IDC_EXCHANGE_HELP:
        ShowHelpTopic(mode == kImport ? L"db_import_book" : L"db_export_book");
        break;
    case IDC_UTF8:
        m_utf8Chosen = IsDlgButtonChecked(m_window, IDC_UTF8) == BST_CHECKED;
        break;
    case IDC_TITLE_LINE:
        ShowFileKind();
        break;
    case IDC_EXCHANGE_FILE_NAME:
        if (code == EN_KILLFOCUS && mode == kImport) {
            CQuorvelString fileName;
            fileName.GetWindowTextW(Item(IDC_EXCHANGE_FILE_NAME));
            // Passing through the box without changing the name does not detect the file again,
            // which could undo choices made since.
            if (fileName != m_detectedFile) {
                DetectFileKind();
            }
        }
        break;
    default:
        break;
    }
}

// A fixed entry sets the delimiter at once. The custom entry only opens the edit box, filled with
// the delimiter in force, which stays in force until OnCustomDelimiterDone reads the box.
void CImportExportDlg::OnDelimiterChosen(bool record) {
    HWND combo = Item(record ? IDC_RECORD_DELIMITER : IDC_FIELD_DELIMITER);
    HWND edit = Item(record ? IDC_CUSTOM_RECORD_DELIMITER : IDC_CUSTOM_FIELD_DELIMITER);
    const int index = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    std::wstring& delimiter = record ? m_delimiters.record : m_delimiters.field;
    if (index == (record ? kCustomRecordDelimiterIndex : kCustomFieldDelimiterIndex)) {
        ShowWindow(edit, SW_SHOWNORMAL);
        SetWindowTextW(edit, delimiter.c_str());
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SetFocus(edit);
        return;
    }
    // Moving the focus from the edit box to the list has already run OnCustomDelimiterDone, so the
    // delimiter assigned here replaces whatever was typed there.
    ShowWindow(edit, SW_HIDE);
    delimiter = record ? RecordDelimiterOf(index) : FieldDelimiterOf(index);
    OnDelimitersChanged();
}

// Text in the box becomes the delimiter, cut to four characters: "<end>" gives "<end". An empty
// box cannot be a delimiter, so the list goes back to its first entry, CR for records or comma for
// fields, and the box is hidden.
void CImportExportDlg::OnCustomDelimiterDone(bool record) {
    HWND edit = Item(record ? IDC_CUSTOM_RECORD_DELIMITER : IDC_CUSTOM_FIELD_DELIMITER);
    CQuorvelString text;
    text.GetWindowTextW(edit);
    std::wstring& delimiter = record ? m_delimiters.record : m_delimiters.field;
    if (!text.IsEmpty()) {
        delimiter = text.str().substr(0, kDelimiterLimit);
        OnDelimitersChanged();
        return;
    }
    // The delimiter follows the choice the list shows again.
    SendDlgItemMessageW(m_window, record ? IDC_RECORD_DELIMITER : IDC_FIELD_DELIMITER, CB_SETCURSEL,
                        0, 0);
    ShowWindow(edit, SW_HIDE);
    delimiter = record ? RecordDelimiterOf(0) : FieldDelimiterOf(0);
    OnDelimitersChanged();
}

void CImportExportDlg::OnDelimitersChanged() {
    // The titles of a file are read with the delimiters as chosen; the same
    // delimiters again keep what the user made of the check box.
    const bool changed = m_delimiters.record != m_detectedDelimiters.record ||
                         m_delimiters.field != m_detectedDelimiters.field;
    if (mode == kImport && changed && !m_detectedFile.IsEmpty()) {
        DetectFileKind();
    }
}

// Has to be called after the code changes the selection itself, as MoveField and RefuseOk do,
// because LB_SETCURSEL sends no LBN_SELCHANGE. With the eight import fields, item 0 allows down
// only, item 3 both ways and item 7 up only; without a selection both buttons are grey.
void CImportExportDlg::UpdateMoveButtons() {
    HWND list = m_fields.Window();
    const int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    const bool up = selected != LB_ERR && selected > 0;
    const bool down = selected != LB_ERR && (selected == 0 || selected < count - 1);
    HWND focus = GetFocus();
    for (const auto& [id, enabled] :
         {std::pair{IDC_MOVE_FIELD_UP, up}, std::pair{IDC_MOVE_FIELD_DOWN, down}}) {
        HWND button = Item(id);
        // A keyboard user whose button went grey carries on in the list.
        if (!enabled && focus == button) {
            SetFocus(list);
        }
        EnableWindow(button, enabled);
    }
}

// Moves the selected field by one place, -1 for up and 1 for down, by deleting the item and
// inserting it again. This order is the column order that TickedFields returns.
void CImportExportDlg::MoveField(int step) {
    HWND list = m_fields.Window();
    const int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    const int target = selected + step;
    // LB_ERR needs its own test: it is -1, so a step of 1 would give target 0, which is within
    // range.
    if (selected == LB_ERR || target < 0 || target >= count) {
        return;
    }
    // Text and tick are read first because the deletion takes the item's record with it. The
    // target needs no correction afterwards: moving item 2 to 3, the deletion brings the old item
    // 3 to position 2, and the insertion at 3 lands right behind it.
    const std::wstring text = ListText(list, selected);
    const int state = m_fields.CheckState(selected);
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(target),
                 reinterpret_cast<LPARAM>(text.c_str()));
    m_fields.SetCheckState(target, state);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
    UpdateMoveButtons();
}

void CImportExportDlg::Browse() {
    std::vector<UINT> textIds;
    std::vector<CQuorvelString> patterns;
    // The filters go in table order, so the position the dialog reports, less one, is the index
    // WithChosenExtension uses in the same table.
    for (const auto& type : kFileTypes) {
        textIds.push_back(type.textId);
        patterns.emplace_back(type.pattern);
    }
    const ByteBuffer filters = BuildFilterList(textIds, patterns);
    const bool import = mode == kImport;
    const DWORD flags =
        import ? OFN_HIDEREADONLY
               : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    UIFileSelectionDialog dialog(false, import ? L"" : L".csv", L"", flags, filters, m_window);
    dialog.title = LoadText(import ? IDS_IMPORT_BROWSE_TITLE : IDS_EXPORT_BROWSE_TITLE);
    dialog.SetDefaultExtension(L".csv");
    DWORD error = 0;
    if (dialog.Run(error)) {
        const CQuorvelString chosen =
            import ? dialog.GetFileName()
                   : WithChosenExtension(dialog.GetFileName(), dialog.FilterIndex());
        SetDlgItemTextW(m_window, IDC_EXCHANGE_FILE_NAME, chosen);
        // Setting the text from code causes no EN_KILLFOCUS, so the detection that a typed name
        // gets on leaving the box is started here.
        if (import) {
            DetectFileKind();
        }
    }
}

// Each refusal or failure returns with the dialog still open; only a finished export or import
// reaches EndDialog. An import first offers the file to ImportContactsOnOk, and only the answer
// NotContacts leads to the delimited text import with its checks of the ticked fields.
void CImportExportDlg::OnOk() {
    CQuorvelString fileName;
    fileName.GetWindowTextW(Item(IDC_EXCHANGE_FILE_NAME));
    // A custom delimiter typed and confirmed with Enter counts as typed.
    for (const bool record : {true, false}) {
        if (IsWindowVisible(
                Item(record ? IDC_CUSTOM_RECORD_DELIMITER : IDC_CUSTOM_FIELD_DELIMITER))) {
            OnCustomDelimiterDone(record);
        }
    }
    if (fileName.IsEmpty()) {
        ShowNotice(Caption(), LoadText(IDS_FILE_NAME_REQUIRED));
        SetFocus(Item(IDC_EXCHANGE_FILE_NAME));
        return;
    }
    if (mode == kExport) {
        if (!Export(fileName)) {
            return;
        }
    } else if (const OkStep step = ImportContactsOnOk(fileName); step != OkStep::NotContacts) {
        if (step == OkStep::Stay) {
            return;
        }
    } else {
        // A field that the list does not hold counts as not ticked.
        const auto ticked = [this](CsvField field) {
            const int item = FindField(field);
            return item >= 0 && m_fields.IsChecked(item);
        };
        // An entry needs a name and a fax number. Any one of the three name fields is enough, so a
        // file with just last names and fax numbers passes.
        if (!ticked(CsvField::Name) && !ticked(CsvField::FirstName) &&
            !ticked(CsvField::LastName)) {
            RefuseOk(IDS_IMPORT_NAME_FIELD_REQUIRED, FindField(CsvField::FirstName));
            return;
        }
        if (!ticked(CsvField::FaxNumber)) {
            RefuseOk(IDS_IMPORT_FAX_FIELD_REQUIRED, FindField(CsvField::FaxNumber));
            return;
        }
        if (!Import(fileName)) {
            return;
        }
    }
    EndDialog(m_window, IDOK);
}

// Points the user to the field at fault after the notice closes. The item is a position from
// FindField; its -1 for a missing field clears the selection, and both move buttons then go grey.
void CImportExportDlg::RefuseOk(UINT messageId, int fieldItem) {
    ShowNotice(IDS_IMPORT_TITLE, LoadText(messageId));
    SendMessageW(m_fields.Window(), LB_SETCURSEL, static_cast<WPARAM>(fieldItem), 0);
    SetFocus(m_fields.Window());
    UpdateMoveButtons();
}

// Reports a failed read to the user itself, so a caller only has to stop when this returns false.
bool CImportExportDlg::FileReadable(FileReadResult read) {
    if (read != FileReadResult::Read) {
        MessageBeep(MB_ICONWARNING);
        ShowMessage(IDS_IMPORT_TITLE,
                    LoadText(read == FileReadResult::TooLarge ? IDS_IMPORT_FILE_TOO_LARGE
                                                              : IDS_FILE_OPEN_FAILED),
                    MB_ICONWARNING);
        return false;
    }
    return true;
}

// The busy state ends when this returns, so callers show their messages afterwards, with the
// normal cursor and a repainted list. Without a document or a list the work still runs, under the
// wait cursor alone.
void CImportExportDlg::RunBusy(const std::function<void()>& work) {
    const ListViewUIControl* list = document != nullptr ? document->PrimaryList() : nullptr;
    BusyScope busy(list != nullptr ? list->ListWindow() : nullptr);
    work();
}

// Returns false, which keeps the dialog open, when the file cannot be read or there is no
// document. Once the import has run the result is true whatever the counters say; the summary
// tells the user about them.
bool CImportExportDlg::Import(const CQuorvelString& fileName) {
    m_counters = {};
    std::string bytes;
    if (!FileReadable(ReadWholeFile(fileName, bytes)) || document == nullptr) {
        return false;
    }
    // Capturing by reference is fine because RunBusy calls the work before it returns.
    RunBusy([&] {
        m_counters =
            ImportFileBytes(*document, bytes, m_delimiters, m_utf8Chosen, TickedFields(), maximum);
    });
    const CQuorvelString summary = ImportSummaryText(m_counters, maximum);
    if (!summary.IsEmpty()) {
        ShowNotice(IDS_IMPORT_TITLE, summary);
    }
    return true;
}

// The name alone decides the format. A vCard export gets just the document, so ticks, delimiters
// and the UTF-8 choice have no effect on it.
bool CImportExportDlg::Export(const CQuorvelString& fileName) {
    const bool vCard = IsVCardFileName(fileName);
    const CQuorvelString name = vCard ? fileName : ExportFileName(fileName);
    const DWORD attributes = GetFileAttributesW(name);
    // The question is asked here for the final name, since a name typed into the dialog never
    // passes the prompt of the browse dialog and ExportFileName may have changed it. A directory
    // of that name is not asked about.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CQuorvelString message = LoadText(IDS_FILE_NAME_LABEL) + L" " + name + L"\n";
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            ShowMessage(IDS_EXPORT_TITLE, message + LoadText(IDS_EXISTING_FILE_READ_ONLY),
                        MB_ICONERROR);
            return false;
        }
        if (ShowMessage(IDS_EXPORT_TITLE, message + LoadText(IDS_REPLACE_EXISTING_FILE),
                        MB_YESNO | MB_ICONQUESTION) == IDNO) {
            return false;
        }
    }
    if (document == nullptr) {
        return false;
    }
    bool written = false;
    RunBusy([&] {
        written =
            vCard ? WriteVCardFile(name, *document)
                  : WriteExportFile(name, *document, TickedFields(), m_delimiters, m_utf8Chosen);
    });
    if (!written) {
        MessageBeep(MB_ICONWARNING);
        ShowMessage(IDS_EXPORT_TITLE, LoadText(IDS_FILE_OPEN_FAILED), MB_ICONWARNING);
    }
    return written;
}

// The box is given a pointer to the texts, so they are declared before it and outlive it.
void CImportExportDlg::ShowNotice(UINT captionId, const CQuorvelString& message) {
    const NoticeTexts texts{message, LoadText(captionId), LoadText(IDS_NOTICE_OK_BUTTON)};
    TextNoticeBox box(&texts, TextNoticeBox::Closing::ButtonOnly);
    box.Run(m_window);
}

int CImportExportDlg::ShowMessage(UINT captionId, const CQuorvelString& message, UINT flags) {
    return MessageBoxW(m_window, message, LoadText(captionId), flags | MessageBoxReadingFlags());
}

// Searches by caption because MoveField changes positions. Starting after -1 covers the list from
// its first item. The result is -1 for a field not offered, such as the first name in an export.
int CImportExportDlg::FindField(CsvField field) const {
    const LRESULT found =
        SendMessageW(m_fields.Window(), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(Caption(field).c_str()));
    return found == LB_ERR ? -1 : static_cast<int>(found);
}

// The ticked fields from top to bottom, which makes the list order the column order: with the fax
// number moved above the name, it comes first. A text equal to m_captions[3] yields the CsvField
// of value 3. Captions must differ from one another, as the first match wins.
std::vector<CsvField> CImportExportDlg::TickedFields() const {
    std::vector<CsvField> fields;
    HWND list = m_fields.Window();
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        if (!m_fields.IsChecked(index)) {
            continue;
        }
        const std::wstring text = ListText(list, index);
        for (size_t i = 0; i < m_captions.size(); ++i) {
            if (m_captions[i].str() == text) {
                fields.push_back(static_cast<CsvField>(i));
                break;
            }
        }
    }
    return fields;
}

const CQuorvelString& CImportExportDlg::Caption(CsvField field) const {
    return m_captions[static_cast<size_t>(field)];
}

UINT CImportExportDlg::Caption() const {
    return mode == kImport ? IDS_IMPORT_TITLE : IDS_EXPORT_TITLE;
}

// Opens the dialog for one import or export. A full phonebook refuses an import before any dialog
// appears: with a limit of 1000, 1000 entries bring the warning and 999 open the dialog. An export
// is not limited.
void ExchangeEntries(HWND owner, CPhonebook& document, int mode) {
    PhonebookDB& database = document.Database();
    const int limit = static_cast<int>(database.recordLimit);
    if (mode == CImportExportDlg::kImport && document.ItemCount() == limit) {
        CQuorvelString text;
        text.Format(LoadText(IDS_PHONEBOOK_FULL), database.recordLimit);
        MessageBoxW(owner, text, LoadText(IDS_PHONEBOOK_FULL_TITLE),
                    MB_ICONWARNING | MessageBoxReadingFlags());
        return;
    }
    CImportExportDlg dialog;
    dialog.document = &document;
    // The UTF-8 box is offered, and ticked at first, only for a database with useWide set;
    // otherwise files are in the system code page.
    dialog.utf8Offered = database.useWide;
    dialog.maximum = limit;
    dialog.mode = mode;
    dialog.LoadModePicture(mode == CImportExportDlg::kImport ? IDB_IMPORT_MODE : IDB_EXPORT_MODE);
    dialog.Run(owner);
    // Runs after a cancel as well, since the dialog's result is not looked at.
    document.Reload(true);
}

/*
 * Runs the phonebook's main window as a dialog: window messages become work on one open book, held
 * by m_document, whose rows m_list shows. HandleMessage receives the messages; button presses and
 * file menu choices meet in OnCommand, while list notifications pass through the list object,
 * which reports clicks back through Update. OnInitDialog creates the list before the document,
 * since the document fills the list, and opens the startup book last. After a book is opened or
 * its records are edited in a dialog, ReloadList brings the rows in line with it. What the user
 * may change follows from m_fileLocked, m_readOnly, m_bookLocation and m_editable. Closing drops
 * list and document while the window still exists, so handlers that can run later test them for
 * null.
 */
#include "mainwindow/PhoneBookDlg.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "app/AboutDlg.h"
#include "app/AppGlobals.h"
#include "app/HelpTopics.h"
#include "controls/Dpi.h"
#include "csv/ImportExportDlg.h"
#include "csv/UIFileSelectionDialog.h"
#include "dialogs/PhonebookEntryDlg.h"
#include "dialogs/PhonebookGroupDlg.h"
#include "document/Phonebook.h"
#include "document/SearchRules.h"
#include "mainwindow/ListViewUIControl.h"
#include "mainwindow/ProgressWindow.h"
#include "storage/ConvertPhonebookDlg.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/BitmapIds.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

// In characters. EM_LIMITTEXT applies it to what the user types or pastes, not to text the program
// sets, such as the search prompt.
constexpr int kSearchTextLimit = 100;
// Pixel sizes at 96 DPI; they grow with the screen's resolution.
constexpr int kWindowWidth = 364;
constexpr int kWindowHeight = 268;
// Smallest size of the whole window, frame included, that WM_GETMINMAXINFO reports.
constexpr int kMinTrackWidth = 580;
constexpr int kMinTrackHeight = 362;
// Taken off the client width before OnSize shares the rest among the columns.
constexpr int kColumnMargin = 24;
// Space kept beyond the outermost controls, in dialog units.
constexpr int kControlMargin = 3;
constexpr wchar_t kMainHelpTopic[] = L"wi_fax_phonebook";

// The system's own words for an error, in the user's language.
CQuorvelString SystemErrorText(DWORD error) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, which is why the pointer's own address is passed as the buffer. When the lookup fails
    // it stays null; the result is then empty, and LocalFree accepts the null.
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_IGNORE_INSERTS is needed because some system messages contain placeholders
    // such as %1, and no arguments are passed to fill them.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    CQuorvelString result(text != nullptr ? text : L"");
    LocalFree(text);
    return result;
}

// The list notifies at every row it fills and paints; enabling a window costs
// a round trip to the system even when nothing changes, so only a change does.
void SetEnabled(HWND window, bool enabled) {
    // IsWindowEnabled answers any nonzero value for true, so it is reduced to a bool before it is
    // compared.
    if ((IsWindowEnabled(window) != FALSE) != enabled) {
        EnableWindow(window, enabled);
    }
}

} // namespace

// One image button of the main window: its control, bitmaps and text.
struct CPhoneBookDlg::ButtonSpec {
    int controlId;
    int normalBitmap;
    // 0 when there is no such picture, as for the help button, which this code does not disable.
    int disabledBitmap;
    UINT textId;
};

// In tab order; the same text is the button's window text and its tooltip.
const std::array<CPhoneBookDlg::ButtonSpec, 7> CPhoneBookDlg::kButtons = {{
    {IDC_HELP_BUTTON, IDB_HELP, 0, IDS_HELP_BUTTON},
    {IDC_NEW_ENTRY_BUTTON, IDB_NEW_ENTRY, IDB_NEW_ENTRY_DISABLED, IDS_NEW_ENTRY},
    {IDC_NEW_GROUP_BUTTON, IDB_NEW_GROUP, IDB_NEW_GROUP_DISABLED, IDS_NEW_GROUP},
    {IDC_EDIT_BUTTON, IDB_EDIT, IDB_EDIT_DISABLED, IDS_EDIT_BUTTON},
    {IDC_DELETE_BUTTON, IDB_DELETE, IDB_DELETE_DISABLED, IDS_DELETE_BUTTON},
    {IDC_COPY_BUTTON, IDB_COPY_TO_BOOK, IDB_COPY_TO_BOOK_DISABLED, IDS_ADD_TO_PERSONAL_PHONEBOOK},
    {IDC_FILE_BUTTON, IDB_FILE_MENU, IDB_FILE_MENU_DISABLED, IDS_FILE_BUTTON},
}};

// The reading direction is looked up once here; the file menu's position and the copy error's
// message box use it later.
CPhoneBookDlg::CPhoneBookDlg()
    : m_icon(ProgramIcon(false)), m_smallIcon(ProgramIcon(true)),
      m_rightToLeft(TextResourceLoader::IsRightToLeftLanguage()) {}

CPhoneBookDlg::~CPhoneBookDlg() {
    // The ended window stays until the process goes; nothing may reach the
    // buttons and lists through it while they go.
    ReleaseWindow();
}

// Stores the options without acting on them, so it has to run before the dialog is shown:
// OnInitDialog opens the book path, and OpenBook reads the read-only flag for each book it opens
// by path.
void CPhoneBookDlg::SetStartupOptions(const StartupOptions& options) {
    m_currentBookPath = options.bookPath;
    m_targetBookPath = options.targetPath;
    m_fileLocked = options.fileLocked;
    m_readOnly = options.readOnly;
}

// Any openMode other than 0 counts as read-only, and so does having no document. The title and the
// drawing code can therefore ask this before the document is made and after it is gone.
bool CPhoneBookDlg::IsBookReadOnly() const {
    return m_document == nullptr || m_document->Database().openMode != 0;
}

bool CPhoneBookDlg::IsBookOpen() const {
    return m_document != nullptr && m_document->IsOpen();
}

// Judges by the text alone. A drive letter from G to Z, in either case, or two leading backslashes
// count as network: "h:\a.xpb2" gives H and is true, "D:\a.xpb2" is false, "\\server\share" is
// true. A text shorter than two characters is false, and the length is tested before the second
// character is read.
bool CPhoneBookDlg::IsNetworkPath(const CQuorvelString& path) {
    const wchar_t* text = path;
    if (path.GetLength() >= 2 && text[1] == L':') {
        const wchar_t drive = static_cast<wchar_t>(towupper(text[0]));
        return drive >= L'G' && drive <= L'Z';
    }
    return path.GetLength() >= 2 && text[0] == L'\\' && text[1] == L'\\';
}

// kButtons[i] describes m_buttons[i], so both arrays must keep the same order. The answer is null
// for an id outside the table, which OnDrawItem relies on to ignore other controls.
ImageButton* CPhoneBookDlg::ButtonFor(int controlId) {
    for (size_t i = 0; i < kButtons.size(); ++i) {
        if (kButtons[i].controlId == controlId) {
            return &m_buttons[i];
        }
    }
    return nullptr;
}

LSTATUS CPhoneBookDlg::WriteUserSetting(const wchar_t* subkey, const wchar_t* valueName,
                                        DWORD value) {
    const CQuorvelString path = CQuorvelString(L"Software\\Quorvel\\") + subkey;
    HKEY key = nullptr;
    LSTATUS result = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ | KEY_SET_VALUE, &key);
    // A missing key is the one failure that is mended, by creating it together with any missing
    // parents. Other errors go back to the caller at once, with no key open that would need
    // closing.
    if (result == ERROR_FILE_NOT_FOUND) {
        result = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The key is closed whether or not the value could be written; the caller gets the result of
    // the write.
    result = RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof(value));
    RegCloseKey(key);
    return result;
}

// The return value tells the dialog manager whether a message was handled. Where the sender reads
// an answer, as with WM_NOTIFY requests, the answer goes through SetMessageResult instead.
INT_PTR CPhoneBookDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_SIZE:
        OnSize(LOWORD(lParam));
        return FALSE;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const int dpi = DpiOf(m_window);
        info->ptMinTrackSize = {ScaleForDpi(kMinTrackWidth, dpi),
                                ScaleForDpi(kMinTrackHeight, dpi)};
        return FALSE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_PHONEBOOK_LIST) {
            return FALSE;
        }
        // The list asks for the texts it shows; an answer changes no selection.
        LRESULT answer = 0;
        // m_list is empty until OnInitDialog makes it and again after closing, and the control can
        // still notify at those times. Requests are tried first so that they skip the button
        // update in OnListNotify.
        if (m_list != nullptr && m_list->AnswerRequest(header, answer)) {
            return SetMessageResult(answer);
        }
        OnListNotify(message, wParam, lParam);
        return FALSE;
    }
    case WM_NOTIFYFORMAT:
        // The list's notifications stay wide whatever the window's character set.
        return SetMessageResult(NFR_UNICODE);
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command for itself, so they are masked off:
        // 0xF013 compares as 0xF010. IDM_ABOUT must therefore have its low four bits clear, or it
        // could not match.
        if ((wParam & 0xFFF0) == IDM_ABOUT) {
            CAboutDlg about;
            about.Run(m_window);
            return TRUE;
        }
        return FALSE;
    case WM_DRAWITEM:
        OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_CLOSE:
        OnClose();
        return SetMessageResult(0);
    case WM_DESTROY:
        // After OnClose both are already empty and these lines do nothing; they serve a window
        // that is destroyed another way.
        m_list.reset();
        m_document.reset();
        return FALSE;
    default:
        return FALSE;
    }
}

// The order of steps matters. The controls are measured before the list gets its columns, the list
// exists before the document it is attached to, and the startup book comes last because OpenBook
// needs both.
void CPhoneBookDlg::OnInitDialog() {
    SendDlgItemMessageW(m_window, IDC_SEARCH_FIELD, EM_LIMITTEXT, kSearchTextLimit, 0);

    for (size_t i = 0; i < kButtons.size(); ++i) {
        ImageButton& button = m_buttons[i];
        button.SetBitmaps(kButtons[i].normalBitmap, kButtons[i].disabledBitmap);
        button.buttonWidth = 21;
        button.buttonHeight = 22;
        button.imageBoxWidth = 14;
        button.imageBoxHeight = 13;
        button.AttachToButton(m_window, Item(kButtons[i].controlId));
    }

    const CQuorvelString aboutText = LoadText(IDS_ABOUT_MENU_ITEM);
    // Without a text the separator is left out as well, so the system menu does not end in a bare
    // line. The new item comes back as WM_SYSCOMMAND with IDM_ABOUT.
    if (!aboutText.IsEmpty()) {
        HMENU systemMenu = GetSystemMenu(m_window, FALSE);
        AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(systemMenu, MF_STRING, IDM_ABOUT, aboutText);
    }

    SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

    const SIZE size = WindowSizeFittingControls();
    RECT frame{};
    GetWindowRect(m_window, &frame);
    // A change of size sends WM_SIZE before MoveWindow returns, while m_list is still empty.
    // OnSize copes because it works on the control's own handle.
    MoveWindow(m_window, frame.left, frame.top, size.cx, size.cy, TRUE);

    m_list = std::make_unique<ListViewUIControl>(IDC_PHONEBOOK_LIST);
    m_list->AttachToDialog(m_window);
    // From here on the list reports clicks to Update.
    m_list->Attach(this);
    m_document = std::make_unique<CPhonebook>(m_window);
    m_document->AttachPrimaryList(m_list.get());

    for (size_t i = 0; i < kButtons.size(); ++i) {
        // Tooltip ids are the table index plus one, so they run from 1 to 7 and none is 0.
        m_buttons[i].AddTooltip(LoadText(kButtons[i].textId), static_cast<UINT>(i + 1));
    }
    SetControlTexts();

    if (!m_currentBookPath.IsEmpty()) {
        m_bookLocation = LocalBook;
        // The member is emptied while the path is tried, and OpenBook sets it again on success. A
        // startup book that cannot be opened thus leaves no current path, and later reopening has
        // nothing to try.
        CQuorvelString path = m_currentBookPath;
        m_currentBookPath.Empty();
        if (OpenBook(path)) {
            m_document->SortByColumn(0);
            m_list->DeselectAll();
        }
    } else {
        m_bookLocation = NoBook;
        // Edit and Delete need no line here: UpdateSelectionButtons sets them from the selection.
        EnableWindow(Item(IDC_NEW_ENTRY_BUTTON), FALSE);
        EnableWindow(Item(IDC_NEW_GROUP_BUTTON), FALSE);
    }
    UpdateTitle();
}

// The window is 364 x 268 pixels at 96 DPI, which fits the controls with the
// usual dialog font. A wider font (another language's, or a larger one) makes the controls
// larger; then the window grows so that none is cut off. In a mirrored window
// the cut would fall on the leading controls, so this is measured while every
// control is still where the template put it.
SIZE CPhoneBookDlg::WindowSizeFittingControls() const {
    RECT margin{0, 0, kControlMargin, kControlMargin};
    // Converts dialog units to pixels by the dialog's own font, so the margin grows along with the
    // controls.
    MapDialogRect(m_window, &margin);
    LONG right = 0;
    LONG bottom = 0;
    for (HWND child = GetWindow(m_window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&place), 2);
        // In a mirrored window the x axis runs the other way and the two sides may come out
        // exchanged, so both are compared.
        right = std::max({right, place.left, place.right});
        bottom = std::max(bottom, place.bottom);
    }
    RECT needed{0, 0, right + margin.right, bottom + margin.bottom};
    // Turns the client area into a window size by adding the frame, which moves left and top below
    // zero. With 8-pixel borders, a client width of 400 becomes -8 to 408, hence 416 as right
    // minus left; at 96 DPI that exceeds 364 and is used.
    AdjustWindowRectEx(&needed, static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_EXSTYLE)));
    const int dpi = DpiOf(m_window);
    return {std::max<LONG>(ScaleForDpi(kWindowWidth, dpi), needed.right - needed.left),
            std::max<LONG>(ScaleForDpi(kWindowHeight, dpi), needed.bottom - needed.top)};
}

void CPhoneBookDlg::SetControlTexts() {
    // Setting the field's text makes it send EN_CHANGE at once, just as typing does. With the flag
    // off OnSearchChanged ignores it; otherwise the prompt itself would become the search text.
    m_searchEnabled = false;
    SetDlgItemTextW(m_window, IDC_SEARCH_FIELD, LoadText(IDS_SEARCH_PROMPT));
    for (const ButtonSpec& button : kButtons) {
        SetDlgItemTextW(m_window, button.controlId, LoadText(button.textId));
    }
    m_searchEnabled = true;
}

void CPhoneBookDlg::UpdateTitle() {
    SetWindowTextW(m_window,
                   LoadText(IsBookReadOnly() ? IDS_MAIN_TITLE_READ_ONLY : IDS_MAIN_TITLE));
}

void CPhoneBookDlg::OnSize(int clientWidth) {
    HWND list = Item(IDC_PHONEBOOK_LIST);
    if (list == nullptr) {
        return;
    }
    const int width = clientWidth - ScaleForDpi(kColumnMargin, DpiOf(m_window));
    // The first selected row, or the top row when none is selected, is remembered so that it can
    // be scrolled back into view after the resize.
    int first = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (first < 0) {
        first = 0;
    }
    HWND header = ListView_GetHeader(list);
    // A list without a header counts as having no columns, which also keeps the division below
    // from dividing by zero.
    const int columns = header != nullptr ? Header_GetItemCount(header) : 0;
    if (columns > 0) {
        // All columns get the same width, whatever they had before. With 576 pixels left after the
        // margin, three columns get 192 each; with 577 they still get 192 and one pixel stays
        // unused.
        const int columnWidth = (width & 0xFFFF) / columns;
        for (int column = 0; column < columns; ++column) {
            ListView_SetColumnWidth(list, column, columnWidth);
        }
    }
    ListView_EnsureVisible(list, first, FALSE);
    InvalidateRect(m_window, nullptr, TRUE);
}

void CPhoneBookDlg::OnListNotify(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_list == nullptr || m_reloading) {
        return;
    }
    // The buttons are set before the observers hear of the event, because a double click opens the
    // edit dialog from inside OnNotify, and that call returns only once the dialog is closed.
    UpdateSelectionButtons();
    m_list->OnNotify(message, wParam, lParam);
}

void CPhoneBookDlg::UpdateSelectionButtons() {
    if (m_list == nullptr) {
        return;
    }
    // The list notifies at every row it fills and paints: the handles are
    // looked up once, as finding a child asks the system each time.
    if (m_editButton == nullptr) {
        m_editButton = Item(IDC_EDIT_BUTTON);
        m_deleteButton = Item(IDC_DELETE_BUTTON);
        m_copyButton = Item(IDC_COPY_BUTTON);
    }
    const int selected = static_cast<int>(ListView_GetSelectedCount(m_list->ListWindow()));
    // Edit works on exactly one row, Delete on one or more, and both need an editable book. Copy
    // needs only a selection, as it leaves this book unchanged.
    SetEnabled(m_editButton, selected == 1 && m_editable);
    SetEnabled(m_deleteButton, selected > 0 && m_editable);
    if (m_copyButton != nullptr && IsWindow(m_copyButton)) {
        SetEnabled(m_copyButton, selected > 0);
        // Copying into the target book is offered only from a read-only book.
        if (!IsBookReadOnly()) {
            // The button is removed, not just hidden, and this code does not create it again.
            // Clearing the handle makes later calls skip this block.
            DestroyWindow(m_copyButton);
            m_copyButton = nullptr;
        }
    }
}

// Called by the list while it handles a notification; its flags describe that one event. A
// selection change needs nothing here, since OnListNotify has already set the buttons.
void CPhoneBookDlg::Update(int subjectNumber) {
    if (m_list == nullptr || subjectNumber != m_list->SubjectNumber()) {
        return;
    }
    if (m_list->WasColumnClicked()) {
        m_document->SortByColumn(m_list->ClickedColumn());
    }
    if (m_list->WasDoubleClicked()) {
        EditSelected();
    }
}

// While the document refills the list, the list reports every row it takes;
// the buttons follow the selection once it is complete.
void CPhoneBookDlg::ReloadList() {
    // While this is set OnListNotify drops everything, so Update is not reached either. Requests
    // for row texts are still answered, because HandleMessage tries AnswerRequest before it.
    m_reloading = true;
    m_document->Reload(true);
    m_reloading = false;
    UpdateSelectionButtons();
}

void CPhoneBookDlg::OnSearchChanged() {
    if (!m_searchEnabled || m_document == nullptr) {
        return;
    }
    const int length = GetWindowTextLengthW(Item(IDC_SEARCH_FIELD));
    // One character more than the length, for the closing zero: "Anna" has length 4 and needs 5.
    // Taking c_str() below ends the text at the first zero, should the field hold less than was
    // announced.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetDlgItemTextW(m_window, IDC_SEARCH_FIELD, text.data(), length + 1);
    m_document->SetSearchText(CQuorvelString(text.c_str()));
    ReloadList();
}

// The id alone selects the action, except for the search field, which sends several kinds of
// notification and matters only when its text changed. ShowFileMenu calls this directly with code
// 0.
void CPhoneBookDlg::OnCommand(WORD id, WORD code) {
    // A closed window has no book left to work on.
    if (m_document == nullptr) {
        return;
    }
    switch (id) {
    case IDC_SEARCH_FIELD:
        if (code == EN_CHANGE) {
            OnSearchChanged();
        }
        break;
    case IDC_HELP_BUTTON:
    case IDM_HELP:
        ShowHelpTopic(kMainHelpTopic);
        break;
    case IDC_EDIT_BUTTON:
    case IDM_EDIT:
        EditSelected();
        break;
    case IDC_NEW_ENTRY_BUTTON:
    case IDM_NEW_ENTRY:
        NewEntry();
        break;
    case IDC_NEW_GROUP_BUTTON:
    case IDM_NEW_GROUP:
        NewGroup();
        break;
    case IDC_DELETE_BUTTON:
    case IDM_DELETE:
        m_document->RemoveSelected();
        break;
    case IDC_COPY_BUTTON:
        m_document->CopySelectedTo(m_currentBookPath, m_targetBookPath);
        break;
    case IDC_FILE_BUTTON:
        ShowFileMenu();
        break;
    case IDM_NEW_BOOK:
        NewBook();
        break;
    case IDM_OPEN_BOOK:
        OpenBookCommand();
        break;
    case IDM_SAVE_AS:
        SaveBookAs();
        break;
    case IDM_IMPORT:
        ExchangeEntries(m_window, *m_document, CImportExportDlg::kImport);
        break;
    case IDM_EXPORT:
        ExchangeEntries(m_window, *m_document, CImportExportDlg::kExport);
        break;
    default:
        break;
    }
}

void CPhoneBookDlg::EditSelected() {
    if (!IsBookOpen()) {
        return;
    }
    const int index = m_document->SelectedIndex();
    // Without exactly one row chosen there is nothing to edit, as the disabled
    // Edit button says: an empty entry dialog could never store its OK.
    if (index == -1) {
        return;
    }
    // A row's kind comes from the book: a long group name may have lost its bracket.
    if (!m_document->IsEntry(index)) {
        EditGroup(index);
        return;
    }
    CPhonebookEntryDlg dialog;
    dialog.document = m_document.get();
    dialog.isReadOnly = IsBookReadOnly();
    // NetworkLocation also stands for a book opened under the read-only startup option, so the
    // personal copy is offered there too.
    dialog.offerPersonalCopy = m_bookLocation == NetworkLocation;
    dialog.Run(m_window);
    // The dialog worked on this same document, so the main list is made its primary list again
    // before ReloadList has the document fill it.
    m_document->AttachPrimaryList(m_list.get());
    ReloadList();
}

void CPhoneBookDlg::EditGroup(int index) {
    // No record has the id 255: such a row names no group of the book.
    constexpr int kNoGroupId = 255;
    const int number = m_list->GetItemNumber(index);
    if ((number & 0xFFFF) == kNoGroupId) {
        return;
    }
    // The group id is the low 16 bits of the row's number, the same bits the test above looks at:
    // 0x10005 would open group 5.
    RunGroupDialog(static_cast<uint16_t>(number), false);
}

void CPhoneBookDlg::NewGroup() {
    if (!IsBookOpen() ||
        m_document->Database().IsFull(static_cast<uint32_t>(m_document->ItemCount()), true)) {
        return;
    }
    RunGroupDialog(0, true);
}

void CPhoneBookDlg::RunGroupDialog(uint16_t groupId, bool isNew) {
    {
        // The inner block ends the dialog object's life before the main list is attached again, so
        // its destructor cannot undo that step. The list is attached and reloaded even when
        // Prepare refuses and no dialog appears.
        CPhonebookGroupDlg dialog(groupId);
        if (dialog.Prepare(m_document.get(), isNew)) {
            dialog.Run(m_window);
        }
    }
    m_document->AttachPrimaryList(m_list.get());
    ReloadList();
}

// A full book ends this without a message, the same way as having no book open.
void CPhoneBookDlg::NewEntry() {
    // Without a book there is nowhere to add to.
    if (!IsBookOpen() ||
        m_document->Database().IsFull(static_cast<uint32_t>(m_document->ItemCount()), true)) {
        return;
    }
    CPhonebookEntryDlg dialog;
    dialog.document = m_document.get();
    dialog.isNew = true;
    dialog.offerPersonalCopy = m_bookLocation == NetworkLocation;
    dialog.Run(m_window);
    m_document->AttachPrimaryList(m_list.get());
    ReloadList();
}

void CPhoneBookDlg::ShowFileMenu() {
    const bool bookOpen = IsBookOpen();
    struct MenuItem {
        UINT textId;
        UINT command;
        bool enabled;
    };
    // The states are worked out anew each time the menu opens. bookOpen is false when there is no
    // document, so the export line does not reach ItemCount through a null pointer.
    const MenuItem items[] = {
        {IDS_MENU_NEW, IDM_NEW_BOOK, !m_fileLocked && m_editable},
        {IDS_MENU_OPEN, IDM_OPEN_BOOK, !m_fileLocked},
        {IDS_MENU_SAVE_AS, IDM_SAVE_AS, !m_fileLocked && bookOpen},
        {IDS_MENU_IMPORT, IDM_IMPORT, m_editable && bookOpen},
        {IDS_MENU_EXPORT, IDM_EXPORT, bookOpen && m_document->ItemCount() > 0},
    };
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return;
    }
    for (const MenuItem& item : items) {
        AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), item.command,
                    LoadText(item.textId));
    }
    RECT button{};
    GetWindowRect(Item(IDC_FILE_BUTTON), &button);
    // TPM_RETURNCMD makes the call return the chosen command instead of sending WM_COMMAND, and 0
    // when the menu is dismissed. The menu can so be destroyed before the command runs. In a
    // right-to-left language it is placed at the button's right edge, where reading starts.
    const UINT command = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
        m_rightToLeft ? button.right : button.left, button.bottom, 0, m_window, nullptr));
    DestroyMenu(menu);
    if (command != 0) {
        OnCommand(static_cast<WORD>(command), 0);
    }
}

bool CPhoneBookDlg::OpenBook(const CQuorvelString& path) {
    CQuorvelString openedPath = path;
    PhonebookDB& database = m_document->Database();
    bool result = true;
    // An empty path means the current book again, if there is one. This branch answers true
    // whatever Open returned.
    if (path.IsEmpty()) {
        if (!m_currentBookPath.IsEmpty()) {
            database.useWide = true;
            database.isCurrentFormat = true;
            database.Open(m_currentBookPath, 0, 0);
            ReloadList();
        }
        UpdateTitle();
        return result;
    }
    m_document->CloseBook();
    // Both flags are set to the newest format before Open. The test after it reads isCurrentFormat
    // again, since Open can find an older book and clear it.
    database.useWide = true;
    database.isCurrentFormat = true;
    result = database.Open(path, 0, m_readOnly ? 1 : 0);
    // An older book opened read-only is shown as it is, without an offer to convert it.
    if (result && !database.isCurrentFormat && !m_readOnly) {
        result = OfferConversion(path, openedPath);
    }
    if (result) {
        ReloadList();
        m_currentBookPath = openedPath;
        SetLocationFor(openedPath);
    }
    UpdateTitle();
    return result;
}

// An older book is offered its conversion unless its converted twin exists.
// After a conversion the new book is open and becomes the opened path; after a
// refusal, or a failure that has been told, the older book stays open as it
// was. True while a book is open.
bool CPhoneBookDlg::OfferConversion(const CQuorvelString& path, CQuorvelString& openedPath) {
    const CQuorvelString candidate = ConvertedBookPath(path);
    // With the converted twin already on disk nothing is asked and the older book stays open.
    if (GetFileAttributesW(candidate) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    CConvertPhonebookDlg offer;
    if (offer.Run(m_window) != IDYES) {
        return true;
    }
    ProgressWindow progress(m_window);
    progress.Start(LoadText(IDS_CONVERTING_TITLE), CQuorvelString());
    const bool converted = m_document->ConvertBook(path);
    progress.Stop();
    if (converted) {
        openedPath = candidate;
        return true;
    }
    PhonebookDB& database = m_document->Database();
    // A failed conversion may have left the flags and the open book changed, so the older book is
    // opened afresh. Mode 0 fits, as OpenBook offers a conversion only when read-only was not
    // asked for.
    database.useWide = true;
    database.isCurrentFormat = true;
    return database.Open(path, 0, 0);
}

// Opens whatever m_currentBookPath names, so callers change that path first if another book is to
// come back. With an empty path the flags are set but nothing is opened. Callers refresh the list
// and title themselves.
void CPhoneBookDlg::ReopenCurrentBook() {
    PhonebookDB& database = m_document->Database();
    database.useWide = true;
    database.isCurrentFormat = true;
    if (!m_currentBookPath.IsEmpty()) {
        database.Open(m_currentBookPath, 0, 0);
    }
}

void CPhoneBookDlg::NewBook() {
    if (m_fileLocked || !m_editable) {
        return;
    }
    UIFileSelectionDialog dialog(false, L".xpb2", CQuorvelString(),
                                 OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                                     OFN_NOREADONLYRETURN,
                                 BuildFilterList({IDS_PHONEBOOK_FILES_FILTER, IDS_ALL_FILES_FILTER},
                                                 {L"*.xpb2;*.xpb; *.pb", L"*.*"}),
                                 m_window);
    dialog.title = LoadText(IDS_NEW_PHONEBOOK_TITLE);
    DWORD error = 0;
    if (dialog.Run(error)) {
        const CQuorvelString path = dialog.GetFileName();
        // The open book is closed before Create, since the user may have chosen to overwrite that
        // very file.
        m_document->CloseBook();
        if (m_document->Database().Create(path)) {
            m_currentBookPath = path;
            // A search left from the previous book would hide rows of the new one, so both the
            // document's text and the database's pattern are cleared; SetControlTexts below puts
            // the prompt back into the field.
            m_document->SetSearchText(CQuorvelString());
            m_document->Database().SetSearchPattern(CQuorvelString());
        } else {
            ReopenCurrentBook();
        }
        // The list shows whichever book is open now, new or put back.
        ReloadList();
    }
    SetControlTexts();
    UpdateTitle();
    m_bookLocation = LocalBook;
    m_editable = !IsBookReadOnly();
    EnableNewButtons();
}

// False when the file is locked or the user cancels; otherwise the outcome of OpenBook.
bool CPhoneBookDlg::OpenBookCommand() {
    if (m_fileLocked) {
        return false;
    }
    UIFileSelectionDialog dialog(false, L".xpb2", CQuorvelString(),
                                 OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                                 BuildFilterList({IDS_PHONEBOOK_FILES_FILTER, IDS_ALL_FILES_FILTER},
                                                 {L"*.xpb2; *.xpb; *.pb", L"*.*"}),
                                 m_window);
    dialog.title = LoadText(IDS_OPEN_PHONEBOOK_TITLE);
    dialog.SetDefaultExtension(L".xpb2");
    DWORD error = 0;
    if (!dialog.Run(error)) {
        return false;
    }
    return OpenBook(dialog.GetFileName());
}

// The extension of the open book's own format, with its dot.
const wchar_t* CPhoneBookDlg::OpenFormatExtension() const {
    const PhonebookDB& database = m_document->Database();
    if (!database.useWide) {
        return L".pb";
    }
    return database.isCurrentFormat ? L".xpb2" : L".xpb";
}

void CPhoneBookDlg::SaveBookAs() {
    if (m_fileLocked || !IsBookOpen()) {
        return;
    }
    const CQuorvelString extension = OpenFormatExtension();
    UIFileSelectionDialog dialog(true, extension, CQuorvelString(),
                                 OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                                     OFN_NOREADONLYRETURN,
                                 BuildSingleFilter(CQuorvelString(L"*") + extension), m_window);
    dialog.title = LoadText(IDS_SAVE_PHONEBOOK_AS_TITLE);
    dialog.SetDefaultExtension(extension);
    DWORD error = 0;
    if (!dialog.Run(error)) {
        return;
    }
    const CQuorvelString path = dialog.GetFileName();
    // The book is closed first so that its file is not copied while the book has it open. The path
    // stays in m_currentBookPath for the copy and for reopening.
    m_document->CloseBook();
    // FALSE lets the copy replace an existing file; the dialog's overwrite prompt has already
    // asked about that.
    if (CopyFileW(m_currentBookPath, path, FALSE)) {
        m_currentBookPath = path;
    } else {
        // Read at once, because the calls that follow may replace the thread's last error.
        const DWORD copyError = GetLastError();
        MessageBeep(MB_ICONWARNING);
        MessageBoxW(m_window, SystemErrorText(copyError), nullptr,
                    MB_ICONWARNING | (m_rightToLeft ? MB_RTLREADING : 0));
    }
    ReopenCurrentBook();
    // The list shows the book that is open now, the copy or the one put back.
    ReloadList();
    UpdateTitle();
}

void CPhoneBookDlg::SetLocationFor(const CQuorvelString& path) {
    // Has to run after the book is opened, since IsBookReadOnly looks at the mode it was opened
    // in. A book on a network path is not editable here even when it was opened for writing.
    m_bookLocation = (IsNetworkPath(path) || m_readOnly) ? NetworkLocation : LocalBook;
    m_editable = !IsBookReadOnly() && m_bookLocation != NetworkLocation;
    EnableNewButtons();
}

void CPhoneBookDlg::EnableNewButtons() {
    EnableWindow(Item(IDC_NEW_ENTRY_BUTTON), m_editable);
    EnableWindow(Item(IDC_NEW_GROUP_BUTTON), m_editable);
}

void CPhoneBookDlg::OnDrawItem(const DRAWITEMSTRUCT* item) {
    // For a writable book UpdateSelectionButtons removes this button, so it is not painted in the
    // time before that.
    if (item->CtlID == IDC_COPY_BUTTON && !IsBookReadOnly()) {
        return;
    }
    if (ImageButton* button = ButtonFor(static_cast<int>(item->CtlID))) {
        button->Draw(*item);
    }
}

void CPhoneBookDlg::OnDropFiles(HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of dropped files. Exactly one is opened; a drop of
    // several is ignored as a whole.
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        if (length > 0) {
            // The reported length leaves out the closing zero, so buffer and call both get one
            // more.
            std::wstring path(length + 1, L'\0');
            DragQueryFileW(drop, 0, path.data(), length + 1);
            OpenBook(CQuorvelString(path.c_str()));
        }
    }
    // Frees the memory Windows allocated for the drop, and so must run whether or not a file was
    // opened.
    DragFinish(drop);
}

void CPhoneBookDlg::OnClose() {
    // List and document go while the window still exists. Messages that arrive afterwards find
    // them null, and OnCommand and the list handlers return early.
    m_list.reset();
    m_document.reset();
    RECT frame{};
    GetWindowRect(m_window, &frame);
    // The stored size is that of the whole window in pixels, frame included; a failed write is
    // ignored and does not hold up closing.
    WriteUserSetting(MainClassName(), L"InitSize_X", static_cast<DWORD>(frame.right - frame.left));
    WriteUserSetting(MainClassName(), L"InitSize_Y", static_cast<DWORD>(frame.bottom - frame.top));
    // Posted, not sent, so the owner handles its WM_CLOSE after this function has returned and the
    // dialog has been told to end.
    PostMessageW(GetWindow(m_window, GW_OWNER), WM_CLOSE, 0, 0);
    EndDialog(m_window, IDOK);
}

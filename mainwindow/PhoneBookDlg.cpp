#include "mainwindow/PhoneBookDlg.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "app/AboutDlg.h"
#include "app/AppGlobals.h"
#include "app/HelpTopics.h"
#include "controls/Dpi.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/BitmapIds.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

constexpr int kSearchTextLimit = 100;
// Pixel sizes at 96 DPI; they grow with the screen's resolution.
constexpr int kWindowWidth = 364;
constexpr int kWindowHeight = 268;
constexpr int kMinTrackWidth = 580;
constexpr int kMinTrackHeight = 362;
constexpr int kColumnMargin = 24;
// Space kept beyond the outermost controls, in dialog units.
constexpr int kControlMargin = 3;
constexpr wchar_t kMainHelpTopic[] = L"wi_fax_phonebook";

} // namespace

// One image button of the main window: its control, bitmaps and text.
struct CPhoneBookDlg::ButtonSpec {
    int controlId;
    int normalBitmap;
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

CPhoneBookDlg::CPhoneBookDlg()
    : m_icon(ProgramIcon(false)), m_smallIcon(ProgramIcon(true)),
      m_rightToLeft(TextResourceLoader::IsRightToLeftLanguage()) {}

CPhoneBookDlg::~CPhoneBookDlg() {
    // The ended window stays until the process goes; nothing may reach the
    // buttons and lists through it while they go.
    ReleaseWindow();
}

void CPhoneBookDlg::SetStartupOptions(const StartupOptions& options) {
    m_currentBookPath = options.bookPath;
    m_targetBookPath = options.targetPath;
    m_fileLocked = options.fileLocked;
    m_readOnly = options.readOnly;
}

bool CPhoneBookDlg::IsBookReadOnly() const {
    return true;
}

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
    if (result == ERROR_FILE_NOT_FOUND) {
        result = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    if (result != ERROR_SUCCESS) {
        return result;
    }
    result = RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof(value));
    RegCloseKey(key);
    return result;
}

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
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->idFrom == IDC_PHONEBOOK_LIST) {
            OnListNotify(wParam, lParam);
        }
        return FALSE;
    case WM_NOTIFYFORMAT:
        // The list's notifications stay wide whatever the window's character set.
        return SetMessageResult(NFR_UNICODE);
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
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
    default:
        return FALSE;
    }
}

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
    MoveWindow(m_window, frame.left, frame.top, size.cx, size.cy, TRUE);

    m_listControl = std::make_unique<ListViewUIControl>(IDC_PHONEBOOK_LIST);
    m_listControl->AttachToDialog(m_window);

    for (size_t i = 0; i < kButtons.size(); ++i) {
        m_buttons[i].AddTooltip(LoadText(kButtons[i].textId), static_cast<UINT>(i + 1));
    }
    SetControlTexts();

    if (!m_currentBookPath.IsEmpty()) {
        m_bookLocation = LocalBook;
    } else {
        m_bookLocation = NoBook;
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
    MapDialogRect(m_window, &margin);
    LONG right = 0;
    LONG bottom = 0;
    for (HWND child = GetWindow(m_window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&place), 2);
        right = std::max({right, place.left, place.right});
        bottom = std::max(bottom, place.bottom);
    }
    RECT needed{0, 0, right + margin.right, bottom + margin.bottom};
    AdjustWindowRectEx(&needed, static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_EXSTYLE)));
    const int dpi = DpiOf(m_window);
    return {std::max<LONG>(ScaleForDpi(kWindowWidth, dpi), needed.right - needed.left),
            std::max<LONG>(ScaleForDpi(kWindowHeight, dpi), needed.bottom - needed.top)};
}

void CPhoneBookDlg::SetControlTexts() {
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
    int first = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (first < 0) {
        first = 0;
    }
    HWND header = ListView_GetHeader(list);
    const int columns = header != nullptr ? Header_GetItemCount(header) : 0;
    if (columns > 0) {
        const int columnWidth = (width & 0xFFFF) / columns;
        for (int column = 0; column < columns; ++column) {
            ListView_SetColumnWidth(list, column, columnWidth);
        }
    }
    ListView_EnsureVisible(list, first, FALSE);
    InvalidateRect(m_window, nullptr, TRUE);
}

void CPhoneBookDlg::OnListNotify(WPARAM wParam, LPARAM lParam) {
    if (!m_listControl) {
        return;
    }
    UpdateSelectionButtons();
    // Whatever became of the copy button, the list decodes every notification.
    m_listControl->OnNotify(WM_NOTIFY, wParam, lParam);
}

void CPhoneBookDlg::UpdateSelectionButtons() {
    const int selected = static_cast<int>(ListView_GetSelectedCount(Item(IDC_PHONEBOOK_LIST)));
    EnableWindow(Item(IDC_EDIT_BUTTON), selected == 1 && m_editable);
    EnableWindow(Item(IDC_DELETE_BUTTON), selected > 0 && m_editable);
    if (HWND copy = Item(IDC_COPY_BUTTON)) {
        EnableWindow(copy, selected > 0);
        // Copying into the target book is offered only from a read-only book.
        if (!IsBookReadOnly()) {
            DestroyWindow(copy);
        }
    }
}

void CPhoneBookDlg::OnCommand(WORD id, WORD) {
    switch (id) {
    case IDC_HELP_BUTTON:
    case IDM_HELP:
        ShowHelpTopic(kMainHelpTopic);
        break;
    default:
        break;
    }
}

void CPhoneBookDlg::OnDrawItem(const DRAWITEMSTRUCT* item) {
    if (item->CtlID == IDC_COPY_BUTTON && !IsBookReadOnly()) {
        return;
    }
    if (ImageButton* button = ButtonFor(static_cast<int>(item->CtlID))) {
        button->Draw(*item);
    }
}

void CPhoneBookDlg::OnDropFiles(HDROP drop) {
    DragFinish(drop);
}

void CPhoneBookDlg::OnClose() {
    m_listControl.reset();
    RECT frame{};
    GetWindowRect(m_window, &frame);
    WriteUserSetting(MainClassName(), L"InitSize_X", static_cast<DWORD>(frame.right - frame.left));
    WriteUserSetting(MainClassName(), L"InitSize_Y", static_cast<DWORD>(frame.bottom - frame.top));
    PostMessageW(GetWindow(m_window, GW_OWNER), WM_CLOSE, 0, 0);
    EndDialog(m_window, IDOK);
}

/*
 * Checks the main window itself: its texts, buttons, icons, sizes and system menu, how it handles
 * the list's notifications, and what it leaves behind when it ends. The fixture loads the texts,
 * creates the dialog over an owner that is never shown, and pumps messages so that the list has
 * notified its parent before a test looks. The tests then send the messages that Windows or the
 * list view would send and read the resulting state. WM_CLOSE ends the window's work but leaves
 * its handle valid, so a test can go on examining it until TearDown destroys it.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "DialogCatcher.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "listview/RecordingObserver.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "mainwindow/PhoneBookDlg.h"
#include "tools/pbtool/PhonebookText.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

// The main window as start-up makes it: modeless over a hidden owner.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // The texts must be loaded before the window is made, since its title and buttons take
        // theirs from there. A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(LoadTextLibraryForTests());
        m_owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
        m_dialog = std::make_unique<CPhoneBookDlg>();
        m_window = m_dialog->CreateModeless(m_owner, IDD_MAIN);
        ASSERT_NE(m_window, nullptr);
        ShowWindow(m_window, SW_SHOW);
        // Gives the list time to paint and to send its first notifications, on which the state of
        // the copy button depends.
        PumpMessagesFor(100);
    }
    void TearDown() override {
        // The window goes before the dialog object, which lives until the fixture is destroyed
        // unless a test has already reset it. The owner goes last, as destroying it would take its
        // owned windows along.
        if (IsWindow(m_window)) {
            DestroyWindow(m_window);
        }
        DestroyWindow(m_owner);
    }

    HWND Item(int id) const { return GetDlgItem(m_window, id); }

    HWND m_owner = nullptr;
    std::unique_ptr<CPhoneBookDlg> m_dialog;
    HWND m_window = nullptr;
};

std::wstring MenuText(HMENU menu, int position) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    return text;
}

// The text of the tooltip whose tool is the button. A tooltip created for a
// child window is owned by its top-level window, so every tooltip of the
// thread is asked.
std::wstring TooltipOf(HWND button) {
    struct Search {
        HWND button;
        // The callback cannot capture, so this structure carries the button in and the text out.
        // The text stays empty if no tooltip belongs to the button.
        std::wstring text;
    } search{button, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            auto* search = reinterpret_cast<Search*>(param);
            if (ClassNameOf(window) != TOOLTIPS_CLASSW) {
                return TRUE;
            }
            // The tooltip copies its text into this buffer. Only its first tool, index 0, is
            // asked, and it must be registered with the button's own window to match.
            wchar_t text[260] = {};
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            tool.lpszText = text;
            if (SendMessageW(window, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)) &&
                tool.hwnd == search->button) {
                search->text = text;
                // Ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

// Answers every message through the narrow window procedure, as a tool that
// hooks the window that way would; the window then counts as narrow.
WNDPROC g_wideProcedure = nullptr;
LRESULT CALLBACK NarrowPassThrough(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The value returned when a procedure is replaced across the narrow and wide kinds may be a
    // handle and not an address, so it must be called through CallWindowProc and never directly.
    return CallWindowProcA(g_wideProcedure, window, message, wParam, lParam);
}

} // namespace

TEST_F(MainWindowTest, ShowsItsTextsAndStartsWithoutABook) {
    EXPECT_EQ(WindowTextOf(m_window), LoadText(IDS_MAIN_TITLE_READ_ONLY).str());
    EXPECT_EQ(WindowTextOf(Item(IDC_SEARCH_FIELD)), LoadText(IDS_SEARCH_PROMPT).str());
    EXPECT_EQ(SendMessageW(Item(IDC_SEARCH_FIELD), EM_GETLIMITTEXT, 0, 0), 100);
    EXPECT_EQ(m_dialog->BookLocationState(), CPhoneBookDlg::NoBook);

    const struct {
        int id;
        UINT textId;
        bool enabled;
    } buttons[] = {
        {IDC_HELP_BUTTON, IDS_HELP_BUTTON, true},
        {IDC_NEW_ENTRY_BUTTON, IDS_NEW_ENTRY, false},
        {IDC_NEW_GROUP_BUTTON, IDS_NEW_GROUP, false},
        {IDC_EDIT_BUTTON, IDS_EDIT_BUTTON, false},
        {IDC_DELETE_BUTTON, IDS_DELETE_BUTTON, false},
        // The list has notified its parent while painting, with nothing selected.
        {IDC_COPY_BUTTON, IDS_ADD_TO_PERSONAL_PHONEBOOK, false},
        {IDC_FILE_BUTTON, IDS_FILE_BUTTON, true},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.id);
        HWND window = Item(button.id);
        ASSERT_NE(window, nullptr);
        const std::wstring text = LoadText(button.textId).str();
        // Checked first, because a missing text would be empty on both sides and the comparisons
        // below would still pass.
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(WindowTextOf(window), text);
        EXPECT_EQ(TooltipOf(window), text);
        EXPECT_EQ(IsWindowEnabled(window) != FALSE, button.enabled);
        RECT size{};
        GetWindowRect(window, &size);
        EXPECT_EQ(size.right - size.left, 21);
        EXPECT_EQ(size.bottom - size.top, 22);
    }
}

TEST_F(MainWindowTest, HasAFixedOuterSizeAndMinimumTrackingSize) {
    RECT frame{};
    GetWindowRect(m_window, &frame);
    EXPECT_EQ(frame.right - frame.left, 364);
    EXPECT_EQ(frame.bottom - frame.top, 268);
    EXPECT_EQ(GetWindowLongPtrW(m_window, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    MINMAXINFO info{};
    SendMessageW(m_window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The reported minimum, 580 by 362, is larger than the window's own 364 by 268, so the two
    // sizes are independent and both have to be checked.
    EXPECT_EQ(info.ptMinTrackSize.x, 580);
    EXPECT_EQ(info.ptMinTrackSize.y, 362);
}

// The caption and task bar show the icon's own small picture, not the large
// one shrunk.
TEST_F(MainWindowTest, IconsHaveTheSystemSizes) {
    const struct {
        WPARAM which;
        int width, height;
    } icons[] = {
        {ICON_BIG, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
        {ICON_SMALL, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)},
    };
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.which);
        auto shown = reinterpret_cast<HICON>(SendMessageW(m_window, WM_GETICON, icon.which, 0));
        ASSERT_NE(shown, nullptr);
        ICONINFO info{};
        // GetIconInfo hands out copies of the two bitmaps, which the caller must delete. The icon
        // itself still belongs to the window and is left alone.
        ASSERT_TRUE(GetIconInfo(shown, &info));
        BITMAP colour{};
        // Has to come before the bitmap is deleted; the size is compared from this copy
        // afterwards.
        GetObjectW(info.hbmColor, sizeof(colour), &colour);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        EXPECT_EQ(colour.bmWidth, icon.width);
        EXPECT_EQ(colour.bmHeight, icon.height);
    }
}

TEST_F(MainWindowTest, SystemMenuEndsWithAboutAfterASeparator) {
    // FALSE asks for the window's own menu with its changes. TRUE would reset it to the standard
    // one and lose the About item.
    HMENU menu = GetSystemMenu(m_window, FALSE);
    const int count = GetMenuItemCount(menu);
    // The last two items are read by position, so a shorter menu must stop the test here.
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUT));
    EXPECT_EQ(MenuText(menu, count - 1), LoadText(IDS_ABOUT_MENU_ITEM).str());
    EXPECT_NE(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, 0u);
}

TEST_F(MainWindowTest, CopyButtonStaysDisabledWithoutABookAfterListNotifications) {
    NMHDR header{Item(IDC_PHONEBOOK_LIST), IDC_PHONEBOOK_LIST, static_cast<UINT>(NM_CLICK)};
    SendMessageW(m_window, WM_NOTIFY, IDC_PHONEBOOK_LIST, reinterpret_cast<LPARAM>(&header));
    // IsWindowEnabled also gives false for a null handle, so without this check a missing button
    // would pass as a disabled one.
    ASSERT_NE(Item(IDC_COPY_BUTTON), nullptr);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_COPY_BUTTON)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_EDIT_BUTTON)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DELETE_BUTTON)));
}

TEST_F(MainWindowTest, CloseStoresTheSizeAndAsksTheOwnerToEndTheLoop) {
    const std::wstring key = L"Software\\Quorvel\\" + LoadText(IDS_MAIN_CLASS_NAME).str();
    // Removes what earlier runs have stored, so that the width read below can only come from this
    // close.
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    SetMainClassName(LoadText(IDS_MAIN_CLASS_NAME));
    SendMessageW(m_window, WM_CLOSE, 0, 0);
    MSG message{};
    // The window posts the request, so it waits in the queue and can be taken out here. It must
    // carry the owner's handle, not the window's own.
    EXPECT_TRUE(PeekMessageW(&message, m_owner, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    DWORD width = 0;
    DWORD size = sizeof(width);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InitSize_X", RRF_RT_REG_DWORD, nullptr,
                           &width, &size),
              ERROR_SUCCESS);
    // The stored value is the outer width, the same 364 that the test of the fixed size expects.
    EXPECT_EQ(width, 364u);
}

// In a writable book the copy button goes at the list's first notification;
// the list must go on decoding what follows, or double clicks and column
// clicks would never reach the window.
TEST_F(MainWindowTest, ListDecodesNotificationsWithAndWithoutTheCopyButton) {
    HWND list = Item(IDC_PHONEBOOK_LIST);
    ListViewUIControl* control = m_dialog->ListControl();
    ASSERT_NE(control, nullptr);
    RecordingObserver watcher(*control);
    control->Attach(&watcher);
    for (const bool copyButtonGone : {false, true}) {
        SCOPED_TRACE(copyButtonGone ? "copy button gone" : "copy button present");
        if (copyButtonGone) {
            // Stands in for a writable book, in which the window removes the button itself; no
            // book is open in this test.
            DestroyWindow(Item(IDC_COPY_BUTTON));
        }
        ASSERT_EQ(Item(IDC_COPY_BUTTON) == nullptr, copyButtonGone);
        // Each round compares only the facts of its own two notifications.
        watcher.facts.clear();

        NMLISTVIEW columnClick{};
        columnClick.hdr = {list, IDC_PHONEBOOK_LIST, static_cast<UINT>(LVN_COLUMNCLICK)};
        columnClick.iItem = -1;
        columnClick.iSubItem = 1;
        SendMessageW(m_window, WM_NOTIFY, IDC_PHONEBOOK_LIST,
                     reinterpret_cast<LPARAM>(&columnClick));
        NMHDR doubleClick{list, IDC_PHONEBOOK_LIST, static_cast<UINT>(NM_DBLCLK)};
        SendMessageW(m_window, WM_NOTIFY, IDC_PHONEBOOK_LIST,
                     reinterpret_cast<LPARAM>(&doubleClick));

        // One fact for each notification, in the order sent: the column click with its column 1,
        // then the double click, which has no column and leaves 0.
        const std::vector<Fact> expected{{false, false, true, 1}, {true, false, false, 0}};
        EXPECT_EQ(watcher.facts, expected);
    }
    // Closing deletes the list control, so nothing tells the watcher after it went.
    SendMessageW(m_window, WM_CLOSE, 0, 0);
    EXPECT_EQ(m_dialog->ListControl(), nullptr);
}

TEST_F(MainWindowTest, ListNotificationsStayWideUnderANarrowHook) {
    HWND list = Item(IDC_PHONEBOOK_LIST);
    g_wideProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NarrowPassThrough)));
    // Makes sure the narrow procedure has taken effect. On a wide window the default answer would
    // already be wide, and the checks below would prove nothing.
    ASSERT_FALSE(IsWindowUnicode(m_window));
    // The default procedure answers according to the kind of the window, which is narrow now, so
    // the dialog has to give the wide answer itself.
    EXPECT_EQ(SendMessageW(m_window, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(list), NF_QUERY),
              NFR_UNICODE);
    // The list asks again and keeps sending wide notifications.
    EXPECT_EQ(SendMessageW(list, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(m_window), NF_REQUERY),
              NFR_UNICODE);
    EXPECT_TRUE(SendMessageW(list, CCM_GETUNICODEFORMAT, 0, 0));
    // Puts the former procedure back, so that the window is no longer narrow when TearDown
    // destroys it.
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_wideProcedure));
}

TEST_F(MainWindowTest, RemovalQuestionKeepsTheWindowDisabledForEveryKindOfBook) {
    const pbengine::BookKind kinds[] = {
        pbengine::BookKind::Current, pbengine::BookKind::OlderUnicode, pbengine::BookKind::Narrow};
    pbtool::BookText text;
    for (const wchar_t* name : {L"Ann", L"Bob", L"Carl"}) {
        pbtool::TextRecord entry;
        entry.name = name;
        entry.fax = L"030 1";
        text.records.push_back(entry);
    }
    TempFolder folder;
    for (const pbengine::BookKind kind : kinds) {
        SCOPED_TRACE(pbtool::KindName(kind));
        const std::wstring path = folder.File(pbtool::KindName(kind) + std::wstring(L".book"));
        ASSERT_EQ(pbtool::MakeBook(path.c_str(), kind, text, nullptr), 0);
        // List control and book are made anew for each kind and attached to the list that is
        // already in the window.
        ListViewUIControl list(IDC_PHONEBOOK_LIST);
        ASSERT_TRUE(list.AttachToDialog(m_window));
        CPhonebook book(m_window, (BinFolder() + L"\\").c_str());
        book.AttachPrimaryList(&list);
        book.Database().useWide = true;
        book.Database().isCurrentFormat = true;
        ASSERT_TRUE(book.Database().Open(path.c_str(), 0, 0));
        book.Reload(true);
        // The index -1 addresses all items at once, so the question is about all three entries.
        ListView_SetItemState(list.ListWindow(), -1, LVIS_SELECTED, LVIS_SELECTED);

        DialogCatcher catcher;
        // These starting values are the opposite of what is expected, so the test also fails if no
        // message box is raised at all.
        HWND owner = nullptr;
        bool windowEnabled = true;
        catcher.SetInspector([&](HWND box, const CaughtWindow& caught) {
            if (!caught.isMessageBox) {
                return true;
            }
            owner = caught.owner;
            // Must be read while the box is open, because the window is enabled again by the time
            // RemoveSelected returns.
            windowEnabled = IsWindowEnabled(m_window) != FALSE;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        });
        book.RemoveSelected();
        EXPECT_EQ(owner, m_window);
        EXPECT_FALSE(windowEnabled);
        EXPECT_TRUE(IsWindowEnabled(m_window));
        // The question was cancelled, so all three entries are still listed.
        EXPECT_EQ(list.ItemCount(), 3);
        book.CloseBook();
    }
}

// At the end of a run the main window's object goes while its ended window
// stays until the process exits. The window must not point at the object any
// more, and each button must be left with its own procedure, its tooltip (hooked
// on after the image button) gone first.
TEST_F(MainWindowTest, ObjectLetsItsEndedWindowGo) {
    const int buttonIds[] = {IDC_HELP_BUTTON, IDC_NEW_ENTRY_BUTTON, IDC_NEW_GROUP_BUTTON,
                             IDC_EDIT_BUTTON, IDC_DELETE_BUTTON,    IDC_COPY_BUTTON,
                             IDC_FILE_BUTTON};
    for (int id : buttonIds) {
        // Without a tooltip at the start, finding none at the end would say nothing.
        ASSERT_FALSE(TooltipOf(Item(id)).empty()) << id;
    }
    // Closing first and then dropping the object gives the state under test: the window still
    // exists but nothing stands behind it. The window is not destroyed here, unlike in TearDown.
    SendMessageW(m_window, WM_CLOSE, 0, 0);
    m_dialog.reset();
    ASSERT_TRUE(IsWindow(m_window));
    EXPECT_EQ(GetWindowLongPtrW(m_window, GWLP_USERDATA), 0);
    for (int id : buttonIds) {
        SCOPED_TRACE(id);
        HWND button = Item(id);
        EXPECT_TRUE(TooltipOf(button).empty());
        // A button whose procedure equals that of its window class has no hook left on it. Had the
        // hooks been removed in the wrong order, one of them could have been put back.
        EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), GetClassLongPtrW(button, GCLP_WNDPROC));
    }
    // Messages to the ended window reach no object.
    SendMessageW(m_window, WM_COMMAND, IDC_HELP_BUTTON, 0);
    // There is no result to compare. If the window still pointed to its object, these two messages
    // would make it use memory that has been freed.
    SendMessageW(m_window, WM_SIZE, 0, MAKELPARAM(300, 200));
}

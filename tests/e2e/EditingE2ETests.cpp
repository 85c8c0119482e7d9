// A user's first session with the real program, driven from outside through
// the keyboard and the windows it shows: a new book, entries added, edited and
// deleted, searched and sorted, then the book opened again and read back.

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "ProgramInput.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

using Rows = std::vector<std::wstring>;

struct Names {
    const wchar_t* language;
    std::wstring first;  // sorts first
    std::wstring second; // edited
    std::wstring third;  // deleted
    std::wstring search; // found in the second name only
    std::wstring group;  // of the first and the second; sorts after every name
};

bool IsFileDialog(HWND window) {
    return GetDlgItem(window, cmb13) != nullptr || GetDlgItem(window, edt1) != nullptr;
}

bool IsGroupDialog(HWND window) {
    return GetDlgItem(window, IDC_GROUP_NAME) != nullptr;
}

bool IsAddMembersDialog(HWND window) {
    return GetDlgItem(window, IDC_AVAILABLE_ENTRIES) != nullptr;
}

// Posted: a click that opens a modal dialog returns only when it closes.
void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool IsEntryDialog(HWND window) {
    return GetDlgItem(window, IDC_ENTRY_NAME) != nullptr;
}

// Moves the list's caret and selection to the row, as the arrow keys do.
void SelectRow(HWND list, int row) {
    PostMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    for (int i = 0; i < row; ++i) {
        PostMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    }
    PumpMessagesFor(300);
}

int RowOf(HWND list, const std::wstring& name) {
    const Rows rows = ListColumnTexts(list, 0);
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] == name) {
            return static_cast<int>(row);
        }
    }
    ADD_FAILURE() << "no row for the name";
    return 0;
}

// Runs the shortcut with the main window in front and returns the window it opens.
HWND Shortcut(const AppProcess& app, HWND main, const std::vector<WORD>& keys,
              const std::function<bool(HWND)>& opened) {
    SetForegroundWindow(main);
    PumpMessagesFor(200);
    PressKeys(keys);
    HWND window = app.WaitForWindow([&](HWND w) { return w != main && opened(w); });
    return window;
}

void AddEntry(const AppProcess& app, HWND main, const std::wstring& name, const std::wstring& fax,
              const std::wstring& screenshot) {
    HWND entry = Shortcut(app, main, {VK_CONTROL, 'R'}, IsEntryDialog);
    ASSERT_NE(entry, nullptr);
    TypeInto(entry, IDC_ENTRY_NAME, name);
    TypeInto(entry, IDC_ENTRY_FAX_NUMBER, fax);
    if (!screenshot.empty()) {
        PumpMessagesFor(300);
        SaveScreenshot(entry, screenshot);
    }
    PressKeys({VK_RETURN});
    ASSERT_TRUE(Gone(entry));
}

void FirstSession(const Names& names) {
    const std::wstring language = names.language;
    TempFolder folder;
    const std::wstring path = folder.File(L"contacts.xpb2");

    AppProcess app;
    ASSERT_TRUE(app.Start(L""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    HWND list = GetDlgItem(main, IDC_PHONEBOOK_LIST);

    // A new book, named in the common file dialog.
    HWND fileDialog = Shortcut(app, main, {VK_CONTROL, 'N'}, IsFileDialog);
    ASSERT_NE(fileDialog, nullptr);
    HWND fileName = GetDlgItem(fileDialog, cmb13) != nullptr ? GetDlgItem(fileDialog, cmb13)
                                                             : GetDlgItem(fileDialog, edt1);
    SendMessageW(fileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(Gone(fileDialog));
    PumpMessagesFor(300);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES, true);

    AddEntry(app, main, names.third, L"030 3", L"session-new-entry-" + language);
    AddEntry(app, main, names.first, L"010 1", L"");
    AddEntry(app, main, names.second, L"020 2", L"");
    EXPECT_EQ(ListColumnTexts(list, 0), (Rows{names.first, names.second, names.third}));

    // A group of the first entry, chosen in the list, and the second, found
    // through the add-members search.
    SelectRow(list, RowOf(list, names.first));
    HWND group = Shortcut(app, main, {VK_CONTROL, 'G'}, IsGroupDialog);
    ASSERT_NE(group, nullptr);
    TypeInto(group, IDC_GROUP_NAME, names.group);
    Click(group, IDC_MEMBERS_ADD);
    HWND add = app.WaitForWindow(IsAddMembersDialog);
    ASSERT_NE(add, nullptr);
    TypeInto(add, IDC_MEMBER_SEARCH, names.search);
    SelectRow(GetDlgItem(add, IDC_AVAILABLE_ENTRIES), 0);
    Click(add, IDC_MEMBERS_ADD);
    PumpMessagesFor(300);
    SaveScreenshot(add, L"session-add-members-" + language);
    Click(add, IDOK);
    ASSERT_TRUE(Gone(add));
    PumpMessagesFor(300);
    // The member added comes at the top.
    EXPECT_EQ(ListColumnTexts(GetDlgItem(group, IDC_GROUP_MEMBERS), 0),
              (Rows{names.second, names.first}));
    SaveScreenshot(group, L"session-new-group-" + language);
    Click(group, IDOK);
    ASSERT_TRUE(Gone(group));
    PumpMessagesFor(300);
    const std::wstring groupRow = L"[" + names.group + L"]";
    EXPECT_EQ(ListColumnTexts(list, 0), (Rows{names.first, names.second, names.third, groupRow}));

    // The second entry edited: the organization typed in, Enter stores it.
    SelectRow(list, RowOf(list, names.second));
    HWND entry = Shortcut(app, main, {VK_CONTROL, 'E'}, IsEntryDialog);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(WindowTextOf(GetDlgItem(entry, IDC_ENTRY_NAME)), names.second);
    TypeInto(entry, IDC_ENTRY_ORGANIZATION, L"Acme");
    PumpMessagesFor(300);
    SaveScreenshot(entry, L"session-edit-entry-" + language);
    PressKeys({VK_RETURN});
    ASSERT_TRUE(Gone(entry));

    // The third deleted after the question.
    SelectRow(list, RowOf(list, names.third));
    HWND question = Shortcut(app, main, {VK_CONTROL, 'D'}, [](HWND) { return true; });
    ASSERT_NE(question, nullptr);
    PumpMessagesFor(300);
    SaveScreenshot(question, L"session-delete-question-" + language);
    PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(Gone(question));
    PumpMessagesFor(300);
    EXPECT_EQ(ListColumnTexts(list, 0), (Rows{names.first, names.second, groupRow}));

    // The search narrows the list at each keystroke; emptied, all rows come back.
    TypeInto(main, IDC_SEARCH_FIELD, names.search);
    PumpMessagesFor(300);
    EXPECT_EQ(ListColumnTexts(list, 0), (Rows{names.second}));
    SaveScreenshot(main, L"session-search-" + language);
    TypeInto(main, IDC_SEARCH_FIELD, L"");
    SendDlgItemMessageW(main, IDC_SEARCH_FIELD, WM_CHAR, VK_BACK, 1);
    PumpMessagesFor(300);
    EXPECT_EQ(ListColumnTexts(list, 0), (Rows{names.first, names.second, groupRow}));

    // Clicks on the name column's header sort by it, the second the other way round.
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    for (const Rows& expected :
         {Rows{names.first, names.second, groupRow}, Rows{groupRow, names.second, names.first}}) {
        PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
        PostMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
        PumpMessagesFor(300);
        EXPECT_EQ(ListColumnTexts(list, 0), expected);
    }
    SaveScreenshot(main, L"session-sorted-" + language);

    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(app.WaitForExit(), 0u);

    // Opened again, the book shows what was left, sorted by name.
    AppProcess again;
    ASSERT_TRUE(again.Start(L"-f \"" + path + L"\""));
    main = again.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    PumpMessagesFor(300);
    EXPECT_EQ(ListColumnTexts(GetDlgItem(main, IDC_PHONEBOOK_LIST), 0),
              (Rows{names.first, names.second, groupRow}));
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(again.WaitForExit(), 0u);

    EXPECT_EQ(BookAsText(path), L"entry|" + names.first + L"|010 1||||\r\n" + L"entry|" +
                                    names.second + L"|020 2|Acme|||\r\n" + L"group|" + names.group +
                                    L"|" + names.second + L"|020 2|" + names.first + L"|010 1\r\n");
}

} // namespace

TEST(FirstSession, EnglishUserBuildsABook) {
    FirstSession({L"ENU", L"Ann Lee", L"Bob Stone", L"Carl Young", L"sto", L"Team"});
}

TEST(FirstSession, HebrewUserBuildsABookInTheMirroredWindows) {
    FirstSession({L"HEB", L"\u05D0\u05D1\u05D9 \u05DB\u05D4\u05DF",
                  L"\u05D3\u05E0\u05D4 \u05DC\u05D5\u05D9",
                  L"\u05E8\u05D5\u05DF \u05E9\u05DE\u05E9", L"\u05DC\u05D5",
                  L"\u05EA\u05DE\u05D9\u05DB\u05D4"});
}

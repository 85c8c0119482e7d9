// The group and add-members dialogs in the real program, driven from outside
// as a user would: a new group with a member chosen in the main list and one
// found through the add-members search, then renamed; the book file afterwards.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "AppDriver.h"
#include "ProgramInput.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

// Posted: a click that opens a modal dialog returns only when it closes.
void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The first row of a list, chosen with the keyboard.
void ChooseFirstRow(HWND list) {
    PostMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    PumpMessagesFor(200);
}

bool IsGroupDialog(HWND window) {
    return GetDlgItem(window, IDC_GROUP_NAME) != nullptr;
}

bool IsAddMembersDialog(HWND window) {
    return GetDlgItem(window, IDC_AVAILABLE_ENTRIES) != nullptr;
}

void CreateAndRename(const wchar_t* language) {
    ASSERT_TRUE(LoadTextLibraryForTests(language));
    const bool hebrew = std::wstring(language) == L"HEB";
    TempFolder folder;
    const std::wstring path = folder.File(L"book.xpb2");
    pbtool::BookText book;
    book.records = {Entry(L"Ann", L"030 1"), Entry(L"Bob", L"040 2"), Entry(L"Carl", L"050 3")};
    std::wstring error;
    ASSERT_EQ(pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current, book, &error), 0);

    AppProcess app;
    ASSERT_TRUE(app.Start(L"-f \"" + path + L"\""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    HWND list = GetDlgItem(main, IDC_PHONEBOOK_LIST);
    ChooseFirstRow(list);

    // New group with Ctrl+G's command: Ann, chosen in the main list, is in it.
    PostMessageW(main, WM_COMMAND, IDM_NEW_GROUP, 0);
    HWND group = app.WaitForWindow(IsGroupDialog);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(WindowTextOf(group), LoadText(IDS_NEW_GROUP).str());
    EXPECT_EQ((GetWindowLongPtrW(group, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, hebrew);
    EXPECT_EQ(ListView_GetItemCount(GetDlgItem(group, IDC_GROUP_MEMBERS)), 1);
    TypeInto(group, IDC_GROUP_NAME, L"Team");

    // Carl found by the add-members search and added, at the top.
    Click(group, IDC_MEMBERS_ADD);
    HWND add = app.WaitForWindow(IsAddMembersDialog);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(WindowTextOf(add), LoadText(IDS_ADD_MEMBERS_TITLE).str());
    EXPECT_EQ((GetWindowLongPtrW(add, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, hebrew);
    HWND available = GetDlgItem(add, IDC_AVAILABLE_ENTRIES);
    EXPECT_EQ(ListView_GetItemCount(available), 3);
    TypeInto(add, IDC_MEMBER_SEARCH, L"ca");
    EXPECT_EQ(ListView_GetItemCount(available), 1);
    ChooseFirstRow(available);
    Click(add, IDC_MEMBERS_ADD);
    PumpMessagesFor(300);
    EXPECT_EQ(ListView_GetItemCount(GetDlgItem(add, IDC_CHOSEN_ENTRIES)), 2);
    SaveScreenshot(add, std::wstring(L"add-members-program-") + language);
    Click(add, IDOK);
    ASSERT_TRUE(Gone(add));
    PumpMessagesFor(300);
    EXPECT_EQ(ListView_GetItemCount(GetDlgItem(group, IDC_GROUP_MEMBERS)), 2);
    SaveScreenshot(group, std::wstring(L"group-new-program-") + language);
    Click(group, IDOK);
    ASSERT_TRUE(Gone(group));
    // The main list shows the group, and its whole book again: the search
    // typed in the add-members dialog was given back.
    PumpMessagesFor(300);
    EXPECT_EQ(ListView_GetItemCount(list), 4);

    // The group's row is the last ([Team] after the names); edited with Ctrl+E's command.
    PostMessageW(list, WM_KEYDOWN, VK_END, 0);
    PumpMessagesFor(200);
    PostMessageW(main, WM_COMMAND, IDM_EDIT, 0);
    group = app.WaitForWindow(IsGroupDialog);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(WindowTextOf(GetDlgItem(group, IDC_GROUP_NAME)), L"Team");
    TypeInto(group, IDC_GROUP_NAME, L"Crew");
    PumpMessagesFor(300);
    SaveScreenshot(group, std::wstring(L"group-edit-program-") + language);
    Click(group, IDOK);
    ASSERT_TRUE(Gone(group));

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(), 0u);
    EXPECT_EQ(BookAsText(path), L"entry|Ann|030 1||||\r\n"
                                L"entry|Bob|040 2||||\r\n"
                                L"entry|Carl|050 3||||\r\n"
                                L"group|Crew|Carl|050 3|Ann|030 1\r\n");
}

} // namespace

TEST(GroupInTheProgram, EnglishUserCreatesAndRenamesAGroup) {
    CreateAndRename(L"ENU");
}

TEST(GroupInTheProgram, HebrewUserCreatesAndRenamesAGroupInTheMirroredDialogs) {
    CreateAndRename(L"HEB");
}

// The entry dialog in the real program, driven from outside as a user would:
// a new entry, an edited one stepped past, and the book file afterwards.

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

void Click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool IsEntryDialog(HWND window) {
    return GetDlgItem(window, IDC_ENTRY_NAME) != nullptr;
}

// Adds an entry with Ctrl+R's command, edits the first row with Ctrl+E's and
// steps past it with a change; the screenshots carry the language's name.
void AddAndEdit(const wchar_t* language) {
    ASSERT_TRUE(LoadTextLibraryForTests(language));
    TempFolder folder;
    const std::wstring path = folder.File(L"book.xpb2");
    pbtool::BookText book;
    book.records = {Entry(L"Ann", L"030 1"), Entry(L"Bob", L"040 2")};
    std::wstring error;
    ASSERT_EQ(pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current, book, &error), 0);

    AppProcess app;
    ASSERT_TRUE(app.Start(L"-f \"" + path + L"\""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    HWND list = GetDlgItem(main, IDC_PHONEBOOK_LIST);

    PostMessageW(main, WM_COMMAND, IDM_NEW_ENTRY, 0);
    HWND entry = app.WaitForWindow(IsEntryDialog);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(WindowTextOf(entry), LoadText(IDS_NEW_ENTRY).str());
    EXPECT_EQ((GetWindowLongPtrW(entry, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0,
              std::wstring(language) == L"HEB");
    TypeInto(entry, IDC_ENTRY_NAME, L"Carl");
    TypeInto(entry, IDC_ENTRY_FAX_NUMBER, L"050 3");
    TypeInto(entry, IDC_ENTRY_MAILBOX, L"12");
    PumpMessagesFor(300);
    SaveScreenshot(entry, std::wstring(L"entry-new-program-") + language);
    Click(entry, IDOK);
    ASSERT_TRUE(Gone(entry));
    EXPECT_EQ(ListView_GetItemCount(list), 3);

    // The first row, then the edit command.
    PostMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    PumpMessagesFor(200);
    PostMessageW(main, WM_COMMAND, IDM_EDIT, 0);
    entry = app.WaitForWindow(IsEntryDialog);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(WindowTextOf(GetDlgItem(entry, IDC_ENTRY_NAME)), L"Ann");
    TypeInto(entry, IDC_ENTRY_ORGANIZATION, L"Acme");
    Click(entry, IDC_ENTRY_NEXT);
    EXPECT_EQ(WindowTextOf(GetDlgItem(entry, IDC_ENTRY_NAME)), L"Bob");
    PumpMessagesFor(300);
    SaveScreenshot(entry, std::wstring(L"entry-edit-program-") + language);
    Click(entry, IDCANCEL);
    ASSERT_TRUE(Gone(entry));

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(), 0u);
    EXPECT_EQ(BookAsText(path), L"entry|Ann|030 1|Acme|||\r\n"
                                L"entry|Bob|040 2||||\r\n"
                                L"entry|Carl|050 3||||12\r\n");
}

} // namespace

TEST(EntryInTheProgram, EnglishUserAddsAndEditsEntries) {
    AddAndEdit(L"ENU");
}

TEST(EntryInTheProgram, HebrewUserAddsAndEditsEntriesInTheMirroredDialog) {
    AddAndEdit(L"HEB");
}

// File > Import and File > Export through the keyboard alone: the File
// pop-up opened from its button, the dialog filled in with Tab, arrows and
// the space bar, the result checked in the book and in the file's bytes.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "ProgramInput.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "resources/TextIds.h"
#include "resources/resource.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

// The pop-up's items, from the top.
constexpr int kImportItem = 4;
constexpr int kExportItem = 5;

// Steps to the File button, opens its pop-up with the space bar and picks the
// item with the arrow keys; returns the dialog that opens.
HWND PickFromFileMenu(const AppProcess& app, HWND main, int item, UINT titleId) {
    SetForegroundWindow(main);
    if (!TabTo(GetDlgItem(main, IDC_FILE_BUTTON))) {
        ADD_FAILURE() << "the File button is not reached with Tab";
        return nullptr;
    }
    PressKeys({VK_SPACE});
    PumpMessagesFor(300);
    for (int i = 0; i < item; ++i) {
        PressKeys({VK_DOWN});
    }
    PressKeys({VK_RETURN});
    const std::wstring title = English(titleId);
    return app.WaitForWindow([&](HWND w) { return WindowTextOf(w) == title; });
}

TEST(KeyboardOnly, ImportAndExportThroughTheFileMenu) {
    TempFolder folder;
    const std::wstring book = folder.File(L"book.xpb2");
    std::wstring error;
    ASSERT_EQ(pbtool::MakeBook(book.c_str(), pbengine::BookKind::Current, {}, &error), 0);
    // Tab-separated, the organization before the fax number.
    const std::wstring in = folder.File(L"in.txt");
    std::ofstream(std::filesystem::path(in), std::ios::binary)
        << "Ann Lee\tAcme\t030 1\r\nBob Stone\t\t040 2\r\n";

    AppProcess app;
    ASSERT_TRUE(app.Start(L"-f \"" + book + L"\""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);

    HWND dialog = PickFromFileMenu(app, main, kImportItem, IDS_IMPORT_TITLE);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(TabTo(GetDlgItem(dialog, IDC_EXCHANGE_FILE_NAME)));
    TypeText(in);
    // The second field delimiter is the tab.
    ASSERT_TRUE(TabTo(GetDlgItem(dialog, IDC_FIELD_DELIMITER)));
    PressKeys({VK_DOWN});
    // Organization (the fifth field) ticked where it is, moved above the fax number.
    ASSERT_TRUE(TabTo(GetDlgItem(dialog, IDC_FIELD_LIST)));
    PressKeys({VK_HOME});
    for (int i = 0; i < 4; ++i) {
        PressKeys({VK_DOWN});
    }
    ASSERT_TRUE(TabTo(GetDlgItem(dialog, IDC_MOVE_FIELD_UP)));
    PressKeys({VK_SPACE});
    PumpMessagesFor(200);
    SaveScreenshot(dialog, L"keyboard-import-dialog");
    ASSERT_TRUE(TabTo(GetDlgItem(dialog, IDOK)));
    PressKeys({VK_RETURN});
    ASSERT_TRUE(Gone(dialog));
    PumpMessagesFor(300);

    const std::wstring out = folder.File(L"out.csv");
    dialog = PickFromFileMenu(app, main, kExportItem, IDS_EXPORT_TITLE);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(TabTo(GetDlgItem(dialog, IDC_EXCHANGE_FILE_NAME)));
    TypeText(out);
    PressKeys({VK_RETURN});
    ASSERT_TRUE(Gone(dialog));

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(), 0u);
    EXPECT_EQ(BookAsText(book), L"entry|Ann Lee|030 1|Acme|||\r\n"
                                L"entry|Bob Stone|040 2||||\r\n");
    // UTF-8, as the box is ticked: after its byte-order mark.
    EXPECT_EQ(FileBytes(out), "\xEF\xBB\xBF"
                              "Ann Lee,030 1,Acme,,,\r\nBob Stone,040 2,,,,\r\n");
}

} // namespace

/*
 * Runs the built program with various command lines and checks its windows, registry values and
 * exit code from outside. A test starts an AppProcess, waits for a window, reads it through
 * handles, and posts messages in place of user input. Expected texts come from the same text
 * library, loaded into the test process by TextIn. The help and window-size tests share registry
 * keys that outlive the process, so they clear those keys before relying on them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppDriver.h"
#include "DialogCatcher.h"
#include "tools/pbtool/PhonebookText.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kHelpPathKey[] = L"Software\\Quorvel\\PhoneBookAppHelpPath";

// Loads the language anew on each call, so the expected text does not depend on which library an
// earlier check left loaded.
std::wstring TextIn(const wchar_t* language, UINT id) {
    LoadTextLibraryForTests(language);
    return LoadText(id).str();
}

// An empty book of the current kind in the folder, for starts with -f.
std::wstring EmptyBook(const TempFolder& folder) {
    const std::wstring path = folder.File(L"book.xpb2");
    std::wstring error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_EQ(pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current, {}, &error), 0)
        << error.c_str();
    return path;
}

// The folder must be declared before the topic: the topic's initializer takes it, and members are
// built in declaration order and destroyed in reverse.
struct HelpScripts {
    TempFolder folder;
    HelpTopicScript topic{folder};
};

// Posts the pair that a real key press puts in the queue. The low word is a repeat count of 1 and
// 0x3B is the scan code of F1; the key-up adds the two top bits, for "was down" and "is being
// released".
void PressF1(HWND window) {
    PostMessageW(window, WM_KEYDOWN, VK_F1, 0x003B0001);
    PostMessageW(window, WM_KEYUP, VK_F1, 0xC03B0001);
}

// Writes to the machine-wide hive, so the test process needs the rights for that. A failed ASSERT
// leaves only this function, and the calling test goes on.
void SetRegistryHelpPath(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHelpPathKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count of a REG_SZ value includes the terminating null: a path of 10 characters is
    // stored as 22 bytes.
    RegSetValueExW(key, L"HelpPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The result is ignored, as the key may not exist when a test clears it in advance.
void DeleteRegistryHelpPath() {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kHelpPathKey);
}

// Gives 0 when the value is missing or is not a DWORD, which can't match the sizes the tests
// expect.
DWORD ReadUserSize(const wchar_t* name) {
    const std::wstring key = L"Software\\Quorvel\\" + TextIn(L"ENU", IDS_MAIN_CLASS_NAME);
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return 0;
    }
    return value;
}

// Closes the main window as its close box does; the program ends with 0.
void CloseMainWindow(AppProcess& app, HWND main) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(), 0u);
}

// GetDlgItem gives null for a control that does not exist, and such a control counts as disabled
// here.
bool IsEnabledItem(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

} // namespace

TEST(Startup, WithoutOptionsShowsTheEmptyMainWindow) {
    AppProcess app;
    ASSERT_TRUE(app.Start(L""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    PumpMessagesFor(300);
    SaveScreenshot(main, L"main-window-enu");

    // With no book opened, the title is the read-only one and the buttons that would change a book
    // are disabled, while Help and File stay usable.
    EXPECT_EQ(WindowTextOf(main), TextIn(L"ENU", IDS_MAIN_TITLE_READ_ONLY));
    EXPECT_EQ(WindowTextOf(GetDlgItem(main, IDC_SEARCH_FIELD)), TextIn(L"ENU", IDS_SEARCH_PROMPT));
    for (int id :
         {IDC_EDIT_BUTTON, IDC_NEW_ENTRY_BUTTON, IDC_NEW_GROUP_BUTTON, IDC_DELETE_BUTTON}) {
        EXPECT_FALSE(IsEnabledItem(main, id)) << id;
    }
    for (int id : {IDC_HELP_BUTTON, IDC_FILE_BUTTON}) {
        EXPECT_TRUE(IsEnabledItem(main, id)) << id;
    }
    RECT frame{};
    GetWindowRect(main, &frame);
    EXPECT_EQ(frame.right - frame.left, 364);
    EXPECT_EQ(frame.bottom - frame.top, 268);
    EXPECT_EQ(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);

    CloseMainWindow(app, main);
}

TEST(Startup, HelpPathComesFromTheOptionOnlyWithABook) {
    HelpScripts help;
    // Removes the other source of a help path, so that only the -h option can make F1 open the
    // topic.
    DeleteRegistryHelpPath();
    {
        // -h without -f is not read: F1 opens nothing.
        AppProcess app;
        ASSERT_TRUE(app.Start(L"-h \"" + help.topic.HelpPath() + L"\""));
        HWND main = app.WaitForMainWindow();
        ASSERT_NE(main, nullptr);
        PressF1(main);
        // Nothing should happen here, so a passing run waits in vain; the shorter limit keeps that
        // cheap, while the positive case below allows 10 seconds.
        EXPECT_FALSE(help.topic.WaitUntilOpened(3000));
        CloseMainWindow(app, main);
    }
    {
        AppProcess app;
        ASSERT_TRUE(app.Start(L"-f \"" + EmptyBook(help.folder) + L"\" -h \"" +
                              help.topic.HelpPath() + L"\""));
        HWND main = app.WaitForMainWindow();
        ASSERT_NE(main, nullptr);
        PressF1(main);
        EXPECT_TRUE(help.topic.WaitUntilOpened(10000));
        CloseMainWindow(app, main);
    }
}

TEST(Startup, BlankHelpOptionReadsTheRegistry) {
    HelpScripts help;
    SetRegistryHelpPath(help.topic.HelpPath());
    AppProcess app;
    // The option is present but holds two spaces only; the program must treat that as no path and
    // take the one from the registry.
    ASSERT_TRUE(app.Start(L"-f \"" + EmptyBook(help.folder) + L"\" -h \"  \""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    PressF1(main);
    EXPECT_TRUE(help.topic.WaitUntilOpened(10000));
    CloseMainWindow(app, main);
    DeleteRegistryHelpPath();
}

TEST(Startup, UnknownPrinterFallsBackToTheUserLanguageTexts) {
    TempFolder folder;
    AppProcess app;
    ASSERT_TRUE(app.Start(L"-f \"" + EmptyBook(folder) + L"\" -n \"No Such Fax\""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    // A book given with -f is open for changes, so the title is the ordinary one and not the
    // read-only one.
    EXPECT_EQ(WindowTextOf(main), TextIn(L"ENU", IDS_MAIN_TITLE));
    EXPECT_EQ(WindowTextOf(GetDlgItem(main, IDC_SEARCH_FIELD)), TextIn(L"ENU", IDS_SEARCH_PROMPT));
    CloseMainWindow(app, main);
}

TEST(Startup, AboutBoxOpensFromTheSystemMenuAndCloses) {
    AppProcess app;
    ASSERT_TRUE(app.Start(L""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
    // The box is recognized by its picture control rather than by its title, which is itself
    // checked below.
    HWND about = app.WaitForWindow(
        [](HWND window) { return GetDlgItem(window, IDC_ABOUT_PICTURE) != nullptr; });
    ASSERT_NE(about, nullptr);
    PumpMessagesFor(500);
    SaveScreenshot(about, L"about-box-enu");
    EXPECT_EQ(WindowTextOf(about), TextIn(L"ENU", IDS_ABOUT_TITLE));
    EXPECT_EQ(GetWindow(about, GW_OWNER), main);
    EXPECT_EQ(WindowTextOf(GetDlgItem(about, IDC_ABOUT_PRODUCT_NAME)),
              TextIn(L"ENU", IDS_ABOUT_PRODUCT_NAME));

    PostMessageW(about, WM_CLOSE, 0, 0);
    // Polls for up to 5 seconds. The unsigned subtraction stays right even if the tick count wraps
    // to zero in between.
    const DWORD start = GetTickCount();
    while (IsWindow(about) && GetTickCount() - start < 5000) {
        Sleep(50);
    }
    EXPECT_FALSE(IsWindow(about));
    EXPECT_TRUE(IsWindowVisible(main));
    CloseMainWindow(app, main);
}

TEST(Startup, CloseStoresTheWindowSizeAndExitsWithZero) {
    const std::wstring key = L"Software\\Quorvel\\" + TextIn(L"ENU", IDS_MAIN_CLASS_NAME);
    // Clears what earlier runs stored, so that the program starts at its default size and old
    // values cannot satisfy the checks below.
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    AppProcess app;
    ASSERT_TRUE(app.Start(L""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    CloseMainWindow(app, main);
    EXPECT_EQ(ReadUserSize(L"InitSize_X"), 364u);
    EXPECT_EQ(ReadUserSize(L"InitSize_Y"), 268u);
}

// No option selects the language, so this needs a user whose language is Hebrew, whereas the tests
// that expect ENU texts need an English one.
TEST(Startup, HebrewUserLanguageStartsMirrored) {
    AppProcess app;
    ASSERT_TRUE(app.Start(L""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    PumpMessagesFor(300);
    SaveScreenshot(main, L"main-window-heb");
    EXPECT_NE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(WindowTextOf(main), TextIn(L"HEB", IDS_MAIN_TITLE_READ_ONLY));
    EXPECT_EQ(WindowTextOf(GetDlgItem(main, IDC_SEARCH_FIELD)), TextIn(L"HEB", IDS_SEARCH_PROMPT));
    // Every control lies inside the window, the leading ones on the right.
    RECT client{};
    // Despite its name, this holds the whole window's rectangle in screen coordinates, the same
    // system as the controls' rectangles it is compared with.
    GetWindowRect(main, &client);
    for (int id : {IDC_SEARCH_FIELD, IDC_PHONEBOOK_LIST, IDC_HELP_BUTTON, IDC_FILE_BUTTON}) {
        RECT place{};
        GetWindowRect(GetDlgItem(main, id), &place);
        EXPECT_GE(place.left, client.left) << id;
        EXPECT_LE(place.right, client.right) << id;
        EXPECT_LE(place.bottom, client.bottom) << id;
    }
    RECT help{};
    RECT file{};
    GetWindowRect(GetDlgItem(main, IDC_HELP_BUTTON), &help);
    GetWindowRect(GetDlgItem(main, IDC_FILE_BUTTON), &file);
    // In the mirrored layout Help must lie to the right of File.
    EXPECT_GT(help.left, file.left);
    PostMessageW(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
    HWND about = app.WaitForWindow(
        [](HWND window) { return GetDlgItem(window, IDC_ABOUT_PICTURE) != nullptr; });
    ASSERT_NE(about, nullptr);
    PumpMessagesFor(500);
    SaveScreenshot(about, L"about-box-heb");
    EXPECT_EQ(WindowTextOf(about), TextIn(L"HEB", IDS_ABOUT_TITLE));
    PostMessageW(about, WM_CLOSE, 0, 0);
    PumpMessagesFor(300);
    CloseMainWindow(app, main);
}

// A copy of the program with no text library beside it cannot show its
// windows; it says so in English and ends with a failure code.
TEST(Startup, WithoutAnyTextLibraryTellsTheUserInEnglish) {
    TempFolder folder;
    const std::wstring program = folder.File(L"PhoneBook.exe");
    ASSERT_TRUE(CopyFileW((BinFolder() + L"\\PhoneBook.exe").c_str(), program.c_str(), FALSE));
    AppProcess app;
    ASSERT_TRUE(app.Start(L"", {}, program));
    HWND message = app.WaitForWindow([](HWND) { return true; });
    ASSERT_NE(message, nullptr) << "the program ended or waited without a word";
    const CaughtWindow shown = DialogCatcher::Describe(message);
    EXPECT_EQ(shown.caption, L"PhoneBook");
    EXPECT_NE(shown.text.find(L"language files are missing"), std::wstring::npos);
    // Answers the message box as a click on its OK button would, so the program can go on to its
    // exit.
    PostMessageW(message, WM_COMMAND, IDOK, 0);
    const DWORD code = app.WaitForExit();
    EXPECT_NE(code, 0u);
    // STILL_ACTIVE is what Windows reports for a process that is still running; without this check
    // a program that hung after the message could pass as one that failed properly.
    EXPECT_NE(code, static_cast<DWORD>(STILL_ACTIVE));
}

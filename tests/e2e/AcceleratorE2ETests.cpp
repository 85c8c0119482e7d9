// The keyboard shortcuts of the main window pressed as a user presses them,
// through the program's own message loop, on a writable, a read-only and a
// full book: which window each one brings up, and a book left as it was.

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

enum class Outcome { EditEntry, ViewEntry, NewEntry, NewGroup, BookFull, DeleteQuestion, Help };

// These texts are also what the test compares: WhatOpened builds its answer from them, so each
// outcome needs a text of its own.
const char* NameOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::EditEntry:
        return "entry dialog editing the entry";
    case Outcome::ViewEntry:
        return "entry dialog showing the entry read-only";
    case Outcome::NewEntry:
        return "entry dialog for a new entry";
    case Outcome::NewGroup:
        return "group dialog for a new group";
    case Outcome::BookFull:
        return "book-full notice";
    case Outcome::DeleteQuestion:
        return "delete question";
    case Outcome::Help:
        return "help topic";
    }
    // Reached only by a value outside the enumeration, since each named outcome returns above.
    return "?";
}

// Unscoped so that a value can index Shortcut::outcomes directly. kBookCount has to stay last,
// because it sizes that array.
enum Book { Writable, ReadOnly, Full, kBookCount };

struct Shortcut {
    const char* keys;
    std::vector<WORD> virtualKeys;
    // One expected outcome per book, in the order of Book: writable, read-only, full.
    Outcome outcomes[kBookCount];
};

// Read-only changes only Ctrl+E, which then shows the entry without editing. A full book changes
// only the two shortcuts that would add a record.
const Shortcut kShortcuts[] = {
    {"Ctrl+E", {VK_CONTROL, 'E'}, {Outcome::EditEntry, Outcome::ViewEntry, Outcome::EditEntry}},
    {"Ctrl+R", {VK_CONTROL, 'R'}, {Outcome::NewEntry, Outcome::NewEntry, Outcome::BookFull}},
    {"Ctrl+G", {VK_CONTROL, 'G'}, {Outcome::NewGroup, Outcome::NewGroup, Outcome::BookFull}},
    {"Ctrl+D",
     {VK_CONTROL, 'D'},
     {Outcome::DeleteQuestion, Outcome::DeleteQuestion, Outcome::DeleteQuestion}},
    {"F1", {VK_F1}, {Outcome::Help, Outcome::Help, Outcome::Help}},
};

// Numbers entries from 1, so the first is "Entry 1" with fax "1001". WhatOpened relies on that
// name to tell whether the chosen row was opened.
pbtool::BookText BookOf(int entries) {
    pbtool::BookText book;
    for (int i = 1; i <= entries; ++i) {
        pbtool::TextRecord entry;
        entry.name = L"Entry " + std::to_wstring(i);
        entry.fax = std::to_wstring(1000 + i);
        book.records.push_back(entry);
    }
    return book;
}

// What the program shows after the shortcut: the window it opened, told
// apart by what a user sees in it, or the help topic.
struct Shown {
    HWND window = nullptr;
    bool help = false;
    std::string what;
};

Shown WhatOpened(const AppProcess& app, HWND main, const HelpTopicScript& help) {
    // Any window of the program other than the main one counts, so a dialog left over from an
    // earlier shortcut would be taken for the new one. Help brings up no such window, so F1 first
    // uses up this wait of three seconds and then looks for the topic.
    HWND window = app.WaitForWindow([main](HWND w) { return w != main; }, 3000);
    Shown shown;
    shown.window = window;
    if (window == nullptr) {
        shown.help = help.WaitUntilOpened(5000);
        shown.what = shown.help ? NameOf(Outcome::Help) : "nothing";
        return shown;
    }
    const std::wstring title = WindowTextOf(window);
    HWND name = GetDlgItem(window, IDC_ENTRY_NAME);
    if (name != nullptr) {
        // The title is tested before the name, because a new entry does not carry the name "Entry
        // 1" and would otherwise be reported as another entry.
        if (title == English(IDS_NEW_ENTRY)) {
            shown.what = NameOf(Outcome::NewEntry);
        } else if (WindowTextOf(name) != L"Entry 1") {
            shown.what = "entry dialog on another entry";
        } else {
            // Viewing and editing share one dialog layout, so the read-only style of the name
            // field tells them apart.
            const bool readOnly = (GetWindowLongPtrW(name, GWL_STYLE) & ES_READONLY) != 0;
            shown.what = NameOf(readOnly ? Outcome::ViewEntry : Outcome::EditEntry);
        }
    } else if (GetDlgItem(window, IDC_GROUP_NAME) != nullptr && title == English(IDS_NEW_GROUP)) {
        shown.what = NameOf(Outcome::NewGroup);
    } else if (title == English(IDS_PHONEBOOK_FULL_TITLE)) {
        shown.what = NameOf(Outcome::BookFull);
    } else if (title == English(IDS_DELETE_ITEM_TITLE)) {
        shown.what = NameOf(Outcome::DeleteQuestion);
    } else {
        // Narrowing character by character keeps plain ASCII titles readable, which is enough for
        // a failure message.
        shown.what = "a window titled " + std::string(title.begin(), title.end());
    }
    return shown;
}

// Returns void because the ASSERT macros leave the function with a plain return. They end only
// this helper, so each test consists of nothing but the call.
void PressEveryShortcutOn(Book kind) {
    // Declared first and therefore destroyed last, after the process and help objects that use
    // files in it.
    TempFolder folder;
    const std::wstring path = folder.File(L"book.xpb2");
    std::wstring error;
    ASSERT_EQ(pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current,
                               BookOf(kind == Full ? 2500 : 3), &error),
              0)
        << error.c_str();
    // Read before the program starts, so that anything written at opening, during the shortcuts or
    // at closing shows up in the final comparison.
    const std::string before = FileBytes(path);
    HelpTopicScript help(folder);

    std::wstring arguments = L"-f \"" + path + L"\" -h \"" + help.HelpPath() + L"\"";
    // The file is built exactly as for the writable case; only this argument makes the difference.
    if (kind == ReadOnly) {
        arguments += L" -^ \"1\"";
    }
    AppProcess app;
    ASSERT_TRUE(app.Start(arguments));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    HWND list = GetDlgItem(main, IDC_PHONEBOOK_LIST);
    // The first row chosen; the keys then go to the window as the user's do.
    PostMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    SetForegroundWindow(main);
    // The key message above is posted, not sent, so the list needs time to choose the row before
    // the first shortcut acts on it.
    PumpMessagesFor(300);

    // All shortcuts run in one process on the same selection, so each round must leave the main
    // window ready for the next.
    for (const Shortcut& shortcut : kShortcuts) {
        SCOPED_TRACE(shortcut.keys);
        PressKeys(shortcut.virtualKeys);
        const Shown shown = WhatOpened(app, main, help);
        EXPECT_EQ(shown.what, NameOf(shortcut.outcomes[kind]));
        // Null for the help topic, or when nothing came up, and then there is nothing to close.
        if (shown.window != nullptr) {
            // Escape leaves every one of them without a change.
            PressKeys({VK_ESCAPE});
            // Also keeps the rounds apart: the next search must not find this window again.
            EXPECT_TRUE(Gone(shown.window));
        }
        SetForegroundWindow(main);
        PumpMessagesFor(200);
    }

    PostMessageW(main, WM_CLOSE, 0, 0);
    // The exit is awaited before the file is read, so the comparison below covers what the program
    // writes while closing.
    EXPECT_EQ(app.WaitForExit(), 0u);
    EXPECT_EQ(FileBytes(path), before) << "the book changed";
}

} // namespace

TEST(Shortcuts, OnAWritableBook) {
    PressEveryShortcutOn(Writable);
}

TEST(Shortcuts, OnABookOpenedReadOnly) {
    PressEveryShortcutOn(ReadOnly);
}

TEST(Shortcuts, OnAFullBook) {
    PressEveryShortcutOn(Full);
}

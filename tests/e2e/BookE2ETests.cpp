// The real program started on books of every kind: what a user sees of the
// book, and an older book converted on the way.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "AppDriver.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "resources/TextIds.h"
#include "resources/resource.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

// The library is loaded before the read because LoadText takes only an id and no language; the
// text comes back as a string of the caller's own.
std::wstring TextIn(const wchar_t* language, UINT id) {
    LoadTextLibraryForTests(language);
    return LoadText(id).str();
}

// Three entries and a group make four records, the count both tests expect in the list and in the
// converted book. The group's member repeats the name and fax of the second entry exactly.
pbtool::BookText Contacts() {
    pbtool::BookText book;
    const wchar_t* const names[][2] = {
        {L"Dora Lang", L"020 3"}, {L"ann Jones", L"030 1"}, {L"Bob Stone", L"040 2"}};
    for (const auto& [name, fax] : names) {
        pbtool::TextRecord entry;
        entry.name = name;
        entry.fax = fax;
        book.records.push_back(entry);
    }
    pbtool::TextRecord group;
    group.isGroup = true;
    group.name = L"Sales";
    group.members = {{L"ann Jones", L"030 1"}};
    book.records.push_back(group);
    return book;
}

// Starts the program on the book and answers the conversion offer, if one
// comes before the main window, with the given button.
HWND StartOn(AppProcess& app, const std::wstring& book, int conversionAnswer) {
    if (!app.Start(L"-f \"" + book + L"\"")) {
        return nullptr;
    }
    // Any window will do here, as either the conversion offer or the main window may come first.
    HWND first = app.WaitForWindow([](HWND) { return true; });
    // Only the main window is taken to hold the phonebook list, so a first window without it must
    // be the offer. If no window came at all, the wait below decides the result.
    if (first != nullptr && GetDlgItem(first, IDC_PHONEBOOK_LIST) == nullptr) {
        EXPECT_EQ(WindowTextOf(first), TextIn(L"ENU", IDS_CONVERT_TITLE));
        PostMessageW(first, WM_COMMAND, MAKEWPARAM(conversionAnswer, BN_CLICKED), 0);
    }
    return app.WaitForMainWindow();
}

// The count message carries no pointer, so it can be sent to a list in another process as it is.
int RowCount(HWND main) {
    return static_cast<int>(
        SendMessageW(GetDlgItem(main, IDC_PHONEBOOK_LIST), LVM_GETITEMCOUNT, 0, 0));
}

} // namespace

TEST(Books, StartOnABookOfEveryKindShowsItsRecordsAndEditingButtons) {
    const struct {
        pbengine::BookKind kind;
        const wchar_t* name;
    } kinds[] = {{pbengine::BookKind::Current, L"book.xpb2"},
                 {pbengine::BookKind::OlderUnicode, L"book.xpb"},
                 {pbengine::BookKind::Narrow, L"book.pb"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Each pass has a folder of its own; in a shared one, the first pass's book.xpb2 would
        // upset the check for a converted book in the later passes.
        TempFolder folder;
        const std::wstring book = folder.File(kind.name);
        std::wstring error;
        ASSERT_EQ(pbtool::MakeBook(book.c_str(), kind.kind, Contacts(), &error), 0);
        AppProcess app;
        // The answer matters only for the older kinds; a current book that opens straight into the
        // main window never uses it.
        HWND main = StartOn(app, book, IDNO);
        ASSERT_NE(main, nullptr);
        PumpMessagesFor(300);
        SaveScreenshot(main, std::wstring(L"main-window-book-") + kind.name);
        EXPECT_EQ(WindowTextOf(main), TextIn(L"ENU", IDS_MAIN_TITLE));
        EXPECT_EQ(RowCount(main), 4);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, IDC_NEW_ENTRY_BUTTON)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, IDC_NEW_GROUP_BUTTON)));
        // The copy button must not exist in the main window at all, which is more than being
        // disabled.
        EXPECT_EQ(GetDlgItem(main, IDC_COPY_BUTTON), nullptr);
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitForExit(), 0u);
        // Declined: no converted book beside the older one.
        EXPECT_EQ(GetFileAttributesW(folder.File(L"book.xpb2").c_str()) != INVALID_FILE_ATTRIBUTES,
                  kind.kind == pbengine::BookKind::Current);
    }
}

TEST(Books, AcceptedConversionContinuesInTheNewBook) {
    TempFolder folder;
    const std::wstring old = folder.File(L"old.pb");
    std::wstring error;
    ASSERT_EQ(pbtool::MakeBook(old.c_str(), pbengine::BookKind::Narrow, Contacts(), &error), 0);
    AppProcess app;
    HWND main = StartOn(app, old, IDYES);
    ASSERT_NE(main, nullptr);
    PumpMessagesFor(300);
    EXPECT_EQ(RowCount(main), 4);
    PostMessageW(main, WM_CLOSE, 0, 0);
    // The exit is awaited before the book is read, so the file is in its final state.
    EXPECT_EQ(app.WaitForExit(), 0u);
    pbtool::BookText converted;
    pbengine::BookLayout layout{};
    // The new book lies beside the old one under the same base name: old.pb becomes old.xpb2.
    ASSERT_EQ(pbtool::ReadBook(folder.File(L"old.xpb2").c_str(), &converted, &layout), 0);
    EXPECT_EQ(converted.records.size(), 4u);
    EXPECT_EQ(layout.kind, pbengine::BookKind::Current);
}

// The file selection dialog over the real common dialogs: the filter lists it
// builds from text ids, what the user is shown, and what a run gives back.

#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "DialogCatcher.h"
#include "TextLibrary.h"
#include "UserTurn.h"
#include "app/AppGlobals.h"
#include "csv/UIFileSelectionDialog.h"
#include "resources/TextIds.h"

namespace {

constexpr DWORD kNewBookFlags =
    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
constexpr DWORD kOpenBookFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

// Takes the length from the buffer's byte count, because a filter list has NULs inside it and
// reading up to the first one would give just the first name. With two-byte characters a buffer of
// 2 bytes gives a string of length 1.
std::wstring FilterText(const ByteBuffer& list) {
    return std::wstring(reinterpret_cast<const wchar_t*>(list.getLpbyte()),
                        list.getDword() / sizeof(wchar_t));
}

// Text ids and patterns are paired by position, so both lists need the same order and length.
// "Phonebooks" is position 0 in the dialog and "All files (*.*)" is position 1.
ByteBuffer PhonebookFilters() {
    return BuildFilterList({IDS_PHONEBOOK_FILES_FILTER, IDS_ALL_FILES_FILTER},
                           {L"*.xpb2; *.xpb; *.pb", L"*.*"});
}

// The file name field: a combo box in the newer layout, an edit in the older.
HWND FileNameField(HWND dialog) {
    HWND field = GetDlgItem(dialog, cmb13);
    return field != nullptr ? field : GetDlgItem(dialog, edt1);
}

// What the user does in the dialog.
struct UserAction {
    // The tests fill this struct by position, as in {L"", -1, true} for a plain cancel, so the
    // order of the members matters.
    std::wstring typedName;  // empty: leave the field as it is
    int filterPosition = -1; // -1: leave the filter as it is
    bool cancel = false;
};

// What the dialog showed when it opened.
struct Shown {
    std::wstring caption;
    std::vector<std::wstring> filters;
    int filterPosition = -1;
    std::wstring fileName;
};

class FileSelectionDialogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadTextLibraryForTests()); }

    // Runs the dialog while a user does what the action says.
    Shown RunAsUser(UIFileSelectionDialog& dialog, const UserAction& action, bool* accepted,
                    DWORD* error) {
        Shown shown;
        DialogCatcher catcher;
        const auto user = [&](HWND window) {
            shown.caption = WindowTextOf(window);
            HWND filters = GetDlgItem(window, cmb1);
            const int count = static_cast<int>(SendMessageW(filters, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                // CB_GETLBTEXT copies without knowing the buffer's size, so a filter's name must
                // stay under 256 characters.
                wchar_t text[256] = {};
                SendMessageW(filters, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                shown.filters.push_back(text);
            }
            shown.filterPosition = static_cast<int>(SendMessageW(filters, CB_GETCURSEL, 0, 0));
            shown.fileName = WindowTextOf(FileNameField(window));

            if (action.filterPosition >= 0) {
                // CB_SETCURSEL sends no notification to the parent, so the one a real choice would
                // cause is posted by hand. Without it the dialog would go on using the old filter.
                SendMessageW(filters, CB_SETCURSEL, action.filterPosition, 0);
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK),
                             reinterpret_cast<LPARAM>(filters));
            }
            if (!action.typedName.empty()) {
                SetWindowTextW(FileNameField(window), action.typedName.c_str());
            }
            const int button = action.cancel ? IDCANCEL : IDOK;
            // Posted last and to the same window, so the dialog handles the filter change first,
            // and closes only after this function has returned.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
        };
        // The common dialog fills its controls after it first shows.
        catcher.SetInspector([&](HWND window, const CaughtWindow&) {
            ActWhenShown(window, user);
            return true;
        });
        // A value that no test expects, so a Run that leaves the code untouched fails the checks
        // for 0.
        DWORD code = 12345;
        *accepted = dialog.Run(code);
        *error = code;
        return shown;
    }

    TempFolder m_folder;
};

} // namespace

TEST_F(FileSelectionDialogTest, BuildsFilterListsFromTextIds) {
    using namespace std::string_literals;
    // The expected texts use the s suffix because a plain literal would be cut at its first NUL.
    // Each filter is its name, a NUL, its patterns and a NUL, and one more NUL ends the list; a
    // list without filters is that last NUL alone.
    const struct {
        ByteBuffer list;
        std::wstring expected;
    } cases[] = {
        {PhonebookFilters(), L"Phonebooks\0*.xpb2; *.xpb; *.pb\0All files (*.*)\0*.*\0\0"s},
        {BuildSingleFilter(L"*.pb"), L"Phonebooks\0*.pb\0\0"s},
        {BuildFilterList({IDS_CSV_FILES_FILTER, IDS_TEXT_FILES_FILTER, IDS_ALL_FILES_FILTER},
                         {L"*.csv", L"*.txt", L"*.*"}),
         L"CSV files (*.csv)\0*.csv\0Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0\0"s},
        {BuildFilterList({}, {}), L"\0"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterText(c.list), c.expected);
    }
}

TEST_F(FileSelectionDialogTest, ShowsTitleAndFiltersAndGivesThePathWithTheDefaultExtension) {
    UIFileSelectionDialog dialog(true, L".xpb2", L"", kNewBookFlags, PhonebookFilters(), nullptr);
    dialog.title = LoadText(IDS_SAVE_PHONEBOOK_AS_TITLE);
    bool accepted = false;
    DWORD error = 0;
    // The name is typed without an extension, so ".xpb2" in the result comes from the dialog's
    // default extension.
    const Shown shown = RunAsUser(dialog, {m_folder.File(L"copy")}, &accepted, &error);

    EXPECT_EQ(shown.caption, L"Save Phonebook As");
    EXPECT_EQ(shown.filters, (std::vector<std::wstring>{L"Phonebooks", L"All files (*.*)"}));
    EXPECT_EQ(shown.filterPosition, 0);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(dialog.GetFileName().str(), m_folder.File(L"copy.xpb2"));
}

TEST_F(FileSelectionDialogTest, AnEmptyFilterListShowsNoFilter) {
    // With an empty default extension the typed name "notes" comes back as it is, where the test
    // above gets one added.
    UIFileSelectionDialog dialog(true, L"", L"", kNewBookFlags, ByteBuffer(), nullptr);
    bool accepted = false;
    DWORD error = 0;
    const Shown shown = RunAsUser(dialog, {m_folder.File(L"notes")}, &accepted, &error);

    EXPECT_TRUE(shown.filters.empty());
    ASSERT_TRUE(accepted);
    EXPECT_EQ(dialog.GetFileName().str(), m_folder.File(L"notes"));
}

TEST_F(FileSelectionDialogTest, RunAgainStartsFromTheFilterAndPathTheUserChose) {
    const std::wstring chosen = m_folder.File(L"old.pb");
    // kOpenBookFlags has OFN_FILEMUSTEXIST, so the dialog refuses OK for a name that is not on the
    // disk.
    std::ofstream(chosen.c_str()) << "x";
    UIFileSelectionDialog dialog(false, L".xpb2", L"", kOpenBookFlags, PhonebookFilters(), nullptr);
    bool accepted = false;
    DWORD error = 0;
    // Position 1 is "All files (*.*)". It differs from the starting position 0, so the later runs
    // show whether the choice was kept.
    RunAsUser(dialog, {chosen, 1}, &accepted, &error);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(dialog.GetFileName().str(), chosen);

    // A copy is what the main window runs; it carries the choice along.
    UIFileSelectionDialog copy = dialog;
    // The copy was taken after the accepted run, so both objects should open with position 1 and
    // old.pb. Both runs are cancelled, which keeps the first from changing what the second is
    // compared with.
    for (UIFileSelectionDialog* again : {&dialog, &copy}) {
        const Shown shown = RunAsUser(*again, {L"", -1, true}, &accepted, &error);
        EXPECT_EQ(shown.filterPosition, 1);
        // A search and not a comparison, so the field may show the name with or without its
        // folder.
        EXPECT_NE(shown.fileName.find(L"old.pb"), std::wstring::npos) << shown.fileName;
        EXPECT_FALSE(accepted);
        // A cancel is not an error: CommDlgExtendedError also reports 0 when the user closes a
        // common dialog.
        EXPECT_EQ(error, 0u);
        // A cancelled run changes nothing: the earlier choice stands.
        EXPECT_EQ(again->GetFileName().str(), chosen);
    }
}

TEST_F(FileSelectionDialogTest, ACancelledRunGivesNoFileName) {
    UIFileSelectionDialog dialog(false, L".xpb2", L"start.xpb2", kOpenBookFlags, PhonebookFilters(),
                                 nullptr);
    // Both start with values the test does not expect, so the checks below pass only on what the
    // run has written.
    bool accepted = true;
    DWORD error = 1;
    const Shown shown = RunAsUser(dialog, {L"", -1, true}, &accepted, &error);

    EXPECT_EQ(shown.fileName, L"start.xpb2");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(error, 0u);
    // The starting name was shown in the field, yet it does not count as a choice until the user
    // confirms it.
    EXPECT_TRUE(dialog.GetFileName().IsEmpty());
}

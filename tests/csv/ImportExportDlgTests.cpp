// The import/export dialog on the virtual display over a real book: what it
// shows, its field list with check boxes, the refusals of OK, and imports and
// exports run through it, checked in the book and in the file's bytes.

#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ContactFixtures.h"
#include "DocumentFixture.h"
#include "TextLibrary.h"
#include "UserTurn.h"
#include "app/AppGlobals.h"
#include "controls/CheckListBox.h"
#include "controls/Gdi.h"
#include "csv/ImportExportDlg.h"
#include "resources/BitmapIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

using namespace csvtest;

// One item of the field list as the user sees it.
struct FieldItem {
    std::wstring text;
    bool ticked = false;
    // Lets whole field lists be compared in one check, texts, ticks and order together.
    bool operator==(const FieldItem&) const = default;
};

// The check list box finds its object through the list's window data; so does the test.
const CheckListBox& ChecksOf(HWND dialog) {
    // The pointer is there only while the list window and its object live, so call this from a
    // script that runs in the open dialog.
    return *reinterpret_cast<const CheckListBox*>(
        GetWindowLongPtrW(GetDlgItem(dialog, IDC_FIELD_LIST), GWLP_USERDATA));
}

// Joins two sources: the texts come from the list box itself, the ticks from the CheckListBox
// object. A move that carried a text but not its tick would show up here.
std::vector<FieldItem> FieldItems(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_FIELD_LIST);
    std::vector<FieldItem> items;
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXT copies without a limit, so a field name must stay under 128 characters.
        wchar_t text[128] = {};
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back({text, ChecksOf(dialog).IsChecked(i)});
    }
    return items;
}

int Selected(HWND dialog) {
    // Gives LB_ERR, which is -1, when no item is selected.
    return static_cast<int>(SendDlgItemMessageW(dialog, IDC_FIELD_LIST, LB_GETCURSEL, 0, 0));
}

bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

bool Visible(HWND dialog, int id) {
    // IsWindowVisible is also false while a parent window is hidden, so the answer means something
    // only once the dialog itself shows.
    return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}

void Click(HWND dialog, int id) {
    // Sent and not posted: the dialog has finished its work when this returns, so the next line
    // can check the result. The command goes straight to the dialog, which means it arrives even
    // when the button is disabled.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Choose(HWND dialog, int comboId, int index) {
    HWND combo = GetDlgItem(dialog, comboId);
    // Setting the selection by message notifies nobody, so the CBN_SELENDOK of a real choice is
    // sent after it. The order matters, because the dialog should find the new selection when it
    // is told of the change.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(combo));
}

void SelectField(HWND dialog, int index) {
    HWND list = GetDlgItem(dialog, IDC_FIELD_LIST);
    // As with the combo boxes, LB_SETCURSEL raises no LBN_SELCHANGE by itself. The dialog would
    // not update its move buttons without the message below.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIELD_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// A left click at (x, y) of the field list's client area.
void ClickList(HWND dialog, int x, int y) {
    HWND list = GetDlgItem(dialog, IDC_FIELD_LIST);
    // A list box captures the mouse when the button goes down, so the release has to follow or the
    // capture would stay.
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

int ItemTop(HWND dialog, int index) {
    RECT item{};
    SendDlgItemMessageW(dialog, IDC_FIELD_LIST, LB_GETITEMRECT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&item));
    // Two pixels below the item's upper edge, so that a click there falls inside this item and not
    // on the border with the one above.
    return item.top + 2;
}

// The tests refer to these items by position: 0 is Name, 1 First name, 2 Last name, 3 Fax number
// and 7 Mailbox. The export shows the same list without items 1 and 2.
std::vector<FieldItem> ImportFieldsAtStart() {
    return {{L"Name", true},           {L"First name", false},  {L"Last name", false},
            {L"Fax number", true},     {L"Organization", true}, {L"Phone number", true},
            {L"E-mail address", true}, {L"Mailbox", true}};
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    // Binary, because text mode would write each "\n" as "\r\n" and spoil files whose exact line
    // ends matter. An existing file is replaced, and the stream closes on return, before the
    // dialog opens the file.
    std::ofstream file(std::filesystem::path(path), std::ios::binary);
    file << bytes;
}

class ImportExportDlgTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The sample book holds Ann with all fields filled and Bob with just a name and a fax
        // number, so a book that nothing was added to has 2 entries.
        OpenDocument(BookKind::Current, SampleBook());
    }

    // Runs the dialog; the user's script acts in it once it shows, and the
    // dialog is cancelled after the script unless the script ended it.
    // Notices are answered with their button, message boxes with the queued
    // answers (OK when none is queued); all are recorded.
    INT_PTR RunDialog(int mode, const std::function<void(HWND)>& script, bool utf8Offered = true) {
        CImportExportDlg dialog;
        // A plain pointer to the fixture's document. Calling OpenDocument from a script would
        // destroy the document under the running dialog.
        dialog.document = m_document.get();
        dialog.utf8Offered = utf8Offered;
        dialog.maximum = 2500;
        dialog.mode = mode;
        dialog.LoadModePicture(mode == CImportExportDlg::kImport ? IDB_IMPORT_MODE
                                                                 : IDB_EXPORT_MODE);
        // The inspector is called for the windows that come up during the run. The first one with
        // a field list is the dialog under test, and this flag keeps the script from being started
        // a second time.
        bool started = false;
        // Drops what earlier runs of the same test have caught, so Raised speaks of this run
        // alone. The export test queues its answers before it calls RunDialog and relies on their
        // surviving this.
        m_catcher.Clear();
        // Set anew for each run, since it refers to the script and the flag of this call.
        m_catcher.SetInspector([&](HWND window, const CaughtWindow& caught) {
            if (!started && GetDlgItem(window, IDC_FIELD_LIST) != nullptr) {
                started = true;
                ActWhenShown(window, [&](HWND shown) {
                    script(shown);
                    // Posted, so it is handled after the script has returned. A script whose OK
                    // was refused therefore ends with IDCANCEL, and the tests take that result as
                    // proof that the dialog had stayed open.
                    PostMessageW(shown, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                });
                return true;
            }
            // The filter box marks a common file dialog. When a test has set no user for it, the
            // window falls through to the branches below.
            if (m_commonDialogUser && GetDlgItem(window, cmb1) != nullptr) {
                ActWhenShown(window, m_commonDialogUser);
                return true;
            }
            // Leaves message boxes to the catcher, which gives them the queued answers.
            if (caught.isMessageBox) {
                return false;
            }
            // What remains is taken for a notice window and closed with its own button; left open,
            // it would block the run for good.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_NOTICE_BUTTON, BN_CLICKED), 0);
            return true;
        });
        // Blocks until the dialog has closed, so the locals that the inspector refers to outlive
        // its use here.
        return dialog.Run(m_owner);
    }

    // What was raised over the dialog, the dialog itself left out.
    std::vector<CaughtWindow> Raised() const {
        std::vector<CaughtWindow> raised = Caught();
        // The dialog comes up before anything it raises, so it is the first in the list. With
        // nothing caught the list stays empty.
        if (!raised.empty()) {
            raised.erase(raised.begin());
        }
        return raised;
    }

    // What the user does in the file dialog that Browse opens. It has to be set before RunDialog,
    // and it stays set for later runs of the same test.
    std::function<void(HWND)> m_commonDialogUser;
};

TEST_F(ImportExportDlgTest, OpensWithTheFirstChoicesInEachLanguageAndMode) {
    const struct {
        const wchar_t* language;
        int mode;
        bool utf8Offered;
        const wchar_t* screenshot;
    } cases[] = {
        {L"ENU", CImportExportDlg::kImport, true, L"import-dialog-enu"},
        {L"ENU", CImportExportDlg::kExport, false, L"export-dialog-enu"},
        {L"DEU", CImportExportDlg::kImport, true, L"import-dialog-deu"},
        {L"HEB", CImportExportDlg::kImport, true, L"import-dialog-heb"},
        {L"HEB", CImportExportDlg::kExport, true, L"export-dialog-heb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.language) + L" " + std::to_wstring(c.mode));
        // Loaded before the dialog is built, as its texts and its direction both come from the
        // language.
        ASSERT_TRUE(LoadTextLibraryForTests(c.language));
        const bool import = c.mode == CImportExportDlg::kImport;
        RunDialog(
            c.mode,
            [&](HWND dialog) {
                EXPECT_EQ(WindowTextOf(dialog),
                          LoadText(import ? IDS_IMPORT_TITLE : IDS_EXPORT_TITLE).str());
                EXPECT_EQ((GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0,
                          std::wstring(c.language) == L"HEB");
                EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_EXCHANGE_FILE_LABEL)),
                          LoadText(IDS_FILE_NAME_LABEL).str());
                EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDOK)), LoadText(IDS_OK_BUTTON).str());
                EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_RECORD_DELIMITER, CB_GETCOUNT, 0, 0), 4);
                // The record delimiters are CR, CR LF, form feed and custom at positions 0 to 3,
                // so an import starts with CR LF. The field delimiters are comma, tab and custom
                // at 0 to 2, starting with the comma.
                EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_RECORD_DELIMITER, CB_GETCURSEL, 0, 0), 1);
                EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_FIELD_DELIMITER, CB_GETCOUNT, 0, 0), 3);
                EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_FIELD_DELIMITER, CB_GETCURSEL, 0, 0), 0);
                EXPECT_FALSE(Visible(dialog, IDC_CUSTOM_RECORD_DELIMITER));
                EXPECT_FALSE(Visible(dialog, IDC_CUSTOM_FIELD_DELIMITER));
                EXPECT_EQ(
                    SendDlgItemMessageW(dialog, IDC_CUSTOM_FIELD_DELIMITER, EM_GETLIMITTEXT, 0, 0),
                    4);
                std::vector<FieldItem> expected = ImportFieldsAtStart();
                if (!import) {
                    // Takes out positions 1 and 2, First name and Last name, because the end of
                    // the range is not included. Six of the eight fields are left for the export.
                    expected.erase(expected.begin() + 1, expected.begin() + 3);
                }
                std::vector<FieldItem> shown = FieldItems(dialog);
                // An ASSERT here leaves the script and not the whole test. That is enough to keep
                // the loop from reading past the shorter list.
                ASSERT_EQ(shown.size(), expected.size());
                for (size_t i = 0; i < shown.size(); ++i) {
                    // The expected list is in English, so in the other languages the ticks are
                    // compared for all items but the texts just for the first and the last,
                    // against the loaded library.
                    EXPECT_EQ(shown[i].ticked, expected[i].ticked) << i;
                }
                EXPECT_EQ(shown[0].text, LoadText(IDS_FIELD_NAME).str());
                EXPECT_EQ(shown.back().text, LoadText(IDS_FIELD_MAILBOX).str());
                // With no field selected there is nothing to move, so both buttons start disabled.
                EXPECT_EQ(Selected(dialog), LB_ERR);
                EXPECT_FALSE(Enabled(dialog, IDC_MOVE_FIELD_UP));
                EXPECT_FALSE(Enabled(dialog, IDC_MOVE_FIELD_DOWN));
                // When UTF-8 is not offered, the check box has to be hidden, disabled and unticked
                // together. A hidden box that stayed ticked could still steer the exchange.
                EXPECT_EQ(Visible(dialog, IDC_UTF8), c.utf8Offered);
                EXPECT_EQ(Enabled(dialog, IDC_UTF8), c.utf8Offered);
                EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_UTF8) == BST_CHECKED, c.utf8Offered);
                SaveScreenshot(dialog, c.screenshot);
            },
            c.utf8Offered);
    }
    // Back to the default library, whose English texts allow the complete list to be compared.
    ASSERT_TRUE(LoadTextLibraryForTests());
    RunDialog(CImportExportDlg::kImport,
              [](HWND dialog) { EXPECT_EQ(FieldItems(dialog), ImportFieldsAtStart()); });
}

TEST_F(ImportExportDlgTest, FieldListTicksByBoxAndSpaceAndMovesKeepTicks) {
    RunDialog(CImportExportDlg::kImport, [](HWND dialog) {
        // First name starts without a tick, so a tick that appears must come from the click.
        const int firstName = 1;
        // A click on the text selects without ticking; on the box it ticks too.
        ClickList(dialog, 60, ItemTop(dialog, firstName));
        EXPECT_EQ(Selected(dialog), firstName);
        EXPECT_FALSE(FieldItems(dialog)[firstName].ticked);
        // x = 3 lies on the check box at the left edge, while x = 60 above lies on the text.
        ClickList(dialog, 3, ItemTop(dialog, firstName));
        EXPECT_TRUE(FieldItems(dialog)[firstName].ticked);
        // The space bar toggles the selected item.
        SendDlgItemMessageW(dialog, IDC_FIELD_LIST, WM_KEYDOWN, VK_SPACE, 0);
        EXPECT_FALSE(FieldItems(dialog)[firstName].ticked);
        SendDlgItemMessageW(dialog, IDC_FIELD_LIST, WM_KEYDOWN, VK_SPACE, 0);
        EXPECT_TRUE(FieldItems(dialog)[firstName].ticked);

        // First item: up is disabled; moving keeps the tick and the selection.
        SelectField(dialog, 0);
        EXPECT_FALSE(Enabled(dialog, IDC_MOVE_FIELD_UP));
        EXPECT_TRUE(Enabled(dialog, IDC_MOVE_FIELD_DOWN));
        // Two moves take Name from 0 to 2, and each item it passes goes up by one: First name,
        // Last name, Name. First name keeps the tick it was given above.
        Click(dialog, IDC_MOVE_FIELD_DOWN);
        Click(dialog, IDC_MOVE_FIELD_DOWN);
        EXPECT_EQ(Selected(dialog), 2);
        std::vector<FieldItem> items = FieldItems(dialog);
        EXPECT_EQ(items[0], (FieldItem{L"First name", true}));
        EXPECT_EQ(items[1], (FieldItem{L"Last name", false}));
        EXPECT_EQ(items[2], (FieldItem{L"Name", true}));
        // One step back gives First name, Name, Last name, with the selection following Name to
        // position 1.
        Click(dialog, IDC_MOVE_FIELD_UP);
        EXPECT_EQ(FieldItems(dialog)[1], (FieldItem{L"Name", true}));
        EXPECT_EQ(Selected(dialog), 1);
        // Last item: down is disabled and does nothing.
        SelectField(dialog, 7);
        EXPECT_TRUE(Enabled(dialog, IDC_MOVE_FIELD_UP));
        EXPECT_FALSE(Enabled(dialog, IDC_MOVE_FIELD_DOWN));
        // Click reaches the dialog although the button is disabled, so this checks that the move
        // itself stops at the end of the list.
        Click(dialog, IDC_MOVE_FIELD_DOWN);
        EXPECT_EQ(FieldItems(dialog)[7], (FieldItem{L"Mailbox", true}));
    });
    // Below the last of the six export fields a click ticks nothing.
    RunDialog(CImportExportDlg::kExport, [](HWND dialog) {
        const std::vector<FieldItem> before = FieldItems(dialog);
        // Item 5 is Mailbox, the last one of the export. The click is 42 pixels below its upper
        // edge and at the x of the check boxes, so that it would tick something if the nearest
        // item were taken.
        ClickList(dialog, 3, ItemTop(dialog, 5) + 40);
        EXPECT_EQ(FieldItems(dialog), before);
    });
}

TEST_F(ImportExportDlgTest, OkIsRefusedWithoutFileNameNameFieldOrFaxField) {
    const std::wstring file = m_folder.File(L"in.csv");
    // A valid record for the default choices. If OK were not refused, the book would grow to 3
    // entries and the last check of the loop would fail.
    WriteBytes(file, "Cy,5\r\n");
    const struct {
        const char* what;
        std::wstring fileName;
        std::vector<int> untick; // items of the field list
        std::wstring notice;
        // The item that the refusal selects to point the user to the problem, or LB_ERR when the
        // problem is not in the list. With Name unticked this is item 1, First name.
        int selected;
        int focus;
    } cases[] = {
        {"no file name", L"", {}, L"Please enter a file name.", LB_ERR, IDC_EXCHANGE_FILE_NAME},
        {"no name field",
         file,
         {0},
         L"Please tick at least one of the fields Name, First name "
         L"and Last name.",
         1,
         IDC_FIELD_LIST},
        {"the name check comes first",
         file,
         {0, 3},
         L"Please tick at least one of the fields "
         L"Name, First name and Last name.",
         1,
         IDC_FIELD_LIST},
        {"no fax field",
         file,
         {3},
         L"Please tick the field Fax number: every entry needs a fax "
         L"number.",
         3,
         IDC_FIELD_LIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const INT_PTR result = RunDialog(CImportExportDlg::kImport, [&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, c.fileName.c_str());
            for (const int item : c.untick) {
                SelectField(dialog, item);
                // The space bar toggles the selected item, which is why SelectField has to come
                // first.
                SendDlgItemMessageW(dialog, IDC_FIELD_LIST, WM_KEYDOWN, VK_SPACE, 0);
            }
            // Clears the selection, so what is selected after OK was put there by the refusal and
            // not left over from the unticking.
            SendDlgItemMessageW(dialog, IDC_FIELD_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            Click(dialog, IDOK);
            EXPECT_EQ(Selected(dialog), c.selected);
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, c.focus));
            // The refusal must not lose what was typed.
            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_EXCHANGE_FILE_NAME)), c.fileName);
        });
        EXPECT_EQ(result, IDCANCEL);
        // An ASSERT, because the lines below read the first element, which an empty list does not
        // have.
        ASSERT_EQ(Raised().size(), 1u);
        EXPECT_EQ(Raised()[0].caption, L"Import Entries");
        EXPECT_EQ(Raised()[0].text, c.notice);
        EXPECT_EQ(BookEntries().size(), 2u);
    }
}

TEST_F(ImportExportDlgTest, ImportUsesTheChoicesAsShownAndTellsWhatWasNotImported) {
    const std::wstring file = m_folder.File(L"in.txt");
    // Each case is a file's bytes, the choices that fit them, the entries that should be added and
    // the notice that should follow. The bytes give wrong entries, or none, if a choice is not
    // taken over.
    const struct {
        const char* what;
        std::string bytes;
        std::function<void(HWND)> choose;
        std::vector<ListedRecord> added;
        // Empty when everything was imported. In the last case 2 of 3 records stay out: "Name,Fax"
        // has letters where the fax number belongs, and "Ann,030 1" is in the book already.
        std::wstring notice;
    } cases[] = {
        {"custom delimiters typed and left with the Tab key",
         "Cy|5;Dee|6;",
         [](HWND dialog) {
             // Position 3 is the custom delimiter. Its edit appears, takes the focus and starts
             // with the delimiter chosen before, here CR LF.
             Choose(dialog, IDC_RECORD_DELIMITER, 3);
             EXPECT_TRUE(Visible(dialog, IDC_CUSTOM_RECORD_DELIMITER));
             EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_CUSTOM_RECORD_DELIMITER));
             EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_CUSTOM_RECORD_DELIMITER)), L"\r\n");
             SetDlgItemTextW(dialog, IDC_CUSTOM_RECORD_DELIMITER, L";");
             // Leaving the edit is what makes the dialog take over the typed delimiter. The field
             // delimiter below is not left before OK, so both ways are covered.
             SetFocus(GetDlgItem(dialog, IDC_FIELD_DELIMITER));
             Choose(dialog, IDC_FIELD_DELIMITER, 2);
             SetDlgItemTextW(dialog, IDC_CUSTOM_FIELD_DELIMITER, L"|");
             // Enter in the edit: the typed delimiter counts all the same.
         },
         {Entry(L"Cy", L"5"), Entry(L"Dee", L"6")},
         L""},
        {"an emptied custom edit goes back to CR",
         "Cy,5\rDee,6\r",
         [](HWND dialog) {
             Choose(dialog, IDC_RECORD_DELIMITER, 3);
             SetDlgItemTextW(dialog, IDC_CUSTOM_RECORD_DELIMITER, L"");
             // An empty delimiter could not separate anything, so on leaving the edit the dialog
             // goes to position 0, CR. The file of this case is separated by CR alone to prove
             // that the choice is in use as well as shown.
             SetFocus(GetDlgItem(dialog, IDC_EXCHANGE_FILE_NAME));
             EXPECT_FALSE(Visible(dialog, IDC_CUSTOM_RECORD_DELIMITER));
             EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_RECORD_DELIMITER, CB_GETCURSEL, 0, 0), 0);
         },
         {Entry(L"Cy", L"5"), Entry(L"Dee", L"6")},
         L""},
        {"tab and form feed; fields in another order",
         "5\tCy\f6\tDee",
         [](HWND dialog) {
             // Position 2 is the form feed between records, and position 1 below is the tab
             // between fields.
             Choose(dialog, IDC_RECORD_DELIMITER, 2);
             Choose(dialog, IDC_FIELD_DELIMITER, 1);
             // Fax number starts at position 3, so three moves up put it first, before Name. "5"
             // is then read as the fax number and "Cy" as the name.
             SelectField(dialog, 3);
             for (int i = 0; i < 3; ++i) {
                 Click(dialog, IDC_MOVE_FIELD_UP);
             }
         },
         {Entry(L"Cy", L"5"), Entry(L"Dee", L"6")},
         L""},
        {"UTF-8 unticked reads the code page",
         "Zo\xEB,5\r\n",
         [](HWND dialog) { SendDlgItemMessageW(dialog, IDC_UTF8, BM_CLICK, 0, 0); },
         {Entry(L"Zo\u00EB", L"5")},
         L""},
        {"UTF-8 ticked",
         "Zo\xC3\xAB,5\r\nName,Fax\r\nAnn,030 1\r\n",
         [](HWND) {},
         {Entry(L"Zo\u00EB", L"5")},
         L"2 of 3 records were not imported.\n\n1 of these 2 records were incomplete or held "
         L"characters that are not allowed in a fax number or mailbox. The other records are "
         L"explained below.\n\n1 of these 2 records are already in the phonebook."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sample book for each case. Otherwise Cy from the first case would already be in
        // the book and be refused in the second.
        OpenDocument(BookKind::Current, SampleBook());
        WriteBytes(file, c.bytes);
        const INT_PTR result = RunDialog(CImportExportDlg::kImport, [&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, file.c_str());
            c.choose(dialog);
            Click(dialog, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        // The two entries of the sample book, which an import must leave as they are.
        std::vector<ListedRecord> expected = {
            Entry(L"Ann", L"030 1", L"Acme", L"555 1", L"ann@example.com", 42),
            Entry(L"Bob", L"040 2")};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(BookEntries(), Sorted(expected));
        if (c.notice.empty()) {
            EXPECT_TRUE(Raised().empty());
        } else {
            ASSERT_EQ(Raised().size(), 1u);
            EXPECT_EQ(Raised()[0].caption, L"Import Entries");
            EXPECT_EQ(Raised()[0].text, c.notice);
        }
    }
    // A file that does not open keeps the dialog open with every choice.
    const INT_PTR result = RunDialog(CImportExportDlg::kImport, [&](HWND dialog) {
        SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, m_folder.File(L"none.csv").c_str());
        Choose(dialog, IDC_FIELD_DELIMITER, 1);
        Click(dialog, IDOK);
        // The tab is still chosen after the failure, so the user can correct the name without
        // starting over.
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_FIELD_DELIMITER, CB_GETCURSEL, 0, 0), 1);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(Raised().size(), 1u);
    // A file that cannot be opened is told in a message box, unlike the refused fields, which are
    // told in a notice.
    EXPECT_TRUE(Raised()[0].isMessageBox);
    EXPECT_EQ(Raised()[0].caption, L"Import Entries");
    EXPECT_EQ(Raised()[0].text, L"The file could not be opened.");
    EXPECT_EQ(Raised()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

TEST_F(ImportExportDlgTest, AFileOf2GiBIsRefusedUnread) {
    const std::wstring file = m_folder.File(L"huge.csv");
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    // 2147483648 bytes, one more than a signed 32-bit number can hold. The shift is done in 64
    // bits because 1 << 31 would not fit an int.
    size.QuadPart = 1LL << 31;
    ASSERT_TRUE(SetFilePointerEx(handle, size, nullptr, FILE_BEGIN));
    // Moving the pointer past the end and setting the end there gives the file its size without
    // the test writing the data.
    ASSERT_TRUE(SetEndOfFile(handle));
    // The handle was opened without sharing, so the dialog could not open the file while it is
    // held.
    CloseHandle(handle);
    const INT_PTR result = RunDialog(CImportExportDlg::kImport, [&](HWND dialog) {
        SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, file.c_str());
        Click(dialog, IDOK);
    });
    // Before the checks, so the huge file goes away even when one of them fails.
    DeleteFileW(file.c_str());
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_TRUE(Raised()[0].isMessageBox);
    EXPECT_EQ(Raised()[0].text,
              L"The file is too large to import: files of 2 GB or more cannot be read.");
    EXPECT_EQ(BookEntries().size(), 2u);
}

TEST_F(ImportExportDlgTest, ExportAsksBeforeReplacingAndTellsWhatFailed) {
    const std::wstring report = m_folder.File(L"report");
    // The dialog adds ".csv" to a name without an extension.
    const std::wstring written = report + L".csv";
    // The file starts with the UTF-8 byte order mark and has no title line. Mailbox 42 is written
    // with three digits as "042", and Bob's empty fields keep their commas. The literal is split
    // after the mark because the "A" of "Ann" would otherwise be read as part of the last hex
    // escape.
    const std::string entries = "\xEF\xBB\xBF"
                                "Ann,030 1,Acme,555 1,ann@example.com,042\r\nBob,040 2,,,,\r\n";
    const auto exportTo = [&](const std::wstring& name, std::vector<int> answers) {
        // Queued before the run, as the question comes up inside OK while Click is still waiting.
        m_catcher.QueueAnswers(std::move(answers));
        return RunDialog(CImportExportDlg::kExport, [&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, name.c_str());
            Click(dialog, IDOK);
        });
    };
    // No file of that name exists yet, so nothing is asked.
    EXPECT_EQ(exportTo(report, {}), IDOK);
    EXPECT_EQ(FileBytes(written), entries);
    EXPECT_TRUE(Raised().empty());

    WriteBytes(written, "old");
    // After No the dialog stays open, so the result is the IDCANCEL that RunDialog posts. The old
    // bytes show that the file was not opened for writing before the question was answered.
    EXPECT_EQ(exportTo(report, {IDNO}), IDCANCEL);
    EXPECT_EQ(FileBytes(written), "old");
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0].caption, L"Export Entries");
    EXPECT_EQ(Raised()[0].text,
              L"File name: " + written + L"\n" + LoadText(IDS_REPLACE_EXISTING_FILE).str());
    EXPECT_EQ(exportTo(report, {IDYES}), IDOK);
    EXPECT_EQ(FileBytes(written), entries);

    // A read-only file is refused with an error and no question, since a Yes could not be carried
    // out.
    SetFileAttributesW(written.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(exportTo(written, {}), IDCANCEL);
    // Put back at once, because Windows does not delete a read-only file and the temporary folder
    // has to be cleared.
    SetFileAttributesW(written.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(Raised()[0].text,
              L"File name: " + written + L"\n" + LoadText(IDS_EXISTING_FILE_READ_ONLY).str());

    // The folder "missing" does not exist, so the file cannot be created. There is also nothing to
    // replace, so no question comes first.
    const std::wstring nowhere = m_folder.File(L"missing\\list.txt");
    EXPECT_EQ(exportTo(nowhere, {}), IDCANCEL);
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0].caption, L"Export Entries");
    EXPECT_EQ(Raised()[0].text, L"The file could not be opened.");
    EXPECT_EQ(GetFileAttributesW(nowhere.c_str()), INVALID_FILE_ATTRIBUTES);
}

// ctest's csv_export_full_disk makes a full book first and then runs this with
// a limit on the size of the files it may write: past it a write is cut short
// and the next one fails, as when a disk fills up.
TEST_F(ImportExportDlgTest, AnExportThatFailsPartWayIsToldAndLeavesNoFile) {
    const wchar_t* book = _wgetenv(L"PB_FULL_DISK_BOOK");
    // Without the book that the separate run prepares there is nothing to export, so an ordinary
    // run skips this test instead of failing it.
    if (book == nullptr) {
        GTEST_SKIP() << "runs as csv_export_full_disk";
    }
    OpenBookDocument(book, 1);
    // The test needs the full book: a short one could fit within the size limit, and the export
    // would then succeed.
    ASSERT_EQ(m_document->ItemCount(), 2500);
    const std::wstring report = m_folder.File(L"full");
    const INT_PTR result = RunDialog(CImportExportDlg::kExport, [&](HWND dialog) {
        SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, report.c_str());
        Click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDCANCEL) << "the dialog stays open";
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0].caption, L"Export Entries");
    EXPECT_EQ(Raised()[0].text, L"The file could not be opened.");
    // What was written before the failure must be gone, or the user could take half a list for a
    // whole one.
    EXPECT_EQ(GetFileAttributesW((report + L".csv").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ImportExportDlgTest, BrowseFillsTheFileNameFromTheOpenDialog) {
    const std::wstring chosen = m_folder.File(L"chosen.csv");
    WriteBytes(chosen, "");
    std::wstring caption;
    m_commonDialogUser = [&](HWND open) {
        caption = WindowTextOf(open);
        HWND field =
            GetDlgItem(open, cmb13) != nullptr ? GetDlgItem(open, cmb13) : GetDlgItem(open, edt1);
        SetWindowTextW(field, chosen.c_str());
        PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(open, IDOK)));
    };
    RunDialog(CImportExportDlg::kImport, [&](HWND dialog) {
        // Click returns only after the file dialog has closed, so the name can be checked on the
        // next line. The user set above acts in the meantime.
        Click(dialog, IDC_EXCHANGE_BROWSE);
        EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_EXCHANGE_FILE_NAME)), chosen);
    });
    // Filled in by the file dialog's user. It stays empty, and so fails here, if Browse opened no
    // such dialog.
    EXPECT_EQ(caption, L"Select File to Import");
}

// A name typed without extension in the export's browse dialog takes the
// extension of the file type chosen there: a vCard file is not named .csv.
TEST_F(ImportExportDlgTest, ExportBrowseNamesTheFileByTheChosenFileType) {
    const struct {
        // Position in the file dialog's filter box, counted from 0: 0 stands for CSV and 2 for
        // vCard.
        int filterPosition;
        std::wstring expected;
        // Just the beginning of the file, which is enough to tell the two formats apart.
        std::string fileStart;
    } cases[] = {
        {0, m_folder.File(L"contacts.csv"),
         "\xEF\xBB\xBF"
         "Ann,030 1"},
        {2, m_folder.File(L"contacts.vcf"), "BEGIN:VCARD\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filterPosition);
        m_commonDialogUser = [&](HWND open) {
            HWND filters = GetDlgItem(open, cmb1);
            SendMessageW(filters, CB_SETCURSEL, static_cast<WPARAM>(c.filterPosition), 0);
            // Sent and not posted, so the dialog knows the new file type before the name is typed
            // and OK is handled. The extension depends on it.
            SendMessageW(open, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK),
                         reinterpret_cast<LPARAM>(filters));
            HWND field = GetDlgItem(open, cmb13) != nullptr ? GetDlgItem(open, cmb13)
                                                            : GetDlgItem(open, edt1);
            SetWindowTextW(field, m_folder.File(L"contacts").c_str());
            PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(open, IDOK)));
        };
        RunDialog(CImportExportDlg::kExport, [&](HWND dialog) {
            Click(dialog, IDC_EXCHANGE_BROWSE);
            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_EXCHANGE_FILE_NAME)), c.expected);
            // Exporting shows that the format follows the extension: a name ending in .vcf must
            // hold cards and not comma separated lines.
            Click(dialog, IDOK);
        });
        EXPECT_TRUE(FileBytes(c.expected).starts_with(c.fileStart));
    }
}

std::vector<std::wstring> MappingShown(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_COLUMN_MAPPING);
    std::vector<std::wstring> lines;
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // Wider than the buffer for field names, because one line can list many columns of the
        // file. LB_GETTEXT does not check the size here either.
        wchar_t text[512] = {};
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

// The user leaves the file name, as Tab or a click elsewhere does.
void LeaveFileName(HWND dialog) {
    // SetDlgItemTextW does not move the focus, so the notification is sent by hand. It makes the
    // dialog look into the file and, where it finds titles or cards, show the mapping.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_EXCHANGE_FILE_NAME, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_EXCHANGE_FILE_NAME)));
}

bool Ticked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

TEST_F(ImportExportDlgTest, FilesOfContactsShowTheirMappingBeforeAnythingIsWritten) {
    const std::vector<ListedRecord> bookAtStart = {
        Entry(L"Ann", L"030 1", L"Acme", L"555 1", L"ann@example.com", 42),
        Entry(L"Bob", L"040 2")};
    const std::wstring outlook = m_folder.File(L"contacts.csv");
    WriteBytes(outlook, ContactFixtureBytes(L"outlook.csv"));
    // One line for each field of the book that the file can fill, with the file's own column
    // names. "First Name + Last Name" are joined, which makes "Ann Lee" below. The last line
    // counts the columns that are left out.
    const std::vector<std::wstring> outlookMapping = {
        L"Name: First Name + Last Name",
        L"Fax number: Business Fax, Other Fax, Home Fax",
        L"Organization: Company",
        L"Phone number: Business Phone, Business Phone 2, Primary Phone, Company Main Telephone, "
        L"Home Phone, Home Phone 2, Mobile Phone, Other Phone",
        L"E-mail address: E-mail Address, E-mail 2 Address, E-mail 3 Address",
        L"Groups: Categories",
        L"44 other columns are not imported."};
    // Detected, shown, and cancelled: nothing is written.
    EXPECT_EQ(RunDialog(CImportExportDlg::kImport,
                        [&](HWND dialog) {
                            // Without a file there is nothing to detect, so the dialog opens with
                            // the usual field list.
                            EXPECT_FALSE(Ticked(dialog, IDC_TITLE_LINE));
                            EXPECT_FALSE(Visible(dialog, IDC_COLUMN_MAPPING));
                            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, outlook.c_str());
                            LeaveFileName(dialog);
                            EXPECT_TRUE(Ticked(dialog, IDC_TITLE_LINE));
                            // The mapping takes the place of the field list, so the list and its
                            // move buttons must go when it comes, and return when the title line
                            // is unticked.
                            EXPECT_TRUE(Visible(dialog, IDC_COLUMN_MAPPING));
                            EXPECT_FALSE(Visible(dialog, IDC_FIELD_LIST));
                            EXPECT_FALSE(Visible(dialog, IDC_MOVE_FIELD_UP));
                            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_FIELDS_LABEL)),
                                      LoadText(IDS_MAPPING_LABEL).str());
                            EXPECT_EQ(MappingShown(dialog), outlookMapping);
                            // Lets the waiting paint messages through, so the picture shows the
                            // controls after the change.
                            PumpMessagesFor(200);
                            SaveScreenshot(dialog, L"import-mapping-enu");
                            // Unticked, the first line is data and the fields are
                            // chosen as before.
                            SendDlgItemMessageW(dialog, IDC_TITLE_LINE, BM_CLICK, 0, 0);
                            EXPECT_FALSE(Ticked(dialog, IDC_TITLE_LINE));
                            EXPECT_TRUE(Visible(dialog, IDC_FIELD_LIST));
                            EXPECT_FALSE(Visible(dialog, IDC_COLUMN_MAPPING));
                            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_FIELDS_LABEL)),
                                      LoadText(IDS_FIELDS_LABEL).str());
                        }),
              IDCANCEL);
    // The script ended without OK, so showing the mapping must have left the book as it was.
    EXPECT_EQ(BookEntries(), bookAtStart);
    EXPECT_TRUE(Raised().empty());

    // OK imports what the mapping showed, with the summary.
    EXPECT_EQ(RunDialog(CImportExportDlg::kImport,
                        [&](HWND dialog) {
                            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, outlook.c_str());
                            LeaveFileName(dialog);
                            Click(dialog, IDOK);
                        }),
              IDOK);
    // Three of the five contacts are expected beside the two old entries. Ann Lee counts as new
    // although the book has an Ann with the same e-mail address.
    std::vector<ListedRecord> expected = bookAtStart;
    expected.push_back(
        Entry(L"Ann Lee", L"+1 555 0100", L"Acme, Inc.", L"+1 555 0101", L"ann@example.com"));
    expected.push_back(Entry(L"Bo Chen", L"+1 555 0200", L"", L"+1 555 0202"));
    expected.push_back(Entry(L"Dee", L"0301234"));
    EXPECT_EQ(BookEntries(), Sorted(expected));
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0].caption, L"Import Entries");
    // Compares just the beginning of the text: 3 of 5 were imported, and 1 of the other 2 had no
    // fax number. The reason for the second one follows in the part that is not compared.
    EXPECT_TRUE(Raised()[0].text.starts_with(
        L"3 of 5 contacts were imported.\n\n1 of these 2 contacts have no fax number.\n\n"));

    // A .vcf typed and confirmed at once: the first OK shows the mapping, the
    // second imports.
    OpenDocument(BookKind::Current, SampleBook());
    const std::wstring cards = m_folder.File(L"cards.vcf");
    WriteBytes(cards, ContactFixtureBytes(L"v21.vcf"));
    EXPECT_EQ(RunDialog(CImportExportDlg::kImport,
                        [&](HWND dialog) {
                            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, cards.c_str());
                            // The file name was not left before OK, so the user has not seen the
                            // mapping yet. This OK shows it and imports nothing, which the next
                            // two checks confirm.
                            Click(dialog, IDOK);
                            EXPECT_TRUE(IsWindow(dialog));
                            EXPECT_EQ(BookEntries(), bookAtStart);
                            EXPECT_TRUE(Visible(dialog, IDC_COLUMN_MAPPING));
                            // Cards have neither a title line nor delimiters, so these choices are
                            // disabled.
                            EXPECT_FALSE(Enabled(dialog, IDC_TITLE_LINE));
                            EXPECT_FALSE(Enabled(dialog, IDC_FIELD_DELIMITER));
                            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_FIELDS_LABEL)),
                                      LoadText(IDS_VCARD_MAPPING_LABEL).str());
                            EXPECT_EQ(MappingShown(dialog).front(), L"Name: FN, N");
                            Click(dialog, IDOK);
                        }),
              IDOK);
    // The two sample entries and two from the cards. No notice was raised, as nothing had to be
    // left out.
    EXPECT_EQ(BookEntries().size(), 4u);
    EXPECT_TRUE(Raised().empty());

    // vCard by its first line, whatever the name; titles without a fax column
    // are refused.
    const struct {
        std::string bytes;
        std::wstring notice;
        INT_PTR result;
    } cases[] = {
        {ContactFixtureBytes(L"v30.vcf"),
         L"2 of 3 contacts were imported.\n\n1 of these 1 contacts have no fax number.", IDOK},
        {"Name,Company\r\nCy,Acme\r\n", LoadText(IDS_IMPORT_FAX_FIELD_REQUIRED).str(), IDCANCEL},
    };
    const std::wstring file = m_folder.File(L"contacts.txt");
    for (const auto& c : cases) {
        OpenDocument(BookKind::Current, SampleBook());
        WriteBytes(file, c.bytes);
        EXPECT_EQ(RunDialog(CImportExportDlg::kImport,
                            [&](HWND dialog) {
                                SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, file.c_str());
                                LeaveFileName(dialog);
                                Click(dialog, IDOK);
                            }),
                  c.result);
        ASSERT_EQ(Raised().size(), 1u);
        EXPECT_EQ(Raised()[0].text, c.notice);
    }
}

TEST_F(ImportExportDlgTest, TheMappingFitsAndMirrorsInEachLanguage) {
    const std::wstring google = m_folder.File(L"google.csv");
    WriteBytes(google, ContactFixtureBytes(L"google.csv"));
    for (const wchar_t* language : {L"DEU", L"HEB"}) {
        ASSERT_TRUE(LoadTextLibraryForTests(language));
        RunDialog(CImportExportDlg::kImport, [&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, google.c_str());
            LeaveFileName(dialog);
            EXPECT_TRUE(Ticked(dialog, IDC_TITLE_LINE));
            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_TITLE_LINE)),
                      LoadText(IDS_TITLE_LINE).str());
            // The field's label follows the language, while the column names stay as they are
            // written in the file.
            EXPECT_EQ(MappingShown(dialog).front(),
                      LoadText(IDS_FIELD_NAME) + L": Name, Given Name + Family Name");
            // The new texts fit their controls.
            for (const auto& [id, textId] :
                 {std::pair{IDC_TITLE_LINE, IDS_TITLE_LINE},
                  std::pair{IDC_FIELDS_LABEL, IDS_MAPPING_LABEL},
                  std::pair{IDC_FIELDS_LABEL, IDS_VCARD_MAPPING_LABEL}}) {
                // The label control is measured twice, because it shows one text for files with
                // titles and another for cards. The second one is checked here without opening a
                // vCard file.
                HWND control = GetDlgItem(dialog, id);
                RECT box{};
                // A client rectangle starts at 0, so box.right is the width.
                GetClientRect(control, &box);
                const WindowDc dc(control);
                // A fresh device context has the system's default font selected. The control's own
                // font has to be chosen first, or the width measured would not be the one shown.
                const SelectScope font(
                    dc.Get(), reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
                SIZE size{};
                const CQuorvelString text = LoadText(textId);
                GetTextExtentPoint32W(dc.Get(), text.c_str(), text.GetLength(), &size);
                // A check box gives its box and gap about 16 pixels.
                EXPECT_LE(size.cx + (id == IDC_TITLE_LINE ? 16 : 0), box.right) << id;
            }
            PumpMessagesFor(200);
            SaveScreenshot(dialog, std::wstring(L"import-mapping-") +
                                       (std::wstring(language) == L"HEB" ? L"heb" : L"deu"));
        });
    }
    // The loaded language outlasts this test, so the default is put back for whatever runs next in
    // the same process.
    ASSERT_TRUE(LoadTextLibraryForTests());
}

TEST_F(ImportExportDlgTest, ExportToAVCardFileWritesCardsWithGroups) {
    const std::wstring cards = m_folder.File(L"book.vcf");
    EXPECT_EQ(RunDialog(CImportExportDlg::kExport,
                        [&](HWND dialog) {
                            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, cards.c_str());
                            Click(dialog, IDOK);
                        }),
              IDOK);
    // The .vcf extension alone selects the format; no other choice was made in the dialog.
    const std::string bytes = FileBytes(cards);
    EXPECT_TRUE(bytes.starts_with("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n")) << bytes;
    // Groups of the book are written as categories of the card, so Ann's card names the group
    // Sales.
    EXPECT_NE(bytes.find("CATEGORIES:Sales\r\n"), std::string::npos);
    // A name that has an extension is used as it is, so there must be no "book.vcf.csv".
    EXPECT_EQ(GetFileAttributesW((cards + L".csv").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ImportExportDlgTest, TheTitleLineIsLookedForWithTheDelimitersChosen) {
    const std::wstring file = m_folder.File(L"tabs.txt");
    // Tabs separate the fields, while the dialog starts with the comma. Read that way the first
    // line is a single field, "Name\tFax", which is no known title.
    WriteBytes(file, "Name\tFax\r\nCy\t5\r\n");
    EXPECT_EQ(RunDialog(CImportExportDlg::kImport,
                        [&](HWND dialog) {
                            SetDlgItemTextW(dialog, IDC_EXCHANGE_FILE_NAME, file.c_str());
                            LeaveFileName(dialog);
                            EXPECT_FALSE(Ticked(dialog, IDC_TITLE_LINE));
                            // Choosing the tab makes the dialog look at the first line again, and
                            // now it finds the titles Name and Fax.
                            Choose(dialog, IDC_FIELD_DELIMITER, 1);
                            EXPECT_TRUE(Ticked(dialog, IDC_TITLE_LINE));
                            EXPECT_EQ(
                                MappingShown(dialog),
                                (std::vector<std::wstring>{L"Name: Name", L"Fax number: Fax"}));
                            // The user's choice stands while the delimiters stay.
                            SendDlgItemMessageW(dialog, IDC_TITLE_LINE, BM_CLICK, 0, 0);
                            // The tab is chosen already, so this changes nothing and must not
                            // bring back the tick that the user has just removed.
                            Choose(dialog, IDC_FIELD_DELIMITER, 1);
                            EXPECT_FALSE(Ticked(dialog, IDC_TITLE_LINE));
                            EXPECT_TRUE(Visible(dialog, IDC_FIELD_LIST));
                            Click(dialog, IDOK);
                        }),
              IDOK);
    // Unticked, the first line is a record like any other.
    ASSERT_EQ(Raised().size(), 1u);
    // "Name\tFax" is now read as an entry, and "Fax" is not a valid fax number, so 1 of the 2
    // records is left out.
    EXPECT_TRUE(Raised()[0].text.starts_with(L"1 of 2 records were not imported."));
    // Ann, Bob and the new entry Cy.
    EXPECT_EQ(BookEntries().size(), 3u);
}

} // namespace

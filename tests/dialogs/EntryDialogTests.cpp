// The entry dialog on the main window's document over real books: what each
// mode shows, what a user may type, and what lands in the book file.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DialogInput.h"
#include "TextLibrary.h"
#include "UserTurn.h"
#include "app/AppGlobals.h"
#include "dialogs/EntryRules.h"
#include "dialogs/PhonebookEntryDlg.h"
#include "document/Phonebook.h"
#include "mainwindow/PhoneBookDlg.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"
#include "mainwindow/MainWindowOnBook.h"
#include "storage/DatabaseTestSupport.h"

namespace {

// Runs the entry dialog modally against phonebook files written for each test, checking its
// controls while it is open and the stored records afterwards. An inspector sees each caught
// window: for an entry dialog it schedules the test's turn, then posts Cancel, so that the modal
// run ends even when the turn left the dialog open. The turn must therefore be set before the
// dialog is run or a main window command is sent. What was stored is read through a second
// database on the same path. Two plain tests check the mailbox and missing-value rules without any
// window.
constexpr wchar_t kPlaceholder[] = L"(required)";

// Listed in name order: ann Jones, Bob Stone, Dora Lang, [Sales].
pbtool::BookText Contacts() {
    pbtool::BookText book;
    // File order differs from list order on purpose to note: Dora Lang is the first record here
    // but row 2 in the window, and the row numbers passed to Start count the sorted list.
    book.records.push_back(TextEntry(L"Dora Lang", L"020 3", L"Lang AG", L"dora@example.com"));
    book.records.push_back(TextEntry(L"ann Jones", L"030 1"));
    book.records.push_back(TextGroup(L"Sales", {{L"ann Jones", L"030 1"}}));
    book.records.push_back(TextEntry(L"Bob Stone", L"040 2"));
    return book;
}

std::wstring Field(HWND dialog, int id) {
    return WindowTextOf(GetDlgItem(dialog, id));
}

bool OkEnabled(HWND dialog) {
    return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
}

// Walks the control ids from name to mailbox, so these ids must stay consecutive in the resource
// header. The values come back as name, fax number, organization, phone number, e-mail address,
// mailbox.
std::vector<std::wstring> Fields(HWND dialog) {
    std::vector<std::wstring> values;
    for (int id = IDC_ENTRY_NAME; id <= IDC_ENTRY_MAILBOX; ++id) {
        values.push_back(Field(dialog, id));
    }
    return values;
}

// Fixture that drives a modal dialog from inside its own message loop. A test calls Start to open
// the main window and choose rows, then one of the Run methods, which return only when the dialog
// has closed.
class EntryDialogTest : public MainWindowOnBookTest {
protected:
    void SetUp() override {
        MainWindowOnBookTest::SetUp();
        // The entry dialog runs the test's turn once shown; notices get their
        // button, message boxes the queued answers.
        m_catcher.SetInspector([this](HWND window, const CaughtWindow& caught) {
            // The main window also reaches the inspector. It must be let through first, or it
            // could fall to the notice branch below and be sent a Cancel.
            if (window == m_window) {
                return true;
            }
            // The dialog is known by its name field and not by its title, so this also works when
            // the texts are German or Hebrew.
            if (GetDlgItem(window, IDC_ENTRY_NAME) != nullptr) {
                ActWhenShown(window, [this](HWND dialog) {
                    // Calls whatever turn is stored at that moment; an empty std::function would
                    // throw here. The Cancel after it is posted, not sent, so a dialog that the
                    // turn already ended with OK still returns IDOK.
                    m_turn(dialog);
                    // Still open after the turn: the user gives up.
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                });
                return true;
            }
            // False hands the message box back to the catcher, which answers it from the queue.
            // The test must have queued the answer before the box appears.
            if (caught.isMessageBox) {
                return false;
            }
            // The notice's one button: its own id, or Cancel in the notice by ids.
            const int button =
                GetDlgItem(window, IDC_NOTICE_BUTTON) != nullptr ? IDC_NOTICE_BUTTON : IDCANCEL;
            // Posted so that the click is handled by the notice's own message loop once the
            // inspector has returned.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            return true;
        });
    }

    // The main window on the book, with those rows selected.
    void Start(const std::wstring& bookPath, std::initializer_list<int> selected = {},
               bool readOnly = false) {
        // The rows can be chosen only after the window has loaded the book, because they are
        // positions in its sorted list. A test may call Start again to get a window on another
        // book, mode or selection.
        StartMainWindow(bookPath, readOnly, false);
        SelectRows(selected);
    }

    // Runs the dialog on the main window's document; the turn acts in it.
    INT_PTR Run(CPhonebookEntryDlg& dialog, std::function<void(HWND)> turn) {
        // The dialog works on the live document of the main window, so it sees the selection made
        // there and its changes show in that list. The mode fields are the caller's to set before
        // this call.
        dialog.document = m_dialog->Document();
        // Stored before the run, because Run does not return until the dialog is closed and the
        // turn has to act in between.
        m_turn = std::move(turn);
        return dialog.Run(m_window);
    }
    INT_PTR RunNew(std::function<void(HWND)> turn) {
        CPhonebookEntryDlg dialog;
        dialog.isNew = true;
        return Run(dialog, std::move(turn));
    }
    INT_PTR RunOnSelected(bool readOnly, std::function<void(HWND)> turn) {
        // The dialog is not told which record to show; it takes the row selected in the document,
        // so Start must have selected one.
        CPhonebookEntryDlg dialog;
        dialog.isReadOnly = readOnly;
        return Run(dialog, std::move(turn));
    }

    std::vector<ListedRecord> Book(const std::wstring& path) {
        // A new database object for each call, so the result is what reached the file and not what
        // the main window's document holds in memory. This also works while the dialog is still
        // open.
        auto db = NewDatabase();
        EXPECT_TRUE(OpenAsCaller(*db, path, 1));
        return ListedBook(*db);
    }
    ListedRecord Entry(const std::wstring& path, const std::wstring& name) {
        for (const ListedRecord& record : Book(path)) {
            if (record.name == name) {
                return record;
            }
        }
        // No match gives a default record. Its empty name is how a test checks that an entry has
        // not been stored.
        return {};
    }

    std::vector<CaughtWindow> MessageBoxes() const {
        std::vector<CaughtWindow> boxes;
        for (const CaughtWindow& caught : Caught()) {
            // Caught windows also include dialogs and notices. The result covers all since the
            // last Clear, so a test that counts boxes per round clears the catcher first.
            if (caught.isMessageBox) {
                boxes.push_back(caught);
            }
        }
        return boxes;
    }
    // The captions of the notices raised, in order.
    std::vector<std::wstring> Notices() const {
        std::vector<std::wstring> captions;
        for (const CaughtWindow& caught : Caught()) {
            // The caption picks out the windows and their text is what is collected. The caption
            // is the English one, so this finds notices only while the English texts are loaded.
            if (!caught.isMessageBox && caught.caption == L"Missing Information") {
                captions.push_back(caught.text);
            }
        }
        return captions;
    }

    // Stays set after a run, and often holds references to a test's local variables. Set a new one
    // before another dialog can open.
    std::function<void(HWND)> m_turn;
};

} // namespace

TEST(EntryRules, MailboxesAreStoredAsNumbersFrom1To999) {
    // Leading digits decide: 12ab gives 12, while abc has none and gives 1. Results are then held
    // to 1 through 999, so 000 and -5 become 1 and 1000 becomes 999. The last case exceeds what 64
    // bits hold and must still end at 999. An empty text stays empty, which means no mailbox.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"0", L"1"},      {L"000", L"1"},
        {L"007", L"7"},    {L"42", L"42"},
        {L"1000", L"999"}, {L"abc", L"1"},
        {L"12ab", L"12"},  {L"", L""},
        {L"-5", L"1"},     {L"99999999999999999999", L"999"},
    };
    for (const auto& [typed, stored] : cases) {
        EXPECT_STREQ(NormalizeMailbox(typed).c_str(), stored) << typed;
    }
}

TEST(EntryRules, PlaceholderBlanksAndEmptyParenthesesCountAsMissing) {
    // Only the empty parentheses tell the two rules apart: they are a possible name but no fax
    // number. The placeholder counts in any letter case, but only as the whole text, so (required)
    // 1 is a value.
    const struct {
        const wchar_t* text;
        bool nameMissing;
        bool faxMissing;
    } cases[] = {
        {L"", true, true},
        {L"  ", true, true},
        {L"(required)", true, true},
        {L"(REQUIRED)", true, true},
        {L"()", false, true},
        {L"Ann", false, false},
        {L"(required) 1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsRequiredValueMissing(c.text, kPlaceholder), c.nameMissing) << c.text;
        EXPECT_EQ(IsFaxNumberMissing(c.text, kPlaceholder), c.faxMissing) << c.text;
    }
}

TEST_F(EntryDialogTest, NewEntryNeedsANameAndAFaxNumberBeforeOkAndStoresWhatWasTyped) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path);
    const INT_PTR result = RunNew([](HWND dialog) {
        EXPECT_EQ(WindowTextOf(dialog), L"New Entry");
        EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME), kPlaceholder);
        EXPECT_EQ(Field(dialog, IDC_ENTRY_FAX_NUMBER), kPlaceholder);
        // Browsing and the personal copy belong to existing entries or special modes, so a plain
        // new entry hides both.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_ENTRY_NEXT)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_ENTRY_PERSONAL_COPY)));
        EXPECT_FALSE(OkEnabled(dialog));

        // The brackets and the bar are refused key by key as they are typed, so the other
        // characters close up to Eve Night.
        TypeInto(dialog, IDC_ENTRY_NAME, L"Eve [Night]|");
        EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME), L"Eve Night");
        EXPECT_FALSE(OkEnabled(dialog));
        // Empty parentheses count as no number, and the placeholder is expected back at once,
        // without leaving the field.
        TypeInto(dialog, IDC_ENTRY_FAX_NUMBER, L"()");
        EXPECT_EQ(Field(dialog, IDC_ENTRY_FAX_NUMBER), kPlaceholder);
        EXPECT_FALSE(OkEnabled(dialog));
        // The x is not accepted in a fax number, so +49 (30) 55-1 is what remains and is stored.
        // With the name already given, this completes the entry and enables OK.
        TypeInto(dialog, IDC_ENTRY_FAX_NUMBER, L"+49 (30) 55-1x");
        EXPECT_TRUE(OkEnabled(dialog));

        // A name emptied and left shows the placeholder again.
        TypeInto(dialog, IDC_ENTRY_NAME, L"\b");
        // One backspace was enough because TypeInto selects the whole text first. It is leaving
        // the field that brings the placeholder back.
        Leave(dialog);
        EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME), kPlaceholder);
        EXPECT_FALSE(OkEnabled(dialog));
        TypeInto(dialog, IDC_ENTRY_NAME, L"Eve Night");

        // The bar is dropped from the optional fields too: the record checked below holds
        // NightOwls and 5557.
        TypeInto(dialog, IDC_ENTRY_ORGANIZATION, L"Night|Owls");
        TypeInto(dialog, IDC_ENTRY_PHONE_NUMBER, L"555|7");
        TypeInto(dialog, IDC_ENTRY_EMAIL_ADDRESS, L"eve@example.com");
        // The field takes three characters, so the 1 is refused and 007 stays. Leaving the field
        // then turns it into 7, the number that is stored.
        TypeInto(dialog, IDC_ENTRY_MAILBOX, L"0071");
        EXPECT_EQ(Field(dialog, IDC_ENTRY_MAILBOX), L"007");
        Leave(dialog);
        EXPECT_EQ(Field(dialog, IDC_ENTRY_MAILBOX), L"7");
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Entry(path, L"Eve Night"),
              (ListedRecord{L"Eve Night", L"+49 (30) 55-1", L"NightOwls", L"5557",
                            L"eve@example.com", 7, kRecordKindEntry}));
    // The new entry is in the main window's list at once.
    HWND list = GetDlgItem(m_window, IDC_PHONEBOOK_LIST);
    // LVFI_STRING compares the whole text of the row. The -1 passed as the start means from the
    // top, and a -1 returned means not found.
    LVFINDINFOW find{};
    find.flags = LVFI_STRING;
    find.psz = L"Eve Night";
    EXPECT_NE(ListView_FindItem(list, -1, &find), -1);
}

TEST_F(EntryDialogTest, FieldsTakeNoMoreThanTheirLengths) {
    Start(MakeBook(BookKind::Current, Contacts()));
    RunNew([](HWND dialog) {
        // Seventy digits are longer than each limit, and a digit is accepted in every one of these
        // fields, so only the length can stop the typing. The keys go in as WM_CHAR because an
        // edit control's text limit binds typing but not SetWindowText.
        const std::pair<int, size_t> limits[] = {
            {IDC_ENTRY_NAME, 31},          {IDC_ENTRY_FAX_NUMBER, 46},
            {IDC_ENTRY_ORGANIZATION, 59},  {IDC_ENTRY_PHONE_NUMBER, 46},
            {IDC_ENTRY_EMAIL_ADDRESS, 59}, {IDC_ENTRY_MAILBOX, 3},
        };
        for (const auto& [id, limit] : limits) {
            TypeInto(dialog, id, std::wstring(70, L'1'));
            EXPECT_EQ(Field(dialog, id).size(), limit) << id;
        }
    });
}

TEST_F(EntryDialogTest, AnInvalidEmailAddressIsKeptOnYesAndEmptiedOnNo) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path);
    // Both rounds share one book and one fax number. The names differ so that the second entry is
    // not a duplicate of the first.
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        m_catcher.Clear();
        // Queued before the run, as the question comes up inside the OK press and that press does
        // not return until it is answered.
        m_catcher.QueueAnswers({answer});
        const std::wstring name = answer == IDYES ? L"Yes Man" : L"No Man";
        const INT_PTR result = RunNew([&](HWND dialog) {
            TypeInto(dialog, IDC_ENTRY_NAME, name);
            TypeInto(dialog, IDC_ENTRY_FAX_NUMBER, L"123");
            TypeInto(dialog, IDC_ENTRY_EMAIL_ADDRESS, L"man@");
            Press(dialog, IDOK);
            if (answer == IDNO) {
                // Open still, the address gone, nothing stored yet.
                EXPECT_EQ(Field(dialog, IDC_ENTRY_EMAIL_ADDRESS), L"");
                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_ENTRY_NAME));
                EXPECT_EQ(Entry(path, name).name, L"");
                // The address is empty now, so this second OK asks nothing and stores the entry.
                // That is why one question is expected in both rounds.
                Press(dialog, IDOK);
            }
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(Entry(path, name).emailAddress, answer == IDYES ? L"man@" : L"");
        const std::vector<CaughtWindow> questions = MessageBoxes();
        ASSERT_EQ(questions.size(), 1u);
        const CaughtWindow& question = questions[0];
        EXPECT_EQ(question.caption, L"Check E-mail Address");
        EXPECT_NE(question.text.find(L"man@"), std::wstring::npos);
        EXPECT_EQ(question.flags & (MB_YESNO | MB_ICONQUESTION), UINT(MB_YESNO | MB_ICONQUESTION));
    }
}

TEST_F(EntryDialogTest, ArrowsStoreAChangeOnTheWaySkipGroupsAndWrapAround) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    // Row 2 is Dora Lang, the last entry, with only the group Sales below her. Next must therefore
    // both skip a row and wrap.
    Start(path, {2});
    const INT_PTR result = RunOnSelected(false, [&](HWND dialog) {
        EXPECT_EQ(WindowTextOf(dialog), L"Phonebook Entry");
        EXPECT_EQ(Fields(dialog), (std::vector<std::wstring>{L"Dora Lang", L"020 3", L"Lang AG",
                                                             L"", L"dora@example.com", L""}));
        EXPECT_TRUE(OkEnabled(dialog));
        // Changed but not confirmed with OK. The arrow press stores it, which the file read inside
        // the turn shows.
        TypeInto(dialog, IDC_ENTRY_PHONE_NUMBER, L"555 9");
        // Next from the last entry passes the group and starts again at the top.
        Press(dialog, IDC_ENTRY_NEXT);
        EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME), L"ann Jones");
        EXPECT_EQ(Entry(path, L"Dora Lang").phoneNumber, L"555 9");
        // From row 0, Previous wraps to the bottom, passes the group in row 3 and stops at row 2
        // again.
        Press(dialog, IDC_ENTRY_PREVIOUS);
        EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME), L"Dora Lang");
        EXPECT_EQ(Field(dialog, IDC_ENTRY_PHONE_NUMBER), L"555 9");
        Press(dialog, IDC_ENTRY_PREVIOUS);
        EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME), L"Bob Stone");
        // The arrows move the document's selection along with the fields: after the second
        // Previous both are at Bob Stone, row 1.
        EXPECT_EQ(m_dialog->Document()->SelectedIndex(), 1);
    });
    // The turn left the dialog open, so it ends with Cancel. That does not undo the phone number
    // the arrow already stored.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(Notices().empty());

    // An entry whose only neighbour is a group stays shown.
    const std::wstring lonely = MakeBook(
        BookKind::Current,
        pbtool::BookText{{TextEntry(L"Solo", L"1"), TextGroup(L"Team", {{L"Solo", L"1"}})}},
        L"lonely.xpb2");
    // Solo is row 0 and the group row 1. Either arrow skips the group, wraps and lands on Solo
    // again, and must not loop or blank the fields.
    Start(lonely, {0});
    RunOnSelected(false, [](HWND dialog) {
        for (int arrow : {IDC_ENTRY_NEXT, IDC_ENTRY_PREVIOUS}) {
            Press(dialog, arrow);
            EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME), L"Solo");
        }
    });
}

TEST_F(EntryDialogTest, AnEmptiedRequiredFieldIsNeverStoredAsItsPlaceholder) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    // Taken before the window opens the book and compared after both rounds, so any write at all
    // would show, even one that left the entry looking the same.
    const std::string before = FileBytes(path);
    Start(path, {1});
    for (int field : {IDC_ENTRY_NAME, IDC_ENTRY_FAX_NUMBER}) {
        SCOPED_TRACE(field);
        m_catcher.Clear();
        const INT_PTR result = RunOnSelected(false, [&](HWND dialog) {
            TypeInto(dialog, field, L"\b");
            Leave(dialog);
            EXPECT_EQ(Field(dialog, field), kPlaceholder);
            // The arrows refuse to store it and keep the entry shown.
            Press(dialog, IDC_ENTRY_NEXT);
            EXPECT_EQ(Field(dialog, field), kPlaceholder);
            EXPECT_EQ(m_dialog->Document()->SelectedIndex(), 1);
            // So does OK, were it pressed while enabled.
            EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
            // Press takes no click on a disabled button, which is why OK had to be enabled by hand
            // to reach the check behind it.
            Press(dialog, IDOK);
        });
        EXPECT_EQ(result, IDCANCEL);
        const std::wstring missing =
            field == IDC_ENTRY_NAME ? L"The entry has no name." : L"The entry has no fax number.";
        // One notice from the arrow and one from OK; Clear at the start of the round keeps the
        // first field's notices out. The size is asserted because the next line indexes the
        // result.
        ASSERT_EQ(Notices().size(), 2u);
        EXPECT_EQ(Notices()[0].find(missing), 0u);
    }
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(EntryDialogTest, ADuplicateIsRefusedAndTheDialogStaysOpen) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    const std::string before = FileBytes(path);
    Start(path);
    // Kept outside the turn to compare with the notice's owner later. The dialog is gone by then,
    // so the handle is only compared, never used as a window.
    HWND entryDialog = nullptr;
    const INT_PTR result = RunNew([&](HWND dialog) {
        entryDialog = dialog;
        // Name and fax number both equal those of a stored entry, which makes this a duplicate.
        TypeInto(dialog, IDC_ENTRY_NAME, L"Bob Stone");
        TypeInto(dialog, IDC_ENTRY_FAX_NUMBER, L"040 2");
        Press(dialog, IDOK);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_ENTRY_NAME));
    });
    EXPECT_EQ(result, IDCANCEL);
    bool told = false;
    for (const CaughtWindow& caught : Caught()) {
        if (caught.text.find(DuplicateEntryText(L"Bob Stone", L"040 2")) == 0) {
            told = true;
            // The notice holds the dialog in front, not the main window behind it.
            EXPECT_EQ(caught.owner, entryDialog);
        }
    }
    // Without this the loop would pass when no notice came up at all, as its owner check runs only
    // for a match.
    EXPECT_TRUE(told);
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(EntryDialogTest, ViewModeShowsEntriesButNeverStores) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    const std::string before = FileBytes(path);
    Start(path, {0}, true);
    const INT_PTR result = RunOnSelected(true, [](HWND dialog) {
        EXPECT_EQ(WindowTextOf(dialog), L"Phonebook Entry");
        EXPECT_TRUE(GetWindowLongPtrW(GetDlgItem(dialog, IDC_ENTRY_NAME), GWL_STYLE) & ES_READONLY);
        // ES_READONLY stops typing but not SetDlgItemText. The field really differs from the
        // record, so a Next or OK that stored would change the file.
        SetDlgItemTextW(dialog, IDC_ENTRY_ORGANIZATION, L"Changed");
        Press(dialog, IDC_ENTRY_NEXT);
        EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME), L"Bob Stone");
        // In edit mode an address like this would raise the question. Viewing has to skip the
        // check as well as the write, so no message box is expected.
        SetDlgItemTextW(dialog, IDC_ENTRY_EMAIL_ADDRESS, L"not an address");
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(EntryDialogTest, TheEntryIsCopiedIntoThePersonalPhonebookMadeWhenMissing) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    const std::wstring personal = m_folder.File(L"My Documents\\default.pb");
    // Viewing an entry of a shared book, then editing one of a book the
    // window holds from a network location.
    Start(path, {0}, true);
    CPhonebookEntryDlg view;
    view.isReadOnly = true;
    view.offerPersonalCopy = true;
    view.personalBookPath = personal.c_str();
    EXPECT_EQ(Run(view,
                  [](HWND dialog) {
                      EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_ENTRY_PERSONAL_COPY)));
                      // CheckDlgButton sets the box without sending a click, so the choice counts
                      // only because OK reads the state of the box.
                      CheckDlgButton(dialog, IDC_ENTRY_PERSONAL_COPY, BST_CHECKED);
                      Press(dialog, IDOK);
                  }),
              IDOK);
    // Exactly one record: the entry shown, without the group it belongs to. An entry without a
    // mailbox is listed with 0.
    EXPECT_EQ(Book(personal), (std::vector<ListedRecord>{
                                  {L"ann Jones", L"030 1", L"", L"", L"", 0, kRecordKindEntry}}));

    Start(path, {2});
    m_catcher.Clear();
    // The address dora@lang is doubtful enough to be asked about. Only one answer is queued, for
    // one question.
    m_catcher.QueueAnswers({IDYES});
    CPhonebookEntryDlg edit;
    edit.offerPersonalCopy = true;
    edit.personalBookPath = personal.c_str();
    EXPECT_EQ(Run(edit,
                  [](HWND dialog) {
                      TypeInto(dialog, IDC_ENTRY_EMAIL_ADDRESS, L"dora@lang");
                      CheckDlgButton(dialog, IDC_ENTRY_PERSONAL_COPY, BST_CHECKED);
                      Press(dialog, IDOK);
                  }),
              IDOK);
    // One question, and its answer holds for both books.
    EXPECT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(Entry(path, L"Dora Lang").emailAddress, L"dora@lang");
    EXPECT_EQ(Entry(personal, L"Dora Lang").emailAddress, L"dora@lang");
    // The copy was added to the personal book made by the first half; ann Jones is still in it.
    EXPECT_EQ(Book(personal).size(), 2u);
}

TEST_F(EntryDialogTest, ShowsItsTextsInEachLanguageAndMirroredInHebrew) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    for (const wchar_t* language : {L"ENU", L"DEU", L"HEB"}) {
        SCOPED_TRACE(language);
        // The language must be loaded before Start, since the windows take their texts when they
        // are created.
        ASSERT_TRUE(LoadTextLibraryForTests(language));
        const bool hebrew = std::wstring(language) == L"HEB";
        Start(path, {2});
        RunOnSelected(false, [&](HWND dialog) {
            EXPECT_EQ(WindowTextOf(dialog), LoadText(IDS_ENTRY_TITLE).str());
            EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME_LABEL), LoadText(IDS_NAME_LABEL).str());
            EXPECT_EQ(Field(dialog, IDC_ENTRY_MAILBOX_LABEL), LoadText(IDS_MAILBOX_LABEL).str());
            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDCANCEL)),
                      LoadText(IDS_CANCEL_BUTTON).str());
            EXPECT_EQ((GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, hebrew);
            SaveScreenshot(dialog, std::wstring(L"entry-edit-") + language);
        });
        // Started again without a selection, as the new entry mode needs no row.
        Start(path);
        RunNew([&](HWND dialog) {
            EXPECT_EQ(WindowTextOf(dialog), LoadText(IDS_NEW_ENTRY).str());
            EXPECT_EQ(Field(dialog, IDC_ENTRY_NAME),
                      LoadText(IDS_REQUIRED_FIELD_PLACEHOLDER).str());
            SaveScreenshot(dialog, std::wstring(L"entry-new-") + language);
        });
    }
    // Back to the default texts, because other tests compare with English literals.
    ASSERT_TRUE(LoadTextLibraryForTests());
}

namespace {

// How a user asks the main window for the entry dialog.
enum class Ask { EditButton, CtrlE, DoubleClick, NewEntryButton, CtrlR };

// What the main window opened: nothing when the title is empty.
struct Opened {
    std::wstring title;
    std::wstring name;
    bool readOnly = false;
    bool copyOffered = false;
    // Compares all four fields, so one check covers the title, the entry shown, the mode and the
    // copy box.
    bool operator==(const Opened&) const = default;
};

} // namespace

TEST_F(EntryDialogTest, MainWindowCommandsOpenTheDialogInTheModeTheBookAllows) {
    const std::wstring writable = MakeBook(BookKind::Current, Contacts());
    // 2500 entries are the size at which the main window refuses another record with its Phonebook
    // Full notice.
    const std::wstring full = MakeBook(BookKind::Current, NumberedEntries(2500), L"full.xpb2");
    const Opened none;
    const Opened edit{L"Phonebook Entry", L"Bob Stone", false, false};
    const Opened view{L"Phonebook Entry", L"Bob Stone", true, true};
    const Opened added{L"New Entry", kPlaceholder, false, false};
    const Opened addedToShared{L"New Entry", kPlaceholder, false, true};
    // Row 1 is Entry 10 because the names sort as text: Entry 1, Entry 10, Entry 100 and so on.
    const Opened editFull{L"Phonebook Entry", L"Entry 10", false, false};
    const struct {
        // A reference, so that a case can be tied to the full book below by comparing addresses.
        const std::wstring& book;
        bool readOnly;
        Ask ask;
        Opened expected;
    } cases[] = {
        {writable, false, Ask::EditButton, edit},
        {writable, false, Ask::CtrlE, edit},
        {writable, false, Ask::DoubleClick, edit},
        {writable, false, Ask::NewEntryButton, added},
        {writable, false, Ask::CtrlR, added},
        // Read-only: entries are viewed; the disabled button adds nothing, the keys do.
        {writable, true, Ask::CtrlE, view},
        {writable, true, Ask::DoubleClick, view},
        {writable, true, Ask::NewEntryButton, none},
        {writable, true, Ask::CtrlR, addedToShared},
        // Full: entries open, a new one is refused before any dialog.
        {full, false, Ask::CtrlE, editFull},
        {full, false, Ask::NewEntryButton, none},
        {full, false, Ask::CtrlR, none},
    };
    HACCEL accelerators =
        LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
    ASSERT_NE(accelerators, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (&c - cases));
        Start(c.book, {1}, c.readOnly);
        // Cleared after Start, so that only windows raised by the command itself are counted.
        m_catcher.Clear();
        Opened opened;
        // Runs only when an entry dialog opens. Otherwise the fields keep their defaults, which is
        // how a case that expects none is checked.
        m_turn = [&](HWND dialog) {
            opened.title = WindowTextOf(dialog);
            opened.name = Field(dialog, IDC_ENTRY_NAME);
            opened.readOnly = (GetWindowLongPtrW(GetDlgItem(dialog, IDC_ENTRY_NAME), GWL_STYLE) &
                               ES_READONLY) != 0;
            opened.copyOffered = IsWindowVisible(GetDlgItem(dialog, IDC_ENTRY_PERSONAL_COPY));
        };
        const auto control = [&](WORD key) {
            // The keys go through the accelerator table and not through a button, so a disabled
            // button does not hold them back. This is the difference between the New Entry button
            // and Ctrl+R on a read-only book.
            PressControlKey(m_window, accelerators, GetDlgItem(m_window, IDC_PHONEBOOK_LIST), key);
        };
        switch (c.ask) {
        case Ask::EditButton:
            Press(m_window, IDC_EDIT_BUTTON);
            break;
        case Ask::CtrlE:
            control('E');
            break;
        case Ask::DoubleClick:
            DoubleClick(m_window, IDC_PHONEBOOK_LIST, 1);
            break;
        case Ask::NewEntryButton:
            Press(m_window, IDC_NEW_ENTRY_BUTTON);
            break;
        case Ask::CtrlR:
            control('R');
            break;
        }
        EXPECT_EQ(opened, c.expected);
        const bool fullNotice = !Caught().empty() && Caught().back().caption == L"Phonebook Full";
        // Only the two ways to add an entry to the full book may raise the notice; editing there
        // must not.
        EXPECT_EQ(fullNotice, &c.book == &full && c.ask != Ask::CtrlE);
    }

    // A group's row opens no entry dialog.
    Start(writable, {3});
    Opened opened;
    m_turn = [&](HWND dialog) { opened.title = WindowTextOf(dialog); };
    // The group dialog that opens has no entry name field, so the inspector cancels it through its
    // last branch without running the turn.
    Press(m_window, IDC_EDIT_BUTTON);
    EXPECT_EQ(opened, none);

    // Without exactly one row chosen there is nothing to edit: Ctrl+E and the
    // command open no empty dialog whose OK could never store.
    for (const auto& rows : {std::initializer_list<int>{}, std::initializer_list<int>{0, 1}}) {
        Start(writable, rows);
        m_catcher.Clear();
        opened = none;
        m_turn = [&](HWND dialog) { opened.title = WindowTextOf(dialog); };
        PressControlKey(m_window, accelerators, GetDlgItem(m_window, IDC_PHONEBOOK_LIST), 'E');
        // Sent as a menu would send it, past any disabled button, so the command itself has to
        // check the selection.
        SendMessageW(m_window, WM_COMMAND, IDM_EDIT, 0);
        EXPECT_EQ(opened, none);
        EXPECT_TRUE(Caught().empty());
    }
}

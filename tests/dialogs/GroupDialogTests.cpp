// The group dialog and the add-members dialog on the main window's document
// over real books: what they show, what a user can do in them, and what lands
// in the book file at OK (and nothing at Cancel).

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "DialogInput.h"
#include "TextLibrary.h"
#include "UserTurn.h"
#include "app/AppGlobals.h"
#include "dialogs/GroupRules.h"
#include "dialogs/PhonebookGroupDlg.h"
#include "document/Phonebook.h"
#include "mainwindow/MainWindowOnBook.h"
#include "mainwindow/PhoneBookDlg.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"
#include "storage/DatabaseTestSupport.h"

namespace {

// Drives the group dialog, and the add-members and entry dialogs opened from it, through nested
// modal runs on real phonebook files. Each kind of dialog has its own stored turn, which an
// inspector runs once the dialog is shown; it then posts Cancel so that an open dialog closes.
// Inner dialogs return before the outer turn goes on, so a test can check the outer list right
// after an inner one closes. Files are read through a separate database, because the dialogs'
// lists may hold changes not yet written. Two plain tests check the naming and member removal
// rules.
constexpr wchar_t kPlaceholder[] = L"(required)";
using Names = std::vector<std::wstring>;

// Listed in name order: ann Jones, Bob Stone, Dora Lang, [Sales], [Team].
pbtool::BookText Contacts() {
    pbtool::BookText book;
    // The file order differs from the list order. Rows are counted in the sorted list, while file
    // checks such as GroupNames follow the stored order.
    book.records.push_back(TextEntry(L"Dora Lang", L"020 3"));
    book.records.push_back(TextEntry(L"ann Jones", L"030 1"));
    book.records.push_back(
        TextGroup(L"Sales", {{L"ann Jones", L"030 1"}, {L"Dora Lang", L"020 3"}}));
    book.records.push_back(TextEntry(L"Bob Stone", L"040 2"));
    book.records.push_back(TextGroup(L"Team"));
    return book;
}
// The three entries take rows 0 to 2 and the groups follow. This holds for the small book only; in
// the full book the group is row 0.
constexpr int kSalesRow = 3;

// Column 0 of every row, top to bottom.
Names Rows(HWND list) {
    Names rows;
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        wchar_t text[64] = {};
        // The text is copied into a buffer of 64 characters, so a longer one would be cut to 63.
        ListView_GetItemText(list, row, 0, text, 64);
        rows.push_back(text);
    }
    return rows;
}

void SelectOnly(HWND list, std::initializer_list<int> rows) {
    // Item -1 stands for all rows, so the old selection is cleared first and an empty list of rows
    // leaves nothing selected. The list view notifies its dialog of these changes, which is how
    // the buttons that depend on the selection follow.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    for (int row : rows) {
        ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
    }
}

bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Fixture with one turn for each kind of dialog, since up to three can be open one above another:
// a group, its add-members dialog and an entry opened for viewing.
class GroupDialogTest : public MainWindowOnBookTest {
protected:
    using Turn = std::function<void(HWND)>;

    void SetUp() override {
        MainWindowOnBookTest::SetUp();
        // Each dialog runs its turn once shown and is given up (Cancel) when
        // the turn left it open; notices get their button, message boxes the
        // queued answers.
        m_catcher.SetInspector([this](HWND window, const CaughtWindow& caught) {
            if (window == m_window) {
                return true;
            }
            // The dialog is recognised by a control that only its kind holds, not by its title, so
            // this works in all languages. The pointers let the current turn be read when the
            // window appears and not when the inspector is set.
            for (const auto& [id, turn] : {std::pair{IDC_GROUP_NAME, &m_groupTurn},
                                           std::pair{IDC_AVAILABLE_ENTRIES, &m_addTurn},
                                           std::pair{IDC_ENTRY_NAME, &m_entryTurn}}) {
                if (GetDlgItem(window, id) != nullptr) {
                    // A copy, so the running turn stays whole even if a test stores another one
                    // meanwhile.
                    Turn act = *turn;
                    ActWhenShown(window, [act](HWND dialog) {
                        // An unset turn is allowed: the dialog is then simply cancelled.
                        if (act) {
                            act(dialog);
                        }
                        // Posted, so it comes after the turn. A dialog the turn already closed
                        // with OK keeps that result.
                        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    });
                    return true;
                }
            }
            if (caught.isMessageBox) {
                return false;
            }
            const int button =
                GetDlgItem(window, IDC_NOTICE_BUTTON) != nullptr ? IDC_NOTICE_BUTTON : IDCANCEL;
            // The notice's own loop handles this click after the inspector has returned; sending
            // it would act on the window while it is still being caught.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            return true;
        });
    }

    // The main window on the book, with those rows selected.
    void Start(const std::wstring& bookPath, std::initializer_list<int> selected = {},
               bool readOnly = false) {
        StartMainWindow(bookPath, readOnly, false);
        SelectRows(selected);
    }

    // The group dialog as the main window runs it: on the selected group, or new.
    INT_PTR RunGroup(bool isNew, Turn turn) {
        m_groupTurn = std::move(turn);
        CPhonebookGroupDlg dialog(0);
        // Prepare loads the group or the chosen entries from the document and can refuse. The -1
        // is no button id, so a test that expects IDOK or IDCANCEL fails instead of passing by
        // chance.
        if (!dialog.Prepare(m_dialog->Document(), isNew)) {
            return -1;
        }
        const INT_PTR result = dialog.Run(m_window);
        return result;
    }

    // Presses Add in the group dialog; the turn acts in the add-members dialog.
    void AddMembers(HWND groupDialog, Turn turn) {
        // The turn has to be stored before the press: Add opens a modal dialog, and Press returns
        // only when that one has closed. The caller can then check the group's member list
        // straight away.
        m_addTurn = std::move(turn);
        EXPECT_TRUE(Press(groupDialog, IDC_MEMBERS_ADD));
    }

    std::vector<ListedRecord> Book(const std::wstring& path) {
        auto db = NewDatabase();
        EXPECT_TRUE(OpenAsCaller(*db, path, 1));
        return ListedBook(*db);
    }
    Names GroupNames(const std::wstring& path) {
        Names names;
        for (const ListedRecord& record : Book(path)) {
            // Keeps the stored names, brackets included, in file order. A new group therefore
            // comes last.
            if (record.kind == kRecordKindGroup) {
                names.push_back(record.name);
            }
        }
        return names;
    }
    // The names of the group's members in the file, in member order.
    Names Members(const std::wstring& path, const std::wstring& group) {
        auto db = NewDatabase();
        EXPECT_TRUE(OpenAsCaller(*db, path, 1));
        RecordList records;
        db->Enumerate(records, true);
        for (const RecordHandle& record : records) {
            // Group names are stored in brackets, while callers pass the bare name, so Sales is
            // looked up as [Sales].
            if (record->IsGroup() && record->name == L"[" + group + L"]") {
                // GetGroupMembers takes no group; it answers for the selected record, so the group
                // must be selected first.
                EXPECT_TRUE(db->SelectRecordById(static_cast<uint16_t>(record->id)));
                RecordList members;
                db->GetGroupMembers(members);
                Names names;
                for (const ListedRecord& member : Listed(members)) {
                    names.push_back(member.name);
                }
                return names;
            }
        }
        // Fails the test explicitly, because an empty result alone would look like a group without
        // members.
        ADD_FAILURE() << "no group " << testing::PrintToString(group);
        return {};
    }

    std::vector<CaughtWindow> MessageBoxes() const {
        std::vector<CaughtWindow> boxes;
        for (const CaughtWindow& caught : Caught()) {
            if (caught.isMessageBox) {
                boxes.push_back(caught);
            }
        }
        return boxes;
    }

    Turn m_groupTurn;
    Turn m_addTurn;
    Turn m_entryTurn;
};

} // namespace

TEST(GroupRules, ANewGroupWithoutANameOfItsOwnGetsAGeneratedOne) {
    // An empty result tells the caller to generate a name. Blanks, the placeholder in any letter
    // case and brackets with nothing in them count as no name. Anything else passes through
    // unchanged, so [Team] keeps its brackets here and (required) 2 is a real name.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L""},           {L"   ", L""},          {kPlaceholder, L""},
        {L"(REQUIRED)", L""}, {L"[]", L""},           {L"[ ]", L""},
        {L"Team", L"Team"},   {L"[Team]", L"[Team]"}, {L"(required) 2", L"(required) 2"},
    };
    for (const auto& [typed, created] : cases) {
        EXPECT_STREQ(NewGroupName(typed, kPlaceholder).c_str(), created) << typed;
    }
}

TEST(GroupRules, OnlyMembersTheListShowedAndLostLeaveTheGroup) {
    // A member is removed when it is in the record, had a row and is no longer listed. With record
    // 1 2 3, shown 1 3 and nothing listed, 1 and 3 go and 2 stays. Ids that are only listed, like
    // 4 and 5, are additions and play no part. The result follows the record's order, as the last
    // case shows with 3 before 1.
    const struct {
        std::vector<uint16_t> record, shown, listed, removed;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {}},
        {{1, 2, 3}, {1, 2, 3}, {2}, {1, 3}},
        {{1, 2, 3}, {1, 2, 3}, {}, {1, 2, 3}},
        // 2 had no row (its fax number cannot be shown): it stays.
        {{1, 2, 3}, {1, 3}, {}, {1, 3}},
        {{}, {}, {4, 5}, {}},
        {{3, 1}, {1, 3}, {7}, {3, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MembersToRemove(c.record, c.shown, c.listed), c.removed);
    }
}

TEST_F(GroupDialogTest, ANewGroupStartsWithTheChosenEntriesAndIsStoredWithItsName) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    // ann Jones, Dora Lang and the group Sales chosen in the main window.
    Start(path, {0, 2, kSalesRow});
    const INT_PTR result = RunGroup(true, [](HWND dialog) {
        EXPECT_EQ(WindowTextOf(dialog), L"New Group ");
        EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_GROUP_NAME)), kPlaceholder);
        // The group stays out; the entries come in the reverse of their order.
        EXPECT_EQ(Rows(GetDlgItem(dialog, IDC_GROUP_MEMBERS)), (Names{L"Dora Lang", L"ann Jones"}));
        // Nothing is selected in the list yet, so there is nothing to remove.
        EXPECT_FALSE(Enabled(dialog, IDC_MEMBERS_REMOVE));
        TypeInto(dialog, IDC_GROUP_NAME, L"Friends");
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    // The new group is stored behind the two existing ones, with brackets put around the typed
    // name.
    EXPECT_EQ(GroupNames(path), (Names{L"[Sales]", L"[Team]", L"[Friends]"}));
    // A new group keeps its members in the order the dialog listed them, Dora Lang first.
    EXPECT_EQ(Members(path, L"Friends"), (Names{L"Dora Lang", L"ann Jones"}));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(GroupDialogTest, ANewGroupLeftWithoutANameGetsAGeneratedOne) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path, {1});
    // The first round leaves the placeholder untouched, the second empties the field with a
    // backspace and presses OK without leaving it. Both must lead to a generated name.
    for (const wchar_t* typed : {L"", L"\b"}) {
        const INT_PTR result = RunGroup(true, [&](HWND dialog) {
            if (*typed != L'\0') {
                TypeInto(dialog, IDC_GROUP_NAME, typed);
            }
            // Unlike the entry dialog, OK is enabled here without a name, as one can be generated.
            EXPECT_TRUE(Press(dialog, IDOK));
        });
        EXPECT_EQ(result, IDOK);
    }
    Names generated;
    for (const std::wstring& name : GroupNames(path)) {
        if (name.rfind(L"[New Group ", 0) == 0) {
            generated.push_back(name);
        }
    }
    // Asserted, because the next lines index both names.
    ASSERT_EQ(generated.size(), 2u);
    EXPECT_NE(generated[0], generated[1]);
    // Cuts off the brackets, as Members adds them itself: from [New Group 1], 13 characters,
    // position 1 and length 11 give New Group 1.
    EXPECT_EQ(Members(path, generated[0].substr(1, generated[0].size() - 2)),
              (Names{L"Bob Stone"}));
}

TEST_F(GroupDialogTest, AnExistingGroupIsRenamedAndItsMembersChangedAtOk) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path, {kSalesRow});
    const INT_PTR result = RunGroup(false, [&](HWND dialog) {
        EXPECT_EQ(WindowTextOf(dialog), L"Group Properties");
        EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_GROUP_NAME)), L"Sales");
        HWND members = GetDlgItem(dialog, IDC_GROUP_MEMBERS);
        EXPECT_EQ(Rows(members), (Names{L"ann Jones", L"Dora Lang"}));
        TypeInto(dialog, IDC_GROUP_NAME, L"Sales North");
        SelectOnly(members, {0});
        EXPECT_TRUE(Enabled(dialog, IDC_MEMBERS_REMOVE));
        EXPECT_TRUE(Press(dialog, IDC_MEMBERS_REMOVE));
        EXPECT_EQ(Rows(members), (Names{L"Dora Lang"}));
        // Removing took the selected row away and selected no other, so the button is disabled
        // again.
        EXPECT_FALSE(Enabled(dialog, IDC_MEMBERS_REMOVE));
        AddMembers(dialog, [](HWND add) {
            HWND available = GetDlgItem(add, IDC_AVAILABLE_ENTRIES);
            // The available entries are ann Jones, Bob Stone and Dora Lang, so row 1 is Bob Stone.
            SelectOnly(available, {1});
            EXPECT_TRUE(Press(add, IDC_MEMBERS_ADD));
            EXPECT_TRUE(Press(add, IDOK));
        });
        // Newly chosen members go to the top of the list, above those already there.
        EXPECT_EQ(Rows(members), (Names{L"Bob Stone", L"Dora Lang"}));
        // Nothing is written before OK.
        EXPECT_EQ(Members(path, L"Sales"), (Names{L"ann Jones", L"Dora Lang"}));
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(GroupNames(path), (Names{L"[Sales North]", L"[Team]"}));
    // The file order differs from the dialog's list: Dora Lang stayed in the group and keeps her
    // place, and Bob Stone was added behind her.
    EXPECT_EQ(Members(path, L"Sales North"), (Names{L"Dora Lang", L"Bob Stone"}));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(GroupDialogTest, AMemberWithoutARowStaysInTheGroup) {
    // A fax number with letters (imported from elsewhere) gives the entry no row.
    pbtool::BookText text = Contacts();
    // The letters in the number are what keeps this entry from getting a row. In the file it is
    // still an ordinary member of the group below.
    text.records.push_back(TextEntry(L"Call Centre", L"0800 CALL"));
    text.records.push_back(
        TextGroup(L"Support", {{L"Call Centre", L"0800 CALL"}, {L"Bob Stone", L"040 2"}}));
    const std::wstring path = MakeBook(BookKind::Current, text);
    Start(path);
    // The row is searched for instead of written as a number, because the extra records shift the
    // list.
    const Names rows = Rows(List());
    const auto support = std::find(rows.begin(), rows.end(), L"[Support]");
    ASSERT_NE(support, rows.end());
    SelectRows({static_cast<int>(support - rows.begin())});
    RunGroup(false, [](HWND dialog) {
        HWND members = GetDlgItem(dialog, IDC_GROUP_MEMBERS);
        EXPECT_EQ(Rows(members), (Names{L"Bob Stone"}));
        SelectOnly(members, {0});
        // Removes the one member that has a row. The other was not shown, so its absence from the
        // list must not count as removal, and it is the one left in the file.
        Press(dialog, IDC_MEMBERS_REMOVE);
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    EXPECT_EQ(Members(path, L"Support"), (Names{L"Call Centre"}));
}

TEST_F(GroupDialogTest, CancelWritesNothing) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    const std::string before = FileBytes(path);
    // In the second round a new group is started with only a group selected. Groups stay out of
    // the members, so there is no row 0 to select and Remove takes no click; the results of those
    // presses are not checked for that reason.
    for (bool isNew : {false, true}) {
        Start(path, {kSalesRow});
        const INT_PTR result = RunGroup(isNew, [&](HWND dialog) {
            TypeInto(dialog, IDC_GROUP_NAME, L"Renamed");
            SelectOnly(GetDlgItem(dialog, IDC_GROUP_MEMBERS), {0});
            Press(dialog, IDC_MEMBERS_REMOVE);
            AddMembers(dialog, [](HWND add) {
                SelectOnly(GetDlgItem(add, IDC_AVAILABLE_ENTRIES), {0, 1, 2});
                Press(add, IDC_MEMBERS_ADD);
                // OK here only passes the choice to the group dialog's list. Cancel in that dialog
                // must still drop it.
                Press(add, IDOK);
            });
            // Presses the real Cancel button and checks that it was taken, instead of leaving it
            // to the inspector.
            EXPECT_TRUE(Press(dialog, IDCANCEL));
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(FileBytes(path), before) << isNew;
    }
}

TEST_F(GroupDialogTest, BracketsNeverReachTheNameAndADuplicateNameIsRefused) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path, {kSalesRow});
    const std::string before = FileBytes(path);
    const INT_PTR refused = RunGroup(false, [&](HWND dialog) {
        // The typed brackets and bar are refused, which leaves Team, the name of another group in
        // the book. OK then has to refuse it as a duplicate.
        TypeInto(dialog, IDC_GROUP_NAME, L"[Te]am|");
        EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_GROUP_NAME)), L"Team");
        EXPECT_TRUE(Press(dialog, IDOK));
        // Told, and left open on the name.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_GROUP_NAME));
        TypeInto(dialog, IDC_GROUP_NAME, std::wstring(40, L'x'));
        // The field stops at 29 characters. With the two brackets of a stored group name that
        // makes 31, as many as an entry's name may have.
        EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_GROUP_NAME)).size(), 29u);
    });
    EXPECT_EQ(refused, IDCANCEL);
    bool told = false;
    for (const CaughtWindow& caught : Caught()) {
        // The notice must begin with the duplicate text; more may follow it.
        told = told || caught.text.find(DuplicateGroupText(L"Team")) == 0;
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(FileBytes(path), before);

    // Pasted brackets that reach OK are not stored.
    Start(path, {kSalesRow});
    const INT_PTR pasted = RunGroup(false, [](HWND dialog) {
        // Setting the text directly goes round the check on each key, as pasting may. The brackets
        // are then taken out at OK, so [Sales] West is stored as [Sales West].
        SetDlgItemTextW(dialog, IDC_GROUP_NAME, L"[Sales] West");
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    EXPECT_EQ(pasted, IDOK);
    EXPECT_EQ(GroupNames(path), (Names{L"[Sales West]", L"[Team]"}));
}

TEST_F(GroupDialogTest, MembersTheBookRefusesAtOkAreToldByName) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path, {kSalesRow});
    const INT_PTR result = RunGroup(false, [&](HWND dialog) {
        AddMembers(dialog, [](HWND add) {
            // Chooses Bob Stone, who is only in the dialog's list at this point and not yet in the
            // group's record.
            SelectOnly(GetDlgItem(add, IDC_AVAILABLE_ENTRIES), {1});
            Press(add, IDC_MEMBERS_ADD);
            Press(add, IDOK);
        });
        // Another program deletes Bob Stone before OK.
        auto other = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*other, path, 0));
        Pbe bob = other->InitPbe();
        // Looks the entry up by name and fax number and fills bob with the stored record, whose id
        // the removal needs. An ASSERT that fails here leaves only the turn, not the test; the
        // dialog is then cancelled and the result check below fails.
        ASSERT_EQ(other->GetRecord(bob, L"Bob Stone", L"040 2", pb::kNoId), pb::kErrorNone);
        ASSERT_EQ(other->RemoveRecord(static_cast<uint16_t>(bob.Id())), pb::kErrorNone);
        other->Close();
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    // A refused member does not keep the dialog open: the rest is stored, and the message box
    // tells who was left out.
    EXPECT_EQ(result, IDOK);
    const std::vector<CaughtWindow> boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Group Members Not Changed");
    EXPECT_EQ(boxes[0].text.find(L"These entries could not be added to the group Sales."), 0u);
    EXPECT_NE(boxes[0].text.find(L"\nBob Stone (040 2)"), std::wstring::npos);
    // Dora Lang was a member already and was not refused, so she must not be named.
    EXPECT_EQ(boxes[0].text.find(L"Dora Lang"), std::wstring::npos);
    // The icons share bits, and the warning's value includes the question mark's. The masked flags
    // are therefore compared with the whole value and not just tested for being non-zero.
    EXPECT_EQ(boxes[0].flags & MB_ICONWARNING, UINT(MB_ICONWARNING));
    // The members the group had before are untouched by the failed addition.
    EXPECT_EQ(Members(path, L"Sales"), (Names{L"ann Jones", L"Dora Lang"}));
}

TEST_F(GroupDialogTest, AMemberOpensForViewingOnly) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    const std::string before = FileBytes(path);
    Start(path, {kSalesRow});
    std::wstring shown;
    bool readOnly = false;
    // Set once and used for all three openings below. It writes to the outer variables, which each
    // check reads after the double click returns.
    m_entryTurn = [&](HWND entry) {
        shown = WindowTextOf(GetDlgItem(entry, IDC_ENTRY_NAME));
        readOnly =
            (GetWindowLongPtrW(GetDlgItem(entry, IDC_ENTRY_NAME), GWL_STYLE) & ES_READONLY) != 0;
        // Goes past the read-only style, so the file would change if this OK stored anything.
        SetDlgItemTextW(entry, IDC_ENTRY_ORGANIZATION, L"Changed");
        Press(entry, IDOK);
    };
    RunGroup(false, [&](HWND dialog) {
        // DoubleClick only sends the notification and selects nothing, so the row is selected
        // first, as a real click would do.
        SelectOnly(GetDlgItem(dialog, IDC_GROUP_MEMBERS), {1});
        DoubleClick(dialog, IDC_GROUP_MEMBERS, 1);
        EXPECT_EQ(shown, L"Dora Lang");
        EXPECT_TRUE(readOnly);
        // And from either list of the add-members dialog.
        AddMembers(dialog, [&](HWND add) {
            HWND available = GetDlgItem(add, IDC_AVAILABLE_ENTRIES);
            SelectOnly(available, {1});
            DoubleClick(add, IDC_AVAILABLE_ENTRIES, 1);
            EXPECT_EQ(shown, L"Bob Stone");
            // The chosen entries start as the group's members, so row 0 is ann Jones.
            SelectOnly(GetDlgItem(add, IDC_CHOSEN_ENTRIES), {0});
            DoubleClick(add, IDC_CHOSEN_ENTRIES, 0);
            EXPECT_EQ(shown, L"ann Jones");
        });
    });
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(GroupDialogTest, AddMembersSearchesEntriesOnlyAndChoosesEachOnce) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path, {kSalesRow});
    // The main window's own search, which the add-members dialog must give back.
    TypeInto(m_window, IDC_SEARCH_FIELD, L"s");
    // The search matches at the start of a word: s finds Stone and Sales, but not the s at the end
    // of Jones.
    ASSERT_EQ(Rows(List()), (Names{L"Bob Stone", L"[Sales]"}));
    // Row 1 of the narrowed list is Sales; kSalesRow counts the whole list and does not apply
    // here.
    SelectRows({1});
    const INT_PTR result = RunGroup(false, [&](HWND dialog) {
        AddMembers(dialog, [&](HWND add) {
            EXPECT_EQ(WindowTextOf(add), L"Add Members to Group");
            // The field shows its hint and not the s that is already narrowing the list.
            EXPECT_EQ(WindowTextOf(GetDlgItem(add, IDC_MEMBER_SEARCH)), L"Search");
            HWND available = GetDlgItem(add, IDC_AVAILABLE_ENTRIES);
            HWND chosen = GetDlgItem(add, IDC_CHOSEN_ENTRIES);
            EXPECT_EQ(Rows(chosen), (Names{L"ann Jones", L"Dora Lang"}));
            // It starts with the main window's search.
            EXPECT_EQ(Rows(available), (Names{L"Bob Stone"}));
            TypeInto(add, IDC_MEMBER_SEARCH, L"");
            // TypeInto with no keys only moves the focus and selects the text. The backspace then
            // empties the search, and all entries come back, without the groups.
            SendMessageW(GetDlgItem(add, IDC_MEMBER_SEARCH), WM_CHAR, L'\b', 1);
            EXPECT_EQ(Rows(available), (Names{L"ann Jones", L"Bob Stone", L"Dora Lang"}));
            // Narrowed at each key; groups never show.
            TypeInto(add, IDC_MEMBER_SEARCH, L"s");
            EXPECT_EQ(Rows(available), (Names{L"Bob Stone"}));
            TypeInto(add, IDC_MEMBER_SEARCH, L"l");
            // Typed over the s. Only Lang has a word that starts with l.
            EXPECT_EQ(Rows(available), (Names{L"Dora Lang"}));
            TypeInto(add, IDC_MEMBER_SEARCH, L"xyz");
            EXPECT_EQ(Rows(available), Names{});

            // Empties the search again so that all three entries have rows for the steps below.
            TypeInto(add, IDC_MEMBER_SEARCH, L"\b");
            SelectOnly(available, {});
            SelectOnly(chosen, {});
            EXPECT_FALSE(Enabled(add, IDC_MEMBERS_ADD));
            EXPECT_FALSE(Enabled(add, IDC_MEMBERS_REMOVE));
            // Three chosen at once: at the top, the last first, none left selected.
            SelectOnly(available, {0, 1, 2});
            EXPECT_TRUE(Enabled(add, IDC_MEMBERS_ADD));
            EXPECT_TRUE(Press(add, IDC_MEMBERS_ADD));
            // Of the three, ann Jones and Dora Lang were chosen already and are not added twice.
            // Only Bob Stone is new, and he goes to the top.
            EXPECT_EQ(Rows(chosen), (Names{L"Bob Stone", L"ann Jones", L"Dora Lang"}));
            EXPECT_EQ(ListView_GetSelectedCount(available), 0u);
            EXPECT_FALSE(Enabled(add, IDC_MEMBERS_ADD));
            // Rows 1 and 2 are ann Jones and Dora Lang after the addition, so Bob Stone is left
            // alone.
            SelectOnly(chosen, {1, 2});
            EXPECT_TRUE(Enabled(add, IDC_MEMBERS_REMOVE));
            EXPECT_TRUE(Press(add, IDC_MEMBERS_REMOVE));
            EXPECT_EQ(Rows(chosen), (Names{L"Bob Stone"}));
            EXPECT_TRUE(Press(add, IDOK));
        });
        // OK replaces the group's list with the chosen one, so removals made there count as well
        // as additions.
        EXPECT_EQ(Rows(GetDlgItem(dialog, IDC_GROUP_MEMBERS)), (Names{L"Bob Stone"}));
        // The document searches as the main window's field says again.
        EXPECT_EQ(std::wstring(m_dialog->Document()->SearchText().c_str()), L"s");
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Members(path, L"Sales"), (Names{L"Bob Stone"}));
}

TEST_F(GroupDialogTest, AddMembersCancelKeepsTheMembersAndOkWithNoneEmptiesThem) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path, {kSalesRow});
    RunGroup(false, [&](HWND dialog) {
        HWND members = GetDlgItem(dialog, IDC_GROUP_MEMBERS);
        AddMembers(dialog, [](HWND add) {
            SelectOnly(GetDlgItem(add, IDC_AVAILABLE_ENTRIES), {1});
            Press(add, IDC_MEMBERS_ADD);
            // Bob Stone has just gone to the top, so rows 1 and 2 are the two original members.
            // Everything about the list has changed when Cancel is pressed.
            SelectOnly(GetDlgItem(add, IDC_CHOSEN_ENTRIES), {1, 2});
            Press(add, IDC_MEMBERS_REMOVE);
            EXPECT_TRUE(Press(add, IDCANCEL));
        });
        EXPECT_EQ(Rows(members), (Names{L"ann Jones", L"Dora Lang"}));
        AddMembers(dialog, [](HWND add) {
            // Opened again, the dialog starts from the group's members, not from the choice given
            // up before. The original two are rows 0 and 1 once more.
            SelectOnly(GetDlgItem(add, IDC_CHOSEN_ENTRIES), {0, 1});
            Press(add, IDC_MEMBERS_REMOVE);
            EXPECT_TRUE(Press(add, IDOK));
        });
        EXPECT_EQ(Rows(members), Names{});
        EXPECT_TRUE(Press(dialog, IDOK));
    });
    EXPECT_EQ(Members(path, L"Sales"), Names{});
    // A group may be left without members; it stays in the book.
    EXPECT_EQ(GroupNames(path), (Names{L"[Sales]", L"[Team]"}));
}

TEST_F(GroupDialogTest, ShowsItsTextsInEachLanguageAndMirroredInHebrew) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    for (const wchar_t* language : {L"ENU", L"DEU", L"HEB"}) {
        SCOPED_TRACE(language);
        // Loaded before the windows are created, as that is when they take their texts and
        // direction.
        ASSERT_TRUE(LoadTextLibraryForTests(language));
        const bool hebrew = std::wstring(language) == L"HEB";
        Start(path, {kSalesRow});
        RunGroup(false, [&](HWND dialog) {
            EXPECT_EQ(WindowTextOf(dialog), LoadText(IDS_GROUP_TITLE).str());
            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDC_GROUP_NAME_LABEL)),
                      LoadText(IDS_GROUP_NAME_LABEL).str());
            EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDCANCEL)),
                      LoadText(IDS_CANCEL_BUTTON).str());
            EXPECT_EQ((GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, hebrew);
            SaveScreenshot(dialog, std::wstring(L"group-edit-") + language);
            AddMembers(dialog, [&](HWND add) {
                EXPECT_EQ(WindowTextOf(add), LoadText(IDS_ADD_MEMBERS_TITLE).str());
                EXPECT_EQ((GetWindowLongPtrW(add, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, hebrew);
                SelectOnly(GetDlgItem(add, IDC_AVAILABLE_ENTRIES), {1});
                // Lets waiting messages run, so that the picture shows the new selection and the
                // button it enables.
                PumpMessagesFor(50);
                SaveScreenshot(add, std::wstring(L"add-members-") + language);
            });
        });
        // Two entries are selected so that the new group's picture has members in it.
        Start(path, {0, 1});
        RunGroup(true, [&](HWND dialog) {
            EXPECT_EQ(WindowTextOf(dialog), LoadText(IDS_NEW_GROUP).str());
            SaveScreenshot(dialog, std::wstring(L"group-new-") + language);
        });
    }
    // Restores the default texts for the tests that compare with English literals.
    ASSERT_TRUE(LoadTextLibraryForTests());
}

namespace {

// How a user asks the main window for the group dialog.
enum class Ask { EditButton, CtrlE, DoubleClick, NewGroupButton, CtrlG };

// What the main window opened: nothing when the title is empty.
struct Opened {
    std::wstring title;
    std::wstring name;
    bool nameEnabled = false;
    bool addShown = false;
    // One comparison checks the title, the name and both signs of the mode. A default value means
    // that no dialog opened.
    bool operator==(const Opened&) const = default;
};

} // namespace

TEST_F(GroupDialogTest, MainWindowCommandsOpenTheDialogInTheModeTheBookAllows) {
    const std::wstring writable = MakeBook(BookKind::Current, Contacts());
    pbtool::BookText fullText = NumberedEntries(2499);
    // Groups count towards the limit like entries: 2499 entries and this group make the 2500
    // records of a full book.
    fullText.records.push_back(TextGroup(L"All"));
    const std::wstring full = MakeBook(BookKind::Current, fullText, L"full.xpb2");
    const Opened none;
    const Opened edit{L"Group Properties", L"Sales", true, true};
    const Opened view{L"Group Properties", L"Sales", false, false};
    const Opened added{L"New Group ", kPlaceholder, true, true};
    // The title is that of a new group, but the name is disabled and Add hidden, as in a view, so
    // nothing can be entered.
    const Opened addedReadOnly{L"New Group ", kPlaceholder, false, false};
    const Opened editFull{L"Group Properties", L"All", true, true};
    const struct {
        // A reference, because the loop compares its address to tell the full book from the small
        // one.
        const std::wstring& book;
        bool readOnly;
        Ask ask;
        Opened expected;
    } cases[] = {
        {writable, false, Ask::EditButton, edit},
        {writable, false, Ask::CtrlE, edit},
        {writable, false, Ask::DoubleClick, edit},
        {writable, false, Ask::NewGroupButton, added},
        {writable, false, Ask::CtrlG, added},
        // Read-only: groups are viewed; the disabled button opens nothing, and
        // what the keys open writes nothing.
        {writable, true, Ask::CtrlE, view},
        {writable, true, Ask::DoubleClick, view},
        {writable, true, Ask::NewGroupButton, none},
        {writable, true, Ask::CtrlG, addedReadOnly},
        // Full: groups open, a new one is refused before any dialog.
        {full, false, Ask::CtrlE, editFull},
        {full, false, Ask::NewGroupButton, none},
        {full, false, Ask::CtrlG, none},
    };
    HACCEL accelerators =
        LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
    ASSERT_NE(accelerators, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (&c - cases));
        // The group's row: Sales in the small book, All before the entries in the full one.
        Start(c.book, {&c.book == &full ? 0 : kSalesRow}, c.readOnly);
        // None of the cases may write: the dialogs are cancelled or, on a read-only book, closed
        // with OK. The bytes are taken after the window has opened the book, so only the command
        // is measured.
        const std::string before = FileBytes(c.book);
        m_catcher.Clear();
        Opened opened;
        m_groupTurn = [&](HWND dialog) {
            opened.title = WindowTextOf(dialog);
            opened.name = WindowTextOf(GetDlgItem(dialog, IDC_GROUP_NAME));
            opened.nameEnabled = Enabled(dialog, IDC_GROUP_NAME);
            opened.addShown = IsWindowVisible(GetDlgItem(dialog, IDC_MEMBERS_ADD)) != FALSE;
            // OK of a book open for reading only closes.
            if (c.readOnly) {
                // OK must be enabled even for the new group that Ctrl+G opens on a read-only book;
                // the comparison of bytes below shows that it stored nothing.
                EXPECT_TRUE(Press(dialog, IDOK));
            }
        };
        const auto control = [&](WORD key) {
            // Goes through the accelerator table with the list as the focused control, so a
            // disabled button does not stop the command.
            PressControlKey(m_window, accelerators, List(), key);
        };
        switch (c.ask) {
        case Ask::EditButton:
            Press(m_window, IDC_EDIT_BUTTON);
            break;
        case Ask::CtrlE:
            control('E');
            break;
        case Ask::DoubleClick:
            // The double-click cases all use the small book, so the fixed row is always the group
            // Sales.
            DoubleClick(m_window, IDC_PHONEBOOK_LIST, kSalesRow);
            break;
        case Ask::NewGroupButton:
            Press(m_window, IDC_NEW_GROUP_BUTTON);
            break;
        case Ask::CtrlG:
            control('G');
            break;
        }
        EXPECT_EQ(opened, c.expected);
        const bool fullNotice = !Caught().empty() && Caught().back().caption == L"Phonebook Full";
        // Adding a group to the full book raises the notice, by button or by key; opening the
        // existing group does not.
        EXPECT_EQ(fullNotice, &c.book == &full && c.ask != Ask::CtrlE);
        EXPECT_EQ(FileBytes(c.book), before);
        // The main window's list is the document's again, whole.
        EXPECT_EQ(m_dialog->Document()->PrimaryList(), m_dialog->ListControl());
        // Five rows are the three entries and two groups. A search or member list left behind by a
        // dialog would show fewer.
        EXPECT_EQ(ListView_GetItemCount(List()), &c.book == &full ? 2500 : 5);
    }
}

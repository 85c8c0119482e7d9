// The document over the real engine on real books of every kind, filling real
// list views on the virtual display.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Phonebook.h"
#include "listview/ListTestDialog.h"
#include "mainwindow/ListViewUIControl.h"
#include "storage/DatabaseTestSupport.h"

namespace {

// Tests that loop over these kinds make a fresh book in each round, so a round does not depend on
// what the one before changed.
const BookKind kAllKinds[] = {BookKind::Current, BookKind::OlderUnicode, BookKind::Narrow};

using Row = std::pair<std::wstring, std::wstring>; // name and fax number as shown

// Created out of name order; Xeno's fax number has a letter, which no fax
// number may hold.
pbtool::BookText Contacts() {
    // The resulting book order is carl, Ann, Bob, Sales, Xeno, Dora. Tests that read the file back
    // expect this order, not the sorted one of the list.
    pbtool::BookText book = SampleBook(); // Ann (all six values), Bob, the group Sales
    book.records.insert(book.records.begin(), TextEntry(L"carl", L"010 5"));
    book.records.push_back(TextEntry(L"Xeno", L"030 12A"));
    book.records.push_back(TextEntry(L"Dora", L"020 3"));
    return book;
}

// Five rows for six records, since Xeno is not shown. The order ignores case, which puts carl
// between Bob and Dora, and a group is placed by its name without the brackets.
const std::vector<Row> kContactRows = {{L"Ann", L"030 1"},
                                       {L"Bob", L"040 2"},
                                       {L"carl", L"010 5"},
                                       {L"Dora", L"020 3"},
                                       {L"[Sales]", L""}};

std::vector<Row> Rows(const ListViewUIControl& list) {
    std::vector<Row> rows;
    for (int index = 0; index < list.ItemCount(); ++index) {
        rows.emplace_back(list.GetItemText(index, 0, 260).str(),
                          list.GetItemText(index, 1, 260).str());
    }
    return rows;
}

// Keeps the order of the records as given, so a comparison with it also checks the order in which
// the book stores them.
std::vector<std::wstring> Names(const std::vector<ListedRecord>& records) {
    std::vector<std::wstring> names;
    for (const ListedRecord& record : records) {
        names.push_back(record.name);
    }
    return names;
}

bool IsSelected(const ListViewUIControl& list, int index) {
    return (ListView_GetItemState(list.ListWindow(), index, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// Joins the database fixture with two real list views in a dialog. A test calls OpenDocument to
// get a document on a new book, acts on it through Select and the document's methods, then
// compares the rows with what Book reads back from the file.
class PhonebookTest : public DatabaseTest {
protected:
    static constexpr int kPrimaryId = 1045;
    static constexpr int kSecondaryId = 1046;

    void SetUp() override {
        DatabaseTest::SetUp();
        m_dialog = std::make_unique<ListTestDialog>(std::vector<int>{kPrimaryId, kSecondaryId});
        ASSERT_NE(m_dialog->Window(), nullptr);
        primary = std::make_unique<ListViewUIControl>(kPrimaryId);
        secondary = std::make_unique<ListViewUIControl>(kSecondaryId);
        ASSERT_TRUE(primary->AttachToDialog(m_dialog->Window()));
        ASSERT_TRUE(secondary->AttachToDialog(m_dialog->Window()));
        // Only the secondary list gets its columns here; the first test checks that the primary
        // has two once a document is open.
        CPhonebook::SetupColumns(*secondary);
    }

    void TearDown() override {
        // The document holds plain pointers to both lists, and the lists are attached to controls
        // of the dialog, so they go in this order: document, lists, dialog, and the database
        // fixture last.
        doc.reset();
        primary.reset();
        secondary.reset();
        m_dialog.reset();
        DatabaseTest::TearDown();
    }

    // A document on a book of that kind, its rows in the primary list; its
    // notices are owned by the test's owner window unless the list's window
    // is asked for.
    CPhonebook& OpenDocument(BookKind kind, const pbtool::BookText& text, uint8_t mode = 0,
                             bool ownedByListWindow = false) {
        // The last document lets go of its book before the file is made again.
        doc.reset();
        // The path is kept so that Book can open the same file again and tests can pass it as the
        // source of a copy.
        m_path = MakeBook(kind, text);
        doc = std::make_unique<CPhonebook>(ownedByListWindow ? ListWindow() : m_owner,
                                           (BinFolder() + L"\\").c_str());
        doc->AttachPrimaryList(primary.get());
        doc->AttachSecondaryList(secondary.get());
        // Mode 0 opens the book for writing and mode 1 only for reading. Tests that change records
        // need the default; the copying tests pass 1.
        EXPECT_TRUE(OpenAsCaller(doc->Database(), m_path, mode));
        // The argument asks for groups as well as entries. With false the same book gives four
        // rows instead of five.
        doc->Reload(true);
        return *doc;
    }

    void Select(std::initializer_list<int> rows) {
        // Clearing first makes the selection exactly the given rows. It matters because a reload
        // selects row 0, and it makes an empty list mean that nothing is selected.
        primary->DeselectAll();
        for (int row : rows) {
            ListView_SetItemState(primary->ListWindow(), row, LVIS_SELECTED, LVIS_SELECTED);
        }
    }

    HWND ListWindow() const { return m_dialog->Window(); }

    // Reads the file through a second database opened read-only, so the result shows what was
    // really stored and not what the document or its list believes.
    std::vector<ListedRecord> Book() {
        auto db = NewDatabase();
        EXPECT_TRUE(OpenAsCaller(*db, m_path, 1));
        return ListedBook(*db);
    }

    std::unique_ptr<ListViewUIControl> primary;
    std::unique_ptr<ListViewUIControl> secondary;
    std::unique_ptr<CPhonebook> doc;
    std::wstring m_path;

private:
    std::unique_ptr<ListTestDialog> m_dialog;
};

TEST_F(PhonebookTest, ReloadShowsMatchingRecordsInNameOrderWithValidFaxNumbers) {
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        CPhonebook& book = OpenDocument(kind, Contacts());
        EXPECT_EQ(primary->GetColumnCount(), 2);
        // Xeno stays in the book but gets no row.
        EXPECT_EQ(Rows(*primary), kContactRows);
        EXPECT_EQ(Book().size(), 6u);
        // A reload selects the first row, so a later call that works on the selection acts on it
        // unless the test selects something else.
        EXPECT_TRUE(IsSelected(*primary, 0));
        EXPECT_EQ(book.SelectedIndex(), 0);
        // Each row carries its record's id.
        RecordList records;
        book.Database().Enumerate(records, true);
        for (const RecordHandle& record : records) {
            // The id is looked up in the list and the row's name compared with the record's, which
            // ties each row to the right record even though list and book have different orders.
            const int row = primary->FindByNumber(static_cast<int>(record->id));
            if (std::wstring(record->name) == L"Xeno") {
                EXPECT_EQ(row, -1);
            } else {
                ASSERT_GE(row, 0);
                EXPECT_EQ(primary->GetItemText(row, 0, 260).str(), record->name);
            }
        }

        // Blanks alone search for nothing and show everything. The pattern "  BO " finds Bob, so
        // outer blanks are dropped and case is ignored, and "sal" finds the group although its row
        // begins with a bracket.
        const struct {
            const wchar_t* search;
            std::vector<Row> rows;
        } searches[] = {
            {L"   ", kContactRows},        {L"", kContactRows}, {L"  BO ", {{L"Bob", L"040 2"}}},
            {L"sal", {{L"[Sales]", L""}}}, {L"nobody", {}},
        };
        for (const auto& search : searches) {
            book.SetSearchText(search.search);
            book.Reload(true);
            // The search text is narrowed character by character for the failure message, which
            // works because the patterns hold only ASCII.
            EXPECT_EQ(Rows(*primary), search.rows)
                << "search '" << std::string(search.search, search.search + wcslen(search.search))
                << "'";
        }
        book.SetSearchText(L"");
        // Without groups the row of Sales is gone, so Dora is the last of four.
        book.Reload(false);
        EXPECT_EQ(book.ItemCount(), 4);
        EXPECT_EQ(primary->GetItemText(book.ItemCount() - 1, 0, 260).str(), L"Dora");
    }
}

TEST_F(PhonebookTest, ValuesOfARowComeFromTheBook) {
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        CPhonebook& book = OpenDocument(kind, Contacts());
        // The fixed row numbers below hold only if the list looks exactly like this, so a
        // difference ends the test here.
        ASSERT_EQ(Rows(*primary), kContactRows);
        const int ann = 0;
        const int sales = 4;
        EXPECT_TRUE(book.IsEntry(ann));
        EXPECT_EQ(book.GetName(ann).str(), L"Ann");
        EXPECT_EQ(book.GetFaxNumber(ann).str(), L"030 1");
        EXPECT_EQ(book.GetOrganization(ann).str(), L"Acme");
        EXPECT_EQ(book.GetPhoneNumber(ann).str(), L"555 1");
        EXPECT_EQ(book.GetEmailAddress(ann).str(), L"ann@example.com");
        EXPECT_EQ(book.GetMailbox(ann).str(), L"042");
        EXPECT_TRUE(book.EqualsValues(ann, L"Ann", L"030 1", L"Acme", L"555 1", L"ann@example.com",
                                      L"042"));
        // Only the case of the organization differs, and that is enough: the comparison of values
        // is case-sensitive, unlike the search.
        EXPECT_FALSE(book.EqualsValues(ann, L"Ann", L"030 1", L"ACME", L"555 1", L"ann@example.com",
                                       L"042"));

        EXPECT_FALSE(book.IsEntry(sales));
        // The row shows the name in brackets, but the value comes back without them.
        EXPECT_EQ(book.GetName(sales).str(), L"Sales");
        EXPECT_EQ(book.GetFaxNumber(sales).str(), L"");
        EXPECT_EQ(book.GetOrganization(sales).str(), L"");
        // A record has six values, numbered 0 to 5, so 6 is the first number past the end. Like
        // the row number 99 below, it gives an empty text and no failure.
        EXPECT_EQ(book.GetValue(ann, 6).str(), L"");
        EXPECT_EQ(book.GetOrganization(99).str(), L"");

        // Sales holds Ann; an entry row or a row past the end loads no group.
        EXPECT_TRUE(book.LoadGroupAt(sales));
        EXPECT_EQ(book.Database().CurrentPbe().MemberCount(), 1);
        // Members are kept as record ids, and a row's item number is its record's id, so the two
        // can be compared directly.
        EXPECT_EQ(book.Database().CurrentPbe().Members()[0],
                  static_cast<uint16_t>(primary->GetItemNumber(ann)));
        EXPECT_FALSE(book.LoadGroupAt(ann));
        EXPECT_FALSE(book.LoadGroupAt(book.ItemCount()));
    }
}

TEST_F(PhonebookTest, AddFromValuesStoresEntriesAndGroupsButNoBlankName) {
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        CPhonebook& book = OpenDocument(kind, Contacts());
        // A name that is empty or only blanks gives the result 1, with no notice to the user and
        // nothing stored. The later calls show 0 for success and 18 for a duplicate.
        EXPECT_EQ(book.AddFromValues(L"   ", L"1", L"", L"", L"", L"", true, true), 1);
        EXPECT_EQ(book.AddFromValues(L"", L"", L"", L"", L"", L"", true, true), 1);
        EXPECT_TRUE(Caught().empty());
        EXPECT_EQ(Book().size(), 6u);

        // A name with no other value is stored as a group, which is why it appears as [Team] and
        // is no entry. Bea, who has a fax number, becomes an entry.
        EXPECT_EQ(book.AddFromValues(L"Team", L"", L"", L"", L"", L"", true, true), 0);
        EXPECT_EQ(book.AddFromValues(L"Bea", L"050 7", L"Org", L"555", L"bea@example.com", L"7",
                                     true, true),
                  0);
        // Added without the list: in the book, no row until the next reload.
        EXPECT_EQ(book.AddFromValues(L"Quiet", L"060", L"", L"", L"", L"", true, false), 0);
        const std::vector<Row> rows = {{L"Ann", L"030 1"},  {L"Bea", L"050 7"},  {L"Bob", L"040 2"},
                                       {L"carl", L"010 5"}, {L"Dora", L"020 3"}, {L"[Sales]", L""},
                                       {L"[Team]", L""}};
        EXPECT_EQ(Rows(*primary), rows);
        // Row 6 is [Team] and row 1 is Bea, both placed by name at once without a reload.
        EXPECT_FALSE(book.IsEntry(6));
        EXPECT_EQ(book.GetMailbox(1).str(), L"7");

        // The book keeps the order of adding: the six first records take 0 to 5, then come Team at
        // 6, Bea at 7 and Quiet at 8. The mailbox text "7" is stored as the number 7.
        const std::vector<ListedRecord> stored = Book();
        ASSERT_EQ(stored.size(), 9u);
        EXPECT_EQ(stored[6].name, L"[Team]");
        EXPECT_EQ(stored[6].kind, kRecordKindGroup);
        EXPECT_EQ(stored[7], (ListedRecord{L"Bea", L"050 7", L"Org", L"555", L"bea@example.com", 7,
                                           kRecordKindEntry}));
        EXPECT_EQ(stored[8].name, L"Quiet");

        // A duplicate is refused by the engine and reported; no row comes.
        EXPECT_EQ(book.AddFromValues(L"Bob", L"040 2", L"", L"", L"", L"", true, true), 18);
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_EQ(Caught()[0].text, DuplicateEntryText(L"Bob", L"040 2"));
        // Five rows at first plus Team and Bea make seven. Quiet was added without a row, and the
        // refused duplicate brings none.
        EXPECT_EQ(book.ItemCount(), 7);
        // Caught windows add up until they are cleared, and the checks at the top of the next
        // round expect none.
        m_catcher.Clear();
    }
}

TEST_F(PhonebookTest, ModifySelectedStoresIntoTheOneSelectedRecord) {
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        CPhonebook& book = OpenDocument(kind, Contacts());
        const std::vector<ListedRecord> before = Book();

        Select({0, 1});
        // With several rows selected there is no single index, so the result is -1 and
        // ModifySelected must refuse. The same goes for no selection, and neither case may touch
        // the book or the rows.
        EXPECT_EQ(book.SelectedIndex(), -1);
        EXPECT_FALSE(book.ModifySelected(L"Zed", L"1", L"", L"", L"", L""));
        Select({});
        EXPECT_FALSE(book.ModifySelected(L"Zed", L"1", L"", L"", L"", L""));
        EXPECT_EQ(Book(), before);
        EXPECT_EQ(Rows(*primary), kContactRows);

        Select({1});
        EXPECT_EQ(book.SelectedIndex(), 1);
        EXPECT_TRUE(
            book.ModifySelected(L"Bobby", L"040 22", L"New Org", L"1", L"b@example.com", L"5"));
        EXPECT_EQ(Rows(*primary)[1], (Row{L"Bobby", L"040 22"}));
        // The row shows only name and fax number, so the other four values have to be compared
        // through the document.
        EXPECT_TRUE(
            book.EqualsValues(1, L"Bobby", L"040 22", L"New Org", L"1", L"b@example.com", L"5"));

        // Renamed onto Ann: refused with the duplicate message, row unchanged.
        EXPECT_FALSE(book.ModifySelected(L"Ann", L"030 1", L"", L"", L"", L""));
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_TRUE(Caught()[0].isMessageBox);
        EXPECT_EQ(Rows(*primary)[1], (Row{L"Bobby", L"040 22"}));
        m_catcher.Clear();

        // A group keeps its members when it is renamed.
        Select({4});
        EXPECT_TRUE(book.ModifySelected(L"Buyers", L"", L"", L"", L"", L""));
        // The row is changed in place and not sorted again: by name, Buyers would belong before
        // carl, yet it stays at row 4.
        EXPECT_EQ(Rows(*primary)[4], (Row{L"[Buyers]", L""}));
        // The values passed to ModifySelected say nothing of members, so the group has to be
        // loaded again to see that Ann is still in it.
        EXPECT_TRUE(book.LoadGroupAt(4));
        EXPECT_EQ(book.Database().CurrentPbe().MemberCount(), 1);
    }
}

TEST_F(PhonebookTest, RemoveSelectedAsksAndDeletesOnlyWhatWasRemoved) {
    // Each case pairs the answer given to the question with the names that must be left, in the
    // order of the book. Rows 0, 1 and 4 are Ann, Bob and the group Sales.
    const struct {
        std::vector<int> answers;
        std::vector<std::wstring> names;
    } cases[] = {
        {{IDCANCEL}, {L"carl", L"Ann", L"Bob", L"[Sales]", L"Xeno", L"Dora"}},
        {{IDOK}, {L"carl", L"Xeno", L"Dora"}},
    };
    for (BookKind kind : kAllKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(KindText(kind));
            CPhonebook& book = OpenDocument(kind, Contacts());
            m_catcher.QueueAnswers(c.answers);
            Select({0, 1, 4});
            book.RemoveSelected();
            // Only the message boxes count: the test's dialog may be activated
            // after one and be caught as well.
            std::vector<CaughtWindow> boxes;
            for (const CaughtWindow& caught : Caught()) {
                if (caught.isMessageBox) {
                    boxes.push_back(caught);
                }
            }
            ASSERT_EQ(boxes.size(), 1u);
            // With more than one record selected the question gives their number, here 3.
            EXPECT_NE(boxes[0].text.find(L"3"), std::wstring::npos) << boxes[0].text;
            EXPECT_EQ(Names(Book()), c.names);
            // Derives the expected rows by keeping those of the full list whose record is left.
            // Xeno is left in the book but has no row, so after OK only carl and Dora are
            // expected.
            std::vector<Row> rows;
            for (const Row& row : kContactRows) {
                for (const std::wstring& name : c.names) {
                    if (row.first == name) {
                        rows.push_back(row);
                    }
                }
            }
            EXPECT_EQ(Rows(*primary), rows);
            // The selection is empty after either answer, so a cancelled removal also has to be
            // selected again before another try.
            EXPECT_EQ(book.SelectedCount(), 0);
            m_catcher.Clear();
        }
    }
}

TEST_F(PhonebookTest, RemovalQuestionBlocksTheWindowAndRemovesWhatWasSelected) {
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        // The notices are owned by the dialog that holds the lists, because the test checks that
        // this very window is blocked while the question is open.
        CPhonebook& book = OpenDocument(kind, Contacts(), 0, true);
        Select({0, 1}); // Ann and Bob
        HWND owner = nullptr;
        bool windowEnabled = true;
        // The inspector runs while RemoveSelected is still waiting for the answer. What can be
        // seen only during that time is kept in local variables and checked after the call
        // returns.
        m_catcher.SetInspector([&](HWND box, const CaughtWindow& caught) {
            if (!caught.isMessageBox) {
                return false;
            }
            owner = caught.owner;
            windowEnabled = IsWindowEnabled(ListWindow()) != FALSE;
            // What typing in the search field does: the current list and the
            // rows are refilled, in another order.
            book.SetSearchText(L" ");
            // The reload selects row 0 again, so reading the selection only after the answer would
            // remove Ann and leave Bob. RemoveSelected must therefore settle what to remove before
            // it asks.
            book.Reload(true);
            // Posted and not sent, so the box handles the answer only after the inspector has
            // returned.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        });
        book.RemoveSelected();
        EXPECT_EQ(owner, ListWindow());
        EXPECT_FALSE(windowEnabled);
        EXPECT_EQ(Names(Book()),
                  (std::vector<std::wstring>{L"carl", L"[Sales]", L"Xeno", L"Dora"}));
        EXPECT_EQ(Rows(*primary),
                  (std::vector<Row>{{L"carl", L"010 5"}, {L"Dora", L"020 3"}, {L"[Sales]", L""}}));
        // The inspector refers to this round's local variables, so it has to be taken out before
        // they go out of scope.
        m_catcher.SetInspector(nullptr);
        m_catcher.Clear();
    }
}

TEST_F(PhonebookTest, RowsOfEveryKindWorkWhateverTheirBracketsOrNameLength) {
    // Fills a fixed start of 15 characters up to the wanted length, so 29 adds 14 times the letter
    // x. A length below 15 would wrap round in the subtraction.
    auto named = [](size_t length) {
        const std::wstring start = L"Regional group ";
        return start + std::wstring(length - start.size(), L'x');
    };
    // The two brackets make the shown texts 31, 32 and 33 characters long, so a limit that counts
    // them would strike at a different name than one that does not.
    const std::wstring groups[] = {named(29), named(30), named(31)};
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        pbtool::BookText text = Contacts();
        for (const std::wstring& name : groups) {
            text.records.push_back(TextGroup(name.c_str(), {{L"Ann", L"030 1"}}));
        }
        // An entry whose own name has brackets looks just like a group in the list, so the kind
        // must come from the record and not from the shown text.
        text.records.push_back(TextEntry(L"[VIP]", L"070 7", L"Club"));
        CPhonebook& book = OpenDocument(kind, text, 1);
        // Reads the list anew at each call, because copying, removing and adding below can shift
        // the rows. The result is -1 when no row has that text.
        auto rowOf = [this](const std::wstring& shown) {
            const std::vector<Row> rows = Rows(*primary);
            for (size_t row = 0; row < rows.size(); ++row) {
                if (rows[row].first == shown) {
                    return static_cast<int>(row);
                }
            }
            return -1;
        };
        for (const std::wstring& name : groups) {
            SCOPED_TRACE(name.size());
            const int row = rowOf(L"[" + name + L"]");
            ASSERT_GE(row, 0);
            EXPECT_FALSE(book.IsEntry(row));
            EXPECT_EQ(book.GetName(row).str(), name);
            EXPECT_EQ(book.GetFaxNumber(row).str(), L"");
            ASSERT_TRUE(book.LoadGroupAt(row));
            EXPECT_EQ(book.Database().CurrentPbe().MemberCount(), 1);
        }
        const int vip = rowOf(L"[VIP]");
        ASSERT_GE(vip, 0);
        EXPECT_TRUE(book.IsEntry(vip));
        // The brackets belong to this name and stay, while those of a group are only added for
        // showing and are taken off by GetName.
        EXPECT_EQ(book.GetName(vip).str(), L"[VIP]");
        EXPECT_EQ(book.GetOrganization(vip).str(), L"Club");
        EXPECT_FALSE(book.LoadGroupAt(vip));

        // Copied whole into another book.
        const std::wstring target = MakeBook(BookKind::Current, {}, L"target.xpb2");
        Select({rowOf(L"[" + groups[2] + L"]"), vip});
        book.CopySelectedTo(m_path.c_str(), target.c_str());
        EXPECT_TRUE(Caught().empty());
        auto copy = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*copy, target, 1));
        Pbe found = copy->InitPbe();
        EXPECT_EQ(copy->GetRecord(found, groups[2].c_str(), L"", pb::kNoId), pb::kErrorNone);
        // The same record object serves both lookups, so what the first one left in it is cleared
        // before the second.
        found.Reset();
        EXPECT_EQ(copy->GetRecord(found, L"[VIP]", L"070 7", pb::kNoId), pb::kErrorNone);
        copy.reset();

        // Removed after a question that names it whole.
        ASSERT_TRUE(OpenAsCaller(book.Database(), m_path));
        Select({rowOf(L"[" + groups[2] + L"]")});
        book.RemoveSelected();
        ASSERT_EQ(Caught().size(), 1u);
        // The blanks on both sides make sure that the 31 characters appear whole: a name cut short
        // or run into other text would not match.
        EXPECT_NE(Caught()[0].text.find(L" " + groups[2] + L" "), std::wstring::npos)
            << Caught()[0].text;
        EXPECT_EQ(rowOf(L"[" + groups[2] + L"]"), -1);
        // Six contacts, three long groups and [VIP] make ten records, and one has just been
        // removed.
        EXPECT_EQ(Book().size(), 9u);
        m_catcher.Clear();

        // A name typed with brackets is stored without them and shown with them once.
        EXPECT_EQ(book.AddFromValues(L"[Team]", L"", L"", L"", L"", L"", true, true), 0);
        EXPECT_GE(rowOf(L"[Team]"), 0);
        EXPECT_EQ(Names(Book()).back(), L"[Team]");
    }
}

std::wstring BookFileName(const std::wstring& stem, BookKind kind) {
    // Kinds other than Narrow and OlderUnicode get the extension of the current format, so a new
    // kind would need its own branch here.
    return stem + (kind == BookKind::Narrow         ? L".pb"
                   : kind == BookKind::OlderUnicode ? L".xpb"
                                                    : L".xpb2");
}

TEST_F(PhonebookTest, CopiedGroupHoldsOnlyTheTargetsEntriesOfItsMembers) {
    const struct {
        BookKind source;
        BookKind target;
    } cases[] = {
        {BookKind::Current, BookKind::Current},
        {BookKind::Narrow, BookKind::Narrow},
        {BookKind::Current, BookKind::Narrow},
        {BookKind::Narrow, BookKind::OlderUnicode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(KindText(c.source)) + " to " + KindText(c.target));
        // The target's own entries have the ids the source's members have.
        pbtool::BookText targetText;
        // If the group were copied with its ids unchanged, it would hold Tim, Bob, Uma and Val in
        // the target. Members therefore have to be matched by their values, not by their ids.
        targetText.records = {TextEntry(L"Tim", L"050 1"), TextEntry(L"Bob", L"040 2"),
                              TextEntry(L"Uma", L"060 1"), TextEntry(L"Val", L"070 1")};
        const std::wstring target =
            MakeBook(c.target, targetText, BookFileName(L"target", c.target));
        pbtool::BookText sourceText;
        sourceText.records = {
            TextEntry(L"Ann", L"030 1"), TextEntry(L"Bob", L"040 2"), TextEntry(L"Zoe", L"090 9"),
            TextEntry(L"Carl", L"010 5"),
            TextGroup(
                L"Sales",
                {{L"Ann", L"030 1"}, {L"Bob", L"040 2"}, {L"Zoe", L"090 9"}, {L"Carl", L"010 5"}})};
        CPhonebook& book = OpenDocument(c.source, sourceText, 1);
        // Zoe comes after the group in the list; Ann and Carl stay behind.
        ASSERT_EQ(Rows(*primary)[3].first, L"[Sales]");
        // The rows are Ann, Bob, Carl, [Sales], Zoe. The group is copied together with a member
        // that comes after it, so its members can be settled only once the selected entries are in
        // the target.
        Select({3, 4});
        book.CopySelectedTo(m_path.c_str(), target.c_str());
        EXPECT_TRUE(Caught().empty());

        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, target, 1));
        RecordList records;
        db->Enumerate(records, true);
        uint16_t sales = 0;
        for (const RecordHandle& record : records) {
            // Group names come out of Enumerate with their brackets, so the search has to include
            // them.
            if (std::wstring(record->name) == L"[Sales]") {
                sales = static_cast<uint16_t>(record->id);
            }
        }
        // GetGroupMembers takes no id but works on the record selected last, so this call must
        // come first.
        ASSERT_TRUE(db->SelectRecordById(sales));
        RecordList members;
        db->GetGroupMembers(members);
        std::vector<std::wstring> names;
        for (const RecordHandle& member : members) {
            names.push_back(member->name);
        }
        std::sort(names.begin(), names.end());
        // Bob was not selected but is a member, because the target already has an entry with his
        // name and number. Zoe came with the copy. Ann and Carl have no entry there and are left
        // out without a notice.
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Bob", L"Zoe"}));
    }
}

TEST_F(PhonebookTest, CopyingToABookThatOpensOnlyReadOnlyTellsWhatWasNotCopied) {
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        pbtool::BookText targetText;
        targetText.records = {TextEntry(L"Tim", L"050 1")};
        const std::wstring target = MakeBook(kind, targetText, BookFileName(L"locked", kind));
        // Set only after the book is written, since MakeBook could not fill a read-only file.
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
        CPhonebook& book = OpenDocument(kind, Contacts(), 1);
        Select({0, 4}); // Ann and the group Sales
        book.CopySelectedTo(m_path.c_str(), target.c_str());
        // Cleared before the first check that can end the test, because Windows refuses to delete
        // or overwrite a file while it is read-only.
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);

        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_TRUE(Caught()[0].isMessageBox);
        EXPECT_EQ(Caught()[0].owner, m_owner);
        EXPECT_EQ(Caught()[0].caption, L"Records Not Copied");
        // One notice covers the whole selection: an entry is listed with its fax number in
        // parentheses, a group by its bracketed name alone.
        EXPECT_EQ(Caught()[0].text,
                  L"The phonebook " + target +
                      L" can be opened only for reading (the file may be read-only, in use by "
                      L"another program, or on a network location), so these records were not "
                      L"copied to it:\nAnn (030 1)\n[Sales]");
        // The flags also carry the buttons, so only the icon bits are compared.
        EXPECT_EQ(Caught()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        m_catcher.Clear();

        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, target, 1));
        EXPECT_EQ(Names(ListedBook(*db)), std::vector<std::wstring>{L"Tim"});
        // To reach the target the document has to leave its own book, so it must be back on that
        // one even when nothing was copied.
        EXPECT_TRUE(book.IsOpen());
        EXPECT_EQ(book.Database().bookPath.str(), m_path);
    }
}

TEST_F(PhonebookTest, SortByColumnFlipsItsDirectionForEachList) {
    CPhonebook& book = OpenDocument(BookKind::Current, Contacts());
    book.SortByColumn(1);
    // Numbers are compared as text and the empty one of the group comes first.
    const std::vector<Row> byFax = {{L"[Sales]", L""},
                                    {L"carl", L"010 5"},
                                    {L"Dora", L"020 3"},
                                    {L"Ann", L"030 1"},
                                    {L"Bob", L"040 2"}};
    EXPECT_EQ(Rows(*primary), byFax);
    book.SortByColumn(1);
    EXPECT_EQ(Rows(*primary), std::vector<Row>(byFax.rbegin(), byFax.rend()));
    // A new column starts ascending, although the sort just before was descending and the reload
    // had already left the rows in this order. Only a repeated call on the same column turns the
    // direction.
    book.SortByColumn(0);
    EXPECT_EQ(Rows(*primary), kContactRows);
    book.SortByColumn(0);
    EXPECT_EQ(Rows(*primary), std::vector<Row>(kContactRows.rbegin(), kContactRows.rend()));
}

TEST_F(PhonebookTest, FillOfTheSecondaryListKeepsTheRecordsOrderAndSortsThePrimaryByName) {
    CPhonebook& book = OpenDocument(BookKind::Current, Contacts());
    // Two sorts by fax number leave the primary list in descending order, so the later check that
    // Fill puts it back in name order means something.
    book.SortByColumn(1);
    book.SortByColumn(1);
    ASSERT_NE(Rows(*primary), kContactRows);

    book.Database().SetSearchPattern(L"");
    // Fills the current list directly from the engine and without groups. Reload is left out
    // because the test needs the records in their stored order.
    book.Database().Enumerate(book.CurrentList(), false);
    book.Fill(false);
    // From here on the document's calls without a list, such as ItemCount and SortByColumn, work
    // on the secondary list.
    EXPECT_EQ(book.usePrimary, 0);
    const std::vector<Row> engineOrder = {
        {L"carl", L"010 5"}, {L"Ann", L"030 1"}, {L"Bob", L"040 2"}, {L"Dora", L"020 3"}};
    EXPECT_EQ(Rows(*secondary), engineOrder);
    EXPECT_EQ(book.ItemCount(), 4);
    EXPECT_TRUE(IsSelected(*secondary, 0));
    EXPECT_EQ(Rows(*primary), kContactRows);

    // Sort directions are kept per list.
    book.SortByColumn(0);
    // The first sort of the secondary list by name is ascending, whatever was done to the primary
    // before.
    EXPECT_EQ(Rows(*secondary)[0].first, L"Ann");

    // The result is the number of rows copied. They land ahead of the rows already there and
    // duplicates are not dropped, so Ann, Bob, carl and Dora appear twice.
    EXPECT_EQ(CPhonebook::CopyRows(*primary, *secondary), 5);
    std::vector<Row> both = kContactRows;
    const std::vector<Row> sortedSecondary = {
        {L"Ann", L"030 1"}, {L"Bob", L"040 2"}, {L"carl", L"010 5"}, {L"Dora", L"020 3"}};
    both.insert(both.end(), sortedSecondary.begin(), sortedSecondary.end());
    EXPECT_EQ(Rows(*secondary), both);
    // Row 4 of the primary is the group Sales, which the secondary did not have before, so finding
    // its id shows that CopyRows carries the ids along with the texts.
    EXPECT_TRUE(
        CPhonebook::ListContainsId(static_cast<uint16_t>(primary->GetItemNumber(4)), *secondary));
    EXPECT_FALSE(CPhonebook::ListContainsId(9999, *secondary));

    book.CloseBook();
    EXPECT_FALSE(book.IsOpen());
    EXPECT_EQ(primary->ItemCount(), 0);
    EXPECT_EQ(secondary->ItemCount(), 0);
}

TEST_F(PhonebookTest, CopySelectedToReachesABookOfEveryKindAndReopensTheCurrentReadOnly) {
    // The pairs mix kinds in both directions, because one document has to switch its database from
    // the source's kind to the target's and back.
    const struct {
        BookKind source;
        BookKind target;
    } cases[] = {
        {BookKind::Current, BookKind::Current}, {BookKind::Current, BookKind::OlderUnicode},
        {BookKind::Current, BookKind::Narrow},  {BookKind::Narrow, BookKind::Current},
        {BookKind::Narrow, BookKind::Narrow},   {BookKind::OlderUnicode, BookKind::Narrow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(KindText(c.source)) + " to " + KindText(c.target));
        pbtool::BookText targetText;
        targetText.records = {TextEntry(L"Bob", L"040 2"), TextGroup(L"Old")};
        const std::wstring target =
            MakeBook(c.target, targetText,
                     std::wstring(L"target") + (c.target == BookKind::Narrow         ? L".pb"
                                                : c.target == BookKind::OlderUnicode ? L".xpb"
                                                                                     : L".xpb2"));
        CPhonebook& book = OpenDocument(c.source, Contacts(), 1);
        ASSERT_EQ(book.Database().openMode, 1);
        // Ann, Bob and the group Sales; Bob is the one the target already has.
        Select({0, 1, 4});
        book.CopySelectedTo(m_path.c_str(), target.c_str());

        // Bob was there already: reported once, stored once.
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_EQ(Caught()[0].text, DuplicateEntryText(L"Bob", L"040 2"));
        m_catcher.Clear();

        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, target, 1));
        const std::vector<ListedRecord> copied = ListedBook(*db);
        // The target's own Bob and Old keep the first two places, followed by Ann and Sales. A
        // second Bob would make it five.
        ASSERT_EQ(copied.size(), 4u);
        EXPECT_EQ(copied[2], (ListedRecord{L"Ann", L"030 1", L"Acme", L"555 1", L"ann@example.com",
                                           42, kRecordKindEntry}));
        EXPECT_EQ(copied[3].name, L"[Sales]");
        EXPECT_EQ(copied[3].kind, kRecordKindGroup);

        // The current book is open again, read-only, and the rows stay.
        EXPECT_TRUE(book.IsOpen());
        EXPECT_EQ(book.Database().openMode, 1);
        EXPECT_EQ(book.Database().bookPath.str(), m_path);
        // The setting must fit the source again: after a copy from Narrow to Current it has to be
        // false, although the target needed the opposite.
        EXPECT_EQ(book.Database().useWide, c.source != BookKind::Narrow);
        EXPECT_EQ(Rows(*primary), kContactRows);
        // The organization is not in the list, so this value shows that the reopened book can
        // really be read.
        EXPECT_EQ(book.GetOrganization(0).str(), L"Acme");
    }
}

TEST_F(PhonebookTest, CopySelectedToABookThatCannotBeOpenedTellsForEachRecord) {
    CPhonebook& book = OpenDocument(BookKind::Current, Contacts(), 1);
    // The folder in this path does not exist, so opening fails outright, unlike a target that
    // opens read-only.
    const std::wstring missing = m_folder.File(L"missing\\none.xpb2");
    Select({0, 1});
    book.CopySelectedTo(m_path.c_str(), missing.c_str());
    // Opening is tried for each selected record and reported each time, so two rows give two
    // notices. A target that opens read-only gives a single one for the whole selection.
    ASSERT_EQ(Caught().size(), 2u);
    EXPECT_EQ(Caught()[0].text, OpenFailedText(missing));
    EXPECT_TRUE(book.IsOpen());
    EXPECT_EQ(book.Database().openMode, 1);
    EXPECT_EQ(Book().size(), 6u);
}

} // namespace

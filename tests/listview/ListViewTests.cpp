/*
 * Runs the list control against real list views, mostly once on a list view that holds its items
 * and once on one that asks for them. A typical test fills rows through the fixture, calls an
 * operation of the control and reads back what the list view shows, so both kinds must give the
 * same visible result. Expected sort orders come from a table of row numbers and, for a long list,
 * from std::stable_sort with the control's own compare function. The last two tests do without the
 * fixture, to look at a control before it is attached and at the window procedure around its
 * lifetime.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "listview/ListFixture.h"

namespace {

using ListViewTest = BothListKinds;

// One character appended to this is the 50th; after substr(1) the appended character is the 49th.
const std::wstring kFortyNine(49, L'a');

// The expected order is given as row numbers from top to bottom. Within a case the numbers must be
// unique and each expected one must occur in the rows, because the test looks the rows up by
// number and uses the result at once.
struct SortCase {
    const char* what;
    int column;
    bool descending;
    std::vector<ListRow> rows;
    std::vector<int> expectedNumbers;
};

// Lets GoogleTest name a failing case by its description instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const SortCase& sortCase) {
    return out << sortCase.what;
}

// Its parameter is a pair of case and list style, so it takes the style from the second element.
class SortTest : public ListFixture,
                 public testing::WithParamInterface<std::tuple<SortCase, DWORD>> {
protected:
    DWORD ListStyle() const override { return std::get<1>(GetParam()); }
};

TEST_P(SortTest, OrdersRowsAndKeepsEachRowWhole) {
    const SortCase& sortCase = std::get<0>(GetParam());
    Fill(*list, sortCase.rows);

    list->SortItems(sortCase.column, sortCase.descending);

    std::vector<ListRow> expected;
    // Fetching the complete row by its number brings name and fax into the comparison, so a sort
    // that moved the text of one column and left the other behind would fail.
    for (int number : sortCase.expectedNumbers) {
        expected.push_back(
            *std::find_if(sortCase.rows.begin(), sortCase.rows.end(),
                          [number](const ListRow& row) { return row.number == number; }));
    }
    EXPECT_EQ(Rows(*list), expected);
}

// Ten cases times two list styles make 20 runs. "[Friends]" compares as "Friends", so "Frank"
// comes first; "Jo[n]es" compares as "Jones", so "Jonas" does. In the case of the opening bracket,
// "[" and 48 letters fill the 49 characters, which cuts off the "z": 48 times "a" is left, and
// that sorts before 48 times "a" with a "b" behind it.
INSTANTIATE_TEST_SUITE_P(
    CompareRules, SortTest,
    testing::Combine(
        testing::Values(SortCase{"group brackets do not count, ascending",
                                 0,
                                 false,
                                 {{1, L"[Friends]", L""}, {2, L"Frank", L"+49 30 1"}},
                                 {2, 1}},
                        SortCase{"group brackets do not count, descending",
                                 0,
                                 true,
                                 {{2, L"Frank", L"+49 30 1"}, {1, L"[Friends]", L""}},
                                 {1, 2}},
                        SortCase{"case is ignored",
                                 0,
                                 false,
                                 {{1, L"bob", L"3"}, {2, L"Carl", L"1"}, {3, L"ALICE", L"2"}},
                                 {3, 1, 2}},
                        SortCase{"sorts by the fax column",
                                 1,
                                 false,
                                 {{1, L"bob", L"3"}, {2, L"Carl", L"1"}, {3, L"ALICE", L"2"}},
                                 {2, 3, 1}},
                        SortCase{"by the fax column, descending",
                                 1,
                                 true,
                                 {{1, L"bob", L"3"}, {2, L"Carl", L"1"}, {3, L"ALICE", L"2"}},
                                 {1, 3, 2}},
                        // Equal on the first 49 characters: equal, so the rows keep their order
                        // both ways, although the 50th characters differ.
                        SortCase{"only 49 characters count, ascending",
                                 0,
                                 false,
                                 {{1, kFortyNine + L"z", L""}, {2, kFortyNine + L"b", L""}},
                                 {1, 2}},
                        SortCase{"only 49 characters count, descending",
                                 0,
                                 true,
                                 {{1, kFortyNine + L"b", L""}, {2, kFortyNine + L"z", L""}},
                                 {1, 2}},
                        SortCase{"the 49th character still counts",
                                 0,
                                 false,
                                 {{1, kFortyNine.substr(1) + L"z", L""},
                                  {2, kFortyNine.substr(1) + L"b", L""}},
                                 {2, 1}},
                        // The text is cut before the brackets go: "[" takes one of the 49.
                        SortCase{"the opening bracket is one of the 49",
                                 0,
                                 false,
                                 {{2, kFortyNine.substr(1) + L"b", L""},
                                  {1, L"[" + kFortyNine.substr(1) + L"z]", L""}},
                                 {1, 2}},
                        SortCase{"brackets inside a text do not count",
                                 0,
                                 false,
                                 {{1, L"Jo[n]es", L""}, {2, L"Jonas", L""}},
                                 {2, 1}}),
        testing::ValuesIn(kListStyles)));

// Items move while the list view sorts; the compare routine must still read
// the two items it is asked about. A long list with repeated texts shows it.
TEST_P(ListViewTest, SortOfManyRowsMatchesAStableSortByTheCompareRules) {
    // The fixed seed gives the same 400 rows on every run. With eight names, several of them equal
    // under the compare rules ("Anna", "anna" and "[anna]"), long runs of equal rows arise whose
    // order is settled by stability alone.
    std::mt19937 random(7);
    const std::vector<std::wstring> names = {L"[Friends]", L"frank", L"Anna",  L"anna",
                                             L"[anna]",    L"Zoe",   L"berta", L"Berta Huber"};
    std::vector<ListRow> rows;
    for (int number = 1; number <= 400; ++number) {
        rows.push_back({number, names[random() % names.size()], std::to_wstring(random() % 50)});
    }
    Fill(*list, rows);

    for (const bool descending : {false, true}) {
        // Read afresh on each pass: the descending sort starts from the order the ascending one
        // left, and that order decides how equal rows must lie.
        std::vector<ListRow> expected = Rows(*list);
        std::stable_sort(
            expected.begin(), expected.end(), [descending](const ListRow& a, const ListRow& b) {
                // Descending swaps the arguments instead of reversing the sorted rows, so equal
                // rows keep their earlier order in both directions.
                return descending ? CompareItemTexts(b.name.c_str(), a.name.c_str()) < 0
                                  : CompareItemTexts(a.name.c_str(), b.name.c_str()) < 0;
            });
        list->SortItems(0, descending);
        EXPECT_EQ(Rows(*list), expected) << (descending ? "descending" : "ascending");
    }
}

// The number is data the caller chooses and has no say in the position: 40 goes in before 7 and
// stays above it. The answer is the index of the new row.
TEST_P(ListViewTest, InsertItemAppendsRowsCarryingTheirNumbers) {
    EXPECT_EQ(list->InsertItem(40, false), 0);
    EXPECT_EQ(list->InsertItem(7, true), 1);
    list->SetItemText(1, 0, L"Ann", true);
    EXPECT_EQ(Rows(*list), (std::vector<ListRow>{{40, L"", L""}, {7, L"Ann", L""}}));
}

// Covers both edges of the range and an empty list: with two rows, index 2 is one past the end and
// -1 lies before the start.
TEST_P(ListViewTest, GetItemNumberAnswersFFFFForAnItemThatIsNotThere) {
    Fill(*list, {{12, L"Ann", L"1"}, {34, L"Bob", L"2"}});
    EXPECT_EQ(list->GetItemNumber(1), 34);
    EXPECT_EQ(list->GetItemNumber(2), 0xFFFF);
    EXPECT_EQ(list->GetItemNumber(-1), 0xFFFF);
    EXPECT_EQ(other->GetItemNumber(0), 0xFFFF);
}

// The answer is an index, not a number. Since 0 is a valid hit for the first row, a miss has to be
// told by -1.
TEST_P(ListViewTest, FindByNumberFindsTheRowOrAnswersMinusOne) {
    Fill(*list, {{12, L"Ann", L"1"}, {34, L"Bob", L"2"}, {56, L"Cy", L"3"}});
    EXPECT_EQ(list->FindByNumber(56), 2);
    EXPECT_EQ(list->FindByNumber(12), 0);
    EXPECT_EQ(list->FindByNumber(78), -1);
}

// The limit includes the terminating null: 8 leaves room for seven characters, so "Annabelle
// Jones" comes back as "Annabel".
TEST_P(ListViewTest, GetItemTextCopiesAtMostOneCharacterLessThanTheLimit) {
    Fill(*list, {{1, L"Annabelle Jones", L"+49 30 1234"}});
    wchar_t text[8];
    EXPECT_TRUE(list->GetItemText(0, 0, text, 8));
    EXPECT_STREQ(text, L"Annabel");
    EXPECT_TRUE(list->GetItemText(0, 1, text, 8));
    EXPECT_STREQ(text, L"+49 30 ");

    // Seven letters and the null just fit the buffer. With old text in it, the empty string
    // afterwards proves that a failed read clears the buffer and does not leave the earlier
    // contents.
    wcscpy(text, L"garbage");
    EXPECT_FALSE(list->GetItemText(5, 0, text, 8));
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(list->GetItemText(0, 0, 60).str(), L"Annabelle Jones");
}

TEST_P(ListViewTest, GetNextSelectedWalksTheSelection) {
    Fill(*list, {{1, L"a", L""}, {2, L"b", L""}, {3, L"c", L""}, {4, L"d", L""}, {5, L"e", L""}});
    EXPECT_EQ(list->GetNextSelected(-1), -1) << "no selection";
    EXPECT_EQ(list->GetNextSelected(0), -1) << "no selection";

    Select(*list, 1);
    Select(*list, 3);
    struct Case {
        int start;
        int expected;
    };
    // The start row itself counts: with rows 1 and 3 selected, starting at 1 answers 1 and
    // starting at 2 answers 3. A caller that walks the selection must therefore go on from the
    // found index plus one. Starting at -1 searches from the top, and starting past the last row
    // answers -1.
    for (const Case& walk :
         {Case{-1, 1}, Case{0, 1}, Case{1, 1}, Case{2, 3}, Case{3, 3}, Case{4, -1}, Case{5, -1}}) {
        EXPECT_EQ(list->GetNextSelected(walk.start), walk.expected) << "from " << walk.start;
    }
}

// Because a copy goes in at index 0, copying rows 0, 1 and 2 in that order leaves them reversed,
// 3, 2, 1, above the row that was there before. A caller who wants the order kept has to copy from
// the bottom up.
TEST_P(ListViewTest, CopyItemToPutsEachCopyAtTheTop) {
    Fill(*list, {{1, L"Ann", L"+49 1"}, {2, L"[Team]", L""}, {3, L"Cy", L"+49 3"}});
    Fill(*other, {{9, L"Zed", L"+1 9"}});
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(list->CopyItemTo(index, *other), 0);
    }
    EXPECT_EQ(Rows(*other), (std::vector<ListRow>{{3, L"Cy", L"+49 3"},
                                                  {2, L"[Team]", L""},
                                                  {1, L"Ann", L"+49 1"},
                                                  {9, L"Zed", L"+1 9"}}));
    EXPECT_EQ(list->ItemCount(), 3) << "the source keeps its rows";
    // Index 3 is one past the last source row: the copy answers -1 and the target must not gain an
    // empty row.
    EXPECT_EQ(list->CopyItemTo(3, *other), -1);
    EXPECT_EQ(other->ItemCount(), 4);
}

// Rows 2 and 3 are neighbours, which is the hard case: once row 2 is deleted, the next selected
// row moves up to index 2, and a loop that simply stepped on to index 3 would miss it.
TEST_P(ListViewTest, DeleteSelectedRemovesExactlyTheSelectedRows) {
    Fill(*list, {{1, L"a", L""}, {2, L"b", L""}, {3, L"c", L""}, {4, L"d", L""}, {5, L"e", L""}});
    Select(*list, 0);
    Select(*list, 2);
    Select(*list, 3);
    list->DeleteSelected();
    EXPECT_EQ(Rows(*list), (std::vector<ListRow>{{2, L"b", L""}, {5, L"e", L""}}));
}

// Selection and focus are separate states of an item. Row 1 has both and row 2 is selected without
// focus, so clearing just the focused row would not pass.
TEST_P(ListViewTest, DeselectAllClearsSelectionAndFocus) {
    Fill(*list, {{1, L"a", L""}, {2, L"b", L""}, {3, L"c", L""}});
    ListView_SetItemState(list->ListWindow(), 1, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    Select(*list, 2);
    list->DeselectAll();
    EXPECT_EQ(ListView_GetSelectedCount(list->ListWindow()), 0u);
    EXPECT_EQ(ListView_GetNextItem(list->ListWindow(), -1, LVNI_FOCUSED), -1);
}

// After emptying, the window must still be enabled and the next insert must start again at index
// 0.
TEST_P(ListViewTest, DeleteAllItemsEmptiesTheListAndLeavesItUsable) {
    Fill(*list, {{1, L"a", L""}, {2, L"b", L""}});
    list->DeleteAllItems();
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_TRUE(IsWindowEnabled(list->ListWindow()));
    EXPECT_EQ(list->InsertItem(3, false), 0);
}

// The style is compared as a whole, so any further extended style set while attaching would fail
// here too.
TEST_P(ListViewTest, AttachingSetsFullRowSelectionAndGridLinesOnly) {
    const DWORD style = ListView_GetExtendedListViewStyle(list->ListWindow());
    EXPECT_EQ(style, static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    EXPECT_EQ(list->DialogWindow(), GetParent(list->ListWindow()));
    EXPECT_GT(list->BaseWidth(), 0);
}

TEST_P(ListViewTest, PercentColumnsShareTheBaseWidth) {
    EXPECT_EQ(list->GetColumnCount(), 2);
    // Multiplying before dividing keeps the percentage from becoming zero, and the remainder is
    // dropped: a base width of 145 would give 72 for 50 percent and 36 for 25 percent.
    const int half = 50 * list->BaseWidth() / 100;
    EXPECT_EQ(ListView_GetColumnWidth(list->ListWindow(), 0), half);
    EXPECT_EQ(ListView_GetColumnWidth(list->ListWindow(), 1), half);

    EXPECT_EQ(list->InsertColumn(2, L"Organization", 25), 2);
    EXPECT_EQ(ListView_GetColumnWidth(list->ListWindow(), 2), 25 * list->BaseWidth() / 100);
    EXPECT_EQ(list->GetColumnCount(), 3);
}

// The states belong to the row and not to the index. Cy moves from 0 to 2 and takes its selection
// along, Dee stays selected at 3, and the focus goes with Bob from 2 to 1.
TEST_P(ListViewTest, SortedRowsKeepTheirSelectionAndFocus) {
    Fill(*list, {{1, L"Cy", L"1"}, {2, L"Ann", L"2"}, {3, L"Bob", L"3"}, {4, L"Dee", L"4"}});
    Select(*list, 0);
    Select(*list, 3);
    ListView_SetItemState(list->ListWindow(), 2, LVIS_FOCUSED, LVIS_FOCUSED);
    list->SortItems(0, false);
    ASSERT_EQ(Rows(*list),
              (std::vector<ListRow>{
                  {2, L"Ann", L"2"}, {3, L"Bob", L"3"}, {1, L"Cy", L"1"}, {4, L"Dee", L"4"}}));
    EXPECT_EQ(list->GetNextSelected(0), 2);
    EXPECT_EQ(list->GetNextSelected(3), 3);
    EXPECT_EQ(ListView_GetSelectedCount(list->ListWindow()), 2u);
    EXPECT_EQ(ListView_GetNextItem(list->ListWindow(), -1, LVNI_FOCUSED), 1);
}

// The maker is called for four rows, numbered 10 to 13. Refusing 12 leaves out that row alone and
// does not end the run, so 13 still arrives, directly below 11.
TEST_P(ListViewTest, AppendItemsLeavesOutWhatItsMakerRefuses) {
    Fill(*list, {{1, L"Ann", L"1"}});
    int next = 10;
    list->AppendItems(4, [&next](ListViewUIControl::Item& item) {
        item.number = next++;
        item.texts[0] = L"Row " + std::to_wstring(item.number);
        item.texts[1] = item.number % 2 == 0 ? L"+49" : L"";
        return item.number != 12;
    });
    EXPECT_EQ(Rows(*list), (std::vector<ListRow>{{1, L"Ann", L"1"},
                                                 {10, L"Row 10", L"+49"},
                                                 {11, L"Row 11", L""},
                                                 {13, L"Row 13", L""}}));
    // Deleting index 1 removes number 10 and leaves three rows, so index 3 is out of range for the
    // second call.
    EXPECT_TRUE(list->DeleteItem(1));
    EXPECT_FALSE(list->DeleteItem(3));
    EXPECT_EQ(Rows(*list), (std::vector<ListRow>{
                               {1, L"Ann", L"1"}, {11, L"Row 11", L""}, {13, L"Row 13", L""}}));
}

// The count of 3 is an upper bound: the maker has two rows to give and refuses the third, and the
// list ends up with two.
TEST_P(ListViewTest, ReplaceItemsStartsAgainAtTheTopWithNothingSelected) {
    std::vector<ListRow> many;
    for (int number = 1; number <= 100; ++number) {
        many.push_back({number, L"Row " + std::to_wstring(number), L""});
    }
    Fill(*list, many);
    // Scrolling down and selecting row 98 first makes the final checks mean something: a list
    // still at the top would pass them without any reset. Row 98 also lies far beyond the two rows
    // that replace the old ones.
    ListView_EnsureVisible(list->ListWindow(), 99, FALSE);
    Select(*list, 98);
    ASSERT_GT(ListView_GetTopIndex(list->ListWindow()), 0);
    const std::vector<ListRow> few = {{7, L"Ann", L"1"}, {8, L"Bob", L"2"}};
    size_t next = 0;
    list->ReplaceItems(3, [&](ListViewUIControl::Item& item) {
        if (next == few.size()) {
            return false;
        }
        item.number = few[next].number;
        item.texts[0] = few[next].name;
        item.texts[1] = few[next].fax;
        ++next;
        return true;
    });
    EXPECT_EQ(Rows(*list), few);
    EXPECT_EQ(ListView_GetTopIndex(list->ListWindow()), 0);
    EXPECT_EQ(ListView_GetSelectedCount(list->ListWindow()), 0u);
}

// The search a user starts by typing in the list.
TEST_P(ListViewTest, TheListViewFindsRowsByTheirText) {
    // A list view with LVS_OWNERDATA has no texts to search and asks its parent through
    // LVN_ODFINDITEM, so that run also goes through the dialog's route. Without LVFI_PARTIAL the
    // whole text must match, so "bo" finds nothing, while "BOB" finds "Bob". A search from row 1
    // looks below that row and reaches "Anna" at 0 only with LVFI_WRAP.
    Fill(*list, {{1, L"Anna", L""}, {2, L"Bob", L""}, {3, L"bobby", L""}, {4, L"Cy", L""}});
    const struct {
        UINT flags;
        const wchar_t* text;
        int start;
        int found;
    } cases[] = {
        {LVFI_STRING, L"BOB", -1, 1},
        {LVFI_STRING, L"bo", -1, -1},
        {LVFI_STRING | LVFI_PARTIAL, L"bo", -1, 1},
        {LVFI_STRING | LVFI_PARTIAL, L"an", 1, -1},
        {LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP, L"an", 1, 0},
        {LVFI_STRING, L"Dee", -1, -1},
    };
    for (const auto& c : cases) {
        LVFINDINFOW find{};
        find.flags = c.flags;
        find.psz = c.text;
        EXPECT_EQ(ListView_FindItem(list->ListWindow(), c.start, &find), c.found)
            << "flags " << c.flags << " from " << c.start;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListViewTest, testing::ValuesIn(kListStyles), ListStyleName);

// Before attaching, the column count answers -1 while the item count answers 0, so a caller can
// tell a missing list view by the columns but not by the items.
TEST(ListViewUnattached, HasNoColumnsAndNoItems) {
    ListViewUIControl list(1045);
    EXPECT_EQ(list.GetColumnCount(), -1);
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.GetItemNumber(0), 0xFFFF);
    EXPECT_FALSE(list.AttachToDialog(GetDesktopWindow()));
}

// Compares the window procedure before, during and after the control's life. The inner block ends
// the control while the dialog still stands, so whatever its destructor might leave on the window
// would show in the last two checks.
TEST(ListViewUnattached, NeverSubclassesItsListView) {
    ListTestDialog dialog({1045});
    HWND listWindow = dialog.Item(1045);
    const LONG_PTR procedure = GetWindowLongPtrW(listWindow, GWLP_WNDPROC);
    {
        ListViewUIControl list(1045);
        ASSERT_TRUE(list.AttachToDialog(dialog.Window()));
        EXPECT_EQ(GetWindowLongPtrW(listWindow, GWLP_WNDPROC), procedure);
        EXPECT_EQ(list.SubclassedWindow(), nullptr);
    }
    EXPECT_EQ(GetWindowLongPtrW(listWindow, GWLP_WNDPROC), procedure);
    EXPECT_EQ(GetPropW(listWindow, WindowSubclasser::kPreviousProcProperty), nullptr);
}

} // namespace

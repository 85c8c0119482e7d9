/*
 * Changes item states and sends mouse messages to real list views, then compares the facts an
 * attached observer read from the list control. Such an event travels as WM_NOTIFY to the dialog,
 * through its route to OnNotify, and from there to the observers; some tests also check what
 * OnNotify answered. The last two tests need no window and check the numbers by which an observer
 * tells subjects apart.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "listview/ListFixture.h"
#include "listview/RecordingObserver.h"

namespace {

const Fact kSelection{false, true, false, 0};

POINT Centre(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class NotificationTest : public BothListKinds {
protected:
    // The observer is attached after the rows are in, so nothing that filling sets off can appear
    // among its facts.
    void SetUp() override {
        ListFixture::SetUp();
        Fill(*list, {{1, L"Ann", L"+49 1"}, {2, L"Bob", L"+49 2"}, {3, L"Cy", L"+49 3"}});
        observer = std::make_unique<RecordingObserver>(*list);
        list->Attach(observer.get());
    }

    void ClickHeader(int column) {
        HWND header = ListView_GetHeader(list->ListWindow());
        RECT rect{};
        ASSERT_TRUE(Header_GetItemRect(header, column, &rect));
        const POINT at = Centre(rect);
        SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    }

    std::unique_ptr<RecordingObserver> observer;
};

TEST_P(NotificationTest, SelectingAndDeselectingTellsTheObserver) {
    Select(*list, 1);
    EXPECT_TRUE(Dialog().LastNotifyHandled());
    ListView_SetItemState(list->ListWindow(), 1, 0, LVIS_SELECTED);
    EXPECT_EQ(observer->facts, (std::vector<Fact>{kSelection, kSelection}));
}

// A focus change also arrives as LVN_ITEMCHANGED, so the notification alone does not prove that
// the selection changed.
TEST_P(NotificationTest, ChangesOtherThanSelectionAreNotReported) {
    ListView_SetItemState(list->ListWindow(), 2, LVIS_FOCUSED, LVIS_FOCUSED);
    list->SetItemText(0, 0, L"Anne", true);
    list->InsertItem(4, true);
    EXPECT_TRUE(observer->facts.empty());
    EXPECT_FALSE(Dialog().LastNotifyHandled());
}

TEST_P(NotificationTest, DoubleClickOnARowTellsTheObserver) {
    RECT rect{};
    ASSERT_TRUE(ListView_GetItemRect(list->ListWindow(), 1, &rect, LVIR_LABEL));
    const POINT at = Centre(rect);
    SendMessageW(list->ListWindow(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(list->ListWindow(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));

    const Fact doubleClick{true, false, false, 0};
    EXPECT_EQ(std::count(observer->facts.begin(), observer->facts.end(), doubleClick), 1);
    // The click may select the row as well, so selection facts are allowed beside the single
    // double click, but no fact may carry both flags.
    for (const Fact& fact : observer->facts) {
        EXPECT_TRUE(fact == doubleClick || fact == kSelection) << "one fact at a time";
    }
}

TEST_P(NotificationTest, HeaderClickTellsTheObserverWhichColumn) {
    // Column 1 shows that the index is really passed on, as 0 is also what the recorder stores
    // when no column was clicked.
    for (int column : {1, 0}) {
        observer->facts.clear();
        ClickHeader(column);
        EXPECT_EQ(observer->facts, (std::vector<Fact>{{false, false, true, column}}))
            << "column " << column;
        EXPECT_FALSE(Dialog().LastNotifyHandled()) << "a column click is left to the dialog";
    }
}

// Attaching does not merge duplicates: one selection reaches the first observer twice and the
// second once.
TEST_P(NotificationTest, AnObserverAttachedTwiceIsToldTwice) {
    RecordingObserver second(*list);
    list->Attach(&second);
    list->Attach(observer.get());
    Select(*list, 0);
    EXPECT_EQ(observer->facts, (std::vector<Fact>{kSelection, kSelection}));
    EXPECT_EQ(second.facts, (std::vector<Fact>{kSelection}));
}

TEST_P(NotificationTest, EachListTellsOnlyItsOwnObservers) {
    Fill(*other, {{7, L"Zed", L""}});
    RecordingObserver otherObserver(*other);
    other->Attach(&otherObserver);
    Select(*other, 0);
    EXPECT_TRUE(observer->facts.empty());
    EXPECT_EQ(otherObserver.facts, (std::vector<Fact>{kSelection}));
    EXPECT_FALSE(list->OnNotify(WM_COMMAND, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotificationTest, testing::ValuesIn(kListStyles), ListStyleName);

// The list control draws its number from the same sequence as plain subjects. The checks are
// relative because earlier tests in the same process may have made subjects.
TEST(ObserverSubject, NumbersFollowOneAnotherInOrderOfMaking) {
    ObserverSubject first;
    ObserverSubject second;
    ListViewUIControl third(1045);
    EXPECT_GT(first.SubjectNumber(), 0);
    EXPECT_EQ(second.SubjectNumber(), first.SubjectNumber() + 1);
    EXPECT_EQ(third.SubjectNumber(), first.SubjectNumber() + 2);
}

// Each thread writes to its own inner vector, made beforehand, so the test needs no lock. Four
// threads with 2000 subjects each must give 8000 distinct numbers, rising within each thread.
TEST(ObserverSubject, SubjectsMadeOnSeveralThreadsNeverShareANumber) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::vector<int>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&numbers, t] {
            for (int i = 0; i < kEach; ++i) {
                numbers[static_cast<size_t>(t)].push_back(ObserverSubject().SubjectNumber());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<int> distinct;
    for (const std::vector<int>& made : numbers) {
        EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
        distinct.insert(made.begin(), made.end());
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach));
}

} // namespace

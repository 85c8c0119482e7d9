// Fills a real list view with as many rows as the largest book holds and
// sorts it by each column, printing how long each step takes. For contrast it
// also times a sort whose compare routine looks each item up by its number,
// the way that scales badly with the row count.
#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/Stopwatch.h"
#include "mainwindow/ListViewUIControl.h"

namespace {

constexpr int kRows = 2500;
constexpr int kColumns = 6;
// The host creates its list view under this id and the control wrapper is given the same one, so
// the two must agree for AttachToDialog to find the window.
constexpr int kListId = 1045;
constexpr int kRounds = 5;

// The owning window of the list, destroyed at the end.
class Host {
public:
    Host() {
        m_window = CreateWindowExW(0, L"STATIC", L"list bench", WS_POPUP | WS_VISIBLE, 0, 0, 600,
                                   400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // For a child window the menu argument carries the control's id. The list is created as a
        // child of the host window, so destroying that window destroys the list as well.
        m_list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                 WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 580,
                                 380, m_window, reinterpret_cast<HMENU>(kListId),
                                 GetModuleHandleW(nullptr), nullptr);
    }
    ~Host() { DestroyWindow(m_window); }
    // Copying is ruled out because two hosts would destroy the same window.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    HWND Window() const { return m_window; }
    HWND List() const { return m_list; }

private:
    HWND m_window = nullptr;
    HWND m_list = nullptr;
};

// The number identifies the item wherever sorting moves it; the texts are indexed by column.
struct Row {
    int number;
    std::array<std::wstring, kColumns> texts;
};

// Names, some of them groups in brackets, fax numbers and the other values,
// in no particular order.
std::vector<Row> MakeRows() {
    static const std::array<const wchar_t*, 12> kFirst = {L"Anna", L"ben",   L"Carla", L"dieter",
                                                          L"Emil", L"frank", L"Greta", L"hans",
                                                          L"Ida",  L"jonas", L"Karl",  L"lena"};
    static const std::array<const wchar_t*, 8> kLast = {
        L"Meyer", L"schulz", L"Wagner", L"becker", L"Hoffmann", L"koch", L"Richter", L"klein"};
    // The fixed seed gives the same sequence on every run, so times from separate runs are
    // measured on the same rows.
    std::mt19937 random(2500);
    std::vector<Row> rows;
    for (int i = 0; i < kRows; ++i) {
        Row row;
        row.number = i + 1;
        std::wstring name = std::wstring(kFirst[random() % kFirst.size()]) + L" " +
                            kLast[random() % kLast.size()] + L" " +
                            std::to_wstring(random() % 1000);
        // Rows 0, 10, 20 up to 2490 become groups, 250 in all, and their fax column stays empty.
        // The empty texts give that column many equal values to sort.
        if (i % 10 == 0) {
            row.texts[0] = L"[" + name + L"]";
        } else {
            row.texts[0] = name;
            // The sum lies between 1,000,000 and 9,999,999, so the number always has seven digits.
            row.texts[1] = L"+49 30 " + std::to_wstring(1000000 + random() % 9000000);
        }
        row.texts[2] = std::wstring(kLast[random() % kLast.size()]) + L" GmbH";
        row.texts[3] = L"030 " + std::to_wstring(random() % 100000000);
        row.texts[4] = std::wstring(kFirst[random() % kFirst.size()]) + L"@example.com";
        row.texts[5] = std::to_wstring(random() % 1000);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Replaces the list's content with the rows in their given order and returns the milliseconds
// taken, with the removal of the old items included. Redrawing is off while items go in, so the
// list does not repaint for each text, and it must be switched on again before returning.
double Fill(ListViewUIControl& list, const std::vector<Row>& rows) {
    const Stopwatch watch;
    list.DeleteAllItems();
    list.SetRedraw(false);
    for (const Row& row : rows) {
        const int index = list.InsertItem(row.number, false);
        for (int column = 0; column < kColumns; ++column) {
            list.SetItemText(index, column, row.texts[static_cast<size_t>(column)].c_str(), false);
        }
    }
    list.SetRedraw(true);
    return watch.Milliseconds();
}

// Compares each item with its neighbour by CompareItemTexts. Equal texts pass in either direction,
// so an order of 0 is never a failure; a list of one item or none counts as ordered.
bool IsOrdered(const ListViewUIControl& list, int column, bool descending) {
    for (int index = 1; index < list.ItemCount(); ++index) {
        const CQuorvelString before = list.GetItemText(index - 1, column, 50);
        const CQuorvelString after = list.GetItemText(index, column, 50);
        const int order = CompareItemTexts(before, after);
        if (descending ? order < 0 : order > 0) {
            return false;
        }
    }
    return true;
}

// The number is kept beside the name so that two rows with equal names can still be told apart.
// Comparing two snapshots thus shows whether such rows kept their relative order.
struct ListRow {
    int number;
    std::wstring name;
    bool operator==(const ListRow&) const = default;
};

std::vector<ListRow> Snapshot(const ListViewUIControl& list) {
    std::vector<ListRow> rows;
    for (int index = 0; index < list.ItemCount(); ++index) {
        rows.push_back({list.GetItemNumber(index), list.GetItemText(index, 0, 260).str()});
    }
    return rows;
}

// Travels through the list view's sort message as a pointer, so the object and the list it names
// must stay alive until the sort returns.
struct LookupRequest {
    const ListViewUIControl* list;
    int column;
};

// Each compare finds both items by their numbers: two searches of the list.
int CALLBACK CompareByNumberLookup(LPARAM first, LPARAM second, LPARAM sortRequest) {
    const auto& request = *reinterpret_cast<const LookupRequest*>(sortRequest);
    const CQuorvelString firstText = request.list->GetItemText(
        request.list->FindByNumber(static_cast<int>(first)), request.column, 50);
    const CQuorvelString secondText = request.list->GetItemText(
        request.list->FindByNumber(static_cast<int>(second)), request.column, 50);
    return CompareItemTexts(firstText, secondText);
}

} // namespace

int main() {
    // This registers the list view's window class, so it has to run before Host creates a window
    // of that class.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // Declared before the control wrapper, so that the windows are destroyed only after the
    // wrapper is gone.
    const Host host;
    ListViewUIControl list(kListId);
    if (!list.AttachToDialog(host.Window())) {
        std::fprintf(stderr, "no list view\n");
        return 1;
    }
    static const std::array<const wchar_t*, kColumns> kHeaders = {
        L"Name", L"Fax number", L"Organization", L"Phone number", L"E-mail address", L"Mailbox"};
    // Integer division gives each of the six columns 16. The columns must exist before the first
    // fill, which sets a text in every one of them.
    for (int column = 0; column < kColumns; ++column) {
        list.InsertColumn(column, kHeaders[static_cast<size_t>(column)], 100 / kColumns);
    }
    const std::vector<Row> rows = MakeRows();

    std::printf("%d rows, %d columns, best of %d rounds\n", kRows, kColumns, kRounds);
    double bestFill = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        bestFill = std::min(bestFill, Fill(list, rows));
    }
    std::printf("fill                      %8.1f ms\n", bestFill);

    bool allOrdered = true;
    for (int column = 0; column < kColumns; ++column) {
        for (const bool descending : {false, true}) {
            double best = 1e9;
            for (int round = 0; round < kRounds; ++round) {
                // Every round refills the list, so each sort starts from the same unsorted order
                // instead of the result of the one before. The fill is done before the clock
                // starts.
                Fill(list, rows);
                const Stopwatch watch;
                list.SortItems(column, descending);
                best = std::min(best, watch.Milliseconds());
                // The check follows the timing. Once one order is wrong the flag stays false, and
                // the remaining checks are skipped.
                allOrdered = allOrdered && IsOrdered(list, column, descending);
            }
            std::printf("sort column %d %-11s %8.1f ms\n", column,
                        descending ? "descending" : "ascending", best);
        }
    }

    {
        // A fill that sorts by names once at the end, and one that sorts after
        // every row; a stable sort gives both the same order.
        const Stopwatch once;
        Fill(list, rows);
        list.SortItems(0, false);
        std::printf("fill, then sort by name once          %8.1f ms\n", once.Milliseconds());
        std::vector<ListRow> sortedOnce = Snapshot(list);

        const Stopwatch everyRow;
        list.DeleteAllItems();
        list.SetRedraw(false);
        for (const Row& row : rows) {
            // The index is good only until the next sort moves the items, so all texts of a row
            // are set before SortItems runs.
            const int index = list.InsertItem(row.number, false);
            for (int column = 0; column < kColumns; ++column) {
                list.SetItemText(index, column, row.texts[static_cast<size_t>(column)].c_str(),
                                 false);
            }
            list.SortItems(0, false);
        }
        list.SetRedraw(true);
        std::printf("fill, sorting by name after every row %8.1f ms (%s order)\n",
                    everyRow.Milliseconds(), Snapshot(list) == sortedOnce ? "same" : "OTHER");
    }

    // The rows are put back in their unsorted order, because the previous step left them sorted by
    // name.
    Fill(list, rows);
    LookupRequest lookup{&list, 0};
    const Stopwatch watch;
    // The message goes straight to the window, so that the list view calls this compare routine in
    // place of the one behind SortItems. The first argument reaches the routine as its third
    // parameter. SendMessageW returns after the sort has finished, so the local request lives long
    // enough.
    SendMessageW(list.ListWindow(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&lookup),
                 reinterpret_cast<LPARAM>(&CompareByNumberLookup));
    std::printf("sort column 0, items looked up by number: %.1f ms\n", watch.Milliseconds());

    std::printf("orders checked: %s\n", allOrdered ? "all sorted" : "NOT SORTED");
    // The exit code reflects the checks after the timed column sorts; the times, and the
    // same-or-other result above, do not influence it.
    return allOrdered ? 0 : 1;
}

// Opens the add-members dialog from a group of 50 members on a full
// current-format book: its list of the book's entries filled, then painted,
// then closed, printing the best time of several rounds for each.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "bench/FullBookBench.h"
#include "dialogs/AddGroupMemberDlg.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "resources/resource.h"

using namespace bench;

int main() {
    FullBookSession session(L"group_bench.xpb2");
    if (!session.Open()) {
        return 1;
    }
    CPhonebook& book = session.Book();
    book.Reload(true);

    // The group dialog's members list: the first 50 entries of the book.
    constexpr int kMembers = 50;
    ListHost groupHost(L"group", IDC_GROUP_MEMBERS);
    ListViewUIControl members(IDC_GROUP_MEMBERS);
    members.AttachToDialog(groupHost.Window());
    CPhonebook::SetupColumns(members);
    for (int row = 0; row < book.ItemCount() && members.ItemCount() < kMembers; ++row) {
        if (book.IsEntry(row)) {
            session.Book().PrimaryList()->CopyItemTo(row, members);
        }
    }
    std::printf("%d rows, %d members, best of %d rounds\n", book.ItemCount(), members.ItemCount(),
                kRounds);

    // Opened with its list filled; then shown and painted; then closed.
    double opened = 1e12;
    double painted = 1e12;
    double closed = 1e12;
    int available = 0;
    for (int round = 0; round < kRounds; ++round) {
        CAddGroupMemberDlg dialog;
        dialog.document = &book;
        dialog.members = &members;
        Stopwatch watch;
        HWND window = dialog.CreateModeless(groupHost.Window(), IDD_ADD_MEMBERS);
        opened = std::min(opened, watch.Milliseconds());
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        painted = std::min(painted, watch.Milliseconds());
        available = ListView_GetItemCount(GetDlgItem(window, IDC_AVAILABLE_ENTRIES));
        Stopwatch closing;
        DestroyWindow(window);
        closed = std::min(closed, closing.Milliseconds());
    }
    std::printf("open, %d entries listed      %8.1f ms\n", available, opened);
    std::printf("open to painted               %8.1f ms\n", painted);
    std::printf("close                         %8.1f ms\n", closed);
    return 0;
}

// Opens the entry dialog on a selected entry of a full current-format book and
// steps to the next entry with a change stored on the way, printing the best
// time of several rounds for each.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "bench/FullBookBench.h"
#include "dialogs/PhonebookEntryDlg.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/resource.h"

using namespace bench;

int main() {
    FullBookSession session(L"entry_bench.xpb2");
    if (!session.Open()) {
        return 1;
    }
    CPhonebook& book = session.Book();
    book.Reload(true);
    // An entry in the middle of the list.
    int row = book.ItemCount() / 2;
    while (!book.IsEntry(row)) {
        ++row;
    }
    book.SelectItem(row);
    std::printf("%d rows, best of %d rounds\n", book.ItemCount(), kRounds);

    const double open = Best([&] {
        CPhonebookEntryDlg dialog;
        dialog.document = &book;
        HWND window = dialog.CreateModeless(session.Window(), IDD_ENTRY);
        DestroyWindow(window);
    });
    std::printf("open on the selected entry  %8.1f ms\n", open);

    CPhonebookEntryDlg dialog;
    dialog.document = &book;
    HWND window = dialog.CreateModeless(session.Window(), IDD_ENTRY);
    int round = 0;
    const double step = Best([&] {
        const std::wstring organization = L"Changed " + std::to_wstring(++round);
        SetDlgItemTextW(window, IDC_ENTRY_ORGANIZATION, organization.c_str());
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_NEXT, BN_CLICKED), 0);
    });
    std::printf("next entry, change stored   %8.1f ms\n", step);
    DestroyWindow(window);
    return 0;
}

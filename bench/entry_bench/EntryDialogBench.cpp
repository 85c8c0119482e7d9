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
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    TextResourceLoader::Initialize(TextLibraryPathFor(GetModuleDirectory(nullptr), L"ENU"), false);

    BookFile file(L"entry_bench.xpb2");
    std::wstring error;
    const pbtool::BookText text = FullBook(pb::kRecordLimitCurrent);
    if (pbtool::MakeBook(file.Path().c_str(), pbengine::BookKind::Current, text, &error) != 0) {
        std::fprintf(stderr, "cannot make the book: %ls\n", error.c_str());
        return 1;
    }
    Host host;
    ListViewUIControl list(kListId);
    if (!list.AttachToDialog(host.Window())) {
        std::fprintf(stderr, "no list view\n");
        return 1;
    }
    CPhonebook book(host.Window());
    book.AttachPrimaryList(&list);
    book.Database().useWide = true;
    book.Database().isCurrentFormat = true;
    if (!book.Database().Open(file.Path().c_str(), 0, 0)) {
        std::fprintf(stderr, "cannot open the book\n");
        return 1;
    }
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
        HWND window = dialog.CreateModeless(host.Window(), IDD_ENTRY);
        DestroyWindow(window);
    });
    std::printf("open on the selected entry  %8.1f ms\n", open);

    CPhonebookEntryDlg dialog;
    dialog.document = &book;
    HWND window = dialog.CreateModeless(host.Window(), IDD_ENTRY);
    int round = 0;
    const double step = Best([&] {
        const std::wstring organization = L"Changed " + std::to_wstring(++round);
        SetDlgItemTextW(window, IDC_ENTRY_ORGANIZATION, organization.c_str());
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_NEXT, BN_CLICKED), 0);
    });
    std::printf("next entry, change stored   %8.1f ms\n", step);
    DestroyWindow(window);
    book.CloseBook();
    return 0;
}

// Fills the main window's list from a full current-format book, refills it as
// a search is typed and sorts it by each column, printing the best time of
// several rounds for each step.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/BenchBooks.h"
#include "bench/FullBookBench.h"
#include "bench/ListHost.h"
#include "bench/Stopwatch.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

constexpr int kListId = 1045;
constexpr int kRounds = 5;

double Best(const std::function<void()>& step) {
    return BestOf(kRounds, step);
}

// Reload, search and sort on a list of that style; false when it cannot.
bool TimeList(const std::wstring& path, DWORD listStyle) {
    ListHost host(L"document bench", kListId, listStyle);
    ListViewUIControl list(kListId);
    if (!list.AttachToDialog(host.Window())) {
        std::fprintf(stderr, "no list view\n");
        return false;
    }
    CPhonebook book(host.Window());
    book.AttachPrimaryList(&list);
    book.Database().useWide = true;
    book.Database().isCurrentFormat = true;
    if (!book.Database().Open(path.c_str(), 0, 0)) {
        std::fprintf(stderr, "cannot open the book\n");
        return false;
    }

    const double fill = Best([&] { book.Reload(true); });
    std::printf("fill (reload)                %8.1f ms, %d rows\n", fill, book.ItemCount());
    // The two halves of a reload: reading the book, and making the rows.
    const double enumerate = Best([&] {
        RecordList records;
        book.Database().SetSearchPattern(L"");
        book.Database().Enumerate(records, true);
    });
    std::printf("  of which enumerate         %8.1f ms\n", enumerate);
    const double rows = Best([&] { book.Fill(true); });
    std::printf("  of which rows and sort     %8.1f ms\n", rows);

    // A search typed letter by letter, then cleared again.
    const wchar_t* const kSearches[] = {L"k",      L"ko", L"koc",  L"koch",
                                        L"koch k", L"4",  L"49 1", L"   "};
    for (const wchar_t* search : kSearches) {
        book.SetSearchText(search);
        const double refill = Best([&] { book.Reload(true); });
        std::printf("search %-10ls           %8.1f ms, %d rows\n",
                    (std::wstring(L"'") + search + L"'").c_str(), refill, book.ItemCount());
    }

    for (int column = 0; column < 2; ++column) {
        // Each call flips the direction, so the rounds alternate.
        const double sort = Best([&] { book.SortByColumn(column); });
        std::printf("sort by column %d            %8.1f ms\n", column, sort);
    }
    book.CloseBook();
    return true;
}

} // namespace

int main() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    TextResourceLoader::Initialize(TextLibraryPathFor(GetModuleDirectory(nullptr), L"ENU"), false);

    bench::BookFile file(L"document_bench.xpb2");
    std::wstring error;
    const pbtool::BookText text = FullBook(pb::kRecordLimitCurrent);
    if (pbtool::MakeBook(file.Path().c_str(), pbengine::BookKind::Current, text, &error) != 0) {
        std::fprintf(stderr, "cannot make the book: %ls\n", error.c_str());
        return 1;
    }

    std::printf("%zu records, best of %d rounds\n", text.records.size(), kRounds);
    std::printf("a list view holding its items:\n");
    if (!TimeList(file.Path(), 0)) {
        return 1;
    }
    // As the main window's list.
    std::printf("a list view asking for its items:\n");
    if (!TimeList(file.Path(), LVS_OWNERDATA)) {
        return 1;
    }
    return 0;
}

// Fills the main window's list from a full current-format book, refills it as
// a search is typed and sorts it by each column, printing the best time of
// several rounds for each step.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "bench/FullBookBench.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "tools/pbtool/PhonebookText.h"

using namespace bench;

int main() {
    FullBookSession session(L"document_bench.xpb2");
    if (!session.Open()) {
        return 1;
    }
    CPhonebook& book = session.Book();
    const pbtool::BookText& text = session.Text();

    std::printf("%zu records, best of %d rounds\n", text.records.size(), kRounds);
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
    return 0;
}

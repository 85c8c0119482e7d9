// Import of a 2500-record file into an empty book and export of a 2500-record
// book, each beside one sequential write of the same bytes with one flush,
// printing the best time of several rounds.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/BatchFloor.h"
#include "bench/BenchFiles.h"
#include "bench/ListHost.h"
#include "bench/Stopwatch.h"
#include "csv/CsvExchange.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

// Measures CSV export and import through CPhonebook and splits each total into parts that are
// timed separately. A full book is exported first, and the bytes of that file then serve as the
// yardstick's content, as the import's input and as the text for the parsing test. The import is
// measured twice, against a write of the CSV bytes and against a write of the book it produces.
// The order matters: without the export there is nothing to import, and without an import there is
// no resulting book to compare with.
constexpr int kListId = 1045;
constexpr int kRounds = kRatioRounds;

// The export writes the columns in this order and the import reads them back by it. The engine
// test below also relies on it when it passes record[0] to record[5] to AddEntry.
const std::vector<CsvField> kColumns = {CsvField::Name,         CsvField::FaxNumber,
                                        CsvField::Organization, CsvField::PhoneNumber,
                                        CsvField::EmailAddress, CsvField::Mailbox};

std::wstring TempFile(const wchar_t* name) {
    std::array<wchar_t, MAX_PATH> folder{};
    GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    return std::wstring(folder.data()) + name;
}

// The names hold a comma, quotation marks and a non-ASCII letter, so that the CSV code has to
// quote, double the marks and encode: by the usual CSV rules the first name becomes "Müller, Anna
// ""0""". The number keeps names and fax numbers distinct, while mailboxes repeat from 1 to 100:
// record 99 gets 100, record 100 gets 1 again.
pbtool::BookText FullBook(size_t count) {
    pbtool::BookText book;
    for (size_t i = 0; i < count; ++i) {
        pbtool::TextRecord record;
        record.name = L"M\u00FCller, Anna \"" + std::to_wstring(i) + L"\"";
        record.fax = L"+49 30 " + std::to_wstring(1000000 + i);
        record.organization = L"Organization " + std::to_wstring(i % 97);
        record.phone = L"555 " + std::to_wstring(i);
        record.email = L"user" + std::to_wstring(i) + L"@example.com";
        record.mailbox = std::to_wstring(i % 100 + 1);
        book.records.push_back(record);
    }
    return book;
}

// For the parts of a total, which have no yardstick: prepare is untimed, and there is no pause
// before the step as in BestInTurns.
double Best(const std::function<void()>& prepare, const std::function<void()>& step) {
    double best = 1e12;
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        Stopwatch watch;
        step();
        best = std::min(best, watch.Milliseconds());
    }
    return best;
}

} // namespace

int main() {
    // The list view class has to be registered before ListHost creates its child window.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    TextResourceLoader::Initialize(TextLibraryPathFor(GetModuleDirectory(nullptr), L"ENU"), false);

    const std::wstring fullPath = TempFile(L"csv_bench_full.xpb2");
    const std::wstring emptyPath = TempFile(L"csv_bench_empty.xpb2");
    const std::wstring csvPath = TempFile(L"csv_bench.csv");
    const std::wstring plainPath = TempFile(L"csv_bench_plain.bin");
    std::wstring error;
    if (pbtool::MakeBook(fullPath.c_str(), pbengine::BookKind::Current,
                         FullBook(pb::kRecordLimitCurrent), &error) != 0) {
        std::fprintf(stderr, "cannot make the book: %ls\n", error.c_str());
        return 1;
    }
    // As the main window's list, which asks for the rows it shows.
    ListHost host(L"csv bench", kListId, LVS_OWNERDATA);
    ListViewUIControl list(kListId);
    if (!list.AttachToDialog(host.Window())) {
        std::fprintf(stderr, "no list view\n");
        return 1;
    }

    std::string bytes;
    {
        // Both documents live in this block, so they are gone before the files are deleted below
        // and before the list they point to is destroyed.
        CPhonebook book(host.Window());
        book.AttachPrimaryList(&list);
        if (!OpenBook(book, fullPath)) {
            std::fprintf(stderr, "cannot open the book\n");
            return 1;
        }
        const auto exportFile = [&] { WriteExportFile(csvPath.c_str(), book, kColumns, {}, true); };
        // One untimed export, because the yardstick needs the file's bytes before the first round.
        exportFile();
        ReadWholeFile(csvPath.c_str(), bytes);
        const auto writePlain = [&] { WriteBytes(plainPath, bytes, true); };
        const BestTimes exported = BestInTurns(
            kRounds, [] {}, exportFile, writePlain);
        std::printf("%d entries, %zu bytes, best of %d rounds, each in turns with one write and "
                    "flush of the file's bytes\n",
                    book.ItemCount(), bytes.size(), kRounds);
        std::printf("export               %8.1f ms  (%.1f times the write's %.1f ms)\n",
                    exported.step, exported.Ratio(), exported.yardstick);
        // The part of the export that asks the book for each row's values.
        const double lookUps =
            Best([] {},
                 [&] {
                     // Declared outside the loop, so the arrays are reused from row to row and
                     // their setup is not counted for each one.
                     std::array<std::wstring_view, CPhonebook::kColumnCount> values;
                     std::array<std::wstring, CPhonebook::kColumnCount> storage;
                     for (int index = 0; index < book.ItemCount(); ++index) {
                         book.GetEntryValues(index, values, storage);
                     }
                 });
        std::printf("  of which the book's values %8.1f ms\n", lookUps);
        // One pass over the book, for comparison with a look-up for each row.
        const double onePass = Best([] {},
                                    [&] {
                                        // The list is local to the step, so building and freeing
                                        // it are both part of the time.
                                        RecordList records;
                                        book.Database().Enumerate(records, false);
                                    });
        std::printf("  one pass over the book     %8.1f ms\n", onePass);
        // Closed here because the next document attaches to the same list, while this object lives
        // on to the end of the block.
        book.CloseBook();

        // Parses the bytes already in memory and only counts the records, so neither disk access
        // nor storing the values is included.
        const double parse =
            Best([] {},
                 [&] {
                     size_t records = 0;
                     csv::ReadRecordValues(bytes, {{}, true, 6}, [&](csv::RecordValues) {
                         ++records;
                         return true;
                     });
                 });

        ImportCounters counters;
        CPhonebook target(host.Window());
        target.AttachPrimaryList(&list);
        // Reads the file again in each round, so the import's time covers disk, parsing and
        // adding. The counters are overwritten each time and end up holding the last round's
        // result.
        const auto importFile = [&] {
            std::string read;
            ReadWholeFile(csvPath.c_str(), read);
            counters = ImportFileBytes(target, read, {}, true, kColumns, pb::kRecordLimitCurrent);
        };
        // Each round needs a new empty book; otherwise the second would begin with the first one's
        // entries already in it.
        const auto openEmpty = [&] { OpenNewBook(target, emptyPath); };
        const BestTimes imported = BestInTurns(kRounds, openEmpty, importFile, writePlain);
        const double importTime = imported.step;
        std::printf("import               %8.1f ms  (%.1f times the write's %.1f ms), %u of %u "
                    "added\n",
                    importTime, imported.Ratio(), imported.yardstick, counters.added,
                    counters.processed);
        std::printf("  of which reading the file  %8.1f ms\n", parse);

        // The engine's part: the same entries, read beforehand, added in one
        // batch through one PBE as the import adds them.
        std::vector<csv::Record> entries;
        const double engine = Best(
            [&] {
                OpenNewBook(target, emptyPath);
                entries = csv::ReadRecords(bytes, {{}, true, 6});
            },
            [&] {
                // The batch is declared first and so ends last, still inside the timed step:
                // whatever its end costs counts as the engine's work.
                BatchScope batch(target.Database());
                Pbe pbe = target.Database().InitPbe();
                for (const csv::Record& record : entries) {
                    target.AddEntry(
                        pbe, {record[0], record[1], record[2], record[3], record[4], record[5]});
                }
            });
        // The rest is a difference between two best times from separate runs, and it still
        // contains the parsing printed above. With 100 ms for the import and 70 ms for the adds it
        // would show 30 ms.
        std::printf("  of which the engine's adds %8.1f ms, the rest %.1f ms\n", engine,
                    importTime - engine);

        // The import writes a book, larger than the file: against one write
        // of that book's bytes, and what writing them as one batch costs
        // before the engine does any work of its own.
        openEmpty();
        importFile();
        // Closed before its file is read, so that the yardstick gets the bytes of a finished book.
        target.CloseBook();
        std::string bookBytes;
        ReadWholeFile(emptyPath.c_str(), bookBytes);
        const auto writeBook = [&] { WriteBytes(plainPath, bookBytes, true); };
        const BestTimes againstBook = BestInTurns(kRounds, openEmpty, importFile, writeBook);
        double floor = 1e12;
        // The floor is the smallest value WriteAsABatch returns, not the time BestInTurns takes
        // around it; from floorTimes only the yardstick is used. The record count comes from the
        // last import, which produced a book of the same entries.
        const BestTimes floorTimes = BestInTurns(
            kRounds, [] {},
            [&] { floor = std::min(floor, WriteAsABatch(plainPath, bookBytes, counters.added)); },
            writeBook);
        std::printf("  against one write of the resulting book (%zu bytes, %.1f ms): %.1f times\n",
                    bookBytes.size(), againstBook.yardstick, againstBook.Ratio());
        std::printf("  that book written as a batch writes it, no engine or reading work: %.1f ms "
                    "(%.1f times the write)\n",
                    floor, floor / floorTimes.yardstick);
        // The last timed import left the book open; it is closed before its file is deleted.
        target.CloseBook();
    }
    for (const std::wstring& path : {fullPath, emptyPath, csvPath, plainPath}) {
        DeleteFileW(path.c_str());
    }
    return 0;
}

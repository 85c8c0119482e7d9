// Import of 2500 contacts from a mail program's CSV of 60 titled columns and
// from a .vcf of 2500 cards, each into an empty book with eleven groups, beside
// one write of the resulting book with one flush, printing the best time of
// several rounds; and the same into a book that has those groups already.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BatchFloor.h"
#include "bench/BenchFiles.h"
#include "bench/FullBookBench.h"
#include "csv/ContactColumns.h"
#include "csv/ContactExchange.h"
#include "csv/CsvExchange.h"
#include "csv/CsvFormat.h"
#include "csv/VCard.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

using bench::kListId;
constexpr int kRounds = kRatioRounds;
constexpr int kContacts = 2500;
constexpr int kColumns = 60;
constexpr int kGroups = 10;

// Every 227th contact has no fax number: twelve, which leaves the book room
// for the eleven groups beside the entries.
std::wstring FaxNumberOf(int contact) {
    return contact % 227 == 0 ? L"" : L"+49 30 " + std::to_wstring(1000000 + contact);
}

// A mail program's export: its titles, the fax in the middle, most columns empty.
std::string TitledCsv() {
    std::vector<std::wstring> titles = {L"First Name",     L"Last Name",    L"Company",
                                        L"Business Phone", L"Business Fax", L"Home Fax",
                                        L"E-mail Address", L"Categories"};
    for (int i = static_cast<int>(titles.size()); i < kColumns; ++i) {
        titles.push_back(L"Custom " + std::to_wstring(i));
    }
    std::wstring text = csv::FormatRecord(titles, {});
    for (int i = 0; i < kContacts; ++i) {
        csv::Record row(kColumns);
        row[0] = L"Anna " + std::to_wstring(i);
        row[1] = L"M\u00FCller";
        row[2] = L"Organization " + std::to_wstring(i % 97);
        row[3] = L"+49 30 " + std::to_wstring(2000000 + i);
        row[4] = FaxNumberOf(i);
        row[6] = L"user" + std::to_wstring(i) + L"@example.com";
        row[7] = L"Group " + std::to_wstring(i % kGroups) + L";All";
        row[10] = L"Notes, with a comma";
        text += csv::FormatRecord(row, {});
    }
    return csv::WideToUtf8(text);
}

// The files' groups, in the book already and empty: an import gives them
// their new members instead of making them.
pbtool::BookText FileGroups() {
    pbtool::BookText book;
    for (int i = 0; i <= kGroups; ++i) {
        pbtool::TextRecord group;
        group.isGroup = true;
        group.name = i < kGroups ? L"Group " + std::to_wstring(i) : L"All";
        book.records.push_back(group);
    }
    return book;
}

std::string VCards() {
    std::string bytes;
    for (int i = 0; i < kContacts; ++i) {
        contacts::Contact contact{L"Anna " + std::to_wstring(i) + L" M\u00FCller",
                                  FaxNumberOf(i),
                                  L"Organization " + std::to_wstring(i % 97),
                                  L"+49 30 " + std::to_wstring(2000000 + i),
                                  L"user" + std::to_wstring(i) + L"@example.com",
                                  L"",
                                  {L"Group " + std::to_wstring(i % kGroups), L"All"}};
        bytes += contacts::VCardOf(contact);
    }
    return bytes;
}

} // namespace

int main() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    TextResourceLoader::Initialize(TextLibraryPathFor(GetModuleDirectory(nullptr), L"ENU"), false);
    ListHost host(L"contacts bench", kListId);
    ListViewUIControl list(kListId);
    if (!list.AttachToDialog(host.Window())) {
        std::fprintf(stderr, "no list view\n");
        return 1;
    }
    // Temporary files, removed at the end.
    const bench::BookFile bookFile(L"contacts_bench.xpb2");
    const bench::BookFile groupedFile(L"contacts_bench_grouped.xpb2");
    const bench::BookFile plainFile(L"contacts_bench_plain.bin");
    const bench::BookFile csvFile(L"contacts_bench.csv");
    const bench::BookFile vcfFile(L"contacts_bench.vcf");
    const std::wstring& bookPath = bookFile.Path();
    const std::wstring& plainPath = plainFile.Path();
    const std::wstring& csvPath = csvFile.Path();
    const std::wstring& vcfPath = vcfFile.Path();
    WriteBytes(csvPath, TitledCsv(), false);
    WriteBytes(vcfPath, VCards(), false);

    const struct {
        const char* what;
        std::wstring path;
        std::function<void(csv::ByteSource&, const contacts::ContactSink&)> read;
    } files[] = {
        {"titled CSV, 60 columns", csvPath,
         [](csv::ByteSource& bytes, const contacts::ContactSink& sink) {
             contacts::ReadTitledContacts(bytes, {}, true, sink);
         }},
        {".vcf", vcfPath,
         [](csv::ByteSource& bytes, const contacts::ContactSink& sink) {
             contacts::ReadVCards(bytes, sink);
         }},
    };
    CPhonebook book(host.Window());
    book.AttachPrimaryList(&list);
    std::printf("%d contacts, best of %d rounds, each in turns with one write and flush of the "
                "resulting book\n",
                kContacts, kRounds);
    for (const auto& file : files) {
        // The contacts as the dialog hands them to the import: read from the
        // file a window at a time.
        const auto importFile = [&] {
            FileSource bytes;
            bytes.Open(file.path.c_str());
            return ImportContacts(
                book, [&](const contacts::ContactSink& sink) { file.read(bytes, sink); },
                pb::kRecordLimitCurrent);
        };
        // The book as the import with groups leaves it, for the write that
        // every import is measured against.
        OpenNewBook(book, bookPath);
        importFile();
        book.CloseBook();
        std::string bookBytes;
        ReadWholeFile(bookPath.c_str(), bookBytes);
        const auto writePlain = [&] { WriteBytes(plainPath, bookBytes, true); };

        ContactCounters counters;
        const BestTimes imported = BestInTurns(
            kRounds, [&] { OpenNewBook(book, bookPath); }, [&] { counters = importFile(); },
            writePlain);
        // The reading alone: every contact of the file handed to a sink that keeps nothing.
        size_t faxDigits = 0;
        const BestTimes reading = BestInTurns(
            kRounds, [] {},
            [&] {
                FileSource bytes;
                bytes.Open(file.path.c_str());
                file.read(bytes, [&faxDigits](contacts::Contact& contact) {
                    faxDigits += contact.faxNumber.size();
                });
            },
            writePlain);
        // The contacts in memory, for the parts of the import after the reading.
        std::vector<contacts::Contact> read;
        {
            FileSource bytes;
            bytes.Open(file.path.c_str());
            file.read(bytes, [&read](contacts::Contact& contact) { read.push_back(contact); });
        }
        // The same entries without their groups, for what the groups cost.
        std::vector<contacts::Contact> copies;
        const BestTimes withoutGroups = BestInTurns(
            kRounds,
            [&] {
                OpenNewBook(book, bookPath);
                copies = read;
                for (contacts::Contact& contact : copies) {
                    contact.groups.clear();
                }
            },
            [&] { ImportContacts(book, std::move(copies), pb::kRecordLimitCurrent); }, writePlain);
        // The same into a book whose groups are there: they grow member by member.
        const BestTimes intoGroups = BestInTurns(
            kRounds,
            [&] {
                OpenNewBook(book, groupedFile.Path(), FileGroups());
                copies = read;
            },
            [&] { ImportContacts(book, std::move(copies), pb::kRecordLimitCurrent); }, writePlain);
        book.CloseBook();
        // What writing that book as one batch costs before the engine does
        // any work of its own.
        double floor = 1e12;
        const BestTimes floorTimes = BestInTurns(
            kRounds, [] {},
            [&] { floor = std::min(floor, WriteAsABatch(plainPath, bookBytes, counters.added)); },
            writePlain);
        std::printf("%s; the book %zu bytes\n", file.what, bookBytes.size());
        std::printf("  import                                  %8.1f ms  (%.1f times the write's "
                    "%.1f ms), %u of %u added\n",
                    imported.step, imported.Ratio(), imported.yardstick, counters.added,
                    counters.processed);
        std::printf("  reading the file alone                  %8.2f ms  (%.1f times)\n",
                    reading.step, reading.Ratio());
        std::printf("  the entries alone, without groups       %8.1f ms  (%.1f times)\n",
                    withoutGroups.step, withoutGroups.Ratio());
        std::printf("  into a book that has the groups already %8.1f ms  (%.1f times)\n",
                    intoGroups.step, intoGroups.Ratio());
        std::printf("  the book written as a batch writes it, no engine or reading work %.1f ms "
                    "(%.1f times)\n",
                    floor, floor / floorTimes.yardstick);
    }
    return 0;
}

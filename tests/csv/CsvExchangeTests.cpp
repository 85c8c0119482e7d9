// Files imported into real books of every kind and the list exported again,
// checked in the book and in the file's bytes.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "HostileFiles.h"
#include "document/CharacterSet.h"
#include "document/PhonebookRecord.h"

namespace {

using namespace csvtest;
using CsvExchangeTest = DocumentTest;

// Each case opens the sample book anew with Ann and Bob, imports one small file into it and checks
// three results: the counters, the notice built from them, and the entries the book then holds.
// The table shows what a record needs to get in: a name, a fax number without letters, and a
// mailbox without letters if one is given.
TEST_F(CsvExchangeTest, FilesBecomeEntriesWithCountersAndSummary) {
    // The first two columns are joined with a space to make the name, and the space stays when the
    // last name is empty: "Dee,,6" becomes the entry "Dee " with fax number 6.
    const std::vector<CsvField> nameParts = {CsvField::FirstName, CsvField::LastName,
                                             CsvField::FaxNumber};
    const struct {
        const char* what;
        // A std::string and not a plain pointer, because the UTF-16 case holds zero bytes. It
        // passes its length of 10 (two bytes of mark, two letters, a comma and a digit at two
        // bytes apiece); without it the text would end at the first zero.
        std::string bytes;
        std::vector<CsvField> columns;
        std::vector<ListedRecord> entries; // besides Ann and Bob of the book
        // In the order processed, added, rejected, duplicates, over the limit. Ann and Bob again,
        // Cy without a number and Dee give {4, 1, 1, 2, 0}. A record without any name, such as
        // ",,7", counts as processed but in none of the other four, so these can add up to less
        // than the first.
        ImportCounters counters;
        // Empty when nothing was left out. Otherwise it starts with processed less added, so {4,
        // 1, 1, 2, 0} reads "3 of 4", and a reason follows for the counters that are not zero. The
        // nameless record has no counter and so gets no reason: {3, 2, 0, 0, 0} ends after "1 of 3
        // records were not imported."
        std::wstring notice;
    } cases[] = {
        {"empty file", "", kStandardColumns, {}, {}, L""},
        {"a plain record; a '-' leaves the fax number",
         "Cy,1-23\r\nDee,4,Acme,555,dee@example.com,42\r\n",
         kStandardColumns,
         {Entry(L"Cy", L"123"), Entry(L"Dee", L"4", L"Acme", L"555", L"dee@example.com", 42)},
         {2, 2, 0, 0, 0},
         L""},
        {"a line of column titles is rejected, the rest goes on",
         "Name,Fax\r\nCy,5\r\n",
         kStandardColumns,
         {Entry(L"Cy", L"5")},
         {2, 1, 1, 0, 0},
         L"1 of 2 records were not imported.\n\n1 of these 1 records were incomplete or held "
         L"characters that are not allowed in a fax number or mailbox."},
        {"blank lines and LF line ends",
         "\r\nCy,5\n\n  \nDee,6\r\n\r\n",
         kStandardColumns,
         {Entry(L"Cy", L"5"), Entry(L"Dee", L"6")},
         {2, 2, 0, 0, 0},
         L""},
        {"quoted values with delimiters, quotes and line breaks",
         "\"Lee, Ann\",5,\"Say \"\"Hi\"\"\r\nLtd\"\r\n",
         kStandardColumns,
         {Entry(L"Lee, Ann", L"5", L"Say \"Hi\"\r\nLtd")},
         {1, 1, 0, 0, 0},
         L""},
        {"names made of first and last name",
         "Cy,Lee,5\r\nDee,,6\r\n,,7\r\n",
         nameParts,
         {Entry(L"Cy Lee", L"5"), Entry(L"Dee ", L"6")},
         {3, 2, 0, 0, 0},
         L"1 of 3 records were not imported."},
        {"no fax number, a letter in it, a letter in the mailbox",
         "Cy\r\nDee,5A\r\nEd,5,,,,4x\r\nFay,5,,,,4\r\n",
         kStandardColumns,
         {Entry(L"Fay", L"5", L"", L"", L"", 4)},
         {4, 1, 3, 0, 0},
         L"3 of 4 records were not imported.\n\n3 of these 3 records were incomplete or held "
         L"characters that are not allowed in a fax number or mailbox."},
        {"duplicates and rejected records",
         "Ann,030 1\r\nBob,040 2\r\nCy,\r\nDee,6\r\n",
         kStandardColumns,
         {Entry(L"Dee", L"6")},
         {4, 1, 1, 2, 0},
         L"3 of 4 records were not imported.\n\n1 of these 3 records were incomplete or held "
         L"characters that are not allowed in a fax number or mailbox. The other records are "
         L"explained below.\n\n2 of these 3 records are already in the phonebook."},
        {"a UTF-16 file with Hebrew",
         std::string("\xFF\xFE\xE9\x05\xDC\x05,\x00"
                     "5\x00",
                     10),
         kStandardColumns,
         {Entry(L"\u05E9\u05DC", L"5")},
         {1, 1, 0, 0, 0},
         L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPhonebook& document = OpenDocument(BookKind::Current, SampleBook());
        // The empty braces stand for the standard delimiters, CR LF and comma, and true for UTF-8.
        // The last argument is the most entries the book may hold; the notice below must be given
        // the same number, since its text quotes the limit.
        const ImportCounters counters =
            ImportFileBytes(document, c.bytes, {}, true, c.columns, 2500);
        EXPECT_EQ(counters, c.counters);
        EXPECT_EQ(ImportSummaryText(counters, 2500).str(), c.notice);
        // Ann and Bob must come through unchanged in each case, also where the file repeats them,
        // so a duplicate neither adds a second entry nor alters the first.
        std::vector<ListedRecord> expected = {
            Entry(L"Ann", L"030 1", L"Acme", L"555 1", L"ann@example.com", 42),
            Entry(L"Bob", L"040 2")};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        // Both sides are in sorted order, so the cases can list their entries in the order of the
        // file.
        EXPECT_EQ(BookEntries(), Sorted(expected));
    }
}

// The limit is met part way through a file. Starting from 998 entries, A and B fit and C is
// counted as over the limit; from 999 only A fits and two are counted. The records after the limit
// are still read and counted, which is how the notice can say how many were left out.
TEST_F(CsvExchangeTest, ABookThatFillsUpRefusesTheRestAndSaysSo) {
    const struct {
        size_t entries;
        const char* bytes;
        ImportCounters counters;
        std::wstring notice;
    } cases[] = {
        {998,
         "A,1\r\nB,2\r\nC,3\r\n",
         {3, 2, 0, 0, 1},
         L"1 of 3 records were not imported.\n\nThe phonebook is full: it can hold no more than "
         L"1000 entries."},
        {999,
         "A,1\r\nB,2\r\nC,3\r\n",
         {3, 1, 0, 0, 2},
         L"2 of 3 records were not imported.\n\n2 records were not imported because the phonebook "
         L"is full: it can hold no more than 1000 entries."},
        // A list that is full from the start reads nothing.
        {1000, "A,1\r\n", {}, L""},
    };
    for (const auto& c : cases) {
        CPhonebook& document = OpenDocument(BookKind::OlderUnicode, NumberedEntries(c.entries));
        const ImportCounters counters =
            ImportFileBytes(document, c.bytes, {}, true, kStandardColumns, 1000);
        EXPECT_EQ(counters, c.counters) << c.entries;
        EXPECT_EQ(ImportSummaryText(counters, 1000).str(), c.notice) << c.entries;
        // The three cases end at exactly 1000 entries: 998 + 3 and 999 + 3 are cut to the limit,
        // and a full book stays as it was.
        EXPECT_EQ(BookEntries().size(), std::min<size_t>(c.entries + 3, 1000)) << c.entries;
    }
}

// For each kind of book, a filled one is exported, the file is read back and imported into an
// empty book of the same kind, and the entries must match. This ties the quoting of the writer to
// the parsing of the reader, through real files and real books.
TEST_F(CsvExchangeTest, ExportedListImportsIntoAnEmptyBookOfEachKindUnchanged) {
    // Values that would be damaged without quoting or proper encoding: commas, quotes, a line
    // break inside a value, accented letters, and outer spaces that reading trims from unquoted
    // text.
    std::vector<ListedRecord> entries = {
        Entry(L"Lee, Ann", L"030 1", L"Say \"Hi\"", L"555 1", L"ann@example.com", 42),
        Entry(L"\"Quoted\"", L"040 2", L"Line\r\nbreak"),
        Entry(L"Z\u00F6e M\u00FCller", L"+49 (30) 12", L"Caf\u00E9; \u00C6ther", L"", L"", 7),
        Entry(L" padded ", L"5", L"tab\there"),
    };
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        // Narrow books hold their text in the code page, which has no Hebrew letters.
        const bool wide = kind != BookKind::Narrow;
        std::vector<ListedRecord> book = entries;
        if (wide) {
            book.push_back(Entry(L"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", L"6",
                                 L"\u05D7\u05D1\u05E8\u05D4, \"\u05D1\u05E2\u05F4\u05DE\""));
        }
        pbtool::BookText text;
        for (const ListedRecord& entry : book) {
            text.records.push_back(TextOf(entry));
        }
        // The group has Ann as its member, so a writer that followed groups would show up as the
        // word Sales or as one record too many in the counters.
        text.records.push_back(TextGroup(L"Sales", {{L"Lee, Ann", L"030 1"}}));
        CPhonebook& source = OpenDocument(kind, text, L"source");
        ASSERT_EQ(BookEntries(), Sorted(book));
        const std::wstring file = m_folder.File(L"list.csv");
        ASSERT_TRUE(WriteExportFile(file, source, kStandardColumns, {}, wide));
        const std::string bytes = FileBytes(file);
        // Searched for within the file rather than compared with the whole, since the order of the
        // records depends on how the book sorts them. The values with a comma or quotes are
        // enclosed in quotes, the others stand bare.
        EXPECT_NE(bytes.find("\"Lee, Ann\",030 1,\"Say \"\"Hi\"\"\",555 1,ann@example.com,42\r\n"),
                  std::string::npos);
        // Groups are not written.
        EXPECT_EQ(bytes.find("Sales"), std::string::npos);

        CPhonebook& target = OpenDocument(kind, {}, L"target");
        std::string read;
        ASSERT_EQ(ReadWholeFile(file, read), FileReadResult::Read);
        // Four records for narrow books and five for the others, with nothing rejected, repeated
        // or over the limit. Processed equal to added also shows that the line break inside a
        // quoted value did not split its record in two.
        EXPECT_EQ(ImportFileBytes(target, read, {}, wide, kStandardColumns, 1000),
                  (ImportCounters{static_cast<uint32_t>(book.size()),
                                  static_cast<uint32_t>(book.size()), 0, 0, 0}));
        EXPECT_EQ(BookEntries(), Sorted(book));
    }
}

// The export follows the list as filtered by the search text, and the columns in the order they
// are given. In the first case the fax number comes before the name, tab parts the values and a
// semicolon ends the record.
TEST_F(CsvExchangeTest, ExportWritesTheListedEntriesInTheChosenForm) {
    CPhonebook& document = OpenDocument(BookKind::Current, SampleBook());
    const std::wstring file = m_folder.File(L"list.txt");
    // UTF-8 starts with its byte-order mark, so that spreadsheets read it as such.
    const struct {
        std::vector<CsvField> columns;
        csv::Delimiters delimiters;
        const char* search;
        bool utf8;
        // With no columns chosen an entry still writes its record delimiter, so the two entries of
        // the sample book give two empty lines after the byte-order mark.
        std::string bytes;
    } cases[] = {
        {{CsvField::FaxNumber, CsvField::Name},
         {L";", csv::kTab},
         "",
         true,
         "\xEF\xBB\xBF"
         "030 1\tAnn;040 2\tBob;"},
        {{}, {}, "", true, "\xEF\xBB\xBF\r\n\r\n"},
        {kStandardColumns,
         {},
         "bo",
         true,
         "\xEF\xBB\xBF"
         "Bob,040 2,,,,\r\n"},
        {kStandardColumns, {}, "bo", false, "Bob,040 2,,,,\r\n"},
    };
    for (const auto& c : cases) {
        // The search text goes in first and the reload applies it to the list; "bo" then leaves
        // only Bob, whatever the case of the letters.
        document.SetSearchText(CQuorvelString(c.search));
        document.Reload(true);
        // The cases write to the same path, so an older file has to be replaced whole: the first
        // case leaves 23 bytes and the second only 7, and any remaining tail would fail the
        // comparison.
        ASSERT_TRUE(WriteExportFile(file, document, c.columns, c.delimiters, c.utf8));
        EXPECT_EQ(FileBytes(file), c.bytes);
    }
    // A file that cannot be made is told as a failure and leaves nothing.
    const std::wstring nowhere = m_folder.File(L"missing\\list.csv");
    EXPECT_FALSE(WriteExportFile(nowhere, document, kStandardColumns, {}, true));
    EXPECT_EQ(GetFileAttributesW(nowhere.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Entries are changed and added after the list was read, and no reload comes before the export.
// The file must show the new values of Ann and the new entry Cy, not what was first read.
TEST_F(CsvExchangeTest, ExportWritesEntriesAsChangedSinceTheListWasRead) {
    CPhonebook& document = OpenDocument(BookKind::Current, SampleBook());
    // ModifySelected works on the selected entry, so the selection has to come first. Item 0 is
    // Ann, the first of the list.
    document.SelectItem(0);
    ASSERT_TRUE(
        document.ModifySelected(L"Ann", L"030 1", L"Globex", L"555 9", L"ann@example.com", L"7"));
    ASSERT_EQ(document.AddFromValues(L"Cy", L"5", L"Initech", L"", L"", L"", false, true), 0);
    const std::wstring file = m_folder.File(L"changed.csv");
    ASSERT_TRUE(WriteExportFile(file, document, kStandardColumns, {}, false));
    EXPECT_EQ(FileBytes(file),
              "Ann,030 1,Globex,555 9,ann@example.com,7\r\nBob,040 2,,,,\r\nCy,5,Initech,,,\r\n");
}

// A file that mostly makes entries: fax numbers of digits and dashes, other
// values of any length and hostile characters, some bytes garbled.
std::string MostlyValidFile(std::mt19937& random, const std::vector<CsvField>& columns,
                            const csv::Delimiters& delimiters, bool utf8) {
    const std::wstring alphabet = L"aZ \t\",;|\r\n\0\u00E9\u05D0\xD800\xFEFF\x7F-";
    std::wstring text;
    for (size_t records = random() % 30; records > 0; --records) {
        csv::Record values;
        for (const CsvField field : columns) {
            std::wstring value;
            // One value in eight may run to 299 characters, the others to 11 at most, so that the
            // length limits of a book are passed now and then while most records stay short. A
            // length of zero is possible too.
            const size_t length = random() % (random() % 8 == 0 ? 300 : 12);
            for (size_t i = 0; i < length; ++i) {
                // Digits and dashes only, because a letter in either of these columns would have
                // the record rejected and few entries would reach the book.
                value += field == CsvField::FaxNumber || field == CsvField::Mailbox
                             ? L"0123456789-"[random() % 11]
                             : alphabet[random() % alphabet.size()];
            }
            values.push_back(value);
        }
        text += csv::FormatRecord(values, delimiters);
    }
    std::string bytes = csv::EncodeText(text, utf8);
    // Up to two bytes are overwritten, which can break a character, a quote or a delimiter. An
    // empty file is left alone, as the remainder by its size of zero is undefined.
    for (size_t garbled = bytes.empty() ? 0 : random() % 3; garbled > 0; --garbled) {
        bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    return bytes;
}

// Odd rounds use files that mostly make entries and even rounds use hostile ones, so the book
// fills up while it is being attacked with bad input. After 850 imports it is read back and the
// limits of its fields are checked.
TEST_F(CsvExchangeTest, HostileFilesNeverBreakTheBook) {
    // The seed is fixed, so a failure comes back on the next run.
    std::mt19937 random(1912);
    std::vector<CsvField> fields = {
        CsvField::Name,         CsvField::FirstName,   CsvField::LastName,     CsvField::FaxNumber,
        CsvField::Organization, CsvField::PhoneNumber, CsvField::EmailAddress, CsvField::Mailbox};
    CharacterSet faxCharacters;
    faxCharacters.Add(L"0-9 +()/.*#");
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        const int maximum = kind == BookKind::Current ? 2500 : 1000;
        for (int book = 0; book < 4; ++book) {
            CPhonebook& document = OpenDocument(kind, {}, L"hostile");
            for (int round = 0; round < 850; ++round) {
                std::shuffle(fields.begin(), fields.end(), random);
                // The first one to eight of the shuffled fields: a random order without repeats.
                // Some choices lack a name or fax number column and so cannot make entries.
                const std::vector<CsvField> columns(fields.begin(),
                                                    fields.begin() + 1 + random() % fields.size());
                const csv::Delimiters& delimiters =
                    kDelimiterChoices[random() % std::size(kDelimiterChoices)];
                const bool utf8 = random() % 2 == 0;
                const std::string bytes = round % 2 == 0
                                              ? HostileFile(random)
                                              : MostlyValidFile(random, columns, delimiters, utf8);
                const ImportCounters counters =
                    ImportFileBytes(document, bytes, delimiters, utf8, columns, maximum);
                // At most and not equal, because a record without a name is counted as processed
                // only.
                ASSERT_LE(counters.added + counters.rejected + counters.duplicates +
                              counters.overLimit,
                          counters.processed);
            }
            // The book opens afterwards and holds only entries within its limits.
            const std::vector<ListedRecord> entries = BookEntries();
            ASSERT_LE(entries.size(), static_cast<size_t>(maximum));
            for (const ListedRecord& entry : entries) {
                ASSERT_FALSE(CQuorvelString(entry.name).IsBlank());
                ASSERT_LE(entry.name.size(), static_cast<size_t>(kNameChars));
                ASSERT_FALSE(entry.faxNumber.empty());
                ASSERT_LE(entry.faxNumber.size(), static_cast<size_t>(kFaxChars));
                ASSERT_TRUE(faxCharacters.ContainsAll(entry.faxNumber)) << entry.faxNumber.c_str();
                for (const std::wstring* extra :
                     {&entry.organization, &entry.phoneNumber, &entry.emailAddress}) {
                    // Strictly less, unlike the limits for name and fax number above: a value of
                    // kExtraUnits characters is already too long.
                    ASSERT_LT(extra->size(), static_cast<size_t>(pb::kExtraUnits));
                }
            }
        }
    }
}

TEST(FileSourceTest, AFileReadsTheSameWholeAndAWindowAtATime) {
    const TempFolder folder;
    const std::wstring path = folder.File(L"bytes.bin");
    std::mt19937 random(77);
    // 204817 bytes, about three times the largest window asked for below, so the file cannot be
    // held in a single one.
    std::string bytes(200 * 1024 + 17, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    // The stream is a temporary and closes at the end of this statement, so the bytes are on file
    // before they are read.
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
    std::string whole;
    ASSERT_EQ(ReadWholeFile(path, whole), FileReadResult::Read);
    EXPECT_EQ(whole, bytes);
    // Windows of any size, each taken in part: the bytes ahead are always
    // the file's next ones, fewer than asked for only at its end.
    FileSource source;
    ASSERT_EQ(source.Open(path), FileReadResult::Read);
    size_t taken = 0;
    // At least one byte is asked for, so an empty view means the end of the file. The last pass
    // gets that empty view, takes nothing and ends the loop.
    for (std::string_view ahead = source.Ahead(1); !ahead.empty();) {
        const size_t count = 1 + random() % 70000;
        ahead = source.Ahead(count);
        ASSERT_EQ(ahead.size(), std::min(count, bytes.size() - taken));
        ASSERT_EQ(ahead, std::string_view(bytes).substr(taken, ahead.size()));
        // Anything from nothing to the whole view. The added one also keeps the divisor above zero
        // when the view is empty.
        const size_t take = random() % (ahead.size() + 1);
        source.Take(take);
        taken += take;
    }
    EXPECT_EQ(taken, bytes.size());
    EXPECT_EQ(source.Result(), FileReadResult::Read);
    FileSource missing;
    EXPECT_EQ(missing.Open(folder.File(L"missing.bin")), FileReadResult::OpenFailed);
    // After a failed open the source acts like an empty file, so a loop like the one above ends at
    // once.
    EXPECT_TRUE(missing.Ahead(10).empty());
}

// Any extension of csv or txt is kept as typed, in either case; otherwise .csv is added. A
// trailing dot is not doubled, and "report.csv.bak" gets the addition because only its last
// extension counts.
TEST(CsvExportFileNameTest, NamesGetTheirExtension) {
    const struct {
        const wchar_t* typed;
        const wchar_t* used;
    } cases[] = {
        {L"report", L"report.csv"},
        {L"report.", L"report.csv"},
        {L"report.TXT", L"report.TXT"},
        {L"a.Csv", L"a.Csv"},
        {L"report.csv.bak", L"report.csv.bak.csv"},
        {L"", L".csv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportFileName(c.typed).str(), c.used);
    }
}

} // namespace

// The delimited text format as bytes: what a file reads as, what records write
// as, and hostile files.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "HostileFiles.h"
#include "csv/CsvFormat.h"

namespace {

using csv::Record;

// Bytes as two digits and a space apiece, so that failures show control characters and broken
// encodings: "A\xFF" becomes "41 FF ".
std::string Hex(const std::string& bytes) {
    std::string out;
    // Two digits, the space and the terminating zero fill it exactly.
    char piece[4];
    // Read as unsigned, since a signed 0xEF would be widened to FFFFFFEF and cut off in the small
    // buffer.
    for (const unsigned char byte : bytes) {
        snprintf(piece, sizeof piece, "%02X ", byte);
        out += piece;
    }
    return out;
}

// Puts the low byte first, so U+05E9 becomes E9 05. No byte-order mark is added; cases that want
// one put it in front. Surrogates are written unit by unit without a check, which lets the cases
// build broken text.
std::string Utf16Le(const std::wstring& text) {
    std::string bytes;
    for (const wchar_t ch : text) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>((ch >> 8) & 0xFF);
    }
    return bytes;
}

// The high byte first: U+05E9 becomes 05 E9.
std::string Utf16Be(const std::wstring& text) {
    std::string bytes;
    for (const wchar_t ch : text) {
        bytes += static_cast<char>((ch >> 8) & 0xFF);
        bytes += static_cast<char>(ch & 0xFF);
    }
    return bytes;
}

// The defaults are the ones most cases need. The field count only shapes the result when both
// delimiters are the same, where it alone tells which delimiter ends a record.
csv::ReadChoices Choices(const wchar_t* record = csv::kCrLf, const wchar_t* field = csv::kComma,
                         bool utf8 = true, int fieldCount = 6) {
    return {{record, field}, utf8, fieldCount};
}

// One table for the whole reader: finding the encoding, splitting, quoting and trimming. Expected
// values are already decoded, so a wrong guess at the encoding fails as plainly as a wrong split.
TEST(CsvFormatTest, FilesReadAsTheseRecords) {
    // Far longer than a name in a book may be, as the reader itself sets no such limit.
    const std::wstring longName(5000, L'x');
    const struct {
        const char* what;
        // A byte-order mark decides the encoding over the UTF-8 choice. Without one, a zero second
        // byte means UTF-16LE, as in "Ann" stored as 41 00 6E 00. A std::string is needed to carry
        // those zeros.
        std::string bytes;
        // Where one delimiter begins like the other, the record delimiter is tried first. With
        // ";|" and ";" the text "Ann;;1;;|" gives Ann, an empty value, 1 and another empty value:
        // the semicolon after 1 parts two values, and the next one together with the bar ends the
        // record.
        csv::ReadChoices choices;
        // Broken UTF-8 gives one U+FFFD for each part that cannot belong to a character. E2 82 is
        // the start of a valid one and gives a single mark; ED A0 80 would be a surrogate, so no
        // two of its bytes fit together and it gives three.
        std::vector<Record> records;
    } cases[] = {
        {"empty file", "", Choices(), {}},
        {"one record without its delimiter", "Ann,123", Choices(), {{L"Ann", L"123"}}},
        {"missing columns are not made up",
         "Ann\r\nBob,1,Acme\r\n",
         Choices(),
         {{L"Ann"}, {L"Bob", L"1", L"Acme"}}},
        {"blank lines anywhere are skipped",
         "\r\nAnn,1\r\n\r\n  \t \r\nBob,2\r\n\r\n",
         Choices(),
         {{L"Ann", L"1"}, {L"Bob", L"2"}}},
        {"a line of empty values is blank too",
         "Ann,1\r\n , ,\r\nBob,2",
         Choices(),
         {{L"Ann", L"1"}, {L"Bob", L"2"}}},
        {"lone LF ends records when CR LF is chosen",
         "Ann,1\nBob,2\r\nCy,3\n",
         Choices(),
         {{L"Ann", L"1"}, {L"Bob", L"2"}, {L"Cy", L"3"}}},
        {"empty values keep their places",
         ",Ann,,1,\r\n,,Bob",
         Choices(),
         {{L"", L"Ann", L"", L"1", L""}, {L"", L"", L"Bob"}}},
        {"a record delimiter that starts like the field delimiter",
         "Ann;;1;;|Bob;2",
         Choices(L";|", L";"),
         {{L"Ann", L"", L"1", L""}, {L"Bob", L"2"}}},
        {"LF as field delimiter ends records all the same where CR LF is chosen",
         "Ann\n\n1\r\nBob\n2",
         Choices(csv::kCrLf, L"\n"),
         {{L"Ann"}, {L"1"}, {L"Bob"}, {L"2"}}},
        {"CR alone", "Ann,1\rBob,2\r", Choices(csv::kCr), {{L"Ann", L"1"}, {L"Bob", L"2"}}},
        {"form feed and tab",
         "Lee, Ann\t1\fBob\t2",
         Choices(csv::kFormFeed, csv::kTab),
         {{L"Lee, Ann", L"1"}, {L"Bob", L"2"}}},
        {"custom delimiters of several characters",
         "Ann;;1|Bob;;2|",
         Choices(L"|", L";;"),
         {{L"Ann", L"1"}, {L"Bob", L"2"}}},
        {"same delimiter for both: every n-th ends a record",
         "Ann;123;Bob;456;",
         Choices(L";", L";", true, 2),
         {{L"Ann", L"123"}, {L"Bob", L"456"}}},
        {"same delimiter, quoted delimiters do not count",
         "\"A;nn\";123;Bob;456",
         Choices(L";", L";", true, 2),
         {{L"A;nn", L"123"}, {L"Bob", L"456"}}},
        {"unquoted values are trimmed, quoted ones kept",
         "  Ann  , 1 ,\" Acme \"",
         Choices(),
         {{L"Ann", L"1", L" Acme "}}},
        {"quoted delimiters, doubled quotes and line breaks",
         "\"Lee, Ann\",\"Say \"\"hi\"\"\r\nnow\",\"a\nb\"\r\nBob,2",
         Choices(),
         {{L"Lee, Ann", L"Say \"hi\"\r\nnow", L"a\nb"}, {L"Bob", L"2"}}},
        {"a quote inside an unquoted value is read as written",
         "Ann \"Jo\" Lee,1\"2,x\"",
         Choices(),
         {{L"Ann \"Jo\" Lee", L"1\"2", L"x\""}}},
        {"empty quoted values keep their place",
         "\"\",1,\"\"\r\n\"\"",
         Choices(),
         {{L"", L"1", L""}, {L""}}},
        {"text after a closing quote is kept", "\"Ann\" Lee ,1", Choices(), {{L"Ann Lee", L"1"}}},
        {"an unbalanced quote runs to the end",
         "Ann,\"1\r\nBob,2",
         Choices(),
         {{L"Ann", L"1\r\nBob,2"}}},
        {"records of any length",
         "Ann," + std::string(longName.begin(), longName.end()) + "\r\nBob,2",
         Choices(),
         {{L"Ann", longName}, {L"Bob", L"2"}}},
        {"UTF-8",
         "Zo\xC3\xAB,\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D,\xF0\x9F\x93\xA0",
         Choices(),
         {{L"Zo\u00EB", L"\u05E9\u05DC\u05D5\u05DD", L"\U0001F4E0"}}},
        {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF\"Ann\",1", Choices(), {{L"Ann", L"1"}}},
        {"UTF-8 byte-order mark selects UTF-8 without the box",
         "\xEF\xBB\xBFZo\xC3\xAB,1",
         Choices(csv::kCrLf, csv::kComma, false),
         {{L"Zo\u00EB", L"1"}}},
        {"UTF-16LE byte-order mark",
         "\xFF\xFE" + Utf16Le(L"Zo\u00EB,1\r\n\u05E9,2"),
         Choices(),
         {{L"Zo\u00EB", L"1"}, {L"\u05E9", L"2"}}},
        {"UTF-16BE byte-order mark",
         "\xFE\xFF" + Utf16Be(L"\u05E9\u05DC,1\r\nBob,2"),
         Choices(csv::kCrLf, csv::kComma, false),
         {{L"\u05E9\u05DC", L"1"}, {L"Bob", L"2"}}},
        {"zero second byte without a mark is UTF-16LE",
         Utf16Le(L"Ann,1\r\n\u05E9\u05DC,2\r\n"),
         Choices(),
         {{L"Ann", L"1"}, {L"\u05E9\u05DC", L"2"}}},
        {"UTF-16 lone surrogates and an odd last byte are replaced",
         "\xFF\xFE" +
             Utf16Le(L"A\xD800,\xDC00"
                     L"1") +
             "x",
         Choices(),
         {{L"A\uFFFD", L"\uFFFD"
                       L"1\uFFFD"}}},
        {"invalid UTF-8 replaced, one mark per broken part",
         "A\xFF\xC3,\xE2\x82,\xED\xA0\x80,\xC0\xAF,\xF4\x90\x80\x80,ok",
         Choices(),
         {{L"A\uFFFD\uFFFD", L"\uFFFD", L"\uFFFD\uFFFD\uFFFD", L"\uFFFD\uFFFD",
           L"\uFFFD\uFFFD\uFFFD\uFFFD", L"ok"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(csv::ReadRecords(c.bytes, c.choices), c.records);
    }
}

TEST(CsvFormatTest, CodePageFilesAreReadAndWrittenInTheSystemCodePage) {
    // The test prefix runs with the Western European code page.
    ASSERT_EQ(GetACP(), 1252u);
    // Without the UTF-8 choice and without a mark the bytes go through the code page, where EB is
    // the letter with the diaeresis and 80 the euro sign.
    EXPECT_EQ(csv::ReadRecords("Zo\xEB,\x80 1", Choices(csv::kCrLf, csv::kComma, false)),
              (std::vector<Record>{{L"Zo\u00EB", L"\u20AC 1"}}));
    // The Hebrew letter has no place in this code page and is written as a question mark, so such
    // an export cannot be read back unchanged.
    EXPECT_EQ(csv::EncodeText(L"Zo\u00EB \u20AC \u05E9", false), "Zo\xEB \x80 ?");
    EXPECT_EQ(csv::EncodeText(L"Zo\u00EB", true), "Zo\xC3\xAB");
}

// Quotes appear only where the bare text would read back differently, and which text that is
// depends on the delimiters: "Lee, Ann" needs them with a comma between values but not with a tab.
TEST(CsvFormatTest, RecordsWriteQuotedWhereReadingWouldChangeThem) {
    const csv::Delimiters standard;
    const struct {
        Record values;
        csv::Delimiters delimiters;
        // Two less obvious reasons to quote. With "aa" between values, a bare "xa" and "b" would
        // make "xaaab", which reads as "x" and "ab". A leading U+FEFF would be taken for the
        // byte-order mark of the file and lost.
        std::wstring text;
    } cases[] = {
        {{L"Ann", L"123", L""}, standard, L"Ann,123,\r\n"},
        {{L"Lee, Ann", L"say \"hi\"", L"a\r\nb"},
         standard,
         L"\"Lee, Ann\",\"say \"\"hi\"\"\",\"a\r\nb\"\r\n"},
        {{L"line\nfeed", L" padded", L"tab\t"},
         standard,
         L"\"line\nfeed\",\" padded\",\"tab\t\"\r\n"},
        {{L"Lee, Ann", L"a;b"}, {L";", csv::kTab}, L"Lee, Ann\t\"a;b\";"},
        {{L"xa", L"b"}, {csv::kCrLf, L"aa"}, L"\"xa\"aab\r\n"},
        {{L"\uFEFFAnn"}, standard, L"\"\uFEFFAnn\"\r\n"},
        {{}, standard, L"\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csv::FormatRecord(c.values, c.delimiters), c.text);
    }
    // Lone surrogates cannot be written as UTF-8.
    EXPECT_EQ(csv::WideToUtf8(L"a\xD800"
                              L"b\U0001F4E0"),
              "a\xEF\xBF\xBD"
              "b\xF0\x9F\x93\xA0");
}

// Random records are formatted, encoded and read again, and must come back equal. The same records
// then go through RecordWriter, which has to produce the same bytes as FormatRecord and EncodeText
// together.
TEST(CsvFormatTest, WrittenRecordsReadBackUnchanged) {
    // Delimiters that begin with a quote cannot be protected by quoting.
    const std::wstring alphabet = L"aAz09 \t,;:|\"\r\n\f.-+()\u00E9\u00DF\u05D0\u05EA\u20AC\xFEFF";
    std::mt19937 random(20261216);
    // A number from 0 to count - 1, so a count of zero must not be passed.
    const auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    for (const csv::Delimiters& delimiters : kDelimiterChoices) {
        if (delimiters.record.front() == L'"' || delimiters.field.front() == L'"') {
            continue;
        }
        for (int round = 0; round < 300; ++round) {
            const int fieldCount = 1 + static_cast<int>(pick(6));
            std::vector<Record> records(1 + pick(4));
            for (Record& record : records) {
                for (int field = 0; field < fieldCount; ++field) {
                    std::wstring value;
                    for (size_t length = pick(8); length > 0; --length) {
                        value += alphabet[pick(alphabet.size())];
                    }
                    // Added as a whole surrogate pair and not through the alphabet, where single
                    // units are picked: half a character would come back as U+FFFD and spoil the
                    // comparison.
                    if (pick(20) == 0) {
                        value += L"\U0001F4E0";
                    }
                    record.push_back(value);
                }
                record[0] += L'n'; // a record of blank values only is a blank line
            }
            std::wstring text;
            for (const Record& record : records) {
                text += csv::FormatRecord(record, delimiters);
            }
            const std::string bytes = csv::EncodeText(text, true);
            // The reader needs the true field count here, because some choices may use one
            // delimiter for both purposes and then only the count restores the records.
            ASSERT_EQ(csv::ReadRecords(bytes, {delimiters, true, fieldCount}), records)
                << Hex(bytes);
            // The export's writer makes the same bytes in either encoding.
            for (const bool utf8 : {true, false}) {
                csv::RecordWriter writer(delimiters, utf8);
                for (const Record& record : records) {
                    for (const std::wstring& value : record) {
                        writer.AddValue(value);
                    }
                    writer.EndRecord();
                }
                // The writer puts the mark in front of UTF-8 by itself, while EncodeText does not,
                // so it is added to the expected bytes. The code page form has none.
                ASSERT_EQ(writer.Bytes(),
                          (utf8 ? csv::kUtf8ByteOrderMark : "") + csv::EncodeText(text, utf8))
                    << Hex(bytes);
            }
        }
    }
}

// No exact result can be expected from random bytes, so the test checks what must hold for any
// input: no record without values, no half characters and no more text than the file had bytes.
TEST(CsvFormatTest, HostileFilesNeverBreakTheReader) {
    std::mt19937 random(4180);
    for (int round = 0; round < 12000; ++round) {
        const std::string bytes = HostileFile(random);
        const csv::Delimiters& delimiters =
            kDelimiterChoices[random() % std::size(kDelimiterChoices)];
        // From 0 to 8, so a count of zero is tried as well.
        const int fieldCount = static_cast<int>(random() % 9);
        const bool utf8 = random() % 2 == 0;
        const std::vector<Record> records = csv::ReadRecords(bytes, {delimiters, utf8, fieldCount});
        size_t characters = 0;
        for (const Record& record : records) {
            ASSERT_FALSE(record.empty()) << Hex(bytes);
            if (delimiters.record == delimiters.field) {
                // A count of zero behaves like one here, giving records of a single value.
                ASSERT_LE(record.size(), static_cast<size_t>(std::max(fieldCount, 1)))
                    << Hex(bytes);
            }
            for (const std::wstring& value : record) {
                characters += value.size();
                // Whatever came in, no value holds half a character.
                for (size_t i = 0; i < value.size(); ++i) {
                    const bool high = value[i] >= 0xD800 && value[i] <= 0xDBFF;
                    const bool low = value[i] >= 0xDC00 && value[i] <= 0xDFFF;
                    // A high surrogate needs a low one right after it. For D83D DCE0 the index
                    // then skips the second unit, so a low surrogate that the loop does reach has
                    // no partner and fails.
                    const bool pairedLow = high && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
                                           value[i + 1] <= 0xDFFF;
                    ASSERT_FALSE(low) << Hex(bytes);
                    ASSERT_TRUE(!high || pairedLow) << Hex(bytes);
                    i += pairedLow ? 1 : 0;
                }
            }
        }
        // Nothing is made up: no more text comes out than went in.
        ASSERT_LE(characters, bytes.size()) << Hex(bytes);
    }
}

// The same bytes are parsed once as a fully decoded text and once through a window that slides
// over the file. Equal records show that characters, delimiters and quotes cut by the edge of a
// window are put together again.
TEST(CsvFormatTest, FilesReadAlikeInWindowsOfAnySize) {
    std::mt19937 random(3232);
    for (int round = 0; round < 4000; ++round) {
        const std::string bytes = HostileFile(random);
        const csv::ReadChoices choices{kDelimiterChoices[random() % std::size(kDelimiterChoices)],
                                       true, static_cast<int>(random() % 9)};
        // A reader may stop part way; most read to the end.
        const size_t wanted = random() % 4 == 0 ? 1 + random() % 3 : SIZE_MAX;
        // Makes a callback that collects into the given vector, held by reference, so the vector
        // has to outlive the parse.
        const auto reader = [wanted](std::vector<Record>& records) {
            return [&records, wanted](csv::RecordValues values) {
                // The values are copied into a record of their own, so the comparison does not
                // rely on what was passed to the callback after it returns.
                records.emplace_back(values.begin(), values.end());
                // False tells the parser to stop. It comes with the last wanted record, so both
                // ways of reading must end at the same place.
                return records.size() < wanted;
            };
        };
        std::vector<Record> whole;
        csv::ParseRecordValues(csv::DecodeFile(bytes, true), choices, reader(whole));
        // From 0 to 39 bytes, small enough for the edges to fall inside most files, and zero is a
        // size the reader has to cope with.
        const size_t window = random() % 40;
        std::vector<Record> windowed;
        csv::ReadRecordValues(bytes, choices, reader(windowed), window);
        ASSERT_EQ(windowed, whole) << "window " << window << ": " << Hex(bytes.substr(0, 2000));
    }
}

} // namespace

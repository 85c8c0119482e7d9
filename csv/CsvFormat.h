#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/ByteSource.h"
#include "platform/util/CQuorvelString.h"

// The delimited text format of the import and the export, as pure functions:
// bytes and choices in, records out, and back. Quoting is that of RFC 4180
// both ways; a quote in the middle of an unquoted value is read as written,
// so files of the program's older writer stay readable.
namespace csv {

inline constexpr wchar_t kCr[] = L"\r";
inline constexpr wchar_t kCrLf[] = L"\r\n";
inline constexpr wchar_t kFormFeed[] = L"\f";
inline constexpr wchar_t kComma[] = L",";
inline constexpr wchar_t kTab[] = L"\t";

struct Delimiters {
    std::wstring record = kCrLf;
    std::wstring field = kComma;
};

struct ReadChoices {
    Delimiters delimiters;
    // UTF-8 when set, the system code page otherwise; a byte-order mark or a
    // zero second byte decides instead.
    bool utf8 = true;
    // The columns a record holds; where both delimiters are the same string,
    // this many values make a record.
    int fieldCount = 1;
};

using Record = std::vector<std::wstring>;

// Invalid sequences become U+FFFD, one for each maximal invalid part.
std::wstring Utf8ToWide(std::string_view bytes);
// The same into text, which keeps its room.
void Utf8ToWide(std::string_view bytes, std::wstring& text);
// Lone surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// Text in that code page; the system's conversion decides what invalid bytes become.
std::wstring CodePageToWide(std::string_view bytes, unsigned int codePage);
// The whole file as text: a UTF-8 byte-order mark is skipped, a UTF-16 one
// selects that order, and without a mark a zero second byte means UTF-16LE.
std::wstring DecodeFile(std::string_view bytes, bool utf8);

// A record's values as views, valid while the sink that gets them runs.
using RecordValues = std::span<const std::wstring_view>;

// Cuts the text into records and hands each to the sink, which returns false
// to stop. Unquoted values are trimmed of white space, quoted ones are kept
// as written. A record of blank unquoted values only (a blank line) is
// skipped. With CR LF as record delimiter a lone LF ends a record as well.
void ParseRecordValues(std::wstring_view text, const ReadChoices& choices,
                       const std::function<bool(RecordValues)>& sink);
// The same with the values copied into a record the sink may take them from.
void ParseRecords(std::wstring_view text, const ReadChoices& choices,
                  const std::function<bool(Record&)>& sink);
// The records of a file's bytes, decoded as DecodeFile does. UTF-8, most
// files, is decoded a window of about that many bytes at a time and never
// held decoded whole. Small windows keep their memory in the heap's pages,
// which serve again; larger blocks come fresh from the system each time.
inline constexpr size_t kReadWindow = 8 * 1024;
void ReadRecordValues(std::string_view bytes, const ReadChoices& choices,
                      const std::function<bool(RecordValues)>& sink, size_t window = kReadWindow);
// The same with the bytes taken from the source a window at a time.
void ReadRecordValues(ByteSource& source, const ReadChoices& choices,
                      const std::function<bool(RecordValues)>& sink, size_t window = kReadWindow);
std::vector<Record> ReadRecords(std::string_view bytes, const ReadChoices& choices);

// What makes a value need quotes with these delimiters: reading it back
// would otherwise change it.
class QuoteRules {
public:
    explicit QuoteRules(const Delimiters& delimiters);
    // A quote, CR, LF, or the first character of a delimiter: a delimiter can
    // only be found inside a value that holds its first character, also where
    // the value's end and the delimiter overlap ("xa" before "aa").
    bool IsSpecial(wchar_t ch) const {
        return ch < kAsciiEnd ? m_specialAscii[ch]
                              : ch == m_specialWide[0] || ch == m_specialWide[1];
    }
    // White space at either end would be trimmed, and a mark at the very
    // start of a file would be taken for a byte-order mark.
    static bool HasEdgeToKeep(std::wstring_view value);
    bool HoldsSpecial(std::wstring_view value) const;
    bool NeedsQuotes(std::wstring_view value) const;

private:
    static constexpr wchar_t kAsciiEnd = 0x80;
    std::array<bool, kAsciiEnd> m_specialAscii{};
    // Delimiters' first characters beyond ASCII; zero matches none of those.
    std::array<wchar_t, 2> m_specialWide{};
};

// Appends the value in double quotes, inner quotes doubled, when reading it
// back would otherwise change it; else the value as it is.
void AppendValue(std::wstring& text, std::wstring_view value, const Delimiters& delimiters);
// The values quoted and joined by the field delimiter, then the record delimiter.
std::wstring FormatRecord(const Record& values, const Delimiters& delimiters);
// UTF-8 without a byte-order mark, or the system code page.
std::string EncodeText(std::wstring_view text, bool utf8);
// The same appended to the bytes.
void AppendEncoded(std::string& bytes, std::wstring_view text, bool utf8);
// What a UTF-8 file starts with, so that spreadsheets take it for UTF-8.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// Records written straight into the bytes of a whole file, each value quoted
// as FormatRecord does and encoded as EncodeText does, in one pass over the
// values for the most of them.
class RecordWriter {
public:
    // A UTF-8 file starts with its byte-order mark.
    RecordWriter(const Delimiters& delimiters, bool utf8);
    // Room for that many bytes before the buffer grows.
    void Reserve(size_t bytes);
    // The next value of the record; the field delimiter goes before all but the first.
    void AddValue(std::wstring_view value);
    void EndRecord();
    std::string_view Bytes() const { return {m_bytes.get(), m_size}; }

private:
    // Room for `count` more bytes at the end; Commit says where the written ones end.
    char* Room(size_t count);
    void Commit(const char* end) { m_size = static_cast<size_t>(end - m_bytes.get()); }
    void Append(std::string_view bytes);
    static char* Put(std::string_view bytes, char* out);
    // The value written from `out` on, and where it ends; null, with nothing
    // kept, for a value that needs quotes after all.
    char* PutUnquoted(std::wstring_view value, char* out) const;
    char* PutQuoted(std::wstring_view value, char* out) const;

    QuoteRules m_rules;
    bool m_utf8;
    // The delimiters as they are written, encoded once.
    std::string m_field;
    std::string m_record;
    bool m_recordStarted = false;
    // Not zeroed when it grows: every byte up to m_size is written first.
    std::unique_ptr<char[]> m_bytes;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace csv

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// Lone surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// The whole file as text: a UTF-8 byte-order mark is skipped, a UTF-16 one
// selects that order, and without a mark a zero second byte means UTF-16LE.
std::wstring DecodeFile(std::string_view bytes, bool utf8);

// Cuts the text into records and hands each to the sink, which returns false
// to stop. Unquoted values are trimmed of white space, quoted ones are kept
// as written. A record of blank unquoted values only (a blank line) is
// skipped. With CR LF as record delimiter a lone LF ends a record as well.
void ParseRecords(std::wstring_view text, const ReadChoices& choices,
                  const std::function<bool(Record&)>& sink);
std::vector<Record> ReadRecords(std::string_view bytes, const ReadChoices& choices);

// The value in double quotes, inner quotes doubled, when reading it back
// would otherwise change it; else the value as it is.
std::wstring QuoteValue(std::wstring_view value, const Delimiters& delimiters);
// QuoteValue's result appended to the text.
void AppendValue(std::wstring& text, std::wstring_view value, const Delimiters& delimiters);
// The values quoted and joined by the field delimiter, then the record delimiter.
std::wstring FormatRecord(const Record& values, const Delimiters& delimiters);
// UTF-8 without a byte-order mark, or the system code page.
std::string EncodeText(std::wstring_view text, bool utf8);
// The same appended to the bytes.
void AppendEncoded(std::string& bytes, std::wstring_view text, bool utf8);
// What a UTF-8 file starts with, so that spreadsheets take it for UTF-8.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

} // namespace csv

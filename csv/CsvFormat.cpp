#include "csv/CsvFormat.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace csv {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr wchar_t kQuote = L'"';
constexpr wchar_t kByteOrderMark = 0xFEFF;

bool IsHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Writes the code point as one or two units and moves `out` past them.
void PutCodePoint(wchar_t*& out, char32_t code) {
    if (code < 0x10000) {
        *out++ = static_cast<wchar_t>(code);
    } else {
        code -= 0x10000;
        *out++ = static_cast<wchar_t>(0xD800 + (code >> 10));
        *out++ = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    }
}

std::wstring Utf16ToWide(std::string_view bytes, bool bigEndian) {
    std::wstring out;
    out.reserve(bytes.size() / 2 + 1);
    const auto unitAt = [&](size_t index) {
        const auto first = static_cast<unsigned char>(bytes[2 * index]);
        const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    const size_t units = bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        const unsigned unit = static_cast<unsigned>(unitAt(i));
        if (IsHighSurrogate(unit) && i + 1 < units &&
            IsLowSurrogate(static_cast<unsigned>(unitAt(i + 1)))) {
            out += static_cast<wchar_t>(unit);
            out += static_cast<wchar_t>(unitAt(i + 1));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            out += kReplacement;
        } else {
            out += static_cast<wchar_t>(unit);
        }
    }
    if (bytes.size() % 2 != 0) {
        out += kReplacement;
    }
    return out;
}

} // namespace

std::wstring CodePageToWide(std::string_view bytes, unsigned int codePage) {
    if (bytes.empty() || bytes.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, out.data(), length);
    return out;
}

namespace {

// Writes the character that starts at text[i] as UTF-8 and moves `out` past
// it; the code units it took. A character never takes more than three bytes
// for each of its units.
size_t PutUtf8(std::wstring_view text, size_t i, char*& out) {
    const auto put = [&out](char32_t byte) { *out++ = static_cast<char>(byte); };
    char32_t code = static_cast<char16_t>(text[i]);
    size_t units = 1;
    if (IsHighSurrogate(code) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
        units = 2;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
        code = kReplacement;
    }
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
    return units;
}

// The text in UTF-8 from `out` on; where it ends.
char* PutUtf8(std::wstring_view text, char* out) {
    for (size_t i = 0; i < text.size();) {
        if (text[i] < 0x80) {
            *out++ = static_cast<char>(text[i++]);
        } else {
            i += PutUtf8(text, i, out);
        }
    }
    return out;
}

// The text in the system code page from `out` on, which has room for three
// bytes a unit, the most any code page takes; where it ends.
char* PutCodePage(std::wstring_view text, char* out) {
    if (text.empty() || text.size() > INT_MAX / 4) {
        return out;
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.data(), size, out, size * 3, nullptr, nullptr);
    return out + std::max(length, 0);
}

void AppendUtf8(std::string& out, std::wstring_view text) {
    const size_t start = out.size();
    out.resize(start + text.size() * 3);
    out.resize(static_cast<size_t>(PutUtf8(text, out.data() + start) - out.data()));
}

// Walks the text once; the position only ever moves forward. Values are
// views into the text; only a quoted value that reads otherwise than written
// (doubled quotes, text after the closing quote) is copied.
class Parser {
public:
    explicit Parser(const ReadChoices& choices)
        : m_record(choices.delimiters.record), m_field(choices.delimiters.field),
          m_sameDelimiters(m_record == m_field), m_lineFeedEndsRecord(m_record == kCrLf),
          m_fieldCount(choices.fieldCount < 1 ? 1 : static_cast<size_t>(choices.fieldCount)),
          m_lookAhead(std::max(m_record.size(), m_field.size()) + 1) {
        // The characters a delimiter can start with; an empty delimiter has none.
        const wchar_t either = !m_field.empty()    ? m_field.front()
                               : !m_record.empty() ? m_record.front()
                                                   : L'\0';
        m_starts = {m_field.empty() ? either : m_field.front(),
                    m_record.empty() ? either : m_record.front(),
                    m_lineFeedEndsRecord ? L'\n' : either};
        m_emptyValues = m_field.size() == 1 && !m_sameDelimiters &&
                        (m_record.empty() || m_record.front() != m_field.front()) &&
                        !(m_lineFeedEndsRecord && m_field.front() == L'\n');
    }

    struct Stop {
        bool bySink;
        // Where the record starts that the text may not hold whole.
        size_t rest;
    };

    // Reads the text's records. Unless the text ends the file, a record that
    // ends too near the text's end may read otherwise once more text follows:
    // the reading stops before it.
    Stop Run(std::wstring_view text, bool last, const std::function<bool(RecordValues)>& sink) {
        m_text = text;
        m_pos = 0;
        size_t recordStart = 0;
        bool anyQuoted = false;
        bool recordOpen = false;
        while (m_pos < m_text.size() || recordOpen) {
            if (m_emptyValues && m_pos < m_text.size() && m_text[m_pos] == m_field.front()) {
                m_views.push_back(m_text.substr(m_pos, 0));
                ++m_pos;
                recordOpen = true;
                continue;
            }
            bool quoted = false;
            Add(ReadValue(quoted));
            anyQuoted = anyQuoted || quoted;
            bool recordEnds = true;
            if (m_pos < m_text.size()) {
                if (m_sameDelimiters) {
                    m_pos += m_field.size();
                    recordEnds = m_views.size() >= m_fieldCount;
                } else if (const size_t length = RecordDelimiterAt(m_pos); length > 0) {
                    m_pos += length;
                } else {
                    m_pos += m_field.size();
                    recordEnds = false;
                }
            }
            recordOpen = !recordEnds;
            if (recordEnds) {
                // Nothing after a record's end was looked at but a delimiter's
                // length and a character.
                if (!last && m_pos + m_lookAhead > m_text.size()) {
                    Clear();
                    return {false, recordStart};
                }
                const RecordValues values = Views();
                if ((anyQuoted || !IsBlank(values)) && !sink(values)) {
                    Clear();
                    return {true, m_pos};
                }
                Clear();
                anyQuoted = false;
                recordStart = m_pos;
            }
        }
        return {false, m_pos};
    }

private:
    // Where a value lies: in the text, or in m_copies, which may move while
    // the record is read.
    struct ValuePlace {
        bool copied;
        size_t start;
        size_t length;
    };

    void Clear() {
        m_views.clear();
        m_copied.clear();
        m_copies.clear();
    }

    static bool IsBlank(RecordValues values) {
        return std::all_of(values.begin(), values.end(),
                           [](std::wstring_view value) { return value.empty(); });
    }

    // A value in the text is viewed at once; a copied one once the record is
    // read, when m_copies no longer moves.
    void Add(const ValuePlace& value) {
        if (value.copied) {
            m_copied.push_back({m_views.size(), value});
            m_views.emplace_back();
        } else {
            m_views.push_back(m_text.substr(value.start, value.length));
        }
    }

    RecordValues Views() {
        for (const auto& [index, value] : m_copied) {
            m_views[index] = std::wstring_view(m_copies).substr(value.start, value.length);
        }
        return m_views;
    }

    ValuePlace InText(std::wstring_view value) const {
        return {false, static_cast<size_t>(value.data() - m_text.data()), value.size()};
    }

    // Compared here: a delimiter is a unit or two, and the runtime's compare
    // would be a call for each value.
    bool Matches(std::wstring_view delimiter, size_t pos) const {
        if (delimiter.empty() || m_text.size() - pos < delimiter.size()) {
            return false;
        }
        for (size_t i = 0; i < delimiter.size(); ++i) {
            if (m_text[pos + i] != delimiter[i]) {
                return false;
            }
        }
        return true;
    }

    size_t RecordDelimiterAt(size_t pos) const {
        if (Matches(m_record, pos)) {
            return m_record.size();
        }
        // Files written on other systems end their lines with LF alone.
        return m_lineFeedEndsRecord && m_text[pos] == L'\n' ? 1 : 0;
    }

    bool DelimiterAt(size_t pos) const {
        return Matches(m_field, pos) || (!m_sameDelimiters && RecordDelimiterAt(pos) > 0);
    }

    // Up to the next delimiter, or the end of the text.
    std::wstring_view ReadUnquoted() {
        const size_t start = m_pos;
        for (; m_pos < m_text.size(); ++m_pos) {
            const wchar_t ch = m_text[m_pos];
            if ((ch == m_starts[0] || ch == m_starts[1] || ch == m_starts[2]) &&
                DelimiterAt(m_pos)) {
                break;
            }
        }
        return m_text.substr(start, m_pos - start);
    }

    ValuePlace ReadValue(bool& quoted) {
        if (m_pos >= m_text.size() || m_text[m_pos] != kQuote || DelimiterAt(m_pos)) {
            return InText(TrimmedText(ReadUnquoted()));
        }
        quoted = true;
        ++m_pos;
        // Runs up to each quote; a doubled quote stands for one.
        const size_t first = m_pos;
        const size_t copiedFrom = m_copies.size();
        bool copied = false;
        std::wstring_view inside;
        for (;;) {
            const size_t quote = std::min(m_text.find(kQuote, m_pos), m_text.size());
            inside = m_text.substr(m_pos, quote - m_pos);
            m_pos = std::min(quote + 1, m_text.size());
            if (quote + 1 >= m_text.size() || m_text[quote + 1] != kQuote) {
                break;
            }
            m_copies.append(m_text.substr(m_pos - inside.size() - 1, inside.size() + 1));
            copied = true;
            ++m_pos;
        }
        // Text between the closing quote and the delimiter is kept, not lost.
        std::wstring_view tail = ReadUnquoted();
        while (!tail.empty() && IsWhiteSpace(tail.back())) {
            tail.remove_suffix(1);
        }
        if (!copied && tail.empty()) {
            return InText(m_text.substr(first, inside.size()));
        }
        m_copies.append(inside);
        m_copies.append(tail);
        return {true, copiedFrom, m_copies.size() - copiedFrom};
    }

    std::wstring_view m_text;
    std::wstring_view m_record;
    std::wstring_view m_field;
    bool m_sameDelimiters;
    bool m_lineFeedEndsRecord;
    size_t m_fieldCount;
    size_t m_lookAhead;
    std::array<wchar_t, 3> m_starts;
    // The field delimiter is one unit that starts no record delimiter: where
    // it stands, an empty value ends, as most columns of a mail program's
    // file are, and is taken without a look at the rest.
    bool m_emptyValues;
    size_t m_pos = 0;
    // The record's values; those copied are viewed by Views().
    std::vector<std::wstring_view> m_views;
    std::vector<std::pair<size_t, ValuePlace>> m_copied;
    std::wstring m_copies;
};

} // namespace

namespace {

void AppendUtf8Decoded(std::wstring& out, std::string_view bytes) {
    constexpr uint64_t kHighBits = 0x8080808080808080;
    // No byte makes more than one unit, nor four bytes more than two.
    const size_t start = out.size();
    out.resize(start + bytes.size());
    wchar_t* put = out.data() + start;
    size_t i = 0;
    const size_t size = bytes.size();
    while (i < size) {
        // ASCII, most of most files, eight bytes at a time, the first in the
        // low byte: Windows runs little-endian.
        for (uint64_t eight = 0; i + sizeof eight <= size; i += sizeof eight) {
            std::memcpy(&eight, bytes.data() + i, sizeof eight);
            if ((eight & kHighBits) != 0) {
                break;
            }
            for (size_t k = 0; k < sizeof eight; ++k) {
                *put++ = static_cast<wchar_t>((eight >> (8 * k)) & 0xFF);
            }
        }
        if (i >= size) {
            break;
        }
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            *put++ = static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // Continuation count and the range of the first continuation byte,
        // which rules out overlong forms, surrogates and values past U+10FFFF.
        int count = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            code = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            code = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            *put++ = kReplacement;
            ++i;
            continue;
        }
        size_t next = i + 1;
        bool complete = true;
        for (int k = 0; k < count; ++k, ++next) {
            const unsigned char byte = next < size ? static_cast<unsigned char>(bytes[next])
                                                   : static_cast<unsigned char>(0);
            if (next >= size || byte < low || byte > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (complete) {
            PutCodePoint(put, code);
        } else {
            *put++ = kReplacement;
        }
        i = next;
    }
    out.resize(static_cast<size_t>(put - out.data()));
}

enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, CodePage };

struct FileEncoding {
    Encoding encoding;
    // The byte-order mark's length.
    size_t mark;
};

FileEncoding EncodingOf(std::string_view bytes, bool utf8) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return {Encoding::Utf8, 3};
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return {Encoding::Utf16LittleEndian, 2};
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return {Encoding::Utf16BigEndian, 2};
    }
    // No text of either 8-bit encoding has a zero there; decided once for the file.
    if (bytes.size() >= 2 && bytes[1] == '\0') {
        return {Encoding::Utf16LittleEndian, 0};
    }
    return {utf8 ? Encoding::Utf8 : Encoding::CodePage, 0};
}

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where to cut UTF-8 bytes at or a little before `at` so that no character,
// nor a broken part of one, is split: before a byte that continues none, or
// after three that do, which no lead byte before them reaches past.
size_t CharacterBoundary(std::string_view bytes, size_t at) {
    if (at >= bytes.size()) {
        return bytes.size();
    }
    for (size_t back = 0; back <= 3 && back < at; ++back) {
        if (!IsContinuationByte(bytes[at - back])) {
            return at - back;
        }
    }
    return at;
}

} // namespace

std::wstring Utf8ToWide(std::string_view bytes) {
    std::wstring out;
    AppendUtf8Decoded(out, bytes);
    return out;
}

void Utf8ToWide(std::string_view bytes, std::wstring& text) {
    text.clear();
    AppendUtf8Decoded(text, bytes);
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    AppendUtf8(out, text);
    return out;
}

std::wstring DecodeFile(std::string_view bytes, bool utf8) {
    const FileEncoding file = EncodingOf(bytes, utf8);
    bytes.remove_prefix(file.mark);
    switch (file.encoding) {
    case Encoding::Utf8:
        return Utf8ToWide(bytes);
    case Encoding::Utf16LittleEndian:
        return Utf16ToWide(bytes, false);
    case Encoding::Utf16BigEndian:
        return Utf16ToWide(bytes, true);
    case Encoding::CodePage:
        break;
    }
    return CodePageToWide(bytes, CP_ACP);
}

void ParseRecordValues(std::wstring_view text, const ReadChoices& choices,
                       const std::function<bool(RecordValues)>& sink) {
    Parser(choices).Run(text, true, sink);
}

void ReadRecordValues(std::string_view bytes, const ReadChoices& choices,
                      const std::function<bool(RecordValues)>& sink, size_t window) {
    BytesInMemory source(bytes);
    ReadRecordValues(source, choices, sink, window);
}

void ReadRecordValues(ByteSource& source, const ReadChoices& choices,
                      const std::function<bool(RecordValues)>& sink, size_t window) {
    // A window never splits a character, so it needs room for the longest.
    window = std::max<size_t>(window, 4);
    std::string_view bytes = source.Ahead(window);
    const FileEncoding file = EncodingOf(bytes, choices.utf8);
    if (file.encoding != Encoding::Utf8) {
        // Rare enough to be decoded whole.
        ParseRecordValues(DecodeFile(AllAhead(source, window), choices.utf8), choices, sink);
        return;
    }
    source.Take(file.mark);
    Parser parser(choices);
    // Room for a window and a record cut off before it, made once.
    std::wstring text;
    text.reserve(2 * window);
    size_t piece = window;
    for (;;) {
        bytes = source.Ahead(piece);
        const bool last = bytes.size() < piece;
        // The bytes of a character cut off at the window's end wait for the rest.
        const size_t cut = last ? bytes.size() : CharacterBoundary(bytes, bytes.size() - 1);
        AppendUtf8Decoded(text, bytes.substr(0, cut));
        source.Take(cut);
        const Parser::Stop stop = parser.Run(text, last, sink);
        if (stop.bySink || last) {
            return;
        }
        // A record longer than the window is read again with twice as much
        // text each time, so that it is read a few times, not once a window.
        piece = stop.rest == 0 ? piece * 2 : window;
        text.erase(0, stop.rest);
    }
}

void ParseRecords(std::wstring_view text, const ReadChoices& choices,
                  const std::function<bool(Record&)>& sink) {
    Record record;
    ParseRecordValues(text, choices, [&record, &sink](RecordValues values) {
        record.assign(values.begin(), values.end());
        return sink(record);
    });
}

std::vector<Record> ReadRecords(std::string_view bytes, const ReadChoices& choices) {
    std::vector<Record> records;
    ReadRecordValues(bytes, choices, [&records](RecordValues values) {
        records.emplace_back(values.begin(), values.end());
        return true;
    });
    return records;
}

QuoteRules::QuoteRules(const Delimiters& delimiters) {
    for (const wchar_t ch : {L'"', L'\r', L'\n'}) {
        m_specialAscii[ch] = true;
    }
    size_t wide = 0;
    for (const std::wstring* delimiter : {&delimiters.field, &delimiters.record}) {
        if (delimiter->empty()) {
            continue;
        }
        const wchar_t first = delimiter->front();
        if (first < kAsciiEnd) {
            m_specialAscii[first] = true;
        } else {
            m_specialWide[wide++] = first;
        }
    }
}

bool QuoteRules::HasEdgeToKeep(std::wstring_view value) {
    return !value.empty() && (IsWhiteSpace(value.front()) || IsWhiteSpace(value.back()) ||
                              value.front() == kByteOrderMark);
}

bool QuoteRules::HoldsSpecial(std::wstring_view value) const {
    return std::any_of(value.begin(), value.end(), [this](wchar_t ch) { return IsSpecial(ch); });
}

bool QuoteRules::NeedsQuotes(std::wstring_view value) const {
    return HasEdgeToKeep(value) || HoldsSpecial(value);
}

void AppendValue(std::wstring& text, std::wstring_view value, const Delimiters& delimiters) {
    if (!QuoteRules(delimiters).NeedsQuotes(value)) {
        text += value;
        return;
    }
    text += kQuote;
    // Each run up to and with a quote, then that quote once more.
    for (size_t quote = value.find(kQuote); quote != std::wstring_view::npos;
         quote = value.find(kQuote)) {
        text.append(value.substr(0, quote + 1));
        text += kQuote;
        value.remove_prefix(quote + 1);
    }
    text.append(value);
    text += kQuote;
}

std::wstring FormatRecord(const Record& values, const Delimiters& delimiters) {
    std::wstring text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += delimiters.field;
        }
        AppendValue(text, values[i], delimiters);
    }
    text += delimiters.record;
    return text;
}

std::string EncodeText(std::wstring_view text, bool utf8) {
    std::string bytes;
    AppendEncoded(bytes, text, utf8);
    return bytes;
}

void AppendEncoded(std::string& bytes, std::wstring_view text, bool utf8) {
    const size_t start = bytes.size();
    bytes.resize(start + text.size() * 3);
    char* const out = bytes.data() + start;
    bytes.resize(
        static_cast<size_t>((utf8 ? PutUtf8(text, out) : PutCodePage(text, out)) - bytes.data()));
}

RecordWriter::RecordWriter(const Delimiters& delimiters, bool utf8)
    : m_rules(delimiters), m_utf8(utf8), m_field(EncodeText(delimiters.field, utf8)),
      m_record(EncodeText(delimiters.record, utf8)) {
    if (utf8) {
        Append(kUtf8ByteOrderMark);
    }
}

void RecordWriter::Reserve(size_t bytes) {
    if (bytes > m_capacity) {
        auto grown = std::make_unique_for_overwrite<char[]>(bytes);
        std::copy_n(m_bytes.get(), m_size, grown.get());
        m_bytes = std::move(grown);
        m_capacity = bytes;
    }
}

char* RecordWriter::Room(size_t count) {
    constexpr size_t kFirstCapacity = 64 * 1024;
    if (m_capacity - m_size < count) {
        Reserve(std::max({m_capacity * 2, m_size + count, kFirstCapacity}));
    }
    return m_bytes.get() + m_size;
}

void RecordWriter::Append(std::string_view bytes) {
    Commit(Put(bytes, Room(bytes.size())));
}

char* RecordWriter::Put(std::string_view bytes, char* out) {
    // Delimiters are a byte or a few: a call to copy them costs more.
    for (const char byte : bytes) {
        *out++ = byte;
    }
    return out;
}

void RecordWriter::AddValue(std::wstring_view value) {
    // Three bytes a unit are the most any unit takes, also a quote doubled.
    char* out = Room(m_field.size() + value.size() * 3 + 2);
    if (m_recordStarted) {
        out = Put(m_field, out);
    }
    m_recordStarted = true;
    char* end = QuoteRules::HasEdgeToKeep(value) ? nullptr : PutUnquoted(value, out);
    Commit(end != nullptr ? end : PutQuoted(value, out));
}

void RecordWriter::EndRecord() {
    Append(m_record);
    m_recordStarted = false;
}

char* RecordWriter::PutUnquoted(std::wstring_view value, char* out) const {
    // Checked while it is written: most values need no quotes.
    for (size_t i = 0; i < value.size();) {
        const wchar_t ch = value[i];
        if (m_rules.IsSpecial(ch)) {
            return nullptr;
        }
        if (ch < 0x80) {
            *out++ = static_cast<char>(ch);
            ++i;
        } else if (m_utf8) {
            i += PutUtf8(value, i, out);
        } else {
            // ASCII is the same in every code page; the rest goes in one call.
            const std::wstring_view rest = value.substr(i);
            return m_rules.HoldsSpecial(rest) ? nullptr : PutCodePage(rest, out);
        }
    }
    return out;
}

char* RecordWriter::PutQuoted(std::wstring_view value, char* out) const {
    const auto put = [this](std::wstring_view text, char* at) {
        return m_utf8 ? PutUtf8(text, at) : PutCodePage(text, at);
    };
    *out++ = '"';
    // Each run up to and with a quote, then that quote once more.
    for (size_t quote = value.find(kQuote); quote != std::wstring_view::npos;
         quote = value.find(kQuote)) {
        out = put(value.substr(0, quote + 1), out);
        *out++ = '"';
        value.remove_prefix(quote + 1);
    }
    out = put(value, out);
    *out++ = '"';
    return out;
}

} // namespace csv

#include "csv/VCard.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "csv/CsvFormat.h"

namespace contacts {

namespace {

// Not part of vCard: the entry's mailbox, so that an exported book comes back whole.
constexpr std::string_view kMailboxProperty = "X-FAX-MAILBOX";
constexpr size_t kFoldAfter = 75;

// Where the character first stands, or npos: searched here, as the
// runtime's search would be a call for each line.
template <class Char> size_t Find(std::basic_string_view<Char> text, Char ch) {
    const auto found = std::find(text.begin(), text.end(), ch);
    return found == text.end() ? std::basic_string_view<Char>::npos
                               : static_cast<size_t>(found - text.begin());
}

char UpperAscii(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Whether the text is the upper-case word, ASCII letters compared without case.
bool EqualsNoCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (UpperAscii(text[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view upper) {
    for (size_t i = 0; i + upper.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, upper.size()), upper)) {
            return true;
        }
    }
    return false;
}

std::string_view TrimmedBytes(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The first CR or LF from that position on. Eight bytes are looked at a
// time and passed over when none is below 0x0E, as neither line end is;
// the bytes of the eight that hold one are looked at one by one.
size_t LineEnd(std::string_view text, size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighBits = 0x8080808080808080;
    size_t i = from;
    while (i < text.size()) {
        if (uint64_t eight = 0; i + sizeof eight <= text.size()) {
            std::memcpy(&eight, text.data() + i, sizeof eight);
            if (((eight - 0x0E * kOnes) & ~eight & kHighBits) == 0) {
                i += sizeof eight;
                continue;
            }
        }
        for (const size_t end = std::min(i + sizeof(uint64_t), text.size()); i < end; ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                return i;
            }
        }
    }
    return std::string_view::npos;
}

// The text's lines one after another, without their ends (CR LF, LF or CR).
class PhysicalLines {
public:
    void Reset(std::string_view text) {
        m_text = text;
        m_pos = 0;
    }

    bool Next(std::string_view& line) {
        if (m_pos >= m_text.size()) {
            return false;
        }
        const size_t end = LineEnd(m_text, m_pos);
        if (end == std::string_view::npos) {
            line = m_text.substr(m_pos);
            m_pos = m_text.size();
            return true;
        }
        line = m_text.substr(m_pos, end - m_pos);
        const bool crLf = m_text[end] == '\r' && end + 1 < m_text.size() && m_text[end + 1] == '\n';
        m_pos = end + (crLf ? 2 : 1);
        return true;
    }

    // Where the next line starts.
    size_t Position() const { return m_pos; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// The position of the first colon outside double quotes: where the value starts.
size_t ValueStart(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool IsQuotedPrintable(std::string_view line) {
    const size_t colon = ValueStart(line);
    return colon != std::string_view::npos &&
           ContainsNoCase(line.substr(0, colon), "QUOTED-PRINTABLE");
}

// Joins folded lines (a line that starts with a blank continues the one
// before) and, for quoted-printable values of 2.1, soft line breaks (a line
// that ends with '='). Each physical line is looked at once; a line without
// continuation is handed on where it lies in the text. Unless the text is the
// file's last, a line is handed on only once a line follows it: the end of a
// window may cut a line, a CR LF, or a fold, and the line after the window's
// last says whether that one goes on.
class LogicalLines {
public:
    void Reset(std::string_view text, bool last) {
        m_lines.Reset(text);
        m_last = last;
        m_nextStart = 0;
        m_hasNext = m_lines.Next(m_next);
    }

    // The line stays valid until the next call.
    bool Next(std::string_view& line) {
        if (!m_hasNext) {
            return false;
        }
        const std::string_view first = m_next;
        const size_t firstStart = m_nextStart;
        bool joined = false;
        // Whether the first line holds a quoted-printable value, asked only
        // where a soft line break may follow.
        int quotedPrintable = -1;
        const auto current = [&]() { return joined ? std::string_view(m_joined) : first; };
        const auto join = [&]() {
            if (!joined) {
                m_joined.assign(first);
                joined = true;
            }
        };
        for (;;) {
            m_nextStart = m_lines.Position();
            m_hasNext = m_lines.Next(m_next);
            if (!m_hasNext) {
                if (!m_last) {
                    // Whether the line goes on is told by text still to come.
                    m_nextStart = firstStart;
                    return false;
                }
                break;
            }
            if (!m_next.empty() && (m_next.front() == ' ' || m_next.front() == '\t')) {
                join();
                m_joined.append(m_next.substr(1));
                continue;
            }
            const std::string_view sofar = current();
            if (sofar.empty() || sofar.back() != '=') {
                break;
            }
            if (quotedPrintable < 0) {
                quotedPrintable = IsQuotedPrintable(first) ? 1 : 0;
            }
            if (quotedPrintable == 0) {
                break;
            }
            join();
            m_joined.pop_back();
            m_joined.append(m_next);
        }
        line = current();
        return true;
    }

    // Where the first line not handed on starts.
    size_t Taken() const { return m_nextStart; }

private:
    PhysicalLines m_lines;
    bool m_last = true;
    std::string_view m_next;
    size_t m_nextStart = 0;
    bool m_hasNext = false;
    std::string m_joined;
};

enum class PropertyName {
    Other,
    Begin,
    End,
    FormattedName,
    Name,
    Organization,
    Telephone,
    Email,
    Categories,
    Mailbox,
};

PropertyName NameOf(std::string_view name) {
    static constexpr struct {
        std::string_view text;
        PropertyName name;
    } kNames[] = {
        {"BEGIN", PropertyName::Begin},
        {"END", PropertyName::End},
        {"FN", PropertyName::FormattedName},
        {"N", PropertyName::Name},
        {"ORG", PropertyName::Organization},
        {"TEL", PropertyName::Telephone},
        {"EMAIL", PropertyName::Email},
        {"CATEGORIES", PropertyName::Categories},
        {kMailboxProperty, PropertyName::Mailbox},
    };
    for (const auto& known : kNames) {
        if (EqualsNoCase(name, known.text)) {
            return known.name;
        }
    }
    return PropertyName::Other;
}

// The types of a TEL that decide what its number is.
enum TelephoneType : unsigned {
    kFax = 1u << 0,
    kWork = 1u << 1,
    kHome = 1u << 2,
    kPager = 1u << 3,
    kModem = 1u << 4,
    kBbs = 1u << 5,
    kTextphone = 1u << 6,
};

// A property's parts as views into its line.
struct Property {
    PropertyName name = PropertyName::Other;
    unsigned types = 0;
    bool quotedPrintable = false;
    std::string_view charset;
    std::string_view value;
    bool HasType(TelephoneType type) const { return (types & type) != 0; }
};

void AddTypes(Property& property, std::string_view list) {
    static constexpr struct {
        std::string_view text;
        TelephoneType type;
    } kTypes[] = {
        {"FAX", kFax},     {"WORK", kWork}, {"HOME", kHome},           {"PAGER", kPager},
        {"MODEM", kModem}, {"BBS", kBbs},   {"TEXTPHONE", kTextphone},
    };
    while (true) {
        const size_t comma = Find(list, ',');
        const std::string_view type = TrimmedBytes(list.substr(0, comma));
        for (const auto& known : kTypes) {
            if (EqualsNoCase(type, known.text)) {
                property.types |= known.type;
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
}

// NAME;PARAM=VALUE;TYPE=A,B;BARE:value, with "item1." and such groups before the name.
bool ParseProperty(std::string_view line, Property& property) {
    const size_t colon = ValueStart(line);
    if (colon == std::string_view::npos) {
        return false;
    }
    property.value = line.substr(colon + 1);
    std::string_view head = line.substr(0, colon);
    size_t end = Find(head, ';');
    std::string_view name = head.substr(0, end);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
    }
    property.name = NameOf(TrimmedBytes(name));
    // The parameters of a property no card is read for say nothing.
    const bool read = property.name != PropertyName::Other &&
                      property.name != PropertyName::Begin && property.name != PropertyName::End;
    while (read && end != std::string_view::npos) {
        head.remove_prefix(end + 1);
        bool quoted = false;
        end = std::string_view::npos;
        for (size_t i = 0; i < head.size(); ++i) {
            if (head[i] == '"') {
                quoted = !quoted;
            } else if (head[i] == ';' && !quoted) {
                end = i;
                break;
            }
        }
        const std::string_view parameter = head.substr(0, end);
        const size_t equals = Find(parameter, '=');
        if (equals == std::string_view::npos) {
            // 2.1 names types and encodings bare.
            const std::string_view bare = TrimmedBytes(parameter);
            if (EqualsNoCase(bare, "QUOTED-PRINTABLE")) {
                property.quotedPrintable = true;
            } else if (EqualsNoCase(bare, "BASE64")) {
                property.quotedPrintable = false;
            } else {
                AddTypes(property, parameter);
            }
            continue;
        }
        const std::string_view key = TrimmedBytes(parameter.substr(0, equals));
        std::string_view value = TrimmedBytes(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (EqualsNoCase(key, "TYPE")) {
            AddTypes(property, value);
        } else if (EqualsNoCase(key, "ENCODING")) {
            property.quotedPrintable = EqualsNoCase(value, "QUOTED-PRINTABLE");
        } else if (EqualsNoCase(key, "CHARSET")) {
            property.charset = value;
        }
    }
    return true;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    return -1;
}

// "=XX" becomes its byte; a '=' that starts no such pair stays as it is.
void QuotedPrintableBytes(std::string_view value, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
            HexDigit(value[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
}

UINT CodePageOf(std::string_view charset) {
    static constexpr struct {
        std::string_view name;
        UINT codePage;
    } kCharsets[] = {
        {"UTF-8", CP_UTF8},     {"US-ASCII", 20127},    {"ISO-8859-1", 28591},
        {"ISO-8859-2", 28592},  {"ISO-8859-5", 28595},  {"ISO-8859-7", 28597},
        {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},  {"ISO-8859-15", 28605},
        {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252},
        {"WINDOWS-1253", 1253}, {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255},
        {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257}, {"KOI8-R", 20866},
        {"SHIFT_JIS", 932},     {"GB2312", 936},        {"BIG5", 950},
    };
    for (const auto& known : kCharsets) {
        if (EqualsNoCase(charset, known.name)) {
            return known.codePage;
        }
    }
    return 0;
}

bool IsUtf8(std::string_view bytes) {
    return bytes.size() <= INT_MAX &&
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                               static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// The value's text before unescaping, into text. Without a charset (or with
// one this system does not know) UTF-8 is taken where the bytes are UTF-8,
// else the system code page, as older programs wrote. scratch holds decoded
// quoted-printable bytes.
void ValueText(const Property& property, std::string& scratch, std::wstring& text) {
    std::string_view bytes = property.value;
    if (property.quotedPrintable) {
        QuotedPrintableBytes(bytes, scratch);
        bytes = scratch;
    }
    // Most values are ASCII, which every charset reads alike. Widened in
    // place: an assignment from bytes would make a text of them first.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
        text.resize(bytes.size());
        std::copy(bytes.begin(), bytes.end(), text.begin());
        return;
    }
    const UINT codePage = CodePageOf(property.charset);
    if (codePage != 0 && codePage != CP_UTF8) {
        if (text = csv::CodePageToWide(bytes, codePage); !text.empty()) {
            return;
        }
    }
    if (codePage == 0 && !IsUtf8(bytes)) {
        text = csv::CodePageToWide(bytes, CP_ACP);
        return;
    }
    csv::Utf8ToWide(bytes, text);
}

// Hands each part between the separators that no backslash escapes to the
// sink, unescaped, until the sink returns false. Text without a backslash is
// handed on in place.
template <class Sink>
void ForEachUnescaped(std::wstring_view text, std::wstring_view separators, std::wstring& scratch,
                      Sink&& sink) {
    if (Find(text, L'\\') == std::wstring_view::npos) {
        // Looked for here: a search for any of a set would call into the
        // runtime for each character.
        const auto separatorAt = [separators](wchar_t ch) {
            return std::find(separators.begin(), separators.end(), ch) != separators.end();
        };
        while (true) {
            const auto end = std::find_if(text.begin(), text.end(), separatorAt);
            if (!sink(std::wstring_view(text.begin(), end)) || end == text.end()) {
                return;
            }
            text.remove_prefix(static_cast<size_t>(end - text.begin()) + 1);
        }
    }
    scratch.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\\' && i + 1 < text.size()) {
            const wchar_t next = text[++i];
            if (next == L'n' || next == L'N') {
                scratch += L"\r\n";
            } else if (next == L'\\' || next == L',' || next == L';' || next == L':') {
                scratch += next;
            } else {
                scratch += ch;
                scratch += next;
            }
        } else if (separators.find(ch) != std::wstring_view::npos) {
            if (!sink(std::wstring_view(scratch))) {
                return;
            }
            scratch.clear();
        } else {
            scratch += ch;
        }
    }
    sink(std::wstring_view(scratch));
}

// The text unescaped and trimmed, in place or in scratch.
std::wstring_view Unescaped(std::wstring_view text, std::wstring& scratch) {
    std::wstring_view unescaped;
    ForEachUnescaped(text, L"", scratch, [&unescaped](std::wstring_view part) {
        unescaped = TrimmedText(part);
        return false;
    });
    return unescaped;
}

// A number of a 4.0 TEL may come as a tel: URI.
std::wstring_view TelephoneNumber(std::wstring_view value, std::wstring& scratch) {
    std::wstring_view number = Unescaped(value, scratch);
    const auto lower = [](wchar_t ch) { return ch >= L'A' && ch <= L'Z' ? ch - L'A' + L'a' : ch; };
    if (number.size() >= 4 &&
        std::equal(number.begin(), number.begin() + 4, L"tel:",
                   [&lower](wchar_t a, wchar_t b) { return lower(a) == b; })) {
        // "tel:" holds no semicolon: the parameters start after it.
        number = TrimmedText(number.substr(0, Find(number, L';')).substr(4));
    }
    return number;
}

// Reads the cards' lines into one contact, handed to the sink at each card's
// end; its texts keep their room from card to card.
class CardReader {
public:
    explicit CardReader(const ContactSink& sink) : m_sink(sink) {}

    void TakeLine(std::string_view line) {
        Property property;
        if (!ParseProperty(line, property)) {
            return;
        }
        const bool isCard = EqualsNoCase(TrimmedBytes(property.value), "VCARD");
        if (property.name == PropertyName::Begin && isCard) {
            // A card inside a card (an AGENT of 2.1) is no contact of its own.
            if (m_depth++ == 0) {
                Clear();
            }
        } else if (property.name == PropertyName::End && isCard) {
            if (m_depth > 0 && --m_depth == 0) {
                Hand();
            }
        } else if (m_depth == 1) {
            Take(property);
        }
    }

    // A card cut off at the end of the file still counts.
    void End() {
        if (m_depth > 0) {
            m_depth = 0;
            Hand();
        }
    }

private:
    void Take(const Property& property) {
        switch (property.name) {
        case PropertyName::FormattedName:
            if (m_contact.name.empty()) {
                m_contact.name.assign(Unescaped(Text(property), m_unescaped));
            }
            break;
        case PropertyName::Name:
            // N only names a card that has no FN.
            if (m_structuredName.empty() && m_contact.name.empty()) {
                TakeStructuredName(property);
            }
            break;
        case PropertyName::Organization:
            if (m_contact.organization.empty()) {
                ForEachUnescaped(Text(property), L";", m_unescaped, [this](std::wstring_view part) {
                    m_contact.organization.assign(TrimmedText(part));
                    return false;
                });
            }
            break;
        case PropertyName::Telephone:
            TakeTelephone(property);
            break;
        case PropertyName::Email:
            if (m_contact.emailAddress.empty()) {
                m_contact.emailAddress.assign(Unescaped(Text(property), m_unescaped));
            }
            break;
        case PropertyName::Categories:
            ForEachUnescaped(Text(property), L",;", m_unescaped, [this](std::wstring_view part) {
                AddGroup(m_contact.groups, part);
                return true;
            });
            break;
        case PropertyName::Mailbox:
            m_contact.mailbox.assign(Unescaped(Text(property), m_unescaped));
            break;
        default:
            break;
        }
    }

    void Hand() {
        if (m_contact.name.empty()) {
            m_contact.name.assign(m_structuredName);
        }
        m_sink(m_contact);
        Clear();
    }

    void Clear() {
        for (std::wstring* text : {&m_contact.name, &m_contact.faxNumber, &m_contact.organization,
                                   &m_contact.phoneNumber, &m_contact.emailAddress,
                                   &m_contact.mailbox, &m_structuredName}) {
            text->clear();
        }
        m_contact.groups.clear();
        m_faxRank = INT_MAX;
    }

    // The value's text, valid until the next value's.
    std::wstring_view Text(const Property& property) {
        ValueText(property, m_bytes, m_text);
        return m_text;
    }

    // Family name, given name, ...: the name is given and family name.
    void TakeStructuredName(const Property& property) {
        int part = 0;
        ForEachUnescaped(Text(property), L";", m_unescaped, [&](std::wstring_view text) {
            (part == 0 ? m_familyName : m_structuredName).assign(TrimmedText(text));
            return ++part < 2;
        });
        if (!m_structuredName.empty() && !m_familyName.empty()) {
            m_structuredName += L' ';
        }
        m_structuredName += m_familyName;
    }

    void TakeTelephone(const Property& property) {
        if (property.HasType(kFax)) {
            const int rank = property.HasType(kWork) ? 0 : property.HasType(kHome) ? 2 : 1;
            if (rank >= m_faxRank) {
                return;
            }
            if (const std::wstring_view number = TelephoneNumber(Text(property), m_unescaped);
                !number.empty()) {
                m_faxRank = rank;
                m_contact.faxNumber.assign(number);
            }
            return;
        }
        const bool voice = !property.HasType(kPager) && !property.HasType(kModem) &&
                           !property.HasType(kBbs) && !property.HasType(kTextphone);
        if (voice && m_contact.phoneNumber.empty()) {
            m_contact.phoneNumber.assign(TelephoneNumber(Text(property), m_unescaped));
        }
    }

    const ContactSink& m_sink;
    int m_depth = 0;
    Contact m_contact;
    std::wstring m_structuredName;
    std::wstring m_familyName;
    int m_faxRank = INT_MAX;
    // Reused for every value: decoded bytes, their text, and the text unescaped.
    std::string m_bytes;
    std::wstring m_text;
    std::wstring m_unescaped;
};

// The bytes of a UTF-8 byte-order mark at the start, 0 without one.
size_t Utf8MarkSize(std::string_view bytes) {
    return bytes.starts_with(csv::kUtf8ByteOrderMark) ? std::size(csv::kUtf8ByteOrderMark) - 1 : 0;
}

// UTF-16 files, told by their mark or a zero second byte.
bool IsWideText(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
           (bytes.size() >= 2 && bytes[1] == '\0');
}

// The file's text as UTF-8: UTF-16 files are converted into converted, so
// that every version is read from bytes; other files are read where they lie.
std::string_view CardText(std::string_view bytes, std::string& converted) {
    if (IsWideText(bytes)) {
        converted = csv::WideToUtf8(csv::DecodeFile(bytes, true));
        return converted;
    }
    bytes.remove_prefix(Utf8MarkSize(bytes));
    return bytes;
}

std::string Escaped(std::wstring_view text) {
    std::wstring escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\\' || ch == L',' || ch == L';') {
            escaped += L'\\';
            escaped += ch;
        } else if (ch == L'\r' || ch == L'\n') {
            escaped += L"\\n";
            if (ch == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
        } else {
            escaped += ch;
        }
    }
    return csv::WideToUtf8(escaped);
}

// Folds after 75 bytes, never inside a character's UTF-8 sequence.
void AppendLine(std::string& card, std::string_view line) {
    size_t taken = 0;
    bool first = true;
    while (line.size() - taken > (first ? kFoldAfter : kFoldAfter - 1)) {
        size_t cut = taken + (first ? kFoldAfter : kFoldAfter - 1);
        while (cut > taken + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        card += first ? "" : " ";
        card += line.substr(taken, cut - taken);
        card += "\r\n";
        taken = cut;
        first = false;
    }
    card += first ? "" : " ";
    card += line.substr(taken);
    card += "\r\n";
}

} // namespace

bool StartsWithVCard(std::string_view bytes) {
    std::string converted;
    PhysicalLines lines;
    lines.Reset(CardText(bytes.substr(0, 4096), converted));
    std::string_view line;
    while (lines.Next(line)) {
        const std::string_view trimmed = TrimmedBytes(line);
        if (!trimmed.empty()) {
            return EqualsNoCase(trimmed, "BEGIN:VCARD");
        }
    }
    return false;
}

void ReadVCards(csv::ByteSource& source, const ContactSink& sink, size_t window) {
    // The first window holds the byte-order mark, or the two bytes that tell UTF-16.
    window = std::max<size_t>(window, 4);
    CardReader cards(sink);
    LogicalLines lines;
    const auto readLines = [&](std::string_view text, bool last) {
        lines.Reset(text, last);
        std::string_view line;
        while (lines.Next(line)) {
            cards.TakeLine(line);
        }
    };
    if (IsWideText(source.Ahead(window))) {
        // Rare enough to be converted whole.
        std::string converted;
        readLines(CardText(csv::AllAhead(source, window), converted), true);
    } else {
        source.Take(Utf8MarkSize(source.Ahead(window)));
        for (size_t piece = window;;) {
            const std::string_view bytes = source.Ahead(piece);
            const bool last = bytes.size() < piece;
            readLines(bytes, last);
            if (last) {
                break;
            }
            // A line longer than the window is read again with twice as much
            // text each time, so that it is read a few times, not once a window.
            piece = lines.Taken() == 0 ? piece * 2 : window;
            source.Take(lines.Taken());
        }
    }
    cards.End();
}

std::vector<Contact> ReadVCards(std::string_view bytes) {
    std::vector<Contact> contacts;
    csv::BytesInMemory source(bytes);
    ReadVCards(source, [&contacts](Contact& contact) { contacts.push_back(std::move(contact)); });
    return contacts;
}

std::string VCardOf(const Contact& contact) {
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const auto add = [&card](std::string_view name, const std::string& value) {
        std::string line(name);
        line += value;
        AppendLine(card, line);
    };
    add("FN:", Escaped(contact.name));
    // The entry keeps one name; it goes whole into the family name.
    add("N:", Escaped(contact.name) + ";;;;");
    if (!contact.organization.empty()) {
        add("ORG:", Escaped(contact.organization));
    }
    add("TEL;TYPE=WORK,FAX:", Escaped(contact.faxNumber));
    if (!contact.phoneNumber.empty()) {
        add("TEL;TYPE=WORK,VOICE:", Escaped(contact.phoneNumber));
    }
    if (!contact.emailAddress.empty()) {
        add("EMAIL;TYPE=INTERNET:", Escaped(contact.emailAddress));
    }
    if (!contact.groups.empty()) {
        std::string categories;
        for (const std::wstring& group : contact.groups) {
            if (!categories.empty()) {
                categories += ',';
            }
            categories += Escaped(group);
        }
        add("CATEGORIES:", categories);
    }
    if (!contact.mailbox.empty()) {
        add(std::string(kMailboxProperty) + ":", Escaped(contact.mailbox));
    }
    card += "END:VCARD\r\n";
    return card;
}

} // namespace contacts

#include "csv/VCard.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwctype>

#include "csv/CsvFormat.h"

namespace contacts {

namespace {

// Not part of vCard: the entry's mailbox, so that an exported book comes back whole.
constexpr std::string_view kMailboxProperty = "X-FAX-MAILBOX";
constexpr size_t kFoldAfter = 75;

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Upper(a) == Upper(b);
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

// The file's lines without their ends (CR LF, LF or CR).
std::vector<std::string_view> PhysicalLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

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
           Upper(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Joins folded lines (a line that starts with a blank continues the one
// before) and, for quoted-printable values of 2.1, soft line breaks (a line
// that ends with '='). Each physical line is looked at once.
std::vector<std::string> LogicalLines(std::string_view text) {
    const std::vector<std::string_view> physical = PhysicalLines(text);
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < physical.size()) {
        std::string line(physical[i]);
        const bool quotedPrintable = IsQuotedPrintable(physical[i]);
        ++i;
        while (i < physical.size()) {
            const std::string_view next = physical[i];
            if (!next.empty() && (next.front() == ' ' || next.front() == '\t')) {
                line += next.substr(1);
            } else if (quotedPrintable && !line.empty() && line.back() == '=') {
                line.pop_back();
                line += next;
            } else {
                break;
            }
            ++i;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

struct Property {
    std::string name;
    std::vector<std::string> types;
    std::string encoding;
    std::string charset;
    std::string_view value;
    bool HasType(std::string_view type) const {
        return std::find(types.begin(), types.end(), type) != types.end();
    }
};

void AddTypes(Property& property, std::string_view list) {
    while (true) {
        const size_t comma = list.find(',');
        const std::string_view type = TrimmedBytes(list.substr(0, comma));
        if (!type.empty()) {
            property.types.push_back(Upper(type));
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
    size_t end = head.find(';');
    std::string_view name = head.substr(0, end);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
    }
    property.name = Upper(TrimmedBytes(name));
    while (end != std::string_view::npos) {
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
        const size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) {
            // 2.1 names types and encodings bare.
            const std::string bare = Upper(TrimmedBytes(parameter));
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64") {
                property.encoding = bare;
            } else {
                AddTypes(property, parameter);
            }
            continue;
        }
        const std::string key = Upper(TrimmedBytes(parameter.substr(0, equals)));
        std::string_view value = TrimmedBytes(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (key == "TYPE") {
            AddTypes(property, value);
        } else if (key == "ENCODING") {
            property.encoding = Upper(value);
        } else if (key == "CHARSET") {
            property.charset = Upper(value);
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
std::string QuotedPrintableBytes(std::string_view value) {
    std::string bytes;
    bytes.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
            HexDigit(value[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

UINT CodePageOf(const std::string& charset) {
    static const struct {
        const char* name;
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
        if (charset == known.name) {
            return known.codePage;
        }
    }
    return 0;
}

std::wstring BytesInCodePage(std::string_view bytes, UINT codePage, DWORD flags) {
    if (bytes.empty() || bytes.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), size, text.data(), length);
    return text;
}

// The value's text before unescaping. Without a charset (or with one this
// system does not know) UTF-8 is taken where the bytes are UTF-8, else the
// system code page, as older programs wrote.
std::wstring ValueText(const Property& property) {
    const std::string bytes = property.encoding == "QUOTED-PRINTABLE"
                                  ? QuotedPrintableBytes(property.value)
                                  : std::string(property.value);
    // Most values are ASCII, which every charset reads alike.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
        return std::wstring(bytes.begin(), bytes.end());
    }
    const UINT codePage = CodePageOf(property.charset);
    if (codePage != 0 && codePage != CP_UTF8) {
        if (std::wstring text = BytesInCodePage(bytes, codePage, 0); !text.empty()) {
            return text;
        }
    }
    if (codePage == 0 && !bytes.empty() &&
        BytesInCodePage(bytes, CP_UTF8, MB_ERR_INVALID_CHARS).empty()) {
        return BytesInCodePage(bytes, CP_ACP, 0);
    }
    return csv::Utf8ToWide(bytes);
}

// Splits at the separators that no backslash escapes, then unescapes each part.
std::vector<std::wstring> SplitUnescaped(std::wstring_view text, std::wstring_view separators) {
    std::vector<std::wstring> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\\' && i + 1 < text.size()) {
            const wchar_t next = text[++i];
            if (next == L'n' || next == L'N') {
                parts.back() += L"\r\n";
            } else if (next == L'\\' || next == L',' || next == L';' || next == L':') {
                parts.back() += next;
            } else {
                parts.back() += ch;
                parts.back() += next;
            }
        } else if (separators.find(ch) != std::wstring_view::npos) {
            parts.emplace_back();
        } else {
            parts.back() += ch;
        }
    }
    return parts;
}

std::wstring Unescaped(std::wstring_view text) {
    return std::wstring(TrimmedText(SplitUnescaped(text, L"").front()));
}

// A number of a 4.0 TEL may come as a tel: URI.
std::wstring TelephoneNumber(std::wstring_view value) {
    std::wstring number = Unescaped(value);
    if (number.size() >= 4 &&
        CompareStringOrdinal(number.c_str(), 4, L"tel:", 4, TRUE) == CSTR_EQUAL) {
        number = number.substr(4, number.find(L';') == std::wstring::npos ? std::wstring::npos
                                                                          : number.find(L';') - 4);
    }
    return std::wstring(TrimmedText(number));
}

class CardReader {
public:
    void Take(const Property& property) {
        const std::string& name = property.name;
        if (name == "FN") {
            if (m_contact.name.empty()) {
                m_contact.name = Unescaped(ValueText(property));
            }
        } else if (name == "N") {
            if (m_structuredName.empty()) {
                const std::vector<std::wstring> parts = SplitUnescaped(ValueText(property), L";");
                const std::wstring family(TrimmedText(parts[0]));
                const std::wstring given(parts.size() > 1 ? TrimmedText(parts[1]) : L"");
                m_structuredName =
                    given.empty() || family.empty() ? given + family : given + L" " + family;
            }
        } else if (name == "ORG") {
            if (m_contact.organization.empty()) {
                m_contact.organization =
                    TrimmedText(SplitUnescaped(ValueText(property), L";").front());
            }
        } else if (name == "TEL") {
            TakeTelephone(property);
        } else if (name == "EMAIL") {
            if (m_contact.emailAddress.empty()) {
                m_contact.emailAddress = Unescaped(ValueText(property));
            }
        } else if (name == "CATEGORIES") {
            for (const std::wstring& group : SplitUnescaped(ValueText(property), L",;")) {
                AddGroup(m_contact.groups, group);
            }
        } else if (name == kMailboxProperty) {
            m_contact.mailbox = Unescaped(ValueText(property));
        }
    }

    Contact Finish() {
        if (m_contact.name.empty()) {
            m_contact.name = m_structuredName;
        }
        return std::move(m_contact);
    }

private:
    void TakeTelephone(const Property& property) {
        const std::wstring number = TelephoneNumber(ValueText(property));
        if (number.empty()) {
            return;
        }
        if (property.HasType("FAX")) {
            const int rank = property.HasType("WORK") ? 0 : property.HasType("HOME") ? 2 : 1;
            if (rank < m_faxRank) {
                m_faxRank = rank;
                m_contact.faxNumber = number;
            }
            return;
        }
        const bool voice = !property.HasType("PAGER") && !property.HasType("MODEM") &&
                           !property.HasType("BBS") && !property.HasType("TEXTPHONE");
        if (voice && m_contact.phoneNumber.empty()) {
            m_contact.phoneNumber = number;
        }
    }

    Contact m_contact;
    std::wstring m_structuredName;
    int m_faxRank = INT_MAX;
};

// UTF-16 files become UTF-8, so that every version is read from bytes.
std::string CardBytes(std::string_view bytes) {
    const bool wide = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
                      (bytes.size() >= 2 && bytes[1] == '\0');
    if (wide) {
        return csv::WideToUtf8(csv::DecodeFile(bytes, true));
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return std::string(bytes);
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
    const std::string text = CardBytes(bytes.substr(0, 4096));
    for (const std::string_view line : PhysicalLines(text)) {
        const std::string_view trimmed = TrimmedBytes(line);
        if (!trimmed.empty()) {
            return EqualsNoCase(trimmed, "BEGIN:VCARD");
        }
    }
    return false;
}

std::vector<Contact> ReadVCards(std::string_view bytes) {
    std::vector<Contact> contacts;
    const std::string text = CardBytes(bytes);
    int depth = 0;
    CardReader card;
    for (const std::string& line : LogicalLines(text)) {
        Property property;
        if (!ParseProperty(line, property)) {
            continue;
        }
        const std::string_view value = TrimmedBytes(property.value);
        if (property.name == "BEGIN" && EqualsNoCase(value, "VCARD")) {
            // A card inside a card (an AGENT of 2.1) is no contact of its own.
            if (depth++ == 0) {
                card = CardReader();
            }
        } else if (property.name == "END" && EqualsNoCase(value, "VCARD")) {
            if (depth > 0 && --depth == 0) {
                contacts.push_back(card.Finish());
            }
        } else if (depth == 1) {
            card.Take(property);
        }
    }
    if (depth > 0) {
        contacts.push_back(card.Finish());
    }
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

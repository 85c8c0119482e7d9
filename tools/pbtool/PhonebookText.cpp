/*
 * Converts between delimited text and phonebook files, with BookText as the form in between.
 * ParseBookText and MakeBook lead from text to a book, ReadBook and FormatBookText lead back. The
 * text names a group's members by name and fax number while the book holds them as record ids, so
 * MakeBook and ReadBook translate between the two. Fields are split at each delimiter without
 * quoting or escaping, so the delimiter must be a character that no field contains.
 */
#include "tools/pbtool/PhonebookText.h"

#include "platform/engine/Engine.h"
#include "storage/engine/PbEngine.h"

#include <algorithm>

namespace pbtool {
namespace {

// Keeps empty fields, since a field's position gives its meaning: "a,,b" split at commas gives
// "a", "" and "b". Even an empty line gives one field, so the first one can be read without a
// check.
std::vector<std::wstring> SplitFields(std::wstring_view line, wchar_t delimiter) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    while (true) {
        const size_t end = line.find(delimiter, start);
        fields.emplace_back(line.substr(start, end == std::wstring_view::npos ? end : end - start));
        if (end == std::wstring_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// A group carries only its type and name here. Its members are left out because their ids are not
// known until the records have been added.
pbengine::RecordImage ImageOf(const TextRecord& record) {
    pbengine::RecordImage image;
    image.type = record.isGroup ? pb::kRecordTypeGroup : pb::kRecordTypeEntry;
    image.text[pbengine::kTextName] = record.name;
    if (!record.isGroup) {
        image.text[pbengine::kTextFax] = record.fax;
        image.text[pbengine::kTextExtra + pb::kExtraOrganization] = record.organization;
        image.text[pbengine::kTextExtra + pb::kExtraPhone] = record.phone;
        image.text[pbengine::kTextExtra + pb::kExtraEmail] = record.email;
        image.text[pbengine::kTextExtra + pb::kExtraMailbox] = record.mailbox;
    }
    return image;
}

} // namespace

// Stops at the first malformed line, with the message in error and the records before that line
// still in book. Blank lines and lines starting with "#" are skipped.
bool ParseBookText(std::wstring_view text, wchar_t delimiter, BookText* book, std::wstring* error) {
    book->records.clear();
    // A byte order mark left in place would become part of the first field, and "entry" or "group"
    // would not be recognized on the first line.
    if (!text.empty() && text.front() == 0xFEFF) {
        text.remove_prefix(1);
    }
    int lineNumber = 0;
    while (!text.empty()) {
        // Skipped lines are counted too, so the number in a message matches what an editor shows.
        ++lineNumber;
        const size_t end = text.find(L'\n');
        std::wstring_view line = text.substr(0, end);
        // The last line may lack a line feed; the rest of the text is then used up and the loop
        // ends.
        text.remove_prefix(end == std::wstring_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == L'\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == L'#') {
            continue;
        }
        std::vector<std::wstring> fields = SplitFields(line, delimiter);
        TextRecord record;
        if (fields[0] == L"entry" && fields.size() >= 2 && fields.size() <= 7) {
            // Trailing fields may be omitted and become empty: "entry,Ann,555" has 3 fields, so
            // the organization, phone, email and mailbox are filled with empty strings. Without
            // this the reads below would go past the end.
            fields.resize(7);
            record.name = fields[1];
            record.fax = fields[2];
            record.organization = fields[3];
            record.phone = fields[4];
            record.email = fields[5];
            record.mailbox = fields[6];
        } else if (fields[0] == L"group" && fields.size() >= 2 && fields.size() % 2 == 0) {
            // The word, the name and whole pairs make an even count: 4 fields are a group with one
            // member, while 5 would leave a member without its fax field and are refused.
            record.isGroup = true;
            record.name = fields[1];
            for (size_t i = 2; i + 1 < fields.size(); i += 2) {
                record.members.emplace_back(fields[i], fields[i + 1]);
            }
        } else {
            *error = L"line " + std::to_wstring(lineNumber) +
                     L": expected an entry line (2 to 7 fields) or a group line (name and "
                     L"member pairs)";
            return false;
        }
        book->records.push_back(std::move(record));
    }
    return true;
}

std::wstring FormatBookText(const BookText& book, wchar_t delimiter) {
    std::wstring text;
    for (const TextRecord& record : book.records) {
        if (record.isGroup) {
            text += L"group";
            text += delimiter;
            text += record.name;
            for (const auto& [name, fax] : record.members) {
                text += delimiter;
                text += name;
                text += delimiter;
                text += fax;
            }
        } else {
            text += L"entry";
            // The order must match the positions ParseBookText reads. Empty fields are written
            // too, so an entry line has 7 fields each time.
            for (const std::wstring* field : {&record.name, &record.fax, &record.organization,
                                              &record.phone, &record.email, &record.mailbox}) {
                text += delimiter;
                text += *field;
            }
        }
        text += L"\r\n";
    }
    return text;
}

// Works in two passes, all records first and then the memberships, so a group may name members
// that come later in the text. The first failure ends the work and its engine error is returned.
int32_t MakeBook(const wchar_t* path, pbengine::BookKind kind, const BookText& book,
                 std::wstring* error) {
    pbengine::BookHandle handle;
    pbengine::BookLayout layout;
    int32_t result = pbengine::CreateBook(path, kind, handle.Receive(), &layout);
    if (result != pb::kErrorNone) {
        *error = L"cannot create the book";
        return result;
    }
    std::vector<uint16_t> ids;
    for (const TextRecord& record : book.records) {
        pbengine::RecordImage image = ImageOf(record);
        result = pbengine::AddRecord(handle.Get(), &image);
        if (result != pb::kErrorNone) {
            *error = L"cannot add " + record.name;
            return result;
        }
        // Pushed for each record in turn, so that ids[i] belongs to book.records[i]; the second
        // pass relies on that.
        ids.push_back(image.id);
    }
    for (size_t i = 0; i < book.records.size(); ++i) {
        for (const auto& [name, fax] : book.records[i].members) {
            pbengine::RecordImage member;
            // The member is looked up in the book by name and fax number, with no id given, so it
            // has to be a record that the book holds.
            result = pbengine::GetRecord(handle.Get(), name, fax, pb::kNoId, &member);
            if (result == pb::kErrorNone) {
                result = pbengine::AddMember(handle.Get(), ids[i], member.id);
            }
            if (result != pb::kErrorNone) {
                *error = L"cannot add " + name + L" to " + book.records[i].name;
                return result;
            }
        }
    }
    return pb::kErrorNone;
}

// Replaces the contents of book with the records of the file and passes on the layout that the
// engine reports. If the book cannot be opened, the list stays empty.
int32_t ReadBook(const wchar_t* path, BookText* book, pbengine::BookLayout* layout) {
    book->records.clear();
    pbengine::BookHandle handle;
    int32_t result = pbengine::OpenBook(path, 1, handle.Receive(), layout);
    if (result != pb::kErrorNone) {
        return result;
    }
    uint16_t cursor = pb::kCursorBeforeFirst;
    int32_t done = 0;
    pbengine::RecordImage image;
    // The cursor carries the position from one call to the next, so it must be kept between
    // rounds. A false return ends the loop, and result then holds the code that the function
    // returns.
    while (pbengine::FindNextRecord(handle.Get(), {}, &cursor, &done, &image, &result)) {
        TextRecord record;
        record.isGroup = image.type == pb::kRecordTypeGroup;
        record.name = image.text[pbengine::kTextName];
        record.fax = image.text[pbengine::kTextFax];
        record.organization = image.text[pbengine::kTextExtra + pb::kExtraOrganization];
        record.phone = image.text[pbengine::kTextExtra + pb::kExtraPhone];
        record.email = image.text[pbengine::kTextExtra + pb::kExtraEmail];
        record.mailbox = image.text[pbengine::kTextExtra + pb::kExtraMailbox];
        for (uint16_t id : image.members) {
            pbengine::RecordImage member;
            // Here the id selects the record, and name and fax are left blank. A member that
            // cannot be read is left out of the group, and this does not change the returned
            // result.
            if (pbengine::GetRecord(handle.Get(), L"", L"", id, &member) == pb::kErrorNone) {
                record.members.emplace_back(member.text[pbengine::kTextName],
                                            member.text[pbengine::kTextFax]);
            }
        }
        book->records.push_back(std::move(record));
        // Checked only after the record has been stored, since the call that sets it has delivered
        // a record as well.
        if (done != 0) {
            break;
        }
    }
    return result;
}

// Gives the words used both on the command line and in the heading of a listing. A value outside
// the enumeration gives an empty string.
const wchar_t* KindName(pbengine::BookKind kind) {
    switch (kind) {
    case pbengine::BookKind::Current:
        return L"current";
    case pbengine::BookKind::OlderUnicode:
        return L"older";
    case pbengine::BookKind::Narrow:
        return L"narrow";
    }
    return L"";
}

// Compares against KindName, so the spellings exist in one place. A new kind needs a case there
// and an entry in this list; kind is left alone when no name matches.
bool KindFromName(std::wstring_view name, pbengine::BookKind* kind) {
    for (pbengine::BookKind candidate :
         {pbengine::BookKind::Current, pbengine::BookKind::OlderUnicode,
          pbengine::BookKind::Narrow}) {
        if (name == KindName(candidate)) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

// Converts in two calls, the first to measure and the second to fill. Empty text returns early
// because the system function treats a size of zero as an error.
std::wstring FromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    // The size was passed explicitly, so the length counts no terminator: the two bytes of "ö"
    // give a length of 1. A failed measurement gives 0 and so an empty result.
    std::wstring result(static_cast<size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
    return result;
}

// Mirrors FromUtf8, with the length counted in bytes: the single character "ö" gives 2.
std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

} // namespace pbtool

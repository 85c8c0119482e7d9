#include "csv/ContactExchange.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "app/AppGlobals.h"
#include "csv/CsvExchange.h"
#include "csv/VCard.h"
#include "document/CharacterSet.h"
#include "document/Phonebook.h"
#include "document/PhonebookRecord.h"
#include "document/SearchRules.h"
#include "platform/util/UniqueHandle.h"
#include "resources/TextIds.h"
#include "storage/PhonebookDB.h"
#include "storage/engine/PbEngine.h"

namespace {

// A group of the file with the ids of the entries the import added to it.
struct ImportedGroup {
    CQuorvelString storedName;
    std::vector<uint16_t> members;
};

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The groups in the order the file first names them. Names the book would
// store alike (brackets gone, long names cut) are one group; each name the
// file writes is known again without being made a stored name once more.
class ImportedGroups {
public:
    void AddMember(std::wstring_view name, uint16_t id) {
        // A file mostly writes a group alike each time: the name as written
        // is looked for first, without a call into the system for each.
        auto alias = std::find_if(m_aliases.begin(), m_aliases.end(),
                                  [name](const auto& known) { return known.first == name; });
        if (alias == m_aliases.end()) {
            alias = std::find_if(m_aliases.begin(), m_aliases.end(), [name](const auto& known) {
                return EqualsNoCase(known.first, name);
            });
        }
        if (alias == m_aliases.end()) {
            m_aliases.emplace_back(std::wstring(name),
                                   GroupOf(StoredGroupName(CQuorvelString(name))));
            alias = std::prev(m_aliases.end());
        }
        if (alias->second == kNone) {
            return;
        }
        std::vector<uint16_t>& members = m_groups[alias->second].members;
        // Two names of the contact may come to the same group.
        if (members.empty() || members.back() != id) {
            members.push_back(id);
        }
    }

    const std::vector<ImportedGroup>& List() const { return m_groups; }

private:
    static constexpr size_t kNone = SIZE_MAX;

    size_t GroupOf(const CQuorvelString& stored) {
        if (stored.IsBlank()) {
            return kNone;
        }
        const auto found =
            std::find_if(m_groups.begin(), m_groups.end(), [&stored](const auto& group) {
                return EqualsNoCase(group.storedName.str(), stored.str());
            });
        if (found != m_groups.end()) {
            return static_cast<size_t>(found - m_groups.begin());
        }
        m_groups.push_back({stored, {}});
        return m_groups.size() - 1;
    }

    std::vector<ImportedGroup> m_groups;
    // Each name as the file writes it, with its group's index.
    std::vector<std::pair<std::wstring, size_t>> m_aliases;
};

// Gives an existing group of that name the new members, or makes the group
// with them; the engine's error. Either way the group is written once with
// all its members: added one by one, the whole group would be written again
// for each.
int32_t StoreGroup(PhonebookDB& db, const ImportedGroup& group) {
    Pbe found = db.InitPbe();
    if (db.GetRecord(found, group.storedName, L"", pb::kNoId) == pb::kErrorNone &&
        found.Type() == pb::kRecordTypeGroup) {
        return db.AddToGroup(static_cast<uint16_t>(found.Id()), group.members);
    }
    Pbe made = db.InitPbe();
    made.SetType(pb::kRecordTypeGroup);
    PbeFromValues(made, group.storedName, L"", L"", L"", L"", L"");
    made.SetMembers(group.members);
    return db.AddRecord(made, false);
}

// The names of the groups each entry of the book belongs to, whatever the
// search shows, by the entry's name and fax number.
std::map<std::wstring, std::vector<std::wstring>> GroupsOfEntries(CPhonebook& document) {
    PhonebookDB& db = document.Database();
    RecordList records;
    db.SetSearchPattern(L"");
    db.Enumerate(records, true);
    db.SetSearchPattern(document.SearchText());
    std::map<std::wstring, std::vector<std::wstring>> groups;
    for (const RecordHandle& record : records) {
        if (!record->IsGroup() || !db.SelectRecordById(static_cast<uint16_t>(record->id))) {
            continue;
        }
        // The book's name is whole; the record's list form may be cut.
        const std::wstring name = PbeName(db.CurrentPbe()).str();
        RecordList members;
        db.GetGroupMembers(members);
        for (const RecordHandle& member : members) {
            groups[std::wstring(member->name) + L'\n' + member->faxNumber].push_back(name);
        }
    }
    return groups;
}

} // namespace

ContactCounters ImportContacts(CPhonebook& document, const ContactReader& read, int maximum) {
    ContactCounters counters;
    if (document.ItemCount() >= maximum) {
        return counters;
    }
    CharacterSet faxCharacters;
    faxCharacters.Add(document.FaxCharacters());
    CharacterSet mailboxCharacters;
    mailboxCharacters.Add(document.MailboxCharacters());
    ImportedGroups groups;
    PhonebookDB& db = document.Database();
    // One record buffer serves every entry, one text every fax number.
    Pbe entry = db.InitPbe();
    std::wstring faxNumber;
    BatchScope batch(db);
    read([&](const contacts::Contact& contact) {
        ++counters.processed;
        faxNumber.assign(contact.faxNumber);
        std::erase(faxNumber, L'-');
        if (faxNumber.empty()) {
            ++counters.noFaxNumber;
            return;
        }
        if (IsBlankText(contact.name) || !faxCharacters.ContainsAll(faxNumber) ||
            !mailboxCharacters.ContainsAll(contact.mailbox)) {
            ++counters.rejected;
            return;
        }
        const int32_t result =
            document.AddEntry(entry, {contact.name, faxNumber, contact.organization,
                                      contact.phoneNumber, contact.emailAddress, contact.mailbox});
        if (result == pb::kErrorDuplicate) {
            ++counters.duplicates;
        } else if (result == pb::kErrorBookFull) {
            ++counters.overLimit;
        }
        if (result != pb::kErrorNone) {
            return;
        }
        ++counters.added;
        const auto id = static_cast<uint16_t>(entry.Id());
        for (const std::wstring& group : contact.groups) {
            groups.AddMember(group, id);
        }
    });
    for (const ImportedGroup& group : groups.List()) {
        // Groups share the book's room with the entries, which came first.
        if (StoreGroup(db, group) == pb::kErrorBookFull) {
            ++counters.groupsNotMade;
        }
    }
    return counters;
}

ContactCounters ImportContacts(CPhonebook& document, std::vector<contacts::Contact> contacts,
                               int maximum) {
    return ImportContacts(
        document,
        [&contacts](const contacts::ContactSink& sink) {
            for (contacts::Contact& contact : contacts) {
                sink(contact);
            }
        },
        maximum);
}

CQuorvelString ContactSummaryText(const ContactCounters& counters, int maximum) {
    if (counters.processed == counters.added && counters.groupsNotMade == 0) {
        return {};
    }
    const uint32_t notImported = counters.processed - counters.added;
    CQuorvelString text;
    text.Format(LoadText(IDS_CONTACTS_SUMMARY), counters.added, counters.processed);
    CQuorvelString part;
    if (counters.noFaxNumber > 0) {
        part.Format(LoadText(IDS_CONTACTS_NO_FAX_NUMBER), counters.noFaxNumber, notImported);
        text += L"\n\n" + part;
    }
    text += ImportRefusalsText({counters.processed, counters.added, counters.rejected,
                                counters.duplicates, counters.overLimit},
                               maximum);
    if (counters.groupsNotMade > 0) {
        part.Format(LoadText(IDS_CONTACTS_GROUPS_NOT_MADE), counters.groupsNotMade);
        text += L"\n\n" + part;
    }
    return text;
}

bool IsVCardFileName(const CQuorvelString& name) {
    return name.Right(4).CompareNoCase(L".vcf") == 0;
}

bool WriteVCardFile(const CQuorvelString& path, CPhonebook& document) {
    const std::map<std::wstring, std::vector<std::wstring>> groups = GroupsOfEntries(document);
    std::string bytes;
    std::array<std::wstring, CPhonebook::kColumnCount> values;
    const int count = document.ItemCount();
    for (int index = 0; index < count; ++index) {
        if (!document.GetEntryValues(index, values)) {
            continue;
        }
        contacts::Contact contact{values[0], values[1], values[2], values[3],
                                  values[4], values[5], {}};
        if (const auto found = groups.find(contact.name + L'\n' + contact.faxNumber);
            found != groups.end()) {
            contact.groups = found->second;
        }
        bytes += contacts::VCardOf(contact);
    }
    UniqueHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        return false;
    }
    DWORD written = 0;
    bool done = bytes.size() < MAXDWORD &&
                WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                          nullptr) != FALSE &&
                written == bytes.size();
    done = CloseHandle(file.Release()) != FALSE && done;
    if (!done) {
        // Half a file would pass for the whole list.
        DeleteFileW(path);
    }
    return done;
}

std::string FileStart(const CQuorvelString& path, size_t size) {
    UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes(size, '\0');
    DWORD read = 0;
    if (!file || size > MAXDWORD ||
        !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(size), &read, nullptr)) {
        return {};
    }
    bytes.resize(read);
    return bytes;
}

std::vector<CQuorvelString> MappingLines(const contacts::TitleMapping* mapping) {
    using contacts::ColumnKind;
    const auto line = [](UINT captionId, const std::vector<std::wstring>& sources) {
        CQuorvelString text = LoadText(captionId) + L": ";
        for (size_t i = 0; i < sources.size(); ++i) {
            text += (i > 0 ? L", " : L"") + sources[i];
        }
        return text;
    };
    std::vector<CQuorvelString> lines;
    if (mapping == nullptr) {
        lines = {line(IDS_FIELD_NAME, {L"FN", L"N"}),
                 line(IDS_FIELD_FAX_NUMBER, {L"TEL (FAX)"}),
                 line(IDS_FIELD_ORGANIZATION, {L"ORG"}),
                 line(IDS_FIELD_PHONE_NUMBER, {L"TEL (VOICE)"}),
                 line(IDS_FIELD_EMAIL_ADDRESS, {L"EMAIL"}),
                 line(IDS_FIELD_GROUPS, {L"CATEGORIES"})};
        return lines;
    }
    std::vector<std::wstring> names = mapping->TitlesOf(ColumnKind::Name);
    // First and last name come together where no column holds the whole name.
    std::wstring parts;
    for (const ColumnKind kind : {ColumnKind::FirstName, ColumnKind::LastName}) {
        const std::vector<std::wstring> titles = mapping->TitlesOf(kind);
        if (!titles.empty()) {
            parts += (parts.empty() ? L"" : L" + ") + titles.front();
        }
    }
    if (!parts.empty()) {
        names.push_back(parts);
    }
    const struct {
        UINT captionId;
        ColumnKind kind;
    } fields[] = {{IDS_FIELD_FAX_NUMBER, ColumnKind::FaxNumber},
                  {IDS_FIELD_ORGANIZATION, ColumnKind::Organization},
                  {IDS_FIELD_PHONE_NUMBER, ColumnKind::PhoneNumber},
                  {IDS_FIELD_EMAIL_ADDRESS, ColumnKind::EmailAddress},
                  {IDS_FIELD_MAILBOX, ColumnKind::Mailbox},
                  {IDS_FIELD_GROUPS, ColumnKind::Groups}};
    if (!names.empty()) {
        lines.push_back(line(IDS_FIELD_NAME, names));
    }
    for (const auto& field : fields) {
        if (const std::vector<std::wstring> titles = mapping->TitlesOf(field.kind);
            !titles.empty()) {
            lines.push_back(line(field.captionId, titles));
        }
    }
    if (const size_t unused = mapping->UnusedCount(); unused > 0) {
        CQuorvelString text;
        text.Format(LoadText(IDS_MAPPING_UNUSED_COLUMNS), static_cast<unsigned>(unused));
        lines.push_back(text);
    }
    return lines;
}

/*
 * Moves phonebook records between the engine's PBE structure, in its wide or narrow text form, the
 * PhonebookRecord kept in lists, and plain value texts. The functions taking a Pbe pick the wide
 * or the narrow overload by which structure the Pbe holds, and do nothing or return empty text
 * when it holds neither. Pbe owns the memory its structure points into: one text block cut into
 * extra fields, and the member array, whose pointer must be set again whenever the array is
 * resized. Text is bounded by its buffer when read and cut to a limit when written. The converters
 * leave members alone, and PbeFromValues also leaves id and type to the caller.
 */
#include "document/PhonebookRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

// Engine buffers are zero-terminated, but a damaged one is read only up to its size.
std::wstring_view Bounded(const wchar_t* text, size_t units) {
    // The view points into the caller's buffer and is valid only as long as that is; a null
    // pointer reads as empty text.
    return text == nullptr ? std::wstring_view() : std::wstring_view(text, wcsnlen(text, units));
}

// Unlike the wide overload this returns a copy, because the conversion to wide text needs a
// zero-terminated string and a full buffer may have no terminator.
std::string Bounded(const char* text, size_t units) {
    return text == nullptr ? std::string() : std::string(text, strnlen(text, units));
}

// Copies at most `kept` characters and the terminating zero.
void CopyCut(std::wstring_view text, wchar_t* target, int kept) {
    // The target needs room for kept + 1 characters: with kept 3, "12345" is stored as "123" and
    // the zero goes to index 3.
    const size_t length = std::min(text.size(), static_cast<size_t>(kept));
    std::copy_n(text.begin(), length, target);
    target[length] = L'\0';
}

// The extra field at index, or null when the PBE has no such buffer.
template <class Char> Char* Extra(Char** extraFields, int index) {
    // The index itself is not checked, so the array must reach that far; the Pbe constructor makes
    // at least kExtraFieldCount fields for this.
    return extraFields == nullptr ? nullptr : extraFields[index];
}

PhonebookRecord* NewRecord(int16_t id) {
    auto* record = new PhonebookRecord{};
    // The id is sign-extended, so 0x8001 is held as 0xFFFF8001. Narrowing it to 16 bits, as
    // PbeFromRecord does, gives the same id back; comparing the 32-bit value with an unsigned
    // 16-bit id would not match.
    record->id = static_cast<uint32_t>(static_cast<int32_t>(id));
    return record;
}

// Both forms: the texts come in as wide text already bounded by their buffers.
struct PbeTexts {
    // Gathers the texts of either PBE form so that AppendRecord needs to exist only once. The
    // mailbox travels apart from them, as a number.
    std::wstring name;
    std::wstring faxNumber;
    std::wstring organization;
    std::wstring phoneNumber;
    std::wstring emailAddress;
};

// Any type other than the entry type is listed as a group. A group gets only its id, bracketed
// name and kind; its other fields keep the zeros from NewRecord.
void AppendRecord(RecordList& list, int16_t id, uint8_t type, const PbeTexts& texts,
                  uint32_t mailbox) {
    // Held by a unique_ptr until the list takes it, so the record is freed if building the group
    // name below throws.
    std::unique_ptr<PhonebookRecord> record(NewRecord(id));
    if (type == pb::kRecordTypeEntry) {
        CopyCut(texts.name, record->name, kNameChars);
        CopyCut(texts.faxNumber, record->faxNumber, kFaxChars);
        CopyCut(texts.organization, record->organization, kOrganizationChars);
        CopyCut(texts.phoneNumber, record->phoneNumber, kPhoneChars);
        CopyCut(texts.emailAddress, record->emailAddress, kEmailChars);
        record->mailbox = mailbox;
        record->kind = kRecordKindEntry;
    } else {
        // The brackets count towards kNameChars. A name longer than kNameChars - 2 loses its
        // closing bracket and perhaps its last characters, so the whole name cannot be recovered
        // from the listed one.
        CopyCut(L"[" + texts.name + L"]", record->name, kNameChars);
        record->kind = kRecordKindGroup;
    }
    list.Append(RecordHandle(std::move(record)));
}

// "%03d" for a mailbox, nothing for none; at most three characters.
std::string MailboxText(uint32_t mailbox) {
    // Zero stands for no mailbox. Otherwise 7 gives "007", 42 gives "042", and 1234 is cut to
    // "123".
    if (mailbox == 0) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%03d", static_cast<int>(mailbox));
    return std::string(text).substr(0, kMailboxChars);
}

// Here the last argument is a size in bytes: callers pass the buffer size or the character limit
// plus one, where the wide overload below takes the limit alone. A missing buffer is skipped in
// both.
void Put(const CQuorvelString& text, char* target, int bytes) {
    if (target != nullptr) {
        text.GetAsMultiByte(target, bytes);
    }
}

void Put(std::wstring_view text, wchar_t* target, int kept) {
    if (target != nullptr) {
        CopyCut(text, target, kept);
    }
}

} // namespace

void RecordFromPbe(RecordList& list, const pb::wide::PBE& pbe) {
    const PbeTexts texts{
        std::wstring(Bounded(pbe.name, pb::kNameUnits)),
        std::wstring(Bounded(pbe.faxNumber, pb::kFaxUnits)),
        std::wstring(Bounded(Extra(pbe.extraFields, pb::kExtraOrganization), pb::kExtraUnits)),
        std::wstring(Bounded(Extra(pbe.extraFields, pb::kExtraPhone), pb::kExtraUnits)),
        std::wstring(Bounded(Extra(pbe.extraFields, pb::kExtraEmail), pb::kExtraUnits)),
    };
    // The mailbox text becomes a number, so its spelling is not kept: "12a" is read as 12, and
    // text with no leading digits as 0, which MailboxText later writes as blank.
    const std::wstring mailbox(Bounded(Extra(pbe.extraFields, pb::kExtraMailbox), pb::kExtraUnits));
    AppendRecord(list, pbe.id, pbe.type, texts, static_cast<uint32_t>(_wtoi(mailbox.c_str())));
}

void RecordFromPbe(RecordList& list, const pb::narrow::PBE& pbe) {
    // Each text is bounded as bytes first and only then converted to wide, so the conversion never
    // reads past the engine's buffer.
    auto wide = [](const std::string& text) { return CQuorvelString(text.c_str()).str(); };
    const PbeTexts texts{
        wide(Bounded(pbe.name, pb::kNameUnits)),
        wide(Bounded(pbe.faxNumber, pb::kFaxUnits)),
        wide(Bounded(Extra(pbe.extraFields, pb::kExtraOrganization), pb::kExtraUnits)),
        wide(Bounded(Extra(pbe.extraFields, pb::kExtraPhone), pb::kExtraUnits)),
        wide(Bounded(Extra(pbe.extraFields, pb::kExtraEmail), pb::kExtraUnits)),
    };
    const std::string mailbox = Bounded(Extra(pbe.extraFields, pb::kExtraMailbox), pb::kExtraUnits);
    AppendRecord(list, pbe.id, pbe.type, texts, static_cast<uint32_t>(atoi(mailbox.c_str())));
}

// The name is written as the record holds it, so a group taken from a list still has its brackets
// in the PBE. The member array and count are not touched.
void PbeFromRecord(pb::wide::PBE& pbe, const PhonebookRecord& record) {
    pbe.id = static_cast<int16_t>(record.id);
    pbe.type = record.kind == kRecordKindGroup ? pb::kRecordTypeGroup : pb::kRecordTypeEntry;
    // Reading is bounded by kNameChars + 1, the characters plus terminator that CopyCut may have
    // filled, and writing by kNameChars, to which CopyCut adds the zero.
    Put(Bounded(record.name, kNameChars + 1), pbe.name, kNameChars);
    Put(Bounded(record.faxNumber, kFaxChars + 1), pbe.faxNumber, kFaxChars);
    Put(Bounded(record.organization, kOrganizationChars + 1),
        Extra(pbe.extraFields, pb::kExtraOrganization), kOrganizationChars);
    Put(Bounded(record.phoneNumber, kPhoneChars + 1), Extra(pbe.extraFields, pb::kExtraPhone),
        kPhoneChars);
    Put(Bounded(record.emailAddress, kEmailChars + 1), Extra(pbe.extraFields, pb::kExtraEmail),
        kEmailChars);
    const CQuorvelString mailbox(MailboxText(record.mailbox).c_str());
    Put(mailbox.str(), Extra(pbe.extraFields, pb::kExtraMailbox), kMailboxChars);
}

void PbeFromRecord(pb::narrow::PBE& pbe, const PhonebookRecord& record) {
    auto text = [](const wchar_t* value, int kept) {
        // The record's text is copied into a string of its own first, since GetAsMultiByte works
        // on a CQuorvelString; kept + 1 covers the characters and their terminator.
        return CQuorvelString(std::wstring(Bounded(value, static_cast<size_t>(kept) + 1)));
    };
    pbe.id = static_cast<int16_t>(record.id);
    pbe.type = record.kind == kRecordKindGroup ? pb::kRecordTypeGroup : pb::kRecordTypeEntry;
    Put(text(record.name, kNameChars), pbe.name, pb::kNameUnits);
    Put(text(record.faxNumber, kFaxChars), pbe.faxNumber, pb::kFaxUnits);
    Put(text(record.organization, kOrganizationChars),
        Extra(pbe.extraFields, pb::kExtraOrganization), kOrganizationChars + 1);
    Put(text(record.phoneNumber, kPhoneChars), Extra(pbe.extraFields, pb::kExtraPhone),
        kPhoneChars + 1);
    Put(text(record.emailAddress, kEmailChars), Extra(pbe.extraFields, pb::kExtraEmail),
        kEmailChars + 1);
    char* mailbox = Extra(pbe.extraFields, pb::kExtraMailbox);
    if (mailbox != nullptr) {
        const std::string digits = MailboxText(record.mailbox);
        // The mailbox text is only ASCII characters, at most kMailboxChars of them, so it is
        // copied directly without conversion and ended by hand.
        std::copy(digits.begin(), digits.end(), mailbox);
        mailbox[digits.size()] = '\0';
    }
}

// The values come in list column order: name, fax number, organization, phone number, e-mail
// address, mailbox. The mailbox is stored as text, without the three-digit padding that a record's
// number gets.
void PbeFromValues(pb::wide::PBE& pbe, const EntryValues& values) {
    Put(values[0], pbe.name, kNameChars);
    Put(values[1], pbe.faxNumber, kFaxChars);
    Put(values[2], Extra(pbe.extraFields, pb::kExtraOrganization), kOrganizationChars);
    Put(values[3], Extra(pbe.extraFields, pb::kExtraPhone), kPhoneChars);
    Put(values[4], Extra(pbe.extraFields, pb::kExtraEmail), kEmailChars);
    Put(values[5], Extra(pbe.extraFields, pb::kExtraMailbox), kMailboxChars);
}

void PbeFromValues(pb::wide::PBE& pbe, const CQuorvelString& name, const CQuorvelString& faxNumber,
                   const CQuorvelString& organization, const CQuorvelString& phoneNumber,
                   const CQuorvelString& emailAddress, const CQuorvelString& mailbox) {
    PbeFromValues(pbe, {name.str(), faxNumber.str(), organization.str(), phoneNumber.str(),
                        emailAddress.str(), mailbox.str()});
}

void PbeFromValues(pb::narrow::PBE& pbe, const CQuorvelString& name,
                   const CQuorvelString& faxNumber, const CQuorvelString& organization,
                   const CQuorvelString& phoneNumber, const CQuorvelString& emailAddress,
                   const CQuorvelString& mailbox) {
    Put(name, pbe.name, pb::kNameUnits);
    Put(faxNumber, pbe.faxNumber, pb::kFaxUnits);
    Put(organization, Extra(pbe.extraFields, pb::kExtraOrganization), pb::kExtraUnits);
    Put(phoneNumber, Extra(pbe.extraFields, pb::kExtraPhone), pb::kExtraUnits);
    Put(emailAddress, Extra(pbe.extraFields, pb::kExtraEmail), pb::kExtraUnits);
    char* mailboxField = Extra(pbe.extraFields, pb::kExtraMailbox);
    if (mailboxField != nullptr) {
        // Only an empty mailbox or exactly "0" is stored as blank; "000" does not match and is
        // written as given.
        if (mailbox.IsEmpty() || mailbox.str() == L"0") {
            mailboxField[0] = '\0';
        } else {
            mailbox.GetAsMultiByte(mailboxField, pb::kExtraUnits);
        }
    }
}

// Exactly one of the two structures is made and stays the only one, which is how the other methods
// tell the forms apart. The extra fields share one block, field i starting at i * kExtraUnits, so
// field 2 begins at 2 * kExtraUnits. The text vector must not be resized afterwards, or the
// pointers in the structure would dangle.
Pbe::Pbe(bool wide, int extraFieldCount, uint32_t memberRoom) {
    // The program reads and writes extra fields 0 to 4 whatever the book reports.
    const size_t count = static_cast<size_t>(std::max(extraFieldCount, pb::kExtraFieldCount));
    // Each PBE is made whole in as few blocks as it can: bulk work makes one a record.
    if (wide) {
        m_wideText.assign(count * pb::kExtraUnits, L'\0');
        m_wideExtra.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            m_wideExtra.push_back(m_wideText.data() + i * pb::kExtraUnits);
        }
        m_wide = std::make_unique<pb::wide::PBE>();
        m_wide->extraFields = m_wideExtra.data();
    } else {
        m_narrowText.assign(count * pb::kExtraUnits, '\0');
        m_narrowExtra.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            m_narrowExtra.push_back(m_narrowText.data() + i * pb::kExtraUnits);
        }
        m_narrow = std::make_unique<pb::narrow::PBE>();
        m_narrow->extraFields = m_narrowExtra.data();
    }
    // This comes after the structure is made because it stores the member pointer in it. Reset
    // then gives the new PBE the entry type.
    SetMemberRoom(memberRoom);
    Reset();
}

// A Pbe without a structure reports id 0, so 0 alone does not show that a record was loaded.
int16_t Pbe::Id() const {
    return m_wide ? m_wide->id : m_narrow ? m_narrow->id : 0;
}

uint8_t Pbe::Type() const {
    return m_wide ? m_wide->type : m_narrow ? m_narrow->type : 0;
}

void Pbe::SetType(uint8_t type) {
    if (m_wide) {
        m_wide->type = type;
    } else if (m_narrow) {
        m_narrow->type = type;
    }
}

uint16_t Pbe::MemberCount() const {
    return m_wide ? m_wide->memberCount : m_narrow ? m_narrow->memberCount : 0;
}

// The array is as long as the room reserved, not as the group is large: only the first
// MemberCount() ids belong to the record. SetMemberRoom may move it, so the pointer must not be
// kept across that call.
const uint16_t* Pbe::Members() const {
    return m_members.empty() ? nullptr : m_members.data();
}

void Pbe::SetMemberRoom(uint32_t room) {
    m_members.resize(room);
    // Resizing can move the array, so its address is written into the structure again, or null
    // when the room is 0.
    uint16_t* members = m_members.empty() ? nullptr : m_members.data();
    if (m_wide) {
        m_wide->members = members;
        // The count may not exceed the room: with 10 members and a new room of 4 it becomes 4, and
        // the remaining ids are gone. Growing leaves the count as it is.
        m_wide->memberCount = static_cast<uint16_t>(std::min<uint32_t>(m_wide->memberCount, room));
    } else if (m_narrow) {
        m_narrow->members = members;
        m_narrow->memberCount =
            static_cast<uint16_t>(std::min<uint32_t>(m_narrow->memberCount, room));
    }
}

// Only the count is cleared; the room and its pointer stay, ready for the next use of this PBE.
void Pbe::DropMembers() {
    if (m_wide) {
        m_wide->memberCount = 0;
    } else if (m_narrow) {
        m_narrow->memberCount = 0;
    }
}

void Pbe::SetMembers(std::span<const uint16_t> ids) {
    if (!IsMade()) {
        return;
    }
    // The record counts its members in 16 bits.
    ids = ids.first(std::min<size_t>(ids.size(), UINT16_MAX));
    // The room grows when needed but is never reduced here: three ids put into room for 100 set
    // the count to 3 and leave the old ids behind them unused.
    if (ids.size() > m_members.size()) {
        SetMemberRoom(static_cast<uint32_t>(ids.size()));
    }
    std::copy(ids.begin(), ids.end(), m_members.begin());
    const auto count = static_cast<uint16_t>(ids.size());
    if (m_wide) {
        m_wide->memberCount = count;
    } else {
        m_narrow->memberCount = count;
    }
}

// Prepares the same buffers for another record, without allocating. Clearing the one text block
// empties every extra field, since they all point into it. The field pointers and the member room
// stay, and old member ids remain in the array behind a count of 0.
void Pbe::Reset() {
    auto clear = [](auto& pbe, auto& text) {
        pbe.type = pb::kRecordTypeEntry;
        pbe.id = 0;
        pbe.memberCount = 0;
        std::fill(std::begin(pbe.name), std::end(pbe.name), 0);
        std::fill(std::begin(pbe.faxNumber), std::end(pbe.faxNumber), 0);
        std::fill(text.begin(), text.end(), 0);
    };
    if (m_wide) {
        clear(*m_wide, m_wideText);
    } else if (m_narrow) {
        clear(*m_narrow, m_narrowText);
    }
}

// Replacing the object with an empty Pbe frees its buffers, so pointers taken from it before are
// no longer valid. Reset is the call for a PBE that will be used again.
void Pbe::Release() {
    *this = Pbe();
}

// Without a structure nothing is written and the caller is not told, so the Pbe must be made
// beforehand.
void PbeFromRecord(Pbe& pbe, const PhonebookRecord& record) {
    if (pbe.Wide() != nullptr) {
        PbeFromRecord(*pbe.Wide(), record);
    } else if (pbe.Narrow() != nullptr) {
        PbeFromRecord(*pbe.Narrow(), record);
    }
}

void PbeFromValues(Pbe& pbe, const CQuorvelString& name, const CQuorvelString& faxNumber,
                   const CQuorvelString& organization, const CQuorvelString& phoneNumber,
                   const CQuorvelString& emailAddress, const CQuorvelString& mailbox) {
    if (pbe.Wide() != nullptr) {
        PbeFromValues(*pbe.Wide(), name, faxNumber, organization, phoneNumber, emailAddress,
                      mailbox);
    } else if (pbe.Narrow() != nullptr) {
        PbeFromValues(*pbe.Narrow(), name, faxNumber, organization, phoneNumber, emailAddress,
                      mailbox);
    }
}

void PbeFromValues(Pbe& pbe, const EntryValues& values) {
    if (pbe.Wide() != nullptr) {
        PbeFromValues(*pbe.Wide(), values);
    } else if (pbe.Narrow() != nullptr) {
        // Narrow text is converted whole before it is cut, as typed values are.
        PbeFromValues(*pbe.Narrow(), CQuorvelString(values[0]), CQuorvelString(values[1]),
                      CQuorvelString(values[2]), CQuorvelString(values[3]),
                      CQuorvelString(values[4]), CQuorvelString(values[5]));
    }
}

// Appends one record, or none when the Pbe has no structure; the list is then unchanged.
void RecordFromPbe(RecordList& list, const Pbe& pbe) {
    if (pbe.Wide() != nullptr) {
        RecordFromPbe(list, *pbe.Wide());
    } else if (pbe.Narrow() != nullptr) {
        RecordFromPbe(list, *pbe.Narrow());
    }
}

namespace {

// The text must not be null. The length is bounded first, so a buffer filled to its last character
// is read without looking for a zero beyond it.
CQuorvelString WideText(const wchar_t* text, size_t units) {
    return CQuorvelString(std::wstring(text, wcsnlen(text, units)));
}

CQuorvelString NarrowText(const char* text, size_t units) {
    return CQuorvelString(std::string(text, strnlen(text, units)).c_str());
}

} // namespace

// Returns the name as the PBE holds it, adding no brackets for a group, unlike the name
// RecordFromPbe puts into a list.
CQuorvelString PbeName(const Pbe& pbe) {
    if (pbe.Wide() != nullptr) {
        return WideText(pbe.Wide()->name, pb::kNameUnits);
    }
    return pbe.Narrow() != nullptr ? NarrowText(pbe.Narrow()->name, pb::kNameUnits)
                                   : CQuorvelString();
}

CQuorvelString PbeFaxNumber(const Pbe& pbe) {
    if (pbe.Wide() != nullptr) {
        return WideText(pbe.Wide()->faxNumber, pb::kFaxUnits);
    }
    return pbe.Narrow() != nullptr ? NarrowText(pbe.Narrow()->faxNumber, pb::kFaxUnits)
                                   : CQuorvelString();
}

// The field is one of the pb::kExtra indexes and must lie within the array, with a buffer behind
// it; only a missing array gives empty text.
CQuorvelString PbeExtra(const Pbe& pbe, int field) {
    if (pbe.Wide() != nullptr && pbe.Wide()->extraFields != nullptr) {
        return WideText(pbe.Wide()->extraFields[field], pb::kExtraUnits);
    }
    if (pbe.Narrow() != nullptr && pbe.Narrow()->extraFields != nullptr) {
        return NarrowText(pbe.Narrow()->extraFields[field], pb::kExtraUnits);
    }
    return {};
}

/*
 * Packs the values of added records into one string, m_text, and keeps a slot for each record with
 * the offsets into it. Add appends, Find cuts the values back out as views, and Forget only marks
 * the slot, leaving its text in place until Clear. Find and Forget share Lookup, which sorts the
 * slots first if an Add came out of order.
 */
#include "document/ListedRecordValues.h"

#include <algorithm>
#include <cwchar>

#include "document/PhonebookRecord.h"

namespace {

// The engine fields behind values 2 to 5.
constexpr int kExtraFields[] = {pb::kExtraOrganization, pb::kExtraPhone, pb::kExtraEmail,
                                pb::kExtraMailbox};

std::wstring_view Bounded(const wchar_t* text, size_t units) {
    // The limit ends the text where a field is filled to its last unit without a terminator.
    return text == nullptr ? std::wstring_view() : std::wstring_view(text, wcsnlen(text, units));
}

} // namespace

void ListedRecordValues::Clear() {
    m_slots.clear();
    m_text.clear();
    m_sorted = true;
}

void ListedRecordValues::Add(const Pbe& pbe) {
    if (!pbe.IsMade()) {
        return;
    }
    Slot slot{static_cast<uint16_t>(pbe.Id()),
              pbe.Type() == pb::kRecordTypeGroup ? Kind::Group : Kind::Entry,
              {}};
    const auto append = [this, &slot](size_t value, std::wstring_view text) {
        slot.starts[value] = static_cast<uint32_t>(m_text.size());
        m_text += text;
    };
    if (slot.kind == Kind::Entry) {
        // Wide books are read in place; the narrow form is converted as the rows are.
        if (const pb::wide::PBE* wide = pbe.Wide(); wide != nullptr && wide->extraFields) {
            append(0, Bounded(wide->name, pb::kNameUnits));
            append(1, Bounded(wide->faxNumber, pb::kFaxUnits));
            for (size_t i = 0; i < std::size(kExtraFields); ++i) {
                append(i + 2, Bounded(wide->extraFields[kExtraFields[i]], pb::kExtraUnits));
            }
        } else {
            // A wide record without extra fields comes this way too.
            append(0, PbeName(pbe).str());
            append(1, PbeFaxNumber(pbe).str());
            for (size_t i = 0; i < std::size(kExtraFields); ++i) {
                append(i + 2, PbeExtra(pbe, kExtraFields[i]).str());
            }
        }
    }
    // Ends the last value. "Ann" and "12" in an empty buffer, with the rest empty, give the starts
    // 0, 3, 5, 5, 5, 5, 5.
    slot.starts[kValueCount] = static_cast<uint32_t>(m_text.size());
    if (slot.kind == Kind::Group) {
        slot.starts.fill(slot.starts[kValueCount]);
    }
    // An equal id also counts as out of order.
    m_sorted = m_sorted && (m_slots.empty() || m_slots.back().id < slot.id);
    m_slots.push_back(slot);
}

void ListedRecordValues::Forget(uint16_t id) {
    if (Slot* slot = Lookup(id)) {
        // Marking the first slot of an id is enough, since Lookup returns that one.
        slot->kind = Kind::NotListed;
    }
}

ListedRecordValues::Kind ListedRecordValues::Find(uint16_t id, Values& values) {
    const Slot* slot = Lookup(id);
    if (slot == nullptr) {
        return Kind::NotListed;
    }
    // For the other kinds the caller's values stay untouched.
    if (slot->kind == Kind::Entry) {
        // Has to be a view: substr on the string itself would return a temporary, and the stored
        // values would dangle.
        const std::wstring_view text = m_text;
        for (size_t i = 0; i < kValueCount; ++i) {
            values[i] = text.substr(slot->starts[i], slot->starts[i + 1] - slot->starts[i]);
        }
    }
    return slot->kind;
}

ListedRecordValues::Slot* ListedRecordValues::Lookup(uint16_t id) {
    if (!m_sorted) {
        std::stable_sort(m_slots.begin(), m_slots.end(),
                         [](const Slot& a, const Slot& b) { return a.id < b.id; });
        m_sorted = true;
    }
    // Finds the first slot of the id, so a second one can only be the next.
    const auto found =
        std::lower_bound(m_slots.begin(), m_slots.end(), id,
                         [](const Slot& slot, uint16_t key) { return slot.id < key; });
    if (found == m_slots.end() || found->id != id) {
        return nullptr;
    }
    // A record listed twice (the book changed while it was read) is not trusted.
    if (std::next(found) != m_slots.end() && std::next(found)->id == id) {
        found->kind = Kind::NotListed;
    }
    return &*found;
}

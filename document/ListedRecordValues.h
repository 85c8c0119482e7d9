#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Pbe;

// The values of the records that the last reload listed, as the book held them
// then, found by id. A row shows only name and fax number; whoever needs the
// rest of every row (the export) finds it here instead of asking the book
// once for each row. Whoever changes a record forgets it here.
class ListedRecordValues {
public:
    // Name, fax number, organization, phone number, e-mail address, mailbox.
    static constexpr size_t kValueCount = 6;
    using Values = std::array<std::wstring_view, kValueCount>;
    enum class Kind { NotListed, Group, Entry };

    void Clear();
    void Add(const Pbe& pbe);
    void Forget(uint16_t id);
    // For an entry, its values; they stay valid until the next Add or Clear.
    Kind Find(uint16_t id, Values& values);

private:
    struct Slot {
        uint16_t id;
        Kind kind;
        // Where each value starts in m_text; the next value's start ends it.
        std::array<uint32_t, kValueCount + 1> starts;
    };

    // Sorts the slots by id first when they came in out of order.
    Slot* Lookup(uint16_t id);

    std::vector<Slot> m_slots;
    std::wstring m_text;
    bool m_sorted = true;
};

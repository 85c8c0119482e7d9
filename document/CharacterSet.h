#pragma once

#include <bitset>
#include <string_view>

#include "platform/util/CQuorvelString.h"

// A set of UTF-16 code units, built from lists such as "0-9 +()\-/.*#": a
// character names itself, "\" names the character after it, and a "-" between
// two characters names the range from the first to the second (only the two
// when the second is not greater); a "-" at either end names itself.
class CharacterSet {
public:
    void AddAll() { m_codes.set(); }
    void Add(const CQuorvelString& list) { Apply(list, true); }
    void Remove(const CQuorvelString& list) { Apply(list, false); }
    bool Contains(wchar_t code) const { return m_codes.test(static_cast<size_t>(code)); }
    // True when every character of the text is in the set (an empty text too).
    bool ContainsAll(std::wstring_view text) const;

private:
    void Apply(const CQuorvelString& list, bool present);

    std::bitset<65536> m_codes;
};

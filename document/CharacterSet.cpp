/*
 * Turns a list into bits of the set in two steps: ReadList resolves the escapes, then Apply sets
 * or clears the named characters and ranges. Later lists change only the codes they name.
 */
#include "document/CharacterSet.h"

#include <vector>

namespace {

// One named character of a list, and whether it was written escaped.
struct ListChar {
    wchar_t code;
    bool escaped;
};

std::vector<ListChar> ReadList(const CQuorvelString& list) {
    std::vector<ListChar> chars;
    for (int i = 0; i < list.GetLength(); ++i) {
        // A "\" at the very end has nothing to escape and names itself.
        if (list[i] == L'\\' && i + 1 < list.GetLength()) {
            chars.push_back({list[++i], true});
        } else {
            chars.push_back({list[i], false});
        }
    }
    return chars;
}

} // namespace

void CharacterSet::Apply(const CQuorvelString& list, bool present) {
    const std::vector<ListChar> chars = ReadList(list);
    for (size_t i = 0; i < chars.size(); ++i) {
        // In "0-9" the middle "-" sets codes 48 to 57; in "+\-/" it is escaped and names itself.
        const bool isRange =
            !chars[i].escaped && chars[i].code == L'-' && i > 0 && i + 1 < chars.size();
        if (!isRange) {
            m_codes.set(chars[i].code, present);
            continue;
        }
        // The characters on either side are named on their own as well.
        const wchar_t first = chars[i - 1].code;
        const wchar_t last = chars[i + 1].code;
        // The counter is wider than wchar_t, so a range ending at 0xFFFF still ends.
        for (unsigned code = first; last > first && code <= last; ++code) {
            m_codes.set(code, present);
        }
    }
}

bool CharacterSet::ContainsAll(std::wstring_view text) const {
    for (const wchar_t code : text) {
        if (!Contains(code)) {
            return false;
        }
    }
    return true;
}

/*
 * Decides on typed entry values from their text alone, without a window; the group rules share its
 * test for a missing value.
 */
#include "dialogs/EntryRules.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

constexpr long kLowestMailbox = 1;
constexpr long kHighestMailbox = 999;

} // namespace

bool IsRequiredValueMissing(const CQuorvelString& text, const CQuorvelString& placeholder) {
    return text.IsBlank() || text.CompareNoCase(placeholder) == 0;
}

bool IsFaxNumberMissing(const CQuorvelString& text, const CQuorvelString& placeholder) {
    return IsRequiredValueMissing(text, placeholder) || text == CQuorvelString(L"()");
}

CQuorvelString NormalizeMailbox(const CQuorvelString& text) {
    if (text.IsEmpty()) {
        return text;
    }
    const std::wstring value(static_cast<const wchar_t*>(text));
    size_t at = 0;
    while (at < value.size() && std::iswspace(value[at])) {
        ++at;
    }
    bool negative = false;
    if (at < value.size() && (value[at] == L'+' || value[at] == L'-')) {
        negative = value[at] == L'-';
        ++at;
    }
    // Digits beyond the highest mailbox cannot change the result.
    long number = 0;
    for (; at < value.size() && value[at] >= L'0' && value[at] <= L'9'; ++at) {
        // The cap at 1000 keeps a long run of digits from overflowing: "12345" runs through 1, 12,
        // 123, 1000 and 1000, and ends as 999 below.
        number = std::min(number * 10 + (value[at] - L'0'), kHighestMailbox + 1);
    }
    if (negative) {
        number = -number;
    }
    // Text without a leading number and negative numbers both end at the lower bound: "abc" and
    // "-5" give 1.
    number = std::clamp(number, kLowestMailbox, kHighestMailbox);
    return CQuorvelString(std::to_wstring(number));
}

/*
 * Checks an address from the outside in: first the total length and the single "@", then the local
 * part before it and the domain after it, label by label. The pieces are views into the caller's
 * text, so nothing is copied, and the first broken rule ends the check.
 */
#include "platform/util/EmailAddress.h"

#include <windows.h>

#include <string_view>

namespace {

constexpr size_t kMaxAddress = 254;
constexpr size_t kMaxLocalPart = 64;
constexpr size_t kMaxLabel = 63;

// Windows decides what counts as a letter, so letters outside ASCII, such as "é", pass too.
bool IsLetterOrDigit(wchar_t ch) {
    return IsCharAlphaNumericW(ch) != FALSE;
}

bool IsLocalPartChar(wchar_t ch) {
    return IsLetterOrDigit(ch) ||
           std::wstring_view(L"!#$%&'*+/=?^_`{|}~.-").find(ch) != std::wstring_view::npos;
}

bool IsValidLocalPart(std::wstring_view local) {
    // The test for empty comes first because front() and back() need at least one character.
    if (local.empty() || local.size() > kMaxLocalPart || local.front() == L'.' ||
        local.back() == L'.' || local.find(L"..") != std::wstring_view::npos) {
        return false;
    }
    for (wchar_t ch : local) {
        if (!IsLocalPartChar(ch)) {
            return false;
        }
    }
    return true;
}

bool IsValidLabel(std::wstring_view label) {
    if (label.empty() || label.size() > kMaxLabel || label.front() == L'-' ||
        label.back() == L'-') {
        return false;
    }
    for (wchar_t ch : label) {
        if (!IsLetterOrDigit(ch) && ch != L'-') {
            return false;
        }
    }
    return true;
}

bool IsValidDomain(std::wstring_view domain) {
    if (domain.find(L'.') == std::wstring_view::npos) {
        return false;
    }
    size_t start = 0;
    while (true) {
        const size_t dot = domain.find(L'.', start);
        // For "a.com" the first dot, at 1, gives "a" and the search resumes at 2. No further dot
        // is found, and the huge count makes substr take the rest, "com". A trailing dot leaves an
        // empty label, which is refused.
        const std::wstring_view label = domain.substr(start, dot - start);
        if (!IsValidLabel(label)) {
            return false;
        }
        if (dot == std::wstring_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

} // namespace

bool QuorvelUtilities::IsEmailAddressValid(const wchar_t* address) {
    if (address == nullptr) {
        return false;
    }
    const std::wstring_view text(address);
    const size_t at = text.find(L'@');
    if (text.size() > kMaxAddress || at == std::wstring_view::npos ||
        text.find(L'@', at + 1) != std::wstring_view::npos) {
        return false;
    }
    return IsValidLocalPart(text.substr(0, at)) && IsValidDomain(text.substr(at + 1));
}

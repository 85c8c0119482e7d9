/*
 * Cuts, converts and folds texts, and finds a search piece at the start of a word. The functions
 * share no state and report no errors: a conversion that fails gives an empty string, and a case
 * mapping that fails leaves the ASCII folding. Conversions measure with one system call and fill a
 * string of that size with a second. Matching compares unit by unit, so FoldCase must have run on
 * both sides first.
 */
#include "platform/engine/BookText.h"

#include <algorithm>

namespace pbengine {

size_t BoundedLength(const wchar_t* text, size_t max) {
    size_t length = 0;
    while (length < max && text[length] != L'\0') {
        ++length;
    }
    return length;
}

size_t BoundedLength(const char* text, size_t max) {
    size_t length = 0;
    while (length < max && text[length] != '\0') {
        ++length;
    }
    return length;
}

size_t CutLength(std::wstring_view text, size_t maxUnits) {
    if (text.size() <= maxUnits) {
        return text.size();
    }
    size_t length = maxUnits;
    // A high surrogate as the last kept unit has lost its partner to the cut, so it goes too: two
    // letters and a pair cut to 3 units leave 2.
    if (length > 0 && IS_HIGH_SURROGATE(text[length - 1])) {
        --length;
    }
    return length;
}

std::wstring CutWide(std::wstring_view text, size_t maxUnits) {
    return std::wstring(text.substr(0, CutLength(text, maxUnits)));
}

std::wstring DecodeNarrow(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    // The size is passed explicitly, so the count includes no terminating zero and the string
    // needs no trimming.
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, result.data(), length);
    return result;
}

namespace {

int EncodedSize(std::wstring_view text, size_t units, UINT codePage) {
    // The system call rejects a length of zero, so no units are answered here. Its own failure is
    // also 0, which ends the loop in EncodeNarrow and gives an empty result.
    if (units == 0) {
        return 0;
    }
    return WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(units), nullptr, 0,
                               nullptr, nullptr);
}

} // namespace

std::string EncodeNarrow(std::wstring_view text, UINT codePage, size_t maxBytes) {
    size_t units = text.size();
    int size = EncodedSize(text, units, codePage);
    // Drop whole characters from the end until the bytes fit; a code page with
    // multi-byte characters may need a few rounds.
    while (units > 0 && (size < 0 || static_cast<size_t>(size) > maxBytes)) {
        --units;
        // Dropping a low surrogate leaves its high half last, which must go in the same round. In
        // code page 932, three two-byte characters with maxBytes 5 measure 6, then 4, and two are
        // kept.
        if (units > 0 && IS_HIGH_SURROGATE(text[units - 1])) {
            --units;
        }
        size = EncodedSize(text, units, codePage);
    }
    if (units == 0 || size <= 0) {
        return {};
    }
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(units), result.data(), size,
                        nullptr, nullptr);
    return result;
}

std::wstring FoldCase(std::wstring_view text) {
    std::wstring result(text);
    bool ascii = true;
    for (wchar_t& ch : result) {
        if (ch >= L'A' && ch <= L'Z') {
            ch = static_cast<wchar_t>(ch + (L'a' - L'A'));
        } else if (ch >= 0x80) {
            ascii = false;
        }
    }
    // ASCII is folded already, so plain texts never pay for the system call.
    if (!ascii && !result.empty()) {
        const int size = static_cast<int>(result.size());
        std::wstring mapped(result.size(), L'\0');
        // The mapping is taken only when it has as many units as the text; otherwise the ASCII
        // folding stands.
        if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, result.data(), size,
                          mapped.data(), size, nullptr, nullptr, 0) == size) {
            result = std::move(mapped);
        }
    }
    return result;
}

bool IsLetterOrDigit(wchar_t ch) {
    if (ch < 0x80) {
        return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') ||
               (ch >= L'0' && ch <= L'9');
    }
    WORD type = 0;
    // A unit that cannot be classified counts as a separator, so a match may start after it.
    if (!GetStringTypeW(CT_CTYPE1, &ch, 1, &type)) {
        return false;
    }
    return (type & (C1_ALPHA | C1_DIGIT)) != 0;
}

std::wstring DigitsOf(std::wstring_view text) {
    std::wstring digits;
    for (wchar_t ch : text) {
        if (ch >= L'0' && ch <= L'9') {
            digits += ch;
        }
    }
    return digits;
}

bool MatchesAtWordStart(std::wstring_view foldedText, std::wstring_view foldedPiece) {
    if (foldedPiece.empty()) {
        return true;
    }
    size_t position = foldedText.find(foldedPiece);
    while (position != std::wstring_view::npos) {
        if (position == 0 || !IsLetterOrDigit(foldedText[position - 1])) {
            return true;
        }
        // Going on one unit further, not past the piece, finds overlapping places: in "ba-a-a" the
        // piece "a-a" fails at 1, after a letter, but matches at 3.
        position = foldedText.find(foldedPiece, position + 1);
    }
    return false;
}

} // namespace pbengine

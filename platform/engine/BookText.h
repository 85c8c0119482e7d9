#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

// Text handling shared by the engine's storage, lookups and search.
namespace pbengine {

// Length of a zero-terminated buffer that may lack its zero: never reads past max units.
size_t BoundedLength(const wchar_t* text, size_t max);
size_t BoundedLength(const char* text, size_t max);

// How many of the text's UTF-16 units are kept when it is cut to at most
// maxUnits without splitting a surrogate pair, and the text so cut.
size_t CutLength(std::wstring_view text, size_t maxUnits);
std::wstring CutWide(std::wstring_view text, size_t maxUnits);

// Converts narrow text of the given code page; invalid sequences become the
// code page's default character rather than failing.
std::wstring DecodeNarrow(std::string_view bytes, UINT codePage);
// Converts to the code page and cuts at a character boundary to at most maxBytes.
std::string EncodeNarrow(std::wstring_view text, UINT codePage, size_t maxBytes);

// Lower case, unit for unit, independent of the user's locale: the same text
// folds the same way for every user of a shared book.
std::wstring FoldCase(std::wstring_view text);
bool IsLetterOrDigit(wchar_t ch);
// The ASCII digits of the text, in order.
std::wstring DigitsOf(std::wstring_view text);

// Whether the piece occurs in the text at its start or right after a character
// that is neither a letter nor a digit. Both are folded already.
bool MatchesAtWordStart(std::wstring_view foldedText, std::wstring_view foldedPiece);

} // namespace pbengine

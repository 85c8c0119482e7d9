/*
 * Wraps a std::wstring in calls that take C pointers and signed int positions. Null text counts as
 * empty, except in searches, where it is not found. Positions and counts are checked or clamped
 * before they reach std::wstring, which would throw or misread a negative int turned into size_t.
 * Narrow text passes through the system code page on its way in and out, with a first call to
 * measure and a second to convert.
 */
#include "platform/util/CQuorvelString.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>

namespace {

std::wstring FromCodePage(const char* text) {
    if (text == nullptr || *text == '\0') {
        return {};
    }
    // The -1 makes the count include the terminator: "ab" gives 3, so the string gets 2 characters
    // and the second call writes its zero over the string's own. A result of 0 is failure and 1 is
    // the terminator alone.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) {
        return {};
    }
    std::wstring result(static_cast<size_t>(length - 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, result.data(), length);
    return result;
}

} // namespace

CQuorvelString::CQuorvelString(const wchar_t* text) : m_text(text ? text : L"") {}

CQuorvelString::CQuorvelString(const char* narrowText) : m_text(FromCodePage(narrowText)) {}

CQuorvelString& CQuorvelString::operator=(const wchar_t* text) {
    m_text = text ? text : L"";
    return *this;
}

CQuorvelString& CQuorvelString::operator=(const char* narrowText) {
    m_text = FromCodePage(narrowText);
    return *this;
}

CQuorvelString& CQuorvelString::operator+=(const CQuorvelString& other) {
    m_text += other.m_text;
    return *this;
}

CQuorvelString& CQuorvelString::operator+=(const wchar_t* text) {
    if (text) {
        m_text += text;
    }
    return *this;
}

CQuorvelString& CQuorvelString::operator+=(wchar_t ch) {
    m_text += ch;
    return *this;
}

// Stops at the first zero character on either side, whereas operator== compares the full lengths.
int CQuorvelString::Compare(const wchar_t* text) const {
    return std::wcscmp(m_text.c_str(), text ? text : L"");
}

int CQuorvelString::CompareNoCase(const wchar_t* text) const {
    const int result = CompareStringOrdinal(m_text.c_str(), -1, text ? text : L"", -1, TRUE);
    // CompareStringOrdinal answers 1, 2 or 3; taking away CSTR_EQUAL, which is 2, gives the usual
    // -1, 0 or 1.
    return result == 0 ? 0 : result - CSTR_EQUAL;
}

int CQuorvelString::Find(wchar_t ch, int start) const {
    // A start equal to the length is allowed and simply finds no character.
    if (start < 0 || start > GetLength()) {
        return -1;
    }
    const auto pos = m_text.find(ch, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CQuorvelString::Find(const wchar_t* text, int start) const {
    if (text == nullptr || start < 0 || start > GetLength()) {
        return -1;
    }
    const auto pos = m_text.find(text, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CQuorvelString::ReverseFind(wchar_t ch) const {
    const auto pos = m_text.rfind(ch);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

CQuorvelString CQuorvelString::Left(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CQuorvelString(m_text.substr(0, static_cast<size_t>(count)));
}

CQuorvelString CQuorvelString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CQuorvelString(m_text.substr(static_cast<size_t>(GetLength() - count)));
}

CQuorvelString CQuorvelString::Mid(int start, int count) const {
    // Start is clamped first so that available can't be negative. For "abcde", Mid(3, 9) has 2
    // characters available and returns "de"; a negative count takes the whole rest.
    start = std::clamp(start, 0, GetLength());
    const int available = GetLength() - start;
    if (count < 0 || count > available) {
        count = available;
    }
    return CQuorvelString(m_text.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

CQuorvelString& CQuorvelString::TrimLeft() {
    const auto it = std::find_if_not(m_text.begin(), m_text.end(), IsWhiteSpace);
    m_text.erase(m_text.begin(), it);
    return *this;
}

CQuorvelString& CQuorvelString::TrimRight() {
    const auto it = std::find_if_not(m_text.rbegin(), m_text.rend(), IsWhiteSpace);
    // base() points just past the last character kept; for all-white text it is begin(), so
    // everything goes.
    m_text.erase(it.base(), m_text.end());
    return *this;
}

CQuorvelString& CQuorvelString::TrimLeft(wchar_t ch) {
    const auto pos = m_text.find_first_not_of(ch);
    m_text.erase(0, pos == std::wstring::npos ? m_text.size() : pos);
    return *this;
}

int CQuorvelString::Remove(wchar_t ch) {
    const auto removed = std::erase(m_text, ch);
    return static_cast<int>(removed);
}

int CQuorvelString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    // An empty search text would match at every position and the loop would never end.
    if (oldText == nullptr || *oldText == L'\0') {
        return 0;
    }
    const std::wstring_view from(oldText);
    const std::wstring_view to(newText ? newText : L"");
    int count = 0;
    size_t pos = 0;
    while ((pos = m_text.find(from, pos)) != std::wstring::npos) {
        m_text.replace(pos, from.size(), to);
        // Steps over the inserted text so it isn't searched again: "a" to "aa" turns "aba" into
        // "aabaa" with a count of 2, instead of growing forever.
        pos += to.size();
        ++count;
    }
    return count;
}

CQuorvelString& CQuorvelString::MakeLower() {
    if (!m_text.empty()) {
        CharLowerBuffW(m_text.data(), static_cast<DWORD>(m_text.size()));
    }
    return *this;
}

// Empty text counts as blank too.
bool IsBlankText(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), IsWhiteSpace);
}

void CQuorvelString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes the argument list, so it works on a copy and leaves args for the real
    // pass.
    va_copy(copy, args);
    // MinGW's _vscwprintf/_vsnwprintf follow the Microsoft rules: %s is wide.
    const int length = _vscwprintf(format, copy);
    va_end(copy);
    if (length < 0) {
        m_text.clear();
    } else {
        // Built apart from m_text because an argument may point into this very string. The extra
        // character holds the terminator and is cut off afterwards.
        std::wstring result(static_cast<size_t>(length) + 1, L'\0');
        _vsnwprintf(result.data(), result.size(), format, args);
        result.resize(static_cast<size_t>(length));
        m_text = std::move(result);
    }
    va_end(args);
}

// Never shrinks the text. Characters added here are zeros, so ReleaseBuffer() can find where the
// caller's writing ended; until it is called, GetLength still counts the padding. Any later change
// to the string may invalidate the pointer.
wchar_t* CQuorvelString::GetBuffer(int minLength) {
    if (minLength > GetLength()) {
        m_text.resize(static_cast<size_t>(minLength));
    }
    return m_text.data();
}

wchar_t* CQuorvelString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<size_t>(std::max(length, 0)));
    return m_text.data();
}

void CQuorvelString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        m_text.resize(std::wcslen(m_text.c_str()));
    } else {
        m_text.resize(static_cast<size_t>(newLength));
    }
}

int CQuorvelString::GetAsMultiByte(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    // Convert whole characters only, so a cut never splits a double-byte character.
    std::vector<char> bytes = GetAsMultiByte();
    int length = 0;
    const int limit = size - 1;
    const UINT codePage = GetACP();
    while (length < static_cast<int>(bytes.size()) && length < limit) {
        const bool lead = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[length])) != 0;
        const int step = lead ? 2 : 1;
        // With size 4 the limit is 3: after one double-byte character length is 2, a second would
        // reach 4, so the loop stops and 2 is returned.
        if (length + step > limit) {
            break;
        }
        length += step;
    }
    std::copy_n(bytes.begin(), length, buffer);
    buffer[length] = '\0';
    return length;
}

std::vector<char> CQuorvelString::GetAsMultiByte() const {
    if (m_text.empty()) {
        return {};
    }
    // Passing the length instead of -1 leaves the terminator out, so the returned vector isn't
    // zero-terminated.
    const int length =
        WideCharToMultiByte(CP_ACP, 0, m_text.c_str(), GetLength(), nullptr, 0, nullptr, nullptr);
    std::vector<char> bytes(static_cast<size_t>(std::max(length, 0)));
    WideCharToMultiByte(CP_ACP, 0, m_text.c_str(), GetLength(), bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
}

void CQuorvelString::GetWindowTextW(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    // The length asked for beforehand can be larger than the text really copied, so the copied
    // count decides.
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    m_text = std::move(text);
}

BOOL CQuorvelString::SetWindowTextW(HWND window) const {
    // The leading :: picks the Windows function, which this member's name would otherwise hide.
    return ::SetWindowTextW(window, c_str());
}

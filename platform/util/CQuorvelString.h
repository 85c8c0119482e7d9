#pragma once

#include <windows.h>

#include <string>
#include <cwctype>
#include <string_view>
#include <vector>

// White space as the program trims it; ASCII, most of every text, is told
// without a call into the runtime.
inline bool IsWhiteSpace(wchar_t ch) {
    if (ch < 0x80) {
        return ch == L' ' || (ch >= L'\t' && ch <= L'\r');
    }
    return std::iswspace(ch) != 0;
}
// The text without white space at either end.
inline std::wstring_view TrimmedText(std::wstring_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}
// Whether the text holds white space alone, as CQuorvelString::IsBlank tells.
bool IsBlankText(std::wstring_view text);

// The program's one string type: UTF-16 with value semantics. Narrow text is
// taken and given in the system code page.
class CQuorvelString {
public:
    CQuorvelString() = default;
    CQuorvelString(const wchar_t* text);
    CQuorvelString(const char* narrowText);
    CQuorvelString(std::wstring_view text) : m_text(text) {}
    CQuorvelString(std::wstring text) : m_text(std::move(text)) {}

    CQuorvelString& operator=(const wchar_t* text);
    CQuorvelString& operator=(const char* narrowText);

    CQuorvelString& operator+=(const CQuorvelString& other);
    CQuorvelString& operator+=(const wchar_t* text);
    CQuorvelString& operator+=(wchar_t ch);
    friend CQuorvelString operator+(CQuorvelString left, const CQuorvelString& right) {
        return left += right;
    }
    friend CQuorvelString operator+(CQuorvelString left, const wchar_t* right) {
        return left += right;
    }
    friend CQuorvelString operator+(CQuorvelString left, wchar_t right) { return left += right; }
    friend bool operator==(const CQuorvelString& a, const CQuorvelString& b) {
        return a.m_text == b.m_text;
    }

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const wchar_t* c_str() const { return m_text.c_str(); }
    operator const wchar_t*() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }
    wchar_t operator[](int index) const { return m_text[static_cast<size_t>(index)]; }

    int Compare(const wchar_t* text) const;
    int CompareNoCase(const wchar_t* text) const;

    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;
    int ReverseFind(wchar_t ch) const;

    CQuorvelString Left(int count) const;
    CQuorvelString Right(int count) const;
    CQuorvelString Mid(int start, int count = -1) const;

    CQuorvelString& TrimLeft();
    CQuorvelString& TrimRight();
    CQuorvelString& TrimLeft(wchar_t ch);
    CQuorvelString& Trim() { return TrimLeft().TrimRight(); }

    int Remove(wchar_t ch);
    int Replace(const wchar_t* oldText, const wchar_t* newText);

    CQuorvelString& MakeLower();
    void Empty() { m_text.clear(); }
    // White space alone counts as blank.
    bool IsBlank() const { return IsBlankText(m_text); }

    // printf-style with %s taking wide strings; the format is the caller's own
    // text, never outside input.
    void Format(const wchar_t* format, ...);

    wchar_t* GetBuffer(int minLength);
    wchar_t* GetBufferSetLength(int length);
    // -1 takes the text up to the first zero.
    void ReleaseBuffer(int newLength = -1);

    // Converts to the system code page, cutting what does not fit; always
    // zero-terminates when size > 0. Returns the bytes written without the zero.
    int GetAsMultiByte(char* buffer, int size) const;
    std::vector<char> GetAsMultiByte() const;

    void GetWindowTextW(HWND window);
    BOOL SetWindowTextW(HWND window) const;

private:
    std::wstring m_text;
};

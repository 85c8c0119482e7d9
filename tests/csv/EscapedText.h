#pragma once

#include <cstdio>
#include <string>

// A value for a failure message: in double quotes, quotes, line breaks and
// non-ASCII characters as code points.
inline std::string EscapedText(const std::wstring& value) {
    std::string escaped;
    for (const wchar_t ch : value) {
        if (ch >= 0x20 && ch < 0x7F && ch != L'"') {
            escaped += static_cast<char>(ch);
        } else {
            char code[12];
            snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(ch));
            escaped += code;
        }
    }
    return "\"" + escaped + "\"";
}

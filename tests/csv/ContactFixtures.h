#pragma once

// The contact files written for these tests from the programs' documented
// column titles and vCard samples; the build copies them beside the tests.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "AppDriver.h"
#include "EscapedText.h"
#include "csv/Contact.h"

inline std::wstring ContactFixture(const std::wstring& name) {
    return BinFolder() + L"\\contacts\\" + name;
}

inline std::string ContactFixtureBytes(const std::wstring& name) {
    std::ifstream file(std::filesystem::path(ContactFixture(name)), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

namespace contacts {
// Readable failures: the values, non-ASCII characters as code points.
inline void PrintTo(const Contact& contact, std::ostream* out) {
    *out << "{" << EscapedText(contact.name) << ", " << EscapedText(contact.faxNumber) << ", "
         << EscapedText(contact.organization) << ", " << EscapedText(contact.phoneNumber) << ", "
         << EscapedText(contact.emailAddress) << ", " << EscapedText(contact.mailbox) << ", groups";
    for (const std::wstring& group : contact.groups) {
        *out << " " << EscapedText(group);
    }
    *out << "}";
}
} // namespace contacts

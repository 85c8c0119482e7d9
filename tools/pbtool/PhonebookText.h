#pragma once

#include "platform/engine/BookFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A book as delimited text, one record a line, in creation order:
//   entry<D>name<D>fax number<D>organization<D>phone number<D>e-mail address<D>mailbox
//   group<D>name<D>member name<D>member fax number<D>member name<D>...
// Fields may be left off at the end of an entry line. Empty lines and lines
// that start with '#' are skipped. D is a tab unless chosen otherwise.
namespace pbtool {

struct TextRecord {
    bool isGroup = false;
    std::wstring name;
    std::wstring fax;
    std::wstring organization;
    std::wstring phone;
    std::wstring email;
    std::wstring mailbox;
    // A group's members as name and fax number pairs.
    std::vector<std::pair<std::wstring, std::wstring>> members;
};

struct BookText {
    std::vector<TextRecord> records;
};

bool ParseBookText(std::wstring_view text, wchar_t delimiter, BookText* book, std::wstring* error);
std::wstring FormatBookText(const BookText& book, wchar_t delimiter);

// Creates the book at path (replacing any file there) and stores the records:
// first every record in order, then the groups' members, so a group may name
// entries that come after it. Returns the engine's error, 0 on success.
int32_t MakeBook(const wchar_t* path, pbengine::BookKind kind, const BookText& book,
                 std::wstring* error);
// Reads every record of a book in creation order.
int32_t ReadBook(const wchar_t* path, BookText* book, pbengine::BookLayout* layout);

const wchar_t* KindName(pbengine::BookKind kind);
bool KindFromName(std::wstring_view name, pbengine::BookKind* kind);

std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);

} // namespace pbtool

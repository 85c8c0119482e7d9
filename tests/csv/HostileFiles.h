#pragma once

// Hostile files and every delimiter choice, for the runs that try to break
// the reader and the import.

#include <random>
#include <string>

#include "csv/CsvFormat.h"

// Every delimiter the dialog offers, and custom ones that overlap.
inline const csv::Delimiters kDelimiterChoices[] = {
    {csv::kCrLf, csv::kComma},
    {csv::kCr, csv::kTab},
    {csv::kFormFeed, csv::kComma},
    {L";", L";"},
    {L"|", L"::"},
    {L"ab", L"aa"},
    {csv::kCrLf, csv::kTab},
    {L"\"", L","},
    {L",", L"\""},
};

// Files made to break the reader: random bytes, broken and mixed encodings,
// NULs, lone surrogates, unbalanced quotes, huge lines, with every choice.
inline std::string HostileFile(std::mt19937& random) {
    const auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    static const std::string pieces[] = {"\"",
                                         "\"\"",
                                         ",",
                                         "\t",
                                         "\r",
                                         "\n",
                                         "\r\n",
                                         "\f",
                                         ";",
                                         "|",
                                         "::",
                                         "ab",
                                         "aa",
                                         "Ann",
                                         "123",
                                         std::string(1, '\0'),
                                         "\xFF",
                                         "\xC3",
                                         "\xE2\x82",
                                         "\xED\xA0\x80",
                                         "\xF0\x9F\x93",
                                         "\xEF\xBB\xBF",
                                         "\xFF\xFE",
                                         "\xFE\xFF",
                                         std::string("\x00\xD8", 2),
                                         std::string("\x00\xDC", 2),
                                         " ",
                                         "\xD7\xA9"};
    std::string bytes;
    switch (pick(8)) {
    case 0: // random bytes
        for (size_t length = pick(300); length > 0; --length) {
            bytes += static_cast<char>(random());
        }
        break;
    case 1: { // a huge line
        const std::string piece = pieces[pick(std::size(pieces))];
        bytes.assign(20000 + pick(100000), 'x');
        bytes.insert(pick(bytes.size()), piece);
        break;
    }
    default: // hostile pieces in random order
        for (size_t count = pick(80); count > 0; --count) {
            bytes += pieces[pick(std::size(pieces))];
        }
    }
    return bytes;
}

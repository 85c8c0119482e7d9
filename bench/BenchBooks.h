/*
 * Builds phone books of a chosen size for timing: mostly single entries, with groups at regular
 * places between them.
 */
#pragma once

// The books the benchmarks time the program on.

#include <array>
#include <random>
#include <string>

#include "tools/pbtool/PhonebookText.h"

// A full book: names in no particular order, a few of them groups.
inline pbtool::BookText FullBook(size_t count) {
    static const std::array<const wchar_t*, 12> kFirst = {L"Anna", L"ben",   L"Carla", L"dieter",
                                                          L"Emil", L"frank", L"Greta", L"hans",
                                                          L"Ida",  L"jonas", L"Karl",  L"lena"};
    static const std::array<const wchar_t*, 8> kLast = {
        L"Meyer", L"schulz", L"Wagner", L"becker", L"Hoffmann", L"koch", L"Richter", L"klein"};
    // The fixed seed repeats the sequence, so different runs time the same book.
    std::mt19937 random(2500);
    pbtool::BookText book;
    for (size_t i = 0; i < count; ++i) {
        pbtool::TextRecord record;
        // The index keeps the names distinct, as the lists give only 12 * 8 = 96 pairs.
        record.name = std::wstring(kLast[random() % kLast.size()]) + L" " +
                      kFirst[random() % kFirst.size()] + L" " + std::to_wstring(i);
        // Records 0, 50, 100 and so on are groups without fax, organization or email: 2500 records
        // hold 50.
        if (i % 50 == 0) {
            record.isGroup = true;
        } else {
            // Three digits, 100 to 999, then seven, 1000000 to 9999999.
            record.fax = L"+49 " + std::to_wstring(random() % 900 + 100) + L" " +
                         std::to_wstring(random() % 9000000 + 1000000);
            record.organization = L"Organization " + std::to_wstring(i % 97);
            record.email = L"user" + std::to_wstring(i) + L"@example.com";
        }
        book.records.push_back(record);
    }
    return book;
}

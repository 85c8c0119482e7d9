#pragma once

// Files and books as the benchmarks prepare them and measure against them.

#include <windows.h>

#include <string>

#include "document/Phonebook.h"
#include "tools/pbtool/PhonebookText.h"

// The yardstick of the exchange benchmarks: the bytes in one write, flushed
// once when asked.
inline void WriteBytes(const std::wstring& path, const std::string& bytes, bool flush) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (flush) {
        FlushFileBuffers(file);
    }
    CloseHandle(file);
}

// Opens the book as the main window does and fills the document's list.
inline bool OpenBook(CPhonebook& book, const std::wstring& path) {
    book.Database().useWide = true;
    book.Database().isCurrentFormat = true;
    if (!book.Database().Open(path.c_str(), 0, 0)) {
        return false;
    }
    book.Reload(true);
    return true;
}

// Makes the book with those records in a new file and opens it. A book made
// again over an old file keeps that file's size, which would swell the write
// it is measured against.
inline bool OpenNewBook(CPhonebook& book, const std::wstring& path,
                        const pbtool::BookText& records = {}) {
    book.CloseBook();
    DeleteFileW(path.c_str());
    std::wstring error;
    pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current, records, &error);
    return OpenBook(book, path);
}

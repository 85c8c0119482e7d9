/*
 * Declares a non-copyable holder, so that no two objects close the same handle.
 */
#pragma once

#include <windows.h>

// Owns one open printer handle.
class Printer {
public:
    Printer() = default;
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    bool CreateHandle(const wchar_t* printerName);
    // The object keeps ownership; callers must not close it.
    HANDLE GetPrinterHandle(bool flag) const;

private:
    HANDLE m_handle = nullptr;
};

/*
 * Opens a printer by name and closes it when another is requested or the object ends.
 */
#include "platform/util/Printer.h"

#include <winspool.h>

Printer::~Printer() {
    if (m_handle != nullptr) {
        ClosePrinter(m_handle);
    }
}

bool Printer::CreateHandle(const wchar_t* printerName) {
    if (m_handle != nullptr) {
        ClosePrinter(m_handle);
        m_handle = nullptr;
    }
    // OpenPrinterW takes a null name as the local print server, so it is refused here.
    if (printerName == nullptr || *printerName == L'\0') {
        return false;
    }
    return OpenPrinterW(const_cast<wchar_t*>(printerName), &m_handle, nullptr) != FALSE;
}

HANDLE Printer::GetPrinterHandle(bool) const {
    return m_handle;
}

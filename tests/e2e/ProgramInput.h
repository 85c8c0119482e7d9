#pragma once

// What the end-to-end tests do to the running program's dialogs from outside,
// and how they read its book afterwards.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "tools/pbtool/PhonebookText.h"

// A text of the English library, as the program shows it by default.
inline std::wstring English(UINT id) {
    LoadTextLibraryForTests(L"ENU");
    return LoadText(id).str();
}

inline pbtool::TextRecord Entry(const wchar_t* name, const wchar_t* fax) {
    pbtool::TextRecord record;
    record.name = name;
    record.fax = fax;
    return record;
}

inline std::wstring BookAsText(const std::wstring& path) {
    pbtool::BookText book;
    pbengine::BookLayout layout{};
    EXPECT_EQ(pbtool::ReadBook(path.c_str(), &book, &layout), 0);
    return pbtool::FormatBookText(book, L'|');
}

// Selects the field's text and types the keys over it, as after a Tab.
inline void TypeInto(HWND dialog, int id, const std::wstring& keys) {
    HWND field = GetDlgItem(dialog, id);
    SendMessageW(field, EM_SETSEL, 0, -1);
    for (wchar_t key : keys) {
        SendMessageW(field, WM_CHAR, key, 1);
    }
}

// Waits until the dialog has gone.
inline bool Gone(HWND window) {
    for (int tries = 0; tries < 100 && IsWindow(window); ++tries) {
        Sleep(50);
    }
    return !IsWindow(window);
}

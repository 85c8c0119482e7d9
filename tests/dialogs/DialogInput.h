#pragma once

// What a user does in a dialog, sent as the dialog would get it, and the book
// file's bytes to compare before and after.

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string FileBytes(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Tabs into the field, which selects its text, and types the keys over it.
inline void TypeInto(HWND dialog, int id, const std::wstring& keys) {
    HWND field = GetDlgItem(dialog, id);
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
    for (wchar_t key : keys) {
        SendMessageW(field, WM_CHAR, key, 1);
    }
}

// Tab to the next control.
inline void Leave(HWND dialog) {
    SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
}

// A click: a disabled or hidden button takes none. Whether it was taken.
inline bool Press(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (!IsWindowEnabled(button) || !IsWindowVisible(button)) {
        return false;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

// Ctrl and the key, as the message loop translates them for the focused control.
inline void PressControlKey(HWND window, HACCEL accelerators, HWND focus, WORD key) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG message{focus, WM_KEYDOWN, key, 1, 0, {}};
    TranslateAcceleratorW(window, accelerators, &message);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

inline void DoubleClick(HWND dialog, int listId, int row) {
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = GetDlgItem(dialog, listId);
    click.hdr.idFrom = static_cast<UINT_PTR>(listId);
    click.hdr.code = NM_DBLCLK;
    click.iItem = row;
    SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(listId), reinterpret_cast<LPARAM>(&click));
}

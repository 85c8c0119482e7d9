#pragma once

#include <windows.h>
#include <commctrl.h>

// A visible window with a report-style list view as its child, for the
// document to fill; destroyed at the end. With LVS_OWNERDATA among the extra
// styles the list holds no items, as the main window's does; nothing here
// answers its requests, so only what does not paint is timed on it.
class ListHost {
public:
    ListHost(const wchar_t* title, int listId, DWORD extraListStyle = 0) {
        m_window = CreateWindowExW(0, L"STATIC", title, WS_POPUP | WS_VISIBLE, 0, 0, 600, 400,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                        WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | extraListStyle, 0,
                        0, 580, 380, m_window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(listId)),
                        GetModuleHandleW(nullptr), nullptr);
    }
    ~ListHost() { DestroyWindow(m_window); }
    ListHost(const ListHost&) = delete;
    ListHost& operator=(const ListHost&) = delete;
    HWND Window() const { return m_window; }

private:
    HWND m_window = nullptr;
};

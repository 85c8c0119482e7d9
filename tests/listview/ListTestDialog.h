#pragma once

#include <windows.h>

#include <map>
#include <vector>

class ListViewUIControl;

// A modeless dialog made from an in-memory template with report-style list
// views side by side, one for each control id, with the extra styles given.
// Like the program's dialogs it hands each list's WM_NOTIFY to the list
// control routed for it, a list view's requests for its items first.
class ListTestDialog {
public:
    explicit ListTestDialog(const std::vector<int>& listIds, DWORD listStyle = 0);
    ~ListTestDialog();
    ListTestDialog(const ListTestDialog&) = delete;
    ListTestDialog& operator=(const ListTestDialog&) = delete;

    HWND Window() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    void Route(int id, ListViewUIControl* list) { m_routes[id] = list; }
    // What the dialog procedure answered for the last routed notification.
    bool LastNotifyHandled() const { return m_lastHandled; }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    std::map<int, ListViewUIControl*> m_routes;
    bool m_lastHandled = false;
};

#pragma once

// The real main window, made as start-up makes it, on a book of the test's
// folder: for tests of the window and of the dialogs it opens.

#include <windows.h>
#include <commctrl.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "AppDriver.h"
#include "mainwindow/PhoneBookDlg.h"
#include "resources/resource.h"
#include "storage/DatabaseTestSupport.h"

class MainWindowOnBookTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        SetWindowLongPtrW(m_owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LastingOwnerProc));
    }

    void TearDown() override {
        Close();
        DatabaseTest::TearDown();
    }

    // As the user closes it: the book is closed and the window goes.
    void Close() {
        if (m_window != nullptr && IsWindow(m_window)) {
            SendMessageW(m_window, WM_CLOSE, 0, 0);
            DestroyWindow(m_window);
        }
        m_window = nullptr;
        m_dialog.reset();
    }

    // A new main window with the start-up options, shown.
    void StartMainWindow(const std::wstring& bookPath, bool readOnly, bool fileLocked) {
        Close();
        StartupOptions options;
        options.bookPath = CQuorvelString(bookPath.c_str());
        options.readOnly = readOnly;
        options.fileLocked = fileLocked;
        m_dialog = std::make_unique<CPhoneBookDlg>();
        m_dialog->SetStartupOptions(options);
        m_window = m_dialog->CreateModeless(m_owner, IDD_MAIN);
        ASSERT_NE(m_window, nullptr);
        ShowWindow(m_window, SW_SHOW);
    }

    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    HWND List() const { return Item(IDC_PHONEBOOK_LIST); }

    void SelectRows(std::initializer_list<int> rows) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (int row : rows) {
            ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
        }
        PumpMessagesFor(20);
    }

    std::unique_ptr<CPhoneBookDlg> m_dialog;
    HWND m_window = nullptr;

private:
    // The main window asks its owner to end the message loop when it closes;
    // this owner outlives several windows.
    static LRESULT CALLBACK LastingOwnerProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
        return message == WM_CLOSE ? 0 : DefWindowProcW(window, message, wParam, lParam);
    }
};

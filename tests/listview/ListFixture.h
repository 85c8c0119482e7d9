#pragma once

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "listview/ListTestDialog.h"
#include "mainwindow/ListViewUIControl.h"

// One row as the user sees it and the number it carries.
struct ListRow {
    int number = 0;
    std::wstring name;
    std::wstring fax;
    bool operator==(const ListRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ListRow& row) {
    std::string name(row.name.begin(), row.name.end());
    std::string fax(row.fax.begin(), row.fax.end());
    return out << "{" << row.number << ", \"" << name << "\", \"" << fax << "\"}";
}

// The two kinds of list view the control serves: one that holds its items,
// and one that asks for them (as the main window's does).
inline const DWORD kListStyles[] = {0, LVS_OWNERDATA};

inline std::string ListStyleName(const testing::TestParamInfo<DWORD>& info) {
    return info.param == LVS_OWNERDATA ? "AskingForItems" : "HoldingItems";
}

// A dialog on the virtual display with two real list views (the book list and
// a second one), each wrapped by its list control with name and fax columns.
class ListFixture : public testing::Test {
protected:
    static constexpr int kListId = 1045;
    static constexpr int kOtherListId = 1046;

    // The extra style of both list views.
    virtual DWORD ListStyle() const { return 0; }

    void SetUp() override {
        m_dialog =
            std::make_unique<ListTestDialog>(std::vector<int>{kListId, kOtherListId}, ListStyle());
        ASSERT_NE(m_dialog->Window(), nullptr);
        list = std::make_unique<ListViewUIControl>(kListId);
        other = std::make_unique<ListViewUIControl>(kOtherListId);
        for (ListViewUIControl* control : {list.get(), other.get()}) {
            ASSERT_TRUE(control->AttachToDialog(m_dialog->Window()));
            m_dialog->Route(control->ControlId(), control);
            control->InsertColumn(0, L"Name", 50);
            control->InsertColumn(1, L"Fax number", 50);
        }
    }

    void TearDown() override {
        // As the program's dialogs do: the list controls go before the window.
        list.reset();
        other.reset();
        m_dialog.reset();
    }

    // With redrawing off, as the program fills its lists: a visible list that
    // redraws after every row is slow under Wine.
    static void Fill(ListViewUIControl& control, const std::vector<ListRow>& rows) {
        control.SetRedraw(false);
        for (const ListRow& row : rows) {
            const int index = control.InsertItem(row.number, false);
            control.SetItemText(index, 0, row.name.c_str(), false);
            control.SetItemText(index, 1, row.fax.c_str(), false);
        }
        control.SetRedraw(true);
    }

    // The texts as the list view itself shows them.
    static std::vector<ListRow> Rows(const ListViewUIControl& control) {
        std::vector<ListRow> rows;
        HWND window = control.ListWindow();
        for (int index = 0; index < ListView_GetItemCount(window); ++index) {
            wchar_t name[260] = L"";
            wchar_t fax[260] = L"";
            ListView_GetItemText(window, index, 0, name, 260);
            ListView_GetItemText(window, index, 1, fax, 260);
            rows.push_back({control.GetItemNumber(index), name, fax});
        }
        return rows;
    }

    static void Select(const ListViewUIControl& control, int index) {
        ListView_SetItemState(control.ListWindow(), index, LVIS_SELECTED, LVIS_SELECTED);
    }

    static bool IsSelected(const ListViewUIControl& control, int index) {
        return (ListView_GetItemState(control.ListWindow(), index, LVIS_SELECTED) &
                LVIS_SELECTED) != 0;
    }

    ListTestDialog& Dialog() { return *m_dialog; }

    std::unique_ptr<ListViewUIControl> list;
    std::unique_ptr<ListViewUIControl> other;

private:
    std::unique_ptr<ListTestDialog> m_dialog;
};

// A fixture run on both kinds of list view.
class BothListKinds : public ListFixture, public testing::WithParamInterface<DWORD> {
protected:
    DWORD ListStyle() const override { return GetParam(); }
};

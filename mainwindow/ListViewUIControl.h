#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/Observer.h"
#include "controls/WindowSubclasser.h"
#include "platform/util/CQuorvelString.h"

// Wraps one report-style list view of a dialog. Each item carries a stored
// number (its item data) by which its owner finds the record again. The list
// decodes its own notifications into three facts and tells its observers,
// which read the facts back from it while being told.
//
// The dialog owns both the list view window and this object; it hands
// WM_NOTIFY to OnNotify. The list view keeps its own window procedure: this
// class never subclasses it.
//
// A list view made with LVS_OWNERDATA holds no items: this object keeps them
// and the list view asks for what it shows, so that filling a long list costs
// what is visible. The dialog then hands the list view's requests to
// AnswerRequest first. Selection and focus stay with the list view, and follow
// their items by number when the items move.
class ListViewUIControl : public ObserverSubject, public WindowSubclasser {
public:
    // What GetItemNumber answers for an item that cannot be read.
    static constexpr int kNoNumber = 0xFFFF;
    // The columns whose texts an item carries: every column a phonebook row can have.
    static constexpr size_t kTextColumns = 6;

    // An item as AppendItems takes it.
    struct Item {
        int number = 0;
        std::array<std::wstring, kTextColumns> texts;
    };

    explicit ListViewUIControl(int controlId);
    ~ListViewUIControl() override = default;

    // Finds the list view in `dialog`, gives it full-row selection and grid
    // lines, empties it and takes the base width for percentage columns.
    // False when the dialog has no such control.
    bool AttachToDialog(HWND dialog);

    void SetRedraw(bool on);

    // Appends an item that carries only its number; returns its index or -1.
    // With a text, column 0 shows it at once.
    int InsertItem(int number, bool update, const wchar_t* text = nullptr);
    // Appends up to `count` items, each filled in by `make`, which returns
    // false to leave one out. A list that holds its own items changes its
    // count once for all of them.
    void AppendItems(size_t count, const std::function<bool(Item&)>& make);
    // The same after emptying the list.
    void ReplaceItems(size_t count, const std::function<bool(Item&)>& make);
    // False when there is no item at the index.
    bool DeleteItem(int index);
    bool SetItemText(int index, int subItem, const wchar_t* text, bool update);
    // The first selected item at or after `start`, or -1.
    int GetNextSelected(int start) const;
    // The first item carrying `number`, or -1.
    int FindByNumber(int number) const;
    void DeselectAll();
    // Adds a column at `index`, percent of the base width wide, or as wide as
    // its header and texts when percent is 0. Returns the new column's index or -1.
    int InsertColumn(int index, const wchar_t* text, int percent);
    void DeleteAllItems();
    // The item's number, kNoNumber when there is no such item.
    int GetItemNumber(int index) const;
    // Copies at most maxChars - 1 characters and the zero into `text`; on
    // failure `text` is left empty.
    bool GetItemText(int index, int subItem, wchar_t* text, int maxChars) const;
    // The same into a string: at most maxChars - 1 characters.
    CQuorvelString GetItemText(int index, int subItem, int maxChars) const;
    // The same as a view: of the held text itself, or of a copy read into
    // `storage`; valid until either changes.
    std::wstring_view GetItemText(int index, int subItem, int maxChars,
                                  std::wstring& storage) const;
    // Puts a copy of the item (number, texts of columns 0 to 5) at the top of
    // `target`; returns the copy's index there, or -1.
    int CopyItemTo(int index, ListViewUIControl& target) const;
    void DeleteSelected();
    // -1 when no list view is attached.
    int GetColumnCount() const;
    // Orders the items by the column's texts, group brackets left out, case
    // ignored, on their first 49 characters.
    void SortItems(int column, bool descending);
    int ItemCount() const;

    // Decodes a list notification; true when it was a selection change or a
    // double click. Observers are told of those and of column clicks.
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam);
    // For a list view that holds no items: answers its requests for an item's
    // texts and number and its searches by text; for either kind, asks to be
    // spared a notification for each item when the list is emptied. True when
    // the notification was such a request; `result` is then the answer for the
    // dialog to return.
    bool AnswerRequest(const NMHDR* header, LRESULT& result);
    bool HoldsItems() const { return m_holdsItems; }

    // What the last decoded notification was; observers read these.
    bool WasDoubleClicked() const { return m_doubleClicked; }
    bool WasSelectionChanged() const { return m_selectionChanged; }
    bool WasColumnClicked() const { return m_columnClicked; }
    int ClickedColumn() const { return m_clickedColumn; }

    int ControlId() const { return m_controlId; }
    HWND ListWindow() const { return m_list; }
    HWND DialogWindow() const { return m_dialog; }
    int BaseWidth() const { return m_baseWidth; }

private:
    // Puts the item first in this list.
    int InsertAtTop(const Item& item);
    // Items that move keep their selection and focus by number.
    void ReorderHeldItems(const std::function<void()>& reorder);
    int FindHeldItem(int start, const LVFINDINFOW& find) const;
    const Item* HeldItem(int index) const;
    void SetHeldCount();

    int m_controlId;
    HWND m_list = nullptr;
    HWND m_dialog = nullptr;
    int m_baseWidth = 0;
    bool m_doubleClicked = false;
    bool m_selectionChanged = false;
    bool m_columnClicked = false;
    int m_clickedColumn = 0;
    // The list view was made with LVS_OWNERDATA; m_items are its items.
    bool m_holdsItems = false;
    std::vector<Item> m_items;
};

// How two item texts order: brackets removed, case ignored, only the first 49
// characters count. Negative when `first` goes before `second`.
int CompareItemTexts(const wchar_t* first, const wchar_t* second);

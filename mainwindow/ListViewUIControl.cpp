#include "mainwindow/ListViewUIControl.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string>
#include <unordered_map>

namespace {

// Texts compare on this many characters; group names count with their brackets.
constexpr int kCompareChars = 49;
// Room for one text to be copied to another list.
constexpr int kCopyChars = 260;
// Columns copied along with an item: every column a phonebook row can have.
constexpr int kLastCopiedSubItem = 5;

// One item's text as the compare rules see it: brackets removed from its
// first kCompareChars characters.
using SortKey = std::wstring;

SortKey MakeSortKey(const wchar_t* text) {
    SortKey key;
    for (int i = 0; i < kCompareChars && text[i] != L'\0'; ++i) {
        if (text[i] != L'[' && text[i] != L']') {
            key += text[i];
        }
    }
    return key;
}

int CompareKeys(const SortKey& first, const SortKey& second) {
    // The same ordinal, case-blind order as CQuorvelString::CompareNoCase.
    const int result = CompareStringOrdinal(first.data(), static_cast<int>(first.size()),
                                            second.data(), static_cast<int>(second.size()), TRUE);
    return result == 0 ? 0 : result - CSTR_EQUAL;
}

// Every item's key, read once before the sort and found by the item's number,
// so that a compare costs no search of the list.
struct SortRequest {
    std::unordered_map<LPARAM, SortKey> keys;
    bool descending = false;

    const SortKey& KeyOf(LPARAM number) const noexcept {
        static const SortKey kNone;
        const auto found = keys.find(number);
        return found == keys.end() ? kNone : found->second;
    }
};

// The list view hands in the two items' numbers.
int CALLBACK CompareByNumber(LPARAM first, LPARAM second, LPARAM sortRequest) {
    const auto& request = *reinterpret_cast<const SortRequest*>(sortRequest);
    const SortKey& firstKey = request.KeyOf(first);
    const SortKey& secondKey = request.KeyOf(second);
    return request.descending ? CompareKeys(secondKey, firstKey) : CompareKeys(firstKey, secondKey);
}

} // namespace

int CompareItemTexts(const wchar_t* first, const wchar_t* second) {
    return CompareKeys(MakeSortKey(first), MakeSortKey(second));
}

ListViewUIControl::ListViewUIControl(int controlId) : m_controlId(controlId) {}

bool ListViewUIControl::AttachToDialog(HWND dialog) {
    m_dialog = dialog;
    m_list = GetDlgItem(dialog, m_controlId);
    if (m_list == nullptr) {
        return false;
    }
    ListView_SetExtendedListViewStyleEx(m_list, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    ListView_DeleteAllItems(m_list);
    m_baseWidth = LOWORD(ListView_ApproximateViewRect(m_list, -1, -1, 1));
    return true;
}

void ListViewUIControl::SetRedraw(bool on) {
    SendMessageW(m_list, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    if (on) {
        InvalidateRect(m_list, nullptr, TRUE);
    }
}

int ListViewUIControl::InsertItem(int number, bool update, const wchar_t* text) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    // Past the end appends, without asking the list for its count.
    item.iItem = INT_MAX;
    item.lParam = number;
    if (text != nullptr) {
        item.mask |= LVIF_TEXT;
        item.pszText = const_cast<wchar_t*>(text);
    }
    const int index = ListView_InsertItem(m_list, &item);
    if (update && index >= 0) {
        ListView_Update(m_list, index);
    }
    return index;
}

bool ListViewUIControl::SetItemText(int index, int subItem, const wchar_t* text, bool update) {
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = const_cast<wchar_t*>(text);
    const bool done = SendMessageW(m_list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(&item)) != FALSE;
    if (update) {
        ListView_Update(m_list, index);
    }
    return done;
}

int ListViewUIControl::GetNextSelected(int start) const {
    // The list view searches after the index it is given.
    return ListView_GetNextItem(m_list, std::max(start, 0) - 1, LVNI_SELECTED);
}

int ListViewUIControl::FindByNumber(int number) const {
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = number;
    return static_cast<int>(SendMessageW(m_list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(&find)));
}

void ListViewUIControl::DeselectAll() {
    // Index -1 changes every item at once.
    ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
}

int ListViewUIControl::InsertColumn(int index, const wchar_t* text, int percent) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t*>(text);
    column.iSubItem = index;
    const int inserted = static_cast<int>(SendMessageW(
        m_list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
    if (inserted < 0) {
        return -1;
    }
    ListView_SetColumnWidth(m_list, inserted, LVSCW_AUTOSIZE_USEHEADER);
    if (m_baseWidth == 0) {
        m_baseWidth = ListView_GetColumnWidth(m_list, inserted);
    }
    ListView_SetColumnWidth(m_list, inserted,
                            percent == 0 ? LVSCW_AUTOSIZE_USEHEADER : percent * m_baseWidth / 100);
    return inserted;
}

void ListViewUIControl::DeleteAllItems() {
    // Disabled meanwhile so that no click lands on an item being removed;
    // disabling takes the focus away, so it is given back.
    const bool hadFocus = m_list != nullptr && GetFocus() == m_list;
    EnableWindow(m_list, FALSE);
    ListView_DeleteAllItems(m_list);
    EnableWindow(m_list, TRUE);
    if (hadFocus) {
        SetFocus(m_list);
    }
}

int ListViewUIControl::GetItemNumber(int index) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageW(m_list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) {
        return kNoNumber;
    }
    return static_cast<int>(item.lParam);
}

bool ListViewUIControl::GetItemText(int index, int subItem, wchar_t* text, int maxChars) const {
    if (text == nullptr || maxChars <= 0) {
        return false;
    }
    text[0] = L'\0';
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.iSubItem = subItem;
    item.pszText = text;
    item.cchTextMax = maxChars;
    if (!SendMessageW(m_list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) {
        text[0] = L'\0';
        return false;
    }
    // The list view may answer with a pointer to its own copy instead.
    if (item.pszText != text) {
        if (item.pszText == nullptr || item.pszText == LPSTR_TEXTCALLBACKW) {
            text[0] = L'\0';
        } else {
            lstrcpynW(text, item.pszText, maxChars);
        }
    }
    return true;
}

CQuorvelString ListViewUIControl::GetItemText(int index, int subItem, int maxChars) const {
    CQuorvelString text;
    if (maxChars > 0) {
        GetItemText(index, subItem, text.GetBuffer(maxChars), maxChars);
        text.ReleaseBuffer();
    }
    return text;
}

int ListViewUIControl::CopyItemTo(int index, ListViewUIControl& target) const {
    if (index < 0 || index >= ItemCount()) {
        return -1;
    }
    std::array<wchar_t, kCopyChars> text;
    GetItemText(index, 0, text.data(), static_cast<int>(text.size()));
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = text.data();
    item.lParam = GetItemNumber(index);
    const int copied = ListView_InsertItem(target.m_list, &item);
    if (copied < 0) {
        return -1;
    }
    for (int subItem = 1; subItem <= kLastCopiedSubItem; ++subItem) {
        GetItemText(index, subItem, text.data(), static_cast<int>(text.size()));
        target.SetItemText(copied, subItem, text.data(), false);
    }
    return copied;
}

void ListViewUIControl::DeleteSelected() {
    // From the end, so that the indexes still to visit stay valid.
    for (int index = ItemCount() - 1; index >= 0; --index) {
        if (ListView_GetItemState(m_list, index, LVIS_SELECTED) & LVIS_SELECTED) {
            ListView_DeleteItem(m_list, index);
        }
    }
}

int ListViewUIControl::GetColumnCount() const {
    if (m_list == nullptr) {
        return -1;
    }
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    int count = 0;
    while (SendMessageW(m_list, LVM_GETCOLUMNW, static_cast<WPARAM>(count),
                        reinterpret_cast<LPARAM>(&column))) {
        ++count;
    }
    return count;
}

void ListViewUIControl::SortItems(int column, bool descending) {
    // The list view's sort hands the compare routine the items' numbers. An
    // index-based sort cannot be used: some list views sort a private copy and
    // pass positions in it, which no longer match the items that LVM_GETITEM
    // reads. So each key is read here once and looked up by number; when two
    // items share a number, the first one's text counts for both, as when the
    // compare routine looked the items up in the list.
    try {
        SortRequest request;
        request.descending = descending;
        const int count = ItemCount();
        request.keys.reserve(static_cast<size_t>(count));
        std::array<wchar_t, kCompareChars + 1> text;
        for (int index = 0; index < count; ++index) {
            GetItemText(index, column, text.data(), static_cast<int>(text.size()));
            request.keys.try_emplace(GetItemNumber(index), MakeSortKey(text.data()));
        }
        SendMessageW(m_list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&request),
                     reinterpret_cast<LPARAM>(&CompareByNumber));
    } catch (const std::bad_alloc&) {
        // Out of memory for the keys: the rows stay in their order.
    }
}

int ListViewUIControl::ItemCount() const {
    return m_list == nullptr ? 0 : ListView_GetItemCount(m_list);
}

bool ListViewUIControl::OnNotify(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY || lParam == 0) {
        return false;
    }
    m_doubleClicked = false;
    m_selectionChanged = false;
    m_columnClicked = false;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom != m_list) {
        return false;
    }
    bool handled = false;
    switch (header->code) {
    case LVN_ITEMCHANGED: {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (change->uChanged == LVIF_STATE &&
            ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) != 0) {
            m_selectionChanged = true;
            Notify();
            handled = true;
        }
        break;
    }
    case NM_DBLCLK:
        m_doubleClicked = true;
        Notify();
        handled = true;
        break;
    case LVN_COLUMNCLICK: {
        const auto* click = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (click->iItem == -1) {
            m_columnClicked = true;
            m_clickedColumn = click->iSubItem;
            Notify();
        }
        break;
    }
    default:
        break;
    }
    return handled;
}

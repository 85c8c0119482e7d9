#include "mainwindow/ListViewUIControl.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// Texts compare on this many characters; group names count with their brackets.
constexpr int kCompareChars = 49;
// Room for one text to be copied to another list.
constexpr int kCopyChars = 260;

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
    m_items.clear();
    if (m_list == nullptr) {
        return false;
    }
    m_holdsItems = (GetWindowLongPtrW(m_list, GWL_STYLE) & LVS_OWNERDATA) != 0;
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

const ListViewUIControl::Item* ListViewUIControl::HeldItem(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_items.size()
               ? &m_items[static_cast<size_t>(index)]
               : nullptr;
}

void ListViewUIControl::SetHeldCount() {
    // Telling a list that draws its count costs a redraw of it, even unchanged.
    const int count = static_cast<int>(m_items.size());
    if (ListView_GetItemCount(m_list) != count) {
        ListView_SetItemCountEx(m_list, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    }
}

int ListViewUIControl::InsertItem(int number, bool update, const wchar_t* text) {
    if (m_holdsItems) {
        Item& item = m_items.emplace_back();
        item.number = number;
        item.texts[0] = text != nullptr ? text : L"";
        SetHeldCount();
        const int index = static_cast<int>(m_items.size()) - 1;
        if (update) {
            ListView_Update(m_list, index);
        }
        return index;
    }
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

void ListViewUIControl::AppendItems(size_t count, const std::function<bool(Item&)>& make) {
    if (m_holdsItems) {
        m_items.reserve(m_items.size() + count);
        for (size_t i = 0; i < count; ++i) {
            Item& item = m_items.emplace_back();
            if (!make(item)) {
                m_items.pop_back();
            }
        }
        SetHeldCount();
        return;
    }
    // Room for all of them at once, not one by one.
    ListView_SetItemCountEx(m_list, ItemCount() + static_cast<int>(count), LVSICF_NOINVALIDATEALL);
    Item item;
    for (size_t i = 0; i < count; ++i) {
        item.number = 0;
        for (std::wstring& text : item.texts) {
            text.clear();
        }
        if (!make(item)) {
            continue;
        }
        const int index = InsertItem(item.number, false, item.texts[0].c_str());
        for (size_t subItem = 1; index >= 0 && subItem < kTextColumns; ++subItem) {
            if (!item.texts[subItem].empty()) {
                SetItemText(index, static_cast<int>(subItem), item.texts[subItem].c_str(), false);
            }
        }
    }
}

bool ListViewUIControl::DeleteItem(int index) {
    if (index < 0 || index >= ItemCount()) {
        return false;
    }
    const bool deleted = ListView_DeleteItem(m_list, index) != FALSE;
    if (deleted && m_holdsItems) {
        m_items.erase(m_items.begin() + index);
    }
    return deleted;
}

bool ListViewUIControl::SetItemText(int index, int subItem, const wchar_t* text, bool update) {
    if (m_holdsItems) {
        if (HeldItem(index) == nullptr || subItem < 0 ||
            static_cast<size_t>(subItem) >= kTextColumns) {
            return false;
        }
        m_items[static_cast<size_t>(index)].texts[static_cast<size_t>(subItem)] =
            text != nullptr ? text : L"";
        // As a list view that holds its texts redraws a changed one.
        ListView_RedrawItems(m_list, index, index);
        if (update) {
            ListView_Update(m_list, index);
        }
        return true;
    }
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
    if (m_holdsItems) {
        const auto found = std::find_if(m_items.begin(), m_items.end(), [number](const Item& item) {
            return item.number == number;
        });
        return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
    }
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = number;
    return static_cast<int>(SendMessageW(m_list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(&find)));
}

void ListViewUIControl::DeselectAll() {
    // Only the items that are selected or focused change: asking for every
    // item of a long list costs a visit to each, and so does looking for the
    // selected ones where there are none.
    const bool anySelected = ListView_GetSelectedCount(m_list) > 0;
    for (int index = anySelected ? ListView_GetNextItem(m_list, -1, LVNI_SELECTED) : -1; index >= 0;
         index = ListView_GetNextItem(m_list, index, LVNI_SELECTED)) {
        ListView_SetItemState(m_list, index, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    const int focused = ListView_GetNextItem(m_list, -1, LVNI_FOCUSED);
    if (focused >= 0) {
        ListView_SetItemState(m_list, focused, 0, LVIS_FOCUSED);
    }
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

void ListViewUIControl::ReplaceItems(size_t count, const std::function<bool(Item&)>& make) {
    if (!m_holdsItems) {
        DeleteAllItems();
        AppendItems(count, make);
        return;
    }
    // The count changes once, to the new one, and the list goes back to its
    // top as one that empties itself does: a change of count redraws its
    // scroll bars, which costs Wine more than the whole fill.
    DeselectAll();
    if (ListView_GetItemCount(m_list) > 0) {
        ListView_EnsureVisible(m_list, 0, FALSE);
    }
    m_items.clear();
    AppendItems(count, make);
    InvalidateRect(m_list, nullptr, FALSE);
}

void ListViewUIControl::DeleteAllItems() {
    // Disabled meanwhile so that no click lands on an item being removed;
    // disabling takes the focus away, so it is given back.
    const bool hadFocus = m_list != nullptr && GetFocus() == m_list;
    EnableWindow(m_list, FALSE);
    ListView_DeleteAllItems(m_list);
    m_items.clear();
    EnableWindow(m_list, TRUE);
    if (hadFocus) {
        SetFocus(m_list);
    }
}

int ListViewUIControl::GetItemNumber(int index) const {
    if (m_holdsItems) {
        const Item* held = HeldItem(index);
        return held != nullptr ? held->number : kNoNumber;
    }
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
    if (m_holdsItems) {
        const Item* held = HeldItem(index);
        if (held == nullptr || subItem < 0 || static_cast<size_t>(subItem) >= kTextColumns) {
            return false;
        }
        lstrcpynW(text, held->texts[static_cast<size_t>(subItem)].c_str(), maxChars);
        return true;
    }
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
    std::wstring storage;
    return CQuorvelString(GetItemText(index, subItem, maxChars, storage));
}

std::wstring_view ListViewUIControl::GetItemText(int index, int subItem, int maxChars,
                                                 std::wstring& storage) const {
    if (maxChars <= 0) {
        return {};
    }
    if (m_holdsItems) {
        // Read in place: a long list's export reads every row.
        const Item* held = HeldItem(index);
        if (held == nullptr || subItem < 0 || static_cast<size_t>(subItem) >= kTextColumns) {
            return {};
        }
        // Up to the first zero, as the list view shows it.
        const std::wstring_view text = held->texts[static_cast<size_t>(subItem)];
        return text.substr(0, std::min(text.find(L'\0'), static_cast<size_t>(maxChars - 1)));
    }
    storage.resize(static_cast<size_t>(maxChars));
    GetItemText(index, subItem, storage.data(), maxChars);
    storage.resize(wcslen(storage.c_str()));
    return storage;
}

int ListViewUIControl::CopyItemTo(int index, ListViewUIControl& target) const {
    if (index < 0 || index >= ItemCount()) {
        return -1;
    }
    Item copy;
    copy.number = GetItemNumber(index);
    std::array<wchar_t, kCopyChars> text;
    for (size_t subItem = 0; subItem < kTextColumns; ++subItem) {
        GetItemText(index, static_cast<int>(subItem), text.data(), static_cast<int>(text.size()));
        copy.texts[subItem] = text.data();
    }
    return target.InsertAtTop(copy);
}

int ListViewUIControl::InsertAtTop(const Item& copy) {
    if (m_holdsItems) {
        ReorderHeldItems([&] { m_items.insert(m_items.begin(), copy); });
        return 0;
    }
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = const_cast<wchar_t*>(copy.texts[0].c_str());
    item.lParam = copy.number;
    const int inserted = ListView_InsertItem(m_list, &item);
    if (inserted < 0) {
        return -1;
    }
    for (size_t subItem = 1; subItem < kTextColumns; ++subItem) {
        SetItemText(inserted, static_cast<int>(subItem), copy.texts[subItem].c_str(), false);
    }
    return inserted;
}

void ListViewUIControl::DeleteSelected() {
    // From the end, so that the indexes still to visit stay valid.
    for (int index = ItemCount() - 1; index >= 0; --index) {
        if (ListView_GetItemState(m_list, index, LVIS_SELECTED) & LVIS_SELECTED) {
            DeleteItem(index);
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
    if (m_holdsItems) {
        if (column < 0 || static_cast<size_t>(column) >= kTextColumns) {
            return;
        }
        // The same keys and order as the list view's own sort below.
        std::vector<SortKey> keys;
        keys.reserve(m_items.size());
        for (const Item& item : m_items) {
            keys.push_back(MakeSortKey(item.texts[static_cast<size_t>(column)].c_str()));
        }
        std::vector<size_t> order(m_items.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](size_t first, size_t second) {
            return descending ? CompareKeys(keys[second], keys[first]) < 0
                              : CompareKeys(keys[first], keys[second]) < 0;
        });
        ReorderHeldItems([&] {
            std::vector<Item> sorted;
            sorted.reserve(m_items.size());
            for (const size_t index : order) {
                sorted.push_back(std::move(m_items[index]));
            }
            m_items = std::move(sorted);
        });
        return;
    }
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
    if (m_holdsItems) {
        return static_cast<int>(m_items.size());
    }
    return m_list == nullptr ? 0 : ListView_GetItemCount(m_list);
}

void ListViewUIControl::ReorderHeldItems(const std::function<void()>& reorder) {
    std::unordered_set<int> selected;
    if (ListView_GetSelectedCount(m_list) > 0) {
        for (int index = GetNextSelected(0); index >= 0; index = GetNextSelected(index + 1)) {
            selected.insert(GetItemNumber(index));
        }
    }
    const int focused = ListView_GetNextItem(m_list, -1, LVNI_FOCUSED);
    const int focusedNumber = focused >= 0 ? GetItemNumber(focused) : kNoNumber;
    DeselectAll();
    reorder();
    SetHeldCount();
    for (size_t index = 0; index < m_items.size(); ++index) {
        const int number = m_items[index].number;
        UINT state = selected.count(number) != 0 ? LVIS_SELECTED : 0;
        if (focusedNumber != kNoNumber && number == focusedNumber) {
            state |= LVIS_FOCUSED;
        }
        if (state != 0) {
            ListView_SetItemState(m_list, static_cast<int>(index), state, state);
        }
    }
    InvalidateRect(m_list, nullptr, FALSE);
}

bool ListViewUIControl::AnswerRequest(const NMHDR* header, LRESULT& result) {
    if (header == nullptr || header->hwndFrom != m_list) {
        return false;
    }
    if (header->code == LVN_DELETEALLITEMS) {
        // Emptying the list needs no word for each of its items: a full
        // book's list would send thousands.
        result = TRUE;
        return true;
    }
    if (!m_holdsItems) {
        return false;
    }
    result = 0;
    switch (header->code) {
    case LVN_GETDISPINFOW: {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(header))->item;
        const Item* held = HeldItem(item.iItem);
        if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
            const bool known = held != nullptr && item.iSubItem >= 0 &&
                               static_cast<size_t>(item.iSubItem) < kTextColumns;
            lstrcpynW(item.pszText,
                      known ? held->texts[static_cast<size_t>(item.iSubItem)].c_str() : L"",
                      item.cchTextMax);
        }
        if ((item.mask & LVIF_PARAM) != 0) {
            item.lParam = held != nullptr ? held->number : kNoNumber;
        }
        return true;
    }
    case LVN_ODFINDITEMW: {
        const auto* find = reinterpret_cast<const NMLVFINDITEMW*>(header);
        result = FindHeldItem(find->iStart, find->lvfi);
        return true;
    }
    case LVN_ODCACHEHINT:
        return true;
    default:
        return false;
    }
}

// From `start` on, wrapping round when asked to; -1 when no item matches.
int ListViewUIControl::FindHeldItem(int start, const LVFINDINFOW& find) const {
    const int count = static_cast<int>(m_items.size());
    if (count == 0) {
        return -1;
    }
    start = std::clamp(start, 0, count);
    const std::wstring_view wanted =
        find.psz != nullptr ? std::wstring_view(find.psz) : std::wstring_view();
    const auto matches = [&](const Item& item) {
        if ((find.flags & LVFI_PARAM) != 0) {
            return item.number == static_cast<int>(find.lParam);
        }
        const std::wstring& text = item.texts[0];
        const bool partial = (find.flags & LVFI_PARTIAL) != 0;
        if (partial ? text.size() < wanted.size() : text.size() != wanted.size()) {
            return false;
        }
        return CompareStringOrdinal(text.data(), static_cast<int>(wanted.size()), wanted.data(),
                                    static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL;
    };
    const int end = (find.flags & LVFI_WRAP) != 0 ? start + count : count;
    for (int i = start; i < end; ++i) {
        if (matches(m_items[static_cast<size_t>(i % count)])) {
            return i % count;
        }
    }
    return -1;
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
    case LVN_ODSTATECHANGED: {
        // A range of items of a list that holds its own items changed at once.
        const auto* change = reinterpret_cast<const NMLVODSTATECHANGE*>(lParam);
        if (((change->uOldState ^ change->uNewState) & LVIS_SELECTED) != 0) {
            m_selectionChanged = true;
            Notify();
            handled = true;
        }
        break;
    }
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

/*
 * Subclasses a list box so that it draws and toggles a check box in front of each item. Attach
 * routes the window's messages through WindowProc to HandleMessage, which acts on a few of them
 * and then passes each one on to the previous procedure. An item's state lives in a record owned
 * by m_records, and the item's data holds that record's address, so a state stays with its item
 * when indexes shift. User input ends in ToggleByUser, which stores the state and then tells the
 * parent. Drawing tries the theme first and falls back to a bitmap strip; either way the box moves
 * the left edge where the text begins.
 */
#include "controls/CheckListBox.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <string>

#include "app/AppGlobals.h"
#include "controls/Gdi.h"
#include "platform/util/OperatingSystem.h"
#include "resources/BitmapIds.h"

namespace {

using IsAppThemedFn = BOOL(WINAPI*)();
using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
using GetThemePartSizeFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, THEMESIZE, SIZE*);
using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);

// The theme functions, looked up once for the process; missing ones stay null.
struct ThemeFunctions {
    IsAppThemedFn isAppThemed = nullptr;
    OpenThemeDataFn openThemeData = nullptr;
    GetThemePartSizeFn getThemePartSize = nullptr;
    DrawThemeBackgroundFn drawThemeBackground = nullptr;
    CloseThemeDataFn closeThemeData = nullptr;

    // All or nothing: with even one function missing the themed path is skipped, so a theme handle
    // is never opened without a way to close it.
    bool Complete() const {
        return isAppThemed != nullptr && openThemeData != nullptr && getThemePartSize != nullptr &&
               drawThemeBackground != nullptr && closeThemeData != nullptr;
    }
};

// GetProcAddress gives null for a missing export, and the casts keep it null for Complete to find.
template <typename Function> Function LookUp(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The lookup runs on the first call only. If the library can't be loaded every pointer stays null,
// and the boxes are drawn from the bitmap instead.
const ThemeFunctions& Theme() {
    static const ThemeFunctions functions = [] {
        ThemeFunctions found;
        // Kept for the life of the process, like the functions taken from it.
        static OperatingSystem system;
        const HMODULE library = system.LoadModule(L"UxTheme.dll", false);
        if (library != nullptr) {
            found.isAppThemed = LookUp<IsAppThemedFn>(library, "IsAppThemed");
            found.openThemeData = LookUp<OpenThemeDataFn>(library, "OpenThemeData");
            found.getThemePartSize = LookUp<GetThemePartSizeFn>(library, "GetThemePartSize");
            found.drawThemeBackground =
                LookUp<DrawThemeBackgroundFn>(library, "DrawThemeBackground");
            found.closeThemeData = LookUp<CloseThemeDataFn>(library, "CloseThemeData");
        }
        return found;
    }();
    return functions;
}

// The three boxes side by side (unchecked, checked, indeterminate), shared by
// every check list box for the life of the process.
HBITMAP CheckStrip() {
    static const GdiObject<HBITMAP> strip(
        LoadBitmapW(ModuleInstance(), MAKEINTRESOURCEW(IDB_CHECK_STRIP)));
    return strip.Get();
}

// The strip holds three cells of equal width, so a bitmap of 39 by 13 gives cells of 13 by 13. The
// fixed size keeps hit testing and invalidation working when the bitmap can't be loaded.
SIZE CellSize() {
    BITMAP info{};
    if (CheckStrip() == nullptr || GetObjectW(CheckStrip(), sizeof info, &info) == 0) {
        return {11, 11};
    }
    return {info.bmWidth / 3, info.bmHeight};
}

// Sets both colours of a device context and puts the earlier ones back at the end of the scope.
// The context must outlive this object.
class ColourScope {
public:
    ColourScope(HDC dc, COLORREF text, COLORREF background)
        : m_dc(dc), m_text(SetTextColor(dc, text)), m_background(SetBkColor(dc, background)) {}
    ~ColourScope() {
        SetTextColor(m_dc, m_text);
        SetBkColor(m_dc, m_background);
    }
    ColourScope(const ColourScope&) = delete;
    ColourScope& operator=(const ColourScope&) = delete;

private:
    HDC m_dc;
    COLORREF m_text;
    COLORREF m_background;
};

} // namespace

CheckListBox::~CheckListBox() {
    Detach();
}

void CheckListBox::Attach(HWND listBox) {
    Detach();
    m_listBox = listBox;
    // The object's address goes in before the procedure is swapped, so WindowProc can find it from
    // the first message on. The object must therefore stay at this address while attached.
    SetWindowLongPtrW(listBox, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(listBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
}

void CheckListBox::Detach() {
    // The list box may already have been destroyed, and then there is nothing to restore. Calling
    // this twice, or without an Attach, does no harm because both members are cleared below.
    if (m_previousProc != nullptr && IsWindow(m_listBox)) {
        SetWindowLongPtrW(m_listBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        SetWindowLongPtrW(m_listBox, GWLP_USERDATA, 0);
    }
    m_previousProc = nullptr;
    m_listBox = nullptr;
}

LRESULT CALLBACK CheckListBox::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CheckListBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // m_previousProc is still null while Attach is swapping the procedure, so a message arriving
    // just then gets the default handling.
    if (self == nullptr || self->m_previousProc == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT CheckListBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_DELETEITEM:
        FreeRecord(lParam);
        break;
    case WM_KEYDOWN:
        OnKeyDown(wParam);
        break;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(lParam);
        break;
    default:
        break;
    }
    // The list box still selects, scrolls and takes the focus as ever.
    return CallWindowProcW(m_previousProc, m_listBox, message, wParam, lParam);
}

CheckListBox::ItemRecord* CheckListBox::Record(int index) const {
    // An index out of range yields LB_ERR, and an item never given a state yields 0. Both mean
    // there is no record.
    const LRESULT data = SendMessageW(m_listBox, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data == 0) {
        return nullptr;
    }
    // Only records of this object are trusted as item data.
    const auto* candidate = reinterpret_cast<const ItemRecord*>(data);
    const auto owned = std::find_if(m_records.begin(), m_records.end(),
                                    [candidate](const auto& r) { return r.get() == candidate; });
    return owned == m_records.end() ? nullptr : owned->get();
}

int CheckListBox::CheckState(int index) const {
    const ItemRecord* record = m_listBox != nullptr ? Record(index) : nullptr;
    return record != nullptr ? record->checkState : kUnchecked;
}

// An item without a record counts as enabled, so the user can tick it before any state was set;
// the record is created by that first toggle.
bool CheckListBox::IsEnabled(int index) const {
    const ItemRecord* record = Record(index);
    return record == nullptr || record->enabled;
}

void CheckListBox::SetCheckState(int index, int state) {
    if (m_listBox == nullptr || index < 0 ||
        index >= static_cast<int>(SendMessageW(m_listBox, LB_GETCOUNT, 0, 0))) {
        return;
    }
    ItemRecord* record = Record(index);
    if (record == nullptr) {
        // The vector may move its pointers as it grows, but each record stays where it was
        // allocated, so the addresses held by the items remain valid. Any other data the item
        // carried is replaced.
        record = m_records.emplace_back(std::make_unique<ItemRecord>()).get();
        SendMessageW(m_listBox, LB_SETITEMDATA, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(record));
    }
    record->checkState = state;
    InvalidateCheckBox(index);
    // Accessibility child ids count from 1, with 0 standing for the control itself, so item 0 is
    // reported as child 1.
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, m_listBox, OBJID_CLIENT, index + 1);
}

void CheckListBox::ToggleByUser(int index) {
    const int states = checkStyle == BS_AUTO3STATE ? 3 : 2;
    int state = CheckState(index);
    // Keeps the cycle inside the range of the style. In a two-state list an indeterminate item (2)
    // is first lowered to 1 and then becomes (1 + 1) % 2 = 0, unchecked; without this step it
    // would become checked. With three states the order is 0, 1, 2, 0.
    if (state == states) {
        --state;
    }
    SetCheckState(index, (state + 1) % states);
    const int id = GetDlgCtrlID(m_listBox);
    // Sent after the new state is stored, so a handler that calls CheckState sees the result of
    // the toggle. SetCheckState itself sends no such command, so an owner may call it from the
    // handler without being notified again.
    SendMessageW(GetParent(m_listBox), WM_COMMAND, MAKEWPARAM(id, kCheckListBoxCheckChanged),
                 reinterpret_cast<LPARAM>(m_listBox));
}

// Runs when the owner passes on WM_DELETEITEM. Without that forwarding the records of deleted
// items would stay in m_records until this object is destroyed.
void CheckListBox::FreeRecord(LPARAM deleteItem) {
    const auto* item = reinterpret_cast<const DELETEITEMSTRUCT*>(deleteItem);
    if (item == nullptr || item->itemData == 0) {
        return;
    }
    const auto* record = reinterpret_cast<const ItemRecord*>(item->itemData);
    // Erasing the pointer frees the record. Item data that isn't one of these records matches
    // nothing and is left alone.
    std::erase_if(m_records, [record](const auto& r) { return r.get() == record; });
}

void CheckListBox::OnKeyDown(WPARAM key) {
    if (key != VK_SPACE) {
        return;
    }
    const int index = static_cast<int>(SendMessageW(m_listBox, LB_GETCURSEL, 0, 0));
    if (index == LB_ERR) {
        return;
    }
    if (IsEnabled(index)) {
        ToggleByUser(index);
    } else {
        SendMessageW(m_listBox, LB_SETSEL, FALSE, index);
    }
}

void CheckListBox::OnLeftButtonDown(LPARAM position) {
    SetFocus(m_listBox);
    // The casts to short keep the sign, since mouse coordinates can be negative.
    const int x = static_cast<short>(LOWORD(position));
    const int y = static_cast<short>(HIWORD(position));
    const int height = static_cast<int>(SendMessageW(m_listBox, LB_GETITEMHEIGHT, 0, 0));
    if (height <= 0 || y < 0) {
        return;
    }
    // Relies on all items having the same height. With top index 3, height 16 and y = 40 this
    // gives 3 + 2 = 5. The result can lie past the last item when the click lands in the empty
    // space below, so it is checked against the count.
    const int index = static_cast<int>(SendMessageW(m_listBox, LB_GETTOPINDEX, 0, 0)) + y / height;
    const int count = static_cast<int>(SendMessageW(m_listBox, LB_GETCOUNT, 0, 0));
    // The clickable strip is the cell plus a margin of 2 pixels: with an 11 pixel cell, x up to 12
    // toggles, and a click further right only selects.
    if (index < count && x < CellSize().cx + 2 && IsEnabled(index)) {
        ToggleByUser(index);
        InvalidateCheckBox(index);
    }
}

void CheckListBox::InvalidateCheckBox(int index) const {
    RECT item{};
    if (SendMessageW(m_listBox, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
        return;
    }
    // Narrows the area to the box so that a toggle doesn't repaint the label. Nothing is erased
    // first, which avoids flicker.
    item.right = item.left + CellSize().cx + 2;
    InvalidateRect(m_listBox, &item, FALSE);
}

void CheckListBox::DrawItem(const DRAWITEMSTRUCT& item) {
    RECT working = item.rcItem;
    const int index = static_cast<int>(item.itemID);
    // An empty list can still ask for its focus rectangle, with an item id of -1. There is no item
    // to draw then, so only the focus part below applies.
    if (index >= 0 && (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        const int cyItem =
            static_cast<int>(SendMessageW(m_listBox, LB_GETITEMHEIGHT, item.itemID, 0));
        // A disabled list greys all its items. A disabled item also loses its highlight, so its
        // grey text stands on the plain window colour even when selected.
        const bool disabled = !IsWindowEnabled(m_listBox) || !IsEnabled(index);
        const bool highlighted = (item.itemState & ODS_SELECTED) != 0 && !disabled;
        const int state = CheckState(index);
        const COLORREF previous =
            SetBkColor(item.hDC, GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        // Whichever of the two draws the box also moves working.left past it, and DrawText starts
        // from there. A failed themed attempt leaves working untouched, so the classic box begins
        // at the same place.
        if (!DrawThemedBox(item.hDC, working, cyItem, state)) {
            DrawClassicBox(item.hDC, working, cyItem, state, highlighted);
        }
        SetBkColor(item.hDC, previous);
        DrawText(item, working, cyItem, disabled, highlighted);
    }
    if ((item.itemAction & ODA_FOCUS) != 0) {
        DrawFocusRect(item.hDC, &working);
    }
}

bool CheckListBox::DrawThemedBox(HDC dc, RECT& working, int cyItem, int state) const {
    const ThemeFunctions& theme = Theme();
    if (!theme.Complete() || !theme.isAppThemed()) {
        return false;
    }
    HTHEME data = theme.openThemeData(m_listBox, L"Button");
    if (data == nullptr) {
        return false;
    }
    const int part = BP_CHECKBOX;
    const int themeState = state == kChecked         ? CBS_CHECKEDNORMAL
                           : state == kIndeterminate ? CBS_UNCHECKEDDISABLED
                                                     : CBS_UNCHECKEDNORMAL;
    SIZE size{};
    bool drawn = false;
    if (SUCCEEDED(theme.getThemePartSize(data, dc, part, themeState, nullptr, TS_DRAW, &size))) {
        RECT box{};
        box.left = working.left + 1;
        // Centres the box and moves it one pixel down: an item height of 20 and a box of 13 give 3
        // + 1 = 4. A box taller than the item starts at the top instead of above it.
        box.top = working.top + std::max(0, static_cast<int>((cyItem - size.cy) / 2)) + 1;
        box.right = box.left + size.cx;
        box.bottom = box.top + size.cy;
        // The box keeps its look in a mirrored list; only its place mirrors.
        const DWORD layout = GetLayout(dc);
        SetLayout(dc, layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
        const HRESULT result = theme.drawThemeBackground(data, dc, part, themeState, &box, nullptr);
        SetLayout(dc, layout);
        if (SUCCEEDED(result)) {
            // One pixel before the box and two after it, so a 13 pixel box moves the text by 16.
            working.left += size.cx + 3;
            drawn = true;
        }
    }
    // Reached whether or not drawing succeeded, because the earlier returns all come before the
    // handle is open.
    theme.closeThemeData(data);
    return drawn;
}

void CheckListBox::DrawClassicBox(HDC dc, RECT& working, int cyItem, int state,
                                  bool highlighted) const {
    MemoryDc memory(dc);
    if (!memory) {
        return;
    }
    const SIZE cell = CellSize();
    // Layout 0 runs left to right, so the source offset below counts from the left edge of the
    // strip.
    SetLayout(memory.Get(), 0);
    // Declared after the memory context and so destroyed before it. The strip is shared, and a
    // bitmap can be selected into only one device context at a time.
    SelectScope strip(memory.Get(), CheckStrip());
    RECT area = working;
    area.right = area.left + cell.cx + 2;
    FillRect(dc, &area, GetSysColorBrush(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // A mirrored list shows the boxes as drawn, not flipped.
    const DWORD layout = GetLayout(dc);
    SetLayout(dc, layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
    // The state picks the cell: with 11 pixel cells, state 1 copies from x = 11. SetCheckState
    // stores any number it is given, so the clamp keeps the source inside the strip; state 5 shows
    // the third box.
    BitBlt(dc, working.left + 1,
           working.top + std::max(0, static_cast<int>((cyItem - cell.cy) / 2)) + 1, cell.cx,
           cell.cy, memory.Get(), cell.cx * std::clamp(state, 0, 2), 0, SRCCOPY);
    SetLayout(dc, layout);
    working.left += cell.cx + 2;
}

void CheckListBox::DrawText(const DRAWITEMSTRUCT& item, const RECT& working, int cyItem,
                            bool disabled, bool highlighted) {
    const COLORREF text = disabled      ? RGB(128, 128, 128)
                          : highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                        : GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF background = GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    ColourScope colours(item.hDC, text, background);
    // Zero means not measured yet. The height is taken once and reused, and a failed attempt is
    // repeated at the next draw.
    if (m_textHeight == 0) {
        WindowDc listDc(m_listBox);
        TEXTMETRICW metrics{};
        if (listDc && GetTextMetricsW(listDc.Get(), &metrics)) {
            m_textHeight = metrics.tmHeight;
        }
    }
    const LRESULT length = SendMessageW(m_listBox, LB_GETTEXTLEN, item.itemID, 0);
    // The length excludes the terminating null that LB_GETTEXT also writes; that null lands on the
    // string's own terminator.
    std::wstring label(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
    if (length > 0) {
        const LRESULT copied = SendMessageW(m_listBox, LB_GETTEXT, item.itemID,
                                            reinterpret_cast<LPARAM>(label.data()));
        // Trims the label to what was really copied. An error gives an empty label, and the call
        // below still fills the background.
        label.resize(copied > 0 && copied <= length ? static_cast<size_t>(copied) : 0);
    }
    ExtTextOutW(item.hDC, working.left,
                working.top + std::max(0, static_cast<int>((cyItem - m_textHeight) / 2)),
                ETO_OPAQUE, &working, label.c_str(), static_cast<UINT>(label.size()), nullptr);
}

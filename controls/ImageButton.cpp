/*
 * Turns a dialog's push button into an owner-drawn picture button. Attaching puts the object in
 * the button's GWLP_USERDATA and its own procedure over the button's. That procedure tracks
 * hovering and asks for repaints, while the painting itself comes from the dialog's WM_DRAWITEM,
 * through DrawImageButton to Draw. Draw lays down a themed or classic background, then the masked
 * image, then the focus rectangle, using the offsets computed at attachment. Detach undoes the
 * hooks, tooltips first, before a new attachment, at WM_NCDESTROY and at destruction.
 */
#include "controls/ImageButton.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include "app/AppGlobals.h"
#include "controls/Dpi.h"
#include "controls/Gdi.h"

namespace {

using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);

// A missing library and a missing function both come back as null, so callers test only the
// pointers.
template <typename Function> Function LookUp(HMODULE library, const char* name) {
    if (library == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// LineTo leaves out the end point: a line from x 1 to x 19 paints 1 to 18. The frame coordinates
// below count on that.
void Line(HDC dc, int fromX, int fromY, int toX, int toY) {
    MoveToEx(dc, fromX, fromY, nullptr);
    LineTo(dc, toX, toY);
}

// Declare the returned owner before the SelectScope that uses it: scopes end in reverse order, so
// the pen is deselected before it is deleted.
GdiObject<HPEN> SystemColourPen(int colourIndex) {
    return GdiObject<HPEN>(CreatePen(PS_SOLID, 1, GetSysColor(colourIndex)));
}

// The classic raised frame; a focused button gets a black rectangle inside
// the outline and its bevel moves in by a pixel.
void DrawRaisedFrame(HDC dc, RECT frame, bool focused) {
    {
        SelectScope pen(dc, GetStockObject(BLACK_PEN));
        SelectScope brush(dc, GetStockObject(NULL_BRUSH));
        RoundRect(dc, frame.left, frame.top, frame.right, frame.bottom, 2, 2);
        if (focused) {
            // `frame` is a copy, so shrinking it moves the bevel below without touching the
            // caller's rectangle.
            InflateRect(&frame, -1, -1);
            Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
        }
    }
    const int l = frame.left;
    const int t = frame.top;
    const int r = frame.right;
    const int b = frame.bottom;
    {
        GdiObject<HPEN> highlight = SystemColourPen(COLOR_BTNHIGHLIGHT);
        SelectScope pen(dc, highlight.Get());
        // The line ends are staggered so that light and dark meet on a diagonal and share no
        // pixel. In a frame from 0 to 21 the light rows end at x 18 and 17, and the dark columns
        // at x 19 and 18 start at y 1 and 2.
        Line(dc, l + 1, t + 1, r - 2, t + 1);
        Line(dc, l + 1, t + 2, r - 3, t + 2);
        Line(dc, l + 1, t + 1, l + 1, b - 2);
        Line(dc, l + 2, t + 1, l + 2, b - 3);
    }
    GdiObject<HPEN> shadow = SystemColourPen(COLOR_BTNSHADOW);
    SelectScope pen(dc, shadow.Get());
    Line(dc, l + 1, b - 2, r - 1, b - 2);
    Line(dc, l + 2, b - 3, r - 1, b - 3);
    Line(dc, r - 2, t + 1, r - 2, b - 1);
    Line(dc, r - 3, t + 2, r - 3, b - 1);
}

// The round rectangle is filled with the face colour as it is outlined; a single shadow line along
// the top and left then makes the button look pushed in.
void DrawPressedFrame(HDC dc, const RECT& frame) {
    {
        GdiObject<HBRUSH> face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
        SelectScope brush(dc, face.Get());
        SelectScope pen(dc, GetStockObject(BLACK_PEN));
        RoundRect(dc, frame.left, frame.top, frame.right, frame.bottom, 2, 2);
    }
    GdiObject<HPEN> shadow = SystemColourPen(COLOR_BTNSHADOW);
    SelectScope pen(dc, shadow.Get());
    Line(dc, frame.left + 1, frame.top + 1, frame.right - 1, frame.top + 1);
    Line(dc, frame.left + 1, frame.top + 1, frame.left + 1, frame.bottom - 1);
}

} // namespace

// A button that is pressed, focused and hot gives PBS_HOT; pressed alone gives PBS_PRESSED.
int ThemedButtonState(bool pressed, bool disabled, bool focused, bool hot) {
    if (focused) {
        return hot ? PBS_HOT : PBS_DEFAULTED;
    }
    if (hot) {
        return PBS_HOT;
    }
    if (pressed) {
        return PBS_PRESSED;
    }
    return disabled ? PBS_DISABLED : PBS_NORMAL;
}

ImageButton::ImageButton() : ImageButton(OperatingSystem::IsUiThemeEnabled()) {}

// isThemed stays true even when m_themeLibrary ends up null; the lookups then find nothing and the
// button is drawn without a background.
ImageButton::ImageButton(bool themed) : isThemed(themed) {
    if (isThemed) {
        m_themeLibrary = m_system.LoadModule(L"UxTheme.dll", false);
    }
}

ImageButton::~ImageButton() {
    // The button lets go before the library that draws it is unloaded.
    Detach();
    if (m_themeLibrary != nullptr) {
        m_system.UnloadModule();
        m_themeLibrary = nullptr;
    }
}

// The disabled image is tried only after the normal one has loaded. With disabledId 0 an earlier
// disabled image stays, while a failed load leaves its image empty, since Load drops the old
// bitmap first.
bool ImageButton::SetBitmaps(UINT normalId, UINT disabledId) {
    if (!m_normalImage.Load(normalId)) {
        return false;
    }
    const bool loaded = disabledId == 0 || m_disabledImage.Load(disabledId);
    if (m_button != nullptr) {
        InvalidateRect(m_button, nullptr, TRUE);
    }
    return loaded;
}

void ImageButton::AttachToButton(HWND dialog, HWND button) {
    Detach();
    m_dialog = dialog;
    m_button = button;
    // The object goes in before the procedure, because SubclassProc looks it up there from its
    // first message on.
    SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));

    // The image box is in dialog units, which grow with the screen's resolution;
    // the button's pixels must grow alike or the image covers its frame.
    const int dpi = DpiOf(dialog);
    // At 144 DPI a width of 21 becomes 31.5, which MulDiv rounds to 32, and a height of 22 becomes
    // 33.
    const int width = ScaleForDpi(buttonWidth, dpi);
    const int height = ScaleForDpi(buttonHeight, dpi);
    // The image takes the box less 4 units each way. With base units 6 pixels wide, a box of 14
    // leaves 10 units, or 10 * 6 / 4 = 15 pixels; in a 21-pixel button the image then starts at
    // (21 - 15) / 2 = 3.
    RECT box{0, 0, imageBoxWidth - 4, imageBoxHeight - 4};
    MapDialogRect(dialog, &box);
    imageWidth = box.right;
    imageHeight = box.bottom;
    imageLeft = (width - imageWidth) / 2;
    imageTop = (height - imageHeight) / 2;

    SetWindowPos(button, nullptr, -1, -1, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void ImageButton::Draw(const DRAWITEMSTRUCT& drawItem) {
    const bool pressed = (drawItem.itemState & ODS_SELECTED) != 0;
    const bool disabled = (drawItem.itemState & ODS_DISABLED) != 0;
    const bool focused = (drawItem.itemState & ODS_FOCUS) != 0;
    HDC dc = drawItem.hDC;
    const RECT& item = drawItem.rcItem;

    RECT imageRect = item;
    imageRect.left += imageLeft;
    imageRect.right -= imageLeft;
    imageRect.top += imageTop;
    imageRect.bottom -= imageTop;

    if (isThemed) {
        DrawThemedBackground(dc, item, ThemedButtonState(pressed, disabled, focused, isHot));
    } else {
        DrawClassicBackground(dc, item, pressed, disabled, focused);
    }

    // Only an enabled button sinks when pressed: its image moves down by one pixel.
    const bool sunken = pressed && !disabled;
    // Without a disabled bitmap a disabled button shows its background alone, because DrawMasked
    // draws nothing when empty.
    const TransparentBitmap& image = disabled ? m_disabledImage : m_normalImage;
    image.DrawMasked(dc, imageLeft, imageTop + (sunken ? 1 : 0), imageWidth, imageHeight,
                     sunken ? GetSysColor(COLOR_BTNHIGHLIGHT) : RGB(255, 255, 255));

    if (focused) {
        DrawFocusRect(dc, &imageRect);
    }
}

void ImageButton::DrawThemedBackground(HDC dc, const RECT& item, int state) const {
    // Looked up at every draw: the library may lack any of them, and then the
    // button simply goes without a background.
    auto openThemeData = LookUp<OpenThemeDataFn>(m_themeLibrary, "OpenThemeData");
    auto drawThemeBackground = LookUp<DrawThemeBackgroundFn>(m_themeLibrary, "DrawThemeBackground");
    auto closeThemeData = LookUp<CloseThemeDataFn>(m_themeLibrary, "CloseThemeData");
    if (openThemeData == nullptr || drawThemeBackground == nullptr || closeThemeData == nullptr) {
        return;
    }
    // The theme is opened and closed within one draw, so no handle is kept across a change of
    // theme.
    HTHEME theme = openThemeData(m_button, L"BUTTON");
    if (theme == nullptr) {
        return;
    }
    drawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &item, nullptr);
    closeThemeData(theme);
}

void ImageButton::DrawClassicBackground(HDC dc, const RECT& item, bool pressed, bool disabled,
                                        bool focused) {
    {
        GdiObject<HBRUSH> face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
        FillRect(dc, &item, face.Get());
    }
    // Pressed wins over disabled, and focus changes only the raised frame.
    if (pressed) {
        DrawPressedFrame(dc, item);
    } else if (disabled) {
        RECT edge = item;
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    } else {
        DrawRaisedFrame(dc, item, focused);
    }
}

LRESULT CALLBACK ImageButton::SubclassProc(HWND button, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto* self = reinterpret_cast<ImageButton*>(GetWindowLongPtrW(button, GWLP_USERDATA));
    // Once the user data is cleared there is no object left to name the previous procedure, so
    // default handling answers.
    if (self == nullptr) {
        return DefWindowProcW(button, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT ImageButton::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        if (!isThemed) {
            break;
        }
        if (GetActiveWindow() != nullptr) {
            // Entering with the left button held does not make the button hot; once it is hot,
            // further moves go on to the previous procedure.
            if ((wParam & MK_LBUTTON) != 0 || isHot) {
                break;
            }
            SetHot(true);
            // Windows drops the request once it has sent WM_MOUSELEAVE, so each new entry has to
            // ask again.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_button, 0};
            _TrackMouseEvent(&track);
            return 0;
        }
        if (isHot) {
            SetHot(false);
            return 0;
        }
        break;
    case WM_MOUSELEAVE:
    case WM_KILLFOCUS:
        SetHot(false);
        break;
    case WM_ENABLE:
        // Draw picks another image and background for the disabled state.
        InvalidateGrown();
        break;
    case WM_NCDESTROY: {
        // The window goes first: give it its own procedure back so that
        // nothing reaches this object through it any more.
        HWND button = m_button;
        // Detach clears both members, but the previous procedure still has to see this last
        // message, so they are copied first.
        WNDPROC previous = m_previousProc;
        Detach();
        return CallWindowProcW(previous, button, message, wParam, lParam);
    }
    default:
        break;
    }
    return PassOn(message, wParam, lParam);
}

LRESULT ImageButton::PassOn(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(m_previousProc, m_button, message, wParam, lParam);
}

void ImageButton::SetHot(bool hot) {
    isHot = hot;
    InvalidateGrown();
}

void ImageButton::InvalidateGrown() {
    RECT area{};
    GetClientRect(m_button, &area);
    InflateRect(&area, 1, 1);
    InvalidateRect(m_button, &area, TRUE);
}

HWND ImageButton::AddTooltip(const wchar_t* text, UINT toolId) {
    if (m_button == nullptr) {
        return nullptr;
    }
    HWND tooltip = AddButtonTooltip(m_button, text, toolId);
    if (tooltip != nullptr) {
        // Kept in order of creation, which Detach walks backwards.
        m_tooltips.push_back(tooltip);
    }
    return tooltip;
}

void ImageButton::Detach() {
    // Unhooked in the reverse order of hooking: each tooltip put its own
    // procedure over this one, and going first it puts this one back.
    for (auto tooltip = m_tooltips.rbegin(); tooltip != m_tooltips.rend(); ++tooltip) {
        // Windows destroys owned windows with their owner, so a tooltip may be gone already.
        if (IsWindow(*tooltip)) {
            DestroyWindow(*tooltip);
        }
    }
    m_tooltips.clear();
    if (m_button != nullptr && m_previousProc != nullptr && IsWindow(m_button)) {
        SetWindowLongPtrW(m_button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        SetWindowLongPtrW(m_button, GWLP_USERDATA, 0);
    }
    // With the members cleared, a repeated call finds nothing to undo.
    m_button = nullptr;
    m_dialog = nullptr;
    m_previousProc = nullptr;
    isHot = false;
}

HWND AddButtonTooltip(HWND button, const wchar_t* text, UINT toolId) {
    // TTS_NOPREFIX keeps ampersands in the text, and TTS_ALWAYSTIP shows the tip even while the
    // owner window is inactive.
    HWND tooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, button, nullptr, ModuleInstance(), nullptr);
    if (tooltip == nullptr) {
        return nullptr;
    }
    SetWindowPos(tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);

    // lpszText is not const, so the text goes through a writable copy; null becomes an empty
    // string, and lstrcpynW keeps the last place for the terminator.
    wchar_t buffer[260] = {};
    lstrcpynW(buffer, text != nullptr ? text : L"", 260);

    TOOLINFOW tool{};
    // With 64-bit pointers the fields add up to 4 + 4 + 8 + 8 + 16 + 8 + 8 + 8 + 8 = 72; a 32-bit
    // build stops here.
    static_assert(sizeof(tool) == 72, "the tool record is passed at its full size");
    tool.cbSize = sizeof(tool);
    // The tooltip itself subclasses the button to see its mouse messages; that is the hook Detach
    // has to take off first.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = button;
    tool.uId = toolId;
    const int dpi = DpiOf(button);
    // In the button's client coordinates; at 144 DPI the corners 1 and 25 become 2 and 38.
    tool.rect =
        RECT{ScaleForDpi(1, dpi), ScaleForDpi(1, dpi), ScaleForDpi(25, dpi), ScaleForDpi(25, dpi)};
    tool.hinst = ModuleInstance();
    tool.lpszText = buffer;
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    return tooltip;
}

// The first slot with the control's id draws; without a match nothing is painted.
void DrawImageButton(const DRAWITEMSTRUCT& item, std::initializer_list<ImageButtonSlot> buttons) {
    for (const ImageButtonSlot& slot : buttons) {
        if (static_cast<UINT>(slot.controlId) == item.CtlID) {
            slot.button->Draw(item);
            return;
        }
    }
}

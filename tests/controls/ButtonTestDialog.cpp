/*
 * Puts real owner-drawn buttons into a dialog and turns what they paint into pixels that tests can
 * compare. The constructor writes the dialog template in memory and creates the window; the dialog
 * procedure then passes draw requests to the image button routed for the control. PrintClient and
 * Screen both go through Render, which draws on a DibCanvas and copies its pixels into a Picture.
 * A route has to be set before a capture, because an unrouted control is left undrawn.
 */
#include "controls/ButtonTestDialog.h"

#include <algorithm>

#include "controls/Gdi.h"
#include "controls/ImageButton.h"
#include "support/DialogTemplateWriter.h"

// The writes follow the layout of DLGTEMPLATE and its items field by field, so their order and
// widths must not change. The control count has to match the number of items written below.
ButtonTestDialog::ButtonTestDialog(const std::vector<Control>& controls, bool rightToLeft) {
    DialogTemplateWriter writer;
    writer.Dword(DS_SETFONT | WS_POPUP | WS_BORDER);
    writer.Dword(rightToLeft ? WS_EX_LAYOUTRTL : 0);
    writer.Word(static_cast<WORD>(controls.size()));
    writer.Word(10);
    writer.Word(10);
    writer.Word(200);
    writer.Word(120);
    // Two zero words: no menu, and the standard dialog class.
    writer.Word(0);
    writer.Word(0);
    writer.Text(L"Image buttons");
    // Point size and typeface are expected here because the style has DS_SETFONT. The font also
    // decides how many pixels a dialog unit takes.
    writer.Word(8);
    writer.Text(L"MS Shell Dlg");
    for (const Control& control : controls) {
        // Windows expects each item template to start on a DWORD boundary.
        writer.Align();
        const DWORD style =
            WS_CHILD | WS_VISIBLE |
            (control.ownerDrawnButton ? static_cast<DWORD>(BS_OWNERDRAW | WS_TABSTOP) : 0);
        writer.Dword(style);
        writer.Dword(0);
        writer.Word(static_cast<WORD>(control.x));
        writer.Word(static_cast<WORD>(control.y));
        writer.Word(static_cast<WORD>(control.width));
        writer.Word(static_cast<WORD>(control.height));
        writer.Word(static_cast<WORD>(control.id));
        // 0xFFFF announces a predefined class by number: 0x0080 is a button, 0x0082 a static
        // control.
        writer.Word(0xFFFF);
        writer.Word(control.ownerDrawnButton ? 0x0080 : 0x0082);
        writer.Text(L"Button");
        writer.Word(0);
    }
    m_window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), writer.Template(), nullptr,
                                          DialogProc, reinterpret_cast<LPARAM>(this));
    // Shown without activation: an activated window is one that a window
    // manager would handle, and without one Wine waits seconds for it to go.
    if (m_window != nullptr) {
        ShowWindow(m_window, SW_SHOWNOACTIVATE);
        UpdateWindow(m_window);
    }
}

void ButtonTestDialog::Activate() {
    SetForegroundWindow(m_window);
    SetActiveWindow(m_window);
    PumpMessages();
}

ButtonTestDialog::~ButtonTestDialog() {
    Destroy();
}

// Clearing the handle lets the destructor call this again after a test has already destroyed the
// dialog.
void ButtonTestDialog::Destroy() {
    if (m_window != nullptr) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    PumpMessages();
}

INT_PTR CALLBACK ButtonTestDialog::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        // FALSE keeps the dialog manager from giving a control the focus.
        return FALSE;
    }
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer.
    auto* self = reinterpret_cast<ButtonTestDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self != nullptr && message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const auto route = self->m_routes.find(static_cast<int>(item->CtlID));
        if (route != self->m_routes.end()) {
            route->second->Draw(*item);
            return TRUE;
        }
    }
    return FALSE;
}

bool Picture::Contains(COLORREF colour) const {
    for (COLORREF pixel : m_pixels) {
        if (pixel == colour) {
            return true;
        }
    }
    return false;
}

// Right and bottom are exclusive: a single match at (3, 5) gives {3, 5, 4, 6}.
std::optional<RECT> Picture::Bounds(COLORREF colour) const {
    std::optional<RECT> bounds;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (At(x, y) != colour) {
                continue;
            }
            if (!bounds) {
                bounds = RECT{x, y, x + 1, y + 1};
            } else {
                bounds->left = std::min<LONG>(bounds->left, x);
                bounds->top = std::min<LONG>(bounds->top, y);
                bounds->right = std::max<LONG>(bounds->right, x + 1);
                bounds->bottom = std::max<LONG>(bounds->bottom, y + 1);
            }
        }
    }
    return bounds;
}

namespace detail {

DibCanvas::DibCanvas(int canvasWidth, int canvasHeight, COLORREF underlay)
    : width(canvasWidth), height(canvasHeight) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height stores the top row first, the order in which Picture indexes its pixels.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    previous = SelectObject(dc, bitmap);
    const GdiObject<HBRUSH> brush(CreateSolidBrush(underlay));
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush.Get());
}

DibCanvas::~DibCanvas() {
    // A bitmap cannot be deleted while it is selected into a DC, so the former one goes back
    // first.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

Picture DibCanvas::Read() const {
    // GDI may batch its calls; the pixel memory is complete only after a flush.
    GdiFlush();
    std::vector<COLORREF> pixels(static_cast<size_t>(width * height));
    const auto* source = static_cast<const DWORD*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The DIB keeps blue in the lowest byte, COLORREF red: 0x00FF0000 here becomes RGB(255, 0,
        // 0). The unused top byte is dropped, so it cannot upset comparisons.
        const DWORD bgra = source[i];
        pixels[i] = RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }
    return Picture(width, height, std::move(pixels));
}

} // namespace detail

Picture PrintClient(HWND button, COLORREF underlay) {
    RECT client{};
    GetClientRect(button, &client);
    return Render(client.right, client.bottom, underlay, [button](HDC dc) {
        SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
}

Picture Screen(HWND window, const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    return Render(width, height, RGB(0, 0, 0), [&](HDC target) {
        HDC source = GetDC(window);
        // Physical pixels: a mirrored window's DC would flip what it copies.
        SetLayout(source, 0);
        BitBlt(target, 0, 0, width, height, source, area.left, area.top, SRCCOPY);
        ReleaseDC(window, source);
    });
}

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

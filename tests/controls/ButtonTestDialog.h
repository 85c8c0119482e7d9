#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <vector>

class ImageButton;

// A modeless dialog made from an in-memory template, holding owner-drawn push
// buttons (and static anchors) placed in dialog units. It forwards WM_DRAWITEM
// to the image button routed for the control, as the program's dialogs do.
class ButtonTestDialog {
public:
    struct Control {
        int id;
        short x, y, width, height;
        bool ownerDrawnButton = true;
    };

    explicit ButtonTestDialog(const std::vector<Control>& controls, bool rightToLeft = false);
    ~ButtonTestDialog();
    ButtonTestDialog(const ButtonTestDialog&) = delete;
    ButtonTestDialog& operator=(const ButtonTestDialog&) = delete;

    HWND Window() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    void Route(int id, ImageButton* button) { m_routes[id] = button; }
    // Makes the dialog the active window (it is shown inactive, with no focus).
    void Activate();
    void Destroy();

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    std::map<int, ImageButton*> m_routes;
};

// The pixels of a window area, top row first.
class Picture {
public:
    Picture(int width, int height, std::vector<COLORREF> pixels)
        : m_width(width), m_height(height), m_pixels(std::move(pixels)) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const { return m_pixels[static_cast<size_t>(y * m_width + x)]; }
    bool Contains(COLORREF colour) const;
    bool operator==(const Picture& other) const = default;
    // The smallest rectangle holding every pixel of `colour`, if any.
    std::optional<RECT> Bounds(COLORREF colour) const;

private:
    int m_width;
    int m_height;
    std::vector<COLORREF> m_pixels;
};

// What a button paints into a DC filled with `underlay`, through WM_PRINTCLIENT
// (the button asks its dialog to draw it, as when painting on screen).
Picture PrintClient(HWND button, COLORREF underlay);
// What a window's client area shows now (no repaint first); `area` is in
// physical pixels, counted from the client area's left even when mirrored.
Picture Screen(HWND window, const RECT& area);
// Runs `draw` on a DC of width by height filled with `underlay` and returns it.
template <typename Draw> Picture Render(int width, int height, COLORREF underlay, Draw draw);

// Dispatches the thread's pending messages.
void PumpMessages();

namespace detail {
struct DibCanvas {
    DibCanvas(int width, int height, COLORREF underlay);
    ~DibCanvas();
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    Picture Read() const;

    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
};
} // namespace detail

template <typename Draw> Picture Render(int width, int height, COLORREF underlay, Draw draw) {
    detail::DibCanvas canvas(width, height, underlay);
    draw(canvas.dc);
    return canvas.Read();
}

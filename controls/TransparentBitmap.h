#pragma once

#include <windows.h>

#include "controls/Gdi.h"

// A bitmap of the program's resources whose pixels of the key colour are
// transparent when drawn. Owns its bitmap.
class TransparentBitmap {
public:
    // Every bitmap of the resources paints its background in this colour.
    static constexpr COLORREF kKeyColour = RGB(0, 128, 0);

    TransparentBitmap() = default;
    TransparentBitmap(const TransparentBitmap&) = delete;
    TransparentBitmap& operator=(const TransparentBitmap&) = delete;

    // Replaces the bitmap with resource `id` of the program; true when loaded.
    bool Load(UINT id);

    // Draws the bitmap unscaled into the dialog's client area with its top-left
    // corner on the anchor control's (leading corner in a mirrored dialog).
    // Nothing is drawn when the dialog has no such control.
    void DrawAt(HWND dialog, int anchorId) const;

    // Draws the bitmap stretched to width by height at (x, y) of `dc`: key
    // coloured pixels leave what `dc` shows (exactly so when `background` is
    // white), the others show the bitmap.
    void DrawMasked(HDC dc, int x, int y, int width, int height, COLORREF background) const;

    bool IsEmpty() const { return !m_bitmap; }
    // The bitmap's pixel size; 0 by 0 when empty.
    SIZE Size() const;

private:
    GdiObject<HBITMAP> m_bitmap;
};

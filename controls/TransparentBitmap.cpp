#include "controls/TransparentBitmap.h"

#include "app/AppGlobals.h"

bool TransparentBitmap::Load(UINT id) {
    m_bitmap.Reset();
    m_bitmap.Reset(LoadBitmapW(ModuleInstance(), MAKEINTRESOURCEW(id)));
    return !IsEmpty();
}

SIZE TransparentBitmap::Size() const {
    BITMAP info{};
    if (IsEmpty() || GetObjectW(m_bitmap.Get(), sizeof(info), &info) == 0) {
        return SIZE{0, 0};
    }
    return SIZE{info.bmWidth, info.bmHeight};
}

void TransparentBitmap::DrawAt(HWND dialog, int anchorId) const {
    HWND anchor = GetDlgItem(dialog, anchorId);
    if (anchor == nullptr || IsEmpty()) {
        return;
    }
    // Mapping both corners swaps them in a mirrored dialog, so left is the
    // anchor's leading edge there as well.
    RECT place{};
    GetWindowRect(anchor, &place);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&place), 2);

    const SIZE size = Size();
    WindowDc dc(dialog);
    MemoryDc source(dc.Get());
    if (!dc || !source) {
        return;
    }
    SelectScope image(source.Get(), m_bitmap.Get());
    TransparentBlt(dc.Get(), place.left, place.top, size.cx, size.cy, source.Get(), 0, 0, size.cx,
                   size.cy, kKeyColour);
}

void TransparentBitmap::DrawMasked(HDC dc, int x, int y, int width, int height,
                                   COLORREF background) const {
    if (IsEmpty()) {
        return;
    }
    const SIZE size = Size();
    GdiObject<HBITMAP> mask(CreateBitmap(size.cx, size.cy, 1, 1, nullptr));
    MemoryDc imageDc(dc);
    MemoryDc maskDc(dc);
    if (!mask || !imageDc || !maskDc) {
        return;
    }
    SelectScope image(imageDc.Get(), m_bitmap.Get());
    SelectScope maskSelection(maskDc.Get(), mask.Get());

    // Copying to monochrome turns the image's background colour white and
    // everything else black: the mask is white where the key colour is.
    SetBkColor(imageDc.Get(), kKeyColour);
    BitBlt(maskDc.Get(), 0, 0, size.cx, size.cy, imageDc.Get(), 0, 0, SRCCOPY);

    DcStateScope state(dc);
    SetBkColor(dc, background);
    SetTextColor(dc, RGB(0, 0, 0));
    // Dropping whole rows and columns when shrinking keeps image and mask in
    // step; the default mode would AND neighbouring pixels into dark fringes.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, x, y, width, height, imageDc.Get(), 0, 0, size.cx, size.cy, SRCINVERT);
    StretchBlt(dc, x, y, width, height, maskDc.Get(), 0, 0, size.cx, size.cy, SRCAND);
    StretchBlt(dc, x, y, width, height, imageDc.Get(), 0, 0, size.cx, size.cy, SRCINVERT);
}

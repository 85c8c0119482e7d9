#pragma once

#include <windows.h>

// The program's pixel sizes (window, buttons, pictures) are given for a screen
// of 96 dots per inch. On a screen set to more, they grow in proportion, as the
// fonts and dialog units do, so that pictures and frames keep their places.
constexpr int kBaseDpi = 96;

// The resolution `window` is drawn at; the system's for this DPI-aware program.
int DpiOf(HWND window);

// `pixels` at 96 DPI, at `dpi`.
inline int ScaleForDpi(int pixels, int dpi) {
    return MulDiv(pixels, dpi, kBaseDpi);
}

/*
 * Reads a window's vertical resolution, falling back to kBaseDpi without one.
 */
#include "controls/Dpi.h"

#include "controls/Gdi.h"

int DpiOf(HWND window) {
    WindowDc dc(window);
    const int dpi = dc ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : kBaseDpi;
}

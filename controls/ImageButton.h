#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

#include "controls/TransparentBitmap.h"
#include "platform/util/OperatingSystem.h"

// The visual-styles push-button state for an image button's background: the
// first condition that holds wins (focused and hot, focused, hot, pressed,
// disabled, otherwise normal).
int ThemedButtonState(bool pressed, bool disabled, bool focused, bool hot);

// An owner-drawn push button that shows a small bitmap (and another one while
// disabled). It subclasses its button for hover tracking, fixes the button's
// size and paints it when the dialog forwards WM_DRAWITEM. The dialog object
// owns it and destroys it after the dialog window has gone.
class ImageButton {
public:
    // Draws with visual styles when the system has them on.
    ImageButton();
    // Draws with visual styles when `themed`, with classic frames otherwise,
    // whatever the system's setting.
    explicit ImageButton(bool themed);
    ~ImageButton();
    ImageButton(const ImageButton&) = delete;
    ImageButton& operator=(const ImageButton&) = delete;

    // Loads the normal image and, when disabledId is not 0, the disabled one;
    // true only when every requested bitmap loaded. An attached button repaints.
    bool SetBitmaps(UINT normalId, UINT disabledId);
    // Takes over the button: subclasses it, computes where the image goes and
    // resizes it to buttonWidth by buttonHeight, keeping its position.
    void AttachToButton(HWND dialog, HWND button);
    // Gives the attached button a tooltip (AddButtonTooltip). It was hooked on
    // after this object, so it goes first when the object lets the button go.
    HWND AddTooltip(const wchar_t* text, UINT toolId);
    // Paints the button for the dialog's WM_DRAWITEM.
    void Draw(const DRAWITEMSTRUCT& drawItem);

    bool IsThemed() const { return isThemed; }
    bool IsHot() const { return isHot; }

    // The button's size in pixels at 96 DPI (it grows with the screen's
    // resolution) and the image box in dialog units; the dialog may change
    // them before attaching.
    int buttonWidth = 21;
    int buttonHeight = 22;
    int imageBoxWidth = 14;
    int imageBoxHeight = 13;

private:
    static LRESULT CALLBACK SubclassProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT PassOn(UINT message, WPARAM wParam, LPARAM lParam);
    void SetHot(bool hot);
    void InvalidateGrown();
    void Detach();
    void DrawThemedBackground(HDC dc, const RECT& item, int state) const;
    static void DrawClassicBackground(HDC dc, const RECT& item, bool pressed, bool disabled,
                                      bool focused);

    TransparentBitmap m_normalImage;
    TransparentBitmap m_disabledImage;
    HWND m_button = nullptr;
    HWND m_dialog = nullptr;
    int imageWidth = 0;
    int imageHeight = 0;
    int imageLeft = 0;
    int imageTop = 0;
    bool isHot = false;
    bool isThemed = false;
    HMODULE m_themeLibrary = nullptr;
    OperatingSystem m_system;
    WNDPROC m_previousProc = nullptr;
    std::vector<HWND> m_tooltips;
};

// Gives one button a tooltip with `text` (at most 259 characters kept). The
// tooltip window is owned by the button and goes with it; it is returned.
HWND AddButtonTooltip(HWND button, const wchar_t* text, UINT toolId);

// One image button of a dialog and the control it draws.
struct ImageButtonSlot {
    int controlId;
    ImageButton* button;
};
// Hands a dialog's WM_DRAWITEM to the image button of that control, if any.
void DrawImageButton(const DRAWITEMSTRUCT& item, std::initializer_list<ImageButtonSlot> buttons);

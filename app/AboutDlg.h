#pragma once

#include <windows.h>

#include "controls/Dialog.h"

// A font of the About box: Arial at a point size on the given device context.
HFONT CreateAboutFont(HDC deviceContext, int points, int weight);

// The About box: the product picture with four lines of white text over it.
// It has no button; only the close box, Alt+F4 or the system menu end it.
class CAboutDlg : public Dialog {
public:
    CAboutDlg() = default;
    ~CAboutDlg() override;

    INT_PTR Run(HWND owner);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    HBRUSH OnCtlColorStatic(HDC deviceContext, HWND control);
    void PlaceProductName();
    HBITMAP PictureForClientArea() const;
    // The font of a static, made on first use: Arial 24 bold for the product
    // name, 10 bold for the version, 9 for the rest.
    HFONT FontFor(int controlId, HDC deviceContext);
    void ReleaseResources();

    HBITMAP m_bitmap = nullptr;
    HFONT m_nameFont = nullptr;
    HFONT m_versionFont = nullptr;
    HFONT m_otherFont = nullptr;
};

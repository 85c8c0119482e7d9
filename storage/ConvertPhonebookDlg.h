#pragma once

#include <windows.h>

#include "controls/Dialog.h"
#include "controls/ImageButton.h"
#include "controls/TransparentBitmap.h"

// The offer to convert an older phonebook into the current format. Run gives
// IDYES to convert and IDNO to keep the older book open as it is; Escape and
// the close box keep it too.
class CConvertPhonebookDlg : public Dialog {
public:
    CConvertPhonebookDlg();
    INT_PTR Run(HWND owner);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void OnPaint();
    void OnCommand(WORD id);

    TransparentBitmap m_picture;
    ImageButton m_helpButton;
};

/*
 * Opens the real About box, copies what it shows into a plain record while the window is alive,
 * and checks that record once the box has closed. OpenAbout hooks the window through a
 * DialogCatcher, so its inspector must read the texts, rectangles, colour and GDI handles before
 * it posts the close message. The tests compare the copy with the loaded texts and the template's
 * rectangle, and ask GDI whether the handles still name live objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DialogCatcher.h"
#include "TextLibrary.h"
#include "app/AboutDlg.h"
#include "app/AppGlobals.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

RECT ItemRect(HWND dialog, int id) {
    RECT place{};
    GetWindowRect(GetDlgItem(dialog, id), &place);
    // Treats the rectangle as two points, moving both corners from screen to dialog client
    // coordinates in one call.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// The font the box selects for a static, asked the way Windows asks it.
HGDIOBJ FontFor(HWND dialog, int id, HDC dc) {
    // The dialog's handler selects its font and text colour into this DC, and both stay there
    // after the call.
    SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return GetCurrentObject(dc, OBJ_FONT);
}

struct AboutView {
    std::wstring caption;
    std::wstring name, version, rights, trademark;
    RECT nameRect{};
    RECT nameTemplateRect{};
    // Handles only, with no ownership: they are compared and queried after the box has gone.
    std::vector<HGDIOBJ> gdiObjects;
    COLORREF textColour = 0;
    LOGFONTW nameFont{};
};

// Opens the About box, reads what it shows and closes it with WM_CLOSE.
AboutView OpenAbout() {
    AboutView view;
    DialogCatcher catcher;
    catcher.SetInspector([&](HWND window, const CaughtWindow& caught) {
        view.caption = caught.caption;
        view.name = ItemText(window, IDC_ABOUT_PRODUCT_NAME);
        view.version = ItemText(window, IDC_ABOUT_VERSION);
        view.rights = ItemText(window, IDC_ABOUT_RIGHTS);
        view.trademark = ItemText(window, IDC_ABOUT_TRADEMARK);
        view.nameRect = ItemRect(window, IDC_ABOUT_PRODUCT_NAME);
        // The dialog manager converts the position and the size separately.
        RECT origin{15, 81, 0, 0};
        RECT size{0, 0, 300, 29};
        MapDialogRect(window, &origin);
        MapDialogRect(window, &size);
        view.nameTemplateRect = {origin.left, origin.top, origin.left + size.right,
                                 origin.top + size.bottom};
        view.gdiObjects.push_back(reinterpret_cast<HGDIOBJ>(
            SendDlgItemMessageW(window, IDC_ABOUT_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0)));
        HDC dc = CreateCompatibleDC(nullptr);
        for (int id : {IDC_ABOUT_PRODUCT_NAME, IDC_ABOUT_VERSION, IDC_ABOUT_RIGHTS}) {
            view.gdiObjects.push_back(FontFor(window, id, dc));
        }
        // Asks for the name again because the loop left the DC set up for the rights line; the
        // colour read next is therefore the name's.
        GetObjectW(FontFor(window, IDC_ABOUT_PRODUCT_NAME, dc), sizeof(view.nameFont),
                   &view.nameFont);
        view.textColour = GetTextColor(dc);
        // The DC goes before the box closes, since a font still selected into it could outlive its
        // deletion and spoil the release test.
        DeleteDC(dc);
        PostMessageW(window, WM_CLOSE, 0, 0);
        return true;
    });
    CAboutDlg about;
    about.Run(nullptr);
    return view;
}

class AboutBoxTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadTextLibraryForTests()); }
};

} // namespace

TEST_F(AboutBoxTest, ShowsTheProductTextsInWhiteArial) {
    const AboutView view = OpenAbout();
    EXPECT_EQ(view.caption, LoadText(IDS_ABOUT_TITLE).str());
    EXPECT_EQ(view.name, LoadText(IDS_ABOUT_PRODUCT_NAME).str());
    EXPECT_EQ(view.version, LoadText(IDS_ABOUT_VERSION_LABEL).str() + L" 5.382.4.0N 2014.07.16");
    CQuorvelString rights;
    rights.Format(LoadText(IDS_ABOUT_RIGHTS), L"2000");
    EXPECT_EQ(view.rights, rights.str());
    // Catches a rights text without a place for the year, which the comparison above would let
    // through.
    EXPECT_NE(view.rights.find(L"2000"), std::wstring::npos);
    EXPECT_EQ(view.trademark, LoadText(IDS_ABOUT_TRADEMARK).str());
    EXPECT_EQ(view.textColour, RGB(255, 255, 255));
    EXPECT_STREQ(view.nameFont.lfFaceName, L"Arial");
    EXPECT_EQ(view.nameFont.lfWeight, FW_BOLD);
}

TEST_F(AboutBoxTest, ProductNameKeepsItsBottomEdge) {
    const AboutView view = OpenAbout();
    // Bottom and left must match the template; the height may differ, so the top edge is left out.
    EXPECT_EQ(view.nameRect.bottom, view.nameTemplateRect.bottom);
    EXPECT_EQ(view.nameRect.left, view.nameTemplateRect.left);
    EXPECT_GT(view.nameRect.bottom - view.nameRect.top, 0);
}

TEST_F(AboutBoxTest, ClosingReleasesTheBitmapAndEveryFont) {
    for (int round = 0; round < 5; ++round) {
        const AboutView view = OpenAbout();
        // One bitmap and three fonts.
        ASSERT_EQ(view.gdiObjects.size(), 4u);
        for (HGDIOBJ object : view.gdiObjects) {
            // GetObjectType also returns 0 for a null handle, so null must be ruled out first.
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(GetObjectType(object), 0u) << "a GDI object outlived the About box";
        }
    }
}

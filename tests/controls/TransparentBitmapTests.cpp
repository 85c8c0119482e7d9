/*
 * Checks how a transparent bitmap loads from resources and, on real dialog windows, where its
 * pixels land. The drawing tests hide the anchor control, let the dialog paint, draw once and read
 * the screen back to look for the red of the image. PhysicalPlace supplies the anchor's position
 * in client pixels, so the same check serves plain and mirrored dialogs.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "controls/ButtonTestDialog.h"
#include "controls/TestBitmaps.h"
#include "controls/TransparentBitmap.h"

namespace {

constexpr int kAnchorId = 1404;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kKey = RGB(0, 128, 0);

// The anchor's rectangle in the dialog's physical client pixels.
RECT PhysicalPlace(HWND dialog, HWND anchor) {
    RECT client{};
    GetClientRect(dialog, &client);
    RECT place{};
    GetWindowRect(anchor, &place);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    // With a client width of 300 and a mirrored origin at screen x 800, the client's left edge is
    // at 500, so an anchor at screen x 560 gives 60.
    const bool mirrored = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    // In a mirrored dialog the client origin is its top-right corner.
    const int left = mirrored ? place.left - (origin.x - client.right) : place.left - origin.x;
    return RECT{left, place.top - origin.y, left + (place.right - place.left),
                place.bottom - origin.y};
}

} // namespace

TEST(TransparentBitmap, LoadReportsWhetherTheResourceExists) {
    TransparentBitmap bitmap;
    EXPECT_TRUE(bitmap.IsEmpty());
    ASSERT_TRUE(bitmap.Load(IDB_TEST_ARROW));
    EXPECT_EQ(bitmap.Size().cx, 14);
    EXPECT_EQ(bitmap.Size().cy, 10);
    // A failed load also drops the arrow loaded before, so the object ends up empty.
    EXPECT_FALSE(bitmap.Load(4242));
    EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(TransparentBitmap, DrawAtPutsTheImageOnTheAnchorsLeadingCorner) {
    for (bool rightToLeft : {false, true}) {
        ButtonTestDialog dialog({{kAnchorId, 20, 20, 60, 40, false}}, rightToLeft);
        TransparentBitmap bitmap;
        ASSERT_TRUE(bitmap.Load(IDB_TEST_RED));
        HWND anchor = dialog.Item(kAnchorId);
        ShowWindow(anchor, SW_HIDE);
        // Pending painting must happen before DrawAt, since a later repaint would cover the image.
        UpdateWindow(dialog.Window());
        bitmap.DrawAt(dialog.Window(), kAnchorId);

        const RECT place = PhysicalPlace(dialog.Window(), anchor);
        // The margin of four pixels lets a slightly misplaced image show in the bounds.
        RECT area{place.left - 4, place.top - 4, place.right + 4, place.bottom + 4};
        const Picture shown = Screen(dialog.Window(), area);
        // Within the captured area the anchor starts at (4, 4).
        const int width = place.right - place.left;
        // For an anchor 60 wide the image spans 4 to 20, or 48 to 64 when mirrored.
        const RECT expected =
            rightToLeft ? RECT{4 + width - 16, 4, 4 + width, 20} : RECT{4, 4, 20, 20};
        const std::optional<RECT> red = shown.Bounds(kRed);
        ASSERT_TRUE(red) << (rightToLeft ? "mirrored" : "plain");
        EXPECT_EQ(red->left, expected.left) << (rightToLeft ? "mirrored" : "plain");
        EXPECT_EQ(red->top, expected.top);
        EXPECT_EQ(red->right, expected.right);
        EXPECT_EQ(red->bottom, expected.bottom);
        // The key-coloured hole shows the dialog, not the key colour.
        EXPECT_FALSE(shown.Contains(kKey));
        EXPECT_EQ(shown.At(expected.left + 7, expected.top + 7), GetSysColor(COLOR_BTNFACE));
    }
}

TEST(TransparentBitmap, DrawAtWithoutTheAnchorDrawsNothing) {
    ButtonTestDialog dialog({{kAnchorId, 20, 20, 60, 40, false}});
    TransparentBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(IDB_TEST_RED));
    ShowWindow(dialog.Item(kAnchorId), SW_HIDE);
    UpdateWindow(dialog.Window());
    // The dialog was made with kAnchorId alone, so this id finds no control.
    bitmap.DrawAt(dialog.Window(), kAnchorId + 1);
    RECT client{};
    GetClientRect(dialog.Window(), &client);
    EXPECT_FALSE(Screen(dialog.Window(), client).Contains(kRed));
}

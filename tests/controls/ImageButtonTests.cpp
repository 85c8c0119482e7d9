/*
 * Checks image buttons by what they paint and by the window state they leave behind. Tests place
 * an ImageButton on a button of a ButtonTestDialog, route the dialog's draw requests to it, bring
 * the button into a state with real window messages and read the pixels back. Classic looks are
 * compared with system colours at fixed pixels, themed ones with a reference drawn by the visual
 * style itself. Focus, activation and the mouse pointer are shared by the whole desktop, so the
 * hover tests set them up explicitly before they rely on them. The last tests cover lifetime, GDI
 * object use and tooltips.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "controls/ButtonTestDialog.h"
#include "controls/ImageButton.h"
#include "controls/TestBitmaps.h"

namespace {

constexpr int kButtonId = 1001;
constexpr int kOtherId = 1002;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// The colour of the hole in the test pictures. Finding it in a capture means that it was painted
// instead of being left transparent.
constexpr COLORREF kKey = RGB(0, 128, 0);
// Painted under every capture: whatever still shows it was not drawn over.
constexpr COLORREF kUnderlay = RGB(1, 2, 3);

// Template sizes far from any size set, so that a missing resize shows.
const std::vector<ButtonTestDialog::Control> kTwoButtons{{kButtonId, 10, 10, 40, 30},
                                                         {kOtherId, 60, 10, 40, 30}};

SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right, client.bottom};
}

POINT TopLeftInParent(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    // Both corners are mapped in one call, which lets Windows keep left and right in order when
    // the parent is mirrored.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return POINT{place.left, place.top};
}

// Where the image must land: an image box of (boxWidth - 4) by (boxHeight - 4)
// dialog units, centred in the button.
RECT ExpectedImage(HWND dialog, int buttonWidth, int buttonHeight, int boxWidth, int boxHeight) {
    // For the default box of 14 by 13 this leaves 10 by 9 dialog units. With base units of 6 by 13
    // that is 15 by 15 pixels, so in a button of 21 by 22 both left and top come to 3, with the
    // odd pixel of height left below.
    RECT box{0, 0, boxWidth - 4, boxHeight - 4};
    MapDialogRect(dialog, &box);
    const int left = (buttonWidth - box.right) / 2;
    const int top = (buttonHeight - box.bottom) / 2;
    return RECT{left, top, left + box.right, top + box.bottom};
}

void ExpectRect(const std::optional<RECT>& actual, const RECT& expected, const char* what) {
    // A failed ASSERT leaves just this helper, before the empty optional is read; the calling test
    // goes on.
    ASSERT_TRUE(actual.has_value()) << what << ": colour not drawn at all";
    EXPECT_EQ(actual->left, expected.left) << what;
    EXPECT_EQ(actual->top, expected.top) << what;
    EXPECT_EQ(actual->right, expected.right) << what;
    EXPECT_EQ(actual->bottom, expected.bottom) << what;
}

// Passing no rectangle merely asks whether something awaits painting. The update region stays as
// it is, so asking does not disturb a later check.
bool HasUpdateRegion(HWND window) {
    return GetUpdateRect(window, nullptr, FALSE) != FALSE;
}

// A dialog with two owner-drawn buttons, the first taken over by an image
// button with the red picture and its blue disabled twin.
class ImageButtonTest : public testing::Test {
protected:
    // Pictures are loaded before the button is taken over, and the route comes last; until then
    // the dialog leaves the button's draw requests unanswered.
    void Attach(bool themed, UINT normalId = IDB_TEST_RED, UINT disabledId = IDB_TEST_BLUE) {
        m_image = std::make_unique<ImageButton>(themed);
        m_image->SetBitmaps(normalId, disabledId);
        m_image->AttachToButton(m_dialog.Window(), Button());
        m_dialog.Route(kButtonId, m_image.get());
    }
    HWND Button() const { return m_dialog.Item(kButtonId); }
    Picture Print() const { return PrintClient(Button(), kUnderlay); }
    // 21 by 22 with a box of 14 by 13 is what an ImageButton uses when its size fields are left
    // alone, as Attach does.
    RECT DefaultImage() const { return ExpectedImage(m_dialog.Window(), 21, 22, 14, 13); }

    // Declared before m_image and so destroyed after it: the image button lets go of a window that
    // still exists.
    ButtonTestDialog m_dialog{kTwoButtons};
    std::unique_ptr<ImageButton> m_image;
};

} // namespace

// The cases fix the order hot, focused, pressed, disabled, normal. Pressed and disabled together,
// for example, give PBS_PRESSED, and a hot button looks hot even when it is disabled.
TEST(ThemedButtonState, FirstConditionThatHoldsWins) {
    struct Case {
        bool pressed, disabled, focused, hot;
        int state;
    };
    const Case cases[] = {
        {false, false, false, false, PBS_NORMAL},  {true, false, false, false, PBS_PRESSED},
        {false, true, false, false, PBS_DISABLED}, {false, false, true, false, PBS_DEFAULTED},
        {false, false, false, true, PBS_HOT},      {false, false, true, true, PBS_HOT},
        {true, false, true, false, PBS_DEFAULTED}, {true, false, false, true, PBS_HOT},
        {true, true, false, false, PBS_PRESSED},   {false, true, true, false, PBS_DEFAULTED},
        {false, true, false, true, PBS_HOT},       {true, true, true, true, PBS_HOT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThemedButtonState(c.pressed, c.disabled, c.focused, c.hot), c.state)
            << "pressed " << c.pressed << " disabled " << c.disabled << " focused " << c.focused
            << " hot " << c.hot;
    }
}

TEST_F(ImageButtonTest, AttachFixesTheSizeKeepsThePlaceAndCentresTheImage) {
    // Taken before Attach, because attaching resizes the button and could move it as well.
    const POINT before = TopLeftInParent(Button());
    Attach(false);

    const SIZE size = ClientSize(Button());
    EXPECT_EQ(size.cx, 21);
    EXPECT_EQ(size.cy, 22);
    const POINT after = TopLeftInParent(Button());
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    const Picture printed = Print();
    ExpectRect(printed.Bounds(kRed), DefaultImage(), "printed image");
    // The key-coloured hole in the picture shows the button face.
    const std::optional<RECT> red = printed.Bounds(kRed);
    ASSERT_TRUE(red);
    // The middle of the red bounds lies in the hole, so the pixel there belongs to the background.
    EXPECT_EQ(printed.At((red->left + red->right) / 2, (red->top + red->bottom) / 2),
              GetSysColor(COLOR_BTNFACE));
    EXPECT_FALSE(printed.Contains(kKey));
    // No underlay left means that the classic look covers the whole client area.
    EXPECT_FALSE(printed.Contains(kUnderlay));

    // The same lands on screen when the dialog paints.
    RedrawWindow(m_dialog.Window(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // RDW_UPDATENOW has the painting done before RedrawWindow returns, so the pixels can be copied
    // without pumping messages.
    const Picture shown = Screen(Button(), RECT{0, 0, 21, 22});
    ExpectRect(shown.Bounds(kRed), DefaultImage(), "image on screen");
}

TEST_F(ImageButtonTest, SizeSetsOfTheDialogsResizeAndStretchTheImage) {
    struct Case {
        int buttonWidth, buttonHeight, boxWidth, boxHeight;
        UINT bitmap;
        COLORREF colour;
    };
    const Case cases[] = {
        {21, 22, 14, 13, IDB_TEST_RED, kRed},       // most dialogs
        {24, 25, 14, 13, IDB_TEST_RED, kRed},       // import/export
        {24, 23, 14, 11, IDB_TEST_ARROW, kMagenta}, // entry arrows, 14 by 10 pictures
    };
    for (const Case& c : cases) {
        // A fresh dialog for each size set, as attaching changes the button for good. Its template
        // size of 50 by 14 units differs from the expected sizes.
        ButtonTestDialog dialog({{kButtonId, 10, 10, 50, 14}});
        ImageButton image(false);
        // The size fields are set before AttachToButton, which is the call that applies them to
        // the window.
        image.buttonWidth = c.buttonWidth;
        image.buttonHeight = c.buttonHeight;
        image.imageBoxWidth = c.boxWidth;
        image.imageBoxHeight = c.boxHeight;
        ASSERT_TRUE(image.SetBitmaps(c.bitmap, 0));
        HWND button = dialog.Item(kButtonId);
        image.AttachToButton(dialog.Window(), button);
        dialog.Route(kButtonId, &image);

        const SIZE size = ClientSize(button);
        EXPECT_EQ(size.cx, c.buttonWidth);
        EXPECT_EQ(size.cy, c.buttonHeight);
        // The bounds of the colour must fill the whole image box, which shows that the picture was
        // stretched to it and not drawn at its own size.
        ExpectRect(
            PrintClient(button, kUnderlay).Bounds(c.colour),
            ExpectedImage(dialog.Window(), c.buttonWidth, c.buttonHeight, c.boxWidth, c.boxHeight),
            "stretched image");
    }
}

TEST_F(ImageButtonTest, ClassicStatesShowTheirFramesAndImages) {
    Attach(false);
    const COLORREF black = RGB(0, 0, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const RECT normal = DefaultImage();
    // A row halfway down the 22 pixel high button, clear of the corners. It is crossed from the
    // left edge at x = 0 to the right edge at x = 20, and also serves as a column for the top
    // edge.
    const int mid = 11;

    const Picture raised = Print();
    EXPECT_EQ(raised.At(0, mid), black);
    EXPECT_EQ(raised.At(1, mid), highlight);
    EXPECT_EQ(raised.At(19, mid), shadow);
    EXPECT_EQ(raised.At(20, mid), black);

    // Sets the pushed look directly, with no mouse capture or click involved.
    SendMessageW(Button(), BM_SETSTATE, TRUE, 0);
    const Picture pressed = Print();
    EXPECT_EQ(pressed.At(0, mid), black);
    EXPECT_EQ(pressed.At(1, mid), shadow);
    EXPECT_EQ(pressed.At(mid, 1), shadow);
    // A pressed button has its shadow on the left and top alone; on the right the face reaches up
    // to the outline.
    EXPECT_EQ(pressed.At(19, mid), face);
    ExpectRect(pressed.Bounds(kRed),
               RECT{normal.left, normal.top + 1, normal.right, normal.bottom + 1},
               "pressed image one pixel lower");
    // Released again so that the next capture shows a disabled button and not one that is pressed
    // as well, since pressed would win.
    SendMessageW(Button(), BM_SETSTATE, FALSE, 0);

    EnableWindow(Button(), FALSE);
    const Picture disabled = Print();
    // The raised edge: light outside, highlight inside, dark shadow and shadow
    // on the bottom right.
    EXPECT_EQ(disabled.At(0, mid), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(disabled.At(1, mid), highlight);
    EXPECT_EQ(disabled.At(20, mid), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(disabled.At(19, mid), shadow);
    EXPECT_FALSE(disabled.Contains(kRed));
    // The blue twin takes the place of the raised image, without the one pixel drop of the pressed
    // state.
    ExpectRect(disabled.Bounds(kBlue), normal, "disabled image in place");
    EXPECT_FALSE(disabled.Contains(kKey));
}

// A disabled id of 0 means that there is no such picture. The button must then show its plain face
// and not fall back to the normal picture.
TEST_F(ImageButtonTest, DisabledButtonWithoutDisabledBitmapShowsNoImage) {
    Attach(false, IDB_TEST_RED, 0);
    EnableWindow(Button(), FALSE);
    const Picture disabled = Print();
    EXPECT_FALSE(disabled.Contains(kRed));
    EXPECT_FALSE(disabled.Contains(kBlue));
    EXPECT_EQ(disabled.At(10, 11), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ImageButtonTest, ClassicFocusDrawsInnerRectangleAndFocusMark) {
    Attach(false);
    const Picture unfocused = Print();
    SetFocus(Button());
    // If the focus were refused, both captures would be alike and the differences below would say
    // nothing about the mark.
    ASSERT_EQ(GetFocus(), Button());
    const Picture focused = Print();

    const int mid = 11;
    EXPECT_EQ(focused.At(1, mid), RGB(0, 0, 0)) << "black rectangle inside the outline";
    EXPECT_EQ(focused.At(2, mid), GetSysColor(COLOR_BTNHIGHLIGHT)) << "bevel moved in";
    EXPECT_EQ(focused.At(18, mid), GetSysColor(COLOR_BTNSHADOW)) << "bevel moved in";

    // The dotted mark runs along the image rectangle (button shrunk by the
    // image offsets): every other pixel of its top edge is inverted.
    const RECT image = DefaultImage();
    // The mark keeps the same distance from the right and bottom edges as from the left and top.
    // With an image offset of 3 it spans x from 3 to 18 and y from 3 to 19.
    const int right = 21 - image.left;
    const int bottom = 22 - image.top;
    int changedTop = 0;
    for (int x = image.left; x < right; ++x) {
        // Comparing with the unfocused capture counts inverted pixels without having to know their
        // colours.
        changedTop += focused.At(x, image.top) != unfocused.At(x, image.top) ? 1 : 0;
    }
    int changedLeft = 0;
    for (int y = image.top; y < bottom; ++y) {
        changedLeft += focused.At(image.left, y) != unfocused.At(image.left, y) ? 1 : 0;
    }
    // About half the pixels of an edge change; the 1 allows for where the dots begin. For 15
    // pixels the least accepted is 15 / 2 - 1 = 6.
    EXPECT_GE(changedTop, (right - image.left) / 2 - 1);
    EXPECT_GE(changedLeft, (bottom - image.top) / 2 - 1);
    // Inside the mark the picture is untouched.
    EXPECT_EQ(focused.At(image.left + 2, image.top + 2), kRed);
}

// Here the button is attached before it has any picture, the reverse of Attach, so SetBitmaps
// itself has to ask for the repaint.
TEST_F(ImageButtonTest, SetBitmapsReportsLoadsAndRepaintsAnAttachedButton) {
    struct Case {
        UINT normalId, disabledId;
        bool result;
        COLORREF shownNormal;   // colour of the enabled image, or the face when none
        COLORREF shownDisabled; // colour of the disabled image, or the face when none
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // In the third case the normal picture loads and the disabled one does not: the result is
    // false, yet the red image stays in use and the button is repainted.
    const Case cases[] = {
        {IDB_TEST_RED, IDB_TEST_BLUE, true, kRed, kBlue},
        {IDB_TEST_RED, 0, true, kRed, face},
        {IDB_TEST_RED, 4242, false, kRed, face},
        // A missing normal picture stops before the disabled one is loaded.
        {4242, IDB_TEST_BLUE, false, face, face},
    };
    for (const Case& c : cases) {
        ButtonTestDialog dialog({{kButtonId, 10, 10, 40, 30}});
        ImageButton image(false);
        HWND button = dialog.Item(kButtonId);
        image.AttachToButton(dialog.Window(), button);
        dialog.Route(kButtonId, &image);
        // Clears what attaching left to be painted, so that an update region found below comes
        // from SetBitmaps.
        ValidateRect(button, nullptr);

        EXPECT_EQ(image.SetBitmaps(c.normalId, c.disabledId), c.result) << c.normalId;
        // Only a button that got its picture is repainted.
        EXPECT_EQ(HasUpdateRegion(button), c.shownNormal != face) << c.normalId;
        const RECT place = ExpectedImage(dialog.Window(), 21, 22, 14, 13);
        // Two pixels in from the corner lies the solid part of the picture, away from the hole in
        // its middle.
        const int x = place.left + 2;
        const int y = place.top + 2;
        EXPECT_EQ(PrintClient(button, kUnderlay).At(x, y), c.shownNormal) << c.normalId;
        EnableWindow(button, FALSE);
        EXPECT_EQ(PrintClient(button, kUnderlay).At(x, y), c.shownDisabled) << c.normalId;
    }
}

TEST_F(ImageButtonTest, KeyColourShowsTheBackgroundInEveryState) {
    const std::pair<const char*, std::function<void(HWND)>> states[] = {
        {"normal", [](HWND) {}},
        {"pressed", [](HWND b) { SendMessageW(b, BM_SETSTATE, TRUE, 0); }},
        {"focused", [](HWND b) { SetFocus(b); }},
        {"disabled", [](HWND b) { EnableWindow(b, FALSE); }},
    };
    for (bool themed : {false, true}) {
        for (const auto& [name, enter] : states) {
            ButtonTestDialog dialog(kTwoButtons);
            ImageButton image(themed);
            // The same red picture serves for both roles, so the hole can be found by its red
            // surroundings in the disabled state too.
            image.SetBitmaps(IDB_TEST_RED, IDB_TEST_RED);
            HWND button = dialog.Item(kButtonId);
            image.AttachToButton(dialog.Window(), button);
            dialog.Route(kButtonId, &image);
            enter(button);

            const Picture picture = PrintClient(button, kUnderlay);
            EXPECT_FALSE(picture.Contains(kKey)) << name << (themed ? " themed" : " classic");
            // Under the hole lies what the background painted there.
            const std::optional<RECT> red = picture.Bounds(kRed);
            ASSERT_TRUE(red) << name;
            // Derived from the bounds just measured, so the point follows the image when the
            // pressed state moves it.
            const int x = (red->left + red->right) / 2;
            const int y = (red->top + red->bottom) / 2;
            // The classic background is known to be the button face. A visual style may paint
            // other colours there, so for the themed look it is checked only that neither key nor
            // picture colour shows.
            if (!themed) {
                EXPECT_EQ(picture.At(x, y), GetSysColor(COLOR_BTNFACE)) << name;
            }
            EXPECT_NE(picture.At(x, y), kRed) << name << (themed ? " themed" : " classic");
        }
    }
}

namespace {

// What the visual style paints for a push button of the button's size in
// `state`, on the underlay.
Picture ThemeReference(HWND button, int state) {
    const SIZE size = ClientSize(button);
    return Render(size.cx, size.cy, kUnderlay, [&](HDC dc) {
        // Opened for the button itself, so the reference uses the same theme data as that window.
        // The size must match too, because the style fits its background to the rectangle.
        HTHEME theme = OpenThemeData(button, L"BUTTON");
        const RECT item{0, 0, size.cx, size.cy};
        DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &item, nullptr);
        CloseThemeData(theme);
    });
}

// Pixels that differ outside the image area (grown by one for the focus mark).
int BackgroundDifferences(const Picture& a, const Picture& b, const RECT& image) {
    int differences = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            // Right and bottom of the image are exclusive, so <= already takes in one pixel beyond
            // them. The extra row at the bottom leaves room for an image drawn one pixel lower
            // when pressed.
            const bool nearImage = x >= image.left - 1 && x <= image.right && y >= image.top - 1 &&
                                   y <= image.bottom + 1;
            differences += !nearImage && a.At(x, y) != b.At(x, y) ? 1 : 0;
        }
    }
    return differences;
}

// The process's GDI objects. Where the system does not count them (Wine), the
// handle table is probed: Wine accepts a handle that carries only its index.
DWORD CountGdiObjects() {
    // Zero is taken as "not counted", since a process that has windows and DCs open holds some GDI
    // objects.
    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted != 0) {
        return counted;
    }
    DWORD live = 0;
    // Walks the 16-bit index range of the handle table; GetObjectType gives 0 for an index with no
    // live object.
    for (UINT_PTR index = 1; index <= 0xFFFF; ++index) {
        live += GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0 ? 1 : 0;
    }
    return live;
}

void PointAt(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    SetCursorPos(point.x, point.y);
}

// Runs the message loop until `done` holds or about three seconds have gone.
template <typename Condition> bool PumpUntil(Condition done) {
    // At most 300 waits of 10 ms each. Incoming messages end a wait early, so a busy queue can use
    // up the rounds sooner.
    for (int round = 0; round < 300 && !done(); ++round) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpMessages();
    }
    // Asked once more, so a condition met in the last round still counts.
    return done();
}

} // namespace

TEST_F(ImageButtonTest, ThemedBackgroundFollowsHoverFocusPressAndEnable) {
    if (!IsThemeActive()) {
        GTEST_SKIP() << "visual styles are off on this system";
    }
    Attach(true);
    // Hovering needs an active window in the application; the dialog is shown without being
    // activated.
    m_dialog.Activate();
    HWND button = Button();
    HWND other = m_dialog.Item(kOtherId);
    // The steps start with an unfocused button, and the focus needs somewhere else to be.
    SetFocus(other);
    // The real pointer rests on the button, so that tracking started by a simulated move does not
    // report at once that the mouse has left.
    PointAt(button, 10, 10);
    const RECT image = DefaultImage();

    const int states[] = {PBS_NORMAL, PBS_HOT, PBS_PRESSED, PBS_DISABLED, PBS_DEFAULTED};
    // Every state the steps tell apart must look different; hot and defaulted
    // may look alike (they do in some styles), and no step tells them apart.
    for (int a : states) {
        for (int b : states) {
            // The comparison a < b takes each pair once and skips a state paired with itself.
            if (a < b && !(a == PBS_HOT && b == PBS_DEFAULTED)) {
                ASSERT_GT(BackgroundDifferences(ThemeReference(button, a),
                                                ThemeReference(button, b), image),
                          0)
                    << "the visual style paints states " << a << " and " << b << " alike";
            }
        }
    }

    struct Step {
        const char* what;
        std::function<LRESULT()> act;
        int state;
        bool hot;
    };
    // Makes a step that sends one message to the button. The message is sent when the step is run,
    // not while the table is built.
    const auto send = [button](UINT message, WPARAM wParam) {
        return [=] { return SendMessageW(button, message, wParam, 0); };
    };
    // The steps build on each other and cannot be reordered. Dragging with the left button down
    // does not make the button hot, hot outranks the focus and the pressed state, and losing the
    // focus ends the hover even though no leave message was sent.
    const Step steps[] = {
        {"at rest", [] { return LRESULT{0}; }, PBS_NORMAL, false},
        {"mouse over", send(WM_MOUSEMOVE, 0), PBS_HOT, true},
        {"mouse moves on", send(WM_MOUSEMOVE, 0), PBS_HOT, true},
        {"mouse leaves", send(WM_MOUSELEAVE, 0), PBS_NORMAL, false},
        {"dragged over", send(WM_MOUSEMOVE, MK_LBUTTON), PBS_NORMAL, false},
        {"focused", [=] { return LRESULT(SetFocus(button) != nullptr); }, PBS_DEFAULTED, false},
        {"focused, mouse over", send(WM_MOUSEMOVE, 0), PBS_HOT, true},
        {"clicked while focused", send(BM_SETSTATE, TRUE), PBS_HOT, true},
        {"released", send(BM_SETSTATE, FALSE), PBS_HOT, true},
        {"focus lost", [=] { return LRESULT(SetFocus(other) != nullptr); }, PBS_NORMAL, false},
        {"pressed", send(BM_SETSTATE, TRUE), PBS_PRESSED, false},
        {"let go", send(BM_SETSTATE, FALSE), PBS_NORMAL, false},
        {"disabled", [=] { return LRESULT(EnableWindow(button, FALSE)); }, PBS_DISABLED, false},
        {"enabled", [=] { return LRESULT(EnableWindow(button, TRUE)); }, PBS_NORMAL, false},
    };
    for (const Step& step : steps) {
        // Whatever the previous step left to be painted is cleared, so an update region found
        // after this step is its own doing.
        ValidateRect(button, nullptr);
        const bool wasHot = m_image->IsHot();
        const LRESULT result = step.act();
        EXPECT_EQ(m_image->IsHot(), step.hot) << step.what;
        if (wasHot != step.hot) {
            EXPECT_TRUE(HasUpdateRegion(button)) << step.what << ": not repainted";
        }
        // The move that turns the button hot must be answered with 0. For steps that do not start
        // a hover the result is not looked at.
        if (step.hot && !wasHot) {
            EXPECT_EQ(result, 0) << step.what;
        }
        // Print draws on the same underlay as the reference, so the two must agree exactly outside
        // the image area.
        EXPECT_EQ(BackgroundDifferences(Print(), ThemeReference(button, step.state), image), 0)
            << step.what;
    }
}

TEST_F(ImageButtonTest, ThemedHoverEndsWhenTheMouseLeavesOrTheApplicationIsInactive) {
    if (!IsThemeActive()) {
        GTEST_SKIP() << "visual styles are off on this system";
    }
    Attach(true);
    m_dialog.Activate();
    ASSERT_NE(GetActiveWindow(), nullptr);
    HWND button = Button();

    // The leave is tracked: with the pointer off the button, the notice of its
    // leaving follows the move that made it hot. (Only that one move reaches
    // the button, so the button's own tracking cannot stand in for ours.)
    PointAt(m_dialog.Window(), 150, 150);
    // Messages caused by moving the real pointer are handled first, so that the simulated move
    // below is the one that starts the hover.
    PumpMessages();
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(m_image->IsHot());
    // The leave notice is posted, so it arrives only while messages are being pumped.
    EXPECT_TRUE(PumpUntil([&] { return !m_image->IsHot(); })) << "no leave notice arrived";

    // A move while no window of the application is active drops the hot look.
    // (The focus is elsewhere, so that losing it does not do that first.)
    SetFocus(m_dialog.Item(kOtherId));
    PointAt(button, 10, 10);
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(m_image->IsHot());
    // Takes the activation from the dialog while the pointer stays where it is, so a leave notice
    // cannot be what ends the hover.
    SetActiveWindow(nullptr);
    ASSERT_EQ(GetActiveWindow(), nullptr);
    // With the button validated, the update region below shows that dropping the hot look asks for
    // a repaint.
    ValidateRect(button, nullptr);
    EXPECT_EQ(SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10)), 0);
    EXPECT_FALSE(m_image->IsHot());
    EXPECT_TRUE(HasUpdateRegion(button));
    // ... and does not bring it back.
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(m_image->IsHot());
}

TEST_F(ImageButtonTest, ClassicButtonsDoNotTrackTheMouse) {
    Attach(false);
    m_dialog.Activate();
    // The full capture is kept because the comparison at the end covers the size and every pixel,
    // image included.
    const Picture before = Print();
    SendMessageW(Button(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(m_image->IsHot());
    EXPECT_TRUE(Print() == before);
}

TEST_F(ImageButtonTest, DefaultButtonFollowsTheSystemsVisualStyle) {
    // Built without an argument, the button chooses its look from the system. The test therefore
    // has a branch for either outcome and does not need to be skipped.
    ImageButton image;
    EXPECT_EQ(image.IsThemed(), IsAppThemed() != FALSE);
    image.SetBitmaps(IDB_TEST_RED, 0);
    image.AttachToButton(m_dialog.Window(), Button());
    m_dialog.Route(kButtonId, &image);
    const Picture picture = Print();
    ExpectRect(picture.Bounds(kRed), DefaultImage(), "image");
    if (image.IsThemed()) {
        EXPECT_EQ(
            BackgroundDifferences(picture, ThemeReference(Button(), PBS_NORMAL), DefaultImage()),
            0);
    } else {
        EXPECT_EQ(picture.At(0, 11), RGB(0, 0, 0)) << "classic outline";
    }
}

TEST_F(ImageButtonTest, ThemedButtonWithoutVisualStyleStillShowsItsImage) {
    Attach(true);
    // A blank theme list leaves this one window without visual style data.
    SetWindowTheme(Button(), L" ", L" ");
    // With no theme data there is nothing to draw the background with. The image must still
    // appear, and the corners keep the underlay because the classic frame is not used as a
    // substitute.
    const Picture picture = Print();
    ExpectRect(picture.Bounds(kRed), DefaultImage(), "image");
    EXPECT_EQ(picture.At(0, 0), kUnderlay) << "no background painted";
    EXPECT_EQ(picture.At(20, 21), kUnderlay) << "no background painted";
}

TEST(ImageButtonLifetime, DestructionGivesTheButtonItsProcedureBack) {
    ButtonTestDialog dialog(kTwoButtons);
    HWND button = dialog.Item(kButtonId);
    // Read before an image button is attached; later readings are compared with this one.
    const LONG_PTR original = GetWindowLongPtrW(button, GWLP_WNDPROC);
    // Both looks take over the same button in turn, so the second round also shows that the first
    // one left it fit for use again.
    for (bool themed : {false, true}) {
        {
            ImageButton image(themed);
            image.AttachToButton(dialog.Window(), button);
            EXPECT_NE(GetWindowLongPtrW(button, GWLP_WNDPROC), original);
            // The window's user data leads its procedure back to the ImageButton. It must be 0
            // after destruction, or a later message could reach an object that is gone.
            EXPECT_EQ(GetWindowLongPtrW(button, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&image));
        }
        EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), original);
        EXPECT_EQ(GetWindowLongPtrW(button, GWLP_USERDATA), 0);
        // Mouse and focus messages now reach the button alone.
        SendMessageW(button, WM_MOUSEMOVE, 0, 0);
        SendMessageW(button, WM_KILLFOCUS, 0, 0);
    }
}

// A tooltip hooks its procedure over the image button's; letting the button go
// takes the tooltip off first, so the button ends with its own procedure.
TEST(ImageButtonLifetime, TooltipGoesBeforeTheButtonIsLetGo) {
    ButtonTestDialog dialog(kTwoButtons);
    HWND button = dialog.Item(kButtonId);
    const LONG_PTR original = GetWindowLongPtrW(button, GWLP_WNDPROC);
    HWND tooltip = nullptr;
    {
        ImageButton image(false);
        image.AttachToButton(dialog.Window(), button);
        // Added after attaching, so the tooltip's hook lies on top of the image button's
        // procedure.
        tooltip = image.AddTooltip(L"Add", 1);
        ASSERT_TRUE(IsWindow(tooltip));
    }
    // The dialog and its button are still alive here, so it was the image button's destructor that
    // removed the tooltip.
    EXPECT_FALSE(IsWindow(tooltip));
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), original);
}

TEST(ImageButtonLifetime, ButtonsLeakNoGdiObjects) {
    // One full life of a classic and a themed button, run through drawing, hover, focus, press and
    // disabling, with a tooltip on each.
    const auto cycle = [] {
        ButtonTestDialog dialog(kTwoButtons);
        ImageButton classic(false);
        ImageButton themed(true);
        classic.SetBitmaps(IDB_TEST_RED, IDB_TEST_BLUE);
        themed.SetBitmaps(IDB_TEST_ARROW, IDB_TEST_BLUE);
        classic.AttachToButton(dialog.Window(), dialog.Item(kButtonId));
        themed.AttachToButton(dialog.Window(), dialog.Item(kOtherId));
        dialog.Route(kButtonId, &classic);
        dialog.Route(kOtherId, &themed);
        AddButtonTooltip(dialog.Item(kButtonId), L"Add", 1);
        AddButtonTooltip(dialog.Item(kOtherId), L"Remove", 2);
        for (int id : {kButtonId, kOtherId}) {
            HWND button = dialog.Item(id);
            PrintClient(button, kUnderlay);
            SendMessageW(button, WM_MOUSEMOVE, 0, 0);
            SetFocus(button);
            SendMessageW(button, BM_SETSTATE, TRUE, 0);
            PrintClient(button, kUnderlay);
            SendMessageW(button, BM_SETSTATE, FALSE, 0);
            EnableWindow(button, FALSE);
            PrintClient(button, kUnderlay);
        }
        // Replacing pictures that are in use must release the old ones, or a cycle would leave
        // objects behind.
        classic.SetBitmaps(IDB_TEST_BLUE, IDB_TEST_RED);
        // The dialog goes first, as it does in the program.
        dialog.Destroy();
    };
    // A first run fills caches that are created once, so they are already part of the count taken
    // next.
    cycle();
    const DWORD before = CountGdiObjects();
    {
        // The count must see objects come and go, or the check below proves nothing.
        std::vector<HBRUSH> brushes;
        for (int i = 0; i < 10; ++i) {
            brushes.push_back(CreateSolidBrush(RGB(i, 0, 0)));
        }
        // Each brush has its own colour, and exactly ten more objects must be counted.
        EXPECT_EQ(CountGdiObjects(), before + 10);
        for (HBRUSH brush : brushes) {
            DeleteObject(brush);
        }
    }
    // One object lost per cycle would add 40, well over the 8 allowed. One lost per draw would add
    // 240, as a cycle prints each of its two buttons three times.
    for (int round = 0; round < 40; ++round) {
        cycle();
    }
    const DWORD after = CountGdiObjects();
    // Each leaked object per draw would add hundreds; caches may add a few.
    EXPECT_LE(after, before + 8) << "before " << before << ", after " << after;
}

TEST(AddButtonTooltip, GivesTheButtonOneToolWithItsText) {
    struct Case {
        std::wstring text;
        std::wstring kept;
    };
    // Doubled ampersands must come back unchanged. The text of 300 characters is cut to 259, which
    // with its terminator makes 260.
    const Case cases[] = {
        {L"Edit entry", L"Edit entry"},
        {L"Add && remove", L"Add && remove"},
        {std::wstring(300, L'x'), std::wstring(259, L'x')},
    };
    ButtonTestDialog dialog(kTwoButtons);
    HWND button = dialog.Item(kButtonId);
    ImageButton image(false);
    image.SetBitmaps(IDB_TEST_RED, 0);
    image.AttachToButton(dialog.Window(), button);
    dialog.Route(kButtonId, &image);

    std::vector<HWND> tooltips;
    UINT toolId = 1;
    for (const Case& c : cases) {
        // All three tips are added to the same button; each call must make a window of its own
        // with a single tool in it.
        HWND tooltip = AddButtonTooltip(button, c.text.c_str(), toolId);
        ASSERT_TRUE(IsWindow(tooltip));
        tooltips.push_back(tooltip);
        wchar_t className[64] = {};
        GetClassNameW(tooltip, className, 64);
        EXPECT_STREQ(className, TOOLTIPS_CLASSW);
        // A child cannot own windows: the owner becomes the button's dialog.
        EXPECT_EQ(GetWindow(tooltip, GW_OWNER), dialog.Window());
        EXPECT_NE(GetWindowLongPtrW(tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        EXPECT_NE(GetWindowLongPtrW(tooltip, GWL_STYLE) & TTS_NOPREFIX, 0);
        EXPECT_NE(GetWindowLongPtrW(tooltip, GWL_STYLE) & TTS_ALWAYSTIP, 0);
        EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);

        // TTM_ENUMTOOLSW is given no buffer size here, so the buffer is made far larger than the
        // longest text that is kept.
        std::vector<wchar_t> text(1024);
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.lpszText = text.data();
        ASSERT_TRUE(SendMessageW(tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
        EXPECT_EQ(tool.hwnd, button);
        EXPECT_EQ(tool.uId, toolId);
        // With TTF_SUBCLASS the tooltip picks up the button's mouse messages by itself, with no
        // relaying by the dialog.
        EXPECT_NE(tool.uFlags & TTF_SUBCLASS, 0u);
        // From 1 to 25 both ways, the area reaches past the right and bottom edges of the 21 by 22
        // button.
        EXPECT_EQ(tool.rect.left, 1);
        EXPECT_EQ(tool.rect.top, 1);
        EXPECT_EQ(tool.rect.right, 25);
        EXPECT_EQ(tool.rect.bottom, 25);
        EXPECT_EQ(std::wstring(text.data()), c.kept);
        ++toolId;
    }

    // Resting the pointer on the button shows its tip.
    PointAt(button, 8, 8);
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(8, 8));
    EXPECT_TRUE(PumpUntil([&] {
        // The button carries three tips with overlapping areas; it is enough that one of them
        // shows.
        return std::any_of(tooltips.begin(), tooltips.end(),
                           [](HWND tooltip) { return IsWindowVisible(tooltip) != FALSE; });
    }));
    // Moves the shared pointer away so that it does not rest on a button when the next test
    // begins.
    PointAt(dialog.Window(), 150, 150);

    // The tips go with their button.
    dialog.Destroy();
    // The image button is still in scope here, so the tips have gone with the window and not with
    // its destructor.
    for (HWND tooltip : tooltips) {
        EXPECT_FALSE(IsWindow(tooltip));
    }
}

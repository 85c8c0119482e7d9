/*
 * Checks that the main window, the image buttons and the About box keep their layout at 96, 120
 * and 144 DPI. The parent test writes a resolution to the registry, starts this same program with
 * a filter for the AtResolution tests, and takes the exit code as the verdict. An environment
 * variable tells the child which resolution to expect and also separates the two roles: without it
 * the AtResolution tests skip, with it the parent test does. The registry value must be in place
 * before the child starts and is put back after it ends.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "AppDriver.h"
#include "DialogCatcher.h"
#include "TextLibrary.h"
#include "app/AboutDlg.h"
#include "controls/ButtonTestDialog.h"
#include "controls/Dpi.h"
#include "controls/ImageButton.h"
#include "mainwindow/PhoneBookDlg.h"
#include "resources/BitmapIds.h"
#include "resources/resource.h"

// Wine reads the screen's resolution from the registry when a process starts,
// so each setting is tried in a child run of this program, started while the
// registry holds that setting. The child runs the windows and checks them.

namespace {

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kLogPixels[] = L"LogPixels";
// Must stay the same name as the narrow literal that ChildDpi reads.
constexpr wchar_t kChildVariable[] = L"PB_SCREEN_DPI";

// The resolution a child run was started for; 0 in the parent run.
int ChildDpi() {
    const char* value = std::getenv("PB_SCREEN_DPI");
    // atoi gives 0 for text that is no number, so such a value counts as the parent run.
    return value != nullptr ? std::atoi(value) : 0;
}

// Sets the resolution that processes started from now on get, and puts the
// previous setting back at the end.
class ResolutionSetting {
public:
    explicit ResolutionSetting(DWORD dpi) {
        DWORD size = sizeof(m_previous);
        // Remembers whether a value existed at all, so the destructor can tell restoring it from
        // removing the one written here.
        m_hadValue = RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, RRF_RT_REG_DWORD,
                                  nullptr, &m_previous, &size) == ERROR_SUCCESS;
        Write(dpi);
    }
    ~ResolutionSetting() {
        if (m_hadValue) {
            Write(m_previous);
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
        }
    }
    // A copy would put the old setting back a second time, possibly while a child still needs the
    // new one.
    ResolutionSetting(const ResolutionSetting&) = delete;
    ResolutionSetting& operator=(const ResolutionSetting&) = delete;

private:
    static void Write(DWORD dpi) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &dpi, sizeof(dpi));
    }
    DWORD m_previous = 0;
    bool m_hadValue = false;
};

// Runs the checks of this program in a child started at `dpi`; its exit code.
DWORD RunChildAt(int dpi) {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The quotes keep a path with spaces in one piece. The filter leaves out the ScreenResolution
    // test, so a child does not start children of its own.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=AtResolution.*";
    SetEnvironmentVariableW(kChildVariable, std::to_wstring(dpi).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Passes on the parent's standard handles, so the child's failure messages appear in the same
    // output. This needs handle inheritance, the TRUE in the call below.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    const BOOL started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &child);
    // Removed once the child has its copy of the environment, so that later processes do not take
    // themselves for children.
    SetEnvironmentVariableW(kChildVariable, nullptr);
    if (!started) {
        // Any value but 0 makes the parent test fail.
        return ~0u;
    }
    // STILL_ACTIVE is not 0, so a child that runs past the two minutes counts as failed even
    // though its exit code is never read.
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(child.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(child.hProcess, &code);
    } else {
        TerminateProcess(child.hProcess, 1);
    }
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    return code;
}

RECT RectIn(HWND parent, HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

bool Inside(const RECT& inner, const RECT& outer) {
    // Shared edges count as inside: a rectangle lies inside itself.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The colours a classic button frame is drawn in; the image must leave them be.
bool IsFrameColour(COLORREF colour) {
    for (int index :
         {COLOR_BTNFACE, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT}) {
        if (colour == GetSysColor(index)) {
            return true;
        }
    }
    // Black is accepted besides the system colours.
    return colour == RGB(0, 0, 0);
}

class AtResolution : public testing::Test {
protected:
    void SetUp() override {
        m_dpi = ChildDpi();
        // Skipping in SetUp also skips the test body, so a normal run of the program opens none of
        // these windows.
        if (m_dpi == 0) {
            GTEST_SKIP() << "runs in the child started at a screen resolution";
        }
        // Without this check a child still at the old resolution would pass and prove nothing
        // about the new one.
        ASSERT_EQ(DpiOf(nullptr), m_dpi) << "the resolution setting did not take";
        ASSERT_TRUE(LoadTextLibraryForTests());
    }
    std::wstring Name(const wchar_t* window) const {
        // Keeps the screenshots of the runs apart: "main-window" at 120 DPI becomes
        // "main-window-120dpi".
        return std::wstring(window) + L"-" + std::to_wstring(m_dpi) + L"dpi";
    }
    int Scaled(int pixels) const { return ScaleForDpi(pixels, m_dpi); }

    int m_dpi = 0;
};

} // namespace

TEST(ScreenResolution, WindowsFitAtEverySetting) {
    if (ChildDpi() != 0) {
        GTEST_SKIP() << "the parent run only";
    }
    for (int dpi : {96, 120, 144}) {
        DWORD code = 0;
        {
            // The inner scope ends after the child does, so the old setting is back before the
            // result is checked and before the next resolution is written.
            ResolutionSetting setting(static_cast<DWORD>(dpi));
            code = RunChildAt(dpi);
        }
        EXPECT_EQ(code, 0u) << "checks failed at " << dpi << " DPI";
    }
}

TEST_F(AtResolution, MainWindowFitsItsControls) {
    // Created without WS_VISIBLE, this owner stays hidden.
    HWND owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    auto dialog = std::make_unique<CPhoneBookDlg>();
    HWND window = dialog->CreateModeless(owner, IDD_MAIN);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    // Gives the window time to handle its paint messages before the screenshot.
    PumpMessagesFor(300);
    SaveScreenshot(window, Name(L"main-window"));

    RECT frame{};
    GetWindowRect(window, &frame);
    // Lower bounds only: the frame may be larger than the scaled size, but not smaller.
    EXPECT_GE(frame.right - frame.left, Scaled(364));
    EXPECT_GE(frame.bottom - frame.top, Scaled(268));
    RECT client{};
    GetClientRect(window, &client);
    // Walks the direct children, hidden ones included, so a control need not be visible to be
    // checked.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        EXPECT_TRUE(Inside(RectIn(window, child), client)) << GetDlgCtrlID(child);
    }

    for (int id : {IDC_HELP_BUTTON, IDC_NEW_ENTRY_BUTTON, IDC_NEW_GROUP_BUTTON, IDC_EDIT_BUTTON,
                   IDC_DELETE_BUTTON, IDC_COPY_BUTTON, IDC_FILE_BUTTON}) {
        SCOPED_TRACE(id);
        HWND button = GetDlgItem(window, id);
        RECT size{};
        GetClientRect(button, &size);
        EXPECT_EQ(size.right, Scaled(21));
        EXPECT_EQ(size.bottom, Scaled(22));
    }
    // The window goes first, while the dialog object behind it still exists; the unique_ptr frees
    // that object at the end of the test.
    DestroyWindow(window);
    DestroyWindow(owner);
}

// The image box is in dialog units, which grow with the resolution; the frame
// around it must stay clear in every size set the dialogs use.
TEST_F(AtResolution, ImageButtonsKeepTheirPicturesInsideTheFrame) {
    constexpr int kButtonId = 1001;
    const struct {
        int width, height, boxWidth, boxHeight;
        UINT bitmap;
    } sizeSets[] = {
        {21, 22, 14, 13, IDB_HELP},
        {24, 25, 14, 13, IDB_HELP},
        {24, 23, 14, 11, IDB_NEXT_ENTRY},
    };
    for (const auto& set : sizeSets) {
        SCOPED_TRACE(testing::Message() << set.width << " x " << set.height);
        ButtonTestDialog dialog({{kButtonId, 10, 10, 15, 14}});
        ImageButton image(false);
        image.SetBitmaps(set.bitmap, 0);
        // Sizes are given unscaled; the checks below expect the button to have grown to the scaled
        // ones after attaching.
        image.buttonWidth = set.width;
        image.buttonHeight = set.height;
        image.imageBoxWidth = set.boxWidth;
        image.imageBoxHeight = set.boxHeight;
        image.AttachToButton(dialog.Window(), dialog.Item(kButtonId));
        dialog.Route(kButtonId, &image);

        // The colour passed here is not black and is unlike the usual button colours, so a ring
        // pixel that still had it would fail IsFrameColour.
        const Picture shown = PrintClient(dialog.Item(kButtonId), RGB(1, 2, 3));
        EXPECT_EQ(shown.Width(), Scaled(set.width));
        EXPECT_EQ(shown.Height(), Scaled(set.height));
        // The classic raised frame: three rings of pixels of its own colours.
        bool frameClear = true;
        for (int y = 0; y < shown.Height(); ++y) {
            for (int x = 0; x < shown.Width(); ++x) {
                // For a button 21 pixels wide the ring is columns 0 to 2 and 18 to 20, and rows
                // likewise.
                const bool ring =
                    x < 3 || y < 3 || x >= shown.Width() - 3 || y >= shown.Height() - 3;
                // Once false it stays false, so a covered frame gives one failure instead of one
                // for each pixel.
                frameClear = frameClear && (!ring || IsFrameColour(shown.At(x, y)));
            }
        }
        EXPECT_TRUE(frameClear) << "the picture covers the frame";
    }
}

TEST_F(AtResolution, AboutPictureLiesUnderEveryLine) {
    // Both are static because the timer callback below cannot capture; they must be set before the
    // timer fires.
    static HWND s_about = nullptr;
    static std::wstring s_screenshot;
    s_screenshot = Name(L"about-box");
    RECT client{};
    SIZE picture{};
    std::vector<std::pair<int, RECT>> lines;
    DialogCatcher catcher;
    catcher.SetInspector([&](HWND window, const CaughtWindow&) {
        s_about = window;
        GetClientRect(window, &client);
        BITMAP bitmap{};
        // Reads the size of the bitmap itself, not that of the control showing it.
        GetObjectW(reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(window, IDC_ABOUT_PICTURE,
                                                                 STM_GETIMAGE, IMAGE_BITMAP, 0)),
                   sizeof(bitmap), &bitmap);
        picture = {bitmap.bmWidth, bitmap.bmHeight};
        for (int id :
             {IDC_ABOUT_PRODUCT_NAME, IDC_ABOUT_VERSION, IDC_ABOUT_RIGHTS, IDC_ABOUT_TRADEMARK}) {
            // Copied now, as the windows no longer exist when the checks run.
            lines.emplace_back(id, RectIn(window, GetDlgItem(window, id)));
        }
        // Shown for a moment for the screenshot, then closed.
        SetTimer(nullptr, 0, 500, [](HWND, UINT, UINT_PTR timer, DWORD) {
            // Stopped first, since the timer would repeat every 500 ms. It belongs to no window,
            // so the id passed to the callback is the one to kill.
            KillTimer(nullptr, timer);
            SaveScreenshot(s_about, s_screenshot);
            PostMessageW(s_about, WM_CLOSE, 0, 0);
        });
        return true;
    });
    CAboutDlg about;
    about.Run(nullptr);

    // A client rectangle starts at 0, 0, so its right and bottom are the width and height the
    // picture must reach.
    EXPECT_GE(picture.cx, client.right);
    EXPECT_GE(picture.cy, client.bottom);
    // Takes the picture to start at the client area's top left corner.
    const RECT covered{0, 0, picture.cx, picture.cy};
    for (const auto& [id, place] : lines) {
        EXPECT_TRUE(Inside(place, client)) << id;
        // A line beyond the picture would stand on the bare dialog background, even if it were
        // inside the window.
        EXPECT_TRUE(Inside(place, covered)) << id;
    }
}

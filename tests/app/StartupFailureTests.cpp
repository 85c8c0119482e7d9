#include <gtest/gtest.h>

#include "DialogCatcher.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "app/Startup.h"
#include "resources/TextIds.h"

// Without its main window the program would wait unseen for a window that
// never closes; it says so in plain words and ends with a failure code.
TEST(StartupFailure, MainWindowThatCannotBeMadeIsReported) {
    ASSERT_TRUE(LoadTextLibraryForTests());
    SetMainClassName(LoadText(IDS_MAIN_CLASS_NAME));
    // An owner that is gone: the dialog cannot be made over it.
    HWND gone = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    DestroyWindow(gone);

    DialogCatcher catcher;
    // Ends a message loop that would otherwise wait for ever.
    const UINT_PTR timer =
        SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
    EXPECT_NE(RunMainWindow(gone, StartupOptions{}), 0);
    KillTimer(nullptr, timer);
    ASSERT_EQ(catcher.Caught().size(), 1u);
    const CaughtWindow& shown = catcher.Caught()[0];
    EXPECT_TRUE(shown.isMessageBox);
    EXPECT_EQ(shown.caption, LoadText(IDS_MAIN_CLASS_NAME).str());
    EXPECT_EQ(shown.text, LoadText(IDS_START_FAILED).str());
    EXPECT_EQ(shown.flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(shown.owner, nullptr);
}

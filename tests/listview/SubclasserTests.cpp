/*
 * Subclasses a plain popup window and follows which messages reach the override and which reach
 * the window's own procedure. Both sides record what they see: the probe in a member, OwnProc in a
 * global list that SetUp clears for each test. Three private messages select plain passing on, a
 * result that overrules the previous procedure, or skipping that procedure. Further tests check
 * that the window is released by Unsubclass, by the end of the object and by its own destruction.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "controls/WindowSubclasser.h"

namespace {

// The three must stay consecutive, because OwnProc recognises them by the range from kPlain to
// kSkip.
constexpr UINT kPlain = WM_APP + 1;
constexpr UINT kFinal = WM_APP + 2;
constexpr UINT kSkip = WM_APP + 3;
constexpr LRESULT kOwnAnswer = 7;

// Messages that reached the window's own procedure.
std::vector<UINT> g_ownSeen;

LRESULT CALLBACK OwnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_ownSeen.push_back(message);
    if (message >= kPlain && message <= kSkip) {
        return kOwnAnswer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Saw(const std::vector<UINT>& messages, UINT message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

class ProbeSubclasser : public WindowSubclasser {
public:
    using WindowSubclasser::Subclass;

    // With m_resultIsFinal the 42 stands although OwnProc still runs and answers 7; with
    // m_skipPrevious OwnProc is not called and the 99 is the answer.
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        if (message == kFinal) {
            m_resultIsFinal = true;
            return 42;
        }
        if (message == kSkip) {
            m_skipPrevious = true;
            return 99;
        }
        return WindowSubclasser::WindowProc(window, message, wParam, lParam);
    }

    std::vector<UINT> seen;
};

class SubclasserTest : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = OwnProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SubclasserTestTarget";
        // From the second test in a process on, the class is already registered and this call
        // fails; its result is not checked because the existing class serves as well.
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, L"SubclasserTestTarget", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        // Creating the window already sent messages to OwnProc, so the list is cleared after that.
        g_ownSeen.clear();
    }
    void TearDown() override {
        // One test destroys the window itself.
        if (IsWindow(m_window)) {
            DestroyWindow(m_window);
        }
    }

    LONG_PTR Procedure() const { return GetWindowLongPtrW(m_window, GWLP_WNDPROC); }

    HWND m_window = nullptr;
};

TEST_F(SubclasserTest, TakesOverThroughTheTwoPropertiesAndPassesMessagesOn) {
    ProbeSubclasser probe;
    ASSERT_TRUE(probe.Subclass(m_window));
    EXPECT_NE(Procedure(), reinterpret_cast<LONG_PTR>(OwnProc));
    EXPECT_EQ(GetPropW(m_window, L"QuorvelWndSubclassProp"), reinterpret_cast<HANDLE>(OwnProc));
    // The property holds a pointer to the base class, so the probe is converted to that type
    // before it becomes an untyped handle.
    EXPECT_EQ(GetPropW(m_window, L"QuorvelWndSubclassPropCallerData"),
              static_cast<HANDLE>(static_cast<WindowSubclasser*>(&probe)));
    EXPECT_EQ(probe.SubclassedWindow(), m_window);

    EXPECT_EQ(SendMessageW(m_window, kPlain, 0, 0), kOwnAnswer);
    EXPECT_TRUE(Saw(probe.seen, kPlain));
    EXPECT_TRUE(Saw(g_ownSeen, kPlain));

    ProbeSubclasser second;
    EXPECT_FALSE(second.Subclass(m_window)) << "the properties are taken";
}

TEST_F(SubclasserTest, OverridesChooseTheResultAndWhetherThePreviousProcedureSeesIt) {
    ProbeSubclasser probe;
    ASSERT_TRUE(probe.Subclass(m_window));

    EXPECT_EQ(SendMessageW(m_window, kFinal, 0, 0), 42);
    EXPECT_TRUE(Saw(g_ownSeen, kFinal));

    EXPECT_EQ(SendMessageW(m_window, kSkip, 0, 0), 99);
    EXPECT_FALSE(Saw(g_ownSeen, kSkip));

    // Both choices last for one message only.
    EXPECT_EQ(SendMessageW(m_window, kPlain, 0, 0), kOwnAnswer);
    EXPECT_TRUE(Saw(g_ownSeen, kPlain));
}

TEST_F(SubclasserTest, UnsubclassPutsThePreviousProcedureBack) {
    ProbeSubclasser probe;
    ASSERT_TRUE(probe.Subclass(m_window));
    probe.Unsubclass();

    EXPECT_EQ(Procedure(), reinterpret_cast<LONG_PTR>(OwnProc));
    EXPECT_EQ(GetPropW(m_window, L"QuorvelWndSubclassProp"), nullptr);
    EXPECT_EQ(GetPropW(m_window, L"QuorvelWndSubclassPropCallerData"), nullptr);
    EXPECT_EQ(probe.SubclassedWindow(), nullptr);
    SendMessageW(m_window, kPlain, 0, 0);
    EXPECT_FALSE(Saw(probe.seen, kPlain));
    EXPECT_TRUE(Saw(g_ownSeen, kPlain));
}

TEST_F(SubclasserTest, DestroyingTheObjectPutsThePreviousProcedureBack) {
    {
        ProbeSubclasser probe;
        ASSERT_TRUE(probe.Subclass(m_window));
    }
    EXPECT_EQ(Procedure(), reinterpret_cast<LONG_PTR>(OwnProc));
    EXPECT_EQ(GetPropW(m_window, L"QuorvelWndSubclassProp"), nullptr);
    // An override still in place would answer 99 to this message; 7 shows that OwnProc is back.
    EXPECT_EQ(SendMessageW(m_window, kSkip, 0, 0), kOwnAnswer);
}

// WM_DESTROY comes before WM_NCDESTROY. The subclasser sees the first, passes it on and lets go,
// so the second reaches OwnProc alone. Unsubclass may still be called afterwards, when no window
// is held.
TEST_F(SubclasserTest, DestroyingTheWindowReleasesItAndThePreviousProcedureStillSeesIt) {
    ProbeSubclasser probe;
    ASSERT_TRUE(probe.Subclass(m_window));
    DestroyWindow(m_window);

    EXPECT_TRUE(Saw(probe.seen, WM_DESTROY));
    EXPECT_TRUE(Saw(g_ownSeen, WM_DESTROY));
    EXPECT_TRUE(Saw(g_ownSeen, WM_NCDESTROY));
    EXPECT_FALSE(Saw(probe.seen, WM_NCDESTROY)) << "released at WM_DESTROY";
    EXPECT_EQ(probe.SubclassedWindow(), nullptr);
    probe.Unsubclass();
}

} // namespace

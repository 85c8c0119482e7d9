// The field filter on real edit controls: what typing leaves in a field, what
// is cleaned when the focus leaves, and the field as it was once the filter goes.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppDriver.h"
#include "dialogs/QuorvelEdit.h"

namespace {

constexpr int kFieldId = 101;
constexpr int kOtherFieldId = 102;

class QuorvelEditTest : public testing::Test {
protected:
    void SetUp() override {
        m_parent = CreateWindowExW(0, L"STATIC", L"fields", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 300,
                                   120, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
        for (int id : {kFieldId, kOtherFieldId}) {
            CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10,
                            id == kFieldId ? 10 : 40, 200, 20, m_parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        }
        SetFocus(Field());
    }
    void TearDown() override {
        m_filter.reset();
        DestroyWindow(m_parent);
    }

    HWND Field() const { return GetDlgItem(m_parent, kFieldId); }
    std::wstring Text() const { return WindowTextOf(Field()); }
    // Keys as the keyboard delivers them to the focused field.
    void Type(const std::wstring& keys) const {
        for (wchar_t key : keys) {
            SendMessageW(Field(), WM_CHAR, key, 1);
        }
    }
    void LeaveField() const { SetFocus(GetDlgItem(m_parent, kOtherFieldId)); }

    HWND m_parent = nullptr;
    std::unique_ptr<QuorvelEdit> m_filter = std::make_unique<QuorvelEdit>();
};

bool PutOnClipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) {
        return false;
    }
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return placed;
}

} // namespace

TEST_F(QuorvelEditTest, RefusedCharactersNeverReachTheField) {
    const struct {
        const wchar_t* list;     // nullptr: every character
        const wchar_t* excluded; // taken out after attaching
        std::wstring typed;
        std::wstring shown;
    } cases[] = {
        // A name: brackets and the bar are refused, letters beyond Latin-1 pass.
        {nullptr, L"|[]", L"A[n]n|\x015B", L"Ann\x015B"},
        // Digits only; backspace still edits, Ctrl+V never pastes.
        {L"0-9", nullptr, L"1a2-3\b4\x16", L"124"},
        // A phone number: the fax characters less the bar.
        {L"0-9 +()\\-/.*#", L"|", L"+49 (30) 1-2|x", L"+49 (30) 1-2"},
        {L"z-a", nullptr, L"abyz", L"az"},
        {nullptr, nullptr, L"[x|]\x16", L"[x|]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_filter = std::make_unique<QuorvelEdit>();
        SetWindowTextW(Field(), L"");
        ASSERT_TRUE(m_filter->AttachToEdit(m_parent, kFieldId, c.list));
        if (c.excluded != nullptr) {
            m_filter->SetCharsAllowed(c.excluded, false);
        }
        Type(c.typed);
        EXPECT_EQ(Text(), c.shown);
    }
}

TEST_F(QuorvelEditTest, PastedAndProgramTextIsCleanedWhenTheFocusLeaves) {
    ASSERT_TRUE(m_filter->AttachToEdit(m_parent, kFieldId, L"0-9"));
    ASSERT_TRUE(PutOnClipboard(L"12a3"));
    SendMessageW(Field(), WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), L"12a3");
    LeaveField();
    EXPECT_EQ(Text(), L"123");

    SetFocus(Field());
    SetWindowTextW(Field(), L"x9y");
    EXPECT_EQ(Text(), L"x9y");
    LeaveField();
    EXPECT_EQ(Text(), L"9");
}

TEST_F(QuorvelEditTest, TheFieldIsItsOwnAgainOnceTheFilterGoes) {
    EXPECT_FALSE(m_filter->AttachToEdit(m_parent, 999, L"0-9"));
    EXPECT_FALSE(m_filter->AttachToEdit(nullptr, kFieldId, L"0-9"));
    ASSERT_TRUE(m_filter->AttachToEdit(m_parent, kFieldId, L"0-9"));
    Type(L"1x");
    EXPECT_EQ(Text(), L"1");
    m_filter.reset();
    Type(L"x");
    SetWindowTextW(Field(), L"a1");
    LeaveField();
    EXPECT_EQ(Text(), L"a1");
}

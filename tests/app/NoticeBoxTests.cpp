/*
 * Runs the two notice boxes for real and checks their texts, icons, styles and results. In each
 * test a DialogCatcher's inspector reads the controls while the box is open, and the box then ends
 * through a queued button answer or a posted message. Local variables carry the readings out of
 * the inspector, so they are checked only after Run has returned. The cases cover filled boxes,
 * boxes left as their template has them, and the ways of closing that each variant accepts.
 */
#include <gtest/gtest.h>

#include "DialogCatcher.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "app/NoticeBox.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

bool HasIcon(HWND dialog, int id) {
    return SendDlgItemMessageW(dialog, id, STM_GETICON, 0, 0) != 0;
}

class NoticeBoxTest : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no box opens without its text
    // library.
    void SetUp() override { ASSERT_TRUE(LoadTextLibraryForTests()); }
};

} // namespace

TEST_F(NoticeBoxTest, TextNoticeShowsTheCallersTextsWithTheWarningIcon) {
    const NoticeTexts texts{L"The book is full.", L"Phonebook", L"Close"};
    DialogCatcher catcher;
    bool icon = false;
    std::wstring button;
    catcher.SetInspector([&](HWND window, const CaughtWindow&) {
        // Comparing handles works because LoadIconW returns the same shared handle for a system
        // icon each time.
        icon = SendDlgItemMessageW(window, IDC_NOTICE_ICON, STM_GETICON, 0, 0) ==
               reinterpret_cast<LRESULT>(LoadIconW(nullptr, IDI_WARNING));
        button = ItemText(window, IDC_NOTICE_BUTTON);
        return false;
    });
    catcher.QueueAnswers({IDC_NOTICE_BUTTON});
    TextNoticeBox box(&texts, TextNoticeBox::Closing::ButtonOrClose);
    // The result is IDOK although the button's own id is IDC_NOTICE_BUTTON.
    EXPECT_EQ(box.Run(nullptr), IDOK);
    ASSERT_EQ(catcher.Caught().size(), 1u);
    EXPECT_EQ(catcher.Caught()[0].caption, L"Phonebook");
    EXPECT_EQ(catcher.Caught()[0].text, L"The book is full.");
    EXPECT_EQ(button, L"Close");
    EXPECT_TRUE(icon);
}

// Names and paths are shown as typed: "&" is not taken as a mnemonic mark,
// in either reading direction.
TEST_F(NoticeBoxTest, TextNoticeShowsAmpersandsAsWritten) {
    const NoticeTexts texts{L"Smith & Sons in C:\\R&D\\book.xpb2", L"Phonebook", L"OK"};
    for (const wchar_t* language : {L"ENU", L"HEB"}) {
        SCOPED_TRACE(testing::Message() << (language[0] == L'E' ? "ENU" : "HEB"));
        // Replaces the library loaded by SetUp, so the box is created from this language's
        // resources.
        ASSERT_TRUE(LoadTextLibraryForTests(language));
        DialogCatcher catcher;
        LONG_PTR style = 0;
        catcher.SetInspector([&](HWND window, const CaughtWindow&) {
            style = GetWindowLongPtrW(GetDlgItem(window, IDC_NOTICE_MESSAGE), GWL_STYLE);
            return false;
        });
        catcher.QueueAnswers({IDC_NOTICE_BUTTON});
        TextNoticeBox box(&texts, TextNoticeBox::Closing::ButtonOrClose);
        box.Run(nullptr);
        ASSERT_EQ(catcher.Caught().size(), 1u);
        EXPECT_EQ(catcher.Caught()[0].text, texts.message.str());
        // The text comparison alone proves little: a static keeps its "&" in the window text even
        // when it draws it as an underline. The style decides how it is drawn.
        EXPECT_NE(style & SS_NOPREFIX, 0);
    }
    LoadTextLibraryForTests();
}

TEST_F(NoticeBoxTest, TextNoticeWithoutRecordKeepsTheTemplate) {
    DialogCatcher catcher;
    // Starts as true, so the false expected below can only come from the inspector.
    bool icon = true;
    std::wstring button;
    catcher.SetInspector([&](HWND window, const CaughtWindow&) {
        icon = HasIcon(window, IDC_NOTICE_ICON);
        button = ItemText(window, IDC_NOTICE_BUTTON);
        return false;
    });
    catcher.QueueAnswers({IDC_NOTICE_BUTTON});
    TextNoticeBox box(nullptr, TextNoticeBox::Closing::ButtonOnly);
    // With no texts and ButtonOnly the button gives 0, where the first test gets IDOK.
    EXPECT_EQ(box.Run(nullptr), 0);
    ASSERT_EQ(catcher.Caught().size(), 1u);
    EXPECT_EQ(catcher.Caught()[0].caption, L"Notice");
    EXPECT_EQ(button, L"OK");
    EXPECT_FALSE(icon);
}

// The import variant ends only by its button; the database's also by the
// close box and by Escape, as any notice a user can dismiss.
TEST_F(NoticeBoxTest, CloseBoxAndEscapeEndOnlyTheDatabaseVariant) {
    // Differs from IDOK, so a box ended by the timer cannot pass for one that the message closed.
    constexpr INT_PTR kNotEnded = 999;
    // Static because the timer callback is a plain function pointer and cannot capture a local.
    static HWND s_box = nullptr;
    const NoticeTexts texts{L"message", L"caption", L"OK"};
    const struct {
        TextNoticeBox::Closing closing;
        UINT message;
        WPARAM wParam;
        INT_PTR result;
    } cases[] = {
        {TextNoticeBox::Closing::ButtonOnly, WM_CLOSE, 0, kNotEnded},
        {TextNoticeBox::Closing::ButtonOnly, WM_COMMAND, IDCANCEL, kNotEnded},
        {TextNoticeBox::Closing::ButtonOrClose, WM_CLOSE, 0, IDOK},
        {TextNoticeBox::Closing::ButtonOrClose, WM_COMMAND, IDCANCEL, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message == WM_CLOSE ? "close box" : "Escape");
        DialogCatcher catcher;
        catcher.SetInspector([&](HWND window, const CaughtWindow&) {
            s_box = window;
            // Posted rather than sent, so the box handles it in its own message loop after the
            // inspector has returned. A WM_COMMAND with IDCANCEL is what the dialog manager
            // produces for Escape.
            PostMessageW(window, c.message, c.wParam, 0);
            return true;
        });
        // Ends a box that is still open after the close box or Escape.
        const UINT_PTR timer = SetTimer(
            nullptr, 0, 1500, [](HWND, UINT, UINT_PTR, DWORD) { EndDialog(s_box, kNotEnded); });
        TextNoticeBox box(&texts, c.closing);
        // The box's message loop also dispatches the timer. A ButtonOnly row ignores the posted
        // message, stays open for about 1.5 seconds and returns 999; a ButtonOrClose row returns
        // IDOK well before that.
        const INT_PTR result = box.Run(nullptr);
        // Needed for the rows that end early: the timer would otherwise fire during a later box
        // and call EndDialog on whatever s_box holds then.
        KillTimer(nullptr, timer);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(NoticeBoxTest, IdNoticeLoadsItsTextsAndShowsLineBreaks) {
    DialogCatcher catcher;
    int lines = 0;
    std::wstring button;
    HICON shown = nullptr;
    catcher.SetInspector([&](HWND window, const CaughtWindow&) {
        // EM_GETLINECOUNT is an edit control message, so this relies on the message being shown in
        // a multiline edit.
        lines = static_cast<int>(
            SendDlgItemMessageW(window, IDC_NOTICE_ID_MESSAGE, EM_GETLINECOUNT, 0, 0));
        button = ItemText(window, IDCANCEL);
        shown = reinterpret_cast<HICON>(
            SendDlgItemMessageW(window, IDC_NOTICE_ID_ICON, STM_GETICON, 0, 0));
        return false;
    });
    catcher.QueueAnswers({IDCANCEL});
    const HICON icon = LoadIconW(nullptr, IDI_INFORMATION);
    // The ids go in as caption, message and button, as the checks below show, followed by the
    // icon.
    IdNoticeBox box(NoticeIds{IDS_MAIN_TITLE, IDS_NAME_REQUIRED, IDS_HELP_BUTTON, icon});
    EXPECT_EQ(box.Run(nullptr), IDCANCEL);
    ASSERT_EQ(catcher.Caught().size(), 1u);
    EXPECT_EQ(catcher.Caught()[0].caption, LoadText(IDS_MAIN_TITLE).str());
    EXPECT_EQ(catcher.Caught()[0].text, ExpandLineBreaks(LoadText(IDS_NAME_REQUIRED)).str());
    // One break in the loaded text must become a real line break; left unexpanded, the message
    // would not be split there.
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(button, LoadText(IDS_HELP_BUTTON).str());
    EXPECT_EQ(shown, icon);
}

TEST_F(NoticeBoxTest, IdNoticeWithZeroIdsKeepsTheTemplate) {
    DialogCatcher catcher;
    std::wstring button;
    catcher.SetInspector([&](HWND window, const CaughtWindow&) {
        button = ItemText(window, IDCANCEL);
        return false;
    });
    catcher.QueueAnswers({IDCANCEL});
    IdNoticeBox box(NoticeIds{});
    // This box's button carries the id IDCANCEL, and that id is also the result.
    EXPECT_EQ(box.Run(nullptr), IDCANCEL);
    ASSERT_EQ(catcher.Caught().size(), 1u);
    // Zero ids leave the template's own caption and button text in place.
    EXPECT_EQ(catcher.Caught()[0].caption, L"Notice");
    EXPECT_EQ(button, L"OK");
}

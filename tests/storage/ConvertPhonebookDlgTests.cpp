// The offer to convert an older book, in both reading directions: its texts,
// its picture, and what each way of answering it gives.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "AppDriver.h"
#include "DialogCatcher.h"
#include "TextLibrary.h"
#include "UserTurn.h"
#include "app/AppGlobals.h"
#include "resources/TextIds.h"
#include "resources/resource.h"
#include "storage/ConvertPhonebookDlg.h"

namespace {

constexpr INT_PTR kIgnored = -2;

struct Offer {
    std::wstring caption, message, note, yes, no;
    bool mirrored = false;
    bool pictureShown = false;
};

// Whether the picture shows at the hidden static's leading corner: some of
// its pixels differ from the dialog's face colour.
bool PictureShown(HWND dialog) {
    RECT place{};
    GetWindowRect(GetDlgItem(dialog, IDC_CONVERT_PICTURE), &place);
    const bool mirrored = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    const LONG leading = mirrored ? place.right - 1 : place.left;
    const LONG direction = mirrored ? -1 : 1;
    HDC screen = GetDC(nullptr);
    int differing = 0;
    for (LONG offset = 4; offset < 44; offset += 4) {
        if (GetPixel(screen, leading + direction * offset, place.top + offset) !=
            GetSysColor(COLOR_BTNFACE)) {
            ++differing;
        }
    }
    ReleaseDC(nullptr, screen);
    return differing > 2;
}

// Opens the offer, reads what it shows and answers it with the command.
Offer OpenAndAnswer(int command, INT_PTR* result, const wchar_t* screenshot) {
    Offer offer;
    DialogCatcher catcher;
    catcher.SetInspector([&](HWND window, const CaughtWindow&) {
        ActWhenShown(window, [&](HWND dialog) {
            offer.caption = WindowTextOf(dialog);
            offer.message = WindowTextOf(GetDlgItem(dialog, IDC_CONVERT_MESSAGE));
            offer.note = WindowTextOf(GetDlgItem(dialog, IDC_CONVERT_NOTE));
            offer.yes = WindowTextOf(GetDlgItem(dialog, IDYES));
            offer.no = WindowTextOf(GetDlgItem(dialog, IDNO));
            offer.mirrored = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
            offer.pictureShown = PictureShown(dialog);
            if (screenshot != nullptr) {
                SaveScreenshot(dialog, screenshot);
            }
            // The close box and Escape both arrive as IDCANCEL.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
            // A dialog that ignored the answer ends here, with a result no answer gives.
            ActWhenShown(
                dialog, [](HWND stuck) { EndDialog(stuck, kIgnored); }, 2000);
        });
        return true;
    });
    CConvertPhonebookDlg dialog;
    *result = dialog.Run(nullptr);
    return offer;
}

} // namespace

TEST(ConvertPhonebookDlg, ShowsTheOfferInBothDirectionsAndKeepsTheBookUnlessYes) {
    const struct {
        const wchar_t* language;
        int command;
        INT_PTR expected;
        const wchar_t* screenshot;
    } cases[] = {
        {L"ENU", IDYES, IDYES, L"convert-offer-enu"},
        {L"ENU", IDNO, IDNO, nullptr},
        {L"ENU", IDCANCEL, IDNO, nullptr},
        {L"HEB", IDYES, IDYES, L"convert-offer-heb"},
        {L"HEB", IDNO, IDNO, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.language) + L" " + std::to_wstring(c.command));
        ASSERT_TRUE(LoadTextLibraryForTests(c.language));
        INT_PTR result = 0;
        const Offer offer = OpenAndAnswer(c.command, &result, c.screenshot);

        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(offer.caption, LoadText(IDS_CONVERT_TITLE).str());
        EXPECT_EQ(offer.message, LoadText(IDS_CONVERT_OLD_FORMAT).str());
        EXPECT_EQ(offer.note, LoadText(IDS_CONVERT_OLD_FORMAT_NOTE).str());
        EXPECT_EQ(offer.yes, LoadText(IDS_YES_BUTTON).str());
        EXPECT_EQ(offer.no, LoadText(IDS_NO_BUTTON).str());
        EXPECT_EQ(offer.mirrored, std::wstring(c.language) == L"HEB");
        EXPECT_TRUE(offer.pictureShown);
    }
    ASSERT_TRUE(LoadTextLibraryForTests());
    // The English texts themselves, as a user reads them.
    INT_PTR result = 0;
    const Offer offer = OpenAndAnswer(IDNO, &result, nullptr);
    EXPECT_EQ(offer.caption, L"Convert Phonebook");
    EXPECT_EQ(offer.message, L"This phonebook was created in an older format. Do you want to "
                             L"convert it to the current format?");
    EXPECT_EQ(offer.yes, L"&Yes");
}

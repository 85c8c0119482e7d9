/*
 * Runs ShowHelpTopic with its outside effects replaced by callbacks that record what was asked and
 * opened. OpenTopic wires the callbacks and the dialog catcher to one HelpOutcome per call, and
 * the table test compares that outcome with each row. The thread must have no COM apartment at the
 * start, because the test also checks that COM is ready during the opening and gone again at the
 * end.
 */
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DialogCatcher.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "app/HelpTopics.h"
#include "resources/TextIds.h"

namespace {

// What one opening of a topic did.
struct HelpOutcome {
    bool askedForInternet = false;
    // Stays empty when nothing was opened, which differs from opening an empty target.
    std::optional<std::wstring> opened;
    bool comReadyWhileOpening = false;
    std::vector<CaughtWindow> shown;
};

HelpOutcome OpenTopic(const wchar_t* helpPath, bool internet) {
    HelpOutcome outcome;
    HelpSystem system;
    // Both callbacks write to the local outcome by reference, so they must not be called after
    // OpenTopic returns.
    system.canReachInternet = [&] {
        outcome.askedForInternet = true;
        return internet;
    };
    system.open = [&](const CQuorvelString& target) {
        outcome.opened = target.str();
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        // CoGetApartmentType fails on a thread where COM is not initialised, so success here means
        // that the caller prepared it before opening.
        outcome.comReadyWhileOpening = SUCCEEDED(CoGetApartmentType(&type, &qualifier));
    };
    DialogCatcher catcher;
    ShowHelpTopic(CQuorvelString(helpPath), L"db_book_entry", system);
    outcome.shown = catcher.Caught();
    return outcome;
}

} // namespace

TEST(HelpTopics, OpensTheTopicOnlyWhereItCanBeReached) {
    ASSERT_TRUE(LoadTextLibraryForTests());
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    ASSERT_FALSE(SUCCEEDED(CoGetApartmentType(&type, &qualifier)))
        << "COM must start uninitialised here, or its check below proves nothing";

    // The topic replaces %s: with "db_book_entry", the third row's path ends in
    // "/db_book_entry.htm". The second row has the same path but no connection, so it asks, warns
    // and opens nothing.
    const struct {
        const wchar_t* helpPath;
        bool internet;
        bool asked;
        const wchar_t* opened; // null: nothing opened
        bool warned;
    } cases[] = {
        // No help installed: nothing to open, nothing to ask.
        {L"", true, false, nullptr, false},
        {L"http://help.example/%s.htm", false, true, nullptr, true},
        {L"http://help.example/%s.htm", true, true, L"http://help.example/db_book_entry.htm",
         false},
        // The secure scheme does not contain the text that triggers the question.
        {L"https://help.example/%s.htm", false, false, L"https://help.example/db_book_entry.htm",
         false},
        {L"C:\\Help\\%s.chm", false, false, L"C:\\Help\\db_book_entry.chm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const HelpOutcome outcome = OpenTopic(c.helpPath, c.internet);
        EXPECT_EQ(outcome.askedForInternet, c.asked);
        EXPECT_EQ(outcome.opened.has_value(), c.opened != nullptr);
        // Tests the optional too, since a failed EXPECT above does not stop the case.
        if (c.opened != nullptr && outcome.opened) {
            EXPECT_EQ(*outcome.opened, c.opened);
            EXPECT_TRUE(outcome.comReadyWhileOpening);
        }
        // Has to be an ASSERT, because the warning is read from element 0 below.
        ASSERT_EQ(outcome.shown.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            const CaughtWindow& warning = outcome.shown[0];
            EXPECT_EQ(warning.caption, LoadText(IDS_HELP_BUTTON).str());
            EXPECT_EQ(warning.text, LoadText(IDS_HELP_NO_INTERNET).str());
            EXPECT_EQ(warning.flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
            EXPECT_EQ(warning.owner, nullptr);
        }
    }
    // Checked after the whole table, so one unbalanced initialisation in any row shows up here.
    EXPECT_FALSE(SUCCEEDED(CoGetApartmentType(&type, &qualifier))) << "COM was left initialised";
}

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/HelpTopics.h"

namespace {

struct OptionCase {
    const wchar_t* commandLine;
    const wchar_t* bookPath;
    const wchar_t* targetPath;
    bool fileLocked;
    bool readOnly;
    const wchar_t* printerName;
    const wchar_t* helpPath;
    bool helpPathFromRegistry;
};

const OptionCase kOptionCases[] = {
    // Without -f the other options are not read and the registry is not asked.
    {LR"(-t "1" -^ "1" -n "Fax" -h "C:\h\%s.htm")", L"", L"", false, false, L"", L"", false},
    {LR"(-p "D:\target.xpb2")", L"", L"D:\\target.xpb2", false, false, L"", L"", false},
    {LR"(-f "C:\a.xpb2")", L"C:\\a.xpb2", L"", false, false, L"", L"", true},
    {LR"(-f " C:\a.xpb2 " -p "D:\b.xpb2" -t "x" -^ "y" -n "Fax 1" -h "C:\h\%s.htm")", L"C:\\a.xpb2",
     L"D:\\b.xpb2", true, true, L"Fax 1", L"C:\\h\\%s.htm", false},
    // A blank -h reads the registry.
    {LR"(-f "C:\a.xpb2" -h "  ")", L"C:\\a.xpb2", L"", false, false, L"", L"", true},
    // Adjacent quotes are absent; the value 0 is present.
    {LR"(-f "C:\a.xpb2" -t "")", L"C:\\a.xpb2", L"", false, false, L"", L"", true},
    {LR"(-f "C:\a.xpb2" -t "0")", L"C:\\a.xpb2", L"", true, false, L"", L"", true},
    // An option without quotes of its own takes the next quoted value.
    {LR"(-t -f "C:\a.xpb2")", L"C:\\a.xpb2", L"", true, false, L"", L"", true},
    // The first occurrence anywhere counts, also inside another value.
    {LR"(-f "C:\x-h\a.xpb2")", L"C:\\x-h\\a.xpb2", L"", false, false, L"", L"", true},
    {LR"(-f "C:\a-h "help" .xpb2")", L"C:\\a-h", L"", false, false, L"", L"help", false},
    // A missing closing quote gives no value.
    {LR"(-f "C:\a.xpb2)", L"", L"", false, false, L"", L"", false},
};

} // namespace

TEST(StartupOptions, ReadsEachOptionAsTheCommandLineRulesSay) {
    for (const OptionCase& c : kOptionCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kOptionCases));
        const StartupOptions options = ReadStartupOptions(c.commandLine);
        EXPECT_STREQ(options.bookPath.c_str(), c.bookPath);
        EXPECT_STREQ(options.targetPath.c_str(), c.targetPath);
        EXPECT_EQ(options.fileLocked, c.fileLocked);
        EXPECT_EQ(options.readOnly, c.readOnly);
        EXPECT_STREQ(options.printerName.c_str(), c.printerName);
        EXPECT_STREQ(options.helpPath.c_str(), c.helpPath);
        EXPECT_EQ(options.helpPathFromRegistry, c.helpPathFromRegistry);
    }
}

TEST(HelpPath, TopicReplacesOnlyTheFirstPercentS) {
    const struct {
        const wchar_t* helpPath;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\help\\%s.htm", L"C:\\help\\wi_fax_phonebook.htm"},
        {L"https://help.example/%s?x=%d&y=%n%s",
         L"https://help.example/wi_fax_phonebook?x=%d&y=%n%s"},
        {L"C:\\100%\\%s", L"C:\\100%\\wi_fax_phonebook"},
        {L"C:\\help\\index.htm", L"C:\\help\\index.htm"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(FormatHelpPath(c.helpPath, L"wi_fax_phonebook").c_str(), c.expected);
    }
}

/*
 * Checks that an option's value loses its quotes and outer blanks.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

TEST(GetCommandLineOption, TakesTrimmedQuotedValue) {
    EXPECT_STREQ(GetCommandLineOption(L"-f \" C:\\a.xpb2 \"", L"-f").c_str(), L"C:\\a.xpb2");
}

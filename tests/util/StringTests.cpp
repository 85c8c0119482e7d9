/*
 * Checks that Format takes wide strings for "%s" along with signed and unsigned numbers.
 */
#include <gtest/gtest.h>

#include "platform/util/CQuorvelString.h"

TEST(CQuorvelString, FormatTakesWideStringsForPercentS) {
    CQuorvelString text;
    text.Format(L"%s has %u entries (%d)", L"Book", 25u, -3);
    EXPECT_STREQ(text.c_str(), L"Book has 25 entries (-3)");
}

/*
 * Runs the string class, the byte buffer, the address check and the line break expansion on fixed
 * inputs and compares the results with literal values. The tests share no state and can run in any
 * order. Expected positions, counts and lengths are written out as numbers, so a change in what a
 * helper counts, such as including the terminator, fails here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/NoticeBox.h"
#include "platform/util/ByteBuffer.h"
#include "platform/util/CQuorvelString.h"
#include "platform/util/EmailAddress.h"

TEST(CQuorvelString, CompareSignsFollowSortOrder) {
    EXPECT_LT(CQuorvelString(L"Anna").Compare(L"Bert"), 0);
    // Lower-case b (0x62) must sort after B (0x42), as code units do; a linguistic comparison may
    // order them the other way round.
    EXPECT_GT(CQuorvelString(L"bert").Compare(L"Bert"), 0);
    EXPECT_EQ(CQuorvelString(L"Bert").Compare(L"Bert"), 0);
    EXPECT_EQ(CQuorvelString(L"MÜLLER").CompareNoCase(L"müller"), 0);
    EXPECT_LT(CQuorvelString(L"anna").CompareNoCase(L"BERT"), 0);
    EXPECT_GT(CQuorvelString(L"Zoe").CompareNoCase(L"adam"), 0);
}

TEST(CQuorvelString, SearchesAndCutsAtTheEdges) {
    const CQuorvelString text(L"[Sales] team");
    EXPECT_EQ(text.Find(L'['), 0);
    // The search starts at index 3, so it passes the a at index 2 and finds the one in "team" at
    // 10.
    EXPECT_EQ(text.Find(L'a', 3), 10);
    EXPECT_EQ(text.Find(L"team"), 8);
    EXPECT_EQ(text.Find(L"x"), -1);
    EXPECT_EQ(text.ReverseFind(L'e'), 9);
    EXPECT_EQ(text.Find(L'a', 99), -1);
    EXPECT_STREQ(text.Left(7).c_str(), L"[Sales]");
    EXPECT_STREQ(text.Right(4).c_str(), L"team");
    EXPECT_STREQ(text.Mid(1, 5).c_str(), L"Sales");
    EXPECT_STREQ(text.Mid(8).c_str(), L"team");
    EXPECT_STREQ(text.Left(99).c_str(), L"[Sales] team");
    EXPECT_STREQ(text.Mid(99, 3).c_str(), L"");
}

TEST(CQuorvelString, EditsInPlace) {
    CQuorvelString text(L"  0049 30 1234 \t");
    text.TrimLeft().TrimRight();
    EXPECT_STREQ(text.c_str(), L"0049 30 1234");
    EXPECT_EQ(text.Remove(L' '), 2);
    EXPECT_STREQ(text.c_str(), L"0049301234");
    text.TrimLeft(L'0');
    EXPECT_STREQ(text.c_str(), L"49301234");
    CQuorvelString doubled(L"a,,b,,,,c");
    // One pass that does not look again at its own output: one pair after a and two after b make
    // 3, and the two commas left behind b need the next call.
    EXPECT_EQ(doubled.Replace(L",,", L","), 3);
    EXPECT_STREQ(doubled.c_str(), L"a,b,,c");
    EXPECT_EQ(doubled.Replace(L",,", L","), 1);
    EXPECT_EQ(doubled.Replace(L",,", L","), 0);
    EXPECT_STREQ(doubled.c_str(), L"a,b,c");
    EXPECT_TRUE(CQuorvelString(L" \t ").IsBlank());
    EXPECT_FALSE(CQuorvelString(L" x ").IsBlank());
    EXPECT_STREQ(CQuorvelString(L"ÄBC").MakeLower().c_str(), L"äbc");
}

TEST(CQuorvelString, BufferAccessFixesTheLength) {
    CQuorvelString text;
    wcscpy(text.GetBuffer(20), L"abc");
    // Without an argument the length is taken from the terminator that wcscpy wrote.
    text.ReleaseBuffer();
    EXPECT_EQ(text.GetLength(), 3);
    // Growing to 5 must keep "abc". No terminator is written after the e, so the length is handed
    // to ReleaseBuffer.
    wchar_t* chars = text.GetBufferSetLength(5);
    chars[3] = L'd';
    chars[4] = L'e';
    text.ReleaseBuffer(5);
    EXPECT_STREQ(text.c_str(), L"abcde");
}

TEST(CQuorvelString, MultiByteConversionCutsToTheBuffer) {
    const CQuorvelString text(L"Smith & Co");
    // Room for five characters and the terminator; the returned 5 leaves the terminator out.
    char small[6];
    EXPECT_EQ(text.GetAsMultiByte(small, sizeof(small)), 5);
    EXPECT_STREQ(small, "Smith");
    char large[32];
    text.GetAsMultiByte(large, sizeof(large));
    EXPECT_STREQ(large, "Smith & Co");
    EXPECT_STREQ(CQuorvelString("Smith & Co").c_str(), L"Smith & Co");
    EXPECT_EQ(text.GetAsMultiByte().size(), 10u);
}

TEST(ByteBuffer, BuildsDoubleZeroTerminatedLists) {
    ByteBuffer filter;
    filter.append(L"Phonebooks");
    filter.appendNullChar();
    filter.append(L"*.xpb2");
    filter.appendNullChar();
    filter.appendNullChar();
    // The literal's own terminator supplies the second closing zero: 10 + 1 + 6 + 1 + 1 = 19
    // characters, compared as bytes.
    const wchar_t expected[] = L"Phonebooks\0*.xpb2\0";
    ASSERT_EQ(filter.getDword(), sizeof(expected));
    EXPECT_EQ(std::memcmp(filter.getLpbyte(), expected, sizeof(expected)), 0);
    EXPECT_STREQ(filter.getAsStringValue().c_str(), L"Phonebooks");
}

TEST(EmailAddress, AcceptsPracticalAddressesOnly) {
    const struct {
        const wchar_t* address;
        bool valid;
    } cases[] = {
        {L"ann@example.com", true},
        {L"ann.lee+fax@mail.example.co.uk", true},
        {L"jörg@müller.de", true},
        {L"o'brien@example-mail.ie", true},
        {L"ann@example", false},
        {L"annexample.com", false},
        {L"ann@@example.com", false},
        {L"ann@b@example.com", false},
        {L"@example.com", false},
        {L"ann lee@example.com", false},
        {L"ann@exa mple.com", false},
        {L"ann@.example.com", false},
        {L"ann@example..com", false},
        {L"ann@-example.com", false},
        {L".ann@example.com", false},
        {L"ann..lee@example.com", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuorvelUtilities::IsEmailAddressValid(c.address), c.valid)
            << CQuorvelString(c.address).GetAsMultiByte().size() << " chars, case " << (&c - cases);
    }
    // One character over the usual limits: 64 before the @ and, below, 63 for a single domain
    // label.
    const std::wstring longLocal(65, L'a');
    EXPECT_FALSE(QuorvelUtilities::IsEmailAddressValid((longLocal + L"@example.com").c_str()));
    const std::wstring longLabel(64, L'b');
    EXPECT_FALSE(QuorvelUtilities::IsEmailAddressValid((L"a@" + longLabel + L".com").c_str()));
}

TEST(NoticeText, LineFeedsBecomeCarriageReturnLineFeed) {
    EXPECT_STREQ(ExpandLineBreaks(L"Book\nfull").c_str(), L"Book\r\nfull");
    // An existing carriage return and line feed pair stays as it is, while two bare line feeds
    // become two pairs.
    EXPECT_STREQ(ExpandLineBreaks(L"a\r\nb\n\nc").c_str(), L"a\r\nb\r\n\r\nc");
}

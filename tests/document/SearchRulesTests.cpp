/*
 * Checks the text rules behind searching, group names and permitted characters by feeding fixed
 * strings to free functions and to CharacterSet, with no window or file involved. Search text and
 * character lists run through tables, where one loop applies the same check to each row. The group
 * tests follow a name from its stored form to its bracketed list form and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/CharacterSet.h"
#include "document/SearchRules.h"

namespace {

std::vector<std::wstring> Pieces(const wchar_t* text) {
    std::vector<std::wstring> pieces;
    // Copies each piece into a std::wstring, so that whole vectors compare by content, including
    // order and count.
    for (const CQuorvelString& piece : SearchPieces(text)) {
        pieces.push_back(piece.str());
    }
    return pieces;
}

} // namespace

TEST(SearchPieces, FollowTheTypedWordsInLowerCase) {
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"ab", {L"ab*"}},
        {L"ab*", {L"ab*"}},
        {L"a b", {L"a*", L"b*"}},
        {L"*x", {L"x*"}},
        {L"  Smith  Jo ", {L"smith*", L"jo*"}},
        {L"Smith   \tJO", {L"smith*", L"\tjo*"}},
        {L"a**b", {L"a*", L"b*"}},
        {L"MÜLLER", {L"müller*"}},
        {L"", {}},
        {L"    ", {}},
        {L"*", {}},
    };
    // Only spaces and asterisks split the text here: the tab stays in its piece as "\tjo*". Empty
    // stretches yield no piece, so "a**b" gives two and "*" none.
    for (const auto& c : cases) {
        EXPECT_EQ(Pieces(c.text), c.pieces) << "case " << (&c - cases);
    }
}

TEST(GroupNames, BracketsAreRemovedBeforeStoringAndShownInLists) {
    EXPECT_STREQ(StoredGroupName(L"[Sales]").c_str(), L"Sales");
    EXPECT_STREQ(StoredGroupName(L"a[b]c").c_str(), L"abc");
    const std::wstring longName(40, L'g');
    // Forty characters exceed the limit, so this shows that an overlong name is cut and not
    // refused.
    EXPECT_EQ(StoredGroupName(longName.c_str()).GetLength(), kMaxGroupNameLength);
    EXPECT_STREQ(GroupDisplayName(L"Sales").c_str(), L"[Sales]");

    EXPECT_TRUE(IsGroupText(L"[Sales]"));
    EXPECT_TRUE(IsGroupText(L"[]"));
    EXPECT_FALSE(IsGroupText(L"[Sales"));
    EXPECT_FALSE(IsGroupText(L"Sales]"));
    EXPECT_FALSE(IsGroupText(L"["));
    EXPECT_STREQ(NameFromListText(L"[Sales]").c_str(), L"Sales");
    // The name ends at the first closing bracket, so "[a]b]" gives "a". Text that does not start
    // with a bracket comes back whole.
    EXPECT_STREQ(NameFromListText(L"[a]b]").c_str(), L"a");
    EXPECT_STREQ(NameFromListText(L"Ann [Jones]x").c_str(), L"Ann [Jones]x");
}

TEST(GroupNames, GeneratedNamesAppendTheNumberAndFitARecordName) {
    EXPECT_STREQ(GeneratedGroupName(L"New Group ", 32767).c_str(), L"New Group 32767");
    EXPECT_STREQ(GeneratedGroupName(L"G", 0).c_str(), L"G0");
    const std::wstring longBase(30, L'b');
    // The cut takes digits off the end: 30 letters plus "12345" keep only the "1", so different
    // numbers can give the same name on a long base.
    EXPECT_EQ(GeneratedGroupName(longBase.c_str(), 12345).str(), longBase + L"1");
}

TEST(CharacterSet, ReadsRangesEscapesAndHyphens) {
    const struct {
        const wchar_t* list;
        const wchar_t* inside;
        const wchar_t* outside;
    } cases[] = {
        {L"0-9", L"0123456789", L"-a/:"},
        {L"z-a", L"za", L"-bmy"},
        {L"-a", L"-a", L"b"},
        {L"a-", L"a-", L"b"},
        {L"a\\-c", L"a-c", L"b"},
        {L"\\\\", L"\\", L"a"},
        // A backslash that ends the list escapes nothing: it names itself.
        {L"0-9\\", L"0123456789\\", L"a-"},
        {L"0-9 +()\\-/.*#", L"0123456789 +()-/.*#", L"aZ|,"},
    };
    for (const auto& c : cases) {
        CharacterSet set;
        set.Add(c.list);
        for (const wchar_t* code = c.inside; *code; ++code) {
            // The row index and numeric code identify a failure without sending wide text to a
            // narrow stream.
            EXPECT_TRUE(set.Contains(*code)) << "case " << (&c - cases) << " code " << int(*code);
        }
        for (const wchar_t* code = c.outside; *code; ++code) {
            EXPECT_FALSE(set.Contains(*code)) << "case " << (&c - cases) << " code " << int(*code);
        }
    }
}

TEST(CharacterSet, RemovesFromEverything) {
    CharacterSet name;
    name.AddAll();
    name.Remove(L"|[]");
    EXPECT_TRUE(name.ContainsAll(L"Ann Jones \x015B"));
    EXPECT_FALSE(name.ContainsAll(L"[Sales]"));
    EXPECT_FALSE(name.Contains(L'|'));

    CharacterSet fax;
    fax.Add(L"0-9 +()\\-/.*#");
    EXPECT_TRUE(fax.ContainsAll(L"+49 (30) 123-456/7"));
    // Empty text passes because it holds no character outside the set.
    EXPECT_TRUE(fax.ContainsAll(L""));
    EXPECT_FALSE(fax.ContainsAll(L"030 CALL NOW"));
}

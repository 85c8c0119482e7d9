// This program carries no dialog templates, so no notice can be shown: the
// database falls back to a plain warning box where a notice has a fallback,
// and shows nothing where it has none.

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace {

using NoticeFallback = DatabaseTest;

// Checks what the user sees, and what the caller still gets back, when a notice dialog cannot be
// created. Each test opens a book, provokes a refusal by adding a record, opening a missing file
// or asking whether the book is full, and then reads the caught windows. A fallback must be a box
// with an OK button and a warning icon, owned by the test's owner window.
void ExpectFallbackBox(const CaughtWindow& caught, const std::wstring& caption,
                       const std::wstring& text, HWND owner) {
    EXPECT_TRUE(caught.isMessageBox);
    EXPECT_EQ(caught.caption, caption);
    EXPECT_EQ(caught.text, text);
    EXPECT_EQ(caught.flags, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(caught.owner, owner);
}

TEST_F(NoticeFallback, DuplicatesFallBackToAWarningBoxOnBothInterfaces) {
    struct Case {
        BookKind kind;
        std::wstring entryTitle;
    };
    // Only the title for an entry depends on the interface; the one for a group is the same on
    // both.
    const Case cases[] = {{BookKind::Current, L"Duplicate Entry"},
                          {BookKind::Narrow, L"Entry Already Exists"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(KindText(c.kind));
        m_catcher.Clear();
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, MakeBook(c.kind, SampleBook())));
        Pbe ann = db->InitPbe();
        PbeFromValues(ann, L"Ann", L"030 1", L"", L"", L"", L"");
        EXPECT_EQ(db->AddRecord(ann, true), 18);
        Pbe sales = db->InitPbe();
        PbeFromValues(sales, L"Sales", L"", L"", L"", L"", L"");
        // Makes the record a group, so it collides with the book's group Sales and gets the
        // group's title.
        sales.SetType(pb::kRecordTypeGroup);
        EXPECT_EQ(db->AddRecord(sales, true), 18);
        ASSERT_EQ(Caught().size(), 2u);
        ExpectFallbackBox(Caught()[0], c.entryTitle, DuplicateEntryText(L"Ann", L"030 1"), m_owner);
        ExpectFallbackBox(Caught()[1], L"Group Already Exists", DuplicateGroupText(L"Sales"),
                          m_owner);
    }
}

// A full book falls back only on the wide interface.
TEST_F(NoticeFallback, AFullBookFallsBackOnlyOnTheWideInterface) {
    // Both kinds hold at most 1000 records, so the next one is refused with 16, whether or not
    // anything is shown.
    for (const BookKind kind : {BookKind::OlderUnicode, BookKind::Narrow}) {
        SCOPED_TRACE(KindText(kind));
        m_catcher.Clear();
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, MakeBook(kind, NumberedEntries(1000))));
        Pbe extra = db->InitPbe();
        PbeFromValues(extra, L"Extra", L"0", L"", L"", L"", L"");
        EXPECT_EQ(db->AddRecord(extra, true), 16);
        if (kind == BookKind::Narrow) {
            EXPECT_TRUE(Caught().empty());
        } else {
            ASSERT_EQ(Caught().size(), 1u);
            ExpectFallbackBox(Caught()[0], L"Phonebook Full", BookFullText(1000), m_owner);
        }
    }
}

TEST_F(NoticeFallback, TheOpenAndIsFullNoticesHaveNoFallback) {
    auto db = NewDatabase();
    EXPECT_FALSE(OpenAsCaller(*db, m_folder.File(L"missing.xpb2")));
    ASSERT_TRUE(OpenAsCaller(*db, MakeBook(BookKind::Current, SampleBook())));
    // The answer must still be true at the current format's limit of 2500, although nobody is
    // told.
    EXPECT_TRUE(db->IsFull(2500, true));
    EXPECT_TRUE(Caught().empty());
}

} // namespace

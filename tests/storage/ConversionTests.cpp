// The conversion of older books into the current format, over the real engine
// on real books of both older kinds, with the questions and notices it shows.

#include "DatabaseTestSupport.h"
#include "document/Phonebook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Both kinds must pass the same checks, so tests that loop over this array name the current kind
// with SCOPED_TRACE; otherwise a failure would not tell which format broke.
const BookKind kOlderKinds[] = {BookKind::OlderUnicode, BookKind::Narrow};

// A group stored before its members, an empty group, a group whose name has
// the record name's full 31 characters, entries on either side of them, and
// letters beyond ASCII that a narrow book keeps in its code page.
pbtool::BookText MixedOrderBook() {
    // Each member pair in the groups below repeats the name and fax number of an entry in this
    // same book, such as Ann Jones with +49 30 1234. Keep the two in step when changing either,
    // because a member that cannot be found as an entry makes the conversion fail.
    pbtool::TextRecord ann =
        TextEntry(L"Ann Jones", L"+49 30 1234", L"Jones & Partner", L"ann@example.com");
    ann.phone = L"555 1";
    ann.mailbox = L"042";
    pbtool::BookText book;
    book.records = {
        TextGroup(L"Sales", {{L"Carla Smithers", L"030 777"},
                             {L"Ann Jones", L"+49 30 1234"},
                             {L"Zoë Müller", L"089 5"}}),
        ann,
        TextGroup(L"Nobody"),
        TextEntry(L"Bert Smith", L"+1 212 555", L"Smith Shipping"),
        TextGroup(L"Customers in the northern areas", {{L"Bert Smith", L"+1 212 555"}}),
        TextEntry(L"Carla Smithers", L"030 777", L"", L"carla@jo-mail.example"),
        TextEntry(L"Zoë Müller", L"089 5", L"Bäckerei Süß"),
    };
    return book;
}

// A book's records in an order that does not depend on how they were stored:
// entries, then groups, each by name, a group's members by name.
pbtool::BookText Normalised(pbtool::BookText book) {
    // Members are pairs, so they sort by name first and by fax number where names are equal.
    for (pbtool::TextRecord& record : book.records) {
        std::sort(record.members.begin(), record.members.end());
    }
    // False sorts before true, which puts entries ahead of groups. MixedOrderBook becomes Ann
    // Jones, Bert Smith, Carla Smithers, Zoë Müller, then the groups Customers in the northern
    // areas, Nobody and Sales. Two entries with one name would compare as equal and could land in
    // either order, so a book compared this way needs distinct names among its entries and among
    // its groups.
    std::sort(book.records.begin(), book.records.end(), [](const auto& a, const auto& b) {
        return std::tie(a.isGroup, a.name) < std::tie(b.isGroup, b.name);
    });
    return book;
}

// Reads the file with pbtool rather than through PhonebookDB, so the result does not rest on the
// class whose conversion is being tested. A failed read is recorded as a test failure, but the
// function still returns. The kind comes from the layout that was read, not from the file
// extension.
pbtool::BookText ReadNormalised(const std::wstring& path, BookKind* kind = nullptr) {
    pbtool::BookText book;
    pbengine::BookLayout layout;
    EXPECT_EQ(pbtool::ReadBook(path.c_str(), &book, &layout), 0);
    if (kind != nullptr) {
        *kind = layout.kind;
    }
    return Normalised(book);
}

// True for a folder as well as for a file, since both have attributes.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The wording is compared as a whole, so the path has to be given exactly as the test passed it to
// the conversion.
std::wstring ConversionFailedText(const std::wstring& path) {
    return L"The phonebook " + path +
           L" could not be converted to the current format. No converted copy was kept, and the "
           L"original phonebook has not been changed.";
}

class ConversionTest : public DatabaseTest {
protected:
    // Converts as the document's database does, from the book at the path.
    bool Convert(PhonebookDB& db, const std::wstring& path) {
        // ConvertToCurrentFormat takes no path and works on bookPath. The tests look at the same
        // field afterwards: it names the new book after a success and still the old one after a
        // refusal or failure.
        db.bookPath = path.c_str();
        return db.ConvertToCurrentFormat();
    }
};

} // namespace

// Only the last dot of the file name counts: team.2019.pb keeps its .2019, and the dot in the
// folder my.books is left alone, so that old there gains an extension instead of the folder name
// being cut.
TEST(ConvertedBookPath, ReplacesTheExtensionOfTheFileNameOnly) {
    const struct {
        const wchar_t* oldPath;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\books\\old.pb", L"C:\\books\\old.xpb2"},
        {L"C:\\books\\old.xpb", L"C:\\books\\old.xpb2"},
        {L"C:\\books\\team.2019.pb", L"C:\\books\\team.2019.xpb2"},
        {L"C:\\my.books\\old", L"C:\\my.books\\old.xpb2"},
        {L"\\\\server\\share\\old", L"\\\\server\\share\\old.xpb2"},
        {L"old", L"old.xpb2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertedBookPath(c.oldPath).str(), c.expected) << c.oldPath;
    }
}

TEST_F(ConversionTest, EveryEntryGroupAndMembershipReachesTheNewBookAndTheOldOneStays) {
    for (BookKind kind : kOlderKinds) {
        SCOPED_TRACE(KindText(kind));
        const std::wstring oldPath = MakeBook(kind, MixedOrderBook());
        // The fault this guards against needs a group listed before its members.
        auto reader = NewDatabase();
        // This listing proves the precondition through PhonebookDB itself: the group really comes
        // first in the stored book. The reader is then destroyed, before the old bytes are
        // recorded and the conversion starts.
        ASSERT_TRUE(OpenAsCaller(*reader, oldPath, 1));
        ASSERT_EQ(ListedBook(*reader).front().name, L"[Sales]");
        reader.reset();
        const std::string oldBytes = FileBytes(oldPath);
        // The expected content is read back from the old file. The record count is checked against
        // MixedOrderBook, so a book that was already short before the conversion cannot pass as a
        // faithful copy.
        const pbtool::BookText oldBook = ReadNormalised(oldPath);
        ASSERT_EQ(oldBook.records.size(), MixedOrderBook().records.size());

        auto db = NewDatabase();
        ASSERT_TRUE(Convert(*db, oldPath));

        const std::wstring newPath = ConvertedBookPath(oldPath.c_str()).str();
        // Starts as a kind that the check below must reject, so the test cannot pass on the
        // initial value if the read fails to set it.
        BookKind newKind = BookKind::Narrow;
        const pbtool::BookText converted = ReadNormalised(newPath, &newKind);
        EXPECT_EQ(newKind, BookKind::Current);
        const std::wstring convertedText = pbtool::FormatBookText(converted, L'\t');
        EXPECT_EQ(convertedText, pbtool::FormatBookText(oldBook, L'\t'));
        // Comparing the two readings alone would miss letters lost in both, so one entry is also
        // checked against literal text with letters beyond ASCII.
        EXPECT_NE(convertedText.find(L"Zoë Müller\t089 5\tBäckerei Süß"), std::wstring::npos);
        EXPECT_EQ(FileBytes(oldPath), oldBytes);
        // The conversion moves bookPath to the new book but leaves the database closed; opening it
        // is a separate step.
        EXPECT_EQ(db->bookPath.str(), newPath);
        EXPECT_FALSE(db->IsOpen());
        EXPECT_TRUE(Caught().empty());
    }
}

TEST_F(ConversionTest, TheDocumentOpensTheConvertedBook) {
    const std::wstring oldPath = MakeBook(BookKind::Narrow, MixedOrderBook());
    CPhonebook document(m_owner, (BinFolder() + L"\\").c_str());
    document.Database().CheckEngineFile();

    // Unlike ConvertToCurrentFormat on its own, ConvertBook also opens the result, so the open
    // state and the format flags can be checked straight afterwards.
    ASSERT_TRUE(document.ConvertBook(oldPath.c_str()));
    PhonebookDB& db = document.Database();
    EXPECT_TRUE(document.IsOpen());
    EXPECT_EQ(db.bookPath.str(), m_folder.File(L"narrow.xpb2"));
    EXPECT_TRUE(db.isCurrentFormat);
    EXPECT_TRUE(db.useWide);
    EXPECT_EQ(db.openMode, 0);
    EXPECT_EQ(db.recordLimit, 2500u);
    // The listing counts groups as well as entries: four entries and three groups make seven.
    EXPECT_EQ(ListedBook(db).size(), MixedOrderBook().records.size());
}

TEST_F(ConversionTest, AFailurePartWayLeavesNoNewBookAndNamesTheOldOne) {
    // The engine keeps an entry without a fax number, but such an entry
    // cannot be found again as a group's member: the copy fails after its
    // entries went into the new book.
    pbtool::BookText book = MixedOrderBook();
    // Both records go at the end, so the group Late refers to an entry that is already stored and
    // the failure comes from the empty fax number, not from the order.
    book.records.push_back(TextEntry(L"Dora", L""));
    book.records.push_back(TextGroup(L"Late", {{L"Dora", L""}}));
    for (BookKind kind : kOlderKinds) {
        SCOPED_TRACE(KindText(kind));
        // The catcher serves both rounds. Without clearing it, the second round would find two
        // notices where exactly one is expected.
        m_catcher.Clear();
        const std::wstring oldPath = MakeBook(kind, book);
        const std::string oldBytes = FileBytes(oldPath);
        CPhonebook document(m_owner, (BinFolder() + L"\\").c_str());
        document.Database().CheckEngineFile();

        EXPECT_FALSE(document.ConvertBook(oldPath.c_str()));
        EXPECT_FALSE(Exists(ConvertedBookPath(oldPath.c_str()).str()));
        EXPECT_EQ(FileBytes(oldPath), oldBytes);
        EXPECT_FALSE(document.IsOpen());
        // After the failure the document still names the old book, and it has not been opened.
        EXPECT_EQ(document.Database().bookPath.str(), oldPath);
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_EQ(Caught()[0].caption, L"Convert Phonebook");
        EXPECT_EQ(Caught()[0].text, ConversionFailedText(oldPath));
        EXPECT_EQ(Caught()[0].owner, m_owner);
    }
}

TEST_F(ConversionTest, AFileAtTheNewPlaceIsReplacedOnlyWhenTheUserAgrees) {
    const struct {
        const char* situation;
        bool readOnly;
        int answer;
        bool converted;
        const wchar_t* caughtText;
        UINT caughtFlags;
    } cases[] = {
        {"read-only file", true, IDOK, false,
         L"A file with this name already exists and is read-only, so it cannot be replaced.",
         MB_OK},
        {"writable file, OK", false, IDOK, true,
         L"A file with this name already exists. Do you want to replace it?", MB_OKCANCEL},
        {"writable file, Cancel", false, IDCANCEL, false,
         L"A file with this name already exists. Do you want to replace it?", MB_OKCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        m_catcher.Clear();
        const std::wstring oldPath = MakeBook(BookKind::OlderUnicode, MixedOrderBook());
        const std::wstring target = ConvertedBookPath(oldPath.c_str()).str();
        // The known content shows afterwards whether the file was touched: a refusal must leave
        // exactly these bytes.
        std::ofstream(std::filesystem::path(target), std::ios::binary) << "an earlier conversion";
        SetFileAttributesW(target.c_str(),
                           c.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
        // One answer for one message box. In the read-only case the box offers nothing but OK, and
        // pressing it does not count as agreeing to a replacement.
        m_catcher.QueueAnswers({c.answer});

        auto db = NewDatabase();
        EXPECT_EQ(Convert(*db, oldPath), c.converted);
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_EQ(Caught()[0].caption, L"Convert Phonebook");
        EXPECT_EQ(Caught()[0].text, c.caughtText);
        EXPECT_EQ(Caught()[0].flags, c.caughtFlags);
        EXPECT_EQ(Caught()[0].owner, m_owner);
        if (c.converted) {
            EXPECT_EQ(pbtool::FormatBookText(ReadNormalised(target), L'\t'),
                      pbtool::FormatBookText(ReadNormalised(oldPath), L'\t'));
        } else {
            EXPECT_EQ(FileBytes(target), "an earlier conversion");
            EXPECT_EQ(db->bookPath.str(), oldPath);
        }
        // Each round uses the same target path. DeleteFileW refuses a read-only file, so the
        // attribute is cleared first; otherwise the next round could not write its own earlier
        // conversion there.
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(target.c_str());
    }
}

TEST_F(ConversionTest, AFolderAtTheNewPlaceThatCannotBeRemovedIsReported) {
    const std::wstring oldPath = MakeBook(BookKind::Narrow, MixedOrderBook());
    const std::wstring target = ConvertedBookPath(oldPath.c_str()).str();
    // A folder takes the name the new book needs. The user gets the same question as for a file,
    // and the queued OK agrees to the replacement, so the failure arises only afterwards and
    // brings a second notice.
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    m_catcher.QueueAnswers({IDOK});

    auto db = NewDatabase();
    EXPECT_FALSE(Convert(*db, oldPath));
    EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_EQ(Caught().size(), 2u);
    EXPECT_EQ(Caught()[0].text,
              L"A file with this name already exists. Do you want to replace it?");
    EXPECT_EQ(Caught()[1].text, ConversionFailedText(oldPath));
    RemoveDirectoryW(target.c_str());
}

TEST_F(ConversionTest, AnOldBookThatOpensOnlyForReadingIsNotConvertedAndTheUserIsTold) {
    const std::wstring oldPath = MakeBook(BookKind::OlderUnicode, MixedOrderBook());
    // The attribute denies write access while the book can still be read. The conversion must give
    // up before leaving anything at the new path, and it reports this with the general failure
    // text.
    ASSERT_TRUE(SetFileAttributesW(oldPath.c_str(), FILE_ATTRIBUTE_READONLY));

    auto db = NewDatabase();
    EXPECT_FALSE(Convert(*db, oldPath));
    EXPECT_FALSE(Exists(ConvertedBookPath(oldPath.c_str()).str()));
    ASSERT_EQ(Caught().size(), 1u);
    EXPECT_EQ(Caught()[0].text, ConversionFailedText(oldPath));
    SetFileAttributesW(oldPath.c_str(), FILE_ATTRIBUTE_NORMAL);
}

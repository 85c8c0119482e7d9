// The database over the real engine and real books of every kind: which
// interface serves a book, what a failed open leaves, and what the user is told
// when a change is refused.

#include "DatabaseTestSupport.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "resources/TextIds.h"

#include <gtest/gtest.h>

namespace {

// Runs the database through opening, creating, changing and closing books, and compares its
// listings with the records of the sample book. Most tests turn on which interface is in use:
// useWide says which one is tried first, and after an open it says which one serves the book.
// Calls report 0 for success, 18 for a duplicate, 16 for a full book and -1 when the engine is
// absent. Windows are counted as strictly as records, so a refusal that should be silent fails if
// it shows anything.
const ListedRecord kAnn{L"Ann", L"030 1",        L"Acme", L"555 1", L"ann@example.com",
                        42,     kRecordKindEntry};
const ListedRecord kBob{L"Bob", L"040 2", L"", L"", L"", 0, kRecordKindEntry};
// A group is listed with brackets, although it is stored and added as plain "Sales".
const ListedRecord kSales{L"[Sales]", L"", L"", L"", L"", 0, kRecordKindGroup};

// What opening a book of each kind must leave in the database. The older Unicode kind shows that
// the flags are separate: it needs the wide interface but has the limit of 1000.
struct KindCase {
    BookKind kind;
    bool wideBook;
    bool currentFormat;
    uint32_t limit;
};
const KindCase kKinds[] = {
    {BookKind::Current, true, true, 2500},
    {BookKind::OlderUnicode, true, false, 1000},
    {BookKind::Narrow, false, false, 1000},
};

// An open is reported by the notice dialog, not by a message box.
void ExpectOpenFailedNotice(const CaughtWindow& caught, const std::wstring& path, HWND owner) {
    EXPECT_FALSE(caught.isMessageBox);
    EXPECT_EQ(caught.caption, L"Cannot Open Phonebook");
    EXPECT_EQ(caught.text, OpenFailedText(path));
    EXPECT_EQ(caught.owner, owner);
}

// A closed database has no path and is back in mode 1. IsOpen answers for the interface that
// useWide names, so both are asked, and the flag is put back for the caller.
void ExpectClosed(PhonebookDB& db) {
    EXPECT_TRUE(db.bookPath.IsEmpty());
    EXPECT_EQ(db.openMode, 1);
    const bool useWide = db.useWide;
    for (const bool wide : {true, false}) {
        db.useWide = wide;
        EXPECT_FALSE(db.IsOpen()) << (wide ? "wide" : "narrow");
    }
    db.useWide = useWide;
}

// A PBE of the form in use holding an entry as typed.
Pbe EntryPbe(PhonebookDB& db, const wchar_t* name, const wchar_t* fax, const wchar_t* phone = L"") {
    // InitPbe makes the record in the form of the interface in use, so the book must be open
    // before this is called.
    Pbe pbe = db.InitPbe();
    PbeFromValues(pbe, name, fax, L"", phone, L"", L"");
    pbe.SetType(pb::kRecordTypeEntry);
    return pbe;
}

// The name goes in without brackets, and the type is what makes the record a group.
Pbe GroupPbe(PhonebookDB& db, const wchar_t* name) {
    Pbe pbe = db.InitPbe();
    PbeFromValues(pbe, name, L"", L"", L"", L"", L"");
    pbe.SetType(pb::kRecordTypeGroup);
    return pbe;
}

using Database = DatabaseTest;

TEST_F(Database, EachKindIsServedByTheInterfaceItNeedsWhicheverIsAskedFirst) {
    for (const KindCase& c : kKinds) {
        const std::wstring path = MakeBook(c.kind, SampleBook());
        for (const bool askWide : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << KindText(c.kind) << (askWide ? ", wide first" : ", narrow first"));
            auto db = NewDatabase();
            db->useWide = askWide;
            // Set to true beforehand, so that the older kinds pass only if opening really clears
            // it.
            db->isCurrentFormat = true;
            ASSERT_TRUE(db->Open(path.c_str(), 0, 0));
            EXPECT_EQ(db->useWide, c.wideBook);
            EXPECT_EQ(db->isCurrentFormat, c.currentFormat);
            EXPECT_EQ(db->recordLimit, c.limit);
            EXPECT_EQ(db->openMode, 0);
            EXPECT_EQ(db->bookPath.str(), path);
            EXPECT_TRUE(db->IsOpen());
            EXPECT_EQ(ListedBook(*db), (std::vector<ListedRecord>{kAnn, kBob, kSales}));
            EXPECT_EQ(ListedBook(*db, false), (std::vector<ListedRecord>{kAnn, kBob}));
            db->Close();
            EXPECT_FALSE(db->IsOpen());
            // Listing a closed book gives an empty list, not the records read before.
            EXPECT_TRUE(ListedBook(*db).empty());
        }
    }
    EXPECT_TRUE(Caught().empty());
}

// The engine keeps the book file open without sharing its deletion, so a file
// that can be deleted has no handle left open, whichever interfaces it went through.
TEST_F(Database, ClosingReleasesTheBookFile) {
    for (const KindCase& c : kKinds) {
        for (const bool askWide : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << KindText(c.kind) << (askWide ? ", wide first" : ", narrow first"));
            const std::wstring path = MakeBook(c.kind, SampleBook());
            auto db = NewDatabase();
            db->useWide = askWide;
            ASSERT_TRUE(db->Open(path.c_str(), 0, 0));
            // Proves that the file is held while the book is open; otherwise the deletion after
            // Close would show nothing.
            EXPECT_FALSE(DeleteFileW(path.c_str()));
            db->Close();
            EXPECT_TRUE(DeleteFileW(path.c_str()));

            // Makes the book again at the same path, because a book without a given name is named
            // for its kind.
            MakeBook(c.kind, SampleBook());
            // Has to be set again: the first open may have moved to the other interface and
            // changed it.
            db->useWide = askWide;
            ASSERT_TRUE(db->Open(path.c_str(), 0, 0));
            // Destroying the database without Close must release the file too.
            db.reset();
            EXPECT_TRUE(DeleteFileW(path.c_str()));
        }
    }
    // A failed move to the other interface leaves nothing open either.
    const std::wstring narrow = MakeBook(BookKind::Narrow, SampleBook());
    auto db = NewDatabase();
    // Attempt 2 leaves no move, so the narrow book is refused after the wide interface has already
    // tried it.
    EXPECT_FALSE(db->Open(narrow.c_str(), 2, 0));
    EXPECT_TRUE(DeleteFileW(narrow.c_str()));
}

// A narrow book opened straight through the narrow interface reads its own
// version, not what an earlier current book left in the wide descriptor.
// A book created first thing, with nothing opened before, takes entries.
TEST_F(Database, ABookCreatedByAFreshDatabaseIsNotFull) {
    auto db = NewDatabase();
    ASSERT_TRUE(db->Create(m_folder.File(L"first.xpb2").c_str()));
    // IsFull tests for equality with the limit, so a limit still at 0 would make a book of 0
    // records count as full.
    EXPECT_FALSE(db->IsFull(0, true));
    EXPECT_TRUE(Caught().empty());
}

TEST_F(Database, ANarrowBookOpenedDirectlyIsNotTakenForTheCurrentFormat) {
    auto db = NewDatabase();
    ASSERT_TRUE(OpenAsCaller(*db, MakeBook(BookKind::Current, SampleBook())));
    ASSERT_EQ(db->recordLimit, 2500u);
    // Asking for the narrow interface at once means that no move takes place, so the format and
    // limit have to be worked out anew and not kept from the current book.
    db->useWide = false;
    ASSERT_TRUE(db->Open(MakeBook(BookKind::Narrow, SampleBook()).c_str(), 0, 0));
    EXPECT_FALSE(db->useWide);
    EXPECT_FALSE(db->isCurrentFormat);
    EXPECT_EQ(db->recordLimit, 1000u);
}

TEST_F(Database, AFileThatCannotBeWrittenOpensReadOnly) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(KindText(c.kind));
        const std::wstring path = MakeBook(c.kind, SampleBook());
        // Writing is asked for below, but the file does not allow it: the open must succeed all
        // the same and report mode 1.
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        {
            auto db = NewDatabase();
            ASSERT_TRUE(OpenAsCaller(*db, path, 0));
            EXPECT_EQ(db->openMode, 1);
            EXPECT_EQ(db->useWide, c.wideBook);
            EXPECT_EQ(ListedBook(*db), (std::vector<ListedRecord>{kAnn, kBob, kSales}));
            Pbe carl = EntryPbe(*db, L"Carl", L"3");
            // The refusal comes back only as a nonzero code; no window is shown although messages
            // were asked for.
            EXPECT_NE(db->AddRecord(carl, true), 0);
            EXPECT_EQ(ListedBook(*db).size(), 3u);
        }
        // Windows does not delete a file with the read-only attribute, so it is cleared before the
        // folder is cleaned up. The block above has closed the book by then.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_TRUE(Caught().empty());
}

TEST_F(Database, AFailedOpenClosesEverythingAndNamesThePathAskedFor) {
    const std::wstring good = MakeBook(BookKind::Current, SampleBook());
    const std::wstring narrow = MakeBook(BookKind::Narrow, SampleBook());
    const std::wstring foreign = m_folder.File(L"notes.txt");
    HANDLE file =
        CreateFileW(foreign.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The 22 bytes are the text without its terminating zero.
    WriteFile(file, "not a phonebook at all", 22, &written, nullptr);
    CloseHandle(file);

    struct FailCase {
        const char* what;
        std::wstring openFirst;
        std::wstring path;
    };
    // Every case has a good book open first, so the failure must also close that one. The missing
    // file follows a narrow book, which covers the other interface.
    const FailCase cases[] = {
        {"empty path", good, L""},
        {"missing file", narrow, m_folder.File(L"missing.xpb2")},
        {"foreign file", good, foreign},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_catcher.Clear();
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, c.openFirst));
        EXPECT_FALSE(OpenAsCaller(*db, c.path));
        ExpectClosed(*db);
        ASSERT_EQ(Caught().size(), 1u);
        // The notice names the path of the failed call, even an empty one, and not the book that
        // was open before.
        ExpectOpenFailedNotice(Caught()[0], c.path, m_owner);
    }
}

// Without the engine the open says so and every other operation fails quietly;
// the engine is looked for again at the next operation.
TEST_F(Database, WithoutTheEngineOnlyTheOpenIsReported) {
    const std::wstring path = MakeBook(BookKind::Current, SampleBook());
    // An empty folder given as the engine's place, so the engine cannot be loaded until the test
    // copies it there.
    TempFolder engineFolder;
    auto db = NewDatabase(engineFolder.Path() + L"\\");
    EXPECT_FALSE(OpenAsCaller(*db, path));
    ExpectClosed(*db);
    ASSERT_EQ(Caught().size(), 1u);
    ExpectOpenFailedNotice(Caught()[0], path, m_owner);

    Pbe pbe(true, pb::kExtraFieldCount, 0);
    PbeFromValues(pbe, L"Carl", L"3", L"", L"", L"", L"");
    EXPECT_EQ(db->AddRecord(pbe, true), -1);
    EXPECT_EQ(db->GetRecord(pbe, L"Ann", L"030 1", pb::kNoId), -1);
    // Starts at 0, so the -1 must have been written by ModifyRecord.
    int32_t error = 0;
    db->ModifyRecord(1, pbe, &error);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(db->RemoveRecord(1), -1);
    EXPECT_TRUE(ListedBook(*db).empty());
    EXPECT_FALSE(db->Create(m_folder.File(L"new.xpb2").c_str()));
    // Still just the notice of the open: adding, changing, removing and creating have shown
    // nothing, even where messages were asked for.
    EXPECT_EQ(Caught().size(), 1u);

    ASSERT_TRUE(CopyFileW((BinFolder() + L"\\qvfpd02.dll").c_str(),
                          (engineFolder.Path() + L"\\qvfpd02.dll").c_str(), FALSE));
    // The same database object succeeds now, so the earlier failure to find the engine was not
    // remembered.
    EXPECT_TRUE(OpenAsCaller(*db, path));
    EXPECT_EQ(ListedBook(*db).size(), 3u);
    db.reset(); // lets the engine go before its folder is removed
}

// Each move to the other interface is one more attempt; attempt 2 is the last.
TEST_F(Database, TheThirdAttemptIsTheLast) {
    const std::wstring current = MakeBook(BookKind::Current, SampleBook());
    const std::wstring narrow = MakeBook(BookKind::Narrow, SampleBook());
    struct AttemptCase {
        const char* what;
        std::wstring path;
        bool askWide;
        int attempt;
        bool opens;
    };
    // A narrow book asked for through the wide interface at attempt 1 moves on as attempt 2 and
    // opens. From attempt 2 the move would be the third, which is refused, and starting at 3 fails
    // even when the interface is the right one.
    const AttemptCase cases[] = {
        {"no move at attempt 2", current, true, 2, true},
        {"no move at attempt 2, narrow", narrow, false, 2, true},
        {"a move from attempt 1", narrow, true, 1, true},
        {"a move from attempt 2", narrow, true, 2, false},
        {"a move to wide from attempt 2", current, false, 2, false},
        {"attempt 3", current, true, 3, false},
    };
    for (const AttemptCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_catcher.Clear();
        auto db = NewDatabase();
        db->useWide = c.askWide;
        // However many interfaces were tried, a failure shows one notice, as counted below.
        EXPECT_EQ(db->Open(c.path.c_str(), c.attempt, 0), c.opens);
        if (c.opens) {
            EXPECT_TRUE(db->IsOpen());
            EXPECT_EQ(ListedBook(*db).size(), 3u);
            EXPECT_TRUE(Caught().empty());
        } else {
            ExpectClosed(*db);
            ASSERT_EQ(Caught().size(), 1u);
            ExpectOpenFailedNotice(Caught()[0], c.path, m_owner);
        }
    }
}

TEST_F(Database, ACreatedBookIsOpenAndOpensInTheCurrentFormat) {
    const std::wstring path = m_folder.File(L"new.xpb2");
    auto db = NewDatabase();
    // Created books are always Unicode, even after a narrow book.
    ASSERT_TRUE(OpenAsCaller(*db, MakeBook(BookKind::Narrow, SampleBook())));
    // Makes sure that the database really is on the narrow interface, so that Create has something
    // to switch.
    ASSERT_FALSE(db->useWide);
    // An empty path is refused without a window, which the last check of the test covers.
    EXPECT_FALSE(db->Create(L""));
    ASSERT_TRUE(db->Create(path.c_str()));
    EXPECT_TRUE(db->useWide);
    EXPECT_TRUE(db->IsOpen());
    // It takes the current format's limit, not the older book's.
    EXPECT_TRUE(db->isCurrentFormat);
    EXPECT_EQ(db->recordLimit, 2500u);
    // With the older book's limit of 1000 left in place, this count would equal it and the new
    // book would count as full.
    EXPECT_FALSE(db->IsFull(1000, false));
    EXPECT_EQ(db->openMode, 0);
    EXPECT_EQ(db->bookPath.str(), path);
    EXPECT_TRUE(ListedBook(*db).empty());
    Pbe ann = EntryPbe(*db, L"Ann", L"030 1");
    ASSERT_EQ(db->AddRecord(ann, true), 0);
    // AddRecord writes the id given by the engine into the caller's record.
    EXPECT_GT(ann.Id(), 0);
    db->Close();

    // A new database carries no state over, so the format and limit seen here come from the file.
    auto reopened = NewDatabase();
    ASSERT_TRUE(OpenAsCaller(*reopened, path));
    EXPECT_TRUE(reopened->useWide);
    EXPECT_TRUE(reopened->isCurrentFormat);
    EXPECT_EQ(reopened->recordLimit, 2500u);
    ASSERT_EQ(ListedBook(*reopened).size(), 1u);
    EXPECT_EQ(ListedBook(*reopened)[0].name, L"Ann");
    EXPECT_TRUE(Caught().empty());
}

TEST_F(Database, EntriesAreAddedReadChangedAndRemovedThroughEitherInterface) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(KindText(c.kind));
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, MakeBook(c.kind, SampleBook())));
        Pbe carl = EntryPbe(*db, L"Carl", L"3", L"777");
        ASSERT_EQ(db->AddRecord(carl, true), 0);
        // The record's id is wider than the 16 bits that the database's calls take.
        const uint16_t id = static_cast<uint16_t>(carl.Id());

        Pbe found = db->InitPbe();
        // A record is found either by name and fax number with kNoId, or by id with both texts
        // empty, as below.
        ASSERT_EQ(db->GetRecord(found, L"Carl", L"3", pb::kNoId), 0);
        EXPECT_EQ(found.Id(), carl.Id());
        // Emptied so that the lookup by id cannot pass on values left from the first one.
        found.Reset();
        ASSERT_EQ(db->GetRecord(found, L"", L"", id), 0);
        RecordList list;
        RecordFromPbe(list, found);
        EXPECT_EQ(std::wstring((*list[0]).phoneNumber), L"777");

        Pbe changed = EntryPbe(*db, L"Carl", L"3", L"888");
        // Starts at a value other than success, so the 0 below must come from ModifyRecord.
        int32_t error = -5;
        db->ModifyRecord(id, changed, &error);
        EXPECT_EQ(error, 0);
        // Without groups the list is Ann, Bob, Carl, so index 2 is the changed entry.
        const std::vector<ListedRecord> listed = ListedBook(*db, false);
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed[2].phoneNumber, L"888");

        EXPECT_EQ(db->RemoveRecord(id), 0);
        EXPECT_NE(db->GetRecord(found, L"", L"", id), 0);
        EXPECT_EQ(ListedBook(*db, false), (std::vector<ListedRecord>{kAnn, kBob}));
    }
    EXPECT_TRUE(Caught().empty());
}

TEST_F(Database, IsFullComparesWithTheLimitOfTheOpenBook) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(KindText(c.kind));
        m_catcher.Clear();
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, MakeBook(c.kind, SampleBook())));
        // Only the exact limit counts as full. For the current format 2499 and 2501 are not full
        // and 2500 is, and no notice appears for the first two although one was allowed.
        EXPECT_FALSE(db->IsFull(c.limit - 1, true));
        EXPECT_FALSE(db->IsFull(c.limit + 1, true));
        EXPECT_TRUE(db->IsFull(c.limit, false));
        EXPECT_TRUE(Caught().empty());
        EXPECT_TRUE(db->IsFull(c.limit, true));
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_FALSE(Caught()[0].isMessageBox);
        EXPECT_EQ(Caught()[0].caption, L"Phonebook Full");
        EXPECT_EQ(Caught()[0].text, BookFullText(c.limit));
        EXPECT_EQ(Caught()[0].owner, m_owner);
    }
}

// The narrow interface names a duplicate entry with its own title.
TEST_F(Database, AddingADuplicateIsRefusedAndToldOnlyWhenAsked) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(KindText(c.kind));
        const std::wstring entryTitle = c.wideBook ? L"Duplicate Entry" : L"Entry Already Exists";
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, MakeBook(c.kind, SampleBook())));
        // The silent pass comes first. The code 18 is the same in both, so a caller can rely on it
        // without showing anything.
        for (const bool showMessages : {false, true}) {
            m_catcher.Clear();
            Pbe ann = EntryPbe(*db, L"Ann", L"030 1");
            EXPECT_EQ(db->AddRecord(ann, showMessages), 18);
            Pbe sales = GroupPbe(*db, L"Sales");
            EXPECT_EQ(db->AddRecord(sales, showMessages), 18);
            if (!showMessages) {
                EXPECT_TRUE(Caught().empty());
                continue;
            }
            ASSERT_EQ(Caught().size(), 2u);
            EXPECT_FALSE(Caught()[0].isMessageBox);
            EXPECT_EQ(Caught()[0].caption, entryTitle);
            EXPECT_EQ(Caught()[0].text, DuplicateEntryText(L"Ann", L"030 1"));
            EXPECT_EQ(Caught()[0].owner, m_owner);
            EXPECT_FALSE(Caught()[1].isMessageBox);
            EXPECT_EQ(Caught()[1].caption, L"Group Already Exists");
            EXPECT_EQ(Caught()[1].text, DuplicateGroupText(L"Sales"));
            EXPECT_EQ(Caught()[1].owner, m_owner);
        }
        // Four refused additions have left the three records as they were.
        EXPECT_EQ(ListedBook(*db), (std::vector<ListedRecord>{kAnn, kBob, kSales}));
    }
}

TEST_F(Database, ChangingARecordIntoADuplicateShowsAWarningBox) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(KindText(c.kind));
        m_catcher.Clear();
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, MakeBook(c.kind, SampleBook())));
        // A second group is needed, to be changed into Sales. AddRecord leaves its id in team,
        // which the change below uses.
        Pbe team = GroupPbe(*db, L"Team");
        ASSERT_EQ(db->AddRecord(team, true), 0);
        Pbe bob = db->InitPbe();
        ASSERT_EQ(db->GetRecord(bob, L"Bob", L"040 2", pb::kNoId), 0);

        Pbe asAnn = EntryPbe(*db, L"Ann", L"030 1");
        int32_t error = 0;
        db->ModifyRecord(static_cast<uint16_t>(bob.Id()), asAnn, &error);
        EXPECT_EQ(error, 18);
        Pbe asSales = GroupPbe(*db, L"Sales");
        db->ModifyRecord(static_cast<uint16_t>(team.Id()), asSales, &error);
        EXPECT_EQ(error, 18);

        ASSERT_EQ(Caught().size(), 2u);
        EXPECT_TRUE(Caught()[0].isMessageBox);
        // The title is the same for every kind here, unlike the one for adding, which differs on
        // the narrow interface.
        EXPECT_EQ(Caught()[0].caption, L"Duplicate Entry");
        EXPECT_EQ(Caught()[0].text, DuplicateEntryText(L"Ann", L"030 1"));
        EXPECT_EQ(Caught()[0].flags, UINT(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(Caught()[0].owner, m_owner);
        EXPECT_TRUE(Caught()[1].isMessageBox);
        EXPECT_EQ(Caught()[1].caption, L"Group Already Exists");
        EXPECT_EQ(Caught()[1].text, DuplicateGroupText(L"Sales"));
        EXPECT_EQ(Caught()[1].flags, UINT(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(Caught()[1].owner, m_owner);
        const ListedRecord kTeam{L"[Team]", L"", L"", L"", L"", 0, kRecordKindGroup};
        // Bob and Team keep their old values, so a refused change writes nothing.
        EXPECT_EQ(ListedBook(*db), (std::vector<ListedRecord>{kAnn, kBob, kSales, kTeam}));
    }
}

// Full books of the older kinds, made once: a thousand entries each.
class FullBook : public DatabaseTest {
protected:
    static void SetUpTestSuite() {
        s_books = std::make_unique<TempFolder>();
        for (const BookKind kind : {BookKind::OlderUnicode, BookKind::Narrow}) {
            std::wstring error;
            // The qualifier matters: plain MakeBook would mean the fixture's own method, which
            // needs a running test and its folder.
            ASSERT_EQ(pbtool::MakeBook(s_books->File(KindName(kind)).c_str(), kind,
                                       NumberedEntries(1000), &error),
                      0);
        }
    }
    static void TearDownTestSuite() { s_books.reset(); }
    // Hides the function of the same name, so the call must be qualified or it would call itself.
    static std::wstring KindName(BookKind kind) { return pbtool::KindName(kind); }

    // Tests change their book, so each works on a copy in its own folder and the shared ones stay
    // full and unchanged.
    std::wstring FullBookCopy(BookKind kind) {
        const std::wstring path = m_folder.File(KindName(kind));
        EXPECT_TRUE(CopyFileW(s_books->File(KindName(kind)).c_str(), path.c_str(), FALSE));
        return path;
    }

    // Held by pointer so that the folder exists only from the suite's setup to its teardown.
    static inline std::unique_ptr<TempFolder> s_books;
};

TEST_F(FullBook, AddingToAFullBookIsRefusedAndToldOnlyWhenAsked) {
    for (const BookKind kind : {BookKind::OlderUnicode, BookKind::Narrow}) {
        SCOPED_TRACE(KindText(kind));
        m_catcher.Clear();
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, FullBookCopy(kind)));
        EXPECT_EQ(db->useWide, kind != BookKind::Narrow);
        Pbe extra = EntryPbe(*db, L"Extra", L"0");
        EXPECT_EQ(db->AddRecord(extra, false), 16);
        EXPECT_TRUE(Caught().empty());
        // The refused record can be offered again as it is; only the wish for messages differs.
        EXPECT_EQ(db->AddRecord(extra, true), 16);
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_FALSE(Caught()[0].isMessageBox);
        EXPECT_EQ(Caught()[0].caption, L"Phonebook Full");
        EXPECT_EQ(Caught()[0].text, BookFullText(1000));
        EXPECT_EQ(Caught()[0].owner, m_owner);

        // Changing an entry needs no room, and a duplicate is still a duplicate.
        m_catcher.Clear();
        Pbe first = db->InitPbe();
        ASSERT_EQ(db->GetRecord(first, L"Entry 1", L"1", pb::kNoId), 0);
        const auto id = static_cast<uint16_t>(first.Id());
        int32_t error = -5;
        Pbe renamed = EntryPbe(*db, L"Entry one", L"1");
        // Takes the entry from "Entry 1" to "Entry one" while the book is at its limit, which must
        // work because the number of records stays the same.
        db->ModifyRecord(id, renamed, &error);
        EXPECT_EQ(error, 0);
        Pbe duplicate = EntryPbe(*db, L"Entry 2", L"2");
        db->ModifyRecord(id, duplicate, &error);
        EXPECT_EQ(error, 18);
        // One window for two changes: the successful one has shown nothing.
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_EQ(Caught()[0].text, DuplicateEntryText(L"Entry 2", L"2"));

        const std::vector<ListedRecord> listed = ListedBook(*db);
        ASSERT_EQ(listed.size(), 1000u);
        // The changed entry keeps its place at the front, and the refused change has not replaced
        // its name.
        EXPECT_EQ(listed[0].name, L"Entry one");
        EXPECT_EQ(listed[999].name, L"Entry 1000");
    }
}

// In a right-to-left language the notice is the mirrored twin and the texts
// are the language's own.
TEST_F(Database, RightToLeftTextsUseTheMirroredNotice) {
    // The library loaded here serves the whole program, so the English one is loaded again at the
    // end for the tests that compare English texts.
    ASSERT_TRUE(LoadTextLibraryForTests(L"HEB"));
    ASSERT_TRUE(TextResourceLoader::IsRightToLeftLanguage());
    {
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, MakeBook(BookKind::Current, SampleBook())));
        Pbe ann = EntryPbe(*db, L"Ann", L"030 1");
        EXPECT_EQ(db->AddRecord(ann, true), 18);
        Pbe bob = db->InitPbe();
        ASSERT_EQ(db->GetRecord(bob, L"Bob", L"040 2", pb::kNoId), 0);
        int32_t error = 0;
        // Changes Bob into the Ann that was just refused. Adding gives the notice and changing
        // gives the message box, so both ways of telling the user are covered in this order.
        db->ModifyRecord(static_cast<uint16_t>(bob.Id()), ann, &error);
        EXPECT_EQ(error, 18);
    }
    const std::wstring title = LoadText(IDS_DUPLICATE_ENTRY_TITLE).str();
    // With an empty title the comparisons below could pass on windows that have no caption at all.
    ASSERT_FALSE(title.empty());
    ASSERT_EQ(Caught().size(), 2u);
    EXPECT_FALSE(Caught()[0].isMessageBox);
    EXPECT_TRUE(Caught()[0].mirrored);
    EXPECT_EQ(Caught()[0].caption, title);
    EXPECT_TRUE(Caught()[1].isMessageBox);
    EXPECT_EQ(Caught()[1].caption, title);
    // Wine lays message boxes out the same whatever their reading order, so
    // MB_RTLREADING cannot be read back here; the buttons and icon can.
    EXPECT_EQ(Caught()[1].flags & (MB_TYPEMASK | MB_ICONMASK), UINT(MB_OK | MB_ICONWARNING));
    ASSERT_TRUE(LoadTextLibraryForTests());
}

} // namespace

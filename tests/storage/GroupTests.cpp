// Groups, members, search patterns and the removal of several records, over
// the real engine on real books of every kind.

#include "DatabaseTestSupport.h"
#include "TextLibrary.h"
#include "app/AppGlobals.h"
#include "document/SearchRules.h"
#include "resources/TextIds.h"

#include <gtest/gtest.h>

namespace {

// Exercises the database's search, group and removal operations on small generated books, in most
// tests once for each kind of book. A test writes a book, opens it, changes it through the
// database and then lists it again with an empty search pattern, so the checks read what the book
// holds and not what a call claimed. Group calls work on the record selected last, which is why an
// id is looked up and selected before members are read or a name is changed. Caught windows pile
// up in the catcher, so a test that counts them clears it first.
const BookKind kAllKinds[] = {BookKind::Current, BookKind::OlderUnicode, BookKind::Narrow};

// Copies each name into a string, so lists compare by content and in order; a wrong order fails
// like a wrong name.
std::vector<std::wstring> Names(const RecordList& list) {
    std::vector<std::wstring> names;
    for (const RecordHandle& record : list) {
        names.push_back(record->name);
    }
    return names;
}

// Five entries and a group whose members are listed out of creation order.
pbtool::BookText Contacts() {
    pbtool::BookText book;
    // The values are chosen for the search cases: Carla has "jo" only in her mail address, Bert
    // has no word beginning with it, and Ann's number has a plus sign and spaces where Eva's runs
    // 4930 together.
    book.records = {
        TextEntry(L"Ann Jones", L"+49 30 1234", L"Jones & Partner", L"ann@example.com"),
        TextEntry(L"Bert Smith", L"+1 212 555", L"Smith Shipping"),
        TextEntry(L"Carla Smithers", L"030 777", L"", L"carla@jo-mail.example"),
        TextEntry(L"Dan Nestor", L"089 1"),
        TextEntry(L"Eva Jordan", L"4930 55"),
        TextGroup(L"Sales", {{L"Eva Jordan", L"4930 55"},
                             {L"Ann Jones", L"+49 30 1234"},
                             {L"Bert Smith", L"+1 212 555"}}),
    };
    return book;
}

class GroupTest : public DatabaseTest {
protected:
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. After
    // a failed open the caller still gets the database, and its own checks fail next.
    std::unique_ptr<PhonebookDB> OpenContacts(BookKind kind) {
        auto db = NewDatabase();
        EXPECT_TRUE(OpenAsCaller(*db, MakeBook(kind, Contacts())));
        return db;
    }
    // The pattern stays set on the database after the call and also governs later listings, until
    // the next Search replaces it. Groups are part of the result.
    RecordList Search(PhonebookDB& db, const wchar_t* text) {
        db.SetSearchPattern(text);
        RecordList list;
        db.Enumerate(list, true);
        return list;
    }
    // Looks the record up by its listed name, so a group needs its brackets, as in "[Sales]". The
    // empty pattern keeps an earlier search from hiding the record, and 0 means that no record has
    // that name.
    uint16_t IdOf(PhonebookDB& db, const wchar_t* listName) {
        RecordList list = Search(db, L"");
        for (const RecordHandle& record : list) {
            if (std::wstring(record->name) == listName) {
                return static_cast<uint16_t>(record->id);
            }
        }
        return 0;
    }
};

} // namespace

TEST_F(GroupTest, SearchTextsFindWhatTheEngineMatches) {
    // Every word must match the beginning of some word in the record, in any field and any case.
    // "nes" finds Nestor but not Jones, and "smith* jo*" finds only Carla, by her name and her
    // mail address. A star in front widens nothing, blanks alone match everything, and "4930" also
    // finds "+49 30 1234".
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"",
         {L"Ann Jones", L"Bert Smith", L"Carla Smithers", L"Dan Nestor", L"Eva Jordan",
          L"[Sales]"}},
        {L"   ",
         {L"Ann Jones", L"Bert Smith", L"Carla Smithers", L"Dan Nestor", L"Eva Jordan",
          L"[Sales]"}},
        {L"smith* jo*", {L"Carla Smithers"}},
        {L"  Smith  Jo ", {L"Carla Smithers"}},
        {L"SMITH", {L"Bert Smith", L"Carla Smithers"}},
        {L"nes", {L"Dan Nestor"}},
        {L"ones", {}},
        {L"4930", {L"Ann Jones", L"Eva Jordan"}},
        {L"sal", {L"[Sales]"}},
        {L"*jo", {L"Ann Jones", L"Carla Smithers", L"Eva Jordan"}},
    };
    for (const BookKind kind : kAllKinds) {
        auto db = OpenContacts(kind);
        for (const auto& c : cases) {
            // The pointer difference gives the position in the table, counted from 0, so a failure
            // in "smith* jo*" is reported as case 2.
            EXPECT_EQ(Names(Search(*db, c.text)), c.names)
                << KindText(kind) << ", case " << (&c - cases);
        }
    }
}

TEST_F(GroupTest, MembersComeInMemberOrderWithoutRemovedOnes) {
    for (const BookKind kind : kAllKinds) {
        auto db = OpenContacts(kind);
        const uint16_t sales = IdOf(*db, L"[Sales]");
        // GetGroupMembers takes no id and reads the group selected here.
        ASSERT_TRUE(db->SelectRecordById(sales)) << KindText(kind);
        RecordList members;
        db->GetGroupMembers(members);
        EXPECT_EQ(Names(members),
                  (std::vector<std::wstring>{L"Eva Jordan", L"Ann Jones", L"Bert Smith"}));

        // Removing the entry itself must also take it out of the group, with Eva and Bert keeping
        // their order.
        ASSERT_EQ(db->RemoveRecord(IdOf(*db, L"Ann Jones")), pb::kErrorNone);
        ASSERT_TRUE(db->SelectRecordById(sales));
        // The list still holds the three names of the first call, so two names can only come out
        // if the call replaces the contents instead of appending.
        db->GetGroupMembers(members);
        EXPECT_EQ(Names(members), (std::vector<std::wstring>{L"Eva Jordan", L"Bert Smith"}))
            << KindText(kind);
    }
}

TEST_F(GroupTest, CreatedGroupsAreStoredWithoutBracketsOrWithAGeneratedName) {
    for (const BookKind kind : kAllKinds) {
        auto db = OpenContacts(kind);
        // Listing puts brackets around a group's name, so the typed ones must be dropped on
        // storing for the group to be listed as "[Support]" and found under its id.
        CQuorvelString name(L"[Support]");
        uint16_t id = 0;
        ASSERT_TRUE(db->CreateGroup(name, &id, true)) << KindText(kind);
        EXPECT_NE(id, 0);
        EXPECT_EQ(IdOf(*db, L"[Support]"), id);

        CQuorvelString empty;
        uint16_t generated = 0;
        ASSERT_TRUE(db->CreateGroup(empty, &generated, true));
        // The caller's string receives only the base text, while the stored name also carries a
        // number. The new group therefore has to be found by its id below.
        EXPECT_STREQ(empty.c_str(), LoadText(IDS_NEW_GROUP).c_str());
        ASSERT_TRUE(db->SelectRecordById(generated));
        RecordList list = Search(*db, L"");
        std::wstring generatedName;
        for (const RecordHandle& record : list) {
            if (record->id == generated) {
                generatedName = record->name;
            }
        }
        const std::wstring prefix = L"[" + LoadText(IDS_NEW_GROUP).str();
        // Searching backwards from position 0 tests for a beginning. It has to be an ASSERT: with
        // an empty or shorter name the substr below could start past the end and throw.
        ASSERT_EQ(generatedName.rfind(prefix, 0), 0u) << generatedName;
        // Takes what lies between the prefix and the closing bracket. For "[Base417]" the prefix
        // "[Base" has 5 of 9 characters, and 9 - 5 - 1 leaves the 3 of "417".
        const std::wstring number =
            generatedName.substr(prefix.size(), generatedName.size() - prefix.size() - 1);
        EXPECT_GE(number.size(), 1u);
        EXPECT_LE(number.size(), 5u);
        EXPECT_EQ(number.find_first_not_of(L"0123456789"), std::wstring::npos);
        EXPECT_TRUE(Caught().empty());
    }
}

TEST_F(GroupTest, RenamingToAnExistingGroupIsRefusedWithAMessage) {
    for (const BookKind kind : kAllKinds) {
        auto db = OpenContacts(kind);
        CQuorvelString name(L"Support");
        uint16_t id = 0;
        ASSERT_TRUE(db->CreateGroup(name, &id, false));
        ASSERT_TRUE(db->SelectRecordById(id));
        // Drops the windows of the previous kind's pass, so the count of one below belongs to this
        // refusal alone.
        m_catcher.Clear();
        EXPECT_FALSE(db->RenameCurrentGroup(L"[Sales]")) << KindText(kind);
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_TRUE(Caught()[0].isMessageBox);
        EXPECT_EQ(Caught()[0].caption, LoadText(IDS_DUPLICATE_GROUP_TITLE).str());
        // The name was passed with brackets, but the message must show it without them.
        EXPECT_EQ(Caught()[0].text, DuplicateGroupText(L"Sales"));
        EXPECT_EQ(Caught()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));

        // An empty name counts as success, unlike a name of brackets only, which another test
        // expects to be refused.
        EXPECT_TRUE(db->RenameCurrentGroup(L""));
        EXPECT_TRUE(db->RenameCurrentGroup(L"[Key accounts]"));
        // The id survives the renaming, and the old name no longer leads to any record.
        EXPECT_EQ(IdOf(*db, L"[Key accounts]"), id);
        EXPECT_EQ(IdOf(*db, L"[Support]"), 0);
    }
}

TEST_F(GroupTest, AddingMembersStopsAtARecordWithoutFaxNumber) {
    for (const BookKind kind : kAllKinds) {
        auto db = OpenContacts(kind);
        CQuorvelString name(L"Team");
        uint16_t team = 0;
        ASSERT_TRUE(db->CreateGroup(name, &team, false));
        RecordList all = Search(*db, L"");
        RecordList picked;
        // The picked records follow the list's order, not the order of the names in the condition,
        // and that order decides who is added before the loop ends.
        for (const RecordHandle& record : all) {
            const std::wstring listName = record->name;
            if (listName == L"Dan Nestor" || listName == L"[Sales]" || listName == L"Ann Jones") {
                picked.Append(record);
            }
        }
        // Ann, Dan, [Sales] in list order: the group ends the loop.
        EXPECT_FALSE(db->AddMembersToGroup(team, picked)) << KindText(kind);
        // Adding leaves the team as the current record even when it fails, so its members can be
        // read without selecting it again.
        EXPECT_EQ(db->CurrentPbe().Id(), team);
        RecordList members;
        db->GetGroupMembers(members);
        // The failure undoes nothing: those added before the group stay members.
        EXPECT_EQ(Names(members), (std::vector<std::wstring>{L"Ann Jones", L"Dan Nestor"}));
        // An existing member is added again without a second copy.
        EXPECT_TRUE(db->AddToGroupByKey(team, L"Ann Jones", L"+49 30 1234"));
        db->GetGroupMembers(members);
        EXPECT_EQ(members.Size(), 2u);
        // A member is named by name and fax number together, so an empty number is refused even
        // for someone already in the group.
        EXPECT_FALSE(db->AddToGroupByKey(team, L"Ann Jones", L""));
    }
}

TEST_F(GroupTest, RemovingAsksOnceForSeveralAndOnceForOne) {
    // The question must contain the count when several records are chosen, and the name, without
    // brackets for a group, when there is just one.
    const struct {
        std::vector<std::wstring> names;
        int answer;
        UINT titleId;
        std::wstring question;
        size_t removed;
    } cases[] = {
        {{L"Ann Jones", L"Bert Smith", L"[Sales]"}, IDOK, IDS_DELETE_ITEMS_TITLE, L"3", 3},
        {{L"Ann Jones", L"Bert Smith", L"[Sales]"}, IDCANCEL, IDS_DELETE_ITEMS_TITLE, L"3", 0},
        {{L"Bert Smith"}, IDOK, IDS_DELETE_ITEM_TITLE, L"Bert Smith", 1},
        {{L"Bert Smith"}, IDCANCEL, IDS_DELETE_ITEM_TITLE, L"Bert Smith", 0},
        {{L"[Sales]"}, IDOK, IDS_DELETE_ITEM_TITLE, L"Sales", 1},
        {{L"[Sales]"}, IDCANCEL, IDS_DELETE_ITEM_TITLE, L"Sales", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Each case gets a newly made book, so removals in one case cannot change the counts of
        // the next.
        auto db = OpenContacts(BookKind::Current);
        RecordList all = Search(*db, L"");
        RecordList chosen;
        std::vector<RemovalResult> results;
        for (const RecordHandle& record : all) {
            for (const std::wstring& name : c.names) {
                if (name == record->name) {
                    chosen.Append(record);
                    // Each result starts with the position of its record in the chosen list (0, 1,
                    // 2) and with nothing removed; RemoveRecords fills in the outcome.
                    results.push_back({static_cast<int32_t>(results.size()), 0});
                }
            }
        }
        m_catcher.Clear();
        // The answer must be queued before the call, because the box is shown and answered inside
        // RemoveRecords.
        m_catcher.QueueAnswers({c.answer});
        db->RemoveRecords(chosen, results);
        // The list is emptied after Cancel as well, so only the results tell what happened.
        EXPECT_TRUE(chosen.IsEmpty());
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_EQ(Caught()[0].caption, LoadText(c.titleId).str());
        EXPECT_NE(Caught()[0].text.find(c.question), std::wstring::npos) << Caught()[0].text;
        if (c.names.size() == 1 && c.names[0] == L"[Sales]") {
            EXPECT_EQ(Caught()[0].text.find(L"[Sales]"), std::wstring::npos);
        }
        EXPECT_EQ(Caught()[0].flags & (MB_TYPEMASK | MB_ICONMASK),
                  static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
        size_t removed = 0;
        for (const RemovalResult& result : results) {
            removed += result.removed;
        }
        EXPECT_EQ(removed, c.removed);
        // The book starts with six records: removing three leaves 3, and Cancel leaves all 6.
        EXPECT_EQ(Search(*db, L"").Size(), 6 - c.removed);
    }
}

TEST_F(GroupTest, CurrentRecordHoldsEveryMemberOfTheBookInUse) {
    // A group of more members than an older book can hold records.
    pbtool::BookText large = NumberedEntries(1200);
    std::vector<std::pair<std::wstring, std::wstring>> everyone;
    for (const pbtool::TextRecord& entry : large.records) {
        everyone.emplace_back(entry.name, entry.fax);
    }
    // With the group the book has 1201 records, below the current format's limit of 2500 but above
    // the 1000 of an older book.
    large.records.push_back(TextGroup(L"Everyone", everyone));
    const std::wstring largeBook = MakeBook(BookKind::Current, large);
    const std::wstring olderBook = MakeBook(BookKind::OlderUnicode, Contacts());

    const struct {
        const char* made; // what was open when the current record was made
        bool olderBookOpen;
    } cases[] = {{"no book", false}, {"an older book", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        auto db = NewDatabase();
        if (c.olderBookOpen) {
            ASSERT_TRUE(OpenAsCaller(*db, olderBook));
        }
        // Makes the current record before the large book is open. Its room must grow with the next
        // book: with room for 1000, the last 200 members would not fit.
        db->MakeCurrentPbe();
        ASSERT_TRUE(OpenAsCaller(*db, largeBook));
        ASSERT_TRUE(db->SelectRecordById(IdOf(*db, L"[Everyone]")));
        EXPECT_EQ(db->CurrentPbe().MemberCount(), 1200);
        EXPECT_GE(db->CurrentPbe().MemberRoom(), db->recordLimit);
        RecordList members;
        db->GetGroupMembers(members);
        // An ASSERT, because the next line reads the member at index 1199.
        ASSERT_EQ(members.Size(), 1200u);
        EXPECT_STREQ(members[1199]->name, L"Entry 1200");
    }
}

TEST_F(GroupTest, GeneratedNamesThatAreAllTakenEndWithOneNotice) {
    // The base fills the whole name: every draw gives the group that exists.
    struct EnglishTextsAfterwards {
        // The text library is shared by the whole program. A destructor puts the English texts
        // back even when an ASSERT leaves the test early.
        ~EnglishTextsAfterwards() { LoadTextLibraryForTests(); }
    } restore;
    ASSERT_TRUE(TextResourceLoader::Initialize(
        (BinFolder() + L"\\long_group_base_texts.dll").c_str(), false));
    // The name as the database would store it, so the book's only group has exactly the name that
    // every draw ends up with.
    const std::wstring taken = StoredGroupName(LoadText(IDS_NEW_GROUP)).str();
    for (const BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        pbtool::BookText text;
        text.records = {TextGroup(taken.c_str())};
        auto db = NewDatabase();
        ASSERT_TRUE(OpenAsCaller(*db, MakeBook(kind, text)));
        m_catcher.Clear();
        CQuorvelString name;
        // Starts at 1 so that the 0 expected below must have been written by the failing call.
        uint16_t id = 1;
        EXPECT_FALSE(db->CreateGroup(name, &id, true));
        EXPECT_EQ(id, 0);
        ASSERT_EQ(Caught().size(), 1u);
        EXPECT_EQ(Caught()[0].text, DuplicateGroupText(taken));
        EXPECT_EQ(Search(*db, L"").Size(), 1u);
    }
}

TEST_F(GroupTest, EveryRefusedRenameIsToldAndFails) {
    // Shared by the removed group and the absent engine, which the user is told about in the same
    // words.
    const std::wstring failed = L"The group could not be renamed to Team. The phonebook may be in "
                                L"use by another program or damaged, or its disk may be full.";
    const struct {
        const char* refusal;
        const wchar_t* name;
        uint8_t mode;
        bool removedElsewhere;
        std::wstring text;
    } cases[] = {
        {"only brackets", L"[]", 0, false, L"Please enter a name for the group."},
        {"read-only book", L"Team", 1, false,
         L"The group cannot be renamed to Team, because the phonebook is open only for reading."},
        {"group removed by another program", L"[Team]", 0, true, failed},
    };
    for (const BookKind kind : kAllKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << KindText(kind) << ", " << c.refusal);
            // The book is written anew for every case, which brings back the group that another
            // case removed.
            const std::wstring path = MakeBook(kind, Contacts());
            auto db = NewDatabase();
            ASSERT_TRUE(OpenAsCaller(*db, path, c.mode));
            const uint16_t sales = IdOf(*db, L"[Sales]");
            ASSERT_TRUE(db->SelectRecordById(sales));
            if (c.removedElsewhere) {
                // A second database on the same file plays the other program. The first keeps its
                // selected group, whose record is gone by the time it is renamed.
                auto other = NewDatabase();
                ASSERT_TRUE(OpenAsCaller(*other, path));
                ASSERT_EQ(other->RemoveRecord(sales), pb::kErrorNone);
            }
            m_catcher.Clear();
            EXPECT_FALSE(db->RenameCurrentGroup(c.name));
            ASSERT_EQ(Caught().size(), 1u);
            EXPECT_TRUE(Caught()[0].isMessageBox);
            EXPECT_EQ(Caught()[0].caption, L"Group Not Renamed");
            EXPECT_EQ(Caught()[0].text, c.text);
            EXPECT_EQ(Caught()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
            // A refused renaming leaves the group under its old name and id; 0 is right only where
            // the other database removed it.
            EXPECT_EQ(IdOf(*db, L"[Sales]"), c.removedElsewhere ? 0 : sales);
        }
    }

    // Without the engine nothing can be renamed either.
    auto db = NewDatabase(m_folder.Path() + L"\\");
    // With no engine no group can be selected, so an empty current record is made for the renaming
    // to work on.
    db->MakeCurrentPbe();
    m_catcher.Clear();
    EXPECT_FALSE(db->RenameCurrentGroup(L"Team"));
    ASSERT_EQ(Caught().size(), 1u);
    EXPECT_EQ(Caught()[0].text, failed);
}

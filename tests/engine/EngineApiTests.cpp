// Every entry point of the engine library on every kind of book, through both
// interfaces, the way the program calls them.

#include "engine/EngineClient.h"
#include "engine/EngineTestSupport.h"
#include "platform/engine/Engine.h"
#include "tools/pbtool/PhonebookText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

using pbengine::BookKind;

// One binding serves the whole test program. It is built at the first call and kept until exit, so
// the repeated Load calls in SetUp find the library already loaded.
PbEngineLibrary& Library() {
    static PbEngineLibrary library;
    return library;
}

// Keeps the order of the records, so comparing the result also checks the order in which the
// engine returned them.
std::vector<std::wstring> Names(const std::vector<TestRecord>& records) {
    std::vector<std::wstring> names;
    for (const TestRecord& record : records) {
        names.push_back(record.name);
    }
    return names;
}

// The two older kinds share one limit; only the current kind has its own.
uint32_t LimitOf(BookKind kind) {
    return kind == BookKind::Current ? pb::kRecordLimitCurrent : pb::kRecordLimitOlder;
}

// One combination of file format and calling interface. The two are independent: a narrow book can
// be opened through the wide interface and the other way round.
struct BookCase {
    BookKind kind;
    bool wideInterface;
};

// Builds the test name suffix, such as "OlderUnicodeThroughNarrow". gtest accepts only letters,
// digits and underscores here, and the names must differ between cases. A kind that is neither
// Current nor OlderUnicode is named Narrow.
std::string CaseName(const testing::TestParamInfo<BookCase>& info) {
    const char* kind = info.param.kind == BookKind::Current        ? "Current"
                       : info.param.kind == BookKind::OlderUnicode ? "OlderUnicode"
                                                                   : "Narrow";
    return std::string(kind) + (info.param.wideInterface ? "ThroughWide" : "ThroughNarrow");
}

// A new empty book of the case's kind, made with the fixture tool's code and
// opened read-write through the case's interface.
class EngineApi : public testing::TestWithParam<BookCase> {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use m_client without
    // checking it. The book must exist before Open is called, as opening a missing file is an
    // error.
    void SetUp() override {
        ASSERT_TRUE(Library().Load());
        m_path = m_folder.File(L"book.bin");
        std::wstring error;
        ASSERT_EQ(pbtool::MakeBook(m_path.c_str(), GetParam().kind, {}, &error), 0);
        m_client = MakeClient(Library(), GetParam().wideInterface);
        ASSERT_EQ(m_client->Open(m_path, 0), 0);
    }

    // Works on its own copy: Add fills in the new id, and the copy carries it back to the caller.
    // A refused record is reported as a failure but still returned, because ASSERT cannot be used
    // in a function with a result.
    TestRecord Added(TestRecord record) {
        EXPECT_EQ(m_client->Add(record), 0) << std::string(record.name.begin(), record.name.end());
        return record;
    }

    // Members are destroyed in reverse order, so the client is released before the folder that
    // holds its book.
    TempFolder m_folder;
    std::wstring m_path;
    std::unique_ptr<EngineClient> m_client;
};

TEST_P(EngineApi, OpenFillsTheDescriptorForTheBooksKind) {
    const bool unicode = GetParam().kind != BookKind::Narrow;
    EXPECT_EQ(m_client->Magic(), GetParam().wideInterface ? pb::kWideMagic : pb::kNarrowMagic);
    // WideBook tells how the file stores its text, not which interface opened it; the magic number
    // above depends on the interface alone.
    EXPECT_EQ(m_client->WideBook(), unicode);
    // Works in both directions: the current kind must report version 2.2, and the older kinds must
    // not.
    EXPECT_EQ(m_client->VersionMajor() == 2 && m_client->VersionMinor() == 2,
              GetParam().kind == BookKind::Current);
    EXPECT_GE(m_client->ExtraFieldCount(), pb::kExtraFieldCount);
    EXPECT_TRUE(m_client->HasHandle());
}

TEST_P(EngineApi, RecordsAreFoundByIdByNameAndFaxOrByBoth) {
    const TestRecord ann =
        Added(Entry(L"Ann Jones", L"+49 30 1234", L"Acme", L"555 12", L"ann@example.com"));
    const TestRecord bob = Added(Entry(L"Bob", L"777"));
    TestRecord sales = Added(Group(L"Sales"));
    ASSERT_EQ(m_client->AddToGroup(sales.id, ann.id), 0);

    struct Lookup {
        const wchar_t* name;
        const wchar_t* fax;
        uint16_t id;
        int32_t error;
        std::wstring expected;
    };
    // A given id decides alone: Bob's id finds Bob even with "Somebody else" and "1" beside it.
    // With kNoId the name and fax number must both match, the name regardless of case, so "ANN
    // JONES" is found but a different number is not.
    const Lookup lookups[] = {
        {L"", L"", static_cast<uint16_t>(ann.id), 0, L"Ann Jones"},
        {L"Ann Jones", L"+49 30 1234", pb::kNoId, 0, L"Ann Jones"},
        {L"ANN JONES", L"+49 30 1234", pb::kNoId, 0, L"Ann Jones"},
        {L"Ann Jones", L"+49 30 9999", pb::kNoId, pb::kErrorNotFound, L""},
        {L"Sales", L"", pb::kNoId, 0, L"Sales"},
        {L"[Sales]", L"", static_cast<uint16_t>(sales.id), 0, L"Sales"},
        {L"Somebody else", L"1", static_cast<uint16_t>(bob.id), 0, L"Bob"},
        {L"", L"", 4000, pb::kErrorNotFound, L""},
    };
    for (const Lookup& lookup : lookups) {
        TestRecord found;
        EXPECT_EQ(m_client->Get(lookup.name, lookup.fax, lookup.id, &found), lookup.error)
            << lookup.id;
        // The record is looked at only after a successful lookup; the failing rows check the error
        // code alone.
        if (lookup.error == 0) {
            EXPECT_EQ(found.name, lookup.expected);
        }
    }
    TestRecord found;
    ASSERT_EQ(m_client->Get(L"", L"", static_cast<uint16_t>(ann.id), &found), 0);
    EXPECT_EQ(found.type, pb::kRecordTypeEntry);
    EXPECT_EQ(found.fax, L"+49 30 1234");
    EXPECT_EQ(found.organization, L"Acme");
    EXPECT_EQ(found.phone, L"555 12");
    EXPECT_EQ(found.email, L"ann@example.com");
    ASSERT_EQ(m_client->Get(L"Sales", L"", pb::kNoId, &found), 0);
    EXPECT_EQ(found.type, pb::kRecordTypeGroup);
    EXPECT_EQ(found.members, std::vector<uint16_t>{static_cast<uint16_t>(ann.id)});
}

TEST_P(EngineApi, TextsAreCutToWhatTheBookKeeps) {
    const std::wstring longText(80, L'x');
    TestRecord record = Entry(longText, longText, longText, longText, longText);
    // The name has 31 letters and must come back whole, while the 80-letter texts are shortened:
    // the fax number to 46 characters, organization and e-mail to 59. Add reports success and no
    // error for the cut.
    record.name = std::wstring(31, L'n');
    ASSERT_EQ(m_client->Add(record), 0);
    TestRecord found;
    ASSERT_EQ(m_client->Get(L"", L"", static_cast<uint16_t>(record.id), &found), 0);
    EXPECT_EQ(found.name.size(), 31u);
    EXPECT_EQ(found.fax.size(), 46u);
    EXPECT_EQ(found.organization.size(), 59u);
    EXPECT_EQ(found.email.size(), 59u);
}

TEST_P(EngineApi, DuplicatesAreRefusedWithError18) {
    TestRecord ann = Added(Entry(L"Ann", L"123"));
    TestRecord bob = Added(Entry(L"Bob", L"456"));
    TestRecord sales = Added(Group(L"Sales"));
    TestRecord staff = Added(Group(L"Staff"));
    Added(Entry(L"J\u00F6rg M\u00FCller", L"789"));

    struct AddCase {
        TestRecord record;
        int32_t error;
    };
    // The rows run in order on one book, and each accepted row stays in it for the next. An
    // entry's key is its name without regard to case plus its fax number, so "aNN" with 123
    // clashes but "Ann" with 124 does not. A group is compared with groups only: a group "Ann" and
    // an entry "Sales" are both accepted.
    AddCase adds[] = {
        {Entry(L"Ann", L"123"), pb::kErrorDuplicate},
        {Entry(L"aNN", L"123"), pb::kErrorDuplicate},
        {Entry(L"J\u00D6RG M\u00DCLLER", L"789"), pb::kErrorDuplicate},
        {Entry(L"J\u00F6rg M\u00FCller", L"780"), 0},
        {Entry(L"Ann", L"124"), 0},
        {Group(L"SALES"), pb::kErrorDuplicate},
        {Group(L"Ann"), 0},
        {Entry(L"Sales", L"1"), 0},
    };
    for (AddCase& add : adds) {
        EXPECT_EQ(m_client->Add(add.record), add.error)
            << std::string(add.record.name.begin(), add.record.name.end());
    }
    // Letters beyond Latin-1 reach only a book that keeps UTF-16, through the
    // wide interface; the system folds their case.
    if (GetParam().wideInterface && GetParam().kind != BookKind::Narrow) {
        Added(Entry(L"\u03A3\u03BF\u03C6\u03AF\u03B1", L"321"));
        TestRecord capitals = Entry(L"\u03A3\u039F\u03A6\u038A\u0391", L"321");
        EXPECT_EQ(m_client->Add(capitals), pb::kErrorDuplicate);
    }

    struct ModifyCase {
        uint16_t id;
        TestRecord record;
        int32_t error;
    };
    // A record never clashes with itself, so Ann may keep her key while her organization changes,
    // or change only the case of her name. Bob may take the number 123, since his name still
    // differs from Ann's.
    const ModifyCase modifies[] = {
        {static_cast<uint16_t>(bob.id), Entry(L"ann", L"123"), pb::kErrorDuplicate},
        {static_cast<uint16_t>(staff.id), Group(L"sales"), pb::kErrorDuplicate},
        {static_cast<uint16_t>(ann.id), Entry(L"Ann", L"123", L"New Org"), 0},
        {static_cast<uint16_t>(ann.id), Entry(L"ANN", L"123", L"New Org"), 0},
        {static_cast<uint16_t>(bob.id), Entry(L"Bob", L"123"), 0},
    };
    for (const ModifyCase& modify : modifies) {
        EXPECT_EQ(m_client->Modify(modify.id, modify.record), modify.error) << modify.id;
    }
    // The last accepted change wins, here the capitals of "ANN", and the refused rename must have
    // left the group "Staff" as it was.
    TestRecord found;
    ASSERT_EQ(m_client->Get(L"", L"", static_cast<uint16_t>(ann.id), &found), 0);
    EXPECT_EQ(found.organization, L"New Org");
    EXPECT_EQ(found.name, L"ANN");
    EXPECT_EQ(m_client->Get(L"", L"", static_cast<uint16_t>(staff.id), &found), 0);
    EXPECT_EQ(found.name, L"Staff");
    EXPECT_EQ(m_client->Modify(9999, Entry(L"Nobody", L"1")), pb::kErrorNotFound);
}

TEST_P(EngineApi, TheRecordLimitGivesError16) {
    const uint32_t limit = LimitOf(GetParam().kind);
    TestRecord last;
    // The fax number varies with the name, so no record is refused as a duplicate before the limit
    // is reached.
    for (uint32_t i = 0; i < limit; ++i) {
        last = Entry(L"Person " + std::to_wstring(i), std::to_wstring(1000 + i));
        ASSERT_EQ(m_client->Add(last), 0) << i;
    }
    TestRecord extra = Entry(L"One too many", L"1");
    // Entries and groups count against the same limit, so both are refused once the book is full.
    EXPECT_EQ(m_client->Add(extra), pb::kErrorBookFull);
    TestRecord group = Group(L"Late group");
    EXPECT_EQ(m_client->Add(group), pb::kErrorBookFull);
    // Removing one record frees exactly one place: the entry refused before now fits, and the
    // total is back at the limit.
    ASSERT_EQ(m_client->Remove(static_cast<uint16_t>(last.id)), 0);
    EXPECT_EQ(m_client->Add(extra), 0);
    EXPECT_EQ(m_client->Find({}).size(), limit);
}

// Finding by name and fax number stays right however records come and go: a
// full book made in one batch, then thinned out and partly renamed in another,
// as this descriptor and a fresh open of the book see it.
TEST_P(EngineApi, AFullBookChangedInBatchesFindsEachRecordByItsKey) {
    const uint32_t limit = LimitOf(GetParam().kind);
    std::vector<TestRecord> people;
    ASSERT_EQ(m_client->BeginBatch(), 0);
    for (uint32_t i = 0; i < limit; ++i) {
        people.push_back(Added(Entry(L"Person " + std::to_wstring(i), std::to_wstring(1000 + i))));
    }
    ASSERT_EQ(m_client->EndBatch(), 0);
    // The two sets never overlap, since i % 6 == 1 implies i % 3 == 1. Of the records 0 to 5, 0
    // and 3 are removed, 1 is renamed, and 2, 4 and 5 stay as they are.
    const auto removed = [](uint32_t i) { return i % 3 == 0; };
    const auto renamed = [](uint32_t i) { return i % 6 == 1; };
    const auto newName = [](uint32_t i) { return L"Renamed " + std::to_wstring(i); };
    ASSERT_EQ(m_client->BeginBatch(), 0);
    for (uint32_t i = 0; i < limit; ++i) {
        if (removed(i)) {
            ASSERT_EQ(m_client->Remove(static_cast<uint16_t>(people[i].id)), 0);
        } else if (renamed(i)) {
            // Changes a copy, so that people keeps the old name with the id; the checks below need
            // both.
            TestRecord changed = people[i];
            changed.name = newName(i);
            ASSERT_EQ(m_client->Modify(static_cast<uint16_t>(people[i].id), changed), 0);
        }
    }
    ASSERT_EQ(m_client->EndBatch(), 0);

    auto other = MakeClient(Library(), GetParam().wideInterface);
    ASSERT_EQ(other->Open(m_path, 0), 0);
    // Checks the descriptor that made the changes as well as one opened afterwards, so an index
    // kept up to date in memory and one built from the file must agree.
    for (EngineClient* client : {m_client.get(), other.get()}) {
        for (uint32_t i = 0; i < limit; ++i) {
            const TestRecord& person = people[i];
            TestRecord found;
            // The old key must fail for removed and renamed records alike. For a renamed one the
            // next lookup uses the new name, and the id compared at the end must still be the
            // original.
            EXPECT_EQ(client->Get(person.name, person.fax, pb::kNoId, &found),
                      removed(i) || renamed(i) ? pb::kErrorNotFound : 0)
                << i;
            if (renamed(i)) {
                ASSERT_EQ(client->Get(newName(i), person.fax, pb::kNoId, &found), 0) << i;
            }
            if (!removed(i)) {
                EXPECT_EQ(found.id, person.id) << i;
            }
        }
    }
    // Record 3 was removed, so its key is free again. Record 4 was neither removed nor renamed, so
    // adding its twin must be refused.
    TestRecord again = people[3];
    EXPECT_EQ(other->Add(again), 0);
    TestRecord twin = people[4];
    EXPECT_EQ(other->Add(twin), pb::kErrorDuplicate);
}

TEST_P(EngineApi, AGroupHoldsEachMemberOnce) {
    const TestRecord ann = Added(Entry(L"Ann", L"1"));
    const TestRecord bob = Added(Entry(L"Bob", L"2"));
    const TestRecord sales = Added(Group(L"Sales"));
    const TestRecord staff = Added(Group(L"Staff"));
    const auto gid = static_cast<uint16_t>(sales.id);
    ASSERT_EQ(m_client->AddToGroup(gid, static_cast<uint16_t>(ann.id)), 0);
    ASSERT_EQ(m_client->AddToGroup(gid, static_cast<uint16_t>(bob.id)), 0);
    // Adding a member the group already has succeeds without writing, which only a comparison of
    // the file's bytes can show.
    const std::vector<uint8_t> before = ReadFileBytes(m_path);
    EXPECT_EQ(m_client->AddToGroup(gid, static_cast<uint16_t>(ann.id)), 0);
    EXPECT_EQ(ReadFileBytes(m_path), before);

    TestRecord found;
    ASSERT_EQ(m_client->Get(L"", L"", gid, &found), 0);
    EXPECT_EQ(found.members, (std::vector<uint16_t>{static_cast<uint16_t>(ann.id),
                                                    static_cast<uint16_t>(bob.id)}));

    // The first argument must be a group and the second an existing entry: an entry cannot hold
    // members, a group cannot be a member, and an unknown id is refused.
    EXPECT_NE(m_client->AddToGroup(static_cast<uint16_t>(ann.id), static_cast<uint16_t>(bob.id)),
              0);
    EXPECT_NE(m_client->AddToGroup(gid, static_cast<uint16_t>(staff.id)), 0);
    EXPECT_NE(m_client->AddToGroup(gid, 4000), 0);

    // Taking out a member that is no longer there also counts as success. Leaving the group does
    // not remove the entry from the book, as the last lookup shows.
    ASSERT_EQ(m_client->RemoveFromGroup(gid, static_cast<uint16_t>(ann.id)), 0);
    EXPECT_EQ(m_client->RemoveFromGroup(gid, static_cast<uint16_t>(ann.id)), 0);
    ASSERT_EQ(m_client->Get(L"", L"", gid, &found), 0);
    EXPECT_EQ(found.members, std::vector<uint16_t>{static_cast<uint16_t>(bob.id)});
    EXPECT_EQ(m_client->Get(L"", L"", static_cast<uint16_t>(ann.id), &found), 0);
}

// Many members in one call: each entry the group lacks once, in one change,
// and nothing at all when one id is not an entry of the book.
TEST_P(EngineApi, ManyMembersJoinAGroupInOneChange) {
    const TestRecord ann = Added(Entry(L"Ann", L"1"));
    const TestRecord bob = Added(Entry(L"Bob", L"2"));
    const TestRecord cid = Added(Entry(L"Cid", L"3"));
    const TestRecord sales = Added(Group(L"Sales"));
    const TestRecord staff = Added(Group(L"Staff"));
    const auto gid = static_cast<uint16_t>(sales.id);
    const auto a = static_cast<uint16_t>(ann.id);
    const auto b = static_cast<uint16_t>(bob.id);
    const auto c = static_cast<uint16_t>(cid.id);
    ASSERT_EQ(m_client->AddToGroup(gid, a), 0);
    const std::vector<uint8_t> unchanged = ReadFileBytes(m_path);
    struct Refused {
        uint16_t group;
        std::vector<uint16_t> entries;
        int32_t error;
    };
    // Each call must fail as a whole. In the first two rows the valid id b comes before the bad
    // one, so a version that added members while still checking would change the file.
    for (const Refused& refused : {
             Refused{gid, {b, 4000}, pb::kErrorNotFound},
             Refused{gid, {b, static_cast<uint16_t>(staff.id)}, pb::kErrorWrongType},
             Refused{a, {b}, pb::kErrorWrongType},
             Refused{999, {b}, pb::kErrorNotFound},
         }) {
        EXPECT_EQ(m_client->AddManyToGroup(refused.group, refused.entries), refused.error);
        EXPECT_EQ(ReadFileBytes(m_path), unchanged);
    }
    // Nothing is missing from the group in either call, so they succeed without appending a
    // change.
    EXPECT_EQ(m_client->AddManyToGroup(gid, {a}), 0);
    EXPECT_EQ(m_client->AddManyToGroup(gid, {}), 0);
    EXPECT_EQ(ReadFileBytes(m_path), unchanged);

    // Every change starts on a fresh 4 KB block: one change adds less than two.
    ASSERT_EQ(m_client->AddManyToGroup(gid, {c, a, b, c}), 0);
    EXPECT_LT(ReadFileBytes(m_path).size(), unchanged.size() + 2 * 4096);
    TestRecord found;
    ASSERT_EQ(m_client->Get(L"", L"", gid, &found), 0);
    EXPECT_EQ(found.members, (std::vector<uint16_t>{a, c, b}));
    // Opens the book again so that the same order is also read through a new descriptor.
    ASSERT_EQ(m_client->Open(m_path, 0), 0);
    ASSERT_EQ(m_client->Get(L"", L"", gid, &found), 0);
    EXPECT_EQ(found.members, (std::vector<uint16_t>{a, c, b}));
}

TEST_P(EngineApi, RemovingAnEntryTakesItOutOfEveryGroup) {
    const TestRecord ann = Added(Entry(L"Ann", L"1"));
    const TestRecord bob = Added(Entry(L"Bob", L"2"));
    const TestRecord sales = Added(Group(L"Sales"));
    const TestRecord staff = Added(Group(L"Staff"));
    // Puts both entries in both groups, so the removal has to reach more than one group.
    for (const TestRecord* group : {&sales, &staff}) {
        for (const TestRecord* entry : {&ann, &bob}) {
            ASSERT_EQ(m_client->AddToGroup(static_cast<uint16_t>(group->id),
                                           static_cast<uint16_t>(entry->id)),
                      0);
        }
    }
    ASSERT_EQ(m_client->Remove(static_cast<uint16_t>(ann.id)), 0);
    for (const TestRecord* group : {&sales, &staff}) {
        TestRecord found;
        ASSERT_EQ(m_client->Get(L"", L"", static_cast<uint16_t>(group->id), &found), 0);
        EXPECT_EQ(found.members, std::vector<uint16_t>{static_cast<uint16_t>(bob.id)});
    }
    // Removing a group leaves its members in the book: Bob remains, although he was in Sales.
    ASSERT_EQ(m_client->Remove(static_cast<uint16_t>(sales.id)), 0);
    EXPECT_EQ(Names(m_client->Find({})), (std::vector<std::wstring>{L"Bob", L"Staff"}));
    EXPECT_EQ(m_client->Remove(static_cast<uint16_t>(ann.id)), pb::kErrorNotFound);
}

TEST_P(EngineApi, IdsAvoidReservedValuesAndAreNotReused) {
    std::set<int> ids;
    TestRecord group = Added(Group(L"Everyone"));
    ids.insert(group.id);
    for (int i = 0; i < 300; ++i) {
        const TestRecord entry = Added(Entry(L"P" + std::to_wstring(i), L"1"));
        ids.insert(entry.id);
    }
    // One group and 300 entries make 301 different ids, enough for the sequence to pass 255, which
    // must be skipped.
    EXPECT_EQ(ids.size(), 301u);
    EXPECT_EQ(ids.count(255), 0u);
    EXPECT_GE(*ids.begin(), 1);
    EXPECT_LE(*ids.rbegin(), 32767);

    // The newest record is removed straight away. An engine that took the highest id still in the
    // book plus one would give the same id to the next record.
    const TestRecord member = Added(Entry(L"Member", L"2"));
    ASSERT_EQ(
        m_client->AddToGroup(static_cast<uint16_t>(group.id), static_cast<uint16_t>(member.id)), 0);
    ASSERT_EQ(m_client->Remove(static_cast<uint16_t>(member.id)), 0);
    const TestRecord next = Added(Entry(L"Next", L"3"));
    EXPECT_NE(next.id, member.id);
    EXPECT_EQ(ids.count(next.id), 0u);
}

TEST_P(EngineApi, AWalkFollowsCreationOrderAndEndsOnTheLastRecord) {
    EXPECT_TRUE(m_client->Find({}).empty());
    TestRecord ann = Added(Entry(L"Ann", L"1"));
    Added(Entry(L"Bob", L"2"));
    Added(Group(L"Sales"));
    Added(Entry(L"Carl", L"3"));
    // The rename leaves the record in its place: Zoe still comes first, which neither sorting by
    // name nor moving changed records to the end would give.
    ASSERT_EQ(m_client->Modify(static_cast<uint16_t>(ann.id), Entry(L"Zoe", L"1")), 0);
    EXPECT_EQ(Names(m_client->Find({})),
              (std::vector<std::wstring>{L"Zoe", L"Bob", L"Sales", L"Carl"}));
}

TEST_P(EngineApi, SearchMatchesWordStartsAndTheStartOfNumbers) {
    Added(Entry(L"Ann Jones", L"+49 30 1234", L"", L"", L"jo@example.com"));
    Added(Entry(L"John Smith", L"555-1000", L"Acme"));
    Added(Entry(L"Joanna Smithers", L"0301", L"", L"+49 30 999"));
    Added(Entry(L"Bob Kennes", L"777", L"", L"", L"bob@sample.org"));
    Added(Entry(L"Zo\u00eb M\u00fcller", L"111", L"Jo-Jo Ltd"));
    Added(Group(L"Sales Team"));

    struct SearchCase {
        std::vector<std::wstring> pieces;
        std::vector<std::wstring> expected;
    };
    // Every piece must match, each at the start of a word in any text field: "smith*" with "jo*"
    // finds John Smith and Joanna Smithers, while "nes*" does not match inside Jones or Kennes.
    // Punctuation starts a new word, so "example*" finds the address. Numbers are compared by
    // their digits from the first one on: "4930*" matches "+49 30 1234", but "30*" matches
    // nothing, as "0301" starts with 0.
    const SearchCase cases[] = {
        {{},
         {L"Ann Jones", L"John Smith", L"Joanna Smithers", L"Bob Kennes", L"Zo\u00eb M\u00fcller",
          L"Sales Team"}},
        {{L"jo*"}, {L"Ann Jones", L"John Smith", L"Joanna Smithers", L"Zo\u00eb M\u00fcller"}},
        {{L"nes*"}, {}},
        {{L"smith*", L"jo*"}, {L"John Smith", L"Joanna Smithers"}},
        {{L"SMITH*"}, {L"John Smith", L"Joanna Smithers"}},
        {{L"4930*"}, {L"Ann Jones", L"Joanna Smithers"}},
        {{L"30*"}, {}},
        {{L"555*"}, {L"John Smith"}},
        {{L"example*"}, {L"Ann Jones"}},
        {{L"acme*"}, {L"John Smith"}},
        {{L"team*"}, {L"Sales Team"}},
        {{L"m\u00fcller*"}, {L"Zo\u00eb M\u00fcller"}},
    };
    for (const SearchCase& search : cases) {
        EXPECT_EQ(Names(m_client->Find(search.pieces)), search.expected)
            << (search.pieces.empty()
                    ? std::string("(none)")
                    : std::string(search.pieces[0].begin(), search.pieces[0].end()));
    }
}

TEST_P(EngineApi, ReadOnlyOpenNeverChangesTheFile) {
    TestRecord ann = Added(Entry(L"Ann", L"1"));
    TestRecord sales = Added(Group(L"Sales"));
    // Closes the book first, so that the bytes compared are those of a file no descriptor is still
    // working on.
    m_client->Close();
    const std::vector<uint8_t> before = ReadFileBytes(m_path);

    // Mode 1 opens the book read-only and mode 0 read-write. Only reading works here; the four
    // changing calls must fail, whatever error they give.
    ASSERT_EQ(m_client->Open(m_path, 1), 0);
    EXPECT_EQ(m_client->Find({}).size(), 2u);
    TestRecord extra = Entry(L"Bob", L"2");
    EXPECT_NE(m_client->Add(extra), 0);
    EXPECT_NE(m_client->Modify(static_cast<uint16_t>(ann.id), Entry(L"Ann", L"9")), 0);
    EXPECT_NE(m_client->AddToGroup(static_cast<uint16_t>(sales.id), static_cast<uint16_t>(ann.id)),
              0);
    EXPECT_NE(m_client->Remove(static_cast<uint16_t>(ann.id)), 0);
    m_client->Close();
    EXPECT_EQ(ReadFileBytes(m_path), before);

    // With the file itself write-protected, a read-write open must fail and leave no handle rather
    // than quietly fall back to reading; a read-only open still works.
    ASSERT_TRUE(SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(m_client->Open(m_path, 0), 0);
    EXPECT_FALSE(m_client->HasHandle());
    EXPECT_EQ(m_client->Open(m_path, 1), 0);
    EXPECT_EQ(Names(m_client->Find({})), (std::vector<std::wstring>{L"Ann", L"Sales"}));
}

TEST_P(EngineApi, TheOtherInterfaceOpensTheBookAndReportsItsKind) {
    Added(Entry(L"J\u00f6rg M\u00fcller", L"030 1"));
    Added(Group(L"Caf\u00e9"));
    m_client->Close();
    // The opposite interface works on the same file. The magic follows the interface, while
    // WideBook still reports the kind of the file. The letters lie within Latin-1, so the names
    // must come through unchanged either way.
    auto other = MakeClient(Library(), !GetParam().wideInterface);
    ASSERT_EQ(other->Open(m_path, 0), 0);
    EXPECT_EQ(other->Magic(), GetParam().wideInterface ? pb::kNarrowMagic : pb::kWideMagic);
    EXPECT_EQ(other->WideBook(), GetParam().kind != BookKind::Narrow);
    EXPECT_EQ(Names(other->Find({})),
              (std::vector<std::wstring>{L"J\u00f6rg M\u00fcller", L"Caf\u00e9"}));
    TestRecord bob = Entry(L"Bob", L"2");
    EXPECT_EQ(other->Add(bob), 0);
}

TEST_P(EngineApi, EveryOpenSeesTheLatestCommittedChange) {
    TestRecord ann = Added(Entry(L"Ann", L"1"));
    // A second descriptor through the same library. The first must see its changes without being
    // opened again, both in a lookup and in the duplicate check.
    auto second = MakeClient(Library(), GetParam().wideInterface);
    ASSERT_EQ(second->Open(m_path, 0), 0);
    EXPECT_EQ(Names(second->Find({})), std::vector<std::wstring>{L"Ann"});

    TestRecord bob = Entry(L"Bob", L"2");
    ASSERT_EQ(second->Add(bob), 0);
    TestRecord found;
    EXPECT_EQ(m_client->Get(L"Bob", L"2", pb::kNoId, &found), 0);
    TestRecord clash = Entry(L"Bob", L"2");
    EXPECT_EQ(m_client->Add(clash), pb::kErrorDuplicate);

    // The engine core linked into this program keeps a cache of its own, as
    // another process would.
    pbengine::BookHandle handle;
    pbengine::BookLayout layout;
    ASSERT_EQ(pbengine::OpenBook(m_path.c_str(), 0, handle.Receive(), &layout), 0);
    // Name and fax number repeat Ann's own, so only the organization differs. The library must
    // notice that the file has changed and not answer from its cache.
    pbengine::RecordImage changed;
    changed.text[pbengine::kTextName] = L"Ann";
    changed.text[pbengine::kTextFax] = L"1";
    changed.text[pbengine::kTextExtra + pb::kExtraOrganization] = L"Changed elsewhere";
    ASSERT_EQ(pbengine::ModifyRecord(handle.Get(), static_cast<uint16_t>(ann.id), changed), 0);
    ASSERT_EQ(m_client->Get(L"", L"", static_cast<uint16_t>(ann.id), &found), 0);
    EXPECT_EQ(found.organization, L"Changed elsewhere");
    // A removal made elsewhere must reach the library as well: the second client added Bob itself
    // and must still stop listing him.
    ASSERT_EQ(pbengine::RemoveRecord(handle.Get(), static_cast<uint16_t>(bob.id)), 0);
    EXPECT_EQ(Names(second->Find({})), std::vector<std::wstring>{L"Ann"});
}

TEST_P(EngineApi, ManyChangesKeepTheFileSmall) {
    std::vector<TestRecord> people;
    for (int i = 0; i < 50; ++i) {
        people.push_back(Added(Entry(L"Person " + std::to_wstring(i), L"1")));
    }
    // Makes 60 rounds of 50 changes, 3000 in all. At 4 KB or more for each change the file would
    // pass 11 MB, so staying below 256 KB requires that outdated changes are dropped along the
    // way.
    for (int round = 0; round < 60; ++round) {
        for (TestRecord& person : people) {
            person.organization = L"Round " + std::to_wstring(round);
            ASSERT_EQ(m_client->Modify(static_cast<uint16_t>(person.id), person), 0);
        }
    }
    m_client->Close();
    EXPECT_LT(ReadFileBytes(m_path).size(), 256u * 1024);
    // Reads the book again to show that shrinking the file lost nothing: the same records in the
    // same order, with the last round's values.
    ASSERT_EQ(m_client->Open(m_path, 0), 0);
    const std::vector<TestRecord> found = m_client->Find({});
    ASSERT_EQ(found.size(), people.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].name, people[i].name);
        EXPECT_EQ(found[i].organization, L"Round 59");
    }
}

// A batch changes nothing of what a caller sees: each change answers as on its
// own, is seen at once through the same descriptor, and is in the book for
// every later open; batches nest, and only the outermost end counts.
TEST_P(EngineApi, ChangesInABatchAnswerAsAloneAndStayAfterItsEnd) {
    TestRecord kept = Added(Entry(L"Kept", L"1"));
    ASSERT_EQ(m_client->BeginBatch(), 0);
    // The second begin nests in the first, so two ends are needed before the batch is over.
    ASSERT_EQ(m_client->BeginBatch(), 0);
    TestRecord team = Added(Group(L"Team"));
    std::vector<std::wstring> expected = {L"Kept", L"Team"};
    for (int i = 0; i < 40; ++i) {
        const TestRecord entry = Added(Entry(L"Member " + std::to_wstring(i), L"2"));
        expected.push_back(entry.name);
        ASSERT_EQ(
            m_client->AddToGroup(static_cast<uint16_t>(team.id), static_cast<uint16_t>(entry.id)),
            0);
    }
    TestRecord duplicate = Entry(L"Kept", L"1");
    EXPECT_EQ(m_client->Add(duplicate), pb::kErrorDuplicate);
    // Closes the inner level only; the removal that follows still belongs to the outer batch.
    ASSERT_EQ(m_client->EndBatch(), 0);
    ASSERT_EQ(m_client->Remove(static_cast<uint16_t>(kept.id)), 0);
    // "Kept" was added first, so it is the front element of the expected names.
    expected.erase(expected.begin());
    EXPECT_EQ(Names(m_client->Find({})), expected);
    ASSERT_EQ(m_client->EndBatch(), 0);
    // Both levels are closed by now, so a further end has no batch to close and is refused.
    EXPECT_EQ(m_client->EndBatch(), pb::kErrorInvalidArgument);
    // The room the batch made ahead of its changes (a megabyte) is given back
    // at its end; the 64 KB the single change before it wrote ahead stay.
    EXPECT_LT(ReadFileBytes(m_path).size(), 2 * 64u * 1024);

    auto other = MakeClient(Library(), GetParam().wideInterface);
    // A separate read-only open checks that the book itself holds the changes, and that all 40
    // additions to the group are kept.
    ASSERT_EQ(other->Open(m_path, 1), 0);
    EXPECT_EQ(Names(other->Find({})), expected);
    TestRecord found;
    ASSERT_EQ(other->Get(L"Team", L"", pb::kNoId, &found), 0);
    EXPECT_EQ(found.members.size(), 40u);
}

// A batch may run in memory another book left behind; the book's records
// come along unchanged, for this descriptor and for the file.
TEST_P(EngineApi, ABatchAfterALargerBookWasLetGoKeepsTheRecords) {
    std::vector<std::wstring> expected;
    for (int i = 0; i < 3; ++i) {
        expected.push_back(Added(Entry(L"Before " + std::to_wstring(i), L"1")).name);
    }
    const std::wstring largePath = m_folder.File(L"large.bin");
    // The large book goes through the same library, so any memory it gives up can be used again
    // for the small book's batch.
    auto large = MakeClient(Library(), GetParam().wideInterface);
    ASSERT_EQ(large->Create(largePath), 0);
    ASSERT_EQ(large->BeginBatch(), 0);
    for (int i = 0; i < 200; ++i) {
        TestRecord entry = Entry(L"Large " + std::to_wstring(i), L"2");
        ASSERT_EQ(large->Add(entry), 0);
    }
    ASSERT_EQ(large->EndBatch(), 0);
    // Emptying the large book lets its memory go.
    ASSERT_EQ(large->Create(largePath), 0);

    // The three earlier records were added before this batch, so they must still be there next to
    // the one added during it.
    ASSERT_EQ(m_client->BeginBatch(), 0);
    expected.push_back(Added(Entry(L"During", L"3")).name);
    ASSERT_EQ(m_client->EndBatch(), 0);
    EXPECT_EQ(Names(m_client->Find({})), expected);
    auto other = MakeClient(Library(), GetParam().wideInterface);
    ASSERT_EQ(other->Open(m_path, 1), 0);
    EXPECT_EQ(Names(other->Find({})), expected);
}

// Runs every TEST_P above for each of the three kinds through both interfaces, six cases in all. A
// further kind needs its own two lines here, and CaseName and LimitOf have to know it too.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, EngineApi,
    testing::Values(BookCase{BookKind::Current, true}, BookCase{BookKind::Current, false},
                    BookCase{BookKind::OlderUnicode, true}, BookCase{BookKind::OlderUnicode, false},
                    BookCase{BookKind::Narrow, true}, BookCase{BookKind::Narrow, false}),
    CaseName);

// A walk returns every record that was there when it started and was not
// removed on the way, once each, whatever happens to the book meanwhile.
TEST(EngineWalk, ReturnsEachRecordOfItsStartOnceWhateverHappensOnTheWay) {
    using Interruption = std::function<void(HANDLE book, const std::wstring& path)>;
    // Changes one record 120 times so that outdated versions pile up and the log is compacted
    // during the walk. It starts from the stored record, so only the one extra field differs
    // between rounds.
    const auto modifyOften = [](HANDLE book, const std::wstring&) {
        pbengine::RecordImage image;
        ASSERT_EQ(pbengine::GetRecord(book, L"P0", L"", pb::kNoId, &image), 0);
        for (int i = 0; i < 120; ++i) {
            image.text[pbengine::kTextExtra] = L"Round " + std::to_wstring(i);
            ASSERT_EQ(pbengine::ModifyRecord(book, image.id, image), 0);
        }
    };
    // Looks the id up by name first, since RemoveRecord takes an id.
    const auto removeNamed = [](HANDLE book, const wchar_t* name) {
        pbengine::RecordImage image;
        ASSERT_EQ(pbengine::GetRecord(book, name, L"", pb::kNoId, &image), 0);
        ASSERT_EQ(pbengine::RemoveRecord(book, image.id), 0);
    };
    struct Case {
        const char* name;
        Interruption interrupt;
        std::vector<std::wstring> removed; // of those not walked yet
    };
    // Each interruption comes when P0, P1 and P2 have been walked. Removing P1 therefore changes
    // nothing in the expected result, while P6 must not appear any more. The records "New 0" to
    // "New 4" were not there at the start and must not appear either.
    const Case cases[] = {
        {"records behind and ahead removed",
         [&](HANDLE book, const std::wstring&) {
             removeNamed(book, L"P1");
             removeNamed(book, L"P6");
         },
         {L"P6"}},
        {"records added before every other",
         [](HANDLE book, const std::wstring&) {
             for (int i = 0; i < 5; ++i) {
                 pbengine::RecordImage image;
                 image.text[pbengine::kTextName] = L"New " + std::to_wstring(i);
                 ASSERT_EQ(pbengine::AddRecord(book, &image), 0);
             }
         },
         {}},
        {"the log compacted", modifyOften, {}},
        {"the book opened again and changed there",
         [&](HANDLE, const std::wstring& path) {
             pbengine::BookHandle other;
             pbengine::BookLayout layout;
             ASSERT_EQ(pbengine::OpenBook(path.c_str(), 0, other.Receive(), &layout), 0);
             removeNamed(other.Get(), L"P5");
             modifyOften(other.Get(), path);
         },
         {L"P5"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        const std::wstring path = folder.File(L"walk.xpb2");
        // Declared after the folder, so the handle is closed before the folder goes.
        pbengine::BookHandle book;
        pbengine::BookLayout layout;
        ASSERT_EQ(pbengine::CreateBook(path.c_str(), BookKind::Current, book.Receive(), &layout),
                  0);
        std::vector<std::wstring> expected;
        for (int i = 0; i < 10; ++i) {
            pbengine::RecordImage image;
            image.text[pbengine::kTextName] = L"P" + std::to_wstring(i);
            ASSERT_EQ(pbengine::AddRecord(book.Get(), &image), 0);
            expected.push_back(image.text[pbengine::kTextName]);
        }
        std::vector<std::wstring> walked;
        // The cursor carries the position from one call to the next. It starts before the first
        // record, and each call moves it on.
        uint16_t cursor = pb::kCursorBeforeFirst;
        int32_t done = 0;
        int32_t error = 0;
        pbengine::RecordImage record;
        while (pbengine::FindNextRecord(book.Get(), {}, &cursor, &done, &record, &error)) {
            walked.push_back(record.text[pbengine::kTextName]);
            // The count equals 3 only once, so the interruption happens a single time. A failed
            // ASSERT inside it ends only the lambda; the HasFatalFailure check then ends the test
            // as well.
            if (walked.size() == 3) {
                test.interrupt(book.Get(), path);
                ASSERT_FALSE(HasFatalFailure());
            }
            // Stops a walk that goes round in circles. At most 15 records ever exist here, so 20
            // is never reached by a correct one.
            ASSERT_LE(walked.size(), 20u);
        }
        // The loop ends both after the last record and on a failure; only the error code tells
        // them apart.
        EXPECT_EQ(error, 0);
        // Takes out the names removed ahead of the walk and keeps the order of the rest, so the
        // comparison checks order, gaps and repeats at once.
        std::erase_if(expected, [&test](const std::wstring& name) {
            return std::find(test.removed.begin(), test.removed.end(), name) != test.removed.end();
        });
        EXPECT_EQ(walked, expected);
    }
}

TEST(EngineCreate, EachInterfaceCreatesAnEmptyBookOverAnyFile) {
    ASSERT_TRUE(Library().Load());
    TempFolder folder;
    struct CreateCase {
        bool wide;
        uint16_t magic;
        bool wideBook;
        bool current;
    };
    // The interface decides what is created: the wide one makes a current Unicode book of version
    // 2.2, the narrow one a narrow book.
    for (const CreateCase& create : {CreateCase{true, pb::kWideMagic, true, true},
                                     CreateCase{false, pb::kNarrowMagic, false, false}}) {
        const std::wstring path = folder.File(create.wide ? L"new.xpb2" : L"new.pb");
        // Puts 10000 bytes that are no book in the way, so Create has to replace existing content
        // and not just fill a new file.
        ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(10000, 0xAB)));
        auto client = MakeClient(Library(), create.wide);
        ASSERT_EQ(client->Create(path), 0);
        EXPECT_EQ(client->Magic(), create.magic);
        EXPECT_EQ(client->WideBook(), create.wideBook);
        EXPECT_EQ(client->VersionMajor() == 2 && client->VersionMinor() == 2, create.current);
        EXPECT_TRUE(client->Find({}).empty());
        TestRecord ann = Entry(L"Ann", L"1");
        EXPECT_EQ(client->Add(ann), 0);
        client->Close();
        // Opens the new book again to show that the file is complete and was not only usable
        // through the descriptor that created it.
        ASSERT_EQ(client->Open(path, 0), 0);
        EXPECT_EQ(Names(client->Find({})), std::vector<std::wstring>{L"Ann"});
    }
}

TEST(EngineOpen, WhatIsNotABookFailsAndLeavesTheFileAsItWas) {
    ASSERT_TRUE(Library().Load());
    TempFolder folder;
    const std::string text = "entry\tAnn\t1\r\n";
    ASSERT_TRUE(
        WriteFileBytes(folder.File(L"text.txt"), std::vector<uint8_t>(text.begin(), text.end())));
    ASSERT_TRUE(WriteFileBytes(folder.File(L"empty.xpb2"), {}));
    // A folder with a book's name: the path exists but cannot be opened as a file.
    CreateDirectoryW(folder.File(L"folder.xpb2").c_str(), nullptr);
    for (const bool wide : {true, false}) {
        // One client is used for all the attempts, so a failed open must not leave anything behind
        // that affects the next.
        auto client = MakeClient(Library(), wide);
        for (const wchar_t* name : {L"missing.xpb2", L"text.txt", L"empty.xpb2", L"folder.xpb2"}) {
            // Read-write is tried as well as read-only, since only the former could alter the file
            // or create the missing one.
            for (const int32_t mode : {0, 1}) {
                EXPECT_NE(client->Open(folder.File(name), mode), 0);
                // After a failure the descriptor must be blank, with no handle and no magic, so
                // that callers cannot take it for an open book.
                EXPECT_FALSE(client->HasHandle());
                EXPECT_EQ(client->Magic(), 0);
            }
        }
        EXPECT_NE(client->Open(L"", 1), 0);
    }
    // The text must be untouched, and the empty file must still be empty: opening it for writing
    // must not turn it into a new book.
    EXPECT_EQ(ReadFileBytes(folder.File(L"text.txt")),
              std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_TRUE(ReadFileBytes(folder.File(L"empty.xpb2")).empty());
}

} // namespace

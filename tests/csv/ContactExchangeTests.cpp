// Contacts of mail programs imported into real books with their groups, and
// books exported as vCard and imported again into an empty book of each kind.

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ContactFixtures.h"
#include "DocumentFixture.h"
#include "HostileCards.h"
#include "csv/ContactColumns.h"
#include "csv/ContactExchange.h"
#include "csv/VCard.h"

namespace {

using namespace csvtest;

using GroupMembers = std::map<std::wstring, std::set<std::wstring>>;

// Adds to the document fixture a view of the groups stored in the book file. The tests compare
// this with the groups they expect, next to the entries from BookEntries, so an import is judged
// by what reached the file and not by its counters alone.
class ContactExchangeTest : public DocumentTest {
protected:
    // Each group of the book with the names of its members, as the file holds them.
    GroupMembers BookGroups() {
        pbtool::BookText text;
        pbengine::BookLayout layout{};
        // A helper that returns a value cannot use ASSERT, so a failed read is recorded here and
        // the function still goes on to return whatever groups it has.
        EXPECT_EQ(pbtool::ReadBook(m_path.c_str(), &text, &layout), 0);
        GroupMembers groups;
        for (const pbtool::TextRecord& record : text.records) {
            if (record.isGroup) {
                // Looking the group up creates its set at once, so a group without members still
                // appears in the result. An unexpected empty group therefore makes a comparison
                // fail.
                std::set<std::wstring>& members = groups[record.name];
                for (const auto& member : record.members) {
                    // Only the first half of the member's key, the name, is kept. The set makes
                    // the order of members in the file irrelevant.
                    members.insert(member.first);
                }
            }
        }
        return groups;
    }
};

// Picks the reader by the content of the bytes and not by a file name, so the fixture files and
// the cards written inline in the cases below go through one path. Whatever does not start as a
// vCard is read as a comma-separated file with a title line.
std::vector<contacts::Contact> ContactsOf(const std::string& bytes) {
    return contacts::StartsWithVCard(bytes)
               ? contacts::ReadVCards(bytes)
               : contacts::ReadTitledFile(bytes, csv::Delimiters{}, true).contacts;
}

TEST_F(ContactExchangeTest, ContactsBecomeEntriesAndGroupsWithCountersAndSummary) {
    // Cy is new to the book and names the existing Sales group in lower case. ANN repeats the
    // sample entry Ann with the same fax number, so that card counts as a duplicate.
    const std::string cardsOfKnownPeople = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cy\r\n"
                                           "TEL;TYPE=FAX:5\r\nCATEGORIES:sales,New\r\nEND:VCARD\r\n"
                                           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:ANN\r\n"
                                           "TEL;TYPE=FAX:030 1\r\nCATEGORIES:New\r\nEND:VCARD\r\n";
    const std::wstring rejected = L"records were incomplete or held characters that are not "
                                  L"allowed in a fax number or mailbox.";
    const struct {
        const wchar_t* what;
        std::string bytes;
        // Fax numbers are expected as the book stores them: Dee's 030-1234 from outlook.csv
        // becomes 0301234. Phone numbers keep their hyphens, as +49-251-10 in the v40.vcf case
        // shows.
        std::vector<ListedRecord> entries; // besides Ann and Bob of the book
        GroupMembers groups;               // besides Sales holding Ann
        // The order is processed, added, no fax number, rejected, duplicates, over the limit. For
        // outlook.csv that is 5 = 3 + 1 + 1: Cy has no fax number and Eve's "555 ext 12" is
        // rejected. A seventh value, groups that could not be made, is left out here and so is
        // zero.
        ContactCounters counters;
        // Empty when each contact came in and no group was lost, as there is then nothing to tell.
        std::wstring notice;
    } cases[] = {
        {L"outlook.csv",
         ContactFixtureBytes(L"outlook.csv"),
         {Entry(L"Ann Lee", L"+1 555 0100", L"Acme, Inc.", L"+1 555 0101", L"ann@example.com"),
          Entry(L"Bo Chen", L"+1 555 0200", L"", L"+1 555 0202"), Entry(L"Dee", L"0301234")},
         {{L"Customers", {L"Ann Lee"}}, {L"Friends", {L"Ann Lee", L"Bo Chen"}}},
         {5, 3, 1, 1, 0, 0},
         L"3 of 5 contacts were imported.\n\n1 of these 2 contacts have no fax number.\n\n1 of "
         L"these 2 " +
             rejected},
        {L"google.csv",
         ContactFixtureBytes(L"google.csv"),
         {Entry(L"Ida Klein", L"+1 555 0400", L"Klein GmbH", L"+1 555 0401", L"ida@example.com"),
          Entry(L"Jon Ray", L"+1 555 0500", L"", L"+1 555 0501")},
         {{L"Clients", {L"Ida Klein", L"Jon Ray"}}, {L"Golf, Tennis", {L"Jon Ray"}}},
         {3, 2, 1, 0, 0, 0},
         L"2 of 3 contacts were imported.\n\n1 of these 1 contacts have no fax number."},
        {L"v21.vcf",
         ContactFixtureBytes(L"v21.vcf"),
         {Entry(L"J\u00FCrgen M\u00FCller", L"+49 30 100", L"Acme", L"+49 170 5",
                L"juergen@example.de"),
          Entry(L"\u05D3\u05E0\u05D4 \u05DB\u05D4\u05DF \u2013 \u05E4\u05E7\u05E1", L"03555")},
         {{L"Kunden", {L"J\u00FCrgen M\u00FCller"}}, {L"Berlin", {L"J\u00FCrgen M\u00FCller"}}},
         {2, 2, 0, 0, 0, 0},
         L""},
        {L"v40.vcf",
         ContactFixtureBytes(L"v40.vcf"),
         {Entry(L"Zo\u00EB Sch\u00E4fer", L"+4925111", L"Caf\u00E9 M\u00FCnster", L"+49-251-10",
                L"zoe@example.de"),
          Entry(L"Cut Off", L"+1 555 0900")},
         {{L"M\u00FCnster", {L"Zo\u00EB Sch\u00E4fer"}},
          {L"Suppliers", {L"Zo\u00EB Sch\u00E4fer"}}},
         {2, 2, 0, 0, 0, 0},
         L""},
        // An existing group gets the new members, whatever the case of its
        // name; a contact already in the book joins no group.
        {L"known people",
         cardsOfKnownPeople,
         {Entry(L"Cy", L"5")},
         {{L"Sales", {L"Ann", L"Cy"}}, {L"New", {L"Cy"}}},
         {2, 1, 0, 0, 1, 0},
         L"1 of 2 contacts were imported.\n\n1 of these 1 records are already in the phonebook."},
        // Names the book stores alike are one group: without brackets, cut to 31 characters.
        {L"names the book cuts",
         "BEGIN:VCARD\r\nFN:Di\r\nTEL;FAX:6\r\nCATEGORIES:[Sales],Customers of the northern "
         "region 2024\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Ed\r\nTEL;FAX:7\r\nCATEGORIES:Customers "
         "of the northern region 2025\r\nEND:VCARD\r\n",
         {Entry(L"Di", L"6"), Entry(L"Ed", L"7")},
         {{L"Sales", {L"Ann", L"Di"}}, {L"Customers of the northern regio", {L"Di", L"Ed"}}},
         {2, 2, 0, 0, 0, 0},
         L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.what, c.what + wcslen(c.what)));
        // Each case starts again from the sample book, so entries and groups of one case cannot
        // turn up as duplicates or extra members in the next.
        CPhonebook& document = OpenDocument(BookKind::Current, SampleBook());
        const ContactCounters counters = ImportContacts(document, ContactsOf(c.bytes), 2500);
        EXPECT_EQ(counters, c.counters);
        EXPECT_EQ(ContactSummaryText(counters, 2500).str(), c.notice);
        std::vector<ListedRecord> expected = {
            Entry(L"Ann", L"030 1", L"Acme", L"555 1", L"ann@example.com", 42),
            Entry(L"Bob", L"040 2")};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        // The expected list has the sample entries first and the imported ones after them, so it
        // is sorted before it is compared.
        EXPECT_EQ(BookEntries(), Sorted(expected));
        GroupMembers groups = {{L"Sales", {L"Ann"}}};
        for (const auto& [group, members] : c.groups) {
            // This replaces the members and does not add to them, so a case that extends Sales has
            // to list Ann again, as in {Ann, Cy}.
            groups[group] = members;
        }
        EXPECT_EQ(BookGroups(), groups);
    }
}

TEST_F(ContactExchangeTest, AFullBookRefusesTheRestAndTellsOfTheGroupsItHasNoRoomFor) {
    // With 998 entries and a limit of 1000 there is room for two more. A and B take the last
    // places, C is over the limit, and nothing is left for A's group G.
    CPhonebook& document = OpenDocument(BookKind::OlderUnicode, NumberedEntries(998));
    const std::vector<contacts::Contact> cards =
        contacts::ReadVCards("BEGIN:VCARD\r\nFN:A\r\nTEL;FAX:1\r\nCATEGORIES:G\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nFN:B\r\nTEL;FAX:2\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nFN:C\r\nTEL;FAX:3\r\nEND:VCARD\r\n");
    const ContactCounters counters = ImportContacts(document, cards, 1000);
    // Three processed are two added and one over the limit; the last 1 counts group G and not a
    // contact.
    EXPECT_EQ(counters, (ContactCounters{3, 2, 0, 0, 0, 1, 1}));
    EXPECT_EQ(ContactSummaryText(counters, 1000).str(),
              L"2 of 3 contacts were imported.\n\nThe phonebook is full: it can hold no more than "
              L"1000 entries.\n\n1 groups could not be made: the phonebook is full.");
    EXPECT_EQ(BookEntries().size(), 1000u);
    EXPECT_TRUE(BookGroups().empty());
    // Every contact came in, but not its group: the user hears of it all the same.
    EXPECT_EQ(ContactSummaryText({1, 1, 0, 0, 0, 0, 2}, 1000).str(),
              L"1 of 1 contacts were imported.\n\n2 groups could not be made: the phonebook is "
              L"full.");
    // A list that is full from the start reads nothing.
    EXPECT_EQ(ImportContacts(document, cards, static_cast<int>(document.ItemCount())),
              ContactCounters{});
}

TEST_F(ContactExchangeTest, ExportedCardsImportIntoAnEmptyBookOfEachKindWithTheirGroups) {
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        // The narrow kind is tested with umlauts but without the Hebrew entry and group, which are
        // added below for the other kinds.
        const bool wide = kind != BookKind::Narrow;
        // The values hold characters that mean something in a vCard: commas and semicolons
        // separate values, a backslash escapes, and a line break ends a property. They come back
        // unchanged only if the writer escapes them and the reader undoes it.
        std::vector<ListedRecord> book = {
            Entry(L"Lee, Ann", L"030 1", L"Say \"Hi\"; bye", L"555 1", L"ann@example.com", 42),
            Entry(L"Bo\\Chen", L"040 2", L"Line\r\nbreak"),
            Entry(L"Z\u00F6e M\u00FCller", L"+49 (30) 12", L"Caf\u00E9"),
            Entry(L"Cy", L"5"),
        };
        pbtool::BookText text;
        GroupMembers groups = {{L"Sales", {L"Lee, Ann", L"Bo\\Chen"}},
                               {L"West, North", {L"Lee, Ann"}}};
        if (wide) {
            book.push_back(Entry(L"\u05E9\u05DC\u05D5\u05DD", L"6", L"\u05D7\u05D1\u05E8\u05D4"));
            groups[L"\u05DC\u05E7\u05D5\u05D7\u05D5\u05EA"] = {L"\u05E9\u05DC\u05D5\u05DD",
                                                               L"Z\u00F6e M\u00FCller"};
        }
        for (const ListedRecord& entry : book) {
            text.records.push_back(TextOf(entry));
        }
        for (const auto& [group, members] : groups) {
            // A group record names its members by name and fax number together, while the expected
            // groups hold names only. The number is therefore looked up among the book's entries.
            std::vector<std::pair<std::wstring, std::wstring>> keys;
            for (const ListedRecord& entry : book) {
                if (members.count(entry.name) != 0) {
                    keys.push_back({entry.name, entry.faxNumber});
                }
            }
            text.records.push_back(TextGroup(group.c_str(), keys));
        }
        CPhonebook& source = OpenDocument(kind, text, L"source");
        // Confirms that the source really holds the groups before the export, so a later mismatch
        // points at the export or the import.
        ASSERT_EQ(BookGroups(), groups);
        // A search shows fewer entries; their groups are the book's all the same.
        source.SetSearchText(L"Lee");
        source.Reload(true);
        const std::wstring searched = m_folder.File(L"searched.vcf");
        // The export follows the list as shown: with the search for Lee only Ann is written. Her
        // card still names both of her groups, though Bo, the other member of Sales, is hidden.
        ASSERT_TRUE(WriteVCardFile(searched, source));
        EXPECT_EQ(contacts::ReadVCards(FileBytes(searched)),
                  (std::vector<contacts::Contact>{{L"Lee, Ann",
                                                   L"030 1",
                                                   L"Say \"Hi\"; bye",
                                                   L"555 1",
                                                   L"ann@example.com",
                                                   L"42",
                                                   {L"Sales", L"West, North"}}}));
        // The search must be cleared and the list reloaded, or the full export below would hold
        // Ann alone.
        source.SetSearchText(L"");
        source.Reload(true);
        const std::wstring file = m_folder.File(L"book.vcf");
        ASSERT_TRUE(WriteVCardFile(file, source));

        CPhonebook& target = OpenDocument(kind, {}, L"target");
        const ContactCounters counters =
            ImportContacts(target, contacts::ReadVCards(FileBytes(file)), 1000);
        // Added and processed both have to equal the book's size: the first shows that no entry
        // was refused, the second that the file gave no card too many.
        EXPECT_EQ(counters.added, book.size());
        EXPECT_EQ(counters.processed, book.size());
        EXPECT_EQ(BookEntries(), Sorted(book));
        EXPECT_EQ(BookGroups(), groups);
    }
    // A file that cannot be made is told as a failure and leaves nothing.
    CPhonebook& document = OpenDocument(BookKind::Current, SampleBook());
    // The folder "missing" was not created, so the file cannot be opened for writing.
    const std::wstring nowhere = m_folder.File(L"missing\\book.vcf");
    EXPECT_FALSE(WriteVCardFile(nowhere, document));
    EXPECT_EQ(GetFileAttributesW(nowhere.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ContactExchangeTest, HostileCardsNeverBreakTheBook) {
    // The fixed seed repeats the same random sequence in each run, so a failure can be reproduced.
    std::mt19937 random(1313);
    CharacterSet faxCharacters;
    faxCharacters.Add(L"0-9 +()/.*#");
    // One book takes the cards of all ten chunks, so later chunks also meet entries imported
    // earlier and a list that may be nearing its limit.
    CPhonebook& document = OpenDocument(BookKind::Current, {}, L"hostile");
    for (int chunk = 0; chunk < 10; ++chunk) {
        std::vector<contacts::Contact> cards;
        for (int round = 0; round < 1000; ++round) {
            // One hostile text may yield no contact, one or several, so the number of cards in a
            // chunk is not fixed at 1000.
            for (contacts::Contact& card : contacts::ReadVCards(HostileCard(random))) {
                cards.push_back(std::move(card));
            }
        }
        const ContactCounters counters = ImportContacts(document, cards, 2500);
        // Each processed contact must land in exactly one of these counters, so their sum has to
        // match. Groups that could not be made are left out, as they are not contacts.
        ASSERT_EQ(counters.added + counters.noFaxNumber + counters.rejected + counters.duplicates +
                      counters.overLimit,
                  counters.processed);
    }
    // The book opens afterwards and holds only entries within its limits.
    const std::vector<ListedRecord> entries = BookEntries();
    // Without this check the loop below would pass on an empty book and prove nothing.
    ASSERT_FALSE(entries.empty());
    ASSERT_LE(entries.size(), 2500u);
    for (const ListedRecord& entry : entries) {
        ASSERT_FALSE(CQuorvelString(entry.name).IsBlank());
        ASSERT_LE(entry.name.size(), static_cast<size_t>(kNameChars));
        ASSERT_FALSE(entry.faxNumber.empty());
        ASSERT_TRUE(faxCharacters.ContainsAll(entry.faxNumber)) << entry.faxNumber.c_str();
    }
}

} // namespace

// vCard files of the three versions read as contacts, contacts written as
// vCard 3.0, and hostile files that must not break the reader.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "ContactFixtures.h"
#include "HostileCards.h"
#include "csv/VCard.h"

namespace {

using contacts::Contact;

Contact Person(const std::wstring& name, const std::wstring& fax,
               const std::wstring& organization = L"", const std::wstring& phone = L"",
               const std::wstring& email = L"", std::vector<std::wstring> groups = {}) {
    return {name, fax, organization, phone, email, L"", std::move(groups)};
}

TEST(VCardTest, CardsOfEachVersionGiveTheseContacts) {
    const struct {
        const wchar_t* file;
        std::vector<Contact> contacts;
    } cases[] = {
        // Quoted-printable in two charsets with a soft line break; bare
        // types; a work fax before a home fax; N without FN; an agent's card
        // inside a card is no contact.
        {L"v21.vcf",
         {Person(L"J\u00FCrgen M\u00FCller", L"+49 30 100", L"Acme", L"+49 170 5",
                 L"juergen@example.de", {L"Kunden", L"Berlin"}),
          Person(L"\u05D3\u05E0\u05D4 \u05DB\u05D4\u05DF \u2013 \u05E4\u05E7\u05E1", L"03-555")}},
        // Escapes, folding, repeated TYPE parameters, Apple's item groups, a
        // pager that is no voice number, categories once each; lower case.
        {L"v30.vcf",
         {Person(L"Lee, Ann", L"+1 555 0150", L"Lee; Partners\\Co", L"+1 555 0101",
                 L"ann@example.com", {L"Friends", L"Golf, Tennis"}),
          Person(L"No Fax", L"", L"", L"+1 555 0300"),
          Person(L"Ana Ortiz", L"+1 555 0400", L"", L"", L"", {L"Customers"})}},
        // tel: URIs and quoted type lists; LF line ends; a card cut off at the end.
        {L"v40.vcf",
         {Person(L"Zo\u00EB Sch\u00E4fer", L"+49-251-11", L"Caf\u00E9 M\u00FCnster", L"+49-251-10",
                 L"zoe@example.de", {L"M\u00FCnster", L"Suppliers"}),
          Person(L"Cut Off", L"+1 555 0900")}},
        {L"utf16.vcf", {Person(L"\u05E9\u05E8\u05D4 \u05DC\u05D5\u05D9", L"+972 3 555")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.file, c.file + wcslen(c.file)));
        const std::string bytes = ContactFixtureBytes(c.file);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(contacts::StartsWithVCard(bytes));
        EXPECT_EQ(contacts::ReadVCards(bytes), c.contacts);
    }
    for (const char* other : {"", "Name,Fax\r\nBEGIN:VCARD\r\n", "BEGIN:VCARDS\r\n"}) {
        EXPECT_FALSE(contacts::StartsWithVCard(other)) << other;
    }
    EXPECT_TRUE(contacts::StartsWithVCard("\r\n  \r\n begin:vcard\r\n"));
}

TEST(VCardTest, ContactsAreWrittenAsVersion3AndReadBackTheSame) {
    Contact contact{L"Lee, Ann; \\ \u05E9\u05DC\u05D5\u05DD",
                    L"+1 555 0100",
                    L"Line\r\nbreak",
                    L"+1 555 0101",
                    L"ann@example.com",
                    L"42",
                    {L"Sales, West", L"\u05DC\u05E7\u05D5\u05D7\u05D5\u05EA"}};
    const std::string card = contacts::VCardOf(contact);
    EXPECT_EQ(card, "BEGIN:VCARD\r\n"
                    "VERSION:3.0\r\n"
                    "FN:Lee\\, Ann\\; \\\\ \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\r\n"
                    "N:Lee\\, Ann\\; \\\\ \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D;;;;\r\n"
                    "ORG:Line\\nbreak\r\n"
                    "TEL;TYPE=WORK,FAX:+1 555 0100\r\n"
                    "TEL;TYPE=WORK,VOICE:+1 555 0101\r\n"
                    "EMAIL;TYPE=INTERNET:ann@example.com\r\n"
                    "CATEGORIES:Sales\\, West,\xD7\x9C\xD7\xA7\xD7\x95\xD7\x97\xD7\x95\xD7\xAA\r\n"
                    "X-FAX-MAILBOX:42\r\n"
                    "END:VCARD\r\n");
    EXPECT_EQ(contacts::ReadVCards(card), std::vector<Contact>{contact});

    // Long lines fold after 75 bytes, never inside a character.
    Contact longer{std::wstring(40, L'\u05D0'), L"5", std::wstring(200, L'x'), L"", L"", L"", {}};
    const std::string folded = contacts::VCardOf(longer);
    size_t start = 0;
    for (size_t end = folded.find("\r\n"); end != std::string::npos;
         start = end + 2, end = folded.find("\r\n", start)) {
        EXPECT_LE(end - start, 75u);
        EXPECT_NE(static_cast<unsigned char>(folded[start + 1]) & 0xC0, 0x80u);
    }
    EXPECT_EQ(contacts::ReadVCards(folded), std::vector<Contact>{longer});
}

// The contacts of the bytes read a window of that size at a time.
std::vector<Contact> ReadInWindows(const std::string& bytes, size_t window) {
    std::vector<Contact> contacts;
    csv::BytesInMemory source(bytes);
    contacts::ReadVCards(
        source, [&contacts](Contact& contact) { contacts.push_back(contact); }, window);
    return contacts;
}

TEST(VCardTest, FilesReadAlikeInWindowsOfAnySize) {
    // Windows end inside CR LF, a fold, a soft line break, a character and
    // the byte-order mark; hostile files bring lines longer than any window.
    std::vector<std::string> files;
    for (const wchar_t* name : {L"v21.vcf", L"v30.vcf", L"v40.vcf", L"utf16.vcf"}) {
        files.push_back(ContactFixtureBytes(name));
    }
    files.push_back("\xEF\xBB\xBF" + files[1]);
    std::mt19937 random(2121);
    for (int round = 0; round < 300; ++round) {
        files.push_back(HostileCard(random));
    }
    for (size_t file = 0; file < files.size(); ++file) {
        const std::string& bytes = files[file];
        const std::vector<Contact> whole = ReadInWindows(bytes, bytes.size() + 1);
        // Every small window for the written files, a few for the hostile ones.
        const size_t windows = file < 5 ? 40 : 3;
        for (size_t i = 0; i < windows; ++i) {
            const size_t window = file < 5 ? i : random() % 200;
            ASSERT_EQ(ReadInWindows(bytes, window), whole)
                << "file " << file << ", window " << window;
        }
    }
}

TEST(VCardTest, HostileFilesNeitherCrashNorHang) {
    std::mt19937 random(4242);
    const auto started = std::chrono::steady_clock::now();
    size_t cards = 0;
    for (int round = 0; round < 10000; ++round) {
        const std::string bytes = HostileCard(random);
        contacts::StartsWithVCard(bytes);
        for (const Contact& contact : contacts::ReadVCards(bytes)) {
            ++cards;
            // Every value is decoded text: no zero character cuts an entry short.
            for (const std::wstring* value : {&contact.name, &contact.faxNumber}) {
                ASSERT_LE(value->size(), bytes.size());
            }
        }
    }
    EXPECT_GT(cards, 1000u);
    // Not a benchmark: only a reader that loops or goes quadratic takes this long.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(3));
}

} // namespace

// Files of mail programs with a line of column titles: which first lines are
// titles, which column fills which value, and the contacts the rows give.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContactFixtures.h"
#include "csv/ContactColumns.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/TextIds.h"

namespace {

using contacts::ColumnKind;
using contacts::Contact;

Contact Person(const std::wstring& name, const std::wstring& fax,
               const std::wstring& organization = L"", const std::wstring& phone = L"",
               const std::wstring& email = L"", std::vector<std::wstring> groups = {},
               const std::wstring& mailbox = L"") {
    return {name, fax, organization, phone, email, mailbox, std::move(groups)};
}

TEST(ContactColumnsTest, FilesOfMailProgramsGiveTheseContacts) {
    const csv::Delimiters comma;
    const struct {
        const wchar_t* file;
        csv::Delimiters delimiters;
        std::vector<Contact> contacts;
    } cases[] = {
        // Business fax before home fax; the name of first and last name.
        {L"outlook.csv",
         comma,
         {Person(L"Ann Lee", L"+1 555 0100", L"Acme, Inc.", L"+1 555 0101", L"ann@example.com",
                 {L"Customers", L"Friends"}),
          // Other fax before home fax; a mobile phone when there is no other.
          Person(L"Bo Chen", L"+1 555 0200", L"", L"+1 555 0202", L"", {L"Friends"}),
          Person(L"Cy Diaz", L"", L"", L"+1 555 0301", L"cy@example.com", {L"Customers"}),
          Person(L"Dee", L"030-1234"),
          Person(L"Eve", L"555 ext 12", L"", L"", L"", {L"Suppliers"})}},
        // The display name wins; lines end with LF and a trailing comma.
        {L"thunderbird.csv",
         comma,
         {Person(L"Dr. Fritz M\u00FCller", L"+49 30 1235", L"M\u00FCller & S\u00F6hne",
                 L"+49 30 1234", L"fritz@example.de"),
          Person(L"Greta Berg", L"+49 40 55", L"", L"+49 170 1"),
          Person(L"Hans", L"", L"", L"", L"hans@example.de")}},
        // Numbered phones by their type; Google's own groups left out; the
        // first of several values.
        {L"google.csv",
         comma,
         {Person(L"Ida Klein", L"+1 555 0400", L"Klein GmbH", L"+1 555 0401", L"ida@example.com",
                 {L"Clients"}),
          Person(L"Jon Ray", L"+1 555 0500", L"", L"+1 555 0501", L"",
                 {L"Clients", L"Golf, Tennis"}),
          Person(L"Kay", L"")}},
        {L"google_labels.csv",
         comma,
         {Person(L"Lena Koch", L"+49 89 11", L"Koch AG", L"+49 89 10", L"lena@example.com",
                 {L"Suppliers"})}},
        // The program's own captions in German and Hebrew.
        {L"captions_de.txt",
         {csv::kCrLf, csv::kTab},
         {Person(L"J\u00FCrgen", L"0511 22", L"St\u00E4dtische Werke", L"0511 21", L"j@example.de",
                 {}, L"7")}},
        {L"captions_he.csv",
         comma,
         {Person(L"\u05D3\u05E0\u05D4 \u05DB\u05D4\u05DF", L"03-555",
                 L"\u05D7\u05D1\u05E8\u05D4")}},
        // Titles in any case and spacing.
        {L"spreadsheet.csv",
         comma,
         {Person(L"Zoe Zeta", L"+44 20 1", L"Zeta Ltd", L"", L"z@example.co.uk")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.file, c.file + wcslen(c.file)));
        const std::string bytes = ContactFixtureBytes(c.file);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(
            contacts::IsTitleLine(contacts::ReadTitles(bytes, c.delimiters, true), c.delimiters));
        const contacts::TitledFile file = contacts::ReadTitledFile(bytes, c.delimiters, true);
        EXPECT_TRUE(file.mapping.HasName());
        EXPECT_TRUE(file.mapping.HasFaxNumber());
        EXPECT_EQ(file.contacts, c.contacts);
    }
}

TEST(ContactColumnsTest, OnlyALineOfKnownTitlesCountsAsTitles) {
    const struct {
        std::string bytes;
        csv::Delimiters delimiters;
        bool titles;
    } cases[] = {
        {"Ann,123\r\nName,Fax\r\n", {}, false},
        {"Name,Fax\r\nAnn,123\r\n", {}, true},
        // One known title is not enough: a contact may well be called Company.
        {"Company,5\r\n", {}, false},
        {"\r\n\r\n\"First Name\",\"Last Name\"\r\n", {}, true},
        // Titles cut by another delimiter are no titles.
        {"Name;Fax\r\n", {}, false},
        {"Name;Fax\r\n", {csv::kCrLf, L";"}, true},
        // Where both delimiters are one string a line cannot be told.
        {"Name;Fax;", {L";", L";"}, false},
        {"", {}, false},
        {"\xEF\xBB\xBFName,Fax\r\n", {}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            contacts::IsTitleLine(contacts::ReadTitles(c.bytes, c.delimiters, true), c.delimiters),
            c.titles)
            << c.bytes;
    }
    EXPECT_FALSE(contacts::IsTitleLine(
        contacts::ReadTitles(ContactFixtureBytes(L"plain.csv"), csv::Delimiters{}, true),
        csv::Delimiters{}));
}

TEST(ContactColumnsTest, TitlesGiveTheirColumnsRoles) {
    const struct {
        const wchar_t* title;
        ColumnKind kind;
        int rank;
        int pair;
    } cases[] = {
        {L"Business Fax", ColumnKind::FaxNumber, 0, 0},
        {L"  OTHER   fax", ColumnKind::FaxNumber, 1, 0},
        {L"Home Fax", ColumnKind::FaxNumber, 2, 0},
        {L"Phone 12 - Type", ColumnKind::PhoneType, 0, 12},
        {L"phone 3 - value", ColumnKind::PhoneValue, 0, 3},
        {L"Phone 3 - Values", ColumnKind::Unused, 0, 0},
        {L"Phone - Value", ColumnKind::Unused, 0, 0},
        {L"E-mail 2 - Value", ColumnKind::EmailAddress, 1, 0},
        {L"Organization 1 - Name", ColumnKind::Organization, 0, 0},
        {L"Group Membership", ColumnKind::Groups, 0, 0},
        {L"Notes", ColumnKind::Unused, 0, 0},
    };
    for (const auto& c : cases) {
        const contacts::ColumnRole role = contacts::RoleOfTitle(c.title);
        EXPECT_EQ(role.kind, c.kind) << c.title;
        EXPECT_EQ(role.rank, c.rank) << c.title;
        EXPECT_EQ(role.pair, c.pair) << c.title;
    }
    // The mapping shown to the user: fax columns in the order they count.
    const contacts::TitleMapping mapping =
        contacts::MapTitles({L"Home Fax", L"Name", L"Phone 1 - Value", L"Business Fax",
                             L"Phone 1 - Type", L"Notes", L""});
    EXPECT_EQ(mapping.TitlesOf(ColumnKind::FaxNumber),
              (std::vector<std::wstring>{L"Business Fax", L"Home Fax", L"Phone 1 - Value"}));
    EXPECT_EQ(mapping.UnusedCount(), 1u);
}

// Each language's field captions are known titles of their fields.
TEST(ContactColumnsTest, TheProgramsOwnCaptionsInEachLanguageAreKnown) {
    const struct {
        UINT id;
        ColumnKind kind;
    } fields[] = {
        {IDS_FIELD_NAME, ColumnKind::Name},
        {IDS_FIELD_FIRST_NAME, ColumnKind::FirstName},
        {IDS_FIELD_LAST_NAME, ColumnKind::LastName},
        {IDS_FIELD_FAX_NUMBER, ColumnKind::FaxNumber},
        {IDS_FIELD_ORGANIZATION, ColumnKind::Organization},
        {IDS_FIELD_PHONE_NUMBER, ColumnKind::PhoneNumber},
        {IDS_FIELD_EMAIL_ADDRESS, ColumnKind::EmailAddress},
        {IDS_FIELD_MAILBOX, ColumnKind::Mailbox},
        {IDS_FIELD_GROUPS, ColumnKind::Groups},
    };
    for (const wchar_t* language : {L"ENU", L"DEU", L"HEB"}) {
        const CQuorvelString path = TextLibraryPathFor(GetModuleDirectory(nullptr), language);
        HMODULE library = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(library, nullptr) << path.str().c_str();
        for (const auto& field : fields) {
            wchar_t text[256] = {};
            ASSERT_GT(LoadStringW(library, field.id, text, 256), 0);
            EXPECT_EQ(contacts::RoleOfTitle(text).kind, field.kind) << field.id;
        }
        FreeLibrary(library);
    }
}

} // namespace

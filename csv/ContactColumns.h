#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "csv/Contact.h"
#include "csv/CsvFormat.h"

// Files exported by mail programs and spreadsheets start with a line of column
// titles. The columns are known by those titles: the program's own field
// captions in its three languages and the titles the common mail programs
// write, compared ignoring case and spacing.
namespace contacts {

enum class ColumnKind {
    Unused,
    Name,
    FirstName,
    LastName,
    FaxNumber,
    Organization,
    PhoneNumber,
    EmailAddress,
    Mailbox,
    Groups,
    // "Phone 2 - Type" says what "Phone 2 - Value" holds.
    PhoneType,
    PhoneValue,
};

struct ColumnRole {
    ColumnKind kind = ColumnKind::Unused;
    // Among columns of one kind, the first non-empty value of the lowest rank wins.
    int rank = 0;
    // The number of a phone type and value pair.
    int pair = 0;
    // How a groups column separates its groups.
    std::wstring separator;
    bool operator==(const ColumnRole&) const = default;
};

struct TitleMapping {
    std::vector<std::wstring> titles;
    std::vector<ColumnRole> roles;
    bool HasName() const;
    bool HasFaxNumber() const;
    // The titles of the columns of that kind, best first; phone pairs give
    // their value column.
    std::vector<std::wstring> TitlesOf(ColumnKind kind) const;
    size_t UnusedCount() const;
};

// The role a title gives its column.
ColumnRole RoleOfTitle(std::wstring_view title);
TitleMapping MapTitles(const csv::Record& titles);
// Fills the contact from a row, its texts' room kept.
void ContactFromRow(const TitleMapping& mapping, csv::RecordValues row, Contact& contact);

// The mapping of the file's first record.
TitleMapping ReadTitles(std::string_view bytes, const csv::Delimiters& delimiters, bool utf8);
// Whether the file's first record, so mapped, is a line of titles: at least
// two of its values are known titles. Where both delimiters are one string,
// no line of titles can be told apart.
bool IsTitleLine(const TitleMapping& first, const csv::Delimiters& delimiters);
// Maps the first record's titles, then hands the sink a contact for each
// record after them, in the file's order; the mapping.
TitleMapping ReadTitledContacts(csv::ByteSource& bytes, const csv::Delimiters& delimiters,
                                bool utf8, const ContactSink& sink);

struct TitledFile {
    TitleMapping mapping;
    // One for each record after the titles, in the file's order.
    std::vector<Contact> contacts;
};
TitledFile ReadTitledFile(std::string_view bytes, const csv::Delimiters& delimiters, bool utf8);

} // namespace contacts

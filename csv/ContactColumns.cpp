/*
 * Turns the title line of a delimited file into one role per column, then fills a contact from
 * each later row by those roles. A title is reduced to lower case without white space and looked
 * up in a table of whole titles, then tried against numbered patterns. In a row, several columns
 * may offer a value for the same field, and the lowest rank with text wins. Numbered phone columns
 * are settled only row by row, as the type beside them decides between fax and phone. The mapping
 * must therefore exist before a row is read, and its titles and roles run in the order of the
 * columns.
 */
#include "csv/ContactColumns.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwctype>

namespace contacts {

namespace {

// Google writes several values of one column separated so.
constexpr std::wstring_view kGoogleSeparator = L" ::: ";

// One row of the title table. RoleOfTitle compares for exact equality with normalised text, so an
// entry with a capital or a space would never match: "E-mail 2 Address" has to stand here as
// "e-mail2address".
struct KnownTitle {
    std::wstring_view title; // lower case, without white space
    ColumnKind kind;
    int rank;
};

// Fax numbers: business before other before home. Phones: business, main,
// home, mobile, other. The program's own captions are in English, German and
// Hebrew; where two languages share a caption it is listed once.
constexpr KnownTitle kKnownTitles[] = {
    {L"name", ColumnKind::Name, 0},
    {L"displayname", ColumnKind::Name, 0},
    {L"fullname", ColumnKind::Name, 0},
    {L"\u05E9\u05DD", ColumnKind::Name, 0},
    {L"firstname", ColumnKind::FirstName, 0},
    {L"givenname", ColumnKind::FirstName, 0},
    {L"vorname", ColumnKind::FirstName, 0},
    {L"\u05E9\u05DD\u05E4\u05E8\u05D8\u05D9", ColumnKind::FirstName, 0},
    {L"lastname", ColumnKind::LastName, 0},
    {L"familyname", ColumnKind::LastName, 0},
    {L"surname", ColumnKind::LastName, 0},
    {L"nachname", ColumnKind::LastName, 0},
    {L"\u05E9\u05DD\u05DE\u05E9\u05E4\u05D7\u05D4", ColumnKind::LastName, 0},
    {L"businessfax", ColumnKind::FaxNumber, 0},
    {L"workfax", ColumnKind::FaxNumber, 0},
    {L"otherfax", ColumnKind::FaxNumber, 1},
    {L"fax", ColumnKind::FaxNumber, 1},
    {L"faxnumber", ColumnKind::FaxNumber, 1},
    {L"faxnummer", ColumnKind::FaxNumber, 1},
    {L"\u05DE\u05E1\u05E4\u05E8\u05E4\u05E7\u05E1", ColumnKind::FaxNumber, 1},
    {L"homefax", ColumnKind::FaxNumber, 2},
    {L"company", ColumnKind::Organization, 0},
    {L"companyname", ColumnKind::Organization, 0},
    {L"organization", ColumnKind::Organization, 0},
    {L"organisation", ColumnKind::Organization, 0},
    {L"organizationname", ColumnKind::Organization, 0},
    {L"\u05D0\u05E8\u05D2\u05D5\u05DF", ColumnKind::Organization, 0},
    {L"businessphone", ColumnKind::PhoneNumber, 0},
    {L"workphone", ColumnKind::PhoneNumber, 0},
    {L"businessphone2", ColumnKind::PhoneNumber, 1},
    {L"companymainphone", ColumnKind::PhoneNumber, 1},
    {L"companymaintelephone", ColumnKind::PhoneNumber, 1},
    {L"primaryphone", ColumnKind::PhoneNumber, 1},
    {L"phone", ColumnKind::PhoneNumber, 1},
    {L"telephone", ColumnKind::PhoneNumber, 1},
    {L"phonenumber", ColumnKind::PhoneNumber, 1},
    {L"telefonnummer", ColumnKind::PhoneNumber, 1},
    {L"\u05DE\u05E1\u05E4\u05E8\u05D8\u05DC\u05E4\u05D5\u05DF", ColumnKind::PhoneNumber, 1},
    {L"homephone", ColumnKind::PhoneNumber, 2},
    {L"homephone2", ColumnKind::PhoneNumber, 2},
    {L"mobilephone", ColumnKind::PhoneNumber, 3},
    {L"mobilenumber", ColumnKind::PhoneNumber, 3},
    {L"mobile", ColumnKind::PhoneNumber, 3},
    {L"otherphone", ColumnKind::PhoneNumber, 4},
    {L"e-mailaddress", ColumnKind::EmailAddress, 0},
    {L"emailaddress", ColumnKind::EmailAddress, 0},
    {L"e-mail", ColumnKind::EmailAddress, 0},
    {L"email", ColumnKind::EmailAddress, 0},
    {L"primaryemail", ColumnKind::EmailAddress, 0},
    {L"e-mail-adresse", ColumnKind::EmailAddress, 0},
    {L"\u05DB\u05EA\u05D5\u05D1\u05EA\u05D3\u05D5\u05D0\u05E8\u05D0\u05DC\u05E7\u05D8\u05E8\u05D5"
     L"\u05E0\u05D9",
     ColumnKind::EmailAddress, 0},
    {L"e-mail2address", ColumnKind::EmailAddress, 1},
    {L"secondaryemail", ColumnKind::EmailAddress, 1},
    {L"e-mail3address", ColumnKind::EmailAddress, 2},
    {L"mailbox", ColumnKind::Mailbox, 0},
    {L"\u05EA\u05D9\u05D1\u05EA\u05D3\u05D5\u05D0\u05E8", ColumnKind::Mailbox, 0},
    {L"categories", ColumnKind::Groups, 0},
    {L"groupmembership", ColumnKind::Groups, 0},
    {L"labels", ColumnKind::Groups, 0},
    {L"groups", ColumnKind::Groups, 0},
    {L"gruppen", ColumnKind::Groups, 0},
    {L"\u05E7\u05D1\u05D5\u05E6\u05D5\u05EA", ColumnKind::Groups, 0},
};

// Numbered titles of the form "<what> N - <part>", as Google writes them.
struct NumberedTitle {
    // What stands before the number, in the same normalised form as the known titles.
    std::wstring_view what;
    // What follows the number and its hyphen.
    std::wstring_view part;
    ColumnKind kind;
};

// "Phone 2 - Value" is tested as "phone2-value". Type and label are two spellings of the same
// role, while a numbered title with any other part stays unused.
constexpr NumberedTitle kNumberedTitles[] = {
    {L"phone", L"type", ColumnKind::PhoneType},
    {L"phone", L"label", ColumnKind::PhoneType},
    {L"phone", L"value", ColumnKind::PhoneValue},
    {L"e-mail", L"value", ColumnKind::EmailAddress},
    {L"email", L"value", ColumnKind::EmailAddress},
    {L"organization", L"name", ColumnKind::Organization},
};

// Leaves the separator empty. A groups role needs one that is not empty, which RoleOfTitle adds:
// with an empty one FindText would answer 0 and the loop over the groups would not move forward.
ColumnRole MakeRole(ColumnKind kind, int rank, int pair = 0) {
    ColumnRole role;
    role.kind = kind;
    role.rank = rank;
    role.pair = pair;
    return role;
}

// Drops white space inside the title as well as around it, so "Business Fax" and "BusinessFax"
// come out alike.
std::wstring Normalised(std::wstring_view title) {
    std::wstring text;
    for (const wchar_t ch : title) {
        if (!std::iswspace(ch)) {
            text += ch;
        }
    }
    // The lowering is done in place and by length, so it cannot change the number of characters.
    if (!text.empty()) {
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    }
    return text;
}

// "phone2-type" gives pair 2 of the phone's type; 0 when the title is not numbered so.
int NumberedPart(std::wstring_view title, std::wstring_view what, std::wstring_view part) {
    if (!title.starts_with(what)) {
        return 0;
    }
    title.remove_prefix(what.size());
    int number = 0;
    size_t digits = 0;
    // Four digits at most keep the number at 9999 or below, far from overflow. A fifth digit stays
    // in the title and fails the hyphen test further down.
    while (digits < title.size() && digits < 4 && title[digits] >= L'0' && title[digits] <= L'9') {
        number = number * 10 + (title[digits] - L'0');
        ++digits;
    }
    // "phone-type" has no digits and "phone0-type" has number 0. Both count as not numbered, since
    // 0 is the answer for no match.
    if (digits == 0 || number == 0) {
        return 0;
    }
    title.remove_prefix(digits);
    // The length is tested first, so front() is not reached on an empty rest. It also rules out
    // extra text: "phone2-type" leaves "-type", whose 5 characters are the 4 of "type" and the
    // hyphen.
    return title.size() == part.size() + 1 && title.front() == L'-' && title.ends_with(part)
               ? number
               : 0;
}

// Where the part first stands in the text, or npos: searched here, unit by
// unit, as the runtime's search would be a call for each value and a
// comparison of ranges a call for each position.
size_t FindText(std::wstring_view text, std::wstring_view part) {
    if (part.empty()) {
        return 0;
    }
    // The bound keeps the inner comparison within the text. A part longer than the text never
    // enters the loop and gives npos.
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < part.size() && text[i + k] == part[k]) {
            ++k;
        }
        if (k == part.size()) {
            return i;
        }
    }
    return std::wstring_view::npos;
}

// The first of several values Google puts into one column.
std::wstring_view FirstValue(std::wstring_view value) {
    // Without a separator npos reaches substr as the count, which takes the whole value.
    return TrimmedText(value.substr(0, FindText(value, kGoogleSeparator)));
}

// What a "Phone N - Type" value makes of its number: a fax of a rank, a phone
// of a rank, or nothing (a pager).
ColumnRole RoleOfPhoneType(std::wstring_view type) {
    // Normalising makes "Work Fax" into "workfax", which is why the tests below look for words
    // without spaces.
    std::wstring text = Normalised(FirstValue(type));
    // Google marks the preferred number so.
    if (text.starts_with(L"*")) {
        text.erase(0, 1);
    }
    // Fax is looked for before the phone types: "workfax" equals none of them and would otherwise
    // end as a phone of rank 4.
    if (text.find(L"fax") != std::wstring::npos) {
        // The ranks agree with those in the title table: "workfax" gives 0, "homefax" 2 and a
        // plain "fax" 1.
        const int rank =
            text.find(L"work") != std::wstring::npos || text.find(L"business") != std::wstring::npos
                ? 0
            : text.find(L"home") != std::wstring::npos ? 2
                                                       : 1;
        return MakeRole(ColumnKind::FaxNumber, rank);
    }
    if (text.find(L"pager") != std::wstring::npos) {
        // The default role is unused, so ContactFromRow offers the number to neither field.
        return {};
    }
    // Phones are compared whole, not by a word within: a type not named below, such as "other",
    // keeps rank 4. An empty type counts as the main number, so a value without a type still ranks
    // before home and mobile.
    int rank = 4;
    if (text == L"work" || text == L"business") {
        rank = 0;
    } else if (text.empty() || text == L"main") {
        rank = 1;
    } else if (text == L"home") {
        rank = 2;
    } else if (text == L"mobile") {
        rank = 3;
    }
    return MakeRole(ColumnKind::PhoneNumber, rank);
}

// The best value offered so far of one kind, as it lies in the row.
struct Best {
    // Higher than the ranks in use, so the first value with text is taken whatever its rank.
    int rank = INT_MAX;
    std::wstring_view value;
    // An empty value never displaces another, and on equal ranks the earlier column stays. With an
    // empty business fax of rank 0, "123" of rank 1 and "456" of rank 2, the result is "123".
    void Offer(int offeredRank, std::wstring_view offered) {
        if (!offered.empty() && offeredRank < rank) {
            rank = offeredRank;
            value = offered;
        }
    }
};

} // namespace

void AddGroup(std::vector<std::wstring>& groups, std::wstring_view name) {
    name = TrimmedText(name);
    if (name.empty()) {
        return;
    }
    for (const std::wstring& group : groups) {
        // Both lengths are passed because the name is a view and need not end in a null. The
        // spelling met first is the one kept: "friends" after "Friends" adds nothing.
        if (CompareStringOrdinal(group.c_str(), static_cast<int>(group.size()), name.data(),
                                 static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
            return;
        }
    }
    groups.emplace_back(name);
}

// Whole titles go before the numbered patterns. An empty title matches neither and gets the unused
// role.
ColumnRole RoleOfTitle(std::wstring_view title) {
    const std::wstring text = Normalised(title);
    for (const KnownTitle& known : kKnownTitles) {
        if (known.title == text) {
            ColumnRole role = MakeRole(known.kind, known.rank);
            if (known.kind == ColumnKind::Groups) {
                // Google separates groups with " ::: ", Outlook and the program with semicolons.
                role.separator =
                    text == L"groupmembership" || text == L"labels" ? kGoogleSeparator : L";";
            }
            return role;
        }
    }
    for (const NumberedTitle& numbered : kNumberedTitles) {
        if (const int number = NumberedPart(text, numbered.what, numbered.part); number > 0) {
            const bool pair =
                numbered.kind == ColumnKind::PhoneType || numbered.kind == ColumnKind::PhoneValue;
            // A phone's number only ties its type to its value, so it becomes the pair. For the
            // other kinds it sets the preference: "E-mail 2 - Value" gets rank 1, the same as
            // "E-mail 2 Address".
            return MakeRole(numbered.kind, pair ? 0 : number - 1, pair ? number : 0);
        }
    }
    return {};
}

// One of the three is enough, as ContactFromRow can make a name from the first or the last name
// alone.
bool TitleMapping::HasName() const {
    return std::any_of(roles.begin(), roles.end(), [](const ColumnRole& role) {
        return role.kind == ColumnKind::Name || role.kind == ColumnKind::FirstName ||
               role.kind == ColumnKind::LastName;
    });
}

bool TitleMapping::HasFaxNumber() const {
    // A numbered phone may turn out to be a fax in any row.
    return std::any_of(roles.begin(), roles.end(), [](const ColumnRole& role) {
        return role.kind == ColumnKind::FaxNumber || role.kind == ColumnKind::PhoneValue;
    });
}

std::vector<std::wstring> TitleMapping::TitlesOf(ColumnKind kind) const {
    std::vector<size_t> columns;
    for (size_t i = 0; i < roles.size(); ++i) {
        // A numbered phone value is listed under both fax and phone, since either may come out of
        // it.
        const bool pairValue = roles[i].kind == ColumnKind::PhoneValue &&
                               (kind == ColumnKind::FaxNumber || kind == ColumnKind::PhoneNumber);
        if (roles[i].kind == kind || pairValue) {
            columns.push_back(i);
        }
    }
    // Numbered pairs go last: their rank is known only in each row.
    std::stable_sort(columns.begin(), columns.end(), [this](size_t a, size_t b) {
        // The stable sort keeps columns of equal rank in file order, which is also how ties
        // between values are settled in a row.
        const auto order = [this](size_t i) {
            return roles[i].kind == ColumnKind::PhoneValue ? INT_MAX : roles[i].rank;
        };
        return order(a) < order(b);
    });
    std::vector<std::wstring> result;
    for (const size_t column : columns) {
        result.push_back(titles[column]);
    }
    return result;
}

size_t TitleMapping::UnusedCount() const {
    size_t unused = 0;
    for (size_t i = 0; i < roles.size() && i < titles.size(); ++i) {
        // A column without a title (after a trailing delimiter) is nobody's loss.
        if (roles[i].kind == ColumnKind::Unused && !titles[i].empty()) {
            ++unused;
        }
    }
    return unused;
}

// Adds exactly one role for each title, unused ones included, so that an index means the same
// column in titles, roles and rows.
TitleMapping MapTitles(const csv::Record& titles) {
    TitleMapping mapping;
    mapping.titles = titles;
    for (const std::wstring& title : titles) {
        mapping.roles.push_back(RoleOfTitle(title));
    }
    return mapping;
}

bool IsTitleLine(const TitleMapping& first, const csv::Delimiters& delimiters) {
    if (delimiters.record == delimiters.field) {
        return false;
    }
    // One known title alone may be chance: a data row "Miller;Fax" has one and is refused, while
    // "Name;Fax" has two and passes.
    const auto known = std::count_if(first.roles.begin(), first.roles.end(), [](const auto& role) {
        return role.kind != ColumnKind::Unused;
    });
    return known >= 2;
}

TitleMapping ReadTitles(std::string_view bytes, const csv::Delimiters& delimiters, bool utf8) {
    TitleMapping mapping;
    csv::ReadRecordValues(bytes, {delimiters, utf8, 1}, [&mapping](csv::RecordValues titles) {
        // The titles are copied into strings of their own, because the mapping outlives the read.
        // A file without records leaves the mapping empty.
        mapping = MapTitles(csv::Record(titles.begin(), titles.end()));
        return false;
    });
    return mapping;
}

TitleMapping ReadTitledContacts(csv::ByteSource& bytes, const csv::Delimiters& delimiters,
                                bool utf8, const ContactSink& sink) {
    TitleMapping mapping;
    bool first = true;
    // The rows are read in place into one contact; only the values it keeps are copied.
    Contact contact;
    csv::ReadRecordValues(bytes, {delimiters, utf8, 1}, [&](csv::RecordValues record) {
        // The first record is taken for titles whatever it holds; IsTitleLine is not asked here.
        if (first) {
            mapping = MapTitles(csv::Record(record.begin(), record.end()));
            first = false;
        } else {
            // Each field is set anew for every row, so it does not matter if the sink moved the
            // texts out of the shared contact.
            ContactFromRow(mapping, record, contact);
            sink(contact);
        }
        return true;
    });
    return mapping;
}

TitledFile ReadTitledFile(std::string_view bytes, const csv::Delimiters& delimiters, bool utf8) {
    TitledFile file;
    csv::BytesInMemory source(bytes);
    file.mapping = ReadTitledContacts(source, delimiters, utf8, [&file](Contact& contact) {
        // Moving spares a copy of each text; the contact it empties is filled again before the
        // next call.
        file.contacts.push_back(std::move(contact));
    });
    return file;
}

// Works in two steps: the columns first offer views into the row, then the winners are copied. The
// row must stay unchanged until the copies at the end are made.
void ContactFromRow(const TitleMapping& mapping, csv::RecordValues row, Contact& contact) {
    Best name;
    Best firstName;
    Best lastName;
    Best faxNumber;
    Best organization;
    Best phoneNumber;
    Best emailAddress;
    Best mailbox;
    // AddGroup appends, so without this the groups of the row before would carry over.
    contact.groups.clear();
    // A row may be shorter or longer than the title line: missing values offer nothing, and
    // surplus ones have no role and are passed over.
    const size_t count = std::min(mapping.roles.size(), row.size());
    for (size_t i = 0; i < count; ++i) {
        const ColumnRole& role = mapping.roles[i];
        // Most columns of a mail program's file fill nothing.
        if (role.kind == ColumnKind::Unused || role.kind == ColumnKind::PhoneType) {
            continue;
        }
        const std::wstring_view value = FirstValue(row[i]);
        switch (role.kind) {
        case ColumnKind::Name:
            name.Offer(role.rank, value);
            break;
        case ColumnKind::FirstName:
            firstName.Offer(role.rank, value);
            break;
        case ColumnKind::LastName:
            lastName.Offer(role.rank, value);
            break;
        case ColumnKind::FaxNumber:
            faxNumber.Offer(role.rank, value);
            break;
        case ColumnKind::Organization:
            organization.Offer(role.rank, value);
            break;
        case ColumnKind::PhoneNumber:
            phoneNumber.Offer(role.rank, value);
            break;
        case ColumnKind::EmailAddress:
            emailAddress.Offer(role.rank, value);
            break;
        case ColumnKind::Mailbox:
            mailbox.Offer(role.rank, value);
            break;
        case ColumnKind::Groups: {
            // Starts from the raw value, as FirstValue would have cut it to its first group.
            std::wstring_view rest = row[i];
            while (!rest.empty()) {
                const size_t end = FindText(rest, role.separator);
                const std::wstring_view group = TrimmedText(rest.substr(0, end));
                // Google's own groups ("* myContacts", "* starred") are no user's.
                if (!group.starts_with(L"* ")) {
                    AddGroup(contact.groups, group);
                }
                // Steps past the separator: in "A ::: B" it is found at 1 and is 5 long, so the
                // rest starts at 6 with "B". After the last group the rest is empty and the loop
                // ends.
                rest = end == std::wstring_view::npos ? std::wstring_view{}
                                                      : rest.substr(end + role.separator.size());
            }
            break;
        }
        case ColumnKind::PhoneValue: {
            std::wstring_view type;
            // The type is found by pair number, so it may stand before or after its value. The
            // first matching column counts; if the row ends before it, the type stays empty.
            for (size_t j = 0; j < count; ++j) {
                if (mapping.roles[j].kind == ColumnKind::PhoneType &&
                    mapping.roles[j].pair == role.pair) {
                    type = row[j];
                    break;
                }
            }
            // With type "Work Fax" the number is offered as a fax of rank 0, with "Mobile" as a
            // phone of rank 3.
            const ColumnRole typed = RoleOfPhoneType(type);
            if (typed.kind == ColumnKind::FaxNumber) {
                faxNumber.Offer(typed.rank, value);
            } else if (typed.kind == ColumnKind::PhoneNumber) {
                phoneNumber.Offer(typed.rank, value);
            }
            break;
        }
        default:
            break;
        }
    }
    // A whole name wins over its parts, even when both are present.
    if (!name.value.empty()) {
        contact.name.assign(name.value);
    } else {
        contact.name.assign(firstName.value);
        // The space goes in only between two parts: "Ann" and "Lee" give "Ann Lee", while either
        // alone gets no stray space.
        if (!contact.name.empty() && !lastName.value.empty()) {
            contact.name += L' ';
        }
        contact.name.append(lastName.value);
    }
    // A field without an offer has an empty view, and assigning it clears the text of the row
    // before.
    contact.faxNumber.assign(faxNumber.value);
    contact.organization.assign(organization.value);
    contact.phoneNumber.assign(phoneNumber.value);
    contact.emailAddress.assign(emailAddress.value);
    contact.mailbox.assign(mailbox.value);
}

} // namespace contacts

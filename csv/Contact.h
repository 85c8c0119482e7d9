#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace contacts {

// A contact as a mail program's file holds it, cut down to what an entry
// keeps, with the names of the groups it belongs to.
struct Contact {
    std::wstring name;
    std::wstring faxNumber;
    std::wstring organization;
    std::wstring phoneNumber;
    std::wstring emailAddress;
    std::wstring mailbox;
    std::vector<std::wstring> groups;
    bool operator==(const Contact&) const = default;
};

// Takes the contacts of a file one after another. A reader hands each in the
// same object, which keeps the room of its texts for the next: the contact is
// valid while the sink runs, which may take its texts.
using ContactSink = std::function<void(Contact&)>;

// Adds the group unless the list holds it already (ignoring case, as the book
// compares group names); blank names are left out.
void AddGroup(std::vector<std::wstring>& groups, std::wstring_view name);

} // namespace contacts

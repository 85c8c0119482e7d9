#pragma once

#include <cstdint>
#include <vector>

#include "platform/util/CQuorvelString.h"

// What the group dialog decides about a group's name and members.

// The name a new group is created with: empty, which gets a generated name,
// when the field holds no name of its own (blank, brackets only, or the
// placeholder in any case).
CQuorvelString NewGroupName(const CQuorvelString& fieldText, const CQuorvelString& placeholder);

// The members that leave the group at OK, in the record's order: those the
// record held and the list showed when the dialog opened, and that the list no
// longer holds. A member the list could not show stays in the group.
std::vector<uint16_t> MembersToRemove(const std::vector<uint16_t>& recordMembers,
                                      const std::vector<uint16_t>& shownAtOpen,
                                      const std::vector<uint16_t>& listed);

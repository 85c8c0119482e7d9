#pragma once

#include <vector>

#include "platform/util/CQuorvelString.h"

// The longest record name; a stored group name is cut to it.
constexpr int kMaxGroupNameLength = 31;

// The pieces of a search text as the engine takes them: lower case, each
// ending in "*", in the order typed. Runs of spaces separate pieces; a search
// of spaces alone gives none, which matches every record.
std::vector<CQuorvelString> SearchPieces(const CQuorvelString& searchText);

// A group name as it is stored: without "[" and "]", at most 31 characters.
CQuorvelString StoredGroupName(const CQuorvelString& name);
// A group name as lists show it: in square brackets.
CQuorvelString GroupDisplayName(const CQuorvelString& storedName);
// A list text that begins with "[" and ends with "]" is a group's.
bool IsGroupText(const CQuorvelString& listText);
// The name in a list text: for a group the text between the first "[" and
// the first "]", otherwise the text itself.
CQuorvelString NameFromListText(const CQuorvelString& listText);
// A generated group name: the base followed by the number, cut to 31 characters.
CQuorvelString GeneratedGroupName(const CQuorvelString& base, unsigned number);

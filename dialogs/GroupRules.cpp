/*
 * Works out a new group's name and its leaving members from plain values, without touching the
 * dialog or the book.
 */
#include "dialogs/GroupRules.h"

#include <algorithm>

#include "dialogs/EntryRules.h"
#include "document/SearchRules.h"

namespace {

bool Contains(const std::vector<uint16_t>& ids, uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

CQuorvelString NewGroupName(const CQuorvelString& fieldText, const CQuorvelString& placeholder) {
    if (IsRequiredValueMissing(fieldText, placeholder) || StoredGroupName(fieldText).IsBlank()) {
        return {};
    }
    return fieldText;
}

std::vector<uint16_t> MembersToRemove(const std::vector<uint16_t>& recordMembers,
                                      const std::vector<uint16_t>& shownAtOpen,
                                      const std::vector<uint16_t>& listed) {
    std::vector<uint16_t> removed;
    for (uint16_t id : recordMembers) {
        // With 3, 5 and 7 in the record, 3 and 5 shown and 5 listed, only 3 leaves. The last test
        // keeps a repeated id from being returned twice.
        if (Contains(shownAtOpen, id) && !Contains(listed, id) && !Contains(removed, id)) {
            removed.push_back(id);
        }
    }
    return removed;
}

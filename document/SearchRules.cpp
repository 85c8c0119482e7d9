/*
 * Turns typed search text into lower-case wildcard pieces and converts group names between their
 * stored, bracketed and generated forms.
 */
#include "document/SearchRules.h"

std::vector<CQuorvelString> SearchPieces(const CQuorvelString& searchText) {
    CQuorvelString pattern = searchText;
    if (!pattern.IsEmpty()) {
        pattern.Trim();
        // One pass can leave double spaces behind, so it repeats until nothing is replaced: four
        // spaces become two, then one.
        while (pattern.Replace(L"  ", L" ") > 0) {
        }
        pattern.Replace(L" ", L"*");
    }
    // The closing star lets the loop below pick up the last piece: "Ab  Cd" becomes "ab*cd*" and
    // gives "ab*" and "cd*".
    if (pattern.IsEmpty() || pattern[pattern.GetLength() - 1] != L'*') {
        pattern += L'*';
    }
    pattern.MakeLower();

    std::vector<CQuorvelString> pieces;
    int start = 0;
    for (int star = pattern.Find(L'*'); star >= 0; star = pattern.Find(L'*', start)) {
        // A lone star (a leading one, or two in a row) gives no piece.
        if (star > start) {
            pieces.push_back(pattern.Mid(start, star - start + 1));
        }
        start = star + 1;
    }
    return pieces;
}

CQuorvelString StoredGroupName(const CQuorvelString& name) {
    CQuorvelString stored = name;
    // Brackets go before the cut, so they don't use up any of the 31 characters.
    stored.Remove(L'[');
    stored.Remove(L']');
    return stored.Left(kMaxGroupNameLength);
}

CQuorvelString GroupDisplayName(const CQuorvelString& storedName) {
    return CQuorvelString(L"[") + storedName + L"]";
}

bool IsGroupText(const CQuorvelString& listText) {
    const int length = listText.GetLength();
    // The length test comes first so that an empty text is never indexed.
    return length >= 2 && listText[0] == L'[' && listText[length - 1] == L']';
}

CQuorvelString NameFromListText(const CQuorvelString& listText) {
    if (!IsGroupText(listText)) {
        return listText;
    }
    // Both brackets exist here, the opening one at 0: "[a]b]" gives "a", "[]" an empty name.
    const int open = listText.Find(L'[');
    const int close = listText.Find(L']');
    return listText.Mid(open + 1, close - open - 1);
}

CQuorvelString GeneratedGroupName(const CQuorvelString& base, unsigned number) {
    CQuorvelString name;
    name.Format(L"%s%u", base.c_str(), number);
    return name.Left(kMaxGroupNameLength);
}

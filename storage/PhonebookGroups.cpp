/*
 * Handles searching, groups and removal for the open phonebook, choosing the wide or narrow engine
 * interface by useWide before each engine call. Group work centres on the current record: a group
 * is loaded into it, its member ids are read from it, and after members join by key or by list it
 * is loaded again. Lookups that must not disturb it use a separate scratch PBE. Engine calls are
 * guarded by CanCall, and without an engine the methods give kEngineNotLoaded, false or an empty
 * list.
 */
#include "storage/PhonebookDB.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/AppGlobals.h"
#include "document/SearchRules.h"
#include "resources/TextIds.h"

namespace {

constexpr size_t kMembersReserve = 200;
// Generated names drawn before a group without a name is given up.
constexpr int kGeneratedNameAttempts = 100;
// Characters kept of one search piece, without the terminator: a 40-character piece is cut to its
// first 31 and stored in a buffer of 32.
constexpr int kPieceChars = 31;

// Sets a PBE's name field in the form the PBE has, cut to the record name.
void SetPbeName(Pbe& pbe, const CQuorvelString& name) {
    if (pbe.Wide() != nullptr) {
        wchar_t* field = pbe.Wide()->name;
        // wcsncpy writes no terminator when the name fills the whole count, so the ending zero has
        // to come from this clearing. It also removes what is left of a longer earlier name.
        std::memset(field, 0, sizeof(pbe.Wide()->name));
        wcsncpy(field, name.Left(kMaxGroupNameLength).c_str(), kMaxGroupNameLength);
    } else if (pbe.Narrow() != nullptr) {
        char* field = pbe.Narrow()->name;
        std::memset(field, 0, sizeof(pbe.Narrow()->name));
        name.GetAsMultiByte(field, kMaxGroupNameLength + 1);
    }
}

} // namespace

void PhonebookDB::SetSearchPattern(const CQuorvelString& text) {
    const std::vector<CQuorvelString> pieces = SearchPieces(text);
    if (useWide) {
        m_widePattern.Clear();
        for (const CQuorvelString& piece : pieces) {
            // make_unique zeroes the array, so a piece of 31 characters or more still ends in a
            // zero after wcsncpy has filled the first 31 places.
            auto buffer = std::make_unique<wchar_t[]>(kPieceChars + 1);
            wcsncpy(buffer.get(), piece.Left(kPieceChars).c_str(), kPieceChars);
            m_widePattern.Append(SharedHandle<wchar_t[]>(std::move(buffer)));
        }
        // The null handle is the end mark and must come last. Text that yields no pieces leaves a
        // list with this mark alone.
        m_widePattern.Append(SharedHandle<wchar_t[]>());
    } else {
        m_narrowPattern.Clear();
        for (const CQuorvelString& piece : pieces) {
            auto buffer = std::make_unique<char[]>(kPieceChars + 1);
            piece.GetAsMultiByte(buffer.get(), kPieceChars + 1);
            m_narrowPattern.Append(SharedHandle<char[]>(std::move(buffer)));
        }
        m_narrowPattern.Append(SharedHandle<char[]>());
    }
}

// Empties the current record before the lookup, so whatever it held is gone even when the id is
// not found. The empty name and number play no part, as the lookup goes by id.
bool PhonebookDB::SelectRecordById(uint16_t id) {
    if (!CurrentPbe().IsMade()) {
        MakeCurrentPbe();
    }
    Pbe& current = CurrentPbe();
    current.Reset();
    return GetRecord(current, L"", L"", id) == pb::kErrorNone;
}

// Works from the member ids already in the current record, so the group must have been selected
// first. The list is cleared before the checks, and an early return leaves it empty.
void PhonebookDB::GetGroupMembers(RecordList& list) {
    list.Reserve(kMembersReserve);
    list.Clear();
    Pbe& current = CurrentPbe();
    if (!LoadEngine() || !current.IsMade() || current.MemberCount() == 0) {
        return;
    }
    // Members are read into a PBE of their own: reading them into the current record would
    // overwrite the id array this loop walks.
    Pbe scratch = InitPbe();
    const uint16_t* members = current.Members();
    for (uint16_t i = 0; i < current.MemberCount(); ++i) {
        scratch.Reset();
        // Ids that cannot be read, or that belong to something other than an entry, are passed
        // over. With five member ids, one unreadable and one a group, the list gets three records.
        if (GetRecord(scratch, L"", L"", members[i]) == pb::kErrorNone &&
            scratch.Type() == pb::kRecordTypeEntry) {
            RecordFromPbe(list, scratch);
        }
    }
}

// Leaves the new group in the current record on success. The id is zeroed first, so a caller that
// passes groupId finds 0 there after any failure.
bool PhonebookDB::CreateGroup(CQuorvelString& name, uint16_t* groupId, bool showMessages) {
    if (groupId != nullptr) {
        *groupId = 0;
    }
    if (!CurrentPbe().IsMade()) {
        MakeCurrentPbe();
    }
    Pbe& current = CurrentPbe();
    current.Reset();
    int32_t error = pb::kErrorNone;
    if (!name.IsEmpty()) {
        current.SetType(pb::kRecordTypeGroup);
        SetPbeName(current, StoredGroupName(name));
        error = AddRecord(current, showMessages);
    } else {
        const CQuorvelString base = LoadText(IDS_NEW_GROUP);
        // The caller gets the base text itself, not the drawn name that was stored, and gets it
        // even when no group could be made.
        name = base;
        srand(GetTickCount());
        // Drawn names are tried quietly and the user hears of the last refusal
        // only: a base that leaves no room for the number, or an engine that
        // refuses every name, would otherwise ask for ever.
        for (int attempt = 0; attempt < kGeneratedNameAttempts; ++attempt) {
            current.SetType(pb::kRecordTypeGroup);
            SetPbeName(current, GeneratedGroupName(base, static_cast<unsigned>(rand())));
            error = AddRecord(current, false);
            // A full book ends the attempts at once, since another name would not make room. Any
            // other error, a duplicate name for one, leads to the next draw.
            if (error == pb::kErrorNone || error == pb::kErrorBookFull) {
                break;
            }
        }
        if (showMessages) {
            ReportAddRefusal(current, error);
        }
    }
    if (error != pb::kErrorNone) {
        return false;
    }
    if (groupId != nullptr) {
        *groupId = static_cast<uint16_t>(current.Id());
    }
    return true;
}

bool PhonebookDB::RenameCurrentGroup(const CQuorvelString& name) {
    // An empty name means nothing to change and counts as success, while a name that only becomes
    // empty in its stored form is refused with a message.
    if (name.IsEmpty()) {
        return true;
    }
    const CQuorvelString stored = StoredGroupName(name);
    if (stored.IsEmpty()) {
        ShowMessageBox(IDS_RENAME_GROUP_TITLE, LoadText(IDS_GROUP_NAME_REQUIRED));
        return false;
    }
    // Stays in place when the engine cannot be called or there is no current record, so those
    // cases end in the general failure message below.
    int32_t error = kEngineNotLoaded;
    Pbe& current = CurrentPbe();
    if (CanCall(nullptr) && current.IsMade()) {
        SetPbeName(current, stored);
        const uint16_t id = static_cast<uint16_t>(current.Id());
        // The engine gets the whole current record under its own id, not just the name, so the
        // group to be renamed must be the one loaded there.
        if (useWide) {
            m_engine.WideTable()->ModifyEntry(&m_wideBook, id, current.Wide(), &error);
        } else {
            m_engine.NarrowTable()->ModifyEntry(&m_narrowBook, id, current.Narrow(), &error);
        }
    }
    if (error == pb::kErrorNone) {
        return true;
    }
    CQuorvelString text;
    if (error == pb::kErrorDuplicate) {
        text.Format(LoadText(IDS_DUPLICATE_GROUP), stored.c_str());
        ShowMessageBox(IDS_DUPLICATE_GROUP_TITLE, text);
    } else {
        text.Format(LoadText(error == pb::kErrorAccessDenied ? IDS_RENAME_GROUP_READ_ONLY
                                                             : IDS_RENAME_GROUP_FAILED),
                    stored.c_str());
        ShowMessageBox(IDS_RENAME_GROUP_TITLE, text);
    }
    return false;
}

// Needs both name and number. A match that is not an entry also gives 0, so a group cannot be
// taken for a member here.
uint16_t PhonebookDB::EntryIdByKey(Pbe& scratch, const CQuorvelString& name,
                                   const CQuorvelString& faxNumber) {
    if (name.IsEmpty() || faxNumber.IsEmpty()) {
        return 0;
    }
    scratch.Reset();
    if (GetRecord(scratch, name, faxNumber, pb::kNoId) != pb::kErrorNone ||
        scratch.Type() != pb::kRecordTypeEntry) {
        return 0;
    }
    return static_cast<uint16_t>(scratch.Id());
}

// Joining works on the book by ids and leaves the PBE in memory as it was, so the group is read
// again to show its present members.
void PhonebookDB::ShowGroup(uint16_t groupId) {
    if (!CurrentPbe().IsMade()) {
        MakeCurrentPbe();
    }
    CurrentPbe().Reset();
    GetRecord(CurrentPbe(), L"", L"", groupId);
}

bool PhonebookDB::AddToGroupByKey(uint16_t groupId, const CQuorvelString& name,
                                  const CQuorvelString& faxNumber) {
    if (name.IsEmpty() || faxNumber.IsEmpty() || !CanCall(nullptr)) {
        return false;
    }
    Pbe scratch = InitPbe();
    const uint16_t entryId = EntryIdByKey(scratch, name, faxNumber);
    const bool added = entryId != 0 && AddToGroup(groupId, entryId) == pb::kErrorNone;
    // Done after a refusal too, so the current record is the group whatever the outcome.
    ShowGroup(groupId);
    return added;
}

bool PhonebookDB::AddMembersToGroup(uint16_t groupId, const RecordList& records) {
    if (!CurrentPbe().IsMade() || records.IsEmpty() || !CanCall(nullptr)) {
        return false;
    }
    // The members found up to the first one missing join in one change.
    std::vector<uint16_t> entryIds;
    Pbe scratch = InitPbe();
    bool allFound = true;
    // Stops at the first record without an entry: if the second of three is missing, the first
    // still joins, the third is not looked up and the result is false.
    for (const RecordHandle& record : records) {
        const uint16_t entryId = EntryIdByKey(scratch, record->name, record->faxNumber);
        if (entryId == 0) {
            allFound = false;
            break;
        }
        entryIds.push_back(entryId);
    }
    // No engine call is made for an empty list. That happens when the very first record is
    // missing, and allFound then makes the result false.
    const bool added = entryIds.empty() || AddToGroup(groupId, entryIds) == pb::kErrorNone;
    ShowGroup(groupId);
    return allFound && added;
}

int32_t PhonebookDB::AddToGroup(uint16_t groupId, uint16_t entryId) {
    if (!CanCall(nullptr)) {
        return kEngineNotLoaded;
    }
    int32_t error = pb::kErrorNone;
    if (useWide) {
        m_engine.WideTable()->AddToGroup(&m_wideBook, groupId, entryId, &error);
    } else {
        m_engine.NarrowTable()->AddToGroup(&m_narrowBook, groupId, entryId, &error);
    }
    return error;
}

int32_t PhonebookDB::AddToGroup(uint16_t groupId, std::span<const uint16_t> entryIds) {
    if (!CanCall(nullptr)) {
        return kEngineNotLoaded;
    }
    // At most one of the two pointers is set, and it matches the interface that serves the book.
    const auto* wide = useWide ? m_engine.WideBatch() : nullptr;
    const auto* narrow = useWide ? nullptr : m_engine.NarrowBatch();
    // Without batch support, or with a list longer than the record limit, the entries join one at
    // a time. The first error ends the loop, and entries that joined before it stay in the group.
    if ((wide == nullptr && narrow == nullptr) || entryIds.size() > pb::kRecordLimitCurrent) {
        for (const uint16_t entryId : entryIds) {
            if (const int32_t error = AddToGroup(groupId, entryId); error != pb::kErrorNone) {
                return error;
            }
        }
        return pb::kErrorNone;
    }
    int32_t error = pb::kErrorNone;
    const auto count = static_cast<uint16_t>(entryIds.size());
    if (wide != nullptr) {
        wide->AddManyToGroup(&m_wideBook, groupId, entryIds.data(), count, &error);
    } else {
        narrow->AddManyToGroup(&m_narrowBook, groupId, entryIds.data(), count, &error);
    }
    return error;
}

int32_t PhonebookDB::RemoveFromGroup(uint16_t groupId, uint16_t entryId) {
    if (!CanCall(nullptr)) {
        return kEngineNotLoaded;
    }
    int32_t error = pb::kErrorNone;
    if (useWide) {
        m_engine.WideTable()->RemoveFromGroup(&m_wideBook, groupId, entryId, &error);
    } else {
        m_engine.NarrowTable()->RemoveFromGroup(&m_narrowBook, groupId, entryId, &error);
    }
    return error;
}

bool PhonebookDB::ConfirmRemoval(UINT titleId, const CQuorvelString& text) {
    MessageBeep(MB_ICONWARNING);
    // Cancel is the default button, so pressing Enter without reading removes nothing. A box that
    // cannot be shown returns 0, which counts as a refusal as well.
    return MessageBoxW(m_ownerWindow, text, LoadText(titleId),
                       MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 | MessageBoxReadingFlags()) ==
           IDOK;
}

// Flags are only ever set to 1 here, so the caller passes results already sized and zeroed. With
// three records and two results, the third record is not touched.
void PhonebookDB::RemoveRecords(RecordList& records, std::vector<RemovalResult>& results) {
    if (records.IsEmpty() || !CanCall(nullptr)) {
        records.Clear();
        return;
    }
    const size_t count = records.Size();
    if (count > 1) {
        CQuorvelString text;
        text.Format(LoadText(IDS_DELETE_ITEMS_CONFIRM), static_cast<unsigned>(count));
        // Owned, so that the windows cannot change the book or the selection
        // while the user decides.
        if (!ConfirmRemoval(IDS_DELETE_ITEMS_TITLE, text)) {
            records.Clear();
            return;
        }
    }
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // Several records go in one batch; a single one is asked about inside the
    // loop, and no question may hold the book's write lock.
    std::optional<BatchScope> batch;
    if (count > 1) {
        batch.emplace(*this);
    }
    Pbe found = InitPbe();
    for (size_t i = 0; i < count && i < results.size(); ++i) {
        const PhonebookRecord& record = *records[i];
        found.Reset();
        // Each record is looked up again before removal. One that is no longer found keeps its
        // flag at 0 and the loop moves on.
        if (GetRecord(found, record.name, record.faxNumber, static_cast<uint16_t>(record.id)) !=
            pb::kErrorNone) {
            continue;
        }
        if (count == 1) {
            CQuorvelString text;
            if (found.Type() == pb::kRecordTypeGroup) {
                // The book's name is whole; the record's list form may be cut.
                text.Format(LoadText(IDS_DELETE_GROUP_CONFIRM), PbeName(found).c_str());
            } else {
                text.Format(LoadText(IDS_DELETE_ENTRY_CONFIRM), record.name, record.faxNumber);
            }
            if (!ConfirmRemoval(IDS_DELETE_ITEM_TITLE, text)) {
                // Leaves the loop rather than the function, so the cursor is still restored and
                // the list emptied.
                break;
            }
        }
        // Uses the id the engine just gave, because the listed record may hold kNoId and have been
        // found by name and number.
        if (RemoveRecord(static_cast<uint16_t>(found.Id())) == pb::kErrorNone) {
            results[i].removed = 1;
        }
    }
    SetCursor(previous);
    records.Clear();
}

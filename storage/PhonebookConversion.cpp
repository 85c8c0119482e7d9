#include "storage/PhonebookDB.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "app/AppGlobals.h"
#include "resources/TextIds.h"

namespace {

enum class TargetState { Free, Kept, CannotRemove };

// A file already at the new book's place is replaced only when the user agrees.
TargetState ClearTarget(HWND owner, const CQuorvelString& target) {
    const DWORD attributes = GetFileAttributesW(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return TargetState::Free;
    }
    const CQuorvelString title = LoadText(IDS_CONVERT_TITLE);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        MessageBoxW(owner, LoadText(IDS_EXISTING_FILE_READ_ONLY), title,
                    MB_OK | MessageBoxReadingFlags());
        return TargetState::Kept;
    }
    if (MessageBoxW(owner, LoadText(IDS_REPLACE_EXISTING_FILE), title,
                    MB_OKCANCEL | MessageBoxReadingFlags()) != IDOK) {
        return TargetState::Kept;
    }
    return DeleteFileW(target) ? TargetState::Free : TargetState::CannotRemove;
}

// The name the book stores, read from the record itself: a group's list text
// is cut to the record name's length with its brackets.
CQuorvelString StoredName(const Pbe& pbe) {
    if (pbe.Wide() != nullptr) {
        return CQuorvelString(
            std::wstring(pbe.Wide()->name, wcsnlen(pbe.Wide()->name, pb::kNameUnits)));
    }
    if (pbe.Narrow() != nullptr) {
        return CQuorvelString(
            std::string(pbe.Narrow()->name, strnlen(pbe.Narrow()->name, pb::kNameUnits)).c_str());
    }
    return {};
}

// The group with that id in the older book, with its member entries, into the
// new book; the members are found there by name and fax number.
bool CopyGroup(PhonebookDB& olderBook, uint16_t groupId, PhonebookDB& newBook) {
    if (!olderBook.SelectRecordById(groupId)) {
        return false;
    }
    CQuorvelString name = StoredName(olderBook.CurrentPbe());
    RecordList members;
    olderBook.GetGroupMembers(members);
    uint16_t newGroupId = 0;
    if (!newBook.CreateGroup(name, &newGroupId, false)) {
        return false;
    }
    return members.IsEmpty() || newBook.AddMembersToGroup(newGroupId, members);
}

// Every entry first, then every group with its members, so that a group
// stored before some of its members finds all of them in the new book. The
// whole copy is one piece of work for the engine.
bool CopyRecords(PhonebookDB& olderBook, const RecordList& records, PhonebookDB& newBook) {
    Pbe pbe = newBook.InitPbe();
    for (const RecordHandle& record : records) {
        if (record->IsGroup()) {
            continue;
        }
        pbe.Reset();
        PbeFromRecord(pbe, *record);
        if (newBook.AddRecord(pbe, false) != pb::kErrorNone) {
            return false;
        }
    }
    for (const RecordHandle& record : records) {
        if (record->IsGroup() &&
            !CopyGroup(olderBook, static_cast<uint16_t>(record->id), newBook)) {
            return false;
        }
    }
    return true;
}

} // namespace

CQuorvelString ConvertedBookPath(const CQuorvelString& oldPath) {
    // A dot in a folder's name is no extension of the book's.
    const int nameStart = std::max(oldPath.ReverseFind(L'\\'), oldPath.ReverseFind(L'/')) + 1;
    const int dot = oldPath.ReverseFind(L'.');
    return dot >= nameStart ? oldPath.Left(dot + 1) + L"xpb2" : oldPath + L".xpb2";
}

bool PhonebookDB::ConvertToCurrentFormat() {
    if (bookPath.IsEmpty()) {
        return false;
    }
    const CQuorvelString olderPath = bookPath;
    useWide = true;
    isCurrentFormat = true;
    const bool opened = Open(olderPath, 0, 0);
    const bool writable = opened && openMode == 0;
    const bool older = opened && !isCurrentFormat;
    Close();
    if (!writable || !older) {
        bookPath = olderPath;
        // A failed open was told by Open; a book only readable is told here.
        if (opened && older) {
            ShowConversionFailure(olderPath);
        }
        return false;
    }

    const CQuorvelString target = ConvertedBookPath(olderPath);
    bookPath = target;
    bool converted = false;
    bool copying = false;
    const TargetState targetState = ClearTarget(m_ownerWindow, target);
    if (targetState == TargetState::Free) {
        const CQuorvelString& enginePath = m_engine.Path();
        PhonebookDB olderBook(enginePath.Left(enginePath.ReverseFind(L'\\') + 1));
        olderBook.SetOwnerWindow(m_ownerWindow);
        olderBook.useWide = true;
        olderBook.isCurrentFormat = true;
        olderBook.recordLimit = 0;
        olderBook.CheckEngineFile();
        // A failed open shows its own notice.
        if (olderBook.Open(olderPath, 0, 1)) {
            olderBook.SetSearchPattern(L"");
            RecordList records;
            olderBook.Enumerate(records, true);
            copying = true;
            if (Create(target)) {
                MakeCurrentPbe();
                // One flush for the whole book; a flush that fails fails it.
                const bool batched = BeginBatch();
                converted = CopyRecords(olderBook, records, *this);
                if (batched && EndBatch() != pb::kErrorNone) {
                    converted = false;
                }
            }
        }
    }
    Close();
    if (converted) {
        return true;
    }
    // A half-written book would hide the offer of the conversion from then on.
    // Nothing else was at its place: the target was free before the copy.
    if (copying) {
        DeleteFileW(target);
    }
    bookPath = olderPath;
    if (targetState == TargetState::CannotRemove || copying) {
        ShowConversionFailure(olderPath);
    }
    return false;
}

void PhonebookDB::ShowConversionFailure(const CQuorvelString& olderPath) {
    CQuorvelString text;
    text.Format(LoadText(IDS_CONVERT_FAILED), olderPath.c_str());
    ShowNotice(IDS_CONVERT_TITLE, text, true);
}

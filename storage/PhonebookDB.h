#pragma once

#include <windows.h>

#include "app/NoticeBox.h"
#include "document/PhonebookRecord.h"
#include "platform/util/CQuorvelString.h"
#include "storage/PbEngineLibrary.h"
#include "storage/engine/PbEngine.h"

#include <cstdint>
#include <functional>
#include <vector>

// The program's one door to the phonebook engine: one book open at a time,
// served by the wide or the narrow interface as the book needs. Refused
// changes are told to the user here, where they are found.
// One record to remove: its row in the list on screen, and whether it went.
struct RemovalResult {
    int32_t rowIndex;
    uint8_t removed;
};

// Where the conversion of an older book puts the new one: the book's path with
// its file name's extension replaced by ".xpb2", or ".xpb2" added when it has none.
CQuorvelString ConvertedBookPath(const CQuorvelString& oldPath);

class PhonebookDB;

// A batch for as long as it lives, ended however the work ends.
class BatchScope {
public:
    explicit BatchScope(PhonebookDB& db);
    ~BatchScope();
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    PhonebookDB& m_db;
    bool m_active;
};

// The database's notices belong to the window for as long as this lives,
// then to the one before: a dialog in front gets them, not the window behind.
class NoticeOwnerScope {
public:
    NoticeOwnerScope(PhonebookDB& db, HWND owner);
    ~NoticeOwnerScope();
    NoticeOwnerScope(const NoticeOwnerScope&) = delete;
    NoticeOwnerScope& operator=(const NoticeOwnerScope&) = delete;

private:
    PhonebookDB& m_db;
    HWND m_previous;
};

class PhonebookDB {
public:
    // What the operations that pass on the engine's error give without an engine.
    static constexpr int32_t kEngineNotLoaded = -1;

    PhonebookDB();
    // Loads the engine from another folder (given with its final backslash).
    explicit PhonebookDB(const CQuorvelString& engineFolder);
    virtual ~PhonebookDB();
    PhonebookDB(const PhonebookDB&) = delete;
    PhonebookDB& operator=(const PhonebookDB&) = delete;

    void SetOwnerWindow(HWND owner) { m_ownerWindow = owner; }
    HWND OwnerWindow() const { return m_ownerWindow; }
    // Whether the engine's file is there; the owner asks once after setting
    // the owner window, and every operation asks again until it is.
    bool CheckEngineFile() { return m_engine.CheckFile(); }

    // Callers pass attempt 0 and set useWide and isCurrentFormat first.
    // mode: 0 read-write, 1 read-only.
    bool Open(const CQuorvelString& path, int attempt, uint8_t mode);
    // A new empty book in the current format, left open read-write.
    bool Create(const CQuorvelString& path);
    void Close();
    bool IsOpen() const;

    // Bulk work on the open book: the changes in between are flushed once, at
    // EndBatch, and the book's write lock is held meanwhile. False when the
    // engine has no batches or the book is not open; the work then goes on
    // change by change. Use BatchScope.
    bool BeginBatch();
    int32_t EndBatch();

    // The records that match the search pattern, in the engine's order;
    // `visit`, when given, sees each listed record as the engine filled it.
    void Enumerate(RecordList& list, bool includeGroups,
                   const std::function<void(const Pbe&)>& visit = {});
    // The engine's error; -1 when the engine is not loaded (or the PBE is not of
    // the form in use). On 0 the PBE's id is the new record's.
    int32_t AddRecord(Pbe& pbe, bool showMessages);
    // By id, or by name and fax number when id is pb::kNoId.
    int32_t GetRecord(Pbe& pbe, const CQuorvelString& name, const CQuorvelString& faxNumber,
                      uint16_t id);
    void ModifyRecord(uint16_t id, Pbe& pbe, int32_t* error);
    int32_t RemoveRecord(uint16_t id);
    bool IsFull(uint32_t count, bool showMessages);

    // A PBE of the form in use, with member room for the book last opened.
    Pbe InitPbe() const;
    void ResetPbe(Pbe& pbe) const { pbe.Reset(); }
    void ReleasePbe(Pbe& pbe) const { pbe.Release(); }
    // The current record: a new PBE of the form in use replaces the old one.
    void MakeCurrentPbe();
    Pbe& CurrentPbe() { return useWide ? m_currentWidePbe : m_currentNarrowPbe; }

    // A warning message box owned by the owner window, with its beep.
    void ShowMessageBox(UINT titleId, const CQuorvelString& text);

    // The search text becomes the pattern of the interface in use.
    void SetSearchPattern(const CQuorvelString& text);

    // Groups work on the current record.
    bool SelectRecordById(uint16_t id);
    // The member entries of the group in the current record, in member order.
    void GetGroupMembers(RecordList& list);
    // An empty name gets a generated one and becomes the generated names' base.
    bool CreateGroup(CQuorvelString& name, uint16_t* groupId, bool showMessages);
    bool RenameCurrentGroup(const CQuorvelString& name);
    bool AddToGroupByKey(uint16_t groupId, const CQuorvelString& name,
                         const CQuorvelString& faxNumber);
    bool AddMembersToGroup(uint16_t groupId, const RecordList& records);
    // The id of the entry of that name and fax number, else 0; scratch receives it.
    uint16_t EntryIdByKey(Pbe& scratch, const CQuorvelString& name,
                          const CQuorvelString& faxNumber);
    // One entry joins or leaves a group by ids; the engine's error. Joining a
    // group twice and leaving one never joined both succeed.
    int32_t AddToGroup(uint16_t groupId, uint16_t entryId);
    int32_t RemoveFromGroup(uint16_t groupId, uint16_t entryId);
    // Every listed entry the group lacks, in one change where the engine can
    // (else one call each); the engine's error.
    int32_t AddToGroup(uint16_t groupId, std::span<const uint16_t> entryIds);
    // Removes the records after asking the user; results follow the records'
    // order and get their removed flags. The records list is emptied.
    void RemoveRecords(RecordList& records, std::vector<RemovalResult>& results);

    // Converts the older book at bookPath into a new current-format book
    // beside it (ConvertedBookPath); the older book is left as it was. On
    // failure no new book is left behind, bookPath is the older book's again
    // and no book is open.
    bool ConvertToCurrentFormat();

    // Readable state. useWide: the wide interface serves the book.
    bool useWide = true;
    bool isCurrentFormat = true;
    uint32_t recordLimit = 0;
    uint8_t openMode = 1; // 0 read-write, 1 read-only
    CQuorvelString bookPath;

private:
    bool LoadEngine();
    // The engine is loaded with the table in use, and the PBE, if any, has its form.
    bool CanCall(const Pbe* pbe);
    bool OpenAttempt(const CQuorvelString& path, int attempt, uint8_t mode, bool wideVersionRead);
    bool FailOpen(const CQuorvelString& path);
    // A good open: the PBEs get room for the members of the book's groups.
    bool Opened();
    // Every PBE made from now on, and the current record, get room for that
    // many member ids: a group of the book in use never holds more.
    void FitMemberRoom(uint32_t room);
    void SetFormat(uint8_t versionMajor, uint8_t versionMinor);
    // The current record becomes the group, with its member list as stored.
    void ShowGroup(uint16_t groupId);
    void CloseWide();
    void CloseNarrow();
    const pb::wide::PbPatternHolder* const* WidePattern() const;
    const pb::narrow::PbPatternHolder* const* NarrowPattern() const;

    // A notice with its button caption; with fallback, a box that cannot be
    // shown becomes a plain message box.
    void ShowNotice(UINT titleId, const CQuorvelString& text, bool fallback);
    // The OK/Cancel warning before records are removed, owned by the owner
    // window; true for OK.
    bool ConfirmRemoval(UINT titleId, const CQuorvelString& text);
    void ShowDuplicate(const Pbe& pbe, UINT entryTitleId, bool asNotice);
    // Tells of a duplicate or a full book that AddRecord met; other errors
    // stay silent.
    void ReportAddRefusal(const Pbe& pbe, int32_t error);
    // A conversion the user agreed to has failed; the older book stays as it was.
    void ShowConversionFailure(const CQuorvelString& olderPath);

    Pbe m_currentNarrowPbe;
    Pbe m_currentWidePbe;
    NoticeTexts m_notice;
    pb::narrow::PbBook m_narrowBook{};
    pb::wide::PbBook m_wideBook{};
    HWND m_ownerWindow = nullptr;
    // The search pieces of each interface; only the end mark matches everything.
    SharedHandleList<char[]> m_narrowPattern;
    SharedHandleList<wchar_t[]> m_widePattern;
    PbEngineLibrary m_engine;
    uint32_t m_memberRoom = 0;
    bool m_isRightToLeft;
};

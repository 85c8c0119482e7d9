/*
 * Opens, creates, reads and changes phonebooks through the engine's wide or narrow interface, with
 * useWide choosing the side for each call. Opening lets the book itself decide that side, handing
 * the file from one interface to the other if needed, and then sets the format, the record limit
 * and the member room. Record operations first pass CanCall, which loads the engine on demand and
 * checks that the PBE has the matching form. Engine errors go back to the caller as codes, and
 * some are also shown to the user. Each side has its own descriptor, whose file handle is closed
 * here.
 */
#include "storage/PhonebookDB.h"

#include "app/AppGlobals.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/TextIds.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int32_t kClosedFileNumber = -1; // HFILE_ERROR
constexpr size_t kEnumerateReserve = 200;

// Text for the narrow interface, zero-terminated, in the system code page.
std::string CodePageText(const CQuorvelString& text) {
    const std::vector<char> bytes = text.GetAsMultiByte();
    return std::string(bytes.begin(), bytes.end());
}

// A descriptor whose file is closed: no handle, and the fields the engine
// filled at open cleared.
template <class Book, class Handle> void MarkClosed(Book& book, Handle closed) {
    // The version bytes are left alone on purpose: after a handover OpenAttempt still reads them
    // from the wide descriptor, whose file is closed by then.
    book.fileHandle = closed;
    book.magic = 0;
    book.cleared4 = 0;
    book.extraFieldCount = 0;
}

bool IsCurrentVersion(uint8_t major, uint8_t minor) {
    return major == pb::kCurrentVersion && minor == pb::kCurrentVersion;
}

} // namespace

PhonebookDB::PhonebookDB() : PhonebookDB(GetModuleDirectory(nullptr)) {}

PhonebookDB::PhonebookDB(const CQuorvelString& engineFolder)
    : m_engine(engineFolder), m_isRightToLeft(TextResourceLoader::IsRightToLeftLanguage()) {
    // Both handles start at their closed marks. IsOpen and the close methods compare with these
    // marks alone, so a handle of zero would pass for an open file.
    m_narrowBook.fileHandle = kClosedFileNumber;
    m_wideBook.fileHandle = INVALID_HANDLE_VALUE;
    // A pattern without pieces, only the end mark, matches every record.
    m_narrowPattern.Append(SharedHandle<char[]>());
    m_widePattern.Append(SharedHandle<wchar_t[]>());
}

PhonebookDB::~PhonebookDB() {
    // The engine has no close entry point: its handles are ours to close
    // before the library goes.
    CloseNarrow();
    CloseWide();
}

bool PhonebookDB::LoadEngine() {
    return m_engine.Load();
}

// Null stands for a call that takes no record. Whether a book is open is not asked here;
// BeginBatch and Enumerate check that themselves.
bool PhonebookDB::CanCall(const Pbe* pbe) {
    if (!LoadEngine()) {
        return false;
    }
    const bool hasTable =
        useWide ? m_engine.WideTable() != nullptr : m_engine.NarrowTable() != nullptr;
    // A PBE of the other form would be read with the wrong layout.
    return hasTable && (pbe == nullptr || (pbe->IsMade() && pbe->IsWide() == useWide));
}

// Looks only at the side that useWide names, so changing useWide under an open book changes the
// answer.
bool PhonebookDB::IsOpen() const {
    return useWide ? m_wideBook.fileHandle != INVALID_HANDLE_VALUE
                   : m_narrowBook.fileHandle != kClosedFileNumber;
}

// False means that no batch was started, also when the engine merely lacks the batch functions.
// The caller may go on writing, but must not call EndBatch.
bool PhonebookDB::BeginBatch() {
    if (!CanCall(nullptr) || !IsOpen()) {
        return false;
    }
    int32_t error = pb::kErrorNone;
    if (useWide) {
        const pb::wide::PbBatchTable* batch = m_engine.WideBatch();
        if (batch == nullptr) {
            return false;
        }
        batch->BeginBatch(&m_wideBook, &error);
    } else {
        const pb::narrow::PbBatchTable* batch = m_engine.NarrowBatch();
        if (batch == nullptr) {
            return false;
        }
        batch->BeginBatch(&m_narrowBook, &error);
    }
    return error == pb::kErrorNone;
}

// Must run with the same useWide as BeginBatch, or it would reach the other descriptor. The
// returned error matters: the conversion treats a failure here as a failure of the whole book.
int32_t PhonebookDB::EndBatch() {
    int32_t error = pb::kErrorNone;
    if (!CanCall(nullptr)) {
        return error;
    }
    if (useWide) {
        if (const pb::wide::PbBatchTable* batch = m_engine.WideBatch()) {
            batch->EndBatch(&m_wideBook, &error);
        }
    } else if (const pb::narrow::PbBatchTable* batch = m_engine.NarrowBatch()) {
        batch->EndBatch(&m_narrowBook, &error);
    }
    return error;
}

// Gives the book's notices another owner window for the length of a scope. The earlier owner is
// put back at the end, so scopes can be nested.
NoticeOwnerScope::NoticeOwnerScope(PhonebookDB& db, HWND owner)
    : m_db(db), m_previous(db.OwnerWindow()) {
    m_db.SetOwnerWindow(owner);
}

NoticeOwnerScope::~NoticeOwnerScope() {
    m_db.SetOwnerWindow(m_previous);
}

// Ends the batch on every way out of a scope, but drops the error of EndBatch. Code that needs
// that error calls the pair directly, as ConvertToCurrentFormat does.
BatchScope::BatchScope(PhonebookDB& db) : m_db(db), m_active(db.BeginBatch()) {}

BatchScope::~BatchScope() {
    if (m_active) {
        m_db.EndBatch();
    }
}

// The narrow descriptor holds a file number for _lclose, the wide one a HANDLE for CloseHandle.
// Both methods put the closed mark back, so a second call closes nothing.
void PhonebookDB::CloseNarrow() {
    if (m_narrowBook.fileHandle != kClosedFileNumber) {
        _lclose(m_narrowBook.fileHandle);
    }
    MarkClosed(m_narrowBook, kClosedFileNumber);
}

void PhonebookDB::CloseWide() {
    if (m_wideBook.fileHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_wideBook.fileHandle);
    }
    MarkClosed(m_wideBook, INVALID_HANDLE_VALUE);
}

// Closes both sides whatever useWide says. bookPath, openMode and the format fields keep their
// values.
void PhonebookDB::Close() {
    CloseNarrow();
    CloseWide();
    if (m_currentNarrowPbe.IsMade()) {
        m_currentNarrowPbe.Reset();
    }
}

// Replaces any recordLimit set before the open. Both version bytes must equal kCurrentVersion for
// the higher format; one alone gives the older limit.
void PhonebookDB::SetFormat(uint8_t versionMajor, uint8_t versionMinor) {
    isCurrentFormat = IsCurrentVersion(versionMajor, versionMinor);
    recordLimit = isCurrentFormat ? pb::kRecordLimitCurrent : pb::kRecordLimitOlder;
}

// Callers start with attempt 0. Mode 0 asks for write access. useWide, as the last book or the
// caller left it, picks the interface that is tried first.
bool PhonebookDB::Open(const CQuorvelString& path, int attempt, uint8_t mode) {
    return OpenAttempt(path, attempt, mode, false);
}

// wideVersionRead: a wide open of the same file came first and left the
// book's version bytes in the wide descriptor.
bool PhonebookDB::OpenAttempt(const CQuorvelString& path, int attempt, uint8_t mode,
                              bool wideVersionRead) {
    // Each interface may hand the file to the other once or twice, never forever.
    constexpr int kLastAttempt = 2;
    // Attempts 0, 1 and 2 may run. If wide hands over to narrow, narrow back to wide and wide to
    // narrow once more, attempt 3 is refused here.
    if (path.IsEmpty() || !LoadEngine() || attempt > kLastAttempt) {
        return FailOpen(path);
    }
    Close();
    bookPath = path;
    openMode = mode;
    const pb::wide::PbFunctionTable* wide = m_engine.WideTable();
    const pb::narrow::PbFunctionTable* narrow = m_engine.NarrowTable();

    if (wide != nullptr && useWide) {
        int32_t error = 0;
        wide->OpenPhonebook(&m_wideBook, path, mode, &error);
        if (error != pb::kErrorNone) {
            // A file that cannot be opened in the mode asked for gets a second try with mode 1,
            // and openMode records that, so callers can see that the book is not writable.
            wide->OpenPhonebook(&m_wideBook, path, 1, &error);
            if (error != pb::kErrorNone) {
                return FailOpen(path);
            }
            openMode = 1;
        }
        const bool good = m_wideBook.magic == pb::kWideMagic;
        // The book decides which interface it belongs to. The magic number counts only if the book
        // stays on this side; after a handover the other side checks its own.
        useWide = m_wideBook.wideBook != 0;
        SetFormat(m_wideBook.versionMajor, m_wideBook.versionMinor);
        if (!useWide) {
            CloseWide();
            if (narrow == nullptr) {
                return FailOpen(path);
            }
            // Passes on the mode first asked for, not openMode, so the other interface tries for
            // write access again even if this one had to fall back.
            return OpenAttempt(path, attempt + 1, mode, true);
        }
        return good ? Opened() : FailOpen(path);
    }

    if (narrow == nullptr) {
        return FailOpen(path);
    }
    const std::string narrowPath = CodePageText(path);
    int32_t error = 0;
    narrow->OpenPhonebook(&m_narrowBook, narrowPath.c_str(), mode, &error);
    if (error != pb::kErrorNone) {
        narrow->OpenPhonebook(&m_narrowBook, narrowPath.c_str(), 1, &error);
        if (error != pb::kErrorNone) {
            return FailOpen(path);
        }
        openMode = 1;
    }
    const bool good = m_narrowBook.magic == pb::kNarrowMagic;
    useWide = m_narrowBook.wideBook != 0;
    // After a handover the wide descriptor's version bytes decide the format; a book opened narrow
    // from the start is judged by its own.
    if (wideVersionRead) {
        SetFormat(m_wideBook.versionMajor, m_wideBook.versionMinor);
    } else {
        SetFormat(m_narrowBook.versionMajor, m_narrowBook.versionMinor);
    }
    if (useWide) {
        CloseNarrow();
        if (wide == nullptr) {
            return FailOpen(path);
        }
        return OpenAttempt(path, attempt + 1, mode, false);
    }
    return good ? Opened() : FailOpen(path);
}

bool PhonebookDB::Opened() {
    FitMemberRoom(recordLimit);
    return true;
}

// The room is kept for PBEs that InitPbe makes later, and the current ones that already exist are
// resized to it.
void PhonebookDB::FitMemberRoom(uint32_t room) {
    m_memberRoom = room;
    for (Pbe* current : {&m_currentNarrowPbe, &m_currentWidePbe}) {
        if (current->IsMade()) {
            current->SetMemberRoom(room);
        }
    }
}

// Leaves no path, no open file and mode 1, so nothing looks writable after a failure. Pass a copy
// if the path comes from bookPath, which is emptied before the message is built from path.
bool PhonebookDB::FailOpen(const CQuorvelString& path) {
    bookPath.Empty();
    openMode = 1;
    CloseNarrow();
    CloseWide();
    CQuorvelString text;
    text.Format(LoadText(IDS_OPEN_FAILED), path.c_str());
    ShowNotice(IDS_OPEN_FAILED_TITLE, text, false);
    return false;
}

// New books are made through the wide interface only. A failure shows no notice; telling the user
// is left to the caller.
bool PhonebookDB::Create(const CQuorvelString& path) {
    if (path.IsEmpty() || !LoadEngine() || m_engine.WideTable() == nullptr) {
        return false;
    }
    Close();
    bookPath = path;
    useWide = true;
    openMode = 0;
    m_wideBook.magic = 0;
    m_wideBook.cleared4 = 0;
    m_wideBook.cleared6 = 0;
    m_wideBook.extraFieldCount = 0;
    m_wideBook.cleared320 = 0;
    m_wideBook.cleared328 = 0;
    m_wideBook.cleared336 = 0;
    // Null shows whether the engine has set a handle. It must not stay, since IsOpen would take it
    // for an open file.
    m_wideBook.fileHandle = nullptr;
    int32_t error = 0;
    m_engine.WideTable()->CreatePhonebook(&m_wideBook, path, &error);
    if (m_wideBook.fileHandle == nullptr) {
        // Nothing was opened: the descriptor is back in the closed state.
        m_wideBook.fileHandle = INVALID_HANDLE_VALUE;
    }
    // After this failure bookPath already names the new file and a handle may be open;
    // ConvertToCurrentFormat closes the book and restores the path itself.
    if (error != pb::kErrorNone || m_wideBook.magic != pb::kWideMagic) {
        return false;
    }
    // A new book is in the current format and takes its limit: the limit of
    // whatever was open before (or none at all) would refuse its entries.
    isCurrentFormat = true;
    recordLimit = pb::kRecordLimitCurrent;
    FitMemberRoom(recordLimit);
    return true;
}

// The cast converts nothing: the engine reads the list of blocks as it lies, up to the end mark,
// so the layouts have to agree.
const pb::wide::PbPatternHolder* const* PhonebookDB::WidePattern() const {
    return reinterpret_cast<const pb::wide::PbPatternHolder* const*>(m_widePattern.Blocks());
}

const pb::narrow::PbPatternHolder* const* PhonebookDB::NarrowPattern() const {
    return reinterpret_cast<const pb::narrow::PbPatternHolder* const*>(m_narrowPattern.Blocks());
}

// Fills the list with the records that match the search pattern. The list is emptied first, so a
// closed book gives an empty list. visit gets the full PBE of each record kept, which is valid
// only during that call because the PBE is reused.
void PhonebookDB::Enumerate(RecordList& list, bool includeGroups,
                            const std::function<void(const Pbe&)>& visit) {
    list.Reserve(kEnumerateReserve);
    list.Clear();
    if (!CanCall(nullptr) || !IsOpen()) {
        return;
    }
    Pbe pbe = InitPbe();
    // The engine moves the cursor on at each call, so the same variable has to be passed
    // throughout the loop.
    uint16_t cursor = pb::kCursorBeforeFirst;
    int32_t done = 0;
    // One call is made even for an empty book, where found stays 0 and nothing is added. The list
    // size also ends the loop: with a limit of 2 it stops once 3 records are listed. Groups left
    // out do not count.
    do {
        pbe.Reset();
        intptr_t found = 0;
        if (useWide) {
            found = m_engine.WideTable()->FindFirstOrNext2(&m_wideBook, pbe.Wide(), WidePattern(),
                                                           &cursor, &done);
        } else {
            found = m_engine.NarrowTable()->FindFirstOrNext2(&m_narrowBook, pbe.Narrow(),
                                                             NarrowPattern(), &cursor, &done);
        }
        if (found != 0 && (pbe.Type() == pb::kRecordTypeEntry || includeGroups)) {
            RecordFromPbe(list, pbe);
            if (visit) {
                visit(pbe);
            }
        }
    } while (done == 0 && list.Size() <= recordLimit);
}

// kEngineNotLoaded also comes back for a PBE that is not made or has the other form. The error is
// returned whether or not a message is shown.
int32_t PhonebookDB::AddRecord(Pbe& pbe, bool showMessages) {
    if (!CanCall(&pbe)) {
        return kEngineNotLoaded;
    }
    int32_t error = 0;
    if (useWide) {
        m_engine.WideTable()->AddEntry(&m_wideBook, pbe.Wide(), &error);
    } else {
        m_engine.NarrowTable()->AddEntry(&m_narrowBook, pbe.Narrow(), &error);
    }
    if (showMessages) {
        ReportAddRefusal(pbe, error);
    }
    return error;
}

// Only a duplicate and a full book have a notice; other errors reach the user only if the caller
// reports the code.
void PhonebookDB::ReportAddRefusal(const Pbe& pbe, int32_t error) {
    if (error == pb::kErrorDuplicate) {
        ShowDuplicate(pbe, useWide ? IDS_DUPLICATE_ENTRY_TITLE : IDS_DUPLICATE_ENTRY_OLD_BOOK_TITLE,
                      true);
    } else if (error == pb::kErrorBookFull) {
        CQuorvelString text;
        text.Format(LoadText(IDS_PHONEBOOK_FULL), recordLimit);
        ShowNotice(IDS_PHONEBOOK_FULL_TITLE, text, useWide);
    }
}

int32_t PhonebookDB::GetRecord(Pbe& pbe, const CQuorvelString& name,
                               const CQuorvelString& faxNumber, uint16_t id) {
    if (!CanCall(&pbe)) {
        return kEngineNotLoaded;
    }
    int32_t error = 0;
    if (useWide) {
        m_engine.WideTable()->GetEntry(&m_wideBook, pbe.Wide(), name, faxNumber, id, &error);
    } else {
        // The converted texts are temporaries that live until the end of this statement, long
        // enough for the call but not for a pointer kept after it.
        m_engine.NarrowTable()->GetEntry(&m_narrowBook, pbe.Narrow(), CodePageText(name).c_str(),
                                         CodePageText(faxNumber).c_str(), id, &error);
    }
    return error;
}

// error may be null if the caller does not need the result. A duplicate is shown in any case, as a
// message box and not as a notice.
void PhonebookDB::ModifyRecord(uint16_t id, Pbe& pbe, int32_t* error) {
    int32_t result = kEngineNotLoaded;
    if (CanCall(&pbe)) {
        if (useWide) {
            m_engine.WideTable()->ModifyEntry(&m_wideBook, id, pbe.Wide(), &result);
        } else {
            m_engine.NarrowTable()->ModifyEntry(&m_narrowBook, id, pbe.Narrow(), &result);
        }
        if (result == pb::kErrorDuplicate) {
            ShowDuplicate(pbe, IDS_DUPLICATE_ENTRY_TITLE, false);
        }
    }
    if (error != nullptr) {
        *error = result;
    }
}

int32_t PhonebookDB::RemoveRecord(uint16_t id) {
    if (!CanCall(nullptr)) {
        return kEngineNotLoaded;
    }
    int32_t error = 0;
    if (useWide) {
        m_engine.WideTable()->RemoveEntry(&m_wideBook, id, &error);
    } else {
        m_engine.NarrowTable()->RemoveEntry(&m_narrowBook, id, &error);
    }
    return error;
}

bool PhonebookDB::IsFull(uint32_t count, bool showMessages) {
    if (count != recordLimit) {
        return false;
    }
    if (showMessages) {
        CQuorvelString text;
        text.Format(LoadText(IDS_PHONEBOOK_FULL), recordLimit);
        ShowNotice(IDS_PHONEBOOK_FULL_TITLE, text, false);
    }
    return true;
}

// Takes the extra field count from the descriptor, so call it after Open or Create; Close sets
// that count back to 0.
Pbe PhonebookDB::InitPbe() const {
    const int extraFieldCount = useWide ? m_wideBook.extraFieldCount : m_narrowBook.extraFieldCount;
    return Pbe(useWide, extraFieldCount, m_memberRoom);
}

// Call this again after opening another book: FitMemberRoom adjusts the member room of an existing
// PBE, but not its extra fields.
void PhonebookDB::MakeCurrentPbe() {
    if (useWide) {
        m_currentWidePbe = InitPbe();
    } else {
        m_currentNarrowPbe = InitPbe();
    }
}

// For a group the title passed in is replaced by the group title, and the fax number is left out
// of the text.
void PhonebookDB::ShowDuplicate(const Pbe& pbe, UINT entryTitleId, bool asNotice) {
    const CQuorvelString name = PbeName(pbe);
    const CQuorvelString faxNumber = PbeFaxNumber(pbe);
    CQuorvelString text;
    UINT titleId = entryTitleId;
    if (pbe.Type() == pb::kRecordTypeGroup) {
        titleId = IDS_DUPLICATE_GROUP_TITLE;
        text.Format(LoadText(IDS_DUPLICATE_GROUP), name.c_str());
    } else {
        text.Format(LoadText(IDS_DUPLICATE_ENTRY), name.c_str(), faxNumber.c_str());
    }
    if (asNotice) {
        ShowNotice(titleId, text, true);
    } else {
        ShowMessageBox(titleId, text);
    }
}

void PhonebookDB::ShowNotice(UINT titleId, const CQuorvelString& text, bool fallback) {
    m_notice.message = text;
    m_notice.caption = LoadText(titleId);
    m_notice.buttonText = LoadText(IDS_NOTICE_OK_BUTTON);
    TextNoticeBox box(&m_notice, TextNoticeBox::Closing::ButtonOrClose);
    // A result of -1 is taken to mean that the box could not be run. With fallback set, the same
    // text then appears in a plain message box; without it the failure stays silent.
    if (box.Run(m_ownerWindow) == -1 && fallback) {
        MessageBoxW(m_ownerWindow, m_notice.message, m_notice.caption, MB_ICONWARNING);
    }
}

// The reading direction was fixed when this object was constructed, while the title is loaded anew
// for each message.
void PhonebookDB::ShowMessageBox(UINT titleId, const CQuorvelString& text) {
    MessageBeep(MB_ICONWARNING);
    MessageBoxW(m_ownerWindow, text, LoadText(titleId),
                MB_ICONWARNING | (m_isRightToLeft ? MB_RTLREADING : 0));
}

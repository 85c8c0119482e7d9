#include "platform/engine/Engine.h"

#include "platform/engine/BookState.h"
#include "platform/engine/BookText.h"
#include "platform/engine/Crc32.h"
#include "storage/engine/PbEngine.h"

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace pbengine {
namespace {

using format::CommitSlot;
using HeaderBytes = std::array<uint8_t, format::kHeaderReadSize>;

// Books whose state is kept between calls; a handle the program has closed
// simply ages out, so the cache never grows past this.
constexpr size_t kCacheCapacity = 8;
constexpr ULONGLONG kLockTimeoutMs = 10000;
// The log is rewritten as one checkpoint once it holds this much more than
// twice the live records.
constexpr uint64_t kCompactSlack = 64 * 1024;

bool IsUsable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

int32_t ErrorFromSystem(DWORD code) {
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return pb::kErrorAccessDenied;
    case ERROR_INVALID_HANDLE:
        return pb::kErrorBookNotOpen;
    default:
        return pb::kErrorIo;
    }
}

// Positioned I/O through the file pointer: only the engine uses the book's
// handle, and on Wine this is far cheaper than an OVERLAPPED offset on a
// synchronous handle.
bool Seek(HANDLE handle, uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

bool ReadAt(HANDLE handle, uint64_t offset, void* buffer, size_t size, size_t* got) {
    *got = 0;
    if (!Seek(handle, offset)) {
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (*got < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - *got, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(handle, bytes + *got, chunk, &read, nullptr)) {
            return false;
        }
        if (read == 0) {
            break;
        }
        *got += read;
    }
    return true;
}

bool WriteAt(HANDLE handle, uint64_t offset, const void* data, size_t size) {
    if (!Seek(handle, offset)) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool FileSize(HANDLE handle, uint64_t* size) {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handle, &value)) {
        return false;
    }
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

// The byte-range lock that serialises writers (exclusive) against each other
// and against readers that load or extend their state (shared).
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    int32_t Acquire(HANDLE handle, bool exclusive) {
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        const ULONGLONG deadline = GetTickCount64() + kLockTimeoutMs;
        for (int attempt = 0;; ++attempt) {
            OVERLAPPED range = Range();
            if (LockFileEx(handle, flags, 0, 1, 0, &range)) {
                m_handle = handle;
                return pb::kErrorNone;
            }
            const DWORD code = GetLastError();
            if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
                return ErrorFromSystem(code);
            }
            if (GetTickCount64() > deadline) {
                return pb::kErrorLockTimeout;
            }
            // Writers hold the lock for one write and one flush: yield a few
            // times before sleeping.
            if (attempt < 64) {
                SwitchToThread();
            } else {
                Sleep(1);
            }
        }
    }

    void Release() {
        if (m_handle != nullptr) {
            OVERLAPPED range = Range();
            UnlockFileEx(m_handle, 0, 1, 0, &range);
            m_handle = nullptr;
        }
    }

private:
    static OVERLAPPED Range() {
        OVERLAPPED range{};
        range.Offset = static_cast<DWORD>(format::kLockOffset);
        range.OffsetHigh = static_cast<DWORD>(format::kLockOffset >> 32);
        return range;
    }

    HANDLE m_handle = nullptr;
};

struct HeaderView {
    BookLayout layout;
    uint64_t bookId = 0;
    CommitSlot slot{};
    int slotIndex = 0;
    uint64_t maxCommit = 0;
};

int32_t ReadHeader(HANDLE handle, HeaderBytes* bytes, HeaderView* view) {
    size_t got = 0;
    if (!ReadAt(handle, 0, bytes->data(), bytes->size(), &got)) {
        return ErrorFromSystem(GetLastError());
    }
    if (got < bytes->size() ||
        !format::DecodeFileHeader(bytes->data(), got, &view->layout, &view->bookId)) {
        return pb::kErrorNotABook;
    }
    CommitSlot slots[2];
    bool valid[2];
    for (int i = 0; i < 2; ++i) {
        valid[i] =
            format::DecodeSlot(bytes->data() + format::kSlotOffsets[i], view->bookId, &slots[i]);
    }
    if (!valid[0] && !valid[1]) {
        return pb::kErrorNotABook;
    }
    const int newest = valid[0] && (!valid[1] || slots[0].commit >= slots[1].commit) ? 0 : 1;
    view->slot = slots[newest];
    view->slotIndex = newest;
    view->maxCommit = std::max(valid[0] ? slots[0].commit : 0, valid[1] ? slots[1].commit : 0);
    return pb::kErrorNone;
}

struct CachedBook {
    explicit CachedBook(const BookLayout& layout) : state(layout) {}

    HANDLE handle = nullptr;
    HeaderBytes header{};
    uint64_t bookId = 0;
    CommitSlot slot{};
    int slotIndex = 0;
    uint64_t maxCommit = 0;
    uint64_t validEnd = 0; // end of the last intact frame
    uint64_t lastFrameOffset = 0;
    uint64_t lastCommit = 0;
    uint32_t lastCrc = 0;
    uint32_t logCrc = 0; // of the log bytes from the slot's start to validEnd
    uint64_t lastUse = 0;
    BookState state;
};

uint64_t NextCommit(const CachedBook& book) {
    return std::max(book.lastCommit, book.maxCommit) + 1;
}

// Applies the frames of a log piece that starts at the book's valid end, as
// long as each one is intact and continues the chain.
void ApplyLog(CachedBook& book, const uint8_t* data, size_t size) {
    const BookLayout layout = book.state.Layout();
    size_t position = 0;
    while (position < size) {
        Frame frame;
        if (!DecodeFrame(layout, data + position, size - position, &frame)) {
            break;
        }
        const bool first = book.validEnd == book.slot.start;
        if (first ? frame.prevCrc != 0
                  : frame.prevCrc != book.lastCrc || frame.commit <= book.lastCommit) {
            break;
        }
        book.lastFrameOffset = book.validEnd;
        book.validEnd += frame.length;
        book.lastCommit = frame.commit;
        book.lastCrc = frame.crc;
        book.logCrc = Crc32(data + position, frame.length, book.logCrc);
        position += frame.length;
        book.state.Apply(std::move(frame));
    }
}

int32_t ReadLog(HANDLE handle, uint64_t from, uint64_t to, std::vector<uint8_t>* bytes) {
    uint64_t size = 0;
    if (!FileSize(handle, &size)) {
        return ErrorFromSystem(GetLastError());
    }
    to = std::min(to, size);
    bytes->clear();
    if (to <= from) {
        return pb::kErrorNone;
    }
    bytes->resize(static_cast<size_t>(to - from));
    size_t got = 0;
    if (!ReadAt(handle, from, bytes->data(), bytes->size(), &got)) {
        return ErrorFromSystem(GetLastError());
    }
    bytes->resize(got);
    return pb::kErrorNone;
}

class Engine {
public:
    std::mutex& Mutex() { return m_mutex; }

    CachedBook* Find(HANDLE handle) {
        for (auto& book : m_books) {
            if (book->handle == handle) {
                book->lastUse = ++m_clock;
                return book.get();
            }
        }
        return nullptr;
    }

    void Erase(HANDLE handle) {
        std::erase_if(m_books, [handle](const auto& book) { return book->handle == handle; });
    }

    // The state of the book behind the handle as of its latest commit. With
    // lockHeld false, the shared lock is taken whenever the file must be read
    // beyond its header.
    int32_t Acquire(HANDLE handle, bool lockHeld, CachedBook** result) {
        HeaderBytes header;
        HeaderView view;
        int32_t error = ReadHeader(handle, &header, &view);
        CachedBook* book = Find(handle);
        if (error == pb::kErrorNone && book != nullptr && book->header == header) {
            *result = book;
            return pb::kErrorNone;
        }
        FileLock lock;
        if (!lockHeld) {
            error = lock.Acquire(handle, false);
            if (error == pb::kErrorNone) {
                error = ReadHeader(handle, &header, &view);
            }
        }
        if (error != pb::kErrorNone) {
            Erase(handle);
            return error;
        }
        if (book != nullptr && CanExtend(*book, view)) {
            std::vector<uint8_t> log;
            error = ReadLog(handle, book->validEnd, view.slot.end, &log);
            if (error != pb::kErrorNone) {
                Erase(handle);
                return error;
            }
            book->slot = view.slot;
            ApplyLog(*book, log.data(), log.size());
        } else {
            auto loaded = std::make_unique<CachedBook>(view.layout);
            loaded->handle = handle;
            loaded->bookId = view.bookId;
            loaded->slot = view.slot;
            loaded->validEnd = view.slot.start;
            loaded->lastFrameOffset = view.slot.start;
            std::vector<uint8_t> log;
            error = ReadLog(handle, view.slot.start, view.slot.end, &log);
            if (error != pb::kErrorNone) {
                Erase(handle);
                return error;
            }
            ApplyLog(*loaded, log.data(), log.size());
            Erase(handle);
            book = Store(std::move(loaded));
        }
        book->header = header;
        book->slotIndex = view.slotIndex;
        book->maxCommit = view.maxCommit;
        book->lastUse = ++m_clock;
        *result = book;
        return pb::kErrorNone;
    }

    // A book reopened in this process under a new handle takes over the state
    // kept for the old one when the file holds exactly the bytes that state was
    // read from (the program closes a book's handle without telling the
    // engine); checking the log's checksum costs far less than decoding it.
    // Any other state kept under the handle's value is stale: the value was
    // reused for a newly opened file.
    void Adopt(HANDLE handle) {
        HeaderBytes header;
        HeaderView view;
        CachedBook* match = nullptr;
        if (ReadHeader(handle, &header, &view) == pb::kErrorNone) {
            for (auto& book : m_books) {
                if (book->header == header && SameLog(handle, *book)) {
                    match = book.get();
                    break;
                }
            }
        }
        std::erase_if(m_books, [handle, match](const auto& book) {
            return book->handle == handle && book.get() != match;
        });
        if (match != nullptr) {
            match->handle = handle;
        }
    }

private:
    static bool SameLog(HANDLE handle, const CachedBook& book) {
        std::vector<uint8_t> log(static_cast<size_t>(book.validEnd - book.slot.start));
        size_t got = 0;
        return ReadAt(handle, book.slot.start, log.data(), log.size(), &got) && got == log.size() &&
               Crc32(log.data(), log.size()) == book.logCrc;
    }

    static bool CanExtend(const CachedBook& book, const HeaderView& view) {
        return book.bookId == view.bookId && book.state.Layout().kind == view.layout.kind &&
               book.slot.generation == view.slot.generation && book.slot.start == view.slot.start &&
               view.slot.commit > book.slot.commit && view.slot.end >= book.validEnd;
    }

    CachedBook* Store(std::unique_ptr<CachedBook> book) {
        if (m_books.size() >= kCacheCapacity) {
            const auto oldest =
                std::min_element(m_books.begin(), m_books.end(), [](const auto& a, const auto& b) {
                    return a->lastUse < b->lastUse;
                });
            m_books.erase(oldest);
        }
        m_books.push_back(std::move(book));
        return m_books.back().get();
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<CachedBook>> m_books;
    uint64_t m_clock = 0;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void StoreSlotInHeader(CachedBook& book, int index, const CommitSlot& slot) {
    const auto bytes = format::EncodeSlot(slot);
    std::memcpy(book.header.data() + format::kSlotOffsets[index], bytes.data(), bytes.size());
    book.slot = slot;
    book.slotIndex = index;
    book.maxCommit = slot.commit;
}

// Rewrites the log as one checkpoint frame, at the front of the file when the
// dead space there can take it, else after the live log; the other place is
// released by the next compaction.
void Compact(Engine& engine, HANDLE handle, CachedBook& book) {
    const BookState& state = book.state;
    const uint64_t live = state.EncodedSize() + sizeof(format::FrameHeader);
    if (book.validEnd - book.slot.start <= 2 * live + kCompactSlack) {
        return;
    }
    Frame checkpoint;
    checkpoint.checkpoint = true;
    checkpoint.commit = NextCommit(book);
    checkpoint.prevCrc = 0;
    checkpoint.nextId = state.NextId();
    checkpoint.ops.reserve(state.Count());
    for (size_t i = 0; i < state.Count(); ++i) {
        checkpoint.ops.push_back(FrameOp{format::kOpPut, state.At(i)});
    }
    uint32_t crc = 0;
    const std::vector<uint8_t> bytes = EncodeFrame(state.Layout(), checkpoint, &crc);
    const bool atFront = book.slot.start >= format::kDataStart + bytes.size();
    const uint64_t place = atFront ? format::kDataStart : book.validEnd;
    // The checkpoint must be on disk before a slot points at it.
    if (!WriteAt(handle, place, bytes.data(), bytes.size()) || !FlushFileBuffers(handle)) {
        engine.Erase(handle);
        return;
    }
    CommitSlot slot = book.slot;
    slot.commit = checkpoint.commit;
    slot.generation += 1;
    slot.start = place;
    slot.end = place + bytes.size();
    slot.lastFrameCrc = crc;
    const int target = 1 - book.slotIndex;
    const auto slotBytes = format::EncodeSlot(slot);
    if (!WriteAt(handle, format::kSlotOffsets[target], slotBytes.data(), slotBytes.size()) ||
        !FlushFileBuffers(handle)) {
        engine.Erase(handle);
        return;
    }
    StoreSlotInHeader(book, target, slot);
    book.validEnd = slot.end;
    book.lastFrameOffset = place;
    book.lastCommit = checkpoint.commit;
    book.lastCrc = crc;
    book.logCrc = Crc32(bytes.data(), bytes.size());
    if (atFront && Seek(handle, slot.end)) {
        SetEndOfFile(handle);
    }
}

// Appends the frame, then points the older commit slot at it, then flushes:
// the change is durable when this returns 0. A frame that a slot does not
// cover is ignored by every reader, so a crash between the writes loses only
// this change.
int32_t Commit(Engine& engine, HANDLE handle, CachedBook& book, Frame& frame) {
    const BookLayout layout = book.state.Layout();
    frame.commit = NextCommit(book);
    frame.prevCrc = book.validEnd == book.slot.start ? 0 : book.lastCrc;
    uint32_t crc = 0;
    const std::vector<uint8_t> bytes = EncodeFrame(layout, frame, &crc);
    Frame stored;
    if (!DecodeFrame(layout, bytes.data(), bytes.size(), &stored)) {
        return pb::kErrorInvalidArgument;
    }
    if (book.validEnd + bytes.size() - book.slot.start > format::kMaxLogBytes) {
        return pb::kErrorIo;
    }
    if (!WriteAt(handle, book.validEnd, bytes.data(), bytes.size())) {
        const int32_t error = ErrorFromSystem(GetLastError());
        engine.Erase(handle);
        return error;
    }
    CommitSlot slot = book.slot;
    slot.commit = frame.commit;
    slot.end = book.validEnd + bytes.size();
    slot.lastFrameCrc = crc;
    book.state.Apply(std::move(stored));
    slot.nextId = book.state.NextId();
    slot.recordCount = static_cast<uint16_t>(book.state.Count());
    const int target = 1 - book.slotIndex;
    const auto slotBytes = format::EncodeSlot(slot);
    if (!WriteAt(handle, format::kSlotOffsets[target], slotBytes.data(), slotBytes.size()) ||
        !FlushFileBuffers(handle)) {
        const int32_t error = ErrorFromSystem(GetLastError());
        engine.Erase(handle);
        return error;
    }
    StoreSlotInHeader(book, target, slot);
    book.lastFrameOffset = book.validEnd;
    book.validEnd = slot.end;
    book.lastCommit = frame.commit;
    book.lastCrc = crc;
    book.logCrc = Crc32(bytes.data(), bytes.size(), book.logCrc);
    Compact(engine, handle, book);
    return pb::kErrorNone;
}

// Runs one change under the book's exclusive lock on its latest state. The
// change fills the frame's operations; none means there is nothing to write.
template <class Change> int32_t Mutate(HANDLE handle, Change&& change) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    FileLock lock;
    int32_t error = lock.Acquire(handle, true);
    if (error != pb::kErrorNone) {
        return error;
    }
    CachedBook* book = nullptr;
    error = engine.Acquire(handle, true, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    Frame frame;
    frame.nextId = book->state.NextId();
    error = change(*book, frame);
    if (error != pb::kErrorNone || frame.ops.empty()) {
        return error;
    }
    return Commit(engine, handle, *book, frame);
}

// A copy of the record for a caller: member ids only of entries that exist.
RecordImage Export(const BookState& state, const RecordImage& record) {
    RecordImage copy = record;
    std::erase_if(copy.members, [&state](uint16_t id) {
        const RecordImage* member = state.FindById(id);
        return member == nullptr || member->type != pb::kRecordTypeEntry;
    });
    return copy;
}

uint16_t AllocateId(const BookState& state, uint16_t* nextId) {
    // Ids count upwards and are not handed out again until the id space has
    // been used up once, so a stale reference cannot reach a newer record.
    const uint32_t from = state.NextId();
    for (uint32_t id = from; id <= kLastId; ++id) {
        if (IsValidId(id) && state.FindById(id) == nullptr) {
            *nextId = static_cast<uint16_t>(id + 1);
            return static_cast<uint16_t>(id);
        }
    }
    for (uint32_t id = kFirstId; id < from && id <= kLastId; ++id) {
        if (IsValidId(id) && state.FindById(id) == nullptr) {
            *nextId = static_cast<uint16_t>(id + 1);
            return static_cast<uint16_t>(id);
        }
    }
    return 0;
}

// The texts as the book will keep them, so that duplicates are judged on what
// is stored.
void NormaliseTexts(const BookLayout& layout, const RecordImage& from, uint8_t type,
                    RecordImage* to) {
    to->text[kTextName] = StoredForm(layout, from.text[kTextName], kMaxTextUnits[kTextName]);
    for (int i = kTextFax; i < kTextCount; ++i) {
        to->text[i] = type == pb::kRecordTypeEntry
                          ? StoredForm(layout, from.text[i], kMaxTextUnits[i])
                          : std::wstring();
    }
}

const RecordImage* FindByKey(const BookState& state, uint8_t type, const RecordImage& record) {
    return type == pb::kRecordTypeGroup
               ? state.FindGroup(record.text[kTextName])
               : state.FindEntry(record.text[kTextName], record.text[kTextFax]);
}

uint64_t NewBookId() {
    uint64_t id = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&id), sizeof(id),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        id = static_cast<uint64_t>(counter.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 40);
    }
    return id;
}

int32_t OpenError(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
                   code == ERROR_WRITE_PROTECT
               ? pb::kErrorAccessDenied
               : pb::kErrorCannotOpen;
}

} // namespace

int32_t CreateBook(const wchar_t* path, BookKind kind, HANDLE* handle, BookLayout* layout) {
    *handle = INVALID_HANDLE_VALUE;
    if (path == nullptr || *path == L'\0') {
        return pb::kErrorInvalidArgument;
    }
    BookHandle file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return OpenError(GetLastError());
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return pb::kErrorCannotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    FileLock lock;
    int32_t error = lock.Acquire(file.Get(), true);
    if (error != pb::kErrorNone) {
        return error;
    }
    const BookLayout newLayout = LayoutFor(kind);
    const uint64_t bookId = NewBookId();
    std::vector<uint8_t> bytes(format::kDataStart, 0);
    const auto header = format::EncodeFileHeader(newLayout, bookId);
    std::memcpy(bytes.data(), header.data(), header.size());
    CommitSlot slot{};
    slot.nextId = kFirstId;
    slot.bookId = bookId;
    slot.generation = 1;
    slot.start = format::kDataStart;
    slot.end = format::kDataStart;
    const auto slotBytes = format::EncodeSlot(slot);
    std::memcpy(bytes.data() + format::kSlotOffsets[0], slotBytes.data(), slotBytes.size());
    if (!Seek(file.Get(), 0) || !SetEndOfFile(file.Get()) ||
        !WriteAt(file.Get(), 0, bytes.data(), bytes.size()) || !FlushFileBuffers(file.Get())) {
        return ErrorFromSystem(GetLastError());
    }
    engine.Erase(file.Get());
    CachedBook* book = nullptr;
    error = engine.Acquire(file.Get(), true, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    lock.Release();
    *layout = book->state.Layout();
    *handle = file.Release();
    return pb::kErrorNone;
}

int32_t OpenBook(const wchar_t* path, int32_t mode, HANDLE* handle, BookLayout* layout) {
    *handle = INVALID_HANDLE_VALUE;
    if (path == nullptr || *path == L'\0' || (mode != 0 && mode != 1)) {
        return pb::kErrorInvalidArgument;
    }
    if (mode == 0) {
        // Windows refuses write access to a read-only file anyway; checking
        // here keeps that true where the file system would not (a privileged
        // user on another system).
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            return pb::kErrorAccessDenied;
        }
    }
    const DWORD access = mode == 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    BookHandle file(CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return OpenError(GetLastError());
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return pb::kErrorNotABook;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    engine.Adopt(file.Get());
    CachedBook* book = nullptr;
    const int32_t error = engine.Acquire(file.Get(), false, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    *layout = book->state.Layout();
    *handle = file.Release();
    return pb::kErrorNone;
}

bool FindNextRecord(HANDLE handle, const std::vector<std::wstring>& pieces, uint16_t* cursor,
                    int32_t* done, RecordImage* record, int32_t* error) {
    *error = pb::kErrorNone;
    const bool first = *cursor == pb::kCursorBeforeFirst;
    if (!first && *done != 0) {
        return false;
    }
    if (!IsUsable(handle)) {
        *error = pb::kErrorBookNotOpen;
        *done = 1;
        return false;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    CachedBook* book = first ? nullptr : engine.Find(handle);
    if (book == nullptr) {
        *error = engine.Acquire(handle, false, &book);
        if (*error != pb::kErrorNone) {
            *done = 1;
            return false;
        }
    }
    const BookState& state = book->state;
    const size_t count = state.Count();
    size_t position = first ? 0 : *cursor;
    while (position < count && !state.Matches(position, pieces)) {
        ++position;
    }
    if (position >= count) {
        *cursor = static_cast<uint16_t>(count);
        *done = 1;
        return false;
    }
    *record = Export(state, state.At(position));
    // The cursor points at the next match, so that done is known now and the
    // walk looks at every record once.
    size_t next = position + 1;
    while (next < count && !state.Matches(next, pieces)) {
        ++next;
    }
    *cursor = static_cast<uint16_t>(next);
    *done = next >= count ? 1 : 0;
    return true;
}

int32_t GetRecord(HANDLE handle, const std::wstring& name, const std::wstring& fax, uint16_t id,
                  RecordImage* record) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    CachedBook* book = nullptr;
    const int32_t error = engine.Acquire(handle, false, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    const BookState& state = book->state;
    const BookLayout& layout = state.Layout();
    const RecordImage* found = nullptr;
    if (id != pb::kNoId) {
        found = state.FindById(id);
    } else {
        const std::wstring storedName = StoredForm(layout, name, kMaxTextUnits[kTextName]);
        const std::wstring storedFax = StoredForm(layout, fax, kMaxTextUnits[kTextFax]);
        if (storedFax.empty()) {
            found = state.FindGroup(storedName);
            // A group's name may come in its bracketed list form.
            if (found == nullptr && storedName.size() > 2 && storedName.front() == L'[' &&
                storedName.back() == L']') {
                found = state.FindGroup(storedName.substr(1, storedName.size() - 2));
            }
        }
        if (found == nullptr) {
            found = state.FindEntry(storedName, storedFax);
        }
    }
    if (found == nullptr) {
        return pb::kErrorNotFound;
    }
    *record = Export(state, *found);
    return pb::kErrorNone;
}

int32_t AddRecord(HANDLE handle, RecordImage* record) {
    if (record == nullptr ||
        (record->type != pb::kRecordTypeEntry && record->type != pb::kRecordTypeGroup)) {
        return pb::kErrorInvalidArgument;
    }
    return Mutate(handle, [record](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const BookLayout& layout = state.Layout();
        RecordImage image;
        image.type = record->type;
        NormaliseTexts(layout, *record, image.type, &image);
        if (image.text[kTextName].empty()) {
            return pb::kErrorInvalidArgument;
        }
        if (FindByKey(state, image.type, image) != nullptr) {
            return pb::kErrorDuplicate;
        }
        if (state.Count() >= layout.recordLimit) {
            return pb::kErrorBookFull;
        }
        if (image.type == pb::kRecordTypeGroup) {
            for (uint16_t member : record->members) {
                const RecordImage* entry = state.FindById(member);
                if (entry != nullptr && entry->type == pb::kRecordTypeEntry &&
                    std::find(image.members.begin(), image.members.end(), member) ==
                        image.members.end()) {
                    image.members.push_back(member);
                }
            }
        }
        image.id = AllocateId(state, &frame.nextId);
        if (image.id == 0) {
            return pb::kErrorBookFull;
        }
        image.order = NextCommit(book);
        record->id = image.id;
        frame.ops.push_back(FrameOp{format::kOpPut, std::move(image)});
        return pb::kErrorNone;
    });
}

int32_t ModifyRecord(HANDLE handle, uint16_t id, const RecordImage& record) {
    return Mutate(handle, [id, &record](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const RecordImage* existing = state.FindById(id);
        if (existing == nullptr) {
            return pb::kErrorNotFound;
        }
        // The kind of a record and a group's members stay; members change
        // through AddToGroup and RemoveFromGroup only.
        RecordImage image = *existing;
        NormaliseTexts(state.Layout(), record, image.type, &image);
        if (image.text[kTextName].empty()) {
            return pb::kErrorInvalidArgument;
        }
        const RecordImage* holder = FindByKey(state, image.type, image);
        if (holder != nullptr && holder->id != id) {
            return pb::kErrorDuplicate;
        }
        if (image.text != existing->text) {
            frame.ops.push_back(FrameOp{format::kOpPut, std::move(image)});
        }
        return pb::kErrorNone;
    });
}

int32_t RemoveRecord(HANDLE handle, uint16_t id) {
    return Mutate(handle, [id](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const RecordImage* existing = state.FindById(id);
        if (existing == nullptr) {
            return pb::kErrorNotFound;
        }
        frame.ops.push_back(FrameOp{format::kOpRemove, RecordImage{}});
        frame.ops.back().record.id = id;
        if (existing->type == pb::kRecordTypeEntry) {
            // The entry leaves every group in the same commit.
            for (size_t i = 0; i < state.Count(); ++i) {
                const RecordImage& group = state.At(i);
                if (group.type == pb::kRecordTypeGroup &&
                    std::find(group.members.begin(), group.members.end(), id) !=
                        group.members.end()) {
                    RecordImage changed = group;
                    std::erase(changed.members, id);
                    frame.ops.push_back(FrameOp{format::kOpPut, std::move(changed)});
                }
            }
        }
        return pb::kErrorNone;
    });
}

int32_t AddMember(HANDLE handle, uint16_t groupId, uint16_t entryId) {
    return Mutate(handle, [groupId, entryId](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const RecordImage* group = state.FindById(groupId);
        const RecordImage* entry = state.FindById(entryId);
        if (group == nullptr || entry == nullptr) {
            return pb::kErrorNotFound;
        }
        if (group->type != pb::kRecordTypeGroup || entry->type != pb::kRecordTypeEntry) {
            return pb::kErrorWrongType;
        }
        if (std::find(group->members.begin(), group->members.end(), entryId) !=
            group->members.end()) {
            return pb::kErrorNone;
        }
        if (group->members.size() >= state.Layout().recordLimit) {
            return pb::kErrorBookFull;
        }
        RecordImage changed = *group;
        changed.members.push_back(entryId);
        frame.ops.push_back(FrameOp{format::kOpPut, std::move(changed)});
        return pb::kErrorNone;
    });
}

int32_t RemoveMember(HANDLE handle, uint16_t groupId, uint16_t entryId) {
    return Mutate(handle, [groupId, entryId](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const RecordImage* group = state.FindById(groupId);
        if (group == nullptr) {
            return pb::kErrorNotFound;
        }
        if (group->type != pb::kRecordTypeGroup) {
            return pb::kErrorWrongType;
        }
        if (std::find(group->members.begin(), group->members.end(), entryId) ==
            group->members.end()) {
            return pb::kErrorNone;
        }
        RecordImage changed = *group;
        std::erase(changed.members, entryId);
        frame.ops.push_back(FrameOp{format::kOpPut, std::move(changed)});
        return pb::kErrorNone;
    });
}

int32_t InspectCommit(HANDLE handle, CommitExtent* extent) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    CachedBook* book = nullptr;
    const int32_t error = engine.Acquire(handle, false, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    extent->lastFrameOffset = book->lastFrameOffset;
    extent->end = book->validEnd;
    extent->slotOffset = format::kSlotOffsets[book->slotIndex];
    return pb::kErrorNone;
}

} // namespace pbengine

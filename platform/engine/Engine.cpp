#include "platform/engine/Engine.h"

#include "platform/engine/BookState.h"
#include "platform/engine/BookText.h"
#include "storage/engine/PbEngine.h"

#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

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

// The byte-range lock that serialises writers (exclusive) against each other
// and against readers that load or extend their state (shared).
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            Release();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }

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

// What the file system says about the file: which file it is (its index on
// its volume), and its size and last write time. Any write changes the last
// two, so a state checked against the file with the same stamp and the same
// commit slots needs no second look at the log. The volume is left out: asking
// for it costs a hundred times more than the rest on some systems, and a file
// on another volume that matches in everything checked holds the same state.
struct FileStamp {
    uint64_t index = 0;
    uint64_t size = 0;
    uint64_t lastWrite = 0;

    bool operator==(const FileStamp&) const = default;
};

bool ReadFileIndex(HANDLE handle, uint64_t* index) {
    IO_STATUS_BLOCK status{};
    FILE_INTERNAL_INFORMATION info{};
    if (NtQueryInformationFile(handle, &status, &info, sizeof(info), FileInternalInformation) !=
        0) {
        return false;
    }
    *index = static_cast<uint64_t>(info.IndexNumber.QuadPart);
    return true;
}

// The size and write time; the index stays as it is, since a handle's file
// never changes.
bool ReadStamp(HANDLE handle, FileStamp* stamp) {
    LARGE_INTEGER size;
    FILETIME lastWrite;
    if (!GetFileSizeEx(handle, &size) || !GetFileTime(handle, nullptr, nullptr, &lastWrite)) {
        stamp->size = 0;
        stamp->lastWrite = 0;
        return false;
    }
    stamp->size = static_cast<uint64_t>(size.QuadPart);
    stamp->lastWrite = (uint64_t{lastWrite.dwHighDateTime} << 32) | lastWrite.dwLowDateTime;
    return true;
}

struct CachedBook {
    explicit CachedBook(const BookLayout& layout) : state(layout) {}
    explicit CachedBook(BookState&& emptied) : state(std::move(emptied)) {}

    HANDLE handle = nullptr;
    HeaderBytes header{};
    FileStamp stamp; // as of the last time the state was checked against the file
    uint64_t bookId = 0;
    CommitSlot slot{};
    int slotIndex = 0;
    uint64_t maxCommit = 0;
    uint64_t validEnd = 0; // end of the last intact frame
    uint64_t lastFrameOffset = 0;
    uint64_t lastCommit = 0;
    uint32_t lastCrc = 0;
    uint64_t lastUse = 0;
    // Whether the slot in force is known to be on the disk (this process
    // flushed it), and whether this process has written since its last flush
    // (inside a batch). Neither is known of a state read from the file.
    bool slotDurable = false;
    bool dirty = false;
    BookState state; // holds the log bytes from the slot's start to validEnd
};

uint64_t NextCommit(const CachedBook& book) {
    return std::max(book.lastCommit, book.maxCommit) + 1;
}

// Applies the frames of a log piece that starts at the book's valid end, as
// long as each one is intact and continues the chain.
void ApplyLog(CachedBook& book, std::vector<uint8_t>&& bytes) {
    const BookLayout layout = book.state.Layout();
    size_t position = book.state.AppendLog(std::move(bytes));
    const std::vector<uint8_t>& log = book.state.Log();
    FrameInfo frame;
    std::vector<OpRef> ops;
    while (position < log.size()) {
        if (!ParseFrame(layout, log.data() + position, log.size() - position, &frame, &ops)) {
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
        book.state.ApplyFrame(position, frame, ops);
        position += frame.length;
    }
    book.state.TrimLog(position);
}

int32_t ReadLog(HANDLE handle, uint64_t from, uint64_t to, uint64_t size,
                std::vector<uint8_t>* bytes) {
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

// How much of the log's end a book reopened in this process is compared
// against: the newest frames, whose checksums chain back to the older ones.
constexpr uint64_t kTailCheckBytes = 4096;

// Whether the file still holds the end of the log the state was read from:
// not cut short, and the last bytes (and the last frame's header, which holds
// its checksum) as they were.
bool TailIntact(HANDLE handle, const CachedBook& book, const FileStamp& stamp) {
    if (stamp.size < book.validEnd) {
        return false;
    }
    const std::vector<uint8_t>& log = book.state.Log();
    const uint64_t start = book.slot.start;
    const auto same = [&](uint64_t from, uint64_t to) {
        std::vector<uint8_t> bytes(static_cast<size_t>(to - from));
        size_t got = 0;
        return ReadAt(handle, from, bytes.data(), bytes.size(), &got) && got == bytes.size() &&
               std::equal(bytes.begin(), bytes.end(),
                          log.begin() + static_cast<std::ptrdiff_t>(from - start));
    };
    const uint64_t tail = book.validEnd - std::min(kTailCheckBytes, book.validEnd - start);
    if (tail > book.lastFrameOffset &&
        !same(book.lastFrameOffset, book.lastFrameOffset + sizeof(format::FrameHeader))) {
        return false;
    }
    return tail == book.validEnd || same(tail, book.validEnd);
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
        for (auto at = m_books.begin(); at != m_books.end();) {
            if ((*at)->handle == handle) {
                Recycle(std::move(*at));
                at = m_books.erase(at);
            } else {
                ++at;
            }
        }
    }

    // The state of the book behind the handle as of its latest commit. A kept
    // state is used when the commit slots read the same and the file is the
    // same file, untouched since the state was checked. With lockHeld false,
    // the shared lock is taken whenever the file must be read beyond its
    // header.
    int32_t Acquire(HANDLE handle, bool lockHeld, CachedBook** result) {
        // A batch of this process holds the write lock: no one else changes
        // the book until it ends.
        if (FindBatch(handle) != nullptr) {
            if (CachedBook* kept = Find(handle)) {
                *result = kept;
                return pb::kErrorNone;
            }
        }
        HeaderBytes header;
        HeaderView view;
        FileStamp stamp;
        int32_t error = ReadHeader(handle, &header, &view);
        CachedBook* book = Find(handle);
        if (book != nullptr) {
            stamp.index = book->stamp.index;
        }
        if (error == pb::kErrorNone && book != nullptr && book->header == header &&
            ReadStamp(handle, &stamp) && stamp == book->stamp) {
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
        if (error == pb::kErrorNone &&
            (!ReadStamp(handle, &stamp) ||
             (book == nullptr && !ReadFileIndex(handle, &stamp.index)))) {
            error = ErrorFromSystem(GetLastError());
        }
        if (error != pb::kErrorNone) {
            Erase(handle);
            return error;
        }
        if (book != nullptr && CanExtend(*book, view, stamp)) {
            std::vector<uint8_t> log;
            error = ReadLog(handle, book->validEnd, view.slot.end, stamp.size, &log);
            if (error != pb::kErrorNone) {
                Erase(handle);
                return error;
            }
            book->slot = view.slot;
            book->slotDurable = false;
            book->dirty = false;
            ApplyLog(*book, std::move(log));
        } else {
            // Anything else (a new generation, or bytes changed under a state
            // whose slots did not) is read from the start of the log.
            std::unique_ptr<CachedBook> loaded =
                Fresh(view.layout, view.slot.end - view.slot.start);
            loaded->handle = handle;
            loaded->bookId = view.bookId;
            loaded->slot = view.slot;
            loaded->validEnd = view.slot.start;
            loaded->lastFrameOffset = view.slot.start;
            loaded->state.Reserve(view.slot.recordCount);
            std::vector<uint8_t> log = loaded->state.TakeLog();
            error = ReadLog(handle, view.slot.start, view.slot.end, stamp.size, &log);
            if (error != pb::kErrorNone) {
                Recycle(std::move(loaded));
                Erase(handle);
                return error;
            }
            ApplyLog(*loaded, std::move(log));
            Erase(handle);
            book = Store(std::move(loaded));
        }
        book->header = header;
        book->stamp = stamp;
        book->slotIndex = view.slotIndex;
        book->maxCommit = view.maxCommit;
        book->lastUse = ++m_clock;
        *result = book;
        return pb::kErrorNone;
    }

    // A book reopened in this process under a new handle takes over the state
    // kept for the old one (the program closes a book's handle without telling
    // the engine) when it is the same file, with the same commit slots,
    // untouched since, and ending in the same bytes. Any other state kept
    // under the handle's value is stale: the value was reused for a newly
    // opened file.
    void Adopt(HANDLE handle) {
        HeaderBytes header;
        HeaderView view;
        FileStamp stamp;
        CachedBook* match = nullptr;
        if (ReadHeader(handle, &header, &view) == pb::kErrorNone && ReadStamp(handle, &stamp) &&
            ReadFileIndex(handle, &stamp.index)) {
            for (auto& book : m_books) {
                if (book->header == header && book->stamp == stamp &&
                    TailIntact(handle, *book, stamp)) {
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
            match->slotDurable = false;
            match->dirty = false;
        }
        DropBatch(handle);
    }

    // The batch running on the handle, or null.
    struct Batch {
        HANDLE handle = nullptr;
        int depth = 0;
        FileLock lock;
    };
    Batch* FindBatch(HANDLE handle) {
        for (auto& batch : m_batches) {
            if (batch->handle == handle) {
                return batch.get();
            }
        }
        return nullptr;
    }
    Batch* StartBatch(HANDLE handle) {
        m_batches.push_back(std::make_unique<Batch>());
        m_batches.back()->handle = handle;
        return m_batches.back().get();
    }
    // A handle value given out again belongs to a new file: a batch left on
    // the old one (whose lock went with its handle) is forgotten.
    void DropBatch(HANDLE handle) {
        std::erase_if(m_batches, [handle](const auto& batch) { return batch->handle == handle; });
    }

private:
    // Frames appended in the same generation are read on their own; the
    // bytes already read must still be there.
    static bool CanExtend(const CachedBook& book, const HeaderView& view, const FileStamp& stamp) {
        return book.stamp.index == stamp.index && stamp.size >= book.validEnd &&
               book.bookId == view.bookId && book.state.Layout().kind == view.layout.kind &&
               book.slot.generation == view.slot.generation && book.slot.start == view.slot.start &&
               view.slot.commit > book.slot.commit && view.slot.end >= book.validEnd;
    }

    CachedBook* Store(std::unique_ptr<CachedBook> book) {
        if (m_books.size() >= kCacheCapacity) {
            const auto oldest =
                std::min_element(m_books.begin(), m_books.end(), [](const auto& a, const auto& b) {
                    return a->lastUse < b->lastUse;
                });
            Recycle(std::move(*oldest));
            m_books.erase(oldest);
        }
        m_books.push_back(std::move(book));
        return m_books.back().get();
    }

    // A state no longer kept lends its memory to the next book read: fresh
    // pages cost far more than reading the book into pages already in use.
    void Recycle(std::unique_ptr<CachedBook> book) {
        if (book != nullptr &&
            (m_spare == nullptr || book->state.LogCapacity() >= m_spare->state.LogCapacity())) {
            m_spare = std::move(book);
        }
    }

    // The spare goes to a book whose log fits it well, so that small books do
    // not take the memory a large one will need again.
    std::unique_ptr<CachedBook> Fresh(const BookLayout& layout, uint64_t logSize) {
        if (m_spare == nullptr || logSize > m_spare->state.LogCapacity() ||
            logSize * 2 < m_spare->state.LogCapacity()) {
            return std::make_unique<CachedBook>(layout);
        }
        std::unique_ptr<CachedBook> book = std::move(m_spare);
        BookState state = std::move(book->state);
        state.Reset(layout);
        *book = CachedBook(std::move(state));
        return book;
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<CachedBook>> m_books;
    std::vector<std::unique_ptr<Batch>> m_batches;
    std::unique_ptr<CachedBook> m_spare;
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
    // The checkpoint's own writes are flushed step by step; what a batch has
    // written before goes to the disk first.
    if (book.dirty) {
        if (!FlushFileBuffers(handle)) {
            engine.Erase(handle);
            return;
        }
        book.dirty = false;
        book.slotDurable = true;
    }
    Frame checkpoint;
    checkpoint.checkpoint = true;
    checkpoint.commit = NextCommit(book);
    checkpoint.prevCrc = 0;
    checkpoint.nextId = state.NextId();
    // The records' operations are copied as they are stored: nothing to encode.
    std::vector<uint8_t> bytes = state.CheckpointBytes();
    const uint32_t crc = SealFrame(bytes, checkpoint, static_cast<uint32_t>(state.Count()));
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
    book.slotDurable = true;
    if (atFront && Seek(handle, slot.end)) {
        SetEndOfFile(handle);
    }
    // The new generation's state is read from the checkpoint just written.
    const size_t records = state.Count();
    book.state.Reset(book.state.Layout());
    book.validEnd = slot.start;
    book.lastFrameOffset = slot.start;
    ApplyLog(book, std::move(bytes));
    if (book.validEnd != slot.end || book.state.Count() != records) {
        engine.Erase(handle);
    }
}

// Appends the frame, then points the commit slot not in force at it, then
// flushes (outside a batch): the change is durable when this returns 0. A
// frame that a slot does not cover is ignored by every reader, so a crash
// between the writes loses only this change. Inside a batch the slot written
// since the last flush is written again, so that the flushed one stays intact.
int32_t Commit(Engine& engine, HANDLE handle, CachedBook& book, Frame& frame, bool flush) {
    const BookLayout layout = book.state.Layout();
    // A slot in force that no flush is known to have covered (its writer may
    // have died before flushing) is made durable before the other one, the
    // fall-back, is overwritten.
    if (!book.slotDurable && !book.dirty) {
        if (!FlushFileBuffers(handle)) {
            const int32_t error = ErrorFromSystem(GetLastError());
            engine.Erase(handle);
            return error;
        }
        book.slotDurable = true;
    }
    frame.commit = NextCommit(book);
    frame.prevCrc = book.validEnd == book.slot.start ? 0 : book.lastCrc;
    uint32_t crc = 0;
    std::vector<uint8_t> bytes = EncodeFrame(layout, frame, &crc);
    FrameInfo stored;
    std::vector<OpRef> ops;
    if (!ParseFrame(layout, bytes.data(), bytes.size(), &stored, &ops)) {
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
    book.state.ApplyFrame(book.state.AppendLog(std::move(bytes)), stored, ops);
    slot.nextId = book.state.NextId();
    slot.recordCount = static_cast<uint16_t>(book.state.Count());
    const int target = book.dirty ? book.slotIndex : 1 - book.slotIndex;
    const auto slotBytes = format::EncodeSlot(slot);
    if (!WriteAt(handle, format::kSlotOffsets[target], slotBytes.data(), slotBytes.size()) ||
        (flush && !FlushFileBuffers(handle))) {
        const int32_t error = ErrorFromSystem(GetLastError());
        engine.Erase(handle);
        return error;
    }
    StoreSlotInHeader(book, target, slot);
    book.dirty = !flush;
    book.slotDurable = flush;
    book.lastFrameOffset = book.validEnd;
    book.validEnd = slot.end;
    book.lastCommit = frame.commit;
    book.lastCrc = crc;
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
    // Inside a batch the batch holds the lock.
    const bool inBatch = engine.FindBatch(handle) != nullptr;
    FileLock lock;
    int32_t error = inBatch ? pb::kErrorNone : lock.Acquire(handle, true);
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
    error = Commit(engine, handle, *book, frame, !inBatch);
    // The state now matches the file as this change left it; a failed change
    // has dropped the state already. A batch takes the file's stamp at its end.
    if (error == pb::kErrorNone && !inBatch && engine.Find(handle) == book) {
        ReadStamp(handle, &book->stamp);
    }
    return error;
}

// A copy of the record for a caller: member ids only of entries that exist.
RecordImage Export(const BookState& state, size_t position) {
    RecordImage copy = state.ImageAt(position);
    std::erase_if(copy.members, [&state](uint16_t id) {
        const size_t member = state.FindById(id);
        return member == BookState::kNotFound || state.TypeAt(member) != pb::kRecordTypeEntry;
    });
    return copy;
}

uint16_t AllocateId(const BookState& state, uint16_t* nextId) {
    // Ids count upwards and are not handed out again until the id space has
    // been used up once, so a stale reference cannot reach a newer record.
    const uint32_t from = state.NextId();
    for (uint32_t id = from; id <= kLastId; ++id) {
        if (IsValidId(id) && state.FindById(id) == BookState::kNotFound) {
            *nextId = static_cast<uint16_t>(id + 1);
            return static_cast<uint16_t>(id);
        }
    }
    for (uint32_t id = kFirstId; id < from && id <= kLastId; ++id) {
        if (IsValidId(id) && state.FindById(id) == BookState::kNotFound) {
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

size_t FindByKey(const BookState& state, uint8_t type, const RecordImage& record) {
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
    engine.DropBatch(file.Get());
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
    *record = Export(state, position);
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
    size_t found = BookState::kNotFound;
    if (id != pb::kNoId) {
        found = state.FindById(id);
    } else {
        const std::wstring storedName = StoredForm(layout, name, kMaxTextUnits[kTextName]);
        const std::wstring storedFax = StoredForm(layout, fax, kMaxTextUnits[kTextFax]);
        if (storedFax.empty()) {
            found = state.FindGroup(storedName);
            // A group's name may come in its bracketed list form.
            if (found == BookState::kNotFound && storedName.size() > 2 &&
                storedName.front() == L'[' && storedName.back() == L']') {
                found = state.FindGroup(storedName.substr(1, storedName.size() - 2));
            }
        }
        if (found == BookState::kNotFound) {
            found = state.FindEntry(storedName, storedFax);
        }
    }
    if (found == BookState::kNotFound) {
        return pb::kErrorNotFound;
    }
    *record = Export(state, found);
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
        if (FindByKey(state, image.type, image) != BookState::kNotFound) {
            return pb::kErrorDuplicate;
        }
        if (state.Count() >= layout.recordLimit) {
            return pb::kErrorBookFull;
        }
        if (image.type == pb::kRecordTypeGroup) {
            for (uint16_t member : record->members) {
                const size_t entry = state.FindById(member);
                if (entry != BookState::kNotFound && state.TypeAt(entry) == pb::kRecordTypeEntry &&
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
        const size_t existing = state.FindById(id);
        if (existing == BookState::kNotFound) {
            return pb::kErrorNotFound;
        }
        // The kind of a record and a group's members stay; members change
        // through AddToGroup and RemoveFromGroup only.
        RecordImage image = state.ImageAt(existing);
        const std::array<std::wstring, kTextCount> before = image.text;
        NormaliseTexts(state.Layout(), record, image.type, &image);
        if (image.text[kTextName].empty()) {
            return pb::kErrorInvalidArgument;
        }
        const size_t holder = FindByKey(state, image.type, image);
        if (holder != BookState::kNotFound && holder != existing) {
            return pb::kErrorDuplicate;
        }
        if (image.text != before) {
            frame.ops.push_back(FrameOp{format::kOpPut, std::move(image)});
        }
        return pb::kErrorNone;
    });
}

int32_t RemoveRecord(HANDLE handle, uint16_t id) {
    return Mutate(handle, [id](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const size_t existing = state.FindById(id);
        if (existing == BookState::kNotFound) {
            return pb::kErrorNotFound;
        }
        frame.ops.push_back(FrameOp{format::kOpRemove, RecordImage{}});
        frame.ops.back().record.id = id;
        if (state.TypeAt(existing) == pb::kRecordTypeEntry) {
            // The entry leaves every group in the same commit.
            for (size_t i = 0; i < state.Count(); ++i) {
                if (state.TypeAt(i) == pb::kRecordTypeGroup && state.HasMember(i, id)) {
                    RecordImage changed = state.ImageAt(i);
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
        const size_t group = state.FindById(groupId);
        const size_t entry = state.FindById(entryId);
        if (group == BookState::kNotFound || entry == BookState::kNotFound) {
            return pb::kErrorNotFound;
        }
        if (state.TypeAt(group) != pb::kRecordTypeGroup ||
            state.TypeAt(entry) != pb::kRecordTypeEntry) {
            return pb::kErrorWrongType;
        }
        if (state.HasMember(group, entryId)) {
            return pb::kErrorNone;
        }
        if (state.MemberCountAt(group) >= state.Layout().recordLimit) {
            return pb::kErrorBookFull;
        }
        RecordImage changed = state.ImageAt(group);
        changed.members.push_back(entryId);
        frame.ops.push_back(FrameOp{format::kOpPut, std::move(changed)});
        return pb::kErrorNone;
    });
}

int32_t RemoveMember(HANDLE handle, uint16_t groupId, uint16_t entryId) {
    return Mutate(handle, [groupId, entryId](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const size_t group = state.FindById(groupId);
        if (group == BookState::kNotFound) {
            return pb::kErrorNotFound;
        }
        if (state.TypeAt(group) != pb::kRecordTypeGroup) {
            return pb::kErrorWrongType;
        }
        if (!state.HasMember(group, entryId)) {
            return pb::kErrorNone;
        }
        RecordImage changed = state.ImageAt(group);
        std::erase(changed.members, entryId);
        frame.ops.push_back(FrameOp{format::kOpPut, std::move(changed)});
        return pb::kErrorNone;
    });
}

int32_t BeginBatch(HANDLE handle) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    if (Engine::Batch* batch = engine.FindBatch(handle)) {
        ++batch->depth;
        return pb::kErrorNone;
    }
    FileLock lock;
    int32_t error = lock.Acquire(handle, true);
    if (error != pb::kErrorNone) {
        return error;
    }
    // The book must be one this engine can write before the lock is kept.
    CachedBook* book = nullptr;
    error = engine.Acquire(handle, true, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    Engine::Batch* batch = engine.StartBatch(handle);
    batch->depth = 1;
    batch->lock = std::move(lock);
    return pb::kErrorNone;
}

int32_t EndBatch(HANDLE handle) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    Engine::Batch* batch = engine.FindBatch(handle);
    if (batch == nullptr) {
        return pb::kErrorInvalidArgument;
    }
    if (--batch->depth > 0) {
        return pb::kErrorNone;
    }
    int32_t error = pb::kErrorNone;
    CachedBook* book = engine.Find(handle);
    if (book != nullptr) {
        ReadStamp(handle, &book->stamp);
    }
    if (book == nullptr || book->dirty) {
        // Whatever the batch wrote goes to the disk now; a state dropped on
        // the way may have left writes behind, so it is flushed as well.
        if (FlushFileBuffers(handle)) {
            if (book != nullptr) {
                book->dirty = false;
                book->slotDurable = true;
            }
        } else {
            error = ErrorFromSystem(GetLastError());
            engine.Erase(handle);
        }
    }
    engine.DropBatch(handle);
    return error;
}

void Forget(HANDLE handle) noexcept {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Mutex());
    engine.Erase(handle);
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

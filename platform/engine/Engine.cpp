#include "platform/engine/Engine.h"

#include "platform/engine/BookState.h"
#include "platform/engine/BookText.h"
#include "platform/engine/FileIo.h"
#include "storage/engine/PbEngine.h"

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

namespace pbengine {
namespace {

using format::CommitSlot;
using HeaderBytes = std::array<uint8_t, format::kHeaderReadSize>;

// Books whose state is kept between calls; a handle the program has closed
// simply ages out, so the cache never grows past this.
constexpr size_t kCacheCapacity = 8;
// Walks kept at once; a program walks one book at a time.
constexpr size_t kWalkCapacity = 16;
constexpr ULONGLONG kLockTimeoutMs = 10000;
// The log is rewritten as one checkpoint once it holds this much more than
// twice the live records.
constexpr uint64_t kCompactSlack = 64 * 1024;
// The smallest unit a disk reads: a bad one ends what is read of the log.
constexpr size_t kSectorSize = 512;
// How far a batch's file grows ahead of its log: the first step, doubled at
// each later one up to the largest. The first step takes a full book's adds
// with every field filled (about 560 KB): each later step maps the file again
// and moves the state's copy of the log to a larger block of fresh memory.
constexpr uint64_t kFirstGrowth = 1024 * 1024;
constexpr uint64_t kLargestGrowth = 16 * 1024 * 1024;
// The zeros written ahead of a batch's copies go out this many bytes a write;
// outside a batch the file grows ahead of the log by one such piece.
constexpr size_t kZeroPiece = 64 * 1024;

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

int32_t LastError() {
    return ErrorFromSystem(GetLastError());
}

FileIo& Io() {
    return CurrentFileIo();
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
        const ULONGLONG deadline = GetTickCount64() + kLockTimeoutMs;
        for (int attempt = 0;; ++attempt) {
            if (Io().TryLock(handle, exclusive)) {
                m_handle = handle;
                return pb::kErrorNone;
            }
            const DWORD code = GetLastError();
            if (code != ERROR_LOCK_VIOLATION) {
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
            Io().Unlock(m_handle);
            m_handle = nullptr;
        }
    }

private:
    HANDLE m_handle = nullptr;
};

// Reads what the file holds from offset on. A read the disk fails is read
// again sector by sector up to the first bad one: the bytes end there, as
// they would at the file's end. False only when not even the first sector
// could be read.
bool ReadSpan(HANDLE handle, uint64_t offset, uint8_t* buffer, size_t size, size_t* got) {
    if (Io().Read(handle, offset, buffer, size, got)) {
        return true;
    }
    const DWORD code = GetLastError();
    *got = 0;
    while (*got < size) {
        const size_t chunk =
            std::min<size_t>(size - *got, kSectorSize - (offset + *got) % kSectorSize);
        size_t piece = 0;
        if (!Io().Read(handle, offset + *got, buffer + *got, chunk, &piece)) {
            break;
        }
        *got += piece;
        if (piece < chunk) {
            break;
        }
    }
    SetLastError(code);
    return *got > 0;
}

// A commit block that holds a sound header and slot.
struct Candidate {
    BookLayout layout;
    uint64_t bookId = 0;
    CommitSlot slot{};
    int index = 0;
};

// The commit blocks of a book, the newest commit first.
struct HeaderView {
    std::array<Candidate, 2> candidates;
    int count = 0;
    uint64_t maxCommit = 0;

    const Candidate& Newest() const { return candidates[0]; }
};

int32_t ReadHeader(HANDLE handle, HeaderBytes* bytes, HeaderView* view) {
    size_t got = 0;
    if (!Io().Read(handle, 0, bytes->data(), bytes->size(), &got)) {
        // A block that cannot be read counts as damaged: the other serves.
        const DWORD code = GetLastError();
        bytes->fill(0);
        bool any = false;
        for (const uint64_t at : format::kBlockOffsets) {
            size_t part = 0;
            if (Io().Read(handle, at, bytes->data() + at, format::kCommitBlockBytes, &part)) {
                any = true;
            } else {
                std::fill_n(bytes->data() + at, format::kCommitBlockBytes, uint8_t{0});
            }
        }
        if (!any) {
            return ErrorFromSystem(code);
        }
        got = bytes->size();
    }
    view->count = 0;
    for (int i = 0; i < 2; ++i) {
        const uint64_t at = format::kBlockOffsets[i];
        Candidate& candidate = view->candidates[static_cast<size_t>(view->count)];
        if (got >= at + format::kCommitBlockBytes &&
            format::DecodeBlock(bytes->data() + at, &candidate.layout, &candidate.bookId,
                                &candidate.slot)) {
            candidate.index = i;
            ++view->count;
        }
    }
    if (view->count == 0) {
        return pb::kErrorNotABook;
    }
    if (view->count == 2) {
        if (view->candidates[1].slot.commit > view->candidates[0].slot.commit) {
            std::swap(view->candidates[0], view->candidates[1]);
        }
        // Blocks of two different books: only the newer one is this book.
        if (view->candidates[1].bookId != view->candidates[0].bookId) {
            view->count = 1;
        }
    }
    view->maxCommit = view->Newest().slot.commit;
    return pb::kErrorNone;
}

// What the file system says about the file: which file it is (its index on
// its volume), and its size and last write time. Any write changes the last
// two, so a state checked against the file with the same stamp and the same
// commit blocks needs no second look at the log.
struct FileStamp {
    uint64_t index = 0;
    uint64_t size = 0;
    uint64_t lastWrite = 0;

    bool operator==(const FileStamp&) const = default;
};

// The size and write time; the index stays as it is, since a handle's file
// never changes.
bool ReadStamp(HANDLE handle, FileStamp* stamp) {
    if (!Io().Stamp(handle, &stamp->size, &stamp->lastWrite)) {
        stamp->size = 0;
        stamp->lastWrite = 0;
        return false;
    }
    return true;
}

// A batch of changes on one handle: it holds the write lock from its begin to
// its end. Its changes are copied into a view of the file instead of being
// written one call each (a call costs far more than the copy); the file grows
// ahead of the log in large steps for that, and the end of the batch cuts
// what it did not use.
struct Batch {
    HANDLE handle = nullptr;
    int depth = 0;
    FileLock lock;
    std::unique_ptr<FileView> view; // null until the first change needs it
    bool viewRefused = false;       // the file cannot be mapped: plain writes
    uint64_t growth = 0;            // by how much the file grew the last time
    uint64_t sizeBefore = 0;        // the file's size before the batch grew it; 0 until then
    uint64_t writtenEnd = 0;        // below it the view's bytes were written by a call
};

struct CachedBook {
    explicit CachedBook(const BookLayout& layout) : state(layout) {}
    // A new book in the memory of one no longer kept: its log and records,
    // and the room of its frames' operations (a checkpoint has one for each
    // record), which a book of its size needs again.
    CachedBook(CachedBook&& spare, const BookLayout& layout)
        : state(std::move(spare.state)), ops(std::move(spare.ops)),
          frameBytes(std::move(spare.frameBytes)) {
        state.Reset(layout);
    }

    HANDLE handle = nullptr;
    HeaderBytes header{};
    FileStamp stamp; // as of the last time the state was checked against the file
    uint64_t bookId = 0;
    CommitSlot slot{}; // the slot in force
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
    // The file header as the book's blocks carry it, encoded for the layout
    // and id it was last made for: every commit writes a block.
    struct EncodedHeader {
        BookLayout layout;
        uint64_t bookId = 0;
        std::array<uint8_t, sizeof(format::FileHeader)> bytes{};
        bool made = false;
    } encodedHeader;
    BookState state;                 // holds the log bytes from the slot's start to validEnd
    std::vector<OpRef> ops;          // the operations of the frame being applied
    std::vector<uint8_t> frameBytes; // the frame being written
};

uint64_t NextCommit(const CachedBook& book) {
    return std::max(book.lastCommit, book.maxCommit) + 1;
}

// Whether the state holds every frame its slot covers, and no other.
bool Complete(const CachedBook& book) {
    return book.validEnd == book.slot.end && book.lastCrc == book.slot.lastFrameCrc;
}

// Applies the frames of a log piece that starts at the book's valid end, as
// long as each one is intact and continues the chain. A frame written after a
// flush starts on the next block boundary; frames of a batch follow each
// other. The boundary is tried first: a frame right after the last one there
// can only be one that a writer left without its slot.
void ApplyLog(CachedBook& book, std::vector<uint8_t>&& bytes) {
    const BookLayout layout = book.state.Layout();
    book.state.AppendLog(std::move(bytes));
    const std::vector<uint8_t>& log = book.state.Log();
    const uint64_t base = book.slot.start;
    FrameInfo frame;
    std::vector<OpRef>& ops = book.ops;
    for (;;) {
        const bool first = book.validEnd == base;
        const std::array<uint64_t, 2> places = {format::AlignUp(book.validEnd), book.validEnd};
        uint64_t found = 0;
        for (const uint64_t at : places) {
            const uint64_t position = at - base;
            if (position >= log.size() ||
                !ParseFrame(layout, log.data() + position, log.size() - position, &frame, &ops)) {
                continue;
            }
            if (frame.offset == at && frame.commit <= book.slot.commit &&
                (first ? frame.prevCrc == 0
                       : frame.prevCrc == book.lastCrc && frame.commit > book.lastCommit)) {
                found = at;
                break;
            }
        }
        if (found == 0) {
            break;
        }
        book.lastFrameOffset = found;
        book.validEnd = found + frame.length;
        book.lastCommit = frame.commit;
        book.lastCrc = frame.crc;
        book.state.ApplyFrame(static_cast<size_t>(found - base), frame, ops);
    }
    book.state.TrimLog(static_cast<size_t>(book.validEnd - base));
    book.state.Settle();
}

// The log's bytes from one offset to another, as far as the file holds them
// and the disk can read them.
int32_t ReadLog(HANDLE handle, uint64_t from, uint64_t to, uint64_t size,
                std::vector<uint8_t>* bytes) {
    to = std::min(to, size);
    bytes->clear();
    if (to <= from) {
        return pb::kErrorNone;
    }
    bytes->resize(static_cast<size_t>(to - from));
    size_t got = 0;
    if (!ReadSpan(handle, from, bytes->data(), bytes->size(), &got) &&
        GetLastError() == ERROR_INVALID_HANDLE) {
        return pb::kErrorBookNotOpen;
    }
    bytes->resize(got);
    return pb::kErrorNone;
}

// How much of the log's end a book reopened in this process is compared
// against: the newest frames, whose checksums chain back to the older ones.
constexpr uint64_t kTailCheckBytes = 4096;

// Whether the file still holds the end of the log the state was read from:
// not cut short, and the last bytes (and the last frame's header, which holds
// its checksum) as they were. The bytes between frames are not compared: the
// state does not keep them.
bool TailIntact(HANDLE handle, const CachedBook& book, const FileStamp& stamp) {
    if (stamp.size < book.validEnd) {
        return false;
    }
    const std::vector<uint8_t>& log = book.state.Log();
    const uint64_t start = book.slot.start;
    const auto same = [&](uint64_t from, uint64_t to) {
        std::vector<uint8_t> bytes(static_cast<size_t>(to - from));
        size_t got = 0;
        return Io().Read(handle, from, bytes.data(), bytes.size(), &got) && got == bytes.size() &&
               std::equal(bytes.begin(), bytes.end(),
                          log.begin() + static_cast<std::ptrdiff_t>(from - start));
    };
    const uint64_t tail = std::max(
        book.lastFrameOffset, book.validEnd - std::min(kTailCheckBytes, book.validEnd - start));
    if (tail > book.lastFrameOffset &&
        !same(book.lastFrameOffset, book.lastFrameOffset + sizeof(format::FrameHeader))) {
        return false;
    }
    return tail == book.validEnd || same(tail, book.validEnd);
}

// The engine's lock for the threads of one process, taken by every call. The
// system's slim lock costs a fraction of std::mutex, which this runtime builds
// on a general thread library: it showed in every add of a bulk import.
class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;
    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

class Engine {
public:
    SlimLock& Lock() { return m_lock; }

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
        Drop([handle](const CachedBook& book) { return book.handle == handle; });
    }

    // The state of the book behind the handle as of its latest commit. A kept
    // state is used when the commit blocks read the same and the file is the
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
        if (error == pb::kErrorNone && (!ReadStamp(handle, &stamp) ||
                                        (book == nullptr && !Io().Index(handle, &stamp.index)))) {
            error = LastError();
        }
        if (error == pb::kErrorNone && book != nullptr && CanExtend(*book, view, stamp)) {
            std::vector<uint8_t> log;
            error = ReadLog(handle, book->validEnd, view.Newest().slot.end, stamp.size, &log);
            if (error == pb::kErrorNone) {
                book->slot = view.Newest().slot;
                book->slotIndex = view.Newest().index;
                book->slotDurable = false;
                book->dirty = false;
                ApplyLog(*book, std::move(log));
                if (!Complete(*book)) {
                    book = nullptr;
                }
            }
        } else {
            book = nullptr;
        }
        if (error == pb::kErrorNone && book == nullptr) {
            // Anything else (a new generation, bytes changed under a state
            // whose blocks did not, a log that ended early) is read from the
            // start of the log.
            std::unique_ptr<CachedBook> loaded;
            error = Load(handle, view, stamp.size, &loaded);
            if (error == pb::kErrorNone) {
                loaded->handle = handle;
                Erase(handle);
                book = Store(std::move(loaded));
            }
        }
        if (error != pb::kErrorNone) {
            Erase(handle);
            return error;
        }
        book->header = header;
        book->stamp = stamp;
        book->maxCommit = view.maxCommit;
        book->lastUse = ++m_clock;
        *result = book;
        return pb::kErrorNone;
    }

    // A book reopened in this process under a new handle takes over the state
    // kept for the old one (the program closes a book's handle without telling
    // the engine) when it is the same file, with the same commit blocks,
    // untouched since, and ending in the same bytes. Any other state kept
    // under the handle's value is stale: the value was reused for a newly
    // opened file, as is a batch left on it.
    void Adopt(HANDLE handle) {
        HeaderBytes header;
        HeaderView view;
        FileStamp stamp;
        CachedBook* match = nullptr;
        if (ReadHeader(handle, &header, &view) == pb::kErrorNone && ReadStamp(handle, &stamp) &&
            Io().Index(handle, &stamp.index)) {
            for (auto& book : m_books) {
                if (book->header == header && book->stamp == stamp &&
                    TailIntact(handle, *book, stamp)) {
                    match = book.get();
                    break;
                }
            }
        }
        Drop([handle, match](const CachedBook& book) {
            return book.handle == handle && &book != match;
        });
        if (match != nullptr) {
            match->handle = handle;
            match->slotDurable = false;
            match->dirty = false;
        }
        ForgetHandleValue(handle);
    }

    // The frame of the change being made, used again by every change.
    Frame& ScratchFrame() { return m_frame; }

    // A batch is about to grow the state: it works in the spare's memory.
    void LendSpareMemory(BookState& state) {
        if (m_spare != nullptr) {
            state.TakeMemoryOf(m_spare->state);
        }
    }

    // The batch running on the handle, or null.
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
    // the old one (whose lock went with its handle) is forgotten, and so is
    // a walk.
    void ForgetHandleValue(HANDLE handle) {
        std::erase_if(m_batches, [handle](const auto& batch) { return batch->handle == handle; });
        std::erase_if(m_walks, [handle](const Walk& walk) { return walk.handle == handle; });
    }

    // The ids a walk on the handle goes through, emptied for a new walk; the
    // least recently used walk makes room.
    std::vector<uint16_t>* StartWalk(HANDLE handle) {
        Walk* walk = FindWalkOf(handle);
        if (walk == nullptr) {
            if (m_walks.size() >= kWalkCapacity) {
                m_walks.erase(std::min_element(
                    m_walks.begin(), m_walks.end(),
                    [](const Walk& a, const Walk& b) { return a.lastUse < b.lastUse; }));
            }
            walk = &m_walks.emplace_back();
            walk->handle = handle;
        }
        walk->ids.clear();
        walk->lastUse = ++m_clock;
        return &walk->ids;
    }
    std::vector<uint16_t>* FindWalk(HANDLE handle) {
        Walk* walk = FindWalkOf(handle);
        if (walk == nullptr) {
            return nullptr;
        }
        walk->lastUse = ++m_clock;
        return &walk->ids;
    }

private:
    // Frames appended in the same generation are read on their own; the
    // bytes already read must still be there, and the state must hold all
    // that its slot covered.
    static bool CanExtend(const CachedBook& book, const HeaderView& view, const FileStamp& stamp) {
        const Candidate& newest = view.Newest();
        return Complete(book) && book.stamp.index == stamp.index && stamp.size >= book.validEnd &&
               book.bookId == newest.bookId && book.state.Layout().kind == newest.layout.kind &&
               book.slot.generation == newest.slot.generation &&
               book.slot.start == newest.slot.start && newest.slot.commit > book.slot.commit &&
               newest.slot.end >= book.validEnd;
    }

    // Reads the book's state from its log: the newest slot whose every frame
    // verifies up to its end, else the older one. When neither does (a
    // damaged or unreadable log), the intact start of a log is the state, as
    // long as it holds a frame: a book is never taken for an empty one.
    int32_t Load(HANDLE handle, const HeaderView& view, uint64_t fileSize,
                 std::unique_ptr<CachedBook>* result) {
        std::unique_ptr<CachedBook> partial;
        for (int i = 0; i < view.count; ++i) {
            const Candidate& candidate = view.candidates[static_cast<size_t>(i)];
            std::unique_ptr<CachedBook> loaded =
                Fresh(candidate.layout, candidate.slot.end - candidate.slot.start);
            loaded->bookId = candidate.bookId;
            loaded->slot = candidate.slot;
            loaded->slotIndex = candidate.index;
            loaded->validEnd = candidate.slot.start;
            loaded->lastFrameOffset = candidate.slot.start;
            loaded->state.Reserve(candidate.slot.recordCount);
            std::vector<uint8_t> log = loaded->state.TakeLog();
            const int32_t error =
                ReadLog(handle, candidate.slot.start, candidate.slot.end, fileSize, &log);
            if (error != pb::kErrorNone) {
                Recycle(std::move(loaded));
                return error;
            }
            ApplyLog(*loaded, std::move(log));
            if (Complete(*loaded)) {
                Recycle(std::move(partial));
                *result = std::move(loaded);
                return pb::kErrorNone;
            }
            if (loaded->validEnd > candidate.slot.start) {
                Recycle(std::move(partial));
                partial = std::move(loaded);
            } else {
                Recycle(std::move(loaded));
            }
        }
        if (partial == nullptr) {
            return pb::kErrorNotABook;
        }
        *result = std::move(partial);
        return pb::kErrorNone;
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

    // Stops keeping the states that which picks; their memory is lent on.
    template <class Which> void Drop(Which&& which) {
        for (auto at = m_books.begin(); at != m_books.end();) {
            if (which(**at)) {
                Recycle(std::move(*at));
                at = m_books.erase(at);
            } else {
                ++at;
            }
        }
    }

    // A state no longer kept lends its memory to the next book read: fresh
    // pages cost far more than reading the book into pages already in use.
    // What counts is the log the state holds, the pages it has touched; a
    // batch reserves far more than it fills.
    void Recycle(std::unique_ptr<CachedBook> book) {
        if (book != nullptr &&
            (m_spare == nullptr || book->state.Log().size() >= m_spare->state.Log().size())) {
            m_spare = std::move(book);
        }
    }

    // The spare goes to a book whose log fits it well, so that small books do
    // not take the memory a large one will need again.
    std::unique_ptr<CachedBook> Fresh(const BookLayout& layout, uint64_t logSize) {
        if (m_spare == nullptr || logSize > m_spare->state.LogCapacity() ||
            logSize * 2 < m_spare->state.Log().size()) {
            return std::make_unique<CachedBook>(layout);
        }
        const std::unique_ptr<CachedBook> spare = std::move(m_spare);
        return std::make_unique<CachedBook>(std::move(*spare), layout);
    }

    SlimLock m_lock;
    std::vector<std::unique_ptr<CachedBook>> m_books;
    std::vector<std::unique_ptr<Batch>> m_batches;
    struct Walk {
        HANDLE handle = nullptr;
        std::vector<uint16_t> ids;
        uint64_t lastUse = 0;
    };
    Walk* FindWalkOf(HANDLE handle) {
        const auto found = std::find_if(m_walks.begin(), m_walks.end(), [handle](const Walk& walk) {
            return walk.handle == handle;
        });
        return found == m_walks.end() ? nullptr : &*found;
    }
    std::vector<Walk> m_walks;
    std::unique_ptr<CachedBook> m_spare;
    Frame m_frame;
    uint64_t m_clock = 0;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// Makes the batch's view reach end, for a write at offset, growing the file
// ahead of the log in large steps. Mapping past the file's end extends it
// without writing; the bytes are then written as zeros a piece at a time just
// ahead of the copies (see Prepare), which costs less than writing the whole
// step at once and cutting most of it off again at the end. False when the
// file cannot be mapped: the batch then writes as single changes do.
bool Reach(HANDLE handle, Batch& batch, uint64_t offset, uint64_t end) {
    if (batch.view != nullptr && batch.view->Size() >= end) {
        return true;
    }
    if (batch.viewRefused) {
        return false;
    }
    batch.view.reset();
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    batch.viewRefused = true;
    if (!Io().Stamp(handle, &size, &lastWrite)) {
        return false;
    }
    if (batch.sizeBefore == 0) {
        batch.sizeBefore = size;
        // Past the log's end the file may hold a tail that a batch killed
        // before its end extended without writing: nothing there counts as
        // written.
        batch.writtenEnd = offset;
    }
    // Nor past the file's end, which a compaction may have cut since the last view.
    batch.writtenEnd = std::min(batch.writtenEnd, size);
    // Small batches touch little; large ones map the file a few times.
    batch.growth = std::clamp(batch.growth * 2, kFirstGrowth, kLargestGrowth);
    batch.view = Io().Map(handle, format::AlignUp(end + batch.growth));
    batch.viewRefused = batch.view == nullptr;
    return batch.view != nullptr;
}

// Writes zeros over [from, to) with calls, a piece at a time.
bool WriteZeros(HANDLE handle, uint64_t from, uint64_t to) {
    static constexpr std::array<uint8_t, kZeroPiece> kZeros{};
    for (uint64_t at = from; at < to; at += kZeroPiece) {
        if (!Io().Write(handle, at, kZeros.data(), std::min<uint64_t>(kZeroPiece, to - at))) {
            return false;
        }
    }
    return true;
}

// Readies the view for a copy of [offset, end) of a frame. Bytes past what
// was written by a call are written as zeros first, through to the next
// piece's end: a full disk is then an error of that call, never a fault in
// the copy. Nothing from the frame's offset on belongs to the log, so the
// zeros cover no byte that matters. False when the copy must be a call.
bool Prepare(HANDLE handle, Batch& batch, uint64_t offset, uint64_t end) {
    if (!Reach(handle, batch, offset, end)) {
        return false;
    }
    if (end <= batch.writtenEnd) {
        return true;
    }
    // The commit blocks lie inside every book's file; a file cut shorter is
    // damaged, and its blocks are written by calls.
    if (offset < format::kDataStart) {
        return false;
    }
    const uint64_t from = std::max(batch.writtenEnd, offset);
    const uint64_t to =
        std::min(batch.view->Size(), (end + kZeroPiece - 1) / kZeroPiece * kZeroPiece);
    if (!WriteZeros(handle, from, to)) {
        return false;
    }
    batch.writtenEnd = to;
    return true;
}

// A write of a change: into the batch's view when it has one, else a call.
bool WriteBytes(HANDLE handle, Batch* batch, uint64_t offset, const void* data, size_t size) {
    if (batch != nullptr && Prepare(handle, *batch, offset, offset + size)) {
        return batch->view->Write(offset, data, size);
    }
    return Io().Write(handle, offset, data, size);
}

// Outside a batch, a change whose frame reaches past the file's end also
// writes a piece of zeros after the frame's block, flushed with the change: a
// flush that must record a larger file and newly allocated blocks cost a third
// more here, and the next changes' frames land in blocks the disk already
// holds. The zeros start on a fresh block, so they touch no acknowledged byte.
// Only a saving: a disk too full for them fails the writes that matter.
void GrowAhead(HANDLE handle, uint64_t fileSize, uint64_t frameEnd) {
    if (frameEnd > fileSize) {
        const uint64_t from = format::AlignUp(frameEnd);
        WriteZeros(handle, from, from + kZeroPiece);
    }
}

// Puts everything written so far on the disk, what went into a batch's view
// first.
bool FlushWrites(HANDLE handle, Batch* batch) {
    return (batch == nullptr || batch->view == nullptr || batch->view->Flush()) &&
           Io().Flush(handle);
}

// Writes a commit block (the header and a slot) and makes the slot the one
// in force.
bool WriteBlock(HANDLE handle, Batch* batch, CachedBook& book, int index, const BookLayout& layout,
                const CommitSlot& slot) {
    CachedBook::EncodedHeader& header = book.encodedHeader;
    if (!header.made || header.layout != layout || header.bookId != book.bookId) {
        header.bytes = format::EncodeFileHeader(layout, book.bookId);
        header.layout = layout;
        header.bookId = book.bookId;
        header.made = true;
    }
    const auto bytes = format::EncodeBlock(header.bytes, slot);
    if (!WriteBytes(handle, batch, format::kBlockOffsets[index], bytes.data(), bytes.size())) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(),
              book.header.begin() + static_cast<std::ptrdiff_t>(format::kBlockOffsets[index]));
    book.slot = slot;
    book.slotIndex = index;
    book.maxCommit = slot.commit;
    return true;
}

// Flushes what this process wrote, so that the slot in force is on the disk
// before the other one, its fall-back, is written again.
int32_t MakeDurable(Engine& engine, HANDLE handle, Batch* batch, CachedBook& book) {
    if (book.slotDurable && !book.dirty) {
        return pb::kErrorNone;
    }
    if (!FlushWrites(handle, batch)) {
        const int32_t error = LastError();
        engine.Erase(handle);
        return error;
    }
    book.slotDurable = true;
    book.dirty = false;
    return pb::kErrorNone;
}

// Starts a new generation whose log is one checkpoint frame (bytes: room for
// the frame's header, then opCount operations): at the front of the log when
// the dead space there can take it, else on the next block after the live
// log. Each step is flushed before the next, and the old log stays intact
// until a flushed slot points at the checkpoint, so a crash at any step
// leaves the old or the new generation. The book's layout may change with it.
// A batch's view goes first: the file may be cut.
int32_t SwitchGeneration(Engine& engine, HANDLE handle, Batch* batch, CachedBook& book,
                         const BookLayout& layout, std::vector<uint8_t>&& bytes, uint32_t opCount,
                         uint16_t nextId) {
    int32_t error = MakeDurable(engine, handle, batch, book);
    if (batch != nullptr) {
        batch->view.reset();
    }
    if (error != pb::kErrorNone) {
        return error;
    }
    Frame checkpoint;
    checkpoint.checkpoint = true;
    checkpoint.commit = NextCommit(book);
    checkpoint.prevCrc = 0;
    checkpoint.nextId = nextId;
    const bool atFront = format::kDataStart + bytes.size() <= book.slot.start;
    checkpoint.offset = atFront ? format::kDataStart : format::AlignUp(book.validEnd);
    const uint32_t crc = SealFrame(bytes, checkpoint, opCount);
    CommitSlot slot = book.slot;
    slot.commit = checkpoint.commit;
    slot.generation += 1;
    slot.start = checkpoint.offset;
    slot.end = checkpoint.offset + bytes.size();
    slot.lastFrameCrc = crc;
    slot.nextId = nextId;
    slot.recordCount = static_cast<uint16_t>(opCount);
    if (checkpoint.commit > format::kMaxCommit || slot.start > format::kMaxLogStart) {
        return pb::kErrorIo;
    }
    if (!Io().Write(handle, checkpoint.offset, bytes.data(), bytes.size()) || !Io().Flush(handle) ||
        !WriteBlock(handle, nullptr, book, 1 - book.slotIndex, layout, slot) ||
        !Io().Flush(handle)) {
        error = LastError();
        engine.Erase(handle);
        return error;
    }
    if (atFront) {
        Io().Truncate(handle, slot.end);
    }
    // The new generation's state is read from the checkpoint just written.
    book.state.Reset(layout);
    book.validEnd = slot.start;
    book.lastFrameOffset = slot.start;
    book.lastCommit = 0;
    book.lastCrc = 0;
    ApplyLog(book, std::move(bytes));
    if (!Complete(book) || book.state.Count() != opCount) {
        engine.Erase(handle);
    }
    return pb::kErrorNone;
}

// Rewrites the log as one checkpoint frame once it has grown well past the
// records it holds.
void Compact(Engine& engine, HANDLE handle, Batch* batch, CachedBook& book) {
    const BookState& state = book.state;
    const uint64_t live = state.EncodedSize() + sizeof(format::FrameHeader);
    if (book.validEnd - book.slot.start <= 2 * live + kCompactSlack) {
        return;
    }
    // The records' operations are copied as they are stored: nothing to encode.
    SwitchGeneration(engine, handle, batch, book, state.Layout(), state.CheckpointBytes(),
                     static_cast<uint32_t>(state.Count()), state.NextId());
}

// Writes the frame, then points a commit slot at it, then flushes (outside a
// batch): the change is durable when this returns 0. After a flush the frame
// starts on a fresh block and the slot written is the one not in force, so
// no write touches a sector that holds acknowledged bytes, and a power loss
// before the flush leaves the previous commit whole. Inside a batch frames
// follow each other and the slot written since the last flush is written
// again, so that the flushed one stays intact. A frame no slot covers is
// ignored by every reader.
int32_t Commit(Engine& engine, HANDLE handle, Batch* batch, CachedBook& book, Frame& frame) {
    const BookLayout layout = book.state.Layout();
    const bool flush = batch == nullptr;
    // A slot in force that no flush is known to have covered (its writer may
    // have died before flushing) goes to the disk before its fall-back is
    // overwritten.
    if (!book.dirty) {
        const int32_t error = MakeDurable(engine, handle, batch, book);
        if (error != pb::kErrorNone) {
            return error;
        }
    }
    frame.commit = NextCommit(book);
    frame.offset = book.dirty ? book.validEnd : format::AlignUp(book.validEnd);
    frame.prevCrc = book.validEnd == book.slot.start ? 0 : book.lastCrc;
    uint32_t crc = 0;
    std::vector<uint8_t>& bytes = book.frameBytes;
    EncodeFrame(layout, frame, &bytes, &crc);
    FrameInfo stored;
    std::vector<OpRef>& ops = book.ops;
    if (!ParseFrame(layout, bytes.data(), bytes.size(), &stored, &ops, FrameSource::kJustSealed)) {
        return pb::kErrorInvalidArgument;
    }
    for (size_t i = 0; i < ops.size() && i < frame.Ops().size(); ++i) {
        ops[i].keyHash = frame.Ops()[i].keyHash;
    }
    if (frame.offset + bytes.size() - book.slot.start > format::kMaxLogBytes ||
        frame.commit > format::kMaxCommit) {
        return pb::kErrorIo;
    }
    if (!WriteBytes(handle, batch, frame.offset, bytes.data(), bytes.size())) {
        const int32_t error = LastError();
        engine.Erase(handle);
        return error;
    }
    if (flush) {
        GrowAhead(handle, book.stamp.size, frame.offset + bytes.size());
    }
    CommitSlot slot = book.slot;
    slot.commit = frame.commit;
    slot.end = frame.offset + bytes.size();
    slot.lastFrameCrc = crc;
    if (batch != nullptr && batch->view != nullptr) {
        // The state's copy of the log and its records grow with the view, not
        // by doubling into fresh memory: new pages cost more than the copy.
        book.state.ReserveLog(static_cast<size_t>(batch->view->Size() - book.slot.start));
        book.state.Reserve(layout.recordLimit);
    }
    // The state keeps the log as the file holds it, from the slot's start: the
    // bytes skipped to reach the block boundary are never read.
    const size_t skipped = static_cast<size_t>(frame.offset - book.validEnd);
    book.state.ApplyFrame(book.state.AppendLog(skipped, bytes), stored, ops);
    book.state.Settle();
    slot.nextId = book.state.NextId();
    slot.recordCount = static_cast<uint16_t>(book.state.Count());
    const int target = book.dirty ? book.slotIndex : 1 - book.slotIndex;
    if (!WriteBlock(handle, batch, book, target, layout, slot) || (flush && !Io().Flush(handle))) {
        const int32_t error = LastError();
        engine.Erase(handle);
        return error;
    }
    book.dirty = !flush;
    book.slotDurable = flush;
    book.lastFrameOffset = frame.offset;
    book.validEnd = slot.end;
    book.lastCommit = frame.commit;
    book.lastCrc = crc;
    Compact(engine, handle, batch, book);
    return pb::kErrorNone;
}

// Runs one change under the book's exclusive lock on its latest state. The
// change fills the frame's operations; none means there is nothing to write.
template <class Change> int32_t Mutate(HANDLE handle, Change&& change) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Lock());
    // Inside a batch the batch holds the lock.
    Batch* batch = engine.FindBatch(handle);
    FileLock lock;
    int32_t error = batch != nullptr ? pb::kErrorNone : lock.Acquire(handle, true);
    if (error != pb::kErrorNone) {
        return error;
    }
    CachedBook* book = nullptr;
    error = engine.Acquire(handle, true, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    Frame& frame = engine.ScratchFrame();
    frame.Restart(book->state.NextId());
    error = change(*book, frame);
    if (error != pb::kErrorNone || frame.Ops().empty()) {
        return error;
    }
    error = Commit(engine, handle, batch, *book, frame);
    // The state now matches the file as this change left it; a failed change
    // has dropped the state already. A batch takes the file's stamp at its end.
    if (error == pb::kErrorNone && batch == nullptr && engine.Find(handle) == book) {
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

// The ids a group holds, to add members without a search through the list
// for each: a large group would cost the square of its size.
class MemberSet {
public:
    MemberSet() = default;
    explicit MemberSet(const std::vector<uint16_t>& members) {
        for (const uint16_t id : members) {
            Add(id);
        }
    }
    // False when the id was in the set already.
    bool Add(uint16_t id) {
        if (m_ids[id]) {
            return false;
        }
        m_ids[id] = true;
        return true;
    }

private:
    std::bitset<kLastId + 1u> m_ids;
};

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
// Brings the record's texts to the form the book keeps, in place: a text that
// already fits is kept as it is, without a copy.
void NormaliseTexts(const BookLayout& layout, RecordImage* record) {
    for (int i = kTextName; i < kTextCount; ++i) {
        std::wstring& text = record->text[i];
        if (i != kTextName && record->type != pb::kRecordTypeEntry) {
            text.clear();
        } else if (layout.IsUnicode()) {
            text.resize(CutLength(text, kMaxTextUnits[i]));
        } else {
            text = StoredForm(layout, text, kMaxTextUnits[i]);
        }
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

int32_t FormatBook(HANDLE handle, BookKind kind, BookLayout* layout) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Lock());
    FileLock lock;
    int32_t error = lock.Acquire(handle, true);
    if (error != pb::kErrorNone) {
        return error;
    }
    engine.Erase(handle);
    engine.ForgetHandleValue(handle);
    const BookLayout newLayout = LayoutFor(kind);
    CachedBook* book = nullptr;
    if (engine.Acquire(handle, true, &book) == pb::kErrorNone) {
        // A book is emptied by a change like any other: a crash on the way
        // leaves the old book or the empty one, never neither.
        error = SwitchGeneration(engine, handle, nullptr, *book, newLayout,
                                 std::vector<uint8_t>(sizeof(format::FrameHeader)), 0, kFirstId);
    } else {
        // Anything else is replaced by a new book: both commit blocks, an
        // empty log.
        CommitSlot slot{};
        slot.nextId = kFirstId;
        slot.bookId = NewBookId();
        slot.generation = 1;
        slot.start = format::kDataStart;
        slot.end = format::kDataStart;
        const auto block = format::EncodeBlock(newLayout, slot.bookId, slot);
        std::vector<uint8_t> bytes(format::kDataStart, 0);
        for (const uint64_t at : format::kBlockOffsets) {
            std::copy(block.begin(), block.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (!Io().Truncate(handle, 0) || !Io().Write(handle, 0, bytes.data(), bytes.size()) ||
            !Io().Flush(handle)) {
            error = LastError();
        }
    }
    engine.Erase(handle);
    if (error != pb::kErrorNone) {
        return error;
    }
    error = engine.Acquire(handle, true, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    // Both ways above flushed the new state, and the lock has been held since:
    // the first change need not flush it again.
    book->slotDurable = true;
    *layout = book->state.Layout();
    return pb::kErrorNone;
}

int32_t AttachBook(HANDLE handle, BookLayout* layout) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Lock());
    engine.Adopt(handle);
    CachedBook* book = nullptr;
    const int32_t error = engine.Acquire(handle, false, &book);
    if (error != pb::kErrorNone) {
        return error;
    }
    *layout = book->state.Layout();
    return pb::kErrorNone;
}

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
    const int32_t error = FormatBook(file.Get(), kind, layout);
    if (error == pb::kErrorNone) {
        *handle = file.Release();
    }
    return error;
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
    const int32_t error = AttachBook(file.Get(), layout);
    if (error == pb::kErrorNone) {
        *handle = file.Release();
    }
    return error;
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
    std::lock_guard guard(engine.Lock());
    CachedBook* book = first ? nullptr : engine.Find(handle);
    if (book == nullptr) {
        *error = engine.Acquire(handle, false, &book);
        if (*error != pb::kErrorNone) {
            *done = 1;
            return false;
        }
    }
    const BookState& state = book->state;
    // A walk goes through the records that matched when it started, by id:
    // changes, compactions and other opens on the way neither skip nor repeat
    // any, and a record removed meanwhile is passed over.
    std::vector<uint16_t>* ids = first ? engine.StartWalk(handle) : engine.FindWalk(handle);
    if (ids == nullptr) {
        *done = 1;
        return false;
    }
    if (first) {
        for (size_t position = 0; position < state.Count(); ++position) {
            if (state.Matches(position, pieces)) {
                ids->push_back(state.IdAt(position));
            }
        }
    }
    const auto nextLeft = [&state, ids](size_t from) {
        while (from < ids->size() && state.FindById((*ids)[from]) == BookState::kNotFound) {
            ++from;
        }
        return from;
    };
    const size_t position = nextLeft(*cursor == pb::kCursorBeforeFirst ? 0 : *cursor);
    if (position >= ids->size()) {
        *cursor = static_cast<uint16_t>(ids->size());
        *done = 1;
        return false;
    }
    *record = Export(state, state.FindById((*ids)[position]));
    // The cursor points at the next record left, so that done is known now.
    const size_t next = nextLeft(position + 1);
    *cursor = static_cast<uint16_t>(next);
    *done = next >= ids->size() ? 1 : 0;
    return true;
}

int32_t GetRecord(HANDLE handle, const std::wstring& name, const std::wstring& fax, uint16_t id,
                  RecordImage* record) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Lock());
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
    if (record == nullptr) {
        return pb::kErrorInvalidArgument;
    }
    return AddRecord(handle, *record, &record->id);
}

int32_t AddRecord(HANDLE handle, const RecordImage& record, uint16_t* id) {
    return AddRecord(
        handle,
        [&record](RecordImage& image) {
            image.type = record.type;
            for (int i = kTextName; i < kTextCount; ++i) {
                image.text[i].assign(record.text[i]);
            }
            image.members.assign(record.members.begin(), record.members.end());
        },
        id);
}

int32_t AddRecord(HANDLE handle, const std::function<void(RecordImage&)>& fill, uint16_t* id) {
    if (id == nullptr) {
        return pb::kErrorInvalidArgument;
    }
    return Mutate(handle, [&fill, id](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const BookLayout& layout = state.Layout();
        FrameOp& put = frame.Add(format::kOpPut);
        RecordImage& image = put.record;
        fill(image);
        if (image.type != pb::kRecordTypeEntry && image.type != pb::kRecordTypeGroup) {
            return pb::kErrorInvalidArgument;
        }
        NormaliseTexts(layout, &image);
        if (image.text[kTextName].empty()) {
            return pb::kErrorInvalidArgument;
        }
        // The key's hash looks for a duplicate, then indexes the new record.
        put.keyHash = BookState::KeyHash(image.type, image.text[kTextName], image.text[kTextFax]);
        if (state.FindKey(image.type, image.text[kTextName], image.text[kTextFax], *put.keyHash) !=
            BookState::kNotFound) {
            return pb::kErrorDuplicate;
        }
        if (state.Count() >= layout.recordLimit) {
            return pb::kErrorBookFull;
        }
        // A group keeps each of its members once, and only entries that exist.
        std::vector<uint16_t>& members = image.members;
        size_t kept = 0;
        if (image.type == pb::kRecordTypeGroup) {
            MemberSet seen;
            for (const uint16_t member : members) {
                const size_t entry = state.FindById(member);
                if (entry != BookState::kNotFound && state.TypeAt(entry) == pb::kRecordTypeEntry &&
                    seen.Add(member)) {
                    members[kept++] = member;
                }
            }
        }
        members.resize(kept);
        image.id = AllocateId(state, &frame.nextId);
        if (image.id == 0) {
            return pb::kErrorBookFull;
        }
        image.order = NextCommit(book);
        *id = image.id;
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
        const std::array<std::wstring, kTextCount> before = std::move(image.text);
        image.text = record.text;
        NormaliseTexts(state.Layout(), &image);
        if (image.text[kTextName].empty()) {
            return pb::kErrorInvalidArgument;
        }
        const size_t holder = FindByKey(state, image.type, image);
        if (holder != BookState::kNotFound && holder != existing) {
            return pb::kErrorDuplicate;
        }
        if (image.text != before) {
            frame.Push(FrameOp{format::kOpPut, std::move(image), {}});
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
        frame.Add(format::kOpRemove).record.id = id;
        if (state.TypeAt(existing) == pb::kRecordTypeEntry) {
            // The entry leaves every group in the same commit.
            for (size_t i = 0; i < state.Count(); ++i) {
                if (state.TypeAt(i) == pb::kRecordTypeGroup && state.HasMember(i, id)) {
                    RecordImage changed = state.ImageAt(i);
                    std::erase(changed.members, id);
                    frame.Push(FrameOp{format::kOpPut, std::move(changed), {}});
                }
            }
        }
        return pb::kErrorNone;
    });
}

int32_t AddMember(HANDLE handle, uint16_t groupId, uint16_t entryId) {
    return AddMembers(handle, groupId, std::span<const uint16_t>(&entryId, 1));
}

int32_t AddMembers(HANDLE handle, uint16_t groupId, std::span<const uint16_t> entryIds) {
    return Mutate(handle, [groupId, entryIds](CachedBook& book, Frame& frame) {
        const BookState& state = book.state;
        const size_t group = state.FindById(groupId);
        const auto missing = [&state](uint16_t id) {
            return state.FindById(id) == BookState::kNotFound;
        };
        if (group == BookState::kNotFound ||
            std::any_of(entryIds.begin(), entryIds.end(), missing)) {
            return pb::kErrorNotFound;
        }
        const auto notEntry = [&state](uint16_t id) {
            return state.TypeAt(state.FindById(id)) != pb::kRecordTypeEntry;
        };
        if (state.TypeAt(group) != pb::kRecordTypeGroup ||
            std::any_of(entryIds.begin(), entryIds.end(), notEntry)) {
            return pb::kErrorWrongType;
        }
        RecordImage changed = state.ImageAt(group);
        MemberSet members(changed.members);
        for (const uint16_t entryId : entryIds) {
            if (members.Add(entryId)) {
                changed.members.push_back(entryId);
            }
        }
        if (changed.members.size() == state.MemberCountAt(group)) {
            return pb::kErrorNone;
        }
        if (changed.members.size() > state.Layout().recordLimit) {
            return pb::kErrorBookFull;
        }
        frame.Push(FrameOp{format::kOpPut, std::move(changed), {}});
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
        frame.Push(FrameOp{format::kOpPut, std::move(changed), {}});
        return pb::kErrorNone;
    });
}

int32_t BeginBatch(HANDLE handle) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Lock());
    if (Batch* batch = engine.FindBatch(handle)) {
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
    engine.LendSpareMemory(book->state);
    Batch* batch = engine.StartBatch(handle);
    batch->depth = 1;
    batch->lock = std::move(lock);
    return pb::kErrorNone;
}

int32_t EndBatch(HANDLE handle) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Lock());
    Batch* batch = engine.FindBatch(handle);
    if (batch == nullptr) {
        return pb::kErrorInvalidArgument;
    }
    if (--batch->depth > 0) {
        return pb::kErrorNone;
    }
    int32_t error = pb::kErrorNone;
    CachedBook* book = engine.Find(handle);
    const bool viewFlushed = batch->view == nullptr || batch->view->Flush();
    batch->view.reset();
    // What the batch grew the file by and did not fill goes; the log's bytes
    // all lie before the cut.
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    if (book != nullptr && batch->sizeBefore != 0 && Io().Stamp(handle, &size, &lastWrite)) {
        const uint64_t keep = std::max(batch->sizeBefore, book->validEnd);
        if (size > keep) {
            Io().Truncate(handle, keep);
        }
    }
    if (book == nullptr || book->dirty) {
        // Whatever the batch wrote goes to the disk now; a state dropped on
        // the way may have left writes behind, so it is flushed as well.
        if (viewFlushed && Io().Flush(handle)) {
            if (book != nullptr) {
                book->dirty = false;
                book->slotDurable = true;
            }
        } else {
            error = LastError();
            engine.Erase(handle);
            book = nullptr;
        }
    }
    if (book != nullptr) {
        ReadStamp(handle, &book->stamp);
    }
    engine.ForgetHandleValue(handle);
    return error;
}

void Forget(HANDLE handle) noexcept {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Lock());
    engine.Erase(handle);
}

int32_t InspectCommit(HANDLE handle, CommitExtent* extent) {
    if (!IsUsable(handle)) {
        return pb::kErrorBookNotOpen;
    }
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.Lock());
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

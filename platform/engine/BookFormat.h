#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The book file's layout (described in FORMAT.md): two commit blocks, each a
// copy of the file header with one commit slot, and a log of checksummed,
// chained frames.
namespace pbengine {

enum class BookKind : uint8_t { Narrow = 1, OlderUnicode = 2, Current = 3 };

struct BookLayout {
    BookKind kind = BookKind::Current;
    uint8_t versionMajor = 2;
    uint8_t versionMinor = 2;
    uint8_t unitSize = 2; // bytes per stored text unit: 2 for UTF-16, 1 for a code page
    uint16_t recordLimit = 2500;
    UINT codePage = CP_ACP; // narrow books: the code page their text is stored in

    bool IsUnicode() const { return unitSize == 2; }
    bool operator==(const BookLayout&) const = default;
};

BookLayout LayoutFor(BookKind kind);

constexpr uint16_t kFirstId = 1;
constexpr uint16_t kLastId = 32767;
constexpr uint16_t kReservedId = 255;
inline bool IsValidId(uint32_t id) {
    return id >= kFirstId && id <= kLastId && id != kReservedId;
}

// Texts of a record: name, fax number, then the five extra fields.
constexpr int kTextCount = 7;
constexpr int kTextName = 0;
constexpr int kTextFax = 1;
constexpr int kTextExtra = 2;
constexpr std::array<size_t, kTextCount> kMaxTextUnits = {31, 46, 59, 59, 59, 59, 59};

namespace format {

constexpr std::array<char, 8> kFileMagic = {'P', 'B', 'K', 'L', 'O', 'G', '\r', '\n'};
constexpr uint32_t kSlotMagic = 0x544F4C53;  // "SLOT"
constexpr uint32_t kFrameMagic = 0x4D415246; // "FRAM"
// The layout this engine reads and writes; a book of another layout (an
// earlier one has 0 here) is not opened.
constexpr uint16_t kLayoutVersion = 2;
// Writes go to whole blocks of this size that hold no acknowledged byte.
constexpr uint64_t kBlockSize = 4096;
constexpr uint64_t kBlockOffsets[2] = {0, kBlockSize};
constexpr uint64_t kSlotOffsets[2] = {64, kBlockSize + 64}; // after each block's header
constexpr size_t kCommitBlockBytes = 128;                   // header and slot
constexpr size_t kHeaderReadSize = kBlockSize + kCommitBlockBytes;
constexpr uint64_t kDataStart = 2 * kBlockSize;
// Bounds of what a book can need: the largest possible book (2500 records,
// every group holding every entry) checkpoints in under 8 MB, and the log is
// compacted long before it holds several times that.
constexpr uint64_t kMaxLogBytes = 64ull << 20;
constexpr uint64_t kMaxLogStart = kDataStart + 2 * kMaxLogBytes;
constexpr uint32_t kMaxFrameBytes = 8u << 20;
constexpr uint64_t kMaxCommit = 1ull << 60;
constexpr uint16_t kFrameCheckpoint = 1;

constexpr uint64_t AlignUp(uint64_t offset) {
    return (offset + kBlockSize - 1) / kBlockSize * kBlockSize;
}

// Writers lock one byte far beyond any book's end, so the lock never blocks
// reads or writes of the book's own bytes.
constexpr uint64_t kLockOffset = 1ull << 40;

struct FileHeader {
    std::array<char, 8> magic;
    uint8_t versionMajor;
    uint8_t versionMinor;
    uint8_t kind;
    uint8_t unitSize;
    uint16_t recordLimit;
    uint16_t headerSize;
    uint32_t codePage;
    uint16_t layoutVersion;
    uint16_t reserved22;
    uint64_t bookId;
    uint8_t reserved32[28];
    uint32_t crc;
};
static_assert(sizeof(FileHeader) == 64);

struct CommitSlot {
    uint32_t magic;
    uint16_t nextId;
    uint16_t recordCount;
    uint64_t bookId;
    uint64_t commit;
    uint64_t generation;
    uint64_t start;
    uint64_t end;
    uint32_t lastFrameCrc;
    uint32_t reserved52;
    uint32_t reserved56;
    uint32_t crc;
};
static_assert(sizeof(CommitSlot) == 64);

struct FrameHeader {
    uint32_t magic;
    uint32_t length;
    uint64_t commit;
    uint64_t offset; // of the frame in the file
    uint32_t prevCrc;
    uint16_t flags;
    uint16_t nextId;
    uint32_t opCount;
    uint32_t crc;
};
static_assert(sizeof(FrameHeader) == 40);

constexpr size_t kPutFixedBytes = 21;
constexpr size_t kRemoveBytes = 4;
constexpr uint8_t kOpPut = 1;
constexpr uint8_t kOpRemove = 2;

std::array<uint8_t, sizeof(FileHeader)> EncodeFileHeader(const BookLayout& layout, uint64_t bookId);
bool DecodeFileHeader(const uint8_t* data, size_t size, BookLayout* layout, uint64_t* bookId);

std::array<uint8_t, sizeof(CommitSlot)> EncodeSlot(CommitSlot slot);
bool DecodeSlot(const uint8_t* data, uint64_t bookId, CommitSlot* slot);

// A commit block: the file header followed by one slot.
std::array<uint8_t, kCommitBlockBytes> EncodeBlock(const BookLayout& layout, uint64_t bookId,
                                                   const CommitSlot& slot);
// The same with the file header encoded already: it is the same in every
// block a book writes.
std::array<uint8_t, kCommitBlockBytes>
EncodeBlock(const std::array<uint8_t, sizeof(FileHeader)>& header, const CommitSlot& slot);
bool DecodeBlock(const uint8_t* data, BookLayout* layout, uint64_t* bookId, CommitSlot* slot);

} // namespace format

// A record as stored: texts already cut to what the book keeps.
struct RecordImage {
    uint16_t id = 0;
    uint8_t type = 1;
    uint64_t order = 0; // creation order: the commit that created the record
    std::array<std::wstring, kTextCount> text;
    std::vector<uint16_t> members;
};

struct FrameOp {
    uint8_t op = format::kOpPut;
    RecordImage record; // a removal uses only the id
    // The hash of a put record's key (see BookState::KeyHash), when the change
    // had it already: indexing the record then costs no second hashing.
    std::optional<uint32_t> keyHash;
};

// A frame to write. A frame used again keeps the room of the operations it
// held, so that a change of one record allocates nothing.
class Frame {
public:
    uint64_t commit = 0;
    uint64_t offset = 0; // where it is written
    uint32_t prevCrc = 0;
    bool checkpoint = false;
    uint16_t nextId = kFirstId;

    std::span<const FrameOp> Ops() const { return {m_ops.data(), m_used}; }
    // A new operation, its record empty.
    FrameOp& Add(uint8_t op);
    void Push(FrameOp&& op) { Add(op.op) = std::move(op); }
    // Empty for the next change.
    void Restart(uint16_t nextFreeId);

private:
    std::vector<FrameOp> m_ops;
    size_t m_used = 0;
};

// A frame's header as read from the file.
struct FrameInfo {
    uint64_t commit = 0;
    uint64_t offset = 0;
    uint32_t prevCrc = 0;
    uint32_t crc = 0;
    bool checkpoint = false;
    uint16_t nextId = kFirstId;
    uint32_t length = 0;
};

// Where one operation of a frame lies, so that a record's texts are read in
// place when they are asked for instead of being decoded with the frame.
struct OpRef {
    uint8_t op = format::kOpPut;
    uint8_t type = 1;
    uint16_t id = 0;
    uint16_t memberCount = 0;
    std::array<uint8_t, kTextCount> lengths{}; // in the book's units
    uint64_t order = 0;
    uint32_t offset = 0;             // of the operation, from the frame's start
    std::optional<uint32_t> keyHash; // as FrameOp's, for a frame this process wrote
};

// Bytes a put operation takes, from its fixed part to its last member.
size_t PutSize(const BookLayout& layout, const std::array<uint8_t, kTextCount>& lengths,
               uint16_t memberCount);

// Serialises a frame; the texts are encoded in the book's unit and cut to the
// book's limits on the way. The bytes' earlier content goes; their memory is
// used again.
void EncodeFrame(const BookLayout& layout, const Frame& frame, std::vector<uint8_t>* bytes,
                 uint32_t* crc);
inline std::vector<uint8_t> EncodeFrame(const BookLayout& layout, const Frame& frame,
                                        uint32_t* crc) {
    std::vector<uint8_t> bytes;
    EncodeFrame(layout, frame, &bytes, crc);
    return bytes;
}
// Writes the header of a frame whose operations already follow the header's
// place in bytes; returns the frame's checksum.
uint32_t SealFrame(std::vector<uint8_t>& bytes, const Frame& frame, uint32_t opCount);
// Checks the frame at the start of data and lists its operations; false
// unless a whole, intact and well-formed frame is there. A frame holds at most
// one operation per record and one more (a removal and the groups it leaves),
// so ops never grows past that. The checksum of a frame this process has just
// sealed is known to match and is not computed again.
enum class FrameSource { kFile, kJustSealed };
bool ParseFrame(const BookLayout& layout, const uint8_t* data, size_t available, FrameInfo* info,
                std::vector<OpRef>* ops, FrameSource source = FrameSource::kFile);
// The text as the book keeps it: cut to maxUnits of the book's unit and, for a
// narrow book, passed through its code page.
std::wstring StoredForm(const BookLayout& layout, std::wstring_view text, size_t maxUnits);

} // namespace pbengine

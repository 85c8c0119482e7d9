/*
 * Translates a phone book between its in-memory records and its stored bytes. A block holds the
 * file header and a commit slot behind it, while a frame holds a header followed by put and remove
 * operations. The layout chosen for the book's kind sets unit size, record limit and code page,
 * and the frame and text functions work by it. Encoders compute the CRC last, once the bytes it
 * covers are final; decoders refuse damaged or out-of-range input by returning false. Encoding and
 * parsing must keep the same field order, so a change to one needs the other.
 */
#include "platform/engine/BookFormat.h"

#include "platform/engine/BookText.h"
#include "platform/engine/Crc32.h"
#include "storage/engine/PbEngine.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pbengine {

// The reference values for each kind. DecodeFileHeader compares stored headers with them, so
// changing a number here makes existing books of that kind unreadable.
BookLayout LayoutFor(BookKind kind) {
    BookLayout layout;
    layout.kind = kind;
    switch (kind) {
    case BookKind::Current:
        layout.versionMajor = pb::kCurrentVersion;
        layout.versionMinor = pb::kCurrentVersion;
        layout.unitSize = 2;
        layout.recordLimit = pb::kRecordLimitCurrent;
        break;
    case BookKind::OlderUnicode:
        layout.versionMajor = 2;
        layout.versionMinor = 1;
        layout.unitSize = 2;
        layout.recordLimit = pb::kRecordLimitOlder;
        break;
    case BookKind::Narrow:
        layout.versionMajor = 1;
        layout.versionMinor = 1;
        layout.unitSize = 1;
        layout.recordLimit = pb::kRecordLimitOlder;
        // The system's code page at this moment. For a book read from disk, DecodeFileHeader
        // replaces it with the page named in the header.
        layout.codePage = GetACP();
        break;
    }
    return layout;
}

namespace format {

std::array<uint8_t, sizeof(FileHeader)> EncodeFileHeader(const BookLayout& layout,
                                                         uint64_t bookId) {
    // Starting from zero keeps a field that is not assigned below from entering the checksum as
    // garbage.
    FileHeader header{};
    header.magic = kFileMagic;
    header.versionMajor = layout.versionMajor;
    header.versionMinor = layout.versionMinor;
    header.kind = static_cast<uint8_t>(layout.kind);
    header.unitSize = layout.unitSize;
    header.recordLimit = layout.recordLimit;
    header.headerSize = sizeof(FileHeader);
    header.codePage = layout.codePage;
    header.layoutVersion = kLayoutVersion;
    header.bookId = bookId;
    // Covers the bytes in front of the crc field, so every other field must be set before this.
    // DecodeFileHeader computes over the same range.
    header.crc = Crc32(&header, offsetof(FileHeader, crc));
    std::array<uint8_t, sizeof(FileHeader)> bytes;
    std::memcpy(bytes.data(), &header, sizeof(header));
    return bytes;
}

// Fills layout and bookId only on success; after a false both are as the caller left them.
bool DecodeFileHeader(const uint8_t* data, size_t size, BookLayout* layout, uint64_t* bookId) {
    if (size < sizeof(FileHeader)) {
        return false;
    }
    FileHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kFileMagic || header.crc != Crc32(&header, offsetof(FileHeader, crc)) ||
        header.headerSize != sizeof(FileHeader) || header.layoutVersion != kLayoutVersion) {
        return false;
    }
    // Checked before the cast below, so that LayoutFor is asked only for a kind within the known
    // range.
    if (header.kind < static_cast<uint8_t>(BookKind::Narrow) ||
        header.kind > static_cast<uint8_t>(BookKind::Current)) {
        return false;
    }
    // The stored numbers are compared, not adopted: a header of kind Narrow with a unit size of 2
    // is refused even when its CRC is right.
    BookLayout expected = LayoutFor(static_cast<BookKind>(header.kind));
    if (header.versionMajor != expected.versionMajor ||
        header.versionMinor != expected.versionMinor || header.unitSize != expected.unitSize ||
        header.recordLimit != expected.recordLimit) {
        return false;
    }
    if (!expected.IsUnicode()) {
        // A book made under another system code page keeps its own; one that
        // names no usable code page is read in the current one.
        expected.codePage = IsValidCodePage(header.codePage) ? header.codePage : CP_ACP;
    }
    *layout = expected;
    *bookId = header.bookId;
    return true;
}

// Works on its own copy of the slot, so the magic and crc set here appear in the returned bytes
// but not in the caller's slot.
std::array<uint8_t, sizeof(CommitSlot)> EncodeSlot(CommitSlot slot) {
    slot.magic = kSlotMagic;
    slot.crc = Crc32(&slot, offsetof(CommitSlot, crc));
    std::array<uint8_t, sizeof(CommitSlot)> bytes;
    std::memcpy(bytes.data(), &slot, sizeof(slot));
    return bytes;
}

// Takes no size: the caller must have sizeof(CommitSlot) readable bytes at data. The book id ties
// the slot to its header, so an intact slot from another book is refused. The output is written
// only on success.
bool DecodeSlot(const uint8_t* data, uint64_t bookId, CommitSlot* slot) {
    CommitSlot candidate;
    std::memcpy(&candidate, data, sizeof(candidate));
    if (candidate.magic != kSlotMagic ||
        candidate.crc != Crc32(&candidate, offsetof(CommitSlot, crc)) ||
        candidate.bookId != bookId) {
        return false;
    }
    // Counters near their end would wrap, and a log outside the bounds of any
    // book would send reads and writes far past it: both mark a damaged slot.
    // An empty log is a new book's, before its first change.
    if (candidate.start < kDataStart || candidate.start > kMaxLogStart ||
        candidate.start % kBlockSize != 0 || candidate.end < candidate.start ||
        candidate.end - candidate.start > kMaxLogBytes || candidate.nextId < kFirstId ||
        candidate.nextId > kLastId + 1u || candidate.commit > kMaxCommit ||
        candidate.generation > kMaxCommit ||
        (candidate.end == candidate.start &&
         (candidate.commit != 0 || candidate.start != kDataStart))) {
        return false;
    }
    *slot = candidate;
    return true;
}

std::array<uint8_t, kCommitBlockBytes> EncodeBlock(const BookLayout& layout, uint64_t bookId,
                                                   const CommitSlot& slot) {
    return EncodeBlock(EncodeFileHeader(layout, bookId), slot);
}

// Takes a header that is already encoded, so a caller that keeps one can write new slots without
// building the header again.
std::array<uint8_t, kCommitBlockBytes>
EncodeBlock(const std::array<uint8_t, sizeof(FileHeader)>& header, const CommitSlot& slot) {
    std::array<uint8_t, kCommitBlockBytes> bytes;
    const auto slotBytes = EncodeSlot(slot);
    std::memcpy(bytes.data(), header.data(), header.size());
    std::memcpy(bytes.data() + header.size(), slotBytes.data(), slotBytes.size());
    return bytes;
}

// The header must come first, because the slot is checked against the book id it yields. When only
// the slot fails, layout and bookId have already been filled in. The caller must supply the bytes
// of both structures.
bool DecodeBlock(const uint8_t* data, BookLayout* layout, uint64_t* bookId, CommitSlot* slot) {
    return DecodeFileHeader(data, sizeof(FileHeader), layout, bookId) &&
           DecodeSlot(data + sizeof(FileHeader), *bookId, slot);
}

} // namespace format

namespace {

// Fills an operation's bytes once they are sized: one resize an operation,
// not one a field.
class Writer {
public:
    // Growing the vector may move its buffer, so only the newest Writer on a vector is usable, and
    // the vector must not grow while that one is writing.
    Writer(std::vector<uint8_t>& out, size_t size) {
        const size_t at = out.size();
        out.resize(at + size);
        m_at = out.data() + at;
    }
    // Stores the value's bytes in memory order, at any alignment. No end is checked: the writes
    // must add up to the size given to the constructor, as a remove does with 1 + 1 + 2 = 4 bytes.
    template <class T> void Put(T value) {
        std::memcpy(m_at, &value, sizeof(T));
        m_at += sizeof(T);
    }
    void PutBytes(const void* data, size_t size) {
        std::memcpy(m_at, data, size);
        m_at += size;
    }

private:
    uint8_t* m_at;
};

// Steps through a byte range without passing its end. The position never exceeds the size, so the
// subtraction in the checks cannot wrap, and a failed read leaves the position where it was.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <class T> bool Get(T* value) {
        if (m_size - m_position < sizeof(T)) {
            return false;
        }
        std::memcpy(value, m_data + m_position, sizeof(T));
        m_position += sizeof(T);
        return true;
    }
    // Hands out a pointer into the caller's buffer, not a copy. Taking 0 bytes at the very end
    // still succeeds, so null means too few bytes.
    const uint8_t* Take(size_t size) {
        if (m_size - m_position < size) {
            return nullptr;
        }
        const uint8_t* at = m_data + m_position;
        m_position += size;
        return at;
    }
    size_t Remaining() const { return m_size - m_position; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// The stored form of a record's texts: UTF-16 units cut in place, or
// code-page bytes, each cut to its field's limit.
class StoredTexts {
public:
    // For a Unicode layout the views point straight into the record's strings, so the record must
    // stay alive and unchanged as long as this object is used.
    StoredTexts(const BookLayout& layout, const RecordImage& record) {
        for (int i = 0; i < kTextCount; ++i) {
            const std::wstring& text = record.text[i];
            if (layout.IsUnicode()) {
                m_bytes[i] = std::string_view(reinterpret_cast<const char*>(text.data()),
                                              CutLength(text, kMaxTextUnits[i]) * 2);
            } else if (!text.empty()) {
                // The converted bytes need an owner for the view to point into. An empty text
                // skips the conversion and keeps its empty view.
                m_narrow[i] = EncodeNarrow(text, layout.codePage, kMaxTextUnits[i]);
                m_bytes[i] = m_narrow[i];
            }
        }
    }
    // A copied view would still point into the strings of the object it was copied from.
    StoredTexts(const StoredTexts&) = delete;
    StoredTexts& operator=(const StoredTexts&) = delete;

    // The size of the view is in bytes, not units; EncodeFrame divides it by the unit size.
    std::string_view Bytes(int field) const { return m_bytes[field]; }

private:
    std::array<std::string_view, kTextCount> m_bytes;
    std::array<std::string, kTextCount> m_narrow;
};

} // namespace

// Gives the text as it would read back after being stored. For a narrow book it goes through the
// code page and back, so characters the page cannot hold already show their replacement.
std::wstring StoredForm(const BookLayout& layout, std::wstring_view text, size_t maxUnits) {
    if (layout.IsUnicode()) {
        return CutWide(text, maxUnits);
    }
    return DecodeNarrow(EncodeNarrow(text, layout.codePage, maxUnits), layout.codePage);
}

// The lengths count units, not bytes. With a unit size of 2, texts of 5 and 3 units take 16 bytes
// and two members 4 more, so the result is kPutFixedBytes + 20.
size_t PutSize(const BookLayout& layout, const std::array<uint8_t, kTextCount>& lengths,
               uint16_t memberCount) {
    size_t size = format::kPutFixedBytes + size_t{memberCount} * 2;
    for (const uint8_t length : lengths) {
        size += size_t{length} * layout.unitSize;
    }
    return size;
}

// Reuses operations left from earlier frames: m_used counts those in use, and m_ops grows only
// when all are taken. Every field is therefore reset here, and clearing the strings and members in
// place lets them keep their memory.
FrameOp& Frame::Add(uint8_t op) {
    if (m_used == m_ops.size()) {
        m_ops.emplace_back();
    }
    FrameOp& added = m_ops[m_used++];
    added.op = op;
    RecordImage& record = added.record;
    record.id = 0;
    record.type = pb::kRecordTypeEntry;
    record.order = 0;
    for (std::wstring& text : record.text) {
        text.clear();
    }
    record.members.clear();
    added.keyHash.reset();
    return added;
}

// Leaves the old operations in m_ops for Add to reuse. SealFrame copies commit, offset and prevCrc
// into the header as they stand, so the new frame's values must be set before it is encoded.
void Frame::Restart(uint16_t nextFreeId) {
    commit = 0;
    offset = 0;
    prevCrc = 0;
    checkpoint = false;
    nextId = nextFreeId;
    m_used = 0;
}

// Leaves room for the header, appends the operations and lets SealFrame fill the header in.
// Anything already in the output vector is discarded.
void EncodeFrame(const BookLayout& layout, const Frame& frame, std::vector<uint8_t>* out,
                 uint32_t* crc) {
    std::vector<uint8_t>& bytes = *out;
    // Room for the usual frame at once: a put of texts of that many units.
    size_t expected = sizeof(format::FrameHeader);
    // Only an estimate for the reserve: a remove is counted like a put, and converted text may
    // take another size. Each Writer sizes its own operation exactly.
    for (const FrameOp& op : frame.Ops()) {
        expected += format::kPutFixedBytes + op.record.members.size() * 2;
        for (int i = 0; i < kTextCount; ++i) {
            expected += std::min(op.record.text[i].size(), kMaxTextUnits[i]) * layout.unitSize;
        }
    }
    bytes.clear();
    bytes.reserve(expected);
    bytes.resize(sizeof(format::FrameHeader));
    for (const FrameOp& op : frame.Ops()) {
        const RecordImage& record = op.record;
        if (op.op == format::kOpRemove) {
            Writer writer(bytes, format::kRemoveBytes);
            writer.Put<uint8_t>(format::kOpRemove);
            // A reserved byte, which ParseFrame reads past without looking at its value.
            writer.Put<uint8_t>(0);
            writer.Put<uint16_t>(record.id);
            continue;
        }
        // The texts are cut and converted first, because the size of the operation depends on
        // their stored length.
        const StoredTexts texts(layout, record);
        size_t size = format::kPutFixedBytes + record.members.size() * 2;
        for (int i = 0; i < kTextCount; ++i) {
            size += texts.Bytes(i).size();
        }
        Writer writer(bytes, size);
        writer.Put<uint8_t>(format::kOpPut);
        writer.Put<uint8_t>(record.type);
        writer.Put<uint16_t>(record.id);
        writer.Put<uint64_t>(record.order);
        for (int i = 0; i < kTextCount; ++i) {
            // Lengths are stored in units: 40 bytes of UTF-16 are written as 20. They must fit one
            // byte, so no limit in kMaxTextUnits may go above 255.
            writer.Put<uint8_t>(static_cast<uint8_t>(texts.Bytes(i).size() / layout.unitSize));
        }
        writer.Put<uint16_t>(static_cast<uint16_t>(record.members.size()));
        for (int i = 0; i < kTextCount; ++i) {
            writer.PutBytes(texts.Bytes(i).data(), texts.Bytes(i).size());
        }
        writer.PutBytes(record.members.data(), record.members.size() * 2);
    }
    *crc = SealFrame(bytes, frame, static_cast<uint32_t>(frame.Ops().size()));
}

// The bytes must already begin with space for the header, which is overwritten here. The
// operations are not counted, so opCount has to match what follows that space.
uint32_t SealFrame(std::vector<uint8_t>& bytes, const Frame& frame, uint32_t opCount) {
    format::FrameHeader header{};
    header.magic = format::kFrameMagic;
    header.length = static_cast<uint32_t>(bytes.size());
    header.commit = frame.commit;
    header.offset = frame.offset;
    header.prevCrc = frame.prevCrc;
    header.flags = frame.checkpoint ? format::kFrameCheckpoint : 0;
    header.nextId = frame.nextId;
    header.opCount = opCount;
    // One checksum over two pieces: the result for the header's bytes in front of crc is the
    // starting value for the payload.
    header.crc = Crc32(bytes.data() + sizeof(header), bytes.size() - sizeof(header),
                       Crc32(&header, offsetof(format::FrameHeader, crc)));
    std::memcpy(bytes.data(), &header, sizeof(header));
    return header.crc;
}

// Checks a frame completely and lists where its operations lie, without copying texts or members.
// On failure info is untouched, but ops may hold the operations read so far.
bool ParseFrame(const BookLayout& layout, const uint8_t* data, size_t available, FrameInfo* info,
                std::vector<OpRef>* ops, FrameSource source) {
    format::FrameHeader header;
    if (available < sizeof(header)) {
        return false;
    }
    std::memcpy(&header, data, sizeof(header));
    // A length below the header's size must be refused here, or the payload size computed next
    // would wrap to a huge number.
    if (header.magic != format::kFrameMagic || header.length < sizeof(header) ||
        header.length > available || header.length > format::kMaxFrameBytes) {
        return false;
    }
    const uint8_t* payload = data + sizeof(header);
    const size_t payloadSize = header.length - sizeof(header);
    // The checksum is verified only for frames from the file; the structural checks below apply to
    // every source.
    if (source == FrameSource::kFile &&
        header.crc !=
            Crc32(payload, payloadSize, Crc32(&header, offsetof(format::FrameHeader, crc)))) {
        return false;
    }
    // Bounds opCount before it is used to reserve memory. A remove is the shortest operation at 4
    // bytes, so a payload of 40 bytes cannot hold more than 10.
    if ((header.flags & ~format::kFrameCheckpoint) != 0 || header.nextId < kFirstId ||
        header.nextId > kLastId + 1u || header.opCount > payloadSize / format::kRemoveBytes ||
        header.opCount > size_t{layout.recordLimit} + 1 || header.commit > format::kMaxCommit) {
        return false;
    }
    ops->clear();
    // A checkpoint holds every record: its room in one piece, not by doubling.
    ops->reserve(header.opCount);
    Reader reader(payload, payloadSize);
    for (uint32_t index = 0; index < header.opCount; ++index) {
        OpRef& op = ops->emplace_back();
        // Counted from the start of the frame, header included: for the first operation nothing
        // has been read yet, so the offset equals sizeof(header).
        op.offset = static_cast<uint32_t>(sizeof(header) + payloadSize - reader.Remaining());
        if (!reader.Get(&op.op)) {
            return false;
        }
        if (op.op == format::kOpRemove) {
            uint8_t reserved = 0;
            if (!reader.Get(&reserved) || !reader.Get(&op.id) || !IsValidId(op.id)) {
                return false;
            }
            continue;
        }
        if (op.op != format::kOpPut) {
            return false;
        }
        if (!reader.Get(&op.type) || !reader.Get(&op.id) || !reader.Get(&op.order)) {
            return false;
        }
        size_t textBytes = 0;
        for (int i = 0; i < kTextCount; ++i) {
            if (!reader.Get(&op.lengths[i]) || op.lengths[i] > kMaxTextUnits[i]) {
                return false;
            }
            textBytes += size_t{op.lengths[i]} * layout.unitSize;
        }
        // Only a type 2 record may have members. Take stands last because it also moves the reader
        // past the texts, to where the member ids begin.
        if (!reader.Get(&op.memberCount) || !IsValidId(op.id) || (op.type != 1 && op.type != 2) ||
            op.memberCount > layout.recordLimit || (op.type == 1 && op.memberCount != 0) ||
            reader.Take(textBytes) == nullptr) {
            return false;
        }
        const uint8_t* members = reader.Take(size_t{op.memberCount} * 2);
        if (members == nullptr) {
            return false;
        }
        // The ids are copied out because narrow texts with an odd number of bytes leave them
        // unaligned. Only their range is checked, not whether such a record exists.
        for (size_t i = 0; i < op.memberCount; ++i) {
            uint16_t member = 0;
            std::memcpy(&member, members + i * 2, 2);
            if (!IsValidId(member)) {
                return false;
            }
        }
    }
    // Bytes left over mean that the operation count and the payload disagree.
    if (reader.Remaining() != 0) {
        return false;
    }
    // The offset and prevCrc are passed on as stored; comparing them with the frame's real place
    // and its predecessor is left to the caller.
    info->commit = header.commit;
    info->offset = header.offset;
    info->prevCrc = header.prevCrc;
    info->crc = header.crc;
    info->checkpoint = (header.flags & format::kFrameCheckpoint) != 0;
    info->nextId = header.nextId;
    info->length = header.length;
    return true;
}

} // namespace pbengine

#include "platform/engine/BookFormat.h"

#include "platform/engine/BookText.h"
#include "platform/engine/Crc32.h"
#include "storage/engine/PbEngine.h"

#include <algorithm>
#include <cstring>

namespace pbengine {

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
        layout.codePage = GetACP();
        break;
    }
    return layout;
}

namespace format {

std::array<uint8_t, sizeof(FileHeader)> EncodeFileHeader(const BookLayout& layout,
                                                         uint64_t bookId) {
    FileHeader header{};
    header.magic = kFileMagic;
    header.versionMajor = layout.versionMajor;
    header.versionMinor = layout.versionMinor;
    header.kind = static_cast<uint8_t>(layout.kind);
    header.unitSize = layout.unitSize;
    header.recordLimit = layout.recordLimit;
    header.headerSize = sizeof(FileHeader);
    header.codePage = layout.codePage;
    header.bookId = bookId;
    header.crc = Crc32(&header, offsetof(FileHeader, crc));
    std::array<uint8_t, sizeof(FileHeader)> bytes;
    std::memcpy(bytes.data(), &header, sizeof(header));
    return bytes;
}

bool DecodeFileHeader(const uint8_t* data, size_t size, BookLayout* layout, uint64_t* bookId) {
    if (size < sizeof(FileHeader)) {
        return false;
    }
    FileHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kFileMagic || header.crc != Crc32(&header, offsetof(FileHeader, crc)) ||
        header.headerSize != sizeof(FileHeader)) {
        return false;
    }
    if (header.kind < static_cast<uint8_t>(BookKind::Narrow) ||
        header.kind > static_cast<uint8_t>(BookKind::Current)) {
        return false;
    }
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

std::array<uint8_t, sizeof(CommitSlot)> EncodeSlot(CommitSlot slot) {
    slot.magic = kSlotMagic;
    slot.crc = Crc32(&slot, offsetof(CommitSlot, crc));
    std::array<uint8_t, sizeof(CommitSlot)> bytes;
    std::memcpy(bytes.data(), &slot, sizeof(slot));
    return bytes;
}

bool DecodeSlot(const uint8_t* data, uint64_t bookId, CommitSlot* slot) {
    CommitSlot candidate;
    std::memcpy(&candidate, data, sizeof(candidate));
    if (candidate.magic != kSlotMagic ||
        candidate.crc != Crc32(&candidate, offsetof(CommitSlot, crc)) ||
        candidate.bookId != bookId) {
        return false;
    }
    if (candidate.start < kDataStart || candidate.end < candidate.start ||
        candidate.end - candidate.start > kMaxLogBytes || candidate.nextId < kFirstId ||
        candidate.nextId > kLastId + 1u) {
        return false;
    }
    *slot = candidate;
    return true;
}

} // namespace format

namespace {

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}
    template <class T> void Put(T value) {
        const size_t at = m_out.size();
        m_out.resize(at + sizeof(T));
        std::memcpy(m_out.data() + at, &value, sizeof(T));
    }
    void PutBytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), bytes, bytes + size);
    }

private:
    std::vector<uint8_t>& m_out;
};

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

// Stored form of one text: UTF-16 units or code-page bytes, cut to the limit.
std::string EncodeText(const BookLayout& layout, const std::wstring& text, size_t maxUnits) {
    if (layout.IsUnicode()) {
        const std::wstring cut = CutWide(text, maxUnits);
        return std::string(reinterpret_cast<const char*>(cut.data()), cut.size() * 2);
    }
    return EncodeNarrow(text, layout.codePage, maxUnits);
}

std::wstring DecodeText(const BookLayout& layout, const uint8_t* data, size_t units) {
    if (layout.IsUnicode()) {
        std::wstring text(units, L'\0');
        std::memcpy(text.data(), data, units * 2);
        return text;
    }
    return DecodeNarrow(std::string_view(reinterpret_cast<const char*>(data), units),
                        layout.codePage);
}

} // namespace

std::wstring StoredForm(const BookLayout& layout, std::wstring_view text, size_t maxUnits) {
    if (layout.IsUnicode()) {
        return CutWide(text, maxUnits);
    }
    return DecodeNarrow(EncodeNarrow(text, layout.codePage, maxUnits), layout.codePage);
}

size_t EncodedRecordSize(const BookLayout& layout, const RecordImage& record) {
    size_t size = format::kPutFixedBytes + record.members.size() * 2;
    for (int i = 0; i < kTextCount; ++i) {
        size += std::min(record.text[i].size(), kMaxTextUnits[i]) * layout.unitSize;
    }
    return size;
}

std::vector<uint8_t> EncodeFrame(const BookLayout& layout, const Frame& frame, uint32_t* crc) {
    std::vector<uint8_t> bytes(sizeof(format::FrameHeader));
    Writer writer(bytes);
    for (const FrameOp& op : frame.ops) {
        const RecordImage& record = op.record;
        if (op.op == format::kOpRemove) {
            writer.Put<uint8_t>(format::kOpRemove);
            writer.Put<uint8_t>(0);
            writer.Put<uint16_t>(record.id);
            continue;
        }
        std::array<std::string, kTextCount> texts;
        for (int i = 0; i < kTextCount; ++i) {
            texts[i] = EncodeText(layout, record.text[i], kMaxTextUnits[i]);
        }
        writer.Put<uint8_t>(format::kOpPut);
        writer.Put<uint8_t>(record.type);
        writer.Put<uint16_t>(record.id);
        writer.Put<uint64_t>(record.order);
        for (const std::string& text : texts) {
            writer.Put<uint8_t>(static_cast<uint8_t>(text.size() / layout.unitSize));
        }
        writer.Put<uint16_t>(static_cast<uint16_t>(record.members.size()));
        for (const std::string& text : texts) {
            writer.PutBytes(text.data(), text.size());
        }
        writer.PutBytes(record.members.data(), record.members.size() * 2);
    }
    format::FrameHeader header{};
    header.magic = format::kFrameMagic;
    header.length = static_cast<uint32_t>(bytes.size());
    header.commit = frame.commit;
    header.prevCrc = frame.prevCrc;
    header.flags = frame.checkpoint ? format::kFrameCheckpoint : 0;
    header.nextId = frame.nextId;
    header.opCount = static_cast<uint32_t>(frame.ops.size());
    header.crc = Crc32(bytes.data() + sizeof(header), bytes.size() - sizeof(header),
                       Crc32(&header, offsetof(format::FrameHeader, crc)));
    std::memcpy(bytes.data(), &header, sizeof(header));
    *crc = header.crc;
    return bytes;
}

bool DecodeFrame(const BookLayout& layout, const uint8_t* data, size_t available, Frame* frame) {
    format::FrameHeader header;
    if (available < sizeof(header)) {
        return false;
    }
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != format::kFrameMagic || header.length < sizeof(header) ||
        header.length > available || header.length > format::kMaxFrameBytes) {
        return false;
    }
    const uint8_t* payload = data + sizeof(header);
    const size_t payloadSize = header.length - sizeof(header);
    if (header.crc !=
        Crc32(payload, payloadSize, Crc32(&header, offsetof(format::FrameHeader, crc)))) {
        return false;
    }
    if ((header.flags & ~format::kFrameCheckpoint) != 0 || header.nextId < kFirstId ||
        header.nextId > kLastId + 1u || header.opCount > payloadSize / format::kRemoveBytes) {
        return false;
    }
    Frame decoded;
    decoded.commit = header.commit;
    decoded.prevCrc = header.prevCrc;
    decoded.crc = header.crc;
    decoded.checkpoint = (header.flags & format::kFrameCheckpoint) != 0;
    decoded.nextId = header.nextId;
    decoded.length = header.length;
    decoded.ops.resize(header.opCount);
    Reader reader(payload, payloadSize);
    for (FrameOp& op : decoded.ops) {
        uint8_t kind = 0;
        if (!reader.Get(&kind)) {
            return false;
        }
        op.op = kind;
        RecordImage& record = op.record;
        if (kind == format::kOpRemove) {
            uint8_t reserved = 0;
            if (!reader.Get(&reserved) || !reader.Get(&record.id) || !IsValidId(record.id)) {
                return false;
            }
            continue;
        }
        if (kind != format::kOpPut) {
            return false;
        }
        std::array<uint8_t, kTextCount> lengths;
        uint16_t memberCount = 0;
        if (!reader.Get(&record.type) || !reader.Get(&record.id) || !reader.Get(&record.order)) {
            return false;
        }
        for (uint8_t& length : lengths) {
            if (!reader.Get(&length)) {
                return false;
            }
        }
        if (!reader.Get(&memberCount) || !IsValidId(record.id) ||
            (record.type != 1 && record.type != 2) || memberCount > layout.recordLimit ||
            (record.type == 1 && memberCount != 0)) {
            return false;
        }
        for (int i = 0; i < kTextCount; ++i) {
            if (lengths[i] > kMaxTextUnits[i]) {
                return false;
            }
            const uint8_t* text = reader.Take(size_t{lengths[i]} * layout.unitSize);
            if (text == nullptr) {
                return false;
            }
            record.text[i] = DecodeText(layout, text, lengths[i]);
        }
        const uint8_t* members = reader.Take(size_t{memberCount} * 2);
        if (members == nullptr) {
            return false;
        }
        record.members.resize(memberCount);
        std::memcpy(record.members.data(), members, size_t{memberCount} * 2);
        for (uint16_t member : record.members) {
            if (!IsValidId(member)) {
                return false;
            }
        }
    }
    if (reader.Remaining() != 0) {
        return false;
    }
    *frame = std::move(decoded);
    return true;
}

} // namespace pbengine

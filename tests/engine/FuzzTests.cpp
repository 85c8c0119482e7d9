// Damaged and hostile files: opening, walking and reading them never crashes,
// hangs, or changes the file.

#include "engine/EngineTestSupport.h"
#include "platform/engine/BookFormat.h"
#include "platform/engine/Crc32.h"
#include "platform/engine/Engine.h"
#include "storage/engine/PbEngine.h"
#include "tools/pbtool/PhonebookText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <utility>

namespace {

using pbengine::BookKind;
namespace format = pbengine::format;

// Small books of every kind with groups, changes, removals and, for one, a
// compacted log.
std::vector<std::vector<uint8_t>> SeedBooks(const TempFolder& folder) {
    // Yields four books: the current kind with 3 and with 700 changes, and the two other kinds
    // with 3 changes each.
    std::vector<std::vector<uint8_t>> books;
    int index = 0;
    for (const BookKind kind : {BookKind::Current, BookKind::OlderUnicode, BookKind::Narrow}) {
        // One book changed often enough to have compacted its log.
        std::vector<int> changeCounts = {3};
        if (kind == BookKind::Current) {
            changeCounts.push_back(700);
        }
        for (const int modifications : changeCounts) {
            pbtool::BookText text;
            for (int i = 0; i < 6; ++i) {
                pbtool::TextRecord record;
                record.name = L"N\u00e4me " + std::to_wstring(i);
                record.fax = L"+49 30 " + std::to_wstring(i);
                record.email = L"p" + std::to_wstring(i) + L"@example.com";
                text.records.push_back(record);
            }
            pbtool::TextRecord group;
            group.isGroup = true;
            group.name = L"Group";
            // Members are given by name and fax number, which must match entries added above.
            group.members = {{L"N\u00e4me 1", L"+49 30 1"}, {L"N\u00e4me 2", L"+49 30 2"}};
            text.records.push_back(group);
            const std::wstring path = folder.File(L"seed" + std::to_wstring(index++));
            std::wstring error;
            EXPECT_EQ(pbtool::MakeBook(path.c_str(), kind, text, &error), 0);
            pbengine::BookHandle book;
            pbengine::BookLayout layout;
            EXPECT_EQ(pbengine::OpenBook(path.c_str(), 0, book.Receive(), &layout), 0);
            pbengine::RecordImage image;
            for (int i = 0; i < modifications; ++i) {
                // Reads the record afresh before each change, which supplies the id to modify and
                // the fields that are to stay as they are.
                EXPECT_EQ(
                    pbengine::GetRecord(book.Get(), L"N\u00e4me 3", L"+49 30 3", pb::kNoId, &image),
                    0);
                // A different text each time, so that no change repeats the one before it.
                image.text[pbengine::kTextExtra] = L"Org " + std::to_wstring(i);
                EXPECT_EQ(pbengine::ModifyRecord(book.Get(), image.id, image), 0);
            }
            // This entry is a member of the group, so the log also holds the removal of a record
            // that a group refers to.
            EXPECT_EQ(
                pbengine::GetRecord(book.Get(), L"N\u00e4me 1", L"+49 30 1", pb::kNoId, &image), 0);
            EXPECT_EQ(pbengine::RemoveRecord(book.Get(), image.id), 0);
            book.Reset();
            books.push_back(ReadFileBytes(path));
        }
    }
    return books;
}

// Offsets of the frames of the log that the newest intact slot covers.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> offsets;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t commit = 0;
    for (const uint64_t at : format::kSlotOffsets) {
        format::CommitSlot slot;
        std::memcpy(&slot, bytes.data() + at, sizeof(slot));
        // Of the slots that carry the magic, the one with the highest commit number wins; on equal
        // numbers the later one does.
        if (slot.magic == format::kSlotMagic && slot.commit >= commit) {
            commit = slot.commit;
            start = slot.start;
            end = slot.end;
        }
    }
    // Each frame names its own offset: after a flush the next one starts on
    // a block boundary, inside a batch right after the last.
    const auto frameAt = [&bytes, end](uint64_t at, format::FrameHeader* header) {
        // The log ends at the slot's end or at the end of the file, whichever comes first, since a
        // mutation may have cut the file.
        if (at + sizeof(*header) > std::min<uint64_t>(end, bytes.size())) {
            return false;
        }
        std::memcpy(header, bytes.data() + at, sizeof(*header));
        // A frame at least as long as its header moves the walk forward, so a length of 0 cannot
        // hold it in place.
        return header->magic == format::kFrameMagic && header->offset == at &&
               header->length >= sizeof(*header);
    };
    format::FrameHeader header;
    for (uint64_t at = start; frameAt(at, &header);) {
        offsets.push_back(static_cast<size_t>(at));
        const uint64_t next = at + header.length;
        // Tries the block boundary first and falls back to the byte right after the frame. The
        // probe overwrites the header, but the loop condition reads it again for the offset
        // chosen.
        at = frameAt(format::AlignUp(next), &header) ? format::AlignUp(next) : next;
    }
    return offsets;
}

// Recomputes the checksum of a frame after its bytes were changed. The length may be among them:
// one shorter than the header or running past the file is left alone, as the subtraction below
// would wrap or the read would leave the buffer.
void ResealFrame(std::vector<uint8_t>& bytes, size_t at) {
    format::FrameHeader header;
    std::memcpy(&header, bytes.data() + at, sizeof(header));
    if (header.length < sizeof(header) || at + header.length > bytes.size()) {
        return;
    }
    // The inner call runs first, over the header up to its checksum field, and its result starts
    // the outer one over the payload. The checksum field itself stays out of the sum.
    header.crc = pbengine::Crc32(bytes.data() + at + sizeof(header), header.length - sizeof(header),
                                 pbengine::Crc32(&header, offsetof(format::FrameHeader, crc)));
    std::memcpy(bytes.data() + at, &header, sizeof(header));
}

// Covers the slot's bytes in front of its checksum field, so the new value does not depend on the
// old one.
void ResealSlot(std::vector<uint8_t>& bytes, size_t at) {
    format::CommitSlot slot;
    std::memcpy(&slot, bytes.data() + at, sizeof(slot));
    slot.crc = pbengine::Crc32(&slot, offsetof(format::CommitSlot, crc));
    std::memcpy(bytes.data() + at, &slot, sizeof(slot));
}

void ResealHeader(std::vector<uint8_t>& bytes) {
    format::FileHeader header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    header.crc = pbengine::Crc32(&header, offsetof(format::FileHeader, crc));
    std::memcpy(bytes.data(), &header, sizeof(header));
}

// One deterministic mutation. Half of them fix the checksums up afterwards,
// so that the decoder, not just the checksum, meets the hostile bytes.
void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
    // An empty range gives 0 instead of a division by zero; callers still have to check that there
    // is a byte to touch.
    auto pick = [&random](size_t size) { return size == 0 ? 0 : random() % size; };
    const std::vector<size_t> frames = FrameOffsets(bytes);
    switch (random() % 8) {
    case 0:
        // One to eight single-bit flips anywhere in the file, with the checksums left as they are.
        for (uint32_t flips = 1 + random() % 8; flips > 0 && !bytes.empty(); --flips) {
            bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        break;
    case 1:
        // Cuts the file to a shorter length, which may be 0.
        bytes.resize(pick(bytes.size()));
        break;
    case 2:
        for (uint32_t grow = 1 + random() % 5000; grow > 0; --grow) {
            bytes.push_back(static_cast<uint8_t>(random()));
        }
        break;
    case 3:
        // Aims at the start of the file, where its header lies, and replaces about a third of
        // these bytes. Half the time the checksum is then made to fit.
        for (size_t i = 0; i < 64 && i < bytes.size(); ++i) {
            if (random() % 3 == 0) {
                bytes[i] = static_cast<uint8_t>(random());
            }
        }
        if (random() % 2 == 0) {
            ResealHeader(bytes);
        }
        break;
    case 4: {
        const size_t at = pick(bytes.size());
        // The bound is drawn anew for each byte, so the run ends at the first draw that falls
        // below the number of bytes already written. It covers 1 to 200 bytes, usually far fewer
        // than 200.
        for (size_t i = at; i < bytes.size() && i < at + 1 + random() % 200; ++i) {
            bytes[i] = static_cast<uint8_t>(random());
        }
        break;
    }
    case 5:
    case 6: {
        // Earlier mutations may have left no frame that can be found; this one then changes
        // nothing.
        if (frames.empty()) {
            break;
        }
        const size_t frame = frames[pick(frames.size())];
        format::FrameHeader header;
        std::memcpy(&header, bytes.data() + frame, sizeof(header));
        // The header is known to lie inside the file but the frame's claimed length is not, so it
        // is limited to the bytes that are left.
        const size_t length = std::min<size_t>(header.length, bytes.size() - frame);
        for (uint32_t flips = 1 + random() % 6; flips > 0; --flips) {
            // A third of the hits go to the header without its last four bytes, the rest anywhere
            // in the frame. The header would seldom be hit in a long frame otherwise.
            const size_t at = frame + (random() % 3 == 0 ? pick(sizeof(header) - 4) : pick(length));
            bytes[at] = random() % 2 ? static_cast<uint8_t>(random())
                                     : static_cast<uint8_t>(bytes[at] ^ (1u << (random() % 8)));
        }
        ResealFrame(bytes, frame);
        break;
    }
    case 7: {
        const size_t at = format::kSlotOffsets[random() % 2];
        if (bytes.size() < at + sizeof(format::CommitSlot)) {
            break;
        }
        format::CommitSlot slot;
        std::memcpy(&slot, bytes.data() + at, sizeof(slot));
        switch (random() % 5) {
        case 0:
            // A log of 0 to 99999 bytes from its start, which may end inside a frame or past the
            // file.
            slot.end = slot.start + random() % 100000;
            break;
        case 1:
            // Moves the start without the end, so the log may begin inside a frame or even behind
            // its own end.
            slot.start = random() % 200000;
            break;
        case 2:
            slot.nextId = static_cast<uint16_t>(random());
            break;
        case 3:
            // The new commit number can make this slot look newer or older than the other and so
            // change which one is taken.
            slot.commit = random();
            slot.generation = random() % 3;
            break;
        default:
            // Within 4 GiB of the largest 64-bit number, where adding to the end can wrap around
            // to a small value.
            slot.end = ~0ull - random();
            break;
        }
        // The changed slot has to be back in the buffer first, because resealing reads it from
        // there.
        std::memcpy(bytes.data() + at, &slot, sizeof(slot));
        ResealSlot(bytes, at);
        break;
    }
    }
}

// The file the mutations go to, kept open between rounds: recreating a file
// for every round would cost far more than the engine's own work.
class ScratchFile {
public:
    // Shares reading and writing, so that the engine can open the same path while this handle
    // stays open.
    explicit ScratchFile(const std::wstring& path)
        : m_handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ScratchFile() { CloseHandle(m_handle); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Writes from the start and then cuts the file at the position reached. Without the cut, a
    // round of 5000 bytes after one of 9000 would keep 4000 old bytes at its end. Empty content
    // skips the write and cuts at 0.
    bool Write(const std::vector<uint8_t>& bytes) {
        DWORD written = 0;
        return Rewind() &&
               (bytes.empty() || (WriteFile(m_handle, bytes.data(),
                                            static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                  written == bytes.size())) &&
               SetEndOfFile(m_handle);
    }
    std::vector<uint8_t> Read() {
        LARGE_INTEGER size{};
        GetFileSizeEx(m_handle, &size);
        std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (Rewind() && !bytes.empty()) {
            ReadFile(m_handle, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        }
        bytes.resize(read);
        return bytes;
    }

private:
    // Reading and writing share one file position, so both have to go back to the start first.
    bool Rewind() {
        LARGE_INTEGER start{};
        return SetFilePointerEx(m_handle, start, nullptr, FILE_BEGIN) != 0;
    }

    HANDLE m_handle;
};

// Opens the file and, if that succeeds, walks it and looks up what it finds. Being refused is a
// good outcome for a damaged file, whatever the error, as long as no handle is handed out.
void ReadEverything(const std::wstring& path, int32_t mode) {
    pbengine::BookHandle book;
    pbengine::BookLayout layout;
    if (pbengine::OpenBook(path.c_str(), mode, book.Receive(), &layout) != 0) {
        EXPECT_FALSE(book);
        return;
    }
    // The empty pattern walks the whole book; the second, of two pieces, takes the walk through
    // the matching of texts.
    const std::vector<std::vector<std::wstring>> patterns = {{}, {L"3", L"p"}};
    for (const auto& pieces : patterns) {
        uint16_t cursor = pb::kCursorBeforeFirst;
        int32_t done = 0;
        int32_t error = 0;
        pbengine::RecordImage record;
        size_t walked = 0;
        while (pbengine::FindNextRecord(book.Get(), pieces, &cursor, &done, &record, &error)) {
            // A walk longer than the record limit means the cursor runs in circles. The assertion
            // leaves this function, and the caller then sees the failure.
            ASSERT_LE(++walked, static_cast<size_t>(layout.recordLimit));
            ASSERT_LE(record.members.size(), static_cast<size_t>(layout.recordLimit));
            if (pieces.empty()) {
                pbengine::RecordImage found;
                // The walk and the lookups must agree: a record the walk returns can be found by
                // its id and also by its name and fax number.
                EXPECT_EQ(pbengine::GetRecord(book.Get(), L"", L"", record.id, &found), 0);
                EXPECT_EQ(pbengine::GetRecord(book.Get(), record.text[pbengine::kTextName],
                                              record.text[pbengine::kTextFax], pb::kNoId, &found),
                          0);
            }
        }
    }
}

TEST(EngineHostileFiles, TenThousandMutationsNeverCrashHangOrChangeTheFile) {
    TempFolder folder;
    const std::vector<std::vector<uint8_t>> seeds = SeedBooks(folder);
    ASSERT_FALSE(HasFailure());
    // A fixed seed gives the same mutations in each run, so the round number in a failure is
    // enough to repeat it.
    std::mt19937 random(1234567);
    const std::wstring path = folder.File(L"mutated");
    ScratchFile scratch(path);
    for (int round = 0; round < 10000; ++round) {
        std::vector<uint8_t> bytes = seeds[round % seeds.size()];
        // One to three mutations on top of each other; the later ones work on bytes that are
        // already damaged.
        for (uint32_t count = 1 + random() % 3; count > 0; --count) {
            Mutate(bytes, random);
        }
        ASSERT_TRUE(scratch.Write(bytes));
        ReadEverything(path, round % 2);
        // Compares the whole file, so a repair or any other write made while opening or reading
        // would show.
        ASSERT_EQ(scratch.Read(), bytes) << "round " << round;
        // Catches the failures inside ReadEverything, which do not end this function by
        // themselves, and stops at the first bad round.
        if (HasFailure()) {
            FAIL() << "round " << round;
        }
    }
}

// Every checksum in the file is the zip CRC-32, short or long, in one piece or
// continued over several: books stay readable by any build of the engine.
TEST(EngineChecksums, AreTheZipCrcInOnePieceOrContinued) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // The published check value of this CRC for the nine digits.
    EXPECT_EQ(pbengine::Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(pbengine::Crc32(bytes.data(), 77), 0x05C959DDu);
    EXPECT_EQ(pbengine::Crc32(bytes.data(), bytes.size()), 0x17BC2A46u);
    // The checksum of the first part is the starting value for the second. Splits at 1 and 999
    // leave a piece of a single byte on one side or the other.
    for (const size_t split : {size_t{1}, size_t{77}, size_t{500}, size_t{999}}) {
        EXPECT_EQ(pbengine::Crc32(bytes.data() + split, bytes.size() - split,
                                  pbengine::Crc32(bytes.data(), split)),
                  0x17BC2A46u)
            << split;
    }
}

// The names in the order of the walk. An error ends the list just as the end of the book does, so
// it shows as missing names.
std::vector<std::wstring> Names(HANDLE book) {
    std::vector<std::wstring> names;
    uint16_t cursor = pb::kCursorBeforeFirst;
    int32_t done = 0;
    int32_t error = 0;
    pbengine::RecordImage record;
    while (pbengine::FindNextRecord(book, {}, &cursor, &done, &record, &error)) {
        names.push_back(record.text[pbengine::kTextName]);
    }
    return names;
}

// The engine keeps a book's state between calls: a file cut or damaged behind
// its back must be read again, on the handle that read it as on a new one.
TEST(EngineHostileFiles, AFileChangedBehindTheEnginesBackIsReadAgain) {
    using Damage = std::function<void(std::vector<uint8_t>&, const pbengine::CommitExtent&)>;
    // Cuts halfway through the last frame: one that runs from 8192 to 8392 would end at 8292, with
    // its beginning still in place.
    const Damage cutInside = [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& at) {
        bytes.resize((at.lastFrameOffset + at.end) / 2);
    };
    // Leaves the file ending where the last frame began, so no trace of that frame remains while
    // the slot still covers it.
    const Damage cutBefore = [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& at) {
        bytes.resize(at.lastFrameOffset);
    };
    // Flips some bits of one byte in the middle of the frame. The file keeps its size, so the
    // length gives nothing away.
    const Damage changeByte = [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& at) {
        bytes[(at.lastFrameOffset + at.end) / 2] ^= 0x5A;
    };
    struct Case {
        const char* name;
        bool reopen;
        Damage damage;
    };
    const Case cases[] = {
        {"cut inside the last frame, same handle", false, cutInside},
        {"cut before the last frame, same handle", false, cutBefore},
        {"cut inside the last frame, opened again", true, cutInside},
        {"a byte of the last frame changed, opened again", true, changeByte},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        const std::wstring path = folder.File(L"book");
        pbengine::BookHandle book;
        pbengine::BookLayout layout;
        ASSERT_EQ(pbengine::CreateBook(path.c_str(), BookKind::Current, book.Receive(), &layout),
                  0);
        // Each name is added by a call of its own, which puts Cy alone in the last frame: losing
        // that frame must cost Cy and nobody else.
        for (const wchar_t* name : {L"Ann", L"Bob", L"Cy"}) {
            pbengine::RecordImage image;
            image.text[pbengine::kTextName] = name;
            ASSERT_EQ(pbengine::AddRecord(book.Get(), &image), 0);
        }
        pbengine::CommitExtent extent;
        ASSERT_EQ(pbengine::InspectCommit(book.Get(), &extent), 0);
        // Besides checking the start, this walk makes the engine read the book through the handle,
        // so that it has state to hold on to when the file changes.
        ASSERT_EQ(Names(book.Get()), (std::vector<std::wstring>{L"Ann", L"Bob", L"Cy"}));
        if (test.reopen) {
            book.Reset();
        }
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        test.damage(bytes, extent);
        // The temporary closes at the end of this statement, so the file is whole before the
        // engine looks again. In the same-handle cases the book stays open throughout.
        ASSERT_TRUE(ScratchFile(path).Write(bytes));
        if (test.reopen) {
            ASSERT_EQ(pbengine::OpenBook(path.c_str(), 1, book.Receive(), &layout), 0);
        }
        EXPECT_EQ(Names(book.Get()), (std::vector<std::wstring>{L"Ann", L"Bob"}));
        pbengine::RecordImage found;
        // A lookup has to come to the same answer as the walk and must not find the lost entry in
        // remembered state.
        EXPECT_EQ(pbengine::GetRecord(book.Get(), L"Cy", L"", pb::kNoId, &found),
                  pb::kErrorNotFound);
    }
}

// A book built frame by frame, for shapes the engine never writes itself.
// Frames follow each other on block boundaries, chained and numbered.
class HandMadeBook {
public:
    HandMadeBook() : m_layout(pbengine::LayoutFor(BookKind::Current)) {}

    // Appends a frame with the next commit number, its own offset and the checksum of the frame
    // before it, 0 for the first. The caller supplies the operations and the next id. That
    // checksum must be taken before EncodeFrame replaces it with the new one.
    void AddFrame(pbengine::Frame frame) {
        frame.commit = ++m_commit;
        frame.offset = m_end;
        frame.prevCrc = m_end == format::kDataStart ? 0 : m_lastCrc;
        const std::vector<uint8_t> bytes = pbengine::EncodeFrame(m_layout, frame, &m_lastCrc);
        // Fills the gap up to the block boundary with zeros, so that the frame lands at the offset
        // written in it.
        m_bytes.resize(static_cast<size_t>(m_end));
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        // Taken after the frame is in place, because the slot records the end of the bytes, the
        // commit number and the last checksum as they now stand.
        m_slots.push_back(Slot(frame.nextId));
        m_end = format::AlignUp(m_bytes.size());
    }
    // Block 0 holds the newest slot, block 1 the one before, as after a commit.
    std::vector<uint8_t> Bytes(const std::function<void(format::CommitSlot&)>& damageNewest = {}) {
        // Works on copies, so the damage does not touch the book being built. At least one frame
        // must have been added, as the newest slot is read without a check.
        std::vector<uint8_t> bytes = m_bytes;
        format::CommitSlot newest = m_slots.back();
        if (damageNewest) {
            damageNewest(newest);
        }
        // With a single frame there is no earlier commit, and both blocks get the same slot values
        // before any damage.
        const format::CommitSlot older = m_slots.size() > 1 ? m_slots[m_slots.size() - 2] : newest;
        for (const auto& [at, slot] : {std::pair{format::kBlockOffsets[0], newest},
                                       std::pair{format::kBlockOffsets[1], older}}) {
            // Encoded after the damage, so the block is built from the damaged values.
            const auto block = format::EncodeBlock(m_layout, kBookId, slot);
            std::copy(block.begin(), block.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return bytes;
    }

private:
    static constexpr uint64_t kBookId = 0x5EED;

    format::CommitSlot Slot(uint16_t nextId) const {
        format::CommitSlot slot{};
        slot.nextId = nextId;
        slot.bookId = kBookId;
        slot.commit = m_commit;
        slot.generation = 1;
        slot.start = format::kDataStart;
        // The end of the last frame itself, not the block boundary at which the next one will
        // start.
        slot.end = m_bytes.size();
        slot.lastFrameCrc = m_lastCrc;
        return slot;
    }

    pbengine::BookLayout m_layout;
    // The space in front of the first frame stays zero until Bytes puts the two blocks there.
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(format::kDataStart, 0);
    std::vector<format::CommitSlot> m_slots;
    uint64_t m_end = format::kDataStart;
    uint64_t m_commit = 0;
    uint32_t m_lastCrc = 0;
};

// An operation that stores an entry; the order decides its place among the records.
pbengine::FrameOp Put(uint16_t id, uint64_t order, const std::wstring& name) {
    pbengine::FrameOp op;
    op.record.id = id;
    op.record.order = order;
    op.record.text[pbengine::kTextName] = name;
    return op;
}

pbengine::FrameOp Remove(uint16_t id) {
    pbengine::FrameOp op;
    op.op = format::kOpRemove;
    op.record.id = id;
    return op;
}

// A book of so many entries, whose ids run from 1 upwards, skipping 255.
pbengine::Frame Checkpoint(size_t records = pb::kRecordLimitCurrent) {
    pbengine::Frame frame;
    frame.checkpoint = true;
    // Counts the operations and not the ids, since one id is skipped: 2400 records take the ids 1
    // to 2401. Their orders start at 1001, which leaves room for records that go before them.
    for (uint16_t id = 1; frame.Ops().size() < records; ++id) {
        if (id != pbengine::kReservedId) {
            frame.Push(Put(id, 1000 + id, L"Person " + std::to_wstring(id)));
        }
    }
    frame.nextId = 3000;
    return frame;
}

// Files shaped to cost an open much time or memory, or to send a change far
// past the book: each opens within a bound of time with what its intact part
// holds, and a change lands in the book, next to its records.
TEST(EngineHostileFiles, ShapesThatWouldCostTimeOrSendWritesAwayAreBounded) {
    struct Shape {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        size_t records;
    };
    const Shape shapes[] = {
        {"thousands of frames adding and removing a record before all others",
         [] {
             // Room for the records that come and go.
             HandMadeBook book;
             book.AddFrame(Checkpoint(2400));
             // 150 frames with 1250 pairs each make 187500 additions and as many removals. Order 1
             // puts each newcomer ahead of the 2400 others, and the ids from 4000 on do not meet
             // theirs. In the end the 2400 remain.
             for (int frame = 0; frame < 150; ++frame) {
                 pbengine::Frame churn;
                 churn.nextId = 3000;
                 for (uint16_t pair = 0; pair < 1250; ++pair) {
                     churn.Push(Put(static_cast<uint16_t>(4000 + pair), 1, L"x"));
                     churn.Push(Remove(static_cast<uint16_t>(4000 + pair)));
                 }
                 book.AddFrame(std::move(churn));
             }
             return book.Bytes();
         },
         2400},
        {"a frame claiming more operations than the book holds records",
         [] {
             HandMadeBook book;
             book.AddFrame(Checkpoint());
             pbengine::Frame many;
             many.nextId = 3000;
             // Two removals more than the record limit. The expected count is the full book, so
             // the frame must be refused as a whole and none of its removals may count.
             for (uint16_t id = 1; many.Ops().size() < pb::kRecordLimitCurrent + 2; ++id) {
                 if (id != pbengine::kReservedId) {
                     many.Push(Remove(id));
                 }
             }
             book.AddFrame(std::move(many));
             return book.Bytes();
         },
         pb::kRecordLimitCurrent},
        {"the newest slot's log 64 GiB into the file",
         [] {
             HandMadeBook book;
             book.AddFrame(Checkpoint());
             pbengine::Frame one;
             one.nextId = 3000;
             one.Push(Remove(1));
             book.AddFrame(std::move(one));
             // The damaged slot claims a log far past the end of the file. The older slot still
             // covers the first frame, so the full book is expected and the removal of record 1 is
             // lost.
             return book.Bytes([](format::CommitSlot& slot) {
                 slot.start = 64ull << 30;
                 slot.end = slot.start + 4096;
             });
         },
         pb::kRecordLimitCurrent},
        {"the newest slot's commit counter at its end",
         [] {
             HandMadeBook book;
             book.AddFrame(Checkpoint());
             pbengine::Frame one;
             one.nextId = 3000;
             one.Push(Remove(1));
             book.AddFrame(std::move(one));
             // Counting on from the largest number would wrap to 0. Here too the book is expected
             // as the older slot has it, before the removal.
             return book.Bytes([](format::CommitSlot& slot) { slot.commit = ~0ull; });
         },
         pb::kRecordLimitCurrent},
    };
    constexpr ULONGLONG kBoundMs = 20000;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempFolder folder;
        const std::wstring path = folder.File(L"hostile.xpb2");
        const std::vector<uint8_t> bytes = shape.make();
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        // The clock covers the open and the first walk, whichever of the two does the work.
        const ULONGLONG start = GetTickCount64();
        pbengine::BookHandle book;
        pbengine::BookLayout layout;
        ASSERT_EQ(pbengine::OpenBook(path.c_str(), 0, book.Receive(), &layout), 0);
        EXPECT_EQ(Names(book.Get()).size(), shape.records);
        EXPECT_LT(GetTickCount64() - start, kBoundMs) << "the open is not bounded";
        // Opening for changes and walking must leave the damaged file as it is; writing starts
        // with the first change.
        EXPECT_EQ(ReadFileBytes(path), bytes);

        // A change: the full book refuses an entry, so one leaves first.
        ASSERT_EQ(pbengine::RemoveRecord(book.Get(), 2), 0);
        pbengine::RecordImage added;
        added.text[pbengine::kTextName] = L"Added";
        ASSERT_EQ(pbengine::AddRecord(book.Get(), &added), 0);
        book.Reset();
        // Less than 1 MiB of growth for two changes. A write at the place the 64 GiB slot names
        // would make the file enormous.
        EXPECT_LT(ReadFileBytes(path).size(), bytes.size() + (1u << 20));
        ASSERT_EQ(pbengine::OpenBook(path.c_str(), 1, book.Receive(), &layout), 0);
        const std::vector<std::wstring> names = Names(book.Get());
        // One record left and one came, so the count is back where it was. The book was opened
        // again, so this is what the file holds.
        EXPECT_EQ(names.size(), shape.records);
        EXPECT_EQ(std::count(names.begin(), names.end(), L"Added"), 1);
    }
}

// Ids count up to 32767 and then start again from the lowest free one:
// never 0 or 255, never one in use, and a removed one not before the next
// round.
TEST(EngineIds, AfterTheLastIdTheNextSkipZeroTheReservedAndThoseInUse) {
    HandMadeBook made;
    pbengine::Frame frame;
    frame.checkpoint = true;
    // 255 entries: the ids 1 to 256 without the reserved one. With the last id added below, the
    // lowest free id is 257.
    for (uint16_t id = 1; id <= 256; ++id) {
        if (id != pbengine::kReservedId) {
            frame.Push(Put(id, id, L"In use " + std::to_wstring(id)));
        }
    }
    frame.Push(Put(pbengine::kLastId, 300, L"The last id"));
    // One past the last id, so the next entry has to start the count again.
    frame.nextId = pbengine::kLastId + 1;
    made.AddFrame(std::move(frame));
    TempFolder folder;
    const std::wstring path = folder.File(L"ids.xpb2");
    ASSERT_TRUE(WriteFileBytes(path, made.Bytes()));
    pbengine::BookHandle book;
    pbengine::BookLayout layout;
    ASSERT_EQ(pbengine::OpenBook(path.c_str(), 0, book.Receive(), &layout), 0);
    const auto add = [&book](const wchar_t* name) {
        pbengine::RecordImage image;
        image.text[pbengine::kTextName] = name;
        EXPECT_EQ(pbengine::AddRecord(book.Get(), &image), 0);
        return image.id;
    };
    // Ids 1 to 254 are taken, 255 is reserved and 256 is taken.
    EXPECT_EQ(add(L"First after the wrap"), 257);
    const uint16_t removed = add(L"Second");
    EXPECT_EQ(removed, 258);
    ASSERT_EQ(pbengine::RemoveRecord(book.Get(), removed), 0);
    ASSERT_EQ(pbengine::RemoveRecord(book.Get(), 3), 0);
    // Both 3 and 258 are free by now, but the count goes on upwards from 258.
    EXPECT_EQ(add(L"Third"), 259);
}

// A book of the layout before this one is refused as not a book, never
// misread, and left as it is.
TEST(EngineHostileFiles, ABookOfTheEarlierLayoutIsRefused) {
    std::vector<uint8_t> bytes(4096, 0);
    const auto header = format::EncodeFileHeader(pbengine::LayoutFor(BookKind::Current), 42);
    std::copy(header.begin(), header.end(), bytes.begin());
    // That layout had no version of its own: zero where this one keeps it.
    std::fill_n(bytes.begin() + offsetof(format::FileHeader, layoutVersion), 2, uint8_t{0});
    // Gives the changed header a fitting checksum, so that the book is refused for its layout
    // version and not as damaged.
    ResealHeader(bytes);
    format::CommitSlot slot{};
    slot.nextId = 1;
    slot.bookId = 42;
    slot.generation = 1;
    // Start and end are equal: an empty log, right at the end of the 4096 bytes.
    slot.start = 4096;
    slot.end = 4096;
    const auto slotBytes = format::EncodeSlot(slot);
    std::copy(slotBytes.begin(), slotBytes.end(), bytes.begin() + 512);
    TempFolder folder;
    const std::wstring path = folder.File(L"earlier.xpb2");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    // Neither way of opening may accept the book.
    for (const int32_t mode : {0, 1}) {
        pbengine::BookHandle book;
        pbengine::BookLayout layout;
        EXPECT_EQ(pbengine::OpenBook(path.c_str(), mode, book.Receive(), &layout),
                  pb::kErrorNotABook);
    }
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

} // namespace

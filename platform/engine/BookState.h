#pragma once

#include "platform/engine/BookFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pbengine {

// Folded texts a search compares against, made the first time a search needs them.
struct SearchTexts {
    std::wstring name;
    std::wstring organization;
    std::wstring email;
    std::wstring faxDigits;
    std::wstring phoneDigits;
};

// The records of one book as of one commit, in creation order, with lookups
// by id and by name (and fax number). The state keeps the log bytes it was
// read from and an index into them; a record's texts are decoded only when
// they are asked for, so reading a book allocates nothing per record.
class BookState {
public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    explicit BookState(const BookLayout& layout);

    const BookLayout& Layout() const { return m_layout; }
    size_t Count() const { return m_records.size(); }
    uint16_t NextId() const { return m_nextId; }

    // The record at a position in creation order.
    uint16_t IdAt(size_t position) const { return m_records[position].id; }
    uint8_t TypeAt(size_t position) const { return m_records[position].type; }
    size_t MemberCountAt(size_t position) const { return m_records[position].memberCount; }
    bool HasMember(size_t position, uint16_t id) const;
    RecordImage ImageAt(size_t position) const;

    // Positions, or kNotFound.
    size_t FindById(uint32_t id) const;
    // Name and fax number compare ignoring case; a group is found by name alone.
    size_t FindEntry(std::wstring_view name, std::wstring_view fax) const;
    size_t FindGroup(std::wstring_view name) const;
    // The hash the key index keeps for a record of this type with these
    // texts as a Unicode book stores them: an entry's name and fax number,
    // a group's name.
    static uint32_t KeyHash(uint8_t type, std::wstring_view name, std::wstring_view fax);
    // FindEntry or FindGroup by a key whose hash is known.
    size_t FindKey(uint8_t type, std::wstring_view name, std::wstring_view fax,
                   uint32_t hash) const;

    // Every piece is folded and not empty.
    bool Matches(size_t position, const std::vector<std::wstring>& pieces) const;

    // Room for the records a book about to be read says it holds.
    void Reserve(size_t records) {
        m_records.reserve(std::min<size_t>(records, m_layout.recordLimit));
    }

    // Empties the state for another book, keeping its memory.
    void Reset(const BookLayout& layout);
    // Room for the log to grow to size bytes without moving.
    void ReserveLog(size_t size) { m_log.reserve(size); }
    // Takes the log's and the records' buffers of a state no longer used,
    // when they are larger, and leaves this state's in their place: a batch
    // grows a state, and fresh pages cost far more than copying into pages
    // already in use.
    void TakeMemoryOf(BookState& unused);
    // The log's buffer, emptied, to read a log into and hand back to AppendLog.
    std::vector<uint8_t> TakeLog();
    size_t LogCapacity() const { return m_log.capacity(); }

    // The bytes of the log the state was read from, from the log's start.
    const std::vector<uint8_t>& Log() const { return m_log; }
    // Adds bytes read after the log and returns where they start. Frames
    // among them take effect through ApplyFrame; TrimLog drops the rest.
    size_t AppendLog(std::vector<uint8_t>&& bytes);
    // The same for a frame written after gap bytes that are never read.
    size_t AppendLog(size_t gap, const std::vector<uint8_t>& bytes);
    void TrimLog(size_t size);
    // Applies the parsed frame that lies at offset in the log. Frames from the
    // file are trusted only as far as their checksums go, so anything that
    // would break an invariant (too many records) is skipped rather than applied.
    // Each operation costs the same whatever the book holds; Settle must
    // follow before the records are looked at.
    void ApplyFrame(size_t offset, const FrameInfo& info, const std::vector<OpRef>& ops);
    // Puts the records back in creation order without the removed ones.
    void Settle();

    // Bytes a checkpoint of this state takes, near enough to decide when to compact.
    size_t EncodedSize() const { return m_encodedSize; }
    // The records as the operations of one checkpoint frame, after room for
    // the frame's header.
    std::vector<uint8_t> CheckpointBytes() const;

private:
    struct StoredRecord {
        uint32_t offset = 0; // of its put operation in the log
        uint16_t id = 0;
        uint8_t type = 1;
        uint16_t memberCount = 0;
        std::array<uint8_t, kTextCount> lengths{};
        uint64_t order = 0; // creation order: the commit that created the record
        std::unique_ptr<SearchTexts> search;
    };

    void Put(const OpRef& op, size_t base);
    void Remove(uint16_t id);
    void Renumber(size_t from);
    void DropHoles();
    std::wstring Text(const StoredRecord& record, int field) const;
    size_t TextOffset(const StoredRecord& record, int field) const;
    uint32_t KeyOf(const StoredRecord& record) const;
    void IndexKey(const StoredRecord& record, std::optional<uint32_t> known = {});
    void UnindexKey(const StoredRecord& record);
    void InsertKey(uint32_t hash, uint16_t id) const;
    void EnsureKeys() const;
    size_t FindKey(uint8_t type, std::wstring_view name, std::wstring_view fax) const;
    const SearchTexts& Search(size_t position) const;

    BookLayout m_layout;
    std::vector<uint8_t> m_log;
    // Removed records leave holes (id 0) and records may arrive out of
    // creation order while frames are applied; Settle tidies both.
    std::vector<StoredRecord> m_records;
    size_t m_holes = 0;
    bool m_sorted = true;
    std::vector<int16_t> m_positionOfId;
    uint16_t m_nextId = kFirstId;
    size_t m_encodedSize = 0;
    // Finding by name (and fax number): the folded key's hash and the id of
    // each record, in a table addressed by the hash that is never more than
    // two thirds full, so that keeping it up to date costs the same whatever
    // the book holds. An id of 0 marks a free place. Built on first use, then
    // kept up to date.
    mutable std::vector<uint32_t> m_keyHashes;
    mutable std::vector<uint16_t> m_keyIds;
    mutable bool m_keysBuilt = false;
};

} // namespace pbengine

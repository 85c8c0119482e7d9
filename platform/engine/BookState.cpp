/*
 * Keeps one book's current contents in memory. The raw frame bytes stay in m_log, and each record
 * is a small descriptor of where its bytes lie, so texts are decoded only on demand. A frame
 * arrives in two steps: AppendLog places its bytes and returns where they start, then ApplyFrame
 * runs its operations from there through Put and Remove. Lookup by id uses a position map; lookup
 * by name and fax uses a hash table built on the first such search. Removals leave holes and
 * records may arrive out of creation order until Settle packs and sorts them.
 */
#include "platform/engine/BookState.h"

#include "platform/engine/BookText.h"
#include "storage/engine/PbEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

namespace pbengine {
namespace {

// Large enough for any field: a field holds at most 59 units or bytes.
using TextBuffer = std::array<wchar_t, 128>;

constexpr uint64_t kHashSeed = 0x6a09e667f3bcc908ull;
constexpr uint64_t kHashMultiplier = 0x9e3779b97f4a7c15ull;

// The multiplier is odd, so the product loses nothing, but its low bits depend only on lower input
// bits. The shift brings high bits down to where the table's mask looks.
uint64_t Mix(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * kHashMultiplier;
    return hash ^ (hash >> 29);
}

// The capital letters below U+0100 fold by one step of 32, as the system
// folds them: A to Z and the Latin-1 ones but the multiplication sign.
bool IsLatinCapital(wchar_t ch) {
    return (ch >= L'A' && ch <= L'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7);
}

// Hashes folded units four at a time: a key is hashed for every add.
uint64_t HashUnits(uint64_t hash, std::wstring_view text, bool foldLatin) {
    uint64_t word = 0;
    int filled = 0;
    for (wchar_t ch : text) {
        if (foldLatin && IsLatinCapital(ch)) {
            ch = static_cast<wchar_t>(ch + 32);
        }
        // Of five units, the first four are mixed here as one word and the fifth stays in word for
        // the final mix.
        word = (word << 16) | static_cast<uint16_t>(ch);
        if (++filled == 4) {
            hash = Mix(hash, word);
            word = 0;
            filled = 0;
        }
    }
    // The length ends the text, so that where one text ends and the next
    // begins changes the hash.
    return Mix(Mix(hash, word), text.size());
}

// Hashes the text as FoldCase would fold it; only text beyond Latin-1 needs
// the system's folding, and with it an allocation and a call: names like
// "Müller" are common.
uint64_t HashFolded(uint64_t hash, std::wstring_view text) {
    // Both paths must produce the units FoldCase produces: FindKey compares folded texts only
    // where the hashes agree, so a key folded differently here would not be found.
    if (std::any_of(text.begin(), text.end(), [](wchar_t ch) { return ch >= 0x100; })) {
        return HashUnits(hash, FoldCase(text), false);
    }
    return HashUnits(hash, text, true);
}

} // namespace

// An entry's key is its name and fax number, a group's its name alone.
uint32_t BookState::KeyHash(uint8_t type, std::wstring_view name, std::wstring_view fax) {
    // Starting from the type gives a group and an entry of the same name different hashes.
    uint64_t hash = HashFolded(Mix(kHashSeed, type), name);
    if (type == pb::kRecordTypeEntry) {
        hash = HashFolded(hash, fax);
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// One place per id from 0 to 32767; -1 means that no record has the id.
BookState::BookState(const BookLayout& layout)
    : m_layout(layout), m_positionOfId(kLastId + 1u, -1) {}

size_t BookState::FindById(uint32_t id) const {
    // The check also guards the index below, since id can be any 32-bit number.
    if (!IsValidId(id)) {
        return kNotFound;
    }
    const int16_t position = m_positionOfId[id];
    return position < 0 ? kNotFound : static_cast<size_t>(position);
}

// Texts lie packed after the 21 fixed bytes, in field order and without separators. With a name of
// 5 units and a fax of 3, field 2 starts at 21 + 10 + 6 = 37 in a Unicode book and at 29 in a
// narrow one. Passing kTextCount gives the start of the members.
size_t BookState::TextOffset(const StoredRecord& record, int field) const {
    size_t offset = record.offset + format::kPutFixedBytes;
    for (int i = 0; i < field; ++i) {
        offset += size_t{record.lengths[i]} * m_layout.unitSize;
    }
    return offset;
}

std::wstring BookState::Text(const StoredRecord& record, int field) const {
    const size_t units = record.lengths[field];
    const uint8_t* data = m_log.data() + TextOffset(record, field);
    if (m_layout.IsUnicode()) {
        std::wstring text(units, L'\0');
        // The fixed part has an odd size, so texts and members may lie at odd addresses; they are
        // copied out rather than read through a wider pointer.
        std::memcpy(text.data(), data, units * 2);
        return text;
    }
    return DecodeNarrow(std::string_view(reinterpret_cast<const char*>(data), units),
                        m_layout.codePage);
}

bool BookState::HasMember(size_t position, uint16_t id) const {
    const StoredRecord& record = m_records[position];
    const uint8_t* members = m_log.data() + TextOffset(record, kTextCount);
    for (size_t i = 0; i < record.memberCount; ++i) {
        uint16_t member = 0;
        std::memcpy(&member, members + i * 2, 2);
        if (member == id) {
            return true;
        }
    }
    return false;
}

// The image owns copies of everything, so later changes to the log do not affect it. The order
// comes from the descriptor, because the log bytes of a changed record may hold another one.
RecordImage BookState::ImageAt(size_t position) const {
    const StoredRecord& record = m_records[position];
    RecordImage image;
    image.id = record.id;
    image.type = record.type;
    image.order = record.order;
    for (int i = 0; i < kTextCount; ++i) {
        image.text[i] = Text(record, i);
    }
    image.members.resize(record.memberCount);
    std::memcpy(image.members.data(), m_log.data() + TextOffset(record, kTextCount),
                size_t{record.memberCount} * 2);
    return image;
}

// Computes the hash from the bytes in m_log, decoding into stack buffers so that indexing a
// Latin-1 key allocates nothing.
uint32_t BookState::KeyOf(const StoredRecord& record) const {
    TextBuffer name;
    TextBuffer fax;
    std::array<std::wstring_view, 2> views;
    for (const int field : {kTextName, kTextFax}) {
        wchar_t* buffer = field == kTextName ? name.data() : fax.data();
        const uint8_t* data = m_log.data() + TextOffset(record, field);
        const int units = record.lengths[field];
        int length = units;
        if (m_layout.IsUnicode()) {
            std::memcpy(buffer, data, size_t{record.lengths[field]} * 2);
        } else if (units > 0) {
            // The call rejects a length of 0, so empty fields skip it. It returns 0 on failure,
            // and the field is then hashed as empty.
            length = MultiByteToWideChar(m_layout.codePage, 0, reinterpret_cast<const char*>(data),
                                         units, buffer, static_cast<int>(name.size()));
        }
        views[field] = std::wstring_view(buffer, static_cast<size_t>(std::max(length, 0)));
    }
    return KeyHash(record.type, views[0], views[1]);
}

// Linear probing: the key goes into the first free place at or after its own, wrapping at the end.
// Id 0 marks a free place. Duplicate keys are not looked for.
void BookState::InsertKey(uint32_t hash, uint16_t id) const {
    const size_t mask = m_keyIds.size() - 1;
    size_t at = hash & mask;
    while (m_keyIds[at] != 0) {
        at = (at + 1) & mask;
    }
    m_keyHashes[at] = hash;
    m_keyIds[at] = id;
}

void BookState::EnsureKeys() const {
    if (m_keysBuilt) {
        return;
    }
    // The book never holds more records than its limit.
    const size_t size = std::bit_ceil(size_t{m_layout.recordLimit} * 3 / 2 + 1);
    // A limit of 2500 gives 3751, rounded up to 4096 places. The power of two lets a mask replace
    // the remainder, and the places left free end every probe.
    m_keyHashes.assign(size, 0);
    m_keyIds.assign(size, 0);
    for (const StoredRecord& record : m_records) {
        if (record.id != 0) {
            InsertKey(KeyOf(record), record.id);
        }
    }
    m_keysBuilt = true;
}

// Without a table there is nothing to do: EnsureKeys will pick the record up when it builds one.
void BookState::IndexKey(const StoredRecord& record, std::optional<uint32_t> known) {
    // Only a Unicode book stores the texts the hash was made of unchanged.
    if (m_keysBuilt) {
        InsertKey(known.has_value() && m_layout.IsUnicode() ? *known : KeyOf(record), record.id);
    }
}

// Must run while the record still has its old id, offset and lengths, since the key is hashed
// again from its stored bytes.
void BookState::UnindexKey(const StoredRecord& record) {
    if (!m_keysBuilt) {
        return;
    }
    const size_t mask = m_keyIds.size() - 1;
    size_t at = KeyOf(record) & mask;
    while (m_keyIds[at] != record.id) {
        if (m_keyIds[at] == 0) {
            return;
        }
        at = (at + 1) & mask;
    }
    // Later keys of the same run move up into the free place when it lies
    // between their own place and where they are, so that a search stops at
    // the first free place only past every key of its hash.
    for (size_t next = (at + 1) & mask; m_keyIds[next] != 0; next = (next + 1) & mask) {
        const size_t home = m_keyHashes[next] & mask;
        // Distances are masked so that they hold across the wrap. In 4096 places with 4095 free, a
        // key at 0 whose own place is 4094 is 2 away from it and 1 from the gap, so it moves; one
        // whose own place is 0 stays.
        if (((next - home) & mask) >= ((next - at) & mask)) {
            m_keyHashes[at] = m_keyHashes[next];
            m_keyIds[at] = m_keyIds[next];
            at = next;
        }
    }
    m_keyIds[at] = 0;
}

size_t BookState::FindKey(uint8_t type, std::wstring_view name, std::wstring_view fax) const {
    return FindKey(type, name, fax, KeyHash(type, name, fax));
}

size_t BookState::FindKey(uint8_t type, std::wstring_view name, std::wstring_view fax,
                          uint32_t hash) const {
    EnsureKeys();
    const size_t mask = m_keyIds.size() - 1;
    // A damaged book may hold two records with one key: the earlier one wins.
    size_t found = kNotFound;
    for (size_t at = hash & mask; m_keyIds[at] != 0; at = (at + 1) & mask) {
        if (m_keyHashes[at] != hash) {
            continue;
        }
        const size_t position = FindById(m_keyIds[at]);
        // This relies on kNotFound being above every position; it also skips an id that has no
        // record.
        if (position >= found) {
            continue;
        }
        const StoredRecord& record = m_records[position];
        // Different keys can share a 32-bit hash, so the texts decide. A group's fax is not
        // compared, just as it is not hashed.
        if (record.type == type && FoldCase(Text(record, kTextName)) == FoldCase(name) &&
            (type == pb::kRecordTypeGroup || FoldCase(Text(record, kTextFax)) == FoldCase(fax))) {
            found = position;
        }
    }
    return found;
}

size_t BookState::FindEntry(std::wstring_view name, std::wstring_view fax) const {
    return FindKey(pb::kRecordTypeEntry, name, fax);
}

size_t BookState::FindGroup(std::wstring_view name) const {
    return FindKey(pb::kRecordTypeGroup, name, {});
}

// The folded texts are made on first use and kept with the record, so this const call writes to
// it. Put and Remove discard them. A group fills only the name, leaving the rest empty.
const SearchTexts& BookState::Search(size_t position) const {
    const StoredRecord& record = m_records[position];
    if (!record.search) {
        auto texts = std::make_unique<SearchTexts>();
        texts->name = FoldCase(Text(record, kTextName));
        if (record.type == pb::kRecordTypeEntry) {
            texts->organization = FoldCase(Text(record, kTextExtra + pb::kExtraOrganization));
            texts->email = FoldCase(Text(record, kTextExtra + pb::kExtraEmail));
            texts->faxDigits = DigitsOf(Text(record, kTextFax));
            texts->phoneDigits = DigitsOf(Text(record, kTextExtra + pb::kExtraPhone));
        }
        const_cast<StoredRecord&>(record).search = std::move(texts);
    }
    return *record.search;
}

// Every piece must match, but each may match a different text. No pieces match every record,
// without building its search texts.
bool BookState::Matches(size_t position, const std::vector<std::wstring>& pieces) const {
    if (pieces.empty()) {
        return true;
    }
    const SearchTexts& texts = Search(position);
    for (const std::wstring& piece : pieces) {
        if (MatchesAtWordStart(texts.name, piece) ||
            MatchesAtWordStart(texts.organization, piece) ||
            MatchesAtWordStart(texts.email, piece)) {
            continue;
        }
        const std::wstring digits = DigitsOf(piece);
        // Every text starts with an empty string, so without this check a piece without digits
        // would match every record.
        if (!digits.empty() &&
            (texts.faxDigits.starts_with(digits) || texts.phoneDigits.starts_with(digits))) {
            continue;
        }
        return false;
    }
    return true;
}

void BookState::Renumber(size_t from) {
    for (size_t i = from; i < m_records.size(); ++i) {
        m_positionOfId[m_records[i].id] = static_cast<int16_t>(i);
    }
}

// Adds a record or replaces the one with the same id. The operation's bytes must already be in
// m_log, with base as the start of their frame. The id indexes the map unchecked, so it must not
// exceed kLastId.
void BookState::Put(const OpRef& op, size_t base) {
    StoredRecord image;
    image.offset = static_cast<uint32_t>(base + op.offset);
    image.id = op.id;
    image.type = op.type;
    image.memberCount = op.memberCount;
    image.lengths = op.lengths;
    image.order = op.order;
    const size_t size = PutSize(m_layout, op.lengths, op.memberCount);
    const int16_t position = m_positionOfId[op.id];
    if (position >= 0) {
        StoredRecord& record = m_records[static_cast<size_t>(position)];
        UnindexKey(record);
        m_encodedSize -= PutSize(m_layout, record.lengths, record.memberCount);
        // Keeping the creation order lets the record stay at its position without breaking the
        // sort. The new image also carries no search texts, so the old ones go.
        image.order = record.order;
        record = std::move(image);
        m_encodedSize += size;
        IndexKey(record);
        return;
    }
    // A new record beyond the limit is ignored, which keeps the key table from filling up.
    if (m_records.size() - m_holes >= m_layout.recordLimit) {
        return;
    }
    // Bounds the vector: with a limit of 2500 it stays below 5000 elements, so positions fit in
    // int16_t.
    if (m_holes >= m_layout.recordLimit) {
        DropHoles();
    }
    m_encodedSize += size;
    IndexKey(image, op.keyHash);
    if (!m_records.empty() && m_records.back().order > image.order) {
        m_sorted = false;
    }
    m_positionOfId[image.id] = static_cast<int16_t>(m_records.size());
    m_records.push_back(std::move(image));
}

// Positions obtained earlier are invalid afterwards. The key table stores ids, not positions, so
// it stays valid, and the relative order of the records does not change.
void BookState::DropHoles() {
    std::erase_if(m_records, [](const StoredRecord& record) { return record.id == 0; });
    m_holes = 0;
    Renumber(0);
}

void BookState::Settle() {
    if (m_holes > 0) {
        DropHoles();
    }
    if (!m_sorted) {
        // Stable, so records with equal order keep the sequence in which they were added.
        std::stable_sort(
            m_records.begin(), m_records.end(),
            [](const StoredRecord& a, const StoredRecord& b) { return a.order < b.order; });
        m_sorted = true;
        Renumber(0);
    }
}

// Leaves a hole instead of shifting, so other positions stay valid. Groups that list the id are
// not changed here. The key and size are taken out first, because UnindexKey needs the id that is
// cleared below.
void BookState::Remove(uint16_t id) {
    const int16_t position = m_positionOfId[id];
    if (position < 0) {
        return;
    }
    StoredRecord& record = m_records[static_cast<size_t>(position)];
    UnindexKey(record);
    m_encodedSize -= PutSize(m_layout, record.lengths, record.memberCount);
    m_positionOfId[id] = -1;
    record.id = 0;
    record.search.reset();
    ++m_holes;
}

// Clearing keeps the vectors' capacity for the next book. The key table may stay stale, since
// EnsureKeys assigns it afresh for the new layout's limit.
void BookState::Reset(const BookLayout& layout) {
    m_layout = layout;
    m_log.clear();
    m_records.clear();
    m_holes = 0;
    m_sorted = true;
    std::fill(m_positionOfId.begin(), m_positionOfId.end(), int16_t{-1});
    m_nextId = kFirstId;
    m_encodedSize = 0;
    m_keysBuilt = false;
}

// Moves this state's contents into the other's buffers where those are larger, then swaps. Offsets
// and positions stay valid because the contents are the same. The other state may lose its log or
// records while its maps remain, so it needs a Reset before use.
void BookState::TakeMemoryOf(BookState& unused) {
    if (unused.m_log.capacity() > m_log.capacity()) {
        unused.m_log.assign(m_log.begin(), m_log.end());
        std::swap(m_log, unused.m_log);
        unused.m_log.clear();
    }
    if (unused.m_records.capacity() > m_records.capacity()) {
        unused.m_records.clear();
        std::move(m_records.begin(), m_records.end(), std::back_inserter(unused.m_records));
        std::swap(m_records, unused.m_records);
        unused.m_records.clear();
    }
}

// Hands out the log's memory, emptied. Records still hold offsets into the bytes that are gone, so
// none may be read until a Reset or a checkpoint replaces them.
std::vector<uint8_t> BookState::TakeLog() {
    std::vector<uint8_t> log = std::move(m_log);
    log.clear();
    m_log.clear();
    return log;
}

// Takes over the caller's buffer only when the log is empty and too small; otherwise it copies,
// keeping the memory it has. The result is the offset ApplyFrame expects.
size_t BookState::AppendLog(std::vector<uint8_t>&& bytes) {
    const size_t at = m_log.size();
    if (m_log.empty() && m_log.capacity() < bytes.size()) {
        m_log = std::move(bytes);
    } else {
        m_log.insert(m_log.end(), bytes.begin(), bytes.end());
    }
    return at;
}

// Fills the gap with zeros and returns the position after it: a log of 5000 bytes and a gap of
// 3192 give 8192.
size_t BookState::AppendLog(size_t gap, const std::vector<uint8_t>& bytes) {
    m_log.resize(m_log.size() + gap);
    const size_t at = m_log.size();
    m_log.insert(m_log.end(), bytes.begin(), bytes.end());
    return at;
}

// Cuts only the tail and never grows the log. No record may still point past size.
void BookState::TrimLog(size_t size) {
    if (size < m_log.size()) {
        m_log.resize(size);
    }
}

void BookState::ApplyFrame(size_t offset, const FrameInfo& info, const std::vector<OpRef>& ops) {
    // A checkpoint holds the whole book, so earlier records go. The log stays, as the new records
    // point into it. Dropping the key table avoids hashing each record while loading.
    if (info.checkpoint) {
        m_records.clear();
        m_holes = 0;
        m_sorted = true;
        std::fill(m_positionOfId.begin(), m_positionOfId.end(), int16_t{-1});
        m_keysBuilt = false;
        m_encodedSize = 0;
        m_records.reserve(ops.size());
    }
    for (const OpRef& op : ops) {
        if (op.op == format::kOpRemove) {
            Remove(op.id);
        } else {
            Put(op, offset);
        }
    }
    m_nextId = info.nextId;
}

// Builds a checkpoint's bytes with zeroed room in front for the header that SealFrame writes. Call
// Settle first: a hole's old put operation is still in the log and would be copied, bringing the
// removed record back.
std::vector<uint8_t> BookState::CheckpointBytes() const {
    std::vector<uint8_t> bytes(sizeof(format::FrameHeader));
    bytes.reserve(bytes.size() + m_encodedSize);
    for (const StoredRecord& record : m_records) {
        const size_t at = bytes.size();
        const uint8_t* op = m_log.data() + record.offset;
        // Copies the stored operation as it is, so texts are not decoded and encoded again.
        bytes.insert(bytes.end(), op, op + PutSize(m_layout, record.lengths, record.memberCount));
        // A changed record keeps the order it was created in, whatever the
        // operation that last stored it says.
        std::memcpy(bytes.data() + at + 4, &record.order, sizeof(record.order));
    }
    return bytes;
}

} // namespace pbengine

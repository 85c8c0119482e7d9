#pragma once

#include "platform/engine/BookFormat.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
// by id and by name (and fax number).
class BookState {
public:
    explicit BookState(const BookLayout& layout);

    const BookLayout& Layout() const { return m_layout; }
    size_t Count() const { return m_records.size(); }
    const RecordImage& At(size_t position) const { return m_records[position].image; }
    uint16_t NextId() const { return m_nextId; }

    const RecordImage* FindById(uint32_t id) const;
    // Name and fax number compare ignoring case; a group is found by name alone.
    const RecordImage* FindEntry(std::wstring_view name, std::wstring_view fax) const;
    const RecordImage* FindGroup(std::wstring_view name) const;

    // Every piece is folded and not empty.
    bool Matches(size_t position, const std::vector<std::wstring>& pieces) const;

    // Applies a decoded frame. Frames from the file are trusted only as far as
    // their checksums go, so anything that would break an invariant (too many
    // records, an unknown id) is skipped rather than applied.
    void Apply(Frame&& frame);

    // Bytes a checkpoint of this state takes, near enough to decide when to compact.
    size_t EncodedSize() const { return m_encodedSize; }

private:
    struct StoredRecord {
        RecordImage image;
        std::unique_ptr<SearchTexts> search;
    };

    void Put(RecordImage&& image);
    void Remove(uint16_t id);
    void Renumber(size_t from);
    void IndexKey(const RecordImage& image) const;
    void UnindexKey(const RecordImage& image);
    void EnsureKeys() const;
    const SearchTexts& Search(size_t position) const;

    BookLayout m_layout;
    std::vector<StoredRecord> m_records;
    std::vector<int16_t> m_positionOfId;
    uint16_t m_nextId = kFirstId;
    size_t m_encodedSize = 0;
    // Folded name (and fax number) to id; built on first use, then kept up to date.
    mutable std::unordered_map<std::wstring, uint16_t> m_keys;
    mutable bool m_keysBuilt = false;
    // Only a damaged book holds two records with one key; until one is seen,
    // removing a key needs no search for another holder.
    mutable bool m_keyCollision = false;
};

std::wstring EntryKey(std::wstring_view name, std::wstring_view fax);
std::wstring GroupKey(std::wstring_view name);

} // namespace pbengine

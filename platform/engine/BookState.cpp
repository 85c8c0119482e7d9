#include "platform/engine/BookState.h"

#include "platform/engine/BookText.h"
#include "storage/engine/PbEngine.h"

#include <algorithm>

namespace pbengine {

std::wstring EntryKey(std::wstring_view name, std::wstring_view fax) {
    std::wstring key = L"E";
    key += FoldCase(name);
    key += L'\x1';
    key += FoldCase(fax);
    return key;
}

std::wstring GroupKey(std::wstring_view name) {
    return L"G" + FoldCase(name);
}

namespace {

std::wstring KeyOf(const RecordImage& image) {
    return image.type == pb::kRecordTypeGroup
               ? GroupKey(image.text[kTextName])
               : EntryKey(image.text[kTextName], image.text[kTextFax]);
}

} // namespace

BookState::BookState(const BookLayout& layout)
    : m_layout(layout), m_positionOfId(kLastId + 1u, -1) {}

const RecordImage* BookState::FindById(uint32_t id) const {
    if (!IsValidId(id)) {
        return nullptr;
    }
    const int16_t position = m_positionOfId[id];
    return position < 0 ? nullptr : &m_records[static_cast<size_t>(position)].image;
}

const RecordImage* BookState::FindEntry(std::wstring_view name, std::wstring_view fax) const {
    EnsureKeys();
    const auto found = m_keys.find(EntryKey(name, fax));
    return found == m_keys.end() ? nullptr : FindById(found->second);
}

const RecordImage* BookState::FindGroup(std::wstring_view name) const {
    EnsureKeys();
    const auto found = m_keys.find(GroupKey(name));
    return found == m_keys.end() ? nullptr : FindById(found->second);
}

void BookState::EnsureKeys() const {
    if (m_keysBuilt) {
        return;
    }
    m_keys.clear();
    m_keys.reserve(m_records.size() * 2);
    for (const StoredRecord& record : m_records) {
        IndexKey(record.image);
    }
    m_keysBuilt = true;
}

void BookState::IndexKey(const RecordImage& image) const {
    // A damaged book may hold two records with one key: the earlier one wins.
    if (!m_keys.emplace(KeyOf(image), image.id).second) {
        m_keyCollision = true;
    }
}

void BookState::UnindexKey(const RecordImage& image) {
    if (!m_keysBuilt) {
        return;
    }
    const auto found = m_keys.find(KeyOf(image));
    if (found == m_keys.end() || found->second != image.id) {
        return;
    }
    const std::wstring key = found->first;
    m_keys.erase(found);
    if (m_keyCollision) {
        // Another record may share the key in a damaged book; let it take over.
        for (const StoredRecord& record : m_records) {
            if (record.image.id != image.id && KeyOf(record.image) == key) {
                m_keys.emplace(key, record.image.id);
                break;
            }
        }
    }
}

const SearchTexts& BookState::Search(size_t position) const {
    const StoredRecord& record = m_records[position];
    if (!record.search) {
        auto texts = std::make_unique<SearchTexts>();
        const auto& text = record.image.text;
        texts->name = FoldCase(text[kTextName]);
        if (record.image.type == pb::kRecordTypeEntry) {
            texts->organization = FoldCase(text[kTextExtra + pb::kExtraOrganization]);
            texts->email = FoldCase(text[kTextExtra + pb::kExtraEmail]);
            texts->faxDigits = DigitsOf(text[kTextFax]);
            texts->phoneDigits = DigitsOf(text[kTextExtra + pb::kExtraPhone]);
        }
        const_cast<StoredRecord&>(record).search = std::move(texts);
    }
    return *record.search;
}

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
        m_positionOfId[m_records[i].image.id] = static_cast<int16_t>(i);
    }
}

void BookState::Put(RecordImage&& image) {
    if (image.members.size() > m_layout.recordLimit) {
        return;
    }
    const int16_t position = m_positionOfId[image.id];
    if (position >= 0) {
        StoredRecord& record = m_records[static_cast<size_t>(position)];
        UnindexKey(record.image);
        m_encodedSize -= EncodedRecordSize(m_layout, record.image);
        image.order = record.image.order;
        record.image = std::move(image);
        record.search.reset();
        m_encodedSize += EncodedRecordSize(m_layout, record.image);
        if (m_keysBuilt) {
            IndexKey(record.image);
        }
        return;
    }
    if (m_records.size() >= m_layout.recordLimit) {
        return;
    }
    m_encodedSize += EncodedRecordSize(m_layout, image);
    if (m_keysBuilt) {
        IndexKey(image);
    }
    if (m_records.empty() || m_records.back().image.order <= image.order) {
        m_positionOfId[image.id] = static_cast<int16_t>(m_records.size());
        m_records.push_back(StoredRecord{std::move(image), nullptr});
        return;
    }
    const auto at = std::upper_bound(
        m_records.begin(), m_records.end(), image.order,
        [](uint64_t order, const StoredRecord& record) { return order < record.image.order; });
    const size_t index = static_cast<size_t>(at - m_records.begin());
    m_records.insert(at, StoredRecord{std::move(image), nullptr});
    Renumber(index);
}

void BookState::Remove(uint16_t id) {
    const int16_t position = m_positionOfId[id];
    if (position < 0) {
        return;
    }
    const size_t index = static_cast<size_t>(position);
    UnindexKey(m_records[index].image);
    m_encodedSize -= EncodedRecordSize(m_layout, m_records[index].image);
    m_positionOfId[id] = -1;
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(index));
    Renumber(index);
}

void BookState::Apply(Frame&& frame) {
    if (frame.checkpoint) {
        m_records.clear();
        std::fill(m_positionOfId.begin(), m_positionOfId.end(), int16_t{-1});
        m_keys.clear();
        m_keysBuilt = false;
        m_keyCollision = false;
        m_encodedSize = 0;
    }
    for (FrameOp& op : frame.ops) {
        if (op.op == format::kOpRemove) {
            Remove(op.record.id);
        } else {
            Put(std::move(op.record));
        }
    }
    m_nextId = frame.nextId;
}

} // namespace pbengine

#pragma once

#include "platform/util/CQuorvelString.h"
#include "platform/util/MemoryPool.h"
#include "storage/engine/PbEngine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Characters each value keeps, in the order of the six values: name, fax
// number, organization, phone number, e-mail address, mailbox.
constexpr int kNameChars = 31;
constexpr int kFaxChars = 46;
constexpr int kOrganizationChars = 59;
constexpr int kPhoneChars = 46;
constexpr int kEmailChars = 59;
constexpr int kMailboxChars = 3;

constexpr int32_t kRecordKindEntry = 10444;
constexpr int32_t kRecordKindGroup = 10443;

// One entry or group as lists and operations pass it around. A group's name is
// held in its display form, in square brackets.
struct PhonebookRecord {
    uint32_t id;
    wchar_t name[kNameChars + 1];
    wchar_t faxNumber[kFaxChars + 1];
    wchar_t organization[kOrganizationChars + 1];
    wchar_t phoneNumber[kPhoneChars + 1];
    wchar_t emailAddress[kEmailChars + 1];
    uint32_t mailbox; // 0: none
    int32_t kind;

    bool IsGroup() const { return kind == kRecordKindGroup; }
};

// The block a shared handle points to. The engine reads a search pattern as an
// array of these, so the held pointer must stay the first member.
template <class T> struct SharedBlock {
    std::remove_extent_t<T>* object;
    uint32_t count;
    uint8_t ownsObject;
};

// A reference-counted holder of a record or a search-pattern piece; it may
// hold null (the end mark of a pattern list). T may be an array type.
template <class T> class SharedHandle {
public:
    using Element = std::remove_extent_t<T>;

    SharedHandle() : SharedHandle(std::unique_ptr<T>()) {}
    explicit SharedHandle(std::unique_ptr<T> object) {
        void* memory = UtilitiesDllPerThreadStorage::GetSharedPtrMemoryPool().AllocateFromPool(
            sizeof(SharedBlock<T>));
        m_block = new (memory) SharedBlock<T>{object.release(), 1, 1};
    }
    SharedHandle(const SharedHandle& other) : m_block(other.m_block) { ++m_block->count; }
    // A moved-from handle holds nothing and may only be destroyed or assigned to.
    SharedHandle(SharedHandle&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    SharedHandle& operator=(SharedHandle other) noexcept {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~SharedHandle() { Release(); }

    Element* Get() const { return m_block->object; }
    Element& operator*() const { return *m_block->object; }
    Element* operator->() const { return m_block->object; }
    uint32_t UseCount() const { return m_block->count; }

private:
    void Release() {
        if (m_block == nullptr || --m_block->count != 0) {
            return;
        }
        if (m_block->ownsObject != 0) {
            std::default_delete<T>()(m_block->object);
        }
        m_block->~SharedBlock<T>();
        UtilitiesDllPerThreadStorage::GetSharedPtrMemoryPool().ReturnToPool(m_block,
                                                                            sizeof(SharedBlock<T>));
    }

    SharedBlock<T>* m_block;
};

// An ordered list of shared handles; the list holds one reference to each.
template <class T> class SharedHandleList {
public:
    void Reserve(size_t count) { m_handles.reserve(count); }
    void Append(SharedHandle<T> handle) { m_handles.push_back(std::move(handle)); }
    void Clear() { m_handles.clear(); }
    size_t Size() const { return m_handles.size(); }
    bool IsEmpty() const { return m_handles.empty(); }
    const SharedHandle<T>& operator[](size_t index) const { return m_handles[index]; }
    auto begin() const { return m_handles.begin(); }
    auto end() const { return m_handles.end(); }

    // The handles as the array of block pointers that the engine walks.
    SharedBlock<T>* const* Blocks() const {
        return reinterpret_cast<SharedBlock<T>* const*>(m_handles.data());
    }

private:
    static_assert(sizeof(SharedHandle<T>) == sizeof(SharedBlock<T>*));
    static_assert(std::is_standard_layout_v<SharedHandle<T>>);
    std::vector<SharedHandle<T>> m_handles;
};

using RecordHandle = SharedHandle<PhonebookRecord>;
using RecordList = SharedHandleList<PhonebookRecord>;

// Appends the record that a PBE holds.
void RecordFromPbe(RecordList& list, const pb::wide::PBE& pbe);
void RecordFromPbe(RecordList& list, const pb::narrow::PBE& pbe);

// Fill a cleared PBE from a record.
void PbeFromRecord(pb::wide::PBE& pbe, const PhonebookRecord& record);
void PbeFromRecord(pb::narrow::PBE& pbe, const PhonebookRecord& record);

// An entry's six values as views, in the order above.
using EntryValues = std::array<std::wstring_view, 6>;

// Fill a cleared PBE from the six values as typed or imported; the caller sets
// the type.
void PbeFromValues(pb::wide::PBE& pbe, const EntryValues& values);
void PbeFromValues(pb::wide::PBE& pbe, const CQuorvelString& name, const CQuorvelString& faxNumber,
                   const CQuorvelString& organization, const CQuorvelString& phoneNumber,
                   const CQuorvelString& emailAddress, const CQuorvelString& mailbox);
void PbeFromValues(pb::narrow::PBE& pbe, const CQuorvelString& name,
                   const CQuorvelString& faxNumber, const CQuorvelString& organization,
                   const CQuorvelString& phoneNumber, const CQuorvelString& emailAddress,
                   const CQuorvelString& mailbox);

// A PBE in the wide or the narrow form with the buffers it points to: the
// extra-field buffers and the member array. The database makes it for the
// interface and the book in use.
class Pbe {
public:
    Pbe() = default;
    Pbe(bool wide, int extraFieldCount, uint32_t memberRoom);
    ~Pbe() = default;
    Pbe(Pbe&& other) noexcept = default;
    Pbe& operator=(Pbe&& other) noexcept = default;
    Pbe(const Pbe&) = delete;
    Pbe& operator=(const Pbe&) = delete;

    bool IsMade() const { return m_wide != nullptr || m_narrow != nullptr; }
    bool IsWide() const { return m_wide != nullptr; }
    // Null unless the PBE has that form.
    pb::wide::PBE* Wide() const { return m_wide.get(); }
    pb::narrow::PBE* Narrow() const { return m_narrow.get(); }

    int16_t Id() const;
    uint8_t Type() const;
    void SetType(uint8_t type);
    uint16_t MemberCount() const;
    const uint16_t* Members() const;
    // How many member ids the engine may write; the ids held so far stay.
    uint32_t MemberRoom() const { return static_cast<uint32_t>(m_members.size()); }
    void SetMemberRoom(uint32_t room);
    // Member count 0: the ids are not stored with the record.
    void DropMembers();
    // The ids become the members, with room made for them all.
    void SetMembers(std::span<const uint16_t> ids);

    // Type entry, id 0, no members, every text zeroed; the member array stays.
    void Reset();
    // Frees the PBE and its buffers.
    void Release();

private:
    std::unique_ptr<pb::wide::PBE> m_wide;
    std::unique_ptr<pb::narrow::PBE> m_narrow;
    // The extra-field buffers in one run; moving the vectors keeps the PBE's
    // pointers valid.
    std::vector<wchar_t> m_wideText;
    std::vector<char> m_narrowText;
    std::vector<wchar_t*> m_wideExtra;
    std::vector<char*> m_narrowExtra;
    std::vector<uint16_t> m_members;
};

// The conversions for a PBE of either form; nothing happens when none is made.
void PbeFromRecord(Pbe& pbe, const PhonebookRecord& record);
void PbeFromValues(Pbe& pbe, const CQuorvelString& name, const CQuorvelString& faxNumber,
                   const CQuorvelString& organization, const CQuorvelString& phoneNumber,
                   const CQuorvelString& emailAddress, const CQuorvelString& mailbox);
void PbeFromValues(Pbe& pbe, const EntryValues& values);
void RecordFromPbe(RecordList& list, const Pbe& pbe);

// The texts a PBE of either form holds; empty when none is made.
CQuorvelString PbeName(const Pbe& pbe);
CQuorvelString PbeFaxNumber(const Pbe& pbe);
CQuorvelString PbeExtra(const Pbe& pbe, int field);

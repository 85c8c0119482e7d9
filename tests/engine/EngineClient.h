/*
 * Lets a test drive one phone book through either the wide or the narrow interface of the engine,
 * using the same calls and the same record type. A TestRecord always holds wide text; the client
 * converts it on the way in, copies it into fixed buffers that the engine's PBE points to, calls
 * through a function table, and converts the buffers back on the way out. The two trait structs
 * supply the types, text conversion and handle rules that differ, so the client logic is written
 * once as a template. A book has to be created or opened before the record calls mean anything,
 * and all calls on one client share its single descriptor and buffer set.
 */
#pragma once

#include "engine/EngineTestSupport.h"
#include "storage/PbEngineLibrary.h"
#include "storage/engine/PbEngine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

// A record as a test writes and reads it, whatever interface carries it.
struct TestRecord {
    uint8_t type = pb::kRecordTypeEntry;
    // Signed here, while the calls below take ids as uint16_t, so an id above 32767 would show as
    // negative in this field.
    int16_t id = 0;
    std::wstring name;
    std::wstring fax;
    std::wstring organization;
    std::wstring phone;
    std::wstring email;
    std::wstring mailbox;
    std::vector<uint16_t> members;
};

// Leaves id at 0, and mailbox and members empty; a test that needs those sets them on the returned
// record.
inline TestRecord Entry(std::wstring name, std::wstring fax, std::wstring organization = L"",
                        std::wstring phone = L"", std::wstring email = L"") {
    TestRecord record;
    record.name = std::move(name);
    record.fax = std::move(fax);
    record.organization = std::move(organization);
    record.phone = std::move(phone);
    record.email = std::move(email);
    return record;
}

inline TestRecord Group(std::wstring name) {
    TestRecord record;
    record.type = pb::kRecordTypeGroup;
    record.name = std::move(name);
    return record;
}

// One book opened through one of the engine's interface tables, used the way
// the program uses it: its own descriptor and PBE buffers, the file handle
// closed by the caller.
class EngineClient {
public:
    // Virtual because MakeClient hands out clients through this base type, and destroying one must
    // reach the derived destructor that closes the book's file.
    virtual ~EngineClient() = default;
    virtual int32_t Create(const std::wstring& path) = 0;
    virtual int32_t Open(const std::wstring& path, int32_t mode) = 0;
    virtual void Close() = 0;
    virtual uint16_t Magic() const = 0;
    virtual bool WideBook() const = 0;
    virtual uint8_t VersionMajor() const = 0;
    virtual uint8_t VersionMinor() const = 0;
    virtual uint16_t ExtraFieldCount() const = 0;
    virtual bool HasHandle() const = 0;
    // Takes the record by non-const reference because a successful add writes the id back into it.
    virtual int32_t Add(TestRecord& record) = 0;
    virtual int32_t Get(const std::wstring& name, const std::wstring& fax, uint16_t id,
                        TestRecord* record) = 0;
    virtual int32_t Modify(uint16_t id, const TestRecord& record) = 0;
    virtual int32_t Remove(uint16_t id) = 0;
    virtual int32_t AddToGroup(uint16_t group, uint16_t entry) = 0;
    virtual int32_t RemoveFromGroup(uint16_t group, uint16_t entry) = 0;
    // Walks the book with pattern pieces as the program passes them ("smith*").
    virtual std::vector<TestRecord> Find(const std::vector<std::wstring>& pieces) = 0;
    virtual int32_t BeginBatch() = 0;
    virtual int32_t EndBatch() = 0;
    virtual int32_t AddManyToGroup(uint16_t group, const std::vector<uint16_t>& entries) = 0;
};

namespace engine_client {

struct Wide {
    using Char = wchar_t;
    using Text = std::wstring;
    using Table = pb::wide::PbFunctionTable;
    using BatchTable = pb::wide::PbBatchTable;
    using Book = pb::wide::PbBook;
    using Pbe = pb::wide::PBE;
    using Holder = pb::wide::PbPatternHolder;
    static Text In(const std::wstring& text) { return text; }
    static std::wstring Out(const Char* text) { return text; }
    // Two values count as no handle: INVALID_HANDLE_VALUE, which CloseHandleOf leaves behind, and
    // null, which a value-initialised book holds.
    static bool HasHandle(const Book& book) {
        return book.fileHandle != INVALID_HANDLE_VALUE && book.fileHandle != nullptr;
    }
    static void CloseHandleOf(Book& book) {
        CloseHandle(book.fileHandle);
        book.fileHandle = INVALID_HANDLE_VALUE;
    }
};

struct Narrow {
    using Char = char;
    using Text = std::string;
    using Table = pb::narrow::PbFunctionTable;
    using BatchTable = pb::narrow::PbBatchTable;
    using Book = pb::narrow::PbBook;
    using Pbe = pb::narrow::PBE;
    using Holder = pb::narrow::PbPatternHolder;
    // Conversion happens before any length limit is applied, so limits on this side count char
    // units of the converted text, not wide characters.
    static Text In(const std::wstring& text) { return ToCodePage(text); }
    static std::wstring Out(const Char* text) { return FromCodePage(text); }
    // The handle is an integer of the _lopen family here, so the invalid value is -1 instead of
    // INVALID_HANDLE_VALUE; 0 again covers a value-initialised book.
    static bool HasHandle(const Book& book) {
        return book.fileHandle != -1 && book.fileHandle != 0;
    }
    static void CloseHandleOf(Book& book) {
        _lclose(book.fileHandle);
        book.fileHandle = -1;
    }
};

// Implements the client once for both interfaces, with Api choosing the types. The PBE points into
// this object's own arrays, so a client has to stay where it was built and not be copied; a copy
// would also hold the same file handle.
template <class Api> class TableClient : public EngineClient {
public:
    TableClient(const typename Api::Table* table, const typename Api::BatchTable* batch)
        : m_table(table), m_batch(batch) {
        for (int i = 0; i < pb::kExtraFieldCount; ++i) {
            m_extraPointers[i] = m_extras[i].data();
        }
        // These two pointers are set once and must survive every later call: Reset clears the
        // contents of the PBE but leaves them alone.
        m_pbe.extraFields = m_extraPointers.data();
        m_pbe.members = m_members.data();
        Api::CloseHandleOf(m_book);
    }
    // Closes the book if a test left it open, so the file is not held after the client is gone.
    ~TableClient() override { Close(); }

    int32_t Create(const std::wstring& path) override {
        // The descriptor is reused, so the previous book's handle must be released before the
        // engine writes a new one over it.
        Close();
        // Starting from -1 means that a call which never writes the error is reported as a
        // failure, since 0 is what counts as success. The other methods do the same.
        int32_t error = -1;
        m_table->CreatePhonebook(&m_book, Api::In(path).c_str(), &error);
        return error;
    }
    int32_t Open(const std::wstring& path, int32_t mode) override {
        Close();
        int32_t error = -1;
        m_table->OpenPhonebook(&m_book, Api::In(path).c_str(), mode, &error);
        return error;
    }
    // Can be called repeatedly: once the handle is marked invalid, a second call skips the close
    // and only clears the fields again.
    void Close() override {
        if (Api::HasHandle(m_book)) {
            Api::CloseHandleOf(m_book);
        }
        // Only these fields are cleared, so Magic and ExtraFieldCount report 0 after closing,
        // while the version and wide flags keep the last book's values.
        m_book.magic = 0;
        m_book.cleared4 = 0;
        m_book.extraFieldCount = 0;
    }
    uint16_t Magic() const override { return m_book.magic; }
    bool WideBook() const override { return m_book.wideBook != 0; }
    uint8_t VersionMajor() const override { return m_book.versionMajor; }
    uint8_t VersionMinor() const override { return m_book.versionMinor; }
    uint16_t ExtraFieldCount() const override { return m_book.extraFieldCount; }
    bool HasHandle() const override { return Api::HasHandle(m_book); }

    int32_t Add(TestRecord& record) override {
        Fill(record);
        int32_t error = -1;
        m_table->AddEntry(&m_book, &m_pbe, &error);
        if (error == 0) {
            // The id is taken from the PBE after the call; on failure the caller's record stays as
            // it was.
            record.id = m_pbe.id;
        }
        return error;
    }
    // The record is written only when the error is 0, so on failure it keeps its earlier contents.
    // The pointer must be valid whenever the lookup can succeed.
    int32_t Get(const std::wstring& name, const std::wstring& fax, uint16_t id,
                TestRecord* record) override {
        Reset();
        int32_t error = -1;
        m_table->GetEntry(&m_book, &m_pbe, Api::In(name).c_str(), Api::In(fax).c_str(), id, &error);
        if (error == 0) {
            *record = Read();
        }
        return error;
    }
    int32_t Modify(uint16_t id, const TestRecord& record) override {
        // The id argument names the record to change, while record.id travels separately inside
        // the PBE; the two are not compared here.
        Fill(record);
        int32_t error = -1;
        m_table->ModifyEntry(&m_book, id, &m_pbe, &error);
        return error;
    }
    int32_t Remove(uint16_t id) override {
        int32_t error = -1;
        m_table->RemoveEntry(&m_book, id, &error);
        return error;
    }
    int32_t AddToGroup(uint16_t group, uint16_t entry) override {
        int32_t error = -1;
        m_table->AddToGroup(&m_book, group, entry, &error);
        return error;
    }
    int32_t RemoveFromGroup(uint16_t group, uint16_t entry) override {
        int32_t error = -1;
        m_table->RemoveFromGroup(&m_book, group, entry, &error);
        return error;
    }
    std::vector<TestRecord> Find(const std::vector<std::wstring>& pieces) override {
        // The pattern list as the program builds it: holder blocks, each
        // owning a zeroed 32-unit buffer, then one holder with a null piece.
        std::vector<std::array<typename Api::Char, pb::kNameUnits>> buffers(pieces.size());
        // Sized up front and never resized, because the list stores addresses of its elements. Two
        // pieces give three holders and three list entries; no pieces give just the terminating
        // one.
        std::vector<typename Api::Holder> holders(pieces.size() + 1);
        std::vector<const typename Api::Holder*> list;
        for (size_t i = 0; i < pieces.size(); ++i) {
            buffers[i].fill(0);
            const typename Api::Text text = Api::In(pieces[i]);
            // A piece is clipped to one unit less than the buffer, so the zero fill always leaves
            // a terminator: a 40-unit piece keeps its first 31 units.
            std::copy_n(text.begin(), std::min<size_t>(text.size(), pb::kNameUnits - 1),
                        buffers[i].begin());
            holders[i].piece = buffers[i].data();
            list.push_back(&holders[i]);
        }
        holders.back().piece = nullptr;
        list.push_back(&holders.back());
        std::vector<TestRecord> found;
        // The cursor and the done flag live outside the loop because they carry the position of
        // the walk from one call to the next.
        uint16_t cursor = pb::kCursorBeforeFirst;
        int32_t done = 0;
        do {
            Reset();
            // Here the return value, not an error code, says whether the PBE holds a record. It is
            // tested before done, so a record delivered by the call that also ends the walk is
            // still kept.
            if (m_table->FindFirstOrNext2(&m_book, &m_pbe, list.data(), &cursor, &done) != 0) {
                found.push_back(Read());
            }
        } while (done == 0 && found.size() <= pb::kRecordLimitCurrent);
        return found;
    }

    int32_t BeginBatch() override {
        int32_t error = -1;
        m_batch->BeginBatch(&m_book, &error);
        return error;
    }
    // The count is passed as 16 bits, so the list may hold at most 65535 ids; 65536 would be
    // passed as 0.
    int32_t AddManyToGroup(uint16_t group, const std::vector<uint16_t>& entries) override {
        int32_t error = -1;
        m_batch->AddManyToGroup(&m_book, group, entries.data(),
                                static_cast<uint16_t>(entries.size()), &error);
        return error;
    }
    int32_t EndBatch() override {
        int32_t error = -1;
        m_batch->EndBatch(&m_book, &error);
        return error;
    }

private:
    // Clears what an earlier call left behind, so a field the engine does not write reads back as
    // empty. Old member ids stay in m_members, but with a count of 0 Read ignores them.
    void Reset() {
        m_pbe.type = pb::kRecordTypeEntry;
        m_pbe.id = 0;
        m_pbe.memberCount = 0;
        std::fill(std::begin(m_pbe.name), std::end(m_pbe.name), 0);
        std::fill(std::begin(m_pbe.faxNumber), std::end(m_pbe.faxNumber), 0);
        for (auto& extra : m_extras) {
            extra.fill(0);
        }
    }
    // Copies converted text, cutting it to leave room for the terminator. The units argument is
    // the full buffer size and must be at least 1, because units - 1 would wrap at 0. With 32
    // units, a 40-unit name keeps 31 and the terminator goes to index 31.
    static void Put(const std::wstring& text, typename Api::Char* buffer, size_t units) {
        const typename Api::Text converted = Api::In(text);
        const size_t length = std::min(converted.size(), units - 1);
        std::copy_n(converted.begin(), length, buffer);
        buffer[length] = 0;
    }
    void Fill(const TestRecord& record) {
        Reset();
        m_pbe.type = record.type;
        m_pbe.id = record.id;
        Put(record.name, m_pbe.name, pb::kNameUnits);
        Put(record.fax, m_pbe.faxNumber, pb::kFaxUnits);
        Put(record.organization, m_extras[pb::kExtraOrganization].data(), pb::kExtraUnits);
        Put(record.mailbox, m_extras[pb::kExtraMailbox].data(), pb::kExtraUnits);
        Put(record.phone, m_extras[pb::kExtraPhone].data(), pb::kExtraUnits);
        Put(record.email, m_extras[pb::kExtraEmail].data(), pb::kExtraUnits);
        m_pbe.memberCount = static_cast<uint16_t>(record.members.size());
        // The list is copied whole, so it must not hold more than kRecordLimitCurrent ids, the
        // size of m_members.
        std::copy(record.members.begin(), record.members.end(), m_members.begin());
    }
    // Builds a record from the shared buffers, so it has to run before the next Reset or Fill.
    // Text is read up to its terminator, and only the first memberCount ids are taken.
    TestRecord Read() const {
        TestRecord record;
        record.type = m_pbe.type;
        record.id = m_pbe.id;
        record.name = Api::Out(m_pbe.name);
        record.fax = Api::Out(m_pbe.faxNumber);
        record.organization = Api::Out(m_extras[pb::kExtraOrganization].data());
        record.mailbox = Api::Out(m_extras[pb::kExtraMailbox].data());
        record.phone = Api::Out(m_extras[pb::kExtraPhone].data());
        record.email = Api::Out(m_extras[pb::kExtraEmail].data());
        record.members.assign(m_members.begin(), m_members.begin() + m_pbe.memberCount);
        return record;
    }

    const typename Api::Table* m_table;
    const typename Api::BatchTable* m_batch;
    typename Api::Book m_book{};
    typename Api::Pbe m_pbe{};
    std::array<std::array<typename Api::Char, pb::kExtraUnits>, pb::kExtraFieldCount> m_extras{};
    std::array<typename Api::Char*, pb::kExtraFieldCount> m_extraPointers{};
    // One slot for each record a book can hold under kRecordLimitCurrent; the PBE's member list is
    // read from and written to this array.
    std::array<uint16_t, pb::kRecordLimitCurrent> m_members{};
};

} // namespace engine_client

// Either interface of the engine library loaded by the program's binding.
inline std::unique_ptr<EngineClient> MakeClient(const PbEngineLibrary& library, bool wide) {
    if (wide) {
        return std::make_unique<engine_client::TableClient<engine_client::Wide>>(
            library.WideTable(), library.WideBatch());
    }
    return std::make_unique<engine_client::TableClient<engine_client::Narrow>>(
        library.NarrowTable(), library.NarrowBatch());
}

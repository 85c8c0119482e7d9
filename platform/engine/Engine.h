#pragma once

#include "platform/engine/BookFormat.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The engine's operations on an open book file. The caller owns the file
// handle; the engine keeps nothing between calls but a cache of book states
// that is checked against the file's commit slots, size and write time on
// every call. Every function is safe to call from several threads and several
// processes.
namespace pbengine {

// Creates (or empties) the file at path as a book of the given kind and leaves
// it open read-write.
int32_t CreateBook(const wchar_t* path, BookKind kind, HANDLE* handle, BookLayout* layout);
// mode 0: read-write, fails where the file cannot be written; mode 1: read-only.
int32_t OpenBook(const wchar_t* path, int32_t mode, HANDLE* handle, BookLayout* layout);
// The same on a file the caller opened (or a file of a test's FileIo). The
// handle stays the caller's, also when the call fails.
int32_t FormatBook(HANDLE handle, BookKind kind, BookLayout* layout);
int32_t AttachBook(HANDLE handle, BookLayout* layout);

// Walks the records that match every piece (folded, without stars) in creation
// order. cursor is kCursorBeforeFirst and done 0 before the first call. The
// first call reads the book's latest commit; the following calls of the walk
// continue on that state. Returns false when no record was written.
bool FindNextRecord(HANDLE handle, const std::vector<std::wstring>& pieces, uint16_t* cursor,
                    int32_t* done, RecordImage* record, int32_t* error);

// Finds by id unless id is kNoId, else by name and fax number (a group: by name
// with an empty fax number).
int32_t GetRecord(HANDLE handle, const std::wstring& name, const std::wstring& fax, uint16_t id,
                  RecordImage* record);
// Stores a new entry or group; record->id receives its id.
int32_t AddRecord(HANDLE handle, RecordImage* record);
// The same with the id given back apart.
int32_t AddRecord(HANDLE handle, const RecordImage& record, uint16_t* id);
// The same with the record's type, texts and members filled in by fill, under
// the engine's lock, into room kept from earlier adds: a bulk import adds
// thousands, and this spares each add a copy of its texts.
int32_t AddRecord(HANDLE handle, const std::function<void(RecordImage&)>& fill, uint16_t* id);
int32_t ModifyRecord(HANDLE handle, uint16_t id, const RecordImage& record);
int32_t RemoveRecord(HANDLE handle, uint16_t id);
int32_t AddMember(HANDLE handle, uint16_t group, uint16_t entry);
// Adds every listed entry the group lacks in one change; nothing when one of
// them is not an entry of the book.
int32_t AddMembers(HANDLE handle, uint16_t group, std::span<const uint16_t> entries);
int32_t RemoveMember(HANDLE handle, uint16_t group, uint16_t entry);

// A batch: the book's write lock is held from BeginBatch to EndBatch, and the
// changes in between are written as usual but flushed once, by EndBatch.
// Batches nest; the outermost EndBatch flushes. A handle opened again ends
// any batch left on its value.
int32_t BeginBatch(HANDLE handle);
int32_t EndBatch(HANDLE handle);

// Drops what is kept of the book behind the handle, after a call that did not
// finish: the next call reads it again.
void Forget(HANDLE handle) noexcept;

// Where the newest commit lies in the file: what a torn write could have hit.
struct CommitExtent {
    uint64_t lastFrameOffset = 0; // equal to end when the log holds no frame
    uint64_t end = 0;
    uint64_t slotOffset = 0; // the commit slot written last
};
int32_t InspectCommit(HANDLE handle, CommitExtent* extent);

// RAII owner of a book's file handle for tools and tests (the program closes
// the handle in the descriptor itself).
class BookHandle {
public:
    BookHandle() = default;
    explicit BookHandle(HANDLE handle) : m_handle(handle) {}
    ~BookHandle() { Reset(); }
    BookHandle(const BookHandle&) = delete;
    BookHandle& operator=(const BookHandle&) = delete;
    BookHandle(BookHandle&& other) noexcept : m_handle(other.Release()) {}
    BookHandle& operator=(BookHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    HANDLE Get() const { return m_handle; }
    HANDLE* Receive() {
        Reset();
        return &m_handle;
    }
    HANDLE Release() {
        HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr) {
            CloseHandle(m_handle);
        }
        m_handle = handle;
    }
    explicit operator bool() const {
        return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

} // namespace pbengine

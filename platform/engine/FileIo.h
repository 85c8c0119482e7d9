#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// The engine's only way to a book's bytes. The system's calls serve every
// book; tests put a simulated disk in their place to cut its power at any
// write. A call that fails returns false with the reason in GetLastError.
namespace pbengine {

// A writable view of a file's first bytes. A write into it lands in the
// system's cache without a call of its own, so it outlives the process as a
// written byte does; it is on the disk once the view's Flush and then the
// file's have returned. The view goes away with the object.
class FileView {
public:
    virtual ~FileView() = default;
    virtual uint64_t Size() const = 0;
    // Within Size only.
    virtual bool Write(uint64_t offset, const void* data, size_t size) = 0;
    virtual bool Flush() = 0;
};

class FileIo {
public:
    virtual ~FileIo() = default;
    // got receives the bytes read, fewer than size at the file's end.
    virtual bool Read(HANDLE file, uint64_t offset, void* buffer, size_t size, size_t* got) = 0;
    virtual bool Write(HANDLE file, uint64_t offset, const void* data, size_t size) = 0;
    virtual bool Flush(HANDLE file) = 0;
    virtual bool Truncate(HANDLE file, uint64_t size) = 0;
    // The file's size and last write time: any write changes one of them.
    virtual bool Stamp(HANDLE file, uint64_t* size, uint64_t* lastWrite) = 0;
    // Which file it is on its volume.
    virtual bool Index(HANDLE file, uint64_t* index) = 0;
    // One attempt at the writers' byte-range lock; ERROR_LOCK_VIOLATION when
    // another holder has it.
    virtual bool TryLock(HANDLE file, bool exclusive) = 0;
    virtual void Unlock(HANDLE file) = 0;
    // A view of the file's first size bytes, or null with the reason in
    // GetLastError. The file must not be cut shorter while a view lives.
    virtual std::unique_ptr<FileView> Map(HANDLE file, uint64_t size) = 0;
};

// The system's calls.
FileIo& SystemFileIo();
// What the engine uses from now on for every book; null restores the
// system's. Only for tests, with no call of the engine running.
void UseFileIo(FileIo* io);
FileIo& CurrentFileIo();

} // namespace pbengine

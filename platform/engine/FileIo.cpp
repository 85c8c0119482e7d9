#include "platform/engine/FileIo.h"

#include "platform/engine/BookFormat.h"

#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pbengine {
namespace {

// Positioned I/O through the file pointer: only the engine uses the book's
// handle, and on Wine this is far cheaper than an OVERLAPPED offset on a
// synchronous handle.
bool Seek(HANDLE file, uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// Writers lock one byte far beyond any book's end, so the lock never blocks
// reads or writes of the book's own bytes.
OVERLAPPED LockRange() {
    OVERLAPPED range{};
    range.Offset = static_cast<DWORD>(format::kLockOffset);
    range.OffsetHigh = static_cast<DWORD>(format::kLockOffset >> 32);
    return range;
}

// The file's pages mapped into the process: a write is a copy into the
// system's cache.
class MappedView : public FileView {
public:
    MappedView(uint8_t* data, uint64_t size) : m_data(data), m_size(size) {}
    ~MappedView() override { UnmapViewOfFile(m_data); }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    uint64_t Size() const override { return m_size; }
    bool Write(uint64_t offset, const void* data, size_t size) override {
        if (offset > m_size || size > m_size - offset) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::memcpy(m_data + offset, data, size);
        return true;
    }
    bool Flush() override { return FlushViewOfFile(m_data, 0) != 0; }

private:
    uint8_t* m_data;
    uint64_t m_size;
};

class SystemIo : public FileIo {
public:
    bool Read(HANDLE file, uint64_t offset, void* buffer, size_t size, size_t* got) override {
        *got = 0;
        if (!Seek(file, offset)) {
            return false;
        }
        auto* bytes = static_cast<uint8_t*>(buffer);
        while (*got < size) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - *got, 1u << 30));
            DWORD read = 0;
            if (!ReadFile(file, bytes + *got, chunk, &read, nullptr)) {
                return false;
            }
            if (read == 0) {
                break;
            }
            *got += read;
        }
        return true;
    }

    bool Write(HANDLE file, uint64_t offset, const void* data, size_t size) override {
        if (!Seek(file, offset)) {
            return false;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t done = 0;
        while (done < size) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file, bytes + done, chunk, &written, nullptr) || written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }

    bool Flush(HANDLE file) override { return FlushFileBuffers(file) != 0; }

    bool Truncate(HANDLE file, uint64_t size) override {
        return Seek(file, size) && SetEndOfFile(file) != 0;
    }

    bool Stamp(HANDLE file, uint64_t* size, uint64_t* lastWrite) override {
        LARGE_INTEGER length;
        FILETIME written;
        if (!GetFileSizeEx(file, &length) || !GetFileTime(file, nullptr, nullptr, &written)) {
            return false;
        }
        *size = static_cast<uint64_t>(length.QuadPart);
        *lastWrite = (uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
        return true;
    }

    // The volume is left out: asking for it costs a hundred times more than
    // the rest on some systems, and a file on another volume that matches in
    // everything else the engine checks holds the same state.
    bool Index(HANDLE file, uint64_t* index) override {
        IO_STATUS_BLOCK status{};
        FILE_INTERNAL_INFORMATION info{};
        if (NtQueryInformationFile(file, &status, &info, sizeof(info), FileInternalInformation) !=
            0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        *index = static_cast<uint64_t>(info.IndexNumber.QuadPart);
        return true;
    }

    bool TryLock(HANDLE file, bool exclusive) override {
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        OVERLAPPED range = LockRange();
        if (LockFileEx(file, flags, 0, 1, 0, &range)) {
            return true;
        }
        if (GetLastError() == ERROR_IO_PENDING) {
            SetLastError(ERROR_LOCK_VIOLATION);
        }
        return false;
    }

    void Unlock(HANDLE file) override {
        OVERLAPPED range = LockRange();
        UnlockFileEx(file, 0, 1, 0, &range);
    }

    std::unique_ptr<FileView> Map(HANDLE file, uint64_t size) override {
        if (size == 0 || size > SIZE_MAX) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The view keeps the section alive: its handle is not needed past here.
        const HANDLE section =
            CreateFileMappingW(file, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                               static_cast<DWORD>(size), nullptr);
        if (section == nullptr) {
            return nullptr;
        }
        void* data = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
        const DWORD code = GetLastError();
        CloseHandle(section);
        if (data == nullptr) {
            SetLastError(code);
            return nullptr;
        }
        return std::make_unique<MappedView>(static_cast<uint8_t*>(data), size);
    }
};

FileIo* g_io = nullptr;

} // namespace

FileIo& SystemFileIo() {
    static SystemIo io;
    return io;
}

void UseFileIo(FileIo* io) {
    g_io = io;
}

FileIo& CurrentFileIo() {
    return g_io != nullptr ? *g_io : SystemFileIo();
}

} // namespace pbengine

#pragma once

#include "platform/engine/FileIo.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// A disk in memory under the real engine: what is on the platter, and the
// writes the cache holds until a flush. Every write, cut and flush is kept in
// order, so that a test can rebuild the platter as a power cut at any of them
// would leave it. One file; the engine's handles are only tokens for it.
class SimulatedDisk : public pbengine::FileIo {
public:
    struct Event {
        enum Kind { Write, Truncate, Flush } kind = Write;
        uint64_t offset = 0; // a cut: the new size
        std::vector<uint8_t> bytes;
    };

    explicit SimulatedDisk(std::vector<uint8_t> bytes = {});

    // What the cache shows (the platter plus every write not yet flushed).
    const std::vector<uint8_t>& Bytes() const { return m_visible; }
    const std::vector<Event>& Events() const { return m_events; }
    // A read that touches this 512-byte sector fails as a damaged disk's
    // would, until the sector is written again.
    void MarkBad(uint64_t offset) { m_bad.insert(offset / kSector); }
    // The write after this many more succeed fails, as if the writer died
    // just before it.
    void FailWriteAfter(size_t writes) { m_failAfter = writes; }
    // Writes by a call that reach past end fail as on a full disk.
    void LimitSpace(uint64_t end) { m_spaceEnd = end; }
    // Copies into a view that touched bytes no call had written: past the
    // file's end as the system extends it for a view, such a byte has no
    // room on the disk yet, and on a full disk the copy faults in the
    // process instead of failing a call.
    size_t UnbackedCopies() const { return m_unbackedCopies; }

    bool Read(HANDLE file, uint64_t offset, void* buffer, size_t size, size_t* got) override;
    bool Write(HANDLE file, uint64_t offset, const void* data, size_t size) override;
    bool Flush(HANDLE file) override;
    bool Truncate(HANDLE file, uint64_t size) override;
    bool Stamp(HANDLE file, uint64_t* size, uint64_t* lastWrite) override;
    bool Index(HANDLE file, uint64_t* index) override;
    bool TryLock(HANDLE file, bool exclusive) override;
    void Unlock(HANDLE file) override;
    // Writes into the view are the disk's writes, kept until a flush as any
    // other; a view longer than the file extends it, as the system's does.
    std::unique_ptr<pbengine::FileView> Map(HANDLE file, uint64_t size) override;

    // A handle no engine state knows yet: each stands for a new process.
    static HANDLE NewHandle();

    static constexpr uint64_t kSector = 512;

private:
    friend class SimulatedView;
    bool Store(uint64_t offset, const void* data, size_t size, bool byCall);

    std::vector<uint8_t> m_visible;
    std::vector<bool> m_backed; // byte by byte: written by a call
    std::vector<Event> m_events;
    std::set<uint64_t> m_bad;
    std::optional<size_t> m_failAfter;
    uint64_t m_index;
    uint64_t m_changes = 0;
    uint64_t m_spaceEnd = UINT64_MAX;
    size_t m_unbackedCopies = 0;
};

// Puts a disk under the engine for as long as it lives.
class DiskInUse {
public:
    explicit DiskInUse(SimulatedDisk& disk) { pbengine::UseFileIo(&disk); }
    ~DiskInUse() { pbengine::UseFileIo(nullptr); }
    DiskInUse(const DiskInUse&) = delete;
    DiskInUse& operator=(const DiskInUse&) = delete;
};

/*
 * Serves the engine's file calls from one byte vector in memory, whatever handle is passed. Writes
 * by call and copies through a mapped view both end in Store, which applies the planned failure,
 * notes which bytes a call has written, heals bad sectors and logs the write. Truncate and Flush
 * add their events to the same log, so its order is the order in which things happened.
 */
#include "engine/SimulatedDisk.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives each disk its own index, so two disks in one test run never look like the same file.
uint64_t g_nextIndex = 1;
uintptr_t g_nextHandle = 0x10000;

} // namespace

// Passes copies on to the disk's Store with byCall false, so they skip the space limit but count
// as unbacked where no call has written. The disk must outlive the view.
class SimulatedView : public pbengine::FileView {
public:
    SimulatedView(SimulatedDisk& disk, uint64_t size) : m_disk(disk), m_size(size) {}

    uint64_t Size() const override { return m_size; }
    bool Write(uint64_t offset, const void* data, size_t size) override {
        // Compares by subtraction, since offset + size could wrap around.
        if (offset > m_size || size > m_size - offset) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        return m_disk.Store(offset, data, size, false);
    }
    // Logs no Flush event, so in the log only the disk's own Flush counts as one.
    bool Flush() override { return true; }

private:
    SimulatedDisk& m_disk;
    uint64_t m_size;
};

SimulatedDisk::SimulatedDisk(std::vector<uint8_t> bytes)
    : m_visible(std::move(bytes)), m_backed(m_visible.size(), true), m_index(g_nextIndex++) {}

HANDLE SimulatedDisk::NewHandle() {
    g_nextHandle += 4;
    return reinterpret_cast<HANDLE>(g_nextHandle);
}

bool SimulatedDisk::Read(HANDLE, uint64_t offset, void* buffer, size_t size, size_t* got) {
    *got = 0;
    // A read of 20 bytes at 500 touches sectors 0 and 1, and either being bad fails it. The size
    // test keeps offset + size - 1 from wrapping for an empty read at 0.
    for (uint64_t sector = offset / kSector; size > 0 && sector <= (offset + size - 1) / kSector;
         ++sector) {
        if (m_bad.count(sector) != 0) {
            SetLastError(ERROR_CRC);
            return false;
        }
    }
    if (offset < m_visible.size()) {
        *got = static_cast<size_t>(std::min<uint64_t>(size, m_visible.size() - offset));
        std::memcpy(buffer, m_visible.data() + offset, *got);
    }
    return true;
}

bool SimulatedDisk::Write(HANDLE, uint64_t offset, const void* data, size_t size) {
    if (offset + size > m_spaceEnd) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return Store(offset, data, size, true);
}

bool SimulatedDisk::Store(uint64_t offset, const void* data, size_t size, bool byCall) {
    if (m_failAfter.has_value()) {
        if (*m_failAfter == 0) {
            // The failure strikes once, and later writes succeed again. After FailWriteAfter(2),
            // two writes pass and the third fails.
            m_failAfter.reset();
            SetLastError(ERROR_IO_DEVICE);
            return false;
        }
        --*m_failAfter;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_visible.size() < offset + size) {
        m_visible.resize(static_cast<size_t>(offset + size));
        m_backed.resize(m_visible.size(), byCall);
    }
    const auto from = m_backed.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto to = from + static_cast<std::ptrdiff_t>(size);
    if (byCall) {
        std::fill(from, to, true);
    } else if (!std::all_of(from, to, [](bool backed) { return backed; })) {
        ++m_unbackedCopies;
    }
    std::memcpy(m_visible.data() + offset, bytes, size);
    for (uint64_t sector = offset / kSector; size > 0 && sector <= (offset + size - 1) / kSector;
         ++sector) {
        // Writing any part of a bad sector heals the whole of it.
        m_bad.erase(sector);
    }
    m_events.push_back(Event{Event::Write, offset, std::vector<uint8_t>(bytes, bytes + size)});
    ++m_changes;
    return true;
}

bool SimulatedDisk::Flush(HANDLE) {
    m_events.push_back(Event{Event::Flush, 0, {}});
    return true;
}

bool SimulatedDisk::Truncate(HANDLE, uint64_t size) {
    m_visible.resize(static_cast<size_t>(size));
    // Bytes gained by growing the file this way read as zero but count as unbacked until a call
    // writes them.
    m_backed.resize(m_visible.size(), false);
    m_events.push_back(Event{Event::Truncate, size, {}});
    ++m_changes;
    return true;
}

// The change counter stands in for the time of the last write, so a write that leaves the size
// alone still alters the stamp. A flush doesn't.
bool SimulatedDisk::Stamp(HANDLE, uint64_t* size, uint64_t* lastWrite) {
    *size = m_visible.size();
    *lastWrite = m_changes;
    return true;
}

bool SimulatedDisk::Index(HANDLE, uint64_t* index) {
    *index = m_index;
    return true;
}

// One process at a time works on the disk in these tests.
bool SimulatedDisk::TryLock(HANDLE, bool) {
    return true;
}

void SimulatedDisk::Unlock(HANDLE) {}

std::unique_ptr<pbengine::FileView> SimulatedDisk::Map(HANDLE file, uint64_t size) {
    if (size > m_visible.size() && !Truncate(file, size)) {
        return nullptr;
    }
    return std::make_unique<SimulatedView>(*this, size);
}

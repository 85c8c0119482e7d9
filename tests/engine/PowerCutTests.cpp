// The real engine on a simulated disk whose power is cut after every write of
// a workload. Writes not yet flushed are then lost, reordered, or garble the
// whole 512-byte or 4 KB sector they touch. Whatever survives, the book must
// open with every change that was flushed, nothing garbled, and take changes.

#include "engine/SimulatedDisk.h"
#include "platform/engine/Engine.h"
#include "storage/engine/PbEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

using Lines = std::vector<std::wstring>;
namespace format = pbengine::format;

std::wstring LineOf(const pbengine::RecordImage& record) {
    std::wstring line = std::to_wstring(record.type) + L"|" + std::to_wstring(record.id);
    for (const std::wstring& text : record.text) {
        line += L"|" + text;
    }
    for (const uint16_t member : record.members) {
        line += L"|m" + std::to_wstring(member);
    }
    return line;
}

Lines Walk(HANDLE book) {
    Lines lines;
    uint16_t cursor = pb::kCursorBeforeFirst;
    int32_t done = 0;
    int32_t error = 0;
    pbengine::RecordImage record;
    while (pbengine::FindNextRecord(book, {}, &cursor, &done, &record, &error)) {
        lines.push_back(LineOf(record));
    }
    EXPECT_EQ(error, 0);
    return lines;
}

pbengine::RecordImage EntryImage(const std::wstring& name, const std::wstring& organization = L"") {
    pbengine::RecordImage image;
    image.text[pbengine::kTextName] = name;
    image.text[pbengine::kTextFax] = L"+1 555 " + std::to_wstring(name.size());
    image.text[pbengine::kTextExtra + pb::kExtraOrganization] = organization;
    return image;
}

uint16_t IdOf(HANDLE book, const std::wstring& name) {
    pbengine::RecordImage image;
    const pbengine::RecordImage probe = EntryImage(name);
    if (pbengine::GetRecord(book, name, probe.text[pbengine::kTextFax], pb::kNoId, &image) != 0 &&
        pbengine::GetRecord(book, name, L"", pb::kNoId, &image) != 0) {
        ADD_FAILURE() << "no record named " << std::string(name.begin(), name.end());
        return 0;
    }
    return image.id;
}

// The workload's calls, each with the disk events it caused and the book it
// left, as the next process to open it sees it.
class Workload {
public:
    struct Call {
        size_t begin;
        size_t end;
        Lines state;
    };

    explicit Workload(SimulatedDisk& disk) : m_disk(disk) { NewProcess(); }

    void Run(const std::function<int32_t(HANDLE)>& change) {
        const size_t begin = m_disk.Events().size();
        EXPECT_EQ(change(m_handle), 0) << "call " << m_calls.size();
        m_calls.push_back(Call{begin, m_disk.Events().size(), Walk(m_handle)});
    }
    // The process dies inside the change, after its frame and before the
    // slot that would cover it; the next process takes over.
    void Killed(const std::function<int32_t(HANDLE)>& change) {
        const size_t begin = m_disk.Events().size();
        m_disk.FailWriteAfter(1);
        EXPECT_NE(change(m_handle), 0);
        NewProcess();
        m_calls.push_back(Call{begin, m_disk.Events().size(), Walk(m_handle)});
    }
    void NewProcess() {
        m_handle = SimulatedDisk::NewHandle();
        pbengine::BookLayout layout;
        EXPECT_EQ(pbengine::AttachBook(m_handle, &layout), 0);
    }

    const std::vector<Call>& Calls() const { return m_calls; }

private:
    SimulatedDisk& m_disk;
    HANDLE m_handle = nullptr;
    std::vector<Call> m_calls;
};

int32_t Add(HANDLE book, const std::wstring& name) {
    pbengine::RecordImage image = EntryImage(name);
    return pbengine::AddRecord(book, &image);
}

int32_t Modify(HANDLE book, const std::wstring& name, const std::wstring& organization) {
    return pbengine::ModifyRecord(book, IdOf(book, name), EntryImage(name, organization));
}

// Adds, changes, removals, group changes, a batch, a process killed alone and
// one killed inside a batch, and enough changes for the log to be compacted
// more than once.
void RunWorkload(Workload& work) {
    for (const wchar_t* name : {L"Ann", L"Bob", L"Cy", L"Dee", L"Eve", L"Fay"}) {
        work.Run([name](HANDLE book) { return Add(book, name); });
    }
    work.Run([](HANDLE book) {
        pbengine::RecordImage group;
        group.type = pb::kRecordTypeGroup;
        group.text[pbengine::kTextName] = L"Team";
        group.members = {IdOf(book, L"Ann"), IdOf(book, L"Bob")};
        return pbengine::AddRecord(book, &group);
    });
    work.Run([](HANDLE book) { return Modify(book, L"Cy", L"Changed"); });
    work.Run([](HANDLE book) {
        return pbengine::AddMember(book, IdOf(book, L"Team"), IdOf(book, L"Dee"));
    });
    work.Run([](HANDLE book) {
        return pbengine::RemoveMember(book, IdOf(book, L"Team"), IdOf(book, L"Ann"));
    });
    work.Run([](HANDLE book) { return pbengine::RemoveRecord(book, IdOf(book, L"Bob")); });
    work.Killed([](HANDLE book) { return Add(book, L"Lost alone"); });
    work.Run([](HANDLE book) { return Add(book, L"After the loss"); });

    work.Run([](HANDLE book) { return pbengine::BeginBatch(book); });
    for (int i = 0; i < 6; ++i) {
        work.Run([i](HANDLE book) { return Add(book, L"Batch " + std::to_wstring(i)); });
    }
    work.Run([](HANDLE book) { return Modify(book, L"Eve", L"In a batch"); });
    work.Run([](HANDLE book) {
        return pbengine::AddMember(book, IdOf(book, L"Team"), IdOf(book, L"Batch 0"));
    });
    work.Run([](HANDLE book) { return pbengine::RemoveRecord(book, IdOf(book, L"Dee")); });
    work.Run([](HANDLE book) { return pbengine::EndBatch(book); });

    work.Run([](HANDLE book) { return pbengine::BeginBatch(book); });
    work.Run([](HANDLE book) { return Add(book, L"Kept 1"); });
    work.Run([](HANDLE book) { return Add(book, L"Kept 2"); });
    work.Killed([](HANDLE book) { return Add(book, L"Lost in a batch"); });

    for (int round = 0; round < 40; ++round) {
        work.Run([round](HANDLE book) {
            return Modify(book, round % 2 ? L"Fay" : L"Cy", L"Round " + std::to_wstring(round));
        });
    }
    work.Run([](HANDLE book) { return pbengine::RemoveRecord(book, IdOf(book, L"Batch 1")); });
    work.Run([](HANDLE book) { return Add(book, L"Last"); });
}

enum class Fate { Keep, Drop, Garble };

std::vector<size_t> InOrder(size_t count) {
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = i;
    }
    return order;
}

// The platter after a power cut: the pending writes applied in the given
// order, each sector of each write kept, dropped or garbled by fate.
std::vector<uint8_t> AfterCut(std::vector<uint8_t> platter,
                              const std::vector<const SimulatedDisk::Event*>& pending,
                              const std::vector<size_t>& order, uint64_t sectorSize,
                              const std::function<Fate(size_t write, uint64_t sector)>& fate,
                              std::mt19937& random) {
    for (const size_t index : order) {
        const SimulatedDisk::Event& event = *pending[index];
        if (event.kind == SimulatedDisk::Event::Truncate) {
            if (fate(index, 0) != Fate::Drop) {
                platter.resize(static_cast<size_t>(event.offset));
            }
            continue;
        }
        const uint64_t end = event.offset + event.bytes.size();
        for (uint64_t sector = event.offset / sectorSize; sector * sectorSize < end; ++sector) {
            const uint64_t from = std::max(sector * sectorSize, event.offset);
            const uint64_t to = std::min((sector + 1) * sectorSize, end);
            switch (fate(index, sector)) {
            case Fate::Keep:
                if (platter.size() < to) {
                    platter.resize(static_cast<size_t>(to));
                }
                std::memcpy(platter.data() + from, event.bytes.data() + (from - event.offset),
                            static_cast<size_t>(to - from));
                break;
            case Fate::Garble: {
                // The whole sector, also the bytes the write did not cover.
                const uint64_t last = std::max<uint64_t>(
                    to, std::min<uint64_t>((sector + 1) * sectorSize, platter.size()));
                if (platter.size() < last) {
                    platter.resize(static_cast<size_t>(last));
                }
                for (uint64_t at = sector * sectorSize; at < last; ++at) {
                    platter[static_cast<size_t>(at)] = static_cast<uint8_t>(random());
                }
                break;
            }
            case Fate::Drop:
                break;
            }
        }
    }
    return platter;
}

std::string Describe(const Lines& lines) {
    std::string text;
    for (const std::wstring& line : lines) {
        text.append(line.begin(), line.end());
        text += '\n';
    }
    return text;
}

// The platter once the pending writes are flushed.
std::vector<uint8_t> Flushed(const std::vector<uint8_t>& platter,
                             const std::vector<const SimulatedDisk::Event*>& pending) {
    std::mt19937 unused;
    return AfterCut(
        platter, pending, InOrder(pending.size()), SimulatedDisk::kSector,
        [](size_t, uint64_t) { return Fate::Keep; }, unused);
}

// Opens the book a cut left, checks it holds one of the states allowed, then
// that it takes a change and keeps it.
void CheckCut(const std::vector<uint8_t>& image, const std::vector<const Lines*>& allowed) {
    SimulatedDisk disk(image);
    DiskInUse use(disk);
    const HANDLE book = SimulatedDisk::NewHandle();
    pbengine::BookLayout layout;
    ASSERT_EQ(pbengine::AttachBook(book, &layout), 0);
    Lines found = Walk(book);
    ASSERT_TRUE(std::any_of(allowed.begin(), allowed.end(),
                            [&found](const Lines* state) { return *state == found; }))
        << "the book holds " << found.size() << " records, none of the states allowed:\n"
        << Describe(found) << "allowed first:\n"
        << Describe(*allowed.front()) << "allowed last:\n"
        << Describe(*allowed.back());
    pbengine::RecordImage added = EntryImage(L"After the cut");
    ASSERT_EQ(pbengine::AddRecord(book, &added), 0);
    found.push_back(LineOf(added));
    const HANDLE again = SimulatedDisk::NewHandle();
    ASSERT_EQ(pbengine::AttachBook(again, &layout), 0);
    EXPECT_EQ(Walk(again), found);
}

TEST(EnginePowerCuts, EveryCutKeepsEveryFlushedChangeAndNothingGarbled) {
    SimulatedDisk recording;
    std::vector<uint8_t> start;
    Lines initial;
    std::vector<Workload::Call> calls;
    std::vector<SimulatedDisk::Event> events;
    size_t checkpoints = 0;
    {
        DiskInUse use(recording);
        const HANDLE creator = SimulatedDisk::NewHandle();
        pbengine::BookLayout layout;
        ASSERT_EQ(pbengine::FormatBook(creator, pbengine::BookKind::Current, &layout), 0);
        start = recording.Bytes();
        const size_t first = recording.Events().size();
        Workload work(recording);
        RunWorkload(work);
        ASSERT_FALSE(HasFailure());
        calls = work.Calls();
        // The calls count from the workload's start.
        for (Workload::Call& call : calls) {
            call.begin -= first;
            call.end -= first;
        }
        events.assign(recording.Events().begin() + static_cast<std::ptrdiff_t>(first),
                      recording.Events().end());
        for (const SimulatedDisk::Event& event : events) {
            format::FrameHeader header;
            if (event.kind == SimulatedDisk::Event::Write && event.bytes.size() >= sizeof(header)) {
                std::memcpy(&header, event.bytes.data(), sizeof(header));
                checkpoints += header.magic == format::kFrameMagic &&
                               (header.flags & format::kFrameCheckpoint) != 0;
            }
        }
        // The killed processes' changes never show.
        for (const Workload::Call& call : calls) {
            for (const std::wstring& line : call.state) {
                ASSERT_EQ(line.find(L"Lost"), std::wstring::npos);
            }
        }
    }
    ASSERT_GE(checkpoints, 2u) << "the workload must compact the log";

    std::mt19937 random(20261216);
    std::vector<uint8_t> platter = start;
    std::vector<const SimulatedDisk::Event*> pending;
    int64_t lastFlush = -1;
    size_t cutPoints = 0;
    size_t variants = 0;
    for (size_t cut = 0; cut <= events.size(); ++cut) {
        if (cut > 0) {
            const SimulatedDisk::Event& event = events[cut - 1];
            if (event.kind == SimulatedDisk::Event::Flush) {
                platter = Flushed(platter, pending);
                pending.clear();
                lastFlush = static_cast<int64_t>(cut - 1);
            } else {
                pending.push_back(&event);
            }
        }
        // Allowed: the book as every call that returned before the last
        // flush left it, up to the book as the last call begun would leave it.
        int64_t lowest = -1;
        int64_t highest = -1;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (static_cast<int64_t>(calls[i].end) <= lastFlush + 1) {
                lowest = static_cast<int64_t>(i);
            }
            if (calls[i].begin < cut || static_cast<int64_t>(calls[i].end) <= lastFlush + 1) {
                highest = static_cast<int64_t>(i);
            }
        }
        std::vector<const Lines*> allowed;
        for (int64_t i = lowest; i <= highest; ++i) {
            allowed.push_back(i < 0 ? &initial : &calls[static_cast<size_t>(i)].state);
        }
        ++cutPoints;

        const size_t count = pending.size();
        const std::vector<size_t> inOrder = InOrder(count);
        std::vector<size_t> reversed(inOrder.rbegin(), inOrder.rend());
        for (const uint64_t sectorSize : {uint64_t{512}, uint64_t{4096}}) {
            const auto check = [&](const std::vector<size_t>& order,
                                   const std::function<Fate(size_t, uint64_t)>& fate) {
                ++variants;
                CheckCut(AfterCut(platter, pending, order, sectorSize, fate, random), allowed);
                if (HasFatalFailure()) {
                    FAIL() << "cut after event " << cut << " of " << events.size()
                           << ", sectors of " << sectorSize << ", variant " << variants;
                }
            };
            check(inOrder, [](size_t, uint64_t) { return Fate::Drop; });
            check(inOrder, [](size_t, uint64_t) { return Fate::Keep; });
            check(reversed, [](size_t, uint64_t) { return Fate::Keep; });
            for (size_t one = 0; one < count; ++one) {
                check(inOrder,
                      [one](size_t i, uint64_t) { return i == one ? Fate::Drop : Fate::Keep; });
                check(inOrder,
                      [one](size_t i, uint64_t) { return i == one ? Fate::Garble : Fate::Keep; });
                check(inOrder, [one](size_t i, uint64_t) {
                    return i < one ? Fate::Keep : i == one ? Fate::Garble : Fate::Drop;
                });
            }
            for (int round = 0; round < 3 && count > 0; ++round) {
                std::vector<size_t> shuffled = inOrder;
                std::shuffle(shuffled.begin(), shuffled.end(), random);
                check(shuffled,
                      [&random](size_t, uint64_t) { return static_cast<Fate>(random() % 3); });
            }
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    std::printf("power cuts: %zu cut points, %zu variants tried over %zu calls\n", cutPoints,
                variants, calls.size());
    RecordProperty("cut_points", static_cast<int>(cutPoints));
    RecordProperty("variants", static_cast<int>(variants));
}

// Making a book anew over an existing one is a change like any other: a power
// cut at any of its writes leaves the old book or the empty one.
TEST(EnginePowerCuts, CreatingOverABookLeavesTheOldOrTheEmptyBook) {
    SimulatedDisk disk;
    Lines old;
    size_t first = 0;
    {
        DiskInUse use(disk);
        const HANDLE book = SimulatedDisk::NewHandle();
        pbengine::BookLayout layout;
        ASSERT_EQ(pbengine::FormatBook(book, pbengine::BookKind::Narrow, &layout), 0);
        for (const wchar_t* name : {L"Ann", L"Bob", L"Cy"}) {
            ASSERT_EQ(Add(book, name), 0);
        }
        old = Walk(book);
        first = disk.Events().size();
        ASSERT_EQ(
            pbengine::FormatBook(SimulatedDisk::NewHandle(), pbengine::BookKind::Current, &layout),
            0);
        EXPECT_EQ(layout.kind, pbengine::BookKind::Current);
    }
    const Lines empty;
    const std::vector<const Lines*> allowed = {&old, &empty};
    // The platter as the old book left it: everything before was flushed.
    std::vector<uint8_t> platter;
    {
        SimulatedDisk replay;
        DiskInUse use(replay);
        for (size_t i = 0; i < first; ++i) {
            const SimulatedDisk::Event& event = disk.Events()[i];
            if (event.kind == SimulatedDisk::Event::Write) {
                replay.Write(nullptr, event.offset, event.bytes.data(), event.bytes.size());
            } else if (event.kind == SimulatedDisk::Event::Truncate) {
                replay.Truncate(nullptr, event.offset);
            }
        }
        platter = replay.Bytes();
    }
    std::mt19937 random(7);
    std::vector<const SimulatedDisk::Event*> pending;
    for (size_t cut = first; cut <= disk.Events().size(); ++cut) {
        if (cut > first) {
            const SimulatedDisk::Event& event = disk.Events()[cut - 1];
            if (event.kind == SimulatedDisk::Event::Flush) {
                platter = Flushed(platter, pending);
                pending.clear();
            } else {
                pending.push_back(&event);
            }
        }
        const std::vector<size_t> order = InOrder(pending.size());
        SCOPED_TRACE("cut after event " + std::to_string(cut - first));
        CheckCut(
            AfterCut(
                platter, pending, order, 4096, [](size_t, uint64_t) { return Fate::Drop; }, random),
            allowed);
        for (size_t one = 0; one < pending.size(); ++one) {
            CheckCut(AfterCut(
                         platter, pending, order, 4096,
                         [one](size_t i, uint64_t) { return i == one ? Fate::Garble : Fate::Keep; },
                         random),
                     allowed);
        }
        ASSERT_FALSE(HasFatalFailure());
    }
}

// A sector the disk can no longer read ends the log there: the book opens with
// the changes before it (or, when a commit block is unreadable, with the
// other block's), takes a change, and keeps it.
TEST(EnginePowerCuts, AnUnreadableSectorEndsTheLogThereAndTheBookStaysUsable) {
    SimulatedDisk disk;
    std::vector<Lines> states;
    std::vector<uint64_t> frames;
    {
        DiskInUse use(disk);
        const HANDLE book = SimulatedDisk::NewHandle();
        pbengine::BookLayout layout;
        ASSERT_EQ(pbengine::FormatBook(book, pbengine::BookKind::Current, &layout), 0);
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(Add(book, L"Person " + std::to_wstring(i)), 0);
            pbengine::CommitExtent extent;
            ASSERT_EQ(pbengine::InspectCommit(book, &extent), 0);
            frames.push_back(extent.lastFrameOffset);
            states.push_back(Walk(book));
        }
    }
    struct Case {
        const char* name;
        uint64_t badOffset;
        std::vector<size_t> allowed; // indexes of states
    };
    const Case cases[] = {
        {"the start of the fifth change", frames[4], {3}},
        {"the middle of the last change", frames[7] + 100, {6}},
        {"the first commit block", format::kBlockOffsets[0], {6, 7}},
        {"the second commit block", format::kBlockOffsets[1] + 64, {6, 7}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SimulatedDisk damaged(disk.Bytes());
        damaged.MarkBad(test.badOffset);
        DiskInUse use(damaged);
        const HANDLE book = SimulatedDisk::NewHandle();
        pbengine::BookLayout layout;
        ASSERT_EQ(pbengine::AttachBook(book, &layout), 0);
        Lines found = Walk(book);
        EXPECT_TRUE(std::any_of(test.allowed.begin(), test.allowed.end(), [&](size_t index) {
            return states[index] == found;
        })) << Describe(found);
        pbengine::RecordImage added = EntryImage(L"After the damage");
        ASSERT_EQ(pbengine::AddRecord(book, &added), 0);
        found.push_back(LineOf(added));
        const HANDLE again = SimulatedDisk::NewHandle();
        ASSERT_EQ(pbengine::AttachBook(again, &layout), 0);
        EXPECT_EQ(Walk(again), found);
    }
}

// A new book alone on a disk of its own.
struct BookOnItsDisk {
    BookOnItsDisk() {
        EXPECT_EQ(pbengine::FormatBook(book, pbengine::BookKind::Current, &layout), 0);
    }
    // The book as the next process to open it finds it.
    Lines Reopened() {
        const HANDLE again = SimulatedDisk::NewHandle();
        EXPECT_EQ(pbengine::AttachBook(again, &layout), 0);
        return Walk(again);
    }

    SimulatedDisk disk;
    DiskInUse use{disk};
    HANDLE book = SimulatedDisk::NewHandle();
    pbengine::BookLayout layout;
};

// A batch copies its changes into a view of the file, which the system
// extends without room on the disk: each byte is written by a call before the
// first copy into it, so that a full disk fails a call and the change, never
// the copy. Compactions inside the batch cut and map the file again, and a
// batch may find the tail a killed one left.
TEST(EnginePowerCuts, ABatchCopiesOnlyIntoWrittenBytesAndAFullDiskFailsTheChange) {
    {
        BookOnItsDisk compacted;
        const HANDLE book = compacted.book;
        ASSERT_EQ(pbengine::BeginBatch(book), 0);
        for (int i = 0; i < 400; ++i) {
            ASSERT_EQ(Add(book, L"Person " + std::to_wstring(i)), 0);
        }
        const std::wstring organization(60, L'o');
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 400; ++i) {
                const std::wstring name = L"Person " + std::to_wstring(i);
                ASSERT_EQ(Modify(book, name, organization + std::to_wstring(round)), 0);
            }
        }
        const Lines inBatch = Walk(book);
        ASSERT_EQ(pbengine::EndBatch(book), 0);
        EXPECT_EQ(compacted.disk.UnbackedCopies(), 0u);
        EXPECT_EQ(compacted.Reopened(), inBatch);
    }
    {
        // A process killed inside a batch leaves the file extended past its
        // log without room; the next process's batch writes there too.
        BookOnItsDisk killed;
        ASSERT_EQ(pbengine::BeginBatch(killed.book), 0);
        ASSERT_EQ(Add(killed.book, L"Before the kill"), 0);
        const HANDLE next = SimulatedDisk::NewHandle();
        ASSERT_EQ(pbengine::AttachBook(next, &killed.layout), 0);
        ASSERT_EQ(pbengine::BeginBatch(next), 0);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(Add(next, L"Person " + std::to_wstring(i)), 0);
        }
        ASSERT_EQ(pbengine::EndBatch(next), 0);
        EXPECT_EQ(killed.disk.UnbackedCopies(), 0u);
        EXPECT_EQ(killed.Reopened().size(), 1001u);
    }
    BookOnItsDisk full;
    full.disk.LimitSpace(full.disk.Bytes().size() + 100 * 1024);
    ASSERT_EQ(pbengine::BeginBatch(full.book), 0);
    Lines added;
    int32_t error = 0;
    for (int i = 0; i < 2500 && error == 0; ++i) {
        error = Add(full.book, L"Person " + std::to_wstring(i));
        if (error == 0) {
            added = Walk(full.book);
        }
    }
    EXPECT_NE(error, 0) << "the disk never filled";
    EXPECT_GT(added.size(), 100u);
    pbengine::EndBatch(full.book);
    EXPECT_EQ(full.disk.UnbackedCopies(), 0u);
    EXPECT_EQ(full.Reopened(), added);
}

} // namespace

// The engine's entry points, as the library exports them, over a disk whose
// every call may throw: an exception anywhere inside comes back as error 8 and
// never reaches the caller, and the book stays as it was or as the change
// left it.

#include "engine/SimulatedDisk.h"
#include "platform/engine/Engine.h"
#include "storage/engine/PbEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
// Declared by hand under C linkage, where a name carries no parameter types: the linker cannot
// notice a signature that differs from the engine's. The W functions take the wide book and PBE,
// the others the narrow ones.
void WPbAddEntry(pb::wide::PbBook* book, pb::wide::PBE* pbe, int32_t* error);
void WPbGetEntry(pb::wide::PbBook* book, pb::wide::PBE* pbe, const wchar_t* name,
                 const wchar_t* faxNumber, uint16_t id, int32_t* error);
void WPbModifyEntry(pb::wide::PbBook* book, uint16_t id, pb::wide::PBE* pbe, int32_t* error);
void WPbRemoveEntry(pb::wide::PbBook* book, uint16_t id, int32_t* error);
void WPbAddToGroup(pb::wide::PbBook* book, uint16_t group, uint16_t entry, int32_t* error);
void WPbAddManyToGroup(pb::wide::PbBook* book, uint16_t group, const uint16_t* entries,
                       uint16_t count, int32_t* error);
void WPbBeginBatch(pb::wide::PbBook* book, int32_t* error);
void WPbEndBatch(pb::wide::PbBook* book, int32_t* error);
// Returns nonzero for a record found and has no error parameter, so the test below judges a walk
// by how many records it gave.
intptr_t WPbFindFirstOrNext2(pb::wide::PbBook* book, pb::wide::PBE* pbe,
                             pb::wide::PbPatternList pattern, uint16_t* cursor, int32_t* done);
void PbAddEntry(pb::narrow::PbBook* book, pb::narrow::PBE* pbe, int32_t* error);
void PbRemoveFromGroup(pb::narrow::PbBook* book, uint16_t group, uint16_t entry, int32_t* error);
}

namespace {

// The simulated disk, but the call chosen throws: every other kind of call
// than the one that ends a lock (which runs while an exception unwinds, and
// which the system never fails). Writes into a view count as calls.
class ThrowingIo : public pbengine::FileIo {
public:
    explicit ThrowingIo(SimulatedDisk& disk) : m_disk(disk) {}

    // The call with this number, counted from 0 from now on, throws.
    void ThrowAt(size_t call) { m_throwAt = m_calls + call; }
    // The largest size_t stands for no call at all, as the counter does not get that far.
    void ThrowNever() { m_throwAt = static_cast<size_t>(-1); }
    bool Threw() const { return m_threw; }

    // Counts before it forwards, here as in the calls below, so a call that throws never reaches
    // the disk underneath.
    bool Read(HANDLE file, uint64_t offset, void* buffer, size_t size, size_t* got) override {
        Count();
        return m_disk.Read(file, offset, buffer, size, got);
    }
    bool Write(HANDLE file, uint64_t offset, const void* data, size_t size) override {
        Count();
        return m_disk.Write(file, offset, data, size);
    }
    bool Flush(HANDLE file) override {
        Count();
        return m_disk.Flush(file);
    }
    bool Truncate(HANDLE file, uint64_t size) override {
        Count();
        return m_disk.Truncate(file, size);
    }
    bool Stamp(HANDLE file, uint64_t* size, uint64_t* lastWrite) override {
        Count();
        return m_disk.Stamp(file, size, lastWrite);
    }
    bool Index(HANDLE file, uint64_t* index) override {
        Count();
        return m_disk.Index(file, index);
    }
    bool TryLock(HANDLE file, bool exclusive) override {
        Count();
        return m_disk.TryLock(file, exclusive);
    }
    void Unlock(HANDLE file) override { m_disk.Unlock(file); }
    std::unique_ptr<pbengine::FileView> Map(HANDLE file, uint64_t size) override {
        Count();
        std::unique_ptr<pbengine::FileView> view = m_disk.Map(file, size);
        // A view is wrapped as well, so that writes and flushes through it can be chosen to throw.
        // The wrapper refers back to this object, which must outlive it. A null view is passed on
        // as null.
        return view == nullptr ? nullptr : std::make_unique<View>(*this, std::move(view));
    }

private:
    class View : public pbengine::FileView {
    public:
        View(ThrowingIo& io, std::unique_ptr<pbengine::FileView> view)
            : m_io(io), m_view(std::move(view)) {}
        uint64_t Size() const override { return m_view->Size(); }
        bool Write(uint64_t offset, const void* data, size_t size) override {
            m_io.Count();
            return m_view->Write(offset, data, size);
        }
        bool Flush() override {
            m_io.Count();
            return m_view->Flush();
        }

    private:
        ThrowingIo& m_io;
        std::unique_ptr<pbengine::FileView> m_view;
    };

    // What a failed allocation throws, and something no code expects.
    void Count() {
        // Throws once: the counter moves past the chosen number, so the calls the engine makes
        // while it cleans up go through. After 7 calls, ThrowAt(2) sets 9, and two more calls pass
        // before the third throws.
        if (m_calls++ != m_throwAt) {
            return;
        }
        m_threw = true;
        // The counter has already moved on, so its parity follows the number of the call: call 0
        // makes it 1 and throws the runtime error, call 1 makes it 2 and throws bad_alloc.
        // Stepping through the calls therefore meets both kinds.
        if (m_calls % 2 == 0) {
            throw std::bad_alloc();
        }
        throw std::runtime_error("disk gone");
    }

    SimulatedDisk& m_disk;
    size_t m_calls = 0;
    size_t m_throwAt = static_cast<size_t>(-1);
    bool m_threw = false;
};

// Puts a FileIo in the engine's hands for one scope. The destructor takes it out again even when a
// failed ASSERT returns early; the FileIo must be declared before this object so that it dies
// later.
class IoInUse {
public:
    explicit IoInUse(pbengine::FileIo& io) { pbengine::UseFileIo(&io); }
    ~IoInUse() { pbengine::UseFileIo(nullptr); }
    IoInUse(const IoInUse&) = delete;
    IoInUse& operator=(const IoInUse&) = delete;
};

// A PBE with its buffers, as the program allocates it.
template <class Char> struct Pbe {
    // The PBE points into the arrays of this same object. A copy would still point at the buffers
    // of the original, so each call below builds its own in place.
    Pbe() {
        for (size_t i = 0; i < extras.size(); ++i) {
            pointers[i] = extras[i].data();
        }
        pbe.extraFields = pointers.data();
        pbe.members = members.data();
        pbe.type = pb::kRecordTypeEntry;
    }
    // Writes the same text as name and as fax number, each with its terminator: "Dee" fills units
    // 0 to 2 and unit 3 gets the 0. The text must be shorter than both arrays, since nothing here
    // checks it.
    void Name(const std::string& text) {
        std::copy(text.begin(), text.end(), pbe.name);
        pbe.name[text.size()] = 0;
        std::copy(text.begin(), text.end(), pbe.faxNumber);
        pbe.faxNumber[text.size()] = 0;
    }
    pb::BasicPbe<Char> pbe{};
    std::array<std::array<Char, pb::kExtraUnits>, pb::kExtraFieldCount> extras{};
    std::array<Char*, pb::kExtraFieldCount> pointers{};
    std::array<uint16_t, pb::kRecordLimitCurrent> members{};
};

// Lists each record as its name and member count, such as "Ann/0" and "Team/1", so that a change
// of a group's membership shows up in a comparison as much as a new or changed name does.
std::vector<std::wstring> Names(HANDLE book) {
    std::vector<std::wstring> names;
    uint16_t cursor = pb::kCursorBeforeFirst;
    int32_t done = 0;
    int32_t error = 0;
    pbengine::RecordImage record;
    while (pbengine::FindNextRecord(book, {}, &cursor, &done, &record, &error)) {
        names.push_back(record.text[pbengine::kTextName] + L"/" +
                        std::to_wstring(record.members.size()));
    }
    // The walk also stops on an error; without this check a broken walk would pass for a short
    // book.
    EXPECT_EQ(error, 0);
    return names;
}

// Looks up by name with an empty fax number, which fits because the entries of this test have
// none; kNoId stands where an id would be.
uint16_t IdOf(HANDLE book, const wchar_t* name) {
    pbengine::RecordImage record;
    EXPECT_EQ(pbengine::GetRecord(book, name, L"", pb::kNoId, &record), 0);
    return record.id;
}

// The ids of the three starting records. They are read from a copy of the starting book and hold
// for the disk under test, since both begin with the same bytes.
struct Ids {
    uint16_t ann = 0;
    uint16_t bob = 0;
    uint16_t team = 0;
};

// One entry point to try. Each run builds its own descriptor and PBE, so nothing carries over from
// one round to the next.
struct Call {
    const char* name;
    // Reports the error the entry point gave.
    std::function<int32_t(HANDLE, const Ids&)> run;
};

// Runs each entry point again and again from the same starting bytes, with the exception one disk
// call later each time, until a run ends before the chosen call is reached. This way the test
// needs no knowledge of how many disk calls an entry point makes.
TEST(EngineExceptionBarrier, AnExceptionInsideComesBackAsError8AndLeavesTheBookWhole) {
    // A book with two entries and a group that holds one of them.
    SimulatedDisk made;
    {
        DiskInUse use(made);
        const HANDLE book = SimulatedDisk::NewHandle();
        pbengine::BookLayout layout;
        ASSERT_EQ(pbengine::FormatBook(book, pbengine::BookKind::Current, &layout), 0);
        for (const wchar_t* name : {L"Ann", L"Bob"}) {
            pbengine::RecordImage entry;
            entry.text[pbengine::kTextName] = name;
            ASSERT_EQ(pbengine::AddRecord(book, &entry), 0);
        }
        pbengine::RecordImage group;
        group.type = pb::kRecordTypeGroup;
        group.text[pbengine::kTextName] = L"Team";
        // The group stores Ann's id, so she has to be in the book before it.
        group.members = {IdOf(book, L"Ann")};
        ASSERT_EQ(pbengine::AddRecord(book, &group), 0);
    }

    // The entry points take a descriptor, not a bare handle. Magic and handle are set, and the
    // other fields stay zero.
    const auto wide = [](HANDLE handle) {
        pb::wide::PbBook book{};
        book.magic = pb::kWideMagic;
        book.fileHandle = handle;
        return book;
    };
    const auto narrow = [](HANDLE handle) {
        pb::narrow::PbBook book{};
        book.magic = pb::kNarrowMagic;
        // The narrow descriptor holds a file number in place of the handle, so the handle is
        // converted first.
        book.fileHandle = pb::HandleToFileNumber(handle);
        return book;
    };
    const std::vector<Call> calls = {
        {"AddEntry",
         [&](HANDLE handle, const Ids&) {
             pb::wide::PbBook book = wide(handle);
             Pbe<wchar_t> added;
             // Three units: the two letters and the terminator.
             std::copy_n(L"Cy", 3, added.pbe.name);
             int32_t error = -1;
             WPbAddEntry(&book, &added.pbe, &error);
             return error;
         }},
        {"narrow AddEntry",
         [&](HANDLE handle, const Ids&) {
             pb::narrow::PbBook book = narrow(handle);
             Pbe<char> added;
             added.Name("Dee");
             int32_t error = -1;
             PbAddEntry(&book, &added.pbe, &error);
             return error;
         }},
        {"GetEntry",
         [&](HANDLE handle, const Ids&) {
             pb::wide::PbBook book = wide(handle);
             Pbe<wchar_t> found;
             int32_t error = -1;
             WPbGetEntry(&book, &found.pbe, L"Bob", L"", pb::kNoId, &error);
             return error;
         }},
        {"FindFirstOrNext2",
         [&](HANDLE handle, const Ids&) {
             pb::wide::PbBook book = wide(handle);
             Pbe<wchar_t> found;
             uint16_t cursor = pb::kCursorBeforeFirst;
             int32_t done = 0;
             // The book holds Ann, Bob and Team, so an undisturbed walk counts 3. A walk that the
             // exception cuts short counts fewer and is turned into the I/O error that the checks
             // below expect after a throw.
             int walked = 0;
             while (done == 0) {
                 walked += WPbFindFirstOrNext2(&book, &found.pbe, nullptr, &cursor, &done) != 0;
             }
             // A walk reports no error of its own: it ends early.
             return walked == 3 ? pb::kErrorNone : pb::kErrorIo;
         }},
        {"ModifyEntry",
         [&](HANDLE handle, const Ids& ids) {
             pb::wide::PbBook book = wide(handle);
             Pbe<wchar_t> changed;
             // Eleven characters and the terminator make 12. The other texts of the PBE stay
             // empty.
             std::copy_n(L"Ann Changed", 12, changed.pbe.name);
             int32_t error = -1;
             WPbModifyEntry(&book, ids.ann, &changed.pbe, &error);
             return error;
         }},
        {"RemoveEntry",
         [&](HANDLE handle, const Ids& ids) {
             pb::wide::PbBook book = wide(handle);
             int32_t error = -1;
             WPbRemoveEntry(&book, ids.ann, &error);
             return error;
         }},
        {"AddToGroup",
         [&](HANDLE handle, const Ids& ids) {
             pb::wide::PbBook book = wide(handle);
             int32_t error = -1;
             WPbAddToGroup(&book, ids.team, ids.bob, &error);
             return error;
         }},
        {"AddManyToGroup",
         [&](HANDLE handle, const Ids& ids) {
             pb::wide::PbBook book = wide(handle);
             // Ann is in the group already and Bob is not, so the list mixes a member with a
             // newcomer. The undisturbed run still has to return 0.
             const std::vector<uint16_t> entries = {ids.bob, ids.ann};
             int32_t error = -1;
             WPbAddManyToGroup(&book, ids.team, entries.data(), 2, &error);
             return error;
         }},
        {"narrow RemoveFromGroup",
         [&](HANDLE handle, const Ids& ids) {
             pb::narrow::PbBook book = narrow(handle);
             int32_t error = -1;
             PbRemoveFromGroup(&book, ids.team, ids.ann, &error);
             return error;
         }},
        {"BeginBatch",
         [&](HANDLE handle, const Ids&) {
             pb::wide::PbBook book = wide(handle);
             int32_t error = -1;
             WPbBeginBatch(&book, &error);
             return error;
         }},
    };

    for (const bool inBatch : {false, true}) {
        for (const Call& call : calls) {
            // In a batch round the test has already begun a batch, so this call would begin a
            // second one inside it.
            if (inBatch && std::string(call.name) == "BeginBatch") {
                continue;
            }
            for (size_t throwAt = 0;; ++throwAt) {
                SCOPED_TRACE(std::string(call.name) + (inBatch ? " in a batch" : "") +
                             ", exception at call " + std::to_string(throwAt));
                // A fresh disk for each round, so that what one exception left behind cannot
                // influence the next.
                SimulatedDisk disk(made.Bytes());
                std::vector<std::wstring> before;
                std::vector<std::wstring> after;
                Ids ids;
                // What the call does when nothing throws.
                {
                    // The reference run works on a copy of its own, which leaves the disk under
                    // test untouched. It yields the only two states the book may be found in
                    // afterwards.
                    SimulatedDisk copy(made.Bytes());
                    DiskInUse use(copy);
                    const HANDLE book = SimulatedDisk::NewHandle();
                    before = Names(book);
                    ids = {IdOf(book, L"Ann"), IdOf(book, L"Bob"), IdOf(book, L"Team")};
                    ASSERT_EQ(call.run(book, ids), 0);
                    // Read through a new handle, so the names come from what the call left on the
                    // disk.
                    after = Names(SimulatedDisk::NewHandle());
                }
                ThrowingIo io(disk);
                const HANDLE book = SimulatedDisk::NewHandle();
                int32_t error = -1;
                {
                    IoInUse use(io);
                    pb::wide::PbBook descriptor = wide(book);
                    // The batch begins before the throw is armed, so call 0 is the first disk call
                    // of the entry point itself and not one of the batch.
                    if (inBatch) {
                        WPbBeginBatch(&descriptor, &error);
                        ASSERT_EQ(error, 0);
                    }
                    io.ThrowAt(throwAt);
                    EXPECT_NO_THROW(error = call.run(book, ids));
                    // Disarmed before the batch ends: EndBatch must succeed on a working disk even
                    // though a change inside the batch has just failed.
                    io.ThrowNever();
                    if (inBatch) {
                        int32_t ended = -1;
                        WPbEndBatch(&descriptor, &ended);
                        EXPECT_EQ(ended, 0);
                    }
                }
                // Nothing threw, so the entry point makes no more calls than this number. One that
                // makes 5 throws in rounds 0 to 4 and ends the loop in round 5, where it has to
                // succeed.
                if (!io.Threw()) {
                    EXPECT_EQ(error, 0);
                    break;
                }
                EXPECT_EQ(error, pb::kErrorIo);
                // The book opens as it was or as the change left it, and takes
                // the next change.
                DiskInUse use(disk);
                // The plain disk and a new handle: the check sees what reached the disk, not what
                // the failed call's handle may remember.
                const HANDLE again = SimulatedDisk::NewHandle();
                const std::vector<std::wstring> found = Names(again);
                // Both states are allowed because the exception may strike before or after the
                // change has taken hold. Anything in between, such as a lost record, fails.
                EXPECT_TRUE(found == before || found == after);
                pbengine::RecordImage next;
                next.text[pbengine::kTextName] = L"Next";
                ASSERT_EQ(pbengine::AddRecord(again, &next), 0);
                // Exactly one more than before: the new change must neither drop a record nor
                // bring back part of the failed one.
                EXPECT_EQ(Names(SimulatedDisk::NewHandle()).size(), found.size() + 1);
                ASSERT_FALSE(HasFatalFailure());
                // Ends the test if an entry point goes on making disk calls without end, for then
                // no round would finish without a throw.
                ASSERT_LT(throwAt, 200u) << "the call never stops reaching the disk";
            }
        }
    }
}

} // namespace

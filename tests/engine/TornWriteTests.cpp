// A write torn by a power loss hits the last frame or the commit slot written
// with it: the book must still open with every earlier change, and take new
// ones.

#include "engine/EngineTestSupport.h"
#include "platform/engine/Engine.h"
#include "storage/engine/PbEngine.h"
#include "tools/pbtool/PhonebookText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using pbengine::BookKind;

// Twelve entries and a group. Person 1 is in the group, so removing that entry has to change the
// group too, while Person 3, the one modified, is in none.
pbtool::BookText Fixture() {
    pbtool::BookText book;
    for (int i = 0; i < 12; ++i) {
        pbtool::TextRecord record;
        record.name = L"Person " + std::to_wstring(i);
        record.fax = std::to_wstring(100 + i);
        record.organization = L"Org " + std::to_wstring(i);
        book.records.push_back(record);
    }
    pbtool::TextRecord group;
    group.isGroup = true;
    group.name = L"Team";
    group.members = {{L"Person 1", L"101"}, {L"Person 2", L"102"}};
    book.records.push_back(group);
    return book;
}

// Formats each record as a book of its own, so that a failed comparison shows which record
// differs. The order of the records counts.
std::vector<std::wstring> Lines(const pbtool::BookText& book) {
    std::vector<std::wstring> lines;
    for (const pbtool::TextRecord& record : book.records) {
        pbtool::BookText one;
        one.records.push_back(record);
        lines.push_back(pbtool::FormatBookText(one, L'|'));
    }
    return lines;
}

// One change made to the intact book as its last commit. Returns 0 on success.
struct LastChange {
    const char* name;
    std::function<int32_t(HANDLE)> apply;
};

// One way to spoil the file's bytes, placed by the extent of the last commit. keepsLastChange
// tells whether the book must then read as after the change or as before it.
struct Damage {
    const char* name;
    bool keepsLastChange;
    std::function<void(std::vector<uint8_t>&, const pbengine::CommitExtent&)> apply;
};

TEST(EngineTornWrites, ABookOpensWithEveryChangeButAtMostTheTornOne) {
    const LastChange changes[] = {
        {"add",
         [](HANDLE book) {
             pbengine::RecordImage image;
             image.text[pbengine::kTextName] = L"Latest";
             image.text[pbengine::kTextFax] = L"999";
             return pbengine::AddRecord(book, &image);
         }},
        {"modify",
         [](HANDLE book) {
             pbengine::RecordImage image;
             if (pbengine::GetRecord(book, L"Person 3", L"103", pb::kNoId, &image) != 0) {
                 // Any value but 0 fails the ASSERT on apply, so a missing record stops the test
                 // instead of passing for a change.
                 return -1;
             }
             // The image came from GetRecord, so the other fields go back as they were and only
             // the organization differs.
             image.text[pbengine::kTextExtra + pb::kExtraOrganization] = L"Changed";
             return pbengine::ModifyRecord(book, image.id, image);
         }},
        {"remove from every group",
         [](HANDLE book) {
             pbengine::RecordImage image;
             if (pbengine::GetRecord(book, L"Person 1", L"101", pb::kNoId, &image) != 0) {
                 return -1;
             }
             return pbengine::RemoveRecord(book, image.id);
         }},
    };
    const Damage damages[] = {
        {"cut inside the last frame", false,
         [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& extent) {
             // Cuts halfway through the frame: one that runs from 1000 to 1200 leaves a file of
             // 1100 bytes.
             bytes.resize((extent.lastFrameOffset + extent.end) / 2);
         }},
        {"cut before the last frame", false,
         [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& extent) {
             // The file ends exactly where the last frame began, as if the frame had never reached
             // the disk while the commit slot had.
             bytes.resize(extent.lastFrameOffset);
         }},
        {"a byte of the last frame changed", false,
         [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& extent) {
             // XOR with a value other than zero is sure to change the byte, whatever it was.
             bytes[(extent.lastFrameOffset + extent.end) / 2] ^= 0x5A;
         }},
        {"the last frame zeroed", false,
         [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& extent) {
             // The file keeps its length, as when the size reached the disk but the frame's data
             // did not.
             std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(extent.lastFrameOffset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(extent.end), 0);
         }},
        {"the newest commit slot torn", false,
         [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& extent) {
             // Clears bytes 20 to 63 of the slot and leaves the first 20, so the slot is half
             // written while the frame it was written with is whole.
             std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(extent.slotOffset) + 20,
                       bytes.begin() + static_cast<std::ptrdiff_t>(extent.slotOffset) + 64, 0);
         }},
        {"garbage after the last frame", true,
         [](std::vector<uint8_t>& bytes, const pbengine::CommitExtent& extent) {
             // The file may already reach past the log with zeros. It grows only if there is no
             // room for the 700 bytes, and is never cut.
             bytes.resize(std::max<size_t>(bytes.size(), extent.end + 700));
             for (size_t i = 0; i < 700; ++i) {
                 // The cast keeps the low byte, so the pattern repeats exactly from run to run: i
                 // = 7 gives 259, stored as 3.
                 bytes[extent.end + i] = static_cast<uint8_t>(i * 37);
             }
         }},
    };
    // Every kind of book goes through each change, and each pair through all six kinds of damage.
    for (const BookKind kind : {BookKind::Current, BookKind::OlderUnicode, BookKind::Narrow}) {
        for (const LastChange& change : changes) {
            TempFolder folder;
            const std::wstring path = folder.File(L"book");
            std::wstring error;
            ASSERT_EQ(pbtool::MakeBook(path.c_str(), kind, Fixture(), &error), 0);
            pbtool::BookText before;
            pbtool::BookText after;
            pbengine::BookLayout layout;
            ASSERT_EQ(pbtool::ReadBook(path.c_str(), &before, &layout), 0);
            pbengine::CommitExtent extent;
            {
                // The inner scope closes the book before its bytes are read below. The extent is
                // taken right after the change, so it describes that change's commit and not an
                // earlier one.
                pbengine::BookHandle book;
                ASSERT_EQ(pbengine::OpenBook(path.c_str(), 0, book.Receive(), &layout), 0);
                ASSERT_EQ(change.apply(book.Get()), 0) << change.name;
                ASSERT_EQ(pbengine::InspectCommit(book.Get(), &extent), 0);
            }
            ASSERT_EQ(pbtool::ReadBook(path.c_str(), &after, &layout), 0);
            // If the change didn't show in the listing, before and after would be equal and the
            // checks below couldn't tell a kept change from a lost one.
            ASSERT_NE(Lines(before), Lines(after));
            const std::vector<uint8_t> intact = ReadFileBytes(path);
            // Past the log the file may hold the zeros a change wrote ahead.
            ASSERT_GE(intact.size(), extent.end);

            for (const Damage& damage : damages) {
                SCOPED_TRACE(std::string(change.name) + ", " + damage.name + ", kind " +
                             std::to_string(static_cast<int>(kind)));
                // Each damage starts from a fresh copy of the intact bytes, so they never add up.
                std::vector<uint8_t> bytes = intact;
                damage.apply(bytes, extent);
                const std::wstring damaged = folder.File(L"damaged");
                ASSERT_TRUE(WriteFileBytes(damaged, bytes));
                pbtool::BookText found;
                ASSERT_EQ(pbtool::ReadBook(damaged.c_str(), &found, &layout), 0);
                // Damage to the last commit must cost that change alone. Garbage behind the log
                // must cost nothing, so there the book reads as after the change.
                EXPECT_EQ(Lines(found), Lines(damage.keepsLastChange ? after : before));

                // The book goes on taking changes after the damage.
                pbengine::BookHandle book;
                ASSERT_EQ(pbengine::OpenBook(damaged.c_str(), 0, book.Receive(), &layout), 0);
                pbengine::RecordImage image;
                image.text[pbengine::kTextName] = L"Recovered";
                image.text[pbengine::kTextFax] = L"1";
                ASSERT_EQ(pbengine::AddRecord(book.Get(), &image), 0);
                // Closes the book, so that the read below opens the file anew and finds the record
                // there and not in an open handle's state.
                book.Reset();
                ASSERT_EQ(pbtool::ReadBook(damaged.c_str(), &found, &layout), 0);
                std::vector<std::wstring> expected = Lines(damage.keepsLastChange ? after : before);
                // The new entry is listed last, behind the group, and the records that survived
                // the damage keep their order.
                expected.push_back(L"entry|Recovered|1||||\r\n");
                EXPECT_EQ(Lines(found), expected);
            }
        }
    }
}

} // namespace

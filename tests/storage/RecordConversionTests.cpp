// Conversions between the engine's PBE, the in-memory record and the six typed
// values, in both PBE forms: what is kept, what is cut, how mailboxes read.

#include "document/PhonebookRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::wstring Repeat(wchar_t ch, size_t count) {
    return std::wstring(count, ch);
}

// Writes text into a wide buffer of `units` without checking room for the zero,
// as an engine of another make might fill it.
void Fill(wchar_t* buffer, size_t units, const std::wstring& text) {
    // Zeroing the whole buffer first ends a short text with a zero and leaves nothing stale behind
    // it. A text of `units` characters or more overwrites every zero, which is how the cases make
    // a buffer that has no end mark.
    std::fill_n(buffer, units, L'\0');
    std::copy_n(text.begin(), std::min(text.size(), units), buffer);
}

void Fill(char* buffer, size_t units, const std::wstring& text) {
    std::fill_n(buffer, units, '\0');
    const std::string bytes(text.begin(), text.end()); // the cases are plain ASCII
    std::copy_n(bytes.begin(), std::min(bytes.size(), units), buffer);
}

// Stops at the first zero, so it may only be given terminated buffers. The tests call it on what
// the conversions or Reset wrote, not on what Fill left.
std::wstring Read(const wchar_t* buffer) {
    return buffer;
}
// Widening the bytes here lets both forms be compared with the same wide expected values.
std::wstring Read(const char* buffer) {
    return CQuorvelString(buffer).str();
}

// The six values as a PBE holds them.
struct PbeValues {
    // The member order matters: cases fill this struct by position and ReadPbe returns it the same
    // way. Values left off at the end stay empty, so {L"Ann", L"1"} is a name and a fax number and
    // nothing else.
    std::wstring name{};
    std::wstring fax{};
    std::wstring organization{};
    std::wstring phone{};
    std::wstring email{};
    std::wstring mailbox{};
};

// Raw is the wide or the narrow structure, and the type of its buffers picks the matching Fill.
// The member count and member array are left as they were.
template <class Raw> void FillPbe(Raw& pbe, uint8_t type, int16_t id, const PbeValues& values) {
    pbe.type = type;
    pbe.id = id;
    Fill(pbe.name, pb::kNameUnits, values.name);
    Fill(pbe.faxNumber, pb::kFaxUnits, values.fax);
    Fill(pbe.extraFields[pb::kExtraOrganization], pb::kExtraUnits, values.organization);
    Fill(pbe.extraFields[pb::kExtraPhone], pb::kExtraUnits, values.phone);
    Fill(pbe.extraFields[pb::kExtraEmail], pb::kExtraUnits, values.email);
    Fill(pbe.extraFields[pb::kExtraMailbox], pb::kExtraUnits, values.mailbox);
}

// The braces follow the member order of PbeValues. Swapping two lines would still compile, as all
// six are strings, but would compare the wrong values.
template <class Raw> PbeValues ReadPbe(const Raw& pbe) {
    return {Read(pbe.name),
            Read(pbe.faxNumber),
            Read(pbe.extraFields[pb::kExtraOrganization]),
            Read(pbe.extraFields[pb::kExtraPhone]),
            Read(pbe.extraFields[pb::kExtraEmail]),
            Read(pbe.extraFields[pb::kExtraMailbox])};
}

// Runs a check on a fresh PBE of each form.
template <class Check> void ForBothForms(Check check) {
    // Wide() and Narrow() yield different types, so the check is compiled once for each and has to
    // take its second parameter as auto&. Both parameters refer to the same PBE: the conversions
    // take the first, while the second shows its raw fields.
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        Pbe pbe(wide, pb::kExtraFieldCount, 0);
        if (wide) {
            check(pbe, *pbe.Wide());
        } else {
            check(pbe, *pbe.Narrow());
        }
    }
}

struct EntryCase {
    const char* what;
    PbeValues pbe;
    PbeValues record; // as the record holds them (mailbox as its number's text)
    uint32_t mailbox;
};

// The second case goes past each limit: 32 name characters come back as 31, 47 fax digits as 46
// and 60 organization characters as 59. The phone sits in an extra field as roomy as the email's,
// yet the record keeps only 46 of its 60 digits. Mailbox text is read as a decimal number, so
// "042" is 42, and letters or an empty text give 0.
TEST(RecordFromPbe, EntryValuesAreKeptToTheirLimits) {
    const EntryCase cases[] = {
        {"at the limits",
         {Repeat(L'n', 31), Repeat(L'1', 46), Repeat(L'o', 59), Repeat(L'2', 46), Repeat(L'e', 59),
          L"042"},
         {Repeat(L'n', 31), Repeat(L'1', 46), Repeat(L'o', 59), Repeat(L'2', 46), Repeat(L'e', 59)},
         42},
        {"over the limits, buffers without their zero",
         {Repeat(L'n', 32), Repeat(L'1', 47), Repeat(L'o', 60), Repeat(L'2', 60), Repeat(L'e', 60),
          L"7"},
         {Repeat(L'n', 31), Repeat(L'1', 46), Repeat(L'o', 59), Repeat(L'2', 46), Repeat(L'e', 59)},
         7},
        {"mailbox of letters", {L"Ann", L"1", L"", L"", L"", L"abc"}, {L"Ann", L"1"}, 0},
        {"no mailbox", {L"Ann", L"1", L"", L"", L"", L""}, {L"Ann", L"1"}, 0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        ForBothForms([&](Pbe& pbe, auto& raw) {
            FillPbe(raw, pb::kRecordTypeEntry, 12, c.pbe);
            RecordList list;
            RecordFromPbe(list, pbe);
            // A failed ASSERT leaves only this lambda, so list[0] is not touched on an empty list
            // and the other form still runs.
            ASSERT_EQ(list.Size(), 1u);
            const PhonebookRecord& record = *list[0];
            EXPECT_EQ(record.id, 12u);
            EXPECT_EQ(record.kind, kRecordKindEntry);
            EXPECT_EQ(std::wstring(record.name), c.record.name);
            EXPECT_EQ(std::wstring(record.faxNumber), c.record.fax);
            EXPECT_EQ(std::wstring(record.organization), c.record.organization);
            EXPECT_EQ(std::wstring(record.phoneNumber), c.record.phone);
            EXPECT_EQ(std::wstring(record.emailAddress), c.record.email);
            EXPECT_EQ(record.mailbox, c.mailbox);
        });
    }
}

// The limit of 31 counts the brackets too. A name of 29 gives 31 characters and just fits; 30
// would need 32 and loses the closing bracket; 31 would need 33 and loses its last letter as well.
// The last two cases therefore show the same text.
TEST(RecordFromPbe, GroupsShowTheirNameInBracketsUpToThirtyOneCharacters) {
    struct GroupCase {
        size_t length;
        std::wstring shown;
    };
    const GroupCase cases[] = {
        {5, L"[" + Repeat(L'g', 5) + L"]"},
        {29, L"[" + Repeat(L'g', 29) + L"]"},
        {30, L"[" + Repeat(L'g', 30)}, // the closing bracket is cut
        {31, L"[" + Repeat(L'g', 30)},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.length);
        ForBothForms([&](Pbe& pbe, auto& raw) {
            // A group keeps no values but its name, whatever the PBE carries.
            FillPbe(raw, pb::kRecordTypeGroup, 300,
                    {Repeat(L'g', c.length), L"5", L"org", L"6", L"e@x", L"12"});
            RecordList list;
            RecordFromPbe(list, pbe);
            ASSERT_EQ(list.Size(), 1u);
            const PhonebookRecord& record = *list[0];
            EXPECT_EQ(record.kind, kRecordKindGroup);
            EXPECT_EQ(record.id, 300u);
            EXPECT_EQ(std::wstring(record.name), c.shown);
            EXPECT_EQ(std::wstring(record.faxNumber), L"");
            EXPECT_EQ(std::wstring(record.organization), L"");
            EXPECT_EQ(record.mailbox, 0u);
        });
    }
}

// The 16-bit id -2 is 0xFFFE. Extended with its sign it becomes 0xFFFFFFFE in the unsigned 32-bit
// field; without the sign it would be 0x0000FFFE, which is 65534.
TEST(RecordFromPbe, TheIdIsWidenedWithItsSign) {
    ForBothForms([&](Pbe& pbe, auto& raw) {
        FillPbe(raw, pb::kRecordTypeEntry, -2, {L"Ann", L"1"});
        RecordList list;
        RecordFromPbe(list, pbe);
        EXPECT_EQ((*list[0]).id, 0xFFFFFFFEu);
    });
}

// The mailbox comes from its own parameter, and values.mailbox is not read. wcsncpy adds no zero
// when the text is as long as the count, so the texts passed here must leave room for one in the
// record's arrays.
PhonebookRecord MakeRecord(const PbeValues& values, uint32_t mailbox, int32_t kind) {
    PhonebookRecord record{};
    record.id = 77;
    wcsncpy(record.name, values.name.c_str(), kNameChars);
    wcsncpy(record.faxNumber, values.fax.c_str(), kFaxChars);
    wcsncpy(record.organization, values.organization.c_str(), kOrganizationChars);
    wcsncpy(record.phoneNumber, values.phone.c_str(), kPhoneChars);
    wcsncpy(record.emailAddress, values.email.c_str(), kEmailChars);
    record.mailbox = mailbox;
    record.kind = kind;
    return record;
}

// Zero means no mailbox and is written as empty text. Other numbers are padded to three digits, so
// 7 becomes "007", and a longer number keeps its first three digits, so 1234 becomes "123" and not
// "234".
TEST(PbeFromRecord, WritesEveryValueAndTheMailboxAsThreeDigits) {
    struct MailboxCase {
        uint32_t mailbox;
        std::wstring text;
    };
    const MailboxCase mailboxes[] = {
        {0, L""}, {7, L"007"}, {42, L"042"}, {999, L"999"}, {1234, L"123"}};
    const PbeValues full{Repeat(L'n', 31), Repeat(L'1', 46), Repeat(L'o', 59),
                         Repeat(L'2', 46), Repeat(L'e', 59), L""};
    for (const MailboxCase& c : mailboxes) {
        SCOPED_TRACE(c.mailbox);
        ForBothForms([&](Pbe& pbe, auto& raw) {
            PbeFromRecord(pbe, MakeRecord(full, c.mailbox, kRecordKindEntry));
            // MakeRecord gives every record the id 77, which has to survive the step back to the
            // 16-bit field.
            EXPECT_EQ(raw.id, 77);
            EXPECT_EQ(raw.type, pb::kRecordTypeEntry);
            const PbeValues written = ReadPbe(raw);
            EXPECT_EQ(written.name, full.name);
            EXPECT_EQ(written.fax, full.fax);
            EXPECT_EQ(written.organization, full.organization);
            EXPECT_EQ(written.phone, full.phone);
            EXPECT_EQ(written.email, full.email);
            EXPECT_EQ(written.mailbox, c.text);
        });
    }
}

// The brackets are part of the record's name by now, and writing does not strip them: the PBE name
// is "[Sales]", not "Sales". Only the record's kind decides the type.
TEST(PbeFromRecord, AGroupKeepsItsBracketsAndBecomesTypeTwo) {
    ForBothForms([&](Pbe& pbe, auto& raw) {
        PbeFromRecord(pbe, MakeRecord({L"[Sales]"}, 0, kRecordKindGroup));
        EXPECT_EQ(raw.type, pb::kRecordTypeGroup);
        EXPECT_EQ(ReadPbe(raw).name, L"[Sales]");
    });
}

// A mailbox read from the engine and written back reads the same.
TEST(PbeFromRecord, MailboxRoundTrip) {
    // The text passes through a number on the way. "7" becomes 7 and returns as "007", while "abc"
    // and "0" both become 0 and return as empty text, just like a missing mailbox.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"042", L"042"}, {L"7", L"007"}, {L"abc", L""}, {L"0", L""}, {L"", L""}};
    for (const auto& [stored, back] : cases) {
        SCOPED_TRACE(testing::Message() << std::string(stored.begin(), stored.end()));
        ForBothForms([&](Pbe& pbe, auto& raw) {
            FillPbe(raw, pb::kRecordTypeEntry, 3, {L"Ann", L"1", L"", L"", L"", stored});
            RecordList list;
            RecordFromPbe(list, pbe);
            // Without this the PBE would still hold the stored text, and the check could pass on a
            // leftover. The record keeps the mailbox as its own number, so clearing the PBE does
            // not lose it.
            pbe.Reset();
            PbeFromRecord(pbe, *list[0]);
            EXPECT_EQ(ReadPbe(raw).mailbox, back);
        });
    }
}

// Every argument is longer than its limit, so each comparison proves a cut: 60 phone digits end as
// 46, and the mailbox "1234" ends as "123".
TEST(PbeFromValues, WideFormKeepsTheTableLimits) {
    Pbe pbe(true, pb::kExtraFieldCount, 0);
    PbeFromValues(pbe, Repeat(L'n', 40), Repeat(L'1', 60), Repeat(L'o', 70), Repeat(L'2', 60),
                  Repeat(L'e', 70), L"1234");
    const PbeValues written = ReadPbe(*pbe.Wide());
    EXPECT_EQ(written.name, Repeat(L'n', 31));
    EXPECT_EQ(written.fax, Repeat(L'1', 46));
    EXPECT_EQ(written.organization, Repeat(L'o', 59));
    EXPECT_EQ(written.phone, Repeat(L'2', 46));
    EXPECT_EQ(written.email, Repeat(L'e', 59));
    EXPECT_EQ(written.mailbox, L"123");
}

// The narrow form fills whole byte buffers: a phone number keeps up to 59 bytes.
TEST(PbeFromValues, NarrowFormFillsItsByteBuffers) {
    Pbe pbe(false, pb::kExtraFieldCount, 0);
    PbeFromValues(pbe, Repeat(L'n', 40), Repeat(L'1', 60), Repeat(L'o', 70), Repeat(L'2', 60),
                  Repeat(L'e', 70), L"1234");
    const PbeValues written = ReadPbe(*pbe.Narrow());
    EXPECT_EQ(written.name, Repeat(L'n', 31));
    EXPECT_EQ(written.fax, Repeat(L'1', 46));
    EXPECT_EQ(written.organization, Repeat(L'o', 59));
    EXPECT_EQ(written.phone, Repeat(L'2', 59));
    EXPECT_EQ(written.email, Repeat(L'e', 59));
    EXPECT_EQ(written.mailbox, L"1234");
}

// Typed text is not padded as a record's number is: "7" stays "7" here, where PbeFromRecord writes
// "007". The forms part only on "0", which the wide one keeps and the narrow one leaves empty.
TEST(PbeFromValues, MailboxTextAsTyped) {
    struct MailboxCase {
        std::wstring typed, wide, narrow;
    };
    const MailboxCase cases[] = {
        {L"", L"", L""}, {L"0", L"0", L""}, {L"7", L"7", L"7"}, {L"042", L"042", L"042"}};
    for (const MailboxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.typed.begin(), c.typed.end()));
        ForBothForms([&](Pbe& pbe, auto& raw) {
            PbeFromValues(pbe, L"Ann", L"1", L"", L"", L"", c.typed);
            EXPECT_EQ(ReadPbe(raw).mailbox, pbe.IsWide() ? c.wide : c.narrow);
        });
    }
}

// A PBE is cleared between uses but keeps the room of its member array.
template <class Raw> void ExpectResetClears(Pbe& pbe, Raw& raw) {
    // Every field starts with something other than its cleared state. The type is a group because
    // Reset goes back to entry, so starting from an entry would prove nothing.
    FillPbe(raw, pb::kRecordTypeGroup, 9, {L"Ann", L"1", L"o", L"2", L"e", L"3"});
    raw.memberCount = 4;
    // The address is noted before Reset and compared afterwards, which shows that the array stayed
    // attached. The PBE passed in must have been built with room for members, or the ASSERT below
    // ends the check.
    const uint16_t* members = raw.members;
    ASSERT_NE(members, nullptr);
    pbe.Reset();
    EXPECT_EQ(raw.type, pb::kRecordTypeEntry);
    EXPECT_EQ(raw.id, 0);
    EXPECT_EQ(raw.memberCount, 0);
    const PbeValues cleared = ReadPbe(raw);
    // The joined text is empty only if all six values are, so one comparison covers them.
    EXPECT_EQ(cleared.name + cleared.fax + cleared.organization + cleared.phone + cleared.email +
                  cleared.mailbox,
              L"");
    EXPECT_EQ(raw.members, members);
}

TEST(Pbe, ResetClearsEveryTextAndKeepsTheMemberArray) {
    Pbe wide(true, pb::kExtraFieldCount, 1000);
    ExpectResetClears(wide, *wide.Wide());
    Pbe narrow(false, pb::kExtraFieldCount, 1000);
    ExpectResetClears(narrow, *narrow.Narrow());
}

// Counts live objects, so the tests see when a handle frees what it holds.
struct Counted {
    // Only the default constructor adds to the count, while every destructor subtracts. A copied
    // object would upset the balance, so the test creates its one object in place and shares it
    // through handles.
    static inline int live = 0;
    Counted() { ++live; }
    ~Counted() { --live; }
};

// The count goes from 1 for the handle to 2 with the list, back to 1 when the inner scope ends, to
// 2 with `kept`, and to 1 after Clear. The outer scope ends `kept`, and only then may the live
// count be 0.
TEST(SharedHandle, TheLastReleaseFreesTheObject) {
    {
        SharedHandleList<Counted> list;
        {
            SharedHandle<Counted> handle(std::make_unique<Counted>());
            EXPECT_EQ(handle.UseCount(), 1u);
            list.Append(handle);
            EXPECT_EQ(handle.UseCount(), 2u);
        }
        EXPECT_EQ(Counted::live, 1);
        SharedHandle<Counted> kept = list[0];
        list.Clear();
        EXPECT_EQ(Counted::live, 1);
        EXPECT_EQ(kept.UseCount(), 1u);
    }
    EXPECT_EQ(Counted::live, 0);
}

// The engine reads a pattern list as block pointers whose first member is the piece.
TEST(SharedHandle, AListIsTheArrayOfBlocksTheEngineWalks) {
    SharedHandleList<wchar_t[]> pattern;
    std::unique_ptr<wchar_t[]> piece(new wchar_t[4]{L'a', L'n', L'*', L'\0'});
    // The address has to be taken before the move, which leaves `piece` null.
    const wchar_t* text = piece.get();
    pattern.Append(SharedHandle<wchar_t[]>(std::move(piece)));
    // An empty handle still adds a block to the list. The engine's view then finds a valid block
    // with a null piece, not a null block pointer.
    pattern.Append(SharedHandle<wchar_t[]>());
    // The cast holds only while Blocks() is a contiguous array of block pointers and the piece
    // pointer comes first in each block. Putting another member ahead of it would make the engine
    // read the wrong address.
    const auto* const* holders =
        reinterpret_cast<const pb::wide::PbPatternHolder* const*>(pattern.Blocks());
    EXPECT_EQ(holders[0]->piece, text);
    EXPECT_EQ(holders[1]->piece, nullptr);
}

} // namespace

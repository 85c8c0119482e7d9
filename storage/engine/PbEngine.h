#pragma once

// The phonebook engine's binary interface, shared by the engine library and the
// program that loads it: the book descriptor, the entry record, the search
// pattern argument, the entry points and their exported names. The layouts are
// fixed: the program and older engines exchange these blocks byte for byte.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace pb {

// Error codes every entry point reports through its error argument.
constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorInvalidArgument = 1;
constexpr int32_t kErrorCannotOpen = 2;   // the file is missing or cannot be opened at all
constexpr int32_t kErrorAccessDenied = 3; // no write access for a read-write open or a change
constexpr int32_t kErrorNotABook = 4;     // foreign or damaged header
constexpr int32_t kErrorBookNotOpen = 5;  // the descriptor holds no open book
constexpr int32_t kErrorNotFound = 6;     // no record with that id, name or fax number
constexpr int32_t kErrorWrongType = 7;    // a group where an entry is needed, or the reverse
constexpr int32_t kErrorIo = 8;           // the file could not be read, written or flushed
constexpr int32_t kErrorLockTimeout = 9;  // another program held the book's lock too long
constexpr int32_t kErrorBookFull = 16;
constexpr int32_t kErrorDuplicate = 18;

constexpr uint8_t kRecordTypeEntry = 1;
constexpr uint8_t kRecordTypeGroup = 2;

constexpr uint32_t kRecordLimitCurrent = 2500;
constexpr uint32_t kRecordLimitOlder = 1000;

// Units (wide: UTF-16 code units, narrow: bytes) of each text buffer, the zero
// included.
constexpr int kNameUnits = 32;
constexpr int kFaxUnits = 47;
constexpr int kExtraUnits = 60;
constexpr int kExtraFieldCount = 5;

enum ExtraField : int {
    kExtraOrganization = 0,
    kExtraUnused = 1,
    kExtraMailbox = 2,
    kExtraPhone = 3,
    kExtraEmail = 4,
};

constexpr uint16_t kWideMagic = 0x5347;
constexpr uint16_t kNarrowMagic = 0xBB1A;
constexpr uint8_t kCurrentVersion = 2; // both version bytes of a current-format book

constexpr uint16_t kNoId = 0xFFFF; // GetEntry: find by name and fax number
constexpr uint16_t kCursorBeforeFirst = 0xFFFF;

constexpr int kEntryPointCount = 11;

// The parts of the interface that the two sets share but for their text type
// (Char: wchar_t for the wide set, char for the narrow one) and descriptor.

// The entry record: allocated by the program, read and filled by the engine.
template <class Char> struct BasicPbe {
    int16_t id;
    uint16_t memberCount;
    uint8_t reserved4[2];
    uint8_t type;
    uint8_t reserved7;
    Char name[kNameUnits];
    Char faxNumber[kFaxUnits];
    Char** extraFields;
    uint16_t* members;
};

// One element of a search pattern: the program's holder block, whose first
// member points to a lowercase piece ending in '*'.
template <class Char> struct BasicPatternHolder { const Char* piece; };

// The entry-point types and the table of one set, in the order of the exports.
template <class Char, class Book> struct EntryPoints {
    using PBE = BasicPbe<Char>;
    // The first element of an array of holder pointers; the last holder's piece is null.
    using PbPatternList = const BasicPatternHolder<Char>* const*;

    using CreatePhonebookFn = void (*)(Book* book, const Char* path, int32_t* error);
    using OpenPhonebookFn = void (*)(Book* book, const Char* path, int32_t mode, int32_t* error);
    using FreePBEFn = void (*)(PBE* pbe);
    using FindFirstOrNextFn = intptr_t (*)(Book* book, PBE* pbe, uint16_t* cursor, int32_t* done);
    using FindFirstOrNext2Fn = intptr_t (*)(Book* book, PBE* pbe, PbPatternList pattern,
                                            uint16_t* cursor, int32_t* done);
    using AddEntryFn = void (*)(Book* book, PBE* pbe, int32_t* error);
    using GetEntryFn = void (*)(Book* book, PBE* pbe, const Char* name, const Char* faxNumber,
                                uint16_t id, int32_t* error);
    using AddToGroupFn = void (*)(Book* book, uint16_t group, uint16_t entry, int32_t* error);
    using ModifyEntryFn = void (*)(Book* book, uint16_t id, PBE* pbe, int32_t* error);
    using RemoveEntryFn = void (*)(Book* book, uint16_t id, int32_t* error);
    using RemoveFromGroupFn = void (*)(Book* book, uint16_t group, uint16_t entry, int32_t* error);

    struct PbFunctionTable {
        CreatePhonebookFn CreatePhonebook;
        OpenPhonebookFn OpenPhonebook;
        FreePBEFn FreePBE;
        FindFirstOrNextFn FindFirstOrNext;
        FindFirstOrNext2Fn FindFirstOrNext2;
        AddEntryFn AddEntry;
        GetEntryFn GetEntry;
        AddToGroupFn AddToGroup;
        ModifyEntryFn ModifyEntry;
        RemoveEntryFn RemoveEntry;
        RemoveFromGroupFn RemoveFromGroup;
    };

    // Optional pair for bulk work: the changes between them are flushed once,
    // at the end, and the book's write lock is held from the first to the
    // second. Every change made in between is in the file when its call
    // returns; a power loss keeps every change up to the last flush.
    using BeginBatchFn = void (*)(Book* book, int32_t* error);
    using EndBatchFn = void (*)(Book* book, int32_t* error);
    // Adds every listed entry the group lacks in one change (one call of
    // AddToGroup a member writes the whole group again each time); nothing
    // when one of them is not an entry of the book.
    using AddManyToGroupFn = void (*)(Book* book, uint16_t group, const uint16_t* entries,
                                      uint16_t count, int32_t* error);

    struct PbBatchTable {
        BeginBatchFn BeginBatch;
        EndBatchFn EndBatch;
        AddManyToGroupFn AddManyToGroup;
    };
};

constexpr int kBatchEntryPointCount = 3;

namespace wide {

// The book descriptor: filled by the engine at open or create; the program
// reads the named fields and closes the file handle itself.
struct PbBook {
    uint16_t magic;
    uint8_t versionMajor;
    uint8_t versionMinor;
    uint16_t cleared4;
    uint16_t cleared6;
    uint16_t extraFieldCount;
    uint8_t engineData[302];
    HANDLE fileHandle;
    uint16_t cleared320;
    uint8_t reserved322[6];
    uint64_t cleared328;
    uint16_t cleared336;
    uint16_t reserved338;
    uint32_t wideBook;
};

using PBE = BasicPbe<wchar_t>;
using PbPatternHolder = BasicPatternHolder<wchar_t>;
using Api = EntryPoints<wchar_t, PbBook>;
using PbPatternList = Api::PbPatternList;
using CreatePhonebookFn = Api::CreatePhonebookFn;
using OpenPhonebookFn = Api::OpenPhonebookFn;
using FreePBEFn = Api::FreePBEFn;
using FindFirstOrNextFn = Api::FindFirstOrNextFn;
using FindFirstOrNext2Fn = Api::FindFirstOrNext2Fn;
using AddEntryFn = Api::AddEntryFn;
using GetEntryFn = Api::GetEntryFn;
using AddToGroupFn = Api::AddToGroupFn;
using ModifyEntryFn = Api::ModifyEntryFn;
using RemoveEntryFn = Api::RemoveEntryFn;
using RemoveFromGroupFn = Api::RemoveFromGroupFn;
using PbFunctionTable = Api::PbFunctionTable;
using BeginBatchFn = Api::BeginBatchFn;
using EndBatchFn = Api::EndBatchFn;
using AddManyToGroupFn = Api::AddManyToGroupFn;
using PbBatchTable = Api::PbBatchTable;

// Exported names, in the order of the table's members.
constexpr const char* kExportNames[kEntryPointCount] = {
    "WPbCreatePhonebook",  "WPbOpenPhonebook", "WPbFreePBE",         "WPbFindFirstOrNext",
    "WPbFindFirstOrNext2", "WPbAddEntry",      "WPbGetEntry",        "WPbAddToGroup",
    "WPbModifyEntry",      "WPbRemoveEntry",   "WPbRemoveFromGroup",
};
constexpr const char* kBatchExportNames[kBatchEntryPointCount] = {"WPbBeginBatch", "WPbEndBatch",
                                                                  "WPbAddManyToGroup"};

static_assert(offsetof(PbBook, magic) == 0);
static_assert(offsetof(PbBook, versionMajor) == 2);
static_assert(offsetof(PbBook, versionMinor) == 3);
static_assert(offsetof(PbBook, cleared4) == 4);
static_assert(offsetof(PbBook, cleared6) == 6);
static_assert(offsetof(PbBook, extraFieldCount) == 8);
static_assert(offsetof(PbBook, fileHandle) == 312);
static_assert(offsetof(PbBook, cleared320) == 320);
static_assert(offsetof(PbBook, cleared328) == 328);
static_assert(offsetof(PbBook, cleared336) == 336);
static_assert(offsetof(PbBook, wideBook) == 340);
static_assert(sizeof(PbBook) == 344);

static_assert(offsetof(PBE, id) == 0);
static_assert(offsetof(PBE, memberCount) == 2);
static_assert(offsetof(PBE, type) == 6);
static_assert(offsetof(PBE, name) == 8);
static_assert(offsetof(PBE, faxNumber) == 72);
static_assert(offsetof(PBE, extraFields) == 168);
static_assert(offsetof(PBE, members) == 176);
static_assert(sizeof(PBE) == 184);

static_assert(sizeof(PbFunctionTable) == kEntryPointCount * sizeof(void*));

} // namespace wide

namespace narrow {

struct PbBook {
    uint16_t magic;
    uint8_t versionMajor;
    uint8_t versionMinor;
    uint16_t cleared4;
    uint8_t reserved6[2];
    uint16_t extraFieldCount;
    uint8_t engineData[150];
    int32_t fileHandle; // an HFILE: closed by the program with _lclose
    uint8_t reserved164[16];
    uint32_t wideBook;
};

using PBE = BasicPbe<char>;
using PbPatternHolder = BasicPatternHolder<char>;
using Api = EntryPoints<char, PbBook>;
using PbPatternList = Api::PbPatternList;
using CreatePhonebookFn = Api::CreatePhonebookFn;
using OpenPhonebookFn = Api::OpenPhonebookFn;
using FreePBEFn = Api::FreePBEFn;
using FindFirstOrNextFn = Api::FindFirstOrNextFn;
using FindFirstOrNext2Fn = Api::FindFirstOrNext2Fn;
using AddEntryFn = Api::AddEntryFn;
using GetEntryFn = Api::GetEntryFn;
using AddToGroupFn = Api::AddToGroupFn;
using ModifyEntryFn = Api::ModifyEntryFn;
using RemoveEntryFn = Api::RemoveEntryFn;
using RemoveFromGroupFn = Api::RemoveFromGroupFn;
using PbFunctionTable = Api::PbFunctionTable;
using BeginBatchFn = Api::BeginBatchFn;
using EndBatchFn = Api::EndBatchFn;
using AddManyToGroupFn = Api::AddManyToGroupFn;
using PbBatchTable = Api::PbBatchTable;

constexpr const char* kExportNames[kEntryPointCount] = {
    "PbCreatePhonebook",  "PbOpenPhonebook", "PbFreePBE",         "PbFindFirstOrNext",
    "PbFindFirstOrNext2", "PbAddEntry",      "PbGetEntry",        "PbAddToGroup",
    "PbModifyEntry",      "PbRemoveEntry",   "PbRemoveFromGroup",
};
constexpr const char* kBatchExportNames[kBatchEntryPointCount] = {"PbBeginBatch", "PbEndBatch",
                                                                  "PbAddManyToGroup"};

static_assert(offsetof(PbBook, magic) == 0);
static_assert(offsetof(PbBook, versionMajor) == 2);
static_assert(offsetof(PbBook, versionMinor) == 3);
static_assert(offsetof(PbBook, cleared4) == 4);
static_assert(offsetof(PbBook, extraFieldCount) == 8);
static_assert(offsetof(PbBook, fileHandle) == 160);
static_assert(offsetof(PbBook, wideBook) == 180);
static_assert(sizeof(PbBook) == 184);

static_assert(offsetof(PBE, id) == 0);
static_assert(offsetof(PBE, memberCount) == 2);
static_assert(offsetof(PBE, type) == 6);
static_assert(offsetof(PBE, name) == 8);
static_assert(offsetof(PBE, faxNumber) == 40);
static_assert(offsetof(PBE, extraFields) == 88);
static_assert(offsetof(PBE, members) == 96);
static_assert(sizeof(PBE) == 104);

static_assert(sizeof(PbFunctionTable) == kEntryPointCount * sizeof(void*));

} // namespace narrow

// The narrow descriptor keeps a Win32 handle as a 32-bit file number: handle
// values are sign-extended 32-bit quantities, so the truncation is lossless.
inline int32_t HandleToFileNumber(HANDLE handle) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(handle));
}
inline HANDLE FileNumberToHandle(int32_t fileNumber) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fileNumber));
}

} // namespace pb

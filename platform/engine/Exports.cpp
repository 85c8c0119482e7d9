// The engine library's two sets of entry points: the wide set (UTF-16 text)
// and the narrow set (text in the system code page). Both serve every kind of
// book; they differ only in how text and the descriptor are passed.

#include "platform/engine/BookText.h"
#include "platform/engine/Engine.h"
#include "storage/engine/PbEngine.h"

#include <string>
#include <type_traits>
#include <vector>

namespace {

using pbengine::RecordImage;

// Arguments such as paths and lookup names are read up to this many units;
// record buffers only up to their own size.
constexpr size_t kArgumentUnits = 32767;
// A search holds at most a few dozen pieces; a list without its end mark stops here.
constexpr size_t kMaxPatternPieces = 256;

// Compile-time description of the wide entry points. The templates below take it, or NarrowApi, as
// Api and get from it the descriptor and record types, the magic number, the access to the file
// handle and the text conversion. It holds no state. A name that the templates use through Api
// must exist in both structs with a matching meaning, because the same template body is built once
// for each.
struct WideApi {
    using Char = wchar_t;
    using Book = pb::wide::PbBook;
    using Pbe = pb::wide::PBE;
    using Holder = pb::wide::PbPatternHolder;
    using PatternList = pb::wide::PbPatternList;
    static constexpr uint16_t kMagic = pb::kWideMagic;
    // Only creating needs this. OpenBook is given no kind, so an opened book's kind comes back in
    // its layout instead.
    static constexpr pbengine::BookKind kCreateKind = pbengine::BookKind::Current;

    static HANDLE GetHandle(const Book& book) { return book.fileHandle; }
    static void SetHandle(Book& book, HANDLE handle) { book.fileHandle = handle; }
    // For arguments decoded once per call, such as paths and search pieces. The overload with an
    // out parameter does the work and can write into a string that already has room.
    static std::wstring Decode(const wchar_t* text, size_t units) {
        std::wstring decoded;
        Decode(text, units, &decoded);
        return decoded;
    }
    // Null text counts as empty text. The length is bounded by units, so a buffer filled to its
    // end without a terminator is not read beyond its size. The L"" stands in for null because
    // assign must not be given a null pointer, even with length 0.
    static void Decode(const wchar_t* text, size_t units, std::wstring* decoded) {
        decoded->assign(text == nullptr ? L"" : text,
                        text == nullptr ? 0 : pbengine::BoundedLength(text, units));
    }
    // units is the size of the whole buffer, terminator included, and must be at least 1: with 0,
    // units - 1 would wrap round to a huge size. With units 4, at most 3 units of text are kept
    // and the terminator lands at index 3 or before.
    static void Encode(const std::wstring& text, wchar_t* buffer, size_t units) {
        const std::wstring cut = pbengine::CutWide(text, units - 1);
        // wstring::copy writes no terminator, so the next line adds it. It goes at cut.size()
        // rather than at units - 1, since the text may be shorter than the limit.
        cut.copy(buffer, cut.size());
        buffer[cut.size()] = L'\0';
    }
};

// The counterpart of WideApi for callers with text in the system code page. Text is turned into
// UTF-16 on the way in and back on the way out, so the templates and the engine handle wide
// strings only. Sizes count bytes here, so in a double-byte code page a buffer holds fewer
// characters than its size suggests.
struct NarrowApi {
    using Char = char;
    using Book = pb::narrow::PbBook;
    using Pbe = pb::narrow::PBE;
    using Holder = pb::narrow::PbPatternHolder;
    using PatternList = pb::narrow::PbPatternList;
    static constexpr uint16_t kMagic = pb::kNarrowMagic;
    static constexpr pbengine::BookKind kCreateKind = pbengine::BookKind::Narrow;

    // The narrow descriptor stores a file number in fileHandle, not the HANDLE itself. Go through
    // this pair of functions in both directions; the raw field must not be passed to the engine.
    static HANDLE GetHandle(const Book& book) { return pb::FileNumberToHandle(book.fileHandle); }
    static void SetHandle(Book& book, HANDLE handle) {
        book.fileHandle = pb::HandleToFileNumber(handle);
    }
    static std::wstring Decode(const char* text, size_t units) {
        std::wstring decoded;
        Decode(text, units, &decoded);
        return decoded;
    }
    static void Decode(const char* text, size_t units, std::wstring* decoded) {
        *decoded = text == nullptr
                       ? std::wstring()
                       : pbengine::DecodeNarrow(
                             std::string_view(text, pbengine::BoundedLength(text, units)), CP_ACP);
    }
    // The limit goes into the conversion instead of being applied to the wide text first, because
    // a character can take more than one byte: a count of wide units would not bound the bytes
    // written. One byte of units is kept back for the terminator.
    static void Encode(const std::wstring& text, char* buffer, size_t units) {
        const std::string bytes = pbengine::EncodeNarrow(text, CP_ACP, units - 1);
        bytes.copy(buffer, bytes.size());
        buffer[bytes.size()] = '\0';
    }
};

// The caller's error pointer is optional. With null the result is dropped, and the call otherwise
// behaves the same.
void Report(int32_t* error, int32_t value) {
    if (error != nullptr) {
        *error = value;
    }
}

// No C++ exception may reach the calling program: a call that throws (out of
// memory, most likely) reports an I/O error and leaves nothing of the book
// kept, so that the next call reads it afresh.
template <class Body> void Guarded(HANDLE handle, int32_t* error, Body&& body) {
    // The body runs here, before Guarded returns, which is why the callers' lambdas can capture
    // their arguments by reference.
    try {
        body();
    } catch (...) {
        // Forget is noexcept, so this handler cannot itself throw into the calling program.
        pbengine::Forget(handle);
        Report(error, pb::kErrorIo);
    }
}

// Fills the descriptor after a successful create or open; from then on the descriptor holds the
// only copy of the handle. The magic follows the set of entry points, while wideBook follows the
// file: a Unicode book opened through the narrow set gets kNarrowMagic and wideBook 1.
template <class Api>
void Describe(typename Api::Book* book, HANDLE handle, const pbengine::BookLayout& layout) {
    book->magic = Api::kMagic;
    book->versionMajor = layout.versionMajor;
    book->versionMinor = layout.versionMinor;
    book->cleared4 = 0;
    book->extraFieldCount = pb::kExtraFieldCount;
    Api::SetHandle(*book, handle);
    book->wideBook = layout.IsUnicode() ? 1 : 0;
}

// Marks the descriptor after a failed create or open, so that a handle value or magic from earlier
// use does not look like an open book. cleared4 and extraFieldCount keep their old values.
template <class Api> void DescribeClosed(typename Api::Book* book) {
    book->magic = 0;
    book->versionMajor = 0;
    book->versionMinor = 0;
    Api::SetHandle(*book, INVALID_HANDLE_VALUE);
    book->wideBook = 0;
}

// Accepts a null descriptor because the exports evaluate this before the guarded body runs, and so
// before any null check inside it.
template <class Api> HANDLE HandleOf(const typename Api::Book* book) {
    return book == nullptr ? nullptr : Api::GetHandle(*book);
}

// Fills record from the caller's PBE; a record used again keeps the room of
// its texts.
template <class Api> void FromPbe(const typename Api::Pbe& pbe, RecordImage* record) {
    // The id is deliberately not among the copied fields: record->id stays as it was, and callers
    // deal with ids apart from the record.
    record->type = pbe.type;
    Api::Decode(pbe.name, pb::kNameUnits, &record->text[pbengine::kTextName]);
    Api::Decode(pbe.faxNumber, pb::kFaxUnits, &record->text[pbengine::kTextFax]);
    // A null array and a null pointer within the array both give an empty text. Each slot is
    // assigned on every call, so a reused record keeps no extra text from its previous use.
    for (int i = 0; i < pb::kExtraFieldCount; ++i) {
        Api::Decode(pbe.extraFields != nullptr ? pbe.extraFields[i] : nullptr, pb::kExtraUnits,
                    &record->text[pbengine::kTextExtra + i]);
    }
    // Needed for a reused record: without it, an entry filled in after a group would carry that
    // group's members.
    record->members.clear();
    // The member array is read only for a group, with a non-null pointer and a count within
    // kRecordLimitCurrent. In the other cases the list stays empty.
    if (pbe.type == pb::kRecordTypeGroup && pbe.members != nullptr &&
        pbe.memberCount <= pb::kRecordLimitCurrent) {
        record->members.assign(pbe.members, pbe.members + pbe.memberCount);
    }
}

template <class Api> RecordImage FromPbe(const typename Api::Pbe& pbe) {
    RecordImage record;
    FromPbe<Api>(pbe, &record);
    return record;
}

// Writes a record into the caller's buffers. name and faxNumber must have room for kNameUnits and
// kFaxUnits, terminator included. Extra fields are optional, as a whole or one by one: a null
// pointer skips that text.
template <class Api> void ToPbe(const RecordImage& record, typename Api::Pbe* pbe) {
    // Ids are unsigned in the engine but go out as signed 16-bit values. An id of 40000 becomes
    // -25536, and a cast back to uint16_t gives 40000 again, so callers should cast before
    // comparing ids.
    pbe->id = static_cast<int16_t>(record.id);
    pbe->type = record.type;
    Api::Encode(record.text[pbengine::kTextName], pbe->name, pb::kNameUnits);
    Api::Encode(record.text[pbengine::kTextFax], pbe->faxNumber, pb::kFaxUnits);
    if (pbe->extraFields != nullptr) {
        for (int i = 0; i < pb::kExtraFieldCount; ++i) {
            if (pbe->extraFields[i] != nullptr) {
                Api::Encode(record.text[pbengine::kTextExtra + i], pbe->extraFields[i],
                            pb::kExtraUnits);
            }
        }
    }
    // Set first, so that a caller who passes no member array gets a count of 0 instead of a stale
    // one.
    pbe->memberCount = 0;
    if (pbe->members != nullptr) {
        // The incoming memberCount is not taken as a capacity: the whole list is copied, so the
        // caller's array must have room for the largest group it may receive.
        std::copy(record.members.begin(), record.members.end(), pbe->members);
        pbe->memberCount = static_cast<uint16_t>(record.members.size());
    }
}

// Turns the caller's pattern list into the form FindNextRecord expects. A list of "*", "Mil*" and
// an end mark yields a single piece, FoldCase("Mil"). A null pattern yields no pieces and
// therefore sets no condition on the records.
template <class Api> std::vector<std::wstring> Pieces(typename Api::PatternList pattern) {
    std::vector<std::wstring> pieces;
    if (pattern == nullptr) {
        return pieces;
    }
    for (size_t i = 0; i < kMaxPatternPieces; ++i) {
        const typename Api::Holder* holder = pattern[i];
        // Either a null holder or a holder with a null piece ends the list. The holder has to be
        // tested first, as the second test reads through it.
        if (holder == nullptr || holder->piece == nullptr) {
            break;
        }
        std::wstring piece = Api::Decode(holder->piece, pb::kNameUnits);
        std::erase(piece, L'*');
        // A piece of stars alone is empty by now and would restrict nothing, so it is left out.
        if (!piece.empty()) {
            pieces.push_back(pbengine::FoldCase(piece));
        }
    }
    return pieces;
}

// Creates the file and describes it in book. A null descriptor is refused before the file is
// touched, because there would be nowhere to hand over the open handle.
template <class Api>
void CreatePhonebook(typename Api::Book* book, const typename Api::Char* path, int32_t* error) {
    if (book == nullptr) {
        Report(error, pb::kErrorInvalidArgument);
        return;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    pbengine::BookLayout layout;
    // The decoded path is a temporary that lives until the end of this full statement, so the
    // pointer from c_str() stays valid throughout the call. It must not be stored in a variable
    // for later use.
    const int32_t result = pbengine::CreateBook(Api::Decode(path, kArgumentUnits).c_str(),
                                                Api::kCreateKind, &handle, &layout);
    if (result == pb::kErrorNone) {
        Describe<Api>(book, handle, layout);
    } else {
        DescribeClosed<Api>(book);
    }
    Report(error, result);
}

// Follows the same path as CreatePhonebook, with mode passed on unchanged. On failure the
// descriptor is overwritten too, so one that still holds an open handle should not be reused here
// before that handle is closed.
template <class Api>
void OpenPhonebook(typename Api::Book* book, const typename Api::Char* path, int32_t mode,
                   int32_t* error) {
    if (book == nullptr) {
        Report(error, pb::kErrorInvalidArgument);
        return;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    pbengine::BookLayout layout;
    const int32_t result =
        pbengine::OpenBook(Api::Decode(path, kArgumentUnits).c_str(), mode, &handle, &layout);
    if (result == pb::kErrorNone) {
        Describe<Api>(book, handle, layout);
    } else {
        DescribeClosed<Api>(book);
    }
    Report(error, result);
}

// Returns 1 when pbe holds the next record, else 0. The signature has no error parameter, so a
// failure can show only as 0 together with done set to 1.
template <class Api>
intptr_t FindFirstOrNext2(typename Api::Book* book, typename Api::Pbe* pbe,
                          typename Api::PatternList pattern, uint16_t* cursor, int32_t* done) {
    if (book == nullptr || pbe == nullptr || cursor == nullptr || done == nullptr) {
        return 0;
    }
    // Both results live outside the lambda so that they survive an exception: Guarded then puts
    // kErrorIo into error, and found still has its value from before the throw.
    intptr_t found = 0;
    int32_t error = pb::kErrorNone;
    Guarded(HandleOf<Api>(book), &error, [&] {
        RecordImage record;
        if (pbengine::FindNextRecord(HandleOf<Api>(book), Pieces<Api>(pattern), cursor, done,
                                     &record, &error)) {
            ToPbe<Api>(record, pbe);
            // Set only after ToPbe has finished. If converting the record throws, found stays 0
            // and the walk ends below.
            found = 1;
        }
    });
    // Ends the walk on an error, since a caller looping until done would otherwise repeat a
    // failing call. When no error is reported, done stays as the engine left it.
    if (error != pb::kErrorNone && found == 0) {
        *done = 1;
    }
    return found;
}

// Adds the caller's record and gives its new id back in pbe->id. On failure that field is not
// touched.
template <class Api>
void AddEntry(typename Api::Book* book, typename Api::Pbe* pbe, int32_t* error) {
    if (pbe == nullptr) {
        Report(error, pb::kErrorInvalidArgument);
        return;
    }
    // Adding is the bulk call (an import adds thousands): the texts go
    // straight into the engine's room for the new record.
    uint16_t id = 0;
    // The lambda runs inside AddRecord under the engine's lock, so it should do no more than copy.
    // It fills a record that may hold texts and members of an earlier add, which is why FromPbe
    // has to set or clear each of them.
    const int32_t result = pbengine::AddRecord(
        HandleOf<Api>(book), [pbe](RecordImage& record) { FromPbe<Api>(*pbe, &record); }, &id);
    if (result == pb::kErrorNone) {
        pbe->id = static_cast<int16_t>(id);
    }
    Report(error, result);
}

template <class Api>
void AddManyToGroup(typename Api::Book* book, uint16_t group, const uint16_t* entries,
                    uint16_t count, int32_t* error) {
    // A null array is accepted with a count of 0, which makes an empty span; with a larger count
    // the span would point at nothing.
    if (entries == nullptr && count > 0) {
        Report(error, pb::kErrorInvalidArgument);
        return;
    }
    Report(error, pbengine::AddMembers(HandleOf<Api>(book), group,
                                       std::span<const uint16_t>(entries, count)));
}

// Looks up one record and writes it to pbe only on success, so after an error the caller's buffers
// are as before. name and faxNumber may be null and then arrive as empty texts, which suits a
// lookup by id.
template <class Api>
void GetEntry(typename Api::Book* book, typename Api::Pbe* pbe, const typename Api::Char* name,
              const typename Api::Char* faxNumber, uint16_t id, int32_t* error) {
    if (pbe == nullptr) {
        Report(error, pb::kErrorInvalidArgument);
        return;
    }
    RecordImage record;
    const int32_t result =
        pbengine::GetRecord(HandleOf<Api>(book), Api::Decode(name, kArgumentUnits),
                            Api::Decode(faxNumber, kArgumentUnits), id, &record);
    if (result == pb::kErrorNone) {
        ToPbe<Api>(record, pbe);
    }
    Report(error, result);
}

// The id parameter picks the record; pbe->id is not read. The caller has to pass the complete new
// contents: a null text reaches the engine as an empty one, with nothing to mark it as "leave
// unchanged".
template <class Api>
void ModifyEntry(typename Api::Book* book, uint16_t id, typename Api::Pbe* pbe, int32_t* error) {
    if (pbe == nullptr) {
        Report(error, pb::kErrorInvalidArgument);
        return;
    }
    Report(error, pbengine::ModifyRecord(HandleOf<Api>(book), id, FromPbe<Api>(*pbe)));
}

} // namespace

// C linkage exports the functions without C++ name decoration, so the program can find them by
// plain name. It also rules out overloads: two exports cannot share a name and differ only in
// parameters.
#define PB_EXPORT extern "C" __declspec(dllexport)

// Every export but FreePBE and the walks (guarded in FindFirstOrNext2) runs
// its work through Guarded.
#define PB_GUARDED(Api, book, error, work) Guarded(HandleOf<Api>(book), error, [&] { work; })

// In this and the other guarded exports, the work argument must have no comma outside parentheses.
// The preprocessor does not treat angle brackets as grouping, so a template with two type
// arguments would be split into two macro arguments.
PB_EXPORT void WPbCreatePhonebook(pb::wide::PbBook* book, const wchar_t* path, int32_t* error) {
    PB_GUARDED(WideApi, book, error, CreatePhonebook<WideApi>(book, path, error));
}
PB_EXPORT void WPbOpenPhonebook(pb::wide::PbBook* book, const wchar_t* path, int32_t mode,
                                int32_t* error) {
    PB_GUARDED(WideApi, book, error, OpenPhonebook<WideApi>(book, path, mode, error));
}
// The caller owns every PBE and its buffers: nothing to free here.
PB_EXPORT void WPbFreePBE(pb::wide::PBE*) {}
PB_EXPORT intptr_t WPbFindFirstOrNext2(pb::wide::PbBook* book, pb::wide::PBE* pbe,
                                       pb::wide::PbPatternList pattern, uint16_t* cursor,
                                       int32_t* done) {
    return FindFirstOrNext2<WideApi>(book, pbe, pattern, cursor, done);
}
// The walk without a filter: the null pattern becomes an empty list of pieces in Pieces.
PB_EXPORT intptr_t WPbFindFirstOrNext(pb::wide::PbBook* book, pb::wide::PBE* pbe, uint16_t* cursor,
                                      int32_t* done) {
    return FindFirstOrNext2<WideApi>(book, pbe, nullptr, cursor, done);
}
PB_EXPORT void WPbAddEntry(pb::wide::PbBook* book, pb::wide::PBE* pbe, int32_t* error) {
    PB_GUARDED(WideApi, book, error, AddEntry<WideApi>(book, pbe, error));
}
PB_EXPORT void WPbGetEntry(pb::wide::PbBook* book, pb::wide::PBE* pbe, const wchar_t* name,
                           const wchar_t* faxNumber, uint16_t id, int32_t* error) {
    PB_GUARDED(WideApi, book, error, GetEntry<WideApi>(book, pbe, name, faxNumber, id, error));
}
PB_EXPORT void WPbAddToGroup(pb::wide::PbBook* book, uint16_t group, uint16_t entry,
                             int32_t* error) {
    PB_GUARDED(WideApi, book, error,
               Report(error, pbengine::AddMember(HandleOf<WideApi>(book), group, entry)));
}
PB_EXPORT void WPbModifyEntry(pb::wide::PbBook* book, uint16_t id, pb::wide::PBE* pbe,
                              int32_t* error) {
    PB_GUARDED(WideApi, book, error, ModifyEntry<WideApi>(book, id, pbe, error));
}
PB_EXPORT void WPbRemoveEntry(pb::wide::PbBook* book, uint16_t id, int32_t* error) {
    PB_GUARDED(WideApi, book, error,
               Report(error, pbengine::RemoveRecord(HandleOf<WideApi>(book), id)));
}
PB_EXPORT void WPbRemoveFromGroup(pb::wide::PbBook* book, uint16_t group, uint16_t entry,
                                  int32_t* error) {
    PB_GUARDED(WideApi, book, error,
               Report(error, pbengine::RemoveMember(HandleOf<WideApi>(book), group, entry)));
}
// Pair each successful call with WPbEndBatch on the same book, on error paths as well, since the
// book's write lock stays held until the outermost end.
PB_EXPORT void WPbBeginBatch(pb::wide::PbBook* book, int32_t* error) {
    PB_GUARDED(WideApi, book, error, Report(error, pbengine::BeginBatch(HandleOf<WideApi>(book))));
}
// The flush of the whole batch happens here, so the changes should not be taken as stored before
// this call has reported success.
PB_EXPORT void WPbEndBatch(pb::wide::PbBook* book, int32_t* error) {
    PB_GUARDED(WideApi, book, error, Report(error, pbengine::EndBatch(HandleOf<WideApi>(book))));
}
PB_EXPORT void WPbAddManyToGroup(pb::wide::PbBook* book, uint16_t group, const uint16_t* entries,
                                 uint16_t count, int32_t* error) {
    PB_GUARDED(WideApi, book, error, AddManyToGroup<WideApi>(book, group, entries, count, error));
}

// From here on the same templates serve the narrow set through NarrowApi. A change to a template
// therefore affects both sets, while a change to an export's parameters has to be made in each.
PB_EXPORT void PbCreatePhonebook(pb::narrow::PbBook* book, const char* path, int32_t* error) {
    PB_GUARDED(NarrowApi, book, error, CreatePhonebook<NarrowApi>(book, path, error));
}
PB_EXPORT void PbOpenPhonebook(pb::narrow::PbBook* book, const char* path, int32_t mode,
                               int32_t* error) {
    PB_GUARDED(NarrowApi, book, error, OpenPhonebook<NarrowApi>(book, path, mode, error));
}
// Does nothing, like its wide counterpart, but must exist because the program's table has a slot
// for it.
PB_EXPORT void PbFreePBE(pb::narrow::PBE*) {}
PB_EXPORT intptr_t PbFindFirstOrNext2(pb::narrow::PbBook* book, pb::narrow::PBE* pbe,
                                      pb::narrow::PbPatternList pattern, uint16_t* cursor,
                                      int32_t* done) {
    return FindFirstOrNext2<NarrowApi>(book, pbe, pattern, cursor, done);
}
PB_EXPORT intptr_t PbFindFirstOrNext(pb::narrow::PbBook* book, pb::narrow::PBE* pbe,
                                     uint16_t* cursor, int32_t* done) {
    return FindFirstOrNext2<NarrowApi>(book, pbe, nullptr, cursor, done);
}
PB_EXPORT void PbAddEntry(pb::narrow::PbBook* book, pb::narrow::PBE* pbe, int32_t* error) {
    PB_GUARDED(NarrowApi, book, error, AddEntry<NarrowApi>(book, pbe, error));
}
PB_EXPORT void PbGetEntry(pb::narrow::PbBook* book, pb::narrow::PBE* pbe, const char* name,
                          const char* faxNumber, uint16_t id, int32_t* error) {
    PB_GUARDED(NarrowApi, book, error, GetEntry<NarrowApi>(book, pbe, name, faxNumber, id, error));
}
PB_EXPORT void PbAddToGroup(pb::narrow::PbBook* book, uint16_t group, uint16_t entry,
                            int32_t* error) {
    PB_GUARDED(NarrowApi, book, error,
               Report(error, pbengine::AddMember(HandleOf<NarrowApi>(book), group, entry)));
}
PB_EXPORT void PbModifyEntry(pb::narrow::PbBook* book, uint16_t id, pb::narrow::PBE* pbe,
                             int32_t* error) {
    PB_GUARDED(NarrowApi, book, error, ModifyEntry<NarrowApi>(book, id, pbe, error));
}
PB_EXPORT void PbRemoveEntry(pb::narrow::PbBook* book, uint16_t id, int32_t* error) {
    PB_GUARDED(NarrowApi, book, error,
               Report(error, pbengine::RemoveRecord(HandleOf<NarrowApi>(book), id)));
}
PB_EXPORT void PbRemoveFromGroup(pb::narrow::PbBook* book, uint16_t group, uint16_t entry,
                                 int32_t* error) {
    PB_GUARDED(NarrowApi, book, error,
               Report(error, pbengine::RemoveMember(HandleOf<NarrowApi>(book), group, entry)));
}
PB_EXPORT void PbBeginBatch(pb::narrow::PbBook* book, int32_t* error) {
    PB_GUARDED(NarrowApi, book, error,
               Report(error, pbengine::BeginBatch(HandleOf<NarrowApi>(book))));
}
PB_EXPORT void PbEndBatch(pb::narrow::PbBook* book, int32_t* error) {
    PB_GUARDED(NarrowApi, book, error,
               Report(error, pbengine::EndBatch(HandleOf<NarrowApi>(book))));
}
// count is 16 bits wide, so one call passes at most 65535 entries.
PB_EXPORT void PbAddManyToGroup(pb::narrow::PbBook* book, uint16_t group, const uint16_t* entries,
                                uint16_t count, int32_t* error) {
    PB_GUARDED(NarrowApi, book, error,
               AddManyToGroup<NarrowApi>(book, group, entries, count, error));
}

// The exports must keep the exact shapes the program's tables expect.
static_assert(std::is_same_v<decltype(&WPbCreatePhonebook), pb::wide::CreatePhonebookFn>);
// These checks compare complete function pointer types: return type, parameters and, where the
// platform has several, the calling convention. C linkage leaves the parameters out of the
// exported name, so without the checks a mismatch could build and load, and then go wrong at the
// call.
static_assert(std::is_same_v<decltype(&WPbOpenPhonebook), pb::wide::OpenPhonebookFn>);
static_assert(std::is_same_v<decltype(&WPbFreePBE), pb::wide::FreePBEFn>);
static_assert(std::is_same_v<decltype(&WPbFindFirstOrNext), pb::wide::FindFirstOrNextFn>);
static_assert(std::is_same_v<decltype(&WPbFindFirstOrNext2), pb::wide::FindFirstOrNext2Fn>);
static_assert(std::is_same_v<decltype(&WPbAddEntry), pb::wide::AddEntryFn>);
static_assert(std::is_same_v<decltype(&WPbGetEntry), pb::wide::GetEntryFn>);
static_assert(std::is_same_v<decltype(&WPbAddToGroup), pb::wide::AddToGroupFn>);
static_assert(std::is_same_v<decltype(&WPbModifyEntry), pb::wide::ModifyEntryFn>);
static_assert(std::is_same_v<decltype(&WPbRemoveEntry), pb::wide::RemoveEntryFn>);
static_assert(std::is_same_v<decltype(&WPbRemoveFromGroup), pb::wide::RemoveFromGroupFn>);
static_assert(std::is_same_v<decltype(&PbCreatePhonebook), pb::narrow::CreatePhonebookFn>);
static_assert(std::is_same_v<decltype(&PbOpenPhonebook), pb::narrow::OpenPhonebookFn>);
static_assert(std::is_same_v<decltype(&PbFreePBE), pb::narrow::FreePBEFn>);
static_assert(std::is_same_v<decltype(&PbFindFirstOrNext), pb::narrow::FindFirstOrNextFn>);
static_assert(std::is_same_v<decltype(&PbFindFirstOrNext2), pb::narrow::FindFirstOrNext2Fn>);
static_assert(std::is_same_v<decltype(&PbAddEntry), pb::narrow::AddEntryFn>);
static_assert(std::is_same_v<decltype(&PbGetEntry), pb::narrow::GetEntryFn>);
static_assert(std::is_same_v<decltype(&PbAddToGroup), pb::narrow::AddToGroupFn>);
static_assert(std::is_same_v<decltype(&PbModifyEntry), pb::narrow::ModifyEntryFn>);
static_assert(std::is_same_v<decltype(&PbRemoveEntry), pb::narrow::RemoveEntryFn>);
static_assert(std::is_same_v<decltype(&PbRemoveFromGroup), pb::narrow::RemoveFromGroupFn>);
// A new export needs its function type in both namespaces and a line here for each set.
static_assert(std::is_same_v<decltype(&WPbBeginBatch), pb::wide::BeginBatchFn>);
static_assert(std::is_same_v<decltype(&WPbEndBatch), pb::wide::EndBatchFn>);
static_assert(std::is_same_v<decltype(&PbBeginBatch), pb::narrow::BeginBatchFn>);
static_assert(std::is_same_v<decltype(&PbEndBatch), pb::narrow::EndBatchFn>);
static_assert(std::is_same_v<decltype(&WPbAddManyToGroup), pb::wide::AddManyToGroupFn>);
static_assert(std::is_same_v<decltype(&PbAddManyToGroup), pb::narrow::AddManyToGroupFn>);

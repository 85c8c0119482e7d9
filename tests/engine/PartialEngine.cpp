// A stand-in engine library for the binding's tests: it exports the whole
// narrow set but only ten of the wide names (WPbRemoveFromGroup is missing).
// Its entry points only report that they were reached.

#include "storage/engine/PbEngine.h"

namespace {

// Entry points with an error parameter of this kind pass it to Reached, so a caller that set its
// error to 0 reads 77 after the call. Wide and narrow functions share the value, so it shows that
// this library answered, not which set did.
constexpr int32_t kReachedPartialEngine = 77;

// A null pointer is accepted and the call then leaves no trace.
void Reached(int32_t* error) {
    if (error != nullptr) {
        *error = kReachedPartialEngine;
    }
}

} // namespace

// C linkage keeps the exported names unmangled, so a lookup by plain name finds them; it also
// rules out overloads, so wide and narrow variants need different names.
#define PB_EXPORT extern "C" __declspec(dllexport)

PB_EXPORT void WPbCreatePhonebook(pb::wide::PbBook*, const wchar_t*, int32_t* error) {
    Reached(error);
}
PB_EXPORT void WPbOpenPhonebook(pb::wide::PbBook*, const wchar_t*, int32_t, int32_t* error) {
    Reached(error);
}
// With no error parameter there is nothing to report through, and the entry is left untouched.
PB_EXPORT void WPbFreePBE(pb::wide::PBE*) {}
// Returns 0 without writing the cursor or the last argument, so a loop that runs while the result
// is nonzero stops at once and 77 never appears here.
PB_EXPORT intptr_t WPbFindFirstOrNext(pb::wide::PbBook*, pb::wide::PBE*, uint16_t*, int32_t*) {
    return 0;
}
PB_EXPORT intptr_t WPbFindFirstOrNext2(pb::wide::PbBook*, pb::wide::PBE*, pb::wide::PbPatternList,
                                       uint16_t*, int32_t*) {
    return 0;
}
PB_EXPORT void WPbAddEntry(pb::wide::PbBook*, pb::wide::PBE*, int32_t* error) {
    Reached(error);
}
PB_EXPORT void WPbGetEntry(pb::wide::PbBook*, pb::wide::PBE*, const wchar_t*, const wchar_t*,
                           uint16_t, int32_t* error) {
    Reached(error);
}
PB_EXPORT void WPbAddToGroup(pb::wide::PbBook*, uint16_t, uint16_t, int32_t* error) {
    Reached(error);
}
PB_EXPORT void WPbModifyEntry(pb::wide::PbBook*, uint16_t, pb::wide::PBE*, int32_t* error) {
    Reached(error);
}
PB_EXPORT void WPbRemoveEntry(pb::wide::PbBook*, uint16_t, int32_t* error) {
    Reached(error);
}

PB_EXPORT void PbCreatePhonebook(pb::narrow::PbBook*, const char*, int32_t* error) {
    Reached(error);
}
PB_EXPORT void PbOpenPhonebook(pb::narrow::PbBook*, const char*, int32_t, int32_t* error) {
    Reached(error);
}
PB_EXPORT void PbFreePBE(pb::narrow::PBE*) {}
PB_EXPORT intptr_t PbFindFirstOrNext(pb::narrow::PbBook*, pb::narrow::PBE*, uint16_t*, int32_t*) {
    return 0;
}
PB_EXPORT intptr_t PbFindFirstOrNext2(pb::narrow::PbBook*, pb::narrow::PBE*,
                                      pb::narrow::PbPatternList, uint16_t*, int32_t*) {
    return 0;
}
PB_EXPORT void PbAddEntry(pb::narrow::PbBook*, pb::narrow::PBE*, int32_t* error) {
    Reached(error);
}
PB_EXPORT void PbGetEntry(pb::narrow::PbBook*, pb::narrow::PBE*, const char*, const char*, uint16_t,
                          int32_t* error) {
    Reached(error);
}
PB_EXPORT void PbAddToGroup(pb::narrow::PbBook*, uint16_t, uint16_t, int32_t* error) {
    Reached(error);
}
PB_EXPORT void PbModifyEntry(pb::narrow::PbBook*, uint16_t, pb::narrow::PBE*, int32_t* error) {
    Reached(error);
}
PB_EXPORT void PbRemoveEntry(pb::narrow::PbBook*, uint16_t, int32_t* error) {
    Reached(error);
}
// The wide set has no counterpart to this export; adding one would make both sets complete and
// defeat the partial case.
PB_EXPORT void PbRemoveFromGroup(pb::narrow::PbBook*, uint16_t, uint16_t, int32_t* error) {
    Reached(error);
}

#pragma once

// The entries the engine benchmarks add, and the PBE they go through, as the
// program allocates it. The texts are made before any timing starts, so that
// the adds measure the engine rather than the benchmark's formatting.

#include "storage/engine/PbEngine.h"

#include <array>
#include <cwchar>
#include <string>
#include <vector>

// A PBE with its buffers, as the program allocates it.
struct PbeBuffers {
    PbeBuffers() {
        for (int i = 0; i < pb::kExtraFieldCount; ++i) {
            pointers[i] = extras[i].data();
        }
        pbe.extraFields = pointers.data();
        pbe.members = members.data();
    }
    void Set(const std::wstring& name, const std::wstring& fax, const std::wstring& organization,
             const std::wstring& email) {
        pbe.type = pb::kRecordTypeEntry;
        pbe.memberCount = 0;
        wcsncpy_s(pbe.name, name.c_str(), _TRUNCATE);
        wcsncpy_s(pbe.faxNumber, fax.c_str(), _TRUNCATE);
        wcsncpy_s(extras[pb::kExtraOrganization].data(), pb::kExtraUnits, organization.c_str(),
                  _TRUNCATE);
        wcsncpy_s(extras[pb::kExtraEmail].data(), pb::kExtraUnits, email.c_str(), _TRUNCATE);
    }
    pb::wide::PBE pbe{};
    std::array<std::array<wchar_t, pb::kExtraUnits>, pb::kExtraFieldCount> extras{};
    std::array<wchar_t*, pb::kExtraFieldCount> pointers{};
    std::array<uint16_t, pb::kRecordLimitCurrent> members{};
};

inline std::wstring NameOf(int i) {
    return L"Person " + std::to_wstring(i);
}
inline std::wstring FaxOf(int i) {
    return L"+49 30 " + std::to_wstring(100000 + i);
}

struct Person {
    std::wstring name;
    std::wstring fax;
    std::wstring organization;
    std::wstring email;
};

inline std::vector<Person> People() {
    std::vector<Person> people;
    for (int i = 0; i < static_cast<int>(pb::kRecordLimitCurrent); ++i) {
        people.push_back({NameOf(i), FaxOf(i), L"Org " + std::to_wstring(i % 97),
                          L"person" + std::to_wstring(i) + L"@example.com"});
    }
    return people;
}

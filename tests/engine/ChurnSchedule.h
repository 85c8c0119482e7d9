#pragma once

#include <cstdint>
#include <map>
#include <string>

// The changes a churning writer makes, step by step, derived from a seed so
// that the process that kills the writer can tell what each step did.
// Step i either adds the entry "C<i>" (fax number "<i>", organization "v<i>")
// or sets the organization of an entry added earlier to "v<i>".
namespace churn {

struct Step {
    bool add = true;
    uint32_t target = 0; // the step that added the entry a change modifies
};

inline uint32_t Mix(uint32_t seed, uint32_t step) {
    uint64_t value = (uint64_t{seed} << 32 | step) * 0x9E3779B97F4A7C15ull;
    value ^= value >> 29;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 32;
    return static_cast<uint32_t>(value);
}

inline bool IsAdd(uint32_t seed, uint32_t step) {
    return step < 4 || Mix(seed, step) % 100 < 30;
}

inline Step StepAt(uint32_t seed, uint32_t step) {
    if (IsAdd(seed, step)) {
        return Step{true, step};
    }
    uint32_t target = (Mix(seed, step) >> 8) % step;
    while (!IsAdd(seed, target)) {
        --target;
    }
    return Step{false, target};
}

inline std::wstring NameOf(uint32_t addStep) {
    return L"C" + std::to_wstring(addStep);
}
inline std::wstring FaxOf(uint32_t addStep) {
    return std::to_wstring(addStep);
}
inline std::wstring ValueOf(uint32_t step) {
    return L"v" + std::to_wstring(step);
}

// Name to organization after some steps.
using State = std::map<std::wstring, std::wstring>;

inline void Apply(uint32_t seed, uint32_t step, State* state) {
    const Step change = StepAt(seed, step);
    (*state)[NameOf(change.target)] = ValueOf(step);
}

} // namespace churn

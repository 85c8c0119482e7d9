/*
 * Computes the checksum by the fastest way the processor and the size allow. Long inputs go
 * through FoldBlocks in multiples of sixteen bytes, what is left goes through the tables eight
 * bytes a step, and the last few bytes go one at a time. Each stage takes and leaves the same
 * 32-bit register, so they can hand over anywhere and the result does not depend on which of them
 * ran.
 */
#include "platform/engine/Crc32.h"

#include <immintrin.h>

#include <array>
#include <cstring>

namespace pbengine {
namespace {

// Eight tables, so that the loop takes eight bytes a step: every open checks
// the whole log.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        tables[0][i] = value;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        for (size_t t = 1; t < 8; ++t) {
            // Table t holds the effect of a byte followed by t zero bytes: one more zero byte is
            // pushed through the entry of the table before. Table 0 must therefore be complete
            // first.
            tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

// Folding with carry-less multiplication takes sixteen bytes a step, many
// times faster than the tables: a first read checks every frame of the log.
// The constants are powers of x modulo the polynomial, bit-reflected.
#define PB_CLMUL __attribute__((target("pclmul,sse4.1")))

PB_CLMUL inline __m128i Load(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Carries value forward over the distance its constants stand for and adds the bytes found there.
// Each 64-bit half has its own constant, and the two products are combined by exclusive or.
PB_CLMUL inline __m128i Fold(__m128i value, __m128i constants, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x11),
                                       _mm_clmulepi64_si128(value, constants, 0x00)),
                         next);
}

// The register after the bytes; size is at least 64 and a multiple of 16.
PB_CLMUL uint32_t FoldBlocks(const uint8_t* bytes, size_t size, uint32_t crc) {
    // Each constant fits one distance: fold4 moves a lane 64 bytes ahead, fold1 moves it 16. A
    // changed stride needs other constants.
    const __m128i fold4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i fold1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i fold64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // The register goes into the first four bytes only, just as the table loop mixes it into low.
    __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(bytes + 16);
    __m128i x3 = Load(bytes + 32);
    __m128i x4 = Load(bytes + 48);
    for (bytes += 64, size -= 64; size >= 64; bytes += 64, size -= 64) {
        x1 = Fold(x1, fold4, Load(bytes));
        x2 = Fold(x2, fold4, Load(bytes + 16));
        x3 = Fold(x3, fold4, Load(bytes + 32));
        x4 = Fold(x4, fold4, Load(bytes + 48));
    }
    // The lanes lie 16 bytes apart, so they are joined in order, each folded onto the next, before
    // single blocks follow.
    x1 = Fold(Fold(Fold(x1, fold1, x2), fold1, x3), fold1, x4);
    for (; size >= 16; bytes += 16, size -= 16) {
        x1 = Fold(x1, fold1, Load(bytes));
    }
    // The 128 bits shrink in two steps, the low part folded onto the rest each time, until a
    // Barrett reduction can finish.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold1, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), fold64, 0x00),
                      _mm_srli_si128(x, 4));
    // Two multiplications find the multiple of the polynomial that cancels the low 32 bits; the
    // remainder is then in the second 32-bit lane.
    __m128i reduced = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    reduced = _mm_clmulepi64_si128(_mm_and_si128(reduced, low32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, reduced), 1));
}

#undef PB_CLMUL

// FoldBlocks uses instructions that a processor without them cannot run, so this must be asked
// before each call of it. The answer is worked out once.
bool CanFold() {
    static const bool supported =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

} // namespace

uint32_t Crc32(const void* data, size_t size, uint32_t seed) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Undoes the inversion of the last line, so a previous result continues where it stopped. With
    // size 0 the seed comes back unchanged.
    uint32_t crc = ~seed;
    if (size >= 64 && CanFold()) {
        // Rounds down to a multiple of 16: of 100 bytes, 96 are folded and 4 are left for the byte
        // loop.
        const size_t blocks = size & ~size_t{15};
        crc = FoldBlocks(bytes, blocks, crc);
        bytes += blocks;
        size -= blocks;
    }
    while (size >= 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + 4, 4);
        low ^= crc;
        // The first byte has seven more after it in this step and so uses table 7; the last has
        // none and uses table 0. This relies on little-endian loads.
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
              kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^
              kTables[2][(high >> 8) & 0xFF] ^ kTables[1][(high >> 16) & 0xFF] ^
              kTables[0][high >> 24];
        bytes += 8;
        size -= 8;
    }
    for (size_t i = 0; i < size; ++i) {
        crc = kTables[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

} // namespace pbengine

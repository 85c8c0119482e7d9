#pragma once

#include <cstddef>
#include <cstdint>

namespace pbengine {

// CRC-32 (IEEE 802.3, reflected), continued over several buffers by passing
// the previous result as the seed.
uint32_t Crc32(const void* data, size_t size, uint32_t seed = 0);

} // namespace pbengine

#pragma once

#include <cstddef>

// Small fixed-size blocks, such as the reference counts of shared handles.
class FixedBlockSizeMemoryPool {
public:
    void* AllocateFromPool(std::size_t size);
    void ReturnToPool(void* block, std::size_t size);
};

namespace UtilitiesDllPerThreadStorage {
FixedBlockSizeMemoryPool& GetSharedPtrMemoryPool();
}

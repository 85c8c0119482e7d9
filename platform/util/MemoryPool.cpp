#include "platform/util/MemoryPool.h"

#include <new>

// The general-purpose allocator is fast enough for these blocks; the pool
// keeps its interface so callers need not know.
void* FixedBlockSizeMemoryPool::AllocateFromPool(std::size_t size) {
    return ::operator new(size);
}

void FixedBlockSizeMemoryPool::ReturnToPool(void* block, std::size_t size) {
    ::operator delete(block, size);
}

FixedBlockSizeMemoryPool& UtilitiesDllPerThreadStorage::GetSharedPtrMemoryPool() {
    static FixedBlockSizeMemoryPool pool;
    return pool;
}

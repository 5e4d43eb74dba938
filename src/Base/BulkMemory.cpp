#include "Base/BulkMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <utility>

namespace {

// The size of a large page, to which bulk blocks are aligned.
constexpr std::size_t bulkLargePage = std::size_t(2) << 20;

// Blocks larger than this are never kept.
constexpr std::size_t bulkKeptLimit = std::size_t(64) << 20;

std::size_t bulkRoundedUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

struct BulkKept {
    std::mutex mutex;
    void* memory = nullptr;
    std::size_t size = 0;
};

BulkKept& bulkKept()
{
    static BulkKept kept;
    return kept;
}

}  // namespace

namespace BulkMemory {

void* allocate(std::size_t bytes)
{
    const std::size_t size = bulkRoundedUp(bytes, bulkLargePage);
    if (size < bytes || size + bulkLargePage < size) throw std::bad_alloc();
    {
        BulkKept& kept = bulkKept();
        std::lock_guard guard(kept.mutex);
        if (kept.memory && kept.size == size) {
            void* memory = kept.memory;
            kept.memory = nullptr;
            kept.size = 0;
            return memory;
        }
    }
    // Map one large page more and cut the block to a large-page boundary.
    void* mapped = mmap(nullptr, size + bulkLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = bulkRoundedUp(start, bulkLargePage);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = start + size + bulkLargePage;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void release(void* memory, std::size_t bytes) noexcept
{
    if (!memory) return;
    const std::size_t size = bulkRoundedUp(bytes, bulkLargePage);
    void* dropped = memory;
    std::size_t droppedSize = size;
    if (size <= bulkKeptLimit) {
        BulkKept& kept = bulkKept();
        std::lock_guard guard(kept.mutex);
        std::swap(dropped, kept.memory);
        std::swap(droppedSize, kept.size);
    }
    if (dropped) munmap(dropped, droppedSize);
}

void trim() noexcept
{
    BulkKept& kept = bulkKept();
    void* memory = nullptr;
    std::size_t size = 0;
    {
        std::lock_guard guard(kept.mutex);
        std::swap(memory, kept.memory);
        std::swap(size, kept.size);
    }
    if (memory) munmap(memory, size);
}

}  // namespace BulkMemory

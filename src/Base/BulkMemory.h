#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Memory for large buffers (whole images, results of many megabytes) taken straight from the
// system, on large pages where it offers them: filling a fresh buffer then costs a few page faults
// instead of one per 4 KiB. The last block released is kept for the next request of its size, so
// work that replaces one frame-sized buffer by another, frame after frame, reuses the same pages;
// any other block goes back to the system at once.
namespace BulkMemory {
// Buffers from this size on take the bulk path.
inline constexpr std::size_t threshold = std::size_t(4) << 20;
// At least `bytes` bytes, of unspecified content; throws std::bad_alloc when the system has none.
// Any thread.
void* allocate(std::size_t bytes);
void release(void* memory, std::size_t bytes) noexcept;
// Gives the kept block back to the system.
void trim() noexcept;

// At least `bytes` bytes: from allocate() when they are `from` or more, else from the heap. Given
// back by releaseSized with the same `from`.
inline void* allocateSized(std::size_t bytes, std::size_t from = threshold)
{
    return bytes >= from ? allocate(bytes) : std::allocator<char>().allocate(bytes);
}
inline void releaseSized(void* memory, std::size_t bytes, std::size_t from = threshold) noexcept
{
    if (bytes >= from)
        release(memory, bytes);
    else
        std::allocator<char>().deallocate(static_cast<char*>(memory), bytes);
}
}  // namespace BulkMemory

// An allocator for byte-like buffers that every user writes before reading: growing a container
// leaves the new elements uninitialised, and large blocks come from BulkMemory.
template <typename T>
struct BulkAllocator {
    static_assert(std::is_trivially_copyable_v<T>);
    using value_type = T;

    BulkAllocator() = default;
    template <typename U>
    BulkAllocator(const BulkAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(BulkMemory::allocateSized(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept { BulkMemory::releaseSized(memory, count * sizeof(T)); }

    template <typename U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    template <typename U>
    bool operator==(const BulkAllocator<U>&) const noexcept
    {
        return true;
    }
};

#include "Base/BulkMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(BulkMemoryTest, BlocksAreLargePageAlignedAndTheLastReleasedIsReusedForItsSizeOnly)
{
    BulkMemory::trim();
    const std::size_t size = std::size_t(6) << 20;
    auto* first = static_cast<std::uint8_t*>(BulkMemory::allocate(size));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % (std::size_t(2) << 20), 0u);
    std::memset(first, 0xab, size);  // all of it is writable
    BulkMemory::release(first, size);

    // Another size in the same large pages (6 MiB + 1 rounds to 8 MiB) gets a block of its own.
    auto* other = static_cast<std::uint8_t*>(BulkMemory::allocate(size + 1));
    EXPECT_NE(other, first);
    other[size] = 1;
    BulkMemory::release(other, size + 1);

    // The kept block is now the 8 MiB one; the same request takes it again.
    auto* again = static_cast<std::uint8_t*>(BulkMemory::allocate(size + 100));
    EXPECT_EQ(again, other);
    BulkMemory::release(again, size + 100);
    BulkMemory::trim();
}

TEST(BulkMemoryTest, ContainersGrowWithoutZeroingAndKeepTheirBytes)
{
    std::vector<std::uint8_t, BulkAllocator<std::uint8_t>> bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(std::uint8_t(i));
    bytes.resize(std::size_t(5) << 20);  // past the bulk threshold: moved into a bulk block
    for (int i = 0; i < 300; ++i) ASSERT_EQ(bytes[std::size_t(i)], std::uint8_t(i));
    std::vector<std::uint8_t, BulkAllocator<std::uint8_t>> copy = bytes;
    EXPECT_TRUE(copy == bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    BulkMemory::trim();
}

// Tests of the huge-page helpers.
#include "platform/os/pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// A prefaulted block starts on a huge-page boundary, reads as zeros, takes writes over its
// whole length (whether or not the kernel gave huge pages), and a size no mapping can hold is
// refused with bad_alloc rather than a null block.
TEST(PagesTest, PrefaultedBlocks)
{
    for (std::size_t bytes : {std::size_t(4096), OS_HUGE_PAGE_BYTES, 3 * OS_HUGE_PAGE_BYTES + 4096}) {
        auto* block = static_cast<unsigned char*>(os_map_prefaulted(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % OS_HUGE_PAGE_BYTES, 0u) << bytes;
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < bytes; i += 512) nonzero += block[i] != 0;
        EXPECT_EQ(nonzero, 0u) << bytes;
        block[0] = 1;
        block[bytes - 1] = 2;
        EXPECT_EQ(block[0] + block[bytes - 1], 3) << bytes;
        os_unmap_pages(block, bytes);
    }
    EXPECT_THROW(os_map_prefaulted(std::size_t(1) << 62), std::bad_alloc);
    os_unmap_pages(nullptr, 0);   // nothing to give back
}

}  // namespace

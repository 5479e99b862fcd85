// The kernel's list of GMP blocks: a flat table with backward-shift deletion.  A block the list
// loses would leak after a failed allocation; a block it keeps after its erase would be freed
// twice.  So every step of long random runs is checked against a node-based set, with addresses
// spread the way the heap spreads them and with addresses that crowd into few probe runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "platform/kernel/kernel_block_list.h"

namespace {

void* address(std::uintptr_t a) { return reinterpret_cast<void*>(a); }

// The list holds exactly the addresses of `expected`.
void expectSame(const KernelBlockList& list, const std::unordered_set<void*>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    std::size_t seen = 0;
    list.forEach([&](void* p) {
        ++seen;
        EXPECT_TRUE(expected.count(p)) << p;
    });
    EXPECT_EQ(seen, expected.size());
    for (void* p : expected) EXPECT_TRUE(list.contains(p)) << p;
}

struct Spread {
    const char* name;
    std::uintptr_t base;
    std::uintptr_t stride;   // addresses are base + k * stride
    unsigned values;         // k < values
};

class KernelBlockListRandom : public ::testing::TestWithParam<Spread> {};

TEST_P(KernelBlockListRandom, AgreesWithASetThroughInsertsAndErases) {
    const Spread spread = GetParam();
    std::mt19937 rng(20261212);
    KernelBlockList list;
    std::unordered_set<void*> expected;
    for (int step = 0; step < 60000; ++step) {
        void* p = address(spread.base + spread.stride * (rng() % spread.values));
        // Grow for a while, then shrink, then mixed, so the table passes every fill level.
        const unsigned insertShare = step < 20000 ? 80 : step < 40000 ? 20 : 50;
        if (rng() % 100 < insertShare) {
            list.insert(p);
            expected.insert(p);
        } else {
            EXPECT_EQ(list.erase(p), expected.erase(p) > 0) << step;
        }
        if (step % 997 == 0) expectSame(list, expected);
    }
    expectSame(list, expected);
    for (void* p : std::vector<void*>(expected.begin(), expected.end())) EXPECT_TRUE(list.erase(p));
    EXPECT_TRUE(list.empty());
    list.forEach([](void* p) { ADD_FAILURE() << "left after every erase: " << p; });
}

INSTANTIATE_TEST_SUITE_P(
    Spreads, KernelBlockListRandom,
    ::testing::Values(Spread{"heap_blocks", 0x55550000a000u, 48, 5000},
                      Spread{"page_aligned", 0x7f0000000000u, 4096, 3000},
                      Spread{"few_values", 0x1000u, 16, 40},
                      Spread{"huge_strides", 0x10000u, std::uintptr_t(1) << 32, 2000}),
    [](const ::testing::TestParamInfo<Spread>& info) { return std::string(info.param.name); });

TEST(KernelBlockList, EraseOfAnUnlistedBlockAndResetLeaveItUsable) {
    KernelBlockList list;
    EXPECT_FALSE(list.erase(address(0x1000)));   // empty, no table yet
    list.insert(address(0x1000));
    list.insert(address(0x1000));                // listed once
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(list.erase(address(0x2000)));
    // Emptied at the same size and at another size: nothing stays listed either way.
    for (std::size_t slots : {std::size_t(64), std::size_t(64), std::size_t(1024)}) {
        for (std::uintptr_t a = 0x1000; a < 0x1000 + 16 * 20; a += 16) list.insert(address(a));
        EXPECT_TRUE(list.reset(slots));
        EXPECT_EQ(list.capacity(), slots);
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(list.contains(address(0x1000)));
        list.forEach([](void* p) { ADD_FAILURE() << "left after reset: " << p; });
    }
    list.insert(address(0x3000));
    EXPECT_TRUE(list.contains(address(0x3000)));
    EXPECT_TRUE(list.erase(address(0x3000)));
}

}  // namespace

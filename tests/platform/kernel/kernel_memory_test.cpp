// The kernel's memory limit: the memory field of the start option -T, and the limit it sets.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/kernel/kernel_memory.h"
#include "platform/os/sysprobe.h"

namespace {

struct OptionRow {
    const char* name;
    const char* value;   // the -T value
    bool read;           // whether the memory field is taken
    long long bytes;     // what it reads, 0 for the default
};

const OptionRow kOptionRows[] = {
    {"stack_only", ",,512", true, 0},
    {"time_only", "100", true, 0},
    {"memory_and_stack", ",2048,512", true, 2048LL << 20},
    {"memory_last", "5,300", true, 300LL << 20},
    {"zero", ",0,512", true, 0},
    {"blank_memory", ", ,512", false, 0},
    {"negative", ",-5,512", false, 0},
    {"letters", ",12mb,512", false, 0},
    {"past_any_size", ",99999999999999999999,512", false, 0},
};

TEST(KernelMemoryTest, MemoryFieldOfTheStartOption) {
    for (const OptionRow& r : kOptionRows) {
        long long bytes = -7;
        EXPECT_EQ(kernel_memory_limit_option(r.value, &bytes), r.read) << r.name;
        EXPECT_EQ(bytes, r.read ? r.bytes : -7) << r.name;
    }
}

// The default leaves room beside the kernel: half of the memory free at the start, never more
// than half the machine (which alone left the worksheet program to the system's out-of-memory
// killer once other programs held the rest), never below the smallest default.
TEST(KernelMemoryTest, DefaultLimitIsHalfOfTheFreeMemory) {
    constexpr long long GB = 1LL << 30, MB = 1LL << 20;
    const struct {
        const char* name;
        long long physical, available, limit;
    } rows[] = {
        {"idle machine", 16 * GB, 15 * GB, 15 * GB / 2},
        {"free memory and swap past the machine", 16 * GB, 30 * GB, 8 * GB},
        {"busy machine", 16 * GB, 6 * GB, 3 * GB},
        {"nearly full machine", 16 * GB, 100 * MB, KERNEL_SMALLEST_DEFAULT_LIMIT},
        {"tiny machine", 200 * MB, 50 * MB, 100 * MB},
        {"free memory unknown", 16 * GB, -1, 8 * GB},
        {"machine unknown", -1, 6 * GB, -1},
    };
    for (const auto& r : rows) EXPECT_EQ(kernel_memory_default_limit(r.physical, r.available), r.limit) << r.name;
}

TEST(KernelMemoryTest, LimitIsTheGivenOneOrTheDefault) {
    kernel_memory_set_limit(64LL << 20);
    EXPECT_EQ(kernel_memory_limit(), 64LL << 20);
    const long long used = sys_heap_in_use_bytes();
    ASSERT_GT(used, 0);
    EXPECT_EQ(kernel_memory_exceeded(), used > (64LL << 20));
    EXPECT_TRUE(kernel_memory_exceeded(std::size_t(65) << 20));
    kernel_memory_set_limit(0);
    const long long limit = kernel_memory_limit();
    EXPECT_LE(limit, sys_physical_memory_bytes() / 2);
    EXPECT_GE(limit, std::min(KERNEL_SMALLEST_DEFAULT_LIMIT, sys_physical_memory_bytes() / 2));
    EXPECT_FALSE(kernel_memory_exceeded(1 << 20));
}

}  // namespace

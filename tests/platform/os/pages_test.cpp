// Tests of the huge-page helpers.
#include "platform/os/pages.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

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

// Populating keeps what the memory holds, whether the range starts inside a page, lies in pages
// already in or in fresh ones, and leaves the pages in memory where the kernel does it; a range
// past the mapping's end is refused and what lies inside it is still kept.
TEST(PagesTest, PopulatedPagesKeepTheirContents)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = 8;
    // One page more, given back, so that nothing is mapped right after the block.
    auto* block = static_cast<unsigned char*>(
        mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    munmap(block + pages * page, page);
    for (std::size_t i = 0; i < 2 * page; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
    struct Case {
        const char* name;
        std::size_t from, bytes;
    };
    const Case cases[] = {
        {"written pages, from inside the first", 100, page + 50},
        {"fresh pages", 2 * page, 3 * page},
        {"written and fresh", page + 9, 3 * page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = os_populate_pages(block + c.from, c.bytes);
        for (std::size_t i = 0; i < 2 * page; ++i)
            ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7 + 1)) << i;
        for (std::size_t i = 2 * page; i < pages * page; ++i) ASSERT_EQ(block[i], 0) << i;
        if (done) {
            unsigned char in[pages] = {};
            ASSERT_EQ(mincore(block, pages * page, in), 0);
            for (std::size_t p = c.from / page; p * page < c.from + c.bytes; ++p) EXPECT_EQ(in[p] & 1, 1) << p;
        }
    }
    EXPECT_FALSE(os_populate_pages(block + 7 * page, 2 * page));
    EXPECT_FALSE(os_populate_pages(nullptr, page));
    EXPECT_FALSE(os_populate_pages(block, 0));
    munmap(block, pages * page);
}

// Writes one byte on every page of the block (volatile: a compiler may drop plain writes to a
// block that is only freed afterwards).
void touchPages(void* block, std::size_t bytes) {
    auto* p = static_cast<volatile char*>(block);
    for (std::size_t i = 0; i < bytes; i += 4096) p[i] = 1;
}

// The helpers below serve the checks of the GNU C library's heap, which the sanitizer's
// allocator replaces.
#if !defined(__SANITIZE_ADDRESS__)
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Writes every page of `block` (bytes long), frees it, and takes and writes a block of the same
// size again: answers the faults the second block took (-1 when none could be taken).
long faultsOfReusedBlock(void* block, std::size_t bytes) {
    touchPages(block, bytes);
    std::free(block);
    const long faults = minorFaults();
    void* again = std::malloc(bytes);
    if (again == nullptr) return -1;
    touchPages(again, bytes);
    const long taken = minorFaults() - faults;
    std::free(again);
    return taken;
}

// Whether the kernel could give huge pages to advised memory at all.
bool hugePagesConfigurable() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(in, line) && line.find("[never]") == std::string::npos;
}

// The advice flags ("VmFlags") of the mapping that holds `at`, from /proc/self/smaps.
std::string mappingFlags(const void* at) {
    std::ifstream in("/proc/self/smaps");
    const auto where = reinterpret_cast<std::uintptr_t>(at);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-') inside = lo <= where && where < hi;
        else if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}
#endif

// Once the heap keeps freed blocks, a block of a few MB comes from the heap itself, below the
// program break (by default it would get a mapping of its own), and once freed the next block
// of that size reuses its pages without new faults.  Runs before the huge-page offer below,
// which sets the same thresholds for the rest of the process.
TEST(PagesTest, HeapKeepsFreedBlocks)
{
    const std::size_t bytes = std::size_t(3) << 20;
#if defined(__SANITIZE_ADDRESS__)
    os_heap_keep_freed_blocks();   // the sanitizer's allocator ignores it: it must be harmless
    void* block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    touchPages(block, bytes);
    std::free(block);
    GTEST_SKIP() << "the GNU C library's heap is replaced by the sanitizer's";
#else
    ASSERT_TRUE(os_heap_keep_freed_blocks());
    auto* block = static_cast<char*>(std::malloc(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_LE(block + bytes, static_cast<char*>(sbrk(0)));
    const long faults = faultsOfReusedBlock(block, bytes);
    EXPECT_GE(faults, 0);
    EXPECT_LT(faults, 16);
#endif
}

// After the heap is offered for huge pages, a block of a few MB comes from the heap itself:
// below the program break, in a mapping advised for huge pages, and once freed the next block
// of that size reuses its memory without new faults (a mapping of its own would be given back
// and faulted in afresh).  Blocks above the heap's largest still get a mapping of their own.
TEST(PagesTest, HeapOfferedForHugePagesServesLargeBlocksItself)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator is not the heap the call tunes; the call must still be harmless.
    os_heap_offer_huge_pages(std::size_t(8) << 20);
    void* block = std::malloc(std::size_t(3) << 20);
    ASSERT_NE(block, nullptr);
    touchPages(block, std::size_t(3) << 20);
    std::free(block);
    GTEST_SKIP() << "the GNU C library's heap is replaced by the sanitizer's";
#else
    const auto* start = static_cast<char*>(sbrk(0));
    os_heap_offer_huge_pages(std::size_t(24) << 20);
    const std::size_t bytes = std::size_t(3) << 20;
    auto* block = static_cast<char*>(std::malloc(bytes));
    ASSERT_NE(block, nullptr);
    auto* end = static_cast<char*>(sbrk(0));
    EXPECT_LT(block + bytes, end);
    // The first block after the call starts the reserve, on a huge-page boundary, so that none
    // of it is left to 4 KB pages.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % OS_HUGE_PAGE_BYTES, 0u);
    EXPECT_GE(end - start, std::ptrdiff_t(16) << 20);
    if (hugePagesConfigurable()) {
        EXPECT_NE(mappingFlags(block + bytes - 1).find(" hg"), std::string::npos);
    }
    const long faults = faultsOfReusedBlock(block, bytes);
    EXPECT_GE(faults, 0);
    EXPECT_LT(faults, 16);
    const std::size_t huge = OS_HEAP_LARGEST_BLOCK + 4096;
    auto* own = static_cast<char*>(std::malloc(huge));
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own >= static_cast<char*>(sbrk(0)) || own + huge <= start);
    std::free(own);
#endif
}

// On a thread of its own, the heap that serves the thread after the offer: its first block
// starts the reserve on a huge-page boundary, in a mapping advised for huge pages, and its
// pages come as huge pages (a few faults for a MB, where 4 KB pages take 256) when the kernel
// gives them; once freed the next block of that size reuses its memory without new faults.
// A second call on the same thread leaves its heap as it is (no second pad between blocks).
TEST(PagesTest, ThreadHeapOfferedForHugePages)
{
    const std::size_t reserve = std::size_t(4) << 20;
    const std::size_t bytes = std::size_t(1) << 20;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator is not the heap the call tunes; the call must still be harmless.
    std::thread([&] {
        os_thread_heap_offer_huge_pages(reserve);
        void* block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        touchPages(block, bytes);
        std::free(block);
    }).join();
    GTEST_SKIP() << "the GNU C library's heap is replaced by the sanitizer's";
#else
    std::thread([&] {
        os_thread_heap_offer_huge_pages(reserve);
        auto* block = static_cast<char*>(std::malloc(bytes));
        ASSERT_NE(block, nullptr);
        const long before = minorFaults();
        touchPages(block, bytes);
        const long touched = minorFaults() - before;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % OS_HUGE_PAGE_BYTES, 0u);
        if (hugePagesConfigurable()) {
            EXPECT_NE(mappingFlags(block).find(" hg"), std::string::npos);
            EXPECT_LT(touched, 16);
        }
        std::free(block);
        auto* again = static_cast<char*>(std::malloc(bytes));
        ASSERT_NE(again, nullptr);
        const long reused = minorFaults();
        touchPages(again, bytes);
        EXPECT_LT(minorFaults() - reused, 16);
        std::free(again);
        // Two small blocks around a second call lie side by side.
        auto* first = static_cast<char*>(std::malloc(64));
        os_thread_heap_offer_huge_pages(reserve);
        auto* second = static_cast<char*>(std::malloc(64));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_LT(second - first, std::ptrdiff_t(4096));
        std::free(first);
        std::free(second);
    }).join();
#endif
}

}  // namespace

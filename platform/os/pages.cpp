// Huge-page advice over madvise(MADV_HUGEPAGE), and pages faulted in ahead (MADV_POPULATE_WRITE).

#include "platform/os/pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

void os_advise_huge_pages(void* block, std::size_t bytes) {
    auto begin = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t first = (begin + OS_HUGE_PAGE_BYTES - 1) & ~(OS_HUGE_PAGE_BYTES - 1);
    std::uintptr_t last = (begin + bytes) & ~(OS_HUGE_PAGE_BYTES - 1);
    if (last <= first) return;
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);   // a hint: failure is harmless
#endif
}

void* os_map_prefaulted(std::size_t bytes) {
    // Over-map by one huge page and trim both ends, so that the block starts on a boundary.
    if (bytes == 0 || bytes > SIZE_MAX - OS_HUGE_PAGE_BYTES) throw std::bad_alloc();
    const std::size_t span = bytes + OS_HUGE_PAGE_BYTES;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + OS_HUGE_PAGE_BYTES - 1) & ~(OS_HUGE_PAGE_BYTES - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (const std::size_t tail = start + span - (aligned + bytes); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* block = reinterpret_cast<void*>(aligned);
    os_advise_huge_pages(block, bytes);
#ifdef MADV_POPULATE_WRITE
    madvise(block, bytes, MADV_POPULATE_WRITE);   // a hint: without it the pages fault on first touch
#endif
    return block;
}

bool os_populate_pages(void* block, std::size_t bytes) {
    if (!block || bytes == 0) return false;
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(block) + bytes;
    return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

void os_unmap_pages(void* block, std::size_t bytes) {
    if (block) munmap(block, bytes);
}

#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
namespace {
// The heap's pages below its first huge-page boundary, held for the life of the process
// (os_heap_offer_huge_pages); a pad shorter than this is not worth a block.
void* heapPad = nullptr;
constexpr std::size_t kHeapPadLeast = std::size_t(16) << 10;
}  // namespace
#endif

bool os_heap_keep_freed_blocks() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // The heap's own sliding threshold ends at these values after the first large block is
    // freed; setting them now spares the blocks before that a mapping and its faults each.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(OS_HEAP_LARGEST_BLOCK)) == 0) return false;
    return mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * OS_HEAP_LARGEST_BLOCK)) != 0;
#else
    return false;
#endif
}

#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
namespace {

// The pads of the threads' heaps (os_thread_heap_offer_huge_pages), held for the life of the
// process as the main heap's is: a list through their first words, which lie just past a
// header the heap has written, below the reserve (a list of its own would take its first block
// from the reserve).
std::mutex gThreadPadsMutex;
void* gThreadPads = nullptr;

// Grows the calling thread's heap (the main heap on the main thread) by `reserve` bytes, which
// stay free at its top, and answers where they start, or 0 when the heap could not grow.
// `pad` is null until this heap has its pad block: the call then makes it.
std::uintptr_t reserveOnHugePageBoundary(std::size_t reserve, void*& pad) {
    // A block of the reserve's size grows the heap past its end; once freed it stays free at
    // the heap's top (below the trim threshold), where the next blocks are carved from.
    // Called through a volatile pointer: a compiler may drop a malloc whose block is only freed.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* probe = allocate(reserve);
    if (probe == nullptr) return 0;
    // The top starts anywhere inside a huge page, and the pages below the next boundary could
    // only ever come 4 KB at a time (a huge page lies whole inside memory advised for it): up
    // to 2 MB of the first blocks, a fault each.  A block from the top up to that boundary is
    // kept for good instead, written nowhere past its header, so that it costs address space
    // only, and the reserve starts on the boundary.  Should the block land elsewhere (a freed
    // block of its size), the reserve is advised from where it starts, as without it.
    auto start = reinterpret_cast<std::uintptr_t>(probe);   // where the reserve starts
    const std::uintptr_t gap = ((start + OS_HUGE_PAGE_BYTES - 1) & ~(OS_HUGE_PAGE_BYTES - 1)) - start;
    std::free(probe);
    if (gap >= kHeapPadLeast && pad == nullptr) {
        // Two words short of the boundary: the next block's header words go just below it.
        pad = allocate(gap - 2 * sizeof(std::size_t));
        probe = allocate(reserve);
        if (probe == nullptr) return 0;
        start = reinterpret_cast<std::uintptr_t>(probe);
        std::free(probe);
    }
    return start;
}

}  // namespace
#endif

void os_heap_offer_huge_pages(std::size_t reserve) {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    if (reserve == 0 || reserve >= OS_HEAP_LARGEST_BLOCK) return;
    if (!os_heap_keep_freed_blocks()) return;
    const std::uintptr_t start = reserveOnHugePageBoundary(reserve, heapPad);
    if (start == 0) return;
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (after != static_cast<std::uintptr_t>(-1) && after > start)
        os_advise_huge_pages(reinterpret_cast<void*>(start), after - start);
#else
    (void)reserve;
#endif
}

void os_thread_heap_offer_huge_pages(std::size_t reserve) {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    if (reserve == 0 || reserve >= OS_HEAP_LARGEST_BLOCK) return;
    // Once per thread: a second pad would hold another 2 MB of the heap for nothing.
    thread_local bool offered = false;
    if (offered) return;
    offered = true;
    if (!os_heap_keep_freed_blocks()) return;
    // The thread's first block picks its heap: a heap of its own where the C library can make
    // one (a mapping that grows in place), else one it shares.
    void* pad = nullptr;
    const std::uintptr_t start = reserveOnHugePageBoundary(reserve, pad);
    if (pad != nullptr) {
        std::lock_guard<std::mutex> lock(gThreadPadsMutex);
        *static_cast<void**>(pad) = gThreadPads;
        gThreadPads = pad;
    }
    // Nothing may touch the reserve before the advice: a huge page is only given where no 4 KB
    // page of its 2 MB was touched first.
    if (start != 0) os_advise_huge_pages(reinterpret_cast<void*>(start), reserve);
#else
    (void)reserve;
#endif
}

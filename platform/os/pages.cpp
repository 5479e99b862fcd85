// Huge-page advice over madvise(MADV_HUGEPAGE), and pages faulted in ahead (MADV_POPULATE_WRITE).

#include "platform/os/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

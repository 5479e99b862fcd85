#pragma once
// Advice to the kernel about large blocks of memory that a caller keeps for a long time.
//
// Touching a fresh 4 KB page costs one page fault; on the virtual machines this program runs on
// a fault costs about 10 us, so that filling 100 MB of new memory page by page takes a second.
// A block offered for transparent huge pages takes one fault for every 2 MB instead.  The
// advice is only a hint: where the kernel does not take it, the block works as before.

#include <cstddef>

// The size of a transparent huge page on this platform.
constexpr std::size_t OS_HUGE_PAGE_BYTES = std::size_t(1) << 21;

// Offers the whole huge pages inside [block, block + bytes) for transparent huge pages.
// Nothing happens for a range that holds no whole huge page or when the kernel refuses.
void os_advise_huge_pages(void* block, std::size_t bytes);

// Maps `bytes` of fresh zeroed memory aligned to a huge page, advised for huge pages and
// faulted in by one call, for memory a caller is about to fill: faulting it in ahead costs
// about half of touching it a page at a time.  Throws std::bad_alloc when the mapping fails.
// Give it back with os_unmap_pages.
void* os_map_prefaulted(std::size_t bytes);
// Faults in, by one call, the pages that [block, block + bytes) touches, for memory of the
// process a caller is about to fill (from the page holding `block` on).  A hint: pages already
// in memory stay as they are, and where the kernel cannot do it the pages fault on first touch;
// answers whether every page of the range is now in.  The contents are never changed.
bool os_populate_pages(void* block, std::size_t bytes);
void os_unmap_pages(void* block, std::size_t bytes);

// The largest block the main heap serves itself once os_heap_offer_huge_pages has run; larger
// ones get a mapping of their own as before.
constexpr std::size_t OS_HEAP_LARGEST_BLOCK = std::size_t(32) << 20;

// The main heap serves blocks of up to OS_HEAP_LARGEST_BLOCK itself and keeps up to twice that
// much freed memory instead of giving it back to the system at once: the values the heap's own
// sliding threshold reaches after the first such block is freed.  For code that makes and drops
// blocks of a few MB again and again (the kernel's long lists, statement after statement): each
// is then carved from pages already in, where a fresh mapping, or memory given back and taken
// anew, costs a fault for every page.  The pages kept free are still free (no block counts them
// in the heap in use).  Answers false where the heap takes no such setting (a sanitizer's
// allocator, another C library).
bool os_heap_keep_freed_blocks();

// For a program that fills large blocks soon after it starts (images, back buffers): the main
// heap serves blocks of up to OS_HEAP_LARGEST_BLOCK itself instead of a fresh mapping each (so a
// block freed is reused without new faults, and up to twice that much free memory stays with
// the heap), and it grows now by `reserve` bytes (less than OS_HEAP_LARGEST_BLOCK) whose whole
// huge pages are offered for transparent huge pages.  The memory is only reserved: a page costs
// nothing until it is touched, then one fault per 2 MB where the kernel takes the advice.  The
// reserve starts on a huge-page boundary: the heap's pages below it (up to 2 MB) are held by a
// block kept for good and never touched.  Call it once, early, before the program starts other threads.  Without the GNU C library's
// heap (a sanitizer's allocator) only the advice can fail, and nothing changes.
void os_heap_offer_huge_pages(std::size_t reserve);
// The same for the heap that serves the calling thread, for a thread that fills memory at once
// beside the main thread (the C library gives a thread its own heap, which grows 4 KB page by
// page): the heap keeps freed blocks as above, and grows now by `reserve` bytes (less than
// OS_HEAP_LARGEST_BLOCK) starting on a huge-page boundary and offered for transparent huge
// pages, the pages below the boundary held by a block kept for good.  Call it first thing on
// the thread; later calls on the same thread do nothing.  Without the GNU C library's heap
// only the advice can fail, and nothing changes.
void os_thread_heap_offer_huge_pages(std::size_t reserve);

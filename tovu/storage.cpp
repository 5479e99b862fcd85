// Storage areas: bump allocation from chained heap blocks, the area of areas, the fallback area
// used before start-up, the default area and the stack of current areas.
//
// Block sizes count 8-byte words.  A small block grows geometrically from the fresh size 6
// (6 -> 14 -> 30 -> 62 -> 126 -> 254 -> 510 -> 1022) and then stays at 1022 words plus its link
// word, so that an area making small requests asks the heap rarely.  Requests of 512 words or
// more that do not fit the current small block get a block of their own on the large chain.
//
// Freed small blocks are kept in a pool, one list per size, up to kPoolWords words in all, and
// handed to the next area that opens a block of that size.  An area that is filled and freed
// again and again (a plot's drawing area: about 600 full blocks at 100 x 100 points, 2,500 at
// 200 x 200) would otherwise give its pages back to the system through the C library's heap
// trimming and fault them in again on its next use; that cost 15 to 18 % of a 100 x 100 or
// 200 x 200 hidden-surface plot.  Of the large blocks one is kept (see spareLarge); the others
// go back to the heap at once.  When the heap cannot serve a request, the pool and the spare are
// given back and the request tried once more before the out-of-memory error is raised.  Under
// AddressSanitizer a pooled or spare block is poisoned past its link word, so that a use after
// the area was freed is still reported.

#include "tovu/storage.h"
#include "tovu/storage_exact.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include <sanitizer/asan_interface.h>

#include "platform/os/pages.h"
#include "tovu/dag.h"
#include "tovu/errors.h"
#include "util/errjump.h"
#include "util/mem.h"

namespace {

constexpr const char* kStorageSource = "tovu/storage";
constexpr std::size_t kFullBlock = 1022;     // the size small blocks grow to and keep
constexpr std::size_t kLargeRequest = 512;   // requests from here on may get a block of their own
constexpr int kStackEntries = 8;

// Records of areas made at run time; every block holds 1022 words.
StorageArea areaArea{nullptr, nullptr, 0, kFullBlock, nullptr, kFullBlock + 1, 0, 0, "Areaarea"};
// Everything allocated before storage_init_default (the shared constants) lives here.
StorageArea fallbackArea{nullptr, nullptr, 0, 6, nullptr, 1023, 0, 0, "sdagArea"};
StorageArea defaultArea{nullptr, nullptr, 0, 6, nullptr, 7, 0, 0, "DAG-DEFAULT"};
bool defaultReady = false;
std::uint64_t generation = 0;   // advanced whenever blocks are freed

StorageArea* areaStack[kStackEntries] = {};
int stackTop = 0;

// Words a StorageArea record takes when it comes from the area of areas.
constexpr std::size_t kAreaRecordWords = (sizeof(StorageArea) + sizeof(DagWord) - 1) / sizeof(DagWord);

// The pool of freed small blocks.  A small block of n words (link word included) is one of
// 15, 31, ..., 1023 words, so with its hidden word it takes a power of two from 16 to 1024
// words; class c holds the blocks of 2^(c+4) heap words.  Each list links its blocks through
// their link words.
constexpr int kPoolClasses = 7;
// 32 MB: enough for the blocks of a 200 x 200 hidden-surface plot (about 20 MB), and bounded so
// that a single large computation does not keep its memory from the rest of the process.
constexpr std::size_t kPoolWords = std::size_t{1} << 22;
DagWord* pool[kPoolClasses] = {};
std::size_t pooledWords = 0;

// The pool class of a block of n words (link word included), or -1 when it has none.
int poolClass(std::size_t n) {
    const std::size_t heapWords = n + 1;
    if (heapWords < 16 || heapWords > 1024 || (heapWords & (heapWords - 1)) != 0) return -1;
    return std::countr_zero(heapWords) - 4;
}

// A block's hidden length word has this bit set when the block was placed on a huge-page
// boundary inside a larger heap block (a reserved run); the word before it then holds the heap
// block's address.
constexpr DagWord kAlignedBit = DagWord{1} << (sizeof(DagWord) * 8 - 1);

// The words of a block (link word included), from its hidden length word.
std::size_t blockWords(const DagWord* block) { return block[-1] & ~kAlignedBit; }

// Gives a block that has left its area and is not kept back to the heap.
void heapFree(DagWord* block) {
    if (block[-1] & kAlignedBit) freeWords(reinterpret_cast<DagWord*>(block[-2]));
    else freeWords(block - 1);
}

void poolPoison(DagWord* block, std::size_t n) {
    ASAN_POISON_MEMORY_REGION(block + 1, (n - 1) * sizeof(DagWord));
}

void poolUnpoison(DagWord* block, std::size_t n) {
    ASAN_UNPOISON_MEMORY_REGION(block + 1, (n - 1) * sizeof(DagWord));
}

// One freed large block, kept for the next large request it can hold without wasting more than
// three quarters of it.  A statement's result conversion opens a large block for a long sum and
// frees it with the area: from the heap, each such request and each free made the C library
// merge every small chunk the computation had freed (a tenth of the time of a 1,771-term
// expansion went there).  Blocks past kSpareLargeWords go back to the heap.
constexpr std::size_t kSpareLargeWords = std::size_t{1} << 20;
DagWord* spareLarge = nullptr;

// The spare block when it can serve a block of n words, taken out; else null.
DagWord* takeSpareLarge(std::size_t n) {
    DagWord* block = spareLarge;
    if (!block || blockWords(block) < n || blockWords(block) / 4 > n) return nullptr;
    spareLarge = nullptr;
    poolUnpoison(block, blockWords(block));
    return block;
}

// Keeps a freed large block as the spare when it is the larger; true when it was kept.
bool keepSpareLarge(DagWord* block) {
    const std::size_t n = blockWords(block);
    if (n < kLargeRequest || n > kSpareLargeWords || (spareLarge && blockWords(spareLarge) >= n)) return false;
    if (spareLarge) heapFree(spareLarge);
    spareLarge = block;
    poolPoison(block, n);
    return true;
}

// Gives every pooled block back to the heap.
void poolRelease() {
    if (spareLarge) heapFree(spareLarge);
    spareLarge = nullptr;
    for (DagWord*& head : pool) {
        while (head) {
            DagWord* next = reinterpret_cast<DagWord*>(head[0]);
            heapFree(head);
            head = next;
        }
    }
    pooledWords = 0;
}

// Fresh memory from the C library costs a page fault for each page on its first touch; on the
// virtual machines this program is measured on a fault costs 14 to 50 us, and faulting a range
// in by one call costs a fraction of that per page.  A block from the heap is about to be
// filled, so its fresh pages are faulted in at once: a block of 64 KB or more whole (one call
// is little beside filling it, and such blocks often come straight from the system), a smaller
// one when it ends past the highest end a block has had so far, with the 64 KB after it that the
// next blocks will take (the heap hands out its top in order; pages it has not mapped yet are
// left alone).  Below that mark the heap hands back memory it had, whose pages are in, and a
// system call there would cost more than it saves.
constexpr std::size_t kPopulateBytes = std::size_t{64} << 10;
std::uintptr_t heapTopMark = 0;

void populateFresh(const DagWord* block, std::size_t words) {
    const std::size_t bytes = words * sizeof(DagWord);
    if (bytes >= kPopulateBytes) {
        os_populate_pages(const_cast<DagWord*>(block), bytes);
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = begin + bytes;
    if (end <= heapTopMark) return;
    const std::uintptr_t from = std::max(begin, heapTopMark);
    const std::uintptr_t ahead = end + kPopulateBytes;
    // Where the heap ends before `ahead` the call stops there, and the next block past the block
    // just taken tries again.
    heapTopMark = os_populate_pages(reinterpret_cast<void*>(from), ahead - from) ? ahead : end;
}

// A block of n words (link word included) behind its hidden length word.
DagWord* newBlock(std::size_t n) {
    const int c = poolClass(n);
    if (c >= 0 && pool[c]) {
        DagWord* block = pool[c];
        pool[c] = reinterpret_cast<DagWord*>(block[0]);
        pooledWords -= n + 1;
        poolUnpoison(block, n);
        return block;
    }
    if (c < 0) {
        if (DagWord* block = takeSpareLarge(n)) return block;
    }
    DagWord* raw = nullptr;
    if ((pooledWords > 0 || spareLarge) && n < SIZE_MAX / sizeof(DagWord)) {
        // What the pool holds may be what the heap lacks.
        raw = static_cast<DagWord*>(mem_alloc((n + 1) * sizeof(DagWord)));
        if (!raw) poolRelease();
    }
    if (!raw) raw = static_cast<DagWord*>(allocWordsOrRaise(n + 1));
    populateFresh(raw, n + 1);
    raw[0] = n;
    return raw + 1;
}

// A block of n words (link word included) for a reserved run, zeroed past its link word when
// `zero` says so, or null when the heap has no room for it (a reservation is only a hint).
// Fresh memory is taken zeroed from the C library, which leaves memory the system has just
// mapped alone instead of writing it over.  From 2 MB on, the block's hidden length word starts
// on a huge-page boundary inside a heap block one huge page larger (the word before it holds
// the heap block's address) and the whole huge pages inside the block are offered for huge
// pages; the heap block's pages before the boundary are never touched.
DagWord* newRun(std::size_t n, bool zero) {
    if (DagWord* block = takeSpareLarge(n)) {
        if (zero) std::memset(block + 1, 0, (n - 1) * sizeof(DagWord));
        return block;
    }
    constexpr std::size_t kHugeWords = OS_HUGE_PAGE_BYTES / sizeof(DagWord);
    if (n > SIZE_MAX / sizeof(DagWord) / 2) return nullptr;
    const bool huge = n >= kHugeWords;
    const std::size_t words = huge ? n + kHugeWords + 1 : n + 1;
    void* got = zero ? std::calloc(words, sizeof(DagWord)) : mem_alloc(words * sizeof(DagWord));
    auto* raw = static_cast<DagWord*>(got);
    if (!raw) return nullptr;
    if (!huge) {
        populateFresh(raw, n + 1);
        raw[0] = n;
        return raw + 1;
    }
    const auto at = (reinterpret_cast<std::uintptr_t>(raw + 1) + OS_HUGE_PAGE_BYTES - 1) & ~(OS_HUGE_PAGE_BYTES - 1);
    auto* base = reinterpret_cast<DagWord*>(at);
    // Advised before anything is written there: a 4 KB page touched first would keep its huge
    // page from being made.
    os_advise_huge_pages(base, (n + 1) * sizeof(DagWord));
    base[-1] = reinterpret_cast<DagWord>(raw);
    base[0] = n | kAlignedBit;
    return base + 1;
}

void freeChain(DagWord* block) {
    while (block) {
        DagWord* next = reinterpret_cast<DagWord*>(block[0]);
        const std::size_t n = blockWords(block);
        const int c = poolClass(n);
        if (c >= 0 && pooledWords + n + 1 <= kPoolWords) {
            block[0] = reinterpret_cast<DagWord>(pool[c]);
            pool[c] = block;
            pooledWords += n + 1;
            poolPoison(block, n);
        } else if (c >= 0 || !keepSpareLarge(block)) {
            heapFree(block);
        }
        block = next;
    }
}

bool misaligned(const DagWord* p) { return (reinterpret_cast<std::uintptr_t>(p) & 7u) != 0; }

}  // namespace

void storage_init(StorageArea* area, unsigned flags, const char* name) {
    area->smallChain = nullptr;
    area->largeChain = nullptr;
    area->flags = flags;
    area->blockSize = 6;
    area->freeList = nullptr;
    area->used = 7;
    area->spare1 = 0;
    area->spare2 = 0;
    area->name = name;
}

void storage_free(StorageArea* area) {
    dag_names_forget_area(area);
    ++generation;
    freeChain(area->smallChain);
    freeChain(area->largeChain);
    storage_init(area, area->flags, area->name);
}

StorageArea* storage_new(unsigned flags, const char* name) {
    DagWord* record = dag_alloc(&areaArea, kAreaRecordWords);
    auto* area = new (record) StorageArea{};
    storage_init(area, flags, name);
    return area;
}

void storage_delete(StorageArea* area) {
    if (!area) return;
    storage_free(area);
    auto* record = reinterpret_cast<DagWord*>(area);
    record[0] = reinterpret_cast<DagWord>(areaArea.freeList);
    areaArea.freeList = record;
}

void storage_release_hook() {}

std::uint64_t storage_generation() { return generation; }

namespace {

[[gnu::noinline]] DagWord* allocSlow(StorageArea* area, std::size_t n);

}  // namespace

// The usual case (storage_bump) on its own, the rest out of line, so that the usual case saves
// and restores no registers: most of the parser's allocations are that bump.
DagWord* dag_alloc(StorageArea* area, std::size_t n) {
    if (DagWord* result = storage_bump(area, n)) return result;
    // An aligning area with nothing handed back, whose block has room for the request and the
    // aligning word and whose next word is aligned: the bump allocSlow would make, without its
    // call (the sweep's records come from such areas).
    if (!area->freeList && area->used < area->blockSize && area->blockSize - area->used > n) {
        DagWord* result = area->smallChain + 1 + area->used;
        if (!misaligned(result)) {
            area->used += n;
            return result;
        }
    }
    return allocSlow(area, n);
}

namespace {

DagWord* allocSlow(StorageArea* area, std::size_t n) {
    const bool zero = (area->flags & STORAGE_NOZERO) == 0;
    const bool align = (area->flags & STORAGE_ALIGN8) != 0;

    // 1. Records handed back (area of areas): all of one size.
    if (area->freeList) {
        DagWord* record = area->freeList;
        area->freeList = reinterpret_cast<DagWord*>(record[0]);
        if (zero) std::memset(record, 0, n * sizeof(DagWord));
        return record;
    }

    // 2-3. Open a block when the current one cannot hold the request.
    const std::size_t need = n + (align ? 1 : 0);
    const std::size_t left = area->used >= area->blockSize ? 0 : area->blockSize - area->used;
    if (left < need) {
        if (n >= kLargeRequest) {
            DagWord* block = newBlock(n + 2);
            if (zero) std::memset(block + 1, 0, (n + 1) * sizeof(DagWord));
            block[0] = reinterpret_cast<DagWord>(area->largeChain);
            area->largeChain = block;
            DagWord* result = block + 1;
            if (align && misaligned(result)) ++result;
            return result;
        }
        std::size_t size = area->blockSize;
        if (size < kFullBlock) size = 2 * size + 2;
        else size = kFullBlock;   // also after a reserved run
        while (size < need) size = 2 * size + 2;
        DagWord* block = newBlock(size + 1);
        if (zero) std::memset(block + 1, 0, size * sizeof(DagWord));
        block[0] = reinterpret_cast<DagWord>(area->smallChain);
        area->smallChain = block;
        area->blockSize = size;
        area->used = 0;
    }

    // 4-5. Bump.  With 8-byte words every word is already 8-byte aligned; the step is kept so
    // that the rule holds whatever the word size.
    if (align && misaligned(area->smallChain + 1 + area->used)) ++area->used;
    DagWord* result = area->smallChain + 1 + area->used;
    area->used += n;
    return result;
}

}  // namespace

void storage_reserve(StorageArea* area, std::size_t words) {
    const std::size_t left = area->used >= area->blockSize ? 0 : area->blockSize - area->used;
    // A run no larger than a full block gains nothing over the blocks the area opens anyway.
    if (words <= kFullBlock || left >= words || words > SIZE_MAX / (2 * sizeof(DagWord))) return;
    DagWord* block = newRun(words + 1, (area->flags & STORAGE_NOZERO) == 0);
    if (!block) return;
    block[0] = reinterpret_cast<DagWord>(area->smallChain);
    area->smallChain = block;
    area->blockSize = words;
    area->used = 0;
}

void storage_reserve_exact(StorageArea* area, std::size_t words) {
    if (area->smallChain || words == 0 || words > kFullBlock) return;
    DagWord* block = newBlock(words + 1);
    if ((area->flags & STORAGE_NOZERO) == 0) std::memset(block + 1, 0, words * sizeof(DagWord));
    block[0] = 0;
    area->smallChain = block;
    area->blockSize = words;
    area->used = 0;
}

StorageExtents::StorageExtents(const StorageArea* area) {
    for (const DagWord* chain : {area->smallChain, area->largeChain})
        for (const DagWord* block = chain; block; block = reinterpret_cast<const DagWord*>(block[0]))
            ranges_.push_back({block, block + blockWords(block)});
    std::less<const DagWord*> before;
    std::sort(ranges_.begin(), ranges_.end(), [&](const Range& a, const Range& b) { return before(a.begin, b.begin); });
}

bool StorageExtents::holds(const DagWord* p) const {
    std::less<const DagWord*> before;
    // The last range that begins at or before p.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), p,
                               [&](const DagWord* q, const Range& r) { return before(q, r.begin); });
    return it != ranges_.begin() && before(p, std::prev(it)->end);
}

namespace {
// What storage_current answers, after any change of the stack or of defaultReady.
StorageArea* stackCurrent() {
    if (stackTop > 0) return areaStack[stackTop];
    return defaultReady ? &defaultArea : &fallbackArea;
}
}  // namespace

StorageArea* storage_detail::currentArea = &fallbackArea;

DagWord* storage_alloc_current(std::size_t n) { return dag_alloc(storage_current(), n); }

void storage_init_default() {
    if (!defaultReady) {
        storage_init(&defaultArea, 0, "DAG-DEFAULT");
        defaultReady = true;
    }
    for (auto& entry : areaStack) entry = nullptr;
    areaStack[0] = &defaultArea;
    stackTop = 0;
    storage_detail::currentArea = stackCurrent();
}

void storage_push_area(StorageArea* area) {
    TOVU_ASSERT(stackTop < kStackEntries - 1, kStorageSource, 162);
    areaStack[++stackTop] = area;
    storage_detail::currentArea = stackCurrent();
}

StorageArea* storage_pop_area() {
    TOVU_ASSERT(stackTop >= 1, kStorageSource, 170);
    StorageArea* area = areaStack[stackTop];
    areaStack[stackTop--] = nullptr;
    storage_detail::currentArea = stackCurrent();
    return area;
}

int storage_stack_top() { return stackTop; }

void storage_check_length(const DagWord* dag, std::size_t n) {
    TOVU_ASSERT(dag_length(dag) == n, kStorageSource, 200);
}

void storage_reset() {
    TOVU_ASSERT(stackTop == 0, kStorageSource, 205);
    storage_free_default();
    dag_forget_keep();
    dag_init_names();
}

void storage_free_default() {
    TOVU_ASSERT(defaultReady, kStorageSource, 219);
    storage_free(&defaultArea);
}

StorageArea* storage_fallback_area() { return &fallbackArea; }

void storage_free_fallback() {
    storage_free(&fallbackArea);
    fallbackArea.used = 1023;
    poolRelease();
}

std::size_t storage_pooled_words() { return pooledWords; }

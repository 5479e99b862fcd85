// The kept blocks of KBlockCache: a block given back is the next one taken, of its kind and
// thread only, up to KEPT of one size; blocks past those, and blocks of another size, go back
// to the heap.  A thread's kept blocks go back to the heap when it ends: under the sanitizers,
// the leak check at exit finds any that a thread left (the threads below end holding blocks).

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "platform/kernel/KBlockCache.h"

namespace {

// Each test takes its own kinds, so that no test finds blocks another one kept.
template <int N>
struct Kind {};

TEST(KBlockCache, BlockGivenBackIsTakenNextLastFirst) {
    using Cache = KBlockCache<Kind<1>>;
    void* a = Cache::take(48);
    void* b = Cache::take(48);
    Cache::give(a, 48);
    Cache::give(b, 48);
    EXPECT_EQ(Cache::take(48), b);
    EXPECT_EQ(Cache::take(48), a);
    Cache::give(a, 48);
    Cache::give(b, 48);
}

TEST(KBlockCache, OnlyTheFirstSizeKeptIsTakenFromTheList) {
    using Cache = KBlockCache<Kind<2>>;
    void* kept = Cache::take(64);
    Cache::give(kept, 64);             // the list keeps 64-byte blocks from now on
    Cache::give(Cache::take(32), 32);  // back to the heap
    void* other = Cache::take(32);
    EXPECT_NE(other, kept);            // a 32-byte block is never one of the list's
    EXPECT_EQ(Cache::take(64), kept);
    Cache::give(other, 32);
    Cache::give(kept, 64);
}

TEST(KBlockCache, KeepsAtMostKeptBlocks) {
    using Cache = KBlockCache<Kind<3>>;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < Cache::KEPT + 4; ++i) blocks.push_back(Cache::take(40));
    for (void* p : blocks) Cache::give(p, 40);
    // The first KEPT given are kept and come back last first: the four past them went to the
    // heap, not on top of the list.
    for (std::size_t i = Cache::KEPT; i-- > 0;) EXPECT_EQ(Cache::take(40), blocks[i]) << "block " << i;
    for (std::size_t i = 0; i < Cache::KEPT; ++i) Cache::give(blocks[i], 40);
}

TEST(KBlockCache, KindsAndThreadsKeepTheirOwnBlocks) {
    using First = KBlockCache<Kind<4>>;
    using Second = KBlockCache<Kind<5>>;
    void* mine = First::take(24);
    First::give(mine, 24);
    // Another kind of the same size, and the same kind on another thread, find none of it.
    void* otherKind = Second::take(24);
    EXPECT_NE(otherKind, mine);
    void* otherThread = nullptr;
    std::thread([&] {
        otherThread = First::take(24);
        void* again = First::take(24);
        First::give(otherThread, 24);
        First::give(again, 24);   // the thread ends holding both: they go back to the heap then
    }).join();
    EXPECT_NE(otherThread, mine);
    EXPECT_EQ(First::take(24), mine);
    First::give(mine, 24);
    Second::give(otherKind, 24);
}

}  // namespace

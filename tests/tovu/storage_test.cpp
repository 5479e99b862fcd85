// Storage areas: block sizes, large blocks, alignment, zeroing, the area of areas, the area
// stack and its assertions, storage_reset, and the pool of freed small blocks.

#include "tovu/storage.h"
#include "tovu/storage_exact.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "tovu_env.h"
#include "util/errjump.h"
#include "util/mem.h"

namespace {

using StorageTest = TovuTest;
using StorageDeathTest = TovuTest;

TEST_F(StorageTest, FirstAllocationOpensA14WordBlock) {
    OwnedArea area(0, "t");
    DagWord* p = dag_alloc(area.get(), 1);
    EXPECT_EQ(area.get()->blockSize, 14u);
    EXPECT_EQ(area.get()->used, 1u);
    EXPECT_EQ(p, area.get()->smallChain + 1);
    EXPECT_EQ(area.get()->smallChain[0], 0u);   // no block before it
}

TEST_F(StorageTest, SmallBlocksGrowGeometricallyTo1022) {
    OwnedArea area(0, "t");
    std::vector<std::size_t> sizes;
    DagWord* block = nullptr;
    while (sizes.size() < 9) {
        dag_alloc(area.get(), 1);
        if (area.get()->smallChain != block) {
            block = area.get()->smallChain;
            sizes.push_back(area.get()->blockSize);
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{14, 30, 62, 126, 254, 510, 1022, 1022, 1022}));
}

TEST_F(StorageTest, Request511InFreshAreaOpens1022Block) {
    OwnedArea area(0, "t");
    dag_alloc(area.get(), 511);
    EXPECT_EQ(area.get()->blockSize, 1022u);
    EXPECT_EQ(area.get()->largeChain, nullptr);
}

TEST_F(StorageTest, LargeRequestGetsOwnBlockAndLeavesSmallBlock) {
    OwnedArea area(0, "t");
    dag_alloc(area.get(), 3);
    DagWord* small = area.get()->smallChain;
    std::size_t used = area.get()->used;
    DagWord* p = dag_alloc(area.get(), 512);
    ASSERT_NE(area.get()->largeChain, nullptr);
    EXPECT_EQ(p, area.get()->largeChain + 1);
    EXPECT_EQ(area.get()->smallChain, small);
    EXPECT_EQ(area.get()->used, used);
    for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(p[i], 0u);
    DagWord* q = dag_alloc(area.get(), 600);
    EXPECT_EQ(q, area.get()->largeChain + 1);
    EXPECT_EQ(reinterpret_cast<DagWord*>(area.get()->largeChain[0]), p - 1);   // chained
}

TEST_F(StorageTest, LargeRequestThatFitsIsServedFromSmallBlock) {
    OwnedArea area(0, "t");
    dag_alloc(area.get(), 511);
    dag_alloc(area.get(), 511);   // fills the first 1022-word block exactly
    dag_alloc(area.get(), 1);     // opens a second one
    DagWord* small = area.get()->smallChain;
    DagWord* p = dag_alloc(area.get(), 512);
    EXPECT_EQ(area.get()->largeChain, nullptr);
    EXPECT_EQ(p, small + 2);
    EXPECT_EQ(area.get()->used, 513u);
}

TEST_F(StorageTest, AlignedAreaAnswersMultiplesOf8) {
    OwnedArea area(STORAGE_ALIGN8, "plot");
    for (std::size_t n : {1u, 2u, 3u, 7u, 13u, 100u, 511u, 512u, 700u, 1u}) {
        DagWord* p = dag_alloc(area.get(), n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << n;
    }
}

// An aligning area bumps its block as long as the block has room for the request and one word
// more (the word an unaligned start would skip); with one word less it opens the next block.
TEST_F(StorageTest, AlignedAreaBumpsWhileARequestAndOneWordFit) {
    struct Step {
        std::size_t n;
        bool newBlock;       // the request opens a block
        std::size_t used;    // words used of the current block after it
    };
    const Step steps[] = {
        {3, true, 3},     // the first block: 14 words
        {4, false, 7},
        {6, false, 13},   // exactly 6 + 1 words left
        {1, true, 1},     // 1 word left, 2 needed: the next block, 30 words
        {27, false, 28},
        {2, true, 2},     // 2 words left, 3 needed
    };
    OwnedArea area(STORAGE_ALIGN8, "plot");
    DagWord* next = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.n);
        DagWord* before = area.get()->smallChain;
        DagWord* p = dag_alloc(area.get(), s.n);
        EXPECT_EQ(area.get()->smallChain != before, s.newBlock);
        if (!s.newBlock) EXPECT_EQ(p, next);
        else EXPECT_EQ(p, area.get()->smallChain + 1);
        EXPECT_EQ(area.get()->used, s.used);
        next = p + s.n;
    }
}

TEST_F(StorageTest, ResultsAreZeroedUnlessAsked) {
    OwnedArea area(0, "t");
    for (int round = 0; round < 3; ++round) {
        DagWord* p = dag_alloc(area.get(), 50);
        for (int i = 0; i < 50; ++i) ASSERT_EQ(p[i], 0u);
        for (int i = 0; i < 50; ++i) p[i] = 0xdeadbeef;
    }
    OwnedArea raw(STORAGE_NOZERO, "raw");
    DagWord* p = dag_alloc(raw.get(), 10);
    p[9] = 7;   // usable; content unspecified
    EXPECT_EQ(p[9], 7u);
}

TEST_F(StorageTest, FreeRestoresFreshStateKeepingNameAndFlags) {
    OwnedArea area(STORAGE_ALIGN8, "named");
    dag_alloc(area.get(), 40);
    dag_alloc(area.get(), 900);
    storage_free(area.get());
    EXPECT_EQ(area.get()->smallChain, nullptr);
    EXPECT_EQ(area.get()->largeChain, nullptr);
    EXPECT_EQ(area.get()->blockSize, 6u);
    EXPECT_EQ(area.get()->used, 7u);
    EXPECT_EQ(area.get()->flags, unsigned(STORAGE_ALIGN8));
    EXPECT_STREQ(area.get()->name, "named");
    dag_alloc(area.get(), 1);   // usable again at once
    EXPECT_EQ(area.get()->blockSize, 14u);
}

TEST_F(StorageTest, DeletedAreaRecordIsReused) {
    StorageArea* a = storage_new(0, "a");
    dag_alloc(a, 30);
    storage_delete(a);
    StorageArea* b = storage_new(1, "b");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->flags, 1u);
    EXPECT_STREQ(b->name, "b");
    EXPECT_EQ(b->smallChain, nullptr);
    storage_delete(b);
}

TEST_F(StorageTest, PushedAreaReceivesAllocationsUntilPopped) {
    OwnedArea area(0, "exch");
    EXPECT_EQ(storage_stack_top(), 0);
    StorageArea* before = storage_current();
    {
        StoragePush push(area.get());
        EXPECT_EQ(storage_current(), area.get());
        EXPECT_EQ(storage_stack_top(), 1);
        Dag d = dag_new(3, DAG_SUM);
        EXPECT_EQ(d, area.get()->smallChain + 1);
    }
    EXPECT_EQ(storage_current(), before);
    EXPECT_STREQ(storage_current()->name, "DAG-DEFAULT");
}

TEST_F(StorageTest, SevenPushesAboveDefaultAreAllowed) {
    OwnedArea area(0, "x");
    for (int i = 0; i < 7; ++i) storage_push_area(area.get());
    EXPECT_EQ(storage_stack_top(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(storage_pop_area(), area.get());
    EXPECT_EQ(storage_stack_top(), 0);
}

TEST_F(StorageDeathTest, PopOfDefaultAreaIsAssertion) {
    EXPECT_EXIT(storage_pop_area(), ::testing::ExitedWithCode(1),
                "kelvo: assertion failed at line 170 of tovu/storage");
}

TEST_F(StorageDeathTest, EighthPushIsAssertion) {
    OwnedArea area(0, "x");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 8; ++i) storage_push_area(area.get());
        },
        ::testing::ExitedWithCode(1), "kelvo: assertion failed at line 162 of tovu/storage");
}

TEST_F(StorageDeathTest, ResetWithPushedAreaIsAssertion) {
    OwnedArea area(0, "x");
    EXPECT_EXIT(
        {
            storage_push_area(area.get());
            storage_reset();
        },
        ::testing::ExitedWithCode(1), "line 205 of tovu/storage");
}

TEST_F(StorageDeathTest, CheckLengthMismatchIsAssertion) {
    Dag d = dag_new(3, DAG_SUM);
    storage_check_length(d, 3);
    EXPECT_EXIT(storage_check_length(d, 4), ::testing::ExitedWithCode(1), "line 200 of tovu/storage");
}

TEST_F(StorageTest, ResetKeepsNamesAndSetsTheirFieldsBack) {
    Dag kept = dag_name("survives_reset");
    dag_set_interned_field(kept, 1, dag_new1(DAG_EXPSEQ, dag_one));
    dag_set_interned_field(kept, 2, dag_name("protected"));
    storage_reset();
    EXPECT_EQ(dag_name("survives_reset"), kept);
    EXPECT_STREQ(dag_text(kept), "survives_reset");
    EXPECT_EQ(dag_op(kept, 1), nullptr);
    EXPECT_EQ(dag_op(kept, 2), dag_NULL);
    EXPECT_EQ(dag_name("Pi"), dag_builtins[BUILTIN_PI]);
    EXPECT_EQ(dag_op(dag_builtins[BUILTIN_NULL], 1), dag_NULL);
    EXPECT_TRUE(dag_is_null(dag_NULL));              // shared constants survive
    EXPECT_EQ(dag_intpos[139][1], 139u);
}

// Names do not belong to the area that was current when they were interned: freeing that area
// leaves them whole and still the ones dag_name answers.
TEST_F(StorageTest, NamesOutliveTheAreaCurrentWhenInterned) {
    Dag name;
    Dag string;
    {
        OwnedArea request(0, "request");
        StoragePush push(request.get());
        name = dag_name("interned_in_request");
        string = dag_intern("interned_in_request", DAG_STRING);
        EXPECT_FALSE(StorageExtents(request.get()).holds(name));
    }
    Dag churn = dag_new(600, DAG_EXPSEQ);   // reuses what the freed area gave back
    EXPECT_NE(churn, nullptr);
    EXPECT_EQ(dag_name("interned_in_request"), name);
    EXPECT_EQ(dag_intern("interned_in_request", DAG_STRING), string);
    EXPECT_STREQ(dag_text(name), "interned_in_request");
    EXPECT_EQ(dag_type(name), unsigned(DAG_NAME));
}

// A program that shuts down (frees the default and the fallback area) and starts again in the
// same process finds every name whole: its attributes word is the live empty sequence, its
// value is fresh, whatever it held before; the shared constants are the same ones.
TEST_F(StorageTest, NamesStayWholeAcrossAShutDownAndASecondStartUp) {
    enum class Held { nothing, defaultArea, fallbackArea, constant, name };
    struct Row {
        const char* name;
        const char* text;
        Held value;
        Held attributes;
    } rows[] = {
        {"fresh name", "restart_fresh", Held::nothing, Held::nothing},
        {"value in the default area", "restart_default", Held::defaultArea, Held::nothing},
        {"attributes in the default area", "restart_attrs", Held::nothing, Held::defaultArea},
        {"value in the fallback area", "restart_fallback", Held::fallbackArea, Held::fallbackArea},
        {"value a shared constant", "restart_constant", Held::constant, Held::nothing},
        {"attributes a name", "restart_named", Held::nothing, Held::name},
    };
    auto make = [](Held held) -> Dag {
        switch (held) {
        case Held::nothing: return nullptr;
        case Held::defaultArea: return dag_new1(DAG_EXPSEQ, dag_one);
        case Held::fallbackArea: {
            StoragePush push(storage_fallback_area());
            return dag_new1(DAG_EXPSEQ, dag_one);
        }
        case Held::constant: return dag_intpos[7];
        case Held::name: return dag_name("restart_protected");
        }
        return nullptr;
    };
    for (const Row& r : rows) {
        Dag d = dag_name(r.text);
        if (Dag v = make(r.value)) dag_set_interned_field(d, 1, v);
        if (Dag a = make(r.attributes)) dag_set_interned_field(d, 2, a);
    }
    Dag nullBefore = dag_NULL;
    Dag sevenBefore = dag_intpos[7];

    // Shut-down, then a second start-up, in the order the worksheet program runs them.
    storage_free_default();
    storage_free_fallback();
    EXPECT_EQ(storage_pooled_words(), 0u);   // the pool goes back to the heap at shut-down
    dag_init_constants();
    storage_init_default();
    dag_init_names();

    EXPECT_EQ(dag_NULL, nullBefore);
    EXPECT_EQ(dag_intpos[7], sevenBefore);
    EXPECT_EQ(dag_intpos[7][1], 7u);
    for (const Row& r : rows) {
        Dag d = dag_name(r.text);
        EXPECT_STREQ(dag_text(d), r.text) << r.name;
        EXPECT_EQ(dag_op(d, 1), nullptr) << r.name;
        Dag attributes = dag_op(d, 2);
        ASSERT_EQ(attributes, dag_NULL) << r.name;
        EXPECT_EQ(dag_type(attributes), unsigned(DAG_EXPSEQ)) << r.name;   // read, not freed
        EXPECT_TRUE(dag_is_null(attributes)) << r.name;
    }
    EXPECT_EQ(dag_op(dag_builtins[BUILTIN_NULL], 1), dag_NULL);
    EXPECT_EQ(dag_type(dag_op(dag_builtins[BUILTIN_PI], 2)), unsigned(DAG_EXPSEQ));
}

// A value or attributes word that points into an area is set back when that area is freed;
// one that points elsewhere stays.
TEST_F(StorageTest, FreeingAnAreaSetsBackNameFieldsPointingIntoIt) {
    OwnedArea other(0, "other");
    Dag elsewhere;
    {
        StoragePush push(other.get());
        elsewhere = dag_new1(DAG_EXPSEQ, dag_one);
    }
    struct Row {
        const char* name;
        const char* text;
        unsigned type;
        std::size_t field;
        bool inFreedArea;
        bool large;   // the value sits in a large block of its own
    } rows[] = {
        {"value in the freed area", "f_value", DAG_NAME, 1, true, false},
        {"attributes in the freed area", "f_attr", DAG_NAME, 2, true, false},
        {"string attributes in a large block", "f_string", DAG_STRING, 2, true, true},
        {"value in another area", "f_other", DAG_NAME, 1, false, false},
        {"attributes a name", "f_named", DAG_NAME, 2, false, false},
    };
    OwnedArea freed(0, "freed");
    for (const Row& r : rows) {
        Dag d = dag_intern(r.text, r.type);
        Dag value;
        if (!r.inFreedArea) {
            value = r.field == 1 ? elsewhere : dag_name("protected");
        } else {
            StoragePush push(freed.get());
            value = dag_new(r.large ? 2000 : 3, DAG_EXPSEQ);
        }
        dag_set_interned_field(d, r.field, value);
        EXPECT_EQ(StorageExtents(freed.get()).holds(value), r.inFreedArea) << r.name;
    }
    storage_free(freed.get());
    for (const Row& r : rows) {
        Dag d = dag_intern(r.text, r.type);
        if (r.inFreedArea) {
            EXPECT_EQ(dag_op(d, r.field), r.field == 1 ? nullptr : dag_NULL) << r.name;
        } else {
            EXPECT_EQ(dag_op(d, r.field), r.field == 1 ? elsewhere : dag_name("protected")) << r.name;
        }
    }
}

// Every small block an area frees, of each of the seven sizes, is handed to the next area that
// opens a block of that size, zeroed again unless the area asks otherwise; large blocks are not
// kept.
// A large block is in memory when dag_alloc hands it out, though an area that does not zero
// never writes it: its fresh pages were faulted in by one call, not left to fault one by one.
TEST_F(StorageTest, LargeBlocksComeFaultedIn) {
#ifdef MADV_POPULATE_WRITE
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool kernelDoesIt = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    munmap(probe, page);
    if (!kernelDoesIt) GTEST_SKIP() << "the kernel cannot fault pages in ahead";
    for (std::size_t bytes : {std::size_t{96} << 10, std::size_t{4} << 20}) {
        SCOPED_TRACE(bytes);
        OwnedArea area(STORAGE_NOZERO, "t");
        const std::size_t words = bytes / sizeof(DagWord);
        auto first = reinterpret_cast<std::uintptr_t>(dag_alloc(area.get(), words));
        const std::uintptr_t from = (first + page - 1) / page * page, to = (first + bytes) / page * page;
        std::vector<unsigned char> in((to - from) / page);
        ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, in.data()), 0);
        EXPECT_EQ(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) == 0; }), 0);
    }
#else
    GTEST_SKIP() << "no way to fault pages in ahead";
#endif
}

TEST_F(StorageTest, FreedSmallBlocksAreReusedAndLargeOnesAreNot) {
    struct Row {
        const char* name;
        unsigned flags;
    } rows[] = {{"zeroing area", 0}, {"area without zeroing", STORAGE_NOZERO}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OwnedArea first(r.flags, "first");
        std::set<const DagWord*> freedBlocks;
        std::size_t smallWords = 0;
        while (freedBlocks.size() < 9) {   // the seven sizes, then two more full blocks
            DagWord* p = dag_alloc(first.get(), 1);
            *p = 0xdeadbeef;
            if (freedBlocks.insert(first.get()->smallChain).second) smallWords += first.get()->blockSize + 2;
        }
        // Fill every block to its end, so that a reused block shows whether it was zeroed.
        for (DagWord* b = first.get()->smallChain; b; b = reinterpret_cast<DagWord*>(b[0]))
            for (std::size_t i = 1; i + 1 < b[-1]; ++i) b[i] = 0xdeadbeef;
        dag_alloc(first.get(), 600);   // a large block: not in the small blocks' pool

        const std::size_t before = storage_pooled_words();
        storage_free(first.get());
        EXPECT_EQ(storage_pooled_words(), before + smallWords);

        OwnedArea second(r.flags, "second");
        std::set<const DagWord*> reused;
        while (reused.size() < 9) {
            DagWord* p = dag_alloc(second.get(), 1);
            if (reused.insert(second.get()->smallChain).second && (r.flags & STORAGE_NOZERO) == 0) {
                EXPECT_EQ(*p, 0u) << "block of " << second.get()->blockSize << " words";
            }
        }
        EXPECT_EQ(reused, freedBlocks);
        EXPECT_EQ(storage_pooled_words(), before);
        DagWord* q = dag_alloc(second.get(), 600);
        if ((r.flags & STORAGE_NOZERO) == 0) {
            for (std::size_t i = 0; i < 600; ++i) ASSERT_EQ(q[i], 0u);
        }
    }
}

// The pool keeps at most 4M words (32 MB); blocks past that go back to the heap.
TEST_F(StorageTest, PoolIsBounded) {
    constexpr std::size_t kLimit = std::size_t{1} << 22;
    OwnedArea area(STORAGE_NOZERO, "big");
    std::size_t blocks = 0;
    for (DagWord* last = nullptr; blocks < kLimit / 1024 + 100;) {
        dag_alloc(area.get(), 500);
        if (area.get()->smallChain != last) {
            last = area.get()->smallChain;
            ++blocks;
        }
    }
    storage_free(area.get());
    EXPECT_LE(storage_pooled_words(), kLimit);
    EXPECT_GT(storage_pooled_words(), kLimit - 1024);
}

// A request the heap cannot serve gives the pool back, then raises the out-of-memory error as it
// did without a pool: the same record, the byte count asked for and the flag set.
TEST_F(StorageTest, OutOfMemoryGivesThePoolBackAndRaises) {
    {
        OwnedArea filler(0, "filler");
        for (int i = 0; i < 20; ++i) dag_alloc(filler.get(), 500);
    }
    ASSERT_GT(storage_pooled_words(), 0u);
    OwnedArea area(0, "t");
    const std::size_t words = SIZE_MAX / 16;
    errorRaised = 0;
    mem_set_out_of_memory(0);
    bool caught = false;
    try {
        ErrorGuard guard;
        dag_alloc(area.get(), words);
        ADD_FAILURE() << "allocation of " << words << " words succeeded";
    } catch (const ErrorJump& jump) {
        caught = true;
        EXPECT_EQ(jump.record, &outOfMemoryRecord);
        EXPECT_EQ(outOfMemoryRecord.bytes, (words + 3) * sizeof(DagWord));
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(mem_out_of_memory(), 1);
    EXPECT_EQ(storage_pooled_words(), 0u);
    EXPECT_EQ(area.get()->largeChain, nullptr);
    EXPECT_EQ(area.get()->smallChain, nullptr);
    errorRaised = 0;
    mem_set_out_of_memory(0);
    dag_alloc(area.get(), 1);   // the area is usable afterwards
}

#if defined(__SANITIZE_ADDRESS__)
// A block kept in the pool still counts as freed memory for AddressSanitizer: a write through a
// pointer into a freed area is reported.
TEST_F(StorageDeathTest, WriteIntoAFreedAreaIsReported) {
    OwnedArea area(0, "t");
    DagWord* p = nullptr;
    for (int i = 0; i < 10; ++i) p = dag_alloc(area.get(), 100);
    storage_free(area.get());
    // The pool may already be full (then the block went back to the heap).
    volatile DagWord* stale = p;
    EXPECT_DEATH(*stale = 1, "use-after-poison|heap-use-after-free");
}

TEST_F(StorageDeathTest, WriteIntoAFreedLargeBlockIsReported) {
    OwnedArea area(0, "t");
    DagWord* p = dag_alloc(area.get(), 3000);
    storage_free(area.get());
    // Kept as the spare large block (poisoned) or given back to the heap.
    volatile DagWord* stale = p + 1500;
    EXPECT_DEATH(*stale = 1, "use-after-poison|heap-use-after-free");
}
#endif

// A freed large block may serve a later large request: the request gets zeroed memory of its
// whole length, whatever the sizes before it.
TEST_F(StorageTest, LargeRequestsAfterFreedLargeBlocksGetWholeZeroedMemory) {
    struct Row {
        std::size_t first, second;
    } rows[] = {{600, 600}, {4000, 1200}, {4000, 900}, {600, 700}, {(std::size_t{1} << 20) + 10, 600000}, {3000, 3000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.first) + " then " + std::to_string(r.second));
        OwnedArea first(0, "first");
        DagWord* p = dag_alloc(first.get(), r.first);
        std::fill(p, p + r.first, DagWord{0xdeadbeef});
        storage_free(first.get());
        OwnedArea second(0, "second");
        DagWord* q = dag_alloc(second.get(), r.second);
        for (std::size_t i = 0; i < r.second; ++i) ASSERT_EQ(q[i], 0u) << "word " << i;
        std::fill(q, q + r.second, DagWord{0x5a5a5a5a});
        // A small request after it still comes from a block of its own.
        DagWord* small = dag_alloc(second.get(), 3);
        EXPECT_TRUE(small + 3 <= q || small >= q + r.second);
    }
}

// Requests of 512 * 4^k words in an area of their own take the spare large block, whatever its
// size, out of the way for as long as the area lives (a request takes it when it is at most four
// times the request).
void takeSpareLargeAway(StorageArea* holder) {
    for (std::size_t words = 512; words <= (std::size_t{1} << 20); words *= 4) dag_alloc(holder, words);
}

// A reserved run serves the requests that follow one after the other (large ones that fit too),
// zeroed unless the area says not, even where the run is a freed large block full of old words;
// when it is used up the area opens full-size blocks again, with the run chained behind them.  A
// run of 2 MB or more starts on a huge-page boundary.  Reservations a full block serves, or that
// the current block already holds, or that no heap could hold, change nothing.
TEST_F(StorageTest, ReservedRunServesTheRequestsThatFollow) {
    struct Row {
        const char* name;
        unsigned flags;
        std::size_t words;
        std::size_t dirtyLarge;   // a large block of this many words filled and freed first, or 0
        bool hugeBoundary;
    } rows[] = {
        {"run from the heap", 0, 5000, 0, false},
        {"huge run", 0, 600000, 0, true},
        {"huge run, not zeroed", STORAGE_NOZERO, 300000, 0, true},
        {"run in a freed large block", 0, 600000, 700000, false},
    };
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OwnedArea holder(STORAGE_NOZERO, "holder");
        takeSpareLargeAway(holder.get());
        const DagWord* dirty = nullptr;
        if (r.dirtyLarge) {
            OwnedArea old(0, "old");
            DagWord* p = dag_alloc(old.get(), r.dirtyLarge);
            std::fill(p, p + r.dirtyLarge, DagWord{0xdeadbeef});
            dirty = p - 1;
        }
        OwnedArea area(r.flags, "t");
        DagWord* before = dag_alloc(area.get(), 3);
        storage_reserve(area.get(), r.words);
        DagWord* run = area.get()->smallChain;
        ASSERT_NE(run, before - 1);
        EXPECT_EQ(reinterpret_cast<DagWord*>(run[0]), before - 1);
        EXPECT_EQ(area.get()->blockSize, r.words);
        if (dirty) {
            EXPECT_EQ(run, dirty);
        }
        if (r.hugeBoundary) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(run - 1) % kHugePage, 0u);
        }
        storage_reserve(area.get(), r.words / 2);   // room enough: nothing changes
        EXPECT_EQ(area.get()->smallChain, run);
        // Requests of mixed sizes, two of them large, fill the run exactly.
        std::vector<std::size_t> sizes(10, 1);
        sizes.insert(sizes.end(), {700, 700});
        std::size_t planned = 1410;
        for (; planned + 40 <= r.words; planned += 40) sizes.push_back(40);
        sizes.resize(sizes.size() + (r.words - planned), 1);
        std::size_t offset = 0;
        for (std::size_t n : sizes) {
            DagWord* p = dag_alloc(area.get(), n);
            ASSERT_EQ(p, run + 1 + offset) << n << "-word request at " << offset;
            if ((r.flags & STORAGE_NOZERO) == 0) {
                for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0u) << "word " << offset + i;
            }
            offset += n;
        }
        EXPECT_EQ(area.get()->largeChain, nullptr);
        StorageExtents extents(area.get());
        EXPECT_TRUE(extents.holds(run + 1) && extents.holds(run + r.words));
        DagWord* next = dag_alloc(area.get(), 1);
        EXPECT_EQ(area.get()->blockSize, 1022u);
        EXPECT_EQ(next, area.get()->smallChain + 1);
        EXPECT_EQ(reinterpret_cast<DagWord*>(area.get()->smallChain[0]), run);
    }
    OwnedArea area(0, "t");
    DagWord* first = dag_alloc(area.get(), 1);
    for (std::size_t words : {std::size_t{100}, std::size_t{1022}, SIZE_MAX / 32, SIZE_MAX / 8, SIZE_MAX}) {
        storage_reserve(area.get(), words);
        EXPECT_EQ(area.get()->smallChain, first - 1) << words;
    }
    EXPECT_EQ(mem_out_of_memory(), 0);
    EXPECT_EQ(dag_alloc(area.get(), 1), first + 1);
}

// An exact first block: a fresh area's requests of the reserved total fill it word for word,
// zeroed unless the area says not, and the next request opens a block the usual way.  An area
// that already has a small block, an empty reservation and one past a full block change
// nothing.
TEST_F(StorageTest, AnExactFirstBlockHoldsWhatWasReservedAndNoMore) {
    struct Row {
        const char* name;
        unsigned flags;
        std::vector<std::size_t> requests;
    } rows[] = {
        {"one word", 0, {1}},
        {"a small copy", 0, {3, 2, 5, 3, 4}},
        {"not zeroed", STORAGE_NOZERO, {7, 1, 9}},
        {"a full block", 0, {400, 400, 222}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::size_t total = 0;
        for (std::size_t n : r.requests) total += n;
        {   // The block comes dirty from the pool or the heap when it can.
            OwnedArea dirty(0, "dirty");
            DagWord* p = dag_alloc(dirty.get(), total);
            std::fill(p, p + total, DagWord{0xdeadbeef});
        }
        OwnedArea area(r.flags, "t");
        storage_reserve_exact(area.get(), total);
        DagWord* block = area.get()->smallChain;
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(area.get()->blockSize, total);
        std::size_t offset = 0;
        for (std::size_t n : r.requests) {
            DagWord* p = dag_alloc(area.get(), n);
            ASSERT_EQ(p, block + 1 + offset) << n << "-word request at " << offset;
            if ((r.flags & STORAGE_NOZERO) == 0) {
                for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0u) << "word " << offset + i;
            }
            offset += n;
        }
        EXPECT_EQ(area.get()->smallChain, block) << "one block for the whole reservation";
        DagWord* next = dag_alloc(area.get(), 1);
        EXPECT_NE(area.get()->smallChain, block);
        EXPECT_EQ(next, area.get()->smallChain + 1);
        EXPECT_EQ(reinterpret_cast<DagWord*>(area.get()->smallChain[0]), block);
    }
    OwnedArea used(0, "t");
    DagWord* first = dag_alloc(used.get(), 1);
    for (std::size_t words : {std::size_t{0}, std::size_t{5}, std::size_t{1023}}) {
        storage_reserve_exact(used.get(), words);
        EXPECT_EQ(used.get()->smallChain, first - 1) << words;
    }
    OwnedArea fresh(0, "t");
    for (std::size_t words : {std::size_t{0}, std::size_t{1023}}) {
        storage_reserve_exact(fresh.get(), words);
        EXPECT_EQ(fresh.get()->smallChain, nullptr) << words;
    }
}

TEST_F(StorageTest, ExtentsCoverSmallAndLargeBlocksOnly) {
    OwnedArea area(0, "t");
    DagWord* small = dag_alloc(area.get(), 5);
    DagWord* large = dag_alloc(area.get(), 3000);
    OwnedArea elsewhere(0, "u");
    DagWord* outside = dag_alloc(elsewhere.get(), 5);
    StorageExtents extents(area.get());
    struct Row {
        const char* name;
        const DagWord* p;
        bool expected;
    } rows[] = {
        {"small block", small, true},           {"end of the small request", small + 4, true},
        {"large block start", large, true},     {"large block end", large + 2999, true},
        {"another area", outside, false},       {"null", nullptr, false},
    };
    for (const Row& r : rows) EXPECT_EQ(extents.holds(r.p), r.expected) << r.name;
    EXPECT_FALSE(StorageExtents(elsewhere.get()).holds(small));
}

}  // namespace

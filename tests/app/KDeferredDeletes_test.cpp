// The deferred-deletion queue: order, deletions queued while the queue is flushed, growth.
#include "app/KDeferredDeletes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the order in which objects go; one of them queues another as it goes.
struct Tracked {
    Tracked(KDeferredDeletes& queue, std::vector<int>& log, int id, bool queueAnother = false)
        : queue_(queue), log_(log), id_(id), another_(queueAnother) {}
    virtual ~Tracked() {
        log_.push_back(id_);
        if (another_) queue_.deleteLater(new Tracked(queue_, log_, 1000 + id_));
    }
    KDeferredDeletes& queue_;
    std::vector<int>& log_;
    int id_;
    bool another_;
};

TEST(DeferredDeletes, GoLastFirstInAListGrowingBy32) {
    std::vector<int> log;
    KDeferredDeletes queue;
    for (int i = 0; i < 40; ++i) queue.deleteLater(new Tracked(queue, log, i, i == 0));
    queue.deleteLater(static_cast<Tracked*>(nullptr));
    EXPECT_EQ(queue.count(), 40u) << "null is not queued";
    EXPECT_EQ(queue.capacity() % KDeferredDeletes::kGrowthStep, 0u);
    EXPECT_GE(queue.capacity(), 40u);
    queue.flush();
    std::vector<int> expected;
    for (int i = 39; i >= 0; --i) expected.push_back(i);
    expected.push_back(1000);   // queued by the last one deleted, deleted in the same flush
    EXPECT_EQ(log, expected);
    EXPECT_EQ(queue.count(), 0u);
}

TEST(DeferredDeletes, WhatIsLeftGoesWithTheQueue) {
    std::vector<int> log;
    {
        KDeferredDeletes queue;
        queue.deleteLater(new Tracked(queue, log, 1));
        queue.deleteLater(new Tracked(queue, log, 2, true));
        EXPECT_EQ(log, std::vector<int>{});
    }
    EXPECT_EQ(log, (std::vector<int>{2, 1002, 1}));
}

}  // namespace

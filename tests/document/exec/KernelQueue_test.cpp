// The execution queue's rules.

#include "document/exec/KernelQueue.h"

#include "document/tree/OutputSink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sinks are only compared by address here.
struct NoSink : OutputSink {
    void resetOutput() override {}
    bool output(Dag, int) override { return true; }
    bool newTextInputRegion() override { return false; }
};
// Two separate objects give the two addresses that tell one run's sink from the other's.
NoSink sinkE, sinkF;
OutputSink* const E = &sinkE;
OutputSink* const F = &sinkF;

// "B", "S<terminated>", "E" for each node from the front, with the sink as e/f.
std::string drain(KernelQueue& q) {
    // Reads the front entry and pops it until the queue is empty, so the caller's queue is used up
    // and a test can drain it only once.
    std::string s;
    while (!q.isEmpty()) {
        // Any sink other than E prints as f, a null one included.
        s += q.frontSink() == E ? 'e' : 'f';
        // Both markers are tested before the terminated flag, because the last branch prints S0 or
        // S1 for whatever reaches it.
        if (q.frontIsBegin()) s += 'B';
        else if (q.frontIsEnd()) s += 'E';
        else s += q.frontTerminated() ? "S1" : "S0";
        s += ' ';
        q.pop();
    }
    return s;
}

TEST(KernelQueue, RunsInOrder) {
    KernelQueue q;
    Dag s1 = dag_of_int(1), s2 = dag_of_int(2);
    q.pushBegin(E);
    q.pushStatement(E, s1, true);
    q.pushStatement(E, s2, false);
    q.pushEnd(E);
    q.pushBegin(F);
    q.pushStatement(F, s1, true);
    q.pushEnd(F);
    // Markers count as entries: two begins, three statements and two ends make 7.
    EXPECT_EQ(q.size(), 7u);
    EXPECT_TRUE(q.frontIsBegin());
    q.pop();
    EXPECT_EQ(q.frontStatement(), s1);   // a DONE pops exactly one
    q.pop();
    EXPECT_EQ(q.frontStatement(), s2);
    // Two pops have removed E's begin marker and s1, so the text starts at s2, pushed with false
    // and shown as eS0.
    EXPECT_EQ(drain(q), "eS0 eE fB fS1 fE ");
}

TEST(KernelQueue, PushRules) {
    struct Case {
        const char* name;
        void (*build)(KernelQueue&);
        const char* expected;
    };
    // Each expected text is the whole queue after build, so a refused push shows as a missing
    // entry while the earlier ones stay. An end marker needs a statement before it: begin then end
    // leaves just "eB ".
    const Case cases[] = {
        {"statement on empty queue", [](KernelQueue& q) { q.pushStatement(E, dag_NULL, true); }, ""},
        {"statement after end marker",
         [](KernelQueue& q) {
             // The end marker closes the run, so the fourth push is dropped although its sink is
             // the same.
             q.pushBegin(E);
             q.pushStatement(E, dag_NULL, true);
             q.pushEnd(E);
             q.pushStatement(E, dag_NULL, true);
         },
         "eB eS1 eE "},
        {"statement of another sink", [](KernelQueue& q) { q.pushBegin(E); q.pushStatement(F, dag_NULL, true); }, "eB "},
        {"end of empty run", [](KernelQueue& q) { q.pushBegin(E); q.pushEnd(E); }, "eB "},
        {"end of another sink", [](KernelQueue& q) { q.pushBegin(E); q.pushStatement(E, dag_NULL, false); q.pushEnd(F); }, "eB eS0 "},
        {"end on empty queue", [](KernelQueue& q) { q.pushEnd(E); }, ""},
    };
    for (const auto& c : cases) {
        KernelQueue q;
        c.build(q);
        EXPECT_EQ(drain(q), c.expected) << c.name;
    }
}

TEST(KernelQueue, DropLast) {
    struct Case {
        std::size_t drop;
        const char* expected;
    };
    // The queue holds three entries before the drop, so 3 empties it exactly and 5 asks for more
    // than there is, with the same result.
    const Case cases[] = {{0, "eB eS1 eS0 "}, {1, "eB eS1 "}, {2, "eB "}, {3, ""}, {5, ""}};
    for (const auto& c : cases) {
        KernelQueue q;
        q.pushBegin(E);
        q.pushStatement(E, dag_NULL, true);
        q.pushStatement(E, dag_NULL, false);
        q.dropLast(c.drop);
        // The tail is right after the drop: a new statement joins only an open run.
        q.pushStatement(E, dag_of_int(9), true);
        std::string expected = c.expected;
        // Dropping 2 leaves the begin marker, whose run is still open, so the new statement gives
        // "eB eS1 ". After 3 or 5 no run is left and the push is refused, so the expected text
        // stays empty.
        if (!expected.empty()) expected += "eS1 ";
        EXPECT_EQ(drain(q), expected) << c.drop;
    }
}

TEST(KernelQueue, EmptyQueueAnswers) {
    KernelQueue q;
    EXPECT_TRUE(q.isEmpty());
    // With no entry at the front, the accessors answer null or false, so callers may ask before
    // checking isEmpty.
    EXPECT_EQ(q.frontSink(), nullptr);
    EXPECT_EQ(q.frontStatement(), nullptr);
    EXPECT_FALSE(q.frontTerminated());
    EXPECT_FALSE(q.frontIsBegin());
    EXPECT_FALSE(q.frontIsEnd());
    q.pop();   // nothing happens
    EXPECT_TRUE(q.isEmpty());
}

}  // namespace

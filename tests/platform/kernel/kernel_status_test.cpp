// The kernel's STATUS figures: the period read from KELVO_STATUS_PERIOD, the shape of the reply,
// when it is sent (from the poll while a statement runs, before DONE after a long statement,
// never for a statement shorter than the period), and the processor seconds adding up over
// statements.  A statement's length is counted in polls of the test's own poll callback, so no
// case depends on how fast the machine is.
#include "kkernel_test_support.h"

#include <stdlib.h>

#include <chrono>

#include "platform/kernel/kernel_status.h"

using namespace kernel_test;

namespace {

// KELVO_STATUS_PERIOD for the life of the object.
class StatusPeriod {
public:
    explicit StatusPeriod(const char* value) {
        const char* old = ::getenv("KELVO_STATUS_PERIOD");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        if (value) ::setenv("KELVO_STATUS_PERIOD", value, 1);
        else ::unsetenv("KELVO_STATUS_PERIOD");
    }
    ~StatusPeriod() {
        if (hadOld_) ::setenv("KELVO_STATUS_PERIOD", old_.c_str(), 1);
        else ::unsetenv("KELVO_STATUS_PERIOD");
    }
    StatusPeriod(const StatusPeriod&) = delete;
    StatusPeriod& operator=(const StatusPeriod&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

TEST(KernelStatusPeriod, ReadFromTheEnvironmentText) {
    using std::chrono::milliseconds;
    struct Row {
        const char* text;
        milliseconds period;
    } rows[] = {
        {nullptr, KERNEL_STATUS_DEFAULT_PERIOD}, {"", KERNEL_STATUS_DEFAULT_PERIOD},
        {"0", milliseconds(0)},                  {"250", milliseconds(250)},
        {"1000000000", milliseconds(1000000000)}, {"1000000001", KERNEL_STATUS_DEFAULT_PERIOD},
        {"-1", KERNEL_STATUS_DEFAULT_PERIOD},    {"12x", KERNEL_STATUS_DEFAULT_PERIOD},
        {"x", KERNEL_STATUS_DEFAULT_PERIOD},     {"99999999999999999999999", KERNEL_STATUS_DEFAULT_PERIOD},
    };
    for (const Row& r : rows)
        EXPECT_EQ(kernel_status_period_of(r.text).count(), r.period.count()) << (r.text ? r.text : "(unset)");
}

// The figures of one STATUS reply's dump: INTPOS peak, INTPOS words, FLOAT(ms, -3).
struct Figures {
    double peakWords = -1;
    double words = -1;
    double seconds = -1;
};

Figures figuresOf(const Recorder& rec, std::size_t i) {
    Figures f;
    EXPECT_LT(i, rec.statuses.size());
    if (i >= rec.statuses.size()) return f;
    // Parse the printed sequence "peak, words, seconds".
    const std::string& p = rec.statuses[i].printed;
    EXPECT_EQ(std::sscanf(p.c_str(), "%lf, %lf, %lf", &f.peakWords, &f.words, &f.seconds), 3) << p;
    return f;
}

class KernelStatusTest : public KernelTest {};

TEST_F(KernelStatusTest, TheReplyHoldsMemoryInWordsAndSecondsToTheMillisecond) {
    StatusPeriod period("0");
    Recorder rec = run("1 + 1;");
    // Before every DONE at the period 0; the other replies are as without figures.
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"RESULT", "DONE"}));
    ASSERT_EQ(rec.statuses.size(), 1u);
    EXPECT_EQ(rec.statuses[0].args.rfind("EXPSEQ(", 0), 0u) << rec.statuses[0].args;
    EXPECT_NE(rec.statuses[0].args.find("FLOAT("), std::string::npos) << rec.statuses[0].args;
    EXPECT_NE(rec.statuses[0].args.find(",-3))"), std::string::npos) << "seconds to the millisecond: "
                                                                       << rec.statuses[0].args;
    Figures f = figuresOf(rec, 0);
    EXPECT_GT(f.words, 0) << "a running process holds memory";
    EXPECT_GE(f.peakWords, f.words);
    EXPECT_GE(f.seconds, 0);
}

// A loop that the test's poll callback stops at its fifth poll: at least four polls of a
// statement that ran for as many poll intervals.
TEST_F(KernelStatusTest, SentFromThePollWhileAStatementRunsAndBeforeDone) {
    struct Row {
        const char* name;
        const char* period;
        bool fromPolls;   // a STATUS at each poll (the period is shorter than the poll interval)
        bool atEnd;       // one before DONE
    } rows[] = {
        {"a period of 1 ms", "1", true, true},
        {"a period longer than any test", "1000000000", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StatusPeriod period(r.period);
        Recorder rec;
        rec.interruptAfterPolls = 4;
        rec = run("for i do x := i od:", rec);
        EXPECT_EQ(rec.streams(), (std::vector<std::string>{"INTR", "DONE"}));
        EXPECT_EQ(rec.polls, 5);
        // Polls 1 to 4 answered zero and each sent one; the fifth interrupts before it could.
        const std::size_t expected = (r.fromPolls ? 4u : 0u) + (r.atEnd ? 1u : 0u);
        EXPECT_EQ(rec.statuses.size(), expected);
        for (std::size_t i = 1; i < rec.statuses.size(); ++i)
            EXPECT_GE(figuresOf(rec, i).seconds, figuresOf(rec, i - 1).seconds) << "the seconds never go back";
    }
}

// The default period keeps ordinary statements free of figures.
TEST_F(KernelStatusTest, ShortStatementsSendNoneByDefault) {
    StatusPeriod period(nullptr);
    for (const char* text : {"1 + 1;", "f := x -> x^2: f(3);", "expand((a + b)^3);"}) {
        Recorder rec = run(text);
        EXPECT_TRUE(rec.statuses.empty()) << text;
        EXPECT_EQ(rec.streams().back(), "DONE") << text;
    }
}

// The seconds are the kernel's since it started: they add up over statements and start again
// with a new kernel.
TEST_F(KernelStatusTest, SecondsAddUpOverStatementsAndStartAgainWithTheKernel) {
    StatusPeriod period("0");
    Recorder busy;
    busy.interruptAfterPolls = 4;
    busy = run("for i do x := i od:", busy);
    ASSERT_FALSE(busy.statuses.empty());
    const double afterLoop = figuresOf(busy, busy.statuses.size() - 1).seconds;
    Recorder next = run("1;");
    ASSERT_EQ(next.statuses.size(), 1u);
    EXPECT_GE(figuresOf(next, 0).seconds, afterLoop);
    kernel_stop();
    char prog[] = "kernel";
    char* argv[] = {prog, nullptr};
    ASSERT_EQ(kernel_start(1, argv), nullptr);
    Recorder fresh = run("1;");
    ASSERT_EQ(fresh.statuses.size(), 1u);
    EXPECT_LE(figuresOf(fresh, 0).seconds, figuresOf(next, 0).seconds);
}

}  // namespace

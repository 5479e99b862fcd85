#pragma once
// KKernelPoller: the kernel poll.  It drives each quiet evaluator of the one evaluator list
// (the frame's document host's WorksheetHost::evaluators, handed over with setEvaluators; none
// until then) whenever work comes, and every 18 ms while a kernel has work (see 7 below): sends
// the kernel options and runs the start-up
// statement of a new session once its document is shown, runs a document's execution queue
// while its session is idle, reads and dispatches the replies of a kernel server, and reports
// a dead kernel.  The main frame owns one and starts it.
//
// Invariants of the poll:
//   1. No evaluator is deleted, and no window closed, while the pass walks the list: closes
//      (the kernel's STOP, a dead kernel) are collected during the pass and done after it, on
//      a copy of the list, each checked against the list again.
//   2. A reply is dispatched through the document's kernelReplyCallback (one reply step,
//      WorksheetDocument::answerReply), whose guard reports an error in a handler and interrupts
//      the statement: nothing escapes to the event loop.  An evaluator a handler ended gets no
//      answer, and a document already inside a reply step (a poll that runs from the events
//      its handler serves) is skipped: the server waits for that step's answer, and a second
//      reader would answer the same reply twice and leave the pipe out of step.
//   3. A dead kernel is reported once ("Kernel %sfailure:\n%s", its texts taken before anything
//      is closed); its document is drained (drainAfterDeadLink); its window is offered the
//      ordinary close question, and the evaluator leaves the list once.  A window the user
//      keeps stays open without a kernel.  An idle kernel server is watched too: the end of its
//      result pipe (the server exited or was killed) is a dead kernel at once, not at the next
//      statement.
//   4. After the kernel's STOP, the window is closed once through the ordinary close question
//      (a modified worksheet is offered for saving); a window the user keeps is not asked again.
//   5. A kernel server's reply does not wait for the next tick: the read end of each server
//      link is watched, and a readable link runs the poll at once.  A watch whose poll read
//      nothing while its pipe stays readable rests until the next tick (no busy loop); a
//      watch or tick that comes while a poll runs (a nested event loop) starts no pass.  A
//      poll that stops with work left continues at once after the pending events, so that
//      neither a buffered reply nor the end of a region waits for a tick.
//   6. A statement that ends within a poll lets the next queued statement start in the same
//      poll: running a queue that started a statement is progress, as a reply read is.  A poll
//      that has made progress and finds a kernel server still computing its statement waits for
//      the reply within its budget instead of ending.  A poll stops after its work budget (a few
//      milliseconds) with work left, so that the frame answers input between the slices of a
//      long Execute Worksheet.
//   7. The periodic tick runs only while a kernel has work: a wake (a window opened, a queue
//      that got statements) runs a poll once the pending events have, a poll that ends with
//      work left starts the tick, and the tick stops at the end of a poll that finds every
//      session started, every link idle, every queue empty, no document computing or closing,
//      no empty worksheet waiting for its first input and no watch resting.  An idle program
//      runs no poll at all; a link watch (a server that ends or writes) and the next wake start
//      one.
//
// Ownership: the poller owns its two timers, the link watches and the dead evaluators that no
// document owns (orphans); the evaluator list belongs to the worksheet host.

#include <chrono>
#include <memory>
#include <sys/types.h>
#include <vector>

class DescriptorWatch;
class QuietEvaluator;
class Timer;
class WorksheetDocument;

class KKernelPoller {
public:
    static constexpr unsigned kPollIntervalMs = 18;
    static constexpr int kPollPassLimit = 1000;
    static constexpr unsigned kWorkBudgetMs = 8;

    KKernelPoller();
    ~KKernelPoller();
    KKernelPoller(const KKernelPoller&) = delete;
    KKernelPoller& operator=(const KKernelPoller&) = delete;

    // Lets the poll run: a first poll follows once the pending events have run, and the ticks
    // run while a kernel has work.
    void start();
    // Stops the ticks and the continuation until the next start.
    void stop();
    // Work came for a kernel (a window opened, a document queued statements): a poll runs as
    // soon as the pending events have, instead of at the next tick, and the ticks run until no
    // kernel has work.  A wake while a poll runs starts no second one: the poll sees the work
    // itself.
    void wake();
    // Whether a kernel has work for the poll (rule 7).
    bool kernelsHaveWork() const;

    // One poll (see the opening comment).
    void pollKernels();
    // The deepest nesting of pollKernels seen so far (1 when a pass never started inside
    // another).
    int deepestPollNesting() const { return deepestPoll_; }
    // How many times pollKernels has run, and the poll timer (a test stops it to show that
    // replies arrive through the link watches alone).
    long pollCount() const { return pollCount_; }
    Timer& pollTimer();
    // How long one poll may keep starting statements and reading replies before it leaves the
    // rest to its continuation (milliseconds).
    void setWorkBudgetMs(unsigned ms) { workBudgetMs_ = ms; }

    // The evaluator list the poll walks (null: none); it stays the owner's.
    void setEvaluators(std::vector<QuietEvaluator*>* list) { evaluators_ = list; }
    // The list the poll walks; an empty one while none was handed over.
    std::vector<QuietEvaluator*>& evaluators() { return evaluators_ ? *evaluators_ : noEvaluators_; }
    const std::vector<QuietEvaluator*>& evaluators() const { return evaluators_ ? *evaluators_ : noEvaluators_; }

    // Drops every link watch (before the links go).
    void dropLinkWatches();
    // The dead evaluators no document owns, handed over (the caller deletes them).
    std::vector<QuietEvaluator*> takeOrphans();
    // The process ids of the kernel servers of the evaluators and orphans that are left.
    std::vector<pid_t> serverPids() const;

private:
    class PollTimer;
    // The watch over one kernel server's result pipe: a copy of its descriptor (so the watch
    // never sees a descriptor the link closed or another link reuses) and the pipe's identity.
    struct LinkWatch {
        QuietEvaluator* evaluator = nullptr;
        const void* link = nullptr;
        int fd = -1;
        unsigned long long inode = 0;
        bool resting = false;   // read nothing when it last ran: waits for the next tick
        std::unique_ptr<DescriptorWatch> watch;
        LinkWatch() = default;
        LinkWatch(const LinkWatch&) = delete;
        LinkWatch& operator=(const LinkWatch&) = delete;
        ~LinkWatch();
    };
    void pollOnTimer();
    void pollOnLink(LinkWatch* watch);
    // Waits, until the work budget's end at most, for a reply of a kernel server that is
    // running a statement of its worksheet's; false when none is or none answered in time.
    bool waitForServerReply(std::chrono::steady_clock::time_point budgetEnd);
    // Brings the watches in line with the server links of the evaluator list.
    void watchLinks();
    void reportDeadKernel(QuietEvaluator* evaluator);
    // Closes the window of a document through its close question; false when it stays.
    static bool closeDocumentWindow(WorksheetDocument* document);

    std::unique_ptr<PollTimer> pollTimer_;
    // A poll that stopped with work left (pending input, the work budget or the pass limit
    // after a pass that made progress: a reply already read into a link's buffer, whose pipe
    // then wakes no watch, or a document gone idle that has still to run its queue) continues
    // from this single-shot timer once the pending events have run.
    std::unique_ptr<PollTimer> continueTimer_;
    // Dead evaluators that no document owns.
    std::vector<QuietEvaluator*> orphans_;
    std::vector<QuietEvaluator*>* evaluators_ = nullptr;
    std::vector<QuietEvaluator*> noEvaluators_;   // stays empty
    int pollDepth_ = 0;
    int deepestPoll_ = 0;
    long pollCount_ = 0;
    long repliesRead_ = 0;
    unsigned workBudgetMs_ = kWorkBudgetMs;
    std::vector<std::unique_ptr<LinkWatch>> linkWatches_;
    // Watches whose links have gone, deleted once no watch handler runs.
    std::vector<std::unique_ptr<LinkWatch>> retiredWatches_;
    int linkHandlerDepth_ = 0;
    bool started_ = false;
};

// The kernel poll (rules in KKernelPoller.h).
#include "app/KKernelPoller.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/KDocFrame.h"
#include "app/KWorksheetWindow.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/session_start.h"
#include "kernel_link/KKernelSession.h"
#include "kernel_link/KL_PipeServer.h"
#include "platform/gui/Application.h"
#include "platform/gui/DescriptorWatch.h"
#include "platform/os/proc.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

constexpr uint16_t kPendingInputMask = 31;

bool listed(const std::vector<QuietEvaluator*>& list, const QuietEvaluator* e) {
    return std::find(list.begin(), list.end(), e) != list.end();
}

// An evaluator whose reply step runs, and the list it must still be in to get its answer.
struct ListedEvaluator {
    const std::vector<QuietEvaluator*>& list;
    const QuietEvaluator* evaluator;
};
bool stillListed(void* context) {
    auto* listedEvaluator = static_cast<const ListedEvaluator*>(context);
    return listed(listedEvaluator->list, listedEvaluator->evaluator);
}

KWorksheetWindow* windowOf(const WorksheetDocument* document) {
    for (KWorksheetWindow* w : KWorksheetWindow::all())
        if (w->document() == document) return w;
    return nullptr;
}

// Whether a read of the descriptor would return at once (bytes, its end, or an error).
bool stillReadable(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    return proc_poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The identity of an open descriptor's file (0 when it cannot be read).
unsigned long long inodeOf(int fd) {
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
    return static_cast<unsigned long long>(st.st_ino);
}

KL_PipeServer* serverLinkOf(QuietEvaluator* e) {
    KKernelSession* session = e->session();
    auto* server = session ? dynamic_cast<KL_PipeServer*>(session->link) : nullptr;
    if (!server || server->state() == KL_DEAD || server->resultDescriptor() < 0) return nullptr;
    return server;
}

void addPid(std::vector<pid_t>& pids, QuietEvaluator* e) {
    if (auto* server = dynamic_cast<KL_PipeServer*>(e->session()->link))
        if (server->serverPid() > 0) pids.push_back(server->serverPid());
}

// The timer's and the watches' handlers are boundaries: nothing may reach the event loop.  An
// error is reported as running out of memory during a calculation.
template <class F>
void guardedCalculation(F&& f) {
    try {
        ErrorGuard guard;
        f();
    } catch (...) {
        try {
            reportOutOfMemory("calculation");
        } catch (...) {
        }
    }
}

}  // namespace

class KKernelPoller::PollTimer : public Timer {
public:
    explicit PollTimer(KKernelPoller* poller) : poller_(poller) {}
    void Timeout() override { poller_->pollOnTimer(); }

private:
    KKernelPoller* poller_;
};

KKernelPoller::KKernelPoller() {
    pollTimer_ = std::make_unique<PollTimer>(this);
    continueTimer_ = std::make_unique<PollTimer>(this);
    continueTimer_->setRepeat(false);
    continueTimer_->setTimeout(0);
}

KKernelPoller::~KKernelPoller() {
    stop();
    dropLinkWatches();
}

void KKernelPoller::start() {
    started_ = true;
    pollTimer_->setRepeat(true);
    pollTimer_->setTimeout(kPollIntervalMs);
    wake();
}

void KKernelPoller::stop() {
    started_ = false;
    pollTimer_->stop();
    continueTimer_->stop();
}

void KKernelPoller::wake() {
    // The poll that follows starts the ticks when a kernel has work; a poll running now sees
    // the work itself and decides at its end.
    if (!started_) return;
    if (pollDepth_ == 0 && !continueTimer_->isActive()) continueTimer_->start();
}

bool KKernelPoller::kernelsHaveWork() const {
    if (std::any_of(linkWatches_.begin(), linkWatches_.end(),
                    [](const std::unique_ptr<LinkWatch>& w) { return w->resting; }))
        return true;
    for (QuietEvaluator* e : evaluators()) {
        KKernelSession* session = e->session();
        if (!session->argumentsSent || e->poll() != KL_IDLE) return true;
        if (auto* doc = worksheetOf(e->document()); doc && doc->hasKernelWork()) return true;
    }
    return false;
}

Timer& KKernelPoller::pollTimer() { return *pollTimer_; }

std::vector<QuietEvaluator*> KKernelPoller::takeOrphans() {
    std::vector<QuietEvaluator*> out;
    out.swap(orphans_);
    return out;
}

std::vector<pid_t> KKernelPoller::serverPids() const {
    std::vector<pid_t> pids;
    for (QuietEvaluator* e : evaluators()) addPid(pids, e);
    for (QuietEvaluator* e : orphans_) addPid(pids, e);
    return pids;
}

void KKernelPoller::pollKernels() {
    struct Depth {
        KKernelPoller* p;
        explicit Depth(KKernelPoller* poller) : p(poller) { p->deepestPoll_ = std::max(p->deepestPoll_, ++p->pollDepth_); }
        ~Depth() { --p->pollDepth_; }
    } depth(this);
    ++pollCount_;
    const auto budgetEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(workBudgetMs_);
    // Set when the poll stops with work left: a pass that made progress was the last one, so
    // a reply may wait in a link's buffer or a document that went idle still has to run its
    // queue (the end of a region, the next statement).  No pipe wakes a watch for that.
    bool workLeft = false;
    guardedCalculation([this, &workLeft, budgetEnd] {
        std::vector<QuietEvaluator*>& list = evaluators();
        bool workDone = false;   // a pass of this poll has made progress
        for (int pass = 0; pass < kPollPassLimit; ++pass) {
            bool progressed = false;
            bool deadSeen = false;
            std::vector<WorksheetDocument*> toClose;
            // One step for each evaluator.  The walk is over a copy: a handler may end
            // documents (and with them evaluators); an entry gone from the list is skipped.
            const std::vector<QuietEvaluator*> snapshot = list;
            for (QuietEvaluator* e : snapshot) {
                if (!listed(list, e)) continue;
                auto* doc = worksheetOf(e->document());
                // A document inside a reply step is served by that step (rule 2).
                if (!doc || doc->answeringReply()) continue;
                // The document outlives this step, even when a handler asks for its end.
                WorksheetDocument::HandlerScope scope(doc);
                KKernelSession* session = e->session();
                if (!session->argumentsSent) e->getServerStatus();
                // An idle server is asked about its pipe as well: the end of it (the server has
                // gone) makes the link dead now rather than at the next statement.
                KL_Link* link = session->link;
                if (session->argumentsSent && link->state() == KL_IDLE && !link->inProcess()) link->getServerStatus();
                const int state = e->poll();
                if (state == KL_DEAD) deadSeen = true;
                if (state == KL_IDLE) {
                    if (!session->argumentsSent) {
                        // A session starts once its document is shown.
                        if (doc->activeCaret()) {
                            sendSessionArguments(*e);
                            doc->startSession();
                        }
                    } else if (session->currentEvaluator == e || session->currentEvaluator == nullptr) {
                        const long started = doc->statementsStarted();
                        doc->runQueue();
                        // A started statement is progress: the next one may follow in this poll.
                        if (doc->statementsStarted() != started) progressed = true;
                        if (doc->stopped && !doc->closeDeclined && session->currentEvaluator == nullptr &&
                            std::find(toClose.begin(), toClose.end(), doc) == toClose.end())
                            toClose.push_back(doc);
                    }
                } else if (state == KL_RESULT_READY && session->currentEvaluator == e) {
                    progressed = true;
                    ++repliesRead_;
                    ListedEvaluator kept{list, e};
                    doc->answerReply(session->link, stillListed, &kept);
                }
            }
            // Dead kernels, each reported once.
            while (deadSeen) {
                deadSeen = false;
                QuietEvaluator* dead = nullptr;
                for (QuietEvaluator* e : list)
                    if (e->poll() == KL_DEAD) {
                        dead = e;
                        break;
                    }
                if (!dead) break;
                deadSeen = true;
                reportDeadKernel(dead);
                if (auto* doc = worksheetOf(dead->document()))
                    if (windowOf(doc) && std::find(toClose.begin(), toClose.end(), doc) == toClose.end())
                        toClose.push_back(doc);
            }
            // The closes of this pass, each through the window's close question.
            for (WorksheetDocument* doc : toClose)
                if (windowOf(doc) && !closeDocumentWindow(doc)) doc->closeDeclined = true;
            // A pass that made no progress ends the poll, unless the poll has started or
            // answered something before and a server is still computing its statement: its
            // reply is waited for within the work budget, so that a run of short statements
            // goes on without a trip through the event loop (and a repaint) per statement.
            // Pending input or a spent work budget ends the poll with work left.
            if (!progressed && !(workDone && waitForServerReply(budgetEnd))) return;
            workDone = true;
            if (Application::hasPendingInput(kPendingInputMask) || std::chrono::steady_clock::now() >= budgetEnd) {
                workLeft = true;
                return;
            }
        }
        workLeft = true;   // the pass limit
    });
    if (pollDepth_ != 1) return;
    // The links this poll leaves are watched, so that their next replies start the next poll;
    // work left continues once the pending events have run, without waiting for a tick.
    guardedCalculation([this] { watchLinks(); });
    if (workLeft && !continueTimer_->isActive()) continueTimer_->start();
    // The ticks stop once no kernel has work (rule 7); the next wake starts them again.
    bool work = true;
    guardedCalculation([this, &work] { work = kernelsHaveWork(); });
    if (!work) pollTimer_->stop();
    else if (started_ && !pollTimer_->isActive()) pollTimer_->start();
}

bool KKernelPoller::waitForServerReply(std::chrono::steady_clock::time_point budgetEnd) {
    std::vector<struct pollfd> busy;
    for (QuietEvaluator* e : evaluators()) {
        KL_PipeServer* server = serverLinkOf(e);
        if (server && server->state() == KL_BUSY && e->session()->currentEvaluator == e)
            busy.push_back({server->resultDescriptor(), POLLIN, 0});
    }
    if (busy.empty()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(budgetEnd - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    return proc_poll(busy.data(), static_cast<int>(busy.size()), static_cast<int>(left.count())) > 0;
}

void KKernelPoller::pollOnTimer() {
    if (pollDepth_ > 0) return;   // a nested event loop inside a poll starts no pass
    for (const std::unique_ptr<LinkWatch>& w : linkWatches_) w->resting = false;
    pollKernels();
}

void KKernelPoller::pollOnLink(LinkWatch* watch) {
    if (pollDepth_ > 0) {
        // Inside a poll: the outer poll arms the watch again when it ends.
        watch->watch->setEnabled(false);
        return;
    }
    ++linkHandlerDepth_;
    const long before = repliesRead_;
    pollKernels();
    --linkHandlerDepth_;
    // Still readable though the poll read nothing (a reply it does not take yet, or the end of
    // a link): the watch rests until the next tick instead of waking the loop again at once.
    // A watch whose bytes another poll took before it ran (its wake-up came late) sees an
    // empty pipe and stays armed: resting there would leave the next reply to the tick.
    if (repliesRead_ == before && watch->watch && stillReadable(watch->fd)) {
        watch->resting = true;
        watch->watch->setEnabled(false);
    }
}

KKernelPoller::LinkWatch::~LinkWatch() {
    watch.reset();
    if (fd >= 0) ::close(fd);
}

void KKernelPoller::watchLinks() {
    const std::vector<QuietEvaluator*>& list = evaluators();
    // A watch whose evaluator left the list, or whose link is another or gone, retires.
    for (auto it = linkWatches_.begin(); it != linkWatches_.end();) {
        LinkWatch& w = **it;
        KL_PipeServer* server = listed(list, w.evaluator) ? serverLinkOf(w.evaluator) : nullptr;
        if (server && server == w.link && inodeOf(server->resultDescriptor()) == w.inode) {
            if (w.watch->isEnabled() == w.resting) w.watch->setEnabled(!w.resting);
            ++it;
            continue;
        }
        w.watch->setEnabled(false);
        retiredWatches_.push_back(std::move(*it));
        it = linkWatches_.erase(it);
    }
    if (linkHandlerDepth_ == 0) retiredWatches_.clear();
    // Every other server link gets a watch.
    for (QuietEvaluator* e : list) {
        KL_PipeServer* server = serverLinkOf(e);
        if (!server) continue;
        const bool watched = std::any_of(linkWatches_.begin(), linkWatches_.end(),
                                         [e](const std::unique_ptr<LinkWatch>& w) { return w->evaluator == e; });
        if (watched) continue;
        auto w = std::make_unique<LinkWatch>();
        w->evaluator = e;
        w->link = server;
        w->fd = ::fcntl(server->resultDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (w->fd < 0) continue;   // no watch: the ticks still serve this link
        w->inode = inodeOf(w->fd);
        LinkWatch* raw = w.get();
        w->watch = std::make_unique<DescriptorWatch>(w->fd, [this, raw] { pollOnLink(raw); });
        linkWatches_.push_back(std::move(w));
    }
}

void KKernelPoller::dropLinkWatches() {
    for (std::unique_ptr<LinkWatch>& w : linkWatches_) {
        w->watch->setEnabled(false);
        retiredWatches_.push_back(std::move(w));
    }
    linkWatches_.clear();
    if (linkHandlerDepth_ == 0) retiredWatches_.clear();
}

// The texts come first: closing the window may delete the document and the evaluator.
void KKernelPoller::reportDeadKernel(QuietEvaluator* dead) {
    std::vector<QuietEvaluator*>& list = evaluators();
    auto* doc = worksheetOf(dead->document());
    const bool server = dead->linkType() != KL_LINK_DIRECT;
    const char* error = dead->errorText();
    std::string text = std::string("Kernel ") + (server ? "server " : "") + "failure:\n" + (error ? error : "");
    list.erase(std::remove(list.begin(), list.end(), dead), list.end());
    // A document deletes its own evaluator (the session it shares, and with it the in-process
    // kernel, goes with the last one); only an evaluator without a document is the poller's
    // to hand over.
    if (!doc) orphans_.push_back(dead);
    if (!doc || !doc->activeWorksheetWindow()) return;   // nobody to tell
    showMessage(text.c_str());
    doc->drainAfterDeadLink();
}

bool KKernelPoller::closeDocumentWindow(WorksheetDocument* document) {
    KWorksheetWindow* window = windowOf(document);
    if (!window) return true;
    if (KFrameAdaptor* adaptor = window->adaptor) return adaptor->closeFrame();
    return window->close();
}

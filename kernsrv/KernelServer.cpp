// The kernel server.

#include "kernsrv/KernelServer.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "kernel_link/kl_frame.h"
#include "kernel_link/kl_log.h"
#include "platform/os/proc.h"
#include "tovu/storage.h"

namespace {

KernelServer* theServer = nullptr;
std::atomic<int> stopRequested{0};
// The flush thread waits and writes, nothing more (sanitizer builds need room for themselves).
constexpr std::size_t FLUSH_STACK = 256 * 1024;

long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void on_sigterm(int) {
    if (stopRequested.exchange(1) != 0) ::_exit(3);
    KernelServer* s = theServer;
    if (s == nullptr) ::_exit(3);
    if (KL_Direct* k = s->kernel.load()) k->interrupt();
    if (s->client) s->client->wake();
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void ctrbrkHdlr(int) {
    KernelServer* s = theServer;
    if (s == nullptr) return;
    if (KL_Direct* k = s->kernel.load()) k->interrupt();
}

Dag kernsrv_query_handler(void*, Dag reply) {
    KernelServer* s = theServer;
    return s != nullptr ? s->relay(reply) : nullptr;
}

Dag KernelServer::relay(Dag reply) {
    // Only a reply that asks an answer waits for one; the others are written and the kernel
    // goes on, taking NULL for their answer.
    const bool asks = kl_reply_asks_answer(reply);
    const bool hold = holding_ && !asks && !KL_Link::isDoneReply(reply);
    {
        std::lock_guard<std::mutex> lock(outputLock);
        int rc = client->sendDAG(reply, hold);
        if (hold && client->outputHeld()) {
            const long long now = steady_ns();
            lastHeld.store(now);
            if (!outputHeld.load()) {
                heldSince.store(now);
                outputHeld.store(true);
                if (flusherIdle.load()) {
                    std::lock_guard<std::mutex> idle(idleLock);
                    outputHeldChanged.notify_one();
                }
            }
        } else {
            outputHeld.store(false);   // everything held left with this frame
        }
        if (rc != 0) return nullptr;
    }
    if (!asks) return nullptr;
    return client->readDAG();
}

void KernelServer::flushThread(KernelServer* self) {
    const long long hold = KERNSRV_HOLD_MS * 1000000LL;
    const long long idleAfter = KERNSRV_FLUSH_IDLE_MS * 1000000LL;
    for (;;) {
        // Asleep until output is held; then awake, looking every KERNSRV_HOLD_MS, for as long as
        // output keeps being held, so that a run of statements does not wake this thread once
        // each (a wake costs as much as a statement).
        {
            std::unique_lock<std::mutex> idle(self->idleLock);
            self->flusherIdle.store(true);
            self->outputHeldChanged.wait(idle, [self] { return self->outputHeld.load(); });
            self->flusherIdle.store(false);
        }
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(KERNSRV_HOLD_MS));
            const long long now = steady_ns();
            if (self->outputHeld.load() && now - self->heldSince.load() >= hold) {
                std::lock_guard<std::mutex> lock(self->outputLock);
                // Looked at again under the lock: the relay may have sent it meanwhile, and
                // output held since then is younger.
                if (self->outputHeld.load() && now - self->heldSince.load() >= hold) {
                    self->client->flushOutput();
                    self->outputHeld.store(false);
                }
            }
            if (!self->outputHeld.load() && now - self->lastHeld.load() >= idleAfter) break;
        }
    }
}

KernelServer::KernelServer(int, char**) {
    // The server's own command line is not the kernel's: the kernel gets only the options that
    // arrive over the pipe.
    theServer = this;
    ::signal(SIGPIPE, SIG_IGN);
    storage_init_default();
    dag_init();
    const char* logSwitch = std::getenv("KELVO_KERNSRV_LOG");
    kl_log_init();
    kl_log_enable(logSwitch != nullptr && logSwitch[0] != '\0');
    kl_log("starting");
    install(SIGTERM, on_sigterm);
    install(SIGINT, ctrbrkHdlr);

    client = new KL_PipeClient(nullptr);
    if (client->errorCode != 0) {
        status = unsigned(client->errorCode) << 4;
        return;
    }
    kl_log("initializing kernel");
    KL_ConnectInfo info;
    if (client->receiveArguments(info.args) != 0) {
        // Without its options there is no kernel to serve with.
        kl_log("Couldn't receive kernel arguments");
        status = KL_ERR_PARAMS;
        return;
    }
    kl_log("Instantiating direct kernel");
    auto* direct = new KL_Direct(info);
    if (direct->errorCode() != 0) {
        status = (direct->osError() << 4) | (unsigned(direct->errorCode()) & 0xF);
        kl_log("Unable to instantiate direct kernel, rc = %d, %d", direct->errorCode(), int(direct->osError()));
        kl_log("kernel initialization failure %s", direct->errorText());
        delete direct;
        return;
    }
    direct->setHandlers(kernsrv_query_handler, nullptr, this);
    kernel.store(direct);
    if (!proc_start_detached([](void* a) -> void* { flushThread(static_cast<KernelServer*>(a)); return nullptr; },
                             this, FLUSH_STACK)) {
        // Without it held output would wait for the next DONE: hold nothing instead.
        kl_log("couldn't start the flush thread; output is sent reply by reply");
        holding_ = false;
    }
}

void KernelServer::run() {
    KL_Direct* k = kernel.load();
    if (k == nullptr) return;
    OwnedArea requestArea(0, "kernsrv-request");
    for (;;) {
        bool more;
        {
            StoragePush push(requestArea.get());
            Dag request = client->readRequest();
            more = request != nullptr && stopRequested.load() == 0;
            if (more) k->startEvaluation(request, client->requestFlag);
        }
        // The request and the answers to its replies are done with: the kernel keeps none of
        // them (it translates the request into its own structures).
        storage_free(requestArea.get());
        if (!more || stopRequested.load() != 0) break;
    }
}

unsigned kernsrv_main(int argc, char** argv) {
    auto* server = new KernelServer(argc, argv);
    if (server->status != 0) {
        kl_log("initialization failure kError = %u, osError = %u", server->status & 0xF, (server->status >> 4) & 0xFFF);
    } else {
        kl_log("initialized");
        server->run();
        // The kernel is stopped here, on the thread that ran it, never while it evaluates.
        KL_Direct* k = server->kernel.exchange(nullptr);
        delete k;
    }
    unsigned status = server->status;
    kl_log("ended, kError = %u, osError = %u", status & 0xF, (status >> 4) & 0xFFF);
    return status;
}

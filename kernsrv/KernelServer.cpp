// The kernel server.

#include "kernsrv/KernelServer.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "kernel_link/kl_log.h"
#include "tovu/storage.h"

namespace {

KernelServer* theServer = nullptr;
std::atomic<int> stopRequested{0};
// Set from a request's read until its evaluation has started: an interrupt that lands then is
// kept for the evaluation's first poll instead of lost.  The kernel is then not yet busy, or
// still busy only with handing back the answer to the DONE that the request came with
// (`statementOver`), an evaluation whose interrupt flag the next one clears.
std::atomic<int> requestInHand{0};
std::atomic<int> pendingInterrupt{0};
// Set from the relay of a DONE until the next evaluation starts: the statement is over.
std::atomic<int> statementOver{0};

void on_sigterm(int) {
    if (stopRequested.exchange(1) != 0) ::_exit(3);
    KernelServer* s = theServer;
    if (s == nullptr) ::_exit(3);
    // The request pipe ends before the kernel is interrupted: the interrupted statement's last
    // reply then reads no answer and the statement sends nothing more.  The other way round, a
    // worksheet quick to answer that reply (while this handler was held up between the two)
    // let the statement go on to send its DONE after the stop.
    if (s->client) s->client->wake();
    if (KL_Direct* k = s->kernel.load()) k->interrupt();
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
    if (KL_Direct* k = s->kernel.load()) {
        const int taken = k->interrupt();
        if (requestInHand.load() != 0 && (taken == 0 || statementOver.load() != 0)) pendingInterrupt.store(1);
    }
}

// The kernel polls through here during an evaluation: a stop, or an interrupt that came before
// the evaluation went busy, interrupts it now.
void kernsrv_idle_handler(void*) {
    KernelServer* s = theServer;
    if (s == nullptr) return;
    if (stopRequested.load() != 0 || pendingInterrupt.exchange(0) != 0)
        if (KL_Direct* k = s->kernel.load()) k->interrupt();
}

Dag kernsrv_query_handler(void*, Dag reply) {
    KernelServer* s = theServer;
    return s != nullptr ? s->relay(reply) : nullptr;
}

Dag KernelServer::relay(Dag reply) {
    // The worksheet answers every reply, so the answer is read before the kernel goes on; a
    // reply that could not be written gets none.
    const bool done = KL_Link::isDoneReply(reply);
    if (done) {
        // The statement is over: an interrupt from now on is for the next request, once one is
        // in hand, and one kept for this statement (which never polled) is dropped.
        requestInHand.store(0);
        pendingInterrupt.store(0);
        statementOver.store(1);
    }
    if (client->sendDAG(reply) != 0) return nullptr;
    Dag answer = client->readDAG();
    // The worksheet sends the answer to a DONE with its next request, in one write: when the
    // read brought more than the answer, the next request is in hand.
    if (done) requestInHand.store(client->holdsBytes() ? 1 : 0);
    return answer;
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
    direct->setHandlers(kernsrv_query_handler, kernsrv_idle_handler, this);
    kernel.store(direct);
}

void KernelServer::run() {
    KL_Direct* k = kernel.load();
    if (k == nullptr) return;
    OwnedArea requestArea(0, "kernsrv-request");
    for (;;) {
        bool more;
        {
            StoragePush push(requestArea.get());
            // An interrupt kept for a request that came with the last answer stays for it.
            if (requestInHand.load() == 0) pendingInterrupt.store(0);
            Dag request = client->readRequest();
            requestInHand.store(request != nullptr ? 1 : 0);
            statementOver.store(0);
            more = request != nullptr && stopRequested.load() == 0;
            if (more) k->startEvaluation(request, client->requestFlag);
            // Unless the DONE's answer brought the next request, none is in hand now.
            if (statementOver.load() == 0) requestInHand.store(0);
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

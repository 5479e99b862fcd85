// The kernel link base: framing, kernel options, the reply round trip and error texts.

#include "kernel_link/KL_Link.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel_link/kl_frame.h"
#include "kernel_link/kl_log.h"

// Implements the kernel link on top of the byte primitives its subclasses supply, with the
// kl_frame functions doing the encoding. A request goes out through startEvaluation, which makes
// the link busy; getResult then takes one reply at a time, and sendReply returns the answer to
// each, until a done reply makes the link idle. The atomic state ties these steps together, and
// once it is dead startEvaluation and getResult fail at once.
KL_Link::KL_Link(const KL_ConnectInfo& connectInfo) : connectInfo_(connectInfo) {}

KL_Link::~KL_Link() = default;

void KL_Link::setStateUnlessDead(int s) {
    int cur = state_.load();
    // A failed exchange reloads cur, so a link that dies between the load and the swap is seen as
    // dead and stays so; a plain store could revive it.
    while (cur != KL_DEAD && !state_.compare_exchange_weak(cur, s)) {
    }
}

void KL_Link::setErrorText(const char* format, ...) {
    if (!errorText_) errorText_.reset(new char[KL_ERROR_TEXT_MAX + 1]());
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(errorText_.get(), KL_ERROR_TEXT_MAX + 1, format, ap);
    va_end(ap);
    kl_log("%s", errorText_.get());
}

void KL_Link::setDead(int code, unsigned os, const char* format, ...) {
    errorCode_ = code;
    osError_ = os;
    if (!errorText_) errorText_.reset(new char[KL_ERROR_TEXT_MAX + 1]());
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(errorText_.get(), KL_ERROR_TEXT_MAX + 1, format, ap);
    va_end(ap);
    kl_log("%s", errorText_.get());
    // Stored last, so that whoever sees the dead state finds the code and text already in place.
    setState(KL_DEAD);
}

const char* KL_Link::errorText() {
    // A stored text wins over the code. The fallback texts below are stored too, so later calls
    // return the same buffer until another error overwrites it.
    if (errorText_ && errorText_[0] != '\0') return errorText_.get();
    switch (errorCode_) {
    case KL_ERR_NONE: setErrorText("no error information available"); break;
    case KL_ERR_START: setErrorText("unable to start server process"); break;
    case KL_ERR_INIT: setErrorText("initialization encountered errors, possible library problem"); break;
    case KL_ERR_PARAMS: setErrorText("invalid parameters for server"); break;
    case KL_ERR_CONNECT: setErrorText("unable to connect to server"); break;
    case KL_ERR_OS: setErrorText("server encountered OS error %u", osError_); break;
    default: setErrorText("unexpected server error %u, no information", unsigned(errorCode_)); break;
    }
    return errorText_.get();
}

int KL_Link::poll() {
    // The state is read again because getServerStatus may itself have made the link dead, which
    // the store would otherwise undo.
    if (state() == KL_BUSY && getServerStatus() != 0 && state() == KL_BUSY) setState(KL_RESULT_READY);
    return state();
}

int KL_Link::sendArguments() {
    KL_ArgList kernel;
    int count = KL_ArgList::kernelArgs(connectInfo_.args, kernel);
    for (int i = 0; i < count; ++i) {
        // Every length is checked before the count is sent, so a refused list leaves nothing half
        // written. 2047 characters and the NUL just fill the receiver's 2048 bytes.
        if (std::strlen(kernel.word(i)) > std::size_t(KL_ARG_TEXT_MAX)) {
            // The receiving side could not take it and would start no kernel at all.
            setDead(KL_ERR_PARAMS, 0, "kernel option longer than %d characters", KL_ARG_TEXT_MAX);
            return -1;
        }
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", count);
    if (sendString(number) != 0) return -1;
    for (int i = 0; i < count; ++i)
        if (sendString(kernel.word(i)) != 0) return -1;
    return sendEnd() == 0 ? 0 : -1;
}

int KL_Link::startEvaluation(Dag request, int flag) {
    requestFlag_ = flag;
    if (state() == KL_DEAD) return 1;
    // The flag byte, the text and the end byte go in one write: a flag byte 0x01 handed over
    // alone would leave by itself, as a frame end does.
    if (kl_frame_send_request(kl_frame_end(this), flag, request, requestBytes_) != 0 || state() == KL_DEAD) {
        setState(KL_DEAD);
        return 1;
    }
    setStateUnlessDead(KL_BUSY);
    return 0;
}

Dag KL_Link::getResult(int wait) {
    if (state() == KL_DEAD) return nullptr;
    // A non-zero wait skips the poll and goes straight to the read.
    if (wait == 0 && poll() != KL_RESULT_READY) return nullptr;
    Dag reply = readDAG();
    // An ordinary reply leaves the link busy, since the kernel is still evaluating; a done reply
    // goes from 3 through 2 to 1. If the read killed the link, neither call changes that.
    setStateUnlessDead(KL_BUSY);
    if (reply != nullptr && isDoneReply(reply)) setStateUnlessDead(KL_IDLE);
    return reply;
}

Dag KL_Link::sendReply(Dag answer) { return sendDAG(answer) == 0 ? answer : nullptr; }

int KL_Link::sendString(const char* text) { return kl_frame_send_string(kl_frame_end(this), text); }

int KL_Link::readString(char* buffer, int size) { return kl_frame_read_string(kl_frame_end(this), buffer, size); }

int KL_Link::sendEnd() { return kl_frame_send_end(kl_frame_end(this)); }

int KL_Link::expectEnd() { return kl_frame_expect_end(kl_frame_end(this)); }

Dag KL_Link::readDAG() { return kl_frame_read_dag(kl_frame_end(this)); }

int KL_Link::sendDAG(Dag dag) { return kl_frame_send_dag(kl_frame_end(this), dag) == 0 ? 0 : 1; }

bool KL_Link::isDoneReply(const DagWord* reply) {
    if (reply == nullptr || dag_type(reply) != DAG_FUNCTION || dag_length(reply) < 2) return false;
    const DagWord* name = dag_op(reply, 1);
    // Comparing pointers settles the usual case without looking at the text.
    if (name == kl_done_name()) return true;
    return name != nullptr && dag_type(name) == DAG_NAME && std::strncmp(dag_text(name), "INTERFACE_DONE", 14) == 0;
}

#pragma once
// The kernel server: runs the math kernel on behalf of the worksheet program, which starts it
// with the three pipes of the pipe link (kernel_link/KL_PipeClient.h).  It receives the
// kernel's options, starts the kernel in-process (KL_Direct) and serves requests, relaying every
// reply of the kernel to the worksheet: a reply that asks an answer (kl_reply_asks_answer) as a
// send-and-answer round trip, any other as one write after which the kernel goes on.
//
// Output that asks no answer is held in the pipe client's write buffer and leaves with the next
// reply that is sent at once (DONE, or one that asks an answer), so that a statement's result
// and its DONE reach the worksheet in one write; held output older than KERNSRV_HOLD_MS is sent
// by the flush thread, so output during a long evaluation still arrives as it is made.
//
// Threads:
//   request thread   start-up, the request loop, the kernel (every call into it: start,
//                    evaluate, stop) and the relay.  It has a stack of KERNSRV_STACK bytes,
//                    which deep evaluations need.
//   flush thread     sends held output once it is KERNSRV_HOLD_MS old (while output is being
//                    held it looks every KERNSRV_HOLD_MS; it sleeps until woken after
//                    KERNSRV_FLUSH_IDLE_MS without any).  The result pipe's writes (relay
//                    and flush) are made under `outputLock`.  The flush thread looks at the
//                    held output through atomics and takes `outputLock` only to send output
//                    that is old enough, so its periodic look never makes the request thread
//                    wait for the lock (nor wake the flush thread when it lets go of it).
//   exception/watch  the pipe client's threads; they only raise signals.
// Signal handlers do nothing but async-signal-safe work on atomics:
//   SIGINT  interrupts the running evaluation (KL_Direct::interrupt; nothing while idle).
//   SIGTERM asks the server to stop: the evaluation is interrupted and the request thread's
//           blocked read is woken, so the request thread stops the kernel and the server exits.
//           A second SIGTERM ends the process at once with status 3.
//
// Exit status (kError in bits 0-3, osError from bit 4):
//   0                      the request stream ended (worksheet closed it, stop, parent gone)
//   48 / 64 / 80           no usable PIPES_TRANSFER_VAR / a watch thread could not start
//   3                      the kernel options could not be received (no kernel is started)
//   (os << 4) | code       the kernel did not start (2 for a kernel start failure)
//   3                      a second SIGTERM
//
// Memory: each request, and the answers to the replies it makes, are read into the request
// area, which is freed once the request is done, so that a long session does not grow.  Names
// read with them are interned apart from it (tovu/dag.h) and stay.
//
// Log: off unless KELVO_KERNSRV_LOG is set (to anything non-empty), then to standard error.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "kernel_link/KL_Direct.h"
#include "kernel_link/KL_PipeClient.h"

constexpr std::size_t KERNSRV_STACK = 16u * 1024u * 1024u;
constexpr int KERNSRV_HOLD_MS = 1;
// The flush thread sleeps until woken once no output was held for this long.
constexpr int KERNSRV_FLUSH_IDLE_MS = 100;

class KernelServer {
public:
    KernelServer(int argc, char** argv);
    KernelServer(const KernelServer&) = delete;
    KernelServer& operator=(const KernelServer&) = delete;

    void run();

    KL_PipeClient* client = nullptr;                // owned; never destroyed before exit
    std::atomic<KL_Direct*> kernel{nullptr};        // owned; null until the kernel started
    unsigned status = 0;

    // The relay of one reply: written (held when it asks no answer and is not DONE), then the
    // answer read when it asks one.
    Dag relay(Dag reply);

    // The client's write buffer and the result pipe's writes.
    std::mutex outputLock;
    // Set by the relay (under outputLock), read by the flush thread without it; times are
    // steady-clock nanoseconds.
    std::atomic<bool> outputHeld{false};            // the client's write buffer holds output
    std::atomic<long long> heldSince{0};            // of the oldest output held
    std::atomic<long long> lastHeld{0};             // the latest output held
    // The flush thread asleep until output is held: it sets flusherIdle and waits on
    // outputHeldChanged under idleLock; the relay, having set outputHeld, wakes it when it sees
    // flusherIdle (each sets its flag before it looks at the other's, so one of them sees it).
    std::atomic<bool> flusherIdle{false};
    std::mutex idleLock;
    std::condition_variable outputHeldChanged;

private:
    static void flushThread(KernelServer* self);
    bool holding_ = true;                           // false when the flush thread did not start
};

Dag kernsrv_query_handler(void* data, Dag reply);
void ctrbrkHdlr(int signal);
// Start-up, request loop and shut-down on the calling thread; the exit status.
unsigned kernsrv_main(int argc, char** argv);

// Round trips of the trivial statement "1;" through the real kernel: in-process (KL_Direct)
// and over a kernsrv process (KL_PipeServer), each reply answered as the worksheet would.
// Items per second = statements per second (the kernsrv rows in wall-clock time: the time the
// worksheet waits).
//
// The anchor is a bare two-process pipe ping-pong of 32-byte messages (bench_pipe_pingpong.h):
//   BM_pipe_pingpong                   the anchor alone
//   BM_kernsrv_against_pingpong        15 rounds of 2,000 statements and 2,000 ping-pongs,
//                                      interleaved (A B A B); counters and a closing line give
//                                      the medians and ping-pongs per statement (the anchor's
//                                      rate over the server's); each reply is read into an area
//                                      freed once it is answered, as the worksheet reads them
//   BM_kernsrv_replies_freed_vs_pingpong  the same with each statement's replies read into an
//                                      area together and freed after it (a second pair of
//                                      closing lines)
//   BM_roundtrip_kernsrv_10000         exactly 10,000 statements, for counting system calls:
//                                      strace -c -f bench_links --benchmark_filter=kernsrv_10000
//                                      less the same with --benchmark_filter=kernsrv_1$
// KELVO_KERNSRV names another server to talk to (a saved build's, for before and after).
//
// Measured (RelWithDebInfo, 8 cores shared with other builds, load average 12 to 17; before =
// a build of the previous link, run as a separate binary interleaved with this one, A B A B):
//   statement "1;" over kernsrv, wall time: before 10.6-13.1 us (median 11.3 us, 88k/s);
//   after 5.2-6.3 us (median 5.4 us, 185k/s); single runs of either spread up to 3x when the
//   machine's other work lands on the two processes' CPUs.
//   pipe ping-pong in the same runs: 2.2-2.3 us (430-460k/s), so before about 5.0 and after
//   2.3-2.5 ping-pongs per statement (medians of 15 interleaved rounds).  The anchor here is
//   ten times faster than on a machine where a ping-pong costs 25 us, so the statement's own
//   work (decoding, the kernel, encoding: about 3 us of processor time on both sides) weighs
//   ten times more in the ratio; the wake-ups per statement are now those of one ping-pong.
//   System calls per statement, strace -c -f over 10,000 statements less one: before 23.0
//   (7 reads, 7 FIONREAD ioctls, 6 writes, 3 polls), after 5.0 (2 reads, 2 writes, 1 poll)
//   plus the flush thread's timed waits while output is held (one per millisecond; 0.49 per
//   statement under strace, which slows every statement about fifty times).
//   What changed: a request leaves in one write (its flag byte 0x01 used to leave alone);
//   replies are read with one read of whatever the pipe holds, not a FIONREAD and then a read
//   (nor a one-byte read first); only replies that ask an answer (GET, SET, READLINE, ...) are
//   answered, so RESULT and DONE no longer cost two round trips; and kernsrv holds output that
//   asks no answer until the next reply that leaves at once (DONE), so a result and its DONE
//   arrive in one write and the worksheet wakes once.
//   Measured again in a later session (load average about 28, pinned to 4 cores, unchanged
//   link): 37,300-39,100 statements/s against a ping-pong of 15.0-17.4 us, 1.54-1.70 ping-pongs
//   per statement; strace -c -f over 10,000 statements: 2 reads, 2 writes, 1 poll per statement
//   and 0.66 futex calls (the flush thread's timed waits, which strace's slowdown multiplies).
//   Third session (RelWithDebInfo, load average 20-22 from other builds, both sides pinned to
//   the same 2 cores; before = main's kernsrv, after = this one, the same client):
//   - what changed: kernsrv reads a request with a plain blocking read (no poll on the request
//     and wake pipes before it; a stop puts an ended pipe in the request descriptor's place and
//     interrupts the read with a signal, KL_PipeClient.h), and its flush thread no longer takes
//     the output lock for its look every millisecond (that look made the request thread wait for
//     the lock now and then, and pay a futex wake to let go of it).
//   - 3 runs of 41 interleaved rounds (A before, ping-pong, B after, ping-pong; 2,000 each; a
//     scratch driver over bench_link_support.h, medians): before 27.6-29.8 us per statement,
//     after 24.8-27.8 us, ping-pong 16.3-18.5 us: before 1.61 / 1.69 / 1.74, after 1.51 / 1.52 /
//     1.55 ping-pongs per statement.  BM_kernsrv_against_pingpong, 4 runs each, A B A B: before
//     36.8k / 37.2k / 38.0k / 16.2k statements/s, after 42.8k / 40.8k / 46.2k / 41.2k; its ratios
//     (1.39-1.58 and 1.20-1.58) move with the anchor's own spread between runs (14.7-20.3 us).
//     The goal of 1.2 is not met under this load.  Later, at load average 3.5-5.4 (same
//     pinning): the interleaved driver, 5 runs of 41 rounds, before 1.34 / 1.34 / 1.39 / 1.41 /
//     1.48, after 1.19 / 1.22 / 1.12 / 1.27 / 1.28 (ping-pong 18.3-23.0 us); this program, 5 runs
//     each, A B A B, before 1.35 / 1.40 / 1.96 / 1.43 / 1.35, after 1.23 / 1.24 / 1.22 / 1.32 /
//     1.36, statements/s after above before in every pair (47.9k -> 51.5k, 47.1k -> 52.2k,
//     31.3k -> 33.6k, 30.2k -> 32.2k, 30.4k -> 34.8k).  At the goal in some runs, not reliably.
//   - system calls per statement, counted without strace (perf stat of the system-call
//     tracepoints, 10,000 statements less one, both processes): before 5.07 (2 reads, 2 writes,
//     1 poll, 0.07 futex), after 4.02 (2 reads, 2 writes, 0.02 sleeps of the flush thread, 0.002
//     futex): the four calls of a ping-pong.  strace -c -f, which slows each statement about
//     ten-fold and so multiplies the flush thread's 1 ms looks: before 5.94 (0.94 futex), after
//     4.32 (0.30 clock_nanosleep, 0.02 futex).
//   - where the rest goes: both processes run on one core by turns (a wake-up across cores
//     costs 180-200 us on this virtual machine, so the scheduler keeps them together), and each
//     statement's wall time is the two processes' processor time added.  With a bare client
//     that writes the request bytes and reads the 47 reply bytes, kernsrv now costs 1.0-1.1
//     ping-pongs; the worksheet's side of the link costs 11-12 us of processor time per
//     statement against 7.5 us for the ping-pong's side, although encoding the request and
//     decoding the two replies take under 1 us when run in a loop: after every switch between
//     the processes that code and its data are cold.
//   Fourth session (RelWithDebInfo, load average 17-20; before = main's bench_links, kernsrv
//   and libtovu, run with LD_LIBRARY_PATH, after = this build; A B A B, one run of this
//   program's interleaved row each):
//   - what changed: the DAG text writer empties only the back-reference slots (and page index
//     entries) a call filled instead of zeroing whole pages twice per call; the reader keeps its
//     scratch stack and text buffer between calls; kernsrv hands each reply to its frame writer
//     in one piece from a kept buffer (it went one byte per call); a frame whose end byte is
//     already read in is decoded in place from the link's read buffer on both sides.
//   - instructions per statement (valgrind callgrind, both processes, 10,000 statements less
//     a run of 1): kernsrv 24,121 -> 9,483, the worksheet's side 8,337 -> 5,488 (32,458 ->
//     14,971 in all; valgrind counts a memset's repeated stores one by one, which weighs the
//     old page zeroing heavily).
//   - wall time: pinned to 2 cores (taskset -c 6,7), 14 runs each: ping-pongs per statement
//     before 1.32-1.65 (median 1.53), after 1.29-1.59 (median 1.47); the median of the rounds'
//     own ratios before 1.53, after 1.46.  Unpinned, 4 runs each: before 1.42-1.62, after
//     1.51-1.57.  Pinned to one core (taskset -c 5; the ping-pong itself is slower there, 17-27
//     us), 8 runs each: before 1.15-1.31 (median 1.22, at most 1.2 in 3), after 1.09-1.25
//     (median 1.15, at most 1.2 in 5).  Under this load the wall time follows the two
//     context switches a statement costs on this virtual machine more than the processes' own
//     work: processor time per statement (perf stat task-clock, both processes, kernel time
//     included) was 23-27 us before and 21-28 us after.
//   Fifth session (RelWithDebInfo, load average 11-20, pinned to cores 2-7; before = main's
//   bench_links, kernsrv and libraries run with LD_LIBRARY_PATH, after = this build; one run of
//   the interleaved row each, A B A B, 45 pairs in four batches):
//   - what changed: the empty DONE that ends every statement is sent as a frame made once (the
//     server no longer encodes it) and recognised among the read bytes by the worksheet's link
//     (no decoding); the answerless-stream check compares a first character before each string
//     compare; a request's frame is made in a buffer the link keeps.
//   - instructions per statement (callgrind, 10,000 statements less a run of 1): kernsrv 8,967
//     -> 7,636, the worksheet's side 5,109 -> 3,912 (14,076 -> 11,548 in all).
//   - ping-pongs per statement: before median 1.45 (1.11-1.67, at most 1.2 in 2 of 45 runs),
//     after median 1.44 (1.07-1.75, at most 1.2 in 7 of 45); statements per second after/before
//     by batch 1.00, 1.12, 1.06, 0.98 (after faster in 28 of 45 pairs): the work cut does not
//     show reliably in wall time here.  System calls per statement (strace -c -f) 4.47 -> 4.44:
//     2 reads and 2 writes, the rest the flush thread's 1 ms looks, which strace's slowdown
//     multiplies.
//   - where the rest goes (perf sched timehist of 10,000 statements): the median turn of each
//     process is 8-9 us against 7 us for the ping-pong's, but 1-2 % of the worksheet side's turns
//     take 50-500 us and add 4.4-5.8 us per statement on average: this program reads the replies
//     into the default storage area and never frees it, and every fresh page costs 15-45 us on
//     this virtual machine (a page fault every ~45 statements).  BM_kernsrv_replies_freed_vs_
//     pingpong frees each statement's replies after it, as the worksheet frees its default area
//     between inputs: in 10 runs interleaved with the row's (load 12-14) it gave median 1.25
//     (1.17-1.31, at most 1.2 in 3) where the row gave 1.44 (1.37-1.51) after and 1.44 before.
//     In that mode main's kernsrv against this one (the same client) gave medians 1.24 and 1.22
//     (8 runs each): the server's smaller work does not show in wall time either.
//   Sixth session (RelWithDebInfo, load average 2.9-5.0, pinned to cores 2-7; before = main's
//   bench_links, kernsrv and libraries run with LD_LIBRARY_PATH, after = this build; 32 pairs of
//   runs of both interleaved rows, A B A B):
//   - what changed: the DAG text writer keeps the numbers of a call's first eight nodes in a short
//     list (no page of its address table is made or emptied for a small message) and copies a
//     name's plain characters in one run; the link tells DONE, RESULT and PRINT replies by their
//     interned name nodes before it compares any text (whether a reply asks an answer, is a
//     DONE, is the empty DONE).
//   - instructions per statement (callgrind, 10,000 statements less a run of 1): kernsrv 7,635
//     -> 6,722, the worksheet's side 4,095 -> 3,514 (11,730 -> 10,236 in all, -13 %).
//   - ping-pongs per statement, this row: before median 1.25 (1.03-1.44, at most 1.2 in 11 of
//     32), after 1.22 (0.96-1.44, 14 of 32); its rounds' own ratios 1.20 -> 1.18 (19 and 21 of
//     32); the freed row: before 1.22 (0.99-1.49, 15 of 32), after 1.16 (0.93-1.54, 18 of 32),
//     its rounds' own ratios 1.19 -> 1.15 (19 and 24 of 32).  Statements per second
//     after/before, median of the pairs: 0.995 (this row), 1.013 (freed): the cut does not show
//     beyond the runs' spread; the anchor itself moved 16-30 us between runs.  Page faults per statement are now 0.001 in this row (the storage
//     areas fault fresh heap memory in by 64 KB runs), against 0.022 a session before.
//   - which row stands for the program: this one.  The worksheet reads the replies into its
//     default area, and frees that area only when it repairs an input's syntax, reads a
//     worksheet file or shuts down (storage_reset), not between inputs; so it keeps every reply,
//     as this row does.  The freed row shows what reading them into an area freed after each
//     statement would gain (0.07 ping-pongs per statement in these runs).
//   Seventh session (RelWithDebInfo, load average 1.5-2.7, pinned to cores 2-7; before = main's
//   build, bench_links and kernsrv, after = this build; 32 pairs of runs of both rows, A B A B):
//   - what changed: the worksheet reads each server reply into an area of its own, freed once the
//     reply is answered (WorksheetDocument::answerReply), and this row does the same.  (The
//     default area was in fact freed at each input's parse, parse_text_full with an area; it kept
//     the replies of all the statements of one input, an Execute Worksheet's included.)
//   - ping-pongs per statement, this row: before median 1.37 (1.11-1.58, at most 1.2 in 5 of
//     32), after 1.29 (1.04-1.53, 14 of 32); its rounds' own ratios 1.31 -> 1.21 (6 and 14 of
//     32); statements per second after/before, median of the pairs, 1.052 (after faster in 23 of
//     32).  The freed row: 1.25 -> 1.25 (10 and 9 of 32), rounds' own ratios 1.21 -> 1.20.
//     Within a run the row now costs 0.02 ping-pongs more than the freed row (median; 0.115
//     before): freeing each reply costs about what freeing a statement's two replies does.
//   - instructions (callgrind, the worksheet's side, whole run of 30,000 statements and
//     ping-pongs): this row 120.44 M against the freed row's 114.83 M (about 187 more per
//     statement: a free and a fresh block per reply); main's row 120.43 M.  The gain in wall time
//     is the fresh memory the kept replies took, which instruction counts do not show.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_link_support.h"
#include "bench_pipe_pingpong.h"
#include "tovu/parse_driver.h"

namespace {

constexpr int kPingPongBytes = 32;
constexpr int kRounds = 15;
constexpr int kPerRound = 2000;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Summary {
    const char* what;
    double statements = 0, pingpongs = 0;
    double perRound = 0;   // median of the rounds' own ratios
    ~Summary() {
        if (statements <= 0 || pingpongs <= 0) return;
        std::printf("\n%s: %.0f statements/s; pipe ping-pong %.0f/s (%.1f us); "
                    "%.2f ping-pongs per statement (medians of %d interleaved rounds)\n",
                    what, statements, pingpongs, 1e6 / pingpongs, pingpongs / statements, kRounds);
        // Each round's statements and ping-pongs run back to back, so a round's ratio sees the
        // same machine on both sides; its median moves less with the load than the ratio of
        // two medians taken from different rounds.
        std::printf("%s: %.2f ping-pongs per statement (median of the %d rounds' own ratios)\n", what, perRound,
                    kRounds);
    }
};
// Destroyed in the reverse order: the row's own lines are printed last.
Summary summary{"kernsrv round trip of \"1;\""};
Summary freedSummary{"the same, each statement's replies freed after it"};

void BM_roundtrip_direct_trivial(benchmark::State& state) {
    const char* error = nullptr;
    auto link = bench_start_direct("bench_links", &error);
    if (!link) {
        state.SkipWithError(error);
        return;
    }
    Dag stmt = parse_text("1;");
    for (auto _ : state) link->startEvaluation(stmt, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_roundtrip_direct_trivial);

void BM_roundtrip_kernsrv_trivial(benchmark::State& state) {
    const char* error = nullptr;
    auto link = bench_start_kernsrv("bench_links", &error);
    if (!link) {
        state.SkipWithError(error);
        return;
    }
    Dag stmt = parse_text("1;");
    for (auto _ : state) bench_kernsrv_round_trip(*link, stmt);
    if (link->state() == KL_DEAD) state.SkipWithError(link->errorText());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_roundtrip_kernsrv_trivial)->UseRealTime();
BENCHMARK(BM_roundtrip_kernsrv_trivial)->Name("BM_roundtrip_kernsrv_10000")->Iterations(10000)->UseRealTime();
BENCHMARK(BM_roundtrip_kernsrv_trivial)->Name("BM_roundtrip_kernsrv_1")->Iterations(1)->UseRealTime();

void BM_pipe_pingpong(benchmark::State& state) {
    PipePingPong pingPong(kPingPongBytes);
    if (!pingPong.ok()) {
        state.SkipWithError("no pipes or no child process");
        return;
    }
    for (auto _ : state)
        if (!pingPong.roundTrip()) {
            state.SkipWithError("the echoing child has gone");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_pipe_pingpong)->UseRealTime();

// One statement as the worksheet's reply steps take it (WorksheetDocument::answerReply): each
// reply is read into `replies`, which is freed once the reply is answered.
void round_trip_freeing_each_reply(KL_PipeServer& link, Dag statement, StorageArea* replies) {
    link.startEvaluation(statement, 1);
    while (link.state() == KL_BUSY || link.state() == KL_RESULT_READY) {
        Dag reply = nullptr;
        {
            StoragePush push(replies);
            reply = link.getResult(1);
        }
        if (reply == nullptr) break;
        link.sendReply(dag_NULL);
        storage_free(replies);
    }
}

// The interleaved rounds.  Without `freeReplies` each reply is read into an area freed once it is
// answered, as the worksheet reads them; with it a statement's replies are read into the area
// together and freed after the statement.
void kernsrv_against_pingpong(benchmark::State& state, Summary& out, bool freeReplies) {
    const char* error = nullptr;
    auto link = bench_start_kernsrv("bench_links", &error);
    if (!link) {
        state.SkipWithError(error);
        return;
    }
    PipePingPong pingPong(kPingPongBytes);
    if (!pingPong.ok()) {
        state.SkipWithError("no pipes or no child process");
        return;
    }
    Dag stmt = parse_text("1;");
    OwnedArea replies(0, "bench-replies");
    std::vector<double> statementRates, pingPongRates, ratios;
    for (auto _ : state) {
        statementRates.clear();
        pingPongRates.clear();
        ratios.clear();
        for (int round = 0; round < kRounds; ++round) {
            auto t0 = Clock::now();
            for (int i = 0; i < kPerRound; ++i) {
                if (!freeReplies) {
                    round_trip_freeing_each_reply(*link, stmt, replies.get());
                    continue;
                }
                {
                    StoragePush push(replies.get());
                    bench_kernsrv_round_trip(*link, stmt);
                }
                storage_free(replies.get());
            }
            auto t1 = Clock::now();
            for (int i = 0; i < kPerRound; ++i) pingPong.roundTrip();
            auto t2 = Clock::now();
            statementRates.push_back(kPerRound / std::chrono::duration<double>(t1 - t0).count());
            pingPongRates.push_back(kPerRound / std::chrono::duration<double>(t2 - t1).count());
            ratios.push_back(std::chrono::duration<double>(t1 - t0).count() / std::chrono::duration<double>(t2 - t1).count());
        }
    }
    if (link->state() == KL_DEAD) {
        state.SkipWithError(link->errorText());
        return;
    }
    out.statements = median(statementRates);
    out.pingpongs = median(pingPongRates);
    out.perRound = median(ratios);
    state.counters["statements_per_s"] = out.statements;
    state.counters["pingpongs_per_s"] = out.pingpongs;
    state.counters["pingpongs_per_statement"] = out.pingpongs / out.statements;
    state.counters["round_ratio_median"] = out.perRound;
}

void BM_kernsrv_against_pingpong(benchmark::State& state) { kernsrv_against_pingpong(state, summary, false); }
BENCHMARK(BM_kernsrv_against_pingpong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_kernsrv_replies_freed_vs_pingpong(benchmark::State& state) {
    kernsrv_against_pingpong(state, freedSummary, true);
}
BENCHMARK(BM_kernsrv_replies_freed_vs_pingpong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

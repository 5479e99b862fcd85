// Round trips of the trivial statement "1;" through the real kernel: in-process (KL_Direct)
// and over a kernsrv process (KL_PipeServer), each reply answered as the worksheet would.
// Items per second = statements per second (the kernsrv rows in wall-clock time: the time the
// worksheet waits).
//
// Over kernsrv a trivial statement is one request and two exchanges (its RESULT and its DONE,
// each answered before the server goes on), the DONE's answer leaving with the next request: two
// round trips, so the anchor is two bare two-process pipe ping-pongs of 32-byte messages
// (bench_pipe_pingpong.h); the goal is a statement in at most 1.2 times the anchor.
//   BM_pipe_pingpong                   one ping-pong alone
//   BM_kernsrv_against_pingpong        15 rounds of 2,000 statements and 4,000 ping-pongs,
//                                      interleaved (A B A B); counters and closing lines give
//                                      the anchor, the statement, their ratio (medians) and the
//                                      median of the rounds' own ratios; each reply is read into
//                                      an area freed once it is answered, as the worksheet reads
//                                      them
//   BM_kernsrv_replies_freed_vs_pingpong  the same with each statement's replies read into an
//                                      area together and freed after it (a second pair of
//                                      closing lines)
//   BM_roundtrip_kernsrv_10000         exactly 10,000 statements, for counting system calls:
//                                      strace -c -f bench_links --benchmark_filter=kernsrv_10000
//                                      less the same with --benchmark_filter=kernsrv_1$
// KELVO_KERNSRV names another server to talk to (a saved build's, for before and after).
// KELVO_BENCH_LINK_ROUNDS and KELVO_BENCH_LINK_STATEMENTS replace the 15 rounds and the 2,000
// statements of a round (bench/support/bench_env.h).
//
// Measured (RelWithDebInfo, 8 cores shared with other builds, load average 19-31, unpinned; two
// runs) while the DONE's answer went alone, against three ping-pongs: the anchor 57.0-61.4 us,
// a statement 55.0-56.9 us: 0.93-0.96x the anchor (rounds' own ratios 0.89-0.95), within the
// goal; in process a statement takes 0.5 us.
//
// Figures measured before every reply was an exchange again (the server then held output that
// asked no answer and sent a statement's RESULT and DONE in one write, a statement costing one
// ping-pong's wake-ups) were given against one ping-pong; they are in this file's history.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/support/bench_env.h"
#include "bench_link_support.h"
#include "bench_pipe_pingpong.h"
#include "tovu/parse_driver.h"

namespace {

constexpr int kPingPongBytes = 32;
// The anchor: the two pipe round trips of a trivial statement.
constexpr int kPingPongsPerAnchor = 2;
constexpr double kGoal = 1.2;
const int kRounds = static_cast<int>(bench_env::number("KELVO_BENCH_LINK_ROUNDS", 15));
const int kPerRound = static_cast<int>(bench_env::number("KELVO_BENCH_LINK_STATEMENTS", 2000));

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Summary {
    const char* what;
    double statementUs = 0, anchorUs = 0;   // medians over the rounds
    double perRound = 0;                    // median of the rounds' own ratios
    ~Summary() {
        if (statementUs <= 0 || anchorUs <= 0) return;
        std::printf("\n%s: anchor (%d pipe ping-pongs) %.2f us, statement %.2f us: %.2fx the anchor "
                    "(medians of %d interleaved rounds; goal <= %.1fx)\n",
                    what, kPingPongsPerAnchor, anchorUs, statementUs, statementUs / anchorUs, kRounds, kGoal);
        // Each round's statements and ping-pongs run back to back, so a round's ratio sees the
        // same machine on both sides; its median moves less with the load than the ratio of
        // two medians taken from different rounds.
        std::printf("%s: %.2fx the anchor (median of the %d rounds' own ratios)\n", what, perRound, kRounds);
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
    std::vector<double> statementUs, anchorUs, ratios;
    for (auto _ : state) {
        statementUs.clear();
        anchorUs.clear();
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
            for (int i = 0; i < kPerRound * kPingPongsPerAnchor; ++i) pingPong.roundTrip();
            auto t2 = Clock::now();
            const double statement = std::chrono::duration<double, std::micro>(t1 - t0).count() / kPerRound;
            const double anchor = std::chrono::duration<double, std::micro>(t2 - t1).count() / kPerRound;
            statementUs.push_back(statement);
            anchorUs.push_back(anchor);
            ratios.push_back(statement / anchor);
        }
    }
    if (link->state() == KL_DEAD) {
        state.SkipWithError(link->errorText());
        return;
    }
    out.statementUs = median(statementUs);
    out.anchorUs = median(anchorUs);
    out.perRound = median(ratios);
    state.counters["statements_per_s"] = 1e6 / out.statementUs;
    state.counters["anchor_us"] = out.anchorUs;
    state.counters["statement_us"] = out.statementUs;
    state.counters["ratio_to_anchor"] = out.statementUs / out.anchorUs;
    state.counters["round_ratio_median"] = out.perRound;
}

void BM_kernsrv_against_pingpong(benchmark::State& state) { kernsrv_against_pingpong(state, summary, false); }
BENCHMARK(BM_kernsrv_against_pingpong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_kernsrv_replies_freed_vs_pingpong(benchmark::State& state) {
    kernsrv_against_pingpong(state, freedSummary, true);
}
BENCHMARK(BM_kernsrv_replies_freed_vs_pingpong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// One long statement parsed as the worksheet parses an input: the text held whole, the
// statement copied into a storage area of its own and the working storage reset.  A sum of
// products of distinct names (x0*y+x1*y+...), MB megabytes long; time per megabyte shows
// whether the work grows with the length (the same at every size) or faster.  The counters
// give the deep copy's parts and the probes of its table of copied parts per part.
//   BM_long_statement/MB         sizes from KELVO_BENCH_STATEMENT_MB (default 1,2,4,8)
//   BM_long_statement_per_mb     every size of that list in one run, in interleaved rounds
//                                (KELVO_BENCH_STATEMENT_ROUNDS, default 5): the median time per
//                                MB of each size (ms_per_mb_<MB>) and that of the largest size
//                                over that of the smallest (per_mb_ratio); 1 when linear
//
// Measured (RelWithDebInfo, load average 29-32 on 8 shared cores, CPU time, medians of five
// interleaved runs of the library before and after): with the copied parts in the DAG hash
// table of 512 fixed buckets, whose chains grow with the statement, 1 / 2 / 4 MB took 156 / 629
// / 2,321 ms; with a table of open addressing that doubles, 39 / 93 / 732 ms, 5 probes a part
// (lookups and insertions together).  What was left past 2 MB was the table outgrowing the
// caches and the first touch of its pages.  With only the parts met more than once in the
// table and the copy reserved in one run, BM_long_statement_per_mb (load average 30 on 8 shared
// cores, wall time, the library before and after run one after the other, twice) gave per MB at
// 1 / 2 / 4 / 8 MB 38 / 39 / 41 / 41 and 25 / 25 / 25 / 33 ms (ratio 1.08 and 1.30) against
// 58 / 60 / 112 / 204 and 42 / 37 / 105 / 200 ms (ratio 3.5 and 4.8) before.  What is left at
// 8 MB is mostly the kernel clearing the fresh pages of the parse and of the copy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/support/bench_env.h"
#include "tovu/dag.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"

namespace {

void init_library() {
    static bool ready = [] {
        tovu_start();
        return true;
    }();
    (void)ready;
}

std::string longSum(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 32);
    for (long i = 0; text.size() < bytes; ++i) text += "x" + std::to_string(i) + "*y+";
    text += "y;";
    return text;
}

void BM_long_statement(benchmark::State& state) {
    init_library();
    const std::string text = longSum(std::size_t(state.range(0)) << 20);
    std::size_t parts = 0, probes = 0;
    for (auto _ : state) {
        OwnedArea area(0, "Parsed_DAGs");
        const char* error = nullptr;
        Dag d = parse_text_full(text.c_str(), &error, nullptr, nullptr, nullptr, nullptr, nullptr,
                                area.get(), false);
        if (d == nullptr || dag_type(d) != DAG_SUM) {
            state.SkipWithError(error ? error : "the statement did not parse to a sum");
            return;
        }
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        // The same statement once more without the area, to count the copy's work.
        Dag again = parse_text(text.c_str());
        DagCopyCounts counts;
        benchmark::DoNotOptimize(dag_copy_deep(again, nullptr, nullptr, &counts));
        parts = counts.parts;
        probes = counts.probes;
        storage_reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["parts"] = double(parts);
    state.counters["probes_per_part"] = parts ? double(probes) / double(parts) : 0;
}

// parse_text_full of the text into a fresh area, as the worksheet does; the time in ms.
double parseOnce(const std::string& text) {
    OwnedArea area(0, "Parsed_DAGs");
    const auto start = std::chrono::steady_clock::now();
    Dag d = parse_text_full(text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            area.get(), false);
    const auto end = std::chrono::steady_clock::now();
    if (d == nullptr || dag_type(d) != DAG_SUM) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_long_statement_per_mb(benchmark::State& state) {
    init_library();
    const std::vector<long> mbs = bench_env::sizes("KELVO_BENCH_STATEMENT_MB", {1, 2, 4, 8});
    const long rounds = bench_env::number("KELVO_BENCH_STATEMENT_ROUNDS", 5);
    std::vector<std::string> texts;
    for (long mb : mbs) texts.push_back(longSum(std::size_t(mb) << 20));
    std::vector<std::vector<double>> perMb(mbs.size());
    for (auto _ : state) {
        // Round after round over every size, so that a change in the machine's load falls on
        // all sizes alike.
        for (long r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < mbs.size(); ++i) {
                const double ms = parseOnce(texts[i]);
                if (ms < 0) {
                    state.SkipWithError("the statement did not parse to a sum");
                    return;
                }
                perMb[i].push_back(ms / double(mbs[i]));
            }
        }
    }
    std::vector<double> medians;
    for (std::size_t i = 0; i < mbs.size(); ++i) {
        std::vector<double>& v = perMb[i];
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        medians.push_back(v[v.size() / 2]);
        state.counters["ms_per_mb_" + std::to_string(mbs[i])] = medians.back();
    }
    state.counters["per_mb_ratio"] = medians.back() / medians.front();
}

void sizes(benchmark::internal::Benchmark* b) {
    for (long mb : bench_env::sizes("KELVO_BENCH_STATEMENT_MB", {1, 2, 4, 8})) b->Arg(mb);
}
BENCHMARK(BM_long_statement)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_long_statement_per_mb)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

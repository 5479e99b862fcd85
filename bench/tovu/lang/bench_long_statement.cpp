// One long statement parsed as the worksheet parses an input: the text held whole, the
// statement copied into a storage area of its own and the working storage reset.  A sum of
// products of distinct names (x0*y+x1*y+...), MB megabytes long; time per megabyte shows
// whether the work grows with the length (the same at every size) or faster.  The counters
// give the deep copy's parts and the probes of its table of copied parts per part.
//   BM_long_statement/MB    sizes from KELVO_BENCH_STATEMENT_MB (default 1,2,4,8)
//
// Measured (RelWithDebInfo, load average 29-32 on 8 shared cores, CPU time, medians of five
// interleaved runs of the library before and after): with the copied parts in the DAG hash
// table of 512 fixed buckets, whose chains grow with the statement, 1 / 2 / 4 MB took 156 / 629
// / 2,321 ms; with a table of open addressing that doubles, 39 / 93 / 732 ms, 5 probes a part
// (lookups and insertions together).  What is left past 2 MB is the table outgrowing the
// caches and the first touch of its pages and of the area's blocks.

#include <benchmark/benchmark.h>

#include <string>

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

void sizes(benchmark::internal::Benchmark* b) {
    for (long mb : bench_env::sizes("KELVO_BENCH_STATEMENT_MB", {1, 2, 4, 8})) b->Arg(mb);
}
BENCHMARK(BM_long_statement)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace

// The first call of a statement in a fresh kernel against the first call of the same work in
// GiNaC alone: each sample is a new process (forked before anything of either ran), the kernel
// started untimed and then the statement timed, and beside it a process that times GiNaC's first
// call.  Samples interleave (kernel, GiNaC, kernel, ...); the medians and their ratio are
// reported.
//
// Measured (RelWithDebInfo, pinned to one core with taskset, 31 samples a figure, the kernel
// library before and after loaded into the same benchmark binary, runs interleaved A B A B, load
// average 18-21 on 8 cores), series(exp(x),x,200); kernel / GiNaC ratio of medians, four rounds:
//   before 1.55 1.37 1.24 1.24   (kernel 7.5-14.9 ms, GiNaC 6.0-9.6 ms)
//   after  1.10 1.09 1.16 1.08   (kernel 7.2-11.7 ms, GiNaC 6.5-10.1 ms)
// without its result sent (":") 1.25 1.23 1.39 1.13 before, 0.86 1.21 0.98 1.17 after; five
// terms 0.79 0.91 1.11 0.78 before, 0.68 0.75 0.67 1.01 after.  Under callgrind the call took
// 11.8 M instructions before and 6.6 M after, and 172-174 page faults before, 133-134 after
// (one process, no fork).  What went: GiNaC's parse of each coefficient from decimal text (a
// third of the call; now hexadecimal read by CLN, each coefficient in lowest terms so that no
// numerator is as long as the common denominator and CLN has no long gcd to take), the node
// set that listed every GMP block FLINT took (a fifth; now a flat table made at start-up), and
// the series text grown step by step.  What is left: FLINT's exp series (2.1 M), the result's
// conversion to the DAG (1.4 M, the denominators' radix conversion), and page faults of fresh
// heap (FLINT's numbers), which at this load cost as much as the instructions.  Later, with
// every core busy (load 21), this benchmark as the build makes it: three rounds 1.27 1.16 1.44
// before, 1.42 1.24 0.98 after; six more (200 terms only) 1.42 1.38 1.33 1.58 1.47 1.30 before,
// 1.33 1.32 0.97 1.01 1.00 1.08 after (median of the rounds 1.40 before, 1.05 after).
//
// Later again (the library before and after in the same benchmark binary, interleaved, pinned
// alike, 31 samples a figure, load average 19-23 on 8 cores), series(exp(x),x,200); ratio:
//   before 1.05 1.28 1.34 1.02 | 1.20 1.07 1.35 0.86 1.20 1.54 | 1.09 1.09 1.44 0.93 |
//          1.34 1.07 1.13 1.19 1.04 1.73 | 1.63 1.23 1.42 1.17 1.60 1.39
//   after  0.95 0.89 0.99 1.04 | 0.82 0.96 0.84 0.94 0.95 0.81 | 0.96 1.16 1.02 0.84 |
//          0.85 1.35 0.92 0.90 1.07 1.33 | 0.77 0.85 0.92 0.95 1.08 0.92
// (24 of 26 rounds at most 1.2 after, 14 of 26 before; kernel 5-51 ms, GiNaC 5-51 ms as the
// load went).  This benchmark as the build makes it (before: the old library through
// LD_LIBRARY_PATH), load 21-24: before 1.16 1.11 1.29 1.27 1.29 1.24 1.25 1.00, after 0.71 0.78
// 0.82 1.22 0.94 0.99 1.19 0.93 (7 of 8 after, 3 of 8 before).  Under callgrind the call took 6.6 M instructions before, 4.0 M after (GiNaC's
// own first call 7.5 M); page faults of the call in a forked child 192-194 before, 126-131
// after (GiNaC's child 107-109).  What went: FLINT's first block of 4,064 GMP numbers, each
// given its limbs by a malloc (1.6 M, now made when the kernel starts, its limbs from one
// arena: the start went from 0.10 M to 0.65 M instructions, 0.4-0.5 ms to 1.4 ms at this
// load), the coefficients' hexadecimal text written through GMP's string conversion (now from
// the limbs) and made whole before it was read (now a word at a time in the kernel's process),
// and the decimal conversion of the result's denominators (now base-100 digits, two a word).
// What is left: FLINT's lowest terms of each coefficient (a gcd with the common denominator,
// 0.9 M), CLN's reading of the hexadecimal words (0.6 M), the decimal conversion of the
// result (1.0 M), FLINT's exp series (0.3 M), the dynamic linker's first calls and the lazily
// made table of built-ins (0.3 M), and page faults of the result's DAG (about 20).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <ginac/ginac.h>

#include "bench_kernel_start.h"
#include "tovu/parse_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

Dag onQuery(void*, Dag reply) {
    benchmark::DoNotOptimize(reply);
    return nullptr;
}
int onPoll(void*) { return 0; }

// Runs `work` in a forked child, which times it and hands the ms back through a pipe; negative
// when the child failed.
double timedInChild(const std::function<double()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        double ms = work();
        const bool ok = ::write(fds[1], &ms, sizeof ms) == sizeof ms;
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    double ms = -1;
    if (pid < 0 || ::read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void firstCall(benchmark::State& state, const char* statement, const std::function<void()>& direct) {
    std::vector<double> kernel, ginac;
    for (auto _ : state) {
        const double k = timedInChild([statement] {
            bench_start_kernel();
            int flag = 0;
            Dag stmt = parse_text_full(statement, nullptr, nullptr, nullptr, nullptr, &flag, nullptr, nullptr, false);
            if (stmt == nullptr) return -1.0;
            const auto t0 = Clock::now();
            kernel_evaluate(stmt, onQuery, onPoll, flag, 1, nullptr);
            return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        });
        const double g = timedInChild([&direct] {
            const auto t0 = Clock::now();
            direct();
            return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        });
        if (k < 0 || g < 0) {
            state.SkipWithError("a sample failed");
            return;
        }
        kernel.push_back(k);
        ginac.push_back(g);
    }
    state.counters["kernel_ms"] = median(kernel);
    state.counters["ginac_ms"] = median(ginac);
    state.counters["ratio"] = median(ginac) > 0 ? median(kernel) / median(ginac) : 0;
}

void BM_first_call_series_200_terms(benchmark::State& state) {
    firstCall(state, "series(exp(x),x,200);", [] {
        GiNaC::symbol x("x");
        GiNaC::ex e = GiNaC::exp(x).series(x == 0, 200);
        benchmark::DoNotOptimize(e);
    });
}
BENCHMARK(BM_first_call_series_200_terms)->Iterations(31)->Unit(benchmark::kMillisecond);

// The same without its result sent: what the first conversion of the result costs.
void BM_first_call_series_200_terms_no_result(benchmark::State& state) {
    firstCall(state, "series(exp(x),x,200):", [] {
        GiNaC::symbol x("x");
        GiNaC::ex e = GiNaC::exp(x).series(x == 0, 200);
        benchmark::DoNotOptimize(e);
    });
}
BENCHMARK(BM_first_call_series_200_terms_no_result)->Iterations(31)->Unit(benchmark::kMillisecond);

void BM_first_call_trivial(benchmark::State& state) {
    firstCall(state, "1;", [] { benchmark::DoNotOptimize(GiNaC::ex(1)); });
}
BENCHMARK(BM_first_call_trivial)->Iterations(31)->Unit(benchmark::kMillisecond);

void BM_first_call_series_5_terms(benchmark::State& state) {
    firstCall(state, "series(exp(x),x,5);", [] {
        GiNaC::symbol x("x");
        GiNaC::ex e = GiNaC::exp(x).series(x == 0, 5);
        benchmark::DoNotOptimize(e);
    });
}
BENCHMARK(BM_first_call_series_5_terms)->Iterations(31)->Unit(benchmark::kMillisecond);

}  // namespace

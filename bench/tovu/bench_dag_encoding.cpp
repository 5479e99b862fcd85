// Throughput of the DAG text writer and reader on large inputs, in MB of text per second:
//   BM_dag_encode_* / BM_dag_decode_*  with  sum      a sum of 100,000 terms (x_i * i),
//                                            sum_1m   the same with 1,000,000 terms,
//                                            integer  an integer of 100,000 decimal digits,
//                                            floats   a list of 100,000 FLOAT values,
//                                            table    a table of 100,000 integer keys,
//                                            table_alike  10,000 entries alike in content.
//   BM_dag_decode_new_names_*  the sums again, every iteration with names the process has not
//                              seen yet, so that each decode interns all of them (the name
//                              table's growth is what it measures).
// A DAG holds at most 131071 words, so a sum is SUMs of 25,000 terms inside one SUM.
//
// Measured (RelWithDebInfo, machine shared, load average about 15; the expression library
// before and after the change loaded into the same binary, runs interleaved A B A B; MB/s of
// processor time): floats encode 135 / 147 / 145 before, 162 / 163 / 155 after; floats decode
// 115 / 115 / 89 before, 114 / 113 / 115 after; names new to the process (sum, 100,000 terms)
// 57 / 55 / 84 before, 93 / 52 / 69 after, and at 1,000,000 terms 70 / 46 / 75 before,
// 71 / 54 / 74 after (the spread is the load's).  Instructions under callgrind: floats encode
// 119.9 M before, 96.0 M after (an integer's characters made in a buffer and appended as one
// run, its type character with them, a one-word integer without the digit buffer); floats
// decode 113.0 M before, 106.4 M after (the words on the stack, a digit pair added at once).
// What is left: in the floats decode every integer is a node of its own (the allocator's bump,
// its blocks cleared, about 60 instructions a node) and each node is numbered for back
// references in both directions (about 100 instructions a node); in the decode of new names,
// the name table's probe of its index is a cache miss per name (a third of the time at
// 1,000,000 names), and first touches of the names' pages another seventh.
// Measured again later (code unchanged; pinned to one core, load average 24, three runs): new
// names 27-34 MB/s (100,000) and 43-50 MB/s (1,000,000); floats encode 117-143, decode
// 119-127 MB/s; known names encode 248-277, decode 237-259; integers 238-296 / 316-362.  A
// decode-only profile of 1,000,000 new names: the index probe 38 %, the kernel's zeroing of
// fresh (huge) pages 35 % (60-90 bytes of new memory a name: the NAME, its entry, the index).
// After the reader took short integers in one pass and small nodes without its scratch stack, and
// the writer paired digits two at a time through a table and buffered its string (RelWithDebInfo
// flags, pinned to one core, load average 20-25; the library before and after in two builds of this
// program, runs interleaved A B A B, medians of 3 repetitions; floats 8 rounds, the others 4):
// floats decode 112-126 before, 191-220 MB/s after (200 or more in 7 of 8 rounds; the one below at
// load 24); floats encode 148-159 before, 198-212 after (200 or more in 7 of 8, the same round);
// known names decode 231-257 before, 288-311 after, encode 256-274 before, 370-380 after; sum_1m
// encode 61-199 before, 236-284 after, decode 203-228 before, 230-254 after; integer encode 325-343
// before, 360-377 after, decode 325-329 before, 338-363 after. Instructions under callgrind, 5 runs
// of 100,000 floats: decode 541 M before, 369 M after; encode 489 M before, 353 M after.  Names new
// to the process: 29-72 before, 62-70 after (100,000), 35-39 before, 39-41 after (1,000,000; 3
// rounds, load 20; the spread is the load's): each new name needs about 79 bytes of memory the
// process has never touched (the NAME itself 40, its table entry 16, the index), and on this
// virtual machine a first touch costs about 10 ns a byte (70-150 MB/s measured by touching fresh
// pages, against 4-7 GB/s for pages just freed). The build's own program (RelWithDebInfo, the
// library shared; before = the old library through LD_LIBRARY_PATH), 7 rounds at the end of the
// session, load average 5 but a test run with Xvfb on the other cores: floats encode 93-154 before,
// 135-201 after (200 or more in 1 of 7), decode 74-123 before, 131-194 after (in none); the two
// builds of this program in the same 3 rounds: encode 143-154 / 162-198, decode 91-114 / 168-211.
// The goal is met only under the first conditions.
// After the name table's index held references to the names instead of entries of its own, the
// reader of a text in memory hinted the index slots of the names ahead of it, the index grew at
// three quarters full instead of half, and the reader's back-reference pages stayed between calls
// (RelWithDebInfo flags, the library before and after in two static builds of this program, pinned
// to one core, runs interleaved A B A B, medians of 3 repetitions, load average 12-15 with other
// builds and tests on every core; 4 rounds of the new names and floats): names new to the process
// 17-30 before, 29-46 MB/s after (100,000), 24-33 before, 50-59 after (1,000,000); floats encode
// 130-139 / 129-139 and decode 144-157 / 143-161, unchanged (in those runs even the known names
// decoded at 140-176 only); 4 more rounds of the known names alone: 286-294 before, 285-315 after,
// 1,000,000 terms 216-249 / 254-262.  Alone in its process, a decode of the same texts (a driver,
// 10 x 100,000 new names, 16 interleaved rounds at load 19-23) got 16-89 before, 47-139 MB/s after.
// What bounds the new names is fresh memory: in this program a third of the time is the kernel
// clearing the huge pages that the names and the index's doublings take (first touches at 50-300
// MB/s on this virtual machine when the host has not backed the pages yet, about 10 GB/s when it
// has); over 2,000,000 names the driver's resident memory grew by 55 bytes a name after, 73 before
// (its texts, 17 bytes a name, included).  Instructions under callgrind: 4 x 100,000 new names
// 420 M before, 544 M after (the look-ahead), 5 decodes of the known names 423 / 429 M, of the
// floats 369 / 359 M; floats encode 362 / 362 M.  The build's own program (the library shared;
// before = main's library through LD_LIBRARY_PATH), 4 rounds at load 4-9: new names 28-63 before,
// 29-75 after (100,000; better in 2 of 4, the spread is the fresh pages'), 25-31 before, 53-89
// after (1,000,000; better in 4 of 4); floats encode 135-205 / 135-202 (200 or more in 2 / 1 of
// 4), decode 150-229 / 165-225 (in 2 / 3 of 4); known names 170-310 / 164-321.
// After the reader took a text's plain characters sixteen at a time, interned a name or string of
// plain characters where it stands in the text instead of copying it first, and the name table
// took its index cleared from the C library instead of clearing it again (the build's own
// program, pinned to cores 2-7; before = main's library through LD_LIBRARY_PATH; 8 rounds
// interleaved A B A B, load average 2.2-3.6): names new to the process 128-157 before, 155-179
// MB/s after (100,000; median 146 / 166, better in 8 of 8), 108-156 / 109-164 (1,000,000;
// median 127 / 134, better in 5 of 8); known names decode 315-357 / 266-417 (median 347 / 383),
// 1,000,000 terms 311-355 / 260-417 (median 337 / 398); floats encode 200-233 / 210-230, decode
// 204-259 / 212-270 (200 or more in 8 of 8 both). Instructions under callgrind (4 decodes of
// 100,000): new names 544 M before, 444 M after; known names 344 / 296 M; floats unchanged (359 M
// decode, 362 M encode for 5).  What bounds the new names is still fresh memory: in a profile
// of this program's new-names runs the kernel clearing fresh huge pages is 22-40 % of the decode
// (most of it the index's doublings: each touches a whole new index at once, 32 and 64 MB by
// then), and a new name needs about 55 bytes of memory the process has never touched (its
// 40-byte NAME, which the format fixes, and its index slots); the index probes' hints, which
// wait on the index's cache and TLB misses, are another 18-28 %.  A decode-only driver with
// memory warmed first reaches 164-200 MB/s at load 1.5.
// The encode of the sums had fallen to 35-55 MB/s: dag_to_text wrote into a new string, whose
// doublings copied the text into fresh pages that the heap gave back when the string went, so
// every call faulted them in again (memmove 54 %, page faults 15 % of a profile).  After it wrote
// into a buffer the thread keeps and copied the text out once (RelWithDebInfo, before = main's
// library through LD_LIBRARY_PATH, 3 rounds interleaved A B A B, --benchmark_min_time=2, load
// average 17-23): sum 34-36 before, 360-361 MB/s after (medians 36 / 360); sum_1m 45-53 before,
// 278-330 after (medians 53 / 310).  A run too short for a second iteration still measures the
// first call's growth of the buffer.
// After the writer ordered a table's entries alike in content by how their nodes are shared
// (RelWithDebInfo, pinned to cores 2-7, load average 22-26, medians of 3 repetitions, two rounds
// each): table 9.2 / 10.8 MB/s before, 11.6-15.8 after (no entries alike: one more comparison an
// entry); table_alike 2.7 / 2.7 before, 1.5-2.2 after (the two walks of the DAG and a signature
// an entry); sum and floats within the load's spread (180-341 / 121-126 before, 271-344 /
// 166-195 after).
// The inputs live in an area of their own; the default area is reset between iterations.
//
// The sums' benchmarks measure their anchors in the same run: the same sum as a GiNaC
// expression (a flat sum of the same terms x_i * i) printed by GiNaC's printer into a string,
// and a memcpy of the DAG text.  Within the first iterations each encode or decode is followed,
// outside the timing, by one print and one copy; the counters: dag_ms (the writer's or reader's
// mean time a call), ginac_ms and memcpy_ms (medians), ginac_MB/s and memcpy_MB/s (of their
// own texts), and `ratio`, dag_ms over ginac_ms (the goal: at most 1/3, three times GiNaC's
// printer).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <ginac/ginac.h>

#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/storage.h"

namespace {

StorageArea* inputArea() {
    static StorageArea* area = [] {
        tovu_start();
        return storage_new(0, "bench-input");
    }();
    return area;
}

// A NAME that is not entered in the name table, so that the text it is written to brings a
// name the reader has not seen.
Dag unlistedName(const std::string& text) {
    Dag d = dag_new(text.size() / sizeof(DagWord) + 4, DAG_NAME);
    dag_set_op(d, 2, dag_NULL);
    std::memcpy(dag_text(d), text.c_str(), text.size() + 1);
    return d;
}

// The sum of x_i * i for i = 1 .. parts * 25,000; names are interned unless a prefix for
// unlisted names is given.
Dag makeSumOf(int parts, const char* unlistedPrefix = nullptr) {
    StoragePush push(inputArea());
    constexpr int kTerms = 25000;
    Dag outer = dag_new(2 * static_cast<std::size_t>(parts) + 1, DAG_SUM);
    for (int p = 0; p < parts; ++p) {
        Dag part = dag_new(2 * kTerms + 1, DAG_SUM);
        for (int i = 0; i < kTerms; ++i) {
            std::string name = "x" + std::to_string(p * kTerms + i);
            Dag term = unlistedPrefix ? unlistedName(unlistedPrefix + name) : dag_name(name.c_str());
            dag_set_op(part, 2 * i + 1, term);
            dag_set_op(part, 2 * i + 2, dag_of_int(p * kTerms + i + 1));
        }
        dag_set_op(outer, 2 * p + 1, part);
        dag_set_op(outer, 2 * p + 2, dag_one);
    }
    return outer;
}

Dag makeSum() { return makeSumOf(4); }
Dag makeSum1m() { return makeSumOf(40); }

// The sum of makeSumOf(parts) as one GiNaC expression; the symbols are made once for all sizes.
GiNaC::ex ginacSumOf(int parts) {
    static std::vector<GiNaC::symbol> names;
    const std::size_t terms = std::size_t(parts) * 25000;
    while (names.size() < terms) names.emplace_back("x" + std::to_string(names.size()));
    GiNaC::exvector v;
    v.reserve(terms);
    for (std::size_t i = 0; i < terms; ++i) v.push_back(names[i] * GiNaC::numeric(long(i) + 1));
    return GiNaC::add(v);
}

const GiNaC::ex& ginacSum() {
    static const GiNaC::ex e = ginacSumOf(4);
    return e;
}
const GiNaC::ex& ginacSum1m() {
    static const GiNaC::ex e = ginacSumOf(40);
    return e;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The anchors of a sum's text, measured a few times between the timed calls.
class Anchors {
public:
    static constexpr int kRounds = 5;

    Anchors(const GiNaC::ex* expression, const std::string* text) : expression_(expression), text_(text) {}

    // One print by GiNaC and one copy of the text, for the first kRounds calls; outside the timing.
    void between(benchmark::State& state) {
        if (expression_ == nullptr || int(ginac_.size()) >= kRounds) return;
        state.PauseTiming();
        auto t0 = std::chrono::steady_clock::now();
        std::ostringstream out;
        out << *expression_;
        std::string printed = out.str();
        ginac_.push_back(secondsSince(t0));
        ginacBytes_ = printed.size();
        copy_.resize(text_->size());
        std::memset(copy_.data(), 0, copy_.size());   // pages touched before the copy is timed
        t0 = std::chrono::steady_clock::now();
        std::memcpy(copy_.data(), text_->data(), text_->size());
        benchmark::DoNotOptimize(copy_.data());
        memcpy_.push_back(secondsSince(t0));
        state.ResumeTiming();
    }

    // The counters, with ours the mean seconds of one timed call.
    void report(benchmark::State& state, double ours) const {
        if (expression_ == nullptr || ginac_.empty()) return;
        const double g = medianOf(ginac_), m = medianOf(memcpy_);
        state.counters["dag_ms"] = 1000 * ours;
        state.counters["ginac_ms"] = 1000 * g;
        state.counters["memcpy_ms"] = 1000 * m;
        state.counters["ginac_MB/s"] = double(ginacBytes_) / g / 1e6;
        state.counters["memcpy_MB/s"] = m > 0 ? double(text_->size()) / m / 1e6 : 0;
        state.counters["ratio"] = ours / g;
    }

private:
    const GiNaC::ex* expression_;
    const std::string* text_;
    std::vector<double> ginac_, memcpy_;
    std::size_t ginacBytes_ = 0;
    std::vector<char> copy_;
};

Dag makeInteger() {
    StoragePush push(inputArea());
    std::mt19937 rng(42);
    std::string digits = "1";
    while (digits.size() < 100000) digits += char('0' + rng() % 10);
    return dag_integer_from_text(digits);
}

Dag makeFloats() {
    StoragePush push(inputArea());
    std::mt19937 rng(7);
    constexpr int kCount = 100000;
    Dag items = dag_new(kCount + 1, DAG_EXPSEQ);
    for (int i = 0; i < kCount; ++i) {
        long mantissa = static_cast<long>(rng() % 1000000000) - 500000000;
        long exponent = static_cast<long>(rng() % 40) - 20;
        dag_set_op(items, static_cast<std::size_t>(i) + 1, dag_new2(DAG_FLOAT, dag_of_int(mantissa), dag_of_int(exponent)));
    }
    return dag_new1(DAG_LIST, items);
}

// A table of 100,000 entries with integer keys, which a read gives new addresses: the writer
// orders them by content.  With `alike`, 10,000 entries of two STOP nodes each, one of them
// referenced again after the table: entries the content order cannot tell apart.
Dag makeTableOf(bool alike) {
    StoragePush push(inputArea());
    const int entries = alike ? 10000 : 100000;
    Dag t = hash_new(std::size_t(1) << 14);
    Dag again = nullptr;
    for (int i = 0; i < entries; ++i) {
        Dag key = alike ? dag_new0(DAG_STOP) : dag_of_int(long(i) * 7919 + 100003);
        Dag value = alike ? dag_new0(DAG_STOP) : dag_of_int(i);
        if (i == entries / 2) again = key;
        hash_insert(reinterpret_cast<DagKey>(key), reinterpret_cast<DagWord>(value), t);
    }
    return dag_new2(DAG_EXPSEQ, dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], t), again);
}

// A table of 2,000 entries alike in content, each holding its own key, the keys (CATENATEs of
// one STOP node twice) sharing that node: refinement ties every entry with every other, and the
// writer's order among them comes from its search over the ties.
Dag makeTableOfSharedKeys() {
    StoragePush push(inputArea());
    Dag t = hash_new(std::size_t(1) << 11);
    Dag leaf = dag_new0(DAG_STOP);
    for (int i = 0; i < 2000; ++i) {
        Dag key = dag_new2(DAG_CATENATE, leaf, leaf);
        hash_insert(reinterpret_cast<DagKey>(key), reinterpret_cast<DagWord>(key), t);
    }
    return dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], t);
}

Dag makeTable() { return makeTableOf(false); }
Dag makeTableAlike() { return makeTableOf(true); }

void setRate(benchmark::State& state, std::size_t bytes) {
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void encode(benchmark::State& state, Dag (*make)(), const GiNaC::ex& (*anchor)() = nullptr) {
    static_cast<void>(inputArea());
    Dag d = make();
    const std::string whole = anchor ? dag_to_text(d) : std::string();
    storage_reset();
    Anchors anchors(anchor ? &anchor() : nullptr, &whole);
    std::size_t bytes = 0;
    double spent = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::string text = dag_to_text(d);
        spent += secondsSince(t0);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
        state.PauseTiming();
        storage_reset();   // the writer's back-reference buckets
        state.ResumeTiming();
        anchors.between(state);
    }
    setRate(state, bytes);
    anchors.report(state, spent / double(state.iterations()));
}

// One timed decode, its seconds; the default area is reset outside the timing.
double decodeOnce(benchmark::State& state, const std::string& text) {
    auto t0 = std::chrono::steady_clock::now();
    Dag d = dag_from_text(text);
    const double spent = secondsSince(t0);
    if (!d) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    storage_reset();
    state.ResumeTiming();
    return spent;
}

void decode(benchmark::State& state, Dag (*make)(), const GiNaC::ex& (*anchor)() = nullptr) {
    static_cast<void>(inputArea());
    std::string text = dag_to_text(make());
    Anchors anchors(anchor ? &anchor() : nullptr, &text);
    double spent = 0;
    for (auto _ : state) {
        spent += decodeOnce(state, text);
        anchors.between(state);
    }
    setRate(state, text.size());
    anchors.report(state, spent / double(state.iterations()));
}

// Each iteration decodes a text whose names are new to the process.
void decodeNewNames(benchmark::State& state, int parts) {
    static_cast<void>(inputArea());
    static int round = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string prefix = "r" + std::to_string(++round) + "_";
        std::string text = dag_to_text(makeSumOf(parts, prefix.c_str()));
        storage_free(inputArea());
        bytes += text.size();
        state.ResumeTiming();
        decodeOnce(state, text);
    }
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_dag_encode_sum(benchmark::State& s) { encode(s, makeSum, ginacSum); }
void BM_dag_encode_sum_1m(benchmark::State& s) { encode(s, makeSum1m, ginacSum1m); }
void BM_dag_decode_sum_1m(benchmark::State& s) { decode(s, makeSum1m, ginacSum1m); }
void BM_dag_decode_new_names_sum(benchmark::State& s) { decodeNewNames(s, 4); }
void BM_dag_decode_new_names_sum_1m(benchmark::State& s) { decodeNewNames(s, 40); }
void BM_dag_decode_sum(benchmark::State& s) { decode(s, makeSum, ginacSum); }
void BM_dag_encode_integer(benchmark::State& s) { encode(s, makeInteger); }
void BM_dag_decode_integer(benchmark::State& s) { decode(s, makeInteger); }
void BM_dag_encode_floats(benchmark::State& s) { encode(s, makeFloats); }
void BM_dag_decode_floats(benchmark::State& s) { decode(s, makeFloats); }
void BM_dag_encode_table(benchmark::State& s) { encode(s, makeTable); }
void BM_dag_encode_table_alike(benchmark::State& s) { encode(s, makeTableAlike); }
void BM_dag_encode_table_shared_keys(benchmark::State& s) { encode(s, makeTableOfSharedKeys); }

BENCHMARK(BM_dag_encode_sum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_decode_sum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_encode_sum_1m)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_decode_sum_1m)->Unit(benchmark::kMillisecond);
// Fixed counts: every iteration leaves its names in the process.
BENCHMARK(BM_dag_decode_new_names_sum)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_dag_decode_new_names_sum_1m)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_dag_encode_integer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_decode_integer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_encode_floats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_decode_floats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_encode_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_encode_table_alike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dag_encode_table_shared_keys)->Unit(benchmark::kMillisecond);

}  // namespace

// Parsing a generated source text of 10 MB of mixed statements (assignments, arithmetic, calls,
// lists and sets, procedures, conditionals and loops), statement after statement as the
// worksheet splits an input: parsing alone, and parsing with printing back.  Throughput is
// reported in bytes per second.  BM_parse_mixed_10MB_vs_bison parses the same text with a
// bison-generated C parser of the same grammar (anchor_parse.y) in the same run; the goal for
// parsing alone is at least that parser's rate.
//
// Measured (Release, -O3, machine shared, load average about 25 on 8 cores; CPU time, medians of
// four interleaved runs of the two builds): before the direct text reading, the bulk character
// runs, the inlined grammar levels and the 16-byte parser values 403 ms (24.8 MB/s); after
// 322 ms (31 MB/s), 1.25x.  The generated parser's reductions (one per operator level an operand
// climbs) were then over half of the time.  With the levels folded by precedence and names and
// integers taken straight into the operand level (an operand climbs five or six levels instead
// of sixteen), medians of five runs of each build, interleaved, load average about 1.3:
// 273 ms (36.6 MiB/s) before, 189-195 ms (51.4-53.0 MiB/s) after, 1.43x; with printing 420 ms
// before, 339-345 ms after.  The scanner is now about a third of the time.
//
// Then the scanner's characters: a plain character of a text held whole is taken without a
// call (the callback's path and the escapes stay the ordinary way), and names and strings of up
// to eight characters are found in a small table of the ones met last instead of the name
// table (hash, probe, text comparison).  The generated text is made before the timing (its
// string appends were 9 % of a perf profile that included them).  RelWithDebInfo, pinned to one
// core, the library before and after loaded into the same benchmark binary, interleaved A B A B,
// medians of three repetitions each, CPU time, load average 18-22 on 8 cores, six rounds:
// before 41.2-43.1 MiB/s (232-243 ms), after 46.9-49.7 MiB/s (201-213 ms; 49.2-52.1 MB/s of
// 10^6 bytes), 1.17x; with printing 415-419 ms before, 382-411 ms after.  This benchmark as
// the build makes it, three more rounds at load 21: before 42.6-44.0 MiB/s, after 50.6-51.7 MiB/s
// (53.0-54.2 MB/s).  The generated parser is now 44 % of the time.
//
// Then the calls: the library's calls to its own functions bound inside it (no PLT, inlining
// within a file), a DAG's words taken by the inline bump of its area with the rest of the
// allocator out of line, and the parser pure (the look-ahead token and value locals of the
// parser).  Callgrind, one pass over the 10 MB: 2.429 G instructions before, 2.290 G after
// (-5.7 %; the LALR engine 1.064 G -> 1.004 G, the allocation path per DAG about 45 -> 12
// instructions).  BM_parse_mixed_10MB_vs_bison, the two libraries interleaved A B, six rounds
// each, load average 18-19: the library's rate over bison's 0.85 before (median; 0.83-0.90),
// 0.94 after (0.81-1.00).
//
// Then the scanner's tokens: the common tokens of a text held whole (white space, comments,
// names and reserved words, integers and exponents, one-line strings and quoted names, dots
// and the operator characters) read with a local pointer in one pass, runs of blanks, name
// characters and digits found by a table of character classes, leaving the lookahead and the
// position as the character-at-a-time path leaves them; reserved words compared by first
// letter and length, short names hashed from the text itself, and integers of up to four digits
// made without a division loop.  Callgrind, this benchmark (five rounds of each parser): the
// library 11.51 G instructions before, 10.56 G after (-8.3 %; the scanner 4.08 G -> 3.14 G),
// the bison parser 9.28 G.  BM_parse_mixed_10MB_vs_bison, the benchmark binaries of the two
// builds interleaved A B, load average 13-14.5 on 8 cores, the library's rate over bison's: 0.94
// before (median of 14 runs; 0.89-1.05), 1.02 after (median of 14; 0.82-1.17).  The LALR
// engine is now about half of the library's instructions, 10 % more than bison's on the same
// grammar; the lines that copy its 16-byte values and pop its stack make most of the difference.
//
// Then the allocations, the numbers and the short names: the current storage area read inline and
// the grammar's and the scanner's small DAGs taken by an inline bump (a DAG cost about 50
// instructions in calls before besides the zeroing of blocks: dag_new, the area's lookup, the
// bump), decimal numbers with both parts below 10^4 joined directly instead of through the general
// joining of digit words (about 580 instructions a number before), long integers split into words
// from the scanned digits, open chains appended inline while they fit their first block, the
// put-back lookahead character no longer taken back from the cursor and the position, and short
// names found reserved or not in the table of short texts.  Callgrind, this benchmark (five rounds
// of each parser): the library 10.56 G instructions before, 9.32 G after (-11.8 %; the scanner
// 3.14 G -> 2.69 G, the allocations outside the inline bump 1.18 G -> 0.49 G, nearly all of it now
// the zeroing of each new block, the decimal numbers 0.51 G -> 0.21 G), the bison parser
// 9.28 G.  BM_parse_mixed_10MB_vs_bison, the benchmark binaries of the two builds interleaved A B,
// fourteen runs each, load average 12.5-13.5 on 8 cores, the library's rate over bison's: 1.02
// before (median; 0.96-1.05), 1.12 after (median; 1.09-1.18).  The LALR engine's own lines are
// unchanged (5.04 G against bison's 4.56 G): its 16-byte values cost about 0.34 G more in its
// copies and pops than bison's 8-byte ones, and it reloads a table's address per state where bison
// keeps it in a register.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "anchor_parse.h"

#include "tovu/dag.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/storage.h"

namespace {

void init_library() {
    static bool ready = [] {
        tovu_start();
        return true;
    }();
    (void)ready;
}

// A seeded generator of statements, so every run parses the same text.
std::string generate_source(std::size_t bytes) {
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* names[] = {"x", "y", "alpha", "beta_2", "`a name`", "%x1", "f", "g", "L", "n"};
    auto name = [&] { return std::string(names[pick(10)]); };
    auto number = [&] {
        switch (pick(4)) {
        case 0: return std::to_string(rng() % 1000);
        case 1: return std::to_string(rng() % 100) + "." + std::to_string(rng() % 10000);
        case 2: return std::to_string(rng()) + std::to_string(rng());
        default: return std::to_string(rng() % 10) + ".5e" + std::to_string(int(rng() % 20) - 10);
        }
    };
    std::function<std::string(int)> expr = [&](int depth) -> std::string {
        if (depth == 0) return pick(2) ? name() : number();
        switch (pick(9)) {
        case 0: return expr(depth - 1) + "+" + expr(depth - 1) + "*" + expr(depth - 1);
        case 1: return "((" + expr(depth - 1) + "-" + expr(depth - 1) + ")/" + expr(depth - 1) + "^2)";
        case 2: return name() + "(" + expr(depth - 1) + ", " + expr(depth - 1) + ")";
        case 3: return "[" + expr(depth - 1) + ", " + expr(depth - 1) + "]";
        case 4: return "{" + expr(depth - 1) + "}";
        case 5: return name() + "[" + expr(depth - 1) + "]";
        case 6: return "(-" + expr(depth - 1) + "^(" + expr(depth - 1) + "))";
        case 7: return "\"text " + std::to_string(rng() % 100) + "\"";
        default: return "(" + expr(depth - 1) + " .. " + expr(depth - 1) + ")";
        }
    };
    std::string text;
    while (text.size() < bytes) {
        switch (pick(6)) {
        case 0:
            text += name() + " := " + expr(3) + ";\n";
            break;
        case 1:
            text += "f := proc(a, b::integer) local t; t := a*b + " + expr(2) + "; t end;\n";
            break;
        case 2:
            text += "if " + expr(2) + " < " + expr(2) + " then " + expr(2) + " else " + expr(2) + " fi;\n";
            break;
        case 3:
            text += "for i from 1 to 10 do s := s + " + expr(2) + " od:\n";
            break;
        case 4:
            text += "g := (u, v) -> " + expr(3) + ";  # comment\n";
            break;
        default:
            text += expr(4) + ";\n";
        }
    }
    return text;
}

void sink(void* data, int) { ++*static_cast<std::size_t*>(data); }

const std::string& source10MB() {
    static const std::string text = generate_source(10u << 20);
    return text;
}

// Every statement of the text parsed; false (with the reason in the state) when one fails.
template <class Each>
bool parseAll(benchmark::State& state, const std::string& text, Each each) {
    std::size_t offset = 0;
    int statements = 0;
    while (offset < text.size()) {
        int consumed = 0;
        const char* error = nullptr;
        Dag d = parse_text_full(text.c_str() + offset, &error, nullptr, &consumed, nullptr, nullptr,
                                nullptr, nullptr, false);
        if (d == nullptr || consumed <= 0) {
            static std::string why;
            why = std::string("generated text did not parse: ") + (error ? error : "") +
                  " at: " + text.substr(offset, 120);
            state.SkipWithError(why.c_str());
            return false;
        }
        // Blanks after the last statement parse to the control statement, as in a worksheet
        // input: nothing to print.
        if (dag_type(d) != DAG_CONTROL) each(d);
        offset += std::size_t(consumed);
        if (++statements % 1000 == 0) storage_reset();   // keep the working storage small
    }
    storage_reset();
    return true;
}

void BM_parse_mixed_10MB(benchmark::State& state) {
    init_library();
    const std::string& text = source10MB();
    for (auto _ : state)
        if (!parseAll(state, text, [](Dag d) { benchmark::DoNotOptimize(d); })) return;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_parse_mixed_10MB)->Unit(benchmark::kMillisecond);

// The same text parsed by the library and by the bison-generated C parser of anchor_parse.y,
// statement after statement both (each keeps its nodes for 1,000 statements), in rounds that
// alternate the two: MB/s of each (medians of the rounds) and `ratio`, the anchor's rate over
// the library's (below 1: the library is faster).
void BM_parse_mixed_10MB_vs_bison(benchmark::State& state) {
    init_library();
    const std::string& text = source10MB();
    constexpr int kRounds = 5;
    AnchorParser* anchor = anchor_parser_new();
    auto parseAnchor = [&] {
        std::size_t offset = 0;
        int statements = 0;
        while (offset < text.size()) {
            ANode* tree = nullptr;
            long consumed = anchor_parse_statement(anchor, text.c_str() + offset, text.size() - offset, &tree);
            if (consumed <= 0) return false;
            benchmark::DoNotOptimize(tree);
            offset += std::size_t(consumed);
            if (++statements % 1000 == 0) anchor_parser_reset(anchor);
        }
        anchor_parser_reset(anchor);
        return true;
    };
    auto seconds = [](auto&& run) {
        auto t0 = std::chrono::steady_clock::now();
        bool ok = run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return ok ? s : -1.0;
    };
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            ours.push_back(seconds([&] { return parseAll(state, text, [](Dag d) { benchmark::DoNotOptimize(d); }); }));
            theirs.push_back(seconds(parseAnchor));
            if (ours.back() < 0) return;
            if (theirs.back() < 0) {
                state.SkipWithError("the bison parser refused the generated text");
                anchor_parser_free(anchor);
                return;
            }
        }
    }
    anchor_parser_free(anchor);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double mb = double(text.size()) / 1e6;
    state.counters["MB/s"] = mb / median(ours);
    state.counters["bison_MB/s"] = mb / median(theirs);
    state.counters["ratio"] = median(ours) / median(theirs);
}
BENCHMARK(BM_parse_mixed_10MB_vs_bison)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_parse_print_mixed_10MB(benchmark::State& state) {
    init_library();
    const std::string& text = source10MB();
    std::size_t printed = 0;
    for (auto _ : state)
        if (!parseAll(state, text, [&](Dag d) { print_expression(d, sink, nullptr, 80, 0, &printed); }))
            return;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["printed_chars"] = double(printed) / double(state.iterations());
}
BENCHMARK(BM_parse_print_mixed_10MB)->Unit(benchmark::kMillisecond);

}  // namespace

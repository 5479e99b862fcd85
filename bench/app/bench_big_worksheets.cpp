// Large worksheets opened by the worksheet program itself (offscreen, "-nosplash", the file on
// its command line, a home and settings of its own): the time until it has read the file and
// laid the window out (its processor time has stopped growing), and its peak resident memory
// (VmHWM) above what the same program holds with no worksheet, per MB of the file.
//   BM_long_paragraph/MB      one text paragraph of words of MB megabytes (1, 5, 10, 50)
//   BM_groups/MB              execution groups of one short input each, MB megabytes in all
//   BM_repeated_record/N      one section of 200 groups written N times one after another
// The largest size is KELVO_BENCH_BIG_MB (default 200; the smoke run sets 2): larger rows
// are left out.  A program still busy after KELVO_BENCH_BIG_SECONDS (default 300) is ended and
// its row reports the error.
//
// Measured (RelWithDebInfo, one run each, load average 20 to 28 on 8 shared cores; the idle
// program peaks at 55 MB; "before" is the build without the changes named):
//   paragraph 1 MB: 58 MB peak (3 MB per MB); 10 MB: 84 MB (2.9 per MB); 50 MB: 205 MB
//     (3.0 per MB) after 130 s, nearly all of it the device measuring each line's text once
//     (QFontMetrics::horizontalAdvance through HarfBuzz).  The text itself, its lines and its
//     pieces: about 1 + 2 bytes per byte; the 28 MB per MB of earlier builds is gone.
//   groups 20 MB (350,000 groups): 88.6 s, 715 MB (33 per MB) -> 60.4 s, 505 MB (22.5 per
//     MB): every group held an empty std::deque of plot sizes, which allocates a 512-byte
//     block and its map at construction; a vector holds nothing while empty.  What is left is
//     the elements themselves (group 184, paragraph 248, input 168 bytes, each with its child
//     list, the paragraph's line and pieces): some 1.3 KB per group of 60 bytes in the file.
//   repeated section x 1000 (11 MB, 200,000 groups): 44.8 s, 461 MB -> 24.0 s, 328 MB.  The
//     file reads whole, with the load-problem message (records after the first section), and
//     is marked modified: a SIGTERM then waits for the user's answers, so the run ends the
//     program with SIGKILL after 5 s.
//   With the worksheet window laying out only the groups it shows (load average about 25;
//   before -> after, one run each): groups 20 MB 38.8 s, 505 MB (22.7 per MB) -> 19.5 s,
//   460 MB (20.4 per MB); repeated section x 100 8.7 s -> 1.7 s, x 1000 22.2 s, 328 MB (24.7
//   per MB) -> 12.3 s, 300 MB (22.1 per MB).  What is left of the memory is the elements
//   themselves, not their layout.
//   Composites' slot arrays that start at one entry instead of 16, and groups without the
//   storage area nothing used and with their output sink made at their first run (one run
//   each, load average about 7.5): groups 2 MB 91 MB (20.1 per MB) -> 80 MB (14.7 per MB),
//   20 MB 1.6 s, 461 MB (20.5 per MB) -> 1.1 s, 355 MB (15.2 per MB).  Files of 20,000 and
//   100,000 such groups: 23.9 and 125.8 MB above the idle program (1.25 and 1.29 KB per
//   group) -> 19.0 and 94.9 MB (0.95 and 0.97 KB); at 2,000 groups the 2 MB or so is within
//   the idle program's own spread.  Massif on 20,000 groups, heap after the load: 37.6 ->
//   30.0 MB; what is left per group is the paragraph (264 bytes with the allocator's), the
//   group (192), the input (168), three child slots (96) and the input text.
//   Child slots held in the composite's array instead of one block each, the flags of the
//   composite and the paragraph packed into the room the integers leave, and the input's
//   update message made only by a failed update (one run each, load average about 6, six
//   cores busy beside): groups 2 MB 13.5 -> 11.5 per MB, 20 MB 3.3 s, 358 MB (15.1 per MB)
//   -> 2.7 s, 316 MB (13.1 per MB), some 130 bytes less per group.  The rest is the
//   elements (group 192 bytes with the allocator's, paragraph 256, input 160), the slot
//   arrays of the group and the paragraph (48 each), the prompt and the input text (32 each).
//   A paragraph's layout state and a composite's marked children made at their first use,
//   the group's and the text run's flags packed together, and the prompt "> " shared (load
//   average about 2; the program alone, before and after interleaved, three runs each, its
//   peak once settled): groups 20 MB 322 -> 264 MB (13.3 -> 10.4 per MB above the idle 56 MB),
//   settled after 2.9 -> 1.7 s; this benchmark, one run: 2 MB 8.5 per MB, 20 MB 10.1 per MB.
//   Per group: group 160 bytes with the allocator's, paragraph 144, input 144, the two slot
//   arrays (48 each) and the input text (32).
//   A worksheet window laid out once when it opens, at the size it ends with, instead of at
//   each of the sizes its frame and then the window itself take (one run each; before at load
//   average about 9, after at about 14): paragraph 1 MB 408 -> 509 ms, 10 MB 4,453 -> 1,720
//   ms, 50 MB 16,667 -> 9,368 ms (5 MB after: 1,212 ms).  The time grows with the length
//   (about 0.2 s per MB); perf on 10 and 50 MB paragraphs shows no step that grows faster.  What
//   is left is the device measuring each line's text once (HarfBuzz shaping, some two thirds
//   of the layout) and the read.
//   A paragraph's lines of plain text measured as the sum of their words' advances, kept per
//   font, instead of shaped whole (before and after in one run, load average about 26):
//   paragraph 50 MB 25.0 -> 7.0 s; the program alone, twice each, interleaved: 24.0 and 28.0
//   -> 8.6 and 9.3 s, processor time 8.5 and 10.2 -> 3.0 and 3.2 s.  perf on 10 MB: the
//   layout 75 -> 42 % of the samples (346 -> 139 samples in all); the device's measuring, 60 %
//   of them before (HarfBuzz shaping 37 %), is gone from the top; what is left is the scan of
//   the characters (flowIntoLines), the read and the words' sums (9 %).
//   A group without its always-null pending-input record and with its plot sizes, and a text
//   run with its pieces, in blocks made at their first use (one run each, before and after in
//   one session, load average about 25, the idle program 49 MB): groups 2 MB 10.3 -> 9.6 per
//   MB, 20 MB 3.7 s, 255 MB (10.3 per MB) -> 2.4 s, 240 MB (9.6 per MB); repeated section x 1000
//   175 -> 166 MB (11.3 -> 10.4 per MB).  Heaptrack on 5 MB of groups, before: the group 144
//   bytes, the paragraph 136, the input 136, the slot arrays (the root's grows by doubling) and
//   the input text; after: group 120, input 120.  What is left per group is still the three
//   elements and their two one-slot arrays (about 530 bytes with the allocator's for some 65
//   bytes of file): 4 per MB needs a group that does not make its elements until it is
//   needed, not smaller members.
//   Typeset results (100,000 groups each with an input and a typeset result, 14.7 MB; the
//   program alone): 2.0 -> 1.55 KB a group above the idle program, from the math element's
//   editing part (160 bytes) and context menu (96) made at their first use and its expression's
//   copy in one block of its size instead of blocks of 14, 30, 62, ... words.
//   Child slots of three words (the estimated flag in the height's word) in an array grown by
//   realloc, whose new room is not written until slots fill it; a paragraph's bookmark a
//   pointer to a string made by the first name, not an empty string with a block of its own;
//   the pending shift of a composite's slots in its layout memo (a short composite writes a
//   move at once); the group without its never-read chain pointer (before and after in one
//   run, load average about 25, the idle program 49 MB): groups 2 MB 9.4 -> 7.9 per MB, 20 MB
//   240 -> 208 MB (9.5 -> 8.0 per MB); repeated section x 1000 166 -> 145 MB (10.4 -> 8.6 per
//   MB).  Heaptrack on 5 MB of groups (82,268), bytes asked for per group, before: group 120,
//   paragraph 136 and its empty bookmark's 16, input 120, the group's and the paragraph's
//   one-slot arrays 32 each, the root's slot 32 (its array copied at each doubling, old and
//   new alive together), the input text 16 or 32; after: group 104, paragraph 112, input 120,
//   the slot arrays 24 each, the root's slot 24.  About 510 bytes a group with the
//   allocator's, 370 of them the three elements: 4 per MB (some 255 bytes for a group's 64
//   bytes of file) needs a group that does not make its elements until it is needed.
//   A group read as one input line keeping the line in one block, its paragraph and input
//   made when first asked for (a layout of the part shown, a caret, an edit, a run), and made
//   only for the walk when the worksheet is saved or its used styles marked (before and after
//   interleaved, five runs each, load average about 16, the idle program 53.5 and 49.1 MB):
//   groups 2 MB 67.4 -> 57.3 MB (6.9 -> 4.1 per MB), 20 MB 215 -> 115 MB (8.1 -> 3.3 per
//   MB), the same in every run.  Some 216 bytes a group above the idle program (321,118
//   groups) instead of 528: the group, its block and its slot in the section.
//   A folded line without the prompt "> " of nearly every input (its prompt byte says so) and
//   the group's four flags as bits in the two bytes the container's members leave (before and
//   after interleaved, six runs each, medians, load average 12 to 20, the idle program 49.1
//   MB): groups 2 MB 57.1 -> 55.2 MB (4.04 -> 3.03 per MB), 20 MB 114.9 -> 108.8 MB (3.30 ->
//   2.99 per MB).  The block of a line of up to 17 characters is the allocator's smallest
//   chunk (32 bytes instead of 48) and the group 104 bytes, its 112-byte chunk (instead of
//   112 bytes, a 128-byte chunk).  What the 2 MB row pays that the 20 MB row spreads: the
//   heap's first 24 MB are advised for huge pages (os_heap_offer_huge_pages), so the 2 MB
//   worksheet's 6 to 8 MB of heap is resident in whole 2 MB pages (AnonHugePages 10 MB idle,
//   18 -> 16 MB with the file; malloc_stats: 10.6 MB in use idle, 18.8 -> 17.3 MB with it): its
//   row moves in steps of 1 per MB, its last page counted whole, while the 20 MB row's heap
//   runs past the advised part in 4 KB pages.  Heaptrack's own peak is no guide here: the load
//   progress's 16 MB room probe (malloc and free, never written) is its peak.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/build_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(100);
// The program counts as settled once it has used at most kIdleTicks clock ticks of processor
// time over its last kSettledPolls polls (its periodic timers use a little while idle).
constexpr int kSettledPolls = 15;
constexpr long kIdleTicks = 3;
// A poll in which it used this many ticks or more counts as busy: the time reported is the
// last such poll's.
constexpr long kBusyTicks = 2;

long envNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

long largestMB() { return envNumber("KELVO_BENCH_BIG_MB", 200); }

// The run's folder: the files and the program's home, settings and runtime folders.  Made at
// first use and removed with everything in it at exit.
fs::path scratch() {
    static const struct Scratch {
        fs::path dir = fs::temp_directory_path() / ("kelvo_bench_big_" + std::to_string(::getpid()));
        Scratch() {
            fs::create_directories(dir / "home");
            fs::create_directories(dir / "config");
            fs::create_directories(dir / "run");
            fs::permissions(dir / "run", fs::perms::owner_all);
        }
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } scratch;
    return scratch.dir;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A field of /proc/PID/status in kB (VmHWM, VmRSS), 0 when missing.
long statusKB(pid_t pid, const char* field) {
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

// User plus system time in clock ticks; -1 once the process is gone.
long cpuTicks(pid_t pid) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::strtol(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtol(field.c_str(), nullptr, 10);
    }
    return utime + stime;
}

struct Outcome {
    bool settled = false;
    double seconds = 0;   // from the start to the last growth of its processor time
    double peakMB = 0;
};

// Starts wkelvo on the file (none: an empty program), waits until it has settled, reads its
// peak and ends it with SIGTERM.
Outcome runProgram(const std::string& file) {
    const fs::path dir = scratch();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v(*e);
        if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = build_paths::target_file("wkelvo"), flag = "-nosplash", path = file;
    std::vector<char*> argv{program.data()};
    if (!path.empty()) argv.push_back(path.data());
    argv.push_back(flag.data());
    argv.push_back(nullptr);
    Outcome outcome;
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return outcome;
    const auto start = Clock::now();
    const auto limit = start + std::chrono::seconds(envNumber("KELVO_BENCH_BIG_SECONDS", 300));
    long last = cpuTicks(pid);
    auto grew = start;
    std::vector<long> used;
    while (Clock::now() < limit) {
        std::this_thread::sleep_for(kPoll);
        const long ticks = cpuTicks(pid);
        if (ticks < 0) break;
        const long peak = statusKB(pid, "VmHWM");
        if (peak > 0) outcome.peakMB = double(peak) / 1024.0;
        used.push_back(ticks - last);
        if (ticks - last >= kBusyTicks) grew = Clock::now();
        last = ticks;
        if (used.size() >= std::size_t(kSettledPolls) &&
            std::accumulate(used.end() - kSettledPolls, used.end(), 0L) <= kIdleTicks) {
            outcome.settled = true;
            break;
        }
    }
    outcome.seconds = std::chrono::duration<double>(grew - start).count();
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++waited)
        std::this_thread::sleep_for(kPoll);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return outcome;
}

double idlePeakMB() {
    static const double idle = runProgram({}).peakMB;
    return idle;
}

const char kHeader[] = "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n";

std::string group(int i) {
    const std::string input = "x" + std::to_string(i) + " := " + std::to_string(i) + ";";
    return "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 " + std::to_string(input.size()) + " \"" + input + "\" }}}\n";
}

void writeParagraph(const std::string& path, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 16);
    for (int i = 0; text.size() < bytes; ++i) text += "word" + std::to_string(i % 977) + (i % 13 == 12 ? "  " : " ");
    std::ofstream out(path, std::ios::binary);
    out << kHeader << "{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 " << text.size() << " \"" << text << "\" }}}\n";
}

void writeGroups(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << kHeader << "{SECT 0 ";
    std::size_t written = 0;
    for (int i = 0; written < bytes; ++i) {
        const std::string g = group(i);
        out << g;
        written += g.size();
    }
    out << "}\n";
}

void writeRepeated(const std::string& path, int times) {
    std::string section = "{SECT 0 ";
    for (int i = 0; i < 200; ++i) section += group(i);
    section += "}\n";
    std::ofstream out(path, std::ios::binary);
    out << kHeader;
    for (int k = 0; k < times; ++k) out << section;
}

template <class Write>
void measure(benchmark::State& state, const char* name, Write write) {
    const std::string path = (scratch() / (std::string(name) + ".kws")).string();
    write(path);
    const double fileMB = double(fs::file_size(path)) / double(1 << 20);
    const double idle = idlePeakMB();
    Outcome last;
    for (auto _ : state) {
        last = runProgram(path);
        state.SetIterationTime(last.seconds);
        if (!last.settled) {
            state.SkipWithError("the program was still busy at the time limit");
            break;
        }
    }
    fs::remove(path);
    state.counters["file_MB"] = fileMB;
    state.counters["peak_MB"] = last.peakMB;
    state.counters["idle_MB"] = idle;
    state.counters["MB_per_file_MB"] = fileMB > 0 ? (last.peakMB - idle) / fileMB : 0;
}

void BM_long_paragraph(benchmark::State& state) {
    if (state.range(0) > largestMB()) return state.SkipWithError("larger than KELVO_BENCH_BIG_MB");
    measure(state, "paragraph", [&](const std::string& p) { writeParagraph(p, std::size_t(state.range(0)) << 20); });
}
BENCHMARK(BM_long_paragraph)->Arg(1)->Arg(5)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_groups(benchmark::State& state) {
    if (state.range(0) > largestMB()) return state.SkipWithError("larger than KELVO_BENCH_BIG_MB");
    measure(state, "groups", [&](const std::string& p) { writeGroups(p, std::size_t(state.range(0)) << 20); });
}
BENCHMARK(BM_groups)->Arg(2)->Arg(20)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_repeated_record(benchmark::State& state) {
    // A section of 200 groups is about 12 KB.
    if (state.range(0) * 12 / 1024 > largestMB()) return state.SkipWithError("larger than KELVO_BENCH_BIG_MB");
    measure(state, "repeated", [&](const std::string& p) { writeRepeated(p, int(state.range(0))); });
}
BENCHMARK(BM_repeated_record)->Arg(100)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

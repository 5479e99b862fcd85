// The archive tool against GNU ar on one set of 10,000 small members (16..255 bytes, seeded):
// adding them one command at a time, adding them in one command, and extracting each by name
// with one command per member.  Both programs run in the same iteration on the same files; the
// reported time is arcman's, the counters give ar's time and the ratio ar / arcman.
//
// ar is given its cheapest matching operations: "q" (append without looking for an existing
// member) for adding and "x archive member" for extracting.
//
// The two rows of the performance table, extract by name and one 1 KB member added to 10,000,
// run the two programs interleaved, one command each in turn, and report the medians of the
// commands' wall times and their ratio arcman / ar (counters arcman_ms, ar_ms, ratio; below 1:
// arcman faster); BENCH_ARCMAN names another arcman binary for them, to compare builds.  An add of arcman syncs the member's bytes and then the slot that names them,
// so that a crash loses neither; ar rS syncs nothing, so its side is "ar rS" followed by one
// fsync of the archive it wrote, the same durability.
//
// Measured (medians of interleaved commands, 10,000 members on the shared ext4 disk, load 13 to
// 19): extract by name (200 members) 2.1-2.8 ms against ar x's 57-86 ms (0.031-0.039) with the
// tool linked against the shared runtimes, 1.5-2.7 ms against 69-86 ms (0.022-0.031) linked
// statically.  One 1 KB member added: 10-13 ms against ar rS and fsync's 115-150 ms (0.08-0.11)
// while other engineers' builds kept the disk's journal busy, 1.9-4.0 ms against 95-118 ms
// (0.020-0.034) an hour later, and 1.8 ms (static) against 3.0 ms (shared runtimes) in a run
// of arcman alone; the add's time is mostly its two syncs, whose cost is the disk's.  A later
// round (100 extracts and 20 adds a run, five runs, load 3 to 17): extract 4.1-12.1 ms against
// ar x's 332-1323 ms (0.009-0.014), one 1 KB member added 5.8-22 ms against ar rS and fsync's
// 385-1082 ms (0.013-0.022), both sides slower together as the load rose.  An -a of many
// members syncs the data file once, so the 10,000 of a fill take 0.4 s instead of 2.1 s.
//
// KELVO_BENCH_MEMBERS replaces the 10,000 members (and the archives' table size with them),
// KELVO_BENCH_ADDS the 50 members of the last benchmark, and KELVO_BENCH_EXTRACTS the number of
// members extracted by name: that many spread evenly over the whole archive instead of every
// one, since ar reads every member's header in each command and its half of the row otherwise
// runs for about an hour at 10,000 members (bench/support/bench_env.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/support/bench_env.h"
#include "tests/support/build_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Workspace {
    fs::path root;
    fs::path files;                  // the members, named m00000 .. m09999
    std::vector<std::string> names;
    // The members, and the size of the archives' tables.
    const int members = static_cast<int>(bench_env::number("KELVO_BENCH_MEMBERS", 10000));
    const std::string tableSize = std::to_string(members);

    Workspace() {
        std::string templ = (fs::temp_directory_path() / "bench_arcman.XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        root = templ;
        files = root / "files";
        fs::create_directory(files);
        std::mt19937 rng(20240601);
        for (int i = 0; i < members; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "m%05d", i);
            names.emplace_back(name);
            std::ofstream out(files / name, std::ios::binary);
            const std::size_t size = 16 + rng() % 240;
            for (std::size_t k = 0; k < size; ++k) out.put(static_cast<char>(rng()));
        }
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void fresh(const fs::path& p) const {
        fs::remove_all(p);
        fs::create_directory(p);
    }
};

Workspace& workspace() {
    static Workspace w;
    return w;
}

// Runs a program (looked up in PATH) in `cwd`, output discarded; aborts on failure so that a
// broken run is never timed as a fast one.
void run(const std::string& cwd, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_arcman: %s failed\n", args[0].c_str());
        std::abort();
    }
}

// Whether ar runs here: without it (binutils not installed) each benchmark reports an error of
// its own, and run() is never asked to start it.
bool arInstalled() {
    static const bool found = std::system("ar --version > /dev/null 2>&1") == 0;
    return found;
}

template <typename F>
double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, const char* what, double arcman, double ar) {
    state.SetIterationTime(arcman);
    state.counters["arcman_s"] = arcman;
    state.counters["ar_s"] = ar;
    state.counters["ar_over_arcman"] = ar / arcman;
    std::printf("%s: arcman %.3f s, ar %.3f s, ratio ar/arcman %.2f\n", what, arcman, ar, ar / arcman);
    std::fflush(stdout);
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The medians of the interleaved commands, in ms, and their ratio arcman / ar.
void medians(benchmark::State& state, const char* what, const std::vector<double>& arcman,
             const std::vector<double>& ar) {
    const double a = medianOf(arcman) * 1e3, b = medianOf(ar) * 1e3;
    state.counters["arcman_ms"] = a;
    state.counters["ar_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    std::printf("%s, medians of %zu interleaved commands: arcman %.3f ms, ar %.3f ms, ratio arcman/ar %.3f\n",
                what, arcman.size(), a, b, b > 0 ? a / b : 0.0);
    std::fflush(stdout);
}

// Makes the file's bytes and size durable (what ar leaves to the system).
void syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::fprintf(stderr, "bench_arcman: %s could not be synced\n", path.c_str());
        std::abort();
    }
    ::close(fd);
}

// A new archive `lib` and a new ar archive `arFile`, each holding the 10,000 members, each
// filled by one command (ar with `arMode`).
void fill_both(Workspace& w, const std::string& arcman, const std::string& lib,
               const std::string& arFile, const char* arMode) {
    const std::string files = w.files.string();
    w.fresh(lib);
    run(files, {arcman, "-c", lib, w.tableSize});
    fs::remove(arFile);
    std::vector<std::string> mine{arcman, "-a", lib};
    std::vector<std::string> theirs{"ar", arMode, arFile};
    for (const std::string& n : w.names) {
        mine.push_back(n);
        mine.push_back(n);
        theirs.push_back(n);
    }
    run(files, mine);
    run(files, theirs);
}

void BM_arcman_vs_ar_add_10000_one_command_each(benchmark::State& state) {
    if (!arInstalled()) return state.SkipWithError("ar is not installed (binutils)");
    Workspace& w = workspace();
    const std::string files = w.files.string();
    const std::string lib = (w.root / "lib").string();
    const std::string arFile = (w.root / "lib.a").string();
    for (auto _ : state) {
        w.fresh(lib);
        run(files, {build_paths::target_file("arcman"), "-c", lib, w.tableSize});
        fs::remove(arFile);
        const double a = seconds([&] {
            for (const std::string& n : w.names) run(files, {build_paths::target_file("arcman"), "-a", lib, n, n});
        });
        const double b = seconds([&] {
            for (const std::string& n : w.names) run(files, {"ar", "qc", arFile, n});
        });
        report(state, "add one command each", a, b);
    }
}

void BM_arcman_vs_ar_add_10000_in_one_command(benchmark::State& state) {
    if (!arInstalled()) return state.SkipWithError("ar is not installed (binutils)");
    Workspace& w = workspace();
    const std::string files = w.files.string();
    const std::string lib = (w.root / "lib").string();
    const std::string arFile = (w.root / "lib.a").string();
    for (auto _ : state) {
        w.fresh(lib);
        run(files, {build_paths::target_file("arcman"), "-c", lib, w.tableSize});
        fs::remove(arFile);
        std::vector<std::string> mine{build_paths::target_file("arcman"), "-a", lib};
        std::vector<std::string> theirs{"ar", "qc", arFile};
        for (const std::string& n : w.names) {
            mine.push_back(n);
            mine.push_back(n);
            theirs.push_back(n);
        }
        const double a = seconds([&] { run(files, mine); });
        const double b = seconds([&] { run(files, theirs); });
        report(state, "add in one command", a, b);
    }
}

void BM_arcman_vs_ar_extract_10000_by_name(benchmark::State& state) {
    if (!arInstalled()) return state.SkipWithError("ar is not installed (binutils)");
    Workspace& w = workspace();
    const std::string files = w.files.string();
    const std::string lib = (w.root / "lib").string();
    const std::string arFile = (w.root / "lib.a").string();
    const std::string out = (w.root / "out").string();
    const char* other = std::getenv("BENCH_ARCMAN");
    const std::string arcman = other ? other : build_paths::target_file("arcman");
    fill_both(w, arcman, lib, arFile, "qc");
    const auto all = static_cast<long>(w.names.size());
    const long extracts = std::clamp(bench_env::number("KELVO_BENCH_EXTRACTS", all), 1L, all);
    std::vector<std::string> picked;
    for (long i = 0; i < extracts; ++i) picked.push_back(w.names[static_cast<std::size_t>(i * all / extracts)]);
    for (auto _ : state) {
        w.fresh(out);
        // Interleaved: each member by arcman, then by ar, so that both see the same load.
        std::vector<double> mine, theirs;
        for (const std::string& n : picked) {
            mine.push_back(seconds([&] { run(out, {arcman, "-x", lib, n, n}); }));
            theirs.push_back(seconds([&] { run(out, {"ar", "x", arFile, n}); }));
        }
        double a = 0, b = 0;
        for (double t : mine) a += t;
        for (double t : theirs) b += t;
        report(state, "extract by name", a, b);
        medians(state, "extract by name", mine, theirs);
        state.counters["extracted"] = static_cast<double>(extracts);
    }
}

// The cost of one small change to a large archive: -a of a 1 KB member into an archive of
// 10,000 members, against "ar rS" (replace or add, no symbol table) of the same member into an
// ar archive of the same 10,000, followed by an fsync of that archive.  arcman syncs the member's
// bytes before it writes the slot, and the slot after, so this is where the syncs show; the
// archive should lie on a disk-backed file system (TMPDIR), not tmpfs, for the figure to mean
// anything.
void BM_arcman_vs_ar_add_one_1k_member_to_10000(benchmark::State& state) {
    if (!arInstalled()) return state.SkipWithError("ar is not installed (binutils)");
    const int adds = static_cast<int>(bench_env::number("KELVO_BENCH_ADDS", 50));
    Workspace& w = workspace();
    const std::string files = w.files.string();
    const std::string lib = (w.root / "lib").string();
    const std::string arFile = (w.root / "lib.a").string();
    const char* other = std::getenv("BENCH_ARCMAN");
    const std::string arcman = other ? other : build_paths::target_file("arcman");
    std::vector<std::string> added;
    std::mt19937 rng(7);
    for (int i = 0; i < adds; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "k%03d", i);
        added.emplace_back(name);
        std::ofstream out(w.files / name, std::ios::binary);
        for (int k = 0; k < 1024; ++k) out.put(static_cast<char>(rng()));
    }
    std::vector<double> mine, theirs;   // every command of every iteration
    for (auto _ : state) {
        fill_both(w, arcman, lib, arFile, "qcS");
        // Interleaved: each member added by arcman, then by ar (with its sync), in turn.
        const std::size_t from = mine.size();
        for (const std::string& n : added) {
            mine.push_back(seconds([&] { run(files, {arcman, "-a", lib, n, n}); }));
            theirs.push_back(seconds([&] {
                run(files, {"ar", "rS", arFile, n});
                syncFile(arFile);
            }));
        }
        double a = 0, b = 0;
        for (std::size_t i = from; i < mine.size(); ++i) a += mine[i];
        for (std::size_t i = from; i < theirs.size(); ++i) b += theirs[i];
        report(state, "add one 1 KB member to 10,000", a / adds, b / adds);
        std::printf("  per command: arcman %.3f ms, ar rS and fsync %.3f ms\n", 1000 * a / adds, 1000 * b / adds);
    }
    medians(state, "add one 1 KB member to 10,000 (ar: rS and fsync)", mine, theirs);
    for (const std::string& n : added) fs::remove(w.files / n);
}

BENCHMARK(BM_arcman_vs_ar_add_10000_one_command_each)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_arcman_vs_ar_add_10000_in_one_command)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_arcman_vs_ar_extract_10000_by_name)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_arcman_vs_ar_add_one_1k_member_to_10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

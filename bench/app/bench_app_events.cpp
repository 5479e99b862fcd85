// Other programs' events in the running program, on the offscreen platform with the scripted
// kernel in process:
//   - 1,000 "BM_LAUNCH_TEXT" events of "1+2;" poked by a DDE client on its own thread, from the
//     first poke until every result is in the worksheet, in events per second;
//   - 100 "BM_PASTE_TEXT" insertions of a 50-group worksheet file into one worksheet, in ms per
//     insertion, the first and the last (the last should take no more than twice the first).
// KELVO_BENCH_LAUNCHES and KELVO_BENCH_PASTES replace the two counts (bench/support/bench_env.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/KMainFrame.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "bench/app/bench_kernel_runs.h"
#include "bench/support/bench_env.h"
#include "document/exec/WorksheetDocument.h"
#include "document/styles/ElementKind.h"
#include "document/tree/Element.h"
#include "platform/dde/DdeClient.h"
#include "platform/gui/Application.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kGroupsPerFile = 50;
// How long the results may stop coming before the launch run gives up on the rest.
constexpr auto kResultsStall = std::chrono::seconds(30);
// How long the program's first worksheet may take to get its kernel session.
constexpr auto kSessionWait = std::chrono::seconds(60);
// How long the DDE client may take to end its conversation (a request waits 20 s at most).
constexpr auto kClientWait = std::chrono::seconds(45);

int groups(Element* e) {
    if (!e) return 0;
    int n = e->elementKind() == KIND_GROUP ? 1 : 0;
    for (int i = 0, count = e->childCount(); i < count; ++i) n += groups(e->childAt(i));
    return n;
}

// Whether one of the element's children is an output.
bool holdsOutput(Element* e) {
    for (int i = 0, count = e->childCount(); i < count; ++i)
        if (e->childAt(i) && e->childAt(i)->isOutput()) return true;
    return false;
}

// Execution groups below the element that hold an output (a result came: a launched text's
// results come back as a group of outputs of their own, without the text).
int groupsWithOutput(Element* e) {
    if (!e) return 0;
    int n = e->elementKind() == KIND_GROUP && holdsOutput(e) ? 1 : 0;
    for (int i = 0, count = e->childCount(); i < count; ++i) n += groupsWithOutput(e->childAt(i));
    return n;
}

KWorksheetWindow* activeSheet() { return activeWorksheetWindow(); }

// Runs the program with the scripted kernel in process and a socket folder of its own.
void runProgram(const char* tag, const std::function<void(KWorksheetApp&)>& body) {
    const fs::path root = fs::temp_directory_path() / (std::string(tag) + "_" + std::to_string(::getpid()));
    fs::create_directories(root / "config");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("KELVO_KERNEL", build_paths::target_file("kl_script_kernel"), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    gui::ensureApplication();
    {
        KWorksheetApp app;
        app.onLoopRunning = [&](KWorksheetApp& a) {
            body(a);
            Application::quit();
        };
        char name[] = "wkelvo", option[] = "-nosplash";
        char* argv[] = {name, option, nullptr};
        app.Main(2, argv);
    }
    fs::remove_all(root);
}

bool waitForIdleSession() {
    return bench_app::loopUntil(
        [] {
            KWorksheetWindow* w = activeSheet();
            return w && w->document() && w->document()->hasIdleSession() && w->document()->queueIsEmpty();
        },
        kSessionWait);
}

void BM_launch_text_events(benchmark::State& state) {
    const int launches = static_cast<int>(bench_env::number("KELVO_BENCH_LAUNCHES", 1000));
    double perSecond = 0;
    std::size_t windows = 0;
    std::string failure;
    for (auto _ : state) {
        runProgram("kelvo_bench_launch", [&](KWorksheetApp&) {
            if (!waitForIdleSession()) {
                failure = "the first worksheet got no kernel session";
                return;
            }
            Element* root = activeSheet()->document()->root();
            const int before = groupsWithOutput(root);
            std::atomic<bool> clientDone{false}, stop{false};
            const Clock::time_point begin = Clock::now();
            std::thread client([&] {
                dde::DdeClient c;
                if (c.connect("wkelvo") && c.initiate("wkelvo", "DURavIreru", 20000) == dde::DdeClient::Reply::Positive) {
                    for (int i = 0; i < launches && !stop; ++i) c.poke("BM_LAUNCH_TEXT", "1+2;", 20000);
                    c.terminate(20000);
                }
                clientDone = true;
            });
            // Every result in some worksheet (a busy one sends the text to a new worksheet).
            // Results that stop coming (a text that gave none) end the wait once none has come
            // for kResultsStall; the run then says how many came.
            auto allClosed = [&] { return clientDone && KWorksheetWindow::all().empty(); };
            int results = 0;
            while (results < launches && !allClosed()) {
                const int seen = results;
                const bool moved = bench_app::loopUntil(
                    [&] {
                        results = -before;
                        for (KWorksheetWindow* w : KWorksheetWindow::all()) results += groupsWithOutput(w->document()->root());
                        return results != seen || allClosed();
                    },
                    kResultsStall);
                if (!moved) break;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            // The client's last requests are answered in this loop: it runs until the client is
            // done, which stops poking once the wait has given up.
            stop = true;
            bench_app::loopUntil([&] { return bool(clientDone); }, kClientWait);
            client.join();
            perSecond = launches / seconds;
            windows = KWorksheetWindow::all().size();
            if (results < launches)
                failure = std::to_string(results) + " of " + std::to_string(launches) + " results came";
        });
    }
    if (!failure.empty()) return state.SkipWithError(failure.c_str());
    state.counters["events_per_s"] = perSecond;
    state.counters["windows_after"] = static_cast<double>(windows);
}
BENCHMARK(BM_launch_text_events)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_paste_file_events(benchmark::State& state) {
    const int pastes = static_cast<int>(bench_env::number("KELVO_BENCH_PASTES", 100));
    double firstMs = 0, lastMs = 0;
    int groupsAfter = 0, windowsAfter = 0;
    bool session = true;
    for (auto _ : state) {
        const fs::path file = fs::temp_directory_path() / ("kelvo_bench_paste_" + std::to_string(::getpid()) + ".kws");
        {
            std::ofstream out(file, std::ios::binary);
            out << "{VERSION 5 0 \"Linux\" \"5.0\" }\n{USTYLETAB }\n{SECT 0 ";
            for (int i = 0; i < kGroupsPerFile; ++i) {
                const std::string in = "x" + std::to_string(i) + " := " + std::to_string(i) + ";";
                out << "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 " << in.size() << " \"" << in << "\" }}}";
            }
            out << "}\n";
        }
        runProgram("kelvo_bench_paste", [&](KWorksheetApp& app) {
            if (!(session = waitForIdleSession())) return;
            for (int i = 0; i < pastes; ++i) {
                const Clock::time_point begin = Clock::now();
                app.app_event(String("BM_PASTE_TEXT"), String(file.string()));
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                if (i == 0) firstMs = ms;
                lastMs = ms;
            }
            windowsAfter = static_cast<int>(KWorksheetWindow::all().size());
            if (KWorksheetWindow* w = activeSheet()) groupsAfter = groups(w->document()->root());
        });
        fs::remove(file);
    }
    if (!session) return state.SkipWithError("the first worksheet got no kernel session");
    state.counters["first_ms"] = firstMs;
    state.counters["last_ms"] = lastMs;
    state.counters["groups_after"] = groupsAfter;
    state.counters["windows_after"] = windowsAfter;
    state.counters["last_to_first"] = firstMs > 0 ? lastMs / firstMs : 0;
}
BENCHMARK(BM_paste_file_events)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The worksheet window as a user drives it, on the offscreen platform: typing 2,000 characters
// into one input of worksheets of 500, 5,000, 20,000, 50,000 and 100,000 groups, each key
// through the window's key handler (the editing action, the layout it asks for) and followed by
// the repaint of what changed, reported as the median, 90th and 99th percentile per key; the
// cost per key should not grow with the worksheet.  The time from opening a window on
// worksheets of 2,000, 20,000 and 100,000 groups (inputs alone, or each with a typeset result)
// to its first paint, with the heap per group the window adds.  And one full repaint of the
// 800 x 600 window, in ms.
//
// Measured (RelWithDebInfo, load average about 25 on 8 shared cores, one run each; "before" is
// the window that laid out every group at once):
//   open to first paint, inputs alone, 2k / 20k / 100k groups: 88 / 994 / 7,129 ms before;
//     12 / 49 / 260 ms after.  With typeset results: 59-74 / 138-210 / 590-640 ms of the clock,
//     14 / 49 / 193 ms of processor time.  The heap the window adds: about 2.5 MB in all
//     (fonts, the window), 20 bytes per group at 100k.
//   typing, 500 .. 100k groups: median 0.03-0.06 ms; slowest 1% of the clock 4-13 ms both
//     before and after at every size (the waits of a loaded machine), of processor time
//     0.4-1.1 ms after, flat.
//   With one pending shift for the groups below a group that changed height, drawing from the
//   first group in the clip, and one pass over the elements for a new view (load average 16-18,
//   one run each, before -> after): typing p99 of the clock 1.0 / 1.0 / 4.7 / 2.1 / 5.9 ms at
//   500 / 5k / 20k / 50k / 100k groups -> 1.0 / 0.5 / 0.9 / 0.3 / 0.4 ms, of processor time
//   0.33-1.03 -> 0.27-0.58 ms (the slowest keys are those that wrap the input's line); median
//   0.04 ms both.  Open to first paint with typeset results, 2k / 20k / 100k: 43 / 65 / 841 ms
//   (processor 15 / 33 / 284) -> 17 / 26 / 198 ms (13 / 21 / 198).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

#include "app/KWorksheetWindow.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/ViewCaret.h"
#include "document/views/FontCache.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "tests/app/doc_window_support.h"
#include "tovu/dag.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepaintGroups = 5000;
constexpr int kKeystrokes = 2000;

// Processor time of the calling thread, in ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

InputTextElement* firstInput(Element* e) {
    if (auto* input = dynamic_cast<InputTextElement*>(e)) return input;
    for (int i = 0; e && i < e->childCount(); ++i)
        if (InputTextElement* found = firstInput(e->childAt(i))) return found;
    return nullptr;
}

// A worksheet window of the given number of groups ("x1 := 1;", ...), 800 x 600, without a kernel, its
// caret at the end of the first group's input.
// The offscreen platform and the application, before any window exists.
struct OffscreenApplication {
    OffscreenApplication() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        gui::ensureApplication();
        gui::test::activate();
    }
};

// Whether each group of a scene has a typeset result below its input.
enum class Results { None, Typeset };

// A typeset result "x<i> := 1/(x + <i>) + <i>" in an output paragraph, as a run leaves it.
Element* typesetResult(int i) {
    static const bool started = [] {
        tovu_start();
        return true;
    }();
    (void)started;
    OwnedArea parse(0, "bench");
    StoragePush push(parse.get());
    const std::string source = "x" + std::to_string(i) + " = 1/(x+" + std::to_string(i) + ")+" + std::to_string(i) + ";";
    auto* math = new MathElement(parse_text(source.c_str()), MathElement::kResultStyleIndex);
    auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_KELVO_OUTPUT, nullptr);
    paragraph->insertChild(math, nullptr, kInsertAfter);
    paragraph->setOutput(true);
    return paragraph;
}

struct WindowScene {
    explicit WindowScene(int groups, Results results = Results::None) {
        const long long startHeap = heapBytes();
        auto document = std::make_unique<WorksheetDocument>(nullptr, nullptr, &host);
        auto* root = new SectionElement();
        for (int i = 1; i <= groups; ++i) {
            auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
            const std::string text = "x" + std::to_string(i) + " := " + std::to_string(i) + ";";
            firstInput(group)->setText(text.c_str());
            if (results == Results::Typeset) group->insertChild(typesetResult(i), nullptr, kInsertAfter);
            root->insertChild(group, nullptr, kInsertAfter);
        }
        document->setRoot(root);
        const long long recordsRss = residentBytes();
        const long long recordsHeap = heapBytes();
        const auto opening = Clock::now();
        const double openingCpu = threadCpuMs();
        window = new KWorksheetWindow(&adaptor, std::move(document), nullptr);
        window->setSizePixel(Size(800, 600));
        window->open(nullptr);
        window->update();
        openMs = std::chrono::duration<double, std::milli>(Clock::now() - opening).count();
        openCpuMs = threadCpuMs() - openingCpu;
        windowBytes = heapBytes() - recordsHeap;
        windowRss = residentBytes() - recordsRss;
        worksheetBytes = heapBytes() - startHeap;
        InputTextElement* input = firstInput(root);
        window->caret()->setPosition(input, static_cast<int>(std::char_traits<char>::length(input->text())));
        window->invalidate();
        window->update();
    }
    // Bytes of the heap in use now: unlike the resident size, not hidden by memory that earlier
    // rows freed and the allocator kept.
    static long long heapBytes() {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<long long>(m.uordblks + m.hblkhd);
    }
    // Resident bytes of the process now.
    static long long residentBytes() {
        std::ifstream statm("/proc/self/statm");
        long long pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * 4096;
    }
    ~WindowScene() {
        delete window;
        gui::test::deactivate();
    }
    OffscreenApplication platform;   // first: the members below need the application
    docwin_test::AppWindowScope app;
    docwin_test::RecordingFrame frame;
    docwin_test::HoldingAdaptor adaptor;
    FontCache fonts;
    docwin_test::ViewHost host{&fonts};   // the window's document takes its fonts from it
    KWorksheetWindow* window = nullptr;
    double openMs = 0;           // from the window's creation to its first paint
    double openCpuMs = 0;        // the processor time of the same
    long long windowBytes = 0;   // the heap the window and the layout added to the records
    long long windowRss = 0;     // the resident memory they added
    long long worksheetBytes = 0;   // the heap of the whole open worksheet: records, window, layout
};

void BM_type_into_one_input(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    std::vector<double> perKey, cpuPerKey;
    double seconds = 0;
    for (auto _ : state) {
        WindowScene scene(groups);   // not timed: only the keys count (manual time)
        const char* pattern = "a+b*c-1;";
        perKey.clear();
        perKey.reserve(kKeystrokes);
        cpuPerKey.clear();
        cpuPerKey.reserve(kKeystrokes);
        for (int i = 0; i < kKeystrokes; ++i) {
            const auto start = Clock::now();
            const double cpuStart = threadCpuMs();
            scene.window->keyInput(KeyEvent(static_cast<uint8_t>(pattern[i % 8]), KEY_OTHER));
            scene.window->update();
            perKey.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            cpuPerKey.push_back(threadCpuMs() - cpuStart);
        }
        double elapsed = 0;
        for (double ms : perKey) elapsed += ms / 1000;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        // Every key reached the input ("x1 := 1;" and the keys), or the figure means nothing.
        const std::size_t typed = std::char_traits<char>::length(firstInput(scene.window->document()->root())->text());
        if (typed != 8 + std::size_t(kKeystrokes)) state.SkipWithError("the keys did not all reach the input");
    }
    std::sort(perKey.begin(), perKey.end());
    if (!perKey.empty()) {
        state.counters["p50_ms"] = perKey[perKey.size() / 2];
        state.counters["p90_ms"] = perKey[perKey.size() * 9 / 10];
        state.counters["p99_ms"] = perKey[perKey.size() * 99 / 100];
        // The processor time of the slowest keys: on a loaded machine the clock's tail also
        // holds the time the thread waited for a core.
        std::sort(cpuPerKey.begin(), cpuPerKey.end());
        state.counters["cpu_p99_ms"] = cpuPerKey[cpuPerKey.size() * 99 / 100];
    }
    state.counters["keystrokes_per_s"] =
        seconds > 0 ? double(kKeystrokes) * double(state.iterations()) / seconds : 0.0;
}
BENCHMARK(BM_type_into_one_input)
    ->Arg(500)->Arg(5000)->Arg(20000)->Arg(50000)->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Opening a window on a worksheet of 2,000, 20,000 and 100,000 groups already in memory, of
// inputs alone (results:0) or each with a typeset result (results:1): the time from the
// window's creation to its first paint, the heap the window and its layout add per group beyond
// the records, and the heap of the whole open worksheet (records, window and layout) per group.
void BM_open_to_first_paint(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    double ms = 0, cpuMs = 0, bytesPerGroup = 0, rssPerGroup = 0, worksheetPerGroup = 0;
    for (auto _ : state) {
        WindowScene scene(groups, state.range(1) ? Results::Typeset : Results::None);
        ms = scene.openMs;
        cpuMs = scene.openCpuMs;
        bytesPerGroup = double(scene.windowBytes) / groups;
        rssPerGroup = double(scene.windowRss) / groups;
        worksheetPerGroup = double(scene.worksheetBytes) / groups;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["open_to_first_paint_ms"] = ms;
    state.counters["open_cpu_ms"] = cpuMs;
    state.counters["bytes_per_group"] = bytesPerGroup;
    state.counters["rss_per_group"] = rssPerGroup;
    state.counters["worksheet_bytes_per_group"] = worksheetPerGroup;
    std::printf("open to first paint, %d groups%s: %.0f ms, %.0f heap bytes per group\n", groups,
                state.range(1) ? " with typeset results" : "", ms, bytesPerGroup);
}
BENCHMARK(BM_open_to_first_paint)
    ->ArgsProduct({{2000, 20000, 100000}, {0, 1}})
    ->ArgNames({"groups", "results"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_full_repaint_of_a_5000_group_worksheet(benchmark::State& state) {
    WindowScene scene(kRepaintGroups);
    double millis = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        scene.window->invalidate();
        scene.window->update();
        millis += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["repaint_ms"] = state.iterations() ? millis / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_full_repaint_of_a_5000_group_worksheet)->Unit(benchmark::kMillisecond);

}  // namespace

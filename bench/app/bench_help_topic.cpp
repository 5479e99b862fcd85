// showHelpTopic over a help database of 2,000 generated pages that read as worksheets: 1,000
// topics drawn at random (fixed seed), each looked up, loaded, read into a help document and
// shown in a window of its own (offscreen); the window is closed outside the timing.  Reports
// the median and the 99th percentile in milliseconds.  The database's own lookup beside SQLite
// FTS5 is bench/help/bench_hdb.  KELVO_BENCH_HELP_PAGES and KELVO_BENCH_HELP_LOOKUPS replace the
// two counts (bench/support/bench_env.h).
//
// A page shows in a help browser, whose controls are a resource of the program's
// (app/wkelvo.res): the program loads its resources as it starts, and this benchmark, which
// starts no program, loads them itself.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/KFrameAdaptor.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "app/KHelpPages.h"
#include "app/help/KHelpManager.h"
#include "app/program_resources.h"
#include "bench/support/bench_env.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "help/hdb.h"
#include "help/hwords.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "tovu/storage.h"

namespace {

using Clock = std::chrono::steady_clock;

void quiet(const char*) {}

std::string topicName(int i) { return "topic" + std::to_string(i); }

// A page of a title line and a few lines of generated words.
std::string pageText(int i, std::mt19937& random) {
    static const char* words[] = {"matrix", "plot", "series", "integral", "limit", "solve", "vector",
                                  "option", "function", "expression", "list", "sum"};
    std::vector<std::string> lines{"Help for " + topicName(i)};
    for (int l = 0; l < 12; ++l) {
        std::string line;
        for (int w = 0; w < 10; ++w) line += std::string(words[random() % 12]) + " ";
        lines.push_back(line);
    }
    std::vector<const char*> pointers;
    for (const std::string& l : lines) pointers.push_back(l.c_str());
    char* page = wrap_text_as_worksheet(pointers.data(), pointers.size());
    std::string text = page;
    delete[] page;
    return text;
}

void BM_show_help_topic_1000_of_2000_pages(benchmark::State& state) {
    const int pages = static_cast<int>(bench_env::number("KELVO_BENCH_HELP_PAGES", 2000));
    const int lookups = static_cast<int>(bench_env::number("KELVO_BENCH_HELP_LOOKUPS", 1000));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::ensureApplication();
    if (!loadProgramResources()) return state.SkipWithError("the program's resources do not load");
    gui::test::activate();
    tovu_start();
    registerWorksheetReaders();
    char templ[] = "/tmp/bench_help.XXXXXX";
    const std::string dir = mkdtemp(templ);
    const std::string db = dir + "/kelvo.hdb";
    std::mt19937 random(1997);
    hdb_create(db.c_str(), 1, nullptr, quiet);
    {
        OwnedArea area(0, "bench pages");
        HdbBatch* batch = hdb_batch_begin(db.c_str(), quiet);
        for (int i = 0; i < pages; ++i) {
            const std::string page = pageText(i, random);
            HWord* words = hdb_page_words(area.get(), page.data(), page.size());
            hdb_batch_insert(batch, topicName(i).c_str(), page.size(), page.c_str(), nullptr, nullptr, words, nullptr, 0);
        }
        hdb_batch_end(batch, 1);
    }
    helpDirectory = dir;
    KWindowRegistry registry;
    KHelpManager& manager = KHelpManager::instance();
    manager.setWindowRegistry(&registry);
    manager.start();
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (int n = 0; n < lookups; ++n) {
            const std::string topic = topicName(int(random() % pages));
            const auto start = Clock::now();
            const bool shown = showHelpTopic(topic.c_str(), false, true, nullptr, nullptr, quiet);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!shown) state.SkipWithError("a topic was not shown");
            std::vector<Window*> open;
            registry.visit([&](Window* w) { open.push_back(w); });
            for (Window* w : open)
                if (auto* k = dynamic_cast<KWorksheetWindow*>(w)) delete k->adaptor;
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    manager.stop();
    manager.setWindowRegistry(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_show_help_topic_1000_of_2000_pages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The help search dialogs' two list fills, over a help database of 2,000 generated topics whose
// names all begin with "p" or "P" (seeded, so every run sees the same names):
//   BM_topic_cache_2000_beside_sqlite  rebuilding the topic search cache for "p" (both cases,
//                                       case-insensitive sort), beside SQLite listing the same
//                                       names by prefix from an indexed column and sorting them
//                                       without case, in the same run; ratio printed.
//   BM_full_text_refill_1000           refilling the full-text dialog's list with 1,000 results
//                                       (with their figures), offscreen.
// Times in milliseconds.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/KHelpPages.h"
#include "app/KWorksheetApp.h"
#include "app/help/KHelpDialogs.h"
#include "app/help/KHelpManager.h"
#include "app/program_resources.h"
#include "help/hdb.h"
#include "help/hwords.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "tovu/storage.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTopics = 2000;
constexpr int kResults = 1000;

void quiet(const char*) {}

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::vector<std::string> topicNames() {
    std::mt19937 random(1997);
    std::vector<std::string> names;
    for (int i = 0; i < kTopics; ++i) {
        std::string name(1, random() % 2 ? 'P' : 'p');
        for (int k = 0; k < 8; ++k) name += char('a' + random() % 26);
        names.push_back(name + std::to_string(i));
    }
    return names;
}

struct Database {
    std::string dir;
    Database() {
        char templ[] = "/tmp/bench_help_search.XXXXXX";
        dir = mkdtemp(templ);
        const std::string db = dir + "/kelvo.hdb";
        hdb_create(db.c_str(), 1, nullptr, quiet);
        OwnedArea area(0, "bench pages");
        HdbBatch* batch = hdb_batch_begin(db.c_str(), quiet);
        for (const std::string& name : topicNames()) {
            const std::string line = "about " + name + " and the plot";
            const char* lines[] = {line.c_str()};
            char* page = wrap_text_as_worksheet(lines, 1);
            const std::string text = page;
            delete[] page;
            HWord* words = hdb_page_words(area.get(), text.data(), text.size());
            hdb_batch_insert(batch, name.c_str(), text.size(), text.c_str(), nullptr, nullptr, words, nullptr, 0);
        }
        hdb_batch_end(batch, 1);
        helpDirectory = dir;
        KHelpManager::instance().start();
    }
    ~Database() {
        KHelpManager::instance().stop();
        std::filesystem::remove_all(dir);
    }
};

// SQLite's side: the names in an indexed column, listed by prefix in both cases and sorted
// without case, as the cache is.
double sqliteListing(sqlite3* db, std::size_t& count) {
    const auto start = Clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM topics WHERE (name >= 'P' AND name < 'Q') OR (name >= 'p' AND name < 'q') "
                       "ORDER BY name COLLATE NOCASE, substr(name, 1, 1)",
                       -1, &stmt, nullptr);
    std::vector<std::string> names;
    while (sqlite3_step(stmt) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    count = names.size();
    return msSince(start);
}

void BM_topic_cache_2000_beside_sqlite(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::ensureApplication();
    gui::test::activate();
    tovu_start();
    Database fixture;
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE topics(name TEXT); CREATE INDEX byname ON topics(name);", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const std::string& name : topicNames()) {
        const std::string sql = "INSERT INTO topics VALUES('" + name + "')";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double ours = 0, theirs = 0;
    std::size_t sqliteCount = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        help_search::rebuildTopicCache('p');
        ours = msSince(start);
        theirs = sqliteListing(db, sqliteCount);
    }
    if (help_search::topicCache().size() != std::size_t(kTopics) || sqliteCount != std::size_t(kTopics))
        state.SkipWithError("a listing missed topics");
    state.counters["cache_ms"] = ours;
    state.counters["sqlite_ms"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    std::printf("topic cache of %d topics: %.3f ms, SQLite: %.3f ms, ratio %.2f\n", kTopics, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
    sqlite3_close(db);
}
BENCHMARK(BM_topic_cache_2000_beside_sqlite)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_full_text_refill_1000(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::ensureApplication();
    gui::test::activate();
    tovu_start();
    loadProgramResources();
    Database fixture;
    help_search::searchFullText("plot");
    std::size_t results = 0;
    for (const HdbTopicResult* r = help_search::fullTextResults(); r; r = r->next) ++results;
    if (results < std::size_t(kResults)) {
        state.SkipWithError("the search found too few topics");
        return;
    }
    // The dialog shows the results it finds: cut the list to 1,000.
    HdbTopicResult* r = help_search::fullTextResults();
    for (int i = 1; i < kResults; ++i) r = r->next;
    r->next = nullptr;
    KFullTextSearchDialog dialog(nullptr, helpPageDisplay());
    double ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        dialog.refill();
        ms = msSince(start);
    }
    if (dialog.list().getEntryCount() != kResults) state.SkipWithError("the list is not full");
    state.counters["refill_ms"] = ms;
}
BENCHMARK(BM_full_text_refill_1000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

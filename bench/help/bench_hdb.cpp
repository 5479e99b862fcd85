// The help database against SQLite FTS5 (porter tokenizer) on the same generated topics (pages
// of about 2 KB), in one run, printed side by side with the ratio (help database / SQLite):
//
//   build: a batch (hdb_batch_*: one transaction, word lists merged and written once) against
//          FTS5 inside one transaction, at 1,000, 10,000 and 50,000 topics, with the time per
//          topic, so that growth faster than the work shows;
//   build, one change per topic: hdb_insert_topic (commits and syncs per call) against FTS5 in
//          autocommit mode with its default synchronous=FULL and rollback journal;
//   query: the median time of 1,000 full-text queries over the databases of each size, each
//          query run on one side and then on the other (interleaved), so that both series see
//          the same load.
//
// The databases live in $HDB_BENCH_DIR, else $TMPDIR, else /tmp: on a tmpfs the syncs cost
// nothing and the figures compare the engines; on a disk they mostly compare sync counts.
// KELVO_BENCH_TOPICS (a comma-separated list) replaces the three sizes of the batch build,
// KELVO_BENCH_TOPIC_CHANGES the 10,000 topics of the build of one change per topic, and
// KELVO_BENCH_QUERIES the 1,000 queries (bench/support/bench_env.h).
//
// Measured (Release, databases on /dev/shm, machine shared, load average 4 to 10; the builds
// before and after run one after the other): batch build, ratio hdb/FTS5 at 1,000 / 10,000 /
// 50,000 topics 2.3-3.0 / 1.8-2.1 / 1.93 before, 1.6-2.0 / 1.34-1.45 / 1.33 after (0.11 ms per
// topic at 10,000 and 50,000).  The time went to hashing each page word several times (stop
// words, five suffix lengths, a node map growing from one bucket per page), to a cache miss per
// word on the pending id lists, and to first writes of fresh 4 KB pages of batch memory (on a
// virtual machine each exits to the host); kpager.cpp's mapRegion has the figures.
// The build of 1,000 topics runs first in a fresh process, so it alone paid the process's
// first touches of memory (about 2,000 page faults, some 35 ms): page memory and the batch's
// pending lists now come in prefaulted huge-page blocks and the heap no longer grows under the
// topics' short-lived memory.  Ratio at 1,000 topics, medians of interleaved runs: 1.94 before,
// 1.45 after (load average 0.3); 1.92 and 1.49 at load 5.7.  FTS5, which runs second, no
// longer finds a heap that the help database had grown for it, so its own time rose a little.
//
// Queries: 1 to 3 words drawn from the generated vocabulary (skewed towards common words) or
// one topic's marker word; SQLite answers "w1 OR w2 ..." with its bm25 rank order, the help
// database with its own ranking.  Every result row is read on both sides (the first 20 in the
// "top 20" series).
//
// Queries measured when the pager got its bounded cache (Release, /dev/shm, a machine shared
// with six builds, load average 35 to 45, so single figures vary by a third; engine before and
// after the change run one after the other, interleaved A B A B; single-word queries, top 20,
// median us, hdb / FTS5 = ratio):
//   1,000 topics:  before 81 / 176 = 0.46, 63 / 192 = 0.33, 62 / 193 = 0.32;
//                  after 58 / 184 = 0.31, 82 / 180 = 0.45, 78 / 305 = 0.26
//   10,000 topics: before 523 / 1169 = 0.45, 518 / 1486 = 0.35, 509 / 1045 = 0.49;
//                  after 485 / 1213 = 0.40, 509 / 1413 = 0.36, 518 / 1493 = 0.35
//                  (at load 5 to 10 earlier: before 340-361 / 770-783, after 345-357 / 789-848)
//   50,000 topics: before 13,673 / 17,414 = 0.79; after 17,484 / 20,703 = 0.84 (one run each,
//                  the second at a higher load: its batch build took 56 s against 16 s)
// The help database answered from its own pages already: a query holds its read locks, and
// pages of a file unchanged for a second (a tenth of one on a local file system with fine
// times, since the change below) stay cached from one query to the next, so a query costs one
// pread (the header) and a few lock and status calls.  What the change mends is the cap: a
// cache that outgrew 32,768 pages (a database of 50,000 topics does) was dropped whole at the
// end of a query, and the next one read every page again; now the least recently used pages
// are given up and the rest stay.  At 50,000 topics a common word's query resolves the names
// of tens of thousands of topics (FTS5 ranks as many rows): that, not the reading, is its time.
//
// Names looked up in one pass of the names' tree (kbtree_lookup_many, with the interior pages'
// separators found once per query) and pages kept after a tenth of a second of quiet on a local
// file system: the 1,000 single-word queries at 50,000 topics (a separate driver, the same
// queries) took 48.6 G instructions before, 21.3 G after.  This benchmark, databases on
// /dev/shm, load 21 to 23: ratios hdb/FTS5 0.41-0.46 / 0.42-0.47 / 0.81 before
// (loads 9 to 12), 0.20 / 0.35 / 0.60 after at 1,000 / 10,000 / 50,000 topics; the 1,000-topic
// row had read every page of each query again, since FTS5's build between the help database's
// and the queries took less than the second a file then had to stay unchanged.
//
// A query then read no page but the header: its time went to its own bookkeeping (names and
// descriptions copied into strings, a map of copied names, vectors grown per query) and to page
// faults on working memory freed and asked for again.  Each found topic's name and description
// are now copied once, into the caller's area; repeated names are found in a flat table; the
// set keeps the working memory between queries.  The separate driver (the same queries, no
// FTS5 between them): 4.39 G instructions before, 2.38 G after for the 1,000 single-word
// queries at 10,000 topics, 6.55 G and 3.60 G for 300 at 50,000; page faults in 3,000 queries
// at 10,000 topics 13,250 before, 1,250 after, mean time 740-810 us before, 260-270 after.
// This benchmark (databases on /dev/shm, 300 queries at 50,000 topics; five runs of each side,
// A B A B, load 17 falling to 3; at 1,000 / 10,000 / 50,000 topics the medians over the runs of
// hdb us, FTS5 us and the ratio, with the ratios' range):
//   before: 47, 200, 0.23 (0.21-0.24) / 316, 925, 0.34 (0.32-0.37) / 1,856, 4,412, 0.42 (0.39-0.47)
//   after:  44, 249, 0.18 (0.17-0.19) / 254, 883, 0.28 (0.24-0.31) / 1,439, 3,558, 0.39 (0.28-0.40)

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../../tests/help/topic_gen.h"
#include "bench/support/bench_env.h"
#include "help/hdb.h"
#include "help/hwords.h"
#include "tovu/storage.h"

namespace {

using Clock = std::chrono::steady_clock;

int queryCount() { return static_cast<int>(bench_env::number("KELVO_BENCH_QUERIES", 1000)); }

void fail(const char* message) {
    std::fprintf(stderr, "bench_hdb: %s\n", message);
    std::exit(1);
}

std::string benchDir() {
    for (const char* var : {"HDB_BENCH_DIR", "TMPDIR"})
        if (const char* d = std::getenv(var); d && *d) return d;
    return "/tmp";
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// maxWords 3: the mixed queries; 1: single words.  Markers are drawn from the first `topics`.
std::vector<std::string> makeQueries(int maxWords, int topics) {
    std::mt19937 rng(maxWords == 1 ? 7 : 99);
    const auto& v = topicgen::vocabulary();
    std::vector<std::string> q;
    for (int i = 0, count = queryCount(); i < count; ++i) {
        std::string text;
        if (i % 4 == 0) {
            text = topicgen::marker(int(rng() % unsigned(topics)));
        } else {
            int words = 1 + int(rng() % unsigned(maxWords));
            for (int w = 0; w < words; ++w) {
                double u = double(rng()) / double(rng.max());
                if (!text.empty()) text += ' ';
                text += v[std::size_t(u * u * u * double(v.size() - 1))];
            }
        }
        q.push_back(text);
    }
    return q;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One change per topic.
double buildHdb(const std::string& path, int topics) {
    ::unlink(path.c_str());
    auto start = Clock::now();
    if (!hdb_create(path.c_str(), 1, nullptr, fail)) fail("create");
    for (int i = 0; i < topics; ++i) {
        StorageArea* area = storage_new(0, "bench");
        std::string page = topicgen::topicPage(i);
        std::string name = topicgen::topicName(i);
        HWord* words = hdb_page_words(area, page.data(), page.size());
        hdb_insert_topic(path.c_str(), name.c_str(), page.size(), page.data(), nullptr, nullptr, words,
                         "generated", 1, fail);
        storage_delete(area);
    }
    return seconds(Clock::now() - start);
}

// Every topic in one batch.
double buildHdbBatch(const std::string& path, int topics) {
    ::unlink(path.c_str());
    auto start = Clock::now();
    if (!hdb_create(path.c_str(), 1, nullptr, fail)) fail("create");
    HdbBatch* batch = hdb_batch_begin(path.c_str(), fail);
    if (!batch) fail("batch");
    for (int i = 0; i < topics; ++i) {
        StorageArea* area = storage_new(0, "bench");
        std::string page = topicgen::topicPage(i);
        std::string name = topicgen::topicName(i);
        HWord* words = hdb_page_words(area, page.data(), page.size());
        hdb_batch_insert(batch, name.c_str(), page.size(), page.data(), nullptr, nullptr, words,
                         "generated", 1);
        storage_delete(area);
    }
    if (!hdb_batch_end(batch, 1)) fail("batch end");
    return seconds(Clock::now() - start);
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) fail(err ? err : sql);
}

double buildSqlite(const std::string& path, int topics, bool oneTransaction) {
    ::unlink(path.c_str());
    auto start = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite3_open");
    exec(db, "CREATE VIRTUAL TABLE topics USING fts5(name UNINDEXED, page, tokenize='porter unicode61')");
    if (oneTransaction) exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO topics(name, page) VALUES(?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < topics; ++i) {
        std::string page = topicgen::topicPage(i);
        std::string name = topicgen::topicName(i);
        sqlite3_bind_text(ins, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, page.c_str(), int(page.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(ins) != SQLITE_DONE) fail("sqlite insert");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    if (oneTransaction) exec(db, "COMMIT");
    sqlite3_close(db);
    return seconds(Clock::now() - start);
}

// One query on each side, timed alone; each returns its seconds and adds the rows it read
// (at most `limit`, 0: all) to `rows`.
class HdbQueries {
public:
    explicit HdbQueries(const std::string& path) {
        const char* paths[] = {path.c_str(), nullptr};
        set_ = hdb_open_all(paths, fail);
    }
    ~HdbQueries() { hdb_close_all(set_); }
    double run(const std::string& q, int limit, long& rows) {
        auto start = Clock::now();
        StorageArea* area = storage_new(0, "FullTextHelp");
        WordScanner* s = wordscanner_create(area, 0);
        wordscanner_add_text(s, q.c_str());
        int read = 0;
        for (HdbTopicResult* r = hdb_word_search(set_, area, wordscanner_finish(s));
             r && (limit == 0 || read < limit); r = r->next, ++read) {
            benchmark::DoNotOptimize(r->name);
            ++rows;
        }
        storage_delete(area);
        return seconds(Clock::now() - start);
    }

private:
    HelpFileSet* set_ = nullptr;
};

class SqliteQueries {
public:
    SqliteQueries(const std::string& path, int limit) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("sqlite3_open");
        const std::string sql = "SELECT name FROM topics WHERE topics MATCH ? ORDER BY rank" +
                                (limit ? " LIMIT " + std::to_string(limit) : std::string());
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db_));
    }
    ~SqliteQueries() {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    double run(const std::string& q, long& rows) {
        std::string match;
        std::size_t i = 0;
        while (i < q.size()) {
            std::size_t sp = q.find(' ', i);
            if (!match.empty()) match += " OR ";
            match += "page:" + q.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
            i = sp == std::string::npos ? q.size() : sp + 1;
        }
        auto start = Clock::now();
        sqlite3_bind_text(st_, 1, match.c_str(), int(match.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st_) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(st_, 0));
            ++rows;
        }
        sqlite3_reset(st_);
        return seconds(Clock::now() - start);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

struct Paths {
    std::string hdb, fts5;
    explicit Paths(const char* stem) {
        const std::string dir = benchDir();
        const std::string tag = std::string(stem) + "." + std::to_string(getpid());
        hdb = dir + "/bench_hdb_" + tag + ".hdb";
        fts5 = dir + "/bench_fts5_" + tag + ".db";
    }
    ~Paths() {
        for (const auto& p : {hdb, hdb + "-journal", fts5, fts5 + "-journal"}) ::unlink(p.c_str());
    }
};

// Batch build against FTS5 in one transaction, and the queries over the two databases built.
void BM_hdb_batch_vs_fts5(benchmark::State& state) {
    const int topics = int(state.range(0));
    Paths paths("batch");
    for (auto _ : state) {
        double hdbBuild = buildHdbBatch(paths.hdb, topics);
        double sqlBuild = buildSqlite(paths.fts5, topics, true);
        state.SetIterationTime(hdbBuild);
        state.counters["hdb_build_s"] = hdbBuild;
        state.counters["fts5_build_s"] = sqlBuild;
        state.counters["build_ratio"] = hdbBuild / sqlBuild;
        std::printf("\n%d topics in %s, one transaction each side\n", topics, benchDir().c_str());
        std::printf("build: hdb %.2f s (%.3f ms per topic), FTS5 %.2f s (%.3f ms per topic), "
                    "ratio hdb/FTS5 %.2f\n",
                    hdbBuild, hdbBuild * 1e3 / topics, sqlBuild, sqlBuild * 1e3 / topics,
                    hdbBuild / sqlBuild);
        const struct {
            const char* what;
            const char* counter;
            int maxWords, limit;
        } kinds[] = {{"single-word queries, top 20", "query1_top20", 1, 20},
                     {"queries of 1 to 3 words, every row", "query3_all", 3, 0}};
        for (const auto& k : kinds) {
            // Interleaved: each query on one side, then on the other, so that both see the
            // same load; the medians of the two series are compared.
            const std::vector<std::string> queries = makeQueries(k.maxWords, topics);
            long hdbRows = 0, sqlRows = 0;
            std::vector<double> hdbTimes, sqlTimes;
            HdbQueries hdb(paths.hdb);
            SqliteQueries sql(paths.fts5, k.limit);
            for (const std::string& q : queries) {
                hdbTimes.push_back(hdb.run(q, k.limit, hdbRows));
                sqlTimes.push_back(sql.run(q, sqlRows));
            }
            const double hdbQuery = median(hdbTimes), sqlQuery = median(sqlTimes);
            state.counters[std::string(k.counter) + "_hdb_us"] = hdbQuery * 1e6;
            state.counters[std::string(k.counter) + "_fts5_us"] = sqlQuery * 1e6;
            state.counters[std::string(k.counter) + "_ratio"] = hdbQuery / sqlQuery;
            std::printf("median of %d %s: hdb %.1f us, FTS5 %.1f us, ratio hdb/FTS5 %.2f (rows read: "
                        "hdb %ld, FTS5 %ld)\n",
                        int(queries.size()), k.what, hdbQuery * 1e6, sqlQuery * 1e6, hdbQuery / sqlQuery, hdbRows,
                        sqlRows);
        }
    }
}
BENCHMARK(BM_hdb_batch_vs_fts5)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (long topics : bench_env::sizes("KELVO_BENCH_TOPICS", {1000, 10000, 50000})) b->Arg(topics);
    })
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One durable change per topic on both sides.
void BM_hdb_per_topic_vs_fts5_autocommit(benchmark::State& state) {
    const int topics = int(state.range(0));
    Paths paths("single");
    for (auto _ : state) {
        double hdbBuild = buildHdb(paths.hdb, topics);
        double sqlBuild = buildSqlite(paths.fts5, topics, false);
        state.SetIterationTime(hdbBuild);
        state.counters["hdb_build_s"] = hdbBuild;
        state.counters["fts5_build_s"] = sqlBuild;
        state.counters["build_ratio"] = hdbBuild / sqlBuild;
        std::printf("\n%d topics, one transaction per topic: hdb %.2f s, FTS5 %.2f s, ratio hdb/FTS5 %.2f\n",
                    topics, hdbBuild, sqlBuild, hdbBuild / sqlBuild);
    }
}
BENCHMARK(BM_hdb_per_topic_vs_fts5_autocommit)->Arg(bench_env::number("KELVO_BENCH_TOPIC_CHANGES", 10000))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

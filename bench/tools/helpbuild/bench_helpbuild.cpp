// Building the program's whole help database from help/topics, in its three steps, with the
// time in seconds and per page:
//   make     the pages: sources read, worksheets made, examples run by the in-process kernel,
//            written and read back, words collected;
//   insert   the pages into a new database in one batch (hdb_batch_*);
//   browser  the browser entries (one addtobrowser change per page);
// and beside the insert, SQLite FTS5 (porter tokenizer) taking the same page texts in one
// transaction, in the same run, with the ratio insert / FTS5.
//
// The databases live in $HDB_BENCH_DIR, else $TMPDIR, else /tmp.
//
// Measured (RelWithDebInfo, 106 pages, 298 examples, machine shared, load average about 40):
// on /dev/shm make 0.21 s (2.0 ms a page), insert 0.026 s (0.25 ms a page; FTS5 0.020 s, ratio
// 1.3), browser 0.009 s; on /tmp (a disk) make 0.13-0.27 s, insert 0.07-0.13 s (ratio 1.0-2.1),
// browser 1.8 s: each addtobrowser is a change of its own, synced, so on a disk the browser
// entries cost more than everything else.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/build_paths.h"
#include "tools/helpbuild/helpbuild.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string folder() {
    for (const char* v : {"HDB_BENCH_DIR", "TMPDIR"})
        if (const char* d = std::getenv(v); d && *d) return d;
    return "/tmp";
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_helpbuild: %s\n", what.c_str());
    std::exit(1);
}

double fts5Insert(const std::string& path, const HelpBuilder& builder) {
    ::unlink(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite3_open");
    const auto start = Clock::now();
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    };
    exec("CREATE VIRTUAL TABLE topics USING fts5(name UNINDEXED, page, tokenize='porter unicode61')");
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO topics(name, page) VALUES(?, ?)", -1, &insert, nullptr);
    for (const HelpPage& p : builder.pages()) {
        sqlite3_bind_text(insert, 1, p.topic.c_str(), int(p.topic.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, p.text.c_str(), int(p.text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) fail("sqlite insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    const double seconds = since(start);
    sqlite3_close(db);
    ::unlink(path.c_str());
    return seconds;
}

void BM_help_database_build(benchmark::State& state) {
    const std::string database = folder() + "/bench_helpbuild.hdb";
    for (auto _ : state) {
        for (const std::string& p : {database, database + "-journal"}) ::unlink(p.c_str());
        HelpBuilder builder;
        builder.kernelLibrary = build_paths::target_file("platform_kernel");
        auto start = Clock::now();
        if (!builder.addSourceFolder((std::string(build_paths::source_dir()) + "/help/topics")) || !builder.makePages())
            fail(builder.errors().empty() ? "no pages" : builder.errors()[0]);
        const double make = since(start);
        start = Clock::now();
        if (!builder.insertPages(database)) fail(builder.errors()[0]);
        const double insert = since(start);
        start = Clock::now();
        if (!builder.addBrowserEntries(database)) fail(builder.errors()[0]);
        const double browser = since(start);
        const double fts5 = fts5Insert(folder() + "/bench_helpbuild_fts5.db", builder);
        const double pages = double(builder.pages().size());
        int examples = 0;
        for (const HelpPage& p : builder.pages()) examples += p.examples;
        state.SetIterationTime(make + insert + browser);
        state.counters["pages"] = pages;
        state.counters["examples"] = examples;
        state.counters["make_s"] = make;
        state.counters["make_ms_per_page"] = make / pages * 1e3;
        state.counters["insert_s"] = insert;
        state.counters["insert_ms_per_page"] = insert / pages * 1e3;
        state.counters["browser_s"] = browser;
        state.counters["browser_ms_per_page"] = browser / pages * 1e3;
        state.counters["fts5_insert_s"] = fts5;
        state.counters["insert_per_fts5"] = fts5 > 0 ? insert / fts5 : 0;
        ::unlink(database.c_str());
    }
}

BENCHMARK(BM_help_database_build)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

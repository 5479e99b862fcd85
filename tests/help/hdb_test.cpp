// Tests of the help database operations: file bytes of a fresh database, topics with their word
// and name indexes, replace and delete, searches and ranking, browser entries, attributes,
// failures and their messages, locking between processes and a database of 10,000 topics.

#include "help/hdb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "help/kbtree.h"
#include "hdb_fixtures.h"
#include "help_test_util.h"
#include "topic_gen.h"
#include "tovu/storage.h"

using namespace helptest;
using namespace hdbtest;

TEST(HdbCreate, FreshDatabaseBytes) {
    struct Row {
        const char* name;
        bool replaceable;
        const char* copyright;
        std::string leaf;   // the entries of page 1
    } rows[] = {
        {"replaceable", true, nullptr, entry("version", std::string("2\0", 2))},
        {"production with copyright", false, "(c) K",
         entry("copyright", std::string("(c) K\0", 6)) + entry("noreplace", std::string("\0", 1)) +
             entry("version", std::string("2\0", 2))},
    };
    for (const Row& r : rows) {
        Db db(r.replaceable, r.copyright);
        // Two pages of 1024 bytes: the header is page 0 and the only leaf is page 1. Bytes not set
        // below must be zero in the file too.
        std::string expect(2048, '\0');
        put16(expect, 0, 1024);   // page size
        put16(expect, 2, 0);      // flags
        put32(expect, 4, 2);      // next page
        put32(expect, 8, 0);      // free list
        put32(expect, 12, 12);    // trees
        put32(expect, 16, 1);     // root of tree 0, height 0, every other tree empty
        // Page 1 starts at offset 1024. The production row fills 23 + 18 + 17 = 58 bytes of it,
        // the replaceable row 17.
        expect.replace(1024, r.leaf.size(), r.leaf);
        EXPECT_EQ(readFile(db.path), expect) << r.name;
    }
}

// The old content is far longer than a new database, so a create that only wrote over its start
// would leave 100,000 bytes instead of 2048.
TEST(HdbCreate, OverAnExistingFileTruncates) {
    TempDir dir;
    std::string path = dir.file("old.hdb");
    writeFile(path, std::string(100000, 'J'));
    ASSERT_EQ(hdb_create(path.c_str(), 1, nullptr, recordError), 1);
    EXPECT_EQ(readFile(path).size(), 2048u);
    EXPECT_EQ(hdb_create(dir.file("no/such/dir.hdb").c_str(), 1, nullptr, recordError), 0);
    // A search that starts at 0 and runs backwards can only match at 0, so this tests the
    // beginning of the message.
    EXPECT_EQ(lastMessage().rfind("during create ", 0), 0u);
    EXPECT_NE(lastMessage().find(" - could not open file"), std::string::npos);
}

TEST(HdbTopics, InsertSearchLoadReplaceDelete) {
    Db db;
    HdbAlias alias{0, nullptr, "graph,options"};
    // The parent "plot" is named before that topic exists; the insert must accept this.
    ASSERT_TRUE(db.insert("plot,options", "the options of plotting", "Plot options", "plot", &alias));
    ASSERT_TRUE(db.insert("plot", "drawing plots of functions", "Two-dimensional plotting"));
    Set s({db.path});
    ASSERT_NE(s.set, nullptr);
    Area a;
    HdbTopicResult* r = hdb_search_topic(s.set, a.get(), "plot,options");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "plot,options");
    EXPECT_STREQ(r->description, "Plot options");
    EXPECT_EQ(r->next, nullptr);
    // By alias.
    r = hdb_search_topic(s.set, a.get(), "graph,options");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "plot,options");

    // Receives what the page callback is given. The callback is a lambda without captures, so it
    // reaches this object only through the user pointer.
    struct Got {
        std::string name, page;
        std::size_t nameLength = 0;
        int active = -1;
    } got;
    ASSERT_EQ(hdb_load_page(s.set, "plot", [](void* u, std::size_t nl, const char* n, std::size_t pl, const char* p, int act) {
        auto* g = static_cast<Got*>(u);
        g->nameLength = nl;
        g->name = n;
        g->page.assign(p, pl);
        g->active = act;
    }, &got), 1);
    EXPECT_EQ(got.name, "plot");
    // The length counts the terminating zero byte: four letters and one more.
    EXPECT_EQ(got.nameLength, 5u);
    EXPECT_NE(got.page.find("drawing plots"), std::string::npos);
    EXPECT_EQ(got.active, 1);
    // No page is found, so the null callback is never needed.
    EXPECT_EQ(hdb_load_page(s.set, "nothing", nullptr, nullptr), 0);

    // Replace: the topic gets a new id and nothing lists the old one.
    const std::string oldId = db.value(topicIds, "plot,options").substr(0, 2);
    // The replacement has no alias, other words and active 0, so each kind of leftover from the
    // first insert can be told apart below.
    ASSERT_TRUE(db.insert("plot,options", "completely different words", "New", nullptr, nullptr, 0));
    const std::string newId = db.value(topicIds, "plot,options").substr(0, 2);
    EXPECT_NE(oldId, newId);
    // These are the five trees keyed by topic id. An entry under the old id in one of them would
    // be an orphan that no later delete by name could reach.
    for (unsigned t : {topicNames, pages, parents, topicWords, topicAliases}) {
        for (const auto& k : db.keys(t)) EXPECT_NE(k, oldId) << "tree " << t;
    }
    // Name and description are stored one after the other, each with its zero byte: 12 + 1 + 3 + 1
    // = 17.
    EXPECT_EQ(db.value(topicNames, newId), std::string("plot,options\0New\0", 17));
    EXPECT_EQ(db.value(topicIds, "plot,options").substr(2), std::string("\0\0", 2));   // inactive
    for (const auto& w : db.keys(words)) {
        std::string v = db.value(words, w);
        // A word's value is a three-byte total followed by four-byte records of id and count. The
        // loop steps from record to record and compares only the id half.
        for (std::size_t i = 3; i + 4 <= v.size(); i += 4) EXPECT_NE(v.substr(i, 2), oldId) << w;
    }
    EXPECT_TRUE(db.value(nameIndex, "graph,options").empty());   // the old alias is gone
    EXPECT_EQ(db.value(words, "option"), "");                     // only the old page had it

    // Delete every topic: every tree but the attributes ends empty.
    ASSERT_EQ(hdb_delete_topic(db.path.c_str(), "plot,options", recordError), 1) << lastMessage();
    ASSERT_EQ(hdb_delete_topic(db.path.c_str(), "plot", recordError), 1) << lastMessage();
    // Starts at 1 because tree 0 holds the attributes, which outlive the topics.
    for (unsigned t = 1; t < 12; ++t) EXPECT_TRUE(db.keys(t).empty()) << "tree " << t;
    EXPECT_EQ(hdb_delete_topic(db.path.c_str(), "plot", recordError), 0);
    EXPECT_EQ(lastMessage(), "during delete of plot - topic not found");
}

// Fixes the stored form of the word and name indexes, which other tests here rely on when they
// write values by hand.
TEST(HdbTopics, WordAndNameIndexLayout) {
    Db db;
    ASSERT_TRUE(db.insert("alpha", "integrals integrals matrices", "A description"));
    std::string id = db.value(topicIds, "alpha").substr(0, 2);
    // The index holds stems, not the words of the page: "integrals" is stored as "integral" and
    // "matrices" as "matric".
    std::string v = db.value(words, "integral");
    // Three bytes of total and one record of four bytes.
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v.substr(0, 3), std::string("\2\0\0", 3));   // u24 total
    EXPECT_EQ(v.substr(3, 2), id);
    // The count of this topic, low byte first: the word occurs twice on the page.
    EXPECT_EQ(v.substr(5, 2), std::string("\2\0", 2));
    EXPECT_EQ(db.value(nameIndex, "alpha"), id + std::string("A description\0", 14));
    // The stems of the topic, each with its zero byte: 9 + 7 = 16. Replace and delete need such a
    // list to find the words to take the id from.
    EXPECT_EQ(db.value(topicWords, id), std::string("integral\0matric\0", 16));
    // A second topic adds to the total and lists both ids in ascending unsigned order.
    ASSERT_TRUE(db.insert("beta", "integrals"));
    v = db.value(words, "integral");
    // 3 + 2 * 4 bytes; the total is now 2 + 1 = 3.
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(static_cast<unsigned char>(v[0]), 3);
    // The ids sit at offsets 3 and 7, low byte first. Without the casts a byte above 127 could
    // become negative where char is signed, and the comparison would be wrong.
    unsigned first = static_cast<unsigned char>(v[3]) | (static_cast<unsigned char>(v[4]) << 8);
    unsigned second = static_cast<unsigned char>(v[7]) | (static_cast<unsigned char>(v[8]) << 8);
    EXPECT_LT(first, second);
}

// A production database still accepts a new topic; only replacing and deleting are refused.
TEST(HdbTopics, ProductionDatabaseRefusesChanges) {
    Db db(false);
    ASSERT_TRUE(db.insert("int", "integration"));
    EXPECT_FALSE(db.insert("int", "again"));
    EXPECT_EQ(lastMessage(), "during insert of int - cannot update topic in production help file");
    EXPECT_EQ(hdb_delete_topic(db.path.c_str(), "int", recordError), 0);
    EXPECT_EQ(lastMessage(), "during delete of int - cannot delete from production help file");
    EXPECT_TRUE(db.keys(topicWords).empty());   // no per-topic lists in production files
}

TEST(HdbTopics, OldVersionCanBeSearchedNotChanged) {
    Db db;
    ASSERT_TRUE(db.insert("old", "words here"));
    // Without the version attribute the file counts as an old one. It is removed through kbtree
    // after the insert, since the insert itself would be refused on such a file.
    db.setValue(attributes, "version", "", true);
    Set s({db.path});
    Area a;
    // Reading goes on working; the three changing calls below must each refuse with a message of
    // their own.
    ASSERT_NE(hdb_search_topic(s.set, a.get(), "old"), nullptr);
    EXPECT_FALSE(db.insert("new", "x"));
    EXPECT_EQ(lastMessage(), "during insert of new - incorrect .hdb file version - cannot update old versions");
    EXPECT_EQ(hdb_delete_topic(db.path.c_str(), "old", recordError), 0);
    EXPECT_EQ(lastMessage(), "during delete of old - incorrect .hdb file version");
    EXPECT_EQ(addtobrowser(db.path.c_str(), "A", "old", nullptr, recordError), 0);
    EXPECT_EQ(lastMessage(), "during addtobrowser of A - incorrect .hdb file version");
}

TEST(HdbTopics, FailedInsertLeavesTheFileAsItWas) {
    Db db;
    ASSERT_TRUE(db.insert("keep", "some words"));
    // The whole file is kept, so the comparison also covers the header, where a page taken by the
    // failed insert would show.
    const std::string before = readFile(db.path);
    // The page, name and words go in first; the too-long name then fails in tree 1.
    std::string name(2000, 'n');
    EXPECT_FALSE(db.insert(name, "many different words to write first"));
    EXPECT_NE(lastMessage().find("key too long"), std::string::npos);
    EXPECT_EQ(readFile(db.path), before);
    // A journal left behind would be played back by the next call that opens the database.
    EXPECT_FALSE(std::filesystem::exists(db.path + "-journal"));
}

TEST(HdbTopics, JournalLeftByACrashIsPlayedBackByTheNextChange) {
    Db db;
    ASSERT_TRUE(db.insert("first", "alpha words"));
    // The state the journal must bring back: the file with "first" only.
    const std::string before = readFile(db.path);
    ASSERT_TRUE(db.insert("second", "beta words and more words"));
    // As if the process had died while committing "second": its journal is still there.
    writeFile(db.path + "-journal", journalFor(before, readFile(db.path)));
    // The playback has to come before the insert itself. In the other order it would undo "third"
    // as well or mix pages of both states.
    ASSERT_TRUE(db.insert("third", "gamma"));
    EXPECT_FALSE(std::filesystem::exists(db.path + "-journal"));
    EXPECT_EQ(db.keys(topicIds), (std::vector<std::string>{"first", "third"}));
    // The word index must go back together with the topic list, or "beta" would refer to an id
    // that no longer exists.
    EXPECT_TRUE(db.value(words, "beta").empty());
}

// A journal left by a crash is played back by whoever opens the database next: a reader through
// the set (at open and before each query), the attribute query, or a create that replaces the
// file (which must not leave the old file's journal to be played over the new one).
TEST(HdbTopics, JournalLeftByACrashIsPlayedBackByReadersAndCreate) {
    struct Row {
        const char* name;
        bool crashWhileOpen;   // the crash comes after the set was opened
    };
    for (const Row row : {Row{"at open", false}, Row{"before a query", true}}) {
        Db db;
        ASSERT_TRUE(db.insert("first", "alpha words"));
        const std::string before = readFile(db.path);
        std::unique_ptr<Set> early;
        // Opened before the journal exists, so this set cannot play it back at open and must
        // notice it at the query.
        if (row.crashWhileOpen) early = std::make_unique<Set>(std::vector<std::string>{db.path});
        ASSERT_TRUE(db.insert("second", "beta words"));
        writeFile(db.path + "-journal", journalFor(before, readFile(db.path)));
        // Takes the set opened early, if there is one; otherwise the pointer is null and the set
        // is opened now, with the journal already in place.
        std::unique_ptr<Set> s = std::move(early);
        if (!s) s = std::make_unique<Set>(std::vector<std::string>{db.path});
        ASSERT_NE(s->set, nullptr) << row.name;
        Area a;
        // A null result shows that the change was rolled back: the file still contained "second"
        // when the journal was written beside it.
        EXPECT_EQ(hdb_search_topic(s->set, a.get(), "second"), nullptr) << row.name;
        EXPECT_NE(hdb_search_topic(s->set, a.get(), "first"), nullptr) << row.name;
        EXPECT_FALSE(std::filesystem::exists(db.path + "-journal")) << row.name;
    }
    {
        Db db;
        ASSERT_TRUE(db.insert("first", "alpha words"));
        const std::string before = readFile(db.path);
        ASSERT_TRUE(db.insert("second", "beta words"));
        writeFile(db.path + "-journal", journalFor(before, readFile(db.path)));
        char buffer[8];
        EXPECT_STREQ(hdb_get_attributes(db.path.c_str(), "version", buffer, sizeof buffer, recordError), "2");
        EXPECT_FALSE(std::filesystem::exists(db.path + "-journal"));
        // Only as many bytes as the earlier state had are compared, so pages that the second
        // insert may have added behind them do not matter.
        EXPECT_EQ(readFile(db.path).substr(0, before.size()), before);
    }
    {
        Db db;
        ASSERT_TRUE(db.insert("first", "alpha words"));
        const std::string before = readFile(db.path);
        ASSERT_TRUE(db.insert("second", "beta words"));
        writeFile(db.path + "-journal", journalFor(before, readFile(db.path)));
        // The create has to remove the journal as well as the content, or the opens in the loop
        // below could bring old pages back.
        ASSERT_EQ(hdb_create(db.path.c_str(), 1, nullptr, recordError), 1) << lastMessage();
        EXPECT_FALSE(std::filesystem::exists(db.path + "-journal"));
        for (unsigned t = 1; t < 12; ++t) EXPECT_TRUE(db.keys(t).empty()) << "tree " << t;
    }
}

// Covers the fallbacks used when no topic has exactly the name asked for: dropping a final s, then
// looking for the name as one part of a longer name.
TEST(HdbSearch, PluralsPartsAndNotFound) {
    Db db;
    HdbAlias alias{0, nullptr, "int,options"};
    ASSERT_TRUE(db.insert("Plot", "plotting"));
    ASSERT_TRUE(db.insert("plot,options", "options", nullptr, nullptr, nullptr));
    ASSERT_TRUE(db.insert("intopts", "x", nullptr, nullptr, &alias));
    // Stored so that shortening "class" by its last letter would find something; the row for
    // "class" expects that it does not.
    ASSERT_TRUE(db.insert("clas", "x"));
    Set s({db.path});
    Area a;
    struct Row {
        const char* name;
        const char* query;
        std::vector<std::pair<std::string, int>> expected;
    } rows[] = {
        {"final s dropped", "Plots", {{"Plot", 0}}},
        {"ss never shortened", "class", {}},
        {"three letters too short", "ots", {}},
        {"part search: own name 1, alias 0", "options", {{"intopts", 0}, {"plot,options", 1}}},
        {"absent", "nothing", {}},
    };
    for (const Row& r : rows) {
        auto got = results(hdb_search_topic(s.set, a.get(), r.query));
        // Both lists are sorted by name because this test is about which topics are found and with
        // what score, not about their order.
        std::sort(got.begin(), got.end());
        auto expected = r.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << r.name;
    }
}

// "matrix" occurs once in "all", once in "two" and twice in "one", so its stored total is 4 and
// the topics have shares of 25, 25 and 50 percent.
TEST(HdbSearch, WordSearchRanking) {
    Db db;
    ASSERT_TRUE(db.insert("all", "matrix vector tensor"));
    ASSERT_TRUE(db.insert("two", "matrix vector"));
    ASSERT_TRUE(db.insert("one", "matrix matrix"));
    ASSERT_TRUE(db.insert("none", "unrelated"));
    Set s({db.path});
    Area a;
    HWord* q1 = queryWords(a.get(), "matrix");
    auto r1 = results(hdb_word_search(s.set, a.get(), q1));
    ASSERT_EQ(r1.size(), 3u);
    int sum = 0;
    for (auto& [n, score] : r1) sum += score;
    // Each share is cut to a whole number, so three topics can lose up to a point each: the sum
    // lies between 97 and 100.
    EXPECT_GE(sum, 97);
    EXPECT_LE(sum, 100);
    EXPECT_EQ(r1[0].first, "one");   // two of the four occurrences
    // The search writes the total from the index into the query's own word list, so a caller can
    // read it afterwards.
    EXPECT_EQ(q1->count, 4);         // the stored total

    auto r3 = results(hdb_word_search(s.set, a.get(), queryWords(a.get(), "matrix vector tensor")));
    std::map<std::string, int> score(r3.begin(), r3.end());
    // "all" has each of the three query words, "two" has two of them and "one" only the first,
    // though there twice: more matching words outweigh a higher count.
    EXPECT_GE(score["all"], score["two"]);
    EXPECT_GT(score["all"], score["one"]);
    for (std::size_t i = 1; i < r3.size(); ++i) EXPECT_GE(r3[i - 1].second, r3[i].second);

    HWord* none = queryWords(a.get(), "absentword");
    EXPECT_TRUE(results(hdb_word_search(s.set, a.get(), none)).empty());
    // A word absent from the index gets count 0, not the count it had in the query.
    EXPECT_EQ(none->count, 0);
}

// Plants totals that would make a division by zero. With 0xffffff the one occurrence gives 1000 *
// 1 / 16777215 = 0, so the sum of all scores is 0; with 0 the total itself is the divisor. In both
// cases the topic must still be listed, with score 0.
TEST(HdbSearch, WordSearchZeroDivisorAndZeroTotal) {
    Db db;
    ASSERT_TRUE(db.insert("t", "zebra"));
    std::string v = db.value(words, "zebra");
    ASSERT_EQ(v.size(), 7u);
    struct Row {
        const char* name;
        unsigned total;
    } rows[] = {{"every lowered score 0", 0xffffff}, {"stored total 0", 0}};
    for (const Row& r : rows) {
        std::string bad = v;
        // The total takes the first three bytes, low byte first; the record with id and count
        // behind it stays as stored.
        bad[0] = char(r.total & 0xff);
        bad[1] = char((r.total >> 8) & 0xff);
        bad[2] = char((r.total >> 16) & 0xff);
        db.setValue(words, "zebra", bad);
        Set s({db.path});
        Area a;
        auto got = results(hdb_word_search(s.set, a.get(), queryWords(a.get(), "zebra")));
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].second, 0) << r.name;
    }
}

// Word lists and names written straight into two files, so that ids, counts and totals are
// known: a topic in both files keeps its best score and the first file's description; a name
// that two ids of one (damaged) file carry is listed once; an id without a name is left out;
// equal scores list the topic found last first (later file, then higher id).
TEST(HdbSearch, WordSearchAcrossFilesOrderScoresAndDescriptions) {
    Area a;
    // The stems come from the word scanner itself, so the keys written below are the ones the
    // search will look up.
    const std::string lattice = queryWords(a.get(), "lattice")->word;
    const std::string grid = queryWords(a.get(), "grid")->word;
    // The two key bytes of an id, low byte first: id 5 becomes 5, 0.
    auto idKey = [](unsigned id) { return std::string{char(id & 0xff), char(id >> 8)}; };
    // Builds a word's value from a total and pairs of id and count. The total is given separately,
    // so nothing here makes it agree with the counts.
    auto wordList = [](unsigned total, std::vector<std::pair<unsigned, unsigned>> ids) {
        std::string v(3 + 4 * ids.size(), '\0');
        v[0] = char(total & 0xff);
        v[1] = char((total >> 8) & 0xff);
        v[2] = char(total >> 16);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Record i starts at 3 + 4 * i with the id; its count follows two bytes later. Four
            // records make a value of 19 bytes.
            put16(v, 3 + 4 * i, ids[i].first);
            put16(v, 5 + 4 * i, ids[i].second);
        }
        return v;
    };
    Db first, second;
    for (auto [id, value] : std::vector<std::pair<unsigned, std::string>>{
             {5, std::string("shared\0from first\0", 18)},
             {9, std::string("alpha\0a\0", 8)},
             {12, std::string("tie1\0t\0", 7)},
             {14, std::string("alpha\0other\0", 12)}})
        first.setValue(topicNames, idKey(id), value);
    // The counts add up to the total: 2 + 4 + 2 + 2 = 10. A word scores 1000 plus 1000 * count /
    // total, so id 9 gets 1400 and ids 5, 12 and 14 get 1200. Ids 9 and 14 both carry the name
    // "alpha", which keeps the better 1400.
    first.setValue(words, lattice, wordList(10, {{5, 2}, {9, 4}, {12, 2}, {14, 2}}));
    for (auto [id, value] : std::vector<std::pair<unsigned, std::string>>{
             {3, std::string("tie2\0u\0", 7)}, {7, std::string("shared\0from second\0", 19)}})
        second.setValue(topicNames, idKey(id), value);
    // Id 8 has no name in this file and drops out of the results, but its count is part of the
    // total of 5. "shared" gets 1000 + 1000 * 2 / 5 = 1400 here, more than its 1200 in the first
    // file.
    second.setValue(words, lattice, wordList(5, {{3, 1}, {7, 2}, {8, 2}}));
    // Only the second file has "grid". One of two occurrences adds 1500, which brings "shared" to
    // 1400 + 1500 = 2900 and "tie2" to 1200 + 1500 = 2700.
    second.setValue(words, grid, wordList(2, {{3, 1}, {7, 1}}));

    // The defaulted comparison covers name, description and score at once, so a right score with
    // the other file's description still fails.
    struct Hit {
        std::string name, description;
        int score;
        bool operator==(const Hit&) const = default;
    };
    // Both scales drop the fraction: 400 of 1200 gives 33 and 200 gives 16; 2700 of 2900 gives 93,
    // 1400 gives 48 and 1200 gives 41. The expected order is part of the test, including that of
    // equal scores.
    struct Row {
        const char* query;
        std::vector<Hit> expected;
    } rows[] = {
        // Shares of the sum of (score - 1000): 400, 400, 200, 200 of 1200.
        {"lattice", {{"alpha", "a", 33}, {"shared", "from first", 33}, {"tie2", "u", 16}, {"tie1", "t", 16}}},
        // Percent of the best sum, 2900 (> 2 * 1000): 2900, 2700, 1400, 1200.
        {"lattice grid",
         {{"shared", "from first", 100}, {"tie2", "u", 93}, {"alpha", "a", 48}, {"tie1", "t", 41}}},
    };
    Set s({first.path, second.path});
    ASSERT_NE(s.set, nullptr);
    for (const Row& r : rows) {
        std::vector<Hit> got;
        for (HdbTopicResult* h = hdb_word_search(s.set, a.get(), queryWords(a.get(), r.query)); h; h = h->next)
            got.push_back({h->name, h->description, h->score});
        ASSERT_EQ(got.size(), r.expected.size()) << r.query;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], r.expected[i]) << r.query << " #" << i << ": " << got[i].name << " "
                                             << got[i].description << " " << got[i].score;
    }
}

// The names sort as alpha, beta, "beta,sub", gamma, zeta; the steps forwards and backwards below
// follow this order.
TEST(HdbNavigation, NextPreviousParentBrowse) {
    Db db;
    for (const char* n : {"alpha", "beta", "gamma"}) ASSERT_TRUE(db.insert(n, "text", "d"));
    // The stored parent "alpha" differs from "beta", which the name alone would give, so the test
    // can tell which of the two is used.
    ASSERT_TRUE(db.insert("beta,sub", "text", "sub", "alpha"));
    // Makes "beta" stand for two topics, its own and "zeta".
    HdbAlias alias{0, nullptr, "beta"};
    ASSERT_TRUE(db.insert("zeta", "text", "z", nullptr, &alias));
    Set s({db.path});
    Area a;
    // Turns a null result into text, as a std::string must not be built from a null pointer.
    auto str = [](const char* p) { return std::string(p ? p : "(none)"); };
    EXPECT_EQ(str(hdb_next_topic(s.set, a.get(), "alpha")), "beta");
    // The starting name need not exist: the search goes on from the place where "b" would sort.
    EXPECT_EQ(str(hdb_next_topic(s.set, a.get(), "b")), "beta");
    EXPECT_EQ(str(hdb_next_topic(s.set, a.get(), "zeta")), "(none)");
    EXPECT_EQ(str(hdb_previous_topic(s.set, a.get(), "gamma")), "beta,sub");
    EXPECT_EQ(str(hdb_previous_topic(s.set, a.get(), "alpha")), "(none)");
    EXPECT_EQ(str(hdb_parent_topic(s.set, a.get(), "beta,sub")), "alpha");   // stored parent
    // This topic is not stored, so the parent comes from the name by dropping the last part. A
    // name of one part, as in the next line, leads to "index".
    EXPECT_EQ(str(hdb_parent_topic(s.set, a.get(), "plot,options")), "plot");
    EXPECT_EQ(str(hdb_parent_topic(s.set, a.get(), "int")), "index");

    std::vector<std::pair<std::string, std::string>> got;
    for (HdbTopicEntry* e = hdb_browse_prefix(s.set, a.get(), "be", HDB_BROWSE_PREFIX, 10); e; e = e->next)
        got.emplace_back(e->name, e->description);
    // A name that leads to more than one topic has no single description, so a fixed text takes
    // its place.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"beta", "Multiple matches"}, {"beta,sub", "sub"}}));
    got.clear();
    // Going backwards, the list begins with the given name itself and then moves down the order.
    for (HdbTopicEntry* e = hdb_browse_prefix(s.set, a.get(), "gamma", HDB_BROWSE_BACKWARDS, 2); e; e = e->next)
        got.emplace_back(e->name, e->description);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "gamma");
    EXPECT_EQ(got[1].first, "beta,sub");
    int count = 0;
    // Without a prefix the listing starts at the first name; five names exist, so it is the limit
    // that ends it at 3.
    for (HdbTopicEntry* e = hdb_browse_prefix(s.set, a.get(), nullptr, 0, 3); e; e = e->next) ++count;
    EXPECT_EQ(count, 3);
}

TEST(HdbBrowser, PrefixCountsListingAndLocation) {
    Db db;
    const char* p = db.path.c_str();
    ASSERT_EQ(addtobrowser(p, "A/B/C", "topicC", "see C", recordError), 1) << lastMessage();
    // The key is the number of parts in one byte, then the path, which keeps paths of the same
    // depth next to each other. In the value of a prefix the second byte counts the entries below
    // it.
    EXPECT_EQ(db.value(browserEntries, "\1A"), std::string("\0\1\0\0", 4));
    EXPECT_EQ(db.value(browserEntries, "\2A/B"), std::string("\0\1\0\0", 4));
    ASSERT_EQ(addtobrowser(p, "A/B/D", nullptr, nullptr, recordError), 1);
    // "A/B" now has C and D below it. An entry without a topic counts too.
    EXPECT_EQ(db.value(browserEntries, "\2A/B"), std::string("\0\2\0\0", 4));
    ASSERT_EQ(addtobrowser(p, "A/D", "topicD", nullptr, recordError), 1);
    // Adding the same path again replaces it and leaves the prefix counts alone.
    ASSERT_EQ(addtobrowser(p, "A/B/C", "topicC", "see C again", recordError), 1);
    EXPECT_EQ(db.value(browserEntries, "\2A/B"), std::string("\0\2\0\0", 4));
    // "A/B/C" already leads to a topic, so it cannot also become a prefix with entries below it.
    EXPECT_EQ(addtobrowser(p, "A/B/C/D", "x", nullptr, recordError), 0);
    EXPECT_EQ(lastMessage(), "during addtobrowser of A/B/C/D - browser entry prefix contains a help topic");

    {
        Set s({db.path});
        Area a;
        // Kind 2 marks a part that leads to a topic, kind 1 one that does not. "A/B/D" was added
        // without a topic and is therefore listed as D:1, just like the pure prefix B.
        struct Row {
            const char* name;
            const char* prefix;
            std::vector<std::string> expected;   // part:kind
        } rows[] = {
            {"top level", "", {"A:1"}},
            {"under A", "A", {"B:1", "D:2"}},
            {"under A/ with slash", "A/", {"B:1", "D:2"}},
            {"under A/B", "A/B", {"C:2", "D:1"}},
            {"nothing under a leaf", "A/D", {}},
        };
        for (const Row& r : rows) {
            std::vector<std::string> got;
            for (HdbBrowserEntry* e = hdb_list_browser(s.set, a.get(), r.prefix); e; e = e->next)
                got.push_back(std::string(e->part) + ":" + std::to_string(e->kind));
            EXPECT_EQ(got, r.expected) << r.name;
        }
        HdbBrowserEntry* c = hdb_list_browser(s.set, a.get(), "A/B");
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->topic, "topicC");
        EXPECT_STREQ(c->description, "see C again");
        // Exactly enough for the five characters of "A/B/C" and the zero byte.
        char buf[6];
        EXPECT_STREQ(hdb_browser_location(s.set, "topicC", buf, sizeof buf), "A/B/C");
        char small[4];
        // A buffer that is too small gets a shortened but terminated path: three characters and
        // the zero byte.
        EXPECT_STREQ(hdb_browser_location(s.set, "topicC", small, sizeof small), "A/B");
        // A size of 1 leaves no room for a character, which gives null and not an empty string.
        EXPECT_EQ(hdb_browser_location(s.set, "topicC", small, 1), nullptr);
    }
    // The same topic under another path: its location follows.
    ASSERT_EQ(addtobrowser(p, "E", "topicC", nullptr, recordError), 1);
    // A topic has one stored location, and the path added last replaces the earlier one.
    EXPECT_EQ(db.value(browserLocations, "topicC"), "E");

    ASSERT_EQ(hdb_delete_from_browser(p, "A/B/C", recordError), 1) << lastMessage();
    EXPECT_EQ(db.value(browserEntries, "\2A/B"), std::string("\0\1\0\0", 4));
    ASSERT_EQ(hdb_delete_from_browser(p, "A/B/D", recordError), 1);
    // With its last entry gone, the prefix is removed as well; otherwise the browser would list a
    // part with nothing under it.
    EXPECT_EQ(db.value(browserEntries, "\2A/B"), "");
    EXPECT_EQ(hdb_delete_from_browser(p, "A/B/D", recordError), 0);
    EXPECT_EQ(lastMessage(), "during deletefrombrowser of A/B/D - not found");
    // An escaped slash stays inside its part.
    ASSERT_EQ(addtobrowser(p, "x\\/y/z", "t", nullptr, recordError), 1);
    // The key says one part: the escaped slash does not separate, and the backslash stays in the
    // stored path.
    EXPECT_EQ(db.value(browserEntries, "\1x\\/y"), std::string("\0\1\0\0", 4));
}

TEST(HdbAttributes, CopiesAreTerminated) {
    Db db(true, "Copyright 2026 Kelvo");
    ASSERT_TRUE(db.insert("t", "x"));
    struct Row {
        const char* name;
        const char* attribute;
        std::size_t size;
        const char* expected;   // null = no result
    } rows[] = {
        {"whole", "copyright", 64, "Copyright 2026 Kelvo"},
        {"cut and terminated", "copyright", 5, "Copy"},
        {"version", "version", 8, "2"},
        {"absent", "nothing", 8, nullptr},
        {"not read-only", "readonly", 8, nullptr},
        {"zero size", "copyright", 0, nullptr},
    };
    for (const Row& r : rows) {
        char buf[64];
        // Filled with a visible character, so that a copy without its zero byte would not compare
        // equal by luck.
        std::memset(buf, 'X', sizeof buf);
        char* got = hdb_get_attributes(db.path.c_str(), r.attribute, buf, r.size, recordError);
        if (r.expected) EXPECT_STREQ(got, r.expected) << r.name;
        else EXPECT_EQ(got, nullptr) << r.name;
    }
    Set s({db.path});
    char small[4];
    EXPECT_STREQ(hdb_get_copyright(s.set, "t", small, sizeof small), "Cop");
    EXPECT_EQ(hdb_get_copyright(s.set, "absent", small, sizeof small), nullptr);
    EXPECT_EQ(hdb_get_attributes(db.dir.file("none.hdb").c_str(), "version", small, 4, recordError), nullptr);
    EXPECT_NE(lastMessage().find("could not open help database"), std::string::npos);
}

TEST(HdbSet, OpenAllMessagesAndSeveralFiles) {
    TempDir dir;
    messages().clear();
    // None of the files exists, so no set is made. Set keeps the null pointer and its destructor
    // skips the close.
    Set none({dir.file("a.hdb"), dir.file("b.hdb")});
    EXPECT_EQ(none.set, nullptr);
    EXPECT_EQ(lastMessage(), "during help initialization - could not open any help files");

    Db first, second;
    ASSERT_TRUE(first.insert("shared", "alpha", "from first"));
    ASSERT_TRUE(second.insert("shared", "beta", "from second"));
    ASSERT_TRUE(second.insert("only2", "beta"));
    Set s({dir.file("missing.hdb"), first.path, second.path});
    ASSERT_NE(s.set, nullptr);
    // The missing file is left out without making the whole open fail.
    EXPECT_EQ(hdb_set_file_count(s.set), 2);
    Area a;
    HdbTopicResult* r = hdb_search_topic(s.set, a.get(), "shared");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->description, "from first");   // the first file in order decides
    ASSERT_NE(hdb_search_topic(s.set, a.get(), "only2"), nullptr);
    // A topic stored after the set was opened is seen (headers are re-read per query).
    ASSERT_TRUE(second.insert("later", "gamma"));
    EXPECT_NE(hdb_search_topic(s.set, a.get(), "later"), nullptr);

    // A damaged file in the set is refused with a message, not a crash.
    std::string bad = dir.file("bad.hdb");
    // One page of 1024 bytes: a valid page size and flags of 0, then 0xff everywhere, so the next
    // page, the tree count and the roots are all out of range.
    writeFile(bad, std::string("\x00\x04\x00\x00\xff\xff\xff\xff", 8) + std::string(1016, '\xff'));
    Set broken({bad});
    EXPECT_EQ(broken.set, nullptr);
    EXPECT_NE(lastMessage().find("during help initialization - corrupt help database"), std::string::npos);
}

// A run of blanks, commas, slashes and brackets becomes a single comma. At the end of the name the
// run is dropped, at the start it leaves its comma, as in ",a".
TEST(HdbTopicNames, NormaliseAndReverse) {
    struct Row {
        const char* name;
        const char* input;
        const char* expected;
    } rows[] = {
        {"brackets", "plot [ options ]", "plot,options"},
        {"slash", "linalg/det", "linalg,det"},
        {"leading run", "[a]", ",a"},
        {"mixed run", "a ,[ / b", "a,b"},
        {"plain", "int", "int"},
    };
    for (const Row& r : rows) {
        std::string s = r.input;
        // Works in place, which is possible because the result is never longer than the input in
        // these rows. The string keeps its old size, so the check reads it as a C string up to the
        // new end.
        hdb_normalise_topic(s.data());
        EXPECT_STREQ(s.c_str(), r.expected) << r.name;
    }
    char out[16];
    hdb_reverse_name("a,b,c", out, sizeof out);
    EXPECT_STREQ(out, "c,b,a");
}

TEST(HdbWrap, TextLinesBecomeAPage) {
    // Quotes and braces have a meaning in the page format, so the expected page has a backslash
    // before each of them.
    const char* lines[] = {"say \"hi\"", "{x}"};
    char* page = wrap_text_as_worksheet(lines, 2);
    EXPECT_STREQ(page,
                 "{VERSION 2 2 \"User Help Text\" \"2.2\"}\n{USTYLETAB }\n{SECT 0 {PARA 0 \"> \" 0 \"\" "
                 "{TEXT -1 11\n\"say \\\"hi\\\"\\n\n\\{x\\}\"}}}");
    // The caller owns the page and must release it with the array form of delete.
    delete[] page;
    // Lines that already begin like a worksheet are not wrapped or escaped, only joined with a
    // line break after each.
    const char* ws[] = {"{VERSION 2 2}", "{SECT}"};
    page = wrap_text_as_worksheet(ws, 2);
    EXPECT_STREQ(page, "{VERSION 2 2}\n{SECT}\n");
    delete[] page;
}

// While the lock is held, nothing in this process may open and close the same file, as Db::keys()
// does: closing any descriptor of a file drops the process's record locks on it.
TEST(HdbLocking, LockIsPlacedUnlessDisabled) {
    Db db;
    int fd = ::open(db.path.c_str(), O_RDWR);
    // Asks from a child process, because a process never sees its own record locks as a conflict
    // and a child does not inherit them.
    auto childSeesLock = [&]() {
        pid_t pid = fork();
        if (pid == 0) {
            int cfd = ::open(db.path.c_str(), O_RDWR);
            // Start and length stay 0, which means the whole file.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            // F_GETLK places nothing. It sets the type to F_UNLCK if the lock would be granted and
            // otherwise describes the lock in the way.
            fcntl(cfd, F_GETLK, &fl);
            _exit(fl.l_type == F_UNLCK ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    ASSERT_TRUE(hdb_lock(fd, 1));
    EXPECT_TRUE(childSeesLock());
    ASSERT_TRUE(hdb_unlock(fd));
    EXPECT_FALSE(childSeesLock());
    setenv("DISABLELOCKING", "1", 1);
    // Reports success without placing a lock, so callers need not know that locking is turned off.
    ASSERT_TRUE(hdb_lock(fd, 1));
    EXPECT_FALSE(childSeesLock());
    // The environment belongs to the whole test process; left set, it would turn off locking for
    // the tests that follow.
    unsetenv("DISABLELOCKING");
    ::close(fd);
}

TEST(HdbLocking, TwoProcessesInsertingLoseNothing) {
    Db db;
    const int perProcess = 40;
    std::vector<pid_t> kids;
    for (int p = 0; p < 2; ++p) {
        // Both children work on the same path, and each insert opens the file by itself, so their
        // changes can meet at any point.
        pid_t pid = fork();
        if (pid == 0) {
            // Checks that fail in a child do not reach the parent's test result, so failures are
            // counted and passed on as the exit status.
            int failures = 0;
            for (int i = 0; i < perProcess; ++i) {
                std::string name = "p" + std::to_string(p) + "t" + std::to_string(i);
                if (!db.insert(name, "shared words " + name)) ++failures;
            }
            // Ends without running destructors; a normal return would let the child's copy of db
            // remove the folder while the others still use it.
            _exit(failures == 0 ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t k : kids) {
        int status = 0;
        waitpid(k, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The process number is part of each name, so no insert replaces another and 80 topics must
    // remain.
    EXPECT_EQ(db.keys(topicIds).size(), std::size_t(2 * perProcess));
    // The stem of "shared", a word that every page has. Both processes keep rewriting this one
    // value, so an update lost between reading and writing would show here.
    std::string shared = db.value(words, "shar");
    // The total and one record for each topic: 3 + 4 * 80 = 323 bytes.
    EXPECT_EQ(shared.size(), 3u + 4u * 2 * perProcess);
}

// Crash sweep of the help database engine: hdb_crash_driver makes one change of each kind (a
// create over the database among them) and is killed at every write, sync, truncation, unlink
// and rename it makes (tests/support/kill_sweep.h).
// After each kill the next open must play the journal back, the database must answer every
// query exactly as before the change or exactly as after it, its trees must pass an integrity
// walk, and the next change must work.
#include "help/hdb.h"
#include "help/kbtree.h"
#include "help_test_util.h"
#include "tests/support/build_paths.h"
#include "tests/support/kill_sweep.h"
#include "tovu/storage.h"
#include "tests/support/named_rows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace helptest;
namespace fs = std::filesystem;

namespace {

// Builds one base database for the suite and, for a change, compares two readings of a working
// copy: the text from answers, taken before and after an undisturbed driver run, and the faults
// found by integrityWalk. The sweep restores the copy through prepare, lets the driver be killed,
// then reads the copy again and matches it against those two texts. answers goes through the
// engine's own open, while integrityWalk reads the bare trees through a descriptor, so answers has
// to come first. The table below gives integrityWalk the key order of the trees, by tree number.
const KbtCompare kCompare[HELP_TREE_COUNT] = {
    kbtree_compare_string, kbtree_compare_string, kbtree_compare_int16, kbtree_compare_int16,
    kbtree_compare_int16,  kbtree_compare_string, kbtree_compare_string, kbtree_compare_string,
    kbtree_compare_int16,  kbtree_compare_string, kbtree_compare_int16, kbtree_compare_string};

// Must stay above 7: the driver replaces topic,3, deletes topic,5 and puts topic,7 into the
// browser.
constexpr int kTopics = 24;

std::string topicName(int i) { return "topic," + std::to_string(i); }

// Every topic name and word the queries ask about, the changed ones included.
std::vector<std::string> queriedNames() {
    // These five are names the driver writes or the base uses as a parent. A new topic name added
    // to the driver belongs here too, or its page would never be compared.
    std::vector<std::string> names = {"plot", "plot,fresh", "freshalias", "graph,fresh", "fresh"};
    for (int i = 0; i < kTopics; ++i) names.push_back(topicName(i));
    return names;
}
// These go straight into an HWord without passing through hdb_page_words, so words of the replaced
// page stand here as stems, "replac" for replaced and "onli" for only.
const char* const kQueryWords[] = {"alpha", "beta", "gamma", "delta", "fresh", "crimson",
                                   "lattice", "replac", "word", "onli", "number"};
// A change in the browser shows up only if its own level is listed: the driver adds Fresh and
// removes T2, both under Graphics/Plots.
const char* const kBrowserPaths[] = {"", "Graphics", "Graphics/Plots", "Misc"};

// The base database: topics with small and big (chained) pages, aliases, parents and
// browser entries.
void buildBase(const std::string& path) {
    // A fixed seed gives the base the same topic ids in each run of the test.
    hdb_seed_ids(2);
    ASSERT_EQ(hdb_create(path.c_str(), 1, "(c) sweep", recordError), 1) << lastMessage();
    const char* vocabulary[] = {"alpha", "beta", "gamma", "delta", "number"};
    for (int i = 0; i < kTopics; ++i) {
        std::string page = "{PARA 0 \"\" 0 \"\" {TEXT -1 0 \"";
        // 200 words are 40 rounds of the five-word vocabulary, which makes 1200 bytes of text
        // whatever i is; the other topics get three words.
        const int repeat = (i % 4 == 0) ? 200 : 3;   // every fourth page spans several pages
        // Topic i starts at word i % 5, so neighbours hold different words: topic 3 gets delta,
        // number, alpha and topic 4 starts at number. A word query therefore finds some topics and
        // not others.
        for (int r = 0; r < repeat; ++r) page += std::string(vocabulary[(i + r) % 5]) + " ";
        page += "\"}}";
        StorageArea* area = storage_new(0, "base");
        HWord* words = hdb_page_words(area, page.data(), page.size());
        const std::string alias = "alias," + std::to_string(i);
        // The alias record points into the string above, which has to live until the insert
        // returns.
        HdbAlias a{0, nullptr, alias.c_str()};
        const std::string description = "Topic number " + std::to_string(i);
        // The divisors 3, 2 and 5 mix the properties: topic 0 has a parent, an alias and a last
        // flag of 0, topic 3 a parent, no alias and a flag of 1, topic 5 neither parent nor alias
        // and a flag of 0.
        ASSERT_EQ(hdb_insert_topic(path.c_str(), topicName(i).c_str(), page.size(), page.data(),
                                   i % 3 == 0 ? "plot" : nullptr, i % 2 == 0 ? &a : nullptr, words,
                                   description.c_str(), i % 5 != 0, recordError),
                  1)
            << lastMessage();
        storage_delete(area);
    }
    // Topics 0 to 3 go under Graphics/Plots and 4 and 5 under Misc. The driver's
    // delete_from_browser needs the entry T2 made here.
    for (int i = 0; i < 6; ++i) {
        const std::string where = (i < 4 ? "Graphics/Plots/T" : "Misc/T") + std::to_string(i);
        ASSERT_EQ(addtobrowser(path.c_str(), where.c_str(), topicName(i).c_str(), "entry", recordError), 1)
            << lastMessage();
    }
}

// Results of equal score in the order of their names: the order among them follows the topic
// ids, and a replaced topic draws a new id at random.
template <class R>
std::string ranked(R* r) {
    // The score is negated so that an ascending sort puts the highest first and still orders ties
    // by name: b with 5, a with 5 and c with 9 come out as c, a, b. An empty list gives an empty
    // text.
    std::vector<std::pair<int, std::string>> rows;
    for (; r; r = r->next)
        rows.emplace_back(-r->score, std::string(r->name) + "/" + std::to_string(r->score) + "/" +
                                         (r->description ? r->description : "-"));
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& row : rows) out += " " + row.second;
    return out;
}

// Every answer the database gives to the queries above, as one text.
std::string answers(const std::string& path) {
    // Messages are part of the answer text, so those of earlier calls must go first or equal
    // databases would compare as different.
    messages().clear();
    const char* paths[] = {path.c_str(), nullptr};
    HelpFileSet* set = hdb_open_all(paths, recordError);
    if (!set) return "open failed: " + lastMessage();
    StorageArea* area = storage_new(0, "answers");
    std::ostringstream out;
    for (const std::string& name : queriedNames()) {
        out << "search " << name << ":" << ranked(hdb_search_topic(set, area, name.c_str()));
        std::string page;
        // Stays -1 if the callback does not run, which keeps a topic without a page apart from one
        // with an empty page.
        int active = -1;
        struct Got {
            std::string* page;
            int* active;
        } got{&page, &active};
        // The callback captures nothing, so it can be passed as a plain function pointer; both
        // results travel through the one user pointer.
        hdb_load_page(set, name.c_str(), [](void* u, std::size_t, const char*, std::size_t n, const char* p, int a) {
            static_cast<Got*>(u)->page->assign(p, n);
            *static_cast<Got*>(u)->active = a;
        }, &got);
        out << "\n page " << active << " " << page << "\n";
        const char* parent = hdb_parent_topic(set, area, name.c_str());
        const char* next = hdb_next_topic(set, area, name.c_str());
        const char* previous = hdb_previous_topic(set, area, name.c_str());
        char where[256];
        const char* location = hdb_browser_location(set, name.c_str(), where, sizeof where);
        out << " parent " << (parent ? parent : "-") << " next " << (next ? next : "-")
            << " previous " << (previous ? previous : "-") << " location "
            << (location ? location : "-") << "\n";
    }
    for (const char* word : kQueryWords) {
        // A new one-word query for each search, so the count printed below cannot carry over from
        // the word before. The cast drops const from a string literal, so the search must not
        // write to the word.
        HWord query{0, nullptr, const_cast<char*>(word)};
        out << "words " << word << ":" << ranked(hdb_word_search(set, area, &query));
        out << " total " << query.count << "\n";
    }
    for (const char* prefix : kBrowserPaths) {
        out << "browser " << prefix << ":";
        for (HdbBrowserEntry* e = hdb_list_browser(set, area, prefix); e; e = e->next)
            out << " " << e->kind << "/" << e->part << "/" << (e->topic ? e->topic : "-");
        out << "\n";
    }
    out << "names:";
    for (HdbTopicEntry* e = hdb_browse_prefix(set, area, nullptr, 0, 1000); e; e = e->next)
        out << " " << e->name << "/" << (e->description ? e->description : "-");
    out << "\n";
    // Everything found has been copied into the text by now, so the area and the set can go.
    storage_delete(area);
    hdb_close_all(set);
    // A message reported while opening or querying makes the text differ, so a recovery that
    // answers correctly but complains still fails the comparison.
    for (const std::string& m : messages()) out << "message " << m << "\n";
    return out.str();
}

// Walks every tree: keys strictly ascending in the tree's order, and the trees agree with each
// other (each name's id has its name and page, every listed id names a topic).  Returns the
// faults found, empty when none.
std::string integrityWalk(const std::string& path) {
    std::ostringstream faults;
    messages().clear();
    const int fd = ::open(path.c_str(), O_RDONLY);
    KbtHandle* h = kbtree_open(fd, HELP_TREE_COUNT, kCompare, recordError);
    if (!h) {
        ::close(fd);
        return "open: " + lastMessage();
    }
    std::vector<std::map<std::string, std::string>> trees(HELP_TREE_COUNT);
    for (unsigned t = 0; t < HELP_TREE_COUNT; ++t) {
        struct Walk {
            std::map<std::string, std::string>* entries;
            std::string last;
            bool first = true;
            KbtCompare compare;
            std::ostringstream* faults;
            unsigned tree;
        } walk{&trees[t], "", true, kCompare[t], &faults, t};
        kbtree_walk(h, t, [](void* u, std::size_t kl, const unsigned char* k, std::size_t vl, const unsigned char* v) {
            auto* w = static_cast<Walk*>(u);
            const std::string key(reinterpret_cast<const char*>(k), kl);
            // Zero counts as a fault as well as a positive result: a key that came twice would
            // otherwise vanish in the map, where the second value replaces the first.
            if (!w->first && w->compare(w->last.size(), reinterpret_cast<const unsigned char*>(w->last.data()),
                                        kl, k) >= 0)
                *w->faults << "tree " << w->tree << ": keys out of order\n";
            w->first = false;
            w->last = key;
            (*w->entries)[key].assign(reinterpret_cast<const char*>(v), vl);
            return 1;
        }, &walk);
    }
    kbtree_close(h);
    ::close(fd);
    for (const std::string& m : messages()) faults << "store: " << m << "\n";

    // An id is the first two bytes of a value. It may contain zero bytes, so it is handled by
    // length and never as a C string.
    auto idOf = [](const std::string& v) { return v.substr(0, 2); };
    std::set<std::string> ids;
    for (const auto& [name, v] : trees[topicIds]) {
        if (v.size() < 4) {
            faults << "topic " << name << ": short id\n";
            continue;
        }
        const std::string id = idOf(v);
        ids.insert(id);
        // The name entry holds the name up to its first zero byte, or the whole value if there is
        // none. Two topics sharing an id are caught here too, since the one entry can match only
        // one of the names.
        auto n = trees[topicNames].find(id);
        if (n == trees[topicNames].end() || n->second.substr(0, n->second.find('\0')) != name)
            faults << "topic " << name << ": no name entry for its id\n";
        if (!trees[pages].count(id)) faults << "topic " << name << ": no page\n";
    }
    // The opposite direction, which needs the ids collected above: an entry left behind by a
    // half-made delete has an id that no topic name leads to.
    for (unsigned t : {topicNames, pages, parents, topicWords, topicAliases})
        for (const auto& [id, v] : trees[t])
            if (!ids.count(id)) faults << "tree " << t << ": an id no topic has\n";
    for (const auto& [word, v] : trees[words]) {
        // A word's value is a head of 3 bytes and then 4 bytes per topic, the id first. 7 bytes is
        // one topic and 11 is two; 9 leaves 2 over and is bad, and so is a list with no topic. The
        // size test comes first so that the subtraction cannot wrap below zero.
        if (v.size() < 7 || (v.size() - 3) % 4 != 0) faults << "word " << word << ": bad list\n";
        for (std::size_t i = 3; i + 4 <= v.size(); i += 4)
            if (!ids.count(v.substr(i, 2))) faults << "word " << word << ": lists an unknown id\n";
    }
    for (const auto& [key, v] : trees[nameIndex])
        for (std::size_t i = 0; i + 2 <= v.size();) {
            if (!ids.count(v.substr(i, 2))) faults << "name " << key << ": lists an unknown id\n";
            // Records are a two-byte id and a text ended by a zero byte. The search starts behind
            // the id, whose own bytes may be zero. With the text abc the record takes 6 bytes and
            // the next one starts at i + 6.
            const std::size_t nul = v.find('\0', i + 2);
            if (nul == std::string::npos) break;
            i = nul + 1;
        }
    return faults.str();
}

using kelvo_test::PrintTo;

// The name serves three purposes: the driver's change argument, the stem of the working file and
// the suffix of the test name.
struct ChangeCase {
    const char* name;
};


// The base is built once for the suite and then only copied, so no case sees the changes of
// another.
class HdbCrashSweep : public ::testing::TestWithParam<ChangeCase> {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        base_ = dir_->file("base.hdb");
        buildBase(base_);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static std::string base_;
};

TempDir* HdbCrashSweep::dir_ = nullptr;
std::string HdbCrashSweep::base_;

TEST_P(HdbCrashSweep, EveryKillLeavesTheDatabaseBeforeOrAfter) {
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(kill_sweep::strace_path().empty())
        << "strace is needed (scripts/packages.txt installs it)";
    const std::string work = dir_->file(std::string(GetParam().name) + ".hdb");
    // Has to match the name the engine gives its journal, or prepare would leave an old one and
    // the check below would look for the wrong file.
    const std::string journal = work + "-journal";
    const std::string output = dir_->file("driver.out");
    // Copy and journal are reset together: a journal left by the previous kill could otherwise be
    // played into the fresh copy.
    auto prepare = [&] {
        fs::copy_file(base_, work, fs::copy_options::overwrite_existing);
        fs::remove(journal);
    };
    const std::vector<std::string> argv = {build_paths::target_file("hdb_crash_driver"), work, GetParam().name};

    prepare();
    const std::string before = answers(work);
    // This run is not killed and must succeed; it turns the working copy into the state that
    // counts as after.
    ASSERT_EQ(kill_sweep::run_killed_at(argv, "", 0, output).status, 0) << readFile(output);
    const std::string after = answers(work);
    // With equal texts the sweep could not tell a change that was made from one that was lost.
    ASSERT_NE(before, after) << "the change changed no answer";
    ASSERT_EQ(integrityWalk(work), "");

    int killPoints = 0;
    int seenBefore = 0, seenAfter = 0;
    std::string perCall;
    for (const char* call : {"pwrite64", "pwritev", "write", "fsync", "fdatasync", "ftruncate", "unlink", "rename"}) {
        const int points = kill_sweep::sweep(call, argv, output, prepare, [&](int n, const kill_sweep::Run& r) {
            const std::string where = std::string(call) + " #" + std::to_string(n);
            // A run that ended by itself made the whole change, so it must report success, and
            // below only the after state is accepted for it.
            if (r.ending == kill_sweep::Ending::exited) {
                ASSERT_EQ(r.status, 0) << where << ": " << readFile(output);
            }
            // Comes before the journal check and the walk, because this open is what plays the
            // journal back.
            const std::string now = answers(work);
            EXPECT_FALSE(fs::exists(journal)) << where << ": the journal was not played back";
            if (r.ending == kill_sweep::Ending::exited) {
                EXPECT_EQ(now, after) << where;
            } else if (now == before) {
                ++seenBefore;
            } else if (now == after) {
                ++seenAfter;
            } else {
                ADD_FAILURE() << where << ": the database answers neither as before nor as after:\n"
                              << now;
            }
            EXPECT_EQ(integrityWalk(work), "") << where;
            // The next change works on what the kill left.
            messages().clear();
            // Comes last because it alters the working copy, which prepare then has to restore.
            // The name sorts behind the base topics and is not among the queried ones.
            const std::string page = "{PARA 0 \"\" 0 \"\" {TEXT -1 0 \"next change\"}}";
            EXPECT_EQ(hdb_insert_topic(work.c_str(), "zz,next", page.size(), page.data(), nullptr,
                                       nullptr, nullptr, nullptr, 1, recordError),
                      1)
                << where << ": " << lastMessage();
        });
        // A fatal assertion inside the callback leaves only the callback, so the test has to stop
        // here by itself.
        if (HasFatalFailure()) return;
        killPoints += points;
        perCall += " " + std::string(call) + " " + std::to_string(points);
    }
    std::cout << "[ sweep ] " << GetParam().name << ": " << killPoints << " kill points ("
              << seenBefore << " left it as before, " << seenAfter << " as after;" << perCall
              << ")\n";
    RecordProperty("kill_points", killPoints);
    // Only the total must be positive; a change need not use every call in the list.
    EXPECT_GT(killPoints, 0);
    // At least one kill has to land before the change takes effect. The number left as after is
    // printed but not required.
    EXPECT_GT(seenBefore, 0);
}

// Each name must be a change the driver knows; for an unknown one it exits with 2 and the
// undisturbed run fails.
const ChangeCase kChanges[] = {
    {"create"},      {"insert_new"}, {"insert_replace"}, {"delete"}, {"addtobrowser"}, {"delete_from_browser"},
    {"batch"},
};

INSTANTIATE_TEST_SUITE_P(Changes, HdbCrashSweep, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in this
                             // suffix, and it must be unique, so new change names have to keep to
                             // that.
                             return std::string(info.param.name);
                         });

}  // namespace

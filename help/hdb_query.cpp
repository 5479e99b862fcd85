// Help database queries over a set of open files (see hdb.h): searches by name and by words,
// pages, neighbours, browsing and the browser.  Each runs inside HelpFileSet::query, which
// takes read locks and fresh headers and drops the locks again.

#include "help/hdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "help/hdb_store.h"
#include "help/kbtree.h"
#include "platform/os/pages.h"
#include "tovu/storage.h"
#include "util/errjump.h"

using namespace hdb_store;

char* hdb_get_copyright(HelpFileSet* set, const char* topic, char* buffer, std::size_t size) {
    return set->query("get copyright for ", topic, static_cast<char*>(nullptr), [&]() -> char* {
        std::string v;
        for (auto& f : set->files) {
            if (!has(f.handle, topicIds, topic ? topic : "")) continue;
            if (!get(f.handle, attributes, "copyright", v)) return nullptr;
            return copyOut(buffer, size, std::string_view(v).substr(0, v.find('\0')));
        }
        return nullptr;
    });
}

namespace {

HdbTopicResult* topicResult(StorageArea* area, int score, std::string_view name,
                            std::string_view description) {
    auto* r = record<HdbTopicResult>(area);
    r->score = score;
    r->next = nullptr;
    r->name = text(area, name);
    r->description = text(area, description);
    return r;
}

bool nameOf(KbtHandle* h, unsigned id, std::string& name, std::string& description) {
    std::string v;
    if (!get(h, topicNames, idKey(id), v)) return false;
    parseTopicName(v, name, description);
    return true;
}

// The topics a word query found, each name once, in the order first found: a topic in several
// files keeps its best score and the description of the file that gave it first.  A query of a
// common word finds thousands of topics, so each costs no allocation of its own: the name and
// description are copied once, into one record of the caller's area where the result records
// point, and the index by name is a table of positions in `topics`, probed linearly and at most
// half full (a node-based map of copied names was a third of such a query's time).  Both live
// in the set's word query memory.
class FoundTopics {
public:
    using Topic = WordQueryMemory::Topic;

    FoundTopics(StorageArea* area, WordQueryMemory& memory)
        : area_(area), topics_(memory.topics), slots_(memory.slots) {
        topics_.clear();
        slots_.clear();
    }

    // Room for `more` further names: add keeps the table at most half full without growing.
    void reserve(std::size_t more) {
        const std::size_t need = topics_.size() + more;
        topics_.reserve(need);
        if (2 * need <= slots_.size()) return;
        std::size_t size = 16;
        while (size < 2 * need) size *= 2;
        slots_.assign(size, 0);
        for (std::size_t i = 0; i < topics_.size(); ++i) {
            std::size_t s = topics_[i].hash & (size - 1);
            while (slots_[s] != 0) s = (s + 1) & (size - 1);
            slots_[s] = std::uint32_t(i + 1);
        }
    }

    // The topic of a names entry (name NUL description NUL) with `score`; call reserve first.
    void add(std::string_view entry, long long score) {
        std::string_view name, description;
        parseTopicName(entry, name, description);
        const std::size_t hash = std::hash<std::string_view>()(name);
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = hash & mask;
        for (; slots_[s] != 0; s = (s + 1) & mask) {
            Topic& t = topics_[slots_[s] - 1];
            if (t.hash == hash && t.name == name) {
                t.score = std::max(t.score, score);
                return;
            }
        }
        // One record of the area holds both, each with its NUL.
        auto* bytes = reinterpret_cast<char*>(dag_alloc(area_, wordsFor(name.size() + description.size() + 2)));
        if (!name.empty()) std::memcpy(bytes, name.data(), name.size());
        bytes[name.size()] = '\0';
        char* d = bytes + name.size() + 1;
        if (!description.empty()) std::memcpy(d, description.data(), description.size());
        d[description.size()] = '\0';
        topics_.push_back({std::string_view(bytes, name.size()), d, hash, score});
        slots_[s] = std::uint32_t(topics_.size());
    }

    std::vector<Topic>& topics() { return topics_; }

private:
    StorageArea* area_;
    std::vector<Topic>& topics_;
    std::vector<std::uint32_t>& slots_;   // position in topics_ + 1, 0 = free; a power of two
};

// Adds the topics of memory.ids with their memory.scores from one lookup of them all: a query's
// hits come in ascending ids, and the ids of one leaf of the names' tree are then found in one
// pass over it instead of a descent each.  An id without a names entry adds nothing.
void addNamed(KbtHandle* h, WordQueryMemory& memory, FoundTopics& found) {
    const std::vector<unsigned>& ids = memory.ids;
    memory.keyBytes.resize(ids.size());
    memory.keys.resize(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string k = idKey(ids[i]);
        memory.keyBytes[i] = {static_cast<unsigned char>(k[0]), static_cast<unsigned char>(k[1])};
        memory.keys[i] = {memory.keyBytes[i].data(), memory.keyBytes[i].size()};
    }
    found.reserve(ids.size());
    struct Visit {
        FoundTopics& found;
        const std::vector<long long>& scores;
    } visit{found, memory.scores};
    kbtree_lookup_many(h, topicNames, ids.size(), memory.keys.data(),
                       [](void* user, std::size_t i, std::size_t vl, const unsigned char* v) {
                           auto& to = *static_cast<Visit*>(user);
                           to.found.add(std::string_view(reinterpret_cast<const char*>(v), vl), to.scores[i]);
                       },
                       &visit);
}

HdbTopicResult* searchOnce(HelpFileSet* set, StorageArea* area, const std::string& name) {
    std::string v, n, d;
    if (!name.empty()) {
        for (auto& f : set->files) {
            if (!get(f.handle, topicIds, name, v)) continue;
            unsigned id = parseTopicId(v, f.version).id;
            if (!nameOf(f.handle, id, n, d)) d.clear();
            return topicResult(area, 0, name, d);
        }
        for (auto& f : set->files) {
            if (!get(f.handle, nameIndex, name, v)) continue;
            auto list = parseNameList(v);
            if (list.empty() || !nameOf(f.handle, list[0].id, n, d)) continue;
            return topicResult(area, 0, n, d);
        }
    }
    // Part search: every topic or alias whose last comma-separated parts are the name.
    const std::string key = reversed(name) + ",";
    HdbTopicResult* head = nullptr;
    HdbTopicResult** tail = &head;
    for (auto& f : set->files) {
        std::vector<std::vector<std::pair<unsigned, int>>> lists;
        walkFrom(f.handle, reversedNames, key, [&](std::string_view k, std::string_view val) {
            if (k.substr(0, key.size()) != key) return false;
            lists.push_back(parseKindList(val));
            return true;
        });
        for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
            for (auto [id, kind] : *it) {
                if (!nameOf(f.handle, id, n, d)) continue;
                bool seen = false;
                for (HdbTopicResult* r = head; r && !seen; r = r->next) seen = n == r->name;
                if (seen) continue;
                *tail = topicResult(area, kind, n, d);
                tail = &(*tail)->next;
            }
        }
    }
    return head;
}

}  // namespace

HdbTopicResult* hdb_search_topic(HelpFileSet* set, StorageArea* area, const char* name) {
    return set->query("search for help on ", name, static_cast<HdbTopicResult*>(nullptr),
                      [&]() -> HdbTopicResult* {
        std::string n = name ? name : "";
        HdbTopicResult* r = searchOnce(set, area, n);
        if (!r && n.size() > 3 && n.size() < 1024 && n.back() == 's' && n[n.size() - 2] != 's')
            r = searchOnce(set, area, n.substr(0, n.size() - 1));
        return r;
    });
}

int hdb_load_page(HelpFileSet* set, const char* name, HdbPageVisitor visitor, void* user) {
    std::string page;
    int active = 0;
    const std::string topic = name ? name : "";
    int found = set->query("load help on ", name, 0, [&]() -> int {
        std::string v;
        for (auto& f : set->files) {
            if (!get(f.handle, topicIds, topic, v)) continue;
            TopicId t = parseTopicId(v, f.version);
            active = t.active;
            return get(f.handle, pages, idKey(t.id), page) ? 1 : 0;
        }
        return 0;
    });
    // The files are unlocked before the visitor sees the page.
    if (found && visitor) visitor(user, topic.size() + 1, topic.c_str(), page.size(), page.data(), active);
    return found;
}

HdbTopicResult* hdb_word_search(HelpFileSet* set, StorageArea* area, HWord* wordList) {
    return set->query("word search", "", static_cast<HdbTopicResult*>(nullptr),
                      [&]() -> HdbTopicResult* {
        long long queryWords = 0;
        for (HWord* w = wordList; w; w = w->next) {
            w->count = 0;
            ++queryWords;
        }
        // A topic found in several files keeps its best score; topics are listed newest first
        // (files in order, ids ascending within a file), then stably by score.
        WordQueryMemory& memory = set->wordQuery;
        FoundTopics named(area, memory);
        std::string v;
        auto& hits = memory.hits;
        auto& ids = memory.ids;
        auto& scores = memory.scores;
        for (auto& f : set->files) {
            hits.clear();
            for (HWord* w = wordList; w; w = w->next) {
                if (!w->word || !*w->word || !get(f.handle, words, w->word, v)) continue;
                WordList list = parseWordList(v);
                w->count = int(list.total);
                for (auto [id, c] : list.ids) {
                    // A total of 0 cannot come from a sound file; it adds nothing but the hit.
                    long long part = list.total ? (long long)c * 1000 / list.total : 0;
                    hits.emplace_back(id, part + 1000);
                }
            }
            // "id hash": the scores of each id summed, ids ascending (one word's list already is).
            const auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
            if (!std::is_sorted(hits.begin(), hits.end(), byId)) std::stable_sort(hits.begin(), hits.end(), byId);
            ids.clear();
            scores.clear();
            for (std::size_t i = 0; i < hits.size();) {
                const unsigned id = hits[i].first;
                long long score = 0;
                for (; i < hits.size() && hits[i].first == id; ++i) score += hits[i].second;
                ids.push_back(id);
                scores.push_back(score);
            }
            addNamed(f.handle, memory, named);
        }
        // Highest score first; equal scores list the topic found last first.  The positions
        // make every pair distinct, so a plain sort (which needs no buffer of its own) gives the
        // order of a stable sort of the reversed list; the scores are sorted beside their
        // positions, not looked up through them.
        std::vector<FoundTopics::Topic>& found = named.topics();
        auto& rank = memory.rank;
        rank.resize(found.size());
        for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = {found[i].score, i};
        std::sort(rank.begin(), rank.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second > b.second;
        });
        const long long q = queryWords * 1000;
        long long divisor;
        if (q <= 1000) {
            // Less the hit's own 1000 each: the same order, shares of the sum.
            divisor = 0;
            for (FoundTopics::Topic& f : found) {
                f.score -= 1000;
                divisor += f.score;
            }
        } else {
            divisor = std::max(q, rank.empty() ? 0 : rank.front().first);
        }
        // The records point at the names and descriptions the lookup copied into the area.
        HdbTopicResult* head = nullptr;
        HdbTopicResult** tail = &head;
        for (auto [score, i] : rank) {
            auto* r = record<HdbTopicResult>(area);
            r->score = divisor > 0 ? int(found[i].score * 100 / divisor) : 0;
            r->next = nullptr;
            r->name = const_cast<char*>(found[i].name.data());
            r->description = found[i].description;
            *tail = r;
            tail = &r->next;
        }
        return head;
    });
}

namespace {

char* neighbour(HelpFileSet* set, StorageArea* area, const char* name, bool next) {
    const std::string topic = name ? name : "";
    return set->query(next ? "locate next topic of " : "locate previous topic of ", name,
                      static_cast<char*>(nullptr), [&]() -> char* {
        bool found = false;
        std::string bestName;
        for (auto& f : set->files) {
            std::string candidate;
            bool have = false;
            WalkFn fn = [&](std::string_view k, std::string_view) {
                if (k == topic) return true;
                candidate = std::string(k);
                have = true;
                return false;
            };
            if (next) {
                walkFrom(f.handle, topicIds, topic, fn);
            } else if (!topic.empty()) {
                walkBack(f.handle, topicIds, topic, fn);
            }
            if (!have) continue;
            if (!found || (next ? std::strcmp(candidate.c_str(), bestName.c_str()) < 0
                                : std::strcmp(candidate.c_str(), bestName.c_str()) > 0)) {
                bestName = candidate;
                found = true;
            }
        }
        return found ? text(area, bestName) : nullptr;
    });
}

}  // namespace

char* hdb_next_topic(HelpFileSet* set, StorageArea* area, const char* name) {
    return neighbour(set, area, name, true);
}

char* hdb_previous_topic(HelpFileSet* set, StorageArea* area, const char* name) {
    return neighbour(set, area, name, false);
}

char* hdb_parent_topic(HelpFileSet* set, StorageArea* area, const char* name) {
    const std::string topic = name ? name : "";
    return set->query("locate parent topic of ", name, static_cast<char*>(nullptr), [&]() -> char* {
        std::string v, parent;
        for (auto& f : set->files) {
            if (topic.empty() || !get(f.handle, topicIds, topic, v)) continue;
            unsigned id = parseTopicId(v, f.version).id;
            if (get(f.handle, parents, idKey(id), parent))
                return text(area, std::string_view(parent).substr(0, parent.find('\0')));
            break;
        }
        std::size_t comma = topic.rfind(',');
        return text(area, comma == std::string::npos ? std::string_view("index")
                                                     : std::string_view(topic).substr(0, comma));
    });
}

HdbTopicEntry* hdb_browse_prefix(HelpFileSet* set, StorageArea* area, const char* start, int mode,
                                 int maxCount) {
    const std::string from = start ? start : "";
    return set->query("browsing on ", from.c_str(), static_cast<HdbTopicEntry*>(nullptr),
                      [&]() -> HdbTopicEntry* {
        const bool backwards = mode & HDB_BROWSE_BACKWARDS;
        const bool prefix = mode & HDB_BROWSE_PREFIX;
        if (maxCount <= 0) return nullptr;
        std::map<std::string, std::string> merged;   // name -> description, in name order
        for (auto& f : set->files) {
            int taken = 0;
            WalkFn fn = [&](std::string_view k, std::string_view v) {
                if (prefix && k.substr(0, from.size()) != from) return !(!backwards && k > from);
                auto list = parseNameList(v);
                std::string d = list.size() > 1 ? "Multiple matches"
                                                : list.empty() ? "" : list[0].description;
                merged.emplace(std::string(k), d);
                return ++taken < maxCount;
            };
            if (backwards) {
                std::string key = from.empty() ? std::string(kbtree_max_key(f.handle), '\xff') : from;
                walkBack(f.handle, nameIndex, key, fn);
            } else {
                walkFrom(f.handle, nameIndex, from, fn);
            }
        }
        // strcmp order of the merged names, descending when walking backwards.
        std::vector<std::pair<std::string, std::string>> all(merged.begin(), merged.end());
        std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
            int c = std::strcmp(a.first.c_str(), b.first.c_str());
            return backwards ? c > 0 : c < 0;
        });
        HdbTopicEntry* head = nullptr;
        HdbTopicEntry** tail = &head;
        int count = 0;
        std::string last;
        for (auto& [name, d] : all) {
            if (count >= maxCount) break;
            if (count > 0 && std::strcmp(name.c_str(), last.c_str()) == 0) continue;
            auto* e = record<HdbTopicEntry>(area);
            e->next = nullptr;
            e->name = text(area, name);
            e->description = text(area, d);
            *tail = e;
            tail = &e->next;
            last = name;
            ++count;
        }
        return head;
    });
}

HdbBrowserEntry* hdb_list_browser(HelpFileSet* set, StorageArea* area, const char* prefixPath) {
    const std::string path = prefixPath ? prefixPath : "";
    return set->query("browser - prefix = ", path.c_str(), static_cast<HdbBrowserEntry*>(nullptr),
                      [&]() -> HdbBrowserEntry* {
        std::string key;
        if (path.empty()) {
            key = std::string(1, '\1');
        } else {
            // A final "/" closes the path; it does not start another part.
            std::string_view body(path);
            std::size_t slashes = 0;
            std::size_t parts = 0;
            browserPrefixes(body, parts);
            for (std::size_t i = 0; i < body.size(); ++i) {
                if (body[i] == '\\') ++i;
                else if (body[i] == '/' && i + 1 == body.size()) slashes = 1;
            }
            key = browserKey(parts - slashes + 1, path);
            if (!slashes) key += '/';
        }
        struct Item {
            int kind;
            std::string topic, description;
        };
        std::map<std::string, Item> merged;
        for (auto& f : set->files) {
            if (f.version < 2) continue;
            walkFrom(f.handle, browserEntries, key, [&](std::string_view k, std::string_view v) {
                if (k.substr(0, key.size()) != key) return false;
                std::string part(k.substr(key.size()));
                if (merged.count(part)) return true;
                Item item{HDB_BROWSER_INNER, "", ""};
                if (!v.empty() && v[0] == 1) {
                    item.kind = HDB_BROWSER_TOPIC;
                    auto fields = splitNuls(v.substr(1));
                    if (!fields.empty()) item.topic = fields[0];
                    if (fields.size() > 1) item.description = fields[1];
                }
                merged.emplace(std::move(part), std::move(item));
                return true;
            });
        }
        std::vector<std::string> names;
        for (auto& m : merged) names.push_back(m.first);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        });
        HdbBrowserEntry* head = nullptr;
        HdbBrowserEntry** tail = &head;
        for (const auto& n : names) {
            const Item& item = merged[n];
            auto* e = record<HdbBrowserEntry>(area);
            e->kind = item.kind;
            e->next = nullptr;
            e->topic = item.kind == HDB_BROWSER_TOPIC ? text(area, item.topic) : nullptr;
            e->description = text(area, item.description);
            e->part = text(area, n);
            *tail = e;
            tail = &e->next;
        }
        return head;
    });
}

char* hdb_browser_location(HelpFileSet* set, const char* topic, char* buffer, std::size_t size) {
    if (size <= 1 || !buffer) return nullptr;
    return set->query("browserlocation - topic = ", topic, static_cast<char*>(nullptr), [&]() -> char* {
        std::string v;
        for (auto& f : set->files) {
            if (f.version < 2 || !topic || !*topic) continue;
            if (get(f.handle, browserLocations, topic, v)) return copyOut(buffer, size, v);
        }
        return nullptr;
    });
}


// Help database changes (see hdb.h): topic insertion, batches, deletion and browser entries.
// Each opens its file for update through OneFile, which holds the write lock and one journaled
// transaction; hdb_store.h has the guard that rolls a failed change back.

#include "help/hdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <unordered_map>
#include <vector>

#include "help/hdb_store.h"
#include "help/kbtree.h"
#include "platform/os/pages.h"
#include "tovu/storage.h"
#include "util/errjump.h"

using namespace hdb_store;

namespace {

// Memory for a batch's pending word lists: blocks of whole huge pages, faulted in by one call
// each and given back together when the batch ends.  The lists are most of what a batch
// allocates and they live to its end; on the heap they pushed its top up topic by topic, so
// that the short-lived memory of each topic (its page, its word list) kept landing on fresh
// pages too: a first batch of 1,000 topics in a process took about 1,000 page faults more than
// a second one (some 10 ms of its 100).
class PendingMemory : public std::pmr::memory_resource {
public:
    PendingMemory() = default;
    PendingMemory(const PendingMemory&) = delete;
    PendingMemory& operator=(const PendingMemory&) = delete;
    ~PendingMemory() override {
        for (const auto& [block, bytes] : blocks) os_unmap_pages(block, bytes);
    }

private:
    std::vector<std::pair<void*, std::size_t>> blocks;
    std::size_t next = 0;   // offset of the first free byte of the last block
    std::size_t left = 0;   // bytes free in the last block

    void* do_allocate(std::size_t bytes, std::size_t align) override {
        std::size_t pad = (align - next % align) % align;
        if (blocks.empty() || pad + bytes > left) {
            const std::size_t h = OS_HUGE_PAGE_BYTES;
            const std::size_t size = (bytes + align + h - 1) / h * h;
            if (size < bytes) throw std::bad_alloc();
            blocks.emplace_back(os_map_prefaulted(size), size);
            next = 0;
            left = size;
            pad = 0;
        }
        void* p = static_cast<unsigned char*>(blocks.back().first) + next + pad;
        next += pad + bytes;
        left -= pad + bytes;
        return p;
    }
    // Freed memory is reused by the pool above; what reaches here waits for the batch's end.
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// The pending part of a batch: every word list change of the batch's topics, merged into the
// words tree once at the end, and the ids in use, so that a new id costs no lookups.
struct PendingWords {
    // Looked up by string_view: a page's words are found without making a string of each.
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // A word's pending entries, each id << 16 | count, in the order the topics came; an id
    // occurs once.  The last id sits in the map's node, so that a word met again in the same
    // topic is passed over without reaching the entries (a cache miss per word otherwise).
    struct IdList {
        using allocator_type = std::pmr::polymorphic_allocator<>;
        explicit IdList(const allocator_type& a) : entries(a) {}
        std::uint16_t lastId = 0;   // 0: none yet (ids start at 1)
        std::pmr::vector<std::uint32_t> entries;
    };
    PendingMemory memory;
    std::pmr::unsynchronized_pool_resource pool{&memory};   // reuses outgrown entry arrays
    std::pmr::unordered_map<std::pmr::string, IdList, ViewHash, std::equal_to<>> lists{&pool};
    std::vector<bool> usedIds;   // 65,536 flags: the id has a page
    std::vector<bool> batchIds;  // the id's words are pending
};

// Merges the pending word lists into the words tree (each list read and written once) and
// clears them.  Words are put in ascending order, so consecutive puts touch neighbouring leaves.
void flushWords(KbtHandle* h, PendingWords& pending) {
    using Item = decltype(pending.lists)::value_type;
    std::vector<Item*> order;
    order.reserve(pending.lists.size());
    for (auto& item : pending.lists) order.push_back(&item);
    std::sort(order.begin(), order.end(), [](const Item* a, const Item* b) { return a->first < b->first; });
    std::string v;
    for (Item* item : order) {
        const std::string_view word = item->first;
        std::pmr::vector<std::uint32_t>& list = item->second.entries;
        std::sort(list.begin(), list.end());
        auto idAt = [&](std::size_t b) { return unsigned(list[b] >> 16); };
        auto countAt = [&](std::size_t b) { return unsigned(list[b] & 0xffff); };
        WordList stored;
        if (get(h, words, word, v)) stored = parseWordList(v);
        unsigned long long total = stored.total;
        std::string merged(3, '\0');
        merged.reserve(3 + 4 * (stored.ids.size() + list.size()));
        auto entry = [&](unsigned id, unsigned count) {
            put16(merged, id);
            put16(merged, count);
        };
        std::size_t a = 0, b = 0;
        while (a < stored.ids.size() || b < list.size()) {
            if (b == list.size() || (a < stored.ids.size() && stored.ids[a].first < idAt(b))) {
                entry(stored.ids[a].first, stored.ids[a].second);
                ++a;
            } else if (a < stored.ids.size() && stored.ids[a].first == idAt(b)) {
                // Listed already: the stored entry stays, as a single insert keeps it.
                entry(stored.ids[a].first, stored.ids[a].second);
                ++a;
                ++b;
            } else {
                entry(idAt(b), countAt(b));
                total += countAt(b);
                ++b;
            }
        }
        const unsigned t = unsigned(std::min(total, 0xffffffull));
        merged[0] = char(t & 0xff);
        merged[1] = char((t >> 8) & 0xff);
        merged[2] = char((t >> 16) & 0xff);
        put(h, words, word, merged);
    }
    pending.lists.clear();
    std::fill(pending.batchIds.begin(), pending.batchIds.end(), false);
}

// The flags of the ids that have a page, from one walk of the pages tree.
std::vector<bool> usedIds(KbtHandle* h) {
    std::vector<bool> used(0x10000, false);
    walkFrom(h, pages, {}, [&](std::string_view key, std::string_view) {
        if (key.size() >= 2) used[u16at(key, 0)] = true;
        else if (key.size() == 1) used[static_cast<unsigned char>(key[0])] = true;
        return true;
    });
    return used;
}

// Adds one topic to the open change of `f`.  With `pending` (a batch), the topic's word list
// entries wait there and ids are taken from its flags; otherwise they are written at once.
void insertTopic(OneFile& f, const char* name, std::size_t pageLength, const char* page,
                 const char* parent, const HdbAlias* aliases, const HWord* wordList,
                 const char* description, int active, PendingWords* pending) {
    if (!name || !*name) hdb_raise("empty topic name");
    KbtHandle* h = f.handle;
    if (f.version != 2) hdb_raise("incorrect .hdb file version - cannot update old versions");
    if (kbtree_flags(h) & KBT_FLAG_READONLY) hdb_raise("attempt to insert into read only help file");
    const bool replaceable = !has(h, attributes, "noreplace");
    const std::string_view topic(name);
    std::string v;
    bool existed = get(h, topicIds, topic, v);
    unsigned oldId = 0;
    if (existed) {
        oldId = parseTopicId(v, f.version).id;
        if (!replaceable) hdb_raise("cannot update topic in production help file");
        // The replaced topic's word entries must be in the tree for removeTopicId to find.
        if (pending && pending->batchIds[oldId]) flushWords(h, *pending);
    }
    // A new id: probe upwards from a random start for one without a page.
    const unsigned start = nextIdStart();
    unsigned id = 0;
    for (unsigned i = 1; i < 0x10000; ++i) {
        unsigned candidate = (start + i) & 0xffff;
        if (candidate == 0) candidate = 1;
        if (pending ? !pending->usedIds[candidate] : !has(h, pages, idKey(candidate))) {
            id = candidate;
            break;
        }
    }
    if (id == 0) hdb_raise("help database full");
    const std::string key = idKey(id);

    put(h, pages, key, std::string_view(page ? page : "", page ? pageLength : 0));
    if (pending) pending->usedIds[id] = true;
    std::string nameValue(topic.substr(0, 1023));
    nameValue += '\0';
    std::string desc = description ? description : "";
    if (!desc.empty() && desc.size() + std::strlen(name) + 2 < 1024) nameValue += desc;
    nameValue += '\0';
    put(h, topicNames, key, nameValue);
    if (parent) put(h, parents, key, std::string_view(parent, std::strlen(parent) + 1));

    std::string wordsValue;
    for (const HWord* w = wordList; w; w = w->next) {
        if (!w->word || !*w->word) continue;
        const std::string_view word(w->word);
        const unsigned count = unsigned(std::clamp(w->count, 0, 0xffff));
        wordsValue += word;
        wordsValue += '\0';
        if (pending) {
            // A word listed twice in one topic keeps its first count, as addToWordList does.
            auto found = pending->lists.find(word);
            if (found == pending->lists.end())
                found = pending->lists.emplace(std::piecewise_construct, std::forward_as_tuple(word),
                                               std::forward_as_tuple()).first;
            PendingWords::IdList& list = found->second;
            if (list.lastId != id) {
                list.lastId = std::uint16_t(id);
                list.entries.push_back(std::uint32_t(id) << 16 | count);
            }
            pending->batchIds[id] = true;
            continue;
        }
        if (!get(h, words, word, v)) v.assign(3, '\0');
        if (addToWordList(v, id, count)) put(h, words, word, v);
    }

    addNameIndex(h, topic, id, desc);
    std::string aliasValue;
    for (const HdbAlias* a = aliases; a; a = a->next) {
        if (!a->text || !*a->text) continue;
        addNameIndex(h, a->text, id, desc);
        aliasValue += a->text;
        aliasValue += '\0';
    }
    addReversed(h, topic, id, 1);
    for (const HdbAlias* a = aliases; a; a = a->next)
        if (a->text && *a->text) addReversed(h, a->text, id, a->kind);

    if (replaceable) {
        if (!wordsValue.empty()) put(h, topicWords, key, wordsValue);
        if (!aliasValue.empty()) put(h, topicAliases, key, aliasValue);
    }
    std::string idValue;
    put16(idValue, id);
    put16(idValue, active ? 1 : 0);
    put(h, topicIds, topic, idValue);
    if (existed) {
        removeTopicId(h, topic, oldId);
        if (pending) pending->usedIds[oldId] = false;
    }
}

}  // namespace

int hdb_insert_topic(const char* path, const char* name, std::size_t pageLength, const char* page,
                     const char* parent, const HdbAlias* aliases, const HWord* wordList,
                     const char* description, int active, HdbErrorCallback error) {
    OneFile f;
    return guard(error, "insert of ", name, 0, [&] {
        if (!name || !*name) hdb_raise("empty topic name");
        f.open(path, true);
        insertTopic(f, name, pageLength, page, parent, aliases, wordList, description, active, nullptr);
        f.close();
        return 1;
    });
}

// ---- batches -------------------------------------------------------------------------------------

struct HdbBatch {
    OneFile file;
    PendingWords pending;
    HdbErrorCallback error = nullptr;
    std::string path;
    bool failed = false;   // a failed insert abandoned the batch
};

HdbBatch* hdb_batch_begin(const char* path, HdbErrorCallback error) {
    auto batch = std::make_unique<HdbBatch>();
    batch->error = error;
    batch->path = path ? path : "";
    HdbBatch* b = batch.get();
    return guard(error, "insert into ", path, static_cast<HdbBatch*>(nullptr), [&]() -> HdbBatch* {
        b->file.open(b->path.c_str(), true);
        if (b->file.version != 2) hdb_raise("incorrect .hdb file version - cannot update old versions");
        if (kbtree_flags(b->file.handle) & KBT_FLAG_READONLY)
            hdb_raise("attempt to insert into read only help file");
        b->pending.usedIds = usedIds(b->file.handle);
        b->pending.batchIds.assign(0x10000, false);
        return batch.release();
    });
}

int hdb_batch_insert(HdbBatch* batch, const char* name, std::size_t pageLength, const char* page,
                     const char* parent, const HdbAlias* aliases, const HWord* wordList,
                     const char* description, int active) {
    if (!batch) return 0;
    return guard(batch->error, "insert of ", name, 0, [&] {
        if (batch->failed) hdb_raise("batch abandoned after an earlier failure");
        try {
            insertTopic(batch->file, name, pageLength, page, parent, aliases, wordList, description,
                        active, &batch->pending);
        } catch (...) {
            // The change is half made: drop all of it, so the file stays as before the batch.
            batch->failed = true;
            batch->file.release();
            throw;
        }
        return 1;
    });
}

int hdb_batch_end(HdbBatch* batch, int commit) {
    if (!batch) return 0;
    std::unique_ptr<HdbBatch> owner(batch);
    if (!commit || batch->failed) return 0;   // the destructor rolls back and unlocks
    return guard(batch->error, "insert into ", batch->path.c_str(), 0, [&] {
        flushWords(batch->file.handle, batch->pending);
        batch->file.close();
        return 1;
    });
}

int hdb_delete_topic(const char* path, const char* name, HdbErrorCallback error) {
    OneFile f;
    return guard(error, "delete of ", name, 0, [&] {
        f.open(path, true);
        KbtHandle* h = f.handle;
        if (f.version != 2) hdb_raise("incorrect .hdb file version");
        if (kbtree_flags(h) & KBT_FLAG_READONLY) hdb_raise("cannot delete from read only help file");
        if (has(h, attributes, "noreplace")) hdb_raise("cannot delete from production help file");
        std::string v;
        const std::string_view topic(name ? name : "");
        if (topic.empty() || !get(h, topicIds, topic, v)) hdb_raise("topic not found");
        unsigned id = parseTopicId(v, f.version).id;
        removeTopicId(h, topic, id);
        del(h, topicIds, topic);
        f.close();
        return 1;
    });
}

int addtobrowser(const char* path, const char* browserPath, const char* topic,
                 const char* description, HdbErrorCallback error) {
    OneFile f;
    return guard(error, "addtobrowser of ", browserPath, 0, [&] {
        f.open(path, true);
        KbtHandle* h = f.handle;
        if (f.version != 2) hdb_raise("incorrect .hdb file version");
        if (kbtree_flags(h) & KBT_FLAG_READONLY) hdb_raise("attempt to insert into read only help file");
        std::string bpath = std::string(browserPath ? browserPath : "").substr(0, 1022);
        std::size_t parts = 0;
        const auto ends = browserPrefixes(bpath, parts);
        const std::string whole = browserKey(parts, bpath);
        std::string v, old;
        const bool present = get(h, browserEntries, whole, old);
        if (present && topic && old.size() >= 4 && old[0] == 0 && u16at(old, 1) > 0)
            hdb_raise("browser entry prefix contains a help topic");
        // Adding a path that is already stored replaces it: the prefixes keep their counts.
        if (!present) {
            for (std::size_t k = 0; k < ends.size(); ++k) {
                const std::string key = browserKey(k + 1, std::string_view(bpath).substr(0, ends[k]));
                if (get(h, browserEntries, key, v)) {
                    if (v.empty() || v[0] == 1) hdb_raise("browser entry prefix contains a help topic");
                    if (v.size() < 4) corrupt("bad browser entry");
                    unsigned count = std::min(u16at(v, 1) + 1, 0xffffu);
                    v[1] = char(count & 0xff);
                    v[2] = char(count >> 8);
                    put(h, browserEntries, key, v);
                } else {
                    put(h, browserEntries, key, std::string("\0\1\0\0", 4));
                }
            }
        }
        if (present && !old.empty() && old[0] == 1) {
            // The path named another topic: drop that topic's location if it points here.
            std::string oldTopic = old.substr(1, old.find('\0', 1) - 1), loc;
            if (get(h, browserLocations, oldTopic, loc) && loc == bpath)
                del(h, browserLocations, oldTopic);
        }
        if (present) del(h, browserEntries, whole);
        std::string value;
        if (topic) {
            std::string t = std::string(topic).substr(0, 1021);
            value = '\1' + t + '\0';
            std::string d = description ? description : "";
            if (value.size() + d.size() + 1 > 1023) d.resize(1023 - value.size() - 1);
            value += d;
            value += '\0';
            put(h, browserEntries, whole, value);
            put(h, browserLocations, t, bpath);
        } else {
            put(h, browserEntries, whole, std::string("\0\0\0\0", 4));
        }
        f.close();
        return 1;
    });
}

int hdb_delete_from_browser(const char* path, const char* browserPath, HdbErrorCallback error) {
    OneFile f;
    return guard(error, "deletefrombrowser of ", browserPath, 0, [&] {
        f.open(path, true);
        KbtHandle* h = f.handle;
        if (f.version != 2) hdb_raise("incorrect .hdb file version");
        if (kbtree_flags(h) & KBT_FLAG_READONLY) hdb_raise("cannot delete from read only help file");
        std::string bpath = std::string(browserPath ? browserPath : "").substr(0, 1022);
        std::size_t parts = 0;
        const auto ends = browserPrefixes(bpath, parts);
        std::string v;
        for (std::size_t k = 0; k < ends.size(); ++k) {
            const std::string key = browserKey(k + 1, std::string_view(bpath).substr(0, ends[k]));
            if (!get(h, browserEntries, key, v)) continue;
            if (v.empty() || v[0] == 1) hdb_raise("browser entry prefix contains a help topic");
            if (v.size() < 4) corrupt("bad browser entry");
            unsigned count = u16at(v, 1);
            if (count <= 1) {
                del(h, browserEntries, key);
            } else {
                --count;
                v[1] = char(count & 0xff);
                v[2] = char(count >> 8);
                put(h, browserEntries, key, v);
            }
        }
        const std::string whole = browserKey(parts, bpath);
        if (!get(h, browserEntries, whole, v)) hdb_raise("not found");
        if (!v.empty() && v[0] == 1) {
            std::size_t nul = v.find('\0', 1);
            std::string t = v.substr(1, nul == std::string::npos ? std::string::npos : nul - 1);
            delIfPresent(h, browserLocations, t);
        }
        del(h, browserEntries, whole);
        f.close();
        return 1;
    });
}

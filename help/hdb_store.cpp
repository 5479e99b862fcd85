// The help database's shared inner parts (hdb_store.h).

#include "help/hdb_store.h"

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

#include "util/errjump.h"

namespace hdb_store {

// Turns the byte strings stored in the help database's trees into values and back, and edits the
// index entries that point at a topic id. An index change reads the stored list with get, alters
// it, and puts it back, or deletes the key once no entry is left. Topic ids are stored as two
// bytes, low byte first, and id lists are kept in ascending order. Bad data and failed calls throw
// HdbFail, which guard catches and reports. The functions that change trees open no transaction
// themselves; they work on a handle prepared by the caller, as OneFile::open does.
[[noreturn]] void hdb_raise(const char* message) { throw HdbFail{message}; }

// Indexed by tree number. An entry must match the order in which that tree's keys are already
// stored, or lookups in existing files would miss them.
const KbtCompare kCompare[HELP_TREE_COUNT] = {
    kbtree_compare_string, kbtree_compare_string, kbtree_compare_int16, kbtree_compare_int16,
    kbtree_compare_int16,  kbtree_compare_string, kbtree_compare_string, kbtree_compare_string,
    kbtree_compare_int16,  kbtree_compare_string, kbtree_compare_int16, kbtree_compare_string};

// Id 0x1234 becomes the bytes 34 12; bits above the sixteenth are dropped. Either byte may be NUL,
// so the key must be passed with its length.
std::string idKey(unsigned id) {
    std::string k(2, '\0');
    k[0] = char(id & 0xff);
    k[1] = char((id >> 8) & 0xff);
    return k;
}

// The caller must make sure that i + 1 is inside the view. The casts stop a byte such as 0xff from
// being sign-extended where char is signed.
unsigned u16at(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) | (static_cast<unsigned char>(s[i + 1]) << 8);
}

void put16(std::string& s, unsigned v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

[[noreturn]] void corrupt(const char* what) {
    hdb_raise((std::string("corrupt help database: ") + what).c_str());
}

// Copies by length, so NULs inside the value survive.
int copyValue(void* user, std::size_t, const unsigned char*, std::size_t vl,
              const unsigned char* v) {
    static_cast<std::string*>(user)->assign(reinterpret_cast<const char*>(v), vl);
    return 1;
}

// Clearing first means a missing key leaves out empty. An empty value can also be a found one, so
// test the result, not the string.
bool get(KbtHandle* h, unsigned tree, std::string_view key, std::string& out) {
    out.clear();
    return kbtree_lookup(h, tree, key.size(), key.data(), copyValue, &out) != 0;
}

bool has(KbtHandle* h, unsigned tree, std::string_view key) {
    std::string v;
    return get(h, tree, key, v);
}

void put(KbtHandle* h, unsigned tree, std::string_view key, std::string_view value) {
    kbtree_insert(h, tree, key.size(), key.data(), value.size(), value.data());
}

void del(KbtHandle* h, unsigned tree, std::string_view key) {
    kbtree_delete(h, tree, key.size(), key.data());
}

void delIfPresent(KbtHandle* h, unsigned tree, std::string_view key) {
    if (has(h, tree, key)) del(h, tree, key);
}

int walkTrampoline(void* user, std::size_t kl, const unsigned char* k, std::size_t vl,
                   const unsigned char* v) {
    auto* fn = static_cast<WalkFn*>(user);
    return (*fn)(std::string_view(reinterpret_cast<const char*>(k), kl),
                 std::string_view(reinterpret_cast<const char*>(v), vl))
               ? 1
               : 0;
}

// fn is held by value, so the address handed to the trampoline stays valid until the walk returns.
void walkFrom(KbtHandle* h, unsigned tree, std::string_view key, WalkFn fn) {
    if (key.empty()) kbtree_walk(h, tree, walkTrampoline, &fn);
    else kbtree_walk_from(h, tree, key.size(), key.data(), walkTrampoline, &fn);
}

void walkBack(KbtHandle* h, unsigned tree, std::string_view key, WalkFn fn) {
    kbtree_walk_back(h, tree, key.size(), key.data(), walkTrampoline, &fn);
}

// Bytes 05 00 01 00 give id 5 and active 1 in version 2, but active 0 in version 1, where the
// second pair is ignored.
TopicId parseTopicId(std::string_view v, int version) {
    if (v.size() < 2) corrupt("bad topic id");
    return {u16at(v, 0), (version >= 2 && v.size() >= 4) ? int(u16at(v, 2)) : 0};
}

void parseTopicName(std::string_view v, std::string_view& name, std::string_view& description) {
    // Without a NUL, nul is npos and substr takes the whole value as the name, leaving the
    // description empty.
    std::size_t nul = v.find('\0');
    name = v.substr(0, nul);
    description = {};
    if (nul != std::string_view::npos) {
        std::string_view rest = v.substr(nul + 1);
        description = rest.substr(0, rest.find('\0'));
    }
}

void parseTopicName(std::string_view v, std::string& name, std::string& description) {
    std::string_view n, d;
    parseTopicName(v, n, d);
    name = n;
    description = d;
}

WordList parseWordList(std::string_view v) {
    // The length is tested against 3 first because the unsigned subtraction would wrap. A valid
    // value is a 3-byte total plus 4 bytes per entry, so 11 bytes hold two entries.
    if (v.size() < 3 || (v.size() - 3) % 4 != 0) corrupt("bad word entry");
    WordList w;
    w.total = static_cast<unsigned char>(v[0]) | (static_cast<unsigned char>(v[1]) << 8) |
              (static_cast<unsigned char>(v[2]) << 16);
    for (std::size_t i = 3; i < v.size(); i += 4) w.ids.emplace_back(u16at(v, i), u16at(v, i + 2));
    return w;
}

bool addToWordList(std::string& v, unsigned id, unsigned count) {
    if (v.size() < 3 || (v.size() - 3) % 4 != 0) corrupt("bad word entry");
    // The end of the value doubles as "no larger id seen yet", which is also the right place when
    // the new id is the largest. Adding 5 to ids 3 and 9 sets at to 7, the offset of 9's entry.
    std::size_t at = v.size();
    for (std::size_t i = 3; i < v.size(); i += 4) {
        const unsigned e = u16at(v, i);
        if (e == id) return false;
        // The loop goes on after the place is found, so an id listed further along is still
        // noticed before anything is changed.
        if (e > id && at == v.size()) at = i;
    }
    unsigned total = static_cast<unsigned char>(v[0]) | (static_cast<unsigned char>(v[1]) << 8) |
                     (static_cast<unsigned char>(v[2]) << 16);
    total = std::min(total + count, 0xffffffu);
    v[0] = char(total & 0xff);
    v[1] = char((total >> 8) & 0xff);
    v[2] = char((total >> 16) & 0xff);
    const char entry[4] = {char(id & 0xff), char((id >> 8) & 0xff), char(count & 0xff),
                           char((count >> 8) & 0xff)};
    v.insert(at, entry, 4);
    return true;
}

bool removeFromWordList(std::string& v, unsigned id) {
    if (v.size() < 3 || (v.size() - 3) % 4 != 0) corrupt("bad word entry");
    // Kept entries are moved down over dropped ones in a single pass. Removing 5 from ids 3, 5, 9
    // moves the last entry from offset 11 to 7 and cuts the value to 11 bytes.
    std::size_t out = 3;
    unsigned long long total = 0;
    for (std::size_t i = 3; i < v.size(); i += 4) {
        if (u16at(v, i) == id) continue;
        total += u16at(v, i + 2);
        if (out != i) std::memmove(&v[out], &v[i], 4);
        out += 4;
    }
    v.resize(out);
    // The three total bytes are left stale here, so on false the caller must delete the key rather
    // than store the value.
    if (out == 3) return false;
    const unsigned t = unsigned(std::min(total, 0xffffffull));
    v[0] = char(t & 0xff);
    v[1] = char((t >> 8) & 0xff);
    v[2] = char((t >> 16) & 0xff);
    return true;
}

std::vector<NameEntry> parseNameList(std::string_view v) {
    std::vector<NameEntry> list;
    std::size_t i = 0;
    while (i < v.size()) {
        if (i + 2 > v.size()) corrupt("bad name entry");
        // The search starts after the two id bytes, because an id such as 5 (05 00) contains a NUL
        // itself.
        std::size_t nul = v.find('\0', i + 2);
        if (nul == std::string_view::npos) corrupt("bad name entry");
        list.push_back({u16at(v, i), std::string(v.substr(i + 2, nul - i - 2))});
        i = nul + 1;
    }
    return list;
}

// Inverse of parseNameList. A description must not contain a NUL, or reading back would end it
// there and take the next bytes for an id.
std::string formatNameList(const std::vector<NameEntry>& list) {
    std::string v;
    for (const auto& e : list) {
        put16(v, e.id);
        v += e.description;
        v += '\0';
    }
    return v;
}

std::vector<std::pair<unsigned, int>> parseKindList(std::string_view v) {
    // Entries are three bytes, two for the id and one for the kind; whole entries keep v[i + 2] in
    // range below.
    if (v.size() % 3 != 0) corrupt("bad reversed-name entry");
    std::vector<std::pair<unsigned, int>> list;
    for (std::size_t i = 0; i < v.size(); i += 3)
        list.emplace_back(u16at(v, i), static_cast<unsigned char>(v[i + 2]));
    return list;
}

// The kind is stored in one byte, so only 0 to 255 come back unchanged from parseKindList.
std::string formatKindList(const std::vector<std::pair<unsigned, int>>& list) {
    std::string v;
    for (auto [id, kind] : list) {
        put16(v, id);
        v += char(kind);
    }
    return v;
}

// A NUL ends a part rather than separating two, so "a", NUL, "b", NUL gives two parts and no empty
// third. A last part without its NUL is accepted, and empty parts in the middle are kept.
std::vector<std::string> splitNuls(std::string_view v) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < v.size()) {
        std::size_t nul = v.find('\0', i);
        if (nul == std::string_view::npos) nul = v.size();
        parts.emplace_back(v.substr(i, nul - i));
        i = nul + 1;
    }
    return parts;
}

// Reverses the order of the comma-separated parts, not their letters: "a,b,c" becomes "c,b,a".
std::string reversed(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (true) {
        std::size_t c = name.find(',', i);
        parts.push_back(name.substr(i, c == std::string_view::npos ? std::string_view::npos : c - i));
        if (c == std::string_view::npos) break;
        i = c + 1;
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        // Testing out alone would lose the comma after an empty first part: "a," must become ",a".
        if (!out.empty() || it != parts.rbegin()) out += ',';
        out += *it;
    }
    return out;
}

std::vector<std::size_t> browserPrefixes(std::string_view path, std::size_t& parts) {
    std::vector<std::size_t> ends;
    // For a/b\/c/d the slashes at 1 and 6 are recorded and the escaped one at 4 is skipped, giving
    // three parts. The full path is not among the ends.
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\') {
            ++i;
            continue;
        }
        if (path[i] == '/') ends.push_back(i);
    }
    parts = ends.size() + 1;
    return ends;
}

std::string browserKey(std::size_t parts, std::string_view path) {
    // The part count has to fit the single byte that leads the key.
    if (parts > 255) hdb_raise("browser path has too many parts");
    std::string k(1, char(parts));
    k += path;
    return k;
}

char* text(StorageArea* area, std::string_view s) {
    auto* p = reinterpret_cast<char*>(dag_alloc(area, wordsFor(s.size() + 1)));
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

char* copyOut(char* buffer, std::size_t size, std::string_view s) {
    if (!buffer || size == 0) return nullptr;
    // One byte is reserved for the NUL: a buffer of 4 receives "kel" from "kelvo".
    std::size_t n = std::min(size - 1, s.size());
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return buffer;
}

std::string journalPath(const char* path) { return std::string(path) + "-journal"; }

bool lockingDisabled() { return std::getenv("DISABLELOCKING") != nullptr; }

void settleJournal(const char* path) {
    if (lockingDisabled()) return;
    const std::string journal = journalPath(path);
    if (::access(journal.c_str(), F_OK) != 0) return;
    // Opened for writing even on behalf of a reader, since playing the journal back changes the
    // database.
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) hdb_raise("could not recover help database");
    // hdb_raise throws, so the descriptor is closed by a destructor; closing it also gives up the
    // write lock taken below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (!hdb_lock(fd, 1)) hdb_raise("could not lock help file");
    kbtree_recover_journal(fd, journal.c_str(), hdb_raise);
}

// The words must bring their own trailing space when a subject follows. The text passed to the
// callback lives only until the callback returns.
void report(HdbErrorCallback error, const char* words, const char* subject, const std::string& msg) {
    std::string full = std::string("during ") + words + (subject ? subject : "") + " - " + msg;
    (error ? error : kbtree_default_error)(full.c_str());
}

// Seeded once per process, at the first call; later calls continue the same sequence.
std::minstd_rand& idGenerator() {
    static std::minstd_rand generator(static_cast<unsigned>(getpid()));
    return generator;
}

// Masked to the 16 bits an id key can hold. The result may be 0 or an id already in use, as
// nothing is looked up here.
unsigned nextIdStart() { return idGenerator()() & 0xffff; }

void addNameIndex(KbtHandle* h, std::string_view key, unsigned id, std::string_view description) {
    if (key.empty()) return;
    std::string v;
    std::vector<NameEntry> list;
    if (get(h, nameIndex, key, v)) list = parseNameList(v);
    for (const auto& e : list)
        if (e.id == id) return;
    // Inserting before the first larger id keeps the list ascending; with none larger, the entry
    // goes at the end.
    auto at = std::find_if(list.begin(), list.end(), [&](const NameEntry& e) { return e.id > id; });
    list.insert(at, {id, std::string(description.substr(0, HDB_DESCRIPTION_INDEX_MAX))});
    put(h, nameIndex, key, formatNameList(list));
}

void removeNameIndex(KbtHandle* h, std::string_view key, unsigned id) {
    std::string v;
    if (key.empty() || !get(h, nameIndex, key, v)) return;
    auto list = parseNameList(v);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const NameEntry& e) { return e.id == id; }),
               list.end());
    // Deleting the key with its last entry keeps empty lists out of the index.
    if (list.empty()) del(h, nameIndex, key);
    else put(h, nameIndex, key, formatNameList(list));
}

void addReversed(KbtHandle* h, std::string_view name, unsigned id, int kind) {
    // A name without a comma reads the same reversed, so it gets no entry; removeReversed makes
    // the same test.
    if (name.find(',') == std::string_view::npos) return;
    std::string key = reversed(name), v;
    std::vector<std::pair<unsigned, int>> list;
    if (get(h, reversedNames, key, v)) list = parseKindList(v);
    for (auto& e : list)
        if (e.first == id) return;
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first > id; });
    list.insert(at, {id, kind});
    put(h, reversedNames, key, formatKindList(list));
}

void removeReversed(KbtHandle* h, std::string_view name, unsigned id) {
    if (name.find(',') == std::string_view::npos) return;
    std::string key = reversed(name), v;
    if (!get(h, reversedNames, key, v)) return;
    auto list = parseKindList(v);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == id; }),
               list.end());
    if (list.empty()) del(h, reversedNames, key);
    else put(h, reversedNames, key, formatKindList(list));
}

// The name must be the one the topic was indexed under, since the index keys are computed from it.
void removeTopicId(KbtHandle* h, std::string_view name, unsigned id) {
    const std::string key = idKey(id);
    delIfPresent(h, topicNames, key);
    delIfPresent(h, pages, key);
    delIfPresent(h, parents, key);
    std::string v;
    // The topic's own word list tells which word entries mention the id, which avoids a walk over
    // the whole words tree. It is therefore deleted only after those entries are updated.
    if (get(h, topicWords, key, v)) {
        for (const std::string& word : splitNuls(v)) {
            std::string wv;
            if (word.empty() || !get(h, words, word, wv)) continue;
            if (!removeFromWordList(wv, id)) {
                del(h, words, word);
                continue;
            }
            put(h, words, word, wv);
        }
        del(h, topicWords, key);
    }
    removeReversed(h, name, id);
    removeNameIndex(h, name, id);
    // Aliases have index entries of their own, and this list supplies their keys, so it too is
    // deleted last. Reusing v is fine because splitNuls returned copies.
    if (get(h, topicAliases, key, v)) {
        for (const std::string& alias : splitNuls(v)) {
            removeNameIndex(h, alias, id);
            removeReversed(h, alias, id);
        }
        del(h, topicAliases, key);
    }
}

}  // namespace hdb_store

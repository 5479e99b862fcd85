#pragma once
// The help database's shared inner parts, for its three sources: hdb.cpp (create, attributes,
// the set's opening and closing, locking, text helpers), hdb_change.cpp (insertion, batches,
// deletion, browser entries) and hdb_query.cpp (the set's queries).  Not for use outside help/.
//
// It holds the module's guard and failure (HdbFail, thrown by hdb_raise, which is also the
// error callback of every kbtree handle opened here), the typed access to the trees, the
// parsers and formatters of the values drawn in hdb.h (each checks the lengths it reads), the
// records taken from a caller's storage area, one open file (OneFile) with its lock and
// transaction, and the set of open files (HelpFileSet) with its query bracket and the working
// memory its word queries keep (WordQueryMemory).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "help/hdb.h"
#include "help/kbtree.h"
#include "tovu/storage.h"
#include "util/errjump.h"

namespace hdb_store {

struct HdbFail {
    std::string message;
};

[[noreturn]] void hdb_raise(const char* message);

extern const KbtCompare kCompare[HELP_TREE_COUNT];

std::string idKey(unsigned id);

unsigned u16at(std::string_view s, std::size_t i);

void put16(std::string& s, unsigned v);

[[noreturn]] void corrupt(const char* what);

// ---- tree access -------------------------------------------------------------------------------

int copyValue(void* user, std::size_t, const unsigned char*, std::size_t vl,
              const unsigned char* v);

bool get(KbtHandle* h, unsigned tree, std::string_view key, std::string& out);

bool has(KbtHandle* h, unsigned tree, std::string_view key);

void put(KbtHandle* h, unsigned tree, std::string_view key, std::string_view value);

void del(KbtHandle* h, unsigned tree, std::string_view key);

void delIfPresent(KbtHandle* h, unsigned tree, std::string_view key);

using WalkFn = std::function<bool(std::string_view key, std::string_view value)>;

int walkTrampoline(void* user, std::size_t kl, const unsigned char* k, std::size_t vl,
                   const unsigned char* v);

void walkFrom(KbtHandle* h, unsigned tree, std::string_view key, WalkFn fn);

void walkBack(KbtHandle* h, unsigned tree, std::string_view key, WalkFn fn);

// ---- value parsers (each checks the lengths it reads) ------------------------------------------

struct TopicId {
    unsigned id;
    int active;
};

TopicId parseTopicId(std::string_view v, int version);

// name, NUL, description, NUL (version 1: the name alone).  The views point into `v`.
void parseTopicName(std::string_view v, std::string_view& name, std::string_view& description);
void parseTopicName(std::string_view v, std::string& name, std::string& description);

struct WordList {
    unsigned total = 0;
    std::vector<std::pair<unsigned, unsigned>> ids;   // (id, count), ascending id
};

WordList parseWordList(std::string_view v);

// The word lists are changed in their stored form: a topic's words touch lists of up to 64K
// entries, and one splice costs less than parsing and formatting the whole list again.

// Puts (id, count) into a stored list at its ascending place and adds count to the total
// (capped at the u24 maximum).  False, with the list unchanged, when the id is listed already.
bool addToWordList(std::string& v, unsigned id, unsigned count);

// Drops every entry of the id from a stored list; the total becomes the sum of the counts
// left (capped at the u24 maximum).  False when no entry is left.
bool removeFromWordList(std::string& v, unsigned id);

struct NameEntry {
    unsigned id;
    std::string description;
};

std::vector<NameEntry> parseNameList(std::string_view v);

std::string formatNameList(const std::vector<NameEntry>& list);

std::vector<std::pair<unsigned, int>> parseKindList(std::string_view v);

std::string formatKindList(const std::vector<std::pair<unsigned, int>>& list);

std::vector<std::string> splitNuls(std::string_view v);

std::string reversed(std::string_view name);

// Browser path: parts separated by "/", a backslash taking the next character literally.
// Returns the end offsets of every proper prefix and the number of parts.
std::vector<std::size_t> browserPrefixes(std::string_view path, std::size_t& parts);

std::string browserKey(std::size_t parts, std::string_view path);

// ---- records in the caller's area ----------------------------------------------------------------

constexpr std::size_t wordsFor(std::size_t bytes) {
    return (bytes + sizeof(DagWord) - 1) / sizeof(DagWord);
}

template <class T>
T* record(StorageArea* area) {
    return reinterpret_cast<T*>(dag_alloc(area, wordsFor(sizeof(T))));
}

char* text(StorageArea* area, std::string_view s);

// Copies at most size - 1 bytes and always ends with a NUL.
char* copyOut(char* buffer, std::size_t size, std::string_view s);

// ---- journals left by a crash ------------------------------------------------------------------

std::string journalPath(const char* path);

bool lockingDisabled();

// A change keeps its journal only while it holds the write lock, so a journal seen by a process
// that holds a lock of its own was left by a writer that died in its commit: the database is a
// mixture of old and new pages until the journal is played back.  Readers play it back too
// (with a descriptor of their own, under the write lock), so that no query ever answers from a
// half-written change.  Without locking a live writer's journal cannot be told from a dead one's,
// and only the next change plays it back.  Call without holding a lock on the file: closing the
// second descriptor drops every lock this process holds on it.
void settleJournal(const char* path);

// ---- one open file ---------------------------------------------------------------------------

struct OneFile {
    int fd = -1;
    KbtHandle* handle = nullptr;
    bool locked = false;
    int version = 1;
    bool update = false;

    int readVersion() {
        std::string v;
        if (!get(handle, attributes, "version", v)) return 1;
        v = v.substr(0, v.find('\0'));
        return std::atoi(v.c_str());
    }

    void open(const char* path, bool forUpdate) {
        update = forUpdate;
        if (!forUpdate) settleJournal(path);
        for (int attempt = 0;; ++attempt) {
            fd = ::open(path, (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            if (fd < 0) hdb_raise("could not open help database");
            if (!hdb_lock(fd, forUpdate ? 1 : 0)) hdb_raise("could not lock help file");
            locked = true;
            // A database created again while we waited for the lock is a new file: reopen.
            struct stat a, b;
            if (fstat(fd, &a) == 0 && ::stat(path, &b) == 0 &&
                (a.st_ino != b.st_ino || a.st_dev != b.st_dev) && attempt < 8) {
                release();
                continue;
            }
            break;
        }
        std::string journal = journalPath(path);
        if (forUpdate) kbtree_recover_journal(fd, journal.c_str(), hdb_raise);
        handle = kbtree_open(fd, HELP_TREE_COUNT, kCompare, hdb_raise);
        if (forUpdate) {
            kbtree_set_journal(handle, journal.c_str());
            kbtree_begin(handle);
        }
        version = readVersion();
    }

    // Commits and closes; raises on failure (the guard then releases what is left).
    void close() {
        if (handle && update) kbtree_commit(handle);
        if (handle) kbtree_close(handle);
        handle = nullptr;
        if (locked) hdb_unlock(fd);
        locked = false;
        int r = ::close(fd);
        fd = -1;
        if (r != 0) hdb_raise("could not close help database");
    }

    // Failure path: forgets the transaction, unlocks and closes without raising.
    void release() {
        if (handle) kbtree_close(handle);   // rolls back
        handle = nullptr;
        if (fd >= 0) {
            if (locked) hdb_unlock(fd);
            ::close(fd);
        }
        locked = false;
        fd = -1;
    }

    ~OneFile() { release(); }
};

void report(HdbErrorCallback error, const char* words, const char* subject, const std::string& msg);

// The guard of every operation.  `cleanup` runs on failure before the report.
template <class F, class R>
R guard(HdbErrorCallback error, const char* words, const char* subject, R failed, F&& f,
        const std::function<void()>& cleanup = {}) {
    std::string message;
    try {
        return f();
    } catch (const HdbFail& e) {
        message = e.message;
    } catch (const ErrorJump&) {
        message = "out of memory";
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    }
    if (cleanup) cleanup();
    report(error, words, subject, message);
    return failed;
}

std::minstd_rand& idGenerator();

unsigned nextIdStart();

// Adds (id, description) to the name index entry of `key` unless the id is listed.
void addNameIndex(KbtHandle* h, std::string_view key, unsigned id, std::string_view description);

void removeNameIndex(KbtHandle* h, std::string_view key, unsigned id);

void addReversed(KbtHandle* h, std::string_view name, unsigned id, int kind);

void removeReversed(KbtHandle* h, std::string_view name, unsigned id);

// Removes every entry that belongs to the id of the topic `name`.
void removeTopicId(KbtHandle* h, std::string_view name, unsigned id);

// The working memory of word queries (hdb_word_search), kept by the set from one query to the
// next: a common word's query fills tables of megabytes, and memory freed and asked for again
// costs a page fault per 4 KB on its first touch, which at 10,000 topics was most of the time
// of such a query.  Only a query's own lifetime gives the contents meaning.
struct WordQueryMemory {
    // A topic found: its name and description in the caller's area, each with a NUL after it.
    struct Topic {
        std::string_view name;
        char* description;
        std::size_t hash;   // of the name
        long long score;
    };
    std::vector<std::pair<unsigned, long long>> hits;   // (id, score) of one file's words
    std::vector<unsigned> ids;                          // one file's ids, ascending
    std::vector<long long> scores;                      // their summed scores
    std::vector<std::array<unsigned char, 2>> keyBytes; // the ids as names' tree keys
    std::vector<KbtKey> keys;
    std::vector<Topic> topics;                          // each name once, in the order found
    std::vector<std::uint32_t> slots;                   // the index of `topics` by name
    std::vector<std::pair<long long, std::size_t>> rank;   // (score, position in topics)
};

}  // namespace hdb_store

// The open files of hdb_open_all, in the order given; queries run through `query`.
struct HelpFileSet {
    StorageArea* area = nullptr;   // "Kelvo-help"
    HdbErrorCallback error = nullptr;
    struct File {
        KbtHandle* handle;
        int fd;
        int version;
        std::string path;
    };
    std::vector<File> files;
    hdb_store::WordQueryMemory wordQuery;

    void unlockAll() {
        for (auto& f : files) {
            kbtree_hold_pages(f.handle, 0);
            hdb_unlock(f.fd);
        }
    }

    // The query bracket: read locks and fresh headers on entry, unlocks on every exit.
    template <class R, class F>
    R query(const char* words, const char* subject, R failed, F&& f) {
        struct Unlock {
            HelpFileSet* set;
            ~Unlock() { set->unlockAll(); }
        };
        return hdb_store::guard(error, words, subject, failed, [&]() -> R {
            Unlock unlock{this};
            for (auto& file : files) {
                if (!hdb_lock(file.fd, 0)) hdb_store::hdb_raise("could not lock help file");
                if (!hdb_store::lockingDisabled() &&
                    ::access(hdb_store::journalPath(file.path.c_str()).c_str(), F_OK) == 0) {
                    // A writer died in its commit since the set was opened.
                    hdb_unlock(file.fd);
                    hdb_store::settleJournal(file.path.c_str());
                    if (!hdb_lock(file.fd, 0)) hdb_store::hdb_raise("could not lock help file");
                }
                // Fresh header fields; the read lock keeps writers out until unlockAll, so the
                // pages one lookup reads serve the next.
                kbtree_hold_pages(file.handle, 1);
            }
            return f();
        });
    }
};

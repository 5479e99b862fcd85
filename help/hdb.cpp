// Help database operations (see hdb.h).
//
// Every operation runs inside this module's guard: a failure throws HdbFail (hdb_raise, which is
// also the error callback of every kbtree handle opened here, so store failures land in the same
// guard).  The guard rolls the open transaction back, closes or unlocks the files, formats
// "during %s%s - %s" and hands it to the caller's callback.  Every value read from a tree is
// checked against its length before use.
//
// This file: create, attributes, locking, the set's opening and closing, text helpers; changes
// are in hdb_change.cpp, the set's queries in hdb_query.cpp, the parts they share in
// hdb_store.h.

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

void hdb_seed_ids(unsigned seed) { idGenerator().seed(seed); }

// ---- locking -------------------------------------------------------------------------------------

bool hdb_lock(int fd, int mode) {
    if (std::getenv("DISABLELOCKING")) return true;
    struct flock fl {};
    fl.l_type = mode ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLKW, &fl) == -1) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool hdb_unlock(int fd) {
    if (std::getenv("DISABLELOCKING")) return true;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &fl) != -1;
}

// ---- single-file operations ------------------------------------------------------------------------

int hdb_create(const char* path, int replaceable, const char* copyright, HdbErrorCallback error) {
    std::string tmp;
    int tfd = -1;
    OneFile old;
    auto cleanup = [&] {
        if (tfd >= 0) ::close(tfd);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        old.release();
    };
    return guard(error, "create ", path, 0, [&] {
        // Build the new database beside the old one and rename it over, so that a failure
        // leaves the old file as it was and a finished create is always a fresh, short file.
        std::string p = path;
        tmp = p + ".XXXXXX";
        tfd = mkstemp(tmp.data());
        if (tfd < 0) {
            tmp.clear();
            hdb_raise("could not open file");
        }
        mode_t mask = umask(0);
        umask(mask);
        fchmod(tfd, 0666 & ~mask);
        KbtHandle* h = kbtree_create(tfd, HELP_TREE_COUNT, kCompare, hdb_raise);
        struct Closer {
            KbtHandle* h;
            ~Closer() { kbtree_close(h); }
        } closer{h};
        kbtree_begin(h);
        // Attribute values are stored with their closing NUL, as readers expect.
        static constexpr char kVersion[] = "2";
        static constexpr char kEmpty[] = "";
        put(h, attributes, "version", std::string_view(kVersion, sizeof kVersion));
        if (!replaceable) put(h, attributes, "noreplace", std::string_view(kEmpty, sizeof kEmpty));
        if (copyright) put(h, attributes, "copyright", std::string_view(copyright, std::strlen(copyright) + 1));
        kbtree_commit(h);
        if (fsync(tfd) != 0) hdb_raise("write failed");
        // Hold the old file's write lock while it is replaced.  A journal the old file still
        // has is played back (or removed when there is no old file) before the rename: left
        // behind, the next open would play it back over the new database.
        int ofd = ::open(path, O_RDWR | O_CLOEXEC);
        if (ofd >= 0) {
            old.fd = ofd;
            if (!hdb_lock(ofd, 1)) hdb_raise("could not lock help file");
            old.locked = true;
            kbtree_recover_journal(ofd, journalPath(path).c_str(), hdb_raise);
        } else {
            ::unlink(journalPath(path).c_str());
        }
        if (::rename(tmp.c_str(), path) != 0) hdb_raise("could not open file");
        tmp.clear();
        old.release();
        int r = ::close(tfd);
        tfd = -1;
        if (r != 0) hdb_raise("could not close help database");
        return 1;
    }, cleanup);
}

char* hdb_get_attributes(const char* path, const char* name, char* buffer, std::size_t size,
                         HdbErrorCallback error) {
    OneFile f;
    return guard(error, "getting attributes of ", path, static_cast<char*>(nullptr), [&]() -> char* {
        f.open(path, false);
        char* result = nullptr;
        if (name && std::strcmp(name, "readonly") == 0) {
            if (kbtree_flags(f.handle) & KBT_FLAG_READONLY) result = copyOut(buffer, size, "");
        } else {
            std::string v;
            if (name && *name && get(f.handle, attributes, name, v))
                result = copyOut(buffer, size, std::string_view(v).substr(0, v.find('\0')));
        }
        f.close();
        return result;
    });
}

// ---- the set ---------------------------------------------------------------------------------------

HelpFileSet* hdb_open_all(const char* const* paths, HdbErrorCallback error) {
    HelpFileSet* set = nullptr;
    auto cleanup = [&] {
        if (!set) return;
        for (auto& f : set->files) {
            kbtree_close(f.handle);
            ::close(f.fd);
        }
        if (set->area) storage_delete(set->area);
        delete set;
    };
    return guard(error, "help initialization", "", static_cast<HelpFileSet*>(nullptr),
                 [&]() -> HelpFileSet* {
        // Made inside the guard: memory running out here is reported like any other failure.
        set = new HelpFileSet;
        set->error = error;
        set->area = storage_new(0, "Kelvo-help");
        for (const char* const* p = paths; p && *p; ++p) {
            // A file whose crash journal cannot be played back is passed over like one that
            // cannot be opened: its pages may be a mixture of two changes.
            try {
                settleJournal(*p);
            } catch (const HdbFail&) {
                continue;
            }
            int fd = ::open(*p, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            KbtHandle* h = nullptr;
            try {
                h = kbtree_open(fd, HELP_TREE_COUNT, kCompare, hdb_raise);
            } catch (...) {
                ::close(fd);
                throw;
            }
            set->files.push_back({h, fd, 1, *p});
            auto& file = set->files.back();
            OneFile probe;   // reads the version with the file's own handle
            probe.handle = h;
            const bool readOnly = kbtree_flags(h) & KBT_FLAG_READONLY;
            if (!readOnly && !hdb_lock(fd, 0)) {
                probe.handle = nullptr;
                hdb_raise("could not lock help file");
            }
            try {
                file.version = probe.readVersion();
            } catch (...) {
                probe.handle = nullptr;
                if (!readOnly) hdb_unlock(fd);
                throw;
            }
            probe.handle = nullptr;
            if (!readOnly) hdb_unlock(fd);
        }
        if (set->files.empty()) hdb_raise("could not open any help files");
        return set;
    }, cleanup);
}

int hdb_close_all(HelpFileSet* set) {
    if (!set) return 0;
    HdbErrorCallback error = set->error;
    bool failed = false;
    for (auto& f : set->files) {
        kbtree_close(f.handle);
        if (::close(f.fd) != 0) failed = true;
    }
    storage_delete(set->area);
    delete set;
    if (failed) report(error, "help shutdown", "", "close failed");
    return failed ? 0 : 1;
}

int hdb_set_file_count(const HelpFileSet* set) { return set ? int(set->files.size()) : 0; }

// ---- helpers ---------------------------------------------------------------------------------------

void hdb_normalise_topic(char* name) {
    if (!name) return;
    std::string out;
    bool inRun = false;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (std::isspace(c)) continue;
        if (c == ',' || c == '[' || c == ']' || c == '/') {
            inRun = true;
            continue;
        }
        if (inRun) out += ',';
        inRun = false;
        out += char(c);
    }
    std::strcpy(name, out.c_str());   // never longer than the input
}

void hdb_reverse_name(const char* name, char* out, std::size_t size) {
    copyOut(out, size, reversed(name ? name : ""));
}

char* wrap_text_as_worksheet(const char* const* lines, std::size_t count) {
    std::string page;
    if (count > 0 && lines[0] && std::strncmp(lines[0], "{VERSION", 8) == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            page += lines[i] ? lines[i] : "";
            page += '\n';
        }
    } else {
        long total = 0;
        for (std::size_t i = 0; i < count; ++i) total += long(std::strlen(lines[i] ? lines[i] : ""));
        char head[160];
        std::snprintf(head, sizeof head,
                      "{VERSION 2 2 \"User Help Text\" \"2.2\"}\n{USTYLETAB }\n{SECT 0 {PARA 0 \"> \" "
                      "0 \"\" {TEXT -1 %ld\n\"",
                      total);
        page = head;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) page += "\\n\n";
            for (const char* p = lines[i] ? lines[i] : ""; *p; ++p) {
                if (*p == '\n' || *p == '"' || *p == '{' || *p == '}') page += '\\';
                page += *p;
            }
        }
        page += "\"}}}";
    }
    char* result = new (std::nothrow) char[page.size() + 1];
    if (!result) return nullptr;
    std::memcpy(result, page.c_str(), page.size() + 1);
    return result;
}


#pragma once
// kpager: the page layer under kbtree.  It reads and writes the fixed-size pages of one file,
// keeps the pages an operation or a transaction uses in a cache of its own, and makes a
// transaction's changes durable through a rollback journal.  It knows nothing of what a page
// holds: the tree above (kbtree.cpp) parses pages and owns the header page's format; the pager
// takes the header page as bytes and writes it last at commit.
//
// Journal (every integer little-endian; P = page size):
// | offset          | size | meaning                                                        |
// |-----------------|------|----------------------------------------------------------------|
// | 0               | 4    | "KHJ1"                                                         |
// | 4               | u32  | page size P                                                    |
// | 8               | u32  | first page not in use when the transaction began (file length) |
// | 12 + i(4 + P)   | u32  | page number of record i (record 0 is the header page, page 0)  |
// | 16 + i(4 + P)   | P    | the page's bytes in the file before the transaction            |
// | end - 8         | u32  | record count                                                   |
// | end - 4         | 4    | "KHJE"                                                         |
// Records after the header follow in ascending page order: every page the commit overwrites
// that existed when the transaction began.
//
// Invariants:
//   1. A transaction's changes reach the file only at commit.  With a journal path set, commit
//      first writes and syncs the journal (then its folder), then writes the changed pages and
//      the header, syncs the file and removes the journal; a crash before the journal is
//      complete leaves the file untouched, one after leaves a complete journal that
//      kpager_recover_journal plays back.  A failure before commit, or rollback, leaves the
//      file as it was.
//   2. Inside a transaction every page read or written since begin stays cached: a clean page
//      holds the file's bytes, a dirty one what commit will write.  A page written back with
//      the bytes it has stays clean, so it costs neither a write nor a journal record.
//   3. Outside a transaction the cache lives for one operation (enter/leave count the nesting;
//      the outermost leave drops it), unless a hold keeps it: the caller, holding a lock that
//      keeps writers out, lets the pages of one operation serve the next until the hold ends.
//      Pages read under a hold of a file that has not changed for a while (see kpager.cpp) are
//      kept after it ends and serve the next hold only when the file's identity, size, times
//      and header page are as they were; any other operation drops them first.
//   4. Page numbers are checked against the page count (1 .. count - 1) before any read or
//      write; a bad one is reported as damage, never read.
//
// Failures throw KbtFail (kbt::fail) to the caller's guard.  The caller owns the descriptor; a
// pager is used by one thread.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kbt {

using Bytes = std::vector<unsigned char>;

// A failed operation of the store, with the message the error callback receives.
struct Fail {
    std::string message;
};
[[noreturn]] inline void fail(const char* message) { throw Fail{message}; }

inline std::uint32_t rd16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline std::uint32_t rd32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline void wr16(unsigned char* p, std::uint32_t v) {
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
}
inline void wr32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
}

}  // namespace kbt

class KPager {
public:
    // Page size of the process's pooled page memory (the size of every file created here).
    static constexpr unsigned kDefaultPageSize = 1024;

    explicit KPager(int fd);
    ~KPager();
    KPager(const KPager&) = delete;
    KPager& operator=(const KPager&) = delete;

    int fd() const { return fd_; }
    unsigned pageSize() const { return pageSize_; }
    // Set before any page is cached (the header gives it).
    void setPageSize(unsigned size) { pageSize_ = size; }
    // Pages 0 .. pageCount() - 1 exist; the header gives the count and commit stores it.
    std::uint32_t pageCount() const { return pageCount_; }
    void setPageCount(std::uint32_t count) { pageCount_ = count; }
    // A new page at the end of the file (in the transaction; rollback takes it back).
    std::uint32_t appendPage();

    // Raises "corrupt help database: page number out of range" unless 1 <= n < pageCount().
    void checkPage(std::uint32_t n) const;
    // The page's current bytes (the transaction's own when it wrote the page); pageSize()
    // bytes, valid until the cache is dropped.
    const unsigned char* readPage(std::uint32_t n);
    // Replaces the page's bytes in the transaction; `buf` is padded with zeros to a page.
    void writePage(std::uint32_t n, kbt::Bytes buf);
    // The header page straight from the file; remembered for the check of kept pages.
    kbt::Bytes readHeaderPage();
    // Writes page n straight to the file (a new file's first header).
    void writeRaw(std::uint32_t n, const unsigned char* buf) const;

    // One public operation of the store (invariant 3).
    void enter();
    void leave();
    // True inside the outermost operation only.
    bool outermost() const { return depth_ == 1; }
    // Forgets pages held outside a transaction and a hold (a walk moving to another leaf).
    void dropReadCache();

    bool inTransaction() const { return inTransaction_; }
    void begin();
    void rollback();
    // True when the transaction wrote a page.
    bool dirty() const { return dirtyCount_ != 0; }
    // Writes the transaction (invariant 1) with `header` (a page) as page 0, then ends it.
    void commit(const unsigned char* header);
    // The journal file commit uses; empty for none.
    void setJournal(const char* path) { journal_ = path ? path : ""; }

    // hold: the caller keeps writers out from beginHold to endHold.  beginHold lets kept pages
    // survive the operation that re-reads the header; checkKeptPages then drops them unless
    // the file is as it was when they were read (the header page was just read again).
    void beginHold() { holding_ = true; }
    void checkKeptPages();
    void endHold();
    // A hold that could not start: its kept pages are dropped.
    void abandonHold();

private:
    struct Region {
        void* data;
        std::size_t bytes;
    };
    static constexpr std::size_t kChunkSlots = 64;
    static constexpr std::size_t kRegionChunks = 32;
    // Pages kept between holds at most (32 MB of 1 KB pages); beyond it the least recently
    // used are given up at the end of a hold.
    static constexpr std::size_t kKeptPagesMax = 32768;

    static unsigned char* chunkFromPool();
    static bool sameFile(const struct stat& a, const struct stat& b);
    static Region mapRegion(std::size_t bytes);

    unsigned char* slotData(std::uint32_t slot) {
        return chunks_[slot / kChunkSlots] + std::size_t(slot % kChunkSlots) * pageSize_;
    }
    long slotFor(std::uint32_t n) const {
        return n < slotOf_.size() && slotOf_[n] != 0 ? long(slotOf_[n]) - 1 : -1;
    }
    std::uint32_t newSlot();
    unsigned char* attach(std::uint32_t n, bool dirty);
    void readRaw(std::uint32_t n, unsigned char* buf) const;
    void readBlock(std::uint32_t n);
    void forget(std::uint32_t n);
    void clearPages();
    void evictTo(std::size_t keep);
    void unpark();
    std::vector<std::uint32_t> dirtyPages() const;
    void writeJournal(const std::vector<std::uint32_t>& pages);

    int fd_;                           // owned by the caller
    unsigned pageSize_ = kDefaultPageSize;
    std::uint32_t pageCount_ = 1;

    // Page bytes live in slots of an arena of fixed chunks that never move, so a pointer from
    // readPage stays valid until the cache is cleared; `slotOf_` maps a page number to its slot
    // directly (page numbers are dense and below the page count).  kpager.cpp explains where
    // the chunks come from.
    std::vector<unsigned char*> chunks_;
    std::vector<unsigned char*> pooledChunks_;   // chunks that go back to the pool
    std::vector<Region> regions_;
    std::size_t regionLeft_ = 0;                 // chunks of the last region not handed out
    std::size_t slotCount_ = 0;                  // slots handed out since the cache was cleared
    std::vector<std::uint32_t> slotOf_;          // page -> slot + 1; 0 = not cached
    std::size_t cachedCount_ = 0;                // pages with a slot
    // Per slot: its page (0 = free; page 0 is never cached), dirty, read since the clock
    // hand last passed.  A page written in a transaction can have two slots: the newest,
    // which slotOf_ names, and the file's bytes kept for the journal.
    std::vector<std::uint32_t> slotPage_;
    std::vector<char> slotDirty_;
    std::vector<char> slotUsed_;
    std::vector<std::uint32_t> freeSlots_;       // slots given up by eviction
    std::size_t clockHand_ = 0;
    std::size_t dirtyCount_ = 0;
    int depth_ = 0;                              // nesting of public operations
    bool holding_ = false;
    // Pages kept after a hold ended: `parkedStamp_` is the file's state when they were read,
    // `parkedHeader_` its header page.
    bool parked_ = false;
    struct stat parkedStamp_ {};
    kbt::Bytes parkedHeader_;
    kbt::Bytes lastHeader_;   // the header page as readHeaderPage last saw it
    kbt::Bytes block_;        // buffer of readBlock

    // Transaction: the page count at begin, and the slots of the file's bytes of every page
    // the transaction changed that existed at begin (for the journal; each copied once).
    bool inTransaction_ = false;
    std::uint32_t savedCount_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> originals_;   // (page, slot)
    std::string journal_;
};

// How long a file must have been unchanged, in seconds, for the pages of a hold to be kept after
// it (kpager.cpp says why): 1, or 0.1 when the modification time has steps finer than 10 ms and
// the file system (statfs's f_type) is a local one that records such times.
double kpager_quiet_seconds(const struct timespec& modified, long fileSystem);

// Puts the file back from a complete journal left by an interrupted commit and removes the
// journal; an incomplete journal (the crash came before the file was touched) is only removed.
// No journal: nothing to do.  Raises kbt::Fail ("write failed") when the file cannot be
// written back.
void kpager_recover_journal(int fd, const char* journalPath);

// kpager: the page cache, the journal and the commit under kbtree (formats and invariants in
// kpager.h).
//
// Cost of a change (1,000 generated topics of 2 KB, one change each, Release: 7.8 s before the
// steps below, 2.0 s after, on a shared 8-core machine): the pages of a change are read once
// (with their aligned block of kReadBlock pages) and held for all of its operations; a page
// written back with the bytes it had stays clean, so a value rewritten over its chain writes
// and journals only the pages from its first changed byte on; commit writes runs of
// consecutive pages in one call.

#include "help/kpager.h"

#include "platform/os/pages.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

using kbt::Bytes;
using kbt::fail;
using kbt::rd32;
using kbt::wr32;

namespace {

constexpr char kJournalMagic[4] = {'K', 'H', 'J', '1'};
constexpr char kJournalEnd[4] = {'K', 'H', 'J', 'E'};
// Pages read at once inside a transaction (see readBlock).
constexpr std::uint32_t kReadBlock = 8;
// Buffers per pwritev call (Linux allows 1024).
constexpr std::size_t kMaxIov = 1024;

// Makes a new file's name durable: a journal whose directory entry a power loss could take
// would leave the changed pages without their originals.  Best effort: not every file system
// syncs directories.
void syncDirectoryOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the buffers one after the other from `offset` with as few system calls as the vector
// limit allows, carrying on after short writes.
void writeVector(int to, off_t offset, std::vector<iovec>& iov, const char* message) {
    std::size_t first = 0;
    while (first < iov.size()) {
        const int count = int(std::min<std::size_t>(iov.size() - first, kMaxIov));
        ssize_t r = pwritev(to, &iov[first], count, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) fail(message);
        offset += off_t(r);
        std::size_t done = std::size_t(r);
        while (first < iov.size() && done >= iov[first].iov_len) {
            done -= iov[first].iov_len;
            ++first;
        }
        if (done > 0) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + done;
            iov[first].iov_len -= done;
        }
    }
}

// Moves `size` bytes at `offset` by `transfer(done, offset + done)` (a pread or pwrite of the
// rest), carrying on after short transfers and interruptions.
template <class Transfer>
void wholePage(std::size_t size, off_t offset, const char* message, Transfer transfer) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = transfer(done, offset + off_t(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) fail(message);
        done += std::size_t(r);
    }
}

// Page memory of closed pagers, kept for the next pager.  The help database opens a handle for
// every change, and fresh memory costs a page fault per 4 KB on first touch, which was a third
// of the time of a change.  The pool hands out at most kPoolChunks chunks (4 MB) of pages of
// the default size, carved from regions of one huge page each that it maps the first time they
// are needed and keeps for the life of the process: carving them from the heap one by one cost
// about 1,000 page faults (8 to 10 ms) in the first batch of 1,000 topics of a process, a fixed
// cost as large as a tenth of that batch.
struct PagePool {
    std::mutex lock;
    std::vector<unsigned char*> chunks;   // returned chunks, free for the next pager
    unsigned char* carve = nullptr;       // next chunk of the last region
    std::size_t carveLeft = 0;            // chunks left in the last region
    std::size_t carved = 0;               // chunks handed out of regions, at most kPoolChunks
    std::vector<std::uint32_t> slotOf;    // all zero
};
constexpr std::size_t kPoolChunks = 64;

PagePool& pagePool() {
    static PagePool pool;
    return pool;
}

}  // namespace

// A span of page memory mapped by os_map_prefaulted.  On a virtual machine every first touch
// of a 4 KB page exits to the host: writing 64 MB of fresh 4 KB pages took 110-170 ms where
// huge pages took 8-50 ms.
KPager::Region KPager::mapRegion(std::size_t bytes) { return {os_map_prefaulted(bytes), bytes}; }

KPager::KPager(int fd) : fd_(fd) {
    // The pool's page index (all zero) saves growing one per pager.
    PagePool& pool = pagePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    slotOf_.swap(pool.slotOf);
}

KPager::~KPager() {
    clearPages();
    PagePool& pool = pagePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.chunks.insert(pool.chunks.end(), pooledChunks_.begin(), pooledChunks_.end());
        if (slotOf_.size() > pool.slotOf.size()) slotOf_.swap(pool.slotOf);
    }
    for (const Region& r : regions_) os_unmap_pages(r.data, r.bytes);
}

// ---- page memory ---------------------------------------------------------------------------
//
// The first kPoolChunks chunks of pages of the default size come from the process's pool (and
// go back to it); a cache that needs more (a batch of many topics), or pages of another size,
// takes them from mapped regions of its own (kRegionChunks chunks each once the cache is
// large) whose memory is faulted in by one call: touching fresh memory a page at a time was a
// fifth of the time of a large batch.

// A chunk from the pool, or null when it has handed out all it may.
unsigned char* KPager::chunkFromPool() {
    constexpr std::size_t chunkBytes = kChunkSlots * kDefaultPageSize;
    static_assert(OS_HUGE_PAGE_BYTES % chunkBytes == 0);
    PagePool& pool = pagePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.chunks.empty()) {
        unsigned char* chunk = pool.chunks.back();
        pool.chunks.pop_back();
        return chunk;
    }
    if (pool.carved >= kPoolChunks) return nullptr;
    if (pool.carveLeft == 0) {
        pool.carve = static_cast<unsigned char*>(mapRegion(OS_HUGE_PAGE_BYTES).data);
        pool.carveLeft = OS_HUGE_PAGE_BYTES / chunkBytes;
    }
    unsigned char* chunk = pool.carve;
    pool.carve += chunkBytes;
    --pool.carveLeft;
    ++pool.carved;
    return chunk;
}

std::uint32_t KPager::newSlot() {
    if (slotCount_ == chunks_.size() * kChunkSlots) {
        unsigned char* chunk = nullptr;
        if (pageSize_ == kDefaultPageSize && pooledChunks_.size() < kPoolChunks && regions_.empty()) {
            chunk = chunkFromPool();
            if (chunk) pooledChunks_.push_back(chunk);
        }
        if (!chunk) {
            const std::size_t chunkBytes = kChunkSlots * pageSize_;
            if (regionLeft_ == 0) {
                // One chunk at a time while the cache is small (pages of another size, or a
                // pool other pagers have taken), many once it is large.
                const std::size_t n = chunks_.size() < kPoolChunks ? 1 : kRegionChunks;
                regions_.push_back(mapRegion(n * chunkBytes));
                regionLeft_ = n;
            }
            const Region& r = regions_.back();
            chunk = static_cast<unsigned char*>(r.data) + r.bytes - regionLeft_ * chunkBytes;
            --regionLeft_;
        }
        chunks_.push_back(chunk);
    }
    slotDirty_.push_back(0);
    slotPage_.push_back(0);
    slotUsed_.push_back(0);
    return std::uint32_t(slotCount_++);
}

// Gives page n a new slot (replacing an earlier one) and returns its bytes.
// A slot given up by eviction is taken first.
unsigned char* KPager::attach(std::uint32_t n, bool dirty) {
    if (n >= slotOf_.size()) slotOf_.resize(std::max<std::size_t>(n + 1, pageCount_), 0);
    if (slotOf_[n] == 0) ++cachedCount_;
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = newSlot();
    }
    slotOf_[n] = slot + 1;
    slotPage_[slot] = n;
    slotDirty_[slot] = dirty;
    slotUsed_[slot] = 1;
    return slotData(slot);
}

// Takes page n's slot back (the page is not cached any more).
void KPager::forget(std::uint32_t n) {
    const std::uint32_t slot = slotOf_[n] - 1;
    slotOf_[n] = 0;
    slotPage_[slot] = 0;
    freeSlots_.push_back(slot);
    --cachedCount_;
}

void KPager::clearPages() {
    for (std::size_t s = 0; s < slotCount_; ++s)
        if (slotPage_[s] != 0) slotOf_[slotPage_[s]] = 0;
    slotPage_.clear();
    slotDirty_.clear();
    slotUsed_.clear();
    freeSlots_.clear();
    slotCount_ = 0;
    cachedCount_ = 0;
    clockHand_ = 0;
    originals_.clear();
    dirtyCount_ = 0;
}

// Second-chance eviction (CLOCK) of clean pages until at most `keep` are cached: a page read
// since the hand last passed it is passed over once.  Only between operations outside a
// transaction, when no pointer into a slot is held.
void KPager::evictTo(std::size_t keep) {
    std::size_t passes = 0;
    while (cachedCount_ > keep && passes < 2 * slotCount_) {
        if (clockHand_ >= slotCount_) clockHand_ = 0;
        const std::size_t s = clockHand_++;
        ++passes;
        const std::uint32_t n = slotPage_[s];
        if (n == 0 || slotOf_[n] != s + 1 || slotDirty_[s]) continue;
        if (slotUsed_[s]) {
            slotUsed_[s] = 0;
            continue;
        }
        forget(n);
    }
}

// ---- page input and output -----------------------------------------------------------------

void KPager::readRaw(std::uint32_t n, unsigned char* buf) const {
    wholePage(pageSize_, off_t(n) * pageSize_, "read failed",
              [&](std::size_t done, off_t at) { return pread(fd_, buf + done, pageSize_ - done, at); });
}

void KPager::writeRaw(std::uint32_t n, const unsigned char* buf) const {
    wholePage(pageSize_, off_t(n) * pageSize_, "write failed",
              [&](std::size_t done, off_t at) { return pwrite(fd_, buf + done, pageSize_ - done, at); });
}

Bytes KPager::readHeaderPage() {
    Bytes h(pageSize_);
    readRaw(0, h.data());
    lastHeader_ = h;
    return h;
}

void KPager::checkPage(std::uint32_t n) const {
    if (n == 0 || n >= pageCount_) fail("corrupt help database: page number out of range");
}

std::uint32_t KPager::appendPage() {
    if (pageCount_ == 0xffffffffu) fail("help database full");
    return pageCount_++;
}

const unsigned char* KPager::readPage(std::uint32_t n) {
    checkPage(n);
    long slot = slotFor(n);
    if (slot >= 0) {
        slotUsed_[std::size_t(slot)] = 1;
        return slotData(std::uint32_t(slot));
    }
    if ((inTransaction_ && n < savedCount_) || holding_) {
        readBlock(n);
        slot = slotFor(n);
        if (slot >= 0) return slotData(std::uint32_t(slot));
    }
    unsigned char* data = attach(n, false);
    try {
        readRaw(n, data);
    } catch (...) {
        // The slot holds no page: forget it so that nothing answers from it.
        forget(n);
        throw;
    }
    return data;
}

// A missing page is read with the aligned block of kReadBlock pages around it (inside a
// transaction only pages the file had at begin; never pages the cache holds already): the
// pages of one change or one query cluster, and one call costs less than several.
void KPager::readBlock(std::uint32_t n) {
    std::uint32_t lo = n - n % kReadBlock;
    const std::uint32_t hi = std::min<std::uint32_t>(lo + kReadBlock, inTransaction_ ? savedCount_ : pageCount_);
    if (lo == 0) lo = 1;
    if (hi <= lo + 1) return;
    block_.resize(std::size_t(hi - lo) * pageSize_);
    ssize_t r;
    do r = pread(fd_, block_.data(), block_.size(), off_t(lo) * pageSize_);
    while (r < 0 && errno == EINTR);
    if (r <= 0) return;   // the single read of the page reports the failure
    const std::uint32_t got = std::uint32_t(std::size_t(r) / pageSize_);
    for (std::uint32_t m = lo; m < lo + got; ++m) {
        if (slotFor(m) >= 0) continue;
        std::memcpy(attach(m, false), block_.data() + std::size_t(m - lo) * pageSize_, pageSize_);
    }
}

void KPager::writePage(std::uint32_t n, Bytes buf) {
    checkPage(n);
    buf.resize(pageSize_, 0);
    long slot = slotFor(n);
    if (slot < 0 && n < savedCount_ && !journal_.empty()) {
        // The journal needs the file's bytes anyway; they also tell whether anything changes.
        readPage(n);
        slot = slotFor(n);
    }
    if (slot >= 0 && slotDirty_[std::size_t(slot)]) {
        std::memcpy(slotData(std::uint32_t(slot)), buf.data(), pageSize_);
        return;
    }
    if (slot >= 0) {
        if (std::memcmp(slotData(std::uint32_t(slot)), buf.data(), pageSize_) == 0) return;
        // The clean slot keeps the file's bytes for the journal; the new bytes get their own.
        if (!journal_.empty() && n < savedCount_) originals_.emplace_back(n, std::uint32_t(slot));
    }
    std::memcpy(attach(n, true), buf.data(), pageSize_);
    ++dirtyCount_;
}

// ---- operations and holds ------------------------------------------------------------------
//
// A change made by another process must never be answered from kept pages.  Every commit
// writes the file, which sets its modification time to the kernel's clock at that moment,
// rounded down to the file system's step; that clock is coarse (one timer tick, 1 to 10 ms), so
// a change made in the same tick and step as the previous one can leave the time as it was.
// Pages are therefore kept past a hold only when the file's last change is older than a quiet
// interval (more than a tick and a step) at the end of the hold: any later change then bears a
// later time.  The next hold keeps them when the file's identity, size, change and modification
// times and header page are as they were.
//
// The interval is a second (file systems that keep whole seconds), or a tenth of a second on a
// local file system whose times have finer steps, which a modification time that is no whole
// number of 10 ms shows.  A second kept every query made within a second of the file's last
// change on its cold pages: the help database's benchmark queries a database it has just built,
// and at 1,000 topics every query came within that second.
namespace {
constexpr double kQuietSeconds = 1.0;
constexpr double kFineQuietSeconds = 0.1;
constexpr long kCoarseStepNs = 10'000'000;
// Local file systems that record modification times to the nanosecond (a file system reached
// over the network takes its times from another machine's clock).
constexpr long kFineTimeFileSystems[] = {
    0xEF53,       // ext2, ext3, ext4
    0x01021994,   // tmpfs
    0x58465342,   // XFS
    0x9123683E,   // Btrfs
    0x794C7630,   // overlay (times of the file system beneath)
};
}  // namespace

double kpager_quiet_seconds(const struct timespec& modified, long fileSystem) {
    if (modified.tv_nsec % kCoarseStepNs == 0) return kQuietSeconds;
    for (long type : kFineTimeFileSystems)
        if (type == fileSystem) return kFineQuietSeconds;
    return kQuietSeconds;
}

void KPager::enter() {
    // Kept pages serve only the hold that checks them.
    if (depth_++ == 0 && parked_ && !holding_) unpark();
}

void KPager::leave() {
    if (--depth_ == 0) dropReadCache();
}

void KPager::dropReadCache() {
    if (!inTransaction_ && !holding_ && !parked_) clearPages();
}

void KPager::unpark() {
    parked_ = false;
    dropReadCache();
}

bool KPager::sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void KPager::checkKeptPages() {
    if (parked_) {
        parked_ = false;
        struct stat now;
        if (fstat(fd_, &now) != 0 || !sameFile(now, parkedStamp_) || lastHeader_ != parkedHeader_)
            clearPages();
    }
    holding_ = true;
}

void KPager::endHold() {
    holding_ = false;
    struct stat now;
    struct timespec clock;
    if (!inTransaction_ && fstat(fd_, &now) == 0 &&
        clock_gettime(CLOCK_REALTIME, &clock) == 0) {
        const double age = double(clock.tv_sec - now.st_mtim.tv_sec) +
                           double(clock.tv_nsec - now.st_mtim.tv_nsec) * 1e-9;
        struct statfs fs;
        const bool quiet = age > kQuietSeconds ||
                           (age > kFineQuietSeconds && fstatfs(fd_, &fs) == 0 &&
                            age > kpager_quiet_seconds(now.st_mtim, static_cast<long>(fs.f_type)));
        if (quiet) {
            evictTo(kKeptPagesMax);
            parked_ = true;
            parkedStamp_ = now;
            parkedHeader_ = lastHeader_;
            return;
        }
    }
    dropReadCache();
}

void KPager::abandonHold() {
    holding_ = false;
    unpark();
}

// ---- transactions --------------------------------------------------------------------------

void KPager::begin() {
    inTransaction_ = true;
    clearPages();
    savedCount_ = pageCount_;
}

void KPager::rollback() {
    if (!inTransaction_) return;
    pageCount_ = savedCount_;
    clearPages();
    inTransaction_ = false;
}

// The dirty pages in ascending order (the order of the journal and of the writes).
std::vector<std::uint32_t> KPager::dirtyPages() const {
    std::vector<std::uint32_t> pages;
    pages.reserve(dirtyCount_);
    for (std::size_t s = 0; s < slotCount_; ++s) {
        const std::uint32_t n = slotPage_[s];
        if (n != 0 && slotDirty_[s] && slotOf_[n] == s + 1) pages.push_back(n);
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

void KPager::writeJournal(const std::vector<std::uint32_t>& pages) {
    int jfd = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (jfd < 0) fail("could not write journal");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{jfd};
    std::vector<std::array<unsigned char, 4>> numbers;
    numbers.reserve(pages.size() + 8);   // no reallocation: iov points into it
    std::vector<iovec> iov;
    iov.reserve(2 * pages.size() + 8);
    auto number = [&](std::uint32_t v) {
        numbers.emplace_back();
        wr32(numbers.back().data(), v);
        iov.push_back({numbers.back().data(), 4});
    };
    iov.push_back({const_cast<char*>(kJournalMagic), 4});
    number(pageSize_);
    number(savedCount_);
    Bytes header(pageSize_);
    readRaw(0, header.data());
    number(0);
    iov.push_back({header.data(), pageSize_});
    std::uint32_t count = 1;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> saved = originals_;
    std::sort(saved.begin(), saved.end());
    std::vector<Bytes> reread;   // originals missing when the journal was set mid-transaction
    reread.reserve(pages.size());
    std::size_t o = 0;
    for (std::uint32_t n : pages) {
        if (n >= savedCount_) continue;
        while (o < saved.size() && saved[o].first < n) ++o;
        const unsigned char* bytes;
        if (o < saved.size() && saved[o].first == n) {
            bytes = slotData(saved[o].second);
        } else {
            reread.emplace_back(pageSize_);
            readRaw(n, reread.back().data());
            bytes = reread.back().data();
        }
        number(n);
        iov.push_back({const_cast<unsigned char*>(bytes), pageSize_});
        ++count;
    }
    number(count);
    iov.push_back({const_cast<char*>(kJournalEnd), 4});
    writeVector(jfd, 0, iov, "could not write journal");
    if (fsync(jfd) != 0) fail("could not write journal");
    syncDirectoryOf(journal_);
}

void KPager::commit(const unsigned char* header) {
    const bool journaled = !journal_.empty();
    const std::vector<std::uint32_t> pages = dirtyPages();
    if (journaled) writeJournal(pages);
    // Runs of consecutive pages go out in one call each.
    std::vector<iovec> iov;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        iov.clear();
        while (j < pages.size() && pages[j] == pages[i] + (j - i)) {
            iov.push_back({slotData(slotOf_[pages[j]] - 1), pageSize_});
            ++j;
        }
        writeVector(fd_, off_t(pages[i]) * pageSize_, iov, "write failed");
        i = j;
    }
    writeRaw(0, header);
    if (journaled) {
        if (fsync(fd_) != 0) fail("write failed");
        ::unlink(journal_.c_str());
    }
    clearPages();
    inTransaction_ = false;
}

// ---- recovery ------------------------------------------------------------------------------

void kpager_recover_journal(int fd, const char* journalPath) {
    int jfd = ::open(journalPath, O_RDONLY | O_CLOEXEC);
    if (jfd < 0) return;   // no journal: nothing to do
    std::string data;
    char buf[65536];
    ssize_t r;
    while ((r = ::read(jfd, buf, sizeof buf)) > 0) data.append(buf, std::size_t(r));
    ::close(jfd);
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    bool complete = data.size() >= 20 && std::memcmp(d, kJournalMagic, 4) == 0 &&
                    std::memcmp(d + data.size() - 4, kJournalEnd, 4) == 0;
    std::size_t P = complete ? rd32(d + 4) : 0;
    std::uint32_t count = complete ? rd32(d + data.size() - 8) : 0;
    if (complete && (P < 128 || P > 65535 ||
                     data.size() != 12 + std::size_t(count) * (4 + P) + 8)) {
        complete = false;
    }
    if (!complete) {
        // Commit syncs the whole journal before it touches the file, so a journal without
        // its end mark means the file was never changed.
        ::unlink(journalPath);
        return;
    }
    const std::uint32_t pages = rd32(d + 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* rec = d + 12 + std::size_t(i) * (4 + P);
        const std::uint32_t n = rd32(rec);
        wholePage(P, off_t(n) * off_t(P), "write failed",
                  [&](std::size_t done, off_t at) { return pwrite(fd, rec + 4 + done, P - done, at); });
    }
    if (ftruncate(fd, off_t(pages) * off_t(P)) != 0 || fsync(fd) != 0) fail("write failed");
    ::unlink(journalPath);
}

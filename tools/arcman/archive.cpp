// Library archive index and data files: hashing, table sizes, slots, probing, locking and the
// recovery of interrupted rebuilds.  Layout and rules are drawn in archive.h.
#include "tools/arcman/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

// ---- Arithmetic ----------------------------------------------------------------------------

std::uint32_t archive_hash(std::string_view name) {
    std::uint32_t h = 0;
    // The cast matters where plain char is signed: a byte of 0x80 or more would otherwise be added
    // as a negative number and give another hash, so names already stored would no longer be
    // found. "ab" gives 97 * 131 + 98 = 12805.
    for (char c : name) h = h * 131u + static_cast<unsigned char>(c);
    return h;
}

// Trial division over odd candidates, so 2 never has to be tried as a divisor. next_prime(8)
// starts at 9, which 3 divides, and goes on to 11; there 5 * 5 exceeds 11, so 11 is returned.
std::uint64_t next_prime(std::uint64_t n) {
    std::uint64_t candidate = (n % 2 == 0) ? n + 1 : n;
    for (;; candidate += 2) {
        bool prime = true;
        for (std::uint64_t d = 3; d * d <= candidate; d += 2) {
            if (candidate % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return candidate;
    }
}

std::uint64_t archive_table_buckets(long tableSize) {
    const std::uint64_t twice = 2 * static_cast<std::uint64_t>(tableSize);
    // The result always gives more than twice as many slots as tableSize, which keeps probes
    // short. A size of 100 gives 200 / 64 + 1 = 4, hence 5 buckets or 320 slots; sizes up to 32
    // get the smallest table, 3 buckets. The size must be positive, as a negative one would become
    // a huge unsigned number.
    return next_prime((twice > 64 ? twice : 64) / 64 + 1);
}

std::uint64_t archive_rehash_buckets(const std::vector<std::uint32_t>& hashes) {
    // 64 equal hashes share a bucket for every bucket count: say so at once instead of
    // counting through every prime up to the limit.
    {
        std::vector<std::uint32_t> sorted(hashes);
        std::sort(sorted.begin(), sorted.end());
        std::size_t run = 0;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            // Sorting puts equal hashes side by side, so run counts the current group: 5, 5, 9
            // gives 1, 2, 1.
            run = (i > 0 && sorted[i] == sorted[i - 1]) ? run + 1 : 1;
            if (run >= kSlotsPerBucket)
                throw ArchiveError(ErrorKind::systemFailed,
                                   "64 or more names share one hash value; the index cannot be "
                                   "rehashed");
        }
    }
    std::vector<std::uint32_t> counts;
    // The + 1 is what moves the search on: next_prime(3) would return 3 again, while next_prime(4)
    // returns 5.
    for (std::uint64_t buckets = 3; buckets <= kMaxRehashBuckets; buckets = next_prime(buckets + 1)) {
        counts.assign(buckets, 0);
        bool fits = true;
        for (std::uint32_t h : hashes) {
            // The limit is 63 so that each bucket keeps at least one empty slot. Names inserted
            // into a fresh table of this size then all stay in their home bucket, and a lookup
            // ends there too.
            if (++counts[h % buckets] >= kSlotsPerBucket) {
                fits = false;
                break;
            }
        }
        if (fits) return buckets;
    }
    throw ArchiveError(ErrorKind::systemFailed,
                       "the names crowd too many into one bucket; the index cannot be rehashed");
}

// All four paths lie in one directory because the rebuild commits by rename, which replaces a file
// in one step only within a single file system.
ArchivePaths::ArchivePaths(const std::string& directory)
    : index(directory + "/kelvo.ind"),
      data(directory + "/kelvo.lib"),
      tempIndex(directory + "/ovlek.ind"),
      tempData(directory + "/ovlek.lib") {}

// ---- Slots -------------------------------------------------------------------------------

namespace {

// Works byte by byte, so neither the host's byte order nor alignment matters; the numbers follow a
// name of any length and often start at an odd address.
void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t get_be32(const std::uint8_t* p) {
    // Each byte is widened before the shift, since a uint8_t would be promoted to signed int and a
    // value of 0x80 or more shifted by 24 would run into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Length of the live name in a slot, or kSlotSize when no NUL lies within bytes 1..51.
std::size_t live_name_length(const SlotBytes& bytes) {
    // Byte 0 is left to the callers, which check it for the two marks. The limit of 51 comes from
    // the layout: with n = 51 the last number ends at byte n + 12 = 63, the end of the slot.
    // kSlotSize can therefore never be a real length.
    for (std::size_t i = 1; i <= kMaxNameLength; ++i)
        if (bytes[i] == 0) return i;
    return kSlotSize;
}

}  // namespace

SlotEntry slot_decode(const SlotBytes& bytes, std::uint64_t slotNumber) {
    SlotEntry entry;
    // The marks must be tested before the name is measured, because an empty or deleted slot may
    // hold leftovers that do not form a name. An empty slot is returned as the default SlotEntry.
    if (bytes[0] == kEmptyMark) return entry;
    if (bytes[0] == kDeletedMark) {
        entry.kind = SlotKind::deleted;
        return entry;
    }
    const std::size_t n = live_name_length(bytes);
    if (n == kSlotSize)
        throw ArchiveError(ErrorKind::slotWithoutNul,
                           "the archive index is damaged: slot " + std::to_string(slotNumber) +
                               " holds a name without its terminating NUL");
    entry.kind = SlotKind::live;
    entry.name.assign(reinterpret_cast<const char*>(bytes), n);
    // For the name "foo", n is 3: the offset is in bytes 4 to 7, the length in 8 to 11 and the
    // time in 12 to 15.
    entry.offset = get_be32(bytes + n + 1);
    entry.length = get_be32(bytes + n + 5);
    entry.time = get_be32(bytes + n + 9);
    return entry;
}

void slot_set_entry(SlotBytes& bytes, std::string_view name, std::uint32_t offset,
                    std::uint32_t length, std::uint32_t time) {
    // Checked before the first byte is written, so a refused name leaves the slot unchanged.
    // Misuse by a caller raises std::invalid_argument; ArchiveError is kept for trouble with the
    // files.
    if (name_problem(name) != NameProblem::none)
        throw std::invalid_argument("slot_set_entry: name cannot be stored");
    std::memcpy(bytes, name.data(), name.size());
    // The NUL has to be in place before slot_set_numbers runs, because that function finds the
    // position of the numbers by searching for it.
    bytes[name.size()] = 0;
    slot_set_numbers(bytes, offset, length, time);
}

void slot_set_numbers(SlotBytes& bytes, std::uint32_t offset, std::uint32_t length,
                      std::uint32_t time) {
    const std::size_t n = live_name_length(bytes);
    if (bytes[0] == kEmptyMark || bytes[0] == kDeletedMark || n == kSlotSize)
        throw std::invalid_argument("slot_set_numbers: slot holds no live name");
    put_be32(bytes + n + 1, offset);
    put_be32(bytes + n + 5, length);
    put_be32(bytes + n + 9, time);
}

void slot_mark_deleted(SlotBytes& bytes) {
    // The slot must not become empty: a probe stops at an empty slot, so names stored further
    // along the same walk would no longer be found. "foo" becomes 0x01, NUL, "o", NUL, with the
    // old numbers still behind it.
    bytes[0] = kDeletedMark;
    bytes[1] = 0;
}

NameProblem name_problem(std::string_view name) {
    // An empty name would put its NUL into byte 0 and make the slot read as empty. This test also
    // has to precede the access to name[0].
    if (name.empty()) return NameProblem::empty;
    if (name.size() > kMaxNameLength) return NameProblem::tooLong;
    if (static_cast<unsigned char>(name[0]) == kDeletedMark) return NameProblem::deletedMark;
    // slot_decode ends a name at its first NUL, so "a", NUL, "b" would come back as "a". A leading
    // NUL is caught here as well.
    if (name.find('\0') != std::string_view::npos) return NameProblem::hasNul;
    return NameProblem::none;
}

const char* name_problem_text(NameProblem problem) {
    switch (problem) {
    case NameProblem::none: return "";
    case NameProblem::empty: return "an index name cannot be empty";
    case NameProblem::tooLong: return "an index name is at most 51 characters long";
    case NameProblem::deletedMark: return "an index name cannot begin with the byte 0x01";
    case NameProblem::hasNul: return "an index name cannot hold a NUL byte";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}

// ---- Files -------------------------------------------------------------------------------

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test, assigning an object to itself would close its own descriptor.
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

// A close error is lost here, so a writer that needs to know about it must call close()
// beforehand.
UniqueFd::~UniqueFd() { close(); }

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool UniqueFd::close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    // The descriptor is forgotten even when close fails, because its number may already have been
    // given to another file and a second close could hit that one. Closing again is thus harmless
    // and reports success.
    fd_ = -1;
    return rc == 0;
}

bool archive_sync_close(std::initializer_list<UniqueFd*> files) {
    bool ok = true;
    // The system call stands to the left of &&, so an earlier failure does not skip the remaining
    // files. An invalid UniqueFd makes fsync fail and the result false.
    for (UniqueFd* f : files) ok = ::fsync(f->get()) == 0 && ok;
    for (UniqueFd* f : files) ok = f->close() && ok;
    return ok;
}

int archive_commit_rename(const std::string& from, const std::string& to, const std::string& directory) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    // From here on the rename has taken effect, so a directory that cannot be opened or synced
    // does not turn the result into a failure.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);   // best effort: not every file system syncs directories
        ::close(fd);
    }
    return 0;
}

ArchiveIndexLock::ArchiveIndexLock(const std::string& indexPath, int openFlags) {
    for (;;) {
        // The descriptor belongs to one turn of the loop: when the check below fails, its
        // destructor closes it and drops the lock on the outdated file before the path is opened
        // again.
        UniqueFd fd(::open(indexPath.c_str(), openFlags | O_CLOEXEC));
        if (!fd.valid()) {
            // errno is saved before fd goes out of scope, since a close in its destructor could
            // change it.
            error_ = errno;
            return;
        }
        int rc;
        do rc = ::flock(fd.get(), LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            error_ = errno;
            return;
        }
        struct stat held {}, named {};
        if (::fstat(fd.get(), &held) != 0) {
            error_ = errno;
            return;
        }
        // Device and inode together identify a file. If the lock was gained on inode 10 while a
        // rebuild renamed inode 11 over the path, the two differ and the loop starts over. A
        // failed stat also leads to another turn, where open reports the reason if the path is
        // gone.
        if (::stat(indexPath.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            fd_ = std::move(fd);
            return;
        }
        // Replaced or removed while we waited: lock whatever the path names now.
    }
}

namespace {

bool path_exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link whose target is missing still counts as
    // present.
    return ::lstat(path.c_str(), &st) == 0;
}

void remove_if_there(const std::string& path) {
    // A file that is already gone is no error, so a recovery that was itself cut short can simply
    // be run again.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw ArchiveError(ErrorKind::systemFailed,
                           "\"" + path + "\" could not be removed: " + std::strerror(errno));
}

}  // namespace

namespace {

// Whether the data temporary of a pack that stopped between its two renames holds every member
// the (already renamed) index names, so that it is the archive's data.
bool pending_pack_holds_members(const ArchivePaths& paths, const char* failure) {
    UniqueFd index(::open(paths.index.c_str(), O_RDONLY | O_CLOEXEC));
    // Non-blocking, so that a FIFO in the temporary's place is refused rather than waited on.
    UniqueFd data(::open(paths.tempData.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!index.valid() || !data.valid())
        throw ArchiveError(ErrorKind::systemFailed, std::string(failure) + std::strerror(errno));
    struct stat st {};
    // Anything but a regular file cannot be the data of a pack, so the answer is no rather than an
    // error.
    if (::fstat(data.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The constructor throws if the index has a damaged size, and slot_decode below throws for a
    // damaged slot, so callers get an exception then and not false.
    const ArchiveIndex reader(index.get());
    const std::uint64_t dataSize = file_size(data.get());
    SlotBytes bytes;
    for (std::uint64_t s = 0; s < reader.slotCount(); ++s) {
        reader.readSlot(s, bytes);
        const SlotEntry entry = slot_decode(bytes, s);
        // The sum is formed in 64 bits. An offset of 4294967290 plus a length of 10 would wrap to
        // 4 in 32 bits and pass as a small member.
        if (entry.kind == SlotKind::live && std::uint64_t{entry.offset} + entry.length > dataSize)
            return false;
    }
    return true;
}

}  // namespace

void archive_recover(const ArchivePaths& paths) {
    if (path_exists(paths.tempIndex)) {
        // A rebuild that never reached its commit point: the archive itself is intact.
        remove_if_there(paths.tempData);
        // The index temporary goes last. If the process stops between the two removals, it still
        // marks the rebuild as unfinished; the reverse order could leave the data temporary alone,
        // which reads as a pack to be completed.
        remove_if_there(paths.tempIndex);
        return;
    }
    if (!path_exists(paths.tempData)) return;
    // The packed index is in place but its data file is not yet: finish the pack, provided the
    // temporary really holds every member the index names.
    if (!pending_pack_holds_members(paths, "an interrupted pack could not be finished: ")) {
        remove_if_there(paths.tempData);
        return;
    }
    if (::rename(paths.tempData.c_str(), paths.data.c_str()) != 0)
        throw ArchiveError(ErrorKind::systemFailed,
                           "an interrupted pack could not be finished: " +
                               std::string(std::strerror(errno)));
}

std::string archive_data_to_read(const ArchivePaths& paths) {
    // The same decisions as in archive_recover, taken without changing a file. While the index
    // temporary exists, the index in place has not been replaced, so it still belongs to the data
    // file in place.
    if (path_exists(paths.tempIndex) || !path_exists(paths.tempData)) return paths.data;
    return pending_pack_holds_members(paths, "the data of an interrupted pack could not be read: ")
               ? paths.tempData
               : paths.data;
}

std::uint64_t file_size(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw ArchiveError(ErrorKind::systemFailed,
                           std::string("a file size could not be read: ") + std::strerror(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

void check_member_in_data(const SlotEntry& entry, std::uint64_t dataSize) {
    // The data file's first byte is its lead byte, never a member's.
    if (entry.offset == 0)
        throw ArchiveError(ErrorKind::memberBeyondData,
                           "the archive is damaged: \"" + entry.name + "\" is placed at offset 0 of the data file");
    // A member may end exactly at the end of the file: with 11 bytes of data, offset 1 and length
    // 10 pass, length 11 does not. The 64-bit sum cannot wrap.
    if (std::uint64_t{entry.offset} + entry.length > dataSize)
        throw ArchiveError(ErrorKind::memberBeyondData,
                           "the archive is damaged: \"" + entry.name + "\" (offset " +
                               std::to_string(entry.offset) + ", length " +
                               std::to_string(entry.length) +
                               ") reaches beyond the end of the data file (" +
                               std::to_string(dataSize) + " bytes)");
}

void check_data_start(int dataFd, std::uint64_t dataSize) {
    // Starts as 1 so that a byte that was never read cannot pass for the zero lead byte.
    std::uint8_t first = 1;
    ssize_t n = -1;
    if (dataSize > 0) {
        do n = ::pread(dataFd, &first, 1, 0);
        while (n < 0 && errno == EINTR);
    }
    // An empty file skips the read and leaves n at -1, which is not a read error; the second
    // condition lets it fall through to the message about an empty file.
    if (n < 0 && dataSize > 0)
        throw ArchiveError(ErrorKind::readFailed,
                           std::string("the archive data file could not be read: ") + std::strerror(errno));
    if (n != 1 || first != 0)
        throw ArchiveError(ErrorKind::dataWithoutLead,
                           dataSize == 0 ? std::string("the archive is damaged: the data file is empty")
                                         : "the archive is damaged: the data file does not begin with its "
                                           "zero byte (it holds " + std::to_string(dataSize) +
                                               " bytes of something else)");
}

ArchiveIndex::ArchiveIndex(int fd) : fd_(fd) {
    const std::uint64_t size = file_size(fd);
    // An empty file has to be caught here: 0 is a multiple of kBucketSize and would pass the next
    // test, leaving buckets_ at 0 and homeSlot dividing by zero.
    if (size < kBucketSize)
        throw ArchiveError(ErrorKind::indexTooShort,
                           "the archive index is damaged: it holds " + std::to_string(size) +
                               " bytes, less than one bucket of 4096");
    if (size % kBucketSize != 0)
        throw ArchiveError(ErrorKind::indexNotBuckets,
                           "the archive index is damaged: its size of " + std::to_string(size) +
                               " bytes is not a whole number of 4096-byte buckets");
    // Taken once, so the object must not be used on after the file changes size. The descriptor is
    // only borrowed and stays the caller's to close.
    buckets_ = size / kBucketSize;
}

std::uint64_t ArchiveIndex::homeSlot(std::string_view name) const {
    // A home slot is the first slot of a bucket. "ab" hashes to 12805, which with 3 buckets leaves
    // 1, so its home is slot 64. As the bucket count enters the result, a table of another size
    // needs its names placed anew.
    return (archive_hash(name) % buckets_) * kSlotsPerBucket;
}

void ArchiveIndex::readSlot(std::uint64_t slot, SlotBytes& out) const {
    std::size_t done = 0;
    while (done < kSlotSize) {
        const ssize_t n = ::pread(fd_, out + done, kSlotSize - done,
                                  static_cast<off_t>(slot * kSlotSize + done));
        if (n < 0 && errno == EINTR) continue;
        // pread returning 0 means the file ends inside the slot, for instance because it was cut
        // after its size was read; treating that as an error also keeps the loop from running
        // forever.
        if (n <= 0)
            throw ArchiveError(ErrorKind::readFailed,
                               "slot " + std::to_string(slot) + " of the index could not be read");
        done += static_cast<std::size_t>(n);
    }
    // Staged bytes replace what the file holds, so a command sees its own pending changes. The
    // file is read first in any case, and a failure there is reported even for a staged slot.
    if (const auto it = newest_.find(slot); it != newest_.end())
        std::memcpy(out, staged_[it->second].bytes, kSlotSize);
}

void ArchiveIndex::readBucket(std::uint64_t bucket, std::uint8_t* out) const {
    std::size_t done = 0;
    while (done < kBucketSize) {
        const ssize_t n = ::pread(fd_, out + done, kBucketSize - done,
                                  static_cast<off_t>(bucket * kBucketSize + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw ArchiveError(ErrorKind::readFailed,
                               "bucket " + std::to_string(bucket) + " of the index could not be read");
        done += static_cast<std::size_t>(n);
    }
    applyStaged(bucket, out);
}

void ArchiveIndex::applyStaged(std::uint64_t bucket, std::uint8_t* out) const {
    const std::uint64_t first = bucket * kSlotsPerBucket;
    // newest_ is ordered by slot, so only the entries of this bucket are visited. For bucket 2
    // those are slots 128 to 191, and slot 130 goes to byte (130 - 128) * 64 = 128.
    for (auto it = newest_.lower_bound(first); it != newest_.end() && it->first < first + kSlotsPerBucket; ++it)
        std::memcpy(out + (it->first - first) * kSlotSize, staged_[it->second].bytes, kSlotSize);
}

void ArchiveIndex::stageSlot(std::uint64_t slot, const SlotBytes& bytes) {
    StagedSlot entry{slot, {}};
    std::memcpy(entry.bytes, bytes, kSlotSize);
    staged_.push_back(entry);
    // Holds a position instead of a pointer, because staged_ may move its elements when it grows.
    // Staging a slot again redirects reads to the new entry, while the older one stays in the
    // list.
    newest_[slot] = staged_.size() - 1;
}

void ArchiveIndex::writeStaged() {
    std::vector<StagedSlot> staged;
    // Both containers are emptied before the first write. If a write throws, the rest is not kept
    // for another attempt, and later reads show what the file really holds.
    staged.swap(staged_);
    newest_.clear();
    for (const StagedSlot& entry : staged) writeSlot(entry.slot, entry.bytes);
}

// Writes past the staging: bytes staged for the same slot still hide this write from reads, and
// writeStaged later overwrites it.
void ArchiveIndex::writeSlot(std::uint64_t slot, const SlotBytes& bytes) {
    std::size_t done = 0;
    while (done < kSlotSize) {
        const ssize_t n = ::pwrite(fd_, bytes + done, kSlotSize - done,
                                   static_cast<off_t>(slot * kSlotSize + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw ArchiveError(ErrorKind::writeFailed,
                               "slot " + std::to_string(slot) +
                                   " of the index could not be written");
        done += static_cast<std::size_t>(n);
    }
}

ArchiveIndex::Probe ArchiveIndex::lookup(std::string_view name) const {
    return probe(name, false);
}

ArchiveIndex::Probe ArchiveIndex::insertion(std::string_view name) const {
    return probe(name, true);
}

ArchiveIndex::Probe ArchiveIndex::probe(std::string_view name, bool inserting) const {
    Probe result;
    const std::uint64_t total = slotCount();
    const std::uint64_t start = homeSlot(name);
    bool haveDeleted = false;
    std::uint64_t deletedSlot = 0;
    SlotBytes deletedBytes{};
    SlotBytes bytes;
    // The walk reads the index a bucket at a time: a probe passes many slots of its home bucket
    // (tens in a well-filled table), and one read of 4096 bytes costs about what one of 64 does.
    std::uint8_t bucket[kBucketSize];
    // Buckets are numbered from 0 to buckets_ - 1, so this value matches none and forces a read on
    // the first step.
    std::uint64_t bucketHeld = buckets_;   // none yet

    auto choose_deleted = [&] {
        result.outcome = Probe::chosen;
        result.slot = deletedSlot;
        std::memcpy(result.bytes, deletedBytes, kSlotSize);
        result.entry = slot_decode(result.bytes, deletedSlot);
    };

    for (std::uint64_t i = 0; i < total; ++i) {
        // With 3 buckets there are 192 slots; a walk from slot 128 reaches 191 and then, at i =
        // 64, continues with 192 % 192 = 0.
        const std::uint64_t s = (start + i) % total;
        if (s / kSlotsPerBucket != bucketHeld) {
            bucketHeld = s / kSlotsPerBucket;
            readBucket(bucketHeld, bucket);
        }
        std::memcpy(bytes, bucket + (s % kSlotsPerBucket) * kSlotSize, kSlotSize);
        // An empty slot proves the name absent, since an insertion would have used this slot or an
        // earlier one. For an insertion, result.entry keeps its default, an empty entry.
        if (bytes[0] == kEmptyMark) {
            if (!inserting) {
                result.outcome = Probe::notFound;
                return result;
            }
            if (haveDeleted) {
                choose_deleted();
            } else {
                result.outcome = Probe::chosen;
                result.slot = s;
                std::memcpy(result.bytes, bytes, kSlotSize);
            }
            return result;
        }
        if (bytes[0] == kDeletedMark) {
            // A deleted slot cannot be taken at once: the name may still be live further on, and
            // using the slot now would store it twice. So it is only remembered until the walk has
            // ended.
            if (inserting) {
                // The last deleted slot passed is the one used.
                haveDeleted = true;
                deletedSlot = s;
                std::memcpy(deletedBytes, bytes, kSlotSize);
            }
            continue;
        }
        // Throws for a live slot without its NUL, so one damaged slot on the way ends the whole
        // probe.
        SlotEntry entry = slot_decode(bytes, s);
        if (entry.name == name) {
            result.outcome = Probe::found;
            result.slot = s;
            std::memcpy(result.bytes, bytes, kSlotSize);
            result.entry = std::move(entry);
            return result;
        }
    }
    // Reached when no slot was empty. Every slot has been examined by then, so the name is absent
    // and the remembered deleted slot may be used.
    if (inserting && haveDeleted) {
        choose_deleted();
        return result;
    }
    result.outcome = inserting ? Probe::full : Probe::notFound;
    return result;
}

// ---- Read-only listing of slot texts ------------------------------------------------------

bool list_slot_texts(int fd, const std::function<void(std::string_view)>& each) {
    SlotBytes bytes;
    for (std::uint64_t slot = 0;; ++slot) {
        std::size_t done = 0;
        while (done < kSlotSize) {
            const ssize_t n = ::pread(fd, bytes + done, kSlotSize - done,
                                      static_cast<off_t>(slot * kSlotSize + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            // With a file of 100 bytes, slot 0 is listed and the 36 bytes after it are dropped.
            if (n == 0) return true;   // the end, within or after the last whole slot
            done += static_cast<std::size_t>(n);
        }
        const void* nul = std::memchr(bytes, 0, kSlotSize);
        const std::size_t length = nul != nullptr ? std::size_t(static_cast<const std::uint8_t*>(nul) - bytes)
                                                  : kSlotSize;
        // The view points into the local buffer, which the next slot overwrites, so a callback
        // that keeps the text must copy it. A slot marked by slot_mark_deleted arrives as the
        // single byte 0x01.
        each(std::string_view(reinterpret_cast<const char*>(bytes), length));
    }
}

}  // namespace archive

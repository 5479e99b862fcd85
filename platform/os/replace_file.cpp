// Replacing a file through a temporary in the same directory (replace_file.h).
#include "platform/os/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permission bits a newly created file gets under the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int close_checked(int fd) {
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
}

// Makes the rename itself durable; a directory that cannot be synced does not undo the save.
void sync_directory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The replaced file, closed after the save.  The rename takes the old file's last name, and when
// nothing else holds the file the system frees its blocks inside the rename; a file system that
// discards freed blocks at once (ext4 without a journal, mounted with `discard`) waits there until
// the device has done so, 1 to 4 ms for a file of 1.4 MB on the machine these saves were measured
// on (a plot written over its old file).  So the old file is held by a descriptor (O_PATH: no
// permission to read it is needed) across the rename and the folder's flush, and that descriptor
// is closed on a thread of its own once the save has returned.  The new file and its name are on
// the disk before then, and the old file has no name any more: only the moment its blocks are
// freed moves.
//
// The thread is started with the first descriptor and lives as long as the process (at exit the
// system closes what it still holds).  It belongs to the process that started it: a child made by
// fork has no such thread and closes at once, as does a process that cannot start one, and so
// does a release while kReleasesWaiting descriptors wait (a file system slower to free than saves
// come).
class ReleaseThread {
public:
    // Closes fd there, or at once.
    void release(int fd) {
        if (owner_ == ::getpid()) {
            std::lock_guard<std::mutex> hold(lock_);
            if (waiting_.size() < kReleasesWaiting) {
                waiting_.push_back(fd);
                wake_.notify_one();
                return;
            }
        } else if (owner_ == 0 && start()) {
            release(fd);
            return;
        }
        ::close(fd);
    }
    // Returns once every descriptor released before the call is closed.
    void wait() {
        if (owner_ != ::getpid()) return;
        std::unique_lock<std::mutex> hold(lock_);
        idle_.wait(hold, [this] { return waiting_.empty() && !closing_; });
    }

private:
    static constexpr std::size_t kReleasesWaiting = 64;

    bool start() {
        std::lock_guard<std::mutex> hold(startLock_);
        if (owner_ != 0) return true;
        try {
            std::thread([this] { run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        owner_ = ::getpid();
        return true;
    }
    void run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return !waiting_.empty(); });
            std::vector<int> batch;
            batch.swap(waiting_);
            closing_ = true;
            hold.unlock();
            for (const int fd : batch) ::close(fd);
            hold.lock();
            closing_ = false;
            if (waiting_.empty()) idle_.notify_all();
        }
    }

    std::mutex startLock_;
    // The process whose thread this is; 0 before the first release.  Set once, under startLock_.
    std::atomic<pid_t> owner_{0};
    std::mutex lock_;
    std::condition_variable wake_;   // descriptors to close
    std::condition_variable idle_;   // none waiting and none being closed
    std::vector<int> waiting_;
    bool closing_ = false;
};

// Never destroyed: its thread may still wait on it while the process exits.
ReleaseThread& releaseThread() {
    static ReleaseThread* const thread = new ReleaseThread;
    return *thread;
}

// A temporary younger than this may belong to a save that has made it and not yet locked it.
constexpr std::time_t STALE_TEMPORARY_AGE_S = 5;

// Removes the temporaries ".NAME.XXXXXX" of the target that no save holds any more: each save
// keeps its temporary locked (flock) while it is open, so one that can be locked was left
// behind by a save that was killed.
void remove_stale_temporaries(const std::string& directory, const std::string& name) {
    const std::string prefix = "." + name + ".";
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        if (file.size() != prefix.size() + 6 || file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = directory + "/" + file;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            now - st.st_mtime < STALE_TEMPORARY_AGE_S)
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

std::string resolve_link_target(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
        if (n < 0) return current;
        std::string target(buffer.data(), static_cast<std::size_t>(n));
        if (target.empty()) return current;
        if (target[0] != '/') target = directory_of(current) + "/" + target;
        current = target;
    }
    return current;
}

int FileReplacement::open(const std::string& path) {
    discard();
    if (path.empty()) return ENOENT;
    const std::string target = resolve_link_target(path);
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return EISDIR;

    remove_stale_temporaries(directory_of(target), name_of(target));
    std::string temp = directory_of(target) + "/." + name_of(target) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    // Held until the temporary is renamed or removed: the mark of a save in progress.
    ::flock(fd, LOCK_EX);
    target_ = target;
    temp_.assign(name.data());
    fd_ = fd;
    mode_ = exists ? (old.st_mode & 07777) : new_file_mode();
    return 0;
}

int FileReplacement::commit() {
    if (fd_ < 0) return EBADF;
    int error = 0;
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) error = errno;
    else if (::fsync(fd_) != 0) error = errno;
    const int closed = close_checked(fd_);
    fd_ = -1;
    if (error == 0) error = closed;
    // The file the rename replaces, if any, held until it is released below.
    const int replaced = error == 0 ? ::open(target_.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW) : -1;
    if (error == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp_.c_str());
    } else {
        sync_directory(directory_of(target_));
    }
    if (replaced >= 0) releaseThread().release(replaced);
    temp_.clear();
    target_.clear();
    return error;
}

void FileReplacement::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
    target_.clear();
}

void replace_file_wait_released() { releaseThread().wait(); }

int replace_file(const std::string& path, const std::function<bool(const std::string& tempPath)>& write) {
    FileReplacement replacement;
    if (const int error = replacement.open(path)) return error;
    errno = 0;
    if (!write(replacement.tempPath())) {
        const int error = errno;
        replacement.discard();
        return error != 0 ? error : EIO;
    }
    return replacement.commit();
}

int replace_file_contents(const std::string& path, std::string_view bytes) {
    return replace_file(path, [&](const std::string& tempPath) {
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                ::close(fd);
                errno = error;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        const int error = close_checked(fd);
        errno = error;
        return error == 0;
    });
}

// File stamps and the readability check over stat (file_stamp.h).
#include "platform/os/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.regular = S_ISREG(info.st_mode);
    stamp.device = static_cast<unsigned long long>(info.st_dev);
    stamp.inode = static_cast<unsigned long long>(info.st_ino);
    stamp.size = static_cast<long long>(info.st_size);
    stamp.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}

FileReadability file_readability(const std::string& path, long long maxBytes) {
    const FileStamp stamp = file_stamp(path);
    if (!stamp.exists) return FileReadability::Missing;
    if (!stamp.regular) return FileReadability::NotRegular;
    if (maxBytes >= 0 && stamp.size > maxBytes) return FileReadability::TooLarge;
    return FileReadability::Readable;
}

std::FILE* open_regular_file(const std::string& path) {
    // Non-blocking, so that a FIFO without a writer does not hold the open; the type is read
    // from the descriptor itself, so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // A regular file never blocks; reads go back to the ordinary mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

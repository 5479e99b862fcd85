// Socket folder and service-name checks (rules in dde_socket.h).
#include "platform/dde/dde_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace dde {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    // release() empties `o` before reset() closes the descriptor held here, so one owner remains.
    // The self-assignment test keeps an object moved onto itself from losing its descriptor.
    if (this != &o) reset(o.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::string dde_socket_folder_path(uid_t uid) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // An empty or relative XDG_RUNTIME_DIR falls through to /tmp, where the uid keeps the users'
    // folders apart, as in /tmp/wkelvo-dde-1000.
    if (xdg && *xdg == '/') return std::string(xdg) + "/wkelvo-dde";
    return "/tmp/wkelvo-dde-" + std::to_string(uid);
}

namespace {

// Invariant 1: false with the reason when the folder is refused or cannot be examined;
// *missing (when given) tells a folder that does not exist.
bool checkFolder(const std::string& folder, uid_t uid, std::string* error, bool* missing = nullptr) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = "socket folder " + folder + ": " + why;
        return false;
    };
    struct stat st {};
    // lstat examines a symbolic link itself and not its target, so a link fails the directory test
    // below even when it points to a proper folder.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (missing) *missing = errno == ENOENT;
        return refuse(std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) return refuse("not a directory");
    if (st.st_uid != uid) return refuse("owned by another user");
    // Any permission bit for group or others refuses the folder: 0700 & 077 is 0, while 0750 & 077
    // is 050.
    if ((st.st_mode & 077) != 0) return refuse("open to other users");
    return true;
}

}  // namespace

bool dde_prepare_socket_folder(uid_t uid, std::string& folder, std::string* error) {
    folder = dde_socket_folder_path(uid);
    // EEXIST says only that something has the name, perhaps a file or a link, so the check below
    // runs for a new and an existing entry alike.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "socket folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return checkFolder(folder, uid, error);
}

bool dde_check_socket_folder(uid_t uid, std::string* error) {
    bool missing = false;
    // A missing folder also passes through the refusal path, so `error` may hold text although the
    // result is true. Read it only after false.
    return checkFolder(dde_socket_folder_path(uid), uid, error, &missing) || missing;
}

bool dde_valid_service_name(std::string_view folder, std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    // folder + "/" + name + NUL must fit.
    return folder.size() + 1 + name.size() + 1 <= sizeof(sockaddr_un{}.sun_path);
}

bool dde_socket_address(std::string_view folder, std::string_view name, sockaddr_un& addr, std::string* error) {
    if (!dde_valid_service_name(folder, name)) {
        if (error) *error = "refused service name";
        return false;
    }
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string path = std::string(folder) + "/" + std::string(name);
    // The name check above has already counted the NUL, so the copy with its terminator fits
    // sun_path.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

long long dde_now_ms() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened before the multiplication, so a 32-bit time_t cannot overflow. 12 s
    // and 345678901 ns give 12345. The clock's start is arbitrary, so just differences between two
    // readings mean anything.
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace dde

// The program that the ddesend tests name in EXEPATH, standing in for the worksheet program.
//
//   ddesend_fake_program <report file> <mode> <service name> [words...]
//
// It first writes to the report file one line "arg <word>" for each of its arguments, one line
// "fd <n>" for each descriptor it holds and "pid <n>"; then, by mode:
//   serve-<ms>  after <ms> milliseconds listens as <service name>, appends "delivered <item>
//               <bytes>" for each poke and ends once its first conversation is over (or after
//               20 seconds);
//   exit        ends at once with status 3, starting no service;
//   never       starts no service and ends after 60 seconds.
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dde/DdeService.h"
#include "platform/dde/dde_socket.h"

namespace {

void writeStart(const char* path, int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
    if (DIR* d = ::opendir("/proc/self/fd")) {
        int own = ::dirfd(d);
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            if (fd != own) text += "fd " + std::to_string(fd) + "\n";
        }
        ::closedir(d);
    }
    text += "pid " + std::to_string(::getpid()) + "\n";
    std::FILE* f = std::fopen(path, "w");
    if (!f) std::exit(2);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const char* report = argv[1];
    std::string mode = argv[2];
    writeStart(report, argc, argv);
    if (mode == "exit") return 3;
    if (mode == "never") {
        ::sleep(60);
        return 0;
    }
    if (mode.rfind("serve-", 0) != 0) return 2;
    ::usleep(static_cast<useconds_t>(std::atoi(mode.c_str() + 6)) * 1000);
    bool delivered = false;
    dde::DdeService service([&](const std::string& item, const std::string& data) {
        if (std::FILE* f = std::fopen(report, "a")) {
            std::fprintf(f, "delivered %s %zu\n", item.c_str(), data.size());
            std::fclose(f);
        }
        delivered = true;
    });
    if (service.listen(argv[3]) != dde::DdeService::Listen::Listening) return 4;
    long long end = dde::dde_now_ms() + 20000;
    while (dde::dde_now_ms() < end && !(delivered && service.peerCount() == 0)) {
        pollfd p {service.descriptor(), POLLIN, 0};
        ::poll(&p, 1, 100);
        service.dispatch();
    }
    return 0;
}

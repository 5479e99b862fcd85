#pragma once
// Shared by the ddesend tests: the library loaded afresh for each test (its process-wide set-up
// starts over), the registry's user file in a private folder, a partner scripted on the frame
// functions, the program that EXEPATH names, and counts of the caller's descriptors and children.
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/dde/dde_test_env.h"
#include "platform/dde/DdeService.h"
#include "platform/dde/dde_frames.h"
#include "platform/dde/dde_socket.h"
#include "tests/support/build_paths.h"

namespace ddesend_test {

using SendFn = int (*)(void*, int, const char*);

// A private temporary folder, removed with its contents.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/kelvo-ddesend-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A copy of libddesend.so under a name of its own, so that every test starts in a library that
// has done no set-up; the exports are found by name, as a caller finds them.
class Library {
public:
    Library() {
        std::string copy = dir_.path() + "/libddesend-copy.so";
        std::filesystem::copy_file(build_paths::target_file("ddesend"), copy);
        handle_ = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) {
            math_ = reinterpret_cast<SendFn>(::dlsym(handle_, "SendDDEMath"));
            table_ = reinterpret_cast<SendFn>(::dlsym(handle_, "SendDDETable"));
        }
    }
    ~Library() {
        if (handle_) ::dlclose(handle_);
    }
    bool loaded() const { return math_ && table_; }
    int math(const char* text, int registered = 0) const { return math_(nullptr, registered, text); }
    int table(const char* text, int registered = 0) const { return table_(nullptr, registered, text); }

private:
    TempDir dir_;
    void* handle_ = nullptr;
    SendFn math_ = nullptr;
    SendFn table_ = nullptr;
};

// The registry's user file in a private XDG_CONFIG_HOME.
class Registry {
public:
    Registry() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved_ = old, hadOld_ = true;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        std::filesystem::create_directories(dir_.path() + "/orvane");
    }
    ~Registry() {
        if (hadOld_) ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    // The folder XDG_CONFIG_HOME names while the object lives.
    const std::string& path() const { return dir_.path(); }
    // The two keys' values; an empty text leaves the value out.
    void write(const std::string& connectTo, const std::string& appName, const std::string& exePath) const {
        std::ofstream f(dir_.path() + "/orvane/registry.ini", std::ios::trunc);
        f << "[Software\\Orvane\\DDE Services]\n";
        if (!connectTo.empty()) f << "CONNECT_TO=" << connectTo << "\n";
        f << "[Software\\Orvane\\" << connectTo << "\\DDE Services]\n";
        if (!appName.empty()) f << "APPNAME=" << appName << "\n";
        if (!exePath.empty()) f << "EXEPATH=" << exePath << "\n";
    }

private:
    TempDir dir_;
    std::string saved_;
    bool hadOld_ = false;
};

inline double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline int openDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n - 1;  // the listing's own
}

// True when the process has a child, running or not yet reaped.
inline bool hasChild() {
    siginfo_t info {};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// A partner on a socket of the service folder, answering by its script.
class ScriptedPartner {
public:
    enum class Script {
        NoTerminateAnswer,   // acknowledges initiate and poke, never answers the terminate
        NegativePokeAck,     // acknowledges the poke negatively, answers the terminate
        CloseAfterInitiate,  // acknowledges the initiate and closes the connection
    };

    ScriptedPartner(const std::string& name, Script script) : script_(script), stop_(::eventfd(0, EFD_CLOEXEC)) {
        std::string folder;
        sockaddr_un addr {};
        if (!dde::dde_prepare_socket_folder(::geteuid(), folder) || !dde::dde_socket_address(folder, name, addr)) return;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 4) != 0) return;
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedPartner() {
        uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        ::close(stop_);
        if (listener_ >= 0) ::close(listener_);
    }
    bool running() const { return thread_.joinable(); }

private:
    // False once the test ended.
    bool wait(int fd) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
        ::poll(p, 2, -1);
        return p[1].revents == 0;
    }

    void run() {
        if (!wait(listener_)) return;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        dde::FrameReader reader;
        dde::Frame f;
        for (bool open = fd >= 0; open;) {
            while (open && reader.next(f) == dde::FrameReader::Status::Frame) open = answer(fd, f);
            if (!open || !wait(fd)) break;
            char buf[65536];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            reader.feed(buf, static_cast<std::size_t>(n));
        }
        if (fd >= 0) ::close(fd);
    }

    // Answers one frame; false when the script ends the connection.
    bool answer(int fd, const dde::Frame& f) {
        std::string out;
        bool keep = true;
        switch (f.kind) {
        case dde::FrameKind::Initiate:
            dde::frame_ack(out, true);
            keep = script_ != Script::CloseAfterInitiate;
            break;
        case dde::FrameKind::Poke:
            dde::frame_ack(out, script_ != Script::NegativePokeAck);
            break;
        case dde::FrameKind::Terminate:
            if (script_ == Script::NoTerminateAnswer) return true;
            dde::frame_terminate(out);
            keep = false;
            break;
        default:
            break;
        }
        (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        return keep;
    }

    Script script_;
    int stop_;
    int listener_ = -1;
    std::thread thread_;
};

// The report the fake program writes (ddesend_fake_program.cpp).
struct Report {
    std::vector<std::string> args;
    std::vector<int> fds;
    pid_t pid = -1;
    std::vector<std::string> delivered;
};

inline Report readReport(const std::string& path) {
    Report r;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("arg ", 0) == 0) r.args.push_back(line.substr(4));
        else if (line.rfind("fd ", 0) == 0) r.fds.push_back(std::atoi(line.c_str() + 3));
        else if (line.rfind("pid ", 0) == 0) r.pid = std::atoi(line.c_str() + 4);
        else if (line.rfind("delivered ", 0) == 0) r.delivered.push_back(line.substr(10));
    }
    return r;
}

// Ends a started stand-in program that may still run (it is no child of the test).
inline void endProgram(pid_t pid) {
    if (pid > 0) ::kill(pid, SIGKILL);
}

// Waits at most timeoutMs for the report to hold a delivery.
inline Report awaitDelivery(const std::string& path, int timeoutMs) {
    auto t0 = std::chrono::steady_clock::now();
    Report r = readReport(path);
    while (r.delivered.empty() && secondsSince(t0) * 1000 < timeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        r = readReport(path);
    }
    return r;
}

}  // namespace ddesend_test

namespace ddesend_test {

// A DdeService listening under `name` and dispatching on its own thread, recording deliveries.
class RunningService {
public:
    explicit RunningService(const std::string& name) : service_(recorder_.deliver()) {
        if (service_.listen(name) == dde::DdeService::Listen::Listening) thread_.emplace(service_);
    }
    bool listening() const { return thread_.has_value(); }
    std::vector<std::pair<std::string, std::string>> events() {
        std::lock_guard<std::mutex> hold(recorder_.lock);
        return recorder_.events;
    }

private:
    dde_test::Recorder recorder_;
    dde::DdeService service_;
    std::optional<dde_test::DispatchThread> thread_;
};

}  // namespace ddesend_test

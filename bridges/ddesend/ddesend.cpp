// The exports of ddesend (rules in ddesend.h): the process-wide set-up and one conversation per
// call.
//
// One send, in order:
//  0. A table send that names a worksheet file: the file must be a regular file that opens for
//     reading (-3 otherwise, and nothing is sent); a relative path is made absolute.
//  1. The set-up when asked for (socket folder checked, registry read once).
//  2. Connect to the service named by the application name and initiate with that name and
//     the topic; a refused connection or initiate means no partner.
//  3. With no partner: start the program path (split into words, detached, without a shell)
//     and wait at most 30000 ms until its service accepts a connection, ending the wait when
//     the program exits; then connect and initiate once more (-2 when still no partner).
//  4. Poke the item with the text and wait for the acknowledgement; then terminate and wait for
//     the partner's terminate, both within one limit of 2000 ms (-4 when either fails).
// Every wait sleeps in poll with the time that remains (DdeClient).
#include "bridges/ddesend/ddesend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridges/ddesend/ddesend_words.h"
#include "platform/dde/DdeClient.h"
#include "platform/dde/dde_frames.h"
#include "platform/dde/dde_socket.h"
#include "platform/os/proc.h"
#include "platform/registry/registry.h"

namespace {

constexpr int kSent = 0;
constexpr int kNoPartner = -2;
constexpr int kUnreadableFile = -3;
constexpr int kNotAnswered = -4;
constexpr int kSetUpFailed = -5;
constexpr int kNoLocalEnd = -6;

constexpr int kInitiateMs = 2000;    // for the acknowledgement of an initiate
constexpr int kConversationMs = 2000;  // poke acknowledgement and terminate together
constexpr int kStartMs = 30000;      // for a started program's service

// The process-wide state.  The two texts are written only under gSetUpLock before gSetUpDone
// becomes true and never after, so a thread that saw gSetUpDone true reads them without a lock.
std::mutex gSetUpLock;
std::atomic<bool> gSetUpDone {false};
char gAppName[80];
char gExePath[260];

int setUp() {
    std::lock_guard<std::mutex> hold(gSetUpLock);
    if (gSetUpDone.load(std::memory_order_relaxed)) return kSent;
    if (!dde::dde_check_socket_folder(::geteuid())) return kSetUpFailed;
    DdePartner partner = registry_read_dde_partner();
    std::memcpy(gAppName, partner.appName, sizeof gAppName);
    std::memcpy(gExePath, partner.exePath, sizeof gExePath);
    gAppName[sizeof gAppName - 1] = '\0';
    gExePath[sizeof gExePath - 1] = '\0';
    gSetUpDone.store(true, std::memory_order_release);
    return kSent;
}

enum class Opened { Partner, NoPartner, NoLocalEnd };

// Connects and initiates; the client is closed unless a partner answered.
Opened openConversation(dde::DdeClient& client, const std::string& app) {
    errno = 0;
    if (!client.connect(app)) {
        // The system refusing a descriptor is the one failure to make the local end; every
        // other (refused name, nothing listening) means no partner.
        int e = errno;
        return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM ? Opened::NoLocalEnd : Opened::NoPartner;
    }
    if (client.initiate(app, dde::kTopic, kInitiateMs) == dde::DdeClient::Reply::Positive) return Opened::Partner;
    client.close();
    return Opened::NoPartner;
}

// Starts the program path and waits for its service: true when the service accepts.
bool startProgram(const std::string& app) {
    std::vector<std::string> words = ddesend_split_words(gExePath, sizeof gExePath);
    if (words.empty()) return false;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int pidfd = -1;
    if (proc_spawn_detached(argv.data(), &pidfd) != 0) return false;
    bool up = dde::DdeClient::waitForService(app, kStartMs, pidfd);
    proc_close(pidfd);
    return up;
}

int send(const char* item, int registered, const char* text) {
    if (registered == 0) {
        int rc = setUp();
        if (rc != kSent) return rc;
    }
    if (!gSetUpDone.load(std::memory_order_acquire)) return kNoLocalEnd;
    const std::string app = gAppName;
    dde::DdeClient client;
    Opened opened = openConversation(client, app);
    if (opened == Opened::NoPartner) {
        startProgram(app);
        opened = openConversation(client, app);
    }
    if (opened == Opened::NoLocalEnd) return kNoLocalEnd;
    if (opened == Opened::NoPartner) return kNoPartner;

    long long deadline = dde::dde_now_ms() + kConversationMs;
    auto left = [deadline] {
        long long ms = deadline - dde::dde_now_ms();
        return ms > 0 ? static_cast<int>(ms) : 0;
    };
    std::string_view data = text != nullptr ? std::string_view(text) : std::string_view();
    bool accepted = client.poke(item, data, left()) == dde::DdeClient::Reply::Positive;
    // The terminate follows a refused poke too, so that the partner ends the conversation.
    bool answered = client.terminate(left());
    client.close();
    return accepted && answered ? kSent : kNotAnswered;
}

// Table text: cells separated by tabs, rows ended by line ends; anything else (and not empty)
// is the path of a worksheet file.
bool isTableText(std::string_view text) { return text.find_first_of("\t\n") != std::string_view::npos; }

// The worksheet file a table send names, as the program is to read it: a regular file that
// opens for reading, its path made absolute against the caller's working folder (the program
// runs in a folder of its own).  False when the file cannot be read.
bool worksheetFilePath(const char* text, std::string& path) {
    path = text;
    if (path[0] != '/') {
        std::string folder(4096, '\0');
        if (::getcwd(folder.data(), folder.size()) == nullptr) return false;
        folder.resize(std::strlen(folder.c_str()));
        path = folder + (folder.back() == '/' ? "" : "/") + path;
    }
    // Without blocking: a FIFO of that name is refused, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

// A table send that names a file checks it first: a missing or unreadable file would reach the
// program, which can only say so in a message box of its own while the call reports success.
int sendTable(int registered, const char* text) {
    if (text == nullptr || *text == '\0' || isTableText(text)) return send("BM_PASTE_TEXT", registered, text);
    std::string path;
    if (!worksheetFilePath(text, path)) return kUnreadableFile;
    return send("BM_PASTE_TEXT", registered, path.c_str());
}

// No exception may cross into the caller.
template <typename Send>
int guarded(Send&& sending) noexcept {
    try {
        return sending();
    } catch (...) {
        return kNoLocalEnd;
    }
}

}  // namespace

extern "C" int SendDDEMath(void* /*instance*/, int registered, const char* text) {
    return guarded([&] { return send("BM_LAUNCH_TEXT", registered, text); });
}

extern "C" int SendDDETable(void* /*instance*/, int registered, const char* text) {
    return guarded([&] { return sendTable(registered, text); });
}

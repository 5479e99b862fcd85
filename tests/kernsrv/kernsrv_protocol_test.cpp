// The pipe protocol between the worksheet and kernsrv, spoken by a client that knows nothing
// but the protocol: it makes the three pipes and PIPES_TRANSFER_VAR, sends the kernel options,
// sends each request as a flag byte, the statement's DAG text and the end byte 0x01, and reads
// every message of the server (DAG text, end byte) with the DAG reader, which knows where the
// text ends, then answers it with one frame before anything else.  It uses the expression
// library for the DAG text and nothing of the kernel link.  Behind the server runs the real
// kernel library.
//
// What it holds the server to: every message is one exchange, so after each message the result
// pipe stays silent until the answer has gone (PROTOCOL_SILENCE_MS); the messages come in the
// kernel's order, the DONE that ends a statement last, and the server sends nothing of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/build_paths.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/parse_driver.h"
#include "tovu/sinks.h"
#include "tovu/storage.h"

namespace {

// How long the result pipe must stay silent after a message until its answer has been sent.
constexpr int PROTOCOL_SILENCE_MS = 200;
// The longest wait for any one byte or for the server's end: a server that falls silent fails
// the test instead of hanging it.
constexpr int HANG_GUARD_MS = 60000;
constexpr unsigned char END_BYTE = 0x01;
constexpr unsigned char INTERRUPT_BYTE = '1';
constexpr unsigned char STOP_BYTE = 0x00;

class Env : public ::testing::Environment {
public:
    void SetUp() override {
        storage_init_default();
        dag_init();
        ::signal(SIGPIPE, SIG_IGN);   // an answer may meet a server that has ended
    }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new Env);

// A message as the kernel makes it: INTERFACE_<stream>(values...).
Dag message_dag(const char* stream, std::initializer_list<Dag> values) {
    Dag s = dag_new(values.size() + 1, DAG_EXPSEQ);
    std::size_t i = 1;
    for (Dag v : values) dag_set_op(s, i++, v);
    return dag_new2(DAG_FUNCTION, dag_name((std::string("INTERFACE_") + stream).c_str()), s);
}

// A frame: the DAG text (each message standing alone) and the end byte.
std::string frame(const DagWord* d) { return dag_to_text(d, DAG_WRITE_NO_VALUES) + char(END_BYTE); }

// One message read from the result pipe.
struct Message {
    Dag dag = nullptr;     // null when none could be read (see ProtocolClient::failure)
    std::string bytes;     // as it came, end byte included
    // The stream: the name after "INTERFACE_", or "" when the DAG is not a message.
    std::string stream() const {
        if (dag == nullptr || dag_type(dag) != DAG_FUNCTION) return "";
        Dag name = dag_op(dag, 1);
        if (name == nullptr || dag_type(name) != DAG_NAME) return "";
        std::string text = dag_text(name);
        return text.rfind("INTERFACE_", 0) == 0 ? text.substr(10) : "";
    }
};

// The worksheet's side of one kernsrv process.
class ProtocolClient {
public:
    // extraEnv: more NAME=value words for the server's environment.
    explicit ProtocolClient(std::vector<std::string> extraEnv = {}) {
        int request[2], result[2], exception[2];
        // The client's own ends are close-on-exec; the server's are handed down by number.
        if (::pipe2(request, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0 || ::pipe2(exception, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        char transfer[96];
        std::snprintf(transfer, sizeof transfer, "PIPES_TRANSFER_VAR=%08X %08X %08X %d", unsigned(request[0]),
                      unsigned(result[1]), unsigned(exception[0]), int(::getpid()));
        std::vector<std::string> vars = {transfer, std::string("KELVO_KERNEL=") + build_paths::target_file("platform_kernel"),
                                         "LSAN_OPTIONS=detect_leaks=0"};
        // Under AddressSanitizer freed memory waits in a quarantine, whose filling would read
        // as growth of the server; the server's own memory is what the soak watches.  Set
        // whether or not the test itself runs with sanitizer options (the server is started
        // with this environment only); elsewhere the variable is read by nothing.
        const char* asan = std::getenv("ASAN_OPTIONS");
        vars.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : "") +
                       "quarantine_size_mb=0");
        for (auto& v : extraEnv) vars.push_back(v);
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : {request[0], result[1], exception[0]}) posix_spawn_file_actions_adddup2(&actions, fd, fd);
        char* argv[] = {const_cast<char*>(build_paths::target_file("kernsrv")), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, build_paths::target_file("kernsrv"), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : {request[0], result[1], exception[0]}) ::close(fd);
        request_ = request[1];
        result_ = result[0];
        exception_ = exception[1];
    }
    ~ProtocolClient() {
        for (int fd : {request_, result_, exception_})
            if (fd >= 0) ::close(fd);
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& failure() const { return failure_; }

    // The kernel options: the count as decimal text, each word, each with its NUL; the end byte.
    bool sendOptions(std::initializer_list<const char*> words) {
        std::string bytes = std::to_string(words.size()) + '\0';
        for (const char* w : words) bytes += std::string(w) + '\0';
        return send(bytes + char(END_BYTE));
    }
    // A request: the flag byte (0x01 for a statement ended by ";"), the statement, the end byte.
    bool request(const char* statement, bool flag = true) {
        Dag d = parse_text(statement);
        if (d == nullptr) {
            ADD_FAILURE() << "cannot parse " << statement;
            return false;
        }
        return send(std::string(1, flag ? '\x01' : '\x00') + frame(d));
    }
    // One answer frame.
    bool answer(Dag d = dag_NULL) { return send(frame(d)); }
    // Bytes as they are, in one write.
    bool sendBytes(const std::string& bytes) { return send(bytes); }
    bool sendException(unsigned char byte) { return ::write(exception_, &byte, 1) == 1; }

    // The next message: one DAG read with the DAG reader, then its end byte.
    Message next() {
        Message m;
        reading_ = &m.bytes;
        m.dag = dag_read(source, sink_ignore_read_end, sink_ignore_read_error, nullptr, 0, this);
        if (m.dag != nullptr && byte() != END_BYTE) {
            failure_ = "a message without its end byte: " + m.bytes;
            m.dag = nullptr;
        } else if (m.dag == nullptr && failure_.empty()) {
            failure_ = "a message that cannot be read: " + m.bytes;
        }
        reading_ = nullptr;
        return m;
    }
    // Whether nothing arrives on the result pipe for `ms` milliseconds.
    bool silentFor(int ms) {
        if (held_ < got_) return false;
        struct pollfd p = {result_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    }
    // Whether the result pipe ends (within the guard's time) with nothing more on it.
    bool resultPipeEnds() {
        if (held_ < got_) return false;
        return fill() == 0;
    }
    // The exit status, or -1 when the server does not end within the guard's time.
    int exitStatus() {
        for (int waited = 0; waited < HANG_GUARD_MS; waited += 10) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // The server's resident memory in kB (0 when it cannot be read).
    long residentKb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }

private:
    bool send(const std::string& bytes) {
        return ::write(request_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // Reads what the result pipe holds into the buffer (waiting up to the guard's time for the
    // first byte): the count, 0 at the end of the pipe, -1 when nothing came in time.
    long fill() {
        struct pollfd p = {result_, POLLIN, 0};
        if (::poll(&p, 1, HANG_GUARD_MS) <= 0) {
            failure_ = "the server sent nothing for " + std::to_string(HANG_GUARD_MS / 1000) + " s";
            return -1;
        }
        long n = ::read(result_, buffer_, sizeof buffer_);
        held_ = 0;
        got_ = n > 0 ? n : 0;
        if (n == 0) failure_ = "the result pipe ended";
        return n;
    }
    int byte() {
        if (held_ == got_ && fill() <= 0) return -1;
        unsigned char c = buffer_[held_++];
        if (reading_ != nullptr) reading_->push_back(char(c));
        return c;
    }
    static int source(void* self) { return static_cast<ProtocolClient*>(self)->byte(); }

    pid_t pid_ = -1;
    bool ended_ = false;
    int request_ = -1, result_ = -1, exception_ = -1;
    unsigned char buffer_[4096];
    long held_ = 0, got_ = 0;         // buffer_[held_, got_) is read in and not yet taken
    std::string* reading_ = nullptr;  // the bytes of the message being read
    std::string failure_;
};

// No STATUS messages come from statements that take long because the client lets each message
// wait for its answer: the kernel's status period is set beyond any test's length.
const std::vector<std::string> kNoStatus = {"KELVO_STATUS_PERIOD=1000000000"};

// Reads the next message, checks its bytes, checks that the server then waits for the answer,
// and answers it.
void expect_exchange(ProtocolClient& c, const std::string& expected, const std::string& what) {
    Message m = c.next();
    ASSERT_NE(m.dag, nullptr) << what << ": " << c.failure();
    EXPECT_EQ(m.bytes, expected) << what;
    EXPECT_TRUE(c.silentFor(PROTOCOL_SILENCE_MS)) << what << ": more bytes before the answer to " << m.stream();
    ASSERT_TRUE(c.answer()) << what;
}

TEST(KernsrvProtocol, OnePlusTwoIsAResultAndADoneEachAnswered) {
    ProtocolClient c(kNoStatus);
    ASSERT_TRUE(c.sendOptions({"wkelvo"}));
    ASSERT_TRUE(c.request("1+2;"));
    expect_exchange(c, frame(message_dag("RESULT", {dag_of_int(3)})), "1+2;");
    expect_exchange(c, frame(message_dag("DONE", {})), "1+2;");
    // After the DONE's answer the server waits for the next request: it sends nothing of its own.
    EXPECT_TRUE(c.silentFor(PROTOCOL_SILENCE_MS));
    // A statement ended by ":" shows no result: its one message is the DONE.
    ASSERT_TRUE(c.request("x := 1+2:", false));
    expect_exchange(c, frame(message_dag("DONE", {})), "x := 1+2:");
    ASSERT_TRUE(c.request("x*2;"));
    expect_exchange(c, frame(message_dag("RESULT", {dag_of_int(6)})), "x*2;");
    expect_exchange(c, frame(message_dag("DONE", {})), "x*2;");
}

TEST(KernsrvProtocol, ThreeOutputsAreThreeExchangesThenDone) {
    ProtocolClient c(kNoStatus);
    ASSERT_TRUE(c.sendOptions({"wkelvo"}));
    ASSERT_TRUE(c.request("for i to 3 do print(i) od;"));
    for (int i = 1; i <= 3; ++i)
        expect_exchange(c, frame(message_dag("PRINT", {dag_of_int(i)})), "print " + std::to_string(i));
    expect_exchange(c, frame(message_dag("DONE", {})), "the loop");
}

// A loop that prints its first turn only, then runs on silently: once the PRINT has come the
// evaluation runs (an interrupt or stop that came before it would be dropped or would find no
// evaluation to cut).
constexpr const char* SILENT_LOOP = "for i do if i = 1 then print(i) fi od;";

// An interrupt byte while a loop runs: the kernel stops it (INTR, then DONE), and the server
// goes on serving.  The loop either prints on (the server waits for an answer after each PRINT
// when the interrupt comes) or is silent after its first turn (the server is inside the kernel).
TEST(KernsrvProtocol, InterruptDuringALoop) {
    struct Case {
        const char* statement;
        int printsBeforeInterrupt;
        bool silentAfter;            // nothing more comes until the interrupt
    };
    const Case cases[] = {{"for i do print(i) od;", 3, false}, {SILENT_LOOP, 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.statement);
        ProtocolClient c(kNoStatus);
        ASSERT_TRUE(c.sendOptions({"wkelvo"}));
        ASSERT_TRUE(c.request(k.statement));
        for (int i = 1; i <= k.printsBeforeInterrupt; ++i)
            expect_exchange(c, frame(message_dag("PRINT", {dag_of_int(i)})), "print " + std::to_string(i));
        if (k.silentAfter) {
            EXPECT_TRUE(c.silentFor(PROTOCOL_SILENCE_MS));
        }
        ASSERT_TRUE(c.sendException(INTERRUPT_BYTE));
        // Output made before the kernel saw the interrupt still comes, each message answered;
        // then INTR and DONE.
        std::vector<std::string> streams;
        for (int guard = 0; guard < 100000; ++guard) {
            Message m = c.next();
            ASSERT_NE(m.dag, nullptr) << c.failure();
            streams.push_back(m.stream());
            ASSERT_TRUE(c.answer());
            if (m.stream() != "PRINT") break;
        }
        ASSERT_GE(streams.size(), 1u);
        EXPECT_EQ(streams.back(), "INTR");
        expect_exchange(c, frame(message_dag("DONE", {})), "after the interrupt");
        ASSERT_TRUE(c.request("1+2;"));
        expect_exchange(c, frame(message_dag("RESULT", {dag_of_int(3)})), "1+2; after the interrupt");
        expect_exchange(c, frame(message_dag("DONE", {})), "1+2; after the interrupt");
    }
}

// The stop byte ends the server, whether it waits for a request or runs a loop: the kernel is
// stopped, the result pipe ends and the exit status is 0.
TEST(KernsrvProtocol, StopByteEndsTheServer) {
    struct Case {
        const char* name;
        const char* statement;   // null: the server waits for a request
    };
    const Case cases[] = {{"waiting for a request", nullptr}, {"running a loop", SILENT_LOOP}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ProtocolClient c(kNoStatus);
        ASSERT_TRUE(c.sendOptions({"wkelvo"}));
        ASSERT_TRUE(c.request("1+2;"));
        expect_exchange(c, frame(message_dag("RESULT", {dag_of_int(3)})), "1+2;");
        expect_exchange(c, frame(message_dag("DONE", {})), "1+2;");
        if (k.statement != nullptr) {
            ASSERT_TRUE(c.request(k.statement));
            expect_exchange(c, frame(message_dag("PRINT", {dag_of_int(1)})), "the loop's first turn");
        }
        ASSERT_TRUE(c.sendException(STOP_BYTE));
        // A loop that is stopped may still tell that it was interrupted, as one message.
        if (k.statement != nullptr && !c.resultPipeEnds()) {
            Message m = c.next();
            ASSERT_NE(m.dag, nullptr) << c.failure();
            EXPECT_EQ(m.stream(), "INTR");
            c.answer();
            EXPECT_TRUE(c.resultPipeEnds()) << c.failure();
        }
        EXPECT_EQ(c.exitStatus(), 0);
    }
}

// 10,000 statements, each a RESULT and a DONE exchange, in step to the last; the server's
// resident memory after them is what it was after the first 2,000 (within kSoakGrowthKb).
TEST(KernsrvProtocol, SoakOfTenThousandStatementsKeepsTheServerFlat) {
    constexpr int kStatements = 10000;
    constexpr int kWarmUp = 2000;
    constexpr long kSoakGrowthKb = 1024;
    ProtocolClient c(kNoStatus);
    ASSERT_TRUE(c.sendOptions({"wkelvo"}));
    const std::string done = frame(message_dag("DONE", {}));
    OwnedArea area(0, "protocol-soak");
    long warm = 0;
    for (int i = 1; i <= kStatements; ++i) {
        {
            StoragePush push(area.get());
            const std::string statement = std::to_string(i) + "+1;";
            ASSERT_TRUE(c.request(statement.c_str())) << statement;
            Message result = c.next();
            ASSERT_EQ(result.bytes, frame(message_dag("RESULT", {dag_of_int(i + 1)}))) << statement << ": " << c.failure();
            ASSERT_TRUE(c.answer()) << statement;
            Message end = c.next();
            ASSERT_EQ(end.bytes, done) << statement << ": " << c.failure();
            ASSERT_TRUE(c.answer()) << statement;
        }
        storage_free(area.get());
        if (i == kWarmUp) warm = c.residentKb();
    }
    const long last = c.residentKb();
    RecordProperty("resident_kB_after_warm_up", std::to_string(warm));
    RecordProperty("resident_kB_at_end", std::to_string(last));
    ASSERT_GT(warm, 0);
    EXPECT_LE(last - warm, kSoakGrowthKb) << "resident " << warm << " kB after " << kWarmUp << " statements, " << last
                                          << " kB after " << kStatements;
    EXPECT_TRUE(c.silentFor(0));
}

// A request that does not read whole is never evaluated, nor read on into the request after it
// (the DAG reader alone passes over an end byte as over any control byte): it ends the server
// as the end of the pipe does, so no statement gets another's results.
TEST(KernsrvProtocol, ARequestThatDoesNotReadWholeIsNeverEvaluated) {
    const std::string seven = frame(parse_text("7;"));
    const std::string sevenText = seven.substr(0, seven.size() - 1);
    const std::string onePlusTwo = std::string(1, '\x01') + frame(parse_text("1+2;"));
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"a request cut short, then a request", "\x01" + sevenText.substr(0, sevenText.size() - 1) + onePlusTwo},
        {"a request with a byte after its text, then a request", "\x01" + sevenText + "x\x01" + onePlusTwo},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ProtocolClient c(kNoStatus);
        ASSERT_TRUE(c.sendOptions({"wkelvo"}));
        ASSERT_TRUE(c.request("1;"));
        expect_exchange(c, frame(message_dag("RESULT", {dag_of_int(1)})), "the first request");
        expect_exchange(c, frame(message_dag("DONE", {})), "the first request");
        ASSERT_TRUE(c.sendBytes(r.bytes));
        EXPECT_TRUE(c.resultPipeEnds()) << "a reply came: " << c.failure();
        EXPECT_EQ(c.exitStatus(), 0);
    }
}

}  // namespace

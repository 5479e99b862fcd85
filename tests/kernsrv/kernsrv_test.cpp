// kernsrv as a process: this test plays the worksheet with its own pipes and checks the bytes
// on them, the exit status, and (through the scripted kernel's trace file) when the kernel was
// started and stopped.

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/build_paths.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"

extern char** environ;

namespace {

class Env : public ::testing::Environment {
public:
    void SetUp() override {
        storage_init_default();
        dag_init();
    }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new Env);

std::string frame(const DagWord* d) { return dag_to_text(d, DAG_WRITE_NO_VALUES) + '\x01'; }

Dag parse(const char* text) {
    Dag d = parse_text(text);
    EXPECT_NE(d, nullptr) << text;
    return d;
}

Dag reply(const char* stream, std::initializer_list<Dag> args) {
    Dag s = dag_new(args.size() + 1, DAG_EXPSEQ);
    std::size_t i = 1;
    for (Dag a : args) dag_set_op(s, i++, a);
    return dag_new2(DAG_FUNCTION, dag_name((std::string("INTERFACE_") + stream).c_str()), s);
}

std::string options(std::initializer_list<const char*> texts) {
    std::string m;
    for (const char* t : texts) {
        m += t;
        m.push_back('\0');
    }
    return m + '\x01';
}

// One kernsrv process with the worksheet's ends of its pipes.
class Server {
public:
    // transfer: the PIPES_TRANSFER_VAR value; "" = made from the pipes; null = unset.
    // withLog: the server's log (on standard error) goes to a file that waitForLog reads.
    // The parent watch runs every 50 ms instead of every 10 s, so that a test waiting for it
    // waits for the event, not for the period.
    explicit Server(const char* transfer = "", long parentPid = -1, bool withLog = false) {
        int req[2], res[2], exc[2];
        EXPECT_EQ(::pipe2(req, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(res, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(exc, O_CLOEXEC), 0);
        trace_ = "/tmp/kernsrv_test_trace_" + std::to_string(getpid()) + "_" + std::to_string(++counter_);
        ::unlink(trace_.c_str());
        char var[96];
        std::snprintf(var, sizeof var, "PIPES_TRANSFER_VAR=%08X %08X %08X %ld", unsigned(req[0]), unsigned(res[1]),
                      unsigned(exc[0]), parentPid < 0 ? long(getpid()) : parentPid);
        std::string given = transfer ? std::string("PIPES_TRANSFER_VAR=") + transfer : "";
        // The parent watch repeats its SIGTERM every period while the parent stays gone, and a
        // repeated SIGTERM ends the server hard; the period is long enough for the stop that the
        // first one starts to finish on a loaded machine.
        std::vector<std::string> vars = {std::string("KELVO_KERNEL=") + build_paths::target_file("kl_script_kernel"), "KL_SCRIPT_TRACE=" + trace_,
                                         std::string("LSAN_OPTIONS=detect_leaks=0"), "KELVO_WATCH_PERIOD_MS=1000"};
        if (withLog) {
            log_ = "/tmp/kernsrv_test_log_" + std::to_string(getpid()) + "_" + std::to_string(counter_);
            vars.push_back("KELVO_KERNSRV_LOG=1");
        }
        if (transfer && *transfer == '\0') vars.push_back(var);
        else if (transfer) vars.push_back(given);
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        for (int fd : {req[0], res[1], exc[0]}) posix_spawn_file_actions_adddup2(&fa, fd, fd);
        if (withLog) posix_spawn_file_actions_addopen(&fa, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* argv[] = {const_cast<char*>(build_paths::target_file("kernsrv")), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, build_paths::target_file("kernsrv"), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(req[0]);
        ::close(res[1]);
        ::close(exc[0]);
        request_ = req[1];
        result_ = res[0];
        exception_ = exc[1];
    }
    ~Server() {
        closeRequest();
        if (exception_ >= 0) ::close(exception_);
        if (result_ >= 0) ::close(result_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unlink(trace_.c_str());
        if (!log_.empty()) ::unlink(log_.c_str());
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(request_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void sendException(unsigned char b) { ASSERT_EQ(::write(exception_, &b, 1), 1); }
    // A write that may fail (the server may have gone): whether all bytes were taken.
    bool trySend(const std::string& bytes) {
        return ::write(request_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    pid_t pid() const { return pid_; }
    // Reads exactly n bytes (fewer when the pipe ends, or when nothing comes for a minute: a
    // reply that never comes fails the test instead of hanging it).
    std::string read(std::size_t n) {
        std::string s;
        char buf[4096];
        while (s.size() < n) {
            struct pollfd p = {result_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) break;
            ssize_t r = ::read(result_, buf, std::min(sizeof buf, n - s.size()));
            if (r <= 0) break;
            s.append(buf, std::size_t(r));
        }
        return s;
    }
    // Reads one reply frame back and answers it with `answer`, as the worksheet answers every
    // reply; the frame's bytes.
    std::string exchange(const std::string& expected, Dag answer = dag_NULL) {
        std::string got = read(expected.size());
        send(frame(answer));
        return got;
    }
    void closeRequest() {
        if (request_ >= 0) ::close(request_);
        request_ = -1;
    }
    // The exit status; waits (bounded) for the process to end.
    int exitStatus() {
        int st = 0;
        for (int i = 0; i < 1200; ++i) {
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                waited_ = true;
                if (WIFEXITED(st)) return WEXITSTATUS(st);
                return 1000 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;   // still running after a minute
    }
    // Waits (up to a minute) until the server's log holds `text`.
    bool waitForLog(const std::string& text) const {
        for (int i = 0; i < 1200; ++i) {
            std::ifstream in(log_);
            std::stringstream ss;
            ss << in.rdbuf();
            if (ss.str().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string trace() const {
        std::ifstream in(trace_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    static inline int counter_ = 0;
    pid_t pid_ = -1;
    bool waited_ = false;
    int request_ = -1, result_ = -1, exception_ = -1;
    std::string trace_;
    std::string log_;
};

TEST(Kernsrv, UnusableTransferVariableExits48) {
    struct Case {
        const char* name;
        const char* value;   // null: unset
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"three numbers", "00000003 00000004 00000005"},
        {"not numbers", "a b c d e"},
        {"trailing text", "00000003 00000004 00000005 1 x"},
        {"descriptors not open", "000003E0 000003E1 000003E2 1"},
    };
    for (const auto& c : cases) {
        Server s(c.value);
        EXPECT_EQ(s.exitStatus(), 48) << c.name;
        EXPECT_EQ(s.trace(), "") << c.name;   // no kernel started
    }
}

TEST(Kernsrv, FramesByteForByte) {
    Server s;
    s.send(options({"2", "wkelvo", "-q"}));
    int evaluations = 0;
    // Three outputs and DONE: one exchange each, in the kernel's order.
    s.send("\x01" + frame(parse("prints(a, b, c);")));
    ++evaluations;
    for (const char* v : {"a", "b", "c"}) {
        std::string printed = frame(reply("PRINT", {dag_name(v)}));
        EXPECT_EQ(s.exchange(printed), printed) << v;
    }
    std::string done = frame(reply("DONE", {}));
    EXPECT_EQ(s.exchange(done), done);

    // The answer to a reply travels back into the kernel, whatever the reply's stream.
    for (const char* stream : {"GET", "READLINE", "SET", "CALLBACK", "NEWSTREAM", "WARN", "RESULT"}) {
        s.send(std::string(1, '\0') + frame(parse((std::string("ask(") + stream + ", q);").c_str())));
        ++evaluations;
        std::string asked = frame(reply(stream, {dag_name("q")}));
        EXPECT_EQ(s.exchange(asked, dag_of_int(77)), asked) << stream;
        std::string answered = frame(reply("RESULT", {dag_of_int(77)}));
        EXPECT_EQ(s.exchange(answered), answered) << stream;
        EXPECT_EQ(s.exchange(done), done) << stream;
    }
    // Output before a query: two exchanges, the output's first.
    s.send(std::string(1, '\0') + frame(parse("pask(before, GET, prompt);")));
    ++evaluations;
    std::string printed = frame(reply("PRINT", {dag_name("before")}));
    EXPECT_EQ(s.exchange(printed), printed);
    std::string get = frame(reply("GET", {dag_name("prompt")}));
    EXPECT_EQ(s.exchange(get, dag_of_int(5)), get);
    std::string result = frame(reply("RESULT", {dag_of_int(5)}));
    EXPECT_EQ(s.exchange(result), result);
    EXPECT_EQ(s.exchange(done), done);

    s.closeRequest();
    EXPECT_EQ(s.exitStatus(), 0);
    std::string trace = "start 2\n";
    for (int i = 0; i < evaluations; ++i) trace += "evaluate\n";
    EXPECT_EQ(s.trace(), trace + "stop\n");
}

// Every request is read into an area of its own that is freed after its reply.  Names and
// strings first read with one request are used again by the later ones and by the kernel's
// replies: they must outlive the area they were read into, with their identity (a freed name
// would be read after its area was given back, which the sanitizer build reports).
TEST(Kernsrv, NamesOutliveTheRequestsThatBroughtThem) {
    Server s;
    s.send(options({"1", "wkelvo"}));
    std::string done = frame(reply("DONE", {}));
    const char* rounds[][2] = {{"first_name", "first text"}, {"second_name", "second text"}, {"first_name", "first text"}};
    for (auto& r : rounds) {
        std::string statement = std::string("prints(") + r[0] + ", first_name, \"" + r[1] + "\");";
        s.send("\x01" + frame(parse(statement.c_str())));
        for (Dag d : {dag_name(r[0]), dag_name("first_name"), dag_intern(r[1], DAG_STRING)}) {
            std::string expected = frame(reply("PRINT", {d}));
            EXPECT_EQ(s.exchange(expected), expected) << statement;
        }
        EXPECT_EQ(s.exchange(done), done) << statement;
    }
    s.closeRequest();
    EXPECT_EQ(s.exitStatus(), 0);
}

TEST(Kernsrv, FlagBytes) {
    struct Case {
        const char* name;
        unsigned char flagByte;
        int flag;
    };
    const Case cases[] = {{"0x00", 0x00, 0}, {"0x01", 0x01, 1}, {"0x31", 0x31, 1}, {"0xFE", 0xFE, 1}, {"0xFF is data too", 0xFF, 1}};
    Server s;
    s.send(options({"1", "wkelvo"}));
    std::string done = frame(reply("DONE", {}));
    for (const auto& c : cases) {
        s.send(std::string(1, char(c.flagByte)) + frame(parse("flag();")));
        std::string expected = frame(reply("RESULT", {dag_of_int(c.flag)}));
        EXPECT_EQ(s.exchange(expected), expected) << c.name;
        EXPECT_EQ(s.exchange(done), done) << c.name;
    }
}

// A request may reach the server in any number of reads: byte by byte, or with the answer to
// the DONE before it in the same read.  A request cut short by the end of the pipe is not
// evaluated.
TEST(Kernsrv, RequestsWhateverTheReadsCut) {
    Server s;
    s.send(options({"1", "wkelvo"}));
    std::string done = frame(reply("DONE", {}));
    std::string first = "\x01" + frame(parse("pr(one, 1);"));
    for (char c : first) s.send(std::string(1, c));
    std::string printed = frame(reply("PRINT", {dag_name("one")}));
    EXPECT_EQ(s.exchange(printed), printed);
    std::string one = frame(reply("RESULT", {dag_of_int(1)}));
    EXPECT_EQ(s.exchange(one), one);
    EXPECT_EQ(s.read(done.size()), done);

    // The answer to a DONE and the next request, or only its start, in one write.
    std::string second = "\x01" + frame(parse("flag();"));
    std::string third = std::string(1, '\0') + frame(parse("flag();"));
    s.send(frame(dag_NULL) + second);
    EXPECT_EQ(s.exchange(one), one);
    EXPECT_EQ(s.read(done.size()), done);
    s.send(frame(dag_NULL) + third.substr(0, 3));
    s.send(third.substr(3));
    std::string zero = frame(reply("RESULT", {dag_of_int(0)}));
    EXPECT_EQ(s.exchange(zero), zero);
    EXPECT_EQ(s.exchange(done), done);

    std::string cut = "\x01" + frame(parse("flag();"));
    s.send(cut.substr(0, cut.size() / 2));
    s.closeRequest();
    EXPECT_EQ(s.exitStatus(), 0);
    EXPECT_EQ(s.trace(), "start 1\nevaluate\nevaluate\nevaluate\nstop\n");
}

// The worksheet sends the answer to a DONE together with its next request, so an answer that
// does not read whole would run on into the request behind it: it ends the request loop
// instead, and nothing after it is evaluated.
TEST(Kernsrv, AnAnswerThatDoesNotReadWholeEndsTheLoop) {
    const std::string answer = frame(dag_intern("an answer of some length", DAG_STRING));
    std::string wrongEnd = answer;
    wrongEnd.back() = '\x02';
    struct Case {
        const char* name;
        std::string answer;
    };
    const Case cases[] = {
        {"text cut short by an end byte", answer.substr(0, answer.size() / 2) + "\x01"},
        {"another byte in place of the end byte", wrongEnd},
    };
    for (const Case& c : cases) {
        Server s;
        s.send(options({"1", "wkelvo"}));
        s.send("\x01" + frame(parse("ask(GET, q);")));
        std::string asked = frame(reply("GET", {dag_name("q")}));
        EXPECT_EQ(s.read(asked.size()), asked) << c.name;
        s.send(c.answer + "\x01" + frame(parse("flag();")));
        // The server ends although the request pipe stays open: its loop has ended.
        EXPECT_EQ(s.exitStatus(), 0) << c.name;
        EXPECT_EQ(s.read(1), "") << c.name << ": a reply after the answer";
        EXPECT_EQ(s.trace(), "start 1\nevaluate\nstop\n") << c.name;
    }
}

TEST(Kernsrv, WrongEndByteEndsTheLoop) {
    Server s;
    s.send(options({"1", "wkelvo"}));
    std::string bad = "\x01" + frame(parse("flag();"));
    bad.back() = '\x02';
    s.send(bad);
    EXPECT_EQ(s.exitStatus(), 0);
    EXPECT_EQ(s.trace(), "start 1\nstop\n");
}

TEST(Kernsrv, OptionsNotReceivedMeansNoKernel) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"pipe ends at once", ""},
        {"wrong end byte", std::string("1\0wkelvo\0\x02", 10)},
        {"count promises more", std::string("3\0wkelvo\0", 9)},
        {"text without NUL within 2048 bytes", std::string("1\0", 2) + std::string(2100, 'w')},
    };
    for (const auto& c : cases) {
        Server s;
        s.send(c.bytes);
        s.closeRequest();
        EXPECT_EQ(s.exitStatus(), 3) << c.name;
        EXPECT_EQ(s.trace(), "") << c.name;
    }
}

TEST(Kernsrv, KernelStartFailureExits2) {
    Server s;
    s.send(options({"3", "wkelvo", "-T", "fail:no library"}));
    EXPECT_EQ(s.exitStatus(), 2);
    EXPECT_EQ(s.trace(), "start 3\nstop\n");
}

TEST(Kernsrv, InterruptWhileIdleHasNoEffect) {
    Server s("", -1, true);
    s.send(options({"1", "wkelvo"}));
    s.sendException('1');
    // The server has handled the interrupt before the request is sent (on a loaded machine a
    // fixed pause was not always enough, and the late interrupt stopped the evaluation).
    ASSERT_TRUE(s.waitForLog("interrupt requested"));
    s.send("\x01" + frame(parse("spin(30);")));
    std::string expected = frame(reply("RESULT", {dag_of_int(30)}));
    EXPECT_EQ(s.exchange(expected), expected);
}

TEST(Kernsrv, InterruptDuringEvaluation) {
    Server s;
    s.send(options({"1", "wkelvo"}));
    s.send("\x01" + frame(parse("spinp(600000);")));
    // Once the first reply is here the evaluation runs: the interrupt cannot arrive too early.
    std::string spinning = frame(reply("PRINT", {dag_intern("spinning", DAG_STRING)}));
    EXPECT_EQ(s.exchange(spinning), spinning);
    s.sendException('1');
    std::string intr = frame(reply("INTR", {}));
    EXPECT_EQ(s.exchange(intr), intr);
    std::string done = frame(reply("DONE", {}));
    EXPECT_EQ(s.exchange(done), done);
}

TEST(Kernsrv, StopDuringEvaluationStopsKernelAfterwardsAndExits) {
    Server s;
    s.send(options({"1", "wkelvo"}));
    s.send("\x01" + frame(parse("spinp(600000);")));
    std::string spinning = frame(reply("PRINT", {dag_intern("spinning", DAG_STRING)}));
    EXPECT_EQ(s.exchange(spinning), spinning);
    s.sendException(0x00);
    // The evaluation is interrupted first; the kernel is stopped only after it returned (the
    // scripted kernel aborts otherwise).
    std::string intr = frame(reply("INTR", {}));
    EXPECT_EQ(s.read(intr.size()), intr);
    EXPECT_EQ(s.exitStatus(), 0);
    EXPECT_EQ(s.trace(), "start 1\nevaluate\nstop\n");
}

TEST(Kernsrv, StopWhileWaitingForRequest) {
    Server s;
    s.send(options({"1", "wkelvo"}));
    s.sendException(0x00);
    EXPECT_EQ(s.exitStatus(), 0);
    EXPECT_EQ(s.trace(), "start 1\nstop\n");
}

// A stop may come at any moment of a run of statements: while the server reads a request,
// between its look at the stop flag and its read, while the kernel evaluates, or while it
// writes.  However it falls, the server stops the kernel and ends, and never waits on in a read
// of the request pipe (which this test keeps open).  SIGTERM from outside lands on whichever
// thread of the server the system picks; the stop byte raises it on the exception thread.
TEST(Kernsrv, StopRacingAStreamOfStatementsAlwaysEndsTheServer) {
    ::signal(SIGPIPE, SIG_IGN);   // the statements' writes fail once the server has gone
    struct Case {
        const char* name;
        int delayUs;        // from the first answer to the stop
        bool stopByte;      // the worksheet's stop byte instead of SIGTERM from outside
    };
    std::vector<Case> cases = {{"stop byte", 0, true}};
    for (int delayUs : {0, 30, 100, 300, 1000, 3000, 10000})
        for (int repeat = 0; repeat < 4; ++repeat) cases.push_back({"SIGTERM", delayUs + repeat * 7, false});
    const std::string statement = "\x01" + frame(parse("flag();"));
    const std::string result = frame(reply("RESULT", {dag_of_int(1)}));
    const std::string done = frame(reply("DONE", {}));
    const std::string answer = frame(dag_NULL);
    for (const auto& c : cases) {
        const std::string name = std::string(c.name) + " after " + std::to_string(c.delayUs) + " us";
        Server s;
        s.send(options({"1", "wkelvo"}));
        std::atomic<int> results{0};    // statements whose RESULT came
        std::atomic<int> answered{0};   // statements whose two exchanges were made in full
        std::thread worksheet([&] {
            while (s.trySend(statement) && s.read(result.size()) == result) {
                ++results;
                if (!s.trySend(answer) || s.read(done.size()) != done || !s.trySend(answer)) break;
                ++answered;
            }
        });
        // The server is up (its handlers installed, the kernel started) once it has answered.
        for (int i = 0; i < 60000 && answered == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(answered.load(), 0) << name;
        std::this_thread::sleep_for(std::chrono::microseconds(c.delayUs));
        if (c.stopByte) s.sendException(0x00);
        else ::kill(s.pid(), SIGTERM);
        EXPECT_EQ(s.exitStatus(), 0) << name;
        worksheet.join();
        std::string evaluations;
        for (int i = 0; i < results.load(); ++i) evaluations += "evaluate\n";
        // Every statement evaluated sent its RESULT, the kernel stopped after the last, and only
        // the last may have been cut short by the stop (waiting for an answer, the server is
        // woken too).
        EXPECT_EQ(s.trace(), "start 1\n" + evaluations + "stop\n") << name;
        EXPECT_GE(answered.load(), results.load() - 1) << name;
    }
}

// A stop that lands just after the server read a long request, before the evaluation went
// busy, still interrupts it: the evaluation's first poll sees the stop, and the server ends at
// once with status 0 rather than after its grace period with status 3.
TEST(Kernsrv, StopJustAfterALongRequestEndsTheServer) {
    const std::string ready = frame(reply("RESULT", {dag_of_int(1)}));
    for (int delayUs : {0, 20, 50, 100, 200, 500})
        for (int repeat = 0; repeat < 3; ++repeat) {
            const std::string name = std::to_string(delayUs) + " us, run " + std::to_string(repeat);
            Server s;
            s.send(options({"1", "wkelvo"}));
            s.send("\x01" + frame(parse("flag();")));
            ASSERT_EQ(s.read(ready.size()), ready) << name;
            s.send(frame(dag_NULL));
            const std::string done = frame(reply("DONE", {}));
            ASSERT_EQ(s.read(done.size()), done) << name;
            s.send(frame(dag_NULL));
            s.send("\x01" + frame(parse("spin(120000);")));
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            ::kill(s.pid(), SIGTERM);
            EXPECT_EQ(s.exitStatus(), 0) << name;
        }
}

TEST(Kernsrv, EndsWhenParentHasGone) {
    // A parent that is already gone: the watch notices within one period and the server ends
    // although its request pipe stays open.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    Server s("", long(child));
    s.send(options({"1", "wkelvo"}));
    EXPECT_EQ(s.exitStatus(), 0);
    EXPECT_EQ(s.trace(), "start 1\nstop\n");
}

}  // namespace

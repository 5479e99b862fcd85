// The worksheet's end of the pipe link: bytes at the pipe (against an echoing stand-in server),
// start failures, and whole conversations with a real kernsrv process over the scripted
// stand-in kernel and over the real kernel library.

#include "kernel_link/KL_PipeServer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel_link/KKernelSession.h"
#include "kl_test_util.h"
#include "tests/support/build_paths.h"

namespace {

KL_ConnectInfo pipe_info(const std::string& command, std::initializer_list<const char*> words) {
    KL_ConnectInfo info(KL_TRANSPORT_PIPES, command.c_str());
    std::vector<const char*> v(words);
    info.args = KL_ArgList(int(v.size()), v.data());
    return info;
}

// Reads n bytes back from the link.
std::string read_back(KL_PipeServer& link, std::size_t n) {
    std::string s;
    while (s.size() < n) {
        int c = link.readByte();
        if (c < 0) break;
        s.push_back(char(c));
    }
    return s;
}

TEST(KLPipeServerBytes, OptionsRequestAndInterruptAtThePipe) {
    std::string record = kl_temp_name("exc");
    {
        KL_PipeServer link(pipe_info(std::string(build_paths::target_file("kl_echo_server")) + " " + record, {"wkelvo", "-q", "doc.kws", "-b", "lib"}));
        ASSERT_EQ(link.state(), KL_IDLE) << link.errorText();
        ASSERT_EQ(link.sendArguments(), 0);
        std::string options = kl_options_message({"4", "wkelvo", "-q", "-b", "lib"});
        EXPECT_EQ(read_back(link, options.size()), options);

        Dag stmt = kl_parse("f(x, \"s\");");
        ASSERT_EQ(link.startEvaluation(stmt, 1), 0);
        std::string request = "\x01" + kl_frame(stmt);
        EXPECT_EQ(read_back(link, request.size()), request);
        ASSERT_EQ(link.startEvaluation(stmt, 0), 0);
        request = std::string(1, '\0') + kl_frame(stmt);
        EXPECT_EQ(read_back(link, request.size()), request);

        // The echo makes the request look like a reply: poll sees it waiting.
        ASSERT_EQ(link.startEvaluation(dag_of_int(5), 0), 0);
        EXPECT_EQ(link.readByte(), 0);   // the flag byte
        for (int i = 0; i < 1000 && link.poll() != KL_RESULT_READY; ++i) usleep(10000);
        ASSERT_EQ(link.state(), KL_RESULT_READY);
        Dag r = link.getResult(0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(kl_printed(r), "5");

        EXPECT_EQ(link.interrupt(), 0);
        EXPECT_EQ(link.interrupt(), 0);
    }
    // The destructor's stop byte follows the two interrupt bytes.
    ASSERT_TRUE(kl_wait_for_file(record));
    EXPECT_EQ(kl_read_file(record), "31 31 00 ");
    ::unlink(record.c_str());
}

TEST(KLPipeServerBytes, LongRequestArrivesWhole) {
    std::string record = kl_temp_name("exc");
    KL_PipeServer link(pipe_info(std::string(build_paths::target_file("kl_echo_server")) + " " + record, {"wkelvo"}));
    Dag big = dag_intern(std::string(9000, 'y').c_str(), DAG_STRING);
    ASSERT_EQ(link.startEvaluation(big, 1), 0);
    std::string request = "\x01" + kl_frame(big);
    EXPECT_EQ(read_back(link, request.size()), request);
}

// Waits (bounded) until bytes wait on the result pipe or in the link's buffer.
bool wait_for_bytes(KL_PipeServer& link) {
    for (int i = 0; i < 6000; ++i) {
        if (link.getServerStatus() != 0) return true;
        usleep(10000);
    }
    return false;
}

// Replies come back as the echoing stand-in server returns our raw writes.  A request makes the
// link busy; its echo is read off first.
class EchoedReplies : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = kl_temp_name("exc");
        link_ = std::make_unique<KL_PipeServer>(pipe_info(std::string(build_paths::target_file("kl_echo_server")) + " " + record_, {"wkelvo"}));
        ASSERT_EQ(link_->state(), KL_IDLE) << link_->errorText();
        ASSERT_EQ(link_->startEvaluation(dag_of_int(1), 0), 0);
        std::string request = std::string(1, '\0') + kl_frame(dag_of_int(1));
        ASSERT_EQ(read_back(*link_, request.size()), request);
    }
    void TearDown() override {
        link_.reset();
        // The server writes its record when it ends on its own (not when it was killed).
        if (!killed_) kl_wait_for_file(record_);
        ::unlink(record_.c_str());
    }
    void echo(const std::string& bytes) {
        ASSERT_EQ(link_->writeRaw(reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size())),
                  long(bytes.size()));
    }
    std::string record_;
    std::unique_ptr<KL_PipeServer> link_;
    bool killed_ = false;
};

// Several replies in one read, a reply whose start shares a read with the one before, and a
// reply longer than the link's buffer (read in many pieces): each comes out whole and in order,
// and a reply held in the buffer counts as waiting although the pipe is empty.  (A server never
// sends a reply before the answer to the one before; the echo does, which tests the reader.)
TEST_F(EchoedReplies, RepliesWhateverTheReadsCut) {
    std::string longText(3000, 'z');   // more than the buffer: its frame needs several reads
    Dag replies[] = {
        kl_reply("PRINT", {dag_name("a")}),
        kl_reply("PRINT", {dag_intern(std::string(1500, 'p').c_str(), DAG_STRING)}),
        kl_reply("PRINT", {dag_intern(std::string(1500, 'q').c_str(), DAG_STRING)}),
        kl_reply("RESULT", {dag_intern(longText.c_str(), DAG_STRING)}),
        kl_reply("DONE", {}),
    };
    std::string bytes;
    for (Dag r : replies) bytes += kl_frame(r);
    echo(bytes);
    ASSERT_TRUE(wait_for_bytes(*link_));
    for (Dag r : replies) {
        ASSERT_EQ(link_->poll(), KL_RESULT_READY);
        Dag got = link_->getResult(0);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(kl_frame(got), kl_frame(r));
        // Every reply is answered, DONE too (the answers' echoes come after all the replies).
        EXPECT_EQ(link_->sendReply(dag_NULL), dag_NULL);
        // Later replies of this one write may still be on their way back from the echo.
        if (link_->state() == KL_BUSY) wait_for_bytes(*link_);
    }
    EXPECT_EQ(link_->state(), KL_IDLE);
    std::string answers;
    for (std::size_t i = 0; i < std::size(replies); ++i) answers += kl_frame(dag_NULL);
    std::string marker = kl_frame(dag_of_int(99));
    echo(marker);
    EXPECT_EQ(read_back(*link_, answers.size() + marker.size()), answers + marker);
}

// Every reply gets the answer written, as one frame, whatever its stream: the server waits for
// one after each.  An answer of null, or one that cannot be encoded, goes as NULL.
TEST_F(EchoedReplies, AnswerWrittenForEveryReply) {
    Dag tooDeep = dag_of_int(1);
    for (int i = 0; i < 10001; ++i) tooDeep = dag_new1(DAG_LIST, dag_new1(DAG_EXPSEQ, tooDeep));
    struct Row {
        const char* name;
        Dag reply;
        Dag answer;
        Dag written;
    };
    const Row rows[] = {
        {"GET", kl_reply("GET", {dag_name("prompt")}), dag_of_int(5), dag_of_int(5)},
        {"READLINE", kl_reply("READLINE", {dag_name("q")}), dag_intern("text", DAG_STRING), nullptr},
        {"an unknown stream", kl_reply("NEWSTREAM", {}), dag_of_int(5), nullptr},
        {"RESULT", kl_reply("RESULT", {dag_of_int(1)}), dag_NULL, nullptr},
        {"PRINT", kl_reply("PRINT", {dag_name("x")}), dag_NULL, nullptr},
        {"WARN", kl_reply("WARN", {dag_of_int(1)}), dag_of_int(6), nullptr},
        {"PLOT", kl_reply("PLOT", {}), dag_NULL, nullptr},
        {"no wrapper", dag_of_int(7), dag_NULL, nullptr},
        {"null answer", kl_reply("RESULT", {dag_of_int(2)}), nullptr, dag_NULL},
        {"answer too deep to encode", kl_reply("RESULT", {dag_of_int(3)}), tooDeep, dag_NULL},
        {"DONE", kl_reply("DONE", {}), dag_NULL, nullptr},
    };
    for (const Row& row : rows) {
        echo(kl_frame(row.reply));
        Dag got = link_->getResult(1);
        ASSERT_NE(got, nullptr) << row.name;
        Dag written = row.written != nullptr ? row.written : row.answer;
        Dag sent = link_->sendReply(row.answer);
        ASSERT_NE(sent, nullptr) << row.name;
        EXPECT_EQ(kl_frame(sent), kl_frame(written)) << row.name;
        // The answer is on the pipe before anything written after it.
        std::string marker = kl_frame(dag_of_int(99));
        echo(marker);
        std::string expected = kl_frame(written) + marker;
        EXPECT_EQ(read_back(*link_, expected.size()), expected) << row.name;
    }
    EXPECT_EQ(link_->state(), KL_IDLE);
}

// A server speaks only while a statement runs.  A reply that comes while none runs belongs to
// no statement, and read as the next statement's it would put one statement's results under
// another: the link ends with a message instead.  So does a reply cut short before its end
// byte, rather than be read on into the reply after it.
TEST_F(EchoedReplies, AReplyThatBelongsToNoStatementEndsTheLink) {
    echo(kl_frame(kl_reply("DONE", {})));
    ASSERT_NE(link_->getResult(1), nullptr);
    ASSERT_EQ(link_->state(), KL_IDLE);
    ASSERT_EQ(link_->sendReply(dag_NULL), dag_NULL);
    // The statement is over; a reply comes all the same (after the DONE's answer, which was
    // held and leaves with the next write).
    echo(kl_frame(kl_reply("RESULT", {dag_of_int(5)})));
    const std::string answer = kl_frame(dag_NULL);
    ASSERT_EQ(read_back(*link_, answer.size()), answer);
    ASSERT_TRUE(wait_for_bytes(*link_));
    EXPECT_EQ(link_->state(), KL_DEAD);
    EXPECT_NE(std::string(link_->errorText()).find("while no statement was running"), std::string::npos) << link_->errorText();
}

TEST_F(EchoedReplies, AReplyCutShortEndsTheLink) {
    const std::string result = kl_frame(kl_reply("RESULT", {dag_intern("a result", DAG_STRING)}));
    echo(result.substr(0, result.size() / 2) + "\x01" + kl_frame(kl_reply("DONE", {})));
    EXPECT_EQ(link_->getResult(1), nullptr);
    EXPECT_EQ(link_->state(), KL_DEAD);
    EXPECT_NE(std::string(link_->errorText()).find("cannot be read"), std::string::npos) << link_->errorText();
}

// The server goes away with half a reply sent: the read returns, the link is dead, and the
// reason is the server's end, not a hang or a reply made of the half.
TEST_F(EchoedReplies, ServerGoneMidReply) {
    std::string whole = kl_frame(kl_reply("RESULT", {dag_intern(std::string(100, 'r').c_str(), DAG_STRING)}));
    echo(whole.substr(0, whole.size() / 2));
    ASSERT_TRUE(wait_for_bytes(*link_));
    ASSERT_EQ(::kill(link_->serverPid(), SIGKILL), 0);
    killed_ = true;
    EXPECT_EQ(link_->getResult(1), nullptr);
    EXPECT_EQ(link_->state(), KL_DEAD);
    std::string text = link_->errorText();
    EXPECT_NE(text.find("killed by signal 9"), std::string::npos) << text;
    EXPECT_EQ(link_->sendReply(dag_NULL), nullptr);
}

TEST(KLPipeServerFailures, ServerThatCannotStart) {
    KL_PipeServer link(pipe_info("/nonexistent/kernsrv -x", {"wkelvo"}));
    EXPECT_EQ(link.state(), KL_DEAD);
    EXPECT_EQ(link.errorCode(), KL_ERR_START);
    std::string text = link.errorText();
    EXPECT_NE(text.find("/nonexistent/kernsrv"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;
    EXPECT_EQ(link.startEvaluation(dag_NULL, 1), 1);
    EXPECT_EQ(link.getResult(1), nullptr);
}

TEST(KLPipeServerFailures, NoCommandFailsAtFirstUse) {
    KL_ConnectInfo info(KL_TRANSPORT_PIPES, nullptr);
    KL_PipeServer link(info);
    EXPECT_EQ(link.state(), KL_IDLE);
    EXPECT_EQ(link.sendArguments(), -1);
    EXPECT_EQ(link.state(), KL_DEAD);
    EXPECT_EQ(link.errorCode(), KL_ERR_START);
    EXPECT_STRNE(link.errorText(), "no error information available");
}

TEST(KLPipeServerFailures, CommandLineSplitting) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"kernsrv", {"kernsrv"}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"/opt/my dir/kernsrv\" -x", {"/opt/my dir/kernsrv", "-x"}},
        {"a\\ b \"\"", {"a b", ""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kl_split_command_line(c.in), c.out) << c.in;
}

#ifdef KL_HAVE_KERNSRV

// Waits (bounded) until the process has ended and not yet been reaped (its main thread, at
// least: the others may still be ending).
bool zombie(pid_t pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 1200; ++i) {
        std::string text = kl_read_file(stat);
        std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A conversation with a real kernsrv; `kernel` is the kernel library it loads.
class KernsrvLink : public ::testing::Test {
protected:
    // With `log`, the server writes its log (its standard error) to that file.
    std::unique_ptr<KL_PipeServer> start(const char* kernel, std::initializer_list<const char*> words,
                                         const std::string& log = "") {
        ::setenv("KELVO_KERNEL", kernel, 1);
        int savedError = -1;
        if (!log.empty()) {
            ::setenv("KELVO_KERNSRV_LOG", "1", 1);
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            EXPECT_GE(fd, 0);
            savedError = ::dup(2);
            ::dup2(fd, 2);
            ::close(fd);
        }
        auto link = std::make_unique<KL_PipeServer>(pipe_info(build_paths::target_file("kernsrv"), words));
        if (savedError >= 0) {
            ::dup2(savedError, 2);
            ::close(savedError);
            ::unsetenv("KELVO_KERNSRV_LOG");
        }
        ::unsetenv("KELVO_KERNEL");
        EXPECT_EQ(link->state(), KL_IDLE) << link->errorText();
        EXPECT_EQ(link->sendArguments(), 0);
        return link;
    }
    // Sends a statement and answers every reply with `answer` until DONE (or failure); the
    // streams and printed values seen.
    std::vector<std::string> run(KL_PipeServer& link, const char* text, Dag answer = nullptr) {
        std::vector<std::string> seen;
        if (link.startEvaluation(kl_parse(text), 1) != 0) return {"<failed>"};
        for (int guard = 0; guard < 100; ++guard) {
            Dag r = link.getResult(1);
            if (r == nullptr) {
                seen.push_back("<null>");
                break;
            }
            seen.push_back(std::string(dag_text(dag_op(r, 1))).substr(10) + ":" + kl_printed(dag_op(r, 2)));
            link.sendReply(answer ? answer : dag_NULL);
            if (link.state() == KL_IDLE) break;
        }
        return seen;
    }
};

TEST_F(KernsrvLink, RoundTripsInOrder) {
    auto link = start(build_paths::target_file("kl_script_kernel"), {"wkelvo", "-q"});
    EXPECT_EQ(run(*link, "prints(a, b, c);"),
              (std::vector<std::string>{"PRINT:a", "PRINT:b", "PRINT:c", "DONE:"}));
    EXPECT_EQ(link->state(), KL_IDLE);
    EXPECT_EQ(run(*link, "ask(GET, prompt);", dag_intern("> ", DAG_STRING)),
              (std::vector<std::string>{"GET:prompt", "RESULT:\"> \"", "DONE:"}));   // our answer
    EXPECT_EQ(run(*link, "args();"),
              (std::vector<std::string>{"RESULT:[\"wkelvo\", \"-q\"]", "DONE:"}));
    EXPECT_EQ(run(*link, "bytes();"), (std::vector<std::string>{"RESULT:\"\x01\x80\xFF\"", "DONE:"}));
    EXPECT_EQ(run(*link, "big(6000);")[0].size(), std::string("RESULT:\"\"").size() + 6000);
}

TEST_F(KernsrvLink, InterruptDuringLongEvaluation) {
    std::string log = kl_temp_name("kernsrv_log");
    auto link = start(build_paths::target_file("kl_script_kernel"), {"wkelvo"}, log);
    // An interrupt while the server waits for a request changes nothing.  The request goes
    // once the server has handled the interrupt: on a loaded machine it could otherwise still
    // be on its way when the evaluation starts.
    EXPECT_EQ(link->interrupt(), 0);
    bool handled = false;
    for (int i = 0; i < 1200 && !handled; ++i) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        handled = text.str().find("interrupt requested") != std::string::npos;
        if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::unlink(log.c_str());
    ASSERT_TRUE(handled);
    EXPECT_EQ(run(*link, "spin(20);"), (std::vector<std::string>{"RESULT:20", "DONE:"}));

    ASSERT_EQ(link->startEvaluation(kl_parse("spinp(600000);"), 1), 0);
    Dag r = link->getResult(1);   // the evaluation runs once its first reply is here
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(dag_text(dag_op(r, 1)), "INTERFACE_PRINT");
    link->sendReply(dag_NULL);    // answered: the kernel goes on spinning
    EXPECT_EQ(link->interrupt(), 0);
    r = link->getResult(1);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(dag_text(dag_op(r, 1)), "INTERFACE_INTR");
    link->sendReply(dag_NULL);
    r = link->getResult(1);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(KL_Link::isDoneReply(r));
    link->sendReply(dag_NULL);
    EXPECT_EQ(link->state(), KL_IDLE);
    EXPECT_EQ(run(*link, "spin(3);"), (std::vector<std::string>{"RESULT:3", "DONE:"}));
}

// A statement's DONE is answered in the same write as the next request: the answer is held by
// the link until then, and the server, waiting for it, reads both at once.  Row after row on one
// server: statements, an error in the middle, interrupts between and during statements, and
// the server killed between two statements, which the next statement reports.
TEST_F(KernsrvLink, DoneAnsweredWithTheNextRequest) {
    enum class Before { kNothing, kInterrupt, kKill };
    struct Row {
        const char* name;
        Before before;
        const char* statement;
        bool interruptAfterFirstReply;
        // "<lost>": the statement could not be sent, or its first reply could not be read (a
        // server that has just been killed may still take the request into its pipe).
        std::vector<std::string> replies;
    };
    const Row rows[] = {
        {"first statement", Before::kNothing, "spin(3);", false, {"RESULT:3", "DONE:"}},
        {"statement after a held answer", Before::kNothing, "prints(a, b);", false, {"PRINT:a", "PRINT:b", "DONE:"}},
        {"an error", Before::kNothing, "fail(broken);", false, {"ERROR:broken", "DONE:"}},
        {"statement after the error", Before::kNothing, "pr(one, 1);", false, {"PRINT:one", "RESULT:1", "DONE:"}},
        {"interrupt between statements changes nothing", Before::kInterrupt, "spin(20);", false, {"RESULT:20", "DONE:"}},
        {"interrupt during a statement", Before::kNothing, "spinp(600000);", true, {"PRINT:\"spinning\"", "INTR:", "DONE:"}},
        {"statement after the interrupted one", Before::kNothing, "spin(2);", false, {"RESULT:2", "DONE:"}},
        {"server killed between statements", Before::kKill, "spin(1);", false, {"<lost>"}},
    };
    std::string log = kl_temp_name("kernsrv_log");
    auto link = start(build_paths::target_file("kl_script_kernel"), {"wkelvo"}, log);
    const std::string heldNull = kl_frame(dag_NULL);
    int interruptsLogged = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.before == Before::kInterrupt) {
            ASSERT_EQ(link->interrupt(), 0);
            // The request goes once the server has taken the interrupt (it waits for the held
            // answer meanwhile): on a loaded machine it could otherwise come later.
            ++interruptsLogged;
            bool handled = false;
            for (int i = 0; i < 1200 && !handled; ++i) {
                std::string text = kl_read_file(log);
                std::size_t at = 0;
                int seen = 0;
                while ((at = text.find("interrupt requested", at)) != std::string::npos) ++seen, ++at;
                handled = seen >= interruptsLogged;
                if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_TRUE(handled);
        } else if (row.before == Before::kKill) {
            ASSERT_EQ(::kill(link->serverPid(), SIGKILL), 0);
            ASSERT_TRUE(zombie(link->serverPid()));
        }
        std::vector<std::string> seen;
        if (link->startEvaluation(kl_parse(row.statement), 1) != 0) {
            seen.push_back("<lost>");
        } else {
            // The held answer left with the request.
            EXPECT_EQ(link->heldAnswer(), "");
            for (int guard = 0; guard < 100; ++guard) {
                Dag r = link->getResult(1);
                if (r == nullptr) {
                    seen.push_back("<lost>");
                    break;
                }
                seen.push_back(std::string(dag_text(dag_op(r, 1))).substr(10) + ":" + kl_printed(dag_op(r, 2)));
                ASSERT_NE(link->sendReply(dag_NULL), nullptr);
                if (row.interruptAfterFirstReply && seen.size() == 1) {
                    ++interruptsLogged;
                    EXPECT_EQ(link->interrupt(), 0);
                }
                if (link->state() == KL_IDLE) break;
            }
        }
        EXPECT_EQ(seen, row.replies);
        if (row.replies.back() == "DONE:") {
            // The DONE's answer is held, not written: the server still waits for it.
            EXPECT_EQ(link->state(), KL_IDLE);
            EXPECT_EQ(link->heldAnswer(), heldNull);
        } else {
            EXPECT_EQ(link->state(), KL_DEAD);
            std::string text = link->errorText();
            EXPECT_NE(text.find("killed by signal 9"), std::string::npos) << text;
        }
    }
    ::unlink(log.c_str());
}

TEST_F(KernsrvLink, ServerKilledMidEvaluation) {
    auto link = start(build_paths::target_file("kl_script_kernel"), {"wkelvo"});
    ASSERT_EQ(link->startEvaluation(kl_parse("spin(600000);"), 1), 0);
    ASSERT_EQ(::kill(link->serverPid(), SIGKILL), 0);
    EXPECT_EQ(link->getResult(1), nullptr);   // returns: no hang
    EXPECT_EQ(link->state(), KL_DEAD);
    EXPECT_EQ(link->errorCode(), KL_ERR_OS);
    std::string text = link->errorText();
    EXPECT_NE(text.find("killed by signal 9"), std::string::npos) << text;
    EXPECT_EQ(link->startEvaluation(dag_NULL, 1), 1);
}

TEST_F(KernsrvLink, ServerEndsBetweenRequests) {
    auto link = start(build_paths::target_file("kl_script_kernel"), {"wkelvo"});
    EXPECT_EQ(run(*link, "die();"), (std::vector<std::string>{"<null>"}));
    EXPECT_EQ(link->state(), KL_DEAD);
    EXPECT_STRNE(link->errorText(), "no error information available");
    EXPECT_NE(std::string(link->errorText()).find("exit status 9"), std::string::npos) << link->errorText();
}

TEST_F(KernsrvLink, KernelStartFailure) {
    auto link = start(build_paths::target_file("kl_script_kernel"), {"wkelvo", "-T", "fail:broken library"});
    // The server ends; the link learns it at its next operation.
    EXPECT_EQ(run(*link, "1;"), (std::vector<std::string>{"<null>"}));
    EXPECT_EQ(link->state(), KL_DEAD);
    EXPECT_EQ(link->errorCode(), KL_ERR_INIT);
    EXPECT_NE(std::string(link->errorText()).find("initialization encountered errors"), std::string::npos);
}

TEST_F(KernsrvLink, QuietEvaluationOverThePipe) {
    auto session = std::make_shared<KKernelSession>(start(build_paths::target_file("kl_script_kernel"), {"wkelvo"}).release());
    QuietEvaluator q(nullptr, session);
    EXPECT_EQ(q.linkType(), KL_LINK_SERVER);
    Dag v = q.evaluateString("prints(a, b);");
    EXPECT_EQ(kl_printed(v), "b");
    EXPECT_TRUE(q.done());
    EXPECT_EQ(kl_printed(q.evaluateString("ask(GET, prompt);")), "`> `");   // the session's settings
    EXPECT_EQ(session->link->state(), KL_IDLE);
}

TEST_F(KernsrvLink, QuietEvaluationStopsWhenTheLinkDies) {
    auto session = std::make_shared<KKernelSession>(start(build_paths::target_file("kl_script_kernel"), {"wkelvo"}).release());
    QuietEvaluator q(nullptr, session);
    EXPECT_EQ(q.evaluateString("die();"), nullptr);
    EXPECT_FALSE(q.done());
    EXPECT_EQ(session->link->state(), KL_DEAD);
    EXPECT_EQ(q.evaluateString("1;"), nullptr);   // no wait on a dead link
}

#ifdef KL_HAVE_REAL_KERNEL
TEST_F(KernsrvLink, RealKernelOnePlusTwo) {
    auto link = start(build_paths::target_file("platform_kernel"), {"wkelvo"});
    EXPECT_EQ(run(*link, "1+2;"), (std::vector<std::string>{"RESULT:3", "DONE:"}));
    run(*link, "x := 5;");
    EXPECT_EQ(run(*link, "x^2;"), (std::vector<std::string>{"RESULT:25", "DONE:"}));   // state kept
}
#endif

#endif  // KL_HAVE_KERNSRV

}  // namespace

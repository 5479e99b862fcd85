// The in-process link over the scripted stand-in kernel, and end to end over the real kernel
// library.

#include "kernel_link/KL_Direct.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_link/kl_preload.h"
#include "kl_test_util.h"
#include "tests/support/build_paths.h"

namespace {

struct Recorder {
    std::vector<std::string> streams;
    std::vector<std::string> values;
    KL_Direct* link = nullptr;
    int idleCalls = 0;
    int interruptAtIdle = -1;        // call interrupt() twice on this idle call
    std::vector<int> interruptResults;
};

Dag record(void* data, Dag reply) {
    auto* r = static_cast<Recorder*>(data);
    std::string name = dag_text(dag_op(reply, 1));
    r->streams.push_back(name.substr(10));
    r->values.push_back(kl_printed(dag_op(reply, 2)));
    return dag_of_int(42);
}

void idle(void* data) {
    auto* r = static_cast<Recorder*>(data);
    if (++r->idleCalls == r->interruptAtIdle) {
        r->interruptResults.push_back(r->link->interrupt());
        r->interruptResults.push_back(r->link->interrupt());
    }
}

KL_ConnectInfo info_with(std::initializer_list<const char*> words) {
    KL_ConnectInfo info;
    std::vector<const char*> v(words);
    info.args = KL_ArgList(int(v.size()), v.data());
    return info;
}

TEST(KLDirect, EvaluatesThroughQueryHandler) {
    KL_Direct link(info_with({"wkelvo"}), build_paths::target_file("kl_script_kernel"));
    ASSERT_EQ(link.state(), KL_IDLE) << link.errorText();
    Recorder r;
    link.setHandlers(record, nullptr, &r);
    EXPECT_EQ(link.startEvaluation(kl_parse("prints(a, b, c);"), 1), 0);
    EXPECT_EQ(r.streams, (std::vector<std::string>{"PRINT", "PRINT", "PRINT", "DONE"}));
    EXPECT_EQ(r.values[1], "b");
    EXPECT_EQ(link.state(), KL_IDLE);
    EXPECT_EQ(link.getResult(1), dag_NULL);   // replies never wait on this link
    EXPECT_EQ(link.poll(), KL_IDLE);
    EXPECT_EQ(link.readDAG(), nullptr);
    EXPECT_EQ(link.readByte(), -1);
    unsigned char b = 0;
    EXPECT_NE(link.write(&b, 1), 0);
}

TEST(KLDirect, AnswersReachTheKernelAndFlagsPass) {
    KL_Direct link(info_with({"wkelvo"}), build_paths::target_file("kl_script_kernel"));
    Recorder r;
    link.setHandlers(record, nullptr, &r);
    link.startEvaluation(kl_parse("ask(GET, prompt);"), 1);
    EXPECT_EQ(r.streams, (std::vector<std::string>{"GET", "RESULT", "DONE"}));
    EXPECT_EQ(r.values[1], "42");   // the handler's answer came back
    for (int flag : {0, 1}) {
        r = Recorder{};
        link.startEvaluation(kl_parse("flag();"), flag);
        ASSERT_EQ(r.values.size(), 2u);
        EXPECT_EQ(r.values[0], std::to_string(flag));
    }
}

TEST(KLDirect, WithoutQueryHandlerEveryAnswerIsNull) {
    KL_Direct link(info_with({"wkelvo"}), build_paths::target_file("kl_script_kernel"));
    Recorder r;
    link.setHandlers(nullptr, nullptr, &r);
    EXPECT_EQ(link.startEvaluation(kl_parse("ask(GET, prompt);"), 1), 0);
    EXPECT_EQ(link.state(), KL_IDLE);
}

TEST(KLDirect, KernelArgumentsArePassedWhole) {
    KL_Direct link(info_with({"wkelvo", "-q", "-b", "lib"}), build_paths::target_file("kl_script_kernel"));
    Recorder r;
    link.setHandlers(record, nullptr, &r);
    link.startEvaluation(kl_parse("args();"), 1);
    EXPECT_EQ(r.values[0], "[\"wkelvo\", \"-q\", \"-b\", \"lib\"]");
}

TEST(KLDirect, StartFailureLeavesLinkDeadWithKernelText) {
    KL_Direct link(info_with({"wkelvo", "-T", "fail:no algebra library"}), build_paths::target_file("kl_script_kernel"));
    EXPECT_EQ(link.state(), KL_DEAD);
    EXPECT_EQ(link.errorCode(), KL_ERR_INIT);
    EXPECT_STREQ(link.errorText(), "no algebra library");
    EXPECT_EQ(link.startEvaluation(kl_parse("1;"), 1), 1);
}

TEST(KLDirect, MissingLibraryIsAnInitError) {
    KL_Direct link(info_with({"wkelvo"}), "/nonexistent/libkkernel.so");
    EXPECT_EQ(link.state(), KL_DEAD);
    EXPECT_EQ(link.errorCode(), KL_ERR_INIT);
    EXPECT_NE(std::string(link.errorText()).find("/nonexistent/libkkernel.so"), std::string::npos);
}

// Whether the library at the path is in the process now.
bool isLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// A link that starts at its first request is idle and leaves its library unloaded until that
// request; the request loads and starts the kernel and runs, or fails and leaves the link dead
// with the reason a link started at once gives.
TEST(KLDirect, ALinkThatStartsAtItsFirstRequestLoadsNothingBeforeIt) {
    struct Row {
        const char* name;
        std::vector<const char*> words;
        bool libraryExists;
        int answer;                  // startEvaluation's
        int state;                   // after the request
        const char* errorPart;       // part of the error text, or null
        std::vector<std::string> streams;
    } rows[] = {
        {"a kernel that starts", {"wkelvo"}, true, 0, KL_IDLE, nullptr, {"PRINT", "DONE"}},
        {"a kernel that fails to start", {"wkelvo", "-T", "fail:no algebra library"}, true, 1, KL_DEAD,
         "no algebra library", {}},
        {"a library that is missing", {"wkelvo"}, false, 1, KL_DEAD, "/nonexistent/late/libkkernel.so", {}},
    };
    // The stand-in kernel writes a line per start into its trace.
    const std::string tracePath = kl_temp_name("late-trace");
    ::setenv("KL_SCRIPT_TRACE", tracePath.c_str(), 1);
    auto starts = [&tracePath] {
        std::istringstream in(kl_read_file(tracePath));
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("start ", 0) == 0) ++n;
        return n;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(tracePath);
        // Each existing library is a copy under a name of its own, which nothing in this process
        // has loaded before.
        std::string path = "/nonexistent/late/libkkernel.so";
        if (row.libraryExists) {
            path = kl_temp_name("late") + ".so";
            std::filesystem::copy_file(build_paths::target_file("kl_script_kernel"), path);
        }
        KL_ConnectInfo info;
        info.args = KL_ArgList(int(row.words.size()), row.words.data());
        KL_Direct link(info, path.c_str(), KL_Direct::Start::AtFirstRequest);
        EXPECT_EQ(link.state(), KL_IDLE);
        EXPECT_EQ(link.poll(), KL_IDLE);
        EXPECT_FALSE(link.kernelStarted());
        EXPECT_EQ(link.interrupt(), 0);
        if (row.libraryExists) {
            EXPECT_FALSE(isLoaded(path)) << "loaded before the first request";
        }
        EXPECT_EQ(starts(), 0);
        Recorder r;
        link.setHandlers(record, nullptr, &r);
        EXPECT_EQ(link.startEvaluation(kl_parse("prints(a);"), 1), row.answer);
        EXPECT_TRUE(link.kernelStarted());
        EXPECT_EQ(link.state(), row.state);
        EXPECT_EQ(r.streams, row.streams);
        if (row.libraryExists) {
            EXPECT_TRUE(isLoaded(path));
        }
        if (row.errorPart) {
            EXPECT_EQ(link.errorCode(), KL_ERR_INIT);
            EXPECT_NE(std::string(link.errorText()).find(row.errorPart), std::string::npos) << link.errorText();
            // A dead link stays dead: the next request fails as well.
            EXPECT_EQ(link.startEvaluation(kl_parse("prints(b);"), 1), 1);
            EXPECT_TRUE(r.streams.empty());
        } else {
            // The next request runs on the same kernel.
            EXPECT_EQ(link.startEvaluation(kl_parse("prints(b);"), 1), 0);
            EXPECT_EQ(r.streams.size(), 4u);
        }
        // The kernel was started once (a missing library has none to start).
        EXPECT_EQ(starts(), row.libraryExists ? 1 : 0);
        if (row.libraryExists) std::filesystem::remove(path);
    }
    ::unsetenv("KL_SCRIPT_TRACE");
    std::filesystem::remove(tracePath);
}

TEST(KLDirect, APreloadedLibraryIsTheOneTheLinkTakesAndAFailedPreloadIsReportedByTheLink) {
    // A copy under a name of its own, so that no earlier test of this process has loaded it.
    const std::string copy = kl_temp_name("preload") + ".so";
    std::filesystem::copy_file(build_paths::target_file("kl_script_kernel"), copy);
    kl_preload_kernel(copy);
    kl_preload_kernel(copy);   // while the first runs: nothing more
    kl_preload_wait();
    void* loaded = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr) << "the preload did not load the library";
    if (loaded) ::dlclose(loaded);
    std::string error;
    const KL_KernelEntries* entries = kl_load_kernel(copy, &error);
    ASSERT_NE(entries, nullptr) << error;
    kl_preload_kernel(copy);   // already loaded: no thread
    kl_preload_wait();
    EXPECT_EQ(kl_load_kernel(copy, &error), entries);
    KL_Direct link(info_with({"wkelvo"}), copy.c_str());
    ASSERT_EQ(link.state(), KL_IDLE) << link.errorText();
    Recorder r;
    link.setHandlers(record, nullptr, &r);
    EXPECT_EQ(link.startEvaluation(kl_parse("prints(a);"), 1), 0);
    EXPECT_EQ(r.streams, (std::vector<std::string>{"PRINT", "DONE"}));

    const char* missing = "/nonexistent/preloaded/libkkernel.so";
    kl_preload_kernel(missing);
    kl_preload_wait();
    KL_Direct dead(info_with({"wkelvo"}), missing);
    EXPECT_EQ(dead.state(), KL_DEAD);
    EXPECT_EQ(dead.errorCode(), KL_ERR_INIT);
    EXPECT_NE(std::string(dead.errorText()).find(missing), std::string::npos);
    kl_preload_wait();   // none running: returns at once
    std::filesystem::remove(copy);
}

TEST(KLDirect, InterruptOnlyWhileBusyAndOnce) {
    KL_Direct link(info_with({"wkelvo"}), build_paths::target_file("kl_script_kernel"));
    EXPECT_EQ(link.interrupt(), 0);   // idle: nothing set
    EXPECT_FALSE(link.interrupted());

    Recorder r;
    r.link = &link;
    r.interruptAtIdle = 3;
    link.setHandlers(record, idle, &r);
    link.startEvaluation(kl_parse("spin(100000);"), 1);
    EXPECT_EQ(r.interruptResults, (std::vector<int>{1, 0}));   // the second call finds it set
    EXPECT_EQ(r.streams, (std::vector<std::string>{"INTR", "DONE"}));

    // The next evaluation starts with the interrupt cleared and runs to its end.
    r = Recorder{};
    link.setHandlers(record, nullptr, &r);
    link.startEvaluation(kl_parse("spin(5);"), 1);
    EXPECT_EQ(r.streams, (std::vector<std::string>{"RESULT", "DONE"}));
    EXPECT_EQ(r.values[0], "5");
}

TEST(KLDirect, NestedEvaluationIsRefused) {
    KL_Direct link(info_with({"wkelvo"}), build_paths::target_file("kl_script_kernel"));
    struct Nest {
        KL_Direct* link;
        int inner = -2;
    } n{&link};
    link.setHandlers(
        [](void* d, Dag) -> Dag {
            auto* nest = static_cast<Nest*>(d);
            if (nest->inner == -2) nest->inner = nest->link->startEvaluation(dag_NULL, 1);
            return nullptr;
        },
        nullptr, &n);
    link.startEvaluation(kl_parse("prints(a);"), 1);
    EXPECT_EQ(n.inner, 1);
    EXPECT_EQ(link.state(), KL_IDLE);
}

#ifdef KL_HAVE_REAL_KERNEL
TEST(KLDirectRealKernel, OnePlusTwo) {
    KL_Direct link(info_with({"wkelvo"}), build_paths::target_file("platform_kernel"));
    ASSERT_EQ(link.state(), KL_IDLE) << link.errorText();
    Recorder r;
    link.setHandlers(record, nullptr, &r);
    link.startEvaluation(kl_parse("1+2;"), 1);
    ASSERT_EQ(r.streams, (std::vector<std::string>{"RESULT", "DONE"}));
    EXPECT_EQ(r.values[0], "3");
}
#endif

}  // namespace

// The plot examples of the help pages, which the build keeps without output: each is sent to
// the kernel library (linked in, started once for this binary) and gives no error, and every
// PLOT or PLOT3D reply it sends is read by the plot structure reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kkernel.h"
#include "plot/plot_read.h"
#include "tests/support/build_paths.h"
#include "tools/helpbuild/helpbuild.h"
#include "tovu/dag.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"

namespace {

struct Replies {
    std::vector<std::string> errors;   // ERROR replies and plot structures that do not read
    int plots = 0;
};

Dag onReply(void* user, Dag reply) {
    auto* r = static_cast<Replies*>(user);
    const std::string stream = dag_text(dag_op(reply, 1));
    if (stream == "INTERFACE_ERROR") r->errors.push_back("error reply");
    if (stream != "INTERFACE_PLOT" && stream != "INTERFACE_PLOT3D") return nullptr;
    ++r->plots;
    StorageArea* area = storage_new(STORAGE_ALIGN8, "helppages_plot");
    try {
        TovuHandlerGuard guard;
        if (!plot_read_structure(dag_op(reply, 2), stream == "INTERFACE_PLOT" ? 2 : 3, area))
            r->errors.push_back("no plot record");
    } catch (const TovuError& e) {
        r->errors.push_back("the plot does not read: " + e.message);
    }
    storage_delete(area);
    return nullptr;
}

int noInterrupt(void*) { return 0; }

TEST(HelpPagesPlotTest, EveryPlotExampleGivesAPlotThatReads) {
    HelpBuilder builder;   // starts the expression library
    ASSERT_TRUE(builder.addSourceFolder(std::string(build_paths::source_dir()) + "/help/topics"));
    char program[] = "kernel";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(kernel_start(1, argv), nullptr);
    int examples = 0;
    for (const HelpSource& s : builder.sources()) {
        auto check = [&](const std::vector<HelpSourceBlock>& blocks) {
            for (const HelpSourceBlock& b : blocks) {
                if (b.kind != HelpSourceBlock::Example || b.mode != HelpSourceBlock::NotRun) continue;
                const std::string& in = b.input;
                if (in.rfind("plot", 0) != 0 && in.rfind("animate", 0) != 0) continue;
                ++examples;
                int flag = 0;
                const char* error = nullptr;
                Dag statement = parse_text_full(in.c_str(), &error, nullptr, nullptr, nullptr, &flag, nullptr,
                                                nullptr, false);
                ASSERT_NE(statement, nullptr) << s.file << ":" << b.line;
                Replies replies;
                kernel_evaluate(statement, onReply, noInterrupt, flag, 1, &replies);
                EXPECT_TRUE(replies.errors.empty()) << s.file << ":" << b.line << ": " << in << ": "
                                                    << replies.errors[0];
                EXPECT_EQ(replies.plots, 1) << s.file << ":" << b.line << ": " << in;
            }
        };
        check(s.lead);
        for (const HelpSourceSection& section : s.sections) check(section.blocks);
    }
    kernel_stop();
    EXPECT_GT(examples, 0);
}

}  // namespace

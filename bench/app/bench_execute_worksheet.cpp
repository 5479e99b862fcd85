// Execute Worksheet over a worksheet of 2,000 one-line assignments ("a1:=1;" ... ), on the
// program's shared in-process kernel and on a kernel server per worksheet, through the main
// frame's kernel poll as the program runs it.  Reported in statements per second each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/KMainFrame.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "document/elements/InputTextElement.h"
#include "document/elements/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/CommandId.h"
#include "kernel_link/KKernelSession.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStatements = 2000;

void loopUntil(const std::function<bool()>& condition) {
    while (!condition()) Application::waitForEvents();
}

InputTextElement* firstInput(Element* e) {
    if (auto* input = dynamic_cast<InputTextElement*>(e)) return input;
    for (int i = 0; e && i < e->childCount(); ++i)
        if (InputTextElement* found = firstInput(e->childAt(i))) return found;
    return nullptr;
}

// A worksheet of one group per assignment.
std::unique_ptr<WorksheetDocument> assignments() {
    auto doc = std::make_unique<WorksheetDocument>(nullptr);
    auto* root = new SectionElement();
    for (int i = 1; i <= kStatements; ++i) {
        auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
        root->insertChild(group, nullptr, kInsertAfter);
        const std::string text = "a" + std::to_string(i) + ":=" + std::to_string(i) + ";";
        if (InputTextElement* input = firstInput(group)) input->setText(text.c_str());
    }
    doc->setRoot(root);
    return doc;
}

// Opens the worksheet on the host's current kernel settings, waits for its session, runs
// Execute Worksheet and answers the statements per second.
double statementsPerSecond(KWorksheetApp& app) {
    app.frame->openWorksheetWindow(assignments());
    auto* window = dynamic_cast<KWorksheetWindow*>(KMainFrame::activeWorksheet());
    WorksheetDocument* doc = window->document();
    loopUntil([doc] { return doc->evaluator()->session()->argumentsSent && doc->queueIsEmpty(); });
    const Clock::time_point begin = Clock::now();
    app.frame->frame_command(commandValue(CommandId::ExecuteWorksheet));
    loopUntil([doc] { return doc->queueIsEmpty() && !doc->computing(); });
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return kStatements / seconds;
}

void BM_execute_worksheet_2000_assignments(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("KELVO_KERNEL", BENCH_KERNEL, 1);
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "kelvo_bench_execute";
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    gui::ensureApplication();
    double server = 0, inProcess = 0;
    for (auto _ : state) {
        KWorksheetApp app;
        app.onLoopRunning = [&](KWorksheetApp& a) {
            // The program's own shared in-process kernel first, then a server per worksheet.
            inProcess = statementsPerSecond(a);
            WorksheetHost& host = worksheetHost();
            host.kernelMode = kKernelPerWorksheet;
            host.linkKind = kLinkServer;
            host.serverCommand = BENCH_KERNSRV;
            server = statementsPerSecond(a);
            Application::quit();
        };
        char name[] = "wkelvo", option[] = "-nosplash";
        char* argv[] = {name, option, nullptr};
        app.Main(2, argv);
    }
    state.counters["in_process_statements_per_s"] = inProcess;
    state.counters["kernsrv_statements_per_s"] = server;
    std::filesystem::remove_all(config);
}
BENCHMARK(BM_execute_worksheet_2000_assignments)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

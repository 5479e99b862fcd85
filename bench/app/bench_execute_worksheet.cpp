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
#include "bench/app/bench_kernel_runs.h"

namespace {

using bench_app::loopUntil;
using Clock = std::chrono::steady_clock;
constexpr int kStatements = 2000;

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
    app.frame->frame_command(CommandId::ExecuteWorksheet);
    loopUntil([doc] { return doc->queueIsEmpty() && !doc->computing(); });
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return kStatements / seconds;
}

void BM_execute_worksheet_2000_assignments(benchmark::State& state) {
    std::pair<double, double> rates;
    for (auto _ : state)
        rates = bench_app::measureInProcessAndServer("kelvo_bench_execute", BENCH_KERNEL, BENCH_KERNSRV,
                                                     statementsPerSecond);
    state.counters["in_process_statements_per_s"] = rates.first;
    state.counters["kernsrv_statements_per_s"] = rates.second;
}
BENCHMARK(BM_execute_worksheet_2000_assignments)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

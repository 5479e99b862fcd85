#pragma once
// What the app benchmarks that compare the program's kernels share: running the real program
// (offscreen, no splash, its settings in a folder of its own) once, measuring on the shared
// in-process kernel first and then on a kernel server per worksheet.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/KWorksheetApp.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "options/KernelMode.h"
#include "platform/gui/Application.h"

namespace bench_app {

// Runs the event loop until the condition holds.
inline void loopUntil(const std::function<bool()>& condition) {
    while (!condition()) Application::waitForEvents();
}

// Runs the event loop until the condition holds or `limit` has passed; answers whether it
// holds.  A timer wakes the loop every 100 ms, so the limit is kept when no event comes.
inline bool loopUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    Timer wake;
    wake.setTimeout(100);
    wake.setRepeat(true);
    wake.start();
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Application::waitForEvents();
    }
    return true;
}

// The first one-line input at or below the element.
inline InputTextElement* firstInput(Element* e) {
    if (auto* input = dynamic_cast<InputTextElement*>(e)) return input;
    for (int i = 0; e && i < e->childCount(); ++i)
        if (InputTextElement* found = firstInput(e->childAt(i))) return found;
    return nullptr;
}

// A worksheet of the running program's, of `count` groups, each with the one-line assignment
// "<name><i>:=<i>;".
inline std::unique_ptr<WorksheetDocument> assignmentSheet(KWorksheetApp& app, int count, const char* name) {
    auto doc = std::make_unique<WorksheetDocument>(nullptr, nullptr, app.documentHost());
    auto* root = new SectionElement();
    for (int i = 1; i <= count; ++i) {
        auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
        root->insertChild(group, nullptr, kInsertAfter);
        const std::string text = name + std::to_string(i) + ":=" + std::to_string(i) + ";";
        if (InputTextElement* input = firstInput(group)) input->setText(text.c_str());
    }
    doc->setRoot(root);
    return doc;
}

// Starts the program with the kernel library `kernel` and its settings under the temporary
// folder's `configName`; `measure` runs inside the event loop on the shared in-process kernel,
// then on a server per worksheet (`kernsrv`).  Answers the two figures, in process first.
inline std::pair<double, double> measureInProcessAndServer(const char* configName, const char* kernel,
                                                           const char* kernsrv,
                                                           const std::function<double(KWorksheetApp&)>& measure) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("KELVO_KERNEL", kernel, 1);
    const std::filesystem::path config = std::filesystem::temp_directory_path() / configName;
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    gui::ensureApplication();
    double inProcess = 0, server = 0;
    {
        KWorksheetApp app;
        app.onLoopRunning = [&](KWorksheetApp& a) {
            inProcess = measure(a);
            WorksheetHost& host = *a.documentHost()->worksheetHost();
            host.kernelMode = kKernelPerWorksheet;
            host.linkKind = kLinkServer;
            host.serverCommand = kernsrv;
            server = measure(a);
            Application::quit();
        };
        char name[] = "wkelvo", option[] = "-nosplash";
        char* argv[] = {name, option, nullptr};
        app.Main(2, argv);
    }
    std::filesystem::remove_all(config);
    return {inProcess, server};
}

}  // namespace bench_app

// The worksheet program as `wkelvo` starts it, ending itself as soon as its event loop runs:
// the whole process of a start-up, for the start-up benchmark to time from outside.
#include "app/KWorksheetApp.h"
#include "platform/gui/Application.h"

namespace {
KWorksheetApp application;
}

int main(int argc, char** argv) {
    application.onLoopRunning = [](KWorksheetApp&) { Application::quit(); };
    return gui::runProgram(argc, argv);
}

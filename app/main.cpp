// The worksheet program's entry: "--help" and "--version" print and exit before anything starts;
// otherwise the GUI layer makes the application and hands the application object's Main every
// command-line word.
#include <cstdio>
#include <cstring>

#include "app/KWorksheetApp.h"

namespace {
KWorksheetApp application;

constexpr const char* kUsage =
    "Usage: wkelvo [worksheet.kws ...] [-nosplash] [-kd d|l] [-km a|p] [-kpipeserver command]\n"
    "       wkelvo --help | --version\n"
    "\n"
    "Opens each worksheet named (a new one without any) in the Kelvo worksheet program.\n"
    "  -nosplash            no splash picture at start-up\n"
    "  -kd d                the kernel runs inside the program (the default)\n"
    "  -kd l                the kernel runs in a kernel server (kernsrv) over pipes\n"
    "  -km a                all worksheets share one kernel\n"
    "  -km p                every worksheet has a kernel server of its own\n"
    "  -kpipeserver command the kernel server to start\n"
    "  --help               print this text and exit\n"
    "  --version            print the version and exit\n";

// Answers the exit status when the first word asks for the usage or the version, else -1.
int printedInformation(int argc, char** argv) {
    if (argc < 2) return -1;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("wkelvo (Kelvo) %s\n", KELVO_VERSION);
        return 0;
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    if (int status = printedInformation(argc, argv); status >= 0) return status;
    return gui::runProgram(argc, argv);
}

// A test program that dies of a fault prints where: the signal and the stack of the thread that
// took it, on the standard error stream, before the default action ends the process.  A fault
// that comes once in many runs (on a loaded machine, say) is otherwise known only as "SegFault"
// in ctest's list.  Each frame is printed as file(+offset) [address]: `addr2line -e file offset`
// names the line.  The sanitizer builds print their own report, so this one stays out of them.

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kFramesShown = 24;

// The handler runs on a stack of its own, so that a fault from a stack that overflowed is
// reported too.
alignas(16) char faultStack[1 << 16];

void put(const char* text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void reportFault(int signal) {
    // Only async-signal-safe calls: write, backtrace (its library is loaded before the first
    // fault, below) and backtrace_symbols_fd.
    char line[64] = "\n*** test program: signal ";
    char digits[12];
    int n = 0;
    for (int s = signal; n == 0 || s > 0; s /= 10) digits[n++] = char('0' + s % 10);
    char* end = line + std::strlen(line);
    while (n > 0) *end++ = digits[--n];
    *end = '\0';
    put(line);
    put(", the stack of the thread that took it:\n");
    void* frames[kFramesShown];
    const int count = ::backtrace(frames, kFramesShown);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The action is the default again (SA_RESETHAND): it ends the process as the fault would
    // have, when the handler returns to the faulting instruction or at once for a signal sent.
    ::raise(signal);
}

struct InstallFaultReport {
    InstallFaultReport() {
        // backtrace loads the unwinder on its first call: done here, not in the handler.
        void* first[1];
        ::backtrace(first, 1);
        stack_t alternate{};
        alternate.ss_sp = faultStack;
        alternate.ss_size = sizeof faultStack;
        ::sigaltstack(&alternate, nullptr);
        struct sigaction action {};
        action.sa_handler = reportFault;
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int s : kFaults) {
            struct sigaction old {};
            // A handler the program set up itself stays.
            if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::sigaction(s, &action, nullptr);
        }
    }
} installFaultReport;

}  // namespace

#endif

// The kernel's STATUS figures and when they are due (kernel_status.h).

#include "kernel_status.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

struct StatusState {
    std::chrono::milliseconds period = KERNEL_STATUS_DEFAULT_PERIOD;
    Clock::time_point statementStart;
    Clock::time_point lastStatus;
    bool running = false;
    double spent = 0;           // seconds of the statements that have ended
    bool clocked = false;       // the running statement's processor clocks have been read
    double threadAtStart = 0;   // the evaluating thread's processor time when the statement began
    double childrenAtStart = 0; // the waited-for children's processor time at the first poll
};

StatusState& state() {
    static StatusState s;
    return s;
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double threadSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Children that have ended and been waited for: the kernel's child computations.
double childrenSeconds() {
    rusage u{};
    if (getrusage(RUSAGE_CHILDREN, &u) != 0) return 0;
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Resident memory now and at most so far, in bytes.
void residentBytes(unsigned long long& now, unsigned long long& peak) {
    now = 0;
    peak = 0;
    const long page = sysconf(_SC_PAGESIZE);
    if (std::FILE* f = std::fopen("/proc/self/statm", "re")) {
        unsigned long long size = 0;
        unsigned long long resident = 0;
        if (std::fscanf(f, "%llu %llu", &size, &resident) == 2 && page > 0)
            now = resident * static_cast<unsigned long long>(page);
        std::fclose(f);
    }
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) == 0 && u.ru_maxrss > 0) peak = static_cast<unsigned long long>(u.ru_maxrss) * 1024;
    if (peak < now) peak = now;
}

}  // namespace

std::chrono::milliseconds kernel_status_period_of(const char* text) {
    if (text == nullptr || *text == '\0') return KERNEL_STATUS_DEFAULT_PERIOD;
    errno = 0;
    char* end = nullptr;
    long long ms = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || ms < 0 || ms > 1000000000LL) return KERNEL_STATUS_DEFAULT_PERIOD;
    return std::chrono::milliseconds(ms);
}

void kernel_status_reset() {
    StatusState& s = state();
    s.spent = 0;
    s.running = false;
}

void kernel_status_begin() {
    StatusState& s = state();
    s.period = kernel_status_period_of(std::getenv("KELVO_STATUS_PERIOD"));
    s.statementStart = Clock::now();
    s.lastStatus = s.statementStart;
    s.clocked = false;
    s.running = true;
}

namespace {

// Reading the processor clocks costs two system calls (about 0.3 us), more than the kernel's
// whole work for a small statement, so they are read from a statement's first poll on (a poll
// interval into it): a shorter statement counts the wall-clock time it took, and so does the
// part of a longer one before its first poll, where computing is what took the time (unless a
// reply such as READLINE waited there).
void startClocks(Clock::time_point now) {
    StatusState& s = state();
    const double before = std::chrono::duration<double>(now - s.statementStart).count();
    s.threadAtStart = threadSeconds() - before;
    s.childrenAtStart = childrenSeconds();
    s.clocked = true;
}

}  // namespace

void kernel_status_end() {
    StatusState& s = state();
    if (!s.running) return;
    s.spent = kernel_status_seconds();
    s.running = false;
}

bool kernel_status_due(Clock::time_point now) {
    StatusState& s = state();
    if (!s.running) return false;
    if (!s.clocked) startClocks(now);
    if (now - s.lastStatus < s.period) return false;
    s.lastStatus = now;
    return true;
}

bool kernel_status_due_at_end() {
    const StatusState& s = state();
    return s.running && Clock::now() - s.statementStart >= s.period;
}

double kernel_status_seconds() {
    const StatusState& s = state();
    if (!s.running) return s.spent;
    double running = s.clocked ? (threadSeconds() - s.threadAtStart) + (childrenSeconds() - s.childrenAtStart)
                               : std::chrono::duration<double>(Clock::now() - s.statementStart).count();
    return s.spent + (running > 0 ? running : 0);
}

Dag kernel_status_arguments() {
    unsigned long long now = 0;
    unsigned long long peak = 0;
    residentBytes(now, peak);
    const long millis = std::lround(kernel_status_seconds() * 1000.0);
    Dag seq = dag_new(4, DAG_EXPSEQ);
    dag_set_op(seq, 1, dag_of_int(static_cast<long>(peak / 4)));
    dag_set_op(seq, 2, dag_of_int(static_cast<long>(now / 4)));
    dag_set_op(seq, 3, dag_new_float(dag_of_int(millis), dag_of_int(-3)));
    return seq;
}

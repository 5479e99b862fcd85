#pragma once
// Shared by the document benchmarks that run worksheet documents on a kernel: the expression
// library brought up once per process, and the worksheet host pointed at a kernel library, in
// this process or behind the kernel server (when the build has one: KL_HAVE_KERNSRV).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "document/exec/ReplyStreams.h"
#include "document/exec/WorksheetDocument.h"
#include "tests/support/build_paths.h"
#include "tovu/storage.h"

namespace bench_kernel {

inline void initLibrary() {
    static const bool started = [] {
        tovu_start();
        registerReplyStreams();
        return true;
    }();
    (void)started;
}

// The host the benchmark's documents are made with: the worksheets' options and sessions.
struct KernelHost : DocumentHost {
    WorksheetHost worksheets;
    WorksheetHost* worksheetHost() override { return &worksheets; }
};

// Sets the host up for the documents made with it: `library` loaded in this process, or by the
// kernel server (through KELVO_KERNEL) when `server`.  False, with the benchmark skipped, when
// the server is asked for and not built.
inline bool connectHost(benchmark::State& state, KernelHost& into, bool server, const char* library) {
    initLibrary();
    WorksheetHost& host = into.worksheets;
    host = WorksheetHost();
    host.kernelMode = 1;
    host.lowMemoryCheck = [] { return false; };
    if (!server) {
        host.linkKind = kLinkInProcess;
        host.kernelLibrary = library;
        return true;
    }
#ifdef KL_HAVE_KERNSRV
    (void)state;
    host.linkKind = kLinkServer;
    host.serverCommand = build_paths::target_file("kernsrv");
    ::setenv("KELVO_KERNEL", library, 1);
    return true;
#else
    (void)library;
    state.SkipWithError("the kernel server is not built");
    return false;
#endif
}

}  // namespace bench_kernel

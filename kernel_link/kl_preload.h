// Loading the kernel library ahead of the first in-process link.
#pragma once

#include <string>

// Starts loading the kernel library at `path` on a thread of its own and returns at once, so
// that the program's start-up goes on meanwhile; a later kl_load_kernel of the same path
// (KL_Direct) takes the loaded library, or waits for the load to end.  A failed load is
// reported by that later call, which tries again.  Nothing happens while an earlier preload
// runs or when the library is already loaded.
void kl_preload_kernel(const std::string& path);
// Waits for the preload's thread to end (at once when none runs).
void kl_preload_wait();
// While on, an in-process link built then leaves its kernel library unloaded and its kernel
// unstarted until its first evaluation, which loads the library (or takes it from a preload,
// waiting for one that runs) and starts the kernel as the link's construction otherwise does;
// a library that cannot be loaded or a kernel that does not start leaves the link dead then,
// and that evaluation fails as on a link dead from the start.  The program's start-up turns it
// on while it builds its first worksheets, so that they need not wait for the library, and
// preloads the library once its event loop is idle.  Off by default.
void kl_defer_kernel_start(bool on);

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

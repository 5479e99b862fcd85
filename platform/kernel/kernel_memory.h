#pragma once
// The kernel's memory ceiling: a computation that makes the heap pass it ends with the error
// "out of memory" instead of growing until the system's out-of-memory killer ends the process
// (the worksheet program itself when the kernel runs inside it).
//
// The limit counts the bytes of the process's heap in use (sys_heap_in_use_bytes), whoever
// took them: inside the worksheet program that includes the program's own, which is small
// beside the default (kernel_memory_default_limit).  It is set once, from the kernel's start
// option "-T time,memory,stack" (memory in megabytes; empty or 0 for the default), and read by
//   1. the interpreter's poll (at most every POLL_INTERVAL), which raises KOutOfMemory;
//   2. the arithmetic libraries' allocation hooks, which refuse a large block that would pass
//      the limit, and every block once a poll from inside them saw the limit passed
//      (std::bad_alloc, the error "object too large");
//   3. built-ins that grow one long sequence, before each growth;
//   4. a child process of the kernel (kernel_child.h), which polls nothing: its address space
//      is capped at its start (kernel_memory_cap_child) to what it has plus the room the limit
//      leaves the kernel's heap, so that the kernel and its child together stay within it.
// Single-threaded: set at kernel_start, read on the evaluating thread.

#include <cstddef>

// Bytes at or above which a library's single block is checked against the limit at once; the
// smaller ones are left to the polls (a heap walk per small block would cost more than it).
constexpr std::size_t KERNEL_LARGE_BLOCK = std::size_t(1) << 20;

// The default limit for a machine of `physical` bytes with `available` bytes free (the C
// library's available memory plus free swap) when the kernel starts: half of what is free, and
// at most half of the machine, so that the worksheet program and the rest of the system keep
// room (to save a worksheet, say) when a computation takes all it may; never below
// KERNEL_SMALLEST_DEFAULT_LIMIT unless the machine is smaller.  -1 (no limit) when the machine's
// size is unknown; half of the machine when the free memory is unknown.
constexpr long long KERNEL_SMALLEST_DEFAULT_LIMIT = 256LL << 20;
long long kernel_memory_default_limit(long long physical, long long available);

// The limit in bytes: `bytes` when positive, else the default for this machine now.
void kernel_memory_set_limit(long long bytes);
// The limit in bytes, -1 for none.
long long kernel_memory_limit();

// Reads the memory field of a "-T" value ("time,memory,stack", each field optional) into
// *bytes (0 when empty).  False, *bytes untouched, when the field is not a decimal number of
// megabytes that fits.
bool kernel_memory_limit_option(const char* value, long long* bytes);

// True when the heap in use plus `more` bytes passes the limit.
bool kernel_memory_exceeded(std::size_t more = 0);
// Raises KOutOfMemory when `more` bytes on top of the heap in use would pass the limit.
void kernel_memory_need(std::size_t more);

// Called first thing in a forked child of the kernel: caps the child's address space
// (RLIMIT_AS, never raised) at the size it has plus the limit less the heap in use, so that
// what the child adds cannot take the kernel past its limit; an allocation past the cap fails
// (operator new's out-of-memory error, CLN's "object too large", GMP's end of the child), which
// the kernel reports as the call's error.  Nothing without a limit, or under the address
// sanitizer, whose shadow memory needs an address space without a cap.
void kernel_memory_cap_child();

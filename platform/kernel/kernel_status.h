#pragma once
// The kernel's figures for the worksheet program's status bar ("Time:", "Bytes:"), sent as the
// STATUS reply INTERFACE_STATUS(peak, words, seconds):
//
// | element | type          | meaning                                                          |
// |---------|---------------|------------------------------------------------------------------|
// | 1       | INTPOS        | the most memory the kernel's process has held (resident), in     |
// |         |               | 4-byte words                                                     |
// | 2       | INTPOS        | the memory the process holds now (resident), in 4-byte words     |
// | 3       | FLOAT (m, -3) | processor seconds the kernel has spent on statements since it    |
// |         |               | started (its evaluating thread, and the child processes its long |
// |         |               | library calls ran in), to the millisecond; in process the        |
// |         |               | program's own handlers, run from the kernel's polls, count too.  |
// |         |               | A statement is clocked from its first poll on: a shorter one     |
// |         |               | counts its wall-clock time, and so does a longer one up to it    |
//
// In process the kernel shares its process with the worksheet program, so elements 1 and 2 are
// the program's; behind kernsrv they are the server's own.
//
// When the reply is sent:
//   1. While a statement runs, from the interpreter's poll, whenever a period has passed since
//      the statement started or since the last STATUS.
//   2. Once more before DONE when the statement ran for at least a period, so that the figures
//      stay as the computation left them.  A statement shorter than the period sends none: the
//      replies of ordinary statements stay as they were, and a run of small statements costs
//      the worksheet no reply more (and the kernel two readings of the wall clock a statement).
// The period is KELVO_STATUS_PERIOD in milliseconds (0: at every poll, and before every DONE),
// read when each statement starts; 1000 ms without it or for a value that is not a number of
// 0 to 10^9.
//
// Single-threaded, as the kernel's entry points; the state is process-wide.

#include <chrono>

#include "tovu/dag.h"

constexpr std::chrono::milliseconds KERNEL_STATUS_DEFAULT_PERIOD{1000};

// The period for a value of KELVO_STATUS_PERIOD (null: unset).
std::chrono::milliseconds kernel_status_period_of(const char* text);

// kernel_start: the processor time starts again from zero.
void kernel_status_reset();
// Around each statement: reads the period, starts its clock / adds its processor time.
void kernel_status_begin();
void kernel_status_end();

// Whether a STATUS is due at `now` while the statement runs (see 1); when it is, the period
// starts again from now.
bool kernel_status_due(std::chrono::steady_clock::time_point now);
// Whether the statement that ends has run for at least a period (see 2).
bool kernel_status_due_at_end();

// Processor seconds so far (the running statement's included).
double kernel_status_seconds();
// The reply's argument sequence, an EXPSEQ built in the current storage area.
Dag kernel_status_arguments();

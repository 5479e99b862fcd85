#pragma once
// The first step of a kernel session, written once for the document's queue and the kernel
// poll: a kernel out of process is sent the program's arguments (one in process needs none),
// and the session remembers that the step was taken.

class QuietEvaluator;

// Takes the first step of the evaluator's session unless it was taken; false when the link
// failed at it.
bool sendSessionArguments(QuietEvaluator& evaluator);

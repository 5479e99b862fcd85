#pragma once
// guardedHandler: runs one handler of a worksheet window (or of a part the window owns) under an
// error guard.  An error in it (an error jump, memory exhausted) is reported with the handler's
// word (reportOutOfMemory) and the handler ends; the program goes on.  Nothing escapes to the
// event loop.

#include <new>

#include "util/errjump.h"
#include "util/messages.h"

// Runs f under a guard; an error is reported with the word and the handler ends.
template <class F>
void guardedHandler(const char* word, F&& f) {
    try {
        ErrorGuard guard;
        f();
    } catch (const ErrorJump&) {
        reportOutOfMemory(word);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(word);
    }
}

#pragma once
// What the fuzz targets that evaluate statements through the kernel's entry points share: the
// kernel started, a statement parsed with the
// expression library's errors caught, and its evaluation with a time budget and the checks of
// its replies.  A finding aborts with the statement's text and what was wrong.
//
// The replies' checks: exactly one DONE, and it is the last reply; every other reply is a
// RESULT or one of the streams the target allows; a RESULT passes the target's check of its
// one-line print (that it parses back, in the target's form).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/kernel/kkernel.h"
#include "tovu/dag.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"

namespace kernel_fuzz {

// A statement still running after this is interrupted, so that every input ends.
constexpr std::chrono::milliseconds kBudget{300};

// Starts the kernel; aborts when it does not start.
inline void startKernel() {
    char program[] = "kernel";
    char* argv[] = {program, nullptr};
    if (const char* error = kernel_start(1, argv)) {
        std::fprintf(stderr, "kernel_start: %s\n", error);
        std::abort();
    }
}

// The statement of `text` with its parse flag, or null when the text does not parse.
inline Dag parseStatement(const std::string& text, int* flag) {
    *flag = 1;
    try {
        TovuHandlerGuard guard;
        return parse_text_full(text.c_str(), nullptr, nullptr, nullptr, nullptr, flag, nullptr, nullptr,
                               false);
    } catch (const TovuError&) {
        return nullptr;
    }
}

// A RESULT's print: false with the reason when it is not acceptable.
using ResultCheck = bool (*)(const std::string& printed, std::string* why);

struct Outcome {
    std::initializer_list<const char*> otherStreams;
    ResultCheck resultCheck = nullptr;
    int done = 0;
    bool afterDone = false;
    bool bad = false;
    std::string why;
};

inline Dag onReply(void* link, Dag reply) {
    auto* o = static_cast<Outcome*>(link);
    const std::string stream = std::string(dag_text(dag_op(reply, 1))).substr(10);
    if (o->done > 0) o->afterDone = true;
    if (stream == "DONE") {
        ++o->done;
        return nullptr;
    }
    // The kernel's figures come by time, after any statement that ran long enough.
    if (stream == "STATUS") return nullptr;
    if (stream == "RESULT") {
        std::string why;
        if (!o->resultCheck(print_to_text(dag_op(reply, 2)), &why)) {
            o->bad = true;
            o->why = why;
        }
        return nullptr;
    }
    for (const char* allowed : o->otherStreams)
        if (stream == allowed) return nullptr;
    o->bad = true;
    o->why = "an unexpected reply " + stream;
    return nullptr;
}

inline std::chrono::steady_clock::time_point& deadline() {
    static std::chrono::steady_clock::time_point at;
    return at;
}

inline int onPoll(void*) {
    return std::chrono::steady_clock::now() > deadline() ? 1 : 0;
}

// Evaluates the statement within the budget; aborts on a finding.
inline void evaluateChecked(Dag statement, int flag, const std::string& text,
                            std::initializer_list<const char*> otherStreams, ResultCheck resultCheck) {
    Outcome outcome;
    outcome.otherStreams = otherStreams;
    outcome.resultCheck = resultCheck;
    deadline() = std::chrono::steady_clock::now() + kBudget;
    kernel_evaluate(statement, onReply, onPoll, flag, 1, &outcome);
    if (outcome.done != 1 || outcome.afterDone || outcome.bad) {
        std::fprintf(stderr, "%s\n%s\n", text.c_str(),
                     outcome.bad         ? outcome.why.c_str()
                     : outcome.done != 1 ? "DONE count"
                                         : "reply after DONE");
        std::abort();
    }
}

}   // namespace kernel_fuzz

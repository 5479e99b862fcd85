#pragma once
// Where the calls over machine words (KInterpreter::wordExecNested) keep what they need of the
// stack: the lowest address of the machine's stack at which such a call may start, and blocks
// of words for the calls that run without a native frame of their own.
//
// A procedure over words that calls itself (fib calls fib) runs each nested call inside the
// native call of the run that made the first one: the call's frame is a few words in a block
// kept here (the caller's place, RECORD_WORDS, then the callee's stack of words, as many as it
// uses of KInterpreter::WORD_STACK), not a native call with its saved registers and its own
// stack of WORD_STACK words.  A run lays all its frames in one block; a call that finds
// the block full is made as a native call, whose run goes on in the next block.  Blocks never
// move once made, so frames point into them freely, and they are kept for the next runs.
//
// Invariants:
//   1. A run lays its frames from free() on (first): a run that makes a native call over words
//      from a frame publishes the end of its frames first (charge), so the run that native call
//      starts lays its frames above them.
//   2. A run that starts afresh (depth 0 of the way over words) lays its frames from the start
//      of the first block (restart): no other run is under way.
//   3. stackEnd is the statement's end of the stack, raised by kWordCallStackBytes (see
//      KInterpreter.cpp) for every call in a frame that a native call is made from (charge):
//      the depth at which a recursion ends in "too many levels of recursion" is that of native
//      calls.  A native call that throws leaves it raised until the next restart.
// One lives in the interpreter; it is not thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KWordFrames {
public:
    // Words of a frame that keep the caller's place: its Call operation, its arguments and its
    // own frame.
    static constexpr std::size_t RECORD_WORDS = 3;
    // Words of a block: some five thousand frames of a small body (fib's take six words).
    static constexpr std::size_t BLOCK_WORDS = std::size_t(1) << 15;

    // The lowest address at which a call over words may start (0: none is refused); see
    // invariant 3.
    std::uintptr_t stackEnd = 0;

    // `stackWords`: the words a callee's stack of words may need (KInterpreter::WORD_STACK).
    explicit KWordFrames(std::size_t stackWords) : frameWords_(RECORD_WORDS + stackWords) {}
    KWordFrames(const KWordFrames&) = delete;
    KWordFrames& operator=(const KWordFrames&) = delete;

    // KInterpreter::run works out the end of the stack for each statement.
    void startStatement(std::uintptr_t end) { stackEnd = statementStackEnd_ = end; }
    // See invariants 2 and 3.
    void restart() {
        free_ = nullptr;
        stackEnd = statementStackEnd_;
    }
    // Before a native call over words made from calls in frames (`levels` of them, their frames
    // ending at framesEnd in the block whose room ends at roomEnd): invariants 1 and 3, `bytes`
    // for each; what was added to stackEnd, which discharge takes away after the call.
    std::uintptr_t charge(int levels, std::uintptr_t bytes, std::int64_t* framesEnd, const std::int64_t* roomEnd) {
        free_ = framesEnd;
        freeRoomEnd_ = roomEnd;
        const std::uintptr_t charged = std::uintptr_t(levels) * bytes;
        stackEnd += charged;
        return charged;
    }
    void discharge(std::uintptr_t charged) { stackEnd -= charged; }

    // Where a run lays its first frame (invariant 1), with *roomEnd the last place at which a
    // frame fits in that block.
    std::int64_t* first(const std::int64_t** roomEnd) {
        if (free_ == nullptr) return block(0, roomEnd);
        if (free_ <= freeRoomEnd_) {
            *roomEnd = freeRoomEnd_;
            return free_;
        }
        return next(freeRoomEnd_, roomEnd);
    }

private:
    // The start of the block after the one whose room ends at roomEnd, made when there is none
    // yet; *newRoomEnd becomes its own.
    [[gnu::noinline]] std::int64_t* next(const std::int64_t* roomEnd, const std::int64_t** newRoomEnd) {
        std::size_t i = 0;
        while (roomEndOf(i) != roomEnd) ++i;
        return block(i + 1, newRoomEnd);
    }
    std::int64_t* block(std::size_t i, const std::int64_t** roomEnd) {
        if (i == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<std::int64_t[]>(BLOCK_WORDS));
        *roomEnd = roomEndOf(i);
        return blocks_[i].get();
    }
    const std::int64_t* roomEndOf(std::size_t i) const { return blocks_[i].get() + (BLOCK_WORDS - frameWords_); }

    std::size_t frameWords_;
    std::vector<std::unique_ptr<std::int64_t[]>> blocks_;
    std::uintptr_t statementStackEnd_ = 0;
    std::int64_t* free_ = nullptr;   // invariant 1; null: the start of the first block
    const std::int64_t* freeRoomEnd_ = nullptr;
};

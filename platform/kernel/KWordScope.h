#pragma once
// The names a body over machine words (KInterpreter::wordExec) reads apart from its parameters
// and the globals: those its procedure took from the call that made it.  They come either as
// values, in the procedure's closure (KClosure), or as machine words (KWordScope::Taken), when
// the maker was called with machine integers and the procedure is called at once (mk(a)(t), see
// KInterpreter::callMadeProcedure): then no closure and no value is made for them at all.
//
// A scope is two pointers, made at every call over words (a recursion such as fib makes one per
// call): it borrows the closure and the words, which outlive the call it serves.  It passes by
// value, in registers, everywhere but into KInterpreter::wordExec, which takes it by reference
// (see there).

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "KValue.h"

class KWordScope {
public:
    // What a name is in the scope (find).
    enum class Found : std::uint8_t {
        No,        // not taken: a global
        Word,      // taken, a machine integer
        NoWord,    // taken, but not a machine integer (or the procedure itself)
    };

    // Names taken as machine words, at most MAX_WORDS of them (as many as a call over words has
    // arguments).
    class Taken {
    public:
        static constexpr std::size_t MAX_WORDS = 8;
        Taken() {}  // NOLINT(modernize-use-equals-default): the arrays stay unwritten until taken
        // Takes the name `id` as the machine integer `word`; false when all MAX_WORDS are taken.
        bool take(unsigned id, std::int64_t word) {
            if (count_ == MAX_WORDS) return false;
            ids_[count_] = id;
            words_[count_] = word;
            ++count_;
            return true;
        }
        // The name's word in *out; false when it is not taken.
        bool find(unsigned id, std::int64_t* out) const {
            for (std::size_t i = 0; i < count_; ++i)
                if (ids_[i] == id) {
                    *out = words_[i];
                    return true;
                }
            return false;
        }

    private:
        std::size_t count_ = 0;
        unsigned ids_[MAX_WORDS];   // the first count_ are set
        std::int64_t words_[MAX_WORDS];
    };

    KWordScope() = default;
    explicit KWordScope(const KClosure* closure) : closure_(closure) {}
    explicit KWordScope(const Taken* taken) : taken_(taken) {}

    // The name's word in *out when it is taken and a machine integer.  Inline, as a body over
    // words asks at every name it reads; the closure's values are searched out of line.
    [[gnu::always_inline]] Found find(unsigned id, std::int64_t* out) const {
        if (taken_ != nullptr && taken_->find(id, out)) return Found::Word;
        return closure_ == nullptr ? Found::No : findInClosure(id, out);
    }

    // Whether no name is taken at all (a global procedure's call over words).
    bool empty() const { return closure_ == nullptr && taken_ == nullptr; }

    // Whether the name is taken (a value, a word or the procedure itself), hiding a global of
    // that name.
    [[gnu::always_inline]] bool hides(unsigned id) const {
        std::int64_t word;
        if (taken_ != nullptr && taken_->find(id, &word)) return true;
        return closure_ != nullptr && closureHides(id);
    }

private:
    [[gnu::noinline]] Found findInClosure(unsigned id, std::int64_t* out) const {
        for (const auto& [taken, v] : closure_->names)
            if (taken == id) return kernel_word(v, out) ? Found::Word : Found::NoWord;
        const auto& self = closure_->self;
        return std::find(self.begin(), self.end(), id) != self.end() ? Found::NoWord : Found::No;
    }
    [[gnu::noinline]] bool closureHides(unsigned id) const {
        return std::any_of(closure_->names.begin(), closure_->names.end(), [id](const auto& e) { return e.first == id; }) ||
               std::find(closure_->self.begin(), closure_->self.end(), id) != closure_->self.end();
    }

    const KClosure* closure_ = nullptr;
    const Taken* taken_ = nullptr;
};

#pragma once
// The interpreter: runs statement trees (KValue.h) against the kernel's global variables, calls
// procedures and built-ins, and hands every reply to a sink (the entry points turn them into
// INTERFACE_ DAGs for the query callback).
//
// Invariants:
//   1. Every node the interpreter evaluates, and every loop iteration, counts one tick() (a call
//      over machine integers, see wordCall, counts one for its whole body); every
//      NODES_PER_POLL ticks, and at every step() (built-ins between their long operations, the
//      libraries' allocation hooks), pollNow() reads the clock and asks the sink at most every
//      POLL_INTERVAL, throwing KInterrupt when it answers non-zero; when a period of the
//      kernel's figures has passed, the same poll sends STATUS (kernel_status.h), and when the
//      heap has passed the kernel's memory limit it throws KOutOfMemory (kernel_memory.h).
//   2. Recursion is capped twice: procedure nesting (MAX_CALL_DEPTH) and the stack used by
//      evaluation (the running thread's stack less STACK_RESERVE, see run()), so a runaway
//      recursion ends in a KError, not a crash.
//   3. GiNaC's Digits follows the variable Digits; an error restores it.
// One interpreter lives from kernel_start to kernel_stop; it is not thread-safe.

#include <chrono>
#include <functional>
#include <optional>

#include "KValue.h"
#include "KWordFrames.h"
#include "KWordScope.h"

// What the interpreter asks of its caller.
struct KReplySink {
    virtual ~KReplySink() = default;
    // Sends INTERFACE_<stream>(args) and returns the answer as a value (NULL when none).
    virtual KValue reply(const char* stream, const KSeq& args) = 0;
    // Sends INTERFACE_<stream> whose argument sequence `build` makes as an EXPSEQ in the current
    // storage area (the reply area): for replies that are not values, such as plot structures
    // with their HFARRAYs.  The answer is not used.  Expression-library errors become KError.
    virtual void replyBuilt(const char* stream, const std::function<Dag()>& build) = 0;
    // Non-zero when the user asked for an interrupt.
    virtual int poll() = 0;
};

class KInterpreter;
class KNameInfo;
// Whether id is a parameter or local of p, a name p's closure took, or one standing for p.
bool kernel_proc_has_name(const KProc& p, unsigned id);
// Built-in procedures (kernel_builtins.cpp).  Lazy built-ins get their argument nodes
// unevaluated (seq, sum, product, add, mul).
using KBuiltin = std::function<KValue(KInterpreter&, const KSeq& args)>;
using KLazyBuiltin = std::function<KValue(KInterpreter&, const KNode& argSeq)>;

class KInterpreter {
public:
    // A backstop only: the stack a recursion may use (below) ends it long before on any
    // stack of ordinary size (a procedure call of the language takes some hundreds of bytes).
    static constexpr int MAX_CALL_DEPTH = 1000000;
    // The stack kept free below the deepest evaluation, for the libraries' own recursion and
    // for raising the error: statements reach into GiNaC, CLN and GMP at any depth (GMP puts
    // blocks of up to about 32 KB on the stack).
    static constexpr std::size_t STACK_RESERVE = 1u << 20;
    // The stack evaluation may use when the thread's own cannot be read.
    static constexpr std::size_t FALLBACK_STACK_BYTES = 2u << 20;
    static constexpr std::chrono::milliseconds POLL_INTERVAL{20};
    // Nodes between two readings of the clock.  A node of the interpreter's own costs well below
    // a microsecond (a variable, a small sum, a loop iteration), so 256 of them stay far inside
    // POLL_INTERVAL; a node that runs a long library computation polls from inside it (step()).
    // Reading the clock at every node was a tenth of the time of a loop of small statements.
    static constexpr int NODES_PER_POLL = 256;
    // Arguments a call over machine integers may have (see wordCall).
    static constexpr std::size_t MAX_WORD_ARGS = 8;
    static_assert(MAX_WORD_ARGS <= KWordScope::Taken::MAX_WORDS, "a maker's arguments over words fit a scope");
    // Words the stack of compiled code over machine integers holds (see wordExec): a body or
    // expression nested deeper than that is not taken over words.
    static constexpr std::size_t WORD_STACK = 32;

    KInterpreter();

    // Runs one request statement; `showResults` is the request flag (";" ends the statement).
    // Errors, interrupts and STOP come out as exceptions (KError, KInterrupt, KStopRequest).
    void run(const KNode& statement, bool showResults, KReplySink& sink);

    // ---- used by the built-ins -----------------------------------------------------------
    KValue eval(const KNode& n);
    // eval(n) for an expression over machine integers outside procedures (a summand of add
    // over a range of integers), run over machine words as an assignment's right side is: true
    // with *out the machine integer eval would give, counted as eval counts such a call; false,
    // nothing done, for any other node or when the attempt is given up (the caller evaluates n).
    bool evalWord(const KNode& n, std::int64_t* out);
    KValue evalArgs(const KNode& seq);           // an EXPSEQ node to a flat sequence
    KSeq evalArgList(const KNode& seq);          // the same, as the list itself
    GiNaC::ex toEx(const KValue& v, const char* where);
    // toEx for an argument of a call kept unevaluated: ranges (also in equations) kept as written.
    GiNaC::ex inertArgument(const KValue& v);
    // toEx(eval(n), where), taking a number written in the statement without making a value.
    GiNaC::ex numberOrEx(const KNode& n, const char* where);
    KValue withBinding(const std::string& name, const KValue& value,
                       const std::function<KValue()>& body);
    // A name bound for a stretch of evaluation (the index of seq, add, sum over a range):
    // set() gives it a value as an assignment would; the end of the binding gives back what
    // the name held before, a value or none.  A loop over many values binds its name once.
    class Binding {
    public:
        Binding(KInterpreter& k, const std::string& name);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;
        void set(KValue&& value);
        // set(KValue::integer(word)), the value made only where the name is no ordinary global
        // (a loop over a range binds its index this way at every pass).
        void setWord(std::int64_t word) {
            if (global_) k_.setGlobalWord(id_, word);
            else set(KValue::integer(word));
        }

    private:
        KInterpreter& k_;
        unsigned id_;
        bool local_ = false;          // a local of the running procedure
        KClosure* closure_ = nullptr;  // or a name the running procedure's closure took
        std::size_t index_ = 0;       // its place among those
        KValue saved_;
        bool savedSet_ = false;
        bool global_ = false;   // an ordinary global name, bound outside procedures
    };
    // Applies a procedure value, or the name of a built-in, to evaluated arguments.
    KValue apply(const KValue& f, KSeq args);
    // An emptied argument list from the kept ones (or a new one), and one given back to keep:
    // the library's loops that apply a procedure to every item (map, select) build each call's
    // list in one of these rather than in a new allocation.
    KSeq takeArgList();
    void giveArgList(KSeq&& s);
    // eval(e, n): the value of node n with every global name evaluated `levels` levels (its
    // value as assigned, the names in that evaluated one level less), not fully.
    KValue evalLevels(const KNode& n, int levels);
    // The application of a composition (f@g, f@@n) or of D(y) with y unknown; nullopt for any
    // other value.
    std::optional<KValue> applyOperator(const KValue& f, const KSeq& args);
    // Sets a global without the effects of an assignment (start-up values).
    void define(const std::string& name, const KValue& value);
    // The value of libname (the library folders).
    KValue libname();
    // Takes the value of a global name away (unassign); KError for a protected name.
    void unassign(const std::string& name);
    // The global names that have a value, in the order of their texts (anames).
    std::vector<std::string> assignedNames() const;
    // Checks the stack and polls for an interrupt now (see invariant 1).
    void step();
    // One pass of a built-in's loop over cheap items (seq, add, map over a range): counted as
    // a node, so the clock is read only every NODES_PER_POLL passes.
    void countPass() { tick(); }
    // Polls from inside the arithmetic libraries; notes an interrupt, or the heap past the
    // memory limit, for the next step().
    void pollFromLibrary() noexcept;
    // Whether such a poll saw the memory limit passed during this statement.
    bool memoryLimitPassed() const { return memoryPassed_; }
    KReplySink& sink() { return *sink_; }
    // Puts another sink in place (one that refuses replies, around a computation that may run
    // no effects) and returns the one it replaced, which the caller puts back.
    KReplySink* swapSink(KReplySink* s) { KReplySink* old = sink_; sink_ = s; return old; }
    std::string currentProcedure() const;
    void setDigits(long d);
    long digits() const { return digits_; }

private:
    struct Frame {
        const KProc* proc = nullptr;   // the procedure called
        // The name the call reports (messages, procname): the procedure's own, or, for one that
        // has none, the name it was called by.  Either lives as long as the call: a name's
        // record lives as long as the process, and the procedure outlives its call.
        const std::string* name = nullptr;
        KSeq args;
        std::vector<KValue> locals;
        std::vector<bool> localSet;
    };
    // The frames of the running calls, innermost last.  A frame whose call has ended is kept,
    // emptied, with the room of its lists, for the next call at its depth: a recursion or a loop
    // of calls then allocates nothing for its frames.  As with a vector, push() may move the
    // frames: no reference to one is held across a call.
    class FrameStack {
    public:
        bool empty() const { return depth_ == 0; }
        std::size_t size() const { return depth_; }
        Frame& back() { return frames_[depth_ - 1]; }
        const Frame& back() const { return frames_[depth_ - 1]; }
        const Frame* begin() const { return frames_.data(); }
        const Frame* end() const { return frames_.data() + depth_; }
        Frame& push() {
            if (depth_ == frames_.size()) frames_.emplace_back();
            return frames_[depth_++];
        }
        void pop_back() {
            Frame& f = frames_[--depth_];
            f.args.clear();
            f.locals.clear();
            f.localSet.clear();
        }
        void clear() {
            while (depth_ > 0) pop_back();
        }

    private:
        std::vector<Frame> frames_;
        std::size_t depth_ = 0;
    };
    struct BreakLoop {};
    struct NextLoop {};
    struct Return { KValue value; };

    // One node: poll every NODES_PER_POLL, and at the next node once a poll from inside the
    // libraries saw an interrupt or the memory limit (it sets the count to 0).  Inline, as it
    // runs for every node.
    [[gnu::always_inline]] void tick() {
        checkStack();
        countNode();
    }
    // `nodes` ticks at once, for nodes passed one after another with nothing done between
    // them (a poll that would have come at one of them comes at the last).
    [[gnu::always_inline]] void tick(int nodes) {
        checkStack();
        countNode(nodes);
    }
    // tick() where the stack has just been checked with a margin (see wordCallName), for one
    // node or `nodes` passed one after another.
    [[gnu::always_inline]] void countNode(int nodes = 1) {
        if ((nodesUntilPoll_ -= nodes) > 0) return;
        nodesUntilPoll_ = NODES_PER_POLL;
        pollNow();
    }
    [[gnu::always_inline]] void checkStack() {
        char here;
        if (stackBase_ && std::size_t(stackBase_ - &here) > stackBudget_) stackExhausted();
    }
    [[noreturn]] static void stackExhausted();
    void pollNow();                               // the clock, the sink's poll and STATUS
    // Sends the kernel's figures (kernel_status.h) to the statement's own sink: never to a sink
    // a built-in put in place, as they are no effect of the statement.
    void sendStatus();
    KValue exec(const KNode& n, bool top);        // statements; the value of the last one
    // eval, inlined where the interpreter itself evaluates: a level less of the machine's stack
    // for every sum and call, which deep recursions of the language feel.
    [[gnu::always_inline]] inline KValue evalHere(const KNode& n);
    [[gnu::noinline]] KValue evalOther(const KNode& n);   // the kinds of node eval does not take itself
    [[gnu::noinline]] void execControl(const KNode& n);   // break, next, stop, read, save
    [[gnu::noinline]] KValue execShown(const KNode& n);   // a top-level expression: shown
    KValue execFor(const KNode& n, bool top);
    KValue assign(const KNode& n, bool top);
    // s := cat(s, ...) with s holding a string, made as assign would make it but with the
    // pieces appended in place to s's value (false, nothing done, for any other assignment).
    // statementTicks: the nodes of the statement around it, counted once the form is known (a
    // loop that hands its body's one assignment here directly).
    bool appendInPlace(const KNode& target, const KNode& rhs, int statementTicks = 0);
    // sprintf(format, a, ...) with a literal format of plain characters, %d and %% whose
    // conversions take the arguments one each, and arguments that are machine integers already
    // (peekWord): true with *text the text sprintf makes, nothing evaluated and nothing that can
    // raise an error; false for any other node, perhaps after counting ticks of arguments read.
    bool formatWordsHere(const KNode& n, std::string* text);
    // A call of the built-in sprintf (the name neither assigned nor a procedure's own): true
    // with *text the text it makes, its arguments evaluated and its errors raised as call()
    // would; false, nothing evaluated, for any other node.
    bool formatHere(const KNode& n, std::string* text);
    void assignTo(const KNode& target, KValue&& value);
    // Names by id (kernel_names.h); a node made by hand may carry only its text.
    static unsigned nameOf(const KNode& n);
    void setName(unsigned id, KValue&& value);
    // A name that is neither special nor protected: assignments store into its global slot.
    static bool ordinaryGlobal(const KNameInfo& info);
    // A machine integer to an ordinary global name (a loop's counter, a running sum), as
    // setName stores it: a number holds no name, so neither x := x nor a recursive
    // assignment can be the case.
    [[gnu::always_inline]] void setGlobalWord(unsigned id, std::int64_t word) {
        Global& g = globalSlot(id);
        if (g.set && g.value.replaceWord(word)) {   // a word before: no procedure to keep, no slot newly set
            ++assignments_;
            return;
        }
        keepRunningProc(g);
        if (!g.set) ++globalsSet_;
        g.set = true;
        g.value.setInteger(word);
        ++assignments_;
    }
    static unsigned trueName();   // the id of the name true
    KValue lookup(unsigned id);
    KValue lookupGlobal(unsigned id, int depth);
    // A parameter or local of the running procedure, or a name it took or stands for.
    bool isFrameName(unsigned id) const { return !frames_.empty() && kernel_proc_has_name(*frames_.back().proc, id); }
    KValue index(const KNode& n);
    KValue quotedValue(const KNode& n);   // the value of 'n' (KValue::Call named kUnevalCall)
    KValue call(const KNode& n);
    [[gnu::noinline]] KValue callOther(const KNode& n);   // the calls call() does not take itself
    // The built-in a call of the name runs (info is the name's record): a name that is no
    // special word, no name of the running procedure, has no global value and is no lazy
    // built-in; null for any other.  call() takes this way first, and the fast paths that
    // stand in for a call of a built-in (cat, sprintf) take only what it would run.
    [[gnu::always_inline]] inline const KBuiltin* builtinCalled(unsigned id, const KNameInfo& info) const;
    // f(a)(b) with f a global procedure whose body only makes a procedure: true with *out set
    // once the call is made (see the definition), false when it is left to callOther's way.
    bool callMadeProcedure(const KNode& fn, const KNode& argNode, KValue* out);
    KValue callBuiltin(const KBuiltin& b, const std::string& name, KSeq args);
    KValue callBuiltinWith(const KBuiltin& b, const std::string& name, const KSeq& args);
    // Runs a built-in's work: its errors leave as a failing built-in's, "(in name) ...".
    template <typename Work>
    auto asBuiltin(const std::string& name, Work&& work) -> decltype(work());
    KValue callLazy(const std::function<KValue(KInterpreter&, const KNode&)>& lazy, const std::string& name,
                    const KNode& argSeq);
    KValue callProc(const KProc& p, KSeq args, const std::string& name);
    // The same with the arguments in a list that the frame takes over (args is left holding
    // an empty list).
    KValue callProcWith(const KProc& p, KSeq& args, const std::string& name);
    // callProc for a procedure with option remember.
    [[gnu::noinline]] KValue callProcOther(const KProc& p, KSeq args, const std::string& name);
    [[gnu::always_inline]] inline KValue runFrame(const KProc& p);   // the body of the innermost frame; pops the frame
    KValue makeProc(const KNode& n);
    // Whether a procedure made from PROC node n now may take names of the running call, and
    // taking them into c (the enclosing call's names the body reads, see KClosure).
    const std::vector<unsigned>* mayCapture(const KNode& n);   // those names, or null for none
    void capture(KClosure& c, const std::vector<unsigned>& outerNames);
    // After `target := procNode` in a call: the name stands for the procedure (KClosure::self).
    void bindSelf(const KNode& target, const KNode& procNode, KValue& value);
    KValue selfValue(const Frame& f);   // the procedure a frame runs, as a value

    // Procedures over machine integers.  A procedure without locals and without typed
    // parameters whose body is made only of ifs, comparisons, sums, products and powers of
    // integers, its parameters, the names it took from the call that made it, global names and
    // calls (fib, ackermann, a recursive gcd, a closure a*t + 1) has no effect but its result.
    // With option remember, its table of results is read and filled by the calls over words
    // under the same keys as by ordinary calls (a result is the same either way).
    // Called with machine integers, it runs over machine words (wordCall), with the calls it
    // makes, at the cost of a native call per call, or of a frame of a few words for a call of
    // the procedure the call before found (fib calls fib, see KWordFrames): its body is
    // compiled once (KWordOp) into operations on a stack of words that wordExec runs.  Anything
    // else on the way (a value that is not a machine integer, an overflow, a procedure of
    // another kind, the depth limit) abandons the attempt, and the call is made again the
    // ordinary way from its evaluated arguments: as nothing had an effect, nothing shows but
    // the time.  Each call counts a tick (interrupts, the stack); a call that would pass the
    // end of the stack (a call in a frame counted as the native call it replaces) is the error
    // "(in f) too many levels of recursion" that the ordinary way gives.
    bool wordProcedure(const KProc& p) { return wordProcedure(*p.names, p.remember); }
    // The same for the procedures made from a PROC node's names (with its option remember).
    bool wordProcedure(const KProcNames& names, bool remember) {
        const signed char known = names.wordBody;
        return known > 0 || (known == 0 && decideWordProcedure(names, remember));
    }
    bool decideWordProcedure(const KProcNames& names, bool remember);   // works out and compiles the answer
    // An expression outside procedures over machine words (names are globals there), compiled;
    // null when it is none.
    const KWordCode* wordExpression(const KNode& n);
    static const KProc& noWordProc();   // the procedure of such an expression: no parameters
    bool wordCall(const KProc& p, const std::int64_t* args, std::size_t count, int depth, std::int64_t* out);
    // A call of a procedure over words with these names, the names it took in `scope`.
    // With option remember, its table answers calls made before and keeps the new results.
    [[gnu::always_inline]] inline bool wordRun(const KProcNames& names, KWordScope scope, const std::int64_t* args,
                                               std::size_t count, int depth, std::int64_t* out,
                                               KRememberTable* remembered = nullptr);
    // Runs compiled code with its parameters args and its taken names in `scope`.  The scope
    // comes by reference: taken by value, GCC 12 stored its two registers on the stack and read
    // them back as one 16-byte load, which stalls on the two stores (no store forwarding) at
    // every call; that load was half the time of wordExec in a recursion such as fib(25).  A run
    // that starts afresh (depth 0) forgets the procedure the last one found (wordCallee_) and
    // lays frames from the first block again (KWordFrames::restart).
    bool wordExec(const KWordOp* code, const KWordScope& scope, const std::int64_t* args, int depth, std::int64_t* out) {
        if (depth == 0) {
            wordCallee_.id = wordCallee_.plainId = 0;
            wordFrames_.restart();
        }
        const WordResult r = wordExecNested<false>(code, scope, args, depth);
        if (r.done) *out = r.word;
        return r.done;
    }
    // What compiled code comes to: its machine integer when `done` (false: the attempt is given
    // up).  Returned in two registers, where a result through a pointer was stored by the callee
    // and loaded by the caller at every call.
    struct WordResult {
        std::int64_t word = 0;
        bool done = false;
    };
    // wordExec for a call made inside a run over words (depth above 0), without the test for a
    // fresh start.  With kFrames (a procedure that took no names, scope empty), the calls of
    // the procedure the call before found (fib calls fib) run inside this one native call, each
    // in a frame of KWordFrames; without, each such call is a native call of its own.
    // Hidden, as only this library calls it: its table of labels is then reached directly, not
    // through the table of global addresses at every operation.
    template <bool kFrames>
    [[gnu::visibility("hidden")]] WordResult wordExecNested(const KWordOp* code, const KWordScope& scope,
                                                           const std::int64_t* args, int depth);
    // The global procedure the last Call operation over words found for its name, kept for the
    // calls after it (fib calls fib): a call over words has no effect, so no name changes its
    // value while one runs, and a run that starts afresh (depth 0) forgets it.  Spares each call
    // the walk from the name's slot through the procedure to its compiled body.
    struct WordCallee {
        unsigned id = 0;                      // the name; 0 for none (no name has id 0)
        const KWordOp* code = nullptr;        // its compiled body
        std::size_t params = 0;               // its parameters
        const KClosure* closure = nullptr;    // the names it took
        KRememberTable* remembered = nullptr; // its option remember's table, or null
        // id when it took no names, so that its calls can run in
        // frames of KWordFrames (see wordExecNested); 0 otherwise.
        unsigned plainId = 0;
    };
    WordCallee wordCallee_;
    // A Call operation: the procedure or built-in the name stands for, over words.
    bool wordCallName(unsigned id, KWordScope scope, const std::int64_t* args, std::size_t count, int depth,
                      std::int64_t* out);
    // The arguments of a call as machine integers (words holds MAX_WORD_ARGS); false when one
    // is not.
    static bool wordArguments(const KSeq& args, std::int64_t* words) {
        if (args.size() > MAX_WORD_ARGS) return false;
        for (std::size_t i = 0; i < args.size(); ++i)
            if (!kernel_word(args[i], &words[i])) return false;
        return true;
    }
    bool truth(const KValue& v);
    bool condition(const KNode& n);   // truth(eval(n))
    // The value of a number written in the statement or of a parameter whose argument is an
    // expression, as eval would give it, without making a value; false (nothing evaluated,
    // nothing counted) for any other node, which the caller then evaluates.
    bool quickEx(const KNode& n, GiNaC::ex& out);
    // The same for a machine integer (kernel_word), and also for a global name that holds one.
    [[gnu::always_inline]] inline bool peekWord(const KNode& n, std::int64_t* k);
    // The arguments of a call (its EXPSEQ node, or a single argument) as machine integers read
    // by peekWord into words (MAX_WORD_ARGS of them), without evaluating anything: false when
    // one is not such an integer, and the caller evaluates them the ordinary way.
    bool peekWordArguments(const KNode& seq, std::int64_t* words, std::size_t* count);
    KValue arith(const KNode& n);
    // The general way of arith from operand `first` on: acc is what the operands before it came
    // to, firstValue the value of operand `first` when arith has evaluated it (else null).
    [[gnu::noinline]] KValue arithFrom(const KNode& n, std::size_t first, std::int64_t acc, KValue* firstValue);
    static bool isElementwise(const KValue& v);   // a list or an equation
    KValue mapElements(const KValue& v, const std::function<GiNaC::ex(const GiNaC::ex&)>& f);
    KValue addElementwise(const KValue& a, const KValue& b);
    KValue fullEval(const KValue& v, int depth);
    // The names in v replaced by their values evaluated `levels` levels (-1: fully).
    KValue evalNames(const KValue& v, int depth, int levels);
    void show(const KValue& v);

    // Global variables by name id - 1; a slot that is not set is a name without a value.
    struct Global {
        KValue value;
        bool set = false;
    };
    std::vector<Global> globals_;
    std::size_t globalsSet_ = 0;   // slots set
    // Whether the name `id` has a slot.  Compared in bytes: the number of slots is the array's
    // bytes divided by a slot's, a multiplication at every look-up of a global.
    [[gnu::always_inline]] bool hasSlot(unsigned id) const {
        const auto* first = reinterpret_cast<const char*>(globals_.data());
        const auto* end = reinterpret_cast<const char*>(globals_.data() + globals_.size());
        return std::size_t(id - 1) * sizeof(Global) < std::size_t(end - first);
    }
    Global& globalSlot(unsigned id) { return hasSlot(id) ? globals_[id - 1] : growGlobals(id); }
    Global& growGlobals(unsigned id);
    [[gnu::always_inline]] const Global* findGlobal(unsigned id) const {
        return !hasSlot(id) || !globals_[id - 1].set ? nullptr : &globals_[id - 1];
    }
    void clearGlobal(unsigned id);
    FrameStack frames_;
    // Global procedures whose calls are evaluating their arguments (call() holds them by their
    // slot), and procedures taken out of their slot while a call of theirs runs, kept until the
    // statement ends (keepRunningProc, before every change of a global's value).
    std::vector<const KProc*> pendingProcs_;
    std::vector<std::shared_ptr<const KProc>> runningProcs_;
    void keepRunningProc(const Global& g) {
        if (g.set && g.value.kind == KValue::Proc) keepRunningProcSlot(g);
    }
    void keepRunningProcSlot(const Global& g);
    // Argument lists of finished calls, emptied, kept for the next calls so that a call of a loop
    // or a recursion does not allocate its list anew.
    static constexpr std::size_t MAX_SPARE_ARG_LISTS = 8;
    std::vector<KSeq> spareArgLists_;
    // Appends the values of an argument sequence, from its argument `from` (counted from 0).
    void evalArgsInto(const KNode& seq, KSeq& out, std::size_t from = 0);
    // The argument lists of the calls whose arguments are being evaluated or whose call is
    // being made, one per nesting level, kept with their room for the next calls: a call's
    // list is neither made nor dropped.  Each level's list is a block of its own, as the lists
    // must stay in place while deeper levels are added.
    std::vector<std::unique_ptr<KSeq>> argumentLists_;
    std::size_t argumentDepth_ = 0;
    struct ArgumentList {
        explicit ArgumentList(KInterpreter& k) : k(k), list(k.openArgumentList()) {}
        ~ArgumentList() { k.closeArgumentList(); }
        ArgumentList(const ArgumentList&) = delete;
        ArgumentList& operator=(const ArgumentList&) = delete;
        KInterpreter& k;
        KSeq& list;
    };
    KSeq& openArgumentList() {
        if (argumentDepth_ == argumentLists_.size()) argumentLists_.push_back(std::make_unique<KSeq>());
        return *argumentLists_[argumentDepth_++];
    }
    void closeArgumentList() {
        KSeq& l = *argumentLists_[--argumentDepth_];
        l.clear();
        if (l.capacity() > 16) KSeq().swap(l);   // a long list once is not kept
    }
    KReplySink* sink_ = nullptr;
    KReplySink* statementSink_ = nullptr;   // the sink run() was given
    bool showResults_ = false;
    long digits_ = 10;
    int evalLevels_ = 0;   // while evalLevels runs: the levels a global name is evaluated to
    char* stackBase_ = nullptr;
    std::size_t stackBudget_ = FALLBACK_STACK_BYTES;   // bytes of stack below stackBase_ evaluation may use
    // The lowest address at which a call over words may start (stackEnd: a margin above the
    // end of stackBudget_, worked out with it, so that the check at every such call is one
    // comparison), and the frames of the calls over words that take no native frame.
    KWordFrames wordFrames_{WORD_STACK};
    std::chrono::steady_clock::time_point lastPoll_;
    int nodesUntilPoll_ = NODES_PER_POLL;   // ticks to the next poll; 0 while either flag below is set
    bool interruptPending_ = false;   // seen by a poll from inside the libraries
    bool memoryPassed_ = false;       // the memory limit, passed as a poll from inside them saw
    unsigned long assignments_ = 0;   // bumped by every global assignment
    KValue ditto_[3];                 // %, %%, %%%
};

// Polls for an interrupt from inside the arithmetic libraries (their allocation functions): on
// the thread of the running statement, at most every POLL_INTERVAL, never re-entered.  It never
// throws (GiNaC, CLN and GMP are not exception-safe): an interrupt it sees is raised by the
// interpreter's next step.  A library call that may run long goes to a child process
// (kernel_child.h), which an interrupt abandons.
void kernel_poll_from_library() noexcept;

// Whether an arithmetic library's block of `bytes` is to be refused (std::bad_alloc) on the
// running statement's thread: once a poll from inside the libraries saw the memory limit passed
// (until the statement ends), or for a block of KERNEL_LARGE_BLOCK or more that would pass it.
bool kernel_library_block_refused(std::size_t bytes) noexcept;

// The running statement's step() (nothing when none runs on this thread): for waits of the
// kernel's own code outside the libraries, which may throw KInterrupt.
void kernel_step_running();

// For tests: every allocation of the arithmetic libraries polls, not only one every
// POLL_INTERVAL, so that an interrupt can be asked for at a chosen allocation.
void kernel_poll_at_every_library_allocation(bool on);

// While one lives, kernel_poll_from_library does nothing on this thread: in a child process,
// which must never poll the kernel's link, and around short FLINT calls.  Nests.
class KLibraryPollPause {
public:
    KLibraryPollPause();
    ~KLibraryPollPause();
    KLibraryPollPause(const KLibraryPollPause&) = delete;
    KLibraryPollPause& operator=(const KLibraryPollPause&) = delete;

private:
    bool saved_;
};

const KBuiltin* kernel_find_builtin(const std::string& name);
// A built-in's way over machine integers (irem, iquo, mod), for calls whose arguments are all
// machine integers: false where the built-in itself must answer (an error, a result that does
// not fit a word).
using KWordBuiltin = bool (*)(const std::int64_t* args, std::size_t count, std::int64_t* out);
KWordBuiltin kernel_find_word_builtin(const std::string& name);
const KLazyBuiltin* kernel_find_lazy_builtin(const std::string& name);

// Groups of built-ins kept in files of their own, added to the tables when they are made.
void kernel_add_plot_builtins(std::map<std::string, KBuiltin>& table);        // kernel_plot.cpp
void kernel_add_context_builtins(std::map<std::string, KLazyBuiltin>& lazy);  // kernel_context.cpp
void kernel_add_sheet_builtins(std::map<std::string, KLazyBuiltin>& lazy);    // kernel_sheet.cpp
void kernel_add_help_builtins(std::map<std::string, KBuiltin>& table);        // kernel_help.cpp
void kernel_add_help_lazy_builtins(std::map<std::string, KLazyBuiltin>& lazy);  // kernel_help.cpp
void kernel_add_smartplot_builtins(std::map<std::string, KLazyBuiltin>& lazy);  // kernel_smartplot.cpp
void kernel_add_library_builtins(std::map<std::string, KBuiltin>& table);       // kernel_library.cpp

// The HELP stream (kernel_help.cpp): the arguments of INTERFACE_HELP(setpath, folders...) for
// a value of libname (KError for a value that holds no folders); the folder the kernel library
// was loaded from.
KSeq kernel_help_setpath(const KValue& libname);
std::string kernel_library_folder();

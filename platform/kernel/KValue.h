#pragma once
// Values and statement trees of the kernel's interpreter.
//
// A statement DAG is translated once into a tree of `KNode`s (kernel_translate), which the
// interpreter walks; procedures keep their tree, so nothing refers to the caller's storage after
// the evaluation.  Values (`KValue`) hold mathematics as GiNaC expressions and the language's
// other kinds (sequences, lists, sets, relations, ranges, boolean operators, strings,
// procedures) as small C++ structures.  Only replies are turned back into DAGs
// (kernel_value_to_dag), in the expression library's normal form.
//
// Names: an unassigned name is a GiNaC symbol, one per text (kernel_symbol).  The boolean values
// are the names true and false, as in the language.

#include <array>
#include <cstdint>
#include <forward_list>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <ginac/ginac.h>

#include "tovu/dag.h"

#include "KBlockCache.h"

struct KNode;
struct KValue;
using KNodePtr = std::shared_ptr<const KNode>;

// One operation of a procedure body or an expression over machine integers, compiled once for
// the interpreter's way over machine words (KInterpreter::wordExec): operations on a stack of
// machine words, with the names already told apart (a parameter by its index, the rest by id).
struct KWordOp {
    enum Code : std::uint8_t {
        Number,        // push `word`
        Param,         // push the argument `index`
        Name,          // push the integer of the name `index`: a taken name, else a global
        Times,         // top := top * word (a sum's first term and its coefficient)
        Add,           // pop t; top := top + t
        AddTimes,      // pop t; top := top + t * word
        Power,         // top := top ^ word
        Mul,           // pop t; top := top * t
        MulPower,      // pop t; top := top * t ^ word
        Call,          // pop `count` arguments; push the call of the name `index` with them
        UnlessLess,    // pop y, pop x; unless x < y, go on `index` ops further on
        UnlessLessEq,  // the same for x <= y
        UnlessEqual,   // x = y
        UnlessNotEqual,// x <> y
        Return,        // the result is the top
        NoBranch,      // an if without a branch that holds: NULL, not a machine integer
        // A Number fused with the operation after it (n - 1, n < 2): one dispatch less.
        AddNumber,            // top := top + word
        UnlessLessNumber,     // pop x; unless x < word, go on `index` ops further on
        UnlessLessEqNumber,   // the same for x <= word
        UnlessEqualNumber,    // x = word
        UnlessNotEqualNumber, // x <> word
        // A parameter fused with the operation after it, the commonest pairs of a recursion's
        // body (if n < 2 then n else f(n-1) ...): one dispatch less again.
        ParamAddNumber,            // push the argument `index` + word
        ParamUnlessLessNumber,     // unless the argument `count` < word, go on `index` ops further on
        ParamUnlessLessEqNumber,   // the same for <= word
        ParamUnlessEqualNumber,    // = word
        ParamUnlessNotEqualNumber, // <> word
        ReturnParam,               // the result is the argument `index`
        AddReturn,                 // pop t; the result is top + t
        // f(a...)(b...) with f a global procedure that only makes a procedure (see
        // KInterpreter::callMadeProcedure): pop the `count` words b, then the `word` words a;
        // push the call of what the name `index` makes from a, with b.
        CallMade,
        // A call with one argument, a parameter plus a number (f(n-1)): ParamAddNumber fused with
        // the Call after it; the parameter's index in `count`.
        CallParamAddNumber,
    };
    Code code = Number;
    std::uint16_t count = 0;
    unsigned index = 0;
    std::int64_t word = 0;
};
using KWordCode = std::vector<KWordOp>;

// What a PROC node declares: its names and its body.
struct KProcNames {
    std::vector<std::string> params, locals, options, globals;
    // The types declared after "::", one per parameter (null where none is declared); empty
    // when no parameter declares one.  A call checks its arguments against them.
    std::vector<KNodePtr> paramTypes;
    KNodePtr body;   // STATSEQ (or a single expression for an arrow procedure)
    // The names the body (nested procedures included) reads that are none of its own
    // parameters, locals or globals: those a procedure made inside another may take from the
    // enclosing call (KInterpreter::makeProc).  Worked out on first use, by the interpreter's
    // one thread.
    mutable std::vector<unsigned> outerNames;
    mutable bool outerKnown = false;
    // Whether the body only makes a procedure (mk := proc(a) proc(t) a*t + 1 end end, see
    // KInterpreter::callMadeProcedure), with no locals and no typed parameters: 0 not yet
    // known, 1 yes, -1 no; when it does, the PROC node it makes and, for each name the made
    // procedure takes from these parameters, the name and the parameter's index.  Worked out
    // on first use.
    mutable signed char makesProc = 0;
    mutable const KNode* madeProc = nullptr;
    mutable std::vector<std::pair<unsigned, std::size_t>> madeTakes;
    // The name ids of params and locals and the option remember, worked out on first use.
    mutable std::vector<unsigned> paramIds, localIds;
    mutable bool idsKnown = false, remember = false;
    // Whether the procedures made from it run over machine integers (see
    // KInterpreter::wordProcedure): 0 not yet known, 1 yes, -1 no; when they do, the body
    // compiled for that way.  Worked out on first use.
    mutable signed char wordBody = 0;
    mutable KWordCode wordCode;
    // An arrow procedure's PROC DAG as DAG text, so that its value shows as it was written.
    std::shared_ptr<const std::string> source;
};

// One node of a statement tree.  `type` is the DAG type code it came from, or one of the
// extra codes below.  Every statement is translated anew, so a node is kept small: what only
// one kind of node needs shares a field or hangs off a pointer.
struct KNode {
    unsigned type = 0;
    unsigned name = 0;            // NAME: its id (kernel_name_id); 0 in nodes made by hand
    std::vector<KNodePtr> kids;   // operands in DAG order; null for an absent optional part
    std::string text;             // NAME and STRING text; FLOAT: decimal mantissa with sign
    GiNaC::ex number;             // INTPOS, INTNEG, RATIONAL: exact value
    bool isWord = false;          // INTPOS, INTNEG: the value fits a machine word, `word`
    // Whether the node is an expression over integers (KInterpreter::wordExpression): 0 not yet
    // known, 1 yes, -1 no; when it is, the expression compiled for that way.  Worked out on
    // first use, by the interpreter's one thread.
    mutable signed char wordExpr = 0;
    mutable std::unique_ptr<const KWordCode> wordCode;
    std::int64_t word = 0;
    long index = 0;               // PARAM, LOCAL: index; FLOAT: exponent
    // PROC only; shared with the procedures made from the node, which read their names here.
    std::shared_ptr<const KProcNames> proc;
    // STRING: the string's value, made with the node; each evaluation answers a copy that shares
    // its text, so a literal evaluated in a loop allocates nothing.  cat may append in place
    // past the literal's length (KValue::appendText), which no copy of the literal sees.  Null
    // in nodes made by hand.
    std::unique_ptr<const KValue> literal;
};
// Extra node codes beyond the DAG types.
// KNODE_CURRIED: made by the interpreter for f(a)(b) with f a lazy built-in; its one kid is
// the argument sequence a, and it comes first in the sequence f gets.
enum : unsigned { KNODE_NULLREQ = 100, KNODE_CURRIED = 101 };

struct KProc;
struct KValue;
// The name of a KValue::Call that stands for a quoted value ('x' when a quote is left after an
// evaluation): converted to an UNEVAL DAG.
inline constexpr const char* kUnevalCall = "'";
using KSeq = std::vector<KValue>;

struct KValue {
    // Call: a call kept as written, name (text) and arguments (items), for calls whose
    // arguments are not all expressions (CONTEXTMENU("label", ...), TEXT("line", ...)).
    enum Kind : std::uint8_t { Expr, Seq, List, Set, Rel, Range, And, Or, Not, Str, Proc, Table, Call };
    using TableMap = std::map<std::string, std::pair<KSeq, KValue>>;

    Kind kind = Expr;

private:
    // Expr: the value is the machine integer word_ (isWord_), or a GiNaC expression held in
    // exBuf_ (made_).  A word gets its expression on first use, and keeps both.  A value of
    // arithmetic on machine integers thus never touches GiNaC: made, moved and dropped, it
    // is a few words of memory.
    bool isWord_ = true;
    mutable bool made_ = false;
    bool hasItems_ = false;   // itemsBuf_ holds a list (items() makes an empty one on first use)

public:
    std::uint16_t rel = 0;               // Rel: DAG_EQUATION, DAG_INEQUAT, DAG_LESSEQ, DAG_LESSTHAN
    int digits = 0;                      // floats shown with this many digits (0: Digits)

    KValue() = default;   // the integer 0
    KValue(const GiNaC::ex& e) : isWord_(false), made_(true) { new (exBuf_) GiNaC::ex(e); }  // NOLINT: numbers and expressions convert freely
    KValue(const GiNaC::numeric& n) : isWord_(false), made_(true) { new (exBuf_) GiNaC::ex(n); }  // NOLINT
    KValue(const KValue& o)
        : kind(o.kind), isWord_(o.isWord_), made_(o.made_), hasItems_(o.hasItems_), rel(o.rel), digits(o.digits),
          textLength_(o.textLength_), word_(o.word_), rare_(o.rare_) {
        if (made_) new (exBuf_) GiNaC::ex(o.exRef());
        if (hasItems_) new (itemsBuf_) KSeq(o.itemsRef());
    }
    KValue(KValue&& o) noexcept
        : kind(o.kind), isWord_(o.isWord_), made_(o.made_), hasItems_(o.hasItems_), rel(o.rel), digits(o.digits),
          textLength_(o.textLength_), word_(o.word_), rare_(std::move(o.rare_)) {
        if (made_) new (exBuf_) GiNaC::ex(o.exRef());
        if (hasItems_) new (itemsBuf_) KSeq(std::move(o.itemsRef()));
        if (kind == Proc) o.word_ = 0;   // the procedure went with rare_
    }
    KValue& operator=(const KValue& o) {
        if (this != &o) {
            KValue copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    // Inline where neither value holds more than its fields (machine integers, NULL): nothing
    // to take or drop.  (A procedure's rare_ owns it while pointing at nothing: see setProc.)
    [[gnu::always_inline]] KValue& operator=(KValue&& o) noexcept {
        if (bare() && o.bare()) {
            copyFields(o);
            return *this;
        }
        return assignParts(std::move(o));
    }

private:
    bool bare() const { return !(made_ | hasItems_) && kind != Proc && !rare_; }
    void copyFields(const KValue& o) {   // all but the parts and their flags
        kind = o.kind;
        isWord_ = o.isWord_;
        rel = o.rel;
        digits = o.digits;
        textLength_ = o.textLength_;
        word_ = o.word_;
    }
    [[gnu::noinline]] KValue& assignParts(KValue&& o) noexcept {
        if (this == &o) return *this;
        if (bare()) {
            // This value holds nothing to drop (a value just declared, a machine integer), so
            // neither is o a part of it: o's parts are taken as the move constructor takes them.
            new (this) KValue(std::move(o));
            return *this;
        }
        // o may be one of this value's items (v = v.items()[0]): all of it is taken before the
        // items are replaced.
        if (o.made_) {
            if (made_) exRef() = o.exRef();
            else new (exBuf_) GiNaC::ex(o.exRef());
        } else if (made_) {
            exRef().~ex();
        }
        copyFields(o);
        made_ = o.made_;
        std::shared_ptr<Rare> rare = std::move(o.rare_);
        if (o.kind == Proc) o.word_ = 0;   // the procedure went with rare_
        if (o.hasItems_) {
            KSeq taken = std::move(o.itemsRef());
            if (hasItems_) itemsRef() = std::move(taken);
            else new (itemsBuf_) KSeq(std::move(taken));
            hasItems_ = true;
        } else if (hasItems_) {
            itemsRef().clear();
        }
        rare_ = std::move(rare);
        return *this;
    }

public:
    // Inline, as most values die holding neither (machine integers, NULL); the parts they do
    // hold are let go out of line.
    [[gnu::always_inline]] ~KValue() {
        if (made_ || hasItems_) releaseParts();
    }

    // An integer of machine size, held as a word: the loops and recursions of the language
    // count and add with these without making a GiNaC number for every step.
    static KValue integer(std::int64_t k) {
        KValue v;
        v.word_ = k;
        return v;
    }
    // The same with its GiNaC number already made (a number written in the statement).
    static KValue integer(std::int64_t k, const GiNaC::ex& same) {
        KValue v(same);
        v.word_ = k;
        v.isWord_ = true;
        return v;
    }
    // Makes this value the machine integer k, in place (a loop's counter, a running sum).
    void setInteger(std::int64_t k) {
        if (made_) exRef().~ex();
        if (hasItems_) itemsRef().~KSeq();
        made_ = false;
        hasItems_ = false;
        isWord_ = true;
        word_ = k;
        kind = Expr;
        rel = 0;
        digits = 0;
        textLength_ = 0;
        rare_.reset();
    }
    // The same for a value that is a machine integer held as a word and nothing more (a
    // loop's counter at its next step): only the word changes.  False, nothing changed, for
    // any other value.
    [[gnu::always_inline]] bool replaceWord(std::int64_t k) {
        if (kind != Expr || !isWord_ || made_ || hasItems_ || rare_) return false;
        word_ = k;
        rel = 0;
        digits = 0;
        return true;
    }
    // replaceWord for a value it, or setInteger, has just made such a word, and that nothing
    // has touched since: the word alone is written, nothing tested.
    [[gnu::always_inline]] void rewriteWord(std::int64_t k) { word_ = k; }
    static KValue seq() { KValue v; v.kind = Seq; return v; }   // NULL, the empty sequence
    static KValue seq(KSeq s) { KValue v; v.kind = Seq; v.items() = std::move(s); return v; }
    static KValue make(Kind k, KSeq s) { KValue v; v.kind = k; v.items() = std::move(s); return v; }
    static KValue relation(unsigned r, KValue a, KValue b) {
        KValue v = make(Rel, {std::move(a), std::move(b)});
        v.rel = static_cast<std::uint16_t>(r);
        return v;
    }
    static KValue str(std::string t) { KValue v; v.kind = Str; v.setText(std::move(t)); return v; }
    static KValue call(std::string name, KSeq args) {
        KValue v = make(Call, std::move(args));
        v.setText(std::move(name));
        return v;
    }
    static KValue procedure(std::shared_ptr<const KProc> p) {
        KValue v;
        v.kind = Proc;
        v.setProc(std::move(p));
        return v;
    }
    bool isNull() const { return kind == Seq && (!hasItems_ || itemsRef().empty()); }

    // Seq, List, Set; Rel, Range, And, Or: two; Not: one.  Values without items (numbers,
    // expressions) hold no list at all until one is asked for.
    const KSeq& items() const& { return hasItems_ ? itemsRef() : noItems(); }
    KSeq& items() & {
        if (!hasItems_) {
            new (itemsBuf_) KSeq();
            hasItems_ = true;
        }
        return itemsRef();
    }
    KSeq&& items() && { return std::move(items()); }

    // Expr: the expression.  A value made by integer() makes its GiNaC number on first use.
    const GiNaC::ex& ex() const {
        if (!made_) makeEx();
        return exRef();
    }
    // Expr: the expression, moved out.
    GiNaC::ex takeEx() {
        if (!made_) makeEx();
        return exRef();
    }
    void setEx(GiNaC::ex e) {
        if (made_) exRef() = std::move(e);
        else new (exBuf_) GiNaC::ex(std::move(e));
        made_ = true;
        isWord_ = false;
    }
    // An Expr made by integer(): its word.  Numbers that came from GiNaC are not words; the
    // interpreter's fast paths read those with kernel_word.
    bool word(std::int64_t* k) const {
        if (kind != Expr || !isWord_) return false;
        *k = word_;
        return true;
    }

    // The parts only a few kinds have, kept apart so that the values of arithmetic stay small
    // to make, move and drop.  Str and Call: the text; Table: its entries, shared, so assigning
    // a table shares it.  Proc: the procedure, owned through rare_ itself (see setProc).
    //
    // A text is the first textLength_ characters of its part's buffer: values made by
    // appendText share one buffer, each seeing its own length, so that a string built up
    // piece by piece (s := cat(s, t) in a loop) is not copied whole at every step.  Written
    // characters never change and the buffer never moves while shared: a view taken from
    // text() stays what it was whatever is appended later, to this value or a copy.
    std::string_view text() const { return rare_ ? std::string_view(rare_->text.data(), textLength_) : std::string_view(); }
    // Proc: the procedure (null for other kinds), owned with the value.
    std::shared_ptr<const KProc> proc() const {
        return kind == Proc && word_ != 0 ? std::shared_ptr<const KProc>(rare_, procPtr()) : nullptr;
    }
    // The same without taking a reference: valid while this value holds the procedure.
    const KProc* procPtr() const { return kind == Proc ? reinterpret_cast<const KProc*>(word_) : nullptr; }
    const std::shared_ptr<TableMap>& table() const { return rare_ ? rare_->table : noTable(); }
    void setText(std::string&& t) {
        const std::size_t n = checkedLength(t.size());
        if (!rare_) {
            // No part yet (or a procedure's, see setProc): one is made holding the text, which
            // is moved once (a short text is copied at every move).
            if (kind == Proc) word_ = 0;
            rare_ = newRare(std::move(t));
        } else {
            ownRare().text = std::move(t);
        }
        textLength_ = static_cast<std::uint32_t>(n);
    }
    // This value's text followed by `tail` (which may be a view of any text, this one's too).
    // In place, in the buffer's spare room, when this value's text ends the buffer: no other
    // value sees past its own length, so none changes.  Else a new buffer with room for as much
    // again, so that appends in a row cost time in proportion to what they add.
    KValue appendText(std::string_view tail) const {
        const std::size_t n = checkedLength(std::size_t(textLength_) + tail.size());
        KValue r;
        r.kind = kind;
        if (rare_ && rare_->text.size() == textLength_ && rare_->text.capacity() >= n) {
            rare_->text.append(tail);   // within the capacity: the buffer stays where it is
            r.rare_ = rare_;
        } else {
            std::shared_ptr<Rare> grown = newRare();
            grown->text.reserve(n < 16 ? 16 : 2 * n);
            grown->text.append(text());
            grown->text.append(tail);
            r.rare_ = std::move(grown);
        }
        r.textLength_ = static_cast<std::uint32_t>(n);
        return r;
    }
    // The same made in this value itself (s := cat(s, t)): within the buffer's spare room only
    // the length changes.
    void appendTextHere(std::string_view tail) {
        const std::size_t n = checkedLength(std::size_t(textLength_) + tail.size());
        if (rare_ && rare_->text.size() == textLength_ && rare_->text.capacity() >= n) {
            rare_->text.append(tail);
            textLength_ = static_cast<std::uint32_t>(n);
        } else {
            *this = appendText(tail);
        }
    }
    // A text's length, refused past what textLength_ holds (4 GB, far past the memory limit).
    static std::size_t checkedLength(std::size_t n) {
        if (n > UINT32_MAX) throw std::length_error("string too long");
        return n;
    }
    // Whether the two values hold the same text, one being a copy of the other.
    bool sameText(const KValue& o) const {
        return kind == o.kind && rare_ == o.rare_ && textLength_ == o.textLength_;
    }
    // A procedure value holds no Rare of its own: rare_ shares the procedure's ownership with a
    // null pointer (so text() and table() see none), and word_ holds the procedure's address.
    // Making a procedure value (a closure in a loop) then allocates nothing beyond the procedure.
    void setProc(std::shared_ptr<const KProc> p) {
        word_ = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p.get()));
        isWord_ = false;
        rare_ = std::shared_ptr<Rare>(std::move(p), nullptr);
    }
    void setTable(std::shared_ptr<TableMap> t) { ownRare().table = std::move(t); }

private:
    struct Rare {
        Rare() = default;
        explicit Rare(std::string&& t) : text(std::move(t)) {}
        std::string text;
        std::shared_ptr<TableMap> table;
    };
    // A part made in a kept block (KBlockCache): a string made and dropped at every pass of a
    // loop (sprintf's result, appended to another) takes no block from the heap.
    template <class... From>
    static std::shared_ptr<Rare> newRare(From&&... from) {
        return std::allocate_shared<Rare>(KBlockAllocator<Rare, Rare>(), std::forward<From>(from)...);
    }
    // Copies share the parts until one of them is set anew.
    Rare& ownRare() {
        if (kind == Proc) word_ = 0;   // rare_ held the procedure: it holds a Rare from now on
        if (!rare_) rare_ = newRare();
        else if (rare_.use_count() > 1) rare_ = newRare(*rare_);
        return *rare_;
    }
    static const std::shared_ptr<TableMap>& noTable() { static const std::shared_ptr<TableMap> none; return none; }
    GiNaC::ex& exRef() const { return *std::launder(reinterpret_cast<GiNaC::ex*>(exBuf_)); }
    KSeq& itemsRef() const { return *std::launder(reinterpret_cast<KSeq*>(itemsBuf_)); }
    static const KSeq& noItems() { static const KSeq none; return none; }
    [[gnu::noinline]] void releaseParts() {
        if (made_) exRef().~ex();
        if (hasItems_) itemsRef().~KSeq();
    }
    void makeEx() const {
        new (exBuf_) GiNaC::ex(long(word_));
        made_ = true;
    }

    std::uint32_t textLength_ = 0;   // Str and Call: the length of the text (see text())
    std::int64_t word_ = 0;          // Expr: the machine integer; Proc: the procedure's address
    std::shared_ptr<Rare> rare_;
    alignas(GiNaC::ex) mutable unsigned char exBuf_[sizeof(GiNaC::ex)];
    alignas(KSeq) mutable unsigned char itemsBuf_[sizeof(KSeq)];
};

// The enclosing calls' parameters and locals a procedure made inside another procedure reads,
// with their values when it was made (lexical scope).  Shared by the copies of one procedure
// value; an assignment inside the procedure changes its own copy.
//
// A procedure made inside another mostly reads one or two such names: those are held in the
// closure itself, so that making one (a closure in a loop) allocates no list of them.
class KClosureNames {
public:
    using Entry = std::pair<unsigned, KValue>;   // name id, value
    KClosureNames() {}  // NOLINT(modernize-use-equals-default): the held room stays unwritten
    KClosureNames(const KClosureNames& o) {
        for (const Entry& e : o) emplace_back(e.first, e.second);
    }
    KClosureNames& operator=(const KClosureNames&) = delete;
    ~KClosureNames() { destroyHeld(); }
    Entry* begin() { return spilled() ? more_.data() : held(); }
    Entry* end() { return begin() + size_; }
    const Entry* begin() const { return spilled() ? more_.data() : held(); }
    const Entry* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    Entry& operator[](std::size_t i) { return begin()[i]; }
    void emplace_back(unsigned id, const KValue& value) {
        if (size_ < kHeld) {
            new (held() + size_) Entry(id, value);
        } else {
            if (size_ == kHeld) {
                more_.reserve(2 * kHeld);
                for (Entry& e : *this) more_.push_back(std::move(e));
                destroyHeld();
            }
            more_.emplace_back(id, value);
        }
        ++size_;
    }
    // Drops the entries of the name id.
    void erase(unsigned id) {
        std::vector<Entry> kept;
        for (Entry& e : *this)
            if (e.first != id) kept.push_back(std::move(e));
        destroyHeld();
        more_.clear();
        size_ = 0;
        for (Entry& e : kept) emplace_back(e.first, e.second);
    }

private:
    // The first kHeld entries are made in place as they come (a closure made in a loop makes
    // and drops only the entries it has); more spill all of them to more_.
    static constexpr std::size_t kHeld = 2;
    bool spilled() const { return size_ > kHeld; }
    Entry* held() const { return std::launder(reinterpret_cast<Entry*>(heldBuf_)); }
    void destroyHeld() {
        if (spilled()) return;
        for (std::size_t i = 0; i < size_; ++i) held()[i].~Entry();
    }
    alignas(Entry) mutable unsigned char heldBuf_[kHeld * sizeof(Entry)];
    std::vector<Entry> more_;   // all entries once there are more than kHeld
    std::size_t size_ = 0;
};

struct KClosure {
    // Provided, so that make_shared does not zero the whole object before constructing it.
    KClosure() {}  // NOLINT(modernize-use-equals-default)
    KClosureNames names;
    // Names that stand for the procedure itself: the local or taken name of the enclosing call
    // that a procedure was assigned to when it was made there (r := proc(k) ... r(k-1) ... end),
    // so that it calls itself by that name as through a global one.  Kept as ids, not values,
    // as a procedure holding itself would never be freed.
    std::vector<unsigned> self;
};

// The results a procedure with option remember kept, by its arguments (KRememberTable.h).
class KRememberTable;

struct KProc : std::enable_shared_from_this<KProc> {
    // Provided, so that make_shared does not zero the whole object before constructing it (a
    // procedure is made for every closure).
    KProc() {}  // NOLINT(modernize-use-equals-default)
    // A copy shares o's closure: an assignment to a taken name through either is seen by both.
    // A closure made in o's own block (withClosure) is held there through o's block.
    KProc(const KProc& o);
    KProc& operator=(const KProc&) = delete;
    // A procedure with an empty closure in the same block of memory, so that making a closure
    // (in a loop) allocates once.  The procedure's `closure` points into the block without
    // owning it (no count of its own: the block would hold itself); a copy holds it through
    // the block (see the copy constructor).
    static std::shared_ptr<KProc> withClosure();
    // The parameters and locals, their ids known (KProcNames::idsKnown), the body and an
    // arrow's source: shared by every procedure made from one PROC node and by their copies,
    // so that making a procedure (a closure in a loop) copies no list of names and takes one
    // reference.  Never null.
    std::shared_ptr<const KProcNames> names;
    bool remember = false;
    // Results of a procedure with option remember, by a key of the arguments (see
    // KInterpreter::callProcOther); shared by its copies.  Made with the procedure when it has
    // option remember (null otherwise).
    std::shared_ptr<KRememberTable> rememberTable;
    std::string name;  // the name it was first assigned to, for messages
    // The outer names it took when it was made inside a procedure; null when it reads none.
    // Without a count (use_count 0) when it lives in this procedure's block (withClosure).
    std::shared_ptr<KClosure> closure;
};

// An error of the user's computation; `message` is the text after "Error, ".
// `tagged` is set once the message names the procedure it came from ("(in f) ...").
struct KError : std::runtime_error {
    explicit KError(const std::string& m, bool t = false) : std::runtime_error(m), tagged(t) {}
    bool tagged;
};
struct KInterrupt {};
struct KStopRequest {};
// The heap passed the kernel's memory limit (kernel_memory.h): "Error, out of memory" at the
// entry point.  Not a std::exception, so that no built-in's catch takes it for its own error.
struct KOutOfMemory {};

// A library procedure's check of its argument count: KError "wrong number (or type) of
// parameters" for fewer than lo or more than hi arguments.
inline void kernel_need_args(const KSeq& args, std::size_t lo, std::size_t hi) {
    if (args.size() < lo || args.size() > hi) throw KError("wrong number (or type) of parameters");
}

// ---- translation and conversion (kernel_convert.cpp) --------------------------------------
// Null DAGs and unknown node types raise KError.  Nesting is capped (KError past the cap).
KNodePtr kernel_translate(const DagWord* dag);
// Builds the DAG of a value in the current storage area.
Dag kernel_value_to_dag(const KValue& value);
Dag kernel_ex_to_dag(const GiNaC::ex& e);
// Values of answer DAGs (GET answers): names, strings, integers, lists; other DAGs as a name.
KValue kernel_dag_to_value(const DagWord* dag);
// Interned NAME and STRING DAGs, made in an area that lives as long as the process.
Dag kernel_name_dag(const char* text);
Dag kernel_string_dag(const char* text);
GiNaC::symbol kernel_symbol(const std::string& name);
// True when the symbol stands for a name of the language (not a GiNaC constant).
bool kernel_is_name(const GiNaC::ex& e, std::string* text = nullptr);
// Short text of a value for messages ("x+1", "[1, 2]").
std::string kernel_value_text(const KValue& v);

// An indexed name that has no value (x[1] with x unassigned): a symbol that converts back to
// TABLEREF(base, indices).
GiNaC::ex kernel_indexed_symbol(const std::string& base, const KSeq& index);
// Calls kept unevaluated (int, limit, ...): a GiNaC function of that name, made on first use.
GiNaC::ex kernel_inert_call(const std::string& name, const GiNaC::exvector& args);
// The language's name of a call's function (ln for GiNaC's log, ...).
std::string kernel_call_name(const GiNaC::function& f);
// The operands of e in an order that is the same in every process (GiNaC's own order of a
// sum's terms follows addresses and hash values).
GiNaC::exvector kernel_canonical_operands(const GiNaC::ex& e);
// Structural equality of values.
bool kernel_value_equal(const KValue& a, const KValue& b);

// base^exponent; 0 to a negative power is the KError "division by zero", an exact result that
// cannot fit in the memory left is the KError "object too large".
GiNaC::ex kernel_pow(const GiNaC::ex& base, const GiNaC::ex& exponent);
// Raises "object too large" when an integer of about `bits` bits (and the room to compute
// it) does not fit in the memory the process has left, before anything is allocated: GMP ends
// the process when an allocation fails inside it.
void kernel_check_integer_bits(double bits);

// Exact class tests by the class's registration record: one virtual call, where is_a's
// dynamic_cast costs a type-name comparison per test.  Only for classes without subclasses
// (numeric, mul, power, add, matrix; symbol has subclasses).
template <class T>
bool kernel_is_exactly(const GiNaC::ex& e) {
    return &GiNaC::ex_to<GiNaC::basic>(e).get_class_info() == &T::get_class_info_static();
}

// Parts of GiNaC objects read in place.  GiNaC keeps a sum or a product as (rest, coeff) pairs
// plus an overall numeric coefficient, and op(i) recombines pair i into a new object (rest*coeff
// in a sum, rest^coeff in a product) on every call; a power keeps its base and exponent, and a
// call its arguments, as members that op() copies out.  A class derived from a GiNaC class may
// form pointers to the protected members it inherits; reading an object through such a pointer
// is ordinary member access.
namespace kernel_detail {
struct PairAccess : GiNaC::expairseq {
    static const GiNaC::epvector& pairs(const GiNaC::expairseq& s) { return s.*(&PairAccess::seq); }
    static const GiNaC::ex& overall(const GiNaC::expairseq& s) { return s.*(&PairAccess::overall_coeff); }
};
struct PowerAccess : GiNaC::power {
    static const GiNaC::ex& base_of(const GiNaC::power& p) { return p.*(&PowerAccess::basis); }
    static const GiNaC::ex& exponent_of(const GiNaC::power& p) { return p.*(&PowerAccess::exponent); }
};
struct ArgumentAccess : GiNaC::exprseq {
    static const GiNaC::exvector& of(const GiNaC::exprseq& s) { return s.*(&ArgumentAccess::seq); }
};
}  // namespace kernel_detail

// Whether e or one of its subexpressions passes `test`, walked depth first on a stack of its own
// (GiNaC's preorder iterator allocates its stack of iterators even for a single name).  Sums,
// products, powers and calls are read in place, so the walk builds no objects for them: the
// parts it sees are each pair's rest and coefficient and the overall coefficient, not the
// recombined rest*coeff or rest^coeff that op() would build.  So `test` must look for parts
// that are never such a recombined product or power (calls, names, derivatives).
template <class Test>
bool kernel_has_part(const GiNaC::ex& e, const Test& test) {
    using namespace kernel_detail;
    if (test(e)) return true;
    if (e.nops() == 0) return false;
    std::vector<const GiNaC::ex*> stack;
    stack.reserve(16);
    stack.push_back(&e);
    std::forward_list<GiNaC::ex> made;   // parts other classes' op() built, alive for the walk
    auto visit = [&](const GiNaC::ex& part) {
        if (test(part)) return true;
        if (part.nops() != 0) stack.push_back(&part);
        return false;
    };
    while (!stack.empty()) {
        const GiNaC::ex& x = *stack.back();
        stack.pop_back();
        if (kernel_is_exactly<GiNaC::add>(x) || kernel_is_exactly<GiNaC::mul>(x)) {
            const auto& s = GiNaC::ex_to<GiNaC::expairseq>(x);
            for (const GiNaC::expair& p : PairAccess::pairs(s))
                if (visit(p.rest) || visit(p.coeff)) return true;
            if (visit(PairAccess::overall(s))) return true;
        } else if (kernel_is_exactly<GiNaC::power>(x)) {
            const auto& p = GiNaC::ex_to<GiNaC::power>(x);
            if (visit(PowerAccess::base_of(p)) || visit(PowerAccess::exponent_of(p))) return true;
        } else if (kernel_is_exactly<GiNaC::function>(x) || kernel_is_exactly<GiNaC::fderivative>(x)) {
            for (const GiNaC::ex& a : ArgumentAccess::of(GiNaC::ex_to<GiNaC::exprseq>(x)))
                if (visit(a)) return true;
        } else {
            for (std::size_t i = 0, n = x.nops(); i < n; ++i) {
                made.push_front(x.op(i));
                if (visit(made.front())) return true;
            }
        }
    }
    return false;
}

// The "true"/"false" names.
KValue kernel_bool(bool b);

// The binary limbs of an integer m >= 0, least significant first (one limb for 0).
std::vector<std::uint64_t> kernel_integer_limbs(const cln::cl_I& m);

// The value of an integer that CLN holds as an immediate word (62 bits with sign), read without
// a CLN call; false for any other number.  Inline: result conversion asks it for every
// coefficient and exponent.  numeric::to_cl_N() would return a copy; a class derived from
// numeric may read the protected value in place.
namespace kernel_detail {
struct NumericValue : GiNaC::numeric {
    static const cln::cl_N& of(const GiNaC::numeric& n) { return n.*(&NumericValue::value); }
};
}  // namespace kernel_detail
inline bool kernel_fixnum(const GiNaC::numeric& n, std::int64_t* value) {
    const cln::cl_N& x = kernel_detail::NumericValue::of(n);
    if (cln::cl_tag(x.word) != cl_FN_tag) return false;
    *value = static_cast<std::int64_t>(x.word) >> cl_value_shift;
    return true;
}

// kernel_word for an expression that is not held as a word: its GiNaC number's integer when
// that is an immediate one.
[[gnu::noinline]] inline bool kernel_number_word(const KValue& v, std::int64_t* k) {
    const GiNaC::ex& e = v.ex();
    return kernel_is_exactly<GiNaC::numeric>(e) && kernel_fixnum(GiNaC::ex_to<GiNaC::numeric>(e), k);
}
// A value's machine integer: a word made by KValue::integer or an immediate integer GiNaC
// number; false for any other value.  Reading it makes no GiNaC object.  Inline, as loops and
// calls over machine integers ask at every step; a word held as one is read at once.
[[gnu::always_inline]] inline bool kernel_word(const KValue& v, std::int64_t* k) {
    if (v.kind != KValue::Expr) return false;
    if (v.word(k)) return true;
    return kernel_number_word(v, k);
}

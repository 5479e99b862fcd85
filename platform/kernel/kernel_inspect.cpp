// Inspection of statement trees without running them (kernel_inspect.h).

#include "kernel_inspect.h"

#include <cstring>

using namespace GiNaC;

namespace {

// Statement trees nest at most as deep as the translation allows; this keeps the recursion
// bounded on its own.
constexpr int MAX_DEPTH = 2000;

// Pure functions of the kernel: applying them runs nothing but mathematics.
bool is_elementary(const std::string& name) {
    // A name listed here has its built-in run on inspected input, so only functions without side
    // effects may be added. The match is exact and case-sensitive: Sin is not sin and stays
    // unevaluated.
    static const char* const names[] = {
        "sin",    "cos",    "tan",     "sec",     "csc",     "cot",   "exp",       "ln",   "log",
        "sqrt",   "abs",    "arcsin",  "arccos",  "arctan",  "sinh",  "cosh",      "tanh", "arcsinh",
        "arccosh", "arctanh", "GAMMA", "Zeta",    "binomial", "factorial", "!"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Walks one tree: value() guards each node, build() chooses by node type, and seq() and call()
// recurse through value(). A refusal leaves by exception without restoring depth, so each
// inspection needs a new Inspector.
struct Inspector {
    KInterpreter& k;
    KInspectMode mode;
    int depth = 0;

    [[noreturn]] void refuse(const std::string& why) { throw KInspectRefused{why}; }

    // Unwraps one-element sequences, however nested. An empty or longer sequence, a list or a
    // relation is refused, since arithmetic needs a single expression.
    ex math(const KValue& v) {
        if (v.kind == KValue::Expr) return v.ex();
        if (v.kind == KValue::Seq && v.items().size() == 1) return math(v.items()[0]);
        refuse("not an expression: " + kernel_value_text(v));
    }

    // Splices sequences met as operands into the result: a, (b, c) gives three elements. A node
    // that is no DAG_EXPSEQ counts as a single operand.
    KSeq seq(const KNode& n) {
        KSeq out;
        if (n.type != DAG_EXPSEQ) {
            out.push_back(value(n));
            return out;
        }
        for (const auto& kid : n.kids) {
            if (!kid) refuse("missing operand");
            KValue v = value(*kid);
            if (v.kind == KValue::Seq) out.insert(out.end(), v.items().begin(), v.items().end());
            else out.push_back(v);
        }
        return out;
    }

    KValue value(const KNode& n) {
        if (++depth > MAX_DEPTH) refuse("nested too deeply");
        k.step();
        KValue v = build(n);
        --depth;
        return v;
    }

    KValue build(const KNode& n) {
        switch (n.type) {
        case DAG_INTPOS:
        case DAG_INTNEG:
        case DAG_RATIONAL:
        case DAG_FLOAT: return k.eval(n);   // a number: nothing runs
        case DAG_STRING: return KValue::str(n.text);
        case DAG_NAME:
            // The constants are what their names mean; every other name stands for itself.
            if (n.text == "Pi" || n.text == "I" || n.text == "gamma" || n.text == "Catalan") return k.eval(n);
            return KValue(kernel_symbol(n.text));
        // The quotes are dropped: names are never looked up here, so there is no evaluation to
        // delay.
        case DAG_UNEVAL: return value(*n.kids.at(0));
        case DAG_SUM:
        case DAG_PROD: {
            // One sum or product of all operands: adding them one by one costs quadratic time.
            bool sum = n.type == DAG_SUM;
            exvector operands;
            operands.reserve(n.kids.size() / 2);
            // Operands come in pairs: term and coefficient in a sum, base and exponent in a
            // product. The kids x, 2, y, 3 give 2*x + 3*y in a sum and x^2*y^3 in a product.
            for (std::size_t i = 0; i + 1 < n.kids.size(); i += 2) {
                ex t = math(value(*n.kids[i])), c = math(value(*n.kids[i + 1]));
                operands.push_back(sum ? t * c : kernel_pow(t, c));
            }
            return sum ? KValue(ex(add(operands))) : KValue(ex(mul(operands)));
        }
        // A missing operand makes at() throw std::out_of_range, which kernel_inspect turns into a
        // refusal.
        case DAG_POWER: return KValue(kernel_pow(math(value(*n.kids.at(0))), math(value(*n.kids.at(1)))));
        case DAG_EQUATION:
        case DAG_INEQUAT:
        case DAG_LESSEQ:
        case DAG_LESSTHAN: return KValue::relation(n.type, value(*n.kids.at(0)), value(*n.kids.at(1)));
        case DAG_RANGE: return KValue::make(KValue::Range, {value(*n.kids.at(0)), value(*n.kids.at(1))});
        case DAG_AND:
        case DAG_OR:
            return KValue::make(n.type == DAG_AND ? KValue::And : KValue::Or,
                                {value(*n.kids.at(0)), value(*n.kids.at(1))});
        case DAG_NOT: return KValue::make(KValue::Not, {value(*n.kids.at(0))});
        case DAG_EXPSEQ: return KValue::seq(seq(n));
        case DAG_LIST: return KValue::make(KValue::List, seq(*n.kids.at(0)));
        case DAG_SET: return KValue::make(KValue::Set, seq(*n.kids.at(0)));
        case DAG_TABLEREF: {
            const KNode& base = *n.kids.at(0);
            // Only a name can be indexed: a[1] passes, but in a[1][2] the base is itself a
            // DAG_TABLEREF and is refused.
            if (base.type != DAG_NAME) refuse("indexed expression");
            return KValue(kernel_indexed_symbol(base.text, seq(*n.kids.at(1))));
        }
        case DAG_FUNCTION: return call(n);
        default: refuse("not an expression");
        }
    }

    KValue call(const KNode& n) {
        const KNode& head = *n.kids.at(0);
        if (head.type != DAG_NAME) refuse("a call of a computed function");
        const std::string& name = head.text;
        // Arguments are inspected before the head is judged, so in Math mode f(print(x)) is
        // refused although f alone would be kept.
        KSeq args = seq(*n.kids.at(1));
        // Must precede the test for effectful names, which Literal mode keeps as written.
        if (mode == KInspectMode::Literal) return KValue::call(name, std::move(args));
        if (kernel_is_effectful_name(name)) refuse("a call of " + name);
        if (is_elementary(name)) {
            // Without a built-in of this name the call falls through and is kept unevaluated.
            if (const KBuiltin* b = kernel_find_builtin(name)) return (*b)(k, args);
        }
        exvector exArgs;
        // An unevaluated call holds expressions only, so f([1, 2]) or f(x = 1) is refused in Math
        // mode; Literal mode keeps both.
        for (const KValue& a : args) exArgs.push_back(math(a));
        return KValue(kernel_inert_call(name, exArgs));
    }
};

}  // namespace

bool kernel_is_effectful_name(const std::string& name) {
    static const char* const names[] = {
        "help",        "interface",  "print",     "lprint",      "printf",      "readlib",     "plot",
        "plot3d",      "animate",    "animate3d", "smartplot",   "smartplot3d", "SMARTPLOT2D",
        "SMARTPLOT3D", "EDITSMARTPLOT", "APPENDPLOT", "APPENDPLOTS", "ContextMenu", "Spreadsheet/eval",
        "ERROR",       "libname",    "quit",      "done",        "stop",        "parse"};
    // rfind with position 0 tests for a prefix. Lower-case context counts only with the slash.
    if (name.rfind("INTERFACE_", 0) == 0 || name.rfind("Context", 0) == 0 || name.rfind("context/", 0) == 0)
        return true;
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

KValue kernel_inspect(KInterpreter& k, const KNode& node, KInspectMode mode) {
    Inspector in{k, mode};
    try {
        return in.value(node);
    } catch (const KError& e) {
        // KInspectRefused has no base class, so refusals raised during the walk pass these
        // handlers unchanged.
        throw KInspectRefused{e.what()};
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so without this earlier handler running out of
        // memory would be reported as a refusal.
        throw;
    } catch (const std::exception& e) {   // GiNaC's own failures (division by zero, ...)
        throw KInspectRefused{e.what()};
    }
}

KSeq kernel_inspect_args(KInterpreter& k, const KNode& argSeq, KInspectMode mode) {
    KValue v = kernel_inspect(k, argSeq, mode);
    // An empty argument sequence gives an empty result; a node that is no sequence gives one
    // argument.
    if (v.kind == KValue::Seq) return v.items();
    return {v};
}

// Name usage and procedure analysis (see usage.h).
#include "tools/vetlin/usage.h"

#include <algorithm>
#include <cstring>

#include "tools/vetlin/checks.h"
#include "tools/vetlin/known.h"
#include "tools/vetlin/library.h"
#include "tools/vetlin/procdb.h"
#include "tools/vetlin/report.h"
#include "tools/vetlin/scoping.h"

// Files references to names in usage records and, once a procedure's body has been checked, turns
// the gathered access flags into numbered errors. The shared state is vl.scope:
// usage_analyse_procedure swaps in a fresh scope, fills it with parameters and locals, runs the
// statement checks, and reads the flags back. References recorded meanwhile through
// usage_reference and usage_catenated land in whichever scope is current. The outer scope is put
// back at the end, so one procedure can be analysed while another is under way. The hook stays
// null unless set and is tested before the call.
void (*usageAnalysedHook)(const char* name) = nullptr;

namespace {

// Uses other than reading (a read as a value included), passing, calling, unevaluated names,
// package indexes, substitution variables, call-by-name arguments and map procedures: a global
// with any of them was defined here and should have been declared.
constexpr VWord kDefiningUses = 0xff20bff9;

VObj seq() { return store_sequence(10, DAG_EXPSEQ); }

bool assigns(VWord mode) { return (mode & (VL_ASSIGNED | VL_UNASSIGNED)) != 0; }

// Appending may move the sequence, so the caller's own variable must be updated; an append through
// a copy of the pointer could leave a scope field pointing at the old object.
void append(VObj& list, const VWord* item) { list = store_append1(list, item); }

// Answers an empty string, not null, when there is no declared name, so callers can compare the
// text or look at its first character without a check.
const char* text_of(const VWord* name) {
    const VWord* n = scoping_declared_name(name);
    return n != nullptr ? vl_name_text(n) : "";
}

void remove_name(VObj list, const VWord* name) {
    for (long i = 1; i < vl_length(list); ++i) {
        if (scoping_same_name(vl_op(list, i), name)) {
            store_delete1(list, i);
            return;
        }
    }
}

bool contains_name(const VWord* list, const VWord* name) {
    for (long i = 1; i < vl_length(list); ++i)
        if (scoping_same_name(vl_op(list, i), name)) return true;
    return false;
}

// Catenated names compare as whole objects: names by text, numbers and strings by their words,
// everything else operand by operand.
bool same_object(const VWord* a, const VWord* b) {
    // This test also makes two null operands equal, which lets the recursion below pass operands
    // on unchecked.
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    // Names must be settled before the operand loop: their words are a value slot and packed text,
    // which must not be followed as operands.
    if (vl_type(a) == DAG_NAME && vl_type(b) == DAG_NAME)
        return std::strcmp(vl_name_text(a), vl_name_text(b)) == 0;
    if ((a[0] & VL_HEADER_KEY) != (b[0] & VL_HEADER_KEY)) return false;
    const unsigned type = vl_type(a);
    // The words of these objects are not followed as pointers; recursing into an integer would
    // treat its base 10000 digits as addresses.
    if (type == DAG_INTPOS || type == DAG_INTNEG || type == DAG_STRING || type == DAG_STOP)
        return store_equal(a, b);
    for (long i = 1; i < vl_length(a); ++i)
        if (!same_object(vl_op(a, i), vl_op(b, i))) return false;
    return true;
}

// Elements of an EXPSEQ as a plain list of the same elements (a growable copy).
VObj elements(const VWord* sequence) {
    // The analysis deletes entries from its lists, so it works on a copy and the procedure's own
    // operands stay as parsed. Null, or an object of another type, gives an empty list.
    VObj list = seq();
    if (sequence != nullptr && vl_type(sequence) == DAG_EXPSEQ)
        for (long i = 1; i < vl_length(sequence); ++i) append(list, vl_op(sequence, i));
    return list;
}

// Removes later duplicates of each name, recording error n on it.
void remove_duplicates(VObj list, int n) {
    for (long i = 1; i < vl_length(list); ++i) {
        // The index stands still after a deletion because the next element has moved into its
        // place. With a, b, a, a the third element is deleted twice, leaving a, b; both hits set
        // the same error bit on one record.
        for (long j = i + 1; j < vl_length(list);) {
            if (scoping_same_name(vl_op(list, i), vl_op(list, j))) {
                usage_error(vl_op(list, j), n);
                store_delete1(list, j);
            } else {
                ++j;
            }
        }
    }
}

bool has_option(const VWord* proc, int predefined) {
    const VWord* options = vl_op(proc, 3);
    if (options == nullptr || vl_type(options) != DAG_EXPSEQ) return false;
    for (long i = 1; i < vl_length(options); ++i)
        if (scoping_same_name(vl_op(options, i), vl.predefined[predefined])) return true;
    return false;
}

// ORs the flags into the first record of the name among the lists.
void propagate(const VWord* name, VWord flags, std::initializer_list<VObj> lists) {
    // The order of the lists decides which record gets the flags, since the search ends at the
    // first match. A name found in none of them is dropped silently.
    for (VObj list : lists) {
        if (VObj record = usage_find(list, name)) {
            record[1] |= flags;
            return;
        }
    }
}

}  // namespace

VetlinScope usage_new_scope() {
    VetlinScope s;
    s.parameters = seq();
    s.locals = seq();
    s.scoped = seq();
    s.globals = seq();
    s.underscoreGlobals = seq();
    s.systemNames = seq();
    s.catenated = seq();
    s.errors = seq();
    s.notAssigned = seq();
    // The shared empty sequence has length 1, so a search through it ends at once; the analysis
    // replaces it with the procedure's own declaration.
    s.declaredGlobals = vl.null;
    s.argumentCounts = seq();
    s.unreachable = seq();
    s.outsideLoops = seq();
    s.outsideProcedures = seq();
    s.macroNames = seq();
    s.seqConstructs = seq();
    s.equations = seq();
    s.impliedMultiplications = seq();
    s.invalidTargets = seq();
    s.backquotes = seq();
    s.argsCalls = seq();
    s.errorTexts = seq();
    s.calledFunctions = seq();
    s.loopVariables = seq();
    return s;
}

VObj usage_record(const VWord* name, VWord flags) {
    VObj record = store_new(3, VL_USAGE);
    // The flags are a plain number, not an object, so code that walks operands as pointers must
    // not be let loose on a record.
    record[1] = flags;
    vl_set_op(record, 2, name);
    return record;
}

VObj usage_find(const VWord* list, const VWord* name) {
    for (long i = 1; i < vl_length(list); ++i) {
        VObj record = vl_op(list, i);
        if (scoping_same_name(usage_name(record), name)) return record;
    }
    return nullptr;
}

void usage_error(const VWord* name, int n) {
    // A result of 0 means the error is not accepted, and then no record is made. The call comes
    // before the lookup, so it happens again for an error already marked on the name.
    if (RecordErrorClass(n) == 0) return;
    VObj record = usage_find(vl.scope.errors, name);
    if (record == nullptr) {
        record = usage_record(name, 0);
        append(vl.scope.errors, record);
    }
    // One bit per error number: error 9 sets 0x200. Repeating an error on the same name changes
    // nothing here.
    record[1] |= VWord(1) << n;
}

VObj usage_reference(const VWord* name, VWord mode) {
    VetlinScope& s = vl.scope;
    // The list is kept free of duplicates, which is why remove_name can stop at its first hit. An
    // assignment takes the name off again, so a mode with both bits leaves it off.
    if ((mode & VL_UNASSIGNED) != 0 && !contains_name(s.notAssigned, name)) append(s.notAssigned, name);
    if ((mode & VL_ASSIGNED) != 0) remove_name(s.notAssigned, name);
    // The list holds pairs of name and line number, so readers must step by two.
    if (vl_backquoted(name) && RecordErrorClass(20) != 0)
        s.backquotes = store_append2(s.backquotes, name, store_integer(vl_first_line(name)));
    // Declared names win over system and library names: a parameter called like a library routine
    // is updated here and never reaches the tests below.
    for (VObj list : {s.parameters, s.locals, s.scoped}) {
        if (VObj record = usage_find(list, name)) {
            record[1] |= mode;
            return record;
        }
    }
    const char* text = text_of(name);
    if (known_is_system(text)) {
        if (std::strcmp(text, "args") == 0) s.usesArgs = true;
        if (std::strcmp(text, "nargs") == 0) s.usesNargs = true;
        VObj record = usage_find(s.systemNames, name);
        if (record == nullptr) {
            record = usage_record(name, mode);
            append(s.systemNames, record);
        }
        // The error is recorded on each assigning reference, not just the first; Digits and
        // printlevel are exempt because they may be assigned.
        if (assigns(mode) && !vl.suppressLibraryWarnings && std::strcmp(text, "Digits") != 0 &&
            std::strcmp(text, "printlevel") != 0)
            usage_error(name, 24);
        return record;
    }
    // Library routines share this list with system names. One that was filed by an earlier
    // reference is caught here, before the library is asked again.
    if (VObj record = usage_find(s.systemNames, name)) {
        record[1] |= mode;
        if (assigns(mode)) record[1] &= ~VWord(VL_UNASSIGNED);
        if (assigns(mode) && !vl.suppressLibraryWarnings) usage_error(name, 23);
        return record;
    }
    // This has to be a reference: the append at the end may move the list, and the new address
    // must reach the scope.
    VObj& own = text[0] == '_' ? s.underscoreGlobals : s.globals;
    if (VObj record = usage_find(own, name)) {
        record[1] |= mode;
        return record;
    }
    if (library_is_routine(text)) {
        VObj record = usage_record(name, mode);
        append(s.systemNames, record);
        if (assigns(mode) && !vl.suppressLibraryWarnings) usage_error(name, 23);
        return record;
    }
    // A null result means no record exists, so callers must test for it. Declared names with this
    // prefix were already handled above.
    if (std::strncmp(text, "_Env", 4) == 0) return nullptr;
    VObj record = usage_record(name, mode);
    append(own, record);
    return record;
}

void usage_catenated(const VWord* catenation, VWord mode) {
    VetlinScope& s = vl.scope;
    for (long i = 1; i < vl_length(s.catenated); ++i) {
        VObj record = vl_op(s.catenated, i);
        if (same_object(usage_name(record), catenation)) {
            record[1] |= mode;
            return;
        }
    }
    append(s.catenated, usage_record(catenation, mode));
    // Reached only for a catenation new to this scope, so repeated uses do not raise the class
    // again. Outside procedures, where depth is 0, suppressed library warnings silence it too.
    if (!(vl.suppressLibraryWarnings && vl.depth == 0)) RecordErrorClass(26);
}

void usage_analyse_procedure(VObj proc, const char* name, bool globalDefinition) {
    // Eight operands plus the header make 9 words, and operand 8 is read below. Leaving before any
    // state changes means there is nothing to restore.
    if (proc == nullptr || vl_length(proc) < 9) return;
    ++vl.depth;
    const VetlinScope outer = vl.scope;
    const int outerSeverity = vl.Severity;
    const bool outerForced = vl.forcedReport;
    vl.scope = usage_new_scope();
    // 4 stands for no error yet; lower numbers are worse, hence the minimum taken for the run's
    // total below.
    vl.Severity = 4;
    vl.forcedReport = false;
    VetlinScope& s = vl.scope;

    // 2-5: parameters and locals.
    VObj parameters = elements(vl_op(proc, 1));
    VObj locals = elements(vl_op(proc, 2));
    remove_duplicates(parameters, 3);
    remove_duplicates(locals, 2);
    const VWord* explicitLocals = vl_op(proc, 6);
    // Operand 2 lists the locals and operand 6 the explicit ones; a name found only in the former
    // gets error 21.
    for (long i = 1; i < vl_length(locals); ++i)
        if (!contains_name(explicitLocals, vl_op(locals, i))) usage_error(vl_op(locals, i), 21);
    for (long i = 1; i < vl_length(parameters); ++i) {
        const VWord* p = vl_op(parameters, i);
        // The parameter wins: with the local entry gone, the name gets a single record, and later
        // references count for the parameter.
        if (contains_name(locals, p)) {
            remove_name(locals, p);
            usage_error(p, 4);
        }
    }
    for (VObj list : {parameters, locals}) {
        for (long i = 1; i < vl_length(list); ++i) {
            const VWord* n = vl_op(list, i);
            if (scoping_declared_name(n) == nullptr) continue;
            if (known_is_system(text_of(n))) usage_error(n, 27);
            if (checks_is_macro(n)) usage_error(n, list == parameters ? 16 : 17);
        }
    }
    // 6: the usage records.
    for (long i = 1; i < vl_length(locals); ++i) append(s.locals, usage_record(vl_op(locals, i), 0));
    for (long i = 1; i < vl_length(parameters); ++i) append(s.parameters, usage_record(vl_op(parameters, i), 0));
    const VWord* scoped = vl_op(proc, 8);
    // The names sit at the odd operands of a list of pairs, so length 5 gives operands 1 and 3.
    if (scoped != nullptr && vl_type(scoped) == DAG_EXPSEQ)
        for (long i = 1; i + 1 < vl_length(scoped); i += 2) append(s.scoped, usage_record(vl_op(scoped, i), 0));
    // Every local starts out as not assigned; usage_reference strikes it off when an assignment
    // arrives during the body check.
    for (long i = 1; i < vl_length(locals); ++i) append(s.notAssigned, vl_op(locals, i));
    s.declaredGlobals = vl_op(proc, 4);

    // 7: the body.
    if (vl.debug == 1)
        std::fprintf(vl.report, "Before body check, Severity=%d, TotalSeverity=%d\n", vl.Severity, vl.TotalSeverity);
    CheckStatement(checks_expand_macros(vl_op(proc, 5)));
    if (vl.debug == 1)
        std::fprintf(vl.report, "After body check, Severity=%d, TotalSeverity=%d\n", vl.Severity, vl.TotalSeverity);

    // 8-12: what the usage shows.
    for (long i = 1; i < vl_length(s.parameters); ++i) {
        // This waits until the body is done, because usesArgs may be set by its last statement. It
        // picks error 31 over 14, as the parameter may be reached through args.
        const VObj record = vl_op(s.parameters, i);
        if ((usage_flags(record) & (VL_ASSIGNED | VL_READ | VL_ARGUMENT)) == 0)
            usage_error(usage_name(record), s.usesArgs ? 31 : 14);
    }
    for (long i = 1; i < vl_length(s.locals); ++i) {
        const VObj record = vl_op(s.locals, i);
        const VWord flags = usage_flags(record);
        if (flags == 0) usage_error(usage_name(record), 11);
        else if ((flags & (VL_ASSIGNED | 0x100000 | 0x400000)) == 0) usage_error(usage_name(record), 12);
        // The mask keeps assigned, read and passed. Flags 0x81, a value assigned and nothing more,
        // give 1 and error 13; 0x83 was also read and gives 3, so no error.
        if ((flags & 7) == VL_ASSIGNED) usage_error(usage_name(record), 13);
    }
    for (long i = 1; i < vl_length(s.globals); ++i) {
        const VObj record = vl_op(s.globals, i);
        const char* text = text_of(usage_name(record));
        if ((usage_flags(record) & kDefiningUses) != 0 && text[0] != '\0' && !known_needs_backquotes(text) &&
            !contains_name(s.declaredGlobals, usage_name(record)))
            usage_error(usage_name(record), 9);
    }
    if (!vl.suppressLibraryWarnings)
        for (long i = 1; i < vl_length(s.underscoreGlobals); ++i) usage_error(usage_name(vl_op(s.underscoreGlobals, i)), 10);
    for (long i = 1; i + 1 < vl_length(vl.macros); i += 2) {
        const VWord* macro = vl_op(vl.macros, i);
        for (VObj list : {s.globals, s.underscoreGlobals}) {
            const VObj record = usage_find(list, macro);
            if (record != nullptr && (usage_flags(record) & VL_ASSIGNED) != 0) usage_error(macro, 15);
        }
    }
    // 13-15: database line, report, the run's severity.
    if (vl.appendDatabase != nullptr && globalDefinition && name[0] != '\0')
        procdb_write(name, vl_length(s.parameters) - 1, s.usesArgs || s.usesNargs, vl.fileName.c_str());
    if (vl.infoLevel >= vl.Severity || vl.forcedReport || vl.crossReference)
        report_procedure(name, has_option(proc, VL_PRE_OPERATOR), vl_first_line(proc), vl_last_line(proc));
    vl.TotalSeverity = std::min(vl.TotalSeverity, vl.Severity);
    if (usageAnalysedHook != nullptr) usageAnalysedHook(name);

    // 16-17: scoped names' usage goes outward; the enclosing scope comes back.
    const VetlinScope inner = vl.scope;
    // The scope must be back before the flags are passed on, since propagate has to find the
    // enclosing procedure's records, not the ones just finished.
    vl.scope = outer;
    vl.Severity = outerSeverity;
    vl.forcedReport = outerForced;
    for (long i = 1; i < vl_length(inner.scoped); ++i) {
        const VObj record = vl_op(inner.scoped, i);
        propagate(usage_name(record), usage_flags(record),
                  {vl.scope.parameters, vl.scope.locals, vl.scope.globals, vl.scope.scoped});
    }
    --vl.depth;
}

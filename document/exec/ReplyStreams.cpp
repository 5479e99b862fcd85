// The worksheet's 27 reply-stream handlers and their registration.

#include "document/exec/ReplyStreams.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "document/tree/OutputSink.h"
#include "document/tree/DocumentHost.h"
#include "document/exec/WorksheetDocument.h"
#include "kernel_link/KKernelSession.h"
#include "kernel_link/KL_Direct.h"
#include "tovu/errors.h"
#include "tovu/ifvars.h"
#include "tovu/print.h"
#include "tovu/sinks.h"
#include "tovu/stream.h"
#include "typeset/typeset.h"
#include "util/messages.h"

namespace {

// Turns each kernel reply into an effect on the worksheet whose statement is running, which
// arrives as the untyped context pointer. registerReplyStreams creates the default stream table
// and enters the handlers by stream name; from then on control comes in through the handlers, and
// what a handler returns is the answer to its reply. Results, errors and plots go on to the
// document's routeOutput or lineOutput, while other replies change settings, status texts or
// flags. The flags stopped and waitingForReadline tie two handlers together: onReadline polls them
// while it pumps events, and onStop sets them to end that wait.
constexpr char kCallbackRefusal[] = "callbacks are not available in the worksheet";
constexpr char kHelpTitle[] = "Kelvo Library Help";

WorksheetDocument* doc(void* context) { return static_cast<WorksheetDocument*>(context); }

Dag builtinName(const char* text) {
    int index = dag_builtin_index(text);
    return index >= 0 ? dag_builtins[index] : dag_name(text);
}

// The settings block the handlers read: the session's, or the program's default one.
InterfaceSettings* settingsOf(WorksheetDocument* document) {
    if (auto* vars = document->interfaceVars()) return vars->settings();
    // One block shared by every document without interface variables, built on first use and kept
    // until the program ends.
    static KInterfaceVars defaults;
    return defaults.settings();
}

// An INTPOS of one base-10000 digit: 0 .. 9999.
bool isSmallInteger(const DagWord* dag) {
    // The length counts the header word, so 2 means a header and one digit, and callers may then
    // read the value from word 1. 9999 passes; 10000 needs a second digit and fails.
    return dag != nullptr && dag_type(dag) == DAG_INTPOS && dag_length(dag) == 2;
}

bool isIntegerNode(const DagWord* dag) {
    return dag != nullptr && (dag_type(dag) == DAG_INTPOS || dag_type(dag) == DAG_INTNEG);
}

// Whether the conversion to double can take the DAG: an integer, or a fraction or float whose
// two parts are integers.  A reply may carry a float over a name or a list; the conversion
// would stop the program on such a part instead of raising an error.
bool isConvertibleNumber(const DagWord* dag) {
    if (dag == nullptr) return false;
    switch (dag_type(dag)) {
    case DAG_INTPOS:
    case DAG_INTNEG:
        return true;
    case DAG_RATIONAL:
    case DAG_FLOAT:
        // Length 3 is the header and two parts. A part may be an empty slot, which isIntegerNode
        // turns down.
        return dag_length(dag) == 3 && isIntegerNode(dag_op(dag, 1)) && isIntegerNode(dag_op(dag, 2));
    default:
        return false;
    }
}

// A number as a double, or NaN when the DAG is not a number.
double numberOf(const DagWord* dag) {
    // NaN is the one failure value here, so callers test with std::isfinite before they use the
    // result.
    if (!isConvertibleNumber(dag)) return std::nan("");
    try {
        TovuHandlerGuard guard;
        return arith_to_double(dag);
    } catch (...) {
        return std::nan("");
    }
}

// ---- the handlers, in table order -----------------------------------------------------------

Dag onDone(void* context, Dag value) {
    WorksheetDocument* d = doc(context);
    d->routeOutput(value, kOutputDone);
    if (d->evaluator() != nullptr) d->evaluator()->session()->firstRun = false;
    return dag_NULL;
}

Dag onLprint(void* context, Dag value) {
    doc(context)->lineOutput(value, WorksheetDocument::kLineItems);
    return dag_NULL;
}

Dag onPrint(void* context, Dag value) {
    WorksheetDocument* d = doc(context);
    if (settingsOf(d)->prettyprint != 0) {
        // Starts as the raw value and goes back to it on a TovuError, so a result that cannot be
        // converted for display is still shown.
        Dag shown = value;
        try {
            TovuHandlerGuard guard;
            shown = denormalise_dag(value);
        } catch (const TovuError&) {
            shown = value;
        }
        d->routeOutput(shown, kOutputResult);
    } else {
        d->lineOutput(value, WorksheetDocument::kLineItems);
    }
    return dag_NULL;
}

Dag onChar(void* context, Dag value) {
    doc(context)->lineOutput(value, WorksheetDocument::kLineChars);
    return dag_NULL;
}

Dag onPlot(void* context, Dag value) {
    doc(context)->routeOutput(value, kOutputPlot);
    return dag_NULL;
}

Dag onPlot3D(void* context, Dag value) {
    doc(context)->routeOutput(value, kOutputPlot3D);
    return dag_NULL;
}

Dag onText(void* context, Dag value) {
    HelpText help = helpTextOf(value);
    DocumentHost* host = doc(context) ? doc(context)->host() : nullptr;
    // Owned here until the host takes it: with no host, or if the pointer is left filled, the new
    // document is freed on return.
    auto document = std::make_unique<WorksheetDocument>(help.title.c_str(), nullptr, host);
    if (host) host->showHelpDocument(document, help.paragraphs);
    return dag_NULL;
}

Dag onIntr(void* context, Dag) {
    WorksheetDocument* d = doc(context);
    d->outputWarning(kInterruptedText);
    d->interrupted = true;
    return dag_NULL;
}

// The interface variables read the request's elements without looking for empty slots, which
// a reply read from the pipe may hold; such a request is passed on as an empty sequence, which
// they answer with their structure error.
const DagWord* interfaceRequest(Dag value) {
    if (value == nullptr) return dag_NULL;
    // replyCount is 0 for anything but an expression sequence, so such a value skips the loop and
    // is passed on unchanged.
    for (std::size_t i = 1; i <= replyCount(value); ++i)
        if (dag_op(value, i) == nullptr) return dag_NULL;
    return value;
}

Dag onSet(void* context, Dag value) {
    auto* vars = doc(context)->interfaceVars();
    return vars != nullptr ? vars->set(interfaceRequest(value)) : dag_NULL;
}

Dag onGet(void* context, Dag value) {
    auto* vars = doc(context)->interfaceVars();
    return vars != nullptr ? vars->get(interfaceRequest(value)) : dag_NULL;
}

Dag onRedirect(void* context, Dag value) {
    WorksheetDocument* d = doc(context);
    // The old file is closed before the reply is looked at, so any reply without exactly two
    // elements simply ends the redirection and is answered true. Clearing the pointer keeps the
    // next REDIRECT from closing the same file twice.
    if (d->redirectFile != nullptr) {
        std::fclose(d->redirectFile);
        d->redirectFile = nullptr;
    }
    if (replyCount(value) == 2) {
        const char* path = replyText(replyElement(value, 1));
        if (path != nullptr) {
            const DagWord* mode = replyElement(value, 2);
            // Only a mode of exactly 0 empties the file. Mode 1, a larger number or something that
            // is no integer appends, so an odd mode never destroys existing content.
            bool truncate = isSmallInteger(mode) && mode[1] == 0;
            d->redirectFile = std::fopen(path, truncate ? "w" : "a");
            if (d->redirectFile == nullptr) return builtinName("false");
        }
    }
    return builtinName("true");
}

// Waits for the user's line.  The wait ends with the answer (an input region's Enter), STOP,
// Interrupt, or a link that has died meanwhile; without a host that processes events nothing
// could ever answer, so the wait ends at once with what is stored.
Dag onReadline(void* context, Dag value) {
    WorksheetDocument* d = doc(context);
    WorksheetDocument::HandlerScope scope(d);
    d->waitingForReadline = true;
    const DagWord* first = replyElement(value, 1);
    d->readlineHelpQueries = isSmallInteger(first) && first[1] == 0;
    d->setComputing(false);
    // Must come before the sink is asked for an input region: a sink that answers at once stores
    // its line during that call, and clearing later would lose it. It also keeps the previous
    // READLINE's line from being returned again.
    d->readlineAnswer.clear();
    OutputSink* sink = d->currentSink();
    // True means the answer is already there and no wait is needed. ResultSink, for one, returns
    // false after placing the caret in an input, so the loop below runs.
    bool answered = sink != nullptr && sink->newTextInputRegion();
    if (!answered) {
        while (d->waitingForReadline) {
            // The events pumped here can run other handlers, onStop among them, so the flags are
            // read afresh on each pass.
            if (d->stopped || d->linkIsDead() || !d->pumpEvents()) break;
        }
    }
    // A break leaves the loop with the flag still set; it must not outlast this wait.
    d->waitingForReadline = false;
    return dag_name(d->readlineAnswer.text() ? d->readlineAnswer.text() : "");
}

Dag onError(void* context, Dag value) {
    doc(context)->routeOutput(value, kOutputError);
    return dag_NULL;
}

Dag onFatal(void* context, Dag value) {
    (void)context;
    std::string text;
    // The text goes to a message box and not to the statement's sink, so this handler needs
    // nothing from the document.
    print_sequence(value, "", sink_append_string, sink_ignore_error, 0, PRINT_TOP_UNQUOTED, &text);
    showMessage(text.c_str());
    return dag_NULL;
}

Dag onWarn(void* context, Dag value) {
    WorksheetDocument* d = doc(context);
    if (replyCount(value) < 2) return dag_NULL;
    const DagWord* level = replyElement(value, 1);
    if (!isSmallInteger(level)) return dag_NULL;
    // With warnlevel 3, levels 0 to 3 are shown and level 4 is dropped. A level that is not a
    // single-digit integer node was already dropped above.
    if (settingsOf(d)->warnlevel < static_cast<K_INT>(level[1])) return dag_NULL;
    d->routeOutput(value, kOutputWarning);
    return dag_NULL;
}

Dag onDiag(void* context, Dag value) {
    doc(context)->routeOutput(value, kOutputDiagnostic);
    return dag_NULL;
}

Dag onHelp(void* context, Dag value) {
    if (DocumentHost* host = doc(context)->host()) host->helpReply(doc(context), value);
    return dag_NULL;
}

Dag onStatus(void* context, Dag value) {
    WorksheetDocument* d = doc(context);
    QuietEvaluator* evaluator = d->evaluator();
    if (evaluator == nullptr || replyCount(value) < 3) return dag_NULL;
    double bytes = statusByteCount(replyElement(value, 2));
    std::string seconds = statusTimeText(replyElement(value, 3));
    // Both values are checked before either is stored, so a reply with one bad element leaves the
    // earlier memory and time texts as they were.
    if (bytes < 0 || seconds.empty()) return dag_NULL;
    evaluator->setMemoryText(formatByteCount(bytes));
    evaluator->setTimeText(seconds.c_str());
    if (DocumentHost* host = d->host()) host->showKernelStatus(d, d->memoryStatusText(), d->timeStatusText());
    return dag_NULL;
}

Dag onLogo(void*, Dag value) {
    if (replyCount(value) < 1) return dag_NULL;
    // A LOGO reply whose first element is not a text leaves the earlier banner in place.
    if (const char* text = replyText(replyElement(value, 1))) kernelBanner().assign(text);
    return dag_NULL;
}

Dag onStart(void*, Dag) { return dag_NULL; }

Dag onStop(void* context, Dag) {
    WorksheetDocument* d = doc(context);
    d->stopped = true;
    // Ends a wait in onReadline, which then answers with whatever line is stored.
    d->waitingForReadline = false;
    d->setComputing(false);
    return dag_NULL;
}

Dag onCallback(void* context, Dag) {
    doc(context)->outputError(kCallbackRefusal);
    return dag_NULL;
}

Dag onSmartPlot2D(void* context, Dag value) {
    doc(context)->routeOutput(value, kOutputSmartPlot2D);
    return dag_NULL;
}

Dag onSmartPlot3D(void* context, Dag value) {
    doc(context)->routeOutput(value, kOutputSmartPlot3D);
    return dag_NULL;
}

struct Registration {
    const char* name;
    StreamHandler handler;
};

// Some streams share a handler: RESULT with PRINT, INFO with LPRINT, DEBUG with CHAR. The bound
// does not catch a missing row: it would be filled with null pointers and still be registered.
const Registration kHandlers[REPLY_STREAM_COUNT] = {
    {"DONE", onDone},         {"RESULT", onPrint},     {"CHAR", onChar},
    {"LPRINT", onLprint},     {"PRINT", onPrint},      {"PLOT", onPlot},
    {"PLOT3D", onPlot3D},     {"TEXT", onText},        {"INTR", onIntr},
    {"SET", onSet},           {"GET", onGet},          {"REDIRECT", onRedirect},
    {"READLINE", onReadline}, {"ERROR", onError},      {"FATALERR", onFatal},
    {"WARN", onWarn},         {"DIAG", onDiag},        {"HELP", onHelp},
    {"INFO", onLprint},       {"DEBUG", onChar},       {"STATUS", onStatus},
    {"LOGO", onLogo},         {"START", onStart},      {"STOP", onStop},
    {"CALLBACK", onCallback}, {"SMARTPLOT2D", onSmartPlot2D}, {"SMARTPLOT3D", onSmartPlot3D},
};

}  // namespace

// Repeats the names of kHandlers in the same order; a stream added, removed or moved in one list
// must be changed in the other and in REPLY_STREAM_COUNT.
const char* const replyStreamNames[REPLY_STREAM_COUNT] = {
    "DONE", "RESULT", "CHAR", "LPRINT", "PRINT", "PLOT", "PLOT3D", "TEXT", "INTR",
    "SET", "GET", "REDIRECT", "READLINE", "ERROR", "FATALERR", "WARN", "DIAG", "HELP",
    "INFO", "DEBUG", "STATUS", "LOGO", "START", "STOP", "CALLBACK", "SMARTPLOT2D", "SMARTPLOT3D",
};

KString& kernelBanner() {
    static KString banner;
    return banner;
}

void registerReplyStreams() {
    // The table has to exist before the loop registers into it. The loop follows kHandlers, so the
    // order of that array is the order of registration.
    stream_init_default(REPLY_STREAM_COUNT);
    for (const Registration& r : kHandlers) stream_register(nullptr, r.name, r.handler);
}

void freeReplyStreams() { stream_free_default(); }

const char* replyText(const DagWord* dag) {
    if (dag == nullptr) return nullptr;
    unsigned type = dag_type(dag);
    if (type != DAG_STRING && type != DAG_NAME) return nullptr;
    return dag_text(dag);
}

std::size_t replyCount(const DagWord* reply) {
    // The length includes the header word, so a sequence of length 3 has 2 elements. Refusing a
    // length below 1 keeps the unsigned subtraction from wrapping round to a huge count.
    if (reply == nullptr || dag_type(reply) != DAG_EXPSEQ || dag_length(reply) < 1) return 0;
    return dag_length(reply) - 1;
}

const DagWord* replyElement(const DagWord* reply, std::size_t n) {
    // Covers null and non-sequence replies too, since their count is 0. An element inside the
    // range can itself be null, so callers check the result either way.
    if (n < 1 || n > replyCount(reply)) return nullptr;
    return dag_op(reply, n);
}

HelpText helpTextOf(const DagWord* reply) {
    HelpText help;
    help.title = kHelpTitle;
    bool titled = false;
    std::string current;
    bool haveLines = false;
    for (std::size_t i = 1; i <= replyCount(reply); ++i) {
        const char* text = replyText(replyElement(reply, i));
        if (text == nullptr) text = "";
        // Only the first line with something other than spaces goes into the title; it also stays
        // in the paragraph text below.
        if (!titled) {
            const char* p = text;
            while (*p == ' ') ++p;
            if (*p) {
                help.title += p;
                titled = true;
            }
        }
        // Exactly three spaces separate paragraphs; an empty line or one of two spaces is ordinary
        // text. The lines "a", "b", three spaces, "c" give the paragraphs "a\nb\n" and "c\n", and
        // two separators in a row give an empty paragraph.
        if (std::strcmp(text, "   ") == 0) {
            help.paragraphs.push_back(current);
            current.clear();
            haveLines = false;
            continue;
        }
        current += text;
        current += '\n';
        haveLines = true;
    }
    // Keeps the last paragraph when no separator follows it, and adds no empty one when the reply
    // ends with a separator.
    if (haveLines) help.paragraphs.push_back(current);
    return help;
}

std::string statusTimeText(const DagWord* seconds) {
    double value = numberOf(seconds);
    if (!std::isfinite(value)) return std::string();
    // The first call only measures, because a large double printed this way can run to hundreds of
    // digits. For 2.46 it returns 3; the buffer gets 4 characters to hold the terminating zero,
    // and the resize cuts it back to "2.5".
    int n = std::snprintf(nullptr, 0, "%1.1f", value);
    if (n <= 0) return std::string();
    std::string text(std::size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%1.1f", value);
    text.resize(std::size_t(n));
    return text;
}

double statusByteCount(const DagWord* words) {
    // Turns down fractions and floats, which numberOf would accept, as well as negative integers.
    if (words == nullptr || dag_type(words) != DAG_INTPOS) return -1;
    double value = numberOf(words);
    if (!std::isfinite(value) || value < 0) return -1;
    // Four bytes to a word, multiplied as a double: 1073741824 words give 4294967296 bytes, which
    // a 32-bit integer could not hold.
    return value * 4.0;
}

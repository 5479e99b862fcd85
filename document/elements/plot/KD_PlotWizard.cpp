// KD_PlotWizard: the smart plot exchange with the kernel and the argument text's curves and
// options.
#include "document/elements/plot/KD_PlotWizard.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "document/elements/math/MathElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/elements/plot/PlotOptionMenus.h"
#include "document/elements/plot/PlotSession.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/Element.h"
#include "plot/plot_read.h"
#include "plot/plot_types.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/sinks.h"
#include "tovu/storage.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

// The fixed reply newTextInputRegion gives, so that a kernel procedure asking for a line of input
// during a plot command gets an answer at once and the user is not prompted.
constexpr const char* kReadLineAnswer = "KD_PlotWizard::readLine() not implemented";
constexpr const char* kCouldNotPlot = "Error, could not plot expression";
constexpr const char* kRangeTooLarge[3] = {
    "Error, X range is too large for this product",
    "Error, Y range is too large for this product",
    "Error, Z range is too large for this product",
};
// The colour names of the curve colour menu, in command order from 21001.
constexpr const char* kColorNames[] = {
    " aquamarine", " black", " blue",   " brown", " coral",  " cyan",      " gold",   " grey",
    " green",      " khaki", " magenta", " maroon", " navy", " orange",    " pink",   " plum",
    " red",        " sienna", " tan",   " turquoise", " violet", " wheat", " white", " yellow",
};
// How deep the walk for math elements in a fragment goes.
constexpr int kMathWalkDepth = 64;

// A wizard without a session, or a session without a host, has nowhere to show the state, so the
// call does nothing. Callers need no check of their own.
void setBusy(KD_PlotWizard& wizard, bool busy) {
    if (DocumentHost* host = wizard.host()) host->showBusy(busy, nullptr);
}

void setStatus(KD_PlotWizard& wizard, const char* text) {
    if (DocumentHost* host = wizard.host()) host->setStatusMessage(text);
}

// Tells an argument text with curves or options from one with neither. The callers use it to
// decide on the ", " before the arguments, so that an empty text does not leave a dangling comma
// in the call.
bool containsBracketOrEquals(const KString& text) {
    return text.findChar('[', 0) >= 0 || text.findChar('=', 0) >= 0;
}

// Whether the text is exactly one statement, a call of the procedure `name` (any statement for
// null), with nothing but blanks after it.  The parse runs in scratch storage of its own.
bool isOneStatement(const KString& text, const char* name) {
    // The parsed statement is read only while this area exists: every test on it is done before
    // storage_delete below, and only the bool leaves the function.
    StorageArea* scratch = storage_new(STORAGE_ALIGN8, "wizard check");
    if (!scratch) return false;
    bool ok = false;
    try {
        // The push ends with the try block, before the area is deleted, and also when the parse
        // throws.
        StoragePush push(scratch);
        int consumed = 0;
        bool premature = false;
        Dag statement = parse_text_full(text.text(), nullptr, nullptr, &consumed, &premature, nullptr, nullptr, nullptr, false);
        ok = statement && !premature;
        if (ok && name) {
            // For a call, operand 1 of the function node is the procedure. It has to be a plain
            // name equal to the one asked for, so an indexed or computed callee is refused.
            const DagWord* callee = dag_type(statement) == DAG_FUNCTION ? dag_op(statement, 1) : nullptr;
            ok = callee && dag_type(callee) == DAG_NAME && std::string(dag_text(callee)) == name;
        }
        // The parser stops after one statement, so the rest of the text is looked at by hand. In
        // "SMARTPLOT2D([x]); quit;" the loop meets the q and the text is refused, while trailing
        // blanks and line ends pass.
        for (int i = consumed; ok && i < text.length(); ++i)
            if (*text.charAt(i) != ' ' && *text.charAt(i) != '\t' && *text.charAt(i) != '\n' && *text.charAt(i) != '\r') ok = false;
    } catch (...) {
        // A parse that throws counts as "not one statement". Swallowing the exception here also
        // lets the code reach storage_delete.
        ok = false;
    }
    storage_delete(scratch);
    return ok;
}

bool isOneCallOf(const KString& text, const char* name) { return isOneStatement(text, name); }

// Counts the linked objects under the plot's first entry only; a null plot or one without that
// entry gives 0. buildPlot compares the count with the number of curves.
int objectCount(const PlotRecord* plot) {
    int count = 0;
    if (plot && plot->first)
        for (const PlotObject* o = plot->first->first; o; o = o->next) ++count;
    return count;
}

// The linear texts of the math elements below `element`, in order.
void collectMath(Element* element, std::vector<KString>& out, int depth) {
    // Bounds the recursion: the walk starts at depth 0, so elements down to depth 64 are looked at
    // and deeper ones are left out without an error.
    if (!element || depth > kMathWalkDepth) return;
    // A math element gives one text for everything in it, so its children are not visited;
    // descending would add its parts a second time.
    if (auto* math = dynamic_cast<MathElement*>(element)) {
        KString text;
        math->expressionText(text);
        out.push_back(text);
        return;
    }
    for (int i = 0, n = element->childCount(); i < n; ++i) collectMath(element->childAt(i), out, depth + 1);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

KD_PlotWizard::KD_PlotWizard(const DagWord* plot, PlotSession* session) : session(session) {
    newPlotStorage();
    if (plot) print_expression(plot, sink_append_kstring, sink_ignore_error, 0, 0, &arguments);
    // The saved copy starts equal to the arguments, so a first command that fails has a text to go
    // back to. A null plot leaves both empty.
    savedArguments.assignString(arguments);
}

KD_PlotWizard::KD_PlotWizard(const KString& argumentText) : arguments(argumentText), savedArguments(argumentText) {
    newPlotStorage();
}

// The copy starts idle with curve 0 even when the other has a command in flight: the replies
// belong to the original, which is the sink the session was given.
KD_PlotWizard::KD_PlotWizard(const KD_PlotWizard& other)
    : OutputSink(), session(other.session), arguments(other.arguments), savedArguments(other.savedArguments) {}

KD_PlotWizard::~KD_PlotWizard() {
    // A command still queued or running leaves with its sink: its replies are dropped.  (A
    // document that closed first has reset the flight already.)
    if (inFlight_ && session) session->withdrawSink(this);
    // The derived region is already destroyed here, so this reaches KD_PlotWizard::host() and not
    // an override; the indicator is found through the session.
    if (inFlight_) setBusy(*this, false);
    freePlotStorage();
}

DocumentHost* KD_PlotWizard::host() { return session ? session->host() : nullptr; }

// The old area goes first, and a plot record built in it goes with it, so no record from before
// this call may be used afterwards.
void KD_PlotWizard::newPlotStorage() {
    freePlotStorage();
    plotStorage = storage_new(STORAGE_ALIGN8, "plot");
}

void KD_PlotWizard::freePlotStorage() {
    if (plotStorage) storage_delete(plotStorage);
    plotStorage = nullptr;
}

// ---- the exchange ----------------------------------------------------------------------------

void KD_PlotWizard::beginOutput() {
    // Clearing the kind makes a command that ends without a reply take the last branch of
    // endOutput, which restores the saved arguments.
    lastKind = kNoKind;
    setBusy(*this, true);
}

bool KD_PlotWizard::output(Dag dag, int kind) {
    // The last reply decides what endOutput does. A result followed by an error ends as an error,
    // and the result text is not taken over.
    lastKind = kind;
    KString text;
    switch (kind) {
    case kOutputResult:
        // Printing appends to the string, so the answer of an earlier command would otherwise stay
        // in front of the new one.
        resultText.clear();
        print_expression(dag, sink_append_kstring, sink_ignore_error, 0, 0, &resultText);
        break;
    case kOutputWarning:
        setBusy(*this, false);
        print_expression(dag, sink_append_kstring, sink_ignore_error, 0, PRINT_RAW, &text);
        showMessage(text.text());
        break;
    case kOutputError:
        setBusy(*this, false);
        print_sequence(dag, "", sink_append_kstring, sink_ignore_error, 0, PRINT_TOP_UNQUOTED, &text);
        showMessage(text.text());
        break;
    case kOutputDiagnostic: break;
    case kOutputPlot:
    // The plot is only kept here; it is built in endOutput, once the command has finished.
    case kOutputPlot3D: receivedPlot.assign(dag); break;
    default: setBusy(*this, false); break;
    }
    return true;
}

void KD_PlotWizard::endOutput() {
    // The kind is copied and cleared before anything is sent, because sendCommand can come back
    // through beginOutput and endOutput before it returns, and that inner pair needs lastKind for
    // itself.
    const int kind = lastKind;
    lastKind = kNoKind;
    setBusy(*this, false);
    if (kind == kOutputResult) {
        // The kernel's answer to an edit is the new argument text; the plot is asked for with it.
        arguments.assignString(resultText);
        // inFlight_ is still true from the edit, and send would refuse the request without this
        // flag. Keeping the flight on between the two commands also keeps a user's command from
        // slipping in.
        followUp_ = true;
        const bool sent = sendCommand(dimension() == 2 ? "SMARTPLOT2D" : "SMARTPLOT3D");
        followUp_ = false;
        // A refused follow-up can leave inFlight_ set from the edit, so the flight is ended here;
        // otherwise the wizard would refuse commands from then on.
        if (!sent) endFlight();
        return;
    }
    if (kind == kOutputPlot || kind == kOutputPlot3D) {
        // The flight is over before the region rebuilds, so a command sent from within rebuildPlot
        // is not refused.
        inFlight_ = false;
        rebuildPlot(receivedPlot.expression());
        // Released only after rebuildPlot, which works on the expression that receivedPlot holds.
        receivedPlot.assign(nullptr);
        return;
    }
    // Warnings, errors, diagnostics and commands without a reply all end here with the old
    // arguments.
    endFlight();
}

// An interrupt or a dead link cut the command short: the edit is undone locally and the
// wizard takes commands again.
void KD_PlotWizard::resetOutput() {
    endFlight();
    setBusy(*this, false);
}

// savedArguments is set by the constructors and by a successful buildPlot, so this returns to the
// text of the last plot built. Local removals that were not built yet are undone too.
void KD_PlotWizard::endFlight() {
    arguments.assignString(savedArguments);
    receivedPlot.assign(nullptr);
    lastKind = kNoKind;
    inFlight_ = false;
}

bool KD_PlotWizard::newTextInputRegion() {
    if (!session) return false;
    session->answerReadline(kReadLineAnswer);
    return true;
}

// ---- commands --------------------------------------------------------------------------------

KString KD_PlotWizard::commandText(const char* name) const {
    // With the arguments "[x^2]" and the name SMARTPLOT2D the text is "SMARTPLOT2D([x^2]);".
    KString text(name);
    text.appendChar('(');
    text.appendString(arguments);
    text.append(");");
    return text;
}

KString KD_PlotWizard::editText(const char* name, int curveNumber, const KString& option) const {
    KString text(name);
    text.appendChar('(');
    // A curve number of 0 or below stands for the whole plot and is left out of the call.
    if (curveNumber > 0) {
        char number[16];
        // The number is padded to ten places: curve 3 becomes nine blanks and a 3. The largest int
        // has ten digits too, so the 16 bytes are enough.
        std::snprintf(number, sizeof number, "%10d", curveNumber);
        text.append(number);
        text.appendChar(',');
    }
    text.appendString(option);
    if (containsBracketOrEquals(arguments)) text.append(", ");
    text.appendString(arguments);
    text.append(");");
    return text;
}

bool KD_PlotWizard::executeCommand(const KString& text) {
    if (!session) return false;
    // A region the low-memory check refuses has had its beginOutput and endOutput already.
    session->executeInput(this, text);
    return true;
}

bool KD_PlotWizard::send(const KString& text, const char* name) {
    if (inFlight_ && !followUp_) return false;
    // An argument text from a file could close the call and add statements of its own.
    if (!isOneCallOf(text, name)) return false;
    // Set before the command is handed over, since the session may run beginOutput and endOutput
    // inside the call. Setting it afterwards would mark a finished command as still in flight.
    inFlight_ = true;
    if (!executeCommand(text)) {
        inFlight_ = false;
        return false;
    }
    refreshColorMenu();
    return true;
}

bool KD_PlotWizard::sendCommand(const char* name) { return send(commandText(name), name); }

bool KD_PlotWizard::sendEdit(const char* name, int curveNumber, const KString& option) {
    return send(editText(name, curveNumber, option), name);
}

// ---- building the plot -----------------------------------------------------------------------

bool KD_PlotWizard::buildPlot(const DagWord* plot, int plotDimension) {
    // A null plot, or the region's own expression, builds from what the region holds already;
    // another expression is handed to the region first and then read back through
    // plotExpression().
    if (plot && plot != plotExpression()) setPlotExpression(plot);
    // The new structure gets an area of its own, so the plot on show stays whole until the new one
    // has passed all checks.
    StorageArea* area = storage_new(STORAGE_ALIGN8, "plot");
    if (!area) return false;
    std::string message;
    PlotRecord* built = nullptr;
    try {
        TovuHandlerGuard guard;
        try {
            ErrorGuard jumpGuard;
            built = plot_read_structure(plotExpression(), plotDimension, area);
        } catch (const ErrorJump&) {
            // Turns the jump into a TovuError, so that the outer handler deals with both kinds of
            // failure in one place.
            tovu_error("Out of memory");
        }
        // Fewer objects than bracket groups means some curve was not plotted: three groups and two
        // objects fail, while extra objects are accepted.
        if (curveCount() > objectCount(built)) tovu_error(kCouldNotPlot);
        // All three axes are checked whatever the dimension. The width counts as well as the ends:
        // -3e38 to 3e38 has finite ends but spans 6e38, over the limit of about 3.4e38.
        for (int axis = 0; axis < 3; ++axis) {
            const double lo = built->box.lo(axis);
            const double hi = built->box.hi(axis);
            // A NaN end would pass the comparison: a range must be finite to be drawn.
            if (!std::isfinite(lo) || !std::isfinite(hi) || hi - lo >= kLargestRange) tovu_error(kRangeTooLarge[axis]);
        }
    } catch (const TovuError& e) {
        message = e.message.substr(0, kMessageLimit);
        // An empty message means success below, so an error without a text must be given one.
        if (message.empty()) message = kCouldNotPlot;
    }
    if (!message.empty()) {
        showMessage(message.c_str());
        arguments.assignString(savedArguments);
        storage_delete(area);
        return false;
    }
    // From here nothing can fail. The region's old record dies with its area, so nothing may read
    // it until setPlotRecord has handed over the new one.
    freePlotStorage();
    plotStorage = area;
    setPlotRecord(built);
    // The commit point: a later failure comes back to this text.
    savedArguments.assignString(arguments);
    return true;
}

// ---- curves ----------------------------------------------------------------------------------

bool KD_PlotWizard::groupBounds(int n, int& open, int& close) const {
    // Groups count from 1, so n of 0 or below finds none. In "[x^2, color = red], [sin(x)], axes =
    // [0, 1]" group 1 is 0..17 and group 2 is 20..27. For group 3 the next "=" at 35 comes before
    // the next "[" at 37, so that bracket belongs to an option and the search ends.
    int count = 0;
    int at = arguments.findChar('[', 0);
    while (at >= 0) {
        // The search starts inside the group, so brackets nested in it are paired off and do not
        // end it early.
        const int end = arguments.findClosing(at + 1, '[', ']');
        if (end < 0) return false;   // an unmatched group is no curve, nor what follows it
        if (++count == n) {
            open = at;
            close = end;
            return true;
        }
        const int nextOpen = arguments.findChar('[', end + 1);
        const int nextEquals = arguments.findChar('=', end + 1);
        // The whole-plot options have started.
        if (nextOpen < 0 || (nextEquals >= 0 && nextEquals < nextOpen)) return false;
        at = nextOpen;
    }
    return false;
}

int KD_PlotWizard::curveCount() const {
    int n = 0;
    int open = 0, close = 0;
    while (groupBounds(n + 1, open, close)) ++n;
    return n;
}

KString KD_PlotWizard::curveText(int n) const {
    int open = 0, close = 0;
    if (!groupBounds(n, open, close)) return KString();
    int comma = arguments.findChar(',', open + 1);
    if (comma < 0 || comma > close) comma = close;   // a group of the expression alone
    // Both ends of substring are inclusive. "[x^2, color = red]" gives 1..3, "x^2"; for "[]" the
    // range would be 1..0, so an empty text is returned.
    return comma - 1 >= open + 1 ? arguments.substring(open + 1, comma - 1) : KString();
}

KString KD_PlotWizard::curveGroup(int n) const {
    int open = 0, close = 0;
    if (!groupBounds(n, open, close)) return KString();
    return arguments.substring(open, close);
}

void KD_PlotWizard::removeCurve(int n) {
    int open = 0, close = 0;
    if (!groupBounds(n, open, close)) return;
    // The group goes with one neighbouring comma, so the list stays well formed. In "[a], [b]"
    // removing curve 1 erases 0..3 and leaves " [b]".
    const int comma = arguments.findChar(',', close + 1);
    if (comma >= 0) {
        arguments.eraseRange(open, comma);
        return;
    }
    // The last group has no comma after it, so the one before goes: removing curve 2 of "[a], [b]"
    // erases 3..7 and leaves "[a]". A lone group leaves an empty text.
    const int before = open > 0 ? arguments.findCharBackward(',', open - 1) : -1;
    if (before < 0) arguments.clear();
    else arguments.eraseRange(before, close);
}

void KD_PlotWizard::selectCurve(int n) {
    // The number is kept even when no such curve exists; the status line is then emptied, and
    // findOption finds nothing for it.
    curve = n;
    if (n != 0 && curveCount() >= n) setStatus(*this, curveText(n).text());
    else setStatus(*this, "");
}

// ---- options ---------------------------------------------------------------------------------

bool KD_PlotWizard::findItem(const KString& key, int first, int last, int& itemFirst, int& itemLast) const {
    // In "[x^2, color = red]" the range is 1..16. The first item is 1..3 and has no "=" within it;
    // the next is 4..16, whose name between the comma at 4 and the "=" at 12 is " color ". The
    // answer is 4..16.
    int start = first;
    while (start <= last) {
        // The search for the next comma begins one character after the item's start, so an
        // item keeps its leading comma.
        const int comma = arguments.findChar(',', start + 1);
        const bool lastItem = comma < 0 || comma > last;
        const int end = lastItem ? last : comma - 1;
        const int equals = arguments.findChar('=', start + 1);
        // The search for "=" runs on through the whole text, so one found past the item's end
        // belongs to a later item and is ignored.
        if (equals >= 0 && equals <= end) {
            const int nameFirst = *arguments.charAt(start) == ',' ? start + 1 : start;
            if (nameFirst <= equals - 1 && arguments.substring(nameFirst, equals - 1).matches(key, true)) {
                itemFirst = start;
                itemLast = end;
                return true;
            }
        }
        if (lastItem) break;
        start = comma;
    }
    return false;
}

bool KD_PlotWizard::findOption(const char* name, int& first, int& last) const {
    if (arguments.length() == 0) return false;
    // The name is compared with a blank on each side, as it stands between the comma and the "="
    // in ", color = red". An item written without those blanks is not found.
    KString key(" ");
    key.append(name);
    key.appendChar(' ');
    int from = 0, to = 0;
    if (curve < 1) {
        // Without any bracket the backward search gives -1, so the range starts at 0 and covers
        // the whole text.
        from = arguments.findCharBackward(']', arguments.length()) + 1;
        to = arguments.length() - 1;
    } else {
        int open = 0, close = 0;
        if (!groupBounds(curve, open, close)) return false;
        from = open + 1;
        to = close - 1;
    }
    // Nothing to search: an empty group, or a text that ends with its last curve's bracket.
    if (from > to) return false;
    return findItem(key, from, to, first, last);
}

void KD_PlotWizard::removeOption(const char* name) {
    int first = 0, last = 0;
    // The item carries its leading comma, so what is left needs no repair: "[x^2, color = red,
    // style = line]" becomes "[x^2, style = line]".
    if (findOption(name, first, last)) arguments.eraseRange(first, last);
}

int KD_PlotWizard::curveColor() const {
    if (curve == 0) return PLOT_COLOUR_DEFAULT;
    int first = 0, last = 0;
    if (!findOption("color", first, last)) return PLOT_COLOUR_DEFAULT;
    // Starts after first because the item normally begins with its comma.
    const int equals = arguments.findChar('=', first + 1);
    if (equals < 0 || equals >= last) return PLOT_COLOUR_DEFAULT;
    // The value keeps the blank after the "=", which is why the names in kColorNames begin with
    // one. " red" is entry 16 there and gives PLOT_COLOUR_FIRST + 16, so the order of the table
    // must follow the menu's commands.
    const KString value = arguments.substring(equals + 1, last);
    for (int i = 0; i < static_cast<int>(sizeof kColorNames / sizeof kColorNames[0]); ++i)
        if (value.matches(KString(kColorNames[i]), true)) return PLOT_COLOUR_FIRST + i;
    return PLOT_COLOUR_DEFAULT;
}

// Looks in every group, whatever curve is selected. One group without a color item, or an empty
// group, answers false; a non-empty text without groups answers true.
bool KD_PlotWizard::allCurvesColored() const {
    if (arguments.length() == 0) return false;
    const KString key(" color ");
    int open = 0, close = 0;
    for (int n = 1; groupBounds(n, open, close); ++n) {
        int first = 0, last = 0;
        if (close - 1 < open + 1 || !findItem(key, open + 1, close - 1, first, last)) return false;
    }
    return true;
}

// ---- appended plots --------------------------------------------------------------------------

KString KD_PlotWizard::appendedArguments(const KString& text, const char* dimensionText) const {
    // With "[ [y] ]", ", 2" and own arguments "[x]" the result is "[ [y] ], 2, [x]".
    KString all(text);
    all.append(dimensionText);
    if (containsBracketOrEquals(arguments)) all.append(", ");
    all.appendString(arguments);
    return all;
}

bool KD_PlotWizard::sendAppended(const KString& appended, const char* name) {
    // sendCommand builds its text from the arguments, so the appended text has to stand in them
    // for the send. The copy restores the text of just before the call, which may differ from
    // savedArguments after a local removal.
    const KString before = arguments;
    arguments.assignString(appended);
    if (sendCommand(name)) return true;
    arguments.assignString(before);
    return false;
}

bool KD_PlotWizard::appendedPlots(const std::vector<KD_PlotWizard*>& regions, KString& text) {
    KString joined;
    int count = 0;
    for (KD_PlotWizard* region : regions) {
        if (!region) continue;
        // Cutting at the last bracket drops the whole-plot options of the region: "[a], [b], axes
        // = none" adds only "[a], [b]".
        const int lastClose = region->arguments.findCharBackward(']', region->arguments.length());
        if (lastClose < 0) continue;   // a text without curves has nothing to append
        if (count++ > 0) joined.append(", ");
        joined.appendString(region->arguments.substring(0, lastClose));
    }
    if (count == 0) return false;
    text.assign("[ ");
    text.appendString(joined);
    text.append(" ]");
    return true;
}

bool KD_PlotWizard::appendedExpressions(const std::vector<KString>& texts, KString& text, const char*& name) {
    // One text goes out bare with APPENDPLOT; two become "[ x, y ]" with APPENDPLOTS. The text and
    // the name must be used together. With no texts neither is changed.
    if (texts.empty()) return false;
    text.clear();
    if (texts.size() > 1) text.append("[ ");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) text.append(", ");
        text.appendString(texts[i]);
    }
    if (texts.size() > 1) text.append(" ]");
    name = texts.size() > 1 ? "APPENDPLOTS" : "APPENDPLOT";
    return true;
}

std::vector<KString> KD_PlotWizard::mathTexts(const std::vector<Element*>& mathElements) {
    std::vector<KString> texts;
    // Only the listed elements themselves are tried, not their children; null entries and other
    // kinds of element fail the cast and are skipped.
    for (Element* e : mathElements)
        if (auto* math = dynamic_cast<MathElement*>(e)) {
            KString text;
            math->expressionText(text);
            texts.push_back(text);
        }
    return texts;
}

// The first row that holds elements: a fragment of copied groups has an empty row 0.
std::vector<KString> KD_PlotWizard::mathTexts(WorksheetFragment& fragment) {
    std::vector<KString> texts;
    int row = 0;
    while (row < fragment.rowCount() && fragment.rowLength(row) == 0) ++row;
    // Only this one row is read; math in later rows of the fragment is not appended.
    for (int i = 0, n = fragment.rowLength(row); i < n; ++i) collectMath(fragment.elementAt(row, i), texts, 0);
    return texts;
}

bool KD_PlotWizard::isOneExpression(const KString& text) {
    // The added semicolon closes the expression into a statement. A text such as "x; y" still has
    // " y;" after its first statement and is refused.
    KString statement(text);
    statement.appendChar(';');
    return isOneStatement(statement, nullptr);
}

const char* KD_PlotWizard::dimensionText() const { return dimension() == 2 ? ", 2" : ", 3"; }

bool KD_PlotWizard::appendPlotsText(const std::vector<KD_PlotWizard*>& regions) {
    KString text;
    // The && keeps the order: the text is filled in before it is wrapped and sent, and nothing is
    // sent when no region has a curve.
    return appendedPlots(regions, text) && sendAppended(appendedArguments(text, dimensionText()), "APPENDPLOTS");
}

bool KD_PlotWizard::appendPlotsText(const std::vector<Element*>& mathElements) {
    KString text;
    const char* name = nullptr;
    // appendedExpressions sets both the text and the command name, so it has to succeed before
    // name, null until then, is read.
    return appendedExpressions(mathTexts(mathElements), text, name) &&
           sendAppended(appendedArguments(text, dimensionText()), name);
}

bool KD_PlotWizard::appendPlotsText(WorksheetFragment& fragment) {
    KString text;
    const char* name = nullptr;
    // Works as the overload above, with the texts collected from the fragment's nested elements.
    return appendedExpressions(mathTexts(fragment), text, name) &&
           sendAppended(appendedArguments(text, dimensionText()), name);
}

// ExecutionGroup: construction, the output sink, output placement, moving on after execution,
// clearing outputs, execution, editing commands, walks, LaTeX hooks and the EXCHG reader.
#include "document/exec/ExecutionGroup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/styles/CharStyle.h"
#include "document/edit/EditBracket.h"
#include "document/edit/EditRecord.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementInputText.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/PageSink.h"
#include "document/exec/ExecutionGroup_text2d.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/elements/text/InputTextElement.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/plot/PlotElements.h"
#include "document/elements/text/TextElement.h"
#include "document/edit/UndoHistory.h"
#include "document/tree/ViewCaret.h"
#include "document/exec/WorksheetDocument.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementTree.h"
#include "help/hwords.h"
#include "kernel_link/KKernelSession.h"
#include "plot/plot_device.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/sinks.h"
#include "tovu/storage.h"
#include "util/KString.h"
#include "util/errjump.h"
#include "util/messages.h"

// Runs the input of a worksheet group and places the replies below it. execute collects the
// children's text and queues it at the document together with the group's sink. The sink passes
// beginOutput, output and endOutput or resetOutput back to the group, which appends paragraphs and
// finally may move the caret to the next input. The busy flag and the sink's held flag span this
// time, and a held sink that outlives its group is parked until it can be freed. Editing commands,
// tree walks, page breaks and record readers work on the same children.
ExecutionGroupOptions executionGroupOptions;

// ---- the sink ------------------------------------------------------------------------------

// The group's OutputSink.  `group` is null once the group is gone; `owner` is the document the
// sink was handed to; `held` is set from the hand-over until the region ends.
class GroupSink : public OutputSink {
public:
    explicit GroupSink(ExecutionGroup* g) : group(g) {}
    void beginOutput() override {
        if (group) group->beginOutput();
    }
    void endOutput() override;
    void resetOutput() override;
    bool output(Dag dag, int kind) override { return group ? group->output(dag, kind) : false; }
    bool newTextInputRegion() override { return group ? group->newTextInputRegion() : false; }

    ExecutionGroup* group;
    WorksheetDocument* owner = nullptr;
    bool held = false;
};

namespace {

// Sinks whose group is gone while their document still held them.  Reachable until freed.
std::vector<std::unique_ptr<GroupSink>>& detachedSinks() {
    // Owns the parked sinks, so erasing an entry deletes the sink.
    static std::vector<std::unique_ptr<GroupSink>> list;
    return list;
}

// Does nothing for a sink that is not in the list. When a sink passes itself here it may be
// deleted by the call, so the call has to be its last action.
void freeDetached(GroupSink* sink) {
    auto& list = detachedSinks();
    auto it = std::find_if(list.begin(), list.end(), [sink](const auto& p) { return p.get() == sink; });
    if (it != list.end()) list.erase(it);
}

// Frees the detached sinks of a document whose queue has run empty (nothing refers to them).
void sweepDetached(WorksheetDocument* document) {
    // While the queue still has entries, one of them may name a parked sink, so nothing is freed
    // yet. Sinks of other documents are left alone below.
    if (!document || !document->queueIsEmpty()) return;
    auto& list = detachedSinks();
    list.erase(std::remove_if(list.begin(), list.end(), [document](const auto& p) { return p->owner == document; }),
               list.end());
}

}  // namespace

// While a group operation runs, `held` stays set: a group that destroys itself inside it (an
// unplaced start-up group) then leaves this sink detached instead of deleting it under us.
void GroupSink::endOutput() {
    if (group) {
        group->endOutput();
        // Tested again because the operation may have destroyed the group, whose destructor then
        // cleared this pointer through detachSink. In that case the sink sits in the detached list
        // and is freed below.
        if (group) {
            held = false;
            return;
        }
    }
    freeDetached(this);   // the region is over: nothing holds the sink any more
}

void GroupSink::resetOutput() {
    if (group) {
        group->resetOutput();
        if (group) {
            held = false;
            return;
        }
    }
    // Further nodes of the drained region may still name this sink: free it only once the
    // queue is empty.
    if (owner && owner->queueIsEmpty()) freeDetached(this);
}

// Counts the parked sinks of all documents together.
int detachedGroupSinkCount() { return static_cast<int>(detachedSinks().size()); }

// ---- construction --------------------------------------------------------------------------

ExecutionGroup::ExecutionGroup() = default;

namespace {

// An empty math input when "Typeset Input" is on, else an empty one-dimensional input.
Element* newInputField() {
    // Reads the global option at the moment of the call, which lets newTextInputRegion switch it
    // for a single input.
    return executionGroupOptions.typesetInput ? static_cast<Element*>(new ExpressionEditElement(1, ""))
                                              : static_cast<Element*>(new InputTextElement(1, nullptr));
}

// An input paragraph (style 0, the prompt or none) holding an empty input.
ParagraphElement* newInputLine(const char* prompt) {
    // The caller owns the paragraph until a parent has accepted it.
    auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_NORMAL, prompt);
    paragraph->insertChild(newInputField(), nullptr, kInsertAfter);
    return paragraph;
}

}  // namespace

ExecutionGroup::ExecutionGroup(WithInput input) : ExecutionGroup() { insertChild(newInputLine(input.prompt), nullptr, kInsertAfter); }

// Takes ownership of the first child. If it cannot be inserted it is deleted and the group stays
// empty, and null gives an empty group as well.
ExecutionGroup::ExecutionGroup(Element* first) : ExecutionGroup() {
    if (first && !insertChild(first, nullptr, kInsertAfter)) delete first;
}

// Only the base class is copied from the other group. The sink, the open undo group and the
// remembered plot sizes are not taken over, so a copy made during a run is not part of that run.
ExecutionGroup::ExecutionGroup(const ExecutionGroup& other) : ContainerElement(other) {
    if (other.folded())
        copyFoldedLine(other);
    else
        copyChildrenTo(other, this);
}

ExecutionGroup::~ExecutionGroup() {
    flags &= ~ELEMENT_FOLDED;   // a folded line goes with its block: nothing is made to be deleted
    WorksheetDocument* doc = nullptr;
    // A group already out of its document, but with a run under way, still reaches the document
    // through its sink. That keeps the cleanup below possible.
    if (ElementDocument* ed = document()) doc = worksheetOf(ed);   // null while it dies
    else if (sink_ && sink_->held) doc = sink_->owner;
    // Otherwise the document would go on sending output to a destroyed group.
    if (doc && doc->answerGroup == this) doc->answerGroup = nullptr;
    // beginOutput opened this undo group and no endOutput will reach this object any more, so it
    // is closed here.
    if (doc && undoOpen_ && doc->undoHistory()) doc->undoHistory()->endUndoGroup(nullptr);
    // The document's queue may still name a held sink, so the sink is parked instead of deleted. A
    // sink that is not held is freed by the reset below.
    if (sink_ && sink_->held && doc) detachSink();
    sink_.reset();
}

// Marks the sink as handed to a document, with the same two fields that execute sets. From here on
// the destructor parks the sink instead of deleting it.
void ExecutionGroup::holdSink(WorksheetDocument* document) {
    auto* groupSink = static_cast<GroupSink*>(sink());
    groupSink->owner = document;
    groupSink->held = true;
}

void ExecutionGroup::detachSink() {
    if (!sink_) return;
    // The owner is needed after the group is gone: sweepDetached finds a document's sinks by it,
    // and one without an owner would stay in the list.
    if (!sink_->owner) sink_->owner = worksheet();
    sink_->group = nullptr;
    // The move leaves sink_ null, so a later call of sink() would make a new one.
    detachedSinks().push_back(std::move(sink_));
}

// Made on first use, since many groups may never run, and then kept for later runs of the same
// group.
OutputSink* ExecutionGroup::sink() {
    if (!sink_) sink_ = std::make_unique<GroupSink>(this);
    return sink_.get();
}

// A group outside a document falls back on the document its sink was handed to, or null if there
// is none. Callers test the result.
WorksheetDocument* ExecutionGroup::worksheet() {
    if (ElementDocument* ed = document()) return worksheetOf(ed);
    return sink_ ? sink_->owner : nullptr;
}

// Falls back to the default block without a document or without its interface variables, so
// callers use the result without a test.
InterfaceSettings* ExecutionGroup::settings() {
    WorksheetDocument* doc = worksheet();
    if (doc)
        if (auto* vars = doc->interfaceVars()) return vars->settings();
    return interface_default_block();
}

const char* ExecutionGroup::sessionPrompt(WorksheetDocument* document) { return ParagraphElement::inputPrompt(document); }

// ---- sink operations -----------------------------------------------------------------------

void ExecutionGroup::beginOutput() {
    // Set here too, so that the sink counts as held for the region however the run was started.
    if (sink_) sink_->held = true;
    WorksheetDocument* doc = worksheet();
    if (!doc) return;
    // The flag keeps a repeated begin from opening a second undo group inside the first.
    // closeResultUndo is the counterpart.
    if (doc->undoHistory() && !undoOpen_) {
        doc->undoHistory()->beginGroup("result", doc->activeCaret(), false);
        undoOpen_ = true;
    }
    // Clearing comes after the undo group is opened, so that one Undo brings back the old outputs
    // together with removing the new ones.
    if (doc->replaceOutput) clearOutputs();
    doc->noteShownResult(nullptr);
    firstOutputOfRegion_ = true;
}

void ExecutionGroup::closeResultUndo() {
    // The flag goes down before anything else, so a second call does nothing. That matters because
    // the end and the reset of a region both come here.
    if (!undoOpen_) return;
    undoOpen_ = false;
    WorksheetDocument* doc = worksheet();
    if (doc && doc->undoHistory()) doc->undoHistory()->endUndoGroup(doc->activeCaret());
}

void ExecutionGroup::endOutput() {
    WorksheetDocument* doc = worksheet();
    // Set unless an error position, an unfinished input or a run by the group walk cleared it. If
    // another group answered a question of the session, the caret goes on from that group.
    if (advanceOnEnd) {
        auto* other = doc ? dynamic_cast<ExecutionGroup*>(doc->answerGroup) : nullptr;
        if (other && other != this) other->advanceToNextInput();
        else advanceToNextInput();
    } else if (caretInOutput()) {
        // A group run by Execute leaves the caret where its output put it; outputs are not
        // edited, so it goes on to the next input as after Return.
        advanceToNextInput();
    } else if (doc) {
        // The caret stays (an error's place in the input): it is what the view shows.
        doc->noteShownResult(nullptr);
    }
    firstOutputOfRegion_ = false;
    // Cleared only after the caret has moved, because moving on starts from the answering group.
    if (doc) doc->answerGroup = nullptr;
    closeResultUndo();
    // Back to the state for an ordinary Return. Dropping busy lets execute run the group again.
    advanceOnEnd = 1;
    busy = 0;
}

bool ExecutionGroup::caretInOutput() {
    WorksheetDocument* doc = worksheet();
    ViewCaret* caret = doc ? doc->activeCaret() : nullptr;
    // Climbs from the caret to the ancestor that is a direct child of this group and asks whether
    // that child is an output. A caret on the group itself or in another group reaches the root
    // and gives false.
    for (Element* e = caret ? caret->element() : nullptr; e; e = e->parent()) {
        Element* up = e->parent();
        if (up == this) return e->isOutput();
        if (!up) return false;
    }
    return false;
}

void ExecutionGroup::resetOutput() {
    // The drained region ends here: the undo group its beginOutput opened closes now (once),
    // so later edits do not nest inside it.  The caret stays where it is.
    closeResultUndo();
    // With busy cleared the group can be run again after an interrupted region.
    busy = 0;
}

// Recognises a reply made of a position and a message: a sequence of at least two operands whose
// first is a positive integer. For (7, text) it returns 7 and sets count to 2. Anything else gives
// 0, although count is still set for a shorter sequence.
int replyPairPosition(const DagWord* dag, std::size_t* count) {
    if (!dag || dag_type(dag) != DAG_EXPSEQ) return 0;
    // The length includes the head word of the node, so the number of operands is one less.
    std::size_t n = dag_length(dag) - 1;
    if (count) *count = n;
    if (n < 2) return 0;
    const DagWord* first = dag_op(dag, 1);
    if (!first || dag_type(first) != DAG_INTPOS) return 0;
    // An integer too large for the conversion raises an error, which is taken as "no position"
    // here instead of ending the output.
    try {
        TovuHandlerGuard guard;
        K_INT v = arith_to_int(first);
        return v > 0 ? v : 0;
    } catch (const TovuError&) {
        return 0;
    }
}

bool ExecutionGroup::output(Dag dag, int kind) {
    WorksheetDocument* doc = worksheet();
    if (doc) {
        // Once a group has answered a question of the session, the output that follows belongs
        // below that answer. The other group finds itself as the answering group, so the call is
        // passed on once.
        auto* other = dynamic_cast<ExecutionGroup*>(doc->answerGroup);
        if (other && other != this) return other->output(dag, kind);
    }
    InputTextElement* continuation = nullptr;
    // The continuation line is inserted before the warning is appended, so the warning appears
    // below it.
    if (kind == kOutputIncomplete) {
        auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_NORMAL, nullptr);
        continuation = new InputTextElement(1, nullptr);
        paragraph->insertChild(continuation, nullptr, kInsertAfter);
        insertChild(paragraph, nullptr, kInsertAfter);
    }
    int position = (kind == kOutputWarning || kind == kOutputError) ? replyPairPosition(dag) : 0;
    bool answer = insertOutput(dag, kind);
    if (kind == kOutputIncomplete) {
        // Done after insertOutput, because appending an output moves the caret to that output. The
        // caret must end in the continuation line, where the user goes on typing.
        if (doc)
            if (ViewCaret* caret = doc->activeCaret()) caret->setPosition(continuation, 0);
        advanceOnEnd = 0;
    } else if (kind == kOutputError && position > 0) {
        setCaretOffset(*this, position > 1 ? position - 1 : position);
        // Keeps endOutput from moving on, so that the caret stays at the place of the error in the
        // input.
        advanceOnEnd = 0;
    }
    return answer;
}

bool ExecutionGroup::newTextInputRegion() {
    // The option is switched off for the duration of the call, so that an input made by
    // advanceToNextInput is a text input, and then gets its earlier value back.
    bool saved = executionGroupOptions.typesetInput;
    executionGroupOptions.typesetInput = false;
    advanceToNextInput();
    executionGroupOptions.typesetInput = saved;
    if (WorksheetDocument* doc = worksheet())
        if (ViewCaret* caret = doc->activeCaret()) caret->scrollIntoView(false);
    return false;
}

// ---- output placement ----------------------------------------------------------------------

namespace {

// The plot path's character and error callbacks write into the group's text buffer.
void plotChar(void* context, int byte) { static_cast<KString*>(context)->appendChar(static_cast<char>(byte)); }
void plotError(void* context, const char* message) {
    auto* buffer = static_cast<KString*>(context);
    // Characters already drawn are thrown away, so the buffer holds just the error message.
    buffer->clear();
    buffer->append("Plotting error, ");
    buffer->append(message);
}

}  // namespace

bool ExecutionGroup::insertResult(ParagraphElement* paragraph, Dag dag, bool typesetting, KString& buffer) {
    WorksheetDocument* doc = worksheet();
    InterfaceSettings* s = settings();
    if (typesetting) {
        // Tells insertOutput that a null result shows nothing when typeset. This is the one case
        // that returns false.
        if (!dag || dag_is_null(dag)) return false;
        auto* math = new MathElement(dag, MathElement::kResultStyleIndex);
        math->kernelOutput = 1;
        paragraph->insertChild(math, nullptr, kInsertAfter);
        return true;
    }
    // These session values are used as they are when output goes to a file, where no view sets the
    // width.
    int width = s->screenwidth;
    int height = s->screenheight;
    if (doc && !doc->redirectFile) {
        // The view's size in characters of the paragraph's font, as the document's host measures
        // it; without a usable view or host (none yet, headless, or a font without metrics) the
        // session's screen size stands.
        DocumentView* view = doc->activeView();
        DocumentHost* host = doc->host();
        int widthOfM = 0;
        int lineHeight = 0;
        if (view && host && host->styleFontMetrics(view, paragraph->styleIndex, widthOfM, lineHeight) &&
            widthOfM > 0 && lineHeight > 0) {
            // A view 800 units wide and a character width of 8 give 100 columns. A quotient of 0,
            // from a view narrower than one character, leaves the session's value in place.
            int w = view->geometry().availableWidth() / widthOfM;
            int h = view->geometry().availableHeight() / lineHeight;
            if (w > 0) width = w;
            if (h > 0) height = h;
        }
    }
    GroupText2dSettings t;
    t.indentamount = s->indentamount;
    t.labelling = s->labelling;
    t.labelwidth = s->labelwidth;
    t.verboseproc = s->verboseproc;
    t.showassumed = s->showassumed;
    std::string text;
    group_render_text_2d(dag, t, width, height, text);
    // The paragraph ends the line itself, so one final line end is removed, or an empty line would
    // follow the result. Output redirected to a file keeps it.
    if ((!doc || !doc->redirectFile) && !text.empty() && text.back() == '\n') text.pop_back();
    buffer.appendN(text.data(), static_cast<int>(text.size()));
    paragraph->insertChild(new TextElement(-1, buffer.text()), nullptr, kInsertAfter);
    return true;
}

// Builds one paragraph for the reply and hands it to appendOutput. The unique_ptr frees the
// paragraph on an early return, until it is released for placing.
bool ExecutionGroup::insertOutput(Dag dag, int kind) {
    if (kind == kOutputAdvance) {
        advanceToNextInput();
        return true;
    }
    // These kinds put nothing into the group. The return value is true for kOutputDone alone.
    if (kind == kOutputNone || kind == kOutputDone || kind < 0 || kind > kOutputIncomplete) return kind == kOutputDone;
    WorksheetDocument* doc = worksheet();
    InterfaceSettings* s = settings();
    KString buffer;
    bool scroll = true;
    std::unique_ptr<ParagraphElement> paragraph;
    // Strips the position from a reply: for a pair recognised by replyPairPosition it gives the
    // last operand, otherwise the reply as it is. For (7, text) that is operand 2.
    auto message = [&](const DagWord* d) -> const DagWord* {
        std::size_t n = 0;
        if (replyPairPosition(d, &n) > 0) return dag_op(d, n);
        return d;
    };
    switch (kind) {
    case kOutputResult: {
        // Output to a file is written as text even when typesetting is on, because the file branch
        // of appendOutput writes text runs.
        bool typesetting = (s->prettyprint == 2 || s->prettyprint == 3) && !(doc && doc->redirectFile);
        paragraph = std::make_unique<ParagraphElement>(
            typesetting ? ParagraphElement::STYLE_KELVO_OUTPUT : ParagraphElement::STYLE_TEXT_OUTPUT, nullptr);
        if (!insertResult(paragraph.get(), dag, typesetting, buffer)) return true;   // NULL typeset: nothing
        break;
    }
    case kOutputWarning:
    case kOutputIncomplete:
        paragraph = std::make_unique<ParagraphElement>(ParagraphElement::STYLE_WARNING, nullptr);
        buffer.append("Warning, ");
        if (kind == kOutputWarning)
            print_expression(message(dag), sink_append_kstring, sink_ignore_error, 0, PRINT_RAW, &buffer);
        else
            print_sequence(message(dag), "", sink_append_kstring, sink_ignore_error, 0, PRINT_TOP_UNQUOTED, &buffer);
        paragraph->insertChild(new TextElement(-1, buffer.text()), nullptr, kInsertAfter);
        break;
    case kOutputError:
        paragraph = std::make_unique<ParagraphElement>(ParagraphElement::STYLE_ERROR, nullptr);
        print_sequence(message(dag), "", sink_append_kstring, sink_ignore_error, 0, PRINT_TOP_UNQUOTED, &buffer);
        paragraph->insertChild(new TextElement(-1, buffer.text()), nullptr, kInsertAfter);
        break;
    case kOutputDiagnostic:
    case kOutputText:
        paragraph = std::make_unique<ParagraphElement>(
            kind == kOutputText ? ParagraphElement::STYLE_LINE_PRINTED : ParagraphElement::STYLE_DIAGNOSTIC, nullptr);
        print_sequence(dag, "", sink_append_kstring, sink_ignore_error, 0, PRINT_TOP_UNQUOTED, &buffer);
        paragraph->insertChild(new TextElement(-1, buffer.text()), nullptr, kInsertAfter);
        break;
    case kOutputPlot:
    case kOutputPlot3D: {
        PlotElementSink made;
        // Only the "terminal" setting gets a character writer, which draws the plot as text into
        // the buffer. Otherwise the plot is expected as an element in made.
        PlotByteWriter writer = std::strcmp(s->plotoutput, "terminal") == 0 ? plotChar : nullptr;
        int ok = 0;
        // An error raised while plotting is caught here, so it does not unwind through the caller.
        // It is reported as lack of memory and then handled like a plot that failed.
        try {
            ErrorGuard guard;
            ok = plot_to_device(dag, writer, plotError, 0, s, kind == kOutputPlot ? 2 : 3, &buffer, &made);
        } catch (const ErrorJump&) {
            if (DocumentHost* host = doc ? doc->host() : nullptr) host->interruptCommand();
            reportOutOfMemory("plot");
            ok = 0;
        }
        // From here the plot is a bare pointer owned by this case: it is either deleted on failure
        // or inserted into the paragraph.
        Element* plot = made.made.release();
        if (!ok) {
            delete plot;
            auto* error = new ParagraphElement(ParagraphElement::STYLE_ERROR, nullptr);
            error->insertChild(new TextElement(-1, buffer.text()), nullptr, kInsertAfter);
            appendOutput(error, true);
            return true;
        }
        // Neither an element nor any characters came out, so no empty paragraph is left behind.
        if (!plot && buffer.length() == 0) return true;
        paragraph = std::make_unique<ParagraphElement>(
            plot ? ParagraphElement::STYLE_KELVO_PLOT : ParagraphElement::STYLE_TEXT_OUTPUT, nullptr);
        if (plot) {
            scroll = false;
            auto* sized = plotElementSize(plot);
            if (sized && !plotSizes.empty()) {
                // clearOutputs queued the sizes of the removed plots in their order, so the first
                // new plot gets the size of the first old one. Each size is used once, and plots
                // beyond the queue keep their default.
                const PlotSize size = plotSizes.takeFront();
                // An old plot never laid out had no size (0 x 0): the new one gets the default
                // when first measured, not the minimum.
                if (size.width > 0 || size.height > 0) sized->setPlotSize(size.width, size.height, size.height);
            }
            paragraph->insertChild(plot, nullptr, kInsertAfter);
        } else {
            paragraph->insertChild(new TextElement(-1, buffer.text()), nullptr, kInsertAfter);
        }
        break;
    }
    case kOutputSmartPlot2D:
    case kOutputSmartPlot3D: {
        if (!doc || !doc->evaluator()) return false;   // a document without a kernel shows none
        paragraph = std::make_unique<ParagraphElement>(ParagraphElement::STYLE_KELVO_PLOT, nullptr);
        Element* region = kind == kOutputSmartPlot2D ? static_cast<Element*>(new PlotRegion2D(dag, doc->plotSession()))
                                                     : static_cast<Element*>(new PlotRegion3D(dag, doc->plotSession()));
        paragraph->insertChild(region, nullptr, kInsertAfter);
        break;
    }
    default:
        return false;
    }
    // Ownership passes to appendOutput, which either keeps the paragraph in the group or destroys
    // it.
    ParagraphElement* placed = paragraph.release();
    if (placed->parent() != this) appendOutput(placed, scroll);
    // Runs after the paragraph is in the tree, since a new plot may bring a child window that
    // needs its place.
    if (doc) doc->placeChildWindows();
    return true;
}

// Takes ownership of the element on every path: it ends in the group, is written to the redirect
// file and destroyed, or is destroyed when the group refuses it.
void ExecutionGroup::appendOutput(Element* element, bool scroll) {
    if (!element) return;
    // Remembers the element as passed in, because the caret and the shown result refer to it and
    // not to the paragraph wrapped around it.
    Element* given = element;
    int kind = element->elementKind();
    if (kind != KIND_PARAGRAPH && !isBlockOutputKind(kind)) {
        auto* wrapper = new ParagraphElement(ParagraphElement::STYLE_NORMAL, nullptr);
        wrapper->insertChild(element, nullptr, kInsertAfter);
        element = wrapper;
    }
    WorksheetDocument* doc = worksheet();
    if (doc && doc->redirectFile) {
        // Each child is followed by a line end in the file, and a child that is no text run leaves
        // an empty line. Nothing is added to the worksheet.
        for (int i = 0, n = element->childCount(); i < n; ++i) {
            Element* child = element->childAt(i);
            if (auto* text = dynamic_cast<TextElement*>(child))
                std::fwrite(text->text(), 1, static_cast<std::size_t>(text->textLength()), doc->redirectFile);
            std::fputc('\n', doc->redirectFile);
        }
        destroyElement(element);
        return;
    }
    // Marked as output before insertion, so the group receives it as an output from the start.
    element->setOutput(true);
    if (!insertChild(element, nullptr, kInsertAfter)) {
        destroyElement(element);
        return;
    }
    if (doc) {
        if (ViewCaret* caret = doc->activeCaret()) {
            caret->setPosition(given, 0);
            caret->scrollIntoView(scroll);
        }
        // Only the first output after beginOutput is noted as the shown result. Later ones move
        // the caret but not this note.
        if (firstOutputOfRegion_) doc->noteShownResult(given);
    }
    firstOutputOfRegion_ = false;
}

// ---- moving on -------------------------------------------------------------------------------

void ExecutionGroup::advanceToNextInput() {
    WorksheetDocument* doc = worksheet();
    bool waiting = doc && doc->waitingForReadline;
    ExecutionGroup* from = this;
    Element* target = nullptr;
    // In insert mode the search is skipped, so a new group is made even when another input
    // follows.
    if (!(doc && doc->insertMode)) {
        auto* answer = doc ? dynamic_cast<ExecutionGroup*>(doc->answerGroup) : nullptr;
        // Starts from the group that answered the session, if there is one, and uses that note up
        // so the next call starts from this group again.
        if (answer) {
            target = nextInputRegion(*answer);
            from = answer;
            doc->answerGroup = nullptr;
        } else {
            target = nextInputRegion(*this);
        }
    }
    if (target) {
        ParagraphElement* paragraph = nullptr;
        // The input found may be an inline element, whose parent is then the paragraph, or a
        // paragraph itself. Without a paragraph there is no prompt to check, and a new group is
        // made instead.
        if (target->traits().flowsInline) paragraph = dynamic_cast<ParagraphElement*>(target->parent());
        else paragraph = dynamic_cast<ParagraphElement*>(target);
        if (!paragraph) target = nullptr;
        if (target) {
            const char* prompt = settings()->prompt;
            // An ordinary prompt is written over the one the input shows, while a line without a
            // prompt stays without. The debugger's prompt is treated differently: only an input
            // that already shows it is reused, so debugging commands do not land in the user's
            // next input.
            if (std::strcmp(prompt, "DBG> ") != 0) {
                // A changed prompt is laid out (and drawn) at once: the held layout's release
                // lays the paragraph out again, which a bare mark would leave undrawn.
                LayoutHoldScope hold(doc);
                if (paragraph->prompt()) paragraph->setPrompt(prompt);
            } else if (!paragraph->prompt() || std::strcmp(paragraph->prompt(), "DBG> ") != 0) {
                target = nullptr;
            }
        }
        // An answer to the session is read as plain text, so a typeset input is converted first.
        // If the conversion fails, the typeset input is kept.
        if (target && waiting && target->elementKind() == KIND_EXPRESSION_EDIT)
            if (auto* edit = dynamic_cast<ExpressionEditElement*>(target))
                if (InputTextElement* converted = edit->convertToInput()) target = converted;
    }
    if (!target) {
        // No usable input follows, so a new group with the session's prompt goes directly after
        // the starting one. Without a parent, or when the parent refuses it, the caret stays where
        // it is.
        auto* group = new ExecutionGroup(WithInput{settings()->prompt});
        Element* parent = from->parent();
        if (!parent || !parent->insertChild(group, from, kInsertAfter)) {
            delete group;
            return;
        }
        // The new group holds one paragraph, and the paragraph holds the input field.
        Element* first = group->firstChild();
        target = first ? first->firstChild() : nullptr;
    }
    if (doc && target)
        if (ViewCaret* caret = doc->activeCaret()) {
            caret->setPosition(target, 0);
            // The next input takes the context bar now (the run ended after the action that
            // started it): the bar shows its state, not the text of the input that ran.
            caret->notifyElement();
        }
}

// ---- clearing --------------------------------------------------------------------------------

void ExecutionGroup::clearOutputs() {
    WorksheetDocument* doc = worksheet();
    // Held until the end of the method, so the removals lead to one layout. The release must be
    // reached on every path.
    if (doc) doc->holdLayout();
    // The display ratio of the active worksheet window (view units per pixel); unscaled without
    // a window or with a zero term.
    int numerator = 1;
    int denominator = 1;
    if (doc)
        if (ElementWindow* window = doc->activeWorksheetWindow())
            if (DocumentView* view = window->view())
                {
                    // The view keeps both terms positive.
                    numerator = view->geometry().secondScaleDenominator();
                    denominator = view->geometry().secondScaleNumerator();
                }
    // Keeps destroyed elements from being deleted until the loop is done with them.
    ElementOperationScope scope;
    int i = 0;
    while (i < childCount()) {
        Element* child = childAt(i);
        bool isOutput = child->isOutput();
        // An output paragraph that contains an active input is not cleared, as the user can still
        // work in it.
        if (isOutput && child->elementKind() == KIND_PARAGRAPH) {
            for (int k = 0, n = child->childCount(); k < n; ++k)
                if (Element* c = child->childAt(k); c && c->isActiveInput()) isOutput = false;
        }
        if (!isOutput) {
            ++i;
            continue;
        }
        for (int k = 0, n = child->childCount(); k < n; ++k) {
            Element* c = child->childAt(k);
            int kind = c ? c->elementKind() : 0;
            if (!isPlotOutputKind(kind)) continue;
            // Sizes are queued before the plot goes, in the order of the plots, and insertOutput
            // takes them from the front. A size of 0 by 0 is queued too, which keeps the order in
            // step.
            if (auto* plot = plotElementSize(c))
                plotSizes.push_back({plot->plotWidth() * numerator / denominator,
                                     plot->plotHeight() * numerator / denominator});
        }
        // Block outputs keep their place in the group and lose just their children. The inner loop
        // stops when a child cannot be removed, so it cannot run forever.
        if (isBlockOutputKind(child->elementKind())) {
            while (child->childCount() > 0 && child->removeChildAt(0)) {}
            ++i;
            continue;
        }
        // Taken out by index: the group stays even when this was its last child.
        if (removeChildAt(i)) destroyElement(child);
        else ++i;
    }
    if (doc) doc->releaseLayout();
}

// ---- execution -------------------------------------------------------------------------------

void ExecutionGroup::execute(bool force) {
    KString text;
    // Besides collecting the text, this opens the help for a query that starts with a question
    // mark.
    inputText(text);
    WorksheetDocument* doc = worksheet();
    InterfaceSettings* s = settings();
    bool redirect = doc && doc->redirectFile;
    // Input is echoed in two cases: not quiet with an echo level of 4 or more, or level 1 while
    // output goes to a file. Level 2 without a file therefore echoes nothing.
    bool echo = (s->quiet == 0 && s->echo >= 4) || (s->echo == 1 && redirect);
    if (echo) {
        if (redirect) {
            std::fputs(s->prompt, doc->redirectFile);
            std::fwrite(text.text(), 1, static_cast<std::size_t>(text.length()), doc->redirectFile);
        } else {
            auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_TEXT_OUTPUT, nullptr);
            paragraph->insertChild(new TextElement(-1, text.text()), nullptr, kInsertAfter);
            appendOutput(paragraph, true);
        }
    }
    // Return forces a run even for an empty input, while the walk over groups skips it. A group
    // that is still busy is not queued a second time.
    if ((text.length() == 0 && !force) || busy || !doc) return;
    // A good moment to free parked sinks: it takes effect when the queue is empty, which is before
    // this input joins it.
    sweepDetached(doc);
    // Busy, owner and held are set before the text is handed over. If the region were to end
    // within that call, the values cleared by endOutput would stand.
    busy = 1;
    GroupSink* groupSink = static_cast<GroupSink*>(sink());
    groupSink->owner = doc;
    groupSink->held = true;
    bool queued = doc->executeInput(groupSink, text);
    // Refused (low memory): nothing was queued, so nothing will clear busy later.
    if (!queued && sink_.get() == groupSink) {
        // Reached only while the group still has the sink it handed over, so the flags belong to
        // this refused run.
        busy = 0;
        groupSink->held = false;
    }
}

// Appends the text of the children in order. A child that starts with a question mark is a help
// query: its topic is shown and blanks take its place, so the session does not see it.
void ExecutionGroup::inputText(KString& text) {
    WorksheetDocument* doc = worksheet();
    for (int i = 0, n = childCount(); i < n; ++i) {
        Element* child = childAt(i);
        if (!child) continue;
        KString scratch;
        collectInputText(*child, scratch);
        // Skips blanks and control characters, which all lie below '!'. The cast to unsigned char
        // keeps bytes above 127 from counting as negative and being skipped.
        int start = 0;
        while (start < scratch.length() && static_cast<unsigned char>(scratch.text()[start]) < '!') ++start;
        const char* rest = scratch.text() + start;
        // While the session waits for an answer, a leading question mark belongs to the answer,
        // unless help queries are allowed there. Without a worksheet window the text is passed on
        // as it is.
        bool helpQuery = rest[0] == '?' && doc && doc->activeWorksheetWindow() &&
                         (!doc->waitingForReadline || doc->readlineHelpQueries);
        if (helpQuery) {
            // The query without the line end that each input's text carries.
            std::string query(rest, std::size_t(scratch.length() - start));
            while (!query.empty() && (query.back() == '\n' || query.back() == '\r')) query.pop_back();
            // Points into the local string, so it may be used only inside this block.
            rest = query.c_str();
            const char* section = nullptr;
            const char* topic = help_query_normalise(rest, &section);
            if (DocumentHost* host = doc->host(); host && topic) host->showHelpTopic(topic, section, nullptr);
            // As many blanks as the child had bytes, counting those skipped at the start, so the
            // query takes up its full length in the text.
            for (int k = 0; k < scratch.length(); ++k) text.appendChar(' ');
        } else {
            text.appendN(rest, scratch.length() - start);
        }
    }
}

// Parses statement after statement until the text is used up. It is incomplete only when the
// parser ran out of text within a statement. Other syntax errors count as complete, so that
// running the input can report them, and an empty text is complete too.
bool ExecutionGroup::inputIsComplete() {
    KString text;
    inputText(text);
    int offset = 0;
    while (offset < text.length()) {
        int consumed = 0;
        bool premature = false;
        Dag statement = parse_text_full(text.text() + offset, nullptr, nullptr, &consumed, &premature, nullptr,
                                        nullptr, nullptr, true);
        if (!statement && premature) return false;
        // Without this test a parse that takes nothing would repeat at the same offset forever.
        if (consumed <= 0) break;   // nothing taken: the rest cannot be split further
        offset += consumed;
    }
    return true;
}

// The text is appended to the answer the session is waiting for, and the wait ends. As the
// answering group, this one receives the output that follows and is where the caret moves on from.
void ExecutionGroup::answerReadline(WorksheetDocument* doc) {
    if (!doc) return;
    KString text;
    inputText(text);
    doc->readlineAnswer.appendString(text);
    doc->waitingForReadline = false;
    doc->answerGroup = this;
}

// ---- commands ------------------------------------------------------------------------------

bool ExecutionGroup::command(const EditCommand& command) {
    WorksheetDocument* doc = worksheet();
    ViewCaret* caret = doc ? doc->activeCaret() : nullptr;
    Element* caretElement = caret ? caret->element() : nullptr;
    switch (command.action) {
    case EditAction::Enter:
        // The caret stands on the group as a whole, not in its text. Enter then makes a new input
        // group before it instead of running it.
        if (caretElement == this && mark == 0) {
            auto* group = new ExecutionGroup(WithInput{settings()->prompt});
            if (!insertSibling(*this, group, kInsertBefore)) {
                delete group;
                return true;
            }
            if (caret && group->firstChild() && group->firstChild()->firstChild())
                caret->setPosition(group->firstChild()->firstChild(), 0);
            return true;
        }
        // A waiting session comes first: the text is its answer and not a new command. Old outputs
        // go before that, because this group is not run again through beginOutput.
        if (doc && doc->waitingForReadline) {
            if (doc->replaceOutput) clearOutputs();
            answerReadline(doc);
        } else if (doc && doc->hasIdleSession()) {
            // Forced, so that Return on an empty input still runs and moves on.
            execute(true);
        } else if (doc && doc->linkIsDead()) {
            // A worksheet kept open after its kernel failed runs nothing more: the user is told
            // so, rather than left with a Return that does nothing.  A worksheet opened
            // afterwards gets a new kernel.
            showMessage(WorksheetDocument::kKernelEndedText);
        }
        return true;
    case EditAction::Delete:
        if (mark == 0) {
            // With the caret on the group itself, Delete dissolves the group: its children move
            // into the parent in its place, and the empty group is destroyed. Nothing of the
            // content is lost.
            if (caretElement == this && parent()) {
                ElementOperationScope scope;
                if (doc) doc->holdLayout();
                // The parent is read first, since the group leaves the tree below. The same holds
                // for doc, which is still needed to release the layout.
                Element* p = parent();
                moveChildrenTo(*this, 0, childCount(), p, this, kInsertAfter);
                p->destroyChild(this);
                if (doc) doc->releaseLayout();
                return true;
            }
            return false;
        }
        if (mark == 2) {
            // Part of the group is marked.  What is marked goes, but a group whose input line
            // was emptied or taken keeps an empty input first, with its prompt: its outputs
            // never head it.
            Element* input = firstChild();
            if (!input || input->mark == 0 || input->isOutput()) return false;   // the children take it
            ElementOperationScope scope;
            commandToMarked(*this, command);
            // The input line survived with content, so no replacement is needed. Otherwise it was
            // either emptied, and gets a new field, or removed, and gets a new line with the
            // prompt.
            if (firstChild() == input && input->childCount() > 0) return true;
            Element* field = nullptr;
            if (firstChild() == input) {
                field = newInputField();
                if (!input->insertChild(field, nullptr, kInsertAfter)) {
                    delete field;
                    return true;
                }
            } else {
                ParagraphElement* line = newInputLine(sessionPrompt(doc));
                // Inserted before whatever comes first now, so the remaining outputs stay below an
                // input.
                if (!insertChild(line, firstChild(), kInsertBefore)) {
                    delete line;
                    return true;
                }
                field = line->firstChild();
            }
            if (caret) caret->setPosition(field, 0);
            return true;
        }
        // A wholly marked group goes as a whole, by the same steps as DeleteParagraph.
        if (mark != 1) return false;
        [[fallthrough]];
    case EditAction::DeleteParagraph:
        if (caret) caret->holdAsPoint();
        // Destroys this group, so no member may be used afterwards.
        if (Element* p = parent()) p->destroyChild(this);
        return true;
    case EditAction::JoinGroups:
        joinWithSibling(2);
        return true;
    case EditAction::SplitGroup:
        if (caret) splitAtCaretUpTo(*this, *caret, 0);
        return true;
    default:
        return ContainerElement::command(command);
    }
}

Element* ExecutionGroup::splitAtIndex(int index) {
    // Outputs stay behind the input they belong to: a split before them moves past them, and
    // where only outputs follow there is nothing to split off.
    while (index > 0 && index < childCount() && childAt(index)->isOutput()) ++index;
    // Returning the group itself means "nothing split off", and callers compare against it. With
    // an input and one output, a split at 1 moves on to 2, which is the end, so nothing happens.
    // With a second input after the output, that input heads the new group.
    if (index <= 0 || index >= childCount() || !parent()) return this;
    ElementDocument* doc = document();
    if (doc) doc->holdLayout();
    auto* second = new ExecutionGroup();
    moveChildrenTo(*this, index, childCount() - index, second, nullptr, kInsertAfter);
    if (!parent()->insertChild(second, this, kInsertAfter)) {
        // When the parent refuses the new group, the children return to the end of this one, in
        // their old order, before the empty group is deleted.
        moveChildrenTo(*second, 0, second->childCount(), this, nullptr, kInsertAfter);
        delete second;
        if (doc) doc->releaseLayout();
        return this;
    }
    // The line that heads the new group is its input line: it shows the prompt, a change
    // recorded with the split so that Undo gives the line back as it was.
    if (auto* line = dynamic_cast<ParagraphElement*>(second->firstChild()); line && !line->prompt())
        recordInPlaceChange(line, [&] { line->setPrompt(ParagraphElement::inputPrompt(doc)); });
    // Both groups changed, and they are laid out when the hold is released.
    markNeedsLayout(*this);
    markNeedsLayout(*second);
    if (doc) doc->releaseLayout();
    return second;
}

// ---- walks ---------------------------------------------------------------------------------

void ExecutionGroup::handleTask(WalkTask task, WalkControl& control) {
    // Record tasks are offered first. The group's own tasks and then the base class follow only if
    // that call did not take the task.
    if (takeRecordTask(*this, task, control)) return;
    switch (task) {
    case WalkTask::ExecuteGroup:
        executeGroup(control);
        return;
    case WalkTask::RemoveOutput:
        // The walk must not go down into children that clearOutputs is about to remove.
        control.requestStop(STOP_CHILDREN);
        clearOutputs();
        return;
    case WalkTask::CollectGroups:
        collectGroups(control);
        return;
    case WalkTask::Paginate:
        paginate(control);
        return;
    default:
        break;
    }
    ContainerElement::handleTask(task, control);
}

void ExecutionGroup::executeGroup(WalkControl& control) {
    WorksheetDocument* doc = worksheet();
    // An interrupt ends the whole walk, so the groups after this one do not run. The flag is
    // cleared on the way, or the next walk would stop at once.
    if (doc && doc->interrupted) {
        doc->interrupted = false;
        control.requestStop(STOP_WALK);
        return;
    }
    control.requestStop(STOP_CHILDREN);
    // A run over several groups does not move on after each one as Return does. endOutput still
    // moves on when the caret was left in an output.
    advanceOnEnd = 0;
    execute(false);
}

void ExecutionGroup::collectGroups(WalkControl& control) {
    control.requestStop(STOP_CHILDREN);
    GroupListRecord* list = control.groupList;
    if (!list) return;
    // The first group the walk meets is kept, and later ones do not replace it.
    if (!list->first) list->first = this;
}

// ---- LaTeX ---------------------------------------------------------------------------------

void ExecutionGroup::exportLatexElement(WalkControl& control) {
    auto* state = static_cast<LatexExportState*>(control.context);
    if (!state || !state->writer) return;
    // Called before and after the children, so the environment opened in the first pass is closed
    // in the second.
    if (control.pass() == PASS_AFTER) {
        state->writer->startLine("\\end{kelvogroup}\n");
        state->inGroup = false;
    } else {
        state->writer->startLine("\\begin{kelvogroup}\n");
        state->inGroup = true;
        state->secondFlag = false;
    }
}

// ---- printing ------------------------------------------------------------------------------

void ExecutionGroup::paginate(WalkControl& control) {
    PageSink* pages = control.pages;
    // Acts before the children place their lines, while a page break can still go above the whole
    // group. A group hidden in a collapsed section takes no room on the page.
    if (!pages || control.pass() == PASS_AFTER || enclosingCollapsedSection(*this)) return;
    // The first paragraph after the first that shows a plot (a plot is an output, below the
    // input that made it).
    BlockElement* plot = nullptr;
    // Starts at the second child, as the first is the input. The search ends at the first child
    // whose leading element is a plot.
    for (int i = 1, n = childCount(); i < n && !plot; ++i) {
        Element* first = childAt(i)->firstChild();
        if (first && first->traits().plot) plot = dynamic_cast<BlockElement*>(childAt(i));
    }
    if (!plot) return;
    // The paragraphs place their lines after this; the page breaks before the group when its
    // part down to the plot does not fit below what the page holds but fits on a page alone.
    const ElementPoint top = absoluteOrigin(*this);
    // Summed in 64 bits, so a position far down a long worksheet cannot overflow. A span too tall
    // for an int is skipped on the next line.
    const long long bottom = static_cast<long long>(absoluteOrigin(*plot).y) + plot->height;
    if (bottom - top.y > INT32_MAX) return;
    const ExtentRecord span{0, 0, width, static_cast<int>(bottom - top.y), 0};
    // With 500 units left on a page of 1000, a part 600 high moves to a new page. One 1200 high
    // would not fit there either, so no page is wasted on it.
    if (!pages->fits(span, top) && pages->fitsOnPage(span.height)) pages->newPage();
}

// ---- records -------------------------------------------------------------------------------

bool readExchgRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    // Stays null when the record is damaged or yields no children. The return value is true in
    // those cases too, so reading goes on with the next record.
    out = nullptr;
    std::unique_ptr<ExecutionGroup> group;
    int records = 0;
    try {
        ErrorGuard guard;
        // Held by a unique_ptr until the end, so an error in the middle of the record frees the
        // group with what it had read.
        group = std::make_unique<ExecutionGroup>();
        for (;;) {
            Element* element = nullptr;
            if (!worksheetTagTable.readListRep(reader, element, group.get(), KIND_GROUP, false)) break;
            ++records;
            if (!element) continue;
            int kind = element->elementKind();
            if (kind == KIND_SECTION) {
                if (!group->insertChild(element, nullptr, kInsertAfter)) delete element;
            } else if (kind == KIND_PARAGRAPH) {
                Element* first = element->firstChild();
                // A paragraph that begins with math is taken for a result and goes through
                // appendOutput, which marks it as output. Other paragraphs are inserted as they
                // are.
                if (first && first->elementKind() == KIND_MATH) group->appendOutput(element, true);
                else if (!group->insertChild(element, nullptr, kInsertAfter)) delete element;
            } else {
                // Other kinds have no place in a group and are dropped, while the rest of the
                // record is still read.
                delete element;
            }
        }
    } catch (const ErrorJump&) {
        reader.skipRecord();
        return true;
    }
    if (records == 0 || group->childCount() == 0) return true;
    // Done once all children are in place, as it works on the group's complete content.
    group->foldInputLine();
    out = group.release();
    return true;
}

bool readChildRecords(KWorksheetReader& reader, Element*& out, Element* parent) {
    // The children go straight into the parent, so no element is returned through out.
    out = nullptr;
    if (!parent) {
        reader.skipRecord();
        return true;
    }
    // Three numbers stand before the children. They are read to get past them, and their values
    // are not used.
    int dropped = 0;
    reader.readInt(dropped);
    reader.readInt(dropped);
    reader.readInt(dropped);
    try {
        ErrorGuard guard;
        for (;;) {
            Element* element = nullptr;
            if (!worksheetTagTable.readNewRep(reader, element, parent, false, nullptr)) break;
            if (!element) continue;
            bool needsParagraph = false;
            // A child is dropped when the parent does not accept it, when it would need a
            // paragraph around it, or when the insertion fails.
            if (!acceptsChild(*parent, element, needsParagraph) || needsParagraph ||
                !parent->insertChild(element, nullptr, kInsertAfter))
                delete element;
        }
    } catch (const ErrorJump&) {
        // Children inserted before the error stay in the parent, and just the rest of the record
        // is skipped.
        reader.skipRecord();
    }
    return true;
}

void registerExecutionGroupReaders() {
    worksheetTagTable.registerReader("EXCHG", readExchgRecord);
    // Gives ParagraphElement a way to make a group around a first child without knowing this
    // class.
    ParagraphElement::makeExecutionGroup = [](Element* first) -> Element* { return new ExecutionGroup(first); };
}

namespace {

// Whether something marked under e lies outside outputs.
bool markedOutsideOutputs(const Element* e) {
    // An output ends the search in its branch, however much is marked inside it. Unmarked elements
    // end it too.
    if (!e || e->mark == 0 || e->isOutput()) return false;
    // A partly marked element with children decides nothing by itself: its children are asked, and
    // one hit is enough.
    if (e->mark == 1 || e->childCount() <= 0) return true;   // marked whole, or a marked leaf
    for (int i = 0, n = e->childCount(); i < n; ++i)
        if (markedOutsideOutputs(e->childAt(i))) return true;
    return false;
}

}  // namespace

// With an unmarked input and a marked output in a partly marked group this is true, and marking
// any of the input makes it false. A root with nothing marked gives false.
bool onlyOutputsMarked(const Element* root) { return root && root->mark != 0 && !markedOutsideOutputs(root); }

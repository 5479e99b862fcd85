// ResultSink: the replies of a computation another program asked for, collected into a new
// execution group that goes into the worksheet when the computation ends.
#include "document/exec/ResultSink.h"

#include "document/edit/UndoHistory.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/plot/PlotElements.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/styles/ElementKind.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"
#include "tovu/print.h"
#include "tovu/sinks.h"
#include "util/KString.h"

namespace {

int gLiveSinks = 0;

// The one-line print of a reply.
void printOneLine(const DagWord* dag, KString& out) {
    print_expression(dag, sink_append_kstring, sink_ignore_error, 0, PRINT_RAW, &out);
}

// The operands of an error or diagnostic printed one after the other.  A syntax error's
// (position, message) pair shows its message: the position is a place in the input, which
// this group does not hold.
void printJoined(const DagWord* dag, KString& out) {
    std::size_t count = 0;
    if (replyPairPosition(dag, &count) > 0) dag = dag_op(dag, count);
    print_sequence(dag, "", sink_append_kstring, sink_ignore_error, 0, PRINT_TOP_UNQUOTED, &out);
}

}  // namespace

ResultSink::ResultSink(WorksheetDocument* document, Element* anchor) : anchor(anchor), document(document) {
    ++gLiveSinks;
}

ResultSink::~ResultSink() {
    delete group;
    --gLiveSinks;
}

int ResultSink::liveCount() { return gLiveSinks; }

void ResultSink::beginOutput() {
    if (!group) group = new ExecutionGroup();
}

void ResultSink::append(int style, Element* element) {
    beginOutput();
    auto* paragraph = new ParagraphElement(style, nullptr);
    if (!paragraph->insertChild(element, nullptr, kInsertAfter)) {
        delete element;
        delete paragraph;
        return;
    }
    paragraph->setOutput(true);
    if (!group->insertChild(paragraph, nullptr, kInsertAfter)) {
        delete paragraph;
        return;
    }
    lastElement = element;
}

bool ResultSink::output(Dag dag, int kind) {
    KString text;
    switch (kind) {
    case kOutputAdvance:
    case kOutputNone:
    case kOutputDone: return true;
    case kOutputWarning:
    case kOutputText:
        printOneLine(dag, text);
        append(kind == kOutputWarning ? ParagraphElement::STYLE_WARNING : ParagraphElement::STYLE_LINE_PRINTED,
               new TextElement(-1, text.text()));
        return true;
    case kOutputError:
    case kOutputIncomplete:
    case kOutputDiagnostic:
        printJoined(dag, text);
        append(kind == kOutputDiagnostic ? ParagraphElement::STYLE_DIAGNOSTIC : ParagraphElement::STYLE_ERROR,
               new TextElement(-1, text.text()));
        return true;
    case kOutputSmartPlot2D: append(ParagraphElement::STYLE_KELVO_PLOT, new PlotRegion2D(dag, document ? document->plotSession() : nullptr)); return true;
    case kOutputSmartPlot3D: append(ParagraphElement::STYLE_KELVO_PLOT, new PlotRegion3D(dag, document ? document->plotSession() : nullptr)); return true;
    default: append(kResultParagraphStyle, new MathElement(dag, MathElement::kResultStyleIndex)); return true;
    }
}

bool ResultSink::newTextInputRegion() {
    if (!document) return false;
    // The line is typed into a one-dimensional input, whatever "Typeset Input" says.
    const bool typeset = executionGroupOptions.typesetInput;
    executionGroupOptions.typesetInput = false;
    if (auto* anchorGroup = dynamic_cast<ExecutionGroup*>(anchor)) {
        anchorGroup->advanceToNextInput();
    } else if (Element* root = document->root()) {
        auto* input = new ExecutionGroup(ExecutionGroup::WithInput{ExecutionGroup::sessionPrompt(document)});
        if (root->insertChild(input, nullptr, kInsertAfter)) {
            Element* paragraph = input->firstChild();
            if (ViewCaret* caret = document->activeCaret(); caret && paragraph && paragraph->firstChild()) {
                caret->setPosition(paragraph->firstChild(), 0);
                caret->scrollIntoView(false);
            }
        } else {
            delete input;
        }
    }
    executionGroupOptions.typesetInput = typeset;
    return false;
}

void ResultSink::endOutput() { finish(); }

// A reset ends the output as its end does: the sink is freed and a computation cut short still
// shows what it gave.
void ResultSink::resetOutput() {
    reset_ = true;
    finish();
}

void ResultSink::finish() {
    Element* root = document && !document->closing() ? document->root() : nullptr;
    if (root) {
        if (!lastElement)
            append(ParagraphElement::STYLE_ERROR,
                   new TextElement(-1, reset_ && document->linkIsDead() ? kKernelEndedText : kNoOutputText));
        UndoHistory* history = document->undoHistory();
        ViewCaret* caret = document->activeCaret();
        if (history) history->beginGroup("result", caret, false);
        if (caret) caret->hide();
        ExecutionGroup* placed = group;
        group = nullptr;
        bool inserted = false;
        if (anchor && anchor->parent()) {
            inserted = insertSibling(*anchor, placed, kInsertAfter);
        } else {
            // The end of the worksheet is in front of the placeholder that stands last.
            Element* last = root->lastChild();
            inserted = last && last->elementKind() == KIND_PLACEHOLDER ? root->insertChild(placed, last, kInsertBefore)
                                                                        : root->insertChild(placed, nullptr, kInsertAfter);
        }
        if (!inserted) delete placed;
        if (caret) {
            if (inserted && lastElement) caret->placeAtEndOf(lastElement);
            caret->scrollIntoView(false);
            caret->notifyElement();
            caret->show();
        }
        if (history) history->endUndoGroup(caret);
        if (inserted) document->modified = true;
    }
    delete this;
}

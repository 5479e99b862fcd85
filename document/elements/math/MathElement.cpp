// MathElement: the expression's private copy, its typeset layout, line breaking, placing and
// drawing through the screen device, its record and its exports.
#include "document/elements/math/MathElement.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/math/KAlgeb.h"
#include "document/elements/math/MathDocumentPart.h"
#include "document/elements/LatexWalk.h"
#include "document/elements/math/MathRecordStyle.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/export/HtmlExporter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetReadState.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ElementHandlers.h"
#include "tovu/errors.h"
#include "tovu/ifvars.h"
#include "tovu/print.h"
#include "typeset/devices/charcell.h"
#include "typeset/devices/latex.h"
#include "typeset/mathedit/selection.h"
#include "typeset/typeset.h"
#include "util/KString.h"
#include "util/errjump.h"
#include "util/messages.h"

// ---- placeholders ---------------------------------------------------------------------------------

// Interned names live for the whole process, so the element's own placeholders need no area.
const DagWord* mathEmptyPlaceholder(Element* element) {
    DocumentHost* host = hostOf(element);
    if (const DagWord* shown = host ? host->mathPlaceholder(MathPlaceholder::Empty) : nullptr) return shown;
    static const DagWord* own = dag_name("%?");
    return own;
}

const DagWord* mathFailurePlaceholder(Element* element) {
    DocumentHost* host = hostOf(element);
    if (const DagWord* shown = host ? host->mathPlaceholder(MathPlaceholder::LayoutFailure) : nullptr) return shown;
    static const DagWord* own = dag_name("[ Unable to display expression ]");
    return own;
}

// ---- construction -----------------------------------------------------------------------------------

void MathElement::HolderDeleter::operator()(DagHolder* holder) const {
    if (!holder) return;
    // The device state belongs to whoever made the context; only the screen device's is ours.
    for (TypesetContext* c = holder->contexts; c; c = c->nextContext) releaseDeviceState(c, true);
    dag_holder_free(holder);
}

MathElement::MathElement() {
    setExpression(nullptr);
}

MathElement::MathElement(const DagWord* expression, int value) {
    setExpression(expression);
    setStyleIndex(value);
}

MathElement::MathElement(const MathElement& other) : InlineElement(other), kernelOutput(other.kernelOutput) {
    setExpression(other.expression());
    setStyleIndex(other.styleIndex_);
    if (other.editing_ && other.editing_->endsWithColon()) mathEditing().setEndsWithColon(true);
}

MathElement::MathElement(const MathEditSession& other, int n) {
    // The session copies entry n's expression into this element through setExpression.
    mathEditing().startFrom(other, n);
}

MathElement::~MathElement() {
    // The expression-editing bar forgets its owner through the window when the element leaves
    // the document (the window's view tells the frame); nothing is left pointing here.
    if (editing_) editing_->endSession();
    MathDocumentPart* math = mathPartOf(document());
    if (math && math->references() && math->referenceOwner() == this) {
        label_output_free(math->references());
        math->setReferenceOwner(nullptr);
    }
    label_->remove();
    if (editing_) editing_->freeAnchors();
    holder_.reset();
    if (menus_) menus_->drop(false);
}

void MathElement::setExpression(const DagWord* expression) {
    if (editing_) editing_->freeAnchors();
    // The kernel's entries were for the old expression.
    if (menus_) menus_->drop(true);
    // The label's entry points at the old expression: out before it is freed, in again for
    // the new one.
    label_->remove();
    emptyMath_ = expression == nullptr;
    const DagWord* shown = expression ? expression : mathEmptyPlaceholder(this);
    holder_.reset();
    {
        OwnedArea tmp(0, "tmp");
        StoragePush push(tmp.get());
        DagHolder* holder = nullptr;
        try {
            TovuHandlerGuard guard;
            const DagWord* seq = dag_type(shown) == DAG_EXPSEQ ? shown : dag_new1(DAG_EXPSEQ, shown);
            holder = dag_holder_read(seq);
        } catch (const TovuError&) {
            holder = nullptr;
        }
        // A copy that fails (memory, nesting beyond the copier's depth) leaves an empty
        // sequence rather than a pointer into storage that the next kernel request frees.
        if (!holder) holder = dag_holder_read(dag_NULL);
        holder_.reset(holder);
    }
    text_.clear();
    if (holder_ && !emptyMath_) {
        try {
            text_ = print_to_text(holder_->expression);
        } catch (const TovuError&) {
            text_.clear();
        }
    }
    layout_->forget();
    label_->reinsert();
    if (MathEditSession* session = mathEditSession()) session->reset(holder_.get());
}

const DagWord* MathElement::expression() const { return holder_ && !emptyMath_ ? holder_->expression : nullptr; }

void MathElement::expressionText(KString& out) const {
    KAlgeb algeb(expression());
    algeb.toText(out);
}

const CharStyle* MathElement::characterStyle() {
    ElementDocument* doc = document();
    ParagraphElement* p = paragraph();
    if (!doc || !doc->styleSet()) return nullptr;
    return &doc->styleSet()->effectiveCharStyle(styleIndex_, p ? p->styleIndex : 0, -1);
}

namespace {

// The interface settings an export follows: the document's kernel session's, else the built-in
// defaults.
const InterfaceSettings* settingsOf(Element* element) {
    if (DocumentSession* session = sessionOf(element->document()))
        if (KInterfaceVars* vars = session->interfaceVars())
            if (InterfaceSettings* s = vars->settings()) return s;
    return interface_default_block();
}

}  // namespace

// ---- layout, placing and drawing (MathLayout.cpp) ----------------------------------------------------

void MathElement::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    hasLineBreak = false;
    flows = canFlow();
    layout_->measure(out);
}

void MathElement::placeInLine(int childIndex, const ExtentRecord& extent) { layout_->placeInLine(childIndex, extent); }

void MathElement::flowInLines(int childIndex, const ExtentRecord& extent) { layout_->flowInLines(childIndex, extent); }

void MathElement::resultLineMode(int& paragraphStyle, bool& hang) const { layout_->lineMode(paragraphStyle, hang); }

void MathElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece;
    layout_->draw(x, y, part);
}

// ---- walks ---------------------------------------------------------------------------------------------

void MathElement::handleNotice(ElementNotice notice, WalkControl& control) {
    if (notice != ElementNotice::StylesChanged) {
        InlineElement::handleNotice(notice, control);
        return;
    }
    layout_->invalidate();
    // Drawing skips a math element without a valid layout: the next layout makes it again.
    markNeedsLayout(*this);
}

void MathElement::handleTask(WalkTask task, WalkControl& control) {
    if (takeRecordTask(*this, task, control)) return;
    switch (task) {
    case WalkTask::MarkUsedStyles:
        if (control.pass() == PASS_AFTER || !control.styleSet) return;
        control.styleSet->markCharStyleChainUsed(styleIndex_);
        return;
    case WalkTask::CollectMarkedMath:
        if (control.pass() == PASS_AFTER || !control.collected) return;
        if (elementKind() == KIND_MATH) control.collected->push_back(this);
        return;
    default:
        break;
    }
    InlineElement::handleTask(task, control);
}

// ---- record --------------------------------------------------------------------------------------

namespace {

// The selected part of a typeset tree as linear text, or all of it (`whole`) when no part is
// shown; nothing without a tree.
std::string shownPartText(TypesetContext* ctx, const std::string& whole) {
    if (!ctx || !ctx->lines) return {};
    char* linear = ctx->selectionShown ? render_linear_text(ctx) : nullptr;
    std::string text = linear ? linear : whole;
    std::free(linear);
    return text;
}

}  // namespace

void MathElement::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer || !expression()) return;
    const DagWord* written = expression();
    TypesetContext* ctx = layout_->typesetContext();
    if ((control.flags & WALK_MARKED_ONLY) && mark == 2 && (mathEditSession() || (ctx && ctx->selectionShown))) {
        // Only the marked part: the selected subexpression, or the selected text when no
        // subexpression is selected (the session selects none, or there is no session: a
        // layout that keeps no subexpressions, selected on its typeset tree).
        written = mathEditSession() ? mathEditSession()->selectedExpression() : nullptr;
        if (!written) {
            const std::string text = shownPartText(ctx, text_);
            control.writer->writeRaw("{TEXT ");
            control.writer->writeInt(-1);
            control.writer->writeInt(int(text.size()));
            control.writer->writeQuotedString(text);
            writeRecordTail(control);
            return;
        }
    }
    writeRecordHead(*this, control);
    control.writer->writeInt(styleIndex_);
    control.writer->writeExpression(written);
    writeRecordTail(control);
}

// ---- exports -------------------------------------------------------------------------------------

void MathElement::exportText(WalkControl& control) {
    KExportWriter* writer = control.exportWriter;
    const DagWord* dag = expression();
    if (!writer || control.pass() == PASS_AFTER || !dag) return;
    writer->emitPendingPrefix(false);
    if ((control.flags & WALK_MARKED_ONLY) && mark == 2) {
        // Only the marked part, as the copy's worksheet records hold it: the selected
        // subexpression, else the selected text.
        std::string part;
        if (const DagWord* selected = mathEditSession() ? mathEditSession()->selectedExpression() : nullptr) {
            try {
                part = print_to_text(selected);
            } catch (const TovuError&) {
                part.clear();
            }
        }
        writer->writeString(part.empty() ? shownPartText(layout_->typesetContext(), text_) : part);
        return;
    }
    LayoutOptions options;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &options, settingsOf(this));
    options.pageWidth = writer->lineWidth > 0 ? writer->lineWidth : kTextExportWidth;
    options.pageHeight = kTextExportHeight;
    int code = 0;
    std::string text = render_text_2d_string(dag, &options, &code);
    // A rendering the typesetter refuses (too deep, memory) still leaves the one-line text.
    if (code != 0) text = text_;
    writer->writeString("\n" + text);
}

void MathElement::exportLatexElement(WalkControl& control) {
    KLatexExportWriter* writer = latexWriterOf(control);
    if (!writer || control.pass() == PASS_AFTER || !expression()) return;
    writer->beginEnvironment("kelvolatex");
    layout_->writeLatex(*writer, latexStateOf(control), 0);
    writer->endEnvironment("kelvolatex");
}

// ---- HTML ----------------------------------------------------------------------------------------

void MathElement::exportHtmlElement(WalkControl& control) {
    HtmlExporter* html = control.htmlExporter;
    ElementWindow* window = worksheetWindowOf(*this);
    if (!html || control.pass() == PASS_AFTER || !expression() || !window) return;
    // The pictures are the lines the window shows, as its layout broke them.  They are not
    // broken again here: outside its paragraph's layout the room left on the paragraph's line
    // is the room beside this result (a centred one leaves half of the line), or none at all
    // in a paragraph not laid out yet, which cut the result into a column of characters.
    TypesetContext* ctx = layout_->typesetContext();
    int count = layout_->valid() ? layout_->lineCount() : 0;
    if (!ctx || count == 0) return;
    std::uint32_t rgb = 0;
    const std::uint32_t* colour = nullptr;
    if (const CharStyle* style = characterStyle(); style && style->colourDefined && style->colourKind == 0) {
        rgb = (std::uint32_t(style->color.red) << 16) | (std::uint32_t(style->color.green) << 8) | style->color.blue;
        colour = &rgb;
    }
    auto drawAt = [&](int n, int y) {
        return [this, ctx, n, y, window] {
            setDeviceView(ctx, window->view());
            drawLine(ctx, n, 0, y);
        };
    };
    ParagraphElement* p = paragraph();
    try {
        ErrorGuard guard;
        if (count == 1 && p && p->childCount() > 1) {
            ExtentRecord e = layout_->lineExtent(0);
            int depth = e.height - e.ascent;
            bool middle = depth > 2;
            int pictureHeight = e.height, offset = 0;
            if (middle) {
                // Symmetric about the baseline, so that "align=middle" puts the baseline on the
                // text's middle.
                pictureHeight = 2 * std::max(e.ascent, depth);
                if (e.ascent < depth) offset = depth - e.ascent;
            }
            auto picture = window->drawOffscreen(e.width + kHtmlImagePadding, pictureHeight, colour, drawAt(0, offset));
            if (picture) html->writeImage(*picture, "[Kelvo Math]", middle, 0);
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (i > 0) html->writeRaw("<br>\n");
            ExtentRecord e = layout_->lineExtent(i);
            auto picture = window->drawOffscreen(e.width + kHtmlImagePadding, e.height, colour, drawAt(i, 0));
            if (picture) html->writeImage(*picture, "[Kelvo Math]", false, 0);
        }
    } catch (const ErrorJump&) {
        // A picture that could not be drawn is left out; the window put its state back.
    }
}

int readMathStyleIndex(KWorksheetReader& reader, int fallback) {
    long read = fallback;
    reader.readLong(read);
    // A user style (above 255) goes through the file's style map; an unmapped or damaged
    // index stays within what the element can hold.
    if (read > 255 && read < StyleSet::INDEX_LIMIT) read = WorksheetReadState::of(reader).mapCharStyle(int(read));
    return read >= -1 && read < StyleSet::INDEX_LIMIT ? int(read) : fallback;
}

namespace {

bool readMathRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    out = nullptr;
    int style = MathElement::kResultStyleIndex;
    if (reader.majorVersion >= 2) style = readMathStyleIndex(reader, MathElement::kResultStyleIndex);
    Dag dag = nullptr;
    reader.readExpression(dag);
    // The expression lives in the reader's storage until the next read: the element copies it.
    if (dag && !dag_is_null(dag)) {
        auto math = std::make_unique<MathElement>(dag, style);
        // A copy that failed leaves an empty sequence: no element then.
        if (math->expression() && !dag_is_null(math->expression())) out = math.release();
    }
    reader.skipRecord();
    return true;
}

}  // namespace

void registerMathReaders() {
    worksheetTagTable.registerReader("XPPMATH", readMathRecord);
    registerExpressionEditReader();
}

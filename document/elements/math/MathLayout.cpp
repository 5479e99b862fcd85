// MathLayout: a math element's typeset layout, line breaking, placing and drawing through the
// screen device, and its LaTeX text (MathLayout.h).
#include "document/elements/math/MathLayout.h"

#include <algorithm>
#include <string>

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/MathDocumentPart.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/export/LatexExport.h"
#include "document/records/KExportWriter.h"
#include "document/tree/ElementMarks.h"
#include "tovu/ifvars.h"
#include "typeset/devices/latex.h"
#include "typeset/typeset.h"
#include "util/messages.h"

// Lays out a math element's expression, breaks it into lines, records where the paragraph puts
// them, then paints those lines or writes the expression as LaTeX. layOut builds the tree in the
// element's holder, breakLines cuts it to the paragraph's widths, and placeInLine or flowInLines
// fills the piece records that pieceRect and the painting code read. Three flags carry the
// progress: a layout is valid, failed or still to be made, and lines count only once broken. Line
// breaking can change the line count before the paragraph places the lines again, so painting
// walks the smaller of line count and piece count.
TypesetContext* MathLayout::typesetContext() const { return screenContextOf(element_.dagHolder()); }

// ---- laying out ------------------------------------------------------------------------------------------

namespace {

// The interface settings a layout follows: the document's kernel session's, else the built-in
// defaults.
const InterfaceSettings* settingsOf(Element* element) {
    if (DocumentSession* session = sessionOf(element->document()))
        if (KInterfaceVars* vars = session->interfaceVars())
            if (InterfaceSettings* s = vars->settings()) return s;
    // Reached when the session, its variables or their settings are missing. layOut reads the
    // result without a null check, so this fallback has to supply a block.
    return interface_default_block();
}

constexpr int kPrettyPrintEditable = 3;

// The LaTeX writer's characters are collected first, so that a failed layout writes nothing.
int collectLatexChar(void* user, int ch) {
    static_cast<std::string*>(user)->push_back(static_cast<char>(ch));
    return 0;
}

}  // namespace

// Starts from cleared flags and leaves valid_ set when either the expression or its placeholder
// could be laid out. The lines stay unbroken, so breakLines must follow before anything can be
// drawn.
void MathLayout::layOut() {
    linesBroken_ = failed_ = false;
    if (MathEditing* editing = element_.mathEditingIfMade()) editing->freeAnchors();
    ElementDocument* doc = element_.document();
    const InterfaceSettings* settings = settingsOf(&element_);
    bool editable = settings->prettyprint == kPrettyPrintEditable || element_.elementKind() == KIND_EXPRESSION_EDIT;
    ParagraphElement* p = element_.paragraph();
    LayoutOptions options;
    // The preset fills every option first; the assignments after it override single fields and
    // would be lost if they came earlier.
    layout_options_init(LAYOUT_PRESET_SCREEN, &options, settings);
    if (p) options.pageWidth = p->contentWidth();
    if (DocumentView* view = activeViewOf(element_)) options.pageHeight = view->geometry().availableHeight();
    options.firstIndent = 0;
    options.contIndent = 0;
    // A one-shot width is this run's page width and is used up by it.
    layoutPageWidth_ = -1;
    // This comes after the paragraph's width so that the one-shot width wins. layoutPageWidth_
    // keeps it after the request is cleared, because breakLines needs the same width later.
    if (oneShotSet_) {
        options.pageWidth = oneShotWidth_;
        layoutPageWidth_ = oneShotWidth_;
        clearLayoutWidth();
    }
    // One-shot displayed decimals are used up by this run as well.
    if (oneShotDigits_ >= 0) {
        // Zero is a real request for no decimals; only -1 means that nothing was asked for.
        options.floatDigits = oneShotDigits_;
        oneShotDigits_ = -1;
    }
    MathDocumentPart* math = collectReferences_ ? mathPartOf(doc) : nullptr;
    LabelOutput* references = math ? math->references() : nullptr;
    options.labelOutput = references;
    DagHolder* holder = element_.dagHolder();
    // Without a holder the result is 5, which is nonzero but skips the placeholder branch. failed_
    // then stays false, so the next breakLines tries the layout again.
    int result = holder ? layoutMath(holder, &options, p, element_.styleIndex(), editable) : 5;
    valid_ = result == 0;
    if (result != 0 && holder) {
        // The placeholder borrows the holder for one run. The element's own expression must be put
        // back afterwards, or the element would lose its content to the placeholder.
        const Dag own = holder->expression;
        holder->expression = const_cast<Dag>(mathFailurePlaceholder(&element_));
        // The placeholder's run must not add entries to the document's reference record.
        options.labelOutput = nullptr;
        int second = layoutMath(holder, &options, p, element_.styleIndex(), false);
        holder->expression = own;
        valid_ = second == 0;
        failed_ = second != 0;
    }
    // A non-null references pointer implies that math is non-null too, so the call needs no check
    // of its own.
    if (references && references->hasLabels) math->setReferenceOwner(&element_);
    collectReferences_ = false;
}

void MathLayout::relayout() {
    valid_ = false;
    layOut();
    breakLines();
    // The paragraph places the new lines at its next layout.
    if (Element* p = element_.parent()) p->childNeedsLayout(&element_);
}

void MathLayout::breakLines() {
    // A failed layout is not tried again here; it waits for a relayout or for measure to find the
    // element invalid.
    if (!valid_ && !failed_) layOut();
    TypesetContext* ctx = typesetContext();
    if (!ctx || !valid_) return;
    // The view the layout measured with may be gone (a print view): the active one measures.
    setDeviceView(ctx, activeViewOf(element_));
    ParagraphElement* p = element_.paragraph();
    // The width the layout was made at comes first, then the paragraph's current content width,
    // then the context's own. This is how a changed paragraph width is taken up without a new
    // layout.
    int pageWidth = layoutPageWidth_ >= 0 ? layoutPageWidth_ : (p ? p->contentWidth() : ctx->pageWidth);
    ctx->pageWidth = pageWidth;
    if (DocumentView* view = activeViewOf(element_)) ctx->pageHeight = view->geometry().availableHeight();
    if (MathEditing* editing = element_.mathEditingIfMade()) editing->freeAnchors();
    // The first line gets what is left of the paragraph's current line, later ones the
    // continuation width. With 120 left, a continuation width of 500 and a one-shot width of 300,
    // left stays 120 and full becomes 300.
    int left = p ? p->remainingWidth() : pageWidth;
    int full = p ? p->continuationWidth() : pageWidth;
    if (layoutPageWidth_ >= 0) {
        // A one-shot width bounds every line of its layout.
        left = std::min(left, pageWidth);
        full = std::min(full, pageWidth);
    }
    linesBroken_ = breakLinesFor(ctx, left, full);
    // The early return above leaves these flags set, so an element without a usable layout still
    // counts as needing one.
    element_.flags &= ~(ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT);
}

int MathLayout::lineCount() const {
    TypesetContext* ctx = typesetContext();
    return ctx && linesBroken_ && ctx->lines ? ctx->lines->count : 0;
}

ExtentRecord MathLayout::lineExtent(int n) const {
    TypesetContext* ctx = typesetContext();
    const TypesetLine* line = linesBroken_ ? typesetLineAt(ctx, n) : nullptr;
    if (!line) return ExtentRecord{};
    ExtentRecord e;
    e.width = lineIndentOf(ctx, line) + line->width;
    e.height = line->height;
    int level = ctx->lines->firstLevel;
    e.ascent = line->ascent + ctx->device->fontMetric(ctx, STYLE_ROMAN, level, 2) -
               ctx->device->fontMetric(ctx, STYLE_ROMAN, level, 1);
    return e;
}

void MathLayout::measure(ExtentRecord& out) {
    if (!valid_ || (element_.flags & ELEMENT_NEEDS_LAYOUT)) {
        valid_ = false;
        layOut();
        if (failed_) {
            // With no lines to measure, the element repeats its last stored extent, so a failure
            // does not make it collapse.
            out = ExtentRecord{0, 0, element_.width, element_.height, element_.ascent};
            return;
        }
    }
    breakLines();
    int count = lineCount();
    if (count == 1) {
        out = lineExtent(0);
    } else if (count > 1) {
        // Too wide for a paragraph line on purpose; the real line extents are fetched one by one
        // in flowInLines.
        out = ExtentRecord{0, 0, kMultiLineExtent, kMultiLineExtent, 0};
    } else {
        out = ExtentRecord{};
    }
    element_.width = out.width;
    element_.height = out.height;
    element_.ascent = out.ascent;
}

void MathLayout::lineMode(int& code, bool& hang) const {
    TypesetContext* ctx = typesetContext();
    // Alignment 1 gives 12 without hanging, alignment 2 gives 11, and other values give 12 with
    // hanging. A single line or an unbroken layout also gives 11.
    if (linesBroken_ && ctx && ctx->lines && ctx->lines->count > 1 && ctx->lines->alignment != 2) {
        code = 12;
        hang = ctx->lines->alignment != 1;
        return;
    }
    code = 11;
    hang = false;
}

void MathLayout::ensurePieces(int n) {
    if (n < 0) n = 0;
    bool grow = pieceCapacity_ < n;
    // Integer division sets the threshold: for 10 lines a capacity of 30 shrinks (30 / 10 = 3),
    // while 29 is kept (29 / 10 = 2). Reallocation drops the old records, so callers refill every
    // one they count.
    bool shrink = pieceCapacity_ > kPieceKeepCapacity && n > 0 && pieceCapacity_ / n > 2;
    if (grow || shrink || (n == 0 && pieceCapacity_ > kPieceKeepCapacity)) {
        pieces_.reset(n > 0 ? new PieceRecord[std::size_t(n)] : nullptr);
        pieceCapacity_ = n;
    }
}

void MathLayout::placeInLine(int childIndex, const ExtentRecord& extent) {
    ParagraphElement* p = element_.paragraph();
    if (!p) return;
    ensurePieces(1);
    p->buildLines().addPiece(childIndex, extent, -1, element_.lineIndex, element_.pieceIndex);
    pieces_[0] = PieceRecord{element_.pieceIndex, element_.lineIndex, 0};
    pieceCount_ = 1;
}

void MathLayout::flowInLines(int childIndex, const ExtentRecord& extent) {
    ParagraphElement* p = element_.paragraph();
    if (!p) return;
    if (!linesBroken_) breakLines();
    int count = lineCount();
    if (count <= 1) {
        // A failed or single-line layout sits as one piece.
        ExtentRecord e = count == 1 ? lineExtent(0) : extent;
        if (e.width > p->remainingWidth()) p->buildLines().newLine();
        placeInLine(childIndex, e);
        return;
    }
    ensurePieces(count);
    for (int i = 0; i < count; ++i) {
        ExtentRecord e = lineExtent(i);
        // The first line may share the paragraph's current line with what precedes it and moves
        // down only when it does not fit. Each later line starts a new one.
        if (i == 0 && p->remainingWidth() < e.width) p->buildLines().newLine();
        if (i > 0) p->buildLines().newLine();
        int line = -1, piece = -1;
        p->buildLines().addPiece(childIndex, e, i, line, piece);
        pieces_[i] = PieceRecord{piece, line, i};
    }
    pieceCount_ = count;
    // The element as a whole is located by its first line.
    element_.lineIndex = pieces_[0].line;
    element_.pieceIndex = pieces_[0].piece;
}

// ---- drawing -------------------------------------------------------------------------------------------

void MathLayout::draw(int x, int y, int part) {
    TypesetContext* ctx = typesetContext();
    if (!valid_ || !linesBroken_ || !ctx) return;
    // An element without a mark shows no selection, so a leftover flag is cleared before the line
    // is drawn.
    if (element_.mark == 0 && ctx->selectionShown) ctx->selectionShown = false;
    int n = (part & 0x8000) ? 0 : part;
    // A piece code from an earlier layout may name a line this one does not have.
    const TypesetLine* line = typesetLineAt(ctx, n);
    if (!line) return;
    setDeviceView(ctx, activeViewOf(element_));
    drawLine(ctx, n, x, y);
    if (element_.mark != 0 && isTopOfMark(element_)) highlightLine(ctx, n, x, y);
    if (highlight_)
        if (DocumentView* view = activeViewOf(element_))
            view->redraw(ElementRect{x, y, lineIndentOf(ctx, line) + line->width, line->height});
}

int MathLayout::pieceOfLine(int typesetLine) const {
    // Returns the index of the record, which is not the piece number the paragraph uses.
    for (int i = 0; i < pieceCount_ && pieces_; ++i)
        if (pieces_[i].typesetLine == typesetLine) return i;
    return -1;
}

int MathLayout::selectionShift(int n) const {
    const TypesetLine* line = typesetLineAt(typesetContext(), n);
    // A line at x 140 with an indentation of 20 gives 120.
    return line ? line->x - lineIndentOf(typesetContext(), line) : 0;
}

bool MathLayout::piecePoint(int i, ElementPoint& out) const {
    ParagraphElement* p = element_.paragraph();
    if (!p || i < 0 || i >= pieceCount_ || !pieces_) return false;
    // out already holds the paragraph's origin when the lookup fails, so callers must test the
    // result before using it.
    out = absoluteOrigin(*p);
    return p->lines().piecePosition(pieces_[i].line, pieces_[i].piece, out) != nullptr;
}

ElementRect MathLayout::pieceRect(int i) const {
    ElementPoint at;
    ElementRect r{};
    if (!piecePoint(i, at)) return r;
    ExtentRecord e = lineExtent(pieces_[i].typesetLine);
    return ElementRect{at.x, at.y, e.width, e.height};
}

void MathLayout::paintLines(int count, bool drawLines, bool highlight, bool forceHighlight) {
    DocumentView* view = activeViewOf(element_);
    TypesetContext* ctx = typesetContext();
    if (!view || view->isPrintView() || !ctx || !valid_ || !linesBroken_) return;
    setDeviceView(ctx, view);
    // Keeps both pieces_[i] and its typeset line in range when the two counts differ.
    int lines = std::min(lineCount(), pieceCount_);
    int top = view->geometry().scrollY(), bottom = top + std::max(view->geometry().viewHeight(), 0);
    int limit = count > 0 ? std::min(count, lines) : lines;
    for (int i = 0; i < limit; ++i) {
        ElementRect r = pieceRect(i);
        if (count <= 0) {
            // Only the visible-area walk skips lines, and a line that just touches an edge is
            // still painted. The break relies on pieces running from top to bottom.
            if (r.y + r.height < top) continue;
            if (r.y > bottom) break;
        }
        int n = pieces_[i].typesetLine;
        if (drawLines) drawLine(ctx, n, r.x, r.y);
        if (highlight) highlightLine(ctx, n, r.x, r.y);
        if (forceHighlight) highlightLineForced(ctx, n, r.x, r.y);
    }
}

void MathLayout::visibleLines(ElementRect& out, bool limit, int& count) {
    out = ElementRect{};
    int lines = std::min(lineCount(), pieceCount_);
    count = lines;
    bool any = false;
    for (int i = 0; i < lines; ++i) {
        ElementRect r = pieceRect(i);
        // A bottom at exactly 1121 still fits: y 1100 with height 21 is kept, y 1101 stops the
        // walk.
        if (limit && r.y + r.height > kVisibleLimit) {
            count = i;
            break;
        }
        if (!any) {
            // The first rectangle seeds the union; starting from the empty one would stretch the
            // area to the document's origin.
            out = r;
            any = true;
            continue;
        }
        int right = std::max(out.x + out.width, r.x + r.width), bottom = std::max(out.y + out.height, r.y + r.height);
        out.x = std::min(out.x, r.x);
        out.y = std::min(out.y, r.y);
        out.width = right - out.x;
        out.height = bottom - out.y;
    }
}

void MathLayout::drawVisibleLines(bool limited) {
    ElementRect area;
    int count = 0;
    visibleLines(area, limited, count);
    // paintLines takes a count of 0 as a request for the visible area, so an empty limited range
    // has to stop here.
    if (limited && count == 0) return;
    paintLines(limited ? count : 0, true, false, false);
}

// ---- LaTeX ----------------------------------------------------------------------------------------------

bool MathLayout::writeLatex(KLatexExportWriter& writer, LatexExportState* state, int mode) const {
    const DagWord* dag = element_.expression();
    if (!dag) return false;
    LayoutOptions options;
    layout_options_init(LAYOUT_PRESET_LATEX, &options, settingsOf(&element_));
    // An export width of zero or less keeps the preset's page width.
    if (state && state->option > 0) options.pageWidth = state->option;
    options.pageHeight = kLatexPageHeight;
    std::string latex;
    int code = latex_write_expression(dag, &options, mode == 1, collectLatexChar, &latex);
    if (code != 0) {
        showMessage("Unable to export expression to LaTeX.\nEnsure that the Adobe Font Metric files\n"
                    "are located in Kelvo's AFM subdirectory.");
        // The text collected so far is dropped with the local string, so the writer is left
        // untouched.
        if (state) state->errorFlags |= 0x200;
        return false;
    }
    // The text is already LaTeX, so it goes out in raw mode. The previous mode is restored because
    // the caller goes on using the same writer.
    bool raw = writer.rawText;
    writer.setRawText(true);
    writer.writeString(latex);
    writer.setRawText(raw);
    return true;
}

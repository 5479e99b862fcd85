// ParagraphElement: data, construction, prompt, style and child access of the paragraph.
#include "document/elements/text/ParagraphElement.h"

#include <algorithm>
#include <cstring>

#include "document/edit/BookmarkIndex.h"
#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/text/InlineElement.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/PageSink.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementTree.h"
#include "options/KOptions.h"
#include "tovu/ifvars.h"

// Keeps a paragraph's data, lays its children out in lines, draws them, finds positions in them
// and moves the caret through them. measure() builds the lines in layout_, and drawing, hit tests,
// caret moves and pagination read them through lines(), so they are as fresh as the last measure.
// layout() runs measure() when a view is active and no hold is on, then passes the new size to the
// parent block; childResized() first tries to adjust a single line and falls back on layout(). The
// style comes from styleIndex, which measure() itself may change for a math result.
const KString& ParagraphBookmark::string() const {
    static const KString none;
    return name_ ? *name_ : none;
}

bool ParagraphBookmark::equals(const char* text) const {
    return name_ ? name_->equals(text) : !text || !*text;
}

// Empty text drops the name instead of holding an empty one, and assignString keeps to the same
// rule, so having no bookmark takes a single form.
void ParagraphBookmark::assign(const char* text) {
    if (!text || !*text)
        name_.reset();
    else if (name_)
        name_->assign(text);
    else
        name_ = std::make_unique<KString>(text);
}

void ParagraphBookmark::assignString(const KString& text) {
    if (text.length() == 0)
        name_.reset();
    else if (name_)
        name_->assignString(text);
    else
        name_ = std::make_unique<KString>(text);
}

const char ParagraphElement::PromptFree::kShared[] = "> ";

ParagraphElement::PromptText ParagraphElement::promptCopy(const char* text) {
    if (!text) return nullptr;
    // This prompt is shared rather than copied, so a PromptText may point at static storage as
    // well as at new[] memory. Null stays null and means no prompt.
    if (std::strcmp(text, PromptFree::kShared) == 0) return PromptText(PromptFree::kShared);
    std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return PromptText(copy);
}

ParagraphElement::ParagraphElement(int index, const char* prompt)
    : styleIndex(static_cast<std::int16_t>(index)), prompt_(promptCopy(prompt)) {}

// Style, output flag, bookmark and fixed width are taken over, and the prompt and children are
// copied. The lines are not: the copy has none until its first measure.
ParagraphElement::ParagraphElement(const ParagraphElement& other)
    : CompositeElement(other),
      styleIndex(other.styleIndex),
      outputFlag_(other.outputFlag_),
      bookmark(other.bookmark),
      prompt_(promptCopy(other.prompt_.get())) {
    fixedWidth = other.fixedWidth;
    copyChildrenTo(other, this);
}

ParagraphElement::~ParagraphElement() {
    if (bookmark.length() > 0) clearBookmarkIndex();
}

void ParagraphElement::clearBookmarkIndex() {
    ElementDocument* doc = document();
    if (doc && doc->bookmarks()) doc->bookmarks()->invalidate();
}

void ParagraphElement::setPrompt(const char* text) {
    // The same prompt again changes nothing: no layout is asked for.
    const char* now = prompt_.get();
    if ((!now && !text) || (now && text && std::strcmp(now, text) == 0)) return;
    // The copy is made before the old prompt goes, so `text` may point into the old one.
    prompt_ = promptCopy(text);
    markNeedsLayout(*this);
}

// The session's own setting comes first, then the default block. The pointer belongs to those
// settings, so users copy it, as the constructor and setPrompt do.
const char* ParagraphElement::inputPrompt(ElementDocument* document) {
    if (DocumentSession* session = sessionOf(document))
        if (KInterfaceVars* vars = session->interfaceVars()) return vars->settings()->prompt;
    return interface_default_block()->prompt;
}

// Takes over `input`: a refused one is deleted here and the paragraph comes back empty. The caller
// owns the result. Only an active input brings a prompt.
ParagraphElement* ParagraphElement::makeInput(Element* input, ElementDocument* document) {
    auto* paragraph = new ParagraphElement(STYLE_NORMAL, input && input->isActiveInput() ? inputPrompt(document) : nullptr);
    if (input && !paragraph->insertChild(input, nullptr, kInsertAfter)) delete input;
    return paragraph;
}

const ParaStyle* ParagraphElement::paraStyle(Document* given) {
    ElementDocument* doc = given ? given : document();
    StyleSet* styles = doc ? doc->styleSet() : nullptr;
    if (!styles) return nullptr;
    return &styles->resolvedParaStyle(styleIndex);
}

bool ParagraphElement::isPromptOrList() const {
    return prompt_ != nullptr || styleIndex == STYLE_BULLET_ITEM || styleIndex == STYLE_DASH_ITEM;
}

// ---- layout -------------------------------------------------------------------------------------

namespace {

constexpr int WIDE = 1 << 30;
constexpr int MIN_CONTENT_WIDTH = 50;
constexpr int RESULT_ALLOWANCE_POINTS = 20;
// All three characters are measured, to keep a gap before the text, but draw() paints only the
// first.
constexpr char BULLET_MARKER[] = "\xB7  ";
constexpr char DASH_MARKER[] = "-  ";
constexpr char END_MARK[] = "\xB6";
constexpr int PROMPT_CHAR_STYLE = 1;
constexpr int SYMBOL_CHAR_STYLE = 16;

bool keepsCaret(Element* e) {
    auto* in = dynamic_cast<InlineElement*>(e);
    return !in || in->acceptsInnerCaret();
}

// The last offset inside a child (its text length for text kinds, 2 after a picture).
int endOffset(Element* e) {
    if (!e) return 0;
    TextPosition probe;
    probe.setPosition(e, 0);
    if (!e->movePosition(probe, e->traits().text ? MOVE_TEXT_END_OR_OBJECT_START : MOVE_TEXT_START_OR_OBJECT_END, nullptr, -1)) return 0;
    return probe.offset();
}

// The paragraph's resolved style, or the defaults (in `fallback`) without a document.
const ParaStyle* styleOrDefaults(ParagraphElement& paragraph, ParaStyle& fallback) {
    // The result may point at the caller's `fallback`, which therefore has to live as long as the
    // pointer is used.
    if (const ParaStyle* style = paragraph.paraStyle()) return style;
    fallback.completeWithDefaults();
    return &fallback;
}

// The points of style measures as view units (`zoomed` also under the view's zoom).
int units(ParagraphElement& paragraph, int points, bool zoomed) {
    DocumentView* view = activeViewOf(paragraph);
    if (!view) return points;
    const ViewGeometry& g = view->geometry();
    // Computed in 64 bits and cut to whole units after each step: 20 points at 4/3 units give 26,
    // and at zoom 150/100 then 39, not 40. Without a view the points come back unchanged.
    std::int64_t v = std::int64_t(points) * g.unitsPerPointNumerator() / g.unitsPerPointDenominator();
    if (zoomed) v = v * view->zoomNumerator() / view->zoomDenominator();
    return static_cast<int>(std::clamp<std::int64_t>(v, -WIDE, WIDE));
}

}  // namespace

// Before the first measure this is a shared empty layout, never null; callers have to expect a
// count of 0.
const ParagraphLines& ParagraphElement::lines() const {
    static const ParagraphLines none(nullptr);
    return layout_ ? *layout_ : none;
}

ParagraphLines& ParagraphElement::buildLines() {
    if (!layout_) layout_ = std::make_unique<ParagraphLines>(this);
    return *layout_;
}

ParagraphLine* ParagraphElement::lineAt(int index) const { return lines().at(index); }

int ParagraphElement::remainingWidth() const { return fixedWidth > 0 ? fixedWidth : lines().remainingWidth(); }

int ParagraphElement::continuationWidth() const {
    const ParagraphLines& lay = lines();
    return fixedWidth > 0 ? fixedWidth : lay.contentWidth - lay.markerIndent;
}

// Rebuilds the lines in a fixed order: available width, margins, marker, first line with prompt,
// children, then stacking. A clean paragraph answers with its stored size, whatever width is
// given, so a caller who wants fresh lines sets ELEMENT_NEEDS_LAYOUT first, as layout() does.
void ParagraphElement::measure(ElementExtent& out, int givenWidth) {
    if (!(flags & ELEMENT_NEEDS_LAYOUT)) {
        out = {width, height};
        return;
    }
    ParagraphLines& lay = buildLines();
    DocumentView* view = activeViewOf(*this);
    ParaStyle fallback;
    const ParaStyle* style = styleOrDefaults(*this, fallback);

    lay.fontHeight = lay.fontAscent = 0;
    if (view) {
        // The font selected in the view is shared state: selectStyleParts has to come before the
        // metrics and extents that depend on it.
        view->selectStyleParts(-1, styleIndex, -1, false);
        if (const FontEntryMetrics* m = view->fontMetrics()) {
            lay.fontHeight = m->height;
            lay.fontAscent = m->ascent;
        }
    }
    // An input paragraph shows its prompt (the execution group gives continuation lines
    // none); a paragraph that starts with anything else shows none but keeps it, so that the
    // prompt is back when an input stands first again (Undo, Kelvo Input).
    Element* first = firstChild();
    bool input = first && first->isActiveInput();

    // A negative width asks for the width of the parent block, or of the view when there is no
    // such parent.
    if (givenWidth < 0) {
        auto* p = dynamic_cast<BlockElement*>(parent_);
        givenWidth = p ? p->availableWidth() : (view ? view->geometry().availableWidth() : 0);
    }
    int allowance = units(*this, RESULT_ALLOWANCE_POINTS, false);
    // A lone math result in style 11 or 12 is measured against a narrower width; one that ends up
    // in style 11 may get the allowance back further down.
    bool mathResult = isOutput() && childCount() == 1 && first && first->elementKind() == KIND_MATH &&
                      (styleIndex == 11 || styleIndex == 12);
    if (mathResult) givenWidth -= allowance;

    int leftIndent = 0;
    lay.contentWidth = givenWidth;
    if (style->leftMarginMode == 2 || style->leftMarginMode == 3) {
        leftIndent = units(*this, style->leftMargin, true);
        lay.contentWidth -= leftIndent;
    }
    if (style->rightMarginMode == 2 || style->rightMarginMode == 3) lay.contentWidth -= units(*this, style->rightMargin, false);
    // Negative margins can push the content past the width given. With 500 given, a left margin of
    // 40 and a right one of -60, the content would be 520; the indent drops to 20 and the content
    // to 500.
    if (lay.contentWidth > givenWidth) {
        leftIndent = std::max(0, leftIndent - (lay.contentWidth - givenWidth));
        lay.contentWidth = givenWidth;
    }
    // Kept from before the minimum is applied: if 30 is raised to 50 below, the two differ and the
    // allowance is not added back.
    int reducedWidth = lay.contentWidth;

    lay.markerBox = ExtentRecord{};
    lay.listKind = style->listKind;
    // Kind 5 takes the bullet's width like kind 2, but draw() paints a marker for kinds 2 and 3
    // only.
    if (view && (lay.listKind == 2 || lay.listKind == 5)) {
        view->selectStyleParts(SYMBOL_CHAR_STYLE, styleIndex, -1, false);
        view->textExtent(lay.markerBox, BULLET_MARKER, 3);
        if (const FontEntryMetrics* m = view->fontMetrics()) lay.markerBox.ascent = m->ascent;
        lay.markerBox.height = lay.markerBox.ascent;
    } else if (view && lay.listKind == 3) {
        view->selectStyleParts(-1, styleIndex, -1, false);
        view->textExtent(lay.markerBox, DASH_MARKER, 3);
        if (const FontEntryMetrics* m = view->fontMetrics()) {
            lay.markerBox.height = m->height;
            lay.markerBox.ascent = m->ascent;
        }
    }
    lay.markerIndent = lay.markerBox.width;
    lay.contentWidth = std::max(lay.contentWidth, MIN_CONTENT_WIDTH);
    lay.firstIndent = units(*this, style->firstIndent, true);

    lay.clear();
    lay.newLine();

    // Reset first, so a prompt that is not shown leaves width 0, which draw() and locatePosition()
    // test. Without options prompts count as shown.
    lay.promptBox = ExtentRecord{};
    const KOptions* options = optionsOf(this);
    bool showPrompts = !options || options->showPrompts;
    if (input && prompt_ && showPrompts && view) {
        view->selectStyleParts(PROMPT_CHAR_STYLE, styleIndex, -1, false);
        view->stringExtent(lay.promptBox, prompt_.get(), -1);
        if (const FontEntryMetrics* m = view->fontMetrics()) {
            lay.promptBox.height = m->height;
            lay.promptBox.ascent = m->ascent;
        }
        lay.at(0)->width += lay.promptBox.width;
        lay.promptBox.x = 0;
        lay.promptBox.y = 0;
        // The first line carries the full prompt, but its share of the indent for further lines is
        // a third of the content width at most: a 200-unit prompt in 300 units adds 100.
        lay.markerIndent += std::min(lay.promptBox.width, lay.contentWidth / 3);
    }

    bool noWrap = style->charPart.lineBreak == 3;
    int count = childCount();
    for (int i = 0; i < count; ++i) {
        auto* child = dynamic_cast<InlineElement*>(childAt(i));
        if (!child) continue;
        ExtentRecord extent;
        bool flows = false, lineBreak = false;
        child->measure(extent, flows, lineBreak);
        // A child that fits and asks for no break goes on the current line; with 80 units left, 60
        // fit. One of 100 starts a new line if it cannot flow and is otherwise handed to
        // flowInLines. With line break mode 3 no new line is started here, even for a child that
        // is too wide.
        if (!noWrap && !lineBreak && extent.width <= remainingWidth()) {
            child->placeInLine(i, extent);
        } else if (!flows) {
            if (!noWrap) lay.newLine();
            child->placeInLine(i, extent);
        } else {
            child->flowInLines(i, extent);
        }
        child->flags &= ~(ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT);
    }
    // A result of several typeset lines takes the left-aligned result style (12), hanging
    // its continuation lines unless it is a procedure listing; one line stays centred (11).
    bool hang = false;
    if (mathResult) {
        if (auto* math = dynamic_cast<InlineElement*>(first)) {
            int code = styleIndex;
            // May change both the style code and `hang`. A new code is written to styleIndex in
            // the middle of measuring, and the style is read again because spacing, leading and
            // stacking below go by it.
            math->resultLineMode(code, hang);
            if (code != styleIndex) {
                styleIndex = static_cast<std::int16_t>(code);
                style = styleOrDefaults(*this, fallback);
            }
        }
    }
    if (mathResult && styleIndex == 11 && lay.contentWidth == reducedWidth) lay.contentWidth += allowance;

    int extra = 0;
    if (style->spacing == 2) extra = lay.fontHeight / 2;
    else if (style->spacing == 3) extra = lay.fontHeight / 4;
    int pre = style->preleading > 0 ? units(*this, style->preleading, false) : 0;
    int post = style->postleading > 0 ? units(*this, style->postleading, false) : 0;
    out = lay.stack(*style, pre, post, extra, hang ? allowance : 0, leftIndent, contentWidth());
    width = out.width;
    height = out.height;
    if (lay.markerBox.width != 0) lay.markerBox.x = leftIndent;
    // Cleared last, when width and height are valid, since a clean paragraph answers from them.
    flags &= ~(ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT);
}

void ParagraphElement::layout(ElementExtent& area) {
    ElementDocument* doc = document();
    // Without a view or during a hold the paragraph is only marked, and the caller gets the old
    // size.
    if (!doc || !doc->activeView() || doc->layoutHeld()) {
        markNeedsLayout(*this);
        area = {width, height};
        return;
    }
    int oldHeight = height;
    flags |= ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;
    ElementExtent e;
    measure(e, -1);
    // The parent hears of the new size only when the ancestors are clean and no collapsed section
    // encloses the paragraph. It is told before the redraw, because it may move the paragraph; the
    // origin is computed afterwards.
    if (parent_ && ancestorsClean(*this) && !enclosingCollapsedSection(*this)) {
        if (auto* p = dynamic_cast<BlockElement*>(parent_)) {
            ElementPoint o;
            p->childOffset(this, o);
            p->childResized(this, o.x, o.y, width, height);
        }
        if (DocumentView* view = activeViewOf(*this)) {
            ElementPoint o = absoluteOrigin(*this);
            // The taller of the two heights clears what a shrinking paragraph leaves behind: going
            // from 60 to 40 it redraws 60.
            view->redraw({o.x, o.y, WIDE, std::max(height, oldHeight)});
        }
    }
    area = {width, height};
}

void ParagraphElement::childResized(Element* child, int line, int piece, const ExtentRecord& extent, bool forceFull) {
    ParagraphLine* l = lineAt(line);
    int dy = 0;
    bool last = line == lineCount() - 1;
    // The quick way: only this line is adjusted, and `dy` returns the change in its height. An
    // unknown line, a refusal or forceFull leads to a full layout instead.
    if (forceFull || !l || !l->resizePiece(piece, extent, dy, last, contentWidth())) {
        ElementExtent ignored;
        layout(ignored);
        return;
    }
    if (auto* in = dynamic_cast<InlineElement*>(child)) {
        in->width = extent.width;
        in->height = extent.height;
        in->ascent = extent.ascent;
    }
    ParaStyle fallback;
    const ParaStyle* style = styleOrDefaults(*this, fallback);
    if (style->justification == ParaStyle::JUSTIFY_RIGHT || style->justification == ParaStyle::JUSTIFY_CENTRE) {
        // Aligned afresh from 0; if that leaves the line at 0, the earlier indent is put back.
        int indent = l->x;
        l->x = 0;
        l->align(style->justification, contentWidth());
        if (l->x == 0) l->x = indent;
    }
    if (dy != 0) {
        for (int i = line + 1; i < lineCount(); ++i) lineAt(i)->y += dy;
        height += dy;
    }
    int w = 0;
    for (int i = 0; i < lineCount(); ++i) w = std::max(w, lineAt(i)->x + lineAt(i)->width);
    width = w;
    if (auto* p = dynamic_cast<BlockElement*>(parent_)) {
        ElementPoint o;
        p->childOffset(this, o);
        p->childResized(this, o.x, o.y, width, height);
    }
    if (DocumentView* view = activeViewOf(*this)) {
        ElementPoint o = absoluteOrigin(*this);
        // A left-justified line is redrawn from the changed piece on, others in full because they
        // may shift as a whole. If the height changed, the redraw runs to the paragraph's bottom:
        // a line at 20 in a height of 80 gives 60.
        int x = style->justification == ParaStyle::JUSTIFY_LEFT ? l->x + l->pieces[static_cast<std::size_t>(piece)].x : 0;
        view->redraw({o.x + x, o.y + l->y, WIDE, dy == 0 ? l->height() : height - l->y});
    }
}

// ---- drawing ----------------------------------------------------------------------------------

void ParagraphElement::draw(int x, int y, const ElementRect& clip) {
    const ParagraphLines& lay = lines();
    if (flags & ELEMENT_NEEDS_LAYOUT) return;
    DocumentView* view = activeViewOf(*this);
    if (!view) return;
    for (int i = 0; i < lineCount(); ++i) {
        ParagraphLine& line = *lay.at(i);
        int top = y + line.y;
        // Lines run downwards, so the first one below the clip ends the loop, while those above it
        // are skipped.
        if (top >= clip.y + clip.height) break;
        if (top + line.height() <= clip.y) continue;
        if (i == 0) {
            if (prompt_ && lay.promptBox.width != 0) {
                view->selectStyleParts(PROMPT_CHAR_STYLE, styleIndex, -1, false);
                view->drawText({x + line.x + lay.promptBox.x, top + lay.promptBox.y}, prompt_.get(), -1, true);
            }
            if (lay.listKind == 2 && lay.markerBox.width != 0) {
                view->selectStyleParts(SYMBOL_CHAR_STYLE, styleIndex, -1, false);
                view->drawText({x + lay.markerBox.x, top + lay.markerBox.y}, BULLET_MARKER, 1, false);
            } else if (lay.listKind == 3 && lay.markerBox.width != 0) {
                view->selectStyleParts(-1, styleIndex, -1, false);
                view->drawText({x + lay.markerBox.x, top + lay.markerBox.y}, DASH_MARKER, 3, false);
            }
        }
        line.draw(x + line.x, top, clip);
    }
    if (view->showInvisible) {
        view->selectStyleParts(-1, styleIndex, -1, false);
        ElementPoint at{x, y};
        if (const ParagraphLine* last = lineAt(lineCount() - 1))
            at = {x + last->x + last->width, y + last->y + last->height() - lay.fontAscent};
        view->drawText(at, END_MARK, 1, false);
    }
    if (mark == 1 && isTopOfMark(*this)) selectionMarkChanged(1);
}

// ---- hit tests and positions ----------------------------------------------------------------

int ParagraphElement::childOffset(const Element* child, ElementPoint& out) const {
    out = {0, 0};
    auto* in = dynamic_cast<const InlineElement*>(child);
    if (!in || in->parent() != this) return 0;
    lines().piecePosition(in->lineIndex, in->pieceIndex, out);
    return 0;
}

void ParagraphElement::positionAtPoint(TextPosition& position, int x, int y) {
    const ParagraphLines& lay = lines();
    if (lay.count() == 0 || childCount() == 0) {
        position.setPosition(this, 0);
        locatePosition(position);
        return;
    }
    int n = lay.lineAtY(y);
    ParagraphLine& line = *lay.at(n);
    // On the first line, the left half of marker and prompt is the place before everything, the
    // paragraph's offset 0. With a prompt of 20 and no marker that is x from 1 to 9.
    if (n == 0 && x > 0 && x < (lay.markerBox.width + lay.promptBox.width) / 2) {
        position.setPosition(this, 0);
        locatePosition(position);
        return;
    }
    int localY = std::clamp(y - line.y, 0, std::max(0, line.height() - 1));
    int localX = x - line.x;
    // Right of a line that ends in an object without inner caret, the caret goes after the object:
    // child 2 gives offset 3.
    if (localX > line.width && !line.pieces.empty()) {
        int last = line.lastChildIndex();
        auto* child = dynamic_cast<InlineElement*>(childAt(last));
        if (child && !child->canFlow() && !child->acceptsInnerCaret()) {
            position.setPosition(this, last + 1);
            locatePosition(position);
            return;
        }
    }
    if (!line.hitTest(position, localX, localY)) {
        position.setPosition(this, 0);
        locatePosition(position);
    }
}

Element* ParagraphElement::elementAtPoint(int x, int y, ElementPoint& origin) {
    const ParagraphLines& lay = lines();
    if (lay.count() == 0) return nullptr;
    const ParagraphLine& line = *lay.at(lay.lineAtY(y));
    origin.x += line.x;
    origin.y += line.y;
    return line.childAtX(x - line.x, origin);
}

int ParagraphElement::lineIndexOfChild(int index) const {
    auto* in = dynamic_cast<InlineElement*>(childAt(index));
    return in && lineAt(in->lineIndex) ? in->lineIndex : -1;
}

// Turns an offset of the paragraph into a caret rectangle: before the child of that index, or at
// the end of the last line for an offset past the children. The line and piece go into the hints,
// where movePosition looks for the line.
void ParagraphElement::locatePosition(TextPosition& position) {
    const ParagraphLines& lay = lines();
    ElementPoint o = absoluteOrigin(*this);
    int index = position.offset();
    int count = childCount();
    int x = o.x, y = o.y;
    int lineIndex = -1, pieceIndex = -1;
    const ParagraphLine* line = nullptr;
    if (count == 0 || lay.count() == 0) {
        x -= 3;
    } else if (index >= 0 && index < count) {
        auto* child = dynamic_cast<InlineElement*>(childAt(index));
        lineIndex = lineIndexOfChild(index);
        if (child && lineIndex >= 0) {
            pieceIndex = child->pieceIndex;
            ElementPoint p = o;
            line = lay.piecePosition(lineIndex, pieceIndex, p);
            x = p.x;
            y = o.y + line->y;
            if (index == 0) {
                // Offset 0 stands before marker and prompt: a child at 30 with a 20-unit prompt
                // gives 10.
                x -= lay.promptBox.width + lay.markerBox.width;
                y += std::min(lay.promptBox.y, lay.markerBox.y);
                if (lay.promptBox.width == 0 && lay.markerBox.width == 0) x -= 3;
            }
        }
    } else {
        lineIndex = lineCount() - 1;
        line = lay.at(lineIndex);
        pieceIndex = line->pieceCount();
        x = o.x + line->x + line->width;
        y = o.y + line->y;
    }
    // Lowers the caret to the line's baseline: with baseline 30 and font ascent 12 its top is 18
    // below the line's top.
    if (line && line->baseline() > lay.fontAscent) y = o.y + line->y + line->baseline() - lay.fontAscent;
    position.rect = {x, y, 2, lay.fontHeight};
    position.ownCaret = false;
    position.hintA = lineIndex;
    position.hintB = pieceIndex;
    position.valid = true;
}

ParagraphLine* ParagraphElement::lineAtPosition(TextPosition& position) {
    const ParagraphLines& lay = lines();
    if (lay.count() == 0) return nullptr;
    int index = position.offset();
    if (index >= 0 && index < childCount()) {
        int n = lineIndexOfChild(index);
        return n >= 0 ? lineAt(n) : nullptr;
    }
    return lay.at(lay.count() - 1);
}

// With a child, the caret is leaving that child; without one, it is at the paragraph's own offset.
// Children that keep the caret are entered, between two that do not there is a stop at the
// paragraph's level, and a move with no target here goes on to the parent.
bool ParagraphElement::movePosition(TextPosition& position, int code, Element* child, int index) {
    if (child && index < 0) index = indexOfChild(child);
    if (!child) index = position.offset();
    int count = childCount();
    auto continueInParent = [&] {
        return parent_ ? parent_->movePosition(position, code, this, -1) : false;
    };
    switch (code) {
    case MOVE_LEFT:
    case MOVE_WORD_LEFT:
    case MOVE_BACK_FOR_DELETE: {
        bool fromKeeps = !child || keepsCaret(child);
        if (index <= 0) {
            // Leaving the first child leftwards stops once before the prompt; the next step, with
            // no child given, goes to the parent.
            if (child && prompt_) {
                position.setPosition(this, 0);
                return true;
            }
            return continueInParent();
        }
        Element* previous = childAt(index - 1);
        if (!fromKeeps && !keepsCaret(previous)) {
            position.setPosition(this, index);
        } else if (keepsCaret(previous)) {
            // Entered from the right: one step left of its end.
            position.setPosition(previous, std::max(0, endOffset(previous) - 1));
        } else {
            position.setPosition(previous, 0);
        }
        return true;
    }
    case MOVE_RIGHT:
    case MOVE_WORD_RIGHT: {
        bool fromKeeps = !child || keepsCaret(child);
        // From the paragraph's offset 2 the child to the right is number 2 itself; from inside
        // child 2 it is number 3.
        int next = child ? index + 1 : index;
        if (next >= count) {
            if (child && !keepsCaret(child)) {
                position.setPosition(this, count);
                return true;
            }
            return continueInParent();
        }
        Element* target = childAt(next);
        if (!fromKeeps && !keepsCaret(target)) {
            position.setPosition(this, next);
        } else if (keepsCaret(target)) {
            // From the end of a text the caret steps over the first character of the next one.
            bool step = child && keepsCaret(child);
            position.setPosition(target, step ? std::min(1, endOffset(target)) : 0);
        } else {
            position.setPosition(target, 0);
        }
        return true;
    }
    case MOVE_UP:
    case MOVE_DOWN: {
        // The hint may be missing or lie outside the present lines, so it is checked and otherwise
        // replaced by the line of the child or offset.
        int from = position.hintA;
        if (from < 0 || from >= lineCount()) from = child ? lineIndexOfChild(index) : (index >= count ? lineCount() - 1 : lineIndexOfChild(index));
        int to = code == MOVE_UP ? from - 1 : from + 1;
        if (from < 0 || to < 0 || to >= lineCount()) return continueInParent();
        ElementPoint o = absoluteOrigin(*this);
        position.setFromPoint(position.column, o.y + lineAt(to)->y, false);
        return true;
    }
    default:
        return continueInParent();
    }
}

int ParagraphElement::markFromSelection(Selection& selection) {
    const ParagraphLines& lay = lines();
    if (enclosingCollapsedSection(*this)) return 0;
    if (lay.count() == 0) return BlockElement::markFromSelection(selection);
    ElementRect first, last;
    lay.at(0)->lineRect(first);
    lay.at(lay.count() - 1)->lineRect(last);
    ElementPoint topLeft{first.x, first.y};
    // The corner is the last unit inside: x 10 and width 100 give 109, and an empty line still
    // counts as 1 wide and high.
    ElementPoint bottomRight{last.x + std::max(last.width, 1) - 1, last.y + std::max(last.height, 1) - 1};
    return selection.classify(topLeft, bottomRight);
}

bool ParagraphElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return CompositeElement::mouseEvent(action, event);
}

bool ParagraphElement::mouseDown(const ElementMouseEvent& event) {
    if (event.clicks != 3) return false;
    ElementWindow* window = worksheetWindowOf(*this);
    ViewCaret* caret = window ? window->caret() : nullptr;
    Selection* selection = window ? window->selection() : nullptr;
    if (!caret || !selection) return true;
    // The selection is taken from the caret itself: anchor at 0, extent after the last child, then
    // the caret returns to 0. Each step reads where the caret stands, so the order matters.
    caret->setPosition(this, 0);
    selection->setAnchor(*caret);
    caret->setPosition(this, childCount());
    selection->extendTo(*caret);
    caret->setPosition(this, 0);
    selection->active = true;
    window->selectionActivated();
    caret->refreshWindow();
    return true;
}

// ---- walks --------------------------------------------------------------------------------------

void ParagraphElement::handleTask(WalkTask task, WalkControl& control) {
    // The record tasks come first. Tasks that return are finished here; those that fall out of the
    // switch go on to CompositeElement.
    if (takeRecordTask(*this, task, control)) return;
    switch (task) {
    case WalkTask::CollectBookmarks:
        bookmarkVisit(this, bookmark.text(), control);
        return;
    case WalkTask::ReplaceStyleIndex: {
        const StyleIndexChange* change = control.styleChange;
        if (!change || change->kind != 2 || change->oldIndex != styleIndex) return;
        styleIndex = static_cast<std::int16_t>(change->newIndex);
        ElementExtent ignored;
        layout(ignored);
        return;
    }
    case WalkTask::MarkUsedStyles:
        if (control.styleSet) control.styleSet->markParaStyleChainUsed(styleIndex);
        return;
    case WalkTask::RemapStyleIndex: {
        // Indices below FIRST_USER_INDEX stay as they are. An index mapped to itself asks for no
        // layout.
        if (styleIndex < StyleSet::FIRST_USER_INDEX) return;
        int mapped = paraStyleIndexMap.map(styleIndex);
        if (mapped == styleIndex) return;
        styleIndex = static_cast<std::int16_t>(mapped);
        markNeedsLayout(*this);
        return;
    }
    case WalkTask::Paginate:
        paginate(control);
        return;
    default:
        break;
    }
    CompositeElement::handleTask(task, control);
}

void ParagraphElement::caretArrived() {
    ElementWindow* window = worksheetWindowOf(*this);
    if (!window) return;
    ElementDocument* doc = document();
    // Character style -1: the paragraph style's own character part.
    if (WindowBars* bars = window->bars()) {
        bars->showStyles(doc ? doc->styleSet() : nullptr, styleIndex, -1);
        bars->showContextBar(kTextContextBar, this);
    }
    Element::caretArrived();
}

void ParagraphElement::paginate(WalkControl& control) {
    const ParagraphLines& lay = lines();
    control.requestStop(STOP_CHILDREN);   // the inline children have no lines of their own
    PageSink* pages = control.pages;
    // The walk's later pass is left out, so that the lines are not placed a second time; a
    // collapsed section puts nothing on the page.
    if (!pages || control.pass() == PASS_AFTER || enclosingCollapsedSection(*this)) return;
    ParaStyle fallback;
    if (styleOrDefaults(*this, fallback)->newPage == 1) pages->newPage();
    ElementPoint origin = absoluteOrigin(*this);
    for (int i = 0; i < lay.count(); ++i) {
        const ParagraphLine* line = lay.at(i);
        ExtentRecord box{line->x, line->y, line->width, line->height(), line->baseline()};
        // Pages break between lines, never inside one. A line too tall for a page moves to a new
        // one and is placed there all the same.
        if (!pages->fits(box, origin)) pages->newPage();
        pages->place(box, origin);
    }
}

// Document: the document base: views, layout hold, notices, caret movement.
#include "document/edit/Document.h"

#include <algorithm>
#include <cstring>

#include "document/tree/BlockElement.h"
#include "document/edit/BookmarkIndex.h"
#include "document/edit/EditRecord.h"
#include "document/tree/Element.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ParagraphLine.h"
#include "document/edit/UndoHistory.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"

DocumentOptions documentOptions;

namespace {

constexpr int FAR_AWAY = 0x40000000;

}  // namespace

Document::Document()
    : styleSet_(std::make_unique<StyleSet>()),
      bookmarks_(std::make_unique<BookmarkIndex>(this)),
      undoHistory_(std::make_unique<UndoHistory>(this)) {
    styleSet_->setOwner(this);
    undoHistory_->setLimit(documentOptions.undoBufferLength);
}

Document::~Document() {
    // A document deleted while views still show it (its owner deleted it directly): the views
    // let go of it, so that their destructors do not reach it.
    for (DocumentView* v : views_.views()) v->forgetDocument();
    views_.clear();
    displayTitle_.clear();
    // Groups of other documents linked to this history let go before anything is torn down.
    if (undoHistory_) undoHistory_->clear();
    root_.reset();
    styleSet_.reset();
    bookmarks_.reset();
    undoHistory_.reset();
}

void Document::setRoot(Element* root) {
    if (root_.get() == root) return;
    if (undoHistory_) undoHistory_->clear();   // its paths name places in the old tree
    root_.reset(root);
    if (root_) root_->setDocument(this);
    if (bookmarks_) bookmarks_->invalidate();
}

void Document::replaceStyleSet(std::unique_ptr<StyleSet> styles) {
    if (!styles) return;
    styleSet_ = std::move(styles);
    styleSet_->setOwner(this);
    stylesChanged();
    views_.paraStyleChanged(-1);
}

void Document::forgetElement(Element* element) {
    selection_.forget(element);
    views_.forgetElement(element);
}

// ---- the text export and the child windows' walks ---------------------------------------------

bool Document::exportText(KExportWriter& writer) {
    if (!root_) return false;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_AFTER;
    control.exportWriter = &writer;
    walkTask(*root_, WalkTask::ExportText, control);
    return true;
}

void Document::replaceStyleIndex(bool character, int oldIndex, int newIndex) {
    // Kind 1 names character styles, 2 paragraph styles.  (Without a subtree only marked
    // elements would be walked, and unmarked text would keep an index that names no style any
    // more.)
    walks_.replaceStyleIndex(oldIndex, newIndex, character ? 1 : 2, root_.get());
}

void Document::placeChildWindows() {
    if (!root_) return;
    WalkControl control;
    control.flags = WALK_BEFORE;
    walkNotice(*root_, ElementNotice::PlaceChildWindow, control);
}

void Document::repositionChildWindows() {
    if (!root_) return;
    WalkControl control;
    control.flags = WALK_BEFORE;
    walkNotice(*root_, ElementNotice::RepositionChildWindow, control);
}

// ---- caret and selection -----------------------------------------------------------------------

void Document::positionAtPoint(TextPosition& position, int x, int y) {
    if (auto* block = dynamic_cast<BlockElement*>(root_.get())) block->positionAtPoint(position, x, y);
}

bool Document::moveCaret(ViewCaret& caret, int code) { return moveCaret(static_cast<TextPosition&>(caret), code); }

bool Document::moveCaret(TextPosition& position, int code) {
    int x = 0, y = 0;
    switch (code) {
    case MOVE_PAGE_UP:
    case MOVE_PAGE_DOWN: {
        DocumentView* view = views_.active();
        int page = view ? view->geometry().availableHeight() : 0;
        const ElementRect& r = position.rectangle();
        x = r.x;
        y = r.y;
        ElementRect lineRect;
        bool hasLine = false;
        if (ParagraphLine* line = position.line()) {
            line->lineRect(lineRect);
            hasLine = true;
        }
        if (hasLine) y = lineRect.y;
        y += code == MOVE_PAGE_UP ? -page : page;
        if (hasLine) {
            int top = lineRect.y, height = lineRect.height;
            int step = int(page * 0.9);
            if (code == MOVE_PAGE_UP && y >= top) y = top - step - 1;
            if (code == MOVE_PAGE_DOWN && top + height >= y) y = step + top + height + 1;
        }
        break;
    }
    case MOVE_LINE_START:
    case MOVE_LINE_END: {
        const ElementRect& r = position.rectangle();
        y = r.y;
        ElementRect lineRect;
        if (ParagraphLine* line = position.line()) {
            line->lineRect(lineRect);
            y = lineRect.y;
        }
        x = code == MOVE_LINE_START ? 0 : FAR_AWAY;
        break;
    }
    case MOVE_DOCUMENT_START:
        break;
    case MOVE_DOCUMENT_END:
        x = y = FAR_AWAY;
        break;
    default:
        return false;
    }
    position.setFromPoint(x, y, false);
    return true;
}

Element* Document::elementAtPoint(int x, int y, ElementPoint& origin) const {
    origin = {0, 0};
    if (!root_) return nullptr;
    return root_->elementAtPoint(x, y, origin);
}

// ---- views and layout -----------------------------------------------------------------------

namespace {
// Flags every element for layout and, with `styles`, tells each one after its children that the
// styles changed, as a walk after the children would: a new view costs one pass over a long
// worksheet's elements, not two.
//
// A folded element's children are not made for this: they are made flagged for layout and with
// no style looked up yet.
void invalidateLayout(Element* e, WalkControl* styles) {
    e->flags |= ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;
    const int n = (e->flags & ELEMENT_FOLDED) ? 0 : e->childCount();
    for (int i = 0; i < n; ++i)
        if (Element* c = e->childAt(i)) invalidateLayout(c, styles);
    if (styles) {
        styles->storePass(n < 0 ? PASS_LEAF : PASS_AFTER);
        e->handleNotice(ElementNotice::StylesChanged, *styles);
    }
}
}  // namespace

void Document::setActiveView(DocumentView* view, int, ElementExtent* extentOut) {
    const bool viewChanged = view != views_.active();
    if (viewChanged) {
        if (styleSet_) styleSet_->invalidateResolved();
        views_.setActive(view);
    }
    if (!root_) return;
    WalkControl styles;
    styles.flags = WALK_AFTER;
    {
        ElementOperationScope scope;   // as in a walk: an element deleted meanwhile waits
        invalidateLayout(root_.get(), viewChanged ? &styles : nullptr);
    }
    ElementExtent extent;
    root_->layout(extent);
    if (extentOut) *extentOut = extent;
}

void Document::layoutForView(DocumentView* view, const ElementRect& area) {
    if (!view || view != views_.active() || !root_) return;
    view->pushPen(0, 5, 0, 1, false);
    if (auto* block = dynamic_cast<BlockElement*>(root_.get())) block->draw(0, 0, area);
    view->popPen();
}

void Document::zoomChanged(int oldNumerator, int oldDenominator, int newNumerator, int newDenominator) {
    if (!root_) return;
    ZoomChange change{oldNumerator, oldDenominator, newNumerator, newDenominator};
    WalkControl control;
    control.flags = WALK_BEFORE;
    control.zoom = &change;
    walkNotice(*root_, ElementNotice::ZoomChanged, control);
}

void Document::setDisplayTitle(const char* text) {
    displayTitle_ = text ? text : "";
    views_.setTitle(displayTitle_.c_str());
}

void Document::addView(DocumentView* view) {
    // A view registers itself at construction; a second registration changes nothing.
    views_.add(view);
}

bool Document::removeView(DocumentView* view) {
    if (!views_.remove(view)) return true;   // not one of ours: nothing changes
    if (view && view->document_ == this) view->forgetDocument();
    // The window of the view goes with it: no undo group may keep reaching it.
    if (view) {
        UndoHistory::unlinkWindow(view->worksheetWindow());
        UndoHistory::unlinkWindow(view->docWindow());
    }
    if (views_.count() == 0) {
        delete this;
        return false;
    }
    return true;
}

void Document::stylesChanged() {
    notifyStylesChanged();
    if (styleSet_) styleSet_->invalidateResolved();
}

void Document::notifyStylesChanged(Element* subtree) {
    Element* start = subtree ? subtree : root_.get();
    if (!start) return;
    WalkControl control;
    control.flags = WALK_AFTER;
    walkNotice(*start, ElementNotice::StylesChanged, control);
}

void Document::holdLayout() { ++layoutHold_; }

void Document::releaseLayout() {
    if (layoutHold_ <= 0) return;   // unmatched release: ignored
    if (--layoutHold_ == 0) relayout();
}

void Document::relayout() {
    ++relayoutCount_;
    if (!root_) return;
    ElementExtent extent;
    root_->layout(extent);
}

bool Document::hasOpenUndoGroup() const { return undoHistory_ && undoHistory_->currentGroup(); }

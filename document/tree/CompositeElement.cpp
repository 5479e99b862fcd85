// CompositeElement: child slots, insertion and removal, measure, stacking, lazy layout, hit
// tests and the block line's caret moves.
#include "document/tree/CompositeElement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ParagraphLine.h"
#include "document/tree/Selection.h"
#include "document/tree/TreeRecording.h"
#include "document/tree/ViewCaret.h"
#include "util/mem.h"

namespace {

constexpr int FAR_RIGHT = 0x40000000;

BlockElement* asBlock(Element* e) { return dynamic_cast<BlockElement*>(e); }

constexpr std::uint32_t kLayoutFlags = ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;

// The guess for a child never laid out when no child was laid out yet to take a mean from: a
// line of 12-point text on the view.
constexpr int kGuessPoints = 12;

// The part of the document worth laying out at once for the view, in document units: a
// worksheet window's view shows a part of a long worksheet at a time, and lays out what it
// shows, widened by its height above and below so that the next scroll step finds its groups
// laid out.  Other views (printing, exports, tests' views) lay out everything: false.
bool layoutBandOf(const DocumentView* view, ElementRect& band) {
    if (!view || !view->isWorksheetWindowView()) return false;
    if (view->geometry().viewWidth() <= 0 || view->geometry().viewHeight() <= 0) return false;
    ElementPoint top;
    view->geometry().windowToDocument({0, 0}, top);
    const long long h = view->geometry().viewHeight();
    const long long from = std::max<long long>(top.y - h, INT32_MIN);
    const long long to = std::min<long long>(top.y + 2 * h, INT32_MAX);
    band = {0, int(from), view->geometry().viewWidth(), int(to - from)};
    return true;
}

// Sets a flag for a scope and puts back what it was.
struct FlagScope {
    bool& flag;
    bool was;
    explicit FlagScope(bool& f) : flag(f), was(f) { flag = true; }
    ~FlagScope() { flag = was; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
};

// Measures any child: block elements through measure, others through their layout.
void measureChild(Element* child, ElementExtent& out, int width) {
    if (BlockElement* block = asBlock(child)) {
        block->measure(out, width);
    } else {
        child->layout(out);
    }
}

}  // namespace

CompositeElement::CompositeElement(const CompositeElement& other) : BlockElement(other) {}

CompositeElement::~CompositeElement() { deleteAllChildren(); }

bool CompositeElement::layoutLive() {
    ElementDocument* doc = document();
    return doc && doc->activeView() && !doc->layoutHeld();
}

void CompositeElement::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) BlockElement::handleTask(task, control);
}

void CompositeElement::writeElement(WalkControl& control) {
    if ((control.flags & WALK_MARKED_ONLY) && mark != 1) return;
    if (control.pass() == PASS_BEFORE) writeRecordHead(*this, control);
    else if (control.pass() == PASS_AFTER) writeRecordTail(control);
}

// ---- child access -------------------------------------------------------------------------

Element* CompositeElement::childAt(int index) const {
    unfold();
    return index >= 0 && index < count_ ? slots_[index].child : nullptr;
}

int CompositeElement::indexOfChild(const Element* child) const {
    unfold();
    if (!child || count_ == 0) return -1;
    // Callers mostly ask about children near the last answer (origins, marks, navigation, the
    // groups an execution goes through while the visible ones are laid out): the search goes
    // outward from it, so that a near child is found at once in a section of any length, and
    // every slot is still looked at once at most.
    const int start = std::clamp(lastIndex_, 0, count_ - 1);
    for (int d = 0; start - d >= 0 || start + d < count_; ++d) {
        const int above = start + d, below = start - d;
        if (above < count_ && slots_[above].child == child) return lastIndex_ = above;
        if (d > 0 && below >= 0 && slots_[below].child == child) return lastIndex_ = below;
    }
    return -1;
}

Element* CompositeElement::childAfterIndex(int index) const {
    unfold();
    return index + 1 < count_ && index + 1 >= 0 ? slots_[index + 1].child : nullptr;
}

Element* CompositeElement::childBeforeIndex(int index) const {
    unfold();
    return index != 0 && index - 1 < count_ && index - 1 >= 0 ? slots_[index - 1].child : nullptr;
}

Element* CompositeElement::nextChild(const Element* child) const {
    unfold();
    int i = indexOfChild(child);
    return i < 0 ? nullptr : childAfterIndex(i);
}

Element* CompositeElement::previousChild(const Element* child) const {
    unfold();
    int i = indexOfChild(child);
    return i < 0 ? nullptr : childBeforeIndex(i);
}

int CompositeElement::childOffset(const Element* child, ElementPoint& out) const {
    unfold();
    int i = indexOfChild(child);
    const int at = i >= 0 ? i : 0;
    out = at < count_ ? ElementPoint{slots_[at].x, slotY(at)} : ElementPoint{0, 0};
    return i;
}

// ---- insertion and removal ------------------------------------------------------------------

// Doubling from one entry up to SLOT_GROWTH, steps of SLOT_GROWTH while the array is short,
// then doubling again from kSlotDoublingFrom entries on.  Most composites hold one or two
// children (a group its input paragraph, a paragraph its input): a first array of SLOT_GROWTH
// slots would cost each of them 512 bytes for one child.  A fixed step for long arrays made
// reading a section of n children cost n^2 / 32 slot copies (a 50 MB worksheet's 800,000
// groups: hours).
constexpr int kSlotDoublingFrom = 10 * CompositeElement::SLOT_GROWTH;
static_assert(std::is_trivially_copyable_v<ChildSlot> && sizeof(ChildSlot) == 24,
              "slots are moved by realloc and kept to three words");

void CompositeElement::growSlots() {
    int newCapacity = capacity_ < SLOT_GROWTH        ? std::max(1, 2 * capacity_)
                      : capacity_ < kSlotDoublingFrom ? capacity_ + SLOT_GROWTH
                                                      : 2 * capacity_;
    // Reallocated, not copied into a new array beside the old one: a long array is moved by
    // remapping its pages, and the new room stays untouched until slots fill it.
    void* grown = std::realloc(slots_, sizeof(ChildSlot) * std::size_t(newCapacity));
    if (!grown) mem_new_handler();   // as a failed operator new: raises the out-of-memory error
    slots_ = static_cast<ChildSlot*>(grown);
    capacity_ = newCapacity;
}

bool CompositeElement::insertChild(Element* child, Element* reference, int mode) {
    unfold();
    if (!child || child == this || child->parent() || contains(*child, this)) return false;
    int index = count_;
    if (reference) {
        int r = indexOfChild(reference);
        if (r < 0) return false;   // a reference that is not a child is refused
        index = r + (mode == kInsertAfter ? 1 : 0);
    }
    if (memo_) memo_->settle(slots_, count_);   // the slots below the new one move down an index
    if (count_ == capacity_) growSlots();
    child->setParent(this);
    forgetMarkedChildren();   // the indices below the new slot move
    int y = height;
    if (index < count_) {
        std::copy_backward(slots_ + index, slots_ + count_, slots_ + count_ + 1);
        y = slots_[index + 1].y;
    } else {
        index = count_;
    }
    ++count_;
    slots_[index] = ChildSlot{child, indent_, y, 0, 0};
    // A composite that waits for its own layout (a group not laid out yet, below the part of a
    // long worksheet on screen) does not know its width: the child waits with it and is laid
    // out by that layout, at the width it then has.
    if (layoutLive() && !(flags & ELEMENT_NEEDS_LAYOUT)) {
        ElementExtent e;
        child->flags |= ELEMENT_NEEDS_LAYOUT;
        measureChild(child, e, availableWidth_);
        childResized(child, indent_, y, e.width, e.height);
    } else {
        markNeedsLayout(*child);
        flags |= ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;
    }
    recordInsertion(this, child);   // undo removes it again, redo puts a copy back
    return true;
}

void CompositeElement::appendUnfolded(Element* child) {
    if (count_ == capacity_) growSlots();
    child->setParent(this);
    child->flags |= ELEMENT_NEEDS_LAYOUT;
    slots_[count_] = ChildSlot{child, indent_, height, 0, 0};
    ++count_;
    flags |= ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;
}

CompositeElement::Lend::Lend(CompositeElement* element, void (*deleteMade)(Element*)) : deleteMade_(deleteMade) {
    if (!element || !(element->flags & ELEMENT_FOLDED)) return;
    lender_ = element;
    flagsBefore_ = element->flags;
    element->unfoldChildren();
}

CompositeElement::Lend::~Lend() {
    CompositeElement* e = lender_;
    if (!e || (e->flags & ELEMENT_FOLDED)) return;   // the walk's visitor folded it itself
    std::vector<Element*> made;
    made.reserve(std::size_t(e->count_));
    for (int i = 0; i < e->count_; ++i) made.push_back(e->slots_[i].child);
    if (!e->refoldChildren()) return;
    // Straight out of the slots: the made children were never anyone else's to be told of.
    e->forgetMarkedChildren();
    if (e->memo_) e->memo_->dropShift();
    for (Element* child : made)
        if (child) child->setParent(nullptr);
    e->count_ = 0;
    std::free(e->slots_);
    e->slots_ = nullptr;
    e->capacity_ = 0;
    e->flags = flagsBefore_;
    for (Element* child : made)
        if (child) deleteMade_(child);
}

void CompositeElement::removeSlot(int index) {
    unfold();
    if (index < 0 || index >= count_) return;
    Element* child = slots_[index].child;
    recordRemoval(this, child);   // while the child still stands at its index
    forgetMarkedChildren();
    if (memo_) memo_->settle(slots_, count_);   // the slots below move up an index
    child->setParent(nullptr);
    std::copy(slots_ + index + 1, slots_ + count_, slots_ + index);
    --count_;
}

bool CompositeElement::removeChildAt(int index) {
    unfold();
    Element* child = childAt(index);
    if (!child || child->elementKind() == KIND_PLACEHOLDER) return false;
    if (layoutLive()) {
        childResized(child, 0, 0, 0, 0);
    } else {
        markNeedsLayout(*this);
    }
    removeSlot(index);
    return true;
}

void CompositeElement::destroyChild(Element* child) {
    unfold();
    // An emptied composite removes itself from its parent below; its deletion (and that of
    // the child) waits until this operation and any walk over it have returned.
    ElementOperationScope scope;
    int index = indexOfChild(child);
    if (index < 0 || child->elementKind() == KIND_PLACEHOLDER) return;
    if (layoutLive()) {
        childResized(child, 0, 0, 0, 0);
    } else {
        markNeedsLayout(*this);
    }
    removeSlot(index);
    destroyElement(child);
    if (count_ == 0 && mark == 0 && parent_) parent_->destroyChild(this);
}

bool CompositeElement::replaceChild(Element* oldChild, Element* newChild) {
    unfold();
    int index = indexOfChild(oldChild);
    if (index < 0 || !newChild || newChild == oldChild || newChild->parent() || newChild == this ||
        contains(*newChild, this))
        return false;
    recordReplacement(this, oldChild, newChild, [&] {
        newChild->setParent(this);
        oldChild->setParent(nullptr);
        slots_[index].child = newChild;
        markNeedsLayout(*newChild);
    });
    return true;
}

int CompositeElement::moveAllChildrenTo(Element* target, Element* reference) {
    unfold();
    if (!target || target == this) return 0;
    ElementOperationScope scope;
    int moved = 0;
    int index = 0;
    while (index < count_) {
        Element* child = slots_[index].child;
        if (!removeChildAt(index)) {   // the placeholder stays where it is
            ++index;
            continue;
        }
        if (target->insertChild(child, reference, kInsertAfter)) {
            reference = child;
            ++moved;
        } else {
            // Refused by the target: back into its old place, so that nothing is lost.
            if (!insertChild(child, childAt(index), kInsertBefore)) destroyElement(child);
            ++index;
        }
    }
    return moved;
}

void CompositeElement::deleteAllChildren() {
    unfold();
    forgetMarkedChildren();
    if (memo_) memo_->dropShift();
    for (int i = 0; i < count_; ++i) {
        Element* child = slots_[i].child;
        slots_[i].child = nullptr;
        if (child) {
            child->setParent(nullptr);
            destroyElement(child);
        }
    }
    count_ = 0;
    std::free(slots_);
    slots_ = nullptr;
    capacity_ = 0;
}

Element* CompositeElement::extractSoleDescendant() {
    unfold();
    Element* e = this;
    while (e->childCount() == 1) e = e->childAt(0);
    if (!e->traits().flowsInline && e->childCount() <= 0) return nullptr;
    if (count_ != 1) return this;
    Element* p = e->parent();
    if (!p || !p->removeChildAt(p->indexOfChild(e))) return nullptr;
    return e;
}

// ---- geometry ----------------------------------------------------------------------------------

void CompositeElement::stackChildren() {
    unfold();
    if (memo_) memo_->dropShift();   // every y is written below
    width = 0;
    height = 0;
    for (int i = 0; i < count_; ++i) {
        ChildSlot* s = &slots_[i];
        s->x = indent_;
        s->y = height;
        width = std::max(width, indent_ + s->width);
        height = std::max(height, s->y + s->height);
    }
}

void CompositeElement::measure(ElementExtent& out, int givenWidth) {
    unfold();
    if (flags & ELEMENT_NEEDS_LAYOUT) {
        width = 0;
        height = 0;
        availableWidth_ = givenWidth - indent_;
        for (int i = 0; i < count_; ++i) {
            ElementExtent e;
            measureChild(slots_[i].child, e, availableWidth_);
            slots_[i].width = e.width;
            slots_[i].height = e.height;
        }
        stackChildren();
        flags &= ~(ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT);
        if (memo_) memo_->marked.clear();
        markedKnown_ = true;
    }
    out = {width, height};
}

void CompositeElement::reportSizeChange(int oldWidth, int oldHeight) {
    if (parent_) {
        if (BlockElement* p = asBlock(parent_)) {
            ElementPoint o;
            p->childOffset(this, o);
            p->childResized(this, o.x, o.y, width, height);
        }
        return;
    }
    if (DocumentView* view = activeViewOf(*this))
        view->extentChanged(width - oldWidth, height - oldHeight, absoluteOrigin(*this));
}

void CompositeElement::childNeedsLayout(Element* child) {
    // Only worth keeping while this element will not lay out every child anyway.
    if (markedKnown_ && !(flags & ELEMENT_NEEDS_LAYOUT) &&
        (!memo_ || memo_->marked.empty() || memo_->marked.back().child != child)) {
        int index = indexOfChild(child);
        if (index < 0 || (memo_ && memo_->marked.size() >= kMaxMarkedChildren)) forgetMarkedChildren();
        else memo().marked.push_back({child, index});
    }
    flags |= ELEMENT_CHILD_NEEDS_LAYOUT;
}

void CompositeElement::shiftSlotsFrom(int index, int d) {
    if (d == 0 || index >= count_) return;
    if (!memo_ && count_ - index <= kDirectShift) {
        // A short composite (a group, most of all) without a memo: no shift is pending, and
        // writing the few slots costs less than a memo for every group laid out.
        for (int i = index; i < count_; ++i) slots_[i].y += d;
        return;
    }
    memo().shift(slots_, count_, index, d);
}

void CompositeElement::LayoutMemo::shift(ChildSlot* slots, int count, int index, int d) {
    if (shiftBy == 0 || shiftFrom >= count) {
        shiftFrom = index;
        shiftBy = d;
    } else if (index < shiftFrom) {
        // The slots between move by d alone; those from the pending start by both.
        for (int i = index; i < shiftFrom; ++i) slots[i].y += d;
        shiftBy += d;
    } else {
        // The slots between take the pending shift; the rest moves by both from `index` on.
        for (int i = shiftFrom; i < index; ++i) slots[i].y += shiftBy;
        shiftFrom = index;
        shiftBy += d;
    }
    if (shiftBy == 0) shiftFrom = kNoShift;
}

void CompositeElement::LayoutMemo::settle(ChildSlot* slots, int count) {
    if (shiftBy != 0)
        for (int i = shiftFrom; i < count; ++i) slots[i].y += shiftBy;
    dropShift();
}

int CompositeElement::slotsRight() const {
    int right = 0;
    for (int i = 0; i < count_; ++i) right = std::max(right, slots_[i].x + slots_[i].width);
    return right;
}

void CompositeElement::layOutChild(int i, bool needs, int& changedFrom, int& right, bool& widthRescan) {
    Element* child = slots_[i].child;
    if (slots_[i].estimated || !(child->flags & kLayoutFlags)) return;
    ElementExtent e;
    child->layout(e);
    ChildSlot* s = &slots_[i];   // the child's layout may have reported into the slots
    if (!needs && e.height != s->height) {
        shiftSlotsFrom(i + 1, e.height - s->height);
        if (changedFrom < 0 || slotY(i) < changedFrom) changedFrom = slotY(i);
    }
    // The widest right edge follows the child: it grows with it, and only a child that stood
    // at the edge and shrank asks for the slots to be measured again.
    if (s->x + e.width >= right) right = s->x + e.width;
    else if (s->x + s->width >= right) widthRescan = true;
    s->width = e.width;
    s->height = e.height;
    if (forcesRelayout()) flags |= ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;
}

void CompositeElement::layout(ElementExtent& area) {
    unfold();
    if (!layoutLive()) {
        markNeedsLayout(*this);
        area = {width, height};
        return;
    }
    FlagScope running(layingOut_);
    bool needs = (flags & ELEMENT_NEEDS_LAYOUT) != 0;
    if (needs) {
        computeIndent();
        if (parent_) {
            BlockElement* p = asBlock(parent_);
            availableWidth_ = (p ? p->availableWidth() : 0) - indent_;
        } else if (DocumentView* view = activeViewOf(*this)) {
            availableWidth_ = view->geometry().availableWidth();
        }
    }
    // Top of the first child whose height changed (-1: none); what lies below it moved.
    int changedFrom = -1;
    int right = width;
    bool widthRescan = false;
    // The marked children, when all of them are known and still at their indices; else
    // every slot is looked at.  Children marked while others are laid out join the list.
    bool visited = false;
    if (!needs && markedKnown_) {
        std::vector<MarkedChild> list;
        while (markedKnown_ && memo_ && !memo_->marked.empty()) {
            list.swap(memo_->marked);
            memo_->marked.clear();
            std::sort(list.begin(), list.end(),
                      [](const MarkedChild& a, const MarkedChild& b) { return a.index < b.index; });
            bool valid = true;
            for (const MarkedChild& m : list)
                if (m.index >= count_ || slots_[m.index].child != m.child) valid = false;
            if (!valid) {
                markedKnown_ = false;
                break;
            }
            for (const MarkedChild& m : list)
                if (m.index < count_ && slots_[m.index].child == m.child)
                    layOutChild(m.index, needs, changedFrom, right, widthRescan);
            list.clear();
        }
        visited = markedKnown_;
    }
    // A child that asked for this element's whole layout stops the marking: the rest of the
    // children are looked at as before.
    ElementRect band;
    DocumentView* bandView = needs && !parent_ ? activeViewOf(*this) : nullptr;
    if (layoutBandOf(bandView, band)) {
        layOutBand(band, changedFrom, right, widthRescan);
        memo().heightsView = bandView;
    } else if (!visited || (flags & ELEMENT_NEEDS_LAYOUT)) {
        if (needs && memo_) memo_->heightsView = nullptr;   // the heights below are this layout's, for no band
        for (int i = 0; i < count_; ++i) {
            if (needs) slots_[i].estimated = false;   // a whole layout lays out every child
            layOutChild(i, needs, changedFrom, right, widthRescan);
        }
    }
    if (needs || (flags & ELEMENT_NEEDS_LAYOUT)) {
        int oldWidth = width, oldHeight = height;
        stackChildren();
        if ((oldWidth != width || oldHeight != height) && ancestorsClean(*this) &&
            !enclosingCollapsedSection(*this)) {
            reportSizeChange(oldWidth, oldHeight);
            if (DocumentView* view = activeViewOf(*this)) {
                ElementPoint o = absoluteOrigin(*this);
                view->redraw({o.x, o.y, std::max(width, oldWidth), std::max(height, oldHeight)});
            }
        }
    } else {
        // Only children changed: their new heights were shifted in above; the extent follows.
        // The children stand one below the other, so the last one's bottom is the height.
        int w = widthRescan ? slotsRight() : right;
        int h = count_ > 0 ? slotY(count_ - 1) + slots_[count_ - 1].height : 0;
        // The children laid out above could not redraw themselves (this element was still
        // dirty): what moved or grew, from the first changed child down, is drawn again.
        if (changedFrom >= 0 && ancestorsClean(*this) && !enclosingCollapsedSection(*this))
            if (DocumentView* view = activeViewOf(*this)) {
                ElementPoint o = absoluteOrigin(*this);
                view->redraw({o.x, o.y + changedFrom, std::max(w, width), std::max(h, height) - changedFrom});
            }
        width = w;
        height = h;
    }
    flags &= ~(ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT);
    if (memo_) memo_->marked.clear();
    markedKnown_ = true;
    area = {width, height};
}

void CompositeElement::layOutBand(const ElementRect& band, int& changedFrom, int& right, bool& widthRescan) {
    DocumentView* view = activeViewOf(*this);
    const bool ownHeights = (memo_ ? memo_->heightsView : nullptr) == view;
    const int fallback = view ? std::max(view->fontHeightFor(kGuessPoints), 1) : 1;
    long long laidHeights = 0;
    int laid = 0;
    int y = 0;
    for (int i = 0; i < count_; ++i) {
        ChildSlot* s = &slots_[i];
        if (!(s->child->flags & kLayoutFlags)) {   // laid out already: its height is real
            s->estimated = false;
            y += s->height;
            continue;
        }
        const int mean = laid > 0 ? int(laidHeights / laid) : fallback;
        const int guess = ownHeights && s->height > 0 ? s->height : mean;
        if (y + guess >= band.y && y < band.bottom()) {
            s->estimated = false;
            layOutChild(i, true, changedFrom, right, widthRescan);
            s = &slots_[i];   // a pointer into the slots lasts until the next insertion
            laidHeights += s->height;
            ++laid;
        } else {
            s->estimated = true;
            s->height = guess;
            if (!ownHeights) s->width = 0;   // another view's width (a print view's twips) says nothing here
        }
        y += s->height;
    }
}

bool CompositeElement::layOutDeferredChild(int index) {
    unfold();
    if (index < 0 || index >= count_ || !slots_[index].estimated || layingOut_ || !layoutLive()) return false;
    ChildSlot* s = &slots_[index];
    s->estimated = false;
    Element* child = s->child;
    ElementExtent e;
    {
        FlagScope running(layingOut_);   // a deferred sibling asked for inside waits
        child->layout(e);
    }
    s = &slots_[index];
    if (flags & ELEMENT_NEEDS_LAYOUT) {
        // This element stacks its slots again at its own layout: the size is all it needs.
        s->width = e.width;
        s->height = e.height;
    } else {
        // The child may have reported its size already (then nothing changes here).
        childResized(child, s->x, slotY(index), e.width, e.height);
    }
    return true;
}

void layOutDeferredPath(Element* element) {
    if (!element) return;
    Element* step = element;
    Element* root = element->parent();
    if (!root) return;
    while (root->parent()) step = root, root = root->parent();
    // Only dirty children can be deferred: a clean one answers without a search.
    if (!(step->flags & kLayoutFlags)) return;
    if (auto* composite = dynamic_cast<CompositeElement*>(root)) composite->layOutDeferredChild(composite->indexOfChild(step));
}

void CompositeElement::childResized(Element* child, int, int, int newWidth, int newHeight) {
    unfold();
    if (flags & ELEMENT_NEEDS_LAYOUT) return;
    int index = indexOfChild(child);
    if (index < 0) return;
    ChildSlot* s = &slots_[index];
    // A deferred child that is still dirty has no size to report yet; one that was laid out
    // by someone else has, and its slot holds a real height from now on.
    if (s->estimated) {
        if (child->flags & kLayoutFlags) return;
        s->estimated = false;
    }
    int oldWidth = width, oldHeight = height;
    bool widthChanged = s->width != newWidth;
    const int oldChildWidth = s->width;
    int d = newHeight - s->height;
    s->width = newWidth;
    s->height = newHeight;
    if (widthChanged) {
        // Only a child that stood at the right edge and shrank asks for all slots again.
        if (s->x + newWidth >= width) width = s->x + newWidth;
        else if (s->x + oldChildWidth >= width) width = slotsRight();
    }
    if (d != 0) {
        shiftSlotsFrom(index + 1, d);
        height += d;
        // The child cannot redraw what moved below it: from its top down is drawn again.
        if (ancestorsClean(*this) && !enclosingCollapsedSection(*this))
            if (DocumentView* view = activeViewOf(*this)) {
                ElementPoint o = absoluteOrigin(*this);
                const int top = slotY(index);
                view->redraw({o.x, o.y + top, std::max(width, oldWidth), std::max(height, oldHeight) - top});
            }
    }
    if (width == oldWidth && height == oldHeight) return;
    reportSizeChange(oldWidth, oldHeight);
}

void CompositeElement::showChild(Element* child, ElementRect rect) {
    unfold();
    int index = indexOfChild(child);
    if (index < 0) return;
    layOutDeferredChild(index);
    const ChildSlot* s = &slots_[index];
    if (rect.width == 0 && rect.height == 0) rect = {0, 0, s->width, s->height};
    rect.x += s->x;
    rect.y += slotY(index);
    if (BlockElement* p = asBlock(parent_)) {
        p->showChild(this, rect);
    } else if (!parent_) {
        if (ElementWindow* window = worksheetWindowOf(*this)) window->scrollIntoView(rect);
    }
}

// ---- drawing and hit tests -------------------------------------------------------------------

int CompositeElement::firstSlotFrom(int top) const {
    // The slots are stacked: those before the last one starting at or above `top` end above it.
    int lo = 0, hi = count_ - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if (slotY(mid) <= top) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

void CompositeElement::draw(int x, int y, const ElementRect& clip) {
    unfold();
    // From the first slot at the clip's top: drawing the end of a long worksheet does not
    // visit every group above it.
    for (int i = count_ > 0 ? firstSlotFrom(clip.y - y) : 0; i < count_; ++i) {
        const ChildSlot* s = &slots_[i];
        if (s->height == 0 && !s->estimated) continue;
        int top = y + slotY(i);
        if (top >= clip.bottom()) break;
        if (top + s->height <= clip.y) continue;
        // A deferred child coming into view is laid out first; what lies below it moves.
        if (s->estimated) {
            if (!layOutDeferredChild(i)) continue;
            s = &slots_[i];
            if (s->height == 0 || top + s->height <= clip.y) continue;
        }
        if (BlockElement* b = asBlock(s->child)) b->draw(x + s->x, top, clip);
    }
}

int CompositeElement::childSlotAtPoint(int x, int y, ElementPoint& relative) const {
    unfold();
    if (count_ == 0) return -1;
    // The slots are stacked, so their y grow with the index: the last slot whose y is at or
    // above the point, found by bisection; slot 0 for a point above the second slot.
    const int lo = firstSlotFrom(y);
    const ChildSlot* s = &slots_[lo];
    relative = {x - s->x, y - slotY(lo)};
    if (relative.y > s->height - 1) relative.y = s->height - 1;
    if (relative.y < 0) relative.y = 0;
    if (relative.x < 0) relative.x = 0;
    return lo;
}

int CompositeElement::layOutDeferredSlotAtPoint(int x, int y, ElementPoint& relative) {
    int index = childSlotAtPoint(x, y, relative);
    // Each pass lays out one more slot, so this ends; a slot laid out may move the point
    // into the next one.
    while (index >= 0 && layOutDeferredChild(index)) index = childSlotAtPoint(x, y, relative);
    return index;
}

Element* CompositeElement::elementAtPoint(int x, int y, ElementPoint& origin) {
    unfold();
    if (x < indent_ || count_ == 0) return this;
    ElementPoint rel;
    int index = layOutDeferredSlotAtPoint(x, y, rel);
    const ChildSlot* s = &slots_[index];
    origin.x += s->x;
    origin.y += slotY(index);
    Element* hit = s->child->elementAtPoint(rel.x, rel.y, origin);
    return hit ? hit : s->child;
}

void CompositeElement::positionAtPoint(TextPosition& position, int x, int y) {
    unfold();
    if (count_ == 0) {
        position.setPosition(this, 0);
        locatePosition(position);
        return;
    }
    ElementPoint rel;
    int index = layOutDeferredSlotAtPoint(x, y, rel);
    Element* child = slots_[index].child;
    if (BlockElement* b = asBlock(child)) {
        b->positionAtPoint(position, rel.x, rel.y);
        return;
    }
    position.setPosition(child, 0);
    child->locatePosition(position);
}

void CompositeElement::locatePosition(TextPosition& position) {
    unfold();
    ElementPoint o = absoluteOrigin(*this);
    position.rect = {o.x, o.y, 2, 12};
    position.ownCaret = false;
    position.hintA = 0;
    position.hintB = 0;
    position.extra = 0;
}

bool CompositeElement::movePosition(TextPosition& position, int code, Element* child, int index) {
    unfold();
    if (child && index < 0) index = indexOfChild(child);
    if (!child) index = -1;
    ElementPoint origin = absoluteOrigin(*this);
    switch (code) {
    case MOVE_LEFT:
    case MOVE_WORD_LEFT:
    case MOVE_BACK_FOR_DELETE:
        if (child && index == 0) {
            if (parent_) {
                position.setPosition(this, 0);
            } else if (ElementDocument* doc = document()) {
                doc->beep();
            }
            return true;
        }
        if (child && index > 0) {
            // The child before is laid out first: the point is its last row, not a guess's.
            layOutDeferredChild(index - 1);
            position.setFromPoint(FAR_RIGHT, origin.y + slotY(index) - 1, false);
            return true;
        }
        break;
    case MOVE_RIGHT:
    case MOVE_WORD_RIGHT:
        if (child && index >= 0 && index < count_ - 1) {
            position.setFromPoint(0, origin.y + slotY(index) + slots_[index].height, false);
            return true;
        }
        if (!child && count_ > 0) {
            position.setFromPoint(origin.x + slots_[0].x, origin.y + slotY(0), false);
            return true;
        }
        break;
    case MOVE_UP:
        if (child && index >= 1 && index - 1 < count_) {
            layOutDeferredChild(index - 1);
            const ChildSlot* s = &slots_[index - 1];
            position.setFromPoint(position.column, origin.y + slotY(index - 1) + std::max(s->height, 1) - 1, false);
            return true;
        }
        break;
    case MOVE_DOWN: {
        int target = child ? index + 1 : 1;
        if (target >= 0 && target < count_) {
            position.setFromPoint(position.column, origin.y + slotY(target), false);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return parent_ ? parent_->movePosition(position, code, this, -1) : false;
}

ParagraphLine* CompositeElement::lineAtPosition(TextPosition& position) {
    unfold();
    Element* e = childAt(position.offset());
    while (e && e->elementKind() != KIND_PARAGRAPH) e = e->childCount() > 0 ? e->childAt(0) : nullptr;
    auto* block = dynamic_cast<BlockElement*>(e);
    return block ? block->lineAt(0) : nullptr;
}

bool CompositeElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    unfold();
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return BlockElement::mouseEvent(action, event);
}

bool CompositeElement::mouseDown(const ElementMouseEvent& event) {
    if (event.clicks != 2) return false;
    ElementWindow* window = worksheetWindowOf(*this);
    ViewCaret* caret = window ? window->caret() : nullptr;
    Selection* selection = window ? window->selection() : nullptr;
    if (!caret || !selection) return true;
    caret->setPosition(this, 0);
    selection->setAnchor(*caret);
    caret->moveToEnd();
    selection->extendTo(*caret);
    caret->setPosition(this, 0);
    selection->active = true;
    window->selectionActivated();
    caret->refreshWindow();
    return true;
}

// Caret positions: the handle, the bases, ordering and movement.
#include "document/tree/CaretPosition.h"

#include "document/tree/Element.h"
#include "document/tree/ElementTree.h"
#include "document/tree/PositionPath.h"

// ---- CaretHandle ---------------------------------------------------------------------------------

CaretHandle::CaretHandle(const CaretHandle& other) : holder_(other.holder_) {
    // A copy shares the holder and so the same position object: moving the caret through one
    // handle shows in the other.
    if (holder_) ++holder_->count;
}

CaretHandle& CaretHandle::operator=(const CaretHandle& other) {
    // Take the new reference before letting go of the old one: both may be the same holder.
    Holder* old = holder_;
    // Self-assignment with count 1 goes up to 2 here and back to 1 below, so nothing is deleted.
    holder_ = other.holder_;
    if (holder_) ++holder_->count;
    if (old && --old->count == 0) {
        delete old->position;
        delete old;
    }
    return *this;
}

CaretHandle::~CaretHandle() { release(); }

void CaretHandle::release() {
    Holder* old = holder_;
    // Cleared before the count is looked at, so a second release on the same handle does nothing.
    holder_ = nullptr;
    if (old && --old->count == 0) {
        delete old->position;
        delete old;
    }
}

// The handles sharing the new holder own the position, and the last one to go deletes it. It must
// not be the position this handle already holds, since release may delete that one before it is
// stored again.
void CaretHandle::put(CaretPosition* position) {
    release();
    holder_ = new Holder;
    holder_->position = position;
}

SingleCaret* CaretHandle::single() const { return dynamic_cast<SingleCaret*>(position()); }

CaretRange* CaretHandle::range() const { return dynamic_cast<CaretRange*>(position()); }

// ---- CaretPosition -------------------------------------------------------------------------------

CaretPosition::CaretPosition(Element* element, bool byPath)
    : document_(element ? element->document() : nullptr), direct_(element, 0) {
    // direct_ already holds the element from the initializer list; holdByPath moves it from there
    // into a path.
    if (byPath) holdByPath();
}

CaretPosition::~CaretPosition() = default;

Element* CaretPosition::element() const {
    if (byPath_) return path_ ? path_->element() : nullptr;
    return direct_.heldElement();
}

void CaretPosition::setElement(Element* element) {
    // The document is taken from the first element that has one and then kept: neither a later
    // element nor a null one replaces it.
    if (element && !document_) document_ = element->document();
    if (byPath_) {
        if (path_) path_->assign(element);
        else path_ = std::make_unique<PositionPath>(element);
    } else {
        direct_.setPosition(element, 0);
    }
}

// Switches from the direct hold to a path. The element is read out before direct_ is cleared, or
// the path would be built from null. A second call returns at once and keeps the existing path.
void CaretPosition::holdByPath() {
    if (byPath_) return;
    Element* held = direct_.heldElement();
    byPath_ = true;
    path_ = std::make_unique<PositionPath>(held);
    direct_.setPosition(nullptr, 0);
}

void CaretPosition::invalidate() {
    valid_ = false;
    setElement(nullptr);
}

bool CaretPosition::covers(const CaretPosition& other) const {
    Element* mine = element();
    Element* theirs = other.element();
    return mine && theirs && contains(*mine, theirs);
}

// The element itself chooses which position object to create, so the answer is null when it makes
// something other than a single caret. The returned pointer is borrowed from the handle and lasts
// only while some handle keeps that position.
SingleCaret* CaretPosition::makeSingle(Element* element, CaretHandle& handle, bool byPath) {
    if (!element) return nullptr;
    element->createCaretPosition(handle, byPath);
    return handle.single();
}

// Changes the handle only on success. With sameParentOnly, a stop under another parent counts as
// no stop.
bool CaretPosition::toNextCaretStop(CaretHandle& handle, bool sameParentOnly) {
    Element* e = element();
    if (!e) return false;
    Element* stop = nextCaretStop(*e, false);
    if (!stop || (sameParentOnly && stop->parent() != e->parent())) return false;
    CaretHandle fresh;
    if (!makeSingle(stop, fresh, false)) return false;
    handle = fresh;   // may release this position: nothing of it is read after
    return true;
}

bool CaretPosition::toPreviousCaretStop(CaretHandle& handle, bool sameParentOnly) {
    Element* e = element();
    if (!e) return false;
    Element* stop = nextCaretStop(*e, true);
    if (!stop || (sameParentOnly && stop->parent() != e->parent())) return false;
    CaretHandle fresh;
    SingleCaret* s = makeSingle(stop, fresh, false);
    if (!s) return false;
    // Going backward enters the found stop from its far side, so the caret lands behind its
    // content.
    s->toEnd();
    handle = fresh;
    return true;
}

bool CaretPosition::deleteElement() {
    Element* e = element();
    Element* p = e ? e->parent() : nullptr;
    if (!p) return false;
    int index = p->indexOfChild(e);
    if (index < 0 || !p->removeChildAt(index)) return false;
    // The element is unlinked before it is destroyed, so the layout below no longer meets it among
    // the parent's children.
    destroyElement(e);
    ElementExtent area;
    p->layout(area);
    return true;
}

// Moves the caret in the handle off this position's element, if it stands in it: to the next stop,
// else to the previous one.
void CaretPosition::moveOutOfElement(CaretHandle& handle) {
    if (!element()) return;
    CaretHandle keep = handle;   // the old position stays alive while it is read
    CaretPosition* other = keep.position();
    if (!other || !other->isValid() || !covers(*other)) return;
    // The stops are looked for outside this element, which the other position must leave.
    if (toNextCaretStop(handle, false)) return;
    if (toPreviousCaretStop(handle, false)) return;
    // Both moves failed and left the handle as it was, so it still holds this position, now marked
    // invalid and without an element.
    other->invalidate();
}

// ---- SingleCaret ---------------------------------------------------------------------------------

void SingleCaret::toStart(Element* element) {
    if (element) setElement(element);
    offsetObject().setStart(this->element());
}

void SingleCaret::toEnd(Element* element) {
    if (element) setElement(element);
    offsetObject().setEnd(this->element());
}

void SingleCaret::toMiddle(Element* element) {
    if (element) setElement(element);
    offsetObject().setMiddle(this->element());
}

void SingleCaret::setOffset(int value) { offsetObject().setOffset(element(), value); }

int SingleCaret::offset() const { return offsetObject().offset(element()); }

void SingleCaret::setChildSide(int index, int side) { offsetObject().setChildSide(element(), index, side); }

int SingleCaret::childIndex(bool flag) const { return offsetObject().childIndex(element(), flag); }

bool SingleCaret::stepForwardInElement() { return offsetObject().stepForward(element()); }

bool SingleCaret::stepBackwardInElement() { return offsetObject().stepBackward(element()); }

bool SingleCaret::isAtStart() const { return offsetObject().isAtStart(element()); }

bool SingleCaret::isAtEnd() const { return offsetObject().isAtEnd(element()); }

bool SingleCaret::isInside() const { return offsetObject().isInside(element()); }

namespace {

enum class Order { Before, Same, After, None };

// Document order of two elements: an ancestor before its descendants, otherwise by the index
// of their ancestors in the first common parent.  None for a missing element or two trees.
Order elementOrder(const Element* a, const Element* b) {
    if (!a || !b) return Order::None;
    if (a == b) return Order::Same;
    const int depthA = ancestorCount(*a);
    const int depthB = ancestorCount(*b);
    int da = depthA;
    int db = depthB;
    const Element* x = a;
    const Element* y = b;
    // Lifts the deeper element to the other's level: with depths 5 and 3, x rises two parents and
    // y stays. At most one of the two loops runs.
    for (; da > db; --da) x = x->parent();
    for (; db > da; --db) y = y->parent();
    // Meeting here means that one element contains the other, so the one that started deeper comes
    // after.
    if (x == y) return depthA > depthB ? Order::After : Order::Before;
    // Both climb in step from equal depth. In two separate trees they reach their roots together,
    // both parents are null, and the loop ends with no common parent.
    while (x->parent() != y->parent()) {
        x = x->parent();
        y = y->parent();
    }
    const Element* common = x->parent();
    if (!common) return Order::None;
    // One scan that stops at whichever of the two comes first: about a third of the children
    // on average for random pairs, where two index searches read two thirds.
    for (int i = 0, n = common->childCount(); i < n; ++i) {
        const Element* child = common->childAt(i);
        if (child == x) return Order::Before;
        if (child == y) return Order::After;
    }
    return Order::None;
}

}  // namespace

bool SingleCaret::isAfter(const SingleCaret& other) const {
    switch (elementOrder(element(), other.element())) {
    case Order::After:
        return true;
    case Order::Same:
        // Offsets of different kinds cannot be compared. For such a pair in one element isBefore,
        // isAfter and isSame are all false, so a false isBefore does not imply the opposite order.
        return offsetObject().offsetKind() == other.offsetObject().offsetKind() &&
               offsetObject().isAfter(other.offsetObject());
    default:
        return false;
    }
}

bool SingleCaret::isBefore(const SingleCaret& other) const {
    switch (elementOrder(element(), other.element())) {
    case Order::Before:
        return true;
    case Order::Same:
        return offsetObject().offsetKind() == other.offsetObject().offsetKind() &&
               offsetObject().isBefore(other.offsetObject());
    default:
        return false;
    }
}

bool SingleCaret::isSame(const SingleCaret& other) const {
    Element* e = element();
    return e && e == other.element() && offsetObject().offsetKind() == other.offsetObject().offsetKind() &&
           offsetObject().isSame(other.offsetObject());
}

// Builds the copy in a fresh handle, because the target may be the last owner of this very
// position; assigning it earlier could delete the offset still to be copied.
bool SingleCaret::copyInto(CaretHandle& handle, bool byPath) const {
    CaretHandle fresh;
    SingleCaret* copy = makeSingle(element(), fresh, byPath);
    if (!copy) return false;
    copy->offsetObject().copyFrom(offsetObject());
    handle = fresh;
    return true;
}

void SingleCaret::moveToChild(const Element* child, int side) {
    Element* e = element();
    if (e && child) setChildSide(e->indexOfChild(child), side);
}

// Steps inside the element while there is room, otherwise goes to the next stop. The step is made
// on a copy, so other handles sharing this position do not move.
bool SingleCaret::stepForward(CaretHandle& handle) {
    Element* e = element();
    if (!e) return false;
    if (!isAtEnd()) {
        CaretHandle fresh;
        if (!copyInto(fresh, false)) return false;
        fresh.single()->stepForwardInElement();
        handle = fresh;
        return true;
    }
    CaretHandle next;
    if (!toNextCaretStop(next, false)) return false;
    SingleCaret* stop = next.single();
    if (stop->element()->parent() == e->parent()) {
        CaretHandle keep = next;   // stop is read while the step replaces next's position
        // A sibling stop is entered by one further step. If it is already at its end, the call
        // goes on to the stop after it; if that fails, next still holds the sibling and the result
        // stands.
        stop->stepForward(next);
    }
    handle = next;
    return true;
}

bool SingleCaret::stepBackward(CaretHandle& handle, bool acrossParents) {
    Element* e = element();
    if (!e) return false;
    if (!isAtStart()) {
        CaretHandle fresh;
        if (!copyInto(fresh, false)) return false;
        fresh.single()->stepBackwardInElement();
        handle = fresh;
        return true;
    }
    CaretHandle previous;
    if (!toPreviousCaretStop(previous, false)) return false;
    SingleCaret* stop = previous.single();
    if (acrossParents || stop->element()->parent() == e->parent()) {
        CaretHandle keep = previous;
        // acrossParents allows the extra step into a stop under another parent, but only once: the
        // nested call passes false, so any further stop must share its parent to be stepped into.
        stop->stepBackward(previous, false);
    }
    handle = previous;
    return true;
}

bool SingleCaret::toParent(CaretHandle& handle) {
    Element* e = element();
    Element* p = e ? e->parent() : nullptr;
    if (!p) return false;
    // Side 0 is before the child, 2 behind it and 1 within it. Where start and end coincide, the
    // start test wins and gives 0.
    int side = isAtStart() ? 0 : isAtEnd() ? 2 : 1;
    CaretHandle fresh;
    SingleCaret* up = makeSingle(p, fresh, false);
    if (!up) return false;
    up->moveToChild(e, side);
    handle = fresh;
    return true;
}

bool SingleCaret::caretStop(CaretHandle& handle) { return copyInto(handle, false); }

// Works on the caret in the handle, not on this one. Only a caret at the start of its element
// moves, to the end of the previous stop under the same parent; without such a stop it stays.
void SingleCaret::snapToPreviousStop(CaretHandle& handle) {
    CaretHandle keep = handle;
    SingleCaret* other = keep.single();
    if (!other || !other->isValid() || !other->element()) return;
    if (other->isAtStart()) other->toPreviousCaretStop(handle, true);
}

// ---- CaretRange ----------------------------------------------------------------------------------

void CaretRange::assign(const CaretRange& other) {
    // Only the two offsets are copied, not the element, so they are then read against this range's
    // own element.
    start().copyFrom(other.start());
    end().copyFrom(other.end());
}

void CaretRange::selectAll() {
    Element* e = element();
    start().setStart(e);
    end().setEnd(e);
}

bool CaretRange::isWhole() const {
    Element* e = element();
    return start().isAtStart(e) && end().isAtEnd(e);
}

// Gives a new single caret in the range's element with the start offset; the range keeps its own
// offsets, and on failure the handle is unchanged.
bool CaretRange::startPosition(CaretHandle& handle) const {
    CaretHandle fresh;
    SingleCaret* s = makeSingle(element(), fresh, false);
    if (!s) return false;
    s->offsetObject().copyFrom(start());
    handle = fresh;
    return true;
}

bool CaretRange::endPosition(CaretHandle& handle) const {
    CaretHandle fresh;
    SingleCaret* s = makeSingle(element(), fresh, false);
    if (!s) return false;
    s->offsetObject().copyFrom(end());
    handle = fresh;
    return true;
}

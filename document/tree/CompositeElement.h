#pragma once
// CompositeElement: a block element with an ordered list of children and per-child geometry.
//
// Child slots: an array of slots {child (owned), x, y, width, height, estimated}; x, y are the
// child's offset inside this element, width, height its extent.  The array grows when full
// (reallocated in place where it can be; growSlots gives the steps), so a pointer to a slot
// lasts until the next insertion.  Only the slots below the count are ever written: the room
// past them is not touched, so a long worksheet's array holds no resident pages it does not
// use.  Lookup by index is constant time; indexOfChild is linear.
//
// Invariants:
//   1. slots_[0..count_-1] each hold a child, and each child's parent() is this element.
//   2. After stackChildren, slot i's y is the sum of the heights before it and every x is
//      `indent`.
//   3. A child of kind 24 (the placeholder) is never removed.
//   4. A child is deleted only through destroyElement, so that a removal inside a walk or
//      inside the composite's own operation (an emptied group removing itself) waits until
//      that operation has returned.
//   5. A slot marked `estimated` holds a child not laid out since the tree was last made
//      dirty: its height is a guess and its layout flags stay set until it is laid out.
//   6. A child's change of height moves the slots below it by one pending shift (every slot
//      from the layout memo's `shiftFrom` on stands `shiftBy` lower than its stored y) instead
//      of rewriting each of them: a key typed into one group of a long worksheet costs the
//      same as in a short one.  A composite without a memo writes a move of a few slots at
//      once (kDirectShift) and has no shift pending.  Inside this class y is read through
//      slotY; slot() settles the shift first.
//
// Deferred layout: the root, laid out as a whole for a worksheet window's view, lays out the
// children over what the view shows (and its height above and below) and gives the others the
// height they had at their last layout for that view, or the mean of those laid out now.  A
// deferred child is laid out once it is drawn, hit, its place is asked for by a caret
// (layOutDeferredPath) or shown; the slots below it move then, and the view hears the new
// extent.  Layouts that only follow edits leave deferred children alone.
//
// Folding: an element flagged ELEMENT_FOLDED (a group read from a file) holds no slots yet;
// every operation of this class that reads them first has the subclass make its children
// (unfoldChildren), so callers see the same children whenever they ask.  A walk of notices
// passes a folded element's children by without making them (ElementWalk.cpp).
//
// Undo recording: insertChild, removeSlot (every removal) and replaceChild record their
// change through an edit bracket (EditBracket.h) when the document's history has a group open.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/tree/BlockElement.h"

// 24 bytes: the flag shares the height's word (a height stays below 2^30 view units), since
// every child of every composite has a slot.  Plain data, moved by reallocation.
struct ChildSlot {
    Element* child = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height : 31 = 0;
    bool estimated : 1 = false;   // the child waits for its layout; the height is a guess
};

class CompositeElement : public BlockElement {
public:
    static constexpr int SLOT_GROWTH = 16;

    CompositeElement() = default;
    // Copies the geometry fields only; subclasses copy their children with copyChildrenTo.
    CompositeElement(const CompositeElement& other);
    ~CompositeElement() override;
    void handleTask(WalkTask task, WalkControl& control) override;

    void writeElement(WalkControl& control);
    int childCount() const override {
        unfold();
        return count_;
    }
    Element* firstChild() const override {
        unfold();
        return count_ > 0 ? slots_[0].child : nullptr;
    }
    Element* lastChild() const override {
        unfold();
        return count_ > 0 ? slots_[count_ - 1].child : nullptr;
    }
    Element* nextChild(const Element* child) const override;
    Element* previousChild(const Element* child) const override;
    Element* childAt(int index) const override;
    int indexOfChild(const Element* child) const override;
    // The child after or before the index (null past either end).
    Element* childAfterIndex(int index) const;
    Element* childBeforeIndex(int index) const;
    // A chain of single children collapsed: its last element taken out of its parent and
    // handed to the caller (null when that is not inline and has no children, or cannot be
    // taken out); the element itself when it has more than one child.
    Element* extractSoleDescendant();
    bool removeChildAt(int index) override;
    // Mode 2 inserts after the reference, any other mode before it; without a reference the
    // child is appended.  A reference that is not a child, a null child, this element or one
    // of its ancestors, and a child that has a parent already, are refused (false).
    bool insertChild(Element* child, Element* reference, int mode) override;
    void destroyChild(Element* child) override;
    bool replaceChild(Element* oldChild, Element* newChild) override;
    int childOffset(const Element* child, ElementPoint& out) const override;
    Element* elementAtPoint(int x, int y, ElementPoint& origin) override;
    void locatePosition(TextPosition& position) override;
    bool movePosition(TextPosition& position, int code, Element* child, int index) override;
    void layout(ElementExtent& area) override;
    void childNeedsLayout(Element* child) override;
    ParagraphLine* lineAtPosition(TextPosition& position) override;
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    bool mouseDown(const ElementMouseEvent& event);

    void draw(int x, int y, const ElementRect& clip) override;
    void measure(ElementExtent& out, int width) override;
    void positionAtPoint(TextPosition& position, int x, int y) override;
    int availableWidth() const override { return availableWidth_; }
    void computeIndent() override { indent_ = 0; }
    void deleteAllChildren() override;
    void childResized(Element* child, int x, int y, int width, int height) override;
    void showChild(Element* child, ElementRect rect) override;
    int moveAllChildrenTo(Element* target, Element* reference) override;
    void stackChildren() override;

    // Takes the slot out; the caller owns its child from then on.
    void removeSlot(int index);
    // The slot under a point, and the point made relative to it (clamped into the slot).
    int childSlotAtPoint(int x, int y, ElementPoint& relative) const;
    // Lays out the child of a slot whose layout was deferred, moving the slots below and
    // telling the parent or the view; false when it was not deferred or nothing can be laid
    // out now (no view, layout held, or this element is laying itself out).
    bool layOutDeferredChild(int index);

    // The slot with its y settled (the pending shift of invariant 6 written into the slots).
    const ChildSlot* slot(int index) const {
        unfold();
        if (index < 0 || index >= count_) return nullptr;
        if (memo_ && index >= memo_->shiftFrom) memo_->settle(slots_, count_);
        return &slots_[index];
    }
    int capacity() const { return capacity_; }
    int indent() const { return indent_; }

    // A lend, for a walk whose visitor reads the children and keeps nothing of them
    // (WALK_LEND_FOLDED): made over a folded element, it makes the children as for any other
    // reader; when it ends (the walk has left them) it folds them back when the class still
    // can, gives the element back the flags it had before the lend (the layout the making asked
    // for is no longer due) and hands the made children, out of their slots, to `deleteMade`,
    // to be deleted at once.  Over an element that is not folded (or null) it does nothing, and
    // when the children stay (the walk's visitor folded the element, or they no longer fold) it
    // hands nothing over.
    class Lend {
    public:
        Lend(CompositeElement* element, void (*deleteMade)(Element*));
        ~Lend();
        Lend(const Lend&) = delete;
        Lend& operator=(const Lend&) = delete;

    private:
        CompositeElement* lender_ = nullptr;
        std::uint32_t flagsBefore_ = 0;
        void (*deleteMade_)(Element*);
    };

protected:
    // Draw hook after the children (the container's bracket).
    void setIndent(int indent) { indent_ = indent; }
    // Folding (ELEMENT_FOLDED): a class that keeps its children in a compact form of its own
    // until they are first asked for makes them here, through appendUnfolded, and clears the
    // flag.  The base has nothing to make.
    virtual void unfoldChildren() { flags &= ~ELEMENT_FOLDED; }
    // Folds the children a lend made back into the class's compact form and sets the flag;
    // false, and nothing changed, when they no longer fit it.  The base folds nothing.
    virtual bool refoldChildren() { return false; }
    // Appends a child made by unfoldChildren: no undo record (the child stood there all along)
    // and no layout request beyond this element's own, which a folded element still waits for.
    void appendUnfolded(Element* child);
    // Reports a new size to the parent or, at the root, to the view.
    void reportSizeChange(int oldWidth, int oldHeight);

private:
    // A child marked for layout since this element's last layout, at the index it had then.
    struct MarkedChild {
        Element* child;
        int index;
    };
    static constexpr std::size_t kMaxMarkedChildren = 64;

    bool layoutLive();   // the document has a view and layout is not held
    // Every operation that reads the slots starts here: a folded element makes its children.
    void unfold() const {
        if (flags & ELEMENT_FOLDED) const_cast<CompositeElement*>(this)->unfoldChildren();
    }
    void growSlots();
    // The marked children forgotten: the next layout with only children to do visits them all.
    void forgetMarkedChildren() {
        if (memo_) memo_->marked.clear();
        markedKnown_ = false;
    }
    // Lays out the child of slot `index`, shifting the slots below when its height changed;
    // `changedFrom` and `widthRescan` collect what the extent and the redraw must know.
    void layOutChild(int index, bool needs, int& changedFrom, int& right, bool& widthRescan);
    // The widest right edge of the slots.
    int slotsRight() const;
    // The top of slot `index` with the pending shift.
    int slotY(int index) const {
        return slots_[index].y + (memo_ && index >= memo_->shiftFrom ? memo_->shiftBy : 0);
    }
    // Moves every slot from `index` on by `d`: a move of at most kDirectShift slots without a
    // memo is written into them; a longer one, or one with a memo, goes to the memo's pending
    // shift (LayoutMemo::shift).
    void shiftSlotsFrom(int index, int d);
    // The first slot that may show in a clip band starting at `top` (relative to this element).
    int firstSlotFrom(int top) const;
    // The root's whole layout for a worksheet window's view: the children over the band are
    // laid out, the others keep a height as a guess (invariant 5).
    void layOutBand(const ElementRect& band, int& changedFrom, int& right, bool& widthRescan);
    // A child's place after the ones before it were laid out: slots at and below the point
    // that are still deferred are laid out, so that the answer is the laid-out child's.
    int layOutDeferredSlotAtPoint(int x, int y, ElementPoint& relative);

    // The pending shift of invariant 6: no slot index reaches kNoShift.  A move of at most
    // kDirectShift slots is written into them at once when no memo is there to hold it.
    static constexpr int kNoShift = 0x7fffffff;
    static constexpr int kDirectShift = 16;

    ChildSlot* slots_ = nullptr;
    // What a composite keeps between layouts once a child is marked, a band is laid out or a
    // long shift is pending; made then, so that a composite never laid out again (most of a
    // long worksheet) holds none of it.  The pending shift is the memo's own: it moves, writes
    // and drops it over the composite's slots, which it is handed.
    struct LayoutMemo {
        std::vector<MarkedChild> marked;   // the children marked since the last layout
        // The view whose layout left the estimated slots' heights; another view's guesses come
        // from the mean instead (a print view's heights are in other units).
        const DocumentView* heightsView = nullptr;
        // The pending shift of invariant 6: slots from shiftFrom on stand shiftBy lower than
        // their y says.
        int shiftFrom = kNoShift;
        int shiftBy = 0;

        // Moves the slots from `index` on (of `count`) by `d`: only the slots between the
        // pending shift's first slot and `index` are written, the rest joins the pending shift.
        void shift(ChildSlot* slots, int count, int index, int d);
        // Writes the pending shift into the slots and forgets it.
        void settle(ChildSlot* slots, int count);
        // Forgets the pending shift unwritten: the slots are stacked anew or gone.
        void dropShift() {
            shiftFrom = kNoShift;
            shiftBy = 0;
        }
    };
    std::unique_ptr<LayoutMemo> memo_;
    int capacity_ = 0;
    int count_ = 0;
    int indent_ = 0;
    int availableWidth_ = 0;
    mutable int lastIndex_ = 0;   // the last answer of indexOfChild (a hint only)
    // While `markedKnown_` says the memo's list of marked children is whole (no slot inserted
    // or removed since, not more than kMaxMarkedChildren), a layout with only children to do
    // visits those, not every slot: a long worksheet lays out the one group typed into, not
    // all of them.  (The two flags stand in the room the integers leave.)
    bool markedKnown_ = false;
    bool layingOut_ = false;   // inside layout or layOutDeferredChild: no deferred child is laid out
    // (The integers and the flags come last: a derived class's small members fill the room
    // after them.)
    LayoutMemo& memo() {
        if (!memo_) memo_ = std::make_unique<LayoutMemo>();
        return *memo_;
    }
};

// Lays out the top-level child of the root that holds `element` when its layout was deferred,
// so that the element's lines and place are real before a caret is put on it.
void layOutDeferredPath(Element* element);

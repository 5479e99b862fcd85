// Composite and container elements: slots, insertion modes, removal (with the placeholder and
// emptied composites), moves between composites, geometry, layout, hit tests, caret moves; and
// the element base's own answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ElementTreeFakes.h"
#include "document/tree/ElementCaret.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementContextMenu.h"
#include "document/tree/ElementMenuCache.h"
#include "document/tree/ElementTree.h"
#include "tests/support/named_rows.h"

using namespace fakes;

namespace {

std::string childNames(const Element* e) {
    std::string s;
    for (int i = 0; i < e->childCount(); ++i) s += (i ? " " : "") + nameOf(e->childAt(i));
    return s;
}

FakeText* text(const std::string& name) { return new FakeText(name, name); }

// ---- insertion ---------------------------------------------------------------------------------

TEST(CompositeInsert, SlotArrayGrowsBySixteen) {
    FakeParagraph p("p");
    EXPECT_EQ(p.capacity(), 0);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(p.insertChild(text("t" + std::to_string(i)), nullptr, kInsertAfter));
    EXPECT_EQ(p.capacity(), 16);
    ASSERT_TRUE(p.insertChild(text("t16"), nullptr, kInsertAfter));
    EXPECT_EQ(p.capacity(), 32);
    EXPECT_EQ(p.childCount(), 17);
    EXPECT_EQ(nameOf(p.childAt(16)), "t16");
    EXPECT_EQ(nameOf(p.childAt(0)), "t0");
}

// Past ten steps the array doubles, so that n insertions copy O(n) slots, not O(n^2).
TEST(CompositeInsert, LongSlotArrayDoubles) {
    FakeParagraph p("p");
    for (int i = 0; i < 161; ++i) ASSERT_TRUE(p.insertChild(text("t" + std::to_string(i)), nullptr, kInsertAfter));
    EXPECT_EQ(p.capacity(), 320);
    for (int i = 161; i < 321; ++i) ASSERT_TRUE(p.insertChild(text("t" + std::to_string(i)), nullptr, kInsertAfter));
    EXPECT_EQ(p.capacity(), 640);
    EXPECT_EQ(nameOf(p.childAt(320)), "t320");
    EXPECT_EQ(nameOf(p.childAt(0)), "t0");
}

using kelvo_test::PrintTo;

struct InsertCase {
    const char* name;
    int reference;   // index of the reference child, -1 none
    InsertMode mode;
    const char* expected;
};

class CompositeInsertModes : public ::testing::TestWithParam<InsertCase> {};

TEST_P(CompositeInsertModes, PlacesChild) {
    const InsertCase& c = GetParam();
    FakeParagraph p("p");
    for (const char* n : {"a", "b", "c"}) p.insertChild(text(n), nullptr, kInsertAfter);
    Element* ref = c.reference >= 0 ? p.childAt(c.reference) : nullptr;
    ASSERT_TRUE(p.insertChild(text("n"), ref, c.mode));
    EXPECT_EQ(childNames(&p), c.expected) << c.name;
    for (int i = 0; i < p.childCount(); ++i) {
        EXPECT_EQ(p.indexOfChild(p.childAt(i)), i) << c.name;
        EXPECT_EQ(p.childAt(i)->parent(), &p) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CompositeInsertModes,
    ::testing::Values(InsertCase{"before_first", 0, kInsertBefore, "n a b c"},
                      InsertCase{"after_first", 0, kInsertAfter, "a n b c"},
                      InsertCase{"before_last", 2, kInsertBefore, "a b n c"},
                      InsertCase{"after_last_appends", 2, kInsertAfter, "a b c n"},
                      InsertCase{"no_reference_appends", -1, kInsertBefore, "a b c n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompositeInsert, RefusesForeignReferenceAndBadChildren) {
    FakeParagraph p("p"), other("o");
    p.insertChild(text("a"), nullptr, kInsertAfter);
    other.insertChild(text("x"), nullptr, kInsertAfter);
    auto* n = text("n");
    EXPECT_FALSE(p.insertChild(n, other.childAt(0), kInsertAfter));   // reference of another composite
    EXPECT_EQ(n->parent(), nullptr);
    EXPECT_FALSE(p.insertChild(other.childAt(0), nullptr, kInsertAfter));   // already has a parent
    EXPECT_FALSE(p.insertChild(nullptr, nullptr, kInsertAfter));
    EXPECT_FALSE(p.insertChild(&p, nullptr, kInsertAfter));
    EXPECT_EQ(childNames(&p), "a");
    EXPECT_EQ(childNames(&other), "x");
    delete n;
}

TEST(CompositeInsert, RefusesInsertingAnAncestor) {
    FakeSection s("s");
    auto* g = new FakeGroup("g");
    s.insertChild(g, nullptr, kInsertAfter);
    FakeSection outer("outer");
    EXPECT_FALSE(g->insertChild(&s, nullptr, kInsertAfter));   // s has no parent but contains g
}

TEST(CompositeReplace, RefusesOldThatIsNoChild) {
    FakeParagraph p("p");
    p.insertChild(text("a"), nullptr, kInsertAfter);
    FakeText stranger("s", "s");
    auto* n = text("n");
    EXPECT_FALSE(p.replaceChild(&stranger, n));
    EXPECT_EQ(n->parent(), nullptr);
    Element* a = p.childAt(0);
    EXPECT_TRUE(p.replaceChild(a, n));
    EXPECT_EQ(childNames(&p), "n");
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(n->parent(), &p);
    delete a;   // the caller owns the old child
}

// ---- removal -----------------------------------------------------------------------------------

TEST(CompositeRemove, LastChildOfUnmarkedGroupRemovesGroup) {
    SmallTree t;
    t.g3->destroyChild(t.p4);
    EXPECT_EQ(childNames(t.root), "g1 s2");
}

TEST(CompositeRemove, MarkedGroupStaysWhenEmptied) {
    SmallTree t;
    t.g3->mark = 2;
    t.g3->destroyChild(t.p4);
    EXPECT_EQ(childNames(t.root), "g1 s2 g3");
    EXPECT_EQ(t.g3->childCount(), 0);
    EXPECT_TRUE(t.g3->isEmpty());
}

// A group that clears its own children in one of its operations: the removal of the emptied
// group waits until the operation has returned, so the rest of it runs on a live element.
class SelfClearingGroup : public FakeGroup {
public:
    using FakeGroup::FakeGroup;
    bool command(const EditCommand& command) override {
        if (command.action != EditAction::InsertSubsection) return false;
        while (childCount() > 0) destroyChild(childAt(0));
        touchedAfter = childCount();   // reads this element after it was emptied
        return true;
    }
    int touchedAfter = -1;
};

TEST(CompositeRemove, GroupClearingItselfIsRemovedAfterItsOperation) {
    FakeSection root("root");
    auto* g = new SelfClearingGroup("g");
    root.insertChild(g, nullptr, kInsertAfter);
    root.insertChild(new FakeGroup("h"), nullptr, kInsertAfter);
    g->insertChild(new FakeParagraph("p"), nullptr, kInsertAfter);
    {
        ElementOperationScope scope;   // as an editing action would hold it
        EXPECT_TRUE(g->command(EditCommand(EditAction::InsertSubsection)));
        EXPECT_EQ(g->touchedAfter, 0);
        EXPECT_EQ(childNames(&root), "h");
    }
    EXPECT_EQ(childNames(&root), "h");
}

TEST(CompositeRemove, PlaceholderRefusesRemoval) {
    FakeSection s("s");
    s.insertChild(text("a"), nullptr, kInsertAfter);
    auto* ph = new FakePlaceholder;
    s.insertChild(ph, nullptr, kInsertAfter);
    EXPECT_FALSE(s.removeChildAt(1));
    s.destroyChild(ph);
    EXPECT_EQ(childNames(&s), "a placeholder");
    EXPECT_EQ(ph->parent(), &s);
}

TEST(CompositeMove, PlaceholderStaysThroughMoveAllChildrenTo) {
    FakeSection from("from"), to("to");
    from.insertChild(text("a"), nullptr, kInsertAfter);
    from.insertChild(new FakePlaceholder, nullptr, kInsertAfter);
    from.insertChild(text("b"), nullptr, kInsertAfter);
    to.insertChild(text("x"), nullptr, kInsertAfter);
    EXPECT_EQ(from.moveAllChildrenTo(&to, to.childAt(0)), 2);
    EXPECT_EQ(childNames(&from), "placeholder");
    EXPECT_EQ(childNames(&to), "x a b");
    EXPECT_EQ(from.childAt(0)->parent(), &from);
}

TEST(CompositeMove, MoveChildrenToCountsOnlyMoved) {
    FakeSection from("from"), to("to");
    from.insertChild(text("a"), nullptr, kInsertAfter);
    from.insertChild(new FakePlaceholder, nullptr, kInsertAfter);
    from.insertChild(text("b"), nullptr, kInsertAfter);
    from.insertChild(text("c"), nullptr, kInsertAfter);
    EXPECT_EQ(moveChildrenTo(from, 0, 3, &to, nullptr, kInsertAfter), 2);
    EXPECT_EQ(childNames(&from), "placeholder c");
    EXPECT_EQ(childNames(&to), "a b");
}

TEST(CompositeMove, MoveIntoOwnDescendantIsRefusedAndKeepsChildren) {
    FakeSection s("s");
    auto* g = new FakeGroup("g");
    s.insertChild(g, nullptr, kInsertAfter);
    s.insertChild(text("a"), nullptr, kInsertAfter);
    EXPECT_EQ(s.moveAllChildrenTo(g, nullptr), 1);   // "a" moves, g cannot go into itself
    EXPECT_EQ(childNames(&s), "g");
    EXPECT_EQ(childNames(g), "a");
}

TEST(CompositeExtract, SoleDescendant) {
    FakeSection s("s");
    auto* g = new FakeGroup("g");
    s.insertChild(g, nullptr, kInsertAfter);
    auto* p = new FakeParagraph("p");
    g->insertChild(p, nullptr, kInsertAfter);
    auto* a = text("a");
    p->insertChild(a, nullptr, kInsertAfter);
    Element* got = s.extractSoleDescendant();
    EXPECT_EQ(got, a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(p->childCount(), 0);
    delete a;
    FakeParagraph two("two");
    two.insertChild(text("x"), nullptr, kInsertAfter);
    two.insertChild(text("y"), nullptr, kInsertAfter);
    EXPECT_EQ(two.extractSoleDescendant(), &two);
    FakeParagraph none("none");
    EXPECT_EQ(none.extractSoleDescendant(), nullptr);
}

TEST(CompositeJoin, JoinsSameKindSiblings) {
    SmallTree t;
    t.root->insertChild(new FakeGroup("g4"), t.g3, kInsertAfter);
    auto* g4 = static_cast<FakeGroup*>(t.root->childAt(3));
    g4->insertChild(new FakeParagraph("p5"), nullptr, kInsertAfter);
    EXPECT_EQ(t.g3->joinWithSibling(2), t.g3);
    EXPECT_EQ(childNames(t.g3), "p4 p5");
    EXPECT_EQ(childNames(t.root), "g1 s2 g3");
    // A sibling of another kind: nothing happens.
    EXPECT_EQ(t.g3->joinWithSibling(1), t.g3);
    EXPECT_EQ(childNames(t.root), "g1 s2 g3");
    // Joining with the previous sibling: the element itself goes, after the join returned.
    t.root->insertChild(new FakeGroup("g5"), t.g3, kInsertAfter);
    auto* g5 = static_cast<FakeGroup*>(t.root->childAt(3));
    g5->insertChild(new FakeParagraph("p6"), nullptr, kInsertAfter);
    EXPECT_EQ(g5->joinWithSibling(1), t.g3);
    EXPECT_EQ(childNames(t.g3), "p4 p5 p6");
    EXPECT_EQ(childNames(t.root), "g1 s2 g3");
}

// ---- geometry ----------------------------------------------------------------------------------

TEST(CompositeGeometry, LayoutStacksUnderIndent) {
    SmallTree t;
    t.layout();
    EXPECT_EQ(t.root->width, 55);
    EXPECT_EQ(t.root->height, 60);
    ElementPoint o = absoluteOrigin(*t.t3);
    EXPECT_EQ(o.x, 30);
    EXPECT_EQ(o.y, 36);
    EXPECT_EQ(absoluteOrigin(*t.t4).y, 48);
    EXPECT_EQ(t.g1->availableWidth(), 570);
    EXPECT_EQ(t.s2->depth(), 1);
    EXPECT_EQ(t.p3->depth(), 3);
    EXPECT_EQ(t.root->flags & 3u, 0u);
}

TEST(CompositeGeometry, IndentFollowsViewScale) {
    SmallTree t;
    t.doc.window.viewObject.geometry().setSecondScale(3, 2);
    t.layout();
    EXPECT_EQ(t.g1->indent(), 15);
}

// The indent and the gap between a group's bracket and its text are screen lengths: on a view
// of more units per point (a printer's twips) they grow with it, so the bracket keeps its
// distance from the text on paper.
TEST(CompositeGeometry, IndentAndBracketGapFollowUnitsPerPoint) {
    struct Row {
        const char* name;
        int unitsNum, unitsDen, scaleNum, scaleDen;
        int indent, gap;   // gap: from the bracket's right end to the text
    } rows[] = {
        {"the screen", 1, 1, 1, 1, 10, 5},
        {"a second scale of 3/2", 1, 1, 3, 2, 15, 7},
        {"a printer's twips", 20, 1, 1, 1, 200, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SmallTree t;
        t.doc.window.viewObject.geometry().setUnitsPerPoint(r.unitsNum, r.unitsDen);
        t.doc.window.viewObject.geometry().setSecondScale(r.scaleNum, r.scaleDen);
        t.layout();
        EXPECT_EQ(t.g1->indent(), r.indent);
        ElementPoint points[4];
        ASSERT_EQ(t.g1->bracketPoints(0, 0, points), 4);
        EXPECT_EQ(t.g1->indent() - points[0].x, r.gap);
        EXPECT_EQ(points[3].x, points[0].x);
    }
}

TEST(CompositeGeometry, RelayoutOnlyFlaggedPath) {
    SmallTree t;
    t.layout();
    EXPECT_EQ(t.g3->flags & 3u, 0u);
    t.doc.holdLayout();
    t.t3->text = "abcdefgh";   // wider, same height
    markNeedsLayout(*t.t3);
    t.doc.releaseLayout();
    EXPECT_EQ(t.g1->flags & 3u, 0u);
    EXPECT_NE(t.root->flags & ELEMENT_CHILD_NEEDS_LAYOUT, 0u);
    t.layout();
    EXPECT_EQ(t.p3->width, 56);
    EXPECT_EQ(t.root->width, 10 + 10 + 10 + 56);
    EXPECT_EQ(t.root->flags & 3u, 0u);
    EXPECT_EQ(absoluteOrigin(*t.t4).y, 48);
}

// ---- layout of marked children -----------------------------------------------------------------
// A layout with only children to do visits the children marked since the last one; these
// cases check the result against what a layout of every child gives.

// An inline leaf of a size set from outside; `onLayout` runs inside its layout.
class SizedLeaf : public Element {
public:
    SizedLeaf(int w, int h) : w(w), h(h) {}
    Element* cloneElement() const override { return new SizedLeaf(w, h); }
    int elementKind() const override { return KIND_TEXT; }
    ElementTraits traits() const override { return {.flowsInline = true}; }
    Element* parent() const override { return parent_; }
    void setParent(Element* p) override { parent_ = p; }
    void locatePosition(TextPosition& p) override { p.rect = {0, 0, 1, h}; }
    void layout(ElementExtent& area) override {
        area = {w, h};
        laidW = w;
        laidH = h;
        flags &= ~(ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT);
        ++layouts;
        if (onLayout) onLayout();
    }
    void resize(int newW, int newH) {
        w = newW;
        h = newH;
        markNeedsLayout(*this);
    }
    int w, h;             // the size it has
    int laidW = -1, laidH = -1;   // the size its last layout answered
    int layouts = 0;
    std::function<void()> onLayout;

private:
    Element* parent_ = nullptr;
};

// Every composite below `c` has its children stacked from the top with the sizes they have,
// its extent the widest right edge and the last bottom, and no layout flag left.
void expectStackedAsLaidOut(const CompositeElement* c, const std::string& path) {
    SCOPED_TRACE(path);
    EXPECT_EQ(c->flags & 3u, 0u);
    int y = 0, right = 0;
    for (int i = 0; i < c->childCount(); ++i) {
        const ChildSlot* s = c->slot(i);
        const Element* child = s->child;
        ASSERT_EQ(s->y, y) << "child " << i;
        if (const auto* leaf = dynamic_cast<const SizedLeaf*>(child)) {
            ASSERT_EQ(leaf->laidW, leaf->w) << "leaf " << i << " was not laid out";
            ASSERT_EQ(leaf->laidH, leaf->h) << "leaf " << i << " was not laid out";
            ASSERT_EQ(s->width, leaf->w) << "child " << i;
            ASSERT_EQ(s->height, leaf->h) << "child " << i;
        } else if (const auto* block = dynamic_cast<const BlockElement*>(child)) {
            ASSERT_EQ(s->width, block->width) << "child " << i;
            ASSERT_EQ(s->height, block->height) << "child " << i;
        }
        y += s->height;
        right = std::max(right, s->x + s->width);
        if (const auto* sub = dynamic_cast<const CompositeElement*>(child))
            expectStackedAsLaidOut(sub, path + "/" + std::to_string(i));
    }
    EXPECT_EQ(c->height, y);
    EXPECT_EQ(c->width, right);
}

// root -> groups -> paragraph -> one SizedLeaf each.
struct LeafColumn {
    explicit LeafColumn(int groups) {
        root = new FakeSection("root");
        doc.rootElement = root;
        root->setDocument(&doc);
        doc.holdLayout();
        for (int i = 0; i < groups; ++i) root->insertChild(makeGroup(10 + i % 7, 12), nullptr, kInsertAfter);
        doc.releaseLayout();
        layout();
    }
    ~LeafColumn() { delete root; }
    FakeGroup* makeGroup(int w, int h) {
        auto* g = new FakeGroup("g");
        auto* p = new FakeParagraph("p");
        g->insertChild(p, nullptr, kInsertAfter);
        p->insertChild(new SizedLeaf(w, h), nullptr, kInsertAfter);
        return g;
    }
    SizedLeaf* leaf(int group) const {
        return static_cast<SizedLeaf*>(root->childAt(group)->childAt(0)->childAt(0));
    }
    void layout() {
        ElementExtent e;
        root->layout(e);
    }
    FakeDocument doc;
    FakeSection* root;
};

TEST(CompositeLayoutMarks, RandomEditsLayOutLikeAFullLayout) {
    LeafColumn t(120);
    std::mt19937 rng(20261212);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int n = t.root->childCount();
        switch (pick(6)) {
        case 0:   // one leaf wider or narrower
        case 1: {
            SizedLeaf* leaf = t.leaf(pick(n));
            leaf->resize(5 + pick(90), leaf->h);
            break;
        }
        case 2:   // a few leaves of new heights, marked in no order
            for (int k = 0, m = 1 + pick(4); k < m; ++k) t.leaf(pick(n))->resize(5 + pick(90), 8 + pick(20));
            break;
        case 3:   // more marks than are kept
            for (int k = 0; k < 80; ++k) t.leaf(pick(n))->resize(5 + pick(90), 8 + pick(20));
            break;
        case 4: {   // a mark, then a group inserted or removed before the layout
            t.doc.holdLayout();
            t.leaf(pick(n))->resize(5 + pick(90), 8 + pick(20));
            if (pick(2) && n > 2) t.root->destroyChild(t.root->childAt(pick(n)));
            else t.root->insertChild(t.makeGroup(30, 30), t.root->childAt(pick(n)), kInsertBefore);
            t.doc.releaseLayout();
            break;
        }
        case 5: {   // the widest leaf shrinks: the extent is measured again
            int widest = 0;
            for (int i = 1; i < n; ++i)
                if (t.leaf(i)->w > t.leaf(widest)->w) widest = i;
            t.leaf(widest)->resize(1, t.leaf(widest)->h);
            break;
        }
        }
        t.layout();
        expectStackedAsLaidOut(t.root, "root");
        if (HasFatalFailure()) return;
    }
}

// Heights changed in groups above, below and at the last changed one, one layout at a time:
// every place the slots answer without settling their y (a group's origin, the slot under a
// point, the root's height) agrees with the heights summed from the top after each layout.
TEST(CompositeLayoutMarks, ShiftedSlotsAnswerTheirPlacesBetweenLayouts) {
    LeafColumn t(60);
    struct Step {
        const char* name;
        int group;
        int height;
    };
    const Step steps[] = {{"middle grows", 30, 40},    {"same group again", 30, 20},
                          {"above it", 10, 33},        {"below it", 50, 9},
                          {"first", 0, 25},            {"last", 59, 70},
                          {"back to its height", 50, 12}, {"below the last change", 55, 18}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        t.leaf(step.group)->resize(t.leaf(step.group)->w, step.height);
        t.layout();
        int y = 0;
        for (int i = 0; i < t.root->childCount(); ++i) {
            const Element* group = t.root->childAt(i);
            ASSERT_EQ(absoluteOrigin(*group).y, y) << "group " << i;
            const int h = t.leaf(i)->h;
            ElementPoint rel;
            ASSERT_EQ(t.root->childSlotAtPoint(5, y + h / 2, rel), i) << "group " << i;
            EXPECT_EQ(rel.y, h / 2) << "group " << i;
            y += h;
        }
        EXPECT_EQ(t.root->height, y);
    }
    expectStackedAsLaidOut(t.root, "root");
}

TEST(CompositeLayoutMarks, OnlyTheMarkedChildIsLaidOut) {
    LeafColumn t(50);
    std::vector<int> before;
    for (int i = 0; i < 50; ++i) before.push_back(t.leaf(i)->layouts);
    t.leaf(37)->resize(200, 40);
    t.layout();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(t.leaf(i)->layouts, before[i] + (i == 37 ? 1 : 0)) << i;
    expectStackedAsLaidOut(t.root, "root");
    EXPECT_EQ(t.root->width, t.root->slot(37)->x + t.root->slot(37)->width);
}

// A leaf whose layout marks another leaf, before it and after it in the column: both are laid
// out in the same layout, nothing stays flagged.
TEST(CompositeLayoutMarks, ChildMarkedDuringAnotherChildsLayoutIsLaidOut) {
    for (int other : {3, 40}) {
        SCOPED_TRACE(other);
        LeafColumn t(50);
        SizedLeaf* trigger = t.leaf(20);
        SizedLeaf* marked = t.leaf(other);
        trigger->onLayout = [&] {
            trigger->onLayout = nullptr;
            marked->resize(77, 33);
        };
        trigger->resize(60, 20);
        t.layout();
        EXPECT_EQ(marked->layouts, 2);   // the first layout and the one after its mark
        expectStackedAsLaidOut(t.root, "root");
    }
}

// ---- deferred layout of the children beyond a view's band ---------------------------------------

// A worksheet window's view, which lays out what it shows and a screen above and below it (or,
// with `asWindow` off, a view that lays out everything, as a print view does).  `showRows`
// makes the rows [0, rows) the band: the view shows the middle third of it.
class BandView : public FakeView {
public:
    BandView() { showRows(120); }
    bool isWorksheetWindowView() const override { return asWindow; }
    void showRows(int rows) {
        const int screen = rows / 3;
        geometry().setMargins(0, 0, 0, 0);
        geometry().setViewSize(600, screen);
        geometry().setScrollOrigin(0, screen);
        bandBottom = 3 * screen;
    }
    bool asWindow = true;
    int bandBottom = 0;
};

class BandDocument : public FakeDocument {
public:
    DocumentView* activeView() override { return withView ? &bandView : nullptr; }
    BandView bandView;
};

// root -> groups -> paragraph -> one SizedLeaf each, of the heights given, laid out against a
// view with a band.
struct BandColumn {
    explicit BandColumn(const std::vector<int>& heights) {
        root = new FakeSection("root");
        doc.rootElement = root;
        root->setDocument(&doc);
        doc.holdLayout();
        for (std::size_t i = 0; i < heights.size(); ++i) {
            auto* g = new FakeGroup("g");
            auto* p = new FakeParagraph("p");
            g->insertChild(p, nullptr, kInsertAfter);
            p->insertChild(new SizedLeaf(10 + int(i % 7), heights[i]), nullptr, kInsertAfter);
            root->insertChild(g, nullptr, kInsertAfter);
        }
        doc.releaseLayout();
        layout();
    }
    ~BandColumn() { delete root; }
    SizedLeaf* leaf(int group) const {
        return static_cast<SizedLeaf*>(root->childAt(group)->childAt(0)->childAt(0));
    }
    void layout() {
        ElementExtent e;
        root->layout(e);
    }
    // Every element dirty, as a view's whole relayout makes them.
    static void dirty(Element* e) {
        e->flags |= ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;
        for (int i = 0; i < e->childCount(); ++i) dirty(e->childAt(i));
    }
    bool laidOut(int group) const { return leaf(group)->layouts > 0; }
    // Draws the rows [top, top + height) of the root.
    void draw(int top, int height) { root->draw(0, 0, {0, top, 600, height}); }
    int deferredCount() const {
        int n = 0;
        for (int i = 0; i < root->childCount(); ++i) n += root->slot(i)->estimated ? 1 : 0;
        return n;
    }
    BandDocument doc;
    FakeSection* root;
};

// Heights 8..20 in a repeating pattern (mean 14 over each 7).
std::vector<int> mixedHeights(int n) {
    std::vector<int> h;
    for (int i = 0; i < n; ++i) h.push_back(8 + 2 * (i * 3 % 7));
    return h;
}

// The slots stand one below the other from the top and the root's height is the last bottom.
void expectStacked(const CompositeElement* c) {
    int y = 0;
    for (int i = 0; i < c->childCount(); ++i) {
        ASSERT_EQ(c->slot(i)->y, y) << "slot " << i;
        y += c->slot(i)->height;
    }
    EXPECT_EQ(c->height, y);
}

// The first layout lays out the children over the band, and no other; the others stand in
// with the mean height of those laid out.
TEST(CompositeDeferredLayout, OnlyChildrenOverTheBandAreLaidOut) {
    const std::vector<int> heights = mixedHeights(200);
    BandColumn t(heights);
    int laid = 0, laidHeight = 0;
    while (laid < 200 && laidHeight < t.doc.bandView.bandBottom) laidHeight += heights[std::size_t(laid++)];
    ASSERT_LT(laid, 200);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(t.laidOut(i), i < laid) << "group " << i;
        EXPECT_EQ(t.root->slot(i)->estimated, i >= laid) << "group " << i;
    }
    const int mean = laidHeight / laid;
    for (int i = laid; i < 200; ++i) ASSERT_EQ(t.root->slot(i)->height, mean) << "group " << i;
    expectStacked(t.root);
    EXPECT_EQ(t.root->height, laidHeight + (200 - laid) * mean);
    EXPECT_EQ(t.root->flags & 3u, 0u);
    EXPECT_NE(t.root->childAt(laid)->flags & ELEMENT_NEEDS_LAYOUT, 0u);
}

// Drawing rows further down lays out the children there (only those), moves the slots below
// them and tells the view of the new extent.
TEST(CompositeDeferredLayout, DrawingLaysOutWhatComesIntoView) {
    BandColumn t(mixedHeights(300));
    callLog.clear();
    const int top = 1500, rows = 60;
    t.draw(top, rows);
    expectStacked(t.root);
    int shown = 0;
    for (int i = 0; i < 300; ++i) {
        const ChildSlot* s = t.root->slot(i);
        const bool over = s->y < top + rows && s->y + s->height > top;
        if (over) {
            ++shown;
            EXPECT_TRUE(t.laidOut(i)) << "group " << i;
            EXPECT_EQ(s->height, t.leaf(i)->h) << "group " << i;
        } else if (s->y > 200 && (s->y + s->height < top - 40 || s->y > top + rows + 40)) {
            EXPECT_FALSE(t.laidOut(i)) << "group " << i;
        }
    }
    EXPECT_GT(shown, 2);
    EXPECT_NE(std::find_if(callLog.begin(), callLog.end(), [](const std::string& l) { return l.rfind("extent", 0) == 0; }),
              callLog.end());
}

// A caret put on a leaf of a deferred child, a hit test and showing a child lay out that
// child alone.
TEST(CompositeDeferredLayout, CaretHitAndShowLayOutTheirChild) {
    BandColumn t(mixedHeights(200));
    TextPosition pos(&t.doc);
    pos.setPosition(t.leaf(150), 0);
    EXPECT_EQ(pos.rectangle().height, t.leaf(150)->h);
    EXPECT_TRUE(t.laidOut(150));
    EXPECT_FALSE(t.root->slot(150)->estimated);
    EXPECT_FALSE(t.laidOut(149));
    EXPECT_FALSE(t.laidOut(151));
    ElementPoint origin;
    const int y120 = t.root->slot(120)->y;
    EXPECT_EQ(t.root->elementAtPoint(22, y120 + 1, origin), t.leaf(120));
    EXPECT_TRUE(t.laidOut(120));
    t.root->showChild(t.root->childAt(170), {});
    EXPECT_TRUE(t.laidOut(170));
    EXPECT_EQ(t.root->slot(170)->height, t.leaf(170)->h);
    expectStacked(t.root);
}

// An edit inside a deferred child leaves it to wait: the layout after the edit lays out nothing
// more, and the child shows its new size once it is drawn.
TEST(CompositeDeferredLayout, EditsOfDeferredChildrenWaitUntilShown) {
    BandColumn t(mixedHeights(200));
    t.leaf(150)->resize(50, 40);
    t.leaf(3)->resize(60, 30);
    t.layout();
    EXPECT_EQ(t.leaf(150)->layouts, 0);
    EXPECT_EQ(t.root->slot(3)->height, 30);
    EXPECT_EQ(t.root->flags & 3u, 0u);
    expectStacked(t.root);
    const ChildSlot* s = t.root->slot(150);
    t.draw(s->y, 1);
    EXPECT_EQ(t.leaf(150)->layouts, 1);
    EXPECT_EQ(s->height, 40);
    expectStacked(t.root);
}

// A paragraph put into a deferred child (a result arriving in a group below the band while the
// layout is live) waits for that child's layout, which lays it out at the child's width: the
// child, once drawn, is as high as its two paragraphs.
TEST(CompositeDeferredLayout, AChildPutIntoADeferredChildIsLaidOutWithIt) {
    BandColumn t(mixedHeights(200));
    ASSERT_TRUE(t.root->slot(150)->estimated);
    auto* result = new FakeParagraph("result");
    auto* leaf = new SizedLeaf(40, 25);
    result->insertChild(leaf, nullptr, kInsertAfter);
    ASSERT_TRUE(t.root->childAt(150)->insertChild(result, nullptr, kInsertAfter));
    const ChildSlot* s = t.root->slot(150);
    t.draw(s->y, 1);
    EXPECT_FALSE(s->estimated);
    EXPECT_GT(leaf->layouts, 0);
    EXPECT_EQ(s->height, t.leaf(150)->h + 25);
    expectStacked(t.root);
}

// Up or Left from a laid-out child lands in the deferred child before it even when that child is
// much shorter than its guess (the point aimed at is its last row once it is laid out).
TEST(CompositeDeferredLayout, UpAndLeftLandInTheDeferredChildBefore) {
    for (int code : {int(MOVE_UP), int(MOVE_LEFT)}) {
        SCOPED_TRACE(code);
        std::vector<int> heights(200, 8);
        for (int i = 0; i < 10; ++i) heights[std::size_t(i)] = 30;   // the mean the guesses take
        BandColumn t(heights);
        ASSERT_TRUE(t.root->slot(149)->estimated);
        ASSERT_GT(t.root->slot(149)->height, 8);
        TextPosition pos(&t.doc);
        pos.setPosition(t.leaf(150), 0);
        pos.rectangle();   // the caret's child is laid out
        pos.column = 25;
        ASSERT_TRUE(t.root->movePosition(pos, code, t.root->childAt(150), 150));
        EXPECT_EQ(pos.element(), t.leaf(149));
        EXPECT_EQ(t.root->slot(149)->height, 8);
        expectStacked(t.root);
    }
}

// Drawing everything (until no guess is left) gives what a whole layout gives; so does a
// view without a band, such as a print view, which lays out every deferred child at once.
TEST(CompositeDeferredLayout, ShownOrWholeLayoutMatchesAFullLayout) {
    for (bool byDrawing : {true, false}) {
        SCOPED_TRACE(byDrawing ? "drawn" : "view without a band");
        BandColumn t(mixedHeights(250));
        ASSERT_GT(t.deferredCount(), 0);
        if (byDrawing) {
            for (int pass = 0; pass < 10 && t.deferredCount() > 0; ++pass) t.draw(0, t.root->height);
        } else {
            t.doc.bandView.asWindow = false;
            markNeedsLayout(*t.root);
            t.layout();
        }
        EXPECT_EQ(t.deferredCount(), 0);
        for (int i = 0; i < 250; ++i) ASSERT_TRUE(t.laidOut(i)) << "group " << i;
        expectStackedAsLaidOut(t.root, "root");
    }
}

// A whole relayout for the same view keeps the heights the deferred children had as their
// guesses; after a layout for a view without a band (another device's units) they come from
// the mean again, and their widths count for nothing until they are laid out.
TEST(CompositeDeferredLayout, RelayoutKeepsKnownHeightsAsGuesses) {
    const std::vector<int> heights = mixedHeights(120);
    BandColumn t(heights);
    t.doc.bandView.showRows(3 << 20);
    BandColumn::dirty(t.root);
    t.layout();
    ASSERT_EQ(t.deferredCount(), 0);
    const int fullHeight = t.root->height;
    t.doc.bandView.showRows(51);
    BandColumn::dirty(t.root);
    t.layout();
    EXPECT_GT(t.deferredCount(), 100);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(t.root->slot(i)->height, heights[std::size_t(i)]) << "group " << i;
    EXPECT_EQ(t.root->height, fullHeight);
    t.doc.bandView.asWindow = false;
    BandColumn::dirty(t.root);
    for (int i = 0; i < 120; ++i) t.leaf(i)->h *= 3, t.leaf(i)->w *= 20;   // the other device's units
    t.layout();
    const int wideWidth = t.root->width;
    t.doc.bandView.asWindow = true;
    for (int i = 0; i < 120; ++i) t.leaf(i)->h /= 3, t.leaf(i)->w /= 20;
    BandColumn::dirty(t.root);
    t.layout();
    int laid = 0, laidHeight = 0;
    while (laidHeight < 51) laidHeight += heights[std::size_t(laid++)];
    for (int i = laid; i < 120; ++i) ASSERT_EQ(t.root->slot(i)->height, laidHeight / laid) << "group " << i;
    // Nor do the widths of that layout stay: the extent is the widest child laid out now.
    int right = 0;
    for (int i = 0; i < laid; ++i) right = std::max(right, t.root->slot(i)->x + t.root->slot(i)->width);
    EXPECT_EQ(t.root->width, right);
    EXPECT_LT(t.root->width, wideWidth);
}

TEST(CompositeGeometry, ChildResizedShiftsAndReportsOnlyOnChange) {
    SmallTree t;
    t.layout();
    callLog.clear();
    // Same size: nothing shifts, nothing goes up to the view.
    t.g1->childResized(t.p1, 10, 0, 35, 24);
    EXPECT_TRUE(callLog.empty());
    // p1 grows by 12: p2 moves down, g1 grows, root grows and tells the view.
    t.g1->childResized(t.p1, 10, 0, 35, 36);
    EXPECT_EQ(t.g1->slot(1)->y, 36);
    EXPECT_EQ(t.g1->height, 48);
    EXPECT_EQ(t.root->slot(1)->y, 48);
    EXPECT_EQ(t.root->height, 72);
    ASSERT_FALSE(callLog.empty());
    EXPECT_EQ(callLog.back(), "extent 0 12");
}

struct SlotPointCase {
    const char* name;
    int x, y;
    int slot;
    int relX, relY;
};

class ChildSlotAtPoint : public ::testing::TestWithParam<SlotPointCase> {};

TEST_P(ChildSlotAtPoint, FindsAndClamps) {
    const SlotPointCase& c = GetParam();
    SmallTree t;
    t.layout();
    ElementPoint rel;
    int slot = t.root->childSlotAtPoint(c.x, c.y, rel);
    EXPECT_EQ(slot, c.slot) << c.name;
    EXPECT_EQ(rel.x, c.relX) << c.name;
    EXPECT_EQ(rel.y, c.relY) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Points, ChildSlotAtPoint,
    ::testing::Values(SlotPointCase{"inside_first", 15, 5, 0, 5, 5},
                      SlotPointCase{"above_everything", 15, -20, 0, 5, 0},
                      SlotPointCase{"second_top_row", 12, 36, 1, 2, 0},
                      SlotPointCase{"below_last_clamps", 30, 500, 2, 20, 11},
                      SlotPointCase{"left_of_slot_clamps_x", 0, 40, 1, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompositeHitTest, ElementAtPoint) {
    SmallTree t;
    t.layout();
    ElementPoint origin;
    EXPECT_EQ(t.root->elementAtPoint(32, 38, origin), t.t3);
    EXPECT_EQ(origin.x, 30);
    EXPECT_EQ(origin.y, 36);
    ElementPoint o2;
    EXPECT_EQ(t.root->elementAtPoint(5, 38, o2), t.root);   // left of the indent
    ElementPoint o3;
    EXPECT_EQ(t.root->elementAtPoint(13, 14, o3), t.g1);   // inside g1's indent
}

TEST(CompositeDraw, ContainerBracketPolyline) {
    SmallTree t;
    t.layout();
    callLog.clear();
    t.g1->draw(10, 0, {0, 0, 600, 400});
    ASSERT_FALSE(callLog.empty());
    EXPECT_EQ(callLog.back(), "polyline 15,2 12,2 12,33 15,33");
    callLog.clear();
    t.doc.window.viewObject.showGroupRanges = false;
    t.g1->draw(10, 0, {0, 0, 600, 400});
    EXPECT_TRUE(callLog.empty());
}

TEST(CompositeCaret, LocateAndContainerOwnCaret) {
    SmallTree t;
    t.layout();
    TextPosition pos(&t.doc);
    pos.setPosition(t.p3, 0);
    EXPECT_EQ(rectText(pos.rectangle()), "30 36 2 12");
    EXPECT_FALSE(pos.ownCaret);
    pos.setPosition(t.g2, 0);
    EXPECT_EQ(rectText(pos.rectangle()), "20 36 2 10");
    EXPECT_TRUE(pos.ownCaret);
    callLog.clear();
    t.g2->drawCaret(pos, 0);
    ASSERT_EQ(callLog.size(), 1u);
    EXPECT_EQ(callLog[0].rfind("xorline", 0), 0u);
}

struct MoveCase {
    const char* name;
    int code;
    const char* from;   // child the move comes from (a child of the root), or "" for none
    bool handled;
    const char* landsOn;
};

class CompositeMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(CompositeMoves, MovesByCode) {
    const MoveCase& c = GetParam();
    SmallTree t;
    t.layout();
    TextPosition pos(&t.doc);
    pos.setPosition(t.p2, 0);
    pos.column = 20;
    Element* from = nullptr;
    for (Element* e : {static_cast<Element*>(t.g1), static_cast<Element*>(t.s2), static_cast<Element*>(t.g3)})
        if (nameOf(e) == c.from) from = e;
    callLog.clear();
    bool handled = t.root->movePosition(pos, c.code, from, -1);
    EXPECT_EQ(handled, c.handled) << c.name;
    if (std::string(c.name) == "up_from_first_at_root_beeps") {
        EXPECT_EQ(callLog, std::vector<std::string>{"beep"});
    }
    EXPECT_EQ(nameOf(pos.element()), c.landsOn) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CompositeMoves,
    ::testing::Values(MoveCase{"up_from_first_at_root_beeps", 0, "g1", true, "p2"},
                      MoveCase{"up_from_g3_lands_above", 1, "g3", true, "t3"},
                      MoveCase{"down_from_g1", 2, "g1", true, "t3"},
                      MoveCase{"down_from_last_unhandled", 3, "g3", false, "p2"},
                      MoveCase{"down_without_child_top_left", 2, "", true, "t1"},
                      MoveCase{"line_up_from_s2", 4, "s2", true, "i1"},
                      MoveCase{"line_down_after_s2", 5, "s2", true, "t4"},
                      MoveCase{"other_code_at_root", 7, "g1", false, "p2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompositeMovesNested, UpFromFirstChildTakesComposite) {
    SmallTree t;
    t.layout();
    TextPosition pos(&t.doc);
    EXPECT_TRUE(t.g1->movePosition(pos, 0, t.p1, 0));
    EXPECT_EQ(pos.element(), t.g1);
}

// ---- base answers ------------------------------------------------------------------------------

TEST(ElementBase, EmptinessAndDestroyFromParent) {
    FakeText leaf("l", "x");
    EXPECT_FALSE(leaf.isEmpty());
    FakeParagraph p("p");
    EXPECT_TRUE(p.isEmpty());
    auto* orphan = new FakeParagraph("orphan");
    destroyFromParent(*orphan);   // deletes it: AddressSanitizer reports a leak otherwise
}

class ContainerElementProbe : public ContainerElement {
public:
    Element* cloneElement() const override { return new ContainerElementProbe; }
};

struct AcceptCase {
    const char* name;
    int containerKind;   // 1 section, 2 paragraph, 14 group, 3 container
    int childKind;       // 2 paragraph, 5 inline text, 14 group
    bool accepts;
    bool needsParagraph;
};

class AcceptsChild : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptsChild, ByKind) {
    const AcceptCase& c = GetParam();
    std::unique_ptr<Element> container;
    if (c.containerKind == 1) container = std::make_unique<FakeSection>("s");
    else if (c.containerKind == 2) container = std::make_unique<FakeParagraph>("p");
    else if (c.containerKind == 14) container = std::make_unique<FakeGroup>("g");
    else container = std::make_unique<ContainerElementProbe>();
    std::unique_ptr<Element> child;
    if (c.childKind == 2) child = std::make_unique<FakeParagraph>("c");
    else if (c.childKind == 5) child = std::make_unique<FakeText>("c", "c");
    else child = std::make_unique<FakeGroup>("c");
    bool needs = true;
    EXPECT_EQ(acceptsChild(*container, child.get(), needs), c.accepts) << c.name;
    EXPECT_EQ(needs, c.needsParagraph) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AcceptsChild,
    ::testing::Values(AcceptCase{"section_paragraph", 1, 2, true, false},
                      AcceptCase{"section_inline", 1, 5, true, true},
                      AcceptCase{"section_group", 1, 14, true, false},
                      AcceptCase{"paragraph_inline", 2, 5, true, false},
                      AcceptCase{"paragraph_paragraph", 2, 2, false, false},
                      AcceptCase{"group_paragraph", 14, 2, true, false},
                      AcceptCase{"group_inline", 14, 5, true, true},
                      AcceptCase{"group_group", 14, 14, false, false},
                      AcceptCase{"container_paragraph", 3, 2, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ElementBase, DocumentFoundThroughSectionRoot) {
    SmallTree t;
    EXPECT_EQ(t.t3->document(), &t.doc);
    FakeGroup detached("d");
    auto* p = new FakeParagraph("p");
    detached.insertChild(p, nullptr, kInsertAfter);
    EXPECT_EQ(p->document(), nullptr);   // root is not a section
}

TEST(ElementBase, TopOfMarkAndEnclosing) {
    SmallTree t;
    EXPECT_TRUE(isTopOfMark(*t.root));
    t.g1->mark = 1;
    EXPECT_FALSE(isTopOfMark(*t.p1));
    EXPECT_TRUE(isTopOfMark(*t.g1));
    EXPECT_EQ(enclosingGroup(*t.t3), t.g2);
    EXPECT_EQ(enclosingParagraph(*t.t3), t.p3);
    Element* child = nullptr;
    EXPECT_EQ(enclosingSection(*t.t3, &child), t.s2);
    EXPECT_EQ(child, t.g2);
    EXPECT_TRUE(contains(*t.root, t.t3));
    EXPECT_FALSE(contains(*t.g1, t.t3));
    EXPECT_EQ(ancestorCount(*t.t3), 4);
}

TEST(ElementBase, CollapsedSectionAndExpandAncestors) {
    SmallTree t;
    t.s2->insertChild(new FakeGroup("g2b"), nullptr, kInsertAfter);
    auto* g2b = static_cast<FakeGroup*>(t.s2->childAt(1));
    auto* p = new FakeParagraph("pb");
    g2b->insertChild(p, nullptr, kInsertAfter);
    t.s2->setCollapsed(true);
    Element* section = nullptr;
    int index = -1;
    EXPECT_FALSE(enclosingCollapsedSection(*t.p3));   // first child still shows
    EXPECT_TRUE(enclosingCollapsedSection(*p, &section, &index));
    EXPECT_EQ(section, t.s2);
    EXPECT_EQ(index, 1);
    expandAncestors(*p);
    EXPECT_EQ(t.s2->expandCount, 1);
    EXPECT_FALSE(enclosingCollapsedSection(*p));
}

TEST(ElementBase, InsertSibling) {
    SmallTree t;
    EXPECT_TRUE(insertSibling(*t.g1, new FakeGroup("gx"), kInsertAfter));
    EXPECT_EQ(childNames(t.root), "g1 gx s2 g3");
    auto* lone = new FakeGroup("lone");
    FakeGroup noParent("np");
    EXPECT_FALSE(insertSibling(noParent, lone, kInsertAfter));
    delete lone;
}

TEST(ElementBase, CaretOffsetGoesToChildInSpan) {
    FakeParagraph p("p");
    auto* a = new FakeText("a", "abc");
    auto* b = new FakeText("b", "");
    auto* c = new FakeText("c", "de");
    p.insertChild(a, nullptr, kInsertAfter);
    p.insertChild(b, nullptr, kInsertAfter);
    p.insertChild(c, nullptr, kInsertAfter);
    EXPECT_EQ(inputTextLength(p), 5);
    setCaretOffset(p, 4);
    EXPECT_EQ(c->caretOffset, 1);
    EXPECT_EQ(a->caretOffset, -1);
    setCaretOffset(p, 2);
    EXPECT_EQ(a->caretOffset, 2);
}

TEST(ElementBase, CaretRangeFromMarkedChildren) {
    FakeParagraph p("p");
    for (const char* n : {"a", "b", "c", "d"}) p.insertChild(text(n), nullptr, kInsertAfter);
    p.mark = 2;
    p.childAt(1)->mark = 2;
    p.childAt(2)->mark = 1;
    CaretHandle handle;
    p.createCaretRange(handle, true, false);
    auto* range = dynamic_cast<ElementCaretRange*>(handle.position());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->start().raw(), 2 * 1 + 1);   // on the partly marked child 1
    EXPECT_EQ(range->end().raw(), 2 * 2 + 2);     // after the wholly marked child 2
    p.mark = 0;
    CaretHandle empty;
    p.createCaretRange(empty, true, false);
    EXPECT_EQ(empty.position(), nullptr);
    EXPECT_TRUE(empty.hasHolder());
}

TEST(ElementBase, PlacePositionAtEdgePrefersMarked) {
    SmallTree t;
    ElementPosition pos(&t.doc);
    EXPECT_TRUE(t.root->placePositionAtEdge(pos, true));
    EXPECT_EQ(pos.element(), t.g1);   // the first child itself, at offset 0
    t.root->placePositionAtEdge(pos, false);
    EXPECT_EQ(pos.element(), t.t4);
    EXPECT_EQ(pos.offset(), 3);
    t.root->mark = 2;
    t.s2->mark = 2;
    t.g2->mark = 1;
    t.root->placePositionAtEdge(pos, false);
    EXPECT_EQ(pos.element(), t.t3);
}

struct FakeMenu {};
// A context menu part with the default keeping: the menu cache, by the element's kind.
struct KindMenu : ElementContextMenu {};

TEST(ElementBase, ContextMenuCacheAndRelease) {
    static int deleted = 0;
    ElementMenuCache::instance().setDeleter([](Menu*) { ++deleted; });
    FakeGroup g("g");
    FakeSection s("s");
    KindMenu part;
    EXPECT_EQ(part.keptMenu(g), nullptr);
    static FakeMenu m1, m2;
    part.keepMenu(g, reinterpret_cast<Menu*>(&m1));
    part.keepMenu(s, reinterpret_cast<Menu*>(&m2));
    EXPECT_EQ(ElementMenuCache::instance().menu(KIND_GROUP), reinterpret_cast<Menu*>(&m1));
    FakeGroup other("o");
    EXPECT_EQ(part.keptMenu(other), reinterpret_cast<Menu*>(&m1));
    ElementMenuCache::instance().release();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(part.keptMenu(g), nullptr);
    ElementMenuCache::instance().setDeleter(nullptr);
}

TEST(ElementBase, DestructorTellsViews) {
    FakeDocument doc;
    auto* root = new FakeSection("root");
    root->setDocument(&doc);
    doc.rootElement = root;
    auto* g = new FakeGroup("g");
    root->insertChild(g, nullptr, kInsertAfter);
    EXPECT_EQ(g->document(), &doc);
    delete root;
    EXPECT_EQ(doc.forgotten, 2);
}

TEST(CompositeMouse, DoubleClickSelectsWholeElement) {
    SmallTree t;
    t.layout();
    ViewCaret caret(&t.doc, &t.doc.window);
    Selection selection(&t.doc, &t.doc.window);
    t.doc.window.caretObject = &caret;
    t.doc.window.selectionObject = &selection;
    EXPECT_FALSE(t.g1->mouseDown({20, 5, 1, 1}));
    EXPECT_TRUE(t.g1->mouseDown({20, 5, 2, 1}));
    EXPECT_TRUE(selection.active);
    EXPECT_EQ(caret.element(), t.g1);
    EXPECT_EQ(t.g1->mark, 1);
    EXPECT_EQ(t.p1->mark, 1);
    EXPECT_EQ(t.g3->mark, 0);
}

}  // namespace

namespace {

TEST(ElementBase, CopyChildrenToClonesInOrder) {
    FakeParagraph from("from"), to("to");
    from.insertChild(new FakeText("a", "aa"), nullptr, kInsertAfter);
    from.insertChild(new FakeText("b", "bb"), nullptr, kInsertAfter);
    to.insertChild(new FakeText("x", "x"), nullptr, kInsertAfter);
    EXPECT_EQ(copyChildrenTo(from, &to), 2);
    EXPECT_EQ(childNames(&to), "x a b");
    EXPECT_NE(to.childAt(1), from.childAt(0));   // copies, not the children themselves
    EXPECT_EQ(childNames(&from), "a b");
    EXPECT_EQ(copyChildrenTo(from, nullptr), 0);
}

TEST(ElementBase, PositionSelectedOnlyOnWhollyMarkedElement) {
    FakeText a("a", "abc");
    ElementPosition pos(&a, 1);
    EXPECT_FALSE(a.isPositionSelected(pos));
    EXPECT_TRUE(a.isPositionUnselected(pos));
    a.mark = 1;
    EXPECT_TRUE(a.isPositionSelected(pos));
    FakeText b("b", "x");
    b.mark = 1;
    EXPECT_FALSE(b.isPositionSelected(pos));
}

}  // namespace

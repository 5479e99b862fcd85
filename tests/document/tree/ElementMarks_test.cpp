// Selection marks from zones, the mark updates, commands to marked elements, and the
// navigation over the tree (caret stops, active inputs, input regions, splitting at the caret).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTreeFakes.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementTree.h"
#include "tests/support/named_rows.h"

using namespace fakes;

namespace {

// Zones that run to the right edge of a line end at x = WIDE, so one that starts at x = 20 is
// given the width WIDE - 20.
constexpr int WIDE = Selection::WIDE;

// Lists the marks parent first, in document order from root to t4, so one string comparison covers
// the whole tree. The expected strings depend on this order. A mark is 0 for not selected, 1 for
// wholly selected and 2 for partly selected.
std::string marksOf(SmallTree& t) {
    std::string s;
    for (Element* e : std::initializer_list<Element*>{t.root, t.g1, t.p1, t.t1, t.t2, t.p2, t.i1, t.s2, t.g2,
                                                      t.p3, t.t3, t.g3, t.p4, t.t4})
        s += (s.empty() ? "" : " ") + nameOf(e) + ":" + std::to_string(e->mark);
    return s;
}

// Keeps the notices in the order they were logged, so a comparison fails on a changed sequence as
// well as on a changed value.
std::string logText() {
    std::string s;
    for (const auto& [name, m] : markLog) s += (s.empty() ? "" : " ") + name + ":" + std::to_string(m);
    return s;
}

using kelvo_test::PrintTo;

// The three zones are the input. The marks string is the state left in the tree, while the
// notifications string is the sequence logged on the way there. The two can disagree for the same
// element.
struct MarkCase {
    const char* name;
    ElementRect top, middle, bottom;
    const char* marks;
    const char* notifications;
};

class MarkFromSelection : public ::testing::TestWithParam<MarkCase> {};

// The zones are assigned directly instead of coming from two carets, so marking is tested apart
// from the way a selection computes its zones. The tree is laid out first because the zones are
// matched against element geometry.
TEST_P(MarkFromSelection, MarksTree) {
    const MarkCase& c = GetParam();
    SmallTree t;
    t.layout();
    Selection sel(&t.doc, &t.doc.window);
    sel.top = c.top;
    sel.middle = c.middle;
    sel.bottom = c.bottom;
    markLog.clear();
    markFromSelectionTree(*t.root, sel);
    EXPECT_EQ(marksOf(t), c.marks) << c.name;
    // In all_children_of_group, g1 is logged with 2, then p1 and p2 with 1. Once both prove to be
    // wholly inside, p1 and p2 are logged with 2 and g1 with 1. The paragraphs still end with mark
    // 1, and t1 and t2 are not logged at all.
    EXPECT_EQ(logText(), c.notifications) << c.name;
}

// Geometry of the small tree after layout: t1 (20,0) 35x12, t2 (20,12) 14x12, i1 (20,24)
// 21x12, t3 (30,36) 21x12, t4 (20,48) 21x12; g1 (10,0) 45x36, s2 (10,36), g3 (10,48).
INSTANTIATE_TEST_SUITE_P(
    Selections, MarkFromSelection,
    ::testing::Values(
        // From the start of t1 to the end of i1: every child of g1 is wholly inside, so g1 is.
        MarkCase{"all_children_of_group",
                 {20, 0, WIDE - 20, 12},
                 {0, 12, WIDE, 12},
                 {0, 24, 41, 12},
                 "root:2 g1:1 p1:1 t1:1 t2:1 p2:1 i1:1 s2:0 g2:0 p3:0 t3:0 g3:0 p4:0 t4:0",
                 "root:2 g1:2 p1:1 p2:1 p1:2 p2:2 g1:1"},
        // Both runs of p1 wholly inside: the paragraph keeps its children's marks.
        MarkCase{"paragraph_keeps_children",
                 {20, 0, WIDE - 20, 12},
                 {0, 12, WIDE, 0},
                 {0, 12, 34, 12},
                 "root:2 g1:2 p1:2 t1:1 t2:1 p2:0 i1:0 s2:0 g2:0 p3:0 t3:0 g3:0 p4:0 t4:0",
                 "root:2 g1:2 p1:2 t1:1 t2:1"},
        // Everything inside: the root gets 2, each wholly marked subtree one notice at its top.
        MarkCase{"whole_document_root_gets_2",
                 {0, 0, 0, 0},
                 {0, 0, WIDE, 100},
                 {0, 100, 0, 0},
                 "root:2 g1:1 p1:1 t1:1 t2:1 p2:1 i1:1 s2:1 g2:1 p3:1 t3:1 g3:1 p4:1 t4:1",
                 "root:2 g1:1 s2:1 g3:1"},
        MarkCase{"selection_below_document",
                 {0, 200, WIDE, 12},
                 {0, 212, WIDE, 0},
                 {0, 212, 5, 12},
                 "root:0 g1:0 p1:0 t1:0 t2:0 p2:0 i1:0 s2:0 g2:0 p3:0 t3:0 g3:0 p4:0 t4:0",
                 ""},
        MarkCase{"inside_one_run",
                 {27, 0, 0, 0},
                 {27, 0, 14, 12},
                 {27, 12, 0, 0},
                 "root:2 g1:2 p1:2 t1:2 t2:0 p2:0 i1:0 s2:0 g2:0 p3:0 t3:0 g3:0 p4:0 t4:0",
                 "root:2 g1:2 p1:2 t1:2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionMarks, ExtendToMarksAndDrawsZones) {
    SmallTree t;
    t.layout();
    Selection sel(&t.doc, &t.doc.window);
    TextPosition a(&t.doc), c(&t.doc);
    // Characters are 7 wide, as t1 is 35 wide for five of them. Offset 0 in t1 is therefore x =
    // 20, where the top zone starts, and offset 3 in i1 is x = 20 + 21 = 41, where the bottom zone
    // ends. The line of t2 between them becomes the middle zone.
    a.setPosition(t.t1, 0);
    c.setPosition(t.i1, 3);
    sel.setAnchor(a);
    callLog.clear();
    sel.extendTo(c);
    EXPECT_TRUE(sel.active);
    // Both paragraphs of g1 are covered, so the group is wholly marked. The root still has s2 and
    // g3 outside the selection and stays partly marked.
    EXPECT_EQ(t.g1->mark, 1);
    EXPECT_EQ(t.root->mark, 2);
    EXPECT_EQ(rectText(sel.top), "20 0 " + std::to_string(WIDE - 20) + " 12");
    EXPECT_EQ(rectText(sel.bottom), "0 24 41 12");
    EXPECT_EQ(rectText(sel.middle), "0 12 " + std::to_string(WIDE) + " 12");
    // The new zones are drawn (the middle one cut to the output width less the margins).
    std::vector<std::string> inverts;
    // Calling rfind with position 0 tests whether the string starts with the prefix. Other window
    // calls share this log and are filtered out here.
    for (const auto& s : callLog)
        if (s.rfind("invert", 0) == 0) inverts.push_back(s);
    // Stops the test before the index size() - 2 below could run out of range.
    ASSERT_GE(inverts.size(), 3u);
    EXPECT_EQ(inverts[inverts.size() - 2], "invert 0 12 580 12");
    EXPECT_EQ(inverts.back(), "invert 0 24 41 12");
    // The state call has to be the last entry, after all the drawing.
    EXPECT_EQ(callLog.back(), "state 1153");
    // Extending to the same place again changes nothing and draws nothing.
    callLog.clear();
    // A separate position object with the same element and offset, so the selection has to compare
    // places and not objects.
    TextPosition same(&t.doc);
    same.setPosition(t.i1, 3);
    sel.extendTo(same);
    EXPECT_TRUE(callLog.empty());
}

TEST(SelectionMarks, SameLineHasEmptyTopAndBottom) {
    SmallTree t;
    t.layout();
    Selection sel(&t.doc, &t.doc.window);
    TextPosition a(&t.doc), c(&t.doc);
    // The anchor is to the right of the caret: offset 4 is x = 48 and offset 1 is x = 27. The
    // single zone is ordered by position, not by role, so it starts at 27 with width 48 - 27 = 21,
    // and anchorFirst is false.
    a.setPosition(t.t1, 4);
    c.setPosition(t.t1, 1);
    sel.setAnchor(a);
    sel.extendTo(c);
    EXPECT_EQ(rectText(sel.middle), "27 0 21 12");
    EXPECT_TRUE(sel.top.empty());
    EXPECT_TRUE(sel.bottom.empty());
    EXPECT_FALSE(sel.anchorFirst);
    // Only three of the five characters are covered, so the run is partly marked.
    EXPECT_EQ(t.t1->mark, 2);
    // Clear erases the zones once: a second clear draws nothing.
    callLog.clear();
    sel.clear();
    // Erasing inverts the same rectangle a second time, and it is the first call that clear makes.
    EXPECT_EQ(callLog.front(), "invert 27 0 21 12");
    EXPECT_EQ(sel.anchor.heldElement(), nullptr);
    callLog.clear();
    sel.clear();
    // A second clear may still log other calls, so the test rules out only the drawing ones.
    for (const auto& s : callLog) EXPECT_NE(s.rfind("invert", 0), 0u) << s;
}

TEST(SelectionMarks, ZonesNotDrawnWithoutDebugSwitch) {
    SmallTree t;
    t.layout();
    // Must be switched off before the selection is extended, because that is when the zones are
    // drawn.
    t.doc.window.zones = false;
    Selection sel(&t.doc, &t.doc.window);
    TextPosition a(&t.doc), c(&t.doc);
    a.setPosition(t.t1, 4);
    c.setPosition(t.t1, 1);
    sel.setAnchor(a);
    callLog.clear();
    sel.extendTo(c);
    // The selection is the one whose zone starts at x = 27 in the test above, so this prefix picks
    // out that zone. Inverts elsewhere are not ruled out. The mark on t1 is still set, which shows
    // that marking does not depend on drawing.
    for (const auto& s : callLog) EXPECT_NE(s.rfind("invert 27", 0), 0u) << s;
    EXPECT_EQ(t.t1->mark, 2);
}

// The points a and b are the start and end corners of the span. The expected answer is 1 for
// inside the zones, 2 for partly inside, 3 for above them and 4 for below them.
struct ClassifyCase {
    const char* name;
    ElementPoint a, b;
    int expected;
};

class SelectionClassify : public ::testing::TestWithParam<ClassifyCase> {};

// The zones cover x 20 to 120 at y 10 to 20, full lines at y 20 to 40, and x 0 to 30 at y 40 to
// 50. A span that ends at y = 10 counts as above and one that starts at y = 50 as below, so
// touching an edge is not overlap. Each end is checked against its own zone: a start at x = 5 in
// the top band gives 2, although x = 5 is fine in the middle.
TEST_P(SelectionClassify, Spans) {
    const ClassifyCase& c = GetParam();
    SmallTree t;
    Selection sel(&t.doc, &t.doc.window);
    sel.top = {20, 10, 100, 10};
    sel.middle = {0, 20, WIDE, 20};
    sel.bottom = {0, 40, 30, 10};
    EXPECT_EQ(sel.classify(c.a, c.b), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Spans, SelectionClassify,
    ::testing::Values(ClassifyCase{"wholly_above", {0, 0}, {50, 9}, 3},
                      ClassifyCase{"touching_top_counts_above", {0, 0}, {50, 10}, 3},
                      ClassifyCase{"wholly_below", {0, 50}, {10, 60}, 4},
                      ClassifyCase{"inside_top_and_middle", {25, 12}, {90, 30}, 1},
                      ClassifyCase{"inside_middle_and_bottom", {5, 25}, {29, 45}, 1},
                      ClassifyCase{"left_of_top_zone", {5, 12}, {90, 30}, 2},
                      ClassifyCase{"right_of_bottom_zone", {5, 25}, {60, 45}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionMarks, ContainsPointEdgesAndEmptyZones) {
    SmallTree t;
    Selection sel(&t.doc, &t.doc.window);
    // The zone reaches from (10, 10) to (30, 15), and both far edges belong to it. With edges
    // included, a zone of no size could still match a point lying on it, so empty zones need to be
    // excluded separately.
    sel.middle = {10, 10, 20, 5};
    EXPECT_TRUE(sel.containsPoint({10, 10}));
    EXPECT_TRUE(sel.containsPoint({30, 15}));
    EXPECT_FALSE(sel.containsPoint({31, 15}));
    EXPECT_FALSE(sel.containsPoint({0, 0}));   // empty top and bottom zones contain nothing
}

TEST(MarkUpdates, ClearingOneRunOfAWhollyMarkedGroup) {
    SmallTree t;
    t.layout();
    Selection sel(&t.doc, &t.doc.window);
    // The same zones as in all_children_of_group, so g1 and everything below it start out wholly
    // marked.
    sel.top = {20, 0, WIDE - 20, 12};
    sel.middle = {0, 12, WIDE, 12};
    sel.bottom = {0, 24, 41, 12};
    markFromSelectionTree(*t.root, sel);
    markLog.clear();
    // The caller changes the element's own mark first, and updateAncestorMarks then brings the
    // parents into line. Here p1 drops to 2 because t2 is still marked, and g1 drops to 2 because
    // p1 is no longer whole.
    t.t1->mark = 0;
    updateAncestorMarks(*t.t1);
    EXPECT_EQ(marksOf(t), "root:2 g1:2 p1:2 t1:0 t2:1 p2:1 i1:1 s2:0 g2:0 p3:0 t3:0 g3:0 p4:0 t4:0");
    // These values are not the final marks: t1 ends at 0 but is logged with 2, and g1 ends at 2
    // but is logged with 0.
    EXPECT_EQ(logText(), "t1:2 t2:2 g1:0 p1:2 p2:2");
}

TEST(MarkUpdates, MarkingOnlyChildMarksParentWholly) {
    SmallTree t;
    // No layout is needed, since parents are worked out from their children's marks alone. As i1
    // is the only child of p2, p2 becomes 1, while g1 also holds the unmarked p1 and becomes 2.
    // Only the change to p2 is logged.
    t.i1->mark = 1;
    updateAncestorMarks(*t.i1);
    EXPECT_EQ(marksOf(t), "root:2 g1:2 p1:0 t1:0 t2:0 p2:1 i1:1 s2:0 g2:0 p3:0 t3:0 g3:0 p4:0 t4:0");
    EXPECT_EQ(logText(), "p2:1");
}

TEST(MarkUpdates, ClearChildMarksAndSetAncestors) {
    SmallTree t;
    setAncestorsMark(*t.t3, 2);
    EXPECT_EQ(t.s2->mark, 2);
    EXPECT_EQ(t.root->mark, 2);
    // Puts a wholly marked group between the partly marked s2 and p3, so that the clearing meets
    // both kinds of mark.
    t.g2->mark = 1;
    markLog.clear();
    clearChildMarks(*t.root);
    EXPECT_EQ(marksOf(t), "root:0 g1:0 p1:0 t1:0 t2:0 p2:0 i1:0 s2:0 g2:0 p3:0 t3:0 g3:0 p4:0 t4:0");
    // Only tops of marks are told, with their old marks: g2 (wholly) and s2 (partly, under a
    // partly marked root); p3 under the wholly marked g2 is not.
    EXPECT_EQ(logText(), "g2:1 s2:2");
}

TEST(MarkCommands, OfferedToMarkedDescendants) {
    SmallTree t;
    // The marks are set by hand to form an unbroken marked path from the root to t1 and t2. An
    // unmarked parent ends the descent, which is why i1 gets nothing.
    t.root->mark = 2;
    t.g1->mark = 1;
    t.p1->mark = 1;
    t.t1->mark = 1;
    t.t2->mark = 1;
    t.t4->mark = 0;
    // Neither run accepts the command, so the answer is false, and a refusal by t1 does not keep
    // the command from t2.
    EXPECT_FALSE(commandToMarked(*t.root, EditCommand(EditAction::SetFormat)));
    EXPECT_EQ(t.t1->commands, std::vector<int>{editActionCode(EditAction::SetFormat)});
    EXPECT_EQ(t.t2->commands, std::vector<int>{editActionCode(EditAction::SetFormat)});
    EXPECT_TRUE(t.i1->commands.empty());   // p2 is not marked
    EXPECT_TRUE(t.t4->commands.empty());
    // One accepting element is enough to turn the answer true, even though t1 still refuses.
    t.t2->acceptCommands = true;
    EXPECT_TRUE(commandToMarked(*t.root, EditCommand(EditAction::SetParagraphStyle)));
}

// ---- navigation ----------------------------------------------------------------------------------

struct StopCase {
    const char* name;
    // Elements are given by name because each case builds its own tree, whose pointers do not
    // exist yet when the cases are listed. The name "null" in the expected field stands for no
    // further stop.
    const char* from;
    bool backward;
    const char* expected;
};

class CaretStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(CaretStops, NextCaretStop) {
    const StopCase& c = GetParam();
    SmallTree t;
    Element* from = nullptr;
    // Only these elements can be starting points. A case that starts elsewhere needs its element
    // added here, or the assertion below fails.
    for (Element* e : std::initializer_list<Element*>{t.t1, t.t2, t.i1, t.t3, t.t4, t.g2})
        if (nameOf(e) == c.from) from = e;
    ASSERT_NE(from, nullptr);
    // Starting from the group g2 leads to t4 and not to t3, so a forward search begins after the
    // whole subtree of the starting element.
    EXPECT_EQ(nameOf(nextCaretStop(*from, c.backward)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, CaretStops,
    ::testing::Values(StopCase{"t1_forward", "t1", false, "t2"},
                      StopCase{"t2_forward_crosses_paragraph", "t2", false, "i1"},
                      StopCase{"i1_forward_into_section", "i1", false, "t3"},
                      StopCase{"last_inline_forward_is_null", "t4", false, "null"},
                      StopCase{"t3_backward", "t3", true, "i1"},
                      StopCase{"first_backward_is_null", "t1", true, "null"},
                      StopCase{"group_forward", "g2", false, "t4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Navigation, FirstStopActiveInputsAndRegions) {
    SmallTree t;
    EXPECT_EQ(firstCaretStop(*t.root), t.t1);
    EXPECT_EQ(firstCaretStop(*t.s2), t.t3);
    // The only active input is i1, so it is found from both sides. Searching forward from t3 gives
    // null, as the search does not wrap round to the start.
    EXPECT_EQ(nextActiveInput(*t.t1, false), t.i1);
    EXPECT_EQ(nextActiveInput(*t.t4, true), t.i1);
    EXPECT_EQ(nextActiveInput(*t.t3, false), nullptr);
    EXPECT_EQ(nextInputRegion(*t.t1), t.i1);
    EXPECT_EQ(nextInputRegion(*t.t3), nullptr);
    // From before g1: the match is the group, whose last input is the answer.
    auto* g0 = new FakeGroup("g0");
    t.root->insertChild(g0, t.g1, kInsertBefore);
    auto* p0 = new FakeParagraph("p0");
    g0->insertChild(p0, nullptr, kInsertAfter);
    EXPECT_EQ(nextInputRegion(*p0), t.i1);
    // The search starts at the root's last child and runs backward, so it meets p4 in g3 before
    // any earlier paragraph.
    EXPECT_EQ(findDescendantBackward(*t.root, t.root->childCount() - 1, [](const Element* e) {
        return e->elementKind() == KIND_PARAGRAPH;
    }), t.p4);
}

TEST(Navigation, SplitAtCaretUpToSplitsEveryLevel) {
    SmallTree t;
    t.layout();
    ViewCaret caret(&t.doc, &t.doc.window);
    // Offset 1 lies inside the run, so t3 itself has to be cut, and then p3, g2 and s2 above it.
    // The second half of each carries a prime in its name.
    caret.setPosition(t.t3, 1);
    Element* answer = splitAtCaretUpTo(*t.s2, caret, 0);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(nameOf(answer), "s2'");
    std::string names;
    for (int i = 0; i < t.root->childCount(); ++i) names += nameOf(t.root->childAt(i)) + " ";
    EXPECT_EQ(names, "g1 s2 s2' g3 ");
    EXPECT_EQ(t.t3->text, "a");
    // Follows the first child at each level down from the new section. Each new half must be the
    // first child of the new half above it, or text would end up out of order.
    Element* e = answer;
    std::string path;
    while (e->childCount() > 0) {
        e = e->childAt(0);
        path += nameOf(e) + " ";
    }
    EXPECT_EQ(path, "g2' p3' t3' ");
    // The caret moves to the start of the new run, which is the same place in the text as offset 1
    // of the old one.
    EXPECT_EQ(nameOf(caret.element()), "t3'");
    EXPECT_EQ(caret.offset(), 0);
    EXPECT_EQ(t.doc.held, 0);   // the held layout was released
}

TEST(Navigation, SplitAtCaretAtRunEndClimbsToNextSibling) {
    SmallTree t;
    ViewCaret caret(&t.doc, &t.doc.window);
    caret.setPosition(t.t1, 5);   // end of "hello": no split of the run
    Element* answer = splitAtCaretUpTo(*t.g1, caret, 0);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(nameOf(answer), "g1'");
    EXPECT_EQ(nameOf(t.g1->childAt(0)), "p1");
    // With nothing to cut in t1, the split begins at its next sibling: t2 moves into the new half
    // of p1, and t1 stays behind in the old one.
    EXPECT_EQ(nameOf(answer->childAt(0)->childAt(0)), "t2");
    ViewCaret other(&t.doc, &t.doc.window);
    other.setPosition(t.t4, 3);
    EXPECT_EQ(splitAtCaretUpTo(*t.g3, other, 0), nullptr);   // nothing after the caret
    EXPECT_EQ(splitAtCaretUpTo(*t.g1, other, 0), nullptr);   // caret outside the element
}

}  // namespace

// The inline, text and math kinds of caret positions over real inline elements: offsets,
// editing and the adjustment of other positions, the double-byte text case, text offsets left
// beyond a shortened text, a section's heading, and a property test over random trees of
// sections, groups, paragraphs, text runs and inline elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/text/InlineCaret.h"
#include "document/elements/math/MathCaret.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextCaret.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/CompositeElement.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/ElementCaret.h"
#include "document/tree/ElementTree.h"
#include "platform/os/mbtext.h"
#include "platform/os/sysprobe.h"

namespace {

// Checks caret positions and ranges on small trees whose sections, groups, paragraphs and pictures
// are stubs that supply a kind and a clone. In the fixture tests an element creates a position or
// range into a CaretHandle, the test moves or edits through that handle, and a recording text run
// shows which offsets reached the element. An edit does not move other positions: a separate call
// to adjustForDelete or adjustForInsert does that. The property test builds seeded random trees
// instead and compares ordering, stepping and lookup by path with a plain pre-order walk.
class Sec : public ContainerElement {
public:
    // The copy must have the same children at the same indexes, because the property test replaces
    // a subtree by its clone and then looks elements up by child index.
    Element* cloneElement() const override {
        auto* c = new Sec;
        copyChildrenTo(*this, c);
        return c;
    }
    int elementKind() const override { return KIND_SECTION; }
};

class Grp : public ContainerElement {
public:
    Element* cloneElement() const override {
        auto* c = new Grp;
        copyChildrenTo(*this, c);
        return c;
    }
    int elementKind() const override { return KIND_GROUP; }
};

// Derives from CompositeElement where the section and group stubs derive from ContainerElement;
// its children are the inline elements and text runs that carets step through.
class Para : public CompositeElement {
public:
    Element* cloneElement() const override {
        auto* c = new Para;
        copyChildrenTo(*this, c);
        return c;
    }
    int elementKind() const override { return KIND_PARAGRAPH; }
};

// An inline element with no caret inside (a picture).
class Box : public InlineElement {
public:
    // There is no state to carry over, so a fresh element is a complete copy.
    Element* cloneElement() const override { return new Box; }
    int elementKind() const override { return 15; }
};

// A text run that records the offsets its editing operations are handed and checks that they
// lie inside its text, on character boundaries.
class RecordingRun : public TextElement {
public:
    explicit RecordingRun(const char* text) : TextElement(-1, text) {}
    // The copy takes the text only; its call log starts empty and allInside starts true.
    Element* cloneElement() const override { return new RecordingRun(text()); }
    // Records and deletes nothing, so the text keeps its length and a test can still compare an
    // adjusted position with the original bytes. The raw offset is logged because that is the
    // value handed over, before any correction on reading.
    void deleteAtPosition(SingleCaret& position) override {
        calls.push_back("delete " + std::to_string(check(position.offsetObject().raw())));
    }
    void deleteRange(CaretRange& range) override {
        calls.push_back("range " + std::to_string(check(range.start().raw())) + " " +
                        std::to_string(check(range.end().raw())));
    }
    void insertTextAt(const char* inserted, int offset) override {
        calls.push_back(std::string("insert ") + inserted + " " + std::to_string(check(offset)));
    }
    // Returning null stands for a split that produced no second part, which the caret's split()
    // must report as false.
    Element* splitAtCaret(const SingleCaret& caret) override {
        calls.push_back("split " + std::to_string(check(caret.offsetObject().raw())));
        return nullptr;
    }

    // One entry for each editing call in order, the operation's name first and then its offsets,
    // such as "range 1 4". Tests compare these strings exactly.
    std::vector<std::string> calls;
    // Goes false at the first bad offset and is never set back, so one check after several edits
    // covers them all.
    bool allInside = true;

private:
    // An offset equal to the text length is accepted, as it is the end position. The range tests
    // come first so that mb_align is called only with an offset within the text; an offset that
    // mb_align would move lies inside a character. The value is returned unchanged so that the log
    // shows what was really passed.
    int check(int at) {
        if (at < 0 || at > textLength() || mb_align(text(), at, textLength(), true) != at) allInside = false;
        return at;
    }
};

// Gives each test a document whose root section holds one empty paragraph. Only the document is
// deleted at the end, so elements still in the tree are left to it. Handles are locals of the test
// bodies and are therefore gone before TearDown runs.
class CaretFamilies : public ::testing::Test {
protected:
    void SetUp() override {
        doc = new Document;
        root = new Sec;
        doc->setRoot(root);
        para = add(root, new Para);
    }
    void TearDown() override {
        // Runs after every test, so the character mode that one test switches on does not reach
        // the next, where bytes must count singly.
        sys_reset_japanese();
        delete doc;
    }
    template <typename T>
    T* add(Element* parent, T* child) {
        // With no reference child, kInsertAfter appends; the tests count on this when they expect
        // children at the indexes in which they were added. The tree takes the child, and the
        // pointer is returned with its own type for further use.
        parent->insertChild(child, nullptr, kInsertAfter);
        return child;
    }
    // Replaces whatever the handle held. The returned pointer is the handle's own position, so use
    // it only until the handle is given another one. With byPath the position finds its element
    // again by child indexes, which lets it outlive the element it was made from.
    static SingleCaret* at(Element* e, CaretHandle& h, int offset, bool byPath = false) {
        e->createCaretPosition(h, byPath);
        SingleCaret* c = h.single();
        c->setOffset(offset);
        return c;
    }

    Document* doc = nullptr;
    Sec* root = nullptr;
    Para* para = nullptr;
};

// ---- kinds and offsets ------------------------------------------------------------------------------

TEST_F(CaretFamilies, EachFamilyCountsItsOwnWay) {
    auto* run = add(para, new TextElement(-1, "hello"));
    auto* box = add(para, new Box);
    // No expression is needed, since the places of a math position do not depend on its content.
    auto* math = add(para, new MathElement(nullptr, 0));
    struct Row {
        const char* name;
        Element* element;
        int kind;
        std::vector<int> forward;   // raw offsets from the start to the end
        int middle;
    };
    // Raw offsets differ in meaning by kind. Text counts bytes, so "hello" runs 0 to 5 and its
    // middle is 5 / 2 = 2. A structural position uses even values for the gaps between children
    // and odd ones for the children: three children give gaps 0, 2, 4, 6, and the middle, 3,
    // stands on the second child.
    const Row rows[] = {
        {"text", run, 3, {0, 1, 2, 3, 4, 5}, 2},
        {"inline", box, 2, {0, 1, 2}, 1},
        {"math", math, 4, {0, 1, 2}, 1},
        {"element", para, 1, {0, 2, 4, 6}, 3},
    };
    for (const Row& r : rows) {
        CaretHandle h;
        r.element->createCaretPosition(h, false);
        SingleCaret* c = h.single();
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->positionKind(), r.kind) << r.name;
        EXPECT_EQ(c->offsetObject().offsetKind(), r.kind) << r.name;
        std::vector<int> seen{c->offsetObject().raw()};
        while (c->stepForwardInElement()) seen.push_back(c->offsetObject().raw());
        EXPECT_EQ(seen, r.forward) << r.name;
        // The backward walk starts at the end the forward walk reached, so after reversal it must
        // list the same offsets; a place reachable in one direction only would show up here.
        std::vector<int> back{c->offsetObject().raw()};
        while (c->stepBackwardInElement()) back.push_back(c->offsetObject().raw());
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, r.forward) << r.name;
        c->toMiddle();
        EXPECT_EQ(c->offsetObject().raw(), r.middle) << r.name;
        CaretHandle range;
        // With the first flag false the range ignores marks and spans the whole element, so it is
        // whole and yet not collapsed.
        r.element->createCaretRange(range, false, false);
        ASSERT_NE(range.range(), nullptr) << r.name;
        EXPECT_EQ(range.range()->positionKind(), r.kind) << r.name;
        EXPECT_TRUE(range.range()->isWhole()) << r.name;
        EXPECT_FALSE(range.range()->isCollapsed()) << r.name;
    }
}

TEST_F(CaretFamilies, InlineAndMathOffsets) {
    auto* box = add(para, new Box);
    auto* math = add(para, new MathElement(nullptr, 0));
    CaretHandle h;
    SingleCaret* c = at(box, h, 2);
    EXPECT_TRUE(c->isAtEnd());
    c->setOffset(7);   // not a place of the inline kind: left as it was
    EXPECT_EQ(c->offset(), 2);
    // For the math kind -1 names the end and is also what offset() reports there, although the raw
    // values of a walk run 0, 1, 2. Code that reads offset() must not take the negative value for
    // an error.
    c = at(math, h, -1);
    EXPECT_TRUE(c->isAtEnd());
    EXPECT_EQ(c->offset(), -1);
    c->setOffset(0);
    EXPECT_EQ(c->offset(), 0);
    EXPECT_TRUE(c->isAtStart());
    // A partly marked math element's marked-only range has both ends at the start.
    math->mark = 2;
    CaretHandle r;
    math->createCaretRange(r, true, false);
    ASSERT_NE(r.range(), nullptr);
    EXPECT_TRUE(r.range()->isCollapsed());
    EXPECT_TRUE(r.range()->start().isAtStart(math));
    // Unmarked: a holder with no position.
    box->mark = 0;
    box->createCaretRange(r, true, false);
    // A handle can have a holder and still no position, so hasHolder() alone does not permit using
    // position().
    EXPECT_TRUE(r.hasHolder());
    EXPECT_EQ(r.position(), nullptr);
}

// ---- movement across elements --------------------------------------------------------------------

TEST_F(CaretFamilies, StepForwardIntoASiblingRunLandsAfterItsFirstByte) {
    auto* first = add(para, new TextElement(-1, "ab"));
    auto* second = add(para, new TextElement(-1, "cd"));
    auto* other = add(root, new Para);
    auto* third = add(other, new TextElement(-1, "ef"));
    CaretHandle h;
    at(first, h, 2);
    ASSERT_TRUE(h.single()->stepForward(h));
    EXPECT_EQ(h.single()->element(), second);
    // The end of "ab" and the start of "cd" are the same spot on the line. Landing at 0 would be a
    // step that moves nothing visible, so the step passes the first character as well.
    EXPECT_EQ(h.single()->offset(), 1);
    // Into another paragraph: its start.
    at(second, h, 2);
    ASSERT_TRUE(h.single()->stepForward(h));
    EXPECT_EQ(h.single()->element(), third);
    EXPECT_EQ(h.single()->offset(), 0);
    // Backwards across paragraphs only when asked.
    ASSERT_TRUE(h.single()->stepBackward(h, false));
    EXPECT_EQ(h.single()->element(), second);
    EXPECT_EQ(h.single()->offset(), 2);
    // From the same start with the flag set, the step goes one character further: it lands at 1,
    // where the step without the flag stopped at 2, the end of "cd".
    at(third, h, 0);
    ASSERT_TRUE(h.single()->stepBackward(h, true));
    EXPECT_EQ(h.single()->offset(), 1);
    // The last stop: nowhere to go, the handle keeps its position.
    at(third, h, 2);
    // The position's address is kept to show that a failed step leaves the very same object in the
    // handle, not merely an equal one.
    SingleCaret* before = h.single();
    EXPECT_FALSE(h.single()->stepForward(h));
    EXPECT_EQ(h.single(), before);
}

// ---- text editing and adjustment ------------------------------------------------------------------

TEST_F(CaretFamilies, TextAdjustmentsMoveOtherPositions) {
    struct Row {
        const char* name;
        int caret, rangeEnd;   // rangeEnd < 0: a single position
        int other;
        int expected;
        const char* call;
        bool insert;
    };
    // A deletion pulls a later position back by the bytes removed: range 1 to 3 takes 5 to 3. A
    // position inside the range drops to its start, so 3 in range 1 to 4 becomes 1. Inserting
    // three bytes moves a position at or after the caret, 4 to 7 and also 2 to 5, while one before
    // it stays.
    const Row rows[] = {
        {"delete before the other", 2, -1, 3, 2, "delete 2", false},
        {"delete after the other", 3, -1, 2, 2, "delete 3", false},
        {"range containing the other", 1, 4, 3, 1, "range 1 4", false},
        {"range before the other", 1, 3, 5, 3, "range 1 3", false},
        {"range after the other", 3, 5, 2, 2, "range 3 5", false},
        {"insert before the other", 2, -1, 4, 7, "insert abc 2", true},
        {"insert at the other", 2, -1, 2, 5, "insert abc 2", true},
        {"insert after the other", 3, -1, 2, 2, "insert abc 3", true},
    };
    add(para, new Box);   // keeps the paragraph when a row's run leaves it
    for (const Row& r : rows) {
        // A new run for every row keeps the call log to one entry and the text at its full six
        // bytes.
        auto* run = add(para, new RecordingRun("abcdef"));
        CaretHandle other;
        at(run, other, r.other);
        if (r.rangeEnd >= 0) {
            CaretHandle h;
            run->createCaretRange(h, false, false);
            // The range is created whole and then narrowed; the ends are set separately, each
            // naming the run it stands in.
            h.range()->start().setOffset(run, r.caret);
            h.range()->end().setOffset(run, r.rangeEnd);
            EXPECT_TRUE(h.range()->deleteRange()) << r.name;
            h.range()->adjustForDelete(other);
        } else {
            CaretHandle h;
            SingleCaret* c = at(run, h, r.caret);
            if (r.insert) {
                EXPECT_TRUE(c->insertText("abc")) << r.name;
                // The second argument is the number of bytes inserted, 3 for "abc"; the adjustment
                // is told the length and does not take it from the run.
                c->adjustForInsert(other, 3);
            } else {
                EXPECT_TRUE(c->deleteAtCaret()) << r.name;
                c->adjustForDelete(other);
            }
        }
        ASSERT_EQ(run->calls.size(), 1u) << r.name;
        EXPECT_EQ(run->calls[0], r.call) << r.name;
        // Read raw because the recorder never grows its text: in the row that expects 7 the text
        // still has six bytes, and offset() would bring the value back inside it.
        EXPECT_EQ(other.single()->offsetObject().raw(), r.expected) << r.name;
        para->destroyChild(run);
    }
}

TEST_F(CaretFamilies, AdjustedPositionAtItsStartGoesToThePreviousStop) {
    auto* before = add(para, new TextElement(-1, "xy"));
    auto* run = add(para, new RecordingRun("abc"));
    CaretHandle h, other;
    at(run, other, 1);
    // Removing the character at 0 takes the other position from 1 to 0. It does not stay at the
    // start of "abc" but moves to the equivalent stop at the end of "xy", offset 2.
    at(run, h, 0)->deleteAtCaret();
    h.single()->adjustForDelete(other);
    EXPECT_EQ(other.single()->element(), before);
    EXPECT_EQ(other.single()->offset(), 2);
}

TEST_F(CaretFamilies, EmptyRunsAndWholeRangesRemoveTheElement) {
    auto* keep = add(para, new TextElement(-1, "k"));
    auto* empty = add(para, new TextElement(-1, ""));
    auto* whole = add(para, new TextElement(-1, "abc"));
    auto* box = add(para, new Box);
    CaretHandle h, other;
    at(empty, h, 0);
    at(empty, other, 0);
    // The adjustment first: the other position leaves the run that is about to go.
    h.single()->adjustForDelete(other);
    // The empty run has no character to remove, so deleting there removes the run itself. A
    // position left in it would refer to a destroyed element, hence the move to the next run
    // beforehand.
    EXPECT_EQ(other.single()->element(), whole);
    EXPECT_TRUE(h.single()->deleteAtCaret());
    EXPECT_EQ(para->indexOfChild(whole), 1);
    whole->createCaretRange(h, false, false);
    EXPECT_TRUE(h.range()->deleteRange());
    // A range over all of "abc" takes the run out of the paragraph instead of leaving an empty
    // one; the first run and the picture remain.
    EXPECT_EQ(para->childCount(), 2);
    // Inline kind: a range that does not cover the element deletes nothing.
    box->createCaretRange(h, false, false);
    // Moving the end to the start collapses the range, so it no longer covers the picture and the
    // deletion must return false.
    h.range()->end().setStart(box);
    EXPECT_FALSE(h.range()->deleteRange());
    // A single position in the picture needs no range: deleting at its middle place, 1, removes
    // the whole element.
    at(box, h, 1);
    EXPECT_TRUE(h.single()->deleteAtCaret());
    EXPECT_EQ(para->childCount(), 1);
    EXPECT_EQ(para->childAt(0), keep);
}

TEST_F(CaretFamilies, SplitAtTheEndsOfARunChangesNothing) {
    auto* run = add(para, new RecordingRun("abc"));
    CaretHandle h;
    for (int offset : {0, 3}) {
        at(run, h, offset);
        // At either end there is nothing to divide, so split() reports success without calling the
        // run. The empty log checked after the loop proves that the run was not asked.
        EXPECT_TRUE(h.single()->split()) << offset;
        EXPECT_EQ(para->childCount(), 1) << offset;
    }
    EXPECT_TRUE(run->calls.empty());
    // Inside the run it asks the run to split; no second part came back.
    at(run, h, 1);
    EXPECT_FALSE(h.single()->split());
    EXPECT_EQ(run->calls, (std::vector<std::string>{"split 1"}));
}

TEST_F(CaretFamilies, TwoByteCharactersMoveLaterPositionsByTheirBytes) {
    // Must come before the offsets are used: in this mode the bytes 82 and A0 form one character,
    // otherwise they count as two.
    sys_set_japanese(true);
    // "a", a two-byte character, "b".
    const char text[] = {'a', '\x82', '\xA0', 'b', 0};
    auto* run = add(para, new RecordingRun(text));
    CaretHandle h, other;
    at(run, other, 4);
    SingleCaret* c = at(run, h, 1);
    EXPECT_TRUE(c->deleteAtCaret());
    c->adjustForDelete(other);
    // The character at 1 takes up two bytes, so the other position goes from 4 to 2, not to 3. The
    // recorder has kept the text, so the character can still be measured when the adjustment runs
    // after the deletion.
    EXPECT_EQ(other.single()->offsetObject().raw(), 2);
    // An offset inside a character reads as the character's start; steps go by characters.
    at(run, h, 2);
    // Offset 2 falls between the two bytes and reads as 1. The next step then passes the whole
    // character and reaches 3, the place before "b".
    EXPECT_EQ(h.single()->offset(), 1);
    EXPECT_TRUE(h.single()->stepForwardInElement());
    EXPECT_EQ(h.single()->offset(), 3);
    EXPECT_TRUE(run->allInside);
}

// A position held by path whose run was replaced by a shorter one (as an undo does) hands the
// run only offsets inside its text.
TEST_F(CaretFamilies, OffsetsBeyondAShortenedTextStayInside) {
    // Each row names an edit made through the held handle and the one call the short run must
    // receive. The lambdas capture nothing, which is what allows them to be stored as plain
    // function pointers.
    struct Row {
        const char* name;
        bool (*edit)(Element* run, CaretHandle& h);
        const char* call;
    };
    const Row rows[] = {
        {"insert", [](Element*, CaretHandle& h) { return h.single()->insertText("z"); }, "insert z 2"},
        {"delete", [](Element*, CaretHandle& h) { return h.single()->deleteAtCaret(); }, "delete 2"},
        {"range",
         [](Element* run, CaretHandle& h) {
             // Replaces the held position with a range on the short run, then sets its end to 6 on
             // a two-byte text. The run must be handed 1 to 2.
             run->createCaretRange(h, false, true);
             h.range()->start().setOffset(run, 1);
             h.range()->end().setOffset(run, 6);
             return h.range()->deleteRange();
         },
         "range 1 2"},
    };
    add(para, new Box);   // keeps the paragraph when a row's run leaves it
    for (const Row& r : rows) {
        auto* longRun = add(para, new RecordingRun("abcdef"));
        CaretHandle h;
        // Held by path at offset 6. Were it tied to the element, it would refer to a destroyed run
        // a few lines below.
        at(longRun, h, 6, true);
        // Index 1 because the picture is at 0. Removal only detaches the run, so it has to be
        // destroyed separately.
        ASSERT_TRUE(para->removeChildAt(1));
        destroyElement(longRun);
        // Appending puts the short run at index 1 again, the place the path names, so the position
        // resolves to it. The stored 6 then reads as 2, the length of "ab".
        auto* shortRun = add(para, new RecordingRun("ab"));
        ASSERT_EQ(h.single()->element(), shortRun) << r.name;
        EXPECT_EQ(h.single()->offset(), 2) << r.name;
        EXPECT_TRUE(h.single()->isAtEnd()) << r.name;
        EXPECT_TRUE(r.edit(shortRun, h)) << r.name;
        ASSERT_EQ(shortRun->calls.size(), 1u) << r.name;
        EXPECT_EQ(shortRun->calls[0], r.call) << r.name;
        EXPECT_TRUE(shortRun->allInside) << r.name;
        para->destroyChild(shortRun);
    }
}

// ---- sections ------------------------------------------------------------------------------------

TEST_F(CaretFamilies, DeletingInASectionWithChildrenGivesItItsHeading) {
    auto* section = add(root, new SectionElement);
    auto* group = add(section, new Grp);
    add(group, new Para);
    CaretHandle h;
    section->createCaretPosition(h, false);
    // True although nothing is removed: the section's first child is a group, and the call puts a
    // paragraph in front of it as the heading.
    EXPECT_TRUE(h.single()->deleteAtCaret());
    EXPECT_EQ(section->parent(), root);
    ASSERT_EQ(section->childCount(), 2);
    EXPECT_EQ(section->childAt(0)->elementKind(), KIND_PARAGRAPH);   // the heading
    EXPECT_EQ(section->childAt(1), group);
    // With its heading in place nothing more happens.
    EXPECT_FALSE(h.single()->deleteAtCaret());
    EXPECT_EQ(section->childCount(), 2);
}

// ---- property test ---------------------------------------------------------------------------------

class RandomTree {
public:
    // The generator's sequence is fixed by its seed, so the seed printed with a failure is enough
    // to build that tree again.
    explicit RandomTree(unsigned seed) : rng_(seed) {}

    // Adds one to three children to the parent. From depth 3 on only paragraphs are chosen, which
    // ends the recursion. No container or paragraph is left empty, so every tree has at least one
    // leaf.
    void build(Element* parent, int depth) {
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            int what = depth >= 3 ? 2 : pick(3);
            if (what == 2) {
                auto* p = new Para;
                parent->insertChild(p, nullptr, kInsertAfter);
                for (int k = 0, m = 1 + pick(3); k < m; ++k) {
                    // About one leaf in four is a picture. The others are runs of zero to three
                    // copies of one letter, so empty runs occur too.
                    Element* leaf = pick(4) == 0 ? static_cast<Element*>(new Box)
                                                 : new TextElement(-1, std::string(pick(4), 'a' + pick(26)).c_str());
                    p->insertChild(leaf, nullptr, kInsertAfter);
                }
            } else {
                Element* c = what == 0 ? static_cast<Element*>(new Sec) : new Grp;
                parent->insertChild(c, nullptr, kInsertAfter);
                build(c, depth + 1);
            }
        }
    }
    // Gives 0 to n - 1, and 0 when n is not positive, which avoids a remainder by zero. The draw
    // stays unsigned until after the remainder, so the result is never negative.
    int pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<unsigned>(n)); }

private:
    std::mt19937 rng_;
};

// Lists a parent before its children and the children by index; an element's place in this list is
// its rank in the expected ordering.
void preorder(Element* e, std::vector<Element*>& out) {
    out.push_back(e);
    for (int i = 0, n = e->childCount(); i < n; ++i) preorder(e->childAt(i), out);
}

// Every place of every element, with its rank in a plain walk: (pre-order index, offset).
struct Place {
    CaretHandle handle;
    int element;
    int offset;
};

std::vector<Place> everyPlace(Element* root) {
    std::vector<Element*> all;
    preorder(root, all);
    std::vector<Place> places;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        CaretHandle h;
        all[i]->createCaretPosition(h, false);
        SingleCaret* c = h.single();
        int last = -1;
        for (;;) {
            int raw = c->offsetObject().raw();
            // Skips a raw offset equal to the last one, so the same place is not listed twice in a
            // row.
            if (raw != last) {
                Place p;
                // Each place gets a copy, since the walk goes on moving the original position.
                c->copyInto(p.handle, false);
                p.element = i;
                p.offset = raw;
                places.push_back(std::move(p));
            }
            last = raw;
            // Element positions also stand on each child.
            if (c->isStructural() && !c->isAtEnd()) {
                // A gap at raw 2i lies before child i, so raw / 2 is that child's index and the
                // place on it ranks at 2i + 1. For two children the list reads 0, 1, 2, 3, 4. The
                // last gap has no child after it, hence the isAtEnd test.
                Place on;
                c->copyInto(on.handle, false);
                on.handle.single()->setChildSide(raw / 2, 1);
                on.element = i;
                on.offset = raw + 1;
                places.push_back(std::move(on));
            }
            if (!c->stepForwardInElement()) break;
        }
    }
    return places;
}

TEST(CaretProperty, OrderingMovementAndPathsAgreeWithAPlainWalk) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // Declared before the handles of this pass, so it is destroyed after them and no position
        // outlives its tree.
        Document doc;
        auto* root = new Sec;
        doc.setRoot(root);
        RandomTree random(seed);
        random.build(root, 0);

        // Ordering against the walk, over every pair of places.
        std::vector<Place> places = everyPlace(root);
        for (const Place& a : places) {
            for (const Place& b : places) {
                // Pairs compare by element first. Every place of a parent therefore comes before
                // every place of its descendants, even the parent's end: (0, 4) is before (1, 0).
                std::pair<int, int> ra{a.element, a.offset}, rb{b.element, b.offset};
                const SingleCaret& ca = *a.handle.single();
                const SingleCaret& cb = *b.handle.single();
                ASSERT_EQ(ca.isBefore(cb), ra < rb) << "seed " << seed;
                ASSERT_EQ(ca.isAfter(cb), ra > rb) << "seed " << seed;
                ASSERT_EQ(ca.isSame(cb), ra == rb) << "seed " << seed;
            }
        }

        // Forward steps from the document's start, backward steps from its end.
        for (bool forward : {true, false}) {
            for (bool across : {false, true}) {
                // The flag exists only for backward steps, so each tree gets three walks: one
                // forward and two backward.
                if (forward && across) continue;
                CaretHandle h;
                root->createCaretPosition(h, false);
                if (!forward) h.single()->toEnd();
                // Brings the handle from the root's own start or end to a place where a caret can
                // stop, from which the steps are counted.
                if (!h.single()->caretStop(h)) break;   // no caret stop in the tree
                int steps = 0;
                for (;; ++steps) {
                    ASSERT_LT(steps, 10000) << "seed " << seed << ": the steps do not end";
                    // The copied handle shares its position with h, as the pointer comparison
                    // after a failed step requires. A successful step must give h a different
                    // object, or the strict comparisons below would set a position against itself.
                    CaretHandle previous = h;
                    bool moved = forward ? h.single()->stepForward(h) : h.single()->stepBackward(h, across);
                    if (!moved) {
                        EXPECT_EQ(h.single(), previous.single());
                        break;
                    }
                    if (forward) ASSERT_TRUE(h.single()->isAfter(*previous.single())) << "seed " << seed;
                    else ASSERT_TRUE(h.single()->isBefore(*previous.single())) << "seed " << seed;
                }
                EXPECT_GT(steps, 0) << "seed " << seed;
            }
        }

        // A path survives the deletion and rebuilding of everything on its way.
        std::vector<Element*> all;
        preorder(root, all);
        // Starts from 1 to leave out the root, which has no parent: the target then has at least
        // one index on its path, and indexes[0] exists.
        Element* target = all[1 + random.pick(static_cast<int>(all.size()) - 1)];
        std::vector<int> indexes;
        // Climbs from the target and puts each index in front, so the list reads from the root
        // downwards.
        for (Element* e = target; e->parent(); e = e->parent()) indexes.insert(indexes.begin(), e->parent()->indexOfChild(e));
        CaretHandle held;
        target->createCaretPosition(held, true);
        Element* top = root->childAt(indexes[0]);
        // The clone is made while the old subtree still exists. Once that is destroyed, the target
        // and the pointers collected from it are no longer valid, and only the indexes are used.
        Element* rebuilt = top->cloneElement();
        root->replaceChild(top, rebuilt);
        destroyElement(top);
        Element* expected = root;
        for (int index : indexes) expected = expected->childAt(index);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(held.single()->element(), expected) << "seed " << seed;
        // The position must also be of the kind that suits the element found: the text kind, 3,
        // exactly when that element is text.
        EXPECT_EQ(held.single()->positionKind() == 3, expected->traits().text) << "seed " << seed;
        // The top-level elements from its ancestor's index on removed: the path leads nowhere.
        while (root->childCount() > indexes[0]) root->destroyChild(root->childAt(indexes[0]));
        EXPECT_EQ(held.single()->element(), nullptr) << "seed " << seed;
    }
}

}  // namespace

// Paragraph layout through the view: line breaking, alignment, indents, margins, prompts, list
// markers, spacing, hit tests, caret rectangles and moves, and the fast re-fit of a grown piece.
// The fakes (LayoutFakes.h) measure with fixed metrics; the test elements have fixed sizes.
#include "document/elements/text/ParagraphElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/BookmarkIndex.h"
#include "document/edit/Document.h"
#include "document/elements/text/InlineElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ParagraphLine.h"
#include "tests/document/elements/common/LayoutFakes.h"

namespace {

using ParagraphLayout = LayoutFixture;

TEST_F(ParagraphLayout, ChildThatDoesNotFitStartsANewLine) {
    ParagraphElement* p = paragraph(0, {new Box(100, 20), new Box(100, 30), new Box(100, 10)});
    layoutAt(260);
    // The test does not count on content width being equal to the 260 given to the layout. It
    // needs a value from 200 to 299, where two boxes of 100 fit and a third does not, so the
    // asserts check that first.
    int cw = p->contentWidth();
    ASSERT_GE(cw, 200);
    ASSERT_LT(cw, 300);
    ASSERT_EQ(p->lineCount(), 2);
    EXPECT_EQ(line(p, 0).pieceCount(), 2);
    EXPECT_EQ(line(p, 1).pieceCount(), 1);
    EXPECT_EQ(line(p, 0).pieces[1].x, 100);
    // The baseline is the tallest ascent; pieces sit on it.
    EXPECT_EQ(line(p, 0).baseline(), 30);
    // The first box is 20 high and the baseline is at 30, so its top is at 30 - 20 = 10. The
    // taller box beside it starts at 0.
    EXPECT_EQ(line(p, 0).pieces[0].y, 10);
    EXPECT_EQ(line(p, 1).y, line(p, 0).y + line(p, 0).height());
    // Line heights 30 and 10 add up to 40, so single spacing puts nothing between the lines or
    // around them.
    EXPECT_EQ(p->height, 40);
}

TEST_F(ParagraphLayout, AlignmentPlacesNarrowLines) {
    struct Row {
        const char* name;
        int justification;
        int expectedX;   // with content width 250 and a line 100 wide
    } rows[] = {{"left", 1, 0}, {"right", 2, 150}, {"centred", 3, 75}, {"full", 4, 0}};
    // The lambda given to style() captures nothing, so the row's value reaches it through a static
    // that is set just before the call.
    static int justification;
    for (const Row& r : rows) {
        justification = r.justification;
        int s = style([](ParaStyle& st) { st.justification = justification; });
        paragraph(s, {new Box(100, 10)});
    }
    layoutAt(250);
    int i = 0;
    for (const Row& r : rows) {
        // The paragraphs were made in row order, so child i of the root belongs to row i.
        auto* p = static_cast<ParagraphElement*>(root->childAt(i++));
        // The offset is worked out from the paragraph's own content width, which may differ from
        // the 250 given to the layout. Centring rounds down: a content width of 241 would give
        // (241 - 100) / 2 = 70.
        int expected = r.justification == 2   ? p->contentWidth() - 100
                       : r.justification == 3 ? (p->contentWidth() - 100) / 2
                                              : 0;
        EXPECT_EQ(line(p, 0).x, expected) << r.name;
    }
}

TEST_F(ParagraphLayout, FirstLineAndHangingIndents) {
    int first = style([](ParaStyle& s) { s.firstIndent = 15; });
    // A negative first indent does not move the first line left of the origin. The first line
    // stays at 0 and the later lines move right by the same amount, so -15 gives 0 and then 15.
    int hanging = style([](ParaStyle& s) { s.firstIndent = -15; });
    ParagraphElement* a = paragraph(first, {new Box(150, 10), new Box(150, 10)});
    ParagraphElement* b = paragraph(hanging, {new Box(150, 10), new Box(150, 10)});
    layoutAt(250);
    ASSERT_EQ(a->lineCount(), 2);
    EXPECT_EQ(line(a, 0).x, 15);
    EXPECT_EQ(line(a, 1).x, 0);
    ASSERT_EQ(b->lineCount(), 2);
    EXPECT_EQ(line(b, 0).x, 0);
    EXPECT_EQ(line(b, 1).x, 15);
}

TEST_F(ParagraphLayout, MarginsNarrowTheContentAndNegativeOnesDoNotWiden) {
    int margins = style([](ParaStyle& s) {
        s.leftMarginMode = 2, s.leftMargin = 30;
        s.rightMarginMode = 2, s.rightMargin = 20;
    });
    int negative = style([](ParaStyle& s) { s.leftMarginMode = 2, s.leftMargin = -40; });
    ParagraphElement* a = paragraph(margins, {new Box(10, 10)});
    ParagraphElement* b = paragraph(negative, {new Box(10, 10)});
    // A paragraph without margins gives the reference width, so the checks hold whatever the
    // layout takes off the 300.
    ParagraphElement* plain = paragraph(0, {new Box(10, 10)});
    layoutAt(300);
    int full = plain->contentWidth();
    EXPECT_EQ(a->contentWidth(), full - 50);
    EXPECT_EQ(line(a, 0).x, 30);
    // A left margin of -40 counts as zero: the width stays at the reference instead of growing by
    // 40, and the line starts at 0 instead of -40.
    EXPECT_EQ(b->contentWidth(), full);
    EXPECT_EQ(line(b, 0).x, 0);
}

TEST_F(ParagraphLayout, ContentWidthNeverBelowFifty) {
    ParagraphElement* p = paragraph(0, {new Box(40, 10), new Box(40, 10)});
    layoutAt(5);
    // A layout width of 5 is raised to the floor of 50. One box of 40 fits in that but two need
    // 80, hence the two lines below.
    EXPECT_EQ(p->contentWidth(), 50);
    EXPECT_EQ(p->lineCount(), 2);
}

TEST_F(ParagraphLayout, FixedWidthIsTheContentWidthAndTheRoomOnEveryLine) {
    ParagraphElement* p = paragraph(0, {new Box(60, 10), new Box(60, 10)});
    // The fixed width must be set before the layout, which then uses 100 and not the 400 it is
    // given.
    p->fixedWidth = 100;
    layoutAt(400);
    EXPECT_EQ(p->contentWidth(), 100);
    // The two boxes need 120 and so cannot share a line of 100. After the layout both widths still
    // read 100: the 60 taken by a placed box is not subtracted.
    EXPECT_EQ(p->remainingWidth(), 100);
    EXPECT_EQ(p->continuationWidth(), 100);
}

TEST_F(ParagraphLayout, PromptPushesTheFirstLineAndIndentsContinuationLines) {
    struct Row {
        const char* name;
        const char* prompt;
    } rows[] = {{"short prompt", "> "}, {"prompt wider than a third", "a very long prompt> "}};
    for (const Row& r : rows) {
        // Each row runs between its own SetUp and TearDown, so that a paragraph from one row takes
        // no part in the layout of the next.
        SetUp();
        // The input text makes this an input paragraph, which is what lets the prompt take room.
        // The box of 240 then cannot fit beside the prompt and the text, and that gives the
        // continuation line the test needs.
        ParagraphElement* p = paragraph(0, {new InputTextElement(1, "x"), new Box(240, 10)}, r.prompt);
        layoutAt(260);
        int promptWidth = kCharWidth * static_cast<int>(std::strlen(r.prompt));
        EXPECT_EQ(p->lines().promptBox.width, promptWidth) << r.name;
        EXPECT_EQ(line(p, 0).pieces[0].x, promptWidth) << r.name;
        // The first line makes room for the whole prompt, but continuation lines are indented by
        // at most a third of the content width. With a content width of 240 the cap is 80: a
        // prompt 120 wide puts the first piece at 120 and the next line at 80, while a prompt 14
        // wide gives 14 for both.
        int allowance = std::min(promptWidth, p->contentWidth() / 3);
        EXPECT_EQ(p->lines().markerIndent, allowance) << r.name;
        ASSERT_EQ(p->lineCount(), 2) << r.name;
        EXPECT_EQ(line(p, 1).x, allowance) << r.name;
        TearDown();
    }
}

TEST_F(ParagraphLayout, OnlyInputParagraphsShowAPrompt) {
    // The two paragraphs are opposite cases: p has input text but was given no prompt, and q was
    // given a prompt but has no input text. Neither reserves any width.
    ParagraphElement* p = paragraph(0, {new InputTextElement(1, "1+2;")});
    ParagraphElement* q = paragraph(0, {new Box(10, 10)}, "> ");
    layoutAt(300);
    EXPECT_EQ(p->prompt(), nullptr);   // a continuation line: none given, none shown
    EXPECT_EQ(p->lines().promptBox.width, 0);
    // Not an input paragraph: the prompt is kept for Undo and input mode, but takes no room.
    ASSERT_NE(q->prompt(), nullptr);
    EXPECT_STREQ(q->prompt(), "> ");
    EXPECT_EQ(q->lines().promptBox.width, 0);
}

TEST_F(ParagraphLayout, ListMarkersReserveTheirWidth) {
    struct Row {
        const char* name;
        int kind;
        int expectedWidth;
        const char* drawnMarker;   // null: none drawn
    } rows[] = {
        {"bullet", 2, 3 * kSymbolWidth, "\xB7"},
        {"undecorated", 5, 3 * kSymbolWidth, nullptr},
        {"dash", 3, 3 * kCharWidth, "-  "},
        {"normal", 1, 0, nullptr},
    };
    for (const Row& r : rows) {
        SetUp();
        // A static again, because the lambda captures nothing. It is assigned apart from its
        // declaration, since an initializer would run for the first row only.
        static int kind;
        kind = r.kind;
        int s = style([](ParaStyle& st) { st.listKind = kind; });
        ParagraphElement* p = paragraph(s, {new Box(30, 10)});
        layoutAt(300);
        // Reserving room and drawing are separate: the undecorated kind indents its line as far as
        // a bullet does but draws no marker, while the normal kind does neither.
        EXPECT_EQ(p->lines().markerBox.width, r.expectedWidth) << r.name;
        EXPECT_EQ(line(p, 0).x, r.expectedWidth) << r.name;
        // Emptying the record just before the draw means that the count below covers this one
        // call. The box adds no text of its own, so the marker is the sole entry expected.
        view->drawn.clear();
        p->draw(0, 0, {0, 0, 1000, 1000});
        bool found = false;
        // The null test stands first so that a row without a marker never compares text with a
        // null pointer.
        for (const DrawnText& d : view->drawn) found = found || (r.drawnMarker && d.text == r.drawnMarker);
        EXPECT_EQ(found, r.drawnMarker != nullptr) << r.name;
        // Starting from 0u makes the sum unsigned, which matches the type of size() and avoids a
        // comparison of signed with unsigned.
        EXPECT_EQ(view->drawn.size(), 0u + (r.drawnMarker ? 1 : 0)) << r.name;
        TearDown();
    }
}

TEST_F(ParagraphLayout, DoubleSpacingSplitsItsExtraAroundTheLines) {
    int doubled = style([](ParaStyle& s) { s.spacing = 2; });
    ParagraphElement* p = paragraph(doubled, {new Box(150, 20), new Box(150, 20)});
    layoutAt(250);
    ASSERT_EQ(p->lineCount(), 2);
    // The extra is half the font height and does not depend on the height of the boxes. Half of it
    // goes above the first line, all of it between the lines and half below the last. With a font
    // height of 12 the extra is 6, the lines start at 3 and 3 + 20 + 6 = 29, and the paragraph is
    // 29 + 20 + 3 = 52 high.
    int extra = kFontHeight / 2;
    EXPECT_EQ(line(p, 0).y, extra / 2);
    EXPECT_EQ(line(p, 1).y, extra / 2 + 20 + extra);
    EXPECT_EQ(p->height, extra / 2 + 20 + extra + 20 + extra / 2);
}

TEST_F(ParagraphLayout, LineBreakModeThreeNeverWraps) {
    // The break mode sits in the character part of the paragraph style, not among the paragraph's
    // own fields.
    int noWrap = style([](ParaStyle& s) { s.charPart.lineBreak = 3; });
    ParagraphElement* p = paragraph(noWrap, {new Box(150, 10), new Box(150, 10), new Box(150, 10)});
    layoutAt(200);
    ASSERT_EQ(p->lineCount(), 1);
    // The line keeps its full width of 3 * 150 although that is far more than the 200 laid out
    // for; it is not clipped to the content width.
    EXPECT_EQ(line(p, 0).width, 450);
}

TEST_F(ParagraphLayout, ManyChildrenKeepTheirIndexes) {
    // More children than a 16-bit count holds: the last piece still names the last child.
    std::vector<Element*> boxes;
    // The count lies above 32767, the largest signed 16-bit value. If an index were narrowed to
    // that type, the last one, 32999, would turn into -32537.
    constexpr int kCount = 33000;
    for (int i = 0; i < kCount; ++i) boxes.push_back(new Box(1, 1));
    int noWrap = style([](ParaStyle& s) { s.charPart.lineBreak = 3; });
    ParagraphElement* p = paragraph(noWrap, boxes);
    layoutAt(200);
    ASSERT_EQ(p->lineCount(), 1);
    EXPECT_EQ(line(p, 0).pieceCount(), kCount);
    EXPECT_EQ(line(p, 0).lastChildIndex(), kCount - 1);
    ElementPoint origin;
    // Each box is 1 wide, so x = 32999 is the left edge of the last one. This checks that the
    // lookup by point also copes with the large index.
    EXPECT_EQ(p->elementAtPoint(kCount - 1, 0, origin), p->childAt(kCount - 1));
}

// ---- hit tests and carets ---------------------------------------------------------------------

TEST_F(ParagraphLayout, ClickInsideAPieceGoesBeforeOrAfterIt) {
    ParagraphElement* p = paragraph(0, {new Box(40, 10), new Box(40, 10), new Box(40, 10)});
    layoutAt(300);
    // Offset 0 stands before a box and 2 after it, and the box's middle decides. The first box
    // covers 0 to 40, so 19 gives 0 and 21 gives 2. The third covers 80 to 120, and its exact
    // middle, 100, already counts as after.
    struct Row {
        int x;
        int child;
        int offset;
    } rows[] = {{5, 0, 0}, {19, 0, 0}, {21, 0, 2}, {41, 1, 0}, {79, 1, 2}, {100, 2, 2}};
    ParagraphLine& l = line(p, 0);
    for (const Row& r : rows) {
        TextPosition position(doc);
        p->positionAtPoint(position, l.x + r.x, l.y + 5);
        EXPECT_EQ(position.heldElement(), p->childAt(r.child)) << r.x;
        EXPECT_EQ(position.offset(), r.offset) << r.x;
    }
}

TEST_F(ParagraphLayout, GapBetweenPiecesSplitsAtItsMidpoint) {
    ParagraphElement* p = paragraph(0, {new Box(40, 10), new Box(40, 10)});
    layoutAt(300);
    ParagraphLine& l = line(p, 0);
    // The piece is moved by hand after the layout, because boxes placed by the layout touch each
    // other. A new layout would undo the move, so the line is queried directly from here on.
    l.pieces[1].x = 60;   // a gap 40..60, as a flowing child leaves between fragments
    struct Row {
        int x;
        int child;
    } rows[] = {{45, 0}, {49, 0}, {50, 1}, {55, 1}};
    for (const Row& r : rows) {
        TextPosition position(doc);
        // The gap's middle is (40 + 60) / 2 = 50: 49 still belongs to the left box and 50 to the
        // right one. The hit test and the lookup of a child by x must agree on this.
        ASSERT_TRUE(l.hitTest(position, r.x, 5));
        EXPECT_EQ(position.heldElement(), p->childAt(r.child)) << r.x;
        ElementPoint point;
        EXPECT_EQ(l.childAtX(r.x, point), p->childAt(r.child)) << r.x;
    }
}

TEST_F(ParagraphLayout, ClickRightOfAPictureLineGoesAfterItAtParagraphLevel) {
    ParagraphElement* p = paragraph(0, {new Box(40, 10), new Box(40, 10)});
    layoutAt(300);
    TextPosition position(doc);
    p->positionAtPoint(position, line(p, 0).x + 200, 3);
    // Right of the last box the position is held by the paragraph, not by the box. Offset 2 is
    // then the gap after the second child, and the caret is drawn at the end of the line, 40 + 40
    // = 80, not at the click.
    EXPECT_EQ(position.heldElement(), p);
    EXPECT_EQ(position.offset(), 2);
    EXPECT_EQ(position.rect.x, absoluteOrigin(*p).x + line(p, 0).x + 80);
}

TEST_F(ParagraphLayout, CaretRectanglesAreTwoWideAndFontHigh) {
    ParagraphElement* p = paragraph(0, {new Box(40, 30), new Box(40, 10)});
    layoutAt(300);
    ElementPoint o = absoluteOrigin(*p);
    // Offsets held by a paragraph count the gaps between its children: 0 is before the first, 1
    // between the two and 2 after the last. At the start the caret is moved 3 to the left of the
    // origin.
    struct Row {
        const char* name;
        int offset;
        int x;
    } rows[] = {{"start", 0, -3}, {"between", 1, 40}, {"end", 2, 80}};
    for (const Row& r : rows) {
        TextPosition position(doc);
        position.setPosition(p, r.offset);
        p->locatePosition(position);
        EXPECT_EQ(position.rect.x, o.x + r.x) << r.name;
        EXPECT_EQ(position.rect.width, 2) << r.name;
        EXPECT_EQ(position.rect.height, kFontHeight) << r.name;
        // The caret stands on the baseline of the tall line.
        EXPECT_EQ(position.rect.y, o.y + 30 - kFontAscent) << r.name;
    }
}

TEST_F(ParagraphLayout, EmptyParagraphCaretStandsLeftOfItsOrigin) {
    ParagraphElement* p = paragraph(0, {});
    layoutAt(300);
    TextPosition position(doc);
    position.setPosition(p, 0);
    p->locatePosition(position);
    ElementPoint o = absoluteOrigin(*p);
    EXPECT_EQ(position.rect.x, o.x - 3);
    EXPECT_EQ(position.rect.y, o.y);
    EXPECT_EQ(position.rect.height, kFontHeight);
    // With no child to measure, the font height serves as the height of the paragraph, so an empty
    // one still takes up a line.
    EXPECT_EQ(p->height, kFontHeight);
}

TEST_F(ParagraphLayout, UpAndDownKeepTheRememberedX) {
    // Lines: [100] [100, 40] [100].
    ParagraphElement* p = paragraph(0, {new Box(100, 10), new Box(100, 10), new Box(40, 10), new Box(100, 10)});
    layoutAt(150);
    ASSERT_EQ(p->lineCount(), 3);
    ElementPoint o = absoluteOrigin(*p);
    TextPosition position(doc);
    // The second line holds boxes at 0 to 100 and 100 to 140, so x = 125 hits the box of 40. The
    // remembered column becomes that box's left edge, 100, and not the 125 that was clicked.
    position.setFromPoint(o.x + 125, o.y + line(p, 1).y + 2, true);
    ASSERT_EQ(position.heldElement(), p->childAt(2));
    int remembered = position.column;
    EXPECT_EQ(remembered, o.x + 100);   // the picture's left edge
    struct Step {
        int code;
        int child;
        int offset;
    } steps[] = {{5, 3, 2}, {4, 2, 0}, {4, 0, 2}};
    for (const Step& s : steps) {
        ASSERT_TRUE(position.element()->movePosition(position, s.code, nullptr, -1));
        EXPECT_EQ(position.heldElement(), p->childAt(s.child)) << s.code;
        EXPECT_EQ(position.offset(), s.offset) << s.code;
        // Vertical moves must leave the column alone; if each landing place replaced it, the caret
        // would drift over a run of moves.
        EXPECT_EQ(position.column, remembered);
    }
}

TEST_F(ParagraphLayout, LeftAndRightAlternateBetweenPicturesAndGaps) {
    ParagraphElement* p = paragraph(0, {new Box(40, 10), new Box(40, 10)});
    layoutAt(300);
    TextPosition position(doc);
    position.setPosition(p, 2);
    std::vector<std::pair<Element*, int>> seen;
    for (int i = 0; i < 3; ++i) {
        // The holder is fetched anew for each step, because the position passes between the
        // paragraph and its boxes and the move has to be asked of the current one.
        Element* e = position.element();
        ASSERT_TRUE(e->movePosition(position, 0, nullptr, -1));
        seen.emplace_back(position.heldElement(), position.offset());
    }
    // Code 0 moves left. From the end of the paragraph the caret goes to the second box, then to
    // the gap between the boxes, then to the first box.
    std::vector<std::pair<Element*, int>> expected = {{p->childAt(1), 0}, {p, 1}, {p->childAt(0), 0}};
    EXPECT_EQ(seen, expected);
}

// ---- the readers of the lines --------------------------------------------------------------------

TEST_F(ParagraphLayout, PositionsReportTheirRealLine) {
    ParagraphElement* p = paragraph(0, {new Box(100, 10), new Box(100, 25)});
    layoutAt(150);
    ASSERT_EQ(p->lineCount(), 2);
    TextPosition position(doc);
    position.setPosition(p->childAt(1), 0);
    ParagraphLine* l = position.line();
    ASSERT_EQ(l, p->lineAt(1));
    ElementRect r;
    l->lineRect(r);
    ElementPoint o = absoluteOrigin(*p);
    EXPECT_EQ(r.y, o.y + line(p, 1).y);
    EXPECT_EQ(r.height, 25);
    // The container's caret takes its first paragraph's first line.
    TextPosition atRoot(doc);
    atRoot.setPosition(root, 0);
    root->locatePosition(atRoot);
    EXPECT_EQ(atRoot.rect.height, line(p, 0).height());
}

// ---- the fast re-fit --------------------------------------------------------------------------

TEST_F(ParagraphLayout, GrownPieceMovesTheLinesBelowAsAFullLayoutWould) {
    auto* grow = new Box(40, 10);
    ParagraphElement* p = paragraph(0, {new Box(100, 10), grow, new Box(140, 10), new Box(60, 10)});
    layoutAt(200);
    ASSERT_GE(p->lineCount(), 2);
    // The first line grows from 100 + 40 to 100 + 50, which still fits, and the box of 140 still
    // does not. The line breaks therefore stay the same, and the new height alone has to reach the
    // lines below.
    grow->grow(50, 35);
    ExtentRecord extent{0, 0, 50, 35, 35};
    // The child carries its own line and piece index from the last layout, and these tell the
    // paragraph which piece has grown.
    p->childResized(grow, grow->lineIndex, grow->pieceIndex, extent, false);
    std::vector<int> fast;
    for (int i = 0; i < p->lineCount(); ++i) fast.push_back(line(p, i).y);
    int fastHeight = p->height;
    ElementExtent e;
    // The flag asks for a full layout, so that the fast result is compared with freshly computed
    // lines and not with itself. The fast values have to be copied before this point.
    p->flags |= ELEMENT_NEEDS_LAYOUT;
    p->measure(e, -1);
    std::vector<int> full;
    for (int i = 0; i < p->lineCount(); ++i) full.push_back(line(p, i).y);
    EXPECT_EQ(fast, full);
    EXPECT_EQ(fastHeight, p->height);
    EXPECT_EQ(line(p, 0).height(), 35);
}

}  // namespace

namespace {

// ---- walks --------------------------------------------------------------------------------------

TEST_F(ParagraphLayout, BookmarksAndStyleChangesReachParagraphs) {
    int used = style([](ParaStyle&) {});
    int replacement = style([](ParaStyle& s) { s.justification = 2; });
    ParagraphElement* marked = paragraph(used, {new Box(10, 10)});
    marked->bookmark.assign("here");
    ParagraphElement* plain = paragraph(0, {new Box(10, 10)});
    layoutAt(300);
    ASSERT_NE(doc->bookmarks(), nullptr);
    EXPECT_EQ(doc->bookmarks()->find("here"), marked);
    EXPECT_EQ(doc->bookmarks()->find("there"), nullptr);

    // The order of the rows matters: the paragraph change moves the marked paragraph off the old
    // index, so the character change, which must leave it alone, has to run first.
    struct Row {
        const char* name;
        bool character;
        int expected;   // the marked paragraph's style afterwards
    } rows[] = {{"a character change leaves it", true, used}, {"a paragraph change takes it", false, replacement}};
    for (const Row& r : rows) {
        // The same number can stand for a character style or a paragraph style, so the walk is
        // told which is meant: 1 for character and 2 for paragraph.
        doc->walks().replaceStyleIndex(used, replacement, r.character ? 1 : 2, root);
        EXPECT_EQ(marked->styleIndex, r.expected) << r.name;
        EXPECT_EQ(plain->styleIndex, 0) << r.name;
    }
    // Laid out again in the new style: right-justified.
    EXPECT_EQ(line(marked, 0).x, marked->contentWidth() - 10);
}

}  // namespace

namespace {

// ---- commands -----------------------------------------------------------------------------------

class BeepingDocument : public Document {
public:
    // Counting the beeps lets the test tell a refused delete from a command that was not handled.
    void beep() override { ++beeps; }
    int beeps = 0;
};

TEST(InlineCommands, DeleteRemovesOnlyAForwardDelete) {
    enum class Request { Forward, Backward, None };
    struct Row {
        const char* name;
        EditAction action;
        Request request;
        bool handled;
        bool removed;
        int beeps;
    } rows[] = {
        {"delete forward", EditAction::Delete, Request::Forward, true, true, 0},
        {"delete backward", EditAction::Delete, Request::Backward, true, false, 1},
        {"delete without a request", EditAction::Delete, Request::None, true, false, 1},
        {"another action", EditAction::EditHyperlink, Request::Forward, false, false, 0},
    };
    for (const Row& r : rows) {
        auto* doc = new BeepingDocument;
        auto* root = new Root;
        doc->setRoot(root);
        FixedView view(doc);
        auto* p = new ParagraphElement(0, nullptr);
        auto* box = new Box(10, 10);
        p->insertChild(box, nullptr, 2);
        // A second box keeps the paragraph from becoming empty, so a removal shows as a count of 1
        // against 2.
        p->insertChild(new Box(10, 10), nullptr, 2);
        root->insertChild(p, nullptr, 2);
        DeleteRequest request;
        request.backward = r.request == Request::Backward;
        // Without a request the command carries the action alone. The delete is then refused just
        // like a backward one.
        const EditCommand command = r.request == Request::None ? EditCommand(r.action)
                                                               : EditCommand(r.action, {}, &request);
        // A refused delete still returns true: the box has dealt with it by beeping. False is for
        // an action it does not know, which makes no sound. The box may have been removed by this
        // call, so it is not used afterwards.
        EXPECT_EQ(box->command(command), r.handled) << r.name;
        EXPECT_EQ(p->childCount(), r.removed ? 1 : 2) << r.name;
        EXPECT_EQ(doc->beeps, r.beeps) << r.name;
    }
}

}  // namespace

namespace {

// ---- styles and the caret's arrival ------------------------------------------------------------

// A pasted paragraph takes the index its user style was merged under; before, it looked in the
// load-time renumbering, which the merge empties, and kept the fragment's own number.
TEST_F(ParagraphLayout, PastedParagraphsTakeTheirMergedStyle) {
    // The map is cleared at both ends, so that just these two entries count here and none is left
    // behind.
    paraStyleIndexMap.clear();
    paraStyleIndexMap.set(300, 260);
    paraStyleIndexMap.set(12, 5);   // built-in styles are never remapped
    struct Row {
        const char* name;
        int index;
        int expected;
    } rows[] = {
        {"merged user style", 300, 260},
        {"user style not merged", 310, 310},
        {"built-in style", 12, 12},
    };
    for (const Row& r : rows) {
        ParagraphElement p(r.index, nullptr);
        WalkControl control;
        // Index 300 has an entry and becomes 260, while 310 has none and stays. Index 12 has an
        // entry too but keeps its number, so the built-in check must win over the map.
        p.handleTask(WalkTask::RemapStyleIndex, control);
        EXPECT_EQ(p.styleIndex, r.expected) << r.name;
    }
    paraStyleIndexMap.clear();
}

TEST_F(ParagraphLayout, UsedStylesAreTheParagraphsStyleAndItsBases) {
    int base = style([](ParaStyle&) {});
    static int baseIndex;
    baseIndex = base;
    int derived = style([](ParaStyle& s) { s.basedOn = static_cast<std::int16_t>(baseIndex); });
    int unused = style([](ParaStyle&) {});
    // A single paragraph uses the derived style. The base can be marked only by following basedOn
    // from there, and the third style is reached by neither way.
    paragraph(derived, {new Box(10, 10)});
    doc->walks().markUsedStyles(root);
    StyleSet* set = doc->styleSet();
    EXPECT_TRUE(set->paraStyle(derived)->used);
    EXPECT_TRUE(set->paraStyle(base)->used);
    EXPECT_FALSE(set->paraStyle(unused)->used);
}

TEST_F(ParagraphLayout, CaretArrivalShowsTheParagraphStyleAndItsContextBar) {
    RecordingWindow& w = withWindow();
    int s = style([](ParaStyle&) {});
    auto* box = new Box(10, 10);
    ParagraphElement* p = paragraph(s, {box});
    layoutAt(300);
    box->caretArrived();   // an inline child hands the arrival to its paragraph
    EXPECT_EQ(w.paraStyle, s);
    EXPECT_EQ(w.charStyle, -1);
    EXPECT_EQ(w.contextBar, kTextContextBar);
    // The paragraph, not the box that received the call, is named as the owner of the context bar.
    EXPECT_EQ(w.contextOwner, p);
}

TEST_F(ParagraphLayout, TripleClickSelectsTheWholeParagraph) {
    RecordingWindow& w = withWindow();
    ParagraphElement* p = paragraph(0, {new Box(10, 10), new Box(10, 10)});
    layoutAt(300);
    // The third value is the click count: two clicks are left unhandled and three select the
    // paragraph.
    EXPECT_FALSE(p->mouseDown({5, 5, 2, 1}));
    EXPECT_TRUE(p->mouseDown({5, 5, 3, 1}));
    Selection* selection = w.selection();
    EXPECT_EQ(selection->anchor.element(), p);
    EXPECT_EQ(selection->anchor.offset(), 0);
    EXPECT_EQ(selection->current.element(), p);
    // The selection ends in the gap after the last child, offset 2 here, while the caret itself
    // stays at the start.
    EXPECT_EQ(selection->current.offset(), p->childCount());
    EXPECT_EQ(w.caret()->element(), p);
    EXPECT_EQ(w.caret()->offset(), 0);
}

}  // namespace

namespace {

TEST_F(ParagraphLayout, SelectionZonesFollowTheRealLines) {
    RecordingWindow& w = withWindow();
    // Two lines of different heights: the zones take each line's own top and height.
    ParagraphElement* p = paragraph(0, {new Box(100, 10), new Box(100, 25), new Box(30, 10)});
    layoutAt(150);
    ASSERT_EQ(p->lineCount(), 2);
    ViewCaret& caret = *w.caret();
    caret.setPosition(p->childAt(0), 2);
    Selection& selection = *w.selection();
    // The anchor takes the caret's present place, so it must be set before the caret moves on to
    // the other end.
    selection.setAnchor(caret);
    caret.setPosition(p->childAt(2), 0);
    selection.extendTo(caret);
    ElementRect first, second;
    line(p, 0).lineRect(first);
    line(p, 1).lineRect(second);
    // The selection starts after the box on the first line and ends before the last box on the
    // second. The top zone therefore follows the first line, 10 high, and the bottom zone the
    // second, 25 high.
    EXPECT_EQ(selection.top.y, first.y);
    EXPECT_EQ(selection.top.height, first.height);
    EXPECT_EQ(selection.bottom.y, second.y);
    EXPECT_EQ(selection.bottom.height, second.height);
    EXPECT_TRUE(selection.anchorFirst);
}

}  // namespace

namespace {

// ---- marks from the selection ------------------------------------------------------------------

TEST_F(ParagraphLayout, SelectionMarksWholePiecesAndWholeParagraphs) {
    RecordingWindow& w = withWindow();
    ParagraphElement* before = paragraph(0, {new Box(40, 10)});
    ParagraphElement* p = paragraph(0, {new Box(40, 10), new Box(40, 10), new Box(40, 10), new Box(40, 10)});
    ParagraphElement* inside = paragraph(0, {new Box(40, 10)});
    ParagraphElement* last = paragraph(0, {new Box(40, 10), new Box(40, 10)});
    layoutAt(300);
    ViewCaret& caret = *w.caret();
    Selection& selection = *w.selection();

    // Within one line: from before child 1 to before child 3.
    caret.setPosition(p->childAt(1), 0);
    selection.setAnchor(caret);
    caret.setPosition(p->childAt(3), 0);
    selection.extendTo(caret);
    // A mark of 1 means inside the selection and 0 outside. The selection ends just before child
    // 3, so that box stays unmarked.
    struct Row {
        int child;
        int expected;
    } rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    for (const Row& r : rows) EXPECT_EQ(p->childAt(r.child)->markFromSelection(selection), r.expected) << r.child;

    // Over three paragraphs: the one between is wholly inside, the ones at the ends are not.
    caret.setPosition(p, 2);
    selection.setAnchor(caret);
    caret.setPosition(last, 1);
    selection.extendTo(caret);
    // For paragraphs 1 means wholly inside and 2 partly inside. The selection runs from the middle
    // of p to the middle of last, so both of these give 2.
    EXPECT_EQ(inside->markFromSelection(selection), 1);
    EXPECT_EQ(p->markFromSelection(selection), 2);
    EXPECT_EQ(last->markFromSelection(selection), 2);
    EXPECT_GT(before->markFromSelection(selection), 2);   // wholly above
}

TEST_F(ParagraphLayout, InlineMarksCaretAndRenderingGoThroughTheView) {
    withWindow();
    auto* box = new Box(40, 16);
    paragraph(0, {new Box(30, 10), box});
    layoutAt(300);
    ElementRect r = box->documentRect();
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 16);

    box->selectionMarkChanged(1);
    ASSERT_EQ(view->highlights.size(), 1u);
    EXPECT_EQ(view->highlights[0].x, r.x);
    EXPECT_EQ(view->highlights[0].y, r.y);

    TextPosition at(doc);
    at.setPosition(box, 0);
    // The position is located first, which gives it a rectangle before the caret is drawn from it.
    box->locatePosition(at);
    box->drawCaret(at, 0);
    ASSERT_EQ(view->frames.size(), 1u);
    EXPECT_EQ(view->frames[0].handle, 0);

    // The point is the left end of the baseline, not the top left corner. The fill starts at 50 -
    // 16 = 34, and the line ends on the baseline at x = 100 + 40 = 140.
    box->renderAt({100, 50}, *view);
    ASSERT_EQ(view->fills.size(), 1u);
    EXPECT_EQ(view->fills[0].y, 50 - 16);
    EXPECT_EQ(view->fills[0].width, 40);
    ASSERT_EQ(view->lines.size(), 1u);
    EXPECT_EQ(view->lines[0].b.x, 140);
    EXPECT_EQ(view->lines[0].b.y, 50);
}

}  // namespace

// The view caret: hide counter and busy flag against a recording text cursor, own-drawn
// carets, moves and their column, scrolling into view, command dispatch (also to a section that
// deletes itself), capture and restore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTreeFakes.h"
#include "document/tree/CaretPosition.h"

using namespace fakes;

namespace {

// Checks the view caret on the sample tree through its own state and the log of the fake cursor
// and window. The fixture lays the tree out first, since caret rectangles are computed from
// element origins, then creates the caret, registers it with the window and clears the log. Many
// tests clear the log again after their set-up, so that it holds only the step being checked. The
// tree is declared before the caret, so the caret is destroyed first, while its document and
// window still exist; the window's pointer to it is reset before that.
struct CaretFixture : ::testing::Test {
    CaretFixture() {
        t.layout();
        caret = std::make_unique<ViewCaret>(&t.doc, &t.doc.window);
        t.doc.window.caretObject = caret.get();
        callLog.clear();
    }
    ~CaretFixture() override { t.doc.window.caretObject = nullptr; }
    SmallTree t;
    std::unique_ptr<ViewCaret> caret;
};

TEST_F(CaretFixture, StartsHiddenAndCountsHides) {
    EXPECT_EQ(caret->hideCount(), 1);
    // t1 starts at document x 20 and each character is 7 wide, so offset 2 is at 20 + 2 * 7 = 34.
    caret->setPosition(t.t1, 2);
    caret->show();
    EXPECT_EQ(caret->hideCount(), 0);
    // The cursor goes to the window point: the document point (34, 0) moved by the margins.
    EXPECT_EQ(callLog, (std::vector<std::string>{"cursor.setSize 1 12", "cursor.setPos 44 10", "cursor.show"}));
    callLog.clear();
    caret->hide();
    caret->hide();
    EXPECT_EQ(caret->hideCount(), 2);
    // The count goes from 2 to 1, which must not reach the cursor; only the step to 0 shows it
    // again. Each hide, however, is passed on even when the cursor is already hidden.
    caret->show();
    EXPECT_EQ(caret->hideCount(), 1);
    EXPECT_EQ(callLog, (std::vector<std::string>{"cursor.hide", "cursor.hide"}));   // still hidden
    caret->show();
    EXPECT_EQ(caret->hideCount(), 0);
    EXPECT_EQ(callLog.back(), "cursor.show");
    caret->show();   // never below 0
    EXPECT_EQ(caret->hideCount(), 0);
}

// While busy is set, show and hide change neither the cursor nor the hide count, so calls that do
// not balance in that time leave no trace. refreshWindow ends the state and updates the window.
TEST_F(CaretFixture, BusyCaretLeavesCursorAlone) {
    caret->setPosition(t.t1, 0);
    caret->busy = true;
    caret->show();
    caret->hide();
    caret->hideAndForgetOwnCaret();
    caret->show();
    EXPECT_TRUE(callLog.empty());
    EXPECT_EQ(caret->hideCount(), 1);
    caret->refreshWindow();
    EXPECT_FALSE(caret->busy);
    EXPECT_EQ(callLog, std::vector<std::string>{"update"});
}

TEST_F(CaretFixture, OwnCaretDrawnByElement) {
    caret->setPosition(t.g2, 0);
    caret->show();
    EXPECT_TRUE(caret->ownCaret);
    EXPECT_TRUE(caret->ownDrawn);
    ASSERT_EQ(callLog.size(), 2u);
    // The update comes before the drawing. An XOR line is erased by drawing it a second time,
    // which works only if the pixels under it are not repainted in between.
    EXPECT_EQ(callLog[0], "update");
    // Searching backwards from position 0 is a prefix test; the points that follow in the entry
    // are left open.
    EXPECT_EQ(callLog[1].rfind("xorline", 0), 0u);
    callLog.clear();
    caret->hide();
    EXPECT_FALSE(caret->ownDrawn);
    ASSERT_EQ(callLog.size(), 2u);
    EXPECT_EQ(callLog[0].rfind("xorline", 0), 0u);   // drawn again: erased
    EXPECT_EQ(callLog[1], "update");
}

// A move code, and whether that move stores the caret's x as the column. Vertical moves keep the
// stored value, so that several in a row aim at the same x.
struct ColumnCase {
    int code;
    bool setsColumn;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColumnCase.
void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << "code " << c.code << (c.setsColumn ? " sets" : " keeps") << " the column";
}

// CaretFixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CaretColumn : public CaretFixture, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(CaretColumn, CodesSetOrKeepColumn) {
    const ColumnCase& c = GetParam();
    caret->setPosition(t.t1, 2);   // x 34
    // A value that the caret's x does not have here, so a column left alone can be told from one
    // set to 34.
    caret->column = 999;
    caret->moveBy(c.code);
    EXPECT_EQ(caret->column, c.setsColumn ? 34 : 999) << "code " << c.code;
}

INSTANTIATE_TEST_SUITE_P(Codes, CaretColumn,
                         ::testing::Values(ColumnCase{MOVE_LEFT, true}, ColumnCase{MOVE_WORD_LEFT, true}, ColumnCase{MOVE_RIGHT, true},
                                           ColumnCase{MOVE_WORD_RIGHT, true}, ColumnCase{MOVE_LINE_START, true}, ColumnCase{MOVE_LINE_END, true},
                                           ColumnCase{MOVE_BACK_FOR_DELETE, true}, ColumnCase{MOVE_UP, false}, ColumnCase{MOVE_DOWN, false},
                                           ColumnCase{MOVE_NOWHERE, false}, ColumnCase{MOVE_PAGE_DOWN, false}),
                         [](const auto& info) {
                             // Test names allow only letters, digits and underscores and must be
                             // unique, so a code may be listed only once per expectation.
                             return "code" + std::to_string(info.param.code) + (info.param.setsColumn ? "_sets" : "_keeps");
                         });

TEST_F(CaretFixture, MoveToParentGoesToParentOrDocumentStart) {
    caret->setPosition(t.t3, 1);
    caret->moveBy(MOVE_TO_PARENT);
    EXPECT_EQ(caret->element(), t.p3);
    caret->setPosition(t.g1, 0);   // a child of the root: the document start instead, which nothing handles
    caret->moveBy(MOVE_TO_PARENT);
    EXPECT_EQ(caret->element(), t.g1);
}

TEST_F(CaretFixture, MoveToNextInputFindsNextInputOrBeeps) {
    caret->setPosition(t.t1, 0);
    caret->moveBy(MOVE_NEXT_INPUT);
    EXPECT_EQ(caret->element(), t.i1);
    // No input follows t4, so the caret stays where it is and the window beeps; the search does
    // not start again from the top. Going back from there passes t3, which is a plain run, and
    // finds i1.
    caret->setPosition(t.t4, 0);
    caret->moveBy(MOVE_NEXT_INPUT);
    EXPECT_EQ(caret->element(), t.t4);
    EXPECT_EQ(callLog.back(), "beep");
    caret->moveBy(MOVE_PREVIOUS_INPUT);
    EXPECT_EQ(caret->element(), t.i1);
}

TEST_F(CaretFixture, ScrollIntoViewWithMarginAndCentre) {
    caret->setPosition(t.t4, 0);   // (20, 48) 1 x 12
    caret->scrollIntoView(false);
    EXPECT_TRUE(callLog.empty());   // already visible
    // The caret's top, 48, now lies above the visible range, so a scroll is requested. The fake
    // window only logs it, and visibleTop stays 100 for the calls below.
    t.doc.window.visibleTop = 100;
    caret->scrollIntoView(false);
    // The caret's document rectangle, 4 more on every side; neither the view's margins nor
    // its scroll offset move it (the window takes document coordinates).
    EXPECT_EQ(callLog, std::vector<std::string>{"scroll 16 44 9 20"});
    callLog.clear();
    // The amount is (400 - 10 - 10) / 2 = 190, added to the rectangle that already has its 4 on
    // every side: the top is 44 - 190 = -146 and the height 20 + 2 * 190 = 400. The top may be
    // negative.
    caret->scrollIntoView(true);   // half of 400 less the two margins, on both sides
    EXPECT_EQ(callLog, std::vector<std::string>{"scroll 16 -146 9 400"});
    callLog.clear();
    t.doc.window.viewObject.geometry().setScrollOrigin(0, 40000);   // far down a long worksheet
    caret->scrollIntoView(false);
    EXPECT_EQ(callLog, std::vector<std::string>{"scroll 16 44 9 20"});
}

// The collapsed section is not the caret's direct parent: the way up leads from the paragraph
// through its group to s2. The count of 1 shows that the expand command reached s2 exactly once.
TEST_F(CaretFixture, ScrollIntoViewExpandsCollapsedSection) {
    auto* g = new FakeGroup("hidden");
    t.s2->insertChild(g, nullptr, kInsertAfter);
    auto* p = new FakeParagraph("hp");
    g->insertChild(p, nullptr, kInsertAfter);
    t.s2->setCollapsed(true);
    caret->setPosition(p, 0);
    caret->scrollIntoView(false);
    EXPECT_EQ(t.s2->expandCount, 1);
}

TEST_F(CaretFixture, MoveToPointRemembersColumn) {
    caret->show();   // visible, on no element yet
    callLog.clear();
    // The point is in document coordinates: t2 is the second run, covering y 12 to 24 from x 20.
    // The remembered column is the x where the caret lands, 20, and not the 25 of the point.
    caret->moveToPoint(25, 14);
    EXPECT_EQ(caret->element(), t.t2);
    EXPECT_EQ(caret->column, 20);
    EXPECT_EQ(callLog.front(), "cursor.hide");
    EXPECT_EQ(callLog.back(), "cursor.show");
}

TEST_F(CaretFixture, MoveByAndShowScrollsAndShows) {
    caret->setPosition(t.t1, 0);
    caret->show();
    callLog.clear();
    caret->moveByAndShow(MOVE_NEXT_INPUT);
    EXPECT_EQ(caret->element(), t.i1);
    EXPECT_EQ(callLog.front(), "cursor.hide");
    EXPECT_EQ(callLog.back(), "cursor.show");
    // The hide at the start and the show at the end balance, so a caret that was visible before
    // the move is visible after it.
    EXPECT_EQ(caret->hideCount(), 0);
}

TEST_F(CaretFixture, DispatchGoesUpToTheFirstHandler) {
    caret->setPosition(t.t3, 0);
    t.t3->acceptCommands = false;
    // t3 logs the command and refuses it, p3 and g2 do not take it, and s2 does. The root could
    // expand as well, but the nearer section wins.
    EXPECT_TRUE(caret->dispatchCommand(EditCommand(FakeSection::COMMAND_EXPAND)));
    EXPECT_EQ(t.t3->commands, std::vector<int>{editActionCode(FakeSection::COMMAND_EXPAND)});
    EXPECT_EQ(t.s2->expandCount, 1);
    // Nobody on the way up takes this action, so the dispatch reports false.
    EXPECT_FALSE(caret->dispatchCommand(EditCommand(EditAction::Idle)));
}

// A run that takes a forward Delete itself and says so in the request; a backward one it
// leaves to its ancestors (none of which takes it).
class MovingText : public FakeText {
public:
    using FakeText::FakeText;
    bool command(const EditCommand& command) override {
        DeleteRequest* request = command.deleteRequest();
        // A command may carry no delete request, so the pointer is tested before it is read. The
        // answer is written through it into the caller's struct, although the command itself is
        // const.
        if (command.action != EditAction::Delete || !request || request->backward) return false;
        request->movedByElement = true;
        return true;
    }
};

// One direction of deletion with the expected outcome: taken is what the dispatch returns, moved
// is the flag found in the request afterwards.
struct DeleteAnswerCase {
    const char* name;
    bool backward;
    bool taken;
    bool moved;
};

TEST_F(CaretFixture, DeleteRequestCarriesTheAnswerBack) {
    auto* run = new MovingText("m", "abc");
    ASSERT_TRUE(t.p3->insertChild(run, nullptr, kInsertAfter));
    const DeleteAnswerCase cases[] = {
        {"forward: the run moves the material itself", false, true, true},
        {"backward: nobody takes it, the request is untouched", true, false, false},
    };
    for (const DeleteAnswerCase& c : cases) {
        caret->setPosition(run, 1);
        // A new request for each case, so that the flag set by the forward case cannot show up in
        // the backward one.
        DeleteRequest request;
        request.backward = c.backward;
        EXPECT_EQ(caret->dispatchCommand(EditCommand::deleting(request)), c.taken) << c.name;
        EXPECT_EQ(request.movedByElement, c.moved) << c.name;
        EXPECT_EQ(request.backward, c.backward) << c.name;
    }
}

TEST_F(CaretFixture, CaretOnSectionThatDeletesItself) {
    Selection sel(&t.doc, &t.doc.window);
    TextPosition a(&t.doc), c(&t.doc);
    // Both ends of the selection lie in a run below s2, so deleting the section has to release
    // positions in its whole subtree and not just those on the section itself.
    a.setPosition(t.t3, 0);
    c.setPosition(t.t3, 2);
    sel.setAnchor(a);
    sel.extendTo(c);
    caret->setPosition(t.s2, 0);
    caret->show();
    EXPECT_TRUE(caret->dispatchCommand(EditCommand(FakeSection::COMMAND_DELETE_SELF)));
    EXPECT_EQ(t.root->childCount(), 2);
    // Nothing points into the deleted section; the caret kept its place as a point.
    EXPECT_EQ(caret->heldElement(), nullptr);
    EXPECT_TRUE(caret->pending);
    EXPECT_EQ(sel.anchor.heldElement(), nullptr);
    EXPECT_EQ(sel.current.heldElement(), nullptr);
    // element() resolves the pending point to an element again, so the checks of heldElement() and
    // pending have to come before it.
    EXPECT_EQ(caret->element(), t.t4);   // resolved again in g3, now in s2's place
    caret->hide();
    caret->show();
    sel.clear();
}

TEST_F(CaretFixture, CaptureFlagsViewCaretAndRestoreShows) {
    caret->setPosition(t.t2, 1);
    CaretHandle holder;
    EXPECT_TRUE(caret->captureCaret(holder, false));
    ASSERT_NE(holder.single(), nullptr);
    EXPECT_TRUE(holder.single()->isViewCaret);
    // The caret is moved elsewhere and shown first, so the restore has to bring back t2 from the
    // holder and also hide and show a visible cursor around the change.
    caret->setPosition(t.t4, 0);
    caret->show();
    callLog.clear();
    caret->restoreFromCaret(holder);
    EXPECT_EQ(caret->element(), t.t2);
    EXPECT_EQ(caret->offset(), 0);   // a leaf of the element kind keeps no offset of its own
    EXPECT_EQ(caret->hideCount(), 0);
    EXPECT_EQ(callLog.front(), "cursor.hide");
    EXPECT_EQ(callLog.back(), "cursor.show");
}

// Runs without the fixture because the caret's construction and destruction are themselves under
// test, so the log is cleared by hand at both ends. The document is declared outside the inner
// block and so outlives the caret, whose destructor still hides the cursor.
TEST(ViewCaretLife, CursorMadeAtStartAndHiddenAtEnd) {
    callLog.clear();
    FakeDocument doc;
    {
        ViewCaret caret(&doc, &doc.window);
        EXPECT_EQ(callLog, std::vector<std::string>{"cursor.create"});
    }
    EXPECT_EQ(callLog.back(), "cursor.hide");
    callLog.clear();
}

}  // namespace

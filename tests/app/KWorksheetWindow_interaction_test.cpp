// The worksheet window's close question, keys and clicks as synthesized events, and drag and
// drop within one window and between two (one Undo, an injected error).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>
#include <vector>

#include "app/KTransferHooks.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/records/KWorksheetWriter.h"
#include "document/tree/Selection.h"
#include "document/exec/WorksheetFile.h"
#include "document/tree/ElementMarks.h"
#include "document/views/WindowView.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;

// folder_ stays empty until reopenWithFile runs, and both TearDown and the table test below use
// that to decide whether there is anything to delete. Tests that never ask for a file leave the
// disk untouched.
class WindowCloseTest : public WorksheetWindowFixture {
protected:
    // The fixture's window over a worksheet with a file path in a fresh folder.
    std::string reopenWithFile() {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Within one process the name is the same on each call, so a file left by one use would be
        // found by the next unless the folder is removed in between.
        folder_ = std::filesystem::temp_directory_path() / ("kws_close_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::string path = (folder_ / "sheet.kws").string();
        reopen(worksheetOf({"1+1;"}, path.c_str()));
        return path;
    }
    void TearDown() override {
        // The fixture goes down first, so the folder still exists for whatever the window and its
        // worksheet do with their path while they are torn down.
        WorksheetWindowFixture::TearDown();
        // The table test may already have removed the folder. remove_all on a path that does not
        // exist deletes nothing and reports no error, so the second call does no harm.
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

TEST_F(WindowCloseTest, TheAnswersOfTheModifiedQuestion) {
    struct Row {
        const char* name;
        bool withFile;      // the worksheet has a file to save to
        bool readOnlyFile;  // the file's folder refuses the write
        // The number the question returns. The row names give the meaning here: 3 is no, 0 is
        // cancel, 2 is yes. The computation question further down uses 2 for interrupt and 3 for
        // go on.
        int answer;
        bool closes;
        bool saved;
    } rows[] = {
        {"no closes without saving", true, false, 3, true, false},
        {"cancel keeps the window", true, false, 0, false, false},
        {"yes saves and closes", true, false, 2, true, true},
        {"yes with a failed save keeps the window", false, false, 2, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string path;
        if (r.withFile) path = reopenWithFile();
        else reopen(worksheetOf({"1+1;"}));
        // The edit is what makes the close ask at all: an unmodified worksheet closes without a
        // question, as the next test shows. The assertion after it stops the test if typing did
        // not set the flag.
        type("x");
        ASSERT_TRUE(window->document()->modified);
        // Cleared after the reopening and the typing, so the count of one message below covers the
        // close alone. The answer is queued after this, and before closeFrame, because the
        // question comes up inside that call.
        gui::test::clearRecords();
        answer(r.answer);
        if (r.answer == 2 && !r.withFile) {
            // The worksheet has no file: Save asks for a name, and the dialog is cancelled.
            gui::test::Step cancel;
            cancel.kind = gui::test::Step::CancelDialog;
            gui::test::addStep(cancel);
        }
        bool closed = false;
        inEventLoop([&] { closed = adaptor.closeFrame(); });
        EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
        EXPECT_EQ(closed, r.closes);
        EXPECT_EQ(adaptor.window == nullptr, r.closes);
        ASSERT_EQ(gui::test::messages().size(), 1u);
        EXPECT_NE(gui::test::messages()[0].find("has been modified"), std::string::npos) << gui::test::messages()[0];
        // Without a file the path is empty and the left side is false before exists is asked. With
        // a file, the test takes the file's presence as proof of a save, which is why an earlier
        // row must not leave one behind.
        EXPECT_EQ(!path.empty() && std::filesystem::exists(path), r.saved);
        // After a close the adaptor has no window, but the next row's reopen and the fixture's
        // teardown still expect one. A fresh window over an empty worksheet replaces the closed
        // one in the fixture's pointer.
        if (closed) window = openWindow(std::make_unique<WorksheetDocument>(nullptr), adaptor);
        else EXPECT_TRUE(window->document()->modified) << "nothing saved, nothing forgotten";
        // The rows with a file share one path. The file saved by the third row, for example, would
        // make exists true for a later row that expects no save. reopenWithFile creates the folder
        // again when it is needed.
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
}

TEST_F(WindowCloseTest, AnUnmodifiedWorksheetClosesUnasked) {
    bool closed = false;
    inEventLoop([&] { closed = adaptor.closeFrame(); });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(gui::test::messages().empty());
    // The window is closed, so the fixture's pointer is cleared to keep the teardown from reaching
    // it.
    window = nullptr;
}

// Two separate states block the close: a running computation and a wait for readline input. Each
// row sets exactly one of them. In both the close must fail whatever the answer, and only the
// wording and the computing flag afterwards differ.
TEST_F(WindowCloseTest, DuringAComputationTheQuestionOffersToInterruptAndTheWindowStays) {
    struct Row {
        const char* name;
        bool readline;
        int answer;
    } rows[] = {{"computing, interrupt", false, 2}, {"computing, go on", false, 3}, {"readline wait", true, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gui::test::clearRecords();
        window->document()->waitingForReadline = r.readline;
        window->setComputing(!r.readline);
        answer(r.answer);
        // Starts as true so that the expectation of false also proves that closeFrame ran and
        // returned. The tests that expect a close start from false for the same reason.
        bool closed = true;
        inEventLoop([&] { closed = adaptor.closeFrame(); });
        EXPECT_FALSE(closed);
        ASSERT_NE(adaptor.window, nullptr);
        ASSERT_EQ(gui::test::messages().size(), 1u);
        const std::string& text = gui::test::messages()[0];
        EXPECT_NE(text.find("middle of a computation"), std::string::npos) << text;
        // Compares two truth values, so the text must mention readline() in the readline row and
        // must not mention it in the computing rows.
        EXPECT_EQ(text.find("readline()") != std::string::npos, r.readline) << text;
        // Interrupting ends the computing state; going on keeps it.
        EXPECT_EQ(window->computing(), !r.readline && r.answer != 2);
        // Both states are put back to idle, since the same window serves the next row and is then
        // torn down by the fixture.
        window->setComputing(false);
        window->document()->waitingForReadline = false;
    }
}

TEST_F(WindowCloseTest, AfterTheKernelsStopTheModifiedWorksheetIsAskedAboutOnceAfterTheHandler) {
    // Setting the flag by hand puts the worksheet in the state after the kernels' stop. The close
    // is then triggered by the next user action, here the typing, and not by the flag itself.
    window->document()->stopped = true;
    type("y");
    // The handler returned with the window alive and its edit kept; the close waits.
    ASSERT_NE(adaptor.window, nullptr);
    EXPECT_TRUE(window->closing().closePending());
    EXPECT_TRUE(window->document()->modified);
    EXPECT_TRUE(gui::test::messages().empty());
    type("z");   // a second action does not post a second close
    // Queued before the loop runs, because the question appears only when the posted close is
    // carried out. The check on stepsLeft at the end proves that this answer was used.
    answer(3);
    // The posted close runs from the event loop, before the loop's end.
    inEventLoop([] {});
    EXPECT_EQ(adaptor.window, nullptr) << "closed";
    // Two keys were typed after the stop, so a count of one shows that the pending close kept the
    // second key from posting another.
    EXPECT_EQ(adaptor.closeCalls, 1);
    EXPECT_EQ(gui::test::messages().size(), 1u);
    EXPECT_EQ(gui::test::stepsLeft(), 0u);
    window = nullptr;
}

// ---- keys and clicks ------------------------------------------------------------------------------

class WindowEventTest : public WorksheetWindowFixture {
public:
    // The fixture's own SetUp has to come first, because reopen works on the window it has opened.
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        reopen(textAndGroup());
    }
    // A text paragraph "abcd" and a group with the input "efgh".
    static std::unique_ptr<WorksheetDocument> textAndGroup() {
        auto document = worksheetOf({"efgh"});
        auto* paragraph = new ParagraphElement(0, nullptr);
        paragraph->insertChild(new TextElement(-1, "abcd"), nullptr, kInsertAfter);
        // Inserted before the existing group, so the paragraph is child 0 of the root and the
        // group is child 1. The rows below depend on this order when they call textOf(0) and
        // inputOf(1).
        document->root()->insertChild(paragraph, document->root()->firstChild(), kInsertBefore);
        return document;
    }
    Element* root() { return window->document()->root(); }
    InputTextElement* inputOf(int group) { return firstInput(root()->childAt(group)); }
    // Gives null when the first child is not a TextElement. The index counts all children of the
    // root, paragraphs and groups alike.
    TextElement* textOf(int paragraph) { return dynamic_cast<TextElement*>(root()->childAt(paragraph)->firstChild()); }
    // The texts of the root's paragraphs and groups, each followed by a blank.
    std::string texts() {
        std::string out;
        for (int i = 0; i < root()->childCount(); ++i) {
            Element* c = root()->childAt(i);
            // A group is represented by its first input alone, so its outputs do not show up in
            // the result. The starting worksheet gives "abcd efgh ". A test that cares about an
            // output has to look at the group's children itself.
            if (InputTextElement* in = firstInput(c)) out += std::string(in->text()) + " ";
            else if (auto* t = dynamic_cast<TextElement*>(c->firstChild()))
                out += std::string(t->text(), static_cast<std::size_t>(t->textLength())) + " ";
        }
        return out;
    }
    // The window point at the input's offset.
    Point pointAt(InputTextElement* in, int offset) {
        // The caret's rectangle depends on the layout, so the layout is brought up to date before
        // the position is set and the rectangle read. The caret is left at the given offset; a
        // test of where a click puts it must move it away first.
        window->relayoutAll();
        window->caret()->setPosition(in, offset);
        window->caret()->invalidate();
        const ElementRect r = window->caret()->rectangle();
        ElementPoint w;
        // Half the caret's height is added so that the point lies in the middle of the line and
        // not on the border with the line above.
        window->view()->geometry().documentToWindowXY(r.x, r.y + r.height / 2, w);
        return Point(w.x, w.y);
    }
    void click(Point p, int clicks) {
        // Press and release share one point, so no drag starts between them. A double click is
        // sent as a single press and release carrying a count of 2.
        window->mouseButtonDown(MouseEvent(p, clicks, MOUSE_LEFT, 0));
        window->mouseButtonUp(MouseEvent(p, clicks, MOUSE_LEFT, 0));
    }
};

TEST_F(WindowEventTest, SynthesizedEvents) {
    struct Row {
        const char* name;
        // The functions capture nothing and get the fixture as an argument. Because they reach its
        // helpers through a WindowEventTest reference, those helpers have to be public: protected
        // access from the derived test class would not be allowed that way.
        std::function<void(WindowEventTest&)> act;
        std::function<void(WindowEventTest&)> check;
    } rows[] = {
        {"Shift+Left twice marks two characters",
         [](WindowEventTest& t) {
             t.window->caret()->setPosition(t.textOf(0), 4);
             t.key(KEY_LEFT | KEY_SHIFT);
             t.key(KEY_LEFT | KEY_SHIFT);
         },
         [](WindowEventTest& t) {
             EXPECT_NE(t.root()->mark, 0);
             // The anchor stays where the selection began, at 4, while the caret goes from 4 to 3
             // to 2. The selection therefore covers "cd".
             EXPECT_EQ(t.window->selection()->anchor.offset(), 4);
             EXPECT_EQ(t.window->caret()->offset(), 2);
             EXPECT_EQ(t.window->caret()->hideCount() > 0, true) << "the marked selection hides the caret";
         }},
        {"then Left collapses the selection to its start",
         [](WindowEventTest& t) {
             t.window->caret()->setPosition(t.textOf(0), 4);
             t.key(KEY_LEFT | KEY_SHIFT);
             t.key(KEY_LEFT | KEY_SHIFT);
             t.key(KEY_LEFT);
         },
         [](WindowEventTest& t) {
             EXPECT_EQ(t.root()->mark, 0);
             EXPECT_EQ(t.window->caret()->element(), t.textOf(0));
             // The caret was already at 2, the left end of the selection. Left with a selection
             // only drops the marks, so the offset stays 2 and does not become 1.
             EXPECT_EQ(t.window->caret()->offset(), 2);
             // The marks hid the caret, so dropping them must undo each hide. A count left above
             // zero would keep the caret invisible.
             EXPECT_EQ(t.window->caret()->hideCount(), 0);
         }},
        {"Backspace at the start of the group's first paragraph beeps and stays",
         [](WindowEventTest& t) {
             t.window->caret()->setPosition(t.inputOf(1), 0);
             t.key(KEY_BACKSPACE);
         },
         [](WindowEventTest& t) {
             EXPECT_GT(gui::test::beepCount(), 0);
             EXPECT_EQ(t.window->caret()->element(), t.inputOf(1));
             EXPECT_EQ(t.window->caret()->offset(), 0);
             EXPECT_EQ(t.texts(), "abcd efgh ");
         }},
        {"Ctrl+Return splits",
         [](WindowEventTest& t) {
             t.window->caret()->setPosition(t.textOf(0), 2);
             t.key(KEY_RETURN | KEY_MOD1);
         },
         [](WindowEventTest& t) { EXPECT_EQ(t.texts(), "ab cd efgh "); }},
        {"Return in an output is the group's Enter: no line break, no paragraph",
         [](WindowEventTest& t) {
             auto* out = new ParagraphElement(11, nullptr);
             out->setOutput(true);
             out->insertChild(new TextElement(-1, "x := 1"), nullptr, kInsertAfter);
             // A null reference with kInsertAfter appends, so the output becomes child 1 of the
             // group, behind the input. The check below reads it back at that index.
             t.root()->childAt(1)->insertChild(out, nullptr, kInsertAfter);
             t.window->relayoutAll();
             t.window->caret()->setPosition(out->firstChild(), 2);
             t.key(KEY_RETURN);
         },
         [](WindowEventTest& t) {
             Element* group = t.root()->childAt(1);
             ASSERT_EQ(group->childCount(), 2);
             Element* out = group->childAt(1);
             ASSERT_EQ(out->childCount(), 1);
             auto* run = dynamic_cast<TextElement*>(out->firstChild());
             ASSERT_NE(run, nullptr);
             EXPECT_EQ(std::string(run->text(), static_cast<std::size_t>(run->textLength())), "x := 1");
             // texts() leaves outputs out, so this shows that Return added no paragraph or group
             // to the root. The output's own text is checked just above.
             EXPECT_EQ(t.texts(), "abcd efgh ");
         }},
        {"a double click selects the element",
         [](WindowEventTest& t) { t.click(t.pointAt(t.inputOf(1), 1), 2); },
         [](WindowEventTest& t) {
             EXPECT_NE(t.root()->mark, 0);
             EXPECT_NE(t.inputOf(1)->mark, 0);
             EXPECT_EQ(t.textOf(0)->mark, 0);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from a new worksheet, so marks, caret and edits of one row cannot reach
        // the next.
        reopen(textAndGroup());
        gui::test::clearRecords();
        r.act(*this);
        r.check(*this);
        // Each action must close the undo groups it opens, including one that is refused like the
        // Backspace. An open group would swallow the edits that follow it.
        EXPECT_EQ(window->document()->undoHistory()->nesting(), 0);
    }
}

// ---- a worksheet taller than 16-bit coordinates ---------------------------------------------------

class LongWorksheetTest : public WindowEventTest {
public:
    // Enough one-line groups that the document is more than twice 32,767 pixels tall.
    static constexpr int kGroups = 6000;
    void SetUp() override {
        WindowEventTest::SetUp();
        texts_ = reopenWithGroups(kGroups);
        // Guards the premise of the whole class. With 6000 groups the average height must be above
        // about 10.9 pixels; with a flatter layout the tests would pass without going past 16-bit
        // coordinates.
        ASSERT_GT(window->view()->geometry().documentExtent().height, 65535);
    }
    // The index of every group whose input differs from what it was built with.
    std::vector<int> changedGroups() {
        std::vector<int> out;
        for (int i = 0; i < root()->childCount(); ++i) {
            InputTextElement* in = inputOf(i);
            // Groups beyond the original count are expected to be empty, and a child without an
            // input counts as changed. A split that moves text into a new group therefore shows up
            // in the list.
            std::string expected = i < kGroups ? texts_[static_cast<std::size_t>(i)] : std::string();
            if (!in || in->text() != expected) out.push_back(i);
        }
        return out;
    }
    std::vector<std::string> texts_;
};

TEST_F(LongWorksheetTest, ClicksAndTypingNearTheEndReachTheClickedInputAndTheViewStays) {
    key(KEY_END | KEY_MOD1);   // to the end of the worksheet
    // scrollY gets more negative as the view moves down. Below -65235 the top of the window is far
    // beyond what 16 bits can hold, so the clicks that follow use large document coordinates with
    // small window ones.
    ASSERT_LT(window->scrollY, -65535 + 300);
    struct Row {
        const char* name;
        int group;   // from the end
    } rows[] = {
        {"the last input", 1},
        {"an input higher up, still on screen", 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Counted back from the end: 6000 - 1 is index 5999, the last group, and 6000 - 8 is 5992.
        const int group = kGroups - r.group;
        const int32_t scrolled = window->scrollY;
        Point p = pointAt(inputOf(group), 2);
        window->caret()->setPosition(inputOf(0), 0);   // the click, not pointAt, places the caret
        click(p, 1);
        EXPECT_EQ(window->caret()->element(), inputOf(group));
        type("x");
        EXPECT_EQ(changedGroups(), std::vector<int>{group});
        // insert changes texts_ in place, so the expected text now includes the "x". This has to
        // come after the changedGroups check, and it keeps the second row from reporting group
        // 5999 again besides its own 5992.
        EXPECT_EQ(std::string(inputOf(group)->text()), texts_[static_cast<std::size_t>(group)].insert(2, "x"));
        EXPECT_EQ(window->scrollY, scrolled) << "the caret was on screen: the view stays";
    }
}

TEST_F(LongWorksheetTest, TheViewFollowsTheCaretPastTheWindowsBottomEdge) {
    // Group 3000 on the window's last row, the caret in its input; Down three times and a key.
    InputTextElement* start = inputOf(3000);
    window->caret()->setPosition(start, 0);
    window->caret()->invalidate();
    const ElementRect r = window->caret()->rectangle();
    window->scrollTo(ElementPoint{0, r.bottom()}, true);
    // The caret starts on the last visible row, so each Down goes to a line below the window's
    // edge and the view has to follow.
    for (int i = 0; i < 3; ++i) key(KEY_DOWN);
    type("z");
    InputTextElement* now = input();
    ASSERT_NE(now, nullptr);
    // The caret began at offset 0 and Down keeps it at the line's start, so the typed key must be
    // the first character of the input it reached.
    EXPECT_EQ(std::string(now->text()).front(), 'z');
    EXPECT_NE(now, start);
    window->caret()->invalidate();
    const ElementRect at = window->caret()->rectangle();
    ElementPoint w;
    window->view()->geometry().documentToWindowXY(at.x, at.y, w);
    EXPECT_GE(w.y, 0);
    // Both edges are checked in window coordinates: the top must not be above 0 and the bottom not
    // past the canvas height, so a caret that is half cut off fails too.
    EXPECT_LE(w.y + at.height, window->canvasSize().height) << "the caret is below the window";
}

// ---- drag and drop ----------------------------------------------------------------------------------

class WindowDragTest : public WindowEventTest {
public:
    void SetUp() override {
        WindowEventTest::SetUp();
        registerWorksheetReaders();   // the drag data is read back as worksheet records
        reopen(worksheetOf({"abcd", "efgh"}));
    }
    void TearDown() override {
        // The drag record and the injected error are static and outlive the test. They are cleared
        // before the fixture closes its windows, so the record does not keep pointers to windows
        // that are gone and the next test starts without an error set.
        KWindowTransfer::DragRecord& drag = KWindowTransfer::dragRecord();
        drag.fragment.reset();
        drag.source = drag.target = nullptr;
        KWindowTransfer::injectedDropError = 0;
        WindowEventTest::TearDown();
    }
    // Marks the source window's group, copies it for a drag and reads it back into the drag
    // record, as a press on the selection does.
    void dragGroup(KWorksheetWindow* source, int group) {
        Element* r = source->document()->root();
        Element* g = r->childAt(group);
        // The marks are set directly instead of by mouse events. The group's whole subtree gets 1
        // and the root gets 2; a nonzero mark on the root is what the tests above read as a
        // selection being present.
        markSubtree(*g, 1);
        r->mark = 2;
        // A failed ASSERT leaves this helper only, and the calling test continues. The failure is
        // still recorded, so it is the first one to look at when a drop then goes wrong.
        ASSERT_TRUE(source->transfer().copy(false, false, true));
        KWindowTransfer::DragRecord& drag = KWindowTransfer::dragRecord();
        drag.fragment = transferFragment(WorksheetFragment::SOURCE_DRAG);
        ASSERT_NE(drag.fragment, nullptr);
        drag.source = source;
    }
    // A window point inside the last group of the window's worksheet, past its input's text
    // (a drop inside the text would split the input there).
    static Point insideLastGroup(KWorksheetWindow* w) {
        w->relayoutAll();
        Element* last = w->document()->root()->lastChild();
        ElementPoint o = absoluteOrigin(*last);
        ElementPoint p;
        // 300 pixels to the right is past the short texts used here, and 4 pixels down is still in
        // the group's first line.
        w->view()->geometry().documentToWindowXY(o.x + 300, o.y + 4, p);
        return Point(p.x, p.y);
    }
};

TEST_F(WindowDragTest, DroppingTheSelectionOntoItselfIsRefused) {
    dragGroup(window, 0);
    window->relayoutAll();
    ElementPoint o = absoluteOrigin(*root()->childAt(0));
    ElementPoint p;
    window->view()->geometry().documentToWindowXY(o.x + 20, o.y + 4, p);
    EXPECT_FALSE(window->queryDrop(MouseEvent(Point(p.x, p.y), 1, MOUSE_LEFT, 0)));
    // The same drag is accepted over another group, which shows that the refusal above comes from
    // the place and not from the drag data.
    EXPECT_TRUE(window->queryDrop(MouseEvent(insideLastGroup(window), 1, MOUSE_LEFT, 0)));
}

TEST_F(WindowDragTest, AMoveWithinOneWindowUndoesInOneStep) {
    dragGroup(window, 0);
    // With false as second argument the drop is a move: the group appears at the new place and is
    // gone from the old one. Both changes must sit in one undo group, so the single undo below
    // restores the order.
    ASSERT_TRUE(window->transfer().dropAt(insideLastGroup(window), false));
    EXPECT_EQ(groupTexts(root()), "efgh abcd ");
    UndoHistory* history = window->document()->undoHistory();
    EXPECT_EQ(history->nesting(), 0);
    history->undo(window->caret());
    EXPECT_EQ(groupTexts(root()), "abcd efgh ");
}

TEST_F(WindowDragTest, ADraggedGroupLandsAsAGroupBetweenGroupsAndLeavesNothingEmpty) {
    // Three groups; the last is dragged onto a point of another group's input.
    struct Row {
        const char* name;
        int group;      // the group dropped on
        int offset;     // the offset in its input the drop point is at (-1: the prompt, left of the text)
        const char* expected;
    } rows[] = {
        {"before the first input's text", 0, 0, "ijkl abcd efgh "},
        {"on the first input's prompt", 0, -1, "ijkl abcd efgh "},
        {"before the second input's text", 1, 0, "abcd ijkl efgh "},
        {"inside the second input's text, which is split there", 1, 2, "abcd ef ijkl gh "},
        {"behind the first input's text", 0, 4, "abcd ijkl efgh "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(worksheetOf({"abcd", "efgh", "ijkl"}));
        dragGroup(window, 2);
        // An offset of -1 cannot be a caret position, so the point is taken at offset 0 and then
        // moved 10 pixels left onto the prompt.
        Point at = pointAt(inputOf(r.group), std::max(r.offset, 0));
        if (r.offset < 0) at.x -= 10;
        // pointAt left the caret in the target group. It is put back into the dragged group, so
        // the drop has to go by its point and not by the caret.
        window->caret()->setPosition(inputOf(2), 0);
        ASSERT_TRUE(window->transfer().dropAt(at, false));
        EXPECT_EQ(groupTexts(root()), r.expected);
        // Only a drop strictly inside the four letters splits the input. Offset 2 turns "efgh"
        // into "ef" and "gh" around "ijkl", which makes four groups; -1, 0 and 4 leave three.
        const int groups = r.offset > 0 && r.offset < 4 ? 4 : 3;
        ASSERT_EQ(root()->childCount(), groups) << "an empty group is left";
        for (int i = 0; i < groups; ++i) {
            Element* g = root()->childAt(i);
            EXPECT_EQ(g->elementKind(), KIND_GROUP);
            EXPECT_EQ(g->childCount(), 1) << "group " << i << " holds another group's line";
        }
        window->document()->undoHistory()->undo(window->caret());
        EXPECT_EQ(groupTexts(root()), "abcd efgh ijkl ");
        EXPECT_EQ(root()->childCount(), 3);
        KWindowTransfer::dragRecord().fragment.reset();
    }
}

// Groups that have run: each holds its input and the result "=<input>" after it.
std::unique_ptr<WorksheetDocument> ranWorksheetOf(const std::vector<const char*>& texts) {
    auto document = WorksheetWindowFixture::worksheetOf(texts);
    Element* root = document->root();
    for (int i = 0; i < root->childCount(); ++i) {
        Element* group = root->childAt(i);
        auto* result = new ParagraphElement(ParagraphElement::STYLE_LINE_PRINTED, nullptr);
        // The result's text is the input with "=" in front, so "abcd" gets "=abcd". A result that
        // ends up in a different group is then recognized by its text.
        result->insertChild(new TextElement(-1, ("=" + std::string(firstInput(group)->text())).c_str()), nullptr,
                            kInsertAfter);
        result->setOutput(true);
        group->insertChild(result, nullptr, kInsertAfter);
    }
    return document;
}

// Each group of the root as "input=result" (the result texts joined), each followed by a
// blank; "!" marks a group that does not start with its input or holds a second one.
std::string ranGroups(Element* root) {
    std::string out;
    for (int i = 0; i < root->childCount(); ++i) {
        Element* group = root->childAt(i);
        std::string one;
        int inputs = 0;
        for (int k = 0; k < group->childCount(); ++k) {
            Element* p = group->childAt(k);
            if (InputTextElement* in = firstInput(p)) {
                // An input anywhere but first in its group gets a "!" in front, and a wrong number
                // of inputs adds one at the end. A group with the inputs "ab" and "cd" reads
                // "ab!cd! ", and a result left alone reads "=abcd! ".
                if (k != 0) one += "!";
                ++inputs;
                one += in->text();
            } else if (auto* t = dynamic_cast<TextElement*>(p->firstChild())) {
                one += std::string(t->text(), static_cast<std::size_t>(t->textLength()));
            }
        }
        if (group->elementKind() != KIND_GROUP || inputs != 1) one += "!";
        out += one + " ";
    }
    return out;
}

TEST_F(WindowDragTest, ADraggedGroupThatRanLandsWholeBehindTheGroupItIsDroppedOnAndUndoAndRedoBothPlaces) {
    // Three groups with their results; the last is dragged onto a point of the first or the
    // second group.
    struct Row {
        const char* name;
        int group;          // the group dropped on
        bool onResult;      // on its result, else behind its input's text
        const char* expected;
    } rows[] = {
        {"on the first group's result", 0, true, "abcd=abcd ijkl=ijkl efgh=efgh "},
        {"behind the first group's input", 0, false, "abcd=abcd ijkl=ijkl efgh=efgh "},
        {"on the second group's result, the last before the dragged one", 1, true, "abcd=abcd efgh=efgh ijkl=ijkl "},
        {"behind the second group's input", 1, false, "abcd=abcd efgh=efgh ijkl=ijkl "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(ranWorksheetOf({"abcd", "efgh", "ijkl"}));
        const std::string before = ranGroups(root());
        dragGroup(window, 2);
        Point at;
        if (r.onResult) {
            window->relayoutAll();
            // ranWorksheetOf puts the result at index 1, behind the input, and the static_cast
            // relies on that.
            auto* result = static_cast<ParagraphElement*>(root()->childAt(r.group)->childAt(1));
            ElementPoint o = absoluteOrigin(*result);
            ElementPoint p;
            window->view()->geometry().documentToWindowXY(o.x + 4, o.y + result->height / 2, p);
            at = Point(p.x, p.y);
        } else {
            // Offset 4 is the end of the four-letter input, and the 2 extra pixels move the point
            // behind the last letter.
            at = pointAt(inputOf(r.group), 4);
            at.x += 2;
        }
        window->caret()->setPosition(inputOf(2), 0);
        ASSERT_TRUE(window->transfer().dropAt(at, false));
        EXPECT_EQ(ranGroups(root()), r.expected);
        EXPECT_EQ(root()->childCount(), 3) << "no group is split or left empty";
        UndoHistory* history = window->document()->undoHistory();
        // The drop removes the group in one place and inserts it in another. One undo and one redo
        // must each carry both changes, or a group would be missing or doubled in between.
        history->undo(window->caret());
        EXPECT_EQ(ranGroups(root()), before) << "one Undo takes the drop back in both places";
        history->redo(window->caret());
        EXPECT_EQ(ranGroups(root()), r.expected) << "and Redo makes it again";
        KWindowTransfer::dragRecord().fragment.reset();
    }
}

TEST_F(WindowDragTest, BetweenTwoWindowsOneUndoRevertsBothAndAnErrorLeavesBothAsBefore) {
    struct Row {
        const char* name;
        int injected;   // 0 none, 1 out of memory, 2 an ordinary error
    } rows[] = {{"a move and its Undo", 0}, {"out of memory while inserting", 1}, {"an error while inserting", 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(worksheetOf({"abcd", "efgh"}));
        KWorksheetWindow* other = openAnother(worksheetOf({"xyz"}));
        dragGroup(window, 0);
        // Set after dragGroup, so the error can only hit the drop and not the copying. The row
        // with 0 also clears it.
        KWindowTransfer::injectedDropError = r.injected;
        // A failed drop is reported on stderr. The output is captured so that the error rows can
        // look for the word "drop" in it.
        testing::internal::CaptureStderr();
        const bool dropped = other->transfer().dropAt(insideLastGroup(other), false);
        const std::string report = testing::internal::GetCapturedStderr();
        UndoHistory* sourceHistory = window->document()->undoHistory();
        UndoHistory* targetHistory = other->document()->undoHistory();
        // Both histories must be back at nesting 0 after a failed drop as well, or later edits in
        // either window would land in a group that never closes.
        EXPECT_EQ(sourceHistory->nesting(), 0);
        EXPECT_EQ(targetHistory->nesting(), 0);
        if (r.injected == 0) {
            ASSERT_TRUE(dropped);
            EXPECT_EQ(groupTexts(root()), "efgh ");
            EXPECT_EQ(groupTexts(other->document()->root()), "xyz abcd ");
            // One Undo in the target takes back the linked group of the source too.
            targetHistory->undo(other->caret());
        } else {
            EXPECT_FALSE(dropped);
            EXPECT_NE(report.find("drop"), std::string::npos) << report;
        }
        // Shared by all rows: after the Undo of a successful move and after an error, both
        // worksheets must read as they did before the drop.
        EXPECT_EQ(groupTexts(root()), "abcd efgh ");
        EXPECT_EQ(groupTexts(other->document()->root()), "xyz ");
        EXPECT_EQ(window->caret()->hideCount(), 0);
        KWindowTransfer::dragRecord().fragment.reset();
    }
}

TEST_F(WindowDragTest, AClosedWindowLeavesNoReferenceInTheDragRecord) {
    KWorksheetWindow* other = openAnother(worksheetOf({"xyz"}));
    dragGroup(other, 0);
    // No mouse moves in this test, so the target is set by hand. Both pointers of the record then
    // refer to the window about to close, and the close has to clear each of them.
    KWindowTransfer::dragRecord().target = other;
    ASSERT_TRUE(closeAnother(other));
    EXPECT_EQ(KWindowTransfer::dragRecord().source, nullptr);
    EXPECT_EQ(KWindowTransfer::dragRecord().target, nullptr);
    EXPECT_EQ(KWindowMouse::dragWindow(), nullptr);
}

}  // namespace

// What the worksheet window shows when an action ends: its back buffer after the pending areas
// are painted equals a paint of the whole window (every change was invalidated), for typing and
// its Undo, the removal of a result and its Undo, Return in an input, the move to the next input
// after a run and a pasted group; a pasted group is an input like its neighbours (same indent,
// an active input).
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetFile.h"
#include "document/tree/Element.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;

class RepaintTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        registerWorksheetReaders();   // the clipboard's fragment is read back as worksheet records
        reopen(worksheetWithResults());
        window->relayoutAll();
        fresh();
    }
    // Four groups, each an input "a<i>:=<i>;" behind the prompt "> " and its result
    // "a<i> := <i>" below.
    static std::unique_ptr<WorksheetDocument> worksheetWithResults() {
        auto document = worksheetOf({"a1:=1;", "a2:=2;", "a3:=3;", "a4:=4;"});
        for (int i = 0; i < document->root()->childCount(); ++i) {
            static_cast<ParagraphElement*>(document->root()->childAt(i)->firstChild())->setPrompt("> ");
            auto* result = new ParagraphElement(kResultStyle, nullptr);
            const std::string text = "a" + std::to_string(i + 1) + " := " + std::to_string(i + 1);
            result->insertChild(new TextElement(-1, text.c_str()), nullptr, kInsertAfter);
            document->root()->childAt(i)->insertChild(result, nullptr, kInsertAfter);
        }
        return document;
    }
    Element* root() { return window->document()->root(); }
    InputTextElement* inputOf(int group) { return firstInput(root()->childAt(group)); }
    void expectScreenCurrent(const char* after) {
        const QImage now = shown();
        EXPECT_TRUE(now == fresh()) << "the screen is stale after " << after;
    }
    void undo() { window->executeAction(EditAction::Undo); }

    static constexpr int kResultStyle = 11;
};

TEST_F(RepaintTest, EveryChangeIsOnScreenWhenTheActionEnds) {
    struct Row {
        const char* name;
        std::function<void(RepaintTest&)> act;
    } rows[] = {
        {"typing in an input",
         [](RepaintTest& t) {
             t.window->caret()->setPosition(t.inputOf(1), 6);
             t.type("xyz");
         }},
        {"Undo of the typing", [](RepaintTest& t) { t.undo(); }},
        {"Delete Paragraph of a result",
         [](RepaintTest& t) {
             Element* result = t.root()->childAt(2)->childAt(1);
             t.window->caret()->setPosition(result->firstChild(), 0);
             t.window->executeAction(EditAction::DeleteParagraph);
         }},
        {"Undo of the removed result", [](RepaintTest& t) { t.undo(); }},
        {"Redo of the removed result", [](RepaintTest& t) { t.window->executeAction(EditAction::Redo); }},
        {"Undo again", [](RepaintTest& t) { t.undo(); }},
        {"a result taken out and a new one put in under held layout, as a reply does",
         [](RepaintTest& t) {
             WorksheetDocument* doc = t.window->document();
             Element* group = t.root()->childAt(0);
             doc->holdLayout();
             group->destroyChild(group->childAt(1));
             doc->releaseLayout();
             t.shown();
             doc->holdLayout();
             auto* result = new ParagraphElement(kResultStyle, nullptr);
             result->insertChild(new TextElement(-1, "a1 := 5"), nullptr, kInsertAfter);
             group->insertChild(result, nullptr, kInsertAfter);
             doc->releaseLayout();
         }},
        {"Return in the middle of an input",
         [](RepaintTest& t) {
             t.window->caret()->setPosition(t.inputOf(0), 3);
             t.key(KEY_RETURN);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.act(*this);
        expectScreenCurrent(r.name);
    }
}

TEST_F(RepaintTest, TheNextInputAfterARunIsDrawn) {
    // The run of the second group ends: the caret moves on to the third input, whose prompt is
    // set again; the window shows the same worksheet as before, the third input included.
    const QImage before = fresh();
    static_cast<ExecutionGroup*>(root()->childAt(1))->advanceToNextInput();
    EXPECT_EQ(window->caret()->element(), inputOf(2));
    // A paragraph left waiting for a layout is not drawn by the program's window.
    EXPECT_EQ(inputOf(2)->parent()->flags & ELEMENT_NEEDS_LAYOUT, 0u) << "the next input waits for a layout";
    EXPECT_TRUE(fresh() == before) << "the next input is not drawn";
    expectScreenCurrent("the move to the next input");
}

TEST_F(RepaintTest, APastedGroupIsAnInputLikeItsNeighboursAndIsOnScreen) {
    // The first group marked and copied, pasted at the start of the third group's input.
    Element* first = root()->childAt(0);
    markSubtree(*first, 1);
    root()->mark = 2;
    ASSERT_TRUE(window->transfer().copy(false, false, false));
    window->clearMarks();
    fresh();
    window->caret()->setPosition(inputOf(2), 0);
    ASSERT_TRUE(window->executeAction(EditAction::Paste));
    expectScreenCurrent("the paste");
    ASSERT_EQ(root()->childCount(), 5);
    InputTextElement* pasted = inputOf(2);
    ASSERT_NE(pasted, nullptr);
    EXPECT_STREQ(pasted->text(), "a1:=1;");
    EXPECT_TRUE(pasted->isActiveInput());
    EXPECT_EQ(absoluteOrigin(*pasted).x, absoluteOrigin(*inputOf(3)).x) << "drawn at another indent";
    EXPECT_EQ(root()->childAt(2)->elementKind(), KIND_GROUP);
    EXPECT_EQ(root()->childAt(2)->parent(), root());
}

}  // namespace

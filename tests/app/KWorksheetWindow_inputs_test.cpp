// Editing at the inputs of a worksheet window through its keys and its command dispatch: Text
// Input (the tool bar's "T" and the Insert menu's entry) and Input Mode on an empty input, where
// the text takes the input's place.
#include <gtest/gtest.h>

// The worksheet streams before Qt, whose emit macro would take their member of that name.
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"

#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/ExecutionGroup.h"
#include "document/tree/CommandId.h"
#include "document/views/WindowView.h"
#include "platform/gui/Clipboard.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "tests/app/worksheet_invariants.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;

class InputCommandTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        registerWorksheetReaders();   // the clipboard's fragment is read back as worksheet records
    }
    Element* root() { return window->document()->root(); }
    std::string outline() { return treeOutline(root()); }
    ExecutionGroup* group(int index) { return dynamic_cast<ExecutionGroup*>(root()->childAt(index)); }
    // A result delivered to the group as the kernel's reply delivers it: typeset math, or one
    // line of text.
    static void giveResult(ExecutionGroup* group, const char* text, bool typeset) {
        InterfaceSettings* settings = interface_default_block();
        const int pretty = settings->prettyprint;
        settings->prettyprint = typeset ? 3 : 0;
        group->output(parse_text(text), kOutputResult);
        settings->prettyprint = pretty;
    }
    // A worksheet of groups with the prompt "> ", each with its result when one is given.
    void reopenWithResults(const std::vector<std::pair<const char*, const char*>>& inputsAndResults,
                           bool typeset = true) {
        std::vector<const char*> inputs;
        for (const auto& [in, out] : inputsAndResults) inputs.push_back(in);
        reopen(worksheetOf(inputs));
        for (int i = 0; i < root()->childCount(); ++i) {
            static_cast<ParagraphElement*>(group(i)->firstChild())->setPrompt("> ");
            if (const char* result = inputsAndResults[static_cast<std::size_t>(i)].second)
                giveResult(group(i), result, typeset);
        }
        window->relayoutAll();
        window->document()->undoHistory()->clear();
    }
    // The window point of a document point.
    Point windowPoint(int x, int y) {
        ElementPoint w;
        window->view()->documentToWindowXY(x, y, w);
        return Point(w.x, w.y);
    }
    // Marks a whole element (a group or a result) as a selection, the caret in it.
    void markWhole(Element* e) {
        window->clearMarks();
        Element* stop = e->firstCaretStop();
        window->caret()->setPosition(stop ? stop : e, 0);
        e->markSubtree(1);
        for (Element* p = e->parent(); p; p = p->parent()) p->mark = 2;
    }
};

TEST_F(InputCommandTest, TextInputOnAnEmptyInputPutsTextInItsPlace) {
    struct Row {
        const char* name;
        std::function<void(InputCommandTest&)> prepare;
        CommandId command;
        const char* before;   // the worksheet before the command
        const char* after;    // and after it, once "ab" is typed
    } rows[] = {
        {"the tool bar's T on the first input of a new worksheet", [](InputCommandTest&) {}, CommandId::TextInput,
         "S[G[P>[I:]] _]", "S[G[P>[T:ab]] _]"},
        {"Input Mode on the first input of a new worksheet", [](InputCommandTest&) {}, CommandId::ToggleInputMode,
         "S[G[P>[I:]] _]", "S[G[P>[T:ab]] _]"},
        {"T on the input a run went on to",
         [](InputCommandTest& t) {
             t.type("1+1;");
             auto* group = static_cast<ExecutionGroup*>(t.root()->firstChild());
             group->advanceToNextInput();
         },
         CommandId::TextInput, "S[G[P>[I:1+1;]] G[P>[I:]] _]", "S[G[P>[I:1+1;]] G[P>[T:ab]] _]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(std::make_unique<WorksheetDocument>(nullptr));
        // The program's idle time lets the empty worksheet's placeholder make the first input.
        window->executeAction(EditAction::Idle);
        r.prepare(*this);
        ASSERT_EQ(outline(), r.before);
        EXPECT_TRUE(window->command(r.command));
        EXPECT_EQ(window->caret()->element()->elementKind(), KIND_TEXT);
        type("ab");
        EXPECT_EQ(outline(), r.after);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        // Undo brings the input back (the typing first, then the command).
        window->executeAction(EditAction::Undo);
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), r.before);
    }
}

// Text Input with the caret inside an input's text: the text goes where the caret stands, before
// the part after the caret; at the input's start before the input, at its end after it.
TEST_F(InputCommandTest, TextInputInsideAnInputStandsAtTheCaret) {
    struct Row {
        const char* name;
        int offset;
        const char* after;
    } rows[] = {
        {"at the start", 0, "S[G[P>[T:ab I:x+y;]]]"},
        {"in the middle", 2, "S[G[P>[I:x+ T:ab I:y;]]]"},
        {"at the end", 4, "S[G[P>[I:x+y; T:ab]]]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(worksheetOf({"x+y;"}));
        static_cast<ParagraphElement*>(root()->firstChild()->firstChild())->setPrompt("> ");
        window->caret()->setPosition(firstInput(root()), r.offset);
        EXPECT_TRUE(window->command(CommandId::TextInput));
        type("ab");
        EXPECT_EQ(outline(), r.after);
    }
}

}  // namespace

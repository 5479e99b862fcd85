// The inputs the window's commands make (not typed by the user): each stands in an input
// paragraph with the prompt of its kind.  The math elements' commands are checked with them
// (MathCommands_test.cpp), the file import with the file (WorksheetFile_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/KWorksheetWindow.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetFile.h"
#include "document/tree/EditAction.h"
#include "platform/gui/Clipboard.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;

// Opens a small worksheet, lets a command make inputs in it, and compares all inputs and their
// prompts as one string. A missing, extra or misplaced input thus fails the same check as a wrong
// prompt.
class MadeInputTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        registerWorksheetReaders();
        // The clipboard is shared by the tests of the process, so it is emptied before and after
        // each one.
        Clipboard::clear();
    }
    void TearDown() override {
        Clipboard::clear();
        WorksheetWindowFixture::TearDown();
    }
    Element* root() { return window->document()->root(); }
    // "name=prompt" for every input paragraph of the worksheet ("-" for none), in order.
    std::string inputPrompts() {
        std::string out;
        collect(root(), out);
        return out;
    }

private:
    static void collect(Element* e, std::string& out) {
        // Doesn't descend into a paragraph. An input counts only as the paragraph's first child
        // and only while it is active, so output and plain text paragraphs add nothing.
        if (auto* p = dynamic_cast<ParagraphElement*>(e)) {
            if (auto* input = dynamic_cast<InputTextElement*>(p->firstChild()); input && input->isActiveInput())
                out += std::string(input->text()) + "=" + (p->prompt() ? p->prompt() : "-") + "|";
            return;
        }
        for (int i = 0; i < e->childCount(); ++i) collect(e->childAt(i), out);
    }
};

TEST_F(MadeInputTest, EveryInputTheProgramMakesHasThePromptOfItsKind) {
    // `make` is a plain function pointer, so its lambdas capture nothing and reach the window
    // through the fixture passed in.
    struct Row {
        const char* name;
        void (*make)(MadeInputTest& t);
        const char* prompts;
    } rows[] = {
        {"Edit > Split Execution Group inside an input",
         [](MadeInputTest& t) {
             // Offset 2 in "abcd" gives "ab" and "cd", which turns two groups into three.
             t.window->caret()->setPosition(firstInput(t.root()->childAt(0)), 2);
             ASSERT_TRUE(t.window->executeAction(EditAction::SplitGroup));
             ASSERT_EQ(t.root()->childCount(), 3);
         },
         "ab=> |cd=> |efgh=> |"},
        {"Paste as Kelvo text: one group per statement",
         [](MadeInputTest& t) {
             // The pasted lines carry prompts of their own. They must end up as the paragraphs'
             // prompts and not as part of the statements.
             ASSERT_TRUE(Clipboard::copyString(String("> p:=1;\n> q:=2;\n")));
             InputTextElement* last = firstInput(t.root()->childAt(1));
             t.window->caret()->setPosition(last, static_cast<int>(std::strlen(last->text())));
             ASSERT_TRUE(t.window->executeAction(EditAction::PasteAsKelvo));
         },
         "abcd=> |efgh=> |p:=1;=> |q:=2;=> |"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new worksheet for each row, since the commands change the one they run on.
        reopen(worksheetOf({"abcd", "efgh"}, nullptr));
        // The existing inputs get their prompts by hand, so every input in the result is expected
        // to show "> ", whether it was there before or has been made by the command.
        for (int i = 0; i < root()->childCount(); ++i)
            static_cast<ParagraphElement*>(root()->childAt(i)->firstChild())->setPrompt("> ");
        r.make(*this);
        window->relayoutAll();
        EXPECT_EQ(inputPrompts(), r.prompts);
    }
}

}  // namespace

// The worksheet window as a desktop program: the prompt of the inputs the program makes, the
// wheel (scrolling by lines, zooming with Ctrl) and Page Up/Down scrolling a page with the caret.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/KScrollBar.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/styles/KViewOptions.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using worksheet_window_test::WorksheetWindowFixture;

// Drives an open worksheet window through idle time, insert commands, wheel events and page keys,
// then reads back the prompts, scroll offset, zoom item and caret. scrollY is 0 at the top and
// goes negative further down, so the scroll bar's thumb position times its scale is compared with
// -scrollY. The rows of a test share one window, so each case starts from the state the one before
// it left and their order matters.
class DesktopTest : public WorksheetWindowFixture {
protected:
    int zoomCommand() const {
        KViewOptions options;
        window->viewSettings().getViewOptions(options);
        return options.zoomCommand;
    }
    void wheel(int turn, uint16_t modifiers = 0) { window->mouseWheel(WheelEvent(Point(10, 10), 0, turn, 3, modifiers)); }
};

TEST_F(DesktopTest, TheInputsTheProgramMakesHaveTheSessionsPrompt) {
    // The prompts of the worksheet's inputs, in order.
    auto prompts = [this] {
        std::vector<std::string> out;
        // Walks the tree with an explicit stack instead of recursion.
        std::vector<Element*> todo{window->document()->root()};
        while (!todo.empty()) {
            Element* e = todo.back();
            todo.pop_back();
            if (dynamic_cast<InputTextElement*>(e)) {
                auto* paragraph = dynamic_cast<ParagraphElement*>(e->parent());
                // An input with no paragraph as parent, or with a null prompt, counts as an empty
                // string, which then fails the comparison with "> ".
                out.push_back(paragraph && paragraph->prompt() ? paragraph->prompt() : "");
            }
            // Children are pushed last to first so that they are popped in document order. A null
            // element starts the index at -1 and pushes nothing.
            for (int i = e ? e->childCount() - 1 : -1; i >= 0; --i) todo.push_back(e->childAt(i));
        }
        return out;
    };
    struct Row {
        const char* name;
        std::function<void(KWorksheetWindow*)> make;
    } rows[] = {
        // The program's idle time lets the empty worksheet's placeholder make the first input.
        {"the first input of a new worksheet", [](KWorksheetWindow* w) { w->executeAction(EditAction::Idle); }},
        {"Insert > Execution Group > After Cursor",
         [](KWorksheetWindow* w) { ASSERT_TRUE(w->command(CommandId::InsertGroupAfterCaret)); }},
        {"Insert > Execution Group > Before Cursor",
         [](KWorksheetWindow* w) { ASSERT_TRUE(w->command(CommandId::InsertGroupBeforeCaret)); }},
    };
    std::size_t inputs = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // An ASSERT inside the lambda leaves only the lambda, so the count below is still checked
        // after a failed command.
        r.make(window);
        const std::vector<std::string> now = prompts();
        // The inputs add up over the rows: 1, then 2, then 3.
        EXPECT_EQ(now.size(), inputs + 1) << "one input more";
        inputs = now.size();
        for (const std::string& p : now) EXPECT_EQ(p, "> ");
    }
}

TEST_F(DesktopTest, TheWheelScrollsByLinesAndCtrlWheelZoomsByZoomFactorSteps) {
    std::vector<const char*> texts(200, "x := 1;");
    reopen(worksheetOf(texts));
    ASSERT_TRUE(window->isVerticalBarShown());
    wheel(-120);
    // One notch of 120 moves three line steps; turning towards the user is negative, as is
    // scrolling down.
    EXPECT_EQ(window->scrollY, -3 * window->vLineStep);
    EXPECT_EQ(window->verticalBar().getThumbPos() * window->verticalBar().scale, -window->scrollY);
    wheel(120);
    EXPECT_EQ(window->scrollY, 0);
    EXPECT_EQ(zoomCommand(), itemOf(CommandId::Zoom100)) << "the plain wheel does not zoom";
    struct Row {
        const char* name;
        int turn;
        int zoom;
    } rows[] = {
        {"away from the user: larger", 120, itemOf(CommandId::Zoom100) + 1},
        {"two notches back", -240, itemOf(CommandId::Zoom100) - 1},
        {"half a notch does nothing yet", -60, itemOf(CommandId::Zoom100) - 1},
        {"the other half completes it", -60, itemOf(CommandId::ZoomFirst)},
        {"50 % is the smallest", -120, itemOf(CommandId::ZoomFirst)},
    };
    // With Z for the 100 % item, the turns give Z + 1, then Z - 1 after two notches, still Z - 1
    // after the first -60, and the smallest zoom once the second -60 makes up a full notch.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int32_t before = window->scrollY;
        wheel(r.turn, KEY_MOD1);
        EXPECT_EQ(zoomCommand(), r.zoom);
        EXPECT_EQ(window->scrollY, before) << "Ctrl+wheel does not scroll";
    }
}

// The view moves by a page; keeping the caret's line in view may take back less than a line.
TEST_F(DesktopTest, PageDownAndUpScrollAPageAndTakeTheCaretAlong) {
    std::vector<const char*> texts(200, "x := 1;");
    reopen(worksheetOf(texts));
    const long page = window->canvasSize().height;
    const int line = 16;
    Element* first = window->caret()->element();
    key(KEY_PAGEDOWN);
    EXPECT_NEAR(window->scrollY, -page, line);
    EXPECT_NE(window->caret()->element(), first) << "the caret went along";
    key(KEY_PAGEDOWN);
    // The allowance doubles because each page may lose up to a line.
    EXPECT_NEAR(window->scrollY, -2 * page, 2 * line);
    EXPECT_EQ(window->verticalBar().getThumbPos() * window->verticalBar().scale, -window->scrollY);
    key(KEY_PAGEUP);
    key(KEY_PAGEUP);
    // Two pages up must end exactly at the top, so no tolerance is given here.
    EXPECT_EQ(window->scrollY, 0);
    EXPECT_EQ(window->caret()->element(), first);
}

}  // namespace

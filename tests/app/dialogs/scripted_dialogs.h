#pragma once
// What the dialog tests share: the steps of the GUI layer's test script (a click, a text typed
// into a field, an entry chosen in a list, a message box answered) and a fixture that runs the
// dialogs from the program's resources with their messages shown as the running program shows
// them (error boxes, which the test mode records and answers from the script).  Every step of
// the script must be used, and no failure left, when a test ends.
#include <gtest/gtest.h>

#include <string>

#include "app/program_resources.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/gui_test.h"
#include "util/messages.h"

namespace scripted {

using gui::test::Step;

inline Step click(const char* control, int id) {
    Step s;
    s.kind = Step::ClickButton;
    s.control = control;
    s.id = id;
    return s;
}
inline Step type(int id, const std::string& text, const char* control = "Edit") {
    Step s;
    s.kind = Step::SetEditText;
    s.control = control;
    s.id = id;
    s.text = text;
    return s;
}
inline Step select(const char* control, int id, const char* entry) {
    Step s;
    s.kind = Step::SelectEntry;
    s.control = control;
    s.id = id;
    s.text = entry;
    return s;
}
inline Step answer() {
    Step s;
    s.kind = Step::AnswerBox;
    s.answer = 1;
    return s;
}
inline Step cancel() { return click("CancelButton", 1); }

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::ensureApplication();
        ASSERT_TRUE(loadProgramResources());
        MessageGuiHooks hooks;
        hooks.errorBox = [](void*, int style, const char* text) { ErrorBox(nullptr, style, text).execute(); };
        hooks.isRunning = [] { return true; };
        messages_set_gui_hooks(hooks);
        gui::test::activate();
        gui::test::clearRecords();
        gui::test::takeFailures();
    }
    void TearDown() override {
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_TRUE(gui::test::takeFailures().empty());
        gui::test::setScript({});
        gui::test::deactivate();
        messages_clear_gui_hooks();
    }
};

}  // namespace scripted

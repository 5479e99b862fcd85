// Dialogs from resources driven by the test script, message boxes and their answers, the
// resource reader's errors, exceptions inside modal runs.
#include "platform/gui/Dialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "platform/gui/gui_test.h"
#include "platform/gui/line_words.h"
#include "tests/support/build_paths.h"

namespace {

using gui::test::Step;

// For a message box step, expect holds the text the box has to show. A box with another text gets
// no answer: it ends with 0 and a failure is recorded.
Step answer(int a, const std::string& expect = "") {
    Step s;
    s.kind = Step::AnswerBox;
    s.answer = a;
    s.expect = expect;
    return s;
}
// The step carries no class name because its kind already means an edit. Id 1 therefore reaches
// Edit 1, although the name dialog also has a label, a group and buttons with id 1.
Step type(int id, const std::string& text) {
    Step s;
    s.kind = Step::SetEditText;
    s.id = id;
    s.text = text;
    return s;
}
// Class and id are needed together, since ids are unique only within a class: dialog 8000 has an
// OKButton 1, a CancelButton 1 and a PushButton 1. Here expect is compared with the title of the
// open dialog, not with a message.
Step click(const std::string& cls, int id, const std::string& expectTitle = "") {
    Step s;
    s.kind = Step::ClickButton;
    s.control = cls;
    s.id = id;
    s.expect = expectTitle;
    return s;
}

// Script, recorded messages and failures are reached through free functions and outlive a single
// test, so each test starts by resetting all three.
class DialogTest : public ::testing::Test {
protected:
    // The resources are loaded once for the suite, and the tests only look them up by dialog id.
    // The reader's own message is printed when loading fails.
    static void SetUpTestSuite() {
        std::ifstream in(std::string(build_paths::test_data()) + "/platform/gui/test_resources.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        std::string error;
        ASSERT_TRUE(gui::loadResources(ss.str(), &error)) << error;
    }
    void SetUp() override {
        gui::test::clearRecords();
        gui::test::setScript({});
        // Taking the failures also empties the list. The result is dropped here so that leftovers
        // of an earlier test are not counted in this one.
        gui::test::takeFailures();
    }
    void TearDown() override {
        // A step left over means that a dialog or box closed sooner than the script planned.
        // Recorded failures are not looked at here, so a test that cares about them has to take
        // them itself.
        EXPECT_EQ(gui::test::stepsLeft(), 0u) << "script steps left over";
    }
};

// The name dialog of the program: OK refuses an empty name with a message box.
class NameDialog : public ModalDialog {
public:
    // The base class is built first, then the controls in the order they are declared. That order
    // matters: each control looks up its class and id in the dialog's resource and throws if they
    // are not there.
    NameDialog()
        : ModalDialog(nullptr, ResId(8000)), label(this, ResId(1)), edit(this, ResId(1)), group(this, ResId(1)),
          bold(this, ResId(1)), italic(this, ResId(2)), ok(this, ResId(1)), cancel(this, ResId(1)) {
        // This handler takes the place of the default, which would end the dialog with 1 at once.
        // Returning without endDialog keeps the dialog open; the return value 0 does not close it.
        // Cancel gets no handler and keeps its default result 0.
        ok.setClickHdl(Link([this](void*) {
            if (edit.getText().isEmpty()) {
                // The box runs modally inside the click handler, so it takes the next script step
                // itself before the dialog gets another one.
                ErrorBox(nullptr, WB_ERRORBOX_STYLE, "Please enter a name.").execute();
                return 0L;
            }
            endDialog(1);
            return 0L;
        }));
    }
    FixedText label;
    Edit edit;
    GroupBox group;
    CheckBox bold;
    TriStateBox italic;
    OKButton ok;
    CancelButton cancel;
};

TEST_F(DialogTest, ScriptTypesIntoTheEditAndClicksOk) {
    gui::test::setScript({type(1, "Caf\xE9"), click("OKButton", 1, "Name Dialog")});
    NameDialog d;
    // getText gives the text as the resource writes it, with the tilde. Only the Qt widget shows
    // the converted form with an ampersand.
    EXPECT_EQ(d.label.getText(), String("~Name:"));
    EXPECT_EQ(d.group.getText(), String("Na~me"));
    EXPECT_NE(d.execute(), 0);
    EXPECT_EQ(d.edit.getText(), String("Caf\xE9"));
    EXPECT_TRUE(gui::test::takeFailures().empty());
}

// A label's mnemonic is Qt's: the label leads to the control after it (without a buddy Qt
// shows the "&" as it is, "&Name:").
TEST_F(DialogTest, ALabelsMnemonicLeadsToTheControlAfterIt) {
    NameDialog d;
    // The Qt widgets are named by class and id, joined with a colon. They exist as soon as the
    // dialog is constructed, so no execute is needed here.
    auto* label = d.peer()->findChild<QLabel*>("FixedText:1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString("&Name:"));
    EXPECT_EQ(label->buddy(), d.peer()->findChild<QLineEdit*>("Edit:1"));
}

// Each kind of box shows its own icon; an information box (OK, OK default, the error box's
// style bits) shows the information icon, not the error one.
TEST_F(DialogTest, EachKindOfBoxShowsItsIcon) {
    EXPECT_EQ(InfoBox(nullptr, "About").icon(), MessIcon::Information);
    EXPECT_EQ(ErrorBox(nullptr, WB_ERRORBOX_STYLE, "Failed").icon(), MessIcon::Error);
    EXPECT_EQ(QueryBox(nullptr, WB_QUERY_YNC, "Save?").icon(), MessIcon::Question);
    // The style decides here, not the class: a QueryBox with only OK and Cancel gets the
    // information icon, while the one with yes, no and cancel above gets the question mark.
    EXPECT_EQ(QueryBox(nullptr, WB_OK | WB_OK_CANCEL, "Go on?").icon(), MessIcon::Information);
}

// The first click finds the edit empty and opens the error box, which uses up the answer step. The
// dialog is still running, so the script goes on to type "x" and click again, and this time the
// handler ends it with 1. Just one message is recorded.
TEST_F(DialogTest, RefusingOkHandlerShowsABoxThenTheScriptFillsTheEdit) {
    gui::test::setScript({click("OKButton", 1), answer(RET_OK, "Please enter a name."), type(1, "x"),
                          click("OKButton", 1)});
    NameDialog d;
    EXPECT_EQ(d.execute(), 1);
    ASSERT_EQ(gui::test::messages().size(), 1u);
    EXPECT_EQ(gui::test::messages()[0], "Please enter a name.");
    EXPECT_EQ(d.edit.getText(), String("x"));
    EXPECT_TRUE(gui::test::takeFailures().empty());
}

TEST_F(DialogTest, CancelLeavesZeroAndBoxesAreSet) {
    Step box;
    box.kind = Step::CheckBox;
    box.control = "CheckBox";
    box.id = 1;
    box.state = 1;
    // The same step kind serves both classes; control and id pick the widget. State 2 is the third
    // state, which only the TriStateBox is given here.
    Step tri = box;
    tri.control = "TriStateBox";
    tri.id = 2;
    tri.state = 2;
    gui::test::setScript({box, tri, click("CancelButton", 1)});
    NameDialog d;
    EXPECT_EQ(d.execute(), 0);
    // Cancel changes the result only. What was set in the controls before it stays readable after
    // execute.
    EXPECT_TRUE(d.bold.isChecked());
    EXPECT_EQ(d.italic.getState(), 2);
}

// The typing step succeeds, then the script is empty while the dialog is still open. Instead of
// waiting for a user, execute closes the dialog with 0 and records one failure that names its
// title.
TEST_F(DialogTest, ScriptRunningOutFailsWithTheDialogTitleAtOnce) {
    gui::test::setScript({type(1, "abc")});
    NameDialog d;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(d.execute(), 0);
    EXPECT_LT(t.elapsed(), 5000);
    auto f = gui::test::takeFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("Name Dialog"), std::string::npos) << f[0];
}

// Three ways a step can miss: the wrong dialog title, a box answer while a dialog is open, and a
// control the dialog does not have. Each one closes the dialog with 0 and records exactly one
// failure. The missed step does not stay in the script, or TearDown would complain.
TEST_F(DialogTest, MismatchedStepsAreReported) {
    gui::test::setScript({click("OKButton", 1, "Other Title")});
    NameDialog d;
    EXPECT_EQ(d.execute(), 0);
    auto f = gui::test::takeFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("Other Title"), std::string::npos);

    gui::test::setScript({answer(RET_OK)});
    NameDialog d2;
    EXPECT_EQ(d2.execute(), 0);
    EXPECT_EQ(gui::test::takeFailures().size(), 1u);

    gui::test::setScript({click("PushButton", 99)});
    NameDialog d3;
    EXPECT_EQ(d3.execute(), 0);
    f = gui::test::takeFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("PushButton 99"), std::string::npos);
}

// The exception is thrown while Qt delivers the click, and Qt does not support exceptions passing
// through its event loop. So execute has to end the modal run first and then hand the exception to
// its caller with its type intact.
TEST_F(DialogTest, ExceptionInAHandlerClosesTheDialogAndReachesTheCaller) {
    gui::test::setScript({click("PushButton", 1)});
    ModalDialog d(nullptr, ResId(8000));
    PushButton help(&d, ResId(1));
    // The return type is written out because a body that only throws would otherwise give a lambda
    // returning void.
    help.setClickHdl(Link([](void*) -> long { throw std::runtime_error("help failed"); }));
    EXPECT_THROW(d.execute(), std::runtime_error);
    EXPECT_FALSE(d.isVisible());
}

// No button objects are made on the C++ side. The buttons created from the resource already end
// the dialog, OK with 1 and Cancel with 0.
TEST_F(DialogTest, DefaultButtonsEndWithOneAndZero) {
    gui::test::setScript({click("OKButton", 1)});
    ModalDialog a(nullptr, ResId(8000));
    EXPECT_EQ(a.execute(), 1);
    gui::test::setScript({click("CancelButton", 1)});
    ModalDialog b(nullptr, ResId(8000));
    EXPECT_EQ(b.execute(), 0);
}

// A cancel step closes a modal dialog with 0 as Escape does, after the steps before it, and
// the OK handler never runs.
TEST_F(DialogTest, CancelStepClosesTheDialogWithZero) {
    gui::test::Step cancel;
    cancel.kind = gui::test::Step::CancelDialog;
    gui::test::setScript({type(1, "typed"), cancel});
    NameDialog d;
    // The edit is not empty, so the OK handler would have ended with 1. The 0 thus tells the
    // cancel path from the OK path.
    EXPECT_EQ(d.execute(), 0);
    EXPECT_EQ(d.edit.getText(), String("typed"));
    EXPECT_TRUE(gui::test::messages().empty());
    EXPECT_TRUE(gui::test::takeFailures().empty());
}

// An unknown dialog id fails in the dialog's constructor, an unknown control in the control's.
// Dialog 8001 does have an OKButton 1, so the last line shows that a matching class alone is not
// enough.
TEST_F(DialogTest, MissingResourceOrControlIsAnError) {
    EXPECT_THROW(ModalDialog(nullptr, ResId(4242)), std::runtime_error);
    ModalDialog d(nullptr, ResId(8001));
    EXPECT_THROW(Edit(&d, ResId(1)), std::runtime_error);
    EXPECT_THROW(OKButton(&d, ResId(2)), std::runtime_error);
}

// A program window placed into a dialog sits in its client area like a control, with the
// dialog's size and the controls' geometry in pixels; help texts come from the resource.
TEST_F(DialogTest, WindowsAndControlsArePlacedInTheClientArea) {
    ModalDialog d(nullptr, ResId(8001));
    // The size given here is that of the client area: getOutputSizePixel returns the same 300 by
    // 200, with nothing taken off for a frame.
    d.setPosSizePixel(Point(30, 40), Size(300, 200));
    EXPECT_EQ(d.getOutputSizePixel(), Size(300, 200));

    OKButton ok(&d, ResId(1));
    EXPECT_EQ(ok.getHelpText(), String("Close the dialog"));
    ok.setPosSizePixel(Point(10, 150), Size(80, 24));
    EXPECT_EQ(ok.getPosPixel(), Point(10, 150));
    EXPECT_EQ(ok.getSizePixel(), Size(80, 24));
    ModalDialog named(nullptr, ResId(8000));
    EXPECT_EQ(OKButton(&named, ResId(1)).getHelpText(), String()) << "no help text in the resource";

    Window inside(nullptr, WB_CHILD_PLAIN);
    inside.setBackgroundBrush(Brush(Color::fromRGB8(0, 0, 255)));
    // The window is created without a parent and becomes a child only here. Its peer then hangs
    // under the dialog's and is no longer a top-level window.
    d.insertWindow(inside);
    inside.setPosSizePixel(Point(100, 20), Size(50, 40));
    // Showing a child of a hidden dialog only notes the wish. It becomes visible together with the
    // dialog, without a second call, and disappears with it again.
    inside.show();
    auto* peer = static_cast<QWidget*>(inside.getNativeHandle());
    EXPECT_EQ(peer->parentWidget(), d.peer());
    EXPECT_FALSE(peer->isWindow());
    EXPECT_FALSE(inside.isVisible()) << "hidden with its dialog";
    d.show();
    EXPECT_TRUE(inside.isVisible());
    EXPECT_EQ(peer->geometry(), QRect(100, 20, 50, 40));
    d.show(false);
    EXPECT_FALSE(inside.isVisible());
}

// answer is what the script chooses and result is what execute must return. offered is false when
// the style has no such button; the box then returns 0 and a failure is recorded.
struct BoxCase { const char* name; uint32_t style; int answer; long result; bool offered; };

TEST_F(DialogTest, MessageBoxAnswers) {
    const BoxCase cases[] = {
        {"query yes", WB_QUERY_YNC, RET_YES, 2, true},
        {"query no", WB_QUERY_YNC, RET_NO, 3, true},
        {"query cancel", WB_QUERY_YNC, RET_CANCEL, 0, true},
        {"yes-no yes", WB_QUERY_YN, RET_YES, 2, true},
        {"yes-no no", WB_QUERY_YN, RET_NO, 3, true},
        {"yes-no offers no cancel", WB_QUERY_YN, RET_CANCEL, 0, false},
        {"error ok", WB_ERRORBOX_STYLE, RET_OK, 1, true},
        {"error offers no yes", WB_ERRORBOX_STYLE, RET_YES, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message list grows with each box, so it is cleared per case to keep the count below
        // at 1.
        gui::test::clearRecords();
        gui::test::setScript({answer(c.answer, "Save changes?")});
        // The class stays QueryBox even for the error style, since the buttons on offer depend on
        // the style bits alone.
        EXPECT_EQ(QueryBox(nullptr, c.style, "Save changes?", "Kelvo").execute(), c.result);
        EXPECT_EQ(gui::test::takeFailures().empty(), c.offered);
        ASSERT_EQ(gui::test::messages().size(), 1u);
        // The text is recorded whether or not the answer was on offer.
        EXPECT_EQ(gui::test::messages()[0], "Save changes?");
    }
    gui::test::setScript({answer(RET_OK, "something else")});
    EXPECT_EQ(InfoBox(nullptr, "Caf\xE9").execute(), 0);
    // Messages are recorded as UTF-8: the single byte E9 of the program's text arrives as the two
    // bytes C3 A9.
    EXPECT_EQ(gui::test::messages().back(), "Caf\xC3\xA9");
    EXPECT_EQ(gui::test::takeFailures().size(), 1u);
    EXPECT_EQ(ErrorBox(nullptr, WB_ERRORBOX_STYLE, "unscripted").execute(), 0);  // no step left
    EXPECT_EQ(gui::test::takeFailures().size(), 1u);
}

struct ResCase { const char* name; const char* text; const char* error; };

TEST(Resources, ReaderRejectsFaultyText) {
    const ResCase cases[] = {
        {"missing end", "dialog 1 \"A\" 10 10\n", "line 2: missing end"},
        {"unknown class", "dialog 1 \"A\" 10 10\n  Slider 1 0 0 1 1 \"\"\nend\n", "line 2: unknown control class Slider"},
        {"unterminated text", "dialog 1 \"A 10 10\nend\n", "line 1: unterminated text"},
        {"bad number", "dialog x \"A\" 10 10\nend\n", "line 1: bad number"},
        {"huge number", "dialog 1 \"A\" 99999999999 10\nend\n", "line 1: bad number"},
        {"duplicate control", "dialog 1 \"A\" 10 10\n Edit 1 0 0 1 1 \"\"\n Edit 1 0 0 1 1 \"\"\nend\n", "line 3: duplicate Edit 1"},
        {"missing text", "dialog 1 \"A\" 10 10\n Edit 1 0 0 1 1\nend\n", "line 2: expected"},
        {"help text not quoted", "dialog 1 \"A\" 10 10\n Edit 1 0 0 1 1 \"\" help\nend\n", "line 2: expected"},
        {"two help texts", "dialog 1 \"A\" 10 10\n Edit 1 0 0 1 1 \"\" \"a\" \"b\"\nend\n", "line 2: expected"},
        {"drop-down edit", "dialog 1 \"A\" 10 10\n Edit 1 0 0 1 1 \"\" dropdown\nend\n", "line 2: expected"},
        {"unknown style", "dialog 1 \"A\" 10 10\n ListBox 1 0 0 1 1 \"\" dropup\nend\n", "line 2: expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(gui::loadResources(c.text, &error));
        // rfind with position 0 matches only at the start, so the table fixes the line and the
        // kind of error while the rest of the message may vary.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    std::string error;
    // The accepted counterpart: a comment line is skipped, a backslash lets a quote or a backslash
    // into a title, and the last line needs no newline.
    ASSERT_TRUE(gui::loadResources("# comment\ndialog 77 \"Quote \\\" and \\\\\" 10 10\nend", &error)) << error;
    ASSERT_NE(gui::findDialog(77), nullptr);
    EXPECT_EQ(gui::findDialog(77)->title, String("Quote \" and \\"));
}

// The words of a line: blanks, tabs and carriage returns separate them; a quoted text takes the
// character after each backslash as it is and ends a word before it; a text without its closing
// quote fails the line.
TEST(Resources, LineWordsSplitWordsAndQuotedTexts) {
    struct Case {
        const char* line;
        bool ok;
        std::vector<std::string> words;
        std::vector<bool> quoted;
    };
    // A quote both starts and ends a word without any blank, so a"b c"d gives three words. In the
    // third row the backslash before q is dropped although q needs no escape. In the last row the
    // only later quote is escaped, so the text never closes.
    const Case cases[] = {
        {"  item 1252\t\"Bold\" 5000\r", true, {"item", "1252", "Bold", "5000"}, {false, false, true, false}},
        {"a\"b c\"d", true, {"a", "b c", "d"}, {false, true, false}},
        {"\"\" \"x\\\"y\\\\z\\q\"", true, {"", "x\"y\\zq"}, {true, true}},
        {"\"a long help text of more than fifteen characters\"", true,
         {"a long help text of more than fifteen characters"}, {true}},
        {"", true, {}, {}},
        {"\"open", false, {}, {}},
        {"\"ends in a backslash\\", false, {}, {}},
        {"\"escaped quote\\\"", false, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        std::vector<bool> quoted;
        EXPECT_EQ(gui::splitLineWords(c.line, words, quoted), c.ok) << c.line;
        // After a failed line the contents of both vectors are left open, so a caller must not use
        // them.
        if (!c.ok) continue;
        EXPECT_EQ(words, c.words) << c.line;
        EXPECT_EQ(quoted, c.quoted) << c.line;
    }
}

// Qt reads a single ampersand as the mnemonic mark, so one that belongs to the text has to be
// doubled to show up. The input has one byte per character, and E9 becomes é.
TEST(Mnemonics, TildeBecomesAmpersandAndAmpersandIsDoubled) {
    EXPECT_EQ(gui::mnemonicText("~Undo"), QString("&Undo"));
    EXPECT_EQ(gui::mnemonicText("Cop~y as Kelvo Text"), QString("Cop&y as Kelvo Text"));
    EXPECT_EQ(gui::mnemonicText("P~rinter Setup..."), QString("P&rinter Setup..."));
    EXPECT_EQ(gui::mnemonicText("A & B"), QString("A && B"));
    EXPECT_EQ(gui::mnemonicText("Caf\xE9"), QString::fromUtf8("Café"));
}

}  // namespace

namespace {

// Radio buttons that follow one another form one exclusive group; an edit between two runs
// splits them, and the program may clear a group's choice.
TEST_F(DialogTest, ConsecutiveRadioButtonsFormSeparateGroups) {
    // In this resource buttons 1 and 2 form the first run and 3 and 4 the second. a1 and b2 can be
    // checked together only because the groups are separate.
    ModalDialog dialog(nullptr, ResId(8003));
    RadioButton a1(&dialog, ResId(1)), a2(&dialog, ResId(2)), b1(&dialog, ResId(3)), b2(&dialog, ResId(4));
    a1.check();
    b2.check();
    EXPECT_TRUE(a1.isChecked());
    EXPECT_TRUE(b2.isChecked());
    a2.check();
    EXPECT_FALSE(a1.isChecked());
    EXPECT_TRUE(a2.isChecked());
    EXPECT_TRUE(b2.isChecked());
    // Clicking button 3 moves the choice from b2 to b1 inside the second group and leaves a2
    // alone.
    gui::test::setScript({click("RadioButton", 3), click("OKButton", 1)});
    EXPECT_EQ(dialog.execute(), 1);
    EXPECT_TRUE(b1.isChecked());
    EXPECT_FALSE(b2.isChecked());
    EXPECT_TRUE(a2.isChecked());
    // Qt does not let the checked button of an exclusive group be unchecked directly, so
    // check(false) needs special handling. The group must be exclusive again afterwards, which the
    // last checks prove.
    b1.check(false);
    EXPECT_FALSE(b1.isChecked());
    EXPECT_FALSE(b2.isChecked());
    // Still exclusive after the choice was cleared.
    b1.check();
    b2.check();
    EXPECT_FALSE(b1.isChecked());
}

}  // namespace

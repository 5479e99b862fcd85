// The character, paragraph and style management dialogs on a worksheet window's style set,
// driven by the GUI layer's test script (which answers every modal run and records every
// message box).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/KCharStyleDialog.h"
#include "app/dialogs/KParaStyleDialog.h"
#include "app/dialogs/KStyleManagerDialog.h"
#include "app/program_resources.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/StyleSet.h"
#include "document/styles/StyleSetFile.h"
#include "platform/gui/qt_text.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tests/document/WorksheetTestHost.h"

namespace {

using gui::test::Step;
using worksheet_window_test::WorksheetWindowFixture;
namespace fs = std::filesystem;

// Builds a step aimed at one control, found by its class name and id. The state argument serves
// two kinds of step: the check state for CheckBox and the entry's position for SelectEntry.
// Arguments a caller leaves out stay 0 and the empty text.
Step onControl(Step::Kind kind, const char* control, int id, int state = 0, const char* text = "") {
    Step s;
    s.kind = kind;
    s.control = control;
    s.id = id;
    s.state = state;
    s.text = text;
    return s;
}
Step typeInto(const char* control, int id, const char* text) { return onControl(Step::SetEditText, control, id, 0, text); }
Step click(const char* control, int id = 1) { return onControl(Step::ClickButton, control, id); }
Step check(const char* control, int id, int state) { return onControl(Step::CheckBox, control, id, state); }
// selectAt and selectText make the same kind of step. This one gives a position and leaves the
// text empty; selectText gives the entry's text and passes position 0.
Step selectAt(const char* control, int id, int position) { return onControl(Step::SelectEntry, control, id, position); }
Step selectText(const char* control, int id, const char* text) { return onControl(Step::SelectEntry, control, id, 0, text); }
// Each message box a script expects needs one of these steps. An answer left over fails the test
// in TearDown, just as a leftover step of another kind does.
Step answerOk() {
    Step s;
    s.kind = Step::AnswerBox;
    s.answer = 1;
    return s;
}
Step cancel() {
    Step s;
    s.kind = Step::CancelDialog;
    return s;
}
// Takes 8-bit channels and shifts them into the high byte of the step's 16-bit ones: 9 becomes 9 *
// 256 = 2304 and 128 becomes 32768. The rows of CharUserDefinedColour expect the 8-bit value back
// in the style.
Step chooseColor(int r, int g, int b) {
    Step s;
    s.kind = Step::ChooseColor;
    s.red = uint16_t(r << 8);
    s.green = uint16_t(g << 8);
    s.blue = uint16_t(b << 8);
    return s;
}
Step chooseFile(const std::string& path) {
    Step s;
    s.kind = Step::ChooseFile;
    s.path = path;
    return s;
}

// What the dialog's controls show.
std::string text(const Dialog& d, const char* cls, int id) {
    // qobject_cast gives null for a null widget as well as for a widget of another class, so a
    // missing control falls through both tests to the failure below. That failure is not fatal:
    // the caller goes on with an empty string.
    QWidget* w = d.findControl(cls, id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    ADD_FAILURE() << cls << " " << id << " shows no text";
    return {};
}
// A list box is a plain list or, of the drop-down style, a one-line box whose list drops down.
QListWidget* list(const Dialog& d, int id) { return qobject_cast<QListWidget*>(d.findControl("ListBox", id)); }
// Null when the control is a plain list, and list() is null when it is a drop-down, so the helpers
// below ask for one form and then the other. Both are null for an id without such a control.
QComboBox* dropDown(const Dialog& d, int id) { return qobject_cast<QComboBox*>(d.findControl("ListBox", id)); }
// The selected entry's text, or "(none)" without a selection.
std::string selected(const Dialog& d, int id) {
    if (QComboBox* c = dropDown(d, id)) return c->currentIndex() < 0 ? "(none)" : c->currentText().toStdString();
    QListWidget* l = list(d, id);
    QListWidgetItem* item = l ? l->currentItem() : nullptr;
    // Qt keeps the current item of a list apart from its selection, so an item can be current
    // without being selected. Asking for both makes a cleared selection read as "(none)".
    return item && item->isSelected() ? item->text().toStdString() : "(none)";
}
// Texts in display order. A control that is neither form of list gives an empty vector, since the
// loop condition tests the pointer before it uses it.
std::vector<std::string> entries(const Dialog& d, int id) {
    std::vector<std::string> out;
    if (QComboBox* c = dropDown(d, id)) {
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
        return out;
    }
    QListWidget* l = list(d, id);
    for (int i = 0; l && i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
    return out;
}
// The partly checked state is how a box shows an attribute the style leaves undefined. The control
// must exist, as the cast's result is used unchecked.
Qt::CheckState boxState(const Dialog& d, int id) {
    return qobject_cast<QCheckBox*>(d.findControl("TriStateBox", id))->checkState();
}
bool enabled(const Dialog& d, const char* cls, int id) { return d.findControl(cls, id)->isEnabled(); }
// A click or a selection as the user makes them (the handlers run).
void press(const Dialog& d, int id) { qobject_cast<QAbstractButton*>(d.findControl("PushButton", id))->click(); }
// Setting a combo box's index from code does not send activated(), which Qt keeps for the user's
// own choices, so it is sent by hand. A plain list reports a change of row by itself, which also
// means that choosing its current row again tells the handlers nothing; chooseAgain covers that
// case.
void choose(const Dialog& d, int id, int row) {
    if (QComboBox* c = dropDown(d, id)) {
        c->setCurrentIndex(row);
        emit c->activated(row);
    } else {
        list(d, id)->setCurrentRow(row);
    }
}
// The entry chosen again when it is already selected (a double-click in a plain list; a
// drop-down list reports every choice), else selected.
void chooseAgain(const Dialog& d, int id, int row) {
    if (dropDown(d, id)) return choose(d, id, row);
    QListWidget* l = list(d, id);
    // setCurrentRow on the row that is already current sends no signal, so the repeated choice has
    // to arrive as a double-click.
    if (l->currentRow() == row) emit l->itemDoubleClicked(l->item(row));
    else l->setCurrentRow(row);
}
// Position of the first entry with exactly this text, or -1 when the list has none.
// ManagerRevertWithoutTemplateRestoresBuiltIns relies on the -1 to tell whether a style is listed.
int rowOf(const Dialog& d, int id, const std::string& entry) {
    const std::vector<std::string> all = entries(d, id);
    auto it = std::find(all.begin(), all.end(), entry);
    return it == all.end() ? -1 : int(it - all.begin());
}

// Shared ground for the three dialogs: a worksheet window whose document has a test host, message
// boxes routed to the script, and a scratch folder. A test fills the style set, sets a script,
// then runs a dialog or presses one of its buttons. TearDown demands that the script was used up
// and that the GUI layer reported no failures.
class StyleDialogsTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        // A failed assertion in SetUp keeps the test body from running, but googletest still calls
        // TearDown.
        ASSERT_TRUE(loadProgramResources());
        // Messages go to the GUI layer's boxes, which the script answers and records.
        MessageGuiHooks hooks;
        // Running the box modally is what makes it use up an AnswerBox step and leave its text in
        // messages(). A null text is shown as an empty one.
        hooks.errorBox = [](void*, int style, const char* t) {
            ErrorBox(nullptr, static_cast<uint32_t>(style), String(t ? t : "")).execute();
        };
        hooks.isRunning = [] { return true; };
        messages_set_gui_hooks(hooks);
        // Drains what an earlier test in the same process left behind. TearDown compares the
        // failures with an empty list, and tests compare messages() with exact lists, so old
        // entries would count against this test.
        gui::test::takeFailures();
        gui::test::clearRecords();
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process reuse the same path one after the other, which works
        // because TearDown removes it.
        folder_ = fs::temp_directory_path() / ("kelvo-style-dialogs-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // The worksheets' template path lives in the window's document's host.
        window->document()->setHost(&worksheets_);
    }
    void TearDown() override {
        // A dialog that closed early or a message that did not appear shows up here as an unused
        // step, so a script must hold exactly the steps its run needs.
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
        // The error_code overload reports trouble instead of throwing, so a folder that cannot be
        // removed does not fail the test.
        std::error_code ec;
        fs::remove_all(folder_, ec);
        WorksheetWindowFixture::TearDown();
    }
    StyleSet* styles() { return window->document()->styleSet(); }
    // Adds a named character style to the window's set and returns its table index, which tests
    // pass to charStyle(), to a text element or as the base of a further style. A basedOn of -1
    // means no base style.
    int addUserChar(const char* name, int basedOn = -1) {
        auto s = std::make_unique<CharStyle>(basedOn);
        s->setName(name);
        return styles()->addCharStyle(std::move(s), -1);
    }
    int addUserPara(const char* name, int basedOn = -1) {
        auto s = std::make_unique<ParaStyle>(basedOn);
        s->setName(name);
        return styles()->addParaStyle(std::move(s), -1);
    }
    static std::vector<std::string> messages() { return gui::test::messages(); }
    fs::path folder_;
    // The host that holds the template path. Tests clear it to work without a template, set it to
    // an existing file, or read it after a save; a second document built on the same host sees the
    // same path.
    WorksheetTestHost worksheets_;
};

// ---- character dialog -------------------------------------------------------------------------------

// Without the name and based-on rows (a style of the selection, not a named one) the controls
// below them move up into their place and the dialog is as much shorter: no empty band at the
// top; a named style shows the rows again with the controls back in place.
TEST_F(StyleDialogsTest, CharDialogWithoutTheNameRowsHasNoEmptyBand) {
    KCharStyleDialog d(window, styles(), window->view());
    auto top = [&](const char* cls, int id) { return d.findControl(cls, id)->geometry().y(); };
    // The last argument is what shows the name rows: CharNamesAndCircularBases passes false and
    // true for a new style and still finds the name field visible. The middle one is true there
    // for a style already in the set.
    d.setStyle(CharStyle(-1), true, true);
    const int namedHeight = d.getOutputSizePixel().height;
    const int nameTop = top("Edit", 10);
    const int groupTop = top("GroupBox", 2);
    const int okTop = top("OKButton", 1);
    const int faceTop = top("Edit", 1);
    // The band must have a height. If it were 0, the comparisons below would hold even when
    // nothing moved.
    ASSERT_GT(groupTop, nameTop);
    d.setStyle(CharStyle(-1), false, false);
    // The name field's top is where the group has to land. With tops of 10 and 60, for example,
    // the band is 50: the group goes to 10, the other controls go up by 50 and the dialog loses 50
    // of its height.
    const int band = groupTop - nameTop;
    EXPECT_EQ(top("GroupBox", 2), nameTop);
    EXPECT_EQ(top("OKButton", 1), okTop - band);
    EXPECT_EQ(top("Edit", 1), faceTop - band);
    EXPECT_EQ(d.getOutputSizePixel().height, namedHeight - band);
    d.setStyle(CharStyle(-1), false, false);   // twice: nothing moves further
    EXPECT_EQ(top("GroupBox", 2), nameTop);
    // Compared with the positions measured at the start, not with the last ones, so an offset that
    // builds up over hiding and showing would be noticed.
    d.setStyle(CharStyle(-1), true, true);
    EXPECT_EQ(top("GroupBox", 2), groupTop);
    EXPECT_EQ(top("OKButton", 1), okTop);
    EXPECT_EQ(d.getOutputSizePixel().height, namedHeight);
}

TEST_F(StyleDialogsTest, CharEmptyAnonymousStyleShowsStarsAndComesBackUnchanged) {
    KCharStyleDialog d(window, styles(), window->view());
    d.setStyle(CharStyle(-1), false, false);
    EXPECT_EQ(text(d, "Edit", 1), "*");
    EXPECT_EQ(text(d, "Edit", 2), "*");
    for (int box : {1, 2, 3, 6}) EXPECT_EQ(boxState(d, box), Qt::PartiallyChecked) << box;
    EXPECT_EQ(selected(d, 2), "*");
    // The dialog has not been shown yet, so isVisible() would be false for every control.
    // isVisibleTo() asks whether the field would appear once the dialog does.
    EXPECT_FALSE(d.findControl("Edit", 10)->isVisibleTo(d.peer()));
    // The colour list: "*", the named colours with their swatches, "User-Defined".
    const std::vector<std::string> colours = entries(d, 2);
    // The two extra rows are "*" at the top and "User-Defined" at the bottom, so entry n of the
    // colour table sits on row n + 1. That is why row 1 is compared with StyleColorTable[0].
    ASSERT_EQ(colours.size(), std::size_t(kStyleColorCount + 2));
    EXPECT_EQ(colours.back(), "User-Defined");
    EXPECT_EQ(colours[1], StyleColorTable[0].name);
    EXPECT_FALSE(dropDown(d, 2)->itemIcon(1).isNull());
    EXPECT_EQ(entries(d, 1).back(), "*");
    // The undefined face offers the standard sizes, none selected until one is chosen.
    EXPECT_EQ(entries(d, 4), (std::vector<std::string>{"*", "8", "9", "10", "12", "14", "18", "24", "36", "48"}));
    EXPECT_EQ(selected(d, 4), "*");
    // The script is set before execute(), which does not return until a step closes the dialog. OK
    // makes it return 1 and cancelling makes it return 0.
    gui::test::setScript({click("OKButton")});
    ASSERT_EQ(d.execute(), 1);
    EXPECT_TRUE(d.style.isEmpty());
    EXPECT_TRUE(d.style.equals(CharStyle(-1)));
}

TEST_F(StyleDialogsTest, CharSizeTexts) {
    // The sign decides the mode. A signed number is a relative size: "+2" gives mode 2 with size
    // 2, and "-1" gives mode 2 with size -1. A bare "12" is an absolute size, mode 1. "*" and an
    // empty field leave the size undefined, mode 0. A sign without digits, letters after the
    // number and a number as large as 70000 are refused.
    struct Row {
        const char* typed;
        bool accepted;
        int mode, size;
    } rows[] = {
        {"+2", true, 2, 2},   {"-1", true, 2, -1},  {"12", true, 1, 12},    {"*", true, 0, 0},
        {"", true, 0, 0},     {"abc", false, 0, 0}, {"70000", false, 0, 0}, {"12pt", false, 0, 0},
        {"+", false, 0, 0},
    };
    for (const Row& r : rows) {
        // Each row compares messages() with an exact list, so the previous row's message must go
        // first.
        gui::test::clearRecords();
        KCharStyleDialog d(window, styles(), window->view());
        d.setStyle(CharStyle(-1), false, false);
        if (r.accepted) {
            gui::test::setScript({typeInto("Edit", 2, r.typed), click("OKButton")});
            ASSERT_EQ(d.execute(), 1) << r.typed;
            EXPECT_EQ(d.style.sizeMode, r.mode) << r.typed;
            EXPECT_EQ(d.style.size, r.size) << r.typed;
            EXPECT_TRUE(messages().empty()) << r.typed;
        } else {
            // Refused with the message; the dialog stays open with the text as typed.
            gui::test::setScript({typeInto("Edit", 2, r.typed), click("OKButton"), answerOk(), cancel()});
            EXPECT_EQ(d.execute(), 0) << r.typed;
            EXPECT_EQ(messages(), std::vector<std::string>{"You need to supply a valid font size."}) << r.typed;
            EXPECT_EQ(text(d, "Edit", 2), r.typed) << r.typed;
        }
    }
}

TEST_F(StyleDialogsTest, CharColourShownByName) {
    struct Row {
        int r, g, b;
        const char* shown;
    } rows[] = {{128, 128, 128, "Dark Gray"}, {1, 2, 3, "User-Defined"}, {255, 0, 0, "Red"}};
    // The list picks its entry by the colour's bytes: 128, 128, 128 matches a named colour, while
    // 1, 2, 3 matches none and falls to "User-Defined". Pressing OK without a change must give
    // back the same bytes, also for a colour the list has no name for.
    for (const Row& r : rows) {
        CharStyle s(-1);
        s.setColor(r.r, r.g, r.b);
        KCharStyleDialog d(window, styles(), window->view());
        d.setStyle(s, false, false);
        EXPECT_EQ(selected(d, 2), r.shown);
        gui::test::setScript({click("OKButton")});
        ASSERT_EQ(d.execute(), 1);
        EXPECT_EQ(d.style.colourDefined, 1);
        EXPECT_EQ(d.style.color.red, r.r);
        EXPECT_EQ(d.style.color.blue, r.b);
    }
}

// The automatic text colour (black bytes of kind 5) shows "Black" and stays automatic while
// its bytes stay.
TEST_F(StyleDialogsTest, CharAutomaticColourStaysAutomatic) {
    CharStyle s(-1);
    s.setColor(0, 0, 0, 5);
    KCharStyleDialog d(window, styles(), window->view());
    d.setStyle(s, false, false);
    EXPECT_EQ(selected(d, 2), "Black");
    gui::test::setScript({click("OKButton")});
    ASSERT_EQ(d.execute(), 1);
    // Ordinary black has the same bytes and the same entry in the list, so the kind is the one
    // thing that still tells the automatic colour apart.
    EXPECT_EQ(d.style.colourKind, 5);
    EXPECT_EQ(d.style.colourDefined, 1);
}

TEST_F(StyleDialogsTest, CharUserDefinedColour) {
    // A cancelled colour dialog must put the list back to what the style holds: "*" for an
    // undefined colour, "User-Defined" for 1, 2, 3. An accepted colour is looked up by its bytes
    // again, so picking 128, 128, 128 by way of "User-Defined" ends on "Dark Gray". A red of -1
    // means that the red byte is not checked.
    struct Row {
        const char* name;
        bool defined;          // the colour before
        std::vector<Step> colourSteps;
        const char* shown;     // the list's selection afterwards
        int defined2, red;     // the colour after OK
    } rows[] = {
        {"cancelled on a defined colour", true, {cancel()}, "User-Defined", 1, 1},
        {"cancelled on an undefined colour", false, {cancel()}, "*", 0, -1},
        {"chosen", false, {chooseColor(9, 8, 7)}, "User-Defined", 1, 9},
        {"chosen again", true, {chooseColor(9, 8, 7)}, "User-Defined", 1, 9},
        {"chosen a named colour", true, {chooseColor(128, 128, 128)}, "Dark Gray", 1, 128},
    };
    for (const Row& r : rows) {
        CharStyle s(-1);
        if (r.defined) s.setColor(1, 2, 3);
        KCharStyleDialog d(window, styles(), window->view());
        d.setStyle(s, false, false);
        // The colour list's choice runs its handler, which runs the colour dialog.
        gui::test::setScript(r.colourSteps);
        // A style with the colour 1, 2, 3 already stands on "User-Defined", so its rows test a
        // repeated choice of the same entry, and the others a first choice.
        chooseAgain(d, 2, rowOf(d, 2, "User-Defined"));
        // Checked here and not left to TearDown, because the next setScript gives a new script and
        // an unused colour step could go unnoticed.
        EXPECT_EQ(gui::test::stepsLeft(), 0u) << r.name;
        EXPECT_EQ(selected(d, 2), r.shown) << r.name;
        gui::test::setScript({click("OKButton")});
        ASSERT_EQ(d.execute(), 1) << r.name;
        EXPECT_EQ(d.style.colourDefined, r.defined2) << r.name;
        if (r.red >= 0) {
            EXPECT_EQ(d.style.color.red, r.red) << r.name;
        }
    }
}

TEST_F(StyleDialogsTest, CharNamesAndCircularBases) {
    const int first = addUserChar("First");
    // Second is based on First, so basing First on Second closes the loop First, Second, First
    // that one of the rows below expects to be refused.
    const int second = addUserChar("Second", first);
    ASSERT_GE(second, StyleSet::FIRST_USER_INDEX);
    // A style keeping its own name must not count as a clash with itself; the name is refused when
    // another style has it. A new style cannot close a loop, because nothing in the set is based
    // on it yet, so basing it on Second is accepted.
    struct Row {
        const char* name;
        int index;        // the style edited (-1: a new one)
        std::vector<Step> steps;
        long result;
        std::vector<std::string> messages;
    } rows[] = {
        {"renamed to its own name", first, {typeInto("Edit", 10, "First"), click("OKButton")}, 1, {}},
        {"renamed to a free name", first, {typeInto("Edit", 10, "Third"), click("OKButton")}, 1, {}},
        {"a new style named like an existing one",
         -1,
         {typeInto("Edit", 10, "Second"), click("OKButton"), answerOk(), cancel()},
         0,
         {"A character style named Second already exists.\nYou need to choose another name."}},
        {"no name", -1, {click("OKButton"), answerOk(), cancel()}, 0, {"You need to supply a style name."}},
        {"based on its own descendant",
         first,
         {selectText("ListBox", 11, "Second"), click("OKButton"), answerOk(), cancel()},
         0,
         {"You have formed a circular character style definition.\nYou need to base this style on a different style."}},
        {"a new style is never tested for circularity",
         -1,
         {typeInto("Edit", 10, "Fourth"), selectText("ListBox", 11, "Second"), click("OKButton")},
         1,
         {}},
    };
    for (const Row& r : rows) {
        gui::test::clearRecords();
        // A copy of the style in the set. The test does not store d.style back, so First is still
        // called First when the later rows use it.
        CharStyle record = r.index >= 0 ? *styles()->charStyle(r.index) : CharStyle(-1);
        KCharStyleDialog d(window, styles(), window->view());
        d.setStyle(record, r.index >= 0, true);
        EXPECT_TRUE(d.findControl("Edit", 10)->isVisibleTo(d.peer())) << r.name;
        gui::test::setScript(r.steps);
        EXPECT_EQ(d.execute(), r.result) << r.name;
        EXPECT_EQ(messages(), r.messages) << r.name;
    }
}

// ---- paragraph dialog -------------------------------------------------------------------------------

TEST_F(StyleDialogsTest, ParaEmptyAnonymousStyleShowsStars) {
    KParaStyleDialog d(window, styles(), window->view());
    d.setStyle(ParaStyle(-1), false, false);
    for (int id : {1, 2, 3, 6, 7}) EXPECT_EQ(selected(d, id), "*") << id;
    for (int id : {1, 2, 3, 4}) EXPECT_EQ(text(d, "MetricField", id), "*") << id;
    // The amount belongs to the special indent in list 3. While that shows "*" there is no amount
    // to edit, so the field is disabled and stands at 0.
    EXPECT_FALSE(enabled(d, "MetricField", 5));
    // Only the leading digit is compared, so whatever the field shows after the number does not
    // matter.
    EXPECT_EQ(text(d, "MetricField", 5).substr(0, 1), "0");
    EXPECT_EQ(boxState(d, 1), Qt::PartiallyChecked);
    gui::test::setScript({click("OKButton")});
    ASSERT_EQ(d.execute(), 1);
    EXPECT_TRUE(d.style.equals(ParaStyle(-1)));
}

TEST_F(StyleDialogsTest, ParaValuesShownAndStored) {
    // Each row sets up a style, names the special indent it must show, makes its edits and checks
    // the stored style. The indent's sign carries its kind: 12 is a first line indent, -12 a
    // hanging one, 0 none and -1 undefined. So choosing position 3, "Hanging", and typing 20
    // stores -20.
    struct Row {
        const char* name;
        void (*prepare)(ParaStyle&);
        const char* special;     // "S~pecial:" shown
        std::vector<Step> steps;
        void (*verify)(const ParaStyle&);
    } rows[] = {
        {"first line 12", [](ParaStyle& s) { s.firstIndent = 12; }, "First Line", {},
         [](const ParaStyle& s) { EXPECT_EQ(s.firstIndent, 12); }},
        {"hanging 12", [](ParaStyle& s) { s.firstIndent = -12; }, "Hanging", {},
         [](const ParaStyle& s) { EXPECT_EQ(s.firstIndent, -12); }},
        {"(none) stores 0", [](ParaStyle& s) { s.firstIndent = 12; }, "First Line", {selectAt("ListBox", 3, 1)},
         [](const ParaStyle& s) { EXPECT_EQ(s.firstIndent, 0); }},
        {"* stores -1", [](ParaStyle& s) { s.firstIndent = 12; }, "First Line", {selectAt("ListBox", 3, 0)},
         [](const ParaStyle& s) { EXPECT_EQ(s.firstIndent, -1); }},
        {"a new amount", [](ParaStyle& s) { s.firstIndent = 0; }, "(none)",
         {selectAt("ListBox", 3, 3), typeInto("MetricField", 5, "20")},
         [](const ParaStyle& s) { EXPECT_EQ(s.firstIndent, -20); }},
        {"no bullet stored as 5", [](ParaStyle& s) { s.listKind = 2; }, "*", {selectAt("ListBox", 7, 4)},
         [](const ParaStyle& s) { EXPECT_EQ(s.listKind, 5); }},
        {"no bullet shown and kept", [](ParaStyle& s) { s.listKind = 5; }, "*", {},
         [](const ParaStyle& s) { EXPECT_EQ(s.listKind, 5); }},
        {"* typed into space before", [](ParaStyle& s) { s.preleading = 6; }, "*", {typeInto("MetricField", 1, "*")},
         [](const ParaStyle& s) { EXPECT_EQ(s.preleading, -1); }},
        {"space before typed", [](ParaStyle& s) { s.preleading = 6; }, "*", {typeInto("MetricField", 1, "10")},
         [](const ParaStyle& s) { EXPECT_EQ(s.preleading, 10); }},
        {"a margin typed becomes kind 3", [](ParaStyle& s) { s.leftMarginMode = 1; }, "*",
         {typeInto("MetricField", 3, "18")},
         [](const ParaStyle& s) {
             // The style starts with margin mode 1. Typing an amount has to change the mode along
             // with the value, or the style would hold 18 under the mode it had before.
             EXPECT_EQ(s.leftMarginMode, 3);
             EXPECT_EQ(s.leftMargin, 18);
         }},
        {"values the dialog cannot show stay",
         [](ParaStyle& s) {
             // The controls have no exact form for this mix of values. OK without an edit must
             // therefore leave each field as it was and not write back what the controls happen to
             // show.
             s.justification = 4;
             s.listKind = 4;
             s.leftMarginMode = 1;
             s.leftMargin = 30;
             s.rightMarginMode = 2;
             s.rightMargin = 7;
             s.preleading = 200;
             s.spacing = 9;
         },
         "*", {},
         [](const ParaStyle& s) {
             EXPECT_EQ(s.justification, 4);
             EXPECT_EQ(s.listKind, 4);
             EXPECT_EQ(s.leftMarginMode, 1);
             EXPECT_EQ(s.leftMargin, 30);
             EXPECT_EQ(s.rightMarginMode, 2);
             EXPECT_EQ(s.rightMargin, 7);
             EXPECT_EQ(s.preleading, 200);
             EXPECT_EQ(s.spacing, 9);
         }},
    };
    for (const Row& r : rows) {
        // The verify functions do not know which row they serve, so the trace adds the row's name
        // to their failures.
        SCOPED_TRACE(r.name);
        ParaStyle s(-1);
        r.prepare(s);
        KParaStyleDialog d(window, styles(), window->view());
        d.setStyle(s, false, false);
        EXPECT_EQ(selected(d, 3), r.special);
        // The field shows the amount without its sign, since the list beside it already says which
        // kind it is: -12 appears as "Hanging" and 12.
        if (s.firstIndent == 12 || s.firstIndent == -12) {
            EXPECT_EQ(text(d, "MetricField", 5).substr(0, 2), "12");
            EXPECT_TRUE(enabled(d, "MetricField", 5));
        }
        // Kinds 4 and 5 look alike but differ: 4 shows as "(none)" and 5 as "No Bullet". Rows with
        // another list kind skip this check.
        if (s.listKind == 5 || s.listKind == 4) {
            EXPECT_EQ(selected(d, 7), s.listKind == 5 ? "No Bullet" : "(none)");
        }
        // The table holds just the edits. The closing OK is added to a copy, as the rows are
        // const.
        std::vector<Step> steps = r.steps;
        steps.push_back(click("OKButton"));
        gui::test::setScript(steps);
        ASSERT_EQ(d.execute(), 1);
        r.verify(d.style);
    }
}

TEST_F(StyleDialogsTest, ParaSpecialSwitchesTheAmountField) {
    KParaStyleDialog d(window, styles(), window->view());
    d.setStyle(ParaStyle(-1), false, false);
    // The field starts disabled, and the order switches it on, off, on and off again, so each
    // choice has to change its state. A handler that did nothing would fail on the first row.
    struct Row {
        int row;
        bool enabled;
    } rows[] = {{2, true}, {1, false}, {3, true}, {0, false}};
    for (const Row& r : rows) {
        choose(d, 3, r.row);
        EXPECT_EQ(enabled(d, "MetricField", 5), r.enabled) << r.row;
    }
}

TEST_F(StyleDialogsTest, ParaFontEditsTheCharacterPart) {
    // Button 2 opens the character dialog on top of the paragraph dialog, and the steps go to the
    // inner one until it closes. In the second row the first OK closes the character dialog and
    // the second one the paragraph dialog. Cancelling the inner dialog must leave the character
    // part alone even though the outer one is accepted.
    struct Row {
        const char* name;
        std::vector<Step> steps;
        int bold;
    } rows[] = {
        {"cancelled", {click("PushButton", 2), check("TriStateBox", 2, 1), cancel(), click("OKButton")}, 0},
        {"OK", {click("PushButton", 2), check("TriStateBox", 2, 1), click("OKButton"), click("OKButton")}, 1},
    };
    for (const Row& r : rows) {
        KParaStyleDialog d(window, styles(), window->view());
        d.setStyle(ParaStyle(-1), false, false);
        gui::test::setScript(r.steps);
        ASSERT_EQ(d.execute(), 1) << r.name;
        EXPECT_EQ(d.style.charPart.bold, r.bold) << r.name;
    }
}

TEST_F(StyleDialogsTest, ParaNamesAndCircularBases) {
    const int first = addUserPara("Alpha");
    const int second = addUserPara("Beta", first);
    ASSERT_GE(second, StyleSet::FIRST_USER_INDEX);
    // The same rules as for character styles, with other control ids: here the name is Edit 12 and
    // the base style ListBox 8, where the character dialog has 10 and 11.
    struct Row {
        const char* name;
        int index;
        std::vector<Step> steps;
        long result;
        std::vector<std::string> messages;
    } rows[] = {
        {"own name", first, {click("OKButton")}, 1, {}},
        {"taken name",
         -1,
         {typeInto("Edit", 12, "Beta"), click("OKButton"), answerOk(), cancel()},
         0,
         {"A paragraph style named Beta already exists.\nYou need to choose another name."}},
        {"circular",
         first,
         {selectText("ListBox", 8, "Beta"), click("OKButton"), answerOk(), cancel()},
         0,
         {"You have formed a circular paragraph style definition.\nYou need to base this style on a different style."}},
    };
    for (const Row& r : rows) {
        gui::test::clearRecords();
        ParaStyle record = r.index >= 0 ? *styles()->paraStyle(r.index) : ParaStyle(-1);
        KParaStyleDialog d(window, styles(), window->view());
        d.setStyle(record, r.index >= 0, true);
        gui::test::setScript(r.steps);
        EXPECT_EQ(d.execute(), r.result) << r.name;
        EXPECT_EQ(messages(), r.messages) << r.name;
    }
}

// ---- style management -------------------------------------------------------------------------------

TEST_F(StyleDialogsTest, ManagerListsNamedStylesParagraphsFirstSorted) {
    addUserChar("Aardvark");
    addUserPara("Zebra");
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    std::vector<std::string> paragraphs, characters;
    // The expected names come from the set itself, so the test does not depend on which built-in
    // styles exist. Table slots can be null and styles can be unnamed; both are skipped.
    for (int i = 0; i < styles()->paraTableSize(); ++i)
        if (const ParaStyle* s = styles()->paraStyle(i); s && s->name) paragraphs.push_back(*s->name);
    for (int i = 0; i < styles()->charTableSize(); ++i)
        if (const CharStyle* s = styles()->charStyle(i); s && s->name) characters.push_back(*s->name);
    // The two kinds are sorted apart and then joined, so "Zebra", a paragraph style, comes before
    // "Aardvark", a character style.
    std::sort(paragraphs.begin(), paragraphs.end());
    std::sort(characters.begin(), characters.end());
    std::vector<std::string> expected = paragraphs;
    expected.insert(expected.end(), characters.begin(), characters.end());
    EXPECT_EQ(entries(d, 1), expected);
    EXPECT_EQ(selected(d, 1), "(none)");
    // The filters.
    choose(d, 2, 4);
    EXPECT_EQ(entries(d, 1), characters);
    choose(d, 2, 2);
    EXPECT_EQ(entries(d, 1), (std::vector<std::string>{"Zebra", "Aardvark"}));
}

TEST_F(StyleDialogsTest, ManagerDeleteFollowsTheKindOfStyle) {
    addUserChar("Mine");
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    // A built-in style can be modified with button 5 but not deleted with button 6; a style added
    // by the user can be deleted.
    choose(d, 1, rowOf(d, 1, "Normal"));
    EXPECT_FALSE(enabled(d, "PushButton", 6));
    EXPECT_TRUE(enabled(d, "PushButton", 5));
    choose(d, 1, rowOf(d, 1, "Mine"));
    EXPECT_TRUE(enabled(d, "PushButton", 6));
}

TEST_F(StyleDialogsTest, ManagerDescriptions) {
    const int based = addUserPara("Based", 0);
    auto plain = std::make_unique<CharStyle>(-1);
    plain->setName("Plain");
    styles()->addCharStyle(std::move(plain), -1);
    // A based style is described by its base first, even though it also defines an attribute of
    // its own. A style with neither gets the fixed sentence instead.
    styles()->paraStyle(based)->justification = 3;
    struct Row {
        const char* style;
        const char* starts;
    } rows[] = {{"Based", "Style \"Normal\""}, {"Plain", "No defined attributes."}};
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    for (const Row& r : rows) {
        choose(d, 1, rowOf(d, 1, r.style));
        const std::string shown = text(d, "FixedText", 4);
        // rfind with position 0 can match at the very start and nowhere else, so this is a test
        // for the prefix.
        EXPECT_EQ(shown.rfind(r.starts, 0), 0u) << shown;
        EXPECT_EQ(shown.back(), '.') << shown;
    }
}

TEST_F(StyleDialogsTest, ManagerModifyReSortsAndKeepsThePosition) {
    addUserChar("Bravo");
    addUserChar("Charlie");
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    const int row = rowOf(d, 1, "Bravo");
    choose(d, 1, row);
    // The script must be ready before the button is pressed, because the press runs the character
    // dialog and returns after it has closed.
    gui::test::setScript({typeInto("Edit", 10, "Zulu"), click("OKButton")});
    press(d, 5);
    // The selection keeps its row and not its style. Renaming Bravo to Zulu moves it to the end,
    // Charlie slides up into the free row, and Charlie is what is selected afterwards.
    EXPECT_EQ(list(d, 1)->currentRow(), row);
    EXPECT_EQ(selected(d, 1), "Charlie");
    EXPECT_EQ(entries(d, 1).back(), "Zulu");
    EXPECT_GE(styles()->findCharStyle("Zulu"), StyleSet::FIRST_USER_INDEX);
    EXPECT_TRUE(enabled(d, "PushButton", 5));
}

TEST_F(StyleDialogsTest, ManagerDeleteGivesTheTextTheBaseStyle) {
    const int b = addUserChar("Base");
    const int z = addUserChar("Zz Last", b);
    auto* paragraph = new ParagraphElement(0, nullptr);
    auto* run = new TextElement(z, "styled words");
    paragraph->insertChild(run, nullptr, kInsertAfter);
    window->document()->root()->insertChild(paragraph, nullptr, kInsertAfter);
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    // The row to delete is taken from the list's length, so this makes sure that the last entry
    // really is the style the text uses.
    ASSERT_EQ(entries(d, 1).back(), "Zz Last");
    choose(d, 1, list(d, 1)->count() - 1);
    press(d, 6);
    EXPECT_EQ(styles()->findCharStyle("Zz Last"), -1);
    // The text must not keep the index of a deleted style. It takes the style the deleted one was
    // based on, here "Base".
    EXPECT_EQ(run->styleIndex(), b);
    // With the style gone nothing is selected, so the description is empty and there is nothing to
    // modify.
    EXPECT_EQ(selected(d, 1), "(none)");
    EXPECT_EQ(text(d, "FixedText", 4), "");
    EXPECT_FALSE(enabled(d, "PushButton", 5));
}

TEST_F(StyleDialogsTest, ManagerNewStylesAreListedAndSelected) {
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    // Button 8 makes a new character style and button 7 a new paragraph style. Each opens its own
    // dialog, which is why the name goes into Edit 10 here and into Edit 12 below.
    gui::test::setScript({typeInto("Edit", 10, "Fresh"), check("TriStateBox", 2, 1), click("OKButton")});
    press(d, 8);
    const int index = styles()->findCharStyle("Fresh");
    EXPECT_GE(index, StyleSet::FIRST_USER_INDEX);
    EXPECT_EQ(styles()->charStyle(index)->bold, 1);
    EXPECT_EQ(selected(d, 1), "Fresh");
    gui::test::setScript({typeInto("Edit", 12, "Fresh Para"), click("OKButton")});
    press(d, 7);
    EXPECT_GE(styles()->findParaStyle("Fresh Para"), StyleSet::FIRST_USER_INDEX);
    EXPECT_EQ(selected(d, 1), "Fresh Para");
    // Cancelled: nothing new.
    const int before = list(d, 1)->count();
    gui::test::setScript({typeInto("Edit", 10, "Never"), cancel()});
    press(d, 8);
    EXPECT_EQ(list(d, 1)->count(), before);
    EXPECT_EQ(styles()->findCharStyle("Never"), -1);
}

TEST_F(StyleDialogsTest, ManagerMerges) {
    const fs::path other = folder_ / "other.kws";
    const fs::path textFile = folder_ / "words.txt";
    const fs::path missing = folder_ / "missing.kws";
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before the dialog opens it. This worksheet defines no styles: merging it succeeds without a
    // message and changes no names.
    std::ofstream(other) << "{VERSION 6 0 \"IBM INTEL NT\" \"6.0\"}\n{VIEWOPTS 1 1 1}\n";
    std::ofstream(textFile) << "just some words\n";
    struct Row {
        const fs::path& path;
        std::vector<std::string> messages;
    } rows[] = {
        {other, {}},
        {textFile, {"Unable to merge in this style set"}},
        {missing, {"Unable to open file"}},
    };
    for (const Row& r : rows) {
        gui::test::clearRecords();
        // Joins the names of the character styles in table order, so one string comparison notices
        // a style added, lost, renamed or moved.
        const std::string before = [&] {
            std::string out;
            for (int i = 0; i < styles()->charTableSize(); ++i)
                if (const CharStyle* s = styles()->charStyle(i); s && s->name) out += *s->name + ";";
            return out;
        }();
        KStyleManagerDialog d(window, styles(), window->view(), nullptr);
        std::vector<Step> steps{chooseFile(r.path.string())};
        // The message box appears only in the failing rows. An answer scripted for the successful
        // merge would be left over and fail the test.
        if (!r.messages.empty()) steps.push_back(answerOk());
        gui::test::setScript(steps);
        press(d, 3);
        EXPECT_EQ(messages(), r.messages) << r.path;
        std::string after;
        for (int i = 0; i < styles()->charTableSize(); ++i)
            if (const CharStyle* s = styles()->charStyle(i); s && s->name) after += *s->name + ";";
        EXPECT_EQ(after, before) << r.path;
    }
}

TEST_F(StyleDialogsTest, ManagerRevertWithoutTemplateRestoresBuiltIns) {
    worksheets_.worksheets.templatePath.clear();
    addUserChar("Keeper");
    // Changes a built-in style, so that the revert has something to undo. The added style checks
    // the other half of the rule: reverting restores the built-in styles and keeps the user's own.
    styles()->paraStyle(0)->justification = 3;
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    press(d, 1);
    // A freshly made StyleSet supplies the built-in value, so the test does not have to name it.
    EXPECT_EQ(styles()->paraStyle(0)->justification, StyleSet().paraStyle(0)->justification);
    EXPECT_GE(styles()->findCharStyle("Keeper"), StyleSet::FIRST_USER_INDEX);
    EXPECT_GE(rowOf(d, 1, "Keeper"), 0);
}

TEST_F(StyleDialogsTest, ManagerSaveAsDefaultWritesTheTemplate) {
    worksheets_.worksheets.templatePath.clear();
    addUserChar("Saved Char");
    addUserPara("Saved Para");
    const fs::path path = folder_ / "template.kws";
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    gui::test::setScript({chooseFile(path.string())});
    press(d, 2);
    EXPECT_TRUE(messages().empty());
    // A successful save also makes the chosen file the host's template, which is how the document
    // created at the end finds these styles.
    EXPECT_EQ(worksheets_.worksheets.templatePath, path.string());
    StyleSet readBack;
    ASSERT_EQ(readStyleSetFile(path.string(), readBack), StyleFileResult::Merged);
    for (int i = 0; i < styles()->charTableSize(); ++i)
        if (const CharStyle* s = styles()->charStyle(i); s && s->name) {
            EXPECT_NE(readBack.findCharStyle(*s->name), -1) << *s->name;
        }
    for (int i = 0; i < styles()->paraTableSize(); ++i)
        if (const ParaStyle* s = styles()->paraStyle(i); s && s->name) {
            EXPECT_NE(readBack.findParaStyle(*s->name), -1) << *s->name;
        }
    // A worksheet made afterwards takes the template's styles.
    WorksheetDocument later(nullptr, nullptr, &worksheets_);
    EXPECT_GE(later.styleSet()->findCharStyle("Saved Char"), StyleSet::FIRST_USER_INDEX);
    EXPECT_GE(later.styleSet()->findParaStyle("Saved Para"), StyleSet::FIRST_USER_INDEX);
}

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(StyleDialogsTest, ManagerSaveThatFailsKeepsTheOldTemplateAndPaths) {
    const fs::path old = folder_ / "old.kws";
    const std::string oldBytes = "{VERSION 6 0 \"IBM INTEL NT\" \"6.0\"}\n";
    std::ofstream(old) << oldBytes;
    worksheets_.worksheets.templatePath = old.string();
    addUserChar("Lost");

    // A path whose folder does not exist.
    {
        KStyleManagerDialog d(window, styles(), window->view(), nullptr);
        // Neither "no" nor "such" exists in the scratch folder, so the file cannot be created. The
        // message needs its answer, and the host must go on using the old template path.
        gui::test::setScript({chooseFile((folder_ / "no" / "such" / "t.kws").string()), answerOk()});
        press(d, 2);
        EXPECT_EQ(messages(), std::vector<std::string>{"Unable to create file"});
        EXPECT_EQ(worksheets_.worksheets.templatePath, old.string());
    }
    // The disk fills half-way: a child process whose file-size limit is below the file's size
    // saves over the old template.
    KStyleManagerDialog d(window, styles(), window->view(), nullptr);
    // The child compares messages() with a list of one entry, so the message from the first half
    // must be gone before the fork.
    gui::test::clearRecords();
    gui::test::setScript({answerOk()});
    // The lowered limit applies to a whole process, and an ordinary process cannot raise its hard
    // limit again, so the save runs in a child. The child gets its own copy of the script and the
    // records, while the file on disk is shared with the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // By default SIGXFSZ ends a process that writes past the limit. With the signal ignored the
    // write fails with an error instead, and the save code gets to handle it.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        // In bytes. The old template is 35 bytes long and would fit; the test relies on the new
        // one being longer than 100, so that writing stops part of the way through.
        limit.rlim_cur = limit.rlim_max = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = d.saveStyleFile(old.string());
        // The message and the template path live in the child's memory, so they have to be judged
        // here. The exit status carries the verdict to the parent, and _exit leaves without
        // running the fixture's TearDown, which would delete the folder the parent still needs.
        const bool told = messages() == std::vector<std::string>{"Unable to create file"};
        const bool kept = worksheets_.worksheets.templatePath == old.string();
        ::_exit(!saved && told && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there would be no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A save that fails part of the way must leave the old file whole, so the new content may not
    // go straight over it.
    EXPECT_EQ(bytesOf(old), oldBytes);
    // The child used up its own copy of the answer, and the parent's is still waiting. Without
    // this the check for leftover steps in TearDown would fail.
    gui::test::setScript({});
}

TEST_F(StyleDialogsTest, ManagerRunIsOneUndoStep) {
    // The command runs the style manager and button 8 opens the character dialog inside it. The
    // first OK closes that dialog and the second one the manager.
    gui::test::setScript({click("PushButton", 8), typeInto("Edit", 10, "Undone"), click("OKButton"), click("OKButton")});
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(1255)));
    EXPECT_GE(styles()->findCharStyle("Undone"), StyleSet::FIRST_USER_INDEX);
    // One dispatch of 1151 takes back the whole run of the manager and one of 1152 restores it, so
    // the run has to reach the history as a single step.
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(1151)));
    EXPECT_EQ(styles()->findCharStyle("Undone"), -1);
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(1152)));
    EXPECT_GE(styles()->findCharStyle("Undone"), StyleSet::FIRST_USER_INDEX);
}

}  // namespace

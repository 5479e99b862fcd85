// The axis range dialogs driven by the GUI layer's script on the offscreen platform: setting
// and reading the groups, the enable rule, the OK checks and their order, and the bounds read
// back as the one-line printer's text.
#include "app/dialogs/KAxisRangeDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLineEdit>

#include "document/elements/math/KAlgeb.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "tests/app/dialogs/scripted_dialogs.h"
#include "platform/gui/Dialog.h"
#include "util/messages.h"
#include "tovu/dag.h"

namespace {

using namespace scripted;

// Packs one group's button state and bounds into the value the setters take. The bounds stay raw
// text here and are not parsed, so a case can hand over "(" or an empty string.
AxisRange range(bool isDefault, const char* from, const char* to) {
    AxisRange r;
    r.isDefault = isDefault;
    r.from.assign(from);
    r.to.assign(to);
    return r;
}

// Sends the text through KAlgeb and its toText, the form the dialog is expected to give back.
// Expected values built this way do not depend on how the printer spells an expression.
std::string printed(const char* text) {
    KAlgeb a(text);
    KString out;
    a.toText(out);
    return out.text();
}

class AxisRangeDialogTest : public scripted::DialogTest {
protected:
    // The library is started before the base set-up because both printed() and the dialog's check
    // of the bounds work on expressions. This runs before each test, so repeated starts in one
    // process have to be harmless.
    void SetUp() override {
        tovu_start();
        scripted::DialogTest::SetUp();
    }
};

// Controls are looked up by resource class and id together. The dialog must have an Edit with this
// id, since the result is used directly.
bool enabled(const Dialog& d, int id) { return d.findControl("Edit", id)->isEnabled(); }
bool checked(const Dialog& d, int id) {
    return static_cast<QAbstractButton*>(d.findControl("RadioButton", id))->isChecked();
}
std::string text(const Dialog& d, int id) {
    return static_cast<QLineEdit*>(d.findControl("Edit", id))->text().toStdString();
}

TEST_F(AxisRangeDialogTest, SettingAGroupSelectsItsButtonAndFillsItsFields) {
    KAxisRange3DDialog dialog(nullptr, ResId(KAxisRange3DDialog::kResourceId));
    EXPECT_EQ(dialog.getText().str(), "Axis Ranges");
    dialog.setXRange(range(true, "a", "b"));
    dialog.setYRange(range(false, "-1", "1"));
    dialog.setZRange(range(true, "", "7"));
    // One row for each axis, with its Default and range buttons and its two fields. Y is the only
    // group off Default, so a setter that touched a neighbour's controls would show up in another
    // row.
    const struct {
        int defaultId, rangeId, fromId, toId;
        bool isDefault;
        const char* from;
        const char* to;
    } rows[] = {{101, 102, 103, 105, true, "a", "b"}, {107, 108, 109, 111, false, "-1", "1"},
                {115, 116, 117, 119, true, "", "7"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.defaultId);
        EXPECT_EQ(checked(dialog, row.defaultId), row.isDefault);
        EXPECT_EQ(checked(dialog, row.rangeId), !row.isDefault);
        // The fields can be edited only off Default, yet the texts are expected in both states: X
        // is on Default and still shows "a" and "b".
        EXPECT_EQ(enabled(dialog, row.fromId), !row.isDefault);
        EXPECT_EQ(enabled(dialog, row.toId), !row.isDefault);
        EXPECT_EQ(text(dialog, row.fromId), row.from);
        EXPECT_EQ(text(dialog, row.toId), row.to);
    }
    EXPECT_TRUE(dialog.isXDefault());
    EXPECT_FALSE(dialog.isYDefault());
    EXPECT_TRUE(dialog.isZDefault());
    // Going from Default to a range through the setter has to move the button as well as the value
    // read by isXDefault().
    dialog.setXRange(range(false, "0", "1"));
    EXPECT_FALSE(dialog.isXDefault());
    EXPECT_FALSE(checked(dialog, 101));
}

TEST_F(AxisRangeDialogTest, DefaultGroupsAreNotParsed) {
    KAxisRangeDialog dialog(nullptr, ResId(KAxisRangeDialog::kResourceId));
    // "(" is a text that BadBoundsShowTheirGroupsMessage expects to be refused. Here OK still ends
    // with 1 and no message, because a group on Default skips the check.
    dialog.setXRange(range(true, "(", "("));
    dialog.setYRange(range(true, "(", ""));
    gui::test::setScript({click("OKButton", 112)});
    EXPECT_EQ(dialog.execute(), 1);
    EXPECT_TRUE(gui::test::messages().empty());
}

TEST_F(AxisRangeDialogTest, BoundsComeBackAsTheLinearText) {
    KAxisRange3DDialog dialog(nullptr, ResId(KAxisRange3DDialog::kResourceId));
    dialog.setXRange(range(false, "-10", "10"));
    dialog.setYRange(range(true, "", ""));
    dialog.setZRange(range(false, "0", "1"));
    // Typing replaces what the setters filled in: "-10" in field 103 becomes "-Pi/2". Field 117,
    // Z's lower bound, is left alone and must come back as the "0" it was set to.
    gui::test::setScript({type(103, "-Pi/2"), type(105, "Pi/2"), type(119, "2*x^2 +   1"), click("OKButton", 112)});
    EXPECT_EQ(dialog.execute(), 1);
    KString out;
    // The same KString takes each bound in turn, so a getter has to replace its contents rather
    // than append to them.
    dialog.xFrom(out);
    EXPECT_EQ(std::string(out.text()), printed("-Pi/2"));
    dialog.xTo(out);
    const std::string half = out.text();
    EXPECT_EQ(half, printed("Pi/2"));
    // Without this, the comparison above would also pass if the dialog and the printer both gave
    // an empty text.
    EXPECT_FALSE(half.empty());
    dialog.zFrom(out);
    EXPECT_EQ(std::string(out.text()), "0");
    dialog.zTo(out);
    // The extra blanks typed before the 1 are gone: what comes back is the printed expression, not
    // the typed text.
    EXPECT_EQ(std::string(out.text()), printed("2*x^2+1"));
}

// A group not on "Default" with a bound that does not parse: its message, the dialog stays
// open with the texts as typed (the script then cancels).
TEST_F(AxisRangeDialogTest, BadBoundsShowTheirGroupsMessage) {
    // The last row fixes the order of the checks. X and Z are both bad, but only Z's message is
    // expected, so Z is checked before X and the first failure ends the check. Its kept text is
    // X's "(", which shows that the group without a message keeps its text too.
    const struct {
        const char* name;
        bool threeD;
        std::vector<Step> steps;
        const char* message;
        int keptId;
        const char* kept;
    } rows[] = {
        {"empty x", false, {type(103, "")}, "X axis range invalid.", 103, ""},
        {"bad y", false, {type(111, ")")}, "Y axis range invalid.", 111, ")"},
        {"3-D empty y", true, {type(109, "")}, "Y axis range invalid.", 109, ""},
        {"3-D x and z bad", true, {type(105, "("), type(117, ")")}, "Z axis range invalid.", 105, "("},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Messages pile up in the test mode's record, and each row compares the whole list, so the
        // record is emptied first.
        gui::test::clearRecords();
        std::unique_ptr<KAxisRangeDialog> dialog;
        KAxisRange3DDialog* three = nullptr;
        if (row.threeD) {
            auto d = std::make_unique<KAxisRange3DDialog>(nullptr, ResId(KAxisRange3DDialog::kResourceId));
            // The Z setter is called through this plain pointer because the owner below is a base
            // class pointer. Moving the unique_ptr hands over ownership without moving the dialog,
            // so the pointer stays valid.
            three = d.get();
            dialog = std::move(d);
        } else {
            dialog = std::make_unique<KAxisRangeDialog>(nullptr, ResId(KAxisRangeDialog::kResourceId));
        }
        // Every group starts with good bounds off Default, so a message can come only from the
        // texts the row types.
        dialog->setXRange(range(false, "0", "1"));
        dialog->setYRange(range(false, "0", "1"));
        if (three) three->setZRange(range(false, "0", "1"));
        std::vector<Step> steps = row.steps;
        steps.push_back(click("OKButton", 112));
        // The message box has to be answered before the dialog can take another click. The Cancel
        // after it works only if the refused OK left the dialog open, and it is what makes
        // execute() return 0.
        steps.push_back(answer());
        steps.push_back(click("CancelButton", 113));
        gui::test::setScript(steps);
        EXPECT_EQ(dialog->execute(), 0);
        EXPECT_EQ(gui::test::messages(), std::vector<std::string>{row.message});
        EXPECT_EQ(text(*dialog, row.keptId), row.kept);
    }
}

TEST_F(AxisRangeDialogTest, RangeAndDefaultButtonsRunTheEnableRule) {
    KAxisRange3DDialog dialog(nullptr, ResId(KAxisRange3DDialog::kResourceId));
    dialog.setXRange(range(true, "1", "2"));
    dialog.setYRange(range(true, "3", "4"));
    dialog.setZRange(range(true, "5", "6"));
    // X goes to its range, while Z goes to its range and back. Z therefore passes through the
    // enabled state, and the checks below show that it is disabled again.
    gui::test::setScript({click("RadioButton", 102), click("RadioButton", 116), click("RadioButton", 115),
                          click("CancelButton", 113)});
    EXPECT_EQ(dialog.execute(), 0);
    // X on its range: enabled; Y untouched; Z back on "Default": disabled, texts kept.
    EXPECT_TRUE(enabled(dialog, 103));
    EXPECT_TRUE(enabled(dialog, 105));
    EXPECT_FALSE(dialog.isXDefault());
    EXPECT_FALSE(enabled(dialog, 109));
    EXPECT_TRUE(dialog.isYDefault());
    EXPECT_FALSE(enabled(dialog, 117));
    EXPECT_FALSE(enabled(dialog, 119));
    EXPECT_TRUE(dialog.isZDefault());
    EXPECT_EQ(text(dialog, 117), "5");
    EXPECT_EQ(text(dialog, 119), "6");
    // Each group's buttons are a choice of their own: the others kept theirs.
    EXPECT_TRUE(checked(dialog, 102));
    EXPECT_TRUE(checked(dialog, 107));
}

}  // namespace

// The spreadsheet dialogs driven by the GUI layer's script on the offscreen platform: the fill
// dialog's directions, number checks and messages; the properties dialog's alignment,
// precisions, evaluation, colour list and Apply through a recording spreadsheet; the row
// height and column width fields.  Message boxes are read from the test mode's record.
#include "app/dialogs/KSpreadsheetDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/gui_test.h"
#include "tests/app/dialogs/scripted_dialogs.h"
#include "platform/gui/Dialog.h"
#include "util/messages.h"

namespace {

using namespace scripted;

// Picks an entry of the colour list, which is ListBox 109. The inner call needs its qualifier:
// this function hides the three-argument one from an unqualified call in this namespace.
Step select(const char* entry) { return scripted::select("ListBox", 109, entry); }

class SheetDialogTest : public scripted::DialogTest {
protected:
    static std::vector<std::string> messages() { return gui::test::messages(); }
};

// The class is part of the key because ids repeat between classes: in the properties dialog 104 is
// both a radio button and an edit field.
bool enabled(const Dialog& d, const char* cls, int id) { return d.findControl(cls, id)->isEnabled(); }
bool checked(const Dialog& d, int id) {
    return static_cast<QAbstractButton*>(d.findControl("RadioButton", id))->isChecked();
}
std::string editText(const Dialog& d, int id) {
    return static_cast<QLineEdit*>(d.findControl("Edit", id))->text().toStdString();
}
QListWidget* list(const Dialog& d) { return static_cast<QListWidget*>(d.findControl("ListBox", 109)); }
// A list can have a current item that is not selected, so both are tested. An empty result means
// that no entry is selected, which is what the rows with an empty entry expect.
std::string selectedEntry(const Dialog& d) {
    QListWidgetItem* item = list(d)->currentItem();
    return item && item->isSelected() ? item->text().toStdString() : std::string();
}

// ---- fill ---------------------------------------------------------------------------------------

TEST_F(SheetDialogTest, FillAcceptsEmptyStopAndStep) {
    KSheetFillDialog dialog(nullptr, ResId(KSheetFillDialog::kResourceId), true, true);
    EXPECT_EQ(dialog.getText().str(), "Fill");
    // Direction 0 means that none is chosen yet. With both axes allowed the dialog preselects
    // nothing, and the script has to click one before OK can succeed.
    EXPECT_EQ(dialog.direction, 0);
    gui::test::setScript({click("RadioButton", 103), click("OKButton", 1)});
    EXPECT_EQ(dialog.execute(), 1);
    EXPECT_TRUE(dialog.accepted);
    EXPECT_EQ(dialog.direction, KSheetFillDialog::FILL_DOWN);
    // Empty fields are accepted and read as a step of 0 and no stop value. hasStopValue tells an
    // empty stop field from a typed 0.
    EXPECT_EQ(dialog.stepSize, 0);
    EXPECT_FALSE(dialog.hasStopValue);
    EXPECT_EQ(dialog.stopValue, 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(SheetDialogTest, FillNumberCheck) {
    // The accepted form is an optional minus, then digits with at most one point and at least one
    // digit, so "5." and ".25" pass while "." and "-." do not. Exponents and leading blanks are
    // refused. The 400 nines are well formed but exceed the range of a double, which ends near
    // 1.8e308.
    const struct {
        std::string text;
        bool ok;
        double value;
    } rows[] = {
        {"1.2.3", false, 0}, {"-5", true, -5},    {"5-", false, 0},   {".", false, 0},
        {"-", false, 0},     {"-.", false, 0},    {"", false, 0},     {"5.", true, 5},
        {".25", true, 0.25}, {"-.5", true, -0.5}, {"0012", true, 12}, {"1e5", false, 0},
        {" 5", false, 0},    {std::string(400, '9'), false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("\"" + row.text + "\"");
        // 77 is not the value of any row, so finding it afterwards proves that a refused text
        // leaves the output alone.
        double value = 77;
        EXPECT_EQ(KSheetFillDialog::readNumber(row.text, value), row.ok);
        EXPECT_EQ(value, row.ok ? row.value : 77);
    }
}

// Each bad field shows its message and keeps the dialog open; the script then cancels.
TEST_F(SheetDialogTest, FillRejectsBadFieldsAndStaysOpen) {
    // Edit 106 is the stop value and 105 the step size. The rows cover the missing direction, a
    // malformed or overflowing number in either field, and a stop value with a step of 0, which
    // has a message of its own.
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* message;
    } rows[] = {
        {"no direction", {click("OKButton", 1)}, "No fill direction has been selected."},
        {"stop '-'", {click("RadioButton", 102), type(106, "-"), click("OKButton", 1)}, "Invalid data for Stop Value."},
        {"stop '-.'", {click("RadioButton", 102), type(106, "-."), click("OKButton", 1)}, "Invalid data for Stop Value."},
        {"stop 400 digits", {click("RadioButton", 102), type(106, std::string(400, '7')), click("OKButton", 1)},
         "Invalid data for Stop Value."},
        {"step '.'", {click("RadioButton", 102), type(105, "."), click("OKButton", 1)}, "Invalid data for Step Size."},
        {"step '5-'", {click("RadioButton", 102), type(105, "5-"), click("OKButton", 1)}, "Invalid data for Step Size."},
        {"stop without step", {click("RadioButton", 102), type(106, "10"), type(105, "0"), click("OKButton", 1)},
         "No Step Size has been specified."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        gui::test::clearRecords();
        // A new dialog for each row keeps the texts and the direction of one case from leaking
        // into the next.
        KSheetFillDialog dialog(nullptr, ResId(KSheetFillDialog::kResourceId), true, true);
        std::vector<Step> steps = row.steps;
        // The first added step closes the message box, the second the dialog. Had OK been
        // accepted, execute() would have returned 1 before the cancel was reached.
        steps.push_back(answer());
        steps.push_back(cancel());
        gui::test::setScript(steps);
        EXPECT_EQ(dialog.execute(), 0);
        EXPECT_FALSE(dialog.accepted);
        EXPECT_EQ(messages(), std::vector<std::string>{row.message});
    }
}

TEST_F(SheetDialogTest, FillTakesAStepAfterTheMessage) {
    KSheetFillDialog dialog(nullptr, ResId(KSheetFillDialog::kResourceId), true, true);
    // The first OK has a stop value but an untouched step field, which counts as no step. After
    // the message only the step is typed, so the second OK also relies on the direction and the
    // stop value having been kept.
    gui::test::setScript({click("RadioButton", 101), type(106, "-10"), click("OKButton", 1), answer(),
                          type(105, "-2.5"), click("OKButton", 1)});
    EXPECT_EQ(dialog.execute(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"No Step Size has been specified."});
    EXPECT_TRUE(dialog.accepted);
    EXPECT_EQ(dialog.direction, KSheetFillDialog::FILL_UP);
    EXPECT_TRUE(dialog.hasStopValue);
    EXPECT_EQ(dialog.stopValue, -10);
    // -2.5 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ(dialog.stepSize, -2.5);
    EXPECT_EQ(editText(dialog, 106), "-10");
}

TEST_F(SheetDialogTest, FillDirectionsFollowWhatTheSelectionAllows) {
    // A vertical selection allows down and up, a horizontal one right and left. With just one axis
    // allowed its down or right button is preselected; with both, the choice is left open.
    const struct {
        bool vertical, horizontal;
        bool downOn, rightOn, leftOn, upOn;   // enabled
        int selected;                          // radio id, 0 none
    } rows[] = {
        {true, true, true, true, true, true, 0},
        {true, false, true, false, false, true, 103},
        {false, true, false, true, true, false, 102},
        {false, false, false, false, false, false, 102},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.vertical) + std::to_string(row.horizontal));
        KSheetFillDialog dialog(nullptr, ResId(KSheetFillDialog::kResourceId), row.vertical, row.horizontal);
        EXPECT_EQ(enabled(dialog, "RadioButton", 103), row.downOn);
        EXPECT_EQ(enabled(dialog, "RadioButton", 102), row.rightOn);
        EXPECT_EQ(enabled(dialog, "RadioButton", 100), row.leftOn);
        EXPECT_EQ(enabled(dialog, "RadioButton", 101), row.upOn);
        // Checking all four buttons also proves that no second one is on. A selected value of 0
        // matches none of the ids, so that row expects them all off.
        for (int id : {100, 101, 102, 103}) EXPECT_EQ(checked(dialog, id), id == row.selected) << id;
    }
    // With neither axis allowed the buttons are disabled, yet Right is still preselected. OK alone
    // is therefore accepted with FILL_RIGHT and does not bring up the message about a missing
    // direction.
    KSheetFillDialog neither(nullptr, ResId(KSheetFillDialog::kResourceId), false, false);
    gui::test::setScript({click("OKButton", 1)});
    EXPECT_EQ(neither.execute(), 1);
    EXPECT_EQ(neither.direction, KSheetFillDialog::FILL_RIGHT);
}

// ---- properties ---------------------------------------------------------------------------------

class RecordingSheet : public SpreadsheetCellAccess {
public:
    // Filled by a braced list in applyCellProperties, so the members have to stay in the order of
    // that method's parameters. Several are plain ints, and swapping two of them would still
    // compile.
    struct Call {
        CellBlock block;
        int alignment, digits, decimals, evaluation, colourKind;
        CellColour colour;
        int colourIndex;
    };
    CellBlock selectedBlock() const override { return {2, 3, 4, 5}; }
    void applyCellProperties(const CellBlock& block, int alignment, int digits, int decimals, int evaluation,
                             int colourKind, const CellColour& colour, int colourIndex) override {
        calls.push_back({block, alignment, digits, decimals, evaluation, colourKind, colour, colourIndex});
    }
    std::vector<Call> calls;
};

// Leaves colourIndex at the default of SheetCellProperties; a test that needs another index sets
// it afterwards.
SheetCellProperties props(int alignment, int digits, int decimals, int evaluation, int kind, CellColour colour) {
    SheetCellProperties p;
    p.alignment = alignment;
    p.calculationDigits = digits;
    p.displayedDecimals = decimals;
    p.evaluation = evaluation;
    p.colourKind = kind;
    p.colour = colour;
    return p;
}

TEST_F(SheetDialogTest, PropertiesShowTheCurrentValues) {
    // Values without a control leave everything unselected: alignment 4, evaluation 3 and negative
    // precisions, which show as an empty field. Only colour kind 1 selects a list entry, so {255,
    // 0, 0} with kind 2 selects nothing although those bytes have the name Red. With kind 1, bytes
    // that have no name, such as {1, 2, 3}, show as "User-Defined".
    const struct {
        const char* name;
        SheetCellProperties current;
        int alignmentId;       // 0 none
        std::string digits, decimals;
        int evaluationId;      // 0 none
        std::string entry;     // selected list entry, empty none
    } rows[] = {
        {"left, named colour", props(1, 10, 2, 1, 1, {128, 128, 128}), 101, "10", "2", 107, "Dark Gray"},
        {"center, user colour", props(2, -1, -3, 2, 1, {1, 2, 3}), 100, "", "", 108, "User-Defined"},
        {"right, no colour kind", props(3, 0, 0, 3, 2, {255, 0, 0}), 104, "0", "0", 0, ""},
        {"none", props(4, 7, -2, 3, 1, {255, 255, 0}), 0, "7", "", 0, "Yellow"},
    };
    RecordingSheet sheet;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), &sheet, row.current);
        EXPECT_EQ(dialog.getText().str(), "Spreadsheet Properties");
        for (int id : {101, 100, 104, 107, 108}) {
            // Alignment and evaluation buttons share this loop because their ids do not overlap.
            // An expected id of 0 matches none of them.
            const bool wanted = id == row.alignmentId || id == row.evaluationId;
            EXPECT_EQ(checked(dialog, id), wanted) << id;
        }
        EXPECT_EQ(editText(dialog, 104), row.digits);
        EXPECT_EQ(editText(dialog, 105), row.decimals);
        EXPECT_EQ(selectedEntry(dialog), row.entry);
    }
    // Opening the dialog and reading its controls must not touch the sheet.
    EXPECT_TRUE(sheet.calls.empty());
}

TEST_F(SheetDialogTest, ColourListHoldsTheNamedColoursWithSwatches) {
    KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), nullptr, SheetCellProperties());
    QListWidget* l = list(dialog);
    // Two entries frame the names, "*" before and "User-Defined" after, so table row i sits at
    // list position i + 1. The count is asserted because the items are then used by index.
    ASSERT_EQ(l->count(), kStyleColorCount + 2);
    EXPECT_EQ(l->item(0)->text().toStdString(), "*");
    EXPECT_TRUE(l->item(0)->icon().isNull());
    for (int i = 0; i < kStyleColorCount; ++i) {
        SCOPED_TRACE(StyleColorTable[i].name);
        QListWidgetItem* item = l->item(i + 1);
        EXPECT_EQ(item->text().toStdString(), StyleColorTable[i].name);
        QImage image = item->data(Qt::UserRole).value<QImage>();
        ASSERT_EQ(image.size(), QSize(20, 10));
        // The point is the middle of the 20 by 10 swatch, so a border drawn around it would not
        // disturb the comparison.
        QColor inside = image.pixelColor(10, 5);
        EXPECT_EQ(inside, QColor(StyleColorTable[i].red, StyleColorTable[i].green, StyleColorTable[i].blue));
    }
    EXPECT_EQ(l->item(kStyleColorCount + 1)->text().toStdString(), "User-Defined");
}

TEST_F(SheetDialogTest, PropertiesReadPrecisionsAsPercentD) {
    // The reading follows scanf's %d: leading blanks and a sign are taken, and whatever follows
    // the digits is ignored, so "4x" gives 4. Both ends of the int range are accepted and one past
    // the upper end is refused. The lowest value is written as a subtraction because 2147483648
    // does not fit an int.
    const struct {
        std::string text;
        bool ok;
        int value;
    } rows[] = {
        {"12", true, 12},  {"-7", true, -7},         {"  +3", true, 3},          {"4x", true, 4},
        {"", false, 0},    {"x4", false, 0},         {"-", false, 0},            {"99999999999", false, 0},
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1}, {"2147483648", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("\"" + row.text + "\"");
        // 55 marks an output that was not written; none of the accepted texts gives that value.
        int value = 55;
        EXPECT_EQ(KSheetPropertiesDialog::readPrecision(row.text, value), row.ok);
        EXPECT_EQ(value, row.ok ? row.value : 55);
    }

    // Each dialog starts with 9 digits and 3 decimals. Any negative number is stored as -2, so
    // "-7" and "-1" both end there. A text that cannot be read keeps the old value: "99999999999"
    // leaves 9 and the empty field leaves 3.
    const struct {
        const char* digits;
        const char* decimals;
        int wantDigits, wantDecimals;
    } fields[] = {
        {"-7", "", -2, 3},
        {"99999999999", "-1", 9, -2},
        {"12", "4", 12, 4},
    };
    for (const auto& row : fields) {
        SCOPED_TRACE(row.digits);
        KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), nullptr,
                                      props(1, 9, 3, 1, 0, {}));
        gui::test::setScript({type(104, row.digits), type(105, row.decimals), click("OKButton", 1)});
        EXPECT_EQ(dialog.execute(), 1);
        EXPECT_EQ(dialog.values.calculationDigits, row.wantDigits);
        EXPECT_EQ(dialog.values.displayedDecimals, row.wantDecimals);
    }
}

TEST_F(SheetDialogTest, ColourSelectionSetsKindAndColour) {
    // "*" gives no colour; a name gives its bytes.
    {
        // Starts with a colour set, so a colourKind of 0 afterwards has to come from choosing "*".
        KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), nullptr,
                                      props(1, 1, 1, 1, 1, {128, 0, 0}));
        gui::test::setScript({select("*"), click("OKButton", 1)});
        EXPECT_EQ(dialog.execute(), 1);
        EXPECT_EQ(dialog.values.colourKind, 0);
    }
    {
        KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), nullptr,
                                      props(1, 1, 1, 1, 0, {}));
        gui::test::setScript({select("Dark Cyan"), click("OKButton", 1)});
        EXPECT_EQ(dialog.execute(), 1);
        EXPECT_EQ(dialog.values.colourKind, 1);
        EXPECT_EQ(dialog.values.colour.red, 0);
        EXPECT_EQ(dialog.values.colour.green, 128);
        EXPECT_EQ(dialog.values.colour.blue, 128);
    }
    // "User-Defined": the chooser's colour; a colour with a name then shows under it.
    const struct {
        // The chooser gives 16 bits for each channel and the dialog keeps the high byte. 0x80ff,
        // 0x8000 and 0x8012 all become 128, which is Dark Gray, while 0x0100, 0x0200 and 0x0300
        // become 1, 2 and 3, which have no name.
        std::uint16_t r, g, b;
        std::string entry;
    } chosen[] = {{0x80ff, 0x8000, 0x8012, "Dark Gray"}, {0x0100, 0x0200, 0x0300, "User-Defined"}};
    for (const auto& row : chosen) {
        SCOPED_TRACE(row.entry);
        SheetCellProperties current = props(1, 1, 1, 1, 0, {});
        current.colourIndex = 3;   // a named colour the view would show instead of the chosen one
        KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), nullptr, current);
        // Choosing "User-Defined" opens the colour chooser, so the step that answers it has to
        // come between the selection and OK.
        Step colour;
        colour.kind = Step::ChooseColor;
        colour.red = row.r;
        colour.green = row.g;
        colour.blue = row.b;
        gui::test::setScript({select("User-Defined"), colour, click("OKButton", 1)});
        EXPECT_EQ(dialog.execute(), 1);
        EXPECT_EQ(dialog.values.colourKind, 1);
        EXPECT_EQ(dialog.values.colour.red, row.r >> 8);
        EXPECT_EQ(dialog.values.colour.green, row.g >> 8);
        EXPECT_EQ(dialog.values.colour.blue, row.b >> 8);
        // The index was 3 before. It has to drop to 0, or it would take precedence over the chosen
        // colour.
        EXPECT_EQ(dialog.values.colourIndex, 0);
        EXPECT_EQ(selectedEntry(dialog), row.entry);
    }
    // A cancelled chooser keeps the values, and the list goes back to the colour's name.
    KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), nullptr,
                                  props(1, 1, 1, 1, 1, {255, 0, 0}));
    Step no;
    no.kind = Step::CancelDialog;
    gui::test::setScript({select("User-Defined"), no, click("OKButton", 1)});
    EXPECT_EQ(dialog.execute(), 1);
    EXPECT_EQ(dialog.values.colourKind, 1);
    EXPECT_EQ(dialog.values.colour.red, 255);
    EXPECT_EQ(selectedEntry(dialog), "Red");
}

TEST_F(SheetDialogTest, ApplyHandsTheValuesToTheSelectedBlockAndStaysOpen) {
    RecordingSheet sheet;
    // Every starting value differs from what the script enters, so a value that Apply failed to
    // pick up would be recorded as the old one.
    KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), &sheet,
                                  props(0, -1, -1, 3, 0, {}));
    gui::test::setScript({click("RadioButton", 104), type(104, "15"), type(105, "3"), click("RadioButton", 108),
                          select("Blue"), click("PushButton", 106)});
    // The script ends while the dialog is open: it stays open after Apply, so the run ends
    // with the failure the test mode records for a script that ran out.
    EXPECT_EQ(dialog.execute(), 0);
    auto failures = gui::test::takeFailures();
    // Exactly one failure is accepted, the one for the script running out. A step that went wrong
    // would add another.
    EXPECT_EQ(failures.size(), 1u);
    ASSERT_EQ(sheet.calls.size(), 1u);
    const RecordingSheet::Call& c = sheet.calls[0];
    // The first and last numbers of the fixed selection {2, 3, 4, 5}, which show that the block
    // was passed on in order.
    EXPECT_EQ(c.block.firstRow, 2);
    EXPECT_EQ(c.block.lastColumn, 5);
    EXPECT_EQ(c.alignment, 3);
    EXPECT_EQ(c.digits, 15);
    EXPECT_EQ(c.decimals, 3);
    EXPECT_EQ(c.evaluation, 2);
    EXPECT_EQ(c.colourKind, 1);
    EXPECT_EQ(c.colour.red, 0);
    EXPECT_EQ(c.colour.green, 0);
    EXPECT_EQ(c.colour.blue, 255);
    EXPECT_EQ(c.colourIndex, 0);
}

TEST_F(SheetDialogTest, CancelEndsWithZero) {
    KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), nullptr, props(1, 5, 5, 1, 0, {}));
    // The typed 8 must not reach the values: the dialog takes over its fields on OK or Apply, not
    // while they are being edited.
    gui::test::setScript({type(104, "8"), cancel()});
    EXPECT_EQ(dialog.execute(), 0);
    EXPECT_EQ(dialog.values.calculationDigits, 5);
}

// ---- row height and column width ----------------------------------------------------------------

TEST_F(SheetDialogTest, SizeFieldsStartAtTheCurrentValueWithinZeroTo500) {
    // A current value below the range is raised to 0 at once, both in the field and in the value a
    // caller would read without running the dialog.
    KRowHeightDialog start(nullptr, ResId(KRowHeightDialog::kResourceId), -1);
    EXPECT_EQ(start.getText().str(), "Row Height");
    EXPECT_EQ(static_cast<QSpinBox*>(start.findControl("NumericField", 100))->value(), 0);
    EXPECT_EQ(start.value, 0);

    // 501 is brought down to the upper limit of 500 rather than refused, so OK still ends with 1.
    // The dialogs start at 20, which no row expects, so a result cannot be a leftover of the start
    // value.
    const struct {
        const char* typed;
        int value;
    } rows[] = {{"0", 0}, {"500", 500}, {"501", 500}, {"37", 37}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        KRowHeightDialog height(nullptr, ResId(KRowHeightDialog::kResourceId), 20);
        // The class has to be named here because this control is a NumericField; the calls without
        // it type into Edit fields.
        gui::test::setScript({type(100, row.typed, "NumericField"), click("OKButton", 1)});
        EXPECT_EQ(height.execute(), 1);
        EXPECT_EQ(height.value, row.value);
        KColumnWidthDialog width(nullptr, ResId(KColumnWidthDialog::kResourceId), 20);
        EXPECT_EQ(width.getText().str(), "Column Width");
        gui::test::setScript({type(100, row.typed, "NumericField"), click("OKButton", 1)});
        EXPECT_EQ(width.execute(), 1);
        EXPECT_EQ(width.value, row.value);
    }
    // A current value inside the range passes through an untouched OK unchanged.
    KColumnWidthDialog kept(nullptr, ResId(KColumnWidthDialog::kResourceId), 120);
    gui::test::setScript({click("OKButton", 1)});
    EXPECT_EQ(kept.execute(), 1);
    EXPECT_EQ(kept.value, 120);
}

}  // namespace

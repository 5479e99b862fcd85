#pragma once
// The spreadsheet element's four modal dialogs, each built from its dialog resource
// (wkelvo.res) and keeping its results in public members that the caller reads after
// ModalDialog::execute answered non-zero:
//
// | class                  | resource | title                    | results                     |
// |------------------------|----------|--------------------------|-----------------------------|
// | KSheetFillDialog       | 510      | "Fill"                   | direction, stop value, step |
// | KSheetPropertiesDialog | 500      | "Spreadsheet Properties" | SheetCellProperties         |
// | KRowHeightDialog       | 520      | "Row Height"             | value (0 .. 500)            |
// | KColumnWidthDialog     | 530      | "Column Width"           | value (0 .. 500)            |
//
// Bad input shows its message (showMessage, no parent) and leaves the dialog open with
// everything as entered.
//
// Numbers typed by the user: the fill dialog's fields take an optional leading "-", digits
// and at most one "." (KSheetFillDialog::readNumber); the precision fields are read as a
// C "%d" would, except that a number beyond the range of an int counts as unreadable
// (readPrecision).  Conversions never depend on the locale.

#include <string>

#include "app/dialogs/KStyleControls.h"
#include "document/elements/sheet/SpreadsheetCellAccess.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"

class Window;

class KSheetFillDialog : public ModalDialog {
public:
    static constexpr int kResourceId = 510;
    enum Direction : int { FILL_DOWN = 1, FILL_RIGHT = 2, FILL_UP = 4, FILL_LEFT = 8 };

    // Without horizontal fills "~Down" is selected and "~Left", "~Right" disabled; then,
    // without vertical fills, "~Right" is selected and "~Up", "~Down" disabled (with neither,
    // "~Right" ends selected).
    KSheetFillDialog(Window* parent, const ResId& id, bool verticalAllowed, bool horizontalAllowed,
                     bool releaseResource = true);

    // A number as the fields take it: an optional "-" first, then digits with at most one "."
    // among them, at least one digit, and a finite value.  False leaves `out` as it was.
    static bool readNumber(const std::string& text, double& out);

    int direction = 0;          // Direction, 0 until chosen
    double stopValue = 0;
    bool hasStopValue = false;
    double stepSize = 0;
    bool accepted = false;

    // OK as a click runs it.
    void ok() { ok_.click(); }

private:
    long okClicked(void*);

    GroupBox group_;
    RadioButton down_, right_, left_, up_;
    OKButton ok_;
    CancelButton cancel_;
    FixedText stepLabel_;
    Edit step_;
    FixedText stopLabel_;
    Edit stop_;
};

// What the properties dialog shows and reads (the table in SpreadsheetCellAccess.h).
struct SheetCellProperties {
    int alignment = 0;          // 1 left, 2 center, 3 right, 4 none; 0 or 4 selects nothing
    int calculationDigits = -1; // negative: not set (shown empty)
    int displayedDecimals = -1;
    int evaluation = 3;         // 1 floating point, 2 symbolic, 3 none
    int colourKind = 0;         // 0 no colour, 1 `colour`; another kind selects no list entry
    CellColour colour;
    int colourIndex = 0;        // 0: use `colour`; the dialog's own choices always give 0
};

class KSheetPropertiesDialog : public ModalDialog {
public:
    static constexpr int kResourceId = 500;
    // List positions of the cell colour list: "*", the named colours in table order, then
    // "User-Defined".
    static constexpr int kNoColourEntry = 0;
    static constexpr int kUserColourEntry = kStyleColorCount + 1;
    static constexpr int kSwatchWidth = 20;
    static constexpr int kSwatchHeight = 10;

    // `sheet` is borrowed for the dialog's lifetime (null: Apply applies nothing).
    KSheetPropertiesDialog(Window* parent, const ResId& id, SpreadsheetCellAccess* sheet,
                           const SheetCellProperties& current);

    // A precision field's text as "%d" reads it: white space, an optional sign, digits.  False
    // (nothing read) for a text with no digit there and for a number beyond an int.
    static bool readPrecision(const std::string& text, int& out);

    SheetCellProperties values;

    // The buttons, as a click runs them.
    void apply() { apply_.click(); }

private:
    void showValues();
    void readValues();
    long colourSelected(void*);

    Window* parent_;
    SpreadsheetCellAccess* sheet_;
    GroupBox alignmentGroup_;
    RadioButton left_, center_, right_;
    GroupBox precisionGroup_;
    FixedText digitsLabel_;
    Edit digits_, decimals_;
    FixedText decimalsLabel_;
    OKButton ok_;
    CancelButton cancel_;
    PushButton apply_;
    GroupBox evaluationGroup_;
    RadioButton floating_, symbolic_;
    FixedText colourLabel_;
    ListBox colours_;
};

// The row height and column width dialogs: one numeric field without decimals, 0 to 500,
// starting at the current value (0 for a negative one).
class KSheetSizeDialog : public ModalDialog {
public:
    int value = 0;

protected:
    KSheetSizeDialog(Window* parent, const ResId& id, int current);

private:
    FixedText label_;
    NumericField field_;
    OKButton ok_;
    CancelButton cancel_;
};

class KRowHeightDialog : public KSheetSizeDialog {
public:
    static constexpr int kResourceId = 520;
    KRowHeightDialog(Window* parent, const ResId& id, int currentHeight, bool releaseResource = true)
        : KSheetSizeDialog(parent, id, currentHeight) {
        (void)releaseResource;
    }
};

class KColumnWidthDialog : public KSheetSizeDialog {
public:
    static constexpr int kResourceId = 530;
    KColumnWidthDialog(Window* parent, const ResId& id, int currentWidth, bool releaseResource = true)
        : KSheetSizeDialog(parent, id, currentWidth) {
        (void)releaseResource;
    }
};

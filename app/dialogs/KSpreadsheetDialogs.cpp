// The spreadsheet element's dialogs (KSpreadsheetDialogs.h).
#include "app/dialogs/KSpreadsheetDialogs.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/gui/Bitmap.h"
#include "platform/gui/StdDialogs.h"
#include "platform/gui/VirtualDevice.h"
#include "util/messages.h"

// ---- fill --------------------------------------------------------------------------------------

KSheetFillDialog::KSheetFillDialog(Window* parent, const ResId& id, bool verticalAllowed, bool horizontalAllowed,
                                   bool releaseResource)
    : ModalDialog(parent, id, releaseResource),
      group_(this, ResId(1)),
      down_(this, ResId(103)),
      right_(this, ResId(102)),
      left_(this, ResId(100)),
      up_(this, ResId(101)),
      ok_(this, ResId(1)),
      cancel_(this, ResId(1)),
      stepLabel_(this, ResId(1)),
      step_(this, ResId(105)),
      stopLabel_(this, ResId(2)),
      stop_(this, ResId(106)) {
    // The two blocks run in this order on purpose: each checks a button of the other axis and
    // disables its own, so when neither axis is allowed the later check of right_ is the one that
    // stands. With both axes allowed, no button is touched here.
    if (!horizontalAllowed) {
        down_.check();
        left_.enable(false);
        right_.enable(false);
    }
    if (!verticalAllowed) {
        right_.check();
        up_.enable(false);
        down_.enable(false);
    }
    ok_.setClickHdl(Link(this, &KSheetFillDialog::okClicked));
}

// Works in two passes: a stripped copy proves the shape, then the untouched text is converted. The
// shape pass keeps out spellings such as "inf", "nan", "1e5", "+3" or " 3". For "-1.5" the copy
// shrinks to "15", which is all digits, and the conversion yields -1.5.
bool KSheetFillDialog::readNumber(const std::string& text, double& out) {
    // The shape first: the first "." and a leading "-" aside, digits only, and at least one.
    std::string rest = text;
    // Only the first dot is removed, so a second one stays and fails the digit test: "1.2.3"
    // becomes "12.3" and is refused.
    if (std::size_t dot = rest.find('.'); dot != std::string::npos) rest.erase(dot, 1);
    // Because the dot goes first, ".-5" also gets through the shape test as "5". The conversion
    // below then rejects it, since a number cannot start with ".-", so neither pass is enough
    // alone.
    if (!rest.empty() && rest[0] == '-') rest.erase(0, 1);
    if (rest.empty()) return false;
    for (char c : rest)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // Then the value of the whole text, which must convert completely to a finite double
    // (a number of hundreds of digits is out of range).
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// Each failed check returns before accepted is set and before endDialog, which keeps the dialog
// running. The public members may already hold values from a failed attempt, so callers must look
// at accepted before using them.
long KSheetFillDialog::okClicked(void*) {
    // 1. The direction: the first selected of left, right, up, down.
    direction = left_.isChecked() ? FILL_LEFT : right_.isChecked() ? FILL_RIGHT
              : up_.isChecked()   ? FILL_UP   : down_.isChecked()  ? FILL_DOWN : 0;
    if (direction == 0) {
        showMessage("No fill direction has been selected.");
        return 0;
    }
    // 2. The stop value, when one is given.
    const std::string stop = stop_.getText().str();
    // An empty field is valid and means a fill without a limit. Both members are reset because an
    // earlier click on OK may have stored a stop value and then failed on the step.
    if (stop.empty()) {
        hasStopValue = false;
        stopValue = 0;
    } else if (readNumber(stop, stopValue)) {
        hasStopValue = true;
    } else {
        showMessage("Invalid data for Stop Value.");
        return 0;
    }
    // 3. The step.
    const std::string step = step_.getText().str();
    if (step.empty()) {
        stepSize = 0;
    } else if (!readNumber(step, stepSize)) {
        showMessage("Invalid data for Step Size.");
        return 0;
    }
    // 4. A stop value needs a step to get there.
    if (stepSize == 0 && hasStopValue) {
        showMessage("No Step Size has been specified.");
        return 0;
    }
    accepted = true;
    endDialog(1);
    return 1;
}

// ---- properties --------------------------------------------------------------------------------

namespace {

// Draws one colour sample for the list on an off-screen device: a filled rectangle with a black
// outline, which keeps light colours such as White visible against the list's background.
Bitmap swatch(const StyleColorRow& row) {
    VirtualDevice device;
    device.setOutputSizePixel(Size(KSheetPropertiesDialog::kSwatchWidth, KSheetPropertiesDialog::kSwatchHeight));
    device.setPen(Pen(Color::fromRGB8(0, 0, 0)));
    device.setFillInBrush(Brush(Color::fromRGB8(row.red, row.green, row.blue), BRUSH_SOLID));
    // The far corner is the last pixel, (19, 9) on the 20 by 10 surface, so the right and bottom
    // edges of the outline fall inside the bitmap.
    device.drawRect(Rectangle(0, 0, KSheetPropertiesDialog::kSwatchWidth - 1, KSheetPropertiesDialog::kSwatchHeight - 1));
    return device.getBitmap(Point(0, 0), Size(KSheetPropertiesDialog::kSwatchWidth, KSheetPropertiesDialog::kSwatchHeight));
}

// Carries over the bytes only. nameIndex stays 0, which does no harm because colorName compares
// nothing but the bytes.
StyleDialogColor styleColour(const CellColour& c) {
    StyleDialogColor s;
    s.red = c.red;
    s.green = c.green;
    s.blue = c.blue;
    return s;
}

}  // namespace

KSheetPropertiesDialog::KSheetPropertiesDialog(Window* parent, const ResId& id, SpreadsheetCellAccess* sheet,
                                               const SheetCellProperties& current)
    : ModalDialog(parent, id),
      values(current),
      parent_(parent),
      sheet_(sheet),
      alignmentGroup_(this, ResId(1)),
      left_(this, ResId(101)),
      center_(this, ResId(100)),
      right_(this, ResId(104)),
      precisionGroup_(this, ResId(2)),
      digitsLabel_(this, ResId(1)),
      digits_(this, ResId(104)),
      decimals_(this, ResId(105)),
      decimalsLabel_(this, ResId(2)),
      ok_(this, ResId(1)),
      cancel_(this, ResId(1)),
      apply_(this, ResId(106)),
      evaluationGroup_(this, ResId(3)),
      floating_(this, ResId(107)),
      symbolic_(this, ResId(108)),
      colourLabel_(this, ResId(3)),
      colours_(this, ResId(109)) {
    // The insertion order is a contract with colourSelected, which decides by position: 0 is "*",
    // 1 to 16 are the table rows and 17 is kUserColourEntry. An entry added in between would shift
    // the meaning of those after it.
    colours_.insertEntry("*");
    for (const StyleColorRow& row : StyleColorTable) colours_.insertEntry(row.name, swatch(row));
    colours_.insertEntry("User-Defined");

    // The colour needs no reading here, because colourSelected has already stored it in values;
    // readValues collects the remaining controls before the dialog closes.
    ok_.setClickHdl(Link([this](void*) -> long {
        readValues();
        endDialog(1);
        return 1;
    }));
    cancel_.setClickHdl(Link([this](void*) -> long {
        endDialog(0);
        return 1;
    }));
    // Applies without closing. The controls are read even when there is no sheet, so values is up
    // to date either way, and the selected block is asked for at each click instead of being
    // remembered from construction.
    apply_.setClickHdl(Link([this](void*) -> long {
        readValues();
        if (!sheet_) return 0;
        const CellBlock block = sheet_->selectedBlock();
        sheet_->applyCellProperties(block, values.alignment, values.calculationDigits, values.displayedDecimals,
                                    values.evaluation, values.colourKind, values.colour, values.colourIndex);
        return 1;
    }));
    colours_.setSelectHdl(Link(this, &KSheetPropertiesDialog::colourSelected));
    showValues();
}

// Stops at the first non-digit after the number and ignores the rest, so " 12abc" gives 12, while
// "abc" or "- 5" gives false and leaves the output alone.
bool KSheetPropertiesDialog::readPrecision(const std::string& text, int& out) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // One more than INT_MAX is let through because -2147483648 is a valid int whose digits
        // exceed INT_MAX. Leaving the loop here also keeps value far from overflowing, however
        // many digits follow.
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    // Settles the case the loop let through: 2147483648 passes with a minus sign and is refused
    // without one.
    if (value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

void KSheetPropertiesDialog::showValues() {
    left_.check(values.alignment == 1);
    center_.check(values.alignment == 2);
    right_.check(values.alignment == 3);
    // Turns the "not set" numbers into an empty field. readPrecision refuses empty text, so an
    // unset value of -1 survives a round trip through the dialog unchanged.
    auto number = [](int v) { return v < 0 ? std::string() : std::to_string(v); };
    digits_.setText(number(values.calculationDigits));
    decimals_.setText(number(values.displayedDecimals));
    floating_.check(values.evaluation == 1);
    symbolic_.check(values.evaluation == 2);
    if (values.colourKind == 0 || values.colourKind == 1) {
        const char* name = colorName(styleColour(values.colour));
        colours_.selectEntry(name ? name : "User-Defined");
    } else {
        colours_.setNoSelection();
    }
}

// Alignment and evaluation are rebuilt from the buttons, so with none checked they become 4 and 3;
// an alignment that came in as 0 therefore leaves as 4.
void KSheetPropertiesDialog::readValues() {
    values.alignment = left_.isChecked() ? 1 : center_.isChecked() ? 2 : right_.isChecked() ? 3 : 4;
    // A field "%d" cannot read keeps the value; a negative number means "not set".
    int n = 0;
    // Emptying the field keeps the former setting; typing a negative number such as -1 is what
    // unsets it, stored as -2.
    if (readPrecision(digits_.getText().str(), n)) values.calculationDigits = n < 0 ? -2 : n;
    if (readPrecision(decimals_.getText().str(), n)) values.displayedDecimals = n < 0 ? -2 : n;
    values.evaluation = floating_.isChecked() ? 1 : symbolic_.isChecked() ? 2 : 3;
}

// Stores the choice in values at once, so a later OK or Apply finds it there.
long KSheetPropertiesDialog::colourSelected(void*) {
    const int pos = colours_.getSelectEntryPos();
    if (pos == kUserColourEntry) {
        ColorDialog chooser(parent_, WB_COLORDIALOG);
        // The chooser starts from the present colour only when one is set; with another colourKind
        // the bytes in values are not in use.
        if (values.colourKind == 1) chooser.setColor(Color::fromRGB8(values.colour.red, values.colour.green, values.colour.blue));
        if (chooser.execute()) {
            values.colourKind = 1;
            // The chooser's components are wider than a byte, so the high byte is taken: 0xFFFF
            // becomes 255.
            values.colour.red = static_cast<std::uint8_t>(chooser.getColor().getRed() >> 8);
            values.colour.green = static_cast<std::uint8_t>(chooser.getColor().getGreen() >> 8);
            values.colour.blue = static_cast<std::uint8_t>(chooser.getColor().getBlue() >> 8);
            // A non-zero colour-name index would make the cells show that named colour
            // instead of the one just chosen.
            values.colourIndex = 0;
        }
        // A chosen colour that has a name shows under that name.
        if (values.colourKind == 1)
            if (const char* name = colorName(styleColour(values.colour))) colours_.selectEntry(name);
    } else if (pos == kNoColourEntry) {
        values.colourKind = 0;
    } else if (pos > kNoColourEntry && pos < kUserColourEntry) {
        // The entry's text is the key back into StyleColorTable, so the list must show the table's
        // names unaltered. Position 3, for example, reads "Red" and gives 255, 0, 0 with index 0.
        const StyleDialogColor c = colorFromName(colours_.getEntry(static_cast<std::uint16_t>(pos)).str().c_str());
        values.colourKind = 1;
        values.colour.red = c.red;
        values.colour.green = c.green;
        values.colour.blue = c.blue;
        values.colourIndex = c.nameIndex;
    }
    return 1;
}

// ---- row height and column width ---------------------------------------------------------------

KSheetSizeDialog::KSheetSizeDialog(Window* parent, const ResId& id, int current)
    : ModalDialog(parent, id),
      label_(this, ResId(1)),
      field_(this, ResId(100)),
      ok_(this, ResId(1)),
      cancel_(this, ResId(1)) {
    // The limits are set before the starting value, so that value is entered with the 0 to 500
    // range already in force.
    field_.setMin(0);
    field_.setMax(500);
    field_.setValue(current < 0 ? 0 : current);
    // value is filled only here and stays 0 if the dialog is closed any other way, so it means
    // something only after a non-zero execute.
    ok_.setClickHdl(Link([this](void*) -> long {
        value = static_cast<int>(field_.getValue());
        endDialog(1);
        return 1;
    }));
}

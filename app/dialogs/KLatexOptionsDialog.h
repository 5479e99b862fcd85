#pragma once
// KLatexOptionsDialog: the question a LaTeX export asks before anything is written, built from
// dialog resource 8006 "LaTeX Options" (wkelvo.res): the fixed text 1 "Mathematics Formatting
// ~Width:", the metric field 1 with the width in inches (two decimals, 0.00 to 24.00), OK 1 and
// Cancel 1.
//
// The caller sets the starting width (setWidth(6, FUNIT_INCH): 6.00"), runs the dialog and,
// after OK, exports with width() points and formatOption().  A typed width beyond 24.00 inches is
// held at 24.00.

#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"

class Window;

class KLatexOptionsDialog : public ModalDialog {
public:
    static constexpr int kResourceId = 8006;
    // The field's largest value: 24.00 inches.
    static constexpr long long kMaxWidthHundredths = 2400;

    explicit KLatexOptionsDialog(Window* parent);

    // The field's value from a plain value in a field unit (FUNIT_INCH, FUNIT_POINT, ...).
    void setWidth(long value, int unit);
    // The width in points, its decimals dropped.
    int width() const;
    // Whether the export writes for LaTeX2e (\usepackage); always true.
    bool formatOption() const { return true; }

private:
    FixedText label_;
    MetricField width_;
    OKButton ok_;
    CancelButton cancel_;
};

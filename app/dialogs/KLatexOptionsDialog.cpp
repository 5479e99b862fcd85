// The LaTeX export's options question (rules in KLatexOptionsDialog.h).
#include "app/dialogs/KLatexOptionsDialog.h"

namespace {
// Keeps the width as a whole number with two implied decimals, scaling by 100 on the way in and
// out.
constexpr int kDecimals = 2;
constexpr long long kScale = 100;  // 10^kDecimals
}  // namespace

KLatexOptionsDialog::KLatexOptionsDialog(Window* parent)
    : ModalDialog(parent, ResId(kResourceId)), label_(this, ResId(1)), width_(this, ResId(1)), ok_(this, ResId(1)),
      cancel_(this, ResId(1)) {
    width_.setUnit(FUNIT_INCH);
    width_.setDecimalDigits(kDecimals);
    width_.setMin(0);
    width_.setMax(kMaxWidthHundredths);
    // One spin step is 25 hundredths, a quarter inch.
    width_.setSpinSize(kScale / 4);
}

void KLatexOptionsDialog::setWidth(long value, int unit) { width_.setValue(value * kScale, unit); }

// 6.00 inches reads as 43200 hundredths of a point, giving 432.
int KLatexOptionsDialog::width() const { return static_cast<int>(width_.getValue(FUNIT_POINT) / kScale); }

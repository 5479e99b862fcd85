// The axis range dialogs (KAxisRangeDialog.h).
#include "app/dialogs/KAxisRangeDialog.h"

#include <memory>

#include "document/elements/math/KAlgeb.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "util/messages.h"

namespace {

// Lets the user choose, for each plot axis, between the default range and two typed bounds. A
// Group holds one axis's controls and its own enable and validity rules; the dialogs own two or
// three groups and close through checkXY only when the groups pass. runSmartPlotRangeDialog copies
// the caller's ranges in, runs the dialog and copies the result back after OK. Bounds are parsed
// twice, once to validate and again in boundText to produce the text handed out.
bool parses(const Edit& field) {
    KAlgeb bound(field.getText().str().c_str());
    return bound.expression() != nullptr;
}

}  // namespace

// The label's id comes separately because it does not always follow the box: X has box 100 and
// label 104, while Y has box 106 and label 100. For X the other controls are 101, 102, 103 and
// 105.
KAxisRangeDialog::Group::Group(Dialog* dialog, int boxId, int toId)
    : box(dialog, ResId(boxId)),
      defaultButton(dialog, ResId(boxId + 1)),
      rangeButton(dialog, ResId(boxId + 2)),
      from(dialog, ResId(boxId + 3)),
      toLabel(dialog, ResId(toId)),
      to(dialog, ResId(boxId + 5)) {
    // The handler captures this group's address, so the group must stay where it was built, as a
    // member of its dialog.
    Link rule([this](void*) -> long {
        enableRule();
        return 1;
    });
    defaultButton.setClickHdl(rule);
    rangeButton.setClickHdl(rule);
}

void KAxisRangeDialog::Group::set(const AxisRange& range) {
    defaultButton.check(range.isDefault);
    rangeButton.check(!range.isDefault);
    from.enable(!range.isDefault);
    to.enable(!range.isDefault);
    // The texts are filled in on a default axis too, so switching to the range button shows the
    // bounds that came in.
    from.setText(range.from.text());
    to.setText(range.to.text());
}

void KAxisRangeDialog::Group::enableRule() {
    const bool range = !defaultButton.isChecked();
    from.enable(range);
    to.enable(range);
}

bool KAxisRangeDialog::Group::valid() const {
    if (isDefault()) return true;
    return parses(from) && parses(to);
}

KAxisRangeDialog::KAxisRangeDialog(Window* parent, const ResId& id)
    : ModalDialog(parent, id),
      x_(this, 100, 104),
      y_(this, 106, 100),
      ok_(this, ResId(112)),
      cancel_(this, ResId(113)) {
    ok_.setClickHdl(Link([this](void*) -> long { return checkXY() ? 1 : 0; }));
}

void KAxisRangeDialog::boundText(const Edit& field, KString& out) {
    out.clear();
    KAlgeb bound(field.getText().str().c_str());
    bound.toText(out);
}

bool KAxisRangeDialog::checkXY() {
    if (!x_.valid()) {
        showMessage("X axis range invalid.");
        return false;
    }
    if (!y_.valid()) {
        showMessage("Y axis range invalid.");
        return false;
    }
    endDialog(1);
    return true;
}

// This click handler takes the place of the one the base constructor set, so it must call checkXY
// itself; that call also ends the dialog, which is why Z is tested before it.
KAxisRange3DDialog::KAxisRange3DDialog(Window* parent, const ResId& id)
    : KAxisRangeDialog(parent, id), z_(this, 114, 118) {
    ok_.setClickHdl(Link([this](void*) -> long {
        if (!z_.valid()) {
            showMessage("Z axis range invalid.");
            return 0;
        }
        return checkXY() ? 1 : 0;
    }));
}

namespace {

AxisRange toAxisRange(const SmartPlotRange& range) {
    AxisRange axis;
    axis.isDefault = range.isDefault;
    axis.from = range.from;
    axis.to = range.to;
    return axis;
}

}  // namespace

bool runSmartPlotRangeDialog(int dimension, SmartPlotRange* ranges) {
    std::unique_ptr<KAxisRangeDialog> dialog;
    KAxisRange3DDialog* dialog3 = nullptr;
    if (dimension == 3) {
        auto made = std::make_unique<KAxisRange3DDialog>(nullptr, ResId(KAxisRange3DDialog::kResourceId));
        dialog3 = made.get();
        dialog3->setZRange(toAxisRange(ranges[2]));
        dialog = std::move(made);
    } else {
        dialog = std::make_unique<KAxisRangeDialog>(nullptr, ResId(KAxisRangeDialog::kResourceId));
    }
    dialog->setXRange(toAxisRange(ranges[0]));
    dialog->setYRange(toAxisRange(ranges[1]));
    // On Cancel nothing has been written yet, so the caller's ranges stay as they were.
    if (dialog->execute() == 0) return false;
    ranges[0].isDefault = dialog->isXDefault();
    ranges[1].isDefault = dialog->isYDefault();
    // An axis left on its default keeps its earlier bound texts; only the flag changes.
    if (!ranges[0].isDefault) {
        dialog->xFrom(ranges[0].from);
        dialog->xTo(ranges[0].to);
    }
    if (!ranges[1].isDefault) {
        dialog->yFrom(ranges[1].from);
        dialog->yTo(ranges[1].to);
    }
    if (dialog3) {
        ranges[2].isDefault = dialog3->isZDefault();
        if (!ranges[2].isDefault) {
            dialog3->zFrom(ranges[2].from);
            dialog3->zTo(ranges[2].to);
        }
    }
    return true;
}

// KWindowViewSettings: the view options of one worksheet window (range marks, invisibles, zoom)
// and its zoom commands: the Zoom Factor items, the zoom keys' steps and Ctrl+wheel.
#include "app/KWindowViewSettings.h"

#include <algorithm>

#include "app/KScrolledDocWindow.h"
#include "app/KWindowHost.h"
#include "document/views/WindowView.h"
#include "platform/gui/base/input_events.h"

namespace {

using C = CommandId;

}  // namespace

// The ratio comes from the zoom command alone; the numerator and denominator inside the passed
// options are not consulted. With null, only the three switches are forced off, and the other
// fields keep the defaults of KViewOptions.
void KWindowViewSettings::setViewOptions(const KViewOptions* options) {
    KViewOptions values;
    values.showSectionRanges = values.showGroupRanges = values.showInvisibles = 0;
    if (options) values = *options;
    int numerator = 1, denominator = 1;
    zoomCommand_ = zoomOfCommand(commandOfItem(values.zoomCommand), numerator, denominator) ? values.zoomCommand
                                                                                            : itemOf(C::Zoom100);
    // Stored before the view is looked up, so the options are kept even when the window has no
    // view yet.
    options_ = values;
    WindowView* view = w_.view();
    if (!view) return;
    view->showSectionRanges = values.showSectionRanges != 0;
    view->showGroupRanges = values.showGroupRanges != 0;
    view->showInvisible = values.showInvisibles != 0;
    view->setZoom(numerator, denominator);
}

const KViewOptions& KWindowViewSettings::rememberViewOptions() {
    getViewOptions(options_);
    return options_;
}

// Reads the switches and the ratio from the view, not from options_. Without a view they come out
// as off and 1/1, while the zoom command is still the stored one.
void KWindowViewSettings::getViewOptions(KViewOptions& out) const {
    const WindowView* view = w_.view();
    out.showSectionRanges = view && view->showSectionRanges ? 1 : 0;
    out.showGroupRanges = view && view->showGroupRanges ? 1 : 0;
    out.showInvisibles = view && view->showInvisible ? 1 : 0;
    out.zoomNumerator = view ? view->zoomNumerator() : 1;
    out.zoomDenominator = view ? view->zoomDenominator() : 1;
    out.zoomCommand = zoomCommand_;
}

bool KWindowViewSettings::zoomOfCommand(CommandId command, int& numerator, int& denominator) {
    if (inRange(command, C::ZoomFirst, C::ZoomLast)) {
        // The table runs parallel to the command ids: ZoomFirst takes row 0, the next id row 1.
        const ZoomRatio& row = kZoomRatios[offsetIn(command, C::ZoomFirst)];
        numerator = row.numerator;
        denominator = row.denominator;
        return true;
    }
    numerator = denominator = 1;
    return false;
}

bool KWindowViewSettings::zoom(CommandId command) {
    int numerator = 1, denominator = 1;
    zoomOfCommand(command, numerator, denominator);
    w_.clearMarks();
    WindowView* view = w_.view();
    const int oldNumerator = view->zoomNumerator(), oldDenominator = view->zoomDenominator();
    // A false answer from setZoom counts as a refusal only if the ratio was to change; choosing
    // the current zoom again still lays out anew. On a refusal the marks are already cleared, but
    // zoomCommand_ and the options stay.
    if (!view->setZoom(numerator, denominator) && (oldNumerator != numerator || oldDenominator != denominator))
        return false;
    // The view's fonts were realised at the old zoom: they go, and the layout takes new ones.
    view->dropStyles(-1);
    w_.relayoutAll();
    w_.docWindow().invalidate();
    zoomCommand_ = itemOf(zoomOfCommand(command, numerator, denominator) ? command : C::Zoom100);
    // Must follow the assignment above, because the remembered options take their zoom command
    // from zoomCommand_.
    rememberViewOptions();
    return true;
}

bool KWindowViewSettings::zoomStep(int steps) {
    // Stepping is plain arithmetic on item ids, so a large step stops at the first or last item:
    // two steps up from the last but one moves one.
    const int next = std::clamp(zoomCommand_ + steps, int(itemOf(CommandId::ZoomFirst)), int(itemOf(CommandId::ZoomLast)));
    if (next == zoomCommand_) return false;
    return w_.docWindow().command(commandOfItem(next));
}

void KWindowViewSettings::wheelZoom(int delta) {
    // One Zoom Factor step a notch (away from the user: larger).
    turn_ += delta;
    // Division truncates toward zero, so the remainder keeps its sign: one and a half notches
    // backwards give -1 step and leave half a notch backwards for the next call.
    const int notches = turn_ / kWheelNotch;
    turn_ -= notches * kWheelNotch;
    if (notches != 0) zoomStep(notches);
}

#pragma once
// The axis range dialogs of the plot regions: KAxisRangeDialog (resource 8011) for the
// horizontal and vertical axis of a 2-D plot, KAxisRange3DDialog (8012) for the X, Y and Z
// axis of a 3-D plot; both titled "Axis Ranges".
//
// Each axis has a group: "Default" (the plot's own range) or the range button with a lower
// and an upper bound, typed as expressions of the worksheet's language.  The bound fields are
// enabled exactly while the range button is selected (the enable rule, run by both buttons).
//
// OK parses the bounds of every group not on "Default" (KAlgeb) and, when one gives no
// expression, shows the group's message ("X axis range invalid.", "Y axis range invalid.",
// "Z axis range invalid."; the 3-D dialog checks Z first) and stays open with the texts as
// typed.  A group on "Default" is never parsed.
//
// Calling order (the plot regions): construct, set each axis, ModalDialog::execute; after a
// non-zero answer read the bounds of each axis that is not default.  The bound readers give
// the one-line printer's text of the parsed bound (empty when it does not parse).

#include "platform/gui/Dialog.h"
#include "util/KString.h"

class Window;

struct AxisRange {
    bool isDefault = true;
    KString from;
    KString to;
};

class KAxisRangeDialog : public ModalDialog {
public:
    static constexpr int kResourceId = 8011;

    KAxisRangeDialog(Window* parent, const ResId& id);

    void setXRange(const AxisRange& range) { x_.set(range); }
    void setYRange(const AxisRange& range) { y_.set(range); }
    bool isXDefault() const { return x_.isDefault(); }
    bool isYDefault() const { return y_.isDefault(); }
    void xFrom(KString& out) const { boundText(x_.from, out); }
    void xTo(KString& out) const { boundText(x_.to, out); }
    void yFrom(KString& out) const { boundText(y_.from, out); }
    void yTo(KString& out) const { boundText(y_.to, out); }

    // OK as a click runs it.
    void ok() { ok_.click(); }

protected:
    // One axis: its group box, the two radio buttons, the bound fields and the "to" between
    // them.  Ids: the box, then "Default", the range button and the lower bound one after
    // another; the upper bound five after the box.
    struct Group {
        Group(Dialog* dialog, int boxId, int toId);
        void set(const AxisRange& range);
        bool isDefault() const { return defaultButton.isChecked(); }
        void enableRule();
        // On "Default", or both bounds parse.
        bool valid() const;

        GroupBox box;
        RadioButton defaultButton;
        RadioButton rangeButton;
        Edit from;
        FixedText toLabel;
        Edit to;
    };

    static void boundText(const Edit& field, KString& out);
    // The 2-D checks and the end of the dialog; false when a group failed (its message shown).
    bool checkXY();

    Group x_;
    Group y_;
    OKButton ok_;
    CancelButton cancel_;
};

class KAxisRange3DDialog : public KAxisRangeDialog {
public:
    static constexpr int kResourceId = 8012;

    KAxisRange3DDialog(Window* parent, const ResId& id);

    void setZRange(const AxisRange& range) { z_.set(range); }
    bool isZDefault() const { return z_.isDefault(); }
    void zFrom(KString& out) const { boundText(z_.from, out); }
    void zTo(KString& out) const { boundText(z_.to, out); }

private:
    Group z_;
};

// The dialog of the dimension (2 or 3) over the smart plot region's ranges, run modally; the
// user's choice is left in `ranges`.  False on Cancel.
struct SmartPlotRange;
bool runSmartPlotRangeDialog(int dimension, SmartPlotRange* ranges);

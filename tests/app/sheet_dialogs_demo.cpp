// Opens one of the spreadsheet or axis range dialogs on the real display, for
// sheet_dialogs_xvfb.sh to drive with xdotool:
//   sheet_dialogs_demo <fill | properties | row | column | axis | axis3d>
// The dialog sits with its client area at (40, 40) of the screen.  Before it runs, the demo
// prints "CTRL <class> <id> <x> <y> <width> <height>" (screen pixels) for each control the
// script uses, then "READY"; when the dialog ends it prints "RESULT <answer> ..." with the
// values the caller would read, and exits.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <QWidget>

#include "app/dialogs/KAxisRangeDialog.h"
#include "app/dialogs/KSpreadsheetDialogs.h"
#include "app/program_resources.h"
#include "platform/gui/Application.h"
#include "tovu/dag.h"
#include "util/messages.h"

namespace {

// Builds the dialog named on the command line, places it at a fixed spot, prints where its
// controls are and runs it until it is answered. The order matters to the driving script: place
// comes before printControl, whose coordinates assume that spot, and ready comes last before
// execute. After execute returns, the values are read from the dialog object, which is still
// alive, and printed on the RESULT line. Message boxes raised meanwhile go through hooks that main
// installs before the dialog is built.
void place(Dialog& dialog) { dialog.setPosSizePixel(Point(40, 40), dialog.getOutputSizePixel()); }

// Qt's geometry is relative to the parent widget, so the 40 that place uses is added to both
// coordinates: a control at (10, 20) is printed as 50 60. The two places must change together. A
// control the dialog lacks prints no line.
void printControl(const Dialog& dialog, const char* cls, int id) {
    QWidget* w = dialog.findControl(cls, id);
    if (!w) return;
    const QRect r = w->geometry();
    std::printf("CTRL %s %d %d %d %d %d\n", cls, id, 40 + r.x(), 40 + r.y(), r.width(), r.height());
}

void ready() {
    std::printf("READY\n");
    // Output to a pipe is held in a buffer; the flush sends READY and the CTRL lines before it
    // while the dialog waits for input.
    std::fflush(stdout);
}

// Takes the getter as a member pointer, so one function serves both ends of the x and y ranges.
// The quotes keep an empty bound visible as "" on the RESULT line.
std::string bound(void (KAxisRangeDialog::*read)(KString&) const, const KAxisRangeDialog& d) {
    KString out;
    (d.*read)(out);
    return std::string("\"") + out.text() + "\"";
}

}  // namespace

// Exit status 2 means a missing or unknown dialog name, 3 that the program's resources did not
// load, and 0 that the dialog ran, whatever its answer was.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    tovu_start();
    gui::ensureApplication();
    if (!loadProgramResources()) return 3;
    MessageGuiHooks hooks;
    hooks.errorBox = [](void*, int style, const char* text) {
        std::printf("MESSAGE %s\n", text);
        // Flushed before the box runs, so the script can read the message while the box is still
        // open.
        std::fflush(stdout);
        ErrorBox(nullptr, style, text).execute();
    };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);

    const std::string which = argv[1];
    if (which == "fill") {
        KSheetFillDialog d(nullptr, ResId(KSheetFillDialog::kResourceId), true, true);
        place(d);
        for (int id : {100, 101, 102, 103}) printControl(d, "RadioButton", id);
        printControl(d, "Edit", 105);
        printControl(d, "Edit", 106);
        printControl(d, "OKButton", 1);
        ready();
        long r = d.execute();
        std::printf("RESULT %ld direction %d step %g stop %g given %d\n", r, d.direction, d.stepSize, d.stopValue,
                    d.hasStopValue ? 1 : 0);
    } else if (which == "properties") {
        SheetCellProperties current;
        current.alignment = 2;
        current.calculationDigits = 10;
        current.displayedDecimals = 2;
        current.evaluation = 1;
        current.colourKind = 1;
        current.colour = {128, 128, 128};
        KSheetPropertiesDialog d(nullptr, ResId(KSheetPropertiesDialog::kResourceId), nullptr, current);
        place(d);
        printControl(d, "ListBox", 109);
        printControl(d, "OKButton", 1);
        ready();
        long r = d.execute();
        // Printed from the dialog's own values; current only supplied the starting ones.
        std::printf("RESULT %ld alignment %d digits %d decimals %d evaluation %d kind %d colour %d %d %d\n", r,
                    d.values.alignment, d.values.calculationDigits, d.values.displayedDecimals, d.values.evaluation,
                    d.values.colourKind, d.values.colour.red, d.values.colour.green, d.values.colour.blue);
    } else if (which == "row" || which == "column") {
        // Held by the base class, so that placing, running and reading the value are written once
        // for both dialogs.
        std::unique_ptr<KSheetSizeDialog> d;
        if (which == "row") d = std::make_unique<KRowHeightDialog>(nullptr, ResId(KRowHeightDialog::kResourceId), -1);
        else d = std::make_unique<KColumnWidthDialog>(nullptr, ResId(KColumnWidthDialog::kResourceId), 64);
        place(*d);
        printControl(*d, "NumericField", 100);
        printControl(*d, "OKButton", 1);
        ready();
        long r = d->execute();
        std::printf("RESULT %ld value %d\n", r, d->value);
    } else if (which == "axis" || which == "axis3d") {
        const bool three = which == "axis3d";
        std::unique_ptr<KAxisRangeDialog> d;
        KAxisRange3DDialog* d3 = nullptr;
        if (three) {
            auto made = std::make_unique<KAxisRange3DDialog>(nullptr, ResId(KAxisRange3DDialog::kResourceId));
            // Taken before the move, which hands over ownership but leaves the object where it is,
            // so d3 stays valid as long as d. It stays null for the two-axis dialog, and the z
            // steps below test it for that.
            d3 = made.get();
            d = std::move(made);
        } else {
            d = std::make_unique<KAxisRangeDialog>(nullptr, ResId(KAxisRangeDialog::kResourceId));
        }
        AxisRange def;
        def.from.assign("-10");
        def.to.assign("10");
        d->setXRange(def);
        d->setYRange(def);
        if (d3) d3->setZRange(def);
        place(*d);
        // One list of ids serves both axis dialogs, since printControl passes over the ids a
        // dialog does not have.
        for (int id : {102, 108, 116}) printControl(*d, "RadioButton", id);
        for (int id : {103, 105, 109, 111, 117, 119}) printControl(*d, "Edit", id);
        // The OK button has id 112 in the axis dialogs, not 1 as in the others.
        printControl(*d, "OKButton", 112);
        ready();
        long r = d->execute();
        // The line is left open here for the z part; the newline follows once for both dialogs.
        // The strings that bound returns live until the printf call is complete, so their c_str()
        // pointers hold.
        std::printf("RESULT %ld x %d %s %s y %d %s %s", r, d->isXDefault() ? 1 : 0,
                    bound(&KAxisRangeDialog::xFrom, *d).c_str(), bound(&KAxisRangeDialog::xTo, *d).c_str(),
                    d->isYDefault() ? 1 : 0, bound(&KAxisRangeDialog::yFrom, *d).c_str(),
                    bound(&KAxisRangeDialog::yTo, *d).c_str());
        if (d3) {
            KString from, to;
            d3->zFrom(from);
            d3->zTo(to);
            std::printf(" z %d \"%s\" \"%s\"", d3->isZDefault() ? 1 : 0, from.text(), to.text());
        }
        std::printf("\n");
    } else {
        return 2;
    }
    std::fflush(stdout);
    messages_clear_gui_hooks();
    return 0;
}

// The spreadsheet element's dialogs (KSpreadsheetDialogHooks.h).
#include "app/dialogs/KSpreadsheetDialogHooks.h"

#include "app/dialogs/KSpreadsheetDialogs.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "platform/gui/Resource.h"

namespace {

// One template serves both size dialogs, because each supplies its own kResourceId and both
// inherit value from KSheetSizeDialog. The output is written only after a non-zero execute.
template <typename SizeDialog>
bool askSize(int current, int& size) {
    SizeDialog dialog(nullptr, ResId(SizeDialog::kResourceId), current);
    if (dialog.execute() == 0) return false;
    size = dialog.value;
    return true;
}

bool askFill(bool vertical, bool horizontal, SheetRegion::FillRecord& record) {
    KSheetFillDialog dialog(nullptr, ResId(KSheetFillDialog::kResourceId), vertical, horizontal);
    if (dialog.execute() == 0 || !dialog.accepted) return false;
    record.direction = dialog.direction;
    record.step = dialog.stepSize;
    record.stop = dialog.stopValue;
    record.useStop = dialog.hasStopValue;
    return true;
}

}  // namespace

void installSpreadsheetDialogHooks() {
    // Bound by reference, so the assignments below reach the object that spreadsheetHooks()
    // returns and not a local copy.
    SpreadsheetHooks& hooks = spreadsheetHooks();
    hooks.rowHeightDialog = askSize<KRowHeightDialog>;
    hooks.columnWidthDialog = askSize<KColumnWidthDialog>;
    // askFill captures nothing, so no object has to outlive this call.
    hooks.fillDialog = askFill;
}

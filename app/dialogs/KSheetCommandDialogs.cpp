/*
 * Runs the size and fill dialogs modally, each as a local object without a parent window, and
 * copies their results to the caller only after a confirmed close, so a false return leaves the
 * caller's variable or record untouched.
 */
#include "app/dialogs/KSheetCommandDialogs.h"

#include "app/dialogs/KSpreadsheetDialogs.h"
#include "platform/gui/Resource.h"

namespace {

template <typename SizeDialog>
bool askSize(int current, int& size) {
    SizeDialog dialog(nullptr, ResId(SizeDialog::kResourceId), current);
    if (dialog.execute() == 0) return false;
    size = dialog.value;
    return true;
}

}  // namespace

bool KSheetCommandDialogs::askRowHeight(int current, int& size) { return askSize<KRowHeightDialog>(current, size); }

bool KSheetCommandDialogs::askColumnWidth(int current, int& size) {
    return askSize<KColumnWidthDialog>(current, size);
}

bool KSheetCommandDialogs::askFillDetails(bool vertical, bool horizontal, SheetFillRecord& record) {
    KSheetFillDialog dialog(nullptr, ResId(KSheetFillDialog::kResourceId), vertical, horizontal);
    // KSheetFillDialog sets accepted only after its fields have passed validation, so the record
    // never receives half-checked numbers.
    if (dialog.execute() == 0 || !dialog.accepted) return false;
    record.direction = dialog.direction;
    record.step = dialog.stepSize;
    record.stop = dialog.stopValue;
    record.useStop = dialog.hasStopValue;
    return true;
}

#pragma once
// KSheetCommandDialogs: the program's dialogs for the spreadsheet element's size and fill
// commands, the "Row Height" (520), "Column Width" (530) and "Fill" (510) dialogs of
// KSpreadsheetDialogs.h, each run over the application window.  The document host hands it to
// the sheets (DocumentHost::sheetDialogs).  Holds no state.
#include "document/elements/sheet/SheetGridControl.h"

class KSheetCommandDialogs : public SheetDialogs {
public:
    bool askRowHeight(int current, int& size) override;
    bool askColumnWidth(int current, int& size) override;
    bool askFillDetails(bool vertical, bool horizontal, SheetFillRecord& record) override;
};

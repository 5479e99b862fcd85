// The spreadsheet element's right press and the dialogs of its editing commands.
//
// A right press on the grid: the sheet takes the caret, and the press goes on to the worksheet
// window's own button-down handler at the window's point, which shows the context menu of the
// element there (the sheet's, SheetRegion_menu.cpp).  The grid's selection stays as it was, so
// that the menu's commands act on it.
//
// The Row Height, Column Width and Fill Detailed commands ask the dialogs of the document's
// host.
#include "document/elements/sheet/KD_SpreadSheet.h"

#include "document/elements/WindowEmbedding.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementEnvironment.h"

bool KD_SpreadSheet::hookRightPress(int x, int y) {
    ElementWindow* window = worksheetWindowOf(*this);
    if (!window) return true;
    makeCurrent();
    const ElementPoint offset = controlOffset();
    if (WindowEmbedding* embedding = window->embedding()) embedding->rightPressAt(x + offset.x, y + offset.y);
    return false;
}

SheetDialogs* KD_SpreadSheet::HostDialogs::hosts() const {
    DocumentHost* host = hostOf(&sheet_);
    return host ? host->sheetDialogs() : nullptr;
}

bool KD_SpreadSheet::HostDialogs::askRowHeight(int current, int& size) {
    SheetDialogs* dialogs = hosts();
    return dialogs && dialogs->askRowHeight(current, size);
}

bool KD_SpreadSheet::HostDialogs::askColumnWidth(int current, int& size) {
    SheetDialogs* dialogs = hosts();
    return dialogs && dialogs->askColumnWidth(current, size);
}

bool KD_SpreadSheet::HostDialogs::askFillDetails(bool vertical, bool horizontal, SheetFillRecord& record) {
    SheetDialogs* dialogs = hosts();
    return dialogs && dialogs->askFillDetails(vertical, horizontal, record);
}

// The spreadsheet element's right press and the dialogs of its editing commands.
//
// A right press on the grid: the sheet takes the caret, and the press goes on to the worksheet
// window's own button-down handler at the window's point, which shows the context menu of the
// element there (the sheet's, SheetRegion_menu.cpp).  The grid's selection stays as it was, so
// that the menu's commands act on it.
//
// The Row Height, Column Width and Fill Detailed commands ask the program's dialogs through
// spreadsheetHooks, which the application sets.
#include "document/elements/sheet/KD_SpreadSheet.h"

#include "document/elements/WindowEmbedding.h"
#include "document/tree/ElementEnvironment.h"

bool KD_SpreadSheet::hookRightPress(int x, int y) {
    ElementWindow* window = worksheetWindow();
    if (!window) return true;
    makeCurrent();
    const ElementPoint offset = controlOffset();
    if (WindowEmbedding* embedding = window->embedding()) embedding->rightPressAt(x + offset.x, y + offset.y);
    return false;
}

namespace {

class HookDialogs : public SheetDialogs {
public:
    bool askRowHeight(int current, int& size) override {
        const auto& dialog = spreadsheetHooks().rowHeightDialog;
        return dialog && dialog(current, size);
    }
    bool askColumnWidth(int current, int& size) override {
        const auto& dialog = spreadsheetHooks().columnWidthDialog;
        return dialog && dialog(current, size);
    }
    bool askFillDetails(bool vertical, bool horizontal, SheetFillRecord& record) override {
        const auto& dialog = spreadsheetHooks().fillDialog;
        return dialog && dialog(vertical, horizontal, record);
    }
};

}  // namespace

SheetDialogs& KD_SpreadSheet::hookDialogs() {
    static HookDialogs dialogs;
    return dialogs;
}

// The sheet's context menu and the Fill pop-up's items, a new sheet's first size, and the
// displayed decimals a cell's content shows at its next layout.
#include <algorithm>
#include <cstdint>

#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/tree/CommandId.h"
#include "document/tree/DocumentView.h"
#include "document/tree/ElementEnvironment.h"
#include "platform/gui/Menu.h"

namespace {

// A length in the view's pixels as points at 100 % (the unit of the stored size).
std::int64_t toPoints(std::int64_t pixels, const DocumentView& view) {
    // Pixels are points times num / den, with the view's zoom inside both factors, so multiplying
    // by den and dividing by num takes the zoom out again. With 4/3 units per point and a zoom of
    // 3/2, num is 12 and den 6, and 300 pixels become 150 points. The division drops the fraction,
    // and a ratio that is not positive hands the pixels back unchanged instead of dividing by
    // zero.
    const std::int64_t num = std::int64_t(view.geometry().unitsPerPointNumerator()) * view.zoomNumerator();
    const std::int64_t den = std::int64_t(view.geometry().unitsPerPointDenominator()) * view.zoomDenominator();
    return num > 0 && den > 0 ? pixels * den / num : pixels;
}

}  // namespace

Menu* SheetRegion::spreadsheetPopup(Menu* menu) {
    if (!menu) return nullptr;
    const auto id = itemOf(CommandId::SpreadsheetMenu);
    // The position is asked first because the menu may be the pop-up itself, which does not carry
    // this item; it then falls through and is returned as it came.
    if (menu->getItemPos(id) != ITEM_NOTFOUND)
        if (Menu* popup = menu->getPopupMenu(id)) return popup;
    return menu;
}

void SheetRegion::prepareMenu(Menu* menu, int value) {
    (void)value;
    Menu* popup = spreadsheetPopup(menu);
    if (!popup) return;
    popup->checkItem(itemOf(CommandId::SpreadsheetBorder), model().showBorder());
    // The Fill items sit in a pop-up of their own; an item is found in the sub-menus too.
    for (CommandId fill : {CommandId::FillDown, CommandId::FillRight, CommandId::FillUp, CommandId::FillLeft,
                           CommandId::FillDetailed})
        popup->enableItem(itemOf(fill), canFillItem(fill));
}

int SheetRegion::fillDirectionOfItem(CommandId item) {
    switch (item) {
    case CommandId::FillDown: return kFillDown;
    case CommandId::FillRight: return kFillRight;
    case CommandId::FillUp: return kFillUp;
    case CommandId::FillLeft: return kFillLeft;
    default: return 0;
    }
}

bool SheetRegion::canFillItem(CommandId item) const {
    // kFillAny holds all four direction bits, so one possible direction is enough to enable
    // Detailed. An id outside the Fill pop-up maps to direction 0 and is refused below.
    if (item == CommandId::FillDetailed) return canFill(kFillAny);
    const int direction = fillDirectionOfItem(item);
    return direction != 0 && canFill(direction);
}

bool SheetRegion::defaultExtent() {
    ElementWindow* window = worksheetWindowOf(*this);
    DocumentView* view = window ? window->view() : nullptr;
    if (!view) return false;
    ParagraphElement* p = paragraph();
    // Without a paragraph around the sheet the view's available width stands in. A negative width
    // or height counts as 0 before it is halved, so the size never goes below zero.
    const int offered = p ? p->contentWidth() : view->geometry().availableWidth();
    const std::int64_t width = toPoints(std::max(offered, 0) / 2, *view);
    const std::int64_t height = toPoints(std::max(view->geometry().availableHeight(), 0) / 2, *view);
    // The cap is applied in 64 bits, before the narrowing to 32, so a large length cannot wrap.
    const auto clamp = [](std::int64_t v) { return std::int32_t(std::min<std::int64_t>(v, MAX_DISPLAY_SIZE)); };
    setSize(StoredSize{clamp(width), clamp(height), clamp(height)});
    return true;
}

bool SheetRegion::applyDisplayDecimals(int row, int column) {
    SheetCell* c = model().cell(row, column);
    NamedMathElement* content = c ? c->content() : nullptr;
    if (!content) return false;
    const int decimals = model().effectiveOptions(*c).decimals;
    // Either marker means there is no definite number of decimals to show, so the content's layout
    // is left untouched.
    if (decimals == CellOptions::kInheritDigits || decimals == CellOptions::kMixedDigits) return false;
    content->mathLayout().setDisplayDigits(decimals);
    return true;
}

bool SheetRegion::canFill(int direction) const {
    CellBlock b;
    // The order matters: selectedBlock fills b, and only a block that is set is asked for its
    // directions. One common bit suffices, so a mask of several directions asks whether at least
    // one of them is possible.
    return grid().selectedBlock(b) && !blockIsUnset(b) && (SheetCommands::fillDirections(b) & direction) != 0;
}

// KD_SpreadSheet: the element, its grid control (creation, hook, notifications, the child-window
// wrapper) and the control's side of the sheet's model.
#include "document/elements/sheet/KD_SpreadSheet.h"

#include <algorithm>

#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/PictureSheetCell.h"
#include "document/elements/sheet/SheetPrint.h"
#include "document/elements/sheet/SheetUndoGroup.h"
#include "document/elements/sheet/SpreadGridCalls.h"
#include "document/elements/WindowEmbedding.h"
#include "document/elements/WorksheetFragment.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/OutputDevice.h"
#include "platform/gui/Window.h"

namespace {

// F2 edits the active cell in place.
constexpr int kEditInPlaceKey = VK_F1 + 1;
// The character of the Escape key.
constexpr std::uint8_t kEscape = 27;

SpreadGridCalls gridOwnCalls;
SpreadGridCalls* installedCalls = nullptr;

SpreadGridCalls& calls() { return SpreadGridCalls::current(); }

// Child-window ids: one counter for the program, raised for every control made.
int windowIdCounter = 0;

// The program's busy pointer (the GUI layer's wait pointer).
constexpr long kBusyPointer = 1;

long controlColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return long(red) | long(green) << 8 | long(blue) << 16;
}

KD_SpreadSheet* sheetOf(SSHandle grid) { return static_cast<KD_SpreadSheet*>(grid_user_data(grid)); }

// The filter hook of every sheet's control: the element found through the control's user data
// answers; a control without one gets nothing.
class SpreadWindowProc : public SSHook {
public:
    bool mouseMove(SSHandle grid, int x, int y) override {
        KD_SpreadSheet* sheet = sheetOf(grid);
        return sheet && sheet->hookMouseMove(x, y);
    }
    bool leftButtonDown(SSHandle grid, int x, int y, unsigned keyFlags) override {
        KD_SpreadSheet* sheet = sheetOf(grid);
        return sheet && sheet->hookLeftPress(x, y, keyFlags);
    }
    bool rightButtonDown(SSHandle grid, int x, int y, unsigned) override {
        KD_SpreadSheet* sheet = sheetOf(grid);
        return !sheet || sheet->hookRightPress(x, y);
    }
    bool keyDown(SSHandle grid, int virtualKey, bool shift, bool ctrl) override {
        KD_SpreadSheet* sheet = sheetOf(grid);
        return sheet && sheet->hookKeyDown(virtualKey, shift, ctrl);
    }
    bool character(SSHandle grid, std::uint8_t ch) override {
        KD_SpreadSheet* sheet = sheetOf(grid);
        return sheet && sheet->hookCharacter(ch);
    }
    Window* worksheetWindow(SSHandle grid) override {
        KD_SpreadSheet* sheet = sheetOf(grid);
        ElementWindow* window = sheet ? worksheetWindowOf(*sheet) : nullptr;
        WindowEmbedding* embedding = embeddingOf(window);
        return embedding ? embedding->guiWindow() : nullptr;
    }
    std::uint8_t takeDraggedData(SSHandle grid) override {
        KD_SpreadSheet* sheet = sheetOf(grid);
        return sheet ? sheet->hookDraggedData() : 0;
    }
    std::uint8_t dropAt(SSHandle grid, int x, int y, long column, long row, bool ctrlUp) override {
        KD_SpreadSheet* sheet = sheetOf(grid);
        return sheet ? sheet->hookDrop(x, y, int(row), int(column), ctrlUp) : 0;
    }
};

SpreadWindowProc spreadWindowProc;

long spreadNotify(SSHandle grid, int code, std::uintptr_t, const SSNotifyRecord* record) {
    KD_SpreadSheet* sheet = sheetOf(grid);
    if (sheet && record) sheet->notify(code, *record);
    return 0;
}

// The child window of the region: the control, moved, sized and shown by the WindowRegion.
class SpreadControl : public ChildWindow {
public:
    SpreadControl(SSHandle grid, KD_SpreadSheet* sheet) : grid_(grid), sheet_(sheet) {}
    void show(bool visible) override { grid_show(grid_, visible); }
    void setPos(std::int32_t x, std::int32_t y) override { grid_move(grid_, x, y); }
    void getPos(std::int32_t& x, std::int32_t& y) const override {
        long lx = 0, ly = 0;
        grid_position(grid_, lx, ly);
        x = std::int32_t(lx), y = std::int32_t(ly);
    }
    void getSize(std::int32_t& width, std::int32_t& height) const override {
        long w = 0, h = 0;
        grid_size(grid_, w, h);
        width = std::int32_t(w), height = std::int32_t(h);
    }
    void setSize(std::int32_t width, std::int32_t height) override { grid_resize(grid_, width, height); }
    bool isMinimized() const override { return false; }
    bool isMaximized() const override { return false; }
    OutputDevice* deviceContext() const override { return grid_device(grid_); }
    void grabFocus() override { grid_set_focus(grid_); }
    bool hasFocus() const override { return grid_has_focus(grid_); }
    void setBusyPointer(bool busy) override {
        if (DocumentHost* host = hostOf(sheet_)) host->showBusy(busy, nullptr);
    }

private:
    SSHandle grid_;
    KD_SpreadSheet* sheet_;
};

}  // namespace

SpreadGridCalls& SpreadGridCalls::current() { return installedCalls ? *installedCalls : gridOwnCalls; }

void SpreadGridCalls::install(SpreadGridCalls* c) { installedCalls = c; }

SheetRegion* makeSpreadsheetElement() { return new KD_SpreadSheet(); }

// ---- construction ----------------------------------------------------------------------------------

KD_SpreadSheet::KD_SpreadSheet() { bindToGrid(); }

KD_SpreadSheet::KD_SpreadSheet(const KD_SpreadSheet& other) : SheetRegion(other), SpreadsheetCellAccess() {
    bindToGrid();
}

void KD_SpreadSheet::bindToGrid() {
    bindGridControl(&gridControl_);
    bindDialogs(&hostDialogs_);
}

KD_SpreadSheet::~KD_SpreadSheet() {
    ready_ = false;
    // What the model does while it goes answers the stand-in, as for a sheet never shown.
    bindGridControl(nullptr);
    setChildWindow(nullptr);
    if (!control()) return;
    // Nothing the control still sends may reach the element from here on.
    SSHandle grid = control();
    gridControl_.setHandle(SSHandle{});
    calls().setHook(grid, nullptr);
    calls().setUserData(grid, nullptr);
    calls().destroy(grid);
}

SheetCell* KD_SpreadSheet::newCell() { return new PictureSheetCell(this); }

void KD_SpreadSheet::loadPicture() {
    // A sheet that was never sized (a new one) starts at the default extent; without a
    // worksheet window to measure, at a size that shows a few rows and columns.
    if (!isSized() && !defaultExtent()) setSize(StoredSize{480, 300, 0});
}

// ---- the control -----------------------------------------------------------------------------------

bool KD_SpreadSheet::createControl() {
    ElementWindow* window = worksheetWindowOf(*this);
    if (!window || control()) return false;
    WindowEmbedding* embedding = window->embedding();
    parentHandle_ = embedding ? embedding->nativeHandle() : nullptr;
    const ElementExtent inner = innerSize();
    SpreadGridCalls& c = calls();
    SSHandle handle = c.create(parentHandle_, 0, 0, inner.width, inner.height, ++windowIdCounter);
    if (!handle) return false;
    gridControl_.setHandle(handle);
    c.setCreationFlag(handle, 0);
    c.setHook(handle, &spreadWindowProc);
    c.setRowCount(handle, kInitialRows);
    c.setColumnCount(handle, kInitialColumns);
    SSCellTypeRecord cellType;
    c.initCellTypeRecord(handle, &cellType, 0);
    c.applyCellType(handle, SS_ALL, SS_ALL, &cellType);
    c.setNotifyProc(handle, spreadNotify);
    c.setBoolOption(handle, 10, false);
    c.setBoolOption(handle, 11, false);
    c.setBoolOption(handle, 21, true);
    c.setBoolOption(handle, 18, true);
    c.setInitialMode(handle, 2);
    c.setUnitMode(handle, 2);
    c.setRowHeight(handle, SS_ALL, SheetModel::kDefaultRowHeight);
    c.setBackColorStyle(handle, 1);
    // The sheet colour: the options' own, else the window's background, which the options
    // then keep.
    CellOptions defaults = model().defaultOptions();
    if (defaults.colourMode != 1) {
        std::uint32_t rgb = 0xFFFFFF;
        if (WindowEmbedding* embedding = window->embedding()) embedding->backgroundColour(rgb);
        defaults.red = std::uint8_t(rgb >> 16), defaults.green = std::uint8_t(rgb >> 8), defaults.blue = std::uint8_t(rgb);
        defaults.colourMode = 1;
        model().setDefaultOptions(defaults);
    }
    c.setBlockColor(handle, 0, 0, SS_ALL, SS_ALL, controlColour(defaults.red, defaults.green, defaults.blue),
                    SS_COLOR_UNCHANGED);
    c.setUserData(handle, this);
    sheetSizes().applyRowHeights();
    sheetSizes().applyColumnWidths();
    setBorder(model().showBorder());
    CellBlock all;
    gridBlock(all);
    sheetSizes().refreshCellsInBlock(all);
    model().forEachCell([this](const CellSlot& slot) {
        CellOptions o = model().effectiveOptions(*slot.cell);
        if (o.colourMode == 1) grid().setCellColour(slot.row, slot.column, o);
    });
    ready_ = true;
    setChildWindow(std::make_unique<SpreadControl>(handle, this));
    return true;
}

// ---- the grid control behind the sheet's interface ------------------------------------------------

int SpreadGridControl::rowCount() const {
    return handle_ ? int(SSGetRowCount(handle_)) : sheet_.standIn().rowCount();
}

int SpreadGridControl::columnCount() const {
    return handle_ ? int(SSGetColumnCount(handle_)) : sheet_.standIn().columnCount();
}

bool SpreadGridControl::activePosition(int& row, int& column) const {
    if (!handle_) return sheet_.standIn().activePosition(row, column);
    long c = -1, r = -1;
    if (SSGetActiveCellPos(handle_, &c, &r)) {
        row = int(r), column = int(c);
        return true;
    }
    row = column = -1;
    return false;
}

bool SpreadGridControl::selectedBlock(CellBlock& block) const {
    if (!handle_) return sheet_.standIn().selectedBlock(block);
    long c1 = -1, r1 = -1, c2 = -1, r2 = -1;
    if (!SSGetSelectedBlock(handle_, &c1, &r1, &c2, &r2)) {
        int row = -1, column = -1;
        const bool active = activePosition(row, column);
        block = CellBlock{row, column, row, column};
        return active;
    }
    block = CellBlock{int(r1), int(c1), int(r2), int(c2)};
    auto whole = [](int v) { return v == SS_ALL || v == SS_HEADER; };
    if (whole(block.firstRow) || whole(block.lastRow)) block.firstRow = 1, block.lastRow = rowCount();
    if (whole(block.firstColumn) || whole(block.lastColumn)) block.firstColumn = 1, block.lastColumn = columnCount();
    return true;
}

void SpreadGridControl::selectBlock(const CellBlock& block) { sheet_.setSelectedBlock(block); }

void SpreadGridControl::redrawOff() {
    if (handle_) SSSetBoolOption(handle_, SSB_REDRAW, false);
}

void SpreadGridControl::redrawOn() {
    if (handle_) SSSetBoolOption(handle_, SSB_REDRAW, true);
}

void SpreadGridControl::repaint() {
    if (handle_) grid_invalidate(handle_);
}

void SpreadGridControl::setCellColour(int row, int column, const CellOptions& options) {
    if (!handle_) return;
    const long colour = options.colourMode == 1 ? controlColour(options.red, options.green, options.blue)
                                                : sheet_.sheetColour();
    calls().setCellColor(handle_, column, row, colour, SS_COLOR_UNCHANGED);
}

void SpreadGridControl::refreshCell(int row, int column, bool retypeset, bool fit) {
    refreshCellPicture(sheet_, activeViewOf(sheet_), sizes(), row, column, retypeset, fit);
    SSRect r;
    if (handle_ && SSGetCellRect(handle_, column, row, &r)) grid_invalidate_rect(handle_, r);
}

bool SpreadGridControl::setRowHeight(int row, int height) {
    return handle_ && calls().setRowHeight(handle_, row, height);
}

bool SpreadGridControl::setColumnWidth(int column, int width) {
    return handle_ && calls().setColumnWidth(handle_, column, width);
}

bool SpreadGridControl::rowHeight(int row, int& height) const {
    long h = 0;
    if (!handle_ || !SSGetRowHeight(handle_, row == 0 ? SS_HEADER : row, &h)) return false;
    height = int(h);
    return true;
}

bool SpreadGridControl::columnWidth(int column, int& width) const {
    long w = 0;
    if (!handle_ || !SSGetColumnWidth(handle_, column == 0 ? SS_HEADER : column, &w)) return false;
    width = int(w);
    return true;
}

bool SpreadGridControl::cellRectangle(int row, int column, ElementRect& rect) const {
    SSRect r;
    if (!handle_ || !SSGetCellRect(handle_, column, row, &r)) return false;
    rect = ElementRect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
    return true;
}

bool SpreadGridControl::cellFromPoint(int x, int y, int& row, int& column) const {
    long c = -1, r = -1;
    if (!handle_ || !SSCellFromPoint(handle_, &c, &r, x, y)) return false;
    row = int(r), column = int(c);
    return true;
}

SheetControlSizes SpreadGridControl::sizes() {
    SheetControlSizes sizes;
    if (!handle_) return sizes;
    sizes.rowHeight = [this](int row) { return rowHeightOr(row, 0); };
    sizes.columnWidth = [this](int column) { return columnWidthOr(column, 0); };
    sizes.setRowHeight = [this](int row, int height) { sheet_.sheetSizes().resizeRow(row, height); };
    sizes.setColumnWidth = [this](int column, int width) { sheet_.sheetSizes().resizeColumn(column, width); };
    return sizes;
}

// ---- sheet operations ------------------------------------------------------------------------------------

void KD_SpreadSheet::setBorder(bool on) {
    model().setShowBorder(on);
    if (!control()) return;
    calls().setBoolOption(control(), SSB_SHOWCOLHEADERS, on);
    calls().setBoolOption(control(), SSB_SHOWROWHEADERS, on);
}

void KD_SpreadSheet::addRows(int count) {
    if (control() && count > 0) calls().setRowCount(control(), SSGetRowCount(control()) + count);
}

void KD_SpreadSheet::addColumns(int count) {
    if (control() && count > 0) calls().setColumnCount(control(), SSGetColumnCount(control()) + count);
}

bool KD_SpreadSheet::selectedArea(CellBlock& block) const {
    long c1 = -1, r1 = -1, c2 = -1, r2 = -1;
    if (control() && SSGetAreaStart(control(), &c1, &r1) && SSGetAreaEnd(control(), &c2, &r2)) {
        block = CellBlock{int(r1), int(c1), int(r2), int(c2)};
        return true;
    }
    block = CellBlock{};
    return false;
}

bool KD_SpreadSheet::setSelectedBlock(const CellBlock& block) {
    CellBlock b = block;
    if (b.firstRow == -1 || b.lastRow == -1) b.firstRow = b.lastRow = -1;
    if (b.firstColumn == -1 || b.lastColumn == -1) b.firstColumn = b.lastColumn = -1;
    const SSHandle handle = control();
    if (!handle || !SSSetSelectedBlock(handle, b.firstColumn, b.firstRow, b.lastColumn, b.lastRow)) return false;
    caretArrived();
    return true;
}

void KD_SpreadSheet::setCursors(int x, int y) {
    (void)x, (void)y;
    if (!control()) return;
    if (busy_) {
        for (int kind : {SS_CURSOR_BLOCKEDGE, SS_CURSOR_CELLS, SS_CURSOR_HEADERS})
            SSSetCursor(control(), kind, kBusyPointer);
        return;
    }
    // The control shows the block-edge pointer only over the selected block's edge, so the
    // arrow set for that kind shows exactly there.
    SSSetCursor(control(), SS_CURSOR_BLOCKEDGE, SS_POINTER_ARROW);
    SSSetCursor(control(), SS_CURSOR_CELLS, SS_POINTER_CROSS);
    SSSetCursor(control(), SS_CURSOR_HEADERS, SS_POINTER_HAND);
}

long KD_SpreadSheet::sheetColour() {
    const CellOptions& d = model().defaultOptions();
    if (d.colourMode == 1) return controlColour(d.red, d.green, d.blue);
    std::uint32_t rgb = 0xFFFFFF;
    if (WindowEmbedding* embedding = embeddingOf(worksheetWindowOf(*this))) embedding->backgroundColour(rgb);
    return controlColour(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
}

void KD_SpreadSheet::setOptions(const CellBlock& block, const CellOptions& options) {
    setBlockOptions(block, options);
    if (control() && isWholeGrid(block))
        calls().setBlockColor(control(), 0, 0, SS_ALL, SS_ALL, sheetColour(), SS_COLOR_UNCHANGED);
}

// ---- the control's callbacks ------------------------------------------------------------------------------

void KD_SpreadSheet::makeCurrent() {
    ElementWindow* window = worksheetWindowOf(*this);
    ViewCaret* caret = window ? window->caret() : nullptr;
    if (caret) {
        caret->hide();
        caret->setPosition(this, 0);
        caret->show();
    }
    caretArrived();
    if (WindowEmbedding* embedding = embeddingOf(window)) embedding->refreshCaretState();
}

ElementPoint KD_SpreadSheet::controlOffset() const {
    long x = 0, y = 0;
    if (control()) grid_position(control(), x, y);
    return ElementPoint{int(x), int(y)};
}

bool KD_SpreadSheet::hookMouseMove(int x, int y) {
    setCursors(x, y);
    return true;
}

bool KD_SpreadSheet::hookLeftPress(int x, int y, unsigned keyFlags) {
    makeCurrent();
    // The second press of a double click edits the cell in place; the grid keeps the active
    // cell where the first press put it.
    if (keyFlags & MK_SECOND_PRESS) {
        inputLine_.editInPlace();
        return true;
    }
    const unsigned buttons = keyFlags & ~unsigned(MK_LBUTTON);
    if ((buttons == 0 || buttons == MK_CONTROL) && startsBlockDrag(x, y, keyFlags)) return false;
    return true;
}

bool KD_SpreadSheet::hookKeyDown(int virtualKey, bool shift, bool ctrl) {
    switch (virtualKey) {
    case VK_BACK:
    case VK_DELETE: {
        DeleteRequest request;
        request.backward = virtualKey == VK_BACK;
        // The command may remove the element (and the control with it): nothing after it.
        command(EditCommand::deleting(request));
        return virtualKey == VK_DELETE;
    }
    case VK_END:
        selectToEndOfUse(!ctrl, shift);
        return false;
    case kEditInPlaceKey:
        inputLine_.editInPlace();
        return false;
    case VK_TAB: {
        int row = -1, column = -1;
        if (!grid().activePosition(row, column)) return true;
        if ((column == 1 && shift) || (column == grid().columnCount() && !shift))
            return false;
        return true;
    }
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
        return true;
    default:
        return false;
    }
}

bool KD_SpreadSheet::hookCharacter(std::uint8_t ch) {
    switch (ch) {
    case '\b':
    case '\t':
        return false;
    case '\n':
    case '\r':
        if (SheetCell* active = activeCell()) active->setFlags(SheetCell::kChanged);
        inputLine_.end();
        return false;
    case kEscape:
        // Escape types nothing: it takes back the edit of the cell.
        inputLine_.cancel();
        return false;
    default:
        if (worksheetWindowOf(*this)) inputLine_.append(std::string(1, char(ch)));
        return false;
    }
}

void KD_SpreadSheet::notify(int code, const SSNotifyRecord& record) {
    switch (code) {
    case SS_NOTIFY_ACTIVECELL:
        if (record.column < 0 || record.row < 0 || busy_) return;
        activeCellMoved(record.row, record.column);
        return;
    case SS_NOTIFY_PRESS:
        if (record.flag) return;
        if (ElementWindow* window = worksheetWindowOf(*this)) {
            const ElementPoint offset = controlOffset();
            if (WindowEmbedding* embedding = window->embedding())
                embedding->leftPressAt(record.x + offset.x, record.y + offset.y);
        }
        return;
    // The user dragged header edges: the new sizes are kept as one undo step (the store still
    // holds the old ones, which the step's undo record takes).
    case SS_NOTIFY_COLWIDTHS: {
        SheetUndoStep step(*this, "Set Column Width");
        const int last = std::min<int>(record.last, grid().columnCount());
        for (int column = std::max(1, int(record.first)); column <= last; ++column) sheetSizes().setColumnWidth(column, -1);
        return;
    }
    case SS_NOTIFY_ROWHEIGHTS: {
        SheetUndoStep step(*this, "Set Row Height");
        const int last = std::min<int>(record.last, grid().rowCount());
        for (int row = std::max(1, int(record.first)); row <= last; ++row) sheetSizes().setRowHeight(row, -1);
        return;
    }
    case SS_NOTIFY_DRAWCELL: {
        SheetCell* c = model().cell(record.row, record.column);
        if (!c || !record.device || !activeViewOf(*this)) return;
        const ElementRect rect{record.left, record.top, record.right - record.left, record.bottom - record.top};
        drawCellPicture(*c, record.row, record.column, *record.device, rect);
        return;
    }
    default:
        return;
    }
}

// ---- seams: what the drawing and editing operations fill in ------------------------------------------------

bool KD_SpreadSheet::startsBlockDrag(int x, int y, unsigned keyFlags) {
    if (!drag().isOnSelectionBorder(x, y)) return false;
    drag().startDrag((keyFlags & MK_CONTROL) != 0);
    return true;
}

std::uint8_t KD_SpreadSheet::hookDraggedData() { return drag().takeDraggedFragment() ? 1 : 0; }

// The grid offers every drop; only a drag of the program's own carries a block to drop.
std::uint8_t KD_SpreadSheet::hookDrop(int x, int y, int row, int column, bool ctrlUp) {
    ElementWindow* window = worksheetWindowOf(*this);
    WindowDrag* drag = dragOf(window);
    if (!drag || !drag->dragData()) return 0;
    return SheetRegion::drag().dropBlock(x, y, row, column, ctrlUp) ? 1 : 0;
}

void KD_SpreadSheet::selectToEndOfUse(bool ctrlUp, bool shift) { (void)ctrlUp, (void)shift; }

void KD_SpreadSheet::activeCellMoved(int row, int column) {
    // The grid reports the active cell after it moved; the cell at the caret until then is the
    // one the user left, and it is evaluated when its input changed.  Only then is the sheet
    // checked for cycles: a cycle left standing is reported by the evaluation that meets it,
    // not at every move of the active cell.
    const int leftRow = reportedRow_, leftColumn = reportedColumn_;
    reportedRow_ = row, reportedColumn_ = column;
    const bool left = leftRow > 0 && leftColumn > 0 && (leftRow != row || leftColumn != column);
    if (leftRow != row || leftColumn != column) inputLine_.end();
    SheetCell* leftCell = left ? model().cell(leftRow, leftColumn) : nullptr;
    if (leftCell && leftCell->testFlags(SheetCell::kChanged) && checkCircularReferences())
        evaluation().evaluateCell(leftRow, leftColumn, false);
    ElementWindow* window = worksheetWindowOf(*this);
    if (!window) return;
    WindowBars* bars = window->bars();
    if (!bars) return;
    bars->showContextBar(kSpreadsheetContextBar, this);
    SheetCell* c = model().cell(row, column);
    bars->setSheetInputText(c ? c->inputText() : std::string());
}

void KD_SpreadSheet::clearBlockCells(const CellBlock& block) {
    grid().redrawOff();
    // The cells lose their inputs and values (the cells that depend on them become stale) and
    // their own options, and show the sheet's colour again.
    editing().clearBlock(block, false, true);
    model().forEachCell([&](const CellSlot& slot) {
        if (blockContains(block, slot.row, slot.column)) grid().setCellColour(slot.row, slot.column, slot.cell->options());
    });
    grid().redrawOn();
}

void KD_SpreadSheet::drawCellPicture(SheetCell& cell, int row, int column, OutputDevice& device, const ElementRect& rect) {
    (void)cell;
    // The grid has filled the cell's background (its colour, tinted in the selected block) just
    // before: the picture is played over it, so the user sees the block he is about to drag.
    ::drawCellPicture(*this, activeViewOf(*this), device, row, column, rect.x, rect.y, rect.width,
                      rect.height);
}

void KD_SpreadSheet::caretArrived() {
    inputLine_.caretArrived();
    SheetRegion::caretArrived();
    if (WindowBars* bars = barsOf(worksheetWindowOf(*this))) bars->setSheetInputText(inputLineText());
}

// The grid's operations: each looks its handle up, checks its arguments (grid.h, conventions
// 1-5) and changes the view.
#include "platform/grid/grid.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/grid/grid_view.h"
#include "platform/gui/Application.h"

using grid_detail::GridView;
using grid_detail::lookup;

namespace {

// Starts at 1 because id 0 names no grid. grid_create takes a number after its checks have passed,
// so a refused creation uses none up.
uint32_t nextId = 1;

// SSInitCellTypeRecord writes these four bytes and SSApplyCellType compares them. Both must use
// this one constant, or records filled here would be refused.
constexpr uint8_t kCellTypeMark[4] = {'K', 'G', 'C', 'T'};
constexpr uint8_t kCellTypeVersion = 1;
constexpr uint8_t kCellKindOwnerDrawn = 1;

bool isHeader(long index) { return index == 0 || index == SS_HEADER; }

// A row or column index for a size: 0 for the header, 1..count, or -1 (false otherwise).
bool sizeIndex(long index, long count, long& out) {
    // The two spellings of the header, 0 and -32767, leave as 0, so callers have one value to
    // handle. -1 passes through unchanged, and each caller must deal with it before using the
    // result as an index.
    if (isHeader(index)) out = 0;
    else if (index == SS_ALL || (index >= 1 && index <= count)) out = index;
    else return false;
    return true;
}

// A block coordinate pair: -1 in either covers all; 0 and the header count as 1; the rest is
// clamped to the count.  False when the block lies beyond the count.
bool blockRange(long a, long b, long count, long& lo, long& hi) {
    // One -1 is enough to cover the whole dimension: the pair (-1, 5) gives 1..kOpen, not 1..5.
    // The upper end is the kOpen mark instead of the count, which SSSetBlockColor later tests for.
    if (a == SS_ALL || b == SS_ALL) {
        lo = 1;
        hi = grid_detail::ColorStore::kOpen;
        return true;
    }
    if (isHeader(a) || a < 1) a = 1;
    if (isHeader(b) || b < 1) b = 1;
    lo = std::min(a, b);
    // Corners may come in either order. With a count of 100, the pair (900, 3) gives 3..100, while
    // (200, 300) gives lo 200 and is refused. With a count of 0, lo is at least 1, so any pair
    // without a -1 is refused.
    hi = std::min(std::max(a, b), count);
    return lo <= count;
}

bool validColor(long c) { return c != SS_COLOR_UNCHANGED; }
// Drops the high byte, so 0x01FF8040 is stored as 0xFF8040. The test for -1 must come first:
// masked, it would turn into the ordinary colour 0xFFFFFF.
uint32_t colorBits(long c) { return static_cast<uint32_t>(c) & 0x00FFFFFFu; }

}  // namespace

// ---- SSHook defaults: the grid gets everything, the owner takes no drop ----

bool SSHook::mouseMove(SSHandle, int, int) { return true; }
bool SSHook::leftButtonDown(SSHandle, int, int, unsigned) { return true; }
bool SSHook::rightButtonDown(SSHandle, int, int, unsigned) { return true; }
bool SSHook::keyDown(SSHandle, int, bool, bool) { return true; }
bool SSHook::character(SSHandle, uint8_t) { return true; }
Window* SSHook::worksheetWindow(SSHandle) { return nullptr; }
uint8_t SSHook::takeDraggedData(SSHandle) { return 0; }
uint8_t SSHook::dropAt(SSHandle, int, int, long, long, bool) { return 0; }

// ---- the window ----

SSHandle grid_create(void* parentHandle, long x, long y, long width, long height, int id) {
    // A size outside the range is refused here, whereas grid_resize clamps it. The position is not
    // refused but goes through clamp16 below.
    if (!parentHandle || !qApp || width < 0 || height < 0 || width > 32767 || height > 32767) return SSHandle();
    // The parent is found among the live widgets before it is used: a stale handle is never
    // dereferenced.
    QWidget* parent = nullptr;
    // Only addresses are compared, so parentHandle must be the address of the QWidget itself. A
    // pointer to some other object that merely holds the widget matches nothing, and no grid is
    // made.
    for (QWidget* w : QApplication::allWidgets())
        if (static_cast<void*>(w) == parentHandle) parent = w;
    if (!parent) return SSHandle();
    SSHandle h{nextId++};
    auto* view = new GridView(parent, h, id);
    view->setGeometry(clamp16(x), clamp16(y), static_cast<int>(width), static_cast<int>(height));
    // Qt leaves a child hidden when it is added to a parent that is already visible, so the grid
    // has to be shown explicitly.
    view->show();
    return h;
}

// The view is retired instead of deleted on the spot, because the call may come from one of the
// grid's own callbacks, with the view's code still running further up the stack.
void grid_destroy(SSHandle grid) {
    if (GridView* v = lookup(grid)) v->retire();
}

bool grid_is_alive(SSHandle grid) { return lookup(grid) != nullptr; }

int grid_child_id(SSHandle grid) {
    GridView* v = lookup(grid);
    return v ? v->childId() : 0;
}

// The pointer is converted to QTableView* before its type is lost, so whoever receives it must
// cast it back to exactly that type.
void* grid_native_handle(SSHandle grid) {
    GridView* v = lookup(grid);
    return v ? static_cast<void*>(static_cast<QTableView*>(v)) : nullptr;
}

void grid_show(SSHandle grid, bool visible) {
    if (GridView* v = lookup(grid)) v->setVisible(visible);
}

void grid_move(SSHandle grid, long x, long y) {
    if (GridView* v = lookup(grid)) v->move(clamp16(x), clamp16(y));
}

// x and y are left untouched when the answer is false, so callers must not read them without
// checking the result.
bool grid_position(SSHandle grid, long& x, long& y) {
    GridView* v = lookup(grid);
    if (!v) return false;
    x = v->x();
    y = v->y();
    return true;
}

void grid_resize(SSHandle grid, long width, long height) {
    // Out-of-range sizes are pulled to the nearest limit: -5 becomes 0 and 40000 becomes 32767.
    if (GridView* v = lookup(grid)) v->resize(std::clamp(width, 0L, 32767L), std::clamp(height, 0L, 32767L));
}

bool grid_size(SSHandle grid, long& width, long& height) {
    GridView* v = lookup(grid);
    if (!v) return false;
    width = v->width();
    height = v->height();
    return true;
}

void grid_set_focus(SSHandle grid) {
    if (GridView* v = lookup(grid)) v->setFocus(Qt::OtherFocusReason);
}

bool grid_has_focus(SSHandle grid) {
    GridView* v = lookup(grid);
    return v && v->hasFocus();
}

void grid_invalidate(SSHandle grid) {
    if (GridView* v = lookup(grid)) {
        v->invalidateCells();
        // In Qt the two headers are widgets with viewports of their own, so repainting the cells
        // does not repaint them.
        v->horizontalHeader()->viewport()->update();
        v->verticalHeader()->viewport()->update();
    }
}

void grid_invalidate_rect(SSHandle grid, const SSRect& r) {
    GridView* v = lookup(grid);
    if (!v || r.right <= r.left || r.bottom <= r.top) return;
    QPoint o = v->viewportOrigin();
    // The rectangle comes in grid pixels, but the viewport counts from its own corner, so the
    // origin is subtracted. With an origin of (40, 22), the rectangle 40..104 by 22..42 becomes
    // (0, 0) sized 64 x 20, and 65 x 21 once the grid lines are added.
    QRect q(clamp16(r.left - o.x()), clamp16(r.top - o.y()), clamp16(r.right - r.left), clamp16(r.bottom - r.top));
    // One pixel more each way: the grid lines beside the rectangle belong to its cell.
    v->viewport()->update(q.adjusted(0, 0, 1, 1));
}

// The device is a member of the view, so the pointer must not be kept beyond the grid's life.
OutputDevice* grid_device(SSHandle grid) {
    GridView* v = lookup(grid);
    return v ? &v->device : nullptr;
}

void grid_set_user_data(SSHandle grid, void* data) {
    if (GridView* v = lookup(grid)) v->userData = data;
}

void* grid_user_data(SSHandle grid) {
    GridView* v = lookup(grid);
    return v ? v->userData : nullptr;
}

void grid_set_hook(SSHandle grid, SSHook* hook) {
    if (GridView* v = lookup(grid)) v->hook = hook;
}

std::string grid_column_letters(long column) {
    std::string s;
    while (column > 0) {
        // Letters stand for 1..26, not 0..25, so one is taken off before each division. 28 becomes
        // 27, giving 'B' with 1 carried, then 0 gives 'A': "AB". Without this step, 26 would come
        // out as "BA" instead of "Z".
        --column;
        s.insert(s.begin(), static_cast<char>('A' + column % 26));
        column /= 26;
    }
    return s;
}

// ---- control operations ----

bool SSSetCreationFlag(SSHandle grid, long flag) {
    GridView* v = lookup(grid);
    if (!v) return false;
    v->creationFlag = flag;
    return true;
}

bool SSSetRowCount(SSHandle grid, long rows) {
    GridView* v = lookup(grid);
    if (!v || rows < 0) return false;
    // setCounts takes columns first and both counts together, so the current column count is
    // passed back unchanged. A request for 70000 rows is cut to 65535 and still answers true.
    v->setCounts(v->model.columnCount(), std::min(rows, SS_MAX_COUNT));
    return true;
}

long SSGetRowCount(SSHandle grid) {
    GridView* v = lookup(grid);
    return v ? v->model.rowCount() : 0;
}

bool SSSetColumnCount(SSHandle grid, long columns) {
    GridView* v = lookup(grid);
    if (!v || columns < 0) return false;
    v->setCounts(std::min(columns, SS_MAX_COUNT), v->model.rowCount());
    return true;
}

long SSGetColumnCount(SSHandle grid) {
    GridView* v = lookup(grid);
    return v ? v->model.columnCount() : 0;
}

bool SSInitCellTypeRecord(SSHandle grid, SSCellTypeRecord* record, long style) {
    if (!lookup(grid) || !record) return false;
    // Clears whatever the caller left in the record, so the bytes from offset 7 on are zero even
    // if the record was used before.
    std::memset(record->bytes, 0, sizeof record->bytes);
    std::memcpy(record->bytes, kCellTypeMark, sizeof kCellTypeMark);
    record->bytes[4] = kCellTypeVersion;
    record->bytes[5] = kCellKindOwnerDrawn;
    record->bytes[6] = static_cast<uint8_t>(style & 0xFF);
    return true;
}

// This checks its arguments and stores nothing. The header forms 0 and -32767 are refused here,
// unlike in the size operations, and -1 is accepted even when the count is 0.
bool SSApplyCellType(SSHandle grid, long column, long row, const SSCellTypeRecord* record) {
    GridView* v = lookup(grid);
    if (!v || !record || std::memcmp(record->bytes, kCellTypeMark, sizeof kCellTypeMark) != 0) return false;
    bool colOk = column == SS_ALL || (column >= 1 && column <= v->model.columnCount());
    bool rowOk = row == SS_ALL || (row >= 1 && row <= v->model.rowCount());
    return colOk && rowOk;
}

bool SSSetNotifyProc(SSHandle grid, SSNotifyProc proc) {
    GridView* v = lookup(grid);
    if (!v) return false;
    v->proc = proc;
    return true;
}

bool SSSetBoolOption(SSHandle grid, int option, bool on) {
    GridView* v = lookup(grid);
    if (!v || option < 0 || option >= static_cast<int>(v->options.size())) return false;
    // Read before the switch, since the answer is the old value and the cases below change the
    // state.
    bool before = v->options.test(static_cast<std::size_t>(option));
    switch (option) {
    case SSB_SHOWCOLHEADERS:
        v->options.set(option, on);
        v->showHeaders(Qt::Horizontal, on);
        break;
    case SSB_SHOWROWHEADERS:
        v->options.set(option, on);
        v->showHeaders(Qt::Vertical, on);
        break;
    // Redraw is left to the view, because switching it back on also has to paint what was
    // collected while it was off.
    case SSB_REDRAW: v->setRedraw(on); break;
    default: v->options.set(static_cast<std::size_t>(option), on); break;
    }
    return before;
}

bool SSSetInitialMode(SSHandle grid, long mode) {
    GridView* v = lookup(grid);
    if (!v) return false;
    v->initialMode = mode;
    return true;
}

// An answer of 0 is ambiguous: either there is no such grid or the mode before was 0.
uint16_t SSSetUnitMode(SSHandle grid, uint16_t mode) {
    GridView* v = lookup(grid);
    if (!v) return 0;
    uint16_t before = v->unitMode;
    v->unitMode = mode;
    return before;
}

namespace {

// Serves both axes: horizontal means column widths, vertical means row heights. Index 0 is the
// header's own size on that axis, so SSSetRowHeight with row -32767 and height 5000 sets the
// column headers' height to 4096.
bool setSize(SSHandle grid, Qt::Orientation o, long index, long size) {
    GridView* v = lookup(grid);
    if (!v || size < 0) return false;
    long count = o == Qt::Horizontal ? v->model.columnCount() : v->model.rowCount();
    long i;
    if (!sizeIndex(index, count, i)) return false;
    size = std::min(size, SS_MAX_SIZE);
    if (i == SS_ALL) v->setAllSizes(o, size);
    else v->setSize(o, i, size);
    return true;
}

bool getSize(SSHandle grid, Qt::Orientation o, long index, long& size) {
    GridView* v = lookup(grid);
    if (!v) return false;
    long count = o == Qt::Horizontal ? v->model.columnCount() : v->model.rowCount();
    long i;
    // sizeIndex accepts -1, but all rows or columns together have no single size to answer, so it
    // is refused here.
    if (!sizeIndex(index, count, i) || i == SS_ALL) return false;
    size = v->size(o, i);
    return true;
}

}  // namespace

bool SSSetRowHeight(SSHandle grid, long row, long height) { return setSize(grid, Qt::Vertical, row, height); }
bool SSSetColumnWidth(SSHandle grid, long column, long width) { return setSize(grid, Qt::Horizontal, column, width); }

bool SSGetRowHeight(SSHandle grid, long row, long* height) {
    long s;
    // The size goes into a local first, so the caller's variable changes only on success. The
    // other three size getters work the same way.
    if (!height || !getSize(grid, Qt::Vertical, row, s)) return false;
    *height = s;
    return true;
}

bool SSGetColumnWidth(SSHandle grid, long column, long* width) {
    long s;
    if (!width || !getSize(grid, Qt::Horizontal, column, s)) return false;
    *width = s;
    return true;
}

bool SSGetRowHeightValue(SSHandle grid, long row, double* value) {
    long s;
    if (!value || !getSize(grid, Qt::Vertical, row, s)) return false;
    *value = static_cast<double>(s);
    return true;
}

bool SSGetColumnWidthValue(SSHandle grid, long column, double* value) {
    long s;
    if (!value || !getSize(grid, Qt::Horizontal, column, s)) return false;
    *value = static_cast<double>(s);
    return true;
}

bool SSSetBackColorStyle(SSHandle grid, long style) {
    GridView* v = lookup(grid);
    if (!v) return false;
    v->backColorStyle = style;
    return true;
}

bool SSSetBlockColor(SSHandle grid, long column1, long row1, long column2, long row2, long background, long) {
    GridView* v = lookup(grid);
    if (!v) return false;
    long c1, c2, r1, r2;
    // The ranges are set only when both calls succeed, so they must not be read before this test
    // has passed.
    if (!blockRange(column1, column2, v->model.columnCount(), c1, c2) ||
        !blockRange(row1, row2, v->model.rowCount(), r1, r2))
        return false;
    // Comes after the range check, so a block beyond the counts answers false even when the colour
    // is to stay unchanged.
    if (!validColor(background)) return true;
    // Both dimensions are open only if each had a -1, and that sets the sheet colour. With -1 for
    // the columns and rows 3 to 5, c2 is open but r2 is 5, so a block is stored instead.
    if (c2 == grid_detail::ColorStore::kOpen && r2 == grid_detail::ColorStore::kOpen) v->colors.setSheet(colorBits(background));
    else v->colors.setBlock(c1, r1, c2, r2, colorBits(background));
    v->invalidateCells();
    return true;
}

bool SSSetCellColor(SSHandle grid, long column, long row, long background, long) {
    GridView* v = lookup(grid);
    // Takes one real cell: -1 and the header values, which SSSetBlockColor accepts, are refused
    // here.
    if (!v || column < 1 || row < 1 || column > v->model.columnCount() || row > v->model.rowCount()) return false;
    if (!validColor(background)) return true;
    v->colors.setCell(column, row, colorBits(background));
    v->invalidateCell(column, row);
    return true;
}

bool SSGetActiveCellPos(SSHandle grid, long* column, long* row) {
    GridView* v = lookup(grid);
    if (!v || !column || !row || !v->hasActive()) return false;
    *column = v->activeColumn();
    *row = v->activeRow();
    return true;
}

bool SSGetSelectedBlock(SSHandle grid, long* column1, long* row1, long* column2, long* row2) {
    GridView* v = lookup(grid);
    if (!v || !column1 || !row1 || !column2 || !row2 || !v->hasBlock()) return false;
    const GridView::Block& b = v->block();
    *column1 = b.c1;
    *row1 = b.r1;
    *column2 = b.c2;
    *row2 = b.r2;
    return true;
}

bool SSSetSelectedBlock(SSHandle grid, long column1, long row1, long column2, long row2) {
    GridView* v = lookup(grid);
    if (!v) return false;
    // Must come before the whole-dimension tests below, which would otherwise take four -1 values
    // as a selection of the entire sheet.
    if (column1 == SS_ALL && row1 == SS_ALL && column2 == SS_ALL && row2 == SS_ALL) {
        v->clearBlock();
        return true;
    }
    long cols = v->model.columnCount(), rows = v->model.rowCount();
    auto inRange = [](long a, long n) { return a >= 1 && a <= n; };
    // A dimension is whole only when both corners have -1. A single -1 fails the range test and
    // the call answers false, whereas SSSetBlockColor is content with one.
    bool allCols = column1 == SS_ALL && column2 == SS_ALL, allRows = row1 == SS_ALL && row2 == SS_ALL;
    if (!allCols && !(inRange(column1, cols) && inRange(column2, cols))) return false;
    if (!allRows && !(inRange(row1, rows) && inRange(row2, rows))) return false;
    GridView::Block b;
    b.c1 = allCols ? SS_ALL : std::min(column1, column2);
    b.c2 = allCols ? SS_ALL : std::max(column1, column2);
    b.r1 = allRows ? SS_ALL : std::min(row1, row2);
    b.r2 = allRows ? SS_ALL : std::max(row1, row2);
    long ac = v->activeColumn(), ar = v->activeRow();
    // A whole dimension contains any active cell. Corners (5, 8) and (2, 3) give columns 2..5 and
    // rows 3..8: an active cell at (4, 4) stays, while one at (1, 1) moves to (2, 3).
    bool inside = v->hasActive() && (allCols || (ac >= b.c1 && ac <= b.c2)) && (allRows || (ar >= b.r1 && ar <= b.r2));
    if (!inside) v->placeActive(allCols ? 1 : b.c1, allRows ? 1 : b.r1);
    v->selectBlock(b);
    return true;
}

namespace {

bool areaCorner(SSHandle grid, bool end, long* column, long* row) {
    GridView* v = lookup(grid);
    if (!v || !column || !row) return false;
    // Without a block, the active cell is both start and end, so SSGetAreaStart and SSGetAreaEnd
    // answer the same cell.
    if (!v->hasBlock()) {
        if (!v->hasActive()) return false;
        *column = v->activeColumn();
        *row = v->activeRow();
        return true;
    }
    // The block keeps -1 for a whole dimension, and it is widened at each call using the current
    // counts. Whole rows 3..5 in a grid of 10 columns start at (1, 3) and end at (10, 5).
    const GridView::Block& b = v->block();
    *column = b.c1 == SS_ALL ? (end ? v->model.columnCount() : 1) : (end ? b.c2 : b.c1);
    *row = b.r1 == SS_ALL ? (end ? v->model.rowCount() : 1) : (end ? b.r2 : b.r1);
    return true;
}

}  // namespace

bool SSGetAreaStart(SSHandle grid, long* column, long* row) { return areaCorner(grid, false, column, row); }
bool SSGetAreaEnd(SSHandle grid, long* column, long* row) { return areaCorner(grid, true, column, row); }

bool SSGetCellRect(SSHandle grid, long column, long row, SSRect* rect) {
    GridView* v = lookup(grid);
    return v && rect && v->cellRect(column, row, *rect);
}

bool SSCellFromPoint(SSHandle grid, long* column, long* row, long x, long y) {
    GridView* v = lookup(grid);
    return v && column && row && v->cellAt(x, y, *column, *row);
}

bool SSSetCursor(SSHandle grid, int kind, long cursor) {
    GridView* v = lookup(grid);
    if (!v) return false;
    // The kinds are 1, 2 and 4, so they are mapped to the slots 0, 1 and 2. Any other kind, such
    // as 3, gives -1 and is refused before the array is indexed.
    int slot = kind == SS_CURSOR_BLOCKEDGE ? 0 : kind == SS_CURSOR_CELLS ? 1 : kind == SS_CURSOR_HEADERS ? 2 : -1;
    if (slot < 0) return false;
    v->cursors[slot] = cursor;
    return true;
}

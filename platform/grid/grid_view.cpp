// The grid widget: painting, selection, keys, mouse, header drags and drops (rules in grid.h,
// ownership in grid_view.h).
#include "platform/grid/grid_view.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <map>

#include "platform/gui/Application.h"
#include "platform/gui/DragServer.h"
#include "platform/gui/base/input_events.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/window_private.h"

namespace grid_detail {

namespace {

// The registry maps a handle's id to its view without owning it. The GridView constructor adds the
// entry and forget() takes it out. As a static inside the function, the map is built at the first
// call, whatever order other static objects start in.
std::map<uint32_t, GridView*>& registry() {
    static std::map<uint32_t, GridView*> live;
    return live;
}

// The lowest byte is red: 0xFF8000 gives red 0, green 128, blue 255. Bits above the third byte are
// ignored.
QColor colorOf(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The selection tint: a selected cell's background mixed one part in three with light blue.
QColor tinted(const QColor& c) {
    // The light blue is (51, 153, 255). White comes out as ((510 + 51) / 3, (510 + 153) / 3, (510
    // + 255) / 3) = (187, 221, 255).
    return QColor((c.red() * 2 + 51) / 3, (c.green() * 2 + 153) / 3, (c.blue() * 2 + 255) / 3);
}

const QColor kGridLine(192, 192, 192);
constexpr int kEdgeBand = 4;  // pixels inside the selected block's border that count as its edge

// The three range tests rely on both sides numbering letters, digits and function keys
// consecutively. A key without a mapping gives 0, which keyPressEvent still passes to the hook and
// handleKey ignores. Backtab becomes a plain VK_TAB here, so keyPressEvent has to recover the
// Shift from the Qt key itself.
int virtualKeyOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// The character a key types, as a Windows program would receive it: control characters only
// for Backspace, Tab, Return (10 with Ctrl) and Escape; cp1252 bytes otherwise; 0 for none.
uint8_t characterOf(const QKeyEvent* e, int vk, bool ctrl) {
    // These four are settled by key code, before the event's text is looked at, so their
    // characters do not depend on what Qt puts there. For the rest, text of any length but one
    // gives 0, and so does a control character such as the 1 that Ctrl+A may carry.
    switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return ctrl ? 10 : 13;
    case VK_ESCAPE: return 27;
    default: break;
    }
    String text = gui::fromQString(e->text());
    if (text.len() != 1) return 0;
    uint8_t ch = static_cast<uint8_t>(text[0]);
    return ch < 0x20 ? 0 : ch;
}

// Keys the grid moves and edits with: they stay the grid's whatever menu command a desktop binds
// to them (Shift+Delete is Cut on some).
bool isGridKey(int vk) {
    // Insert, Space, letters, digits and function keys are left out on purpose of this list:
    // keyPressEvent gives them to a menu command if one is bound.
    switch (vk) {
    case VK_BACK: case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT: case VK_END:
    case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_DELETE:
        return true;
    default:
        return false;
    }
}

// The left button is the base value because the callers are press handlers; the right-button path
// in press() masks it out again and puts MK_RBUTTON in its place.
unsigned keyFlagsOf(Qt::KeyboardModifiers m) {
    unsigned f = MK_LBUTTON;
    if (m & Qt::ShiftModifier) f |= MK_SHIFT;
    if (m & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

}  // namespace

// A null handle and the handle of a retired view both give nullptr, so callers can test one result
// for both cases.
GridView* lookup(SSHandle h) {
    if (!h) return nullptr;
    auto it = registry().find(h.id);
    return it == registry().end() ? nullptr : it->second;
}

// Erasing an id that is not registered does nothing.
void forget(SSHandle h) { registry().erase(h.id); }

// ---- ColorStore ----

void ColorStore::setSheet(uint32_t bg) {
    // A new sheet colour overrides everything set before it, so the blocks and cells go. The stamp
    // counter runs on, since only the order of stamps matters.
    sheet = bg;
    blocks_.clear();
    cells_.clear();
}

void ColorStore::setBlock(long c1, long r1, long c2, long r2, uint32_t bg) {
    ++stamp_;
    // Older blocks lying wholly inside the new one can no longer show and are dropped, which keeps
    // the list short when the same range is coloured again and again. A block that only partly
    // overlaps stays and loses by its lower stamp where the two meet.
    std::erase_if(blocks_, [&](const Block& b) { return b.c1 >= c1 && b.c2 <= c2 && b.r1 >= r1 && b.r2 <= r2; });
    std::erase_if(cells_, [&](const auto& kv) {
        // The key holds the column above the low 16 bits and the row in them: column 3, row 5 is 3
        // * 65536 + 5 = 196613. Rows must therefore fit in 16 bits.
        long c = kv.first >> 16, r = kv.first & 0xFFFF;
        return c >= c1 && c <= c2 && r >= r1 && r <= r2;
    });
    blocks_.push_back({c1, r1, c2, r2, bg, stamp_});
}

// The fresh stamp puts the cell above each block set so far; a later setBlock over it erases the
// entry.
void ColorStore::setCell(long c, long r, uint32_t bg) { cells_[key(c, r)] = {bg, ++stamp_}; }

uint32_t ColorStore::at(long c, long r) const {
    // The latest setting wins, and the sheet colour counts as stamp 0. With columns 1-3 coloured
    // at stamp 1 and columns 2-5 of the same rows at stamp 2, column 1 shows the first colour and
    // column 2 the second.
    uint32_t best = sheet;
    uint64_t bestStamp = 0;
    if (auto it = cells_.find(key(c, r)); it != cells_.end()) {
        best = it->second.bg;
        bestStamp = it->second.stamp;
    }
    for (const Block& b : blocks_)
        if (b.stamp > bestStamp && c >= b.c1 && c <= b.c2 && r >= b.r1 && r <= b.r2) {
            best = b.bg;
            bestStamp = b.stamp;
        }
    return best;
}

void ColorStore::prune(long columns, long rows) {
    // Only single cells are dropped; blocks keep their full extent, so a grid that shrinks and
    // grows again shows the block colours in the returning cells.
    std::erase_if(cells_, [&](const auto& kv) {
        return static_cast<long>(kv.first >> 16) > columns || static_cast<long>(kv.first & 0xFFFF) > rows;
    });
}

// ---- GridModel ----

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    // Any role but alignment and text gets an empty value, which leaves the rest to the header's
    // defaults. Sections count from 0 and the grid's columns and rows from 1, hence the + 1 below.
    if (role != Qt::DisplayRole || section < 0) return QVariant();
    if (o == Qt::Horizontal) return QString::fromStdString(grid_column_letters(section + 1));
    return QString::number(section + 1);
}

void GridModel::setRows(int n) {
    if (n > rows_) {
        // The begin and end calls must enclose the change of rows_: through them the vertical
        // header adds or removes its sections. Going from 3 to 5 rows announces 3..4 as inserted,
        // going from 5 to 3 announces 3..4 as removed, both inclusive and counted from 0. An equal
        // count sends nothing.
        beginInsertRows(QModelIndex(), rows_, n - 1);
        rows_ = n;
        endInsertRows();
    } else if (n < rows_) {
        beginRemoveRows(QModelIndex(), n, rows_ - 1);
        rows_ = n;
        endRemoveRows();
    }
}

void GridModel::setColumns(int n) {
    // The same protocol as in setRows, for the horizontal header's sections.
    if (n > cols_) {
        beginInsertColumns(QModelIndex(), cols_, n - 1);
        cols_ = n;
        endInsertColumns();
    } else if (n < cols_) {
        beginRemoveColumns(QModelIndex(), n, cols_ - 1);
        cols_ = n;
        endRemoveColumns();
    }
}

// ---- CellDevice ----

void CellDevice::begin(QPainter* painter, QPaintDevice* surface) {
    // Both pointers are borrowed for the drawing of one cell. Each begin() needs its end() before
    // the painter goes away.
    painter_ = painter;
    surface_ = surface;
}

void CellDevice::end() {
    // With the painter unbound, flushDrawing drops the device's hold on it, so that the next
    // cell's painter (which may sit at the same address) gets its state set afresh.
    painter_ = nullptr;
    surface_ = nullptr;
    flushDrawing();
}

// ---- GridHeader ----

GridHeader::GridHeader(Qt::Orientation o, GridView* view) : QHeaderView(o, view), view_(view) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    // The style's own minimum would otherwise keep the program or the user from making a column or
    // row as small as 0.
    setMinimumSectionSize(0);
    setMaximumSectionSize(static_cast<int>(SS_MAX_SIZE));
    // Without tracking, moves with no button held would not arrive, and neither the hook nor the
    // resize pointer would follow the mouse.
    viewport()->setMouseTracking(true);
    connect(this, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        if (!resizing_) return;  // the program's own size changes send nothing
        // A last index below the first means that nothing has been collected yet. Resizing section
        // 4 and then 2 in one drag gives 4..4 and then 2..4; the range may include sections that
        // did not change.
        if (changedLast_ < changedFirst_) changedFirst_ = changedLast_ = logical;
        changedFirst_ = std::min<long>(changedFirst_, logical);
        changedLast_ = std::max<long>(changedLast_, logical);
    });
}

// The same rule as QHeaderView's own hit test for its resize edges: within the grip margin of
// a section's start (the edge of the visible section before it) or of its end.
int GridHeader::handleAt(int pos) const {
    // The result is the logical index of the section a drag would resize, or -1. With a grip of 4
    // and sections 64 wide, position 66 is near the start of section 1 and so resizes section 0,
    // position 125 resizes section 1, and position 2 gives -1 because no section lies before the
    // first.
    int visual = visualIndexAt(pos);
    if (visual == -1) return -1;
    int logical = logicalIndex(visual);
    int start = sectionViewportPosition(logical);
    int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    if (pos < start + grip) {
        while (visual > 0) {
            int before = logicalIndex(--visual);
            if (!isSectionHidden(before)) return before;
        }
        return -1;
    }
    if (pos > start + sectionSize(logical) - grip) return logical;
    return -1;
}

void GridHeader::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QPoint p = e->position().toPoint();
    // The hook works in the grid's coordinates, which include the header strips, so the point is
    // mapped from the header's viewport to the view.
    QPoint gp = viewport()->mapTo(view_, p);
    // The hook is asked before any state changes. A false answer means that it kept the press or
    // that the view was retired meanwhile; either way nothing more may happen here.
    if (!view_->hookPress(gp, e->modifiers())) return;
    int pos = orientation() == Qt::Horizontal ? p.x() : p.y();
    if (handleAt(pos) >= 0) {
        resizing_ = true;
        // 0 and -1 are the empty range that the sectionResized handler tests for. It must be set
        // before QHeaderView starts the drag.
        changedFirst_ = 0;
        changedLast_ = -1;
        QHeaderView::mousePressEvent(e);
        return;
    }
    // A press away from a resize edge is not handed to QHeaderView, so its own section clicking
    // plays no part in the selection.
    int section = logicalIndexAt(pos);
    if (section < 0) return;
    selecting_ = true;
    view_->headerPress(orientation(), section, e->modifiers() & Qt::ShiftModifier);
}

void GridHeader::mouseMoveEvent(QMouseEvent* e) {
    QPoint p = e->position().toPoint();
    if (!view_->hookMove(viewport()->mapTo(view_, p))) return;
    if (resizing_) {
        QHeaderView::mouseMoveEvent(e);
        return;
    }
    int pos = orientation() == Qt::Horizontal ? p.x() : p.y();
    if (selecting_ && (e->buttons() & Qt::LeftButton)) {
        int section = logicalIndexAt(pos);
        // A drag that leaves the header goes on with the nearest end: the first section before
        // position 0, the last one past the end.
        if (section < 0) section = pos < 0 ? 0 : count() - 1;
        if (section >= 0) view_->headerDrag(orientation(), section);
        return;
    }
    if (e->buttons() == Qt::NoButton) {
        // QHeaderView goes first because it decides on the resize pointer; setHeaderPointer then
        // either lets it show or covers it with the grid's pointer.
        QHeaderView::mouseMoveEvent(e);  // the resize pointer over an edge
        view_->setHeaderPointer(this, p);
    }
}

void GridHeader::mouseReleaseEvent(QMouseEvent* e) {
    selecting_ = false;
    if (!resizing_) return;
    // The base class gets the release while resizing_ is still set, so that a size change it makes
    // at this point is still collected.
    QHeaderView::mouseReleaseEvent(e);
    resizing_ = false;
    // A press on an edge without any movement leaves the range empty, and the program is told
    // nothing.
    if (changedLast_ < changedFirst_) return;
    long first = changedFirst_ + 1, last = changedLast_ + 1;
    // The range is emptied before userResized calls out to the program, which may cause further
    // events. The values sent are the copies, already counted from 1.
    changedFirst_ = 0;
    changedLast_ = -1;
    view_->userResized(orientation(), first, last);
}

// A double click is a second press: QHeaderView's own answer (fitting the section to its
// contents) would shrink it, since the grid knows no contents.
void GridHeader::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

// ---- GridView ----

GridView::GridView(QWidget* parent, SSHandle handle, int id)
    : QTableView(parent), model(this), handle_(handle), id_(id) {
    setObjectName(QString::fromLatin1(SS_CLASS_NAME));
    // Registered right away, so that lookup() finds the view from here on.
    registry()[handle.id] = this;
    hHeader_ = new GridHeader(Qt::Horizontal, this);
    vHeader_ = new GridHeader(Qt::Vertical, this);
    setHorizontalHeader(hHeader_);
    setVerticalHeader(vHeader_);
    setModel(&model);
    // QTableView fits a section to its contents on a double click on the resize edge; the
    // headers take double clicks themselves, and this keeps any other path from doing it.
    QObject::disconnect(hHeader_, SIGNAL(sectionHandleDoubleClicked(int)), this, nullptr);
    QObject::disconnect(vHeader_, SIGNAL(sectionHandleDoubleClicked(int)), this, nullptr);
    hHeader_->setDefaultSectionSize(static_cast<int>(SS_DEFAULT_COLUMN_WIDTH));
    vHeader_->setDefaultSectionSize(static_cast<int>(SS_DEFAULT_ROW_HEIGHT));
    hHeader_->setFixedHeight(static_cast<int>(SS_DEFAULT_HEADER_HEIGHT));
    vHeader_->setFixedWidth(static_cast<int>(SS_DEFAULT_HEADER_WIDTH));
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's selection model is not used. The view keeps the active cell, the anchor and the block
    // itself, and paintCells draws them.
    setSelectionMode(QAbstractItemView::NoSelection);
    setTabKeyNavigation(false);
    // Scrolling during a drag comes from moveActive, which scrolls to the cell it was given.
    setAutoScroll(false);
    setCornerButtonEnabled(false);
    setShowGrid(false);  // the grid draws its lines itself, with its cells
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    // Qt offers no accessor for the button between the headers, so it is found among the children.
    // The parent test leaves out buttons nested deeper. The event filter then takes its mouse
    // events.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->parent() == this) {
            corner_ = b;
            corner_->installEventFilter(this);
        }
    options.set(SSB_SHOWCOLHEADERS);
    options.set(SSB_SHOWROWHEADERS);
    options.set(SSB_REDRAW);
    updateGeometries();
}

GridView::~GridView() {
    // A view that went through retire() has already left the registry.
    if (!retired_) forget(handle_);  // deleted with its parent widget
}

void GridView::retire() {
    // A second call does nothing, so a program may destroy the grid again from within a callback.
    if (retired_) return;
    retired_ = true;
    forget(handle_);
    // With hook and proc cleared, nothing that still runs on this view can reach the program
    // again.
    hook = nullptr;
    proc = nullptr;
    hide();
    // A depth above 0 means that a call-out is still on the stack and its callers will touch this
    // object on return, so deletion waits for the event loop. At depth 0 the object is gone when
    // this returns, and the caller must not use its pointer any more.
    if (depth_ > 0) deleteLater();
    else delete this;
}

bool GridView::callOut(const std::function<void()>& f) {
    // Everything that enters the program's code goes through here. The count tells retire() that
    // deletion must wait. The result is false if the view was retired during the call, and the
    // caller must then stop without further work on the grid.
    ++depth_;
    gui::guardedCall(f);
    --depth_;
    return !retired_;
}

bool GridView::notify(int code, const SSNotifyRecord& rec) {
    // The procedure is copied because the program may replace or clear it while it runs. Without
    // one the result still tells whether the view is alive. The record is passed by address and
    // belongs to the caller, so it is good only during the call.
    SSNotifyProc p = proc;
    if (!p) return !retired_;
    return callOut([&] { p(handle_, code, static_cast<uintptr_t>(id_), &rec); });
}

// ---- counts, sizes, headers, painting switch ----

void GridView::setCounts(long columns, long rows) {
    // The model changes first: the sections must exist before sizes and positions are asked for
    // again.
    model.setColumns(static_cast<int>(columns));
    model.setRows(static_cast<int>(rows));
    colors.prune(columns, rows);
    if (columns == 0 || rows == 0) {
        // Cells count from 1, so 0 stands for no active cell.
        activeCol_ = activeRow_ = anchorCol_ = anchorRow_ = endCol_ = endRow_ = 0;
        hasBlock_ = false;
    } else {
        // A grid that gets its first cells starts at cell (1, 1). Below, the active cell needs
        // only an upper limit, while anchor and end are clamped on both sides. Moving the active
        // cell here sends no notification.
        if (!hasActive()) activeCol_ = activeRow_ = anchorCol_ = anchorRow_ = endCol_ = endRow_ = 1;
        activeCol_ = std::min(activeCol_, columns);
        activeRow_ = std::min(activeRow_, rows);
        anchorCol_ = std::clamp(anchorCol_, 1L, columns);
        anchorRow_ = std::clamp(anchorRow_, 1L, rows);
        endCol_ = std::clamp(endCol_, 1L, columns);
        endRow_ = std::clamp(endRow_, 1L, rows);
        if (hasBlock_) {
            Block& b = block_;
            // A block that starts beyond the new size is dropped, one that only reaches beyond it
            // is cut. After shrinking to 4 columns, a block over columns 5-6 is gone and one over
            // columns 2-6 becomes 2-4. SS_ALL sides need no change, as they stand for whatever the
            // grid has.
            if ((b.c1 != SS_ALL && b.c1 > columns) || (b.r1 != SS_ALL && b.r1 > rows)) {
                hasBlock_ = false;
            } else {
                if (b.c2 != SS_ALL) b.c2 = std::min(b.c2, columns);
                if (b.r2 != SS_ALL) b.r2 = std::min(b.r2, rows);
            }
        }
    }
    updateGeometries();
    invalidateCells();
}

void GridView::setSize(Qt::Orientation o, long index, long size) {
    int s = static_cast<int>(size);
    if (index == 0) {
        // The header strips: the row headers' width is column 0, the column headers' height row 0.
        if (o == Qt::Horizontal) vHeader_->setFixedWidth(s);
        else hHeader_->setFixedHeight(s);
        // The strip's size sets where the viewport begins, so the layout must be done again.
        updateGeometries();
        invalidateCells();
        return;
    }
    QHeaderView* h = o == Qt::Horizontal ? hHeader_ : vHeader_;
    // This fires sectionResized, which the header ignores unless the user is dragging an edge at
    // that moment.
    h->resizeSection(static_cast<int>(index - 1), s);
    invalidateCells();
}

void GridView::setAllSizes(Qt::Orientation o, long size) {
    QHeaderView* h = o == Qt::Horizontal ? hHeader_ : vHeader_;
    int s = static_cast<int>(size);
    h->setDefaultSectionSize(s);  // also the size of sections added later
    // Sections that were given a size of their own do not follow the default, so each one that
    // differs is resized here.
    for (int i = 0; i < h->count(); ++i)
        if (h->sectionSize(i) != s) h->resizeSection(i, s);
    invalidateCells();
}

long GridView::size(Qt::Orientation o, long index) const {
    // Index 0 is the header strip, as in setSize: column 0 is the row headers' width, row 0 the
    // column headers' height.
    if (index == 0) return o == Qt::Horizontal ? vHeader_->width() : hHeader_->height();
    const QHeaderView* h = o == Qt::Horizontal ? hHeader_ : vHeader_;
    return h->sectionSize(static_cast<int>(index - 1));
}

void GridView::showHeaders(Qt::Orientation o, bool on) {
    (o == Qt::Horizontal ? hHeader_ : vHeader_)->setHidden(!on);
    updateGeometries();
    invalidateCells();
}

void GridView::setRedraw(bool on) {
    options.set(SSB_REDRAW, on);
    if (!on) return;
    // While painting was off, changes were collected in held_. They are painted in one go here,
    // and both records are emptied for the next time.
    if (heldAll_) viewport()->update();
    else if (!held_.isEmpty()) viewport()->update(held_);
    held_ = QRegion();
    heldAll_ = false;
}

void GridView::scrollContentsBy(int dx, int dy) {
    // The regions in held_ are viewport pixels, which no longer match the cells after a scroll, so
    // the whole viewport has to be painted later.
    if (!options.test(SSB_REDRAW)) heldAll_ = true;
    QTableView::scrollContentsBy(dx, dy);
}

// ---- geometry ----

// Computed from the header strips rather than read from the viewport, so that it is right
// before Qt has laid the view out again.
QPoint GridView::viewportOrigin() const {
    return QPoint(vHeader_->isHidden() ? 0 : vHeader_->width(), hHeader_->isHidden() ? 0 : hHeader_->height());
}

bool GridView::cellRect(long c, long r, SSRect& out) const {
    // For a cell outside the grid, out stays as it was. A cell that is merely scrolled out of
    // sight still gets a rectangle, possibly with negative positions.
    if (c < 1 || r < 1 || c > model.columnCount() || r > model.rowCount()) return false;
    QPoint o = viewportOrigin();
    int ci = static_cast<int>(c - 1), ri = static_cast<int>(r - 1);
    long x = o.x() + hHeader_->sectionViewportPosition(ci), y = o.y() + vHeader_->sectionViewportPosition(ri);
    long w = hHeader_->sectionSize(ci), h = vHeader_->sectionSize(ri);
    // Right and bottom are the pixels of the cell's grid lines, not part of its inside. With the
    // viewport starting at x = 30, a first column 64 wide has left 30 and right 93: the inside is
    // 30..92 and the line is at 93.
    out = {x, y, x + std::max(w - 1, 0L), y + std::max(h - 1, 0L)};
    return true;
}

bool GridView::cellAt(long x, long y, long& c, long& r) const {
    QPoint o = viewportOrigin();
    long vx = x - o.x(), vy = y - o.y();
    // The point is in the grid's coordinates, so one over the header strips becomes negative here.
    // On false, c and r are not set; this also covers points past the last column or row.
    if (vx < 0 || vy < 0 || vx >= viewport()->width() || vy >= viewport()->height()) return false;
    int ci = hHeader_->logicalIndexAt(static_cast<int>(vx)), ri = vHeader_->logicalIndexAt(static_cast<int>(vy));
    if (ci < 0 || ri < 0) return false;
    c = ci + 1;
    r = ri + 1;
    return true;
}

void GridView::invalidateCell(long c, long r) {
    SSRect rc;
    if (!cellRect(c, r, rc)) return;
    QPoint o = viewportOrigin();
    // The cell with its grid lines, in viewport pixels.
    QRect q(static_cast<int>(rc.left - o.x()), static_cast<int>(rc.top - o.y()),
            static_cast<int>(rc.right - rc.left + 1), static_cast<int>(rc.bottom - rc.top + 1));
    if (options.test(SSB_REDRAW)) viewport()->update(q);
    else held_ += q;
}

void GridView::invalidateCells() {
    if (options.test(SSB_REDRAW)) viewport()->update();
    else held_ += viewport()->rect();
}

// ---- selection ----

void GridView::selectBlock(const Block& b) {
    // SS_ALL in the column or row limits means all columns or all rows. The active cell and the
    // anchor are the caller's business.
    block_ = b;
    hasBlock_ = true;
    invalidateCells();
}

void GridView::clearBlock() {
    if (!hasBlock_) return;
    hasBlock_ = false;
    invalidateCells();
}

bool GridView::placeActive(long c, long r) {
    long cols = model.columnCount(), rows = model.rowCount();
    // There must be at least one column and one row, since std::clamp needs its lower limit not to
    // exceed the upper.
    c = std::clamp(c, 1L, cols);
    r = std::clamp(r, 1L, rows);
    bool changed = c != activeCol_ || r != activeRow_;
    // The old cell is painted again to lose its frame. Anchor and end then fall together on the
    // new cell, which starts any later extension from there. The caller gets to know whether the
    // cell moved and does the notifying.
    if (changed) invalidateCell(activeCol_, activeRow_);
    activeCol_ = anchorCol_ = endCol_ = c;
    activeRow_ = anchorRow_ = endRow_ = r;
    invalidateCell(c, r);
    return changed;
}

bool GridView::notifyActive() {
    SSNotifyRecord rec;
    rec.column = static_cast<int32_t>(activeCol_);
    rec.row = static_cast<int32_t>(activeRow_);
    return notify(SS_NOTIFY_ACTIVECELL, rec);
}

bool GridView::moveActive(long c, long r, bool extend, bool scroll) {
    long cols = model.columnCount(), rows = model.rowCount();
    if (cols == 0 || rows == 0) return true;
    // Callers may pass a cell just outside, such as 0 or one past the last column, and rely on
    // this clamp to stop at the edge.
    c = std::clamp(c, 1L, cols);
    r = std::clamp(r, 1L, rows);
    bool changed = false;
    if (extend && hasActive()) {
        // Extending moves only the end; the active cell and the anchor stay, so no notification
        // follows. With the anchor at (2, 2) and the end moved to column 4, row 1, the block is
        // columns 2-4, rows 1-2. Coming back to the anchor removes the block.
        endCol_ = c;
        endRow_ = r;
        if (c == anchorCol_ && r == anchorRow_) clearBlock();
        else selectBlock({std::min(anchorCol_, c), std::min(anchorRow_, r), std::max(anchorCol_, c), std::max(anchorRow_, r)});
    } else {
        changed = placeActive(c, r);
        clearBlock();
    }
    // Scrolling comes before the notification, because the program may change or destroy the grid
    // in it. A false result means that the view was retired.
    if (scroll) scrollTo(model.index(static_cast<int>(r - 1), static_cast<int>(c - 1)));
    return changed ? notifyActive() : true;
}

int GridView::pageRows() const {
    int first = vHeader_->visualIndexAt(0), last = vHeader_->visualIndexAt(viewport()->height() - 1);
    if (first < 0) return 1;
    if (last < 0) last = model.rowCount() - 1;
    // The difference, not the count, leaves one row in common between two pages: with rows 0 to 9
    // in sight a page is 9 rows. It is at least 1, so that the page keys still move when a single
    // row fills the view.
    return std::max(1, last - first);
}

void GridView::headerPress(Qt::Orientation o, int section, bool extend) {
    long s = section + 1;
    bool changed = false;
    if (o == Qt::Horizontal) {
        if (!(extend && hasActive())) {
            // A fresh press makes the pressed column the anchor and moves the active cell into it,
            // keeping its row. With Shift the old anchor stays: anchored at column 2, a press on
            // column 5 selects columns 2-5 in full.
            changed = placeActive(s, std::max(activeRow_, 1L));
            anchorCol_ = endCol_ = s;
        }
        endCol_ = s;
        selectBlock({std::min(anchorCol_, s), SS_ALL, std::max(anchorCol_, s), SS_ALL});
    } else {
        if (!(extend && hasActive())) {
            changed = placeActive(std::max(activeCol_, 1L), s);
            anchorRow_ = endRow_ = s;
        }
        endRow_ = s;
        selectBlock({SS_ALL, std::min(anchorRow_, s), SS_ALL, std::max(anchorRow_, s)});
    }
    setFocus(Qt::MouseFocusReason);
    // Notified last, when selection and focus are already settled, since the program may destroy
    // the grid in the call.
    if (changed) notifyActive();
}

void GridView::headerDrag(Qt::Orientation o, int section) {
    long s = section + 1;
    if (o == Qt::Horizontal) {
        // The drag goes on only while the block covers whole columns, and a move within the same
        // section causes no new painting.
        if (block_.r1 != SS_ALL || s == endCol_) return;
        endCol_ = s;
        selectBlock({std::min(anchorCol_, s), SS_ALL, std::max(anchorCol_, s), SS_ALL});
    } else {
        if (block_.c1 != SS_ALL || s == endRow_) return;
        endRow_ = s;
        selectBlock({SS_ALL, std::min(anchorRow_, s), SS_ALL, std::max(anchorRow_, s)});
    }
}

void GridView::cornerPress() {
    if (model.columnCount() == 0 || model.rowCount() == 0) return;
    // The active cell stays where it is, so no notification is sent.
    selectBlock({SS_ALL, SS_ALL, SS_ALL, SS_ALL});
    setFocus(Qt::MouseFocusReason);
}

void GridView::userResized(Qt::Orientation o, long first, long last) {
    invalidateCells();
    SSNotifyRecord rec;
    rec.first = static_cast<int32_t>(first);
    rec.last = static_cast<int32_t>(last);
    notify(o == Qt::Horizontal ? SS_NOTIFY_COLWIDTHS : SS_NOTIFY_ROWHEIGHTS, rec);
}

// ---- pointers ----

void GridView::applyPointer(QWidget* w, long value, Qt::CursorShape fallback) {
    Qt::CursorShape shape = fallback;
    if (value == SS_POINTER_ARROW) shape = Qt::ArrowCursor;
    else if (value == SS_POINTER_CROSS) shape = Qt::CrossCursor;
    else if (value == SS_POINTER_HAND) shape = Qt::PointingHandCursor;
    else if (value > 0) shape = gui::detail::pointerShape(static_cast<int>(value));
    // The WA_SetCursor test is needed because cursor() on a widget without one of its own reports
    // the parent's shape, which would look as if it were already set.
    if (!w->testAttribute(Qt::WA_SetCursor) || w->cursor().shape() != shape) w->setCursor(shape);
}

void GridView::setHeaderPointer(GridHeader* h, const QPoint& headerPos) {
    int pos = h->orientation() == Qt::Horizontal ? headerPos.x() : headerPos.y();
    // The viewport's own cursor would hide the one that QHeaderView sets on the header, so it is
    // removed over a resize edge.
    if (h->handleAt(pos) >= 0) h->viewport()->unsetCursor();  // the header's resize pointer shows
    else applyPointer(h->viewport(), cursors[2], Qt::ArrowCursor);
}

bool GridView::onBlockEdge(long x, long y) const {
    long c, r;
    if (!hasBlock_ || !cellAt(x, y, c, r)) return false;
    // SS_ALL limits are turned into real ones, so that the outer sides of the whole sheet count as
    // edges too.
    long c1 = block_.c1 == SS_ALL ? 1 : block_.c1, c2 = block_.c2 == SS_ALL ? model.columnCount() : block_.c2;
    long r1 = block_.r1 == SS_ALL ? 1 : block_.r1, r2 = block_.r2 == SS_ALL ? model.rowCount() : block_.r2;
    if (c < c1 || c > c2 || r < r1 || r > r2) return false;
    SSRect rc;
    cellRect(c, r, rc);
    // Only sides on the block's border count, not those between its cells. In a cell with left 30
    // and right 93, the left edge takes x = 30..34 and the right edge x = 88 and up.
    return (c == c1 && x - rc.left <= kEdgeBand) || (c == c2 && rc.right - 1 - x <= kEdgeBand) ||
           (r == r1 && y - rc.top <= kEdgeBand) || (r == r2 && rc.bottom - 1 - y <= kEdgeBand);
}

// ---- input ----

bool GridView::hookPress(const QPoint& gp, Qt::KeyboardModifiers mods, bool second) {
    SSHook* h = hook;
    if (!h) return true;
    bool pass = true;
    const unsigned flags = keyFlagsOf(mods) | (second ? MK_SECOND_PRESS : 0u);
    // True means that the grid goes on with the press. False covers two cases that callers treat
    // alike: the hook kept the press, or the view was retired during the call.
    if (!callOut([&] { pass = h->leftButtonDown(handle_, gp.x(), gp.y(), flags); })) return false;
    return pass;
}

bool GridView::hookMove(const QPoint& gp) {
    SSHook* h = hook;
    if (!h) return true;
    bool pass = true;
    if (!callOut([&] { pass = h->mouseMove(handle_, gp.x(), gp.y()); })) return false;
    return pass;
}

void GridView::press(const QPoint& vpPos, Qt::MouseButton button, Qt::KeyboardModifiers mods, bool second) {
    // The second press of a right double click skips this branch and ends at the left-button test
    // below, so it has no effect.
    if (button == Qt::RightButton && !second) {
        // Only the hook hears it: the active cell and the selection stay as they are.
        const QPoint gp = vpPos + viewportOrigin();
        if (SSHook* h = hook)
            callOut([&] { h->rightButtonDown(handle_, gp.x(), gp.y(), (keyFlagsOf(mods) & ~unsigned(MK_LBUTTON)) | MK_RBUTTON); });
        return;
    }
    if (button != Qt::LeftButton) return;
    QPoint gp = vpPos + viewportOrigin();
    if (!hookPress(gp, mods, second)) return;
    setFocus(Qt::MouseFocusReason);
    long c, r;
    if (cellAt(gp.x(), gp.y(), c, r)) {
        // The drag state is set before moveActive, which may call the program; nothing of the view
        // is touched after that call.
        drag_ = Drag::Cells;
        moveActive(c, r, (mods & Qt::ShiftModifier) != 0, true);
        return;
    }
    // A press in the empty area past the cells is only reported. The record carries 16-bit
    // positions, so they are limited rather than wrapped: 40000 becomes 32767.
    SSNotifyRecord rec;
    rec.x = static_cast<int16_t>(std::clamp(gp.x(), -32768, 32767));
    rec.y = static_cast<int16_t>(std::clamp(gp.y(), -32768, 32767));
    rec.flag = second ? 1 : 0;
    notify(SS_NOTIFY_PRESS, rec);
}

void GridView::mousePressEvent(QMouseEvent* e) { press(e->position().toPoint(), e->button(), e->modifiers(), false); }
void GridView::mouseDoubleClickEvent(QMouseEvent* e) { press(e->position().toPoint(), e->button(), e->modifiers(), true); }
void GridView::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::None; }

void GridView::mouseMoveEvent(QMouseEvent* e) {
    QPoint vp = e->position().toPoint();
    QPoint gp = vp + viewportOrigin();
    // The hook sees each move first, also during a selection drag, and a false answer stops the
    // grid's part.
    if (!hookMove(gp)) return;
    if (drag_ == Drag::Cells && (e->buttons() & Qt::LeftButton)) {
        // The cell under the pointer, or the nearest one when it left the cells.
        int cols = model.columnCount(), rows = model.rowCount();
        if (cols == 0 || rows == 0) return;
        // logicalIndexAt gives -1 past the last section, so the pointer is limited to the last
        // pixel of the cells and to the viewport. With the cells ending at 299 in a viewport 500
        // wide, x = 450 counts as 299 and x = -20 as 0.
        int endX = hHeader_->sectionViewportPosition(cols - 1) + hHeader_->sectionSize(cols - 1) - 1;
        int endY = vHeader_->sectionViewportPosition(rows - 1) + vHeader_->sectionSize(rows - 1) - 1;
        int ci = hHeader_->logicalIndexAt(std::clamp(vp.x(), 0, std::max(0, std::min(endX, viewport()->width() - 1))));
        int ri = vHeader_->logicalIndexAt(std::clamp(vp.y(), 0, std::max(0, std::min(endY, viewport()->height() - 1))));
        // Only a change of cell extends the selection, which spares painting and scrolling for
        // moves within one cell.
        if (ci >= 0 && ri >= 0 && (ci + 1 != endCol_ || ri + 1 != endRow_)) moveActive(ci + 1, ri + 1, true, true);
        return;
    }
    // Without a pointer set for the edge, the hit test is skipped and the cell pointer applies
    // everywhere.
    bool edge = cursors[0] != SS_POINTER_DEFAULT && onBlockEdge(gp.x(), gp.y());
    applyPointer(viewport(), edge ? cursors[0] : cursors[1], Qt::CrossCursor);
}

void GridView::keyPressEvent(QKeyEvent* e) {
    int vk = virtualKeyOf(e->key());
    // A standard key of a menu command (Ctrl+S, Ctrl+C, F1 ...) is the program's: it goes on to
    // the parent window, which runs the command, as a desktop program's shortcuts are taken
    // before any control sees the key.
    if (!isGridKey(vk) && gui::detail::keyEventOf(e).getFunction() != KEYFUNC_DONTKNOW) {
        e->ignore();
        return;
    }
    e->accept();  // a grid keeps its other keys, as a control window does
    // Qt reports Shift+Tab as Key_Backtab, which virtualKeyOf has turned into VK_TAB, so the Shift
    // is restored from the key.
    bool shift = (e->modifiers() & Qt::ShiftModifier) || e->key() == Qt::Key_Backtab;
    bool ctrl = e->modifiers() & Qt::ControlModifier;
    bool keyPassed = true;
    if (SSHook* h = hook) {
        // The order is key, character, then the grid's own move. The hook's answer holds back only
        // the move; the character is sent either way.
        if (!callOut([&] { keyPassed = h->keyDown(handle_, vk, shift, ctrl); })) return;
    }
    if (uint8_t ch = characterOf(e, vk, ctrl); ch != 0) {
        // The hook is read again because the program may have replaced or removed it during
        // keyDown.
        if (SSHook* h = hook) {
            // The character's answer does not matter to the grid: it does nothing with
            // characters (there is no editor).
            if (!callOut([&] { h->character(handle_, ch); })) return;
        }
    }
    if (keyPassed) handleKey(vk, shift, ctrl);
}

void GridView::handleKey(int vk, bool shift, bool ctrl) {
    if (!hasActive()) return;
    long cols = model.columnCount(), rows = model.rowCount();
    // With Shift the arrows start from the end of the selection. With the active cell at (2, 2)
    // and the end at column 4, Shift+Right moves the end to column 5 and the block becomes columns
    // 2-5. Tab and Return start from the active cell instead, their Shift meaning backwards.
    long c = shift ? endCol_ : activeCol_, r = shift ? endRow_ : activeRow_;
    switch (vk) {
    case VK_TAB: moveActive(activeCol_ + (shift ? -1 : 1), activeRow_, false, true); return;
    case VK_RETURN: moveActive(activeCol_, activeRow_ + (shift ? -1 : 1), false, true); return;
    case VK_LEFT: moveActive(ctrl ? 1 : c - 1, r, shift, true); return;
    case VK_RIGHT: moveActive(ctrl ? cols : c + 1, r, shift, true); return;
    case VK_UP: moveActive(c, ctrl ? 1 : r - 1, shift, true); return;
    case VK_DOWN: moveActive(c, ctrl ? rows : r + 1, shift, true); return;
    case VK_HOME: moveActive(1, ctrl ? 1 : r, shift, true); return;
    case VK_END: moveActive(cols, ctrl ? rows : r, shift, true); return;
    case VK_PRIOR:
    case VK_NEXT: {
        // The page is measured before the scroll bar moves. Scrolling first by the same number
        // lets the cell keep its place in the view as far as possible; moveActive then scrolls
        // only as needed and clamps a target beyond the first or last row.
        int page = pageRows() * (vk == VK_PRIOR ? -1 : 1);
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + page);
        moveActive(c, r + page, shift, true);
        return;
    }
    default: return;
    }
}

// ---- drag and drop ----

void GridView::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void GridView::dragMoveEvent(QDragMoveEvent* e) {
    QPoint gp = e->position().toPoint() + viewportOrigin();
    long c, r;
    Window* owner = nullptr;
    SSHook* h = hook;
    // A drop is offered only over a cell and only if the hook names a window. If the view is
    // retired during the call, the event stays ignored.
    e->ignore();  // until the owner says otherwise
    if (h && cellAt(gp.x(), gp.y(), c, r)) {
        gui::detail::IncomingDragScope scope(e->mimeData());
        if (!callOut([&] { owner = h->worksheetWindow(handle_); })) return;
    }
    if (owner) e->acceptProposedAction();
}

void GridView::dropEvent(QDropEvent* e) {
    QPoint gp = e->position().toPoint() + viewportOrigin();
    long c, r;
    if (!hook || !cellAt(gp.x(), gp.y(), c, r)) {
        e->ignore();
        return;
    }
    // A drop moves the data unless Ctrl is held, in which case it copies.
    bool ctrlUp = !(e->modifiers() & Qt::ControlModifier);
    uint8_t result = 0;
    {
        gui::detail::IncomingDragScope scope(e->mimeData());
        SSHook* h = hook;
        // The hook takes the data first and is told the place second. Both calls need the event's
        // mime data, so they share one scope.
        if (!callOut([&] { h->takeDraggedData(handle_); })) return;
        // The first call may have removed the hook, so it is read again before the second.
        if ((h = hook) == nullptr) {
            e->ignore();
            return;
        }
        if (!callOut([&] { result = h->dropAt(handle_, gp.x(), gp.y(), c, r, ctrlUp); })) return;
    }
    if (result) {
        // The action reported back tells the drag's source whether the data was moved or copied.
        e->setDropAction(ctrlUp ? Qt::MoveAction : Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

// The corner between the headers: the hook sees its presses; a press the grid gets selects
// the whole sheet.
bool GridView::eventFilter(QObject* watched, QEvent* e) {
    if (watched != corner_) return QTableView::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        // The double click is treated as another plain press, without the second-press flag.
        // Returning true keeps the button from handling the press itself.
        if (me->button() == Qt::LeftButton && hookPress(corner_->mapTo(this, me->position().toPoint()), me->modifiers()))
            cornerPress();
        return true;
    }
    case QEvent::MouseMove:
        // The answer is not used, as the corner does nothing of its own on a move.
        hookMove(corner_->mapTo(this, static_cast<QMouseEvent*>(e)->position().toPoint()));
        return true;
    default:
        return QTableView::eventFilter(watched, e);
    }
}

// ---- painting ----

void GridView::paintEvent(QPaintEvent* e) {
    if (!options.test(SSB_REDRAW)) {
        // Kept for setRedraw, which asks for these parts again.
        held_ += e->region();
        return;
    }
    QPainter p(viewport());
    paintCells(p, e->rect());
}

// Backgrounds first, then the owner's drawing of each cell, then the grid lines and the active
// cell's frame on top, so that the owner can neither cover a line nor be covered by a
// neighbour's background.  Positions are taken before the first call-out: a notification may
// change the grid, and what it changes is painted again by the update it schedules.
void GridView::paintCells(QPainter& p, const QRect& area) {
    QWidget* vp = viewport();
    const int cols = model.columnCount(), rows = model.rowCount();
    const QColor sheet = colorOf(colors.sheet);
    int endX = cols ? hHeader_->sectionViewportPosition(cols - 1) + hHeader_->sectionSize(cols - 1) : 0;
    int endY = rows ? vHeader_->sectionViewportPosition(rows - 1) + vHeader_->sectionSize(rows - 1) : 0;
    endX = std::max(endX, 0);
    endY = std::max(endY, 0);
    // The area past the cells gets the sheet colour in two pieces that do not overlap. With cells
    // ending at (300, 200) in a 500 by 400 viewport, the first is x 300..499 at full height and
    // the second x 0..299 from y = 200 down.
    if (endX < vp->width()) p.fillRect(QRect(endX, 0, vp->width() - endX, vp->height()), sheet);
    if (endY < vp->height()) p.fillRect(QRect(0, endY, std::min(endX, vp->width()), vp->height() - endY), sheet);
    if (cols == 0 || rows == 0) return;

    // Only cells touching the area are painted. The visual indexes are used below as logical ones,
    // which holds as long as no section is moved.
    int c0 = hHeader_->visualIndexAt(std::max(area.left(), 0)), c1 = hHeader_->visualIndexAt(area.right());
    int r0 = vHeader_->visualIndexAt(std::max(area.top(), 0)), r1 = vHeader_->visualIndexAt(area.bottom());
    // No first index means that the area begins past the last cell, where the sheet colour is
    // enough. A missing last index only means that the area reaches past the cells, so it stops at
    // the last one.
    if (c0 < 0 || r0 < 0) return;
    if (c1 < 0) c1 = cols - 1;
    if (r1 < 0) r1 = rows - 1;

    struct Span { int index, pos, size; };
    std::vector<Span> xs, ys;
    for (int c = c0; c <= c1; ++c) xs.push_back({c, hHeader_->sectionViewportPosition(c), hHeader_->sectionSize(c)});
    for (int r = r0; r <= r1; ++r) ys.push_back({r, vHeader_->sectionViewportPosition(r), vHeader_->sectionSize(r)});

    auto inBlock = [&](long c, long r) {
        if (!hasBlock_) return false;
        bool colIn = block_.c1 == SS_ALL || (c >= block_.c1 && c <= block_.c2);
        bool rowIn = block_.r1 == SS_ALL || (r >= block_.r1 && r <= block_.r2);
        return colIn && rowIn;
    };
    for (const Span& y : ys)
        for (const Span& x : xs) {
            long c = x.index + 1, r = y.index + 1;
            QColor bg = colorOf(colors.at(c, r));
            // The active cell keeps its plain background, so that it stands out within the
            // selected block.
            if (inBlock(c, r) && !(c == activeCol_ && r == activeRow_)) bg = tinted(bg);
            // One pixel at the right and the bottom is left for the grid lines.
            p.fillRect(QRect(x.pos, y.pos, std::max(x.size - 1, 0), std::max(y.size - 1, 0)), bg);
        }

    // Copied before the call-outs, so that the frame belongs to the same state as the backgrounds
    // even if the program moves the active cell while drawing.
    const long activeC = activeCol_, activeR = activeRow_;
    if (proc) {
        const QPoint o = viewportOrigin();
        for (const Span& y : ys)
            for (const Span& x : xs) {
                // Such a cell consists of its grid line at most, so the owner has nothing to draw
                // in.
                if (x.size <= 1 || y.size <= 1) continue;
                SSNotifyRecord rec;
                rec.column = x.index + 1;
                rec.row = y.index + 1;
                rec.device = &device;
                // The owner gets the grid's coordinates, header strips included, while the painter
                // works in the viewport's. The translation below makes up for it: with the
                // viewport starting at (30, 20), the first cell is reported at (30, 20) and lands
                // on pixel (0, 0).
                rec.left = x.pos + o.x();
                rec.top = y.pos + o.y();
                rec.right = rec.left + x.size - 1;
                rec.bottom = rec.top + y.size - 1;
                p.save();
                p.translate(-o);
                device.begin(&p, vp);
                device.push();
                // The record's right and bottom are the grid lines, so the clip ends one pixel
                // before them.
                device.setClipRegion(Region(Rectangle(rec.left, rec.top, rec.right - 1, rec.bottom - 1)));
                bool alive = notify(SS_NOTIFY_DRAWCELL, rec);
                device.pop();
                device.end();
                p.restore();
                // Checked only after pop, end and restore, so that the device does not stay bound
                // to this painter when a retired view stops here.
                if (!alive) return;
            }
    }

    p.setPen(QPen(kGridLine, 0));
    const int top = ys.front().pos, bottom = ys.back().pos + ys.back().size - 1;
    const int left = xs.front().pos, right = xs.back().pos + xs.back().size - 1;
    for (const Span& x : xs)
        if (x.size > 0) p.drawLine(x.pos + x.size - 1, top, x.pos + x.size - 1, bottom);
    for (const Span& y : ys)
        if (y.size > 0) p.drawLine(left, y.pos + y.size - 1, right, y.pos + y.size - 1);

    // The frame is two rectangles, one inside the other. drawRect covers one pixel more than the
    // given width, so in a cell 64 wide the outer one spans 0..62 and the inner one 1..61, leaving
    // the grid line at 63 free. Cells of 4 pixels or less have no room for both and get none.
    for (const Span& y : ys)
        for (const Span& x : xs)
            if (x.index + 1 == activeC && y.index + 1 == activeR && x.size > 4 && y.size > 4) {
                p.setPen(QPen(Qt::black, 0));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRect(x.pos, y.pos, x.size - 2, y.size - 2));
                p.drawRect(QRect(x.pos + 1, y.pos + 1, x.size - 4, y.size - 4));
            }
}

}  // namespace grid_detail

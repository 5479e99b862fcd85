#pragma once
// SheetModel: the plain model of a spreadsheet, a value the spreadsheet element (SheetRegion.h)
// holds: its cells, the used area, the sheet's default cell options, the row heights and column
// widths it keeps, and the evaluation order with the marking of the cells a change makes stale.
// No grid control, no window, no element base: what the user sees of a change is the element's
// business, told through the positions the model answers.
//
// Owner.  The model knows its element only as the identity its cells and their references
// carry (SheetCell::sheet, SheetCellEntry::sheet); it never calls it.  A model on its own (in
// tests) has no owner: its cells and their references carry null, and they are still its own.
// Cells are made by the cell maker the element gives (its kind of cell).
//
// Cell store.  503 buckets, each a list of (cell, row, column) in insertion order.  The bucket
// of (row, column) is ((row - 1) * 52 + column) mod 503; 52 is the first column count and
// stays so, so that the spread of a 100 x 52 sheet over the buckets is even.  Rows and columns
// run from 1 to SS_MAX_COUNT (the grid's count cap); any other position holds no cell and is
// never found.  Walks over the cells go bucket by bucket and, inside one, in insertion order
// ("store order").  The model owns its cells and deletes them.
//
// Used area: the last used row and column.  0 x 0 in a new sheet, -1 x -1 after a reset; it
// grows when a cell gets content and is recomputed from the non-empty cells (each at least 1).
//
// Sizes.  Row heights and column widths are kept by index (entries 0 to 100 at first: 25 and
// 65 pixels); the store refuses an index outside 0 .. SS_MAX_COUNT, so no file can make it
// allocate without bound.  Storing at or below the first changed row (column) lowers it to
// index - 1.
//
// Evaluation order: every non-empty cell after the cells it references (a depth-first walk in
// post-order), rebuilt before each evaluation; a cycle empties it and names the cell where it
// closed.  The walk keeps its own stack, so a chain of any length orders without recursion.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/elements/sheet/SheetCell.h"

// An integer array that grows in steps: storing past the end makes the entries up to the
// index (cleared), the capacity rounded up to the next multiple of the step.
class GrowableIntArray {
public:
    explicit GrowableIntArray(int step = 32) : step_(step) {}
    // False, and nothing changed, for an index outside 0 .. SS_MAX_COUNT.
    bool store(int index, int value);
    // The entry, or 0 beyond the count.
    int at(int index) const;
    int count() const { return static_cast<int>(items_.size()); }
    int capacity() const { return capacity_; }
    int step() const { return step_; }

private:
    std::vector<int> items_;
    int capacity_ = 0;
    int step_;
};

class SheetModel {
public:
    static constexpr int kBucketCount = 503;
    static constexpr int kHashColumns = 52;
    static constexpr int kDefaultRowHeight = 25;
    static constexpr int kDefaultColumnWidth = 65;
    static constexpr int kInitialSizeEntries = 101;   // entries 0 .. 100

    struct CellSlot {
        SheetCell* cell;
        int row, column;
    };
    using CellMaker = std::function<SheetCell*()>;
    // Told the position of each cell a change marked stale.
    using MarkedCell = std::function<void(int row, int column)>;

    SheetModel(SheetRegion* owner, CellMaker makeCell);
    // A copy for another owner: options, used area, every cell (cloned, owned by the copy), the
    // sizes and the reserved arrays; no order.
    SheetModel(const SheetModel& other, SheetRegion* owner, CellMaker makeCell);
    SheetModel(const SheetModel&) = delete;
    SheetModel& operator=(const SheetModel&) = delete;
    ~SheetModel();

    SheetRegion* owner() const { return owner_; }

    // ---- cell store ------------------------------------------------------------------------------
    static int bucketOf(int row, int column);
    static bool isStorablePosition(int row, int column);
    // The cell at the position, made unless lookupOnly; null outside the grid's range.
    SheetCell* cell(int row, int column, bool lookupOnly = true);
    SheetCell* cell(int row, int column) const;
    // The cell a reference of this sheet names (looked up only); null for an invalid entry or
    // one of another sheet.
    SheetCell* referencedCell(const SheetCellEntry& entry) const;
    // Deletes the cell at the position; false when there is none.
    bool removeCell(int row, int column);
    // Moves the cells inside the block by its shifts, their references inside the block with
    // them; a cell moved off the grid's range goes, and one moved onto a cell replaces it.  The
    // used area is recomputed.
    void moveCells(const CellBlock& block);
    // Rows (columns: the block's row shift is 0) inserted or deleted just before the block: its
    // cells move by the block's shifts (moveCells), and the references to them from the lines
    // before both the block and its new place follow.  A deleted line must hold no cell any more.
    void moveLines(const CellBlock& block);
    const std::vector<CellSlot>& bucket(int index) const { return buckets_[std::size_t(index)]; }
    // Calls `visit` for every stored cell in store order.
    template <typename Visit>
    void forEachCell(Visit visit) const {
        for (const auto& b : buckets_)
            for (const CellSlot& slot : b) visit(slot);
    }
    int cellCount() const;

    // ---- references across the store -------------------------------------------------------------
    // The references of the cells inside (outward: the cells' references leaving) or outside
    // (inward: references into) the block shift by the block's shifts.
    void shiftOutwardReferences(const CellBlock& block);
    void shiftInwardReferences(const CellBlock& block);
    // References to the row or column (-1: any) become "~REF".
    void invalidateReferencesTo(int row, int column);

    // ---- used area -------------------------------------------------------------------------------
    void usedExtent(int& lastRow, int& lastColumn) const {
        lastRow = lastUsedRow_;
        lastColumn = lastUsedColumn_;
    }
    void resetUsedArea() { lastUsedRow_ = lastUsedColumn_ = -1; }
    void extendUsedArea(int row, int column);
    void recomputeUsedArea();
    int lastUsedColumnInRow(int row) const;

    // ---- options ---------------------------------------------------------------------------------
    bool showBorder() const { return showBorder_; }
    void setShowBorder(bool on) { showBorder_ = on; }
    const CellOptions& defaultOptions() const { return defaults_; }
    void setDefaultOptions(const CellOptions& options) { defaults_ = options; }
    // The cell's options with the sheet's defaults filled in.
    CellOptions effectiveOptions(const SheetCell& cell) const;
    // The options the block's cells share (mixed where they differ); the sheet's defaults are
    // merged in when some position of the block has no cell.
    CellOptions blockOptions(const CellBlock& block) const;
    // The sheet's new defaults from a dialog's result: its mixed members keep the old default.
    void takeDefaults(const CellOptions& options);

    // ---- sizes -----------------------------------------------------------------------------------
    bool storeRowHeight(int row, int height);
    bool storeColumnWidth(int column, int width);
    const GrowableIntArray& rowHeights() const { return rowHeights_; }
    const GrowableIntArray& columnWidths() const { return columnWidths_; }
    // The stored size of the row (column), the default for an entry never stored.
    int storedSize(bool rows, int index) const;
    int firstChangedRow() const { return firstChangedRow_; }
    int firstChangedColumn() const { return firstChangedColumn_; }
    // Kept, copied and freed with the sheet; nothing reads them.
    const GrowableIntArray& reservedArray() const { return reservedArray_; }
    const GrowableIntArray& reservedIndexMap() const { return reservedIndexMap_; }
    // A row (column) inserted at `at` (step 1) or deleted there (step -1) among the first
    // `last` ones: the stored sizes from there on move with their rows (columns), the new or
    // freed place takes the default size.
    void moveSizes(bool rows, int at, int step, int last);

    // ---- evaluation order ------------------------------------------------------------------------
    // Orders the non-empty cells; on a cycle answers false with the reference where it closed,
    // and the order is empty.
    bool orderCells(SheetCellEntry& cycle);
    const std::vector<SheetCellEntry>& evaluationOrder() const { return order_; }
    // The cell at the position changed: every cell after it in the order that references a
    // cell marked changed is marked changed too (`marked` is told each one), and the cell's
    // own mark is cleared.  Nothing for a position the order does not hold.
    void propagateChange(int row, int column, const MarkedCell& marked);
    void clearCellFlags(std::uint32_t bits);

private:
    bool visitReference(const SheetCellEntry& reference, SheetCellEntry& cycle);
    void reevaluateIfDependent(int index, const MarkedCell& marked);
    bool inOrder(const SheetCellEntry& entry) const;
    void appendToOrder(const SheetCellEntry& entry, SheetCell* cell, std::vector<SheetCellEntry> references);
    void clearOrder();
    void refreshOrderedCells();

    SheetRegion* owner_;   // identity only (see the opening comment)
    CellMaker makeCell_;
    bool showBorder_ = true;
    CellOptions defaults_ = CellOptions::sheetDefaults();
    int lastUsedRow_ = 0, lastUsedColumn_ = 0;
    std::vector<std::vector<CellSlot>> buckets_;
    GrowableIntArray rowHeights_, columnWidths_;
    GrowableIntArray reservedArray_, reservedIndexMap_;
    int firstChangedRow_ = 0, firstChangedColumn_ = 0;
    std::vector<SheetCellEntry> order_;
    // ---- what the ordering learnt of each entry, for propagateChange ----
    // The entry's cell, the input text its references were read from, those references and
    // their cells.  The cell pointers hold while the store keeps the same cells (storeVersion_,
    // raised whenever a cell is made, moved or removed); a text that changed since is read
    // again.
    struct OrderedCell {
        SheetCell* cell = nullptr;
        std::string text;
        std::vector<SheetCellEntry> references;
        std::vector<SheetCell*> referenced;
    };
    std::vector<OrderedCell> orderedCells_;
    std::unordered_map<std::uint64_t, int> firstIndex_;   // an entry's first index in order_
    std::uint64_t storeVersion_ = 0, orderedVersion_ = 0;
};

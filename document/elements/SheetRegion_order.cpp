// SheetRegion: the evaluation order of the cells (every cell after the cells it references),
// the check for circular references, and the marking of the cells a change makes stale.
#include <string>

#include "document/elements/SheetRegion.h"
#include "util/messages.h"

namespace {

// The entry as one number: rows and columns fit 16 bits (SS_MAX_COUNT), the modes 2 bits.
std::uint64_t keyOf(const SheetCellEntry& e) {
    return (std::uint64_t(std::uint32_t(e.row)) << 24) | (std::uint64_t(std::uint32_t(e.column)) << 4) |
           (std::uint64_t(e.rowMode & 3) << 2) | std::uint64_t(e.columnMode & 3);
}

}  // namespace

void SheetRegion::clearOrder() {
    order_.clear();
    order_.shrink_to_fit();
    orderKeys_.clear();
}

bool SheetRegion::inOrder(const SheetCellEntry& entry) const {
    return entry.sheet == this && orderKeys_.count(keyOf(entry)) != 0;
}

void SheetRegion::appendToOrder(const SheetCellEntry& entry) {
    order_.push_back(entry);
    if (entry.sheet == this) orderKeys_.insert(keyOf(entry));
}

void SheetRegion::clearCellFlags(std::uint32_t bits) {
    forEachCell([bits](const CellSlot& slot) { slot.cell->clearFlags(bits); });
}

bool SheetRegion::orderCells(SheetCellEntry& cycle) {
    clearOrder();
    clearCellFlags(SheetCell::kVisiting);
    bool ok = true;
    // The walk may make no cells, so the store does not change under this loop.
    for (const auto& b : buckets_) {
        for (const CellSlot& slot : b) {
            if (slot.cell->isEmpty()) continue;
            if (!visitReference(SheetCellEntry(this, slot.row, slot.column), cycle)) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
    }
    if (!ok) clearOrder();
    return ok;
}

// Depth first, in post-order, with a stack of its own: each frame is a cell on the current
// path (its visiting bit set), its references and the next one to visit.  The steps are those
// of a recursive walk, so the order and the cell named for a cycle are the same.
bool SheetRegion::visitReference(const SheetCellEntry& reference, SheetCellEntry& cycle) {
    struct Frame {
        SheetCellEntry entry;
        SheetCell* cell;
        std::vector<SheetCellEntry> references;
        std::size_t next = 0;
    };
    std::vector<Frame> path;
    // Steps 1 to 3 for one reference: 1 done, 0 a cycle, -1 to be walked (its cell in `out`).
    auto start = [&](const SheetCellEntry& r, SheetCell*& out) {
        out = r.isValid() && r.sheet ? r.sheet->cell(r.row, r.column) : nullptr;
        if (!out) return 1;
        if (out->testFlags(SheetCell::kVisiting)) {
            cycle = r;
            return 0;
        }
        if (inOrder(r)) return 1;
        return -1;
    };
    auto enter = [&](const SheetCellEntry& r, SheetCell* c) {
        Frame f{r, c, {}, 0};
        c->collectReferences(f.references);
        c->setFlags(SheetCell::kVisiting);
        path.push_back(std::move(f));
    };
    SheetCell* c = nullptr;
    int first = start(reference, c);
    if (first >= 0) return first == 1;
    enter(reference, c);
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next < top.references.size()) {
            const SheetCellEntry r = top.references[top.next++];
            int step = start(r, c);
            if (step == 0) return false;   // the bits on the path stay until the next ordering
            if (step < 0) enter(r, c);
            continue;
        }
        top.cell->clearFlags(SheetCell::kVisiting);
        appendToOrder(top.entry);
        path.pop_back();
    }
    return true;
}

bool SheetRegion::checkCircularReferences() {
    SheetCellEntry cycle;
    if (orderCells(cycle)) return true;
    showMessage(("Circular reference in " + cycle.print()).c_str());
    return false;
}

void SheetRegion::reevaluateIfDependent(int index) {
    if (index < 0 || index >= int(order_.size())) return;
    const SheetCellEntry entry = order_[std::size_t(index)];
    SheetCell* c = entry.cell();
    if (!c) return;
    std::vector<SheetCellEntry> references;
    c->collectReferences(references);
    for (const SheetCellEntry& r : references) {
        SheetCell* referenced = r.cell();
        if (!referenced || !referenced->testFlags(SheetCell::kChanged)) continue;
        if (c->testFlags(SheetCell::kChanged)) return;
        c->setFlags(SheetCell::kChanged);
        refreshCell(entry.row, entry.column, false, false);
        return;
    }
}

void SheetRegion::propagateChange(int row, int column) {
    const SheetCellEntry changed(this, row, column);
    int first = -1;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i] == changed) {
            first = int(i);
            break;
        }
    }
    if (first < 0) return;
    SheetCell* c = cell(row, column, false);
    if (!c) return;
    c->setFlags(SheetCell::kChanged);
    for (int k = first + 1; k < int(order_.size()); ++k) reevaluateIfDependent(k);
    c->clearFlags(SheetCell::kChanged);
    reevaluateIfDependent(first);
}

// SheetModel: the evaluation order of the cells (every cell after the cells it references),
// the cycle it finds, and the marking of the cells a change makes stale.
#include <string>

#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetModel.h"

namespace {

// The entry as one number: rows and columns fit 16 bits (SS_MAX_COUNT), the modes 2 bits.
std::uint64_t keyOf(const SheetCellEntry& e) {
    return (std::uint64_t(std::uint32_t(e.row)) << 24) | (std::uint64_t(std::uint32_t(e.column)) << 4) |
           (std::uint64_t(e.rowMode & 3) << 2) | std::uint64_t(e.columnMode & 3);
}

}  // namespace

void SheetModel::clearOrder() {
    order_.clear();
    order_.shrink_to_fit();
    orderedCells_.clear();
    orderedCells_.shrink_to_fit();
    firstIndex_.clear();
}

bool SheetModel::inOrder(const SheetCellEntry& entry) const {
    return entry.sheet == owner_ && firstIndex_.count(keyOf(entry)) != 0;
}

void SheetModel::appendToOrder(const SheetCellEntry& entry, SheetCell* cell, std::vector<SheetCellEntry> references) {
    if (entry.sheet == owner_) firstIndex_.emplace(keyOf(entry), int(order_.size()));
    order_.push_back(entry);
    OrderedCell known;
    known.cell = cell;
    known.text = cell ? cell->inputText() : std::string();
    known.referenced.reserve(references.size());
    for (const SheetCellEntry& r : references) known.referenced.push_back(referencedCell(r));
    known.references = std::move(references);
    orderedCells_.push_back(std::move(known));
    orderedVersion_ = storeVersion_;
}

// After the store changed its cells, the pointers are looked up again (the texts are checked
// where they are used).
void SheetModel::refreshOrderedCells() {
    if (orderedVersion_ == storeVersion_) return;
    for (std::size_t k = 0; k < orderedCells_.size(); ++k) {
        OrderedCell& known = orderedCells_[k];
        known.cell = referencedCell(order_[k]);
        for (std::size_t j = 0; j < known.references.size(); ++j) known.referenced[j] = referencedCell(known.references[j]);
    }
    orderedVersion_ = storeVersion_;
}

void SheetModel::clearCellFlags(std::uint32_t bits) {
    forEachCell([bits](const CellSlot& slot) { slot.cell->clearFlags(bits); });
}

bool SheetModel::orderCells(SheetCellEntry& cycle) {
    clearOrder();
    clearCellFlags(SheetCell::kVisiting);
    bool ok = true;
    // The walk may make no cells, so the store does not change under this loop.
    for (const auto& b : buckets_) {
        for (const CellSlot& slot : b) {
            if (slot.cell->isEmpty()) continue;
            if (!visitReference(SheetCellEntry(owner_, slot.row, slot.column), cycle)) {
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
bool SheetModel::visitReference(const SheetCellEntry& reference, SheetCellEntry& cycle) {
    struct Frame {
        SheetCellEntry entry;
        SheetCell* cell;
        std::vector<SheetCellEntry> references;
        std::size_t next = 0;
    };
    std::vector<Frame> path;
    // Steps 1 to 3 for one reference: 1 done, 0 a cycle, -1 to be walked (its cell in `out`).
    auto start = [&](const SheetCellEntry& r, SheetCell*& out) {
        out = referencedCell(r);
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
        appendToOrder(top.entry, top.cell, std::move(top.references));
        path.pop_back();
    }
    return true;
}

// The cell of the entry is marked changed when one of its references is: a cell marked
// already stays as it is whatever its references hold, so only the others read them.  The
// references are those the ordering read, unless the cell's text has changed since.
void SheetModel::reevaluateIfDependent(int index, const MarkedCell& marked) {
    if (index < 0 || index >= int(order_.size())) return;
    refreshOrderedCells();
    const SheetCellEntry entry = order_[std::size_t(index)];
    OrderedCell& known = orderedCells_[std::size_t(index)];
    SheetCell* c = known.cell;
    if (!c || c->testFlags(SheetCell::kChanged)) return;
    const NamedMathElement* content = c->content();
    const bool sameText = content ? content->name() == known.text : known.text.empty();
    std::vector<SheetCellEntry> fresh;
    if (!sameText) c->collectReferences(fresh);
    const std::size_t count = sameText ? known.references.size() : fresh.size();
    for (std::size_t j = 0; j < count; ++j) {
        SheetCell* referenced = sameText ? known.referenced[j] : referencedCell(fresh[j]);
        if (!referenced || !referenced->testFlags(SheetCell::kChanged)) continue;
        c->setFlags(SheetCell::kChanged);
        if (marked) marked(entry.row, entry.column);
        return;
    }
}

void SheetModel::propagateChange(int row, int column, const MarkedCell& marked) {
    const auto found = firstIndex_.find(keyOf(SheetCellEntry(owner_, row, column)));
    if (found == firstIndex_.end()) return;
    const int first = found->second;
    SheetCell* c = cell(row, column, false);
    if (!c) return;
    c->setFlags(SheetCell::kChanged);
    for (int k = first + 1; k < int(order_.size()); ++k) reevaluateIfDependent(k, marked);
    c->clearFlags(SheetCell::kChanged);
    reevaluateIfDependent(first, marked);
}

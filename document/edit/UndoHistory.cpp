// UndoHistory: groups, the cursor, merging of typing, linked groups, undo and redo.
#include "document/edit/UndoHistory.h"

#include <algorithm>
#include <vector>

#include "document/tree/Element.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ViewCaret.h"

namespace {

// Every live history, so that a closing window can be unlinked from all of them.
std::vector<UndoHistory*>& liveHistories() {
    // Built on first use, so a history constructed during static initialization already finds the
    // list.
    static std::vector<UndoHistory*> list;
    return list;
}

void captureInto(CaretHandle& handle, ElementPosition* caret) {
    // Resetting first means that a null caret leaves no earlier position in the handle.
    handle.put(nullptr);
    if (caret) caret->captureCaret(handle, true);
}

void restoreFrom(CaretHandle& handle, ElementPosition* caret) {
    if (caret) caret->restoreFromCaret(handle);
}

}  // namespace

// Shared by all histories: while one is set, the partner's undo or redo does not call back into
// the history that started it.
bool UndoHistory::linkedUndoRunning = false;
bool UndoHistory::linkedRedoRunning = false;

// ---- UndoGroup -------------------------------------------------------------------------------

UndoGroup::UndoGroup(const char* text, bool merge) : menuText(text), mergeable(merge) {}

UndoGroup::~UndoGroup() { unlink(); }

void UndoGroup::unlink() {
    // The partner is cleared only if it still points back here, so a partner since linked
    // elsewhere keeps its new link. Calling this on an unlinked group does nothing.
    if (linkedGroup && linkedGroup->linkedGroup == this) {
        linkedGroup->linkedGroup = nullptr;
        linkedGroup->linkedWindow = nullptr;
        linkedGroup->linkedHistory = nullptr;
    }
    linkedGroup = nullptr;
    linkedWindow = nullptr;
    linkedHistory = nullptr;
}

// ---- UndoHistory -----------------------------------------------------------------------------

UndoHistory::UndoHistory(ElementDocument* document) : document_(document) {
    liveHistories().push_back(this);
}

UndoHistory::~UndoHistory() {
    clear();
    auto& live = liveHistories();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void UndoHistory::destroyGroupAt(int index) { delete groups_.removeAt(index); }

void UndoHistory::setLimit(int n) {
    limit_ = n;
    if (n < 0) return;
    // The oldest groups go first, and the cursor moves down with the indexes: with 5 groups,
    // cursor 4 and limit 3, two groups go and the cursor ends at 2. At -1 it stays, and then the
    // groups dropped are redo groups.
    while (groups_.count() > n) {
        destroyGroupAt(0);
        if (cursor_ > -1) --cursor_;
    }
}

void UndoHistory::clear() {
    cursor_ = -1;
    groups_.deleteAll();
    nesting_ = 0;
    current_.reset();
}

void UndoHistory::beginGroup(const char* menuText, ElementPosition* caret, bool mergeable) {
    // Nested calls only deepen the count; their menu text, caret and mergeable flag are ignored in
    // favour of the outermost call's.
    if (++nesting_ > 1) return;
    current_ = std::make_unique<UndoGroup>(menuText, mergeable);
    captureInto(current_->caretBefore, caret);
}

// Only groups with a single pair can merge. The earlier redo state is compared with the later undo
// state, which must be the same text in the same element.
bool UndoHistory::canMerge(UndoGroup* a, UndoGroup* b) {
    if (!a || !b || !a->mergeable || !b->mergeable) return false;
    if (a->pairs.count() != 1 || b->pairs.count() != 1) return false;
    EditRecordPair* pa = a->pairAt(0);
    EditRecordPair* pb = b->pairAt(0);
    if (!pa->redoRecord || !pb->undoRecord) return false;
    return pa->redoRecord->mergeWith(*pb->undoRecord);
}

void UndoHistory::endUndoGroup(ElementPosition* caret) {
    if (nesting_ <= 0 || !current_) {   // unmatched: nothing is being recorded
        nesting_ = 0;
        return;
    }
    if (--nesting_ > 0) return;
    std::unique_ptr<UndoGroup> group = std::move(current_);
    // Leaving here, before the redo groups are dropped, means that an edit which recorded nothing
    // does not cost the user the redo list.
    if (group->pairs.count() == 0 || limit_ == 0) return;   // destroyed on return
    captureInto(group->caretAfter, caret);
    while (groups_.count() > cursor_ + 1) destroyGroupAt(cursor_ + 1);
    UndoGroup* last = cursor_ >= 0 ? groupAt(cursor_) : nullptr;
    if (canMerge(last, group.get())) {
        EditRecordPair* pa = last->pairAt(0);
        EditRecordPair* pb = group->pairAt(0);
        // Typing "a" to "ab" and then "ab" to "abc" becomes one group: its undo record still
        // restores "a", its redo record now gives "abc". Count and cursor stay as they are.
        pa->redoRecord = std::move(pb->redoRecord);
        last->caretAfter = group->caretAfter;
        return;   // the merged group is destroyed on return
    }
    // With limit 3, 3 groups and cursor 2, the oldest group goes and the cursor drops to 1; the
    // append below brings them back to 3 and 2.
    if (limit_ > 0 && groups_.count() >= limit_) {
        destroyGroupAt(0);
        if (cursor_ > -1) --cursor_;
    }
    groups_.append(group.release());
    ++cursor_;
}

void UndoHistory::discardUndoGroup() {
    if (nesting_ <= 0 || !current_) {
        nesting_ = 0;
        return;
    }
    if (--nesting_ > 0) return;
    current_.reset();
}

// Takes ownership in either case: the pair joins the current group or is deleted, so the caller
// must not use it after a call without a group.
void UndoHistory::addPair(EditRecordPair* pair) {
    if (!pair) return;
    if (!current_) {
        delete pair;
        return;
    }
    current_->pairs.append(pair);
}

void UndoHistory::linkGroups(ElementWindow* thisWindow, ElementWindow* otherWindow, UndoHistory* other) {
    if (!other || other == this || !current_ || !other->current_) return;
    UndoGroup* mine = current_.get();
    UndoGroup* theirs = other->current_.get();
    // Old links are dissolved first, so no former partner keeps pointing at either group.
    mine->unlink();
    theirs->unlink();
    mine->linkedWindow = otherWindow;
    mine->linkedGroup = theirs;
    mine->linkedHistory = other;
    theirs->linkedWindow = thisWindow;
    theirs->linkedGroup = mine;
    theirs->linkedHistory = this;
}

void UndoHistory::unlinkWindow(const ElementWindow* window) {
    if (!window) return;
    for (UndoHistory* h : liveHistories()) {
        auto unlinkIf = [window](UndoGroup* g) {
            if (g && g->linkedWindow == window) g->unlink();
        };
        // The group still being recorded is not in the list yet but may already be linked, so it
        // is checked separately.
        unlinkIf(h->current_.get());
        // unlink clears both sides of a link but removes no node, so the walk can go on through
        // next.
        for (IndexedListNode* n = h->groups_.head(); n; n = n->next) unlinkIf(static_cast<UndoGroup*>(n));
    }
}

bool UndoHistory::undoMenuText(KString& text) {
    text.assign("");
    if (cursor_ < 0) return false;
    UndoGroup* g = groupAt(cursor_);
    if (!g) return false;
    text.assignString(g->menuText);
    return true;
}

bool UndoHistory::redoMenuText(KString& text) {
    text.assign("");
    if (!canRedo()) return false;
    UndoGroup* g = groupAt(cursor_ + 1);
    if (!g) return false;
    text.assignString(g->menuText);
    return true;
}

void UndoHistory::undo(ElementPosition* caret) {
    // This check matters because groupAt(-1) answers the last group, which here would be a redo
    // group.
    if (cursor_ < 0) return;
    UndoGroup* g = groupAt(cursor_);
    if (!g) return;
    // The caret is detached before the records destroy and replace elements.
    if (caret) caret->detach(true);
    // Backwards, because each record's path and index fit only the tree left by the changes
    // recorded before it.
    for (int i = g->pairs.count() - 1; i >= 0; --i) {
        EditRecordPair* pair = g->pairAt(i);
        if (pair && pair->undoRecord) pair->undoRecord->apply();
    }
    UndoHistory* other = g->linkedHistory;
    // The partner is undone along with this group only if it is the next one its own history would
    // undo; otherwise later edits there would be skipped. The flag is essential: cursor_ has not
    // moved yet, so the partner's undo would find this group still at the cursor and call back
    // without end.
    if (g->linkedGroup && other && !linkedUndoRunning && other->cursor_ >= 0 &&
        other->groupAt(other->cursor_) == g->linkedGroup) {
        linkedUndoRunning = true;
        ElementWindow* window = g->linkedWindow;
        if (window) window->update();
        other->undo(window ? window->caret() : nullptr);
        linkedUndoRunning = false;
    }
    // Restored only after the records have run, so the stored path can find the re-created
    // elements.
    restoreFrom(g->caretBefore, caret);
    --cursor_;
}

void UndoHistory::redo(ElementPosition* caret) {
    if (!canRedo()) return;
    UndoGroup* g = groupAt(cursor_ + 1);
    if (!g) return;
    if (caret) caret->detach(true);
    // Forwards, in recording order, so each redo record meets the tree its change was made in.
    for (int i = 0, n = g->pairs.count(); i < n; ++i) {
        EditRecordPair* pair = g->pairAt(i);
        if (pair && pair->redoRecord) pair->redoRecord->apply();
    }
    UndoHistory* other = g->linkedHistory;
    // The mirror of the test in undo: the partner must be the first redo group of its history, at
    // its cursor plus 1.
    if (g->linkedGroup && other && !linkedRedoRunning && other->canRedo() &&
        other->groupAt(other->cursor_ + 1) == g->linkedGroup) {
        linkedRedoRunning = true;
        ElementWindow* window = g->linkedWindow;
        if (window) window->update();
        other->redo(window ? window->caret() : nullptr);
        linkedRedoRunning = false;
    }
    restoreFrom(g->caretAfter, caret);
    // Moved last, so the group counts as done only once its records, its partner and the caret are
    // dealt with.
    ++cursor_;
}

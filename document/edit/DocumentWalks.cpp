// DocumentWalks: the walks over a document's tree, the counts and the searches (DocumentWalks.h).
#include "document/edit/DocumentWalks.h"

#include <string>

#include "document/edit/Document.h"
#include "document/edit/EditRecord.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"

namespace {

// Short name for the flag that is or-ed into a walk's flags to keep it to the marked elements.
constexpr std::uint8_t MARKED = WALK_MARKED_ONLY;

// These two tests are plain functions of one element, so joinOfKind can pick one by kind and pass
// its address to findDescendant.
bool isMarkedSection(const Element* e) { return e->mark != 0 && e->elementKind() == KIND_SECTION; }
bool isMarkedGroup(const Element* e) { return e->mark != 0 && e->elementKind() == KIND_GROUP; }

// Whether one of the text runs directly under the element holds the pattern.
bool runsHold(Element* parent, const char* pattern) {
    // Looks at direct children only and tests each run by itself, so a pattern that spans two runs
    // is not found: with the runs "In" and "tro", "Intro" does not match. The caller must have
    // checked that textOfElement is set, since it is called here without a test.
    for (int k = 0, m = parent->childCount(); k < m; ++k) {
        Element* t = parent->childAt(k);
        std::string text;
        if (!t || t->elementKind() != KIND_TEXT || !textOfElement(t, text)) continue;
        if (text.find(pattern) != std::string::npos) return true;
    }
    return false;
}

// Hands one task to every element of the tree (when there is one).
void taskAll(Element* root, std::uint8_t flags, WalkTask task, WalkControl& control) {
    // Without a root the control is left as the caller prepared it, so results that were zeroed or
    // emptied beforehand stay that way.
    if (!root) return;
    control.flags = flags;
    walkTask(*root, task, control);
}

// Sends one notice through the whole tree (when there is one).
void noticeAll(Element* root, std::uint8_t flags, ElementNotice notice, WalkControl& control) {
    if (!root) return;
    control.flags = flags;
    walkNotice(*root, notice, control);
}

}  // namespace

// Besides choosing the start, this sets control.flags, so it has to run before the walk that uses
// the control. The root is checked first: without one the answer is null even when a subtree is
// given, and the flags stay untouched.
Element* DocumentWalks::subtreeOrMarkedStart(Element* subtree, std::uint8_t flags, std::uint8_t markedFlags,
                                             WalkControl& control) {
    Element* root = document_.root();
    if (!root) return nullptr;
    control.flags = subtree ? flags : markedFlags;
    return subtree ? subtree : root;
}

void DocumentWalks::walkSubtreeOrMarked(Element* subtree, std::uint8_t flags, std::uint8_t markedFlags,
                                        WalkTask task, WalkControl& control) {
    // A null start means there is no root, and then the task is not run at all.
    if (Element* start = subtreeOrMarkedStart(subtree, flags, markedFlags, control))
        walkTask(*start, task, control);
}

// ---- notices to every element ------------------------------------------------------------------

void DocumentWalks::visitLeaves() {
    WalkControl control;
    noticeAll(document_.root(), 4, ElementNotice::WorksheetRenamed, control);
}

void DocumentWalks::notifyShown() {
    WalkControl control;
    noticeAll(document_.root(), WALK_BEFORE, ElementNotice::DocumentShown, control);
}

void DocumentWalks::notifyClosing() {
    WalkControl control;
    noticeAll(document_.root(), WALK_BEFORE, ElementNotice::DocumentClosing, control);
}

void DocumentWalks::broadcastViewScale(const ViewScaleChange& change) {
    WalkControl control;
    // The control keeps only the address of the caller's change, which stays valid because the
    // walk ends before this method returns.
    control.viewScale = &change;
    noticeAll(document_.root(), WALK_BEFORE, ElementNotice::ViewScaleChanged, control);
}

void DocumentWalks::showChildWindows(bool flag) {
    WalkControl control;
    control.showFlag = flag;
    noticeAll(document_.root(), WALK_BEFORE, ElementNotice::ShowChildWindow, control);
}

void DocumentWalks::repaintChildWindows() {
    WalkControl control;
    noticeAll(document_.root(), WALK_BEFORE, ElementNotice::RepaintChildWindow, control);
}

void DocumentWalks::updateInputSyntax() {
    WalkControl control;
    taskAll(document_.root(), 0, WalkTask::UpdateInputSyntax, control);
}

// ---- collections and counts ------------------------------------------------------------------------

void DocumentWalks::collectLeafItems(std::vector<Element*>& list) {
    // Emptied before the root is looked at, so a document without a tree gives an empty list and
    // not the previous contents.
    list.clear();
    WalkControl control;
    control.collected = &list;
    taskAll(document_.root(), 4, WalkTask::CollectOleObjects, control);
}

void DocumentWalks::collectWords(WordScanner& scanner) {
    WalkControl control;
    control.wordScanner = &scanner;
    taskAll(document_.root(), 4, WalkTask::CollectWords, control);
}

void DocumentWalks::collectGroups(bool markedOnly, Element** first) {
    // The record lives on the stack for this one walk. Its first entry is copied out afterwards,
    // and a null `first` simply drops the answer.
    GroupListRecord record;
    WalkControl control;
    control.groupList = &record;
    // The inner parentheses matter: `|` binds tighter than `?:`, so without them WALK_BEFORE would
    // become part of the condition and be lost from the flags.
    taskAll(document_.root(), WALK_BEFORE | (markedOnly ? MARKED : 0), WalkTask::CollectGroups, control);
    if (first) *first = record.first;
}

void DocumentWalks::markUsedStyles(Element* subtree) {
    StyleSet* styles = document_.styleSet();
    // Leaves before the marks are cleared, so without a root the style set keeps the marks it had.
    if (!document_.root() || !styles) return;
    styles->clearUsedMarks();
    WalkControl control;
    control.styleSet = styles;
    // The same base flags serve both cases: 5 for a given subtree, 5 with the marked-only flag for
    // the whole tree.
    if (Element* start = subtreeOrMarkedStart(subtree, 5, 5 | MARKED, control))
        walkTask(*start, WalkTask::MarkUsedStyles, control);
}

void DocumentWalks::countKinds(ElementKindCounts& counts, Element* subtree) {
    // Zeroed up front so that the early return below also hands back zeros. The walk itself
    // tallies in control.counts, which replaces the caller's counts at the end.
    counts.fill(0);
    if (!document_.root()) return;
    WalkControl control;
    if (Element* start = subtreeOrMarkedStart(subtree, WALK_BEFORE, WALK_BEFORE | MARKED, control))
        start->walk(&countKind, control);
    counts = control.counts;
}

void DocumentWalks::countCharacters(CharacterCounts& counts) {
    counts.fill(0);
    WalkControl control;
    // Unlike countKinds, the walk counts straight into the caller's array, so it must be zeroed
    // before the walk and needs no copying afterwards.
    control.characterCounts = &counts;
    taskAll(document_.root(), WALK_BEFORE, WalkTask::CountCharacters, control);
}

int DocumentWalks::countMarkedInline(Element* subtree) {
    Element* root = document_.root();
    if (!root) return 0;
    WalkControl control;
    int count = 0;
    // The callback captures nothing, so it reaches the local counter through the control's untyped
    // context pointer; the cast in the callback must match the type of `count`.
    control.context = &count;
    control.flags = subtree ? WALK_BEFORE : WALK_BEFORE | MARKED;
    (subtree ? subtree : root)->walk(
        [](Element* e, WalkControl& c) {
            // The mark is tested here as well because a walk from a given subtree does not carry
            // the marked-only flag and brings unmarked elements too. A subtree with five inline
            // elements, two of them marked, counts 2.
            if (e->mark != 0 && e->traits().flowsInline) ++*static_cast<int*>(c.context);
        },
        control);
    return count;
}

void DocumentWalks::replaceStyleIndex(int oldIndex, int newIndex, int kind, Element* subtree) {
    if (!document_.root()) return;
    // Lives on the stack and is lent to the control by address; it has to outlast the walk, which
    // it does.
    StyleIndexChange change{oldIndex, newIndex, kind};
    WalkControl control;
    control.styleChange = &change;
    if (Element* start = subtreeOrMarkedStart(subtree, WALK_BEFORE, WALK_BEFORE | MARKED, control))
        walkTask(*start, WalkTask::ReplaceStyleIndex, control);
}

// ---- searches ---------------------------------------------------------------------------------------

bool DocumentWalks::findTextInSections(const char* pattern, Element** section) {
    // Cleared first, so a search that fails or cannot start leaves null and not an older section.
    if (section) *section = nullptr;
    Element* root = document_.root();
    if (!root || !pattern || !textOfElement) return false;
    for (int i = 0, n = root->childCount(); i < n; ++i) {
        Element* s = root->childAt(i);
        if (!s || s->elementKind() != KIND_SECTION) continue;
        // A section's title is the text of its heading (its first child, a paragraph of text
        // runs); text runs standing directly in the section count as well.
        Element* heading = s->firstChild();
        // Only the first child can be the heading. Paragraphs further down and nested sections are
        // not searched, so a pattern that stands only there does not make this section a match.
        if (heading && heading->elementKind() == KIND_PARAGRAPH && runsHold(heading, pattern)) {
            if (section) *section = s;
            return true;
        }
        if (runsHold(s, pattern)) {
            if (section) *section = s;
            return true;
        }
    }
    return false;
}

bool DocumentWalks::joinOfKind(int kind) {
    // Any other kind is refused here, which lets the rest treat "not a section" as "a group".
    if (kind != KIND_SECTION && kind != KIND_GROUP) return false;
    Element* root = document_.root();
    // A marked root means that the marks are the selection. This branch returns on its own and
    // does not fall back to the caret, even when no marked element of the kind is found.
    if (root && root->mark != 0) {
        Element* found = findDescendant(*root, 0, kind == KIND_SECTION ? &isMarkedSection : &isMarkedGroup);
        // A parent is required because the next sibling is looked up through it.
        if (!found || !found->parent()) return false;
        ElementOperationScope scope;   // the joined siblings are deleted once the joins are done
        // Each round joins the next sibling into the run and goes on from the element the join
        // returns. With siblings A, B, C marked and D unmarked, A is joined with B, the result
        // with C, and the loop stops at D. An unmarked sibling or one of another kind ends the
        // run, so marked elements beyond it are not joined.
        for (;;) {
            Element* parent = found->parent();
            Element* next = parent ? parent->nextChild(found) : nullptr;
            if (!next || next->mark == 0 || next->elementKind() != kind) break;
            // The result replaces `found` because the join may answer with another element or with
            // null; the old pointer must not be used for the next round.
            found = found->joinWithSibling(2);
            // A join that did not take the sibling would repeat forever.
            if (!found || !found->parent() || found->parent()->nextChild(found) == next) break;
        }
        return true;
    }
    ViewCaret* caret = document_.activeCaret();
    // With no marks and no active caret there is nothing to send the join to.
    if (!caret) return false;
    return caret->dispatchCommand(EditCommand(kind == KIND_SECTION ? EditAction::JoinSections : EditAction::JoinGroups));
}

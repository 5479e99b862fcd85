// SectionElement: headings, collapse state, the editing commands on the tree, the "{SECT "
// record and the plain-text export of collapsed sections.
#include "document/elements/text/SectionElement.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "document/edit/Document.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/ViewCaret.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementTree.h"
#include "util/errjump.h"

namespace {

// The style numbers are 3, 4, 5 and 20, so the headings form no range and each one is compared by
// itself.
bool isHeadingStyle(int style) {
    return style == SectionElement::STYLE_HEADING_1 || style == SectionElement::STYLE_HEADING_2 ||
           style == SectionElement::STYLE_HEADING_3 || style == SectionElement::STYLE_HEADING_4;
}

// A paragraph with nothing typed in it (its runs, if any, are empty text).
bool isEmptyChild(const Element* e) {
    // A missing child counts as empty, so the result of firstChild() can be passed in unchecked.
    if (!e) return true;
    if (e->isEmpty()) return true;
    // Any other kind that does not report itself empty is content, for instance a nested section
    // that still has children.
    if (e->elementKind() != KIND_PARAGRAPH) return false;
    for (int i = 0, n = e->childCount(); i < n; ++i) {
        // A child of the paragraph that is not a text run counts as content, whatever it holds.
        auto* text = dynamic_cast<const TextElement*>(e->childAt(i));
        if (!text || text->textLength() != 0) return false;
    }
    return true;
}

// Holds the document's layout for one editing operation.
class LayoutHold {
public:
    // The document may be null, for a section that is not in one; the hold then does nothing at
    // either end.
    explicit LayoutHold(ElementDocument* document) : document_(document) {
        if (document_) document_->holdLayout();
    }
    ~LayoutHold() {
        if (document_) document_->releaseLayout();
    }
    // A copy would release the same hold a second time.
    LayoutHold(const LayoutHold&) = delete;
    LayoutHold& operator=(const LayoutHold&) = delete;

private:
    ElementDocument* document_;
};

}  // namespace

// ---- construction ------------------------------------------------------------------------------

SectionElement::SectionElement(int level) { insertHeading(level); }

// The button is not taken over: its initializer binds it to the new section. The saved extent,
// pageName and anchorName also start at their defaults, since they belong to the layout and export
// of the source.
SectionElement::SectionElement(const SectionElement& other)
    : ContainerElement(other),
      collapsed(other.collapsed),
      bracketShown(other.bracketShown),
      buttonGap(other.buttonGap),
      extraIndent(other.extraIndent),
      headingShifted(other.headingShifted) {
    // Set here as well, so that the flag and the collapsed member agree in the copy.
    if (collapsed) flags |= ELEMENT_COLLAPSED_SECTION;
    copyChildrenTo(other, this);
}

// ---- headings --------------------------------------------------------------------------------------

int SectionElement::headingStyleForLevel(int level) const {
    // Level 0 at depth 2 gives Heading 2. At depth 0 the switch finds no case and gives Heading 4,
    // as does any level above 3.
    if (level <= 0) level = depth();
    switch (level) {
    case 1: return STYLE_HEADING_1;
    case 2: return STYLE_HEADING_2;
    case 3: return STYLE_HEADING_3;
    default: return STYLE_HEADING_4;
    }
}

// The heading goes before whatever is first now; in an empty section the reference is null. The
// constructor runs this too, and the insertChild reached from there is this class's own.
void SectionElement::insertHeading(int level) {
    insertHeadingParagraph(headingStyleForLevel(level), firstChild(), kInsertBefore);
}

// The empty text run gives the caret a place inside the new heading, which the Enter command
// relies on. The new paragraph belongs to this method until insertChild accepts it; a refusal
// deletes it and returns null.
ParagraphElement* SectionElement::insertHeadingParagraph(int style, Element* reference, int mode) {
    auto* paragraph = new ParagraphElement(style, nullptr);
    paragraph->insertChild(new TextElement(-1, ""), nullptr, kInsertAfter);
    if (!insertChild(paragraph, reference, mode)) {
        delete paragraph;
        return nullptr;
    }
    return paragraph;
}

// Removes nothing itself: it restores a missing heading and returns true when one was added. The
// counts are compared because ensureHeading reports no result.
bool SectionElement::deleteKeepingChildren() {
    int before = childCount();
    ensureHeading();
    return childCount() != before;
}

// The root needs no heading and is left as it is. Level 0 makes insertHeading take the style from
// the section's depth.
void SectionElement::ensureHeading() {
    if (!parent()) return;
    Element* first = firstChild();
    if (!first || first->elementKind() != KIND_PARAGRAPH) insertHeading(0);
}

// ---- children ------------------------------------------------------------------------------------

bool SectionElement::insertChild(Element* child, Element* reference, int mode) {
    // The placeholder of an empty worksheet stays last.
    if (!reference) {
        // With children P and the placeholder, appending Q gives P, Q, placeholder. The child !=
        // last test keeps the placeholder from becoming its own reference.
        Element* last = lastChild();
        if (last && last->elementKind() == KIND_PLACEHOLDER && child != last) {
            reference = last;
            mode = 0;
        }
    } else if (reference->elementKind() == KIND_PLACEHOLDER) {
        // The caller's mode is overridden here, so a request to insert after the placeholder
        // cannot put a child behind it.
        mode = 0;
    }
    return ContainerElement::insertChild(child, reference, mode);
}

void SectionElement::destroyChild(Element* child) {
    ElementOperationScope scope;
    // Must be worked out before the base call, after which the child is no longer there to be
    // counted.
    bool wasOnly = childCount() == 1 && indexOfChild(child) == 0;
    ContainerElement::destroyChild(child);
    // An emptied unmarked section has taken itself out of its parent: it gets no heading.
    if (!parent() || (wasOnly && mark == 0)) return;
    ensureHeading();
}

// Returns the new second section, or this when nothing was split: index at either end, no parent,
// or a refused insertion. Callers compare the result with this to tell the cases apart. With 5
// children and index 2, this keeps 2 and the new section gets 3 behind its own heading.
Element* SectionElement::splitAtIndex(int index) {
    if (index <= 0 || index >= childCount()) return this;
    Element* p = parent();
    if (!p) return this;
    ElementOperationScope scope;
    LayoutHold hold(document());
    // The depth is passed explicitly because the new section is not in the tree yet; it will stand
    // beside this one and needs the same heading level.
    auto* second = new SectionElement(depth());
    if (!p->insertChild(second, this, kInsertAfter)) {
        delete second;
        return this;
    }
    // The moved children go after the heading the constructor made, so the second section still
    // starts with a paragraph.
    moveChildrenTo(*this, index, childCount() - index, second, second->firstChild(), kInsertAfter);
    markNeedsLayout(*this);
    markNeedsLayout(*second);
    return second;
}

// ---- collapse and expand ----------------------------------------------------------------------------

void SectionElement::setCollapsedFlag(bool on) {
    // The member and the element flag change together here. Nothing is marked modified, so the
    // record reader can use this while loading.
    collapsed = on ? 1 : 0;
    if (on) flags |= ELEMENT_COLLAPSED_SECTION;
    else flags &= ~ELEMENT_COLLAPSED_SECTION;
}

void SectionElement::markDocumentModified() {
    if (ElementDocument* doc = document()) doc->markModified();
}

// The early return keeps a repeated collapse from marking the document modified and laying it out
// again; expand does the same.
void SectionElement::collapse(bool redraw) {
    if (collapsed) return;
    setCollapsedFlag(true);
    collapseStateChanged(true, redraw);
}

void SectionElement::expand(bool redraw) {
    if (!collapsed) return;
    setCollapsedFlag(false);
    collapseStateChanged(false, redraw);
}

void SectionElement::collapseStateChanged(bool nowCollapsed, bool redraw) {
    // The collapsed flag is part of the file: the document has changed whether or not it is
    // laid out now.
    markDocumentModified();
    ElementDocument* doc = document();
    // Without a view, or while an editing operation holds the layout, the new extent cannot be
    // worked out now. The section is only marked, and no notice, redraw or scrolling follows.
    if (!doc || !doc->activeView() || doc->layoutHeld()) {
        markNeedsLayout(*this);
        return;
    }
    WalkControl control;
    control.flags = WALK_BEFORE;
    walkNotice(*this, nowCollapsed ? ElementNotice::SectionCollapsed : ElementNotice::SectionExpanded,
               control);
    // Stacking gives the collapsed extent (the heading and the button) or the full one.
    stackChildren();
    int newWidth = width;
    int newHeight = height;
    if (!nowCollapsed) {
        // Only an expansion records its extent, as it stands after stacking; the scrolling below
        // uses it.
        savedWidth = width;
        savedHeight = height;
    }
    width = newWidth;
    height = newHeight;
    auto* p = dynamic_cast<BlockElement*>(parent());
    if (p) {
        const ChildSlot* heading = slot(0);
        p->childResized(this, heading ? heading->x : 0, newHeight, newWidth, newHeight);
        if (redraw) p->showChild(this, {0, 0, newWidth, newHeight});
    }
    // Scrolling is for expansion only, to bring the newly shown content into view.
    if (nowCollapsed) return;
    ElementWindow* window = doc ? doc->activeWorksheetWindow() : nullptr;
    if (!window) return;
    ViewCaret* caret = window->caret();
    // Remembers whether an outer operation already had the caret busy; in that case the refresh
    // after scrolling is not done here.
    bool wasBusy = caret && caret->busy;
    if (caret) caret->busy = true;
    ElementPoint o = absoluteOrigin(*this);
    window->scrollIntoView({o.x, o.y, savedWidth, savedHeight});
    if (caret && !wasBusy) caret->refreshWindow();
}

// ---- commands ------------------------------------------------------------------------------------

bool SectionElement::command(const EditCommand& command) {
    Element* reference = command.target();
    // The root answers only to Indent, so no command can collapse, split, outdent or delete it.
    if (!parent()) return command.action == EditAction::Indent ? wrapInSection(reference) : false;
    ViewCaret* caret = activeCaretOf(*this);
    Element* caretElement = caret ? caret->element() : nullptr;
    switch (command.action) {
    case EditAction::Enter: {
        // Enter on the section itself: a new section of the same depth goes before it.
        if (caretElement != this || mark != 0) return false;
        // The depth is given because the new section has no parent yet. If the insertion is
        // refused the section is deleted, and the key still counts as handled.
        auto* section = new SectionElement(depth());
        if (!insertSibling(*this, section, kInsertBefore)) {
            delete section;
            return true;
        }
        Element* heading = section->firstChild();
        // The caret goes to the start of the heading's text run, or to the paragraph if it has no
        // run.
        Element* target = heading && heading->firstChild() ? heading->firstChild() : heading;
        if (target) caret->setPosition(target, 0);
        return true;
    }
    case EditAction::Delete:
        if (mark == 0) {
            // Delete on the section itself: its children stay, in its place.
            if (caretElement != this) return false;
            // The scope covers the whole case, because this section destroys itself through its
            // parent while its own method is still running.
            ElementOperationScope scope;
            Element* p = parent();
            {
                // The inner block releases the layout hold before the caret is converted and the
                // section is destroyed.
                LayoutHold hold(document());
                moveChildrenTo(*this, 0, childCount(), p, this, kInsertAfter);
            }
            // The caret stands on this very section, so it must let go of the element before
            // destroyChild. It cannot be null here, because caretElement equals this.
            caret->holdAsPoint();
            p->destroyChild(this);
            return true;
        }
        // A mark of 1 means wholly marked: the section is then deleted with its children, through
        // the next case.
        if (mark != 1) return false;   // partly marked
        [[fallthrough]];
    case EditAction::DeleteParagraph: {
        if (!parent()) return false;   // the worksheet itself is never deleted
        ElementOperationScope scope;
        // The caret may be somewhere inside the section about to go, so it gives up its element
        // first.
        if (caret) caret->holdAsPoint();
        parent()->destroyChild(this);
        return true;
    }
    case EditAction::SplitSection: {
        // The child holding the caret and everything after it go into a new section.
        Element* child = caretElement;
        while (child && child->parent() != this) child = child->parent();
        if (child) splitAtChild(child);
        return true;
    }
    case EditAction::InsertSubsection:
    case EditAction::InsertSection: {
        // The first child carries out the insertion; an empty section just swallows the command.
        Element* first = firstChild();
        return first ? first->command(command) : true;
    }
    case EditAction::TypeChar:
        if (command.text.empty()) return false;
        // Only the first character counts: space toggles, plus expands and minus collapses.
        // Anything else is left to the caller.
        switch (command.text[0]) {
        case ' ':
            if (collapsed) expand(true);
            else collapse(true);
            return true;
        case '+':
            expand(true);
            return true;
        case '-':
            collapse(true);
            return true;
        default:
            return false;
        }
    case EditAction::ExpandSection:
        expand(true);
        return true;
    case EditAction::CollapseSection:
        collapse(true);
        return true;
    case EditAction::JoinSections:
        joinWithSibling(2);
        return true;
    case EditAction::Indent:
        return wrapInSection(reference);
    case EditAction::Outdent:
        outdent(reference);
        return true;
    default:
        return false;
    }
}

bool SectionElement::wrapInSection(Element* reference) {
    // The children are collected as pointers before anything moves, since each move shifts the
    // indexes. Partly marked children count too, and the placeholder never moves.
    std::vector<Element*> run;
    for (int i = 0, n = childCount(); i < n; ++i) {
        Element* c = childAt(i);
        if (c && c->elementKind() != KIND_PLACEHOLDER && (c->mark != 0 || c == reference)) run.push_back(c);
    }
    if (run.empty()) return false;
    ElementOperationScope scope;
    LayoutHold hold(document());
    Element* first = run.front();
    SectionElement* target = nullptr;
    // With a reference, an expanded section just before the run takes the children in, so repeated
    // indenting fills one subsection. A collapsed one is passed over, as the children would vanish
    // from view in it.
    auto* before = reference ? dynamic_cast<SectionElement*>(previousChild(first)) : nullptr;
    if (before && !before->collapsed) {
        target = before;
    } else {
        int level = depth() + 1;
        // A leading paragraph becomes the new section's heading, so the section is created without
        // one. Only normal and heading styles change: in a section at depth 1, Heading 1 (style 3)
        // becomes Heading 2 (style 4). Any other style is kept.
        if (first->elementKind() == KIND_PARAGRAPH) {
            target = new SectionElement();
            auto* paragraph = static_cast<ParagraphElement*>(first);
            if (paragraph->styleIndex == ParagraphElement::STYLE_NORMAL || isHeadingStyle(paragraph->styleIndex))
                paragraph->styleIndex = std::int16_t(headingStyleForLevel(level));
        } else {
            target = new SectionElement(level);
        }
        target->mark = mark;
        // The target goes right after the first child of the run and takes its place once that
        // child moves in. With A, B, C, D and B, C marked: A, B, T, C, D, and finally A, T, D with
        // B and C inside T.
        if (!ContainerElement::insertChild(target, first, kInsertAfter)) {
            delete target;
            return false;
        }
    }
    for (Element* c : run) {
        markSubtree(*c, 0);
        // Looked up afresh each time, because the new section and the earlier removals have
        // shifted the positions.
        int index = indexOfChild(c);
        bool wasFirst = index == 0;
        if (!removeChildAt(index)) continue;
        if (!target->insertChild(c, nullptr, kInsertAfter)) {
            // Refused: back where it was, so nothing is lost.
            if (!ContainerElement::insertChild(c, childAt(index), kInsertBefore)) destroyElement(c);
            continue;
        }
        // A nested section whose heading has just moved into the subsection needs a new one at the
        // front; the root does not.
        if (wasFirst && parent()) insertHeading(0);
    }
    return true;
}

void SectionElement::outdent(Element* reference) {
    Element* p = parent();
    if (!p) return;
    // Everything from the first to the last match moves out, including unmarked children between
    // them.
    int first = -1, last = -1;
    for (int i = 0, n = childCount(); i < n; ++i) {
        Element* c = childAt(i);
        if (!c || c->elementKind() == KIND_PLACEHOLDER || !(c->mark != 0 || c == reference)) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0) return;
    ElementOperationScope scope;   // this section may go: its deletion waits for the scope
    LayoutHold hold(document());
    // The tail is cut off first, which leaves the lower indexes valid for the second split. With
    // H, a, b, c and b marked, c goes to a section of its own, then b to another; the parent ends
    // with the section of H and a, then b, then the section of c.
    if (last + 1 < childCount()) splitAtIndex(last + 1);
    SectionElement* source = this;
    int runStart = first;
    if (first > 0) {
        auto* split = dynamic_cast<SectionElement*>(splitAtIndex(first));
        // Getting this back means the split was refused; going on would move the wrong children.
        if (!split || split == this) return;
        source = split;
        runStart = split->indexOfChild(split->firstChild()) + 1;   // after its new heading
    } else if (auto* heading = dynamic_cast<ParagraphElement*>(firstChild());
               heading && isHeadingStyle(heading->styleIndex)) {
        // The run starts at the heading itself, which leaves the section as ordinary text.
        heading->styleIndex = ParagraphElement::STYLE_NORMAL;
    }
    // Each moved child becomes the reference for the next, which keeps their order in the parent.
    Element* after = source;
    // A successful removal brings the next child to the same index, so runStart advances only past
    // a child that stays.
    while (runStart < source->childCount()) {
        Element* c = source->childAt(runStart);
        markSubtree(*c, 0);
        if (!source->removeChildAt(runStart)) {
            ++runStart;
            continue;
        }
        if (!p->insertChild(c, after, kInsertAfter)) {
            if (!source->ContainerElement::insertChild(c, source->childAt(runStart), kInsertBefore)) destroyElement(c);
            ++runStart;
            continue;
        }
        after = c;
    }
    // If the split left this section with nothing but an untyped heading, it goes as well.
    if (source != this && childCount() == 1 && isEmptyChild(firstChild())) p->destroyChild(this);
    // What is left of the source is its heading at most.
    p->destroyChild(source);
}

// ---- records --------------------------------------------------------------------------------------

void SectionElement::writeElement(WalkControl& control) {
    // The test comes before the pass is looked at, so a section that writes no head writes no tail
    // either and the braces stay paired.
    if ((control.flags & WALK_MARKED_ONLY) && (!parent() || mark != 1)) return;
    if (control.pass() == PASS_BEFORE) {
        writeRecordHead(*this, control);
        // The flag must directly follow the head, where readSectRecord expects it ahead of the
        // children.
        if (control.writer) control.writer->writeInt(collapsed);
    } else if (control.pass() == PASS_AFTER) {
        writeRecordTail(control);
    }
}

bool readSectRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    out = nullptr;
    // Kept for the error path: if this is 3, the rest of the record is skipped down to depth 2.
    long depth = reader.braceDepth();   // inside the record
    std::unique_ptr<SectionElement> section;
    try {
        ErrorGuard guard;
        // Built without a heading, since the record brings its own children. The pointer owns the
        // section until the release at the end, so an error destroys what was read so far.
        section = std::make_unique<SectionElement>();
        if ((reader.majorVersion == 2 && reader.minorVersion > 0) || reader.majorVersion > 2) {
            int flag = 0;
            reader.readInt(flag);
            section->setCollapsedFlag(flag != 0);
        }
        for (;;) {
            Element* element = nullptr;
            if (!worksheetTagTable.readListRep(reader, element, section.get(), KIND_SECTION, true)) break;
            if (!element) continue;
            int kind = element->elementKind();
            // Other kinds are still read in full, so that the reader stands at the next record,
            // and then destroyed.
            if (kind == KIND_SECTION || kind == KIND_PARAGRAPH || kind == KIND_GROUP) {
                if (!section->insertChild(element, nullptr, kInsertAfter)) delete element;
            } else {
                delete element;
            }
        }
    } catch (const ErrorJump&) {
        section.reset();
        // If the closing brace has already been read, the depth is below this value and skipping
        // would run into what follows the record.
        if (reader.braceDepth() >= depth) reader.skipToDepth(depth - 1);
        return true;
    }
    if (section->childCount() == 0) return true;
    // With a parent the section is nested and must start with a paragraph. Heading 1 is used
    // whatever the depth.
    if (parent) {
        Element* first = section->firstChild();
        if (first->elementKind() != KIND_PARAGRAPH)
            section->insertHeadingParagraph(SectionElement::STYLE_HEADING_1, first, kInsertBefore);
    }
    out = section.release();
    return true;
}

bool readFragmentSectRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    int dropped = 0;
    for (int i = 0; i < 3; ++i) reader.readInt(dropped);
    return readSectRecord(reader, out, parent);
}

void registerSectionReaders() { worksheetTagTable.registerReader("SECT", readSectRecord); }

// ---- plain-text export ---------------------------------------------------------------------------------

void SectionElement::exportText(WalkControl& control) {
    if (!collapsed || control.pass() != PASS_BEFORE) return;
    // A collapsed section shows only its heading, and exports only that.
    bool exportsHeading = !(control.flags & WALK_MARKED_ONLY) || mark == 1;
    if (Element* heading = firstChild(); heading && exportsHeading) {
        // The heading is walked with a control of its own, which takes over the flags, the context
        // and both writers.
        WalkControl inner;
        inner.flags = control.flags;
        inner.context = control.context;
        inner.writer = control.writer;
        inner.exportWriter = control.exportWriter;
        walkTask(*heading, WalkTask::ExportText, inner);
    }
    // Asked for even when the heading is not exported, so the hidden children stay out of the text
    // either way.
    control.requestStop(STOP_CHILDREN);
}

// Edit records: delete, insert, modify and style records, the suspension counter.
#include "document/edit/EditRecord.h"

#include "document/edit/Document.h"
#include "document/tree/Element.h"
#include "document/styles/StyleSet.h"
#include "util/KString.h"

namespace {

// A counter rather than a flag, because suspensions nest: a record applied inside another
// suspended stretch must not switch recording back on when it finishes.
int suspension = 0;

// A saved copy carries no selection marks.
void clearMarks(Element* element) {
    // Marks are cleared through the whole subtree; null child slots are skipped.
    element->mark = 0;
    for (int i = 0, n = element->childCount(); i < n; ++i)
        if (Element* child = element->childAt(i)) clearMarks(child);
}

Element* deepCopy(const Element* element) {
    Element* copy = element->cloneElement();
    if (copy) clearMarks(copy);
    return copy;
}

}  // namespace

bool (*textOfElement)(const Element* element, std::string& out) = nullptr;

int undoSuspensionCount() { return suspension; }
RecordingSuspension::RecordingSuspension() { ++suspension; }
RecordingSuspension::~RecordingSuspension() { --suspension; }

// ---- ElementRecord ---------------------------------------------------------------------------

ElementRecord::~ElementRecord() { delete saved_; }

// A record without a saved copy gives the word alone, as an insert record does; with a saved
// element of kind 5 a delete record reads "Del 5".
void ElementRecord::describeWith(const char* word, KString& text) const {
    text.assign(word);
    if (saved_) {
        text.appendChar(' ');
        text.appendInt(saved_->elementKind());
    }
}

// The extent is only the argument layout needs; it is dropped afterwards.
void ElementRecord::relayoutParent(Element* parent) {
    ElementExtent extent;
    parent->layout(extent);
}

// ---- DeleteRecord ----------------------------------------------------------------------------

void DeleteRecord::addElement(Element* element, int) {
    // Must run while the element is still in its parent, since index and path are read from there.
    // An element without a parent gets index -1, which makes apply answer false.
    RecordingSuspension suspend;
    if (!element) return;
    delete saved_;
    saved_ = deepCopy(element);
    Element* parent = element->parent();
    index_ = parent ? parent->indexOfChild(element) : -1;
    path_.assign(parent);
}

bool DeleteRecord::apply() {
    RecordingSuspension suspend;
    Element* parent = path_.element();
    // An index equal to the child count is still valid and means the end: with 2 children, index 2
    // appends and index 3 fails.
    if (!saved_ || !parent || index_ < 0 || index_ > parent->childCount()) return false;
    // The saved element itself never enters the tree; a fresh clone does, so the record can be
    // applied again after a redo has destroyed that clone.
    Element* copy = saved_->cloneElement();
    if (!copy) return false;
    clearMarks(copy);
    Element* reference = parent->childAt(index_);
    bool inserted = reference ? parent->insertChild(copy, reference, kInsertBefore) : parent->insertChild(copy, nullptr, kInsertAfter);
    if (!inserted) {
        delete copy;
        return false;
    }
    return true;
}

// ---- InsertRecord ----------------------------------------------------------------------------

void InsertRecord::addElement(Element* element, int) {
    RecordingSuspension suspend;
    if (!element) return;
    // Only the path is kept, so the element must already stand in the tree at its final place.
    path_.assign(element);
    listed_ = true;
}

bool InsertRecord::apply() {
    RecordingSuspension suspend;
    if (!listed_) return false;
    Element* element = path_.element();
    Element* parent = element ? element->parent() : nullptr;
    if (!parent) return false;
    // The element leaves its parent before it is destroyed, so the parent holds no pointer to a
    // dead child when it is laid out.
    if (!parent->removeChildAt(parent->indexOfChild(element))) return false;
    destroyElement(element);
    relayoutParent(parent);
    return true;
}

// ---- ModifyRecord ----------------------------------------------------------------------------

void ModifyRecord::addElement(Element* element, int) {
    RecordingSuspension suspend;
    if (!element) return;
    path_.assign(element);
    delete saved_;
    // The copy freezes the element as it is now, so the same method serves the undo half before
    // the change and the redo half after it.
    saved_ = deepCopy(element);
    listed_ = true;
}

bool ModifyRecord::apply() {
    RecordingSuspension suspend;
    if (!listed_ || !saved_) return false;
    Element* element = path_.element();
    Element* parent = element ? element->parent() : nullptr;
    if (!parent) return false;
    Element* copy = saved_->cloneElement();
    if (!copy) return false;
    clearMarks(copy);
    // On failure the copy still belongs to this method and is deleted; on success the old element
    // is out of the tree and is destroyed instead.
    if (!parent->replaceChild(element, copy)) {
        delete copy;
        return false;
    }
    destroyElement(element);
    relayoutParent(parent);
    return true;
}

// Called on the redo record of the earlier edit with the undo record of the later one. Equal text
// means that nothing changed the element between the two edits.
bool ModifyRecord::mergeWith(const EditRecord& other) const {
    if (other.recordKind() != RECORD_MODIFY || !textOfElement) return false;
    const auto& o = static_cast<const ModifyRecord&>(other);
    if (!listed_ || !o.listed_ || !saved_ || !o.saved_) return false;
    if (!saved_->traits().text || !o.saved_->traits().text) return false;
    if (saved_->elementKind() != o.saved_->elementKind()) return false;
    // The same element: the same document and the same indexes from its root.
    if (path_.noElement() || o.path_.noElement() || path_.document() != o.path_.document() ||
        path_.count() != o.path_.count())
        return false;
    // Paths 0,2,1 and 0,2,1 name the same element; 0,2,1 and 0,3,1 do not.
    for (int i = 0; i < path_.count(); ++i)
        if (path_.indexAt(i) != o.path_.indexAt(i)) return false;
    std::string a, b;
    if (!textOfElement(saved_, a) || !textOfElement(o.saved_, b)) return false;
    return a == b;
}

// ---- StyleEditRecord -------------------------------------------------------------------------

StyleEditRecord::StyleEditRecord(Document* document) : document_(document) {}
StyleEditRecord::~StyleEditRecord() = default;

void StyleEditRecord::describe(KString& text) const { text.assign("Style"); }

void StyleEditRecord::captureState() {
    if (!document_ || !document_->styleSet()) return;
    saved_ = std::make_unique<StyleSet>(*document_->styleSet());
    // The saved set stands apart from the document, so it must not keep the owner copied along
    // with it.
    saved_->setOwner(nullptr);
}

bool StyleEditRecord::apply() {
    RecordingSuspension suspend;
    if (!saved_ || !document_) return false;
    // The document takes over this copy, while saved_ stays for the next undo or redo.
    auto copy = std::make_unique<StyleSet>(*saved_);
    document_->replaceStyleSet(std::move(copy));
    return true;
}

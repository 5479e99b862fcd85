// ElementPosition, TextPosition and the "{MARK " record.
#include "document/tree/ElementPosition.h"

#include <string>

#include "document/tree/CompositeElement.h"
#include "document/tree/Element.h"
#include "document/tree/ElementInputText.h"
#include "document/tree/CaretPosition.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "document/tree/ElementTree.h"
#include "util/errjump.h"


namespace {
// Every live position, so that a destroyed element can take them off itself.
ElementPosition* livePositions = nullptr;
}  // namespace

// ---- registry ----------------------------------------------------------------------------------

void ElementPosition::registerSelf() {
    // The new position goes to the head of the list, so a walk already under way in
    // releasePositionsIn does not meet it. The old head is linked back before livePositions moves
    // on.
    prevLive_ = nullptr;
    nextLive_ = livePositions;
    if (livePositions) livePositions->prevLive_ = this;
    livePositions = this;
}

void ElementPosition::unregisterSelf() {
    // Without a predecessor this position is the head, so the list start moves to its successor.
    if (prevLive_) prevLive_->nextLive_ = nextLive_;
    else livePositions = nextLive_;
    if (nextLive_) nextLive_->prevLive_ = prevLive_;
    prevLive_ = nextLive_ = nullptr;
}

void ElementPosition::releasePositionsIn(const Element* element) {
    if (!element) return;
    // The step to nextLive_ is taken after elementDestroyed() returns, so no override of it may
    // unregister or delete the position it runs on.
    for (ElementPosition* p = livePositions; p; p = p->nextLive_)
        if (p->element_ && contains(*element, p->element_)) p->elementDestroyed();
}

// Takes off only positions held by exactly this element; those on its descendants stay, unlike in
// releasePositionsIn.
void ElementPosition::releasePositionsOn(const Element* element) {
    for (ElementPosition* p = livePositions; p; p = p->nextLive_)
        if (p->element_ == element) p->elementDestroyed();
}

// ---- ElementPosition -----------------------------------------------------------------------------

ElementPosition::ElementPosition(ElementDocument* document) : document_(document) { registerSelf(); }

ElementPosition::ElementPosition(Element* element, int offset)
    : document_(element ? element->document() : nullptr), element_(element), offset_(offset) {
    registerSelf();
}

// The list links are not copied: the copy starts with null links and registers as a live position
// of its own.
ElementPosition::ElementPosition(const ElementPosition& other)
    : document_(other.document_), element_(other.element_), offset_(other.offset_) {
    registerSelf();
}

// The links are left out of the assignment, because each object keeps its own place in the live
// list; copying them would break the chain.
ElementPosition& ElementPosition::operator=(const ElementPosition& other) {
    if (this != &other) {
        document_ = other.document_;
        element_ = other.element_;
        offset_ = other.offset_;
    }
    return *this;
}

ElementPosition::~ElementPosition() {
    // Only the base part is left here: notify without the derived detach.
    if (element_) element_->positionReleased(*this, offset_);
    element_ = nullptr;
    unregisterSelf();
}

void ElementPosition::detach(bool notify) {
    // The element is told while element_ and offset_ still hold the old place; only then are they
    // cleared.
    if (element_ && notify) element_->positionReleased(*this, offset_);
    element_ = nullptr;
    offset_ = 0;
}

void ElementPosition::setPosition(Element* element, int offset) {
    if (element_) element_->positionReleased(*this, offset_);
    element_ = element;
    offset_ = offset;
    // The document is adopted from the element only when none was set; one given earlier stays.
    if (element && !document_) document_ = element->document();
}

void ElementPosition::elementDestroyed() {
    element_ = nullptr;
    offset_ = 0;
}

// Goes through the virtual element(), so a TextPosition held as a point is resolved before its end
// is looked for.
bool ElementPosition::moveToEnd() { return placeAtEndOf(element()); }

bool ElementPosition::placeAtEndOf(Element* target) {
    if (!target) return false;
    Element* e = target;
    // Descends along the last children to a leaf, but does not enter a collapsed section, whose
    // children must not receive the caret.
    while (e->childCount() > 0 && !(e->flags & ELEMENT_COLLAPSED_SECTION)) {
        Element* last = e->lastChild();
        if (!last) break;
        e = last;
    }
    int offset = 0;
    int kind = e->elementKind();
    if (kind == KIND_TEXT || kind == KIND_INPUT_TEXT || kind == KIND_HYPERLINK) {
        offset = inputTextLength(*e);
    } else if (kind == KIND_MATH || kind == KIND_EXPRESSION_EDIT) {
        offset = -1;
    } else if (e->childCount() <= 0 || (e->flags & ELEMENT_COLLAPSED_SECTION)) {
        // A leaf without text, or a collapsed section, has no inner end: the position goes to
        // offset 0 of the next sibling, or of the element itself when it is the last one.
        Element* p = e->parent();
        Element* next = p ? p->nextChild(e) : nullptr;
        if (next) e = next;
    }
    setPosition(e, offset);
    return true;
}

bool ElementPosition::captureCaret(CaretHandle& handle, bool byPath) {
    Element* e = element();
    if (!e) {
        handle.put(nullptr);
        return false;
    }
    e->createCaretPosition(handle, byPath);
    if (SingleCaret* caret = handle.single()) caret->setOffset(offset_);
    return true;
}

void ElementPosition::restoreFromCaret(CaretHandle& handle) {
    CaretHandle keep = handle;
    SingleCaret* caret = keep.single();
    if (!caret) return;
    Element* e = caret->element();
    if (!e) return;   // its element was destroyed, or its path leads nowhere now
    setPosition(e, caret->offset());
}

// ---- TextPosition -----------------------------------------------------------------------------

void TextPosition::detach(bool notify) {
    // Width and height are zeroed but rect.x, rect.y and column survive, so a caller that needs
    // the middle of the old rectangle must compute it before detaching.
    ownCaret = false;
    valid = false;
    rect.width = 0;
    rect.height = 0;
    extra = 0;
    hintA = -1;
    hintB = -1;
    ElementPosition::detach(notify);
}

void TextPosition::setPosition(Element* element, int offset) {
    ElementPosition::setPosition(element, offset);
    // The rectangle belongs to the old place, and a point still pending would replace the new
    // element at the next element() call, so both are dropped.
    valid = false;
    pending = false;
}

Element* TextPosition::element() {
    if (pending) setFromPoint(pendingX, pendingY, false);
    return element_;
}

void TextPosition::setFromPoint(int x, int y, bool rememberColumn) {
    detach(true);
    // Cleared before the document is asked, so that a call to element() during the lookup does not
    // start resolving the same point again.
    pending = false;
    rect.x = 0;
    rect.y = 0;
    if (document_) document_->positionAtPoint(*this, x, y);
    // Marks the rectangle as current without calling locatePosition, so positionAtPoint has to
    // fill in rect along with the element.
    valid = element_ != nullptr;
    pending = false;
    if (rememberColumn) column = rect.x;
}

void TextPosition::holdAsPoint() {
    // r refers to rect itself, whose height detach zeroes, so the point is taken first. It lies at
    // half height, inside the line: y 100 and height 20 give 110.
    const ElementRect& r = rectangle();
    int px = r.x, py = r.y + r.height / 2;
    detach(true);
    pendingX = px;
    pendingY = py;
    pending = true;
}

void TextPosition::holdAsPointSilently() {
    // The element is going: keep the last known place without asking it anything.
    int px = rect.x, py = rect.y + rect.height / 2;
    detach(false);
    pendingX = px;
    pendingY = py;
    pending = true;
}

const ElementRect& TextPosition::rectangle() {
    // Computed on demand and kept until valid is cleared. With no element the last rectangle is
    // returned as it stands and valid stays false, so the next call tries again.
    if (!valid) {
        Element* e = element();
        if (e) {
            layOutDeferredPath(e);   // a caret in a child not laid out yet needs its lines
            e->locatePosition(*this);
            valid = true;
        }
    }
    return rect;
}

// Compares the element and the drawn rectangle, not the offset: two offsets in one element that
// show the caret at the same place are equal.
bool TextPosition::equals(TextPosition& other) {
    if (element() != other.element()) return false;
    const ElementRect& a = rectangle();
    const ElementRect& b = other.rectangle();
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

ParagraphLine* TextPosition::line() {
    Element* e = element();
    return e ? e->lineAtPosition(*this) : nullptr;
}

// ---- "{MARK " ------------------------------------------------------------------------------------

void writeMark(KWorksheetWriter& writer, ElementPosition& position) {
    // Built from the element upwards, each index put in front: the third child of the root's first
    // child gives "2", then "0 2".
    std::string path;
    Element* e = position.element();
    while (e) {
        Element* p = e->parent();
        if (!p) break;
        std::string index = std::to_string(p->indexOfChild(e));
        path = path.empty() ? index : index + " " + path;
        e = p;
    }
    writer.writeRaw("{MARK ");
    writer.writeQuotedString(path);
    // The offset is read after element() above has resolved a pending point; before that it would
    // be the 0 left by detach.
    writer.writeInt(position.offset());
    writer.writeRaw("}");
}

int clampMarkOffset(Element* element, int offset) {
    if (!element) return 0;
    int kind = element->elementKind();
    if (kind == KIND_TEXT || kind == KIND_INPUT_TEXT || kind == KIND_HYPERLINK) {
        int length = inputTextLength(*element);
        // With a text length of 5, offset 3 stays 3, while 7 and -1 both become 5.
        return offset < 0 || offset > length ? length : offset;
    }
    if (kind == KIND_MATH || kind == KIND_EXPRESSION_EDIT) {
        int length = inputTextLength(*element);
        // With a length of 5, offsets -1 to 5 stay as they are, while 7 and -2 become -1, the
        // place after the expression.
        return offset < -1 || offset > length ? -1 : offset;
    }
    return 0;
}

namespace {

constexpr int MAX_INDEX_DIGITS = 9;   // below 2^31 whatever the digits

// The child named by one path step, or null for anything that is not a plain decimal index
// of an existing child.
Element* stepTo(Element* e, const std::string& path, std::size_t& at) {
    while (at < path.size() && path[at] == ' ') ++at;
    std::size_t start = at;
    long index = 0;
    while (at < path.size() && path[at] != ' ') {
        char c = path[at];
        // Refuses a sign, any other non-digit and a tenth digit before it is added, so index
        // cannot overflow.
        if (c < '0' || c > '9' || at - start >= MAX_INDEX_DIGITS) return nullptr;
        index = index * 10 + (c - '0');
        ++at;
    }
    if (at == start) return nullptr;
    // Also refuses every index when childCount() is zero or negative.
    if (index >= e->childCount()) return nullptr;
    return e->childAt(static_cast<int>(index));
}

bool onlyBlanksFrom(const std::string& path, std::size_t at) {
    for (; at < path.size(); ++at)
        if (path[at] != ' ') return false;
    return true;
}

}  // namespace

bool readMark(KWorksheetReader& reader, ElementPosition& position, Element* root) {
    // Taken before the token is read, since the opening brace in it raises the nesting that
    // readMarkRecord later skips back to.
    const long depth = reader.braceDepth();
    std::string name;
    reader.readToken(name);
    if (name.empty()) return false;   // the end of input
    return readMarkRecord(reader, name, depth, position, root);
}

bool readMarkRecord(KWorksheetReader& reader, const std::string& name, long depth, ElementPosition& position,
                    Element* root) {
    // Stays false for a record of another name and for a refused path; in both cases the reader is
    // still moved past the record, so the caller can go on with the next one.
    bool found = false;
    if (name == "{MARK") {
        Element* target = nullptr;
        int offset = 0;
        try {
            ErrorGuard guard;
            std::string path;
            reader.readStringDefault(path);
            reader.readInt(offset);
            Element* e = root;
            if (!e) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
            std::size_t at = 0;
            // An empty or blank path ends the loop at once and names the root; trailing blanks are
            // accepted too.
            while (!onlyBlanksFrom(path, at)) {
                e = stepTo(e, path, at);
                if (!e) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);   // a missing child
            }
            // Set only once the whole path has been followed, so an error at any step leaves
            // target null and the position untouched.
            target = e;
        } catch (const ErrorJump&) {
            target = nullptr;
        }
        if (target) {
            position.setPosition(target, clampMarkOffset(target, offset));
            found = true;
        }
    }
    // The rest of the record, whatever it was.
    if (reader.braceDepth() > depth) reader.skipToDepth(depth);
    return found;
}

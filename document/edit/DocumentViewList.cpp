// DocumentViewList: registration, the active view and the notices to every view.
#include "document/edit/DocumentViewList.h"

#include <algorithm>

#include "document/tree/DocumentView.h"
#include "document/tree/ElementWindow.h"

bool DocumentViewList::add(DocumentView* view) {
    if (!view || std::find(views_.begin(), views_.end(), view) != views_.end()) return false;
    views_.push_back(view);
    return true;
}

bool DocumentViewList::remove(DocumentView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return false;
    views_.erase(it);
    // The comparison uses the argument, because the erase above has made the iterator invalid.
    if (active_ == view) active_ = nullptr;
    return true;
}

void DocumentViewList::clear() {
    views_.clear();
    active_ = nullptr;
}

void DocumentViewList::paraStyleChanged(int index) const {
    // As in the other notices below, the loop runs over the list itself, so a view must not be
    // added or removed while a notice is being delivered: that would invalidate the loop's
    // iterators.
    for (DocumentView* v : views_) v->paraStyleChanged(index);
}

void DocumentViewList::charStyleChanged(int charIndex, int paraIndex, int overrideIndex) const {
    for (DocumentView* v : views_) v->charStyleChanged(charIndex, paraIndex, overrideIndex);
}

void DocumentViewList::forgetElement(Element* element) const {
    for (DocumentView* v : views_) v->forgetElement(element);
}

void DocumentViewList::setTitle(const char* text) const {
    for (DocumentView* v : views_) v->setTitle(text);
}

ElementWindow* DocumentViewList::activeWorksheetWindow() const {
    return active_ ? active_->worksheetWindow() : nullptr;
}

ElementWindow* DocumentViewList::activeDocWindow() const { return active_ ? active_->docWindow() : nullptr; }

ElementWindow* DocumentViewList::activeEditTarget() const {
    if (!active_) return nullptr;
    // The worksheet window's editing part wins; the other window kind is asked only when the
    // worksheet side answers null.
    if (ElementWindow* w = active_->worksheetEditTarget()) return w;
    return active_->docEditTarget();
}

ViewCaret* DocumentViewList::activeCaret() const {
    // Goes through activeEditTarget, so the caret belongs to the same window that edits go to, and
    // a missing view or target ends in null.
    ElementWindow* target = activeEditTarget();
    return target ? target->caret() : nullptr;
}

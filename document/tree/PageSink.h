#pragma once
// PageSink: what a paragraph needs of the page list when a document is cut into pages for the
// printer (the walk of WalkTask::Paginate): whether a line box still fits on the current page, a new page,
// and placing the box; and what a group that keeps its lines together asks: whether a height
// fits on a page of its own.  The page list of the views (document/views/PageList.h) implements it;
// the tree declares it here so that paragraphs reach it without the views.

#include "document/tree/DocumentView.h"

class PageSink {
public:
    virtual ~PageSink() = default;
    // Whether the box, placed at `offset`, fits on the current page.
    virtual bool fits(const ExtentRecord& box, ElementPoint offset) const = 0;
    // Places the box at `offset` on the current page.
    virtual void place(const ExtentRecord& box, ElementPoint offset) = 0;
    // Opens a new page unless the current one is still empty.
    virtual void newPage() = 0;
    // Whether a block of that height fits on an empty page.
    virtual bool fitsOnPage(int height) const = 0;
};

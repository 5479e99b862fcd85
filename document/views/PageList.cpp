// The page list of printer formatting.
#include "document/views/PageList.h"

PageList::PageList(const DocumentView& view) : view_(view) { newPage(); }

// Measures from the page's top to where the box would end: with top 100 and usableHeight 500, a
// bottom of 600 still fits and 601 does not. The sum is taken in 64 bits so that a large offset
// cannot wrap.
bool PageList::fits(const ExtentRecord& box, ElementPoint offset) const {
    if (pages_.empty() || pages_.back().boxes == 0) return true;
    const Page& p = pages_.back();
    long long bottom = static_cast<long long>(offset.y) + box.y + box.height;
    return bottom - p.top <= p.usableHeight;
}

void PageList::place(const ExtentRecord& box, ElementPoint offset) {
    if (pages_.empty()) newPage();
    Page& p = pages_.back();
    long long top = static_cast<long long>(offset.y) + box.y;
    if (p.boxes == 0) {
        p.originX = box.x + offset.x;
        p.top = static_cast<std::int32_t>(top);
        p.height = box.height;
    } else {
        // On a page starting at 100, a box at 150 with height 20 gives 70. A box ending higher
        // than an earlier one leaves the height alone.
        long long height = top + box.height - p.top;
        if (height > p.height) p.height = static_cast<std::int32_t>(height);
    }
    if (box.width > p.width) p.width = box.width;
    ++p.boxes;
}

void PageList::newPage() {
    if (!pages_.empty() && pages_.back().boxes == 0) return;
    if (pages_.size() == pages_.capacity()) pages_.reserve(pages_.capacity() + kGrowStep);
    Page p;
    p.usableWidth = view_.geometry().availableWidth();
    p.usableHeight = view_.geometry().availableHeight();
    pages_.push_back(p);
}

// Asks the view for its height now, while fits uses the height recorded when the page was opened.
bool PageList::fitsOnPage(int height) const { return height <= view_.geometry().availableHeight(); }

ElementRect PageList::pageRect(int index) const {
    if (index < 0 || index >= count()) return ElementRect{};
    const Page& p = pages_[static_cast<std::size_t>(index)];
    return ElementRect{p.originX, p.top, p.width, p.height};
}

// TextMarks: the marked part of a text run (TextMarks.h).
#include "document/elements/text/TextMarks.h"

#include <algorithm>
#include <utility>

#include "document/elements/text/TextElement.h"

void TextMarks::set(int start, int end) {
    start = run_.aligned(start, true);
    end = run_.aligned(end, true);
    if (start > end) std::swap(start, end);
    start_ = start;
    end_ = end;
    if (start == end) run_.mark = 0;
    else run_.mark = (start == 0 && end == run_.textLength()) ? 1 : 2;
}

void TextMarks::clamp() {
    const int n = run_.textLength();
    start_ = std::clamp(start_, 0, n);
    end_ = std::clamp(end_, start_, n);
    // Already within the text: aligned only moves them onto character starts.
    start_ = run_.aligned(start_, true);
    end_ = run_.aligned(end_, true);
}

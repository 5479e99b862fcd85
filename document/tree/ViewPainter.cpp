// ViewPainter: the operations that are built from others.
#include "document/tree/ViewPainter.h"

#include <cstring>

int ViewPainter::textWidth(const char* text, int length) {
    // Counts one unit per byte, matching the base charWidth; null text gives 0.
    if (length < 0) return text ? int(std::strlen(text)) : 0;
    return length;
}

void ViewPainter::drawRectOutline(const ElementRect& r) {
    // The fifth point repeats the first to close the outline.
    ElementPoint points[5] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}, {r.x, r.y}};
    drawPolyLine(points, 5);
}

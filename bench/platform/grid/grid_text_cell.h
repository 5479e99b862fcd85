#pragma once
// The grid benchmarks' bare owner drawing: the cell's "row,column" in a 13-pixel Arial.
#include <cstdio>

#include "platform/grid/grid.h"
#include "platform/gui/OutputDevice.h"

inline void drawCellText(const SSNotifyRecord* rec) {
    static const Font font = [] {
        Font f("Arial", Size(0, 13));
        f.setColor(Color(COL_BLACK));
        return f;
    }();
    rec->device->setFont(font);
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", static_cast<int>(rec->row), static_cast<int>(rec->column));
    rec->device->drawText(Point(rec->left + 3, rec->top + 4), String(text));
}

#pragma once
// The plot elements as the worksheet's execution groups see them: the size operation shared by
// every plot element.  The inline plot element is InlinePlotElement.h; the smart plot regions
// (kinds 22 and 23) are GL plot regions (GLPlotRegion.h).
//
// inlineLastPlot: the plot element the last plot device driver made, process-wide (a GL plot
// region for "inline" and "gl", an inline plot element for "gdi").  A caller clears it before
// rendering a plot and reads it afterwards: non-null when the device made an element for the
// worksheet (the caller then owns it).
//
// Sizes are in document pixels; the baseline is the distance from the top.

#include <string>

#include "document/elements/text/InlineElement.h"
#include "tovu/dag.h"

class Document;

class PlotElementSize {
public:
    virtual ~PlotElementSize() = default;
    virtual int plotWidth() const = 0;
    virtual int plotHeight() const = 0;
    virtual void setPlotSize(int width, int height, int baseline) = 0;
};

extern Element* inlineLastPlot;

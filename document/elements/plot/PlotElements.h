#pragma once
// The plot elements as the worksheet's execution groups see them: the size operation shared by
// every plot element, and the sink the plot devices that make an element hand it to.  The inline
// plot element is InlinePlotElement.h; the smart plot regions (kinds 22 and 23) are GL plot
// regions (GLPlotRegion.h).
//
// Sizes are in document pixels; the baseline is the distance from the top.

#include <memory>
#include <string>

#include "document/elements/text/InlineElement.h"
#include "plot/plot_device.h"
#include "tovu/dag.h"

class Document;

class PlotElementSize {
public:
    virtual ~PlotElementSize() = default;
    virtual int plotWidth() const = 0;
    virtual int plotHeight() const = 0;
    virtual void setPlotSize(int width, int height, int baseline) = 0;
};

// The size operation of a plot element (the GL plot regions are one, an inline plot element holds
// one); null for any other element.
PlotElementSize* plotElementSize(Element* element);

// The sink of a plot rendered for the worksheet: the element the device made (a GL plot region
// for "inline" and "gl", an inline plot element for "gdi"), for the caller to take; empty when
// the device made none.
class PlotElementSink : public PlotSink {
public:
    std::unique_ptr<Element> made;
    // The element goes to the sink when it is a PlotElementSink (a new one replaces what it
    // held); otherwise it is deleted.
    static void deliver(PlotSink* sink, std::unique_ptr<Element> element);
};

#pragma once
// The plot elements as the worksheet's execution groups see them, until the plot element
// classes land: the size operation shared by every plot element and the inline plot element
// (kind 16) that the inline plot device makes.  The smart plot regions (kinds 22 and 23) are
// GL plot regions (GLPlotRegion.h).
//
// inlineLastPlot: the plot element the last plot device driver made, process-wide (a GL plot
// region for "inline" and "gl", an inline plot element for "gdi").  A caller clears it before
// rendering a plot and reads it afterwards: non-null when the device made an element for the
// worksheet (the caller then owns it).
//
// Sizes are in document pixels; the baseline is the distance from the top.

#include <string>

#include "document/elements/InlineElement.h"
#include "tovu/dag.h"

class Document;

class PlotElementSize {
public:
    virtual ~PlotElementSize() = default;
    virtual int plotWidth() const = 0;
    virtual int plotHeight() const = 0;
    virtual void setPlotSize(int width, int height, int baseline) = 0;
};

class InlinePlotElement : public InlineElement, public PlotElementSize {
public:
    static constexpr int DEFAULT_WIDTH = 400;
    static constexpr int DEFAULT_HEIGHT = 300;

    // dimension 2 or 3; the plot's linear text stands for its picture.
    InlinePlotElement(const DagWord* plot, int dimension);
    InlinePlotElement(const InlinePlotElement& other) = default;

    Element* cloneElement() const override { return new InlinePlotElement(*this); }
    int elementKind() const override { return KIND_INLINE_PLOT; }
    bool isPlot() const override { return true; }
    // Placed as one piece of its stored size, sitting on the baseline.
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;

    int plotWidth() const override { return width_; }
    int plotHeight() const override { return height_; }
    void setPlotSize(int width, int height, int baseline) override;
    int baseline() const { return baseline_; }
    int dimension() const { return dimension_; }

private:
    int dimension_;
    int width_ = DEFAULT_WIDTH;
    int height_ = DEFAULT_HEIGHT;
    int baseline_ = DEFAULT_HEIGHT;
    std::string text_;
};

extern Element* inlineLastPlot;

#pragma once
// The plot elements as the worksheet's execution groups see them: the size operation shared by
// every plot element, and the smart plot regions (kinds 22 and 23) that a smart plot reply
// becomes (the inline plot element is InlinePlotElement.h).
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

extern Element* inlineLastPlot;

// A smart plot region: kind 22 (2-D) or 23 (3-D).  Keeps the plot's linear text.
class PlotRegion : public InlineElement, public PlotElementSize {
public:
    static constexpr int DEFAULT_WIDTH = 400;
    static constexpr int DEFAULT_HEIGHT = 300;

    PlotRegion(int kind, const DagWord* plot, Document* document);
    PlotRegion(const PlotRegion& other) = default;

    Element* cloneElement() const override { return new PlotRegion(*this); }
    int elementKind() const override { return kind_; }
    bool isPlot() const override { return true; }
    // Placed as one piece of its stored size, sitting on the baseline.
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;

    int plotWidth() const override { return width_; }
    int plotHeight() const override { return height_; }
    void setPlotSize(int width, int height, int baseline) override;
    const std::string& text() const { return text_; }

private:
    int kind_;
    int width_ = DEFAULT_WIDTH;
    int height_ = DEFAULT_HEIGHT;
    std::string text_;
};

class PlotRegion2D : public PlotRegion {
public:
    PlotRegion2D(const DagWord* plot, Document* document) : PlotRegion(KIND_SMART_PLOT_2D, plot, document) {}
};

class PlotRegion3D : public PlotRegion {
public:
    PlotRegion3D(const DagWord* plot, Document* document) : PlotRegion(KIND_SMART_PLOT_3D, plot, document) {}
};

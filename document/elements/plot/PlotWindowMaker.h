#pragma once
// What a document host offers the GL plot regions: their child windows.  It is a facet of its
// own, beside the regions, because the window's class is theirs (DocumentHost::plotWindows
// answers it).

#include <memory>

class GLPlotRegion;
class PlotChildWindow;

class PlotWindowMaker {
public:
    virtual ~PlotWindowMaker() = default;
    // A new child window for the region; null: none (the region then draws nothing).
    virtual std::unique_ptr<PlotChildWindow> makePlotWindow(GLPlotRegion& region) = 0;
};

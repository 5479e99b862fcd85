#pragma once
// The program's side of the GL plot regions: the child window every region gets (a GLPlotWindow
// over the region's worksheet window, behind a WindowProxy; the program's document host makes
// it) and the plot device drivers "inline" and "gl" (the region goes into the worksheet) and
// "win", "mac" and "window" (a plot window), which KWorksheetApp::Main installs once at start-up.
//
// A region that goes lets its window go: the window forgets region and plot, stops its frame
// timer, hides, and is deleted by the main frame's deferred deletion (at once without a frame),
// since the region may go inside one of the window's own handlers.

#include <cstdint>
#include <memory>

#include "document/elements/plot/GLPlotRegion.h"
#include "plot/plot_device.h"

class GLPlotWindow;

// The child window of a region shown in a worksheet window: a plot window over that window
// (null when the region is in no worksheet window or has no plot).
std::unique_ptr<PlotChildWindow> makeGLPlotRegionWindow(GLPlotRegion& region);

// A region's child window over the plot window (taken over: it goes with the child window, as
// described above).
std::unique_ptr<PlotChildWindow> wrapPlotWindow(GLPlotWindow* window);

// The plot device driver of "win", "mac" and "window": the region the "inline" driver makes,
// shown in a plot window of its own (a KPlotWindow in a new MDI frame, menu bar 1021, context
// bar 1000); nothing goes to the caller's sink.
std::int32_t glPlotWindowDriver(const char* device, const char* preplot, const char* postplot, const char* options,
                                PlotByteWriter writer, int dimension, PlotRecord* plot, const char* output,
                                int screenHeight, int screenWidth, PlotSink* sink);

void installGLPlotRegions();

#pragma once
// The program's side of the GL plot regions: the child window every region gets (a GLPlotWindow
// over the region's worksheet window, behind a WindowProxy) and the plot device drivers "inline"
// and "gl".  KWorksheetApp::Main installs both once at start-up.
//
// A region that goes lets its window go: the window forgets region and plot, stops its frame
// timer, hides, and is deleted by the main frame's deferred deletion (at once without a frame),
// since the region may go inside one of the window's own handlers.

void installGLPlotRegions();

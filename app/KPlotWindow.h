#pragma once
// KPlotWindow: one plot shown alone in a window of its own.  The plot region is wrapped in a
// new worksheet document (region in a plot paragraph, in a container, in the root section),
// built while undo recording is suspended, and shown by the worksheet window in a frame.
// Replaced entries of the worksheet window:
//   resize         fits the region to the window's output size (the canvas), unless the frame
//                  is minimised, makes that the document size and redraws the whole window;
//   relayoutAll    lays the view out directly, without the "Formatting document" message;
//   showsWorksheet (and its view's) answers false;
//   afterScroll    keeps the region at the window's top-left corner.
// The region stands inside the container's and the paragraph's indents; the view's scroll
// origin is moved by them, so that the region, of exactly the output size, fills the window.
// With "PlotBGColor" other than "default" the window's background is a solid brush of that
// colour; with "default" it keeps the worksheet window's.
//
// The document is always exactly the window's size, so the window shows no scroll bars.
//
// Ownership: the region belongs to the window's document (the window's view owns the
// document); `region` is borrowed and lives as long as the window.

#include <memory>

#include "app/KWorksheetWindow.h"

class DocumentHost;
class GLPlotRegion;

class KPlotWindow : public KWorksheetWindow {
public:
    // Takes the region (owned by the window's document from now on), wraps it in a new
    // document and shows it in the frame (a KMDIFrame from KMDIFrame::create); sets the
    // background and fits the region.  registry, viewOptions, menuBar and contextBar are the
    // worksheet window's; host: the new document's (null: none).
    KPlotWindow(GLPlotRegion* region, KFrameAdaptor* frame, KWindowRegistry* registry, const KViewOptions* viewOptions,
                MenuBarId menuBar, ContextBar contextBar, DocumentHost* host = nullptr);
    ~KPlotWindow() override;

    GLPlotRegion* region() const { return region_; }

    void resize() override;
    void relayoutAll() override;
    void afterScroll() override;

    // The document a region is wrapped in: the region in a plot paragraph, in a container, in
    // a root section, built with undo recording suspended, a document of the host.
    static std::unique_ptr<WorksheetDocument> wrapRegion(GLPlotRegion* region, DocumentHost* host = nullptr);

protected:
    bool showsWorksheet() const override { return false; }

private:
    // Hands the canvas size to the region unless the frame is minimised; false when it did not.
    bool fitRegion();
    // Moves the view's scroll origin so that the region's origin lies at the window's (0, 0).
    void alignRegion();

    GLPlotRegion* region_;
};

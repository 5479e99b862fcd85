// The plot window: wrapping the region, the background and fitting the region to the window
// (rules in KPlotWindow.h).
#include "app/KPlotWindow.h"

#include <algorithm>
#include <new>
#include <string>

#include "app/KFrameAdaptor.h"
#include "document/edit/EditRecord.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/ContainerElement.h"
#include "document/views/WindowView.h"
#include "options/KOptions.h"
#include "plot/plot_types.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

// The container the region's paragraph stands in (the container kind, copied as a whole).
class PlotContainer : public ContainerElement {
public:
    PlotContainer() = default;
    PlotContainer(const PlotContainer& other) = default;
    Element* cloneElement() const override { return new PlotContainer(*this); }
};

}  // namespace

std::unique_ptr<WorksheetDocument> KPlotWindow::wrapRegion(GLPlotRegion* region, DocumentHost* host) {
    Element* section = nullptr;
    {
        RecordingSuspension quiet;
        // The region is an inline element: a plot paragraph lays it out.
        auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_KELVO_PLOT, nullptr);
        if (region) paragraph->insertChild(region, nullptr, kInsertAfter);
        auto* container = new PlotContainer();
        container->insertChild(paragraph, nullptr, kInsertAfter);
        section = new SectionElement();
        section->insertChild(container, nullptr, kInsertAfter);
    }
    // The window is titled after its plot: the plot's title, else "Plot n" (counted over the
    // program's untitled plot windows).  It takes no number of the new worksheets.
    WorksheetHost* worksheets = host ? host->worksheetHost() : nullptr;
    const int untitled = worksheets ? worksheets->untitledCount : 0;
    auto document = std::make_unique<WorksheetDocument>(nullptr, section, host);
    if (worksheets) worksheets->untitledCount = untitled;
    const char* plotTitle = region && region->plot() ? region->plot()->options.title : nullptr;
    static int untitledPlots = 0;
    const std::string title = plotTitle && *plotTitle ? std::string(plotTitle) : "Plot " + std::to_string(++untitledPlots);
    document->setPlainTitle(title.c_str());
    document->setDisplayTitle(title.c_str());
    return document;
}

KPlotWindow::KPlotWindow(GLPlotRegion* region, KFrameAdaptor* frame, KWindowRegistry* registry,
                         const KViewOptions* viewOptions, MenuBarId menuBar, ContextBar contextBar, DocumentHost* host)
    : KWorksheetWindow(frame, wrapRegion(region, host), registry, viewOptions, menuBar, contextBar), region_(region) {
    if (theOptions && !theOptions->plotBackgroundDefault) setBackgroundBrush(Brush(theOptions->plotBackground));
    setScrollBarMode(MODE_NEVER);
    fitRegion();
    relayoutAll();
    const Size c = canvasSize();
    setDocumentSize(c.width, c.height);
}

KPlotWindow::~KPlotWindow() = default;

bool KPlotWindow::fitRegion() {
    if (!region_ || (adaptor && adaptor->isMinimized())) return false;
    const Size c = canvasSize();
    const int width = static_cast<int>(c.width), height = static_cast<int>(c.height);
    region_->setPlotSize(width, height, height);
    return true;
}

void KPlotWindow::relayoutAll() {
    WindowView* v = view();
    if (!v) return;
    const Size c = canvasSize();
    v->geometry().setViewSize(std::max<long>(c.width, 1), std::max<long>(c.height, 1));
    v->relayout();
    alignRegion();
}

void KPlotWindow::afterScroll() {
    KWorksheetWindow::afterScroll();
    alignRegion();
}

void KPlotWindow::alignRegion() {
    WindowView* v = view();
    if (!v || !region_) return;
    v->geometry().setScrollOrigin(0, 0);
    ElementPoint at;
    v->geometry().documentToWindow(absoluteOrigin(*region_), at);
    v->geometry().setScrollOrigin(at.x, at.y);
}

void KPlotWindow::resize() {
    try {
        ErrorGuard guard;
        if (!fitRegion()) return;
        // The layout reports the region's extent, indents included: the document size comes
        // after it.
        relayoutAll();
        const Size c = canvasSize();
        setDocumentSize(c.width, c.height);
        invalidate();
    } catch (const ErrorJump&) {
        reportOutOfMemory("resize");
    } catch (const std::bad_alloc&) {
        reportOutOfMemory("resize");
    }
}

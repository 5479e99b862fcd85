// The sink of the plot devices that make a worksheet element (PlotElements.h).
#include "document/elements/plot/PlotElements.h"

#include "document/elements/plot/InlinePlotElement.h"

PlotElementSize* plotElementSize(Element* element) {
    if (auto* inlinePlot = dynamic_cast<InlinePlotElement*>(element)) return &inlinePlot->plotSize();
    return dynamic_cast<PlotElementSize*>(element);
}

void PlotElementSink::deliver(PlotSink* sink, std::unique_ptr<Element> element) {
    if (auto* elements = dynamic_cast<PlotElementSink*>(sink)) elements->made = std::move(element);
}

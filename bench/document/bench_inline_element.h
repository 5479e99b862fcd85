#pragma once
// The inline plot element the inline plot benchmarks measure: a plot structure text (PLOT or
// PLOT3D) read into a storage area of its own, under an off-screen GUI application named
// `program` and the library started once, with a drawing area of width x height.  Null when the
// text does not read as a plot.

#include <cstdlib>
#include <memory>
#include <string>

#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/plot/PlotData.h"
#include "platform/gui/Application.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"

inline std::unique_ptr<InlinePlotElement> benchInlinePlot(const std::string& text, int dimension, int width, int height,
                                                          const char* program) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::ensureApplication(program);
    static bool started = false;
    if (!started) tovu_start();
    started = true;
    StorageArea* area = storage_new(0, "bench-plot");
    try {
        TovuHandlerGuard guard;
        const char* error = nullptr;
        Dag d = parse_text_full(text.c_str(), &error, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
        PlotRecord* plot = d ? parsePlotStructure(dag_op(d, 2), dimension, area) : nullptr;
        if (!plot) return nullptr;
        auto e = std::make_unique<InlinePlotElement>(plot);
        e->plotSize().setPlotSize(width + 4, height + 4, height + 4);
        return e;
    } catch (const TovuError&) {
        return nullptr;
    }
}

// Fuzz target of the "{PLOTDATA" record reader: arbitrary bytes read as a run of records with
// readPlotData, the plot engine's structure reader behind it.  Checked: no crash, no leak, no
// hang; the handler, error-jump and storage stacks as before; every option of a record read
// within what the plot engine's reader produces; and a record read, written and read again
// gives the same text when written once more.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/elements/plot/PlotData.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "tovu/dag.h"
#include "tovu/errors.h"
#include "tovu/storage.h"
#include "util/errjump.h"

namespace {

const bool started = [] {
    tovu_start();
    return true;
}();

void check(bool ok) {
    if (!ok) std::abort();
}

void checkOptions(const PlotRecord* plot) {
    check(plot->dimension == 2 || plot->dimension == 3);
    const ObjectOptions& o = plot->objectOptions;
    check(o.style >= 0 && o.style <= 7);
    check(o.symbol >= 0 && o.symbol <= 5);
    check(o.lineStyle >= 0 && o.thickness >= 0);
    check(o.gridStyle >= 0 && o.gridStyle <= 2);
    check(!o.colour || (o.colour->kind >= 0 && o.colour->kind <= 9));
    check(plot->options.lightModel >= 0 && plot->options.lightModel <= 6);
    check(plot->options.axesStyle >= 0 && plot->options.axesStyle <= 4);
    check(plot->options.scaling >= 0 && plot->options.scaling <= 2);
    check(plot->options.projection >= 0 && plot->options.projection <= 2);
}

std::string written(const PlotRecord* plot) {
    KWorksheetWriter writer;
    writePlotData(writer, plot, plot->source, plot->dimension);
    return writer.getBuffer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)started;
    storage_reset();
    const int handlers = error_handler_depth();
    const int jumps = errjump_depth();
    const int top = storage_stack_top();
    {
        OwnedArea area(STORAGE_ALIGN8, "fuzz-plotdata");
        OwnedArea again(STORAGE_ALIGN8, "fuzz-plotdata-again");
        KWorksheetReader reader;
        reader.openMemory(reinterpret_cast<const char*>(data), size);
        for (int i = 0; i < 8; ++i) {
            reader.seekRecordStart();
            if (reader.atEnd()) break;
            PlotRecord* plot = readPlotData(reader, area.get());
            if (plot) {
                checkOptions(plot);
                const std::string first = written(plot);
                KWorksheetReader back;
                back.openMemory(first);
                PlotRecord* second = readPlotData(back, again.get());
                check(second != nullptr);
                check(written(second) == first);
            }
            storage_free(area.get());
            storage_free(again.get());
        }
    }
    check(error_handler_depth() == handlers && errjump_depth() == jumps && storage_stack_top() == top);
    storage_reset();
    return 0;
}

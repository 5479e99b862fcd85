// The "{PLOTDATA" record and the rebuilding of plot records (PlotData.h).
#include "document/elements/plot/PlotData.h"

#include <cmath>
#include <string>

#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "plot/plot_read.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "util/errjump.h"

namespace {

// What a rejected plot structure leaves in the error-jump slot (kind 4: plot engine).
ErrorRecord plotStructureRejected{4};

// The expression library's error handler while the plot engine reads: the engine's error
// ("invalid structure", "empty plot", an option error) goes to the innermost error-jump guard
// without a message box; the caller reports the failure by its null result.
[[noreturn]] void raiseStructureError(const char*) { raiseRecord(&plotStructureRejected); }

}  // namespace

StoredPlotOptions storedPlotOptions(const PlotRecord& plot) {
    StoredPlotOptions o;
    o.style = plot.objectOptions.style;
    o.symbol = plot.objectOptions.symbol;
    o.lineStyle = plot.objectOptions.lineStyle;
    o.thickness = plot.objectOptions.thickness;
    o.gridStyle = plot.objectOptions.gridStyle;
    o.colourKind = plot.objectOptions.colour ? plot.objectOptions.colour->kind : 0;
    o.lightModel = plot.options.lightModel;
    o.axesStyle = plot.options.axesStyle;
    o.scaling = plot.options.scaling;
    if (const PlotOrientation* orientation = plot.options.orientation) {
        o.r = orientation->r;
        o.phi = orientation->phi;
        o.theta = orientation->theta;
    }
    o.projection = plot.options.projection;
    return o;
}

namespace {

bool within(int value, int low, int high) { return value >= low && value <= high; }

// The styles the structure reader takes for the dimension: PATCH, PATCHNOGRID, POINT and LINE
// in 2-D, every style (DEFAULT included) in 3-D.
bool styleAccepted(int style, bool twoD) {
    if (!twoD) return within(style, STYLE_DEFAULT, STYLE_CONTOUR);
    return style == STYLE_PATCH || style == STYLE_PATCHNOGRID || style == STYLE_POINT || style == STYLE_LINE;
}

// Puts each stored option that the structure reader could have produced for the plot's
// dimension on the record; any other value keeps what the record holds (the reader's
// default or the structure's own option).  Light models and projections exist only in 3-D.
}  // namespace

void applyStoredPlotOptions(PlotRecord* plot, const StoredPlotOptions& o) {
    const bool twoD = plot->dimension == 2;
    ObjectOptions& object = plot->objectOptions;
    PlotOptions& options = plot->options;
    if (styleAccepted(o.style, twoD)) object.style = o.style;
    if (within(o.symbol, 0, 5)) object.symbol = o.symbol;                 // DEFAULT .. POINT
    if (o.lineStyle >= 1) object.lineStyle = o.lineStyle;                 // a positive integer
    if (o.thickness >= 0) object.thickness = o.thickness;                 // positive, or 0 unset
    if (within(o.gridStyle, 0, 2)) object.gridStyle = o.gridStyle;       // DEFAULT .. RECTANGULAR
    if (object.colour && within(o.colourKind, SHADE_XYZ, SHADE_NONE)) object.colour->kind = o.colourKind;
    if (within(o.lightModel, LIGHT_UNSET, twoD ? LIGHT_UNSET : LIGHT_4)) options.lightModel = o.lightModel;
    if (within(o.axesStyle, AXES_DEFAULT, AXES_NORMAL)) options.axesStyle = o.axesStyle;
    if (within(o.scaling, SCALING_DEFAULT, SCALING_UNCONSTRAINED)) options.scaling = o.scaling;
    if (PlotOrientation* orientation = options.orientation) {
        if (std::isfinite(o.theta)) orientation->theta = o.theta;
        if (std::isfinite(o.phi)) orientation->phi = o.phi;
        if (std::isfinite(o.r)) orientation->r = o.r;
    }
    if (within(o.projection, 0, twoD ? 0 : 2)) options.projection = o.projection;
}

namespace {

void readStoredOptions(KWorksheetReader& reader, StoredPlotOptions& o) {
    reader.readInt(o.style);
    reader.readInt(o.symbol);
    reader.readInt(o.lineStyle);
    reader.readInt(o.thickness);
    reader.readInt(o.gridStyle);
    reader.readInt(o.colourKind);
    reader.readInt(o.lightModel);
    reader.readInt(o.axesStyle);
    reader.readInt(o.scaling);
    reader.readDouble(o.r);
    reader.readDouble(o.phi);
    reader.readDouble(o.theta);
    reader.readInt(o.projection);
}

}  // namespace

void writePlotData(KWorksheetWriter& writer, const PlotRecord* plot, const DagWord* structure, int dimension) {
    writer.writeRaw("{PLOTDATA ");
    writer.writeInt(dimension);
    writer.writeExpression(structure);
    if (!plot) {
        writer.writeInt(0);
    } else {
        const StoredPlotOptions o = storedPlotOptions(*plot);
        writer.writeInt(1);
        writer.writeInt(o.style).writeInt(o.symbol).writeInt(o.lineStyle).writeInt(o.thickness);
        writer.writeInt(o.gridStyle).writeInt(o.colourKind).writeInt(o.lightModel);
        writer.writeInt(o.axesStyle).writeInt(o.scaling);
        writer.writeDouble(o.r).writeDouble(o.phi).writeDouble(o.theta);
        writer.writeInt(o.projection);
    }
    writer.writeRaw("}");
}

PlotRecord* parsePlotStructure(const DagWord* structure, int dimension, StorageArea* area) {
    PlotRecord* plot = nullptr;
    try {
        ErrorGuard guard;
        TovuHandlerGuard handler(raiseStructureError);
        plot = plot_read_structure(structure, dimension, area);
        plot->source = structure;
    } catch (const ErrorJump&) {
        // The engine's errors and a failed allocation alike: nothing half-read survives.
        storage_free(area);
        return nullptr;
    }
    return plot;
}

PlotRecord* readPlotData(KWorksheetReader& reader, StorageArea* area) {
    // Before the "}" of an enclosing record there is no record to read, and reading a token
    // would consume that "}".
    if (reader.atRecordEnd()) return nullptr;
    const long outside = reader.braceDepth();
    int dimension = 0;
    Dag structure = nullptr;
    try {
        ErrorGuard guard;
        std::string name;
        reader.readToken(name);
        if (name != "{PLOTDATA") raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        reader.readInt(dimension);
        // A record written without a plot holds no expression: no plot, and no loading error.
        reader.readOptionalExpression(structure);
    } catch (const ErrorJump&) {
        structure = nullptr;
    }

    PlotRecord* plot = structure ? parsePlotStructure(structure, dimension, area) : nullptr;
    if (plot) {
        try {
            ErrorGuard guard;
            int flag = 0;
            reader.readInt(flag);
            if (flag & 0xFF) {
                StoredPlotOptions stored;
                readStoredOptions(reader, stored);
                applyStoredPlotOptions(plot, stored);
            }
        } catch (const ErrorJump&) {
            // Damaged options: the record read so far is dropped with the area's blocks.
            storage_free(area);
            plot = nullptr;
        }
    }
    if (reader.braceDepth() > outside) reader.skipToDepth(outside);
    return plot;
}

PlotRecord* buildPlotRecord(const PlotRecord* stored, const DagWord* structure, StorageArea* area,
                            StorageArea* expressionArea) {
    if (!stored || !structure) return nullptr;
    PlotRecord* plot = parsePlotStructure(structure, stored->dimension, area);
    if (!plot) return nullptr;
    applyStoredPlotOptions(plot, storedPlotOptions(*stored));
    if (!expressionArea) {
        plot->source = structure;
        return plot;
    }
    plot->source = nullptr;
    if (!stored->source) return plot;
    // The copy's scratch (interned lookups, work lists) goes to a temporary current area that
    // is freed at once; every node of the copy comes from the expression area.
    OwnedArea scratch(0, "tmp");
    StoragePush push(scratch.get());
    try {
        ErrorGuard guard;
        TovuHandlerGuard handler;
        plot->source = dag_copy_deep(stored->source, dag_alloc, expressionArea);
    } catch (const ErrorJump&) {
        plot->source = nullptr;
    } catch (const TovuError&) {
        plot->source = nullptr;
    }
    return plot;
}

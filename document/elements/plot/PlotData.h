#pragma once
// The "{PLOTDATA" record: the stored form of a plot inside a plot region's element record, the
// plot structure as an expression plus the plot options the user changed, and the rebuilding
// of a plot record from a stored one.
//
// Record fields, in order (KWorksheetWriter's field rules):
//
// | # | field                | form                                                         |
// |---|----------------------|--------------------------------------------------------------|
// | 1 | head                 | "{PLOTDATA "                                                 |
// | 2 | dimension            | integer, 2 or 3                                              |
// | 3 | plot structure       | expression (DAG text encoding): the PLOT or PLOT3D arguments |
// | 4 | options follow       | integer: 1 when field 5 follows, else 0 (low byte counts)    |
// | 5 | stored options       | integers style, symbol, line style, thickness, grid style,   |
// |   |                      | colour scheme code, light model, axes style, scaling; reals  |
// |   |                      | the third, second and first projection value (r, phi,       |
// |   |                      | theta); integer projection kind                              |
// | 6 | end                  | "}"                                                          |
//
// Where the stored options go on the plot record: style, symbol, line style, thickness and grid
// style on `objectOptions`; the colour scheme code is the `kind` of `objectOptions.colour`;
// light model, axes style, scaling and the projection kind on `options`; the projection values
// on `options.orientation` (theta first, phi second, r third).
//
// Invariants:
//   1. A stored option is put on a plot record only when the plot structure reader itself
//      could have produced it for the plot's dimension (stored options come from files, and
//      the renderer indexes its tables with them); any other value, and a projection value
//      that is not finite, leaves the reader's default.  What writePlotData writes for a
//      record the reader built always passes, so such a record reads back unchanged.
//   2. The expression library's handler stack and the error-jump stack have the same depth
//      after every call as before, whatever failed.
//   3. A plot structure the reader rejects leaves nothing in the target area: the area's
//      blocks are freed (the area itself stays the caller's).
//
// Ownership: every plot record lives in the target storage area the caller passes and goes
// with it.  The source expression of a record made by parsePlotStructure (and so by
// readPlotData) is the structure given: a record read from a file points into the reader's
// default-area expression, which lives only until the next expression read; buildPlotRecord
// with a storage area makes a copy that lives as long as that area.

#include "plot/plot_types.h"
#include "tovu/dag.h"
#include "tovu/storage.h"

class KWorksheetReader;
class KWorksheetWriter;

// The stored options in the order of the record.
struct StoredPlotOptions {
    int style = 0, symbol = 0, lineStyle = 0, thickness = 0, gridStyle = 0;
    int colourKind = 0, lightModel = 0, axesStyle = 0, scaling = 0;
    double r = 1, phi = 45, theta = 45;
    int projection = 0;
};

// The options of a plot record as the record stores them.
StoredPlotOptions storedPlotOptions(const PlotRecord& plot);
// Puts each option the plot structure reader could have produced for the plot's dimension on
// the record (invariant 1); any other value keeps what the record holds.
void applyStoredPlotOptions(PlotRecord* plot, const StoredPlotOptions& options);

// Writes the record; `plot` null writes the flag 0 and no options.  Output errors raise as
// the writer does.
void writePlotData(KWorksheetWriter& writer, const PlotRecord* plot, const DagWord* structure, int dimension);

// Reads one record into a new plot record in `area`, or null: the record is not a "{PLOTDATA"
// record, its fields are damaged, or the plot engine rejects its structure (the area is then
// freed).  Damaged stored options after a good structure give null too.  The reader is left
// after the record's "}" in every case, so the next record reads.
PlotRecord* readPlotData(KWorksheetReader& reader, StorageArea* area);

// The plot engine's reader over the structure (dimension 2 or 3) into `area`, with the
// structure as the record's source expression; null (and the area's blocks freed) when the
// engine rejects it.
PlotRecord* parsePlotStructure(const DagWord* structure, int dimension, StorageArea* area);

// A new record in `area` from the structure, parsed with the stored record's dimension, with
// the stored record's options.  Its source expression: with `expressionArea`, a deep copy of
// the stored record's source into that area (none when the copy fails or there is none);
// without, the structure given.  Null when `stored` or `structure` is null or the parse fails.
PlotRecord* buildPlotRecord(const PlotRecord* stored, const DagWord* structure, StorageArea* area,
                            StorageArea* expressionArea);

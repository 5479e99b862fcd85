#pragma once
// GL plot regions over plots parsed from their text, for the tests of the program's side of the
// regions (copy, print, HTML, plot windows): the structure lives in a scratch area that is gone
// once the region is made, as a reply's storage is after its statement.

#include <gtest/gtest.h>

#include <memory>

#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/PlotData.h"
#include "tovu/parse_driver.h"

// An animation of three frames of one triangle each.
inline const char* const kThreeFrameAnimation =
    "PLOT3D(ANIMATE([POLYGONS([[0,0,0],[1,0,0],[0,1,1]])], "
    "[POLYGONS([[0,0,0],[1,0,0],[1,1,0.5]])], [POLYGONS([[0,0,1],[1,1,0],[0,1,0]])]));";

inline std::unique_ptr<GLPlotRegion> glPlotRegionOf(const char* text, int dimension) {
    tovu_start();
    OwnedArea scratch(0, "test-reply");
    const DagWord* structure = nullptr;
    {
        StoragePush push(scratch.get());
        Dag call = parse_text(text);
        EXPECT_TRUE(call && dag_type(call) == DAG_FUNCTION) << text;
        structure = call ? dag_op(call, 2) : nullptr;
    }
    auto area = GLPlotRegion::newArea("test-plot");
    PlotRecord* plot = structure ? parsePlotStructure(structure, dimension, area.get()) : nullptr;
    EXPECT_NE(plot, nullptr) << text;
    if (dimension == 2) return std::make_unique<GLPlotRegion2D>(std::move(area), plot);
    return std::make_unique<GLPlotRegion3D>(std::move(area), plot);
}

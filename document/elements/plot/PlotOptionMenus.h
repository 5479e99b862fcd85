#pragma once
// The option menus of the plot elements: which command ids are plot commands, and the option
// groups that translate between menu item ids and the plot record's option values.
//
// isPlotCommand: the ids the worksheet window hands to the element holding the caret (as the
// element command 30) instead of running them itself: the animation commands, the plot option
// items of both menu bars, the colours, the typed view angles (21500), 22500 and the scaling
// toggle (23500).
//
// An option group has an id table whose first id is the group's default, the values those ids
// stand for when read (the first id whose value matches is read; no match reads the default),
// and the values written for the ids (an id not listed writes the group's write default).  The
// colour groups store their selection only; the 3-D projection reads and writes the projection
// kind and parameter (orientation r) together:
//   read   kind 1 gives 17510; otherwise parameter 0.1, 0.5 or 0.9 gives 17520, 17530 or
//          17540, any other parameter 17510;
//   write  17520, 17530, 17540: kind 2 with 0.1, 0.5, 0.9; others kind 1 with 1.0.
// A plot without a shading option (no colour record) reads as 15065.

#include <array>
#include <cstdint>

#include "document/elements/plot/PlotMenuItem.h"
#include "plot/plot_types.h"

bool isPlotCommand(int id);

// The options a group stands for; also the index of the group's selection in a region.
enum PlotOptionField : int {
    FIELD_STYLE, FIELD_SYMBOL, FIELD_LINE_STYLE, FIELD_LINE_WIDTH, FIELD_COLOUR, FIELD_AXES, FIELD_SCALING,
    FIELD_GRID_STYLE, FIELD_SHADING, FIELD_LIGHTING, FIELD_PROJECTION,
    FIELD_COUNT
};

struct PlotOptionGroup {
    PlotOptionField field;
    int popup;      // the pop-up of the menu bar the group's items stand in
    int subPopup;   // the sub-pop-up inside it, or 0
    int count;
    const int* ids;          // count ids, the default first
    const int* readValues;   // count values (none for colour and projection)
    const int* writeIds;     // writeCount ids with their values
    const int* writeValues;
    int writeCount;
    int writeDefault;

    bool contains(int id) const;
    // The id a plot value reads as.
    int idOf(int value) const;
    // The value an id writes.
    int valueOf(int id) const;
};

// The option groups of the 2-D (menu bar 1024) or 3-D (menu bar 1025) plot menus, in the order
// the menus are checked.
const PlotOptionGroup* plotOptionGroups(int dimension, int& count);
// The group of the dimension holding the id, or null.
const PlotOptionGroup* plotOptionGroupOf(int dimension, int id);

// The id the plot's options read as for the group (colour: 21025).
int readPlotOption(const PlotRecord& plot, const PlotOptionGroup& group);
// Writes the id's value into the plot's options (colour: nothing).
void writePlotOption(PlotRecord& plot, const PlotOptionGroup& group, int id);

// An angle in degrees brought into -180..180 as adding or subtracting 360 would, in one step
// (190 gives -170, -540 gives -180, 540 gives 180); a non-finite angle gives `fallback`.
double normalizePlotAngle(double degrees, double fallback);

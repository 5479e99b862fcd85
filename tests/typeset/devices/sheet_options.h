#pragma once
// The layout options a spreadsheet cell's typeset value is made with (preset 4, one level, the
// cell's page values).  Shared by the device tests and the metafile benchmark.

#include "typeset/devices/gdi_device.h"

inline LayoutOptions sheet_options() { return sheet_cell_layout_options(); }

#pragma once
// The LaTeX export of a plot element: the plot as the export's next numbered EPS file beside
// the LaTeX file ("<name>NN.eps", NN at least two digits, through the export's plot device)
// and \kelvoplot{<name>NN.eps} in the text.  Every plot takes a number, also one that fails
// (the next plot's file keeps its own); a failure shows "LaTeX Plot Error:" with the device's
// message (or `missing` for no plot) and writes no macro.

#include "plot/plot_types.h"

struct WalkControl;

void exportPlotToLatex(WalkControl& control, PlotRecord* plot, int dimension, const char* missing);

// The most recent inline plot (PlotElements.h).
#include "document/elements/plot/PlotElements.h"

Element* inlineLastPlot = nullptr;

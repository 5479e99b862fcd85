// The most recent inline plot (PlotElements.h).
#include "document/elements/PlotElements.h"

Element* inlineLastPlot = nullptr;

// The LaTeX export of a plot element (PlotLatexExport.h).
#include "document/elements/plot/PlotLatexExport.h"

#include <cstdio>
#include <string>

#include "document/elements/LatexWalk.h"
#include "plot/plot_device.h"
#include "util/messages.h"

namespace {
// `context` must point to a std::string; a null message becomes empty text, since a string cannot
// be assigned from null.
void keepPlotMessage(void* context, const char* message) { *static_cast<std::string*>(context) = message ? message : ""; }
}  // namespace

void exportPlotToLatex(WalkControl& control, PlotRecord* plot, int dimension, const char* missing) {
    // Going on in this pass as well would number and write the same plot again.
    if (control.pass() == PASS_AFTER) return;
    LatexExportState* state = latexStateOf(control);
    KLatexExportWriter* writer = latexWriterOf(control);
    if (!state || !writer || !state->settings) return;
    const int number = ++state->plotCounter;
    char suffix[32];
    // Plot 3 gives "03.eps" and plot 100 gives "100.eps".
    std::snprintf(suffix, sizeof suffix, "%02d.eps", number);
    const std::size_t slash = state->path.rfind('/');
    // Keeps the slash, so "out/a.tex" gives "out/"; a path without one gives a bare file name.
    const std::string folder = slash == std::string::npos ? std::string() : state->path.substr(0, slash + 1);
    const std::string reference = state->baseName + suffix;
    const std::string file = folder + reference;
    // `missing` must not be null; it stays the text shown unless the callback replaces it.
    std::string message = missing;
    if (!plot || !plot_record_to_output(plot, keepPlotMessage, state->settings, dimension, file.c_str(), &message)) {
        showMessage(("LaTeX Plot Error:\n" + message).c_str());
        return;
    }
    writer->beginMacro("kelvoplot");
    // The reference leaves out the folder, so it holds only while both files stay together.
    writer->writeString(reference);
    writer->endMacro();
}

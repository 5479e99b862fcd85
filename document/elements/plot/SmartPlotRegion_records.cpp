// The smart plot regions' worksheet records: writing (with the copy of one selected curve) and
// the readers of the current and the older records (rules in SmartPlotRegion.h).
#include <memory>

#include "document/elements/math/KAlgeb.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/plot/PlotData.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/ElementKind.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ElementHandlers.h"
#include "util/errjump.h"

namespace {

// The math element value of a copied curve.
constexpr int kCurveMathValue = 20;

}  // namespace

void SmartPlotRegion::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) GLPlotRegion::handleTask(task, control);
}

void SmartPlotRegion::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    const int curve = wizard_.curve;
    if (control.writeMode <= 1 && curve > 0) {
        // A copy with a curve selected carries that curve alone: its expression and a region
        // of it.  A curve whose text does not read is copied as the whole region.
        const KString text = wizard_.curveText(curve);
        const KString group = wizard_.curveGroup(curve);
        KAlgeb expression(KD_PlotWizard::isOneExpression(text) ? text.text() : "");
        if (group.length() > 0 && expression.expression()) {
            MathElement math(expression.expression(), kCurveMathValue);
            math.writeElement(control);
            std::unique_ptr<Element> region(createRegion(group, nullptr));
            if (auto* smart = dynamic_cast<SmartPlotRegion*>(region.get())) {
                // A region not measured yet gives a curve region without a size either.
                if (isSized()) smart->setPlotSize(storedWidth(), storedHeight(), storedExtra());
                smart->writeElement(control);
            }
            return;
        }
    }
    writeRecordHead(*this, control);
    control.writer->writeInt(storedWidth());
    control.writer->writeInt(storedHeight());
    control.writer->writeInt(storedExtra());
    control.writer->writeQuotedString(wizard_.arguments);
    writePlotData(*control.writer, plot(), GLPlotRegion::plotExpression(), dimension());
    writeRecordTail(control);
}

namespace {

int dimensionOf(int kind) { return kind == KIND_SMART_PLOT_2D ? 2 : 3; }

GLPlotRegion::AreaPtr loadedArea(int kind) {
    return GLPlotRegion::newArea(kind == KIND_SMART_PLOT_2D ? "loaded-gl2d-plot" : "loaded-gl3d-plot");
}

// A region of the kind over the argument text and a plot read with it into `area` (null: none).
// A plot without its expression is no plot, nor is one of the other dimension (see the GL
// regions' records): the region then keeps its argument text and asks for its plot again.
std::unique_ptr<SmartPlotRegion> loadedRegion(int kind, const KString& text, GLPlotRegion::AreaPtr area,
                                              PlotRecord* plot) {
    if (!plot || !plot->source || plot->dimension != dimensionOf(kind)) {
        area.reset();
        plot = nullptr;
    }
    if (kind == KIND_SMART_PLOT_2D) return std::make_unique<PlotRegion2D>(text, std::move(area), plot);
    return std::make_unique<PlotRegion3D>(text, std::move(area), plot);
}

// "NEWSMARTPLOT2D" / "NEWSMARTPLOT3D": three sizes, the argument text, the plot data.
bool readSmartPlot(KWorksheetReader& reader, Element*& out, int kind) {
    out = nullptr;
    const long depth = reader.braceDepth();
    std::unique_ptr<SmartPlotRegion> region;
    try {
        ErrorGuard guard;
        int width = 0, height = 0, baseline = 0;
        reader.readInt(width);
        reader.readInt(height);
        reader.readInt(baseline);
        KString text;
        reader.readStringDefault(text);
        // A text that runs to the end of the input is no argument text.
        if (!reader.stringClosed()) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        auto area = loadedArea(kind);
        PlotRecord* plot = readPlotData(reader, area.get());
        region = loadedRegion(kind, text, std::move(area), plot);
        setRecordedPlotSize(*region, width, height, baseline);
    } catch (const ErrorJump&) {
        region.reset();
    }
    reader.skipToDepth(depth - 1);
    out = region.release();
    return true;
}

// "SMARTPLOT2D" / "SMARTPLOT3D" (older records): the argument text and the plot expression.
// The region gets the expression's plot record, as the plot data of the current records gives
// one: a region with an expression and no record would write the plot data without the plot's
// options, and read back it would have them.
bool readOldSmartPlot(KWorksheetReader& reader, Element*& out, int kind) {
    out = nullptr;
    const long depth = reader.braceDepth();
    std::unique_ptr<Element> region;
    try {
        ErrorGuard guard;
        KString text;
        reader.readStringDefault(text);
        if (!reader.stringClosed()) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        Dag expression = nullptr;
        reader.readExpression(expression);
        auto area = loadedArea(kind);
        PlotRecord* plot = expression ? parsePlotStructure(expression, dimensionOf(kind), area.get()) : nullptr;
        region = loadedRegion(kind, text, std::move(area), plot);
    } catch (const ErrorJump&) {
        region.reset();
    }
    reader.skipToDepth(depth - 1);
    out = region.release();
    return true;
}

bool readNew2D(KWorksheetReader& reader, Element*& out, Element*) { return readSmartPlot(reader, out, KIND_SMART_PLOT_2D); }
bool readNew3D(KWorksheetReader& reader, Element*& out, Element*) { return readSmartPlot(reader, out, KIND_SMART_PLOT_3D); }
bool readOld2D(KWorksheetReader& reader, Element*& out, Element*) { return readOldSmartPlot(reader, out, KIND_SMART_PLOT_2D); }
bool readOld3D(KWorksheetReader& reader, Element*& out, Element*) { return readOldSmartPlot(reader, out, KIND_SMART_PLOT_3D); }

}  // namespace

void registerSmartPlotReaders() {
    worksheetTagTable.registerReader("NEWSMARTPLOT2D", readNew2D);
    worksheetTagTable.registerReader("NEWSMARTPLOT3D", readNew3D);
    worksheetTagTable.registerReader("SMARTPLOT2D", readOld2D);
    worksheetTagTable.registerReader("SMARTPLOT3D", readOld3D);
}

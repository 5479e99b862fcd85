// Fuzz target of the plot wizard's argument text: the input is split into an argument text, a
// curve number, an option name and a row of appended regions' texts, and every curve and option
// operation runs over it.  Checked: no crash, no read or write outside the text (the sanitizers),
// positions inside the text, removals that never lengthen it, curve counts that agree with the
// groups, and the appended texts' command refused or sent as one call of its procedure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/plot/KD_PlotWizard.h"
#include "tovu/dag.h"
#include "tovu/storage.h"

namespace {

const bool started = [] {
    tovu_start();
    return true;
}();

// The nine region operations as a headless region: commands are recorded, never run.
class FuzzRegion : public KD_PlotWizard {
public:
    FuzzRegion(const std::string& text, int dimension) : KD_PlotWizard(KString(text.c_str())), dimension_(dimension) {}
    const DagWord* plotExpression() override { return nullptr; }
    void setPlotExpression(const DagWord*) override {}
    PlotRecord* plotRecord() override { return nullptr; }
    void rebuildPlot(const DagWord*) override {}
    void setPlotRecord(PlotRecord*) override {}
    Element* createRegion(const KString&, const DagWord*) override { return nullptr; }
    KD_PlotWizard* wizardOf(Element*) override { return nullptr; }
    void refreshColorMenu() override {}
    int dimension() const override { return dimension_; }
    bool executeCommand(const KString& text) override {
        sent = text.text();
        return true;
    }
    std::string sent;

private:
    int dimension_;
};

// The input's parts, separated by byte 0x01.
std::vector<std::string> parts(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01) out.emplace_back();
        else if (data[i] != 0) out.back().push_back(static_cast<char>(data[i]));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)started;
    if (size > 4096) return 0;
    storage_reset();
    std::vector<std::string> p = parts(data, size);
    const std::string text = p[0];
    const int curve = p.size() > 1 && !p[1].empty() ? static_cast<signed char>(p[1][0]) : 1;
    const std::string option = p.size() > 2 ? p[2] : "color";
    FuzzRegion w(text, curve & 1 ? 2 : 3);
    const int length = w.arguments.length();
    const int count = w.curveCount();
    if (count < 0 || count > length) std::abort();
    for (int n = -1; n <= count + 1; ++n) {
        const KString group = w.curveGroup(n);
        const KString expression = w.curveText(n);
        const bool real = n >= 1 && n <= count;
        if (real != (group.length() >= 2)) std::abort();
        if (real && (*group.charAt(0) != '[' || *group.charAt(group.length() - 1) != ']')) std::abort();
        if (expression.length() > group.length()) std::abort();
        w.selectCurve(n);
    }
    w.curve = curve;
    int first = -1, last = -1;
    if (w.findOption(option.c_str(), first, last) && (first < 0 || last < first || last >= length)) std::abort();
    (void)w.curveColor();
    (void)w.allCurvesColored();
    w.removeOption(option.c_str());
    if (w.arguments.length() > length) std::abort();
    const int before = w.arguments.length();
    w.removeCurve(curve);
    if (w.arguments.length() > before) std::abort();

    // Appended regions: the later parts are other regions' argument texts.
    std::vector<std::unique_ptr<FuzzRegion>> others;
    std::vector<KD_PlotWizard*> row;
    for (std::size_t i = 3; i < p.size() && i < 12; ++i) {
        others.push_back(std::make_unique<FuzzRegion>(p[i], 2));
        row.push_back(others.back().get());
    }
    FuzzRegion target(text, 2);
    if (target.appendPlotsText(row) && target.sent.rfind("APPENDPLOTS(", 0) != 0) std::abort();
    return 0;
}

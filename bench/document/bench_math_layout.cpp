// Typeset results on the screen device beside the character-cell rendering that showed them
// before: 1,000 results (500 polynomials of 100 terms, 500 fractions nested 8 deep) laid out,
// broken at a 600-unit paragraph and drawn through a view of fixed metrics, and the same
// results rendered as two-dimensional character text at 79 columns.  Figures in results per
// second (items_per_second), the two benchmarks side by side.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/tree/ContainerElement.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"
#include "typeset/devices/charcell.h"
#include "typeset/typeset.h"

namespace {

// Even positions in the list are polynomials and odd ones fractions, which gives 500 of each. Both
// benchmarks report iterations times this number as items, so each round has to work through the
// whole list for the rates to be comparable.
constexpr int kResults = 1000;
constexpr int kWidth = 600;

class BenchView : public DocumentView {
public:
    explicit BenchView(Document* d) : DocumentView(d) { geometry().setViewSize(kWidth, 100000); }
    int viewKind() const override { return 3; }
    const FontEntryMetrics* fontMetrics() const override { return &metrics_; }
    int charWidth(int) override { return 7; }
    // A negative length means the text ends at its NUL and is measured with strlen, so "abc" with
    // length -1 is 21 units wide, the same as with length 3.
    int textWidth(const char* text, int length) override {
        return 7 * (length < 0 ? static_cast<int>(std::strlen(text)) : length);
    }
    // Adding the position and first byte to a running sum gives painting a result that can be
    // observed at almost no cost. The length test keeps an empty run from being read.
    void drawText(const ElementPoint& p, const char* text, int length, bool) override {
        drawn += p.x + (length > 0 ? text[0] : 0);
    }
    long drawn = 0;

private:
    FontEntryMetrics metrics_{12, 3, 9, 12, 7, true};
};

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

// The sources of the results: polynomials of 100 terms and nested fractions.
const std::vector<std::string>& sources() {
    // Built on the first call and kept, so both benchmarks work on identical strings. Each
    // benchmark makes that call in its set-up, ahead of the timed loop.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (int r = 0; r < kResults; ++r) {
            std::string s;
            if (r % 2 == 0) {
                // Powers run downwards with a plus before each term but the first. For r = 2 the
                // string starts 102*x^100+101*x^99 and ends with 3*x^1.
                for (int k = 100; k >= 1; --k) s += (k < 100 ? "+" : "") + std::to_string(k + r) + "*x^" + std::to_string(k);
            } else {
                s = "1";
                // Each pass puts the string so far into a new numerator. For r = 1 the first pass
                // gives (1)/(x+1)+1 and the second ((1)/(x+1)+1)/(x+2)+1.
                for (int d = 0; d < 8; ++d) s = "(" + s + ")/(x+" + std::to_string(d + r) + ")+1";
            }
            out.push_back(s + ";");
        }
        return out;
    }();
    return all;
}

void BM_math_layout_screen_device(benchmark::State& state) {
    static const bool started = [] {
        tovu_start();
        return true;
    }();
    (void)started;
    auto* doc = new Document;
    auto* root = new Root;
    doc->setRoot(root);
    auto view = std::make_unique<BenchView>(doc);
    std::vector<MathElement*> elements;
    std::vector<ParagraphElement*> paragraphs;
    {
        OwnedArea parse(0, "bench");
        StoragePush push(parse.get());
        for (const std::string& s : sources()) {
            auto* math = new MathElement(parse_text(s.c_str()), MathElement::kResultStyleIndex);
            auto* p = new ParagraphElement(ParagraphElement::STYLE_KELVO_OUTPUT, nullptr);
            p->insertChild(math, nullptr, 2);
            p->setOutput(true);
            root->insertChild(p, nullptr, 2);
            elements.push_back(math);
            paragraphs.push_back(p);
        }
    }
    doc->setActiveView(view.get(), kWidth, nullptr);
    WalkControl control;
    int lines = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < elements.size(); ++i) {
            elements[i]->handleNotice(ElementNotice::StylesChanged, control);   // a new layout each round
            ElementExtent extent;
            // The paragraph is marked as well as the element, and before measure, so that the line
            // breaking at kWidth belongs to the timed work of every round.
            markNeedsLayout(*paragraphs[i]);
            paragraphs[i]->measure(extent, kWidth);
            // Painting follows measure because the line count passed here comes from the layout of
            // this round.
            elements[i]->mathLayout().paintLines(elements[i]->mathLayout().lineCount(), true, false, false);
            lines += elements[i]->mathLayout().lineCount();
        }
    }
    state.SetItemsProcessed(state.iterations() * kResults);
    // The line total grows over all rounds, so it is divided by rounds times results: 4,500 lines
    // over 3 rounds of 1,000 results would show as 1.5.
    state.counters["typeset_lines_per_result"] = double(lines) / double(state.iterations() * kResults);
    benchmark::DoNotOptimize(view->drawn);
    view.reset();
}
BENCHMARK(BM_math_layout_screen_device)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_math_layout_character_cell(benchmark::State& state) {
    // The area is declared outside the block below, so it outlasts the timed loop that renders the
    // parsed expressions. The push covers the parsing alone.
    OwnedArea parse(0, "bench");
    std::vector<Dag> dags;
    {
        StoragePush push(parse.get());
        for (const std::string& s : sources()) dags.push_back(parse_text(s.c_str()));
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (Dag d : dags) {
            // Options are set up again for every result, so their initialisation is part of the
            // measured time.
            LayoutOptions options;
            layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &options, nullptr);
            int code = 0;
            bytes += render_text_2d_string(d, &options, &code).size();
        }
    }
    state.SetItemsProcessed(state.iterations() * kResults);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_math_layout_character_cell)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

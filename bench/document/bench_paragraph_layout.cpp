// Paragraph layout and hit tests on a view of fixed metrics with inline elements of fixed
// sizes: one paragraph of 100,000 children laid out at three widths, 10,000 paragraphs of 20
// children, and 100,000 hit tests spread over a laid-out document.  Times in ms.

#include <benchmark/benchmark.h>

#include <random>

#include "document/edit/Document.h"
#include "document/elements/text/InlineElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/ElementPosition.h"

namespace {

// Builds synthetic documents from fixed-size pieces and times their layout and point lookups. The
// view answers every text measurement with constants, so no real font is consulted. Sheet owns the
// setup: it fills a document with paragraphs and attaches the view, and its layout() marks
// everything stale before activating the view at a given width. The hit tests need one such layout
// first, because their points are drawn from the resulting document extent.
class BenchView : public DocumentView {
public:
    explicit BenchView(Document* d) : DocumentView(d) {}
    const FontEntryMetrics* fontMetrics() const override { return &metrics_; }
    void textExtent(ExtentRecord& out, const char* text, int length) override {
        out = ExtentRecord{0, 0, 7 * textLength(text, length), 12, 9};
    }
    void stringExtent(ExtentRecord& out, const char* text, int length) override { textExtent(out, text, length); }
    void drawText(const ElementPoint&, const char*, int, bool) override {}

private:
    // A negative length means the text ends at its null character; zero or more is taken as given.
    // "abc" with -1 counts 3, which textExtent turns into a width of 21.
    static int textLength(const char* text, int length) {
        if (length >= 0) return length;
        int n = 0;
        while (text[n]) ++n;
        return n;
    }
    FontEntryMetrics metrics_{12, 3, 9, 12, 7, true};
};

// A picture-like inline element of a fixed size.
class Piece : public InlineElement {
public:
    Piece(int w, int h) : w_(w), h_(h) {}
    Element* cloneElement() const override { return new Piece(*this); }
    int elementKind() const override { return 15; }
    // The size goes both to the caller's record and into the element's own fields. Ascent equals
    // the full height, so nothing hangs below the baseline.
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override {
        out = ExtentRecord{0, 0, w_, h_, h_};
        width = w_, height = h_, ascent = h_;
        flows = false;
        hasLineBreak = false;
    }

private:
    int w_, h_;
};

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

// A document of `paragraphs` paragraphs of `children` pieces of seeded widths 5..60.
struct Sheet {
    Document* doc = new Document;
    Root* root = new Root;
    BenchView* view;

    Sheet(int paragraphs, int children) {
        doc->setRoot(root);
        view = new BenchView(doc);
        // The fixed seed gives the same piece sizes on each run of a build, so timings stay
        // comparable.
        std::mt19937 rng(28);
        std::uniform_int_distribution<int> w(5, 60), h(8, 20);
        for (int p = 0; p < paragraphs; ++p) {
            auto* para = new ParagraphElement(0, nullptr);
            for (int c = 0; c < children; ++c) para->insertChild(new Piece(w(rng), h(rng)), nullptr, kInsertAfter);
            root->insertChild(para, nullptr, kInsertAfter);
        }
    }
    ~Sheet() { delete view; }   // the document goes with its last view
    // The flags are set again on each call, before setActiveView; otherwise a repeat at an
    // unchanged width could find nothing marked for layout.
    void layout(int width) {
        view->geometry().setViewSize(width, 600);
        root->flags |= ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;
        for (int i = 0; i < root->childCount(); ++i) root->childAt(i)->flags |= ELEMENT_NEEDS_LAYOUT;
        doc->setActiveView(view, width, nullptr);
    }
};

void BM_layout_one_paragraph_of_100000(benchmark::State& state) {
    Sheet sheet(1, 100000);
    for (auto _ : state) sheet.layout(static_cast<int>(state.range(0)));
    auto* p = static_cast<ParagraphElement*>(sheet.root->childAt(0));
    // Shows how much breaking the width caused: pieces average 32.5 wide, about 3,250,000 in
    // total, so width 300 needs at least some 10,800 lines and 20000 some 163.
    state.counters["lines"] = p->lineCount();
}
BENCHMARK(BM_layout_one_paragraph_of_100000)->Arg(300)->Arg(1200)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_layout_10000_paragraphs_of_20(benchmark::State& state) {
    Sheet sheet(10000, 20);
    for (auto _ : state) sheet.layout(800);
}
BENCHMARK(BM_layout_10000_paragraphs_of_20)->Unit(benchmark::kMillisecond);

void BM_hit_tests_100000(benchmark::State& state) {
    Sheet sheet(1000, 20);
    sheet.layout(800);
    ElementRect extent = sheet.view->geometry().documentExtent();
    std::mt19937 rng(29);
    // Both bounds are inclusive, and the upper one must not be below the lower, hence at least 1
    // even for an empty extent.
    std::uniform_int_distribution<int> x(0, 800), y(0, std::max(1, extent.height));
    std::vector<ElementPoint> points(100000);
    // Points are made before the timed loop, so one iteration is 100,000 lookups without random
    // number generation.
    for (ElementPoint& p : points) p = {x(rng), y(rng)};
    TextPosition position(sheet.doc);
    for (auto _ : state) {
        for (const ElementPoint& p : points) sheet.doc->positionAtPoint(position, p.x, p.y);
        benchmark::DoNotOptimize(position.rect);
    }
}
BENCHMARK(BM_hit_tests_100000)->Unit(benchmark::kMillisecond);

}  // namespace

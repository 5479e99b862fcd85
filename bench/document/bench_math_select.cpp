// Clicks into a typeset result and the HTML export of results as pictures, on a view of fixed
// metrics.
//   BM_click_through_element: a click at a point of a result of 1,000 terms (laid out in one
//     wide line of a paragraph), as the window makes it: the hit test through the paragraph,
//     the anchor, the element's mouseDown selecting the node and marking the element.
//   BM_find_at_point_alone: typeset_find_at_point at the same points on the same tree.
//   Both in clicks per second (items_per_second), side by side.
//   BM_html_export_100_results: Document::exportHtml of 100 results, each line a GIF image of a
//     fixed pattern (the window's off-screen pictures), in ms per export.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/export/HtmlExporter.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/base/FilePath.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"
#include "typeset/mathedit/selection.h"
#include "typeset/typeset.h"
#include "util/KString.h"

namespace {

constexpr int kTerms = 1000;
// The source of the 1,000-term sum has 9,785 characters before its semicolon, about 68,500 units
// at 7 each, far below this width of 1,048,576.
constexpr int kWide = 1 << 20;   // one line holds the whole result

// Gives text fixed metrics and leads the document's code to the window. The width is a parameter
// because the click benchmarks need one very wide line, while the export uses 600 units.
class BenchView : public DocumentView {
public:
    explicit BenchView(Document* d, int width) : DocumentView(d) { geometry().setViewSize(width, 100000); }
    int viewKind() const override { return 3; }
    const FontEntryMetrics* fontMetrics() const override { return &metrics_; }
    int charWidth(int) override { return 7; }
    int textWidth(const char* text, int length) override {
        return 7 * (length < 0 ? static_cast<int>(std::strlen(text)) : length);
    }
    void drawText(const ElementPoint& p, const char* text, int length, bool) override {
        drawn += p.x + (length > 0 ? text[0] : 0);
    }
    ElementWindow* worksheetWindow() override { return window; }
    ElementWindow* worksheetEditTarget() override { return window; }
    // Not owned, and null until the set-up assigns it: the window takes the view in its
    // constructor, so the view has to exist first and learn of the window afterwards.
    ElementWindow* window = nullptr;
    long drawn = 0;

private:
    FontEntryMetrics metrics_{12, 3, 9, 12, 7, true};
};

// Does nothing on any call, so moving the caret costs no cursor drawing in the click timings.
class QuietCursor : public TextCursor {
public:
    void setSize(int, int) override {}
    void setPos(int, int) override {}
    void show() override {}
    void hide() override {}
};

class Pattern : public HtmlPictureSource {
public:
    Pattern(int w, int h) : w_(w), h_(h) {}
    int pixelWidth() const override { return w_; }
    int pixelHeight() const override { return h_; }
    // Cells of 7 by 12 pixels alternate by the parity of their column plus row. Pixel (0,0) gives
    // 0xFF0000, (7,0) gives 0xFFFFFF, and (7,12) gives 0xFF0000 again.
    std::uint32_t pixelColor(int x, int y) const override { return ((x / 7 + y / 12) & 1) ? 0xFFFFFF : 0xFF0000; }

private:
    int w_, h_;
};

class BenchWindow : public ElementWindow {
public:
    // The caret and the selection receive this window while it is still being built. view_ is
    // declared ahead of them and so is already set if their constructors ask for the view; keep
    // that order.
    BenchWindow(Document* doc, DocumentView* v) : view_(v), caret_(doc, this), selection_(doc, this) {}
    DocumentView* view() override { return view_; }
    TextCursor* createCursor() override { return new QuietCursor; }
    bool isRectVisible(const ElementRect&) override { return true; }
    void scrollIntoView(const ElementRect&) override {}
    void invert(const ElementRect&) override {}
    ViewCaret* caret() override { return &caret_; }
    Selection* selection() override { return &selection_; }
    // Runs the drawing callback so that its cost counts in the export, then returns a pattern of
    // the requested size. The pixels therefore depend on the size alone, not on what was drawn.
    std::unique_ptr<HtmlPictureSource> drawOffscreen(int width, int height, const std::uint32_t*,
                                                     const std::function<void()>& draw) override {
        draw();
        return std::make_unique<Pattern>(width, height);
    }

private:
    DocumentView* view_;
    ViewCaret caret_;
    Selection selection_;
};

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

// Starts the library during static initialisation, before the benchmarks run, since their set-ups
// parse text without starting it themselves.
const bool started = [] {
    tovu_start();
    return true;
}();

// The seed shifts the coefficients and leaves the powers alone: sumOf(3, 5) gives
// 6*x^1+7*x^2+8*x^3; with the semicolon included.
std::string sumOf(int terms, int seed) {
    std::string s;
    for (int k = 1; k <= terms; ++k) s += (k > 1 ? "+" : "") + std::to_string(k + seed) + "*x^" + std::to_string(k);
    return s + ";";
}

// A document with one result of kTerms terms, on a window with a caret.
struct ClickSetup {
    // The order matters: the view comes before the window that points to it, the tree is complete
    // before the view is made active, and the piece rectangle is read last, when the document has
    // its view and width.
    ClickSetup() {
        doc = new Document;
        root = new Root;
        doc->setRoot(root);
        view = std::make_unique<BenchView>(doc, kWide);
        window = std::make_unique<BenchWindow>(doc, view.get());
        view->window = window.get();
        math = new MathElement(parse_text(sumOf(kTerms, 0).c_str()), MathElement::kResultStyleIndex);
        auto* p = new ParagraphElement(0, nullptr);
        p->insertChild(math, nullptr, 2);
        root->insertChild(p, nullptr, 2);
        doc->setActiveView(view.get(), kWide, nullptr);
        piece = math->mathLayout().pieceRect(0);
    }
    // The window goes first because it holds a plain pointer to the view.
    ~ClickSetup() {
        window.reset();
        view.reset();
    }
    // The i-th point: spread over the result's width and height.
    ElementPoint point(long i) const {
        // Different strides for x and y scatter successive clicks, and the modulo keeps them
        // inside the piece. With a piece 50,000 wide and 20 high, i = 1 gives (7919, 11) and i = 7
        // gives (5433, 17). An empty side counts as 1, which avoids a division by zero.
        return {int((i * 7919) % (piece.width > 0 ? piece.width : 1)), int((i * 31) % (piece.height > 0 ? piece.height : 1))};
    }
    Document* doc = nullptr;
    Root* root = nullptr;
    std::unique_ptr<BenchView> view;
    std::unique_ptr<BenchWindow> window;
    MathElement* math = nullptr;
    ElementRect piece{};
};

void BM_click_through_element(benchmark::State& state) {
    (void)started;
    ClickSetup s;
    ViewCaret& caret = *s.window->caret();
    long i = 0;
    for (auto _ : state) {
        ElementPoint p = s.point(i++);
        // The caret is given the point with the piece's origin added, whereas mouseDown below
        // takes the same point relative to the piece.
        caret.moveToPoint(s.piece.x + p.x, s.piece.y + p.y);
        s.math->mouseDown(ElementMouseEvent{p.x, p.y, 1, 1, false, false});
        // Removes the mark the click left, so that each round starts from an unmarked tree. This
        // is part of the time per click.
        clearChildMarks(*s.root);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["result_width"] = s.piece.width;
}
BENCHMARK(BM_click_through_element);

void BM_find_at_point_alone(benchmark::State& state) {
    ClickSetup s;
    TypesetContext* ctx = s.math->mathLayout().typesetContext();
    const TypesetLine* line = typesetLineAt(ctx, 0);
    // Turns an x within the piece into the typeset line's own coordinate. With a line at x = 12
    // and an indent of 4 the shift is 8, so a click at 100 is looked up at 108. Without a line the
    // shift is 0.
    const int shift = line ? line->x - lineIndentOf(ctx, line) : 0;
    long i = 0;
    for (auto _ : state) {
        ElementPoint p = s.point(i++);
        TypesetPath* path = typeset_find_at_point(ctx, nullptr, 0, p.x + shift, p.y, false);
        benchmark::DoNotOptimize(path);
        // Each search returns a path that has to be released with the same context, so the release
        // is timed along with the search.
        typeset_path_free(ctx, path);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_find_at_point_alone);

void BM_html_export_100_results(benchmark::State& state) {
    auto* doc = new Document;
    auto* root = new SectionElement();   // the export names its pages through the sections
    doc->setRoot(root);
    auto view = std::make_unique<BenchView>(doc, 600);
    auto window = std::make_unique<BenchWindow>(doc, view.get());
    view->window = window.get();
    for (int r = 0; r < 100; ++r) {
        // Lengths cycle from 10 to 39 terms: r = 29 gives 39 and r = 30 starts again at 10. Using
        // r as the seed as well keeps results of equal length from being identical.
        auto* math = new MathElement(parse_text(sumOf(10 + r % 30, r).c_str()), MathElement::kResultStyleIndex);
        auto* p = new ParagraphElement(ParagraphElement::STYLE_KELVO_OUTPUT, nullptr);
        p->insertChild(math, nullptr, 2);
        p->setOutput(true);
        root->insertChild(p, nullptr, 2);
    }
    doc->setActiveView(view.get(), 600, nullptr);
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // six X characters.
    char folder[] = "/tmp/kelvo_bench_math_html_XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const FilePath path = FilePath::fromNative(std::string(folder) + "/results.html");
    for (auto _ : state) {
        KString error;
        if (!doc->exportHtml(path, error)) {
            state.SkipWithError(error.text());
            // Leaves only the timed loop, so the folder is still removed and the window and view
            // still released after a failed export.
            break;
        }
    }
    long images = 0;
    // Adds 1 for each .gif file. The walk comes after the timed loop and has to precede the
    // removal of the folder.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) images += e.path().extension() == ".gif";
    state.counters["images"] = double(images);
    std::filesystem::remove_all(folder);
    window.reset();
    view.reset();
}
BENCHMARK(BM_html_export_100_results)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

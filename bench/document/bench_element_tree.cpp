// The element tree at worksheet scale: 100,000 paragraphs (one text run each) in 10,000
// execution groups under one section, laid out against a view with fixed metrics.
//   BM_walk_full                       walk before and after every element; ns per element
//   BM_insert_remove_group_middle      a 10-paragraph group in and out at index 5,000; ms
//   BM_layout_after_one_change         one run grows; the next layout re-measures only the
//                                      flagged path; ms
//   BM_mark_half_selection             marks from a selection over the upper half, then
//                                      cleared; ms
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "document/tree/ContainerElement.h"
#include "document/tree/ElementInputText.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/Selection.h"

namespace {

constexpr int GROUPS = 10000;
constexpr int PARAGRAPHS_PER_GROUP = 10;

class View : public DocumentView {
public:
    View() : DocumentView(nullptr) { geometry().setViewSize(800, 600); }
    void drawText(const ElementPoint&, const char*, int, bool) override {}
};

// Reports every rectangle as visible and ignores scrolling and inverting, so selection code can
// ask its window without a screen behind it.
class Window : public ElementWindow {
public:
    DocumentView* view() override { return &v; }
    TextCursor* createCursor() override { return nullptr; }
    bool isRectVisible(const ElementRect&) override { return true; }
    void scrollIntoView(const ElementRect&) override {}
    void invert(const ElementRect&) override {}
    bool drawsSelectionZones() const override { return false; }
    View v;
};

class Document : public ElementDocument {
public:
    Element* root() override { return rootElement; }
    DocumentView* activeView() override { return &window.v; }
    ElementWindow* activeWindow() override { return &window; }
    bool layoutHeld() const override { return held > 0; }
    void holdLayout() override { ++held; }
    void releaseLayout() override { --held; }
    Element* rootElement = nullptr;
    Window window;
    // A count and not a flag, so holds can nest: layout counts as held until each hold has had its
    // release.
    int held = 0;
};

class Section : public ContainerElement {
public:
    Element* cloneElement() const override { return new Section; }
    int elementKind() const override { return KIND_SECTION; }
};

class Group : public ContainerElement {
public:
    Element* cloneElement() const override { return new Group; }
    int elementKind() const override { return KIND_GROUP; }
};

class Paragraph : public CompositeElement {
public:
    Element* cloneElement() const override { return new Paragraph; }
    int elementKind() const override { return KIND_PARAGRAPH; }
};

// A leaf with fixed metrics, 7 units per character and 12 high. layout, locatePosition and
// markFromSelection each work from these numbers, so a change in one must be made in the others.
class Run : public Element, public ElementInputText {
public:
    explicit Run(int length) : length(length) {}
    Element* cloneElement() const override { return new Run(length); }
    int elementKind() const override { return KIND_TEXT; }
    ElementTraits traits() const override { return {.flowsInline = true}; }
    Element* parent() const override { return parent_; }
    void setParent(Element* p) override { parent_ = p; }
    ElementInputText* inputText() override { return this; }
    int inputTextLength() const override { return length; }
    void layout(ElementExtent& area) override {
        // An empty run still takes the width of one character, 7, while a run of 5 takes 35.
        area = {7 * std::max(1, length), 12};
        flags &= ~3u;
    }
    void locatePosition(TextPosition& p) override {
        ElementPoint o = absoluteOrigin(*this);
        p.rect = {o.x + 7 * p.offset(), o.y, 1, 12};
    }
    int markFromSelection(Selection& s) override {
        ElementPoint o = absoluteOrigin(*this);
        return s.classifyRect({o.x, o.y, 7 * std::max(1, length), 12});
    }
    // Writing it does not flag the run; the writer calls markNeedsLayout afterwards, before the
    // next layout.
    int length;

private:
    Element* parent_ = nullptr;
};

Group* makeGroup(int seed) {
    auto* g = new Group;
    for (int p = 0; p < PARAGRAPHS_PER_GROUP; ++p) {
        auto* para = new Paragraph;
        g->insertChild(para, nullptr, kInsertAfter);
        // Lengths go from 5 to 44 and repeat every 40 steps: seed 7 with p 3 gives 5 + 10 = 15.
        para->insertChild(new Run(5 + (seed + p) % 40), nullptr, kInsertAfter);
    }
    return g;
}

struct BigTree {
    BigTree() {
        root = new Section;
        doc.rootElement = root;
        root->setDocument(&doc);
        // Layout stays held during the 10,000 insertions, then one pass from the root sets the
        // sizes; BM_mark_half_selection reads the root's height.
        doc.holdLayout();
        for (int g = 0; g < GROUPS; ++g) root->insertChild(makeGroup(g), nullptr, kInsertAfter);
        doc.releaseLayout();
        ElementExtent e;
        root->layout(e);
    }
    // This body runs before doc is destroyed, so the root goes while its document still exists.
    ~BigTree() { delete root; }
    Document doc;
    Section* root;
    // One section plus 21 elements per group (itself, 10 paragraphs, 10 runs): 1 + 10,000 * 21 =
    // 210,001.
    static constexpr long ELEMENTS = 1 + GROUPS * (1 + 2L * PARAGRAPHS_PER_GROUP);
};

// Built on the first call and shared by the benchmarks, so what one of them leaves changed in the
// tree is there for the next.
BigTree& tree() {
    static BigTree t;
    return t;
}

void countVisit(Element*, WalkControl& control) { ++*static_cast<long*>(control.context); }

void BM_walk_full(benchmark::State& state) {
    BigTree& t = tree();
    for (auto _ : state) {
        long visits = 0;
        WalkControl r;
        r.flags = WALK_BEFORE | WALK_AFTER;
        r.context = &visits;
        // Both flags are set, so the callback is asked for twice per element, while the counter
        // divides by elements: its time covers the pair of visits.
        t.root->walk(&countVisit, r);
        benchmark::DoNotOptimize(visits);
    }
    // Seconds per element, printed with its SI prefix ("25n" is 25 ns).
    state.counters["time_per_element"] = benchmark::Counter(
        double(BigTree::ELEMENTS) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_walk_full)->Unit(benchmark::kMillisecond);

void BM_insert_remove_group_middle(benchmark::State& state) {
    BigTree& t = tree();
    for (auto _ : state) {
        Group* g = makeGroup(7);
        // The new group goes in before the child at index 5,000 and out again in the same pass, so
        // the tree keeps its 10,000 groups; building it is timed as well.
        t.root->insertChild(g, t.root->childAt(GROUPS / 2), kInsertBefore);
        t.root->destroyChild(g);
    }
}
BENCHMARK(BM_insert_remove_group_middle)->Unit(benchmark::kMillisecond);

void BM_layout_after_one_change(benchmark::State& state) {
    BigTree& t = tree();
    Element* para = t.root->childAt(GROUPS / 2)->childAt(3);
    auto* run = static_cast<Run*>(para->childAt(0));
    int base = run->length;
    int step = 0;
    for (auto _ : state) {
        // The length alternates between base + 30 and base, so each pass has a real change of
        // width to measure.
        run->length = base + (++step % 2) * 30;
        markNeedsLayout(*run);
        ElementExtent e;
        t.root->layout(e);
        benchmark::DoNotOptimize(e.height);
    }
}
BENCHMARK(BM_layout_after_one_change)->Unit(benchmark::kMillisecond);

void BM_mark_half_selection(benchmark::State& state) {
    BigTree& t = tree();
    Selection sel(&t.doc, &t.doc.window);
    int half = t.root->height / 2;
    // The three bands join without a gap: with half at 600, top covers 0 to 12, middle 12 to 588
    // and bottom 588 to 600, where only the first 40 units are selected.
    sel.top = {0, 0, Selection::WIDE, 12};
    sel.middle = {0, 12, Selection::WIDE, half - 24};
    sel.bottom = {0, half - 12, 40, 12};
    for (auto _ : state) {
        markFromSelectionTree(*t.root, sel);
        benchmark::DoNotOptimize(t.root->mark);
        // Clearing is timed with the marking and lets the next pass start from unmarked children.
        clearChildMarks(*t.root);
    }
}
BENCHMARK(BM_mark_half_selection)->Unit(benchmark::kMillisecond);

}  // namespace

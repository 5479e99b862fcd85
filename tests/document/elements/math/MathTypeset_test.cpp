// The screen typesetting device and the math element's typeset layout, on the fake view of
// fixed metrics: metric rows, size levels, glyph nodes, stretchy symbols and their drawing,
// the layout guard, and the element's measuring, placing, line modes and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/math/MathElement.h"
#include "tests/document/RecordingHost.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "typeset/typeset.h"
#include "util/errjump.h"

namespace {

// A view whose fonts differ by key: each font part (the key's character style) may have its
// own height and ascent; the rest is the fixed view's.
class KeyedView : public FixedView {
public:
    using FixedView::FixedView;
    struct Font {
        int height, ascent;
    };
    void selectStyle(const StyleKey& key, bool keep) override {
        key_ = key;
        FixedView::selectStyle(key, keep);
        ++selections;
        if (raiseAfter > 0 && selections >= raiseAfter) raiseError(nullptr);
    }
    const FontEntryMetrics* fontMetrics() const override {
        auto it = fonts.find(key_.charStyle);
        if (it == fonts.end()) return FixedView::fontMetrics();
        metrics_ = FontEntryMetrics{it->second.height, it->second.height - it->second.ascent, it->second.ascent,
                                    it->second.height, kCharWidth, true};
        return &metrics_;
    }
    std::map<int, Font> fonts;
    int selections = 0;
    int raiseAfter = 0;   // raise an error at that many selections (0: never)

private:
    StyleKey key_;
    mutable FontEntryMetrics metrics_;
};

Dag nestedCalls(int depth) {
    Dag d = dag_name("x");
    for (int i = 0; i < depth; ++i) d = dag_new2(DAG_FUNCTION, dag_name("f"), dag_new1(DAG_EXPSEQ, d));
    return d;
}

std::string longSum(int terms) {
    std::string s;
    for (int i = 1; i <= terms; ++i) s += (i > 1 ? "+a" : "a") + std::to_string(i);
    return s + ";";
}

struct HolderFree {
    void operator()(DagHolder* h) const {
        for (TypesetContext* c = h->contexts; c; c = c->nextContext) releaseDeviceState(c, true);
        dag_holder_free(h);
    }
};
using Holder = std::unique_ptr<DagHolder, HolderFree>;

class MathTypesetTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        view = std::make_unique<KeyedView>(doc);
        keyed = static_cast<KeyedView*>(view.get());
        layoutAt(400);
    }
    // A holder of the parsed statement, laid out for a paragraph of the document.
    Holder holderOf(const char* source) { return Holder(dag_holder_read(parse_text(source))); }
    LayoutOptions screenOptions(int width = 400) {
        LayoutOptions o;
        layout_options_init(LAYOUT_PRESET_SCREEN, &o, nullptr);
        o.pageWidth = width;
        o.firstIndent = o.contIndent = 0;
        return o;
    }
    // A user character style of a size in points.
    int sizedStyle(int points) {
        auto s = std::make_unique<CharStyle>(2);
        s->sizeMode = 1;
        s->size = static_cast<std::int16_t>(points);
        return doc->styleSet()->addCharStyle(std::move(s), nextCharStyle++);
    }
    std::vector<std::string> drawnTexts() const {
        std::vector<std::string> out;
        for (const DrawnText& d : view->drawn) out.push_back(d.text);
        return out;
    }
    // The drawn texts in reading order (top to bottom, left to right).
    std::string allDrawn() const {
        std::vector<DrawnText> sorted = view->drawn;
        std::stable_sort(sorted.begin(), sorted.end(), [](const DrawnText& a, const DrawnText& b) {
            return a.y / kFontHeight != b.y / kFontHeight ? a.y < b.y : a.x < b.x;
        });
        std::string s;
        for (const DrawnText& d : sorted) s += d.text;
        return s;
    }

    KeyedView* keyed = nullptr;
    int nextCharStyle = 300;
};

// ---- the device ------------------------------------------------------------------------------

// Each font measures its own ascent and height; the row then shares the largest ascent (each
// font remembering how far it was lowered) and the largest height grown by that lowering.
TEST_F(MathTypesetTest, AMetricRowIsMeasuredAndNormalised) {
    keyed->fonts = {{2, {12, 9}}, {3, {14, 11}}, {4, {10, 8}}, {5, {12, 9}}};
    TypesetContext* ctx = typeset_context_new(&ViewTypesetDevice);
    auto* state = new ViewDeviceState;
    state->view = view.get();
    state->paraStyle = 0;
    state->charStyle = 20;
    ctx->deviceData = state;
    ctx->levelCount = 2;
    ViewMetricRow* row = view_build_metric_row(ctx, 0);
    ASSERT_NE(row, nullptr);
    const int shifts[4] = {2, 0, 3, 2};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(row->keys[f], (StyleKey{std::int16_t(2 + f), 0, 20}));
        EXPECT_EQ(row->shift[f], shifts[f]);
        EXPECT_EQ(row->metrics[f][2], 11) << "one ascent";
        EXPECT_EQ(row->metrics[f][0], 14) << "one height: the tallest after lowering";
        EXPECT_EQ(row->metrics[f][1], 7);
        EXPECT_EQ(row->metrics[f][3], kCharWidth);
        EXPECT_EQ(row->metrics[f][5], 1);
        EXPECT_EQ(row->metrics[f][7], 0);
        EXPECT_EQ(row->metrics[f][10], 1) << "rule thickness at least 1";
    }
    EXPECT_EQ(row->metrics[1][8], -(14 / 3)) << "two levels";
    EXPECT_EQ(row->metrics[1][9], (14 - 11) / 2);
    EXPECT_EQ(row->baseKeyPart, 6);
    ViewMetricRow* level1 = view_build_metric_row(ctx, 1);
    EXPECT_EQ(level1->keys[0].charStyle, 7);
    EXPECT_EQ(level1->keys[3].charStyle, 10);
    EXPECT_EQ(level1->baseKeyPart, 11);
    // The typesetter's metric numbers: 0 and 11 the height, 12 half of metric 4, others 0.
    const TypesetDevice& d = ViewTypesetDevice;
    EXPECT_EQ(d.fontMetric(ctx, 1, 0, 0), 14);
    EXPECT_EQ(d.fontMetric(ctx, 1, 0, 11), 14);
    EXPECT_EQ(d.fontMetric(ctx, 1, 0, 12), kCharWidth / 2);
    EXPECT_EQ(d.fontMetric(ctx, 1, 0, 13), 0);
    EXPECT_EQ(d.fontMetric(ctx, 1, 0, -1), 0);
    releaseDeviceState(ctx, true);
    typeset_context_free(ctx);
}

// On the worksheet window's view at 1:1, a base size below "Use Two Math Fonts Size" (18)
// sets scripts at the base size (one level); 18 points and more use two.
TEST_F(MathTypesetTest, TheSizeLevelsFollowTheBaseSizeOnTheWorksheetView) {
    struct Row {
        const char* name;
        int viewKind, points, zoomNum, zoomDen, levels;
    } rows[] = {
        {"10 points on the worksheet view", 3, 10, 1, 1, 1},
        {"18 points on the worksheet view", 3, 18, 1, 1, 2},
        {"10 points zoomed 2:1", 3, 10, 2, 1, 2},
        {"10 points on another view", 0, 10, 1, 1, 2},
    };
    ParagraphElement* p = paragraph(0, {});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        keyed->kind = r.viewKind;
        view->setZoom(r.zoomNum, r.zoomDen);
        Holder h = holderOf("x^2+1;");
        LayoutOptions o = screenOptions();
        ASSERT_EQ(layoutMath(h.get(), &o, p, sizedStyle(r.points), false), 0);
        ASSERT_NE(screenContextOf(h.get()), nullptr);
        EXPECT_EQ(screenContextOf(h.get())->levelCount, r.levels);
    }
}

TEST_F(MathTypesetTest, SymbolGlyphsAreCachedPerLevelButThePartialSignIsNot) {
    ParagraphElement* p = paragraph(0, {});
    Holder h = holderOf("x;");
    LayoutOptions o = screenOptions();
    ASSERT_EQ(layoutMath(h.get(), &o, p, 20, false), 0);
    TypesetContext* ctx = screenContextOf(h.get());
    const TypesetDevice& d = ViewTypesetDevice;
    EXPECT_NE(d.glyphNode(ctx, 157, 0), d.glyphNode(ctx, 157, 0)) << "157 fresh every time";
    EXPECT_NE(d.glyphNode(ctx, 193, 0), d.glyphNode(ctx, 193, 0)) << "above 192 fresh every time";
    for (int code : {128, 129, 192}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(d.glyphNode(ctx, code, 0), d.glyphNode(ctx, code, 0));
        EXPECT_NE(d.glyphNode(ctx, code, 0), d.glyphNode(ctx, code, 1)) << "one table per level";
    }
    TypesetNode* big = d.glyphNode(ctx, 200, 0);
    EXPECT_EQ(big->width, 1);
    EXPECT_EQ(big->height, 0);
}

TEST_F(MathTypesetTest, SymbolKindAndSizeSymbolPerType) {
    ParagraphElement* p = paragraph(0, {});
    Holder h = holderOf("x;");
    LayoutOptions o = screenOptions();
    ASSERT_EQ(layoutMath(h.get(), &o, p, 20, false), 0);
    TypesetContext* ctx = screenContextOf(h.get());
    const TypesetDevice& d = ViewTypesetDevice;
    const int kOverhang = std::max(kCharWidth / 5, 1);   // metric 5: a fifth of the average width
    // The least height: the heights of the top, middle and bottom parts (not the extension).
    EXPECT_EQ(d.symbolKind(ctx, 194, 0), 2 * kFontHeight);
    EXPECT_EQ(d.symbolKind(ctx, 196, 0), 3 * kFontHeight) << "a brace has a middle part";
    EXPECT_EQ(d.symbolKind(ctx, 205, 0), kFontHeight) << "the large-operator font's height";
    EXPECT_EQ(d.symbolKind(ctx, 201, 0), 0);
    struct Row {
        int type, width, height, ascent;
    } rows[] = {
        {194, kCharWidth + kOverhang, 40, 20},    // delimiter: its widest part and the overhang
        {200, kCharWidth + kOverhang, 40, 20},    // integral
        {199, 2 * kCharWidth + kOverhang, 40, 20},   // square bracket: and a space clear of its content
        {201, 33, 40, 20},            // rule keeps its width
        {202, 33, 40, 20},            // radical keeps its width
        {204, 40, 40, 20},            // slash: as wide as high
        {205, kCharWidth, kFontHeight, kFontHeight / 2},   // summation: the operator font's height
        {207, 1, 40, 20},             // bar: the rule thickness
        {230, 33, 40, 20},            // anything else keeps its width
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        TypesetNode n;
        n.type = r.type;
        n.width = 33;
        d.sizeSymbol(ctx, &n, 0, 40);
        EXPECT_EQ(n.width, r.width);
        EXPECT_EQ(n.height, r.height);
        EXPECT_EQ(n.ascent, r.ascent);
        EXPECT_EQ(n.size, 40);
    }
}

class MathDrawTest : public MathTypesetTest {
protected:
    void SetUp() override {
        MathTypesetTest::SetUp();
        p = paragraph(0, {});
        h = holderOf("x;");
        LayoutOptions o = screenOptions();
        ASSERT_EQ(layoutMath(h.get(), &o, p, 20, false), 0);
        ctx = screenContextOf(h.get());
        st.ctx = ctx;
        view->drawn.clear();
    }
    void symbol(int type, int height, int x = 0, int y = 0) {
        TypesetNode n;
        n.type = type;
        n.height = height;
        n.width = 10;
        ViewTypesetDevice.drawSymbol(&st, &n, x, y, 0);
    }
    // The y of every drawn part, by its character.
    std::map<unsigned char, std::vector<int>> parts() const {
        std::map<unsigned char, std::vector<int>> out;
        for (const DrawnText& t : view->drawn)
            if (t.text.size() == 1) out[static_cast<unsigned char>(t.text[0])].push_back(t.y);
        return out;
    }
    ParagraphElement* p = nullptr;
    Holder h;
    TypesetContext* ctx = nullptr;
    TypesetDrawState st;
};

// Parts 12 high: top at y, bottom at y + height - 12, the extension every 6 between them and
// once more just above the bottom; a brace's middle in the centre.
TEST_F(MathDrawTest, TallDelimitersAreBuiltFromTheSymbolFontsParts) {
    struct Row {
        const char* name;
        int type;
        unsigned char top, middle, extension, bottom;
    } rows[] = {
        {"parenthesis", 194, 0xE6, 0, 0xE7, 0xE8},
        {"brace", 196, 0xEC, 0xED, 0xEF, 0xEE},
        {"integral", 200, 0xF3, 0, 0xF4, 0xF5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        view->drawn.clear();
        symbol(r.type, 60, 5, 100);
        auto got = parts();
        EXPECT_EQ(got[r.top], std::vector<int>{100});
        EXPECT_EQ(got[r.bottom], std::vector<int>{148});
        EXPECT_EQ(got[r.extension], (std::vector<int>{106, 112, 118, 124, 130, 136, 142}));
        if (r.middle) {
            EXPECT_EQ(got[r.middle], std::vector<int>{124});
        }
        // An opening delimiter's parts stand half the overhang room (metric 5, here 1) right of
        // its box's left edge, so that both delimiters of a pair keep the same room outside.
        bool opening = r.type == 194 || r.type == 196;
        for (const DrawnText& t : view->drawn) {
            EXPECT_EQ(t.x, opening ? 6 : 5);
            EXPECT_EQ(t.charStyle, 4) << "the Symbol font of level 0";
        }
    }
}

// A part height of 1 gives a step of 0: without the guard the extension loop never ends.
TEST_F(MathDrawTest, ADelimiterWithPartsOneHighIsDrawnAndReturns) {
    keyed->fonts = {{2, {1, 1}}, {3, {1, 1}}, {4, {1, 1}}, {5, {1, 1}}};
    LayoutOptions o = screenOptions();
    ASSERT_EQ(layoutMath(h.get(), &o, p, 20, false), 0);
    view->drawn.clear();
    symbol(194, 50);
    auto got = parts();
    EXPECT_EQ(got[0xE6], std::vector<int>{0});
    EXPECT_EQ(got[0xE8], std::vector<int>{49});
    EXPECT_TRUE(got[0xE7].empty()) << "no extension below a step of 1";
}

TEST_F(MathDrawTest, RadicalsRulesSlashesAndLargeOperators) {
    TypesetNode radical;
    radical.type = TS_RADICAL;
    radical.size = 50;
    radical.hook = 4;
    radical.height = 20;
    radical.ascent = 10;
    ViewTypesetDevice.drawSymbol(&st, &radical, 0, 0, 0);
    ASSERT_EQ(view->polylines.size(), 1u);
    const std::vector<ElementPoint> expected = {{50, 0}, {8, 0}, {4, 20}, {2, 10}, {0, 12}};
    ASSERT_EQ(view->polylines[0].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(view->polylines[0][i].x, expected[i].x) << i;
        EXPECT_EQ(view->polylines[0][i].y, expected[i].y) << i;
    }
    ASSERT_FALSE(view->pens.empty());
    EXPECT_EQ(view->pens.back().width, 1) << "the rule thickness";
    EXPECT_EQ(view->pens.back().rgb, 0xFF0000) << "the 2D Output colour (blue)";

    view->lines.clear();
    TypesetNode rule;
    rule.type = TS_RULE;
    rule.width = 30;
    ViewTypesetDevice.drawSymbol(&st, &rule, 3, 7, 0);
    TypesetNode slash;
    slash.type = TS_SLASH;
    slash.width = 10;
    slash.height = 20;
    ViewTypesetDevice.drawSymbol(&st, &slash, 0, 0, 0);
    ASSERT_EQ(view->lines.size(), 2u);
    EXPECT_EQ(view->lines[0], (DrawnFrame{{3, 7}, {33, 7}, 0}));
    EXPECT_EQ(view->lines[1], (DrawnFrame{{2, 20}, {8, 0}, 0}));

    view->drawn.clear();
    TypesetNode sum;
    sum.type = TS_SUMSIGN;
    ViewTypesetDevice.drawSymbol(&st, &sum, 0, 0, 0);
    ASSERT_EQ(view->drawn.size(), 1u);
    EXPECT_EQ(view->drawn[0].text, "\xE5");
    EXPECT_EQ(view->drawn[0].charStyle, 6) << "the large-operator font";
}

// A text cut by the line's right edge shows what fits and a backslash at the cut; a text that
// ends within the edge, or with a line feed, shows no backslash.
TEST_F(MathDrawTest, ClippedTextShowsABackslashAtTheCut) {
    struct Row {
        const char* name;
        const char* text;
        int right;
        std::vector<std::string> drawn;
    } rows[] = {
        {"cut after four characters", "abcdefgh", 30, {"abcd", "\\"}},
        {"fits", "abc", 30, {"abc"}},
        {"a final line feed is not drawn", "ab\n", 30, {"ab"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TypesetNode n;
        n.type = TS_TEXT_LEAF;
        n.text = r.text;
        st.leftLimit = 0;
        st.rightLimit = r.right;
        st.pieceConsumed = true;
        view->drawn.clear();
        ViewTypesetDevice.drawTextClipped(&st, &n, 0, 0, 0);
        EXPECT_EQ(drawnTexts(), r.drawn);
        if (r.drawn.size() == 2) {
            EXPECT_EQ(view->drawn[1].x, 4 * kCharWidth);
        }
    }
}

// A context laid out by another device is not reused: a screen context goes in front.
TEST_F(MathTypesetTest, AContextOfAnotherDeviceIsReplaced) {
    ParagraphElement* p = paragraph(0, {});
    Holder h = holderOf("x^2;");
    TypesetContext* other = typeset_context_new(nullptr);
    h->contexts = h->current = other;
    LayoutOptions o = screenOptions();
    ASSERT_EQ(layoutMath(h.get(), &o, p, 20, false), 0);
    ASSERT_NE(h->contexts, other);
    EXPECT_EQ(h->contexts->device, &ViewTypesetDevice);
    EXPECT_EQ(h->current, h->contexts);
    EXPECT_EQ(h->contexts->nextContext, other);
    TypesetContext* first = h->contexts;
    ASSERT_EQ(layoutMath(h.get(), &o, p, 20, false), 0);
    EXPECT_EQ(h->contexts, first) << "a screen context is laid out again";
}

// An error raised while the device measures (inside the run) answers 3, leaves no laid-out
// tree and the error-jump depth as it was; the next layout works again.
TEST_F(MathTypesetTest, AnErrorInsideTheTypesetterAnswers3AndDropsTheTree) {
    ParagraphElement* p = paragraph(0, {});
    Holder h = holderOf("x^2/y;");
    LayoutOptions o = screenOptions();
    ASSERT_EQ(layoutMath(h.get(), &o, p, 20, false), 0);
    ASSERT_NE(screenContextOf(h.get())->lines, nullptr);
    int depth = errjump_depth();
    keyed->selections = 0;
    keyed->raiseAfter = 2;
    EXPECT_EQ(layoutMath(h.get(), &o, p, 20, false), 3);
    EXPECT_EQ(screenContextOf(h.get())->lines, nullptr);
    EXPECT_EQ(errjump_depth(), depth);
    EXPECT_EQ(errorRaised, 0);
    keyed->raiseAfter = 0;
    EXPECT_EQ(layoutMath(h.get(), &o, p, 20, false), 0);
}

// ---- the element ---------------------------------------------------------------------------------

TEST_F(MathTypesetTest, ANullExpressionShowsTheEmptyMathPlaceholder) {
    auto* math = new MathElement(nullptr, MathElement::kResultStyleIndex);
    ParagraphElement* p = paragraph(0, {math});
    layoutAt(400);
    EXPECT_EQ(math->expression(), nullptr);
    EXPECT_TRUE(math->mathLayout().valid());
    view->drawn.clear();
    p->draw(0, 0, ElementRect{0, 0, 400, 300});
    EXPECT_NE(allDrawn().find('?'), std::string::npos) << "the placeholder %?: " << allDrawn();
    EXPECT_GT(math->width, 0);
}

// The failure placeholder stands in for an expression the typesetter refuses; when the
// placeholder fails too the element is "layout failed" and draws nothing.
TEST_F(MathTypesetTest, AnExpressionThatCannotBeLaidOutShowsTheFailurePlaceholder) {
    auto* math = new MathElement(nestedCalls(TYPESET_MAX_DEPTH + 20), MathElement::kResultStyleIndex);
    ASSERT_NE(math->expression(), nullptr) << "copied, but too deep to lay out";
    ParagraphElement* p = paragraph(0, {math});
    layoutAt(400);
    EXPECT_TRUE(math->mathLayout().valid());
    EXPECT_FALSE(math->mathLayout().failed());
    view->drawn.clear();
    p->draw(0, 0, ElementRect{0, 0, 400, 300});
    EXPECT_NE(allDrawn().find("Unable to display expression"), std::string::npos) << allDrawn();

    RecordingHost host;
    host.failurePlaceholder = nestedCalls(TYPESET_MAX_DEPTH + 20);
    doc->setHost(&host);
    auto* twice = new MathElement(nestedCalls(TYPESET_MAX_DEPTH + 20), MathElement::kResultStyleIndex);
    ParagraphElement* q = paragraph(0, {twice});
    layoutAt(400);
    EXPECT_TRUE(twice->mathLayout().failed());
    EXPECT_FALSE(twice->mathLayout().valid());
    view->drawn.clear();
    q->draw(0, 0, ElementRect{0, 0, 400, 300});
    EXPECT_TRUE(view->drawn.empty()) << allDrawn();
    EXPECT_EQ(twice->mathLayout().lineCount(), 0);
}

// Several typeset lines report 2^30 x 2^30 and are placed one piece per paragraph line; the
// first goes on a new paragraph line only when the room left is smaller than its width.
TEST_F(MathTypesetTest, ATwoLineResultIsPlacedLineByLine) {
    struct Row {
        const char* name;
        int before;          // width of the box in front of the result
        bool firstOnNewLine;
    } rows[] = {
        {"room for the first line", 14, false},
        {"too little room", 396, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* math = new MathElement(parse_text(longSum(40).c_str()), MathElement::kResultStyleIndex);
        ParagraphElement* p = paragraph(0, {new Box(r.before, 10), math});
        layoutAt(400);
        ASSERT_GE(math->mathLayout().lineCount(), 2);
        ExtentRecord extent;
        bool flows = false, lineBreak = true;
        math->measure(extent, flows, lineBreak);
        EXPECT_EQ(extent.width, MathLayout::kMultiLineExtent);
        EXPECT_EQ(extent.height, MathLayout::kMultiLineExtent);
        EXPECT_EQ(extent.ascent, 0);
        EXPECT_TRUE(flows);
        EXPECT_FALSE(lineBreak);
        layoutAt(400);
        EXPECT_EQ(math->lineIndex, r.firstOnNewLine ? 1 : 0);
        EXPECT_EQ(p->lineCount(), math->mathLayout().lineCount() + (r.firstOnNewLine ? 1 : 0));
        // Each typeset line is drawn in its own paragraph line, below the previous one.
        view->drawn.clear();
        p->draw(0, 0, ElementRect{0, 0, 400, 100000});
        EXPECT_NE(allDrawn().find("a40"), std::string::npos);
        for (int i = 0; i < math->mathLayout().lineCount(); ++i) {
            ExtentRecord e = math->mathLayout().lineExtent(i);
            EXPECT_GT(e.width, 0) << i;
            EXPECT_LE(e.width, 400) << i;
        }
        root->destroyChild(p);
    }
}

// One line: its width, height and a baseline at the text baseline of its middle row.
TEST_F(MathTypesetTest, AOneLineResultMeasuresItsLine) {
    auto* math = new MathElement(parse_text("x+y;"), MathElement::kResultStyleIndex);
    ParagraphElement* p = paragraph(0, {math});
    layoutAt(400);
    ASSERT_EQ(math->mathLayout().lineCount(), 1);
    EXPECT_EQ(math->width, 5 * kCharWidth) << "x, \" + \" and y";
    EXPECT_EQ(math->height, kFontHeight);
    EXPECT_EQ(math->ascent, kFontAscent) << "axis at half height, plus ascent minus half height";
    ExtentRecord e = math->mathLayout().lineExtent(0);
    EXPECT_EQ(e.width, math->width);
    EXPECT_EQ(math->mathLayout().lineExtent(1).width, 0) << "beyond the count: empty";
    EXPECT_EQ(math->mathLayout().lineExtent(-1).height, 0);
    view->drawn.clear();
    p->draw(0, 0, ElementRect{0, 0, 400, 300});
    EXPECT_EQ(allDrawn(), "x + y");
}

TEST_F(MathTypesetTest, AStackedFractionIsTallerThanALine) {
    auto* math = new MathElement(parse_text("1/3*x^3;"), MathElement::kResultStyleIndex);
    ParagraphElement* p = paragraph(0, {math});
    layoutAt(400);
    ASSERT_EQ(math->mathLayout().lineCount(), 1);
    EXPECT_GT(math->height, 2 * kFontHeight) << "numerator over denominator";
    view->lines.clear();
    view->drawn.clear();
    p->draw(0, 0, ElementRect{0, 0, 400, 300});
    EXPECT_FALSE(view->lines.empty()) << "the fraction's rule";
    std::vector<std::string> texts = drawnTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "3"), texts.end());
}

// In an output paragraph one line stays centred in style 11 with its 20 points given back;
// several lines take style 12 and hang their continuation lines 20 points, a procedure
// listing without the hang.
TEST_F(MathTypesetTest, TheMathResultParagraphTakesItsStyleFromTheLineMode) {
    Dag procedure = dag_new(9, DAG_PROC);
    dag_set_op(procedure, 1, dag_new1(DAG_EXPSEQ, dag_name("x")));
    dag_set_op(procedure, 2, dag_NULL);
    dag_set_op(procedure, 3, dag_NULL);
    dag_set_op(procedure, 4, dag_NULL);
    dag_set_op(procedure, 5, parse_text(longSum(12).c_str()));
    dag_set_op(procedure, 6, dag_NULL);
    dag_set_op(procedure, 7, dag_NULL);
    dag_set_op(procedure, 8, dag_NULL);
    struct Row {
        const char* name;
        Dag expression;
        int style;
        bool hang;
    } rows[] = {
        {"one line", parse_text("x^2+1;"), 11, false},
        {"several lines", parse_text(longSum(60).c_str()), 12, true},
        {"a procedure listing", procedure, 12, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* math = new MathElement(r.expression, MathElement::kResultStyleIndex);
        ParagraphElement* p = paragraph(ParagraphElement::STYLE_KELVO_OUTPUT, {math});
        p->setOutput(true);
        layoutAt(400);
        EXPECT_EQ(p->styleIndex, r.style);
        int code = 0;
        bool hang = false;
        math->mathLayout().lineMode(code, hang);
        EXPECT_EQ(code, r.style);
        EXPECT_EQ(hang, r.hang);
        if (r.style == 11) {
            EXPECT_EQ(p->contentWidth(), 400) << "the 20 points given back";
        } else {
            ASSERT_GE(p->lineCount(), 2);
            EXPECT_EQ(line(p, 1).x - line(p, 0).x, r.hang ? 20 : 0);
        }
        root->destroyChild(p);
    }
    // A centred layout (alignment 2) keeps style 11.
    auto* math = new MathElement(parse_text(longSum(60).c_str()), MathElement::kResultStyleIndex);
    paragraph(0, {math});
    layoutAt(400);
    ASSERT_NE(math->mathLayout().typesetContext(), nullptr);
    math->mathLayout().typesetContext()->lines->alignment = 2;
    int code = 0;
    bool hang = true;
    math->mathLayout().lineMode(code, hang);
    EXPECT_EQ(code, 11);
    EXPECT_FALSE(hang);
}

// A one-shot width breaks the next layout at that width, the one after at the paragraph's.
TEST_F(MathTypesetTest, AOneShotWidthHoldsForOneLayout) {
    auto* math = new MathElement(parse_text(longSum(8).c_str()), MathElement::kResultStyleIndex);
    ParagraphElement* p = paragraph(0, {math});
    layoutAt(400);
    ASSERT_EQ(math->mathLayout().lineCount(), 1);
    math->mathLayout().setLayoutWidth(60);
    int w = 0;
    EXPECT_TRUE(math->mathLayout().layoutWidth(w));
    EXPECT_EQ(w, 60);
    math->handleNotice(ElementNotice::StylesChanged, *std::make_unique<WalkControl>());
    markNeedsLayout(*p);
    layoutAt(400);
    EXPECT_FALSE(math->mathLayout().hasLayoutWidth()) << "used up";
    EXPECT_GT(math->mathLayout().lineCount(), 1);
    for (int i = 0; i < math->mathLayout().lineCount(); ++i) EXPECT_LE(math->mathLayout().lineExtent(i).width, 60) << i;
    math->handleNotice(ElementNotice::StylesChanged, *std::make_unique<WalkControl>());
    markNeedsLayout(*p);
    layoutAt(400);
    EXPECT_EQ(math->mathLayout().lineCount(), 1) << "back at the paragraph's width";
}

// One-shot displayed decimals: the next layout shows floats with that many decimals, the one
// after as they are.
TEST_F(MathTypesetTest, OneShotDisplayedDecimalsHoldForOneLayout) {
    auto* math = new MathElement(parse_text("1.23456+x;"), MathElement::kResultStyleIndex);
    ParagraphElement* p = paragraph(0, {math});
    const auto relayout = [&] {
        math->handleNotice(ElementNotice::StylesChanged, *std::make_unique<WalkControl>());
        markNeedsLayout(*p);
        layoutAt(400);
        view->drawn.clear();
        ExtentRecord piece;
        math->draw(0, 0, ElementRect{}, piece, 0x8000);
        return allDrawn();
    };
    const std::string plain = relayout();
    ASSERT_NE(plain.find("1.23456"), std::string::npos) << plain;
    for (int digits : {2, 0, 7}) {
        math->mathLayout().setDisplayDigits(digits);
        EXPECT_EQ(math->mathLayout().displayDigits(), digits);
        const std::string shown = relayout();
        EXPECT_EQ(math->mathLayout().displayDigits(), -1) << "used up";
        const std::string expected = digits == 2 ? "1.23" : digits == 0 ? "1." : "1.2345600";
        EXPECT_NE(shown.find(expected), std::string::npos) << digits << ": " << shown;
        if (digits == 2) {
            EXPECT_EQ(shown.find("1.234"), std::string::npos) << shown;
        }
        EXPECT_EQ(relayout(), plain) << "the next layout is as before";
    }
    math->mathLayout().setDisplayDigits(3);
    math->mathLayout().setDisplayDigits(-5);
    EXPECT_EQ(math->mathLayout().displayDigits(), -1) << "a negative count clears the setting";
}

// A piece code naming a line the last breaking did not make draws nothing (a piece left from
// an earlier layout), and never reads past the line table.
TEST_F(MathTypesetTest, APieceCodeBeyondTheLinesDrawsNothing) {
    auto* math = new MathElement(parse_text("x+y;"), MathElement::kResultStyleIndex);
    paragraph(0, {math});
    layoutAt(400);
    view->drawn.clear();
    ExtentRecord piece;
    for (int part : {1, 5, 0x7FFF, -2 & 0x7FFF}) math->draw(0, 0, ElementRect{}, piece, part);
    EXPECT_TRUE(view->drawn.empty());
    math->draw(0, 0, ElementRect{}, piece, 0x8000);
    EXPECT_EQ(allDrawn(), "x + y") << "bit 15: line 0";
}

// The visible lines: the union of the pieces, cut at the 1121 limit; drawing them walks only
// the view's visible area, and a print view draws nothing here.
TEST_F(MathTypesetTest, VisibleLinesAndPaintingFollowTheViewsArea) {
    auto* math = new MathElement(parse_text(longSum(200).c_str()), MathElement::kResultStyleIndex);
    ParagraphElement* p = paragraph(0, {math});
    layoutAt(200);
    ASSERT_GT(math->mathLayout().lineCount(), 10);
    ElementRect all, limited;
    int count = 0, limitedCount = 0;
    math->mathLayout().visibleLines(all, false, count);
    EXPECT_EQ(count, math->mathLayout().lineCount());
    EXPECT_GE(all.height, p->lineCount() * kFontHeight);
    math->mathLayout().visibleLines(limited, true, limitedCount);
    EXPECT_LE(limited.y + limited.height, MathLayout::kVisibleLimit);
    EXPECT_LE(limitedCount, count);
    view->geometry().setViewSize(200, 40);
    view->drawn.clear();
    math->mathLayout().paintLines(0, true, false, false);
    EXPECT_FALSE(view->drawn.empty());
    for (const DrawnText& d : view->drawn) EXPECT_LT(d.y, 40 + 3 * kFontHeight) << "only the visible lines";
    view->drawn.clear();
    math->mathLayout().paintLines(2, true, false, false);
    std::set<int> rows;
    for (const DrawnText& d : view->drawn) rows.insert(d.y);
    EXPECT_LE(rows.size(), 2u);
}

}  // namespace

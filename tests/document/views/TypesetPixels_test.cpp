// The screen typesetting device in the real fonts: each expression of a table is laid out for a
// result paragraph of the default style set, on a worksheet-like view at zooms from 50% to 400%, and
// every leaf of the typeset tree (text, glyph, built symbol, rule, radical sign) is drawn alone
// into an off-screen image to find its ink.  Checked for each expression:
//   - every leaf's ink lies inside the box the layout gave it;
//   - no two leaves' ink overlaps, except a radical sign over its own radicand;
//   - an exponent's base line stands above its base's base line by the superscript raise (38%
//     of the base font's height), a built-up exponent at least that, and an exponent is set
//     smaller than its base where there are two size levels;
//   - a tall square bracket's ink stands clear of what it encloses by an eighth of the roman
//     font's height, and every tall delimiter's ink a clear column from the ink beside it;
//   - a radicand keeps below its radical's bar, an integrand clear of its integral sign, and
//     "dx" sits on the integrand's base line;
//   - a broken line's pieces do not overlap each other.
// The whole sheet of expressions is kept as a test artefact (screen_pixels_<zoom>.png in the
// test's working folder; look at it).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/styles/StyleSet.h"
#include "document/tree/ContainerElement.h"
#include "document/views/WindowView.h"
#include "platform/gui/VirtualDevice.h"
#include "tests/typeset/dag_build.h"
#include "typeset/typeset.h"

namespace {

// The worksheet window's view kind: the size levels follow "Use Two Math Fonts Size" there.
class WorksheetLikeView : public WindowView {
public:
    using WindowView::WindowView;
    int viewKind() const override { return kWorksheetViewKind; }
    static constexpr int kWorksheetViewKind = 3;
};

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

struct HolderFree {
    void operator()(DagHolder* h) const {
        for (TypesetContext* c = h->contexts; c; c = c->nextContext) releaseDeviceState(c, true);
        dag_holder_free(h);
    }
};
using Holder = std::unique_ptr<DagHolder, HolderFree>;

// The paragraph and character styles of a kernel result.
constexpr int kResultParagraphStyle = 12;
constexpr int kResultCharStyle = 20;

// Node types the checks look for (the layouts' own codes).
constexpr int kExponential = 60;    // exp(x) as e with a raised exponent
constexpr int kIntegralBox = 55;    // the integral sign with its limits
constexpr int kPower = DAG_POWER;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

Box intersect(const Box& a, const Box& b) {
    int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    int r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    return {l, t, r - l, btm - t};
}

std::string describe(const Box& b) {
    return "(" + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" +
           std::to_string(b.h) + ")";
}

struct Leaf {
    const TypesetNode* node = nullptr;
    std::vector<const TypesetNode*> ancestors;   // root first
    Box box;    // where the layout put it (device pixels)
    Box ink;    // what drawing it alone inked (empty: nothing)
    std::string name() const {
        if (node->text) return std::string("\"") + node->text + "\"";
        return "symbol " + std::to_string(node->type);
    }
    bool inside(const TypesetNode* n) const {
        return std::find(ancestors.begin(), ancestors.end(), n) != ancestors.end();
    }
};

struct Case {
    const char* name;
    std::function<Dag()> build;   // the expression as the kernel hands it over
};

using namespace tb;
Dag x() { return N("x"); }
Dag one() { return I(1); }
Dag plusOne(Dag d) { return Sum({{d, one()}, {one(), one()}}); }
Dag over(Dag n, Dag d) { return Prod({{n, one()}, {d, I(-1)}}); }
Dag from(const char* var, Dag lo, Dag hi) { return Bin(DAG_EQUATION, N(var), Bin(DAG_RANGE, lo, hi)); }

const Case kCases[] = {
    {"fraction a/b", [] { return over(N("a"), N("b")); }},
    {"nested fraction", [] { return over(plusOne(Pow(x(), I(-1))), Sum({{N("y"), one()}, {Pow(plusOne(N("z")), I(-1)), one()}})); }},
    {"power of a power", [] { return Pow(x(), Pow(N("y"), N("z"))); }},
    {"power of a sum", [] { return Pow(plusOne(x()), plusOne(N("n"))); }},
    {"exp(x^2)", [] { return Fn("exp", {Pow(x(), I(2))}); }},
    {"exp(-x^2/2)", [] { return Fn("exp", {Sum({{Pow(x(), I(2)), Q(-1, 2)}})}); }},
    {"sqrt(x^2+1)", [] { return Fn("sqrt", {plusOne(Pow(x(), I(2)))}); }},
    {"(x^2+1)^(1/2) in a product", [] { return Prod({{x(), one()}, {plusOne(Pow(x(), I(2))), Q(1, 2)}}); }},
    {"int(exp(x^2), x)", [] { return Fn("Int", {Fn("exp", {Pow(x(), I(2))}), x()}); }},
    {"integral with limits", [] { return Fn("Int", {Pow(plusOne(Pow(x(), I(2))), I(-1)), from("x", I(0), N("infinity"))}); }},
    {"double integral", [] { return Fn("Int", {Fn("Int", {Prod({{x(), one()}, {N("y"), one()}}), x()}), N("y")}); }},
    {"sum with limits", [] { return Fn("Sum", {Pow(N("k"), I(-2)), from("k", one(), N("n"))}); }},
    {"product with limits", [] { return Fn("Product", {plusOne(N("k")), from("k", one(), N("n"))}); }},
    {"matrix", [] { return Fn("matrix", {List({List({one(), I(2)}), List({I(3), I(4)})})}); }},
    {"matrix of powers", [] { return Fn("matrix", {List({List({Pow(x(), I(2)), N("y")}), List({over(N("a"), N("b")), Pow(N("z"), N("n"))})})}); }},
    {"subscripts", [] { return Sum({{Tref(N("a"), {one()}), one()}, {Pow(Tref(N("b"), {N("i"), N("j")}), I(2)), one()}}); }},
    {"powers of subscripts", [] { return Sum({{Pow(Tref(x(), {N("n")}), I(2)), one()}, {Tref(N("y"), {plusOne(N("k"))}), one()}}); }},
    {"polynomial", [] { return Sum({{Pow(x(), I(3)), I(3)}, {Pow(x(), I(2)), I(2)}, {x(), I(-1)}, {one(), one()}}); }},
    {"sin(x/2)^2+cos(x/2)^2", [] { return Sum({{Pow(Fn("sin", {Sum({{x(), Q(1, 2)}})}), I(2)), one()}, {Pow(Fn("cos", {Sum({{x(), Q(1, 2)}})}), I(2)), one()}}); }},
    {"abs(x^3-1)", [] { return Fn("abs", {Sum({{Pow(x(), I(3)), one()}, {one(), I(-1)}})}); }},
    {"matrix with negative entries", [] { return Fn("matrix", {List({List({one(), I(-2)}), List({I(-3), F(-15, -1)})})}); }},
    {"list of fractions", [] { return List({Q(1, 2), Q(3, 4)}); }},
};

class ScreenPixels : public ::testing::TestWithParam<int> {
protected:
    ScreenPixels() : doc(new Document) {
        doc->styleSet()->buildDefaultStyles();
        view = std::make_unique<WorksheetLikeView>(doc, &device, &cache);
        root = new Root;
        doc->setRoot(root);
        paragraph = new ParagraphElement(kResultParagraphStyle, nullptr);
        root->insertChild(paragraph, nullptr, kInsertAfter);
        device.setOutputSizePixel(Size(kWidth, kHeight));
        device.setBackgroundBrush(Brush(Color(COL_WHITE)));
        view->geometry().setViewSize(kWidth, kHeight);
        view->setZoom(percent(), 100);
        doc->setActiveView(view.get(), kWidth, nullptr);
    }
    ~ScreenPixels() override { view.reset(); }   // the document goes with its last view

    int percent() const { return GetParam(); }
    // A length of the 100% view at this zoom.
    int scaled(int length) const { return length * percent() / 100; }

    // The expression laid out on a page of `width` and broken into lines.
    Holder layout(Dag expression, int width) {
        Holder h(dag_holder_read(expression));
        EXPECT_TRUE(h);
        if (!h) return h;
        LayoutOptions o;
        layout_options_init(LAYOUT_PRESET_SCREEN, &o, nullptr);
        o.pageWidth = width;
        o.firstIndent = o.contIndent = 0;
        EXPECT_EQ(layoutMath(h.get(), &o, paragraph, kResultCharStyle, false), 0);
        TypesetContext* ctx = screenContextOf(h.get());
        EXPECT_NE(ctx, nullptr);
        if (ctx) {
            EXPECT_TRUE(breakLinesFor(ctx, width, width));
        }
        return h;
    }

    // The dark pixels' bounds (the text colour is the result style's blue).
    Box inkOf() {
        device.flushDrawing();
        const QImage* image = device.image();
        Box b;
        int l = kWidth, t = kHeight, r = -1, btm = -1;
        for (int y = 0; y < image->height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            for (int x = 0; x < image->width(); ++x)
                if (qGray(row[x]) < kInkGray) {
                    l = std::min(l, x), r = std::max(r, x);
                    t = std::min(t, y), btm = std::max(btm, y);
                }
        }
        if (r >= 0) b = {l, t, r - l + 1, btm - t + 1};
        return b;
    }

    // Every leaf of the tree under `node` placed at (x, y), drawn alone.
    void collect(TypesetContext* ctx, const TypesetNode* node, int x, int y, std::vector<const TypesetNode*>& path,
                 std::vector<Leaf>& out) {
        if (!node) return;
        bool leaf = typeset_is_text_type(node->type) || typeset_is_glyph_type(node->type);
        if (node->type == G_HIDDEN_CARET) return;   // drawn only where a line break cuts a power
        if (leaf) {
            out.push_back(drawnAlone(ctx, node, x, y, path));
            return;
        }
        path.push_back(node);
        for (int i = 0; i < node->secondCount; ++i) {
            const TypesetChild& c = node->secondArray[i];
            if (!c.node || c.node->type == G_HIDDEN_CARET) continue;
            out.push_back(drawnAlone(ctx, c.node, x + c.x, y + c.y, path));
            // A radical sign is a leaf of width 0 that spans its radicand: its box is its owner's.
            if (c.node->type == TS_RADICAL) out.back().box = {x, y, node->width, node->height};
        }
        for (int i = 0; i < node->firstCount; ++i) {
            const TypesetChild& c = node->firstArray[i];
            collect(ctx, c.node, x + c.x, y + c.y, path, out);
        }
        path.pop_back();
    }

    Leaf drawnAlone(TypesetContext* ctx, const TypesetNode* node, int x, int y,
                    const std::vector<const TypesetNode*>& path) {
        Leaf leaf;
        leaf.node = node;
        leaf.ancestors = path;
        leaf.box = {x, y, node->width, node->height};
        device.erase();
        TypesetDrawState st;
        st.ctx = ctx;
        st.leftLimit = -kWidth;
        st.rightLimit = 4 * kWidth;
        st.pieceConsumed = true;
        if (typeset_is_text_type(node->type))
            ctx->device->drawText(&st, node, x, y, 0);
        else
            ctx->device->drawSymbol(&st, node, x, y, 0);
        leaf.ink = inkOf();
        return leaf;
    }

    std::vector<Leaf> leavesOf(TypesetContext* ctx, int x, int y) {
        std::vector<Leaf> out;
        std::vector<const TypesetNode*> path;
        collect(ctx, ctx->lines->root->node, x, y, path, out);
        return out;
    }

    // A leaf's base line from its ink: the row under the ink's bottom for text without
    // descenders; -1 for anything else.
    static int inkBaseline(const Leaf& l) {
        if (!l.node->text || l.ink.empty() || !*l.node->text) return -1;
        for (const char* c = l.node->text; *c; ++c)
            if (!std::strchr("0123456789acemnorsuvwxzABCDEFHIKLMNRSTUVWXZ", *c)) return -1;
        return l.ink.bottom();
    }
    // The first leaf (in drawing order) under `node` that shows its base line.
    static const Leaf* baselineLeaf(const std::vector<Leaf>& leaves, const TypesetNode* node) {
        for (const Leaf& l : leaves)
            if ((l.node == node || l.inside(node)) && inkBaseline(l) >= 0) return &l;
        return nullptr;
    }

    // The font of a leaf's style and level as the device measures it.
    const FontEntryMetrics* fontOf(TypesetContext* ctx, const TypesetNode* n) {
        auto* state = static_cast<ViewDeviceState*>(ctx->deviceData);
        ViewMetricRow* row = state->rows[node_level(n) > 0 ? 1 : 0];
        if (!row) return nullptr;
        view->selectStyle(row->keys[node_style(n)], false);
        return view->fontMetrics();
    }

    // The line height of the roman font of a size level.
    int romanHeight(TypesetContext* ctx, int level) {
        auto* state = static_cast<ViewDeviceState*>(ctx->deviceData);
        ViewMetricRow* row = state->rows[level > 0 ? 1 : 0];
        if (!row) return 0;
        view->selectStyle(row->keys[STYLE_ROMAN], false);
        return view->fontMetrics()->height;
    }

    // The bounds of the pixels of an image darker than a grey level.
    static Box inkBox(const QImage& image, int gray) {
        int l = image.width(), t = image.height(), r = -1, btm = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < gray) {
                    l = std::min(l, x), r = std::max(r, x);
                    t = std::min(t, y), btm = std::max(btm, y);
                }
        return r < 0 ? Box{} : Box{l, t, r - l + 1, btm - t + 1};
    }

    void keepOnSheet(const char* name, int top) {
        device.flushDrawing();
        QPainter p(&sheet);
        p.drawImage(QPoint(kLabelWidth, top), device.image()->copy(0, 0, kWidth, scaled(kRowHeight)));
        p.setPen(Qt::black);
        p.drawText(QRect(4, top, kLabelWidth - 8, 40), Qt::AlignLeft | Qt::TextWordWrap, name);
    }

    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 900;
    static constexpr int kInkGray = 150;
    // Faint ink counts where a thin bar of a small size is looked for.
    static constexpr int kFaintInkGray = 230;
    // How far a channel of an anti-aliased pixel may stray from the mix of white and the text
    // colour that its strongest channel gives.
    static constexpr int kColourTolerance = 48;
    // The character style a math element's text takes its colour from.
    static constexpr int kMathCharStyle = 2;
    static constexpr int kLabelWidth = 170;
    static constexpr int kRowHeight = 90;
    static constexpr int kMargin = 20;
    // A superscript's base line stands this many percent of its base font's height above the
    // base's base line (about four tenths of the font's size).
    static constexpr int kRaisePercent = 38;

    Document* doc;
    VirtualDevice device;
    FontCache cache;
    std::unique_ptr<WorksheetLikeView> view;
    Root* root = nullptr;
    ParagraphElement* paragraph = nullptr;
    QImage sheet;
};

TEST_P(ScreenPixels, GlyphsKeepToTheirBoxesAndClearOfEachOther) {
    const int tolerance = 1;
    sheet = QImage(kLabelWidth + kWidth, int(std::size(kCases)) * scaled(kRowHeight), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    int row = 0;
    for (const Case& c : kCases) {
         SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(percent()) + "%");
        Holder h = layout(c.build(), kWidth);
        TypesetContext* ctx = h ? screenContextOf(h.get()) : nullptr;
        ASSERT_TRUE(ctx && ctx->lines && ctx->lines->count == 1) << "one line on a wide page";
        std::vector<Leaf> leaves = leavesOf(ctx, kMargin, kMargin);
        // Inside its box.
        for (const Leaf& l : leaves) {
            if (l.ink.empty()) continue;
            // An italic letter's tail may reach left of where it starts (y, j): a sixth of its
            // height.
            int slant = l.node->text && node_style(l.node) == STYLE_ITALIC ? l.node->height / 6 : 0;
            Box room{l.box.x - tolerance - slant, l.box.y - tolerance, l.box.w + 2 * tolerance + slant,
                     l.box.h + 2 * tolerance};
            Box in = intersect(l.ink, room);
            EXPECT_TRUE(in.x == l.ink.x && in.y == l.ink.y && in.w == l.ink.w && in.h == l.ink.h)
                << l.name() << " inks " << describe(l.ink) << " outside its box " << describe(l.box);
        }
        // Clear of each other.
        for (std::size_t i = 0; i < leaves.size(); ++i)
            for (std::size_t j = i + 1; j < leaves.size(); ++j) {
                const Leaf& a = leaves[i];
                const Leaf& b = leaves[j];
                if (a.ink.empty() || b.ink.empty()) continue;
                auto covers = [](const Leaf& sign, const Leaf& other) {
                    return sign.node->type == TS_RADICAL && !sign.ancestors.empty() &&
                           other.inside(sign.ancestors.back());
                };
                if (covers(a, b) || covers(b, a)) continue;
                EXPECT_TRUE(intersect(a.ink, b.ink).empty())
                    << a.name() << " " << describe(a.ink) << " overlaps " << b.name() << " " << describe(b.ink);
            }
        // Tall square brackets: their ink stands clear of what they enclose by an eighth of the
        // roman font's height (a clear column at the least).
        for (const Leaf& b : leaves) {
            bool left = b.node->type == G_SLBRACK;
            if ((!left && b.node->type != G_SRBRACK) || b.ink.empty() || b.ancestors.empty()) continue;
            int need = std::max(romanHeight(ctx, node_level(b.node)) / 8, 1);
            for (const Leaf& o : leaves) {
                if (!o.inside(b.ancestors.back()) || o.ink.empty() || o.node->type == G_SLBRACK ||
                    o.node->type == G_SRBRACK)
                    continue;
                int gap = left ? o.ink.x - b.ink.right() : b.ink.x - o.ink.right();
                EXPECT_GE(gap, need) << o.name() << " " << describe(o.ink) << " clear of the bracket "
                                     << describe(b.ink);
            }
        }
        // Tall delimiters: a clear column between their ink and any ink beside them.
        for (const Leaf& b : leaves) {
            if (b.node->type < G_SLPAREN || b.node->type > G_SRBRACK || b.ink.empty()) continue;
            for (const Leaf& o : leaves) {
                bool level = o.ink.bottom() > b.ink.y && o.ink.y < b.ink.bottom();
                if (&o == &b || o.ink.empty() || !level) continue;
                int gap = o.ink.x >= b.ink.right() ? o.ink.x - b.ink.right() : b.ink.x - o.ink.right();
                EXPECT_GE(gap, 1) << o.name() << " " << describe(o.ink) << " beside the delimiter " << b.name()
                                  << " " << describe(b.ink);
            }
        }
        // Exponents: raised by the base font's superscript raise, smaller than their base.
        for (const Leaf& l : leaves)
            for (const TypesetNode* n : l.ancestors) {
                if ((n->type != kPower && n->type != kExponential) || n->firstCount < 2) continue;
                const TypesetNode* base = n->firstArray[0].node;
                const TypesetNode* script = n->firstArray[1].node;
                if (l.node != base && !(l.inside(script) && &l == baselineLeaf(leaves, script))) continue;
                if (l.node != base || !base->text) continue;
                const Leaf* s = baselineLeaf(leaves, script);
                if (!s || inkBaseline(l) < 0) continue;
                const FontEntryMetrics* bm = fontOf(ctx, base);
                int raise = bm->height * kRaisePercent / 100;
                int measured = inkBaseline(l) - inkBaseline(*s);
                int slack = 1 + percent() / 200;
                if (s->node == script) {
                    EXPECT_NEAR(measured, raise, slack) << "exponent " << s->name() << " over " << l.name();
                } else {
                    // A built-up exponent (a fraction, a bracketed power) stands higher still.
                    EXPECT_GE(measured, raise - slack) << "exponent " << s->name() << " over " << l.name();
                }
                if (node_level(base) < ctx->levelCount - 1) {
                    EXPECT_LT(s->node->height, l.node->height) << "the exponent " << s->name() << " is set smaller";
                }
            }
        // Radicals: the radicand's ink, exponents included, stays below the sign's bar with a
        // clear row between.
        for (const Leaf& r : leaves) {
            if (r.node->type != TS_RADICAL || r.ink.empty() || r.ancestors.empty()) continue;
            for (const Leaf& o : leaves)
                if (&o != &r && o.inside(r.ancestors.back()) && !o.ink.empty()) {
                    EXPECT_GT(o.ink.y, r.ink.y + std::max(ctx->device->fontMetric(ctx, STYLE_ROMAN, 0, 10), 1))
                        << o.name() << " clear of the radical's bar";
                }
        }
        // Integrals: the integrand right of the sign, "d" on the integrand's base line.
        for (const Leaf& l : leaves) {
            if (l.node->type != 200 || l.ancestors.size() < 2) continue;
            const TypesetNode* box = l.ancestors.back();
            if (box->type != kIntegralBox) continue;
            const TypesetNode* call = l.ancestors[l.ancestors.size() - 2];
            const TypesetNode* integrand = call->firstArray[1].node;
            for (const Leaf& o : leaves)
                if (o.inside(integrand) && !o.ink.empty()) {
                    EXPECT_GT(o.ink.x, l.ink.right()) << o.name() << " clear of the integral sign";
                }
            const Leaf* d = nullptr;
            for (const Leaf& o : leaves)
                if (o.node->text && std::strcmp(o.node->text, "d") == 0 && !o.ancestors.empty() &&
                    o.ancestors.back() == call)
                    d = &o;
            const Leaf* first = baselineLeaf(leaves, integrand);
            if (d && first && first->node->type != 0) {
                const TypesetNode* firstParent = first->ancestors.back();
                bool onBaseLine = firstParent == integrand || firstParent->type != kPower;
                if (onBaseLine) {
                    EXPECT_NEAR(d->ink.bottom(), inkBaseline(*first), 1) << "d on the base line";
                }
            }
        }
        device.erase();
        drawLine(ctx, 0, kMargin, kMargin);
        keepOnSheet(c.name, row++ * scaled(kRowHeight));
    }
    sheet.save(QString("screen_pixels_%1.png").arg(percent()));
}

// Every glyph of a result takes the result's colour: the whole line drawn, each pixel is a mix
// of the white background and the colour of the result style (inert operators, whose signs
// carry a mark of their own, included).
TEST_P(ScreenPixels, EveryGlyphTakesTheResultsColour) {
    const StyleColor c = doc->styleSet()->effectiveCharStyle(kMathCharStyle, kResultParagraphStyle, kResultCharStyle).color;
    const int want[3] = {c.red, c.green, c.blue};
    // The channel that tells most how much of the colour a pixel holds.
    int strongest = 0;
    for (int k = 1; k < 3; ++k)
        if (std::abs(255 - want[k]) > std::abs(255 - want[strongest])) strongest = k;
    ASSERT_GT(std::abs(255 - want[strongest]), 100) << "the result colour stands out from white";
    for (const Case& cs : kCases) {
        SCOPED_TRACE(std::string(cs.name) + " at " + std::to_string(percent()) + "%");
        Holder h = layout(cs.build(), kWidth);
        TypesetContext* ctx = h ? screenContextOf(h.get()) : nullptr;
        ASSERT_TRUE(ctx && ctx->lines && ctx->lines->count == 1);
        device.erase();
        drawLine(ctx, 0, kMargin, kMargin);
        device.flushDrawing();
        const QImage* image = device.image();
        int wrong = 0, inked = 0;
        QPoint first;
        for (int y = 0; y < image->height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            for (int x = 0; x < image->width(); ++x) {
                const int got[3] = {qRed(row[x]), qGreen(row[x]), qBlue(row[x])};
                double share = double(255 - got[strongest]) / double(255 - want[strongest]);
                if (share < 0.15) continue;   // background, or too faint an edge to tell
                ++inked;
                bool mix = true;
                for (int k = 0; k < 3; ++k)
                    mix = mix && std::abs(got[k] - (255 - share * (255 - want[k]))) <= kColourTolerance;
                if (!mix && wrong++ == 0) first = QPoint(x, y);
            }
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(wrong, 0) << "pixels not in the result's colour, the first at " << first.x() << "," << first.y();
    }
}

// Numbers show their minus signs as the minus glyph of the operators (the Symbol font's minus),
// not as the text font's hyphen: where the minus glyph alone inks, a number's leaf drawn at the
// same place inks the same (the column beside the digit that follows left out).
TEST_P(ScreenPixels, NumbersShowTheMinusSign) {
    int numbers = 0;
    for (const Case& cs : kCases) {
        SCOPED_TRACE(std::string(cs.name) + " at " + std::to_string(percent()) + "%");
        Holder h = layout(cs.build(), kWidth);
        TypesetContext* ctx = h ? screenContextOf(h.get()) : nullptr;
        ASSERT_TRUE(ctx && ctx->lines && ctx->lines->count == 1);
        for (const Leaf& l : leavesOf(ctx, kMargin, kMargin)) {
            const int t = l.node->type;
            if (!l.node->text || l.node->text[0] != '-' || (t != DAG_INTNEG && t != DAG_FLOAT)) continue;
            ++numbers;
            TypesetDrawState st;
            st.ctx = ctx;
            st.leftLimit = -kWidth;
            st.rightLimit = 4 * kWidth;
            st.pieceConsumed = true;
            // The minus glyph alone at the leaf's size, then the leaf at the same place.
            device.erase();
            TypesetNode* minus = ctx->device->glyphNode(ctx, G_LEADMINUS, node_level(l.node));
            ctx->device->drawSymbol(&st, minus, kMargin, kMargin, 0);
            device.flushDrawing();
            const QImage glyph = device.image()->copy();
            const Box bar = inkBox(glyph, kFaintInkGray);
            ASSERT_FALSE(bar.empty());
            device.erase();
            ctx->device->drawText(&st, l.node, kMargin, kMargin, 0);
            device.flushDrawing();
            const QImage* leaf = device.image();
            int differing = 0;
            for (int y = bar.y; y < bar.bottom(); ++y)
                for (int x = bar.x; x < bar.right() - 1; ++x)
                    differing += std::abs(qGray(glyph.pixel(x, y)) - qGray(leaf->pixel(x, y))) > kColourTolerance;
            EXPECT_EQ(differing, 0) << l.name() << ": its sign is not the minus glyph " << describe(bar);
        }
    }
    EXPECT_GT(numbers, 0) << "the table holds negative numbers";
}

// A long sum broken on a narrow page: each line's ink stays in its own band.
TEST_P(ScreenPixels, BrokenLinesKeepApart) {
    const int terms = 24;
    Dag sum = dag_new(2 * terms + 1, DAG_SUM);
    for (int i = 1; i <= terms; ++i) {
        dag_set_op(sum, std::size_t(2 * i - 1), Pow(Tref(x(), {I(i)}), I(i)));
        dag_set_op(sum, std::size_t(2 * i), one());
    }
    int width = scaled(260);
    Holder h = layout(sum, width);
    TypesetContext* ctx = screenContextOf(h.get());
    ASSERT_TRUE(ctx && ctx->lines);
    ASSERT_GT(ctx->lines->count, 1);
    int y = kMargin;
    Box previous;
    for (int n = 0; n < ctx->lines->count; ++n) {
        SCOPED_TRACE("line " + std::to_string(n));
        const TypesetLine* line = typesetLineAt(ctx, n);
        device.erase();
        drawLine(ctx, n, kMargin, y);
        Box ink = inkOf();
        ASSERT_FALSE(ink.empty());
        EXPECT_LE(ink.right(), kMargin + width + 1);
        if (!previous.empty()) {
            EXPECT_GT(ink.y, previous.bottom()) << "below the line before";
        }
        previous = ink;
        y += line->height + ctx->lineGap;
    }
}

// Zooms in percent, from the smallest to the largest the window offers.
INSTANTIATE_TEST_SUITE_P(Zooms, ScreenPixels, ::testing::Values(50, 100, 150, 200, 300, 400),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace

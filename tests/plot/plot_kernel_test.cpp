// The kernel's plot procedures as the worksheet meets them: statements evaluated by the real
// kernel library in process (KL_Direct) and behind kernsrv (KL_PipeServer), each PLOT and
// PLOT3D reply checked as a DAG and read with the plot engine's structure reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(KL_HAVE_REAL_KERNEL) && defined(KL_HAVE_KERNSRV)

#include "tests/plot/plot_kernel_replies.h"

namespace {

using namespace plot_kernel;

// Runs a test against the link named by its parameter. The two kernels are static and shared by
// the tests of a suite, so what one statement assigns is still assigned for the next: a test must
// not leave a value in names such as x or t that others plot over. The derived fixtures use the
// same two pointers.
class PlotKernelTest : public ::testing::TestWithParam<KLVia> {
protected:
    // gtest calls this after the last test of a suite, for the derived suites too. The kernels end
    // here and not at program exit, and the next suite finds null pointers and starts with fresh
    // kernels.
    static void TearDownTestSuite() {
        direct.reset();
        server.reset();
    }
    Kernel& kernel() {
        // A reference to the static pointer, so that the kernel made on the next line stays for
        // later tests. A link no test asks for is not started.
        auto& k = GetParam() == KLVia::Direct ? direct : server;
        if (!k) k = std::make_unique<Kernel>(GetParam());
        return *k;
    }
    // The replies come back as a copy, and their shared area keeps the plot record alive. A second
    // run therefore does not disturb the replies of the first, which the tests that compare two
    // plots rely on.
    std::vector<Reply> run(const std::string& text, bool interruptOnPrint = false) {
        return kernel().run(text, interruptOnPrint);
    }
    static std::unique_ptr<Kernel> direct, server;
};
std::unique_ptr<Kernel> PlotKernelTest::direct, PlotKernelTest::server;


// ---- curves ---------------------------------------------------------------------------------------

TEST_P(PlotKernelTest, SineCurveLiesOnSineFromStartToEndAndIsNoResult) {
    auto replies = run("plot(sin(x), x = 0 .. 2*Pi);");
    // r points into replies, so the vector has to stay in scope for as long as r and the record
    // behind it are read.
    const Reply* r = plot_of(replies, "plot");
    ASSERT_NE(r, nullptr);
    // The curve, then the axis labels: the name of the range and none for y.
    ASSERT_EQ(r->elements.size(), 2u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with" here
    // and in the tests below.
    EXPECT_EQ(r->elements[0].rfind("CURVES(HF[", 0), 0u) << r->elements[0];
    EXPECT_EQ(r->elements[1], "AXESLABELS(\"x\",\"\")");
    ASSERT_EQ(r->plot->frameCount, 1);
    auto objects = objects_of(r->plot->first);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0]->kind, PLOT_CURVES);
    auto v = vertices_of(objects[0]);
    ASSERT_GE(v.size(), 50u);
    for (const PlotVertex& p : v) {
        // A null vertex arrives as NaN. It is refused first because a sine has no gaps, and it
        // ends the test before the distance is computed from it.
        ASSERT_FALSE(std::isnan(p.x));
        EXPECT_NEAR(p.y, std::sin(p.x), 1e-9) << "at x = " << p.x;
    }
    EXPECT_EQ(v.front().x, 0.0);
    EXPECT_NEAR(v.back().x, 2 * M_PI, 1e-12);
    // Strictly rising x rules out a repeated sample and a refinement point inserted in the wrong
    // place.
    for (std::size_t i = 1; i < v.size(); ++i) EXPECT_GT(v[i].x, v[i - 1].x);
}

TEST_P(PlotKernelTest, PoleLeavesAGapAndNoError) {
    auto replies = run("plot(1/x, x = -1 .. 1);");
    const Reply* r = plot_of(replies, "plot");
    ASSERT_NE(r, nullptr);
    auto v = vertices_of(objects_of(r->plot->first)[0]);
    // No two defined vertices that follow each other lie on both sides of the pole.
    bool gap = false;
    for (std::size_t i = 1; i < v.size(); ++i) {
        // A null vertex has NaN for x as well, and the NaN tests come first, so a pair with a gap
        // on either side counts as neither left nor right and passes.
        bool left = !std::isnan(v[i - 1].y) && v[i - 1].x < 0, right = !std::isnan(v[i].y) && v[i].x > 0;
        EXPECT_FALSE(left && right) << "joined across the pole at " << v[i - 1].x << " and " << v[i].x;
        if (std::isnan(v[i].y)) gap = true;
    }
    EXPECT_TRUE(gap);
    for (const PlotVertex& p : v) {
        if (std::isnan(p.y)) continue;
        // The tolerance is relative because the values grow towards the pole: at x = 0.001 the
        // value is 1000 and may be off by 1e-6, at x = 1 by 1e-9.
        EXPECT_NEAR(p.y, 1 / p.x, 1e-9 * std::fabs(1 / p.x));
    }
}

// Below 0 the root is imaginary, and ln(x) has the real part ln|x| beside an imaginary one. The
// second statement thus shows that a complex value becomes a gap and is not drawn by its real
// part.
TEST_P(PlotKernelTest, NonRealPartIsUndefined) {
    for (const char* statement : {"plot(sqrt(x), x = -1 .. 1);", "plot(ln(x)+sqrt(x), x = -1 .. 1);"}) {
        auto replies = run(statement);
        const Reply* r = plot_of(replies, statement);
        ASSERT_NE(r, nullptr);
        auto v = vertices_of(objects_of(r->plot->first)[0]);
        int defined = 0;
        for (const PlotVertex& p : v) {
            if (std::isnan(p.y)) continue;
            EXPECT_GE(p.x, 0.0) << statement;
            ++defined;
        }
        // Without this count a curve made of nothing but gaps would pass, since the loop skips
        // undefined vertices.
        EXPECT_GT(defined, 20) << statement;
    }
}

TEST_P(PlotKernelTest, ListGivesOneCurveEachInDistinctColoursRedFirst) {
    auto replies = run("plot([sin(x), cos(x)], x = 0 .. 1);");
    const Reply* r = plot_of(replies, "plot");
    ASSERT_NE(r, nullptr);
    auto objects = objects_of(r->plot->first);
    ASSERT_EQ(objects.size(), 2u);
    const PlotColour* c[2];
    for (int i = 0; i < 2; ++i) {
        c[i] = objects[std::size_t(i)]->options.colour;
        ASSERT_NE(c[i], nullptr);
        EXPECT_EQ(c[i]->kind, SHADE_RGB);
        double x = vertices_of(objects[std::size_t(i)]).back().x;
        double y = vertices_of(objects[std::size_t(i)]).back().y;
        // The last vertex tells which curve is which: at x = 1 the sine is 0.841 and the cosine
        // 0.540, so curves in the wrong order fail.
        EXPECT_NEAR(y, i == 0 ? std::sin(x) : std::cos(x), 1e-9);
    }
    // Exact comparison is meant: the components of red are whole numbers. The vectors copy three
    // values, which the RGB kind checked above provides for.
    EXPECT_EQ(std::vector<double>(c[0]->values, c[0]->values + 3), (std::vector<double>{1, 0, 0}));
    EXPECT_NE(std::vector<double>(c[0]->values, c[0]->values + 3), std::vector<double>(c[1]->values, c[1]->values + 3));
}

// Curves of the other forms, each checked against what it should pass through.
struct FormCase {
    const char* name;
    const char* statement;
    int curves;
    std::function<double(double)> y;   // y of a vertex from its x (not used when null)
    std::function<bool(const PlotVertex&)> onCurve;
};

// A suite of its own over the same kernels. TEST_P tests of the base class are not repeated for
// it, and it needs its own instantiation at the end of the file.
class PlotFormTest : public PlotKernelTest {};

TEST_P(PlotFormTest, EachFormGivesItsCurves) {
    // The rows differ in how the x values come about: a default range of -10 .. 10 for a single
    // free name or a constant, a parameter that is not x itself, points taken as given, and a bare
    // range for a procedure. A row without onCurve is checked for its number of curves and for
    // having vertices.
    const FormCase cases[] = {
        {"no_range_one_name", "plot(t^2);", 1, nullptr,
         [](const PlotVertex& p) { return std::fabs(p.y - p.x * p.x) < 1e-9 && p.x >= -10 && p.x <= 10; }},
        {"constant_over_x", "plot(3);", 1, nullptr, [](const PlotVertex& p) { return p.y == 3 && p.x >= -10; }},
        {"parametric_circle", "plot([cos(t), sin(t), t = 0 .. 2*Pi]);", 1, nullptr,
         [](const PlotVertex& p) { return std::fabs(p.x * p.x + p.y * p.y - 1) < 1e-9; }},
        {"points", "plot([[0, 1], [2, 3], [4, 5]]);", 1, nullptr,
         [](const PlotVertex& p) { return p.y == p.x + 1; }},
        {"procedure", "plot(proc(u) if u < 0 then -u else u fi end, -1 .. 1);", 1, nullptr,
         [](const PlotVertex& p) { return std::fabs(p.y - std::fabs(p.x)) < 1e-12; }},
        {"set_of_two", "plot({x, 2*x}, x = 0 .. 1);", 2, nullptr, nullptr},
    };
    for (const FormCase& c : cases) {
        auto replies = run(c.statement);
        // plot_of derives the expected stream from the statement's text: PLOT3D if it contains
        // "3d", otherwise PLOT. That is why the whole statement can be passed here, while other
        // tests pass just the name of the procedure.
        const Reply* r = plot_of(replies, c.statement);
        ASSERT_NE(r, nullptr) << c.name;
        auto objects = objects_of(r->plot->first);
        ASSERT_EQ(int(objects.size()), c.curves) << c.name;
        for (const PlotObject* o : objects) {
            auto v = vertices_of(o);
            ASSERT_FALSE(v.empty()) << c.name;
            if (!c.onCurve) continue;
            for (const PlotVertex& p : v) EXPECT_TRUE(c.onCurve(p)) << c.name << " at " << p.x << ", " << p.y;
        }
    }
}

// An integral the kernel keeps unevaluated is computed by the interpreter at every point; its
// variable of integration is bound, not a free name of the plot.
TEST_P(PlotKernelTest, CallLeftUnevaluatedIsEvaluatedPointByPoint) {
    auto replies = run("plot(int(exp(-t^2), t = 0 .. x), x = 0 .. 1, numpoints = 5);");
    const Reply* r = plot_of(replies, "plot");
    ASSERT_NE(r, nullptr);
    auto v = vertices_of(objects_of(r->plot->first)[0]);
    // At least five and not exactly five, because numpoints is where sampling starts and
    // refinement may add vertices.
    ASSERT_GE(v.size(), 5u);
    // The integral of exp(-t^2) from 0 to x is sqrt(Pi)/2 * erf(x); at x = 1 that is 0.8862 *
    // 0.8427 = 0.7468.
    for (const PlotVertex& p : v) EXPECT_NEAR(p.y, std::sqrt(M_PI) / 2 * std::erf(p.x), 1e-8) << "at " << p.x;
}

// The compiled form and the interpreter agree on every point: the same expression plotted
// directly (compiled) and inside a procedure (the interpreter at each point) gives the same
// vertices and the same gaps.
TEST_P(PlotKernelTest, CompiledAndInterpretedSamplesAgree) {
    // Several of these leave the reals on part of -2 .. 2: sqrt and ln below 0, arcsin beyond 1 in
    // size, arccosh below 1. Others have poles there, as 1/x and tan(x) do. So the two ways are
    // compared in their gaps as well as in their values.
    const char* expressions[] = {
        "sqrt(x)", "ln(x)", "1/x", "x^(1/3)", "arcsin(x)", "tan(x)", "exp(x)*cos(3*x)",
        "abs(x)^(-2)", "x^2 - 2*x + Pi", "arctan(x, 1)", "sinh(x)/cosh(x)", "arccosh(x)",
    };
    for (const char* e : expressions) {
        std::string direct = std::string("plot(") + e + ", x = -2 .. 2, numpoints = 21);";
        // The parameter of the procedure takes the place of the range's name, so the range is
        // given bare. The interval and numpoints must equal those of the direct form, or the
        // vertices could not be compared by index.
        std::string viaProc = std::string("plot(proc(x) ") + e + " end, -2 .. 2, numpoints = 21);";
        auto a = run(direct), b = run(viaProc);
        const Reply* ra = plot_of(a, direct);
        const Reply* rb = plot_of(b, viaProc);
        // plot_of has already recorded the failure, so the remaining expressions can still be
        // tried.
        if (!ra || !rb) continue;
        auto va = vertices_of(objects_of(ra->plot->first)[0]), vb = vertices_of(objects_of(rb->plot->first)[0]);
        // Equal sizes are needed before vertices are paired by index. They also show that
        // refinement took the same number of points in both forms.
        ASSERT_EQ(va.size(), vb.size()) << e;
        for (std::size_t i = 0; i < va.size(); ++i) {
            // The gaps are compared before the values, because NaN fails any EXPECT_NEAR even
            // where both sides are undefined.
            ASSERT_EQ(std::isnan(va[i].y), std::isnan(vb[i].y)) << e << " at " << va[i].x << " / " << vb[i].x;
            if (std::isnan(va[i].y)) continue;
            EXPECT_NEAR(va[i].x, vb[i].x, 1e-12) << e;
            // The bound is about 1e-9 for small values and grows with large ones: at y = 1000 it
            // is about 1e-6.
            EXPECT_NEAR(va[i].y, vb[i].y, 1e-9 * (1 + std::fabs(va[i].y))) << e << " at " << va[i].x;
        }
    }
}

// How far a polyline strays from its function, in pixels of a plot of `width` x `height` over
// the vertices' extents: between each two defined neighbours the function is evaluated at
// eight points and compared with the chord.  Points with |x| below `skipNear0` are left out.
struct Stray {
    double pixels = 0;
    // The x of the worst point, for the failure message; it stays 0 when nothing strays.
    double at = 0;
};
// Needs an extent in y, from two defined vertices of different height or from a view, because the
// scale divides by it. Gaps are passed over, so a curve that is broken too often is not noticed
// here; the callers check breaks and extent themselves.
Stray stray_of(const PlotRecord* plot, const std::vector<PlotVertex>& v, const std::function<double(double)>& f,
               double height, double skipNear0 = 0) {
    double ylo = INFINITY, yhi = -INFINITY;
    for (const PlotVertex& p : v) {
        if (std::isnan(p.y)) continue;
        ylo = std::min(ylo, p.y), yhi = std::max(yhi, p.y);
    }
    // What the plot shows: the y extent of its view when it has one.
    if (const ViewBox* view = plot->options.view; view && view->set[1]) ylo = view->lo[1], yhi = view->hi[1];
    // Pixels per unit of y. A sine spans -1 .. 1, so at a height of 400 one unit is 200 pixels,
    // and half a pixel is 0.0025 in y.
    const double sy = height / (yhi - ylo);
    // Both the function and the chord are cut to the shown extent. Near a pole both may lie far
    // above the view; they then clamp to the same edge and count as no distance, since nothing of
    // it is seen.
    auto shown = [&](double y) { return std::clamp(y, ylo, yhi); };
    Stray worst;
    for (std::size_t i = 1; i < v.size(); ++i) {
        const PlotVertex &a = v[i - 1], &b = v[i];
        // No line is drawn to or from an undefined vertex, so there is no chord to measure.
        if (std::isnan(a.y) || std::isnan(b.y)) continue;
        // Seven inner points, at 1/8 to 7/8 of the way. The ends are the vertices themselves,
        // where the chord has no distance from the sampled value.
        for (int k = 1; k < 8; ++k) {
            const double t = k / 8.0, x = a.x + (b.x - a.x) * t;
            if (std::fabs(x) < skipNear0) continue;
            // The distance is measured straight up or down, which is never less than the distance
            // at right angles to the chord, so steep parts are judged more strictly.
            const double chord = a.y + (b.y - a.y) * t, d = std::fabs(shown(f(x)) - shown(chord)) * sy;
            if (d > worst.pixels) worst = {d, x};
        }
    }
    return worst;
}

// At the size a plot is shown by default (some 400 pixels tall) a curve is drawn within half a
// pixel of its function: the refinement adds points where it bends (a sine's peaks, sin(1/x)
// towards 0), breaks it at poles instead of joining the branches, and a curve broken at a pole
// is shown over the y extent it typically has (its values at a pole run to 1e16); a smooth
// curve keeps the whole extent.
TEST_P(PlotKernelTest, CurvesLookRightAtTheDefaultSize) {
    constexpr double kHeight = 400, kMostPixels = 0.5;
    const struct {
        const char* statement;
        std::function<double(double)> f;
        // At 0.03 the argument 1/x is about 33 and half a wave of sin(1/x) is just Pi * 0.03^2 =
        // 0.0028 wide; nearer to 0 the waves soon become narrower than any sampling can follow.
        double skipNear0;   // |x| below it left out (sin(1/x) has no limit at 0)
        bool poles;         // tan: broken at each pole, and a view of its typical extent
    } rows[] = {
        {"plot(sin(x), x = 0 .. 2*Pi);", [](double x) { return std::sin(x); }, 0, false},
        {"plot(sin(1/x), x = -1 .. 1);", [](double x) { return std::sin(1 / x); }, 0.03, false},
        {"plot(tan(x), x = -Pi .. Pi);", [](double x) { return std::tan(x); }, 0, true},
        {"plot(tan(x));", [](double x) { return std::tan(x); }, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        auto replies = run(row.statement);
        const Reply* r = plot_of(replies, row.statement);
        if (!r) continue;
        auto v = vertices_of(objects_of(r->plot->first)[0]);
        const Stray stray = stray_of(r->plot, v, row.f, kHeight, row.skipNear0);
        EXPECT_LE(stray.pixels, kMostPixels) << "at x = " << stray.at;
        const ViewBox* view = r->plot->options.view;
        if (!row.poles) {
            // A smooth curve must carry no y range in its view, so the plot shows its whole
            // extent. A view that sets other axes is allowed.
            EXPECT_TRUE(view == nullptr || !view->set[1]);
            // The peaks are reached: the curve's extent is the function's to a ten-thousandth.
            double ylo = INFINITY, yhi = -INFINITY;
            for (const PlotVertex& p : v)
                if (!std::isnan(p.y)) ylo = std::min(ylo, p.y), yhi = std::max(yhi, p.y);
            EXPECT_GT(yhi, 0.9999);
            EXPECT_LT(ylo, -0.9999);
            continue;
        }
        // Checked before the bounds are read: lo and hi of an axis mean something where its set
        // flag is on.
        ASSERT_TRUE(view && view->set[1]) << "no view of the typical extent";
        EXPECT_FALSE(view->set[0]);
        // The window is loose on purpose of the check: it must reach past -2 and 2 so that the
        // branches can be seen, yet stay within 100, far below the values beside a pole.
        EXPECT_TRUE(view->lo[1] < -2 && view->lo[1] > -100) << view->lo[1];
        EXPECT_TRUE(view->hi[1] > 2 && view->hi[1] < 100) << view->hi[1];
        const PlotVertex* last = nullptr;
        for (const PlotVertex& p : v) {
            if (std::isnan(p.y)) {
                // A gap ends the branch. Without this reset the fall from the top of one branch to
                // the bottom of the next would be reported although no line joins them.
                last = nullptr;
                continue;
            }
            // tan rises on each branch: a line that falls joins two branches across a pole.
            if (last) {
                EXPECT_GE(p.y, last->y) << "joined across a pole at " << last->x << " .. " << p.x;
            }
            last = &p;
        }
    }
}

// ---- options ------------------------------------------------------------------------------------

struct OptionCase {
    const char* name;
    const char* statement;
    const char* element;   // expected among the elements; "!X" means no element starting with X
    // Runs after the element check. An ASSERT inside such a function leaves just that function, so
    // the test goes on with the next row.
    std::function<void(const PlotRecord*)> check;
};

// An expected element must match a whole element, while an absent one is given by its beginning:
// "!THICKNESS" fails on THICKNESS(2) and on THICKNESS with any other argument.
void expect_element(const Reply& r, const std::string& e, const char* name) {
    if (e[0] == '!') {
        for (const std::string& s : r.elements) EXPECT_NE(s.rfind(e.substr(1), 0), 0u) << name << ": " << s;
        return;
    }
    bool found = false;
    for (const std::string& s : r.elements) found = found || s == e;
    std::string all;
    // Cut to 60 characters each, to keep the message readable when an element's text is long.
    for (const std::string& s : r.elements) all += s.substr(0, 60) + " | ";
    EXPECT_TRUE(found) << name << ": " << e << " not in " << all;
}

// The colour set for the whole plot, kept apart from the options of the single objects. It is null
// when the statement set none.
const PlotColour* top_colour(const PlotRecord* p) { return p->objectOptions.colour; }
std::vector<double> values(const PlotColour* c) {
    // A missing colour gives an empty vector, so a comparison with the expected values fails
    // instead of reading through null.
    return c ? std::vector<double>(c->values, c->values + c->count) : std::vector<double>{};
}

// Each row follows one option through both stages: the element the kernel writes and the field the
// reader fills from it. The two need not share the option's word, as boxed becomes AXESSTYLE(BOX),
// wireframe becomes STYLE(LINE) and shading becomes a COLOUR element. Mixed case in the rows shows
// that names and values are taken in either case.
const OptionCase optionCases[] = {
    {"title", "plot(x, x = 0 .. 1, title = \"Sine\");", "TITLE(\"Sine\")",
     [](const PlotRecord* p) { EXPECT_STREQ(p->options.title, "Sine"); }},
    {"red", "plot(x, x = 0 .. 1, color = red);", "COLOUR(RGB,1,0,0)",
     [](const PlotRecord* p) {
         ASSERT_NE(top_colour(p), nullptr);
         EXPECT_EQ(top_colour(p)->kind, SHADE_RGB);
         EXPECT_EQ(values(top_colour(p)), (std::vector<double>{1, 0, 0}));
         EXPECT_EQ(p->first->first->options.colour, nullptr);   // the curve takes the plot's
     }},
    {"colour_list_any_case", "plot(x, x = 0 .. 1, COLOUR = [0, 0.5, 1]);", "COLOUR(RGB,0,0.5,1)",
     [](const PlotRecord* p) { EXPECT_EQ(values(top_colour(p)), (std::vector<double>{0, 0.5, 1})); }},
    {"boxed", "plot(x, x = 0 .. 1, axes = boxed);", "AXESSTYLE(BOX)",
     [](const PlotRecord* p) { EXPECT_EQ(p->options.axesStyle, AXES_BOX); }},
    {"none_axes", "plot(x, x = 0 .. 1, axes = NONE);", "AXESSTYLE(NONE)",
     [](const PlotRecord* p) { EXPECT_EQ(p->options.axesStyle, AXES_NONE); }},
    {"constrained", "plot(x, x = 0 .. 1, scaling = CONSTRAINED);", "SCALING(CONSTRAINED)",
     [](const PlotRecord* p) { EXPECT_EQ(p->options.scaling, SCALING_CONSTRAINED); }},
    {"point_style", "plot(x, x = 0 .. 1, style = point);", "STYLE(POINT)",
     [](const PlotRecord* p) { EXPECT_EQ(p->objectOptions.style, STYLE_POINT); }},
    {"wireframe", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, style = wireframe);", "STYLE(LINE)",
     [](const PlotRecord* p) { EXPECT_EQ(p->objectOptions.style, STYLE_LINE); }},
    {"hidden", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, style = hidden);", "STYLE(HIDDEN)",
     [](const PlotRecord* p) { EXPECT_EQ(p->objectOptions.style, STYLE_HIDDEN); }},
    {"symbol", "plot(x, x = 0 .. 1, symbol = box);", "SYMBOL(BOX)",
     [](const PlotRecord* p) { EXPECT_EQ(p->objectOptions.symbol, 3); }},
    {"linestyle", "plot(x, x = 0 .. 1, linestyle = 3);", "LINESTYLE(3)",
     [](const PlotRecord* p) { EXPECT_EQ(p->objectOptions.lineStyle, 3); }},
    {"thickness_zero", "plot(x, x = 0 .. 1, thickness = 0);", "!THICKNESS",
     [](const PlotRecord* p) { EXPECT_EQ(p->objectOptions.thickness, 0); }},
    {"thickness_two", "plot(x, x = 0 .. 1, thickness = 2);", "THICKNESS(2)",
     [](const PlotRecord* p) { EXPECT_EQ(p->objectOptions.thickness, 2); }},
    {"view", "plot(x, x = 0 .. 1, view = [0 .. 1, DEFAULT]);", "VIEW(0..1,DEFAULT)",
     [](const PlotRecord* p) {
         ASSERT_NE(p->options.view, nullptr);
         EXPECT_EQ(p->options.view->lo[0], 0.0);
         EXPECT_EQ(p->options.view->hi[0], 1.0);
         EXPECT_EQ(p->options.view->set[0], 1);
         // DEFAULT leaves an axis unset: its flag stays 0, and its bounds are not compared.
         EXPECT_EQ(p->options.view->set[1], 0);
     }},
    {"zhue", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, shading = zhue);", "COLOUR(ZHUE)",
     [](const PlotRecord* p) { EXPECT_EQ(top_colour(p)->kind, SHADE_ZHUE); }},
    {"greyscale", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, shading = ZGREYSCALE);", "COLOUR(ZGREYSCALE)",
     [](const PlotRecord* p) { EXPECT_EQ(top_colour(p)->kind, SHADE_ZGREY); }},
    {"triangular", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, gridstyle = triangular);", "GRIDSTYLE(TRIANGULAR)",
     [](const PlotRecord* p) { EXPECT_EQ(p->objectOptions.gridStyle, 1); }},
    {"light2", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, lightmodel = light2);", "LIGHTMODEL(LIGHT_2)",
     [](const PlotRecord* p) { EXPECT_EQ(p->options.lightModel, LIGHT_2); }},
    {"projection_09", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, projection = 0.9);", "PROJECTION(45,45,0.9)",
     [](const PlotRecord* p) { EXPECT_EQ(p->options.projection, 2); }},
    {"projection_1", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, projection = 1);", "PROJECTION(45,45,1)",
     [](const PlotRecord* p) { EXPECT_EQ(p->options.projection, 1); }},
    {"orientation", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, orientation = [30, 60]);", "PROJECTION(30,60,1)",
     [](const PlotRecord* p) {
         // Angles and projection share one element, so giving one fills in the other: an
         // orientation alone is written with projection 1, a projection alone with the angles 45,
         // 45.
         ASSERT_NE(p->options.orientation, nullptr);
         EXPECT_EQ(p->options.orientation->theta, 30.0);
         EXPECT_EQ(p->options.orientation->phi, 60.0);
     }},
    {"labels_of_the_range", "plot(sin(t), t = 0 .. 1);", "AXESLABELS(\"t\",\"\")",
     [](const PlotRecord* p) {
         ASSERT_NE(p->options.axesLabels, nullptr);
         EXPECT_STREQ(p->options.axesLabels[0], "t");
         // The axis without a name has an empty label, not a null one.
         EXPECT_STREQ(p->options.axesLabels[1], "");
     }},
    {"labels_of_the_free_name", "plot(u^2);", "AXESLABELS(\"u\",\"\")", [](const PlotRecord*) {}},
    {"labels_given", "plot(sin(t), t = 0 .. 1, labels = [time, \"volts\"]);", "AXESLABELS(\"time\",\"volts\")",
     [](const PlotRecord* p) { EXPECT_STREQ(p->options.axesLabels[1], "volts"); }},
    {"labels_3d", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1);", "AXESLABELS(\"x\",\"y\",\"\")",
     [](const PlotRecord* p) { EXPECT_STREQ(p->options.axesLabels[1], "y"); }},
    {"labels_3d_given", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, labels = [a, b, c]);", "AXESLABELS(\"a\",\"b\",\"c\")",
     [](const PlotRecord* p) { EXPECT_STREQ(p->options.axesLabels[2], "c"); }},
    {"no_labels_for_a_parametric_curve", "plot([cos(t), sin(t), t = 0 .. Pi]);", "!AXESLABELS",
     [](const PlotRecord* p) { EXPECT_EQ(p->options.axesLabels, nullptr); }},
    {"no_labels_for_a_plain_range", "plot(proc(u) u^2 end, 0 .. 1);", "!AXESLABELS", [](const PlotRecord*) {}},
    {"view_given_wins_over_the_poles", "plot(tan(x), x = -Pi .. Pi, view = [DEFAULT, -2 .. 2]);",
     "VIEW(DEFAULT,-2..2)", [](const PlotRecord* p) { EXPECT_EQ(p->options.view->hi[1], 2.0); }},
    {"view_3d", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, view = [DEFAULT, DEFAULT, -1 .. 2]);",
     "VIEW(DEFAULT,DEFAULT,-1..2)", [](const PlotRecord* p) {
         EXPECT_EQ(p->options.view->set[2], 1);
         EXPECT_EQ(p->options.view->lo[2], -1.0);
     }},
};

class PlotOptionTest : public PlotKernelTest {};

TEST_P(PlotOptionTest, EachOptionBecomesItsElementAndReaderField) {
    for (const OptionCase& c : optionCases) {
        // The checks do not know the name of their row; the trace adds it to their failures.
        SCOPED_TRACE(c.name);
        auto replies = run(c.statement);
        const Reply* r = plot_of(replies, c.statement);
        if (!r) continue;
        expect_element(*r, c.element, c.name);
        c.check(r->plot);
    }
}

// ---- surfaces and animations ---------------------------------------------------------------------

struct GridCase {
    const char* statement;
    // Rows and columns of the grid: m counts the samples along x, n those along y.
    long m, n;
    double x0, x1, y0, y1;
    std::function<double(double, double)> f;
};

TEST_P(PlotKernelTest, GridRowsFollowXAndColumnsY) {
    // The second and third grids are not square and their functions not symmetric, so exchanged
    // rows and columns show up; x*y on a square grid over equal ranges alone would hide them.
    const GridCase cases[] = {
        {"plot3d(x*y, x = -1 .. 1, y = -1 .. 1, grid = [10, 10]);", 10, 10, -1, 1, -1, 1,
         [](double x, double y) { return x * y; }},
        {"plot3d(x + 10*y, x = 0 .. 1, y = 0 .. 2, grid = [3, 5]);", 3, 5, 0, 1, 0, 2,
         [](double x, double y) { return x + 10 * y; }},
        {"plot3d(proc(a, b) a - b end, 0 .. 4, 0 .. 1, grid = [5, 2]);", 5, 2, 0, 4, 0, 1,
         [](double x, double y) { return x - y; }},
    };
    for (const GridCase& c : cases) {
        auto replies = run(c.statement);
        const Reply* r = plot_of(replies, c.statement);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->elements[0].rfind("GRID(", 0), 0u) << r->elements[0];
        auto objects = objects_of(r->plot->first);
        ASSERT_EQ(objects.size(), 1u);
        ASSERT_EQ(objects[0]->kind, PLOT_GRID);
        // data has the type that kind names, so the kind is asserted before this cast.
        auto* g = static_cast<const PlotGridData*>(objects[0]->data);
        ASSERT_EQ(g->rows, c.m);
        ASSERT_EQ(g->cols, c.n);
        for (long i = 0; i < c.m; ++i)
            for (long j = 0; j < c.n; ++j) {
                // Both ends belong to the grid, hence the division by m - 1, which needs at least
                // two samples each way. In the 3 x 5 case i = 1, j = 3 gives x = 0.5 and y = 1.5,
                // stored at 1 * 5 + 3 = 8 with the value 0.5 + 15 = 15.5.
                double x = c.x0 + double(i) * (c.x1 - c.x0) / double(c.m - 1);
                double y = c.y0 + double(j) * (c.y1 - c.y0) / double(c.n - 1);
                ASSERT_TRUE(g->defined[i * c.n + j]);
                EXPECT_NEAR(g->values[i * c.n + j], c.f(x, y), 1e-12) << c.statement << " at " << i << ", " << j;
            }
    }
}

TEST_P(PlotKernelTest, ParametricSphereIsAMeshOnTheSphere) {
    auto replies = run("plot3d([sin(s)*cos(t), sin(s)*sin(t), cos(s)], s = 0 .. Pi, t = 0 .. 2*Pi, grid = [12, 16]);");
    const Reply* r = plot_of(replies, "plot3d");
    ASSERT_NE(r, nullptr);
    // The array's extents are rows, columns and the three coordinates of a vertex.
    EXPECT_EQ(r->elements[0], "MESH(HF[12x16x3])");
    auto objects = objects_of(r->plot->first);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0]->kind, PLOT_MESH);
    auto* m = static_cast<const PlotMeshData*>(objects[0]->data);
    ASSERT_EQ(m->rows, 12);
    ASSERT_EQ(m->cols, 16);
    for (int i = 0; i < 12 * 16; ++i) {
        const PlotVertex* v = m->vertices[i];
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->x * v->x + v->y * v->y + v->z * v->z, 1, 1e-12);
    }
    // Row i is s_i: the first row is the pole.
    EXPECT_NEAR(m->vertices[0]->z, 1, 1e-12);
    // Index 11 * 16 is the first vertex of the last row, where s = Pi and cos(s) = -1.
    EXPECT_NEAR(m->vertices[11 * 16]->z, -1, 1e-12);
}

TEST_P(PlotKernelTest, AnimateSendsOneListPerFrame) {
    auto replies = run("animate(sin(x + t), x = 0 .. 1, t = 0 .. 1, frames = 5);");
    const Reply* r = plot_of(replies, "animate");
    ASSERT_NE(r, nullptr);
    // The frames sit together in one ANIMATE element; the labels stand beside it and hold for the
    // whole animation.
    ASSERT_EQ(r->elements.size(), 2u);
    EXPECT_EQ(r->elements[0].rfind("ANIMATE([CURVES(", 0), 0u);
    EXPECT_EQ(r->elements[1], "AXESLABELS(\"x\",\"\")");
    ASSERT_EQ(r->plot->frameCount, 5);
    int k = 0;
    for (const PlotFrame* f = r->plot->first; f; f = f->next, ++k) {
        auto objects = objects_of(f);
        ASSERT_EQ(objects.size(), 1u);
        // Five frames include both ends of the range, so t is 0, 0.25, 0.5, 0.75 and 1.
        double t = k / 4.0;
        for (const PlotVertex& p : vertices_of(objects[0])) EXPECT_NEAR(p.y, std::sin(p.x + t), 1e-9) << "frame " << k;
    }
    // Counts the linked frames, which must agree with the frameCount checked above.
    EXPECT_EQ(k, 5);
}

TEST_P(PlotKernelTest, Animate3dSendsOneGridPerFrame) {
    auto replies = run("animate3d(x*y*t, x = 0 .. 1, y = 0 .. 1, t = 1 .. 3, frames = 3, grid = [4, 4]);");
    const Reply* r = plot_of(replies, "animate3d");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->elements.size(), 2u);
    EXPECT_EQ(r->elements[0].rfind("ANIMATE([GRID(", 0), 0u);
    EXPECT_EQ(r->elements[1], "AXESLABELS(\"x\",\"y\",\"\")");
    ASSERT_EQ(r->plot->frameCount, 3);
    int k = 0;
    for (const PlotFrame* f = r->plot->first; f; f = f->next, ++k) {
        // at(0) throws on a frame without objects, where [0] would read past the end.
        auto* g = static_cast<const PlotGridData*>(objects_of(f).at(0)->data);
        // Index 15 is 3 * 4 + 3, the last corner of the 4 x 4 grid.
        EXPECT_NEAR(g->values[15], 1.0 * (k + 1), 1e-12);   // x = y = 1, t = 1, 2, 3
    }
}

// ---- refusals -------------------------------------------------------------------------------------

struct BadCase {
    const char* name;
    const char* statement;
    // Looked for anywhere in the text of the error's arguments, so the rest of the wording may
    // change freely.
    const char* mentions;   // the error names this
};

// The rows cover ranges, sizes, unknown words, options of the other dimension, free names and
// lists of the wrong length. Sizes are limited singly and together: 1001 frames are refused by
// name, while 1000 frames of 100000 points, 10^8 in all, are refused as too many. Gaps are allowed
// in a curve, but one with no defined point at all is an error.
const BadCase badCases[] = {
    {"reversed_range", "plot(sin(x), x = 1 .. 0);", "1..0"},
    {"empty_range", "plot(sin(x), x = 1 .. 1);", "1..1"},
    {"infinite_range", "plot(sin(x), x = 0 .. infinity);", "infinity"},
    {"numpoints_huge", "plot(sin(x), x = 0 .. 1, numpoints = 10^9);", "numpoints"},
    {"numpoints_one", "plot(sin(x), x = 0 .. 1, numpoints = 1);", "numpoints"},
    {"grid_zero", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, grid = [0, 5]);", "grid"},
    {"frames_too_many", "animate(sin(x+t), x = 0 .. 1, t = 0 .. 1, frames = 1001);", "frames"},
    {"too_many_values", "animate(sin(x+t), x = 0 .. 1, t = 0 .. 1, numpoints = 100000, frames = 1000);",
     "too many"},
    {"unknown_option", "plot(x, x = 0 .. 1, colr = red);", "colr"},
    {"unknown_value", "plot(x, x = 0 .. 1, axes = sideways);", "sideways"},
    {"unknown_colour", "plot(x, x = 0 .. 1, color = mauve);", "mauve"},
    {"colour_out_of_range", "plot(x, x = 0 .. 1, color = [2, 0, 0]);", "color"},
    {"style_3d_in_2d", "plot(x, x = 0 .. 1, style = hidden);", "hidden"},
    {"shading_in_2d", "plot(x, x = 0 .. 1, shading = zhue);", "shading"},
    {"grid_in_2d", "plot(x, x = 0 .. 1, grid = [5, 5]);", "grid"},
    {"numpoints_in_3d", "plot3d(x*y, x = 0 .. 1, y = 0 .. 1, numpoints = 5);", "numpoints"},
    {"two_free_names", "plot(x*y);", "x, y"},
    {"free_name_beside_range", "plot(x*y, x = 0 .. 1);", "y"},
    {"view_wrong_count", "plot(x, x = 0 .. 1, view = [0 .. 1]);", "view"},
    {"labels_wrong_count", "plot(x, x = 0 .. 1, labels = [a, b, c]);", "labels"},
    {"label_not_a_name", "plot(x, x = 0 .. 1, labels = [a, 1/2]);", "1/2"},
    {"nowhere_defined", "plot(sqrt(x), x = -2 .. -1);", "defined"},
    {"call_without_value", "plot(cos(x)*g(x), x = 0 .. 1);", "defined"},
    {"plot3d_one_range", "plot3d(x*y, x = 0 .. 1);", "two ranges"},
};

class PlotRefusalTest : public PlotKernelTest {};

TEST_P(PlotRefusalTest, BadCallIsOneErrorThenDoneAndNoPlot) {
    for (const BadCase& c : badCases) {
        auto replies = run(c.statement);
        // Asserted before replies[0] is read. The exact list also rules out part of a plot sent
        // ahead of the error, and the next row shows that the same kernel goes on after a refusal.
        ASSERT_EQ(streams(replies), (std::vector<std::string>{"ERROR", "DONE"})) << c.name;
        EXPECT_NE(replies[0].text.find(c.mentions), std::string::npos) << c.name << ": " << replies[0].text;
    }
}

// A slow procedure on a large grid stops at the interrupt: INTR, DONE, nothing of the plot.
TEST_P(PlotKernelTest, SlowPlotIsInterrupted) {
    run("calls := 0:");
    // The print inside the procedure produces the PRINT reply on which run asks for the interrupt.
    // The request thus comes while samples are being taken and does not depend on a delay.
    run("slow := proc(a, b) local i; calls := calls + 1; if calls = 1 then print(started) fi; "
        "for i to 300 do od; a*b end:");
    // A million points with a loop of 300 steps each leave the kernel busy long after the
    // interrupt is asked for.
    auto replies = run("plot3d(slow, -1 .. 1, -1 .. 1, grid = [1000, 1000]);", true);
    EXPECT_EQ(streams(replies), (std::vector<std::string>{"PRINT", "INTR", "DONE"}));
    // The kernel is still there and answers.
    replies = run("evalb(calls < 1000000);");
    ASSERT_EQ(streams(replies), (std::vector<std::string>{"RESULT", "DONE"}));
    EXPECT_EQ(replies[0].text, "true");
}

// Instantiates the tests for both links. Each derived fixture is a separate suite and needs a line
// of its own; without one its tests would not run. kl_via_name supplies the part of the test name
// that tells the links apart.
INSTANTIATE_TEST_SUITE_P(Links, PlotKernelTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);
INSTANTIATE_TEST_SUITE_P(Links, PlotFormTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);
INSTANTIATE_TEST_SUITE_P(Links, PlotOptionTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);
INSTANTIATE_TEST_SUITE_P(Links, PlotRefusalTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);

}  // namespace

#endif

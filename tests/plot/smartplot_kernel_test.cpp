// The smart plot procedures as a smart plot region meets them: statements evaluated by the real
// kernel library in process (KL_Direct) and behind kernsrv (KL_PipeServer).  Each reply is
// checked as a DAG, its one-line print exactly, every answered argument text with the region's
// reading rules (SmartPlotText), and every PLOT and PLOT3D reply with the plot engine's
// structure reader.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#if defined(KL_HAVE_REAL_KERNEL) && defined(KL_HAVE_KERNSRV)

#include "tests/plot/plot_kernel_replies.h"
#include "tests/plot/smart_plot_text.h"

namespace {

using namespace plot_kernel;

// The test parameter picks the link, so every test body runs the same statements over both. The
// two kernels are static members that all tests share: a statement that changed kernel state would
// still be in force for the tests after it.
class SmartPlotTest : public ::testing::TestWithParam<KLVia> {
protected:
    // Ends both kernels after the last test of the suite instead of at static destruction. A reset
    // pointer is null again, so a repeated run in the same process starts with a fresh kernel.
    static void TearDownTestSuite() {
        direct.reset();
        server.reset();
    }
    std::vector<Reply> run(const std::string& text) {
        // A reference to the shared pointer, not a copy: the kernel made on the next line has to
        // land in the static member to be found by the next call.
        auto& k = GetParam() == KLVia::Direct ? direct : server;
        // Created on first use, so a test filter that selects one link never starts the other
        // kernel.
        if (!k) k = std::make_unique<Kernel>(GetParam());
        return k->run(text);
    }
    // The answer of an edit or append: exactly one RESULT, then DONE; its print.
    std::string answer(const std::string& statement) {
        auto replies = run(statement);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The failure is recorded and the caller goes on with the text returned
        // below.
        EXPECT_EQ(streams(replies), (std::vector<std::string>{"RESULT", "DONE"}))
            << statement << ": " << (replies.empty() ? "" : replies[0].printed);
        // The replacement text keeps replies[0] from being read when the shape is wrong, and it
        // equals no expected print, so the caller's comparison fails as well.
        return replies.size() == 2 && replies[0].stream == "RESULT" ? replies[0].printed : "<no result>";
    }
    // The plot of an argument text as the region asks for it: one reply read without error,
    // with at least one object per curve of the text.
    std::vector<Reply> plotOf(const std::string& arguments, int dimension) {
        // The arguments go in unchanged, so a text printed by one reply can be sent straight back
        // as the next statement.
        std::string command = std::string(dimension == 2 ? "SMARTPLOT2D" : "SMARTPLOT3D") + "(" + arguments + ");";
        auto replies = run(command);
        std::string kind = dimension == 2 ? "PLOT" : "PLOT3D";
        EXPECT_EQ(streams(replies), (std::vector<std::string>{kind, "DONE"}))
            << command << ": " << (replies.empty() ? "" : replies[0].printed);
        // The check above does not stop the function, so the shape is tested again before
        // replies[0] is read. Callers for their part assert on the size of the returned vector
        // before they index it.
        if (replies.size() == 2 && replies[0].stream == kind) {
            EXPECT_NE(replies[0].plot, nullptr) << command << ": " << replies[0].readError;
            if (replies[0].plot) {
                // The counts must be equal: a curve lost and a curve drawn as two objects both
                // fail. The curves are counted in the sent text by the region's rules, not taken
                // from the reply.
                EXPECT_EQ(objects_of(replies[0].plot->first).size(), std::size_t(SmartPlotText(arguments).curveCount()))
                    << command;
            }
        }
        return replies;
    }
    // Null until run() first needs them.
    static std::unique_ptr<Kernel> direct, server;
};
std::unique_ptr<Kernel> SmartPlotTest::direct, SmartPlotTest::server;

// Object i of the reply's plot, from 0 in group order. Gives null both for a reply without a plot
// and for an index past the end, so a test needs one null check before it uses the pointer.
const PlotObject* object_at(const Reply& r, std::size_t i) {
    if (!r.plot) return nullptr;
    auto objects = objects_of(r.plot->first);
    return i < objects.size() ? objects[i] : nullptr;
}

// ---- smartplot and smartplot3d ---------------------------------------------------------------------

struct SendCase {
    const char* name;
    const char* statement;
    // Also decides the dimension of the plot that is asked for afterwards.
    const char* stream;
    const char* printed;
    std::vector<const char*> curves;   // each curve's expression as the region reads it
};

// Without a given range each curve gets -10 .. 10 over its own free name, so cos(t) is answered
// with t; the constant 5 falls back to x, and sin(x) as a surface is filled up with y. In the last
// row view is printed ahead of axes although it was given second: whole-plot options are looked up
// after the last "]", so an axes item left of view's bracket would not be found.
const SendCase sendCases[] = {
    {"one_curve", "smartplot(sin(x));", "SMARTPLOT2D", "[sin(x), x = -10 .. 10]", {"sin(x)"}},
    {"given_range", "smartplot(x^2, x = 0 .. 1);", "SMARTPLOT2D", "[x^2, x = 0 .. 1]", {"x^2"}},
    {"list_with_own_names", "smartplot([sin(x), cos(t)], color = red);", "SMARTPLOT2D",
     "[sin(x), x = -10 .. 10], [cos(t), t = -10 .. 10], color = red", {"sin(x)", "cos(t)"}},
    {"constant_over_x", "smartplot(5);", "SMARTPLOT2D", "[5, x = -10 .. 10]", {"5"}},
    {"surface", "smartplot3d(x*y);", "SMARTPLOT3D", "[x*y, x = -10 .. 10, y = -10 .. 10]", {"x*y"}},
    {"bracketed_option_first", "smartplot3d(sin(x), axes = BOXED, view = [DEFAULT, DEFAULT, -1 .. 1]);",
     "SMARTPLOT3D", "[sin(x), x = -10 .. 10, y = -10 .. 10], view = [DEFAULT, DEFAULT, -1 .. 1], axes = BOXED",
     {"sin(x)"}},
};

TEST_P(SmartPlotTest, SmartplotSendsTheArgumentTextAndNoResult) {
    for (const SendCase& c : sendCases) {
        auto replies = run(c.statement);
        // Fatal, since the next lines read replies[0]. It ends the whole test, so rows after a
        // failing one are not tried.
        ASSERT_EQ(streams(replies), (std::vector<std::string>{c.stream, "DONE"})) << c.name;
        EXPECT_EQ(replies[0].printed, c.printed) << c.name;
        SmartPlotText text(replies[0].printed);
        ASSERT_EQ(text.curveCount(), int(c.curves.size())) << c.name;
        for (std::size_t i = 0; i < c.curves.size(); ++i) EXPECT_EQ(text.curveText(int(i + 1)), c.curves[i]) << c.name;
        // The region asks for the plot of the text it was given.
        plotOf(replies[0].printed, std::string(c.stream) == "SMARTPLOT2D" ? 2 : 3);
    }
}

// ---- SMARTPLOT2D and SMARTPLOT3D -------------------------------------------------------------------

TEST_P(SmartPlotTest, OneGroupIsOneCurveOnItsRange) {
    auto replies = plotOf("[sin(x), x = -10 .. 10]", 2);
    ASSERT_EQ(replies.size(), 2u);
    const PlotObject* o = object_at(replies[0], 0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->kind, PLOT_CURVES);
    auto v = vertices_of(o);
    // The number of sample points is left open above this minimum. What is fixed is that the curve
    // starts and ends exactly on the range and that each point between lies on the sine.
    ASSERT_GE(v.size(), 50u);
    EXPECT_EQ(v.front().x, -10.0);
    EXPECT_EQ(v.back().x, 10.0);
    for (const PlotVertex& p : v) EXPECT_NEAR(p.y, std::sin(p.x), 1e-9);
}

TEST_P(SmartPlotTest, GroupsAreObjectsInGroupOrderWithTheirOwnOptions) {
    auto replies = plotOf("[sin(x), x = -10 .. 10], [cos(x), x = 0 .. 1, color = blue, style = POINT], "
                          "[x^2, x = -1 .. 1, thickness = 2]",
                          2);
    ASSERT_EQ(replies.size(), 2u);
    // The index is the group's position in the text. The values below tell the three apart: the
    // first ends at sin(10), the second starts at x = 0, and the third starts at x = -1 with y =
    // 1.
    const PlotObject *a = object_at(replies[0], 0), *b = object_at(replies[0], 1), *c = object_at(replies[0], 2);
    ASSERT_TRUE(a && b && c);
    EXPECT_NEAR(vertices_of(a).back().y, std::sin(10.0), 1e-9);
    EXPECT_EQ(vertices_of(b).front().x, 0.0);
    // cos(0) = 1. The third curve also starts at y = 1, from (-1)^2, which is why the second one's
    // x is checked too.
    EXPECT_NEAR(vertices_of(b).front().y, 1.0, 1e-12);
    EXPECT_NEAR(vertices_of(c).front().y, 1.0, 1e-12);
    ASSERT_NE(b->options.colour, nullptr);
    // The component values are read as RGB only once the kind is known to be SHADE_RGB.
    ASSERT_EQ(b->options.colour->kind, SHADE_RGB);
    EXPECT_EQ(b->options.colour->values[0], 0.0);
    EXPECT_EQ(b->options.colour->values[2], 1.0);
    EXPECT_EQ(b->options.style, STYLE_POINT);
    // The second group's style must not reach its neighbours: a curve that names none keeps the
    // default.
    EXPECT_EQ(a->options.style, STYLE_DEFAULT);
    EXPECT_EQ(c->options.thickness, 2);
    // Curves without a colour of their own get distinct ones.
    ASSERT_TRUE(a->options.colour && c->options.colour);
    // Copies the three components into vectors so that the colours are compared by value;
    // comparing the pointers would only show that they are stored apart.
    EXPECT_NE(std::vector<double>(a->options.colour->values, a->options.colour->values + 3),
              std::vector<double>(c->options.colour->values, c->options.colour->values + 3));
}

TEST_P(SmartPlotTest, WholePlotColourColoursEveryCurveWithoutItsOwn) {
    // The counterpart of the test before: with a colour among the whole-plot options, the curve
    // without its own is no longer given a distinct one.
    auto replies = plotOf("[sin(x), x = -10 .. 10], [cos(x), x = -10 .. 10, color = blue], color = red", 2);
    ASSERT_EQ(replies.size(), 2u);
    const PlotObject *a = object_at(replies[0], 0), *b = object_at(replies[0], 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->options.colour, nullptr);   // the plot's colour applies
    const PlotColour* whole = replies[0].plot->objectOptions.colour;
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->kind, SHADE_RGB);
    EXPECT_EQ(whole->values[0], 1.0);
    EXPECT_EQ(whole->values[2], 0.0);
    ASSERT_NE(b->options.colour, nullptr);
    EXPECT_EQ(b->options.colour->values[2], 1.0);
}

TEST_P(SmartPlotTest, ThreeDimensionalGroupsAreOneGridEach) {
    // The second group holds a bracketed value, grid = [5, 7]. The reader matches nested brackets,
    // so this text still counts as two curves and not three.
    auto replies = plotOf("[x*y, x = -1 .. 1, y = -1 .. 1], [x+y, x = 0 .. 1, y = 0 .. 2, shading = ZHUE, grid = [5, 7]]", 3);
    ASSERT_EQ(replies.size(), 2u);
    const PlotObject *a = object_at(replies[0], 0), *b = object_at(replies[0], 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->kind, PLOT_GRID);
    ASSERT_EQ(b->kind, PLOT_GRID);
    // The cast is valid only because the kind was asserted to be PLOT_GRID above.
    auto* g = static_cast<const PlotGridData*>(b->data);
    EXPECT_EQ(g->rows, 5);
    EXPECT_EQ(g->cols, 7);
    // The last of the 5 * 7 values, index 34, belongs to the upper end of both ranges: x + y = 1 +
    // 2 = 3.
    EXPECT_NEAR(g->values[g->rows * g->cols - 1], 3.0, 1e-12);   // at x = 1, y = 2
    ASSERT_NE(b->options.colour, nullptr);
    EXPECT_EQ(b->options.colour->kind, SHADE_ZHUE);
    EXPECT_EQ(a->options.colour, nullptr);
}

TEST_P(SmartPlotTest, TextWithoutGroupSendsNothing) {
    // Sent with run() and not plotOf(), which would demand a plot. The third text has an option
    // but no bracket group, so it has no curve to draw either.
    for (const char* statement : {"SMARTPLOT2D();", "SMARTPLOT3D();", "SMARTPLOT2D(axes = BOXED);"})
        EXPECT_EQ(streams(run(statement)), (std::vector<std::string>{"DONE"})) << statement;
}

// ---- EDITSMARTPLOT ---------------------------------------------------------------------------------

struct EditCase {
    const char* name;
    const char* statement;
    const char* printed;
    // 2 or 3 selects the statement that plots the answer; 0 skips the plot, for a text that has no
    // curve yet.
    int dimension;
    std::vector<const char*> curves;
    // Options where the menus look for them: name, curve (0: the whole plot), value text.
    std::vector<std::tuple<const char*, int, const char*>> options;
};

const char* const kSin = "[sin(x), x = -10 .. 10]";
const char* const kThree = "[sin(x), x = -10 .. 10], [cos(x), x = -10 .. 10], [tan(x), x = -10 .. 10]";

// A statement is an optional curve number, the option, then the region's text. An option already
// present is replaced where it stands, as with color = red becoming navy ahead of style; a new one
// goes to the end of its group or of the whole-plot options. View is the exception and goes before
// unbracketed options, since those are only found after the last "]". Colour and shading replace
// each other. Names match whole, so linestyle stays when style is set.
const EditCase editCases[] = {
    {"whole_plot_axes", "EDITSMARTPLOT(axes=BOXED, [sin(x), x = -10 .. 10]);", "[sin(x), x = -10 .. 10], axes = BOXED", 2,
     {"sin(x)"}, {{"axes", 0, "BOXED"}}},
    {"same_option_replaced", "EDITSMARTPLOT(axes=NONE, [sin(x), x = -10 .. 10], axes = BOXED);",
     "[sin(x), x = -10 .. 10], axes = NONE", 2, {"sin(x)"}, {{"axes", 0, "NONE"}}},
    {"replaced_ignoring_case", "EDITSMARTPLOT(style=LINE, [sin(x), x = -10 .. 10], STYLE = POINT);",
     "[sin(x), x = -10 .. 10], style = LINE", 2, {"sin(x)"}, {{"style", 0, "LINE"}}},
    {"linestyle_is_not_style", "EDITSMARTPLOT(style=LINE, [sin(x), x = -10 .. 10], linestyle = 2);",
     "[sin(x), x = -10 .. 10], linestyle = 2, style = LINE", 2, {"sin(x)"},
     {{"style", 0, "LINE"}, {"linestyle", 0, "2"}}},
    {"second_curve_only",
     "EDITSMARTPLOT(         2,style=POINT, [sin(x), x = -10 .. 10], [cos(x), x = -10 .. 10], [tan(x), x = -10 .. 10]);",
     "[sin(x), x = -10 .. 10], [cos(x), x = -10 .. 10, style = POINT], [tan(x), x = -10 .. 10]", 2,
     {"sin(x)", "cos(x)", "tan(x)"}, {{"style", 2, "POINT"}, {"style", 1, "<none>"}, {"style", 3, "<none>"}, {"style", 0, "<none>"}}},
    {"curve_option_replaced", "EDITSMARTPLOT(         1,color=navy, [sin(x), x = -10 .. 10, color = red, style = LINE]);",
     "[sin(x), x = -10 .. 10, color = navy, style = LINE]", 2, {"sin(x)"}, {{"color", 1, "navy"}, {"style", 1, "LINE"}}},
    {"axes_of_a_3d_curve_go_to_the_plot", "EDITSMARTPLOT(         1,axes=BOXED, [x*y, x = -1 .. 1, y = -1 .. 1]);",
     "[x*y, x = -1 .. 1, y = -1 .. 1], axes = BOXED", 3, {"x*y"}, {{"axes", 0, "BOXED"}, {"axes", 1, "<none>"}}},
    {"scaling_of_a_3d_curve_goes_to_the_plot",
     "EDITSMARTPLOT(         1,scaling=CONSTRAINED, [x*y, x = -1 .. 1, y = -1 .. 1], axes = BOXED);",
     "[x*y, x = -1 .. 1, y = -1 .. 1], axes = BOXED, scaling = CONSTRAINED", 3, {"x*y"},
     {{"scaling", 0, "CONSTRAINED"}, {"axes", 0, "BOXED"}}},
    {"colour_after_view", "EDITSMARTPLOT(color=red, [sin(x), x = -10 .. 10], view = [0 .. 1, DEFAULT]);",
     "[sin(x), x = -10 .. 10], view = [0 .. 1, DEFAULT], color = red", 2, {"sin(x)"}, {{"color", 0, "red"}}},
    {"view_goes_before_colour", "EDITSMARTPLOT(view=[ 0..1, DEFAULT], [sin(x), x = -10 .. 10], color = red);",
     "[sin(x), x = -10 .. 10], view = [0 .. 1, DEFAULT], color = red", 2, {"sin(x)"}, {{"color", 0, "red"}}},
    {"shading_replaces_colour", "EDITSMARTPLOT(         1,shading=ZHUE, [x*y, x = -1 .. 1, y = -1 .. 1, color = red]);",
     "[x*y, x = -1 .. 1, y = -1 .. 1, shading = ZHUE]", 3, {"x*y"}, {{"shading", 1, "ZHUE"}, {"color", 1, "<none>"}}},
    {"colour_replaces_shading", "EDITSMARTPLOT(colour=red, [x*y, x = -1 .. 1, y = -1 .. 1], shading = Z, axes = BOXED);",
     "[x*y, x = -1 .. 1, y = -1 .. 1], colour = red, axes = BOXED", 3, {"x*y"},
     {{"colour", 0, "red"}, {"shading", 0, "<none>"}}},
    {"curve_zero_is_the_whole_plot", "EDITSMARTPLOT(0, style=POINT, [sin(x), x = -10 .. 10]);",
     "[sin(x), x = -10 .. 10], style = POINT", 2, {"sin(x)"}, {{"style", 0, "POINT"}}},
    // No group: nothing for the menus to look up yet; the text waits for its first curve.
    {"empty_region", "EDITSMARTPLOT(style=LINE);", "style = LINE", 0, {}, {}},
};

TEST_P(SmartPlotTest, EditAnswersTheTextWithTheOptionWhereTheMenusLook) {
    for (const EditCase& c : editCases) {
        std::string printed = answer(c.statement);
        EXPECT_EQ(printed, c.printed) << c.name;
        SmartPlotText text(printed);
        // Fatal, because a wrong count would make every curve number used below point at another
        // group.
        ASSERT_EQ(text.curveCount(), int(c.curves.size())) << c.name << ": " << printed;
        for (std::size_t i = 0; i < c.curves.size(); ++i) EXPECT_EQ(text.curveText(int(i + 1)), c.curves[i]) << c.name;
        for (const auto& [name, curve, value] : c.options)
            EXPECT_EQ(text.optionValue(name, curve), value) << c.name << ": " << name << " of curve " << curve;
        if (c.dimension != 0) plotOf(printed, c.dimension);
    }
}

TEST_P(SmartPlotTest, EditsChainAsTheRegionSendsThem) {
    // Each answer becomes the next edit's argument text, as the region's wizard does.
    std::string text = kThree;
    // The order is chosen to make the edits meet: axes comes first, view must then move in front
    // of it, color=red must leave curve 2's blue alone, and the last edit must replace axes in its
    // place between view and color.
    const char* edits[] = {"axes=BOXED", "2,color=blue", "view=[ 0..1, DEFAULT]", "color=red", "2,thickness=3",
                           "axes=FRAME"};
    // An edit that gets no proper answer passes its replacement text on to the next statement, so
    // the first failure reported is the one to look at.
    for (const char* e : edits) text = answer(std::string("EDITSMARTPLOT(") + e + ", " + text + ");");
    EXPECT_EQ(text, "[sin(x), x = -10 .. 10], [cos(x), x = -10 .. 10, color = blue, thickness = 3], "
                    "[tan(x), x = -10 .. 10], view = [0 .. 1, DEFAULT], axes = FRAME, color = red");
    SmartPlotText read(text);
    EXPECT_EQ(read.curveCount(), 3);
    EXPECT_EQ(read.optionValue("axes"), "FRAME");
    EXPECT_EQ(read.optionValue("color"), "red");
    EXPECT_EQ(read.optionValue("color", 2), "blue");
    plotOf(text, 2);
}

// Every option text of the plot menus and the range dialog: accepted for the whole plot and
// for a curve, and read back by the structure reader in the field it sets.
enum class Field { Style, Symbol, LineStyle, Thickness, Colour, Axes, Scaling, Projection, GridStyle, View };

struct OptionCase {
    int dimension;
    std::string option;   // as the menus send it
    Field field;
    // Compared with what field_of returns: a code, a number, the kind of a colour, or for a view
    // the sum of its set ranges.
    int expected;         // the field's value
    bool wholeOnly;       // goes among the whole-plot options even with a curve number
};

// Builds the rows for both dimensions in one loop, then adds those that exist in only one. A row's
// option is sent as written, so its blanks and missing blanks are part of what is tested.
std::vector<OptionCase> option_cases() {
    std::vector<OptionCase> rows;
    for (int d : {2, 3}) {
        struct Word {
            const char* text;
            int code;
        };
        // The line style has a different word in each dimension: LINE for curves and WIREFRAME for
        // surfaces both read back as STYLE_LINE.
        std::vector<Word> styles = d == 2 ? std::vector<Word>{{"LINE", STYLE_LINE}, {"POINT", STYLE_POINT},
                                                              {"PATCH", STYLE_PATCH}, {"PATCHNOGRID", STYLE_PATCHNOGRID}}
                                          : std::vector<Word>{{"PATCH", STYLE_PATCH},   {"PATCHNOGRID", STYLE_PATCHNOGRID},
                                                              {"PATCHCONTOUR", STYLE_PATCHCONTOUR},
                                                              {"HIDDEN", STYLE_HIDDEN}, {"CONTOUR", STYLE_CONTOUR},
                                                              {"WIREFRAME", STYLE_LINE}, {"POINT", STYLE_POINT}};
        for (const Word& w : styles) rows.push_back({d, std::string("style=") + w.text, Field::Style, w.code, false});
        // The codes do not follow the order of the words, so each is written out.
        for (const Word& w : std::vector<Word>{{"CROSS", 1}, {"DIAMOND", 2}, {"POINT", 5}, {"CIRCLE", 4}, {"BOX", 3}})
            rows.push_back({d, std::string("symbol=") + w.text, Field::Symbol, w.code, false});
        for (int n = 1; n <= 4; ++n)
            rows.push_back({d, "linestyle=" + std::to_string(n), Field::LineStyle, n, false});
        for (int n = 0; n <= 3; ++n)
            rows.push_back({d, "thickness=" + std::to_string(n), Field::Thickness, n, false});
        // Only the kind is expected for a colour name. The component values are checked for red
        // and blue in the tests above.
        for (const char* c : {"aquamarine", "black", "blue", "brown", "coral", "cyan", "gold", "grey", "green", "khaki",
                              "magenta", "maroon", "navy", "orange", "pink", "plum", "red", "sienna", "tan", "turquoise",
                              "violet", "wheat", "white", "yellow"})
            rows.push_back({d, std::string("color=") + c, Field::Colour, SHADE_RGB, false});
        // From here to the scaling rows wholeOnly is true: these settings belong to the plot as a
        // whole, and field_of reads them from the plot's options whatever the curve number was.
        for (const Word& w : std::vector<Word>{{"BOXED", AXES_BOX}, {"FRAME", AXES_FRAME}, {"NORMAL", AXES_NORMAL}, {"NONE", AXES_NONE}})
            rows.push_back({d, std::string("axes=") + w.text, Field::Axes, w.code, true});
        rows.push_back({d, "scaling=CONSTRAINED", Field::Scaling, SCALING_CONSTRAINED, true});
        rows.push_back({d, "scaling=UNCONSTRAINED", Field::Scaling, SCALING_UNCONSTRAINED, true});
    }
    // The expected number adds 1, 2 and 4 for the first, second and third range that is not
    // DEFAULT: here 1, with both ranges given 3, and with the first and third of three 5.
    rows.push_back({2, "view=[ 0..1, DEFAULT]", Field::View, 1, true});
    rows.push_back({2, "view=[ DEFAULT, DEFAULT]", Field::View, 0, true});
    rows.push_back({2, "view=[ -1..2, -3..4 ]", Field::View, 3, true});
    rows.push_back({3, "view=[ DEFAULT, DEFAULT,DEFAULT]", Field::View, 0, true});
    rows.push_back({3, "view=[ -1..1, DEFAULT,0..2 ]", Field::View, 5, true});
    // Shading is read back from the same field as colour and differs only in its kind.
    for (const auto& [text, code] : std::vector<std::pair<const char*, int>>{
             {"shading=XYZ", SHADE_XYZ}, {"shading=XY", SHADE_XY}, {"shading=Z", SHADE_Z}, {"shading=ZHUE", SHADE_ZHUE},
             {"shading=ZGREYSCALE", SHADE_ZGREY}, {"shading=NONE", SHADE_NONE}})
        rows.push_back({3, text, Field::Colour, code, false});
    // A projection of 1 reads back as 1, while the three fractions tried all read back as 2.
    rows.push_back({3, "projection=1", Field::Projection, 1, true});
    rows.push_back({3, "projection=0.1", Field::Projection, 2, true});
    rows.push_back({3, "projection=0.5", Field::Projection, 2, true});
    rows.push_back({3, "projection=0.9", Field::Projection, 2, true});
    rows.push_back({3, "gridstyle=triangular", Field::GridStyle, 1, false});
    rows.push_back({3, "gridstyle=rectangular", Field::GridStyle, 2, false});
    return rows;
}

// Reads one field as a number. With own set, the curve's options are used and o must not be null;
// otherwise o is not touched. Axes, scaling, projection and view come from the plot in either
// case.
int field_of(const PlotRecord* p, const PlotObject* o, Field f, bool own) {
    const ObjectOptions& oo = own ? o->options : p->objectOptions;
    switch (f) {
    case Field::Style: return oo.style;
    case Field::Symbol: return oo.symbol;
    case Field::LineStyle: return oo.lineStyle;
    case Field::Thickness: return oo.thickness;
    // -1 stands for no colour at all and so differs from every expected kind.
    case Field::Colour: return oo.colour ? oo.colour->kind : -1;
    case Field::GridStyle: return oo.gridStyle;
    case Field::Axes: return p->options.axesStyle;
    case Field::Scaling: return p->options.scaling;
    case Field::Projection: return p->options.projection;
    case Field::View:
        // With the first and third ranges set this gives 1 + 4 = 5; a plot without any view gives
        // -1, which is not the same as a view of nothing but DEFAULT, 0.
        return p->options.view ? p->options.view->set[0] + 2 * p->options.view->set[1] + 4 * p->options.view->set[2] : -1;
    }
    return -1;
}

TEST_P(SmartPlotTest, EveryMenuOptionIsAcceptedAndReadInItsField) {
    for (const OptionCase& c : option_cases()) {
        const char* base = c.dimension == 2 ? kSin : "[x*y, x = -1 .. 1, y = -1 .. 1]";
        // Each option is sent twice, without a curve number and then for curve 1 with the number
        // padded by blanks.
        for (int curve : {0, 1}) {
            std::string statement = std::string("EDITSMARTPLOT(") + (curve ? "         1," : "") + c.option + ", " + base + ");";
            std::string printed = answer(statement);
            // Where the option has to end up: in the curve's group only if a curve was named and
            // the option is not one that moves to the whole plot.
            bool own = curve == 1 && !c.wholeOnly;
            SmartPlotText text(printed);
            EXPECT_EQ(text.curveCount(), 1) << statement << " -> " << printed;
            std::string name = c.option.substr(0, c.option.find('='));
            // A view cannot be looked up by name here: the search begins after the last "]", which
            // is the one closing the view's own value. Its place is proved by the plot read below.
            if (c.field != Field::View) {
                EXPECT_NE(text.findOption(name, own ? 1 : 0).first, -1) << statement << " -> " << printed;
            }
            auto replies = plotOf(printed, c.dimension);
            // plotOf has already recorded the failure; going on to the next case keeps the null
            // plot from being read and lets the remaining options be tried.
            if (replies.size() != 2 || !replies[0].plot) continue;
            EXPECT_EQ(field_of(replies[0].plot, object_at(replies[0], 0), c.field, own), c.expected)
                << statement << " -> " << printed;
        }
    }
}

// ---- APPENDPLOT and APPENDPLOTS ------------------------------------------------------------------

struct AppendCase {
    const char* name;
    const char* statement;
    const char* printed;   // null: refused (no reply but DONE)
};

// A bare expression takes its ranges by position from the text's first group, under its own names:
// cos(t) beside x = 0 .. 1 gets t = 0 .. 1. Without a text the range is -10 .. 10. A bracketed
// group keeps its own ranges and options. A refusal covers the whole statement: with cos(x) and a
// string in one list, cos(x) is not added either.
const AppendCase appendCases[] = {
    {"one_curve_takes_the_first_range", "APPENDPLOT(cos(x), 2, [sin(x), x = 0 .. 1], axes = BOXED);",
     "[sin(x), x = 0 .. 1], [cos(x), x = 0 .. 1], axes = BOXED"},
    {"own_free_name", "APPENDPLOT(cos(t), 2, [sin(x), x = 0 .. 1]);", "[sin(x), x = 0 .. 1], [cos(t), t = 0 .. 1]"},
    {"two_curves_one_a_group", "APPENDPLOTS([ tan(x), [exp(x), x = 0 .. 1] ], 2, [sin(x), x = -10 .. 10]);",
     "[sin(x), x = -10 .. 10], [tan(x), x = -10 .. 10], [exp(x), x = 0 .. 1]"},
    {"plots_of_other_regions", "APPENDPLOTS([ [cos(x), x = 0 .. 2, color = red] ], 2, [sin(x), x = 0 .. 1], color = blue);",
     "[sin(x), x = 0 .. 1], [cos(x), x = 0 .. 2, color = red], color = blue"},
    {"without_a_text", "APPENDPLOT(cos(x), 2 );", "[cos(x), x = -10 .. 10]"},
    {"surface_fills_its_names", "APPENDPLOT(t^2, 3, [x*y, x = 0 .. 1, y = 0 .. 2]);",
     "[x*y, x = 0 .. 1, y = 0 .. 2], [t^2, t = 0 .. 1, x = 0 .. 2]"},
    {"string", "APPENDPLOT(\"abc\", 2 );", nullptr},
    {"too_many_names", "APPENDPLOT(x*y, 2, [sin(x), x = 0 .. 1]);", nullptr},
    {"too_many_names_3d", "APPENDPLOT(x*y*z, 3 );", nullptr},
    {"list_that_is_no_group", "APPENDPLOTS([ [a, b] ], 2, [sin(x), x = 0 .. 1]);", nullptr},
    {"list_for_one_curve", "APPENDPLOT([sin(x), x = 0 .. 1], 2 );", nullptr},
    {"group_of_the_other_dimension", "APPENDPLOTS([ [x*y, x = 0 .. 1, y = 0 .. 1] ], 2 );", nullptr},
    {"one_curve_of_two_refused", "APPENDPLOTS([ cos(x), \"abc\" ], 2 );", nullptr},
};

TEST_P(SmartPlotTest, AppendAddsGroupsOrRefuses) {
    for (const AppendCase& c : appendCases) {
        // A refused append must not answer with a text, not even the old one: DONE comes alone.
        if (c.printed == nullptr) {
            EXPECT_EQ(streams(run(c.statement)), (std::vector<std::string>{"DONE"})) << c.name;
            continue;
        }
        std::string printed = answer(c.statement);
        EXPECT_EQ(printed, c.printed) << c.name;
        SmartPlotText text(printed);
        EXPECT_EQ(text.curveCount(), SmartPlotText(c.printed).curveCount()) << c.name;
        // The dimension is taken from the statement itself. This works while ", 3" occurs only as
        // the dimension argument, so a two-dimensional row with, say, a list item 3 after a comma
        // would be plotted as a surface.
        plotOf(printed, std::strstr(c.statement, ", 3") ? 3 : 2);
    }
}

// Both links must give the same prints, as the tables hold one expected text per row. A further
// link would need its own kernel in run(), which sends everything but Direct to the server one.
INSTANTIATE_TEST_SUITE_P(Links, SmartPlotTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);

}  // namespace

#endif

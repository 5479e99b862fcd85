// The kept hidden-surface sweep (plot/sweep_memo.cpp): a sweep answered from the memo makes
// exactly the calls plot_hidden_surface makes for the same input, built again at other
// addresses; a change of any one value the sweep reads (the view, one sample, one colour word,
// one text, a shared vertex made two) sweeps again; an interrupted sweep is not kept; another
// hidden-surface stage goes without the memo; the pipeline's frame stages with and without a
// memo draw the same.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

#include "plot/plot_hidden_surface.h"
#include "plot/render/build.h"
#include "plot/render/colour.h"
#include "plot/render/pipeline.h"
#include "plot/render/view.h"
#include "plot/sweep_memo.h"
#include "plot_env.h"
#include "tests/support/surface_text.h"

namespace {

// Every call of the output side as a line of text, coordinates in hexadecimal floating point:
// two outputs are the same exactly when their texts are.
struct CallLog {
    PlotOutputCallbacks cb{};
    std::string text;
    long asks = 0;
    long stopAt = -1;   // interruptTest answers 1 on this asking (1-based), else 0

    CallLog() {
        cb.background = 0xFFFFFF;
        cb.point = [](PlotOutputCallbacks* c, double x, double y, ColourWord w) { of(c)->add("D %x %a %a", w, x, y); };
        cb.line = [](PlotOutputCallbacks* c, double x1, double y1, double x2, double y2, ColourWord w) {
            of(c)->add("L %x %a %a %a %a", w, x1, y1, x2, y2);
        };
        cb.polygon = [](PlotOutputCallbacks* c, int n, const double* xs, const double* ys, ColourWord w) {
            of(c)->add("P %x %d", w, n);
            for (int i = 0; i < n; ++i) of(c)->add(" %a %a", xs[i], ys[i]);
        };
        cb.text = [](PlotOutputCallbacks* c, double x, double y, const char* s, int align, ColourWord w, int font) {
            of(c)->add("T %x %a %a %d %d %s", w, x, y, align, font, s);
        };
        cb.overlayLine = [](PlotOutputCallbacks* c, double x1, double y1, double x2, double y2, ColourWord w) {
            of(c)->add("A %x %a %a %a %a", w, x1, y1, x2, y2);
        };
        cb.interruptTest = [](PlotOutputCallbacks* c) { return ++of(c)->asks == of(c)->stopAt ? 1 : 0; };
    }
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
        text += '\n';
    }
    static CallLog* of(PlotOutputCallbacks* c) { return reinterpret_cast<CallLog*>(c); }
};

// z = sin(x) cos(y) on an n x n grid over [-3, 3]^2 as patches with grid lines, two points and a
// text; the sample (bumpI, bumpJ) raised by `bump`; `options` after the objects.
std::string scene(const std::string& options, int bumpI = -1, int bumpJ = -1, double bump = 0) {
    return kelvo_test::sinCosSurfaceText(9, ", POINTS([0, 0, 2], [-2, 2, -2]), TEXT([0, 0, 1.5], \"peak\"), STYLE(PATCH)" + options,
                                         bumpI, bumpJ, bump);
}

const char* const kView = ", PROJECTION(60, 30, 1)";

// The single frame of a plot text as the sweep gets it: built, transformed and lit (the stages
// of plot_render_frame before the output), or only built (`transformed` false), in areas of its
// own.
struct Frame {
    StorageArea area{}, draw{};
    PlotRecord* plot = nullptr;
    PlotDrawables* set = nullptr;

    explicit Frame(const std::string& text, bool transformed = true) {
        storage_init(&area, STORAGE_ALIGN8, "memo-plot");
        storage_init(&draw, STORAGE_ALIGN8, "memo-draw");
        std::string error;
        plot = readPlot(text, 3, &area, &error);
        EXPECT_NE(plot, nullptr) << error;
        if (!plot) return;
        set = plot_build_drawables(plot, &draw, 0);
        if (!transformed) return;
        PlotView view{};
        ViewBox all{};
        plot_frame_view(plot, plot->first, &view, &all);
        plot_transform_3d(set, &view);
        plot_apply_lighting(plot, plot->first, set);
    }
    ~Frame() {
        storage_free(&draw);
        storage_free(&area);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
};

// The calls of plot_hidden_surface itself.
std::string swept(Frame& f) {
    CallLog log;
    plot_hidden_surface(f.set, f.plot, &log.cb);
    return log.text;
}

std::string throughMemo(SweepMemo& memo, Frame& f) {
    CallLog log;
    memo.sweep(f.set, f.plot, &log.cb);
    return log.text;
}

// Two call texts the same; else where they part, the first line that differs of each.
::testing::AssertionResult sameCalls(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const std::size_t line = got.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    auto lineAt = [from](const std::string& s) { return s.substr(from, s.find('\n', from) - from); };
    return ::testing::AssertionFailure() << "the calls part at byte " << at << " of " << got.size() << " and "
                                         << want.size() << ": \"" << lineAt(got) << "\" against \"" << lineAt(want)
                                         << "\"";
}

class SweepMemoTest : public PlotTest {
protected:
    void SetUp() override {
        PlotTest::SetUp();
        plot_hidden_surface_install();
    }
};

// Each row changes the plot's text or one value of its transformed drawables.  `replayed`: the
// memo answers the changed frame from the sweep of the unchanged one.  `differs`: the change is
// known to change the sweep's output (so that a memo ignoring it would be caught by the
// comparison of outputs as well as by the count of replays).
struct Change {
    const char* name;
    std::string text;
    std::function<void(Frame&)> edit;
    bool replayed;
    bool differs;
};

TEST_F(SweepMemoTest, AReplayIsTheSweepOfTheSameInputAndAnyChangedValueSweepsAgain) {
    const std::string base = scene(kView);
    auto firstPolygon = [](Frame& f) { return f.set->polygons; };
    const Change rows[] = {
        {"the same plot built again", base, nullptr, true, false},
        {"a title, which the sweep does not see", scene(std::string(kView) + ", TITLE(\"other\")"), nullptr, true, false},
        {"the view turned by one degree", scene(", PROJECTION(61, 30, 1)"), nullptr, false, true},
        {"one sample raised", scene(kView, 4, 5, 0.25), nullptr, false, true},
        {"another colour scheme", scene(std::string(kView) + ", COLOUR(ZHUE)"), nullptr, false, true},
        {"one polygon's colour word", base, [&](Frame& f) { firstPolygon(f)->colour ^= 0x10101; }, false, true},
        {"one segment's colour word", base, [](Frame& f) { f.set->segments->colour ^= 0x10101; }, false, true},
        {"one vertex moved a little", base, [&](Frame& f) { firstPolygon(f)->v[1]->y += 1e-3; }, false, true},
        {"one vertex's depth only", base, [&](Frame& f) { firstPolygon(f)->v[0]->z = f.set->zmin - 1; }, false, true},
        {"one point moved", base, [](Frame& f) { f.set->points->v->x += 1e-3; }, false, true},
        {"one byte of the text", base, [](Frame& f) { f.set->texts->text = "peat"; }, false, true},
        {"the text's alignment", base, [](Frame& f) { f.set->texts->align ^= 1; }, false, true},
        {"the text's font", base, [](Frame& f) { f.set->texts->font += 1; }, false, true},
        {"a shared vertex made two of the same values", base,
         [&](Frame& f) {
             DrawPolygon* p = firstPolygon(f);
             auto* copy = plot_alloc<DrawVertex>(&f.draw);
             *copy = *p->v[0];
             p->v[0] = copy;
         },
         false, false},
        {"the frame's depth extent", base, [](Frame& f) { f.set->zmax += 1; }, false, false},
        {"two polygons in the other order", base,
         [](Frame& f) {
             DrawPolygon* a = f.set->polygons;
             DrawPolygon* b = a->next;
             a->next = b->next;
             b->next = a;
             f.set->polygons = b;
         },
         false, false},
    };
    Frame first(base);
    ASSERT_NE(first.set, nullptr);
    const std::string before = swept(first);
    ASSERT_NE(before.find("\nP "), std::string::npos) << "pieces";
    ASSERT_NE(before.find("\nL "), std::string::npos) << "lines";
    ASSERT_NE(before.find("\nT "), std::string::npos) << "the text";
    for (const Change& row : rows) {
        SCOPED_TRACE(row.name);
        SweepMemo memo;
        Frame unchanged(base);
        ASSERT_NE(unchanged.set, nullptr);
        EXPECT_TRUE(sameCalls(throughMemo(memo, unchanged), before));
        // Both frames stay alive, so that the changed one is built at other addresses.
        Frame changed(row.text), reference(row.text);
        ASSERT_NE(changed.set, nullptr);
        ASSERT_NE(reference.set, nullptr);
        if (row.edit) {
            row.edit(changed);
            row.edit(reference);
        }
        const std::string expected = swept(reference);
        if (row.differs) {
            EXPECT_FALSE(sameCalls(expected, before)) << "the change shows in the sweep's output";
        }
        EXPECT_TRUE(sameCalls(throughMemo(memo, changed), expected));
        EXPECT_EQ(memo.replays(), row.replayed ? 1 : 0);
        // The changed frame's sweep is kept in turn.
        Frame again(row.text);
        if (row.edit) row.edit(again);
        EXPECT_TRUE(sameCalls(throughMemo(memo, again), expected));
        EXPECT_EQ(memo.replays(), row.replayed ? 2 : 1);
    }
}

TEST_F(SweepMemoTest, AnInterruptedSweepIsNotKept) {
    const std::string text = scene(kView);
    Frame reference(text);
    ASSERT_NE(reference.set, nullptr);
    const std::string full = swept(reference);
    SweepMemo memo;
    for (long stopAt : {1L, 5L, 200L}) {
        SCOPED_TRACE(stopAt);
        Frame stopped(text);
        CallLog log;
        log.stopAt = stopAt;
        memo.sweep(stopped.set, stopped.plot, &log.cb);
        EXPECT_EQ(log.asks, stopAt);
        EXPECT_LT(log.text.size(), full.size());
        // The frame is swept whole the next time, not replayed from the cut one.
        Frame whole(text);
        EXPECT_TRUE(sameCalls(throughMemo(memo, whole), full));
        EXPECT_EQ(memo.replays(), 0);
        memo.clear();
    }
    // A sweep that ran to its end is kept; cleared, it is not.
    Frame once(text), twice(text), thrice(text);
    EXPECT_TRUE(sameCalls(throughMemo(memo, once), full));
    EXPECT_TRUE(sameCalls(throughMemo(memo, twice), full));
    EXPECT_EQ(memo.replays(), 1);
    memo.clear();
    EXPECT_TRUE(sameCalls(throughMemo(memo, thrice), full));
    EXPECT_EQ(memo.replays(), 1);
}

// What the pipeline's frame stages draw (set-up, transform, lighting, output, axes).
std::string rendered(const std::string& text, SweepMemo* memo) {
    Frame f(text, false);
    CallLog log;
    if (f.set) plot_render_frame(f.plot, f.plot->first, f.set, &log.cb, nullptr, memo);
    return log.text;
}

// A stage that draws nothing but says that it ran.
int stageRuns = 0;
void countingStage(PlotDrawables*, const PlotRecord*, PlotOutputCallbacks*) { ++stageRuns; }

TEST_F(SweepMemoTest, ThePipelineGoesThroughTheMemoForTheSweepOnly) {
    const std::string text = scene(std::string(kView) + ", AXESSTYLE(BOX)");
    const std::string plain = rendered(text, nullptr);
    ASSERT_NE(plain.find("\nA "), std::string::npos) << "axes";
    SweepMemo memo;
    EXPECT_TRUE(sameCalls(rendered(text, &memo), plain));
    EXPECT_TRUE(sameCalls(rendered(text, &memo), plain));
    EXPECT_EQ(memo.replays(), 1);
    // Another stage, or none, is used as installed and the memo is not asked.
    struct Stage {
        const char* name;
        PlotHiddenSurface stage;
        int runs;
    } stages[] = {{"none: the direct output", nullptr, 0}, {"a stage of a caller's", countingStage, 2}};
    for (const Stage& s : stages) {
        SCOPED_TRACE(s.name);
        stageRuns = 0;
        plot_set_hidden_surface(s.stage);
        const std::string without = rendered(text, nullptr);
        SweepMemo unused;
        stageRuns = 0;
        EXPECT_TRUE(sameCalls(rendered(text, &unused), without));
        EXPECT_TRUE(sameCalls(rendered(text, &unused), without));
        EXPECT_EQ(unused.replays(), 0);
        EXPECT_EQ(stageRuns, s.runs);
    }
    plot_hidden_surface_install();
}

}  // namespace

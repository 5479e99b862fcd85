// The "{PLOTDATA" record: its fields in order, the plot engine's defaults when no options are
// stored, stored options winning over the structure's own, rejected and foreign records,
// options the plot engine would never produce, and the rebuilding of a plot record with and
// without its own copy of the source expression.  Every case checks that the error-jump and
// handler stacks end at the depth they started at.
#include "document/elements/plot/PlotData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"
#include "util/errjump.h"

namespace {

// A bare structure with no options of its own, so a record built from it shows what the plot
// engine fills in by itself.
const char* const k2D = "PLOT(CURVES([[0,0],[1,1],[2,0]]));";
// Style, axes style, projection and scaling are all given here, so a case that overlays stored
// options on this structure can tell the two sources apart.
const char* const k3D = "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]), STYLE(HIDDEN), AXESSTYLE(FRAME), "
                        "PROJECTION(10,20,3), SCALING(CONSTRAINED));";

// Structures are parsed into source and plot records are built in target, so freeing or checking
// target leaves the expressions a case still holds untouched.
class PlotDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two areas are members, so they already exist when the reset runs; the depths are
        // taken after it, so they are the baseline for the test body alone.
        storage_reset();
        handlerDepth = error_handler_depth();
        jumpDepth = errjump_depth();
    }
    void TearDown() override {
        EXPECT_EQ(error_handler_depth(), handlerDepth);
        EXPECT_EQ(errjump_depth(), jumpDepth);
    }

    // The arguments of the PLOT or PLOT3D call in the test's own area (the reader's expression
    // reads reset the default area).
    const DagWord* structure(const char* text) {
        // The push lasts until this function returns, so the parse allocates in source. No case
        // frees source, so the returned pointer stays good until the fixture is destroyed, even
        // across later reads.
        StoragePush push(source.get());
        Dag call = parse_text(text);
        EXPECT_TRUE(call && dag_type(call) == DAG_FUNCTION) << text;
        // A failed parse has already recorded a test failure above; the null only keeps dag_op
        // from being called on nothing.
        return call ? dag_op(call, 2) : nullptr;
    }
    PlotRecord* parsed(const char* text, int dimension, StorageArea* area) {
        return parsePlotStructure(structure(text), dimension, area);
    }
    // A null plot writes the record with flag 0 and no options; a null structure as well writes
    // the form that carries no expression.
    std::string written(const PlotRecord* plot, const DagWord* s, int dimension) {
        KWorksheetWriter writer;
        writePlotData(writer, plot, s, dimension);
        return writer.getBuffer();
    }
    // The reader is gone when this returns, so whatever the record needs afterwards has to live in
    // the area passed in.
    PlotRecord* readBack(const std::string& text, StorageArea* area) {
        KWorksheetReader reader;
        reader.openMemory(text);
        return readPlotData(reader, area);
    }

    OwnedArea source{0, "test-source"};
    OwnedArea target{STORAGE_ALIGN8, "test-target"};
    int handlerDepth = 0;
    int jumpDepth = 0;
};

// An area counts as empty only when both of its block chains are gone, so a leftover small or
// large allocation is noticed.
bool areaEmpty(const StorageArea* area) { return !area->smallChain && !area->largeChain; }

// Holds just the values that change between the 2-D and 3-D defaults; those that are the same for
// both are written out in expectDefaults.
struct Defaults {
    int dimension;
    int colourKind;
    int axesStyle;
};

// The ASSERT lines leave only this function, not the test that called it, so a caller that goes on
// to use the plot has to check it for null itself.
void expectDefaults(const PlotRecord* plot, const Defaults& d) {
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->dimension, d.dimension);
    EXPECT_EQ(plot->objectOptions.style, 2);
    EXPECT_EQ(plot->objectOptions.symbol, 0);
    EXPECT_EQ(plot->objectOptions.lineStyle, 1);
    EXPECT_EQ(plot->objectOptions.thickness, 0);
    EXPECT_EQ(plot->objectOptions.gridStyle, 2);
    // Colour and orientation are separate objects reached through pointers, so each is checked
    // before its fields are read.
    ASSERT_NE(plot->objectOptions.colour, nullptr);
    EXPECT_EQ(plot->objectOptions.colour->kind, d.colourKind);
    EXPECT_EQ(plot->options.lightModel, 0);
    EXPECT_EQ(plot->options.axesStyle, d.axesStyle);
    EXPECT_EQ(plot->options.scaling, 2);
    ASSERT_NE(plot->options.orientation, nullptr);
    EXPECT_EQ(plot->options.orientation->theta, 45);
    EXPECT_EQ(plot->options.orientation->phi, 45);
    EXPECT_EQ(plot->options.orientation->r, 1);
    EXPECT_EQ(plot->options.projection, 0);
}

TEST_F(PlotDataTest, RecordWithoutPlotRecordHoldsItsFieldsInOrder) {
    const DagWord* s = structure(k2D);
    std::string text = written(nullptr, s, 2);
    // With a start position of 0, rfind can match only at index 0, which makes this a plain
    // "starts with" test.
    EXPECT_EQ(text.rfind("{PLOTDATA ", 0), 0u) << text;

    KWorksheetReader reader;
    reader.openMemory(text);
    std::string token;
    reader.readToken(token);
    EXPECT_EQ(token, "{PLOTDATA");
    // The flag starts at -1 so that a read which stores nothing cannot pass as the expected 0.
    int dimension = 0, flag = -1;
    reader.readInt(dimension);
    EXPECT_EQ(dimension, 2);
    Dag back = nullptr;
    reader.readExpression(back);
    // The expression read back is a new tree, so it is compared by content. The original survives
    // the read because structure() put it in source.
    EXPECT_TRUE(dag_equal(back, s));
    reader.readInt(flag);
    // Flag 0 means that no option values follow, so the very next token has to be the closing
    // brace.
    EXPECT_EQ(flag, 0);
    reader.readToken(token);
    EXPECT_EQ(token, "}");
    EXPECT_TRUE(reader.atEnd());
}

TEST_F(PlotDataTest, RecordWithoutOptionsReadsBackWithTheEngineDefaults) {
    struct Row {
        const char* name;
        const char* text;
        Defaults defaults;
    };
    const Row rows[] = {
        {"2-D", k2D, {2, SHADE_NONE, AXES_NORMAL}},
        {"3-D", "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));", {3, SHADE_XYZ, AXES_NONE}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No plot record is passed to the writer, so the options checked below can only come from
        // the structure and the engine.
        PlotRecord* plot = readBack(written(nullptr, structure(row.text), row.defaults.dimension), target.get());
        expectDefaults(plot, row.defaults);
        if (plot) {
            EXPECT_EQ(plot->area, target.get());
            // The record read back carries its source expression although none was stored with a
            // plot record.
            EXPECT_NE(plot->source, nullptr);
        }
    }
}

TEST_F(PlotDataTest, StoredOptionsWinOverTheStructuresOwnAndKeepTheirOrder) {
    OwnedArea first(STORAGE_ALIGN8, "first");
    PlotRecord* plot = parsed("PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));", 3, first.get());
    ASSERT_NE(plot, nullptr);
    // Symbol 3, line style 4, thickness 2 and grid style 1 differ from the defaults 0, 1, 0 and 2,
    // so a field that is dropped or swapped on the way shows up.
    plot->objectOptions.style = STYLE_CONTOUR;
    plot->objectOptions.symbol = 3;
    plot->objectOptions.lineStyle = 4;
    plot->objectOptions.thickness = 2;
    plot->objectOptions.gridStyle = 1;
    plot->objectOptions.colour->kind = SHADE_ZGREY;
    plot->options.lightModel = LIGHT_2;
    plot->options.axesStyle = AXES_BOX;
    plot->options.scaling = SCALING_DEFAULT;
    // 12.5 and -30.25 are exact in binary, so they can be compared with == after the trip through
    // text.
    plot->options.orientation->theta = 12.5;
    plot->options.orientation->phi = -30.25;
    plot->options.orientation->r = 4;
    plot->options.projection = 2;

    // The record carries a structure whose own options all differ.
    std::string text = written(plot, structure(k3D), 3);
    KWorksheetReader reader;
    reader.openMemory(text);
    std::string token;
    int n = 0;
    Dag ignored = nullptr;
    reader.readToken(token);
    reader.readInt(n);
    reader.readExpression(ignored);
    // The flag and nine option integers stand before the first double. They are read by count, so
    // adding or moving an integer field in the record means changing this size.
    int ints[10] = {};
    for (int& v : ints) reader.readInt(v);
    EXPECT_EQ(ints[0], 1);
    double projection[3] = {};
    for (double& v : projection) reader.readDouble(v);
    // The record stores r, phi, theta, the reverse of the order in which they were set above: 4,
    // then -30.25, then 12.5. Writer and reader have to agree on this, or the angles trade places
    // unnoticed.
    EXPECT_EQ(projection[0], 4);       // third value first
    EXPECT_EQ(projection[1], -30.25);
    EXPECT_EQ(projection[2], 12.5);

    // The structure in this text asks for HIDDEN, FRAME and CONSTRAINED, so finding the contour
    // style and box axes below shows that the stored options were applied last.
    PlotRecord* back = readBack(text, target.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->objectOptions.style, STYLE_CONTOUR);
    EXPECT_EQ(back->objectOptions.symbol, 3);
    EXPECT_EQ(back->objectOptions.lineStyle, 4);
    EXPECT_EQ(back->objectOptions.thickness, 2);
    EXPECT_EQ(back->objectOptions.gridStyle, 1);
    EXPECT_EQ(back->objectOptions.colour->kind, SHADE_ZGREY);
    EXPECT_EQ(back->options.lightModel, LIGHT_2);
    EXPECT_EQ(back->options.axesStyle, AXES_BOX);
    EXPECT_EQ(back->options.scaling, SCALING_DEFAULT);
    EXPECT_EQ(back->options.orientation->theta, 12.5);
    EXPECT_EQ(back->options.orientation->phi, -30.25);
    EXPECT_EQ(back->options.orientation->r, 4);
    EXPECT_EQ(back->options.projection, 2);

    // Written again, the record is the same text.
    EXPECT_EQ(written(back, structure(k3D), 3), text);
}

TEST_F(PlotDataTest, ForeignOrDamagedRecordsGiveNullAndTheNextRecordReads) {
    const std::string good = written(nullptr, structure(k2D), 2);
    struct Row {
        const char* name;
        std::string first;
    };
    // The first row shares its opening letters with the real name and holds a nested record, so
    // the whole token must be compared and the skip must balance braces. The last row cuts the
    // good record before its flag, the last '0' in it, and puts flag 1, two integers and an "x"
    // where a third integer belongs.
    const Row rows[] = {
        {"other name", "{PLOTDATAX 2 \"x\" 0 {NESTED 1 \"a\" } }"},
        {"damaged dimension", "{PLOTDATA two \"x\" 0 }"},
        {"no expression", "{PLOTDATA 2 17 0 }"},
        {"rejected structure", written(nullptr, structure("PLOT(FOO(1));"), 2)},
        {"damaged options", good.substr(0, good.rfind('0')) + "1 2 0 x }"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KWorksheetReader reader;
        // A good record follows each bad one, so the second read succeeds only if the first
        // consumed its record up to the matching brace and no further.
        reader.openMemory(row.first + "\n" + good);
        EXPECT_EQ(readPlotData(reader, target.get()), nullptr);
        EXPECT_TRUE(areaEmpty(target.get()));
        EXPECT_EQ(reader.braceDepth(), 0);
        PlotRecord* next = readPlotData(reader, target.get());
        EXPECT_NE(next, nullptr);
        // The area must be empty again before the next row, because each row checks that its bad
        // record left nothing there.
        storage_free(target.get());
    }
}

// A region with no plot (an empty smart plot) writes its record with no expression: read
// back it is no plot and no error, so the loader reports no problem with the worksheet; an
// expression that is damaged or not closed still is one.
TEST_F(PlotDataTest, ARecordWrittenWithoutAPlotReadsBackAsNoneWithoutAnError) {
    const std::string none = written(nullptr, nullptr, 2);
    EXPECT_EQ(none, "{PLOTDATA 2 \"G\" 0 }");
    const std::string good = written(nullptr, structure(k2D), 2);
    struct Row {
        const char* name;
        std::string first;
        bool raises;
    };
    // "G" alone stands for the missing expression. "GG" begins the same way but has something
    // after it, so it has to count as damage and not as an empty plot.
    const Row rows[] = {
        {"written without a plot", none, false},
        {"an encoding after the null", "{PLOTDATA 2 \"GG\" 0 }", true},
        {"not closed", "{PLOTDATA 2 \"G 0 }", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KWorksheetReader reader;
        reader.openMemory(row.first + "\n" + good);
        // The flag stays set once an error has been raised, so it is cleared before each read to
        // tie the result to this row.
        errorRaised = 0;
        EXPECT_EQ(readPlotData(reader, target.get()), nullptr);
        EXPECT_EQ(errorRaised != 0, row.raises);
        if (row.raises) continue;   // a string not closed runs on into the next record
        EXPECT_EQ(reader.braceDepth(), 0);
        EXPECT_NE(readPlotData(reader, target.get()), nullptr);
        storage_free(target.get());
    }
    // The rows that raise leave the flag set; it is cleared so that later tests in the same
    // process do not start with it.
    errorRaised = 0;
}

// Reading the opening token puts the reader inside OUTER at depth 1, and the next token is the
// brace that closes OUTER. The plot reader must leave it for the caller: a depth of 0 afterwards
// would mean it had been swallowed.
TEST_F(PlotDataTest, AtTheEndOfAnEnclosingRecordNothingIsConsumed) {
    KWorksheetReader reader;
    reader.openMemory(std::string("{OUTER }"));
    std::string token;
    reader.readToken(token);
    EXPECT_EQ(readPlotData(reader, target.get()), nullptr);
    EXPECT_EQ(reader.braceDepth(), 1);
}

TEST_F(PlotDataTest, RejectedStructuresFreeTheTargetArea) {
    // Each row fails in its own way: an unknown object, a title with nothing to draw, two
    // coordinates where three are needed, and a style that is refused in 2-D.
    const struct {
        const char* text;
        int dimension;
    } rows[] = {
        {"PLOT(FOO(1));", 2},
        {"PLOT(TITLE(a));", 2},
        {"PLOT3D(POINTS([1, 2]));", 3},
        {"PLOT(CURVES([[0,0],[1,1]]), STYLE(DEFAULT));", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Something already in the area goes too: nothing parsed into it survives.
        dag_alloc(target.get(), 600);
        // A rejected structure empties the whole area, not just what the parse added. Callers must
        // therefore not pass an area holding data they still need.
        EXPECT_EQ(parsed(row.text, row.dimension, target.get()), nullptr);
        EXPECT_TRUE(areaEmpty(target.get()));
    }
}

// Values the structure reader never produces for the dimension keep the reader's defaults;
// each row changes one option of an otherwise default record.
TEST_F(PlotDataTest, OptionsOutsideWhatTheEngineAcceptsKeepTheDefaults) {
    using Set = void (*)(PlotRecord*);
    struct Row {
        const char* name;
        int dimension;
        Set set;
    };
    // Many rows sit one step past the largest value in use: style 8 after 7, symbol 6 after 5,
    // colour 10 after 9, light model 7 after 6, axes style 5 after 4. The rows named 2-D use
    // values that may be fine in 3-D but have no place in a 2-D plot.
    const Row rows[] = {
        {"style 8", 3, [](PlotRecord* p) { p->objectOptions.style = 8; }},
        {"style -1", 3, [](PlotRecord* p) { p->objectOptions.style = -1; }},
        {"2-D style DEFAULT", 2, [](PlotRecord* p) { p->objectOptions.style = STYLE_DEFAULT; }},
        {"2-D style HIDDEN", 2, [](PlotRecord* p) { p->objectOptions.style = STYLE_HIDDEN; }},
        {"symbol 6", 3, [](PlotRecord* p) { p->objectOptions.symbol = 6; }},
        {"symbol -2", 2, [](PlotRecord* p) { p->objectOptions.symbol = -2; }},
        {"line style 0", 3, [](PlotRecord* p) { p->objectOptions.lineStyle = 0; }},
        {"line style -7", 2, [](PlotRecord* p) { p->objectOptions.lineStyle = -7; }},
        {"thickness -1", 3, [](PlotRecord* p) { p->objectOptions.thickness = -1; }},
        {"grid style 3", 3, [](PlotRecord* p) { p->objectOptions.gridStyle = 3; }},
        {"colour 0", 3, [](PlotRecord* p) { p->objectOptions.colour->kind = 0; }},
        {"colour 10", 2, [](PlotRecord* p) { p->objectOptions.colour->kind = 10; }},
        {"light model 7", 3, [](PlotRecord* p) { p->options.lightModel = 7; }},
        {"2-D light model", 2, [](PlotRecord* p) { p->options.lightModel = LIGHT_1; }},
        {"axes style 5", 3, [](PlotRecord* p) { p->options.axesStyle = 5; }},
        {"axes style -1", 2, [](PlotRecord* p) { p->options.axesStyle = -1; }},
        {"scaling 3", 3, [](PlotRecord* p) { p->options.scaling = 3; }},
        {"projection 3", 3, [](PlotRecord* p) { p->options.projection = 3; }},
        {"2-D projection", 2, [](PlotRecord* p) { p->options.projection = 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both structures are free of options, so whatever replaces a refused value must be the
        // engine's default.
        const char* text = row.dimension == 2 ? k2D : "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));";
        OwnedArea first(STORAGE_ALIGN8, "first");
        PlotRecord* plot = parsed(text, row.dimension, first.get());
        ASSERT_NE(plot, nullptr);
        // The value is changed after parsing, since the parser itself would not produce it.
        row.set(plot);
        const Defaults defaults = row.dimension == 2 ? Defaults{2, SHADE_NONE, AXES_NORMAL}
                                                     : Defaults{3, SHADE_XYZ, AXES_NONE};
        // The full set of defaults is compared, so one refused value must not disturb the other
        // options either.
        expectDefaults(readBack(written(plot, structure(text), row.dimension), target.get()), defaults);
        storage_free(target.get());
        // The same through a rebuild from the stored record.
        expectDefaults(buildPlotRecord(plot, structure(text), target.get(), nullptr), defaults);
        storage_free(target.get());
    }
}

TEST_F(PlotDataTest, NonFiniteProjectionValuesKeepTheDefaults) {
    const double bad[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    const char* text = "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));";
    for (double value : bad) {
        SCOPED_TRACE(value);
        OwnedArea first(STORAGE_ALIGN8, "first");
        PlotRecord* stored = parsed(text, 3, first.get());
        ASSERT_NE(stored, nullptr);
        // All three values are spoiled at once, and each has to fall back by itself: 45 and 45 for
        // the angles and 1 for r.
        stored->options.orientation->theta = value;
        stored->options.orientation->phi = value;
        stored->options.orientation->r = value;
        // The rebuild takes the stored record directly, with no text in between, so the infinities
        // and the NaN reach its checks unchanged.
        expectDefaults(buildPlotRecord(stored, structure(text), target.get(), nullptr), {3, SHADE_XYZ, AXES_NONE});
        storage_free(target.get());
        // Written, the values become finite ones the reader reads; the record stays readable.
        EXPECT_NE(readBack(written(stored, structure(text), 3), target.get()), nullptr);
        storage_free(target.get());
    }
}

TEST_F(PlotDataTest, BuildCopiesTheSourceIntoTheGivenArea) {
    OwnedArea stored(STORAGE_ALIGN8, "stored");
    OwnedArea expressions(0, "expressions");
    // The original stays in source, out of reach of the free below, and serves as the reference
    // for the last comparison.
    const DagWord* original = structure(k3D);
    PlotRecord* record = parsed(k3D, 3, stored.get());
    ASSERT_NE(record, nullptr);
    // Gives the record its own copy of the expression, in the same area as the record, so both
    // disappear together when stored is freed.
    record->source = dag_copy_deep(original, dag_alloc, stored.get());
    ASSERT_NE(record->source, nullptr);
    record->objectOptions.symbol = 4;
    // The rebuild may push areas while it works; the top is noted here to show that it pops every
    // one of them.
    const int depth = storage_stack_top();

    // The structure passed in differs on purpose from the record's own source. The result must
    // carry the record's source, copied into the last argument's area, and not the POINTS
    // structure.
    PlotRecord* built = buildPlotRecord(record, structure("PLOT3D(POINTS([0,0,0]));"), target.get(), expressions.get());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(storage_stack_top(), depth);
    EXPECT_EQ(built->dimension, 3);
    EXPECT_EQ(built->area, target.get());
    EXPECT_EQ(built->objectOptions.symbol, 4);
    ASSERT_NE(built->source, nullptr);
    EXPECT_TRUE(StorageExtents(expressions.get()).holds(built->source));
    // The area the source was copied from is freed before the comparison, so the new copy has to
    // stand on its own.
    storage_free(stored.get());
    EXPECT_TRUE(dag_equal(built->source, original));
}

TEST_F(PlotDataTest, BuildWithoutAreaKeepsTheStructureAndMissingPartsGiveNull) {
    OwnedArea stored(STORAGE_ALIGN8, "stored");
    PlotRecord* record = parsed(k2D, 2, stored.get());
    ASSERT_NE(record, nullptr);
    const DagWord* s = structure(k2D);
    PlotRecord* built = buildPlotRecord(record, s, target.get(), nullptr);
    ASSERT_NE(built, nullptr);
    // With no expression area the record just points at the caller's structure, so that structure
    // must live at least as long as the record.
    EXPECT_EQ(built->source, s);

    EXPECT_EQ(buildPlotRecord(nullptr, s, target.get(), nullptr), nullptr);
    EXPECT_EQ(buildPlotRecord(record, nullptr, target.get(), nullptr), nullptr);
    // A structure the engine rejects.
    EXPECT_EQ(buildPlotRecord(record, structure("PLOT(3);"), target.get(), nullptr), nullptr);
    // The record built earlier in this test was in target as well, so it is gone by now and must
    // not be used after the failed call.
    EXPECT_TRUE(areaEmpty(target.get()));
}

}  // namespace

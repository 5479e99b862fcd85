// The plot commands and the option tables of the plot menus: every id of 0..65535 through
// isPlotCommand, every item of every group written into a plot record and read back, the
// defaults and the projection, and the angles brought into -180..180.
#include "document/elements/plot/PlotOptionMenus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "document/elements/plot/PlotData.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"

namespace {

// The list is written out by hand instead of being taken from the tables under test, so a change
// to the command set has to be made in both places.
TEST(PlotCommands, ExactlyTheListedIdsArePlotCommands) {
    std::set<int> listed = {19510, 19520, 19530, 19540, 19550, 19560, 19570, 19580, 19590, 19600, 19610, 19620,
                            20505, 20510, 20520, 20530, 20540, 10010, 10020, 10030, 10040, 10045, 12010, 12020,
                            14010, 14020, 14030, 14040, 14050, 14060, 14070, 14075, 14111, 14112,
                            15010, 15020, 15030, 15040, 15050, 15060, 15065, 15070, 15080, 15090, 15100, 15110, 15120,
                            17510, 17520, 17530, 17540, 17550, 17560, 21500, 22500, 23500};
    // The ranges are inclusive and add 6 + 5 + 4 + 6 + 5 + 4 + 25 = 55 ids to the 56 single ones
    // above, which makes 111.
    for (auto [first, last] : {std::pair{10051, 10056}, {10061, 10065}, {10071, 10074}, {14081, 14086},
                               {14091, 14095}, {14101, 14104}, {21001, 21025}})
        for (int id = first; id <= last; ++id) listed.insert(id);
    // A set drops duplicates silently, so an id typed twice or a range that overlaps another shows
    // only as a smaller size. The test stops here, before a faulty list is held against the code.
    ASSERT_EQ(listed.size(), 111u);
    int accepted = 0;
    for (int id = 0; id <= 65535; ++id) {
        accepted += isPlotCommand(id);
        EXPECT_EQ(isPlotCommand(id), listed.count(id) == 1) << id;
    }
    EXPECT_EQ(accepted, 111);
    EXPECT_FALSE(isPlotCommand(-1));
    // 65536 + 19510 is 85046, whose low 16 bits are 19510. It must be refused, so the id may not
    // be cut to 16 bits before the lookup.
    EXPECT_FALSE(isPlotCommand(65536 + 19510));
}

// Every plot of a case is built in the one area and lives until the fixture goes, so a case can
// hold a 2-D and a 3-D record side by side.
class PlotOptionTables : public ::testing::Test {
protected:
    void SetUp() override { storage_reset(); }
    PlotRecord* plot(const char* text, int dimension) {
        Dag call = parse_text(text);
        EXPECT_NE(call, nullptr) << text;
        // Only the record goes into area_; the call itself is parsed with no area pushed.
        PlotRecord* p = call ? parsePlotStructure(dag_op(call, 2), dimension, area_.get()) : nullptr;
        EXPECT_NE(p, nullptr) << text;
        return p;
    }
    OwnedArea area_{0, "test-plot"};
};

const char* const k2D = "PLOT(CURVES([[0,0],[1,1]]));";
const char* const k3D = "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));";

// The option value a field holds on the record.
int fieldValue(const PlotRecord& p, PlotOptionField field) {
    // Reads the record directly and not through readPlotOption, so a write can be checked without
    // trusting the read that is tested next to it.
    switch (field) {
    case FIELD_STYLE: return p.objectOptions.style;
    case FIELD_SYMBOL: return p.objectOptions.symbol;
    case FIELD_LINE_STYLE: return p.objectOptions.lineStyle;
    case FIELD_LINE_WIDTH: return p.objectOptions.thickness;
    case FIELD_GRID_STYLE: return p.objectOptions.gridStyle;
    case FIELD_SHADING: return p.objectOptions.colour->kind;
    case FIELD_LIGHTING: return p.options.lightModel;
    case FIELD_AXES: return p.options.axesStyle;
    case FIELD_SCALING: return p.options.scaling;
    // Colour and projection have no single integer field to return. No row expects -1, so adding
    // one for them here would fail.
    default: return -1;
    }
}

TEST_F(PlotOptionTables, EveryItemWritesItsValueAndTheValueReadsBack) {
    struct Row {
        int dimension, id;
        PlotOptionField field;
        // The id read back differs from the id written where two items store the same value. In
        // 2-D, 10045 and 10030 both write style 2, which reads as 10030; in 3-D, 14075 and 14040
        // both write 1, which reads as 14040. Line style 1 and shading 1 have such pairs too.
        int writes, readsAs;
    } rows[] = {
        {2, 10045, FIELD_STYLE, 2, 10030}, {2, 10030, FIELD_STYLE, 2, 10030}, {2, 10040, FIELD_STYLE, 3, 10040},
        {2, 10020, FIELD_STYLE, 5, 10020}, {2, 10010, FIELD_STYLE, 6, 10010},
        {2, 10056, FIELD_SYMBOL, 0, 10056}, {2, 10051, FIELD_SYMBOL, 1, 10051}, {2, 10052, FIELD_SYMBOL, 2, 10052},
        {2, 10055, FIELD_SYMBOL, 3, 10055}, {2, 10054, FIELD_SYMBOL, 4, 10054}, {2, 10053, FIELD_SYMBOL, 5, 10053},
        {2, 10065, FIELD_LINE_STYLE, 1, 10065}, {2, 10061, FIELD_LINE_STYLE, 1, 10065},
        {2, 10062, FIELD_LINE_STYLE, 2, 10062}, {2, 10063, FIELD_LINE_STYLE, 3, 10063},
        {2, 10064, FIELD_LINE_STYLE, 4, 10064},
        {2, 10074, FIELD_LINE_WIDTH, 0, 10074}, {2, 10071, FIELD_LINE_WIDTH, 1, 10071},
        {2, 10072, FIELD_LINE_WIDTH, 2, 10072}, {2, 10073, FIELD_LINE_WIDTH, 3, 10073},
        {2, 20540, FIELD_AXES, 1, 20540}, {2, 20510, FIELD_AXES, 2, 20510}, {2, 20520, FIELD_AXES, 3, 20520},
        {2, 20530, FIELD_AXES, 4, 20530},
        {2, 12020, FIELD_SCALING, 2, 12020}, {2, 12010, FIELD_SCALING, 1, 12010},
        {3, 14075, FIELD_STYLE, 1, 14040}, {3, 14010, FIELD_STYLE, 2, 14010}, {3, 14020, FIELD_STYLE, 3, 14020},
        {3, 14030, FIELD_STYLE, 4, 14030}, {3, 14040, FIELD_STYLE, 1, 14040}, {3, 14050, FIELD_STYLE, 7, 14050},
        {3, 14060, FIELD_STYLE, 6, 14060}, {3, 14070, FIELD_STYLE, 5, 14070},
        {3, 14086, FIELD_SYMBOL, 0, 14086}, {3, 14081, FIELD_SYMBOL, 1, 14081}, {3, 14082, FIELD_SYMBOL, 2, 14082},
        {3, 14085, FIELD_SYMBOL, 3, 14085}, {3, 14084, FIELD_SYMBOL, 4, 14084}, {3, 14083, FIELD_SYMBOL, 5, 14083},
        {3, 14095, FIELD_LINE_STYLE, 1, 14095}, {3, 14091, FIELD_LINE_STYLE, 1, 14095},
        {3, 14092, FIELD_LINE_STYLE, 2, 14092}, {3, 14093, FIELD_LINE_STYLE, 3, 14093},
        {3, 14094, FIELD_LINE_STYLE, 4, 14094},
        {3, 14104, FIELD_LINE_WIDTH, 0, 14104}, {3, 14101, FIELD_LINE_WIDTH, 1, 14101},
        {3, 14102, FIELD_LINE_WIDTH, 2, 14102}, {3, 14103, FIELD_LINE_WIDTH, 3, 14103},
        {3, 14112, FIELD_GRID_STYLE, 2, 14112}, {3, 14111, FIELD_GRID_STYLE, 1, 14111},
        {3, 15065, FIELD_SHADING, 1, 15065}, {3, 15010, FIELD_SHADING, 1, 15065}, {3, 15020, FIELD_SHADING, 2, 15020},
        {3, 15030, FIELD_SHADING, 3, 15030}, {3, 15040, FIELD_SHADING, 4, 15040}, {3, 15050, FIELD_SHADING, 5, 15050},
        {3, 15060, FIELD_SHADING, 9, 15060},
        {3, 15070, FIELD_LIGHTING, 1, 15070}, {3, 15080, FIELD_LIGHTING, 2, 15080},
        {3, 15090, FIELD_LIGHTING, 3, 15090}, {3, 15100, FIELD_LIGHTING, 4, 15100},
        {3, 15110, FIELD_LIGHTING, 5, 15110}, {3, 15120, FIELD_LIGHTING, 6, 15120},
        {3, 20540, FIELD_AXES, 1, 20540}, {3, 20510, FIELD_AXES, 2, 20510}, {3, 20520, FIELD_AXES, 3, 20520},
        {3, 20530, FIELD_AXES, 4, 20530},
        {3, 17560, FIELD_SCALING, 2, 17560}, {3, 17550, FIELD_SCALING, 1, 17550},
    };
    // The two empty slots let the dimension serve as the index, so plots[2] is the 2-D record and
    // plots[3] the 3-D one.
    PlotRecord* plots[] = {nullptr, nullptr, plot(k2D, 2), plot(k3D, 3)};
    int seen[2] = {0, 0};
    for (const Row& row : rows) {
        const PlotOptionGroup* group = plotOptionGroupOf(row.dimension, row.id);
        ASSERT_NE(group, nullptr) << row.id;
        EXPECT_EQ(group->field, row.field) << row.id;
        PlotRecord& p = *plots[row.dimension];
        // The same two records are used for all rows, so each write lands on top of what earlier
        // rows left behind.
        writePlotOption(p, *group, row.id);
        EXPECT_EQ(fieldValue(p, row.field), row.writes) << row.id;
        EXPECT_EQ(readPlotOption(p, *group), row.readsAs) << row.id;
        ++seen[row.dimension - 2];
    }
    // Every id of every option group (the colours and the projection apart) has its row.
    for (int dimension : {2, 3}) {
        // Adds up the sizes of the groups and compares them with the rows counted above, 26 for
        // 2-D and 44 for 3-D. A menu item added to a table without a row here makes the sums
        // differ.
        int count = 0, ids = 0;
        const PlotOptionGroup* groups = plotOptionGroups(dimension, count);
        for (int i = 0; i < count; ++i)
            if (groups[i].field != FIELD_COLOUR && groups[i].field != FIELD_PROJECTION) ids += groups[i].count;
        EXPECT_EQ(ids, seen[dimension - 2]) << dimension;
    }
}

TEST_F(PlotOptionTables, ValuesOutsideTheTablesReadAsTheDefaults) {
    PlotRecord* p2 = plot(k2D, 2);
    PlotRecord* p3 = plot(k3D, 3);
    p2->objectOptions.style = 1;   // no 2-D entry
    // Style 1 exists only in the 3-D table, so the 2-D read falls back to 10045. That id never
    // comes back from a stored value, since 2 reads as 10030.
    EXPECT_EQ(readPlotOption(*p2, *plotOptionGroupOf(2, 10010)), 10045);
    p2->objectOptions.lineStyle = 1;
    // This value is in the table, but under two ids, and the read has to settle on 10065 even when
    // the group was looked up through 10061.
    EXPECT_EQ(readPlotOption(*p2, *plotOptionGroupOf(2, 10061)), 10065);
    p3->objectOptions.style = 0;
    EXPECT_EQ(readPlotOption(*p3, *plotOptionGroupOf(3, 14010)), 14075);
    // The colour object is optional, so both the read and the write of the shading group must
    // check the pointer before using it.
    p3->objectOptions.colour = nullptr;   // a plot without a shading option
    EXPECT_EQ(readPlotOption(*p3, *plotOptionGroupOf(3, 15020)), 15065);
    writePlotOption(*p3, *plotOptionGroupOf(3, 15020), 15020);   // nothing to write into, no crash
    // The colours are stored by the region only.
    const PlotOptionGroup* colour = plotOptionGroupOf(3, 21003);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->field, FIELD_COLOUR);
    // The record has no place for this choice, so the read gives the group's default, 21025, and
    // the real value has to come from elsewhere.
    EXPECT_EQ(readPlotOption(*p3, *colour), 21025);
    // The lookup depends on the dimension: 14010 belongs to 3-D only and 10010 to 2-D only. An id
    // can also be a plot command and still have no group, as 22500 shows, so callers must expect
    // null.
    EXPECT_EQ(plotOptionGroupOf(2, 14010), nullptr);
    EXPECT_EQ(plotOptionGroupOf(3, 10010), nullptr);
    EXPECT_EQ(plotOptionGroupOf(2, 22500), nullptr);
}

TEST_F(PlotOptionTables, TheProjectionReadsKindAndParameterAndWritesThemTogether) {
    PlotRecord* p = plot(k3D, 3);
    const PlotOptionGroup& projection = *plotOptionGroupOf(3, 17510);
    EXPECT_EQ(projection.field, FIELD_PROJECTION);
    // Kind 1 reads as 17510 whatever stands beside it here, even 0.9, which under kind 2 means
    // 17540. Kinds 0 and 2 go by the parameter, and one that matches no item, such as 0.2, reads
    // as 17510 and not as the nearest item.
    struct Read { int kind; double parameter; int id; } reads[] = {
        {1, 0.9, 17510}, {2, 0.1, 17520}, {2, 0.5, 17530}, {2, 0.9, 17540}, {2, 0.2, 17510}, {0, 1.0, 17510},
        {0, 0.5, 17530},
    };
    for (const Read& r : reads) {
        p->options.projection = r.kind;
        // The parameter is kept in the orientation's r, so kind and parameter sit in two different
        // parts of the options.
        p->options.orientation->r = r.parameter;
        EXPECT_EQ(readPlotOption(*p, projection), r.id) << r.kind << " " << r.parameter;
    }
    // 17510 comes last so that it follows 0.9 from 17540: it must put the parameter back to 1.0,
    // not only change the kind.
    struct Write { int id, kind; double parameter; } writes[] = {
        {17520, 2, 0.1}, {17530, 2, 0.5}, {17540, 2, 0.9}, {17510, 1, 1.0},
    };
    for (const Write& w : writes) {
        writePlotOption(*p, projection, w.id);
        EXPECT_EQ(p->options.projection, w.kind) << w.id;
        EXPECT_EQ(p->options.orientation->r, w.parameter) << w.id;
        // Each pair that is written must lead back to the same id, so the menu marks the item just
        // chosen.
        EXPECT_EQ(readPlotOption(*p, projection), w.id);
    }
}

TEST(PlotAngles, AnglesComeIntoTheHalfTurnsInOneStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both ends of the range are allowed, and odd half turns keep their sign: 540 gives 180 and
    // -540 gives -180. 190 becomes 190 - 360 = -170. For 1e12 the remainder by 360 is 280, which
    // gives -80. NaN and the infinities have no angle, so they return the second argument.
    struct Row { double in, out; } rows[] = {
        {190, -170}, {-540, -180}, {540, 180}, {180, 180}, {-180, -180}, {-190, 170}, {45, 45}, {0, 0},
        {720, 0}, {1e12, std::fmod(1e12 - 180, 360) - 180}, {nan, 45}, {inf, 45}, {-inf, 45},
    };
    for (const Row& r : rows) EXPECT_EQ(normalizePlotAngle(r.in, 45), r.out) << r.in;
    // Going down from 1e12 by 360 at a time would take about 2.8 billion passes, so the result has
    // to come from a remainder. The range is checked apart from the formula in the table.
    EXPECT_GE(normalizePlotAngle(1e12, 45), -180);
    EXPECT_LE(normalizePlotAngle(1e12, 45), 180);
}

}  // namespace

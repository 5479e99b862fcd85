// The plot commands and the option groups of the plot menus (rules in PlotOptionMenus.h).
#include "document/elements/plot/PlotOptionMenus.h"

#include <cmath>
#include <iterator>

#include "document/tree/CommandId.h"

namespace {

using C = CommandId;

// The plot commands: the commands that are no option's, then the option items one by one, then
// the option items that run as ranges (the symbols, line styles and widths, grid styles and
// colours).
constexpr int kPlotCommands[] = {
    itemOf(C::AnimationPlay),
    itemOf(C::AnimationStop),
    itemOf(C::AnimationPlayStop),
    itemOf(C::AnimationNext),
    itemOf(C::AnimationForward),
    itemOf(C::AnimationBackward),
    itemOf(C::AnimationDirection),
    itemOf(C::AnimationFaster),
    itemOf(C::AnimationSlower),
    itemOf(C::AnimationSingle),
    itemOf(C::AnimationContinuous),
    itemOf(C::AnimationCycle),
    itemOf(C::PlotAngles),
    itemOf(C::PlotRedraw),
    itemOf(C::PlotScalingToggle),
    PLOT_AXES_RANGES,
    PLOT_AXES_BOXED,
    PLOT_AXES_FRAMED,
    PLOT_AXES_NORMAL,
    PLOT_AXES_NONE,
    PLOT_2D_LINE,
    PLOT_2D_POINT,
    PLOT_2D_PATCH,
    PLOT_2D_PATCH_NO_GRID,
    PLOT_2D_STYLE_DEFAULT,
    PLOT_2D_CONSTRAINED,
    PLOT_2D_UNCONSTRAINED,
    PLOT_3D_PATCH,
    PLOT_3D_PATCH_NO_GRID,
    PLOT_3D_PATCH_CONTOUR,
    PLOT_3D_HIDDEN_LINE,
    PLOT_3D_CONTOUR,
    PLOT_3D_WIREFRAME,
    PLOT_3D_POINT,
    PLOT_3D_STYLE_DEFAULT,
    PLOT_SHADING_XYZ,
    PLOT_SHADING_XY,
    PLOT_SHADING_Z,
    PLOT_SHADING_Z_HUE,
    PLOT_SHADING_Z_GRAYSCALE,
    PLOT_SHADING_NONE,
    PLOT_SHADING_DEFAULT,
    PLOT_LIGHTING_NONE,
    PLOT_USER_LIGHTING,
    PLOT_LIGHT_SCHEME_1,
    PLOT_LIGHT_SCHEME_2,
    PLOT_LIGHT_SCHEME_3,
    PLOT_LIGHT_SCHEME_4,
    PLOT_NO_PERSPECTIVE,
    PLOT_NEAR_PERSPECTIVE,
    PLOT_MEDIUM_PERSPECTIVE,
    PLOT_FAR_PERSPECTIVE,
    PLOT_3D_CONSTRAINED,
    PLOT_3D_UNCONSTRAINED,
};
// Both ends of a pair count as inside and isPlotCommand accepts any id between them, so the ids of
// a range must stay contiguous and the lower one must come first. The symbol, line and colour
// ranges end at their default item, although the group tables below put that item first.
constexpr int kPlotCommandRanges[][2] = {
    {PLOT_2D_SYMBOL_CROSS, PLOT_2D_SYMBOL_DEFAULT},      {PLOT_2D_LINE_SOLID, PLOT_2D_LINE_STYLE_DEFAULT},
    {PLOT_2D_LINE_THIN, PLOT_2D_LINE_WIDTH_DEFAULT},     {PLOT_3D_SYMBOL_CROSS, PLOT_3D_SYMBOL_DEFAULT},
    {PLOT_3D_LINE_SOLID, PLOT_3D_LINE_STYLE_DEFAULT},    {PLOT_3D_LINE_THIN, PLOT_3D_LINE_WIDTH_DEFAULT},
    {PLOT_3D_GRID_TRIANGULAR, PLOT_3D_GRID_RECTANGULAR}, {PLOT_COLOUR_FIRST, PLOT_COLOUR_DEFAULT},
};

// ---- 2-D groups (menu bar 1024) ----
constexpr int kStyle2D[] = {PLOT_2D_STYLE_DEFAULT, PLOT_2D_PATCH, PLOT_2D_PATCH_NO_GRID, PLOT_2D_POINT,
                            PLOT_2D_LINE};
// Parallel to kStyle2D, one value per id in the same order. A stored style of 6 matches index 4
// and reads as PLOT_2D_LINE; 1 and 4 do not occur here, so they read as the default item.
constexpr int kStyle2DRead[] = {0, 2, 3, 5, 6};
// The default and patch items are left out because the group's write default, 2, serves both.
// Choosing PLOT_2D_STYLE_DEFAULT therefore stores 2, which reads back as PLOT_2D_PATCH.
constexpr int kStyle2DWriteIds[] = {PLOT_2D_LINE, PLOT_2D_POINT, PLOT_2D_PATCH_NO_GRID};
constexpr int kStyle2DWrite[] = {6, 5, 3};

constexpr int kSymbol2D[] = {PLOT_2D_SYMBOL_DEFAULT, PLOT_2D_SYMBOL_CROSS,  PLOT_2D_SYMBOL_DIAMOND,
                             PLOT_2D_SYMBOL_BOX,     PLOT_2D_SYMBOL_CIRCLE, PLOT_2D_SYMBOL_POINT};
// Shared by the 2-D and 3-D symbol groups, so kSymbol2D and kSymbol3D must list their items in the
// same order.
constexpr int kSymbolRead[] = {0, 1, 2, 3, 4, 5};
constexpr int kSymbol2DWriteIds[] = {PLOT_2D_SYMBOL_CROSS, PLOT_2D_SYMBOL_DIAMOND, PLOT_2D_SYMBOL_BOX,
                                     PLOT_2D_SYMBOL_CIRCLE, PLOT_2D_SYMBOL_POINT};
// Starts at 1 because the default item is in neither write id table: it gets the write default 0,
// which reads back as the default item.
constexpr int kSymbolWrite[] = {1, 2, 3, 4, 5};

constexpr int kLineStyle2D[] = {PLOT_2D_LINE_STYLE_DEFAULT, PLOT_2D_LINE_SOLID, PLOT_2D_LINE_DOT,
                                PLOT_2D_LINE_DASH, PLOT_2D_LINE_DASH_DOT};
// The value 1 stands twice and idOf stops at the first match, so a stored 1 reads as the default
// item and never as the solid one. A stored 3 reads as the dash item. The 3-D group uses this
// table too.
constexpr int kLineStyleRead[] = {1, 1, 2, 3, 4};
// The solid and default items are absent, so both write the group's default of 1.
constexpr int kLineStyle2DWriteIds[] = {PLOT_2D_LINE_DOT, PLOT_2D_LINE_DASH, PLOT_2D_LINE_DASH_DOT};
constexpr int kLineStyleWrite[] = {2, 3, 4};

constexpr int kLineWidth2D[] = {PLOT_2D_LINE_WIDTH_DEFAULT, PLOT_2D_LINE_THIN, PLOT_2D_LINE_MEDIUM,
                                PLOT_2D_LINE_THICK};
// Used for both dimensions. A thickness of 0 is the default item, and one without an entry, such
// as 7, reads as the default too.
constexpr int kLineWidthRead[] = {0, 1, 2, 3};
constexpr int kLineWidth2DWriteIds[] = {PLOT_2D_LINE_THIN, PLOT_2D_LINE_MEDIUM, PLOT_2D_LINE_THICK};
constexpr int kLineWidthWrite[] = {1, 2, 3};

// Both dimensions use this table, so an axes id is found under either menu bar. The none item
// stands first and is therefore what an unmatched value such as 0 reads as.
constexpr int kAxes[] = {PLOT_AXES_NONE, PLOT_AXES_BOXED, PLOT_AXES_FRAMED, PLOT_AXES_NORMAL};
constexpr int kAxesRead[] = {1, 2, 3, 4};
// PLOT_AXES_NONE is absent and writes the group's default of 1, the value it is read from.
constexpr int kAxesWriteIds[] = {PLOT_AXES_BOXED, PLOT_AXES_FRAMED, PLOT_AXES_NORMAL};
constexpr int kAxesWrite[] = {2, 3, 4};

constexpr int kScaling2D[] = {PLOT_2D_UNCONSTRAINED, PLOT_2D_CONSTRAINED};
// Runs downwards because the unconstrained item comes first as the default and stands for 2, while
// the constrained item stands for 1.
constexpr int kScalingRead[] = {2, 1};
// One pair is enough: the unconstrained item falls through to the write default of 2.
constexpr int kScaling2DWriteIds[] = {PLOT_2D_CONSTRAINED};
constexpr int kScalingWrite[] = {1};

// With no value tables beside it, only the first place matters for reading: readPlotOption returns
// that id whatever the plot holds. The remaining order has no effect on lookups.
constexpr int kColour[] = {
    PLOT_COLOUR_DEFAULT,   PLOT_COLOUR_AQUAMARINE, PLOT_COLOUR_BLACK,  PLOT_COLOUR_BLUE,
    PLOT_COLOUR_BROWN,     PLOT_COLOUR_CORAL,      PLOT_COLOUR_CYAN,   PLOT_COLOUR_GOLD,
    PLOT_COLOUR_GREY,      PLOT_COLOUR_GREEN,      PLOT_COLOUR_KHAKI,  PLOT_COLOUR_MAGENTA,
    PLOT_COLOUR_MAROON,    PLOT_COLOUR_NAVY,       PLOT_COLOUR_ORANGE, PLOT_COLOUR_PINK,
    PLOT_COLOUR_PLUM,      PLOT_COLOUR_RED,        PLOT_COLOUR_SIENNA, PLOT_COLOUR_TAN,
    PLOT_COLOUR_TURQUOISE, PLOT_COLOUR_VIOLET,     PLOT_COLOUR_WHEAT,  PLOT_COLOUR_WHITE,
    PLOT_COLOUR_YELLOW};

// ---- 3-D groups (menu bar 1025) ----
constexpr int kStyle3D[] = {PLOT_3D_STYLE_DEFAULT, PLOT_3D_PATCH,       PLOT_3D_PATCH_NO_GRID,
                            PLOT_3D_PATCH_CONTOUR, PLOT_3D_HIDDEN_LINE, PLOT_3D_CONTOUR,
                            PLOT_3D_WIREFRAME,     PLOT_3D_POINT};
// Follows the order of the items in kStyle3D, not numeric order: the hidden line item is 1 and
// stands between 4 and 7. A stored style of 6 matches index 6 and reads as PLOT_3D_WIREFRAME.
constexpr int kStyle3DRead[] = {0, 2, 3, 4, 1, 7, 6, 5};
// The default and hidden line items are absent and both write 1, so choosing the default reads
// back as PLOT_3D_HIDDEN_LINE.
constexpr int kStyle3DWriteIds[] = {PLOT_3D_PATCH,   PLOT_3D_PATCH_NO_GRID, PLOT_3D_PATCH_CONTOUR,
                                    PLOT_3D_CONTOUR, PLOT_3D_WIREFRAME,     PLOT_3D_POINT};
// Paired by index with the ids above, so a change to one table needs the same change in the other:
// the fourth pair gives PLOT_3D_CONTOUR the value 7.
constexpr int kStyle3DWrite[] = {2, 3, 4, 7, 6, 5};

constexpr int kSymbol3D[] = {PLOT_3D_SYMBOL_DEFAULT, PLOT_3D_SYMBOL_CROSS,  PLOT_3D_SYMBOL_DIAMOND,
                             PLOT_3D_SYMBOL_BOX,     PLOT_3D_SYMBOL_CIRCLE, PLOT_3D_SYMBOL_POINT};
// Paired with kSymbolWrite, which the 2-D group uses as well, so the order here must stay that of
// kSymbol2DWriteIds.
constexpr int kSymbol3DWriteIds[] = {PLOT_3D_SYMBOL_CROSS, PLOT_3D_SYMBOL_DIAMOND, PLOT_3D_SYMBOL_BOX,
                                     PLOT_3D_SYMBOL_CIRCLE, PLOT_3D_SYMBOL_POINT};

constexpr int kLineStyle3D[] = {PLOT_3D_LINE_STYLE_DEFAULT, PLOT_3D_LINE_SOLID, PLOT_3D_LINE_DOT,
                                PLOT_3D_LINE_DASH, PLOT_3D_LINE_DASH_DOT};
// Paired with the shared kLineStyleWrite, so dot, dash and dash-dot must keep their 2-D order.
constexpr int kLineStyle3DWriteIds[] = {PLOT_3D_LINE_DOT, PLOT_3D_LINE_DASH, PLOT_3D_LINE_DASH_DOT};

constexpr int kLineWidth3D[] = {PLOT_3D_LINE_WIDTH_DEFAULT, PLOT_3D_LINE_THIN, PLOT_3D_LINE_MEDIUM,
                                PLOT_3D_LINE_THICK};
constexpr int kLineWidth3DWriteIds[] = {PLOT_3D_LINE_THIN, PLOT_3D_LINE_MEDIUM, PLOT_3D_LINE_THICK};

constexpr int kGridStyle[] = {PLOT_3D_GRID_RECTANGULAR, PLOT_3D_GRID_TRIANGULAR};
// Rectangular is the default and stands for 2. Any stored grid style other than 1 therefore reads
// as rectangular.
constexpr int kGridStyleRead[] = {2, 1};
constexpr int kGridStyleWriteIds[] = {PLOT_3D_GRID_TRIANGULAR};
constexpr int kGridStyleWrite[] = {1};

constexpr int kShading[] = {PLOT_SHADING_DEFAULT, PLOT_SHADING_XYZ,         PLOT_SHADING_XY,  PLOT_SHADING_Z,
                            PLOT_SHADING_Z_HUE,   PLOT_SHADING_Z_GRAYSCALE, PLOT_SHADING_NONE};
// As with the line styles, 1 stands twice: a stored kind of 1 reads as PLOT_SHADING_DEFAULT, not
// as the XYZ item. The none item is 9, so a kind of 6, 7 or 8 matches nothing and reads as the
// default.
constexpr int kShadingRead[] = {1, 1, 2, 3, 4, 5, 9};
// The default and XYZ items are absent because the write default of 1 is the value of both.
constexpr int kShadingWriteIds[] = {PLOT_SHADING_XY, PLOT_SHADING_Z, PLOT_SHADING_Z_HUE,
                                    PLOT_SHADING_Z_GRAYSCALE, PLOT_SHADING_NONE};
constexpr int kShadingWrite[] = {2, 3, 4, 5, 9};

constexpr int kLighting[] = {PLOT_LIGHTING_NONE,  PLOT_USER_LIGHTING,  PLOT_LIGHT_SCHEME_1,
                             PLOT_LIGHT_SCHEME_2, PLOT_LIGHT_SCHEME_3, PLOT_LIGHT_SCHEME_4};
constexpr int kLightingRead[] = {1, 2, 3, 4, 5, 6};
// PLOT_LIGHTING_NONE is absent and writes the group's default of 1, so each lighting item reads
// back as itself.
constexpr int kLightingWriteIds[] = {PLOT_USER_LIGHTING, PLOT_LIGHT_SCHEME_1, PLOT_LIGHT_SCHEME_2,
                                     PLOT_LIGHT_SCHEME_3, PLOT_LIGHT_SCHEME_4};
constexpr int kLightingWrite[] = {2, 3, 4, 5, 6};

// The order is tied to kPerspective: entry i there belongs to entry i + 1 here, entry 0 being the
// item without perspective. Inserting or moving an item means changing both tables.
constexpr int kProjection[] = {PLOT_NO_PERSPECTIVE, PLOT_NEAR_PERSPECTIVE, PLOT_MEDIUM_PERSPECTIVE,
                               PLOT_FAR_PERSPECTIVE};

constexpr int kScaling3D[] = {PLOT_3D_UNCONSTRAINED, PLOT_3D_CONSTRAINED};
constexpr int kScaling3DWriteIds[] = {PLOT_3D_CONSTRAINED};

// The two counts come from the id tables alone, so a read or write table must have at least as
// many entries as its id table. std::size needs real arrays, which is why the colour and
// projection groups, with their null tables, are written out by hand.
#define KELVO_GROUP(field, popup, sub, ids, read, writeIds, write, writeDefault) \
    PlotOptionGroup { field, popup, sub, static_cast<int>(std::size(ids)), ids, read, writeIds, write, \
                      static_cast<int>(std::size(writeIds)), writeDefault }

// A position in this array is not a PlotOptionField number: the axes group is at index 4 while
// FIELD_AXES is 5. Find a group by its field or through plotOptionGroupOf, not by indexing with
// the field.
const PlotOptionGroup kGroups2D[] = {
    KELVO_GROUP(FIELD_STYLE, PLOT_2D_STYLE_MENU, 0, kStyle2D, kStyle2DRead, kStyle2DWriteIds, kStyle2DWrite,
                2),
    KELVO_GROUP(FIELD_SYMBOL, PLOT_2D_STYLE_MENU, PLOT_2D_SYMBOL_MENU, kSymbol2D, kSymbolRead,
                kSymbol2DWriteIds, kSymbolWrite, 0),
    KELVO_GROUP(FIELD_LINE_STYLE, PLOT_2D_STYLE_MENU, PLOT_2D_LINE_STYLE_MENU, kLineStyle2D, kLineStyleRead,
                kLineStyle2DWriteIds, kLineStyleWrite, 1),
    KELVO_GROUP(FIELD_LINE_WIDTH, PLOT_2D_STYLE_MENU, PLOT_2D_LINE_WIDTH_MENU, kLineWidth2D, kLineWidthRead,
                kLineWidth2DWriteIds, kLineWidthWrite, 0),
    KELVO_GROUP(FIELD_AXES, PLOT_2D_AXES_MENU, 0, kAxes, kAxesRead, kAxesWriteIds, kAxesWrite, 1),
    KELVO_GROUP(FIELD_SCALING, PLOT_2D_PROJECTION_MENU, 0, kScaling2D, kScalingRead, kScaling2DWriteIds,
                kScalingWrite, 2),
    PlotOptionGroup{FIELD_COLOUR, 0, 0, static_cast<int>(std::size(kColour)), kColour, nullptr, nullptr,
                    nullptr, 0, 0},
};

// Much is shared with the 2-D groups, but the style group writes 1 by default here against 2
// there. The projection group has no value tables because its choice is spread over two members of
// the plot, which readPlotOption and writePlotOption handle themselves.
const PlotOptionGroup kGroups3D[] = {
    KELVO_GROUP(FIELD_STYLE, PLOT_3D_STYLE_MENU, 0, kStyle3D, kStyle3DRead, kStyle3DWriteIds, kStyle3DWrite,
                1),
    KELVO_GROUP(FIELD_SYMBOL, PLOT_3D_STYLE_MENU, PLOT_3D_SYMBOL_MENU, kSymbol3D, kSymbolRead,
                kSymbol3DWriteIds, kSymbolWrite, 0),
    KELVO_GROUP(FIELD_LINE_STYLE, PLOT_3D_STYLE_MENU, PLOT_3D_LINE_STYLE_MENU, kLineStyle3D, kLineStyleRead,
                kLineStyle3DWriteIds, kLineStyleWrite, 1),
    KELVO_GROUP(FIELD_LINE_WIDTH, PLOT_3D_STYLE_MENU, PLOT_3D_LINE_WIDTH_MENU, kLineWidth3D, kLineWidthRead,
                kLineWidth3DWriteIds, kLineWidthWrite, 0),
    KELVO_GROUP(FIELD_GRID_STYLE, PLOT_3D_STYLE_MENU, PLOT_3D_GRID_STYLE_MENU, kGridStyle, kGridStyleRead,
                kGridStyleWriteIds, kGridStyleWrite, 2),
    KELVO_GROUP(FIELD_SHADING, PLOT_3D_COLOUR_MENU, 0, kShading, kShadingRead, kShadingWriteIds,
                kShadingWrite, 1),
    KELVO_GROUP(FIELD_LIGHTING, PLOT_3D_COLOUR_MENU, 0, kLighting, kLightingRead, kLightingWriteIds,
                kLightingWrite, 1),
    KELVO_GROUP(FIELD_AXES, PLOT_3D_AXES_MENU, 0, kAxes, kAxesRead, kAxesWriteIds, kAxesWrite, 1),
    PlotOptionGroup{FIELD_PROJECTION, PLOT_3D_PROJECTION_MENU, 0, static_cast<int>(std::size(kProjection)),
                    kProjection, nullptr, nullptr, nullptr, 0, 0},
    KELVO_GROUP(FIELD_SCALING, PLOT_3D_PROJECTION_MENU, 0, kScaling3D, kScalingRead, kScaling3DWriteIds,
                kScalingWrite, 2),
    PlotOptionGroup{FIELD_COLOUR, 0, 0, static_cast<int>(std::size(kColour)), kColour, nullptr, nullptr,
                    nullptr, 0, 0},
};

#undef KELVO_GROUP

// The projection parameters of the perspective items, in the order of kProjection after 17510.
constexpr double kPerspective[] = {0.1, 0.5, 0.9};

}  // namespace

bool isPlotCommand(int id) {
    for (int command : kPlotCommands)
        if (id == command) return true;
    // Both bounds are inclusive, so the default item that ends most of the ranges is accepted as
    // well.
    for (const auto& range : kPlotCommandRanges)
        if (id >= range[0] && id <= range[1]) return true;
    return false;
}

bool PlotOptionGroup::contains(int id) const {
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

// The search runs in table order, which decides between items sharing a value. The result is an id
// of this group even for a value no item stands for.
int PlotOptionGroup::idOf(int value) const {
    // The colour and projection groups have no read table, so they skip the search and give their
    // first id.
    if (readValues)
        for (int i = 0; i < count; ++i)
            if (readValues[i] == value) return ids[i];
    return ids[0];
}

// An id of another group is not rejected; it simply yields the write default. Callers that care
// should ask contains first.
int PlotOptionGroup::valueOf(int id) const {
    for (int i = 0; i < writeCount; ++i)
        if (writeIds[i] == id) return writeValues[i];
    return writeDefault;
}

// The returned array is static and must not be freed; count is set on both paths.
const PlotOptionGroup* plotOptionGroups(int dimension, int& count) {
    if (dimension == 2) {
        count = static_cast<int>(std::size(kGroups2D));
        return kGroups2D;
    }
    // Any dimension other than 2 gets the 3-D groups.
    count = static_cast<int>(std::size(kGroups3D));
    return kGroups3D;
}

// Plot commands that are no group's item, such as PLOT_AXES_RANGES, give null here although
// isPlotCommand accepts them, so the result must be tested before use.
const PlotOptionGroup* plotOptionGroupOf(int dimension, int id) {
    int count = 0;
    const PlotOptionGroup* groups = plotOptionGroups(dimension, count);
    for (int i = 0; i < count; ++i)
        if (groups[i].contains(id)) return &groups[i];
    return nullptr;
}

int readPlotOption(const PlotRecord& plot, const PlotOptionGroup& group) {
    const ObjectOptions& object = plot.objectOptions;
    const PlotOptions& options = plot.options;
    switch (group.field) {
    case FIELD_STYLE: return group.idOf(object.style);
    case FIELD_SYMBOL: return group.idOf(object.symbol);
    case FIELD_LINE_STYLE: return group.idOf(object.lineStyle);
    case FIELD_LINE_WIDTH: return group.idOf(object.thickness);
    case FIELD_GRID_STYLE: return group.idOf(object.gridStyle);
    // The shading kind lives in the separate colour record, which a plot may lack.
    case FIELD_SHADING: return object.colour ? group.idOf(object.colour->kind) : PLOT_SHADING_DEFAULT;
    case FIELD_LIGHTING: return group.idOf(options.lightModel);
    case FIELD_AXES: return group.idOf(options.axesStyle);
    case FIELD_SCALING: return group.idOf(options.scaling);
    case FIELD_PROJECTION: {
        // Without an orientation the parameter counts as 1.0, which is not in kPerspective and so
        // leads to the first item.
        const double parameter = options.orientation ? options.orientation->r : 1.0;
        if (options.projection == 1) return group.ids[0];
        // The comparison is exact, which suits the constants writePlotOption stores. A parameter
        // of 0.45 matches none and reads as no perspective, not as the nearest item.
        for (int i = 0; i < static_cast<int>(std::size(kPerspective)); ++i)
            if (parameter == kPerspective[i]) return group.ids[i + 1];
        return group.ids[0];
    }
    // Nothing in the plot is consulted for colours; the first id is returned below.
    case FIELD_COLOUR:
    case FIELD_COUNT: break;
    }
    return group.ids[0];
}

void writePlotOption(PlotRecord& plot, const PlotOptionGroup& group, int id) {
    ObjectOptions& object = plot.objectOptions;
    PlotOptions& options = plot.options;
    // Projection and colour groups have no write table, so value is 0 for them and their cases
    // leave it unused.
    const int value = group.valueOf(id);
    switch (group.field) {
    case FIELD_STYLE: object.style = value; break;
    case FIELD_SYMBOL: object.symbol = value; break;
    case FIELD_LINE_STYLE: object.lineStyle = value; break;
    case FIELD_LINE_WIDTH: object.thickness = value; break;
    case FIELD_GRID_STYLE: object.gridStyle = value; break;
    case FIELD_SHADING:
        // A missing colour record is not created, so the choice of shading then leaves the plot
        // unchanged.
        if (object.colour) object.colour->kind = value;
        break;
    case FIELD_LIGHTING: options.lightModel = value; break;
    case FIELD_AXES: options.axesStyle = value; break;
    case FIELD_SCALING: options.scaling = value; break;
    case FIELD_PROJECTION: {
        // Set first as the answer for the no-perspective item and for any id the loop does not
        // find. PLOT_MEDIUM_PERSPECTIVE, at index 2, matches at i = 1 and changes this to kind 2
        // with 0.5.
        options.projection = 1;
        double parameter = 1.0;
        for (int i = 0; i < static_cast<int>(std::size(kPerspective)); ++i)
            if (group.ids[i + 1] == id) {
                options.projection = 2;
                parameter = kPerspective[i];
            }
        if (options.orientation) options.orientation->r = parameter;
        break;
    }
    case FIELD_COLOUR:
    case FIELD_COUNT: break;
    }
}

double normalizePlotAngle(double degrees, double fallback) {
    // Must come first: NaN fails both range tests below and would be returned as it is.
    if (!std::isfinite(degrees)) return fallback;
    if (degrees > 180) {
        // Measuring from 180 lets fmod remove all whole turns at once: 190 leaves 10 and gives
        // -170, and 900 leaves 0.
        const double rest = std::fmod(degrees - 180, 360);
        // An exact number of turns past 180 stays at 180 instead of jumping to -180, so the sign
        // of the side it came from is kept.
        return rest == 0 ? 180 : rest - 180;
    }
    if (degrees < -180) {
        // fmod keeps the sign of its first argument, so rest is zero or negative: -190 leaves -10
        // and gives 170.
        const double rest = std::fmod(degrees + 180, 360);
        return rest == 0 ? -180 : rest + 180;
    }
    return degrees;
}

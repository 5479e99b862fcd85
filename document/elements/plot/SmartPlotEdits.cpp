// The option edits of the smart plot regions: which option text each menu id of the 2-D and
// 3-D plot menus stands for, and the text of the range dialog's answer (SmartPlotRegion.h).
#include <cstdio>
#include <iterator>
#include <string>

#include "document/elements/plot/SmartPlotRegion.h"

namespace {

// Turns a menu choice into option text by lookup in one set of tables per dimension, and formats
// axis ranges into a view option. smartPlotEdit finds the table of the field, then either names an
// option to remove or joins the table's key with the value found for the id. Nothing is kept
// between calls: the result tells the caller what to remove, what to send, whether it goes with a
// curve and whether the plot command may carry it.
struct Value {
    int id;
    const char* text;
};

// One option of the edit tables.  The Default entry (0: none) removes the option `name`
// always (defaultText null) or only with a curve selected (otherwise defaultText is sent).
struct EditTable {
    PlotOptionField field;
    // The key starts the sent text and includes the equals sign, while the name is the bare option
    // name handed out for a removal.
    const char* key;
    const char* name;
    const Value* values;
    int count;
    int defaultId;
    const char* defaultText;
    // The value sent for an id that is neither the Default entry nor listed in values.
    const char* other;
    bool perCurve2D;   // sent with the wizard's curve in 2-D
    bool perCurve3D;   // ... in 3-D
    bool edit;         // always sent as an edit (never as the plot command)
};

// Entries are found by id, so their order is free. Default is not listed here, because
// smartPlotEdit handles it through defaultId.
constexpr Value kColours[] = {
    {PLOT_COLOUR_AQUAMARINE, "aquamarine"},
    {PLOT_COLOUR_BLACK, "black"},
    {PLOT_COLOUR_BLUE, "blue"},
    {PLOT_COLOUR_BROWN, "brown"},
    {PLOT_COLOUR_CORAL, "coral"},
    {PLOT_COLOUR_CYAN, "cyan"},
    {PLOT_COLOUR_GOLD, "gold"},
    {PLOT_COLOUR_GREY, "grey"},
    {PLOT_COLOUR_GREEN, "green"},
    {PLOT_COLOUR_KHAKI, "khaki"},
    {PLOT_COLOUR_MAGENTA, "magenta"},
    {PLOT_COLOUR_MAROON, "maroon"},
    {PLOT_COLOUR_NAVY, "navy"},
    {PLOT_COLOUR_ORANGE, "orange"},
    {PLOT_COLOUR_PINK, "pink"},
    {PLOT_COLOUR_PLUM, "plum"},
    {PLOT_COLOUR_RED, "red"},
    {PLOT_COLOUR_SIENNA, "sienna"},
    {PLOT_COLOUR_TAN, "tan"},
    {PLOT_COLOUR_TURQUOISE, "turquoise"},
    {PLOT_COLOUR_VIOLET, "violet"},
    {PLOT_COLOUR_WHEAT, "wheat"},
    {PLOT_COLOUR_WHITE, "white"},
    {PLOT_COLOUR_YELLOW, "yellow"},
};
constexpr Value kAxes[] = {{PLOT_AXES_BOXED, "BOXED"},
                           {PLOT_AXES_FRAMED, "FRAME"},
                           {PLOT_AXES_NORMAL, "NORMAL"},
                           {PLOT_AXES_NONE, "NONE"}};

constexpr Value kStyle2D[] = {{PLOT_2D_LINE, "LINE"},
                              {PLOT_2D_POINT, "POINT"},
                              {PLOT_2D_PATCH, "PATCH"},
                              {PLOT_2D_PATCH_NO_GRID, "PATCHNOGRID"}};
constexpr Value kSymbol2D[] = {{PLOT_2D_SYMBOL_CROSS, "CROSS"},
                               {PLOT_2D_SYMBOL_DIAMOND, "DIAMOND"},
                               {PLOT_2D_SYMBOL_POINT, "POINT"},
                               {PLOT_2D_SYMBOL_CIRCLE, "CIRCLE"},
                               {PLOT_2D_SYMBOL_BOX, "BOX"}};
constexpr Value kLineStyle2D[] = {{PLOT_2D_LINE_SOLID, "1"},
                                  {PLOT_2D_LINE_DOT, "2"},
                                  {PLOT_2D_LINE_DASH, "3"},
                                  {PLOT_2D_LINE_DASH_DOT, "4"}};
// Default is not the same as Thin: the tables below send 0 for Default, and Thin sends 1.
constexpr Value kThickness2D[] = {
    {PLOT_2D_LINE_THIN, "1"}, {PLOT_2D_LINE_MEDIUM, "2"}, {PLOT_2D_LINE_THICK, "3"}};
constexpr Value kScaling2D[] = {{PLOT_2D_CONSTRAINED, "CONSTRAINED"},
                                {PLOT_2D_UNCONSTRAINED, "UNCONSTRAINED"}};

constexpr Value kStyle3D[] = {{PLOT_3D_PATCH, "PATCH"},
                              {PLOT_3D_PATCH_NO_GRID, "PATCHNOGRID"},
                              {PLOT_3D_PATCH_CONTOUR, "PATCHCONTOUR"},
                              {PLOT_3D_HIDDEN_LINE, "HIDDEN"},
                              {PLOT_3D_CONTOUR, "CONTOUR"},
                              {PLOT_3D_WIREFRAME, "WIREFRAME"},
                              {PLOT_3D_POINT, "POINT"}};
constexpr Value kSymbol3D[] = {{PLOT_3D_SYMBOL_CROSS, "CROSS"},
                               {PLOT_3D_SYMBOL_DIAMOND, "DIAMOND"},
                               {PLOT_3D_SYMBOL_POINT, "POINT"},
                               {PLOT_3D_SYMBOL_CIRCLE, "CIRCLE"},
                               {PLOT_3D_SYMBOL_BOX, "BOX"}};
constexpr Value kLineStyle3D[] = {{PLOT_3D_LINE_SOLID, "1"},
                                  {PLOT_3D_LINE_DOT, "2"},
                                  {PLOT_3D_LINE_DASH, "3"},
                                  {PLOT_3D_LINE_DASH_DOT, "4"}};
constexpr Value kThickness3D[] = {
    {PLOT_3D_LINE_THIN, "1"}, {PLOT_3D_LINE_MEDIUM, "2"}, {PLOT_3D_LINE_THICK, "3"}};
constexpr Value kShading[] = {{PLOT_SHADING_XYZ, "XYZ"},
                              {PLOT_SHADING_XY, "XY"},
                              {PLOT_SHADING_Z, "Z"},
                              {PLOT_SHADING_Z_HUE, "ZHUE"},
                              {PLOT_SHADING_Z_GRAYSCALE, "ZGREYSCALE"},
                              {PLOT_SHADING_NONE, "NONE"}};
// Far Perspective is the plot's 0.9 (as the GL regions write and read it), not No Perspective's 1.
constexpr Value kProjection[] = {{PLOT_NO_PERSPECTIVE, "1"},
                                 {PLOT_NEAR_PERSPECTIVE, "0.1"},
                                 {PLOT_MEDIUM_PERSPECTIVE, "0.5"},
                                 {PLOT_FAR_PERSPECTIVE, "0.9"}};
constexpr Value kGridStyle[] = {{PLOT_3D_GRID_TRIANGULAR, "triangular"},
                                {PLOT_3D_GRID_RECTANGULAR, "rectangular"}};
constexpr Value kScaling3D[] = {{PLOT_3D_CONSTRAINED, "CONSTRAINED"},
                                {PLOT_3D_UNCONSTRAINED, "UNCONSTRAINED"}};

// The count comes from the array itself, so a value list can grow without a change to the tables.
// The values argument must be a real array, since std::size does not accept a pointer.
#define KELVO_EDIT(field, key, name, values, defaultId, defaultText, other, c2, c3, edit) \
    EditTable { field, key, name, values, static_cast<int>(std::size(values)), defaultId, defaultText, other, c2, c3, edit }

// Axes and scaling have a defaultId of 0 and are sent as edits of the whole plot. The other fields
// go with the curve and may be carried by the plot command.
const EditTable kTables2D[] = {
    KELVO_EDIT(FIELD_STYLE, "style=", "style", kStyle2D, PLOT_2D_STYLE_DEFAULT, "LINE", "LINE", true, true,
               false),
    KELVO_EDIT(FIELD_SYMBOL, "symbol=", "symbol", kSymbol2D, PLOT_2D_SYMBOL_DEFAULT, "POINT", "POINT", true,
               true, false),
    KELVO_EDIT(FIELD_LINE_STYLE, "linestyle=", "linestyle", kLineStyle2D, PLOT_2D_LINE_STYLE_DEFAULT, "1",
               "1", true, true, false),
    KELVO_EDIT(FIELD_LINE_WIDTH, "thickness=", "thickness", kThickness2D, PLOT_2D_LINE_WIDTH_DEFAULT, "0",
               "0", true, true, false),
    KELVO_EDIT(FIELD_COLOUR, "color=", "color", kColours, PLOT_COLOUR_DEFAULT, nullptr, "red", true, true,
               false),
    KELVO_EDIT(FIELD_AXES, "axes=", "axes", kAxes, 0, nullptr, "NORMAL", false, false, true),
    KELVO_EDIT(FIELD_SCALING, "scaling=", "scaling", kScaling2D, 0, nullptr, "UNCONSTRAINED", false, false,
               true),
};

// Unlike in 2-D, axes and scaling go with the curve here, while projection and grid style are for
// the whole plot. Shading exists only in this set.
const EditTable kTables3D[] = {
    KELVO_EDIT(FIELD_STYLE, "style=", "style", kStyle3D, PLOT_3D_STYLE_DEFAULT, "HIDDEN", "HIDDEN", true,
               true, false),
    KELVO_EDIT(FIELD_SYMBOL, "symbol=", "symbol", kSymbol3D, PLOT_3D_SYMBOL_DEFAULT, "POINT", "POINT", true,
               true, false),
    KELVO_EDIT(FIELD_LINE_STYLE, "linestyle=", "linestyle", kLineStyle3D, PLOT_3D_LINE_STYLE_DEFAULT, "1",
               "1", true, true, false),
    KELVO_EDIT(FIELD_LINE_WIDTH, "thickness=", "thickness", kThickness3D, PLOT_3D_LINE_WIDTH_DEFAULT, "0",
               "0", true, true, false),
    KELVO_EDIT(FIELD_SHADING, "shading=", "shading", kShading, PLOT_SHADING_DEFAULT, nullptr, "XYZ", true,
               true, false),
    KELVO_EDIT(FIELD_COLOUR, "color=", "color", kColours, PLOT_COLOUR_DEFAULT, nullptr, "red", true, true,
               false),
    KELVO_EDIT(FIELD_AXES, "axes=", "axes", kAxes, 0, nullptr, "NONE", false, true, true),
    KELVO_EDIT(FIELD_PROJECTION, "projection=", "projection", kProjection, 0, nullptr, "1", false, false,
               true),
    KELVO_EDIT(FIELD_GRID_STYLE, "gridstyle=", "gridstyle", kGridStyle, 0, nullptr, "rectangular", false,
               false, true),
    KELVO_EDIT(FIELD_SCALING, "scaling=", "scaling", kScaling3D, 0, nullptr, "UNCONSTRAINED", false, true,
               true),
};

// A dimension other than 2 gets the 3-D tables. Null means that the dimension has no such option,
// as for shading in 2-D.
const EditTable* tableOf(int dimension, PlotOptionField field) {
    const EditTable* tables = dimension == 2 ? kTables2D : kTables3D;
    const std::size_t count = dimension == 2 ? std::size(kTables2D) : std::size(kTables3D);
    for (std::size_t i = 0; i < count; ++i)
        if (tables[i].field == field) return &tables[i];
    return nullptr;
}

}  // namespace

SmartPlotEdit smartPlotEdit(int dimension, PlotOptionField field, int id, bool curveSelected) {
    SmartPlotEdit edit;
    const EditTable* table = tableOf(dimension, field);
    // A field without a table returns the edit as it was constructed, with no key or value filled
    // in.
    if (!table) return edit;
    edit.perCurve = dimension == 2 ? table->perCurve2D : table->perCurve3D;
    edit.viaCommand = !table->edit;
    // With the 2-D style set to Default and no curve selected, this branch is passed over and
    // style=LINE is sent; with a curve selected, removeName becomes style and no option text is
    // set. Colour has no defaultText, so its Default is a removal in both cases. The test against
    // 0 keeps tables without a Default entry out of this branch.
    if (id == table->defaultId && table->defaultId != 0 && (!table->defaultText || curveSelected)) {
        edit.removeName = table->name;
        return edit;
    }
    // This is only the starting value, and a match in the loop replaces it. In 3-D,
    // PLOT_NEAR_PERSPECTIVE gives projection=0.1, while a nonzero id that the table does not list
    // gives projection=1.
    const char* value = id == table->defaultId ? table->defaultText : table->other;
    for (int i = 0; i < table->count; ++i)
        if (table->values[i].id == id) value = table->values[i].text;
    edit.optionText.assign(table->key);
    edit.optionText.append(value);
    return edit;
}

// Bounds carry three decimals, so 2 becomes 2.000 and 0.0004 becomes 0.000. The decimal point is
// the one of the C locale in force.
KString smartPlotBoundText(double value) {
    // The first call writes nothing and only returns the length. A bound such as 1e300 needs more
    // than 300 characters in this format, so the buffer is sized from the value.
    const int length = std::snprintf(nullptr, 0, "%4.3lf", value);
    if (length <= 0) return KString();
    // One character more than the length leaves room for the terminating null that snprintf
    // writes; the resize below takes it off again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%4.3lf", value);
    text.resize(static_cast<std::size_t>(length));
    return KString(text.c_str());
}

// The ranges array must hold at least `dimension` entries, and the dimension must be 1 or more,
// because the last axis writes the closing bracket. In 2-D, a first axis from 0.000 to 1.000 and a
// default second one give "view=[ 0.000..1.000, DEFAULT]".
KString smartPlotViewText(const SmartPlotRange* ranges, int dimension) {
    KString text("view=[ ");
    for (int axis = 0; axis < dimension; ++axis) {
        const bool last = axis == dimension - 1;
        const SmartPlotRange& range = ranges[axis];
        if (range.isDefault) {
            // The blank after the comma is left out for the second of three axes, so three default
            // axes give "view=[ DEFAULT, DEFAULT,DEFAULT]".
            text.append(last ? "DEFAULT]" : dimension == 3 && axis == 1 ? "DEFAULT," : "DEFAULT, ");
            continue;
        }
        text.appendString(range.from);
        text.append("..");
        text.appendString(range.to);
        text.append(last ? " ]" : ", ");
    }
    return text;
}

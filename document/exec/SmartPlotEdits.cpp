// The option edits of the smart plot regions: which option text each menu id of the 2-D and
// 3-D plot menus stands for, and the text of the range dialog's answer (SmartPlotRegion.h).
#include <cstdio>
#include <iterator>
#include <string>

#include "document/exec/SmartPlotRegion.h"

namespace {

// One menu id and the option text it stands for. smartPlotEdit finds it by comparing ids, so the
// order of entries in the arrays below does not matter, but an id may stand only once in each.
struct Value {
    int id;
    const char* text;
};

// One option of the edit tables.  The Default entry (0: none) removes the option `name`
// always (defaultText null) or only with a curve selected (otherwise defaultText is sent).
struct EditTable {
    // Search key of tableOf, which returns the first row that matches: a second row for the same
    // field in one table would never be reached.
    PlotOptionField field;
    const char* key;
    const char* name;
    const Value* values;
    int count;
    // Default ids such as 10045 are kept out of the value arrays. The search in smartPlotEdit runs
    // after the default text is chosen, so a match there would replace it.
    int defaultId;
    const char* defaultText;
    // Sent for an id that is neither the default nor in values, so an unknown id still gives a
    // complete option.
    const char* other;
    bool perCurve2D;   // sent with the wizard's curve in 2-D
    bool perCurve3D;   // ... in 3-D
    bool edit;         // always sent as an edit (never as the plot command)
};

// Used by both the 2-D and the 3-D table. The default colour, 21025, has no text here because
// choosing it removes the option instead of naming a colour.
constexpr Value kColours[] = {
    {21001, "aquamarine"}, {21002, "black"}, {21003, "blue"},    {21004, "brown"},  {21005, "coral"},
    {21006, "cyan"},       {21007, "gold"},  {21008, "grey"},    {21009, "green"},  {21010, "khaki"},
    {21011, "magenta"},    {21012, "maroon"}, {21013, "navy"},   {21014, "orange"}, {21015, "pink"},
    {21016, "plum"},       {21017, "red"},   {21018, "sienna"},  {21019, "tan"},    {21020, "turquoise"},
    {21021, "violet"},     {21022, "wheat"}, {21023, "white"},   {21024, "yellow"},
};
constexpr Value kAxes[] = {{20510, "BOXED"}, {20520, "FRAME"}, {20530, "NORMAL"}, {20540, "NONE"}};

constexpr Value kStyle2D[] = {{10010, "LINE"}, {10020, "POINT"}, {10030, "PATCH"}, {10040, "PATCHNOGRID"}};
constexpr Value kSymbol2D[] = {{10051, "CROSS"}, {10052, "DIAMOND"}, {10053, "POINT"}, {10054, "CIRCLE"}, {10055, "BOX"}};
constexpr Value kLineStyle2D[] = {{10061, "1"}, {10062, "2"}, {10063, "3"}, {10064, "4"}};
constexpr Value kThickness2D[] = {{10071, "1"}, {10072, "2"}, {10073, "3"}};
constexpr Value kScaling2D[] = {{12010, "CONSTRAINED"}, {12020, "UNCONSTRAINED"}};

constexpr Value kStyle3D[] = {{14010, "PATCH"},   {14020, "PATCHNOGRID"}, {14030, "PATCHCONTOUR"}, {14040, "HIDDEN"},
                              {14050, "CONTOUR"}, {14060, "WIREFRAME"},   {14070, "POINT"}};
constexpr Value kSymbol3D[] = {{14081, "CROSS"}, {14082, "DIAMOND"}, {14083, "POINT"}, {14084, "CIRCLE"}, {14085, "BOX"}};
constexpr Value kLineStyle3D[] = {{14091, "1"}, {14092, "2"}, {14093, "3"}, {14094, "4"}};
constexpr Value kThickness3D[] = {{14101, "1"}, {14102, "2"}, {14103, "3"}};
constexpr Value kShading[] = {{15010, "XYZ"}, {15020, "XY"}, {15030, "Z"}, {15040, "ZHUE"}, {15050, "ZGREYSCALE"},
                              {15060, "NONE"}};
// Far Perspective is the plot's 0.9 (as the GL regions write and read it), not No Perspective's 1.
constexpr Value kProjection[] = {{17510, "1"}, {17520, "0.1"}, {17530, "0.5"}, {17540, "0.9"}};
constexpr Value kGridStyle[] = {{14111, "triangular"}, {14112, "rectangular"}};
constexpr Value kScaling3D[] = {{17550, "CONSTRAINED"}, {17560, "UNCONSTRAINED"}};

// The count comes from std::size, so `values` has to be the array itself and not a pointer to it;
// a value added to an array is then found without any other change.
#define KELVO_EDIT(field, key, name, values, defaultId, defaultText, other, c2, c3, edit) \
    EditTable { field, key, name, values, static_cast<int>(std::size(values)), defaultId, defaultText, other, c2, c3, edit }

// With 10020 the style row gives "style=POINT". With 10045 it gives "style=LINE" when no curve is
// selected, and asks for "style" to be removed when one is.
const EditTable kTables2D[] = {
    KELVO_EDIT(FIELD_STYLE, "style=", "style", kStyle2D, 10045, "LINE", "LINE", true, true, false),
    KELVO_EDIT(FIELD_SYMBOL, "symbol=", "symbol", kSymbol2D, 10056, "POINT", "POINT", true, true, false),
    KELVO_EDIT(FIELD_LINE_STYLE, "linestyle=", "linestyle", kLineStyle2D, 10065, "1", "1", true, true, false),
    KELVO_EDIT(FIELD_LINE_WIDTH, "thickness=", "thickness", kThickness2D, 10074, "0", "0", true, true, false),
    KELVO_EDIT(FIELD_COLOUR, "color=", "color", kColours, 21025, nullptr, "red", true, true, false),
    KELVO_EDIT(FIELD_AXES, "axes=", "axes", kAxes, 0, nullptr, "NORMAL", false, false, true),
    KELVO_EDIT(FIELD_SCALING, "scaling=", "scaling", kScaling2D, 0, nullptr, "UNCONSTRAINED", false, false, true),
};

// Shading, projection and grid style have rows only here, so asking for them with dimension 2
// finds no table. Axes and scaling go with the curve here, unlike in 2-D, but are still sent as
// edits.
const EditTable kTables3D[] = {
    KELVO_EDIT(FIELD_STYLE, "style=", "style", kStyle3D, 14075, "HIDDEN", "HIDDEN", true, true, false),
    KELVO_EDIT(FIELD_SYMBOL, "symbol=", "symbol", kSymbol3D, 14086, "POINT", "POINT", true, true, false),
    KELVO_EDIT(FIELD_LINE_STYLE, "linestyle=", "linestyle", kLineStyle3D, 14095, "1", "1", true, true, false),
    KELVO_EDIT(FIELD_LINE_WIDTH, "thickness=", "thickness", kThickness3D, 14104, "0", "0", true, true, false),
    KELVO_EDIT(FIELD_SHADING, "shading=", "shading", kShading, 15065, nullptr, "XYZ", true, true, false),
    KELVO_EDIT(FIELD_COLOUR, "color=", "color", kColours, 21025, nullptr, "red", true, true, false),
    KELVO_EDIT(FIELD_AXES, "axes=", "axes", kAxes, 0, nullptr, "NONE", false, true, true),
    KELVO_EDIT(FIELD_PROJECTION, "projection=", "projection", kProjection, 0, nullptr, "1", false, false, true),
    KELVO_EDIT(FIELD_GRID_STYLE, "gridstyle=", "gridstyle", kGridStyle, 0, nullptr, "rectangular", false, false, true),
    KELVO_EDIT(FIELD_SCALING, "scaling=", "scaling", kScaling3D, 0, nullptr, "UNCONSTRAINED", false, true, true),
};

// Any dimension other than 2 is looked up in the 3-D table. The result points into a constant
// table, so the caller does not free it; null means the field has no row for that dimension.
const EditTable* tableOf(int dimension, PlotOptionField field) {
    const EditTable* tables = dimension == 2 ? kTables2D : kTables3D;
    const std::size_t count = dimension == 2 ? std::size(kTables2D) : std::size(kTables3D);
    for (std::size_t i = 0; i < count; ++i)
        if (tables[i].field == field) return &tables[i];
    return nullptr;
}

}  // namespace

// Turns a menu choice into either an option to remove (removeName) or an option to send
// (optionText); a single call fills at most one of the two.
SmartPlotEdit smartPlotEdit(int dimension, PlotOptionField field, int id, bool curveSelected) {
    SmartPlotEdit edit;
    const EditTable* table = tableOf(dimension, field);
    if (!table) return edit;
    // Both flags are set before the removal branch returns, so a removal carries them as well.
    edit.perCurve = dimension == 2 ? table->perCurve2D : table->perCurve3D;
    edit.viaCommand = !table->edit;
    // A row whose defaultId is 0 has no Default entry and must not end in a removal, hence the
    // test against 0. For 21025 the null defaultText makes it a removal with or without a curve.
    if (id == table->defaultId && table->defaultId != 0 && (!table->defaultText || curveSelected)) {
        edit.removeName = table->name;
        return edit;
    }
    const char* value = id == table->defaultId ? table->defaultText : table->other;
    // A listed id replaces the fallback chosen above: 17520 turns the projection's "1" into "0.1",
    // and the option becomes "projection=0.1".
    for (int i = 0; i < table->count; ++i)
        if (table->values[i].id == id) value = table->values[i].text;
    edit.optionText.assign(table->key);
    edit.optionText.append(value);
    return edit;
}

// Writes a bound with three decimals, rounded: 3.14159 becomes "3.142". The text is measured first
// because a large double needs hundreds of digits, which a small fixed buffer would cut off.
KString smartPlotBoundText(double value) {
    const int length = std::snprintf(nullptr, 0, "%4.3lf", value);
    if (length <= 0) return KString();
    // One character more than the measured length, for the terminating zero snprintf writes; the
    // resize below takes it off again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%4.3lf", value);
    text.resize(static_cast<std::size_t>(length));
    return KString(text.c_str());
}

// Reads `dimension` entries from ranges, so the caller must supply at least that many. A default
// first axis and a second from 0 to 5 give "view=[ DEFAULT, 0..5 ]".
KString smartPlotViewText(const SmartPlotRange* ranges, int dimension) {
    KString text("view=[ ");
    for (int axis = 0; axis < dimension; ++axis) {
        const bool last = axis == dimension - 1;
        const SmartPlotRange& range = ranges[axis];
        if (range.isDefault) {
            // The last axis also closes the bracket. Only the middle axis of three has no space
            // after its comma, so three defaults read "view=[ DEFAULT, DEFAULT,DEFAULT]".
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

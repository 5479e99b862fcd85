// The plot commands and the option groups of the plot menus (rules in PlotOptionMenus.h).
#include "document/elements/plot/PlotOptionMenus.h"

#include <cmath>
#include <iterator>

namespace {

// The plot command ids as ranges of first and last id.
constexpr int kPlotCommandRanges[][2] = {
    {19510, 19510}, {19520, 19520}, {19530, 19530}, {19540, 19540}, {19550, 19550}, {19560, 19560},
    {19570, 19570}, {19580, 19580}, {19590, 19590}, {19600, 19600}, {19610, 19610}, {19620, 19620},
    {20505, 20505}, {20510, 20510}, {20520, 20520}, {20530, 20530}, {20540, 20540},
    {10010, 10010}, {10020, 10020}, {10030, 10030}, {10040, 10040}, {10045, 10045},
    {10051, 10056}, {10061, 10065}, {10071, 10074},
    {12010, 12010}, {12020, 12020},
    {14010, 14010}, {14020, 14020}, {14030, 14030}, {14040, 14040}, {14050, 14050}, {14060, 14060},
    {14070, 14070}, {14075, 14075}, {14081, 14086}, {14091, 14095}, {14101, 14104}, {14111, 14112},
    {15010, 15010}, {15020, 15020}, {15030, 15030}, {15040, 15040}, {15050, 15050}, {15060, 15060},
    {15065, 15065}, {15070, 15070}, {15080, 15080}, {15090, 15090}, {15100, 15100}, {15110, 15110},
    {15120, 15120},
    {17510, 17510}, {17520, 17520}, {17530, 17530}, {17540, 17540}, {17550, 17550}, {17560, 17560},
    {21001, 21025}, {21500, 21500}, {22500, 22500}, {23500, 23500},
};

// ---- 2-D groups (menu bar 1024) ----
constexpr int kStyle2D[] = {10045, 10030, 10040, 10020, 10010};
constexpr int kStyle2DRead[] = {0, 2, 3, 5, 6};
constexpr int kStyle2DWriteIds[] = {10010, 10020, 10040};
constexpr int kStyle2DWrite[] = {6, 5, 3};

constexpr int kSymbol2D[] = {10056, 10051, 10052, 10055, 10054, 10053};
constexpr int kSymbolRead[] = {0, 1, 2, 3, 4, 5};
constexpr int kSymbol2DWriteIds[] = {10051, 10052, 10055, 10054, 10053};
constexpr int kSymbolWrite[] = {1, 2, 3, 4, 5};

constexpr int kLineStyle2D[] = {10065, 10061, 10062, 10063, 10064};
constexpr int kLineStyleRead[] = {1, 1, 2, 3, 4};
constexpr int kLineStyle2DWriteIds[] = {10062, 10063, 10064};
constexpr int kLineStyleWrite[] = {2, 3, 4};

constexpr int kLineWidth2D[] = {10074, 10071, 10072, 10073};
constexpr int kLineWidthRead[] = {0, 1, 2, 3};
constexpr int kLineWidth2DWriteIds[] = {10071, 10072, 10073};
constexpr int kLineWidthWrite[] = {1, 2, 3};

constexpr int kAxes[] = {20540, 20510, 20520, 20530};
constexpr int kAxesRead[] = {1, 2, 3, 4};
constexpr int kAxesWriteIds[] = {20510, 20520, 20530};
constexpr int kAxesWrite[] = {2, 3, 4};

constexpr int kScaling2D[] = {12020, 12010};
constexpr int kScalingRead[] = {2, 1};
constexpr int kScaling2DWriteIds[] = {12010};
constexpr int kScalingWrite[] = {1};

constexpr int kColour[] = {21025, 21001, 21002, 21003, 21004, 21005, 21006, 21007, 21008, 21009, 21010, 21011, 21012,
                           21013, 21014, 21015, 21016, 21017, 21018, 21019, 21020, 21021, 21022, 21023, 21024};

// ---- 3-D groups (menu bar 1025) ----
constexpr int kStyle3D[] = {14075, 14010, 14020, 14030, 14040, 14050, 14060, 14070};
constexpr int kStyle3DRead[] = {0, 2, 3, 4, 1, 7, 6, 5};
constexpr int kStyle3DWriteIds[] = {14010, 14020, 14030, 14050, 14060, 14070};
constexpr int kStyle3DWrite[] = {2, 3, 4, 7, 6, 5};

constexpr int kSymbol3D[] = {14086, 14081, 14082, 14085, 14084, 14083};
constexpr int kSymbol3DWriteIds[] = {14081, 14082, 14085, 14084, 14083};

constexpr int kLineStyle3D[] = {14095, 14091, 14092, 14093, 14094};
constexpr int kLineStyle3DWriteIds[] = {14092, 14093, 14094};

constexpr int kLineWidth3D[] = {14104, 14101, 14102, 14103};
constexpr int kLineWidth3DWriteIds[] = {14101, 14102, 14103};

constexpr int kGridStyle[] = {14112, 14111};
constexpr int kGridStyleRead[] = {2, 1};
constexpr int kGridStyleWriteIds[] = {14111};
constexpr int kGridStyleWrite[] = {1};

constexpr int kShading[] = {15065, 15010, 15020, 15030, 15040, 15050, 15060};
constexpr int kShadingRead[] = {1, 1, 2, 3, 4, 5, 9};
constexpr int kShadingWriteIds[] = {15020, 15030, 15040, 15050, 15060};
constexpr int kShadingWrite[] = {2, 3, 4, 5, 9};

constexpr int kLighting[] = {15070, 15080, 15090, 15100, 15110, 15120};
constexpr int kLightingRead[] = {1, 2, 3, 4, 5, 6};
constexpr int kLightingWriteIds[] = {15080, 15090, 15100, 15110, 15120};
constexpr int kLightingWrite[] = {2, 3, 4, 5, 6};

constexpr int kProjection[] = {17510, 17520, 17530, 17540};

constexpr int kScaling3D[] = {17560, 17550};
constexpr int kScaling3DWriteIds[] = {17550};

#define KELVO_GROUP(field, popup, sub, ids, read, writeIds, write, writeDefault) \
    PlotOptionGroup { field, popup, sub, static_cast<int>(std::size(ids)), ids, read, writeIds, write, \
                      static_cast<int>(std::size(writeIds)), writeDefault }

const PlotOptionGroup kGroups2D[] = {
    KELVO_GROUP(FIELD_STYLE, 10000, 0, kStyle2D, kStyle2DRead, kStyle2DWriteIds, kStyle2DWrite, 2),
    KELVO_GROUP(FIELD_SYMBOL, 10000, 10050, kSymbol2D, kSymbolRead, kSymbol2DWriteIds, kSymbolWrite, 0),
    KELVO_GROUP(FIELD_LINE_STYLE, 10000, 10060, kLineStyle2D, kLineStyleRead, kLineStyle2DWriteIds, kLineStyleWrite, 1),
    KELVO_GROUP(FIELD_LINE_WIDTH, 10000, 10070, kLineWidth2D, kLineWidthRead, kLineWidth2DWriteIds, kLineWidthWrite, 0),
    KELVO_GROUP(FIELD_AXES, 11000, 0, kAxes, kAxesRead, kAxesWriteIds, kAxesWrite, 1),
    KELVO_GROUP(FIELD_SCALING, 12000, 0, kScaling2D, kScalingRead, kScaling2DWriteIds, kScalingWrite, 2),
    PlotOptionGroup{FIELD_COLOUR, 0, 0, static_cast<int>(std::size(kColour)), kColour, nullptr, nullptr, nullptr, 0, 0},
};

const PlotOptionGroup kGroups3D[] = {
    KELVO_GROUP(FIELD_STYLE, 14000, 0, kStyle3D, kStyle3DRead, kStyle3DWriteIds, kStyle3DWrite, 1),
    KELVO_GROUP(FIELD_SYMBOL, 14000, 14080, kSymbol3D, kSymbolRead, kSymbol3DWriteIds, kSymbolWrite, 0),
    KELVO_GROUP(FIELD_LINE_STYLE, 14000, 14090, kLineStyle3D, kLineStyleRead, kLineStyle3DWriteIds, kLineStyleWrite, 1),
    KELVO_GROUP(FIELD_LINE_WIDTH, 14000, 14100, kLineWidth3D, kLineWidthRead, kLineWidth3DWriteIds, kLineWidthWrite, 0),
    KELVO_GROUP(FIELD_GRID_STYLE, 14000, 14110, kGridStyle, kGridStyleRead, kGridStyleWriteIds, kGridStyleWrite, 2),
    KELVO_GROUP(FIELD_SHADING, 15000, 0, kShading, kShadingRead, kShadingWriteIds, kShadingWrite, 1),
    KELVO_GROUP(FIELD_LIGHTING, 15000, 0, kLighting, kLightingRead, kLightingWriteIds, kLightingWrite, 1),
    KELVO_GROUP(FIELD_AXES, 16500, 0, kAxes, kAxesRead, kAxesWriteIds, kAxesWrite, 1),
    PlotOptionGroup{FIELD_PROJECTION, 17500, 0, static_cast<int>(std::size(kProjection)), kProjection, nullptr, nullptr,
                    nullptr, 0, 0},
    KELVO_GROUP(FIELD_SCALING, 17500, 0, kScaling3D, kScalingRead, kScaling3DWriteIds, kScalingWrite, 2),
    PlotOptionGroup{FIELD_COLOUR, 0, 0, static_cast<int>(std::size(kColour)), kColour, nullptr, nullptr, nullptr, 0, 0},
};

#undef KELVO_GROUP

// The projection parameters of the perspective items, in the order of kProjection after 17510.
constexpr double kPerspective[] = {0.1, 0.5, 0.9};

}  // namespace

bool isPlotCommand(int id) {
    for (const auto& range : kPlotCommandRanges)
        if (id >= range[0] && id <= range[1]) return true;
    return false;
}

bool PlotOptionGroup::contains(int id) const {
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

int PlotOptionGroup::idOf(int value) const {
    if (readValues)
        for (int i = 0; i < count; ++i)
            if (readValues[i] == value) return ids[i];
    return ids[0];
}

int PlotOptionGroup::valueOf(int id) const {
    for (int i = 0; i < writeCount; ++i)
        if (writeIds[i] == id) return writeValues[i];
    return writeDefault;
}

const PlotOptionGroup* plotOptionGroups(int dimension, int& count) {
    if (dimension == 2) {
        count = static_cast<int>(std::size(kGroups2D));
        return kGroups2D;
    }
    count = static_cast<int>(std::size(kGroups3D));
    return kGroups3D;
}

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
    case FIELD_SHADING: return object.colour ? group.idOf(object.colour->kind) : PLOT_SHADING_DEFAULT;
    case FIELD_LIGHTING: return group.idOf(options.lightModel);
    case FIELD_AXES: return group.idOf(options.axesStyle);
    case FIELD_SCALING: return group.idOf(options.scaling);
    case FIELD_PROJECTION: {
        const double parameter = options.orientation ? options.orientation->r : 1.0;
        if (options.projection == 1) return group.ids[0];
        for (int i = 0; i < static_cast<int>(std::size(kPerspective)); ++i)
            if (parameter == kPerspective[i]) return group.ids[i + 1];
        return group.ids[0];
    }
    case FIELD_COLOUR:
    case FIELD_COUNT: break;
    }
    return group.ids[0];
}

void writePlotOption(PlotRecord& plot, const PlotOptionGroup& group, int id) {
    ObjectOptions& object = plot.objectOptions;
    PlotOptions& options = plot.options;
    const int value = group.valueOf(id);
    switch (group.field) {
    case FIELD_STYLE: object.style = value; break;
    case FIELD_SYMBOL: object.symbol = value; break;
    case FIELD_LINE_STYLE: object.lineStyle = value; break;
    case FIELD_LINE_WIDTH: object.thickness = value; break;
    case FIELD_GRID_STYLE: object.gridStyle = value; break;
    case FIELD_SHADING:
        if (object.colour) object.colour->kind = value;
        break;
    case FIELD_LIGHTING: options.lightModel = value; break;
    case FIELD_AXES: options.axesStyle = value; break;
    case FIELD_SCALING: options.scaling = value; break;
    case FIELD_PROJECTION: {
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
    if (!std::isfinite(degrees)) return fallback;
    if (degrees > 180) {
        const double rest = std::fmod(degrees - 180, 360);
        return rest == 0 ? 180 : rest - 180;
    }
    if (degrees < -180) {
        const double rest = std::fmod(degrees + 180, 360);
        return rest == 0 ? -180 : rest + 180;
    }
    return degrees;
}

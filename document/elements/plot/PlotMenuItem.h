#pragma once
// PlotMenuItem: the ids of the plot option items of the plot menu bars (kMenuBarPlot2D and
// kMenuBarPlot3D) and of their pop-ups, by the numbers the program's resources (app/wkelvo.res)
// give them, with the entries the smart plots add to those menus.  The option tables of the
// plot elements and of the smart plots translate between them and a plot's option values
// (PlotOptionMenus.h, InlinePlotOptions.h); the worksheet window hands each of them to the plot
// at the caret (isPlotCommand).  The plot commands that are no option's (the animation, the
// angles, Redraw, the scaling toggle) are CommandId's.

enum PlotMenuItem : int {
    // The 2-D plot menu bar's Style pop-up (10000) and its sub-pop-ups.
    PLOT_2D_STYLE_MENU = 10000,
    PLOT_2D_LINE = 10010,
    PLOT_2D_POINT = 10020,
    PLOT_2D_PATCH = 10030,
    PLOT_2D_PATCH_NO_GRID = 10040,
    PLOT_2D_STYLE_DEFAULT = 10045,
    PLOT_2D_SYMBOL_MENU = 10050,
    PLOT_2D_SYMBOL_CROSS = 10051,
    PLOT_2D_SYMBOL_DIAMOND = 10052,
    PLOT_2D_SYMBOL_POINT = 10053,
    PLOT_2D_SYMBOL_CIRCLE = 10054,
    PLOT_2D_SYMBOL_BOX = 10055,
    PLOT_2D_SYMBOL_DEFAULT = 10056,
    PLOT_2D_LINE_STYLE_MENU = 10060,
    PLOT_2D_LINE_SOLID = 10061,
    PLOT_2D_LINE_DOT = 10062,
    PLOT_2D_LINE_DASH = 10063,
    PLOT_2D_LINE_DASH_DOT = 10064,
    PLOT_2D_LINE_STYLE_DEFAULT = 10065,
    PLOT_2D_LINE_WIDTH_MENU = 10070,
    PLOT_2D_LINE_THIN = 10071,
    PLOT_2D_LINE_MEDIUM = 10072,
    PLOT_2D_LINE_THICK = 10073,
    PLOT_2D_LINE_WIDTH_DEFAULT = 10074,
    PLOT_2D_COLOUR_ENTRY = 10500,   // a smart plot's Color entry, after the Style entry

    // The Axes (11000) and Projection (12000) pop-ups.
    PLOT_2D_AXES_MENU = 11000,
    PLOT_2D_PROJECTION_MENU = 12000,
    PLOT_2D_CONSTRAINED = 12010,
    PLOT_2D_UNCONSTRAINED = 12020,

    // The 3-D plot menu bar's Style pop-up (14000) and its sub-pop-ups.
    PLOT_3D_STYLE_MENU = 14000,
    PLOT_3D_PATCH = 14010,
    PLOT_3D_PATCH_NO_GRID = 14020,
    PLOT_3D_PATCH_CONTOUR = 14030,
    PLOT_3D_HIDDEN_LINE = 14040,
    PLOT_3D_CONTOUR = 14050,
    PLOT_3D_WIREFRAME = 14060,
    PLOT_3D_POINT = 14070,
    PLOT_3D_STYLE_DEFAULT = 14075,
    PLOT_3D_SYMBOL_MENU = 14080,
    PLOT_3D_SYMBOL_CROSS = 14081,
    PLOT_3D_SYMBOL_DIAMOND = 14082,
    PLOT_3D_SYMBOL_POINT = 14083,
    PLOT_3D_SYMBOL_CIRCLE = 14084,
    PLOT_3D_SYMBOL_BOX = 14085,
    PLOT_3D_SYMBOL_DEFAULT = 14086,
    PLOT_3D_LINE_STYLE_MENU = 14090,
    PLOT_3D_LINE_SOLID = 14091,
    PLOT_3D_LINE_DOT = 14092,
    PLOT_3D_LINE_DASH = 14093,
    PLOT_3D_LINE_DASH_DOT = 14094,
    PLOT_3D_LINE_STYLE_DEFAULT = 14095,
    PLOT_3D_LINE_WIDTH_MENU = 14100,
    PLOT_3D_LINE_THIN = 14101,
    PLOT_3D_LINE_MEDIUM = 14102,
    PLOT_3D_LINE_THICK = 14103,
    PLOT_3D_LINE_WIDTH_DEFAULT = 14104,
    PLOT_3D_GRID_STYLE_MENU = 14110,
    PLOT_3D_GRID_TRIANGULAR = 14111,
    PLOT_3D_GRID_RECTANGULAR = 14112,

    // The Color pop-up (15000): shading, then lighting.
    PLOT_3D_COLOUR_MENU = 15000,
    PLOT_SHADING_XYZ = 15010,
    PLOT_SHADING_XY = 15020,
    PLOT_SHADING_Z = 15030,
    PLOT_SHADING_Z_HUE = 15040,
    PLOT_SHADING_Z_GRAYSCALE = 15050,
    PLOT_SHADING_NONE = 15060,
    PLOT_SHADING_DEFAULT = 15065,
    PLOT_LIGHTING_NONE = 15070,
    PLOT_USER_LIGHTING = 15080,
    PLOT_LIGHT_SCHEME_1 = 15090,
    PLOT_LIGHT_SCHEME_2 = 15100,
    PLOT_LIGHT_SCHEME_3 = 15110,
    PLOT_LIGHT_SCHEME_4 = 15120,
    PLOT_3D_COLOUR_ENTRY = 15500,   // a smart plot's Solid Color entry, at the end of Color

    // The Axes (16500) and Projection (17500) pop-ups.
    PLOT_3D_AXES_MENU = 16500,
    PLOT_3D_PROJECTION_MENU = 17500,
    PLOT_NO_PERSPECTIVE = 17510,
    PLOT_NEAR_PERSPECTIVE = 17520,
    PLOT_MEDIUM_PERSPECTIVE = 17530,
    PLOT_FAR_PERSPECTIVE = 17540,
    PLOT_3D_CONSTRAINED = 17550,
    PLOT_3D_UNCONSTRAINED = 17560,

    // The axes items of both Axes pop-ups.
    PLOT_AXES_RANGES = 20505,   // a smart plot's Ranges... entry, at the top of Axes
    PLOT_AXES_BOXED = 20510,
    PLOT_AXES_FRAMED = 20520,
    PLOT_AXES_NORMAL = 20530,
    PLOT_AXES_NONE = 20540,

    // The colour menu of the smart plots: its named colours, from the first up to the default.
    PLOT_COLOUR_AQUAMARINE = 21001,
    PLOT_COLOUR_BLACK = 21002,
    PLOT_COLOUR_BLUE = 21003,
    PLOT_COLOUR_BROWN = 21004,
    PLOT_COLOUR_CORAL = 21005,
    PLOT_COLOUR_CYAN = 21006,
    PLOT_COLOUR_GOLD = 21007,
    PLOT_COLOUR_GREY = 21008,
    PLOT_COLOUR_GREEN = 21009,
    PLOT_COLOUR_KHAKI = 21010,
    PLOT_COLOUR_MAGENTA = 21011,
    PLOT_COLOUR_MAROON = 21012,
    PLOT_COLOUR_NAVY = 21013,
    PLOT_COLOUR_ORANGE = 21014,
    PLOT_COLOUR_PINK = 21015,
    PLOT_COLOUR_PLUM = 21016,
    PLOT_COLOUR_RED = 21017,
    PLOT_COLOUR_SIENNA = 21018,
    PLOT_COLOUR_TAN = 21019,
    PLOT_COLOUR_TURQUOISE = 21020,
    PLOT_COLOUR_VIOLET = 21021,
    PLOT_COLOUR_WHEAT = 21022,
    PLOT_COLOUR_WHITE = 21023,
    PLOT_COLOUR_YELLOW = 21024,
    PLOT_COLOUR_DEFAULT = 21025,
    PLOT_COLOUR_FIRST = PLOT_COLOUR_AQUAMARINE,
};

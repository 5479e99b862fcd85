#pragma once
// The ids of the main frame's menu bars, as the program's resources (app/wkelvo.res) number
// them.  The frame shows the bar of the active window; an element with menus of its own (an
// inline plot) asks its window for its bar while the caret is on it.
enum MenuBarId : int {
    kMenuBarUnset = 1,           // a window that has chosen no bar: the frame keeps the one it shows
    kMenuBarNoDocument = 1020,   // no worksheet open
    kMenuBarWorksheet = 1021,    // a worksheet, a help page shown as one, a plot window
    kMenuBarPlotWindow = 1022,   // the bar of the plot windows' resources
    kMenuBarHelpPage = 1023,     // the help browser
    kMenuBarPlot2D = 1024,       // a 2-D inline plot
    kMenuBarPlot3D = 1025,       // a 3-D inline plot
};

// The bar of a plot of the dimension (2 or 3) while the caret is on it.
inline MenuBarId plotMenuBar(int dimension) { return dimension == 3 ? kMenuBarPlot3D : kMenuBarPlot2D; }

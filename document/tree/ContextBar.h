#pragma once
// The main frame's context bars by number: the bar an element or a plot asks its window for
// while the caret is on it (ElementWindow::showContextBar), the frame builds (makeContextBar,
// app/KContextBar.h) and shows for the active window (KMainFrameInterface::setContextBar).
enum ContextBar : int {
    kRemoveContextBar = -2,       // setContextBar's number that removes the shown bar
    kTextContextBar = 0,          // paragraph styles, font and size of text
    k2DPlotContextBar = 1,
    k3DPlotContextBar = 2,
    k2DAnimationContextBar = 3,
    k3DAnimationContextBar = 4,
    kMathContextBar = 5,          // the one-line input bar: one-line and named math inputs
    kExprEditContextBar = 6,      // the expression-editing bar of a two-dimensional input
    kSpreadsheetContextBar = 7,   // the spreadsheet's input line
    kEmptyContextBar = 8,         // a bar without controls (the end-of-worksheet placeholder's)
    // The bar a help or plot window starts with: no bar of the frame's, so the frame keeps the
    // bar it shows until the caret asks for one.
    kWindowContextBar = 1000,
};

#pragma once
// PlotRegionNotices: what the child window that draws a plot region (the GL plot window of the
// worksheet program) tells the region it belongs to.  The region implements it; the window
// holds it by pointer and forgets it when the region lets the window go.
//
// Notices, in the order the window's events produce them:
//   elementKind            the region's element kind (22 and 23 are the smart plot kinds,
//                          which the library is told about when the plot is initialised)
//   animationAvailable     the plot has more than one frame (the animation tool-box items)
//   viewChanged            the view was turned or moved by the mouse
//   partUnderPointer       what lies under the pointer: the library's part index + 1, 0 none
//   plotCoordinates        a left press on a 2-D plot, in plot coordinates
//   animationStateChanged  the animation started or stopped
//   directionChanged       the playing direction was reversed
//   cycleChanged           single cycle / continuous was switched
// Every notice but elementKind has an empty default.

class PlotRegionNotices {
public:
    virtual ~PlotRegionNotices() = default;
    virtual int elementKind() const = 0;
    virtual void animationAvailable() {}
    virtual void viewChanged() {}
    virtual void partUnderPointer(int part) { (void)part; }
    virtual void plotCoordinates(double x, double y) { (void)x; (void)y; }
    virtual void animationStateChanged() {}
    virtual void directionChanged() {}
    virtual void cycleChanged() {}
};

#pragma once
// PlotTurning: the turning of a 3-D plot's orientation by mouse and keys, for the plot it
// belongs to (an AbstractPlot, whose orientation it changes and shows).  Angles are doubles
// (degrees, -180..180), never rounded while turning: a slow drag of less than a degree per motion
// still turns the plot.  Nothing turns unless the plot's rotating state bit is set, nor by mouse
// on a drawing area of 0 or less in either direction.

class AbstractPlot;

class PlotTurning {
public:
    explicit PlotTurning(AbstractPlot& plot) : plot_(plot) {}
    PlotTurning(const PlotTurning&) = delete;
    PlotTurning& operator=(const PlotTurning&) = delete;

    // While rotating: the second angle decreases by (x - px) x 180 / width, the first by
    // (y - py) x 180 / height; both are brought into -180..180 and the point becomes the anchor.
    void rotateByMouse(int x, int y);
    // The keys' turning directions.
    enum RotateDirection : int { kFirstAngleDown = 0, kFirstAngleUp = 1, kSecondAngleDown = 2, kSecondAngleUp = 3 };
    // While rotating: turns the plot in the direction (a RotateDirection) by 1 degree, 10 when
    // large; another direction does nothing.
    void rotateByKey(int direction, bool large);
    void setRotationAnchor(int x, int y) { anchorX_ = x, anchorY_ = y; }
    int anchorX() const { return anchorX_; }
    int anchorY() const { return anchorY_; }
    // The angle brought into -180..180 in one step (a non-finite angle gives `fallback`).
    static double wrapAngle(double angle, double fallback);

private:
    void turn(double dFirst, double dSecond);

    AbstractPlot& plot_;
    int anchorX_ = 0, anchorY_ = 0;
};

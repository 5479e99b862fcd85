// The turning of a 3-D plot (PlotTurning.h).
#include "document/elements/plot/PlotTurning.h"

#include <cmath>

#include "document/elements/plot/AbstractPlot.h"

namespace {
// Turns mouse drags and direction keys into changes of the plot's two view angles. Both paths
// check the rotating state bit and end in turn(), which adds the steps, wraps the sums and has the
// plot show the result.
constexpr double kDefaultAngle = 45;   // the plot engine's default view angles
}  // namespace

double PlotTurning::wrapAngle(double angle, double fallback) {
    if (!std::isfinite(angle)) return fallback;
    double a = std::fmod(angle, 360.0);   // exact, in (-360, 360)
    // The remainder is within one full turn, so a single correction is enough: 540 leaves 180,
    // which stays, and 190 becomes -170.
    if (a > 180) a -= 360;
    else if (a < -180) a += 360;
    return a;
}

void PlotTurning::turn(double dFirst, double dSecond) {
    PlotOrientation* o = plot_.orientation();
    if (!o) return;
    o->theta = wrapAngle(o->theta + dFirst, kDefaultAngle);
    o->phi = wrapAngle(o->phi + dSecond, kDefaultAngle);
    plot_.showOrientation();
}

void PlotTurning::rotateByMouse(int x, int y) {
    const gl3d::Mapping& map = plot_.mapping();
    if (!(plot_.state() & AbstractPlot::STATE_ROTATING) || map.width <= 0 || map.height <= 0) return;
    // A drag across the whole width is 180 degrees: 50 pixels to the right on a width of 200 take
    // 45 off the second angle.
    const double dSecond = -static_cast<double>(x - anchorX_) * 180.0 / map.width;
    const double dFirst = -static_cast<double>(y - anchorY_) * 180.0 / map.height;
    // The anchor follows each motion, so the next call adds only the distance moved since this
    // one.
    anchorX_ = x;
    anchorY_ = y;
    turn(dFirst, dSecond);
}

void PlotTurning::rotateByKey(int direction, bool large) {
    if (!(plot_.state() & AbstractPlot::STATE_ROTATING)) return;
    const double step = large ? 10 : 1;
    switch (direction) {
    case kFirstAngleDown: turn(-step, 0); break;
    case kFirstAngleUp: turn(step, 0); break;
    case kSecondAngleDown: turn(0, -step); break;
    case kSecondAngleUp: turn(0, step); break;
    default: break;
    }
}

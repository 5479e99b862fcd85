#pragma once
// The zoom steps of View > Zoom Factor by the command ids of its items (app/wkelvo.res), which a
// worksheet also keeps as its zoom (KViewOptions), and the ratio of each step.

#include <iterator>

enum ZoomStep : int {
    ZOOM_50 = 1801,
    ZOOM_75 = 1802,
    ZOOM_100 = 1803,
    ZOOM_150 = 1804,
    ZOOM_200 = 1805,
    ZOOM_300 = 1806,
    ZOOM_400 = 1807,
};

struct ZoomRatio {
    int numerator, denominator;
};
// The ratios of the steps from ZOOM_50 to ZOOM_400, in order.
inline constexpr ZoomRatio kZoomRatios[] = {{1, 2}, {3, 4}, {1, 1}, {3, 2}, {2, 1}, {3, 1}, {4, 1}};
static_assert(std::size(kZoomRatios) == ZOOM_400 - ZOOM_50 + 1);

#pragma once
// The surface the 3-D plot benchmarks draw: PLOT3D of z = sin(x) cos(y) sampled n x n over
// [-3, 3]^2 (six decimals), with `options` written after the GRID (each starting with ", ").

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

inline double benchSample(int n, int i) { return -3 + 6.0 * i / (n - 1); }

inline std::string benchSurfaceText(int n, const std::string& options) {
    std::ostringstream s;
    s << "PLOT3D(GRID(-3..3, -3..3, [";
    for (int i = 0; i < n; ++i) {
        s << (i ? "," : "") << "[";
        for (int j = 0; j < n; ++j) {
            char value[32];
            std::snprintf(value, sizeof value, "%.6f", std::sin(benchSample(n, i)) * std::cos(benchSample(n, j)));
            s << (j ? "," : "") << value;
        }
        s << "]";
    }
    s << "])" << options << ");";
    return s.str();
}

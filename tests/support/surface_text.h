#pragma once
// The surface the 3-D plot tests draw: PLOT3D of z = sin(x) cos(y) sampled n x n over [-3, 3]^2
// (six decimals), with `options` written after the GRID (each starting with ", ").
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace kelvo_test {

// The sample (bumpI, bumpJ), when given, is raised by `bump`.
inline std::string sinCosSurfaceText(int n, const std::string& options, int bumpI = -1, int bumpJ = -1,
                                     double bump = 0) {
    std::ostringstream s;
    s << "PLOT3D(GRID(-3..3, -3..3, [";
    for (int i = 0; i < n; ++i) {
        s << (i ? "," : "") << "[";
        for (int j = 0; j < n; ++j) {
            const double x = -3 + 6.0 * i / (n - 1), y = -3 + 6.0 * j / (n - 1);
            double z = std::sin(x) * std::cos(y);
            if (i == bumpI && j == bumpJ) z += bump;
            char value[32];
            std::snprintf(value, sizeof value, "%.6f", z);
            s << (j ? "," : "") << value;
        }
        s << "]";
    }
    s << "])" << options << ");";
    return s.str();
}

}  // namespace kelvo_test

// LogicalPalette: black, white, the colour cube without its diagonal and the grey ramp.
#include "app/LogicalPalette.h"

#include <climits>

#include "platform/gui/OutputDevice.h"
#include "platform/os/sysprobe.h"

// Asks the system for the device's colour count and, when it is in range, fills one list in a
// fixed order and copies it into the GUI palette. The cube is sized before the grey ramp.
LogicalPalette::LogicalPalette(const OutputDevice* device) {
    long n = sys_palette_size(device ? device->getNativeDC() : nullptr, nullptr);
    // Clamped before narrowing: where long has 64 bits, 2^32 + 100 would otherwise wrap to 100 and
    // pass the range check.
    count_ = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(n);
    if (count_ < MIN_ENTRIES || count_ > MAX_ENTRIES) return;

    const int greys = (count_ - 2) / 15;
    const int cubeBudget = count_ - greys;
    // For a count of 256, greys is 16 and the budget 240; d stops at 6, since 6 * 35 = 210 fits
    // and 7 * 48 = 336 does not.
    int d = 0;
    while ((d + 1) * ((d + 1) * (d + 1) - 1) <= cubeBudget) ++d;   // d >= 2 for n >= 20

    entries_.reserve(static_cast<std::size_t>(count_));
    entries_.emplace_back(zeroIntensity_, zeroIntensity_, zeroIntensity_);
    entries_.emplace_back(fullIntensity_, fullIntensity_, fullIntensity_);
    auto level = [&](int i) { return static_cast<std::uint16_t>(i * fullIntensity_ / (d - 1)); };
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j)
            for (int k = 0; k < d; ++k)
                if (!(i == j && j == k)) entries_.emplace_back(level(i), level(j), level(k));
    cubeSize_ = d * d * d - d;
    greyCount_ = count_ - 2 - cubeSize_;
    for (int i = 0; i < greyCount_; ++i) {
        auto v = static_cast<std::uint16_t>(i * fullIntensity_ / greyCount_);
        entries_.emplace_back(v, v, v);
    }
    palette_ = std::make_unique<Palette>();
    palette_->colors = entries_;
}

LogicalPalette::~LogicalPalette() = default;

#pragma once
// LogicalPalette: the display palette the worksheet program builds once at start-up for the
// main window's device, so that plots keep a fixed spread of colours on a display that works
// with a colour palette of 20 to 256 usable entries: black, white, an evenly spaced colour
// cube without its grey diagonal, and a ramp of greys.  Any other count (a true-colour display
// answers its colour count) gives no entries and no palette; the count is kept either way.
//
// Fields, in order: count (usable entries of the device, from sys_palette_size), the full and
// zero intensity of a 16-bit colour component, cubeSize (colour-cube entries), greyCount (grey
// entries), the entries and the GUI layer's Palette made from them.
//
// Entries for a usable count n (20 <= n <= 256), integer arithmetic throughout:
//   0      black; 1 white
//   2 ..   the cube: d levels per component, level i = i * 0xFFFF / (d - 1), where d is the
//          largest with d * (d^2 - 1) <= n - (n - 2) / 15; red outermost, blue innermost, the
//          d greys of the diagonal (equal levels) left out: d^3 - d entries
//   rest   the grey ramp: r = n - 2 - (d^3 - d) entries, entry i = i * 0xFFFF / r
//
// Owned by the application object (created at start-up, deleted at shut-down).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/base/Color.h"

class OutputDevice;

class LogicalPalette {
public:
    static constexpr std::int32_t MIN_ENTRIES = 20;
    static constexpr std::int32_t MAX_ENTRIES = 256;

    // The palette for the device (null: the display's default answer of sys_palette_size).
    explicit LogicalPalette(const OutputDevice* device);
    ~LogicalPalette();
    LogicalPalette(const LogicalPalette&) = delete;
    LogicalPalette& operator=(const LogicalPalette&) = delete;

    std::int32_t count() const { return count_; }
    std::uint16_t fullIntensity() const { return fullIntensity_; }
    std::uint16_t zeroIntensity() const { return zeroIntensity_; }
    int cubeSize() const { return cubeSize_; }
    int greyCount() const { return greyCount_; }
    // Empty, and no palette, outside MIN_ENTRIES .. MAX_ENTRIES.
    const std::vector<Color>& entries() const { return entries_; }
    const Palette* palette() const { return palette_.get(); }

private:
    std::int32_t count_ = 0;
    std::uint16_t fullIntensity_ = 0xFFFF;
    std::uint16_t zeroIntensity_ = 0;
    int cubeSize_ = 0;
    int greyCount_ = 0;
    std::vector<Color> entries_;
    std::unique_ptr<Palette> palette_;
};

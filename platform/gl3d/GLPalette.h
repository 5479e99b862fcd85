#pragma once
// The GL palette: the fixed 256 colours plots are drawn with on palette displays, and
// selectPlotPalette, which gives a window the same colours as a GUI-layer Palette (plot
// drawing, the print preview, off-screen plot rendering).  On the true-colour displays this
// program runs on a window's palette changes no pixel; the colours are kept for what reads them.
//
// Entry index = r + 8 g + 64 b, where r and g run over the 8 levels 0, 63, 104, 139, 171, 200,
// 229, 255 and b over the 4 levels 0, 116, 191, 255; twelve entries hold fixed colours instead:
//
// | index | colour          | index | colour          | index | colour          |
// |-------|-----------------|-------|-----------------|-------|-----------------|
// | 3     | 128, 0, 0       | 67    | 128, 0, 128     | 173   | 192, 192, 192   |
// | 24    | 0, 128, 0       | 88    | 0, 128, 128     | 181   | 192, 220, 192   |
// | 27    | 128, 128, 0     | 91    | 128, 128, 128   | 236   | 166, 202, 240   |
// | 64    | 0, 0, 128       | 164   | 160, 160, 164   | 247   | 255, 251, 240   |
//
// Every entry's flags are 0.

#include <array>
#include <cstdint>

#include "platform/gui/base/Color.h"

class Window;

struct GLPaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
    bool operator==(const GLPaletteEntry&) const = default;
};

inline constexpr int GL_PALETTE_ENTRIES = 256;
inline constexpr unsigned GL_PALETTE_VERSION = 0x300;

// The table, built once.
const std::array<GLPaletteEntry, GL_PALETTE_ENTRIES>& glPalette();
// The same colours as a GUI-layer palette: each 8-bit channel shifted left by 8.
Palette plotPalette();
// Sets the plot palette as the window's palette; answers the window's previous one.
Palette selectPlotPalette(Window& window);

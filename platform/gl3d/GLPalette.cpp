// The GL palette's table and the plot palette of windows.
#include "platform/gl3d/GLPalette.h"

#include "platform/gui/Window.h"

namespace {

constexpr std::uint8_t kRedGreenLevels[8] = {0, 63, 104, 139, 171, 200, 229, 255};
constexpr std::uint8_t kBlueLevels[4] = {0, 116, 191, 255};

struct FixedEntry {
    int index;
    std::uint8_t red, green, blue;
};
// These replace entries of the regular colour cube. Index 3 would be 139, 0, 0 by its levels and
// becomes 128, 0, 0.
constexpr FixedEntry kFixed[] = {
    {3, 128, 0, 0},      {24, 0, 128, 0},     {27, 128, 128, 0},   {64, 0, 0, 128},
    {67, 128, 0, 128},   {88, 0, 128, 128},   {91, 128, 128, 128}, {164, 160, 160, 164},
    {173, 192, 192, 192}, {181, 192, 220, 192}, {236, 166, 202, 240}, {247, 255, 251, 240},
};

}  // namespace

const std::array<GLPaletteEntry, GL_PALETTE_ENTRIES>& glPalette() {
    // Built on the first call; the reference handed out stays valid until the program ends.
    static const std::array<GLPaletteEntry, GL_PALETTE_ENTRIES> table = [] {
        std::array<GLPaletteEntry, GL_PALETTE_ENTRIES> t{};
        // Red runs fastest: r = 3, g = 3, b = 1 gives index 3 + 24 + 64 = 91.
        for (int b = 0; b < 4; ++b)
            for (int g = 0; g < 8; ++g)
                for (int r = 0; r < 8; ++r)
                    t[static_cast<std::size_t>(r + 8 * g + 64 * b)] = {kRedGreenLevels[r], kRedGreenLevels[g], kBlueLevels[b], 0};
        // Has to follow the loops, which write all 256 entries and would overwrite the fixed ones.
        for (const FixedEntry& f : kFixed) t[static_cast<std::size_t>(f.index)] = {f.red, f.green, f.blue, 0};
        return t;
    }();
    return table;
}

Palette plotPalette() {
    Palette p;
    p.colors.reserve(GL_PALETTE_ENTRIES);
    // Kept in table order, so an index means the same colour in both palettes.
    for (const GLPaletteEntry& e : glPalette()) p.colors.push_back(Color::fromRGB8(e.red, e.green, e.blue));
    return p;
}

Palette selectPlotPalette(Window& window) { return window.setPalette(plotPalette()); }

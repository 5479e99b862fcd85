// The GL palette's 256 entries and the plot palette a window is given.
#include "platform/gl3d/GLPalette.h"

#include <gtest/gtest.h>

#include "platform/gui/Window.h"

namespace {

// An index packs three levels: the low three bits pick red, the next three green, the top two
// blue. Index 209 = 1 + 8 * 2 + 64 * 3 gives rg[1] = 63, rg[2] = 104 and bl[3] = 255. Twelve
// indices hold fixed colours instead.
TEST(GLPalette, LevelsByIndexAndTheTwelveFixedColours) {
    const auto& table = glPalette();
    constexpr int rg[8] = {0, 63, 104, 139, 171, 200, 229, 255};
    constexpr int bl[4] = {0, 116, 191, 255};
    struct Fixed {
        int index, r, g, b;
    } fixed[] = {{3, 128, 0, 0},       {24, 0, 128, 0},       {27, 128, 128, 0},     {64, 0, 0, 128},
                 {67, 128, 0, 128},    {88, 0, 128, 128},     {91, 128, 128, 128},   {164, 160, 160, 164},
                 {173, 192, 192, 192}, {181, 192, 220, 192},  {236, 166, 202, 240},  {247, 255, 251, 240}};
    // Counts the fixed rows that were really compared, so a row with an index outside the table
    // cannot be skipped silently.
    int fixedSeen = 0;
    for (int i = 0; i < GL_PALETTE_ENTRIES; ++i) {
        GLPaletteEntry expected{std::uint8_t(rg[i % 8]), std::uint8_t(rg[(i / 8) % 8]), std::uint8_t(bl[i / 64]), 0};
        for (const Fixed& f : fixed)
            if (f.index == i) {
                expected = {std::uint8_t(f.r), std::uint8_t(f.g), std::uint8_t(f.b), 0};
                ++fixedSeen;
            }
        EXPECT_EQ(table[std::size_t(i)], expected) << "entry " << i;
    }
    EXPECT_EQ(fixedSeen, 12);
    // Two entries written out: the last one and one of the cube.
    EXPECT_EQ(table[255], (GLPaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(table[1 + 8 * 2 + 64 * 3], (GLPaletteEntry{63, 104, 255, 0}));
}

TEST(GLPalette, WindowGetsTheSameColoursInSixteenBitChannels) {
    Palette p = plotPalette();
    ASSERT_EQ(p.colors.size(), std::size_t(GL_PALETTE_ENTRIES));
    for (int i = 0; i < GL_PALETTE_ENTRIES; ++i) {
        const GLPaletteEntry& e = glPalette()[std::size_t(i)];
        const Color& c = p.colors[std::size_t(i)];
        // An 8-bit level moves to the high byte and the low byte stays 0: 255 becomes 65280, not
        // 65535.
        EXPECT_EQ(c.getRed(), e.red << 8) << i;
        EXPECT_EQ(c.getGreen(), e.green << 8) << i;
        EXPECT_EQ(c.getBlue(), e.blue << 8) << i;
    }
    Window window(nullptr, WB_FRAME);
    // Selecting returns the palette held before: empty the first time, and the plot palette the
    // second time, which shows that the window stored it.
    Palette previous = selectPlotPalette(window);
    EXPECT_TRUE(previous.colors.empty());
    EXPECT_EQ(selectPlotPalette(window), p) << "the window kept the plot palette";
}

}  // namespace

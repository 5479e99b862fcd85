// The display palette's tables for palette sizes given through the device hooks: the cube and
// the grey ramp at both ends of the usable range, and no entries outside it.
#include "app/LogicalPalette.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "platform/os/sysprobe.h"

namespace {

long gPaletteSize = 0;

// Every device answers gPaletteSize while it lives; the default hooks come back afterwards.
class PaletteSize {
public:
    explicit PaletteSize(long n) {
        gPaletteSize = n;
        SysDeviceHooks hooks;
        hooks.paletteSize = [](void*, void*) -> long { return gPaletteSize; };
        sys_set_device_hooks(hooks);
    }
    ~PaletteSize() { sys_set_device_hooks(SysDeviceHooks{}); }
};

std::tuple<int, int, int> rgb(const Color& c) { return {c.getRed(), c.getGreen(), c.getBlue()}; }

TEST(LogicalPalette, UsableCountsGiveBlackWhiteTheCubeAndTheGreyRamp) {
    struct Row {
        long n;
        int levels;       // d
        int cube;         // d^3 - d
        int greys;
    } rows[] = {{256, 6, 210, 44}, {20, 2, 6, 12}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        PaletteSize size(r.n);
        LogicalPalette p(nullptr);
        EXPECT_EQ(p.count(), r.n);
        EXPECT_EQ(p.fullIntensity(), 0xFFFF);
        EXPECT_EQ(p.zeroIntensity(), 0);
        EXPECT_EQ(p.cubeSize(), r.cube);
        EXPECT_EQ(p.greyCount(), r.greys);
        const auto& e = p.entries();
        ASSERT_EQ(e.size(), std::size_t(r.n));
        EXPECT_EQ(rgb(e[0]), std::make_tuple(0, 0, 0));
        EXPECT_EQ(rgb(e[1]), std::make_tuple(0xFFFF, 0xFFFF, 0xFFFF));
        // The cube, red outermost and blue innermost, its diagonal left out.
        std::size_t at = 2;
        for (int i = 0; i < r.levels; ++i)
            for (int j = 0; j < r.levels; ++j)
                for (int k = 0; k < r.levels; ++k) {
                    if (i == j && j == k) continue;
                    int d = r.levels - 1;
                    EXPECT_EQ(rgb(e[at]), std::make_tuple(i * 0xFFFF / d, j * 0xFFFF / d, k * 0xFFFF / d)) << at;
                    ++at;
                }
        ASSERT_EQ(at, std::size_t(2 + r.cube));
        for (int i = 0; i < r.greys; ++i) {
            int v = i * 0xFFFF / r.greys;
            EXPECT_EQ(rgb(e[at + std::size_t(i)]), std::make_tuple(v, v, v)) << "grey " << i;
        }
        ASSERT_NE(p.palette(), nullptr);
        EXPECT_EQ(p.palette()->colors, e);
    }
    {
        // The corners of the 20-entry cube: every colour but black and white, each once.
        PaletteSize size(20);
        LogicalPalette p(nullptr);
        std::set<std::tuple<int, int, int>> corners;
        for (std::size_t i = 2; i < 8; ++i) corners.insert(rgb(p.entries()[i]));
        EXPECT_EQ(corners.size(), 6u);
        EXPECT_EQ(corners.count({0, 0, 0}), 0u);
        EXPECT_EQ(corners.count({0xFFFF, 0xFFFF, 0xFFFF}), 0u);
        EXPECT_EQ(rgb(p.entries()[19]), std::make_tuple(11 * 0xFFFF / 12, 11 * 0xFFFF / 12, 11 * 0xFFFF / 12));
    }
}

TEST(LogicalPalette, CountsOutsideTheUsableRangeGiveNoEntries) {
    for (long n : {19L, 257L, 2L, 0L, -1L, 16777216L}) {
        SCOPED_TRACE(n);
        PaletteSize size(n);
        LogicalPalette p(nullptr);
        EXPECT_EQ(p.count(), n);
        EXPECT_TRUE(p.entries().empty());
        EXPECT_EQ(p.palette(), nullptr);
        EXPECT_EQ(p.cubeSize(), 0);
        EXPECT_EQ(p.greyCount(), 0);
    }
}

}  // namespace

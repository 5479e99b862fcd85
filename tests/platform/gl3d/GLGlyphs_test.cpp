// Glyph bitmaps for the plot library: the bottom-up 1-bit layout with bit 0 leftmost, glyphs
// on one baseline by their origins, refused sizes, and freeing.
#include "platform/gl3d/GLGlyphs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gl3d/gl3d.h"
#include "platform/gui/Application.h"
#include "plot/plot_types.h"

namespace {

// The library's font id of a plot font (through SetupFonts, as the library hands ids out).
int fontIdOf(const char* family, const char* style, std::int32_t points) {
    PlotFont font{family, style, points};
    PlotFont* list[] = {&font};
    PlotRecord plot{};
    plot.fontCount = 1;
    plot.fonts = list;
    std::vector<std::int32_t> table(GL3D_FONT_TABLE_BYTES / 4, 0);
    EXPECT_EQ(SetupFonts(nullptr, &plot, table.data(), 96, renderGlyph, freeGlyph), 0);
    return table[GL3D_FONT_TABLE_HEADER];
}

struct Rendered {
    int result = -1;
    unsigned char* bits = nullptr;
    int bytes = -1, width = -1, height = -1, originX = -1, originY = -1, metric1 = -1, metric2 = -1;
    ~Rendered() { freeGlyph(&bits); }
    bool at(int row, int column) const {   // row counted from the bottom
        int rowBytes = (width + 7) / 8;
        return (bits[row * rowBytes + column / 8] >> (column % 8)) & 1;
    }
    bool rowSet(int row) const {
        for (int j = 0; j < width; ++j)
            if (at(row, j)) return true;
        return false;
    }
    int lowestSetRow() const {
        for (int i = 0; i < height; ++i)
            if (rowSet(i)) return i;
        return -1;
    }
};

void render(Rendered& r, int character, int fontId, int resolution) {
    r.result = renderGlyph(character, fontId, resolution, &r.bits, &r.bytes, &r.width, &r.height, &r.originX,
                           &r.originY, &r.metric1, &r.metric2);
}

class GLGlyphsTest : public ::testing::Test {
protected:
    void SetUp() override { gui::ensureApplication("gl3d_context_test"); }
};

TEST_F(GLGlyphsTest, BottomUpRowsWithBitZeroLeftmostOnOneBaseline) {
    int times = fontIdOf("times", "roman", 12);
    ASSERT_STREQ(glwFontName(times), "Times New Roman");
    ASSERT_EQ(glwPointSize(times), 12);
    Rendered l, g;
    render(l, 'L', times, 96);
    render(g, 'g', times, 96);
    for (const Rendered* r : {&l, &g}) {
        ASSERT_EQ(r->result, 1);
        ASSERT_NE(r->bits, nullptr);
        EXPECT_GT(r->width, 0);
        EXPECT_EQ(r->height, l.height) << "one font, one cell height";
        EXPECT_EQ(r->bytes, (r->width + 7) / 8 * r->height);
        EXPECT_EQ(r->originX, 0);
        EXPECT_EQ(r->metric2, r->originY);
        EXPECT_GT(r->metric1, 0);
    }
    // 12 points at 96 dpi are 16 pixels: the cell is about that high.
    EXPECT_GE(l.height, 14);
    EXPECT_LE(l.height, 24);
    // The L stands on the baseline: its lowest set row is the origin-y row.
    EXPECT_EQ(l.lowestSetRow(), l.originY);
    EXPECT_EQ(g.originY, l.originY) << "placed by their origins both sit on one baseline";
    // The g's descender reaches below it.
    ASSERT_GE(g.lowestSetRow(), 0);
    EXPECT_LT(g.lowestSetRow(), g.originY);
    // Bit 0 is the leftmost pixel: the L's stem is on the left, its foot runs to the right.
    int stemRow = l.originY + (l.height - l.originY) / 2;
    ASSERT_TRUE(l.rowSet(stemRow));
    int leftmost = -1, rightmost = -1;
    for (int j = 0; j < l.width; ++j)
        if (l.at(stemRow, j)) {
            if (leftmost < 0) leftmost = j;
            rightmost = j;
        }
    EXPECT_LT(rightmost, l.width / 2) << "the stem row";
    int footRight = -1;
    for (int j = 0; j < l.width; ++j)
        if (l.at(l.originY, j)) footRight = j;
    EXPECT_GT(footRight, rightmost + 2) << "the foot row";
    EXPECT_LE(leftmost, 3);
    // The rows above the cap height of the L are clear at the top of the cell.
    EXPECT_FALSE(l.rowSet(l.height - 1));
}

TEST_F(GLGlyphsTest, RefusedRequestsMakeNoBitmap) {
    int huge = fontIdOf("times", "roman", 100000);
    ASSERT_EQ(glwPointSize(huge), 100000);
    int times = fontIdOf("times", "roman", 12);
    struct Row {
        const char* name;
        int character, fontId, resolution;
    } rows[] = {
        {"100,000 points", 'L', huge, 96},
        {"a cell beyond 4096 pixels at a high resolution", 'L', times, 30000},
        {"an overflowing resolution", 'L', huge, 2000000000},
        {"no character", 0, times, 96},
        {"not a byte", 300, times, 96},
        {"an unknown font", 'L', 0, 96},
        {"a negative resolution", 'L', times, -7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Rendered out;
        render(out, r.character, r.fontId, r.resolution);
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.bits, nullptr);
        EXPECT_EQ(out.width, -1) << "outputs untouched";
    }
    Rendered screen;
    render(screen, 'x', times, -1);
    EXPECT_EQ(screen.result, 1) << "the screen's resolution";
}

TEST_F(GLGlyphsTest, FreeLeavesANullPointer) {
    int times = fontIdOf("times", "roman", 12);
    unsigned char* bits = nullptr;
    int n = 0, w = 0, h = 0, ox = 0, oy = 0, m1 = 0, m2 = 0;
    ASSERT_EQ(renderGlyph('A', times, 96, &bits, &n, &w, &h, &ox, &oy, &m1, &m2), 1);
    ASSERT_NE(bits, nullptr);
    freeGlyph(&bits);
    EXPECT_EQ(bits, nullptr);
    freeGlyph(&bits);
    freeGlyph(nullptr);
}

}  // namespace

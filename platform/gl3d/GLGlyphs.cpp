// Glyph bitmaps for the 3-D plot library, drawn with the GUI layer's fonts.
#include "platform/gl3d/GLGlyphs.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/gl3d/gl3d.h"
#include "platform/gui/VirtualDevice.h"
#include "util/errjump.h"

namespace {

// Owns its bits until renderGlyph releases them, so a glyph abandoned on the way is freed by
// itself.
struct Glyph {
    std::unique_ptr<unsigned char[]> bits;
    int byteCount = 0, width = 0, height = 0, originY = 0, metric1 = 0;
};

// The glyph, or false when it cannot be made.
bool drawGlyph(int character, int fontId, int resolution, Glyph& out) {
    if (character < 1 || character > 255) return false;
    const char* face = glwFontName(fontId);
    const std::int64_t points = glwPointSize(fontId);
    VirtualDevice device;
    device.setMapMode(MapMode(MapUnit::Pixel));
    if (resolution == -1) resolution = device.getDPIY();
    if (resolution <= 0 || points <= 0) return false;
    // Points are 1/72 inch, and the division rounds down: 10 points at 96 dots per inch give 960 /
    // 72 = 13 pixels.
    const std::int64_t pixels = static_cast<std::int64_t>(resolution) * points / 72;
    if (pixels < 1 || pixels > GL_GLYPH_MAX_PIXELS) return false;

    Font font;
    font.setName(String(face ? face : ""));
    font.setSize(Size(0, static_cast<long>(pixels)));
    font.setItalic(glwFontIsOblique(fontId) != 0);
    font.setWeight(glwFontIsBold(fontId) != 0 ? WEIGHT_BOLD : WEIGHT_NORMAL);
    font.setColor(Color(COL_BLACK));
    font.setAlign(ALIGN_TOP);
    // The character codes of Symbol stand for its own signs, not for letters, so the font has to
    // be asked for with the symbol character set.
    if (std::strcmp(face ? face : "", "Symbol") == 0) font.setCharSet(CHARSET_SYMBOL);
    device.setFont(font);

    const char text[2] = {static_cast<char>(character), '\0'};
    Size cell = device.getTextSize(String(text, 1));
    // The cell is measured before the device is sized, because it decides that size. The limit
    // also keeps the byte count small: at most 512 bytes a row times 4096 rows.
    if (cell.width < 1 || cell.height < 1 || cell.width > GL_GLYPH_MAX_PIXELS || cell.height > GL_GLYPH_MAX_PIXELS)
        return false;
    const Color white(COL_WHITE);
    device.setBackgroundBrush(Brush(white));
    if (!device.setOutputSizePixel(cell)) return false;
    device.setFillInBrush(Brush(white));
    device.setPen(Pen(white));
    device.drawRect(Rectangle(Point(0, 0), cell));
    // Read back from the device, so the comparison below uses white as the device stores it; it
    // must come before the text, which may cover this pixel.
    const Color background = device.getPixel(Point(0, 0));
    device.drawText(Point(0, 0), String(text, 1));
    const FontMetric metric = device.getFontMetric();
    device.flushDrawing();

    const int w = static_cast<int>(cell.width), h = static_cast<int>(cell.height);
    const int rowBytes = (w + 7) / 8;
    out.byteCount = rowBytes * h;
    out.bits = std::make_unique<unsigned char[]>(static_cast<std::size_t>(out.byteCount));   // zeroed
    // Row i counts from the bottom while the device counts from the top. In a cell 9 wide and 16
    // high, i = 0 and j = 8 read pixel (8, 15) and set bit 0 of byte 1.
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            if (device.getPixel(Point(j, h - 1 - i)) != background)
                out.bits[static_cast<std::size_t>(i * rowBytes + j / 8)] |= static_cast<unsigned char>(1u << (j % 8));
    out.width = w;
    out.height = h;
    // The rows below the baseline: the cell is ascent + descent high, drawn from its top.
    out.originY = h - static_cast<int>(metric.ascent);
    out.metric1 = static_cast<int>(metric.ascent - metric.leading);
    return true;
}

}  // namespace

extern "C" int renderGlyph(int character, int fontId, int resolution, unsigned char** bitmap, int* byteCount,
                           int* width, int* height, int* originX, int* originY, int* metric1, int* metric2) {
    // Cleared first, so each failure return below leaves a null bitmap.
    if (bitmap) *bitmap = nullptr;
    Glyph glyph;
    try {
        ErrorGuard guard;
        if (!drawGlyph(character, fontId, resolution, glyph)) return 0;
    } catch (...) {
        // An exception must not unwind into the C caller.
        return 0;
    }
    // With nowhere to put the bitmap there is no result, and the glyph frees its bits on return.
    if (!bitmap) return 0;
    if (byteCount) *byteCount = glyph.byteCount;
    if (width) *width = glyph.width;
    if (height) *height = glyph.height;
    if (originX) *originX = 0;
    if (originY) *originY = glyph.originY;
    if (metric1) *metric1 = glyph.metric1;
    if (metric2) *metric2 = glyph.originY;
    *bitmap = glyph.bits.release();
    return 1;
}

extern "C" void freeGlyph(unsigned char** bitmap) {
    if (!bitmap) return;
    // Matches the array form of new behind make_unique; deleting null does nothing.
    delete[] *bitmap;
    *bitmap = nullptr;
}

// The off-screen picture of an inline plot (PlotBitmapDevice.h).
#include "document/elements/plot/PlotBitmapDevice.h"

#include "platform/gui/Bitmap.h"

// The narrowing casts drop everything above each low byte, so 0x123456 gives red 0x12, green 0x34
// and blue 0x56.
Color PlotBitmapDevice::colour(std::uint32_t rgb) {
    return Color::fromRGB8(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb));
}

PlotBitmapDevice::PlotBitmapDevice(const OutputDevice* reference, std::uint32_t backgroundRgb)
    : VirtualDevice(), background_(backgroundRgb & 0xFFFFFF) {
    (void)reference;   // every device of this program draws at the screen's resolution
    // Set before any sizing, because the erase() in resize() clears the picture to this
    // background.
    setBackgroundBrush(Brush(colour(background_)));
}

bool PlotBitmapDevice::resize(int width, int height) {
    if (width <= 0 || height <= 0) {
        // A failed sizing also forgets the previous size, so pixelColor() then answers 0 for every
        // point.
        width_ = height_ = 0;
        return false;
    }
    if (!setOutputSizePixel(Size(width, height), true)) {
        width_ = height_ = 0;
        return false;
    }
    width_ = width;
    height_ = height;
    erase();
    return true;
}

Bitmap PlotBitmapDevice::bitmap() const { return getBitmap(Point(0, 0), Size(width_, height_)); }

std::uint32_t PlotBitmapDevice::pixelColor(int x, int y) const {
    // 0 is also the value of a black pixel, so callers must keep to the width and height to tell
    // them apart.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    Color c = getPixel(Point(x, y));
    return static_cast<std::uint32_t>(c.red8()) << 16 | static_cast<std::uint32_t>(c.green8()) << 8 | c.blue8();
}

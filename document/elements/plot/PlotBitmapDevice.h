#pragma once
// PlotBitmapDevice: an off-screen picture of an inline plot, an off-screen device of the GUI
// layer sized to the plot's drawing area and cleared to its background on sizing, on which the
// plot draws the same calls as on the view.  It answers HtmlPictureSource, so the HTML export
// writes it as a GIF file, and gives its bitmap to the clipboard.

#include <cstdint>

#include "document/export/HtmlExporter.h"
#include "platform/gui/VirtualDevice.h"

class PlotBitmapDevice : public VirtualDevice, public HtmlPictureSource {
public:
    // Compatible with `reference` (null: the screen); the background is 0xRRGGBB.
    explicit PlotBitmapDevice(const OutputDevice* reference, std::uint32_t backgroundRgb = 0xFFFFFF);

    // New size, cleared to the background; false when the image cannot be made.
    bool resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t backgroundRgb() const { return background_; }
    // The whole picture.
    Bitmap bitmap() const;
    // The GUI colour of 0xRRGGBB.
    static Color colour(std::uint32_t rgb);

    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    std::uint32_t pixelColor(int x, int y) const override;

private:
    std::uint32_t background_;
    int width_ = 0, height_ = 0;
};

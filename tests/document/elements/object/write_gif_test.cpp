// write_gif: a bitmap's pixels come back from giflib as they were.

#include "document/elements/object/PictureStreams.h"

#include <gtest/gtest.h>
#include <gif_lib.h>

#include <sstream>

#include "platform/gdi/dib.h"
#include "platform/gui/Bitmap.h"

namespace {

// Reads a GIF from memory.
int readBytes(GifFileType* gif, GifByteType* out, int n) {
    // UserData carries the pointer handed to DGifOpen, so the cast holds as long as the test opens
    // the GIF on an istringstream.
    auto* in = static_cast<std::istringstream*>(gif->UserData);
    in->read(reinterpret_cast<char*>(out), n);
    // Returns the bytes really read, which may be fewer than n at the end of the data; giflib
    // takes a short count as a failed read.
    return static_cast<int>(in->gcount());
}

TEST(WriteGif, BitmapPixelsSurvive) {
    DeviceIndependentImage dib;
    dib.width = 3;
    dib.height = 2;
    dib.bitCount = 24;
    const std::uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    dib.rows.assign(DeviceIndependentImage::rowBytes(3, 24) * 2, 0);
    // Bottom-up rows of blue, green, red bytes.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint32_t c = colours[y * 3 + x];
            // Flips the rows: y = 0, the top row of colours, goes to stored row 1 - 0 = 1, so
            // colours[i] later matches the GIF's top-down raster index i.
            std::uint8_t* p = &dib.rows[(1 - y) * DeviceIndependentImage::rowBytes(3, 24) + x * 3];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    Bitmap bitmap;
    ASSERT_TRUE(gui::bitmapFromDib(dib, bitmap));
    std::ostringstream out;
    ASSERT_TRUE(write_gif(out, bitmap, 0));

    std::istringstream in(out.str());
    int error = 0;
    GifFileType* gif = DGifOpen(&in, readBytes, &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 1);
    for (int i = 0; i < 6; ++i) {
        // RasterBits holds palette indices, not colours. Going through the colour map leaves the
        // writer free to order its palette as it likes.
        const GifColorType& c = gif->SColorMap->Colors[gif->SavedImages[0].RasterBits[i]];
        EXPECT_EQ((std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue, colours[i]) << i;
    }
    DGifCloseFile(gif, &error);

    // A bitmap without an image has to be refused with false.
    std::ostringstream empty;
    EXPECT_FALSE(write_gif(empty, Bitmap(), 0));
}

}  // namespace

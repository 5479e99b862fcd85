// The picture holder: the lazily built off-screen device, sizes, reference devices, pixels read
// back, palette matching, and sizes too large to build.
#include "document/elements/object/PictureHolder.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"

namespace {

// The fourth component is 0 in the expected colours, for white as well as for the all-zero answer
// outside the device, so a pixel read has to set all four components.
const PictureColor kWhite{255, 255, 255, 0};
const PictureColor kNone{0, 0, 0, 0};

class PictureHolderTest : public ::testing::Test {
protected:
    // The fixture constructs the holder before this runs; the device comes later, when a test body
    // first asks for it.
    void SetUp() override { gui::ensureApplication(); }

    PictureColor at(int32_t x, int32_t y) {
        // The starting values match neither kWhite nor kNone, so a pixelColor that left its
        // argument alone would fail the comparisons instead of passing by chance.
        PictureColor c{1, 2, 3, 4};
        holder.pixelColor(c, x, y);
        return c;
    }
    // Goes through device(), which builds the device if there is none, so the test must have set a
    // size that can be built first: the pointer is not checked here.
    void paintRed(int32_t x, int32_t y) {
        holder.device()->drawPixel(Point(x, y), Color::fromRGB8(255, 0, 0));
    }

    PictureHolder holder;
};

TEST_F(PictureHolderTest, ADeviceIsBuiltWhenFirstNeededWithTheBackgroundColour) {
    holder.setSize(PictureSize{40, 30, 7});
    EXPECT_FALSE(holder.hasDevice());
    // The size comes back in full, third value included, while no device exists yet.
    PictureSize s;
    holder.getSize(s);
    EXPECT_EQ(s, (PictureSize{40, 30, 7}));
    VirtualDevice* d = holder.device();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getOutputSizePixel(), Size(40, 30));
    EXPECT_EQ(d->getBackgroundBrush(), Brush(Color(PictureHolder::kBackgroundColour), BRUSH_SOLID));
    EXPECT_EQ(at(0, 0), kWhite);
    // The last pixel of a 40 x 30 device; with (0, 0) it shows that the background reaches
    // opposite corners.
    EXPECT_EQ(at(39, 29), kWhite);
    paintRed(5, 6);
    EXPECT_EQ(at(5, 6), (PictureColor{255, 0, 0, 0}));
    Bitmap b;
    ASSERT_TRUE(holder.getBitmap(b));
    EXPECT_EQ(b.getSizePixel(), Size(40, 30));
    EXPECT_EQ(b.getPixel(Point(5, 6)), Color::fromRGB8(255, 0, 0));
    holder.releaseDevice();
    EXPECT_FALSE(holder.hasDevice());
}

TEST_F(PictureHolderTest, SizeChangesTouchTheDeviceOnlyWhenTheSizeDiffers) {
    holder.setSize(PictureSize{20, 20, 0});
    VirtualDevice* d = holder.device();
    paintRed(3, 3);
    holder.setSize(PictureSize{20, 20, 0});
    // The same pointer and the surviving red pixel together show that setting an equal size
    // neither rebuilds nor clears the device.
    EXPECT_EQ(holder.device(), d);
    EXPECT_EQ(at(3, 3), (PictureColor{255, 0, 0, 0}));
    // Only the third value differs: still a new size, the device takes it.
    holder.setSize(PictureSize{20, 20, 1});
    holder.setSize(PictureSize{50, 10, 1});
    // A changed size is applied to the existing device object, so a pointer taken earlier stays
    // the current one here.
    EXPECT_EQ(holder.device(), d);
    EXPECT_EQ(d->getOutputSizePixel(), Size(50, 10));
}

TEST_F(PictureHolderTest, ANewReferenceDeviceDropsThePicture) {
    holder.setSize(PictureSize{16, 16, 0});
    paintRed(1, 1);
    VirtualDevice reference;
    holder.setReferenceDevice(&reference);
    EXPECT_FALSE(holder.hasDevice());
    // device() builds anew with the size kept from before and the resolution of the reference. The
    // scan below covers all 256 pixels, so the red one painted at (1, 1) must be gone.
    ASSERT_NE(holder.device(), nullptr);
    EXPECT_EQ(holder.device()->getOutputSizePixel(), Size(16, 16));
    EXPECT_EQ(holder.device()->getDPIX(), reference.getDPIX());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(at(x, y), kWhite) << x << "," << y;
}

TEST_F(PictureHolderTest, PixelsOutsideTheDeviceAnswerZero) {
    holder.setSize(PictureSize{10, 8, 0});
    // The first four points lie one step beyond each edge of the 10 x 8 device. The others are far
    // out, where narrowing or overflowing arithmetic could bring a coordinate back inside; 40000,
    // for one, does not fit in a signed 16-bit value.
    const struct {
        int32_t x, y;
    } outside[] = {{-1, 0}, {0, -1}, {10, 0}, {0, 8}, {INT32_MAX, 0}, {0, INT32_MIN}, {40000, 40000}};
    for (const auto& p : outside) EXPECT_EQ(at(p.x, p.y), kNone) << p.x << "," << p.y;
    EXPECT_EQ(at(9, 7), kWhite);
}

TEST_F(PictureHolderTest, SizesTooLargeBuildNoDevice) {
    // 32768 is one more than the largest signed 16-bit value, tested on each side alone. 8000 x
    // 8000 passes that limit but makes 64 million pixels.
    const PictureSize tooLarge[] = {
        {100000, 100000, 0},
        {32768, 1, 0},
        {1, 32768, 0},
        {8000, 8000, 0},   // within 16 bits a side, beyond the memory bound
    };
    for (const PictureSize& s : tooLarge) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        // A new holder for each size, because the steps below leave it with a size that cannot be
        // built.
        PictureHolder h;
        h.setSize(s);
        EXPECT_EQ(h.device(), nullptr);
        PictureColor c{9, 9, 9, 9};
        h.pixelColor(c, 0, 0);
        EXPECT_EQ(c, kNone);
        Bitmap b;
        EXPECT_FALSE(h.getBitmap(b));
        // An existing device asked to grow that far is dropped, not kept at its old size.
        h.setSize(PictureSize{10, 10, 0});
        ASSERT_NE(h.device(), nullptr);
        h.setSize(s);
        EXPECT_FALSE(h.hasDevice());
        EXPECT_EQ(h.device(), nullptr);
    }
}

TEST_F(PictureHolderTest, MatchedPaletteHoldsTheColoursTheDeviceShows) {
    PicturePalette pal;
    for (int i = 0; i < 256; ++i)
        pal.entries.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
    // matchPalette changes the entries in place, so the requested colours must be copied before
    // the call.
    PicturePalette original = pal;
    EXPECT_EQ(holder.palette(), nullptr);
    holder.matchPalette(&pal);
    EXPECT_EQ(holder.palette(), &pal);
    ASSERT_EQ(pal.entries.size(), original.entries.size());
    for (std::size_t i = 0; i < pal.entries.size(); ++i) {
        // What a device filled with the original colour shows.
        const PicturePalette::Entry& o = original.entries[i];
        VirtualDevice shown;
        // Nothing is drawn: the single pixel gets its colour from the background brush, which is
        // set before the size.
        shown.setBackgroundBrush(Brush(Color::fromRGB8(o.red, o.green, o.blue)));
        shown.setOutputSizePixel(Size(1, 1));
        Color c = shown.getPixel(Point(0, 0));
        EXPECT_EQ(pal.entries[i], (PicturePalette::Entry{c.red8(), c.green8(), c.blue8()})) << i;
    }
}

}  // namespace

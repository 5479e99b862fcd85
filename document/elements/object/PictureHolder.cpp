// Off-screen pictures: the lazily built device, pixels read back, palette matching.
#include "document/elements/object/PictureHolder.h"

#include <algorithm>

PictureHolder::PictureHolder() = default;

PictureHolder::~PictureHolder() = default;

// Negative sides count as 0 and pass. The product is tested besides the sides: 8192 x 4096 is
// exactly kMaxPixels and allowed, 8192 x 4097 is not.
bool PictureHolder::sizeAllowed() const {
    std::int64_t w = std::max<std::int32_t>(size_.width, 0), h = std::max<std::int32_t>(size_.height, 0);
    return w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

void PictureHolder::setReferenceDevice(const OutputDevice* device) {
    reference_ = device;
    offscreen_.reset();
}

void PictureHolder::setSize(const PictureSize& size) {
    if (size == size_) return;
    size_ = size;
    if (!offscreen_) return;
    if (!sizeAllowed() || !offscreen_->setOutputSizePixel(Size(size_.width, size_.height))) offscreen_.reset();
}

// The new device is kept only once it has taken its size, so a failure leaves none behind and the
// next call tries again.
VirtualDevice* PictureHolder::device() {
    if (offscreen_) return offscreen_.get();
    if (!sizeAllowed()) return nullptr;
    auto d = reference_ ? std::make_unique<VirtualDevice>(*reference_) : std::make_unique<VirtualDevice>();
    d->setBackgroundBrush(Brush(Color(kBackgroundColour), BRUSH_SOLID));
    if (!d->setOutputSizePixel(Size(size_.width, size_.height))) return nullptr;
    offscreen_ = std::move(d);
    return offscreen_.get();
}

void PictureHolder::releaseDevice() { offscreen_.reset(); }

void PictureHolder::pixelColor(PictureColor& out, std::int32_t x, std::int32_t y) {
    // Cleared first, so a missing device or a point outside leaves the colour at 0.
    out = PictureColor{};
    VirtualDevice* d = device();
    if (!d || x < 0 || y < 0 || x >= size_.width || y >= size_.height) return;
    Color c = d->getPixel(Point(x, y));
    out.red = c.red8();
    out.green = c.green8();
    out.blue = c.blue8();
}

// Copies what the device holds now; a device built by this call has only the background until its
// owner draws into it.
bool PictureHolder::getBitmap(Bitmap& out) {
    VirtualDevice* d = device();
    if (!d) return false;
    out = d->getBitmap(Point(0, 0), Size(size_.width, size_.height));
    return true;
}

// Overwrites the caller's entries in place and keeps the pointer for palette(); null only forgets
// the earlier one.
void PictureHolder::matchPalette(PicturePalette* palette) {
    palette_ = palette;
    if (!palette) return;
    scratch_.setOutputSizePixel(Size(1, 1));
    // Without a pen the rectangle has no outline, so the single pixel read back shows the fill
    // colour.
    scratch_.setPen(Pen(Color(), 0, PEN_NULL));
    for (PicturePalette::Entry& e : palette->entries) {
        scratch_.setFillInBrush(Brush(Color::fromRGB8(e.red, e.green, e.blue), BRUSH_SOLID));
        scratch_.drawRect(Rectangle(0, 0, 0, 0));
        Color shown = scratch_.getPixel(Point(0, 0));
        e.red = shown.red8();
        e.green = shown.green8();
        e.blue = shown.blue8();
    }
}

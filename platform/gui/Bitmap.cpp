// Bitmap over QImage.
#include "platform/gui/Bitmap.h"

#include <QImage>

// Keeps a picture as a QImage beside the depth it was built from, and converts it to and from
// device-independent images. The depth is a label of its own: the QImage may hold another format,
// so dibFromBitmap checks both before it writes an indexed image. Pixels enter through makeBitmap,
// directly or at the end of bitmapFromDib, and leave through bitmapImage or dibFromBitmap. Copies
// of a Bitmap own separate Impl objects, while QImage shares the pixels beneath them until one is
// written.
struct Bitmap::Impl {
    QImage image;
    int bitCount = 24;
};

Bitmap::Bitmap() : impl_(std::make_unique<Impl>()) {}
// The pointer must not be null, since the other methods dereference impl_ unchecked.
Bitmap::Bitmap(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Bitmap::Bitmap(const Bitmap& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
Bitmap& Bitmap::operator=(const Bitmap& o) {
    if (this != &o) *impl_ = *o.impl_;
    return *this;
}
Bitmap::~Bitmap() = default;

bool Bitmap::isEmpty() const { return impl_->image.isNull(); }
Size Bitmap::getSizePixel() const { return Size(impl_->image.width(), impl_->image.height()); }
int Bitmap::getBitCount() const { return impl_->bitCount; }

Color Bitmap::getPixel(const Point& p) const {
    // Covers an empty bitmap too, as a null image has no valid position.
    if (!impl_->image.valid(p.x, p.y)) return Color();
    QRgb c = impl_->image.pixel(p.x, p.y);
    return Color::fromRGB8(static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)), static_cast<uint8_t>(qBlue(c)));
}

bool Bitmap::operator==(const Bitmap& o) const {
    // Bringing both sides to RGB32 compares colours rather than palette indices, so an 8-bit and a
    // 24-bit bitmap showing the same picture are equal; bitCount plays no part.
    return impl_->image.convertToFormat(QImage::Format_RGB32) == o.impl_->image.convertToFormat(QImage::Format_RGB32);
}

Bitmap Bitmap::scaledSmoothly(const Size& size) const {
    auto impl = std::make_unique<Impl>();
    if (size.width > 0 && size.height > 0 && !impl_->image.isNull())
        impl->image = impl_->image.scaled(static_cast<int>(size.width), static_cast<int>(size.height), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation);
    impl->bitCount = impl_->bitCount;
    return Bitmap(std::move(impl));
}

namespace gui {
// The global friend is defined further down and found here through its Bitmap argument. The
// reference points into the bitmap, so it must not outlive it.
const QImage& bitmapImage(const Bitmap& b) { return gui_bitmapImage(b); }
Bitmap makeBitmap(const QImage& image, int bitCount) {
    auto impl = std::make_unique<Bitmap::Impl>();
    impl->image = image;
    impl->bitCount = bitCount;
    return Bitmap(std::move(impl));
}
}  // namespace gui

const QImage& gui_bitmapImage(const Bitmap& b) { return b.impl_->image; }

namespace gui {

bool bitmapFromDib(const DeviceIndependentImage& dib, Bitmap& out) {
    const int bits = dib.bitCount;
    if (dib.width < 1 || dib.height < 1 || dib.width > 32767 || dib.height > 32767) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    const bool indexed = bits <= 8;
    // An indexed image needs 1 to 2^bits colours, such as at most 16 for 4 bits; a true-colour one
    // must carry no palette.
    if (indexed ? (dib.palette.empty() || dib.palette.size() > (1u << bits)) : !dib.palette.empty()) return false;
    const std::size_t stride = DeviceIndependentImage::rowBytes(dib.width, bits);
    // The exact size match keeps every row pointer computed below inside dib.rows.
    if (dib.rows.size() != stride * static_cast<std::size_t>(dib.height)) return false;
    QImage img(dib.width, dib.height, indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (img.isNull()) return false;
    if (indexed) {
        QList<QRgb> table;
        for (uint32_t c : dib.palette) table.push_back(qRgb(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF));
        img.setColorTable(table);
    }
    for (int y = 0; y < dib.height; ++y) {
        // Rows are stored bottom first.
        const uint8_t* row = dib.rows.data() + stride * static_cast<std::size_t>(dib.height - 1 - y);
        uchar* dst = img.scanLine(y);
        for (int x = 0; x < dib.width; ++x) {
            if (indexed) {
                // The leftmost pixel sits in the highest bits: at 4 bits x = 3 is the low half of
                // row[1], at 1 bit x = 10 is bit 5 of row[1].
                int v = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF : (row[x / 8] >> (7 - x % 8)) & 1;
                // Returning midway is harmless to the caller, as only the local img has been
                // written and out is assigned last.
                if (static_cast<std::size_t>(v) >= dib.palette.size()) return false;
                dst[x] = static_cast<uchar>(v);
            } else {
                const uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
                reinterpret_cast<QRgb*>(dst)[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    out = makeBitmap(img, bits);
    return true;
}

DeviceIndependentImage dibFromBitmap(const Bitmap& b) {
    DeviceIndependentImage dib;
    const QImage& src = bitmapImage(b);
    if (src.isNull()) {
        dib.width = dib.height = 0;
        return dib;
    }
    int bits = b.getBitCount();
    // The label alone is not enough: an 8-bit bitmap whose image is no longer Indexed8, as smooth
    // scaling can leave it, is written as 24 bits without a palette.
    const bool indexed = bits <= 8 && src.format() == QImage::Format_Indexed8 &&
                         src.colorCount() <= (1 << bits) && (bits == 1 || bits == 4 || bits == 8);
    if (!indexed) bits = bits == 32 ? 32 : 24;
    dib.width = src.width();
    dib.height = src.height();
    dib.bitCount = bits;
    const std::size_t stride = DeviceIndependentImage::rowBytes(dib.width, bits);
    // The zero fill matters: packed pixels are OR-ed in below, and row padding and the fourth byte
    // of 32-bit pixels are never written.
    dib.rows.assign(stride * static_cast<std::size_t>(dib.height), 0);
    if (indexed)
        for (QRgb c : src.colorTable()) dib.palette.push_back(static_cast<uint32_t>(qRed(c) << 16 | qGreen(c) << 8 | qBlue(c)));
    const QImage rgb = indexed ? src : src.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < dib.height; ++y) {
        uint8_t* row = dib.rows.data() + stride * static_cast<std::size_t>(dib.height - 1 - y);
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < dib.width; ++x) {
            if (indexed) {
                const uint8_t v = line[x];
                if (bits == 8) row[x] = v;
                else if (bits == 4) row[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
                else row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
            } else {
                const QRgb c = reinterpret_cast<const QRgb*>(line)[x];
                uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
                p[0] = static_cast<uint8_t>(qBlue(c));
                p[1] = static_cast<uint8_t>(qGreen(c));
                p[2] = static_cast<uint8_t>(qRed(c));
            }
        }
    }
    return dib;
}

}  // namespace gui

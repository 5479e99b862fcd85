// Picture streams: BMP file images, "VERUV" picture streams, placeable Windows metafiles and
// GIF export of bitmaps.

#include "document/elements/object/PictureStreams.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "document/export/HtmlExporter.h"
#include "image/GifWriter.h"
#include "platform/gdi/placeable.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Picture.h"
#include "platform/gui/base/Font.h"
#include "platform/gui/base/text_tables.h"

namespace {

// ---- writing ---------------------------------------------------------------------------------

void put8(std::ostream& out, unsigned v) { out.put(static_cast<char>(v & 0xFF)); }
// Writes the low 16 bits with the low byte first, so BMP_SIGNATURE, 0x4D42, comes out as 0x42,
// 0x4D, the letters "BM". Higher bits of v are dropped.
void put16(std::ostream& out, long long v) {
    put8(out, static_cast<unsigned>(v));
    put8(out, static_cast<unsigned>(v >> 8));
}
// Low half first, giving little-endian order. The masks cut a negative value to its two's
// complement bits, so -1 becomes four 0xFF bytes, which is what coord() and edge() expect to
// sign-extend again.
void put32(std::ostream& out, long long v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}
// Takes 8 bytes. The record sizes written in putAction, putText and putRegion are worked out by
// hand from this, from 16 bytes a rectangle and from 6 bytes a colour, so a change here must be
// carried into those numbers.
void putPoint(std::ostream& out, const Point& p) {
    put32(out, p.x);
    put32(out, p.y);
}
void putRect(std::ostream& out, const Rectangle& r) {
    put32(out, r.left);
    put32(out, r.top);
    put32(out, r.right);
    put32(out, r.bottom);
}
void putColor(std::ostream& out, const Color& c) {
    put16(out, c.getRed());
    put16(out, c.getGreen());
    put16(out, c.getBlue());
}
// Writes no count: the caller must put the number of points first, because ByteReader::points
// reads the count before the points.
void putPoints(std::ostream& out, const Polygon& poly) {
    for (const Point& p : poly) putPoint(out, p);
}

// ---- reading ---------------------------------------------------------------------------------

// Reads numbers from a stream and knows how many bytes are left, so that every count can be
// checked before anything is allocated.  A stream that cannot tell its length gets an unbounded
// budget; long reads then grow their buffer in steps as bytes arrive.
class ByteReader {
public:
    // Measures what is left by seeking to the end and back, so the stream is again at its old
    // position afterwards. If tellg reports -1, remaining_ keeps its maximum and need()
    // practically never refuses; the end is then noticed by short reads.
    explicit ByteReader(std::istream& in) : in_(in) {
        std::streampos here = in.tellg();
        if (here != std::streampos(-1)) {
            in.seekg(0, std::ios::end);
            std::streampos end = in.tellg();
            in.seekg(here);
            if (end != std::streampos(-1) && end >= here) remaining_ = static_cast<std::uint64_t>(end - here);
            in.clear(in.rdstate() & ~std::ios::eofbit);
        }
    }

    bool ok() const { return ok_; }
    // Failure is sticky: ok_ is never set back to true. The stream's failbit is set as well,
    // because read_picture and read_bitmap_bmp return nothing and their callers can see the
    // failure only in the stream.
    void fail() {
        ok_ = false;
        in_.setstate(std::ios::failbit);
    }
    std::uint64_t remaining() const { return remaining_; }
    std::uint64_t consumed() const { return consumed_; }
    // True when n more bytes may be there; fails the read otherwise.
    bool need(std::uint64_t n) {
        // Only tests the budget and moves nothing. Once a read has failed, it refuses even n = 0.
        if (ok_ && n <= remaining_) return true;
        fail();
        return false;
    }

    // The counters move only after a complete read. On a short read the destination may be partly
    // filled, so its contents mean nothing unless ok() still holds.
    bool bytes(void* dest, std::size_t n) {
        if (!need(n)) return false;
        in_.read(static_cast<char*>(dest), static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(in_.gcount()) != n) {
            fail();
            return false;
        }
        remaining_ -= n;
        consumed_ += n;
        return true;
    }
    // Appends n bytes to `out`, in steps, so that a length read from the input never allocates
    // more than the input holds plus one step.
    bool append(std::vector<std::uint8_t>& out, std::uint64_t n) {
        if (!need(n)) return false;
        // With an unbounded budget, a claimed length of 4 GB on a stream holding ten bytes grows
        // the vector by one step of 1 MiB and then fails at the first chunk.
        constexpr std::uint64_t step = 1 << 20;
        while (n > 0) {
            std::size_t chunk = static_cast<std::size_t>(std::min(n, step));
            std::size_t at = out.size();
            out.resize(at + chunk);
            if (!bytes(out.data() + at, chunk)) return false;
            n -= chunk;
        }
        return true;
    }
    // Reads the bytes and drops them instead of seeking, so it works on streams that cannot seek,
    // keeps consumed() right, and fails if the input ends inside the gap.
    bool skip(std::uint64_t n) {
        std::array<char, 4096> buffer;
        while (n > 0) {
            std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
            if (!bytes(buffer.data(), chunk)) return false;
            n -= chunk;
        }
        return true;
    }
    // When the budget check refuses the read, the zeroed buffer makes the result 0. Callers may
    // therefore read several fields in a row and test ok() once, but must do so before relying on
    // the values.
    std::uint32_t u16() {
        std::uint8_t b[2] = {0, 0};
        bytes(b, 2);
        return static_cast<std::uint32_t>(b[0] | b[1] << 8);
    }
    // Each byte is widened to 32 bits unsigned before the shift, so a top byte of 0x80 or more
    // does not run into the sign bit of an int.
    std::uint32_t u32() {
        std::uint8_t b[4] = {0, 0, 0, 0};
        bytes(b, 4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    // A stored 32-bit coordinate: its low 16 bits, signed.
    int32_t coord() { return static_cast<int16_t>(u32() & 0xFFFF); }
    int32_t s16() { return static_cast<int16_t>(u16()); }
    // x and y are read in separate statements because C++ does not fix the order in which function
    // arguments are evaluated; reading both inside the constructor call could swap them.
    Point point() {
        int32_t x = coord();
        int32_t y = coord();
        return Point(x, y);
    }
    // A rectangle edge keeps the empty-edge value as it was written.
    int32_t edge() {
        // The whole 32-bit value is compared with RECT_EMPTY before the cut to 16 bits, since
        // afterwards the marker could no longer be told from an ordinary coordinate with the same
        // low half.
        std::uint32_t v = u32();
        if (v == static_cast<std::uint32_t>(RECT_EMPTY)) return RECT_EMPTY;
        return static_cast<int16_t>(v & 0xFFFF);
    }
    Rectangle rect() {
        // Declarators in one declaration are evaluated from left to right, which matches the order
        // putRect writes. The edges are then assigned one by one, so they go in just as read.
        int32_t l = edge(), t = edge(), r = edge(), b = edge();
        Rectangle out;
        out.left = l;
        out.top = t;
        out.right = r;
        out.bottom = b;
        return out;
    }
    Color color() {
        std::uint32_t r = u16(), g = u16(), b = u16();
        return Color(static_cast<uint16_t>(r), static_cast<uint16_t>(g), static_cast<uint16_t>(b));
    }
    // A count of items of `itemBytes` each that must fit into the bytes left.
    bool count(std::uint32_t& n, std::uint64_t itemBytes) {
        // The product is formed in 64 bits, so the largest count times the item size cannot wrap
        // round and slip past the check. It tests that the items could fit; reading them is left
        // to the caller.
        n = u32();
        return ok_ && need(static_cast<std::uint64_t>(n) * itemBytes);
    }
    bool points(Polygon& poly) {
        std::uint32_t n = 0;
        // A point takes 8 bytes. With 100 bytes left, a count of 13 needs 104 and is refused
        // before reserve() is reached.
        if (!count(n, 8)) return false;
        poly.reserve(n);
        for (std::uint32_t i = 0; i < n && ok_; ++i) poly.push_back(point());
        return ok_;
    }
    bool polygons(std::vector<Polygon>& out) {
        std::uint32_t k = 0;
        // Four bytes is the least a polygon can take, namely its own point count with no points.
        // The points themselves are checked polygon by polygon in points().
        if (!count(k, 4)) return false;
        out.reserve(k);
        for (std::uint32_t i = 0; i < k && ok_; ++i) {
            Polygon poly;
            if (!points(poly)) return false;
            out.push_back(std::move(poly));
        }
        return ok_;
    }

private:
    // Held by reference, so the stream must outlive the reader. Reading from the stream directly
    // while a reader is in use would put the two counters out of step with it.
    std::istream& in_;
    std::uint64_t remaining_ = std::numeric_limits<std::uint64_t>::max();
    // Grows by the same amount as remaining_ shrinks. readBmp takes differences of it to find how
    // far it is into an image that may begin in the middle of a picture stream.
    std::uint64_t consumed_ = 0;
    bool ok_ = true;
};

// ---- BMP -------------------------------------------------------------------------------------

constexpr std::uint32_t BMP_SIGNATURE = 0x4D42;    // "BM"
constexpr std::uint32_t BMP_ARRAY = 0x4142;        // "BA"
constexpr std::uint32_t BMP_FILE_HEADER = 14;
constexpr std::uint32_t BMP_INFO_HEADER = 40;
constexpr std::uint32_t BMP_CORE_HEADER = 12;
// Applies to both sides, on reading and in the HTML export. It also keeps the pixel data within 32
// bits: 32767 rows of 32767 four-byte pixels are 4,294,705,156 bytes, just below 2^32.
constexpr int BMP_MAX_SIDE = 32767;

// Besides limiting the formats, this bounds the shift 1u << bits that sizes palettes in readBmp,
// which is used for depths up to 8.
bool validDepth(std::uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// 16-bit rows (five bits a component, blue lowest) as 24-bit rows.
std::vector<std::uint8_t> widen16(const std::vector<std::uint8_t>& rows, int width, int height) {
    // The two strides differ because BMP pads rows to four bytes: three pixels take 8 bytes at 16
    // bits and 12 bytes at 24 bits. Each row must therefore be addressed by its own stride, not by
    // a running pointer.
    const std::size_t in = DeviceIndependentImage::rowBytes(width, 16);
    const std::size_t out = DeviceIndependentImage::rowBytes(width, 24);
    std::vector<std::uint8_t> wide(out * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = rows.data() + in * static_cast<std::size_t>(y);
        std::uint8_t* dst = wide.data() + out * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            unsigned w = static_cast<unsigned>(src[2 * x] | src[2 * x + 1] << 8);
            // Five bits are moved to the top of the byte with the low three left zero, so the
            // largest component, 31, becomes 248. The bytes go out blue, green, red, and the row
            // order stays as it was.
            dst[3 * x] = static_cast<std::uint8_t>((w & 0x1F) << 3);
            dst[3 * x + 1] = static_cast<std::uint8_t>(((w >> 5) & 0x1F) << 3);
            dst[3 * x + 2] = static_cast<std::uint8_t>(((w >> 10) & 0x1F) << 3);
        }
    }
    return wide;
}

// Checks the headers, then reads palette and pixels, and assigns `out` only after everything has
// succeeded, so a failure leaves the caller's image as it was. On success the reader stands just
// past the image, which matters for bitmaps embedded in picture records, where the next record
// follows directly.
bool readBmp(ByteReader& r, DeviceIndependentImage& out) {
    // The pixel offset counts from the first byte of the file, a bitmap array's header included.
    const std::uint64_t start = r.consumed();
    std::uint32_t sig = r.u16();
    if (!r.ok()) return false;
    // The array header takes 14 bytes with its signature; the signature read after it must then be
    // that of an ordinary image.
    if (sig == BMP_ARRAY) {
        r.u32();  // size
        r.u32();  // offset of the next image: only the first is read
        r.u16();  // display sizes
        r.u16();
        sig = r.u16();
        if (!r.ok()) return false;
    }
    if (sig != BMP_SIGNATURE) {
        r.fail();
        return false;
    }
    r.u32();  // file size
    r.u16();  // reserved
    r.u16();
    const std::uint32_t pixelOffset = r.u32();

    const std::uint32_t headerSize = r.u32();
    if (!r.ok()) return false;
    long long width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, imageSize = 0, coloursUsed = 0;
    // The 12-byte header differs in three ways: its width and height are unsigned 16-bit numbers,
    // it stores no compression or colour count, and its palette entries take three bytes instead
    // of four.
    bool core = headerSize == BMP_CORE_HEADER;
    if (core) {
        width = r.u16();
        height = r.u16();
        r.u16();  // planes
        bits = r.u16();
    } else {
        // The size counts its own four bytes, which have already been read. Testing for less than
        // 4 first keeps the unsigned subtraction from wrapping.
        if (headerSize < 4 || !r.need(headerSize - 4)) {
            r.fail();
            return false;
        }
        // Holds the header without its size field, so the offsets used below are four less than in
        // the header itself. The zero fill gives missing fields of a short header a value: with a
        // size of 16 only 12 bytes arrive, and compression, image size and colours used are all 0.
        std::uint8_t h[36] = {};
        r.bytes(h, std::min<std::uint32_t>(headerSize - 4, 36));
        auto le32 = [&](int at) {
            return static_cast<std::uint32_t>(h[at] | h[at + 1] << 8 | h[at + 2] << 16) |
                   static_cast<std::uint32_t>(h[at + 3]) << 24;
        };
        width = static_cast<int32_t>(le32(0));
        height = static_cast<int32_t>(le32(4));
        bits = static_cast<std::uint32_t>(h[10] | h[11] << 8);
        compression = le32(12);
        imageSize = le32(16);
        coloursUsed = le32(28);
        // A 124-byte header, for example, leaves 84 bytes to pass over so that the palette is read
        // from the right place.
        if (headerSize > BMP_INFO_HEADER) r.skip(headerSize - BMP_INFO_HEADER);
    }
    if (!r.ok()) return false;
    // A negative height is a top-down image.
    const bool topDown = height < 0;
    // Negating in long long is exact even for the smallest 32-bit value; the result, 2147483648,
    // is then turned away by the side limit.
    if (topDown) height = -height;
    if (!validDepth(bits) || compression != 0 || width < 1 || width > BMP_MAX_SIDE || height < 1 ||
        height > BMP_MAX_SIDE) {
        r.fail();
        return false;
    }
    std::uint32_t paletteCount = 0;
    if (core) {
        // With no count in the short header, the palette has to be complete: 2, 16 or 256 entries
        // for 1, 4 or 8 bits.
        paletteCount = bits <= 8 ? 1u << bits : 0;
    } else {
        // An image above 8 bits may still carry a palette of up to 256 entries. It is read to stay
        // in step with the data, but not stored in the image.
        const std::uint32_t maxEntries = bits <= 8 ? 1u << bits : 256;
        if (coloursUsed > maxEntries) {
            r.fail();
            return false;
        }
        // A colour count of 0 stands for the full palette at 8 bits or less and for none above. An
        // 8-bit image that names 16 colours gets just 16 entries, and dib_pixel_color answers 0
        // for indexes beyond them.
        paletteCount = coloursUsed != 0 ? coloursUsed : (bits <= 8 ? 1u << bits : 0);
    }
    const std::uint32_t entryBytes = core ? 3 : 4;
    if (!r.need(static_cast<std::uint64_t>(paletteCount) * entryBytes)) return false;
    std::vector<std::uint32_t> palette;
    palette.reserve(paletteCount);
    for (std::uint32_t i = 0; i < paletteCount; ++i) {
        std::uint8_t e[4] = {0, 0, 0, 0};
        r.bytes(e, entryBytes);
        // The file stores blue, green, red, so bytes 0x10, 0x20, 0x30 become 0x302010, that is
        // 0xRRGGBB. The fourth byte of the longer entries is dropped.
        palette.push_back(static_cast<std::uint32_t>(e[2] << 16 | e[1] << 8 | e[0]));
    }
    const std::size_t stride = DeviceIndependentImage::rowBytes(static_cast<int>(width), static_cast<int>(bits));
    const std::uint64_t rowsBytes = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    // Uncompressed images may leave their size at 0, as write_dib_bmp does, and it is then worked
    // out from the rows. A size that is given may be larger than the rows need but not smaller.
    if (imageSize == 0) imageSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsBytes, 0xFFFFFFFFu));
    if (imageSize < rowsBytes) {
        r.fail();
        return false;
    }
    // Pixel data that starts past what was read so far (gaps some writers leave, such as the
    // colour masks of longer headers) is skipped.
    const std::uint64_t readSoFar = r.consumed() - start;
    // With the 40-byte header and no palette, 14 + 40 = 54 bytes have been read, so an offset of
    // 54 skips nothing and 70 skips 16. An offset that points back into what was read is ignored
    // and the pixels are taken from the current position.
    if (pixelOffset > readSoFar && !r.skip(pixelOffset - readSoFar)) return false;
    std::vector<std::uint8_t> rows;
    if (!r.append(rows, rowsBytes)) return false;
    // Surplus bytes of the declared image size are consumed too, so that whatever follows the
    // image starts at the right place.
    if (imageSize > rowsBytes && !r.skip(imageSize - rowsBytes)) return false;
    // The rest of the code, dib_pixel_color included, takes rows as stored from the bottom up. A
    // top-down image is therefore turned over here: of 10 rows, row 0 moves to place 9.
    if (topDown) {
        std::vector<std::uint8_t> flipped(rows.size());
        for (long long y = 0; y < height; ++y)
            std::memcpy(flipped.data() + stride * static_cast<std::size_t>(height - 1 - y),
                        rows.data() + stride * static_cast<std::size_t>(y), stride);
        rows.swap(flipped);
    }
    // Starts from a fresh image so that no palette of an earlier one survives, since the palette
    // is set below only for depths up to 8.
    out = DeviceIndependentImage();
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // 16-bit pixels do not leave this function: they are widened to 24 bits, and bitCount has to
    // change together with the rows because the stride is derived from it.
    if (bits == 16) {
        out.bitCount = 24;
        out.rows = widen16(rows, out.width, out.height);
    } else {
        out.bitCount = static_cast<int>(bits);
        out.rows = std::move(rows);
        if (bits <= 8) out.palette = std::move(palette);
    }
    return true;
}

// Reports failure through the reader alone. `out` is replaced only once the image has been both
// read and converted.
void readBmpBitmap(ByteReader& r, Bitmap& out) {
    DeviceIndependentImage image;
    if (!readBmp(r, image)) return;
    Bitmap bitmap;
    if (!gui::bitmapFromDib(image, bitmap)) {
        r.fail();
        return;
    }
    out = bitmap;
}

// ---- "VERUV" ---------------------------------------------------------------------------------

constexpr char VERUV_SIGNATURE[5] = {'V', 'E', 'R', 'U', 'V'};
// Counts the bytes from this field up to the first record: 2 for itself, 2 for the version, 8 for
// the preferred size, 2 + 24 for the map mode and 4 for the record count, which makes 42.
constexpr std::uint32_t VERUV_HEADER = 42;
// read_picture accepts no other value, so raising this number would make it refuse streams already
// written.
constexpr std::uint32_t VERUV_VERSION = 200;
// Fixed width of the name field in a font record: at most 31 bytes of name and at least one zero.
constexpr std::size_t FACE_BYTES = 32;
// The colour code brushes keep by name: stored as 0xC000 in each component.
constexpr int BRUSH_NAMED_COLOUR = COL_LIGHTGRAY;
constexpr uint16_t BRUSH_NAMED_COMPONENT = 0xC000;

// The unit's enumerator value goes into the stream as it is; mapUnitFromCode takes it back on
// reading. Renumbering the units would change the meaning of stored pictures.
int32_t unitCode(const MapMode& m) { return static_cast<int32_t>(m.unit); }

// Only the background brush has its named colour written as 0xC000 components; a fill brush goes
// through putColor like other colours.
void putBrushColor(std::ostream& out, const Color& c, bool background) {
    if (background && c.getCode() == BRUSH_NAMED_COLOUR) {
        put16(out, BRUSH_NAMED_COMPONENT);
        put16(out, BRUSH_NAMED_COMPONENT);
        put16(out, BRUSH_NAMED_COMPONENT);
    } else {
        putColor(out, c);
    }
}

// The counterpart of putBrushColor. It compares 8-bit components and is applied to both kinds of
// brush, so a fill brush with these components gets the colour code as well.
Color brushColor(const Color& c) {
    if (c.red8() == 0xC0 && c.green8() == 0xC0 && c.blue8() == 0xC0) return Color(BRUSH_NAMED_COLOUR);
    return c;
}

void putRegion(std::ostream& out, const PictureAction& a) {
    const Region& region = a.region;
    // An action that switches clipping off is written as an empty region, whatever region it
    // holds; readRegion turns that kind back into clipping = false.
    const int kind = a.clipping ? region.kind : Region::Empty;
    // The fixed part is 4 for the size, 2 for the kind, 2 for the flag and 16 for the bounding
    // rectangle. A rectangle adds 16, making 40. A polygon adds its count and 8 bytes a point, so
    // a triangle gives 28 + 24 = 52.
    std::uint32_t size = 24;
    std::size_t allPoints = 0;
    for (const Polygon& p : region.polygons) allPoints += p.size();
    // A named object, so that the reference below has something to refer to when the region holds
    // no polygons; such a region is written with a count of 0.
    const Polygon empty;
    const Polygon& first = region.polygons.empty() ? empty : region.polygons[0];
    if (kind == Region::Rect) size = 40;
    if (kind == Region::Poly) size = static_cast<std::uint32_t>(28 + 8 * first.size());
    // Each polygon adds 4 bytes for its own count besides its points: two triangles give 28 + 8 +
    // 48 = 84.
    if (kind == Region::PolyPoly) size = static_cast<std::uint32_t>(28 + 4 * region.polygons.size() + 8 * allPoints);
    put32(out, size);
    put16(out, kind);
    put16(out, 0);  // intersect flag
    if (kind == Region::Empty) putRect(out, Rectangle(0, 0, 0, 0));
    else putRect(out, region.boundRect());
    if (kind == Region::Rect) putRect(out, region.rect);
    if (kind == Region::Poly) {
        put32(out, static_cast<long long>(first.size()));
        putPoints(out, first);
    }
    if (kind == Region::PolyPoly) {
        put32(out, static_cast<long long>(region.polygons.size()));
        for (const Polygon& p : region.polygons) {
            put32(out, static_cast<long long>(p.size()));
            putPoints(out, p);
        }
    }
}

void putText(std::ostream& out, const PictureAction& a, bool withOffsets) {
    const std::size_t length = a.text.len();
    // One offset fewer than there are bytes of text. The test for 0 is needed because the
    // subtraction is unsigned and would wrap to a huge count.
    const std::size_t offsets = length == 0 ? 0 : length - 1;
    put32(out, withOffsets ? 28 + 2 * static_cast<long long>(length) : 25 + static_cast<long long>(length));
    putPoint(out, a.point);
    put32(out, a.textIndex);
    put32(out, a.textCount);
    put32(out, static_cast<long long>(length));
    if (withOffsets) put32(out, static_cast<long long>(offsets));
    out.write(a.text.c_str(), static_cast<std::streamsize>(length));
    put8(out, 0);
    // The number of offsets written must equal the count stored above, so places for which the
    // action has no offset are filled with 0.
    if (withOffsets)
        for (std::size_t i = 0; i < offsets; ++i)
            put32(out, i < a.offsets.size() ? static_cast<int16_t>(a.offsets[i]) : 0);
}

// Writes the type and then a size that counts its own four bytes but not the type: a pixel gives 4
// + 8 + 6 = 18. The field order must match readAction exactly, since that function reads known
// records field by field and does not use the size to find their end.
void putAction(std::ostream& out, const PictureAction& a) {
    put16(out, a.type);
    switch (a.type) {
    case PA_PIXEL:
        put32(out, 18);
        putPoint(out, a.point);
        putColor(out, a.color);
        break;
    case PA_POINT:
        put32(out, 12);
        putPoint(out, a.point);
        break;
    case PA_LINE:
        put32(out, 20);
        putPoint(out, a.point);
        putPoint(out, a.point2);
        break;
    case PA_RECT:
        put32(out, 28);
        putRect(out, a.rect);
        // Cut to 16 bits and sign-extended, the same form that coord() produces on reading, so the
        // value comes back unchanged.
        put32(out, static_cast<int16_t>(a.roundX));
        put32(out, static_cast<int16_t>(a.roundY));
        break;
    case PA_ELLIPSE:
    case PA_INVERT:
    case PA_HIGHLIGHT:
    case PA_INTERSECTCLIP:
        put32(out, 20);
        putRect(out, a.rect);
        break;
    case PA_ARC:
    case PA_PIE:
        put32(out, 36);
        putRect(out, a.rect);
        putPoint(out, a.point);
        putPoint(out, a.point2);
        break;
    case PA_POLYLINE:
    case PA_POLYGON: {
        const Polygon empty;
        const Polygon& poly = a.polygons.empty() ? empty : a.polygons[0];
        // 8 stands for the size and the point count; an action without a polygon is written as one
        // with no points.
        put32(out, 8 + 8 * static_cast<long long>(poly.size()));
        put32(out, static_cast<long long>(poly.size()));
        putPoints(out, poly);
        break;
    }
    case PA_POLYPOLYGON: {
        std::size_t all = 0;
        for (const Polygon& p : a.polygons) all += p.size();
        put32(out, 8 + 4 * static_cast<long long>(a.polygons.size()) + 8 * static_cast<long long>(all));
        put32(out, static_cast<long long>(a.polygons.size()));
        for (const Polygon& p : a.polygons) {
            put32(out, static_cast<long long>(p.size()));
            putPoints(out, p);
        }
        break;
    }
    case PA_TEXT:
        putText(out, a, false);
        break;
    case PA_TEXTARRAY:
        putText(out, a, true);
        break;
    case PA_RESERVED:
    case PA_PLACEHOLDER:
        // No content: the reader skips both by their size.
        put32(out, 12);
        put32(out, 0);
        put32(out, 0);
        break;
    case PA_BITMAP:
        // The size covers itself and the point, not the BMP that follows. The reader finds the end
        // of the BMP from the image's own headers. An empty bitmap makes write_bitmap_bmp set
        // failbit on the stream.
        put32(out, 12);
        putPoint(out, a.point);
        write_bitmap_bmp(out, a.bitmap);
        break;
    case PA_BITMAPSCALE:
        put32(out, 20);
        putPoint(out, a.point);
        put32(out, a.size.width);
        put32(out, a.size.height);
        write_bitmap_bmp(out, a.bitmap);
        break;
    case PA_PEN:
        put32(out, 16);
        putColor(out, a.pen.color);
        put32(out, static_cast<int16_t>(a.pen.width));
        put16(out, a.pen.style);
        break;
    case PA_FONT: {
        const Font& f = a.font;
        // 4 for the size, 12 for two colours, 32 for the name, 8 for the font size, 18 for nine
        // 16-bit fields and 4 for the single-byte flags add up to 78.
        put32(out, 78);
        putColor(out, f.getColor());
        putColor(out, f.getFillColor());
        char face[FACE_BYTES] = {};
        // Copies at most 31 bytes into a zeroed field, so a longer name is cut and a closing zero
        // remains in any case.
        std::memcpy(face, f.getName().c_str(), std::min(f.getName().len(), FACE_BYTES - 1));
        out.write(face, FACE_BYTES);
        put32(out, static_cast<int16_t>(f.getSize().width));
        put32(out, static_cast<int16_t>(f.getSize().height));
        put16(out, a.orientation);
        put16(out, a.lineOrientation);
        put16(out, f.getCharSet());
        put16(out, f.getFamily());
        put16(out, f.getPitch());
        put16(out, f.getAlign());
        put16(out, f.getWeight());
        put16(out, f.isUnderline() ? 1 : 0);
        put16(out, a.strikeout);
        put8(out, f.isItalic() ? 1 : 0);
        put8(out, a.outline ? 1 : 0);
        put8(out, a.shadow ? 1 : 0);
        put8(out, f.isTransparent() ? 1 : 0);
        break;
    }
    case PA_BACKBRUSH:
    case PA_FILLBRUSH: {
        const bool background = a.type == PA_BACKBRUSH;
        put32(out, 20);
        putBrushColor(out, a.brush.color, background);
        putBrushColor(out, a.fillColor, background);
        put16(out, a.brush.style);
        put16(out, a.brush.transparent ? 1 : 0);
        break;
    }
    case PA_MAPMODE:
        // 4 for the size, 2 for the unit and six 32-bit numbers give 30.
        put32(out, 30);
        put16(out, unitCode(a.mapMode));
        put32(out, a.mapMode.origin.x);
        put32(out, a.mapMode.origin.y);
        put32(out, a.mapMode.scaleX.num);
        put32(out, a.mapMode.scaleX.den);
        put32(out, a.mapMode.scaleY.num);
        put32(out, a.mapMode.scaleY.den);
        break;
    case PA_CLIPREGION:
        putRegion(out, a);
        break;
    case PA_RASTEROP:
        put32(out, 6);
        put16(out, a.rasterOp);
        break;
    case PA_PUSH:
    case PA_POP:
        put32(out, 4);
        break;
    case PA_MOVECLIP:
        put32(out, 12);
        put32(out, a.dx);
        put32(out, a.dy);
        break;
    default:
        // A bare size with no content, from which skipRecord passes over 0 further bytes.
        put32(out, 4);
        break;
    }
}

// The character set text records are converted to while a font record asks for conversion.
int systemCharSet() { return isJapaneseTextMode() ? CHARSET_SHIFTJIS : CHARSET_SYSTEM; }

// Text in the three sets named here is kept as it is. Shift-JIS still counts as convertible when
// Japanese text mode makes it the system set, because convert_picture_text also turns it into the
// program's own encoding.
bool convertsText(int charSet) { return charSet != CHARSET_DONTKNOW && charSet != CHARSET_SYSTEM && charSet != CHARSET_SYMBOL; }

// Carries the character set from a font record to the text records after it. One object serves a
// whole picture, and its state holds until the next font record changes it.
struct TextConversion {
    bool on = false;
    int source = 0;
};

// Goes by the stored text length and offset count; the record size is read only to get past it.
bool readText(ByteReader& r, PictureAction& a, bool withOffsets, const TextConversion& conversion) {
    r.u32();  // size
    a.point = r.point();
    a.textIndex = static_cast<int32_t>(r.u32());
    a.textCount = static_cast<int32_t>(r.u32());
    const std::uint64_t length = r.u32();
    std::uint32_t offsets = 0;
    if (withOffsets) offsets = r.u32();
    // The extra byte is the closing zero. Since length is 64 bits wide, adding 1 to 0xFFFFFFFF
    // does not wrap to 0.
    if (!r.need(length + 1)) return false;
    std::vector<std::uint8_t> bytes;
    r.append(bytes, length + 1);
    if (!r.ok()) return false;
    // The length is given explicitly, so the closing zero just read does not become part of the
    // text.
    a.text = String(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
    if (conversion.on) a.text = convert_picture_text(a.text, conversion.source);
    if (withOffsets) {
        // Checked before reserve(), so that an offset count the input cannot hold does not lead to
        // an allocation.
        if (!r.need(static_cast<std::uint64_t>(offsets) * 4)) return false;
        a.offsets.reserve(offsets);
        for (std::uint32_t i = 0; i < offsets && r.ok(); ++i) a.offsets.push_back(r.coord());
    }
    return r.ok();
}

bool readRegion(ByteReader& r, PictureAction& a) {
    // Kept only so that the reader moves past it; the kind decides how much follows.
    const std::uint32_t size = r.u32();
    const std::uint32_t kind = r.u16();
    const std::uint32_t intersect = r.u16();
    const Rectangle bound = r.rect();
    if (!r.ok()) return false;
    (void)size;
    switch (kind) {
    case Region::Empty:
        a.region = Region();
        a.clipping = false;
        return true;
    case Region::Rect:
        a.region = Region(r.rect());
        break;
    case Region::Poly: {
        Polygon poly;
        if (!r.points(poly)) return false;
        a.region = Region(poly);
        break;
    }
    case Region::PolyPoly: {
        std::vector<Polygon> polys;
        if (!r.polygons(polys)) return false;
        a.region = Region(std::move(polys));
        break;
    }
    default:
        // A region of another kind has no layout to skip by.
        r.fail();
        return false;
    }
    // The stored kind is the one kept, whichever kind the Region constructors choose for
    // themselves.
    a.region.kind = static_cast<Region::Kind>(kind);
    a.clipping = true;
    // The bounding rectangle has an effect only here, for a rectangular region whose flag is set.
    // putRegion writes the flag as 0, so regions written by this code keep their rectangle
    // unchanged.
    if (intersect != 0 && a.region.kind == Region::Rect) a.region.rect = a.region.rect.intersection(bound);
    return r.ok();
}

// The mirror of putAction, called after read_picture has consumed the type. The action is rebuilt
// from its type first, so fields that a record does not store keep their defaults. A false result
// means that the reader has failed and the stream cannot be followed further.
bool readAction(ByteReader& r, int type, PictureAction& a, TextConversion& conversion) {
    a = PictureAction(type);
    switch (type) {
    case PA_PIXEL:
        r.u32();
        a.point = r.point();
        a.color = r.color();
        break;
    case PA_POINT:
        r.u32();
        a.point = r.point();
        break;
    case PA_LINE:
        r.u32();
        a.point = r.point();
        a.point2 = r.point();
        break;
    case PA_RECT:
        r.u32();
        a.rect = r.rect();
        a.roundX = r.coord();
        a.roundY = r.coord();
        break;
    case PA_ELLIPSE:
    case PA_INVERT:
    case PA_HIGHLIGHT:
    case PA_INTERSECTCLIP:
        r.u32();
        a.rect = r.rect();
        break;
    case PA_ARC:
    case PA_PIE:
        r.u32();
        a.rect = r.rect();
        a.point = r.point();
        a.point2 = r.point();
        break;
    case PA_POLYLINE:
    case PA_POLYGON: {
        r.u32();
        Polygon poly;
        if (!r.points(poly)) return false;
        a.polygons.push_back(std::move(poly));
        break;
    }
    case PA_POLYPOLYGON:
        r.u32();
        if (!r.polygons(a.polygons)) return false;
        break;
    case PA_TEXT:
    case PA_TEXTARRAY:
        return readText(r, a, type == PA_TEXTARRAY, conversion);
    case PA_BITMAP:
        r.u32();
        a.point = r.point();
        // Stops before the embedded image if the fields in front of it were cut short. A failure
        // inside the image shows in the reader and is picked up by the final ok().
        if (!r.ok()) return false;
        readBmpBitmap(r, a.bitmap);
        break;
    case PA_BITMAPSCALE: {
        r.u32();
        a.point = r.point();
        // Width and height go through locals for the same reason as in point(): argument order is
        // not fixed by the language.
        int32_t w = r.coord();
        int32_t h = r.coord();
        a.size = Size(w, h);
        if (!r.ok()) return false;
        readBmpBitmap(r, a.bitmap);
        break;
    }
    case PA_PEN: {
        r.u32();
        Color c = r.color();
        int32_t width = r.coord();
        int style = static_cast<int>(r.u16());
        a.pen = Pen(c, width, style);
        break;
    }
    case PA_FONT: {
        r.u32();
        Font f;
        f.setColor(r.color());
        f.setFillColor(r.color());
        char face[FACE_BYTES] = {};
        r.bytes(face, FACE_BYTES);
        // The name field may come in full, without a zero. Forcing the last byte ends the string
        // inside the array, at the cost of the 32nd character.
        face[FACE_BYTES - 1] = 0;
        f.setName(String(face));
        int32_t w = r.coord();
        int32_t h = r.coord();
        f.setSize(Size(w, h));
        a.orientation = r.s16();
        a.lineOrientation = r.s16();
        // Held back instead of being set at once, because it first decides whether the text
        // records that follow are converted.
        const int charSet = static_cast<int>(r.u16());
        f.setFamily(static_cast<int>(r.u16()));
        f.setPitch(static_cast<int>(r.u16()));
        f.setAlign(static_cast<int>(r.u16()));
        f.setWeight(static_cast<int>(r.u16()));
        f.setUnderline(r.u16() != 0);
        a.strikeout = static_cast<int32_t>(r.u16());
        std::uint8_t flags[4] = {0, 0, 0, 0};
        r.bytes(flags, 4);
        f.setItalic(flags[0] != 0);
        a.outline = flags[1] != 0;
        a.shadow = flags[2] != 0;
        f.setTransparent(flags[3] != 0);
        // Font and text have to change together: if the following text is converted, the font must
        // name the system set, or the converted bytes would be shown in the old one. In the other
        // branch the conversion left on by an earlier font is switched off.
        if (convertsText(charSet)) {
            f.setCharSet(systemCharSet());
            conversion.on = true;
            conversion.source = charSet;
        } else {
            f.setCharSet(charSet);
            conversion.on = false;
        }
        a.font = f;
        break;
    }
    case PA_BACKBRUSH:
    case PA_FILLBRUSH: {
        r.u32();
        Color c = brushColor(r.color());
        a.fillColor = brushColor(r.color());
        int style = static_cast<int>(r.u16());
        bool transparent = r.u16() != 0;
        a.brush = Brush(c, style, transparent);
        break;
    }
    case PA_MAPMODE: {
        r.u32();
        const int code = static_cast<int>(r.u16());
        int32_t ox = r.coord();
        int32_t oy = r.coord();
        // The four calls run from left to right, in the order putAction writes them: numerator
        // before denominator, x before y.
        int32_t xn = r.coord(), xd = r.coord(), yn = r.coord(), yd = r.coord();
        a.mapMode = MapMode(mapUnitFromCode(code), Point(ox, oy), Fraction(xn, xd), Fraction(yn, yd));
        break;
    }
    case PA_CLIPREGION:
        return readRegion(r, a);
    case PA_RASTEROP:
        r.u32();
        a.rasterOp = static_cast<int>(r.u16());
        break;
    case PA_PUSH:
    case PA_POP:
        r.u32();
        break;
    case PA_MOVECLIP:
        r.u32();
        // Uses all 32 bits, unlike coordinates, which are cut to 16.
        a.dx = static_cast<int32_t>(r.u32());
        a.dy = static_cast<int32_t>(r.u32());
        break;
    // Ends the whole read, since the fields of such a record are unknown. read_picture filters
    // types outside the known range before it comes to this.
    default:
        r.fail();
        return false;
    }
    return r.ok();
}

// The size includes its own four bytes: a record of size 12 has 8 more to skip. Anything below 4
// cannot be valid and would wrap in the subtraction.
bool skipRecord(ByteReader& r) {
    const std::uint32_t size = r.u32();
    if (!r.ok()) return false;
    if (size < 4) {
        r.fail();
        return false;
    }
    return r.skip(size - 4);
}

// ---- placeable Windows metafile --------------------------------------------------------------

constexpr int PLACEABLE_UNITS = 1000;
constexpr std::size_t METAFILE_HEADER_BYTES = 18;

void writePlaceable(std::ostream& out, const Picture& picture) {
    const std::vector<uint8_t>& bits = picture.getWindowsMetafile();
    // Only a picture that still holds its metafile bytes can be written this way; the bytes follow
    // the placeable header unchanged.
    if (bits.empty()) {
        out.setstate(std::ios::failbit);
        return;
    }
    // The preferred size in thousandths of an inch: logic units to "pixels" of a 1000-dot inch.
    const MapMode& map = picture.getPrefMapMode();
    const Size& size = picture.getPrefSize();
    const long long w = map.lengthToPixelX(size.width, PLACEABLE_UNITS);
    const long long h = map.lengthToPixelY(size.height, PLACEABLE_UNITS);
    // A picture 2.5 inches wide gives 2500 units. clamp16 is applied because the header's box has
    // 16-bit edges.
    PlaceableHeader header = placeable_header_make(clamp16(w), clamp16(h), PLACEABLE_UNITS);
    uint8_t bytes[PLACEABLE_HEADER_BYTES];
    placeable_header_write(header, bytes);
    out.write(reinterpret_cast<const char*>(bytes), PLACEABLE_HEADER_BYTES);
    out.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
}

void readPlaceable(ByteReader& r, Picture& picture) {
    uint8_t bytes[PLACEABLE_HEADER_BYTES];
    if (!r.bytes(bytes, PLACEABLE_HEADER_BYTES)) return;
    PlaceableHeader header;
    // An inch value of 0 is refused because it becomes the denominator of the scale further down.
    if (!placeable_header_read(bytes, PLACEABLE_HEADER_BYTES, header) || header.inch == 0) {
        r.fail();
        return;
    }
    std::vector<uint8_t> bits;
    // The fixed header is fetched first, as it holds the total length; the rest is then appended
    // to the same vector, so `bits` ends up as one whole metafile.
    if (!r.append(bits, METAFILE_HEADER_BYTES)) return;
    // The metafile's size in 16-bit words, at offset 6 of its header.
    const std::uint64_t words = static_cast<std::uint64_t>(bits[6]) | static_cast<std::uint64_t>(bits[7]) << 8 |
                                static_cast<std::uint64_t>(bits[8]) << 16 | static_cast<std::uint64_t>(bits[9]) << 24;
    // Doubling in 64 bits cannot overflow. The total includes the 18 bytes already read: 9 words
    // leave nothing more to read, while fewer would make the subtraction below wrap.
    const std::uint64_t total = 2 * words;
    if (total < METAFILE_HEADER_BYTES) {
        r.fail();
        return;
    }
    if (!r.append(bits, total - METAFILE_HEADER_BYTES)) return;
    // The picture takes its new content only after the metafile has been read completely.
    picture.clear();
    picture.setWindowsMetafile(std::move(bits));
    // Other resolutions are expressed as a fraction of an inch: with 1440 units to the inch, one
    // logic unit is 1/1440 inch, and the box edges can be used as they stand.
    if (header.inch == PLACEABLE_UNITS)
        picture.setPrefMapMode(MapMode(MapUnit::Inch1000th));
    else
        picture.setPrefMapMode(MapMode(MapUnit::Inch, Point(), Fraction(1, header.inch), Fraction(1, header.inch)));
    // Widened before subtracting, so a box from -32768 to 32767 gives 65535.
    picture.setPrefSize(Size(static_cast<long long>(header.right) - header.left,
                             static_cast<long long>(header.bottom) - header.top));
}

// ---- HTML export's BMP writer ----------------------------------------------------------------

bool writeHtmlBmp(std::ostream& out, HtmlPictureSource& picture) {
    const int width = picture.pixelWidth();
    const int height = picture.pixelHeight();
    // Refuses the size before anything is allocated or written, so the output stream is untouched
    // when this returns false.
    if (width < 1 || height < 1 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE) return false;
    DeviceIndependentImage image;
    image.width = width;
    image.height = height;
    image.bitCount = 24;
    const std::size_t stride = DeviceIndependentImage::rowBytes(width, 24);
    image.rows.assign(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        // Row 0 of the source is the top one and goes to the last place, since write_dib_bmp
        // expects rows from the bottom up. The padding at the row ends stays 0 from the assign
        // above.
        std::uint8_t* row = image.rows.data() + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = picture.pixelColor(x, y);
            // The lowest byte of the colour goes first, which is the blue, green, red order
            // dib_pixel_color reads back.
            row[3 * x] = static_cast<std::uint8_t>(c);
            row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
    write_dib_bmp(out, image);
    return out.good();
}

// Adapts dib_pixel_color to the callback form gif_write takes. The pointer must be to a
// DeviceIndependentImage, as write_gif passes it.
std::uint32_t gifPixel(void* image, int x, int y) {
    return dib_pixel_color(*static_cast<const DeviceIndependentImage*>(image), x, y);
}

// Text from one of the code pages a font record names, through Unicode, to the program's own.
std::string toUtf8(const std::string& in, const char* from) {
    iconv_t cd = iconv_open("UTF-8", from);
    // If iconv does not offer the code page, the bytes are read as code page 1252 instead of being
    // lost.
    if (cd == reinterpret_cast<iconv_t>(-1)) return cp1252ToUtf8(in);
    std::string out;
    // iconv wants a pointer to writable characters and moves it along, so it works on a copy.
    std::vector<char> src(in.begin(), in.end());
    char* inPtr = src.data();
    std::size_t inLeft = src.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Whatever was converted is kept before the result is examined, because iconv may have
        // produced output before it stopped. A full buffer, E2BIG, is no error here: the loop goes
        // round with an empty buffer and the advanced input pointer.
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte the code page does not define.
            out += '?';
            // Stepping over one byte guarantees progress; without it iconv would stop at the same
            // byte for ever.
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

// ---- public operations -----------------------------------------------------------------------

void write_dib_bmp(std::ostream& out, const DeviceIndependentImage& image) {
    if (image.width <= 0 || image.height <= 0) {
        out.setstate(std::ios::failbit);
        return;
    }
    const long long n = static_cast<long long>(image.palette.size());
    const long long s = static_cast<long long>(image.rows.size());
    // The pixels follow both headers and the palette: 14 + 40 + 4 * 256 = 1078 for a full 8-bit
    // palette, 54 without one.
    const long long offset = BMP_FILE_HEADER + BMP_INFO_HEADER + 4 * n;
    put16(out, BMP_SIGNATURE);
    put32(out, offset + s);
    put16(out, 0);
    put16(out, 0);
    put32(out, offset);
    put32(out, BMP_INFO_HEADER);
    put32(out, image.width);
    put32(out, image.height);
    put16(out, 1);
    put16(out, image.bitCount);
    put32(out, 0);  // compression: none
    put32(out, 0);  // image size: 0 for an uncompressed image
    put32(out, 0);
    put32(out, 0);
    // The real number of entries is stored, so a shorter palette reads back correctly. readBmp
    // takes 0 as a full palette at 8 bits or less.
    put32(out, n);
    put32(out, 0);
    for (std::uint32_t c : image.palette) {
        put8(out, c);
        put8(out, c >> 8);
        put8(out, c >> 16);
        put8(out, 0);
    }
    // The rows go out as they are, so they must already be padded and ordered from the bottom up.
    out.write(reinterpret_cast<const char*>(image.rows.data()), static_cast<std::streamsize>(s));
}

void write_bitmap_bmp(std::ostream& out, const Bitmap& bitmap) {
    // Sets failbit without writing a byte, the only sign of failure a caller gets.
    if (bitmap.isEmpty()) {
        out.setstate(std::ios::failbit);
        return;
    }
    write_dib_bmp(out, gui::dibFromBitmap(bitmap));
}

// On false the stream has failbit set and `out` is unchanged.
bool read_dib_bmp(std::istream& in, DeviceIndependentImage& out) {
    ByteReader r(in);
    return readBmp(r, out);
}

void read_bitmap_bmp(std::istream& in, Bitmap& out) {
    ByteReader r(in);
    readBmpBitmap(r, out);
}

void write_picture(std::ostream& out, const Picture& picture) {
    // A picture held as a metafile is stored in the placeable format and has no "VERUV" signature;
    // read_picture tells the two apart by that.
    if (picture.isWindowsMetafile()) {
        writePlaceable(out, picture);
        return;
    }
    out.write(VERUV_SIGNATURE, sizeof VERUV_SIGNATURE);
    const MapMode& map = picture.getPrefMapMode();
    put16(out, VERUV_HEADER);
    put16(out, VERUV_VERSION);
    put32(out, picture.getPrefSize().width);
    put32(out, picture.getPrefSize().height);
    put16(out, unitCode(map));
    put32(out, map.origin.x);
    put32(out, map.origin.y);
    put32(out, map.scaleX.num);
    put32(out, map.scaleX.den);
    put32(out, map.scaleY.num);
    put32(out, map.scaleY.den);
    // Must equal the number of records that follow, as the reader stops after this many.
    put32(out, static_cast<long long>(picture.getActionCount()));
    for (const PictureAction& a : picture.actions()) putAction(out, a);
}

void read_picture(std::istream& in, Picture& picture) {
    picture.clear();
    // Remembered so that the metafile branch can read again the bytes used up by the signature
    // test.
    const std::streampos start = in.tellg();
    char signature[sizeof VERUV_SIGNATURE] = {};
    in.read(signature, sizeof signature);
    if (in.gcount() != static_cast<std::streamsize>(sizeof signature) ||
        std::memcmp(signature, VERUV_SIGNATURE, sizeof signature) != 0) {
        // A source shorter than the signature leaves eofbit and failbit set, and seekg does
        // nothing while the stream is in a failed state, so the flags have to go first.
        in.clear();
        in.seekg(start);
        ByteReader r(in);
        readPlaceable(r, picture);
        return;
    }
    ByteReader r(in);
    r.u16();  // header size: not used
    if (r.u16() != VERUV_VERSION) {
        r.fail();
        return;
    }
    int32_t w = r.coord();
    int32_t h = r.coord();
    const int code = static_cast<int>(r.u16());
    int32_t ox = r.coord();
    int32_t oy = r.coord();
    // Read at full 32-bit width, whereas the map mode records inside the picture cut their
    // fractions to 16 bits.
    const int32_t xn = static_cast<int32_t>(r.u32()), xd = static_cast<int32_t>(r.u32());
    const int32_t yn = static_cast<int32_t>(r.u32()), yd = static_cast<int32_t>(r.u32());
    const std::uint32_t count = r.u32();
    // A header that was cut short leaves the picture cleared, with neither size nor map mode set.
    if (!r.ok()) return;
    picture.setPrefSize(Size(w, h));
    picture.setPrefMapMode(MapMode(mapUnitFromCode(code), Point(ox, oy), Fraction(xn, xd), Fraction(yn, yd)));
    TextConversion conversion;
    // Each record takes at least its type and size, so a count larger than the input ends
    // with the input.
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        const int type = static_cast<int>(r.u16());
        if (!r.ok()) return;
        // Such records are passed over by their size and add no action, but they still use up one
        // place of the count. If the skip fails, the loop condition ends the loop.
        if (type < PA_FIRST || type > PA_LAST || type == PA_RESERVED || type == PA_PLACEHOLDER) {
            skipRecord(r);
            continue;
        }
        PictureAction action;
        // The broken action is dropped, while those added before it stay in the picture. The
        // failbit tells the caller that the picture is incomplete.
        if (!readAction(r, type, action, conversion)) return;
        picture.addAction(std::move(action));
    }
}

std::uint32_t dib_pixel_color(const DeviceIndependentImage& image, int x, int y) {
    // Answers 0, which is black, for positions outside the image, so callers cannot tell these
    // from real black pixels.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
    const std::size_t stride = DeviceIndependentImage::rowBytes(image.width, image.bitCount);
    // Rows run from the bottom up: in an image 10 high, y = 0 is found in stored row 9.
    const std::size_t at = stride * static_cast<std::size_t>(image.height - y - 1);
    // The whole row must be present in the data, which covers images whose rows are shorter than
    // their height claims.
    if (at + stride > image.rows.size()) return 0;
    const std::uint8_t* row = image.rows.data() + at;
    auto indexed = [&](unsigned index) -> std::uint32_t {
        if (index >= image.palette.size()) return 0;
        return image.palette[index] & 0xFFFFFF;
    };
    switch (image.bitCount) {
    case 1:
        // The leftmost pixel sits in the highest bit: x = 10 is in byte 1, shifted right by 5.
        return indexed((row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
        // The left pixel of each pair is in the high half of the byte.
        return indexed(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0xF);
    case 8:
        return indexed(row[x]);
    case 16: {
        const unsigned w = static_cast<unsigned>(row[2 * x] | row[2 * x + 1] << 8);
        // White is answered directly, because shifting the components would give only 0xF8F8F8.
        if (w == 0x7FFF) return 0xFFFFFF;
        const std::uint32_t b = (w & 0x1F) << 3, g = ((w >> 5) & 0x1F) << 3, r = ((w >> 10) & 0x1F) << 3;
        return r << 16 | g << 8 | b;
    }
    case 24:
    case 32: {
        // The step is 3 or 4 bytes by depth; the fourth byte of a 32-bit pixel is not looked at.
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * (image.bitCount / 8);
        return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }
    default:
        return 0;
    }
}

bool write_gif(std::ostream& stream, const Bitmap& bitmap, unsigned flags) {
    DeviceIndependentImage image = gui::dibFromBitmap(bitmap);
    if (image.width <= 0 || image.height <= 0) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    // Hands the stream's state back for each byte, so that gif_write learns of a failed output. It
    // refers to the stream, which outlives the call.
    GifByteSink sink = [&stream](std::uint8_t byte) {
        stream.put(static_cast<char>(byte));
        return stream.good();
    };
    // The height comes before the width here. `image` is a local and is read through gifPixel
    // during this call.
    GifStatus status = gif_write(sink, gifPixel, &image, nullptr, image.height, image.width, flags);
    if (status != GifStatus::ok) stream.setstate(std::ios::failbit);
    return status == GifStatus::ok && stream.good();
}

// Goes from the named set to UTF-8 and from there to the program's text. For a character set not
// listed the text is returned unchanged.
String convert_picture_text(const String& text, int charSet) {
    std::string utf8;
    switch (charSet) {
    case CHARSET_ANSI:
        utf8 = cp1252ToUtf8(text.view());
        break;
    case CHARSET_MAC:
        utf8 = toUtf8(text.str(), "MACINTOSH");
        break;
    case CHARSET_IBMPC:
        utf8 = toUtf8(text.str(), "CP437");
        break;
    case CHARSET_SHIFTJIS:
        utf8 = sjisToUtf8(text.view());
        break;
    default:
        return text;
    }
    return String(utf8ToProgramText(utf8));
}

// Until this has run, write_bmp keeps whatever it held before, so it has to be called before an
// export that should use this writer.
void registerPictureStreams() { write_bmp = writeHtmlBmp; }

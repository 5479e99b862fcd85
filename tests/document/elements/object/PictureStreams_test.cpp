// Picture streams: the BMP writer's bytes and the reader's wrappings, headers and checks of
// counts from the file; the "VERUV" records byte for byte and read back; the placeable
// metafile form; the GIF pixel source.

#include "document/elements/object/PictureStreams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "document/export/HtmlExporter.h"
#include "platform/gdi/placeable.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Picture.h"

namespace {

using Bytes = std::string;

// Builds the value byte by byte, so the result does not depend on the byte order of the machine.
// The cast to uint8_t keeps a char of 0x80 or more from being sign-extended into the higher bytes,
// and at() throws on output that is too short instead of reading past it.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at))) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at + 1))) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at + 2))) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at + 3))) << 24;
}
std::uint32_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at)) | static_cast<std::uint8_t>(b.at(at + 1)) << 8);
}
void add16(Bytes& b, std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, which together with add16 gives little-endian order: 0x00010203 is stored as 03
// 02 01 00.
void add32(Bytes& b, std::uint32_t v) {
    add16(b, v & 0xFFFF);
    add16(b, v >> 16);
}

// A BMP file image built by hand: file header, a header of `headerSize` bytes (12: core),
// `paletteEntries` entries and the pixel data at `pixelOffset` (0: right after the palette).
struct BmpSpec {
    // The defaults describe a valid 2 x 2 image of 24 bits: 14 + 40 header bytes, then two rows of
    // 8 bytes (6 of colour, 2 of padding), 70 bytes in all. Tests change only the fields they are
    // about.
    std::uint32_t headerSize = 40;
    // A negative height marks an image whose top row is stored first.
    int32_t width = 2, height = 2;
    std::uint32_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t paletteEntries = 0;
    std::uint32_t pixelOffset = 0;
    // An explicit count lets a spec claim a huge width or height without the pixel bytes being
    // built.
    std::uint32_t pixelBytes = 0;  // 0: stride x height
};

Bytes makeBmp(const BmpSpec& s, std::uint8_t fill = 0x11) {
    // Palette entries after a core header have three bytes; after the longer headers a fourth,
    // zero byte follows.
    const std::uint32_t entry = s.headerSize == 12 ? 3 : 4;
    // Where the palette ends. With a 40-byte header and 256 entries this is 14 + 40 + 1024 = 1078;
    // with a core header and 16 entries, 14 + 12 + 48 = 74.
    const std::uint32_t natural = 14 + s.headerSize + entry * s.paletteEntries;
    const std::uint32_t offset = s.pixelOffset ? s.pixelOffset : natural;
    // Widened before the sign is changed, since the most negative int32_t has no positive
    // counterpart in 32 bits.
    const long long h = s.height < 0 ? -static_cast<long long>(s.height) : s.height;
    const std::uint32_t pixels = s.pixelBytes ? s.pixelBytes
                                              : static_cast<std::uint32_t>(DeviceIndependentImage::rowBytes(s.width, s.bits) * h);
    Bytes b = "BM";
    add32(b, offset + pixels);
    add32(b, 0);
    add32(b, offset);
    add32(b, s.headerSize);
    if (s.headerSize == 12) {
        add16(b, static_cast<std::uint32_t>(s.width));
        add16(b, static_cast<std::uint32_t>(s.height));
        add16(b, 1);
        add16(b, s.bits);
    } else {
        // The 36 bytes that follow the size field in a 40-byte header.
        Bytes h36;
        add32(h36, static_cast<std::uint32_t>(s.width));
        add32(h36, static_cast<std::uint32_t>(s.height));
        add16(h36, 1);
        add16(h36, s.bits);
        add32(h36, s.compression);
        add32(h36, s.imageSize);
        add32(h36, 0);
        add32(h36, 0);
        add32(h36, s.coloursUsed);
        add32(h36, 0);
        // A longer header's extra bytes; a header size the file cannot hold gets none.
        if (s.headerSize >= 4 && s.headerSize <= 1024) h36.resize(s.headerSize - 4, '\x7E');
        b += h36;
    }
    for (std::uint32_t i = 0; i < s.paletteEntries; ++i) {
        // Entry 1 becomes blue 1, green 2, red 254. The three differ, so a reader that swaps the
        // channels is noticed.
        b += static_cast<char>(i);          // blue
        b += static_cast<char>(i * 2);      // green
        b += static_cast<char>(255 - i);    // red
        if (entry == 4) b += '\0';
    }
    // The bound keeps a deliberately absurd offset such as 0xFFFFFF00 from allocating gigabytes:
    // the file then merely claims that offset and stays short. An offset of 58 after a 54-byte
    // header gives four gap bytes.
    if (offset > b.size() && offset - b.size() < 4096) b.resize(offset, '\x55');  // a gap before the pixels
    b += Bytes(pixels, static_cast<char>(fill));
    return b;
}

class PictureStreams : public ::testing::Test {
protected:
    void SetUp() override { gui::ensureApplication(); }
};

// A 3 x 2 image with one index byte per pixel; the fourth byte in each row is padding. Palette
// entries carry red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
DeviceIndependentImage image8x256() {
    DeviceIndependentImage dib;
    dib.width = 3;
    dib.height = 2;
    dib.bitCount = 8;
    for (std::uint32_t i = 0; i < 256; ++i) dib.palette.push_back(i << 16 | (255 - i) << 8 | i / 2);
    dib.rows = {0, 1, 2, 0, 3, 4, 5, 0};
    return dib;
}

// ---- BMP writer ------------------------------------------------------------------------------

TEST_F(PictureStreams, BmpWriterHeaderOfA256ColourImage) {
    Bitmap bitmap;
    ASSERT_TRUE(gui::bitmapFromDib(image8x256(), bitmap));
    std::ostringstream out;
    write_bitmap_bmp(out, bitmap);
    ASSERT_TRUE(out.good());
    const Bytes b = out.str();
    const std::uint32_t imageSize = 8;  // stride 4 x 2 rows
    EXPECT_EQ(b.substr(0, 2), "BM");
    // 1078 is the offset of the pixels: a 14-byte file header, a 40-byte image header and 256
    // palette entries of 4 bytes.
    EXPECT_EQ(le32(b, 2), 1078 + imageSize);
    EXPECT_EQ(le32(b, 10), 1078u);
    EXPECT_EQ(le32(b, 14), 40u);
    // Offsets count from the start of the file, so the image header's fields lie 14 bytes further
    // on: depth at 28, compression at 30, image size at 34, colours used at 46.
    EXPECT_EQ(le16(b, 28), 8u);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 34), 0u);  // image size of an uncompressed image
    EXPECT_EQ(le32(b, 46), 256u);
    EXPECT_EQ(b.size(), 1078 + imageSize);
    // The palette as blue, green, red, 0.
    EXPECT_EQ(le32(b, 54 + 4 * 3), (3u << 16) | (252u << 8) | 1u);
}

TEST_F(PictureStreams, BmpWriterFailsForAnEmptyBitmap) {
    std::ostringstream out;
    // The writer reports failure through the stream state, and it must do so before putting out a
    // single byte.
    write_bitmap_bmp(out, Bitmap());
    EXPECT_TRUE(out.fail());
    EXPECT_TRUE(out.str().empty());
}

TEST_F(PictureStreams, BmpRoundTripKeepsDepthPaletteAndPixels) {
    // With a width of 5 the rows need padding at the first four depths: the strides are 4, 4, 8,
    // 16 and 20 bytes for 1, 4, 8, 24 and 32 bits.
    for (int bits : {1, 4, 8, 24, 32}) {
        DeviceIndependentImage dib;
        dib.width = 5;
        dib.height = 3;
        dib.bitCount = bits;
        if (bits <= 8)
            for (int i = 0; i < (1 << bits); ++i) dib.palette.push_back(static_cast<std::uint32_t>(i * 0x010203));
        dib.rows.assign(DeviceIndependentImage::rowBytes(5, bits) * 3, 0);
        // The pattern runs over the padding at the row ends too, not just over pixel bytes.
        for (std::size_t i = 0; i < dib.rows.size(); ++i) dib.rows[i] = static_cast<std::uint8_t>(i * 37 + 1);
        if (bits == 32)
            for (std::size_t i = 3; i < dib.rows.size(); i += 4) dib.rows[i] = 0;
        Bitmap bitmap;
        ASSERT_TRUE(gui::bitmapFromDib(dib, bitmap)) << bits;
        std::stringstream io;
        write_bitmap_bmp(io, bitmap);
        Bitmap back;
        // Reading starts at the first byte, because the stream keeps separate positions for
        // writing and reading.
        read_bitmap_bmp(io, back);
        ASSERT_FALSE(io.fail()) << bits;
        EXPECT_TRUE(back == bitmap) << bits;
        EXPECT_EQ(back.getBitCount(), bits);
    }
}

// ---- BMP reader ------------------------------------------------------------------------------

TEST_F(PictureStreams, BmpReaderHeadersAndGaps) {
    struct Case {
        const char* name;
        BmpSpec spec;
        int bits;              // depth of the image read
        std::size_t palette;   // entries read
    };
    BmpSpec core4;
    core4.headerSize = 12;
    core4.bits = 4;
    core4.paletteEntries = 16;
    BmpSpec v4;
    v4.headerSize = 108;
    v4.bits = 8;
    v4.coloursUsed = 3;
    v4.paletteEntries = 3;
    BmpSpec gap24;
    // The palette-free header ends at 54, so four bytes of filler precede the pixels and the
    // reader has to go by the stored offset.
    gap24.pixelOffset = 58;
    BmpSpec few;
    few.bits = 8;
    // Zero colours used stands for the full palette of the depth, here 2^8 = 256 entries.
    few.coloursUsed = 0;
    few.paletteEntries = 256;
    BmpSpec topDown;
    topDown.height = -2;
    BmpSpec short16;
    short16.headerSize = 16;  // width, height, planes and depth only
    short16.bits = 24;
    const Case cases[] = {
        {"core header, 4 bits, 16 three-byte entries", core4, 4, 16},
        {"108-byte header, 68 bytes skipped", v4, 8, 3},
        {"24 bits, pixel offset 58", gap24, 24, 0},
        {"8 bits, colours used 0", few, 8, 256},
        {"top-down image", topDown, 24, 0},
        {"16-byte header", short16, 24, 0},
    };
    for (const Case& c : cases) {
        // Pixel bytes of 0x01 differ from the gap filler 0x55 and the header filler 0x7E. As
        // indices they give 0 and 1 at 4 bits and 1 at 8 bits, which fits even the palette of
        // three entries.
        std::istringstream in(makeBmp(c.spec, 0x01));
        DeviceIndependentImage image;
        ASSERT_TRUE(read_dib_bmp(in, image)) << c.name;
        EXPECT_EQ(image.bitCount, c.bits) << c.name;
        EXPECT_EQ(image.palette.size(), c.palette) << c.name;
        EXPECT_EQ(image.width, 2) << c.name;
        // The top-down case stores -2, so the reader must hand back the height without its sign.
        EXPECT_EQ(image.height, 2) << c.name;
        // Every pixel byte came from the pixel data, never from the gap or the header.
        for (std::size_t i = 0; i < image.rows.size(); ++i) {
            // A 24-bit row of two pixels has 6 colour bytes in a stride of 8; the two padding
            // bytes are left out of the comparison.
            if (c.bits == 24 && i % 8 < 6) {
                ASSERT_EQ(image.rows[i], 0x01) << c.name << " byte " << i;
            }
        }
        if (!image.palette.empty()) {
            // Entry 1 from makeBmp, whether it was stored in three bytes or in four. It also shows
            // that the palette is read from the right place after the 108-byte header.
            EXPECT_EQ(image.palette[1], (254u << 16) | (2u << 8) | 1u) << c.name;
        }
        // The whole file was read.
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << c.name;
    }
}

TEST_F(PictureStreams, BmpReaderTopDownImageKeepsItsRowOrder) {
    BmpSpec s;
    s.height = -2;
    Bytes b = makeBmp(s, 0);
    // The first stored row is the top one: make it white.
    const std::size_t at = b.size() - 16;
    // Six bytes are the row's two pixels; its padding stays zero.
    for (int i = 0; i < 6; ++i) b[at + i] = '\xFF';
    std::istringstream in(b);
    Bitmap bitmap;
    read_bitmap_bmp(in, bitmap);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(bitmap.getSizePixel(), Size(2, 2));
    EXPECT_EQ(bitmap.getPixel(Point(0, 0)), Color::fromRGB8(255, 255, 255));
    EXPECT_EQ(bitmap.getPixel(Point(0, 1)), Color::fromRGB8(0, 0, 0));
}

TEST_F(PictureStreams, BmpReaderArrayTakesTheFirstImage) {
    // The array header is 14 bytes: the tag, two 32-bit values and two 16-bit values. The image's
    // own file header follows directly.
    Bytes array = "BA";
    add32(array, 14);
    add32(array, 0);
    add16(array, 0);
    add16(array, 0);
    std::istringstream good(array + makeBmp(BmpSpec()));
    Bitmap bitmap;
    read_bitmap_bmp(good, bitmap);
    EXPECT_FALSE(good.fail());
    EXPECT_EQ(bitmap.getSizePixel(), Size(2, 2));

    Bytes bad = array + makeBmp(BmpSpec());
    // Index 14 is the first byte after the array header, the "B" of the inner image.
    bad[14] = 'X';  // "BA" not followed by "BM"
    std::istringstream in(bad);
    Bitmap untouched;
    read_bitmap_bmp(in, untouched);
    EXPECT_TRUE(in.fail());
    // A failed read leaves the target bitmap as it was, here empty.
    EXPECT_TRUE(untouched.isEmpty());
}

// Counts and sizes from the file that do not fit fail the read before anything is allocated.
TEST_F(PictureStreams, BmpReaderRefusesCountsTheFileCannotHold) {
    struct Case {
        const char* name;
        BmpSpec spec;
        // Applied after makeBmp, so the headers still claim the full length.
        std::size_t cut;  // bytes dropped from the end
    };
    // Changes a copy of the valid default image, so that each case differs from a readable file
    // only in what its lambda sets.
    auto with = [](auto change) {
        BmpSpec s;
        change(s);
        return s;
    };
    // Several cases pass one check to reach another. 32767 x 32767 keeps each side within 16 bits
    // but needs a stride of 98304 and over 3 billion bytes. An image size of 8 is too small for
    // the two rows of 8. Cutting 3 bytes takes the last row's two padding bytes and one byte of
    // colour. Where dimensions are huge, pixelBytes keeps the test file itself small.
    const Case cases[] = {
        {"header of 4 GB", with([](BmpSpec& s) { s.headerSize = 0xFFFFFFF0u; }), 0},
        {"header below 4", with([](BmpSpec& s) { s.headerSize = 2; }), 0},
        {"bits per pixel 7", with([](BmpSpec& s) { s.bits = 7; }), 0},
        {"bits per pixel 0", with([](BmpSpec& s) { s.bits = 0; }), 0},
        {"width 0", with([](BmpSpec& s) { s.width = 0; }), 0},
        {"width 40000", with([](BmpSpec& s) { s.width = 40000; s.pixelBytes = 16; }), 0},
        {"height -40000", with([](BmpSpec& s) { s.height = -40000; s.pixelBytes = 16; }), 0},
        {"huge width and height", with([](BmpSpec& s) { s.width = 32767; s.height = 32767; s.pixelBytes = 16; }), 0},
        {"colours used above 2^bits", with([](BmpSpec& s) { s.bits = 4; s.coloursUsed = 17; s.paletteEntries = 17; }), 0},
        {"colours used 2^32-1", with([](BmpSpec& s) { s.bits = 24; s.coloursUsed = 0xFFFFFFFFu; }), 0},
        {"image size below stride x height", with([](BmpSpec& s) { s.imageSize = 8; }), 0},
        {"image size past the end", with([](BmpSpec& s) { s.imageSize = 0x7FFFFFFF; }), 0},
        {"compressed", with([](BmpSpec& s) { s.bits = 8; s.compression = 1; s.paletteEntries = 256; }), 0},
        {"pixels cut short", BmpSpec(), 3},
        {"palette cut short", with([](BmpSpec& s) { s.bits = 8; s.paletteEntries = 256; s.pixelBytes = 1; }), 0},
        {"pixel offset past the end", with([](BmpSpec& s) { s.pixelOffset = 0xFFFFFF00u; s.pixelBytes = 1; }), 0},
    };
    for (const Case& c : cases) {
        Bytes b = makeBmp(c.spec);
        b.resize(b.size() - c.cut);
        std::istringstream in(b);
        Bitmap bitmap;
        read_bitmap_bmp(in, bitmap);
        EXPECT_TRUE(in.fail()) << c.name;
        EXPECT_TRUE(bitmap.isEmpty()) << c.name;
    }
    // Cuts at 0 to 57 bytes fall in the file header, the image header and the first pixel bytes.
    // Even the longest piece holds 3 of the 16 pixel bytes, so each of them must fail.
    for (std::size_t n = 0; n < 58; ++n) {
        std::istringstream in(makeBmp(BmpSpec()).substr(0, n));
        Bitmap bitmap;
        read_bitmap_bmp(in, bitmap);
        EXPECT_TRUE(in.fail()) << "cut at " << n;
    }
}

TEST_F(PictureStreams, BmpReaderWidens16BitPixels) {
    BmpSpec s;
    s.bits = 16;
    s.width = 1;
    s.height = 1;
    Bytes b = makeBmp(s, 0);
    // The row is 4 bytes long, the pixel in its first two. Little-endian they make 0x7C1F: five
    // bits of red at the top, five of green at zero, five of blue at the bottom.
    b[b.size() - 4] = '\x1F';  // blue 31
    b[b.size() - 3] = '\x7C';  // red 31
    std::istringstream in(b);
    Bitmap bitmap;
    read_bitmap_bmp(in, bitmap);
    ASSERT_FALSE(in.fail());
    // 31 becomes 31 x 8 = 248: the five bits move up and the low three stay zero.
    EXPECT_EQ(bitmap.getPixel(Point(0, 0)), Color::fromRGB8(248, 0, 248));
}

// ---- "VERUV" writer --------------------------------------------------------------------------

Bytes written(const Picture& picture) {
    std::ostringstream out;
    write_picture(out, picture);
    EXPECT_TRUE(out.good());
    return out.str();
}

// The bytes of the one action of a picture holding it (after signature and header).
Bytes actionBytes(const PictureAction& action) {
    Picture picture;
    EXPECT_TRUE(picture.addAction(action));
    Bytes b = written(picture);
    // The signature takes 5 bytes and the header 42, the last 4 of which are the action count. The
    // count is therefore at 43 and the first record at 47.
    EXPECT_EQ(le32(b, 5 + 38), 1u);
    return b.substr(5 + 42);
}

TEST_F(PictureStreams, VeruvEmptyPictureIsSignatureAndHeader) {
    Picture picture;
    picture.setPrefSize(Size(300, -20));
    picture.setPrefMapMode(MapMode(MapUnit::Inch1000th, Point(-3, 4), Fraction(1, 2), Fraction(3, 4)));
    const Bytes b = written(picture);
    ASSERT_EQ(b.size(), 47u);
    EXPECT_EQ(b.substr(0, 5), "VERUV");
    // The header length, 42, counts its own two bytes but not the signature; 5 + 42 gives the 47
    // bytes above.
    EXPECT_EQ(le16(b, 5), 42u);
    EXPECT_EQ(le16(b, 7), 200u);
    EXPECT_EQ(le32(b, 9), 300u);
    EXPECT_EQ(le32(b, 13), static_cast<std::uint32_t>(-20));
    // From here on comes the map mode: the unit at 17, the origin at 19 and 23, then numerator and
    // denominator of the two scales from 27 on. Offset 35 is thus the numerator of the vertical
    // 3/4. Negative values are stored in two's complement.
    EXPECT_EQ(le16(b, 17), 4u);
    EXPECT_EQ(le32(b, 19), static_cast<std::uint32_t>(-3));
    EXPECT_EQ(le32(b, 35), 3u);
    EXPECT_EQ(le32(b, 43), 0u);
}

TEST_F(PictureStreams, VeruvRecordLayouts) {
    PictureAction polygon(PA_POLYGON);
    polygon.polygons = {{Point(1, 2), Point(-3, 4), Point(5, -6)}};
    Bytes b = actionBytes(polygon);
    ASSERT_EQ(b.size(), 2u + 32u);
    EXPECT_EQ(le16(b, 0), 11u);
    // The size field counts itself but not the two-byte type before it: 4 + 4 for the point count
    // + 3 x 8 for the points = 32.
    EXPECT_EQ(le32(b, 2), 32u);
    EXPECT_EQ(le32(b, 6), 3u);
    // The points start at 10 and take 8 bytes each, so 18 is the x of the second one.
    EXPECT_EQ(le32(b, 18), static_cast<std::uint32_t>(-3));

    PictureAction text(PA_TEXT);
    text.text = "abc";
    text.textCount = 3;
    b = actionBytes(text);
    EXPECT_EQ(le16(b, 0), 13u);
    // Size field, four words, the text length, then the text with its terminating zero: 4 + 16 + 4
    // + 4 = 28. The stored length of 3 leaves the zero out.
    EXPECT_EQ(le32(b, 2), 28u);
    EXPECT_EQ(le32(b, 22), 3u);
    EXPECT_EQ(b.substr(26), Bytes("abc\0", 4));

    PictureAction array(PA_TEXTARRAY);
    array.text = "abc";
    array.offsets = {7, -9};
    b = actionBytes(array);
    EXPECT_EQ(le16(b, 0), 14u);
    // For text arrays the size field is not the number of bytes after the type: 34 goes with 40
    // bytes here, and 28 with 29 bytes in the empty array below. The text and the offsets are
    // found through their own counts, at 22 and 26.
    EXPECT_EQ(le32(b, 2), 34u);
    EXPECT_EQ(le32(b, 26), 2u);
    ASSERT_EQ(b.size(), 2u + 28u + 4u + 8u);
    EXPECT_EQ(b.substr(30, 4), Bytes("abc\0", 4));
    EXPECT_EQ(le32(b, 34), 7u);
    EXPECT_EQ(le32(b, 38), static_cast<std::uint32_t>(-9));

    PictureAction emptyArray(PA_TEXTARRAY);
    b = actionBytes(emptyArray);
    EXPECT_EQ(le32(b, 2), 28u);
    EXPECT_EQ(le32(b, 26), 0u);
    // Even an empty text is written with its terminating zero, the one byte after the fixed part.
    EXPECT_EQ(b.size(), 2u + 28u + 1u);

    PictureAction font(PA_FONT);
    font.font.setName(String(std::string(40, 'F')));
    b = actionBytes(font);
    EXPECT_EQ(le32(b, 2), 78u);
    EXPECT_EQ(b.size(), 2u + 78u);
    // The name field has a fixed 32 bytes, so a name of 40 characters is cut to 31 and a
    // terminating zero. The record therefore stays at 78 bytes.
    EXPECT_EQ(b.substr(2 + 16, 32), std::string(31, 'F') + '\0');
}

TEST_F(PictureStreams, VeruvBrushColourEight) {
    PictureAction back(PA_BACKBRUSH);
    back.brush = Brush(Color(COL_LIGHTGRAY));
    back.fillColor = Color(COL_LIGHTGRAY);
    Bytes b = actionBytes(back);
    // Six 16-bit components, which are two colours of three. The background brush stores this grey
    // as 0xC000 throughout, whereas the fill brush below stores the colour's real components.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(le16(b, 6 + 2 * i), 0xC000u) << i;

    PictureAction fill(PA_FILLBRUSH);
    fill.brush = Brush(Color(COL_LIGHTGRAY));
    b = actionBytes(fill);
    const Color grey(COL_LIGHTGRAY);
    EXPECT_EQ(le16(b, 6), grey.getRed());
    EXPECT_EQ(le16(b, 8), grey.getGreen());

    // Both read back as named colour 8: the background brush from 0xC000, the fill brush from
    // any colour whose components have the high byte 0xC0.
    Picture picture;
    picture.addAction(back);
    PictureAction fillC0(PA_FILLBRUSH);
    // The low bytes differ on purpose: the reader may look only at the high byte of each
    // component.
    fillC0.brush = Brush(Color(0xC012, 0xC0FF, 0xC000));
    picture.addAction(fillC0);
    std::stringstream io;
    write_picture(io, picture);
    Picture read;
    read_picture(io, read);
    ASSERT_FALSE(io.fail());
    ASSERT_EQ(read.getActionCount(), 2u);
    EXPECT_EQ(read.getAction(0).brush.color.getCode(), COL_LIGHTGRAY);
    EXPECT_EQ(read.getAction(0).fillColor.getCode(), COL_LIGHTGRAY);
    EXPECT_EQ(read.getAction(1).brush.color.getCode(), COL_LIGHTGRAY);
}

// ---- "VERUV" reader --------------------------------------------------------------------------

Picture everyAction() {
    Picture p;
    p.setPrefSize(Size(200, 100));
    // 70000 does not fit in 16 bits, so the scale's numerator has to be stored in a wider field.
    p.setPrefMapMode(MapMode(MapUnit::Mm100th, Point(1, -1), Fraction(70000, 3), Fraction(1, 1)));
    // Takes the action by value: passing `a` copies it, and the variable can be used again for the
    // next one.
    auto add = [&](PictureAction a) { EXPECT_TRUE(p.addAction(std::move(a))) << a.type; };
    PictureAction a(PA_PIXEL);
    a.point = Point(-5, 6);
    a.color = Color::fromRGB8(1, 2, 3);
    add(a);
    // A fresh object for each type, so that no field set for the previous action carries over into
    // the comparison.
    a = PictureAction(PA_LINE);
    a.point = Point(1, 2);
    a.point2 = Point(-32768, 32767);
    add(a);
    a = PictureAction(PA_RECT);
    a.rect = Rectangle(1, 2, 30, 40);
    a.roundX = 3;
    a.roundY = -4;
    add(a);
    a = PictureAction(PA_PIE);
    a.rect = Rectangle(0, 0, 10, 10);
    a.point = Point(1, 1);
    a.point2 = Point(9, 9);
    add(a);
    a = PictureAction(PA_POLYPOLYGON);
    // The empty polygon in the middle checks that a point count of zero does not shift the
    // polygons after it.
    a.polygons = {{Point(0, 0), Point(1, 1)}, {}, {Point(2, 2)}};
    add(a);
    a = PictureAction(PA_TEXTARRAY);
    a.point = Point(4, 4);
    a.text = "xyz";
    // Start 1 and count 2 select "yz" out of the three characters, which matches the two offsets.
    a.textIndex = 1;
    a.textCount = 2;
    a.offsets = {5, 10};
    add(a);
    Bitmap bitmap;
    EXPECT_TRUE(gui::bitmapFromDib(image8x256(), bitmap));
    a = PictureAction(PA_BITMAPSCALE);
    a.point = Point(3, 3);
    a.size = Size(30, 20);
    a.bitmap = bitmap;
    add(a);
    a = PictureAction(PA_PEN);
    a.pen = Pen(Color::fromRGB8(9, 8, 7), 3, PEN_DASH);
    add(a);
    a = PictureAction(PA_FONT);
    a.font = Font("Times New Roman", Size(0, 12));
    // The set must be the system one: after a font of a foreign set the reader converts text and
    // changes the font's set, and the actions would no longer compare equal.
    a.font.setCharSet(CHARSET_SYSTEM);
    a.font.setWeight(WEIGHT_BOLD);
    a.font.setItalic(true);
    a.font.setColor(Color::fromRGB8(255, 0, 0));
    a.orientation = 900;
    a.outline = true;
    add(a);
    a = PictureAction(PA_MAPMODE);
    a.mapMode = MapMode(MapUnit::Twip, Point(2, 3), Fraction(1, 2), Fraction(-3, 4));
    add(a);
    // No area, a rectangle, one polygon and a list of polygons, the last containing one of a
    // single point.
    for (Region region : {Region(), Region(Rectangle(1, 2, 3, 4)), Region(Polygon{Point(1, 1), Point(5, 1), Point(3, 4)}),
                          Region(std::vector<Polygon>{{Point(0, 0), Point(2, 0), Point(1, 2)}, {Point(9, 9)}})}) {
        a = PictureAction(PA_CLIPREGION);
        a.region = region;
        // Clipping is switched on only for a region that is not empty.
        a.clipping = !region.isEmpty();
        add(a);
    }
    a = PictureAction(PA_RASTEROP);
    a.rasterOp = 2;
    add(a);
    add(PictureAction(PA_PUSH));
    add(PictureAction(PA_POP));
    a = PictureAction(PA_MOVECLIP);
    a.dx = -7;
    a.dy = 8;
    add(a);
    a = PictureAction(PA_INTERSECTCLIP);
    a.rect = Rectangle(5, 5, 6, 6);
    add(a);
    return p;
}

TEST_F(PictureStreams, VeruvRoundTripOfEveryRecordedAction) {
    const Picture original = everyAction();
    std::stringstream io;
    write_picture(io, original);
    Picture read;
    read_picture(io, read);
    ASSERT_FALSE(io.fail());
    ASSERT_EQ(read.getActionCount(), original.getActionCount());
    for (std::size_t i = 0; i < original.getActionCount(); ++i)
        EXPECT_TRUE(read.getAction(i) == original.getAction(i)) << "action " << i << " type " << original.getAction(i).type;
    // Size and map mode belong to the picture and not to an action, so the loop above does not
    // cover them.
    EXPECT_EQ(read.getPrefSize(), original.getPrefSize());
    EXPECT_EQ(read.getPrefMapMode(), original.getPrefMapMode());
    // Written again, the same bytes.
    std::ostringstream again;
    write_picture(again, read);
    // Reading moves the position in `io` but keeps its contents, so str() still gives the first
    // output. Comparing bytes also catches differences that operator== might not look at.
    EXPECT_EQ(again.str(), io.str());
}

// A header of `count` actions followed by the given records.
Bytes veruv(std::uint32_t count, const Bytes& records, std::uint32_t version = 200) {
    Bytes b = "VERUV";
    add16(b, 42);
    add16(b, version);
    add32(b, 10);
    add32(b, 10);
    add16(b, 10);
    add32(b, 0);
    add32(b, 0);
    // Four ones: both scales are 1/1.
    for (int i = 0; i < 4; ++i) add32(b, 1);
    add32(b, count);
    return b + records;
}

Bytes pointRecord(int x) {
    Bytes b;
    add16(b, PA_POINT);
    // 12 = the size field itself and two coordinates of 4 bytes.
    add32(b, 12);
    add32(b, static_cast<std::uint32_t>(x));
    add32(b, 0);
    return b;
}

// The size includes its own 4 bytes, so a size of 12 is followed by 8 filler bytes. A size below 4
// is impossible for a real record and gets no filler.
Bytes skippedRecord(std::uint32_t type, std::uint32_t size) {
    Bytes b;
    add16(b, type);
    add32(b, size);
    b += Bytes(size >= 4 ? size - 4 : 0, '\x33');
    return b;
}

TEST_F(PictureStreams, VeruvReaderCases) {
    // The first word after the type is the record's size field; the rest are its contents.
    auto rec = [](std::uint32_t type, std::initializer_list<std::uint32_t> words) {
        Bytes b;
        add16(b, type);
        for (std::uint32_t w : words) add32(b, w);
        return b;
    };
    struct Case {
        const char* name;
        Bytes input;
        bool fails;
        // Skipped records use up the header's count but add no action: two records, one of them
        // skipped, give 1.
        std::size_t actions;  // actions read (also after a failure)
    };
    // Some counts are picked so that a byte size computed in 32 bits would wrap to 0: 2^29 points
    // of 8 bytes, 2^30 polygon counts of 4, 2^31 offsets of 4. Bytes after the last counted
    // record, like the two behind the record of size 4, are ignored and do not fail the read.
    const Case cases[] = {
        {"type 16 skipped by its size", veruv(2, skippedRecord(16, 12) + pointRecord(1)), false, 1},
        {"unknown type 40 skipped", veruv(2, skippedRecord(40, 20) + pointRecord(1)), false, 1},
        {"type 15 skipped", veruv(1, skippedRecord(15, 4)), false, 0},
        {"version 201", veruv(0, "", 201), true, 0},
        {"cut short after two actions", veruv(3, pointRecord(1) + pointRecord(2) + pointRecord(3).substr(0, 7)), true, 2},
        {"count 2^32-1 with one record", veruv(0xFFFFFFFFu, pointRecord(1)), true, 1},
        {"skip size below 4", veruv(1, skippedRecord(40, 2)), true, 0},
        {"skip size past the end", veruv(1, skippedRecord(40, 4) + Bytes("\x01\x02", 2)), false, 0},
        {"polyline of 2^32-1 points", veruv(1, rec(PA_POLYLINE, {8, 0xFFFFFFFFu})), true, 0},
        {"polygon list of 2^30 polygons", veruv(1, rec(PA_POLYPOLYGON, {8, 0x40000000u})), true, 0},
        {"text of length 2^32-1", veruv(1, rec(PA_TEXT, {25, 0, 0, 0, 0, 0xFFFFFFFFu})), true, 0},
        {"text array of 2^31 offsets", veruv(1, rec(PA_TEXTARRAY, {28, 0, 0, 0, 0, 0, 0x80000000u}) + Bytes(1, '\0')), true, 0},
        {"clip polygon of 2^29 points", veruv(1, rec(PA_CLIPREGION, {24, 2, 0, 0, 0, 0, 0x20000000u})), true, 0},
        {"clip region of kind 4", veruv(1, rec(PA_CLIPREGION, {24, 4, 0, 0, 0, 0})), true, 0},
        {"bitmap record without its image", veruv(1, rec(PA_BITMAP, {12, 0, 0})), true, 0},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        Picture picture;
        read_picture(in, picture);
        EXPECT_EQ(in.fail(), c.fails) << c.name;
        // Actions completed before the failure stay in the picture: a cut in the third record
        // leaves two.
        EXPECT_EQ(picture.getActionCount(), c.actions) << c.name;
    }
    // A cut anywhere in a full picture fails and keeps a prefix of its actions.
    std::ostringstream full;
    write_picture(full, everyAction());
    const Bytes all = full.str();
    // Steps of 7 are odd against the 2-byte and 4-byte fields, so the cuts land at varying places
    // inside them, while far fewer reads are needed than for each length.
    for (std::size_t n = 0; n < all.size(); n += 7) {
        std::istringstream in(all.substr(0, n));
        Picture picture;
        read_picture(in, picture);
        EXPECT_TRUE(in.fail()) << "cut at " << n;
    }
}

TEST_F(PictureStreams, VeruvTextConvertedAfterAForeignFont) {
    Picture picture;
    PictureAction font(PA_FONT);
    // The character set of a font action governs the text actions after it, until the next font
    // action. The order font, text, font, text therefore shows conversion switched on and off
    // again.
    font.font.setCharSet(CHARSET_IBMPC);
    picture.addAction(font);
    PictureAction text(PA_TEXT);
    text.text = String("\x82", 1);  // e acute in code page 437
    picture.addAction(text);
    PictureAction plain(PA_FONT);
    plain.font.setCharSet(CHARSET_SYSTEM);
    picture.addAction(plain);
    picture.addAction(text);
    std::stringstream io;
    write_picture(io, picture);
    Picture read;
    read_picture(io, read);
    ASSERT_EQ(read.getActionCount(), 4u);
    // The text has been converted, so the font that comes back no longer names the foreign set.
    EXPECT_EQ(read.getAction(0).font.getCharSet(), CHARSET_SYSTEM);
    EXPECT_EQ(read.getAction(1).text, String("\xE9", 1));  // cp1252
    // The same byte as in the first text action, unchanged now because the font before it has the
    // system set.
    EXPECT_EQ(read.getAction(3).text, String("\x82", 1));  // conversion off again
}

// ---- placeable metafile ----------------------------------------------------------------------

// A minimal Windows metafile: header of 9 words and the end record, 12 words in all.
std::vector<std::uint8_t> tinyMetafile() {
    Bytes b;
    add16(b, 1);
    add16(b, 9);
    add16(b, 0x300);
    add32(b, 12);
    add16(b, 0);
    add32(b, 3);
    // The number of parameters, the last of the nine header words. The end record follows: its
    // size of 3 words and function number 0.
    add16(b, 0);
    add32(b, 3);
    add16(b, 0);
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

TEST_F(PictureStreams, PlaceableMetafileRoundTrip) {
    Picture picture;
    picture.setWindowsMetafile(tinyMetafile());
    picture.setPrefMapMode(MapMode(MapUnit::Inch1000th));
    picture.setPrefSize(Size(2000, 1500));
    std::stringstream io;
    write_picture(io, picture);
    const Bytes b = io.str();
    // A picture that holds a Windows metafile is written in the placeable form without the "VERUV"
    // signature: a 22-byte header, then the 24 bytes unchanged.
    ASSERT_EQ(b.size(), 22u + 24u);
    EXPECT_EQ(le32(b, 0), PLACEABLE_KEY);
    // The header describes a box: its right edge is at 10, its bottom at 12 and the units per inch
    // at 14. A size of 2000 x 1500 in thousandths of an inch goes in as it is, with 1000 units per
    // inch.
    EXPECT_EQ(le16(b, 10), 2000u);
    EXPECT_EQ(le16(b, 12), 1500u);
    EXPECT_EQ(le16(b, 14), 1000u);
    Picture read;
    read_picture(io, read);
    ASSERT_FALSE(io.fail());
    EXPECT_EQ(read.getWindowsMetafile(), tinyMetafile());
    EXPECT_EQ(read.getPrefMapMode(), MapMode(MapUnit::Inch1000th));
    EXPECT_EQ(read.getPrefSize(), Size(2000, 1500));
}

TEST_F(PictureStreams, PlaceableMetafileReading) {
    // Puts a header for a 1440 x 720 box in front of the given bits without looking at them, so
    // that damaged bits can be wrapped too.
    auto placeable = [](int upi, const std::vector<std::uint8_t>& bits) {
        PlaceableHeader h = placeable_header_make(1440, 720, upi);
        std::uint8_t head[PLACEABLE_HEADER_BYTES];
        placeable_header_write(h, head);
        return Bytes(reinterpret_cast<char*>(head), PLACEABLE_HEADER_BYTES) + Bytes(bits.begin(), bits.end());
    };
    {
        std::istringstream in(placeable(1440, tinyMetafile()));
        Picture read;
        read_picture(in, read);
        ASSERT_FALSE(in.fail());
        // 1000 units per inch have a map unit of their own, as the round trip shows; other
        // densities become inches scaled by 1/n. The size stays in file units, so 1440 x 720 means
        // one inch by half an inch.
        EXPECT_EQ(read.getPrefMapMode(), MapMode(MapUnit::Inch, Point(), Fraction(1, 1440), Fraction(1, 1440)));
        EXPECT_EQ(read.getPrefSize(), Size(1440, 720));
    }
    std::vector<std::uint8_t> huge = tinyMetafile();
    // Bytes 6 to 9 are the metafile's own size field, counted in words.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // 2^32-1 words
    std::vector<std::uint8_t> small = tinyMetafile();
    // Three words is less than the nine of the header alone.
    small[6] = 3;
    small[7] = small[8] = small[9] = 0;
    Bytes badKey = placeable(1000, tinyMetafile());
    badKey[0] = 0;
    struct Case {
        const char* name;
        Bytes input;
    };
    // The cuts at 40 and 10 leave 18 of the 24 metafile bytes and 10 of the 22 header bytes. The
    // last input is longer than a placeable header and differs from "VERUV" in its fifth
    // character, so it must fail for its contents and not for its length.
    const Case cases[] = {
        {"size field 2^32-1 words", placeable(1000, huge)},
        {"size field below the header", placeable(1000, small)},
        {"cut in the bits", placeable(1000, tinyMetafile()).substr(0, 40)},
        {"cut in the placeable header", placeable(1000, tinyMetafile()).substr(0, 10)},
        {"wrong key", badKey},
        {"0 units per inch", placeable(0, tinyMetafile())},
        {"neither form", Bytes("VERUX and more bytes than a header")},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        Picture read;
        read_picture(in, read);
        EXPECT_TRUE(in.fail()) << c.name;
        EXPECT_FALSE(read.isWindowsMetafile()) << c.name;
    }
}

// ---- GIF pixel source ------------------------------------------------------------------------

TEST_F(PictureStreams, GifPixelSource) {
    DeviceIndependentImage sixteen;
    sixteen.width = 2;
    sixteen.height = 1;
    sixteen.bitCount = 16;
    // Two little-endian pixels, 0x7FFF and 0x7FFE. The first, with all 15 bits set, must come out
    // as full white 0xFFFFFF. The second keeps the plain widening by 8: red and green 248, blue 30
    // x 8 = 240.
    sixteen.rows = {0xFF, 0x7F, 0xFE, 0x7F};
    EXPECT_EQ(dib_pixel_color(sixteen, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(dib_pixel_color(sixteen, 1, 0), (248u << 16) | (248u << 8) | 240u);

    DeviceIndependentImage four;
    four.width = 3;
    four.height = 2;
    four.bitCount = 4;
    four.palette = {0x000000, 0x112233, 0x445566};
    // Rows are stored bottom row first and padded to 4 bytes, while y = 0 asks for the top one.
    // Two pixels share a byte, the left one in the high half: 0x12 0x50 holds the indices 1, 2 and
    // 5.
    four.rows = {0x00, 0x00, 0, 0, /* top row */ 0x12, 0x50, 0, 0};
    EXPECT_EQ(dib_pixel_color(four, 0, 0), 0x112233u);
    EXPECT_EQ(dib_pixel_color(four, 1, 0), 0x445566u);
    EXPECT_EQ(dib_pixel_color(four, 2, 0), 0u);  // index 5: no such entry
    EXPECT_EQ(dib_pixel_color(four, 0, 1), 0u);
    EXPECT_EQ(dib_pixel_color(four, 3, 0), 0u);  // outside

    DeviceIndependentImage one;
    one.width = 9;
    one.height = 1;
    one.bitCount = 1;
    one.palette = {0x000000, 0xFFFFFF};
    // The leftmost pixel is the highest bit of a byte, so 0x80 0x80 sets pixels 0 and 8. The ninth
    // pixel makes the lookup move on to the second byte.
    one.rows = {0x80, 0x80, 0, 0};
    EXPECT_EQ(dib_pixel_color(one, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(dib_pixel_color(one, 1, 0), 0u);
    EXPECT_EQ(dib_pixel_color(one, 8, 0), 0xFFFFFFu);
}

}  // namespace

namespace {

// A 3 x 2 picture of distinct colours for the HTML export's BMP writer.
class ThreeByTwo : public HtmlPictureSource {
public:
    int pixelWidth() const override { return 3; }
    int pixelHeight() const override { return 2; }
    // Multiples 1 to 6 of 0x102030, counted along the rows, so a swapped row, column or channel
    // changes the result. The largest, 0x60C120, still fits in 24 bits.
    std::uint32_t pixelColor(int x, int y) const override { return static_cast<std::uint32_t>(0x102030 * (1 + x + 3 * y)); }
};

TEST_F(PictureStreams, HtmlBmpWriterIsSetWhenTheReadersAreRegistered) {
    // Has to come first: write_bmp is a function pointer, and registration is what is expected to
    // set it.
    registerPictureStreams();
    ASSERT_NE(write_bmp, nullptr);
    ThreeByTwo picture;
    std::stringstream io;
    ASSERT_TRUE(write_bmp(io, picture));
    DeviceIndependentImage image;
    // Reading back with this file's own BMP reader checks the export's writer without fixing its
    // exact bytes.
    ASSERT_TRUE(read_dib_bmp(io, image));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dib_pixel_color(image, x, y), picture.pixelColor(x, y) & 0xFFFFFF) << x << "," << y;
}

}  // namespace

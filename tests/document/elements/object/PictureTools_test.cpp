// BMP and GIF files of the picture streams against outside programs: netpbm's bmptopnm and
// giftopnm and ImageMagick's identify read what is written here with the same size and pixels,
// and BMP files made by ImageMagick (BMP2, BMP3, BMP) and ppmtobmp read here with the pixels
// bmptopnm gives.  A test whose program is missing is skipped.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/elements/object/PictureElements.h"
#include "document/elements/object/PictureStreams.h"
#include "document/export/HtmlExporter.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"

namespace {

// Puts pictures through this program's BMP and GIF writers, BMP reader and HTML export, and
// compares the outcome with what outside tools make of the same files. Both sides end as Pixels: a
// tool's output passes from runOutput to parsePpm, a Bitmap passes through pixelsOf, and equal
// vectors mean equal pictures. testImage supplies patterned sources, and the fixture gives each
// test its own folder, removed afterwards. haveProgram must be asked first, since a missing tool
// would otherwise look like a decoding failure.
bool haveProgram(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The exit status is dropped and a failed popen gives an empty string, so a failing command shows
// up only when the caller checks the text, as parsePpm does by finding no "P6".
std::string runOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// A PPM image: width, height and 0xRRGGBB pixels, top row first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
};

// Parses binary PPM ("P6", maxval 255) as netpbm writes it.
bool parsePpm(const std::string& data, Pixels& out) {
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    // A failed extraction ends here too, because empty input leaves the magic empty and maxval at
    // 0.
    if (magic != "P6" || maxval != 255 || out.width <= 0 || out.height <= 0) return false;
    // Extraction stops in front of the single whitespace byte after maxval. Left unread, it would
    // become the first red value and shift every channel by one.
    in.get();
    out.rgb.clear();
    for (int i = 0; i < out.width * out.height; ++i) {
        unsigned char c[3];
        // Data shorter than the header promises is refused; `out` then holds only the pixels read
        // so far.
        if (!in.read(reinterpret_cast<char*>(c), 3)) return false;
        out.rgb.push_back(static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2]);
    }
    return true;
}

// Walks row by row from the top and packs as parsePpm does, so that the two vectors can be
// compared directly.
Pixels pixelsOf(const Bitmap& b) {
    Pixels p;
    const Size s = b.getSizePixel();
    p.width = s.width;
    p.height = s.height;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const Color c = b.getPixel(Point(x, y));
            p.rgb.push_back(static_cast<std::uint32_t>(c.red8()) << 16 | static_cast<std::uint32_t>(c.green8()) << 8 | c.blue8());
        }
    return p;
}

// A fresh folder for the files of one test.
class PictureTools : public ::testing::Test {
protected:
    void SetUp() override {
        gui::ensureApplication();
        // mkdtemp replaces the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/picture_tools_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string file(const char* name) const { return folder + "/" + name; }
    // The stream closes on return, so a program started afterwards finds the bytes flushed to the
    // file.
    static void save(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // bmptopnm's pixels of a BMP file, through ppmtoppm so that every depth comes out as PPM.
    static bool netpbmPixels(const std::string& path, Pixels& out) {
        return parsePpm(runOutput("bmptopnm '" + path + "' 2>/dev/null | ppmtoppm 2>/dev/null"), out);
    }

    std::string folder;
};

DeviceIndependentImage testImage(int bits, int width, int height) {
    DeviceIndependentImage dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = bits;
    // Blue is 255 - i, so no two entries are equal and a wrong index shows as a wrong colour.
    // Entry 1 is 37, 91, 254, or 0x255BFE.
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i)
            dib.palette.push_back(static_cast<std::uint32_t>((i * 37) & 0xFF) << 16 | static_cast<std::uint32_t>((i * 91) & 0xFF) << 8 |
                                  static_cast<std::uint32_t>((255 - i) & 0xFF));
    dib.rows.assign(DeviceIndependentImage::rowBytes(width, bits) * static_cast<std::size_t>(height), 0);
    const std::size_t stride = DeviceIndependentImage::rowBytes(width, bits);
    // Only bytes that hold pixels are filled, and stride padding stays 0: 13 pixels of 1 bit take
    // (13 + 7) / 8 = 2 bytes. Row 2, byte 1 gets 58 + 7 + 3 = 68; larger sums wrap at 256.
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < (static_cast<std::size_t>(width) * bits + 7) / 8; ++i)
            dib.rows[stride * static_cast<std::size_t>(y) + i] = static_cast<std::uint8_t>(y * 29 + i * 7 + 3);
    if (bits == 32)
        for (std::size_t i = 3; i < dib.rows.size(); i += 4) dib.rows[i] = 0;
    // Bits past the width in the last byte of a row stay 0.
    if (bits < 8)
        for (int y = 0; y < height; ++y) {
            // With 13 pixels of 1 bit, 5 bits of byte 1 are used and the mask is 0xF8; with 4 bits
            // it is 0xF0 on byte 6. When `used` is 0 the row ends on a byte boundary and the index
            // would point past its pixels.
            const int used = width * bits % 8;
            if (used) dib.rows[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(width) * bits / 8] &= static_cast<std::uint8_t>(0xFF << (8 - used));
        }
    return dib;
}

TEST_F(PictureTools, BmpFilesWrittenHereReadAlikeInNetpbmAndImageMagick) {
    if (!haveProgram("bmptopnm") || !haveProgram("ppmtoppm")) GTEST_SKIP() << "netpbm is not installed";
    // identify is optional: without it only the size check at the end of the loop is left out.
    const bool identify = haveProgram("identify");
    for (int bits : {1, 4, 8, 24, 32}) {
        Bitmap bitmap;
        ASSERT_TRUE(gui::bitmapFromDib(testImage(bits, 13, 7), bitmap)) << bits;
        std::ostringstream out;
        write_bitmap_bmp(out, bitmap);
        const std::string path = file(("w" + std::to_string(bits) + ".bmp").c_str());
        save(path, out.str());
        Pixels theirs;
        ASSERT_TRUE(netpbmPixels(path, theirs)) << bits;
        // Taken from the Bitmap and not from testImage, so the comparison judges the BMP writer
        // and not the conversion in bitmapFromDib.
        const Pixels ours = pixelsOf(bitmap);
        EXPECT_EQ(theirs.width, 13) << bits;
        EXPECT_EQ(theirs.height, 7) << bits;
        EXPECT_EQ(theirs.rgb, ours.rgb) << bits;
        if (identify) {
            EXPECT_EQ(runOutput("identify -format '%w %h' '" + path + "' 2>/dev/null"), "13 7") << bits;
        }
    }
}

TEST_F(PictureTools, BmpFilesOfOtherProgramsReadWithNetpbmsPixels) {
    if (!haveProgram("bmptopnm") || !haveProgram("ppmtobmp") || !haveProgram("ppmtoppm")) GTEST_SKIP() << "netpbm is not installed";
    // A source picture of 11 x 6 pixels in many colours.
    std::string ppm = "P6\n11 6\n255\n";
    // 66 is 11 * 6. Red and green wrap at 256, but blue falls from 255 to 60 without wrapping, so
    // all 66 colours differ.
    for (int i = 0; i < 66; ++i) {
        ppm += static_cast<char>(i * 37);
        ppm += static_cast<char>(i * 11);
        ppm += static_cast<char>(255 - i * 3);
    }
    const std::string source = file("source.ppm");
    save(source, ppm);
    // The first string is both the label in failure messages and the stem of the file name opened
    // below, so each command has to write to that name plus ".bmp".
    std::vector<std::pair<std::string, std::string>> made = {
        {"ppmtobmp", "ppmtobmp '" + source + "' > '" + file("ppmtobmp.bmp") + "' 2>/dev/null"},
        {"ppmtobmp os2", "ppmtobmp -os2 '" + source + "' > '" + file("ppmtobmp os2.bmp") + "' 2>/dev/null"},
    };
    if (haveProgram("convert")) {
        for (const char* format : {"BMP2", "BMP3", "BMP"})
            made.push_back({format, std::string("convert '") + source + "' " + format + ":'" + file(format) + ".bmp'"});
        // A palette image.
        made.push_back({"BMP3 palette", "convert '" + source + "' -colors 16 -type Palette BMP3:'" + file("BMP3 palette") + ".bmp'"});
    }
    for (const auto& [name, command] : made) {
        ASSERT_EQ(std::system(command.c_str()), 0) << name;
        const std::string path = folder + "/" + name + ".bmp";
        // The expected pixels come from the made file and not from source.ppm, because reducing to
        // 16 colours changes them.
        Pixels theirs;
        ASSERT_TRUE(netpbmPixels(path, theirs)) << name;
        std::ifstream in(path, std::ios::binary);
        Bitmap bitmap;
        read_bitmap_bmp(in, bitmap);
        // Checked before the pixels, so that a failed read is reported as such and not as a colour
        // mismatch.
        ASSERT_FALSE(in.fail()) << name;
        EXPECT_EQ(pixelsOf(bitmap).rgb, theirs.rgb) << name;
        EXPECT_EQ(bitmap.getSizePixel(), Size(11, 6)) << name;
    }
}

TEST_F(PictureTools, GifImagesDecodeWithNetpbm) {
    if (!haveProgram("giftopnm") || !haveProgram("ppmtoppm")) GTEST_SKIP() << "netpbm is not installed";
    Bitmap bitmap;
    // 8 bits give at most 256 colours, which a GIF palette can hold without loss.
    ASSERT_TRUE(gui::bitmapFromDib(testImage(8, 9, 5), bitmap));
    std::ostringstream out;
    ASSERT_TRUE(write_gif(out, bitmap, 0));
    const std::string path = file("picture.gif");
    save(path, out.str());
    Pixels theirs;
    ASSERT_TRUE(parsePpm(runOutput("giftopnm '" + path + "' 2>/dev/null | ppmtoppm 2>/dev/null"), theirs));
    EXPECT_EQ(theirs.rgb, pixelsOf(bitmap).rgb);

    // The HTML export of a bitmap element writes the same pixels.
    BitmapElement element(bitmap);
    // This size must not scale the exported image: the GIF is compared below with the bitmap's own
    // 9 x 5 pixels.
    element.setSize(StoredSize{90, 50, 50});
    {
        // The inner block destroys the exporter before its output is looked for.
        HtmlExporter exporter(FilePath(String(file("doc.html"))));
        WalkControl control;
        control.htmlExporter = &exporter;
        element.exportHtmlElement(control);
    }
    // The image may lie in an images folder or beside the page. If it is in neither place,
    // giftopnm yields nothing and the parse assertion fails.
    std::string gif = file("images/doc1.gif");
    if (access(gif.c_str(), R_OK) != 0) gif = file("doc1.gif");
    Pixels exported;
    ASSERT_TRUE(parsePpm(runOutput("giftopnm '" + gif + "' 2>/dev/null | ppmtoppm 2>/dev/null"), exported));
    EXPECT_EQ(exported.rgb, pixelsOf(bitmap).rgb);
}

}  // namespace

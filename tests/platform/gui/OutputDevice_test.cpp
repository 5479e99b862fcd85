// Devices: virtual devices, map modes, text measuring, Symbol glyphs, font list and metrics,
// clipping with push and pop, bitmaps.
#include "platform/gui/VirtualDevice.h"

#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

#include "platform/gui/Window.h"
#include "platform/gui/qt_text.h"

namespace {

// Draws on small in-memory devices and checks the pixels that come back, either through getPixel,
// which takes coordinates in the current map mode, or through the raw image, which is indexed in
// pixels. No device is shared between tests, so a font, pen or clip set in one cannot reach
// another. The font tests also look at the mapping from face names to Qt fonts, and their expected
// families must be installed on the machine. The sizing helper asserts inside a void function, so
// a failed resize ends the helper while the calling test runs on.
void sized(VirtualDevice& d, int w, int h) { ASSERT_TRUE(d.setOutputSizePixel(Size(w, h))); }

// Counts pixels that are not exactly white, so the pale edge pixels of smoothed glyphs count as
// ink too. Each comparison adds 0 or 1 to the total.
int inkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

TEST(VirtualDevice, SizeKeepsOrErasesContent) {
    VirtualDevice d;
    ASSERT_TRUE(d.setOutputSizePixel(Size(40, 30)));
    EXPECT_EQ(d.getOutputSizePixel(), Size(40, 30));
    EXPECT_EQ(d.getPixel(Point(5, 5)), Color(COL_WHITE));
    d.drawPixel(Point(5, 5), Color::fromRGB8(1, 2, 3));
    EXPECT_EQ(d.getPixel(Point(5, 5)), Color::fromRGB8(1, 2, 3));
    // With false the resize keeps what was drawn: growing from 40x30 to 60x60 leaves (5,5)
    // coloured, and (50,50), which lies outside the old area, comes up white.
    ASSERT_TRUE(d.setOutputSizePixel(Size(60, 60), false));
    EXPECT_EQ(d.getPixel(Point(5, 5)), Color::fromRGB8(1, 2, 3));
    EXPECT_EQ(d.getPixel(Point(50, 50)), Color(COL_WHITE));
    // The size is the same as before, yet true must still erase, so a resize cannot return early
    // just because the dimensions match.
    ASSERT_TRUE(d.setOutputSizePixel(Size(60, 60), true));
    EXPECT_EQ(d.getPixel(Point(5, 5)), Color(COL_WHITE));
    EXPECT_EQ(d.getPixel(Point(500, 5)), Color());  // outside: black, no crash
    EXPECT_EQ(d.getOutDevType(), OUTDEV_VIRDEV);
    EXPECT_EQ(d.getColorCount(), 16777216);
    EXPECT_EQ(gui::nativeDcDpiY(d.getNativeDC()), 96);
}

TEST(VirtualDevice, KeepsTheReferenceResolution) {
    VirtualDevice screen;
    EXPECT_EQ(screen.getDPIY(), 96);
    // Takes its resolution from the first device but is given no output size, which is the state
    // the drawing calls below need.
    VirtualDevice compat(screen);
    EXPECT_EQ(compat.getDPIX(), screen.getDPIX());
    // Drawing on an unsized device does nothing and does not crash.
    compat.drawLine(Point(0, 0), Point(10, 10));
    compat.drawText(Point(0, 0), "x");
    EXPECT_TRUE(compat.getBitmap(Point(0, 0), Size(5, 5)).isEmpty());
}

TEST(OutputDevice, MapModeAppliesToDrawingAndConversions) {
    VirtualDevice d;
    sized(d, 200, 200);
    d.setMapMode(MapMode(MapUnit::Twip));
    // An inch is 1440 twips and 96 pixels here, so one pixel is 15 twips: 1440 / 15 = 96 and 720 /
    // 15 = 48.
    EXPECT_EQ(d.logicToPixel(Point(1440, 720)), Point(96, 48));
    EXPECT_EQ(d.pixelToLogic(Point(96, 48)), Point(1440, 720));
    EXPECT_EQ(d.logicToPixel(Size(1440, 15)), Size(96, 1));
    // The output size follows the map mode as well: 200 pixels * 15 = 3000 twips.
    EXPECT_EQ(d.getOutputSize(), Size(3000, 3000));
    d.setPen(Pen(Color(COL_BLACK)));
    d.drawLine(Point(0, 1440), Point(1440, 1440));
    // getPixel converts its point like the drawing calls do, so (720,1440) in twips reads pixel
    // (48,96), halfway along the line.
    EXPECT_EQ(d.getPixel(Point(720, 1440)), Color(COL_BLACK));
    // Changing the map mode leaves drawn pixels where they are; it changes how later coordinates
    // are read. The same dot is now addressed as (48,96), and row 95 shows that the line did not
    // spill upwards.
    d.setMapMode(MapMode());
    EXPECT_EQ(d.getPixel(Point(48, 96)), Color(COL_BLACK));
    EXPECT_EQ(d.getPixel(Point(48, 95)), Color(COL_WHITE));
}

TEST(OutputDevice, TextMeasuresInLogicUnitsAndDrawsInsideItsBox) {
    VirtualDevice d;
    sized(d, 300, 100);
    Font f("Arial", Size(0, 20));
    d.setFont(f);
    Size px = d.getTextSize("Caf\xE9 \x80");
    EXPECT_GT(px.width, 30);
    EXPECT_GE(px.height, 20);
    FontMetric m = d.getFontMetric();
    // Text height is ascent plus descent with no extra line spacing added, so code that places a
    // baseline can rely on the two adding up.
    EXPECT_EQ(m.ascent + m.descent, px.height);
    EXPECT_EQ(m.charSet, CHARSET_SYSTEM);
    EXPECT_EQ(m.kind, 3);
    EXPECT_EQ(d.getTextWidth(""), 0);
    // The two numbers are the start index and the count: one character from index 1 of "abc" is
    // "b".
    EXPECT_EQ(d.getTextWidth("abc", 1, 1), d.getTextWidth("b"));
    EXPECT_EQ(d.getTextWidth("abc", 10), 0);  // index past the end
    d.drawText(Point(10, 10), "Caf\xE9 \x80");
    const QImage& img = *d.image();
    // The text box is half open: it starts at (10,10) and ends before 10 + width and 10 + height.
    // Only pixels darker than mid grey count, so a faint smoothed edge outside the box does not
    // fail the test.
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            bool dark = qGray(img.pixel(x, y)) < 128;
            bool in = x >= 10 && x < 10 + px.width && y >= 10 && y < 10 + px.height;
            (in ? inside : outside) += dark;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // In twips the same text measures 15 times the pixels.
    d.setMapMode(MapMode(MapUnit::Twip));
    f.setSize(Size(0, 300));  // 20 pixels at 96 dpi
    d.setFont(f);
    // The tolerance of 15 twips is one pixel, which leaves room for rounding when the width is
    // converted.
    EXPECT_NEAR(d.getTextWidth("Caf\xE9 \x80"), px.width * 15, 15);
}

TEST(OutputDevice, OpaqueTextFillsItsBackground) {
    VirtualDevice d;
    sized(d, 100, 40);
    Font f("Courier New", Size(0, 16));
    f.setTransparent(false);
    f.setFillColor(Color::fromRGB8(0, 255, 0));
    d.setFont(f);
    // A space has no ink of its own, so a green pixel can only come from the background fill.
    d.drawText(Point(0, 0), " ");
    EXPECT_EQ(d.getPixel(Point(2, 5)), Color::fromRGB8(0, 255, 0));
}

// Fonts set one after another on one device: a new colour, fill or transparency draws in it with
// the same measures; a new size, weight or face measures and draws anew.
TEST(OutputDevice, EachFontSetDrawsInItsColourAndMeasuresByItsFace) {
    // Measures on a fresh device that has had no other font set by the test, which gives the
    // reference for the shared device below.
    auto alone = [](const Font& f) {
        VirtualDevice fresh;
        sized(fresh, 10, 10);
        fresh.setFont(f);
        return std::make_pair(fresh.getTextWidth("MWm"), fresh.getTextHeight());
    };
    // Text uses only the red channel and the fill is pure blue, so an exact colour match tells the
    // two apart.
    auto font = [](const char* face, int height, uint8_t red, bool bold, bool transparent) {
        Font f(face, Size(0, height));
        f.setColor(Color::fromRGB8(red, 0, 0));
        if (bold) f.setWeight(WEIGHT_BOLD);
        f.setTransparent(transparent);
        f.setFillColor(Color::fromRGB8(0, 0, 255));
        return f;
    };
    // The order matters, because each step changes particular attributes of the font before it.
    // The first two differ only in colour, the third also turns opaque, and the later ones change
    // size, then weight, then face. A measure or colour left over from the previous font would
    // show up at the next step.
    const Font fonts[] = {
        font("Arial", 16, 255, false, true),  font("Arial", 16, 128, false, true),
        font("Arial", 16, 64, false, false),  font("Arial", 30, 64, false, true),
        font("Arial", 30, 200, true, true),   font("Times New Roman", 30, 100, true, true),
        font("Times New Roman", 30, 10, true, false),
    };
    VirtualDevice d;
    for (const Font& f : fonts) {
        SCOPED_TRACE(std::string(f.getName().c_str()) + " " + std::to_string(f.getSize().height) + " " +
                     std::to_string(f.getColor().red8()));
        sized(d, 120, 60);
        // Clears the previous font's text, so the counts below belong to this font alone.
        d.erase();
        d.setFont(f);
        EXPECT_EQ(std::make_pair(d.getTextWidth("MWm"), d.getTextHeight()), alone(f));
        d.drawText(Point(2, 2), "MWm");
        const QImage& img = *d.image();
        int ink = 0, fill = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                // Only exact colours count. Blended pixels at glyph edges match neither branch and
                // are skipped.
                if (p == qRgb(f.getColor().red8(), 0, 0)) ++ink;
                else if (p == qRgb(0, 0, 255)) ++fill;
            }
        EXPECT_GT(ink, 0);
        // Holds in both directions: an opaque font must leave blue pixels and a transparent one
        // must leave none.
        EXPECT_EQ(fill > 0, !f.isTransparent());
    }
}

TEST(OutputDevice, EverySymbolByteInUseDrawsAGlyph) {
    // Eight single bytes plus the runs 0xE5 to 0xEF and 0xF1 to 0xFE make 33 in total; 0xF0 is
    // left out between the runs.
    std::vector<uint8_t> bytes = {0xA3, 0xAE, 0xB4, 0xB6, 0xB9, 0xBF, 0xD5, 0xE1};
    for (int b = 0xE5; b <= 0xEF; ++b) bytes.push_back(static_cast<uint8_t>(b));
    for (int b = 0xF1; b <= 0xFE; ++b) bytes.push_back(static_cast<uint8_t>(b));
    Font sym("Symbol", Size(0, 32));
    sym.setCharSet(CHARSET_SYMBOL);
    for (uint8_t b : bytes) {
        SCOPED_TRACE(b);
        // A new device for each byte keeps the ink of one glyph from standing in for another that
        // draws nothing.
        VirtualDevice d;
    sized(d, 64, 64);
        d.setFont(sym);
        EXPECT_EQ(d.getFontMetric().charSet, CHARSET_SYMBOL);
        d.drawText(Point(8, 8), String(std::string(1, static_cast<char>(b))));
        EXPECT_GT(inkPixels(*d.image()), 0);
    }
    EXPECT_EQ(gui::mapFaceName("Symbol"), QString("Standard Symbols PS"));
}

// A painter fills a font's unset attributes from the application font; the font a device
// measures with must come out of that unchanged, or drawing the text loads a second font engine
// for it.  Fonts with and without a family or pitch, against application fonts with each style
// hint and pitch.
TEST(OutputDevice, FontsResolveToThemselvesAgainstAnyApplicationFont) {
    auto font = [](const char* face, int family, int pitch) {
        Font f(face, Size(0, 12));
        f.setFamily(family);
        f.setPitch(pitch);
        return f;
    };
    const Font fonts[] = {font("Arial", FAMILY_DONTKNOW, PITCH_DONTKNOW), font("Times New Roman", FAMILY_ROMAN, PITCH_VARIABLE),
                          font("MS Sans Serif", FAMILY_SWISS, PITCH_DONTKNOW), font("Courier New", FAMILY_DONTKNOW, PITCH_FIXED),
                          font("Symbol", FAMILY_DONTKNOW, PITCH_DONTKNOW)};
    for (QFont::StyleHint hint : {QFont::SansSerif, QFont::Serif, QFont::Monospace}) {
        QFont app(QStringLiteral("Liberation Sans"));
        app.setStyleHint(hint);
        app.setFixedPitch(hint == QFont::Monospace);
        for (const Font& f : fonts) {
            SCOPED_TRACE(f.getName().view());
            const QFont q = gui::makeQFont(f, 12);
            // resolve fills from the application font whatever q has not set explicitly. The
            // result equals q only if makeQFont sets the style hint and pitch itself, even for
            // fonts whose family and pitch are unknown.
            const QFont drawn = q.resolve(app);
            EXPECT_EQ(drawn.styleHint(), q.styleHint()) << hint;
            EXPECT_EQ(drawn.fixedPitch(), q.fixedPitch()) << hint;
            EXPECT_TRUE(drawn == q) << hint;
        }
    }
    // Family and pitch work independently: a roman or swiss family picks the hint with no pitch
    // given, and a fixed pitch takes effect with no family given.
    EXPECT_EQ(gui::makeQFont(font("Times New Roman", FAMILY_ROMAN, PITCH_DONTKNOW), 12).styleHint(), QFont::Serif);
    EXPECT_EQ(gui::makeQFont(font("Arial", FAMILY_SWISS, PITCH_DONTKNOW), 12).styleHint(), QFont::SansSerif);
    EXPECT_TRUE(gui::makeQFont(font("Courier New", FAMILY_DONTKNOW, PITCH_FIXED), 12).fixedPitch());
}

struct FaceCase { const char* face; const char* family; };

TEST(OutputDevice, FacesMapToInstalledFonts) {
    const FaceCase cases[] = {
        {"Times New Roman", "Liberation Serif"}, {"Times", "Liberation Serif"}, {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"}, {"MS Sans Serif", "Liberation Sans"},
        {"Courier New", "Liberation Mono"}, {"courier", "Liberation Mono"}, {"Symbol", "Standard Symbols PS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        QFont q = gui::makeQFont(Font(c.face, Size(0, 12)), 12);
        EXPECT_EQ(q.family(), QString(c.family));
        // QFont::family returns the name asked for, while QFontInfo reports the font that was
        // actually matched, so this check notices a missing font. A prefix is enough because the
        // reported name may carry a suffix.
        EXPECT_TRUE(QFontInfo(q).family().startsWith(QString(c.family))) << "font not installed";
    }
    VirtualDevice d;
    // Must stop the test here, since entry 3 is read below.
    ASSERT_GE(d.getDevFontCount(), 4);
    EXPECT_EQ(d.getDevFont(0).name, String("Times New Roman"));
    EXPECT_EQ(d.getDevFont(3).name, String("Symbol"));
    for (int i = 0; i < d.getDevFontCount(); ++i) EXPECT_NE(d.getDevFont(i).kind, 10);
    EXPECT_EQ(d.getDevFontSizeCount(Font("Arial", Size())), 1);
    EXPECT_EQ(d.getDevFontSize(Font("Arial", Size()), 0), Size(0, 0));
}

TEST(OutputDevice, ClipWithPushAndPop) {
    VirtualDevice d;
    sized(d, 50, 50);
    d.setPen(Pen(Color(COL_BLACK)));
    d.push();
    // Rectangle edges are inclusive, so columns 0 to 9 stay open. The line to column 49 is cut
    // after column 9, and column 10 stays white.
    d.intersectClipRegion(Rectangle(0, 0, 9, 49));
    EXPECT_TRUE(d.isClipping());
    d.drawLine(Point(0, 5), Point(49, 5));
    // Set between push and pop to show that pop brings back the black pen along with the unclipped
    // state.
    d.setPen(Pen(Color::fromRGB8(255, 0, 0)));
    d.pop();
    EXPECT_FALSE(d.isClipping());
    EXPECT_EQ(d.getPen().color, Color(COL_BLACK));
    EXPECT_EQ(d.getPixel(Point(9, 5)), Color(COL_BLACK));
    EXPECT_EQ(d.getPixel(Point(10, 5)), Color(COL_WHITE));
    d.drawLine(Point(0, 7), Point(49, 7));
    EXPECT_EQ(d.getPixel(Point(40, 7)), Color(COL_BLACK));
    d.setClipRegion(Region(Polygon{Point(20, 20), Point(40, 20), Point(40, 40), Point(20, 40)}));
    d.setFillInBrush(Brush(Color::fromRGB8(0, 0, 255)));
    d.setPen(Pen(Color(), 0, PEN_NULL));
    // Asks for the whole device, but only the square from 20 to 40 is open, so (30,30) turns blue
    // and (10,30) stays white.
    d.drawRect(Rectangle(0, 0, 49, 49));
    EXPECT_EQ(d.getPixel(Point(30, 30)), Color::fromRGB8(0, 0, 255));
    EXPECT_EQ(d.getPixel(Point(10, 30)), Color(COL_WHITE));
    d.pop();  // more pops than pushes: ignored
}

TEST(OutputDevice, RectanglesCoverTheirInclusiveEdges) {
    VirtualDevice d;
    sized(d, 30, 30);
    d.setPen(Pen(Color(COL_BLACK)));
    d.setFillInBrush(Brush(Color::fromRGB8(255, 0, 0)));
    d.drawRect(Rectangle(5, 5, 10, 10));
    EXPECT_EQ(d.getPixel(Point(5, 5)), Color(COL_BLACK));
    EXPECT_EQ(d.getPixel(Point(10, 10)), Color(COL_BLACK));
    EXPECT_EQ(d.getPixel(Point(11, 11)), Color(COL_WHITE));
    EXPECT_EQ(d.getPixel(Point(7, 7)), Color::fromRGB8(255, 0, 0));
    // With no outline the fill itself must reach the last row and column: (20,20) is red and
    // (21,21) is untouched.
    d.setPen(Pen(Color(), 0, PEN_NULL));
    d.drawRect(Rectangle(15, 15, 20, 20));
    EXPECT_EQ(d.getPixel(Point(20, 20)), Color::fromRGB8(255, 0, 0));
    EXPECT_EQ(d.getPixel(Point(21, 21)), Color(COL_WHITE));
}

TEST(OutputDevice, BitmapsCopyAndDrawScaled) {
    VirtualDevice d;
    sized(d, 40, 40);
    d.drawPixel(Point(2, 3), Color::fromRGB8(10, 20, 30));
    Bitmap b = d.getBitmap(Point(0, 0), Size(4, 4));
    ASSERT_FALSE(b.isEmpty());
    EXPECT_EQ(b.getSizePixel(), Size(4, 4));
    EXPECT_EQ(b.getBitCount(), 24);
    EXPECT_EQ(b.getPixel(Point(2, 3)), Color::fromRGB8(10, 20, 30));
    VirtualDevice e;
    sized(e, 40, 40);
    // Each source pixel becomes a 2x2 block. Source (2,3) lands at x = 10 + 2*2 and y = 10 + 3*2,
    // so it covers (14,16) to (15,17).
    e.drawBitmap(Point(10, 10), Size(8, 8), b);  // scaled 2x
    EXPECT_EQ(e.getPixel(Point(14, 16)), Color::fromRGB8(10, 20, 30));
    EXPECT_EQ(e.getPixel(Point(15, 17)), Color::fromRGB8(10, 20, 30));
    // The destination comes first, then the size, the source point and the source device. Source
    // (2,3) therefore arrives at (32,33).
    e.copyFromDevice(Point(30, 30), Size(4, 4), Point(0, 0), d);
    EXPECT_EQ(e.getPixel(Point(32, 33)), Color::fromRGB8(10, 20, 30));
    Bitmap copy = b;
    EXPECT_EQ(copy, b);
}

}  // namespace

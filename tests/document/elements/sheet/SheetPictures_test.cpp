// The spreadsheet's cell pictures and its printed grid: a cell's typeset value drawn into a cell
// rectangle of an off-screen device (pixel checks), made once and played on every paint, rows
// and columns fitted to it; the printed extent of a sheet and the grid painted through a view.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/PictureSheetCell.h"
#include "document/elements/sheet/SheetPrint.h"
#include "platform/gdi/gdi.h"
#include "platform/gui/Application.h"
#include "platform/gui/VirtualDevice.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tests/document/elements/common/text_fixture.h"
#include "tovu/parse_driver.h"

#include <QImage>   // after the worksheet writer, whose member is named like Qt's emit

namespace {

using namespace textfixture;

// The test sheet of the picture tests: its cells are picture cells.
class PictureSheet : public sheetfakes::TestSheet {
public:
    // A copy keeps the derived type, so a duplicated sheet goes on making picture cells.
    Element* cloneElement() const override { return new PictureSheet(*this); }
    // Picture cells come from this override; the static_cast in putMath is valid only because of
    // it.
    SheetCell* newCell() override { return new PictureSheetCell(this); }

    // A cell whose input is `text` and whose expression is the parse of `expression` (none: a
    // cell without a result).
    PictureSheetCell* putMath(int row, int column, const char* text, const char* expression) {
        auto* c = static_cast<PictureSheetCell*>(model().cell(row, column, false));
        if (!c) return nullptr;
        // The return value is dropped: the call is made for its effect on the cell, before
        // content() is dereferenced below.
        cellContent(row, column, false);
        c->setInputText(text);
        // With a null `expression` this step is skipped, so the cell keeps its input text but has
        // nothing to typeset.
        if (expression) c->content()->setExpression(parse_text(expression));
        return c;
    }
};

// The grid control's sizes as a map the test reads back.
struct FakeControl {
    // Only sizes that were set are stored here, in pixels; a row or column without an entry
    // answers the default in sizes().
    std::map<int, int> rows, columns;
    // The four functions capture `this`, so the control must outlive the sizes it hands out. A
    // size written through them can be read back from the maps.
    SheetControlSizes sizes() {
        SheetControlSizes s;
        // count() is asked first because operator[] would insert a zero entry on a mere read.
        s.rowHeight = [this](int r) { return rows.count(r) ? rows[r] : 25; };
        s.columnWidth = [this](int c) { return columns.count(c) ? columns[c] : 65; };
        s.setRowHeight = [this](int r, int h) { rows[r] = h; };
        s.setColumnWidth = [this](int c, int w) { columns[c] = w; };
        return s;
    }
};

// A view that records the printed grid: frames (closed polylines), button faces (indexed
// fills) and texts; its kind and whether it has a device are the test's.
class PrintRecordingView : public ByteView {
public:
    using ByteView::ByteView;
    int viewKind() const override { return kind; }
    // With `device` set, the view's own address serves as a non-null context; the tests only
    // switch between having one and having none.
    void* nativeContext() override { return device ? this : nullptr; }
    void drawPolyLine(const ElementPoint* points, int count) override {
        // A closed rectangle arrives as five points, the last repeating the first. Points 0 and 2
        // are opposite corners, so their difference gives width and height; polylines with another
        // number of points are ignored.
        if (count == 5)
            frames.push_back(
                ElementRect{points[0].x, points[0].y, points[2].x - points[0].x, points[2].y - points[0].y});
    }
    void fillRectIndexed(const ElementRect& rect, int, int) override { faces.push_back(rect); }
    int kind = 4;
    bool device = false;
    std::vector<ElementRect> frames, faces;
};

// The device is larger than the cell by this much on every side, which leaves room to notice ink
// that lands outside the cell.
constexpr int kMarginPx = 10;

// Counts of the pixels that are not white. Inside the cell they are sorted by colour, `other`
// being the ink of the typeset value; `outside` counts those beyond the cell in whatever colour.
struct Pixels {
    int red = 0, grey = 0, other = 0, outside = 0;
    // Negative columns and columns without red both answer 0; at() is used because operator[] is
    // not available on a const map.
    int redInColumn(int x) const { return x < 0 ? 0 : redColumns.count(x) ? redColumns.at(x) : 0; }
    std::map<int, int> redColumns;   // red pixels by x inside the cell
};

// Nearly pure red only: a half blend with white has green and blue near 128 and is counted as
// other ink instead.
bool isRed(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
}
// The hatch's grey, or a blend of it with the white between its lines.
bool isHatchGrey(QRgb p) {
    return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= 190 && qRed(p) < 255;
}
// Exact white only, so even a faint blend counts as something drawn.
bool isWhite(QRgb p) {
    return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255;
}

class SheetPicturesTest : public TextFixture {
protected:
    static void SetUpTestSuite() { gui::ensureApplication("document_sheet_test"); }
    void SetUp() override {
        TextFixture::SetUp();
        // The sheet is passed to the paragraph and then laid out at width 600; this fixture keeps
        // a plain pointer and never deletes it.
        sheet = new PictureSheet;
        paragraph({sheet});
        layoutAt(600);
    }
    void TearDown() override {
        gdi_typeset_cleanup();
        TextFixture::TearDown();
    }

    // Paints the cell into a w x h rectangle kMarginPx from the corner of a white device,
    // clipped to the cell as the grid's device is, and sorts the pixels.
    Pixels paint(int row, int column, int w, int h, QImage* keep = nullptr, bool* played = nullptr) {
        // A new device for each call, so no pixels carry over from one paint to the next.
        VirtualDevice dev;
        EXPECT_TRUE(dev.setOutputSizePixel(Size(w + 2 * kMarginPx, h + 2 * kMarginPx)));
        // The rectangle's right and bottom are inclusive, hence the -1: a width of 40 covers
        // device columns 10 to 49.
        dev.intersectClipRegion(Rectangle(kMarginPx, kMarginPx, kMarginPx + w - 1, kMarginPx + h - 1));
        const bool drew = drawCellPicture(*sheet, view.get(), dev, row, column, kMarginPx, kMarginPx, w, h);
        if (played) *played = drew;
        // Pending drawing has to reach the image before its pixels are read.
        dev.flushDrawing();
        const QImage* img = dev.image();
        Pixels px;
        for (int y = 0; y < img->height(); ++y)
            for (int x = 0; x < img->width(); ++x) {
                const QRgb p = img->pixel(x, y);
                if (isWhite(p)) continue;
                const int cx = x - kMarginPx, cy = y - kMarginPx;
                // Tested before the colours, so a stray pixel is counted as outside whatever it
                // looks like. Device column 9 gives cx = -1 and is outside, column 10 gives 0 and
                // is the cell's first.
                if (cx < 0 || cy < 0 || cx >= w || cy >= h) {
                    ++px.outside;
                    continue;
                }
                if (isRed(p)) {
                    ++px.red;
                    ++px.redColumns[cx];
                } else if (isHatchGrey(p)) {
                    ++px.grey;
                } else {
                    ++px.other;
                }
            }
        // The image belongs to the local device, so the caller gets a copy that outlives it.
        if (keep) *keep = img->copy();
        return px;
    }

    PictureSheet* sheet = nullptr;
};

// ---- cell drawing -----------------------------------------------------------------------------

TEST_F(SheetPicturesTest, ACellsOptionsAndRequestAreTheSheetsTypesettingSetUp) {
    PictureSheetCell* c = sheet->putMath(1, 1, "1.23456;", "1.23456;");
    const LayoutOptions& o = c->layoutOptions();
    EXPECT_EQ(o.levelCount, 1);
    EXPECT_EQ(o.pageWidth, 288);
    EXPECT_EQ(o.pageHeight, 7200);
    EXPECT_EQ(o.indentStep, 2);
    EXPECT_EQ(o.firstIndent, 0);
    EXPECT_EQ(o.contIndent, 18);
    EXPECT_EQ(o.lineGap, 4);
    EXPECT_EQ(c->request().size, 24);
    EXPECT_EQ(c->request().flags, 0);
    // MM_TWIPS agrees with the 1440 units per inch checked at the end of this test: a twip is
    // 1/1440 inch.
    EXPECT_EQ(c->request().mapMode, MM_TWIPS);
    EXPECT_EQ(c->request().textColor, RGB(0, 0, 255)) << "blue until a picture is made";

    // Displayed decimals: the cell's own, else the sheet's default (4), unset stays -1.
    struct Row {
        int cellDecimals, sheetDecimals, expected;
    };
    // Own value 2 wins over the sheet's 4; an own -1 falls back to the sheet's 4; with both at -1
    // the result stays -1.
    for (const Row& r : {Row{2, 4, 2}, Row{-1, 4, 4}, Row{-1, -1, -1}}) {
        CellOptions defaults = CellOptions::sheetDefaults();
        defaults.decimals = r.sheetDecimals;
        sheet->model().setDefaultOptions(defaults);
        CellOptions own;
        own.decimals = r.cellDecimals;
        // Options are cleared first, so the 2 decimals of the first round cannot carry over into
        // the rounds that leave them unset.
        c->resetOptions();
        c->applyOptions(own);
        // Dropping the picture makes update() typeset again with the new decimals and colour
        // instead of keeping the previous result.
        c->forgetRendering();
        ASSERT_TRUE(c->update(nullptr, RGB(1, 2, 3))) << r.cellDecimals;
        EXPECT_EQ(c->layoutOptions().floatDigits, r.expected) << r.cellDecimals << " " << r.sheetDecimals;
        EXPECT_EQ(c->request().textColor, RGB(1, 2, 3));
    }
    EXPECT_EQ(c->unitsPerInch(), 1440);
    EXPECT_GT(c->pictureWidth(), 0);
    EXPECT_GT(c->pictureHeight(), 0);
}

TEST_F(SheetPicturesTest, APictureWiderThanItsCellGetsRedEdgesWhereItOverflows) {
    const char* wide = "x^12+y^12+z^12+a^12+b^12+c^12;";
    PictureSheetCell* c = sheet->putMath(1, 1, wide, wide);
    struct Row {
        int alignment;
        bool left, right;
    };
    // Alignment 1 is left, 2 centred, 3 right. A centred picture spills over both sides, a
    // left-aligned one over the right side only, and a right-aligned one over the left side only.
    for (const Row& r : {Row{2, true, true}, Row{1, false, true}, Row{3, true, false}}) {
        CellOptions o;
        o.alignment = r.alignment;
        c->resetOptions();
        c->applyOptions(o);
        const int w = 40, h = 60;
        bool played = false;
        Pixels px = paint(1, 1, w, h, nullptr, &played);
        EXPECT_TRUE(played) << r.alignment;
        // An edge line runs the cell's full height; the picture covers only its top.
        EXPECT_EQ(px.redInColumn(0) >= h / 2, r.left) << "alignment " << r.alignment;
        // Column w - 1 = 39 is the last inside the cell. Half the height, 30 red pixels of 60, is
        // enough to tell an edge line from scattered red.
        EXPECT_EQ(px.redInColumn(w - 1) >= h / 2, r.right) << "alignment " << r.alignment;
        EXPECT_GT(px.other, 20) << r.alignment << ": the typeset value is drawn";
        EXPECT_EQ(px.grey, 0) << "an unchanged cell is not hatched";
    }
    // A picture that fits has no red edge and is centred.
    sheet->putMath(1, 2, "x;", "x;");
    Pixels fits = paint(1, 2, 200, 60);
    EXPECT_EQ(fits.red, 0);
    EXPECT_GT(fits.other, 0);
}

TEST_F(SheetPicturesTest, AChangedCellIsHatchedGreyAndWithoutAResultShowsNothingElse) {
    struct Row {
        const char* name;
        bool changed;
        const char* expression;
        bool grey, ink;
    };
    // The input text is "y^2;" in all four cases, so the two without an expression also show that
    // the text alone draws no ink.
    const Row rows[] = {
        {"changed, no result", true, nullptr, true, false},
        {"changed, with a result", true, "y^2;", true, true},
        {"unchanged, with a result", false, "y^2;", false, true},
        {"unchanged, no result", false, nullptr, false, false},
    };
    int column = 1;
    for (const Row& r : rows) {
        PictureSheetCell* c = sheet->putMath(2, column, "y^2;", r.expression);
        if (r.changed) c->setFlags(SheetCell::kChanged);
        bool played = true;
        Pixels px = paint(2, column, 80, 40, nullptr, &played);
        // The threshold keeps a few grey blends at the edges of glyphs from passing for a hatch.
        EXPECT_EQ(px.grey > 40, r.grey) << r.name;
        EXPECT_EQ(px.other > 0, r.ink) << r.name;
        // The drawing call reports whether a picture was played, not whether anything was painted:
        // a changed cell without a result is hatched and still answers false.
        EXPECT_EQ(played, r.ink) << r.name;
        EXPECT_EQ(px.red, 0) << r.name;
        EXPECT_EQ(px.outside, 0) << r.name;
        // Each case gets a column of its own, so the changed flag and picture of one cell cannot
        // affect the next.
        ++column;
    }
}

TEST_F(SheetPicturesTest, TwoPaintsTypesetTheCellOnceAndANewExpressionOrForgettingTypesetsAgain) {
    PictureSheetCell* c = sheet->putMath(3, 1, "a+b;", "a+b;");
    QImage first, second;
    paint(3, 1, 100, 40, &first);
    paint(3, 1, 100, 40, &second);
    EXPECT_EQ(c->typesetCount(), 1);
    EXPECT_TRUE(first == second) << "the replayed picture draws the same pixels";

    // The same expression made anew (another copy) keeps the picture.
    c->content()->setExpression(parse_text("a+b;"));
    paint(3, 1, 100, 40);
    EXPECT_EQ(c->typesetCount(), 1);

    c->content()->setExpression(parse_text("a-b;"));
    paint(3, 1, 100, 40);
    EXPECT_EQ(c->typesetCount(), 2);
    // Forgetting drops the picture but does not reset the counter, which goes on from 2 to 3
    // although the expression is the same.
    c->forgetRendering();
    paint(3, 1, 100, 40);
    EXPECT_EQ(c->typesetCount(), 3);

    // Without a view or a cell, nothing.
    VirtualDevice dev;
    ASSERT_TRUE(dev.setOutputSizePixel(Size(50, 50)));
    EXPECT_FALSE(drawCellPicture(*sheet, nullptr, dev, 3, 1, 0, 0, 50, 50));
    EXPECT_FALSE(drawCellPicture(*sheet, view.get(), dev, 9, 9, 0, 0, 50, 50));
    EXPECT_EQ(sheet->model().cell(9, 9), nullptr) << "owner drawing makes no cell";
}

TEST_F(SheetPicturesTest, FitGrowsTheRowAndTheColumnToThePicturePlusFive) {
    const char* tall = "(a/b)^(c/d)+x^12+y^12+z^12+w^12;";
    PictureSheetCell* c = sheet->putMath(4, 2, tall, tall);
    FakeControl control;
    // Both sizes start below the picture's, which the assertions on w and h confirm, so row and
    // column both have to grow.
    control.rows[4] = 10, control.columns[2] = 10;
    ASSERT_TRUE(refreshCellPicture(*sheet, view.get(), control.sizes(), 4, 2, true, true));
    int w = 0, h = 0;
    // Measured at 96 pixels per inch in both directions; the fitted sizes below are this result
    // plus 5.
    c->pixelSize(96, 96, w, h);
    ASSERT_GT(w, 10);
    ASSERT_GT(h, 10);
    EXPECT_EQ(control.rows[4], h + 5);
    EXPECT_EQ(control.columns[2], w + 5);
    // An assertion that stops the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(sheet->coloured.empty());
    EXPECT_EQ(sheet->coloured.back(), (sheetfakes::TestSheet::Position{4, 2}))
        << "the control colours the cell";

    // Nothing grows when the row and column are large enough; a larger one never shrinks.
    control.rows[4] = 500;
    // The answer tells whether something grew: the row is now far larger than needed and the
    // column already has w + 5 from the refresh above.
    EXPECT_FALSE(fitCellToPicture(*sheet, view.get(), control.sizes(), 4, 2));
    EXPECT_EQ(control.rows[4], 500);
    EXPECT_EQ(control.columns[2], w + 5);
    // No fit without a control, a view or an expression.
    EXPECT_FALSE(fitCellToPicture(*sheet, view.get(), SheetControlSizes{}, 4, 2));
    EXPECT_FALSE(fitCellToPicture(*sheet, nullptr, control.sizes(), 4, 2));
    sheet->putMath(5, 2, "q;", nullptr);
    EXPECT_FALSE(fitCellToPicture(*sheet, view.get(), control.sizes(), 5, 2));
    EXPECT_FALSE(refreshCellPicture(*sheet, view.get(), control.sizes(), 6, 6, true, true)) << "no cell";
}

TEST_F(SheetPicturesTest, APieceWithoutUnitsPerInchHasNoPixelSizeAndDrawsNothing) {
    PictureSheetCell* c = sheet->putMath(1, 3, "x;", "x;");
    // The cell is typeset first, so the piece completed below replaces a valid picture.
    ASSERT_TRUE(c->update(nullptr, 0));
    // The metafile is closed without any drawing in it; only the sizes given in the piece matter
    // here.
    HDC dc = CreateMetaFileA(nullptr);
    ASSERT_NE(dc, nullptr);
    MetafilePiece piece;
    piece.metafile = CloseMetaFile(dc);
    // Width and height are ordinary, so the zero units per inch alone must lead to the zero size;
    // converting to pixels by dividing by it would be impossible.
    piece.width = 1000, piece.height = 500, piece.unitsPerInch = 0;
    c->completePiece(piece);
    // Starting from -1 shows that pixelSize writes the zeros itself and does not just leave its
    // outputs alone.
    int w = -1, h = -1;
    c->pixelSize(96, 96, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    bool played = true;
    Pixels px = paint(1, 3, 60, 40, nullptr, &played);
    EXPECT_FALSE(played);
    // All four counts are zero or positive, so a sum of 0 means a completely white device, margins
    // included.
    EXPECT_EQ(px.red + px.grey + px.other + px.outside, 0);
    EXPECT_EQ(c->extentTwips(true), 0);
}

TEST_F(SheetPicturesTest, TheCellColourIsCharacterStyleTwentyOfParagraphStyleTwelveElseBlue) {
    EXPECT_EQ(sheetCellTextColour(nullptr), RGB(0, 0, 255));
    CharStyle& style = const_cast<CharStyle&>(doc->styleSet()->effectiveCharStyle(20, 12, -1));
    const bool defined = style.colourDefined != 0;
    // The expectation is taken from the document's own style, so the test holds whether or not
    // that style defines a colour.
    const std::uint32_t expected =
        defined ? RGB(style.color.red, style.color.green, style.color.blue) : RGB(0, 0, 255);
    EXPECT_EQ(sheetCellTextColour(doc), expected);
}

// ---- printing ---------------------------------------------------------------------------------

TEST_F(SheetPicturesTest, MeasuredForPrintASheetWithoutAControlIsItsHeadersAndMargins) {
    PrintRecordingView printer(doc);
    struct Row {
        bool border;
        int width, height;
    };
    // Without a border only the top and bottom margins remain, 140 high and 0 wide. The border
    // adds the headers, 400 wide and 360 high: 140 + 360 = 500.
    for (const Row& r : {Row{true, 400, 500}, Row{false, 0, 140}}) {
        sheet->model().setShowBorder(r.border);
        ExtentRecord out;
        measureSheetForPrint(*sheet, printer, SheetControlSizes{}, out);
        EXPECT_EQ(out.width, r.width) << r.border;
        EXPECT_EQ(out.height, r.height) << r.border;
        // The ascent equals the height, so the whole sheet stands on the text's baseline.
        EXPECT_EQ(out.ascent, r.height) << "baseline " << r.border;
        // The measured size is also stored in the sheet element itself, not only in the record.
        EXPECT_EQ(sheet->width, r.width);
        EXPECT_EQ(sheet->height, r.height);
        EXPECT_EQ(sheet->ascent, r.height);
    }
}

TEST_F(SheetPicturesTest, APrintedSheetDrawsHeadersFramesAndLinesOfTheUsedRange) {
    FakeControl control;   // every row 25 pixels (375 twips), every column 65 (975 twips)
    struct Row {
        const char* name;
        int rows, columns;
        bool border;
        int faces, frames;
        std::vector<std::string> labels;
    };
    // With a border the faces are the corner plus one per used row and column: 1 + 3 + 3 = 7 for 3
    // x 3. Frames are one per cell, 9. The labels come in the order of a walk row by row, each
    // header appearing with the first cell that needs it; the corner has none.
    const Row rows[] = {
        {"new sheet", 0, 0, true, 1, 0, {}},
        {"new sheet without border", 0, 0, false, 0, 0, {}},
        {"one cell", 1, 1, true, 3, 1, {"A", "1"}},
        {"3 x 3", 3, 3, true, 7, 9, {"A", "1", "B", "C", "2", "3"}},
        {"3 x 3 without border", 3, 3, false, 0, 9, {}},
    };
    for (const Row& r : rows) {
        PictureSheet s;
        // The cells have neither text nor expression, so the only texts recorded are header
        // labels.
        for (int i = 1; i <= r.rows; ++i)
            for (int j = 1; j <= r.columns; ++j) s.putMath(i, j, "", nullptr);
        if (r.rows > 0) s.model().extendUsedArea(r.rows, r.columns);
        s.model().setShowBorder(r.border);
        PrintRecordingView printer(doc);
        printer.drawn.clear();
        printSheetGrid(s, printer, control.sizes(), 100, 1000);
        EXPECT_EQ(static_cast<int>(printer.faces.size()), r.faces) << r.name;
        ASSERT_EQ(static_cast<int>(printer.frames.size()), r.frames) << r.name;
        std::vector<std::string> labels;
        for (const auto& d : printer.drawn) labels.push_back(d.text);
        EXPECT_EQ(labels, r.labels) << r.name;
        if (r.border && r.faces > 0) {
            EXPECT_EQ(printer.faces[0].x, 100) << r.name << ": the corner button";
            // The sheet is printed at y = 1000 and the top margin is 70.
            EXPECT_EQ(printer.faces[0].y, 1070) << r.name << ": below the top margin";
            EXPECT_EQ(printer.faces[0].width, 400);
            EXPECT_EQ(printer.faces[0].height, 360);
        }
        if (r.frames > 0) {
            const ElementRect& first = printer.frames[0];
            // With a border the first cell starts at 100 + 400 = 500 and 1070 + 360 = 1430,
            // without one at the corner's place, 100 and 1070.
            EXPECT_EQ(first.x, 100 + (r.border ? 400 : 0)) << r.name;
            EXPECT_EQ(first.y, 1070 + (r.border ? 360 : 0)) << r.name;
            EXPECT_EQ(first.width, 975) << r.name;
            EXPECT_EQ(first.height, 375) << r.name;
            const ElementRect& last = printer.frames.back();
            // Cells adjoin without gaps: in the bordered 3 x 3 sheet the last one starts at x =
            // 500 + 2 * 975 = 2450 and y = 1430 + 2 * 375 = 2180.
            EXPECT_EQ(last.x, first.x + (r.columns - 1) * 975) << r.name;
            EXPECT_EQ(last.y, first.y + (r.rows - 1) * 375) << r.name;
        }
    }
}

TEST_F(SheetPicturesTest, APrintFactorOverAPictureWithoutExtentIsOne) {
    PrintRecordingView printer(doc);
    // A non-null native context is what makes this view count as a printing one; without it the
    // factor is 1.
    printer.device = true;
    doc->setActiveView(&printer, 600, nullptr);
    PictureSheetCell* c = sheet->putMath(1, 1, "x;", "x;");
    ASSERT_TRUE(c->update(nullptr, 0));
    EXPECT_GE(sheetPrintFactor(*sheet, &printer, 1, true), 1.0);
    HDC dc = CreateMetaFileA(nullptr);
    MetafilePiece piece;
    piece.metafile = CloseMetaFile(dc);
    // With a zero extent there is nothing to form a ratio with, so the factor has to fall back to
    // 1, for either value of the last argument.
    piece.width = 0, piece.height = 0, piece.unitsPerInch = 1440;
    c->completePiece(piece);
    EXPECT_EQ(sheetPrintFactor(*sheet, &printer, 1, true), 1.0);
    EXPECT_EQ(sheetPrintFactor(*sheet, &printer, 1, false), 1.0);
    // A view that does not print answers 1 whatever the cells.
    printer.device = false;
    EXPECT_EQ(sheetPrintFactor(*sheet, &printer, 1, true), 1.0);
    // The printer is local to the test, so the fixture's view is made active again before it goes
    // away.
    doc->setActiveView(view.get(), 600, nullptr);
}

// The printed cell's math: its line starts the inset below the cell's top and, by the
// alignment, the inset from the left, centred or the inset from the right; the cell's math
// belongs to the sheet again afterwards.
TEST_F(SheetPicturesTest, APrintedCellDrawsItsTypesetLinesByItsAlignment) {
    FakeControl control;   // 975 x 375 twips
    PictureSheetCell* c = sheet->putMath(1, 1, "x;", "x;");
    sheet->model().extendUsedArea(1, 1);
    PrintRecordingView printer(doc);
    doc->setActiveView(&printer, 600, nullptr);
    // These receive the widest line and the total height of the cell's math; the expected
    // positions below are computed from the width.
    int widest = 0, total = 0;
    ASSERT_TRUE(cellMathMetrics(*sheet, printer, 1, 1, widest, total));
    ASSERT_GT(widest, 0);
    EXPECT_GT(total, 1);
    const int cellX = 400, cellY = 70 + 360;   // below the top margin, right of and below the headers
    struct Row {
        int alignment, x;
    };
    // The cell spans x = 400 to 1375 and the inset is 25: left-aligned math starts at 425,
    // right-aligned at 1350 - widest, and centred math has half the spare width on either side.
    for (const Row& r :
         {Row{1, cellX + 25}, Row{2, cellX + (975 - widest) / 2}, Row{3, cellX + 975 - widest - 25}}) {
        CellOptions o;
        o.alignment = r.alignment;
        c->resetOptions();
        c->applyOptions(o);
        // Without clearing, the texts of the previous alignment would be compared with this one's
        // x.
        printer.drawn.clear();
        printSheetGrid(*sheet, printer, control.sizes(), 0, 0);
        std::vector<std::string> math;
        // The header labels "A" and "1" are recorded too, so only the cell's own text is looked
        // at.
        for (const auto& d : printer.drawn)
            if (d.text == "x") {
                EXPECT_EQ(d.x, r.x) << "alignment " << r.alignment;
                EXPECT_EQ(d.y, cellY + 25) << "alignment " << r.alignment;
                math.push_back(d.text);
            }
        EXPECT_EQ(math.size(), 1u) << "alignment " << r.alignment;
        EXPECT_EQ(c->content()->parent(), sheet);
    }
    doc->setActiveView(view.get(), 600, nullptr);
}

// The picture is played at its pixel size under the view's zoom.
TEST_F(SheetPicturesTest, ThePictureFollowsTheViewsZoom) {
    sheet->putMath(1, 1, "a+b+c;", "a+b+c;");
    // Width in pixels from the leftmost to the rightmost ink. The cell is 300 wide so that the
    // doubled picture should still fit; an overflowing one would be clipped and its red edges
    // counted as ink.
    auto inkWidth = [&] {
        QImage image;
        paint(1, 1, 300, 120, &image);
        int left = -1, right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!isWhite(image.pixel(x, y))) {
                    if (left < 0 || x < left) left = x;
                    right = std::max(right, x);
                }
        // Both ends are inclusive, hence the +1; a blank image answers 0.
        return left < 0 ? 0 : right - left + 1;
    };
    const int plain = inkWidth();
    ASSERT_GT(plain, 10);
    ASSERT_TRUE(view->setZoom(2, 1));
    const int doubled = inkWidth();
    EXPECT_NEAR(doubled, 2 * plain, 4);
    // The zoom is absolute, not applied on top of the previous 2:1, so the result is half of the
    // plain width. The tolerance allows for rounding to whole pixels.
    ASSERT_TRUE(view->setZoom(1, 2));
    EXPECT_NEAR(inkWidth(), plain / 2, 3);
}

}   // namespace

/*
 * Turns the math in a sheet cell into a metafile picture and plays that picture when the grid
 * paints the cell. Data runs from the content's expression through update() and typeset() to the
 * exporter, which hands the metafile back through takePiece() to completePiece(); draw() then only
 * scales and plays what is stored. A stored copy of the expression decides whether typesetting is
 * needed at all. The free functions connect this to the sheet: they look the cell up, choose the
 * colour, grow rows and columns to the picture and measure the math on a view.
 */
#include "document/elements/sheet/PictureSheetCell.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/DocumentView.h"
#include "platform/gdi/gdi.h"
#include "platform/gui/OutputDevice.h"
#include "platform/gui/Picture.h"
#include "tovu/dag.h"

namespace {

// a * b / c rounded to the nearest integer; 0 for c of 0.
int mulDiv(long long a, long long b, long long c) {
    if (c == 0) return 0;
    long long p = a * b;
    long long half = (c < 0 ? -c : c) / 2;
    // Half the divisor is added away from zero because integer division truncates. 100 * 96 / 1440
    // gives (9600 + 720) / 1440 = 7 for an exact 6.67, and -100 gives -7.
    long long q = ((p < 0) != (c < 0)) ? (p - half) / c : (p + half) / c;
    return static_cast<int>(q);
}

// Truncates, unlike mulDiv(): 7 at 3/2 gives 10. A denominator of zero or less leaves the number
// unscaled.
int scaleBy(int n, int numerator, int denominator) {
    return denominator > 0 ? static_cast<int>(std::int64_t(n) * numerator / denominator) : n;
}

// Added to the picture's size before the zoom. At 1:1 a fitted row has kMargin = 3 pixels above
// the picture and 2 below it.
constexpr int kFitMargin = 5;
constexpr int kCellTextCharStyle = 20;
constexpr int kCellTextParaStyle = 12;
constexpr int kCellMathWidth = 288;   // points

}   // namespace

LayoutOptions PictureSheetCell::baseLayoutOptions() {
    return sheet_cell_layout_options();
}

MetafileRequest PictureSheetCell::baseRequest() {
    MetafileRequest r;
    r.size = 24;
    r.flags = 0;
    r.mapMode = MM_TWIPS;
    r.textColor = RGB(0, 0, 255);
    return r;
}

PictureSheetCell::PictureSheetCell(SheetRegion* sheet)
    : SheetCell(sheet), layout_(baseLayoutOptions()), request_(baseRequest()) {}

// Members not listed take their initial values, so the copy has no picture, no stored expression
// and a count of 0. Its first update() with content therefore typesets.
PictureSheetCell::PictureSheetCell(const PictureSheetCell& other)
    : SheetCell(other), layout_(baseLayoutOptions()), request_(baseRequest()) {}

// Defined here because the header only declares Picture, and the unique_ptr needs the complete
// type to delete it.
PictureSheetCell::~PictureSheetCell() = default;

// Drops the stored expression but not the picture, so the old picture can still be drawn until
// update() replaces it.
void PictureSheetCell::forgetRendering() {
    pictureExpression_.assign(nullptr);
    hasPictureExpression_ = false;
}

// The exporter knows only a plain function and a user pointer; typeset() passes the cell as that
// pointer, which is what makes the cast valid.
int PictureSheetCell::takePiece(void* user, const MetafilePiece* piece) {
    return piece ? static_cast<PictureSheetCell*>(user)->completePiece(*piece) : 0;
}

// Takes over both metafile handles of the piece and deletes them, so the exporter's side must not
// use them after the call.
int PictureSheetCell::completePiece(const MetafilePiece& p) {
    const MetafilePiece* piece = &p;
    PictureSheetCell* self = this;
    if (piece->enhMetafile) delete_metafile(piece->enhMetafile);
    // No picture is stored on this path. As update() has reset picture_ beforehand, typeset() then
    // reports failure.
    if (!piece->metafile) return 0;
    // The call with a null buffer returns the size in bytes and the second one copies them. The
    // copy has to be finished before the handle is deleted.
    std::vector<std::uint8_t> bits(GetMetaFileBitsEx(piece->metafile, 0, nullptr));
    if (!bits.empty()) GetMetaFileBitsEx(piece->metafile, static_cast<UINT>(bits.size()), bits.data());
    delete_metafile(piece->metafile);
    auto picture = std::make_unique<Picture>();
    picture->setWindowsMetafile(std::move(bits));
    self->unitsPerInch_ = piece->unitsPerInch;
    self->pictureWidth_ = piece->width;
    self->pictureHeight_ = piece->height;
    // The picture's logical unit is 1/units-per-inch inch; a piece that names none counts in
    // twips for the playback (its pixel size is 0 all the same, so it is never played).
    const int perInch = piece->unitsPerInch > 0 ? piece->unitsPerInch : kDefaultUnitsPerInch;
    picture->setPrefSize(Size(piece->width, piece->height));
    picture->setPrefMapMode(MapMode(MapUnit::Inch, Point(), Fraction(1, perInch), Fraction(1, perInch)));
    // A run that delivers several pieces keeps the last one, while the counter rises for each
    // piece with a metafile.
    self->picture_ = std::move(picture);
    ++self->typesetCount_;
    return 0;
}

// Success is read from picture_, so the caller must have reset it, or an earlier picture would
// pass for a new one.
bool PictureSheetCell::typeset(const DagWord* expression, const GdiMeasureDC* measure) {
    request_.measureDC = measure;
    export_expression_metafile(expression, &layout_, &request_, &PictureSheetCell::takePiece, this);
    // The measuring context belongs to the caller. Clearing the pointer keeps the request from
    // holding it beyond this call.
    request_.measureDC = nullptr;
    return picture_ != nullptr;
}

// Only the expression decides whether to typeset. A new colour or number of decimals alone returns
// false, so forgetRendering() has to come first for such a change to show.
bool PictureSheetCell::update(const GdiMeasureDC* measure, std::uint32_t colour) {
    NamedMathElement* math = content();
    if (!math) return false;
    const DagWord* expression = math->expression();
    if (!expression) expression = mathEmptyPlaceholder(math);
    // The picture's expression is a copy, compared by content: the element's own copy may be
    // freed and another one made at the same address.
    if (hasPictureExpression_ && pictureExpression_.expression() &&
        dag_equal(expression, pictureExpression_.expression()))
        return false;
    picture_.reset();
    unitsPerInch_ = pictureWidth_ = pictureHeight_ = 0;
    // Keeps the three colour bytes and drops the top one: 0xFF0000FF becomes 0x0000FF.
    request_.textColor = colour & 0xFFFFFF;
    int decimals = options().decimals;
    // A negative value means unset, so the sheet's default steps in: -1 in the cell and 4 in the
    // sheet give 4. If both are unset, -1 goes to the layout.
    if (decimals < 0 && sheet()) decimals = sheet()->model().defaultOptions().decimals;
    layout_.floatDigits = decimals < 0 ? -1 : decimals;
    if (!typeset(expression, measure)) typeset(mathFailurePlaceholder(math), measure);
    // Stores the expression that was asked for, even when the failure placeholder was typeset in
    // its place. Otherwise an expression that fails would be typeset again at each paint.
    pictureExpression_.assign(expression);
    hasPictureExpression_ = true;
    return picture_ != nullptr;
}

void PictureSheetCell::pixelSize(int dpiX, int dpiY, int& width, int& height) const {
    width = height = 0;
    if (!picture_ || unitsPerInch_ <= 0) return;
    // At 1440 units per inch, a width of 2880 is two inches, or 192 pixels at 96 dots per inch.
    width = mulDiv(pictureWidth_, dpiX, unitsPerInch_);
    height = mulDiv(pictureHeight_, dpiY, unitsPerInch_);
}

int PictureSheetCell::extentTwips(bool rows) const {
    if (!picture_ || unitsPerInch_ <= 0) return 0;
    return mulDiv(rows ? pictureHeight_ : pictureWidth_, kDefaultUnitsPerInch, unitsPerInch_);
}

// Diagonal lines both ways, 8 pixels apart, clipped to the rectangle; the gaps stay as they
// are (a transparent hatch).
void PictureSheetCell::hatch(OutputDevice& device, int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) return;
    constexpr int kStep = 8;
    device.push();
    // The rectangle includes its right and bottom pixels, hence the -1. The lines below run past
    // the cell and rely on this clip; pop() restores the clip and the pen.
    device.intersectClipRegion(Rectangle(left, top, left + width - 1, top + height - 1));
    device.setPen(Pen(Color::fromRGB8(kHatchGrey, kHatchGrey, kHatchGrey), 0, PEN_SOLID));
    // The rising lines reach the far corner only when d equals width plus height. For 16 x 8
    // pixels d takes the values 0, 8, 16 and 24.
    const int span = width + height;
    for (int d = 0; d <= span; d += kStep) {
        // rising: from the left edge at top + d up to the right
        device.drawLine(Point(left, top + d), Point(left + d, top));
        // falling: from the left edge at top + height - 1 - d down to the right
        device.drawLine(Point(left, top + height - 1 - d), Point(left + d, top + height - 1));
    }
    device.pop();
}

bool PictureSheetCell::draw(OutputDevice& device, int zoomNumerator, int zoomDenominator, int left, int top,
                            int width, int height) {
    NamedMathElement* math = content();
    if (!math) return false;
    // Hatched before the returns below, so a changed cell is marked even without a picture, and
    // the picture is played over the lines.
    if (testFlags(kChanged)) hatch(device, left, top, width, height);
    // Math without an expression may have a placeholder picture from update(); testing the
    // expression keeps that one off the screen.
    if (!math->expression() || !picture_) return false;
    int w = 0, h = 0;
    pixelSize(device.getDPIX(), device.getDPIY(), w, h);
    w = scaleBy(w, zoomNumerator, zoomDenominator);
    h = scaleBy(h, zoomNumerator, zoomDenominator);
    // A tiny picture can be truncated to 0 pixels by the zoom.
    if (w <= 0 || h <= 0) return false;

    const int y = top + kMargin;
    const int alignment = sheet() ? sheet()->model().effectiveOptions(*this).alignment : 2;
    // Centring a picture wider than the cell starts it left of the edge: width 100 and w 120 give
    // left - 10, and both side edges are then marked red.
    const int x = alignment == 1   ? left + kMargin
                  : alignment == 3 ? left + width - w - kMargin
                                   : left + (width - w) / 2;
    const int right = left + width - 1, bottom = top + height - 1;
    device.push();
    device.setPen(Pen(Color::fromRGB8(255, 0, 0), 1, PEN_SOLID));
    if (y + h > top + height) device.drawLine(Point(left, bottom), Point(right, bottom));
    if (x < left) device.drawLine(Point(left, top), Point(left, bottom));
    if (x + w > left + width) device.drawLine(Point(right, top), Point(right, bottom));
    if (y < top) device.drawLine(Point(left, top), Point(right, top));
    device.pop();

    device.drawMetafile(Rectangle(x, y, x + w - 1, y + h - 1), *picture_);
    return true;
}

// ---- the sheet's side -------------------------------------------------------------------------

std::uint32_t sheetCellTextColour(Document* document) {
    // A missing document, a missing style set or a style without a colour all end at the blue
    // below.
    if (document && document->styleSet()) {
        const CharStyle& style =
            document->styleSet()->effectiveCharStyle(kCellTextCharStyle, kCellTextParaStyle, -1);
        if (style.colourDefined) return RGB(style.color.red, style.color.green, style.color.blue);
    }
    return RGB(0, 0, 255);
}

namespace {

PictureSheetCell* pictureCell(SheetRegion& sheet, int row, int column) {
    // The cast gives null both for a position without a cell and for a cell of another class, so
    // callers need one test only.
    return dynamic_cast<PictureSheetCell*>(sheet.model().cell(row, column));
}

Document* documentOf(DocumentView* view) {
    return view ? view->document() : nullptr;
}

}   // namespace

bool drawCellPicture(SheetRegion& sheet, DocumentView* view, OutputDevice& device, int row, int column,
                     int left, int top, int width, int height) {
    PictureSheetCell* cell = pictureCell(sheet, row, column);
    if (!cell || !view) return false;
    // A cell painted before its first refresh (a sheet just read) gets its picture now; once
    // made, painting only plays it.
    cell->update(nullptr, sheetCellTextColour(documentOf(view)));
    return cell->draw(device, view->zoomNumerator(), view->zoomDenominator(), left, top, width, height);
}

bool fitCellToPicture(SheetRegion& sheet, DocumentView* view, const SheetControlSizes& control, int row,
                      int column) {
    PictureSheetCell* cell = pictureCell(sheet, row, column);
    if (!cell || !view || !control.present()) return false;
    NamedMathElement* math = cell->content();
    // An empty cell's placeholder picture does not enlarge its row or column.
    if (!math || !math->expression()) return false;
    int w = 0, h = 0;
    cell->pixelSize(control.dotsPerInch, control.dotsPerInch, w, h);
    // The margin is zoomed along with the picture: a height of 20 at 3/2 needs 25 * 3 / 2 = 37
    // pixels.
    const int needHeight = scaleBy(h + kFitMargin, view->zoomNumerator(), view->zoomDenominator());
    const int needWidth = scaleBy(w + kFitMargin, view->zoomNumerator(), view->zoomDenominator());
    bool grew = false;
    // Sizes only grow here, never shrink. The setter is tested separately because present() checks
    // the two getters alone.
    if (control.rowHeight(row) < needHeight && control.setRowHeight) {
        control.setRowHeight(row, needHeight);
        grew = true;
    }
    if (control.columnWidth(column) < needWidth && control.setColumnWidth) {
        control.setColumnWidth(column, needWidth);
        grew = true;
    }
    return grew;
}

bool refreshCellPicture(SheetRegion& sheet, DocumentView* view, const SheetControlSizes& control, int row,
                        int column, bool retypeset, bool fit) {
    PictureSheetCell* cell = pictureCell(sheet, row, column);
    if (!cell) return false;
    if (retypeset || fit) {
        const std::uint32_t colour = sheetCellTextColour(documentOf(view));
        // Has to come before update(), which would otherwise find the same expression and keep the
        // old picture.
        if (retypeset) cell->forgetRendering();
        // Fitting depends on a new picture, so asking for `fit` with an unchanged expression
        // leaves the sizes alone.
        if (cell->update(nullptr, colour) && fit) fitCellToPicture(sheet, view, control, row, column);
    }
    sheet.grid().setCellColour(row, column, sheet.model().effectiveOptions(*cell));
    return true;
}

CellMathPlacement::CellMathPlacement(SheetRegion& sheet, NamedMathElement* math)
    : math_(math), previous_(math ? math->parent() : nullptr) {
    // The old parent was read in the initialiser list, before this line replaces it. Null math is
    // allowed and makes both ends do nothing.
    if (math_) math_->setParent(sheet.parent());
}

CellMathPlacement::~CellMathPlacement() {
    if (math_) math_->setParent(previous_);
}

bool cellMathMetrics(SheetRegion& sheet, DocumentView& view, int row, int column, int& widest,
                     int& totalHeight) {
    widest = totalHeight = 0;
    SheetCell* cell = sheet.model().cell(row, column);
    NamedMathElement* math = cell ? cell->content() : nullptr;
    if (!math || !math->expression()) return false;
    // Stays in force until the function returns, so measuring and reading the line extents both
    // happen under the sheet's parent.
    CellMathPlacement placed(sheet, math);
    // The cell's width bounds this layout only; the next one is the cell's own again.
    math->mathLayout().setLayoutWidth(view.geometry().scaledFromScreen(kCellMathWidth));
    // Raised for this one measure() call and lowered right after it.
    math->flags |= ELEMENT_NEEDS_LAYOUT;
    ExtentRecord extent;
    bool flows = false, lineBreak = false;
    math->measure(extent, flows, lineBreak);
    math->flags &= ~ELEMENT_NEEDS_LAYOUT;
    math->mathLayout().clearLayoutWidth();
    for (int n = 0, count = math->mathLayout().lineCount(); n < count; ++n) {
        const ExtentRecord line = math->mathLayout().lineExtent(n);
        widest = std::max(widest, line.width);
        // Each line adds one unit of spacing, the last one included: three lines of height 10
        // total 33.
        totalHeight += line.height + 1;
    }
    return true;
}

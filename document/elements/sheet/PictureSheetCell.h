#pragma once
// PictureSheetCell: the cell of a spreadsheet as the grid shows it.  Besides its content (a named
// math element, SheetCell) it keeps the content's value typeset once as a Windows metafile
// through the metafile export of the typesetter, and plays that picture back whenever the grid
// paints the cell.  The picture is made again only when the content's expression changed or the
// cell was told to forget it (forgetRendering), so painting costs one playback.
//
// Picture fields: a copy of the expression the picture was made from (none: the next update
// typesets), the picture (the metafile's bytes as a GUI-layer Picture), its resolution (logical
// units per inch: 1440 in twips) and its width and height in those units.
//
// Typesetting: layout options of preset 4 with one level, a page of 288 x 7200 points, indent
// step 2, first indent 0, continuation indent 18, line gap 4, and the displayed decimals of the
// cell (else the sheet's default; unset stays -1); a request of 24 bytes, flags 0, map mode 6
// (MM_TWIPS), the measuring context and the text colour.  An expression that gives no picture is
// replaced by the layout-failure placeholder.
//
// Drawing into a cell rectangle (owner drawing; sizes in the device's pixels):
//   - a changed cell (SheetCell::kChanged) is hatched diagonally crosswise in grey 200,200,200,
//     the gaps left as they are;
//   - without an expression or a picture nothing more;
//   - the picture's pixel size times the view's zoom; it starts 3 pixels below the top and,
//     by the effective alignment, 3 pixels from the left (1), 3 from the right (3) or centred;
//   - where the picture overflows the rectangle, that edge is drawn in red 255,0,0 (bottom and
//     right one pixel inside);
//   - the picture is played into the rectangle of its zoomed pixel size at the start.
// A picture of 0 units per inch has pixel size 0 and draws nothing.
//
// The functions after the class are the sheet's side of the pictures: owner drawing of one
// cell, fitting a row and a column to a picture, refreshing a cell and the metrics of a cell's
// math on a view.  They take what the grid control answers (sizes, the setters) as a
// SheetControlSizes, so that the model needs no control.

#include <cstdint>
#include <functional>
#include <memory>

#include "document/elements/math/KAlgeb.h"
#include "document/elements/sheet/SheetCell.h"
#include "platform/gdi/measure.h"
#include "typeset/devices/gdi_device.h"
#include "typeset/typeset.h"

class Document;
class Element;
class NamedMathElement;
class DocumentView;
class OutputDevice;
class Picture;
class SheetRegion;

class PictureSheetCell : public SheetCell {
public:
    static constexpr int kDefaultUnitsPerInch = 1440;
    static constexpr int kMargin = 3;   // the picture's distance from the cell's top and side
    static constexpr std::uint8_t kHatchGrey = 200;

    explicit PictureSheetCell(SheetRegion* sheet);
    // The base cell's copy with no picture.
    PictureSheetCell(const PictureSheetCell& other);
    ~PictureSheetCell() override;
    SheetCell* clone() const override { return new PictureSheetCell(*this); }
    // The next update typesets again.
    void forgetRendering() override;

    // The layout options and the request every cell starts from.
    static LayoutOptions baseLayoutOptions();
    static MetafileRequest baseRequest();
    const LayoutOptions& layoutOptions() const { return layout_; }
    const MetafileRequest& request() const { return request_; }

    // Typesets the content's expression (the empty-math placeholder when it has none) when it
    // differs from the picture's, with the measuring context (null: 96 dots per inch) and the
    // text colour (0x00BBGGRR).  True when a new picture was made.  Nothing without content.
    bool update(const GdiMeasureDC* measure, std::uint32_t colour);

    bool hasPicture() const { return picture_ != nullptr; }
    int unitsPerInch() const { return unitsPerInch_; }
    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }
    // The picture's size at the device's dots per inch (rounded); 0 x 0 without a picture or
    // with 0 units per inch.
    void pixelSize(int dpiX, int dpiY, int& width, int& height) const;
    // The picture's extent (height when `rows`, else width) in twips; 0 without a picture.
    int extentTwips(bool rows) const;
    // The typesetter's completion: the piece's metafile becomes the picture (the previous one
    // goes), with its resolution, width and height.  Answers 0 (go on).
    int completePiece(const MetafilePiece& piece);
    // How many pictures the cell has made (each one a typesetting run).
    int typesetCount() const { return typesetCount_; }

    // Owner drawing into the rectangle (device pixels) under the zoom ratio; true when the
    // picture was played.
    bool draw(OutputDevice& device, int zoomNumerator, int zoomDenominator, int left, int top, int width,
              int height);

private:
    static int takePiece(void* user, const MetafilePiece* piece);
    static void hatch(OutputDevice& device, int left, int top, int width, int height);
    bool typeset(const DagWord* expression, const GdiMeasureDC* measure);

    KAlgeb pictureExpression_;
    bool hasPictureExpression_ = false;
    std::unique_ptr<Picture> picture_;
    int unitsPerInch_ = 0;
    int pictureHeight_ = 0;
    int pictureWidth_ = 0;
    LayoutOptions layout_;
    MetafileRequest request_;
    int typesetCount_ = 0;
};

// What the grid control answers and does for the sheet's pictures: sizes in the grid's pixels
// and the setters of a row's height and a column's width.  Null members: no control.
struct SheetControlSizes {
    std::function<int(int row)> rowHeight;
    std::function<int(int column)> columnWidth;
    std::function<void(int row, int height)> setRowHeight;
    std::function<void(int column, int width)> setColumnWidth;
    int dotsPerInch = 96;   // the grid's resolution
    bool present() const { return rowHeight && columnWidth; }
};

// The colour of the cells' typeset values: the colour of character style 20 in paragraph style
// 12 of the document's style set when that style defines one, else blue.
std::uint32_t sheetCellTextColour(Document* document);

// Owner drawing of the cell at (row, column) into the rectangle of the grid's device: the
// cell is looked up (not made); with a cell and a view its picture is made when it has none
// for the present expression, then drawn.  True when a picture was played.
bool drawCellPicture(SheetRegion& sheet, DocumentView* view, OutputDevice& device, int row, int column,
                     int left, int top, int width, int height);

// Grows the row and the column to the cell's picture plus 5 pixels each way, under the view's
// zoom.  Needs a cell with an expression, a view and the control's sizes; true when a size grew.
bool fitCellToPicture(SheetRegion& sheet, DocumentView* view, const SheetControlSizes& control, int row,
                      int column);

// Refreshes the cell's picture: with `retypeset` it forgets the old one; with `retypeset` or
// `fit` it updates it in the cell colour, and fits the row and the column when a new picture
// was made and `fit` is asked.  The control's colour of the cell follows (setCellColour).
// The caller invalidates the cell's rectangle.  False without a cell.
bool refreshCellPicture(SheetRegion& sheet, DocumentView* view, const SheetControlSizes& control, int row,
                        int column, bool retypeset, bool fit);

// While it lives, a cell's math is laid out and drawn as a child of the sheet's paragraph (its
// style and the document's view reach it there); its parent before (the sheet) is its parent
// again afterwards.
class CellMathPlacement {
public:
    CellMathPlacement(SheetRegion& sheet, NamedMathElement* math);
    ~CellMathPlacement();
    CellMathPlacement(const CellMathPlacement&) = delete;
    CellMathPlacement& operator=(const CellMathPlacement&) = delete;

private:
    NamedMathElement* math_;
    Element* previous_;
};

// The widest typeset line and the total height (each line's height + 1) of the cell's math,
// laid out on the view with the math width 288 points (in the view's units under its second
// scale).  False (0, 0) without a cell, content or expression.
bool cellMathMetrics(SheetRegion& sheet, DocumentView& view, int row, int column, int& widest,
                     int& totalHeight);

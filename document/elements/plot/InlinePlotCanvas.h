#pragma once
// InlinePlotCanvas: the recorded plot an inline plot element holds, with the device it replays
// onto.  AbstractPlot records the renderer's output and replays it; the canvas supplies the
// device primitives: onto a picture (target set: the element's image or a frame's picture) or,
// without one, straight onto the view of the paint in hand at the drawing area's origin.  It
// keeps the pen (drawn only when it changes) and the plot's fonts, both at the scale of the
// device in hand.
//
// Fonts: each plot font a character style of the document's style set (made once, from the
// event loop after the element first met its document: never inside layout or paint) with the
// face, bold and italic the plot font maps to, its size held to 1 .. 4096 points and the
// automatic text colour; the styles of the plot's fonts in order, then those of the default text
// font (helvetica, 8 points) and the title font (times, 14 points).  -1 where the set's defaults
// are the font.  Until they are made the fonts are the mapped faces alone; when the styles give
// other fonts the owner is told (Owner::fontsChanged) and builds its frames again.
//
// The canvas keeps the last hidden-surface sweep of its plot (sweepMemo, plot/sweep_memo.h): a
// build of a single-frame 3-D plot whose sweep input is unchanged (a display option the
// surface's pieces do not depend on) replays it.
//
// The canvas reaches its owner through Owner alone: the window its fields show in, the document
// whose style set holds the fonts, the picture's background.  The owner drives the canvas through
// its public side: the device of each replay (drawOnto, drawOnView), the scale, the pen.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/plot/AbstractPlot.h"
#include "document/tree/DocumentView.h"
#include "platform/gl3d/FontMapping.h"
#include "platform/gui/base/geometry.h"
#include "plot/sweep_memo.h"

class ElementDocument;
class ElementWindow;
class OutputDevice;
class StyleSet;
class Timer;
struct ElementPoint;
struct ElementRect;

class InlinePlotCanvas : public AbstractPlot {
public:
    static constexpr int kMinPoints = 1;
    static constexpr int kMaxPoints = 4096;

    // What the canvas asks of the element it draws for.
    class Owner {
    public:
        // The worksheet window whose bars show the angles, the located point and the status; null
        // without one.
        virtual ElementWindow* plotWindow() = 0;
        // The document whose style set holds the plot's font styles; null without one.
        virtual ElementDocument* plotDocument() = 0;
        // The background colour 0xRRGGBB of the picture drawn into (contrast colours avoid it).
        virtual std::uint32_t pictureBackground() const = 0;
        // The font styles gave other fonts than the mapped faces the texts were measured in.
        virtual void fontsChanged() = 0;

    protected:
        ~Owner() = default;
    };

    explicit InlinePlotCanvas(Owner& owner);
    ~InlinePlotCanvas() override;

    // The pen and colour as a record keeps them, with the drawing-suppressed flag.
    struct StoredPen {
        bool suppressed = false;
        std::uint8_t colour[3] = {0, 0, 0};   // the last style word's colour
        std::uint8_t pen[3] = {0, 0, 0};      // the colour the pen really uses
        int style = 1;
        int width = 0;
    };
    StoredPen storedPen() const;
    // The pen, colour and drawing-suppressed flag of another canvas (a copied element).
    void copyPenFrom(const InlinePlotCanvas& other);
    // The pen set for black, thin, unfilled lines (the colour kept as the last style word's).
    void resetDrawColour() { setDrawColor(0, 0, false, false); }

    // ---- the device of each replay ----
    // Replays go onto the picture (null: onto the view of the paint in hand); the pen is set
    // again on it.
    void drawOnto(OutputDevice* picture);
    OutputDevice* picture() const { return target_; }
    // The view of the paint in hand, its kind and the drawing area's place on it; leaveView:
    // none.
    void drawOnView(DocumentView* view, int viewKind, int originX, int originY);
    void leaveView() { view_ = nullptr; }
    // The drawing area on the view.
    ElementRect viewArea() const;
    // Pixels of the device in hand per unit of the plot's stored size.
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    // Nothing reaches the view while suppressed (pictures are drawn all the same).
    bool suppressed() const { return suppressed_; }
    void setSuppressed(bool on) { suppressed_ = on; }
    // The lines in the colour, one pixel wide, clipped to the drawing area, onto the picture.
    void drawLinesOnto(OutputDevice& picture, const std::vector<RecordedLine>& lines, std::uint32_t colour);

    // The last hidden-surface sweep of the plot's single 3-D frame (see above).
    SweepMemo& sweepMemo() { return sweepMemo_; }
    const SweepMemo& sweepMemo() const { return sweepMemo_; }

    // Makes the font styles (see above); the owner is told when the fonts changed.
    void makeFontStyles();
    const std::vector<std::int16_t>& plotFontStyles() const { return fontStyles_; }
    const std::vector<gl3d::FontDescription>& plotFonts() const { return plotFonts_; }
    // The font and style texts are drawn and measured in now.
    const gl3d::FontDescription& textFont() const { return textFont_; }
    int textStyle() const { return textStyle_; }

    // The located point of a 2-D plot in the plot's coordinates, as "[x, y]" with four
    // significant digits, for a pixel of the drawing area; shown in the coordinate field and,
    // with `copy`, put on the clipboard; "Locate: cannot invert axes scaling." when the plot's
    // view range overflows the number range (no coordinates to give back).  False (nothing
    // shown) without a plot or area.
    bool locatePoint(int px, int py, bool copy);
    const std::string& locatorText() const { return locatorText_; }

    // Brings both orientation angles into -180..180 (a non-finite angle becomes 45) and shows
    // them, rounded, in the angle fields.
    void showOrientation() override;
    void showStatus(const char* text) override;

protected:
    void setupPlotFonts() override;
    void selectTextFont(int font) override;
    void selectTitleFont(int font) override;
    bool vectorSymbols() const override {
        return viewKind_ == DocumentView::VIEW_PRINT || viewKind_ == DocumentView::VIEW_HOLDER;
    }
    void setDrawColor(std::uint32_t style, int width, bool fill, bool contrast) override;
    void deviceLine(gl3d::PixelPoint a, gl3d::PixelPoint b) override;
    void devicePolyline(const std::vector<gl3d::PixelPoint>& points) override;
    void devicePolygon(const std::vector<gl3d::PixelPoint>& points) override;
    void devicePixel(gl3d::PixelPoint p, std::uint32_t rgb) override;
    void deviceTextPart(gl3d::PixelPoint p, const char* text, std::size_t start, std::size_t count) override;
    double deviceTextWidth(const char* text, std::size_t start, std::size_t count) override;
    double deviceTextHeight() override;

private:
    StyleSet* styleSet();
    std::int16_t fontStyleAt(std::size_t index) const;
    // A pixel of the drawing area on the view, and the colour the pen uses.
    ElementPoint viewPoint(gl3d::PixelPoint p) const;
    std::vector<ElementPoint> viewPoints(const std::vector<gl3d::PixelPoint>& points) const;
    std::uint32_t penRgb() const;

    Owner& owner_;
    int viewKind_ = DocumentView::VIEW_WORKSHEET;
    DocumentView* view_ = nullptr;      // the view of the paint in hand
    OutputDevice* target_ = nullptr;    // the picture drawn into, or null: the view
    int originX_ = 0, originY_ = 0;     // the drawing area's place on the view
    // Pixels of the device in hand per unit of the plot's stored size (the view's units per point
    // and zoom): a picture's fonts and every pen width grow and shrink with it, so that the plot
    // keeps its look at every zoom and on paper.  A view's own fonts follow the view already.
    double scale_ = 1;
    bool suppressed_ = false;
    std::uint8_t colour_[3] = {0, 0, 0};   // the last style word's colour
    std::uint8_t pen_[3] = {0, 0, 0};      // the colour the pen really uses
    int penStyle_ = 1;
    int penWidth_ = 0;
    bool penFill_ = false;
    bool havePen_ = false;
    bool fontsMade_ = false;
    std::vector<gl3d::FontDescription> plotFonts_;
    std::vector<std::int16_t> fontStyles_;
    int textStyle_ = -1;
    std::unique_ptr<Timer> fontTimer_;
    gl3d::FontDescription defaultTextFont_, titleFont_, textFont_;
    std::string locatorText_;
    ::Polygon devicePoints_;   // the points of the polyline or polygon in hand, reused
    SweepMemo sweepMemo_;
};

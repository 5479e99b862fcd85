#pragma once
// ViewPainter: the drawing and measuring operations a document view offers the element tree —
// pens, character styles and fonts, text measuring, lines, fills, frames, pictures and the
// clip.  Every operation does nothing (or answers 0) here, except drawText, which each device
// must give; DocumentView (document/tree/DocumentView.h) derives from it, and WindowView
// (document/views/WindowView.h) draws on a GUI output device.
//
// Positions and rectangles are in document coordinates unless a name says otherwise.
// Rectangles are (x, y, width, height) in 32 bits (`ElementRect`).  Colours are an RGB value
// (red in bits 0-7, green 8-15, blue 16-23) with a colour-name index: 0 uses the RGB value, 1-5
// name a colour (5 is the automatic text colour).
//
// Free of Qt: the GUI types it passes (`Picture`, `Bitmap`) are only declared.

#include <cstdint>

#include "document/tree/ElementGeometry.h"

class Bitmap;
class FontMeasure;
class Picture;
class PictureSource;

// The key of a resolved character style: character style, paragraph style and override index,
// in the order of StyleSet::effectiveCharStyle (-1 = none).
struct StyleKey {
    std::int16_t charStyle = -1;
    std::int16_t paraStyle = 0;
    std::int16_t overrideStyle = -1;
    bool operator==(const StyleKey&) const = default;
};

// Extent record of measuring and of line pieces, in view units.  Text measuring fills width,
// height (the line spacing, or the font height for stringHeightExtent) and ascent.
struct ExtentRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t ascent = 0;
};

// The metrics of a realised font, line height first (FontEntry keeps them in this order).
struct FontEntryMetrics {
    std::int32_t height = 0;        // ascent + descent
    std::int32_t descent = 0;
    std::int32_t ascent = 0;
    std::int32_t lineSpacing = 0;   // leading + height
    std::int32_t averageWidth = 0;  // the device's average character width
    bool scalable = false;          // the device's metric kind is 2 or 3
};

// A counted list of points (polygons and polylines of plots and brackets).
struct ViewPointList {
    int count = 0;
    const ElementPoint* points = nullptr;
};

class ViewPainter {
public:
    virtual ~ViewPainter() = default;

    // ---- pens and styles -------------------------------------------------------------------------
    // Saves the drawing state, then setPen.
    virtual void pushPen(std::uint32_t rgb, int colourIndex, int width, int style, bool keepVisible) {
        (void)rgb, (void)colourIndex, (void)width, (void)style, (void)keepVisible;
    }
    // Pen styles 0 none, 1 solid, 2 dash, 3 dot, 4 dash-dot.  With keepVisible a colour equal to
    // the current fill colour turns white (red byte 0) or black.
    virtual void setPen(std::uint32_t rgb, int colourIndex, int width, int style, bool keepVisible) {
        (void)rgb, (void)colourIndex, (void)width, (void)style, (void)keepVisible;
    }
    virtual void popPen() {}
    // Makes the font of a resolved style current (and its colour the text colour).
    virtual void selectStyle(const StyleKey& key, bool keepVisible) { (void)key, (void)keepVisible; }
    virtual void selectStyleParts(std::int16_t charStyle, std::int16_t paraStyle, std::int16_t overrideStyle,
                                  bool keepVisible) {
        selectStyle(StyleKey{charStyle, paraStyle, overrideStyle}, keepVisible);
    }
    // The current font entry; none until a style was selected.
    virtual FontMeasure* currentFont() const { return nullptr; }
    // Sets the current entry's text colour; answers the previous colour as three bytes (red,
    // green, blue) in a record that the next call overwrites, or null without a current entry.
    virtual const std::uint8_t* setTextColour(std::uint32_t rgb, int colourIndex) {
        (void)rgb, (void)colourIndex;
        return nullptr;
    }

    // ---- measuring (current font) ----------------------------------------------------------
    // A length of -1 means up to the terminating zero.
    virtual int charWidth(int character) { (void)character; return 1; }
    virtual int textWidth(const char* text, int length);
    virtual void textExtent(ExtentRecord& out, const char* text, int length) { (void)out, (void)text, (void)length; }
    // As textExtent, after the text is cleaned as for drawing (every byte of 32 or below counts
    // as a blank).
    virtual void stringExtent(ExtentRecord& out, const char* text, int length) { (void)out, (void)text, (void)length; }
    virtual const FontEntryMetrics* fontMetrics() const { return nullptr; }

    // ---- drawing -------------------------------------------------------------------------------
    // Draws text in the current font with the top of its line at the document point; with
    // clean, every byte below 33 is drawn as a blank.
    virtual void drawText(const ElementPoint& point, const char* text, int length, bool clean) = 0;
    // Font notices: forget the font of one key, or of every key of a paragraph style (-1 all).
    virtual void dropStyle(const StyleKey& key) { (void)key; }
    virtual void dropStyles(int paraStyle) { (void)paraStyle; }
    // Narrows the clip in force (a printed page's, a window's update area) to the rectangle;
    // popClip restores the clip, pen and font pushClipWithin found.  Pairs nest.
    virtual void pushClipWithin(const ElementRect& rect) { (void)rect; }
    virtual void popClip() {}
    virtual void drawPixelInPenColour(const ElementPoint& point) { (void)point; }
    virtual void drawPixel(const ElementPoint& point) { (void)point; }
    // A non-zero width draws with a copy of the current pen of that width.
    virtual void drawLine(const ElementPoint& from, const ElementPoint& to, int width) { (void)from, (void)to, (void)width; }
    virtual void drawPolyLine(const ElementPoint* points, int count) { (void)points, (void)count; }
    virtual void drawPointList(const ViewPointList& list) { (void)list; }
    // Fill styles 0 none, 1 solid, 2 hatched; the outline in the current pen.
    virtual void fillRect(const ElementRect& rect, std::uint32_t rgb, int colourIndex, int fillStyle) {
        (void)rect, (void)rgb, (void)colourIndex, (void)fillStyle;
    }
    virtual void fillRectIndexed(const ElementRect& rect, int colourIndex, int fillStyle) {
        (void)rect, (void)colourIndex, (void)fillStyle;
    }
    // The closed five-point outline through drawPolyLine.
    virtual void drawRectOutline(const ElementRect& rect);
    virtual void fillPolygon(const ViewPointList& list, std::uint32_t rgb, int colourIndex) {
        (void)list, (void)rgb, (void)colourIndex;
    }
    virtual void fillPolygonIndexed(const ViewPointList& list, int colourIndex) { (void)list, (void)colourIndex; }
    // The frame of the rectangle spanned by two corners (both inclusive).
    virtual void drawFrameBetween(const ElementPoint& corner1, const ElementPoint& corner2, int handleSize) {
        (void)corner1, (void)corner2, (void)handleSize;
    }
    // A frame with eight handles of the given size, in exclusive-or: drawn twice it is gone.
    virtual void drawFrame(const ElementRect& rect, int handleSize) { (void)rect, (void)handleSize; }
    // A polyline in exclusive-or with a pen of that width: drawn twice it is gone.
    virtual void drawXorPolyLine(int width, const ElementPoint* points, int count) { (void)width, (void)points, (void)count; }
    // Inverts the part of the rectangle that lies in the view.
    virtual void highlightRect(const ElementRect& rect) { (void)rect; }
    virtual void drawMetafile(const ElementRect& rect, const Picture& metafile) { (void)rect, (void)metafile; }
    virtual void drawBitmap(const ElementRect& rect, const Bitmap& bitmap) { (void)rect, (void)bitmap; }
    // A bitmap element on a holder view (DocumentView::VIEW_HOLDER): the view receives its
    // rectangle and its picture holder; the window and print views do nothing with it.
    virtual void drawPictureHolder(const ElementRect& rect, PictureSource& holder) { (void)rect, (void)holder; }
    // The output device's handle for code outside the program (OutputDevice::getNativeDC); null
    // without a device.
    virtual void* nativeContext() { return nullptr; }
    // Switches the device's mapping mode by its code (1 device pixels; 6 twips with y growing
    // upwards, on a device already in twips) and answers the code it had; switching back to
    // the answered code restores the device's mapping exactly.
    virtual int selectMapMode(int code) { (void)code; return 1; }
};

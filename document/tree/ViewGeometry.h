#pragma once
// ViewGeometry: the coordinate model of a document view — the view's size, its scroll origin
// and margins, the extent its last layout left, the second scale and the units per point — and
// the conversions between document and window coordinates that follow from them.  Each
// DocumentView owns one (DocumentView::geometry); the zoom stays with the view, because a
// change of zoom is a notice to the document.
//
// Coordinates.  Document coordinates are 32-bit device units (pixels on screen, twips on the
// printer).  For scroll origin (ox, oy) and margins (left, top):
//     document to window   wx = x - ox + left,   wy = y - oy + top
//     window to document   x = wx + ox - left,   y = wy + oy - top
// The plain conversions are 32-bit and unclamped; the `...16` forms clamp each coordinate to
// -32768..32767, as every drawing operation of a GUI device does.
//
// Invariants:
//   1. viewWidth and viewHeight are -1 until the owner sets them.
//   2. Every ratio term is positive: the setters refuse anything else, so that no size
//      computation ever divides by zero.

#include <cstdint>

#include "document/tree/ElementGeometry.h"

class ViewGeometry {
public:
    // ---- size, scroll origin, margins ------------------------------------------------------
    void setViewSize(int width, int height) { viewWidth_ = width, viewHeight_ = height; }
    int viewWidth() const { return viewWidth_; }
    int viewHeight() const { return viewHeight_; }
    void setScrollOrigin(int x, int y) { scrollX_ = x, scrollY_ = y; }
    int scrollX() const { return scrollX_; }
    int scrollY() const { return scrollY_; }
    void setMargins(int left, int right, int top, int bottom) {
        leftMargin_ = left, rightMargin_ = right, topMargin_ = top, bottomMargin_ = bottom;
    }
    int leftMargin() const { return leftMargin_; }
    int rightMargin() const { return rightMargin_; }
    int topMargin() const { return topMargin_; }
    int bottomMargin() const { return bottomMargin_; }
    // Width and height of the drawing area (view size less the margins).
    int availableWidth() const { return viewWidth_ - leftMargin_ - rightMargin_; }
    int availableHeight() const { return viewHeight_ - topMargin_ - bottomMargin_; }
    // Origin and size of the laid-out root, as the view's last relayout left them.
    const ElementRect& documentExtent() const { return documentExtent_; }
    void setDocumentExtent(const ElementRect& extent) { documentExtent_ = extent; }

    // ---- ratios ------------------------------------------------------------------------------
    // Second scale: a further scale of the owner (the picture scale of a plot or preview); the
    // scale the tree's indents, brackets and two-dimensional output widths follow.  Units per
    // point: device units per typographic point, 1/1 on screen, 20/1 (twips) in print.  Each
    // setter answers false (and changes nothing) for a term that is not positive.
    bool setSecondScale(int numerator, int denominator);
    int secondScaleNumerator() const { return secondScaleNumerator_; }
    int secondScaleDenominator() const { return secondScaleDenominator_; }
    bool setUnitsPerPoint(int numerator, int denominator);
    int unitsPerPointNumerator() const { return unitsPerPointNumerator_; }
    int unitsPerPointDenominator() const { return unitsPerPointDenominator_; }
    // A length in view units under the second scale (integer arithmetic).
    int scaled(int n) const { return int(std::int64_t(n) * secondScaleNumerator_ / secondScaleDenominator_); }
    // A length given in screen pixels (one unit per point) in this view's units: times the
    // units per point and the second scale, so that on a printer's view (twips) it keeps its
    // size on paper; on the screen the same as scaled.
    int scaledFromScreen(int n) const {
        return int(std::int64_t(n) * unitsPerPointNumerator_ * secondScaleNumerator_ /
                   (std::int64_t(unitsPerPointDenominator_) * secondScaleDenominator_));
    }

    // ---- conversions (32-bit, unclamped) -----------------------------------------------------
    void documentToWindowXY(int x, int y, ElementPoint& out) const;
    void documentToWindow(const ElementPoint& point, ElementPoint& out) const;
    void documentToWindowInPlace(ElementPoint& point) const;
    ElementPoint documentToWindowPair(int x, int y) const;
    void windowToDocument(const ElementPoint& point, ElementPoint& out) const;
    void windowToDocumentInPlace(ElementPoint& point) const;

    // ---- clamping conversions ----------------------------------------------------------------
    // A document point as a 16-bit window point (every coordinate limited to -32768..32767),
    // and a window point back.
    ElementPoint documentToWindow16(const ElementPoint& point) const;
    ElementPoint documentToWindowXY16(int x, int y) const;
    ElementPoint documentToWindowUnclamped(int x, int y) const;
    ElementPoint windowToDocument16(int x, int y) const;

private:
    int viewWidth_ = -1;
    int viewHeight_ = -1;
    int scrollX_ = 0;
    int scrollY_ = 0;
    ElementRect documentExtent_;
    int leftMargin_ = 0;
    int rightMargin_ = 0;
    int topMargin_ = 0;
    int bottomMargin_ = 0;
    int secondScaleNumerator_ = 1;
    int secondScaleDenominator_ = 1;
    int unitsPerPointNumerator_ = 1;
    int unitsPerPointDenominator_ = 1;
};

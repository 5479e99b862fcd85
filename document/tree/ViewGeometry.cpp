// ViewGeometry: the ratios and the conversions between document and window coordinates.
#include "document/tree/ViewGeometry.h"

#include <algorithm>

namespace {

// Takes 64 bits so that the limit is applied before narrowing to int; 40000 becomes 32767.
int clampCoordinate(std::int64_t v) { return int(std::clamp<std::int64_t>(v, -32768, 32767)); }

}  // namespace

// ---- ratios -------------------------------------------------------------------------------------

bool ViewGeometry::setSecondScale(int numerator, int denominator) {
    // Both terms are checked before either is stored, so a refused pair leaves the old ratio
    // whole; the denominator is a divisor in scaled and scaledFromScreen.
    if (numerator <= 0 || denominator <= 0) return false;
    secondScaleNumerator_ = numerator;
    secondScaleDenominator_ = denominator;
    return true;
}

bool ViewGeometry::setUnitsPerPoint(int numerator, int denominator) {
    if (numerator <= 0 || denominator <= 0) return false;
    unitsPerPointNumerator_ = numerator;
    unitsPerPointDenominator_ = denominator;
    return true;
}

// ---- conversions ----------------------------------------------------------------------------------

void ViewGeometry::documentToWindowXY(int x, int y, ElementPoint& out) const {
    // The sum runs in 64 bits so that no intermediate step overflows int; x 500 with scroll 300
    // and left margin 10 gives 210.
    out = {int(std::int64_t(x) - scrollX_ + leftMargin_), int(std::int64_t(y) - scrollY_ + topMargin_)};
}

void ViewGeometry::documentToWindow(const ElementPoint& point, ElementPoint& out) const {
    documentToWindowXY(point.x, point.y, out);
}

void ViewGeometry::documentToWindowInPlace(ElementPoint& point) const {
    // The copy keeps the input apart from the output, which are the same point here.
    ElementPoint in = point;
    documentToWindow(in, point);
}

ElementPoint ViewGeometry::documentToWindowPair(int x, int y) const {
    ElementPoint out;
    documentToWindow({x, y}, out);
    return out;
}

void ViewGeometry::windowToDocument(const ElementPoint& point, ElementPoint& out) const {
    // Undoes documentToWindowXY: 210 + 300 - 10 gives 500 again.
    out = {int(std::int64_t(point.x) + scrollX_ - leftMargin_), int(std::int64_t(point.y) + scrollY_ - topMargin_)};
}

void ViewGeometry::windowToDocumentInPlace(ElementPoint& point) const {
    ElementPoint in = point;
    windowToDocument(in, point);
}

ElementPoint ViewGeometry::documentToWindow16(const ElementPoint& point) const {
    ElementPoint out;
    documentToWindow(point, out);
    // Clamped after the shift, so a point far down a scrolled document stays exact: y 100000 at
    // scroll 99000 gives 1000 without margins.
    return {clampCoordinate(out.x), clampCoordinate(out.y)};
}

ElementPoint ViewGeometry::documentToWindowXY16(int x, int y) const { return documentToWindow16({x, y}); }

ElementPoint ViewGeometry::documentToWindowUnclamped(int x, int y) const {
    ElementPoint p{x, y};
    documentToWindowInPlace(p);
    return p;
}

ElementPoint ViewGeometry::windowToDocument16(int x, int y) const {
    ElementPoint out;
    // Here the window point is clamped before the shift, so the document result may still lie
    // outside 16 bits.
    windowToDocument({clampCoordinate(x), clampCoordinate(y)}, out);
    return out;
}

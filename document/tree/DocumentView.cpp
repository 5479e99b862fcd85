// DocumentView: registration with the document, relayout and the zoom.
#include "document/tree/DocumentView.h"

DocumentView::DocumentView(Document* document, ElementDocument* host) : document_(document), host_(host) {
    if (host_) host_->addView(this);
}

DocumentView::~DocumentView() {
    pageList_.reset();
    leaveDocument();
}

void DocumentView::leaveDocument() {
    // The document deletes itself with its last view.
    if (ElementDocument* doc = host_) {
        forgetDocument();
        doc->removeView(this);
    }
}

void DocumentView::relayout() {
    if (host_) {
        ElementExtent extent;
        host_->setActiveView(this, geometry_.availableWidth(), &extent);
        geometry_.setDocumentExtent({0, 0, extent.width, extent.height});
    }
    afterLayout();
}

// ---- ratios -------------------------------------------------------------------------------------

bool DocumentView::setZoom(int numerator, int denominator) {
    if (numerator <= 0 || denominator <= 0) return false;
    if (numerator == zoomNumerator_ && denominator == zoomDenominator_) return true;
    int oldNumerator = zoomNumerator_, oldDenominator = zoomDenominator_;
    zoomNumerator_ = numerator;
    zoomDenominator_ = denominator;
    if (host_) host_->zoomChanged(oldNumerator, oldDenominator, numerator, denominator);
    return true;
}

int DocumentView::fontHeightFor(int points) const {
    // Left to right as style sizes are scaled, but wide enough that no product of a 16-bit size
    // and four positive 32-bit terms wraps before the clamp.
    __int128 h = __int128(points) * geometry_.unitsPerPointNumerator() / geometry_.unitsPerPointDenominator();
    h = h * zoomNumerator_ * geometry_.secondScaleNumerator() /
        (__int128(zoomDenominator_) * geometry_.secondScaleDenominator());
    return int(h < 1 ? 1 : (h > 32767 ? 32767 : h));
}

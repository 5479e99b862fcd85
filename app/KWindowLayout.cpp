// KWindowLayout: the worksheet window's layouts, and drawing part of the document off screen
// into a picture (the HTML export's images of math results).
#include "app/KWindowLayout.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "app/KLoadProgress.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowHost.h"
#include "document/elements/object/PictureHolder.h"
#include "document/exec/WorksheetDocument.h"
#include "document/export/HtmlExporter.h"
#include "document/tree/Element.h"
#include "document/views/WindowView.h"

namespace {

// The pixels of a picture holder as the HTML exporter reads them.  Owns the holder and the
// palette it matched.
class HolderPicture : public HtmlPictureSource {
public:
    HolderPicture(int width, int height) : width_(width), height_(height) {}
    PictureHolder holder;
    PicturePalette palette;
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    std::uint32_t pixelColor(int x, int y) const override {
        PictureColor c;
        const_cast<PictureHolder&>(holder).pixelColor(c, x, y);
        return (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | c.blue;
    }

private:
    int width_, height_;
};

// The view's state that off-screen drawing changes, put back when it goes (also when the
// drawing raises).
class ViewStateKeeper {
public:
    ViewStateKeeper(WindowView& view, bool& paintingOff) : view_(view), paintingOff_(paintingOff) {
        const ViewGeometry& g = view.geometry();
        scrollX_ = g.scrollX(), scrollY_ = g.scrollY();
        left_ = g.leftMargin(), right_ = g.rightMargin(), top_ = g.topMargin(), bottom_ = g.bottomMargin();
        device_ = view.outputDevice();
        wasOff_ = paintingOff;
    }
    ~ViewStateKeeper() {
        if (colourSet_) view_.setTextColour(colour_, 0);
        view_.setOutputDevice(device_);
        view_.geometry().setMargins(left_, right_, top_, bottom_);
        view_.geometry().setScrollOrigin(scrollX_, scrollY_);
        paintingOff_ = wasOff_;
    }
    ViewStateKeeper(const ViewStateKeeper&) = delete;
    ViewStateKeeper& operator=(const ViewStateKeeper&) = delete;
    // rgb as 0x00RRGGBB.
    void setTextColour(std::uint32_t rgb) {
        const std::uint32_t viewRgb = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        if (const std::uint8_t* previous = view_.setTextColour(viewRgb, 0)) {
            // The view's packing: red in the low byte.
            colour_ = previous[0] | (std::uint32_t(previous[1]) << 8) | (std::uint32_t(previous[2]) << 16);
            colourSet_ = true;
        }
    }

private:
    WindowView& view_;
    bool& paintingOff_;
    int scrollX_ = 0, scrollY_ = 0, left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    OutputDevice* device_ = nullptr;
    bool wasOff_ = false;
    bool colourSet_ = false;
    std::uint32_t colour_ = 0;
};

}  // namespace

std::unique_ptr<HtmlPictureSource> KWindowLayout::drawOffscreen(int width, int height, const std::uint32_t* colour,
                                                                const std::function<void()>& draw) {
    WindowView* v = w_.view();
    if (!v || width <= 0 || height <= 0) return nullptr;
    auto picture = std::make_unique<HolderPicture>(width, height);
    picture->holder.setReferenceDevice(v->outputDevice());
    picture->holder.setSize(PictureSize{width, height, 0});
    if (colour) {
        // One entry: the style's colour, matched against what the display shows.
        PicturePalette::Entry e;
        e.red = std::uint8_t((*colour >> 16) & 0xFF);
        e.green = std::uint8_t((*colour >> 8) & 0xFF);
        e.blue = std::uint8_t(*colour & 0xFF);
        picture->palette.entries.push_back(e);
        picture->holder.matchPalette(&picture->palette);
    }
    VirtualDevice* device = picture->holder.device();
    if (!device) return nullptr;
    {
        ViewStateKeeper keep(*v, paintingHeld_);
        paintingHeld_ = true;
        v->geometry().setScrollOrigin(0, 0);
        v->geometry().setMargins(0, 0, 0, 0);
        v->setOutputDevice(device);
        if (colour) keep.setTextColour(*colour);
        draw();
    }
    return picture;
}

ElementPoint KWindowLayout::documentPoint(Point windowPoint) const {
    // A document point is 32-bit: a GUI Point holds only 16 bits and would pin every point
    // below 32,767 pixels of a long worksheet to that row.
    ElementPoint out{static_cast<int>(windowPoint.x), static_cast<int>(windowPoint.y)};
    if (w_.view()) w_.view()->geometry().windowToDocument({out.x, out.y}, out);
    return out;
}

// ---- layouts -------------------------------------------------------------------------------------

void KWindowLayout::updateExtent() {
    WorksheetDocument* document = w_.document();
    if (!document || !document->root() || !w_.view()) return;
    ElementExtent extent;
    document->root()->layout(extent);
    if (extent.width != w_.docWindow().docWidth || extent.height != w_.docWindow().docHeight)
        w_.docWindow().setDocumentSize(extent.width, extent.height);
}

KWindowLayout::LayoutKey KWindowLayout::currentKey() const {
    LayoutKey key;
    WindowView* view = w_.view();
    if (!view) return key;
    key.width = std::max<long>(w_.docWindow().canvasSize().width, 1);
    key.zoomNumerator = view->zoomNumerator();
    key.zoomDenominator = view->zoomDenominator();
    key.sectionRanges = view->showSectionRanges;
    key.groupRanges = view->showGroupRanges;
    key.invisibles = view->showInvisible;
    return key;
}

void KWindowLayout::layOutForOpen() {
    WindowView* view = w_.view();
    if (!view) return;
    if (laidOutFor_ == currentKey() && w_.document()->activeView() == view) {
        // Laid out already for this view (the resize that gave the window its size): edits since
        // then laid themselves out; the height may still have changed.
        const Size c = w_.docWindow().canvasSize();
        view->geometry().setViewSize(std::max<long>(c.width, 1), std::max<long>(c.height, 1));
        return;
    }
    w_.relayoutAll();
}

void KWindowLayout::relayoutWorksheet() {
    WindowView* view = w_.view();
    if (!view) return;
    if (running_) {
        again_ = true;
        return;
    }
    laidOutFor_ = LayoutKey{};
    ++fullLayouts_;
    w_.frameCalls().showStatus("Formatting document");
    const Pointer old = w_.docWindow().getPointer();
    w_.docWindow().Window::setPointer(Pointer(POINTER_WAIT));
    // A layout that serves the events (a load's first one) must not paint its half-placed lines.
    const bool served = loadProgress().layingOut();
    {
        struct PaintingHeld {
            bool& off;
            bool was;
            PaintingHeld(bool& flag, bool hold) : off(flag), was(flag) { off = off || hold; }
            ~PaintingHeld() { off = was; }
        } held(paintingHeld_, served);
        struct Running {
            bool& on;
            explicit Running(bool& flag) : on(flag) { on = true; }
            ~Running() { on = false; }
        } running(running_);
        const Size c = w_.docWindow().canvasSize();
        view->geometry().setViewSize(std::max<long>(c.width, 1), std::max<long>(c.height, 1));
        view->relayout();
    }
    if (!stopped_) laidOutFor_ = currentKey();
    const ElementRect& e = view->geometry().documentExtent();
    w_.docWindow().setDocumentSize(e.width, e.height);
    w_.docWindow().Window::setPointer(old);
    w_.frameCalls().showStatus("");
    if (served) w_.docWindow().invalidate();
    if (std::exchange(again_, false) && !stopped_) w_.relayoutAll();
}

void KWindowLayout::relayoutIfStopped() {
    if (!w_.view() || !stopped_) return;
    stopped_ = false;
    w_.relayoutAll();
    w_.docWindow().invalidate();
}

void KWindowLayout::viewReplaced() {
    stopped_ = false;
    running_ = false;
    again_ = false;
}

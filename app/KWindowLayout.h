#pragma once
// KWindowLayout: the layout of one worksheet window's document: the full layout at the window's
// width and zoom ("Formatting document"), the one open() runs only when the last full layout was
// made for another key, the layout run again after one stopped short, the document size after
// an edit, and the painting held while a layout serves the events or the view draws off screen
// (the HTML export's pictures).
//
// Invariants:
//   1. A full layout asked for while one runs (by the events a load's layout serves) runs after
//      it, not inside it.
//   2. The painting flag is given back as it was found on every path, an error included.
//
// Ownership: the window owns its layout part, which holds the window's reference (as the
// KWindowHost every part reaches it through) and the layout's state; the view and the document are
// the window's.

#include <cstdint>
#include <functional>
#include <memory>

#include "document/tree/ElementGeometry.h"
#include "platform/gui/base/geometry.h"

class HtmlPictureSource;
class KWindowHost;

class KWindowLayout {
public:
    explicit KWindowLayout(KWindowHost& window) : w_(window) {}
    KWindowLayout(const KWindowLayout&) = delete;
    KWindowLayout& operator=(const KWindowLayout&) = delete;

    // The worksheet's full layout (the window's relayoutAll, unless a window replaces it): the
    // view takes the window's size and lays the whole document out, with "Formatting document"
    // in the status bar and the wait pointer meanwhile.
    void relayoutWorksheet();
    // The layout for open(): the window's relayoutAll, unless the last full layout ran to its
    // end for this view with the same key (then only the view's height follows the window).
    void layOutForOpen();
    // Lays the document out again when a layout stopped short because the program was ending
    // (a SIGTERM or SIGINT) or a load was cancelled, and the window stays after all.
    void relayoutIfStopped();
    // The window's document size follows the root's extent.
    void updateExtent();

    // The window point in document pixels (32-bit: a long worksheet's points stay apart).
    ElementPoint documentPoint(Point windowPoint) const;

    // A full layout is running; askAgain makes it run once more after its end.
    bool running() const { return running_; }
    void askAgain() { again_ = true; }
    // While a window is sized and shown before its first layout (its frame first, then the
    // window itself, in that order or when shown), a resize lays nothing out: open() lays the
    // document out once, at the size it ends with.  Held while a HeldForOpen lives.
    struct HeldForOpen {
        KWindowLayout& layout;
        bool was;
        explicit HeldForOpen(KWindowLayout& l) : layout(l), was(l.heldForOpen_) { layout.heldForOpen_ = true; }
        ~HeldForOpen() { layout.heldForOpen_ = was; }
        HeldForOpen(const HeldForOpen&) = delete;
        HeldForOpen& operator=(const HeldForOpen&) = delete;
    };
    bool heldForOpen() const { return heldForOpen_; }
    // Full layouts started (observable by tests and benchmarks).
    int fullLayoutCount() const { return fullLayouts_; }
    // The view's layout stopped short (a termination, a cancelled load).
    void noteStopped() { stopped_ = true; }
    // The window has a new view: the state of the old one's layouts is forgotten.
    void viewReplaced();

    // Whether the window's paint draws nothing now (the view draws off screen or a layout that
    // serves the events runs).
    bool paintingHeld() const { return paintingHeld_; }
    // Draws part of the document off screen into a picture of the size (a colour given: the
    // text in that colour, 0x00RRGGBB); the view's scroll origin, margins, device and colour
    // come back afterwards.  Null without a view or for an empty size.
    std::unique_ptr<HtmlPictureSource> drawOffscreen(int width, int height, const std::uint32_t* colour,
                                                     const std::function<void()>& draw);

private:
    // What a full layout depends on besides the document: the view's width, zoom and range
    // marks.
    struct LayoutKey {
        long width = -1;
        int zoomNumerator = 0, zoomDenominator = 0;
        bool sectionRanges = false, groupRanges = false, invisibles = false;
        bool operator==(const LayoutKey&) const = default;
    };
    LayoutKey currentKey() const;

    KWindowHost& w_;
    LayoutKey laidOutFor_;        // the key of the last full layout that ran to its end
    bool paintingHeld_ = false;
    bool stopped_ = false;        // a layout stopped short on a termination request or a cancelled load
    bool running_ = false;
    bool again_ = false;
    bool heldForOpen_ = false;
    int fullLayouts_ = 0;
};

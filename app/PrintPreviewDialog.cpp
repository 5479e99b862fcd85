// The Print Preview dialog: layout, zoom steps, page travel and printing (rules in
// PrintPreviewDialog.h).
#include "app/PrintPreviewDialog.h"

#include <algorithm>
#include <numeric>

#include "app/KPrintWindow.h"
#include "app/KScrolledDocWindow.h"
#include "app/PrintPreviewPages.h"
#include "app/program_resources.h"
#include "platform/gl3d/GLPalette.h"
#include "platform/gui/Application.h"
#include "platform/gui/PreviewPage.h"
#include "platform/gui/Printer.h"
#include "platform/gui/ScrollBar.h"

namespace {

// Pixels a page window leaves free in the area (half of it each side when centred).
constexpr int kPageMargin = 8;

// The shared starting points for leaving the whole-page view. They belong to the program and not
// to a dialog, so a later dialog reuses what the first one fitted, even if its area has another
// size.
struct ZoomStarts {
    Fraction in{1, 1};
    Fraction out{2, 3};
    bool fitted = false;
};
// Built on the first call and shared by all dialogs of the process; forgetZoomStarts() puts the
// defaults back.
ZoomStarts& zoomStarts() {
    static ZoomStarts starts;
    return starts;
}

// kWholePage is 0/1, so a numerator of zero marks "fitted into the area" and not a real ratio.
// Callers must ask this before scaling, because 0 times any factor stays 0.
bool isWhole(const Fraction& f) { return f.num <= 0 || f.den <= 0; }

// f * n / d, reduced.
Fraction scaled(const Fraction& f, long long n, long long d) {
    long long num = static_cast<long long>(f.num) * n, den = static_cast<long long>(f.den) * d;
    // Reducing keeps the terms small over many steps and makes equal ratios look alike: 2/3 by 3/2
    // gives 6/6, the divisor is 6, and the result is 1/1, which stepZoom compares with to grey the
    // 100% button.
    const long long g = std::gcd(num, den);
    if (g > 1) num /= g, den /= g;
    return Fraction(static_cast<int32_t>(num), static_cast<int32_t>(den));
}

// Compares by cross-multiplying, without rounding; this holds only for positive denominators. 1/2
// is below 2/3 because 1 * 3 < 2 * 2.
bool below(const Fraction& a, const Fraction& b) {
    return static_cast<long long>(a.num) * b.den < static_cast<long long>(b.num) * a.den;
}

}  // namespace

// The dialog's resource controls, created in the order of the members, while `row` gives the order
// on screen. `row` points into this same object, so it must not be copied.
struct PrintPreviewDialog::Buttons {
    explicit Buttons(Dialog* d)
        : zoomIn(d, ResId(kZoomIn)), zoomOut(d, ResId(kZoomOut)), actual(d, ResId(kActualSize)),
          single(d, ResId(kSinglePage)), dual(d, ResId(kDoublePage)), previous(d, ResId(kPreviousPage)),
          next(d, ResId(kNextPage)), print(d, ResId(kPrint)), done(d, ResId(kDone)) {}
    PushButton zoomIn, zoomOut, actual, single, dual, previous, next, print;
    CancelButton done;
    // The row's order.
    Control* row[9] = {&print, &previous, &next, &single, &dual, &actual, &zoomIn, &zoomOut, &done};
};

namespace {

// The preview area.  Keys a page window does not take go on to it (the page windows' parent);
// Escape there acts as Done, as it does where the dialog's own controls have the focus.
class PreviewArea : public Window {
public:
    explicit PreviewArea(CancelButton& done) : Window(nullptr, WB_CHILD_PLAIN), done_(done) {}
    void keyInput(const KeyEvent& e) override {
        if (e.getKeyCode() == KEY_ESCAPE) done_.click();
        else Window::keyInput(e);
    }

private:
    // Borrowed from Buttons. The dialog declares buttons_ before area_, so the area is destroyed
    // first and the reference stays valid.
    CancelButton& done_;
};

}  // namespace

Fraction PrintPreviewDialog::zoomInStart() { return zoomStarts().in; }
Fraction PrintPreviewDialog::zoomOutStart() { return zoomStarts().out; }
bool PrintPreviewDialog::zoomStartsFitted() { return zoomStarts().fitted; }
void PrintPreviewDialog::forgetZoomStarts() { zoomStarts() = ZoomStarts{}; }

// Returns when the modal dialog is closed. Without a printer the job set-up stays empty.
void PrintPreviewDialog::run(PrintPreviewPages& pages) {
    std::vector<uint8_t> job;
    if (Printer* printer = pages.printer()) job = printer->getJobSetup();
    PrintPreviewDialog dialog(pages.window(), std::move(job), pages);
    dialog.execute();
}

namespace {
// The resource must be there before the dialog's base is built from it.
int loadedResourceId() {
    loadProgramResources();
    return PrintPreviewDialog::kResourceId;
}
}  // namespace

// The order in the body matters: layout() measures the bars and sizes the area, the first page
// window is fitted into that area, and fitStartRatios() measures with that page window. All of it
// is ready before the page is shown.
PrintPreviewDialog::PrintPreviewDialog(KPrintWindow* window, std::vector<uint8_t> jobSetup, PrintPreviewPages& pages)
    : ModalDialog(window ? &window->docWindow() : nullptr, ResId(loadedResourceId())), window_(window), pages_(pages),
      jobSetup_(std::move(jobSetup)),
      buttons_(std::make_unique<Buttons>(this)) {
    // Turns a member function into a click handler that ignores the sender. Done gets none here,
    // since it is a CancelButton.
    auto on = [this](void (PrintPreviewDialog::*action)()) {
        return Link([this, action](void*) {
            (this->*action)();
            return 0L;
        });
    };
    Buttons& b = *buttons_;
    b.zoomIn.setClickHdl(on(&PrintPreviewDialog::zoomIn));
    b.zoomOut.setClickHdl(on(&PrintPreviewDialog::zoomOut));
    b.actual.setClickHdl(on(&PrintPreviewDialog::actualSize));
    b.single.setClickHdl(on(&PrintPreviewDialog::singlePage));
    b.dual.setClickHdl(on(&PrintPreviewDialog::doublePage));
    b.previous.setClickHdl(on(&PrintPreviewDialog::previousPage));
    b.next.setClickHdl(on(&PrintPreviewDialog::nextPage));
    b.print.setClickHdl(on(&PrintPreviewDialog::print));

    area_ = std::make_unique<PreviewArea>(buttons_->done);
    area_->setBackgroundBrush(Brush(Color(COL_GRAY)));
    verticalBar_ = std::make_unique<ScrollBar>(nullptr, WB_SCROLL_VERT);
    horizontalBar_ = std::make_unique<ScrollBar>(nullptr, WB_SCROLL_HORZ);
    for (Window* w : {area_.get(), static_cast<Window*>(verticalBar_.get()), static_cast<Window*>(horizontalBar_.get())}) {
        insertWindow(*w);
        w->show();
    }
    const Link scroll([this](void*) {
        scrolled();
        return 0L;
    });
    verticalBar_->setScrollHdl(scroll);
    horizontalBar_->setScrollHdl(scroll);
    layout();

    first_.reset(makePageWindow(page_));
    fitPageWindow();
    setUpScrollBars();
    fitStartRatios();

    // The dialog opens on page 1 as a single whole page, so Sngl. Page and Prev. Page have nothing
    // to do yet.
    b.single.enable(false);
    b.previous.enable(false);
    b.next.enable(pageCount() > 1);
    // Needed here because makePageWindow sets the page number before it installs the page-changed
    // handler, so that handler has not run for the opening page.
    selectPlotPalette(*first_);
    first_->show();
}

// Defined here, where Buttons, PreviewPage and ScrollBar are complete types; the header only
// declares them, and the unique_ptr members need the full types to delete them.
PrintPreviewDialog::~PrintPreviewDialog() = default;

int PrintPreviewDialog::pageCount() const { return pages_.pageCount(); }

// ---- layout ------------------------------------------------------------------------------------

void PrintPreviewDialog::layout() {
    const Size screen = System::getScreenSize();
    // For example, a 1000 x 800 screen gives a 900 x 720 dialog at (50, 40).
    const Size client(screen.width * 9 / 10, screen.height * 9 / 10);
    setPosSizePixel(Point((screen.width - client.width) / 2, (screen.height - client.height) / 2), client);

    const Size button = buttons_->print.getSizePixel();
    const long bw = button.width, bh = button.height;
    const long vw = verticalBar_->getSizePixel().width, hh = horizontalBar_->getSizePixel().height;
    const long width = client.width, height = client.height;
    const long areaWidth = width - 2 * vw - 12;
    long areaTop = bh + 10, areaHeight = height - bh - hh - 16;
    // Nine buttons and the eight 3-pixel gaps between them: 9 bw + 24 is exactly the length of the
    // single row.
    const bool twoRows = areaWidth < 9 * bw + 24;
    if (twoRows) {
        areaTop = 2 * bh + 15;
        // The top has moved down by (2 bh + 15) - (bh + 10) = bh + 5, so the height shrinks by the
        // same amount and the bottom edge stays where it was.
        areaHeight -= bh + 5;
    }
    long x = vw + 6, y = 5;
    for (Control* c : buttons_->row) {
        if (twoRows && c == &buttons_->actual) x = vw + 6, y = bh + 10;
        c->setPosSizePixel(Point(x, y), button);
        x += bw + 3;
    }
    // At least one pixel each way, so a very small screen does not give the area a zero or
    // negative size.
    const Size areaSize(std::max(1L, areaWidth), std::max(1L, areaHeight));
    area_->setPosSizePixel(Point(vw + 6, areaTop), areaSize);
    verticalBar_->setPosSizePixel(Point(areaSize.width + vw + 7, areaTop), Size(vw, areaSize.height));
    horizontalBar_->setPosSizePixel(Point(vw + 6, areaTop + areaSize.height + 1), Size(areaSize.width, hh));
}

// The caller takes ownership. The handler calls back into this dialog, so the window must not
// outlive it. Each window gets the job set-up the dialog was opened with.
PreviewPage* PrintPreviewDialog::makePageWindow(int page) {
    auto* w = new PreviewPage(area_.get(), 0);
    w->setPrinter(pages_.printer());
    w->setJobSetup(jobSetup_);
    w->setBackgroundBrush(Brush(Color(COL_WHITE)));
    w->setPageNumber(page);
    w->setPaintPageHdl(LinkOf<PreviewPage*>([this](PreviewPage* p) { return paintPage(p); }));
    // A page that holds plots draws them in the plot palette.  The dialog has nothing of its
    // own to do when a page changes.
    w->setPageChangedHdl(LinkOf<PreviewPage*>([](PreviewPage* p) {
        selectPlotPalette(*p);
        return 0L;
    }));
    return w;
}

Size PrintPreviewDialog::pageRoom() const {
    const Size a = area_->getSizePixel();
    return Size(std::max(0, a.width - kPageMargin), std::max(0, a.height - kPageMargin));
}

// Needs first_ and the final size of the area. The loop measures 2/3, 1/2, ... 1/8 against the
// width of the whole page. If 2/3 is not narrower but 1/2 is, it stops with in = 2/3 and out =
// 1/2. If 1/8 is still not narrower, it ends with in = 1/8 and out = 1/9, which is not measured.
// The page window is put back to the whole page afterwards.
void PrintPreviewDialog::fitStartRatios() {
    ZoomStarts& starts = zoomStarts();
    if (starts.fitted) return;
    first_->setZoom(kWholePage);
    const long whole = first_->calcWindowSizePixel(pageRoom()).width;
    for (int n = 2; n <= 9; ++n) {
        first_->setZoom(starts.out);
        if (first_->calcWindowSizePixel(pageRoom()).width < whole) break;
        starts.in = starts.out;
        starts.out = Fraction(1, n);
    }
    starts.fitted = true;
    first_->setZoom(kWholePage);
}

void PrintPreviewDialog::fitPageWindow() {
    const Size a = area_->getSizePixel();
    const Size s = first_->calcWindowSizePixel(pageRoom());
    // In an area 800 wide, a window 600 wide starts at 400 - 300 = 100, and one that fills the
    // room, 792, starts at 4, half the margin.
    const Point at(s.width < a.width ? (a.width >> 1) - (s.width >> 1) : 0,
                   s.height < a.height ? (a.height >> 1) - (s.height >> 1) : 0);
    first_->setPosSizePixel(at, s);
}

// Call it after the page window has its size, because outside the whole-page view it reads that
// size to choose the bars.
void PrintPreviewDialog::setUpScrollBars() {
    ScrollBar* bars[2] = {horizontalBar_.get(), verticalBar_.get()};
    if (isWhole(zoom_)) {
        for (ScrollBar* bar : bars) {
            bar->hide();
            // The thumbs go back to 0 so that a later zoom does not start from an old scroll
            // position.
            bar->setThumbPos(0);
        }
        first_->setOrigin(Point());
        return;
    }
    const Size a = area_->getSizePixel(), w = first_->getSizePixel();
    const Size page = first_->getPageSizeTwips(), visible = first_->getVisibleSizeTwips();
    // A window that took all of pageRoom() in a direction is treated as showing only part of the
    // page there; a smaller one shows the page whole and needs no bar.
    const bool fills[2] = {w.width + kPageMargin == a.width, w.height + kPageMargin == a.height};
    const long pageLength[2] = {page.width, page.height}, shown[2] = {visible.width, visible.height};
    for (int i = 0; i < 2; ++i) {
        ScrollBar& bar = *bars[i];
        if (fills[i]) {
            // The range is the hidden part in twips: a page 12240 long with 9000 shown scrolls
            // from 0 to 3240, by 900 a line and 3000 a page.
            bar.setRange(Range(0, std::max(0L, pageLength[i] - shown[i])));
            bar.setLineSize(shown[i] / 10);
            bar.setPageSize(shown[i] / 3);
            bar.setVisibleSize(shown[i]);
            bar.show();
        } else {
            bar.hide();
            bar.setThumbPos(0);
        }
    }
    // Read after both bars are set up; a hidden bar has its thumb at 0, so that direction starts
    // at the page's edge.
    first_->setOrigin(Point(horizontalBar_->getThumbPos(), verticalBar_->getThumbPos()));
}

void PrintPreviewDialog::scrolled() {
    first_->setOrigin(Point(horizontalBar_->getThumbPos(), verticalBar_->getThumbPos()));
    first_->invalidate();
}

// ---- zoom --------------------------------------------------------------------------------------

void PrintPreviewDialog::enableZoomButtons(bool zoomIn, bool zoomOut, bool actual, bool single, bool dual) {
    buttons_->zoomIn.enable(zoomIn);
    buttons_->zoomOut.enable(zoomOut);
    buttons_->actual.enable(actual);
    buttons_->single.enable(single);
    buttons_->dual.enable(dual);
}

// The order is fixed: the window's size follows from the zoom, and the scroll bars from the
// window's size.
void PrintPreviewDialog::applyZoom() {
    first_->setZoom(zoom_);
    fitPageWindow();
    setUpScrollBars();
}

// The second window is only hidden, not deleted. showPage() keeps its page number current
// meanwhile, so doublePage() can show it again at once.
void PrintPreviewDialog::hideSecondPage() {
    dual_ = false;
    if (second_) second_->hide();
}

void PrintPreviewDialog::stepZoom(bool in) {
    hideSecondPage();
    ZoomStarts& starts = zoomStarts();
    if (in) {
        zoom_ = isWhole(zoom_) ? starts.in : scaled(zoom_, 3, 2);
        // The limit is checked here as well as on the button, because zoomIn() is public and does
        // not look at the button's state.
        if (below(kLargestZoom, zoom_)) zoom_ = kLargestZoom;
    } else {
        zoom_ = isWhole(zoom_) ? starts.out : scaled(zoom_, 2, 3);
        if (below(zoom_, kSmallestZoom)) zoom_ = kSmallestZoom;
    }
    applyZoom();
    // The button goes grey before the step that would reach its limit.
    const bool nextInRoom = below(scaled(zoom_, 3, 2), kLargestZoom);
    // From 1/1 outwards the steps are 2/3, 4/9, 8/27, 16/81, 32/243 and 64/729 (about 0.088). The
    // next, 128/2187 (about 0.059), is under 1/16, so Zoom Out goes grey at 64/729. The test is
    // strict: a step landing exactly on the limit greys the button too.
    const bool nextOutRoom = below(kSmallestZoom, scaled(zoom_, 2, 3));
    const bool actual = !(zoom_ == Fraction(1, 1));
    if (in) enableZoomButtons(nextInRoom, true, actual, true, true);
    else enableZoomButtons(true, nextOutRoom, actual, true, true);
}

void PrintPreviewDialog::zoomIn() { stepZoom(true); }
void PrintPreviewDialog::zoomOut() { stepZoom(false); }

void PrintPreviewDialog::actualSize() {
    hideSecondPage();
    zoom_ = Fraction(1, 1);
    applyZoom();
    enableZoomButtons(true, true, false, true, true);
}

void PrintPreviewDialog::singlePage() {
    horizontalBar_->hide();
    verticalBar_->hide();
    hideSecondPage();
    zoom_ = kWholePage;
    applyZoom();
    enableZoomButtons(true, true, true, false, true);
}

// Also run by afterPrint() to lay the pair out again. With the whole-page zoom, setUpScrollBars()
// hides both bars and resets the origin without reading the window's size, which is set only at
// the end here.
void PrintPreviewDialog::doublePage() {
    dual_ = true;
    zoom_ = kWholePage;
    first_->setZoom(zoom_);
    setUpScrollBars();
    if (!second_) second_.reset(makePageWindow(page_ + 1));
    second_->setZoom(kWholePage);
    second_->setOrigin(Point());
    second_->invalidate();
    second_->show();
    // Both pages in half the area each (both windows show whole pages of one paper, so they
    // need the same size), side by side and centred.
    const Size a = area_->getSizePixel();
    const Size half(std::max(0, a.width / 2 - 7), std::max(0, a.height - 10));
    const Size s = second_->calcWindowSizePixel(half);
    const long y = (a.height - s.height) / 2;
    // In an area 800 wide each page may take 393. Pages that wide start at 400 - 393 - 2 = 5 and
    // at 402, with 4 pixels between them and 5 left at either side.
    first_->setPosSizePixel(Point(a.width / 2 - s.width - 2, y), s);
    second_->setPosSizePixel(Point(a.width / 2 + 2, y), s);
    enableZoomButtons(true, true, true, true, false);
}

// ---- pages -------------------------------------------------------------------------------------

void PrintPreviewDialog::showPage(int page) {
    page_ = page;
    first_->setPageNumber(page_);
    first_->update();
    if (second_) {
        // Updated even while hidden, so the second window stays one page ahead of the first. On
        // the last page its number is past the count, and paintPage() then draws nothing in it.
        second_->setPageNumber(page_ + 1);
        if (second_->isVisible()) second_->update();
    }
    buttons_->previous.enable(page_ > 1);
    buttons_->next.enable(page_ < pageCount());
}

void PrintPreviewDialog::previousPage() {
    // Tested here too, since the method can be called without the button; the same holds for
    // nextPage().
    if (page_ > 1) showPage(page_ - 1);
}

void PrintPreviewDialog::nextPage() {
    if (page_ < pageCount()) showPage(page_ + 1);
}

long PrintPreviewDialog::paintPage(PreviewPage* window) {
    const long page = window->getPageNumber();
    // The print loop lets events run between pages, so a paint request can arrive in the middle of
    // a run; printing_ keeps it from reaching the view then.
    if (!printing_ && page <= pageCount()) pages_.drawPage(*window, static_cast<int>(page));
    return 0;
}

void PrintPreviewDialog::print() {
    if (!window_) return;
    // The run may replace the printer the view and the page windows borrowed (invariant 3).
    printing_ = true;
    // The flag is set and the borrowed printer let go before the run starts, so no page window
    // holds a printer that the run replaces.
    for (PreviewPage* w : {first_.get(), second_.get()})
        if (w) w->setPrinter(nullptr);
    try {
        window_->printFromPreview(area_.get());
    } catch (...) {
        // An error must not leave the preview blank and without a printer, so the view is restored
        // before the error goes on to the caller.
        afterPrint();
        throw;
    }
    afterPrint();
}

// The flag is cleared first, or the repaint would draw nothing. The view is then formatted again
// before its printer is handed out, since refreshForPrinter() may take another one.
void PrintPreviewDialog::afterPrint() {
    printing_ = false;
    pages_.refreshForPrinter();
    for (PreviewPage* w : {first_.get(), second_.get()})
        if (w) w->setPrinter(pages_.printer());
    // The new formatting may give fewer pages: from page 9 with 7 left it shows page 7, and with
    // none it stays at 1.
    showPage(std::clamp(page_, 1, std::max(1, pageCount())));
    // The paper may have changed size with the printer, so the page windows are fitted again in
    // whichever view was shown.
    if (dual_) doublePage();
    else applyZoom();
}

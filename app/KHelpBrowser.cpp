// The help browser: columns over the browser tree, split bar, status bar and the worksheet window
// of the current page (rules in KHelpBrowser.h).
#include "app/KHelpBrowser.h"

#include <algorithm>
#include <cstring>

#include "app/KHelpPages.h"
#include "app/KWorksheetWindow.h"
#include "app/help/KHelpManager.h"
#include "document/exec/WorksheetDocument.h"
#include "help/hdb.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "tovu/storage.h"
#include "document/tree/MenuBarId.h"

namespace {

constexpr char kHelpTitle[] = "Kelvo Library Help";
constexpr uint32_t kPaneStyle = 4;
constexpr uint32_t kStatusBarStyle = 5;
constexpr std::size_t kLocationMax = 1024;
// The mark is part of the text a list shows, so showPath has to append it as well when it selects
// an inner entry by its text.
constexpr char kInnerMark[] = "...";

// Shared by all browsers and handed out by reference from lastFraction, so a drag without an
// options object still sets the start value of the next browser.
float moduleFraction = 0.3f;   // without an options object

}  // namespace

// ---- a column ----------------------------------------------------------------------------------

HelpBrowserColumn::HelpBrowserColumn(Dialog* controls, int id, KHelpBrowser* owner)
    : ListBox(controls, ResId(id)), area_(storage_new(0, "HelpBrowser")), owner_(owner) {
    setSelectHdl(Link([this](void*) {
        selected();
        return 0L;
    }));
}

HelpBrowserColumn::~HelpBrowserColumn() { storage_delete(area_); }

// The text doubles as the key by which selected() finds the entry again: an inner entry "Graphs"
// reads "Graphs...", a topic "Graphs" stays bare, so the two can be told apart.
std::string HelpBrowserColumn::entryText(const HdbBrowserEntry& entry) {
    std::string text = entry.part ? entry.part : "";
    if (entry.kind == HDB_BROWSER_INNER) text += kInnerMark;
    return text;
}

// Runs down the next_ chain to the last column. The entries' storage stays allocated until the
// next fill; only the pointer to it is dropped here.
void HelpBrowserColumn::clear() {
    ListBox::clear();
    prefix_.clear();
    entries_ = nullptr;
    if (next_) next_->clear();
}

// The prefix must not be this column's own prefix_, since clear() empties that before the copy is
// made. Without help files the list stays empty.
void HelpBrowserColumn::fill(const std::string& prefix) {
    clear();
    prefix_ = prefix;
    // Frees the previous entries in one go; clear() has already dropped entries_, so nothing in
    // this column points into the area now.
    storage_free(area_);
    HelpFileSet* set = *KHelpManager::instance().helpFiles();
    entries_ = set ? hdb_list_browser(set, area_, prefix_.c_str()) : nullptr;
    for (const HdbBrowserEntry* e = entries_; e; e = e->next) insertEntry(String(entryText(*e).c_str()));
}

// Finds the entry by its displayed text, not by its position; of two entries with the same text
// the first in the list is taken.
void HelpBrowserColumn::selected() {
    const std::string chosen = getSelectEntry().str();
    const HdbBrowserEntry* found = nullptr;
    for (const HdbBrowserEntry* e = entries_; e && !found; e = e->next)
        if (entryText(*e) == chosen) found = e;
    std::string status;
    if (found) {
        status = found->part ? found->part : "";
        if (found->description && *found->description) status += std::string(" - ") + found->description;
        if (found->kind == HDB_BROWSER_INNER) {
            // Column 0 has an empty prefix, so its entry "a" fills column 1 with prefix "a"; entry
            // "b" there fills column 2 with "a/b".
            if (next_) next_->fill(prefix_.empty() ? std::string(found->part) : prefix_ + "/" + found->part);
        } else {
            if (next_) next_->clear();
            // A copy, because showing the topic can refill the columns, and fill frees the area
            // that holds found->topic.
            const std::string topic = found->topic ? found->topic : "";
            owner_->showTopic(topic.c_str());
        }
    }
    // The entries may be gone now (a page shown with other means refills the columns): only
    // the text made above is used.
    owner_->statusBar().setText(String(status.c_str()));
}

// ---- the columns pane --------------------------------------------------------------------------

HelpBrowserColumns::HelpBrowserColumns(Window* parent, KHelpBrowser* owner) : Window(parent, kPaneStyle) {
    controls_ = std::make_unique<WindowControls>(this, ResId(kControlsResource));
    for (int i = 0; i < kColumnCount; ++i) {
        // The list boxes have the ids 1 to 5 in the control resource, for columns 0 to 4.
        columns_.push_back(std::make_unique<HelpBrowserColumn>(controls_.get(), i + 1, owner));
        columns_.back()->show();
    }
    for (int i = 0; i + 1 < kColumnCount; ++i) columns_[std::size_t(i)]->setNext(columns_[std::size_t(i) + 1].get());
    columns_[0]->fill(std::string());
    columns_[0]->setNoSelection();
    show();
}

HelpBrowserColumns::~HelpBrowserColumns() {
    // The list boxes were created with controls_ as their parent, so they go before it.
    columns_.clear();
    controls_.reset();
}

void HelpBrowserColumns::layoutColumns(long width, long height) {
    width = std::max(0L, width);
    height = std::max(0L, height);
    controls_->setPosSizePixel(Point(0, 0), Size(width, height));
    // The 12 pixels are four gaps of 3. A width of 614 gives columns of 120 at 0, 123, 246 and
    // 369; the last starts at 492 and takes the remaining 122, including what the division left
    // over.
    const long columnWidth = std::max(0L, (width - 12) / kColumnCount);
    for (int i = 0; i + 1 < kColumnCount; ++i)
        columns_[std::size_t(i)]->setPosSizePixel(Point((columnWidth + 3) * i, 0), Size(columnWidth, height));
    const long lastX = 4 * columnWidth + 12;
    columns_.back()->setPosSizePixel(Point(lastX, 0), Size(std::max(0L, width - lastX), height));
}

// For "a/b/c", column 0 lists the top level and selects "a...", column 1 lists "a" and selects
// "b...", column 2 lists "a/b" and selects "c". Columns after that are empty, because each fill
// clears those to its right; for the same reason the walk must go from left to right.
void HelpBrowserColumns::showPath(const char* path) {
    const std::string whole = path ? path : "";
    std::string prefix;
    std::size_t start = 0;
    for (int i = 0; i < kColumnCount; ++i) {
        HelpBrowserColumn& c = column(i);
        c.fill(prefix);
        const std::size_t slash = whole.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string part = whole.substr(start, last ? std::string::npos : slash - start);
        c.selectEntry(String((last ? part : part + kInnerMark).c_str()));
        if (last) break;
        prefix = whole.substr(0, slash);
        start = slash + 1;
    }
}

void HelpBrowserColumns::showTop() {
    column(0).fill(std::string());
    column(0).setNoSelection();
}

// ---- the split bar and the status bar ----------------------------------------------------------------

HelpBrowserSplitBar::HelpBrowserSplitBar(Window* parent) : Splitter(parent, WB_SPLITTER) {
    setBackgroundBrush(Brush(Color(COL_BUTTONFACE)));
}

void HelpBrowserSplitBar::paint(const Rectangle& r) {
    Splitter::paint(r);
    const Size s = getOutputSizePixel();
    setPen(Pen(Color(COL_HIGHLIGHT)));
    drawLine(Point(0, 0), Point(s.width, 0));
    setPen(Pen(Color(COL_SHADOW)));
    drawLine(Point(0, s.height - 1), Point(s.width, s.height - 1));
}

HelpBrowserStatusBar::HelpBrowserStatusBar(Window* parent) : StatusBar(parent, kStatusBarStyle) {
    setBackgroundBrush(Brush(Color(COL_BUTTONFACE)));
}

// ---- the browser -------------------------------------------------------------------------------------

float& KHelpBrowser::lastFraction() { return theOptions ? theOptions->helpBrowserFraction : moduleFraction; }

// Brings a share into the permitted range: 0.02 becomes 0.05 and 0.99 becomes 0.95.
float KHelpBrowser::clampFraction(float f) {
    // NaN from a broken ini value counts as the smallest share.
    if (!(f >= kMinFraction)) return kMinFraction;
    return std::min(f, kMaxFraction);
}

KHelpBrowser::KHelpBrowser() : KMDIFrame(nullptr, WB_MDI_CHILD) {
    WorkWindow* frame = frameWindow();
    columns_ = std::make_unique<HelpBrowserColumns>(frame, this);
    splitBar_ = std::make_unique<HelpBrowserSplitBar>(frame);
    splitBar_->setSplitHdl(Link([this](void*) {
        splitMoved();
        return 0L;
    }));
    statusBar_ = std::make_unique<HelpBrowserStatusBar>(frame);
    statusBar_->show();
}

// The parts are children of the frame window, so they go before the base class ends it. The
// pointers are null afterwards, which makes a late frameResized return early.
KHelpBrowser::~KHelpBrowser() {
    statusBar_.reset();
    splitBar_.reset();
    columns_.reset();
}

KHelpBrowser* KHelpBrowser::open(std::unique_ptr<WorksheetDocument> document, const char* title) {
    if (!document) document = std::make_unique<WorksheetDocument>(kHelpTitle, nullptr, helpDocumentHost());
    // Kept because the document moves into the window below, while its walks are still needed
    // after that.
    WorksheetDocument* doc = document.get();
    auto* browser = new KHelpBrowser();
    browser->showFrame(false);
    auto* window = new KWorksheetWindow(browser, std::move(document), helpWindowRegistry(),
                                        nullptr, kMenuBarHelpPage, kWindowContextBar);
    browser->window_ = window;
    WorkWindow* frame = browser->frameWindow();
    frame->setSizePixel(Size(600, 400));
    // Inside the main frame's client area, below and right of the windows already shown.
    MDI::placeNewFrame(*frame, Size(600, 400));
    window->open(nullptr);
    window->toTop();
    doc->walks().notifyShown();
    // Only the browser's own copy is clamped. The explicit layout that follows is needed because
    // earlier resizes used the default fraction.
    browser->fraction_ = clampFraction(lastFraction());
    browser->frameResized();
    if (title) {
        browser->setTitle(String(title));
        browser->syncToTopic(title);
    }
    browser->showFrame(true);
    return browser;
}

// With an output height of 400 and a fraction of 0.3, y is 120: the columns take 0 to 119, the
// split bar 120 to 124, the worksheet window 260 pixels from 125, and the status bar 15 pixels
// from 385.
void KHelpBrowser::frameResized() {
    WorkWindow* frame = frameWindow();
    // A resize may come while the constructor is still making the parts or after the destructor
    // has reset some.
    if (!frame || !columns_ || !splitBar_ || !statusBar_) return;
    const Size size = frame->getOutputSizePixel();
    const long w = std::max(0L, long(size.width)), h = std::max(0L, long(size.height));
    const long y = long(float(h) * fraction_);
    splitBar_->setDragRectPixel(Rectangle(Point(0, 0), Size(w, h)));
    splitBar_->setSplitPosPixel(y);
    if (h < kSplitHeight) return;
    splitBar_->setPosSizePixel(Point(0, y), Size(w, kSplitHeight));
    splitBar_->show();
    columns_->setPosSizePixel(Point(0, 0), Size(w, y));
    columns_->layoutColumns(w, y);
    statusBar_->setPosSizePixel(Point(0, h - (kStatusHeight + 1)), Size(w, kStatusHeight + 1));
    if (heldWindow_) {
        heldWindow_->setPosPixel(Point(0, y + kSplitHeight));
        heldWindow_->setSizePixelOut(Size(w, std::max(0L, h - y - kSplitHeight - (kStatusHeight + 1))));
    }
}

// A bar dropped at 390 of 400 gives 0.975, clamped to 0.95; the new layout then moves the bar back
// to 380. A height of 0 is left out because it would be the divisor.
void KHelpBrowser::splitMoved() {
    WorkWindow* frame = frameWindow();
    const long h = frame ? long(frame->getOutputSizePixel().height) : 0;
    if (h == 0) return;
    fraction_ = clampFraction(float(splitBar_->getSplitPosPixel()) / float(h));
    // Other open browsers keep their own fraction_; this value is read when a new one opens.
    lastFraction() = fraction_;
    frameResized();
}

void KHelpBrowser::showTopic(const char* topic) {
    setTitle(String(topic ? topic : ""));
    updating_ = true;
    // Clears the flag on every way out, an exception included; if it stayed set, documentChanged
    // would ignore all later pages.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{updating_};
    showHelpTopic(topic, false, true, nullptr, window_, nullptr);
}

void KHelpBrowser::documentChanged() {
    // window_ is null until open() has constructed the worksheet window, so a notice during that
    // construction is ignored.
    if (updating_ || !window_ || !window_->document()) return;
    const std::string title = window_->document()->title();
    setTitle(String(title.c_str()));
    syncToTopic(title.c_str());
}

// The title serves as the topic name to look up. Missing help files, a null topic and a failed
// lookup all end at the top level.
void KHelpBrowser::syncToTopic(const char* topic) {
    if (!columns_) return;
    HelpFileSet* set = *KHelpManager::instance().helpFiles();
    char location[kLocationMax] = {};
    if (set && topic && hdb_browser_location(set, topic, location, sizeof location)) columns_->showPath(location);
    else columns_->showTop();
}

// ---- the help manager's entry ------------------------------------------------------------------------

KWorksheetWindow* openHelpBrowser(std::unique_ptr<WorksheetDocument> document, const char* title) {
    return KHelpBrowser::open(std::move(document), title)->worksheetWindow();
}

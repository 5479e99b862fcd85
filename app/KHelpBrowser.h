#pragma once
// KHelpBrowser: the document frame in which help pages appear.  Its upper part is a row of five
// list columns that walk the help databases' browser tree (entries named by paths a/b/c), its
// lower part the worksheet window showing the current page, a split bar between them that the
// user drags, and a status bar at the bottom that describes the selected entry.
//
//   +------------------------------------------+  0
//   | col 0 | col 1 | col 2 | col 3 | col 4    |      HelpBrowserColumns (style 4)
//   +------------------------------------------+  y = int(h * fraction)
//   |================ split bar ===============|      HelpBrowserSplitBar, 5 pixels
//   | worksheet window (menu bar 1023,         |  y + 5
//   |                   context bar 1002)      |      height h - y - 20
//   +------------------------------------------+  h - 15
//   | status bar                               |      HelpBrowserStatusBar, 15 pixels
//   +------------------------------------------+  h
//
// Column widths: cw = (w - 12) / 5; columns 0..3 at x = (cw + 3) * i, column 4 at 4 * cw + 12
// with the rest of the width.  A frame too narrow or too low for these gets sizes of 0, never
// negative ones; below 5 pixels of height nothing is laid out.
//
// Invariants:
//   1. The fraction lies in 0.05..0.95: a new browser takes the module's last fraction (the
//      options' "Browser Percent") clamped to that range, and a drag clamps what it stores.  The
//      options keep what the ini file held until a drag changes it.
//   2. Column i's next column is column i + 1; column 4 has none.  Filling or clearing a
//      column clears every column after it.
//   3. While the browser shows a topic chosen in its columns (the updating flag), the page's
//      arrival does not move the columns; a page shown by any other means moves them to its
//      place in the tree, or to the top level when it has none.
//
// Ownership: the browser is the frame adaptor of its worksheet window (KDocFrame rules: it owns
// the frame window and, through it, the held window); it owns the columns pane, the split bar
// and the status bar, deleted in that reverse order (status bar, split bar, columns) before the
// frame adaptor's own parts.  Each column owns its storage area "HelpBrowser".

#include <memory>
#include <string>
#include <vector>

#include "app/KDocFrame.h"
#include "platform/gui/Dialog_controls.h"
#include "platform/gui/Splitter.h"
#include "platform/gui/StatusBar.h"

class KHelpBrowser;
class KWorksheetWindow;
class WorksheetDocument;
struct HdbBrowserEntry;
struct StorageArea;

class HelpBrowserColumn : public ListBox {
public:
    HelpBrowserColumn(Dialog* controls, int id, KHelpBrowser* owner);
    ~HelpBrowserColumn() override;

    // Lists the browser entries under the prefix ("..." after an entry with entries below it);
    // this column and those after it are cleared first.
    void fill(const std::string& prefix);
    // Empties this column and those after it.
    void clear();
    // What a user's selection runs: an inner entry fills the next column, a topic is shown;
    // the status bar describes the entry.
    void selected();
    void setNext(HelpBrowserColumn* next) { next_ = next; }
    HelpBrowserColumn* next() const { return next_; }
    const std::string& prefix() const { return prefix_; }
    // The text an entry shows.
    static std::string entryText(const HdbBrowserEntry& entry);

private:
    StorageArea* area_;                   // "HelpBrowser": the entries
    std::string prefix_;
    HdbBrowserEntry* entries_ = nullptr;  // in area_
    HelpBrowserColumn* next_ = nullptr;
    KHelpBrowser* owner_;
};

class HelpBrowserColumns : public Window {
public:
    static constexpr int kColumnCount = 5;
    static constexpr int kControlsResource = 9010;

    HelpBrowserColumns(Window* parent, KHelpBrowser* owner);
    ~HelpBrowserColumns() override;

    // Places the columns in a pane of w x h pixels.
    void layoutColumns(long width, long height);
    // Fills the columns along the path's components (at most five) and selects each one.
    void showPath(const char* path);
    // Column 0 with the top level, nothing selected.
    void showTop();
    HelpBrowserColumn& column(int i) { return *columns_[std::size_t(i)]; }

private:
    std::unique_ptr<WindowControls> controls_;
    std::vector<std::unique_ptr<HelpBrowserColumn>> columns_;
};

class HelpBrowserSplitBar : public Splitter {
public:
    explicit HelpBrowserSplitBar(Window* parent);
    // The face with a light line along the top edge and a shadow line along the bottom edge.
    void paint(const Rectangle& r) override;
};

class HelpBrowserStatusBar : public StatusBar {
public:
    explicit HelpBrowserStatusBar(Window* parent);
};

class KHelpBrowser : public KMDIFrame {
public:
    static constexpr int kStatusHeight = 14;
    static constexpr int kSplitHeight = 5;
    static constexpr float kMinFraction = 0.05f;
    static constexpr float kMaxFraction = 0.95f;

    // A new browser on the document (a new empty help document when null), captioned by the
    // title and with the columns at its place when there is one; shown.
    static KHelpBrowser* open(std::unique_ptr<WorksheetDocument> document, const char* title);
    ~KHelpBrowser() override;

    // Lays the parts out for the frame window's output size.
    void frameResized() override;
    // The held window took a new document: unless the browser chose it, the caption and the
    // columns follow its title.
    void documentChanged() override;

    // Shows a topic chosen in the columns in the held window.
    void showTopic(const char* topic);
    // Moves the columns to the topic's place in the browser tree (the top level when none).
    void syncToTopic(const char* topic);
    // After a drag of the split bar.
    void splitMoved();

    float fraction() const { return fraction_; }
    KWorksheetWindow* worksheetWindow() const { return window_; }
    HelpBrowserColumns& columns() { return *columns_; }
    HelpBrowserSplitBar& splitBar() { return *splitBar_; }
    HelpBrowserStatusBar& statusBar() { return *statusBar_; }

    // The module's last fraction: the options' when there are options.
    static float& lastFraction();
    static float clampFraction(float f);

private:
    KHelpBrowser();

    std::unique_ptr<HelpBrowserColumns> columns_;
    std::unique_ptr<HelpBrowserSplitBar> splitBar_;
    std::unique_ptr<HelpBrowserStatusBar> statusBar_;
    KWorksheetWindow* window_ = nullptr;   // the held worksheet window (owned by the frame)
    float fraction_ = 0.3f;
    bool updating_ = false;
};

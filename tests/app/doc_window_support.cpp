// The document window tests' application window, recording frame and numbered-lines window.
#include "tests/app/doc_window_support.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "app/KHelpPageWindow.h"
#include "document/edit/Document.h"
#include "document/styles/StyleSet.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"

namespace docwin_test {

AppWindowScope::AppWindowScope() : window_(std::make_unique<WorkWindow>(nullptr, WB_APP_FRAME)) {
    window_->setSizePixel(Size(900, 700));
    window_->show();
    Application::setAppWindow(window_.get());
}

AppWindowScope::~AppWindowScope() {
    // Another scope may have installed its own window meanwhile, and that registration must
    // survive. This runs before window_ is destroyed, so the application does not keep a pointer
    // to a dead window.
    if (Application::getAppWindow() == window_.get()) Application::setAppWindow(nullptr);
}

RecordingFrame::RecordingFrame() {
    fileMenu.insertItem(itemOf(CommandId::AutoSaveSettings), "A~uto Save Settings", MIB_CHECKABLE);
    viewMenu.insertItem(itemOf(CommandId::ToolBar), "~Tool Bar", MIB_CHECKABLE);
    viewMenu.insertItem(itemOf(CommandId::StatusLine), "~Status Line", MIB_CHECKABLE);
    viewMenu.insertItem(itemOf(CommandId::ContextBar), "~Context Bar", MIB_CHECKABLE);
    helpMenu.insertItem(itemOf(CommandId::BalloonHelp), "~Balloon Help", MIB_CHECKABLE);
    KMainFrameInterface::setCurrent(this);
}

RecordingFrame::~RecordingFrame() {
    // With overlapping frames, destroying the older one leaves the newer one current.
    if (KMainFrameInterface::current() == this) KMainFrameInterface::setCurrent(nullptr);
}

void RecordingFrame::setMenuBar(MenuBarId id) {
    menuBar = id;
    calls.push_back("menubar " + std::to_string(id));
}

void RecordingFrame::setToolBar(int id) {
    toolBar = id;
    calls.push_back("toolbar " + std::to_string(id));
}

// The recorded text carries only the index, so a test that cares about the owner has to read
// contextOwner, which holds the last one passed.
void RecordingFrame::setContextBar(ContextBar index, Element* owner) {
    contextBar = index;
    contextOwner = owner;
    calls.push_back("contextbar " + std::to_string(index));
}

// The returned menus are members of this frame and die with it; an id other than these three
// yields null.
Menu* RecordingFrame::frameMenu(int menuId) {
    switch (menuId) {
    case itemOf(CommandId::FileMenu): return &fileMenu;
    case itemOf(CommandId::ViewMenu): return &viewMenu;
    case itemOf(CommandId::HelpMenu): return &helpMenu;
    default: return nullptr;
    }
}

// The parentheses on heights matter: they make `lines` copies of lineHeight, where braces would
// make a vector of just those two numbers.
LinesDocument::LinesDocument(int lines, int lineHeight, int widthIn) : heights(lines, lineHeight), width(widthIn) {}

int LinesDocument::height() const { return std::accumulate(heights.begin(), heights.end(), 0); }

// An index past the end is clamped and gives the full height: with heights 20, 30, 40, index 2
// gives 50 and index 9 gives 90.
int LinesDocument::lineTop(int index) const {
    return std::accumulate(heights.begin(), heights.begin() + std::min<std::size_t>(index, heights.size()), 0);
}

LinesWindow::LinesWindow(KFrameAdaptor* adaptor, int createFlags, LinesDocument* doc)
    : KScrolledDocWindow(adaptor, createFlags), document(doc) {
    auto* shown = new Document;
    shown->styleSet()->buildDefaultStyles();
    view = std::make_unique<WindowView>(shown, this, &fonts);
    // Gives the new view its starting scroll origin, and also counts in afterCalls, so that
    // counter is not zero after construction.
    afterScroll();
    setDocumentSize(doc->width, doc->height());
}

// The view points at this window and its fonts, so it goes first, while both are still whole.
LinesWindow::~LinesWindow() { view.reset(); }

void LinesWindow::afterScroll() {
    ++afterCalls;
    // The origin is negated: at scrollY 120 the document's top lies 120 pixels above the window's.
    if (view) view->geometry().setScrollOrigin(-scrollX, -scrollY);
}

void LinesWindow::paint(const Rectangle& r) {
    painted.push_back(r);
    push();
    intersectClipRegion(r);
    setBackgroundBrush(Brush(Color(COL_LIGHTGRAY)));
    erase(r);
    // The painted rectangle in document coordinates.
    ElementPoint from, to;
    view->geometry().windowToDocument(ElementPoint{r.left, r.top}, from);
    view->geometry().windowToDocument(ElementPoint{r.right, r.bottom}, to);
    // Lines: a band of their own colour, a stripe every 40 document pixels, the number every
    // 200, in the Normal paragraph style.
    view->selectStyleParts(-1, 0, -1, false);
    int top = 0;
    for (std::size_t i = 0; i < document->heights.size(); ++i) {
        int h = document->heights[i];
        // Keeps lines that overlap the rectangle: with from.y 40, a 20-high line at top 20 ends
        // before it and is skipped, while one at top 40 is drawn.
        if (top + h > from.y && top <= to.y) {
            // Shades run 160, 185, 210, 235 and repeat, so neighbouring lines differ; shade 160
            // gives the fill 0x5FFFA0.
            std::uint32_t shade = 160 + (i % 4) * 25;
            view->setPen(0, 0, 0, 0, false);   // no outline
            view->fillRect(ElementRect{0, top, document->width, h}, shade | 0xFF00u | ((255 - shade) << 16), 0, 1);
            view->setPen(0xC80000u, 0, 0, 1, false);
            for (int x = 0; x < document->width; x += 40)
                if (x >= from.x && x <= to.x) view->drawLine(ElementPoint{x, top}, ElementPoint{x, top + h - 1}, 0);
            const std::string number = "Line " + std::to_string(i + 1);
            // Numbers are not filtered by x as the stripes are, since text starting left of the
            // rectangle can reach into it; the clip trims the rest.
            for (int x = 0; x < document->width; x += 200)
                view->drawText(ElementPoint{x + 4, top + 2}, number.c_str(), int(number.size()), false);
        }
        // Skipped lines must advance top too, or later ones would be drawn too high.
        top += h;
    }
    pop();
}

QImage canvasImage(LinesWindow& w) {
    Size c = w.canvasSize();
    return gui::test::grabBackBuffer(w).copy(0, 0, c.width, c.height);
}

// Take canvasImage first when comparing the two, because this repaints the buffer it reads.
QImage freshCanvasImage(LinesWindow& w) {
    w.invalidate();
    w.update();
    return canvasImage(w);
}

bool ViewHost::showLinkPopup(const char* text, ElementPoint screenAnchor, int layoutWidth) {
    return KHelpPageWindow::popUp(text, this, screenAnchor, layoutWidth) != nullptr;
}

}  // namespace docwin_test

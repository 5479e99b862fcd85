// The worksheet window: its parts, construction and destruction, painting, resize, focus,
// activation, the computing state and the close question.
#include "app/KWorksheetWindow.h"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "app/KEditorPart.h"
#include "app/KFrameAdaptor.h"
#include "app/KLoadProgress.h"
#include "app/KMainFrameInterface.h"
#include "app/KWindowFacets.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetApp.h"
#include "app/PrintView.h"
#include "document/elements/plot/PlotControls.h"
#include "document/tree/CommandId.h"
#include "options/KOptions.h"
#include "platform/gui/Menu.h"
#include "platform/gui/ToolBox.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/plot/PlotOptionMenus.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "util/errjump.h"
#include "util/messages.h"
#include "document/edit/DocumentKind.h"
#include "document/tree/ElementTree.h"

namespace {

std::vector<KWorksheetWindow*>& liveWindows() {
    static std::vector<KWorksheetWindow*> windows;
    return windows;
}

// The GUI text cursor a caret places: the window's caret, detached with the cursor.
class WindowCursor : public TextCursor {
public:
    explicit WindowCursor(Window* window) { window->setCursor(&cursor_); }
    void setSize(int width, int height) override { cursor_.setSize(Size(std::max(width, 1), std::max(height, 1))); }
    void setPos(int x, int y) override { cursor_.setPos(Point(x, y)); }
    void show() override { cursor_.show(); }
    void hide() override { cursor_.hide(); }

private:
    Cursor cursor_;
};

}  // namespace

KWorksheetWindow* activeWorksheetWindow() { return dynamic_cast<KWorksheetWindow*>(KWindowFrameCalls::activeWindow()); }

// ---- the element-window part: what the caret, the selection and the elements ask -------------

class KWorksheetWindow::Target : public ElementWindow, public PlotControls {
public:
    explicit Target(KWorksheetWindow* window) : w_(window) {}
    DocumentView* view() override { return w_->view(); }
    TextCursor* createCursor() override { return new WindowCursor(w_); }
    bool isRectVisible(const ElementRect& r) override { return w_->KScrolledDocWindow::isRectVisible(toWindow(r)); }
    void scrollIntoView(const ElementRect& r) override {
        w_->KScrolledDocWindow::scrollIntoView(toWindow(r), true);
        w_->afterScroll();
    }
    void invert(const ElementRect& r) override {
        if (w_->view()) w_->view()->highlightRect(r);
    }
    void update() override { w_->Window::update(); }
    std::unique_ptr<HtmlPictureSource> drawOffscreen(int width, int height, const std::uint32_t* colour,
                                                     const std::function<void()>& draw) override {
        return w_->layout_.drawOffscreen(width, height, colour, draw);
    }
    // The window's own menu bar stays stored in the window; an element that shows a bar of its
    // own (a plot's) holds it only while it holds the caret.  The own id given again, another
    // element's context bar, or the element leaving the document brings the own bar back.
    void setMenuBarId(MenuBarId id) override { menuBar_.set(id); }
    MenuBarId menuBarId() const override { return w_->KDocWindow::menuBarId; }
    MenuBarId shownMenuBar() { return menuBar_.shown(); }
    void forgetBarOwner(const Element* element) { menuBar_.forgetOwner(element); }
    // A pop-up of the menu bar the frame shows now, or null.
    Menu* shownPopup(int popup) {
        Menu* bar = w_->frameCalls_.shownMenuBar();
        return bar ? bar->getPopupMenu(static_cast<uint16_t>(popup)) : nullptr;
    }
    // The plot elements' menus: the main frame's menu bars and plot context bars.
    PlotControls* plotControls() override { return this; }
    Menu* plotMenuBar(int id) override {
        DocumentHost* host = w_->document() ? w_->document()->host() : nullptr;
        return host ? host->menuBar(static_cast<MenuBarId>(id)) : nullptr;
    }
    ToolBox* plotContextTools(int bar) override { return w_->frameCalls_.contextTools(bar); }
    // The selection changed: the frame's Cut and Copy follow it while this window is active.
    void refreshCommandState(CommandId commandId) override {
        KMainFrameInterface* frame = KMainFrameInterface::current();
        if (frame && frame->isActiveWorksheetWindow(w_)) frame->updateCommandState(commandId);
    }
    void beep() override { Sound::beep(); }
    // The selection shows through the elements' own highlight; the zones are a debugging aid.
    bool drawsSelectionZones() const override { return false; }
    ViewCaret* caret() override { return w_->caret(); }
    Selection* selection() override { return w_->selection(); }
    void captureElement(Element* element, ElementPoint) override {
        w_->mouse_.capture(element);
        w_->captureMouse();
    }
    void releaseElement(Element* element, ElementPoint) override {
        w_->mouse_.forget(element);
        if (w_->target_) w_->target_->forgetBarOwner(element);
        w_->releaseMouse();
    }
    void setPointer(int resourceId) override {
        w_->mouse_.pointerAsked();
        w_->Window::setPointer(Pointer(resourceId));
    }
    bool executeAction(const EditCommand& command) override { return w_->executeAction(command); }
    void clearSelectionMarks() override { w_->clearMarks(); }
    void setComputing(bool on) override { w_->setComputing(on); }
    void kernelWorkQueued() override { w_->frameCalls_.wakeKernelPoll(); }
    // The animation pop-up of the plot menu bar and the animation bars' tool boxes (3 and 4).
    void setPlotMenuItem(int popup, int id, const char* text, const char* help) override {
        if (Menu* menu = shownPopup(popup)) {
            menu->setItemText(static_cast<uint16_t>(id), String(text));
            menu->setHelpText(static_cast<uint16_t>(id), String(help));
        }
    }
    void checkPlotMenuItem(int popup, int id, bool on) override {
        if (Menu* menu = shownPopup(popup)) menu->checkItem(static_cast<uint16_t>(id), on);
    }
    void enablePlotMenuItem(int id, bool on) override {
        if (Menu* bar = w_->frameCalls_.shownMenuBar()) bar->enableItem(static_cast<uint16_t>(id), on);
    }
    void setPlotToolButton(int id, bool pressed, bool enabled) override {
        for (int bar : {3, 4})
            if (ToolBox* tools = plotContextTools(bar)) {
                tools->checkItem(static_cast<uint16_t>(id), pressed);
                tools->enableItem(static_cast<uint16_t>(id), enabled);
            }
    }
    WindowBars* bars() override { return &bars_; }
    WindowLinks* links() override { return &links_; }
    WindowDrag* drag() override { return &drag_; }
    WindowEmbedding* embedding() override { return &embedding_; }

    ElementRect toWindow(const ElementRect& r) const {
        ElementPoint p{r.x, r.y};
        if (w_->view()) w_->view()->geometry().documentToWindowXY(r.x, r.y, p);
        return {p.x, p.y, r.width, r.height};
    }

private:
    KWorksheetWindow* w_;
    KElementMenuBar menuBar_{*w_};
    KWindowBars bars_{*w_, menuBar_};
    KWindowLinks links_{*w_};
    KWindowDrag drag_{*w_};
    KWindowEmbedding embedding_{*w_};
};

// ---- the view part -----------------------------------------------------------------------------

class KWorksheetWindow::View : public WindowView {
public:
    // Fonts from `cache`, else from the document's host.
    View(WorksheetDocument* document, KWorksheetWindow* window, FontCache* cache)
        : WindowView(document, window, cache), w_(window) {}
    // The document unlinks the window's undo groups while worksheetWindow still answers.
    ~View() override { leaveDocument(); }

    int viewKind() const override { return VIEW_WORKSHEET; }
    bool isWorksheetWindowView() const override { return true; }
    // A termination stops a layout; so does a cancel of the load whose window this layout
    // fills for the first time (its Cancel, a close of the main frame), which is asked here and
    // serves the events meanwhile.
    bool layoutStopRequested() override {
        const bool terminating = KWorksheetApp::terminationRequested();
        if (!terminating && loadProgress().layoutGoesOn(false)) return false;
        if (terminating) loadProgress().layoutGoesOn(true);
        w_->layout_.noteStopped();
        return true;
    }
    bool showsWorksheet() const override { return w_->showsWorksheet(); }
    void setTitle(const char* text) override {
        w_->setText(String(text ? text : ""));
        if (w_->adaptor) w_->adaptor->setTitle(String(text ? text : ""));
    }
    ViewCaret* viewCaret() override { return w_->caret(); }
    ElementWindow* worksheetWindow() override { return w_->target_.get(); }
    ElementWindow* worksheetEditTarget() override { return w_->editor_ ? w_->target_.get() : nullptr; }
    // The element that goes away is the caret's: the caret keeps its place as a point, to be
    // resolved after the edit.
    void elementChanging(Element* element) override {
        ViewCaret* c = w_->caret();
        if (c && element && c->heldElement() == element && !c->pending) c->holdAsPoint();
    }
    void forgetElement(Element* element) override {
        w_->mouse_.forget(element);
        if (w_->target_) w_->target_->forgetBarOwner(element);
        if (KMainFrameInterface* frame = KMainFrameInterface::current()) frame->forgetContextBarOwner(element);
    }
    void extentChanged(int, int, ElementPoint) override { w_->layout_.updateExtent(); }
    void redraw(const ElementRect& area) override {
        ElementRect r = static_cast<Target*>(w_->target_.get())->toWindow(area);
        const Size c = w_->canvasSize();
        long long right = std::min<long long>(static_cast<long long>(r.x) + r.width, c.width);
        long long bottom = std::min<long long>(static_cast<long long>(r.y) + r.height, c.height);
        long long left = std::max(r.x, 0), top = std::max(r.y, 0);
        if (right <= left || bottom <= top) return;
        w_->invalidate(Rectangle(Point(left, top), Size(right - left, bottom - top)));
    }

private:
    KWorksheetWindow* w_;
};

// ---- the editor part -----------------------------------------------------------------------------

class KWorksheetWindow::Editor : public KEditorPart {
public:
    Editor(WorksheetDocument* document, KWorksheetWindow* window)
        : KEditorPart(document, window->target_.get()), w_(window) {}
    void setComputing(bool on) override { w_->setComputing(on); }
    bool executeAction(const EditCommand& command) override { return w_->executeAction(command); }
    void captureElement(Element* element, ElementPoint origin) override { w_->target_->captureElement(element, origin); }
    void releaseElement(Element* element, ElementPoint origin) override { w_->target_->releaseElement(element, origin); }
    void showStatusText(const char* text) override { w_->frameCalls_.showStatus(text ? text : ""); }

private:
    KWorksheetWindow* w_;
};

// ---- construction --------------------------------------------------------------------------------

KWorksheetWindow::KWorksheetWindow(KFrameAdaptor* adaptorIn, std::unique_ptr<WorksheetDocument> document,
                                   KWindowRegistry* registry, const KViewOptions* viewOptions, MenuBarId menuBar,
                                   ContextBar contextBar)
    : KScrolledDocWindow(adaptorIn, 0), document_(document.get()), registry_(registry) {
    // A new worksheet starts as a root section holding only its placeholder.
    if (!document_->root()) {
        auto* root = new SectionElement();
        root->insertChild(new PlaceholderElement(), nullptr, kInsertAfter);
        document_->setRoot(root);
    }
    // The document asks the program's services through the running program's host.
    if (!document_->host())
        if (KWorksheetApp* app = worksheetApp()) document_->setHost(app->documentHost());
    target_ = std::make_unique<Target>(this);
    view_ = std::make_unique<View>(document.release(), this, nullptr);
    editor_ = std::make_unique<Editor>(document_, this);
    setBackgroundBrush(Brush(Color(COL_WHITE)));
    setFillInBrush(Brush(Color(COL_WHITE)));
    menuBarId = menuBar;
    toolBarId = KMainFrameInterface::kWorksheetToolBox;
    contextBarIndex = contextBar;
    viewSettings_.setViewOptions(viewOptions);
    const Size c = canvasSize();
    view_->geometry().setViewSize(std::max<long>(c.width, 1), std::max<long>(c.height, 1));
    if (registry_) {
        const std::string path = document_->filePath();
        if (isWorksheetKind(*document_) && !path.empty()) registry_->add(this, path, KWindowRegistry::kModeFile);
        else registry_->add(this, document_->title(), document_->isHelpDocument() ? KWindowRegistry::kModeHelpTopic : 0);
    }
    liveWindows().push_back(this);
    // The kernel poll starts the document's session once it is shown.
    target_->kernelWorkQueued();
    // A window made before it has its size would lay its document out one word to a line,
    // only to do it all again at the real width: the first resize or open() lays it out.
    if (c.width > 1) relayoutAll();
}

KWorksheetWindow::~KWorksheetWindow() {
    hide();
    auto& live = liveWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Nothing shared may name this window once it is gone.
    mouse_.stopTracking();
    KWindowTransfer::DragRecord& drag = KWindowTransfer::dragRecord();
    if (drag.source == this) drag.source = nullptr;
    if (drag.target == this) drag.target = nullptr;
    UndoHistory::unlinkWindow(target_.get());
    if (registry_) registry_->remove(this);
    if (frameCalls_.isActive()) frameCalls_.leaveFrame(true);
    setContextBar(kRemoveContextBar, toolBarId);   // the window shows no bar any more
    editor_.reset();
    view_.reset();   // the document goes with its last view
    target_.reset();
    document_ = nullptr;
}

const std::vector<KWorksheetWindow*>& KWorksheetWindow::all() { return liveWindows(); }



WindowView* KWorksheetWindow::view() const { return view_.get(); }
ViewCaret* KWorksheetWindow::caret() const { return editor_ ? editor_->caret() : nullptr; }
Selection* KWorksheetWindow::selection() const { return editor_ ? editor_->selection() : nullptr; }
KEditorPart* KWorksheetWindow::editorPart() const { return editor_.get(); }
ElementWindow* KWorksheetWindow::elementWindow() const { return target_.get(); }

bool KWorksheetWindow::isHelpDocument() const { return document_ && document_->isHelpDocument(); }

bool KWorksheetWindow::isReadOnly() const { return isHelpDocument() && document_->evaluator() == nullptr; }

void KWorksheetWindow::open(Element* element) {
    guardedHandler("open", [&] {
        if (KMainFrameInterface* frame = KMainFrameInterface::current())
            frame->setContextBar(contextBarIndex, nullptr);
        view_->setTitle(document_->title());
        {
            // Shown, the frame and the window may take their sizes only now: the layout below
            // runs once, at the size they end with.
            KWindowLayout::HeldForOpen held(layout_);
            if (adaptor) adaptor->showFrame(true);
            show();
        }
        enableInput(true);
        layout_.layOutForOpen();
        ViewCaret* c = caret();
        Element* root = document_->root();
        Element* stop = element ? firstCaretStop(*element) : (root ? firstCaretStop(*root) : nullptr);
        // A worksheet with nothing to stand on yet (an empty root keeps only its placeholder).
        if (!stop) stop = element ? element : (root && root->lastChild() ? root->lastChild() : root);
        if (c && stop) c->setPosition(stop, 0);
        frameCalls_.becomeActive();
        activate();
        if (c) {
            c->scrollIntoView(false);
            c->notifyElement();
            c->show();
        }
        if (adaptor) adaptor->toTop();
        grabFocus();
    });
}

// ---- scrolling ---------------------------------------------------------------------------------

void KWorksheetWindow::afterScroll() {
    if (!view_) return;
    view_->geometry().setScrollOrigin(-scrollX, -scrollY);
    // The plot and other child windows over the scrolled pixels move with them.
    if (document_) document_->repositionChildWindows();
}

// ---- painting, resize, focus ---------------------------------------------------------------------

void KWorksheetWindow::paint(const Rectangle& r) {
    if (layout_.paintingHeld()) return;
    guardedHandler("drawing", [&] {
        push();
        // The background brush: white, unless a subclass window chose another.
        setFillInBrush(getBackgroundBrush());
        setPen(Pen(getBackgroundBrush().color, 0, PEN_NULL));
        drawRect(r);
        pop();
        if (!view_ || !document_) return;
        ViewCaret* c = caret();
        if (c) c->hide();
        struct ShowAgain {
            ViewCaret* c;
            ~ShowAgain() {
                if (c) c->show();
            }
        } showAgain{c};
        ElementPoint from, to;
        if (r.isEmpty()) return;
        view_->geometry().windowToDocument({static_cast<int>(r.left), static_cast<int>(r.top)}, from);
        view_->geometry().windowToDocument({static_cast<int>(r.right) + 1, static_cast<int>(r.bottom) + 1}, to);
        // Only the erased area is drawn: an element that reaches beyond it (a line of text
        // beside a repainted button) must not draw its anti-aliased text twice there.
        push();
        intersectClipRegion(r);
        struct Unclip {
            KWorksheetWindow* w;
            ~Unclip() { w->pop(); }
        } unclip{this};
        document_->layoutForView(view_.get(), {from.x, from.y, to.x - from.x, to.y - from.y});
    });
}

void KWorksheetWindow::resize() {
    if (adaptor && adaptor->isMinimized()) return;
    const Size before = canvasSize();
    KScrolledDocWindow::resize();
    if (!view_ || layout_.heldForOpen()) return;
    if (layout_.running()) {
        layout_.askAgain();
        return;
    }
    const Size after = canvasSize();
    if (after.width != view_->geometry().viewWidth()) {
        guardedHandler("resize", [&] {
            relayoutAll();
            invalidate();
        });
    } else if (after.height != before.height) {
        view_->geometry().setViewSize(std::max<long>(after.width, 1), std::max<long>(after.height, 1));
        layout();
    }
}

void KWorksheetWindow::getFocus() {
    guardedHandler("focus", [&] {
        frameCalls_.becomeActive();
        if (ViewCaret* c = caret(); c && c->element()) {
            c->notifyElement();
            c->show();
        }
    });
}

void KWorksheetWindow::loseFocus() {
    guardedHandler("focus", [&] {
        if (ViewCaret* c = caret()) c->hide();
    });
}

void KWorksheetWindow::activate() {
    guardedHandler("activate", [&] {
        KDocWindow::activate();
        frameCalls_.becomeActive();
        // An element holding the caret may show a bar of its own (the plot bars).
        if (KMainFrameInterface* frame = KMainFrameInterface::current(); frame && target_)
            if (const MenuBarId shown = target_->shownMenuBar(); shown != menuBarId) frame->setMenuBar(shown);
        if (KMainFrameInterface* frame = KMainFrameInterface::current())
            frame->setContextBar(contextBarIndex, nullptr);
        // The element at the caret shows its own bar (a plot's angles, an input's text) now,
        // not only once the window has the focus: the window that becomes active when another
        // closes may not get it, and the frame went on showing the closed window's bar.
        if (ViewCaret* c = caret(); c && c->element()) c->notifyElement();
        if (DocumentHost* host = document_ && document_->evaluator() ? document_->host() : nullptr)
            host->showKernelStatus(document_, document_->memoryStatusText(), document_->timeStatusText());
        commands_.refreshCommands();
        frameCalls_.refreshMenus();
    });
}

// ---- the computing state ------------------------------------------------------------------------

void KWorksheetWindow::setComputing(bool on) {
    if (computing_ == on) return;
    computing_ = on;
    if (ToolBox* box = frameCalls_.worksheetToolBox()) box->enableItem(itemOf(CommandId::Interrupt), on);
    ViewCaret* c = caret();
    if (on) {
        Window::setPointer(Pointer(POINTER_WAIT));
        if (c) c->hide();
    } else {
        if (c) {
            c->scrollIntoView(false);
            c->show();
        }
        Window::setPointer(Pointer(POINTER_ARROW));
    }
}

void KWorksheetWindow::updateCaretState(bool refresh) {
    Element* root = document_ ? document_->root() : nullptr;
    const bool nothing = !root || root->mark == 0;
    if (nothing != nothingMarked_) {
        nothingMarked_ = nothing;
        if (ViewCaret* c = caret()) {
            if (nothing) c->show();
            else c->hide();
        }
    }
    if (refresh) frameCalls_.refreshMenus();
}

void KWorksheetWindow::clearMarks() {
    if (editor_) editor_->clearSelectionMarks();
    if (Selection* s = selection()) s->clear();
    mouse_.setSelecting(false);
    updateCaretState(false);
    invalidate();
}

// ---- commands and closing -------------------------------------------------------------------------

bool KWorksheetWindow::command(CommandId commandId, const CommandArgument& argument) {
    const bool done = commands_.dispatch(commandId, argument);
    if (!done) commands_.noteUnhandled(commandId);
    return done;
}

void KWorksheetWindow::swapDocument(std::unique_ptr<WorksheetDocument> document) {
    mouse_.stopTracking();
    mouse_.capture(nullptr);
    KWindowTransfer::DragRecord& drag = KWindowTransfer::dragRecord();
    if (drag.source == this) drag.source = nullptr;
    if (drag.target == this) drag.target = nullptr;
    UndoHistory::unlinkWindow(target_.get());
    editor_.reset();
    // The window keeps the font cache of its first view: the new document may have no host.
    FontCache* fonts = view_ ? view_->fontCache() : nullptr;
    view_.reset();   // the old document goes with its last view
    layout_.viewReplaced();
    document_ = document.get();
    view_ = std::make_unique<View>(document.release(), this, fonts);
    editor_ = std::make_unique<Editor>(document_, this);
    const Size c = canvasSize();
    view_->geometry().setViewSize(std::max<long>(c.width, 1), std::max<long>(c.height, 1));
}

bool KWorksheetWindow::closeQuery() {
    // A print run draws the document between events: the close waits for the run's end.
    if (PrintView::busyWith(this)) {
        commands_.printing().closeAfterRun();
        return false;
    }
    bool closing = false;
    guardedHandler("close", [&] {
        WorksheetDocument* doc = document_;
        if (doc && (computing_ || doc->computing() || doc->waitingForReadline)) {
            std::string text = "You are in the middle of a computation";
            if (doc->waitingForReadline) text += "\n(stopped in a Kelvo readline() statement).";
            text += "\nDo you wish to interrupt it?";
            if (askQuestion(text.c_str(), KWindowFiles::kStyleYesNo) == KWindowFiles::kAnswerYes) {
                command(CommandId::Interrupt);
                setComputing(false);
                doc->setComputing(false);
            }
            return;
        }
        closing = commands_.files().askToSave();
    });
    if (!closing) return false;
    if (adaptor) {
        if (theOptions) theOptions->mdiWinMaximized = adaptor->isMaximized();
        adaptor->showFrame(false);
    }
    setComputing(false);
    if (document_) document_->walks().notifyClosing();
    if (frameCalls_.isActive()) frameCalls_.leaveFrame(false);
    return KDocWindow::closeQuery();
}

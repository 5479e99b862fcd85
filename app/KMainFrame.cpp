// The main frame: construction, worksheet loading, recent files, the frame's
// close, the layout, the bars and their handlers, and the frame commands (rules in
// KMainFrame.h).  The menu and command-state members hand on to the menu rules
// (KMainFrame_menus.cpp).
#include "app/KMainFrame.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "app/KContextBar.h"
#include "app/KDocFrame.h"
#include "app/KHelpPages.h"
#include "app/help/KHelpManager.h"
#include "app/help/KHelpSaveDialogs.h"
#include "app/KKernelPoller.h"
#include "app/KLoadProgress.h"
#include "app/KMenuKeys.h"
#include "app/KStatusBar.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "app/PrintView.h"
#include "app/bar_images.h"
#include "app/dialogs/KAboutDialog.h"
#include "document/tree/DocumentHost.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/KViewOptions.h"
#include "document/styles/StyleSet.h"
#include "document/tree/CommandId.h"
#include "document/tree/ElementPosition.h"
#include "help/hhistory.h"
#include "kernel_link/KKernelSession.h"
#include "options/KOptions.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"
#include "platform/gui/StatusBar.h"
#include "platform/gui/StdDialogs.h"
#include "platform/gui/ToolBox.h"
#include "platform/os/mbtext.h"
#include "platform/os/sysprobe.h"
#include "tovu/ifvars.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

// The active worksheet window while no application object runs.
KDocWindow* gActiveWorksheet = nullptr;

// The palette's template buttons: each gives PaletteTemplate with its text.
constexpr int kFirstTemplateButton = 4051;
constexpr int kLastTemplateButton = 4795;
constexpr int kFileMenu = 1100;
constexpr int kEditMenu = 1150;
constexpr int kViewMenu = 1200;
constexpr int kPaletteMenu = 1240;
constexpr int kWindowMenu = 1350;
constexpr int kHelpMenu = 1400;
constexpr uint32_t kFileDialogStyle = WB_OPEN;   // 4132

// The new-window counter.
int gNewWindowDepth = 0;

// How long a kernel server may take to stop after it was told to.
constexpr int kServerStopMs = 5000;

// Waits until the process has exited (it may stay a zombie until the link's waiter reaps it);
// true when it has.  A process already reaped counts as exited.
bool waitForExit(pid_t pid, int timeoutMs) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = ::poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0;
}

// A path in matching double, single or back quotes loses them.
std::string unquoted(const char* path) {
    std::string p(path);
    if (p.size() >= 2 && (p.front() == '"' || p.front() == '\'' || p.front() == '`') && p.back() == p.front())
        p = p.substr(1, p.size() - 2);
    return p;
}

}  // namespace

// ---- the boundary guard of handlers ------------------------------------------------------------

// Every handler the GUI layer calls runs its work here: an error is reported as running out of
// memory during the operation, and nothing reaches Qt.
template <class F>
void KMainFrame::guarded(const char* word, F&& f) {
    try {
        ErrorGuard guard;
        f();
    } catch (...) {
        try {
            reportOutOfMemory(word);
        } catch (...) {
        }
    }
}

// ---- construction --------------------------------------------------------------------------------

KMainFrame::KMainFrame() : WorkWindow(nullptr, WB_APP_FRAME) {
    // The status bar, the poll timers and the frame's place as the application window.
    statusBar_ = std::make_unique<KStatusBar>(this);
    poller_ = std::make_unique<KKernelPoller>();
    if (KWorksheetApp* app = worksheetApp()) registry_ = app->windowRegistry;
    Application::setAppWindow(this);
    KMainFrameInterface::setCurrent(this);
    // Icon and title.
    setIcon(Icon(ResId(kIconResource)));
    setText(String((std::string("Kelvo V ") + "Release 5").c_str()));
    // The nine context bars, hidden until one is shown; their images are drawn once.
    bar_images::registerItemImages();
    for (int i = 0; i < kContextBarCount; ++i) {
        contextBars_[i] = makeContextBar(this, i).release();
        contextBars_[i]->hide();
    }
    // The first menu bar, tool box and context bar.
    setMenuBar(kFirstMenuBar);
    setToolBox(kFirstToolBox);
    setContextBar(kMathContextBar, nullptr, 0);
    // The idle handler that runs the deferred deletions.
    flushIdleHandler_ = Application::insertIdleHandler(Link(this, &KMainFrame::idleFlushDeletes), kIdlePriority);
    // The status bar as the options ask, and the poll timer's ticks.
    menuDepth_ = 0;
    if (!theOptions || theOptions->showStatusBar) statusBar_->show();
    poller_->start();
}

KMainFrame::~KMainFrame() {
    poller_->stop();
    Application::removeIdleHandler(flushIdleHandler_);
    // The windows go first: while they go they still reach the frame.
    releaseKernels();
    deferredDeletes_.flush();
    if (KMainFrameInterface::current() == this) KMainFrameInterface::setCurrent(nullptr);
    hide();
    setAppMenuBar(nullptr);
    MDI::setWindowListMenu(nullptr);
    for (Menu*& m : menuBars_) {
        delete m;
        m = nullptr;
    }
    for (ToolBox*& t : toolBoxes_) {
        delete t;
        t = nullptr;
    }
    for (KContextBar*& b : contextBars_) {
        delete b;
        b = nullptr;
    }
    statusBar_.reset();
    if (Application::getAppWindow() == this) Application::setAppWindow(nullptr);
}

void KMainFrame::releaseKernels() {
    poller_->dropLinkWatches();
    std::vector<QuietEvaluator*>& list = evaluators();
    // The servers of the links about to go: each is told to stop when its link is deleted.
    const std::vector<pid_t> servers = poller_->serverPids();
    // Worksheet windows go with their frames; their documents end their own kernels.
    std::vector<KWorksheetWindow*> windows = KWorksheetWindow::all();
    for (KWorksheetWindow* w : windows) {
        const auto& live = KWorksheetWindow::all();
        if (std::find(live.begin(), live.end(), w) == live.end()) continue;
        if (w->adaptor) delete w->adaptor;
        else delete w;
    }
    std::vector<QuietEvaluator*> left;
    left.swap(list);
    for (QuietEvaluator* e : left) delete e;
    for (QuietEvaluator* e : poller_->takeOrphans()) delete e;
    if (WorksheetHost* host = documentHost_ ? documentHost_->worksheetHost() : nullptr) host->directLink = nullptr;
    // Every server has exited before the storage it shared with us goes; one that does not stop
    // when told is ended.
    for (pid_t pid : servers)
        if (!waitForExit(pid, kServerStopMs)) {
            ::kill(pid, SIGKILL);
            waitForExit(pid, kServerStopMs);
        }
}

std::vector<QuietEvaluator*>& KMainFrame::evaluators() { return poller_->evaluators(); }

void KMainFrame::setDocumentHost(DocumentHost* host) {
    documentHost_ = host;
    WorksheetHost* worksheets = host ? host->worksheetHost() : nullptr;
    poller_->setEvaluators(worksheets ? &worksheets->evaluators : nullptr);
}

KDocWindow* KMainFrame::activeWorksheet() {
    if (KWorksheetApp* app = worksheetApp()) return dynamic_cast<KDocWindow*>(app->activeWindow);
    return gActiveWorksheet;
}

void KMainFrame::setActiveWorksheet(KDocWindow* window) {
    gActiveWorksheet = window;
    if (KWorksheetApp* app = worksheetApp()) app->activeWindow = window;
}

// ---- deferred deletion ---------------------------------------------------------------------------

long KMainFrame::idleFlushDeletes(void*) {
    guarded("command", [this] { deferredDeletes_.flush(); });
    return 0;
}

// ---- loading worksheets --------------------------------------------------------------------------

bool KMainFrame::showHelpTopic(const char* topic) {
    // Without the program's host (a frame without start-up) no topic has a page.
    if (!documentHost_ || !topic) return false;
    documentHost_->showHelpTopic(topic, nullptr);
    return true;
}

void KMainFrame::addToHelpHistory(const char* title) {
    if (!title) return;
    if (HelpHistory* history = *KHelpManager::instance().history()) HelpHistory::add(history, title, nullptr);
}

bool KMainFrame::load_worksheet(const char* pathIn, bool quiet) {
    KWorksheetApp* app = worksheetApp();
    std::string path;
    if (pathIn) {
        path = unquoted(pathIn);
    } else {
        if (app) app->enterLastDirectory(KWorksheetApp::kOpenDirectory);
        FileDialog dialog(this, kFileDialogStyle);
        dialog.addFilter(String("Kelvo Worksheet"), String("*.kws;*.kw"));
        dialog.addFilter(String("Kelvo Text"), String("*.txt"));
        dialog.addFilter(String("All Files"), String("*.*"));
        dialog.setCurFilter(String("Kelvo Worksheet"));
        if (!dialog.execute()) {
            if (app) app->enterLastDirectory(KWorksheetApp::kStartDirectory);
            return false;
        }
        path = dialog.getPath().str();
        if (app) {
            FilePath dir = FilePath::fromNative(path);
            dir.makeAbsolute();
            dir.cutName();
            app->optionsHost().applicationPath(APP_PATH_OPEN) = dir;
            app->enterLastDirectory(KWorksheetApp::kStartDirectory);
        }
    }
    if (path.empty()) return false;
    // A file that a window shows already is not opened twice: that window comes forward.
    if (registry_)
        if (Window* open = registry_->find(path, KWindowRegistry::kModeFile)) {
            if (auto* doc = dynamic_cast<KDocWindow*>(open); doc && doc->adaptor) {
                doc->adaptor->restore();
                doc->adaptor->toTop();
            } else {
                open->toTop();
            }
            addRecentFile(path.c_str());
            return true;
        }
    errorRaised = 0;
    std::unique_ptr<WorksheetDocument> document;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> viewOptions;
    loadWorksheet(path.c_str(), document, mark, viewOptions, quiet, documentHost_);
    const bool made = document != nullptr;
    // A load the user, a close or a termination cancelled needs no message.
    const bool cancelled = loadProgress().takeCancelled();
    mark.reset();
    if (made) {
        // The window's first layout belongs to the load: a cancel during it (the dialog's
        // Cancel, a close of the frame, a termination) closes the window again.
        struct LayoutPhase {
            bool on;
            LayoutPhase(bool shown, const char* file, Window* frame) : on(shown) {
                if (on) loadProgress().startLayout(file, frame);
            }
            ~LayoutPhase() {
                if (on) loadProgress().endLayout();
            }
            bool cancelled() { return std::exchange(on, false) && loadProgress().endLayout(); }
        } phase(!quiet, path.c_str(), this);
        KWorksheetWindow* window = openWorksheetWindow(std::move(document), viewOptions.get());
        const bool layoutCancelled = phase.cancelled();
        addRecentFile(path.c_str());
        if (layoutCancelled) {
            // Other windows whose layouts the served events started and the cancel stopped.
            for (KWorksheetWindow* other : KWorksheetWindow::all())
                if (other != window) other->relayoutIfStopped();
            window->closing().postClose();
        } else {
            // The frame took no input while the window opened and laid itself out, so the
            // window could not take the keyboard focus then: it takes it now.
            window->grabFocus();
            if (errorRaised) showMessage("There were problems during the loading process.\nYour worksheet may be incomplete.");
        }
    } else {
        // A read that failed may have held most of the process's memory: give the freed pages
        // back, so that what runs next (and a limit on the address space) finds them.
        ::malloc_trim(0);
        if (!quiet && !cancelled) showMessage("Unable to load the worksheet");
    }
    errorRaised = 0;
    return made;
}

KWorksheetWindow* KMainFrame::openWorksheetWindow(std::unique_ptr<WorksheetDocument> document,
                                                  const KViewOptions* viewOptions) {
    WorksheetDocument* doc = document.get();
    KMDIFrame* adaptor = KMDIFrame::create();
    auto* window = new KWorksheetWindow(adaptor, std::move(document), registry_);
    // The frame window takes the size; the held window gets the frame's output size from it.
    if (WorkWindow* frameWindow = adaptor->frameWindow()) frameWindow->setSizePixel(Size(600, 400));
    adaptor->setSize(600, 400);
    // Inside the frame's client area, below and right of the worksheets already shown.
    if (WorkWindow* frameWindow = adaptor->frameWindow()) MDI::placeNewFrame(*frameWindow, Size(600, 400));
    // The file's zoom and range switches; a file without them keeps the window's defaults.
    if (viewOptions) window->viewSettings().setViewOptions(viewOptions);
    window->open(nullptr);
    doc->notifyShown();
    return window;
}

// ---- closing -------------------------------------------------------------------------------------

bool KMainFrame::closeFrame() {
    // A print run draws a document between events: Exit waits for the run's end.
    if (PrintView::deferUntilIdle([this] { close(); })) return false;
    // A load reading between events ends first; the close comes after it.
    if (loadProgress().deferUntilLoaded([this] { close(); })) return false;
    bool taken = false;
    int32_t prettyPrint = 0, showAssumed = 0;
    std::string plotDevice;
    if (auto* window = dynamic_cast<KWorksheetWindow*>(activeWorksheet()))
        if (WorksheetDocument* doc = window->document())
            if (KInterfaceVars* vars = doc->interfaceVars()) {
                const InterfaceSettings* s = vars->settings();
                prettyPrint = static_cast<int32_t>(s->prettyprint);
                showAssumed = static_cast<int32_t>(s->showassumed);
                plotDevice = s->plotdevice;
                taken = true;
            }
    if (!Application::closeAll()) return false;
    if (taken && theOptions) {
        theOptions->prettyPrint = prettyPrint;
        theOptions->showAssumed = showAssumed;
        theOptions->plotDevice.assign(plotDevice.c_str());
    }
    deferredDeletes_.flush();
    // The frame's window closing ends the program.
    Application::quit();
    return true;
}

bool KMainFrame::closeQuery() {
    bool closed = false;
    guarded("command", [&] { closed = closeFrame(); });
    return closed;
}

void KMainFrame::paint(const Rectangle& r) { erase(r); }

// ---- layout --------------------------------------------------------------------------------------

void KMainFrame::resize() {
    const Size out = getOutputSizePixel();
    long top = getMenuBarHeight();
    long toolHeight = 0;
    if (ToolBox* box = currentToolBox_ ? toolBox(currentToolBox_) : nullptr; box && box->isVisible()) {
        const Size need = box->calcWindowSize();
        box->setPosSizePixel(Point(0, top), Size(out.width, need.height));
        toolHeight = need.height;
    }
    // Every context bar as wide as the frame and as high as the tallest, right under the tool
    // box (one pixel up, not above the top).
    long barHeight = 0;
    for (KContextBar* bar : contextBars_)
        if (bar) barHeight = std::max<long>(barHeight, bar->getSizePixel().height);
    const long barTop = std::max(top, top + toolHeight - 1);
    for (KContextBar* bar : contextBars_)
        if (bar) {
            bar->setPosSizePixel(Point(0, barTop), Size(out.width, barHeight));
            bar->setBarWidth(out.width);
        }
    long barsBelow = 0;
    if (statusBar_ && statusBar_->isVisible()) {
        const long h = statusBar_->calcWindowSizePixel().height;
        statusBar_->setPosSizePixel(Point(0, out.height - h), Size(out.width, h));
        barsBelow = h;
    }
    const bool contextShown = currentContextBar_ >= 0 && contextBars_[currentContextBar_] &&
                              contextBars_[currentContextBar_]->isVisible();
    const long above = std::max(toolHeight, contextShown ? barTop - top + barHeight : 0L);
    setClientInsets(above, barsBelow);
}

// ---- bars ----------------------------------------------------------------------------------------

Menu* KMainFrame::menuBar(int id) {
    const int index = id - kFirstMenuBar;
    if (index < 0 || index >= kMenuBarCount) return nullptr;
    if (!menuBars_[index]) {
        Menu* bar = nullptr;
        try {
            bar = new Menu(ResId(id));
        } catch (const std::exception&) {
            return nullptr;
        }
        // The activate, highlight and deactivate handlers belong to each popup; the select
        // handler of the bar sees the items of every popup.
        std::vector<Menu*> popups;
        auto collect = [&popups](Menu* m, auto& self) -> void {
            for (uint16_t pos = 0; pos < m->getItemCount(); ++pos)
                if (Menu* sub = m->getPopupMenu(m->getItemId(pos))) {
                    popups.push_back(sub);
                    self(sub, self);
                }
        };
        collect(bar, collect);
        for (Menu* p : popups) {
            p->setActivateHdl(Link(this, &KMainFrame::menuActivated));
            p->setHighlightHdl(Link(this, &KMainFrame::menuHighlighted));
            p->setDeactivateHdl(Link(this, &KMainFrame::menuDeactivated));
        }
        bar->setSelectHdl(Link(this, &KMainFrame::menuSelected));
        showMenuKeys(*bar);
        menuBars_[index] = bar;
    }
    return menuBars_[index];
}

void KMainFrame::setMenuBar(int id) {
    if (id == currentMenuBar_ || id == 1) return;
    Menu* bar = menuBar(id);
    if (!bar) return;
    currentMenuBar_ = id;
    setAppMenuBar(bar);
    MDI::setWindowListMenu(bar->getPopupMenu(kWindowMenu));
    resize();
}

Menu* KMainFrame::frameMenu(int menuId) {
    Menu* bar = currentMenuBar_ ? menuBar(currentMenuBar_) : nullptr;
    if (!bar) return nullptr;
    const auto id = static_cast<uint16_t>(menuId);
    if (Menu* popup = bar->getPopupMenu(id)) return popup;
    // A sub-menu of a popup (the View menu's Palettes).
    for (uint16_t pos = 0; pos < bar->getItemCount(); ++pos)
        if (Menu* popup = bar->getPopupMenu(bar->getItemId(pos)))
            if (Menu* sub = popup->getPopupMenu(id)) return sub;
    return nullptr;
}

ToolBox* KMainFrame::toolBox(int id) {
    const int index = id - kFirstToolBox;
    if (index < 0 || index >= kToolBoxCount) return nullptr;
    if (!toolBoxes_[index]) {
        ToolBox* box = nullptr;
        try {
            box = new ToolBox(this, ResId(id));
        } catch (const std::exception&) {
            return nullptr;
        }
        box->hide();
        box->setActivateHdl(Link(this, &KMainFrame::toolActivated));
        box->setDeactivateHdl(Link(this, &KMainFrame::toolDeactivated));
        box->setHighlightHdl(Link(this, &KMainFrame::toolHighlighted));
        box->setSelectHdl(Link(this, &KMainFrame::toolSelected));
        toolBoxes_[index] = box;
    }
    return toolBoxes_[index];
}

void KMainFrame::setToolBox(int id) {
    if (id == currentToolBox_ || id == 1) return;
    ToolBox* previous = currentToolBox_ ? toolBox(currentToolBox_) : nullptr;
    const bool previousShown = previous && previous->isVisible();
    ToolBox* box = toolBox(id);
    if (box) {
        if (!theOptions || theOptions->showToolBar) {
            const Size need = box->calcWindowSize();
            box->setPosSizePixel(Point(0, getMenuBarHeight()), Size(getOutputSizePixel().width, need.height));
            box->show();
        } else {
            box->hide();
        }
    }
    currentToolBox_ = id;
    if (previousShown && id != 0 && previous != box) previous->hide();
    resize();
}

KContextBar* KMainFrame::contextBar(int index) const {
    return index >= 0 && index < kContextBarCount ? contextBars_[index] : nullptr;
}

KMathInputBar* KMainFrame::mathInputBar() const { return dynamic_cast<KMathInputBar*>(contextBar(kMathContextBar)); }

KTextContextBar* KMainFrame::textContextBar() const {
    return dynamic_cast<KTextContextBar*>(contextBar(kTextContextBar));
}

void KMainFrame::placeContextBar(int index) {
    KContextBar* bar = contextBar(index);
    if (!bar) return;
    long top = getMenuBarHeight();
    if (ToolBox* box = currentToolBox_ ? toolBox(currentToolBox_) : nullptr; box && box->isVisible())
        top = std::max(top, top + box->getSizePixel().height - 1);
    const long width = getOutputSizePixel().width;
    bar->setPosSizePixel(Point(0, top), Size(width, bar->getSizePixel().height));
    bar->setBarWidth(width);
}

void KMainFrame::setContextBar(int index, void* owner, std::intptr_t data) {
    if (index == kRemoveContextBar) {
        if (currentContextBar_ >= 0) {
            contextOwners_.set(currentContextBar_, owner, data);
            // The input bar keeps no text of a window that went (a "quit;" that closed it).
            if (!owner)
                if (auto* input = dynamic_cast<KInputContextBar*>(contextBar(currentContextBar_))) input->showFieldText("");
        }
        return;
    }
    if (index < 0 || index >= kContextBarCount) return;
    contextOwners_.set(index, owner, data);
    if (KContextBar* bar = contextBar(index)) {
        bar->setOwner(owner);
        if (auto* input = dynamic_cast<KInputContextBar*>(bar)) input->setEditOwner(owner);
    }
    if (index != currentContextBar_ && (!theOptions || theOptions->showContextBar)) {
        KContextBar* previous = contextBar(currentContextBar_);
        placeContextBar(index);
        if (KContextBar* bar = contextBar(index)) {
            bar->prepareImages();
            bar->show();
        }
        if (previous) previous->hide();
        else resize();
    }
    currentContextBar_ = index;
    if (index == kTextContextBar || index == kMathContextBar)
        if (ToolBox* box = toolBox(kFirstToolBox)) {
            box->checkItem(kTextInputButton, index == kTextContextBar);
            box->checkItem(kMathInputButton, index == kMathContextBar);
        }
    refreshContextBarState();
}

bool KMainFrame::isActiveWorksheetWindow(const KDocWindow* window) const {
    return window && activeWorksheet() == window;
}

// ---- menu and tool-box handlers --------------------------------------------------------------------

void KMainFrame::setStatusMessage(const String& text) {
    if (statusBar_) statusBar_->setStatusMessage(text);
}

long KMainFrame::menuActivated(void* menuArg) {
    guarded("command", [&] {
        auto* menu = static_cast<Menu*>(menuArg);
        ++menuDepth_;
        if (statusBar_) statusBar_->hideItems();
        // Every popup of the menu bar follows the window before one opens (a popup may enable
        // or disable another: the Spreadsheet menu's own item on the bar); a popup of no menu
        // bar (a context menu) is brought up to date by itself.
        refreshMenus();
        updateMenu(menu);
        if (menu->getItemCount() > 0 && menu->getItemId(0) == itemOf(CommandId::New)) recentFiles_.rebuildMenu(menu);
        if (statusBar_) statusBar_->setText(menu->getHelpText(menu->getCurItemId()));
    });
    return 0;
}

long KMainFrame::menuHighlighted(void* menuArg) {
    guarded("command", [&] {
        auto* menu = static_cast<Menu*>(menuArg);
        if (statusBar_) statusBar_->setText(menu->getHelpText(menu->getCurItemId()));
    });
    return 0;
}

namespace {
// The keyboard focus goes back to the active worksheet window (the application window without
// one) when a menu command, a tool-bar button or a context-bar control has ended: the menu or
// button had it, and without a window manager nothing else gives it back, so keys were lost
// until the next click into the worksheet.
void focusBack() {
    if (KDocWindow* w = KMainFrame::activeWorksheet()) w->grabFocus();
    else if (WorkWindow* w = Application::getAppWindow()) w->grabFocus();
}
}  // namespace

long KMainFrame::menuSelected(void* menuArg) {
    auto* menu = static_cast<Menu*>(menuArg);
    frame_command(commandOfItem(menu->getCurItemId()));
    focusBack();
    return 0;
}

long KMainFrame::menuDeactivated(void*) {
    guarded("command", [&] {
        if (--menuDepth_ < 1) {
            menuDepth_ = 0;
            if (statusBar_) {
                statusBar_->setText(String());
                statusBar_->showItems();
            }
        }
    });
    return 0;
}

long KMainFrame::toolActivated(void*) {
    guarded("command", [&] {
        if (statusBar_) {
            statusBar_->setText(String());
            statusBar_->showItems();
        }
    });
    return 0;
}

long KMainFrame::toolDeactivated(void*) {
    // The pointer left the tool box: its button's help text goes and the kernel figures and the
    // free memory show again.
    guarded("command", [&] {
        if (statusBar_) statusBar_->setStatusMessage(String());
    });
    return 0;
}

long KMainFrame::toolHighlighted(void* boxArg) {
    guarded("command", [&] {
        auto* box = static_cast<ToolBox*>(boxArg);
        if (statusBar_) statusBar_->setText(box->getHelpText(box->getCurItemId()));
    });
    return 0;
}

long KMainFrame::toolSelected(void* boxArg) {
    auto* box = static_cast<ToolBox*>(boxArg);
    const uint16_t id = box->getCurItemId();
    // A palette template button gives the template command with its text.
    if (id >= kFirstTemplateButton && id <= kLastTemplateButton) {
        const std::string text = box->getItemText(id).str();
        frame_command(CommandId::PaletteTemplate, CommandArgument(text));
    } else {
        frame_command(commandOfItem(id));
    }
    focusBack();
    return 0;
}

// ---- context-bar controls --------------------------------------------------------------------------

int KMainFrame::normaliseAngle(int degrees) {
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    return degrees;
}

void KMainFrame::contextStyleChosen(bool paragraphStyle, const char* styleName) {
    frame_command(paragraphStyle ? CommandId::ParagraphStyle : CommandId::CharacterStyle,
                  CommandArgument(styleName ? styleName : ""));
    focusBack();
}

void KMainFrame::contextFontChosen(const char* fontName) {
    frame_command(CommandId::FontName, CommandArgument(fontName ? fontName : ""));
    focusBack();
}

void KMainFrame::contextSizeChosen(int size) {
    const std::string text = std::to_string(size);
    frame_command(CommandId::FontSize, CommandArgument(text));
    focusBack();
}

void KMainFrame::contextButton(CommandId commandId) {
    frame_command(commandId);
    // A bar's command may change the worksheet's math in place (the expression-editing bar's
    // replacement) while the keyboard is in the bar: the worksheet is drawn again whole, so
    // that the change shows at once and not at the next event in the window.
    if (KDocWindow* w = activeWorksheet()) w->invalidate();
    focusBack();
}

void KMainFrame::showInputBar(const InputBarState& state) {
    KMathInputBar* bar = mathInputBar();
    if (!bar || !state.owner || state.owner != bar->owner()) return;   // the bar is another's
    bar->showOwnerState(state.fieldText, state.notationPressed, state.typePressed, state.executeEnabled,
                        state.notationEnabled);
}

void KMainFrame::showExpressionBar(const ExpressionBarState& state) {
    auto* bar = dynamic_cast<KExprEditInputBar*>(contextBar(kExprEditContextBar));
    if (!bar || !state.owner || state.owner != bar->owner()) return;   // the bar is another's
    bar->showOwnerState(state);
}

bool KMainFrame::expressionBarText(std::string& out) const {
    auto* bar = dynamic_cast<KExprEditInputBar*>(contextBar(kExprEditContextBar));
    if (!bar) return false;
    out = bar->editField()->getText().str();
    return true;
}

KMainFrameInterface::InputBarState KMainFrame::inputBar() const {
    InputBarState state;
    KMathInputBar* bar = mathInputBar();
    if (!bar) return state;
    state.owner = static_cast<Element*>(bar->owner());
    state.fieldText = bar->editField()->getText().str();
    state.notationEnabled = bar->toolBox()->isItemEnabled(itemOf(CommandId::ContextStandardMath));
    state.notationPressed = bar->toolBox()->isItemChecked(itemOf(CommandId::ContextStandardMath));
    state.typePressed = bar->toolBox()->isItemChecked(itemOf(CommandId::ContextKelvoInput));
    state.executeEnabled = bar->toolBox()->isItemEnabled(itemOf(CommandId::ContextEvaluate));
    return state;
}

void KMainFrame::contextFieldChanged(const char* text) {
    guarded("command", [&] {
        KMathInputBar* bar = mathInputBar();
        // A bar whose owner has gone tells nobody.
        auto* owner = bar ? static_cast<Element*>(bar->owner()) : nullptr;
        if (auto* input = dynamic_cast<InputTextElement*>(owner)) {
            input->setTextFromField(text);
        } else if (auto* edit = dynamic_cast<ExpressionEditElement*>(owner)) {
            edit->setText(text);
            if (KDocWindow* w = activeWorksheet()) w->invalidate();
        }
    });
}

void KMainFrame::forgetContextBarOwner(const void* owner) {
    if (!owner) return;
    contextOwners_.forget(owner);
    for (KContextBar* bar : contextBars_)
        if (bar) bar->forgetOwner(owner);
    if (KMathInputBar* bar = mathInputBar()) bar->forgetEditingOwner(owner);
}

Edit* KMainFrame::focusedContextField() {
    for (KContextBar* bar : contextBars_)
        if (Edit* field = bar ? bar->focusedField() : nullptr) return field;
    return nullptr;
}

void KMainFrame::showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
    guarded("command", [&] {
        const ParaStyle* ps = styleSet ? styleSet->paraStyle(paragraphStyle) : nullptr;
        const CharStyle* cs = nullptr;
        if (styleSet && ps) cs = &styleSet->effectiveCharStyle(characterStyle, paragraphStyle, -1);
        // The rules check the buttons and the Format menu; the style box follows the indices.
        menuRules_.updateTextBar(styleSet, ps, cs);
        if (KTextContextBar* bar = textContextBar()) bar->showStyles(styleSet, paragraphStyle, characterStyle);
    });
}

void KMainFrame::adoptToolBox(ToolBox& box) {
    box.setActivateHdl(Link(this, &KMainFrame::toolActivated));
    box.setDeactivateHdl(Link(this, &KMainFrame::toolDeactivated));
    box.setHighlightHdl(Link(this, &KMainFrame::toolHighlighted));
    box.setSelectHdl(Link(this, &KMainFrame::toolSelected));
}

void KMainFrame::focusApplicationWindow() { focusBack(); }

void KMainFrame::contextAnglesEntered(int& theta, int& phi, bool giveFocusBack) {
    theta = normaliseAngle(theta);
    phi = normaliseAngle(phi);
    int angles[2] = {theta, phi};
    CommandArgument argument;
    argument.angles = angles;
    frame_command(CommandId::PlotAngles, argument);
    if (giveFocusBack) focusBack();
}

// A standard key that reaches the frame itself (no worksheet window has the keyboard, or none
// is open) runs its menu command; other keys go on as the base window's.
void KMainFrame::keyInput(const KeyEvent& e) {
    if (e.getFunction() != KEYFUNC_DONTKNOW) {
        guarded("command", [&] { runMenuKey(*this, e.getFunction()); });
        return;
    }
    WorkWindow::keyInput(e);
}

void KMainFrame::contextKeyPassed(const KeyEvent& e) {
    guarded("command", [&] {
        focusBack();
        if (KDocWindow* w = activeWorksheet()) w->keyInput(e);
    });
}

// ---- frame commands --------------------------------------------------------------------------------

void KMainFrame::closeAllHelp() {
    if (!registry_) return;
    // The visit survives windows whose destructors leave the registry.
    registry_->visit([](Window* w) {
        auto* sheet = dynamic_cast<KWorksheetWindow*>(w);
        if (!sheet || !sheet->document() || !sheet->document()->isHelpDocument()) return;
        if (sheet->adaptor) sheet->adaptor->closeFrame();
        else sheet->close();
    });
}

bool KMainFrame::injectedNewWindowError = false;

bool KMainFrame::frame_command(CommandId id, const CommandArgument& argument) {
    bool ok = true;
    try {
        ErrorGuard guard;
        KWorksheetApp* app = worksheetApp();
        auto checkIn = [this, id](int menuId, bool on) {
            if (Menu* m = frameMenu(menuId)) m->checkItem(itemOf(id), on);
        };
        if (inRange(id, CommandId::RecentFileFirst, CommandId::RecentFileLast) &&
            offsetIn(id, CommandId::RecentFileFirst) < recentFiles_.count()) {
            const std::string path = recentFiles_.path(offsetIn(id, CommandId::RecentFileFirst)).str();
            load_worksheet(path.c_str(), false);
        } else {
            switch (id) {
            case CommandId::New: {
                if (injectedNewWindowError) {
                    injectedNewWindowError = false;
                    throw std::bad_alloc();
                }
                ++gNewWindowDepth;
                struct Lower {
                    ~Lower() { --gNewWindowDepth; }
                } lower;
                openWorksheetWindow(std::make_unique<WorksheetDocument>(nullptr, nullptr, documentHost_));
                break;
            }
            case CommandId::Open: load_worksheet(nullptr, false); break;
            case CommandId::Exit: close(); break;
            case CommandId::SaveSettings:
                if (theOptions) theOptions->options_write();
                break;
            case CommandId::AutoSaveSettings:
                if (theOptions) {
                    theOptions->saveOptions = !theOptions->saveOptions;
                    checkIn(kFileMenu, theOptions->saveOptions);
                }
                break;
            case CommandId::ShowOleObjects:
                // The "Show Objects" option: the menu rule ticks the item from it, the OLE
                // elements draw by it, and the settings keep it.
                if (theOptions) {
                    theOptions->showObjects = !theOptions->showObjects;
                    checkIn(kEditMenu, theOptions->showObjects);
                }
                if (registry_) registry_->visit([](Window* w) { w->invalidate(); });
                break;
            case CommandId::ToolBar:
                if (theOptions) {
                    theOptions->showToolBar = !theOptions->showToolBar;
                    if (ToolBox* box = currentToolBox_ ? toolBox(currentToolBox_) : nullptr) box->show(theOptions->showToolBar);
                    resize();
                    checkIn(kViewMenu, theOptions->showToolBar);
                }
                break;
            case CommandId::StatusLine:
                if (theOptions) {
                    theOptions->showStatusBar = !theOptions->showStatusBar;
                    if (statusBar_) statusBar_->show(theOptions->showStatusBar);
                    resize();
                    MDI::arrangeIcons();
                    checkIn(kViewMenu, theOptions->showStatusBar);
                }
                break;
            case CommandId::ContextBar:
                if (theOptions) {
                    theOptions->showContextBar = !theOptions->showContextBar;
                    if (KContextBar* bar = contextBar(currentContextBar_)) {
                        if (theOptions->showContextBar) {
                            placeContextBar(currentContextBar_);
                            bar->prepareImages();
                        }
                        bar->show(theOptions->showContextBar);
                    }
                    resize();
                    checkIn(kViewMenu, theOptions->showContextBar);
                }
                break;
            case CommandId::SymbolPalette:
            case CommandId::ExpressionPalette:
            case CommandId::MatrixPalette: {
                Window* palette = nullptr;
                if (app)
                    palette = id == CommandId::SymbolPalette       ? app->symbolPalette
                              : id == CommandId::ExpressionPalette ? app->expressionPalette
                                                                   : app->matrixPalette;
                if (palette) {
                    palette->show(!palette->isVisible());
                    checkIn(kPaletteMenu, palette->isVisible());
                }
                break;
            }
            case CommandId::Cascade: MDI::cascade(); break;
            case CommandId::Tile: MDI::tile(); break;
            case CommandId::TileHorizontal: MDI::horizontal(); break;
            case CommandId::TileVertical: MDI::vertical(); break;
            case CommandId::ArrangeIcons: MDI::arrangeIcons(); break;
            case CommandId::CloseAll:
                // Like Exit, Close All waits for a print run's end.
                if (!PrintView::deferUntilIdle([] { Application::closeAll(); })) Application::closeAll();
                break;
            case CommandId::CloseAllHelp: closeAllHelp(); break;
            case CommandId::Introduction:
            case CommandId::IntroductionItem: showHelpTopic("introduction"); break;
            case CommandId::UsingHelp:
            case CommandId::UsingHelpItem: showHelpTopic("HelpGuide"); break;
            case CommandId::About: showAboutBox(this); break;
            case CommandId::BalloonHelp:
                if (theOptions) {
                    theOptions->balloonHelp = !theOptions->balloonHelp;
                    Help::enableBalloons(theOptions->balloonHelp);
                    checkIn(kHelpMenu, theOptions->balloonHelp);
                }
                break;
            case CommandId::SaveToDatabase: {
                auto* w = dynamic_cast<KWorksheetWindow*>(activeWorksheet());
                if (!w || !w->document() || w->document()->isHelpDocument()) {
                    showMessage("This command saves the currently active non-help worksheet.\nThere is no such "
                                "worksheet active.\n");
                    break;
                }
                KSaveHelpPageDialog(this, w->document()).execute();
                break;
            }
            case CommandId::RemoveTopic: KRemoveTopicDialog(this).execute(); break;
            case CommandId::HelpOnContext:
                if (KDocWindow* w = activeWorksheet()) {
                    KString topic;
                    CommandArgument query;
                    query.word = &topic;
                    w->command(CommandId::QueryWordAtCaret, query);
                    if (topic.length() > 0) showHelpTopic(topic.text());
                }
                break;
            case CommandId::WhatsNew: showHelpTopic("updates,R5"); break;
            case CommandId::NewUserTour: showHelpTopic("newuser"); break;
            case CommandId::TopicSearch: KHelpManager::instance().openSearchDialogs(KHelpManager::kTopicSearchDialog, helpPageDisplay()); break;
            case CommandId::FullTextSearch: KHelpManager::instance().openSearchDialogs(KHelpManager::kFullTextDialog, helpPageDisplay()); break;
            case CommandId::History: KHelpManager::instance().openSearchDialogs(KHelpManager::kHistoryDialog, helpPageDisplay()); break;
            case CommandId::PreviousTopic: showPreviousHelpTopic(true); break;
            case CommandId::NextTopic: showNextHelpTopic(true); break;
            case CommandId::ParentTopic: showParentHelpTopic(true); break;
            case CommandId::HistoryBack: helpHistoryBack(); break;
            case CommandId::HistoryForward: helpHistoryForward(); break;
            default:
                if (KDocWindow* w = activeWorksheet()) w->command(id, argument);
                break;
            }
        }
    } catch (...) {
        ok = false;
        try {
            reportOutOfMemory("command");
        } catch (...) {
        }
    }
    if (sys_resources_low()) warnLowResources();
    return ok;
}

// The main frame: construction and its end, the frame's close, the layout and the frame commands
// (rules in KMainFrame.h).  The frame's parts do the rest: KFrameBars, KFrameContextBars,
// KFrameMenuHost, KFrameHelp and KFrameWindows.
#include "app/KMainFrame.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "app/KContextBar.h"
#include "app/KDocFrame.h"
#include "app/KDocWindow.h"
#include "app/KKernelPoller.h"
#include "app/KLoadProgress.h"
#include "app/KMenuKeys.h"
#include "app/KPaletteWindow.h"
#include "app/KProgramServices.h"
#include "app/KStatusBar.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowRegistry.h"
#include "app/PrintView.h"
#include "app/bar_images.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/WorksheetDocument.h"
#include "options/KOptions.h"
#include "options/KOptionsHost.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"
#include "platform/gui/StatusBar.h"
#include "platform/gui/ToolBox.h"
#include "platform/os/sysprobe.h"
#include "tovu/ifvars.h"
#include "util/errjump.h"
#include "util/messages.h"

// ---- construction --------------------------------------------------------------------------------

KMainFrame::KMainFrame() : WorkWindow(nullptr, WB_APP_FRAME) {
    // The menus of the first menu bar and of the worksheets' bar (which the program's first window
    // asks for a moment later) are built before the first text is measured: they need no font,
    // and at a program's start the fonts are still being set up on a thread of their own then.
    // The first bar becomes the frame's once the context bars are made, below.
    bars_.menuBar(KFrameBars::kFirstMenuBar);
    bars_.menuBar(kMenuBarWorksheet);
    // The menu bar's extension button takes its icon from a file (below, once the bar is the
    // frame's), which loads Qt's image format plugins: they are loaded now, as the menus are,
    // while the fonts are still being set up.
    gui::loadImageFormats();
    // The status bar, the poll timers and the frame's place as the application window.
    bars_.createStatusBar();
    poller_ = std::make_unique<KKernelPoller>();
    if (KProgramServices* program = programServices()) windows_.setRegistry(program->windowRegistry);
    Application::setAppWindow(this);
    KMainFrameInterface::setCurrent(this);
    // Icon and title.
    setIcon(Icon(ResId(kIconResource)));
    setText(String((std::string("Kelvo V ") + "Release 5").c_str()));
    // The nine context bars, hidden until one is shown and built when first asked for (the shown
    // one below); their labels are measured now (the text bar's at its first showing: its B and U
    // are in fonts that nothing else shown uses) and their images drawn at a bar's first showing.
    bar_images::registerItemImages({KTextContextBar::kToolBoxResource});
    contextBars_.create();
    // The first menu bar, tool box and context bar.
    bars_.setMenuBar(KFrameBars::kFirstMenuBar);
    bars_.setToolBox(KFrameBars::kFirstToolBox);
    contextBars_.set(kMathContextBar, nullptr);
    // The idle handler that runs the deferred deletions.
    flushIdleHandler_ = Application::insertIdleHandler(Link(this, &KMainFrame::idleFlushDeletes), kIdlePriority);
    // The status bar as the options ask, and the poll timer's ticks.
    if (!theOptions || theOptions->showStatusBar) bars_.statusBar()->show();
    poller_->start();
}

KMainFrame::~KMainFrame() {
    poller_->stop();
    Application::removeIdleHandler(flushIdleHandler_);
    // The windows go first: while they go they still reach the frame.
    windows_.releaseKernels();
    deferredDeletes_.flush();
    if (KMainFrameInterface::current() == this) KMainFrameInterface::setCurrent(nullptr);
    hide();
    contextBars_.release();
    bars_.release();
    if (Application::getAppWindow() == this) Application::setAppWindow(nullptr);
}

std::vector<QuietEvaluator*>& KMainFrame::evaluators() { return poller_->evaluators(); }

void KMainFrame::setDocumentHost(DocumentHost* host) {
    help_.setDocumentHost(host);
    WorksheetHost* worksheets = host ? host->worksheetHost() : nullptr;
    poller_->setEvaluators(worksheets ? &worksheets->evaluators : nullptr);
}

bool KMainFrame::isActiveWorksheetWindow(const KDocWindow* window) const {
    return window && KWindowFrameCalls::activeWindow() == window;
}

// ---- a worksheet window's requests -----------------------------------------------------------------

void KMainFrame::editInMathInputBar(Element* caretElement, std::optional<int> offset) {
    if (theOptions && !theOptions->showContextBar) frame_command(CommandId::ContextBar);
    // The bar keeps an owner it has; otherwise the caret's element owns it.
    if (contextBars_.current() != kMathContextBar || !contextBars_.owner(kMathContextBar))
        setContextBar(kMathContextBar, caretElement);
    KMathInputBar* bar = contextBars_.mathInputBar();
    if (!bar) return;
    const int end = static_cast<int>(bar->editField()->getText().str().size());
    bar->setEditCaret(std::clamp(offset.value_or(end), 0, end));
}

void KMainFrame::showStatus(const char* text) {
    if (KStatusBar* bar = bars_.statusBar()) bar->setStatusMessage(String(text));
}

Menu* KMainFrame::shownMenuBar() { return menus_.menuBar(); }

ToolBox* KMainFrame::contextTools(int bar) {
    auto* tools = dynamic_cast<KToolContextBar*>(contextBars_.bar(bar));
    return tools ? &tools->tools() : nullptr;
}

void KMainFrame::showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
    contextBars_.showStyles(styleSet, paragraphStyle, characterStyle);
}

void KMainFrame::updateTextBar(StyleSet* styleSet) { menus_.rules().updateTextBar(styleSet, nullptr, nullptr); }

void KMainFrame::showPlotCoordinates(const char* text) {
    for (int bar : {1, 3})
        if (auto* plot = dynamic_cast<K2DPlotContextBar*>(contextBars_.bar(bar)))
            plot->coordinates().setText(String(text ? text : ""));
}

void KMainFrame::showPlotAngles(int theta, int phi) {
    for (int bar : {2, 4})
        if (auto* plot = dynamic_cast<K3DPlotContextBar*>(contextBars_.bar(bar))) {
            plot->theta().setValue(theta);
            plot->phi().setValue(phi);
        }
}

namespace {

// The spreadsheet's input bar (context bar 7), or null.
KInputContextBar* sheetInputBar(const KFrameContextBars& bars) { return dynamic_cast<KInputContextBar*>(bars.bar(7)); }

}  // namespace

bool KMainFrame::sheetInputText(std::string& out) {
    KInputContextBar* bar = sheetInputBar(contextBars_);
    if (!bar) return false;
    out = bar->editField()->getText().str();
    return true;
}

void KMainFrame::setSheetInputText(const std::string& text) {
    if (KInputContextBar* bar = sheetInputBar(contextBars_)) bar->showFieldText(text);
}

bool KMainFrame::contextFieldHasFocus() { return contextBars_.fieldHasFocus(); }

bool KMainFrame::clientAreaSize(Size& out) {
    // The client area lies under the menu bar; the tool box, context bar and status bar take
    // their heights from it.
    const Size all = getOutputSizePixel();
    out.width = all.width;
    out.height = std::max(0L, all.height - getMenuBarHeight() - menus_.rules().barHeights(7));
    return true;
}

void KMainFrame::wakeKernelPoll() { poller_->wake(); }

bool KMainFrame::runMenuKey(int keyFunction) {
    ::runMenuKey(*this, keyFunction);
    return true;
}

// ---- deferred deletion ---------------------------------------------------------------------------

long KMainFrame::idleFlushDeletes(void*) {
    guardedFrameHandler("command", [this] { deferredDeletes_.flush(); });
    return 0;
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
    if (KDocWindow* window = KWindowFrameCalls::activeWindow())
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
    guardedFrameHandler("command", [&] { closed = closeFrame(); });
    return closed;
}

void KMainFrame::paint(const Rectangle& r) { erase(r); }

// ---- layout --------------------------------------------------------------------------------------

void KMainFrame::resize() {
    const Size out = getOutputSizePixel();
    long top = getMenuBarHeight();
    long toolHeight = 0;
    if (ToolBox* box = bars_.shownToolBox(); box && box->isVisible()) {
        const Size need = box->calcWindowSize();
        box->setPosSizePixel(Point(0, top), Size(out.width, need.height));
        toolHeight = need.height;
    }
    // Every context bar as wide as the frame and as high as the tallest, right under the tool
    // box (one pixel up, not above the top).
    const long barTop = std::max(top, top + toolHeight - 1);
    const long barHeight = contextBars_.layOut(barTop, out.width);
    long barsBelow = 0;
    if (KStatusBar* status = bars_.statusBar(); status && status->isVisible()) {
        const long h = status->calcWindowSizePixel().height;
        status->setPosSizePixel(Point(0, out.height - h), Size(out.width, h));
        barsBelow = h;
    }
    const long above = std::max(toolHeight, contextBars_.currentShown() ? barTop - top + barHeight : 0L);
    setClientInsets(above, barsBelow);
}

// A standard key that reaches the frame itself (no worksheet window has the keyboard, or none
// is open) runs its menu command; other keys go on as the base window's.
void KMainFrame::keyInput(const KeyEvent& e) {
    if (e.getFunction() != KEYFUNC_DONTKNOW) {
        guardedFrameHandler("command", [&] { ::runMenuKey(*this, e.getFunction()); });
        return;
    }
    WorkWindow::keyInput(e);
}

// ---- frame commands --------------------------------------------------------------------------------

bool KMainFrame::frame_command(CommandId id, const CommandArgument& argument) {
    bool ok = true;
    try {
        ErrorGuard guard;
        KProgramServices* program = programServices();
        auto checkIn = [this, id](CommandId menu, bool on) {
            if (Menu* m = frameMenu(itemOf(menu))) m->checkItem(itemOf(id), on);
        };
        if (inRange(id, CommandId::RecentFileFirst, CommandId::RecentFileLast) &&
            offsetIn(id, CommandId::RecentFileFirst) < recentFiles_.count()) {
            const std::string path = recentFiles_.path(offsetIn(id, CommandId::RecentFileFirst)).str();
            windows_.load(path.c_str(), false);
        } else {
            switch (id) {
            case CommandId::New: windows_.openNew(); break;
            case CommandId::Open: windows_.load(nullptr, false); break;
            case CommandId::Exit: close(); break;
            case CommandId::SaveSettings:
                if (theOptions) theOptions->options_write();
                break;
            case CommandId::AutoSaveSettings:
                if (theOptions) {
                    theOptions->saveOptions = !theOptions->saveOptions;
                    checkIn(CommandId::FileMenu, theOptions->saveOptions);
                }
                break;
            case CommandId::ShowOleObjects:
                // The "Show Objects" option: the menu rule ticks the item from it, the OLE
                // elements draw by it, and the settings keep it.
                if (theOptions) {
                    theOptions->showObjects = !theOptions->showObjects;
                    checkIn(CommandId::EditMenu, theOptions->showObjects);
                }
                if (KWindowRegistry* registry = windows_.registry()) registry->visit([](Window* w) { w->invalidate(); });
                break;
            case CommandId::ToolBar:
                if (theOptions) {
                    theOptions->showToolBar = !theOptions->showToolBar;
                    if (ToolBox* box = bars_.shownToolBox()) box->show(theOptions->showToolBar);
                    resize();
                    checkIn(CommandId::ViewMenu, theOptions->showToolBar);
                }
                break;
            case CommandId::StatusLine:
                if (theOptions) {
                    theOptions->showStatusBar = !theOptions->showStatusBar;
                    if (KStatusBar* status = bars_.statusBar()) status->show(theOptions->showStatusBar);
                    resize();
                    MDI::arrangeIcons();
                    checkIn(CommandId::ViewMenu, theOptions->showStatusBar);
                }
                break;
            case CommandId::ContextBar:
                if (theOptions) {
                    theOptions->showContextBar = !theOptions->showContextBar;
                    if (KContextBar* bar = contextBars_.bar(contextBars_.current())) {
                        if (theOptions->showContextBar) {
                            contextBars_.place(contextBars_.current());
                            bar->prepareImages();
                        }
                        bar->show(theOptions->showContextBar);
                    }
                    resize();
                    checkIn(CommandId::ViewMenu, theOptions->showContextBar);
                }
                break;
            case CommandId::SymbolPalette:
            case CommandId::ExpressionPalette:
            case CommandId::MatrixPalette: {
                const int number = id == CommandId::SymbolPalette       ? PALETTE_GREEK
                                   : id == CommandId::ExpressionPalette ? PALETTE_BASIC
                                                                        : PALETTE_MATRIX;
                Window* palette = program ? program->paletteWindow(number) : nullptr;
                if (auto* p = dynamic_cast<KPaletteWindow*>(palette)) p->showPalette(!p->isVisible());
                else if (palette) palette->show(!palette->isVisible());
                if (palette) checkIn(CommandId::PaletteMenu, palette->isVisible());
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
            default:
                if (help_.command(id)) break;
                if (KDocWindow* w = KWindowFrameCalls::activeWindow()) w->command(id, argument);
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

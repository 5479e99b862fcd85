#include "app/KWorksheetApp.h"

#include "app/GLPlotRegionWindows.h"
#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/sheet/KD_SpreadSheet.h"

#include "typeset/devices/gdi_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/KAppEvents.h"
#include "app/KContextBar.h"
#include "app/KDocFrame.h"
#include "app/KHelpPages.h"
#include "app/help/KHelpManager.h"
#include "app/KDocWindow.h"
#include "app/KHelpDocument.h"
#include "app/KLoadProgress.h"
#include "app/KWindowFrameCalls.h"
#include "app/LogicalPalette.h"
#include "app/KMainFrame.h"
#include "app/KPaletteWindow.h"
#include "app/KSplashWindow.h"
#include "app/KStatusBar.h"
#include "app/KWorksheetWindow.h"
#include "app/dialogs/KFindDialog.h"
#include "app/dialogs/KSpreadsheetDialogs.h"
#include "app/dialogs/KTextImportDialog.h"
#include "app/dialogs/japanese_font.h"
#include "app/KTransferHooks.h"
#include "app/bar_images.h"
#include "app/program_resources.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/object/OleBridge.h"
#include "document/elements/object/OleElement.h"
#include "document/edit/Document.h"
#include "help/hwords.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/ReplyStreams.h"
#include "document/elements/plot/KD_PlotWizard.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/CharStyle.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/Element.h"
#include "document/tree/ElementMenuCache.h"
#include "document/views/FontCache.h"
#include "kernel_link/KKernelSession.h"
#include "options/KOptions.h"
#include "platform/dde/gui/dde_app.h"
#include "platform/gui/Menu.h"
#include "platform/gui/BackBuffer.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/DescriptorWatch.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/gui_test.h"
#include "platform/gui/message_hooks.h"
#include "platform/os/sysprobe.h"
#include "plot/plot_device.h"
#include "tovu/storage.h"
#include "typeset/mathedit/MathEditSession.h"
#include "typeset/typeset.h"
#include "util/errjump.h"
#include "util/exitcb.h"
#include "util/mem.h"
#include "util/messages.h"

uint32_t worksheetClipboardFormat = 0;

namespace {

KWorksheetApp* gWorksheetApp = nullptr;

// SIGTERM and SIGINT end the event loop, so that the ordinary shut-down runs (options saved,
// kernels stopped).  The handler only sets the flag and writes a byte into a pipe whose read end
// the loop watches (the loop wakes for a signal and for nothing else); loads read the flag too.
volatile std::sig_atomic_t gTerminateRequested = 0;
volatile std::sig_atomic_t gSignalPipeWrite = -1;
void requestTermination(int) {
    const int saved = errno;
    gTerminateRequested = 1;
    if (gSignalPipeWrite >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up: the byte is not needed.
        [[maybe_unused]] const ssize_t n = ::write(gSignalPipeWrite, &byte, 1);
    }
    errno = saved;
}

// The pipe from the signal handler to the loop, both ends non-blocking, open while Main runs.
class SignalPipe {
public:
    SignalPipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
        read_ = fds[0];
        write_ = fds[1];
        gSignalPipeWrite = write_;
    }
    ~SignalPipe() {
        gSignalPipeWrite = -1;
        if (read_ >= 0) ::close(read_);
        if (write_ >= 0) ::close(write_);
    }
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    int readEnd() const { return read_; }
    // Empties the pipe (several signals may have written before the loop looked).
    void drain() const {
        char bytes[64];
        while (::read(read_, bytes, sizeof bytes) > 0) {
        }
    }

private:
    int read_ = -1;
    int write_ = -1;
};

// While the save questions of one termination are open, a second one waits for them.
bool gAnsweringTermination = false;

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

KWorksheetApp* worksheetApp() { return gWorksheetApp; }

KProgramServices* programServices() { return gWorksheetApp; }

void (*oleVerbHook)(Element* element, int commandId) = nullptr;

long oleMenuMessageHook(unsigned message, uintptr_t wParam, intptr_t lParam) {
    constexpr unsigned kCommandMessage = 273;
    constexpr uintptr_t kFirstVerb = 1451, kLastVerb = 1549;
    if (message != kCommandMessage || lParam != 0 || wParam < kFirstVerb || wParam > kLastVerb) return 0;
    auto* window = activeWorksheetWindow();
    Element* current = window && window->document() ? window->document()->selection().currentElement() : nullptr;
    if (!current || current->elementKind() != KIND_OLE) return 0;
    if (oleVerbHook) oleVerbHook(current, static_cast<int>(wParam));
    return 1;
}

// A one-shot or periodic timer that calls a function.
class KWorksheetApp::FunctionTimer : public Timer {
public:
    explicit FunctionTimer(std::function<void()> f) : f_(std::move(f)) {}
    void Timeout() override { f_(); }

private:
    std::function<void()> f_;
};

KWorksheetApp::KWorksheetApp() = default;
KWorksheetApp::~KWorksheetApp() = default;

void KWorksheetApp::app_event(const String& name, const String& data) { app_events::deliver(name.str(), data.str()); }

std::string KWorksheetApp::programFile(const char* argv0) {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    return argv0 ? std::string(argv0) : std::string();
}

std::string KWorksheetApp::dataFolderOf(const std::string& install, const char* name) {
    std::string shared = install + "/share/" + name;
    return isDirectory(shared) ? shared : install + "/" + name;
}

std::string KWorksheetApp::installDirectoryOf(const std::string& programFile) {
    FilePath path = FilePath::fromNative(programFile);
    path.makeAbsolute();
    path.cutName();   // the program file
    path.cutName();   // the folder that holds it
    return path.toNative();
}

// ---- start-up ------------------------------------------------------------------------------

bool KWorksheetApp::goOnLoading(const char* path, long long bytesRead, long long fileBytes) {
    return loadProgress().goOn(path, bytesRead, fileBytes, gTerminateRequested != 0, frame);
}

namespace {

// The kernel library of the installation in `install`, or "" when it has none.
std::string kernelLibraryBeside(const std::string& install) {
    for (const char* rel : {"/platform/kernel/libkkernel.so", "/lib/kelvo/libkkernel.so"})
        if (isRegularFile(install + rel)) return install + rel;
    return "";
}

}  // namespace

void KWorksheetApp::startUp(int argc, char** argv) {
    // The splash window's timer (started once the splash shows).
    splashTimer_ = std::make_unique<FunctionTimer>([this] { splashTimeout(); });
    // What the documents ask of the program.
    documentHost_ = std::make_unique<KDocumentHost>(*this);
    // What the system is, and its start-up hook.
    isWin32s = sys_is_win32s() ? 1 : 0;
    isJapanese = sys_is_japanese() ? 1 : 0;
    sys_init_hook();
    // The memory reserve that an out-of-memory report frees.
    mem_reserve_take();
    // Message boxes, device metrics, focus and the system message hook through the GUI layer.
    gui_install_message_hooks();
    SysDeviceHooks device;
    // Devices reach this layer as their native device contexts.
    device.resolution = [](void* nativeDc, void*) -> int {
        return nativeDc ? gui::nativeDcDpiY(nativeDc) : SYS_DEFAULT_RESOLUTION;
    };
    // The display device's colour count: the display palette takes its count from here.
    device.paletteSize = [](void* nativeDc, void*) -> long { return gui::nativeDcColorCount(nativeDc); };
    sys_set_device_hooks(device);
    sys_set_focus_hook([] {
        if (WorkWindow* w = Application::getAppWindow()) w->grabFocus();
    });
    oleVerbHook = &runOleVerb;
    sys_set_message_hook_installer([] { Application::setSystemMessageHook(oleMenuMessageHook); });
    sys_install_message_hook();
    // The options: the ini file and the command line.
    theOptions = new KOptions(argc, argv, optionsHost_);
    // Other programs' events (DDE pokes) reach app_event from now on, between other events; they
    // wait until the start-up is over.
    app_events::holdForStartUp();
    ddeService_ = dde::dde_listen_app();
    // The splash window, shown unless the options say not to.
    splashTimer_->setTimeout(splashTimeoutMs);
    // Created also when it is not shown (it lives until the splash timer ends it), but then
    // nothing is drawn into it.
    const bool showSplash = theOptions && theOptions->showSplash;
    splash = new KSplashWindow(showSplash);
    splashCreated = true;
    if (showSplash && splash) {
        splash->show();
        splash->update();
        splashShown = true;
        // Start-up runs before the event loop: let the window reach the screen now.
        Application::reschedule();
    }
    splashTimer_->start();
    // The two fonts of Japanese text.
    if (isJapanese) {
        japaneseFont1 = japaneseInterfaceFont(JapaneseFont::Mincho);
        japaneseFont2 = japaneseInterfaceFont(JapaneseFont::Gothic);
    }
    // The application font.
    appFont_ = Font(String("MS Sans Serif"), Size(0, 12));
    appFont_.setTransparent(true);
    appFont_.setFamily(5);
    Application::setAppFont(appFont_);
    // The window registry and the font cache.
    windowRegistry = new KWindowRegistry();
    fontCache = new FontCache();
    findDialog = nullptr;
    dragWindow = nullptr;
    // The installation's folders, from the program's real file.
    std::string install = installDirectoryOf(programFile(argc > 0 ? argv[0] : nullptr));
    installDirectory = KString(install.c_str());
    helpDirectory = dataFolderOf(install, "kwshelp");
    set_afm_directory(dataFolderOf(install, "afm").c_str());
    plot_set_driver_folder(dataFolderOf(install, "drivers").c_str());
    // The plot devices whose plots become GL plot regions, and the regions' windows.
    installGLPlotRegions();
    // The plot device "gdi": plots drawn by the program itself inside the worksheet (they ask
    // the document host for the display's colours, the off-screen option and the build count).
    plot_driver_register("gdi", inlinePlotDriver, nullptr);
    // The kernel library beside the installation (the build tree keeps it in platform/kernel);
    // without one the link's own search applies.
    if (std::string beside = kernelLibraryBeside(install); !beside.empty()) kernelLibrary_ = beside;
    for (const char* rel : {"/kernsrv/kernsrv", "/bin/kernsrv"})
        if (isRegularFile(install + rel)) {
            kernelServer_ = install + rel;
            break;
        }
    // The worksheet clipboard format, which the transfers read.
    worksheetClipboardFormat = Clipboard::registerFormat(String("WREZURU5"));
    setTransferFormat(worksheetClipboardFormat);
    // Balloon help as the options ask.
    if (theOptions && theOptions->balloonHelp) Help::enableBalloons(true);
    // The folder the program started in.
    startDirectory = FilePath();
    startDirectory.makeAbsolute();
    // The mouse pointers.
    elementPointer = new Pointer(POINTER_TEXT);
    normalPointer = new Pointer(POINTER_ARROW);
    busyPointer = new Pointer(POINTER_WAIT);
    currentPointer = normalPointer;
    // The program's resources (menus, tool boxes, images).
    loadProgramResources();
    // The palettes' labels are measured on the thread that sets up the fonts while the frame is
    // begun (the frame registers the images with the same box left to its bar's first showing).
    bar_images::measureLabelsAhead({KTextContextBar::kToolBoxResource});
    charStyleImage = new Bitmap(gui::findImage(kCharStyleBitmapResource));
    paraStyleImage = new Bitmap(gui::findImage(kParaStyleBitmapResource));
    // The main frame, and the recent files it lists.
    frame = new KMainFrame();
    optionsHost_.setMainFrame(frame);
    optionsHost_.setActiveWorksheetFrame([]() -> WorkWindow* {
        KDocWindow* window = KWindowFrameCalls::activeWindow();
        auto* adaptor = window ? dynamic_cast<KDocFrame*>(window->adaptor) : nullptr;
        return adaptor ? adaptor->frameWindow() : nullptr;
    });
    // The recent files of the last session, into the frame's list and File menu (oldest first,
    // so the most recent ends at the top).
    if (theOptions) {
        theOptions->readRecentFiles();
        for (int i = optionsHost_.recentFileCount() - 1; i >= 0; --i)
            frame->addRecentFile(optionsHost_.recentFile(i).str().c_str());
    }
    // The frame's size, position and state from the options.
    if (theOptions) {
        Size size;
        Point position;
        if (theOptions->windowSize(size)) frame->setSizePixel(size);
        else frame->setSizePixel(Size(900, 650));
        if (theOptions->windowPosition(position)) frame->setPosPixel(position);
        if (theOptions->mainWinMaximized) frame->maximize();
    }
    // The frame shows, the splash stays on top of it.
    frame->show();
    if (splash && splashShown) {
        splash->toTop();
        splash->update();
    }
    frame->update();
    Application::reschedule();
    // The three palettes.
    if (theOptions) {
        symbolPalette = createPalette(frame, 1001, PALETTE_GREEK);
        expressionPalette = createPalette(frame, 1000, PALETTE_BASIC);
        matrixPalette = createPalette(frame, 1002, PALETTE_MATRIX);
    }
    // The display palette.
    displayPalette = new LogicalPalette(frame);
    directLink = nullptr;
    // The expression library, the reply streams, the record readers and the kernel host.
    dag_init_constants();
    storage_init_default();
    dag_init_names();
    KHelpManager::instance().start();
    registerReplyStreams();
    registerWorksheetReaders();
    // Sheets read from files are the grid-bound element.
    worksheetTagTable.registerSpreadsheetMaker(&makeSpreadsheetElement);
    IdentifierStyleTable::loadBuiltin();
    statics_ = std::make_unique<StorageArea>();
    storage_init(statics_.get(), 0, "kwsstatics");
    noMemoryText = doubleQueryText = queryText = charText = emptySequence = nullptr;
    // The placeholder expressions, before the first worksheet lays out a math element.
    initExpressionPlaceholders();
    // The kernel sessions show their results through the typesetter's denormalisation.
    kl_set_display_converter(denormalise_dag);
    // The options reach the documents through the one host the frame hands them.
    const FilePath& templ = optionsHost_.applicationPath(APP_PATH_TEMPLATE);
    const bool hasTemplate = !templ.isCurrentDir() && isRegularFile(templ.toNative());
    documentHost_->takeOptions(theOptions, hasTemplate ? templ.toNative() : std::string(), kernelLibrary_, kernelServer_);
    frame->setDocumentHost(documentHost_.get());
    // The worksheets the command line names, or a new one.
    if (theOptions)
        for (const std::string& path : theOptions->commandLineWorksheets()) frame->windows().load(path.c_str(), false);
    if (Application::getMDIWindowCount() == 0) frame->frame_command(CommandId::New);
    // The splash goes now when its time is already up.
    if (splash && !splashTimer_->isActive()) deleteSplash();
    // Events that came meanwhile are handled once the program is first idle.
    app_events::startUpOver();
}

// ---- shut-down -----------------------------------------------------------------------------

void KWorksheetApp::shutDown() {
    // No more events from other programs; the service's socket file goes.
    ddeService_.reset();
    // The kernels end first: documents, sessions and links use the storage areas freed below.
    if (frame) frame->windows().releaseKernels();
    directLink = nullptr;
    if (splash) deleteSplash();
    // The exit callbacks; the options and the recent files are written.
    exitcb_run_all();
    if (theOptions) {
        // The frame's list is the one this session kept up to date (opened and saved
        // worksheets): it is what the options write, with the options, in one replace.
        if (frame)
            for (int i = frame->recentFiles().count() - 1; i >= 0; --i) optionsHost_.addRecentFile(frame->recentFiles().path(i));
        theOptions->writeAtExit();
    }
    // The palettes are hidden.
    for (Window* p : {symbolPalette, expressionPalette, matrixPalette})
        if (p) p->hide();
    // The OLE support library goes (nothing happens when no OLE object ever loaded it).
    unloadOleBridge();
    // The identifier styles and the default storage areas go.
    IdentifierStyleTable::free();
    // The help manager's files, history and areas go before the default areas.
    if (frame) frame->setDocumentHost(nullptr);
    documentHost_.reset();
    KHelpManager::instance().stop();
    // The default area is freed and the library's tables kept there (the deep copy's table, the
    // back references) are made again, as a fresh start leaves them: a deep copy after shut-down
    // or during a later start-up in this process must not read the freed ones.  The area stack
    // goes back to the default area alone first, as a start-up sets it (an operation cut short
    // by an error may have left an area on it).
    storage_init_default();
    storage_reset();
    storage_free_fallback();
    // The shared constants and the interned names stay (they live in areas of their own, never
    // freed): a later start-up in this process finds them valid.
    // The palette windows go.
    for (Window** p : {&symbolPalette, &expressionPalette, &matrixPalette}) {
        delete *p;
        *p = nullptr;
    }
    for (int i = 0; i < PALETTE_COUNT; ++i) optionsHost_.setPaletteWindow(i, nullptr);
    // The per-kind context menus, the Find dialog and the printer go.
    ElementMenuCache::instance().release();
    delete findDialog;
    findDialog = nullptr;
    optionsHost_.releasePrinter();
    // The window registry goes.
    delete windowRegistry;
    windowRegistry = nullptr;
    // The font cache goes after the frame (below): the views of its windows release their fonts
    // to it.
    // The mouse pointers go.
    delete elementPointer;
    delete normalPointer;
    delete busyPointer;
    elementPointer = normalPointer = busyPointer = currentPointer = nullptr;
    // The options go.
    delete theOptions;
    theOptions = nullptr;
    // The display palette and the style images go.
    delete displayPalette;
    displayPalette = nullptr;
    delete charStyleImage;
    delete paraStyleImage;
    charStyleImage = paraStyleImage = nullptr;
    // The program's own storage area and the reply streams go.
    if (statics_) storage_free(statics_.get());
    statics_.reset();
    noMemoryText = doubleQueryText = queryText = charText = emptySequence = nullptr;
    // The keep table lives in one of the freed areas.
    dag_forget_keep();
    freeReplyStreams();
    // The memory reserve goes; the system's exit hook runs.
    mem_reserve_release();
    sys_exit_hook();
    // The main frame goes, then the font cache its views released their fonts to.
    optionsHost_.setMainFrame(nullptr);
    optionsHost_.setActiveWorksheetFrame(nullptr);
    delete frame;
    frame = nullptr;
    delete fontCache;
    fontCache = nullptr;
    // The metafile export's fonts, pens and laid-out levels.
    gdi_typeset_cleanup();
    splashTimer_.reset();
}

void KWorksheetApp::Main(int argc, char** argv) {
    gWorksheetApp = this;
    splashCreated = splashDeleted = splashShown = false;
    // The signals are taken before start-up, so that one arriving while the program starts
    // waits for the loop below and the ordinary shut-down instead of ending the program at
    // once.  A mask inherited from the starting program would hold them back for ever.
    gTerminateRequested = 0;
    SignalPipe signalPipe;
    struct sigaction action {};
    action.sa_handler = requestTermination;
    sigemptyset(&action.sa_mask);
    struct sigaction oldTerm {}, oldInt {};
    ::sigaction(SIGTERM, &action, &oldTerm);
    ::sigaction(SIGINT, &action, &oldInt);
    sigset_t terminating;
    sigemptyset(&terminating);
    sigaddset(&terminating, SIGTERM);
    sigaddset(&terminating, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &terminating, nullptr);
    startUp(argc, argv);
    // A termination is answered from the loop, never inside a load.
    FunctionTimer terminationCheck([this, &terminationCheck] {
        if (!gTerminateRequested || gAnsweringTermination) return;
        // A load ends itself on the flag; the answer follows its end.
        if (loadProgress().deferUntilLoaded([&terminationCheck] { terminationCheck.start(); })) return;
        gTerminateRequested = 0;
        gAnsweringTermination = true;
        const bool ending = answerTermination();
        gAnsweringTermination = false;
        if (ending) return;
        // The program goes on (a Cancel in a save question): what a layout left unplaced then
        // is placed now, and a signal that came while the questions were open is answered next.
        for (KWorksheetWindow* w : KWorksheetWindow::all()) w->layout().relayoutIfStopped();
        if (gTerminateRequested) terminationCheck.start();
    });
    terminationCheck.setTimeout(0);
    std::unique_ptr<DescriptorWatch> signalWatch;
    if (signalPipe.readEnd() >= 0)
        signalWatch = std::make_unique<DescriptorWatch>(signalPipe.readEnd(), [&signalPipe, &terminationCheck] {
            signalPipe.drain();
            terminationCheck.start();
        });
    // The messages of the worksheets the command line named, which loaded before the loop ran,
    // show in their boxes as the loop starts, as those of File > Open do.
    FunctionTimer heldMessages([this] {
        if (frame) frame->windows().showHeldMessages();
    });
    heldMessages.setTimeout(0);
    heldMessages.start();
    std::unique_ptr<FunctionTimer> loopProbe;
    if (onLoopRunning) {
        loopProbe = std::make_unique<FunctionTimer>([this] { onLoopRunning(*this); });
        loopProbe->setTimeout(0);
        loopProbe->start();
    }
    try {
        ErrorGuard guard;
        try {
            Application::execute();
        } catch (const ErrorJump&) {
            throw;
        } catch (...) {
            // Anything else that escaped the program's handlers ends the loop the same way.
            raiseRecord(nullptr);
        }
    } catch (const ErrorJump&) {
        // The loop has ended, but the frame is still up: the box shows over it.
        ErrorBox(frame, MESSAGE_ERROR_STYLE, String("Internal Kelvo Error.  Exiting.")).execute();
    }
    loopProbe.reset();
    signalWatch.reset();
    terminationCheck.stop();
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGINT, &oldInt, nullptr);
    shutDown();
    gWorksheetApp = nullptr;
}

bool KProgramServices::terminationRequested() { return gTerminateRequested != 0; }

bool KWorksheetApp::answerTermination() {
    if (!frame) {
        Application::quit();
        return true;
    }
    if (gui::test::isActive() || !frame->isVisible()) {
        saveRecoveryCopies();
        Application::quit();
        return true;
    }
    // Quits when every window closed; a Cancel keeps the program running.
    return frame->closeQuery();
}

namespace {

// A file name beside the worksheet (or in the current directory for one never saved) that
// names no existing file: "<name>.recovered.kws", then "<name>.recovered-2.kws" and on.
std::string recoveryPathOf(const std::string& path, const std::string& title) {
    std::string base = path;
    if (base.empty()) {
        std::string name = title.empty() ? std::string("Untitled") : title;
        for (char& c : name)
            if (c == '/') c = '_';
        base = name;
    } else if (const std::size_t dot = base.rfind('.');
               dot != std::string::npos && (base.rfind('/') == std::string::npos || dot > base.rfind('/'))) {
        base.resize(dot);
    }
    struct stat st;
    for (int n = 1;; ++n) {
        std::string candidate = base + (n == 1 ? std::string(".recovered") : ".recovered-" + std::to_string(n)) + ".kws";
        if (::stat(candidate.c_str(), &st) != 0) return candidate;
    }
}

}  // namespace

void KWorksheetApp::saveRecoveryCopies() {
    for (KWorksheetWindow* w : KWorksheetWindow::all()) {
        WorksheetDocument* doc = w->document();
        if (!doc || !doc->modified) continue;
        const std::string copy = recoveryPathOf(doc->filePath(), doc->title() ? doc->title() : "");
        if (w->commands().files().writeFile(copy, KWindowFiles::kSaveWorksheet))
            std::fprintf(stderr, "wkelvo: modified worksheet saved as %s\n", copy.c_str());
        else
            std::fprintf(stderr, "wkelvo: modified worksheet %s could not be saved to %s\n",
                         doc->filePath().empty() ? "(untitled)" : doc->filePath().c_str(), copy.c_str());
    }
}

// ---- services ------------------------------------------------------------------------------

void KWorksheetApp::fatal_error(int16_t code) {
    char text[64];
    std::snprintf(text, sizeof text, "Fatal Application Error: code %d", static_cast<int>(code));
    debug_print(text);
    if (static_cast<uint16_t>(code) != kFatalNoBox) showMessage(text);
    Application::abort(String());
}

void KWorksheetApp::initExpressionPlaceholders() {
    if (!statics_) return;
    StoragePush push(statics_.get());
    auto make = [](Dag& slot, Dag value) {
        if (slot) return;
        slot = value;
        dag_keep(slot);
    };
    make(noMemoryText, dag_name("[ Insufficient memory to display expression ]"));
    make(queryText, dag_name("%?"));
    make(doubleQueryText, dag_name("%??"));
    make(charText, dag_name("%c"));
    make(emptySequence, dag_new0(DAG_EXPSEQ));
    make(emptyMathText, dag_name("%?"));
    make(layoutFailureText, dag_name("[ Unable to display expression ]"));
    // The math-input editor compares with and inserts these very NAMEs.
    mathedit_set_placeholders(queryText, doubleQueryText, charText);
}

void KWorksheetApp::showBusy(bool busy, const char* text) {
    if (busy) {
        Application::setBusy(true);
        // Without a message (a spreadsheet's or a plot's computation) only the wait pointer
        // shows: a bare "..." in the status bar would tell the user nothing.
        if (frame && text && *text) frame->bars().setStatusMessage(String((std::string(text) + "...").c_str()));
    } else {
        if (frame) frame->bars().setStatusMessage(String());
        if (Application::isWaitMode()) Application::setBusy(false);
    }
}

bool KWorksheetApp::isMonochrome() const { return displayPalette && displayPalette->count() <= 2; }

bool KWorksheetApp::ensurePrinter() {
    if (!printer() && theOptions) theOptions->readPrinter();
    return printer() != nullptr;
}

void KWorksheetApp::enterLastDirectory(int kind) {
    switch (kind) {
    case kOpenDirectory: optionsHost_.applicationPath(APP_PATH_OPEN).setCwd(); break;
    case kSaveAsDirectory: optionsHost_.applicationPath(APP_PATH_SAVEAS).setCwd(); break;
    case kHyperlinkDirectory: optionsHost_.applicationPath(APP_PATH_HYPERLINK).setCwd(); break;
    case kStartDirectory: startDirectory.setCwd(); break;
    default: break;
    }
}

void KWorksheetApp::deleteSplash() {
    delete splash;
    splash = nullptr;
    splashDeleted = true;
}

void KWorksheetApp::splashTimeout() {
    if (Application::isRunning() && splash) deleteSplash();
}


// A palette with the frame as parent, placed as the options say and shown when enabled; the
// options host answers its place and visibility from now on.  Null when it cannot be built.
namespace {

// Builds a palette of one of the three resources with the frame as parent and handler of its
// tool box; null when it cannot be built.
KPaletteWindow* createPaletteWindow(KMainFrame* frame, int resource) {
    try {
        auto palette = std::make_unique<KPaletteWindow>(frame, resource, resource, true);
        if (frame) frame->bars().adoptToolBox(palette->tools());
        return palette.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

Window* KWorksheetApp::createPalette(Window* frameWindow, int resourceId, int paletteIndex) {
    auto* mainFrame = dynamic_cast<KMainFrame*>(frameWindow);
    KPaletteWindow* palette = createPaletteWindow(mainFrame, resourceId);
    if (!palette) return nullptr;
    if (theOptions && paletteIndex >= 0 && paletteIndex < PALETTE_COUNT) {
        const PalettePlacement& place = theOptions->palettes[paletteIndex];
        palette->setPosPixel(Point(place.x, place.y));
        if (place.enabled) palette->showPalette(true);
        if (mainFrame)
            if (Menu* menu = mainFrame->frameMenu(itemOf(CommandId::PaletteMenu)))   // View > Palettes
                menu->checkItem(itemOf(commandAt(CommandId::SymbolPalette, paletteIndex)), place.enabled);
    }
    if (paletteIndex >= 0 && paletteIndex < PALETTE_COUNT) optionsHost_.setPaletteWindow(paletteIndex, palette);
    return palette;
}

KMainFrameInterface* KWorksheetApp::frameInterface() const { return frame; }

const DagWord* KWorksheetApp::placeholder(MathPlaceholder which) const {
    switch (which) {
    case MathPlaceholder::Empty: return emptyMathText;
    case MathPlaceholder::LayoutFailure: return layoutFailureText;
    }
    return nullptr;
}

bool KWorksheetApp::showFindDialog() {
    if (!findDialog)
        findDialog = new KFindDialog(frame, [this](CommandId command, std::string_view text) {
            if (frame) frame->frame_command(command, CommandArgument(text));
        });
    auto* dialog = dynamic_cast<KFindDialog*>(findDialog);
    if (!dialog) return false;
    dialog->prepare();
    dialog->show(true);
    return true;
}

std::string KWorksheetApp::findText() const {
    auto* dialog = dynamic_cast<KFindDialog*>(findDialog);
    return dialog ? dialog->text() : std::string();
}

Window* KWorksheetApp::paletteWindow(int palette) const {
    Window* const palettes[PALETTE_COUNT] = {symbolPalette, expressionPalette, matrixPalette};
    static_assert(PALETTE_GREEK == 0 && PALETTE_BASIC == 1 && PALETTE_MATRIX == 2);
    return palette >= 0 && palette < PALETTE_COUNT ? palettes[palette] : nullptr;
}

// The main frame's worksheet windows: loading, opening, the New command and the end of every
// window and kernel (rules in KFrameWindows.h).
#include "app/KFrameWindows.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/KAppOptionsHost.h"
#include "app/KDocFrame.h"
#include "app/KFrameBars.h"
#include "app/KFrameContextBars.h"
#include "app/KFrameParts.h"
#include "app/KKernelPoller.h"
#include "app/KLoadProgress.h"
#include "app/KProgramServices.h"
#include "app/KRecentFiles.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetWindow.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "kernel_link/KKernelSession.h"
#include "platform/gui/Application.h"
#include "platform/gui/StdDialogs.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

constexpr uint32_t kFileDialogStyle = WB_OPEN;   // 4132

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

bool KFrameWindows::injectedNewWindowError = false;

bool KFrameWindows::load(const char* pathIn, bool quiet) {
    KProgramServices* program = programServices();
    std::string path;
    if (pathIn) {
        path = unquoted(pathIn);
    } else {
        if (program) program->enterLastDirectory(KProgramServices::kOpenDirectory);
        FileDialog dialog(&frame_.frameWindow(), kFileDialogStyle);
        dialog.addFilter(String("Kelvo Worksheet"), String("*.kws;*.kw"));
        dialog.addFilter(String("Kelvo Text"), String("*.txt"));
        dialog.addFilter(String("All Files"), String("*.*"));
        dialog.setCurFilter(String("Kelvo Worksheet"));
        if (!dialog.execute()) {
            if (program) program->enterLastDirectory(KProgramServices::kStartDirectory);
            return false;
        }
        path = dialog.getPath().str();
        if (program) {
            FilePath dir = FilePath::fromNative(path);
            dir.makeAbsolute();
            dir.cutName();
            program->optionsHost().applicationPath(APP_PATH_OPEN) = dir;
            program->enterLastDirectory(KProgramServices::kStartDirectory);
        }
    }
    if (path.empty()) return false;
    // A file that a window shows already is not opened twice: that window comes forward.
    if (registry_)
        if (Window* shown = registry_->find(path, KWindowRegistry::kModeFile)) {
            if (auto* doc = dynamic_cast<KDocWindow*>(shown); doc && doc->adaptor) {
                doc->adaptor->restore();
                doc->adaptor->toTop();
            } else {
                shown->toTop();
            }
            frame_.recentFiles().add(path.c_str());
            return true;
        }
    errorRaised = 0;
    std::unique_ptr<WorksheetDocument> document;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> viewOptions;
    loadWorksheet(path.c_str(), document, mark, viewOptions, quiet, frame_.documentHost());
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
        } phase(!quiet, path.c_str(), &frame_.frameWindow());
        KWorksheetWindow* window = open(std::move(document), viewOptions.get());
        const bool layoutCancelled = phase.cancelled();
        frame_.recentFiles().add(path.c_str());
        if (layoutCancelled) {
            // Other windows whose layouts the served events started and the cancel stopped.
            for (KWorksheetWindow* other : KWorksheetWindow::all())
                if (other != window) other->layout().relayoutIfStopped();
            window->closing().postClose();
        } else {
            // The frame took no input while the window opened and laid itself out, so the
            // window could not take the keyboard focus then: it takes it now.
            window->grabFocus();
            if (errorRaised) report("There were problems during the loading process.\nYour worksheet may be incomplete.");
        }
    } else {
        // A read that failed may have held most of the process's memory: give the freed pages
        // back, so that what runs next (and a limit on the address space) finds them.
        ::malloc_trim(0);
        if (!quiet && !cancelled) report("Unable to load the worksheet");
    }
    errorRaised = 0;
    return made;
}

void KFrameWindows::report(const char* text) {
    if (Application::isRunning()) showMessage(text);
    else heldMessages_.emplace_back(text);
}

void KFrameWindows::showHeldMessages() {
    std::vector<std::string> held;
    held.swap(heldMessages_);
    for (const std::string& text : held) showMessage(text.c_str());
}

KWorksheetWindow* KFrameWindows::open(std::unique_ptr<WorksheetDocument> document, const KViewOptions* viewOptions) {
    WorksheetDocument* doc = document.get();
    KMDIFrame* adaptor = KMDIFrame::create();
    auto* window = new KWorksheetWindow(adaptor, std::move(document), registry_);
    // The frame window takes the size; the held window gets the frame's output size from it.
    // The document is laid out once, by open(), at the size the window ends with: a long
    // worksheet's layout is most of the time its opening takes.
    {
        KWindowLayout::HeldForOpen held(window->layout());
        if (WorkWindow* frameWindow = adaptor->frameWindow()) frameWindow->setSizePixel(Size(600, 400));
        adaptor->setSize(600, 400);
        // Inside the frame's client area, below and right of the worksheets already shown.
        if (WorkWindow* frameWindow = adaptor->frameWindow()) MDI::placeNewFrame(*frameWindow, Size(600, 400));
    }
    // The file's zoom and range switches; a file without them keeps the window's defaults.
    if (viewOptions) window->viewSettings().setViewOptions(viewOptions);
    window->open(nullptr);
    doc->walks().notifyShown();
    return window;
}

void KFrameWindows::openNew() {
    if (injectedNewWindowError) {
        injectedNewWindowError = false;
        throw std::bad_alloc();
    }
    open(std::make_unique<WorksheetDocument>(nullptr, nullptr, frame_.documentHost()));
}

void KFrameWindows::releaseKernels() {
    KKernelPoller& poller = frame_.kernelPoller();
    poller.dropLinkWatches();
    std::vector<QuietEvaluator*>& list = frame_.evaluators();
    // The servers of the links about to go: each is told to stop when its link is deleted.
    const std::vector<pid_t> servers = poller.serverPids();
    // Worksheet windows go with their frames; their documents end their own kernels.  The last
    // to go would have the frame show its default context bar, menu bar and tool box and bring
    // its menus up to date, all for nobody.
    frame_.contextBars().stopShowing();
    frame_.bars().stopUpdating();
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
    for (QuietEvaluator* e : poller.takeOrphans()) delete e;
    if (DocumentHost* host = frame_.documentHost(); host && host->worksheetHost()) host->worksheetHost()->directLink = nullptr;
    // Every server has exited before the storage it shared with us goes; one that does not stop
    // when told is ended.
    for (pid_t pid : servers)
        if (!waitForExit(pid, kServerStopMs)) {
            ::kill(pid, SIGKILL);
            waitForExit(pid, kServerStopMs);
        }
}

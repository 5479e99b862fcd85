// Application events from other programs: choosing the target worksheet, running math text,
// inserting a worksheet file, opening and printing files, one event at a time.
#include "app/KAppEvents.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include <sys/stat.h>

#include "app/CommandArgument.h"
#include "app/KDocWindow.h"
#include "app/KFrameAdaptor.h"
#include "app/KMainFrame.h"
#include "app/KProgramServices.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetWindow.h"
#include "app/PrintView.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/elements/WorksheetFragment.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/ResultSink.h"
#include "document/exec/WorksheetDocument.h"
#include "document/styles/ElementKind.h"
#include "document/tree/EditCommand.h"
#include "document/tree/Element.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Application.h"
#include "util/KString.h"
#include "util/messages.h"
#include "document/edit/DocumentKind.h"

namespace app_events {

namespace {

constexpr std::uint16_t kPrintWithDialog = 2;
constexpr std::uint16_t kPrintWithKeptChoice = 1;

bool gHandling = false;
std::deque<std::pair<std::string, std::string>> gWaiting;
// Start-up holds the events (holdForStartUp) until the idle handler that startUpOver adds.
bool gStartingUp = false;
std::uint64_t gStartUpIdle = 0;
// Before the other idle handlers: what waits is the first thing the started program does.
constexpr int kStartUpIdlePriority = 1;
// How often a text event waiting for a start-up statement looks again.
constexpr unsigned kStartUpStatementRecheckMs = 10;

bool runFrameCommand(KMainFrame& frame, CommandId id, const CommandArgument& argument = {}) {
    return frame.frame_command(id, argument);
}

// Brings a document window in front and gives it the focus.
void bringForward(KDocWindow* window) {
    if (!KDocWindow::isLive(window)) return;
    if (KFrameAdaptor* adaptor = window->adaptor) {
        adaptor->toTop();
        adaptor->activateHeld();
        adaptor->grabFocus();
    } else {
        window->toTop();
        window->grabFocus();
    }
}

// The worksheet window that takes the text of a text event, or null when none could be had.
KWorksheetWindow* chooseTarget(KMainFrame& frame) {
    if (frame.isMinimized()) frame.restore();
    frame.toTop();
    KWorksheetWindow* window = activeWorksheetWindow();
    WorksheetDocument* document = window ? window->document() : nullptr;
    const bool usable =
        document && isWorksheetKind(*document) && document->hasIdleSession();
    if (!usable) {
        // A new worksheet in a new window.  The frame may refuse one: then the active window is
        // still the one that would not do, or there is none.
        KWorksheetWindow* before = window;
        runFrameCommand(frame, CommandId::New);
        window = activeWorksheetWindow();
        if (window == before || !window || !window->document()) return nullptr;
    }
    if (window->adaptor && window->adaptor->isMinimized()) window->adaptor->restore();
    window->update();
    return window;
}

// Puts the caret at the end of the document's last top-level element, in view.
void caretToEnd(KWorksheetWindow& window) {
    ViewCaret* caret = window.caret();
    Element* root = window.document() ? window.document()->root() : nullptr;
    if (!caret || !root) return;
    caret->hide();
    if (Element* last = root->lastChild()) caret->setPosition(last, -1);
    caret->scrollIntoView(false);
    caret->show();
}

// A whole worksheet file reads as its root section: the file's elements are its children, and
// they, not the section, go into the worksheet (a section would nest the file's elements in a
// section of their own inside the worksheet's last one).
void unwrapFileRoot(WorksheetFragment& fragment) {
    if (fragment.rowCount() != 1 || fragment.rowLength(0) != 1) return;
    Element* section = fragment.elementAt(0, 0);
    if (!section || section->elementKind() != KIND_SECTION) return;
    std::unique_ptr<Element> root(fragment.takeElement(0, 0));
    while (root->childCount() > 0) {
        Element* child = root->childAt(0);
        if (!root->removeChildAt(0)) break;
        fragment.appendToLastRow(child);
    }
}

void launchText(KMainFrame& frame, const std::string& text) {
    KWorksheetWindow* window = chooseTarget(frame);
    if (!window) return;
    // The results come back as a new group at the end of the worksheet; the sink goes with
    // its computation.
    WorksheetDocument* document = window->document();
    // A worksheet still holding only its end placeholder makes its first input now: it would
    // make it when the kernel first goes idle, but the result group arrives in front of it and
    // the caret moves onto the result, so the worksheet would be left without an input.
    Element* top = document->root();
    if (auto* placeholder = top ? dynamic_cast<PlaceholderElement*>(top->firstChild()) : nullptr)
        placeholder->command(EditCommand(EditAction::Idle));
    document->executeInput(new ResultSink(document), KString(text.c_str()));
}

// Table text: rows end with a line end, cells are separated by tabs.  A path has neither.
bool isTableText(const std::string& data) { return data.find_first_of("\t\n") != std::string::npos; }

// The table becomes a spreadsheet in a new group at the end of the worksheet, its cells the
// table's in place (row 1, column 1 the first), evaluated as the user's inputs are.
void pasteTable(KWorksheetWindow& window, const std::string& table) {
    SheetRegion* sheet = makeSpreadsheetElement();
    sheet->editing().writeTable(table, 1, 1);
    WorksheetDocument* document = window.document();
    UndoHistory* history = document->undoHistory();
    if (history) history->beginGroup("Paste", window.caret(), false);
    caretToEnd(window);
    if (window.commands().inserts().insertInNewGroup(sheet)) {
        document->modified = true;
        document->relayout();
        sheet->evaluation().evaluateAll(true);
        window.invalidate();
    } else {
        delete sheet;
    }
    if (history) history->endUndoGroup(window.caret());
}

// The message for a paste whose file could not be read: what failed, the path on a line of
// its own, and why when the system says (a file that opens but is no worksheet: damaged).
std::string unreadablePasteMessage(const std::string& path) {
    std::string text = "Unable to insert the worksheet file\n" + path + "\n";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return text + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return text + "It is not a file.";
    return text + "It could not be read as a worksheet.";
}

void pasteFile(KMainFrame& frame, const std::string& path) {
    KWorksheetWindow* window = chooseTarget(frame);
    if (!window) return;
    if (isTableText(path)) {
        pasteTable(*window, path);
        return;
    }
    std::unique_ptr<WorksheetFragment> fragment = WorksheetFragment::readFragmentFromFile(path);
    if (!fragment) {
        // Nothing goes in, and the caret stays where it was.
        showMessage(unreadablePasteMessage(path).c_str());
        return;
    }
    unwrapFileRoot(*fragment);
    WorksheetDocument* document = window->document();
    UndoHistory* history = document->undoHistory();
    // One undo takes the whole file out again.
    if (history) history->beginGroup("Paste", window->caret(), false);
    caretToEnd(*window);
    // What went in is an edit of the worksheet like a paste: the document counts as modified
    // (the close question asks about it) and the window shows it.
    if (window->transfer().insertFragment(*fragment)) {
        document->modified = true;
        window->invalidate();
    }
    if (history) history->endUndoGroup(window->caret());
}

std::string withoutQuotes(const std::string& name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name.substr(1, name.size() - 2);
    return name;
}

// Opens (and for print, prints) the files; answers whether the program is to exit.
bool openFiles(KMainFrame& frame, const std::string& data, bool print) {
    KDocWindow* remembered = KWindowFrameCalls::activeWindow();
    const bool noneActive = remembered == nullptr;
    bool startedForPrinting = false;
    int opened = 0;   // files that opened: the first gets the print dialog
    for (const std::string& name : splitFileNames(data)) {
        // A window that shows the file already is brought forward by the loader; it is the
        // user's and stays open after printing.
        KDocWindow* existing = nullptr;
        if (KWindowRegistry* registry = frame.windows().registry())
            existing = dynamic_cast<KDocWindow*>(registry->find(withoutQuotes(name), KWindowRegistry::kModeFile));
        const int liveBefore = KDocWindow::liveCount();
        if (!frame.windows().load(name.c_str(), false)) continue;
        const bool fresh = !existing && KDocWindow::liveCount() > liveBefore;
        auto* window = existing ? dynamic_cast<KWorksheetWindow*>(existing) : activeWorksheetWindow();
        if (!window) continue;
        const int number = opened++;
        if (!print) continue;
        if (KWindowFrameCalls::activeWindow() != window) bringForward(window);
        if (KWindowFrameCalls::activeWindow() != window) KWindowFrameCalls::setActiveWindow(window);
        window->show();
        window->update();
        CommandArgument argument;
        argument.printMode = number == 0 ? kPrintWithDialog : kPrintWithKeptChoice;
        argument.printFileNumber = static_cast<std::uint16_t>(number);
        runFrameCommand(frame, CommandId::Print, argument);
        if (number == 0 && noneActive) {
            startedForPrinting = true;
            remembered = window;
        } else if (fresh && KDocWindow::isLive(window)) {
            if (KWindowFrameCalls::activeWindow() != window) KWindowFrameCalls::setActiveWindow(window);
            runFrameCommand(frame, CommandId::Close);
        }
        if (KDocWindow::isLive(remembered)) bringForward(remembered);
    }
    return startedForPrinting;
}

bool anyWorksheetComputing() {
    for (KWorksheetWindow* window : KWorksheetWindow::all()) {
        WorksheetDocument* document = window->document();
        if (window->computing() || (document && (document->computing() || document->waitingForReadline))) return true;
    }
    return false;
}

void handle(const std::string& name, const std::string& data) {
    KProgramServices* program = programServices();
    KMainFrame* frame = program ? program->mainFrame() : nullptr;
    // Empty data names nothing to run, insert or open.
    if (!frame || data.empty()) return;
    if (name == "BM_LAUNCH_TEXT") {
        launchText(*frame, data);
    } else if (name == "BM_PASTE_TEXT") {
        pasteFile(*frame, data);
    } else if (name == "Open" || name == "Print") {
        if (openFiles(*frame, data, name == "Print")) {
            // A worksheet whose kernel is still busy (its start-up statement) would hold the
            // exit up with its interrupt question: the program started for printing lets its
            // kernels finish first.  Events that come meanwhile wait.
            while (Application::isRunning() && anyWorksheetComputing()) Application::waitForEvents();
            // The program ends: what waits goes with it.
            gWaiting.clear();
            runFrameCommand(*frame, CommandId::Exit);
        }
    }
}

}  // namespace

std::vector<std::string> splitFileNames(std::string_view data) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos) end = data.size();
        std::string_view line = data.substr(start, end - start);
        if (end < data.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) names.emplace_back(line);
        start = end + 1;
    }
    return names;
}

namespace {

// A text event waits while the worksheet that would take it is busy with its session's start-up
// statement: the worksheet is the target, only not idle yet, and a new worksheet would take the
// text in its place.  (A start-up statement still queued leaves the session idle: the text
// queues behind it.)  The events behind it wait too, keeping their order.
bool waitsForStartUpStatement(const std::string& name) {
    if (name != "BM_LAUNCH_TEXT" && name != "BM_PASTE_TEXT") return false;
    KWorksheetWindow* window = activeWorksheetWindow();
    WorksheetDocument* document = window ? window->document() : nullptr;
    return document && isWorksheetKind(*document) && document->startupRunning() && !document->hasIdleSession();
}

void handleWaiting();

// Looks again at the first waiting event a little later.  The timer lives as long as the
// program's event loop may run it.
void handleWaitingSoon() {
    static Timer* again = [] {
        auto* timer = new Timer;
        timer->setTimeoutHdl(Link([](void*) {
            handleWaiting();
            return 0L;
        }));
        return timer;
    }();
    again->setTimeout(kStartUpStatementRecheckMs);
    again->start();
}

// Handles the events waiting, in order, including those that come meanwhile (an event being
// handled already does that itself).
void handleWaiting() {
    if (gHandling) return;
    gHandling = true;
    struct Done {
        ~Done() { gHandling = false; }
    } done;
    while (!gWaiting.empty()) {
        if (waitsForStartUpStatement(gWaiting.front().first)) {
            handleWaitingSoon();
            return;
        }
        std::pair<std::string, std::string> next = std::move(gWaiting.front());
        gWaiting.pop_front();
        handle(next.first, next.second);
    }
}

}  // namespace

void deliver(const std::string& name, const std::string& data) {
    if (gHandling || gStartingUp) {
        gWaiting.emplace_back(name, data);
        return;
    }
    // A print job lets events in between its pages: this one runs once the job is over.
    if (PrintView::deferUntilIdle([name, data] { deliver(name, data); })) return;
    // Behind any still waiting from the start-up.
    gWaiting.emplace_back(name, data);
    handleWaiting();
}

void holdForStartUp() {
    // A program started again in one process (the tests) starts with nothing waiting.
    if (gStartUpIdle != 0) Application::removeIdleHandler(gStartUpIdle);
    gStartUpIdle = 0;
    gWaiting.clear();
    gStartingUp = true;
}

void startUpOver() {
    if (!gStartingUp || gStartUpIdle != 0) return;
    if (gWaiting.empty()) {
        gStartingUp = false;
        return;
    }
    // The idle moment comes after every event already queued, so those (held too) keep their
    // place behind the ones before them.
    gStartUpIdle = Application::insertIdleHandler(Link([](void*) {
        Application::removeIdleHandler(gStartUpIdle);
        gStartUpIdle = 0;
        gStartingUp = false;
        // A print job lets events in between its pages: they run once the job is over, and so
        // do those that come meanwhile, behind them.
        if (!PrintView::deferUntilIdle(handleWaiting)) handleWaiting();
        return 0L;
    }), kStartUpIdlePriority);
}

bool handling() { return gHandling; }

int waitingCount() { return static_cast<int>(gWaiting.size()); }

}  // namespace app_events

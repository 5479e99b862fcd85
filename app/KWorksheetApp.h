#pragma once
// KWorksheetApp: the worksheet program's one application object.  Main brings every part of
// the program up in a fixed order, runs the event loop under the outermost guard of the
// error-jump stack and takes everything down again in a fixed order.  The object also holds
// what the whole program shares (main frame, display palette, printer, pointers, last-used
// directories, window registry, font cache, palettes, splash) and small services: the busy
// indicator, command-state refresh, the monochrome test, the placeholder expressions.
//
// The three palettes (Symbol, Expression, Matrix) are built at start-up; without a start-up (a
// test of the frame alone) each stays null.
//
// Shut-down releases the kernels first: the worksheet windows and their documents go, then the
// shared kernel's evaluators, so that every session and link has ended (an in-process kernel
// stopped, every kernel server told to stop and waited for) before the storage areas they
// share are freed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/KAppOptionsHost.h"
#include "app/KDocumentHost.h"
#include "app/KProgramServices.h"
#include "app/KWindowRegistry.h"
#include "app/help/KHelpManager.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Window.h"
#include "platform/gui/base/FilePath.h"
#include "platform/gui/base/Font.h"
#include "tovu/dag.h"
#include "util/KString.h"

class Dialog;
class Element;
class KMainFrame;
class KMainFrameInterface;
class LogicalPalette;
class PrintViewMaker;
class KL_Direct;
class FontCache;
class KOptions;
class KSplashWindow;
class Window;
struct StorageArea;
namespace dde {
class DdeAppService;
}

// Process-wide values Main sets: worksheetClipboardFormat (KProgramServices.h).
// helpDirectory: the help manager's (KHelpManager.h).

class KWorksheetApp : public Application, public KDocumentHost::Program {
public:
    static constexpr unsigned kSplashTimeoutMs = 3000;
    static constexpr std::size_t kMemoryReserveBytes = 0x20000;
    static constexpr uint16_t kFatalNoBox = 768;

    KWorksheetApp();
    ~KWorksheetApp() override;

    // ---- fields, in their order ------------------------------------------------------------
    KMainFrame* frame = nullptr;
    LogicalPalette* displayPalette = nullptr;
    Pointer* elementPointer = nullptr;
    Pointer* normalPointer = nullptr;
    Pointer* busyPointer = nullptr;
    Pointer* currentPointer = nullptr;
    KL_Direct* directLink = nullptr;
    Element* lastPlot = nullptr;
    // The program's font cache, which the document host hands to the views
    // (KDocumentHost::fontCache): from start-up, before the first window, until every window
    // with a view is gone at shut-down.
    FontCache* fontCache = nullptr;
    Bitmap* charStyleImage = nullptr;
    Bitmap* paraStyleImage = nullptr;
    Font japaneseFont1;
    Font japaneseFont2;
    Window* symbolPalette = nullptr;
    Window* expressionPalette = nullptr;
    Window* matrixPalette = nullptr;
    KSplashWindow* splash = nullptr;
    KString installDirectory;
    Window* dragWindow = nullptr;
    uint8_t isWin32s = 0;
    uint8_t isJapanese = 0;
    // Plots drawn by the program itself: the option to draw 3-D plots off-screen only (off by
    // default) and the number of plot builds in hand.
    bool drawPlotsOffscreen = false;
    int nestedPlotBuilds = 0;
    Dialog* findDialog = nullptr;   // the Find dialog (KFindDialog), from its first use on
    Dag noMemoryText = nullptr;
    Dag doubleQueryText = nullptr;
    Dag queryText = nullptr;
    Dag charText = nullptr;
    Dag emptySequence = nullptr;
    Dag emptyMathText = nullptr;       // what an empty math element shows
    Dag layoutFailureText = nullptr;   // what a math element shows for a result it cannot lay out

    // ---- operations --------------------------------------------------------------------------
    void Main(int argc, char** argv) override;
    // Another program's event (KAppEvents.h): "BM_LAUNCH_TEXT", "BM_PASTE_TEXT", "Open" and
    // "Print"; any other name is ignored.
    void app_event(const String& name, const String& data) override;
    void exception(uint16_t code) override { fatal_error(static_cast<int16_t>(code)); }
    [[noreturn]] void fatal_error(int16_t code);

    void initExpressionPlaceholders();
    void showBusy(bool busy, const char* text) override;
    // A load's progress window, told the bytes read of the file's size (-1: the end); false when
    // the user cancelled the load or the program is asked to end.
    bool goOnLoading(const char* path, long long bytesRead, long long fileBytes) override;
    bool isMonochrome() const override;
    bool ensurePrinter() override;
    // The folders a file dialog starts in (KProgramServices::DirectoryKind).
    void enterLastDirectory(int kind) override;
    void splashTimeout();
    Window* createPalette(Window* frame, int resourceId, int paletteIndex);
    // What the windows ask of the program (KProgramServices.h); the records activeWindow,
    // windowRegistry and startDirectory are its fields too.
    KMainFrameInterface* frameInterface() const override;
    KMainFrame* mainFrame() const override { return frame; }
    bool showFindDialog() override;
    Window* paletteWindow(int palette) const override;
    const Font* interfaceFont() const override { return isJapanese ? &japaneseFont1 : nullptr; }
    std::string findText() const override;

    // The options' view of the program (owns the printer and the four last-used paths).
    KAppOptionsHost& optionsHost() override { return optionsHost_; }
    Printer* printer() const override { return optionsHost_.printer(); }

    // The installation directory for a program file: two components removed.
    static std::string installDirectoryOf(const std::string& programFile);
    // A data folder of the installation: <install>/share/<name> when it is a folder (the build
    // tree and installs keep data there), else <install>/<name>.
    static std::string dataFolderOf(const std::string& install, const char* name);
    // The program's own file, /proc/self/exe resolved (argv[0] when that cannot be read).
    static std::string programFile(const char* argv0);

    // ---- observation for tests and the benchmark ------------------------------------------
    // Called once from inside the running event loop (before any other event), e.g. to look at
    // the windows and quit.
    std::function<void(KWorksheetApp&)> onLoopRunning;
    // The splash timer's time (tests choose one that cannot run out during start-up, or 0).
    unsigned splashTimeoutMs = kSplashTimeoutMs;
    // What makes the worksheet windows' print views, which the document host answers
    // (KDocumentHost::printViews): null, the ordinary PrintView; a test's maker of a view that
    // acts during the job.
    PrintViewMaker* printViews = nullptr;
    // Whether a splash window was created and deleted during the last Main.
    bool splashCreated = false;
    bool splashDeleted = false;
    bool splashShown = false;
    // The storage area "kwsstatics" (the placeholders' area); null outside Main.
    StorageArea* staticsArea() const { return statics_.get(); }
    // The DDE service while Main runs (null otherwise, or when it could not start).
    dde::DdeAppService* ddeService() const { return ddeService_.get(); }
    // The host of the documents the program makes, which a worksheet window also hands a
    // document it gets without one; it holds the worksheets' options and evaluator list (null
    // outside start-up and shut-down).
    DocumentHost* documentHost() override { return documentHost_.get(); }
    // What the document host asks of the program (KDocumentHost::Program): the fields
    // fontCache, printViews, drawPlotsOffscreen, nestedPlotBuilds and the placeholder texts.
    FontCache* viewFontCache() const override { return fontCache; }
    PrintViewMaker* printViewMaker() const override { return printViews; }
    bool plotsOffscreen() const override { return drawPlotsOffscreen; }
    void countPlotBuild(bool begins) override { nestedPlotBuilds += begins ? 1 : -1; }
    const DagWord* placeholder(MathPlaceholder which) const override;

private:
    class FunctionTimer;
    void startUp(int argc, char** argv);
    void shutDown();
    // A SIGTERM or SIGINT taken by the loop: the frame's close, with the save question for each
    // modified worksheet; with no one to answer (no display shown, or a test script), each
    // modified worksheet is saved beside itself as a recovery copy and the program ends.  True
    // when the program ends.
    bool answerTermination();
    void saveRecoveryCopies();
public:
    // terminationRequested (KProgramServices.h): a SIGTERM or SIGINT the loop has not answered.

private:
    void deleteSplash();

    KAppOptionsHost optionsHost_;
    // What the documents ask of the program, from start-up until the help system stops at
    // shut-down; the documents still open then lose it.
    std::unique_ptr<KDocumentHost> documentHost_;
    std::unique_ptr<FunctionTimer> splashTimer_;
    std::unique_ptr<StorageArea> statics_;
    // The DDE service other programs reach the running program through; null when the program
    // runs without it (another program holds the name, or the socket folder was refused).
    std::unique_ptr<dde::DdeAppService> ddeService_;
    Font appFont_;
    std::string kernelLibrary_;   // the installation's kernel library, when it has one
    std::string kernelServer_;    // the installation's kernel server, when it has one
};

// The application object while Main runs (null otherwise).
KWorksheetApp* worksheetApp();

// The system message hook start-up installs: a menu command (message 273, no control) with an
// id from 1451 to 1549 runs that verb of the active worksheet's current OLE element (kind 11)
// and is consumed; anything else passes (0).
long oleMenuMessageHook(unsigned message, uintptr_t wParam, intptr_t lParam);
// Runs an OLE verb on the element: start-up sets it to the OLE element's runOleVerb (while it
// is null the command is still consumed and nothing runs).
extern void (*oleVerbHook)(Element* element, int commandId);

#pragma once
// KDocumentHost: the program's side of DocumentHost, the services the worksheet documents and
// their elements ask for.  The application owns one for its life and hands it to each document
// it makes; each service goes to the piece of the program that provides it.  It holds the
// worksheets' options, read from the program's options at start-up, and the evaluator list of
// their kernel sessions.
//
// The host reaches the program through KDocumentHost::Program: the program's services
// (KProgramServices.h) and what only the documents ask of it.  The application object
// (KWorksheetApp) is the one implementation.

#include <string>
#include <vector>

#include "app/KProgramServices.h"
#include "app/dialogs/KSheetCommandDialogs.h"
#include "document/elements/plot/PlotWindowMaker.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/DocumentHost.h"

class KOptions;

class KDocumentHost : public DocumentHost, public PlotWindowMaker {
public:
    // The program as the document host sees it: its services, and what the documents alone ask
    // of it.
    class Program : public KProgramServices {
    public:
        // The font cache the views measure with (null before start-up made it).
        virtual FontCache* viewFontCache() const = 0;
        // Makes the printer from the options when there is none yet; false when none can be made.
        virtual bool ensurePrinter() = 0;
        // What makes the worksheet windows' print views (null: the ordinary PrintView).
        virtual PrintViewMaker* printViewMaker() const = 0;
        // Whether the display palette has two colours or fewer.
        virtual bool isMonochrome() const = 0;
        // The option to draw 3-D plots off-screen only.
        virtual bool plotsOffscreen() const = 0;
        // A plot build begins (true) or ends (false).
        virtual void countPlotBuild(bool begins) = 0;
        // The expression a math element shows in place of its own.
        virtual const DagWord* placeholder(MathPlaceholder which) const = 0;
        // The busy pointer on or off, with the text in the status line (null: none).
        virtual void showBusy(bool busy, const char* text) = 0;
        // A load's progress (KWorksheetApp::goOnLoading); false when the load is to stop.
        virtual bool goOnLoading(const char* path, long long bytesRead, long long fileBytes) = 0;

    protected:
        Program() = default;
        ~Program() = default;
    };

    explicit KDocumentHost(Program& program) : program_(program) {}

    // The program's options (null: the defaults) for the worksheets made from now on and for the
    // documents' option values; templatePath: the style template, when it is a file (else
    // empty); kernelLibrary and kernelServer: the installation's, each empty when it has none
    // (the server is used when the options name no server of the user's).
    void takeOptions(const KOptions* options, const std::string& templatePath, const std::string& kernelLibrary,
                     const std::string& kernelServer);
    WorksheetHost* worksheetHost() override { return &worksheets_; }

    bool showHelpTopic(const char* topic, const char* section, ElementWindow* inPlaceOf) override;
    void showIntroductionOnce() override;
    void helpReply(WorksheetDocument* document, Dag request) override;
    // From the help manager's open databases.
    std::string helpCopyright(const char* topic) override;
    void interruptCommand() override;
    // Application::reschedule.
    bool processEvents() override;
    // To the frame's status bar, while the document's window is the active worksheet window.
    void showKernelStatus(WorksheetDocument* document, const char* memory, const char* time) override;
    // A help page window in a pop-up frame (KHelpPageWindow::popUp).
    bool showLinkPopup(const char* text, ElementPoint screenAnchor, int layoutWidth) override;
    // In a top-level help frame of its own.
    void showHelpDocument(std::unique_ptr<WorksheetDocument>& document, const std::vector<std::string>& paragraphs) override;
    void showBusy(bool on, const char* text) override;
    void setStatusMessage(const char* text) override;
    // The program's options (theOptions).
    const KOptions* options() override;
    Menu* menuBar(MenuBarId id) override;
    // Measured in the view itself: its style's font on the view's device.
    bool styleFontMetrics(DocumentView* view, int paraStyle, int& widthOfM, int& lineHeight) override;
    // The application's font cache, and its printer (made from the options on first use).
    FontCache* fontCache() override;
    Printer* printer() override;
    // The application's maker of print views (KWorksheetApp::printViews; null in the program).
    PrintViewMaker* printViews() override;
    // The option as the execution groups hold it.
    bool typesetInput() override;
    // The application's own, made once by the first worksheet that connects to a kernel.
    const DagWord* mathPlaceholder(MathPlaceholder which) override;
    PlotWindowMaker* plotWindows() override { return this; }
    // The application's palette, its option and its count of the builds in hand.
    bool monochromeDisplay() override;
    bool drawPlotsOffscreen() override;
    void plotBuild(bool begins) override;
    // A plot window over the region's worksheet window.
    std::unique_ptr<PlotChildWindow> makePlotWindow(GLPlotRegion& region) override;
    bool smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) override;
    int chooseTextImport(const char* path, const char* const* entries, int count) override;
    bool loadProgress(const char* path, long long bytesRead, long long fileBytes) override;

    // In the worksheet clipboard format.
    WorksheetFragment* clipboardFragment() override;
    SheetDialogs* sheetDialogs() override { return &sheetDialogs_; }
    bool sheetPropertiesDialog(SpreadsheetCellAccess& access, SheetPropertyValues& values) override;

private:
    Program& program_;
    KSheetCommandDialogs sheetDialogs_;
    WorksheetHost worksheets_;
    std::vector<bool> busyShowedText_;   // per busy indication on now: whether it showed a text
};

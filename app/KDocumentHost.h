#pragma once
// KDocumentHost: the program's side of DocumentHost, the services the worksheet documents and
// their elements ask for.  The application owns one for its life and hands it to each document
// its windows show; each service goes to the piece of the program that provides it.

#include "app/dialogs/KSheetCommandDialogs.h"
#include "document/tree/DocumentHost.h"

class KWorksheetApp;

class KDocumentHost : public DocumentHost {
public:
    explicit KDocumentHost(KWorksheetApp& app) : app_(app) {}

    bool showHelpTopic(const char* topic, const char* section) override;
    void showIntroductionOnce() override;
    void helpReply(WorksheetDocument* document, Dag request) override;
    void interruptCommand() override;
    // Application::reschedule.
    bool processEvents() override;
    // To the frame's status bar, while the document's window is the active worksheet window.
    void showKernelStatus(WorksheetDocument* document, const char* memory, const char* time) override;
    // In a top-level help frame of its own.
    void showHelpDocument(std::unique_ptr<WorksheetDocument>& document, const std::vector<std::string>& paragraphs) override;
    void showBusy(bool on, const char* text) override;
    void setStatusMessage(const char* text) override;
    Menu* menuBar(MenuBarId id) override;
    // Measured in the view itself: its style's font on the view's device.
    bool styleFontMetrics(DocumentView* view, int paraStyle, int& widthOfM, int& lineHeight) override;
    // The option as the execution groups hold it.
    bool typesetInput() override;
    // The application's own, made once by the first worksheet that connects to a kernel.
    const DagWord* mathPlaceholder(MathPlaceholder which) override;
    // A plot window over the region's worksheet window.
    PlotChildWindow* makePlotWindow(GLPlotRegion& region) override;
    bool smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) override;
    int chooseTextImport(const char* path, const char* const* entries, int count) override;
    bool loadProgress(const char* path, long long bytesRead, long long fileBytes) override;

    // In the worksheet clipboard format.
    WorksheetFragment* clipboardFragment() override;
    SheetDialogs* sheetDialogs() override { return &sheetDialogs_; }
    bool sheetPropertiesDialog(SpreadsheetCellAccess& access, SheetPropertyValues& values) override;

private:
    KWorksheetApp& app_;
    KSheetCommandDialogs sheetDialogs_;
};

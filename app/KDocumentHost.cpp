/*
 * Carries out requests for help, printing, the clipboard, status texts, dialogs and font measures,
 * mostly by forwarding them to program_, the main frame or a dialog. Without a main frame, status
 * texts are dropped and menu lookups answer null. takeOptions copies the settings into worksheets_
 * and the option members, which later requests such as typesetInput read, so it has to run before
 * they can reflect the user's options. Calls of showBusy come in pairs, matched through
 * busyShowedText_.
 */
#include "app/KDocumentHost.h"

#include "app/GLPlotRegionWindows.h"
#include "app/KHelpDocument.h"
#include "app/KHelpPageWindow.h"
#include "app/KHelpPages.h"
#include "app/KMainFrame.h"
#include "app/KStatusBar.h"
#include "app/KTransferHooks.h"
#include "app/KWorksheetWindow.h"
#include "app/dialogs/KAxisRangeDialog.h"
#include "app/dialogs/KSpreadsheetDialogs.h"
#include "app/dialogs/KTextImportDialog.h"
#include "app/help/KHelpManager.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/edit/Document.h"
#include "document/styles/CharStyle.h"
#include "document/tree/DocumentView.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Resource.h"

void KDocumentHost::takeOptions(const KOptions* options, const std::string& templatePath,
                                const std::string& kernelLibrary, const std::string& kernelServer) {
    WorksheetHost& host = worksheets_;
    // Starts from the defaults so that a second call keeps nothing of the first in the host; the
    // option members outside it keep their values when options is null.
    host = WorksheetHost();
    if (options) {
        // Any value but the per-worksheet one becomes shared, and on the next line any link but
        // in-process becomes the server link, so an unknown setting cannot get through.
        host.kernelMode = options->kernelSharing == kKernelPerWorksheet ? kKernelPerWorksheet : kKernelShared;
        host.linkKind = options->linkKind == kLinkInProcess ? kLinkInProcess : kLinkServer;
        host.kernelArgs.clear();
        for (int i = 0; i < options->kernelArgs.count(); ++i) host.kernelArgs.emplace_back(options->kernelArgs.word(i));
        if (host.kernelArgs.empty()) host.kernelArgs.emplace_back("wkelvo");
        // The descriptor's command; its bare default (no server beside the program) gives way
        // to the installation's server below.
        std::string command;
        if (options->pipeServerInfo && options->pipeServerInfo->serverCommand)
            command = *options->pipeServerInfo->serverCommand;
        // An empty command, the in-process marker and the bare default are not copied, which lets
        // kernelServer fill a still empty serverCommand at the end; any other command wins over
        // kernelServer.
        if (!command.empty() && command != kPerWorksheetInProcessCommand && command != "kernsrv") host.serverCommand = command;
        host.templatePath = templatePath;
        executionGroupOptions.typesetInput = options->typesetInput;
        documentOptions.undoBufferLength = options->undoBufferLength;
        documentOptions.htmlFrames = options->htmlFrames;
        translateTypefaces = options->translateTypefaces;
    }
    // Outside the options block, so both apply without options too. A given library replaces the
    // default, while the server only fills an empty command.
    if (!kernelLibrary.empty()) host.kernelLibrary = kernelLibrary;
    if (host.serverCommand.empty()) host.serverCommand = kernelServer;
}

bool KDocumentHost::showHelpTopic(const char* topic, const char* section, ElementWindow* inPlaceOf) {
    if (!topic) return false;
    // In place, the page replaces the document of the worksheet window that element window is.
    KWorksheetWindow* target = nullptr;
    if (inPlaceOf)
        for (KWorksheetWindow* w : KWorksheetWindow::all())
            if (w->elementWindow() == inPlaceOf) target = w;
    return ::showHelpTopic(topic, false, true, section, target, nullptr);
}

void KDocumentHost::showIntroductionOnce() { showHelpIntroductionOnce(); }

void KDocumentHost::helpReply(WorksheetDocument* document, Dag request) {
    KHelpManager::instance().helpStream(request, document, helpPageDisplay());
}

FontCache* KDocumentHost::fontCache() { return program_.viewFontCache(); }

Printer* KDocumentHost::printer() { return program_.ensurePrinter() ? program_.printer() : nullptr; }

PrintViewMaker* KDocumentHost::printViews() { return program_.printViewMaker(); }

std::string KDocumentHost::helpCopyright(const char* topic) {
    // The text arrives as an array that is ours to free, hence the array form of unique_ptr; null
    // becomes an empty string.
    std::unique_ptr<char[]> text(KHelpManager::instance().copyrightOf(topic));
    return std::string(text ? text.get() : "");
}

void KDocumentHost::interruptCommand() {
    if (KMainFrame* frame = program_.mainFrame()) frame->frame_command(CommandId::Interrupt);
}

// release gives the fragment up, so the caller has to take ownership of it.
WorksheetFragment* KDocumentHost::clipboardFragment() { return transferFragment(WorksheetFragment::SOURCE_CLIPBOARD).release(); }

bool KDocumentHost::typesetInput() { return executionGroupOptions.typesetInput; }

bool KDocumentHost::monochromeDisplay() { return program_.isMonochrome(); }

bool KDocumentHost::drawPlotsOffscreen() { return program_.plotsOffscreen(); }

void KDocumentHost::plotBuild(bool begins) { program_.countPlotBuild(begins); }

const DagWord* KDocumentHost::mathPlaceholder(MathPlaceholder which) { return program_.placeholder(which); }

bool KDocumentHost::processEvents() {
    Application::reschedule();
    return true;
}

void KDocumentHost::showKernelStatus(WorksheetDocument* document, const char* memory, const char* time) {
    auto* active = activeWorksheetWindow();
    KMainFrame* frame = program_.mainFrame();
    // Only the document in the active worksheet window may write to the status bar; figures for a
    // background document are dropped, not kept for later.
    if (!frame || !active || active->document() != document) return;
    show_kernel_status(frame->bars().statusBar(), memory, time);
}

void KDocumentHost::showHelpDocument(std::unique_ptr<WorksheetDocument>& document,
                                     const std::vector<std::string>& paragraphs) {
    KMainFrame* frame = program_.mainFrame();
    // The document is given up here: the caller must not rely on its pointer afterwards. Without a
    // main frame the registry is null.
    openHelpDocument(std::move(document), paragraphs, frame ? frame->windows().registry() : nullptr);
}

bool KDocumentHost::showLinkPopup(const char* text, ElementPoint screenAnchor, int layoutWidth) {
    return KHelpPageWindow::popUp(text, this, screenAnchor, layoutWidth) != nullptr;
}

void KDocumentHost::showBusy(bool on, const char* text) {
    // Each end undoes its own start: only the end of a start that showed a text clears the
    // status line, so a text an element showed meanwhile (a plot's new frame rate) stays.
    if (on) {
        // A null or empty text counts as none. Starts nest: after one with a text and one without,
        // the stack is true, false; the first end pops false and only resets the busy state, the
        // second pops true and goes through program_ again.
        busyShowedText_.push_back(text && *text);
        program_.showBusy(true, text);
        return;
    }
    // An end without a start counts as the end of one that showed a text.
    const bool showedText = busyShowedText_.empty() || busyShowedText_.back();
    if (!busyShowedText_.empty()) busyShowedText_.pop_back();
    if (showedText) program_.showBusy(false, nullptr);
    else Application::setBusy(false);
}

void KDocumentHost::setStatusMessage(const char* text) {
    if (KMainFrame* frame = program_.mainFrame()) frame->bars().setStatusMessage(String(text ? text : ""));
}

const KOptions* KDocumentHost::options() { return theOptions; }

Menu* KDocumentHost::menuBar(MenuBarId id) {
    KMainFrame* frame = program_.mainFrame();
    return frame ? frame->bars().menuBar(id) : nullptr;
}

std::unique_ptr<PlotChildWindow> KDocumentHost::makePlotWindow(GLPlotRegion& region) {
    return makeGLPlotRegionWindow(region);
}

bool KDocumentHost::smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) {
    return runSmartPlotRangeDialog(dimension, ranges);
}

int KDocumentHost::chooseTextImport(const char* path, const char* const* entries, int count) {
    return KTextImportDialog::chooseTextImport(path, entries, count);
}

bool KDocumentHost::loadProgress(const char* path, long long bytesRead, long long fileBytes) {
    return program_.goOnLoading(path, bytesRead, fileBytes);
}

bool KDocumentHost::styleFontMetrics(DocumentView* view, int paraStyle, int& widthOfM, int& lineHeight) {
    if (!view) return false;
    // Selecting comes first because the font and metrics read below are the view's current ones;
    // nothing here puts the earlier selection back.
    view->selectStyleParts(-1, static_cast<std::int16_t>(paraStyle), -1, false);
    const FontEntryMetrics* metrics = view->currentFont() ? view->fontMetrics() : nullptr;
    if (!metrics) return false;
    widthOfM = view->charWidth('M');
    lineHeight = metrics->lineSpacing;
    // The outputs are already written when a zero measure makes the answer false, so callers must
    // go by the result.
    return widthOfM > 0 && lineHeight > 0;
}

bool KDocumentHost::sheetPropertiesDialog(SpreadsheetCellAccess& access, SheetPropertyValues& values) {
    // The braces fill by position: here and in the copy back, the order must follow the fields of
    // both types. An execute result of 0 leaves the caller's values untouched.
    SheetCellProperties shown{values.alignment,  values.calculationDigits, values.displayedDecimals,
                              values.evaluation, values.colourKind,        values.colour,
                              values.colourIndex};
    KSheetPropertiesDialog dialog(nullptr, ResId(KSheetPropertiesDialog::kResourceId), &access, shown);
    if (dialog.execute() == 0) return false;
    const SheetCellProperties& v = dialog.values;
    values = SheetPropertyValues{v.alignment,  v.calculationDigits, v.displayedDecimals, v.evaluation,
                                 v.colourKind, v.colour,            v.colourIndex};
    return true;
}

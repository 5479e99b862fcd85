#include "app/KDocumentHost.h"

#include "app/GLPlotRegionWindows.h"
#include "app/KHelpDocument.h"
#include "app/KHelpPages.h"
#include "app/KMainFrame.h"
#include "app/KStatusBar.h"
#include "app/KTransferHooks.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "app/dialogs/KAxisRangeDialog.h"
#include "app/dialogs/KSpreadsheetDialogs.h"
#include "app/dialogs/KTextImportDialog.h"
#include "app/help/KHelpManager.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/DocumentView.h"
#include "platform/gui/Resource.h"

bool KDocumentHost::showHelpTopic(const char* topic, const char* section) {
    return topic && ::showHelpTopic(topic, false, true, section, nullptr, nullptr);
}

void KDocumentHost::showIntroductionOnce() { showHelpIntroductionOnce(); }

void KDocumentHost::helpReply(WorksheetDocument* document, Dag request) {
    KHelpManager::instance().helpStream(request, document, helpPageDisplay());
}

void KDocumentHost::interruptCommand() {
    if (app_.frame) app_.frame->frame_command(CommandId::Interrupt);
}

WorksheetFragment* KDocumentHost::clipboardFragment() { return transferFragment(WorksheetFragment::SOURCE_CLIPBOARD).release(); }

bool KDocumentHost::typesetInput() { return executionGroupOptions.typesetInput; }

const DagWord* KDocumentHost::mathPlaceholder(MathPlaceholder which) {
    switch (which) {
    case MathPlaceholder::Empty: return app_.emptyMathText;
    case MathPlaceholder::LayoutFailure: return app_.layoutFailureText;
    }
    return nullptr;
}

bool KDocumentHost::processEvents() {
    Application::reschedule();
    return true;
}

void KDocumentHost::showKernelStatus(WorksheetDocument* document, const char* memory, const char* time) {
    auto* active = dynamic_cast<KWorksheetWindow*>(KMainFrame::activeWorksheet());
    if (!app_.frame || !active || active->document() != document) return;
    show_kernel_status(app_.frame->bars().statusBar(), memory, time);
}

void KDocumentHost::showHelpDocument(std::unique_ptr<WorksheetDocument>& document,
                                     const std::vector<std::string>& paragraphs) {
    openHelpDocument(std::move(document), paragraphs, app_.frame ? app_.frame->windows().registry() : nullptr);
}

void KDocumentHost::showBusy(bool on, const char* text) { app_.showBusy(on, text); }

void KDocumentHost::setStatusMessage(const char* text) {
    if (app_.frame) app_.frame->bars().setStatusMessage(String(text));
}

Menu* KDocumentHost::menuBar(MenuBarId id) { return app_.frame ? app_.frame->bars().menuBar(id) : nullptr; }

PlotChildWindow* KDocumentHost::makePlotWindow(GLPlotRegion& region) {
    return makeGLPlotRegionWindow(region).release();
}

bool KDocumentHost::smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) {
    return runSmartPlotRangeDialog(dimension, ranges);
}

int KDocumentHost::chooseTextImport(const char* path, const char* const* entries, int count) {
    return KTextImportDialog::chooseTextImport(path, entries, count);
}

bool KDocumentHost::loadProgress(const char* path, long long bytesRead, long long fileBytes) {
    return app_.goOnLoading(path, bytesRead, fileBytes);
}

bool KDocumentHost::styleFontMetrics(DocumentView* view, int paraStyle, int& widthOfM, int& lineHeight) {
    if (!view) return false;
    view->selectStyleParts(-1, static_cast<std::int16_t>(paraStyle), -1, false);
    const FontEntryMetrics* metrics = view->currentFont() ? view->fontMetrics() : nullptr;
    if (!metrics) return false;
    widthOfM = view->charWidth('M');
    lineHeight = metrics->lineSpacing;
    return widthOfM > 0 && lineHeight > 0;
}

bool KDocumentHost::sheetPropertiesDialog(SpreadsheetCellAccess& access, SheetPropertyValues& values) {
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

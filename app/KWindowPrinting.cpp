// KWindowPrinting: printing from the worksheet window: Print, Print Preview and the printer set-up.
//
// Print and Preview build a print view (PrintView.h) for one run.  While it lives it is the
// document's active view and its fonts are the printer's; afterwards the printer's entries are
// dropped from the font cache (the printer may be replaced before the next run, and an entry
// keeps its device) and the window's own view lays the document out again, since the print
// view's layout in twips replaced the window's.
#include "app/KWindowPrinting.h"

#include <memory>

#include "app/KAppOptionsHost.h"
#include "app/KCommandWindow.h"
#include "app/KProgramServices.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowClosing.h"
#include "app/PrintView.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/ViewCaret.h"
#include "document/views/FontCache.h"
#include "options/KOptions.h"
#include "platform/gui/Printer.h"
#include "platform/gui/StdDialogs.h"
#include "util/messages.h"

KCommandWindow& KWindowPrinting::w() const {
    return w_;
}

namespace {

constexpr const char* kNoPrinters = "This system has no printers";
constexpr int kPrinterDeviceKey = 4;

}  // namespace

void KWindowPrinting::closeAfterPrintRun() {
    // Posted: the command that ran the print may still use the window when this returns.
    if (!closeAfterPrint_ || PrintView::busyWith(&w().printWindow())) return;
    closeAfterPrint_ = false;
    w().closing().postClose();
}

bool KWindowPrinting::print(int mode, Window* owner, int fileNumber) {
    // The frame's menus stay usable while a job runs: a second run would lay the document out
    // again under the running one.
    if (PrintView::jobRunning()) return false;
    w().clearMarks();
    if (!PrintView::printerOf(w().document())) {
        showMessage(kNoPrinters);
        return false;
    }
    {
        std::unique_ptr<PrintView> view = PrintView::create(w().document(), &w().printWindow(), false);
        view->setFileNumber(fileNumber);
        view->printPages(mode & 0xffff, owner ? owner : &w().docWindow());
    }
    if (FontCache* fonts = w().view() ? w().view()->fontCache() : nullptr) fonts->purge(kPrinterDeviceKey);
    w().relayoutAll();
    w().docWindow().invalidate();
    closeAfterPrintRun();
    return true;
}

bool KWindowPrinting::printPreview() {
    if (PrintView::jobRunning()) return false;
    w().clearMarks();
    if (!PrintView::printerOf(w().document())) {
        showMessage(kNoPrinters);
        return false;
    }
    {
        std::unique_ptr<PrintView> view = PrintView::create(w().document(), &w().printWindow(), true);
        ViewCaret* c = w().caret();
        // The caret leaves the window alone while the preview runs.
        struct Busy {
            ViewCaret* c;
            bool was;
            explicit Busy(ViewCaret* caret) : c(caret), was(caret && caret->busy) {
                if (c) c->busy = true;
            }
            ~Busy() {
                if (c) c->busy = was;
            }
        } busy(c);
        view->previewPages();
    }
    if (FontCache* fonts = w().view() ? w().view()->fontCache() : nullptr) fonts->purge(kPrinterDeviceKey);
    w().relayoutAll();
    w().docWindow().invalidate();
    closeAfterPrintRun();
    return true;
}

bool KWindowPrinting::printerSetup() {
    Printer* printer = PrintView::printerOf(w().document());
    if (!printer) {
        showMessage(kNoPrinters);
        return false;
    }
    PrinterSetupDialog dialog(&w().docWindow());
    dialog.setPrinterName(printer->getName());
    if (dialog.execute() == 0) return false;
    KProgramServices* app = programServices();
    if (app && dialog.getPrinterName() != printer->getName()) {
        app->optionsHost().makePrinter(dialog.getPrinterName());
        printer = app->printer();
    }
    if (printer && !dialog.getPrintFile().empty()) printer->setPrintFile(dialog.getPrintFile());
    if (app && theOptions) theOptions->writePrinter();
    return printer != nullptr;
}

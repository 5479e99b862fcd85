// PrintView: page geometry, pagination, the print run and page drawing (rules in PrintView.h).
#include "app/PrintView.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/KAppOptionsHost.h"
#include "app/KProgramServices.h"
#include "app/KPrintWindow.h"
#include "app/KScrolledDocWindow.h"
#include "app/PrintPreviewDialog.h"
#include "app/program_resources.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/views/PageList.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Printer.h"
#include "platform/gui/StdDialogs.h"
#include "platform/gui/Window.h"
#include "util/messages.h"
#include "document/edit/DocumentKind.h"

namespace {

// Every print view alive, oldest first.
std::vector<const PrintView*>& liveViews() {
    static std::vector<const PrintView*> views;
    return views;
}

// Requests kept by deferUntilIdle, and the timer that runs them from the event loop once the
// last print view has gone (never inside the print run, whose callers still use the window).
class IdleRunner : public Timer {
public:
    void Timeout() override {
        if (!liveViews().empty()) return;   // another run began: its end starts this again
        std::vector<std::function<void()>> now;
        now.swap(requests);
        for (auto& request : now) request();
    }
    std::vector<std::function<void()>> requests;
};
// Made by the first kept request; lives as long as the program (a timer must not outlive the
// application, which a static object's destructor would risk).
IdleRunner* gIdleRunner = nullptr;

// The choice of the last mode-2 dialog, for mode 1.
struct StoredChoice {
    bool valid = false;
    String printer;
    std::string file;
    int copies = 1;
    bool collate = false;
    int firstPage = 0, lastPage = 0;
};
StoredChoice& storedChoice() {
    static StoredChoice choice;
    return choice;
}

// The busy indication of the program through the document's host (none without one).
void showBusy(DocumentHost* host, bool busy, const char* text) {
    if (host) host->showBusy(busy, text);
}

}  // namespace

PrintView::PrintView(WorksheetDocument* document, KPrintWindow* window, bool preview)
    : WindowView(document, nullptr, window && window->view() ? window->view()->fontCache() : nullptr),
      window_(window), printer_(printerOf(document)), preview_(preview) {
    geometry().setUnitsPerPoint(kUnitsPerPoint, 1);
    // Pages are laid out at the printer's own scale: the window's zoom is for the screen.
    if (WindowView* shown = window ? window->view() : nullptr) {
        showInvisible = shown->showInvisible;
        showSectionRanges = shown->showSectionRanges;
        showGroupRanges = shown->showGroupRanges;
    }
    styleFonts().deviceKey = 4;   // the print view's kind
    liveViews().push_back(this);
}

PrintView::~PrintView() {
    if (printer_ && printer_->isJobActive()) printer_->abortJob();
    progress_.reset();
    std::vector<const PrintView*>& views = liveViews();
    views.erase(std::find(views.begin(), views.end(), this));
    if (views.empty() && gIdleRunner && !gIdleRunner->requests.empty()) {
        gIdleRunner->setTimeout(0);
        gIdleRunner->start();
    }
}

namespace {
int loadedProgressResource() {
    loadProgramResources();
    return PrintView::ProgressDialog::kResourceId;
}
}  // namespace

PrintView::ProgressDialog::ProgressDialog(Window* parent, const String& caption, std::function<void()> onCancel)
    : ModelessDialog(parent, ResId(loadedProgressResource())), text_(this, ResId(kText)), cancel_(this, ResId(kCancel)) {
    setText(caption);
    cancel_.setClickHdl(Link([cancel = std::move(onCancel)](void*) {
        cancel();
        return 0L;
    }));
}

// ---- closing while printing -------------------------------------------------------------------

bool PrintView::busyWith(const KPrintWindow* window) {
    for (const PrintView* view : liveViews())
        if (!window || view->window_ == window) return true;
    return false;
}

bool PrintView::deferUntilIdle(std::function<void()> request) {
    if (liveViews().empty()) return false;
    if (!gIdleRunner) gIdleRunner = new IdleRunner;
    gIdleRunner->requests.push_back(std::move(request));
    return true;
}

bool PrintView::jobRunning() {
    for (const PrintView* view : liveViews())
        if (view->progress_) return true;
    return false;
}

// ---- the program's printer and the view's class ------------------------------------------------

Printer* PrintView::printerOf(ElementDocument* document) {
    DocumentHost* host = document ? document->host() : nullptr;
    return host ? host->printer() : nullptr;
}

std::unique_ptr<PrintView> PrintView::create(WorksheetDocument* document, KPrintWindow* window, bool preview) {
    DocumentHost* host = document ? document->host() : nullptr;
    if (PrintViewMaker* maker = host ? host->printViews() : nullptr) return maker->makePrintView(document, window, preview);
    return std::make_unique<PrintView>(document, window, preview);
}

// ---- formatting -------------------------------------------------------------------------------

Font PrintView::footerFont() {
    Font font(String(), Size(0, kFooterPoints * kUnitsPerPoint));
    font.setCharSet(CHARSET_SYSTEM);
    font.setFamily(FAMILY_ROMAN);
    return font;
}

void PrintView::formatForPrinter() {
    if (!printer_) return;
    Printer& p = *printer_;
    p.setMapMode(MapMode(MapUnit::Twip));
    setOutputDevice(&p);
    const Size paper = p.getPaperSizeTwips();
    const Rectangle area = p.getPrintableAreaTwips();
    const long areaRight = area.left + area.getWidth();
    const long areaBottom = area.top + area.getHeight();
    const long least = kMinimumMargin * kUnitsPerPoint;
    geometry().setViewSize(static_cast<int>(paper.width), static_cast<int>(paper.height));
    p.setFont(footerFont());
    const long leading = p.getFontMetric().leading;
    const long bottom = std::max<long>(kBottomMargin * kUnitsPerPoint, paper.height - areaBottom + 2 * leading);
    geometry().setMargins(static_cast<int>(std::max<long>(least, area.left)),
                          static_cast<int>(std::max<long>(least, paper.width - areaRight)),
                          static_cast<int>(std::max<long>(least, area.top)), static_cast<int>(bottom));
    DocumentHost* host = document() ? document()->host() : nullptr;
    showBusy(host, true, "Formatting document for the printer");
    struct EndBusy {
        DocumentHost* host;
        ~EndBusy() { showBusy(host, false, nullptr); }
    } endBusy{host};
    relayout();
    paginated_ = true;
}

void PrintView::paginate() {
    setPageList(OwnedPageList(new PageList(*this), [](PageList* list) { delete list; }));
    Element* root = document() ? document()->root() : nullptr;
    if (!root) return;
    WalkControl control;
    control.flags = WALK_BEFORE;
    control.pages = pageList();
    walkTask(*root, WalkTask::Paginate, control);
}

// ---- pages ------------------------------------------------------------------------------------

int PrintView::pageCount() const {
    const PageList* pages = pageList();
    return pages ? pages->count() : 0;
}

void PrintView::drawPage(OutputDevice& device, int page) {
    PageList* pages = pageList();
    if (!pages || page < 1 || page > pages->count()) return;
    const Rectangle area = printer_ ? printer_->getPrintableAreaTwips() : Rectangle();
    // A device already in twips keeps its origin and scale: the preview's page windows map the
    // printer's twips onto the page as shown that way.
    if (device.getMapMode().unit != MapUnit::Twip) device.setMapMode(MapMode(MapUnit::Twip));
    OutputDevice* previous = outputDevice();
    setOutputDevice(&device);
    const ElementRect rect = pages->pageRect(page - 1);

    // The printer's coordinates start at the printable area; the first line sits three quarters
    // of an inch below the paper's edge.
    ViewGeometry& g = geometry();
    const int savedTop = g.topMargin();
    const int pageTop = std::max<int>(0, kMinimumMargin * kUnitsPerPoint - static_cast<int>(area.top));
    g.setScrollOrigin(static_cast<int>(area.left), rect.y);
    g.setMargins(g.leftMargin(), g.rightMargin(), pageTop, g.bottomMargin());
    device.setClipRegion(Region(Rectangle(Point(0, pageTop), Size(g.viewWidth(), rect.height))));
    if (document()) document()->layoutForView(this, {0, rect.y, 1 << 30, rect.height});
    device.resetClip();

    // The footer: "Page n", centred between the margins; on a help page the topic's copyright
    // line at the left margin, the number never left of its end.
    device.setFont(footerFont());
    std::string copyright;
    if (document() && isHelpKind(*document()))
        if (DocumentHost* host = document()->host()) copyright = host->helpCopyright(document()->title());
    const String text(("Page " + std::to_string(page)).c_str());
    const long width = device.getTextWidth(text);
    const long height = device.getTextHeight();   // both texts are in the footer font
    long copyrightWidth = 0;
    if (!copyright.empty()) {
        const String line(copyright.c_str());
        // A blank's width keeps the number apart from a line that reaches the middle.
        copyrightWidth = device.getTextWidth(line) + device.getTextWidth(String(" "));
    }
    const long y = g.viewHeight() - g.bottomMargin() - height;
    const long left = g.leftMargin() - area.left;
    if (copyrightWidth > 0) device.drawText(Point(std::max(0L, left), y), String(copyright.c_str()));
    const long x = (g.viewWidth() - g.leftMargin() - g.rightMargin() - width) / 2 + g.leftMargin() - area.left;
    device.drawText(Point(std::max({0L, x, copyrightWidth > 0 ? left + copyrightWidth : 0L}), y), text);

    g.setMargins(g.leftMargin(), g.rightMargin(), savedTop, g.bottomMargin());
    setOutputDevice(previous);
}

std::string PrintView::numberedPrintFile(const std::string& file, int number) {
    if (number <= 0) return file;
    const std::size_t slash = file.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = file.rfind('.');
    // The extension is the name's last dot onwards; a leading dot (a hidden file) is no
    // extension.
    if (dot == std::string::npos || dot <= nameStart) dot = file.size();
    return file.substr(0, dot) + "-" + std::to_string(number) + file.substr(dot);
}

bool PrintView::takePrinterChoice(const String& name, const std::string& file, int copies, bool collate) {
    KProgramServices* app = programServices();
    if (app && printer_ && !name.isEmpty() && name != printer_->getName()) {
        app->optionsHost().makePrinter(name);
        printer_ = app->printer();
        paginated_ = false;   // another printer, other pages
    }
    if (!printer_) return false;
    if (!file.empty()) printer_->setPrintFile(file);
    printer_->setCopyCount(copies, collate);
    return true;
}

void PrintView::printPages(int mode, Window* owner) {
    if (!printer_) return;
    int count = paginated_ && pageList() ? pageList()->count() : kUnformattedPageCount;
    if (count == 0) {
        showMessage("The document contains no pages");
        return;
    }
    StoredChoice& stored = storedChoice();
    StoredChoice choice = stored;
    if (mode != 1 || !stored.valid) {
        // Mode 1 with nothing kept asks as mode 2 does and keeps the answer for the next one.
        const bool keep = mode != 0;
        PrintDialog dialog(owner, WB_PRINTDIALOG);
        dialog.setPrinterName(printer_->getName());
        dialog.setCopyCount(1);
        dialog.setMinPage(1);
        dialog.setMaxPage(count);
        const bool confirmed = dialog.execute() != 0;
        if (keep) stored.valid = confirmed;
        if (!confirmed) {
            if (window_) window_->docWindow().invalidate();
            return;
        }
        choice = StoredChoice{true,
                              dialog.getPrinterName(),
                              dialog.getPrintFile(),
                              dialog.getCopyCount(),
                              dialog.isCollate(),
                              dialog.getFirstPage(),
                              dialog.getLastPage()};
        if (keep) stored = choice;
    } else if (fileNumber_ > 0 && !choice.file.empty()) {
        // A later file of one run printed to a file gets a file of its own beside the chosen
        // one, instead of overwriting it.
        choice.file = numberedPrintFile(choice.file, fileNumber_);
    }
    if (!takePrinterChoice(choice.printer, choice.file, choice.copies, choice.collate)) return;
    formatForPrinter();
    count = pageList() ? pageList()->count() : 0;

    Printer& p = *printer_;
    p.setErrorHdl(LinkOf<long>([](long code) {
        showMessage(("Printer Error " + std::to_string(code)).c_str());
        return 0L;
    }));
    const char* name = document() ? document()->title() : "";
    if (!p.startJob(String(name))) {
        showMessage((std::string("Error printing ") + name).c_str());
        if (window_) window_->docWindow().invalidate();
        return;
    }
    aborted_ = false;
    // The dialog must not belong to the window that is disabled below: it would be disabled
    // with it, Cancel included.
    Window* printed = window_ ? &window_->docWindow() : nullptr;
    Window* dialogParent = owner && owner != printed ? owner : Application::getAppWindow();
    progress_ = std::make_unique<ProgressDialog>(dialogParent, p.getDescription(), [this] { cancelJob(); });
    progress_->show();
    if (window_) window_->docWindow().enableInput(false);
    // The window, the dialog and the job are put right however the loop ends (a handler's
    // error run between pages comes out of reschedule).
    struct EndRun {
        PrintView& view;
        ~EndRun() { view.endJobRun(); }
    } endRun{*this};
    const int first = choice.firstPage > 0 ? choice.firstPage : 1;
    const int last = choice.lastPage > 0 ? std::min(choice.lastPage, count) : count;
    for (int page = first; page <= last && !aborted_; ++page) {
        Application::reschedule();
        if (aborted_) break;
        char progress[32];
        std::snprintf(progress, sizeof progress, "Printing page %u", static_cast<unsigned>(page));
        progress_->setProgress(String(progress));
        progress_->update();
        beforePage(page);
        if (aborted_ || !p.startPage()) break;
        drawPage(p, page);
        if (!p.endPage()) break;
    }
    if (!aborted_) p.endJob();
}

void PrintView::cancelJob() {
    if (aborted_ || !printer_) return;
    aborted_ = true;
    printer_->abortJob();
    if (progress_) progress_->show(false);
    showMessage("Print job aborted.");
}

void PrintView::endJobRun() {
    if (printer_) {
        if (printer_->isJobActive()) printer_->abortJob();   // left by an error
        printer_->setErrorHdl(LinkOf<long>());
    }
    if (window_) window_->docWindow().enableInput(true);
    if (progress_) progress_->show(false);
    progress_.reset();
    if (window_) window_->docWindow().invalidate();
    if (programServices() && theOptions) theOptions->writePrinter();
}

void PrintView::previewPages() {
    if (!paginated_) formatForPrinter();
    showPreview();
}

void PrintView::showPreview() { PrintPreviewDialog::run(*this); }

void PrintView::refreshForPrinter() {
    // The fonts go too: they may have been measured for a printer that is gone.
    dropStyles(-1);
    printer_ = printerOf(document());
    paginated_ = false;
    formatForPrinter();
}

// Printing through QPrinter (rules in Printer.h).
#include "platform/gui/Printer.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/gui/Application.h"
#include "platform/gui/qt_text.h"
#include "platform/os/replace_file.h"

#include <cmath>

// Carries a print job along one of two paths, chosen when the job starts. A printed job draws
// through a QPainter that is opened on the QPrinter with the first page and stays open until the
// job ends or is aborted; a recorded job collects each page in a Picture instead. The job and page
// calls share the job flags, the page flag and the page count kept here and check them before
// acting, so a call out of order answers false. A PDF job also holds a temporary output file,
// which endJob and abortJob settle through finishOutput.
struct Printer::PrinterImpl {
    String name;
    std::unique_ptr<QPrinter> printer;
    // Declared after the printer so that it is destroyed first: a QPainter must not outlive the
    // device it paints on.
    std::unique_ptr<QPainter> painter;
    bool job = false;               // a printed (not recorded) job is running
    bool inPage = false;
    int pagesStarted = 0;
    LinkOf<long> onError;
    bool record = false;
    bool recordJob = false;         // a recorded job is running
    Picture page;                   // the page being recorded (the device records into it)
    std::vector<Picture> recorded;  // finished pages of the last recorded job
    // The PDF printer's job writes into a temporary beside the chosen file, renamed over it when
    // the job ends well; an aborted or failed job leaves the file as it was.
    std::string file;               // the chosen file (UTF-8), empty: none
    FileReplacement output;         // open while a PDF job runs
};

namespace {

bool pdfOnly(const String& name) { return name.isEmpty() || name == String(Printer::kPdfName); }

// The system's default printer, or "" (the PDF printer) when none is installed.
String defaultPrinterName() {
    // QPrinterInfo needs the Qt application object, and the default constructor calls this before
    // the other constructor's body runs, so the application is ensured here too.
    gui::ensureApplication();
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return info.isNull() ? String() : gui::fromQString(info.printerName());
}

}  // namespace

Printer::Printer() : Printer(defaultPrinterName()) {}

Printer::Printer(const String& name) : OutputDevice(OUTDEV_PRINTER, 1200, 1200), pr_(std::make_unique<PrinterImpl>()) {
    gui::ensureApplication();
    pr_->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinterInfo info = QPrinterInfo::printerInfo(gui::toQString(name));
    // An unknown name falls back to the PDF printer instead of failing, so getName can differ from
    // the name asked for.
    if (pdfOnly(name) || info.isNull()) {
        pr_->name = String(kPdfName);
        pr_->printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        pr_->name = name;
        pr_->printer->setPrinterName(info.printerName());
    }
    // The 1200 passed to the base class is only a starting value; the real resolution is read once
    // the QPrinter has its printer or format.
    setResolution(pr_->printer->resolution(), pr_->printer->resolution());
}

Printer::~Printer() {
    // A job still open here is dropped, not finished: its painter is ended and a PDF temporary is
    // discarded.
    if (pr_->job || pr_->recordJob) abortJob();
}

// The extra one is the PDF printer. With two installed printers the count is 3: indexes 0 and 1
// are theirs, and index 2 runs past the list in getPrinterName and yields the PDF name.
int Printer::getPrinterCount() { return static_cast<int>(QPrinterInfo::availablePrinterNames().size()) + 1; }

String Printer::getPrinterName(int i) {
    QStringList names = QPrinterInfo::availablePrinterNames();
    if (i >= 0 && i < names.size()) return gui::fromQString(names[i]);
    return String(kPdfName);
}

const String& Printer::getName() const { return pr_->name; }
String Printer::getDescription() const {
    if (isPdf()) return String("PDF file");
    QString d = QPrinterInfo::printerInfo(gui::toQString(pr_->name)).description();
    return d.isEmpty() ? pr_->name : gui::fromQString(d);
}
bool Printer::isPdf() const { return pr_->printer->outputFormat() == QPrinter::PdfFormat; }
void Printer::setPrintFile(const std::string& path) {
    pr_->file = path;
    pr_->printer->setOutputFileName(QString::fromStdString(path));
}
void Printer::setCopyCount(int copies, bool collate) {
    pr_->printer->setCopyCount(std::max(1, copies));
    pr_->printer->setCollateCopies(collate);
}

Size Printer::getPaperSizeTwips() const {
    // A point is 20 twips, so Letter, 612 by 792 points, becomes 12240 by 15840.
    QSizeF mm = pr_->printer->pageLayout().fullRect(QPageLayout::Point).size();
    return Size(std::lround(mm.width() * 20), std::lround(mm.height() * 20));
}

Rectangle Printer::getPrintableAreaTwips() const {
    QRectF r = pr_->printer->pageLayout().paintRect(QPageLayout::Point);
    return Rectangle(Point(std::lround(r.x() * 20), std::lround(r.y() * 20)),
                     Size(std::lround(r.width() * 20), std::lround(r.height() * 20)));
}

// Read only by startJob: a job already running keeps its kind, because the later calls look at
// recordJob instead.
void Printer::setRecordPages(bool on) { pr_->record = on; }
bool Printer::isRecordingPages() const { return pr_->record; }
const std::vector<Picture>& Printer::getRecordedPages() const { return pr_->recorded; }

bool Printer::startJob(const String& documentName) {
    // One job at a time, of either kind; the running job is left untouched.
    if (pr_->job || pr_->recordJob) return false;
    pr_->printer->setDocName(gui::toQString(documentName));
    if (pr_->record) {
        pr_->recorded.clear();
        pr_->recordJob = true;
        pr_->pagesStarted = 0;
        pr_->inPage = false;
        return true;
    }
    if (isPdf()) {
        // The file is made now, so that a folder that takes none refuses the job at its start.
        if (pr_->file.empty() || pr_->output.open(pr_->file) != 0) return false;
        // Qt writes to the temporary from here on; finishOutput gives the printer its chosen file
        // name back.
        pr_->printer->setOutputFileName(QString::fromStdString(pr_->output.tempPath()));
    }
    pr_->pagesStarted = 0;
    pr_->inPage = false;
    pr_->job = true;
    return true;
}

bool Printer::startPage() {
    // Pages do not nest, and a page needs a running job. This refusal does not reach the error
    // handler.
    if (pr_->inPage || !(pr_->job || pr_->recordJob)) return false;
    if (pr_->recordJob) {
        pr_->page = Picture();
        pr_->page.setPrefSize(getPaperSizeTwips());
        pr_->page.setPrefMapMode(MapMode(MapUnit::Twip));
        // The device keeps a pointer to this Picture, so endPage detaches it before moving the
        // Picture away.
        setRecording(&pr_->page);
        ++pr_->pagesStarted;
        pr_->inPage = true;
        return true;
    }
    if (pr_->pagesStarted == 0) {
        // The painter begins the first page itself.
        pr_->painter = std::make_unique<QPainter>();
        if (!pr_->painter->begin(pr_->printer.get())) {
            // With the painter gone and the count still 0, another startPage tries to begin the
            // painter again, and endJob treats the job as one without pages.
            pr_->painter.reset();
            pr_->onError.call(1);
            return false;
        }
    } else if (!pr_->printer->newPage()) {
        pr_->onError.call(1);
        return false;
    }
    ++pr_->pagesStarted;
    pr_->inPage = true;
    return true;
}

bool Printer::endPage() {
    if (!pr_->inPage) return false;
    // A printed page sends no page break here. The next startPage does that with newPage, so three
    // pages take one begin and two newPage calls, and no blank page follows the last.
    pr_->inPage = false;
    if (pr_->recordJob) {
        setRecording(nullptr);
        pr_->recorded.push_back(std::move(pr_->page));
        pr_->page = Picture();
        return true;
    }
    if (pr_->printer->printerState() == QPrinter::Error) {
        pr_->onError.call(2);
        return false;
    }
    return true;
}

bool Printer::endJob() {
    if (pr_->recordJob) {
        // A recorded page left open is closed first, so it still joins the list.
        if (pr_->inPage) endPage();
        pr_->recordJob = false;
        return true;
    }
    if (!pr_->job) return false;
    pr_->job = false;
    if (!pr_->painter) {
        // A job without pages writes nothing (the chosen file stays as it was).
        finishOutput(false);
        return pr_->pagesStarted == 0;
    }
    // Must come before the painter ends and while inPage is unchanged, since externalPainter hands
    // out the painter only within a page.
    flushDrawing();
    bool ok = pr_->painter->end();
    pr_->painter.reset();
    pr_->inPage = false;
    // The state is read after the painter has ended, so that errors from writing the last page
    // count too.
    ok = ok && pr_->printer->printerState() != QPrinter::Error;
    // finishOutput runs even when printing failed, to discard the temporary. It then answers true,
    // which is why ok is tested again.
    if (!finishOutput(ok) || !ok) {
        pr_->onError.call(2);
        return false;
    }
    return true;
}

bool Printer::finishOutput(bool keep) {
    // Jobs on an installed printer have no temporary, so there is nothing to settle.
    if (!pr_->output.isOpen()) return true;
    pr_->printer->setOutputFileName(QString::fromStdString(pr_->file));
    if (keep) return pr_->output.commit() == 0;
    pr_->output.discard();
    return true;
}

bool Printer::abortJob() {
    if (pr_->recordJob) {
        // The page being recorded is dropped, while pages already finished stay in the list until
        // the next recorded job starts.
        setRecording(nullptr);
        pr_->inPage = false;
        pr_->recordJob = false;
        return true;
    }
    if (!pr_->job) return false;
    pr_->job = false;
    bool ok = pr_->printer->abort();
    flushDrawing();
    if (pr_->painter) {
        pr_->painter->end();
        pr_->painter.reset();
    }
    pr_->inPage = false;
    // What the PDF engine wrote up to here goes with the temporary.
    if (pr_->output.isOpen()) {
        finishOutput(false);
        // For a PDF job, discarding the temporary is what undoes the output, so the answer from
        // QPrinter's abort no longer matters.
        ok = true;
    }
    return ok;
}

bool Printer::isJobActive() const { return pr_->job || pr_->recordJob; }
void Printer::setErrorHdl(const LinkOf<long>& handler) { pr_->onError = handler; }

std::vector<uint8_t> Printer::getJobSetup() const {
    // Layout: name length (2 bytes, little-endian), name bytes, copies (2), collate (1).
    std::vector<uint8_t> b;
    const std::string& n = pr_->name.str();
    // The cap keeps the length within its two bytes. For the name "PDF" with one collated copy the
    // result is 3, 0, the three name bytes, 1, 0, 1: eight bytes in all.
    std::size_t len = std::min<std::size_t>(n.size(), 0xFFFF);
    b.push_back(static_cast<uint8_t>(len & 0xFF));
    b.push_back(static_cast<uint8_t>(len >> 8));
    b.insert(b.end(), n.begin(), n.begin() + static_cast<long>(len));
    int copies = pr_->printer->copyCount();
    b.push_back(static_cast<uint8_t>(copies & 0xFF));
    b.push_back(static_cast<uint8_t>((copies >> 8) & 0xFF));
    b.push_back(pr_->printer->collateCopies() ? 1 : 0);
    return b;
}
std::size_t Printer::getJobSetupSize() const { return getJobSetup().size(); }

// Null between pages, so the QPrinter is offered for drawing only while a page is open.
QPaintDevice* Printer::paintTarget() const { return pr_->inPage ? pr_->printer.get() : nullptr; }
QPainter* Printer::externalPainter() const { return pr_->inPage ? pr_->painter.get() : nullptr; }

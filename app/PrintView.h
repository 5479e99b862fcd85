#pragma once
// PrintView: the view through which a worksheet is printed and previewed.  A WindowView whose
// device is the program's current printer and whose unit is the twip: it lays the document out
// for the printable width, cuts the laid-out lines into pages (PageList, which the paragraphs
// fill through WalkTask::Paginate) and draws each page with a "Page n" footer.
//
// Built by the worksheet window's Print and Print Preview commands for one run and destroyed
// right after it; while it lives it is the document's active view, so the window lays its own
// view out again afterwards.
//
// Settings at construction: units per point 20/1 (twips), zoom 100 % whatever the window's, the
// window view's three display switches, font device key 4.  Page geometry (formatForPrinter), all in twips:
//   view size       the paper
//   left, right     at least 1080 (three quarters of an inch), else the unprintable border
//   top             at least 1080, else the unprintable border
//   bottom          1440, or the unprintable border plus two leadings of the footer font when
//                   that is more
//
// Print modes of printPages: 0 asks with the print dialog; 2 asks and keeps the choice (printer,
// copies, collate, pages) for mode 1; 1 uses the kept choice without asking, and while nothing
// is kept asks as mode 2 does (keeping the answer).
//
// The job: the progress dialog (ProgressDialog, captioned with the printer's description) shows
// while the pages print and the worksheet window takes no input.  Before each page other events
// run (the dialog's Cancel among them), then the dialog shows "Printing page n".  Cancel aborts
// the job at once, hides the dialog and says "Print job aborted."; no further page starts.
//
// Closing while printing: the job draws the document between events, so nothing may delete it
// meanwhile.  While a print view lives (a print run or a preview), busyWith answers true for its
// window, whose close then waits (the window closes itself once the run is over), and
// deferUntilIdle keeps the frame's Close All and Exit until the last print view has gone.
//
// Footer: "Page n", centred between the margins.  A help page (document kind 2) whose topic has
// a copyright line (the document's host answers it: DocumentHost::helpCopyright) shows that line
// at the left margin; the page number then never starts left of the line's end.  The footer row
// is the page height less the bottom margin less the taller of the two texts.
//
// previewPages formats the pages and runs the preview dialog (PrintPreviewDialog.h), which draws
// them with drawPage, reaching the view as the pages it shows (PrintPreviewPages); a test's print
// view may show them otherwise (showPreview).
//
// The window printed from is reached as a KPrintWindow (KPrintWindow.h: the window, its view and
// the Print run from the preview), never through the worksheet window's header; a view of a
// document alone has none.
//
// The printer is borrowed: the document's host answers it (DocumentHost::printer: in the program
// the application's, which the options make; a test's host answers the test's).  The fonts come
// from the window's view's font cache, else from the document's host.
//
// Which class the Print and Print Preview commands build (create) the document's host answers
// too (DocumentHost::printViews, a PrintViewMaker): none in the program, so that it builds the
// ordinary PrintView; a test's host answers a maker of a view that records or acts in the job.

#include <functional>
#include <memory>
#include <string>

#include "app/PrintPreviewPages.h"
#include "document/views/WindowView.h"
#include "platform/gui/Dialog.h"

class ElementDocument;
class KPrintWindow;
class Printer;
class PrintView;
class Window;
class WorksheetDocument;

// What makes a document's print views in place of the ordinary PrintView (a test's view that
// records or acts during the job); answered by the document's host.
class PrintViewMaker {
public:
    virtual std::unique_ptr<PrintView> makePrintView(WorksheetDocument* document, KPrintWindow* window,
                                                     bool preview) = 0;

protected:
    ~PrintViewMaker() = default;
};

class PrintView : public WindowView, public PrintPreviewPages {
public:
    static constexpr int kUnitsPerPoint = 20;       // twips
    static constexpr int kMinimumMargin = 54;       // points, every side but the bottom
    static constexpr int kBottomMargin = 72;        // points
    static constexpr int kFooterPoints = 10;
    static constexpr int kUnformattedPageCount = 9999;

    // The progress dialog of a job (modeless, resource 3000): its caption is the printer's
    // description, its text (3002) the page being printed; its Cancel button (3001) runs the
    // handler given.
    class ProgressDialog : public ModelessDialog {
    public:
        static constexpr int kResourceId = 3000;
        static constexpr int kCancel = 3001;
        static constexpr int kText = 3002;
        ProgressDialog(Window* parent, const String& caption, std::function<void()> onCancel);
        void setProgress(const String& text) { text_.setText(text); }
        String progress() const { return text_.getText(); }
        CancelButton& cancelButton() { return cancel_; }

    private:
        FixedText text_;
        CancelButton cancel_;
    };

    PrintView(WorksheetDocument* document, KPrintWindow* window, bool preview);
    ~PrintView() override;

    int viewKind() const override { return VIEW_PRINT; }
    bool isPrintView() const override { return true; }
    bool isPrintPreview() const override { return preview_; }
    // Paginates after every layout.
    void afterLayout() override { paginate(); }

    // Makes the printer the device (map mode twips), sets the page geometry and lays the
    // document out, which paginates.
    void formatForPrinter();
    bool formatted() const { return paginated_; }
    // A new page list, filled by the paragraphs.
    void paginate();
    // Prints the pages (the mode as above) with `owner` as the dialogs' parent.  Virtual so
    // that a test can stand in for the whole job.
    virtual void printPages(int mode, Window* owner);
    // Formats when not yet done and shows the pages (showPreview); then the window's own view is
    // laid out again and the window repainted (by the caller).
    virtual void previewPages();
    // Shows the formatted pages: the preview dialog.  Virtual so that a test can look at them
    // in the dialog's place.
    virtual void showPreview();
    // Called for each page of a job after the progress dialog shows it and before the page
    // starts; nothing here.  Virtual so that a test can act as a person at that moment.
    virtual void beforePage(int page) { (void)page; }
    // Takes the program's current printer again and formats for it.  A print run started from
    // the preview may have replaced the printer this view borrowed, and its own print view was
    // the document's active view meanwhile: the preview calls this when the run is over.
    void refreshForPrinter() override;
    // Draws page n (from 1) on the device, in twips from the printable area's origin.
    void drawPage(OutputDevice& device, int page) override;
    int pageCount() const override;

    Printer* printer() const override { return printer_; }
    KPrintWindow* window() const override { return window_; }
    // The progress dialog while a job runs, else null.
    ProgressDialog* progressDialog() const { return progress_.get(); }

    // Several files printed in one run with mode 1 after a first one with mode 2: the number
    // of the file this view prints (0 for none or the first).  A later file printed to a file
    // writes to the first one's name with "-" and the number before the extension.
    void setFileNumber(int number) { fileNumber_ = number > 0 ? number : 0; }
    // "out.pdf" with number 2 gives "out-2.pdf"; number 0 gives the file unchanged.
    static std::string numberedPrintFile(const std::string& file, int number);
    // Whether a print view lives for this window (null: for any window).
    static bool busyWith(const KPrintWindow* window);
    // Whether a print job runs (its progress dialog shows): another print or preview waits.
    static bool jobRunning();
    // While a print view lives, keeps the request (a frame's Close All or Exit) and answers
    // true; it runs from the event loop once the last print view has gone, in the order kept.
    // False (nothing kept) when no print view lives: the caller runs the request itself.
    static bool deferUntilIdle(std::function<void()> request);

    // The program's current printer as the document's host answers it (the application makes
    // it from the options on first use); null without a document, host or printer.
    static Printer* printerOf(ElementDocument* document);

    // What the worksheet window builds for a print or a preview: the print view the document's
    // host makes (DocumentHost::printViews), else an ordinary PrintView.
    static std::unique_ptr<PrintView> create(WorksheetDocument* document, KPrintWindow* window, bool preview);

private:
    // The footer font: character set 9, family 3, 10 points.
    static Font footerFont();
    // Makes the dialog's printer the current one (the application makes a new one when the name
    // differs) with its output file, copies and collate flag; false when there is none.
    bool takePrinterChoice(const String& name, const std::string& file, int copies, bool collate);
    // The progress dialog's Cancel: aborts the job, hides the dialog and says so.
    void cancelJob();
    // After the pages (also when a page or a handler failed): the window takes input again,
    // the dialog goes, the window is repainted and the printer's settings are saved.
    void endJobRun();

    KPrintWindow* window_;
    Printer* printer_;
    bool preview_;
    bool paginated_ = false;
    bool aborted_ = false;
    int fileNumber_ = 0;
    std::unique_ptr<ProgressDialog> progress_;
};

#pragma once
// KWindowPrinting: printing from one worksheet window: Print, Print Preview and the printer
// set-up, and the close that waits for the window's print runs to end.
//
// Ownership: the window's command part owns its printing part, which holds the window's reference
// (KCommandWindow) and the one flag of a close that came while a run went on.

class KCommandWindow;
class Window;

class KWindowPrinting {
public:
    explicit KWindowPrinting(KCommandWindow& window) : w_(window) {}
    KWindowPrinting(const KWindowPrinting&) = delete;
    KWindowPrinting& operator=(const KWindowPrinting&) = delete;

    // Prints the document through a print view (PrintView.h) in print mode `mode` (0 asks with
    // the print dialog) with the dialogs parented to `owner`, as file `fileNumber` of a run of
    // several (PrintView::setFileNumber); false without a printer.
    bool print(int mode, Window* owner, int fileNumber = 0);
    // Shows the pages as they would print; false without a printer.
    bool printPreview();
    // Chooses the program's printer, which the options remember.
    bool printerSetup();
    // A close came while a print run of the window went on: it follows the run's end.
    void closeAfterRun() { closeAfterPrint_ = true; }
    // Whether a close that came during a print run waits for the run's end.
    bool closeAfterPrint() const { return closeAfterPrint_; }

private:
    // Posts the close that waited for the print runs of this window, once none is left.
    void closeAfterPrintRun();

    // The window the part works for.
    KCommandWindow& w() const;

    KCommandWindow& w_;
    bool closeAfterPrint_ = false;
};

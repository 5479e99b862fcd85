#pragma once
// PrintPreviewPages: what the Print Preview dialog (PrintPreviewDialog.h) shows and prints: the
// pages formatted for the printer (how many, one drawn on a device), the printer they were
// formatted for, the same pages formatted again for the program's current printer after a
// print run from the dialog, and the worksheet window they were built from.  The print view
// (PrintView.h) implements it, so that the dialog never includes the view's header.
//
// Ownership: nothing here owns anything; the printer and the window are borrowed for one call.

class KPrintWindow;
class OutputDevice;
class Printer;

class PrintPreviewPages {
public:
    // How many pages the formatting made (0 before any).
    virtual int pageCount() const = 0;
    // Draws page n (from 1) on the device.
    virtual void drawPage(OutputDevice& device, int page) = 0;
    virtual Printer* printer() const = 0;
    // Takes the program's current printer again and formats for it.
    virtual void refreshForPrinter() = 0;
    // The window whose document the pages show (null for none: Print then does nothing).
    virtual KPrintWindow* window() const = 0;

protected:
    ~PrintPreviewPages() = default;
};

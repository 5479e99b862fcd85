#pragma once
// KPrintWindow: the worksheet window as the print views built from it (PrintView.h) and the
// Print Preview dialog over their pages (PrintPreviewDialog.h) reach it: the window itself (its
// input held off while a job runs, repainted after it, the preview dialog's parent), the view it
// shows (whose font cache and display switches a print view takes over) and the Print button of
// the preview, which runs the window's Print command.  The worksheet window implements it; the
// print view and the preview never include the window's header.
//
// Ownership: nothing here owns anything; the window and its view are borrowed for one call.

class KScrolledDocWindow;
class Window;
class WindowView;

class KPrintWindow {
public:
    virtual KScrolledDocWindow& docWindow() = 0;
    // The window's own view (null before it has one).
    virtual WindowView* view() const = 0;
    // The window's Print command run from the preview: asks with the print dialog, whose
    // dialogs are parented to `owner`; false when nothing was printed for want of a printer.
    virtual bool printFromPreview(Window* owner) = 0;

protected:
    ~KPrintWindow() = default;
};

#pragma once
// KCommandWindow: the worksheet window as its command part (KWindowCommands) and the parts that
// carry the commands out (KInsertCommands, KWindowFiles, KWindowPrinting, KWindowDialogs,
// KWindowHyperlinks) reach it: what every part of the window reaches it for (KWindowHost: its
// document, view, caret and selection, its editing actions, the window's other parts), and
// beside that the window as its print views reach it (KPrintWindow.h), its registry, the
// document it shows swapped and its view settings.  The worksheet window implements it; the
// parts hold its reference and never include the window's header.
//
// Ownership: nothing here owns anything; every pointer answered is the window's, borrowed for
// one call.

#include <memory>

#include "app/KWindowHost.h"

class KPrintWindow;
class KWindowRegistry;
class KWindowViewSettings;
class WorksheetDocument;

// The command parts' own questions, beyond what every part asks (KWindowHost).
class KCommandWindow : public virtual KWindowHost {
public:
    // The window as the print views the printing part builds reach it.
    virtual KPrintWindow& printWindow() = 0;
    // The registry of open windows the window is entered in (null for none).
    virtual KWindowRegistry* registry() const = 0;
    // The frame's check marks and tool-bar states follow the window (its command part's refresh).
    virtual void refreshCommands() = 0;
    // Another document shown in the window; the old one goes with its view.
    virtual void swapDocument(std::unique_ptr<WorksheetDocument> document) = 0;
    virtual KWindowViewSettings& viewSettings() = 0;

protected:
    ~KCommandWindow() = default;
};

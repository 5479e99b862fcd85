#pragma once
// KWindowHyperlinks: what following a hyperlink asks of the program, answered for one worksheet
// window: an open window showing the file (mode 1) or topic (mode 2) brought forward (null:
// none), a worksheet opened in a new window or in place, a help topic shown (false while the
// help system has not filled the frame's hook), a help page's title added to the help history,
// the help pop-up and the hyperlink dialog.
//
// Ownership: the window's command part owns its hyperlink part, which holds nothing but the
// command part's reference.

#include "document/tree/ElementGeometry.h"

class HyperlinkElement;
class KWindowCommands;
class KWorksheetWindow;

class KWindowHyperlinks {
public:
    explicit KWindowHyperlinks(KWindowCommands& owner) : owner_(owner) {}
    KWindowHyperlinks(const KWindowHyperlinks&) = delete;
    KWindowHyperlinks& operator=(const KWindowHyperlinks&) = delete;

    KWorksheetWindow* bringLinkedWindowForward(int mode, const char* name);
    bool openLinkedWorksheet(const char* path, bool newWindow);
    bool showLinkedHelpTopic(const char* topic, bool inPlace);
    void addToHelpHistory(const char* title);
    // A help pop-up with the text below the anchor (document pixels), built with undo recording
    // suspended; its width follows this window's and the text's, and it stays on the screen.
    KWorksheetWindow* showLinkPopup(ElementPoint anchor, const char* text);
    // Runs the hyperlink properties dialog on the link; true when confirmed (the link then holds
    // the entries), false when cancelled (the link is untouched).
    bool hyperlinkDialog(HyperlinkElement& link);

private:
    // The window, through the command part.
    KWorksheetWindow& w() const;

    KWindowCommands& owner_;
};

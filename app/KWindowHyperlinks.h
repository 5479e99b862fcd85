#pragma once
// KWindowHyperlinks: what following a hyperlink asks of the program, answered for one worksheet
// window: an open window showing the file (mode 1) or topic (mode 2) brought forward (null:
// none), a worksheet opened in a new window or in place, a help topic shown through the
// document's host (false for a document without one), a help page's title added to the help
// history, the help pop-up and the hyperlink dialog.
//
// Ownership: the window's command part owns its hyperlink part, which holds nothing but the
// window's reference (KCommandWindow) and that of its sibling, the file part.

#include "document/tree/ElementGeometry.h"

class ElementWindow;
class HyperlinkElement;
class KCommandWindow;
class KWindowFiles;
struct KHyperlinkContext;

class KWindowHyperlinks {
public:
    KWindowHyperlinks(KCommandWindow& window, KWindowFiles& files) : w_(window), files_(files) {}
    KWindowHyperlinks(const KWindowHyperlinks&) = delete;
    KWindowHyperlinks& operator=(const KWindowHyperlinks&) = delete;

    // The open window showing the file (mode 1) or topic (mode 2) brought forward; its
    // element-window part, null for none.
    ElementWindow* bringLinkedWindowForward(int mode, const char* name);
    // The element-window part of the main frame's active worksheet window, null for none.
    ElementWindow* activeElementWindow() const;
    bool openLinkedWorksheet(const char* path, bool newWindow);
    bool showLinkedHelpTopic(const char* topic, bool inPlace);
    void addToHelpHistory(const char* title);
    // A help pop-up with the text below the anchor (document pixels), made by the document's
    // host; its width follows this window's and the text's, and it stays on the screen.  False
    // when nothing was shown (a window without a view, a document without a host).
    bool showLinkPopup(ElementPoint anchor, const char* text);
    // Runs the hyperlink properties dialog on the link; true when confirmed (the link then holds
    // the entries), false when cancelled (the link is untouched).
    bool hyperlinkDialog(HyperlinkElement& link);

private:
    // The window the part works for.
    KCommandWindow& w() const;

    KCommandWindow& w_;
    KWindowFiles& files_;
};

// What the hyperlink dialog over a window (or none) is lent: the active worksheet's document, the
// documents of the windows the window's registry (else the program's) knows, and the
// program's folders while it runs.
KHyperlinkContext hyperlinkDialogContext(KCommandWindow* window);

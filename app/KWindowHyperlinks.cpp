// KWindowHyperlinks: the worksheet window's side of hyperlinks: the open windows a link finds, opening its target
// through the main frame or in place, the help system's requests, the help pop-up, and the
// hyperlink dialog's operation.
//
// The windows a link finds (by the registry, or the active one) are reached as document windows
// (KDocWindow: their document and element-window part), never as worksheet windows.
//
// Pop-up geometry (screen pixels): the page is first laid out at the clicking window's width
// (kept between a 25th and three quarters of the screen's width), then shrunk to its text's
// width + 25 and its text's height + 5, centred under the anchor and kept on the screen.  The
// document's host makes the page (DocumentHost::showLinkPopup; in the program
// KHelpPageWindow::popUp).
#include "app/KWindowHyperlinks.h"

#include <memory>

#include "app/KAppOptionsHost.h"
#include "app/KCommandWindow.h"
#include "app/KFrameAdaptor.h"
#include "app/KMainFrameInterface.h"
#include "app/KProgramServices.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowFiles.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowRegistry.h"
#include "app/dialogs/KHyperlinkDialog.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/LinkTarget.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/DocumentHost.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"

KCommandWindow& KWindowHyperlinks::w() const {
    return w_;
}

ElementWindow* KWindowHyperlinks::bringLinkedWindowForward(int mode, const char* name) {
    if (!w().registry() || !name) return nullptr;
    auto* found = dynamic_cast<KDocWindow*>(w().registry()->find(name, mode));
    if (!found) return nullptr;
    if (found->adaptor) found->adaptor->toTop();
    found->grabFocus();
    return found->elementWindow();
}

ElementWindow* KWindowHyperlinks::activeElementWindow() const {
    KDocWindow* active = KWindowFrameCalls::activeWindow();
    return active ? active->elementWindow() : nullptr;
}

bool KWindowHyperlinks::openLinkedWorksheet(const char* path, bool newWindow) {
    if (!path) return false;
    if (!newWindow) return files_.openInWindow(path);
    KMainFrameInterface* frame = KMainFrameInterface::current();
    return frame && frame->openWorksheetWindow(path);
}

bool KWindowHyperlinks::showLinkedHelpTopic(const char* topic, bool inPlace) {
    // Through the document's host, as a followed link asks; in place, the page replaces this
    // window's document.
    WorksheetDocument* document = w().document();
    DocumentHost* host = document ? document->host() : nullptr;
    return host && host->showHelpTopic(topic, nullptr, inPlace ? w().elementWindow() : nullptr);
}

void KWindowHyperlinks::addToHelpHistory(const char* title) {
    if (KMainFrameInterface* frame = KMainFrameInterface::current()) frame->addToHelpHistory(title);
}

KHyperlinkContext hyperlinkDialogContext(KCommandWindow* window) {
    KHyperlinkContext context;
    context.activeDocument = [] {
        KDocWindow* active = KWindowFrameCalls::activeWindow();
        return active ? static_cast<Document*>(active->document()) : nullptr;
    };
    KProgramServices* app = programServices();
    KWindowRegistry* registry = window ? window->registry() : nullptr;
    if (!registry && app) registry = app->windowRegistry;
    auto shownDocument = [registry](const std::string& name, int32_t mode) -> Document* {
        auto* shown = registry ? dynamic_cast<KDocWindow*>(registry->find(name, mode)) : nullptr;
        return shown ? shown->document() : nullptr;
    };
    context.fileDocument = [shownDocument](const std::string& path) { return shownDocument(path, KWindowRegistry::kModeFile); };
    context.topicDocument = [shownDocument](const std::string& topic) {
        return shownDocument(topic, KWindowRegistry::kModeHelpTopic);
    };
    if (app) {
        context.options = &app->optionsHost();
        context.startDirectory = &app->startDirectory;
    }
    return context;
}

bool KWindowHyperlinks::hyperlinkDialog(HyperlinkElement& link) {
    KHyperlinkDialog dialog(&w().docWindow(), hyperlinkDialogContext(&w()));
    dialog.setLink(&link);
    return dialog.execute() != 0;
}

bool KWindowHyperlinks::showLinkPopup(ElementPoint anchor, const char* text) {
    WindowView* ownView = w().view();
    WorksheetDocument* document = w().document();
    DocumentHost* host = document ? document->host() : nullptr;
    if (!ownView || !host) return false;
    ElementPoint inWindow;
    ownView->geometry().documentToWindowXY(anchor.x, anchor.y, inWindow);
    const Point screenAnchor = w().docWindow().outputToScreenPixel(Point(inWindow.x, inWindow.y));
    const int layoutWidth = linkPopupLayoutWidth(static_cast<int>(w().docWindow().getOutputSizePixel().width),
                                                 static_cast<int>(System::getScreenSize().width));
    return host->showLinkPopup(text, {static_cast<int>(screenAnchor.x), static_cast<int>(screenAnchor.y)}, layoutWidth);
}

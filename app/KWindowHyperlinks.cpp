// KWindowHyperlinks: the worksheet window's side of hyperlinks: the open windows a link finds, opening its target
// through the main frame or in place, the help system's requests, the help pop-up, and the
// hyperlink dialog's operation.
//
// Pop-up geometry (screen pixels): the page is first laid out at the clicking window's width
// (kept between a 25th and three quarters of the screen's width), then shrunk to its text's
// width + 25 and its text's height + 5, centred under the anchor and kept on the screen.
#include "app/KWindowHyperlinks.h"

#include <algorithm>
#include <memory>

#include "app/KAppOptionsHost.h"
#include "app/KCommandWindow.h"
#include "app/KDocFrame.h"
#include "app/KFrameAdaptor.h"
#include "app/KHelpPageWindow.h"
#include "app/KMainFrameInterface.h"
#include "app/KProgramServices.h"
#include "app/KWindowFiles.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetWindow.h"
#include "app/dialogs/KHyperlinkDialog.h"
#include "app/help/KHelpManager.h"
#include "document/edit/EditRecord.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/LinkTarget.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/MenuBarId.h"
#include "document/tree/ParagraphLine.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"

KCommandWindow& KWindowHyperlinks::w() const {
    return w_;
}

namespace {

// The title of a link's pop-up: a help document of its own.
constexpr const char* kPopupTitle = "Kelvo Library Help";
constexpr int kPopupFirstHeight = 10;

// The laid-out extent of the paragraphs directly under the root (document pixels).
ElementExtent textExtentOf(Element* root) {
    ElementExtent extent;
    if (!root) return extent;
    for (Element* child = root->firstChild(); child; child = root->nextChild(child)) {
        auto* p = dynamic_cast<ParagraphElement*>(child);
        if (!p) continue;
        for (int i = 0; i < p->lineCount(); ++i)
            if (ParagraphLine* line = p->lineAt(i)) extent.width = std::max(extent.width, line->x + line->width);
        extent.height += p->height;
    }
    return extent;
}

}  // namespace

ElementWindow* KWindowHyperlinks::bringLinkedWindowForward(int mode, const char* name) {
    if (!w().registry() || !name) return nullptr;
    auto* found = dynamic_cast<KWorksheetWindow*>(w().registry()->find(name, mode));
    if (!found) return nullptr;
    if (found->adaptor) found->adaptor->toTop();
    found->grabFocus();
    return found->elementWindow();
}

ElementWindow* KWindowHyperlinks::activeElementWindow() const {
    KWorksheetWindow* active = activeWorksheetWindow();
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

KHyperlinkContext hyperlinkDialogContext(KWorksheetWindow* window) {
    KHyperlinkContext context;
    context.activeDocument = [] {
        auto* active = activeWorksheetWindow();
        return active ? static_cast<Document*>(active->document()) : nullptr;
    };
    KProgramServices* app = programServices();
    KWindowRegistry* registry = window ? window->registry() : nullptr;
    if (!registry && app) registry = app->windowRegistry;
    auto shownDocument = [registry](const std::string& name, int32_t mode) -> Document* {
        auto* shown = registry ? dynamic_cast<KWorksheetWindow*>(registry->find(name, mode)) : nullptr;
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
    KHyperlinkDialog dialog(&w().docWindow(), hyperlinkDialogContext(&w().worksheetWindow()));
    dialog.setLink(&link);
    return dialog.execute() != 0;
}

KWorksheetWindow* KWindowHyperlinks::showLinkPopup(ElementPoint anchor, const char* text) {
    WindowView* ownView = w().view();
    if (!ownView) return nullptr;
    // Nothing of the pop-up's making belongs in an undo history.
    RecordingSuspension suspended;
    ElementPoint inWindow;
    ownView->geometry().documentToWindowXY(anchor.x, anchor.y, inWindow);
    const Point screenAnchor = w().docWindow().outputToScreenPixel(Point(inWindow.x, inWindow.y));
    const Size screen = System::getScreenSize();
    const int layoutWidth = linkPopupLayoutWidth(static_cast<int>(w().docWindow().getOutputSizePixel().width),
                                                 static_cast<int>(screen.width));

    auto* root = new SectionElement();
    auto* paragraph = new ParagraphElement(0, nullptr);
    paragraph->insertChild(new TextElement(-1, text), nullptr, kInsertAfter);
    root->insertChild(paragraph, nullptr, kInsertAfter);
    auto document = std::make_unique<WorksheetDocument>(kPopupTitle, root, w().document() ? w().document()->host() : nullptr);

    auto* frame = new KHelpPageFrame(nullptr);
    frame->frameWindow()->setPosSizePixel(screenAnchor, Size(layoutWidth, kPopupFirstHeight));
    auto* page = new KHelpPageWindow(std::move(document), frame, nullptr, nullptr, kMenuBarWorksheet, KMainFrameInterface::kWindowContextBar);
    page->setScrollBarMode(KScrolledDocWindow::MODE_NEVER);
    page->open(nullptr);
    page->document()->walks().notifyShown();
    page->relayoutAll();

    // The text's extent in the page's pixels.
    ElementExtent textExtent = textExtentOf(page->document()->root());
    ElementPoint origin, corner;
    if (WindowView* pageView = page->view()) {
        pageView->geometry().documentToWindowXY(0, 0, origin);
        pageView->geometry().documentToWindowXY(textExtent.width, textExtent.height, corner);
    } else {
        corner = {textExtent.width, textExtent.height};
    }
    const ElementRect placed =
        linkPopupRect({static_cast<int>(screenAnchor.x), static_cast<int>(screenAnchor.y)}, layoutWidth,
                      corner.x - origin.x, corner.y - origin.y, static_cast<int>(screen.width),
                      static_cast<int>(screen.height));
    frame->frameWindow()->setPosSizePixel(Point(placed.x, placed.y), Size(placed.width, placed.height));
    frame->frameWindow()->show();
    return page;
}

// The help page window: construction and the events that dismiss it (rules in KHelpPageWindow.h).
#include "app/KHelpPageWindow.h"

#include <algorithm>

#include "app/KDocFrame.h"
#include "document/edit/EditRecord.h"
#include "document/elements/text/LinkTarget.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/ParagraphLine.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"

namespace {

int livePages = 0;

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

KHelpPageWindow::KHelpPageWindow(std::unique_ptr<WorksheetDocument> document, KHelpPageFrame* frame,
                                 KWindowRegistry* registry, const KViewOptions* viewOptions, MenuBarId menuBar,
                                 ContextBar contextBar)
    : KWorksheetWindow(frame, std::move(document), registry, viewOptions, menuBar, contextBar) {
    ++livePages;
    if (ViewCaret* c = caret()) c->hide();
    // A pop-up: shown at once, so that the capture and the focus take hold.
    if (adaptor) adaptor->showFrame(true);
    show();
    captureMouse();
    grabFocus();
}

KHelpPageWindow::~KHelpPageWindow() { --livePages; }

int KHelpPageWindow::liveCount() { return livePages; }

void KHelpPageWindow::dismiss() {
    if (dismissed) return;
    dismissed = true;
    releaseMouse();
    // The frame's close request deletes this window; hiding the frame on the way loses the
    // focus, which comes back here and finds the page dismissed.
    if (adaptor) adaptor->closeFrame();
    else close();
}

void KHelpPageWindow::mouseButtonDown(const MouseEvent&) { dismiss(); }

void KHelpPageWindow::keyInput(const KeyEvent&) { dismiss(); }

void KHelpPageWindow::loseFocus() { dismiss(); }

bool KHelpPageWindow::command(CommandId, const CommandArgument&) {
    dismiss();
    return true;
}

KHelpPageWindow* KHelpPageWindow::popUp(const char* text, DocumentHost* host, ElementPoint screenAnchor,
                                        int layoutWidth) {
    // Nothing of the pop-up's making belongs in an undo history.
    RecordingSuspension suspended;
    auto* root = new SectionElement();
    auto* paragraph = new ParagraphElement(0, nullptr);
    paragraph->insertChild(new TextElement(-1, text), nullptr, kInsertAfter);
    root->insertChild(paragraph, nullptr, kInsertAfter);
    auto document = std::make_unique<WorksheetDocument>(kPopupTitle, root, host);

    auto* frame = new KHelpPageFrame(nullptr);
    frame->frameWindow()->setPosSizePixel(Point(screenAnchor.x, screenAnchor.y), Size(layoutWidth, kPopupFirstHeight));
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
    const Size screen = System::getScreenSize();
    const ElementRect placed = linkPopupRect(screenAnchor, layoutWidth, corner.x - origin.x, corner.y - origin.y,
                                             static_cast<int>(screen.width), static_cast<int>(screen.height));
    frame->frameWindow()->setPosSizePixel(Point(placed.x, placed.y), Size(placed.width, placed.height));
    frame->frameWindow()->show();
    return page;
}

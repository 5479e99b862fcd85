// KWindowFrameCalls: the worksheet window's calls of the main frame.
#include "app/KWindowFrameCalls.h"

#include <algorithm>

#include "app/KContextBar.h"
#include "app/KFrameAdaptor.h"
#include "app/KKernelPoller.h"
#include "app/KMainFrame.h"
#include "app/KMenuKeys.h"
#include "app/KScrolledDocWindow.h"
#include "app/KStatusBar.h"
#include "app/KWorksheetApp.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/tree/ViewCaret.h"
#include "options/KOptions.h"
#include "platform/gui/Menu.h"
#include "platform/gui/ToolBox.h"

KMainFrame* KWindowFrameCalls::mainFrame() const {
    KWorksheetApp* app = worksheetApp();
    return app ? app->frame : nullptr;
}

void KWindowFrameCalls::refreshMenus() {
    KMainFrameInterface* frame = KMainFrameInterface::current();
    if (frame && frame->isActiveWorksheetWindow(&w_.docWindow())) frame->refreshMenus();
}

void KWindowFrameCalls::showContextBarFor(ContextBar index, Element* owner) {
    w_.docWindow().setContextBarFor(index, owner);
    auto* input = dynamic_cast<InputTextElement*>(owner);
    KMainFrameInterface* frame = KMainFrameInterface::current();
    if (auto* named = dynamic_cast<NamedMathElement*>(owner);
        named && index == kMathContextBar && frame && frame->isActiveWorksheetWindow(&w_.docWindow())) {
        KMainFrameInterface::InputBarState bar;
        bar.owner = named;
        bar.fieldText = named->name();
        bar.notationEnabled = false;
        bar.typePressed = true;
        bar.executeEnabled = true;
        frame->showInputBar(bar);
        return;
    }
    if (!input || index != kMathContextBar || !frame || !frame->isActiveWorksheetWindow(&w_.docWindow()))
        return;
    KMainFrameInterface::InputBarState bar;
    bar.owner = input;
    bar.fieldText = input->text() ? input->text() : "";
    bar.notationPressed = true;
    bar.typePressed = input->active();
    bar.executeEnabled = input->active() && !w_.isHelpDocument() &&
                         !(w_.docWindow().adaptor && w_.docWindow().adaptor->isMinimized());
    frame->showInputBar(bar);
}

void KWindowFrameCalls::editInContextBar(const TextPosition* at) {
    KMainFrame* frame = mainFrame();
    if (!frame || !frame->isActiveWorksheetWindow(&w_.docWindow())) return;
    if (theOptions && !theOptions->showContextBar) frame->frame_command(CommandId::ContextBar);
    // The bar keeps an owner it has; otherwise the caret's element owns it.
    if (frame->contextBars().current() != KMainFrame::kMathContextBar || !frame->contextBars().owner(KMainFrame::kMathContextBar))
        frame->setContextBar(KMainFrame::kMathContextBar, w_.caret() ? w_.caret()->element() : nullptr);
    KMathInputBar* bar = frame->contextBars().mathInputBar();
    if (!bar) return;
    const int end = static_cast<int>(bar->editField()->getText().str().size());
    const int offset = at ? at->offset() : end;
    bar->setEditCaret(std::clamp(offset, 0, end));
}

void KWindowFrameCalls::showStatus(const char* text) {
    if (KMainFrame* frame = mainFrame())
        if (KStatusBar* bar = frame->bars().statusBar()) bar->setStatusMessage(String(text));
}

ToolBox* KWindowFrameCalls::worksheetToolBox() const {
    KMainFrame* frame = mainFrame();
    return frame ? frame->bars().toolBox(KMainFrame::kWorksheetToolBox) : nullptr;
}

Menu* KWindowFrameCalls::shownMenuBar() const {
    KMainFrame* frame = mainFrame();
    return frame ? frame->menus().menuBar() : nullptr;
}

ToolBox* KWindowFrameCalls::contextTools(int bar) const {
    KMainFrame* frame = mainFrame();
    auto* tools = frame ? dynamic_cast<KToolContextBar*>(frame->contextBars().bar(bar)) : nullptr;
    return tools ? &tools->tools() : nullptr;
}

void KWindowFrameCalls::wakeKernelPoll() {
    if (KMainFrame* frame = mainFrame()) frame->kernelPoller().wake();
}

bool KWindowFrameCalls::runMenuKey(int keyFunction) {
    KMainFrame* frame = mainFrame();
    if (!frame) return false;
    ::runMenuKey(*frame, keyFunction);
    return true;
}

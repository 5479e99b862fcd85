// KWindowFrameCalls: the worksheet window's calls of the main frame.
#include "app/KWindowFrameCalls.h"

#include <optional>

#include "app/KFrameAdaptor.h"
#include "app/KMainFrameInterface.h"
#include "app/KProgramServices.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowHost.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/tree/ViewCaret.h"

KMainFrameInterface* KWindowFrameCalls::mainFrame() const {
    KProgramServices* app = programServices();
    return app ? app->frameInterface() : nullptr;
}

namespace {

// The active worksheet window while no application object runs (tests of a frame or a window
// alone); the running program keeps it as its application object's activeWindow.
KDocWindow* gActiveWorksheet = nullptr;

}  // namespace

KDocWindow* KWindowFrameCalls::activeWindow() {
    if (KProgramServices* app = programServices()) return dynamic_cast<KDocWindow*>(app->activeWindow);
    return gActiveWorksheet;
}

void KWindowFrameCalls::setActiveWindow(KDocWindow* window) {
    gActiveWorksheet = window;
    if (KProgramServices* app = programServices()) app->activeWindow = window;
}

bool KWindowFrameCalls::isActive() const { return activeWindow() == &w_.docWindow(); }

void KWindowFrameCalls::becomeActive() { setActiveWindow(&w_.docWindow()); }

void KWindowFrameCalls::leaveFrame(bool showDefaultBar) {
    setActiveWindow(nullptr);
    KMainFrameInterface* frame = KMainFrameInterface::current();
    if (!frame) return;
    // This window's bar (a plot's controls, an input's text) goes with it: the frame shows its
    // default bar until the next active window shows its own, and its menus and tool box have
    // no window to act on meanwhile.
    if (showDefaultBar) frame->setContextBar(kTextContextBar, nullptr);
    frame->refreshMenus();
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
    KMainFrameInterface* frame = mainFrame();
    if (!frame || !frame->isActiveWorksheetWindow(&w_.docWindow())) return;
    frame->editInMathInputBar(w_.caret() ? w_.caret()->element() : nullptr,
                              at ? std::optional<int>(at->offset()) : std::nullopt);
}

void KWindowFrameCalls::showStatus(const char* text) {
    if (KMainFrameInterface* frame = mainFrame()) frame->showStatus(text);
}

ToolBox* KWindowFrameCalls::worksheetToolBox() const {
    KMainFrameInterface* frame = mainFrame();
    return frame ? frame->toolBox(KMainFrameInterface::kWorksheetToolBox) : nullptr;
}

Menu* KWindowFrameCalls::shownMenuBar() const {
    KMainFrameInterface* frame = mainFrame();
    return frame ? frame->shownMenuBar() : nullptr;
}

ToolBox* KWindowFrameCalls::contextTools(int bar) const {
    KMainFrameInterface* frame = mainFrame();
    return frame ? frame->contextTools(bar) : nullptr;
}

void KWindowFrameCalls::showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
    KMainFrameInterface* frame = mainFrame();
    if (frame && frame->isActiveWorksheetWindow(&w_.docWindow()))
        frame->showStyles(styleSet, paragraphStyle, characterStyle);
}

void KWindowFrameCalls::updateTextBar(StyleSet* styleSet) {
    if (KMainFrameInterface* frame = mainFrame()) frame->updateTextBar(styleSet);
}

void KWindowFrameCalls::showPlotCoordinates(const char* text) {
    if (KMainFrameInterface* frame = mainFrame()) frame->showPlotCoordinates(text);
}

void KWindowFrameCalls::showPlotAngles(int theta, int phi) {
    if (KMainFrameInterface* frame = mainFrame()) frame->showPlotAngles(theta, phi);
}

bool KWindowFrameCalls::sheetInputText(std::string& out) const {
    KMainFrameInterface* frame = mainFrame();
    return frame && frame->sheetInputText(out);
}

void KWindowFrameCalls::setSheetInputText(const std::string& text) {
    if (KMainFrameInterface* frame = mainFrame()) frame->setSheetInputText(text);
}

bool KWindowFrameCalls::contextFieldHasFocus() const {
    KMainFrameInterface* frame = mainFrame();
    return frame && frame->contextFieldHasFocus();
}

void KWindowFrameCalls::contextFieldClipboard(CommandId commandId) {
    if (KMainFrameInterface* frame = mainFrame()) frame->contextFieldClipboard(commandId);
}

void KWindowFrameCalls::refreshPasteCommand() {
    if (KMainFrameInterface* frame = mainFrame()) frame->updateCommandState(CommandId::Paste);
}

bool KWindowFrameCalls::clientAreaSize(Size& out) const {
    KMainFrameInterface* frame = mainFrame();
    return frame && frame->clientAreaSize(out);
}

bool KWindowFrameCalls::showFindDialog() {
    KProgramServices* app = programServices();
    return app && app->showFindDialog();
}

void KWindowFrameCalls::wakeKernelPoll() {
    if (KMainFrameInterface* frame = mainFrame()) frame->wakeKernelPoll();
}

bool KWindowFrameCalls::runMenuKey(int keyFunction) {
    KMainFrameInterface* frame = mainFrame();
    return frame && frame->runMenuKey(keyFunction);
}

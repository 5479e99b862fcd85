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
#include "app/KWindowHost.h"
#include "app/KWorksheetApp.h"
#include "app/dialogs/KFindDialog.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/tree/ViewCaret.h"
#include "options/KOptions.h"
#include "platform/gui/Menu.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/base/geometry.h"

// Every call looks the main frame up afresh, through the application object or
// KMainFrameInterface::current(), and gives up quietly when there is none, so no frame pointer is
// kept between calls. The record of the active worksheet window is static in KMainFrame and is
// read and set without a frame. Calls that would put this window's own state into shared bars,
// such as its input text or styles, first check that it is the active window. Others, such as the
// status text and the plot read-outs, go through whichever window asks.
KMainFrame* KWindowFrameCalls::mainFrame() const {
    KWorksheetApp* app = worksheetApp();
    return app ? app->frame : nullptr;
}

KDocWindow* KWindowFrameCalls::activeWindow() { return KMainFrame::activeWorksheet(); }

bool KWindowFrameCalls::isActive() const { return KMainFrame::activeWorksheet() == &w_.docWindow(); }

void KWindowFrameCalls::becomeActive() { KMainFrame::setActiveWorksheet(&w_.docWindow()); }

// The record is cleared before the frame is looked up, so it happens even without a frame, and
// before the refresh, which would otherwise still find the closing window as the active one. It is
// cleared without asking whether this window held it.
void KWindowFrameCalls::leaveFrame(bool showDefaultBar) {
    KMainFrame::setActiveWorksheet(nullptr);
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

// The window's own choice of bar is set first, for an inactive window too. Filling the input field
// comes after and needs the math bar, a present frame and this window being active, so a
// background window cannot overwrite the field. A named math element is tried before a text input
// and returns early.
void KWindowFrameCalls::showContextBarFor(ContextBar index, Element* owner) {
    w_.docWindow().setContextBarFor(index, owner);
    auto* input = dynamic_cast<InputTextElement*>(owner);
    KMainFrameInterface* frame = KMainFrameInterface::current();
    if (auto* named = dynamic_cast<NamedMathElement*>(owner);
        named && index == kMathContextBar && frame && frame->isActiveWorksheetWindow(&w_.docWindow())) {
        KMainFrameInterface::InputBarState bar;
        bar.owner = named;
        // The field shows the element's name, and execute is enabled here without the help
        // document and minimized checks an input gets below.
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
    // An input without text gives an empty field, not a null pointer.
    bar.fieldText = input->text() ? input->text() : "";
    bar.notationPressed = true;
    bar.typePressed = input->active();
    // Execute needs an active input, a document that is not a help document and a window that is
    // not minimized; a window without an adaptor counts as not minimized.
    bar.executeEnabled = input->active() && !w_.isHelpDocument() &&
                         !(w_.docWindow().adaptor && w_.docWindow().adaptor->isMinimized());
    frame->showInputBar(bar);
}

void KWindowFrameCalls::editInContextBar(const TextPosition* at) {
    KMainFrame* frame = mainFrame();
    if (!frame || !frame->isActiveWorksheetWindow(&w_.docWindow())) return;
    // The command is sent only while the option is off; without an options object the bar is left
    // as it is.
    if (theOptions && !theOptions->showContextBar) frame->frame_command(CommandId::ContextBar);
    // The bar keeps an owner it has; otherwise the caret's element owns it.
    if (frame->contextBars().current() != KMainFrame::kMathContextBar || !frame->contextBars().owner(KMainFrame::kMathContextBar))
        frame->setContextBar(KMainFrame::kMathContextBar, w_.caret() ? w_.caret()->element() : nullptr);
    KMathInputBar* bar = frame->contextBars().mathInputBar();
    if (!bar) return;
    const int end = static_cast<int>(bar->editField()->getText().str().size());
    // The offset may not fit the field's text, so it is clamped: with 5 characters in the field,
    // offset 12 gives 5, and a null position gives 5 as well.
    const int offset = at ? at->offset() : end;
    bar->setEditCaret(std::clamp(offset, 0, end));
}

void KWindowFrameCalls::showStatus(const char* text) {
    if (KMainFrame* frame = mainFrame())
        if (KStatusBar* bar = frame->bars().statusBar()) bar->setStatusMessage(String(text));
}

ToolBox* KWindowFrameCalls::worksheetToolBox() const {
    KMainFrame* frame = mainFrame();
    return frame ? frame->bars().toolBox(KMainFrameInterface::kWorksheetToolBox) : nullptr;
}

Menu* KWindowFrameCalls::shownMenuBar() const {
    KMainFrame* frame = mainFrame();
    return frame ? frame->menus().menuBar() : nullptr;
}

// The cast decides what counts as a bar of tools: another kind of bar gives null, so callers must
// check the result.
ToolBox* KWindowFrameCalls::contextTools(int bar) const {
    KMainFrame* frame = mainFrame();
    auto* tools = frame ? dynamic_cast<KToolContextBar*>(frame->contextBars().bar(bar)) : nullptr;
    return tools ? &tools->tools() : nullptr;
}

void KWindowFrameCalls::showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
    KMainFrame* frame = mainFrame();
    if (frame && frame->isActiveWorksheetWindow(&w_.docWindow()))
        frame->contextBars().showStyles(styleSet, paragraphStyle, characterStyle);
}

void KWindowFrameCalls::updateTextBar(StyleSet* styleSet) {
    if (KMainFrame* frame = mainFrame()) frame->menus().rules().updateTextBar(styleSet, nullptr, nullptr);
}

void KWindowFrameCalls::showPlotCoordinates(const char* text) {
    KMainFrame* frame = mainFrame();
    if (!frame) return;
    // Both 2-D plot bars get the text, whichever is shown, so they stay in step; an index holding
    // another kind of bar is skipped.
    for (int bar : {1, 3})
        if (auto* plot = dynamic_cast<K2DPlotContextBar*>(frame->contextBars().bar(bar)))
            plot->coordinates().setText(String(text ? text : ""));
}

void KWindowFrameCalls::showPlotAngles(int theta, int phi) {
    KMainFrame* frame = mainFrame();
    if (!frame) return;
    for (int bar : {2, 4})
        if (auto* plot = dynamic_cast<K3DPlotContextBar*>(frame->contextBars().bar(bar))) {
            plot->theta().setValue(theta);
            plot->phi().setValue(phi);
        }
}

KInputContextBar* KWindowFrameCalls::sheetInputBar() const {
    KMainFrame* frame = mainFrame();
    return frame ? dynamic_cast<KInputContextBar*>(frame->contextBars().bar(7)) : nullptr;
}

bool KWindowFrameCalls::contextFieldHasFocus() const {
    KMainFrame* frame = mainFrame();
    return frame && frame->contextBars().fieldHasFocus();
}

void KWindowFrameCalls::contextFieldClipboard(CommandId commandId) {
    if (KMainFrame* frame = mainFrame()) frame->contextBars().fieldClipboard(commandId);
}

void KWindowFrameCalls::refreshPasteCommand() {
    if (KMainFrame* frame = mainFrame()) frame->updateCommandState(CommandId::Paste);
}

// On false the size is left untouched, so the caller must not read it. Only the height is reduced.
bool KWindowFrameCalls::clientAreaSize(Size& out) const {
    KMainFrame* frame = mainFrame();
    if (!frame) return false;
    // The client area lies under the menu bar; the tool box, context bar and status bar take
    // their heights from it.
    const Size all = frame->getOutputSizePixel();
    out.width = all.width;
    // Bars taller than the window give 0, not a negative height: 100 less a menu bar of 20 and
    // bars of 90 would be -10.
    out.height = std::max(0L, all.height - frame->getMenuBarHeight() - frame->menus().rules().barHeights(7));
    return true;
}

bool KWindowFrameCalls::showFindDialog() {
    KWorksheetApp* app = worksheetApp();
    if (!app) return false;
    // One dialog serves all windows and is kept in the application object. Its callback therefore
    // captures the application and not this window, which may close first, and looks the frame up
    // again for each command.
    if (!app->findDialog)
        app->findDialog = new KFindDialog(app->frame, [app](CommandId command, std::string_view text) {
            if (app->frame) app->frame->frame_command(command, CommandArgument(text));
        });
    auto* dialog = dynamic_cast<KFindDialog*>(app->findDialog);
    if (!dialog) return false;
    dialog->prepare();
    dialog->show(true);
    return true;
}

void KWindowFrameCalls::wakeKernelPoll() {
    if (KMainFrame* frame = mainFrame()) frame->kernelPoller().wake();
}

// True means that a frame was there to take the key, not that the command did anything. The call
// needs its leading :: because this method's name hides the free function.
bool KWindowFrameCalls::runMenuKey(int keyFunction) {
    KMainFrame* frame = mainFrame();
    if (!frame) return false;
    ::runMenuKey(*frame, keyFunction);
    return true;
}

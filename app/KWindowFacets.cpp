// The worksheet window's facets: the bodies moved out of the window's element-window part.
#include "app/KWindowFacets.h"

#include "app/KContextBar.h"
#include "app/KFrameAdaptor.h"
#include "app/KMainFrameInterface.h"
#include "app/KScrolledDocWindow.h"
#include "app/KStatusBar.h"
#include "app/KWindowCommands.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowHost.h"
#include "app/KWindowHyperlinks.h"
#include "app/KWindowTransfer.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Window.h"

// ---- the element's menu bar ---------------------------------------------------------------------

void KElementMenuBar::set(MenuBarId id) {
    // Choosing the window's own bar ends any element's claim on it. Any other id is tied to the
    // element holding the caret at this moment, so the caret has to stand in that element before
    // the call.
    if (id == w_.docWindow().menuBarId) {
        elementBar_ = kMenuBarUnset;
        barOwner_ = nullptr;
    } else {
        elementBar_ = id;
        barOwner_ = caretElement();
    }
    // The choice is recorded even when this window is not the active one. apply() then leaves the
    // frame alone, and shown() still gives the right bar later.
    apply(id);
}

// Not a plain getter: a claim whose owner has lost the caret is cleared here. The frame itself is
// not touched, so a caller that wants the change seen passes the result to apply().
MenuBarId KElementMenuBar::shown() {
    if (elementBar_ != kMenuBarUnset && caretElement() != barOwner_) {
        elementBar_ = kMenuBarUnset;
        barOwner_ = nullptr;
    }
    return elementBar_ != kMenuBarUnset ? elementBar_ : w_.docWindow().menuBarId;
}

void KElementMenuBar::dropLeft() {
    // The test comes before shown(), which clears the very state it compares. The frame is thus
    // called only when a bar really has to give way.
    if (elementBar_ != kMenuBarUnset && caretElement() != barOwner_) apply(shown());
}

void KElementMenuBar::forgetOwner(const Element* element) {
    // A null element must be turned away first, since a null barOwner_ means that there is no
    // owner and would compare equal.
    if (!element || element != barOwner_) return;
    // The address is dropped while the element goes, because a later element could be created at
    // the same address and be taken for the owner.
    barOwner_ = nullptr;
    elementBar_ = kMenuBarUnset;
    apply(w_.docWindow().menuBarId);
}

Element* KElementMenuBar::caretElement() const {
    ViewCaret* c = w_.caret();
    return c ? c->element() : nullptr;
}

void KElementMenuBar::apply(MenuBarId id) {
    KMainFrameInterface* frame = KMainFrameInterface::current();
    // The windows share one main frame, so a window in the background must not change the menu bar
    // of the active one.
    if (frame && frame->isActiveWorksheetWindow(&w_.docWindow())) frame->setMenuBar(id);
}

// ---- bars and read-outs -------------------------------------------------------------------------

void KWindowBars::showContextBar(ContextBar bar, Element* owner) {
    // While the bar's owner still holds the caret this changes nothing, and the element's menu bar
    // stays beside the context bar.
    menuBar_.dropLeft();
    w_.frameCalls().showContextBarFor(bar, owner);
}

void KWindowBars::showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
    w_.frameCalls().showStyles(styleSet, paragraphStyle, characterStyle);
}

void KWindowBars::editInContextBar(const TextPosition* caret) { w_.frameCalls().editInContextBar(caret); }

void KWindowBars::showPlotCoordinates(const char* text) { w_.frameCalls().showPlotCoordinates(text); }

void KWindowBars::showPlotAngles(int first, int second) { w_.frameCalls().showPlotAngles(first, second); }

void KWindowBars::showExpressionBar(const ExpressionBarState& state) {
    // As with the menu bar, only the active worksheet window may write to the shared expression
    // bar.
    if (KMainFrameInterface* frame = KMainFrameInterface::current();
        frame && frame->isActiveWorksheetWindow(&w_.docWindow()))
        frame->showExpressionBar(state);
}

bool KWindowBars::expressionBarText(std::string& out) {
    KMainFrameInterface* frame = KMainFrameInterface::current();
    return frame && frame->expressionBarText(out);
}

void KWindowBars::focusApplicationWindow() {
    w_.docWindow().grabFocus();
}

bool KWindowBars::sheetInputText(std::string& out) {
    KInputContextBar* bar = sheetInputBar();
    // False means that there is no input bar, and `out` keeps its old value; an empty input line
    // gives true with an empty text.
    if (!bar) return false;
    out = bar->editField()->getText().str();
    return true;
}

void KWindowBars::setSheetInputText(const std::string& text) {
    if (KInputContextBar* bar = sheetInputBar()) bar->showFieldText(text);
}

KInputContextBar* KWindowBars::sheetInputBar() { return w_.frameCalls().sheetInputBar(); }

// ---- links ----------------------------------------------------------------------------------------

bool KWindowLinks::hasKernelConnection() const { return w_.document() && w_.document()->evaluator(); }

void KWindowLinks::addToHelpHistory(const char* title) { w_.commands().hyperlinks().addToHelpHistory(title); }

ElementWindow* KWindowLinks::bringOpenWindowForward(int mode, const char* name) {
    return w_.commands().hyperlinks().bringLinkedWindowForward(mode, name);
}

bool KWindowLinks::openWorksheet(const char* path, bool newWindow) {
    return w_.commands().hyperlinks().openLinkedWorksheet(path, newWindow);
}

ElementWindow* KWindowLinks::activeWorksheetWindow() {
    ElementWindow* active = w_.commands().hyperlinks().activeElementWindow();
    // Without an active window from the hyperlink part, this window answers for itself.
    return active ? active : w_.elementWindow();
}

bool KWindowLinks::gotoBookmark(const char* name) { return w_.commands().gotoBookmark(name); }

void KWindowLinks::showLinkPopup(ElementPoint anchor, const char* text) { w_.commands().hyperlinks().showLinkPopup(anchor, text); }

// ---- drag -----------------------------------------------------------------------------------------

bool KWindowDrag::startDrag(bool copy) {
    // The transfer part starts a drag from a mouse event, so one is made up: a single left press
    // at 0,0, with KEY_MOD1 held to ask for a copy.
    return w_.transfer().startDrag(MouseEvent(Point(0, 0), 1, MOUSE_LEFT, copy ? KEY_MOD1 : 0));
}

// The drag record belongs to the class, not to one window, so the data can be read through another
// window than the one that started the drag. The record keeps ownership of the fragment.
WorksheetFragment* KWindowDrag::dragData() { return KWindowTransfer::dragRecord().fragment.get(); }

void KWindowDrag::bringToTop() {
    if (!w_.docWindow().hasFocus() && w_.docWindow().adaptor) w_.docWindow().adaptor->toTop();
}

bool KWindowDrag::dropAt(int x, int y, int clicks) {
    // `clicks` carries the drop action as well: DROP_COPY adds KEY_MOD1, the same sign for a copy
    // that startDrag uses, and any other value drops without a modifier.
    return w_.docWindow().drop(
        MouseEvent(Point(x, y), std::uint16_t(clicks), MOUSE_LEFT, clicks == DROP_COPY ? KEY_MOD1 : 0));
}

// ---- embedded controls ----------------------------------------------------------------------------

void* KWindowEmbedding::nativeHandle() {
    return w_.docWindow().getNativeHandle();
}

Window* KWindowEmbedding::guiWindow() {
    return &w_.docWindow();
}

bool KWindowEmbedding::backgroundColour(std::uint32_t& rgb) {
    const Color c = w_.docWindow().getBackgroundBrush().color;
    // Packed as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000.
    rgb = std::uint32_t(c.red8()) << 16 | std::uint32_t(c.green8()) << 8 | c.blue8();
    return true;
}

void KWindowEmbedding::refreshCaretState() { w_.updateCaretState(true); }

void KWindowEmbedding::leftPressAt(int x, int y) {
    // The press enters the window's own handler as a single click without modifier keys, whatever
    // keys are held at the time.
    w_.docWindow().mouseButtonDown(MouseEvent(Point(x, y), 1, MOUSE_LEFT, 0));
}

void KWindowEmbedding::rightPressAt(int x, int y) {
    w_.docWindow().mouseButtonDown(MouseEvent(Point(x, y), 1, MOUSE_RIGHT, 0));
}

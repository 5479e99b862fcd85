// The main frame's context bars: their owners, placement and what their controls give (rules
// in KFrameContextBars.h).
#include "app/KFrameContextBars.h"

#include <algorithm>
#include <string>

#include "app/KContextBar.h"
#include "app/KDocWindow.h"
#include "app/KFrameBars.h"
#include "app/KFrameParts.h"
#include "app/KMenuKeys.h"
#include "app/KMenuRules.h"
#include "app/KProgramServices.h"
#include "app/KWindowFrameCalls.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/styles/StyleSet.h"
#include "options/KOptions.h"
#include "platform/gui/ToolBox.h"

KFrameContextBars::KFrameContextBars(KFrameParts& frame) : frame_(frame) {}

// release() sets the slots to null, so it does no harm when the frame has already called it.
KFrameContextBars::~KFrameContextBars() { release(); }

void KFrameContextBars::create() {
    for (int i = 0; i < kCount; ++i) {
        // Ownership passes from the smart pointer to the raw slot; release() is what deletes the
        // bar.
        bars_[i] = makeContextBar(this, i).release();
        bars_[i]->hide();
        resourceHeights_[i] = bars_[i]->resourceHeight();
        // A bar whose resource gives no height (negative) is built at once, because tallest()
        // could not otherwise count it. The others stay empty windows until bar() is asked for
        // them.
        if (resourceHeights_[i] < 0) build(*bars_[i]);
    }
}

void KFrameContextBars::release() {
    for (KContextBar*& b : bars_) {
        delete b;
        b = nullptr;
    }
}

// Answers null for an unbuilt bar instead of building it. Use this where a bar that was never
// built has nothing to tell, and bar() where its controls are needed.
KContextBar* KFrameContextBars::builtBar(int index) const {
    KContextBar* b = index >= 0 && index < kCount ? bars_[index] : nullptr;
    return b && b->built() ? b : nullptr;
}

// Builds on first use. It can be const because only the bar behind the pointer changes, not the
// slot.
KContextBar* KFrameContextBars::bar(int index) const {
    KContextBar* b = index >= 0 && index < kCount ? bars_[index] : nullptr;
    if (b && !b->built()) build(*b);
    return b;
}

// Catches up on what happened while the bar was only an empty window: an enabled state kept by
// enableCurrent and the place given by the last layOut. An empty entry in enabling_ means that
// nobody asked, and the bar keeps its own state.
void KFrameContextBars::build(KContextBar& b) const {
    b.build();
    if (const std::optional<bool> on = enabling_[b.barNumber()]) b.setEnabled(*on);
    if (laidOut_) {
        b.setPosSizePixel(Point(0, top_), Size(width_, height_));
        b.setBarWidth(width_);
    }
    gui::placeInTabOrder(b);
}

// Goes through bar(), so asking for the math bar builds it; the cast gives null when there is no
// such bar.
KMathInputBar* KFrameContextBars::mathInputBar() const {
    return dynamic_cast<KMathInputBar*>(bar(KMainFrameInterface::kMathContextBar));
}

KTextContextBar* KFrameContextBars::textBar() const {
    return dynamic_cast<KTextContextBar*>(bar(KMainFrameInterface::kTextContextBar));
}

void KFrameContextBars::place(int index) {
    KContextBar* shown = bar(index);
    if (!shown) return;
    long top = frame_.frameWindow().getMenuBarHeight();
    // The bar overlaps the last pixel row of a visible tool box: a menu bar of 20 and a box of 30
    // give 20 + 30 - 1 = 49. The maximum keeps a box of no height from pulling the top up to 19.
    if (ToolBox* box = frame_.bars().shownToolBox(); box && box->isVisible())
        top = std::max(top, top + box->getSizePixel().height - 1);
    const long width = frame_.frameWindow().getOutputSizePixel().width;
    // Only position and width change here; the height is the one the bar already has.
    shown->setPosSizePixel(Point(0, top), Size(width, shown->getSizePixel().height));
    shown->setBarWidth(width);
}

// Takes the real height of a built bar and the resource's height for an unbuilt one, so measuring
// does not force a build.
long KFrameContextBars::tallest() {
    long height = 0;
    for (int i = 0; i < kCount; ++i)
        if (KContextBar* b = bars_[i])
            height = std::max<long>(height, b->built() ? b->getSizePixel().height : resourceHeights_[i]);
    return height;
}

// All bars get the same rectangle, as high as the tallest, so that changing from one to another
// leaves the space below unmoved. The values are kept for build(), which applies them to bars
// built later.
long KFrameContextBars::layOut(long top, long width) {
    const long height = tallest();
    laidOut_ = true;
    top_ = top;
    width_ = width;
    height_ = height;
    for (KContextBar* b : bars_)
        if (b) {
            b->setPosSizePixel(Point(0, top), Size(width, height));
            b->setBarWidth(width);
        }
    return height;
}

void KFrameContextBars::enableCurrent(bool on) {
    if (current_ < 0 || current_ >= kCount) return;
    // An unbuilt bar has no controls to enable, so the wish is noted and build() carries it out.
    if (KContextBar* b = builtBar(current_)) b->setEnabled(on);
    else enabling_[current_] = on;
}

bool KFrameContextBars::currentShown() const {
    KContextBar* shown = builtBar(current_);   // an unbuilt bar was never shown
    return shown && shown->isVisible();
}

void KFrameContextBars::set(ContextBar index, Element* owner) {
    // Removing does not hide the bar or change current_; it only replaces the recorded owner of
    // the current bar, and does nothing when no bar is current.
    if (index == KMainFrameInterface::kRemoveContextBar) {
        if (current_ >= 0) {
            owners_.set(current_, owner);
            // The input bar keeps no text of a window that went (a "quit;" that closed it); an
            // unbuilt bar has none.
            if (!owner)
                if (auto* input = dynamic_cast<KInputContextBar*>(builtBar(current_)))
                    input->showFieldText("");
        }
        return;
    }
    if (index < 0 || index >= kCount) return;
    // The owner is recorded even when the bar is already current or is not to be shown, so a
    // change of owner alone takes this path and skips the showing below.
    owners_.set(index, owner);
    // A bar not built yet keeps the owner on its empty window; it is built below when shown.
    if (KContextBar* b = bars_[index]) b->setOwner(owner);
    if (auto* input = dynamic_cast<KInputContextBar*>(builtBar(index))) input->setEditOwner(owner);
    if (index != current_ && !stopped_ && (!theOptions || theOptions->showContextBar)) {
        KContextBar* previous = current_ >= 0 ? bars_[current_] : nullptr;
        // place() builds the bar if need be, so it has its position, size and controls before it
        // is shown.
        place(index);
        if (KContextBar* b = bar(index)) {
            b->prepareImages();
            b->show();
        }
        // The old bar is hidden after the new one is up. Only when there was no bar before must
        // the frame lay itself out again to make room.
        if (previous) previous->hide();
        else frame_.frameWindow().resize();
    }
    // Set even if the option kept the bar hidden, so current_ names the bar in use and not
    // necessarily a visible one; currentShown() tells the difference.
    current_ = index;
    if (index == KMainFrameInterface::kTextContextBar || index == KMainFrameInterface::kMathContextBar)
        if (ToolBox* box = frame_.bars().toolBox(KFrameBars::kFirstToolBox)) {
            box->checkItem(kTextInputButton, index == KMainFrameInterface::kTextContextBar);
            box->checkItem(kMathInputButton, index == KMainFrameInterface::kMathContextBar);
        }
    frame_.menuRules().refreshContextBarState();
}

// The owner may be held in three places: the owner list, the bars themselves and the math bar's
// record of who was editing. All must drop it, or a later field change could reach an element that
// has gone.
void KFrameContextBars::forgetOwner(const Element* owner) {
    if (!owner) return;
    owners_.forget(owner);
    for (KContextBar* b : bars_)
        if (b) b->forgetOwner(owner);
    // An unbuilt bar has no field, so no owner edited in it.
    if (auto* input = dynamic_cast<KMathInputBar*>(builtBar(KMainFrameInterface::kMathContextBar)))
        input->forgetEditingOwner(owner);
}

// ---- the input and expression-editing bars ---------------------------------------------------------

void KFrameContextBars::showInputBar(const KMainFrameInterface::InputBarState& state) {
    KMathInputBar* input = mathInputBar();
    if (!input || !state.owner || state.owner != input->owner()) return;   // the bar is another's
    input->showOwnerState(state.fieldText, state.notationPressed, state.typePressed, state.executeEnabled,
                          state.notationEnabled);
}

void KFrameContextBars::showExpressionBar(const ExpressionBarState& state) {
    // An unbuilt bar was never set, so it has no owner.
    auto* edit = dynamic_cast<KExprEditInputBar*>(builtBar(KMainFrameInterface::kExprEditContextBar));
    // A state from an element that no longer owns the bar is dropped, so a late report cannot
    // overwrite what the present owner shows.
    if (!edit || !state.owner || state.owner != edit->owner()) return;   // the bar is another's
    edit->showOwnerState(state);
}

bool KFrameContextBars::expressionBarText(std::string& out) const {
    // Unlike showExpressionBar this builds the bar if needed. On false, out is left as it was.
    auto* edit = dynamic_cast<KExprEditInputBar*>(bar(KMainFrameInterface::kExprEditContextBar));
    if (!edit) return false;
    out = edit->editField()->getText().str();
    return true;
}

// Reads the state back from the controls themselves, the counterpart of showInputBar. Without a
// bar the default state is returned, so callers should look at the owner first.
KMainFrameInterface::InputBarState KFrameContextBars::inputBar() const {
    KMainFrameInterface::InputBarState state;
    KMathInputBar* input = mathInputBar();
    if (!input) return state;
    state.owner = input->owner();
    state.fieldText = input->editField()->getText().str();
    state.notationEnabled = input->toolBox()->isItemEnabled(itemOf(CommandId::ContextStandardMath));
    state.notationPressed = input->toolBox()->isItemChecked(itemOf(CommandId::ContextStandardMath));
    state.typePressed = input->toolBox()->isItemChecked(itemOf(CommandId::ContextKelvoInput));
    state.executeEnabled = input->toolBox()->isItemEnabled(itemOf(CommandId::ContextEvaluate));
    return state;
}

void KFrameContextBars::fieldChanged(const char* text) {
    guardedFrameHandler("command", [&] {
        KMathInputBar* input = mathInputBar();
        // A bar whose owner has gone tells nobody.
        Element* owner = input ? input->owner() : nullptr;
        // The owner's type decides where the text goes. A null owner fails both casts, so nothing
        // happens.
        if (auto* inputText = dynamic_cast<InputTextElement*>(owner)) {
            inputText->setTextFromField(text);
        } else if (auto* edit = dynamic_cast<ExpressionEditElement*>(owner)) {
            edit->setText(text);
            // The expression element's new text is not drawn by setText alone here; the active
            // window is redrawn whole to show it.
            if (KDocWindow* w = KWindowFrameCalls::activeWindow()) w->invalidate();
        }
    });
}

// ---- fields --------------------------------------------------------------------------------------

// An unbuilt bar has no field to have the focus.

Edit* KFrameContextBars::focusedField() {
    for (int i = 0; i < kCount; ++i)
        if (KContextBar* b = builtBar(i))
            if (Edit* field = b->focusedField()) return field;
    return nullptr;
}

bool KFrameContextBars::fieldHasFocus() {
    for (int i = 0; i < kCount; ++i)
        if (KContextBar* b = builtBar(i); b && b->fieldHasFocus()) return true;
    return false;
}

// True means that a field with the focus took the command. False comes back when no field has the
// focus, and also for a command other than cut, copy and paste.
bool KFrameContextBars::fieldClipboard(CommandId commandId) {
    for (int i = 0; i < kCount; ++i) {
        KContextBar* b = builtBar(i);
        Edit* field = b ? b->focusedField() : nullptr;
        if (!field) continue;
        if (commandId == CommandId::Cut) field->cut();
        else if (commandId == CommandId::Copy) field->copy();
        else if (commandId == CommandId::Paste) field->paste();
        else return false;
        return true;
    }
    return false;
}

void KFrameContextBars::showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
    guardedFrameHandler("command", [&] {
        const ParaStyle* ps = styleSet ? styleSet->paraStyle(paragraphStyle) : nullptr;
        const CharStyle* cs = nullptr;
        // The effective character style depends on the paragraph style, so it is looked up only
        // when that one exists; otherwise both go to the rules as null.
        if (styleSet && ps) cs = &styleSet->effectiveCharStyle(characterStyle, paragraphStyle, -1);
        // The rules check the buttons and the Format menu; the style box follows the indices.
        frame_.menuRules().updateTextBar(styleSet, ps, cs);
        if (KTextContextBar* text = textBar()) text->showStyles(styleSet, paragraphStyle, characterStyle);
    });
}

// ---- what the controls give --------------------------------------------------------------------------

int KFrameContextBars::normaliseAngle(int degrees) {
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    // The result lies in -180 to 180 with both ends kept: 270 becomes -90, -270 becomes 90, and
    // 180 and -180 stay as they are.
    return degrees;
}

void KFrameContextBars::styleChosen(bool paragraphStyle, const char* styleName) {
    frame_.frame_command(paragraphStyle ? CommandId::ParagraphStyle : CommandId::CharacterStyle,
                         CommandArgument(styleName ? styleName : ""));
    KFrameParts::focusApplicationWindow();
}

void KFrameContextBars::fontChosen(const char* fontName) {
    frame_.frame_command(CommandId::FontName, CommandArgument(fontName ? fontName : ""));
    KFrameParts::focusApplicationWindow();
}

void KFrameContextBars::sizeChosen(int size) {
    // The command takes the size as text, so 12 is passed as "12".
    const std::string text = std::to_string(size);
    frame_.frame_command(CommandId::FontSize, CommandArgument(text));
    KFrameParts::focusApplicationWindow();
}

void KFrameContextBars::button(CommandId commandId) {
    frame_.frame_command(commandId);
    // A bar's command may change the worksheet's math in place (the expression-editing bar's
    // replacement) while the keyboard is in the bar: the worksheet is drawn again whole, so
    // that the change shows at once and not at the next event in the window.
    if (KDocWindow* w = KWindowFrameCalls::activeWindow()) w->invalidate();
    KFrameParts::focusApplicationWindow();
}

// The angles are changed in place, so the caller gets back the normalised values and can show them
// in its fields: an entered 350 returns as -10.
void KFrameContextBars::anglesEntered(int& theta, int& phi, bool giveFocusBack) {
    theta = normaliseAngle(theta);
    phi = normaliseAngle(phi);
    int angles[2] = {theta, phi};
    CommandArgument argument;
    // The argument points at the local array, so the angles are valid only until frame_command
    // returns.
    argument.angles = angles;
    frame_.frame_command(CommandId::PlotAngles, argument);
    if (giveFocusBack) KFrameParts::focusApplicationWindow();
}

Window* KFrameContextBars::barParent() { return &frame_.frameWindow(); }

void KFrameContextBars::adoptToolBox(ToolBox& box) { frame_.bars().adoptToolBox(box); }

void KFrameContextBars::runCommand(CommandId commandId) { frame_.frame_command(commandId); }

// The leading :: is needed because this method hides the free function of the same name.
void KFrameContextBars::runMenuKey(int keyFunction) { ::runMenuKey(frame_, keyFunction); }

void KFrameContextBars::refreshCommandStates() { frame_.menuRules().updateCommandState(CommandId::None); }

void KFrameContextBars::showStatus(const char* text) { frame_.bars().setStatusMessage(String(text ? text : "")); }

const Font* KFrameContextBars::fontBoxFont() {
    // The program's services may be absent, in which case the answer is null and the caller must
    // do without a font.
    const KProgramServices* program = programServices();
    return program ? program->interfaceFont() : nullptr;
}

void KFrameContextBars::returnFocus() { KFrameParts::focusApplicationWindow(); }

void KFrameContextBars::keyPassed(const KeyEvent& e) {
    guardedFrameHandler("command", [&] {
        // The focus moves first, so that later keys go straight to the worksheet. The key in hand
        // was already delivered to the bar and has to be passed on by a direct call.
        KFrameParts::focusApplicationWindow();
        if (KDocWindow* w = KWindowFrameCalls::activeWindow()) w->keyInput(e);
    });
}

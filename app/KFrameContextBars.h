#pragma once
// KFrameContextBars: the main frame's nine context bars (KContextBar.h), one shown at a time
// under the tool box, each with the element it serves (its owner).  What a bar's controls give (a style, a font, a size, a button, the 3-D
// angles, an edited field, a passed key) runs as the frame's command, and the keyboard focus goes
// back to the active worksheet window.  The input bar (5) and the expression-editing bar (6)
// show their owner's state and read their field back.
//
// The part is the bars' host (KContextBarHost.h): the bars reach the frame only through it.
//
// Ownership: the frame owns its context-bar part, which owns the bars (children of the frame)
// and holds only the frame's reference.  Owners are borrowed: an owner that leaves its document
// is forgotten through forgetOwner.

#include <cstdint>
#include <string>

#include "app/KContextBarHost.h"
#include "app/KContextBarOwners.h"
#include "app/KMainFrameInterface.h"
#include "document/tree/CommandId.h"

class Edit;
class Element;
class KContextBar;
class KeyEvent;
class KFrameParts;
class KMathInputBar;
class KTextContextBar;
class StyleSet;

class KFrameContextBars final : public KContextBarHost {
public:
    static constexpr int kCount = KContextBarOwners::kCount;
    // Tool-box buttons that follow the text and math context bars.
    static constexpr uint16_t kMathInputButton = itemOf(CommandId::KelvoInput);
    static constexpr uint16_t kTextInputButton = itemOf(CommandId::TextInput);

    explicit KFrameContextBars(KFrameParts& frame);
    ~KFrameContextBars();
    KFrameContextBars(const KFrameContextBars&) = delete;
    KFrameContextBars& operator=(const KFrameContextBars&) = delete;

    // Builds the bars, hidden until one is shown.
    void create();
    // Deletes the bars.
    void release();

    KContextBar* bar(int index) const;
    KMathInputBar* mathInputBar() const;
    KTextContextBar* textBar() const;
    int current() const { return current_; }
    // Shows the bar for its owner, hiding the shown one; kRemoveContextBar gives the current
    // bar the owner only.
    void set(ContextBar index, Element* owner);
    Element* owner(int index) const { return owners_.owner(index); }
    // Every bar whose owner this is forgets it.
    void forgetOwner(const Element* owner);
    // Places the bar of an index under the tool box.
    void place(int index);
    // Every bar as wide as the frame and as high as the tallest, from the top given; answers
    // that height.
    long layOut(long top, long width);
    // Whether the current bar is shown.
    bool currentShown() const;
    // The frame's windows go for good (the program ends): from now on set() keeps the owners
    // but shows no other bar, since nobody would see it.
    void stopShowing() { stopped_ = true; }

    // Bar 5 shows the field and tool items of the input that owns it (nothing when another
    // owns the bar); inputBar reads them back.  A field edited by the user reaches the owner
    // input through fieldChanged.
    void showInputBar(const KMainFrameInterface::InputBarState& state);
    void showExpressionBar(const ExpressionBarState& state);
    bool expressionBarText(std::string& out) const;
    KMainFrameInterface::InputBarState inputBar() const;
    void fieldChanged(const char* text) override;
    // The focused text field of a bar, or null; whether one has the focus; Cut, Copy or Paste
    // (the command id) in it, false while no field has the focus.
    Edit* focusedField();
    bool fieldHasFocus();
    bool fieldClipboard(CommandId commandId);
    // The text bar's style box and buttons follow the styles at the caret.
    void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle);

    // ---- KContextBarHost ----------------------------------------------------------------------
    // The frame.
    Window* barParent() override;
    // The frame's tool bars' handlers (KFrameBars::adoptToolBox).
    void adoptToolBox(ToolBox& box) override;
    // What each control gives (the command and its argument); the focus goes back to the
    // application window afterwards.
    void styleChosen(bool paragraphStyle, const char* styleName) override;
    void fontChosen(const char* fontName) override;
    void sizeChosen(int size) override;
    void button(CommandId commandId) override;
    // The 3-D plot bar's two angles, each brought into -180..180; the values written back.
    // `giveFocusBack` false: the user has already put the focus elsewhere (left the field by a
    // click on another control), which keeps it.
    void anglesEntered(int& theta, int& phi, bool giveFocusBack = true) override;
    // A key a control passed on: to the active worksheet window.
    void keyPassed(const KeyEvent& e) override;
    void runCommand(CommandId commandId) override;
    void runMenuKey(int keyFunction) override;
    // The frame's command states (the menu rules' updateCommandState with None).
    void refreshCommandStates() override;
    void showStatus(const char* text) override;
    // The program's interface font (KProgramServices::interfaceFont).
    const Font* fontBoxFont() override;
    // KFrameParts::focusApplicationWindow.
    void returnFocus() override;
    // Brings an angle in degrees into -180..180 by adding or subtracting 360.
    static int normaliseAngle(int degrees);

private:
    KFrameParts& frame_;
    KContextBar* bars_[kCount] = {};
    int current_ = -1;
    bool stopped_ = false;   // stopShowing was called
    // The owner of each bar (each bar keeps its owner too).
    KContextBarOwners owners_;
};

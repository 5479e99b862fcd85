#pragma once
// KFrameContextBars: the main frame's nine context bars (KContextBar.h), one shown at a time
// under the tool box, each with the element it serves (its owner).  What a bar's controls give (a style, a font, a size, a button, the 3-D
// angles, an edited field, a passed key) runs as the frame's command, and the keyboard focus goes
// back to the active worksheet window.  The input bar (5) and the expression-editing bar (6)
// show their owner's state and read their field back.
//
// The part is the bars' host (KContextBarHost.h): the bars reach the frame only through it.
//
// Making: create makes the nine bars empty (KContextBar.h), each a window at its place among the
// frame's children; a bar's controls are made when the bar is first asked for (bar(), and the
// calls that use it), since most bars are never shown in a session.  A bar built then looks and
// behaves as if built at once:
//   1. its geometry is the last layOut's (every bar as high as the tallest, whose height an
//      unbuilt bar tells from its resources);
//   2. its controls take the bar's place in the frame's Tab order (made later, they would come
//      last in the focus chain, after the worksheet windows);
//   3. its owner is the one set for it meanwhile (the empty bar keeps it), and its controls are
//      enabled as last asked meanwhile (enableCurrent).
// A bar whose height only building tells is built by create.
//
// Ownership: the frame owns its context-bar part, which owns the bars (children of the frame)
// and holds only the frame's reference.  Owners are borrowed: an owner that leaves its document
// is forgotten through forgetOwner.

#include <cstdint>
#include <optional>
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

    // Makes the bars, hidden until one is shown; their controls come when first asked for.
    void create();
    // Deletes the bars.
    void release();

    // The bar of an index, built first if it is not; null for an index out of range.
    KContextBar* bar(int index) const;
    // The bar if it is built, else null.
    KContextBar* builtBar(int index) const;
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
    // Enables or disables the current bar's controls (an unbuilt bar's when it is built).
    void enableCurrent(bool on);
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
    // Builds a made bar's controls and gives it what a bar built at once would have (rules 1-3).
    void build(KContextBar& b) const;
    // The height of the tallest bar, the built ones' sizes and the others' told from resources.
    long tallest();

    KFrameParts& frame_;
    KContextBar* bars_[kCount] = {};
    long resourceHeights_[kCount] = {};   // resourceHeight of each bar, told once; -1: unknown
    std::optional<bool> enabling_[kCount];   // an unbuilt bar's last enableCurrent
    bool laidOut_ = false;                // layOut ran: the geometry below is the bars'
    long top_ = 0, width_ = 0, height_ = 0;
    int current_ = -1;
    bool stopped_ = false;   // stopShowing was called
    // The owner of each bar (each bar keeps its owner too).
    KContextBarOwners owners_;
};

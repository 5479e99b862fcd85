#pragma once
// The context bars: the nine bars under the main frame's tool box, one shown at a time for what
// the caret is in.  The frame makes all nine at start-up and keeps them, by number:
//
//   0 KTextContextBar          style box 2000, font box 2001, size box 2002, tool box 2003
//   1 K2DPlotContextBar        coordinates field 2108, tool box 2104
//   2 K3DPlotContextBar        theta bitmap 2102, theta field 2103, phi bitmap 2100, phi field
//                              2101, tool box 2105
//   3 K2DAnimationContextBar   as bar 1, tool box 2106
//   4 K3DAnimationContextBar   as bar 2, tool box 2107
//   5 KMathInputBar            tool box 2201, field 2200
//   6 KExprEditInputBar        tool box 2401, field 2400
//   7 KSpreadsheetInputBar     tool box 2301, field 2300
//   8 KContextBar              nothing (the empty bar)
//
// Class tree: KContextBar <- KTextContextBar; KContextBar <- KToolContextBar <- K2DPlotContextBar
// <- K2DAnimationContextBar and <- K3DPlotContextBar <- K3DAnimationContextBar; KContextBar <-
// KInputContextBar <- the three input bars.
//
// The bars hold no editing logic: their controls hand every user action to their host, the
// frame's context-bar part (KContextBarHost.h: the frame's tool-box handlers and the handlers
// that run frame commands), and the element that owns a bar reads and writes the controls
// through it.
//
// Making: a bar is made empty, a window of the empty bar's size, and its controls and tool box
// are made by build (once), which the frame calls when the bar is first needed.  Until then its
// height can be told from its resources (resourceHeight): the controls' sizes and the tool box's
// size are what building gives them.  The controls are made quiet (WindowControls): a bar built
// while a worksheet window has the focus must not send that window a focus-in.
//
// Layout (at building): blankWidth is the width of " " in the bar's font, gap twice that.
// Each control in table order sits at (x, (blankWidth + tallest - its height) / 2), x starting at
// gap and advancing by its width plus gap (no gap after the angle bitmaps); the last control
// stretches (setBarWidth): it starts at stretchStart and ends gap before the bar's right edge.
// The bar is (final x, blankWidth + tallest).  Bar 0's style box takes three quarters of the
// font box's width when it is wider than the font box or narrower than a third of it.
//
// Owners: a bar's owner is the element it serves (an input, a math element, a sheet, a plot),
// borrowed.  The frame tells every bar to forget
// an owner that leaves its views (forgetOwner); a bar without an owner sends it nothing.
//
// Ownership: the frame's context-bar part owns the bars; each bar owns its controls and tool
// boxes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/KMenuRules.h"
#include "document/tree/ContextBar.h"
#include "document/tree/ElementEnvironment.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/Window.h"

class Element;
class KContextBarHost;
class KStyleListBox;
class StyleSet;

// ---- the layout rule, apart from the windows -----------------------------------------------------

struct BarLayoutItem {
    Size size;
    bool gapAfter = true;   // false for the angle bitmaps: bitmap and field touch
};
struct BarLayout {
    std::vector<Point> positions;
    long stretchStart = 0;   // x where the last control begins
    Size size;               // the bar's size
};
BarLayout computeBarLayout(long blankWidth, const std::vector<BarLayoutItem>& items);
// Bar 0's style box width for a style box and font box width.
long styleBoxWidth(long styleWidth, long fontWidth);

// ---- the edit field of the input bars ------------------------------------------------------------

// Return, Escape and Tab (or Shift+Tab) go to their handlers when installed; Escape without a
// handler has the host give the focus back (to the active worksheet window, else the
// application window); every other key, and a key whose handler is missing, goes to the field.
class KBarEdit : public Edit {
public:
    KBarEdit(Dialog* d, const ResId& id, KContextBarHost* host);
    Link returnHdl, escapeHdl, tabHdl;
    // What a key does (true: taken); the field's key hook runs it.
    bool handleKey(const KeyEvent& e);

private:
    KContextBarHost* host_;
};

// ---- the bars ------------------------------------------------------------------------------------

class KContextBar : public Window {
public:
    static constexpr int kBarCount = kEmptyContextBar + 1;

    explicit KContextBar(KContextBarHost* host, int controlsResource = 0, int toolBoxResource = 0);
    ~KContextBar() override;

    // Makes the controls and tool box and lays them out (once).
    void build();
    bool built() const { return built_; }
    // The height building gives the bar, told from its resources without building it; -1 when
    // only building tells it (a drop-down list's closed height is the style's).
    long resourceHeight();

    void paint(const Rectangle& r) override;
    void resize() override;

    virtual void setBarWidth(long width);
    // Draws the bar's images on the bar face (and fills the lists only a shown bar needs); once
    // per bar, before its first showing.
    virtual void prepareImages();
    virtual void setEnabled(bool flag);

    // The bar's number (kTextContextBar to kEmptyContextBar).
    virtual ContextBar barNumber() const { return kEmptyContextBar; }
    // Whether one of the bar's text fields has the keyboard focus.
    virtual bool fieldHasFocus() const { return false; }
    // The focused text field (cut, copy and paste go to it), or null.
    virtual Edit* focusedField() { return nullptr; }

    Element* owner() const { return owner_; }
    void setOwner(Element* owner) { owner_ = owner; }
    // The owner leaves its views: the bar forgets it.
    void forgetOwner(const Element* owner) {
        if (owner && owner_ == owner) owner_ = nullptr;
    }
    long gap() const { return gap_; }
    long blankWidth() const { return blankWidth_; }
    long stretchStart() const { return stretchStart_; }
    bool imagesPrepared() const { return imagesPrepared_; }
    // How often the images were prepared (once at most).
    int imagePreparations() const { return preparations_; }
    KContextBarHost* host() const { return host_; }

protected:
    // Places the controls by the layout rule: one slot per control in table order; the last
    // slot stretches.  Sets stretchStart and the bar's size.
    struct Slot {
        Window* window = nullptr;    // a tool box
        Control* control = nullptr;  // or a control
        bool gapAfter = true;
    };
    void layoutSlots(const std::vector<Slot>& slots);
    // Has the host install the frame's four tool-box handlers on a box and gives it its
    // calculated size.
    void adoptToolBox(ToolBox& box);
    // Makes the controls from controlsResource and the tool box from toolBoxResource (build).
    virtual void makeControls() {}
    // Gives the stretching control the bar's width less stretchStart and gap.
    void stretchTo(const Slot& slot, long width);

    KContextBarHost* host_;
    int controlsResource_;   // the controls' resource (0: none)
    int toolBoxResource_;    // the tool box's resource, whose images the bar draws when first shown (0: none)
    bool built_ = false;
    long gap_ = 0;
    long blankWidth_ = 0;
    long stretchStart_ = 0;
    bool imagesPrepared_ = false;
    int preparations_ = 0;
    Element* owner_ = nullptr;
    std::vector<Slot> slots_;
};

// Bar 0.
class KTextContextBar : public KContextBar, public KMenuTextBar {
public:
    explicit KTextContextBar(KContextBarHost* host);
    ~KTextContextBar() override;
    ContextBar barNumber() const override { return kTextContextBar; }
    // The controls' resource.
    static constexpr int kControlsResource = 2000;
    void setBarWidth(long width) override;
    void prepareImages() override;
    void setEnabled(bool flag) override;
    bool fieldHasFocus() const override;
    Edit* focusedField() override { return nullptr; }

    // The style box lists this style set (refilled; another set, or a new set at the address of
    // a destroyed one, empties it first).
    void refreshStyleBox(StyleSet* styleSet);
    // Refreshes, then selects the character style, else the paragraph style.
    void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle);

    // KMenuTextBar
    void checkButton(int id, bool on) override;
    std::string fontName() const override;
    void setFontName(const std::string& name) override;
    std::string fontSizeText() const override;
    void setFontSizeText(const std::string& text) override;
    void updateStyleBox(StyleSet* styleSet, const ParaStyle* paragraphStyle, const CharStyle* characterStyle) override;

    KStyleListBox& styleBox() { return *styleBox_; }
    ComboBox& fontBox() { return *fontBox_; }
    ComboBox& sizeBox() { return *sizeBox_; }
    ToolBox& tools() { return *tools_; }

    // The kinds the style box lists: every named style.
    static constexpr unsigned kStyleKinds = 31;
    // The tool box's resource (the bar's last control; its labels are its own).
    static constexpr int kToolBoxResource = 2003;
    // The font kind of fonts the font box leaves out.
    static constexpr int kExcludedFontKind = 10;

private:
    void makeControls() override;
    long styleSelected(void*);
    long fontSelected(void*);
    long sizeSelected(void*);
    long comboModified(void*);
    long comboKey(const KeyEvent& e, ComboBox& box);
    // Keys of the style box: letters build a style name (the box shows the first style it
    // begins with, nothing is applied yet), Return applies the named style or says there is
    // none, Escape gives up; the box keeps the keyboard until one of them (or a click
    // elsewhere).  A click on an entry applies it at once.
    long styleKey(const KeyEvent& e);
    void applyTypedStyle();
    // Lists the device's fonts in the font box (at the bar's first showing); its text stays.
    void fillFonts();

    std::unique_ptr<WindowControls> controls_;
    std::unique_ptr<KStyleListBox> styleBox_;
    std::unique_ptr<ComboBox> fontBox_;
    std::unique_ptr<ComboBox> sizeBox_;
    std::unique_ptr<ToolBox> tools_;
    std::string typedStyle_;   // the style name typed into the style box so far
};

// A bar with one tool box (the plot bars).
class KToolContextBar : public KContextBar {
public:
    KToolContextBar(KContextBarHost* host, int controlsResource, int toolBoxResource);
    ~KToolContextBar() override;
    void prepareImages() override;
    void setBarWidth(long width) override;
    ToolBox& tools() { return *tools_; }

protected:
    // Makes the tool box.
    void makeControls() override;
    std::unique_ptr<ToolBox> tools_;
};

// Bars 1 and 3.
class K2DPlotContextBar : public KToolContextBar {
public:
    explicit K2DPlotContextBar(KContextBarHost* host, int toolBoxResource = 2104);
    ~K2DPlotContextBar() override;
    ContextBar barNumber() const override { return k2DPlotContextBar; }
    // The coordinates field's resource.
    static constexpr int kCoordinatesResource = 2108;
    bool fieldHasFocus() const override;
    Edit* focusedField() override;
    Edit& coordinates() { return *coordinates_; }

private:
    void makeControls() override;
    std::unique_ptr<WindowControls> controls_;
    std::unique_ptr<Edit> coordinates_;
};

class K2DAnimationContextBar : public K2DPlotContextBar {
public:
    explicit K2DAnimationContextBar(KContextBarHost* host) : K2DPlotContextBar(host, 2106) {}
    ContextBar barNumber() const override { return k2DAnimationContextBar; }
};

// Bars 2 and 4.
class K3DPlotContextBar : public KToolContextBar {
public:
    explicit K3DPlotContextBar(KContextBarHost* host, int toolBoxResource = 2105);
    ~K3DPlotContextBar() override;
    ContextBar barNumber() const override { return k3DPlotContextBar; }
    // The angles' controls' resource.
    static constexpr int kAnglesResource = 2100;
    void prepareImages() override;
    bool fieldHasFocus() const override;
    NumericField& phi() { return *phi_; }
    NumericField& theta() { return *theta_; }
    FixedBitmap& phiBitmap() { return *phiBitmap_; }
    FixedBitmap& thetaBitmap() { return *thetaBitmap_; }

private:
    void makeControls() override;
    long anglesModified(void*);
    std::unique_ptr<WindowControls> controls_;
    std::unique_ptr<FixedBitmap> thetaBitmap_;
    std::unique_ptr<NumericField> theta_;
    std::unique_ptr<FixedBitmap> phiBitmap_;
    std::unique_ptr<NumericField> phi_;
    bool writing_ = false;   // the bar writes the wrapped values back
};

class K3DAnimationContextBar : public K3DPlotContextBar {
public:
    explicit K3DAnimationContextBar(KContextBarHost* host) : K3DPlotContextBar(host, 2107) {}
    ContextBar barNumber() const override { return k3DAnimationContextBar; }
};

// Bars 5 to 7: a tool box and an edit field.
class KInputContextBar : public KContextBar {
public:
    KInputContextBar(KContextBarHost* host, int toolBoxResource, int editResource);
    ~KInputContextBar() override;
    void setBarWidth(long width) override;
    void prepareImages() override;
    void setEnabled(bool flag) override;
    bool fieldHasFocus() const override;
    Edit* focusedField() override;

    // Installs the field's Return, Escape and Tab handlers for the owner.
    virtual void setEditOwner(Element* owner);
    ToolBox* toolBox() { return tools_.get(); }
    KBarEdit* editField() { return edit_.get(); }
    // Shows the field, gives it the focus and puts its caret at the position.
    void setEditCaret(int position);
    // The program's text for the field, the caret after it; not an edit of the user's.
    void showFieldText(const std::string& text);
    bool isEnabled() const { return enabled_; }

protected:
    void makeControls() override;
    virtual void editFocusGained() {}
    virtual void editFocusLost() {}
    // The field's text changed by the user: the owner is told.
    virtual void fieldEdited(const std::string& text) { (void)text; }
    long focusGained(void*);
    long focusLost(void*);
    long modified(void*);

    std::unique_ptr<WindowControls> controls_;
    std::unique_ptr<KBarEdit> edit_;
    std::unique_ptr<ToolBox> tools_;
    bool enabled_ = true;
    bool writing_ = false;   // the program sets the field's text
};

// Bar 5: the one-line input's bar.
class KMathInputBar : public KInputContextBar {
public:
    explicit KMathInputBar(KContextBarHost* host);
    ContextBar barNumber() const override { return kMathContextBar; }
    void setEditOwner(Element* owner) override;
    // What the owner input shows: the field's text and the tool states.
    void showOwnerState(const std::string& text, bool notationPressed, bool typePressed, bool executeEnabled,
                        bool notationEnabled = true);
    // The owner marked for editing in the bar while the field has the focus, or null.
    Element* editingOwner() const { return editingOwner_; }
    void forgetEditingOwner(const Element* owner) {
        if (owner && editingOwner_ == owner) editingOwner_ = nullptr;
    }

protected:
    // Makes the field hidden.
    void makeControls() override;
    void editFocusGained() override;
    void editFocusLost() override;
    void fieldEdited(const std::string& text) override;

private:
    Element* editingOwner_ = nullptr;
};

// Bar 6: an expression being edited.
class KExprEditInputBar : public KInputContextBar {
public:
    explicit KExprEditInputBar(KContextBarHost* host);
    ContextBar barNumber() const override { return kExprEditContextBar; }
    void setEditOwner(Element* owner) override;
    // What the owning math element shows: the field's text (when it sets one), the field and
    // the replace and cancel buttons enabled with a selection, replace-all for a name; the
    // notation and type buttons released.
    void showOwnerState(const ExpressionBarState& state);

protected:
    void editFocusGained() override;
    void editFocusLost() override;
    // Typing into the field leaves a text pending for the owner to apply.
    void fieldEdited(const std::string& text) override;
};

// Bar 7: a spreadsheet cell's input.
class KSpreadsheetInputBar : public KInputContextBar {
public:
    explicit KSpreadsheetInputBar(KContextBarHost* host);
    ContextBar barNumber() const override { return kSpreadsheetContextBar; }
    void setEditOwner(Element* owner) override;

protected:
    void editFocusGained() override;
    // What the user types into the field is the owner sheet's active cell's input.
    void fieldEdited(const std::string& text) override;
};

// Makes the bar of a number (0 to 8) for its host, not yet built.
std::unique_ptr<KContextBar> makeContextBar(KContextBarHost* host, int number);

#pragma once
// MathElement (kind 9, record "XPPMATH"; the older tag "DAG" reads the same): one expression
// shown as typeset two-dimensional mathematics inside a paragraph.  Kernel results, Insert
// Math and the spreadsheet's cells make them; `kernelOutput` marks one made from a result.
//
// The element keeps a private copy of its expression (a typesetter DAG holder whose storage
// outlives the kernel's), always as an expression sequence.  Its parts own the rest of its
// state: the typeset layout, line breaking, placing, drawing and LaTeX text (MathLayout.h); the editing
// session, the anchors of the positions inside the expression, the expression-editing bar and
// whether the input's text ends with a colon (MathEditing.h); the kernel-built context menu (MathContextMenu.h); the equation label
// (MathLabel.h).  Commands and kernel requests go through a MathCommands handle.  The element
// answers the paragraph and the window through them.
//
// Record: "{XPPMATH " character style index (integer), the expression in the DAG text
// encoding (a quoted string), "}".  An expression read as NULL gives no element; a file of
// format 1 has no style index (20) and writes its expression in the old token form.
//
// Positions inside the expression hold anchor slots of MathEditing (the caret and the two ends
// of the window's selection, at most three at a time); a position's offset is its slot (-1:
// after the whole expression).
//
// Selection.  A click selects the subexpression under the mouse (through the editing session
// when there is one, else on the typeset tree alone) and marks the element partly (2); a
// Control-click marks it whole (1) or unmarks it.  A selection with both ends inside selects
// from one end's node to the other's.

#include <memory>
#include <string>
#include <vector>

#include "document/elements/math/MathContextMenu.h"
#include "document/elements/math/MathEditing.h"
#include "document/elements/math/MathLabel.h"
#include "document/elements/math/MathLayout.h"
#include "document/elements/text/InlineElement.h"
#include "document/tree/CommandId.h"
#include "tovu/dag.h"
#include "typeset/mathedit/MathEditSession.h"

class KString;
class Menu;
struct TypesetPath;
struct DagHolder;
struct TypesetContext;

// The placeholder expressions shown for no expression and for an expression the typesetter
// cannot lay out: the host's of the element's document (DocumentHost::mathPlaceholder), else
// the element's own.  Both must always lay out.
const DagWord* mathEmptyPlaceholder(Element* element);
const DagWord* mathFailurePlaceholder(Element* element);

class MathElement : public InlineElement {
public:
    // The character style index kernel results, plot regions and the spreadsheet give their
    // math elements (the style set's result style).
    static constexpr int kResultStyleIndex = 20;
    // The text export's page: its width without a writer width, and a height no result reaches.
    static constexpr int kTextExportWidth = 70;
    static constexpr int kTextExportHeight = 1000000;

    // The element's own copy of the expression (null: the empty-math placeholder); value: the
    // character style index.
    MathElement(const DagWord* expression, int value);
    MathElement();
    MathElement(const MathElement& other);
    // An element showing entry n of another element's editing history (its current one when n
    // is negative), with a session of its own that starts there.
    MathElement(const MathEditSession& other, int n);
    ~MathElement() override;
    MathElement& operator=(const MathElement&) = delete;

    Element* cloneElement() const override { return new MathElement(*this); }
    int elementKind() const override { return KIND_MATH; }
    ElementTraits traits() const override { return {.flowsInline = true, .math = true}; }

    // ---- expression and style -------------------------------------------------------------
    // The held expression; null without one or when the element shows the empty-math
    // placeholder.
    const DagWord* expression() const;
    // A copy of the expression (wrapped into a one-element sequence unless it is one) made
    // under the temporary area "tmp"; null gives the empty-math placeholder, a copy that fails
    // an empty sequence.  The element goes back to "not laid out".
    void setExpression(const DagWord* expression);
    void setStyleIndex(int index) { styleIndex_ = static_cast<std::int16_t>(index); }
    int styleIndex() const { return styleIndex_; }
    // The effective character style of the style index in the paragraph's style; null without
    // a document.
    const class CharStyle* characterStyle();
    // Appends the expression printed on one line (through a KAlgeb).
    void expressionText(KString& out) const;
    // The one-line text, kept since the last setExpression.
    const std::string& text() const { return text_; }

    // ---- layout (MathLayout.h) ----------------------------------------------------------------
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;
    void placeInLine(int childIndex, const ExtentRecord& extent) override;
    void flowInLines(int childIndex, const ExtentRecord& extent) override;
    bool canFlow() const override { return true; }
    MathLayout& mathLayout() const { return *layout_; }
    void resultLineMode(int& paragraphStyle, bool& hang) const override;

    // ---- drawing ------------------------------------------------------------------------------
    // Draws typeset line `part` (line 0 when bit 15 is set) with its top-left corner at (x, y).
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;

    // ---- walks and notices ----------------------------------------------------------------------
    // Styles changed: the layout is made again.
    void handleNotice(ElementNotice notice, WalkControl& control) override;
    // The element's character style chain is marked as used; an element of the math kind
    // joins the math context menu's list.
    void handleTask(WalkTask task, WalkControl& control) override;

    // ---- records and exports ------------------------------------------------------------------
    void writeElement(WalkControl& control);
    // Text: the two-dimensional character text at the writer's line width (70 without one),
    // after a line break; a partly marked element writes its one-line text.
    void exportText(WalkControl& control);
    // LaTeX: the expression in the "kelvolatex" environment (MathLayout::writeLatex, display).
    void exportLatexElement(WalkControl& control);
    // HTML: each typeset line as a GIF image drawn off screen through the worksheet window
    // ("[Kelvo Math]"); a single line among other children of its paragraph as one picture,
    // centred on its baseline ("align=middle") when it reaches more than 2 below it.
    void exportHtmlElement(WalkControl& control);
    static constexpr int kHtmlImagePadding = 16;

    // Math positions: before, inside or after the expression (MathCaret.h).  A range over
    // the marked part of a partly marked element has both ends at the start.
    void createCaretPosition(CaretHandle& handle, bool byPath) override;
    void createCaretRange(CaretHandle& handle, bool markedOnly, bool byPath) override;

    // ---- positions inside the expression (MathElement_select.cpp, on MathEditing's anchors) --
    // A click at a point of typeset line `part` (line 0 for a single piece): the position takes
    // its anchor slot and the node under the point.
    void hitTest(TextPosition& position, int localX, int localY, int part) override;
    // After the element for a negative offset; the node's rectangle for an anchored position;
    // the first piece otherwise.
    void locatePosition(TextPosition& position) override;
    ParagraphLine* lineAtPosition(TextPosition& position) override;
    bool isPositionSelected(const ElementPosition& position) const override;
    bool placePositionAtEdge(ElementPosition& position, bool atStart) override;
    void positionReleased(ElementPosition& position, int offset) override;
    // A selection end copied from the caret takes a slot of its own holding the caret's node.
    void positionCopied(TextPosition& to, const TextPosition& from) override;
    // The session's moves first (0 and 2 to the previous or next node, 14 and 15 to the next
    // or previous placeholder), then the inline element's.
    bool movePosition(TextPosition& position, int code, Element* child, int index) override;
    void drawCaret(TextPosition& position, int mode) override;

    // ---- selection and mouse ----------------------------------------------------------------
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    bool mouseDown(const ElementMouseEvent& event);
    void selectionMarkChanged(int newMark) override;
    int markFromSelection(Selection& selection) override;
    // The selected part as one-line text, unless it is a placeholder.
    void helpWordAt(KString& word, int offset) const override;
    // The expression bar's edit field is to be refreshed from the element.
    virtual void setEditorFlags(bool pending);

    // ---- the context menu (MathContextMenu.h) -------------------------------------------------
    // The element's menu part, the kernel-built menu of a result.
    ElementContextMenu* contextMenu() override { return &contextMenus(); }
    // Made at the first use (makeContextMenu): most results are never right-clicked.
    MathContextMenu& contextMenus() const {
        if (!menus_) menus_ = const_cast<MathElement&>(*this).makeContextMenu();
        return *menus_;
    }
    // The menu part of the element's class: a math element's asks the kernel.
    virtual std::unique_ptr<MathContextMenu> makeContextMenu();

    // ---- commands and the editing session (MathCommands.h, MathEditing.h) --------------------
    // MathCommands::run.
    bool command(const EditCommand& command) override;
    // The expression-editing bar follows the caret into the element (MathEditing::showBar).
    void caretArrived() override;
    // Made at the first use: most results are never edited, selected or given a caret.
    MathEditing& mathEditing() const {
        if (!editing_) editing_ = std::make_unique<MathEditing>(const_cast<MathElement&>(*this));
        return *editing_;
    }
    // The editing part when it has been made, and the editing session when there is one;
    // neither makes anything.
    MathEditing* mathEditingIfMade() const { return editing_.get(); }
    MathEditSession* mathEditSession() const { return editing_ ? editing_->session() : nullptr; }
    // An input's label text follows the expression its session shows.
    virtual void refreshLabelText(const DagWord* expression) { (void)expression; }
    virtual bool isEditableInput() const { return false; }
    // The expression's holder (with the empty-math placeholder when there is no expression).
    DagHolder* dagHolder() const { return holder_.get(); }

    // ---- labels (MathLabel.h) ------------------------------------------------------------------
    MathLabel& equationLabel() const { return *label_; }

    unsigned char kernelOutput = 0;

private:
    struct HolderDeleter {
        void operator()(DagHolder* holder) const;
    };

    std::unique_ptr<DagHolder, HolderDeleter> holder_;
    std::int16_t styleIndex_ = kResultStyleIndex;
    unsigned char emptyMath_ = 0;   // the holder holds the empty-math placeholder
    std::string text_;
    std::unique_ptr<MathLabel> label_ = std::make_unique<MathLabel>(*this);
    // Made with the element, for its whole life.
    std::unique_ptr<MathLayout> layout_ = std::make_unique<MathLayout>(*this);
    // Made at their first use (mathEditing, contextMenus), then kept for the element's life:
    // a long worksheet's results mostly never need them.
    mutable std::unique_ptr<MathEditing> editing_;
    mutable std::unique_ptr<MathContextMenu> menus_;
};

// Registers the reader of "XPPMATH" (and "DAG") in the tag table.
void registerMathReaders();

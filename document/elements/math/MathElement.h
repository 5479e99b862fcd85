#pragma once
// MathElement (kind 9, record "XPPMATH"; the older tag "DAG" reads the same): one expression
// shown as typeset two-dimensional mathematics inside a paragraph.  Kernel results, Insert
// Math and the spreadsheet's cells make them; `kernelOutput` marks one made from a result.
//
// The element keeps a private copy of its expression (a typesetter DAG holder whose storage
// outlives the kernel's), always as an expression sequence.  Its parts own the rest of its
// state: the typeset layout, line breaking, placing and drawing (MathLayout.h) and the
// kernel-built context menu (MathContextMenu.h); the element answers the paragraph and the
// window through them.
//
// Record: "{XPPMATH " character style index (integer), the expression in the DAG text
// encoding (a quoted string), "}".  An expression read as NULL gives no element; a file of
// format 1 has no style index (20) and writes its expression in the old token form.
//
// Positions inside the expression.  Up to three text positions (the caret and the two ends of
// the window's selection) point into the element at a time; each holds one anchor slot, and
// its offset is that slot (-1: after the whole expression).  An anchor keeps the typeset line
// and the typeset node (a TypesetPath) the position stands on.  The slot of a position is the
// one that already holds it, else the first empty one, else slot 0.  The paths point into the
// laid-out tree, so a new expression, a relayout and a new line breaking free them.
//
// Selection.  A click selects the subexpression under the mouse (through the editing session
// when there is one, else on the typeset tree alone) and marks the element partly (2); a
// Control-click marks it whole (1) or unmarks it.  A selection with both ends inside selects
// from one end's node to the other's.
//
// Labels.  setLabel registers the expression in the document's label table under a number;
// the entry is taken out before the expression it points at is freed.

#include <memory>
#include <string>
#include <vector>

#include "document/elements/math/MathContextMenu.h"
#include "document/elements/math/MathLayout.h"
#include "document/elements/text/InlineElement.h"
#include "document/tree/CommandId.h"
#include "tovu/dag.h"
#include "typeset/mathedit/MathEditSession.h"

class KLatexExportWriter;
class KString;
class Menu;
struct TypesetPath;
struct DagHolder;
struct LatexExportState;
struct TypesetContext;

// The placeholder expressions shown for no expression and for an expression the typesetter
// cannot lay out: the host's of the element's document (DocumentHost::mathPlaceholder), else
// the element's own.  Both must always lay out.
const DagWord* mathEmptyPlaceholder(Element* element);
const DagWord* mathFailurePlaceholder(Element* element);

class MathElement : public InlineElement, public MathEditElement {
public:
    // The character style index kernel results, plot regions and the spreadsheet give their
    // math elements (the style set's result style).
    static constexpr int kResultStyleIndex = 20;
    // The text export's page: its width without a writer width, and a height no result reaches.
    static constexpr int kTextExportWidth = 70;
    static constexpr int kTextExportHeight = 1000000;
    // The LaTeX export's page height (points).
    static constexpr int kLatexPageHeight = 576;

    // The anchors' paths point into the laid-out tree: a new layout or line breaking frees them.
    void freeAnchors();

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
    bool isMath() const override { return true; }

    // ---- expression and style -------------------------------------------------------------
    // The held expression; null without one or when the element shows the empty-math
    // placeholder.
    const DagWord* expression() const;
    // A copy of the expression (wrapped into a one-element sequence unless it is one) made
    // under the temporary area "tmp"; null gives the empty-math placeholder, a copy that fails
    // an empty sequence.  The element goes back to "not laid out".
    void setExpression(const DagWord* expression) override;
    void setStyleIndex(int index) { styleIndex_ = static_cast<std::int16_t>(index); }
    int styleIndex() const { return styleIndex_; }
    int value() const { return styleIndex_; }
    // The effective character style of the style index in the paragraph's style; null without
    // a document.
    const class CharStyle* characterStyle();
    // Appends the expression printed on one line (through a KAlgeb).
    void expressionText(KString& out) const;
    // The one-line text, kept since the last setExpression.
    const std::string& text() const { return text_; }
    bool colonTerminated() const { return colon_ != 0; }
    void setColonTerminated(bool on) { colon_ = on ? 1 : 0; }

    // ---- layout (MathLayout.h) ----------------------------------------------------------------
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;
    void placeInLine(int childIndex, const ExtentRecord& extent) override;
    void flowInLines(int childIndex, const ExtentRecord& extent) override;
    bool canFlow() const override { return true; }
    MathLayout& mathLayout() const { return *layout_; }

    // ---- drawing ------------------------------------------------------------------------------
    // Draws typeset line `part` (line 0 when bit 15 is set) with its top-left corner at (x, y).
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;

    // ---- walks --------------------------------------------------------------------------------
    void stylesChanged(WalkControl& control) override;
    void markUsedStyles(WalkControl& control) override;

    // ---- records and exports ------------------------------------------------------------------
    void writeElement(WalkControl& control) override;
    // Text: the two-dimensional character text at the writer's line width (70 without one),
    // after a line break; a partly marked element writes its one-line text.
    void exportText(WalkControl& control) override;
    // LaTeX: the expression in the "kelvolatex" environment (writeLatex, display).
    void exportLatexElement(WalkControl& control) override;
    // The expression as LaTeX (mode 0 display, 1 inline) at the export's width; on failure
    // the AFM message and the export's error flag 0x200.  True when written.
    bool writeLatex(KLatexExportWriter& writer, LatexExportState* state, int mode);
    // HTML: each typeset line as a GIF image drawn off screen through the worksheet window
    // ("[Kelvo Math]"); a single line among other children of its paragraph as one picture,
    // centred on its baseline ("align=middle") when it reaches more than 2 below it.
    void exportHtmlElement(WalkControl& control) override;
    static constexpr int kHtmlImagePadding = 16;

    // Math positions: before, inside or after the expression (MathCaret.h).  A range over
    // the marked part of a partly marked element has both ends at the start.
    void createCaretPosition(CaretHandle& handle, bool byPath) override;
    void createCaretRange(CaretHandle& handle, bool markedOnly, bool byPath) override;

    // ---- positions inside the expression (MathElement_select.cpp) ---------------------------
    static constexpr int kAnchorCount = 3;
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
    // Whether a position at that slot stands in the element's second half: always for a
    // negative slot; by the typeset line with several lines, by the node's x with one.
    bool anchorInSecondHalf(int slot) const;
    // The anchor slot a position holds or would take.
    int anchorSlotFor(const ElementPosition* position) const;
    const TypesetPath* anchorNode(int slot) const;
    int anchorLine(int slot) const;
    bool anchorHolds(int slot, const ElementPosition* position) const;

    // ---- selection and mouse ----------------------------------------------------------------
    bool mouseDown(const ElementMouseEvent& event) override;
    void selectionMarkChanged(int newMark) override;
    int markFromSelection(Selection& selection) override;
    void selectAtCaret();
    void resetSubSelection();
    // Selects from one node to another: through the session when there is one, else on the
    // typeset tree.
    void selectNodes(const TypesetPath* first, const TypesetPath* last, bool fromMouse, bool notify);
    // The selected part as one-line text, unless it is a placeholder.
    void helpWordAt(KString& word, int offset) const override;
    void collectMarkedMath(WalkControl& control) override;
    void setEditorFlags(bool pending) override;
    Menu* cachedContextMenu() const override;
    void setCachedContextMenu(Menu* menu) override;

    // ---- the kernel-built context menu (MathContextMenu.h) ------------------------------------
    int contextId() const override { return itemOf(CommandId::MathResultMenu); }
    void contextMenu(Menu* menu, int value) override;
    bool runContextMenuEntry(int id) override;
    // Forgets the kernel's entries of the last build (MathContextMenu::drop).
    virtual void dropContextMenu(bool keepMenu);
    MathContextMenu& contextMenus() const { return *menus_; }

    // ---- kernel requests (MathElement_commands.cpp) -------------------------------------------
    // Evaluates the command text and puts the answer, as a new active input, into a new
    // execution group after `group`, and executes it.  False without an answer.
    bool runCommand(const std::string& text, Element* group);
    // Evaluates the request and replaces the session's selection by the answer (a one-element
    // sequence unwrapped).  False when that was not possible: no session, a busy kernel, no
    // answer or NULL.
    bool replaceSelectionByAnswer(const std::string& request);
    // The quiet evaluation every request goes through (the document's); null without an
    // answer.  Kept in one place so that the requests can be followed.
    const DagWord* evaluateQuietly(const std::string& text);
    bool editorFlagsPending() const { return skipRefresh_ != 0 && textPending_ != 0; }
    // Text typed for the element waits in the bar's field, not yet applied to the expression.
    bool fieldTextPending() const { return textPending_ != 0; }

    // ---- commands (MathElement_commands.cpp) --------------------------------------------------
    // Enter executes the expression as a new input; SetFormat changes the character style;
    // Paste replaces the selection by a dropped math element; TypeText and TypeChar go to the
    // expression-editing bar's field, but for Tab, which in an input selects the next
    // placeholder (Shift+Tab the one before); Delete deletes the selection or the element;
    // SetCharacterStyle sets the style index; MathEditorOperation runs an editor command.
    bool command(const EditCommand& command) override;
    // An editor command of the expression-editing bar on the session (made when needed): 4006
    // and 4011 take the field's text when given none ("?" asks for help instead, an empty text
    // deletes); 4007 cancels; 4013 applies a pending field text; 4014 puts a template in (in
    // an input with no node selected, over the whole expression).  False when not handled.
    bool editorCommand(int id, const char* text);
    // Appends the text to the bar's edit field while it has the focus; false without a
    // session or bar.
    bool setEditFieldText(const std::string& text);
    // A name (not the placeholder of an empty place) is selected: Replace All can rename it.
    bool nameSelected() const;
    // The bar follows the caret into the element: the selected part in its field.
    void caretArrived() override;
    // The edit field's text is cut to this length.
    static constexpr std::size_t kEditFieldLimit = 65528;
    // The element a conversion made on the last command (finished after it), or null.
    Element* convertedElement() const { return converted_; }

    // ---- the editing session ------------------------------------------------------------------
    MathEditSession* editSession() const { return session_.get(); }
    // Makes the session when there is none; whether there is one now.
    bool ensureEditSession();
    virtual void refreshLabelText(const DagWord* expression) { (void)expression; }
    virtual bool isEditableInput() const { return false; }
    // MathEditElement: what the session asks of its element.
    void relayout() override;
    void dropLinePictures(int flag) override { (void)flag; }
    void newExpression(const DagWord* dag) override { (void)dag; }
    bool canShowVersionInPlace(int n) override {
        (void)n;
        return isEditableInput();
    }
    // An edited output becomes a new input after the element's group: an expression-edit
    // element from history entry n, or with "Typeset Input" off its one-line print.
    void replaceByInputText(int n) override;
    void setEndsWithColon(bool on) override { setColonTerminated(on); }
    DagHolder* dagHolder() override { return holder_.get(); }
    bool worksheetComputing() override;

    // ---- labels -------------------------------------------------------------------------------
    // Registers the expression under the label in the document's label table (-1: none);
    // 0 without a document with a kernel session, or when another element holds the label.
    int setLabel(int label);
    int label() const { return label_; }

    unsigned char kernelOutput = 0;

private:
    struct HolderDeleter {
        void operator()(DagHolder* holder) const;
    };
    struct Anchor {
        int hintA = -1, hintB = -1;
        int line = 0;
        TypesetPath* node = nullptr;
        const ElementPosition* position = nullptr;   // compared only, never followed
        bool told = false;                           // the session was shown this node
    };
    void clearAnchor(int slot);
    // The node a position stands on: its own slot's, else the slot its offset names.
    const TypesetPath* nodeOf(const ElementPosition& position) const;
    // Gives `to` (a selection end copied from `from`) a slot of its own holding from's node.
    void adoptPosition(TextPosition& to, const TextPosition& from);
    void markPartly();
    // Takes the label's entry out of the document's table (the table, when it still exists).
    void removeLabel();
    void registerLabel();

    std::unique_ptr<DagHolder, HolderDeleter> holder_;
    std::int16_t styleIndex_ = kResultStyleIndex;
    unsigned char colon_ = 0;
    unsigned char emptyMath_ = 0;   // the holder holds the empty-math placeholder
    std::string text_;
    Anchor anchors_[kAnchorCount];
    std::unique_ptr<MathEditSession> session_;
    int label_ = -1;
    unsigned char skipRefresh_ = 0, textPending_ = 0;
    // Made with the element, for its whole life.
    std::unique_ptr<MathLayout> layout_ = std::make_unique<MathLayout>(*this);
    std::unique_ptr<MathContextMenu> menus_ = std::make_unique<MathContextMenu>(*this);
    Element* converted_ = nullptr;
    // The session command inside one undoable edit, its message shown; the field emptied when
    // the text came from it.
    bool runEditorCommand(int id, const EditorArgument& argument, bool fromField);
    // A new paragraph with one active input holding the text, in a new execution group after
    // `after`; the caret at its end (or start), the group executed when asked.  The input.
    Element* insertInputGroup(const std::string& text, Element* after, bool execute, bool caretAtEnd);
    // The same with the input made (deleted when it cannot be inserted).
    Element* insertInputGroup(Element* input, Element* after, bool execute, bool caretAtEnd);
    // Empties the bar's edit field; leaving it also ends a pending text, refreshes the caret
    // and gives the focus back to the application window.
    void clearEditField();
    void leaveEditField();
    // Refreshes the window's caret state and finishes an element a conversion made.
    void finishConverted();
    bool applyFormat(const struct FormatCommand& format);
    bool deleteRequest(const EditCommand& command);
    bool pasteFragment(const EditCommand& command);
    bool execute();
};

// Registers the reader of "XPPMATH" (and "DAG") in the tag table.
void registerMathReaders();

#pragma once
// MathEditing: a math element's editing session, the positions inside its expression, the
// expression-editing bar that follows the caret into it, and whether its text ends with a
// colon.  Owned by its MathElement (MathElement::mathEditing()).
//
// Positions inside the expression.  Up to three text positions (the caret and the two ends of
// the window's selection) point into the element at a time; each holds one anchor slot, and
// its offset is that slot (-1: after the whole expression).  An anchor keeps the typeset line
// and the typeset node (a TypesetPath) the position stands on.  The slot of a position is the
// one that already holds it, else the first empty one, else slot 0.  The paths point into the
// laid-out tree, so a new expression, a relayout and a new line breaking free them.
//
// The session is made when the element is first edited (or when the caret arrives in a layout
// that keeps its subexpression paths); text typed for the element waits in the bar's field
// until a command applies it.

#include <cstddef>
#include <memory>
#include <string>

#include "typeset/mathedit/MathEditSession.h"

class Element;
class ElementPosition;
class MathElement;
class TextPosition;
struct TypesetPath;

// It is what the session asks of its element (MathEditElement), answering for the element.
class MathEditing : public MathEditElement {
public:
    static constexpr int kAnchorCount = 3;
    // The edit field's text is cut to this length.
    static constexpr std::size_t kEditFieldLimit = 65528;

    struct Anchor {
        int hintA = -1, hintB = -1;
        int line = 0;
        TypesetPath* node = nullptr;
        const ElementPosition* position = nullptr;   // compared only, never followed
        bool told = false;                           // the session was shown this node
    };

    explicit MathEditing(MathElement& element) : element_(element) {}
    MathEditing(const MathEditing&) = delete;
    MathEditing& operator=(const MathEditing&) = delete;

    // ---- MathEditElement: what the session asks of its element --------------------------------
    void relayout() override;
    void setExpression(const DagWord* dag) override;
    void dropLinePictures(int flag) override { (void)flag; }
    // The element's label text follows (MathElement::refreshLabelText).
    void newExpression(const DagWord* dag) override;
    // In place only in an editable input.
    bool canShowVersionInPlace(int n) override;
    void replaceByInputText(int n) override { replaceByInput(n); }
    // Whether the input's text ends with a colon rather than a semicolon: set from the text
    // typed or corrected, and the terminator the input's text gets back after its expression
    // (and the bar's field after a whole selection).
    void setEndsWithColon(bool on) override { endsWithColon_ = on; }
    DagHolder* dagHolder() override;
    bool worksheetComputing() override;

    bool endsWithColon() const { return endsWithColon_; }

    // ---- the session --------------------------------------------------------------------------
    MathEditSession* session() const { return session_.get(); }
    // Makes the session when there is none; whether there is one now.
    bool ensureSession();
    // A session of its own starting at entry n of another element's editing history.
    void startFrom(const MathEditSession& other, int n);
    void endSession() { session_.reset(); }

    // ---- anchors ------------------------------------------------------------------------------
    Anchor& anchor(int slot) { return anchors_[slot]; }
    // Whether a position at that slot stands in the element's second half: always for a
    // negative slot; by the typeset line with several lines, by the node's x with one.
    bool anchorInSecondHalf(int slot) const;
    // The anchor slot a position holds or would take.
    int anchorSlotFor(const ElementPosition* position) const;
    const TypesetPath* anchorNode(int slot) const;
    int anchorLine(int slot) const;
    bool anchorHolds(int slot, const ElementPosition* position) const;
    void clearAnchor(int slot);
    void freeAnchors();
    // The node a position stands on: its own slot's, else the slot its offset names.
    const TypesetPath* nodeOf(const ElementPosition& position) const;
    // Gives `to` (a selection end copied from `from`) a slot of its own holding from's node.
    void adoptPosition(TextPosition& to, const TextPosition& from);

    // ---- selection ----------------------------------------------------------------------------
    void markPartly();
    void selectAtCaret();
    void resetSubSelection();
    // Selects from one node to another: through the session when there is one, else on the
    // typeset tree.
    void selectNodes(const TypesetPath* first, const TypesetPath* last, bool notify);

    // ---- the expression-editing bar -----------------------------------------------------------
    // An editor command of the bar on the session (made when needed): 4006 and 4011 take the
    // field's text when given none ("?" asks for help instead, an empty text deletes); 4007
    // cancels; 4013 applies a pending field text; 4014 puts a template in (in an input with no
    // node selected, over the whole expression).  False when not handled.
    bool editorCommand(int id, const char* text);
    // The session command inside one undoable edit, its message shown; the field emptied when
    // the text came from it.
    bool runEditorCommand(int id, const EditorArgument& argument, bool fromField);
    // Appends the text to the bar's edit field while it has the focus; false without a
    // session or bar.
    bool setEditFieldText(const std::string& text);
    // A name (not the placeholder of an empty place) is selected: Replace All can rename it.
    bool nameSelected() const;
    // The bar follows the caret into the element: the selected part in its field.
    void showBar();
    // Text typed for the element waits in the bar's field, not yet applied to the expression.
    bool fieldTextPending() const { return textPending_; }
    bool editorFlagsPending() const { return skipRefresh_ && textPending_; }
    // The field holds text just typed for the element: the bar keeps it when the caret comes.
    void setFieldTextPending() { skipRefresh_ = textPending_ = true; }

    // ---- an edited output as a new input ------------------------------------------------------
    // An expression-edit element from history entry n, or with "Typeset Input" off its
    // one-line print, in a new input after the element's group.
    void replaceByInput(int n);
    // The element a conversion made on the last command (finished after it), or null.
    Element* convertedElement() const { return converted_; }
    // Refreshes the window's caret state and finishes an element a conversion made.
    void finishConverted();

private:
    // Empties the bar's edit field; leaving it also ends a pending text, refreshes the caret
    // and gives the focus back to the application window.
    void clearEditField();
    void leaveEditField();

    MathElement& element_;
    Anchor anchors_[kAnchorCount];
    std::unique_ptr<MathEditSession> session_;
    bool skipRefresh_ = false, textPending_ = false;
    bool endsWithColon_ = false;
    Element* converted_ = nullptr;
};

#pragma once
// ExpressionEditElement (kind 10, record "XPPEDIT"): math input shown as typeset mathematics
// and edited in place through its editing session.  Beside the expression it keeps the input
// text it stands for in the kernel's language, which is what it gives its group to run: the
// expression printed on one line followed by ";" (":" when the element is terminated by a
// colon).  The two are kept together: a text gives the expression (parsed statement by
// statement with repair; the placeholder "%?" when nothing parses, the text kept as it was),
// an edit through the session brings the text after the expression (refreshLabelText), and
// Correct repairs the text and then the expression.
//
// An active input is executed with its group; an inert one is only shown.  The flag selects
// the character style: 19 active, 18 inert.
//
// Record: "{XPPEDIT " style index, active flag, quoted input text, the expression in the DAG
// text encoding, "}".  The reader builds the element from the flag and the text; the record's
// expression is read (one that cannot be read gives no element) but not used.
//
// The context menu is resource 1550, the one-line input's: Standard Math (1551, back to a
// one-line input), Kelvo Input (1552, active and inert) and Evaluate (1554); no kernel request.
// Its part is an ExpressionEditMenu, the math element's menu part with the fixed resource.

#include "document/elements/math/MathElement.h"
#include "util/KString.h"

class InputTextElement;

class ExpressionEditElement : public MathElement {
public:
    static constexpr int kActiveStyle = 19;
    static constexpr int kInertStyle = 18;

    // The flag and the text; the expression parsed from the text.  A null text is empty.
    ExpressionEditElement(int active, const char* text);
    // The expression (null: the placeholder "%?"); the text its one-line print and ";".
    ExpressionEditElement(const DagWord* expression, int active);
    // The flag and the text copied; the expression parsed again from the text.
    ExpressionEditElement(const ExpressionEditElement& other);
    // Showing entry n of another element's editing history, with a session of its own that
    // starts there; the text follows the entry's expression.
    ExpressionEditElement(const MathEditSession& other, int n, int active);

    Element* cloneElement() const override { return new ExpressionEditElement(*this); }
    int elementKind() const override { return KIND_EXPRESSION_EDIT; }
    bool isActiveInput() const override { return active_ != 0; }
    bool isEmpty() const override { return input_.length() == 0; }
    bool active() const { return active_ != 0; }
    // The input text (this element's text is its input, not the expression's one-line print).
    const char* text() const { return input_.text() ? input_.text() : ""; }
    // A new input text (the input bar's field): the expression parsed from it again.
    void setText(const char* text);
    // A text taken from a one-line input, whose last statement may lack its terminator: the
    // expression shown is the repaired statement, so the text gets ";" too (on a line of its
    // own after a closing comment; for a statement unfinished inside, the repaired
    // expression's one-line print and ";").  A complete text is kept.
    void terminateText();

    // ---- records and exports -------------------------------------------------------------
    void handleTask(WalkTask task, WalkControl& control) override;
    void writeElement(WalkControl& control);
    // The writer's pending line prefix, then the input text.
    void exportText(WalkControl& control);
    // \kelvoinline{active|inert}{2d}{text}{%\n inline LaTeX %\n}; nothing for an empty text.
    void exportLatexElement(WalkControl& control);

    // ---- execution -------------------------------------------------------------------------
    // Active: the text and a newline.  Inert: nothing.
    void collectInputText(KString& text) override;
    int inputTextLength() const override { return active_ ? input_.length() + 1 : 0; }

    // ---- editing ---------------------------------------------------------------------------
    // Inside the undo group "Expression Edit": Enter runs the group (active only), Edit Math
    // Object runs the context-menu entry; the rest as a math element's.
    bool command(const EditCommand& command) override;
    // The session's edits bring the text after the expression shown.
    void refreshLabelText(const DagWord* expression) override;
    bool isEditableInput() const override { return true; }

    // The element's menu part: an ExpressionEditMenu.
    std::unique_ptr<MathContextMenu> makeContextMenu() override;
    // Active and inert swapped (undoable); the style follows.  True.
    bool toggleActive();
    // A one-line input with the same flag and text in this element's place; this element is
    // destroyed.  Null (nothing changed) without a parent.
    InputTextElement* convertToInput();
    // Repairs the text's syntax; the expression follows when the repaired text parses.  True
    // when the text changed.
    bool autoCorrect();

private:
    // The expression of the text (the placeholder when nothing parses), the colon flag and the
    // style from the flag.
    void parseInput();
    bool runGroup();

    int active_ = 1;
    KString input_;
};

// The expression input's context menu part: the fixed resource 1550 instead of the kernel's
// menu.  The element's built menu is kept here as a math element's is.
class ExpressionEditMenu : public MathContextMenu {
public:
    explicit ExpressionEditMenu(ExpressionEditElement& input) : MathContextMenu(input), input_(input) {}

    int menuResource() const override { return itemOf(CommandId::InputContextMenu); }
    // 1551 checked, 1552 checked when active, 1554 enabled only when active.
    void prepareMenu(Menu* menu, int value) override;
    // 1551 back to a one-line input, 1552 active and inert (undoable), 1553 Correct (a beep when
    // nothing changed); false for the rest (the window runs 1554).
    bool runMenuEntry(int id) override;
    // The menu is the fixed resource: dropped for good, also when asked to keep it stripped.
    void drop(bool keepStripped) override;

private:
    ExpressionEditElement& input_;
};

// Registers the reader of "XPPEDIT" in the tag table.
void registerExpressionEditReader();

#pragma once
// ParagraphElement (kind 2, worksheet tag PARA): a line-broken run of inline elements with a
// paragraph style, an optional prompt ("> ", "DBG> ") and an optional bookmark name.
//
// Members after the composite's: styleIndex (index into the document's style set; user styles
// from 256), prompt (owned copy or none), outputFlag (the paragraph is kernel output: set when
// an execution group places it; output paragraphs go when a group's output is replaced),
// bookmark (empty: none).
//
// The children are the composite's slots (each child owned, inserted and removed with undo
// recording); the slots' geometry is not used.  The paragraph breaks its inline children into
// lines (ParagraphLine) within the width its parent gives it, places each child as a piece on
// a line, aligns and indents the lines from its style, and answers hit tests and caret moves
// from the lines.  All measuring and drawing goes through the active view.
//
// Layout: the lines and the measures taken from the style are a ParagraphLines
// (ParagraphLines.h), made by the first layout; fixedWidth (when positive) is the content
// width and the room on any line.  Editing commands are a ParagraphEditing
// (ParagraphEditing.h) working on the paragraph.
//
// Invariant: destroying a paragraph that has a bookmark marks its document's bookmark index
// as not built, so no stale name survives.

#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "document/tree/CompositeElement.h"
#include "document/tree/DocumentView.h"
#include "document/elements/text/ParagraphLines.h"
#include "document/tree/ParagraphLine.h"
#include "util/KString.h"

class Document;
class ElementDocument;
class ParaStyle;

// A paragraph's bookmark name: none until the first name that is not empty.  Nearly every
// paragraph has none, and an empty KString alone holds a block of 16 bytes; this holds one
// pointer and the string only while there is a name.
class ParagraphBookmark {
public:
    ParagraphBookmark() = default;
    ParagraphBookmark(const ParagraphBookmark& other) { assignString(other.string()); }
    ParagraphBookmark& operator=(const ParagraphBookmark& other) {
        if (this != &other) assignString(other.string());
        return *this;
    }

    // The name ("" for none) and its length in bytes.
    const char* text() const { return name_ ? name_->text() : ""; }
    int length() const { return name_ ? name_->length() : 0; }
    // The name as a string (an empty one for none).
    const KString& string() const;
    bool equals(const char* text) const;   // null compares as the empty name
    // An empty name (or null) leaves the paragraph with none.
    void assign(const char* text);
    void assignString(const KString& text);

private:
    std::unique_ptr<KString> name_;
};

class ParagraphElement : public CompositeElement {
public:
    // Paragraph styles of the worksheet's outputs and lists.
    enum StyleIndex : int {
        STYLE_NORMAL = 0,
        STYLE_TEXT_OUTPUT = 2,
        STYLE_LINE_PRINTED = 6,
        STYLE_WARNING = 7,
        STYLE_ERROR = 8,
        STYLE_DIAGNOSTIC = 9,
        STYLE_KELVO_OUTPUT = 11,
        STYLE_KELVO_PLOT = 13,
        STYLE_BULLET_ITEM = 15,
        STYLE_DASH_ITEM = 16,
    };

    ParagraphElement(int styleIndex, const char* prompt);
    // Copies the output flag, bookmark, style and prompt, then the children.
    ParagraphElement(const ParagraphElement& other);
    ~ParagraphElement() override;

    Element* cloneElement() const override { return new ParagraphElement(*this); }
    int elementKind() const override { return KIND_PARAGRAPH; }
    bool isOutput() const override { return outputFlag_ != 0; }
    void setOutput(bool flag) override { outputFlag_ = flag ? 1 : 0; }

    // Frees the old prompt; keeps a copy of the text, or none for null, and asks for a layout.
    // The prompt it has already is left alone.
    void setPrompt(const char* text);
    const char* prompt() const { return prompt_.get(); }
    // The prompt of a new Kelvo or math input in the document: its kernel session's, or the
    // program's default ("> ") without a document or a session.
    static const char* inputPrompt(ElementDocument* document);
    // A new paragraph of style Normal holding the input, with the document's input prompt when
    // the input is active (Kelvo or math input) and none otherwise (text).  Every input line
    // the program makes stands in one of these, so that none shows without its prompt.
    static ParagraphElement* makeInput(Element* input, ElementDocument* document);
    // The resolved paragraph style of styleIndex in the document's style set (this paragraph's
    // own document when none is given); null without a document.
    const ParaStyle* paraStyle(Document* document = nullptr);
    // True with a prompt, or for the Bullet Item and Dash Item styles.
    bool isPromptOrList() const;
    // Whether Delete and Backspace at the edge between this paragraph and the other may join
    // them: never with an output (a result stays a result of its group), and in a group only
    // two input lines.
    bool joinsWith(const ParagraphElement* other) const;
    // The document's bookmark index (when there is a document) is marked as not built.
    void clearBookmarkIndex();

    // ---- layout ------------------------------------------------------------------------------
    // Breaks the children into lines for the width (negative: the parent's content width);
    // only while the needs-layout bit is set.
    void measure(ElementExtent& out, int width) override;
    void layout(ElementExtent& area) override;
    int availableWidth() const override { return contentWidth(); }
    // The lines of the last layout (an empty set before the first).
    const ParagraphLines& lines() const;
    // The lines the layout under way fills (made when there are none yet): the inline children
    // start lines and place their pieces through it.
    ParagraphLines& buildLines();
    // The room left on the current line, and the width of continuation lines.
    int remainingWidth() const;
    int continuationWidth() const;
    // The composite's size notice does not apply to lines: the paragraph's tree operations
    // lay it out whole instead (ParagraphElement_tree.cpp).
    void childResized(Element* child, int x, int y, int width, int height) override;
    // Quick re-fit after one piece changed its extent; a full layout when the line has no
    // room for it or when forced.
    void childResized(Element* child, int line, int piece, const ExtentRecord& extent, bool forceFull);
    int contentWidth() const { return fixedWidth > 0 ? fixedWidth : lines().contentWidth; }
    int lineCount() const { return lines().count(); }
    ParagraphLine* lineAt(int index) const override;

    // ---- drawing, hit tests, positions -------------------------------------------------------
    void draw(int x, int y, const ElementRect& clip) override;
    int childOffset(const Element* child, ElementPoint& out) const override;
    void positionAtPoint(TextPosition& position, int x, int y) override;
    Element* elementAtPoint(int x, int y, ElementPoint& origin) override;
    void locatePosition(TextPosition& position) override;
    bool movePosition(TextPosition& position, int code, Element* child, int index) override;
    ParagraphLine* lineAtPosition(TextPosition& position) override;
    // The selection's class of the span from the first line's top-left to the last line's
    // bottom-right (the bounds without lines); 0 inside a collapsed section.
    int markFromSelection(Selection& selection) override;
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    // A triple click selects the whole paragraph.
    bool mouseDown(const ElementMouseEvent& event);

    // ---- tree editing (ParagraphElement_tree.cpp) -------------------------------------------
    // Each is recorded for undo through the composite's records and leaves the paragraph laid
    // out again (or needing layout while layout is held).
    bool insertChild(Element* child, Element* reference, int mode) override;
    // Takes the child out and destroys it; an emptied paragraph stays.
    void destroyChild(Element* child) override;
    bool removeChildAt(int index) override;
    bool replaceChild(Element* oldChild, Element* newChild) override;
    // Index 0 (or one outside 1..childCount) changes nothing and answers the paragraph; else a
    // new paragraph after this one (the same named style, or a private copy of an unnamed one)
    // takes children index.. and is answered.
    Element* splitAtIndex(int index) override;
    Element* splitAtChild(Element* child) override;
    // Puts the paragraph into a new execution group standing where it stood (a section's
    // heading leaves a new heading paragraph behind); the group, or null when none can be made.
    Element* wrapInGroup();
    // Makes the execution group of wrapInGroup around its first child; set by the layer that
    // owns execution groups.
    static Element* (*makeExecutionGroup)(Element* first);
    // The style index of a paragraph split off this one: the same for a named style, a new
    // private copy of an unnamed one.
    int styleForSplit();

    // ---- editing commands (ParagraphEditing.h) ----------------------------------------------
    // Enter, Insert Subsection, Insert Section, Set Format, Set Paragraph Style (by the name in
    // the text, else by the payload's index), typing at paragraph level, Delete (across the
    // edge of the child that passed it on, or of a wholly marked paragraph), Delete Paragraph;
    // false for every other action.
    bool command(const EditCommand& command) override;

    // ---- records and exports (ParagraphElement_records.cpp) ---------------------------------
    // The "PARA" record: style, prompt, output flag and bookmark after the head; in a walk of
    // marked elements only a wholly marked paragraph writes its head and tail.
    void writeElement(WalkControl& control);
    // Pass 1 sets the line prefix from the first child (output: none); pass 2 ends the line.
    void exportText(WalkControl& control);
    // Paragraph, bookmark anchor and prompt ("<tt>") around the children.
    void exportHtmlElement(WalkControl& control);
    // A block (the style's environment), then a heading macro, the result macro and an
    // output, input or justification environment; pass 2 closes the block.  A paragraph of a
    // group between its input and its plot first writes \kelvokeep (no page break before it).
    void exportLatexElement(WalkControl& control);

    // ---- walks -------------------------------------------------------------------------------
    // The bookmark index; a paragraph-style change (kind 2) naming this paragraph's style
    // takes the new index; the paragraph style and the styles it is based on are marked as
    // used; a user style index renumbered while its worksheet was read takes its new index (an
    // index the load-time map does not cover stays); printing cuts the lines into pages.
    void handleTask(WalkTask task, WalkControl& control) override;
    // The style boxes show the paragraph's style; the paragraph context bar is selected.
    void caretArrived() override;
    int fixedWidth = 0;

    std::int16_t styleIndex = 0;

private:
    unsigned char outputFlag_ = 0;   // beside styleIndex, in the room the integers leave

public:
    ParagraphBookmark bookmark;

private:
    int lineIndexOfChild(int index) const;
    // Cuts the lines into pages: a style that starts a new page opens one; a line that does
    // not fit on the current page goes whole onto a new one.  Nothing in a collapsed section.
    void paginate(WalkControl& control);

    // Made by the first layout.
    std::unique_ptr<ParagraphLines> layout_;
    // The prompt "> " of nearly every input is one shared text, not a block per paragraph.
    struct PromptFree {
        static const char kShared[];
        void operator()(const char* text) const {
            if (text != kShared) delete[] text;
        }
    };
    using PromptText = std::unique_ptr<const char[], PromptFree>;
    // The shared text for "> ", else a copy; none for null.
    static PromptText promptCopy(const char* text);
    PromptText prompt_;
};

// The tag table's readers of "PARA" and of the oldest format's regions "INP_R", "COM_R" and
// "OUT_R" (ParagraphElement_records.cpp).  Each answers true; a record that cannot be rebuilt
// delivers no element.  The region readers hand what they built to the tag table's old-region
// operations.
class KWorksheetReader;
bool readParagraph(KWorksheetReader& reader, Element*& out, Element* parent);
bool readInputRegion(KWorksheetReader& reader, Element*& out, Element* parent);
bool readCommentRegion(KWorksheetReader& reader, Element*& out, Element* parent);
bool readOutputRegion(KWorksheetReader& reader, Element*& out, Element* parent);
// Registers the readers of "PARA", "KLVTEXT", "INP_R", "COM_R" and "OUT_R" with the tag table.
void registerParagraphReaders();

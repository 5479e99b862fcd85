#pragma once
// TextElement (kind 5, record "TEXT"): a run of characters in one character style inside a
// paragraph.  The paragraph lays its runs out into lines; a run breaks itself into pieces, one
// per line it touches, draws and highlights them, hit-tests points, writes its record and
// exports itself as plain text, LaTeX and HTML.  Caret moves, marking, splitting and deleting
// through positions and ranges are in TextElement_edit.cpp; the editing commands (typing,
// deleting at the caret, style changes, conversions, joining runs) are a TextRunEditing
// (TextRunEditing.h) working on the run through editRun and layoutPieces.
//
// Fields, in order:
//   text        the characters (bytes of the code page; a character is one or two bytes in
//               the Japanese mode).  Every stored offset is moved to a character boundary
//               before use.
//   charStyle   16-bit index of the character style in the document's style set; -1 none
//               (the paragraph's own character part).
//   pieces      the run's parts on the paragraph's lines (TextPieces.h), rebuilt at every
//               layout.
//   marks       the marked bytes under selection mark 2 (TextMarks.h).
//
// Invariants:
//   1. 0 <= marks start <= marks end <= text length after every operation of the run; a
//      change of the text (an undo, an edit through another position) clamps them
//      (TextMarks::clamp), so drawing the highlight, counting and writing the marked part never
//      read past the text.
//   2. pieces are valid from a layout of the paragraph to the next change of the run; every
//      change ends in an in-place re-fit or a layout.
//   3. Every change of the text, the style or the mark made by an editing operation is
//      recorded for undo as a pair of modify records (the run before, the run after).
//
// Owned by its paragraph; owns its text and pieces.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "document/elements/text/StyledInlineElement.h"
#include "document/elements/text/TextMarks.h"
#include "document/elements/text/TextPieces.h"
#include "util/KString.h"

class CharStyle;
class KWorksheetReader;

// The resolved attributes breaking and editing read.
struct TextStyleFacts {
    bool readOnly = false;
    int lineBreak = 1;        // 1 at spaces, 2 anywhere, 3 only at newlines
    bool doubleByte = false;  // the style's font is double-byte and the Japanese mode is on
};

// The run's fields as a recorded change sees them (TextElement::editRun).
struct TextRunState {
    KString& text;
    std::int16_t& charStyle;
    TextMarks& marks;
};

class TextElement : public StyledInlineElement, public ElementContextMenu {
public:
    // The first `length` bytes of text (0: up to its terminator; null: empty).
    TextElement(int charStyle, const char* text, int length = 0);
    // The same style and characters; no pieces, no mark.
    TextElement(const TextElement& other);

    // ---- kind and queries ------------------------------------------------------------------
    Element* cloneElement() const override { return new TextElement(*this); }
    int elementKind() const override { return KIND_TEXT; }
    ElementTraits traits() const override { return {.flowsInline = true, .text = true}; }
    bool isEmpty() const override { return text_.length() == 0; }
    bool acceptsInnerCaret() const override { return true; }
    ElementContextMenu* contextMenu() override { return this; }
    int menuResource() const override { return itemOf(CommandId::FormatMenu); }   // the Format menu

    const char* text() const { return text_.text(); }
    int textLength() const { return text_.length(); }
    int styleIndex() const { return charStyle_; }
    // Sets the style index as a reader or an import finds it (no undo record, no layout); an
    // index that does not fit 16 bits becomes -1 (the paragraph's).
    void setStyleIndex(int index) { charStyle_ = std::int16_t(index >= -1 && index < 32768 ? index : -1); }
    // The marked bytes under mark 2.
    TextMarks& marks() { return marks_; }
    const TextMarks& marks() const { return marks_; }
    const std::vector<TextPiece>& pieces() const { return pieces_.list(); }
    // The pieces for the in-place edits that keep them in step with the text.
    TextPieces& layoutPieces() { return pieces_; }

    // The resolved character style (with the paragraph's style; null without a document).
    const CharStyle* characterStyle();
    TextStyleFacts styleFacts();

    // ---- records and export ----------------------------------------------------------------
    void writeElement(WalkControl& control);
    void exportText(WalkControl& control);
    void exportLatexElement(WalkControl& control);
    void exportHtmlElement(WalkControl& control);

    // ---- walks -----------------------------------------------------------------------------
    // The used character styles, the words, the text search, the character count (the marked
    // bytes in a walk over marked material), a character-style change (kind 1) naming the
    // run's style, and the renumbering of a pasted run's user style.
    void handleTask(WalkTask task, WalkControl& control) override;

    // ---- positions and marks ---------------------------------------------------------------
    bool placePositionAtEdge(ElementPosition& position, bool atStart) override;
    bool isPositionSelected(const ElementPosition& position) const override;
    void helpWordAt(KString& word, int offset) const override;
    void selectionMarkChanged(int newMark) override;
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    bool mouseMove(const ElementMouseEvent& event);

    // ---- layout and drawing (TextElement_layout.cpp) -----------------------------------------
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;
    void placeInLine(int childIndex, const ExtentRecord& extent) override;
    void flowIntoLines(int childIndex) override;
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    void hitTest(TextPosition& position, int localX, int localY, int part) override;
    void locatePosition(TextPosition& position) override;
    ParagraphLine* lineAtPosition(TextPosition& position) override;
    // Selects the run's style on the view.
    void selectOwnStyle(DocumentView& view);

    // ---- editing (TextElement_edit.cpp) ------------------------------------------------------
    bool movePosition(TextPosition& position, int code, Element* child, int index) override;
    // A double click marks the word at the caret (handled); a triple click clears the run's
    // mark and is left to the paragraph.
    bool mouseDown(const ElementMouseEvent& event);
    // Selects bytes start..end-1 (moved onto character boundaries) with the window's caret
    // and selection; an empty range only puts the caret at start.
    void selectRange(int start, int end);
    int markFromSelection(Selection& selection) override;
    // With markedOnly, a partly marked run gives a range over its marked bytes.
    void createCaretRange(CaretHandle& handle, bool markedOnly, bool byPath) override;
    // Enter (a read-only run beeps and takes it), Set Format, typing, Delete, Split (the
    // paragraph), Convert (to the kind of the menu command), Set Character Style (the payload's
    // index); TextRunEditing.h.
    bool command(const EditCommand& command) override;
    // The element starting the second half: this run (offset 0 or read-only), the next child
    // (at the end), or a new run of the bytes from the offset.
    Element* splitAt(ElementPosition& position) override;
    // The text positions hand byte offsets (TextCaret.h), already clamped to the text; the
    // whole run's removal is theirs.  Deleting the range's bytes or the character at the
    // position is virtual so that a test run can see the offsets it is handed.
    Element* splitAtCaret(const SingleCaret& caret) override;
    virtual void deleteRange(CaretRange& range);
    virtual void deleteAtPosition(SingleCaret& position);
    // Whether the text from the range's end fits in maxWidth pixels, with the fitting part as
    // a new range in the handle.
    bool fitsWithin(int maxWidth, const CaretRange* range, CaretHandle& rangeHandle);
    // The extent of the range's bytes (the whole text without a range) in the run's style.
    ElementExtent rangeExtent(const CaretRange* range, DocumentView* view) const;

    // ---- changes (each recorded for undo) --------------------------------------------------
    // Inserts text at the offset, then lays the paragraph out (virtual like the deletions).
    virtual void insertTextAt(const char* text, int offset);
    // Runs `change` on the run's fields between the two halves of a modify record pair (when
    // recording), then clamps the marks.
    void editRun(const std::function<void(TextRunState&)>& change);
    // The offset moved onto a character boundary within 0..length.
    int aligned(int offset, bool toStart) const;

protected:
    const char* layoutText(int& length, int& charStyle) const override {
        length = text_.length();
        charStyle = charStyle_;
        return text_.text();
    }
    bool characterCaret() const override { return true; }

    KString text_;
    TextPieces pieces_;
    TextMarks marks_{*this};
    // Last, so that a derived run's small members fill the room after it.
    std::int16_t charStyle_ = -1;

private:
    // The parts of handleTask with work of some length.
    void findText(WalkControl& control);
    void countCharacters(WalkControl& control);
    void replaceStyleIndex(WalkControl& control);
};

// The bytes a walk covers: the marked part in a walk over marked material only, else the whole
// text.  The marks are kept within the text first.
const char* walkedText(TextElement& run, const WalkControl& control, int& length);
// Writes the run's record: its tag, the `leading` integers, the style, the length and the
// quoted bytes of the walk.
void writeTextRecord(TextElement& run, WalkControl& control, std::initializer_list<int> leading);
// The "TEXT" record's reader (the tag table calls it inside a guard).
bool readTextRecord(KWorksheetReader& reader, Element*& out, Element* parent);
// Skips the value that files of format 2.0 may keep after a run's text (a 2 and two integers,
// or one other integer).
void skipFormat20Trailer(KWorksheetReader& reader);
// Registers the "TEXT" reader with the tag table and the undo history's text hook.
void registerTextReaders();

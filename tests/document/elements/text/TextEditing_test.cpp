// Editing text runs and paragraphs through the caret: moves, marking, typing, deleting,
// splitting, style commands, read-only styles, and undo and redo of random edit sequences.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/TextCaret.h"
#include "document/elements/text/TextRunEditing.h"
#include "document/tree/ElementMarks.h"
#include "platform/os/sysprobe.h"
#include "tests/document/elements/common/text_fixture.h"

namespace {

using namespace textfixture;

std::string textsOf(Element* p) {
    // Children without text add nothing but their separator. A paragraph without children and one
    // with a single empty run both give "", so tests that need the difference also look at
    // childCount or firstChild.
    std::string out;
    for (int i = 0; i < p->childCount(); ++i) {
        if (i) out += '|';
        if (auto* t = dynamic_cast<TextElement*>(p->childAt(i))) out += t->text();
    }
    return out;
}

// A paragraph that notes the commands that reach it.
class NotingParagraph : public ParagraphElement {
public:
    explicit NotingParagraph(int style) : ParagraphElement(style, nullptr) {}
    bool command(const EditCommand& command) override {
        // The payload is null for any command that does not come from a delete at a run's edge;
        // such commands are noted with a null child and backward false.
        const DeleteAtEdge* edge = command.get<DeleteAtEdge>();
        noted.push_back({command.action, edge ? edge->child : nullptr, edge && edge->backward});
        // After noting, the real paragraph still handles the command, so the test sees normal
        // behaviour.
        return ParagraphElement::command(command);
    }
    struct Noted {
        EditAction action;
        // Only compared, never followed, because the command may have destroyed the child by the
        // time the test looks.
        Element* child;
        bool backward;
    };
    std::vector<Noted> noted;
};

class TextEditing : public TextFixture {
protected:
    bool run(EditAction action, const char* text = nullptr, EditPayload payload = {}) {
        // Goes through the caret and not straight to an element, so it is handled from the place
        // where the caret stands, as with a key press. A null text becomes an empty one.
        return caret().dispatchCommand(EditCommand(action, text ? text : "", payload));
    }
    // Backspace or Delete at the caret.
    bool runDelete(bool backward) {
        DeleteRequest request;
        request.backward = backward;
        return caret().dispatchCommand(EditCommand::deleting(request));
    }
    void at(Element* e, int offset) { caret().setPosition(e, offset); }
    int beeps() const { return view->window()->beeps; }
};

// ---- deleting --------------------------------------------------------------------------------------

TEST_F(TextEditing, EdgeDeletesReachTheParagraphWithTheRunAndLeaveItAlone) {
    struct Row {
        const char* name;
        const char* key;   // "x" Backspace, "" Delete
        int offset;
    } rows[] = {{"Backspace at the start", "x", 0}, {"Delete at the end", "", 5}};
    for (const Row& r : rows) {
        auto* p = new NotingParagraph(plainStyle);
        auto* t = new TextElement(-1, "hello");
        p->insertChild(t, nullptr, kInsertAfter);
        root->insertChild(p, nullptr, kInsertAfter);
        layoutAt(300);
        at(t, r.offset);
        runDelete(*r.key != 0);
        ASSERT_FALSE(p->noted.empty()) << r.name;
        // The first command noted counts: the run could not delete anything at its edge, so the
        // paragraph was asked, with the run named as the child and the direction kept.
        EXPECT_EQ(p->noted[0].action, EditAction::Delete) << r.name;
        EXPECT_EQ(p->noted[0].backward, *r.key != 0) << r.name;
        EXPECT_EQ(p->noted[0].child, t) << r.name;
        // The paragraph is alone under the root, so there is no neighbour to join and the text has
        // to stay whole.
        EXPECT_STREQ(t->text(), "hello") << r.name;
        root->destroyChild(p);
    }
}

TEST_F(TextEditing, OneCharacterRunThatIsNotAloneIsRemoved) {
    struct Row {
        const char* name;
        const char* key;
        // Backspace needs the caret behind the "x" and Delete in front of it; either way the run's
        // only character goes.
        int offset;
    } rows[] = {{"Backspace", "x", 1}, {"Delete", "", 0}};
    for (const Row& r : rows) {
        auto* x = new TextElement(-1, "x");
        ParagraphElement* p = paragraph({new TextElement(-1, "ab"), x, new TextElement(-1, "cd")});
        layoutAt(300);
        at(x, r.offset);
        EXPECT_TRUE(runDelete(*r.key != 0)) << r.name;
        // The emptied run is gone, or the text would read "ab||cd". Its neighbours stay two
        // separate runs and are not merged.
        EXPECT_EQ(textsOf(p), "ab|cd") << r.name;
        root->destroyChild(p);
    }
}

TEST_F(TextEditing, TypingAndDeletingInsideARun) {
    auto* t = new TextElement(-1, "held");
    ParagraphElement* p = paragraph({t});
    layoutAt(300);
    at(t, 2);
    // Typed at offset 2 of "held", "XY" gives "heXYld" and moves the caret by two bytes to 4. "Z"
    // then goes in at 4, and Backspace takes the same "Z" out again.
    EXPECT_TRUE(run(EditAction::TypeText, "XY"));
    EXPECT_STREQ(t->text(), "heXYld");
    EXPECT_EQ(caret().offset(), 4);
    EXPECT_TRUE(run(EditAction::TypeChar, "Z"));
    EXPECT_STREQ(t->text(), "heXYZld");
    EXPECT_TRUE(runDelete(true));   // Backspace
    EXPECT_STREQ(t->text(), "heXYld");
    EXPECT_EQ(caret().offset(), 4);
    // Delete takes the "l" behind the caret, leaving five bytes; the width of 50 below is 10 for
    // each.
    EXPECT_TRUE(runDelete(false));    // Delete
    EXPECT_STREQ(t->text(), "heXYd");
    // The re-fitted piece is as wide as a full layout makes it.
    EXPECT_EQ(p->lineAt(0)->pieces[0].extent.width, 50);
    // Forces a full layout in place of the quick re-fit after typing, so that the two results can
    // be compared.
    markNeedsLayout(*p);
    layoutAt(300);
    EXPECT_EQ(p->lineAt(0)->pieces[0].extent.width, 50);
}

TEST_F(TextEditing, WhollyMarkedOnlyChildIsEmptiedNotRemoved) {
    auto* t = new TextElement(-1, "gone");
    ParagraphElement* p = paragraph({t});
    layoutAt(300);
    at(t, 0);
    t->marks().set(0, 4);
    // The mark values are 0 for unmarked, 1 for wholly marked and 2 for partly marked. Bytes 0 to
    // 4 are all of "gone", so the run itself becomes 1.
    ASSERT_EQ(t->mark, 1);
    EXPECT_TRUE(runDelete(false));
    EXPECT_EQ(p->childCount(), 1);
    // The same run stays with an empty text, whereas a one-character run that has neighbours is
    // removed. The paragraph thus keeps a run for the caret to stand in.
    EXPECT_EQ(p->firstChild(), t);
    EXPECT_STREQ(t->text(), "");
    EXPECT_EQ(t->mark, 0);
}

TEST_F(TextEditing, MarksStayWithinAShrunkText) {
    auto* t = new TextElement(-1, "abcdefgh");
    paragraph({t});
    layoutAt(300);
    // The mark covers bytes 2 to 7. Deleting bytes 0 to 6 then leaves two bytes, so both old
    // limits are out of date and have to be brought back inside.
    t->marks().set(2, 7);
    TextCaretRange range(t, false);
    range.start().setOffset(t, 0);
    range.end().setOffset(t, 6);
    t->deleteRange(range);
    EXPECT_STREQ(t->text(), "gh");
    EXPECT_LE(t->marks().end(), t->textLength());
    // Equality is allowed: the mark may shrink to nothing, but start must not pass end, or lengths
    // computed from the two would be negative.
    EXPECT_LE(t->marks().start(), t->marks().end());
    // Drawing, counting and writing the marked part stay inside the text.
    t->selectionMarkChanged(2);
    // Cleared first, because the counts are summed up below.
    CharacterCounts counts{};
    WalkControl control;
    control.characterCounts = &counts;
    // Restricts the count to the marked part, which is what would run past the text if the marks
    // were stale.
    control.flags = WALK_MARKED_ONLY;
    control.storePass(PASS_LEAF);
    t->handleTask(WalkTask::CountCharacters, control);
    int total = 0;
    for (int c : counts) total += c;
    // Only "gh" is left, so more than two characters can only come from reading beyond the end.
    EXPECT_LE(total, 2);
    // A position past the end deletes nothing.
    TextCaret past(t, false);
    // Offset 10 is far behind the two bytes that are left.
    past.setOffset(10);
    t->deleteAtPosition(past);
    EXPECT_STREQ(t->text(), "gh");
}

TEST_F(TextEditing, FitTestAndRangeExtentReadTheTextRange) {
    auto* t = new TextElement(-1, "ab cd ef");
    paragraph({t});
    layoutAt(300);
    struct Row {
        const char* name;
        int maxWidth;
        // The scan starts one byte past the given range's end. After 3 with width 45: from offset
        // 4 four bytes fit, "d ef", and the last blank among them is at 5, so the range is 4 to 6.
        // After 5 with width 15: one byte fits and holds no blank, so 6 to 7.
        int after;   // the range the scan starts after; -1 none
        bool fits;
        int start, end;
    } rows[] = {
        {"from the start up to the last blank", 45, -1, true, 0, 3},
        {"after a range ending in this run", 45, 3, true, 4, 6},
        {"no break position: one character", 15, 5, true, 6, 7},
        {"no room at all", 0, -1, false, 0, 0},
    };
    for (const Row& r : rows) {
        // Stays empty for the rows with -1; its range is then null, which stands for scanning from
        // the start of the run.
        CaretHandle given;
        if (r.after >= 0) {
            t->createCaretRange(given, false, false);
            given.range()->start().setOffset(t, 0);
            given.range()->end().setOffset(t, r.after);
        }
        CaretHandle made = given;
        EXPECT_EQ(t->fitsWithin(r.maxWidth, given.range(), made), r.fits) << r.name;
        // When nothing fits, the made range has no meaning, so it is not looked at.
        if (!r.fits) continue;
        ASSERT_NE(made.range(), nullptr) << r.name;
        EXPECT_EQ(made.range()->startOffset(), r.start) << r.name;
        EXPECT_EQ(made.range()->endOffset(), r.end) << r.name;
        // The made range's extent is its bytes' width in the fixed metrics.
        EXPECT_EQ(t->rangeExtent(made.range(), view.get()).width, (r.end - r.start) * kByteWidth) << r.name;
    }
    // A null range stands for the whole run, here all eight bytes.
    EXPECT_EQ(t->rangeExtent(nullptr, view.get()).width, t->textLength() * kByteWidth);
}

// ---- moves and marking -----------------------------------------------------------------------------

TEST_F(TextEditing, MarkedOnlyRangesCoverTheMarkedBytes) {
    struct Row {
        const char* name;
        int markFrom, markTo;   // marks().set; -1: no mark at all
        bool hasRange;
        int start, end;
    } rows[] = {
        {"unmarked", -1, -1, false, 0, 0},
        {"partly marked", 2, 5, true, 2, 5},
        {"marked to the end", 3, 8, true, 3, 8},
        {"wholly marked", 0, 8, true, 0, 8},
    };
    for (const Row& r : rows) {
        auto* t = new TextElement(-1, "abcdefgh");
        paragraph({t});
        layoutAt(300);
        // Without this call the run stays unmarked, which is the first row's case.
        if (r.markFrom >= 0) t->marks().set(r.markFrom, r.markTo);
        CaretHandle h;
        // The second argument asks for the marked part only; the other callers pass false to get a
        // range they place themselves.
        t->createCaretRange(h, true, false);
        // Even an unmarked run sets up the holder and only leaves out the range, so a caller has
        // to test range() before using it.
        ASSERT_TRUE(h.hasHolder()) << r.name;
        ASSERT_EQ(h.range() != nullptr, r.hasRange) << r.name;
        if (!r.hasRange) continue;
        EXPECT_EQ(h.range()->startOffset(), r.start) << r.name;
        EXPECT_EQ(h.range()->endOffset(), r.end) << r.name;
        // Deleting the range removes exactly the marked bytes (the whole run when all are).
        std::string expected = std::string("abcdefgh").erase(std::size_t(r.start), std::size_t(r.end - r.start));
        // Taken before the delete, because the run may no longer be in the tree, or may not exist,
        // once its range has been deleted.
        Element* p = t->parent();
        EXPECT_TRUE(h.range()->deleteRange()) << r.name;
        // For the mark 2 to 5 this is "abfgh". For the wholly marked run it is "", which holds
        // whether the run was emptied or removed.
        EXPECT_EQ(textsOf(p), expected) << r.name;
    }
}

TEST_F(TextEditing, MarkedOnlyRangeOfAShrunkRunStaysInsideItsText) {
    auto* t = new TextElement(-1, "abcdefgh");
    paragraph({t});
    layoutAt(300);
    t->marks().set(4, 7);
    TextCaretRange cut(t, false);
    cut.start().setOffset(t, 0);
    cut.end().setOffset(t, 6);
    // The text is now two bytes long while the mark was set at 4 to 7, so the range asked for next
    // must not take over those offsets.
    t->deleteRange(cut);   // "gh" is left; the mark was beyond it in part
    CaretHandle h;
    t->createCaretRange(h, true, false);
    CaretRange* range = h.range();
    ASSERT_NE(range, nullptr);   // still partly marked, at an empty place
    // The stored offsets, not only the clamped answers, lie inside the text.
    EXPECT_LE(range->start().raw(), t->textLength());
    EXPECT_LE(range->end().raw(), t->textLength());
    // The order has to hold for the stored offsets as well, since an end before the start would
    // turn a deletion's length negative.
    EXPECT_LE(range->start().raw(), range->end().raw());
}

TEST_F(TextEditing, WordMovesStepOverLettersAndDigits) {
    auto* t = new TextElement(-1, "ab, c3d  e");
    paragraph({t});
    layoutAt(300);
    struct Row {
        // From the rows, codes 1 and 3 move by a word to the left and right, 0 and 2 by one
        // character, and 18 and 19 go to the end and the start. In "ab, c3d  e" the words begin at
        // 0, 4 and 9: code 3 from 4 passes "c3d" and both blanks to 9, and from 9 it stops at the
        // end, 10.
        int code, from, to;
    } rows[] = {
        {1, 6, 4}, {1, 4, 0}, {1, 9, 4}, {3, 0, 4}, {3, 4, 9}, {3, 9, 10},
        {0, 3, 2}, {2, 3, 4}, {18, 3, 10}, {19, 3, 0},
    };
    for (const Row& r : rows) {
        TextPosition position(t, r.from);
        EXPECT_TRUE(t->movePosition(position, r.code, nullptr, -1)) << r.code << " from " << r.from;
        EXPECT_EQ(position.offset(), r.to) << r.code << " from " << r.from;
    }
}

TEST_F(TextEditing, WordMovesGoOneCharacterWithADoubleByteStyle) {
    // A process-wide switch, which is why the test sets it back at its end; otherwise later tests
    // would run with it.
    sys_set_japanese(true);
    int style = charStyle([](CharStyle& s) {
        s.setFontName("MS Mincho");
        s.doubleByteFont = true;
    });
    // Two characters of two bytes each, then "ab". The literal is in two parts because "a" and "b"
    // are hex digits and would otherwise be read as part of the last escape.
    auto* t = new TextElement(style, "\x88\x9f\x88\xa0" "ab");
    paragraph({t});
    layoutAt(300);
    TextPosition position(t, 0);
    t->movePosition(position, 3, nullptr, -1);
    // The word move advances by one character of two bytes, 0 to 2 to 4, and does not run on to
    // the next word. It must not stop at 1 or 3, inside a character.
    EXPECT_EQ(position.offset(), 2);
    t->movePosition(position, 3, nullptr, -1);
    EXPECT_EQ(position.offset(), 4);
    t->movePosition(position, 1, nullptr, -1);
    EXPECT_EQ(position.offset(), 2);
    sys_reset_japanese();
}

TEST_F(TextEditing, DoubleClickMarksTheWordTripleClickIsLeftToTheParagraph) {
    auto* t = new TextElement(-1, "one two3 four");
    paragraph({t});
    layoutAt(300);
    // Offset 6 is within "two3", which covers bytes 4 to 8; the digit belongs to the word. The
    // third number given to mouseDown is the click count.
    at(t, 6);
    EXPECT_TRUE(t->mouseDown({0, 0, 2, 1}));
    EXPECT_EQ(t->mark, 2);
    EXPECT_EQ(t->marks().start(), 4);
    EXPECT_EQ(t->marks().end(), 8);
    // False tells the caller that the click was not used up here. The word marked by the double
    // click is unmarked first, so the paragraph starts from a clean state.
    EXPECT_FALSE(t->mouseDown({0, 0, 3, 1}));
    EXPECT_EQ(t->mark, 0);
    EXPECT_FALSE(t->mouseDown({0, 0, 1, 1}));
}

// ---- style commands and read-only styles ---------------------------------------------------------

// The style box of the context bar names a character style: the marked text takes that style;
// a name the style set does not hold changes nothing.
TEST_F(TextEditing, CharacterStyleFromTheStyleBoxIsFoundByName) {
    const int named = charStyle([](CharStyle& s) {
        s.setName("Emphasis");
        s.italic = 1;
    });
    struct Row {
        const char* name;
        const char* style;
        // Bytes 0 to 5 are marked. To style only these the run has to be divided into "hello" and
        // " world"; with an unknown name not even the division may happen.
        const char* texts;
        bool styled;
    } rows[] = {
        {"a style of the set", "Emphasis", "hello| world", true},
        {"an unknown name", "No Such Style", "hello world", false},
    };
    for (const Row& r : rows) {
        auto* t = new TextElement(-1, "hello world");
        ParagraphElement* p = paragraph({t});
        layoutAt(300);
        at(t, 0);
        t->marks().set(0, 5);
        // The mark was set on the run directly, so the containers above it are told by hand that
        // something inside them is partly marked, the state in which they would be after a real
        // selection.
        setAncestorsMark(*p, 2);
        run(EditAction::SetCharacterStyle, r.style);
        EXPECT_EQ(textsOf(p), r.texts) << r.name;
        auto* first = static_cast<TextElement*>(p->childAt(0));
        // Compares two truth values, so one line covers both rows: the named style must be there
        // in the first and must not be in the second.
        EXPECT_EQ(first->styleIndex() == named, r.styled) << r.name;
        root->destroyChild(p);
    }
}

TEST_F(TextEditing, BoldOnAPartlyMarkedRunIsolatesTheMarkWithItsOwnStyle) {
    int style = charStyle([](CharStyle& s) { s.italic = 1; });
    auto* t = new TextElement(style, "hello world!");
    ParagraphElement* p = paragraph({t});
    layoutAt(300);
    at(t, 6);
    // Bytes 6 to 11 are "world". The run is cut twice, and the first part stays in the old object
    // t.
    t->marks().set(6, 11);
    setAncestorsMark(*p, 2);
    FormatCommand bold{CommandId::Bold};
    // The payload is the address of a local object. That is enough because the command is carried
    // out before run returns.
    EXPECT_TRUE(run(EditAction::SetFormat, nullptr, &bold));
    ASSERT_EQ(textsOf(p), "hello |world|!");
    auto* part = static_cast<TextElement*>(p->childAt(1));
    auto* rest = static_cast<TextElement*>(p->childAt(2));
    // Partly marked before, wholly marked now: the mark follows the text into its own run, and a
    // second command would hit the same word.
    EXPECT_EQ(part->mark, 1);
    // The old style is still used by the runs on either side, so bold must go into a style of its
    // own and not into the shared one.
    EXPECT_NE(part->styleIndex(), style);
    EXPECT_EQ(t->styleIndex(), style);
    EXPECT_EQ(rest->styleIndex(), style);
    EXPECT_EQ(part->characterStyle()->bold, 1);
    // The new style starts from the old one, so italic is kept and only bold is added.
    EXPECT_EQ(part->characterStyle()->italic, 1);
    EXPECT_NE(t->characterStyle()->bold, 1);
}

TEST_F(TextEditing, ParagraphRefusesCharacterFormatsWhenPartlyMarked) {
    auto* p = new NotingParagraph(plainStyle);
    p->insertChild(new TextElement(-1, "abc"), nullptr, kInsertAfter);
    root->insertChild(p, nullptr, kInsertAfter);
    layoutAt(300);
    // Set by hand, without marking any run, to put the paragraph itself into the partly marked
    // state.
    p->mark = 2;
    for (CommandId id : {CommandId::Bold, CommandId::Italic, CommandId::Underline, CommandId::FontName,
                   CommandId::FontSize}) {
        FormatCommand format{id, "Arial", 20};
        // By refusing, the paragraph leaves character formats to be applied to the marked runs and
        // does not spread them over all its text.
        EXPECT_FALSE(p->command(EditCommand(EditAction::SetFormat, {}, &format))) << int(id);
    }
    FormatCommand centre{CommandId::Center};
    // Centring concerns the paragraph as a whole, so it is accepted in the same state; 3 is the
    // value for centred.
    EXPECT_TRUE(p->command(EditCommand(EditAction::SetFormat, {}, &centre)));
    EXPECT_EQ(p->paraStyle()->justification, 3);
}

TEST_F(TextEditing, ReadOnlyStyleBeepsAndChangesNothing) {
    int style = charStyle([](CharStyle& s) { s.readOnly = 1; });
    auto* t = new TextElement(style, "fixed");
    // The run in front makes the read-only run one of two, so a deletion would be free to remove
    // it if the style did not forbid that.
    ParagraphElement* p = paragraph({new TextElement(-1, "a"), t});
    layoutAt(300);
    std::string before = written();
    struct Row {
        const char* name;
        EditAction action;
        // The text has a second use for the Delete rows, where it only chooses the direction.
        const char* text;   // Delete: "x" Backspace, "" Delete
    } rows[] = {{"read-only test", EditAction::Enter, ""}, {"typing", EditAction::TypeText, "x"},
                {"one character", EditAction::TypeChar, "x"}, {"Backspace", EditAction::Delete, "x"},
                {"Delete", EditAction::Delete, ""}};
    for (const Row& r : rows) {
        at(t, 2);
        int beepsBefore = beeps();
        DeleteRequest request;
        request.backward = *r.text != 0;
        const EditCommand command =
            r.action == EditAction::Delete ? EditCommand::deleting(request) : EditCommand(r.action, r.text);
        // True although nothing changes: the run has dealt with the command by refusing it, so it
        // is not offered to anyone else, who might edit after all.
        EXPECT_TRUE(t->command(command)) << r.name;
        // Exactly one beep for each command; the counter runs on through the rows, so the value
        // before is taken each time.
        EXPECT_EQ(beeps(), beepsBefore + 1) << r.name;
        EXPECT_EQ(written(), before) << r.name;
    }
    TextPosition position(t, 2);
    // Splitting directly, without a command, is refused as well. The run itself comes back, in the
    // same way as a refused paragraph split returns the paragraph.
    EXPECT_EQ(t->splitAt(position), t);
    EXPECT_EQ(p->childCount(), 2);
}

// ---- Enter and paragraph commands ------------------------------------------------------------------

TEST_F(TextEditing, EnterInARunSplitsTheParagraphAtTheCaret) {
    auto* t = new TextElement(-1, "abcdef");
    ParagraphElement* p = paragraph({t, new TextElement(-1, "gh")});
    layoutAt(300);
    at(t, 2);
    // The caret is at 2 in "abcdef". The run is divided first, then the paragraph between the
    // parts, and the run "gh" moves along with "cdef".
    EXPECT_TRUE(run(EditAction::Enter));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(textsOf(p), "ab");
    EXPECT_EQ(textsOf(root->childAt(1)), "cdef|gh");
    // The caret follows the text to the start of the new paragraph, so typing goes on in front of
    // "cdef".
    EXPECT_EQ(caret().heldElement(), root->childAt(1)->firstChild());
    EXPECT_EQ(caret().offset(), 0);
}

TEST_F(TextEditing, EnterAtTheStartInsertsAnEmptyParagraphAboveWithTheCaret) {
    auto* t = new TextElement(-1, "text");
    ParagraphElement* p = paragraph({t});
    layoutAt(300);
    at(t, 0);
    EXPECT_TRUE(run(EditAction::Enter));
    ASSERT_EQ(root->childCount(), 2);
    // The old paragraph object keeps its text and moves down one place; the new, empty one goes in
    // above it instead of the text being moved.
    EXPECT_EQ(root->childAt(1), p);
    EXPECT_EQ(textsOf(p), "text");
    auto* above = static_cast<ParagraphElement*>(root->childAt(0));
    EXPECT_EQ(above->styleIndex, p->styleIndex);
    EXPECT_EQ(textsOf(above), "");
    EXPECT_EQ(caret().heldElement(), above->firstChild());
}

TEST_F(TextEditing, ParagraphStyleIsSetByNameOrByIndex) {
    const int normal = doc->styleSet()->findParaStyle("Normal");
    const int heading = doc->styleSet()->findParaStyle("Heading 1");
    // A style that is not found gives a negative index. Without this check the tests below could
    // pass by comparing two failures.
    ASSERT_GE(normal, 0);
    ASSERT_GE(heading, 0);
    ParagraphElement* p = paragraph({new TextElement(-1, "Title")}, normal);
    layoutAt(300);
    // A name wins over the index.
    EXPECT_TRUE(p->command(EditCommand(EditAction::SetParagraphStyle, "Heading 1", StyleChoice{normal})));
    EXPECT_EQ(p->styleIndex, heading);
    // An unknown name refuses the command and leaves the style alone.
    EXPECT_FALSE(p->command(EditCommand(EditAction::SetParagraphStyle, "No Such Style")));
    EXPECT_EQ(p->styleIndex, heading);
    // With an empty name the index in the payload decides.
    EXPECT_TRUE(p->command(EditCommand(EditAction::SetParagraphStyle, {}, StyleChoice{normal})));
    EXPECT_EQ(p->styleIndex, normal);
}

TEST_F(TextEditing, EnterAtTheEndStartsAParagraphOfTheNextStyle) {
    // Static, so that the lambda below can read it without a capture.
    static int next;
    // Made first, because the other style has to store this one's index.
    next = paraStyle([](ParaStyle&) {});
    int style = paraStyle([](ParaStyle& s) { s.nextStyle = std::int16_t(next); });
    auto* t = new TextElement(-1, "Title");
    ParagraphElement* p = paragraph({t}, style);
    layoutAt(300);
    at(t, 5);
    // At the end of the text Enter uses the style's nextStyle, as after a heading, whereas an
    // Enter at the start gives the new paragraph the same style.
    EXPECT_TRUE(run(EditAction::Enter));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(textsOf(p), "Title");
    auto* below = static_cast<ParagraphElement*>(root->childAt(1));
    EXPECT_EQ(below->styleIndex, next);
    EXPECT_EQ(caret().heldElement(), below->firstChild());
}

TEST_F(TextEditing, BackspaceAtAParagraphStartJoinsItToThePreviousParagraph) {
    ParagraphElement* first = paragraph({new TextElement(-1, "one"), new TextElement(-1, "two")});
    auto* t = new TextElement(-1, "three");
    paragraph({t});
    layoutAt(300);
    at(t, 0);
    EXPECT_TRUE(runDelete(true));
    ASSERT_EQ(root->childCount(), 1);
    // The first paragraph stays (with its prompt and style) and takes the second's contents.
    EXPECT_EQ(root->firstChild(), first);
    // The runs are moved over side by side and not merged into one text.
    EXPECT_EQ(textsOf(first), "one|two|three");
}

TEST_F(TextEditing, DeleteAtAParagraphEndJoinsTheNextParagraph) {
    auto* t = new TextElement(-1, "one");
    ParagraphElement* first = paragraph({t});
    paragraph({new TextElement(-1, "two")});
    layoutAt(300);
    at(t, 3);
    EXPECT_TRUE(runDelete(false));
    // Delete at the end and Backspace at the start of the next paragraph give the same result: the
    // earlier paragraph stays and takes the runs of the later one.
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(textsOf(first), "one|two");
}

TEST_F(TextEditing, TypingAtParagraphLevelMakesARunInFrontOfTheChildAtTheCaret) {
    auto* t = new TextElement(-1, "after");
    ParagraphElement* p = paragraph({t});
    layoutAt(300);
    // The caret is held by the paragraph and not by a run, so the offset counts children: 0 is in
    // front of the first child.
    at(p, 0);
    EXPECT_TRUE(run(EditAction::TypeText, "new"));
    EXPECT_EQ(textsOf(p), "new|after");
    EXPECT_EQ(caret().heldElement(), p->firstChild());
    // The caret moves into the new run, behind its three bytes, so that the next key goes on in
    // the same run.
    EXPECT_EQ(caret().offset(), 3);
}

TEST_F(TextEditing, DeleteParagraphRemovesIt) {
    ParagraphElement* p = paragraph({new TextElement(-1, "x")});
    paragraph({new TextElement(-1, "y")});
    layoutAt(300);
    // The caret is on a run, yet the whole paragraph is removed: the command concerns the
    // paragraph around the caret.
    at(p->firstChild(), 0);
    EXPECT_TRUE(run(EditAction::DeleteParagraph));
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(textsOf(root->firstChild()), "y");
}

// ---- undo ------------------------------------------------------------------------------------------

TEST_F(TextEditing, ConsecutiveTypingInOneRunIsOneUndoStep) {
    auto* t = new TextElement(-1, "ab");
    paragraph({t});
    layoutAt(300);
    std::string before = written();
    at(t, 2);
    // The last argument lets a group join the one before it. Each key opens a group of its own,
    // and the three end up as a single step.
    for (const char* key : {"c", "d", "e"}) inGroup("Typing", [&] { run(EditAction::TypeChar, key); }, true);
    EXPECT_EQ(doc->undoHistory()->groupCount(), 1);
    doc->undoHistory()->undo(nullptr);
    // One undo takes back all three characters, not just the "e".
    EXPECT_EQ(written(), before);
}

TEST_F(TextEditing, TypingInAnotherRunStartsANewUndoStep) {
    auto* first = new TextElement(-1, "ab");
    // Both runs hold the same text and are edited at the same offset, so only the run itself can
    // tell the history that a new step begins.
    auto* second = new TextElement(-1, "ab");
    paragraph({first});
    paragraph({second});
    layoutAt(300);
    at(first, 2);
    inGroup("Typing", [&] { run(EditAction::TypeChar, "c"); }, true);
    std::string afterFirst = written();
    at(second, 2);
    inGroup("Typing", [&] { run(EditAction::TypeChar, "c"); }, true);
    EXPECT_EQ(doc->undoHistory()->groupCount(), 2);
    doc->undoHistory()->undo(nullptr);
    // Only the second "c" is taken back; the first paragraph keeps its own.
    EXPECT_EQ(written(), afterFirst);
}

TEST_F(TextEditing, RandomEditsUndoAndRedoToTheSameBytes) {
    static int italic;
    italic = charStyle([](CharStyle& s) { s.italic = 1; });
    // Fixed seeds make every sequence repeatable, and the seed in the failure message says which
    // one to run again.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        while (root->childCount() > 0) root->destroyChild(root->firstChild());
        // Clearing the old tree may itself have been recorded, so the history is emptied before
        // the starting state is built.
        doc->undoHistory()->clear();
        paragraph({new TextElement(-1, "alpha beta"), new TextElement(italic, "gamma")});
        paragraph({new TextElement(-1, "delta")});
        // A narrow width: at 10 units a byte, a line takes 12 bytes, so the first paragraph with
        // its 15 bytes wraps and the edits also meet broken lines.
        layoutAt(120);
        std::mt19937 rng(seed);
        // Gives 0 to n - 1. n must not be 0, since that would be a division by zero; hence the
        // check for an empty list of runs below.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        // The first entry is the state to which undoing everything has to return.
        std::vector<std::string> states{written()};
        for (int step = 0; step < 12; ++step) {
            // A caret on a random run at a random offset.
            std::vector<TextElement*> runs;
            for (int i = 0; i < root->childCount(); ++i)
                for (int k = 0; k < root->childAt(i)->childCount(); ++k)
                    if (auto* r = dynamic_cast<TextElement*>(root->childAt(i)->childAt(k))) runs.push_back(r);
            if (runs.empty()) break;
            TextElement* r = runs[std::size_t(pick(int(runs.size())))];
            // One more than the length, so that the position behind the last character can come up
            // too.
            const int offset = pick(r->textLength() + 1);
            at(r, offset);
            FormatCommand bold{CommandId::Bold};
            // The caret positions of the run edit it as deleting, splitting and undo groups do.
            CaretHandle position;
            r->createCaretPosition(position, false);
            position.single()->setOffset(offset);
            // Ten values for nine numbered cases; 9 falls to the default branch, the range
            // deletion. It is drawn before the group is opened.
            int action = pick(10);
            inGroup("edit", [&] {
                switch (action) {
                case 0: run(EditAction::TypeText, "xy"); break;
                case 1: runDelete(true); break;
                case 2: runDelete(false); break;
                case 3: run(EditAction::Enter); break;
                case 4:
                    // Marks the first half, and at least one byte, so that bold also gets a mark
                    // on a run of one character, where half the length would be 0.
                    r->marks().set(0, std::max(1, r->textLength() / 2));
                    run(EditAction::SetFormat, nullptr, &bold);
                    break;
                case 5: TextRunEditing::mergeWithNeighbours(*r); break;
                case 6: run(EditAction::SetCharacterStyle, nullptr, StyleChoice{italic}); break;
                case 7: position.single()->split(); break;
                case 8: position.single()->insertText("zq"); break;
                default: {
                    CaretHandle range;
                    r->createCaretRange(range, false, false);
                    range.range()->start().setOffset(r, offset);
                    // Adds 0 to 3 bytes, so the range may be empty or ask for an end behind the
                    // text; both must be undoable.
                    range.range()->end().setOffset(r, offset + pick(4));
                    range.range()->deleteRange();
                    break;
                }
                }
            });
            // Edits such as bold leave marks behind. They are cleared so that the next step works
            // at its random caret and not on an old mark.
            for (int i = 0; i < root->childCount(); ++i) markSubtree(*root->childAt(i), 0);
            states.push_back(written());
        }
        std::string after = states.back();
        while (doc->undoHistory()->canUndo()) doc->undoHistory()->undo(nullptr);
        // All steps are undone until none is left and not a fixed number of times, because an edit
        // that changed nothing or was joined to another need not have a step of its own.
        EXPECT_EQ(written(), states.front()) << "seed " << seed;
        while (doc->undoHistory()->canRedo()) doc->undoHistory()->redo(nullptr);
        // Redoing everything must give the same bytes as after the last edit, which also shows
        // that undo lost nothing that redo needs.
        EXPECT_EQ(written(), after) << "seed " << seed;
    }
}

}  // namespace

// One-line inputs: the "KLVTEXT" record, the collected input, the caret offset, Enter through
// the group, typing, palette templates, placeholder jumps, the context-menu entries, the update
// of old input and the LaTeX export, on the headless view of the text fixture.
#include "document/elements/text/InputTextElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/elements/math/ExpressionEditElement.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ContainerElement.h"
#include "tests/document/document_env.h"
#include "tests/document/elements/common/text_fixture.h"
#include "util/KString.h"
#include "util/errjump.h"

namespace {

using namespace textfixture;

// An execution group that notes the commands it receives and answers `answer`.
class NotingGroup : public ContainerElement {
public:
    // Neither the noted commands nor the children nor a changed `answer` go into a copy; a clone
    // starts out as a fresh group that answers true.
    Element* cloneElement() const override { return new NotingGroup; }
    int elementKind() const override { return KIND_GROUP; }
    bool command(const EditCommand& command) override {
        // Only the presence of a GroupRun is kept, since that payload is what tells a run started
        // by an input from a plain Enter.
        noted.push_back({command.action, command.get<GroupRun>() != nullptr});
        return answer;
    }
    struct Noted {
        EditAction action;
        bool fromInput;
    };
    std::vector<Noted> noted;
    // Returned unchanged by `command`, so a test can set it to false and see whether the sender
    // passes a refusal on.
    bool answer = true;
};

// Two kinds of test element are in use here. `input()` builds one inside a laid-out paragraph, for
// tests that need the caret, the tree or undo; tests of records, collected text and the LaTeX
// macro put an InputTextElement on the stack and drive it with a hand-made WalkControl.
class InputFixture : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        registerParagraphReaders();
    }
    // The returned pointer is borrowed: the element has been handed to the paragraph, so a test
    // must not delete it. Layout runs before the return, so callers can place the caret or send
    // commands straight away.
    InputTextElement* input(const char* text, int active = 1) {
        auto* e = new InputTextElement(active, text);
        paragraph({e});
        layoutAt(400);
        return e;
    }
    void at(Element* e, int offset) { caret().setPosition(e, offset); }
    // Writes the element alone, without a document around it, so the result is just its own
    // record. With `markedOnly` the same path runs under WALK_MARKED_ONLY, which cuts the text
    // down to the marked range.
    std::string write(InputTextElement& e, bool markedOnly) {
        KWorksheetWriter writer;
        WalkControl control;
        control.writer = &writer;
        control.flags = markedOnly ? WALK_MARKED_ONLY : 0;
        control.storePass(PASS_LEAF);
        e.writeElement(control);
        return writer.getBuffer();
    }
    // Reads the first record of `bytes` through the tag table; null when it yields none.
    std::unique_ptr<Element> read(const std::string& bytes, int major = 3, int minor = 0) {
        // The reader is the fixture's member and not a local because `readNext()` goes on from
        // where this read stopped, and because read state attached to it beforehand has to be
        // there while the record is read.
        reader_.openMemory(bytes);
        reader_.majorVersion = major;
        reader_.minorVersion = minor;
        Element* out = nullptr;
        // A read must leave the error-jump depth as it found it. A frame left behind would still
        // be there for later reads, so the depth is compared even when the record itself came out
        // right.
        int depth = errjump_depth();
        EXPECT_TRUE(worksheetTagTable.readNewRep(reader_, out, nullptr, false, nullptr));
        EXPECT_EQ(errjump_depth(), depth);
        return std::unique_ptr<Element>(out);
    }
    // The next record of the same read.
    std::unique_ptr<Element> readNext() {
        Element* out = nullptr;
        // The result of the call is not checked here; a failed read shows as a null element, which
        // callers catch with their ASSERT on `asInput`.
        worksheetTagTable.readNewRep(reader_, out, nullptr, false, nullptr);
        return std::unique_ptr<Element>(out);
    }
    // Gives null both for no element and for an element of another type, so one ASSERT_NE covers
    // both cases. Ownership stays with the unique_ptr.
    static InputTextElement* asInput(const std::unique_ptr<Element>& e) { return dynamic_cast<InputTextElement*>(e.get()); }

    KWorksheetReader reader_;
};

// ---- the record ------------------------------------------------------------------------------------

using InputRecord = InputFixture;

TEST_F(InputRecord, RoundTripsByteForByte) {
    // Marks are half-open byte ranges: 4 to 7 in "int(x^2, x);" covers "x^2", and 2 to 3 in
    // "a+b+c" covers "b". In the rows without a mark `partText` equals the whole text, because a
    // marked-only write of an unmarked input still holds all of it.
    struct Row {
        const char* name;
        int active;
        const char* text;
        int markStart, markEnd;   // -1: not marked
        const char* partText;     // what a marked-only write holds
    } rows[] = {
        {"active", 1, "x:=1;", -1, -1, "x:=1;"},
        {"inert", 0, "a+b;", -1, -1, "a+b;"},
        {"empty", 1, "", -1, -1, ""},
        {"quotes and backslashes", 1, "printf(\"%a\\n\", x);", -1, -1, "printf(\"%a\\n\", x);"},
        {"marked part", 1, "int(x^2, x);", 4, 7, "x^2"},
        {"marked part of an inert input", 0, "a+b+c", 2, 3, "b"},
    };
    for (const Row& r : rows) {
        InputTextElement e(r.active, r.text);
        if (r.markStart >= 0) e.marks().set(r.markStart, r.markEnd);
        const std::string whole = write(e, false);
        std::unique_ptr<Element> back = read(whole);
        ASSERT_NE(asInput(back), nullptr) << r.name;
        EXPECT_EQ(asInput(back)->active(), r.active != 0) << r.name;
        EXPECT_STREQ(asInput(back)->text(), r.text) << r.name;
        EXPECT_EQ(asInput(back)->styleIndex(), r.active ? InputTextElement::ACTIVE_STYLE : InputTextElement::INERT_STYLE)
            << r.name;
        // Comparing the bytes of a second write catches what the checks on flag, text and style
        // cannot, such as a changed field order or a lost escape in the quoted text.
        EXPECT_EQ(write(*asInput(back), false), whole) << r.name;
        // A marked-only write holds the marked bytes, and reads back as an input of them.
        std::unique_ptr<Element> part = read(write(e, true));
        ASSERT_NE(asInput(part), nullptr) << r.name;
        EXPECT_STREQ(asInput(part)->text(), r.partText) << r.name;
        EXPECT_EQ(asInput(part)->active(), r.active != 0) << r.name;
    }
}

TEST_F(InputRecord, FieldsInTheirOrder) {
    InputTextElement inert(0, "a b");
    // After the tag come the active flag, the style index, the text length and the quoted text.
    // Here they are 0 for inert, 21 for the inert style and 3 for "a b", where the space counts.
    // Files hold this layout, so a change of order breaks reading them.
    EXPECT_EQ(write(inert, false), "{KLVTEXT 0 21 3 \"a b\" }");
}

TEST_F(InputRecord, TrailingValueOfTwoPointZeroAndWhatFollows) {
    // Only version 2.0 has a trailing value after the text, and it may be missing. Versions 2.1
    // and 3.0 get the same extra fields and must pass over them. In each case the read has to end
    // just behind the record's closing brace.
    struct Row {
        const char* name;
        const char* record;
        int major, minor;
    } rows[] = {
        {"2.0 trailing 2 and two integers", "{KLVTEXT 1 0 3 \"abc\" 2 7 8 }", 2, 0},
        {"2.0 trailing 0", "{KLVTEXT 1 0 3 \"abc\" 0 }", 2, 0},
        {"2.0 without a trailing value", "{KLVTEXT 1 0 3 \"abc\" }", 2, 0},
        {"3.0 skips extra fields", "{KLVTEXT 1 0 3 \"abc\" 2 7 8 }", 3, 0},
        {"2.1 skips extra fields", "{KLVTEXT 1 0 3 \"abc\" 2 7 8 }", 2, 1},
    };
    for (const Row& r : rows) {
        // The second record shows where the first read stopped. It differs from the first in flag,
        // style and text, so a reader that ended too early or too late cannot pass by returning
        // something similar.
        std::unique_ptr<Element> first = read(std::string(r.record) + "{KLVTEXT 0 21 1 \"z\" }}", r.major, r.minor);
        ASSERT_NE(asInput(first), nullptr) << r.name;
        EXPECT_STREQ(asInput(first)->text(), "abc") << r.name;
        std::unique_ptr<Element> second = readNext();
        ASSERT_NE(asInput(second), nullptr) << r.name;
        EXPECT_STREQ(asInput(second)->text(), "z") << r.name;
        EXPECT_FALSE(asInput(second)->active()) << r.name;
    }
}

TEST_F(InputRecord, StyleIndexesFromAFile) {
    int renumbered = charStyle([](CharStyle& s) { s.bold = 1; });
    // This state belongs to `reader_` and is filled before the loop. Each row's `read()` opens new
    // bytes on the same reader and must still find the map, or the row for 400 would not come out
    // as `renumbered`.
    WorksheetReadState& state = WorksheetReadState::of(reader_);
    state.styleSet = doc->styleSet();
    // Zero in the map stands for an index without a counterpart in the document. That is why 450,
    // which lies inside the 512 entries but was never filled, keeps its number, while 400 is
    // translated.
    state.charStyleRenumber.assign(512, 0);
    state.charStyleRenumber[400] = renumbered;
    // Three ranges matter. Indexes inside the map are translated if they have an entry, those past
    // its end, like 5000, stay as they are, and values that do not fit, like 70000 or -7, become
    // -1. Format 1 bypasses the map, so 400 stays 400 there.
    struct Row {
        const char* name;
        const char* index;
        int major;
        int expected;
    } rows[] = {
        {"built-in", "0", 3, 0},
        {"renumbered through the file's map", "400", 3, renumbered},
        {"unknown to the document keeps its number", "450", 3, 450},
        {"beyond the map keeps its number", "5000", 3, 5000},
        {"format 1 is not renumbered", "400", 1, 400},
        {"beyond 16 bits", "70000", 3, -1},
        {"two billion", "2000000000", 3, -1},
        {"below -1", "-7", 3, -1},
    };
    for (const Row& r : rows) {
        std::unique_ptr<Element> e = read(std::string("{KLVTEXT 1 ") + r.index + " 1 \"x\" }", r.major);
        ASSERT_NE(asInput(e), nullptr) << r.name;
        EXPECT_EQ(asInput(e)->styleIndex(), r.expected) << r.name;
        // Looking an index up never grows a map.
        EXPECT_EQ(state.charStyleRenumber.size(), 512u) << r.name;
    }
}

TEST_F(InputRecord, DamagedRecordsGiveNoElementAndTheReadGoesOn) {
    struct Row {
        const char* name;
        const char* record;
        bool readOn;   // a following record is still read
    } rows[] = {
        {"flag not a number", "{KLVTEXT x 0 1 \"a\" }", true},
        {"style not a number", "{KLVTEXT 1 s 1 \"a\" }", true},
        {"record cut short", "{KLVTEXT 1 }", true},
    };
    for (const Row& r : rows) {
        // A reader of its own for each row, because the fixture's `read()` expects the call to
        // succeed, which a damaged record need not do. The result of the call is left unchecked;
        // what counts is that no element comes back.
        KWorksheetReader reader;
        reader.openMemory(std::string(r.record) + "{KLVTEXT 1 0 1 \"z\" }}");
        reader.majorVersion = 3;
        int depth = errjump_depth();
        Element* out = nullptr;
        worksheetTagTable.readNewRep(reader, out, nullptr, false, nullptr);
        std::unique_ptr<Element> first(out);
        EXPECT_EQ(first, nullptr) << r.name;
        // Damage found in the middle of a record leaves the reader early, and that way out must
        // restore the error-jump depth just as a normal end does.
        EXPECT_EQ(errjump_depth(), depth) << r.name;
        if (!r.readOn) continue;
        Element* next = nullptr;
        // The same reader goes on, so this passes only if the damaged record was skipped up to its
        // own closing brace. "{KLVTEXT 1 }" is the hard case: fields are missing, and the search
        // for them must not run into the next record.
        worksheetTagTable.readNewRep(reader, next, nullptr, false, nullptr);
        std::unique_ptr<Element> second(next);
        ASSERT_NE(asInput(second), nullptr) << r.name;
        EXPECT_STREQ(asInput(second)->text(), "z") << r.name;
    }
}

// ---- the input a group collects --------------------------------------------------------------------

using InputCollecting = InputFixture;

TEST_F(InputCollecting, ActiveAddsItsTextAndANewlineInertNothing) {
    // The reported length has to match the collected text, newline included: "x:=1;" has 5
    // characters and gives 6. An empty active input still adds its newline and gives 1, while an
    // inert one gives 0 whatever it holds.
    struct Row {
        int active;
        const char* text;
        const char* collected;
        int length;
    } rows[] = {{1, "x:=1;", "x:=1;\n", 6}, {1, "", "\n", 1}, {0, "x:=1;", "", 0}, {0, "", "", 0}};
    for (const Row& r : rows) {
        InputTextElement e(r.active, r.text);
        KString text;
        e.collectInputText(text);
        EXPECT_STREQ(text.text(), r.collected) << r.text << " active " << r.active;
        EXPECT_EQ(e.inputTextLength(), r.length) << r.text << " active " << r.active;
    }
}

TEST_F(InputCollecting, CaretOffsetCountsFromOneAndOutOfRangeGoesToTheEnd) {
    InputTextElement* e = input("abcdef");
    struct Row {
        int offset, expected;
    } rows[] = {{0, 6}, {-3, 6}, {1, 1}, {3, 3}, {5, 5}, {6, 6}, {99, 6}};
    for (const Row& r : rows) {
        // The caret is put back to 2 before each row. No row expects 2, so a call that left the
        // caret alone would fail instead of passing on the result of the row before.
        at(e, 2);
        e->setCaretOffset(r.offset);
        EXPECT_EQ(caret().heldElement(), e) << r.offset;
        EXPECT_EQ(caret().offset(), r.expected) << r.offset;
    }
}

// ---- Enter -------------------------------------------------------------------------------------------

class InputEnter : public InputFixture {
protected:
    // The factory is a static hook shared by all paragraphs, so the old value is saved before it
    // is replaced. The replacement wraps the given element in a NotingGroup, which lets a test
    // look at the group that Enter creates.
    void SetUp() override {
        InputFixture::SetUp();
        saved_ = ParagraphElement::makeExecutionGroup;
        ParagraphElement::makeExecutionGroup = [](Element* first) -> Element* {
            auto* g = new NotingGroup;
            g->insertChild(first, nullptr, kInsertAfter);
            return g;
        };
    }
    void TearDown() override {
        // Put back before the base class tears down, since the hook outlives the test and later
        // tests would otherwise get noting groups from it.
        ParagraphElement::makeExecutionGroup = saved_;
        InputFixture::TearDown();
    }
    Element* (*saved_)(Element*) = nullptr;
};

TEST_F(InputEnter, ReachesTheEnclosingGroupAsCommandZero) {
    // The tree is built by hand as root, group, paragraph, input, so that Enter finds a group
    // already above the input and has no need to make one.
    auto* group = new NotingGroup;
    root->insertChild(group, nullptr, kInsertAfter);
    auto* p = new ParagraphElement(plainStyle, nullptr);
    auto* e = new InputTextElement(1, "1+2;");
    p->insertChild(e, nullptr, kInsertAfter);
    group->insertChild(p, nullptr, kInsertAfter);
    layoutAt(400);
    for (bool answer : {true, false}) {
        // Cleared for each round, so a size of 1 means one command per Enter. The input must
        // return the group's answer, both true and false, and not one of its own.
        group->noted.clear();
        group->answer = answer;
        EXPECT_EQ(e->command(EditCommand(EditAction::Enter)), answer);
        ASSERT_EQ(group->noted.size(), 1u);
        EXPECT_EQ(group->noted[0].action, EditAction::Enter);
        EXPECT_TRUE(group->noted[0].fromInput);
    }
}

TEST_F(InputEnter, OutsideAnyGroupTheParagraphIsWrappedFirst) {
    InputTextElement* e = input("1+2;");
    ParagraphElement* p = e->paragraph();
    EXPECT_TRUE(e->command(EditCommand(EditAction::Enter)));
    // `p` was fetched before Enter and is still the same paragraph; only its parent has changed.
    // The new group sits between it and the root and has received the command, so wrapping comes
    // before the run.
    auto* group = dynamic_cast<NotingGroup*>(p->parent());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->parent(), root);
    ASSERT_EQ(group->noted.size(), 1u);
    EXPECT_EQ(group->noted[0].action, EditAction::Enter);
}

TEST_F(InputEnter, InertInputDoesNotRun) {
    InputTextElement* e = input("1+2;", 0);
    ParagraphElement* p = e->paragraph();
    EXPECT_FALSE(e->command(EditCommand(EditAction::Enter)));
    // The paragraph still hangs directly under the root, which shows that the refusal came before
    // any group was made and not just before the run.
    EXPECT_EQ(p->parent(), root);
}

// ---- typing and the codes an input refuses -----------------------------------------------------------

using InputTyping = InputFixture;

TEST_F(InputTyping, TypingAndDeletingThroughTheCaret) {
    struct Row {
        const char* name;
        const char* before;
        int offset;
        EditAction action;
        const char* text;   // Delete: "b" for a backspace
        const char* after;
        int caretAfter;
    } rows[] = {
        {"a character", "1+;", 2, EditAction::TypeChar, "2", "1+2;", 3},
        {"a text", "x;", 1, EditAction::TypeText, ":=1", "x:=1;", 4},
        {"at the end", "1+2", 3, EditAction::TypeChar, ";", "1+2;", 4},
        {"delete forward", "1+22;", 3, EditAction::Delete, "", "1+2;", 3},
        {"backspace", "1+22;", 4, EditAction::Delete, "b", "1+2;", 3},
    };
    for (const Row& r : rows) {
        InputTextElement* e = input(r.before);
        at(e, r.offset);
        DeleteRequest request;
        // For Delete rows the text column is a flag and not text. An empty string reads as its
        // terminator here, so it means forward. In "1+22;" deleting forward at 3 and backspacing
        // at 4 remove the same character, and both leave the caret at 3.
        request.backward = *r.text == 'b';
        const EditCommand command =
            r.action == EditAction::Delete ? EditCommand::deleting(request) : EditCommand(r.action, r.text);
        EXPECT_TRUE(caret().dispatchCommand(command)) << r.name;
        EXPECT_STREQ(e->text(), r.after) << r.name;
        EXPECT_EQ(caret().heldElement(), e) << r.name;
        EXPECT_EQ(caret().offset(), r.caretAfter) << r.name;
    }
}

TEST_F(InputTyping, StyleSplitAndFormatCodesAreRefused) {
    InputTextElement* e = input("abc");
    at(e, 1);
    for (EditAction action : {EditAction::SetFormat, EditAction::Split, EditAction::Convert,
                              EditAction::SetCharacterStyle, EditAction::EditHyperlink, EditAction::Idle}) {
        const int code = editActionCode(action);
        // Each code carries the text "x", so one mistaken for typing would show in the element's
        // text. A refusal must return false and leave both text and style untouched.
        EXPECT_FALSE(e->command(EditCommand(action, "x"))) << code;
        EXPECT_STREQ(e->text(), "abc") << code;
        EXPECT_EQ(e->styleIndex(), InputTextElement::ACTIVE_STYLE) << code;
    }
}

TEST_F(InputTyping, SplitsKeepTheFlagAndStyle) {
    InputTextElement* e = input("abcdef", 0);
    ParagraphElement* p = e->paragraph();
    ElementPosition start(e, 0);
    // A split at an edge creates nothing: at 0 the element itself is what follows the split, and
    // at the end it is the next sibling, here none. These two come first because they leave
    // "abcdef" whole for the split at 2, which gives "ab" and "cdef".
    EXPECT_EQ(e->splitAt(start), e);
    ElementPosition end(e, 6);
    EXPECT_EQ(e->splitAt(end), nullptr);   // nothing follows it in the paragraph
    ElementPosition middle(e, 2);
    auto* tail = dynamic_cast<InputTextElement*>(e->splitAt(middle));
    ASSERT_NE(tail, nullptr);
    EXPECT_STREQ(e->text(), "ab");
    EXPECT_STREQ(tail->text(), "cdef");
    EXPECT_FALSE(tail->active());
    EXPECT_EQ(tail->styleIndex(), InputTextElement::INERT_STYLE);
    // The tail is already in the paragraph right after the head when `splitAt` returns, so the
    // caller must not insert it again.
    EXPECT_EQ(p->childAt(1), tail);
}

// ---- palette templates --------------------------------------------------------------------------------

using InputTemplates = InputFixture;

TEST_F(InputTemplates, PlaceholdersAndTheMarkedTarget) {
    // Traced for "x+1" marked from 0 to 3 with "(%s^%c)": %s takes the marked text, %c turns into
    // "%?", and the result "(x+1^%?)" has its mark on that "%?". If the marked text is itself a
    // placeholder, it is dropped and %s becomes "%?" as well. Only the empty input gets a closing
    // semicolon added.
    struct Row {
        const char* name;
        const char* before;
        int markStart, markEnd;   // -1: the caret at markStart's place is `caretAt`
        int caretAt;
        const char* pattern;
        const char* after;
        const char* marked;
    } rows[] = {
        {"into an empty input", "", -1, -1, 0, "int(%s, %c)", "int(%?, %?);", "%?"},
        {"marked text takes %s, %c is marked", "x+1", 0, 3, 0, "(%s^%c)", "(x+1^%?)", "%?"},
        {"marked part inside a longer text", "a+x+1;", 2, 5, 0, "(%s^%c)", "a+(x+1^%?);", "%?"},
        {"marked placeholder is replaced without substitution", "a+%?;", 2, 4, 0, "(%s^%c)", "a+(%?^%?);", "%?"},
        {"marked double placeholder likewise", "a+%??;", 2, 5, 0, "sqrt(%c)", "a+sqrt(%?);", "%?"},
        {"at the caret without a mark", "a+;", -1, -1, 2, "sin(%?)", "a+sin(%?);", "%?"},
        {"a template without marks marks nothing", "a+;", -1, -1, 2, "Pi", "a+Pi;", ""},
        {"marked text without %c: the caret after the template", "y", 0, 1, 0, "abs(%s)", "abs(y)", ""},
    };
    for (const Row& r : rows) {
        InputTextElement* e = input(r.before);
        if (r.markStart >= 0) e->selectRange(r.markStart, r.markEnd);
        else at(e, r.caretAt);
        EXPECT_TRUE(e->command(EditCommand(EditAction::MathEditorOperation, r.pattern, MenuCommand{CommandId::PaletteTemplate}))) << r.name;
        EXPECT_STREQ(e->text(), r.after) << r.name;
        // Start and end are equal when nothing is marked, which gives the empty string that the
        // last two rows expect. The caret must then still sit at that common offset.
        std::string marked(e->text() + e->marks().start(), std::size_t(e->marks().end() - e->marks().start()));
        EXPECT_EQ(marked, r.marked) << r.name;
        EXPECT_EQ(caret().heldElement(), e) << r.name;
        EXPECT_EQ(caret().offset(), e->marks().end()) << r.name;
    }
}

TEST_F(InputTemplates, FirstOfSeveralIsMarkedAndOneUndoStepTakesItBack) {
    InputTextElement* e = input("");
    at(e, 0);
    const std::string before = written();
    inGroup("Palette", [&] { EXPECT_TRUE(e->command(EditCommand(EditAction::MathEditorOperation, "int(%s, %c)", MenuCommand{CommandId::PaletteTemplate}))); });
    // "int(" takes four characters, so the first placeholder runs from 4 to 6 and the second one
    // stays unmarked. Inserting text and setting the mark happen inside one undo group, so a
    // single undo brings back the earlier bytes.
    EXPECT_EQ(e->marks().start(), 4);
    EXPECT_EQ(e->marks().end(), 6);
    doc->undoHistory()->undo(nullptr);
    EXPECT_EQ(written(), before);
}

TEST_F(InputTemplates, OtherPositionsOrNoCaretInsertNothing) {
    InputTextElement* e = input("abc");
    at(e, 1);
    // Three separate conditions are broken in turn: the menu command is not PaletteTemplate, the
    // template text is missing, and the caret is in another input. Each must return false before
    // the text is touched.
    EXPECT_FALSE(e->command(EditCommand(EditAction::MathEditorOperation, "sin(%s)", MenuCommand{commandOfItem(1234)})));
    EXPECT_FALSE(e->command(EditCommand(EditAction::MathEditorOperation, {}, MenuCommand{CommandId::PaletteTemplate})));
    InputTextElement* other = input("xyz");
    at(other, 1);
    EXPECT_FALSE(e->command(EditCommand(EditAction::MathEditorOperation, "sin(%s)", MenuCommand{CommandId::PaletteTemplate})));
    EXPECT_STREQ(e->text(), "abc");
}

// ---- placeholder jumps ----------------------------------------------------------------------------------

using InputJumps = InputFixture;

TEST_F(InputJumps, NextAndPreviousPlaceholder) {
    // "f(%?, %?)": placeholders at 2 and 6.
    struct Row {
        const char* name;
        int code;
        int caretAt;
        int markStart, markEnd;   // -1: no mark before the jump
        bool handled;
        int startAfter, endAfter;
    } rows[] = {
        {"next from the start", 14, 0, -1, -1, true, 2, 4},
        {"next from a marked placeholder", 14, 4, 2, 4, true, 6, 8},
        {"next from the last marked placeholder goes to the end", 14, 8, 6, 8, true, 9, 9},
        {"next at the end leaves the element", 14, 9, -1, -1, false, 0, 0},
        {"previous from the end", 15, 9, -1, -1, true, 6, 8},
        {"previous from a marked placeholder", 15, 8, 6, 8, true, 2, 4},
        {"previous from the first marked placeholder goes to the start", 15, 4, 2, 4, true, 0, 0},
        {"previous at the start leaves the element", 15, 0, -1, -1, false, 0, 0},
    };
    for (const Row& r : rows) {
        InputTextElement* e = input("f(%?, %?)");
        if (r.markStart >= 0) e->selectRange(r.markStart, r.markEnd);
        else at(e, r.caretAt);
        TextPosition position(e, r.caretAt);
        // With a placeholder marked, the caret stands at the mark's end. A backward jump from 8
        // with 6 to 8 marked must therefore search before 6, or it would find the same placeholder
        // again; it lands on 2 to 4.
        EXPECT_EQ(e->movePosition(position, r.code, nullptr, -1), r.handled) << r.name;
        if (!r.handled) continue;
        if (r.startAfter == r.endAfter) {
            EXPECT_EQ(e->mark, 0) << r.name;
            EXPECT_EQ(caret().offset(), r.startAfter) << r.name;
        } else {
            EXPECT_EQ(e->marks().start(), r.startAfter) << r.name;
            EXPECT_EQ(e->marks().end(), r.endAfter) << r.name;
        }
    }
}

TEST_F(InputJumps, WithoutPlaceholdersTheEdgeOnceThenOut) {
    InputTextElement* e = input("abc");
    at(e, 1);
    TextPosition position(e, 1);
    EXPECT_TRUE(e->movePosition(position, 14, nullptr, -1));
    EXPECT_EQ(caret().offset(), 3);
    TextPosition atEnd(e, 3);
    // At the edge the jump returns false, which tells the caller to look beyond this element.
    // Returning true here would hold the user in the input for good.
    EXPECT_FALSE(e->movePosition(atEnd, 14, nullptr, -1));
    at(e, 1);
    TextPosition back(e, 1);
    EXPECT_TRUE(e->movePosition(back, 15, nullptr, -1));
    EXPECT_EQ(caret().offset(), 0);
    TextPosition atStart(e, 0);
    EXPECT_FALSE(e->movePosition(atStart, 15, nullptr, -1));
}

// ---- context menu --------------------------------------------------------------------------------------------

using InputMenu = InputFixture;

TEST_F(InputMenu, ToggleActiveTwiceRestoresStyleZeroOneUndoStepEach) {
    InputTextElement* e = input("x:=1;");
    at(e, 1);
    const std::string activeBytes = written();
    // The entry is reached in two ways, as a command here and through `runMenuEntry` further down,
    // and both must toggle the flag and the style together. Comparing the written bytes shows that
    // toggling back leaves no trace of the inert state.
    EXPECT_TRUE(e->command(EditCommand(EditAction::EditMathObject, {}, MenuCommand{CommandId::ContextKelvoInput})));
    EXPECT_FALSE(e->active());
    EXPECT_EQ(e->styleIndex(), InputTextElement::INERT_STYLE);
    const std::string inertBytes = written();
    EXPECT_TRUE(e->runMenuEntry(itemOf(CommandId::ContextKelvoInput)));
    EXPECT_TRUE(e->active());
    EXPECT_EQ(e->styleIndex(), InputTextElement::ACTIVE_STYLE);
    EXPECT_EQ(written(), activeBytes);
    EXPECT_EQ(doc->undoHistory()->groupCount(), 2);
    doc->undoHistory()->undo(nullptr);
    EXPECT_EQ(written(), inertBytes);
    doc->undoHistory()->undo(nullptr);
    EXPECT_EQ(written(), activeBytes);
}

TEST_F(InputMenu, StandardMathPutsAnExpressionEditElementInItsPlace) {
    for (int active : {1, 0}) {
        InputTextElement* e = input("int(x^2, x);", active);
        // Fetched before the replacement, as the input is no longer in the paragraph afterwards.
        // The final check only compares the old pointer's value: the caret must not go on pointing
        // at an element that has been taken out.
        ParagraphElement* p = e->paragraph();
        at(e, 3);
        EXPECT_TRUE(e->runMenuEntry(itemOf(CommandId::ContextStandardMath)));
        ASSERT_EQ(p->childCount(), 1);
        auto* edit = dynamic_cast<ExpressionEditElement*>(p->childAt(0));
        ASSERT_NE(edit, nullptr);
        EXPECT_STREQ(edit->text(), "int(x^2, x);");
        EXPECT_EQ(edit->active(), active != 0);
        EXPECT_NE(caret().heldElement(), static_cast<Element*>(e));
    }
}

TEST_F(InputMenu, RepairReplacesTheTextOrBeeps) {
    struct Row {
        const char* name;
        const char* before;
        const char* after;
        bool beeps;
    } rows[] = {
        {"a missing bracket is repaired", "x := (1;", "x := (1);", false},
        {"a text that parses as it is stays and beeps", "x := 1;", "x := 1;", true},
    };
    for (const Row& r : rows) {
        InputTextElement* e = input(r.before);
        at(e, 2);
        const std::string before = written();
        // Undo groups and beeps add up over the rows, so each row measures against its own
        // starting counts. The entry returns true even when it only beeps, because it was
        // recognised; an unknown item such as 9999 returns false.
        const int groups = doc->undoHistory()->groupCount();
        const int beeps = view->window()->beeps;
        EXPECT_TRUE(e->runMenuEntry(itemOf(CommandId::ContextRepair))) << r.name;
        EXPECT_STREQ(e->text(), r.after) << r.name;
        EXPECT_EQ(view->window()->beeps > beeps, r.beeps) << r.name;
        if (r.beeps) continue;
        // The repair is one undo step.
        EXPECT_EQ(doc->undoHistory()->groupCount(), groups + 1) << r.name;
        doc->undoHistory()->undo(nullptr);
        EXPECT_EQ(written(), before) << r.name;
    }
    InputTextElement* e = input("x;");
    EXPECT_FALSE(e->runMenuEntry(9999));
}

TEST_F(InputMenu, TheCaretArrivingShowsTheInputBarForTheInput) {
    InputTextElement* e = input("x", 0);
    at(e, 1);
    std::vector<TestWindow::ContextBar>& bars = view->window()->contextBars;
    // Placing the input and the caret may already have shown a bar, so the list is emptied first
    // and what follows comes from the typed character alone. The input is inert, which shows that
    // the bar does not depend on the active flag.
    bars.clear();
    EXPECT_TRUE(caret().dispatchCommand(EditCommand(EditAction::TypeChar, "y")));
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.back().index, kMathContextBar);
    EXPECT_EQ(bars.back().owner, e);
}

// ---- updating old input ----------------------------------------------------------------------------------------

using InputUpdate = InputFixture;

TEST_F(InputUpdate, RewritesInputOfThePreviousReleaseAndKeepsTextOnFailure) {
    struct Row {
        const char* name;
        const char* before;
        const char* after;
        bool failed;
    } rows[] = {
        {"renamed function", "a := rgf_seq(1, 2);", "a := ratseq(1, 2);", false},
        {"ditto", "x := \"+1;", "x := %+1;", false},
        {"parameter colon", "f := proc(x:integer) x end;", "f := proc(x::integer) x end;", false},
        {"current input stays", "y := x^2;", "y := x^2;", false},
        // The update rewrites the first line before the second fails to parse: the input keeps
        // what the user wrote.
        {"failure half-way", "a := rgf_seq;\nx := (1;", "a := rgf_seq;\nx := (1;", true},
        {"premature end", "a := rgf_seq;\nx := 1", "a := rgf_seq;\nx := 1", true},
    };
    for (const Row& r : rows) {
        // No document or caret is needed: the update task works on the element's own text. An
        // empty message means success, also when nothing had to change, so callers can tell
        // "already current" from "could not be parsed" only by the message and not by the text.
        InputTextElement e(1, r.before);
        WalkControl control;
        control.storePass(PASS_LEAF);
        e.handleTask(WalkTask::UpdateInputSyntax, control);
        EXPECT_STREQ(e.text(), r.after) << r.name;
        EXPECT_EQ(!e.updateMessage().empty(), r.failed) << r.name << ": " << e.updateMessage();
    }
}

// ---- exports -----------------------------------------------------------------------------------------------------

using InputExport = InputFixture;

TEST_F(InputExport, LatexMacroWithItsEscapes) {
    struct Row {
        const char* name;
        int active;
        const char* text;
        const char* expected;
    } rows[] = {
        {"active", 1, "x:=1;", "\\kelvoinline{active}{1d}{x:=1;}{%\r\n}"},
        {"inert", 0, "a+b", "\\kelvoinline{inert}{1d}{a+b}{%\r\n}"},
        {"braces and backslashes", 1, "f:={a}\\b;", "\\kelvoinline{active}{1d}{f:=\\{a\\}\\\\b;}{%\r\n}"},
        {"empty gives nothing", 1, "", ""},
    };
    for (const Row& r : rows) {
        InputTextElement e(r.active, r.text);
        std::ostringstream out;
        KLatexExportWriter writer(&out, 0);
        WalkControl control;
        control.exportWriter = &writer;
        control.storePass(PASS_LEAF);
        e.exportLatexElement(control);
        writer.writeString("", true);
        EXPECT_EQ(out.str(), r.expected) << r.name;
    }
}

TEST_F(InputExport, PlainTextWithoutThePendingPrefix) {
    InputTextElement* e = input("x:=1;");
    std::ostringstream out;
    KExportWriter writer(&out, 0);
    // In an input paragraph the line starts with the input prefix; a text run would switch it
    // to the text prefix, an input does not.
    writer.setLinePrefixMode(1);
    WalkControl control;
    control.exportWriter = &writer;
    control.storePass(PASS_LEAF);
    e->exportText(control);
    writer.writeString("", true);
    EXPECT_EQ(out.str(), "> x:=1;");
    // Offsets 3 to 4 of "x:=1;" hold the "1". The second writer is new and never gets a line
    // prefix mode, so the marked text comes out without "> "; the control is reused with only the
    // writer and the flag changed.
    e->marks().set(3, 4);
    std::ostringstream part;
    KExportWriter partWriter(&part, 0);
    control.exportWriter = &partWriter;
    control.flags = WALK_MARKED_ONLY;
    e->exportText(control);
    partWriter.writeString("", true);
    EXPECT_EQ(part.str(), "1");
}

}  // namespace

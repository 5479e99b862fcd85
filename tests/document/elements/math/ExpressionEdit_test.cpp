// The expression-edit element: typeset math input whose input text is kept beside its
// expression.  Its constructors, record, exports, execution, editing through its session, its
// context menu (and the one-line input's) and Correct, on the fake view of fixed metrics.
#include "document/elements/math/ExpressionEditElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "document/edit/UndoHistory.h"
#include "document/elements/text/InputTextElement.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/CommandId.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/EditCommand.h"
#include "platform/gui/Menu.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/storage.h"
#include "typeset/mathedit/selection.h"
#include "typeset/typeset.h"
#include "util/errjump.h"

namespace {

std::string printed(const DagWord* d) { return d ? print_to_text(d) : "<none>"; }

// Adds to the layout fixture a window, the record readers and a group that counts runs, with
// helpers that place an element, write and read its record, and drive its menu.
class ExpressionEditTest : public LayoutFixture {
protected:
    void SetUp() override {
        // The base comes first, because withWindow() needs the document and the view it makes.
        LayoutFixture::SetUp();
        withWindow();
        registerMathReaders();
        registerParagraphReaders();
    }
    void TearDown() override {
        // The tag table is global and outlives the test, so the XPPEDIT reader is taken out again;
        // SetUp() registers the readers anew for the next test.
        worksheetTagTable.registerReader("XPPEDIT", nullptr);
        LayoutFixture::TearDown();
    }
    // The element in a paragraph of its own inside a counting group, laid out, the caret on it.
    template <class E>
    E* placed(E* e) {
        // Builds root, group, paragraph, element from the inside out. Each call makes a new group
        // and points group at it, so its run count starts at 0 and earlier groups stay in the
        // root.
        auto* p = new ParagraphElement(0, nullptr);
        p->insertChild(e, nullptr, kInsertAfter);
        group = new RunGroup;
        group->insertChild(p, nullptr, kInsertAfter);
        root->insertChild(group, nullptr, kInsertAfter);
        layoutAt(400);
        window->caret()->setPosition(e, 0);
        return e;
    }
    // Hands the task to this one element as a leaf pass instead of walking a tree. With markedOnly
    // the element is asked for its marked part alone.
    static std::string record(Element& e, bool markedOnly = false) {
        KWorksheetWriter writer;
        WalkControl control;
        control.writer = &writer;
        control.flags = markedOnly ? WALK_MARKED_ONLY : 0;
        control.storePass(PASS_LEAF);
        e.handleTask(WalkTask::WriteRecord, control);
        return writer.getBuffer();
    }
    // The elements the records give, read through the tag table in one read.
    std::vector<std::unique_ptr<Element>> read(const std::string& bytes) {
        KWorksheetReader reader;
        reader.openMemory(bytes);
        reader.majorVersion = 3;
        std::vector<std::unique_ptr<Element>> out;
        const int depth = errjump_depth();
        // Stops at the end of the bytes, at a failed read, or after 8 records, so a reader that
        // does not advance cannot loop forever.
        for (int n = 0; n < 8 && !reader.atEnd(); ++n) {
            Element* e = nullptr;
            if (!worksheetTagTable.readNewRep(reader, e, nullptr, false, nullptr)) break;
            // A null element is kept too, so a record that gave nothing still holds its place and
            // the indexes match the order of the records.
            out.emplace_back(e);
        }
        // The depth must be the same as before the loop: a reader that leaves an error handler
        // pushed, above all after a bad record, fails here.
        EXPECT_EQ(errjump_depth(), depth);
        return out;
    }
    // Gives null both for a null entry and for an element of another type, so callers assert on
    // the result before using it.
    static ExpressionEditElement* edit(const std::unique_ptr<Element>& e) {
        return dynamic_cast<ExpressionEditElement*>(e.get());
    }
    // Writes each id followed by "c" if checked and "e" if enabled, then a space. An item that is
    // checked and enabled reads "1551ce ", one that is neither "1554 ".
    static std::string menuState(Menu& m) {
        std::string s;
        for (int id : {1551, 1552, 1554})
            s += std::to_string(id) + (m.isItemChecked(uint16_t(id)) ? "c" : "") + (m.isItemEnabled(uint16_t(id)) ? "e " : " ");
        return s;
    }
    // Builds the menu by hand with the three ids that menuState() reads, so the tests do not
    // depend on a loaded menu resource.
    std::unique_ptr<PopupMenu> inputMenu() {
        auto m = std::make_unique<PopupMenu>();
        m->insertItem(1551, String("Standard Math"));
        m->insertSeparator();
        m->insertItem(1552, String("Kelvo Input"));
        m->insertItem(1554, String("Evaluate"));
        return m;
    }
    // Sends the entry as an editing command, the path the typeset input is tested on; the one-line
    // input is driven through runMenuEntry() instead.
    bool menuCommand(Element* e, CommandId id) {
        return e->command(EditCommand(EditAction::EditMathObject, {}, MenuCommand{id}));
    }

    RunGroup* group = nullptr;
};

// ---- the text and the expression ----------------------------------------------------------------

TEST_F(ExpressionEditTest, TheTextGivesTheExpression) {
    struct Row {
        const char* name;
        const char* text;
        const char* expression;
        bool colon, empty;
    } rows[] = {
        {"a colon-terminated text", "x^2:", "x^2", true, false},
        {"a statement", "a+b;", "a+b", false, false},
        {"empty: the placeholder", "", "%?", false, true},
        {"no text at all", nullptr, "%?", false, true},
        {"a text that does not parse keeps its text", ")(", "%?", false, false},
    };
    for (const Row& r : rows) {
        ExpressionEditElement e(1, r.text);
        EXPECT_STREQ(e.text(), r.text ? r.text : "") << r.name;
        EXPECT_EQ(printed(e.expression()), r.expression) << r.name;
        EXPECT_EQ(e.mathEditing().endsWithColon(), r.colon) << r.name;
        // Emptiness goes by the text and not by the expression: ")(" also gets the placeholder,
        // but is not empty.
        EXPECT_EQ(e.isEmpty(), r.empty) << r.name;
        EXPECT_EQ(e.styleIndex(), ExpressionEditElement::kActiveStyle) << r.name;
    }
    // The text follows the expression, ended as the element is terminated.
    ExpressionEditElement colon(1, "x^2:");
    // The new expression was parsed from a text ending in ";", yet the result ends in ":", because
    // the terminator comes from the element's own text.
    colon.refreshLabelText(parse_text("x^3;"));
    EXPECT_STREQ(colon.text(), "x^3:");
    // From an expression: its one-line print and ";" (the elements of a sequence separated).
    ExpressionEditElement fromDag(parse_text("a*b;"), 0);
    EXPECT_STREQ(fromDag.text(), "a*b;");
    EXPECT_EQ(fromDag.styleIndex(), ExpressionEditElement::kInertStyle);
    ExpressionEditElement sequence(parse_text("a, b;"), 1);
    EXPECT_STREQ(sequence.text(), "a,b;");
    ExpressionEditElement none(nullptr, 1);
    EXPECT_EQ(printed(none.expression()), "%?");
    // A copy parses its text again.
    ExpressionEditElement copy(colon);
    // The copy is made after the refresh, so it must show "x^3:" and not the "x^2:" the source was
    // built with.
    EXPECT_STREQ(copy.text(), "x^3:");
    EXPECT_EQ(printed(copy.expression()), "x^3");
}

// ---- the record -----------------------------------------------------------------------------------

TEST_F(ExpressionEditTest, TheRecordRoundTripsAndIsReadFromItsText) {
    for (int active : {1, 0}) {
        ExpressionEditElement e(active, "int(x^2, x);");
        const std::string bytes = record(e);
        auto back = read(bytes);
        ASSERT_EQ(back.size(), 1u);
        ASSERT_NE(edit(back[0]), nullptr);
        // Comparing the rewritten bytes catches any field lost or changed on the way, without
        // naming the fields one by one.
        EXPECT_EQ(record(*back[0]), bytes);
        EXPECT_EQ(edit(back[0])->active(), active != 0);
    }
    // Text and expression disagree: the text wins.  An expression that cannot be read gives no
    // element, and the next record is read as usual.
    KWorksheetWriter disagree;
    // Written by hand because an element keeps its two halves in agreement. The fields are the
    // style index, the active flag, the text and the encoded expression.
    disagree.writeRaw("{XPPEDIT ").writeInt(19).writeInt(1).writeQuotedString("a+b;");
    disagree.writeExpression(parse_text("c*d;"));
    disagree.writeRaw("}");
    // The broken record stands between two good ones, so the third result shows whether the reader
    // skipped it to its end.
    auto read1 = read(disagree.getBuffer() + "{XPPEDIT 19 1 \"x;\" \"not an encoding\"}" + disagree.getBuffer());
    ASSERT_EQ(read1.size(), 3u);
    ASSERT_NE(edit(read1[0]), nullptr);
    EXPECT_EQ(printed(edit(read1[0])->expression()), "a+b");
    EXPECT_EQ(read1[1], nullptr);
    ASSERT_NE(edit(read1[2]), nullptr) << "the reader stays in step";
    // A style index the element cannot hold gives its flag's default.
    auto read2 = read("{XPPEDIT 99999999 0 \"y;\" " + std::string(disagree.getBuffer()).substr(std::string(disagree.getBuffer()).rfind(" \"")));
    ASSERT_EQ(read2.size(), 1u);
    ASSERT_NE(edit(read2[0]), nullptr);
    EXPECT_EQ(edit(read2[0])->styleIndex(), ExpressionEditElement::kInertStyle);

    // The marked part: the selected subexpression with its typeset text.
    auto* e = placed(new ExpressionEditElement(1, "x^2+1;"));
    // The session must exist before session() is used below.
    ASSERT_TRUE(e->mathEditing().ensureSession());
    NodeCursor* cursor = node_cursor_new();
    // The path leads to the sum, and first and last both name its operand 1, which is x^2.
    int_stack_push(cursor->path, 1);
    cursor->selected = 1;
    cursor->first = cursor->last = 1;
    e->mathEditing().session()->selectCursor(cursor);
    node_cursor_free(cursor);
    e->mathEditing().session()->showSelection();
    // The mark is set directly on the element, since the test selects inside the session and not
    // through the window's selection.
    e->mark = 2;
    auto part = read(record(*e, true));
    ASSERT_EQ(part.size(), 1u);
    ASSERT_NE(edit(part[0]), nullptr);
    EXPECT_EQ(printed(edit(part[0])->expression()), "x^2");
}

// ---- exports --------------------------------------------------------------------------------------

TEST_F(ExpressionEditTest, ExportsWriteTheInputText) {
    ExpressionEditElement e(1, "x+1;");
    std::ostringstream text;
    KExportWriter textWriter(&text, 0);
    // Line prefix mode 1 accounts for the "> " in front of the expected text.
    textWriter.setLinePrefixMode(1);
    WalkControl control;
    control.exportWriter = &textWriter;
    control.storePass(PASS_LEAF);
    e.exportText(control);
    textWriter.writeString("", true);
    EXPECT_EQ(text.str(), "> x+1;");

    // Each call uses a fresh stream and writer, so one element's output cannot run into the next.
    auto latexOf = [&](ExpressionEditElement& element) {
        std::ostringstream out;
        KLatexExportWriter writer(&out, 0);
        WalkControl c;
        c.exportWriter = &writer;
        c.storePass(PASS_LEAF);
        element.exportLatexElement(c);
        writer.writeString("", true);
        return out.str();
    };
    const std::string latex = latexOf(e);
    const std::string head = "\\kelvoinline{active}{2d}{x+1;}{%\r\n";
    ASSERT_EQ(latex.substr(0, head.size()), head) << latex;
    // The search starts behind the head, so the match must come from the typeset body and not from
    // the input text "x+1;" in the head.
    EXPECT_NE(latex.find("x + 1", head.size()), std::string::npos) << latex;
    // The tail is four characters long: percent sign, carriage return, line feed and closing
    // brace.
    EXPECT_EQ(latex.substr(latex.size() - 4), "%\r\n}") << latex;
    ExpressionEditElement inert(0, "{a}");
    // Braces in the input text must come out escaped, or they would unbalance the macro's
    // arguments. Searching backwards from position 0 can match just at the start, so this is a
    // prefix test.
    EXPECT_EQ(latexOf(inert).rfind("\\kelvoinline{inert}{2d}{\\{a\\}}{%", 0), 0u) << latexOf(inert);
    ExpressionEditElement empty(1, "");
    EXPECT_EQ(latexOf(empty), "");
}

// ---- execution ------------------------------------------------------------------------------------

TEST_F(ExpressionEditTest, OnlyActiveInputRuns) {
    auto* active = placed(new ExpressionEditElement(1, "x+1;"));
    KString text;
    active->collectInputText(text);
    EXPECT_STREQ(text.text(), "x+1;\n");
    // The length counts the added line end: four characters of "x+1;" and the newline make 5.
    EXPECT_EQ(active->inputTextLength(), 5);
    ASSERT_TRUE(active->command(EditCommand(EditAction::Enter)));
    EXPECT_EQ(group->runs, 1);
    // Execute from the expression-editing bar (Replace with nothing typed) runs it too.
    ASSERT_TRUE(active->command(EditCommand(EditAction::MathEditorOperation, {}, MenuCommand{commandOfItem(EDIT_REPLACE_TEXT)})));
    // The same group is still in place, so the count goes on from 1 to 2.
    EXPECT_EQ(group->runs, 2);

    // This call puts a new group into the fixture, so the 0 expected below belongs to the inert
    // input and is not affected by the two runs above.
    auto* inert = placed(new ExpressionEditElement(0, "y;"));
    KString none;
    inert->collectInputText(none);
    EXPECT_EQ(none.length(), 0);
    EXPECT_EQ(inert->inputTextLength(), 0);
    // The command's answer is left unchecked; what matters is that no run reaches the group.
    inert->command(EditCommand(EditAction::Enter));
    EXPECT_EQ(group->runs, 0);
}

// An edit through the session changes the element in place and the text follows.
TEST_F(ExpressionEditTest, AnEditChangesTheElementInPlace) {
    auto* e = placed(new ExpressionEditElement(1, "a+b;"));
    ASSERT_TRUE(e->mathEditing().ensureSession());
    NodeCursor* cursor = node_cursor_new();
    int_stack_push(cursor->path, 1);
    cursor->selected = 1;
    // For a+b the operands are a, 1, b, 1, so number 3 is b.
    cursor->first = cursor->last = 3;   // a sum's operands are term, coefficient pairs
    e->mathEditing().session()->selectCursor(cursor);
    node_cursor_free(cursor);
    e->mark = 2;
    // Checks the selection before the edit, so a wrong cursor path is reported here and not as a
    // failed replacement.
    ASSERT_EQ(printed(e->mathEditing().session()->selectedExpression()), "b");
    ASSERT_TRUE(e->mathEditing().editorCommand(EDIT_REPLACE_TEXT, "c"));
    EXPECT_EQ(printed(e->expression()), "a+c");
    EXPECT_STREQ(e->text(), "a+c;");
    EXPECT_EQ(root->childCount(), 1) << "no new group";
}

// ---- the context menus ------------------------------------------------------------------------------

TEST_F(ExpressionEditTest, BothInputsShowTheInputMenu) {
    struct Row {
        const char* name;
        bool typeset;
        int active;
        // Expected output of menuState(): 1551 is checked for the typeset input, 1552 for an
        // active one, and 1554 is enabled just when the input is active.
        const char* state;
    } rows[] = {
        {"typeset, active", true, 1, "1551ce 1552ce 1554e "},
        {"typeset, inert", true, 0, "1551ce 1552e 1554 "},
        {"one-line, active", false, 1, "1551e 1552ce 1554e "},
        {"one-line, inert", false, 0, "1551e 1552e 1554 "},
    };
    for (const Row& r : rows) {
        // Both branches are cast to Element* because the conditional operator finds no common type
        // for two unrelated class pointers.
        Element* e = r.typeset ? static_cast<Element*>(new ExpressionEditElement(r.active, "x;"))
                               : static_cast<Element*>(new InputTextElement(r.active, "x;"));
        placed(e);
        EXPECT_EQ(e->contextMenu()->menuResource(), 1550) << r.name;
        auto menu = inputMenu();
        e->contextMenu()->prepareMenu(menu.get(), 0);
        EXPECT_EQ(menuState(*menu), r.state) << r.name;
    }
}

// Choosing the entry on an active input makes it inert, and the style must change with the flag; a
// single Undo has to bring both back.
TEST_F(ExpressionEditTest, TypeTogglesTheFlagAsOneUndoStep) {
    auto* e = placed(new ExpressionEditElement(1, "x;"));
    ASSERT_TRUE(menuCommand(e, CommandId::ContextKelvoInput));
    EXPECT_FALSE(e->active());
    EXPECT_EQ(e->styleIndex(), ExpressionEditElement::kInertStyle);
    ASSERT_TRUE(doc->undoHistory()->canUndo());
    KString undoText;
    doc->undoHistory()->undoMenuText(undoText);
    EXPECT_NE(std::string(undoText.text()).find("Expression Edit"), std::string::npos) << undoText.text();
    doc->undoHistory()->undo(window->caret());
    // After Undo the element is looked up through root, group and paragraph instead of through e,
    // which may no longer be the element in the tree.
    auto* back = dynamic_cast<ExpressionEditElement*>(root->childAt(0)->childAt(0)->childAt(0));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->active());
    EXPECT_EQ(back->styleIndex(), ExpressionEditElement::kActiveStyle);
}

// Standard Math turns each input into the other, keeping the flag and the text; Undo brings
// the typeset input back.
TEST_F(ExpressionEditTest, StandardMathConvertsBetweenTheInputs) {
    for (int active : {1, 0}) {
        auto* line = placed(new InputTextElement(active, "a+b;"));
        // The parent is saved first, because the conversion puts another element in place of line,
        // and line is not used afterwards.
        Element* p = line->parent();
        ASSERT_TRUE(line->runMenuEntry(itemOf(CommandId::ContextStandardMath)));
        auto* e = dynamic_cast<ExpressionEditElement*>(p->childAt(0));
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->text(), "a+b;");
        EXPECT_EQ(printed(e->expression()), "a+b");
        EXPECT_EQ(e->active(), active != 0);

        // The caret was placed on the element that has just been replaced, so it is moved to the
        // new one before the next command.
        window->caret()->setPosition(e, 0);
        ASSERT_TRUE(menuCommand(e, CommandId::ContextStandardMath));
        auto* again = dynamic_cast<InputTextElement*>(p->childAt(0));
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(again->text(), "a+b;");
        EXPECT_EQ(again->active(), active != 0);
        KString undoText;
        ASSERT_TRUE(doc->undoHistory()->undoMenuText(undoText));
        EXPECT_NE(std::string(undoText.text()).find("Expression Edit"), std::string::npos) << undoText.text();
        // Takes back just the second conversion, so the typeset input is expected and not the
        // one-line input the round began with.
        doc->undoHistory()->undo(window->caret());
        auto* restored = dynamic_cast<ExpressionEditElement*>(p->childAt(0));
        ASSERT_NE(restored, nullptr);
        EXPECT_STREQ(restored->text(), "a+b;");
    }
}

TEST_F(ExpressionEditTest, CorrectRepairsTheTextOrBeeps) {
    auto* e = placed(new ExpressionEditElement(1, "x+"));
    ASSERT_TRUE(menuCommand(e, CommandId::ContextRepair));
    // The repaired text is not spelled out: it must differ from "x+" and give an expression other
    // than the placeholder.
    EXPECT_STRNE(e->text(), "x+");
    EXPECT_NE(printed(e->expression()), "%?") << e->text();
    EXPECT_EQ(window->beeps, 0);

    auto* fine = placed(new ExpressionEditElement(1, "x+1;"));
    ASSERT_TRUE(menuCommand(fine, CommandId::ContextRepair));
    EXPECT_STREQ(fine->text(), "x+1;");
    EXPECT_EQ(printed(fine->expression()), "x+1");
    // A text that already parses is left as it is and answered with one beep. The window counts
    // across both elements, so this 1 rests on the 0 checked above.
    EXPECT_EQ(window->beeps, 1);
}

// Correct while a computation has a second storage area pushed: the default area is not
// reset under it, so its DAGs stay as they were (either input).
TEST_F(ExpressionEditTest, CorrectDuringAComputationKeepsTheStorageInUse) {
    for (bool typeset : {true, false}) {
        SCOPED_TRACE(typeset ? "typeset input" : "one-line input");
        Element* e = typeset ? static_cast<Element*>(new ExpressionEditElement(1, "x+"))
                             : static_cast<Element*>(new InputTextElement(1, "x+"));
        placed(e);
        // Parsed before the push, so that it lies in the default area, the one a repair could
        // reset.
        Dag inUse = parse_text("a+b+c;");   // a default-area DAG the computation holds
        StorageArea* pushed = storage_new(0, "computation");
        {
            // The inner block ends the push before storage_delete(), so the area is off the stack
            // when it is deleted.
            StoragePush push(pushed);
            ASSERT_TRUE(e->contextMenu()->runMenuEntry(itemOf(CommandId::ContextRepair)));
            // The top must still be the pushed area at 1, which shows that the repair left the
            // stack as deep as it found it.
            EXPECT_EQ(storage_stack_top(), 1);
        }
        storage_delete(pushed);
        // Printing walks the whole expression, so a reset of the default area during the repair
        // would show up as a different text.
        EXPECT_EQ(printed(inUse), "a+b+c");
    }
}

}  // namespace

// Editing at the inputs of a worksheet window through its keys and its command dispatch: Text
// Input (the tool bar's "T" and the Insert menu's entry) and Input Mode on an empty input, where
// the text takes the input's place; Delete and Backspace at an input's edges, which never merge
// an input with a result, its prompt or another group; Ctrl+End and a click below the last
// group, which move the caret and make no group; Paste with a result marked, which goes to the
// next input and leaves the result; typing over a marked result; and the screen after Undo.
#include <gtest/gtest.h>

// The worksheet streams before Qt, whose emit macro would take their member of that name.
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"

#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/KWorksheetWindow.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/ExecutionGroup.h"
#include "document/tree/CommandId.h"
#include "document/views/WindowView.h"
#include "platform/gui/Clipboard.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "tests/app/worksheet_invariants.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;

class InputCommandTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        registerWorksheetReaders();   // the clipboard's fragment is read back as worksheet records
    }
    Element* root() { return window->document()->root(); }
    std::string outline() { return treeOutline(root()); }
    ExecutionGroup* group(int index) { return dynamic_cast<ExecutionGroup*>(root()->childAt(index)); }
    // A result delivered to the group as the kernel's reply delivers it: typeset math, or one
    // line of text.
    static void giveResult(ExecutionGroup* group, const char* text, bool typeset) {
        InterfaceSettings* settings = interface_default_block();
        const int pretty = settings->prettyprint;
        settings->prettyprint = typeset ? 3 : 0;
        group->output(parse_text(text), kOutputResult);
        settings->prettyprint = pretty;
    }
    // A worksheet of groups with the prompt "> ", each with its result when one is given.
    void reopenWithResults(const std::vector<std::pair<const char*, const char*>>& inputsAndResults,
                           bool typeset = true) {
        std::vector<const char*> inputs;
        for (const auto& [in, out] : inputsAndResults) inputs.push_back(in);
        reopen(worksheetOf(inputs));
        for (int i = 0; i < root()->childCount(); ++i) {
            static_cast<ParagraphElement*>(group(i)->firstChild())->setPrompt("> ");
            if (const char* result = inputsAndResults[static_cast<std::size_t>(i)].second)
                giveResult(group(i), result, typeset);
        }
        window->relayoutAll();
        window->document()->undoHistory()->clear();
    }
    // The window point of a document point.
    Point windowPoint(int x, int y) {
        ElementPoint w;
        window->view()->geometry().documentToWindowXY(x, y, w);
        return Point(w.x, w.y);
    }
    // The worksheet of a file's text, as opening the file reads it; null when that fails.
    static std::unique_ptr<WorksheetDocument> readFromText(const std::string& text) {
        KWorksheetReader reader;
        if (!reader.openMemory(text)) return nullptr;
        std::unique_ptr<WorksheetDocument> back;
        std::unique_ptr<ElementPosition> mark;
        std::unique_ptr<KViewOptions> options;
        if (!readWorksheet(reader, nullptr, back, mark, options, true)) return nullptr;
        return back;
    }
    // Marks a whole element (a group or a result) as a selection, the caret in it.
    void markWhole(Element* e) {
        window->clearMarks();
        Element* stop = firstCaretStop(*e);
        window->caret()->setPosition(stop ? stop : e, 0);
        markSubtree(*e, 1);
        for (Element* p = e->parent(); p; p = p->parent()) p->mark = 2;
    }
};

TEST_F(InputCommandTest, TextInputOnAnEmptyInputPutsTextInItsPlace) {
    struct Row {
        const char* name;
        std::function<void(InputCommandTest&)> prepare;
        CommandId command;
        const char* before;   // the worksheet before the command
        const char* after;    // and after it, once "ab" is typed
    } rows[] = {
        {"the tool bar's T on the first input of a new worksheet", [](InputCommandTest&) {}, CommandId::TextInput,
         "S[G[P>[I:]] _]", "S[G[P>[T:ab]] _]"},
        {"Input Mode on the first input of a new worksheet", [](InputCommandTest&) {}, CommandId::ToggleInputMode,
         "S[G[P>[I:]] _]", "S[G[P>[T:ab]] _]"},
        {"T on the input a run went on to",
         [](InputCommandTest& t) {
             t.type("1+1;");
             auto* group = static_cast<ExecutionGroup*>(t.root()->firstChild());
             group->advanceToNextInput();
         },
         CommandId::TextInput, "S[G[P>[I:1+1;]] G[P>[I:]] _]", "S[G[P>[I:1+1;]] G[P>[T:ab]] _]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(std::make_unique<WorksheetDocument>(nullptr));
        // The program's idle time lets the empty worksheet's placeholder make the first input.
        window->executeAction(EditAction::Idle);
        r.prepare(*this);
        ASSERT_EQ(outline(), r.before);
        EXPECT_TRUE(window->command(r.command));
        EXPECT_EQ(window->caret()->element()->elementKind(), KIND_TEXT);
        type("ab");
        EXPECT_EQ(outline(), r.after);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        // Undo brings the input back (the typing first, then the command).
        window->executeAction(EditAction::Undo);
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), r.before);
    }
}

// Text Input with the caret inside an input's text: the text goes where the caret stands, before
// the part after the caret; at the input's start before the input, at its end after it.
TEST_F(InputCommandTest, TextInputInsideAnInputStandsAtTheCaret) {
    struct Row {
        const char* name;
        int offset;
        const char* after;
    } rows[] = {
        {"at the start", 0, "S[G[P>[T:ab I:x+y;]]]"},
        {"in the middle", 2, "S[G[P>[I:x+ T:ab I:y;]]]"},
        {"at the end", 4, "S[G[P>[I:x+y; T:ab]]]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(worksheetOf({"x+y;"}));
        static_cast<ParagraphElement*>(root()->firstChild()->firstChild())->setPrompt("> ");
        window->caret()->setPosition(firstInput(root()), r.offset);
        EXPECT_TRUE(window->command(CommandId::TextInput));
        type("ab");
        EXPECT_EQ(outline(), r.after);
    }
}

// Delete at an input's end and Backspace at its start stay inside the input: a result after it,
// the next group, the prompt and the group before are left as they are (a beep); Undo then
// has nothing of theirs to bring back.  Two input lines of one group join into the first.
TEST_F(InputCommandTest, DeleteAndBackspaceAtAnInputsEdgesKeepResultsPromptsAndGroups) {
    struct Row {
        const char* name;
        int group;
        bool end;        // the caret at the input's end (Delete), else at its start (Backspace)
        const char* typed;   // typed afterwards
        const char* after;
    } rows[] = {
        {"Delete before a result", 0, true, "+2", "S[G[P>[I:1+1;+2] O[M]] G[P>[I:a;]] G[P>[I:b;] O[M]]]"},
        {"Delete before the next group", 1, true, "x", "S[G[P>[I:1+1;] O[M]] G[P>[I:a;x]] G[P>[I:b;] O[M]]]"},
        {"Delete at the last input's end", 2, true, "", "S[G[P>[I:1+1;] O[M]] G[P>[I:a;]] G[P>[I:b;] O[M]]]"},
        {"Backspace after a result of the group before", 2, false, "z",
         "S[G[P>[I:1+1;] O[M]] G[P>[I:a;]] G[P>[I:zb;] O[M]]]"},
        {"Backspace after the group before", 1, false, "z", "S[G[P>[I:1+1;] O[M]] G[P>[I:za;]] G[P>[I:b;] O[M]]]"},
        {"Backspace at the first input's start", 0, false, "z",
         "S[G[P>[I:z1+1;] O[M]] G[P>[I:a;]] G[P>[I:b;] O[M]]]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopenWithResults({{"1+1;", "2;"}, {"a;", nullptr}, {"b;", "b;"}});
        const std::string before = outline();
        InputTextElement* in = firstInput(group(r.group));
        window->caret()->setPosition(in, r.end ? in->textLength() : 0);
        key(r.end ? KEY_DELETE : KEY_BACKSPACE);
        EXPECT_EQ(outline(), before);
        EXPECT_EQ(window->caret()->element(), in) << "the caret left the input";
        EXPECT_EQ(window->caret()->offset(), r.end ? in->textLength() : 0);
        type(r.typed);
        EXPECT_EQ(outline(), r.after);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        // Undo takes the typing back: the worksheet is as it was.
        if (*r.typed) window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), before);
    }
}

TEST_F(InputCommandTest, TwoInputLinesOfAGroupJoinIntoTheFirstWithItsPrompt) {
    reopenWithResults({{"a:=1;", "1;"}});
    // A second input line (as a statement that goes on makes it) after the first.
    auto* second = new ParagraphElement(ParagraphElement::STYLE_NORMAL, nullptr);
    second->insertChild(new InputTextElement(1, "b:=2;"), nullptr, kInsertAfter);
    group(0)->insertChild(second, group(0)->firstChild(), kInsertAfter);
    window->relayoutAll();
    window->document()->undoHistory()->clear();
    const std::string before = outline();
    ASSERT_EQ(before, "S[G[P>[I:a:=1;] P[I:b:=2;] O[M]]]");
    window->caret()->setPosition(second->firstChild(), 0);
    key(KEY_BACKSPACE);
    const std::string joined = outline();
    EXPECT_TRUE(joined == "S[G[P>[I:a:=1; I:b:=2;] O[M]]]" || joined == "S[G[P>[I:a:=1;b:=2;] O[M]]]") << joined;
    window->executeAction(EditAction::Undo);
    EXPECT_EQ(outline(), before);
}

// Ctrl+End and a click below the last group move the caret to the worksheet's end and change
// nothing: no group is made, none is saved.  One Ctrl+End reaches the end also when the
// worksheet was just opened and most of it has not been laid out yet.
TEST_F(InputCommandTest, CtrlEndAndAClickBelowTheLastGroupMakeNoGroup) {
    struct Row {
        const char* name;
        int groups;
        bool click;
        bool emptyLast;   // the last group an empty input, as a run leaves it
    } rows[] = {
        {"Ctrl+End", 3, false, false},
        {"a click below the last group", 3, true, false},
        {"Ctrl+End after a run's new empty input", 3, false, true},
        {"a click below a run's new empty input", 3, true, true},
        {"Ctrl+End in a long worksheet of outputs of many heights, just opened", 60, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::pair<const char*, const char*>> groups;
        for (int i = 0; i < r.groups; ++i) groups.push_back({"p:=x;", i % 7 ? nullptr : "x+1;"});
        if (r.emptyLast) groups.push_back({"", nullptr});
        reopenWithResults(groups);
        for (int i = 0; i < r.groups; i += 5) {
            // Tall outputs here and there, as plots are: the heights of the groups not laid out
            // yet are guesses.
            std::string lines;
            for (int k = 0; k < 12 + i % 20; ++k) lines += "line\n";
            auto* output = new ParagraphElement(ParagraphElement::STYLE_TEXT_OUTPUT, nullptr);
            output->insertChild(new TextElement(-1, lines.c_str()), nullptr, kInsertAfter);
            group(i)->appendOutput(output, false);
        }
        // Written and opened again, as a file is opened: its placeholder after the last group,
        // the groups below the window waiting for their layout.
        KWorksheetWriter writer;
        ASSERT_TRUE(window->document()->writeWorksheet(writer, nullptr, nullptr, true));
        std::unique_ptr<WorksheetDocument> back = readFromText(writer.getBuffer());
        ASSERT_TRUE(back);
        reopen(std::move(back));
        const std::string before = outline();
        if (r.click) {
            const Point below(100, window->canvasSize().height - 5);
            window->mouseButtonDown(MouseEvent(below, 1, MOUSE_LEFT, 0));
            window->mouseButtonUp(MouseEvent(below, 1, MOUSE_LEFT, 0));
        } else {
            key(KEY_END | KEY_MOD1);
        }
        window->executeAction(EditAction::Idle);   // the program's idle time, as after every key
        EXPECT_EQ(outline(), before);
        if (r.emptyLast) {
            EXPECT_EQ(window->caret()->element(), firstInput(root()->childAt(r.groups)));
        }
        Element* at = window->caret()->element();
        const int offset = window->caret()->offset();
        const int32_t scrolled = window->scrollY;
        key(KEY_END | KEY_MOD1);
        EXPECT_EQ(window->caret()->element(), at) << "the first Ctrl+End stopped short of the end";
        EXPECT_EQ(window->caret()->offset(), offset);
        EXPECT_EQ(window->scrollY, scrolled) << "the first Ctrl+End did not scroll to the end";
        EXPECT_LE(window->docHeight + window->scrollY, window->canvasSize().height + 1) << "the end is not in view";
        EXPECT_EQ(outline(), before);
        KWorksheetWriter saved;
        ASSERT_TRUE(window->document()->writeWorksheet(saved, nullptr, nullptr, true));
        EXPECT_EQ(saved.getBuffer(), writer.getBuffer()) << "what is saved changed";
        // Typing at the end makes the new group.
        const int count = root()->childCount();
        type("c;");
        const std::string texts = groupTexts(root());
        EXPECT_EQ(texts.substr(texts.size() - 3), "c; ");
        EXPECT_EQ(root()->childCount(), count + (r.emptyLast ? 0 : 1)) << "a second empty group";
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
    }
}

// One Ctrl+End on a worksheet of inline 2-D and 3-D plots just opened reaches its end: the
// caret at the end of the last group and the end in view, where a second and a third press
// change nothing.
TEST_F(InputCommandTest, OneCtrlEndReachesTheEndOfAJustOpenedWorksheetOfPlots) {
    static const char* const plots[] = {
        R"KWS({INLPLOT "6&-%'POINTSG6$7$\"\"!F'7$\"\"\"\"\"#-%&TITLEG6#%$abcG-%'C
OLOURG6&%$RGBG\"\"\"F'F'-%'SYMBOLG6#%$BOXG" 2 300 200 200 1 1 1 1 1 1 1 1 1 2.5 30 60 })KWS",
        R"KWS({INLPLOT "6'-%)POLYGONSG6#7%7%\"\"!F(F(7%\"\"\"F(F(7%F(\"\"\"\"\"\"
-%&STYLEG6#%'HIDDENG-%*AXESSTYLEG6#%&FRAMEG-%+PROJECTIONG6%\"#5\"#?\"
\"$-%(SCALINGG6#%,CONSTRAINEDG" 3 300 200 200 })KWS",
    };
    std::string text = "{VERSION 3 0 \"Linux\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 ";
    for (int k = 0; k < 12; ++k) {
        const std::string input = "p" + std::to_string(k) + " := " + std::to_string(k) + ";";
        text += "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 " + std::to_string(input.size()) + " \"" + input +
                "\" }}{PARA 13 \"\" 1 \"\" " + plots[k % 2] + "}}\n";
    }
    text += "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 5 \"last;\" }}{PARA 11 \"\" 1 \"\" {TEXT -1 4 \"last\" }}}}\n";
    KWorksheetReader reader;
    ASSERT_TRUE(reader.openMemory(text));
    std::unique_ptr<WorksheetDocument> back;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
    ASSERT_TRUE(readWorksheet(reader, nullptr, back, mark, options, true));
    mark.reset();
    reopen(std::move(back));
    ASSERT_EQ(root()->childCount(), 14) << outline();   // 13 groups and the placeholder
    const std::string before = outline();
    std::vector<std::pair<Element*, int>> places;
    std::vector<int32_t> scrolls;
    for (int press = 0; press < 3; ++press) {
        key(KEY_END | KEY_MOD1);
        window->executeAction(EditAction::Idle);   // the program's idle time, as after every key
        places.emplace_back(window->caret()->element(), window->caret()->offset());
        scrolls.push_back(window->scrollY);
    }
    EXPECT_EQ(places[1], places[0]) << "the first Ctrl+End stopped short of the end";
    EXPECT_EQ(places[2], places[0]);
    EXPECT_EQ(scrolls[1], scrolls[0]) << "the first Ctrl+End did not scroll to the end";
    EXPECT_EQ(scrolls[2], scrolls[0]);
    EXPECT_LE(window->docHeight + window->scrollY, window->canvasSize().height + 1) << "the end is not in view";
    EXPECT_TRUE(places[0].first == root()->lastChild() || contains(*root()->childAt(12), places[0].first));
    EXPECT_EQ(outline(), before);
}

// Paste with a result marked: the result stays, and what was copied goes in at the next input
// (the start of the next group's input, or a new group at the end); a pasted group keeps its
// results as results of the group, in their paragraph style.
TEST_F(InputCommandTest, PasteWithAResultMarkedGoesToTheNextInputAndLeavesTheResult) {
    struct Row {
        const char* name;
        int resultOf;   // the group whose result is marked
        bool copyGroup;   // the first group copied whole, else the text "a" copied
        const char* after;
    } rows[] = {
        {"text, a group follows", 0, false, "S[G[P>[I:c:=10;] O[M]] G[P>[I:ad;] O[M]]]"},
        {"text, the last group", 1, false, "S[G[P>[I:c:=10;] O[M]] G[P>[I:d;] O[M]] G[P>[I:a]]]"},
        {"a group, a group follows", 0, true,
         "S[G[P>[I:c:=10;] O[M]] G[P>[I:c:=10;] O[M]] G[P>[I:d;] O[M]]]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopenWithResults({{"c:=10;", "10;"}, {"d;", "d;"}});
        if (r.copyGroup) {
            markWhole(group(0));
            ASSERT_TRUE(window->command(CommandId::Copy));
        } else {
            Clipboard::clear();
            Clipboard::copyString(String("a"));
        }
        window->clearMarks();
        const int style = static_cast<ParagraphElement*>(group(0)->lastChild())->styleIndex;
        markWhole(group(r.resultOf)->lastChild()->firstChild());
        EXPECT_TRUE(window->command(CommandId::Paste));
        EXPECT_EQ(outline(), r.after);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        for (int i = 0; i < root()->childCount(); ++i) {
            Element* last = group(i) ? group(i)->lastChild() : nullptr;
            if (last && last->isOutput()) {
                EXPECT_EQ(static_cast<ParagraphElement*>(last)->styleIndex, style) << "the result of group " << i;
            }
        }
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), "S[G[P>[I:c:=10;] O[M]] G[P>[I:d;] O[M]]]");
    }
}

// Groups pasted at the end of a group's input, where only its results follow, land whole
// behind that group (a split there left the results heading a group of their own); pasted at
// the input's start they go in front of the group.  Undo takes the paste back.
TEST_F(InputCommandTest, PastedGroupsLandWholeBesideTheGroupAtTheCaret) {
    struct Row {
        const char* name;
        bool end;   // the caret at the end of the first group's input, else at its start
        const char* after;
    } rows[] = {
        {"at the end of an input with a result", true,
         "S[G[P>[I:c:=10;] O[M]] G[P>[I:d;] O[M]] G[P>[I:d;] O[M]]]"},
        {"at the start of an input with a result", false,
         "S[G[P>[I:d;] O[M]] G[P>[I:c:=10;] O[M]] G[P>[I:d;] O[M]]]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopenWithResults({{"c:=10;", "10;"}, {"d;", "d;"}});
        const std::string before = outline();
        markWhole(group(1));
        ASSERT_TRUE(window->command(CommandId::Copy));
        window->clearMarks();
        InputTextElement* in = firstInput(group(0));
        window->caret()->setPosition(in, r.end ? in->textLength() : 0);
        EXPECT_TRUE(window->command(CommandId::Paste));
        EXPECT_EQ(outline(), r.after);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), before);
    }
}

// A group pasted at the start of a section's heading (the caret before its first letter, or on
// the section as a whole) goes in front of the section.  It went behind the heading, though the
// caret stood before it, or in front of the heading inside the section, which is written headed
// by its first paragraph and was read back with a new empty heading.
TEST_F(InputCommandTest, PastedGroupsGoInFrontOfASectionAtTheStartOfItsHeading) {
    struct Row {
        const char* name;
        bool onSection;   // the caret on the section, else at the start of its heading's text
    } rows[] = {
        {"at the start of the heading", false},
        {"on the section", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopenWithResults({{"c:=10;", "10;"}, {"d;", nullptr}});
        auto* section = new SectionElement(1);
        Element* heading = section->firstChild();
        heading->destroyChild(heading->firstChild());
        heading->insertChild(new TextElement(-1, "Intro"), nullptr, kInsertAfter);
        ASSERT_TRUE(root()->insertChild(section, group(1), kInsertBefore));
        ExecutionGroup* inside = groupWith("e;");
        static_cast<ParagraphElement*>(inside->firstChild())->setPrompt("> ");
        section->insertChild(inside, nullptr, kInsertAfter);
        window->relayoutAll();
        window->document()->undoHistory()->clear();
        const std::string before = outline();
        ASSERT_EQ(before, "S[G[P>[I:c:=10;] O[M]] S[P[T:Intro] G[P>[I:e;]]] G[P>[I:d;]]]");
        markWhole(group(0));
        ASSERT_TRUE(window->command(CommandId::Copy));
        window->clearMarks();
        if (r.onSection) window->caret()->setPosition(section, 0);
        else window->caret()->setPosition(section->firstChild()->firstChild(), 0);
        EXPECT_TRUE(window->command(CommandId::Paste));
        EXPECT_EQ(outline(), "S[G[P>[I:c:=10;] O[M]] G[P>[I:c:=10;] O[M]] S[P[T:Intro] G[P>[I:e;]]] G[P>[I:d;]]]");
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), before);
    }
}

// Paste with a group marked while the caret stands on another group's result: the marked group
// goes and the paste lands at the next input.  It went to the result: text was refused there
// and lost, a copied input went into the result's line, an input inside an output.
TEST_F(InputCommandTest, PasteOverAMarkedGroupWithTheCaretOnAResultLandsAtTheNextInput) {
    reopenWithResults({{"c:=10;", "10;"}, {"d;", "d;"}, {"e;", "e;"}});
    Clipboard::clear();
    Clipboard::copyString(String("a"));
    markWhole(group(2));
    window->caret()->setPosition(group(0)->lastChild()->firstChild(), 0);
    EXPECT_TRUE(window->command(CommandId::Paste));
    EXPECT_EQ(outline(), "S[G[P>[I:c:=10;] O[M]] G[P>[I:ad;] O[M]]]");
    EXPECT_EQ(worksheetFault(root(), window->caret()), "");
    window->executeAction(EditAction::Undo);
    EXPECT_EQ(outline(), "S[G[P>[I:c:=10;] O[M]] G[P>[I:d;] O[M]] G[P>[I:e;] O[M]]]");
}

// A result copied and pasted into another group's lines is one of that group's outputs there,
// as the saved worksheet reads it back (it was a plain line on the screen and came back from
// the file as an output).
TEST_F(InputCommandTest, AResultPastedIntoAGroupIsAnOutputAsTheWorksheetReadsItBack) {
    reopenWithResults({{"c:=10;", "10;"}, {"d;", nullptr}});
    markWhole(group(0)->lastChild()->firstChild());
    ASSERT_TRUE(window->command(CommandId::Copy));
    window->clearMarks();
    // The caret behind the last element of the second group's line, as Right leaves it.
    window->caret()->setPosition(group(1)->firstChild(), group(1)->firstChild()->childCount());
    EXPECT_TRUE(window->command(CommandId::Paste));
    EXPECT_EQ(outline(), "S[G[P>[I:c:=10;] O[M]] G[P>[I:d;] O[M]]]");
    EXPECT_EQ(worksheetFault(root(), window->caret()), "");
    KWorksheetWriter writer;
    ASSERT_TRUE(window->document()->writeWorksheet(writer, nullptr, nullptr, true));
    std::unique_ptr<WorksheetDocument> back = readFromText(writer.getBuffer());
    ASSERT_TRUE(back);
    EXPECT_EQ(treeOutline(back->root()), "S[G[P>[I:c:=10;] O[M]] G[P>[I:d;] O[M]] _]");
    window->executeAction(EditAction::Undo);
    EXPECT_EQ(outline(), "S[G[P>[I:c:=10;] O[M]] G[P>[I:d;]]]");
}

// Delete and Backspace on a selection that holds a group's whole input line, or all of the
// line's contents, but not the whole group: what is marked goes and an empty input with its
// prompt stays first in the group, before the results (the line went and the results headed the
// group, or an empty line without input stayed).  Undo brings the line back.
TEST_F(InputCommandTest, DeletingAMarkedInputLineLeavesAnEmptyInputBeforeTheResults) {
    struct Row {
        const char* name;
        int code;
        bool wholeLine;   // the paragraph marked, else only its contents
    } rows[] = {
        {"Backspace on the line", KEY_BACKSPACE, true},
        {"Delete on the line", KEY_DELETE, true},
        {"Delete on the line's contents", KEY_DELETE, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopenWithResults({{"c:=10;", "10;"}, {"d;", nullptr}});
        const std::string before = outline();
        Element* line = group(0)->firstChild();
        markWhole(line);
        if (!r.wholeLine) line->mark = 2;   // the line's end is not in the selection
        key(r.code);
        EXPECT_EQ(outline(), "S[G[P>[I:] O[M]] G[P>[I:d;]]]");
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        EXPECT_EQ(window->caret()->element(), firstInput(group(0)));
        type("e;");
        EXPECT_EQ(outline(), "S[G[P>[I:e;] O[M]] G[P>[I:d;]]]");
        window->executeAction(EditAction::Undo);
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), before);
    }
}

// Edit > Split at the caret: the part after the caret becomes a group of its own that starts
// with its input line and the prompt; results stay behind the input they belong to, so at the
// end of an input that only results follow nothing is split off (it made a group of results).
// Undo joins the parts again.
TEST_F(InputCommandTest, SplitGroupLeavesEachPartStartingWithItsInputLine) {
    struct Row {
        const char* name;
        bool textLine;   // the first group's line a text run "c:=10;", else its input
        int offset;      // the caret's offset in that line
        const char* after;
    } rows[] = {
        {"at the end of an input with a result", false, 6, ""},
        {"inside a text line with a result", true, 2, "S[G[P>[T:c:]] G[P>[T:=10;] O[M]] G[P>[I:d;]]]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopenWithResults({{"c:=10;", "10;"}, {"d;", nullptr}});
        Element* line = group(0)->firstChild();
        Element* at = firstInput(group(0));
        if (r.textLine) {
            at = new TextElement(-1, "c:=10;");
            line->destroyChild(firstInput(group(0)));
            line->insertChild(at, nullptr, kInsertAfter);
        }
        window->relayoutAll();
        window->document()->undoHistory()->clear();
        const std::string before = outline();
        window->caret()->setPosition(at, r.offset);
        window->command(CommandId::SplitGroup);
        EXPECT_EQ(outline(), r.textLine ? r.after : before);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), before);
    }
}

// The prompt a line gets when it comes to head a group (Edit > Split before a group's second line;
// Return on an input line outside any group, which wraps it in one) is part of the edit: Undo
// gives the line back without it and Redo brings it again (the line kept the prompt after Undo,
// and Redo of the wrap gave a group whose line had none).
TEST_F(InputCommandTest, UndoAndRedoGiveBackThePromptALineHeadingAGroupGot) {
    struct Row {
        const char* name;
        std::function<void(InputCommandTest&)> edit;
        const char* before;
        const char* after;
    } rows[] = {
        {"Split at the end of a group's input, a text line following",
         [](InputCommandTest& t) {
             auto* note = new ParagraphElement(ParagraphElement::STYLE_NORMAL, nullptr);
             note->insertChild(new TextElement(-1, "note"), nullptr, kInsertAfter);
             t.group(0)->insertChild(note, t.group(0)->firstChild(), kInsertAfter);
             t.window->relayoutAll();
             t.window->document()->undoHistory()->clear();
             InputTextElement* in = firstInput(t.group(0));
             t.window->caret()->setPosition(in, in->textLength());
             t.window->command(CommandId::SplitGroup);
         },
         "S[G[P>[I:c:=10;] P[T:note]] G[P>[I:d;]]]", "S[G[P>[I:c:=10;]] G[P>[T:note]] G[P>[I:d;]]]"},
        {"Return on an input line outside any group",
         [](InputCommandTest& t) {
             Element* line = t.group(0)->firstChild();
             t.root()->insertChild(line->cloneElement(), t.group(0), kInsertAfter);
             auto* loose = static_cast<ParagraphElement*>(t.root()->childAt(1));
             loose->setPrompt(nullptr);
             t.window->relayoutAll();
             t.window->document()->undoHistory()->clear();
             t.window->caret()->setPosition(firstInput(loose), 0);
             t.key(KEY_RETURN);
         },
         "S[G[P>[I:c:=10;]] P[I:c:=10;] G[P>[I:d;]]]", "S[G[P>[I:c:=10;]] G[P>[I:c:=10;]] G[P>[I:d;]]]"},
        {"Return on an input put into a result line outside any group",
         [](InputCommandTest& t) {
             auto* loose = new ParagraphElement(ParagraphElement::STYLE_NORMAL, nullptr);
             loose->setOutput(true);
             loose->insertChild(new MathElement(parse_text("x+1;"), MathElement::kResultStyleIndex), nullptr,
                                kInsertAfter);
             loose->insertChild(new InputTextElement(1, "e;"), nullptr, kInsertAfter);
             loose->insertChild(new MathElement(parse_text("y+1;"), MathElement::kResultStyleIndex), nullptr,
                                kInsertAfter);
             t.root()->insertChild(loose, t.group(0), kInsertAfter);
             t.window->relayoutAll();
             t.window->document()->undoHistory()->clear();
             t.window->caret()->setPosition(firstInput(loose), 0);
             t.key(KEY_RETURN);
         },
         "S[G[P>[I:c:=10;]] O[M I:e; M] G[P>[I:d;]]]", "S[G[P>[I:c:=10;]] O[M] G[P>[I:e;]] O[M] G[P>[I:d;]]]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopenWithResults({{"c:=10;", nullptr}, {"d;", nullptr}});
        r.edit(*this);
        EXPECT_EQ(outline(), r.after);
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), r.before);
        window->executeAction(EditAction::Redo);
        EXPECT_EQ(outline(), r.after);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
    }
}

// Edit > Split with the caret inside a result that a further input line of the group follows:
// the result is not split; the group splits behind it, before that input line.  Inside the
// result's text nothing was split, and between two elements of a result its second part headed
// a group of its own, shown as an input line with a prompt.
TEST_F(InputCommandTest, SplitInsideAResultSplitsTheGroupBehindTheResult) {
    reopenWithResults({{"c:=10;", "10;"}, {"d;", nullptr}}, false);
    auto* more = new ParagraphElement(ParagraphElement::STYLE_NORMAL, "> ");
    auto* in = new InputTextElement(1, nullptr);
    in->setText("e;");
    more->insertChild(in, nullptr, kInsertAfter);
    group(0)->insertChild(more, nullptr, kInsertAfter);
    window->relayoutAll();
    window->document()->undoHistory()->clear();
    const std::string before = outline();
    const std::string result = treeOutline(group(0)->childAt(1));
    ASSERT_EQ(before, "S[G[P>[I:c:=10;] " + result + " P>[I:e;]] G[P>[I:d;]]]");
    auto* text = dynamic_cast<TextElement*>(group(0)->childAt(1)->firstChild());
    ASSERT_NE(text, nullptr);
    window->caret()->setPosition(text, text->textLength() - 1);
    window->command(CommandId::SplitGroup);
    EXPECT_EQ(outline(), "S[G[P>[I:c:=10;] " + result + "] G[P>[I:e;]] G[P>[I:d;]]]");
    EXPECT_EQ(worksheetFault(root(), window->caret()), "");
    window->executeAction(EditAction::Undo);
    EXPECT_EQ(outline(), before);
}

// Undo and Redo leave no selection: the elements they put back come unmarked, and a group
// marked before stayed marked around its new, unmarked input; Cut then took the group without
// its input and a paste made a group whose line was empty.
TEST_F(InputCommandTest, UndoAndRedoLeaveNoSelectionBehind) {
    for (const CommandId last : {CommandId::Undo, CommandId::Redo}) {
        SCOPED_TRACE(last == CommandId::Undo ? "Undo" : "Redo");
        reopenWithResults({{"c:=10;", "10;"}, {"", nullptr}});
        Clipboard::clear();
        Clipboard::copyString(String("a;"));
        window->caret()->setPosition(firstInput(group(1)), 0);
        ASSERT_TRUE(window->command(CommandId::Paste));
        if (last == CommandId::Redo) window->command(CommandId::Undo);
        markWhole(group(1));
        window->command(last);
        EXPECT_EQ(outline(), last == CommandId::Undo ? "S[G[P>[I:c:=10;] O[M]] G[P>[I:]]]" : "S[G[P>[I:c:=10;] O[M]] G[P>[I:a;]]]");
        EXPECT_EQ(root()->mark, 0) << "a selection stayed";
        window->command(CommandId::Cut);
        window->caret()->setPosition(firstInput(group(0)), 0);
        window->command(CommandId::Paste);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
    }
}

// Typing over a marked result and Delete of a marked result: a result is not edited by typing
// (it stays, with a beep); Delete takes it out, Undo brings it back.
TEST_F(InputCommandTest, TypingOverAMarkedResultLeavesItAndDeleteTakesIt) {
    reopenWithResults({{"c:=10;", "10;"}, {"d;", nullptr}});
    const std::string before = outline();
    markWhole(group(0)->lastChild()->firstChild());
    type("a");
    EXPECT_EQ(outline(), before);
    markWhole(group(0)->lastChild()->firstChild());
    key(KEY_DELETE);
    EXPECT_EQ(outline(), "S[G[P>[I:c:=10;]] G[P>[I:d;]]]");
    EXPECT_EQ(worksheetFault(root(), window->caret()), "");
    window->executeAction(EditAction::Undo);
    EXPECT_EQ(outline(), before);
}

// A marked result deleted through its own command, as the marked path deletes the math the caret
// stands in while the kernel is idle: the result leaves its paragraph and is destroyed once the
// command has returned, not while the command still runs.
TEST_F(InputCommandTest, AResultThatDeletesItselfIsDestroyedAfterItsCommand) {
    reopenWithResults({{"c:=10;", "10;"}});
    auto* math = dynamic_cast<MathElement*>(group(0)->lastChild()->firstChild());
    ASSERT_NE(math, nullptr);
    ASSERT_TRUE(math->mathEditing().ensureSession());
    markWhole(math);
    DeleteRequest request;
    request.marked = true;
    EXPECT_TRUE(math->command(EditCommand::deleting(request)));
    EXPECT_EQ(outline(), "S[G[P>[I:c:=10;] O[]]]");
}

// Undo and Redo of a paste and of a cut of groups with results: every result is laid out and
// drawn when the action ends (ink inside its rectangle on the screen the window shows once the
// pending areas are painted).
TEST_F(InputCommandTest, ResultsAreOnScreenAfterUndoAndRedoOfAPaste) {
    reopenWithResults({{"c:=10;", "10;"}, {"d;", "x^2/2;"}, {"e;", "e+1;"}});
    markWhole(group(0));
    ASSERT_TRUE(window->command(CommandId::Copy));
    window->clearMarks();
    auto expectCurrent = [&](const char* after) {
        const QImage now = shown();
        for (int i = 0; i < root()->childCount(); ++i) {
            auto* math = dynamic_cast<MathElement*>(group(i) ? group(i)->lastChild()->firstChild() : nullptr);
            if (!math) continue;
            EXPECT_TRUE(math->mathLayout().valid()) << "the result of group " << i << " after " << after;
            const ElementRect r = math->documentRect();
            ElementPoint at;
            window->view()->geometry().documentToWindow({r.x, r.y}, at);
            int ink = 0;
            for (int y = std::max(0, at.y); y < std::min(now.height(), at.y + r.height); ++y)
                for (int x = std::max(0, at.x); x < std::min(now.width(), at.x + r.width); ++x)
                    ink += qGray(now.pixel(x, y)) < 160;
            EXPECT_GT(ink, 5) << "the result of group " << i << " is blank after " << after;
        }
    };
    window->caret()->setPosition(firstInput(group(1)), 0);
    ASSERT_TRUE(window->command(CommandId::Paste));
    expectCurrent("the paste");
    window->command(CommandId::Undo);
    expectCurrent("Undo of the paste");
    window->command(CommandId::Redo);
    expectCurrent("Redo of the paste");
    markWhole(group(2));
    ASSERT_TRUE(window->command(CommandId::Cut));
    expectCurrent("the cut");
    window->command(CommandId::Undo);
    expectCurrent("Undo of the cut");
}

// Delete with the caret before a typeset input alone in a group's input line (as after a click
// before it) leaves the input: it beeps.  Typeset math alone in a line that runs nothing goes and
// leaves an empty text run.  Either went whole and left the group's prompted line empty, with
// no place for the caret or for typing.
TEST_F(InputCommandTest, DeleteBeforeTypesetMathAloneInItsLineLeavesALineToTypeIn) {
    struct Row {
        const char* name;
        int active;
        const char* text;
        const char* after;
    } rows[] = {
        {"an empty input", 1, "", "S[G[P>[X]] G[P>[I:b;] O[M]]]"},
        {"an input", 1, "a+b;", "S[G[P>[X]] G[P>[I:b;] O[M]]]"},
        {"math that runs nothing", 0, "a+b", "S[G[P>[T:]] G[P>[I:b;] O[M]]]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopenWithResults({{"", nullptr}, {"b;", "b;"}});
        Element* line = group(0)->firstChild();
        line->destroyChild(line->firstChild());
        auto* x = new ExpressionEditElement(r.active, r.text);
        line->insertChild(x, nullptr, kInsertAfter);
        window->relayoutAll();
        window->document()->undoHistory()->clear();
        const std::string before = outline();
        window->caret()->setPosition(x, 0);
        key(KEY_DELETE);
        EXPECT_EQ(outline(), r.after);
        EXPECT_EQ(worksheetFault(root(), window->caret()), "");
        EXPECT_NE(window->caret()->element(), line) << "the caret on the line itself";
        window->executeAction(EditAction::Undo);
        EXPECT_EQ(outline(), before);
    }
}

// A copied input line pasted with the caret at the end of a group's text line (after its last
// element, as Right leaves it) goes behind that line, not in front of it: the group's first line
// stays first (an unprompted pasted line headed the group).
TEST_F(InputCommandTest, ALinePastedAtTheEndOfAGroupsFirstLineGoesBehindIt) {
    reopenWithResults({{"y:=2;", nullptr}, {"", "b;"}});
    Element* line = group(1)->firstChild();
    line->destroyChild(line->firstChild());
    line->insertChild(new TextElement(-1, "y:=2;"), nullptr, kInsertAfter);
    line->insertChild(new ExpressionEditElement(0, "a"), nullptr, kInsertAfter);
    window->relayoutAll();
    window->document()->undoHistory()->clear();
    const std::string before = outline();
    markWhole(group(0)->firstChild());
    ASSERT_TRUE(window->command(CommandId::Copy));
    window->clearMarks();
    window->caret()->setPosition(line, line->childCount());
    EXPECT_TRUE(window->command(CommandId::Paste));
    EXPECT_EQ(outline(), "S[G[P>[I:y:=2;]] G[P>[T:y:=2; X] P>[I:y:=2;] O[M]]]");
    EXPECT_EQ(worksheetFault(root(), window->caret()), "");
    window->executeAction(EditAction::Undo);
    EXPECT_EQ(outline(), before);
}

}  // namespace

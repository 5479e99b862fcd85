// The worksheet window's clipboard and drag transfer: copy, cut and paste round trips inside
// one worksheet and between two, the fragment insertion at different carets, the walk that
// writes a copied fragment, drags started with the mouse, the menu queries, a cut whose
// clipboard refuses the data, the math picture's size and what other programs get of a copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KTransferHooks.h"
#include "app/KMenuRules.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetMenuWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/object/OleBridge.h"
#include "document/elements/object/OleElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/object/PictureElements.h"
#include "document/elements/text/TextElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/Selection.h"
#include "document/views/WindowView.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Picture.h"
#include "tests/app/menu_rules_doubles.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "typeset/mathedit/MathEditSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <unistd.h>

namespace {

using namespace worksheet_window_test;

// An outline of a tree: S[...] section, G[...] group, P[...] paragraph, I:text input,
// T:text run, M math, X:text math input, _ placeholder; children separated by blanks.
std::string outline(Element* e) {
    if (!e) return "";
    std::string children;
    for (int i = 0, n = e->childCount(); i < n; ++i) {
        if (i) children += " ";
        children += outline(e->childAt(i));
    }
    switch (e->elementKind()) {
    case KIND_SECTION: return "S[" + children + "]";
    case KIND_GROUP: return "G[" + children + "]";
    case KIND_PARAGRAPH: return "P[" + children + "]";
    case KIND_INPUT_TEXT: return std::string("I:") + static_cast<InputTextElement*>(e)->text();
    case KIND_TEXT: {
        auto* t = static_cast<TextElement*>(e);
        return "T:" + std::string(t->text(), static_cast<std::size_t>(t->textLength()));
    }
    case KIND_MATH: return "M";
    case KIND_EXPRESSION_EDIT: return "X";
    case KIND_PLACEHOLDER: return "_";
    default: return "?" + std::to_string(e->elementKind());
    }
}

class TransferTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        registerWorksheetReaders();   // the program's start-up does it
        Clipboard::clear();
        reopen(worksheetOf({"abcd", "efgh"}));
    }
    void TearDown() override {
        gui::test::setFailTransferCopies(false);
        KWindowTransfer::DragRecord& drag = KWindowTransfer::dragRecord();
        drag.fragment.reset();
        drag.source = drag.target = nullptr;
        Clipboard::clear();
        WorksheetWindowFixture::TearDown();
    }
    static Element* rootOf(KWorksheetWindow* w) { return w->document()->root(); }
    Element* root() { return rootOf(window); }
    // Marks the whole of one top-level element.
    static void markChild(KWorksheetWindow* w, int index) {
        Element* r = rootOf(w);
        markSubtree(*r->childAt(index), 1);
        r->mark = 2;
    }
    // The caret at the end of the input of a group.
    static void caretAtEnd(KWorksheetWindow* w, int group) {
        InputTextElement* in = firstInput(rootOf(w)->childAt(group));
        ASSERT_NE(in, nullptr);
        w->caret()->setPosition(in, static_cast<int>(std::strlen(in->text())));
    }
    // The input texts of the clipboard's fragment, each followed by a blank.
    static std::string clipboardInputs() {
        std::unique_ptr<WorksheetFragment> f = transferFragment(WorksheetFragment::SOURCE_CLIPBOARD);
        if (!f) return "(none)";
        std::string out;
        for (int r = 0; r < f->rowCount(); ++r)
            for (int i = 0; i < f->rowLength(r); ++i)
                if (InputTextElement* in = firstInput(f->elementAt(r, i))) out += std::string(in->text()) + " ";
        return out;
    }
    // A user character style named `name` in the window's document; its index.
    static int addUserStyle(KWorksheetWindow* w, const char* name) {
        auto style = std::make_unique<CharStyle>();
        style->name = name;
        return w->document()->styleSet()->addCharStyleByName(std::move(style));
    }
    static int countStylesNamed(KWorksheetWindow* w, const char* name) {
        StyleSet* set = w->document()->styleSet();
        int count = 0;
        for (int i = 0; i < set->charTableSize(); ++i)
            if (CharStyle* s = set->charStyle(i); s && s->name && *s->name == name) ++count;
        return count;
    }
    // A window point on the input of a group (past its text's end when `atEnd`).
    static Point pointOnGroup(KWorksheetWindow* w, int group, bool atEnd) {
        w->relayoutAll();
        ElementPoint o = absoluteOrigin(*rootOf(w)->childAt(group));
        ElementPoint p;
        w->view()->geometry().documentToWindowXY(o.x + (atEnd ? 300 : 20), o.y + 4, p);
        return Point(p.x, p.y);
    }
    static void scriptDrop(KWorksheetWindow* target, Point at, bool copy) {
        gui::test::Step step;
        step.kind = gui::test::Step::DropAt;
        step.dropTarget = target;
        step.point = at;
        step.state = copy ? 1 : 0;
        gui::test::addStep(step);
    }
};

// ---- round trips ----------------------------------------------------------------------------------

TEST_F(TransferTest, CopyCutAndPasteRoundTripsInsideOneWorksheet) {
    struct Row {
        const char* name;
        void (*act)(TransferTest& t);
        const char* expected;   // the group texts afterwards
    } rows[] = {
        {"copy a group and paste it behind the last one",
         [](TransferTest& t) {
             markChild(t.window, 0);
             ASSERT_TRUE(t.window->executeAction(EditAction::Copy));
             t.window->clearMarks();   // a click elsewhere
             caretAtEnd(t.window, 1);
             ASSERT_TRUE(t.window->executeAction(EditAction::Paste));
         },
         "abcd efgh abcd "},
        {"cut a group and paste it back behind the other",
         [](TransferTest& t) {
             markChild(t.window, 0);
             ASSERT_TRUE(t.window->executeAction(EditAction::Cut));
             EXPECT_EQ(groupTexts(t.root()), "efgh ");
             caretAtEnd(t.window, 0);
             ASSERT_TRUE(t.window->executeAction(EditAction::Paste));
         },
         "efgh abcd "},
        {"with nothing marked the input at the caret is copied and typed into another",
         [](TransferTest& t) {
             caretAtEnd(t.window, 0);
             ASSERT_TRUE(t.window->executeAction(EditAction::Copy));
             EXPECT_EQ(clipboardInputs(), "abcd ");
             caretAtEnd(t.window, 1);
             ASSERT_TRUE(t.window->executeAction(EditAction::Paste));
         },
         "abcd efghabcd "},
        {"with nothing marked a cut takes nothing: the input stays and the clipboard too",
         [](TransferTest& t) {
             InputTextElement* in = firstInput(rootOf(t.window)->childAt(0));
             t.window->caret()->setPosition(in, 1);
             Clipboard::clear();
             EXPECT_FALSE(t.window->executeAction(EditAction::Cut));
             EXPECT_EQ(clipboardInputs(), "(none)");
         },
         "abcd efgh "},
        {"clipboard text with CR LF pairs is typed without the CRs",
         [](TransferTest& t) {
             Clipboard::clear();
             ASSERT_TRUE(Clipboard::copyString(String("x\r\ny")));
             caretAtEnd(t.window, 0);
             ASSERT_TRUE(t.window->executeAction(EditAction::Paste));
         },
         "abcdx\ny efgh "},
        {"Paste as Kelvo makes input paragraphs of the > lines",
         [](TransferTest& t) {
             Clipboard::clear();
             ASSERT_TRUE(Clipboard::copyString(String("> p:=1;\r\n> q:=2;\r\n")));
             caretAtEnd(t.window, 1);
             ASSERT_TRUE(t.window->executeAction(EditAction::PasteAsKelvo));
         },
         "abcd efgh p:=1; q:=2; "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(worksheetOf({"abcd", "efgh"}));
        Clipboard::clear();
        r.act(*this);
        EXPECT_EQ(groupTexts(root()), r.expected);
        EXPECT_EQ(window->document()->undoHistory()->nesting(), 0);
        EXPECT_EQ(window->caret()->hideCount(), 0);
    }
}

TEST_F(TransferTest, BetweenTwoWorksheetsAUserStyleArrivesOnceUnderOneIndex) {
    const int index = addUserStyle(window, "Mine");
    ASSERT_GE(index, 256);
    auto* paragraph = new ParagraphElement(0, nullptr);
    paragraph->insertChild(new TextElement(index, "styled"), nullptr, kInsertAfter);
    root()->insertChild(paragraph, nullptr, kInsertAfter);
    KWorksheetWindow* other = openAnother(worksheetOf({"xyz"}));
    addUserStyle(other, "Other");   // the target's own user style takes the first user index
    markChild(window, 2);
    ASSERT_TRUE(window->executeAction(EditAction::Copy));
    for (int paste = 0; paste < 2; ++paste) {
        caretAtEnd(other, 0);
        ASSERT_TRUE(other->executeAction(EditAction::Paste));
    }
    EXPECT_EQ(countStylesNamed(other, "Mine"), 1);
    const int mapped = other->document()->styleSet()->findCharStyle("Mine");
    EXPECT_NE(mapped, index) << "the target's own user style holds the source's index";
    // The paragraphs went into the group of the input the caret was in.
    EXPECT_EQ(outline(rootOf(other)), "S[G[P[I:xyz] P[T:styled] P[T:styled]]]");
    Element* group = rootOf(other)->childAt(0);
    for (int i = 1; i < group->childCount(); ++i) {
        auto* t = dynamic_cast<TextElement*>(group->childAt(i)->firstChild());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->styleIndex(), mapped);
    }
}

// The user style a paste brings is part of the paste's undo step: Undo takes the pasted text
// and the style out together, Redo brings both back under the same index.
TEST_F(TransferTest, UndoOfAPasteRemovesTheStylesItMerged) {
    const int index = addUserStyle(window, "Brought");
    auto* paragraph = new ParagraphElement(0, nullptr);
    paragraph->insertChild(new TextElement(index, "styled"), nullptr, kInsertAfter);
    root()->insertChild(paragraph, nullptr, kInsertAfter);
    KWorksheetWindow* other = openAnother(worksheetOf({"xyz"}));
    markChild(window, 2);
    ASSERT_TRUE(window->executeAction(EditAction::Copy));
    caretAtEnd(other, 0);
    UndoHistory* history = other->document()->undoHistory();
    const int before = history->cursor();
    ASSERT_TRUE(other->executeAction(EditAction::Paste));
    ASSERT_EQ(history->cursor(), before + 1);
    ASSERT_EQ(countStylesNamed(other, "Brought"), 1);
    const int mapped = other->document()->styleSet()->findCharStyle("Brought");
    history->undo(other->caret());
    EXPECT_EQ(outline(rootOf(other)), "S[G[P[I:xyz]]]");
    EXPECT_EQ(countStylesNamed(other, "Brought"), 0);
    history->redo(other->caret());
    EXPECT_EQ(outline(rootOf(other)), "S[G[P[I:xyz] P[T:styled]]]");
    EXPECT_EQ(countStylesNamed(other, "Brought"), 1);
    EXPECT_EQ(other->document()->styleSet()->findCharStyle("Brought"), mapped);
}

TEST_F(TransferTest, PasteOverAMarkedSelectionReplacesItInOneUndoStep) {
    markChild(window, 0);
    ASSERT_TRUE(window->executeAction(EditAction::Copy));
    window->clearMarks();
    markChild(window, 1);
    UndoHistory* history = window->document()->undoHistory();
    const int before = history->cursor();
    ASSERT_TRUE(window->executeAction(EditAction::Paste));
    EXPECT_EQ(groupTexts(root()), "abcd abcd ");
    EXPECT_EQ(history->cursor(), before + 1);
    history->undo(window->caret());
    EXPECT_EQ(groupTexts(root()), "abcd efgh ");
}

TEST_F(TransferTest, CopyExamplesPutsTheExamplesSectionOnTheClipboardInBothForms) {
    auto help = std::make_unique<WorksheetDocument>("Kelvo Library Help: sin");
    auto* top = new SectionElement();
    auto* intro = new SectionElement();
    auto* introHeading = new ParagraphElement(0, nullptr);
    introHeading->insertChild(new TextElement(-1, "Description:"), nullptr, kInsertAfter);
    intro->insertChild(introHeading, nullptr, kInsertAfter);
    intro->insertChild(groupWith("not this"), nullptr, kInsertAfter);
    auto* examples = new SectionElement();
    auto* heading = new ParagraphElement(0, nullptr);
    heading->insertChild(new TextElement(-1, "Examples:"), nullptr, kInsertAfter);
    examples->insertChild(heading, nullptr, kInsertAfter);
    examples->insertChild(groupWith("sin(Pi);"), nullptr, kInsertAfter);
    top->insertChild(intro, nullptr, kInsertAfter);
    top->insertChild(examples, nullptr, kInsertAfter);
    help->setRoot(top);
    reopen(std::move(help));
    ASSERT_TRUE(window->isReadOnly());
    ASSERT_TRUE(window->executeAction(EditAction::CopyExamples));
    EXPECT_EQ(clipboardInputs(), "sin(Pi); ");
    const std::string text = Clipboard::pasteString().str();
    EXPECT_NE(text.find("# Examples:"), std::string::npos) << text;
    EXPECT_NE(text.find("> sin(Pi);"), std::string::npos) << text;
    EXPECT_EQ(text.find("not this"), std::string::npos) << text;
    // Copying the page as Kelvo text is a copy too, which a read-only page allows.
    Clipboard::clear();
    ASSERT_TRUE(window->executeAction(EditAction::SelectAll));
    ASSERT_TRUE(window->executeAction(EditAction::CopyAsKelvoText));
    const std::string page = Clipboard::pasteString().str();
    EXPECT_NE(page.find("> sin(Pi);"), std::string::npos) << page;
    EXPECT_NE(page.find("> not this"), std::string::npos) << page;
}

// The text other programs get (text/plain) ends its lines in LF alone, as text does on this
// system, for Copy and Copy as Kelvo Text alike; the worksheet format beside it keeps the groups.
// Kelvo text marks the inputs with the prompt; Copy's plain text gives them as they are.
TEST_F(TransferTest, TextForOtherProgramsHasLineFeedLineEnds) {
    struct Row {
        EditAction action;
        const char* prompt;
    } rows[] = {{EditAction::Copy, "> "}, {EditAction::CopyAsKelvoText, "> "}};
    for (const Row& r : rows) {
        SCOPED_TRACE(editActionCode(r.action));
        reopen(worksheetOf({"abcd", "efgh"}));
        Clipboard::clear();
        ASSERT_TRUE(window->executeAction(EditAction::SelectAll));
        ASSERT_TRUE(window->executeAction(r.action));
        const std::string text = Clipboard::pasteString().str();
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
        EXPECT_EQ(text.find(std::string(r.prompt) + "abcd\n"), 0u) << text;
        EXPECT_NE(text.find("\n" + std::string(r.prompt) + "efgh\n"), std::string::npos) << text;
        if (r.action == EditAction::Copy) {
            EXPECT_EQ(clipboardInputs(), "abcd efgh ");
        }
    }
}

// ---- where pasted blocks land ---------------------------------------------------------------------

TEST_F(TransferTest, PastedBlocksLandWhereTheCaretPutsThem) {
    struct Row {
        const char* name;
        int caretAt;   // 0 in the text run (after "ab"), 1 in the input (after "ef"), 2 on the
                       // section (the root), 3 on the placeholder of an empty worksheet
        const char* expected;
    } rows[] = {
        {"in a text run the paragraph is split and the group goes between",
         0, "S[P[T:ab] G[P[I:zz]] P[T:cd] G[P[I:efgh]]]"},
        {"in an input the group is split and the new group goes between",
         1, "S[P[T:abcd] G[P[I:ef]] G[P[I:zz]] G[P[I:gh]]]"},
        {"on the section the group goes before its first child",
         2, "S[G[P[I:zz]] P[T:abcd] G[P[I:efgh]]]"},
        {"on the placeholder the group goes in front of it", 3, "S[G[P[I:zz]] _]"},
    };
    // The fragment: a group copied from another worksheet.
    KWorksheetWindow* source = openAnother(worksheetOf({"zz"}));
    markChild(source, 0);
    ASSERT_TRUE(source->transfer().copyFragment(nullptr, true, false));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.caretAt == 3) {
            auto doc = std::make_unique<WorksheetDocument>(nullptr);
            auto* s = new SectionElement();
            s->insertChild(new PlaceholderElement(), nullptr, kInsertAfter);
            doc->setRoot(s);
            reopen(std::move(doc));
            window->caret()->setPosition(root()->firstChild(), 0);
        } else {
            auto doc = worksheetOf({"efgh"});
            auto* paragraph = new ParagraphElement(0, nullptr);
            paragraph->insertChild(new TextElement(-1, "abcd"), nullptr, kInsertAfter);
            doc->root()->insertChild(paragraph, doc->root()->firstChild(), kInsertBefore);
            reopen(std::move(doc));
            if (r.caretAt == 0) window->caret()->setPosition(root()->firstChild()->firstChild(), 2);
            if (r.caretAt == 1) window->caret()->setPosition(firstInput(root()->childAt(1)), 2);
            if (r.caretAt == 2) window->caret()->setPosition(root(), 0);
        }
        ASSERT_TRUE(window->executeAction(EditAction::Paste));
        EXPECT_EQ(outline(root()), r.expected);
        // One Undo takes the whole paste back.
        window->document()->undoHistory()->undo(window->caret());
        EXPECT_EQ(outline(root()).find("zz"), std::string::npos) << outline(root());
    }
}

// ---- the walk of a copied fragment ----------------------------------------------------------------

TEST_F(TransferTest, CopyFragmentWritesTheGivenSubtreeOrOnlyTheMarkedElements) {
    markChild(window, 1);
    ASSERT_TRUE(window->transfer().copyFragment(root()->childAt(0), true, false));
    EXPECT_EQ(clipboardInputs(), "abcd ");
    Clipboard::clear();
    ASSERT_TRUE(window->transfer().copyFragment(nullptr, true, false));
    EXPECT_EQ(clipboardInputs(), "efgh ");
    // Nothing marked and no element: nothing to write, nothing copied.
    window->clearMarks();
    Clipboard::clear();
    EXPECT_FALSE(window->transfer().copyFragment(nullptr, true, false));
    EXPECT_FALSE(Clipboard::hasFormat(worksheetClipboardFormat));
}

// ---- drag and drop started with the mouse --------------------------------------------------------

TEST_F(TransferTest, APressOnTheSelectionDragsItThroughTheDragData) {
    // Within one window: the first group moves behind the second.
    markChild(window, 0);
    scriptDrop(window, pointOnGroup(window, 1, true), false);
    window->mouseButtonDown(MouseEvent(pointOnGroup(window, 0, false), 1, MOUSE_LEFT, 0));
    window->mouseButtonUp(MouseEvent(pointOnGroup(window, 0, false), 1, MOUSE_LEFT, 0));
    EXPECT_EQ(groupTexts(root()), "efgh abcd ");
    EXPECT_EQ(gui::test::stepsLeft(), 0u);
    EXPECT_EQ(KWindowTransfer::dragRecord().fragment, nullptr);
    EXPECT_EQ(KWindowTransfer::dragRecord().source, nullptr);

    // Between two windows, with a user style: one Undo in the target reverts both.
    reopen(worksheetOf({"abcd", "efgh"}));
    const int index = addUserStyle(window, "Dragged");
    auto* paragraph = new ParagraphElement(0, nullptr);
    paragraph->insertChild(new TextElement(index, "styled"), nullptr, kInsertAfter);
    root()->insertChild(paragraph, root()->firstChild(), kInsertAfter);   // after group 0
    KWorksheetWindow* other = openAnother(worksheetOf({"xyz"}));
    markChild(window, 1);
    scriptDrop(other, pointOnGroup(other, 0, true), false);
    window->mouseButtonDown(MouseEvent(pointOnGroup(window, 1, false), 1, MOUSE_LEFT, 0));
    window->mouseButtonUp(MouseEvent(pointOnGroup(window, 1, false), 1, MOUSE_LEFT, 0));
    EXPECT_EQ(outline(root()), "S[G[P[I:abcd]] G[P[I:efgh]]]");
    EXPECT_EQ(outline(rootOf(other)), "S[G[P[I:xyz] P[T:styled]]]");
    EXPECT_EQ(countStylesNamed(other, "Dragged"), 1);
    auto* arrived = dynamic_cast<TextElement*>(rootOf(other)->childAt(0)->childAt(1)->firstChild());
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->styleIndex(), other->document()->styleSet()->findCharStyle("Dragged"));
    other->document()->undoHistory()->undo(other->caret());
    EXPECT_EQ(outline(rootOf(other)), "S[G[P[I:xyz]]]");
    EXPECT_EQ(outline(root()), "S[G[P[I:abcd]] P[T:styled] G[P[I:efgh]]]");
}

TEST_F(TransferTest, ADragWhoseCopyFailsIsAPlainClick) {
    markChild(window, 0);
    scriptDrop(window, pointOnGroup(window, 1, true), false);
    gui::test::setFailTransferCopies(true);
    window->mouseButtonDown(MouseEvent(pointOnGroup(window, 0, false), 1, MOUSE_LEFT, 0));
    window->mouseButtonUp(MouseEvent(pointOnGroup(window, 0, false), 1, MOUSE_LEFT, 0));
    gui::test::setFailTransferCopies(false);
    EXPECT_EQ(groupTexts(root()), "abcd efgh ");
    EXPECT_EQ(root()->mark, 0) << "the plain click clears the marks";
    EXPECT_EQ(window->caret()->element(), firstInput(root()->childAt(0))) << "and moves the caret there";
    EXPECT_EQ(gui::test::stepsLeft(), 1u) << "no drag ran";
    gui::test::setScript({});
}

// ---- the menu queries ------------------------------------------------------------------------------

TEST_F(TransferTest, CutCopyAndPasteAreEnabledExactlyWhenTheWindowsQueriesSaySo) {
    using menu_rules_doubles::FrameDouble;
    struct Row {
        const char* name;
        bool help;        // a read-only help window
        int clipboard;    // 0 empty, 1 text only, 2 the worksheet format
        bool cut, copy, paste, pasteKelvo;
    } rows[] = {
        {"read-only help window", true, 2, false, true, false, false},
        // The caret stands in an input with nothing marked: Copy takes the input, Cut nothing.
        {"empty clipboard", false, 0, false, true, false, false},
        {"clipboard text only", false, 1, false, true, true, true},
        {"the worksheet format", false, 2, false, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(worksheetOf({"abcd"}, r.help ? "Kelvo Library Help: x" : nullptr));
        caretAtEnd(window, 0);
        Clipboard::clear();
        if (r.clipboard == 2) {
            KWorksheetWindow* source = openAnother(worksheetOf({"q"}));
            ASSERT_TRUE(source->transfer().copyFragment(rootOf(source)->childAt(0), true, false));
        } else if (r.clipboard == 1) {
            ASSERT_TRUE(Clipboard::copyString(String("words")));
        }
        KWorksheetMenuWindow menuWindow;
        menuWindow.attach(window);
        FrameDouble frame;
        frame.window = &menuWindow;
        KMenuRules rules(frame);
        // The tool bar's buttons and the Edit menu's items.
        ASSERT_TRUE(rules.updateCommandState(commandOfItem(0)));
        EXPECT_EQ(frame.box.isItemEnabled(1153), r.cut);
        EXPECT_EQ(frame.box.isItemEnabled(1154), r.copy);
        EXPECT_EQ(frame.box.isItemEnabled(1155), r.paste);
        frame.updateAll(rules);
        const std::vector<int> edit = frame.enabled(1150);
        auto has = [&](int id) { return std::find(edit.begin(), edit.end(), id) != edit.end(); };
        EXPECT_EQ(has(1153), r.cut);
        EXPECT_EQ(has(1154), r.copy);
        EXPECT_EQ(has(1155), r.paste);
        EXPECT_EQ(has(1163), r.pasteKelvo);
    }
}

// ---- a clipboard that refuses the data --------------------------------------------------------------

TEST_F(TransferTest, ACutWhoseClipboardRefusesTheDataChangesNothingAndLeavesNoFile) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kelvo_cut_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    markChild(window, 0);
    gui::test::setFailTransferCopies(true);
    EXPECT_FALSE(window->transfer().copy(true, false, false));
    EXPECT_FALSE(window->executeAction(EditAction::Cut));
    gui::test::setFailTransferCopies(false);
    EXPECT_EQ(groupTexts(root()), "abcd efgh ");
    EXPECT_EQ(root()->childAt(0)->mark, 1) << "the selection stays";
    EXPECT_TRUE(fs::is_empty(folder));
    if (saved) ::setenv("TMPDIR", savedValue.c_str(), 1);
    else ::unsetenv("TMPDIR");
    fs::remove_all(folder);
}

// ---- the math picture --------------------------------------------------------------------------------

TEST_F(TransferTest, TheMathPictureIsTheElementsSizeWithTenMoreInWidthAndAtMost1121) {
    auto* paragraph = new ParagraphElement(0, nullptr);
    auto* math = new MathElement(parse_text("x^2+1;"), MathElement::kResultStyleIndex);
    paragraph->insertChild(math, nullptr, kInsertAfter);
    root()->insertChild(paragraph, nullptr, kInsertAfter);
    window->relayoutAll();
    ASSERT_GT(math->width, 0);
    ASSERT_GT(math->height, 0);
    struct Row {
        const char* name;
        int width, height;       // 0: as laid out
        long pictureW, pictureH; // 0: the laid-out size plus 10 in width, the height as it is
    } rows[] = {
        {"as laid out", 0, 0, 0, 0},
        {"wider than the limit", 3000, 0, 1121, 0},
        {"taller than the limit", 0, 5000, 0, 1121},
        {"exactly at the limit less ten", 1111, 1121, 1121, 1121},
    };
    const int laidW = math->width, laidH = math->height;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        math->width = r.width ? r.width : laidW;
        math->height = r.height ? r.height : laidH;
        Clipboard::clear();
        ASSERT_TRUE(window->transfer().copyMathPicture(math));
        Picture picture = Clipboard::pastePicture();
        EXPECT_EQ(picture.getPrefSize().width, r.pictureW ? r.pictureW : laidW + 10);
        EXPECT_EQ(picture.getPrefSize().height, r.pictureH ? r.pictureH : laidH);
    }
    math->width = laidW;
    math->height = laidH;
    // Without an element, the document's first math element; other kinds copy no picture.
    Clipboard::clear();
    EXPECT_TRUE(window->transfer().copyMathPicture(nullptr));
    EXPECT_FALSE(window->transfer().copyMathPicture(root()->firstChild()));
}

}  // namespace

namespace {

// The first element of the kind in the tree, or null.
Element* findKind(Element* e, int kind) {
    if (!e) return nullptr;
    if (e->elementKind() == kind) return e;
    for (int i = 0, n = e->childCount(); i < n; ++i)
        if (Element* found = findKind(e->childAt(i), kind)) return found;
    return nullptr;
}

// The record an element writes (format 3).
std::string recordOf(Element* e) {
    KWorksheetWriter writer;
    WalkControl control;
    control.writer = &writer;
    control.storePass(PASS_LEAF);
    e->handleTask(WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

// Messages shown while the test runs.
std::vector<std::string> gOleMessages;

TEST_F(TransferTest, OleObjectsPasteFromTheClipboardAndTravelWithTheirBytes) {
    MessageGuiHooks hooks;
    hooks.errorBox = [](void*, int, const char* text) { gOleMessages.emplace_back(text); };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);
    gOleMessages.clear();
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const std::uint32_t embedded = Clipboard::registerFormat(String("Embedded Object"));

    // Without the library: the paste says so and inserts nothing.
    unloadOleBridge();
    setOleBridgePlaces({"/nonexistent/liboleport.so"});
    ASSERT_TRUE(Clipboard::copyData(embedded, bytes.data(), bytes.size()));
    EXPECT_TRUE(KWindowTransfer::clipboardHasOleObject());
    EXPECT_TRUE(window->transfer().canPaste(false));
    caretAtEnd(window, 0);
    EXPECT_FALSE(window->transfer().paste(false));
    EXPECT_EQ(gOleMessages, std::vector<std::string>{"Error.  Could not find OLEPORT.DLL"});
    EXPECT_EQ(findKind(root(), KIND_OLE), nullptr);

    // With it: the object comes from the clipboard (paste step 7).
    setOleBridgePlaces({});
    gOleMessages.clear();
    caretAtEnd(window, 0);
    EXPECT_TRUE(window->transfer().paste(false));
    EXPECT_TRUE(gOleMessages.empty());
    auto* pasted = dynamic_cast<OleElement*>(findKind(root(), KIND_OLE));
    ASSERT_NE(pasted, nullptr);
    const std::string written = recordOf(pasted);
    EXPECT_NE(written.find("256 256 1 "), std::string::npos) << written.substr(0, 30);

    // Copied from this worksheet and pasted into another: the same record.
    Clipboard::clear();
    window->caret()->setPosition(pasted, 1);
    ASSERT_TRUE(window->transfer().copy(false, false, false));
    EXPECT_TRUE(KWindowTransfer::clipboardHasOleObject()) << "the object copied itself";
    KWorksheetWindow* other = openAnother(worksheetOf({"x"}));
    caretAtEnd(other, 0);
    EXPECT_TRUE(other->transfer().paste(false));
    auto* arrived = dynamic_cast<OleElement*>(findKind(rootOf(other), KIND_OLE));
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(recordOf(arrived), written);
    messages_clear_gui_hooks();
}

TEST_F(TransferTest, InsertOleObjectNeedsTheLibraryAndInsertsNothingWithoutAServer) {
    MessageGuiHooks hooks;
    hooks.errorBox = [](void*, int, const char* text) { gOleMessages.emplace_back(text); };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);
    const std::string before = outline(root());
    struct Row {
        const char* name;
        std::vector<std::string> places;
        std::vector<std::string> messages;
    } rows[] = {
        {"no library", {"/nonexistent/liboleport.so"}, {"Error.  Could not load OLEPORT.DLL"}},
        {"the library, no object servers", {}, {OleElement::kActionFailedMessage}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        unloadOleBridge();
        setOleBridgePlaces(r.places);
        gOleMessages.clear();
        caretAtEnd(window, 0);
        EXPECT_FALSE(window->executeAction(EditAction::InsertOleObject));
        EXPECT_EQ(gOleMessages, r.messages);
        EXPECT_EQ(outline(root()), before);
    }
    setOleBridgePlaces({});
    messages_clear_gui_hooks();
}

// A 24-bit bitmap of one grey.
Bitmap greyBitmap(int width, int height, std::uint8_t grey) {
    DeviceIndependentImage dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = 24;
    dib.rows.assign(DeviceIndependentImage::rowBytes(width, 24) * static_cast<std::size_t>(height), grey);
    Bitmap bitmap;
    EXPECT_TRUE(gui::bitmapFromDib(dib, bitmap));
    return bitmap;
}

TEST_F(TransferTest, ClipboardPicturesAndBitmapsPasteAsPictureElements) {
    const Bitmap bitmap = greyBitmap(4, 3, 0x5A);
    ASSERT_FALSE(bitmap.isEmpty());
    ASSERT_TRUE(Clipboard::copyBitmap(bitmap));
    caretAtEnd(window, 0);
    EXPECT_TRUE(window->transfer().paste(false));
    auto* pastedBitmap = dynamic_cast<BitmapElement*>(findKind(root(), KIND_BITMAP));
    ASSERT_NE(pastedBitmap, nullptr);
    EXPECT_TRUE(pastedBitmap->bitmap() == bitmap);

    PictureRecorder recorder(Size(30, 20));
    recorder.drawLine(Point(0, 0), Point(29, 19));
    Clipboard::clear();
    ASSERT_TRUE(Clipboard::copyPicture(recorder.getPicture()));
    caretAtEnd(window, 1);
    EXPECT_TRUE(window->transfer().paste(false));
    auto* pastedPicture = dynamic_cast<MetafileElement*>(findKind(root(), KIND_METAFILE));
    ASSERT_NE(pastedPicture, nullptr);
    EXPECT_EQ(pastedPicture->picture().getActionCount(), 1u);
}

}  // namespace

namespace {

// ---- what other programs get ---------------------------------------------------------------------

// The clipboard's MIME types, sorted and joined with blanks.
std::string clipboardTypes() {
    QStringList types = QGuiApplication::clipboard()->mimeData()->formats();
    types.sort();
    return types.join(QLatin1Char(' ')).toStdString();
}

// The size of the PNG image other programs get, as "W x H" ("none" without one).
std::string clipboardImageSize() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) return "none";
    const QImage image = qvariant_cast<QImage>(data->imageData());
    return std::to_string(image.width()) + " x " + std::to_string(image.height());
}

// An output paragraph holding the element at the end of a group, laid out.
Element* addOutput(KWorksheetWindow* w, int group, Element* element) {
    auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_KELVO_OUTPUT, nullptr);
    paragraph->setOutput(true);
    paragraph->insertChild(element, nullptr, kInsertAfter);
    w->document()->root()->childAt(group)->insertChild(paragraph, nullptr, kInsertAfter);
    w->relayoutAll();
    w->update();
    return element;
}

// The text of the first math element or text run of the clipboard's fragment.
std::string fragmentText() {
    std::unique_ptr<WorksheetFragment> fragment = transferFragment(WorksheetFragment::SOURCE_CLIPBOARD);
    if (!fragment || fragment->rowCount() == 0 || fragment->rowLength(0) == 0) return "(none)";
    Element* first = fragment->elementAt(0, 0);
    if (auto* math = dynamic_cast<MathElement*>(findKind(first, KIND_MATH))) return math->text();
    if (auto* text = dynamic_cast<TextElement*>(findKind(first, KIND_TEXT)))
        return std::string(text->text(), static_cast<std::size_t>(text->textLength()));
    return "(neither)";
}

// A copy made with Copy holds the same material in each of its forms: the worksheet records
// (for this program), the text, and for a picture, a result or a part of a result an image
// (which the X11 clipboard offers as image/png) for other programs.  The text is the text
// export's: marked inputs behind the prompt "> ", results as their layout in characters.
TEST_F(TransferTest, ACopyOffersOtherProgramsWhatItsRecordsHold) {
    const Bitmap bitmap = greyBitmap(6, 4, 0x3C);
    ASSERT_FALSE(bitmap.isEmpty());
    PictureRecorder recorder(Size(30, 20));
    recorder.drawLine(Point(0, 0), Point(29, 19));
    auto* math = static_cast<MathElement*>(addOutput(window, 0, new MathElement(parse_text("x^2+1;"), MathElement::kResultStyleIndex)));
    auto* bitmapElement = static_cast<BitmapElement*>(addOutput(window, 1, new BitmapElement(bitmap)));
    auto* metafileElement = static_cast<MetafileElement*>(addOutput(window, 1, new MetafileElement(recorder.getPicture())));

    const std::string worksheetType = "application/x-wkelvo-wrezuru5", pictureType = "application/x-wkelvo-picture";
    // The result as the text export writes it, a layout in characters centred on the line.
    const std::string kResultText = "\n" + std::string(33, ' ') + "2\n" + std::string(32, ' ') + "x  + 1\n";
    struct Row {
        const char* name;
        std::function<void()> select;
        std::vector<std::string> types;   // among the clipboard's types
        std::string text;                 // the text/plain, "" for none
        const char* image;                // the image's size, "" for any, "none" for no image
    } rows[] = {
        {"a bitmap", [&] { window->caret()->setPosition(bitmapElement, 0); }, {worksheetType}, "", "6 x 4"},
        {"a recorded picture", [&] { window->caret()->setPosition(metafileElement, 0); }, {pictureType, worksheetType}, "",
         "30 x 20"},
        {"a result", [&] { window->caret()->setPosition(math, 0); }, {pictureType, "text/plain", worksheetType}, kResultText, ""},
        {"an input", [&] { caretAtEnd(window, 0); }, {"text/plain", worksheetType}, "abcd", "none"},
        {"a group of an input and a result", [&] { markChild(window, 0); }, {pictureType, "text/plain", worksheetType},
         "> abcd\n" + kResultText + "\n", ""},
        {"a group of an input and pictures", [&] { markChild(window, 1); }, {"text/plain", worksheetType}, "> efgh\n\n\n", "6 x 4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        window->clearMarks();
        r.select();
        Clipboard::clear();
        ASSERT_TRUE(window->executeAction(EditAction::Copy));
        const std::string types = clipboardTypes();
        for (const std::string& type : r.types) EXPECT_NE((" " + types + " ").find(" " + type + " "), std::string::npos) << types;
        EXPECT_EQ(Clipboard::pasteString().str(), r.text);
        const std::string image = clipboardImageSize();
        if (*r.image) {
            EXPECT_EQ(image, r.image);
        }
        else EXPECT_NE(image, "none");
    }
}

// A part of a result selected with the mouse, in a layout that keeps the subexpressions (the
// session selects one) and in one that does not (the selection lies on the typeset tree): the
// copy's records, its text and its image all hold that part, not the whole result.
TEST_F(TransferTest, ACopyOfAPartOfAResultHoldsThatPartInEachForm) {
    for (int pretty : {3, 2}) {
        SCOPED_TRACE("prettyprint " + std::to_string(pretty));
        InterfaceSettings* settings = interface_default_block();
        const int saved = settings->prettyprint;
        settings->prettyprint = pretty;
        reopen(worksheetOf({"abcd"}));
        auto* math = static_cast<MathElement*>(addOutput(window, 0, new MathElement(parse_text("x^2+1;"), MathElement::kResultStyleIndex)));
        ASSERT_EQ(math->mathLayout().lineCount(), 1);
        const ElementRect piece = math->mathLayout().pieceRect(0);
        ElementPoint at;
        window->view()->geometry().documentToWindowXY(piece.x + 3, piece.y + piece.height - 4, at);
        window->mouseButtonDown(MouseEvent(Point(at.x, at.y), 1, MOUSE_LEFT, 0));
        window->mouseButtonUp(MouseEvent(Point(at.x, at.y), 1, MOUSE_LEFT, 0));
        settings->prettyprint = saved;
        ASSERT_EQ(math->mark, 2) << "a part of the result is selected";
        Clipboard::clear();
        ASSERT_TRUE(window->executeAction(EditAction::Copy));
        const std::string text = Clipboard::pasteString().str();
        EXPECT_NE(text, "x^2+1");
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(fragmentText(), text) << "the records hold what the text holds";
        const DagWord* part = math->mathEditing().session() ? math->mathEditing().session()->selectedExpression() : nullptr;
        EXPECT_EQ(part != nullptr, pretty == 3) << "a session's subexpression is selected in an editable layout only";
        if (part) {
            EXPECT_EQ(text, print_to_text(part));
        }
        const std::string image = clipboardImageSize();
        ASSERT_NE(image, "none");
        EXPECT_LT(std::stoi(image), math->mathLayout().lineExtent(0).width) << "the image is the part's: " << image;
        window->clearMarks();
    }
}

}  // namespace

// The context menu the kernel builds for a math result, running its entries, and the math
// element's commands, with a document whose quiet evaluation answers from a table the test
// sets (the requests are recorded), on the fake view of fixed metrics.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/UndoHistory.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/styles/CharStyle.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementTree.h"
#include "platform/gui/Menu.h"
#include "tests/document/RecordingHost.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "typeset/mathedit/selection.h"
#include "util/messages.h"

namespace {

// A document whose kernel answers the requests a test lists; any other request gets nothing.
class KernelDocument : public Document, public DocumentSession {
public:
    DocumentSession* kernelSession() override { return this; }
    bool hasIdleSession() const override { return idle; }
    KInterfaceVars* interfaceVars() const override { return vars.get(); }
    DagWord* evaluateString(const char* text) override {
        requests.push_back(text);
        auto it = replies.find(text);
        return it == replies.end() ? nullptr : it->second;
    }
    // The kernel's answer: the reply as the one element of a sequence.
    void answer(const std::string& request, Dag reply) { replies[request] = dag_new1(DAG_EXPSEQ, reply); }
    std::map<std::string, Dag> replies;
    std::vector<std::string> requests;
    bool idle = true;
    std::unique_ptr<KInterfaceVars> vars = std::make_unique<KInterfaceVars>();
};

// A window with an expression-editing bar: its field's text and what the element showed last.
class BarWindow : public RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    void showExpressionBar(const ExpressionBarState& state) override {
        shown = state;
        ++shows;
        if (state.setText) field = state.text;
    }
    bool expressionBarText(std::string& out) override {
        out = field;
        return true;
    }
    ExpressionBarState shown;
    int shows = 0;
    std::string field;
};

// ---- reply builders ----------------------------------------------------------------------------------

Dag seqOf(const std::vector<Dag>& items) {
    Dag s = dag_new(items.size() + 1, DAG_EXPSEQ);
    for (std::size_t i = 0; i < items.size(); ++i) dag_set_op(s, i + 1, items[i]);
    return s;
}
Dag listOf(const std::vector<Dag>& items) { return dag_new1(DAG_LIST, seqOf(items)); }
Dag callOf(const char* name, const std::vector<Dag>& args) { return dag_new2(DAG_FUNCTION, dag_name(name), seqOf(args)); }
Dag str(const char* text) { return dag_intern(text, DAG_STRING); }
Dag menuOf(const std::vector<Dag>& entries) { return callOf("CONTEXTMENU", {str("title"), str("help"), listOf(entries)}); }
Dag item(Dag label, const char* help, const char* command) { return listOf({label, str(help), dag_name(command)}); }
Dag separator() { return dag_name("<SeparatorLine>"); }

std::string printed(const DagWord* d) { return d ? print_to_text(d) : ""; }

// An element that edits in place (as the expression-edit element does).
class EditableMath : public MathElement {
public:
    using MathElement::MathElement;
    bool isEditableInput() const override { return true; }
};

class MathCommandsTest : public LayoutFixture {
protected:
    void SetUp() override {
        kernel = new KernelDocument;
        doc = kernel;
        root = new Root;
        doc->setRoot(root);
        view = std::make_unique<FixedView>(doc);
        window = std::make_unique<BarWindow>(doc, view.get());
        view->window = window.get();
        bar = static_cast<BarWindow*>(window.get());
        layoutAt(400);
        savedFactory = ParagraphElement::makeExecutionGroup;
        ParagraphElement::makeExecutionGroup = [](Element* first) -> Element* {
            auto* g = new RunGroup;
            g->insertChild(first, nullptr, kInsertAfter);
            return g;
        };
        menu = std::make_unique<PopupMenu>();
        menu->insertItem(itemOf(CommandId::CopyPlot), String("~Copy"));
        doc->setHost(&inputHost);
    }
    void TearDown() override {
        ParagraphElement::makeExecutionGroup = savedFactory;
        menu.reset();
        LayoutFixture::TearDown();
    }
    // A result in a paragraph of its own inside a group of its own.
    MathElement* result(const char* source) {
        auto* math = new MathElement(parse_text(source), MathElement::kResultStyleIndex);
        auto* p = new ParagraphElement(0, nullptr);
        p->insertChild(math, nullptr, kInsertAfter);
        auto* g = new RunGroup;
        g->insertChild(p, nullptr, kInsertAfter);
        root->insertChild(g, nullptr, kInsertAfter);
        layoutAt(400);
        results.push_back(math);
        return math;
    }
    // The labels of the menu's items ("-" for a separator).
    static std::vector<std::string> labels(Menu& m) {
        std::vector<std::string> out;
        for (uint16_t pos = 0; pos < m.getItemCount(); ++pos) {
            uint16_t id = m.getItemId(pos);
            out.push_back(id ? m.getItemText(id).str() : "-");
        }
        return out;
    }
    // The group after the result's group, and the input it holds (null when none was made).
    Element* inputAfter(MathElement* math) {
        Element* group = enclosingGroup(*math);
        Element* next = group ? root->nextChild(group) : nullptr;
        Element* p = next ? next->firstChild() : nullptr;
        return p ? p->firstChild() : nullptr;
    }
    static std::string inputText(Element* input) {
        if (auto* line = dynamic_cast<InputTextElement*>(input)) return line->text();
        if (auto* edit = dynamic_cast<ExpressionEditElement*>(input)) return edit->text();
        return "<none>";
    }
    // A click on a point of the element's first line (element coordinates).
    void clickAt(MathElement* math, int x, int y) {
        ElementRect r = math->mathLayout().pieceRect(0);
        window->caret()->moveToPoint(r.x + x, r.y + y);
        math->mouseDown(ElementMouseEvent{x, y, 1, 1, false, false});
    }
    void editableLayouts() { kernel->vars->settings()->prettyprint = 3; }

    KernelDocument* kernel = nullptr;
    BarWindow* bar = nullptr;
    std::unique_ptr<PopupMenu> menu;
    std::vector<MathElement*> results;
    Element* (*savedFactory)(Element*) = nullptr;
    RecordingHost inputHost;   // the option "Typeset Input"; the busy indication
};

// ---- the menu's requests and the commands sent ---------------------------------------------------

TEST_F(MathCommandsTest, AnAssignedResultAsksForItsValueAndSendsItsName) {
    MathElement* math = result("x := a+b;");
    kernel->answer("print(ContextMenu(a+b));", menuOf({item(dag_name("Expand"), "Expand it", "f")}));
    kernel->answer("print(f([ \"x\", a+b ]));", str("expand(%)"));
    math->contextMenu()->prepareMenu(menu.get(), 0);
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"~Copy", "-", "Expand"}));
    EXPECT_EQ(menu->getHelpText(3052).str(), "Expand it");
    EXPECT_EQ(inputHost.busy, (std::vector<std::string>{"Building popup menu", "end"}));
    ASSERT_TRUE(math->contextMenu()->runMenuEntry(3052));
    EXPECT_EQ(kernel->requests,
              (std::vector<std::string>{"print(ContextMenu(a+b));", "print(f([ \"x\", a+b ]));"}));
    // The answer is a new input after the result's group, run at once, the caret at its end.
    Element* input = inputAfter(math);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(inputText(input), "expand(%);");
    EXPECT_TRUE(dynamic_cast<InputTextElement*>(input)->active());
    EXPECT_EQ(static_cast<RunGroup*>(enclosingGroup(*input))->runs, 1);
    EXPECT_EQ(window->caret()->heldElement(), input);
    EXPECT_FALSE(math->contextMenu()->runMenuEntry(3051)) << "Copy is the window's";
    EXPECT_FALSE(math->contextMenu()->runMenuEntry(3053)) << "not handed out";
}

// With "Typeset Input" the new input is an expression-edit element; a pair answers its first
// element as it is; an answer of another kind runs the request itself.
TEST_F(MathCommandsTest, TheAnswerDecidesTheNewInputsText) {
    struct Row {
        const char* name;
        Dag answer;
        bool typeset;
        const char* input;
    } rows[] = {
        {"a string ending in ;", str("factor(x);"), false, "factor(x);"},
        {"a name, typeset", dag_name("y"), true, "y;"},
        {"a pair", listOf({str("g(x)"), dag_name("z")}), false, "g(x)"},
        {"anything else", parse_text("x+1;"), false, "print(f([ none, x ]));"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        inputHost.typeset = r.typeset;
        MathElement* math = result("x;");
        kernel->answer("print(ContextMenu(x));", menuOf({item(dag_name("F"), "", "f")}));
        kernel->answer("print(f([ none, x ]));", r.answer);
        math->contextMenu()->prepareMenu(menu.get(), 0);
        ASSERT_TRUE(math->contextMenu()->runMenuEntry(3052));
        Element* input = inputAfter(math);
        EXPECT_EQ(inputText(input), r.input);
        EXPECT_EQ(input->elementKind(), r.typeset ? KIND_EXPRESSION_EDIT : KIND_INPUT_TEXT);
        EXPECT_STREQ(static_cast<ParagraphElement*>(input->parent())->prompt(), "> ") << "an input has its prompt";
    }
}

// A command the kernel answers nothing for inserts nothing and leaves no undo step.
TEST_F(MathCommandsTest, ACommandWithoutAnAnswerInsertsNothing) {
    MathElement* math = result("x;");
    kernel->answer("print(ContextMenu(x));", menuOf({item(dag_name("F"), "", "f")}));
    math->contextMenu()->prepareMenu(menu.get(), 0);
    const int children = root->childCount();
    EXPECT_FALSE(math->contextMenu()->runMenuEntry(3052));
    EXPECT_EQ(root->childCount(), children);
    EXPECT_FALSE(doc->undoHistory()->canUndo());
}

// A partly marked result asks about its selection, and the answer replaces it in place; only
// without an answer is the plain request run as a new input.
TEST_F(MathCommandsTest, APartlyMarkedResultAsksForItsSelectionInPlaceFirst) {
    editableLayouts();
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "answered in place" : "no answer in place");
        kernel->requests.clear();
        kernel->replies.clear();
        MathElement* math = result("x+y+z;");
        ASSERT_TRUE(math->mathEditing().ensureSession());
        clickAt(math, 31, 4);   // on y
        ASSERT_EQ(math->mark, 2);
        ASSERT_EQ(printed(math->mathEditing().session()->selectedExpression()), "y");
        kernel->answer("print(ContextMenu(y));", menuOf({item(dag_name("F"), "", "f")}));
        if (inPlace) kernel->answer("print(f([ none, y ], \"autoassign\"=false, \"parse\"=true));", parse_text("w;"));
        kernel->answer("print(f([ none, y ]));", str("f(y);"));
        math->contextMenu()->prepareMenu(menu.get(), 0);
        ASSERT_TRUE(math->contextMenu()->runMenuEntry(3052));
        std::vector<std::string> expected{"print(ContextMenu(y));",
                                          "print(f([ none, y ], \"autoassign\"=false, \"parse\"=true));"};
        if (!inPlace) expected.push_back("print(f([ none, y ]));");
        EXPECT_EQ(kernel->requests, expected);
        if (inPlace) {
            // The edited output becomes a new input holding the edited expression; the output
            // stays as it was.
            EXPECT_EQ(inputText(inputAfter(math)), "x+w+z;");
            EXPECT_EQ(printed(math->expression()), "x+y+z");
        } else {
            EXPECT_EQ(inputText(inputAfter(math)), "f(y);");
        }
        clearChildMarks(*root);
    }
}

// Wholly marked results go as one argument each, in document order.
TEST_F(MathCommandsTest, WhollyMarkedResultsAreOneArgumentEachInDocumentOrder) {
    MathElement* first = result("a;");
    MathElement* second = result("b := c;");
    result("d;");   // not marked
    for (MathElement* m : {first, second}) {
        m->mark = 1;
        setAncestorsMark(*m, 2);
    }
    kernel->answer("print(ContextMenu(a, c));", menuOf({item(dag_name("F"), "", "f")}));
    kernel->answer("print(f([ none, a ], [ \"b\", c ]));", str("f(a, c)"));
    second->contextMenu()->prepareMenu(menu.get(), 0);
    ASSERT_TRUE(second->contextMenu()->runMenuEntry(3052));
    EXPECT_EQ(kernel->requests.back(), "print(f([ none, a ], [ \"b\", c ]));");
    // The new group follows the last participant's group.
    EXPECT_EQ(inputText(inputAfter(second)), "f(a, c);");
}

// ---- reading the reply ---------------------------------------------------------------------------------

TEST_F(MathCommandsTest, TheReplyIsReadIntoItemsSeparatorsAndSubmenus) {
    MathElement* math = result("x;");
    Dag more = callOf("CONTEXTMENU", {dag_name("`More`"), str("more help"),
                                      listOf({item(dag_name("Inner"), "", "g"), item(str("Other"), "", "h")})});
    kernel->answer("print(ContextMenu(x));",
                   menuOf({item(dag_name("`Factor`"), "Factor it", "factor"), separator(), more,
                           item(dag_name("Last"), "", "k"), dag_name("skipped"), listOf({str("two"), str("only")})}));
    math->contextMenu()->prepareMenu(menu.get(), 0);
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"~Copy", "-", "Factor", "-", "More", "Last"}));
    EXPECT_EQ(menu->getItemPos(3052), 2);
    EXPECT_EQ(menu->getItemPos(3053), 4);
    Menu* sub = menu->getPopupMenu(3053);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(labels(*sub), (std::vector<std::string>{"Inner", "Other"}));
    EXPECT_EQ(sub->getItemId(0), 3054);
    EXPECT_EQ(menu->getItemPos(3056), 5) << "identifiers run on across the submenu";
    EXPECT_EQ(math->contextMenus().commands(), (std::vector<std::string>{"factor", "", "g", "h", "k"}));
    // The submenu's own item sends nothing.
    kernel->requests.clear();
    EXPECT_TRUE(math->contextMenu()->runMenuEntry(3053));
    EXPECT_TRUE(kernel->requests.empty());
}

TEST_F(MathCommandsTest, RepliesThatAreNoMenuAddNothing) {
    struct Row {
        const char* name;
        Dag reply;
    } rows[] = {
        {"an empty list", menuOf({})},
        {"another call", callOf("MENU", {str("t"), str("h"), listOf({item(dag_name("F"), "", "f")})})},
        {"a third argument that is no list", callOf("CONTEXTMENU", {str("t"), str("h"), item(dag_name("F"), "", "f")})},
        {"two arguments", callOf("CONTEXTMENU", {str("t"), listOf({item(dag_name("F"), "", "f")})})},
        {"a number", parse_text("3;")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MathElement* math = result("x;");
        kernel->answer("print(ContextMenu(x));", r.reply);
        math->contextMenu()->prepareMenu(menu.get(), 0);
        EXPECT_EQ(labels(*menu), (std::vector<std::string>{"~Copy"}));
        EXPECT_TRUE(math->contextMenus().commands().empty());
    }
    // Without a kernel, or with a busy one, nothing is asked.
    MathElement* math = result("y;");
    kernel->idle = false;
    kernel->requests.clear();
    math->contextMenu()->prepareMenu(menu.get(), 0);
    EXPECT_TRUE(kernel->requests.empty());
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"~Copy"}));
}

// Labels that are a lone backquote, replies nested without end or holding more entries than a
// menu has identifiers are read without harm.
TEST_F(MathCommandsTest, HostileRepliesAreReadWithinBounds) {
    MathElement* math = result("x;");
    // A lone backquote stays as it is.
    kernel->answer("print(ContextMenu(x));", menuOf({item(dag_name("`"), "", "f")}));
    math->contextMenu()->prepareMenu(menu.get(), 0);
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"~Copy", "-", "`"}));

    // 10,000 levels: submenus down to the depth limit, the deepest item without one.
    Dag entries = listOf({item(dag_name("leaf"), "", "f")});
    for (int i = 0; i < 10000; ++i) entries = listOf({callOf("CONTEXTMENU", {str("deeper"), str(""), entries})});
    Dag nested = callOf("CONTEXTMENU", {str("title"), str("help"), entries});
    math->setExpression(parse_text("y;"));
    kernel->answer("print(ContextMenu(y));", nested);
    math->contextMenu()->prepareMenu(menu.get(), 0);
    int depth = 0;
    Menu* m = menu.get();
    uint16_t id = m->getItemId(2);
    while (m && id && m->getPopupMenu(id)) {
        m = m->getPopupMenu(id);
        id = m->getItemId(0);
        ++depth;
    }
    EXPECT_EQ(depth, MathContextMenu::kMenuDepthLimit);
    EXPECT_EQ(math->contextMenus().commands().size(), std::size_t(MathContextMenu::kMenuDepthLimit + 1));

    // 70,000 entries: identifiers up to the largest a menu holds, none below the first.
    std::vector<Dag> many;
    Dag one = item(dag_name("e"), "", "f");
    for (int i = 0; i < 70000; ++i) many.push_back(one);
    math->setExpression(parse_text("z;"));
    kernel->answer("print(ContextMenu(z));", menuOf(many));
    math->contextMenu()->prepareMenu(menu.get(), 0);
    const int added = MathContextMenu::kLastMenuId - MathContextMenu::kFirstKernelEntry + 1;
    EXPECT_EQ(int(math->contextMenus().commands().size()), added);
    EXPECT_EQ(int(menu->getItemCount()), added + 2);
    // In order from the first kernel identifier to the last a menu holds.
    EXPECT_EQ(menu->getItemId(2), MathContextMenu::kFirstKernelEntry);
    EXPECT_EQ(menu->getItemId(uint16_t(added + 1)), MathContextMenu::kLastMenuId);
}

// An unmarked result asks once; marking it or a new expression asks again.
TEST_F(MathCommandsTest, AnUnmarkedResultAsksOnceUntilMarkedOrChanged) {
    MathElement* math = result("x;");
    kernel->answer("print(ContextMenu(x));", menuOf({item(dag_name("F"), "", "f")}));
    kernel->answer("print(ContextMenu(u));", menuOf({item(dag_name("G"), "", "g")}));
    math->contextMenu()->prepareMenu(menu.get(), 0);
    math->contextMenu()->prepareMenu(menu.get(), 0);
    EXPECT_EQ(kernel->requests.size(), 1u);
    math->mark = 1;
    math->contextMenu()->prepareMenu(menu.get(), 0);
    EXPECT_EQ(kernel->requests.size(), 2u);
    math->mark = 0;
    math->contextMenu()->prepareMenu(menu.get(), 0);
    EXPECT_EQ(kernel->requests.size(), 3u);
    math->setExpression(parse_text("u;"));
    math->contextMenu()->prepareMenu(menu.get(), 0);
    EXPECT_EQ(kernel->requests.back(), "print(ContextMenu(u));");
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"~Copy", "-", "G"}));
}

// ---- commands ----------------------------------------------------------------------------------------------

TEST_F(MathCommandsTest, ExecutingInsertsTheExpressionAsANewInput) {
    MathElement* math = result("2*x;");
    kernel->answer("2*x;", parse_text("2*x;"));
    // 48 with 4006 and nothing typed into the field executes the element.
    ASSERT_TRUE(math->command(EditCommand(EditAction::MathEditorOperation, {}, MenuCommand{commandOfItem(EDIT_REPLACE_TEXT)})));
    EXPECT_EQ(kernel->requests, std::vector<std::string>{"2*x;"});
    Element* input = inputAfter(math);
    EXPECT_EQ(inputText(input), "2*x;");
    EXPECT_EQ(static_cast<RunGroup*>(enclosingGroup(*input))->runs, 1);
    // Undo takes the whole insertion back.
    ASSERT_TRUE(doc->undoHistory()->canUndo());
    KString undoText;
    doc->undoHistory()->undoMenuText(undoText);
    EXPECT_NE(std::string(undoText.text()).find("Context Menu Command"), std::string::npos) << undoText.text();
}

TEST_F(MathCommandsTest, StyleCommandsAreUndoable) {
    MathElement* math = result("x;");
    ParagraphElement* p = math->paragraph();
    // 40: the style index.
    doc->undoHistory()->beginGroup("Style", window->caret(), false);
    ASSERT_TRUE(math->command(EditCommand(EditAction::SetCharacterStyle, {}, StyleChoice{3})));
    doc->undoHistory()->endUndoGroup(window->caret());
    EXPECT_EQ(math->styleIndex(), 3);
    EXPECT_FALSE(math->mathLayout().valid());
    doc->undoHistory()->undo(window->caret());
    auto* back = dynamic_cast<MathElement*>(p->firstChild());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->styleIndex(), MathElement::kResultStyleIndex);

    // 3 with Bold on a bold element makes it not bold, as one undoable step.
    CharStyle bold(-1);
    bold.bold = 1;
    FormatCommand makeBold{CommandId::CharacterFormat, nullptr, 0, &bold, nullptr};
    doc->undoHistory()->beginGroup("Bold", window->caret(), false);
    ASSERT_TRUE(back->command(EditCommand(EditAction::SetFormat, {}, &makeBold)));
    doc->undoHistory()->endUndoGroup(window->caret());
    ASSERT_EQ(back->characterStyle()->bold, 1);
    const int boldIndex = back->styleIndex();
    FormatCommand toggle{CommandId::Bold, nullptr, 0, nullptr, nullptr};
    doc->undoHistory()->beginGroup("Bold", window->caret(), false);
    ASSERT_TRUE(back->command(EditCommand(EditAction::SetFormat, {}, &toggle)));
    doc->undoHistory()->endUndoGroup(window->caret());
    EXPECT_NE(back->characterStyle()->bold, 1);
    doc->undoHistory()->undo(window->caret());
    auto* again = dynamic_cast<MathElement*>(p->firstChild());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->styleIndex(), boldIndex);
    EXPECT_EQ(again->characterStyle()->bold, 1);
}

// The expression-editing bar: the selected part in its field, cut to the limit; "?" asks for
// help; an empty text deletes; a failing command leaves the expression as it was.
TEST_F(MathCommandsTest, TheEditFieldDrivesTheSession) {
    editableLayouts();
    RecordingHost host;
    doc->setHost(&host);
    auto* math = new EditableMath(parse_text("x+y+z;"), 20);
    paragraph(0, {math});
    layoutAt(400);
    results.push_back(math);
    clickAt(math, 31, 4);   // on y
    math->caretArrived();
    EXPECT_EQ(window->contextBar, kExprEditContextBar);
    EXPECT_EQ(bar->field, "y");
    EXPECT_TRUE(bar->shown.fieldEnabled);
    EXPECT_TRUE(bar->shown.replaceAllEnabled) << "y is a name";

    // Help instead of an edit.
    bar->field = "?int";
    ASSERT_TRUE(math->mathEditing().editorCommand(EDIT_REPLACE_TEXT, nullptr));
    EXPECT_EQ(host.helpTopics, std::vector<std::string>{"int"});
    EXPECT_EQ(bar->field, "");
    EXPECT_EQ(printed(math->dagHolder()->expression), "x+y+z");

    // A text that does not parse: the message, the expression unchanged.
    static std::string message;
    MessageGuiHooks hooks;
    hooks.errorBox = [](void*, int, const char* text) { message = text; };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);
    math->mathEditing().session()->setSelection(nullptr, nullptr);   // the whole: no name to replace
    EXPECT_FALSE(math->mathEditing().editorCommand(EDIT_GLOBAL_REPLACE, "w"));
    messages_clear_gui_hooks();
    EXPECT_EQ(message, "a name must be selected for global replacement");
    EXPECT_EQ(printed(math->dagHolder()->expression), "x+y+z");
    clickAt(math, 31, 4);

    // The field's text replaces the selection, in place in an input.
    bar->field = "w";
    ASSERT_TRUE(math->mathEditing().editorCommand(EDIT_REPLACE_TEXT, nullptr));
    EXPECT_EQ(printed(math->dagHolder()->expression), "x+w+z");
    EXPECT_EQ(bar->field, "") << "the field is emptied";

    // An empty text deletes the selection (a placeholder takes its place).
    layoutAt(400);
    clickAt(math, 31, 4);
    ASSERT_EQ(printed(math->mathEditing().session()->selectedExpression()), "w");
    bar->field = "";
    ASSERT_TRUE(math->mathEditing().editorCommand(EDIT_REPLACE_TEXT, nullptr));
    EXPECT_EQ(printed(math->dagHolder()->expression), "x+%?+z");
}

// A click shows the node clicked in the expression-editing bar at once, the field open for its
// replacement: a name of a sum, then the placeholder of an empty typeset input, whose field text
// (as the user types it into the field and presses Return) becomes its expression and its text.
TEST_F(MathCommandsTest, AClickOpensTheBarForTheNodeClicked) {
    editableLayouts();
    auto* sum = new EditableMath(parse_text("x+y+z;"), 20);
    auto* empty = new ExpressionEditElement(1, "");
    paragraph(0, {sum});
    paragraph(0, {empty});
    layoutAt(400);
    results.push_back(sum);
    clickAt(sum, 31, 4);   // on y
    EXPECT_EQ(bar->shown.owner, sum);
    EXPECT_EQ(bar->field, "y");
    EXPECT_TRUE(bar->shown.fieldEnabled);

    clickAt(empty, 2, 4);
    ASSERT_EQ(bar->shown.owner, empty);
    ASSERT_TRUE(empty->mathEditing().session() && empty->mathEditing().session()->selectionIsPlaceholder());
    EXPECT_EQ(bar->field, "");
    EXPECT_TRUE(bar->shown.fieldEnabled) << "the empty input can be filled";
    bar->field = "sqrt(x^2+1)";
    empty->setEditorFlags(true);   // the field was edited
    ASSERT_TRUE(empty->command(EditCommand(EditAction::MathEditorOperation, {}, MenuCommand{commandOfItem(EDIT_REPLACE_TEXT)})));
    EXPECT_EQ(printed(empty->dagHolder()->expression), "sqrt(x^2+1)");
    EXPECT_EQ(std::string(empty->text()), "sqrt(x^2+1);");
    EXPECT_FALSE(empty->isEmpty());
}

// Typing into a new typeset input in the worksheet: the selected placeholder is not deleted
// before the keys (the input stays an input), every key gathers in the bar's field even though
// the window refreshes the bar after each one, and Return makes the typed text the expression
// before the group runs.  The field never shows another element's text, and the placeholder is
// no name that Replace All could rename.
TEST_F(MathCommandsTest, KeysTypedIntoANewTypesetInputAreWhatRuns) {
    editableLayouts();
    auto* earlier = new EditableMath(parse_text("a+b;"), 20);
    auto* fresh = new ExpressionEditElement(1, "");
    paragraph(0, {earlier});
    auto* group = new RunGroup;
    auto* p = new ParagraphElement(0, nullptr);
    p->insertChild(fresh, nullptr, kInsertAfter);
    group->insertChild(p, nullptr, kInsertAfter);
    root->insertChild(group, nullptr, kInsertAfter);
    layoutAt(400);
    results.push_back(earlier);
    bar->field = "a+b";   // what the earlier input left in the field

    struct Way {
        const char* name;
        bool click;   // a click on the placeholder, else the caret put before the element
    } ways[] = {{"placeholder clicked", true}, {"caret before the input", false}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.click) {
            clickAt(fresh, 2, 4);
        } else {
            fresh->mathEditing().resetSubSelection();
            fresh->mark = 0;
            window->caret()->setPosition(fresh, 0);
            fresh->caretArrived();
        }
        EXPECT_EQ(bar->shown.owner, fresh);
        EXPECT_EQ(bar->field, "");
        EXPECT_FALSE(bar->shown.replaceAllEnabled) << "a placeholder is not a name";

        for (const char* key : {"s", "in", "(x)"}) {
            if (fresh->mark == 2) {
                DeleteRequest request;
                request.beforeTyping = true;
                ASSERT_TRUE(fresh->command(EditCommand::deleting(request)));
                ASSERT_EQ(fresh->parent(), p) << "the input is not deleted before typing";
            }
            ASSERT_TRUE(fresh->command(EditCommand(EditAction::TypeChar, key)));
            fresh->caretArrived();   // the window's refresh after each action
        }
        EXPECT_EQ(bar->field, "sin(x)");
        const int runs = group->runs;
        ASSERT_TRUE(fresh->command(EditCommand(EditAction::Enter)));
        EXPECT_EQ(group->runs, runs + 1);
        EXPECT_EQ(std::string(fresh->text()), "sin(x);");
        EXPECT_EQ(bar->field, "");
        // Back to an empty input for the next way.
        fresh->setText("");
        bar->field = "a+b";
    }
}

TEST_F(MathCommandsTest, TheFieldTextIsCutToItsLimit) {
    editableLayouts();
    std::string s = "a0";
    for (int i = 1; i < 12000; ++i) s += "+a" + std::to_string(i);
    Dag sum = parse_text((s + ";").c_str());
    auto* math = new MathElement(sum, 20);
    paragraph(0, {math});
    layoutAt(400);
    results.push_back(math);
    ASSERT_TRUE(math->mathEditing().ensureSession());
    math->mathEditing().session()->setSelection(nullptr, nullptr);
    math->caretArrived();
    EXPECT_EQ(bar->field.size(), MathEditing::kEditFieldLimit);
    EXPECT_EQ(bar->field, s.substr(0, MathEditing::kEditFieldLimit));
}

// A delete request on a part of an output that may not be replaced changes nothing.
TEST_F(MathCommandsTest, APartOfAnOutputIsNotDeleted) {
    editableLayouts();
    MathElement* math = result("x+y+z;");
    ASSERT_TRUE(math->mathEditing().ensureSession());
    clickAt(math, 31, 4);
    ASSERT_EQ(math->mark, 2);
    DeleteRequest request;
    EXPECT_TRUE(math->command(EditCommand::deleting(request)));
    EXPECT_EQ(math->parent()->firstChild(), math);
    EXPECT_EQ(printed(math->dagHolder()->expression), "x+y+z");
    EXPECT_EQ(inputAfter(math), nullptr);
}

// A drag inside an input: the delete request of the drop carries the drop's position, and the
// element moves its selection there itself (4010: the part dropped on replaces it, and a
// placeholder keeps the part's old place); a drop held by another element is left to the
// paragraph, and the element deletes its selection.
TEST_F(MathCommandsTest, ADropInsideTheElementMovesTheSelection) {
    editableLayouts();
    auto* math = new EditableMath(parse_text("x+y+z;"), 20);
    auto* other = new EditableMath(parse_text("w;"), 20);
    paragraph(0, {math});
    paragraph(0, {other});
    layoutAt(400);
    results.push_back(math);
    clickAt(math, 31, 4);   // on y
    ASSERT_EQ(math->mark, 2);
    ASSERT_EQ(printed(math->mathEditing().session()->selectedExpression()), "y");

    TextPosition drop(doc);
    math->hitTest(drop, 2, 4, 0);   // on x
    ASSERT_EQ(drop.heldElement(), math);
    DeleteRequest request;
    request.position = &drop;
    ASSERT_TRUE(math->command(EditCommand::deleting(request)));
    EXPECT_TRUE(request.movedByElement);
    EXPECT_EQ(printed(math->dagHolder()->expression), "y+%?+z");
    ASSERT_EQ(printed(math->mathEditing().session()->selectedExpression()), "y") << "the moved part stays selected";

    // Dropped into another element: the selection is deleted here, the paragraph inserts it.
    TextPosition elsewhere(doc);
    other->hitTest(elsewhere, 2, 4, 0);
    DeleteRequest away;
    away.position = &elsewhere;
    ASSERT_TRUE(math->command(EditCommand::deleting(away)));
    EXPECT_FALSE(away.movedByElement);
    EXPECT_EQ(printed(math->dagHolder()->expression), "%?+%?+z");
}

// A dropped fragment holding a math element replaces the selection (in a new input, as the
// result is an output).
TEST_F(MathCommandsTest, ADroppedMathElementReplacesTheSelection) {
    editableLayouts();
    MathElement* math = result("x*y;");
    ASSERT_TRUE(math->mathEditing().ensureSession());
    clickAt(math, 17, 4);   // on y
    ASSERT_EQ(printed(math->mathEditing().session()->selectedExpression()), "y");
    WorksheetFragment fragment;
    fragment.appendToLastRow(new MathElement(parse_text("x+1;"), 20));
    ASSERT_TRUE(math->command(EditCommand(EditAction::Paste, {}, PastedFragment{&fragment})));
    EXPECT_EQ(inputText(inputAfter(math)), "x*(x+1);");
}

// An edited output becomes a new input after its group: a one-line input ending in ";" with
// the caret at its start, or with "Typeset Input" an expression-edit element.
TEST_F(MathCommandsTest, AnEditedOutputBecomesANewInput) {
    editableLayouts();
    for (bool typeset : {false, true}) {
        SCOPED_TRACE(typeset ? "typeset input" : "one-line input");
        inputHost.typeset = typeset;
        MathElement* math = result("a+b;");
        ASSERT_TRUE(math->mathEditing().ensureSession());
        clickAt(math, 31, 4);   // on b
        ASSERT_EQ(printed(math->mathEditing().session()->selectedExpression()), "b");
        ASSERT_TRUE(math->mathEditing().editorCommand(EDIT_REPLACE_TEXT, "c"));
        Element* input = inputAfter(math);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(inputText(input), "a+c;");
        EXPECT_EQ(input->elementKind(), typeset ? KIND_EXPRESSION_EDIT : KIND_INPUT_TEXT);
        EXPECT_STREQ(static_cast<ParagraphElement*>(input->parent())->prompt(), "> ") << "an input has its prompt";
        EXPECT_EQ(printed(math->expression()), "a+b") << "the output stays as it was";
        if (!typeset) {
            EXPECT_EQ(window->caret()->heldElement(), input);
            EXPECT_EQ(window->caret()->offset(), 0);
        }
        EXPECT_EQ(static_cast<RunGroup*>(enclosingGroup(*input))->runs, 0) << "not executed";
        clearChildMarks(*root);
    }
}

}  // namespace

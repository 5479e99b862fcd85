// Positions and selection inside a typeset result, the editing session on the element, the
// marked-part record and equation labels, on the fake view of fixed metrics.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "document/elements/DocumentSession.h"
#include "document/elements/math/MathCaret.h"
#include "document/elements/math/MathDocumentPart.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/records/KWorksheetWriter.h"
#include "document/tree/ElementMarks.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "tests/document/export/html_test_support.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "typeset/mathedit/selection.h"
#include "typeset/typeset.h"
#include "util/KString.h"
#include "util/errjump.h"
#include "util/klabel.h"

namespace {

// A document with a kernel session's settings and a label table, as a worksheet has.
class SessionDocument : public Document, public DocumentSession {
public:
    ~SessionDocument() override { dropLabels(); }
    DocumentSession* kernelSession() override { return this; }
    KInterfaceVars* interfaceVars() const override { return vars.get(); }
    MathDocumentPart* mathPart() override { return &math; }
    void dropLabels() { math.dropLabels(); }
    std::unique_ptr<KInterfaceVars> vars = std::make_unique<KInterfaceVars>();
    MathDocumentPart math;
};

class MathSelectionTest : public LayoutFixture {
protected:
    void SetUp() override {
        sessionDoc = new SessionDocument;
        doc = sessionDoc;
        root = new Root;
        doc->setRoot(root);
        view = std::make_unique<FixedView>(doc);
        withWindow();
        layoutAt(400);
    }
    MathElement* result(const char* source, int width = 400) {
        auto* math = new MathElement(parse_text(source), MathElement::kResultStyleIndex);
        paragraph(0, {math});
        layoutAt(width);
        return math;
    }
    ViewCaret& caret() { return *window->caret(); }
    Selection& selection() { return *window->selection(); }
    // A click at a point of the element's first line (element coordinates) through the caret.
    void clickAt(MathElement* math, int x, int y, bool control = false) {
        ElementRect r = math->mathLayout().pieceRect(0);
        caret().moveToPoint(r.x + x, r.y + y);
        math->mouseDown(ElementMouseEvent{x, y, 1, 1, false, control});
    }
    ElementRect highlight(MathElement* math) {
        ElementRect r{};
        ElementRect d = math->mathLayout().pieceRect(0);
        selectionRectOfLine(math->mathLayout().typesetContext(), 0, d.x, d.y, r);
        return r;
    }
    // Layouts keep the subexpression paths a session's selection maps onto operands.
    void editableLayouts() { sessionDoc->vars->settings()->prettyprint = 3; }
    SessionDocument* sessionDoc = nullptr;
};

// An element that edits in place (as the expression-edit element does).
class EditableMath : public MathElement {
public:
    using MathElement::MathElement;
    bool isEditableInput() const override { return true; }
};

Dag longSum(int terms) {
    std::string s;
    for (int i = 1; i <= terms; ++i) s += (i > 1 ? "+a" : "a") + std::to_string(i);
    return parse_text((s + ";").c_str());
}

ElementRect relative(const ElementRect& r, const ElementRect& piece) {
    return {r.x - piece.x, r.y - piece.y, r.width, r.height};
}

bool sameRect(const ElementRect& a, const ElementRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The printed form of a selected expression ("" for none).
std::string printed(const DagWord* dag) { return dag ? print_to_text(dag) : ""; }

std::string str(const ElementRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// ---- positions --------------------------------------------------------------------------------------

// a/b + sin(x)^2 on the fixed metrics: a over b at 3..10 (rows 0 and 15), the rule at row 13, the
// script 2 at 84..91 on row 4.  Points in the element's coordinates; the caret is a thin
// rectangle at the chosen side of the glyph, the highlight the glyph's box.
TEST_F(MathSelectionTest, AClickPutsTheCaretAtTheGlyphSideNearestThePoint) {
    struct Row {
        const char* name;
        int x, y;
        ElementRect caret;       // relative to the piece
        ElementRect highlight;   // relative to the piece
    } rows[] = {
        {"left of a's middle", 4, 4, {3, 0, 2, 12}, {3, 0, 7, 12}},
        {"right of a's middle", 8, 4, {10, 0, 2, 12}, {3, 0, 7, 12}},
        {"on the script", 88, 4, {91, 4, 2, 12}, {84, 4, 7, 12}},
        {"on the denominator", 4, 22, {3, 15, 2, 12}, {3, 15, 7, 12}},
    };
    MathElement* math = result("a/b+sin(x)^2;");
    ASSERT_EQ(math->mathLayout().lineCount(), 1);
    const ElementRect piece = math->mathLayout().pieceRect(0);
    ASSERT_EQ(piece.width, 91);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        clickAt(math, r.x, r.y);
        EXPECT_EQ(caret().heldElement(), math);
        EXPECT_TRUE(sameRect(relative(caret().rect, piece), r.caret)) << str(relative(caret().rect, piece));
        EXPECT_TRUE(sameRect(relative(highlight(math), piece), r.highlight)) << str(relative(highlight(math), piece));
    }
    // Beyond the last line: the nearest place, the end of the last glyph.
    math->hitTest(caret(), piece.width + 40, 4, 0);
    EXPECT_EQ(caret().rect.x - piece.x, piece.width);
}

// The slot of a position: the one it holds, else the first empty one, else slot 0 (taken over).
TEST_F(MathSelectionTest, AnchorSlotsFillInOrderAndSlotZeroIsReused) {
    MathElement* math = result("x+y;");
    TextPosition p[4] = {TextPosition(doc), TextPosition(doc), TextPosition(doc), TextPosition(doc)};
    for (int i = 0; i < 3; ++i) {
        math->hitTest(p[i], 3 + 14 * i, 4, 0);
        EXPECT_EQ(p[i].offset(), i);
        EXPECT_TRUE(math->mathEditing().anchorHolds(i, &p[i]));
        EXPECT_NE(math->mathEditing().anchorNode(i), nullptr);
    }
    math->hitTest(p[1], 30, 4, 0);
    EXPECT_EQ(p[1].offset(), 1) << "a position keeps its slot";
    math->hitTest(p[3], 3, 4, 0);
    EXPECT_EQ(p[3].offset(), 0);
    EXPECT_TRUE(math->mathEditing().anchorHolds(0, &p[3]));
    EXPECT_FALSE(math->mathEditing().anchorHolds(0, &p[0]));
    // A position that leaves frees its slot; the next one takes it.
    p[2].detach(true);
    EXPECT_FALSE(math->mathEditing().anchorHolds(2, &p[2]));
    TextPosition q(doc);
    math->hitTest(q, 3, 4, 0);
    EXPECT_EQ(q.offset(), 2);
    // A new expression frees every anchor.
    math->setExpression(parse_text("z;"));
    for (int i = 0; i < MathEditing::kAnchorCount; ++i) EXPECT_EQ(math->mathEditing().anchorNode(i), nullptr) << i;
}

// Which half a position stands in, and the math caret's end taken from it.
TEST_F(MathSelectionTest, TheSecondHalfComesFromTheAnchor) {
    MathElement* one = result("x+y+z;");   // 63 wide
    ASSERT_EQ(one->mathLayout().lineCount(), 1);
    MathElement* three = result("0;", 400);
    three->setExpression(longSum(10));
    layoutAt(160);
    ASSERT_EQ(three->mathLayout().lineCount(), 3);
    struct Row {
        const char* name;
        MathElement* math;
        int x, line;
        bool second;
    } rows[] = {
        {"one line, left of half its width", one, 10, 0, false},
        {"one line, right of half its width", one, 50, 0, true},
        {"three lines, line 0", three, 50, 0, false},
        {"three lines, line 2", three, 10, 2, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TextPosition p(doc);
        r.math->hitTest(p, r.x, 4, r.line);
        EXPECT_EQ(r.math->mathEditing().anchorInSecondHalf(p.offset()), r.second);
        MathCaretOffset offset;
        offset.setOffset(r.math, p.offset());
        EXPECT_EQ(offset.offset(r.math), r.second ? -1 : 0);
    }
    EXPECT_TRUE(one->mathEditing().anchorInSecondHalf(-1));
    MathCaretOffset after;
    after.setOffset(one, -1);
    EXPECT_EQ(after.offset(one), -1);
}

// A position after the element: at the right edge of its last piece, no width.
TEST_F(MathSelectionTest, APositionAfterTheElementStandsAtItsLastPiecesRightEdge) {
    MathElement* math = result("0;");
    math->setExpression(longSum(24));
    layoutAt(160);
    ASSERT_GT(math->mathLayout().pieceCount(), 1);
    TextPosition p(math, -1);
    math->locatePosition(p);
    ElementRect last = math->mathLayout().pieceRect(math->mathLayout().pieceCount() - 1);
    EXPECT_EQ(p.rect.x, last.x + last.width);
    EXPECT_EQ(p.rect.y, last.y);
    EXPECT_EQ(p.rect.width, 0);
    EXPECT_EQ(math->lineAtPosition(p), math->paragraph()->lineAt(math->paragraph()->lineCount() - 1));
}

// Tab and Shift-Tab go from one placeholder to the other through the session.
TEST_F(MathSelectionTest, MovesFourteenAndFifteenStepToEachPlaceholderInTurn) {
    editableLayouts();
    Dag ph = dag_name("%?");
    MathElement* math = new MathElement(
        dag_new2(DAG_FUNCTION, dag_name("f"), dag_new3(DAG_EXPSEQ, ph, dag_name("a"), ph)), 20);
    paragraph(0, {math});
    layoutAt(400);
    ASSERT_TRUE(math->mathEditing().ensureSession());
    const ElementRect piece = math->mathLayout().pieceRect(0);
    clickAt(math, 45, 4);   // on a
    ASSERT_EQ(caret().heldElement(), math);
    MathEditSession* session = math->mathEditing().session();
    ASSERT_EQ(printed(session->selectedExpression()), "a");
    EXPECT_TRUE(math->movePosition(caret(), 14, nullptr, -1));
    EXPECT_EQ(session->currentEntry()->cursor()->first, 3);
    ElementRect second = highlight(math);
    EXPECT_TRUE(math->movePosition(caret(), 15, nullptr, -1));
    EXPECT_EQ(session->currentEntry()->cursor()->first, 1);
    ElementRect first = highlight(math);
    EXPECT_TRUE(sameRect(relative(second, piece), {66, 0, 14, 12})) << str(relative(second, piece));
    EXPECT_TRUE(sameRect(relative(first, piece), {17, 0, 14, 12})) << str(relative(first, piece));
    EXPECT_FALSE(math->movePosition(caret(), 15, nullptr, -1) && session->currentEntry()->cursor()->first != 1)
        << "no placeholder before the first";
    EXPECT_TRUE(session->selectionIsPlaceholder());
}

// ---- selection -------------------------------------------------------------------------------------

TEST_F(MathSelectionTest, AClickOnTheDenominatorSelectsItAndMarksTheElementPartly) {
    for (bool withSession : {false, true}) {
        SCOPED_TRACE(withSession ? "with a session" : "without a session");
        if (withSession) editableLayouts();
        MathElement* math = result("a/b;");
        if (withSession) {
            ASSERT_TRUE(math->mathEditing().ensureSession());
        }
        const ElementRect piece = math->mathLayout().pieceRect(0);
        clickAt(math, 4, 20);
        EXPECT_TRUE(sameRect(relative(highlight(math), piece), {3, 15, 7, 12})) << str(relative(highlight(math), piece));
        EXPECT_EQ(math->mark, 2);
        EXPECT_EQ(math->parent()->mark, 2);
        EXPECT_EQ(root->mark, 2);
        EXPECT_EQ(selection().anchor.heldElement(), math);
        EXPECT_EQ(selection().current.heldElement(), math);
        if (withSession) {
            EXPECT_EQ(printed(math->mathEditing().session()->selectedExpression()), "b");
        }
        clearChildMarks(*root);
        root->destroyChild(math->parent());
    }
}

// From a click on the numerator to the denominator: by a drag (the window extends the
// selection the click made) or by a Shift-click after the window set its anchor at the caret.
TEST_F(MathSelectionTest, ADragFromNumeratorToDenominatorSelectsTheQuotient) {
    for (bool anchorAgain : {false, true}) {
        SCOPED_TRACE(anchorAgain ? "Shift-click" : "drag");
        MathElement* math = result("a/b+c;");
        const ElementRect piece = math->mathLayout().pieceRect(0);
        clickAt(math, 4, 4);
        if (anchorAgain) selection().setAnchor(caret());
        caret().moveToPoint(piece.x + 4, piece.y + 20);
        selection().extendTo(caret());
        EXPECT_EQ(math->mark, 2);
        // The quotient's column: a, the rule and b.
        ElementRect h = relative(highlight(math), piece);
        EXPECT_TRUE(sameRect(h, {3, 0, 7, 27})) << str(h);
        EXPECT_NE(selection().anchor.offset(), caret().offset()) << "each end holds a slot of its own";
        selection().clear();
        clearChildMarks(*root);
        root->destroyChild(math->parent());
    }
}

// The highlight and the session's selection show the same part: a click on the base of a power
// (or on a script, a numerator) selects that operand, and the highlight is its box, not the
// power's.  Without a session the typeset selection alone gives the same box.
TEST_F(MathSelectionTest, TheHighlightIsTheBoxOfTheSelectedOperand) {
    struct Row {
        const char* name;
        const char* source;
        int x, y;
        const char* selected;
    } rows[] = {
        {"the base of a power", "x^2+1;", 4, 6, "x"},
        {"the exponent", "x^2+1;", 11, 2, "2"},
        {"the base of a power in a product", "3*y^2;", 18, 6, "y"},
        {"a numerator", "a/b;", 4, 4, "a"},
    };
    for (bool withSession : {false, true}) {
        if (withSession) editableLayouts();
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (withSession ? ", with a session" : ", without"));
            MathElement* math = result(r.source);
            if (withSession) {
                ASSERT_TRUE(math->mathEditing().ensureSession());
            }
            const ElementRect piece = math->mathLayout().pieceRect(0);
            clickAt(math, r.x, r.y);
            ASSERT_EQ(caret().heldElement(), math);
            // The box of the glyph under the point, at one side of which the caret stands.
            ElementRect h = relative(highlight(math), piece);
            ElementRect c = relative(caret().rect, piece);
            EXPECT_EQ(h.width, 7) << str(h) << " caret " << str(c);
            EXPECT_TRUE(c.x == h.x || c.x == h.x + h.width) << str(h) << " caret " << str(c);
            if (withSession) {
                EXPECT_EQ(printed(math->mathEditing().session()->selectedExpression()), r.selected);
            }
            clearChildMarks(*root);
            root->destroyChild(math->parent());
        }
    }
}

TEST_F(MathSelectionTest, ControlClicksMarkTheWholeElementAndUnmarkIt) {
    MathElement* math = result("x^2+1;");
    const ElementRect piece = math->mathLayout().pieceRect(0);
    clickAt(math, 3, 4, true);
    EXPECT_EQ(math->mark, 1);
    EXPECT_EQ(math->parent()->mark, 1) << "its only child";
    EXPECT_TRUE(sameRect(relative(highlight(math), piece), {0, 0, piece.width, piece.height}))
        << str(relative(highlight(math), piece));
    // Inside the highlight a position is selected, after the element not.
    TextPosition inside(doc);
    math->hitTest(inside, 10, 6, 0);
    EXPECT_TRUE(math->isPositionSelected(inside));
    TextPosition after(math, -1);
    math->locatePosition(after);
    EXPECT_FALSE(math->isPositionSelected(after));
    clickAt(math, 3, 4, true);
    EXPECT_EQ(math->mark, 0);
    EXPECT_EQ(math->parent()->mark, 0);
    EXPECT_FALSE(math->isPositionSelected(inside));
    EXPECT_FALSE(math->mathLayout().typesetContext()->selectionShown);
}

TEST_F(MathSelectionTest, ASelectionWithOneEndOutsideMarksTheElementWhole) {
    MathElement* math = result("a/b;");
    auto* box = new Box(20, 10);
    paragraph(0, {box});
    layoutAt(400);
    clickAt(math, 4, 20);
    ASSERT_TRUE(math->mathLayout().typesetContext()->selectionShown);
    selection().current.setPosition(box, 0);
    EXPECT_EQ(math->markFromSelection(selection()), 1);
    EXPECT_FALSE(math->mathLayout().typesetContext()->selectionShown);
}

TEST_F(MathSelectionTest, HelpOnTheSelectionGivesItsLinearTextUnlessAPlaceholder) {
    struct Row {
        const char* name;
        Dag expression;
        const char* word;
    } rows[] = {
        {"sin(x)", parse_text("sin(x);"), "sin(x)"},
        {"a placeholder", dag_name("%?"), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* math = new MathElement(r.expression, 20);
        paragraph(0, {math});
        layoutAt(400);
        clickAt(math, 3, 4, true);   // the whole element
        KString word("before:");
        math->helpWordAt(word, 0);
        EXPECT_EQ(std::string(word.text()), std::string("before:") + r.word);
        clearChildMarks(*root);
        root->destroyChild(math->parent());
    }
}

// ---- the session ---------------------------------------------------------------------------------

TEST_F(MathSelectionTest, TheSessionIsMadeOnceAndRestartsWithEachExpression) {
    editableLayouts();
    auto* math = new EditableMath(parse_text("x+y+z;"), 20);
    ParagraphElement* p = paragraph(0, {math});
    layoutAt(400);
    EXPECT_EQ(math->mathEditing().session(), nullptr);
    ASSERT_TRUE(math->mathEditing().ensureSession());
    MathEditSession* session = math->mathEditing().session();
    ASSERT_TRUE(math->mathEditing().ensureSession());
    EXPECT_EQ(math->mathEditing().session(), session);
    EXPECT_FALSE(MathElement(parse_text("x;"), 20).mathEditing().canShowVersionInPlace(0));

    // Deleting the selected y (a placeholder stands in its place): a new version shown in
    // place, laid out again; the paragraph places it at its next layout.
    int before = math->width;
    clickAt(math, 31, 4);   // on y
    ASSERT_EQ(printed(session->selectedExpression()), "y");
    EditorArgument none;
    ASSERT_TRUE(session->editor_command(EDIT_DELETE, none)) << session->errorMessage();
    EXPECT_EQ(session->entryCount(), 2);
    EXPECT_EQ(session->currentIndex(), 1);
    EXPECT_TRUE(math->mathLayout().valid());
    EXPECT_TRUE(p->flags & ELEMENT_CHILD_NEEDS_LAYOUT);
    EXPECT_EQ(printed(math->dagHolder()->expression), "x+%?+z");
    layoutAt(400);
    EXPECT_NE(math->width, before);
    EXPECT_EQ(math->width, math->mathLayout().lineExtent(0).width);

    math->setExpression(parse_text("u;"));
    EXPECT_EQ(math->mathEditing().session(), session);
    EXPECT_EQ(session->entryCount(), 1);
    EXPECT_EQ(session->currentIndex(), 0);
    EXPECT_EQ(session->currentEntry()->expression, math->dagHolder()->expression);
}

// With a session the caret on a node is the session's selection: shown and hidden by the
// element, the highlight painted again each time; a Control-click from a partly marked
// element marks it whole.
TEST_F(MathSelectionTest, TheCaretOfAnElementWithASessionIsItsSelection) {
    editableLayouts();
    MathElement* math = result("x+y+z;");
    ASSERT_TRUE(math->mathEditing().ensureSession());
    TypesetContext* ctx = math->mathLayout().typesetContext();
    math->hitTest(caret(), 31, 4, 0);   // on y: the session hears of the node
    EXPECT_TRUE(caret().ownCaret);
    EXPECT_EQ(printed(math->mathEditing().session()->selectedExpression()), "y");
    view->highlights.clear();
    math->drawCaret(caret(), 1);
    EXPECT_FALSE(ctx->selectionShown);
    math->drawCaret(caret(), 0);
    EXPECT_TRUE(ctx->selectionShown);
    EXPECT_FALSE(view->highlights.empty());
    clickAt(math, 31, 4);
    ASSERT_EQ(math->mark, 2);
    clickAt(math, 31, 4, true);
    EXPECT_EQ(math->mark, 1);
}

// An element made from a session's history entry shows that entry and edits on its own.
TEST_F(MathSelectionTest, AnElementFromAHistoryEntryShowsThatEntry) {
    editableLayouts();
    auto* math = new EditableMath(parse_text("x+y;"), 20);
    paragraph(0, {math});
    layoutAt(400);
    ASSERT_TRUE(math->mathEditing().ensureSession());
    clickAt(math, 31, 4);
    EditorArgument none;
    ASSERT_TRUE(math->mathEditing().session()->editor_command(EDIT_DELETE, none));
    MathElement copy(*math->mathEditing().session(), 0);
    ASSERT_NE(copy.mathEditing().session(), nullptr);
    EXPECT_EQ(copy.mathEditing().session()->entryCount(), 1);
    KString text;
    copy.expressionText(text);
    EXPECT_EQ(std::string(text.text()), "x+y");
}

// ---- the marked part ----------------------------------------------------------------------------------

TEST_F(MathSelectionTest, ThePartlyMarkedElementWritesItsSelectedPart) {
    auto written = [](MathElement* math) {
        KWorksheetWriter writer;
        WalkControl control;
        control.writer = &writer;
        control.flags = WALK_MARKED_ONLY;
        math->writeElement(control);
        return writer.getBuffer();
    };
    MathElement* math = result("x^2+1;");
    ASSERT_TRUE(math->mathEditing().ensureSession());
    math->mark = 2;
    EXPECT_EQ(written(math), "{TEXT -1 5 \"x^2+1\" }");

    // With x^2 selected (operand 1 of the sum, the sequence's operand 1): the record of x^2.
    NodeCursor* cursor = node_cursor_new();
    int_stack_push(cursor->path, 1);
    cursor->selected = 1;
    cursor->first = cursor->last = 1;
    math->mathEditing().session()->selectCursor(cursor);
    node_cursor_free(cursor);
    KWorksheetWriter expected;
    expected.writeRaw("{XPPMATH ");
    expected.writeInt(20);
    expected.writeExpression(parse_text("x^2;"));
    expected.writeRaw("}");
    EXPECT_EQ(written(math), expected.getBuffer());
}

// ---- labels ---------------------------------------------------------------------------------------

TEST_F(MathSelectionTest, ALabelHoldsTheCurrentExpressionOrNothing) {
    auto lookUp = [&](int label) -> std::string {
        void* data = nullptr;
        if (!klabel_find(sessionDoc->math.labelTable(), label, &data)) return "none";
        KString text;
        MathElement(static_cast<const DagWord*>(data), 20).expressionText(text);
        return text.text();
    };
    MathElement* first = result("x+1;");
    MathElement* second = result("y;");
    EXPECT_EQ(first->equationLabel().set(5), 1);
    EXPECT_EQ(second->equationLabel().set(5), 0) << "another element holds it";
    EXPECT_EQ(second->equationLabel().number(), -1);
    EXPECT_EQ(lookUp(5), "x+1");
    first->setExpression(parse_text("x+2;"));
    EXPECT_EQ(lookUp(5), "x+2");
    first->setExpression(nullptr);
    EXPECT_EQ(lookUp(5), "none") << "the empty element registers nothing";
    first->setExpression(parse_text("x+3;"));
    EXPECT_EQ(lookUp(5), "x+3");
    EXPECT_EQ(second->equationLabel().set(6), 1);
    root->destroyChild(first->parent());
    EXPECT_EQ(lookUp(5), "none");
    EXPECT_EQ(lookUp(6), "y");
    // Once the table is gone nothing is taken out; without a kernel session no label is set.
    sessionDoc->dropLabels();
    root->destroyChild(second->parent());
    MathElement* third = result("z;");
    sessionDoc->vars.reset();
    EXPECT_EQ(third->equationLabel().set(7), 0);
}

// ---- HTML ----------------------------------------------------------------------------------------

// A window whose off-screen pictures are fixed pixels of the size asked; it records the sizes,
// what was drawn into each, and may raise while drawing.
class PictureWindow : public RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    std::unique_ptr<HtmlPictureSource> drawOffscreen(int width, int height, const std::uint32_t* colour,
                                                     const std::function<void()>& draw) override {
        sizes.push_back({0, 0, width, height});
        colours.push_back(colour ? int(*colour) : -1);
        if (raiseAt == int(sizes.size())) raiseError(nullptr);
        draw();
        return std::make_unique<TestPicture>(width, height);
    }
    std::vector<ElementRect> sizes;
    std::vector<int> colours;
    int raiseAt = 0;   // the picture (counted from 1) whose drawing raises
};

class MathHtmlTest : public MathSelectionTest {
protected:
    void SetUp() override {
        MathSelectionTest::SetUp();
        window = std::make_unique<PictureWindow>(doc, view.get());
        view->window = window.get();
        pictures = static_cast<PictureWindow*>(window.get());
    }
    // The element's HTML in a page of its own.
    std::string exported(MathElement* math) {
        folder = std::make_unique<TempFolder>();
        HtmlExporter html(folder->filePath("doc.html"));
        EXPECT_TRUE(html.openFile("", false));
        WalkControl control;
        control.htmlExporter = &html;
        math->exportHtmlElement(control);
        html.closeAll();
        return readFile(folder->file("doc.html"));
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::unique_ptr<TempFolder> folder;
    PictureWindow* pictures = nullptr;
};

// Alone in its paragraph: one image per typeset line, each its line's width + 16 wide,
// separated by line breaks, never centred.
TEST_F(MathHtmlTest, AnElementAloneInItsParagraphGivesOneImagePerLine) {
    MathElement* math = result("0;");
    math->setExpression(longSum(10));
    layoutAt(160);
    ASSERT_EQ(math->mathLayout().lineCount(), 3);
    std::string page = exported(math);
    EXPECT_EQ(count(page, "<img"), 3) << page;
    EXPECT_EQ(count(page, "<br>\n"), 2);
    EXPECT_EQ(count(page, "alt=\"[Kelvo Math]\""), 3);
    EXPECT_EQ(page.find("align=middle"), std::string::npos);
    ASSERT_EQ(pictures->sizes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExtentRecord e = math->mathLayout().lineExtent(i);
        EXPECT_EQ(pictures->sizes[i].width, e.width + 16);
        EXPECT_EQ(pictures->sizes[i].height, e.height);
        DecodedGif gif = decodeGif(folder->file("images/doc" + std::to_string(i + 1) + ".gif"));
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.width, e.width + 16);
        EXPECT_EQ(gif.height, e.height);
    }
    // The result style's colour goes with each picture.
    const CharStyle* style = math->characterStyle();
    ASSERT_NE(style, nullptr);
    ASSERT_TRUE(style->colourDefined);
    EXPECT_EQ(pictures->colours[0], (style->color.red << 16) | (style->color.green << 8) | style->color.blue);
}

// Among other children: one picture; a depth above 2 makes it symmetric about the baseline
// (2 x max(baseline, depth) high, the line lowered when its baseline is the smaller) and
// centred.
TEST_F(MathHtmlTest, ASingleLineAmongOtherChildrenIsCentredOnItsBaselineWhenDeep) {
    struct Row {
        const char* name;
        const char* source;
        bool lowered;   // the depth exceeds the baseline
    } rows[] = {
        {"a line of text", "x+y;", false},
        {"deeper than high", "1/(x^2+1/(y+1));", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* math = new MathElement(parse_text(r.source), 20);
        ParagraphElement* p = paragraph(0, {new Box(10, 10), math});
        layoutAt(400);
        ASSERT_EQ(math->mathLayout().lineCount(), 1);
        ExtentRecord e = math->mathLayout().lineExtent(0);
        int depth = e.height - e.ascent;
        ASSERT_GT(depth, 2);
        ASSERT_EQ(depth > e.ascent, r.lowered) << depth << " " << e.ascent;
        pictures->sizes.clear();
        view->drawn.clear();
        std::string page = exported(math);
        EXPECT_EQ(count(page, "<img"), 1) << page;
        EXPECT_NE(page.find("align=middle"), std::string::npos);
        ASSERT_EQ(pictures->sizes.size(), 1u);
        EXPECT_EQ(pictures->sizes[0].width, e.width + 16);
        EXPECT_EQ(pictures->sizes[0].height, 2 * std::max(e.ascent, depth));
        // The line is drawn lower by what the baseline falls short of the depth.
        int top = 1 << 30;
        for (const DrawnText& d : view->drawn) top = std::min(top, d.y);
        ASSERT_FALSE(view->drawn.empty());
        view->drawn.clear();
        math->draw(0, 0, ElementRect{}, *std::make_unique<ExtentRecord>(), 0);
        int plainTop = 1 << 30;
        for (const DrawnText& d : view->drawn) plainTop = std::min(plainTop, d.y);
        EXPECT_EQ(top - plainTop, std::max(0, depth - e.ascent));
        root->destroyChild(p);
    }
}

// A picture whose drawing raises is left out; the next line's goes on.
TEST_F(MathHtmlTest, APictureThatRaisesIsLeftOut) {
    MathElement* math = result("0;");
    math->setExpression(longSum(10));
    layoutAt(160);
    ASSERT_EQ(math->mathLayout().lineCount(), 3);
    pictures->raiseAt = 2;
    std::string page = exported(math);
    EXPECT_EQ(count(page, "<img"), 1) << page;
}

}  // namespace

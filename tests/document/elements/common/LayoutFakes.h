/*
 * Lets a test lay out elements and work out the expected positions by hand, since each width is a
 * character count times a constant. LayoutFixture builds the tree: style() and paragraph() fill
 * it, layoutAt() sets the width and makes the view active, and the test then reads the vectors of
 * FixedView or the fields of RecordingWindow. Measuring and drawing share the style key last given
 * to selectStyle(). The view answers null for its window until withWindow() is called, so elements
 * that need a caret must be set up after that call.
 */
#pragma once
// Fakes of the element tests: a view of fixed metrics that records what is drawn, a worksheet
// window that records the requests elements make of it, inline elements of fixed sizes, and a
// fixture holding a document with a root, the view and (on request) the window and its caret.
//
// The view measures every character 7 units wide (5 in the Symbol style 16) on a font 12 high
// with ascent 9; it records text, frames, highlights, fills, lines, polylines and pens.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/tree/EditCommand.h"
#include "document/edit/Document.h"
#include "document/elements/text/InlineElement.h"
#include "document/elements/object/ObjectElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ParagraphLine.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"

constexpr int kCharWidth = 7;
constexpr int kSymbolWidth = 5;
constexpr int kFontHeight = 12;
constexpr int kFontAscent = 9;

struct DrawnText {
    int x, y;
    std::string text;
    int charStyle;
};

// Serves three records with different meanings: in outlines and lines the two points are the ends
// as passed, while in frames the second point holds width and height.
struct DrawnFrame {
    ElementPoint a, b;
    int handle;
    // Compares four coordinates and the handle, so the same frame drawn with another handle counts
    // as different.
    friend bool operator==(const DrawnFrame& l, const DrawnFrame& r) {
        return l.a.x == r.a.x && l.a.y == r.a.y && l.b.x == r.b.x && l.b.y == r.b.y && l.handle == r.handle;
    }
};

class FixedView : public DocumentView {
public:
    explicit FixedView(Document* doc) : DocumentView(doc) { geometry().setViewSize(400, 300); }
    int viewKind() const override { return kind; }
    // The key stays in force for later measuring and drawing until the next selectStyle() call;
    // the flag is ignored.
    void selectStyle(const StyleKey& key, bool) override { current_ = key; }
    const FontEntryMetrics* fontMetrics() const override { return &metrics_; }
    // A negative length means the text ends at its zero byte. "abc" with -1 gives 3 characters, so
    // 21 units, or 15 in style 16; with a length of 0 or more no terminator is needed.
    int textWidth(const char* text, int length) override {
        if (length < 0) length = static_cast<int>(std::strlen(text));
        return length * (current_.charStyle == 16 ? kSymbolWidth : kCharWidth);
    }
    int charWidth(int) override { return current_.charStyle == 16 ? kSymbolWidth : kCharWidth; }
    void textExtent(ExtentRecord& out, const char* text, int length) override {
        out = ExtentRecord{0, 0, textWidth(text, length), kFontHeight, kFontAscent};
    }
    void stringExtent(ExtentRecord& out, const char* text, int length) override { textExtent(out, text, length); }
    // The length is settled before the string is built, because -1 cast to size_t would ask for a
    // huge string. The bytes are copied, so the record outlives the caller's buffer.
    void drawText(const ElementPoint& p, const char* text, int length, bool) override {
        if (length < 0) length = static_cast<int>(std::strlen(text));
        drawn.push_back({p.x, p.y, std::string(text, static_cast<std::size_t>(length)), current_.charStyle});
    }
    void drawFrameBetween(const ElementPoint& a, const ElementPoint& b, int handle) override {
        outlines.push_back({a, b, handle});
    }
    // Keeps the size and not the opposite corner: the rectangle 10, 20, 30, 40 is recorded as (10,
    // 20) and (30, 40), not (40, 60).
    void drawFrame(const ElementRect& r, int handle) override { frames.push_back({{r.x, r.y}, {r.width, r.height}, handle}); }
    void highlightRect(const ElementRect& r) override { highlights.push_back(r); }
    void fillRect(const ElementRect& r, std::uint32_t, int, int) override { fills.push_back(r); }
    void drawLine(const ElementPoint& from, const ElementPoint& to, int) override { lines.push_back({from, to, 0}); }
    void drawPolyLine(const ElementPoint* points, int count) override { polylines.emplace_back(points, points + count); }
    // The colour is converted explicitly because brace initialisation does not allow the narrowing
    // from uint32_t to int.
    void pushPen(std::uint32_t rgb, int, int width, int, bool) override { pens.push_back({int(rgb), width}); }
    ElementWindow* worksheetEditTarget() override { return window; }
    ElementWindow* worksheetWindow() override { return window; }

    std::vector<DrawnText> drawn;
    std::vector<DrawnFrame> outlines;
    std::vector<DrawnFrame> frames;
    std::vector<ElementRect> highlights;
    std::vector<ElementRect> fills;
    std::vector<DrawnFrame> lines;
    std::vector<std::vector<ElementPoint>> polylines;
    struct Pen {
        int rgb, width;
    };
    std::vector<Pen> pens;
    // Not owned: the fixture's unique_ptr holds the window, and withWindow() sets this pointer
    // after each new one is made.
    ElementWindow* window = nullptr;
    int kind = 0;

private:
    StyleKey current_;
    // The second value is 12 - 9 = 3, the part of the font below the baseline. The record is
    // fixed, so its width stays 7 even while style 16 is selected.
    FontEntryMetrics metrics_{kFontHeight, kFontHeight - kFontAscent, kFontAscent, kFontHeight, kCharWidth, true};
};

class QuietCursor : public TextCursor {
public:
    void setSize(int, int) override {}
    void setPos(int, int) override {}
    void show() override {}
    void hide() override {}
};

// The worksheet window: its caret and selection, and a record of the requests.
class RecordingWindow : public ElementWindow, public WindowBars {
public:
    // The window is its own set of bars, so requests made through WindowBars land in the same
    // record.
    WindowBars* bars() override { return this; }
    // The member view_ is declared before the caret and the selection, so it is already set when
    // they are built with a pointer to this window. Keep that order.
    RecordingWindow(Document* doc, FixedView* v) : view_(v), caret_(doc, this), selection_(doc, this) {}
    DocumentView* view() override { return view_; }
    TextCursor* createCursor() override { return new QuietCursor; }
    bool isRectVisible(const ElementRect&) override { return true; }
    void scrollIntoView(const ElementRect&) override {}
    void invert(const ElementRect&) override {}
    void beep() override { ++beeps; }
    ViewCaret* caret() override { return &caret_; }
    Selection* selection() override { return &selection_; }
    void captureElement(Element* e, ElementPoint) override { captured = e; }
    // Counts each release, but clears the capture just when the releasing element is the one that
    // holds it. A release by another element raises the count and leaves captured as it was.
    void releaseElement(Element* e, ElementPoint) override {
        if (captured == e) captured = nullptr;
        ++releases;
    }
    void setPointer(int id) override { pointer = id; }
    void showContextBar(ContextBar index, Element* owner) override { contextBar = index, contextOwner = owner; }
    void showStyles(StyleSet*, int para, int character) override { paraStyle = para, charStyle = character; }
    // Notes the action's code and reports success without running anything; the command's payload
    // is not kept.
    bool executeAction(const EditCommand& command) override {
        actions.push_back(editActionCode(command.action));
        return true;
    }
    void clearSelectionMarks() override { ++clears; }

    Element* captured = nullptr;
    int releases = 0;
    int pointer = 0;
    int contextBar = -1;
    Element* contextOwner = nullptr;
    // Stays -100 until showStyles() is called, so a test can tell a missing request from one that
    // passed a small negative index.
    int paraStyle = -100;
    int charStyle = -100;
    std::vector<int> actions;
    int clears = 0;
    int beeps = 0;

private:
    FixedView* view_;
    ViewCaret caret_;
    Selection selection_;
};

// An inline element of a fixed size sitting on the baseline (a picture: no caret inside).
class Box : public InlineElement {
public:
    Box(int w, int h) : w_(w), h_(h) {}
    Element* cloneElement() const override { return new Box(*this); }
    int elementKind() const override { return 15; }
    // The ascent equals the height, so the whole box stands above the baseline: Box(20, 15) gives
    // 0, 0, 20, 15, 15. The element's own size fields are set to the same values.
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override {
        out = ExtentRecord{0, 0, w_, h_, h_};
        width = w_, height = h_, ascent = h_;
        flows = false;
        hasLineBreak = false;
    }
    // Replaces the size rather than adding to it; the element's width and height change at the
    // next measure().
    void grow(int w, int h) { w_ = w, h_ = h; }

private:
    int w_, h_;
};

// An object element whose picture has a fixed stored size; counts its loads.
class TestObject : public ObjectElement {
public:
    TestObject(int w, int h, int minimum = 10) : ObjectElement(5, minimum, minimum), w_(w), h_(h) {}
    // The implicit copy takes the load count along, so a clone starts from its source's number of
    // loads, not from 0.
    Element* cloneElement() const override { return new TestObject(*this); }
    int elementKind() const override { return 16; }
    void loadPicture() override {
        ++loads;
        setSize({w_, h_, 0});
    }
    int loads = 0;

private:
    int w_, h_;
};

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

// An execution group that notes whether it was run.
class RunGroup : public ContainerElement {
public:
    Element* cloneElement() const override { return new RunGroup; }
    int elementKind() const override { return KIND_GROUP; }
    // Counts an Enter just when it carries a GroupRun payload, yet answers true to every command,
    // so an unexpected command does not show up as a failure here.
    bool command(const EditCommand& command) override {
        if (command.action == EditAction::Enter && command.get<GroupRun>()) ++runs;
        return true;
    }
    int runs = 0;
};

class LayoutFixture : public ::testing::Test {
protected:
    void SetUp() override {
        doc = new Document;
        root = new Root;
        doc->setRoot(root);
        view = std::make_unique<FixedView>(doc);
    }
    void TearDown() override {
        // The window goes first because its caret and selection were built on the document, which
        // must still exist while they are destroyed. After this, doc and root must not be used.
        window.reset();
        view.reset();   // the document goes with its last view
    }
    // Gives the view a worksheet window with a caret.
    RecordingWindow& withWindow() {
        window = std::make_unique<RecordingWindow>(doc, view.get());
        view->window = window.get();
        return *window;
    }

    // A user paragraph style made by the test.
    int style(void (*edit)(ParaStyle&)) {
        auto s = std::make_unique<ParaStyle>();
        s->setName(("T" + std::to_string(nextStyle)).c_str());
        s->completeWithDefaults();
        edit(*s);
        return doc->styleSet()->addParaStyle(std::move(s), nextStyle++);
    }
    ParagraphElement* paragraph(int styleIndex, std::vector<Element*> children, const char* prompt = nullptr) {
        auto* p = new ParagraphElement(styleIndex, prompt);
        for (Element* c : children) p->insertChild(c, nullptr, 2);
        root->insertChild(p, nullptr, 2);
        return p;
    }
    // The width goes both to the view's geometry and to the document, so the two agree; the height
    // stays 300.
    void layoutAt(int width) {
        view->geometry().setViewSize(width, 300);
        doc->setActiveView(view.get(), width, nullptr);
    }
    // Takes the root's first child out and deletes it.
    void dropFirst() {
        // The root must have a child. The pointer is taken first and the child is out of the tree
        // before the delete, so the root does not keep a dangling child.
        Element* first = root->childAt(0);
        root->removeChildAt(0);
        delete first;
    }
    // A missing line is recorded as a failure, and the shared empty line is returned so that the
    // test can go on without dereferencing null.
    static ParagraphLine& line(ParagraphElement* p, int n) {
        ParagraphLine* l = p->lineAt(n);
        EXPECT_NE(l, nullptr);
        static ParagraphLine none(nullptr);
        return l ? *l : none;
    }

    Document* doc = nullptr;
    Root* root = nullptr;
    std::unique_ptr<FixedView> view;
    std::unique_ptr<RecordingWindow> window;
    int nextStyle = 300;
};

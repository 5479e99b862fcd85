// The button face (ButtonAction: polygons, colours, hit test, press and release), the button
// element (size, drawing, mouse, "BTN" record) and the section's collapse button drawn by the
// face, on a view of fixed metrics that records indexed fills and repaint requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/elements/object/ButtonElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetReadState.h"
#include "tests/document/RecordingHost.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "util/errjump.h"

namespace {

struct Polygon {
    std::vector<ElementPoint> points;
    int colour;
};

// FixedView with a label height of the test's choice, recording indexed fills and repaints.
class FaceView : public FixedView {
public:
    using FixedView::FixedView;
    // The width stays that of FixedView, and the height no longer depends on the zoom. The ascent
    // is three quarters in integer arithmetic, so 16 gives 12 and the default 12 gives 9.
    void stringExtent(ExtentRecord& out, const char* text, int length) override {
        FixedView::stringExtent(out, text, length);
        out.height = labelHeight;
        out.ascent = labelHeight * 3 / 4;
    }
    void fillRectIndexed(const ElementRect& r, int colour, int style) override {
        faces.push_back(r);
        // Colour and style share one number, with the style in the last decimal digit: colour 1
        // with style 1 is stored as 11. This stays unambiguous for styles 0 to 9.
        faceColours.push_back(colour * 10 + style);
    }
    void fillPolygonIndexed(const ViewPointList& list, int colour) override {
        // The points are copied out of the pointer and count, so the record does not depend on the
        // caller's list after the call.
        polygons.push_back({std::vector<ElementPoint>(list.points, list.points + list.count), colour});
    }
    void redraw(const ElementRect& area) override { repaints.push_back(area); }
    // Empties the inherited text records as well, but not the inherited frames, which keep growing
    // for the life of the view.
    void clearRecords() {
        faces.clear(), faceColours.clear(), polygons.clear(), repaints.clear(), drawn.clear();
    }

    int labelHeight = 12;
    std::vector<ElementRect> faces;
    std::vector<int> faceColours;
    std::vector<Polygon> polygons;
    std::vector<ElementRect> repaints;
};

// Gives a braced list of points a vector type, so that the expected polygons can be declared with
// auto.
std::vector<ElementPoint> pts(std::initializer_list<ElementPoint> list) { return list; }

void expectPoints(const std::vector<ElementPoint>& got, const std::vector<ElementPoint>& want, const char* what) {
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
    // carries on with its next check.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << what << " point " << i;
        EXPECT_EQ(got[i].y, want[i].y) << what << " point " << i;
    }
}

class ButtonTest : public LayoutFixture {
protected:
    // Builds document, root and view itself without calling the base SetUp. The view pointer takes
    // over the FaceView, and face remains as typed access to the same object.
    void SetUp() override {
        doc = new Document;
        root = new Root;
        doc->setRoot(root);
        face = new FaceView(doc);
        view.reset(face);
    }
    ButtonElement* button(const char* label, int labelHeight = 12) {
        // Has to be set before layoutAt, because the button takes its size from the label extent
        // during layout.
        face->labelHeight = labelHeight;
        auto* b = new ButtonElement(label, -1);
        paragraph(0, {b});
        layoutAt(400);
        return b;
    }
    FaceView* face = nullptr;
};

// The rows fit a bevel of one eighth of the label height with a minimum of 2: 40 gives 5, while 8
// would give 1 and is raised. The margin is 2 scaled by the zoom and at least 1, so a zoom of 1/4
// gives 1 and 2/1 gives 4.
TEST_F(ButtonTest, MeasureGivesBevelMarginAndSize) {
    struct Row {
        const char* name;
        int labelHeight, zoomNum, zoomDen;
        int bevel, margin;
    } rows[] = {
        {"16 pixels high", 16, 1, 1, 2, 2},
        {"40 pixels high", 40, 1, 1, 5, 2},
        {"8 pixels high: at least 2", 8, 1, 1, 2, 2},
        {"zoom 1/4: margin 1", 16, 1, 4, 2, 1},
        {"zoom 2/1: margin 4", 16, 2, 1, 2, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The zoom must be in place before the button is laid out. Since FaceView fixes the label
        // height, only the margin reacts to it.
        face->setZoom(r.zoomNum, r.zoomDen);
        ButtonElement* b = button("Go", r.labelHeight);
        EXPECT_EQ(b->bevel, r.bevel);
        EXPECT_EQ(b->margin, r.margin);
        EXPECT_EQ(b->inset, 1);
        // s is the frame on one side: bevel, inset of 1 and margin. For the first row it is 2 + 1
        // + 2 = 5, so a label 16 high gives a button 26 high with an ascent of 12 + 5 = 17.
        // Horizontally, half a character is added on each side as well.
        const int halfX = kCharWidth / 2, s = r.bevel + 1 + r.margin;
        EXPECT_EQ(b->halfX(), halfX);
        EXPECT_EQ(b->InlineElement::width, 2 * kCharWidth + 2 * (s + halfX));
        EXPECT_EQ(b->InlineElement::height, r.labelHeight + 2 * s);
        EXPECT_EQ(b->InlineElement::ascent, r.labelHeight * 3 / 4 + s);
        // The button inherits a width and a height from both bases, hence the qualified names.
        // Layout uses one pair and the face the other, so they have to agree.
        EXPECT_EQ(b->ButtonAction::width, b->InlineElement::width);
        EXPECT_EQ(b->ButtonAction::height, b->InlineElement::height);
        dropFirst();
    }
}

TEST_F(ButtonTest, FaceHasTheTwoBevelPolygonsSwappedWhilePressed) {
    ButtonElement* b = button("Go", 16);
    ASSERT_EQ(b->bevel, 2);
    face->clearRecords();
    ExtentRecord piece;
    const int x = 10, y = 20;
    // x' = 11, y' = 21, w = width - 2, h = height - 2, b = 2.
    const int w = b->InlineElement::width - 2, h = b->InlineElement::height - 2;
    // Each polygon is an L-shaped band: along the outer edge one way and back along the inner
    // edge. Coordinates are inclusive, so the far edge is at w - 1, and a bevel of 2 puts the
    // inner edge one pixel further in. With a label 16 high, h is 24 and the lowest row is 21 + 23
    // = 44.
    const auto upper = pts({{11, 21}, {11 + w - 1, 21}, {11 + w - 2, 22}, {12, 22}, {12, 21 + h - 2}, {11, 21 + h - 1}});
    // Four of these points also belong to the upper polygon, two at the top right and two at the
    // bottom left, so the bands meet along the corner diagonals without a gap.
    const auto lower = pts({{11 + w - 1, 21 + h - 1}, {11, 21 + h - 1}, {12, 21 + h - 2}, {11 + w - 2, 21 + h - 2},
                            {11 + w - 2, 22}, {11 + w - 1, 21}});
    // Pressing leaves every point where it was and only exchanges colours 2 and 3, which is why
    // one set of expected points serves both passes.
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "pressed" : "idle");
        face->clearRecords();
        b->pressed = pressed;
        b->draw(x, y, ElementRect{0, 0, 400, 300}, piece, 0);
        ASSERT_EQ(face->faces.size(), 1u);
        EXPECT_EQ(face->faces[0].x, x);
        EXPECT_EQ(face->faces[0].width, b->InlineElement::width);
        EXPECT_EQ(face->faceColours[0], 11) << "colour index 1, fill style 1";
        ASSERT_EQ(face->polygons.size(), 2u);
        expectPoints(face->polygons[0].points, upper, "upper-left");
        expectPoints(face->polygons[1].points, lower, "lower-right");
        EXPECT_EQ(face->polygons[0].colour, pressed ? 2 : 3);
        EXPECT_EQ(face->polygons[1].colour, pressed ? 3 : 2);
        ASSERT_EQ(face->drawn.size(), 1u);
        EXPECT_EQ(face->drawn[0].text, "Go");
        // The label starts after bevel 2, inset 1 and margin 2, plus half a character
        // horizontally. Vertically there is no such extra, so it lies at 20 + 5 = 25.
        EXPECT_EQ(face->drawn[0].x, x + 2 + 1 + 2 + kCharWidth / 2);
        EXPECT_EQ(face->drawn[0].y, y + 2 + 1 + 2);
    }
}

// A face on its own: the hit area is strictly inside the margin on every side.
class LoneFace : public ButtonAction {
public:
    // The hit table below relies on two things set here: the margin of 3 and the extent of 40 by
    // 20.
    LoneFace() : ButtonAction(2, 1, 3, ExtentRecord{0, 0, 40, 20, 15}) {}
    void redraw(ElementPoint origin) override { redraws.push_back(origin); }
    std::vector<ElementPoint> redraws;
};

// With the origin at (100, 50), a hit needs x strictly between 103 and 137 and y strictly between
// 53 and 67. The rows probe both sides of all four limits, so 103 misses and 104 hits.
TEST(ButtonAction, HitsStrictlyInsideTheMargin) {
    LoneFace f;
    const ElementPoint o{100, 50};
    struct Row {
        int x, y;
        bool hit;
    } rows[] = {
        {103, 60, false}, {104, 60, true},  {136, 60, true}, {137, 60, false},
        {120, 53, false}, {120, 54, true},  {120, 66, true}, {120, 67, false},
        {99, 49, false},  {200, 200, false},
    };
    for (const Row& r : rows) {
        ElementMouseEvent e;
        e.x = r.x, e.y = r.y;
        EXPECT_EQ(f.hits(e, o), r.hit) << r.x << "," << r.y;
    }
}

TEST_F(ButtonTest, ReleaseOffTheFaceRepaintsWithoutBeepAndOverItBeepsOnce) {
    RecordingWindow& w = withWindow();
    RecordingHost host;
    doc->setHost(&host);
    ButtonElement* b = button("Go");
    const int cx = b->InlineElement::width / 2, cy = b->InlineElement::height / 2;
    ElementMouseEvent inside;
    inside.x = cx, inside.y = cy;
    ElementMouseEvent outside;
    outside.x = b->InlineElement::width + 30, outside.y = cy;
    ElementMouseEvent onMargin;
    // A coordinate equal to the margin is the last one that still misses, because the comparison
    // is strict.
    onMargin.x = b->margin, onMargin.y = cy;

    EXPECT_FALSE(b->mouseDown(onMargin)) << "the margin boundary is no hit";
    EXPECT_FALSE(b->pressed);

    face->clearRecords();
    // A press on the face sets pressed, captures the mouse and asks for one repaint. The capture
    // matters because the release may happen outside the button.
    EXPECT_TRUE(b->mouseDown(inside));
    EXPECT_TRUE(b->pressed);
    EXPECT_EQ(w.captured, b);
    EXPECT_EQ(face->repaints.size(), 1u) << "pressed face repainted";
    EXPECT_FALSE(b->mouseEvent(ElementMouseAction::Drag, outside)) << "drags are not consumed";
    // A release away from the face is still handled: it gives up the capture and repaints the face
    // as idle, but runs no action.
    EXPECT_TRUE(b->mouseUp(outside));
    EXPECT_FALSE(b->pressed);
    EXPECT_EQ(w.captured, nullptr);
    // The count runs on since clearRecords: one repaint for the press and one for the release.
    EXPECT_EQ(face->repaints.size(), 2u) << "repainted unpressed";
    EXPECT_EQ(w.beeps, 0);
    EXPECT_TRUE(host.statuses.empty());

    EXPECT_TRUE(b->mouseDown(inside));
    EXPECT_TRUE(b->mouseUp(inside));
    EXPECT_EQ(w.beeps, 1);
    // The beep is all a button runs; a screen without sound shows that in the status bar.
    EXPECT_EQ(host.statuses, std::vector<std::string>{"The button \"Go\" has no action."});
    // A release without a press: handled, silent.
    host.statuses.clear();
    EXPECT_TRUE(b->mouseUp(inside));
    EXPECT_EQ(w.beeps, 1);
    EXPECT_TRUE(host.statuses.empty());
}

TEST_F(ButtonTest, CaretIsARepaintAndArrivalReappliesTheMenuBar) {
    // The window always reports the same menu bar and merely notes what is set, so an arrival that
    // sets the bar again is visible even though the current bar does not change.
    struct MenuWindow : RecordingWindow {
        using RecordingWindow::RecordingWindow;
        void setMenuBarId(MenuBarId id) override { applied.push_back(id); }
        MenuBarId menuBarId() const override { return kMenuBarPlot2D; }
        std::vector<int> applied;
    };
    auto menus = std::make_unique<MenuWindow>(doc, face);
    // The view gets a plain pointer to a window owned by this test, which is why it is cleared at
    // the end, before menus is destroyed.
    face->window = menus.get();
    ButtonElement* b = button("Go");
    b->caretArrived();
    ASSERT_EQ(menus->applied.size(), 1u);
    EXPECT_EQ(menus->applied[0], 1024);
    face->clearRecords();
    TextPosition position(b, 0);
    b->drawCaret(position, 0);
    EXPECT_EQ(face->repaints.size(), 1u);
    // The frames are not reset by clearRecords, so this covers everything drawn since the view was
    // made.
    EXPECT_TRUE(face->frames.empty()) << "no caret frame on a button";
    face->window = nullptr;
}

// ---- record -----------------------------------------------------------------------------------

std::unique_ptr<Element> readButton(const std::string& bytes, const std::vector<int>& renumber = {}) {
    KWorksheetReader reader;
    reader.openMemory(bytes);
    WorksheetReadState::of(reader).charStyleRenumber = renumber;
    std::string token;
    reader.readToken(token);
    EXPECT_EQ(token, "{BTN");
    Element* out = nullptr;
    // The depth of the error jump stack must be the same afterwards. A frame left behind by the
    // record reader would catch later errors in a function that has already returned.
    const int depth = errjump_depth();
    EXPECT_TRUE(readButtonRecord(reader, out, nullptr));
    EXPECT_EQ(errjump_depth(), depth);
    EXPECT_EQ(WorksheetReadState::of(reader).charStyleRenumber.size(), renumber.size()) << "the map never grows";
    // The reader hands over a raw pointer, and the caller becomes its owner.
    return std::unique_ptr<Element>(out);
}

std::string writeButton(ButtonElement& b) {
    KWorksheetWriter writer;
    WalkControl control;
    control.writer = &writer;
    // Writer and pass both have to be in the control before writeElement is called, since the
    // element receives nothing else.
    control.storePass(PASS_LEAF);
    b.writeElement(control);
    return writer.getBuffer();
}

// A style keeps its number when the map is too short for it or holds zero there, so 301 stays 301
// and only 300 becomes 261. The large index is cut to 16 bits: 65553 - 65536 = 17.
TEST(ButtonRecord, StyleIndexIsRenumberedLikeTextRuns) {
    std::vector<int> renumber(512, 0);
    renumber[300] = 261;
    struct Row {
        const char* name;
        const char* record;
        const std::vector<int>* map;
        int style;
    } rows[] = {
        {"user style with a mapping", "{BTN 300 \"Go\" }", &renumber, 261},
        {"user style without a map", "{BTN 300 \"Go\" }", nullptr, 300},
        {"unmapped user style", "{BTN 301 \"Go\" }", &renumber, 301},
        {"built-in style", "{BTN 17 \"Go\" }", &renumber, 17},
        {"low 16 bits of a large index", "{BTN 65553 \"Go\" }", &renumber, 17},
    };
    for (const Row& r : rows) {
        // A null map turns into an empty vector, which puts style 300 beyond its end and leaves it
        // unchanged.
        std::unique_ptr<Element> e = readButton(r.record, r.map ? *r.map : std::vector<int>{});
        auto* b = dynamic_cast<ButtonElement*>(e.get());
        ASSERT_NE(b, nullptr) << r.name;
        EXPECT_EQ(b->style(), r.style) << r.name;
        EXPECT_EQ(b->label(), "Go") << r.name;
    }
}

TEST(ButtonRecord, RoundTripKeepsEveryLabelByteButCarriageReturn) {
    std::string all;
    // Zero is left out because the label is passed as a C string and would end there. Byte c
    // therefore sits at index c - 1. The counter is an int, as an unsigned char could never reach
    // 256 and the loop would not end.
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    ButtonElement original(all.c_str(), 300);
    const std::string bytes = writeButton(original);
    EXPECT_EQ(bytes.rfind("{BTN 300 \"", 0), 0u) << bytes.substr(0, 20);
    std::unique_ptr<Element> e = readButton(bytes);
    auto* b = dynamic_cast<ButtonElement*>(e.get());
    ASSERT_NE(b, nullptr);
    std::string expected = all;
    expected[12] = '\n';   // byte 13: the default string option reads it as a line feed
    EXPECT_EQ(b->label(), expected);
    EXPECT_EQ(b->style(), 300);
}

TEST(ButtonRecord, DamagedRecordGivesNoButtonAndIsSkipped) {
    // The three damages are a missing style number, a label without quotes and a style that is not
    // a number.
    for (const char* record : {"{BTN \"Go\" }", "{BTN 3 Go }", "{BTN x \"Go\" }"}) {
        KWorksheetReader reader;
        // The bytes after the record give the reader more input to run into, instead of an
        // immediate end of data.
        reader.openMemory(std::string(record) + "}{TEXT ");
        std::string token;
        reader.readToken(token);
        Element* out = nullptr;
        const int depth = errjump_depth();
        // The result is true even though no button was made, so a caller has to test the element
        // pointer and not the return value.
        EXPECT_TRUE(readButtonRecord(reader, out, nullptr)) << record;
        EXPECT_EQ(out, nullptr) << record;
        EXPECT_EQ(errjump_depth(), depth) << record;
    }
}

// ---- the section's collapse button ------------------------------------------------------------

TEST_F(ButtonTest, SectionButtonFaceIsTheButtonFaceAndClicksToggle) {
    RecordingWindow& w = withWindow();
    auto* section = new SectionElement();
    for (int i = 0; i < 2; ++i) {
        auto* p = new ParagraphElement(0, nullptr);
        p->insertChild(new Box(30, 12), nullptr, 2);
        section->insertChild(p, nullptr, 2);
    }
    root->insertChild(section, nullptr, 2);
    layoutAt(400);
    // Without a shown bracket and a box of some width, the click positions computed further down
    // would have no meaning.
    ASSERT_TRUE(section->bracketShown);
    const ElementRect box = section->button.box;
    ASSERT_GT(box.width, 0);
    const SectionButtonGeometry g = section->buttonGeometry();
    ButtonAction::Polygon6 upper, lower;
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "pressed" : "idle");
        face->clearRecords();
        // The flag is set directly, so these two passes exercise drawing alone, without mouse
        // handling.
        section->button.pressed = pressed;
        section->draw(0, 0, ElementRect{0, 0, 400, 300});
        // The expected points come from the button's own bevelPolygons. This checks that the
        // section draws through the shared face; the exact coordinates are pinned by the test of
        // the button element.
        section->button.bevelPolygons(ElementPoint{box.x, box.y}, upper, lower);
        ASSERT_EQ(face->polygons.size(), 2u);
        expectPoints(face->polygons[0].points, std::vector<ElementPoint>(upper.begin(), upper.end()), "upper-left");
        expectPoints(face->polygons[1].points, std::vector<ElementPoint>(lower.begin(), lower.end()), "lower-right");
        EXPECT_EQ(face->polygons[0].colour, pressed ? 2 : 3);
        EXPECT_EQ(face->polygons[1].colour, pressed ? 3 : 2);
        // The bevel has a lower limit of 1 here, so a geometry with bevel 0 still gets an edge.
        // The button element uses at least 2.
        EXPECT_EQ(section->button.bevel, std::max(g.bevel, 1));
        EXPECT_EQ(section->button.margin, g.margin);
    }
    // The loop above ends with the flag set, and the clicks must start from an idle button.
    section->button.pressed = false;
    ElementMouseEvent centre;
    centre.x = box.x + box.width / 2, centre.y = box.y + box.height / 2;
    // Two full clicks at the same point: the first collapses the section and the second expands it
    // again. The box is not fetched anew, so the button must still answer at its old position when
    // collapsed.
    for (bool collapsedAfter : {true, false}) {
        EXPECT_TRUE(section->mouseDown(centre));
        // The capture belongs to the section, because the collapse button is a part of it and not
        // an element that receives mouse events itself.
        EXPECT_EQ(w.captured, section);
        EXPECT_TRUE(section->button.pressed);
        EXPECT_TRUE(section->mouseUp(centre));
        EXPECT_EQ(section->isCollapsed(), collapsedAfter);
        EXPECT_FALSE(section->button.pressed);
    }
    // Released off the face: no toggle.
    ElementMouseEvent away = centre;
    // Moves the release far to the right at the same height. The section is expanded at this
    // point, so it must still be expanded afterwards.
    away.x += 300;
    EXPECT_TRUE(section->mouseDown(centre));
    EXPECT_TRUE(section->mouseUp(away));
    EXPECT_FALSE(section->isCollapsed());
}

}  // namespace

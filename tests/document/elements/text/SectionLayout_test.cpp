// A nested section laid out and drawn through views of two devices: on the character-cell
// device its children are indented by one cell and neither bracket nor button is laid out or
// drawn; on any other device the button's box sets the indent and the bracket is drawn.
#include <gtest/gtest.h>

#include <string>

#include "tests/document/elements/common/text_fixture.h"

namespace {

using namespace textfixture;

// The byte view as a device of the given kind, counting the strokes and fills drawn.
class KindView : public ByteView {
public:
    KindView(Document* doc, int kind) : ByteView(doc), kind_(kind) {}
    int deviceKind() const override { return kind_; }
    void drawPolyLine(const ElementPoint*, int) override { ++strokes; }
    void drawLine(const ElementPoint&, const ElementPoint&, int) override { ++strokes; }
    void fillRect(const ElementRect&, std::uint32_t, int, int) override { ++fills; }
    int strokes = 0;
    int fills = 0;

private:
    int kind_;
};

class SectionOnDevices : public TextFixture {};

TEST_F(SectionOnDevices, TheCharacterCellDeviceIndentsByOneCellWithoutBracketOrButton) {
    // root( S( P"Title" P"body" P"more" ) )
    auto* section = new SectionElement();
    for (const char* text : {"Title", "body", "more"}) {
        auto* p = new ParagraphElement(plainStyle, nullptr);
        p->insertChild(new TextElement(-1, text), nullptr, kInsertAfter);
        section->insertChild(p, nullptr, kInsertAfter);
    }
    root->insertChild(section, nullptr, kInsertAfter);
    const struct {
        const char* device;
        int kind;
        bool bracket;
    } rows[] = {{"character cells", 1, false}, {"other", 0, true}};
    for (const auto& r : rows) {
        KindView cells(doc, r.kind);
        cells.geometry().setViewSize(400, 300);
        markNeedsLayout(*section);
        markNeedsLayout(*root);
        doc->setActiveView(&cells, 400, nullptr);
        const int indent = r.bracket ? SectionElement::buttonGeometryFor(1, 1, 1, 1).side * 5 / 4 : 1;
        EXPECT_EQ(section->indent(), indent) << r.device;
        EXPECT_EQ(bool(section->bracketShown), r.bracket) << r.device;
        for (int i = 0; i < section->childCount(); ++i)
            EXPECT_EQ(section->slot(i)->x, indent) << r.device << " child " << i;
        cells.drawn.clear();
        root->draw(0, 0, ElementRect{0, 0, 400, 300});
        ASSERT_EQ(cells.drawn.size(), 3u) << r.device;
        for (const Drawn& d : cells.drawn) EXPECT_GE(d.x, indent) << r.device << " " << d.text;
        EXPECT_EQ(cells.strokes > 0 || cells.fills > 0, r.bracket) << r.device;
        // A click where the button would be collapses nothing on the character-cell device.
        EXPECT_EQ(section->inButton(1, 1), r.bracket) << r.device;
        doc->setActiveView(view.get(), 400, nullptr);
    }
}

}  // namespace

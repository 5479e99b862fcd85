#pragma once
// The rows every child window of a window region has to pass: placement and inner size for a
// border and a view origin, hiding during a resize and inside a collapsed section, the
// reposition after scrolling, the busy indicator and the device.  A typed test suite: each
// binary instantiates it with a probe type that makes child windows and reads their state back
//
//   struct Probe {
//       std::unique_ptr<ChildWindow> make();            // a new child window
//       ChildState state(const ChildWindow& window);    // where it is and whether it shows
//       OutputDevice* device(const ChildWindow& window); // the device it should answer
//   };
//
// (a recording child window in the element tests, WindowProxy over a GUI window in the app's).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/elements/object/ChildWindow.h"
#include "document/elements/object/WindowRegion.h"
#include "tests/document/elements/common/LayoutFakes.h"

struct ChildState {
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool visible = false;
    bool busy = false;
};

// A window region of a fixed stored size whose child windows come from a probe.
template <typename Probe>
class ProbeRegion : public WindowRegion {
public:
    ProbeRegion(Probe* probe, int w, int h) : probe_(probe), w_(w), h_(h) {}
    Element* cloneElement() const override { return new ProbeRegion(*this); }
    int elementKind() const override { return 21; }
    void loadPicture() override { setSize({w_, h_, 0}); }
    void createChildWindow() override {
        ++creates;
        setChildWindow(probe_->make());
    }
    int creates = 0;

private:
    Probe* probe_;
    int w_, h_;
};

template <typename Probe>
class WindowRegionRows : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        probe = std::make_unique<Probe>();
    }
    void TearDown() override {
        LayoutFixture::TearDown();   // the region and its child window go with the document
        probe.reset();
    }
    // A heading paragraph, then the region of w x h alone in a paragraph, laid out.
    ProbeRegion<Probe>& place(int border, int w = 120, int h = 90) {
        withWindow();
        paragraph(0, {});
        region = new ProbeRegion<Probe>(probe.get(), w, h);
        region->setBorderWidth(border);
        paragraph(0, {region});
        layoutAt(400);
        return *region;
    }
    ChildState state() {
        EXPECT_NE(region->childWindow(), nullptr);
        return region->childWindow() ? probe->state(*region->childWindow()) : ChildState{};
    }
    // The expected top-left corner for the view's origin and margins.
    ElementPoint expectedCorner() const {
        ElementPoint o = absoluteOrigin(*region);
        int b = region->borderWidth();
        const ViewGeometry& g = view->geometry();
        return {o.x - g.scrollX() + g.leftMargin() + b + 1, o.y - g.scrollY() + g.topMargin() + b + 1};
    }
    // Removes (and deletes) every paragraph, the region with its child window among them.
    void clearRoot() {
        while (Element* child = root->firstChild()) root->destroyChild(child);
        region = nullptr;
    }
    void drawRegion() {
        ElementPoint o = absoluteOrigin(*region);
        ExtentRecord piece;
        region->draw(o.x, o.y, ElementRect{}, piece, -1);
    }
    void collapse(bool on) {
        if (on) root->flags |= ELEMENT_COLLAPSED_SECTION;
        else root->flags &= ~ELEMENT_COLLAPSED_SECTION;
    }
    // A scroll origin that puts the child window's top at window row y.
    void scrollChildTopTo(int y) {
        ElementPoint o = absoluteOrigin(*region);
        view->geometry().setScrollOrigin(0, o.y + view->geometry().topMargin() + region->borderWidth() + 1 - y);
    }

    std::unique_ptr<Probe> probe;
    ProbeRegion<Probe>* region = nullptr;
};

TYPED_TEST_SUITE_P(WindowRegionRows);

TYPED_TEST_P(WindowRegionRows, PlacementAndInnerSizeForBorderAndViewOrigin) {
    struct Row {
        const char* name;
        int border;
        int scrollX, scrollY;
        int left, top;
        bool byNotice;   // placed by the placing notice instead of draw
    } rows[] = {
        {"no border, unscrolled", 0, 0, 0, 0, 0, false},
        {"border 3, scrolled, with margins", 3, 5, 40, 10, 8, false},
        {"border 7 by the notice", 7, 0, 25, 4, 6, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        this->place(r.border);
        this->view->geometry().setScrollOrigin(r.scrollX, r.scrollY);
        this->view->geometry().setMargins(r.left, 0, r.top, 0);
        if (r.byNotice) this->doc->placeChildWindows();
        else this->drawRegion();
        ChildState s = this->state();
        ElementPoint corner = this->expectedCorner();
        EXPECT_EQ(s.x, corner.x);
        EXPECT_EQ(s.y, corner.y);
        EXPECT_EQ(s.width, 120 - 2 * r.border - 2);
        EXPECT_EQ(s.height, 90 - 2 * r.border - 2);
        EXPECT_TRUE(s.visible);
        this->clearRoot();
    }
}

TYPED_TEST_P(WindowRegionRows, HiddenDuringAResizeAndShownAfterIt) {
    auto& region = this->place(2);
    this->drawRegion();
    this->window->caret()->setPosition(&region, 0);
    // The bottom-right handle (points relative to the element, as the window sends them).
    ASSERT_TRUE(region.mouseDown({region.width, region.height, 1, 1}));
    EXPECT_TRUE(region.hiddenForResize());
    EXPECT_FALSE(this->state().visible);
    this->drawRegion();   // a repaint during the resize keeps it hidden
    EXPECT_FALSE(this->state().visible);
    ASSERT_TRUE(region.mouseUp({region.width + 30, region.height + 20, 1, 1}));
    EXPECT_FALSE(region.hiddenForResize());
    EXPECT_TRUE(this->state().visible);
}

TYPED_TEST_P(WindowRegionRows, HiddenInsideACollapsedSectionAndShownAfterExpanding) {
    this->place(1);
    this->drawRegion();
    EXPECT_TRUE(this->state().visible);
    this->collapse(true);
    WalkControl control;
    this->region->handleNotice(ElementNotice::SectionCollapsed, control);
    EXPECT_FALSE(this->state().visible);
    this->drawRegion();
    EXPECT_FALSE(this->state().visible) << "drawn inside a collapsed section";
    this->doc->walks().showChildWindows(true);
    EXPECT_FALSE(this->state().visible) << "the showing notice inside a collapsed section";
    this->collapse(false);
    this->region->handleNotice(ElementNotice::SectionExpanded, control);
    EXPECT_TRUE(this->state().visible);
    this->doc->walks().showChildWindows(false);
    EXPECT_FALSE(this->state().visible);
    this->doc->walks().showChildWindows(true);
    EXPECT_TRUE(this->state().visible);
}

TYPED_TEST_P(WindowRegionRows, RepositionAfterScrolling) {
    struct Row {
        const char* name;
        int currentTop;   // where the child window is before the notice
        int newTop;       // where the scrolled element puts it
        bool moves;
    } rows[] = {
        {"below the window, going lower", 400, 520, false},
        {"above the window, staying above", -300, -200, false},
        {"below the window, coming into view", 400, 100, true},
        {"in view, scrolled a little", 50, 30, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto& region = this->place(2);
        this->drawRegion();
        region.childWindow()->setPos(7, r.currentTop);
        region.childWindow()->show(false);
        this->scrollChildTopTo(r.newTop);
        WalkControl control;
        region.handleNotice(ElementNotice::RepositionChildWindow, control);
        ChildState s = this->state();
        if (r.moves) {
            EXPECT_EQ(s.x, this->expectedCorner().x);
            EXPECT_EQ(s.y, r.newTop);
            EXPECT_TRUE(s.visible);
        } else {
            EXPECT_EQ(s.x, 7);
            EXPECT_EQ(s.y, r.currentTop);
            EXPECT_FALSE(s.visible);
        }
        this->clearRoot();
        this->view->geometry().setScrollOrigin(0, 0);
    }
}

TYPED_TEST_P(WindowRegionRows, MadeOnceBusyIndicatorAndDevice) {
    auto& region = this->place(0);
    EXPECT_EQ(region.creates, 1);
    EXPECT_TRUE(region.created());
    for (int i = 0; i < 3; ++i) {
        ExtentRecord e;
        bool flows = false, lineBreak = false;
        region.measure(e, flows, lineBreak);
    }
    this->layoutAt(300);
    EXPECT_EQ(region.creates, 1);
    ASSERT_NE(region.childWindow(), nullptr);
    region.busyChanged(true);
    EXPECT_TRUE(this->state().busy);
    region.busyChanged(false);
    EXPECT_FALSE(this->state().busy);
    EXPECT_EQ(region.deviceContext(), this->probe->device(*region.childWindow()));
    EXPECT_NE(region.deviceContext(), nullptr);
}

REGISTER_TYPED_TEST_SUITE_P(WindowRegionRows, PlacementAndInnerSizeForBorderAndViewOrigin,
                            HiddenDuringAResizeAndShownAfterIt, HiddenInsideACollapsedSectionAndShownAfterExpanding,
                            RepositionAfterScrolling, MadeOnceBusyIndicatorAndDevice);

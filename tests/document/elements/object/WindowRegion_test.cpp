// Window regions with a recording child window: the shared rows (window_region_cases.h), the
// child window's ownership (replaced, deleted with the region, none in a copy) and the cases
// without a view or with a border too wide for the element.
#include "document/elements/object/WindowRegion.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/document/elements/object/window_region_cases.h"

namespace {

// Records what the region asks of it; counts its deletions in a counter the test keeps.
class RecordingChild : public ChildWindow {
public:
    explicit RecordingChild(int* deletions = nullptr) : deletions_(deletions) {}
    ~RecordingChild() override {
        if (deletions_) ++*deletions_;
    }
    void show(bool visible) override { state.visible = visible; }
    void setPos(std::int32_t x, std::int32_t y) override { state.x = x, state.y = y; }
    void getPos(std::int32_t& x, std::int32_t& y) const override { x = state.x, y = state.y; }
    void getSize(std::int32_t& w, std::int32_t& h) const override { w = state.width, h = state.height; }
    void setSize(std::int32_t w, std::int32_t h) override { state.width = w, state.height = h; }
    bool isMinimized() const override { return false; }
    bool isMaximized() const override { return false; }
    OutputDevice* deviceContext() const override { return device; }
    void grabFocus() override { focused = true; }
    bool hasFocus() const override { return focused; }
    void setBusyPointer(bool busy) override { state.busy = busy; }

    ChildState state;
    OutputDevice* device = reinterpret_cast<OutputDevice*>(&state);   // any address stands for one
    bool focused = false;

private:
    int* deletions_;
};

struct RecordingProbe {
    std::unique_ptr<ChildWindow> make() { return std::make_unique<RecordingChild>(&deletions); }
    ChildState state(const ChildWindow& w) { return static_cast<const RecordingChild&>(w).state; }
    OutputDevice* device(const ChildWindow& w) { return static_cast<const RecordingChild&>(w).device; }
    int deletions = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Recording, WindowRegionRows, RecordingProbe);

using WindowRegionOwnership = WindowRegionRows<RecordingProbe>;

TEST_F(WindowRegionOwnership, ReplacedChildWindowIsDeletedAndTheNewOneSized) {
    auto& region = place(4);
    ASSERT_EQ(probe->deletions, 0);
    int replaced = 0;
    auto next = std::make_unique<RecordingChild>(&replaced);
    RecordingChild* raw = next.get();
    region.setChildWindow(std::move(next));
    EXPECT_EQ(probe->deletions, 1) << "the first child window";
    EXPECT_EQ(raw->state.width, 120 - 10);
    EXPECT_EQ(raw->state.height, 90 - 10);
    region.setChildWindow(nullptr);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(region.deviceContext(), nullptr);
    region.busyChanged(true);   // nothing to tell
    region.emptyOperation();
}

TEST_F(WindowRegionOwnership, RegionDeletesItsChildWindowAndACopyStartsWithout) {
    auto& region = place(0);
    ASSERT_NE(region.childWindow(), nullptr);
    std::unique_ptr<Element> copy(region.cloneElement());
    auto& clone = static_cast<ProbeRegion<RecordingProbe>&>(*copy);
    EXPECT_EQ(clone.childWindow(), nullptr);
    EXPECT_FALSE(clone.created());
    EXPECT_TRUE(clone.ownsWindow());
    EXPECT_EQ(clone.handleSize(), WindowRegion::HANDLE_SIZE);
    EXPECT_EQ(clone.minWidth(), WindowRegion::MIN_SIZE);
    EXPECT_EQ(clone.minHeight(), WindowRegion::MIN_SIZE);
    copy.reset();
    EXPECT_EQ(probe->deletions, 0) << "a copy deletes no child window of its own";
    clearRoot();
    EXPECT_EQ(probe->deletions, 1);
}

TEST_F(WindowRegionOwnership, NothingPlacedWithoutAViewAndNoNegativeInnerSize) {
    auto& region = place(100);   // a border wider than half the element
    EXPECT_EQ(region.innerSize().width, 0);
    EXPECT_EQ(region.innerSize().height, 0);
    auto& child = static_cast<RecordingChild&>(*region.childWindow());
    child.setPos(-5, -5);
    doc->setActiveView(nullptr, 0, nullptr);
    drawRegion();
    doc->placeChildWindows();
    EXPECT_EQ(child.state.x, -5) << "placed without an active view";
    EXPECT_FALSE(child.state.visible);
}

// The count of regions holding a child window, which lets a worksheet skip its child-window
// walks while there are none: up when a region makes its window, down when it lets it go or is
// deleted; a copy without a window counts nothing.
TEST_F(WindowRegionOwnership, LiveChildWindowsCountRegionsHoldingOne) {
    const int before = WindowRegion::liveChildWindows();
    auto& region = place(0);
    EXPECT_EQ(WindowRegion::liveChildWindows(), before + 1) << "made at the first measure";
    region.setChildWindow(std::make_unique<RecordingChild>());
    EXPECT_EQ(WindowRegion::liveChildWindows(), before + 1) << "replaced, not added";
    std::unique_ptr<Element> copy(region.cloneElement());
    EXPECT_EQ(WindowRegion::liveChildWindows(), before + 1) << "a copy holds none";
    region.setChildWindow(nullptr);
    EXPECT_EQ(WindowRegion::liveChildWindows(), before);
    region.setChildWindow(std::make_unique<RecordingChild>());
    EXPECT_EQ(WindowRegion::liveChildWindows(), before + 1);
    clearRoot();
    EXPECT_EQ(WindowRegion::liveChildWindows(), before) << "deleted with the region";
}

}  // namespace

// WindowProxy as a window region's child window: the rows every child window passes
// (tests/document/elements/object/window_region_cases.h), read back from real GUI windows on the
// offscreen platform.
#include "app/WindowProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "tests/document/elements/object/window_region_cases.h"

namespace {

// Child windows of one shown parent, which stands for the worksheet window.
struct ProxyProbe {
    ProxyProbe() : parent(nullptr, WB_FRAME) {
        parent.setSizePixel(Size(640, 480));
        parent.show();
    }
    std::unique_ptr<ChildWindow> make() {
        children.push_back(std::make_unique<Window>(&parent, WB_CHILD_PLAIN));
        children.back()->show();
        return std::make_unique<WindowProxy>(children.back().get());
    }
    static Window& windowOf(const ChildWindow& w) { return *static_cast<const WindowProxy&>(w).window(); }
    ChildState state(const ChildWindow& w) {
        Window& window = windowOf(w);
        ChildState s;
        s.x = window.getPosPixel().x;
        s.y = window.getPosPixel().y;
        s.width = window.getSizePixel().width;
        s.height = window.getSizePixel().height;
        s.visible = window.isVisible();
        s.busy = window.getPointer().getId() == POINTER_WAIT;
        return s;
    }
    OutputDevice* device(const ChildWindow& w) { return &windowOf(w); }

    WorkWindow parent;
    std::vector<std::unique_ptr<Window>> children;
};

INSTANTIATE_TYPED_TEST_SUITE_P(WindowProxy, WindowRegionRows, ProxyProbe);

}  // namespace

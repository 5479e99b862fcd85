// The menus of the GL plot regions: the program's plot menu bars and plot context bars' tool
// boxes (built from the program's resources) reached through a worksheet window of the tests,
// and the worksheet window keeping its own menu bar apart from the plot bar a region shows
// while it holds the caret.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/GLPlotRegionWindows.h"
#include "app/GLPlotWindow.h"
#include "app/program_resources.h"
#include "document/elements/plot/PlotControls.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/DocumentView.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"
#include "platform/gui/ToolBox.h"
#include "tests/app/gl3d_recorder.h"
#include "tests/app/gl_plot_regions.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tests/document/PlotWindowHost.h"
#include "tests/document/elements/plot/placed_plot_window.h"

namespace {

const char* const k2D = "PLOT(CURVES([[0,0],[1,1],[2,0]]), STYLE(LINE), SCALING(CONSTRAINED));";
const char* const k3D = "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]), STYLE(PATCH), AXESSTYLE(BOX));";

std::string text(const String& s) { return s.str(); }

// A worksheet window with the program's plot menu bars and plot context bars' tool boxes; it
// records the bars and fields the regions set.
class PlotMenuWindow final : public ElementWindow, public WindowBars, public PlotControls {
public:
    WindowBars* bars() override { return this; }
    PlotControls* plotControls() override { return this; }
    PlotMenuWindow() {
        for (int bar = 1; bar <= 4; ++bar) tools[bar] = std::make_unique<ToolBox>(nullptr, ResId(2103 + bar));
    }
    DocumentView* view() override { return nullptr; }
    TextCursor* createCursor() override { return nullptr; }
    bool isRectVisible(const ElementRect&) override { return true; }
    void scrollIntoView(const ElementRect&) override {}
    void invert(const ElementRect&) override {}
    void setMenuBarId(MenuBarId id) override { menuBar = id; }
    void showContextBar(ContextBar index, Element*) override { contextBar = index; }
    void showPlotCoordinates(const char* t) override { coordinates = t ? t : ""; }
    void showPlotAngles(int first, int second) override { angles = {first, second}; }
    ViewCaret* caret() override { return caretOf; }
    Menu* plotMenuBar(int id) override { return id == 1024 ? &bar2D : id == 1025 ? &bar3D : nullptr; }
    ToolBox* plotContextTools(int bar) override { return bar >= 1 && bar <= 4 ? tools[bar].get() : nullptr; }

    Menu bar2D{ResId(1024)};
    Menu bar3D{ResId(1025)};
    std::unique_ptr<ToolBox> tools[5];
    int menuBar = 0;
    int contextBar = -1;
    std::string coordinates;
    std::vector<int> angles;
    ViewCaret* caretOf = nullptr;
};

class PlotMenuDocument final : public ElementDocument {
public:
    Element* root() override { return nullptr; }
    ElementWindow* activeWindow() override { return &window; }
    DocumentHost* host() override { return &plotHost; }
    PlotMenuWindow window;
    PlotWindowHost plotHost;
};

class GLPlotRegionMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::ensureApplication();
        ASSERT_TRUE(loadProgramResources());
        document_ = std::make_unique<PlotMenuDocument>();
        caret_ = std::make_unique<ViewCaret>(document_.get(), &document_->window);
        document_->window.caretOf = caret_.get();
    }
    void TearDown() override {
        regions_.clear();
    }
    PlotMenuWindow& window() { return document_->window; }
    // A region in the document; with a plot window over the recording library when asked.
    GLPlotRegion* regionOf(const char* plotText, int dimension, bool withWindow = false) {
        std::unique_ptr<GLPlotRegion> region = glPlotRegionOf(plotText, dimension);
        region->setDocument(document_.get());
        if (withWindow) {
            document_->plotHost.make = [this](GLPlotRegion& r) {
                auto* w = new GLPlotWindow(nullptr, r.plot(), &r, nullptr, &lib_, lib_.factory());
                w->ensureKeeper();
                lastWindow_ = w;
                return wrapPlotWindow(w);
            };
            region->createChildWindow();
            region->childWindow()->setSize(200, 100);
        }
        regions_.push_back(std::move(region));
        return regions_.back().get();
    }
    // The region takes the caret.
    void arrive(GLPlotRegion* region) {
        caret_->setPosition(region, 0);
        region->caretArrived();
    }
    ToolBox& tools(int bar) { return *window().tools[bar]; }

    Gl3dRecorder lib_;
    GLPlotWindow* lastWindow_ = nullptr;   // the plot window of the last region made with one
    std::unique_ptr<PlotMenuDocument> document_;
    std::unique_ptr<ViewCaret> caret_;
    std::vector<std::unique_ptr<GLPlotRegion>> regions_;
};

TEST_F(GLPlotRegionMenusTest, CaretArrivalShowsThePlotBarsWithTheChoicesChecked) {
    struct Row {
        const char* name;
        const char* plot;
        int dimension;
        int style;                 // written into the plot before the caret arrives (-1: keep)
        int menuBar, contextBar;
        std::vector<int> checked, unchecked, pressed, released;
    } rows[] = {
        {"3-D patch, boxed", k3D, 3, -1, 1025, 2, {14010, 20510, 15065, 15070, 17510, 17560}, {14075, 14040, 20540, 15010},
         {14010, 20510}, {14040, 14060, 20540, 23500}},
        {"3-D style 0", k3D, 3, 0, 1025, 2, {14075}, {14010, 14040}, {14040}, {14010}},
        {"2-D curves, constrained", k2D, 2, -1, 1024, 1, {12010, 10010}, {12020, 10045}, {23500, 10010}, {10020}},
        {"2-D style 1", k2D, 2, 1, 1024, 1, {10045}, {10010, 10030}, {}, {10010, 10030}},
    };
    for (const Row& row : rows) {
        GLPlotRegion* region = regionOf(row.plot, row.dimension);
        if (row.style >= 0) region->plot()->objectOptions.style = row.style;
        arrive(region);
        EXPECT_EQ(window().menuBar, row.menuBar) << row.name;
        EXPECT_EQ(window().contextBar, row.contextBar) << row.name;
        Menu& bar = row.dimension == 2 ? window().bar2D : window().bar3D;
        for (int id : row.checked) EXPECT_TRUE(bar.isItemChecked(id)) << row.name << ": " << id;
        for (int id : row.unchecked) EXPECT_FALSE(bar.isItemChecked(id)) << row.name << ": " << id;
        for (int id : row.pressed) EXPECT_TRUE(tools(row.contextBar).isItemChecked(id)) << row.name << ": " << id;
        for (int id : row.released) EXPECT_FALSE(tools(row.contextBar).isItemChecked(id)) << row.name << ": " << id;
    }
}

TEST_F(GLPlotRegionMenusTest, ACommandMovesTheCheckMarkAndTheDependentItemsFollowTheStyle) {
    struct Row {
        int dimension;
        int style;
        std::vector<int> enabled, disabled;
    } rows[] = {
        {2, 10020, {10050}, {10060, 10070}},
        {2, 10040, {}, {10050, 10060, 10070}},
        {2, 10030, {10060, 10070}, {10050}},
        {3, 14020, {}, {14080, 14090, 14100, 14110}},
        {3, 14070, {14080}, {14090, 14100, 14110}},
        {3, 14060, {14090, 14100, 14110}, {14080}},
        {3, 14050, {14090, 14100}, {14110, 14080}},
    };
    for (const Row& row : rows) {
        GLPlotRegion* region = regionOf(row.dimension == 2 ? k2D : k3D, row.dimension);
        arrive(region);
        const int before = region->selection(FIELD_STYLE);
        region->runRegionCommand(row.style);
        Menu& bar = row.dimension == 2 ? window().bar2D : window().bar3D;
        ToolBox& box = tools(row.dimension == 2 ? 1 : 2);
        EXPECT_TRUE(bar.isItemChecked(row.style)) << row.style;
        EXPECT_FALSE(bar.isItemChecked(before)) << row.style;
        EXPECT_EQ(box.isItemChecked(row.style), true) << row.style;
        for (int id : row.enabled) EXPECT_TRUE(bar.isItemEnabled(id)) << row.style << ": " << id;
        for (int id : row.disabled) EXPECT_FALSE(bar.isItemEnabled(id)) << row.style << ": " << id;
    }
    // The enabled sub-pop-ups show their group's choice.
    GLPlotRegion* points = regionOf(k3D, 3);
    arrive(points);
    points->runRegionCommand(14070);
    EXPECT_TRUE(window().bar3D.isItemChecked(points->selection(FIELD_SYMBOL)));
    // The scaling toggle moves the check mark and releases the tool button.
    GLPlotRegion* flat = regionOf(k2D, 2);
    arrive(flat);
    ASSERT_TRUE(tools(1).isItemChecked(23500));
    flat->runRegionCommand(23500);
    EXPECT_TRUE(window().bar2D.isItemChecked(12020));
    EXPECT_FALSE(window().bar2D.isItemChecked(12010));
    EXPECT_FALSE(tools(1).isItemChecked(23500));
}

TEST_F(GLPlotRegionMenusTest, ItemsTheRegionsDoNotOfferGoWhenPresentAndNothingElse) {
    Menu& bar2 = window().bar2D;
    Menu& bar3 = window().bar3D;
    // What other parts of the program would have added: 10500 to the 2-D bar; 20505 with an
    // item after it to the Axes pop-ups; 15500 with a separator before it to the Color pop-up.
    const std::uint16_t bar2Items = bar2.getItemCount();
    bar2.insertItem(10500, "Ranges");
    for (Menu* axes : {bar2.getPopupMenu(11000), bar3.getPopupMenu(16500)}) {
        ASSERT_NE(axes, nullptr);
        axes->insertItem(20505, "Ranges", 0, 0);
        axes->insertSeparator(1);
    }
    Menu* color = bar3.getPopupMenu(15000);
    ASSERT_NE(color, nullptr);
    const std::uint16_t colorItems = color->getItemCount();
    color->insertSeparator();
    color->insertItem(15500, "Color");
    GLPlotRegion* flat = regionOf(k2D, 2);
    GLPlotRegion* solid = regionOf(k3D, 3);
    for (int round = 0; round < 2; ++round) {   // the second finds nothing to take out
        arrive(flat);
        arrive(solid);
        EXPECT_EQ(bar2.getItemCount(), bar2Items) << round;
        EXPECT_EQ(bar2.getPopupMenu(11000)->getItemCount(), 4) << round;
        EXPECT_EQ(bar3.getPopupMenu(16500)->getItemCount(), 4) << round;
        EXPECT_EQ(color->getItemCount(), colorItems) << round;
        EXPECT_EQ(bar2.getPopupMenu(11000)->getItemId(0), 20510) << round;
    }

    // The context menu: no 22500, the groups checked as on the bar.
    for (const auto& [region, resource] : {std::pair{flat, 23510}, std::pair{solid, 23520}}) {
        PopupMenu menu{ResId(resource)};
        const std::uint16_t items = menu.getItemCount();
        region->prepareMenu(&menu, 0);
        EXPECT_EQ(menu.getItemPos(22500), ITEM_NOTFOUND) << resource;
        EXPECT_EQ(menu.getItemCount(), items - 1) << resource;
        if (resource == 23510) {
            EXPECT_TRUE(menu.isItemChecked(12010));
            EXPECT_TRUE(menu.isItemChecked(10010));
            EXPECT_FALSE(menu.isItemEnabled(13000)) << "a still plot has no animation";
        } else {
            EXPECT_TRUE(menu.isItemChecked(14010));
            EXPECT_TRUE(menu.isItemChecked(20510));
            EXPECT_FALSE(menu.isItemChecked(20540));
        }
    }
}

TEST_F(GLPlotRegionMenusTest, TheAnimationItemsFollowTheWindowsState) {
    GLPlotRegion* still = regionOf(k3D, 3, true);
    arrive(still);
    EXPECT_EQ(window().contextBar, 2);
    EXPECT_FALSE(window().bar3D.isItemEnabled(18500));

    GLPlotRegion* region = regionOf(kThreeFrameAnimation, 3, true);
    ToolBox& box = tools(4);
    auto state = [&box](int id) {
        return std::string(box.isItemChecked(id) ? "pressed" : "released") + (box.isItemEnabled(id) ? "" : " disabled");
    };
    auto expectTools = [&](const char* when, std::vector<std::pair<int, const char*>> expected) {
        for (const auto& [id, shown] : expected) EXPECT_EQ(state(id), shown) << when << ": " << id;
    };
    arrive(region);
    expectTools("arrived", {{19520, "pressed disabled"}, {19510, "released"}, {19550, "pressed disabled"},
                            {19560, "released"}, {19600, "pressed disabled"}, {19610, "released"}});
    EXPECT_EQ(window().contextBar, 4);
    Menu& bar = window().bar3D;
    EXPECT_TRUE(bar.isItemEnabled(18500));
    auto expectItem = [&bar](int id, const char* itemText, const char* help) {
        EXPECT_EQ(text(bar.getItemText(id)), itemText) << id;
        EXPECT_EQ(text(bar.getHelpText(id)), help) << id;
    };
    expectItem(19530, "P~lay", "Play the animation.");
    expectItem(19570, "~Backward", "Set animation-direction to be backward.");
    expectItem(19620, "~Continuous", "Set animation to run in continuous-cycle mode.");

    region->runRegionCommand(19510);   // Play from the tool box
    expectItem(19530, "S~top", "Stop the animation.");
    expectTools("playing", {{19510, "pressed disabled"}, {19520, "released"}});
    // Another animation drawn for the first time leaves the playing region's tool box alone;
    // drawn again while holding the caret, its window starts stopped, forward, single cycle.
    GLPlotRegion* other = regionOf(kThreeFrameAnimation, 3, true);
    expectTools("another drawn", {{19510, "pressed disabled"}, {19520, "released"}});
    caret_->setPosition(other, 0);
    other->animationAvailable();
    expectTools("first drawn", {{19520, "pressed disabled"}, {19510, "released"}, {19550, "pressed disabled"},
                                {19560, "released"}, {19600, "pressed disabled"}, {19610, "released"}});
    caret_->setPosition(region, 0);
    region->menus().refreshMenus();
    expectTools("playing again", {{19510, "pressed disabled"}, {19520, "released"}});
    region->runRegionCommand(19570);
    expectItem(19570, "~Forward", "Set animation-direction to be forward.");
    expectTools("backward", {{19560, "pressed disabled"}, {19550, "released"}});
    region->runRegionCommand(19620);
    expectItem(19620, "~Single ~cycle", "Set animation to run in single-cycle mode.");
    expectTools("continuous", {{19610, "pressed disabled"}, {19600, "released"}});
    region->runRegionCommand(19530);   // Stop from the menu
    expectItem(19530, "P~lay", "Play the animation.");
    expectTools("stopped", {{19520, "pressed disabled"}, {19510, "released"}});

    // While another region holds the caret the menus are that region's: a notice of this one
    // leaves them alone.
    arrive(still);
    region->runRegionCommand(19510);
    expectItem(19530, "P~lay", "Play the animation.");
    region->runRegionCommand(19530);
}

TEST_F(GLPlotRegionMenusTest, AnglesAndCoordinatesReachTheContextBarFields) {
    struct Row {
        double theta, phi;
        int first, second;
    } rows[] = {
        {190, -540, -170, -180},
        {540, 30, 180, 30},
        {1e12, std::nan(""), -80, 45},   // one step, not 2.8e9 turns; a NaN gives the default
        {-HUGE_VAL, 0, 45, 0},
    };
    for (const Row& row : rows) {
        GLPlotRegion* region = regionOf(k3D, 3);
        region->plot()->options.orientation->theta = row.theta;
        region->plot()->options.orientation->phi = row.phi;
        region->menus().showAngles();
        EXPECT_EQ(window().angles, (std::vector<int>{row.first, row.second})) << row.theta;
        EXPECT_EQ(region->plot()->options.orientation->theta, row.first) << row.theta;
    }
    // A view turned with the mouse: the window tells the region, which shows the angles.
    GLPlotRegion* turned = regionOf(k3D, 3, true);
    arrive(turned);
    turned->plot()->options.orientation->theta = 200;
    auto* plotWindow = lastWindow_;
    plotWindow->mouseButtonUp(MouseEvent(Point(10, 10), 1, MOUSE_LEFT, 0));
    EXPECT_EQ(window().angles.at(0), -160);

    // A 2-D click: the plot coordinates in the coordinate field.
    GLPlotRegion* flat = regionOf(k2D, 2, true);
    arrive(flat);
    flat->menus().showPlotCoordinates(0.5, -1.25);
    EXPECT_EQ(window().coordinates, "0.50, -1.25");
    lastWindow_->mouseButtonDown(MouseEvent(Point(10, 10), 1, MOUSE_LEFT, 0));
    EXPECT_EQ(window().coordinates, "1.50, -2.25");   // what the recording library located
}

// ---- the worksheet window's own menu bar and a plot region's --------------------------------------

using worksheet_window_test::WorksheetWindowFixture;

class PlotMenuBarSwitchTest : public WorksheetWindowFixture {};

TEST_F(PlotMenuBarSwitchTest, ThePlotBarLastsOnlyWhileARegionHoldsTheCaret) {
    std::unique_ptr<GLPlotRegion> made3 = glPlotRegionOf(k3D, 3);
    std::unique_ptr<GLPlotRegion> made2 = glPlotRegionOf(k2D, 2);
    auto document = worksheetOf({"x"});
    Element* root = document->root();
    auto* plots = new ParagraphElement(ParagraphElement::STYLE_KELVO_PLOT, nullptr);
    GLPlotRegion* solid = made3.release();
    GLPlotRegion* flat = made2.release();
    plots->insertChild(solid, nullptr, kInsertAfter);
    plots->insertChild(flat, nullptr, kInsertAfter);
    root->insertChild(plots, nullptr, kInsertAfter);
    reopen(std::move(document));
    frame_.active = window;
    const int own = window->menuBarId;
    ASSERT_NE(own, 1024);
    ASSERT_NE(own, 1025);
    ViewCaret* caret = window->caret();
    InputTextElement* input = worksheet_window_test::firstInput(window->document()->root());
    ASSERT_NE(input, nullptr);
    auto moveTo = [&](Element* e) {
        caret->setPosition(e, 0);
        caret->notifyElement();
    };
    struct Step {
        const char* name;
        Element* to;
        int shown;
    } steps[] = {
        {"3-D region", solid, 1025},
        {"input (shows its bar, never the menu bar)", input, own},
        {"2-D region", flat, 1024},
        {"3-D region after the 2-D one", solid, 1025},
        {"the plot paragraph", plots, own},
        {"3-D region again", solid, 1025},
    };
    for (const Step& step : steps) {
        moveTo(step.to);
        EXPECT_EQ(frame_.menuBar, step.shown) << step.name;
        // The window's own bar stays what it was.
        EXPECT_EQ(window->menuBarId, own) << step.name;
        EXPECT_EQ(window->elementWindow()->menuBarId(), own) << step.name;
    }
    // Activated again while the region holds the caret, the window shows the plot bar.
    window->activate();
    EXPECT_EQ(frame_.menuBar, 1025);
    // The region leaves the document while it holds the caret: the own bar comes back, and
    // stays when the window is activated again (the caret no longer names the region).
    plots->destroyChild(solid);
    EXPECT_EQ(frame_.menuBar, own);
    window->activate();
    EXPECT_EQ(frame_.menuBar, own);
}

// A plot region's child window moves with the worksheet's scrolled pixels: the region is not
// drawn again (its pixels were moved, not exposed), so the scroll itself moves its window.
TEST_F(PlotMenuBarSwitchTest, PlotWindowsMoveWithTheScrolledWorksheet) {
    PlacedPlotWindow* made = nullptr;
    PlotWindowHost host;
    host.fonts = &fonts_;   // the worksheet window's views measure through it, as the program's host gives
    host.make = [&made](GLPlotRegion&) -> std::unique_ptr<PlotChildWindow> {
        auto w = std::make_unique<PlacedPlotWindow>();
        made = w.get();
        return w;
    };
    std::vector<const char*> lines(40, "x");
    auto document = worksheetOf(lines);
    document->setHost(&host);
    auto* plots = new ParagraphElement(ParagraphElement::STYLE_KELVO_PLOT, nullptr);
    GLPlotRegion* region = glPlotRegionOf(k2D, 2).release();
    region->setPlotSize(200, 150, 100);
    plots->insertChild(region, nullptr, kInsertAfter);
    document->root()->insertChild(plots, document->root()->childAt(0), kInsertBefore);
    reopen(std::move(document));
    ASSERT_NE(made, nullptr);
    window->scrollBy(0, 20);
    const std::int32_t first = made->y;
    window->scrollBy(0, 30);
    EXPECT_EQ(made->y, first - 30);
    window->scrollBy(0, -50);
    EXPECT_EQ(made->y, first + 20);
    EXPECT_TRUE(made->visible);
}

}  // namespace

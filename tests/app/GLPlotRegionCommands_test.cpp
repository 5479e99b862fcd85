// The option commands of the GL plot regions over a GLPlotWindow drawing through the recording
// stand-in of the 3-D plot library: what each kind of command changes on the plot record and
// which library calls follow; and plot commands reaching the region through the worksheet
// window as the element command 30, the caret neither hidden nor moved.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/GLPlotRegionWindows.h"
#include "app/GLPlotWindow.h"
#include "app/program_resources.h"
#include "app/CommandArgument.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/CommandId.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"
#include "tests/app/gl3d_recorder.h"
#include "tests/app/gl_plot_regions.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tests/document/PlotWindowHost.h"

namespace {

const char* const k2D = "PLOT(CURVES([[0,0],[1,1],[2,0]]), SCALING(CONSTRAINED));";
const char* const k3D = "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]), STYLE(PATCH), AXESSTYLE(BOX));";

class GLPlotRegionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::ensureApplication();
        tovu_start();
    }
    // A region of the plot with a plot window over the recorder, the window's context kept.
    std::unique_ptr<GLPlotRegion> regionOf(const char* text, int dimension) {
        std::unique_ptr<GLPlotRegion> region = glPlotRegionOf(text, dimension);
        host_.make = [this](GLPlotRegion& r) {
            auto* window = new GLPlotWindow(nullptr, r.plot(), &r, nullptr, &lib_, lib_.factory());
            window->ensureKeeper();   // as the program's windows do
            return wrapPlotWindow(window);
        };
        region->setDocument(&document_);
        region->createChildWindow();
        region->setDocument(nullptr);
        // The region places its window over itself; here it stands alone at 200 x 100.
        region->childWindow()->setSize(200, 100);
        lib_.clear();
        return region;
    }
    bool createsObjects() const { return lib_.count("createObjects") > 0; }

    Gl3dRecorder lib_;
    PlotWindowHost host_;
    HostedDocument document_{&host_};
};

// The colour menu's refresh, counted.
class CountingRegion3D final : public GLPlotRegion3D {
public:
    using GLPlotRegion3D::GLPlotRegion3D;
    void refreshColorMenu() override { ++refreshes; }
    int refreshes = 0;
};

TEST_F(GLPlotRegionCommandsTest, TheSelectedItemChangesNothingAndCallsNothing) {
    auto region = regionOf(k3D, 3);
    ASSERT_EQ(region->selection(FIELD_STYLE), 14010);
    const int style = region->plot()->objectOptions.style;
    EXPECT_TRUE(region->runRegionCommand(14010));
    EXPECT_TRUE(lib_.log.empty()) << lib_.log.front();
    EXPECT_EQ(region->plot()->objectOptions.style, style);
    // Another style is written and the objects are made again.
    EXPECT_TRUE(region->runRegionCommand(14060));
    EXPECT_EQ(region->plot()->objectOptions.style, STYLE_LINE);
    EXPECT_EQ(region->selection(FIELD_STYLE), 14060);
    EXPECT_TRUE(createsObjects());
}

TEST_F(GLPlotRegionCommandsTest, TheScalingToggleFollowsTheSelectionAndResizes) {
    auto region = regionOf(k2D, 2);
    ASSERT_EQ(region->selection(FIELD_SCALING), 12010);
    region->runRegionCommand(23500);
    EXPECT_EQ(region->selection(FIELD_SCALING), 12020);
    EXPECT_EQ(region->plot()->options.scaling, SCALING_UNCONSTRAINED);
    EXPECT_TRUE(lib_.called("resize(7,0,0,200,100)"));
    EXPECT_TRUE(createsObjects());
    lib_.clear();
    region->runRegionCommand(23500);
    EXPECT_EQ(region->selection(FIELD_SCALING), 12010);
    EXPECT_EQ(region->plot()->options.scaling, SCALING_CONSTRAINED);
    EXPECT_TRUE(lib_.called("resize(7,0,0,200,100)"));
}

TEST_F(GLPlotRegionCommandsTest, ShadingAndColourResetEachOther) {
    std::unique_ptr<GLPlotRegion> made = glPlotRegionOf(k3D, 3);
    // The same plot in a counting region.
    auto area = GLPlotRegion::newArea("test-plot");
    PlotRecord* plot = buildPlotRecord(made->plot(), made->plotExpression(), area.get(), nullptr);
    ASSERT_NE(plot, nullptr);
    CountingRegion3D region(std::move(area), plot);
    region.runRegionCommand(21003);
    EXPECT_EQ(region.selection(FIELD_COLOUR), 21003);
    EXPECT_EQ(region.refreshes, 1);
    region.runRegionCommand(15030);   // a shading while a colour is chosen
    EXPECT_EQ(region.selection(FIELD_COLOUR), 21025);
    EXPECT_EQ(region.refreshes, 2);
    EXPECT_EQ(region.selection(FIELD_SHADING), 15030);
    EXPECT_EQ(region.plot()->objectOptions.colour->kind, SHADE_Z);
    region.runRegionCommand(21004);   // a colour while the shading is chosen
    EXPECT_EQ(region.selection(FIELD_SHADING), 15065);
    EXPECT_EQ(region.plot()->objectOptions.colour->kind, SHADE_XYZ);
    EXPECT_EQ(region.selection(FIELD_COLOUR), 21004);
    EXPECT_EQ(region.refreshes, 3);
}

TEST_F(GLPlotRegionCommandsTest, EachKindOfCommandMakesItsOwnLibraryCalls) {
    struct Row {
        const char* name;
        int dimension;
        int id;
        const char* called;   // a call that must be made ("" none)
        bool recreates;
    } rows[] = {
        {"lighting", 3, 15090, "changeLighting(7)", false},
        {"projection", 3, 17540, "perspective(7,2)", false},
        {"3-D axes", 3, 20530, "", false},
        {"3-D style", 3, 14020, "", true},
        {"2-D axes", 2, 20510, "", true},
        {"2-D id of no group", 2, 22500, "", true},
        {"3-D id of no group", 3, 20505, "", true},
    };
    for (const Row& row : rows) {
        auto region = regionOf(row.dimension == 2 ? k2D : k3D, row.dimension);
        EXPECT_TRUE(region->runRegionCommand(row.id)) << row.name;
        if (*row.called) {
            EXPECT_TRUE(lib_.called(row.called)) << row.name;
        }
        EXPECT_EQ(createsObjects(), row.recreates) << row.name;
        if (row.id == 17540) {
            // The perspective alone: no resize, no objects.
            EXPECT_EQ(lib_.count("resize"), 0);
            EXPECT_EQ(region->plot()->options.projection, 2);
            EXPECT_EQ(region->plot()->options.orientation->r, 0.9);
        }
        if (row.id == 15090) {
            EXPECT_EQ(region->plot()->options.lightModel, LIGHT_1);
        }
    }
}

TEST_F(GLPlotRegionCommandsTest, TypedAnglesSetTheViewAndAnimationIdsReachTheWindow) {
    auto region = regionOf(k3D, 3);
    region->runRegionCommand(21500, 30, 60);
    EXPECT_EQ(region->plot()->options.orientation->theta, 30.0);
    EXPECT_EQ(region->plot()->options.orientation->phi, 60.0);
    EXPECT_EQ(region->firstAngle(), 30);
    EXPECT_EQ(region->secondAngle(), 60);
    EXPECT_FALSE(createsObjects());
    // Angles from a file: brought into -180..180, a non-finite one replaced.
    region->plot()->options.orientation->theta = 190;
    region->plot()->options.orientation->phi = std::nan("");
    region->normalizeAngles();
    EXPECT_EQ(region->firstAngle(), -170);
    EXPECT_EQ(region->secondAngle(), 45);
    lib_.clear();
    region->runRegionCommand(19540);   // Next on a one-frame plot: nothing to draw differently
    EXPECT_FALSE(createsObjects());
}

// ---- plot commands through the worksheet window ----------------------------------------------

using worksheet_window_test::WorksheetWindowFixture;

// Notes, for each plot command it gets, the id and whether the caret was hidden meanwhile.
class WatchedRegion3D final : public GLPlotRegion3D {
public:
    using GLPlotRegion3D::GLPlotRegion3D;
    bool command(const EditCommand& command) override {
        const MenuCommand* menu = command.get<MenuCommand>();
        if (menu || command.get<ViewAngles>()) {
            ids.push_back(itemOf(menu ? menu->id : CommandId::PlotAngles));
            hiddenDuring.push_back(caret && caret->hideCount() > 0);
        }
        return GLPlotRegion3D::command(command);
    }
    ViewCaret* caret = nullptr;
    std::vector<int> ids;
    std::vector<bool> hiddenDuring;
};

class PlotCommandRoutingTest : public WorksheetWindowFixture {};

TEST_F(PlotCommandRoutingTest, PlotIdsReachTheRegionAsEditPlotWithTheCaretLeftAlone) {
    std::unique_ptr<GLPlotRegion> made = glPlotRegionOf(k3D, 3);
    auto area = GLPlotRegion::newArea("test-plot");
    PlotRecord* plot = buildPlotRecord(made->plot(), made->plotExpression(), area.get(), nullptr);
    ASSERT_NE(plot, nullptr);
    auto* region = new WatchedRegion3D(std::move(area), plot);
    auto document = std::make_unique<WorksheetDocument>(nullptr);
    auto* root = new SectionElement();
    auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_KELVO_PLOT, nullptr);
    paragraph->insertChild(region, nullptr, kInsertAfter);
    root->insertChild(paragraph, nullptr, kInsertAfter);
    document->setRoot(root);
    reopen(std::move(document));
    ViewCaret* caret = window->caret();
    caret->setPosition(region, 0);
    region->caret = caret;
    ASSERT_EQ(caret->element(), region);
    const int hideCount = caret->hideCount();

    EXPECT_TRUE(window->commands().dispatch(commandOfItem(14060)));   // Wireframe
    EXPECT_EQ(region->plot()->objectOptions.style, STYLE_LINE);
    int angles[2] = {30, 60};
    CommandArgument typed;
    typed.angles = angles;
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(21500), typed));
    EXPECT_EQ(region->plot()->options.orientation->theta, 30.0);
    EXPECT_EQ(region->plot()->options.orientation->phi, 60.0);
    EXPECT_EQ(region->ids, (std::vector<int>{14060, 21500}));
    EXPECT_EQ(region->hiddenDuring, (std::vector<bool>{false, false}));
    EXPECT_EQ(caret->element(), region);
    EXPECT_EQ(caret->offset(), 0);
    EXPECT_EQ(caret->hideCount(), hideCount);
    // An id that is no plot command is the window's own: the region never sees it.
    EXPECT_FALSE(isPlotCommand(itemOf(CommandId::ShowGroupRanges)));
    window->commands().dispatch(CommandId::ShowGroupRanges);
    EXPECT_EQ(region->ids.size(), 2u);
}

// ---- the plot menus in the resources ------------------------------------------------------------

// Every id of a menu and its pop-ups, each with the pop-up it stands in (0: the menu itself).
void collectIds(Menu& menu, int popup, std::multimap<int, int>& out) {
    for (uint16_t pos = 0; pos < menu.getItemCount(); ++pos) {
        const int id = menu.getItemId(pos);
        if (id == 0) continue;
        out.emplace(id, popup);
        if (Menu* sub = menu.getPopupMenu(static_cast<uint16_t>(id))) collectIds(*sub, id, out);
    }
}

TEST(PlotMenuResources, EveryOptionItemStandsOnceInItsPopup) {
    gui::ensureApplication();
    ASSERT_TRUE(loadProgramResources());
    struct Bar { int dimension, bar, context; } bars[] = {{2, 1024, 23510}, {3, 1025, 23520}};
    for (const Bar& b : bars) {
        for (int resource : {b.bar, b.context}) {
            Menu menu{ResId(resource)};
            std::multimap<int, int> ids;
            collectIds(menu, 0, ids);
            int count = 0;
            const PlotOptionGroup* groups = plotOptionGroups(b.dimension, count);
            for (int g = 0; g < count; ++g) {
                const PlotOptionGroup& group = groups[g];
                if (group.field == FIELD_COLOUR) continue;   // the colour menu comes with the smart plots
                const int popup = group.subPopup ? group.subPopup : group.popup;
                for (int i = 0; i < group.count; ++i) {
                    EXPECT_EQ(ids.count(group.ids[i]), 1u) << resource << ": " << group.ids[i];
                    auto at = ids.find(group.ids[i]);
                    if (at != ids.end()) {
                        EXPECT_EQ(at->second, popup) << resource << ": " << group.ids[i];
                    }
                }
            }
            const int animation = b.dimension == 2 ? 13000 : 18500;
            for (int id : {19530, 19540, 19570, 19580, 19590, 19620}) {
                ASSERT_EQ(ids.count(id), 1u) << resource << ": " << id;
                EXPECT_EQ(ids.find(id)->second, animation) << resource << ": " << id;
            }
            EXPECT_EQ(ids.count(22500), resource == b.context ? 1u : 0u) << resource;
            // Every item inside the plot pop-ups (the pop-ups themselves apart) is a plot command.
            std::set<int> popups;
            for (const auto& entry : ids) popups.insert(entry.second);
            for (const auto& [id, popup] : ids) {
                if (popup >= 10000 && popups.count(id) == 0) {
                    EXPECT_TRUE(isPlotCommand(id)) << resource << ": " << id;
                }
            }
        }
        Menu bar{ResId(b.bar)};
        EXPECT_EQ(bar.getPopupMenu(3100), nullptr) << "no Spreadsheet pop-up on a plot bar";
    }
    Menu worksheet{ResId(1021)};
    EXPECT_NE(worksheet.getPopupMenu(3100), nullptr);
    Menu threeD{ResId(1025)};
    Menu* style = threeD.getPopupMenu(14000);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(std::string(style->getItemText(14060).str()), "~Wireframe");
    EXPECT_EQ(std::string(style->getItemText(14040).str()), "~Hidden line");
    Menu* animation = threeD.getPopupMenu(18500);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(std::string(animation->getItemText(19530).str()), "P~lay");
    EXPECT_EQ(std::string(animation->getHelpText(19530).str()), "Play the animation.");
}

}  // namespace


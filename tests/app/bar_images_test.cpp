// The bars' and palettes' labels measured for their registration: measured ahead on the fonts'
// set-up thread, ahead on the caller (no such thread), or at the registration itself, every label
// takes the width the main thread measures, and the labels of the box left to its bar's first
// showing are not measured yet, and the blank face registered for a measured label is the size
// of its drawn image.  Registration is once per process: one case per process.
#include "app/bar_images.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/KContextBar.h"
#include "app/program_resources.h"
#include "platform/gui/Application.h"
#include "platform/gui/Resource.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/font_setup.h"

namespace {

enum class Ahead { OnTheSetUpThread, OnTheCaller, Not };

struct Mode {
    const char* name;
    Ahead ahead;
};

class LabelWidths : public ::testing::TestWithParam<Mode> {};

// The normal faces of the labels of a tool box.
std::set<int> labelsOf(int resource) {
    std::set<int> ids;
    if (const gui::ToolBoxDesc* desc = gui::findToolBox(resource))
        for (const gui::ToolItemDesc& it : desc->items)
            for (int image : {it.image, it.image2})
                if (image >= bar_images::kFirstImage && image < bar_images::kImageLimit)
                    ids.insert(image - (image - bar_images::kFirstImage) % 2);
    return ids;
}

TEST_P(LabelWidths, RegistrationTakesTheMainThreadsWidths) {
    const Mode mode = GetParam();
    gui::ensureApplication();
    ASSERT_TRUE(loadProgramResources());
    if (mode.ahead == Ahead::OnTheSetUpThread) {
        gui::startFontSetUp();
        gui::fontSetUpApplicationMade();
    }
    const int lastInItsBar = KTextContextBar::kToolBoxResource;
    if (mode.ahead != Ahead::Not) bar_images::measureLabelsAhead({lastInItsBar});
    bar_images::registerItemImages({lastInItsBar});
    gui::finishFontSetUp();

    const std::set<int> measuredWhenShown = labelsOf(lastInItsBar);
    ASSERT_FALSE(measuredWhenShown.empty());
    bool anyMeasured = false;
    for (int id = bar_images::kFirstImage; id < bar_images::kImageLimit; id += 2) {
        const long here = bar_images::measureLabelWidth(id);
        if (here < 0) continue;  // no label of that id
        for (int face : {id, id + 1}) {
            if (measuredWhenShown.count(id)) {
                EXPECT_EQ(bar_images::takenLabelWidth(face), -1) << mode.name << ": image " << face;
            } else {
                EXPECT_EQ(bar_images::takenLabelWidth(face), here) << mode.name << ": image " << face;
                anyMeasured = anyMeasured || here > 0;
                // The blank face registered for the label is the size its drawing takes.
                const Size blank = gui::findImage(face).getSizePixel(), drawn = bar_images::drawnImage(face).getSizePixel();
                EXPECT_TRUE(blank == drawn) << mode.name << ": image " << face << " registered " << blank.width << " x "
                                            << blank.height << ", drawn " << drawn.width << " x " << drawn.height;
            }
        }
    }
    EXPECT_TRUE(anyMeasured) << mode.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, LabelWidths,
                         ::testing::Values(Mode{"ahead on the set-up thread", Ahead::OnTheSetUpThread},
                                           Mode{"ahead on the caller", Ahead::OnTheCaller},
                                           Mode{"at registration", Ahead::Not}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             switch (info.param.ahead) {
                             case Ahead::OnTheSetUpThread: return std::string("OnTheSetUpThread");
                             case Ahead::OnTheCaller: return std::string("OnTheCaller");
                             default: return std::string("AtRegistration");
                             }
                         });

}  // namespace

// The HTML export of a long worksheet shown in its window: each typeset result becomes one
// picture per line the window shows, of that line's size, whether the window has laid the
// result's group out (it lays out what it shows, with a screen above and below) or not, and the
// export leaves the results on the screen as they were.  Results centred on their line and
// results wider than half the window are among them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/KWorksheetWindow.h"
#include "document/edit/Document.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "platform/gui/base/FilePath.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "util/KString.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;

constexpr std::uint32_t kDirty = ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;

// Results of the groups, in turn: short ones, one wider than half the window on one line, one
// the window breaks into lines, a fraction and a matrix.
const char* const kResults[] = {
    "3;",
    "x^5+5*x^4*y+10*x^3*y^2+10*x^2*y^3+5*x*y^4+y^5;",
    "(x-1)*(x+1)*(x^2+1);",
    "x^12+12*x^11*y+66*x^10*y^2+220*x^9*y^3+495*x^8*y^4+792*x^7*y^5+924*x^6*y^6+792*x^5*y^7+495*x^4*y^8+220*x^3*y^9+66*x^2*y^10+12*x*y^11+y^12;",
    "1/3*n^3+1/2*n^2+1/6*n;",
    "matrix([[1, 2], [3, 4]]);",
};
constexpr int kGroups = 60;

struct Size2 {
    int width = 0, height = 0;
    bool operator==(const Size2& o) const { return width == o.width && height == o.height; }
};

std::vector<MathElement*> resultsOf(Element* e) {
    std::vector<MathElement*> out;
    if (auto* math = dynamic_cast<MathElement*>(e)) out.push_back(math);
    for (int i = 0; e && i < e->childCount(); ++i)
        for (MathElement* m : resultsOf(e->childAt(i))) out.push_back(m);
    return out;
}

// The pictures a result's lines make: each line's width with the picture's margin, its height.
std::vector<Size2> linePictures(const MathElement& math) {
    std::vector<Size2> out;
    for (int i = 0; i < math.mathLayout().lineCount(); ++i) {
        const ExtentRecord e = math.mathLayout().lineExtent(i);
        out.push_back({e.width + MathElement::kHtmlImagePadding, e.height});
    }
    return out;
}

// The sizes of the exported page's result pictures, in page order.
std::vector<Size2> pagePictures(const std::string& page) {
    std::vector<Size2> out;
    const std::regex img(R"(<img src="[^"]*" width=(\d+) height=(\d+) alt="\[Kelvo Math\]")");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), img); it != std::sregex_iterator(); ++it)
        out.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    return out;
}

class WindowHtmlExportTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        InterfaceSettings* settings = interface_default_block();
        savedPretty_ = settings->prettyprint;
        settings->prettyprint = 3;   // results typeset
        savedFrames_ = documentOptions.htmlFrames;
        documentOptions.htmlFrames = false;
        folder_ = std::filesystem::path(::testing::TempDir()) / ("window_html_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        interface_default_block()->prettyprint = savedPretty_;
        documentOptions.htmlFrames = savedFrames_;
        if (!HasFailure()) std::filesystem::remove_all(folder_);
        WorksheetWindowFixture::TearDown();
    }
    // A window over groups "r<i>;" whose results cycle through kResults, laid out as a window
    // lays out an opened worksheet.
    void openLongWorksheet() {
        std::vector<std::string> texts;
        for (int i = 0; i < kGroups; ++i) texts.push_back("r" + std::to_string(i) + ";");
        std::vector<const char*> pointers;
        for (const std::string& t : texts) pointers.push_back(t.c_str());
        std::unique_ptr<WorksheetDocument> document = worksheetOf(pointers);
        Element* root = document->root();
        for (int i = 0; i < kGroups; ++i) {
            auto* group = dynamic_cast<ExecutionGroup*>(root->childAt(i));
            ASSERT_NE(group, nullptr);
            group->output(parse_text(kResults[i % std::size(kResults)]), kOutputResult);
        }
        reopen(std::move(document));
        window->relayoutAll();
        window->update();
    }
    std::string exportPage() {
        const std::filesystem::path page = folder_ / "sheet.html";
        KString error;
        EXPECT_TRUE(window->document()->exportHtml(FilePath::fromNative(page.string()), error)) << error.text();
        std::ifstream in(page, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    int savedPretty_ = 0;
    bool savedFrames_ = false;
    std::filesystem::path folder_;
};

TEST_F(WindowHtmlExportTest, EveryResultIsOnePicturePerLineOfItsSizeOnTheScreen) {
    openLongWorksheet();
    Element* root = window->document()->root();
    // What the window has laid out before the export, and how those results stand on it.
    int deferred = 0;
    for (int i = 0; i < root->childCount(); ++i) deferred += (root->childAt(i)->flags & kDirty) ? 1 : 0;
    ASSERT_GT(deferred, kGroups / 2) << "the window lays out what it shows, not the whole worksheet";
    std::vector<std::vector<Size2>> before;
    for (MathElement* m : resultsOf(root)) before.push_back(m->flags & kDirty ? std::vector<Size2>{} : linePictures(*m));

    const std::string page = exportPage();

    // The results the window showed are on it as they were.
    const std::vector<MathElement*> results = resultsOf(root);
    ASSERT_EQ(results.size(), before.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (before[i].empty()) continue;
        EXPECT_TRUE(linePictures(*results[i]) == before[i]) << "result " << i << " changed on the screen";
    }

    // The sizes on the screen, from a layout of the whole worksheet made anew.
    window->relayoutAll();
    const int step = static_cast<int>(window->canvasSize().height);
    for (int y = 0; y < window->docHeight; y += step) {
        window->scrollTo(ElementPoint{0, y}, false);
        window->update();
    }
    std::vector<Size2> expected;
    bool wideOneLine = false, broken = false;
    for (MathElement* m : results) {
        ASSERT_EQ(m->flags & kDirty, 0u);
        const std::vector<Size2> lines = linePictures(*m);
        ASSERT_FALSE(lines.empty()) << m->text();
        auto* paragraph = dynamic_cast<ParagraphElement*>(m->parent());
        if (lines.size() == 1 && paragraph && 2 * m->mathLayout().lineExtent(0).width > paragraph->contentWidth()) wideOneLine = true;
        if (lines.size() > 1) broken = true;
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    ASSERT_TRUE(wideOneLine) << "a result wider than half its line is among them";
    ASSERT_TRUE(broken) << "a result the window shows on several lines is among them";

    const std::vector<Size2> pictures = pagePictures(page);
    ASSERT_EQ(pictures.size(), expected.size()) << "pictures of result lines on the page";
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(pictures[i] == expected[i]) << "picture " << i << ": " << pictures[i].width << " x " << pictures[i].height
                                                << " on the page, " << expected[i].width << " x " << expected[i].height
                                                << " on the screen";
}

}  // namespace

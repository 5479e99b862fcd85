// The fonts' set-up thread: text measured by jobs on it equals the same text measured on the main
// thread, in the faces and kinds of text the program measures ahead; without the thread, or after
// it ended, a job runs on its caller.
#include "platform/gui/font_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/VirtualDevice.h"

namespace {

struct Measured {
    long width = -1;
    long height = -1;
    long ascent = -1;
    long averageWidth = -1;
    bool operator==(const Measured& o) const {
        return width == o.width && height == o.height && ascent == o.ascent && averageWidth == o.averageWidth;
    }
};

struct Case {
    const char* name;
    const char* face;
    long height;
    bool bold, italic, underline;
    const char* text;  // cp1252, or Symbol-face bytes for the Symbol face
};

// The bars' words (Liberation Sans), the palettes' Greek letters and signs (the Symbol face's
// own map), the text bar's letters (Liberation Serif in three styles), the status bar's samples
// (the application font) and a worksheet input (Liberation Mono).
const Case kCases[] = {
    {"bar words", "Arial", 12, false, false, false, "Define a Function"},
    {"Greek letters", "Symbol", 16, false, false, false, "abgdpqwW"},
    {"Symbol signs", "Symbol", 16, false, false, false, "\xd6\xa5\xb3\xb9\xe5"},
    {"italic letters", "Times New Roman", 16, false, true, false, "ei"},
    {"bold letter", "Times New Roman", 16, true, false, false, "B"},
    {"underlined letter", "Times New Roman", 16, false, false, true, "U"},
    {"status samples", "MS Sans Serif", 12, false, false, false, "Time:888888s Bytes:88888K"},
    {"worksheet input", "Courier New", 13, false, false, false, "> int(x^2, x);"},
};

Font fontOf(const Case& c) {
    Font f(String(c.face), Size(0, c.height));
    if (c.bold) f.setWeight(WEIGHT_BOLD);
    f.setItalic(c.italic);
    f.setUnderline(c.underline);
    return f;
}

Measured measure(const Case& c) {
    VirtualDevice dev;
    dev.setFont(fontOf(c));
    Measured m;
    m.width = dev.getTextWidth(String(c.text));
    m.height = dev.getTextHeight();
    const FontMetric metric = dev.getFontMetric();
    m.ascent = metric.ascent;
    m.averageWidth = metric.averageWidth;
    return m;
}

TEST(FontSetUp, JobsRunOnTheirCallerWithoutTheThread) {
    gui::finishFontSetUp();  // a thread started before has ended: later jobs are the caller's
    std::thread::id ranOn;
    std::future<void> done = gui::runWithFonts([&ranOn] { ranOn = std::this_thread::get_id(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // What a job throws reaches its caller through the future.
    std::future<void> failed = gui::runWithFonts([] { throw std::runtime_error("no font"); });
    EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(FontSetUp, TextMeasuredOnTheThreadEqualsTheMainThreads) {
    gui::startFontSetUp();
    gui::fontSetUpApplicationMade();
    std::vector<Measured> ahead(std::size(kCases));
    std::vector<std::thread::id> ranOn(std::size(kCases));
    std::vector<std::future<void>> jobs;
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        jobs.push_back(gui::runWithFonts([i, &ahead, &ranOn] {
            ahead[i] = measure(kCases[i]);
            ranOn[i] = std::this_thread::get_id();
        }));
    // The main thread's own fonts wait for the set-up, then measure beside the jobs.
    gui::awaitFontSetUp();
    std::vector<Measured> here;
    for (const Case& c : kCases) here.push_back(measure(c));
    for (std::future<void>& job : jobs) job.get();
    gui::finishFontSetUp();
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        EXPECT_NE(ranOn[i], std::this_thread::get_id()) << c.name;
        EXPECT_GT(here[i].width, 0) << c.name;
        EXPECT_TRUE(ahead[i] == here[i]) << c.name << " (" << c.face << " " << c.height << ", \"" << c.text
                                        << "\"): width " << ahead[i].width << " against " << here[i].width
                                        << ", height " << ahead[i].height << " against " << here[i].height
                                        << ", ascent " << ahead[i].ascent << " against " << here[i].ascent
                                        << ", average width " << ahead[i].averageWidth << " against "
                                        << here[i].averageWidth;
    }
}

}  // namespace

// The program's host of the options object over the GUI layer: the recent-file list, the frame
// and palette answers, the printer and the paths.
#include "app/KAppOptionsHost.h"

#include "app/KPaletteWindow.h"

#include <gtest/gtest.h>

#include "platform/gui/Printer.h"
#include "platform/gui/Window.h"
#include "platform/gui/gui_test.h"

namespace {

// Copies the host's list in index order into plain strings, so one comparison checks the length,
// the names and their order together.
std::vector<std::string> recentList(KAppOptionsHost& host) {
    std::vector<std::string> list;
    for (int i = 0; i < host.recentFileCount(); ++i) list.push_back(host.recentFile(i).str());
    return list;
}

TEST(KAppOptionsHost, RecentFilesKeepTheFourLatestMostRecentFirst) {
    // `added` is in call order, oldest first, while `expected` is in index order, newest first.
    // With a, b, c, d, e the list is d, c, b, a after four calls; e then goes to the front and a
    // falls off the end.
    struct Row {
        const char* name;
        std::vector<const char*> added;
        std::vector<std::string> expected;
    } rows[] = {
        {"newest first", {"a", "b", "c"}, {"c", "b", "a"}},
        {"a fifth drops the oldest", {"a", "b", "c", "d", "e"}, {"e", "d", "c", "b"}},
        {"the first again changes nothing", {"a", "b", "b"}, {"b", "a"}},
        {"an older one moves to the front", {"a", "b", "c", "a"}, {"a", "c", "b"}},
        {"names compare exactly", {"a.kws", "A.kws"}, {"A.kws", "a.kws"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new host for each row, because the list builds up over calls and would otherwise carry
        // names into the next row.
        KAppOptionsHost host;
        for (const char* path : r.added) host.addRecentFile(String(path));
        EXPECT_EQ(recentList(host), r.expected);
        EXPECT_EQ(host.recentFile(host.recentFileCount()), String());   // past the end
    }
}

TEST(KAppOptionsHost, NoFrameOrPalettesUntilTheProgramHandsThemOver) {
    KAppOptionsHost host;
    KOptionsHost::FrameState frame;
    // Starts as true so that a host which wrote false while returning false would be caught.
    bool maximized = true, visible = false;
    Point position;
    EXPECT_FALSE(host.mainFrame(frame));
    EXPECT_FALSE(host.activeWorksheetFrame(maximized));
    EXPECT_TRUE(maximized);   // left alone
    for (int i = 0; i < PALETTE_COUNT; ++i) EXPECT_FALSE(host.paletteWindow(i, visible, position)) << i;
    // -1 and PALETTE_COUNT are the nearest indexes outside the valid range on either side.
    EXPECT_FALSE(host.paletteWindow(-1, visible, position));
    EXPECT_FALSE(host.paletteWindow(PALETTE_COUNT, visible, position));

    // The sizes are those of real palettes: the symbol palette's twelve columns are wider than
    // the matrix palette's four, and its five rows higher.
    Size sizes[PALETTE_COUNT];
    // Measuring has to work here although no palette has been handed over yet.
    ASSERT_TRUE(host.measurePalettes(sizes));
    for (int i = 0; i < PALETTE_COUNT; ++i) {
        // Builds a palette from the same resource entry and compares pixel sizes, so `sizes` and
        // kPaletteResources must keep the same index order.
        KPaletteWindow palette(nullptr, KAppOptionsHost::kPaletteResources[i], KAppOptionsHost::kPaletteResources[i], true);
        EXPECT_EQ(sizes[i], palette.getSizePixel()) << i;
        EXPECT_GT(sizes[i].width, 0) << i;
    }
    EXPECT_GT(sizes[PALETTE_GREEK].width, sizes[PALETTE_MATRIX].width);
    EXPECT_GT(sizes[PALETTE_GREEK].height, sizes[PALETTE_MATRIX].height);
}

TEST(KAppOptionsHost, FrameAndPaletteAnswersComeFromTheWindows) {
    KAppOptionsHost host;
    // Both windows are locals of the test, so the host may only borrow the pointers and must not
    // delete them.
    WorkWindow frame(nullptr, WB_APP_FRAME);
    frame.setPosSizePixel(Point(20, 30), Size(500, 400));
    frame.show();
    FloatingWindow palette(&frame);
    palette.setPosPixel(Point(60, 70));
    palette.show();
    host.setMainFrame(&frame);
    host.setPaletteWindow(PALETTE_BASIC, &palette);
    // The worksheet frame is supplied as a callback, not a pointer; here it simply answers the
    // main frame.
    host.setActiveWorksheetFrame([&frame] { return &frame; });

    KOptionsHost::FrameState state;
    ASSERT_TRUE(host.mainFrame(state));
    // Expected values are read back from the window instead of repeating 20, 30, so this checks
    // only what the host passes on.
    EXPECT_EQ(state.position, frame.getPosPixel());
    EXPECT_EQ(state.size, frame.getSizePixel());
    EXPECT_FALSE(state.maximized);
    EXPECT_FALSE(state.minimized);
    // Starts as the opposite of the expected answer, which proves that the host wrote it.
    bool maximized = true;
    ASSERT_TRUE(host.activeWorksheetFrame(maximized));
    EXPECT_FALSE(maximized);

    bool visible = false;
    Point position;
    ASSERT_TRUE(host.paletteWindow(PALETTE_BASIC, visible, position));
    EXPECT_TRUE(visible);
    EXPECT_EQ(position, palette.getPosPixel());
    // The host is not told of the change, so it must ask the window on each call. A hidden palette
    // still counts as present: the call returns true and only `visible` changes.
    palette.hide();
    ASSERT_TRUE(host.paletteWindow(PALETTE_BASIC, visible, position));
    EXPECT_FALSE(visible);
}

TEST(KAppOptionsHost, PrinterIsMadeForANameOrTheDefault) {
    KAppOptionsHost host;
    String name;
    EXPECT_FALSE(host.currentPrinter(name));
    EXPECT_GE(host.printerCount(), 1);   // the PDF printer at least
    // The PDF printer is expected last in the list, hence count - 1.
    EXPECT_EQ(host.printerName(host.printerCount() - 1), String(Printer::kPdfName));

    // An empty name selects the default, the same printer that a default-constructed Printer
    // names.
    host.makePrinter(String());
    ASSERT_TRUE(host.currentPrinter(name));
    EXPECT_EQ(name, Printer().getName());
    host.makePrinter(String(Printer::kPdfName));
    ASSERT_TRUE(host.currentPrinter(name));
    EXPECT_EQ(name, String(Printer::kPdfName));
    // A fatal check, since the next line dereferences the pointer.
    ASSERT_NE(host.printer(), nullptr);
    EXPECT_TRUE(host.printer()->isPdf());
}

TEST(KAppOptionsHost, FourPathsOfItsOwn) {
    KAppOptionsHost host;
    // All kinds are written before any is read. If kinds 0 and 1 shared storage, reading 0 would
    // give "/p/1".
    for (int kind = 0; kind < APP_PATH_COUNT; ++kind)
        host.applicationPath(kind) = FilePath(String("/p/" + std::to_string(kind)));
    for (int kind = 0; kind < APP_PATH_COUNT; ++kind)
        EXPECT_EQ(host.applicationPath(kind).getFull(), String("/p/" + std::to_string(kind)));
    // An unknown kind answers an empty path that holds nothing between calls.
    host.applicationPath(9) = FilePath(String("/x"));
    EXPECT_TRUE(host.applicationPath(-1).isCurrentDir());
}

TEST(KAppOptionsHost, ScreenSizeIsTheGuiLayers) {
    gui::test::activate();
    gui::test::fixScreenSize(Size(1024, 768));
    KAppOptionsHost host;
    // A non-fatal check, so the screen size is still released and the GUI layer deactivated after
    // a mismatch.
    EXPECT_EQ(host.screenSize(), Size(1024, 768));
    gui::test::unfixScreenSize();
    gui::test::deactivate();
}

}  // namespace

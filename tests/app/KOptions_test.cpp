// The options object's ini file: values and their defaults, the main window's fit to the
// screen, colours, write-back, recent files, palette places and the printer.
#include "options/KOptions.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "options_fixture.h"
#include "platform/gui/Printer.h"
#include "platform/gui/Window.h"
#include "platform/gui/base/Config.h"
#include "tests/options/options_settings.h"
#include "tovu/ifvars.h"

namespace {

using KOptionsTest = OptionsFixture;

// No ini file is written before the options are made, so the values below come from the built-in
// defaults. In the window fields -1 stands for "not set", since 0 is a real coordinate. The two
// background colours start differently: the help background has a fixed colour, while the plot
// background starts with its default flag on.
TEST_F(KOptionsTest, MissingFileGivesEveryDefault) {
    auto o = make();
    EXPECT_FALSE(o->testMode);
    EXPECT_EQ(o->debugLevel, 0);
    EXPECT_EQ(o->windowX, -1);
    EXPECT_EQ(o->windowY, -1);
    EXPECT_EQ(o->windowWidth, -1);
    EXPECT_EQ(o->windowHeight, -1);
    EXPECT_TRUE(o->saveOptions);
    EXPECT_TRUE(o->showToolBar);
    EXPECT_TRUE(o->showContextBar);
    EXPECT_TRUE(o->showStatusBar);
    EXPECT_FALSE(o->mainWinMaximized);
    EXPECT_FALSE(o->mdiWinMaximized);
    EXPECT_FALSE(o->balloonHelp);
    EXPECT_TRUE(o->translateTypefaces);
    EXPECT_EQ(o->twoMathFontsSize, 18);
    EXPECT_EQ(o->plotPrinterDpi, 200);
    EXPECT_EQ(o->helpBackground, Color::fromRGB8(255, 255, 224));
    EXPECT_FALSE(o->helpBackgroundDefault);
    EXPECT_TRUE(o->plotBackgroundDefault);
    EXPECT_STREQ(o->libraryPath.text(), "");
    EXPECT_EQ(o->stackLimit, 512);
    EXPECT_EQ(o->undoBufferLength, 15);
    EXPECT_EQ(o->lastRevisionStartup, -1);
    EXPECT_FALSE(o->typesetInput);
    EXPECT_TRUE(o->showPrompts);
    EXPECT_FALSE(o->showInvisible);
    EXPECT_EQ(o->prettyPrint, 3);
    EXPECT_EQ(o->showAssumed, 1);
    EXPECT_STREQ(o->plotDevice.text(), "inline");
    for (int kind = 0; kind < APP_PATH_COUNT; ++kind) EXPECT_TRUE(host.applicationPath(kind).isCurrentDir()) << kind;
    EXPECT_FALSE(o->showObjects);
    EXPECT_FALSE(o->helpSameWindow);
    EXPECT_TRUE(o->helpAutoSearch);
    EXPECT_TRUE(o->helpShowGoodness);
    EXPECT_EQ(o->browserPercent, 30);
    // The percent is held a second time as a fraction, 30 / 100, and compared as a float because
    // 0.3 has no exact binary form. The write-back test further down changes this fraction, not
    // the percent.
    EXPECT_FLOAT_EQ(o->helpBrowserFraction, 0.3f);
    EXPECT_TRUE(o->htmlFrames);
    EXPECT_FALSE(o->htmlLiveHelp);
    EXPECT_STREQ(o->htmlLiveHelpPrefix.text(), "");
    EXPECT_STREQ(o->htmlLiveHelpSuffix.text(), "");
    // The enabled flag alone is checked here. The places are not zero or -1 without a file: they
    // are worked out from the screen and the palette sizes, which the palette tests below cover.
    for (const PalettePlacement& p : o->palettes) EXPECT_FALSE(p.enabled);
    EXPECT_EQ(o->showSplash, 1);
    EXPECT_EQ(o->kernelSharing, 0);
    EXPECT_EQ(o->linkKind, 2);
    EXPECT_EQ(o->kernelUiMode, 0);
    Point position;
    Size size;
    // With position and size both unset, the two getters return false, and a caller must then
    // leave the output arguments unused.
    EXPECT_FALSE(o->windowPosition(position));
    EXPECT_FALSE(o->windowSize(size));
    EXPECT_EQ(host.recentFileCount(), 0);   // the recent files wait for readRecentFiles
}

// One key's stored value and the field it gives.
struct ValueRow {
    const char* name;
    const char* value;   // nullptr: the key is absent
    // In the boolean table 1 and 0 are the parsed value and -1 means "the key's own default". The
    // integer table holds the plain number, so -1 has no such meaning there.
    int expected;
};

// Each value goes to two keys with opposite defaults, which tells "read as false" from "default
// taken". With "yes" both fields are false, although ToolBar defaults to true, so an unknown word
// counts as false. With an empty value ToolBar is true and Balloon Help false, so both took their
// defaults. Letter case is ignored, as "ON" and "True" show.
TEST_F(KOptionsTest, BooleansReadTrueOnlyForTrueOnAndOne) {
    // "ToolBar" defaults to true, "Balloon Help" to false: the empty value shows the default.
    const ValueRow rows[] = {
        {"on", "on", 1},     {"ON", "ON", 1},     {"True", "True", 1}, {"1", "1", 1},
        {"yes", "yes", 0},   {"0", "0", 0},       {"false", "false", 0}, {"blank", "", -1},
        {"absent", nullptr, -1},
    };
    for (const ValueRow& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text = "[Options]\n";
        // For the absent row the section header stands alone, so the section exists but neither
        // key does.
        if (r.value) text += std::string("ToolBar=") + r.value + "\nBalloon Help=" + r.value + "\n";
        writeIni(text);
        auto o = make();
        EXPECT_EQ(o->showToolBar, r.expected == -1 ? true : r.expected == 1);
        EXPECT_EQ(o->balloonHelp, r.expected == -1 ? false : r.expected == 1);
    }
}

// UndoBufferLength is the probe, and its default of 15 shows when a value was rejected. A number
// is taken whole or not at all: "12a" does not become 12, and 2147483648 is neither clamped to the
// largest int nor wrapped to the smallest. Both ends of the 32-bit range are still accepted. A
// leading plus sign is refused, a minus sign is not.
TEST_F(KOptionsTest, IntegersThatAreNoDecimal32BitNumberTakeTheDefault) {
    const ValueRow rows[] = {
        {"plain", "25", 25},
        {"negative", "-3", -3},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", INT32_MIN},
        {"beyond 32 bits", "99999999999", 15},
        {"one past the largest", "2147483648", 15},
        {"one below the smallest", "-2147483649", 15},
        {"trailing letters", "12a", 15},
        {"plus sign", "+4", 15},
        {"blank", "", 15},
        {"absent", nullptr, 15},
    };
    for (const ValueRow& r : rows) {
        SCOPED_TRACE(r.name);
        // An absent value gives an empty file here, without even the section, and still ends in
        // the default.
        writeIni(r.value ? std::string("[Options]\nUndoBufferLength=") + r.value + "\n" : std::string());
        auto o = make();
        EXPECT_EQ(o->undoBufferLength, r.expected);
    }
}

// The expected numbers assume a screen of 1024 by 768. A size below 200 grows to 200 and one
// beyond the screen shrinks to it, then the window moves back until it ends on the screen: 900 +
// 400 passes 1024, so x becomes 1024 - 400 = 624, and 700 + 300 passes 768, so y becomes 468.
TEST_F(KOptionsTest, WindowIsFittedToTheScreen) {
    struct Row {
        const char* name;
        const char* value;
        // A number that is missing or does not fit 32 bits leaves -1 in its own field and does not
        // disturb the others. Sizes are fitted as a pair, so a width of 50 without a height is not
        // raised to 200. Without a width the right-hand limit for x works out as 1024 - (-1) =
        // 1025, which is what a stored 5000 is moved to.
        int x, y, width, height;
    } rows[] = {
        {"small window grows to 200", "10 10 50 50", 10, 10, 200, 200},
        {"moved left to end on the screen", "900 0 400 300", 624, 0, 400, 300},
        {"moved up", "0 700 300 300", 0, 468, 300, 300},
        {"larger than the screen", "5 5 5000 5000", 0, 0, 1024, 768},
        {"number beyond 32 bits", "99999999999 10 300 300", -1, 10, 300, 300},
        {"two numbers only", "10 20", 10, 20, -1, -1},
        {"no numbers", "abc", -1, -1, -1, -1},
        {"height missing: sizes kept", "10 20 50", 10, 20, 50, -1},
        {"far right without a width", "5000 10", 1025, 10, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeIni(std::string("[Options]\nWindow=") + r.value + "\n");
        auto o = make();
        EXPECT_EQ(o->windowX, r.x);
        EXPECT_EQ(o->windowY, r.y);
        EXPECT_EQ(o->windowWidth, r.width);
        EXPECT_EQ(o->windowHeight, r.height);
    }
}

// One coordinate of -1 is enough to make the whole position unset, even though x is a usable 10.
// The size is judged separately and stays available.
TEST_F(KOptionsTest, WindowPositionAndSizeNeedBothValues) {
    writeIni("[Options]\nWindow=10 -1 300 300\n");
    auto o = make();
    Point position;
    Size size;
    EXPECT_FALSE(o->windowPosition(position));
    ASSERT_TRUE(o->windowSize(size));
    EXPECT_EQ(size, Size(300, 300));
}

// Components are read one by one: a missing or unreadable one counts as 255, and one outside the
// range is clamped, so "300 -5 1000" gives 255, 0, 255. A number beyond 32 bits is clamped too,
// unlike in the Window key, where it gives -1. The word "default" in either case sets the flag
// instead of a colour.
TEST_F(KOptionsTest, ColoursAreThreeClampedComponentsOrDefault) {
    struct Row {
        const char* name;
        const char* value;
        bool isDefault;
        int r, g, b;
    } rows[] = {
        {"three components", "1 2 3", false, 1, 2, 3},
        {"one component, the others 255", "200", false, 200, 255, 255},
        {"outside 0..255 clamped", "300 -5 1000", false, 255, 0, 255},
        {"beyond 32 bits clamped", "99999999999 -99999999999 12", false, 255, 0, 12},
        {"no number", "blue", false, 255, 255, 255},
        {"default", "default", true, 0, 0, 0},
        {"DEFAULT", "DEFAULT", true, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeIni(std::string("[Options]\nHelpBGColor=") + r.value + "\nPlotBGColor=" + r.value + "\n");
        auto o = make();
        EXPECT_EQ(o->helpBackgroundDefault, r.isDefault);
        EXPECT_EQ(o->plotBackgroundDefault, r.isDefault);
        // In the two default rows the zeros are fillers. The flag is what counts there, so the
        // colour is not compared.
        if (!r.isDefault) {
            EXPECT_EQ(o->helpBackground, Color::fromRGB8(uint8_t(r.r), uint8_t(r.g), uint8_t(r.b)));
            EXPECT_EQ(o->plotBackground, o->helpBackground);
        }
    }
}

// The value -1 is also the "not set" mark of some fields, so this pins that a stored minus sign
// survives reading. For palettes -40 is a valid place, left of the screen's origin, and must not
// be taken as missing.
TEST_F(KOptionsTest, NegativeStoredNumbersReadBackAsWritten) {
    writeIni("[Options]\nLast Revision Startup=-1\n[Palettes]\nGreek X=-40\nGreek Y=10\nBasic X=1\nBasic Y=2\n"
             "Matrix X=3\nMatrix Y=-4\n");
    auto o = make();
    EXPECT_EQ(o->lastRevisionStartup, -1);
    EXPECT_EQ(o->palettes[PALETTE_GREEK], (PalettePlacement{false, -40, 10}));
    EXPECT_EQ(o->palettes[PALETTE_MATRIX], (PalettePlacement{false, 3, -4}));
}

// Making the options copies the session settings into the global interfaceOptions, and a
// KInterfaceVars made afterwards starts from them. The order matters: vars is created after make()
// so that it sees the values from the file.
TEST_F(KOptionsTest, SessionSettingsSeedTheInterfaceOptions) {
    writeIni("[Worksheets]\nPrettyPrint=0\nShowAssumed=2\nPlotDevice=window\n");
    auto o = make();
    EXPECT_EQ(interfaceOptions.prettyPrint, 0);
    EXPECT_EQ(interfaceOptions.showAssumed, 2);
    EXPECT_EQ(interfaceOptions.plotDevice, "window");
    KInterfaceVars vars;
    EXPECT_EQ(vars.settings()->prettyprint, 0);
    EXPECT_STREQ(vars.settings()->plotdevice, "window");
    // The global outlives this test, so it is put back to its defaults for the tests that follow.
    // The checks above are EXPECTs, which do not return early, so a failed one still reaches this
    // line.
    interfaceOptions = InterfaceOptions();
}

// ---- write-back -----------------------------------------------------------------------------

TEST_F(KOptionsTest, WriteBackWritesEveryKeyInOrder) {
    // The file is read and then removed before the write. The write therefore has to supply every
    // key from memory, and the order found is the writer's own and not the order of the old file.
    writeIni(fixture("complete.ini"));
    auto o = make();
    removeIni();
    ASSERT_TRUE(o->options_write());
    // MemoryLimit, the FileMRU keys and the Printer section are absent from this list. MemoryLimit
    // is written once it has a value, and the other two have their own calls, writeRecentFiles and
    // writePrinter.
    const std::vector<std::string> expected = {
        "Options/Window", "Options/MainWin Maximized", "Options/MDIWin Maximized", "Options/ToolBar",
        "Options/ContextBar", "Options/StatusBar", "Options/Save Options", "Options/Balloon Help",
        "Options/Translate Typefaces", "Options/Use Two Math Fonts Size", "Options/Plot Printer DPI",
        "Options/KelvoLib", "Options/StackLimit", "Options/HelpBGColor", "Options/PlotBGColor",
        "Options/UndoBufferLength", "Options/Last Revision Startup",
        "Worksheets/Typeset Input", "Worksheets/Prompts", "Worksheets/Show Invisible", "Worksheets/PrettyPrint",
        "Worksheets/ShowAssumed", "Worksheets/PlotDevice",
        "Files/Open", "Files/SaveAs", "Files/HyperLink", "Files/Template",
        "OLE2/Show Objects",
        "Help/Same Window", "Help/AutoSearch", "Help/Show Goodness", "Help/Browser Percent",
        "Exports/HTML Frames", "Exports/HTML Live Help", "Exports/HTML Live Help Prefix",
        "Exports/HTML Live Help Suffix",
        "Palettes/Greek Enabled", "Palettes/Greek X", "Palettes/Greek Y", "Palettes/Basic Enabled",
        "Palettes/Basic X", "Palettes/Basic Y", "Palettes/Matrix Enabled", "Palettes/Matrix X",
        "Palettes/Matrix Y",
    };
    std::string text = readIni();
    EXPECT_EQ(iniEntries(text), expected) << text;   // no Debug key among them
    EXPECT_EQ(iniValue(text, "Options", "KelvoLib"), "/opt/kelvo lib/library");
    // No main frame is set on the host, so the window numbers are the ones read from the file,
    // passed through unchanged.
    EXPECT_EQ(iniValue(text, "Options", "Window"), "40 30 700 500");
    EXPECT_EQ(iniValue(text, "Options", "HelpBGColor"), "10 20 30");
    EXPECT_EQ(iniValue(text, "Files", "Template"), "/home/user/template.kws");
    EXPECT_EQ(iniValue(text, "Help", "Browser Percent"), "45");
}

// The host is asked for the paths half-way through the write-back: the file must not hold any
// of the new values yet, since all of them replace it at once at the end.
TEST_F(KOptionsTest, WriteBackReplacesTheFileOnceWithEveryKey) {
    struct PeekingHost : KAppOptionsHost {
        // Fetching a path is the hook into the middle of the write. The override stores the file's
        // text as it is at that moment, then hands back the real path so that the write goes on
        // normally.
        FilePath& applicationPath(int kind) override {
            if (read) seen.push_back(read());
            return KAppOptionsHost::applicationPath(kind);
        }
        // Empty while the options are made, so path lookups during reading are not recorded. It is
        // set just before the write and cleared after it.
        std::function<std::string()> read;
        std::vector<std::string> seen;
    };
    const std::string original = "; kept comment\n[Options]\nToolBar=true\n[Unknown]\nKey=1\n";
    writeIni(original);
    PeekingHost peeking;
    auto o = make(peeking);
    o->showToolBar = false;
    peeking.read = [this] { return readIni(); };
    ASSERT_TRUE(o->options_write());
    peeking.read = nullptr;
    // Without this check the loop below would pass with nothing in it if the write stopped asking
    // for paths.
    ASSERT_FALSE(peeking.seen.empty());
    for (const std::string& text : peeking.seen) EXPECT_EQ(text, original);
    const std::string text = readIni();
    // Searching backwards from position 0 can match at the very start alone, so this is a "starts
    // with" test. The comment line and the section keep their places and the existing ToolBar key
    // is changed where it stands, not appended again.
    EXPECT_EQ(text.rfind("; kept comment\n[Options]\nToolBar=false\n", 0), 0u) << text;
    EXPECT_EQ(iniValue(text, "Unknown", "Key"), "1");
    // "Matrix Y" is the last key in the write order, so finding it shows that the write got to its
    // end.
    EXPECT_NE(iniValue(text, "Palettes", "Matrix Y"), "<none>");
}

TEST_F(KOptionsTest, WrittenFileReadsBackTheSameSettings) {
    writeIni(fixture("complete.ini"));
    auto first = make();
    ASSERT_TRUE(first->options_write());
    // The application paths live in the host, not in the options. A second host keeps the first
    // one's paths from making the comparison succeed without being read from the file.
    KAppOptionsHost secondHost;
    auto second = make(secondHost);
    EXPECT_EQ(optionsSettingsText(*second), optionsSettingsText(*first));
    EXPECT_TRUE(second->testMode);   // the Debug keys stay in the file as they were
}

// The kernel's memory limit is written back only once set: a file without it stays without it.
TEST_F(KOptionsTest, MemoryLimitIsWrittenBackOnlyWhenSet) {
    writeIni("[Options]\nStackLimit=512\n");
    auto o = make();
    EXPECT_EQ(o->memoryLimit, 0);
    ASSERT_TRUE(o->options_write());
    EXPECT_EQ(iniValue(readIni(), "Options", "MemoryLimit"), "<none>");
    o->memoryLimit = 3000;
    ASSERT_TRUE(o->options_write());
    EXPECT_EQ(iniValue(readIni(), "Options", "MemoryLimit"), "3000");
    KAppOptionsHost secondHost;
    auto second = make(secondHost);
    EXPECT_EQ(second->memoryLimit, 3000);
}

// A device name that is not to be stored leaves the key as it was, neither removed nor replaced:
// after "char" the file still says gdi, and the write still reports success. "window" is stored
// and replaces it.
TEST_F(KOptionsTest, OtherPlotDevicesAreNotWrittenBack) {
    writeIni("[Worksheets]\nPlotDevice=gdi\n");
    auto o = make();
    EXPECT_STREQ(o->plotDevice.text(), "gdi");
    o->plotDevice.assign("char");
    ASSERT_TRUE(o->options_write());
    EXPECT_EQ(iniValue(readIni(), "Worksheets", "PlotDevice"), "gdi");
    o->plotDevice.assign("window");
    ASSERT_TRUE(o->options_write());
    EXPECT_EQ(iniValue(readIni(), "Worksheets", "PlotDevice"), "window");
}

// With a main frame set, the frame's current state decides what is written, not the values read. A
// maximised or minimised frame has no normal place to keep, so the Window key is left out in both
// states.
TEST_F(KOptionsTest, WindowIsWrittenOnlyForANormalFrame) {
    WorkWindow frame(nullptr, WB_APP_FRAME);
    frame.setPosSizePixel(Point(30, 40), Size(640, 480));
    frame.show();
    host.setMainFrame(&frame);
    auto o = make();

    ASSERT_TRUE(o->options_write());
    std::string text = readIni();
    // The expected numbers are asked from the frame and not taken from the setPosSizePixel call,
    // since a window manager may put the window somewhere else than requested.
    Point p = frame.getPosPixel();
    Size s = frame.getSizePixel();
    EXPECT_EQ(iniValue(text, "Options", "Window"),
              std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(s.width) + " " +
                  std::to_string(s.height));
    EXPECT_EQ(iniValue(text, "Options", "MainWin Maximized"), "false");

    frame.maximize();
    ASSERT_TRUE(frame.isMaximized());
    // A skipped key is left untouched in an existing file, so the Window line of the previous
    // write would still be there. Removing the file first makes its absence meaningful.
    removeIni();
    ASSERT_TRUE(o->options_write());
    text = readIni();
    EXPECT_EQ(iniValue(text, "Options", "Window"), "<none>");
    EXPECT_EQ(iniValue(text, "Options", "MainWin Maximized"), "true");

    frame.restore();
    frame.minimize();
    ASSERT_TRUE(frame.isMinimized());
    removeIni();
    ASSERT_TRUE(o->options_write());
    EXPECT_EQ(iniValue(readIni(), "Options", "Window"), "<none>");
    // The frame is a local variable and the host outlives it, so the host has to let go of the
    // pointer before the test returns.
    host.setMainFrame(nullptr);
}

TEST_F(KOptionsTest, ActiveWorksheetFrameGivesMdiMaximized) {
    auto o = make();
    WorkWindow frame(nullptr, 0);
    frame.show();
    frame.maximize();
    // The host takes a function and not a pointer, so the active frame is looked up at the time of
    // the write. The lambda refers to the local frame and must be cleared before that frame goes
    // away.
    host.setActiveWorksheetFrame([&frame] { return &frame; });
    ASSERT_TRUE(o->options_write());
    // The write also updates the field in the options object, so memory and file agree afterwards.
    EXPECT_TRUE(o->mdiWinMaximized);
    EXPECT_EQ(iniValue(readIni(), "Options", "MDIWin Maximized"), "true");
    host.setActiveWorksheetFrame(nullptr);
}

TEST_F(KOptionsTest, WithoutAFrameTheValuesAreWrittenAsRead) {
    writeIni("[Options]\nMainWin Maximized=true\nWindow=40 30 700 500\n");
    auto o = make();
    removeIni();
    ASSERT_TRUE(o->options_write());
    std::string text = readIni();
    EXPECT_EQ(iniValue(text, "Options", "MainWin Maximized"), "true");
    EXPECT_EQ(iniValue(text, "Options", "Window"), "<none>");   // a maximised frame's place is not kept

    writeIni("");
    auto fresh = make();
    removeIni();
    ASSERT_TRUE(fresh->options_write());
    EXPECT_EQ(iniValue(readIni(), "Options", "Window"), "<none>");   // nothing stored, nothing written
}

// A path in its error state still gets its key, with an empty value, and does not stop the write:
// the Open path next to it is stored as usual.
TEST_F(KOptionsTest, TemplatePathInItsErrorStateIsWrittenEmpty) {
    auto o = make();
    host.applicationPath(APP_PATH_OPEN) = FilePath(String("/home/user/open"));
    host.applicationPath(APP_PATH_TEMPLATE) = FilePath(String("disk:a/b"), FilePath::STYLE_MAC);
    // Confirms the setup: this text does not parse as a path of that style. If it did, the test
    // would say nothing about the error state.
    ASSERT_TRUE(host.applicationPath(APP_PATH_TEMPLATE).hasError());
    ASSERT_TRUE(o->options_write());
    std::string text = readIni();
    EXPECT_EQ(iniValue(text, "Files", "Template"), "");
    EXPECT_EQ(iniValue(text, "Files", "Open"), "/home/user/open");
}

TEST_F(KOptionsTest, BrowserFractionIsWrittenAsRoundedPercent) {
    struct Row { float fraction; const char* written; } rows[] = {
        {0.3f, "30"}, {0.456f, "46"}, {0.0f, "0"}, {1.0f, "100"}, {-0.3f, "-30"},
    };
    auto o = make();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.written);
        o->helpBrowserFraction = r.fraction;
        ASSERT_TRUE(o->options_write());
        EXPECT_EQ(iniValue(readIni(), "Help", "Browser Percent"), r.written);
    }
}

// ---- recent files ---------------------------------------------------------------------------

TEST_F(KOptionsTest, RecentFilesAreReadFromFourDownToOne) {
    writeIni(fixture("complete.ini"));
    auto o = make();
    o->readRecentFiles();
    ASSERT_EQ(host.recentFileCount(), 4);
    EXPECT_EQ(host.recentFile(0), String("/home/user/one.kws"));
    EXPECT_EQ(host.recentFile(1), String("/home/user/two.kws"));
    EXPECT_EQ(host.recentFile(2), String("/home/user/three.kws"));
    EXPECT_EQ(host.recentFile(3), String("/home/user/four.kws"));
}

// Keys 1, 2 and 4 are absent at first, and absent entries take no slot: the stored file is alone
// in the list until a and b are put in front of it, which moves it to third place.
TEST_F(KOptionsTest, RecentFileListKeepsFourAndWritesAllKeys) {
    writeIni("[Files]\nFileMRU3=/stale.kws\n");
    auto o = make();
    o->readRecentFiles();
    host.addRecentFile(String("a"));
    host.addRecentFile(String("b"));
    ASSERT_TRUE(o->writeRecentFiles());
    std::string text = readIni();
    EXPECT_EQ(iniValue(text, "Files", "FileMRU1"), "b");
    EXPECT_EQ(iniValue(text, "Files", "FileMRU2"), "a");
    EXPECT_EQ(iniValue(text, "Files", "FileMRU3"), "/stale.kws");
    // The unused fourth slot is written as an empty value, so an entry left from a longer list
    // could not come back on the next read.
    EXPECT_EQ(iniValue(text, "Files", "FileMRU4"), "");

    // The list already holds three entries, so the first add fills it and the later ones push old
    // entries out. Newest first, the result is a, e, d, c.
    for (const char* name : {"c", "d", "e", "a"}) host.addRecentFile(String(name));
    ASSERT_EQ(host.recentFileCount(), 4);
    ASSERT_TRUE(o->writeRecentFiles());
    text = readIni();
    EXPECT_EQ(iniValue(text, "Files", "FileMRU1"), "a");   // an existing entry moves to the front
    EXPECT_EQ(iniValue(text, "Files", "FileMRU2"), "e");
    EXPECT_EQ(iniValue(text, "Files", "FileMRU3"), "d");
    EXPECT_EQ(iniValue(text, "Files", "FileMRU4"), "c");   // b and the stale one fell off
}

// At the program's end the options and the recent files reach the file in one replace of it
// (one rename into the folder), and nothing but the recent files when "Save Options" is off.
TEST_F(KOptionsTest, TheEndOfTheProgramReplacesTheFileOnce) {
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save);
        writeIni("[Options]\nStackLimit=77\n");
        auto o = make();
        o->saveOptions = save;
        o->stackLimit = 91;
        host.addRecentFile(String("/w/last.kws"));
        // The folder is watched and not the file, because a rename puts a new file in the old
        // one's place and shows up as a move into the folder.
        const std::string folder = iniPath().substr(0, iniPath().rfind('/'));
        // Non-blocking, so the read loop below ends when no events are left instead of waiting for
        // more. The watch starts after writeIni, which keeps the setup's own writing out of the
        // count.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO), 0);
        ASSERT_TRUE(o->writeAtExit());
        int renames = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
            for (char* at = events; at < events + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Counting this name alone leaves out anything else that is moved into the folder.
                // An event without a name has len 0, and its name must not be read.
                if (event->len > 0 && std::string(event->name) == "rezuru5.ini") ++renames;
                at += sizeof(inotify_event) + event->len;
            }
        ::close(watch);
        EXPECT_EQ(renames, 1);
        const std::string text = readIni();
        EXPECT_EQ(iniValue(text, "Files", "FileMRU1"), "/w/last.kws");
        // With saving off, the 91 set in memory does not reach the file and the 77 stays, while
        // the recent file above is written in both cases.
        EXPECT_EQ(iniValue(text, "Options", "StackLimit"), save ? "91" : "77");
    }
}

// ---- palette places -------------------------------------------------------------------------

// The program's host with palettes of chosen sizes that counts how often they are measured.
class MeasuringHost : public KAppOptionsHost {
public:
    // Returning true says that the sizes have been filled in. The counter goes up once per call
    // for all the palettes together, so a count of 1 means a single measuring round.
    bool measurePalettes(Size sizes[PALETTE_COUNT]) override {
        ++measured;
        for (int i = 0; i < PALETTE_COUNT; ++i) sizes[i] = paletteSizes[i];
        return true;
    }
    Size paletteSizes[PALETTE_COUNT] = {Size(250, 101), Size(150, 81), Size(90, 71)};
    int measured = 0;
};

// For the stored window the right edge is 900 and the middle 350. Greek is 250 wide, so x is 650,
// with its top at 350. Basic shares that x and sits 81 higher, at 269. Matrix is 90 wide and 71
// high, giving 810 and 279. With x at -5 the edge is counted from 0: 0 + 800 - 250 = 550.
TEST_F(KOptionsTest, MissingPalettePlacesFollowTheMainWindow) {
    struct Row {
        const char* name;
        const char* ini;
        PalettePlacement greek, basic, matrix;
    } rows[] = {
        // x + width = 900, y + height / 2 = 50 + 300 (601 / 2 truncated).
        {"stored window", "[Options]\nWindow=100 50 800 601\n",
         {false, 650, 350}, {false, 650, 269}, {false, 810, 279}},
        // The whole screen: 1024 wide, middle 384.
        {"maximised", "[Options]\nWindow=100 50 800 601\nMainWin Maximized=true\n",
         {false, 774, 384}, {false, 774, 303}, {false, 934, 313}},
        {"no window", "", {false, 774, 384}, {false, 774, 303}, {false, 934, 313}},
        // A negative coordinate takes the screen's origin for that coordinate only.
        {"negative x", "[Options]\nWindow=-5 40 800 600\n",
         {false, 550, 340}, {false, 550, 259}, {false, 710, 269}},
        // Stored keys still win; the others take the computed places.
        {"one key stored", "[Options]\nWindow=100 50 800 601\n[Palettes]\nBasic Enabled=on\nBasic Y=7\n",
         {false, 650, 350}, {true, 650, 7}, {false, 810, 279}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeIni(r.ini);
        MeasuringHost measuring;
        auto o = make(measuring);
        // A single missing coordinate is enough to need the sizes, and they are asked for once,
        // however many places are missing.
        EXPECT_EQ(measuring.measured, 1);
        EXPECT_EQ(o->palettes[PALETTE_GREEK], r.greek);
        EXPECT_EQ(o->palettes[PALETTE_BASIC], r.basic);
        EXPECT_EQ(o->palettes[PALETTE_MATRIX], r.matrix);
    }
}

// The worked-out places of the three palettes, counted with their frames (what the window
// manager adds: title bar and borders), leave no palette covering another: Greek's top at the
// main window's middle and its right edge at the window's, Basic on top of Greek sharing its
// left edge, Matrix at the right edge beside Basic, or on top of Basic where the two are wider
// together than Greek.
TEST_F(KOptionsTest, WorkedOutPalettePlacesLeaveNoPaletteCoveringAnother) {
    struct Row {
        const char* name;
        Size sizes[PALETTE_COUNT];
        Size frame;
        // True when Basic and Matrix, frames included, are together wider than Greek. In the last
        // row the frames decide it: 150 + 94 = 244 would fit into 250, but 160 + 104 = 264 does
        // not fit into 260.
        bool matrixOnTop;
    } rows[] = {
        {"no frame", {Size(250, 101), Size(150, 81), Size(90, 71)}, Size(0, 0), false},
        {"Basic and Matrix wider than Greek", {Size(250, 101), Size(170, 81), Size(100, 71)}, Size(0, 0), true},
        {"frames with title bars", {Size(250, 101), Size(150, 81), Size(90, 71)}, Size(8, 30), false},
        {"frames, and wider than Greek", {Size(250, 101), Size(150, 81), Size(94, 71)}, Size(10, 27), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeIni("[Options]\nWindow=100 50 800 601\n");   // right edge 900, middle 350
        MeasuringHost measuring;
        for (int i = 0; i < PALETTE_COUNT; ++i) measuring.paletteSizes[i] = r.sizes[i];
        auto o = make(measuring);
        // Making the options has already placed the palettes without frames. This second call
        // moves them with the frame size counted, and returns true because there were worked-out
        // places to move.
        EXPECT_TRUE(o->placeComputedPalettes(r.frame));
        struct Box {
            long left, top, right, bottom;
        } boxes[PALETTE_COUNT];
        for (int i = 0; i < PALETTE_COUNT; ++i) {
            const PalettePlacement& p = o->palettes[i];
            // The stored place is the outer corner, so the frame's width and height are added to
            // the right and bottom edges alone.
            boxes[i] = Box{p.x, p.y, long(p.x) + r.sizes[i].width + r.frame.width,
                           long(p.y) + r.sizes[i].height + r.frame.height};
        }
        for (int i = 0; i < PALETTE_COUNT; ++i)
            for (int j = i + 1; j < PALETTE_COUNT; ++j) {
                // Two boxes are apart if one ends before the other begins in at least one
                // direction. Touching edges count as apart, which is needed because Basic's bottom
                // lies exactly on Greek's top.
                const bool apart = boxes[i].right <= boxes[j].left || boxes[j].right <= boxes[i].left ||
                                   boxes[i].bottom <= boxes[j].top || boxes[j].bottom <= boxes[i].top;
                EXPECT_TRUE(apart) << kPaletteIniNames[i] << " and " << kPaletteIniNames[j] << " overlap";
            }
        const Box& greek = boxes[PALETTE_GREEK];
        const Box& basic = boxes[PALETTE_BASIC];
        const Box& matrix = boxes[PALETTE_MATRIX];
        EXPECT_EQ(greek.right, 900);
        EXPECT_EQ(greek.top, 350);
        EXPECT_EQ(basic.left, greek.left);
        EXPECT_EQ(basic.bottom, greek.top);
        EXPECT_EQ(matrix.right, 900);
        EXPECT_EQ(matrix.bottom, r.matrixOnTop ? basic.top : greek.top);
    }
}

// Placing again with the frames counted moves only the worked-out coordinates; with every
// place stored there is nothing to place.
TEST_F(KOptionsTest, PlacingWithFramesKeepsStoredPlaces) {
    writeIni("[Options]\nWindow=100 50 800 601\n[Palettes]\nBasic Y=7\nMatrix X=3\nMatrix Y=4\n");
    MeasuringHost measuring;
    auto o = make(measuring);
    EXPECT_TRUE(o->placeComputedPalettes(Size(8, 30)));
    // 258 is Greek's width of 250 plus 8 of frame, so its x becomes 642. Basic's missing x follows
    // the same edge while its stored y of 7 stays. Stored or worked out is remembered per
    // coordinate, not per palette.
    EXPECT_EQ(o->palettes[PALETTE_GREEK], (PalettePlacement{false, 900 - 258, 350}));
    EXPECT_EQ(o->palettes[PALETTE_BASIC], (PalettePlacement{false, 900 - 258, 7}));
    EXPECT_EQ(o->palettes[PALETTE_MATRIX], (PalettePlacement{false, 3, 4}));
    writeIni(fixture("complete.ini"));
    auto stored = make(measuring);
    EXPECT_FALSE(stored->placeComputedPalettes(Size(8, 30)));
    EXPECT_EQ(stored->palettes[PALETTE_GREEK], (PalettePlacement{true, -40, 120}));
}

TEST_F(KOptionsTest, StoredPalettePlacesNeedNoMeasuring) {
    writeIni(fixture("complete.ini"));
    MeasuringHost measuring;
    auto o = make(measuring);
    // When every coordinate is in the file, the host is not asked for the palette sizes at all.
    EXPECT_EQ(measuring.measured, 0);
    EXPECT_EQ(o->palettes[PALETTE_GREEK], (PalettePlacement{true, -40, 120}));
    EXPECT_EQ(o->palettes[PALETTE_BASIC], (PalettePlacement{true, 300, 140}));
    EXPECT_EQ(o->palettes[PALETTE_MATRIX], (PalettePlacement{false, 310, 150}));
}

TEST_F(KOptionsTest, PaletteWindowsGiveTheirPlacesOnWrite) {
    writeIni(fixture("complete.ini"));
    auto o = make();
    WorkWindow frame(nullptr, WB_APP_FRAME);
    frame.show();
    FloatingWindow greek(&frame), matrix(&frame);
    greek.setPosPixel(Point(11, 12));
    greek.show();
    // The hidden window is put at a place unlike the stored one, so that a write taking its
    // position by mistake would show 500 instead of 310 and 150.
    matrix.setPosPixel(Point(500, 500));
    matrix.hide();
    host.setPaletteWindow(PALETTE_GREEK, &greek);
    host.setPaletteWindow(PALETTE_MATRIX, &matrix);
    ASSERT_TRUE(o->options_write());
    // Asked from the window after the write, as the window manager may have moved it from the
    // requested 11, 12.
    Point p = greek.getPosPixel();
    EXPECT_EQ(o->palettes[PALETTE_GREEK], (PalettePlacement{true, p.x, p.y}));
    EXPECT_EQ(o->palettes[PALETTE_BASIC], (PalettePlacement{true, 300, 140}));   // no window: as read
    EXPECT_EQ(o->palettes[PALETTE_MATRIX], (PalettePlacement{false, 310, 150}));  // hidden: place kept
    std::string text = readIni();
    EXPECT_EQ(iniValue(text, "Palettes", "Matrix Enabled"), "false");
    EXPECT_EQ(iniValue(text, "Palettes", "Greek X"), std::to_string(p.x));
    // Both palette windows are local variables, so the host must forget them before they are
    // destroyed.
    host.setPaletteWindow(PALETTE_GREEK, nullptr);
    host.setPaletteWindow(PALETTE_MATRIX, nullptr);
}

// ---- printer --------------------------------------------------------------------------------

// The program's host that records the names it is asked to make printers for.
class PrinterRecordingHost : public KAppOptionsHost {
public:
    // Notes the name and then lets the base class make the printer, so the test can check both the
    // request and the printer that results.
    void makePrinter(const String& name) override {
        asked.push_back(name.str());
        KAppOptionsHost::makePrinter(name);
    }
    std::vector<std::string> asked;
};

// A name that is missing, empty or unknown reaches makePrinter as an empty string, which gives the
// default printer. A known name is passed on unchanged.
TEST_F(KOptionsTest, PrinterNameThatNoPrinterHasGivesTheDefaultPrinter) {
    const std::string defaultName = Printer().getName().str();
    struct Row { const char* name; const char* ini; const char* asked; } rows[] = {
        {"no key", "", ""},
        {"empty name", "[Printer]\nName=\n", ""},
        {"unknown name", "[Printer]\nName=No Such Printer\n", ""},
        {"the PDF printer", "[Printer]\nName=PDF\n", "PDF"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeIni(r.ini);
        PrinterRecordingHost recording;
        auto o = make(recording);
        o->readPrinter();
        // Comparing the whole list also pins the number of calls: makePrinter is asked exactly
        // once, with no first try of the unknown name.
        ASSERT_EQ(recording.asked, std::vector<std::string>{r.asked});
        ASSERT_NE(recording.printer(), nullptr);
        if (*r.asked == '\0') {
            EXPECT_EQ(recording.printer()->getName().str(), defaultName);
        }
    }
}

TEST_F(KOptionsTest, WithoutInstalledPrintersThePdfPrinterIsReadAndWritten) {
    // The PDF printer is counted too, so a count of 1 means that no other printer is installed. On
    // other machines the default could be a different printer and the names below would not hold.
    if (Printer::getPrinterCount() != 1) GTEST_SKIP() << "this machine has printers installed";
    auto o = make();
    EXPECT_TRUE(o->writePrinter());   // no printer yet: nothing written
    EXPECT_EQ(iniValue(readIni(), "Printer", "Name"), "<none>");
    // The host has no printer until this call makes one. From here on writePrinter has a name to
    // store.
    o->readPrinter();
    ASSERT_NE(host.printer(), nullptr);
    EXPECT_EQ(host.printer()->getName(), String(Printer::kPdfName));
    ASSERT_TRUE(o->writePrinter());
    EXPECT_EQ(iniValue(readIni(), "Printer", "Name"), "PDF");
}

}  // namespace

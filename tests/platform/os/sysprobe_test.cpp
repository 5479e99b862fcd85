// Tests of the operating-system probes.
#include "platform/os/sysprobe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The probes for the older system variants answer false and the resource figure is a flat 100, so
// the low-resources check is false as well. A null device object passes through both calls:
// creating from null gives null, and deleting null must simply return.
TEST(SysProbeTest, VariantsAndResources)
{
    EXPECT_FALSE(sys_is_win32s());
    EXPECT_FALSE(sys_is_windows95());
    EXPECT_EQ(sys_free_system_resources(), 100);
    EXPECT_FALSE(sys_resources_low());
    EXPECT_EQ(sys_device_object_new(nullptr), nullptr);
    sys_device_object_delete(nullptr);
}

TEST(SysProbeTest, JapaneseFromLocaleAndOverride)
{
    struct Case {
        const char* lcAll;
        const char* lang;
        bool japanese;
    };
    // LC_ALL outranks LANG: "C" over "ja_JP.UTF-8" is not Japanese, and "ja_JP.UTF-8" over "en_US"
    // is. The "jam" row pins down that a leading "ja" is enough, with no check of what follows it.
    const Case cases[] = {
        {nullptr, "ja_JP.SJIS", true},
        {nullptr, "ja", true},
        {nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, false},
        {nullptr, "jam", true},
        {"C", "ja_JP.UTF-8", false},
        {"ja_JP.UTF-8", "en_US", true},
    };
    const char* savedLang = std::getenv("LANG");
    // The text is copied because setenv and unsetenv may invalidate the pointer from getenv;
    // afterwards savedLang is only tested for null, to tell an unset LANG from an empty one.
    const std::string keepLang = savedLang ? savedLang : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " / " + (c.lang ? c.lang : "-"));
        // LC_CTYPE ranks between LC_ALL and LANG in the POSIX locale order, so a value inherited
        // from the caller's environment could decide a row.
        unsetenv("LC_CTYPE");
        c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        // The previous pass ended with a forced answer; the reset drops it so that the next query
        // reads the environment just set.
        sys_reset_japanese();
        EXPECT_EQ(sys_is_japanese(), c.japanese);
        // Forcing the opposite of what the locale says proves that the override wins, whichever
        // way the row goes.
        sys_set_japanese(!c.japanese);
        EXPECT_EQ(sys_is_japanese(), !c.japanese);
    }
    unsetenv("LC_ALL");
    savedLang ? setenv("LANG", keepLang.c_str(), 1) : unsetenv("LANG");
    sys_reset_japanese();
}

// A face is Japanese when fontconfig has that very family (any of its names, case ignored) and
// its languages include Japanese; a family fontconfig would only substitute is not.
TEST(SysProbeTest, JapaneseFacesComeFromFontconfig)
{
    const struct {
        const char* face;
        bool japanese;
    } cases[] = {
        {"IPAGothic", true},          // fonts-ipafont-gothic
        {"ipagothic", true},
        {"Liberation Serif", false},  // installed, Latin only
        {"Kelvo No Such Face", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face ? c.face : "(null)");
        EXPECT_EQ(sys_font_charset_is_11(c.face), c.japanese);
    }
}

TEST(SysProbeTest, TempFileNamesAreFreshFilesWithPrefix)
{
    // The process id keeps test processes running side by side out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("kvl_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const std::string name = sys_temp_file_name();
        ASSERT_FALSE(name.empty());
        const fs::path p(name);
        EXPECT_EQ(p.parent_path(), dir);
        EXPECT_EQ(p.filename().string().rfind("kvl", 0), 0u) << name;
        // The X's are the placeholder of a mkstemp-style template, so a name still holding them
        // was never filled in.
        EXPECT_NE(p.filename().string(), "kvlXXXXXX");
        EXPECT_TRUE(fs::is_regular_file(p));
        EXPECT_EQ(fs::file_size(p), 0u);
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        // The mask 077 covers the group and other permission bits: mode 0600 leaves 0, while 0644
        // would leave 044 and fail.
        EXPECT_EQ(st.st_mode & 077, 0u) << "readable by others";
        names.insert(name);
    }
    // The set drops duplicates, so five entries mean five distinct names. The files stay on disk
    // until the directory is removed at the end.
    EXPECT_EQ(names.size(), 5u);

    // An unusable directory gives an empty name, not a name of a file that does not exist.
    setenv("TMPDIR", (dir / "missing").c_str(), 1);
    EXPECT_STREQ(sys_temp_file_name(), "");
    unsetenv("TMPDIR");
    fs::remove_all(dir);
}

TEST(SysProbeTest, BreakKeyThroughHook)
{
    EXPECT_EQ(sys_break_key_state(), 0);
    EXPECT_EQ(sys_break_pressed(), 0);
    // The state call returns the hook's value unchanged, while the pressed call reduces it to 0 or
    // 1, so 0x8001 and 1 both count as pressed.
    sys_set_break_key_hook([] { return static_cast<int>(0x8001); });
    EXPECT_EQ(sys_break_key_state(), 0x8001);
    EXPECT_EQ(sys_break_pressed(), 1);
    sys_set_break_key_hook([] { return 1; });
    EXPECT_EQ(sys_break_pressed(), 1);
    // The hook is shared by the whole process; clearing it brings back the default of not pressed.
    sys_set_break_key_hook(nullptr);
    EXPECT_EQ(sys_break_pressed(), 0);
}

TEST(SysProbeTest, MeminfoParsing)
{
    struct Case {
        const char* name;
        const char* text;
        long long expected;
    };
    // The result is MemAvailable plus SwapFree in bytes, or -1 if either is absent or malformed:
    // (2000 + 48) * 1024 in the first row, with MemTotal ignored. The row with MemAvailableX needs
    // whole-name matching, since (1 + 1) * 1024 = 2048 leaves out its 5 kB, and its last line has
    // no newline.
    const Case cases[] = {
        {"both fields", "MemTotal: 100 kB\nMemAvailable:  2000 kB\nSwapFree: 48 kB\n",
         2048LL * 1024},
        {"no swap free line", "MemAvailable: 10 kB\n", -1},
        {"no available line", "SwapFree: 10 kB\n", -1},
        {"not a number", "MemAvailable: lots kB\nSwapFree: 0 kB\n", -1},
        {"negative", "MemAvailable: -5 kB\nSwapFree: 0 kB\n", -1},
        {"prefix of another name", "MemAvailableX: 5 kB\nMemAvailable: 1 kB\nSwapFree: 1 kB", 2048},
        {"empty", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sys_parse_meminfo(c.text), c.expected);
    }
    EXPECT_EQ(sys_parse_meminfo(nullptr), -1);
    EXPECT_GT(sys_free_memory_bytes(), 0);
}

TEST(SysProbeTest, DebugPrintOnlyWithFlag)
{
    ::testing::internal::CaptureStderr();
    sys_debug_flag = false;
    debug_print("hidden");
    sys_debug_flag = true;
    debug_print("shown");
    sys_debug_flag = false;
    // Only the middle call may print, and the newline after "shown" is added by debug_print.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "shown\n");
}

TEST(SysProbeTest, DeviceMetricsDefaultsAndHooks)
{
    int resolution = 0, points = 0;
    sys_device_resolution(nullptr, nullptr, &resolution, &points);
    EXPECT_EQ(resolution, 96);
    EXPECT_EQ(points, 72);
    EXPECT_EQ(sys_palette_size(nullptr, nullptr), 1L << 24);

    SysDeviceHooks hooks;
    hooks.resolution = [](void*, void*) { return 300; };
    hooks.paletteSize = [](void*, void*) { return 236L; };
    sys_set_device_hooks(hooks);
    sys_device_resolution(nullptr, nullptr, &resolution, &points);
    EXPECT_EQ(resolution, 300);
    EXPECT_EQ(sys_palette_size(nullptr, nullptr), 236);
    // Default-constructed hooks replace the test's own, so later callers in this process do not
    // see 300 and 236.
    sys_set_device_hooks(SysDeviceHooks{});
}

// The counters live at namespace scope so that the hook lambdas can change them without capturing
// anything.
int focusCalls = 0;
int installCalls = 0;

TEST(SysProbeTest, GuiHooks)
{
    // With no hook set, these two calls must do nothing and return.
    sys_focus_app_window();
    sys_install_message_hook();
    sys_set_focus_hook([] { ++focusCalls; });
    sys_set_message_hook_installer([] { ++installCalls; });
    sys_focus_app_window();
    sys_install_message_hook();
    EXPECT_EQ(focusCalls, 1);
    EXPECT_EQ(installCalls, 1);
    sys_set_focus_hook(nullptr);
    sys_set_message_hook_installer(nullptr);
    sys_init_hook();
    sys_exit_hook();
}

// The room below a local is the thread's stack below it: a few MB on the main thread (its
// limit), less deeper down by about what was used, and none for an address off the stack.
[[gnu::noinline]] long long roomOneFrameDown(long long* above)
{
    // The end of the array lies 4096 bytes above its start, so the two rooms must differ by
    // exactly that amount. Keeping the function out of line gives the array a frame below the
    // caller's.
    char here[4096] = {};
    *above = sys_stack_room_bytes(here + sizeof here);
    return sys_stack_room_bytes(here);
}

TEST(SysProbeTest, StackRoom)
{
    char local = 0;
    const long long room = sys_stack_room_bytes(&local);
    ASSERT_GT(room, 64 * 1024);
    long long above = 0;
    const long long below = roomOneFrameDown(&above);
    EXPECT_EQ(above - below, 4096);
    EXPECT_LT(below, room);
    // Static storage lies outside the thread's stack, which the probe must report as -1 rather
    // than as a distance.
    static char notOnTheStack;
    EXPECT_EQ(sys_stack_room_bytes(&notOnTheStack), -1);
}

}  // namespace

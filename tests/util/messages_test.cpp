// Tests of the message road, the out-of-memory report, warnings and byte-count formatting.
#include "util/messages.h"

#include "util/errjump.h"
#include "util/mem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Installs recording functions as message hooks and then calls the message functions, so each box
// that would open becomes an entry in a list. The fixture resets the hooks, the warnings and the
// out-of-memory flag around each test, because they are shared state. Without hooks, or when the
// GUI is not running, texts go to stderr, which two tests capture. The tests at the end need no
// fixture: they cover a cached free-memory figure, byte-count formatting and two string helpers.
struct Shown {
    std::string kind;
    std::string text;
    int style;
    void* parent;
};
std::vector<Shown> shown;
int beeps = 0;
// The reply questionBox gives; a test sets it before it asks.
int answer = 0;

void errorBox(void* parent, int style, const char* text)
{
    shown.push_back({"error", text, style, parent});
}
int questionBox(int style, const char* text)
{
    shown.push_back({"question", text, style, nullptr});
    return answer;
}
void infoBox(const char* text)
{
    shown.push_back({"info", text, 0, nullptr});
}
void beep()
{
    ++beeps;
}
bool running()
{
    return true;
}

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shown.clear();
        beeps = 0;
        answer = 0;
        MessageGuiHooks hooks;
        hooks.errorBox = errorBox;
        hooks.questionBox = questionBox;
        hooks.infoBox = infoBox;
        hooks.beep = beep;
        hooks.isRunning = running;
        messages_set_gui_hooks(hooks);
        // A warning shown by an earlier test would otherwise keep this test's first warning from
        // appearing.
        messages_reset_warnings();
        mem_set_out_of_memory(0);
    }
    void TearDown() override
    {
        messages_clear_gui_hooks();
        messages_reset_warnings();
        mem_set_out_of_memory(0);
    }
};

// The out-of-memory flag selects the text: when it is set, the word goes into the sentence about
// memory, otherwise into the general failure sentence. Either way there is one box and one beep,
// and both the flag and errorRaised end at 0.
TEST_F(MessagesTest, ReportOutOfMemoryTexts)
{
    struct Case {
        const char* name;
        const char* word;
        int outOfMemory;
        const char* expected;
    };
    const Case cases[] = {
        {"load takes no n", "load", 1,
         "You have run out of memory while performing a load.\nPlease save your work and exit."},
        {"lower-case vowel takes n", "calculation", 1,
         "You have run out of memory while performing a calculation.\n"
         "Please save your work and exit."},
        {"e", "edit", 1,
         "You have run out of memory while performing an edit.\nPlease save your work and exit."},
        {"upper-case vowel takes no n", "Insert Section", 1,
         "You have run out of memory while performing a Insert Section.\n"
         "Please save your work and exit."},
        {"without the flag", "calculation", 0, "Kelvo Error.  This calculation could not be completed."},
        {"without the flag, plot", "plot", 0, "Kelvo Error.  This plot could not be completed."},
        {"empty word", "", 1,
         "You have run out of memory while performing a .\nPlease save your work and exit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        beeps = 0;
        // Set to 1 beforehand, so that the zero found afterwards shows that the report cleared it.
        errorRaised = 1;
        mem_set_out_of_memory(c.outOfMemory);
        reportOutOfMemory(c.word);
        // The size is asserted first because the next checks read the first entry.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, "error");
        EXPECT_EQ(shown[0].text, c.expected);
        EXPECT_EQ(shown[0].style, MESSAGE_ERROR_STYLE);
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(errorRaised, 0);
        EXPECT_EQ(mem_out_of_memory(), 0);
    }
}

TEST_F(MessagesTest, OutOfMemoryAfterFailedAllocationReportsLoad)
{
    try {
        ErrorGuard guard;
        // With eight-byte words this asks for about half the address range, which cannot be had.
        // The failure itself sets the out-of-memory flag, so the report below picks the memory
        // text without help from the test.
        allocWordsOrRaise(SIZE_MAX / 16);
    } catch (const ErrorJump& jump) {
        ASSERT_EQ(jump.record, &outOfMemoryRecord);
        reportOutOfMemory("load");
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "You have run out of memory while performing a load.\nPlease save your work and exit.");
}

TEST_F(MessagesTest, WithoutGuiTextsGoToStderrUnchanged)
{
    messages_clear_gui_hooks();
    ::testing::internal::CaptureStderr();
    showMessage("first", nullptr);
    showError("second\n");
    showInfo("third");
    // Nobody can answer on stderr, so the result is 0.
    EXPECT_EQ(askQuestion("fourth?", 4224), 0);
    // The texts run together because no line end is added; the only one comes from "second\n"
    // itself.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "firstsecond\nthirdfourth?");
    EXPECT_TRUE(shown.empty());
}

TEST_F(MessagesTest, GuiNotRunningStillUsesStderr)
{
    MessageGuiHooks hooks;
    hooks.errorBox = errorBox;
    // A box function alone is not enough: it is used only while this hook returns true.
    hooks.isRunning = [] { return false; };
    messages_set_gui_hooks(hooks);
    ::testing::internal::CaptureStderr();
    showError("early");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "early");
    EXPECT_TRUE(shown.empty());
}

TEST_F(MessagesTest, BoxesGetParentStyleAndAnswer)
{
    // Only the address matters. It is handed through to the hook and compared, so any variable can
    // stand for a window.
    int window = 0;
    showMessage("to a window", &window);
    answer = 2;
    EXPECT_EQ(askQuestion("save?", 4224), 2);
    showInfo("note");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].parent, &window);
    EXPECT_EQ(shown[0].style, 528);
    EXPECT_EQ(shown[1].kind, "question");
    // The style of a question comes from the caller, while showMessage supplies its own.
    EXPECT_EQ(shown[1].style, 4224);
    EXPECT_EQ(shown[2].kind, "info");
    EXPECT_EQ(shown[2].text, "note");
}

TEST_F(MessagesTest, LowResourcesWarningOncePerRun)
{
    warnLowResources();
    warnLowResources();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "Warning:  Your system resources are running low.\n"
              "It is recommended that you save your work and exit");
}

TEST_F(MessagesTest, MemoryIsLowChecksWithTrialAllocation)
{
    // A request for nothing is never short of memory.
    EXPECT_FALSE(memoryIsLow(0));
    EXPECT_FALSE(memoryIsLow(4096));
    // More than any machine has: the free count is below it and the trial allocation fails.
    EXPECT_TRUE(memoryIsLow(SIZE_MAX / 4));
    // A free figure the caller read: enough answers at once, none or an unknown one leaves it
    // to the trial allocation.
    struct Row {
        const char* name;
        std::size_t size;
        // A value of -1 means unknown. In the first row the trial allocation would fail, so the
        // answer false can only come from the figure.
        long long freeBytes;
        bool low;
    } rows[] = {
        {"the figure says enough", SIZE_MAX / 4, LLONG_MAX, false},
        {"too little, the trial fails", SIZE_MAX / 4, 0, true},
        {"unknown, the trial fails", SIZE_MAX / 4, -1, true},
        {"too little, the trial succeeds", 4096, 0, false},
        {"unknown, the trial succeeds", 4096, -1, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(memoryIsLow(r.size, r.freeBytes), r.low) << r.name;
}

TEST_F(MessagesTest, LowVirtualMemoryWarningNotShownWithPlentyOfMemory)
{
    EXPECT_FALSE(warnLowVirtualMemory());
    // On a figure read before: a 2 MB trial allocation succeeds whatever the figure.
    for (long long freeBytes : {LLONG_MAX, 0LL, -1LL})
        EXPECT_FALSE(warnLowVirtualMemoryFor(freeBytes)) << freeBytes;
    // The warning functions must not only return false but also leave every box closed.
    EXPECT_TRUE(shown.empty());
}

// A reading serves the asks within its freshness; the first ask and an ask at or after the end
// of the freshness read again, and the new figure is the one answered.
TEST(FreeMemoryReadingTest, ReadsAgainOnlyOnceTheFigureIsStale)
{
    // Static variables can be used in the lambda without a capture. They keep their values when
    // the test is repeated in one process, so they are set again below.
    static int reads;
    static long long figure;
    reads = 0;
    figure = 1000;
    auto reader = [] {
        ++reads;
        return figure;
    };
    using Clock = FreeMemoryReading::Clock;
    using std::chrono::milliseconds;
    FreeMemoryReading reading(reader, milliseconds(100));
    // Each ask passes its own time counted from this point, so the test needs no waiting and does
    // not depend on the speed of the machine.
    const Clock::time_point t0 = Clock::now();
    struct Row {
        const char* name;
        milliseconds at;       // after t0
        long long newFigure;   // what the next read finds
        long long expected;
        int readsAfter;
    } rows[] = {
        {"the first ask reads", milliseconds(0), 1000, 1000, 1},
        {"within the freshness: the figure read", milliseconds(50), 7, 1000, 1},
        {"just before its end: still the figure read", milliseconds(99), 7, 1000, 1},
        {"at its end: read again", milliseconds(100), 7, 7, 2},
        {"fresh again from the new reading", milliseconds(150), -1, 7, 2},
        {"stale again: an unknown figure is answered", milliseconds(200), -1, -1, 3},
    };
    for (const Row& r : rows) {
        // The source changes before each ask, even when no read is due; an answer of 1000 while
        // the source says 7 shows that the kept figure was used. After the read at 100 ms the
        // freshness counts from there, so 150 ms is still served and 200 ms reads again.
        figure = r.newFigure;
        EXPECT_EQ(reading.bytes(t0 + r.at), r.expected) << r.name;
        EXPECT_EQ(reads, r.readsAfter) << r.name;
    }
}

// Numbers are kept to three digits as long as a larger unit is available: 1000 would need four, so
// it becomes 1000 / 1024 = 0.98K, and 1536000 / 1048576 gives 1.46M. Plain bytes have a space
// where the unit letter would be. G is the largest unit, so bigger values just get more digits, as
// in 1024G.
TEST(FormatByteCountTest, Table)
{
    struct Case {
        double bytes;
        const char* expected;
    };
    const double tera = 1024.0 * 1024.0 * 1024.0 * 1024.0;
    const Case cases[] = {
        {0, "0.00 "},
        {5, "5.00 "},
        {10, "10.0 "},
        {512, "512 "},
        {999, "999 "},
        {1000, "0.98K"},
        {1024, "1.00K"},
        {2048, "2.00K"},
        {10240, "10.0K"},
        {102400, "100K"},
        {1536000, "1.46M"},
        {1024.0 * 1024 * 1024, "1.00G"},
        {tera, "1024G"},
        {1000 * tera, "1024000G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_STREQ(formatByteCount(c.bytes), c.expected);
    }
}

TEST(FormatByteCountTest, HugeValueFitsTheBuffer)
{
    // 1e300 divided by 1024 three times is about 9.3e290, which has 291 digits before the G. The
    // buffer must hold them all.
    const std::string text = formatByteCount(1e300);
    EXPECT_EQ(text.back(), 'G');
    EXPECT_GT(text.size(), 280u);
}

// A null source gives null. Otherwise the caller owns the copy and must release it with delete[],
// since it is an array.
TEST(StringHelpersTest, DuplicateString)
{
    EXPECT_EQ(duplicateString(nullptr), nullptr);
    const char original[] = "copy me";
    char* copy = duplicateString(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy, original);
    delete[] copy;
}

// Two nulls are equal, and a single null gives a positive result on whichever side it stands.
// Swapping the arguments then does not swap the sign, so with nulls the result says "different"
// but gives no order for sorting.
TEST(StringHelpersTest, CompareStrings)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0}, {nullptr, "x", 1}, {"x", nullptr, 1},
        {"abc", "abc", 0},     {"abc", "abd", -1}, {"b", "a", 1}, {"", "", 0},
    };
    for (const Case& c : cases) {
        // Null is replaced by a word here because a std::string must not be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)"));
        const int r = compareStrings(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is compared and not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

}  // namespace

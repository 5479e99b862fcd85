// Messages, memory warnings and byte-count formatting (see messages.h).
#include "util/messages.h"

#include "platform/os/sysprobe.h"
#include "util/errjump.h"
#include "util/mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

MessageGuiHooks hooks;
bool lowResourcesWarned = false;
bool lowVirtualMemoryWarned = false;

// Asked anew for each message, so texts move between stderr and the message boxes as the event
// loop starts and stops.
bool guiRunning()
{
    return hooks.isRunning != nullptr && hooks.isRunning();
}

void toStderr(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace

void messages_set_gui_hooks(const MessageGuiHooks& h)
{
    hooks = h;
}

void messages_clear_gui_hooks()
{
    hooks = MessageGuiHooks{};
}

void messages_reset_warnings()
{
    lowResourcesWarned = false;
    lowVirtualMemoryWarned = false;
}

void showMessage(const char* text, void* parent)
{
    if (text == nullptr)
        text = "";
    if (guiRunning() && hooks.errorBox != nullptr)
        hooks.errorBox(parent, MESSAGE_ERROR_STYLE, text);
    else
        toStderr(text);
}

void showError(const char* text)
{
    showMessage(text, nullptr);
}

int askQuestion(const char* text, int style)
{
    if (text == nullptr)
        text = "";
    if (guiRunning() && hooks.questionBox != nullptr)
        return hooks.questionBox(style, text);
    // Without a question box nobody can answer, so callers must treat 0 as "no button pressed".
    toStderr(text);
    return 0;
}

void showInfo(const char* text)
{
    if (text == nullptr)
        text = "";
    if (guiRunning() && hooks.infoBox != nullptr)
        hooks.infoBox(text);
    else
        toStderr(text);
}

// The text is cut to fit outSize and is still terminated; a null or empty buffer is left alone.
void formatOutOfMemoryText(char* out, std::size_t outSize, const char* word)
{
    if (out == nullptr || outSize == 0)
        return;
    if (word == nullptr)
        word = "";
    // The flag selects the wording. With it set, "load" gives "performing a load" and "undo" gives
    // "performing an undo"; with it clear, "load" gives "This load could not be completed." The
    // test for an empty word is needed because strchr also finds the terminating zero, which would
    // count as a vowel.
    if (mem_out_of_memory()) {
        // Only a lower-case vowel takes "an": action names such as "Insert Section" keep "a".
        const bool vowel = word[0] != '\0' && std::strchr("aeiou", word[0]) != nullptr;
        std::snprintf(out, outSize,
                      "You have run out of memory while performing a%s %s.\n"
                      "Please save your work and exit.",
                      vowel ? "n" : "", word);
    } else {
        std::snprintf(out, outSize, "Kelvo Error.  This %s could not be completed.", word);
    }
}

void reportOutOfMemory(const char* word)
{
    char text[512];
    // The text must be built before the flag is cleared at the end, since the flag decides which
    // message the user gets.
    formatOutOfMemoryText(text, sizeof text, word);
    errorRaised = 0;
    if (hooks.beep != nullptr)
        hooks.beep();
    showMessage(text, nullptr);
    mem_set_out_of_memory(0);
}

void warnLowResources()
{
    if (lowResourcesWarned)
        return;
    // Set before the box is shown, so a second call made while the box is open returns at once.
    lowResourcesWarned = true;
    showMessage("Warning:  Your system resources are running low.\n"
                "It is recommended that you save your work and exit",
                nullptr);
}

bool memoryIsLow(std::size_t size)
{
    return memoryIsLow(size, sys_free_memory_bytes());
}

bool memoryIsLow(std::size_t size, long long freeBytes)
{
    // An unreadable memory status counts as 0 free bytes: the trial allocation then decides.
    if (freeBytes >= 0 && static_cast<unsigned long long>(freeBytes) >= size)
        return false;
    // Reached only when the figure is too small or unknown. For 2,097,152 bytes, a reading of
    // 3,000,000 has already answered false without allocating, while 1,000,000 or -1 comes here,
    // and memory counts as low only if malloc fails too.
    void* trial = std::malloc(size == 0 ? 1 : size);
    if (trial == nullptr)
        return true;
    std::free(trial);
    return false;
}

long long FreeMemoryReading::bytes(Clock::time_point now)
{
    // readOnce_ forces the first reading, since the initial readAt_ is no real time. With a
    // freshness of 100 ms, an ask 99 ms after a reading reuses it and one at 100 ms reads again. A
    // result of -1 is kept just as long.
    if (!readOnce_ || now - readAt_ >= freshness_) {
        bytes_ = read_();
        readAt_ = now;
        readOnce_ = true;
    }
    return bytes_;
}

bool warnLowVirtualMemory()
{
    // Static so that the reading outlives the call; a local object would read afresh each time.
    static FreeMemoryReading freeMemory(sys_free_memory_bytes, kFreeMemoryFreshness);
    // Read only while the warning can still be shown.
    return !lowVirtualMemoryWarned &&
           warnLowVirtualMemoryFor(freeMemory.bytes(FreeMemoryReading::Clock::now()));
}

bool warnLowVirtualMemoryFor(long long freeBytes)
{
    // The flag is set only when the warning is really shown, so a call that finds enough memory
    // leaves later calls free to warn.
    if (lowVirtualMemoryWarned || !memoryIsLow(LOW_VIRTUAL_MEMORY_BYTES, freeBytes))
        return false;
    lowVirtualMemoryWarned = true;
    showInfo("Your system is low on virtual memory. Please close some applications or free some "
             "disk space before continuing.");
    return true;
}

const char* formatByteCount(double x)
{
    // Room for the widest double "%3.0f" can print (about 310 digits) and the suffix.
    static char buffer[400];
    static const char suffixes[] = " KMG";
    int index = 0;
    // Scaling starts at 1000 but divides by 1024, which keeps the number short: 1000 becomes
    // 0.98K, and 1,536,000 becomes 1500, then 1.46M. The index stops at 3, the last suffix, so
    // larger counts stay in G with more digits. Negative values are never scaled.
    while (x >= 1000 && index < 3) {
        x /= 1024;
        ++index;
    }
    const char* format = x >= 100 ? "%3.0f%c" : x >= 10 ? "%2.1f%c" : "%1.2f%c";
    std::snprintf(buffer, sizeof buffer, format, x, suffixes[index]);
    return buffer;
}

char* duplicateString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

int compareStrings(const char* a, const char* b)
{
    if (a == nullptr && b == nullptr)
        return 0;
    // The result is 1 whichever side is null, so with null inputs it tells only equal from
    // different and cannot serve as a sort order.
    if (a == nullptr || b == nullptr)
        return 1;
    return std::strcmp(a, b);
}

// Operating-system probes over POSIX (see sysprobe.h).
#include "platform/os/sysprobe.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator handed out and has not had back
// (declared here: GCC installs no header for its allocator interface).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

bool sys_debug_flag = false;

namespace {

// -1 not decided yet (read the locale on first use), else 0 or 1.
int japanese = -1;

char tempName[4096];

int (*breakKeyHook)() = nullptr;
SysDeviceHooks deviceHooks;
void (*focusHook)() = nullptr;
void (*messageHookInstaller)() = nullptr;

bool localeIsJapanese()
{
    // LC_ALL overrides everything, then LC_CTYPE decides the character set, then LANG.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

// The value of one "Name:   123 kB" line of /proc/meminfo in bytes, or -1.
long long meminfoField(const char* text, const char* field)
{
    const std::size_t n = std::strlen(field);
    for (const char* line = text; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            char* end = nullptr;
            errno = 0;
            const long long kb = std::strtoll(line + n + 1, &end, 10);
            if (end == line + n + 1 || errno != 0 || kb < 0 || kb > (1LL << 53) / 1024)
                return -1;
            return kb * 1024;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return -1;
}

}  // namespace

bool sys_is_win32s()
{
    return false;
}

bool sys_is_windows95()
{
    return false;
}

bool sys_is_japanese()
{
    if (japanese < 0)
        japanese = localeIsJapanese() ? 1 : 0;
    return japanese == 1;
}

void sys_set_japanese(bool on)
{
    japanese = on ? 1 : 0;
}

void sys_reset_japanese()
{
    japanese = -1;
}

namespace {

// The probe's own fontconfig configuration, loaded on first use and released at exit: the
// default one is shared with the GUI library's font database, and what fontconfig keeps for it
// is never released.
class FontProbeConfig {
public:
    FcConfig* get()
    {
        if (config_ == nullptr && !tried_) {
            tried_ = true;
            config_ = FcInitLoadConfigAndFonts();
        }
        return config_;
    }
    ~FontProbeConfig()
    {
        if (config_ != nullptr)
            FcConfigDestroy(config_);
    }

private:
    FcConfig* config_ = nullptr;
    bool tried_ = false;
};

}  // namespace

bool sys_font_charset_is_11(const char* faceName)
{
    static FontProbeConfig probe;
    FcConfig* config = faceName != nullptr && *faceName != '\0' ? probe.get() : nullptr;
    if (config == nullptr)
        return false;
    FcPattern* wanted = FcPatternCreate();
    if (wanted == nullptr)
        return false;
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
    FcConfigSubstitute(config, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, wanted, &result);
    FcPatternDestroy(wanted);
    if (found == nullptr)
        return false;
    // The match must be the named family itself, not a face fontconfig put in its place.
    bool sameFamily = false;
    FcChar8* family = nullptr;
    for (int i = 0; !sameFamily && FcPatternGetString(found, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        sameFamily = strcasecmp(reinterpret_cast<const char*>(family), faceName) == 0;
    FcLangSet* languages = nullptr;
    const bool japaneseFace = sameFamily && FcPatternGetLangSet(found, FC_LANG, 0, &languages) == FcResultMatch &&
                              FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    FcPatternDestroy(found);
    return japaneseFace;
}

const char* sys_temp_file_name()
{
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0')
        dir = "/tmp";
    const int n = std::snprintf(tempName, sizeof tempName, "%s/kvlXXXXXX", dir);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof tempName) {
        tempName[0] = '\0';
        return tempName;
    }
    const int fd = mkstemp(tempName);
    if (fd < 0) {
        tempName[0] = '\0';
        return tempName;
    }
    close(fd);
    return tempName;
}

void sys_set_break_key_hook(int (*hook)())
{
    breakKeyHook = hook;
}

int sys_break_key_state()
{
    return breakKeyHook != nullptr ? breakKeyHook() : 0;
}

int sys_break_pressed()
{
    return sys_break_key_state() != 0 ? 1 : 0;
}

int sys_free_system_resources()
{
    return 100;
}

bool sys_resources_low()
{
    return false;
}

long long sys_parse_meminfo(const char* text)
{
    if (text == nullptr)
        return -1;
    const long long available = meminfoField(text, "MemAvailable");
    const long long swap = meminfoField(text, "SwapFree");
    if (available < 0 || swap < 0)
        return -1;
    return available + swap;
}

long long sys_free_memory_bytes()
{
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (f == nullptr)
        return -1;
    std::string text;
    char chunk[1024];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20))
        text.append(chunk, got);
    std::fclose(f);
    return sys_parse_meminfo(text.c_str());
}

long long sys_address_space_left_bytes()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    // The first field of statm is the size of the address space in pages.
    std::FILE* f = std::fopen("/proc/self/statm", "re");
    if (f == nullptr)
        return -1;
    unsigned long long pages = 0;
    int got = std::fscanf(f, "%llu", &pages);
    std::fclose(f);
    if (got != 1)
        return -1;
    long long used = static_cast<long long>(pages) * sysconf(_SC_PAGESIZE);
    long long left = static_cast<long long>(limit.rlim_cur) - used;
    return left > 0 ? left : 0;
}

long long sys_stack_room_bytes(const void* here)
{
    // For the main thread glibc reports the stack as the limit (ulimit -s) below its top.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return -1;
    void* low = nullptr;
    std::size_t size = 0;
    const int got = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    const char* at = static_cast<const char*>(here);
    const char* bottom = static_cast<const char*>(low);
    if (got != 0 || at < bottom || at > bottom + size)
        return -1;
    return static_cast<long long>(at - bottom);
}

long long sys_physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return -1;
    return static_cast<long long>(pages) * pageSize;
}

long long sys_heap_in_use_bytes()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator replaces malloc; mallinfo2 would see nothing of it.
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    // Small blocks from the arenas plus the large ones malloc maps on their own.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

void debug_print(const char* text)
{
    if (!sys_debug_flag)
        return;
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    std::fflush(stderr);
}

void sys_set_device_hooks(const SysDeviceHooks& hooks)
{
    deviceHooks = hooks;
}

void sys_device_resolution(void* device, void* window, int* resolution, int* points)
{
    const int r = deviceHooks.resolution != nullptr ? deviceHooks.resolution(device, window)
                                                    : SYS_DEFAULT_RESOLUTION;
    if (resolution != nullptr)
        *resolution = r > 0 ? r : SYS_DEFAULT_RESOLUTION;
    if (points != nullptr)
        *points = 72;
}

long sys_palette_size(void* device, void* window)
{
    if (deviceHooks.paletteSize != nullptr)
        return deviceHooks.paletteSize(device, window);
    return SYS_DEFAULT_PALETTE_SIZE;
}

void* sys_device_object_new(void*)
{
    return nullptr;
}

void sys_device_object_delete(void*)
{
}

void sys_set_focus_hook(void (*hook)())
{
    focusHook = hook;
}

void sys_focus_app_window()
{
    if (focusHook != nullptr)
        focusHook();
}

void sys_set_message_hook_installer(void (*installer)())
{
    messageHookInstaller = installer;
}

void sys_install_message_hook()
{
    if (messageHookInstaller != nullptr)
        messageHookInstaller();
}

void sys_init_hook()
{
}

void sys_exit_hook()
{
}

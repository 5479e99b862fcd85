// The OLE bridge: finding, loading, starting and unloading the OLE support library, and its
// entries looked up by name on first call.
#include "document/elements/object/OleBridge.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <utility>

#include "document/tree/DocumentHost.h"
#include "document/tree/ElementEnvironment.h"
#include "kernel_link/kl_paths.h"
#include "platform/os/dynlib.h"
#include "util/build_tree.h"

namespace {

// Keeps one process-wide connection to an optional OLE library and forwards calls to it. Loading
// tries a list of places, opens the first library that works and runs its initialiser; only a true
// answer makes the bridge ready. The wrappers in the ole namespace fetch their entry by name on
// first use and cache it. While the bridge is not ready, or when an entry is missing, they do
// nothing or return zero, null or false, so callers need no check of their own before calling.
// Unloading shuts the library down and clears the cache.
constexpr std::size_t kEntryCount = std::size(kOleEntryNames);
// A name added to the table also needs an entry number at the same position below, because the
// numbers index the table directly.
static_assert(kEntryCount == 21);

// Entry numbers: their places in kOleEntryNames.
enum Entry : std::size_t {
    E_Init, E_Uninit, E_Create, E_SetCallbacks, E_Destroy, E_clone, E_createFromFile, E_createFromInsert,
    E_createFromPaste, E_copy, E_write, E_draw, E_calcExtent, E_calcPixExtent, E_getPixExtent,
    E_getHimetricExtent, E_activate, E_primary, E_notifyOfRename, E_addVerbMenu, E_isLinked,
};

// An open library with ready false is a valid state: its initialiser was missing or refused. The
// looked flags tell an entry not yet searched for from one searched for and not found.
struct Bridge {
    void* library = nullptr;
    bool ready = false;
    std::array<void*, kEntryCount> entries{};
    std::array<bool, kEntryCount> looked{};
    std::vector<std::string> places;   // empty: the defaults
};

Bridge& bridge() {
    // Built on first use and shared by all functions here.
    static Bridge b;
    return b;
}

bool isFile(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is accepted, while a directory is
    // not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry's address, looked up on its first call; null when the library lacks it.
void* lookUp(Entry e) {
    Bridge& b = bridge();
    // Only the library is tested, not ready, because the initialiser has to be found before the
    // bridge can be ready.
    if (!b.library) return nullptr;
    if (!b.looked[e]) {
        b.entries[e] = dynlib_symbol(b.library, kOleEntryNames[e]);
        // Set even when the symbol was not found, so a missing entry is searched for only once per
        // load.
        b.looked[e] = true;
    }
    return b.entries[e];
}

// The entry of type F, only while the bridge is ready.
template <typename F>
F entry(Entry e) {
    // The cast checks nothing: F must match the function's real signature in the library.
    return bridge().ready ? reinterpret_cast<F>(lookUp(e)) : nullptr;
}

// True means a non-zero low byte.
bool truth(int answer) { return (answer & 0xFF) != 0; }

}  // namespace

std::vector<std::string> oleBridgePlaces() {
    const Bridge& b = bridge();
    // Places that were set replace the defaults entirely; setting an empty list brings the
    // defaults back.
    if (!b.places.empty()) return b.places;
    std::vector<std::string> places;
    const std::string dir = kl_executable_dir();
    // When the program's directory is unknown, only the build tree is left to try.
    if (!dir.empty()) {
        places.push_back(dir + "/liboleport.so");
        places.push_back(dir + "/../lib/kelvo/liboleport.so");
    }
    places.push_back(std::string(util_build_tree()) + "/platform/ole/liboleport.so");
    return places;
}

// A library that is already open stays in use; new places count at the next load that has to open
// one.
void setOleBridgePlaces(std::vector<std::string> places) { bridge().places = std::move(places); }

bool oleBridgeReady() { return bridge().ready; }
bool oleBridgeLoaded() { return bridge().library != nullptr; }

bool loadOleBridge(DocumentHost* host) {
    Bridge& b = bridge();
    if (b.ready) return true;
    if (host) host->showBusy(true, nullptr);
    // After a failed initialisation the library is still open, so a later call skips the search
    // and only tries the initialiser again.
    if (!b.library) {
        for (const std::string& place : oleBridgePlaces()) {
            // Only full paths: a bare name would send dlopen along the search path.
            if (place.find('/') == std::string::npos || !isFile(place)) continue;
            // A file that cannot be opened does not end the search; the next place is tried.
            if ((b.library = dynlib_open(place, nullptr)) != nullptr) break;
        }
    }
    if (b.library) {
        using Init = int (*)(void*);
        // Uses lookUp directly, since entry gives null until ready is true.
        if (auto init = reinterpret_cast<Init>(lookUp(E_Init))) b.ready = truth(init(nullptr));
    }
    // Reached on success and failure alike, so the busy display is always ended.
    if (host) host->showBusy(false, nullptr);
    return b.ready;
}

void unloadOleBridge() {
    Bridge& b = bridge();
    if (b.ready)
        if (auto uninit = entry<void (*)()>(E_Uninit)) uninit();
    b.ready = false;
    dynlib_close(b.library);
    b.library = nullptr;
    // The cached addresses belong to the closed library; clearing both arrays makes the next load
    // look them up afresh.
    b.entries.fill(nullptr);
    b.looked.fill(false);
}

namespace ole {

OleHandle create(void* element) {
    auto f = entry<decltype(&OLE_Create)>(E_Create);
    // Zero stands for no handle when the bridge cannot create one.
    return f ? f(element) : 0;
}

void setCallbacks(OleHandle h, OleChangedCallback changed, OleWindowCallback window) {
    if (auto f = entry<decltype(&OLE_SetCallbacks)>(E_SetCallbacks)) f(h, changed, window);
}

void destroy(OleHandle h) {
    if (auto f = entry<decltype(&OLE_Destroy)>(E_Destroy)) f(h);
}

bool clone(OleHandle target, OleHandle source) {
    auto f = entry<decltype(&OLE_clone)>(E_clone);
    // Only the low byte counts: an answer of 256 is false, 257 is true.
    return f && truth(f(target, source));
}

bool createFromFile(OleHandle h, void* block, std::int32_t length) {
    auto f = entry<decltype(&OLE_createFromFile)>(E_createFromFile);
    return f && truth(f(h, nullptr, block, length));
}

bool createFromInsert(OleHandle h, void* window, const char* fileName, const char* title) {
    auto f = entry<decltype(&OLE_createFromInsert)>(E_createFromInsert);
    return f && truth(f(h, window, fileName, title));
}

bool createFromPaste(OleHandle h, void* window) {
    auto f = entry<decltype(&OLE_createFromPaste)>(E_createFromPaste);
    return f && truth(f(h, window));
}

bool copy(OleHandle h, void* window) {
    auto f = entry<decltype(&OLE_copy)>(E_copy);
    return f && truth(f(h, window));
}

void* write(OleHandle h, std::int32_t* length) {
    auto f = entry<decltype(&OLE_write)>(E_write);
    // When the entry is unavailable, length is left untouched, so test the returned pointer before
    // using it.
    return f ? f(h, length) : nullptr;
}

void draw(OleHandle h, void* dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool showObjects) {
    if (auto f = entry<decltype(&OLE_draw)>(E_draw)) f(h, dc, x, y, width, height, showObjects ? 1 : 0);
}

void calcExtent(OleHandle h) {
    if (auto f = entry<decltype(&OLE_calcExtent)>(E_calcExtent)) f(h);
}

void calcPixExtent(OleHandle h, void* dc) {
    if (auto f = entry<decltype(&OLE_calcPixExtent)>(E_calcPixExtent)) f(h, dc);
}

void getPixExtent(OleHandle h, std::int32_t* width, std::int32_t* height, std::int32_t* descent) {
    // Without the entry the three outputs keep their old values, so callers should initialise them
    // first.
    if (auto f = entry<decltype(&OLE_getPixExtent)>(E_getPixExtent)) f(h, width, height, descent);
}

void getHimetricExtent(OleHandle h, std::int32_t* width, std::int32_t* height, std::int32_t* descent) {
    if (auto f = entry<decltype(&OLE_getHimetricExtent)>(E_getHimetricExtent)) f(h, width, height, descent);
}

bool activate(OleHandle h, std::int32_t verb, const char* fileName, const char* title) {
    auto f = entry<decltype(&OLE_activate)>(E_activate);
    return f && truth(f(h, verb, fileName, title));
}

bool primary(OleHandle h, const char* fileName, const char* title) {
    auto f = entry<decltype(&OLE_primary)>(E_primary);
    return f && truth(f(h, fileName, title));
}

void notifyOfRename(OleHandle h, const char* fileName, const char* title) {
    if (auto f = entry<decltype(&OLE_notifyOfRename)>(E_notifyOfRename)) f(h, fileName, title);
}

void addVerbMenu(OleHandle h, void* menu) {
    if (auto f = entry<decltype(&OLE_addVerbMenu)>(E_addVerbMenu)) f(h, menu);
}

bool isLinked(OleHandle h) {
    auto f = entry<decltype(&OLE_isLinked)>(E_isLinked);
    // False can also mean that the bridge is not ready, so it does not prove that the object is
    // embedded.
    return f && truth(f(h));
}

}  // namespace ole

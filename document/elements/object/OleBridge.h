#pragma once
// The OLE bridge: the worksheet program's binding of the OLE support library (liboleport.so,
// platform/ole/oleport.h), loaded on first use so that the program starts without it.
//
// Places, each a full path (the loader's search path is never used):
//   1. <program folder>/liboleport.so
//   2. <program folder>/../lib/kelvo/liboleport.so
//   3. the build tree's liboleport.so
// Tests may name other places (setOleBridgePlaces).
//
// States: unloaded -> loaded (library open) -> ready (OLE_Init answered true in its low byte).
// loadOleBridge moves as far as it can and answers whether the bridge is ready; a library that
// loaded but whose start failed stays loaded and its start is tried again on the next call.
// unloadOleBridge (program exit) calls OLE_Uninit when ready and closes the library.
//
// Entries: each of the 21 is looked up by name on its first call and kept until the unload.
// The call wrappers below answer as the library does for an unknown handle (0, null, nothing)
// while the bridge is not ready or the library lacks the entry, so callers need no checks.
//
// Single-threaded: the GUI thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ole/oleport.h"

class DocumentHost;

// Loads and starts the library; the host (may be null) shows its busy indication meanwhile.
bool loadOleBridge(DocumentHost* host = nullptr);
void unloadOleBridge();
bool oleBridgeReady();
bool oleBridgeLoaded();
// Replaces the places searched (empty: the defaults above); unloads nothing.
void setOleBridgePlaces(std::vector<std::string> places);
std::vector<std::string> oleBridgePlaces();

// The entries, called through the bridge.
namespace ole {
OleHandle create(void* element);
void setCallbacks(OleHandle h, OleChangedCallback changed, OleWindowCallback window);
void destroy(OleHandle h);
bool clone(OleHandle target, OleHandle source);
bool createFromFile(OleHandle h, void* block, std::int32_t length);
bool createFromInsert(OleHandle h, void* window, const char* fileName, const char* title);
bool createFromPaste(OleHandle h, void* window);
bool copy(OleHandle h, void* window);
void* write(OleHandle h, std::int32_t* length);
void draw(OleHandle h, void* dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool showObjects);
void calcExtent(OleHandle h);
void calcPixExtent(OleHandle h, void* dc);
void getPixExtent(OleHandle h, std::int32_t* width, std::int32_t* height, std::int32_t* descent);
void getHimetricExtent(OleHandle h, std::int32_t* width, std::int32_t* height, std::int32_t* descent);
bool activate(OleHandle h, std::int32_t verb, const char* fileName, const char* title);
bool primary(OleHandle h, const char* fileName, const char* title);
void notifyOfRename(OleHandle h, const char* fileName, const char* title);
void addVerbMenu(OleHandle h, void* menu);
bool isLinked(OleHandle h);
}  // namespace ole

// The stand-in OLE support library (ole_fake.h).
#include "tests/document/elements/object/ole_fake.h"

#include <cmath>
#include <cstring>
#include <map>

#include "platform/gui/OutputDevice.h"
#include "platform/ole/oleport.h"
#include "platform/os/global_mem.h"

namespace {

// Keeps OLE objects in memory and answers the OLE_ calls from them and from one shared state. A
// handle made by OLE_Create leads through find to its Object, which OLE_createFromFile or
// OLE_clone fills and OLE_write reads back. Tests set answers and read call records in gState,
// whose changes count from the next call on.
struct Object {
    std::vector<uint8_t> bytes;
    int32_t length = 0;
    bool hasData = false;
    int32_t pixWidth = 0, pixHeight = 0;
};

OleFakeState gState;
std::map<OleHandle, Object> gObjects;
OleHandle gNext = 0;

Object* find(OleHandle h) {
    auto it = gObjects.find(h);
    return it == gObjects.end() ? nullptr : &it->second;
}

}  // namespace

extern "C" {

// Default visibility and C linkage let dlsym find it by its plain name.
__attribute__((visibility("default"))) OleFakeState* ole_fake_state() { return &gState; }

int OLE_Init(void*) {
    ++gState.inits;
    return gState.initAnswer;
}
void OLE_Uninit() {
    ++gState.uninits;
    // Objects dropped here are not counted as destroys, and gNext runs on, so old handles are not
    // given out again.
    gObjects.clear();
}
OleHandle OLE_Create(void*) {
    ++gState.creates;
    // Incremented first, so handles start at 1 and 0 never names an object.
    gObjects[++gNext] = Object{};
    return gNext;
}
void OLE_SetCallbacks(OleHandle, OleChangedCallback, OleWindowCallback) {}
void OLE_Destroy(OleHandle h) {
    if (gObjects.erase(h)) ++gState.destroys;
}
// The target must already have been created; a source without data leaves it unchanged.
int OLE_clone(OleHandle target, OleHandle source) {
    Object* to = find(target);
    Object* from = find(source);
    if (!to || !from || !from->hasData) return 0;
    *to = *from;
    return 1;
}
// Takes over the block and frees it even when the handle is unknown, so the bytes are copied out
// first.
int OLE_createFromFile(OleHandle h, void*, void* block, int32_t length) {
    std::vector<uint8_t> data;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    if (p) {
        data.assign(p, p + GlobalSize(block));
        GlobalUnlock(block);
    }
    GlobalFree(block);
    Object* o = find(h);
    if (!o || !p) return 0;
    o->bytes = std::move(data);
    // Kept apart from the byte count, since GlobalSize may report more than was asked for.
    o->length = length;
    o->hasData = true;
    return 1;
}
int OLE_createFromInsert(OleHandle, void*, const char*, const char*) { return 0; }
int OLE_createFromPaste(OleHandle, void*) { return 0; }
int OLE_copy(OleHandle, void*) { return 0; }
// Each call gives a new unlocked block that the fake keeps no hold of; on failure `length` is not
// touched.
void* OLE_write(OleHandle h, int32_t* length) {
    Object* o = find(h);
    if (!o || !o->hasData || gState.writeFails) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, o->bytes.size());
    if (void* p = GlobalLock(block)) {
        if (!o->bytes.empty()) std::memcpy(p, o->bytes.data(), o->bytes.size());
        GlobalUnlock(block);
    }
    *length = o->length;
    return block;
}
void OLE_draw(OleHandle, void*, int32_t x, int32_t y, int32_t w, int32_t h, unsigned char show) {
    ++gState.draws;
    gState.lastDrawX = x, gState.lastDrawY = y, gState.lastDrawW = w, gState.lastDrawH = h;
    gState.lastShowObjects = show != 0;
}
void OLE_calcExtent(OleHandle) {}
void OLE_calcPixExtent(OleHandle h, void* dc) {
    Object* o = find(h);
    if (!o || !dc) return;
    auto* device = static_cast<OutputDevice*>(dc);
    // 2540 HIMETRIC units make an inch, so the default 2540 x 1270 becomes 96 x 48 pixels at 96
    // dpi.
    o->pixWidth = static_cast<int32_t>(std::lround(gState.himetricWidth * device->getDPIX() / 2540.0));
    o->pixHeight = static_cast<int32_t>(std::lround(gState.himetricHeight * device->getDPIY() / 2540.0));
}
// Gives 0 x 0 until OLE_calcPixExtent has run with a device; an unknown handle leaves the outputs
// alone.
void OLE_getPixExtent(OleHandle h, int32_t* w, int32_t* hh, int32_t* d) {
    if (Object* o = find(h)) *w = o->pixWidth, *hh = o->pixHeight, *d = 0;
}
void OLE_getHimetricExtent(OleHandle h, int32_t* w, int32_t* hh, int32_t* d) {
    if (find(h)) *w = gState.himetricWidth, *hh = gState.himetricHeight, *d = 0;
}
int OLE_activate(OleHandle, int32_t verb, const char*, const char*) {
    gState.verbs.push_back(verb);
    return gState.activateAnswer;
}
int OLE_primary(OleHandle, const char*, const char*) {
    ++gState.primaries;
    return gState.activateAnswer;
}
void OLE_notifyOfRename(OleHandle, const char* file, const char* title) {
    ++gState.renames;
    // A std::string cannot be built from null, so null is recorded as empty.
    gState.renamedFile = file ? file : "";
    gState.renamedTitle = title ? title : "";
}
void OLE_addVerbMenu(OleHandle h, void*) {
    ++gState.verbMenus;
    gState.lastVerbMenuHandle = h;
}
int OLE_isLinked(OleHandle) { return gState.linkedAnswer; }

}  // extern "C"

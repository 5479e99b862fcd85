#pragma once
// ScopedArea: a storage area record of the owner's own (a member or a local), initialised at
// construction and freed at destruction, so that scratch storage goes on every way out of a
// scope, a raised error included.  Pushing it as the current area is the owner's business
// (StoragePush).

#include "tovu/storage.h"

class ScopedArea {
public:
    ScopedArea(unsigned flags, const char* name) { storage_init(&area_, flags, name); }
    ~ScopedArea() { storage_free(&area_); }
    ScopedArea(const ScopedArea&) = delete;
    ScopedArea& operator=(const ScopedArea&) = delete;
    StorageArea* get() { return &area_; }

private:
    StorageArea area_;
};

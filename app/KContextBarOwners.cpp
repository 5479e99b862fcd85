#include "app/KContextBarOwners.h"

void KContextBarOwners::set(int index, void* owner, std::intptr_t data) {
    if (!exists(index)) return;
    owners_[index] = owner;
    data_[index] = data;
}

void KContextBarOwners::forget(const void* owner) {
    if (!owner) return;
    for (void*& o : owners_)
        if (o == owner) o = nullptr;
}

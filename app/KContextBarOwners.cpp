/*
 * Writes and clears the borrowed owner slots; an index outside the table is ignored.
 */
#include "app/KContextBarOwners.h"

void KContextBarOwners::set(int index, Element* owner) {
    if (!exists(index)) return;
    owners_[index] = owner;
}

void KContextBarOwners::forget(const Element* owner) {
    if (!owner) return;
    for (Element*& o : owners_)
        if (o == owner) o = nullptr;
}

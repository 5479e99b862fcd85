#include "app/KDeferredDeletes.h"

void KDeferredDeletes::queue(void* object, void (*deleter)(void*)) {
    if (entries_.size() == entries_.capacity()) entries_.reserve((entries_.size() / kGrowthStep + 1) * kGrowthStep);
    entries_.push_back({object, deleter});
}

void KDeferredDeletes::flush() {
    // A destructor may queue further objects: each entry leaves the queue before it is deleted.
    while (!entries_.empty()) {
        Entry last = entries_.back();
        entries_.pop_back();
        last.deleter(last.object);
    }
}

#pragma once
// KDeferredDeletes: objects whose deletion waits until the event that asked for it has ended.
// A window cannot delete itself inside one of its own handlers (the handler and the GUI layer
// still use it after the call), so it queues itself here; the owner (the main frame, from its
// idle handler and as it goes) flushes the queue between events.
// Invariants:
//   1. flush deletes the last queued first, and also what the destructors queue meanwhile:
//      each entry leaves the queue before its object is deleted.
//   2. The queue grows in steps of kGrowthStep entries.
// Owns the queued objects until they are deleted; deleting the queue flushes it.

#include <cstddef>
#include <vector>

class KDeferredDeletes {
public:
    static constexpr std::size_t kGrowthStep = 32;

    KDeferredDeletes() = default;
    ~KDeferredDeletes() { flush(); }
    KDeferredDeletes(const KDeferredDeletes&) = delete;
    KDeferredDeletes& operator=(const KDeferredDeletes&) = delete;

    // Queues the object (null: nothing), deleted through its own type's destructor.
    template <class T>
    void deleteLater(T* object) {
        if (object) queue(object, [](void* p) { delete static_cast<T*>(p); });
    }
    // Deletes the queued objects, the last queued first.
    void flush();
    std::size_t count() const { return entries_.size(); }
    std::size_t capacity() const { return entries_.capacity(); }

private:
    struct Entry {
        void* object;
        void (*deleter)(void*);
    };
    void queue(void* object, void (*deleter)(void*));

    std::vector<Entry> entries_;
};

// The sweep's event queue: a flat binary heap of (key, event) slots with doubling growth and a
// bottom-up pop (the smaller child at each level on the way down, two levels per step, then a
// short sift-up of the last event), and an insert that would rise to the root held aside until
// the next call (see "Deferred inserts" below).
//
// A slot's key is its event's y as an ordered integer (keyOf): the bits of the double, the low 63
// flipped where the sign is set, and -0 taken as +0.  For every y that is not NaN the integers
// compare as the doubles do, equal ones included, so the heap makes the same choices; an integer
// comparison is off the processor's floating-point side, whose loads and comparisons make the
// pop's chain of dependent steps longer.  A NaN key compares false with everything as a double,
// which no integer order gives: once one is queued the queue compares the keys turned back into
// doubles (yOf) until it is opened again.

#include "plot/plot_sweep_queue.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "plot/plot_storage_records.h"
#include "tovu/errors.h"

namespace {

constexpr int kInitialSlots = 2046;

// A slot holds its event's key beside the pointer, so that sifting compares within the array
// and never reads the scattered event records.
struct Slot {
    std::int64_t key;   // keyOf(y)
    SweepEvent* event;
};

// The ordered integer of y (see the top of the file); its own inverse but for -0.
std::int64_t keyOf(double y) {
    const auto bits = std::bit_cast<std::int64_t>(y + 0.0);   // -0 + 0 is +0; every other y stays
    return bits ^ ((bits >> 63) & std::numeric_limits<std::int64_t>::max());
}
double yOf(std::int64_t key) {
    return std::bit_cast<double>(key ^ ((key >> 63) & std::numeric_limits<std::int64_t>::max()));
}

// The two orders of the keys: as integers while no NaN is queued, else as the doubles they stand
// for, compared exactly as the plain binary heap compares its keys.  pickIfLess(a, b, x, y) answers
// less(a, b) ? x : y without a branch (GCC makes `?:` of these a branch, whatever it is told of
// the odds).
struct IntegerOrder {
    static bool less(std::int64_t a, std::int64_t b) { return a < b; }
    static bool lessEqual(std::int64_t a, std::int64_t b) { return a <= b; }
    static std::size_t pickIfLess(std::int64_t a, std::int64_t b, std::size_t x, std::size_t y) {
#if defined(__x86_64__)
        // A conditional move on the comparison's own flags: one step after the keys are in.
        asm("cmp %[b], %[a]\n\tcmovl %[x], %[y]" : [y] "+r"(y) : [a] "r"(a), [b] "r"(b), [x] "r"(x) : "cc");
        return y;
#else
        return y ^ ((x ^ y) & (std::size_t(0) - static_cast<std::size_t>(a < b)));
#endif
    }
};
struct DoubleOrder {
    static bool less(std::int64_t a, std::int64_t b) { return yOf(a) < yOf(b); }
    static bool lessEqual(std::int64_t a, std::int64_t b) { return yOf(a) <= yOf(b); }
    static std::size_t pickIfLess(std::int64_t a, std::int64_t b, std::size_t x, std::size_t y) {
        return y ^ ((x ^ y) & (std::size_t(0) - static_cast<std::size_t>(less(a, b))));
    }
};

// The sifting loops walk the heap by byte offsets (a slot's index times kSlot): a child's or
// parent's offset is then a shift and an add of the offset in hand, and every slot it names is
// one addressing mode off the heap's start, with no index to widen and scale per step.
constexpr std::size_t kSlot = sizeof(Slot);
static_assert(kSlot == 16, "the offset arithmetic takes a slot for 16 bytes");

struct SlotArray {
    Slot* first;
    Slot& operator[](std::size_t offset) const {
        return *reinterpret_cast<Slot*>(reinterpret_cast<char*>(first) + offset);
    }
};

// The parent of the slot at offset `hole` (> 0): index (i - 1) / 2, as an offset.
std::size_t parentOf(std::size_t hole) { return ((hole - kSlot) >> 1) & ~(kSlot - 1); }

Slot* heap = nullptr;
bool nanQueued = false;   // a NaN key was queued since the queue opened
int heapSize = 0;
// The last event queued, when it would rise to the root (see "Deferred inserts" below) and
// nothing has been queued or popped since; its event is null otherwise.  Counted in the size.
Slot deferred{0, nullptr};
int heapCapacity = 0;
StorageArea eventArea;

// The events queued: those in the heap and the deferred one.
int queuedCount() { return heapSize + (deferred.event != nullptr); }

}  // namespace

void eventq_open() {
    auto* slots = static_cast<Slot*>(std::calloc(kInitialSlots, sizeof(Slot)));
    if (!slots) tovu_error("Error in tovu-malloc - out of memory");
    std::free(heap);
    heap = slots;
    heapCapacity = kInitialSlots;
    heapSize = 0;
    deferred = Slot{0, nullptr};
    nanQueued = false;
    storage_init(&eventArea, STORAGE_ALIGN8 | STORAGE_NOZERO, "event");
}

void eventq_close() {
    storage_free(&eventArea);
    std::free(heap);
    heap = nullptr;
    heapSize = heapCapacity = 0;
    deferred = Slot{0, nullptr};
}

int eventq_size() { return queuedCount(); }
int eventq_capacity() { return heapCapacity; }

namespace {

// The climbs of an insert count slots from 1 (the root 1, the parent of n at n / 2): a parent is
// then one shift of the number in hand, where its offset (parentOf) takes three dependent steps,
// and the climb's chain of work from level to level is that one shift.
std::size_t offsetOfNumber(std::size_t number) { return (number - 1) * kSlot; }

// Sifts the new key into the heap from the hole at its end; a parent of equal y moves down, so a
// new event rises above queued equals.
template <typename Order>
[[gnu::always_inline]] inline std::size_t siftUp(std::size_t hole, std::int64_t key) {
    const SlotArray slots{heap};
    std::size_t number = hole / kSlot + 1;
    while (number > 1) {
        const std::size_t parent = number >> 1;
        if (!Order::lessEqual(key, slots[offsetOfNumber(parent)].key)) break;
        slots[offsetOfNumber(number)] = slots[offsetOfNumber(parent)];
        number = parent;
    }
    return offsetOfNumber(number);
}

// Queues an event whose y is at or below the root's while no NaN is queued: it rises to the root.
// The heap holds every parent at or below its children, so every parent on the way is at or above
// y too, and the path from the new end up moves down one slot each without its comparisons, as
// the sift-up would move it.
void riseToRoot(Slot slot) {
    const SlotArray slots{heap};
    std::size_t number = std::size_t(heapSize) + 1, to = std::size_t(heapSize) * kSlot;
    ++heapSize;
    // Each step's source is the next step's target: one offset worked out a level.
    while (number > 1) {
        number >>= 1;
        const std::size_t from = offsetOfNumber(number);
        slots[to] = slots[from];
        to = from;
    }
    slots[0] = slot;
    slots[std::size_t(heapSize) * kSlot] = Slot{0, nullptr};
}

// Deferred inserts.  Most new events lie at or below the queue's lowest (crossings met at the
// sweep line) and rise to the root, and most of those are popped straight back by the next call:
// the pop takes the root and sifts the last event down from it, which mostly moves every slot
// back where it was.  So an event that would rise to the root is held aside (`deferred`) until
// the next call.  An insert queues it first, as it came first; a pop takes it without touching
// the heap when queueing it and popping it would leave every slot as it is (popLeavesHeap), and
// else queues it and pops as usual.  The heap then goes through the very states it went through
// when every event was queued at once: equal keys come out in the same order.  At 100 x 100, 74 k
// of the 286 k pops take the deferred event.
void queueDeferred() {
    riseToRoot(deferred);
    deferred.event = nullptr;
}

// Whether queueing the deferred event and popping it again would leave every slot of the heap as
// it is.  The insert moves the path from the new end (n, counting slots from 1 at the root) up
// to the root down one slot.  The pop then takes the last event, the one from n's parent, out of
// n, and moves the hole down from the root, each time to the smaller child (the left one on a
// tie), and lets the last event climb from where the hole stops.  Each path slot's child on the
// path now holds the slot's own event, at or below the sibling's, so the hole follows the path
// back, moving each event home, unless the path child is a right child whose sibling's y equals
// the slot's own.  Below n's parent the hole moves into n's left sibling, if there is one, and
// that event climbs straight back; the last event then climbs into its own slot and no higher
// unless its y equals its parent's.  Keys compare as integers: nothing deferred while a NaN is
// queued.
bool popLeavesHeap() {
    const std::size_t end = std::size_t(heapSize) + 1;
    if (end < 4) return true;   // the path is the root and one slot below it
    const auto keyAt = [](std::size_t number) { return heap[number - 1].key; };
    const std::size_t parent = end >> 1;
    unsigned same = keyAt(parent) != keyAt(parent >> 1);
    // The right children on the path (odd numbers): from the lowest up, skipping the left ones
    // by their count of trailing zeros; a slot's parent is its number halved.
    for (std::size_t slot = parent >> std::countr_zero(parent); slot >= 2;) {
        same &= static_cast<unsigned>(keyAt(slot >> 1) < keyAt(slot - 1));
        slot >>= 1;
        slot >>= std::countr_zero(slot);
    }
    return same != 0;
}

// Fills in a new event record and queues it (or defers it), the heap having room for it.  Inline,
// with its sift, in each insert (eventq_insert, eventq_insert_crossing): as calls of their own,
// with the eight arguments passed on, they took 1.5 M instructions more of 350 M at 100 x 100
// (callgrind).
[[gnu::always_inline]] inline SweepEvent* place(SweepEvent* e, double x, double y, std::int32_t kind,
                                                void* subject, void* second, std::uint32_t stamp,
                                                std::uint32_t secondStamp) {
    e->x = x;
    e->y = y;
    e->kind = kind;
    e->subject = subject;
    e->second = second;
    e->stamp = stamp;
    e->secondStamp = secondStamp;
    if (deferred.event) queueDeferred();
    const std::int64_t key = keyOf(y);
    // A NaN y is noted first: one with its sign set (as 0 / 0 gives it) is below every key as an
    // integer, but as a double it rises past no parent.
    nanQueued |= y != y;
    if (!nanQueued && (heapSize == 0 || key <= heap[0].key)) {
        deferred = Slot{key, e};
        return e;
    }
    const SlotArray slots{heap};
    std::size_t hole = std::size_t(heapSize) * kSlot;
    ++heapSize;
    hole = nanQueued ? siftUp<DoubleOrder>(hole, key) : siftUp<IntegerOrder>(hole, key);
    slots[hole] = Slot{key, e};
    slots[std::size_t(heapSize) * kSlot] = Slot{0, nullptr};
    return e;
}

// An insert that needs a new record from the storage area or a larger heap.  Out of line, so
// that the usual insert (a record handed back, room in the heap) calls nothing and saves no
// registers.
[[gnu::noinline]] SweepEvent* insertGrowing(double x, double y, std::int32_t kind, void* subject, void* second,
                                            std::uint32_t stamp, std::uint32_t secondStamp) {
    auto* e = area_record<SweepEvent>(&eventArea);
    if (queuedCount() + 1 >= heapCapacity) {
        auto* grown = static_cast<Slot*>(std::realloc(heap, sizeof(Slot) * 2 * std::size_t(heapCapacity)));
        if (!grown) tovu_error("Error in tovu-eventq_insert:realloc - out of memory");
        heap = grown;
        for (int i = heapCapacity; i < 2 * heapCapacity; ++i) heap[i] = Slot{0, nullptr};
        heapCapacity *= 2;
    }
    return place(e, x, y, kind, subject, second, stamp, secondStamp);
}

[[gnu::always_inline]] inline SweepEvent* insert(double x, double y, std::int32_t kind, void* subject,
                                                 void* second, std::uint32_t stamp,
                                                 std::uint32_t secondStamp) {
    if (!eventArea.freeList || queuedCount() + 1 >= heapCapacity)
        return insertGrowing(x, y, kind, subject, second, stamp, secondStamp);
    // The record handed back last, as area_record takes it ("event" is not zeroed).
    DagWord* record = eventArea.freeList;
    eventArea.freeList = reinterpret_cast<DagWord*>(record[0]);
    return place(reinterpret_cast<SweepEvent*>(record), x, y, kind, subject, second, stamp, secondStamp);
}

}  // namespace

SweepEvent* eventq_insert(double x, double y, std::int32_t kind, void* subject, void* second, std::uint32_t stamp,
                          std::uint32_t secondStamp) {
    return insert(x, y, kind, subject, second, stamp, secondStamp);
}

SweepEvent* eventq_insert_crossing(double x, double y, void* left, void* right, std::uint32_t stamp,
                                   std::uint32_t secondStamp) {
    return insert(x, y, SWEEP_CROSSING, left, right, stamp, secondStamp);
}

namespace {

template <typename Order>
SweepEvent* popIn() {
    SweepEvent* result = heap[0].event;
    if (--heapSize == 0) {
        heap[0] = Slot{0, nullptr};
        return result;
    }
    const SlotArray slots{heap};
    const std::size_t end = std::size_t(heapSize) * kSlot;   // the last event's slot, now outside
    const Slot last = slots[end];
    std::size_t hole = 0;
    // Two levels per step while all four grandchildren are in the heap: the three comparisons
    // that decide both steps are made at once and the choice is arithmetic, so a step costs no
    // mispredicted branch and the loads do not wait on one another.  The choices are the ones
    // the one-level loop below makes (the smaller child, the left one on a tie), so the heap
    // ends up exactly as that loop would leave it.  Measured on the event sequence of a
    // 100 x 100 surface replayed alone: 17.0 -> 16.4 ms with the plain branching loop, 20.5 ms
    // with a one-level arithmetic choice (its loads wait on each comparison).  Each grandchild's
    // choice is made ready as an offset beside the children's comparison, which then picks one by
    // a conditional move: the step's chain of dependent work is the children's keys, their
    // comparison, the move and the next offset (the choice worked out by shifts and masks after
    // the comparison took four steps more; the drawing process's CPU time at 100 x 100, 0.971 to
    // 0.978 of that).
    while (4 * hole + 6 * kSlot < end) {
        const std::size_t c = 2 * hole + kSlot;       // the left child
        const std::size_t g = 4 * hole + 3 * kSlot;   // the left child's left child
        const std::int64_t leftKey = slots[c].key, rightKey = slots[c + kSlot].key;
        const std::size_t right = Order::less(rightKey, leftKey);
        const std::size_t underLeft = static_cast<std::size_t>(Order::less(slots[g + kSlot].key, slots[g].key)) * kSlot;
        const std::size_t underRight =
            (2 + static_cast<std::size_t>(Order::less(slots[g + 3 * kSlot].key, slots[g + 2 * kSlot].key))) * kSlot;
        const std::size_t child = c + right * kSlot;
        const std::size_t grandchild = g + Order::pickIfLess(rightKey, leftKey, underRight, underLeft);
        slots[hole] = slots[child];
        slots[child] = slots[grandchild];
        hole = grandchild;
    }
    // The last levels, where a slot may have fewer than four grandchildren: the same choices,
    // also made by conditional moves (as branches they go either way at random), and a lone left child
    // at the bottom moved up by a copy that is the slot onto itself where there is none.
    std::size_t child = 2 * hole + kSlot;
    while (child + kSlot < end) {
        child = Order::pickIfLess(slots[child + kSlot].key, slots[child].key, child + kSlot, child);
        slots[hole] = slots[child];
        hole = child;
        child = 2 * hole + kSlot;
    }
    // By a mask: written as `?:` this was a branch, taken in about half the pops at random.
    const std::size_t loneMask = std::size_t(0) - static_cast<std::size_t>(child + kSlot == end);
    const std::size_t lone = hole + ((child - hole) & loneMask);
    slots[hole] = slots[lone];
    hole = lone;
    // The last event climbs from the hole, mostly no level or one, at random.  The first step is
    // taken without a branch: the parent is copied down whether it moves or not (where it stays,
    // the last event is written over the copy), and the hole climbs by a mask; the loop then
    // mostly stops at once, on the comparison the step has just made or on the next one.
    if (hole > 0) {
        const std::size_t parent = parentOf(hole);
        const std::size_t climbs =
            std::size_t(0) - static_cast<std::size_t>(Order::lessEqual(last.key, slots[parent].key));
        slots[hole] = slots[parent];
        hole -= (hole - parent) & climbs;
    }
    while (hole > 0) {
        const std::size_t parent = parentOf(hole);
        if (!Order::lessEqual(last.key, slots[parent].key)) break;
        slots[hole] = slots[parent];
        hole = parent;
    }
    slots[hole] = last;
    slots[end] = Slot{0, nullptr};
    return result;
}

// The pop once a NaN key has been queued, out of line: inline beside the usual pop, its registers
// were saved and restored on every pop.
[[gnu::noinline]] SweepEvent* popComparingDoubles() { return popIn<DoubleOrder>(); }

}  // namespace

SweepEvent* eventq_pop() {
    if (deferred.event) {
        if (popLeavesHeap()) {
            SweepEvent* result = deferred.event;
            deferred.event = nullptr;
            return result;
        }
        queueDeferred();
    }
    if (heapSize == 0) return nullptr;
    return nanQueued ? popComparingDoubles() : popIn<IntegerOrder>();
}

void eventq_release(SweepEvent* event) { area_give_back(&eventArea, event); }

#pragma once
// KContextBarOwners: which object owns each of the frame's context bars, and the value it gave
// with the bar (an input's field text position, a plot's id; the frame does not read it).
// Invariants:
//   1. Slots kCount and beyond, and negative ones, do not exist: setting one changes nothing,
//      reading one answers no owner and 0.
//   2. After forget(o), no slot names o; the other slots and every value stay.
// Owners are borrowed: an owner that goes tells the frame, which forgets it here.

#include <cstdint>

class KContextBarOwners {
public:
    static constexpr int kCount = 9;

    void set(int index, void* owner, std::intptr_t data);
    void* owner(int index) const { return exists(index) ? owners_[index] : nullptr; }
    std::intptr_t data(int index) const { return exists(index) ? data_[index] : 0; }
    // Every slot the owner holds loses it (null: nothing).
    void forget(const void* owner);

private:
    static bool exists(int index) { return index >= 0 && index < kCount; }

    void* owners_[kCount] = {};
    std::intptr_t data_[kCount] = {};
};

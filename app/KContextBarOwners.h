#pragma once
// KContextBarOwners: which element owns each of the frame's context bars.
// Invariants:
//   1. Slots kCount and beyond, and negative ones, do not exist: setting one changes nothing,
//      reading one answers no owner.
//   2. After forget(o), no slot names o; the other slots stay.
// Owners are borrowed: an owner that goes tells the frame, which forgets it here.

class Element;

class KContextBarOwners {
public:
    static constexpr int kCount = 9;

    void set(int index, Element* owner);
    Element* owner(int index) const { return exists(index) ? owners_[index] : nullptr; }
    // Every slot the owner holds loses it (null: nothing).
    void forget(const Element* owner);

private:
    static bool exists(int index) { return index >= 0 && index < kCount; }

    Element* owners_[kCount] = {};
};

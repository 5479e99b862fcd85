// The owners of the frame's context bars: slots that exist, and forgetting an owner that goes.
#include "app/KContextBarOwners.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/elements/text/TextElement.h"

namespace {

using Slots = std::vector<const Element*>;

// Reads the slots through owner() in index order, so comparing the result checks them all at once
// and shows a change in a slot the test did not touch.
Slots slotsOf(const KContextBarOwners& owners) {
    Slots out;
    for (int i = 0; i < KContextBarOwners::kCount; ++i) out.push_back(owners.owner(i));
    return out;
}

TEST(ContextBarOwners, OnlyTheNineSlotsExist) {
    TextElement a(0, "a"), b(0, "b");
    KContextBarOwners owners;
    // Both sides of the range: kCount is the first index past the end. A set() there must be
    // dropped, not wrapped or clamped into a real slot.
    for (int index : {-2, -1, KContextBarOwners::kCount, 100}) {
        SCOPED_TRACE(index);
        owners.set(index, &a);
        EXPECT_EQ(owners.owner(index), nullptr);
        EXPECT_EQ(slotsOf(owners), Slots(KContextBarOwners::kCount, nullptr));
    }
    // The lowest and highest valid indexes still take an owner.
    owners.set(0, &a);
    owners.set(KContextBarOwners::kCount - 1, &b);
    EXPECT_EQ(owners.owner(0), &a);
    EXPECT_EQ(owners.owner(KContextBarOwners::kCount - 1), &b);
}

TEST(ContextBarOwners, ForgettingAnOwnerClearsEachOfItsSlotsOnly) {
    TextElement a(0, "a"), b(0, "b");
    struct Row {
        const char* name;
        const Element* forgotten;
        Slots expected;
    } rows[] = {
        {"null forgets nothing", nullptr, {&a, &b, &a}},
        {"an owner of two bars loses both", &a, {nullptr, &b, nullptr}},
        {"another owner keeps its bars", &b, {&a, nullptr, &a}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Made anew for each row, since forget() changes the slots.
        KContextBarOwners owners;
        owners.set(0, &a);
        owners.set(4, &b);
        owners.set(8, &a);
        owners.forget(r.forgotten);
        const Slots all = slotsOf(owners);
        // Forgetting a empties slots 0 and 8 and leaves b in 4.
        EXPECT_EQ((Slots{all[0], all[4], all[8]}), r.expected);
        for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(all[i], nullptr) << i;
    }
}

}  // namespace

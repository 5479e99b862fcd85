// The owners of the frame's context bars: slots that exist, and forgetting an owner that goes.
#include "app/KContextBarOwners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Slot {
    const void* owner;
    std::intptr_t data;
    friend bool operator==(const Slot&, const Slot&) = default;
};

std::vector<Slot> slotsOf(const KContextBarOwners& owners) {
    std::vector<Slot> out;
    for (int i = 0; i < KContextBarOwners::kCount; ++i) out.push_back({owners.owner(i), owners.data(i)});
    return out;
}

TEST(ContextBarOwners, OnlyTheNineSlotsExist) {
    int a = 0;
    KContextBarOwners owners;
    for (int index : {-2, -1, KContextBarOwners::kCount, 100}) {
        SCOPED_TRACE(index);
        owners.set(index, &a, 7);
        EXPECT_EQ(owners.owner(index), nullptr);
        EXPECT_EQ(owners.data(index), 0);
        EXPECT_EQ(slotsOf(owners), std::vector<Slot>(KContextBarOwners::kCount, Slot{nullptr, 0}));
    }
    owners.set(0, &a, 7);
    owners.set(KContextBarOwners::kCount - 1, &a, 8);
    EXPECT_EQ(owners.owner(0), &a);
    EXPECT_EQ(owners.data(KContextBarOwners::kCount - 1), 8);
}

TEST(ContextBarOwners, ForgettingAnOwnerClearsEachOfItsSlotsOnly) {
    int a = 0, b = 0;
    struct Row {
        const char* name;
        const void* forgotten;
        std::vector<Slot> expected;
    } rows[] = {
        {"null forgets nothing", nullptr, {{&a, 1}, {&b, 2}, {&a, 3}}},
        {"an owner of two bars loses both, keeping the values", &a, {{nullptr, 1}, {&b, 2}, {nullptr, 3}}},
        {"another owner keeps its bars", &b, {{&a, 1}, {nullptr, 2}, {&a, 3}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KContextBarOwners owners;
        owners.set(0, &a, 1);
        owners.set(4, &b, 2);
        owners.set(8, &a, 3);
        owners.forget(r.forgotten);
        const std::vector<Slot> all = slotsOf(owners);
        EXPECT_EQ((std::vector<Slot>{all[0], all[4], all[8]}), r.expected);
        for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(all[i], (Slot{nullptr, 0})) << i;
    }
}

}  // namespace

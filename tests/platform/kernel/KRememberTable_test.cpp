// The table of remembered results over machine-integer arguments: every key finds the result
// kept for it and no other, through the growth of the table, for keys that differ only in their
// number of words, their order, their sign or their high bits.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/kernel/KRememberTable.h"

namespace {

// The keys kept, each with the result kept for it (its index), in the order they are kept.
std::vector<std::vector<std::int64_t>> keys() {
    std::vector<std::vector<std::int64_t>> k = {
        {}, {0}, {0, 0}, {1, 0}, {0, 1}, {-1}, {INT64_MIN}, {INT64_MAX}, {INT64_MIN, INT64_MAX},
        {std::int64_t(1) << 32}, {std::int64_t(1) << 33}, {1, 2, 3, 4, 5, 6, 7, 8, 9},
    };
    for (std::int64_t n = 0; n < 60; ++n)
        for (std::int64_t j = 0; j < 60; ++j) k.push_back({n + 2, j - 30});   // past several growths
    return k;
}

TEST(KRememberTable, EveryKeyFindsItsOwnResult) {
    const auto all = keys();
    KRememberTable table;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& key = all[i];
        ASSERT_EQ(table.find(key.data(), key.size()), nullptr) << "key " << i << " before it is kept";
        auto [place, made] = table.place(key.data(), key.size());
        ASSERT_TRUE(made) << "key " << i;
        place->setInteger(std::int64_t(i));
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& key = all[i];
        const KValue* kept = table.find(key.data(), key.size());
        std::int64_t w = -1;
        ASSERT_TRUE(kept != nullptr && kept->word(&w)) << "key " << i;
        EXPECT_EQ(w, std::int64_t(i)) << "key " << i;
        auto [place, made] = table.place(key.data(), key.size());
        EXPECT_FALSE(made) << "key " << i << " kept again";
        EXPECT_EQ(place, kept) << "key " << i;
    }
    const std::int64_t absent[] = {2, 30};   // j - 30 stops at 29
    EXPECT_EQ(table.find(absent, 2), nullptr);
    EXPECT_EQ(table.find(absent, 1), nullptr);
}

}  // namespace

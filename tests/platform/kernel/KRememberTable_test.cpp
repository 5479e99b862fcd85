// The table of remembered results over machine-integer arguments: every key finds the result
// kept for it and no other, through the growth of the table, for keys that differ only in their
// number of words, their order, their sign or their high bits; a word kept does not replace a
// result kept before it, a value kept does, and values and words are told apart; a result kept
// long after its key's look-up finds the same entry as one kept at once.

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

KRememberTable::Key keyOf(const std::vector<std::int64_t>& words) { return {words.data(), words.size()}; }

// The word kept for a key, or -1 (no key here keeps -1) when find does not answer a word.
std::int64_t keptWord(const KRememberTable& table, const std::vector<std::int64_t>& key) {
    std::int64_t w = -1;
    const KValue* v = nullptr;
    return table.find(keyOf(key), &w, &v) == KRememberTable::Found::Word ? w : -1;
}

TEST(KRememberTable, EveryKeyFindsItsOwnResult) {
    const auto all = keys();
    KRememberTable table;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& key = all[i];
        std::int64_t w = 0;
        const KValue* v = nullptr;
        ASSERT_EQ(table.find(keyOf(key), &w, &v), KRememberTable::Found::No) << "key " << i << " before it is kept";
        table.keepWord(keyOf(key), std::int64_t(i));
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& key = all[i];
        EXPECT_EQ(keptWord(table, key), std::int64_t(i)) << "key " << i;
        table.keepWord(keyOf(key), std::int64_t(i) + 1);   // kept again: the first stays
        EXPECT_EQ(keptWord(table, key), std::int64_t(i)) << "key " << i << " kept again";
    }
    const std::int64_t absent[] = {2, 30};   // j - 30 stops at 29
    std::int64_t w = 0;
    const KValue* v = nullptr;
    EXPECT_EQ(table.find(KRememberTable::Key(absent, 2), &w, &v), KRememberTable::Found::No);
    EXPECT_EQ(table.find(KRememberTable::Key(absent, 1), &w, &v), KRememberTable::Found::No);
}

// Values an ordinary call keeps, for keys new and kept before (as words or as values), among
// keys kept as words: each key finds its latest value, the others their words.
TEST(KRememberTable, ValuesReplaceWhatWasKept) {
    const auto all = keys();
    KRememberTable table;
    for (std::size_t i = 0; i < all.size(); i += 2) table.keepWord(keyOf(all[i]), std::int64_t(i));
    for (std::size_t i = 0; i < all.size(); i += 3) table.keep(keyOf(all[i]), KValue::str("first " + std::to_string(i)));
    for (std::size_t i = 0; i < all.size(); i += 6) table.keep(keyOf(all[i]), KValue::str("again " + std::to_string(i)));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& key = all[i];
        std::int64_t w = -1;
        const KValue* v = nullptr;
        const KRememberTable::Found found = table.find(keyOf(key), &w, &v);
        if (i % 3 == 0) {
            ASSERT_EQ(found, KRememberTable::Found::Value) << "key " << i;
            EXPECT_EQ(v->text(), (i % 6 == 0 ? "again " : "first ") + std::to_string(i)) << "key " << i;
        } else if (i % 2 == 0) {
            ASSERT_EQ(found, KRememberTable::Found::Word) << "key " << i;
            EXPECT_EQ(w, std::int64_t(i)) << "key " << i;
        } else {
            EXPECT_EQ(found, KRememberTable::Found::No) << "key " << i;
        }
    }
}

// A key looked up and not found is kept later, after `between` other keys were kept (the calls
// a remembered recursion makes before its own result is known): the look-up noted where its probe
// ended, and that place must still serve with more keys in the slots after it, and give way to a
// fresh probe once the slots grew.  Each key then finds its own result and no other, and a key
// kept meanwhile through another Key (a call made again inside its own) keeps the first result.
TEST(KRememberTable, KeepingAfterALookUpFindsTheSameEntry) {
    const auto all = keys();
    for (const std::size_t between : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(100), all.size()}) {
        KRememberTable table;
        std::vector<KRememberTable::Key> looked;   // the keys looked up and not yet kept
        looked.reserve(all.size());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            looked.push_back(keyOf(all[i]));
            std::int64_t w = 0;
            const KValue* v = nullptr;
            ASSERT_EQ(table.find(looked.back(), &w, &v), KRememberTable::Found::No) << "key " << i << " between " << between;
            if (i % 5 == 0) table.keepWord(keyOf(all[i]), std::int64_t(i));   // kept meanwhile: it stays
            for (; kept + between <= i; ++kept) table.keepWord(looked[kept], std::int64_t(kept) + (kept % 5 == 0));
        }
        for (; kept < all.size(); ++kept) table.keepWord(looked[kept], std::int64_t(kept) + (kept % 5 == 0));
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(keptWord(table, all[i]), std::int64_t(i)) << "key " << i << " between " << between;
    }
}

}  // namespace

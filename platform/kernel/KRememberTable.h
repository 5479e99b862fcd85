#pragma once
// The results a procedure with option remember kept, by its arguments.  One table per procedure,
// shared by its copies (KProc::rememberTable); entries are only ever added or replaced.
//
// Arguments that are all machine integers (a recursion over integers, the common case) are kept
// by their words in a table of open addressing: finding or keeping a result makes no text and
// takes no block from the heap for its key.  Any other arguments are kept by a text key in
// `byText` (see KInterpreter::callProcOther).  Both ways of calling, the ordinary one and the one
// over machine words, find the same entry for the same machine integers.
//
// Layout: `slots_` (a power of two long, at most half full) holds for each entry the high half
// of its key's hash and its index among the entries, which are kept in the order they were made
// in blocks that never move (`blocks_`).  An entry holds a key of up to kWordsInEntry words
// itself (a recursion's n and k), a longer one in `words_`; its result is either a machine
// integer in the entry (a call over words kept it) or a value in `values_` (an ordinary call kept
// the value it made).  Slots and entries are plain words: the slots stay small for the look-ups,
// which jump about them, and a table that grows to tens of thousands of results neither moves
// its entries nor reads them out of order to refill its slots.  Indices, not pointers, as the
// slots grow.  Kept in 88-byte records moved at every doubling and reached through two arrays
// besides the slots, the 13,864 results of p(200, 200) (remembered_partitions_200) took a fifth
// more time (perf samples).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KValue.h"

class KRememberTable {
public:
    // Machine-integer arguments as a key, hashed once for a look-up and the result kept after.
    // A look-up that finds nothing also notes the empty slot its probe ended at: keeping the
    // result goes on from there rather than probing the slots before it again, which held other
    // keys and still do (entries are never taken out, and their keys never change) as long as
    // the slots have not grown in between.
    class Key {
    public:
        Key(const std::int64_t* args, std::size_t count) : args_(args), count_(count), hash_(hashOf(args, count)) {}

    private:
        friend class KRememberTable;
        // Multiply and fold per word: small neighbouring integers (n, k of a recursion) spread
        // over the low bits, which pick the slot.
        static std::uint64_t hashOf(const std::int64_t* args, std::size_t count) {
            std::uint64_t h = count * 0x9E3779B97F4A7C15ULL;
            for (std::size_t i = 0; i < count; ++i) {
                h = (h ^ std::uint64_t(args[i])) * 0xBF58476D1CE4E5B9ULL;
                h ^= h >> 31;
            }
            return h;
        }
        const std::int64_t* args_;
        std::size_t count_;
        std::uint64_t hash_;
        mutable std::size_t from_ = 0;        // the slot a look-up that found nothing ended at
        mutable std::size_t fromSlots_ = 0;   // the number of slots then (0: no such look-up)
    };

    // What find answers: no result kept, a machine integer, or another value.
    enum class Found : std::uint8_t { No, Word, Value };

    // The result kept for the key: Word with *word set, Value with *value set (good until the
    // next result is kept), or No (noting in the key where the look-up ended).
    [[gnu::always_inline]] Found find(const Key& key, std::int64_t* word, const KValue** value) const {
        if (slots_.empty()) return Found::No;
        const std::uint32_t high = std::uint32_t(key.hash_ >> 32);
        std::size_t i = key.hash_ & mask();
        for (; slots_[i].entry != kNone; i = (i + 1) & mask()) {
            if (slots_[i].high != high) continue;
            const Entry& e = entry(slots_[i].entry);
            if (!same(e, key.args_, key.count_)) continue;
            if (e.value == kNone) {
                *word = e.word;
                return Found::Word;
            }
            *value = &values_[e.value];
            return Found::Value;
        }
        key.from_ = i;
        key.fromSlots_ = slots_.size();
        return Found::No;
    }

    // Keeps the machine integer `word` as the result for the key, unless a result is kept for
    // it already (one that a call made again while this one ran kept first): that stays.
    void keepWord(const Key& key, std::int64_t word) {
        auto [e, made] = place(key.args_, key.count_, key.hash_, key.from_, key.fromSlots_);
        if (made) e->word = word;
    }

    // Keeps `value` as the result for the key, in place of any kept for it.
    void keep(const Key& key, KValue value) {
        Entry* e = place(key.args_, key.count_, key.hash_, key.from_, key.fromSlots_).first;
        if (e->value == kNone) {
            e->value = std::uint32_t(values_.size());
            values_.push_back(std::move(value));
        } else {
            values_[e->value] = std::move(value);
        }
    }

    // Results for arguments that are not all machine integers, by the text key callProcOther
    // makes.
    std::unordered_map<std::string, KValue> byText;

private:
    static constexpr std::size_t kWordsInEntry = 2;
    static constexpr std::uint32_t kNone = UINT32_MAX;   // a slot without an entry; an entry without a value
    static constexpr std::size_t kFirstSlots = 16;
    static constexpr std::size_t kEntriesPerBlock = 512;   // 20 KB
    struct Slot {
        std::uint32_t high = 0;        // the high half of the entry's hash
        std::uint32_t entry = kNone;   // its index in entries_
    };
    struct Entry {
        // The key's words when they are at most kWordsInEntry; else words_ from keys[0].
        std::int64_t keys[kWordsInEntry];
        std::uint64_t hash;     // kept for refilling the slots
        std::int64_t word;      // the result, when value is kNone
        std::uint32_t count;    // the key's number of words
        std::uint32_t value;    // the result's index in values_, or kNone
    };

    std::size_t mask() const { return slots_.size() - 1; }
    Entry& entry(std::size_t n) const { return blocks_[n / kEntriesPerBlock][n % kEntriesPerBlock]; }

    bool same(const Entry& e, const std::int64_t* args, std::size_t count) const {
        if (e.count != count) return false;
        const std::int64_t* words = count <= kWordsInEntry ? e.keys : words_.data() + e.keys[0];
        for (std::size_t i = 0; i < count; ++i)   // a few words: no call of memcmp
            if (words[i] != args[i]) return false;
        return true;
    }

    // The entry for the words `args` (whose hash is `hash`), and whether it was made now
    // (holding the word 0 and no value) rather than found.  Good until the next entry is made.
    // The probe starts at slot `from` when the slots are still `fromSlots` long (see Key).
    // Out of line, its key comes in registers: a Key by reference would hold the caller's key in
    // memory, and a recursion over words calls this at every level.
    std::pair<Entry*, bool> place(const std::int64_t* args, std::size_t count, std::uint64_t hash, std::size_t from,
                                  std::size_t fromSlots) {
        if (2 * (entries_ + 1) > slots_.size()) grow();
        const std::uint32_t high = std::uint32_t(hash >> 32);
        std::size_t i = fromSlots == slots_.size() ? from : hash & mask();
        for (; slots_[i].entry != kNone; i = (i + 1) & mask())
            if (slots_[i].high == high && same(entry(slots_[i].entry), args, count))
                return {&entry(slots_[i].entry), false};
        if (entries_ % kEntriesPerBlock == 0) blocks_.push_back(std::make_unique_for_overwrite<Entry[]>(kEntriesPerBlock));
        slots_[i] = {high, std::uint32_t(entries_)};
        Entry& e = entry(entries_++);
        e.hash = hash;
        e.word = 0;
        e.count = std::uint32_t(count);
        e.value = kNone;
        if (count <= kWordsInEntry) {
            for (std::size_t k = 0; k < count; ++k) e.keys[k] = args[k];
        } else {
            e.keys[0] = std::int64_t(words_.size());
            words_.insert(words_.end(), args, args + count);
        }
        return {&e, true};
    }

    // Twice the slots, refilled from the entries in their order (reading them as they lie).
    void grow() {
        std::vector<Slot> slots(slots_.empty() ? kFirstSlots : 2 * slots_.size());
        const std::size_t m = slots.size() - 1;
        for (std::size_t n = 0; n < entries_; ++n) {
            const std::uint64_t hash = entry(n).hash;
            std::size_t i = hash & m;
            while (slots[i].entry != kNone) i = (i + 1) & m;
            slots[i] = {std::uint32_t(hash >> 32), std::uint32_t(n)};
        }
        slots_ = std::move(slots);
    }

    std::vector<Slot> slots_;
    // The entries in the order they were made, in blocks of kEntriesPerBlock that stay where
    // they are as more are made (a growing array moved them all at every doubling).
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::size_t entries_ = 0;
    std::vector<std::int64_t> words_;   // the keys longer than kWordsInEntry
    std::vector<KValue> values_;
};

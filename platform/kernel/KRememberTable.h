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
// of its key's hash and its index in `entries_`; an entry's words are `count` words of `words_`
// from `wordsAt`.  Indices, not pointers, as the arrays grow.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KValue.h"

class KRememberTable {
public:
    // The result kept for these machine-integer arguments, or null.  The pointer is good until
    // the next result is kept.
    const KValue* find(const std::int64_t* args, std::size_t count) const {
        if (slots_.empty()) return nullptr;
        const std::uint64_t h = hash(args, count);
        for (std::size_t i = h & mask(); slots_[i].entry != kNone; i = (i + 1) & mask())
            if (slots_[i].high == std::uint32_t(h >> 32) && same(entries_[slots_[i].entry], args, count))
                return &entries_[slots_[i].entry].value;
        return nullptr;
    }

    // The place of the result for these machine-integer arguments, and whether it was made now
    // (holding the integer 0) rather than found.  The pointer is good until the next result is
    // kept.
    std::pair<KValue*, bool> place(const std::int64_t* args, std::size_t count) {
        if (2 * (entries_.size() + 1) > slots_.size()) grow();
        const std::uint64_t h = hash(args, count);
        std::size_t i = h & mask();
        for (; slots_[i].entry != kNone; i = (i + 1) & mask())
            if (slots_[i].high == std::uint32_t(h >> 32) && same(entries_[slots_[i].entry], args, count))
                return {&entries_[slots_[i].entry].value, false};
        slots_[i] = {std::uint32_t(h >> 32), std::uint32_t(entries_.size())};
        entries_.push_back({std::uint32_t(words_.size()), std::uint32_t(count), h, KValue()});
        words_.insert(words_.end(), args, args + count);
        return {&entries_.back().value, true};
    }

    // Results for arguments that are not all machine integers, by the text key callProcOther
    // makes.
    std::unordered_map<std::string, KValue> byText;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;   // a slot without an entry
    static constexpr std::size_t kFirstSlots = 16;
    struct Slot {
        std::uint32_t high = 0;     // the high half of the entry's hash
        std::uint32_t entry = kNone;
    };
    struct Entry {
        std::uint32_t wordsAt;   // where its words begin in words_
        std::uint32_t count;
        std::uint64_t hash;   // kept for growing the slots
        KValue value;
    };

    std::size_t mask() const { return slots_.size() - 1; }

    // Multiply and fold per word: small neighbouring integers (n, k of a recursion) spread over
    // the low bits, which pick the slot.
    static std::uint64_t hash(const std::int64_t* args, std::size_t count) {
        std::uint64_t h = count * 0x9E3779B97F4A7C15ULL;
        for (std::size_t i = 0; i < count; ++i) {
            h = (h ^ std::uint64_t(args[i])) * 0xBF58476D1CE4E5B9ULL;
            h ^= h >> 31;
        }
        return h;
    }

    bool same(const Entry& e, const std::int64_t* args, std::size_t count) const {
        if (e.count != count) return false;
        const std::int64_t* words = words_.data() + e.wordsAt;
        for (std::size_t i = 0; i < count; ++i)   // a few words: no call of memcmp
            if (words[i] != args[i]) return false;
        return true;
    }

    void grow() {
        std::vector<Slot> slots(slots_.empty() ? kFirstSlots : 2 * slots_.size());
        const std::size_t m = slots.size() - 1;
        for (std::size_t e = 0; e < entries_.size(); ++e) {
            std::size_t i = entries_[e].hash & m;
            while (slots[i].entry != kNone) i = (i + 1) & m;
            slots[i] = {std::uint32_t(entries_[e].hash >> 32), std::uint32_t(e)};
        }
        slots_ = std::move(slots);
    }

    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    std::vector<std::int64_t> words_;
};

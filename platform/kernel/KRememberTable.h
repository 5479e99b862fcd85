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
// Layout: `slots_` (a power of two long, at most half full) holds the entries themselves: a key
// of up to kWordsInSlot words in the slot (a recursion's n and k), a longer one in `words_`; the
// result either a machine integer in the slot (a call over words kept it) or a value in `values_`
// (an ordinary call kept the value it made).  A look-up reads one slot per probe, and a table
// that grows to tens of thousands of results moves plain words.  Indices, not pointers, as the
// arrays grow.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KValue.h"

class KRememberTable {
public:
    // Machine-integer arguments as a key, hashed once for a look-up and the result kept after.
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
    };

    // What find answers: no result kept, a machine integer, or another value.
    enum class Found : std::uint8_t { No, Word, Value };

    // The result kept for the key: Word with *word set, Value with *value set (good until the
    // next result is kept), or No.
    Found find(const Key& key, std::int64_t* word, const KValue** value) const {
        if (slots_.empty()) return Found::No;
        for (std::size_t i = key.hash_ & mask(); slots_[i].count != kEmpty; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.hash != key.hash_ || !same(s, key)) continue;
            if (s.value == kNoValue) {
                *word = s.word;
                return Found::Word;
            }
            *value = &values_[s.value];
            return Found::Value;
        }
        return Found::No;
    }

    // Keeps the machine integer `word` as the result for the key, unless a result is kept for
    // it already (one that a call made again while this one ran kept first): that stays.
    void keepWord(const Key& key, std::int64_t word) {
        auto [s, made] = place(key);
        if (made) s->word = word;
    }

    // Keeps `value` as the result for the key, in place of any kept for it.
    void keep(const Key& key, KValue value) {
        Slot* s = place(key).first;
        if (s->value == kNoValue) {
            s->value = std::uint32_t(values_.size());
            values_.push_back(std::move(value));
        } else {
            values_[s->value] = std::move(value);
        }
    }

    // Results for arguments that are not all machine integers, by the text key callProcOther
    // makes.
    std::unordered_map<std::string, KValue> byText;

private:
    static constexpr std::size_t kWordsInSlot = 2;
    static constexpr std::uint32_t kEmpty = UINT32_MAX;       // the count of a slot without an entry
    static constexpr std::uint32_t kNoValue = UINT32_MAX;     // the result is the slot's word
    static constexpr std::size_t kFirstSlots = 16;
    struct Slot {
        std::uint64_t hash = 0;   // the key's hash, also for growing the slots
        // The key's words when they are at most kWordsInSlot; else words_ from keys[0].
        std::int64_t keys[kWordsInSlot] = {};
        std::int64_t word = 0;            // the result, when value is kNoValue
        std::uint32_t count = kEmpty;     // the key's number of words
        std::uint32_t value = kNoValue;   // the result's index in values_
    };

    std::size_t mask() const { return slots_.size() - 1; }

    bool same(const Slot& s, const Key& key) const {
        if (s.count != key.count_) return false;
        const std::int64_t* words = key.count_ <= kWordsInSlot ? s.keys : words_.data() + s.keys[0];
        for (std::size_t i = 0; i < key.count_; ++i)   // a few words: no call of memcmp
            if (words[i] != key.args_[i]) return false;
        return true;
    }

    // The slot of the key's entry, and whether it was made now (holding the word 0 and no
    // value) rather than found.  Good until the next entry is made.
    std::pair<Slot*, bool> place(const Key& key) {
        if (2 * (entries_ + 1) > slots_.size()) grow();
        std::size_t i = key.hash_ & mask();
        for (; slots_[i].count != kEmpty; i = (i + 1) & mask())
            if (slots_[i].hash == key.hash_ && same(slots_[i], key)) return {&slots_[i], false};
        Slot& s = slots_[i];
        s.hash = key.hash_;
        s.count = std::uint32_t(key.count_);
        if (key.count_ <= kWordsInSlot) {
            for (std::size_t k = 0; k < key.count_; ++k) s.keys[k] = key.args_[k];
        } else {
            s.keys[0] = std::int64_t(words_.size());
            words_.insert(words_.end(), key.args_, key.args_ + key.count_);
        }
        ++entries_;
        return {&s, true};
    }

    void grow() {
        std::vector<Slot> slots(slots_.empty() ? kFirstSlots : 2 * slots_.size());
        const std::size_t m = slots.size() - 1;
        for (const Slot& s : slots_) {
            if (s.count == kEmpty) continue;
            std::size_t i = s.hash & m;
            while (slots[i].count != kEmpty) i = (i + 1) & m;
            slots[i] = s;
        }
        slots_ = std::move(slots);
    }

    std::vector<Slot> slots_;
    std::size_t entries_ = 0;           // slots in use
    std::vector<std::int64_t> words_;   // the keys longer than kWordsInSlot
    std::vector<KValue> values_;
};

#pragma once
// A set of addresses in one flat table: open addressing, linear probing, at most half full.
// The kernel lists the blocks GMP takes while a statement runs here (kkernel.cpp), one insert
// and one erase for every GMP number FLINT makes; a node-based set cost a second allocation
// and a rehash on top of each of GMP's, about a fifth of a long series' work.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class KernelBlockList {
public:
    void insert(void* p) {
        if (2 * (count_ + 1) > slots_.size()) regrow();
        std::size_t i = home(p);
        while (slots_[i] != nullptr) {
            if (slots_[i] == p) return;
            i = (i + 1) & mask();
        }
        slots_[i] = p;
        ++count_;
    }
    // True when p was listed (and is no longer).
    bool erase(void* p) {
        if (count_ == 0) return false;
        std::size_t i = home(p);
        while (slots_[i] != p) {
            if (slots_[i] == nullptr) return false;
            i = (i + 1) & mask();
        }
        // Backward shift: later entries of the probe run move into the gap, so a look-up never
        // stops early at a hole.
        for (std::size_t j = (i + 1) & mask(); slots_[j] != nullptr; j = (j + 1) & mask()) {
            std::size_t h = home(slots_[j]);
            if (((j - h) & mask()) >= ((j - i) & mask())) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = nullptr;
        --count_;
        return true;
    }
    bool contains(void* p) const {
        if (count_ == 0) return false;
        for (std::size_t i = home(p); slots_[i] != nullptr; i = (i + 1) & mask())
            if (slots_[i] == p) return true;
        return false;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    template <class F>
    void forEach(F f) const {
        for (void* p : slots_)
            if (p != nullptr) f(p);
    }
    // Makes the table `slots` long (a power of two) and empty; its pages are touched here, so
    // a caller that sets it up ahead of the work does not pay for them during it.  False when
    // the memory was not there: the table is then empty and grows from nothing when used.
    bool reset(std::size_t slots) noexcept {
        if (slots_.size() == slots) {
            if (count_ != 0) std::fill(slots_.begin(), slots_.end(), nullptr);
            count_ = 0;
            return true;
        }
        std::vector<void*>().swap(slots_);
        count_ = 0;
        try {
            slots_.assign(slots, nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    std::size_t capacity() const { return slots_.size(); }

private:
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t home(void* p) const {
        auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }
    // Doubles the table.  The new table is made first: when that allocation fails the list
    // stays as it was.
    void regrow() {
        std::vector<void*> old(slots_.empty() ? 64 : 2 * slots_.size(), nullptr);
        old.swap(slots_);
        count_ = 0;
        for (void* p : old)
            if (p != nullptr) insert(p);   // a quarter full at most: no further growth
    }

    std::vector<void*> slots_;   // a power of two in size, or empty
    std::size_t count_ = 0;
};

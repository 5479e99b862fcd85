#pragma once
// Blocks of one size kept when given back, for the next block taken: an object that a loop of the
// language makes and drops at every pass (a closure, the text of a short string) then takes no
// block from the heap and gives none back.  Each kind of object (Tag) has its own few blocks per
// thread, as values are made and dropped on the interpreter's thread; blocks past those go back
// to the heap, and so does a block of another size than the first one kept.
//
// The kept list has no destructor, so a block given back after the thread's objects are
// destroyed (by an object a static holds) still finds it: by then the list is closed, and blocks
// go straight back to the heap.  The blocks kept are given back when the thread ends.

#include <cstddef>
#include <new>

template <class Tag>
class KBlockCache {
public:
    // Blocks kept per kind and thread (a closure is a few hundred bytes, a string's part less).
    static constexpr std::size_t KEPT = 16;

    static void* take(std::size_t bytes) {
        Kept& k = kept_;
        if (k.bytes == bytes && k.count > 0) return k.blocks[--k.count];
        return ::operator new(bytes);
    }

    static void give(void* block, std::size_t bytes) {
        Kept& k = kept_;
        if (!k.closed && (k.bytes == bytes || (k.bytes == 0 && firstKept(k, bytes))) && k.count < KEPT) {
            k.blocks[k.count++] = block;
            return;
        }
        ::operator delete(block);
    }

private:
    struct Kept {
        void* blocks[KEPT];
        std::size_t count;
        std::size_t bytes;   // the one size kept (0 before the first block)
        bool closed;
    };
    // The thread's list is reached through one thread-local address (in a shared library each
    // is a call of __tls_get_addr), so a block taken or given costs one such call: the Release
    // with its guard is reached only here, once per thread.
    static inline thread_local Kept kept_{};

    // The first block kept on this thread: the size kept from now on, and the Release made.
    [[gnu::noinline, gnu::cold]] static bool firstKept(Kept& k, std::size_t bytes) {
        thread_local Release release;
        (void)release;
        k.bytes = bytes;
        return true;
    }

    // Gives the kept blocks back to the heap when the thread ends, and closes the list.
    struct Release {
        ~Release() {
            Kept& k = kept_;
            for (std::size_t i = 0; i < k.count; ++i) ::operator delete(k.blocks[i]);
            k.count = 0;
            k.closed = true;
        }
    };
};

// An allocator over KBlockCache<Tag>, for std::allocate_shared: the object and its count are
// made in one kept block.
template <class T, class Tag>
struct KBlockAllocator {
    using value_type = T;
    KBlockAllocator() = default;
    template <class U>
    KBlockAllocator(const KBlockAllocator<U, Tag>&) {}  // NOLINT(google-explicit-constructor): rebinding
    T* allocate(std::size_t n) { return static_cast<T*>(KBlockCache<Tag>::take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { KBlockCache<Tag>::give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const KBlockAllocator<U, Tag>&) const { return true; }
};

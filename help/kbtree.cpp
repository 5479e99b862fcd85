// kbtree: the B-trees over the pager (layout and invariants in kbtree.h; the page cache, the
// journal and the commit are kpager's).
//
// Every public operation runs inside a try block that is this module's guard: a failure throws
// kbt::Fail with its message; the guard drops the operation's pages (an implicit transaction is
// rolled back, so the file is untouched) and hands the message to the handle's error callback.
// Leaves and interior pages are parsed into vectors, changed there and written back whole; the
// parsers check every length against the page before reading it.
//
// What a change costs beyond the pager's part is set by the format: a value is one chain, so
// changing a long value reads its whole chain and rewrites everything behind the first changed
// byte.

#include "help/kbtree.h"

#include "help/kpager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

using kbt::Bytes;
using kbt::fail;
using kbt::rd16;
using kbt::rd32;
using kbt::wr16;
using kbt::wr32;

static_assert(KBT_PAGE_SIZE == KPager::kDefaultPageSize);

namespace {

struct Entry {
    Bytes key;
    Bytes value;
    std::size_t size() const { return key.size() + value.size() + 8; }
};

// A leaf as read: small entries, or the single entry of a big-entry leaf (its value gathered
// only when asked for).
struct Leaf {
    std::uint32_t page = 0;
    bool big = false;
    std::vector<Entry> entries;
    std::size_t used = 0;   // bytes of the small entries, without the closing 0
};

struct Interior {
    std::vector<std::uint32_t> children;   // one more than keys
    std::vector<Bytes> keys;
    std::size_t size() const {
        std::size_t s = 4 + 4;   // child 0 and the closing 0
        for (const auto& k : keys) s += 8 + k.size();
        return s;
    }
};

// A key as the caller holds it: lookups compare it in place instead of copying it.
struct KeyRef {
    const unsigned char* bytes;
    std::size_t length;
    KeyRef(const Bytes& b) : bytes(b.data()), length(b.size()) {}   // NOLINT: a key view
    KeyRef(const unsigned char* p, std::size_t n) : bytes(p), length(n) {}
    std::size_t size() const { return length; }
    const unsigned char* data() const { return bytes; }
};

struct Level {
    std::uint32_t page = 0;
    std::size_t index = 0;   // child taken (interior levels)
};

struct Path {
    unsigned tree = 0;
    Level level[KBT_MAX_HEIGHT + 1];   // 0 = leaf
};

// The keys a descent's leaf covers: those above `lower` and up to `upper` (the nearest
// separators on either side of the path; none at the tree's left or right edge).
struct LeafBounds {
    bool hasLower = false, hasUpper = false;
    Bytes lower, upper;
};

}  // namespace

struct KbtHandle {
    explicit KbtHandle(int fd) : pager(fd) {}

    KPager pager;                        // pages, cache, journal and commit
    unsigned flags = 0;                  // header flags
    std::uint32_t freeHead = 0;          // first free page, 0 = none
    unsigned treeCount = 0;              // N
    std::vector<std::uint32_t> roots;    // N root pages
    std::vector<std::uint32_t> heights;  // N heights
    std::vector<KbtCompare> compare;     // N comparisons
    KbtError error = nullptr;
    bool headerChanged = false;

    // The header fields as they were at begin, for rollback.
    std::uint32_t savedFree = 0;
    std::vector<std::uint32_t> savedRoots, savedHeights;

    // ---- free pages ------------------------------------------------------------------------

    std::uint32_t allocPage() {
        std::uint32_t n;
        if (freeHead != 0) {
            n = freeHead;
            std::uint32_t next = rd32(pager.readPage(n));
            if (next != 0 && (next >= pager.pageCount() || next == n))
                fail("corrupt help database: bad free-page link");
            freeHead = next;
        } else {
            n = pager.appendPage();
        }
        headerChanged = true;
        pager.writePage(n, Bytes(pager.pageSize(), 0));
        return n;
    }

    void freePage(std::uint32_t n) {
        Bytes p(pager.pageSize(), 0);
        wr32(p.data(), freeHead);
        pager.writePage(n, std::move(p));
        freeHead = n;
        headerChanged = true;
    }

    // ---- header ----------------------------------------------------------------------------

    Bytes headerBytes() const {
        Bytes h(pager.pageSize(), 0);
        wr16(&h[0], pager.pageSize());
        wr16(&h[2], flags);
        wr32(&h[4], pager.pageCount());
        wr32(&h[8], freeHead);
        wr32(&h[12], treeCount);
        for (unsigned i = 0; i < treeCount; ++i) {
            wr32(&h[16 + 8 * i], roots[i]);
            wr32(&h[20 + 8 * i], heights[i]);
        }
        return h;
    }

    // Reads the header page; `full` also takes page size, flags and tree count.
    void readHeader(bool full, unsigned expectedTrees) {
        const int fd = pager.fd();
        if (full) {
            unsigned char first[4];
            ssize_t r;
            do r = pread(fd, first, 4, 0);
            while (r < 0 && errno == EINTR);
            if (r != 4) fail("read failed");
            const unsigned size = rd16(first);
            if (size < 128) fail("corrupt help database: bad page size");
            pager.setPageSize(size);
        }
        const unsigned pageSize = pager.pageSize();
        Bytes h = pager.readHeaderPage();
        std::uint32_t n = rd32(&h[12]);
        if (full) {
            if (n != expectedTrees) fail("corrupt help database: wrong number of trees");
            if (16 + 8 * std::size_t(n) > pageSize) fail("corrupt help database: bad page size");
            treeCount = n;
            flags = rd16(&h[2]);
        } else if (n != treeCount) {
            fail("corrupt help database: wrong number of trees");
        }
        std::uint32_t next = rd32(&h[4]);
        std::uint32_t free = rd32(&h[8]);
        if (next == 0 || (free != 0 && free >= next))
            fail("corrupt help database: bad header");
        // Every page below the first unused one has been written, so the file holds them all;
        // this also bounds every chain and value length by the file's real size.
        struct stat st;
        if (fstat(fd, &st) != 0) fail("read failed");
        if (std::uint64_t(next) * pageSize > std::uint64_t(st.st_size))
            fail("corrupt help database: file shorter than its header says");
        std::vector<std::uint32_t> r(treeCount), ht(treeCount);
        for (unsigned i = 0; i < treeCount; ++i) {
            r[i] = rd32(&h[16 + 8 * i]);
            ht[i] = rd32(&h[20 + 8 * i]);
            if (r[i] >= next || ht[i] > KBT_MAX_HEIGHT || (r[i] == 0 && ht[i] != 0))
                fail("corrupt help database: bad tree root");
        }
        pager.setPageCount(next);
        freeHead = free;
        roots = std::move(r);
        heights = std::move(ht);
    }

    // ---- transactions ----------------------------------------------------------------------

    void begin() {
        pager.begin();
        savedFree = freeHead;
        savedRoots = roots;
        savedHeights = heights;
        headerChanged = false;
    }

    void rollback() {
        if (!pager.inTransaction()) return;
        pager.rollback();
        freeHead = savedFree;
        roots = savedRoots;
        heights = savedHeights;
        headerChanged = false;
    }

    void commit() {
        if (!pager.inTransaction()) return;
        if (!pager.dirty() && !headerChanged) {
            rollback();   // nothing to write; just leave the transaction
            return;
        }
        const Bytes h = headerBytes();
        pager.commit(h.data());
        headerChanged = false;
    }

    // ---- parsing ---------------------------------------------------------------------------

    bool smallEntry(std::size_t k, std::size_t v) const { return k + v + 12 < pager.pageSize() / 2; }

    std::size_t maxKey() const { return pager.pageSize() - 24; }

    // Parses a leaf page; a big-entry leaf yields its key and, when `gather`, its whole value.
    Leaf parseLeaf(std::uint32_t n, bool gather) {
        Leaf leaf;
        leaf.page = n;
        const unsigned char* p = pager.readPage(n);
        const std::size_t P = pager.pageSize();
        std::size_t off = 0;
        while (true) {
            if (off + 4 > P) fail("corrupt help database: leaf without end");
            std::size_t k = rd32(&p[off]);
            if (k == 0) break;
            if (k > P || off + 8 + k > P) fail("corrupt help database: bad key length");
            std::size_t v = rd32(&p[off + 4 + k]);
            if (off == 0 && !smallEntry(k, v)) {
                if (v > std::size_t(pager.pageCount()) * P) fail("corrupt help database: bad value length");
                leaf.big = true;
                Entry e;
                e.key.assign(p + 4, p + 4 + std::ptrdiff_t(k));
                if (gather) e.value = gatherChain(p, k, v);
                leaf.entries.push_back(std::move(e));
                return leaf;
            }
            if (!smallEntry(k, v) || off + 8 + k + v > P)
                fail("corrupt help database: bad entry length");
            Entry e;
            e.key.assign(p + std::ptrdiff_t(off + 4), p + std::ptrdiff_t(off + 4 + k));
            e.value.assign(p + std::ptrdiff_t(off + 8 + k),
                           p + std::ptrdiff_t(off + 8 + k + v));
            leaf.entries.push_back(std::move(e));
            off += 8 + k + v;
        }
        leaf.used = off;
        return leaf;
    }

    // Follows a chain from its first page; every link is checked, and the bytes left shrink
    // with each page, so the loop ends.  `pages` receives the chain's page numbers.
    Bytes gatherChain(const unsigned char* first, std::size_t k, std::size_t v,
                      std::vector<std::uint32_t>* pages = nullptr) {
        const std::size_t P = pager.pageSize();
        Bytes value;
        if (k + v + 8 <= P) {
            value.assign(first + std::ptrdiff_t(8 + k),
                         first + std::ptrdiff_t(8 + k + v));
            return value;
        }
        if (k + 12 > P) fail("corrupt help database: bad key length");
        value.reserve(v);
        std::size_t take = P - k - 12;
        value.insert(value.end(), first + std::ptrdiff_t(8 + k),
                     first + std::ptrdiff_t(8 + k + take));
        std::uint32_t next = rd32(&first[P - 4]);
        while (value.size() < v) {
            pager.checkPage(next);
            if (pages) pages->push_back(next);
            const unsigned char* p = pager.readPage(next);
            std::size_t left = v - value.size();
            if (left <= P) {
                value.insert(value.end(), p, p + std::ptrdiff_t(left));
                break;
            }
            value.insert(value.end(), p, p + std::ptrdiff_t(P - 4));
            next = rd32(&p[P - 4]);
        }
        return value;
    }

    // The page numbers of a chain, following its links with the checks of gatherChain but
    // without gathering the value.
    std::vector<std::uint32_t> chainPages(std::uint32_t n) {
        std::vector<std::uint32_t> pages{n};
        const std::size_t P = pager.pageSize();
        const unsigned char* p = pager.readPage(n);
        std::size_t k = rd32(&p[0]);
        if (k == 0 || k + 8 > P) fail("corrupt help database: bad key length");
        std::size_t v = rd32(&p[4 + k]);
        if (v > std::size_t(pager.pageCount()) * P) fail("corrupt help database: bad value length");
        if (k + v + 8 <= P) return pages;
        if (k + 12 > P) fail("corrupt help database: bad key length");
        std::size_t left = v - (P - k - 12);
        std::uint32_t next = rd32(&p[P - 4]);
        while (left > 0) {
            pager.checkPage(next);
            pages.push_back(next);
            const unsigned char* q = pager.readPage(next);
            if (left <= P) break;
            left -= P - 4;
            next = rd32(&q[P - 4]);
        }
        return pages;
    }

    Interior parseInterior(std::uint32_t n) {
        Interior in;
        const unsigned char* p = pager.readPage(n);
        const std::size_t P = pager.pageSize();
        std::uint32_t c = rd32(&p[0]);
        pager.checkPage(c);
        in.children.push_back(c);
        std::size_t off = 4;
        while (true) {
            if (off + 4 > P) fail("corrupt help database: interior page without end");
            std::size_t k = rd32(&p[off]);
            if (k == 0) break;
            if (k > P || off + 8 + k > P) fail("corrupt help database: bad separator length");
            in.keys.emplace_back(p + std::ptrdiff_t(off + 4),
                                 p + std::ptrdiff_t(off + 4 + k));
            c = rd32(&p[off + 4 + k]);
            pager.checkPage(c);
            in.children.push_back(c);
            off += 8 + k;
        }
        return in;
    }

    // ---- page building ---------------------------------------------------------------------

    Bytes leafBytes(const std::vector<Entry>& entries, std::size_t from, std::size_t to) const {
        Bytes p(pager.pageSize(), 0);
        std::size_t off = 0;
        for (std::size_t i = from; i < to; ++i) {
            const Entry& e = entries[i];
            if (off + e.size() + 4 > pager.pageSize()) fail("page overflow");
            wr32(&p[off], std::uint32_t(e.key.size()));
            std::memcpy(&p[off + 4], e.key.data(), e.key.size());
            wr32(&p[off + 4 + e.key.size()], std::uint32_t(e.value.size()));
            if (!e.value.empty())
                std::memcpy(&p[off + 8 + e.key.size()], e.value.data(), e.value.size());
            off += e.size();
        }
        return p;
    }

    Bytes interiorBytes(const Interior& in) const {
        if (in.size() > pager.pageSize()) fail("page overflow");
        Bytes p(pager.pageSize(), 0);
        wr32(&p[0], in.children[0]);
        std::size_t off = 4;
        for (std::size_t i = 0; i < in.keys.size(); ++i) {
            wr32(&p[off], std::uint32_t(in.keys[i].size()));
            std::memcpy(&p[off + 4], in.keys[i].data(), in.keys[i].size());
            wr32(&p[off + 4 + in.keys[i].size()], in.children[i + 1]);
            off += 8 + in.keys[i].size();
        }
        return p;
    }

    // A small entry in a new one-page leaf, or a big entry in a new chain; returns its first page.
    // With `reuse`, its pages are taken first, in order (the caller frees what is left).
    std::uint32_t writeNewLeaf(const Entry& e, std::vector<std::uint32_t>* reuse = nullptr) {
        const std::size_t P = pager.pageSize();
        const std::size_t k = e.key.size(), v = e.value.size();
        std::size_t used = 0;
        auto allocPage = [&]() -> std::uint32_t {
            if (reuse && used < reuse->size()) return (*reuse)[used++];
            return this->allocPage();
        };
        struct Trim {
            std::vector<std::uint32_t>* reuse;
            std::size_t& used;
            ~Trim() {
                if (reuse) reuse->erase(reuse->begin(), reuse->begin() + std::ptrdiff_t(used));
            }
        } trim{reuse, used};
        if (smallEntry(k, v)) {
            std::uint32_t n = allocPage();
            pager.writePage(n, leafBytes({e}, 0, 1));
            return n;
        }
        std::uint32_t first = allocPage();
        Bytes p(P, 0);
        wr32(&p[0], std::uint32_t(k));
        std::memcpy(&p[4], e.key.data(), k);
        wr32(&p[4 + k], std::uint32_t(v));
        if (k + v + 8 <= P) {
            std::memcpy(&p[8 + k], e.value.data(), v);
            pager.writePage(first, std::move(p));
            return first;
        }
        std::size_t take = P - k - 12;
        std::memcpy(&p[8 + k], e.value.data(), take);
        std::size_t pos = take;
        std::uint32_t current = first;
        while (true) {
            std::uint32_t next = allocPage();
            wr32(&p[P - 4], next);
            pager.writePage(current, std::move(p));
            p.assign(P, 0);
            current = next;
            std::size_t left = v - pos;
            if (left <= P) {
                std::memcpy(&p[0], e.value.data() + pos, left);
                pager.writePage(current, std::move(p));
                return first;
            }
            std::memcpy(&p[0], e.value.data() + pos, P - 4);
            pos += P - 4;
        }
    }

    void freeLeaf(std::uint32_t n, bool big) {
        if (!big) {
            freePage(n);
            return;
        }
        for (std::uint32_t page : chainPages(n)) freePage(page);
    }

    // ---- descent ---------------------------------------------------------------------------

    int cmp(unsigned tree, KeyRef a, KeyRef b) const { return compare[tree](a.size(), a.data(), b.size(), b.data()); }

    // Fills levels height .. 0; the leaf page is level[0].page.  The separators are compared
    // in place in the page (descents are the most frequent step of every operation): one pass
    // over the length fields checks them and notes each separator's offset, then bisection
    // finds the first separator >= key (its child), or the last child when there is none.
    // The separators' offsets of interior pages a run of descents in one read has found, so
    // that each page's length fields are passed over once (lookupMany: a query's thousands of
    // descents pass the same few interior pages).
    using SeparatorOffsets = std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>;

    void descend(Path& path, unsigned tree, KeyRef key, LeafBounds* bounds = nullptr,
                 SeparatorOffsets* known = nullptr) {
        path.tree = tree;
        const std::size_t P = pager.pageSize();
        std::uint32_t page = roots[tree];
        std::uint32_t offsets[KBT_PAGE_SIZE / 8];
        std::vector<std::uint32_t> wide;   // pages larger than KBT_PAGE_SIZE
        for (std::uint32_t l = heights[tree]; l >= 1; --l) {
            const unsigned char* p = pager.readPage(page);
            std::uint32_t* at = offsets;
            if (P > KBT_PAGE_SIZE) {
                wide.resize(P / 8);
                at = wide.data();
            }
            std::size_t count = 0, off = 4;
            std::vector<std::uint32_t>* remembered = known ? &(*known)[page] : nullptr;
            if (remembered && !remembered->empty()) {
                at = remembered->data();
                count = remembered->size();
            } else {
                while (true) {
                    if (off + 4 > P) fail("corrupt help database: interior page without end");
                    std::size_t k = rd32(&p[off]);
                    if (k == 0) break;
                    if (k > P || off + 8 + k > P) fail("corrupt help database: bad separator length");
                    at[count++] = std::uint32_t(off);
                    off += 8 + k;
                }
                if (remembered) remembered->assign(at, at + count);
            }
            std::size_t lo = 0, hi = count;   // separators [lo, hi) undecided
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                const std::size_t o = at[mid];
                if (compare[tree](key.size(), key.data(), rd32(&p[o]), &p[o + 4]) <= 0) hi = mid;
                else lo = mid + 1;
            }
            const std::uint32_t child = lo == 0 ? rd32(&p[0]) : rd32(&p[at[lo - 1] + 4 + rd32(&p[at[lo - 1]])]);
            pager.checkPage(child);
            if (bounds) {
                // A deeper level's separators lie inside the range of the one above: tighter.
                if (lo > 0) {
                    const std::size_t o = at[lo - 1];
                    bounds->lower.assign(&p[o + 4], &p[o + 4] + rd32(&p[o]));
                    bounds->hasLower = true;
                }
                if (lo < count) {
                    const std::size_t o = at[lo];
                    bounds->upper.assign(&p[o + 4], &p[o + 4] + rd32(&p[o]));
                    bounds->hasUpper = true;
                }
            }
            path.level[l] = {page, lo};
            page = child;
        }
        path.level[0] = {page, 0};
    }

    // Makes `page` take the place of the leaf in its parent (or as root).
    void replaceLeaf(Path& path, std::uint32_t page) {
        unsigned t = path.tree;
        if (heights[t] == 0) {
            roots[t] = page;
            headerChanged = true;
            return;
        }
        Interior in = parseInterior(path.level[1].page);
        in.children[path.level[1].index] = page;
        pager.writePage(path.level[1].page, interiorBytes(in));
    }

    // Replaces the child recorded at level L with (left, separator, right).
    void insertParent(Path& path, std::uint32_t L, std::uint32_t left, const Bytes& sep,
                      std::uint32_t right) {
        unsigned t = path.tree;
        if (heights[t] < L) {
            if (L > KBT_MAX_HEIGHT) fail("tree too deep");
            Interior root;
            root.children = {left, right};
            root.keys = {sep};
            std::uint32_t n = allocPage();
            pager.writePage(n, interiorBytes(root));
            roots[t] = n;
            heights[t] = L;
            headerChanged = true;
            return;
        }
        const std::uint32_t old = path.level[L].page;
        const std::size_t idx = path.level[L].index;
        Interior in = parseInterior(old);
        if (idx >= in.children.size()) fail("corrupt help database: bad descent");
        in.children[idx] = left;
        in.children.insert(in.children.begin() + std::ptrdiff_t(idx + 1), right);
        in.keys.insert(in.keys.begin() + std::ptrdiff_t(idx), sep);
        if (in.size() < pager.pageSize()) {
            pager.writePage(old, interiorBytes(in));
            return;
        }
        // Split: (child, key) pairs go left while the left page's size before the pair plus 4
        // stays at or below P/2 - 8; the first pair that does not fit gives the separator.
        // With long keys that rule can leave a half too big for a page; then the separator
        // that keeps the larger half smallest is taken instead (keys are at most maxKey(), so
        // both halves of that split fit).
        std::size_t total = 0;
        for (const auto& k : in.keys) total += 8 + k.size();
        auto halves = [&](std::size_t j, std::size_t before) {
            std::size_t leftSize = 8 + before;
            std::size_t rightSize = 8 + (total - before - 8 - in.keys[j].size());
            return std::max(leftSize, rightSize);
        };
        std::size_t best = 0, before = 0;
        while (best + 1 < in.keys.size() && before + 8 + in.keys[best].size() + 4 <= pager.pageSize() / 2 - 8) {
            before += 8 + in.keys[best].size();
            ++best;
        }
        if (halves(best, before) > pager.pageSize()) {
            std::size_t bestSize = SIZE_MAX;
            before = 0;
            for (std::size_t j = 0; j < in.keys.size(); ++j) {
                if (halves(j, before) < bestSize) {
                    bestSize = halves(j, before);
                    best = j;
                }
                before += 8 + in.keys[j].size();
            }
        }
        Interior a, b;
        a.children.assign(in.children.begin(), in.children.begin() + std::ptrdiff_t(best + 1));
        a.keys.assign(in.keys.begin(), in.keys.begin() + std::ptrdiff_t(best));
        b.children.assign(in.children.begin() + std::ptrdiff_t(best + 1), in.children.end());
        b.keys.assign(in.keys.begin() + std::ptrdiff_t(best + 1), in.keys.end());
        std::uint32_t na = allocPage(), nb = allocPage();
        pager.writePage(na, interiorBytes(a));
        pager.writePage(nb, interiorBytes(b));
        insertParent(path, L + 1, na, in.keys[best], nb);
        freePage(old);
    }

    // Writes the entries of a small leaf that no longer fits one page as two new leaves and
    // links them into the parent in place of the old leaf.
    void splitLeaf(Path& path, const std::vector<Entry>& entries) {
        const std::size_t half = pager.pageSize() / 2;
        std::size_t copied = 0, cut = entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0 && (copied > half || copied + entries[i].size() + 4 >= pager.pageSize())) {
                cut = i;
                break;
            }
            copied += entries[i].size();
        }
        std::uint32_t left = allocPage();
        pager.writePage(left, leafBytes(entries, 0, cut));
        std::uint32_t right = allocPage();
        pager.writePage(right, leafBytes(entries, cut, entries.size()));
        std::uint32_t old = path.level[0].page;
        insertParent(path, 1, left, entries[cut - 1].key, right);
        freePage(old);
    }

    // ---- operations ------------------------------------------------------------------------

    void checkTree(unsigned tree) const {
        if (tree >= treeCount) fail("bad tree number");
    }

    void checkKey(std::size_t k) const {
        if (k == 0) fail("empty key");
        if (k > maxKey()) fail("key too long");
    }

    // Stores (key, value) as the only entry of a big leaf's place, around the leaf's small
    // entries: the ones before it, its chain, the ones after it.
    void placeBig(Path& path, const Bytes& key, std::uint32_t chain, std::vector<Entry> before,
                  const std::vector<Entry>& after, std::uint32_t oldLeaf) {
        if (before.empty() && after.empty()) {
            replaceLeaf(path, chain);
        } else if (before.empty()) {
            std::uint32_t r = allocPage();
            pager.writePage(r, leafBytes(after, 0, after.size()));
            insertParent(path, 1, chain, key, r);
        } else {
            std::uint32_t l = allocPage();
            pager.writePage(l, leafBytes(before, 0, before.size()));
            insertParent(path, 1, l, before.back().key, chain);
            if (!after.empty()) {
                std::uint32_t r = allocPage();
                pager.writePage(r, leafBytes(after, 0, after.size()));
                Path again;
                descend(again, path.tree, key);
                if (again.level[0].page != chain) fail("corrupt help database: bad descent");
                insertParent(again, 1, chain, key, r);
            }
        }
        freePage(oldLeaf);
    }

    // Insert and update share this: `mustExist` is update, `mayExist` allows an insert to
    // replace a present key.
    void put(unsigned tree, Entry e, bool mustExist) {
        checkTree(tree);
        checkKey(e.key.size());
        if (e.value.size() > 0x7fffffffu) fail("value too long");
        const bool small = smallEntry(e.key.size(), e.value.size());
        if (roots[tree] == 0) {
            if (mustExist) fail("update not found");
            roots[tree] = writeNewLeaf(e);
            heights[tree] = 0;
            headerChanged = true;
            return;
        }
        Path path;
        descend(path, tree, e.key);
        const std::uint32_t leafPage = path.level[0].page;
        Leaf leaf = parseLeaf(leafPage, false);

        if (leaf.big) {
            const Bytes& oldKey = leaf.entries[0].key;
            int c = cmp(tree, e.key, oldKey);
            if (c == 0) {
                // Replace the big entry, rewriting its chain's pages in place (so the leaf keeps
                // its page number and its parent is untouched); pages left over are freed.
                std::vector<std::uint32_t> pages = chainPages(leafPage);
                writeNewLeaf(e, &pages);
                for (std::uint32_t n : pages) freePage(n);
                return;
            }
            if (mustExist) fail("not found");
            std::uint32_t n = writeNewLeaf(e);
            if (c < 0) insertParent(path, 1, n, e.key, leafPage);
            else insertParent(path, 1, leafPage, oldKey, n);
            return;
        }

        // Small leaf: position of the key.
        std::size_t pos = 0;
        while (pos < leaf.entries.size() && cmp(tree, e.key, leaf.entries[pos].key) > 0) ++pos;
        const bool present = pos < leaf.entries.size() && cmp(tree, e.key, leaf.entries[pos].key) == 0;
        if (mustExist && !present) fail("not found");
        std::size_t used = leaf.used;
        if (present) used -= leaf.entries[pos].size();

        if (small) {
            std::vector<Entry> entries = std::move(leaf.entries);
            if (present) entries[pos] = std::move(e);
            else entries.insert(entries.begin() + std::ptrdiff_t(pos), std::move(e));
            const std::size_t size = used + entries[pos].size() + 4;
            if (present ? size <= pager.pageSize() : size < pager.pageSize()) {
                pager.writePage(leafPage, leafBytes(entries, 0, entries.size()));
                return;
            }
            splitLeaf(path, entries);
            return;
        }

        // A big entry: its own chain, between the smaller and the greater keys of the leaf.
        std::uint32_t chain = writeNewLeaf(e);
        std::vector<Entry> before(std::make_move_iterator(leaf.entries.begin()),
                                  std::make_move_iterator(leaf.entries.begin() + std::ptrdiff_t(pos)));
        std::vector<Entry> after(
            std::make_move_iterator(leaf.entries.begin() + std::ptrdiff_t(pos + (present ? 1 : 0))),
            std::make_move_iterator(leaf.entries.end()));
        placeBig(path, e.key, chain, std::move(before), after, leafPage);
    }

    void remove(unsigned tree, const Bytes& key) {
        checkTree(tree);
        if (roots[tree] == 0) fail("not found");
        Path path;
        descend(path, tree, key);
        const std::uint32_t leafPage = path.level[0].page;
        Leaf leaf = parseLeaf(leafPage, false);
        if (leaf.big) {
            if (cmp(tree, key, leaf.entries[0].key) != 0) fail("not found");
            std::uint32_t n = allocPage();   // a fresh empty leaf takes the chain's place
            replaceLeaf(path, n);
            freeLeaf(leafPage, true);
            return;
        }
        for (std::size_t i = 0; i < leaf.entries.size(); ++i) {
            int c = cmp(tree, key, leaf.entries[i].key);
            if (c < 0) break;
            if (c == 0) {
                leaf.entries.erase(leaf.entries.begin() + std::ptrdiff_t(i));
                pager.writePage(leafPage, leafBytes(leaf.entries, 0, leaf.entries.size()));
                return;
            }
        }
        fail("not found");
    }

    // Looks for `key` among the entries of leaf page `leaf` from byte `off` on (0, or an entry
    // whose key is smaller than `key`), checking each entry it passes.  Found: visits the entry
    // (a big one gathered from its chain) and answers the visitor's result in `result`.  On
    // return `off` is the entry found, the first greater one or the end of the entries.
    bool findInLeaf(unsigned tree, std::uint32_t leaf, KeyRef key, std::size_t& off, KbtVisitor visitor,
                    void* user, int& result) {
        // The leaf's small entries are compared in place; a big entry is gathered.
        const unsigned char* p = pager.readPage(leaf);
        const std::size_t P = pager.pageSize();
        while (true) {
            if (off + 4 > P) fail("corrupt help database: leaf without end");
            std::size_t k = rd32(&p[off]);
            if (k == 0) return false;
            if (k > P || off + 8 + k > P) fail("corrupt help database: bad key length");
            std::size_t v = rd32(&p[off + 4 + k]);
            const bool small = smallEntry(k, v);
            if (!small && off != 0) fail("corrupt help database: bad entry length");
            if (small && off + 8 + k + v > P) fail("corrupt help database: bad entry length");
            int c = compare[tree](key.size(), key.data(), k, &p[off + 4]);
            if (c < 0) return false;
            if (c == 0) {
                if (small) {
                    result = visitor(user, k, &p[off + 4], v, &p[off + 8 + k]);
                    return true;
                }
                Leaf full = parseLeaf(leaf, true);
                const Entry& f = full.entries[0];
                result = visitor(user, f.key.size(), f.key.data(), f.value.size(), f.value.data());
                return true;
            }
            if (!small) return false;
            off += 8 + k + v;
        }
    }

    int lookup(unsigned tree, KeyRef key, KbtVisitor visitor, void* user) {
        checkTree(tree);
        if (roots[tree] == 0) return 0;
        Path path;
        descend(path, tree, key);
        std::size_t off = 0;
        int result = 0;
        return findInLeaf(tree, path.level[0].page, key, off, visitor, user, result) ? result : 0;
    }

    // lookup of each key in turn.  A key inside the range of the leaf the key before it ended
    // in is looked for there, from that key's place on when it is greater, without a descent:
    // keys that come in the tree's order (the ids of a query's hits) then cost one pass over
    // each leaf they fall in instead of a descent and a scan from the leaf's start each.
    void lookupMany(unsigned tree, std::size_t count, const KbtKey* keys, KbtManyVisitor visitor, void* user) {
        checkTree(tree);
        if (roots[tree] == 0) return;
        struct Found {
            KbtManyVisitor visitor;
            void* user;
            std::size_t index;
        } found{visitor, user, 0};
        const KbtVisitor relay = [](void* u, std::size_t, const unsigned char*, std::size_t vl, const unsigned char* v) {
            auto* f = static_cast<Found*>(u);
            f->visitor(f->user, f->index, vl, v);
            return 1;
        };
        Path path;
        LeafBounds bounds;
        SeparatorOffsets known;
        bool haveLeaf = false;
        std::size_t off = 0;
        KeyRef previous(nullptr, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const KeyRef key(static_cast<const unsigned char*>(keys[i].bytes), keys[i].length);
            // A key above the previous one is above the leaf's lower bound too.
            const bool after = haveLeaf && cmp(tree, key, previous) > 0;
            const bool inLeaf = haveLeaf &&
                                (after || !bounds.hasLower || cmp(tree, key, KeyRef(bounds.lower)) > 0) &&
                                (!bounds.hasUpper || cmp(tree, key, KeyRef(bounds.upper)) <= 0);
            if (!inLeaf) {
                // The bounds' buffers are kept for the next descent.
                bounds.hasLower = bounds.hasUpper = false;
                descend(path, tree, key, &bounds, &known);
                haveLeaf = true;
                off = 0;
            } else if (!after) {
                off = 0;
            }
            found.index = i;
            int ignored = 0;
            findInLeaf(tree, path.level[0].page, key, off, relay, &found, ignored);
            previous = key;
        }
    }

    // mode 0: from the first entry; 1: from key forwards; 2: from key backwards.
    void walk(unsigned tree, int mode, const Bytes& key, KbtVisitor visitor, void* user) {
        checkTree(tree);
        if (roots[tree] == 0) return;
        const bool backwards = mode == 2;
        const std::uint32_t height = heights[tree];
        std::vector<Interior> levels(height + 1);
        std::vector<std::size_t> index(height + 1, 0);
        std::uint64_t leavesVisited = 0;

        // Descends from level `from` (whose page is in levels[from]) to a leaf, taking the key's
        // child, the first or the last.
        auto down = [&](std::uint32_t from, bool byKey, bool last) -> std::uint32_t {
            std::uint32_t page = 0;
            for (std::uint32_t l = from; l >= 1; --l) {
                const Interior& in = levels[l];
                std::size_t i = 0;
                if (byKey) {
                    while (i < in.keys.size() && cmp(tree, key, in.keys[i]) > 0) ++i;
                } else if (last) {
                    i = in.children.size() - 1;
                }
                index[l] = i;
                page = in.children[i];
                if (l > 1) levels[l - 1] = parseInterior(page);
            }
            return page;
        };

        std::uint32_t leafPage = roots[tree];
        if (height > 0) {
            levels[height] = parseInterior(roots[tree]);
            leafPage = down(height, mode != 0, false);
        }
        bool first = true;
        while (true) {
            if (++leavesVisited > pager.pageCount()) fail("corrupt help database: tree has a cycle");
            // Outside a transaction a walk keeps no more than one leaf's pages: what it needs
            // of the levels above is parsed into `levels`.
            if (pager.outermost()) pager.dropReadCache();
            Leaf leaf = parseLeaf(leafPage, true);
            std::size_t n = leaf.entries.size();
            for (std::size_t k = 0; k < n; ++k) {
                const Entry& e = leaf.entries[backwards ? n - 1 - k : k];
                if (first && mode == 1 && cmp(tree, e.key, key) < 0) continue;
                if (first && mode == 2 && cmp(tree, e.key, key) > 0) continue;
                if (visitor(user, e.key.size(), e.key.data(), e.value.size(), e.value.data()) == 0)
                    return;
            }
            first = false;
            // Next (previous) leaf: the lowest level with a further child moves on.
            std::uint32_t l = 1;
            while (l <= height) {
                if (!backwards && index[l] + 1 < levels[l].children.size()) break;
                if (backwards && index[l] > 0) break;
                ++l;
            }
            if (l > height) return;
            index[l] += backwards ? std::size_t(-1) : 1;
            std::uint32_t page = levels[l].children[index[l]];
            if (l == 1) {
                leafPage = page;
            } else {
                levels[l - 1] = parseInterior(page);
                leafPage = down(l - 1, false, backwards);
            }
        }
    }

    // Runs one change in a transaction of its own unless one is open.
    template <class F>
    int change(F&& f) {
        const bool implicit = !pager.inTransaction();
        if (implicit) begin();
        try {
            f();
            if (implicit) commit();
            return 1;
        } catch (...) {
            if (implicit) rollback();
            throw;
        }
    }

    void report(const char* message) const {
        (error ? error : kbtree_default_error)(message);
    }
};

void kbtree_default_error(const char* message) {
    std::fprintf(stderr, "Fatal error: %s\n", message);
    std::fflush(stderr);
    std::exit(-1);
}

int kbtree_compare_string(std::size_t len1, const unsigned char* key1, std::size_t len2,
                          const unsigned char* key2) {
    std::size_t n = std::min(len1, len2);
    for (std::size_t i = 0; i < n; ++i) {
        if (key1[i] != key2[i]) return int(key1[i]) - int(key2[i]);
        if (key1[i] == 0) break;
    }
    return len1 < len2 ? -1 : len1 > len2 ? 1 : 0;
}

int kbtree_compare_int16(std::size_t len1, const unsigned char* key1, std::size_t len2,
                         const unsigned char* key2) {
    auto value = [](std::size_t len, const unsigned char* k) {
        unsigned v = (len > 0 ? k[0] : 0) | (len > 1 ? k[1] << 8 : 0);
        return int(std::int16_t(std::uint16_t(v)));
    };
    return value(len1, key1) - value(len2, key2);
}

namespace {

// The guard of every public operation; returns `failed` after reporting.
template <class F>
auto guarded(KbtHandle* h, F&& f, decltype(f()) failed) -> decltype(f()) {
    // Pages read outside a transaction are held until the outermost operation ends.
    struct Depth {
        KPager& pager;
        explicit Depth(KPager& p) : pager(p) { pager.enter(); }
        ~Depth() { pager.leave(); }
    };
    std::string message;
    try {
        Depth depth(h->pager);
        return f();
    } catch (const kbt::Fail& e) {
        message = e.message;
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    }
    h->report(message.c_str());
    return failed;
}

Bytes toBytes(std::size_t n, const void* p) {
    auto* b = static_cast<const unsigned char*>(p);
    return n && b ? Bytes(b, b + n) : Bytes(n, 0);
}

}  // namespace

KbtHandle* kbtree_create(int fd, unsigned trees, const KbtCompare* compare, KbtError error) {
    std::unique_ptr<KbtHandle> owner(new (std::nothrow) KbtHandle(fd));
    KbtHandle* h = owner.get();
    if (!h) {
        (error ? error : kbtree_default_error)("out of memory");
        return nullptr;
    }
    h->error = error;
    h->treeCount = trees;
    h->compare.assign(compare, compare + trees);
    h->roots.assign(trees, 0);
    h->heights.assign(trees, 0);
    KbtHandle* result = guarded(
        h,
        [&]() -> KbtHandle* {
            if (16 + 8 * std::size_t(trees) > h->pager.pageSize()) fail("too many trees");
            Bytes header = h->headerBytes();
            h->pager.writeRaw(0, header.data());
            return h;
        },
        nullptr);
    // A callback that throws leaves through here too; the owner frees the handle.
    if (result) owner.release();
    return result;
}

KbtHandle* kbtree_open(int fd, unsigned trees, const KbtCompare* compare, KbtError error) {
    std::unique_ptr<KbtHandle> owner(new (std::nothrow) KbtHandle(fd));
    KbtHandle* h = owner.get();
    if (!h) {
        (error ? error : kbtree_default_error)("out of memory");
        return nullptr;
    }
    h->error = error;
    h->compare.assign(compare, compare + trees);
    KbtHandle* result = guarded(
        h,
        [&]() -> KbtHandle* {
            h->readHeader(true, trees);
            return h;
        },
        nullptr);
    // A callback that throws leaves through here too; the owner frees the handle.
    if (result) owner.release();
    return result;
}

void kbtree_close(KbtHandle* handle) {
    if (!handle) return;
    handle->rollback();
    delete handle;
}

int kbtree_refresh(KbtHandle* h) {
    return guarded(h, [&] { h->readHeader(false, h->treeCount); return 1; }, 0);
}

unsigned kbtree_flags(const KbtHandle* handle) { return handle->flags; }

void kbtree_set_error(KbtHandle* handle, KbtError error) { handle->error = error; }

std::size_t kbtree_max_key(const KbtHandle* handle) { return handle->maxKey(); }

int kbtree_insert(KbtHandle* h, unsigned tree, std::size_t keyLength, const void* key,
                  std::size_t valueLength, const void* value) {
    return guarded(h, [&] {
        return h->change([&] {
            h->put(tree, Entry{toBytes(keyLength, key), toBytes(valueLength, value)}, false);
        });
    }, 0);
}

int kbtree_update(KbtHandle* h, unsigned tree, std::size_t keyLength, const void* key,
                  std::size_t valueLength, const void* value) {
    return guarded(h, [&] {
        return h->change([&] {
            h->put(tree, Entry{toBytes(keyLength, key), toBytes(valueLength, value)}, true);
        });
    }, 0);
}

int kbtree_delete(KbtHandle* h, unsigned tree, std::size_t keyLength, const void* key) {
    return guarded(h, [&] {
        return h->change([&] { h->remove(tree, toBytes(keyLength, key)); });
    }, 0);
}

int kbtree_lookup(KbtHandle* h, unsigned tree, std::size_t keyLength, const void* key,
                  KbtVisitor visitor, void* user) {
    return guarded(h, [&] {
        if (keyLength > 0 && !key) return h->lookup(tree, toBytes(keyLength, key), visitor, user);
        return h->lookup(tree, KeyRef(static_cast<const unsigned char*>(key), keyLength), visitor, user);
    }, 0);
}

int kbtree_lookup_many(KbtHandle* h, unsigned tree, std::size_t count, const KbtKey* keys, KbtManyVisitor visitor,
                       void* user) {
    return guarded(h, [&] {
        h->lookupMany(tree, count, keys, visitor, user);
        return 1;
    }, 0);
}

int kbtree_walk(KbtHandle* h, unsigned tree, KbtVisitor visitor, void* user) {
    return guarded(h, [&] { h->walk(tree, 0, Bytes(), visitor, user); return 1; }, 0);
}

int kbtree_walk_from(KbtHandle* h, unsigned tree, std::size_t keyLength, const void* key,
                     KbtVisitor visitor, void* user) {
    return guarded(h, [&] {
        h->walk(tree, 1, toBytes(keyLength, key), visitor, user);
        return 1;
    }, 0);
}

int kbtree_walk_back(KbtHandle* h, unsigned tree, std::size_t keyLength, const void* key,
                     KbtVisitor visitor, void* user) {
    return guarded(h, [&] {
        h->walk(tree, 2, toBytes(keyLength, key), visitor, user);
        return 1;
    }, 0);
}

int kbtree_begin(KbtHandle* h) {
    return guarded(h, [&] {
        if (h->pager.inTransaction()) fail("transaction already open");
        h->begin();
        return 1;
    }, 0);
}

int kbtree_commit(KbtHandle* h) {
    return guarded(h, [&] {
        try {
            h->commit();
        } catch (...) {
            h->rollback();
            throw;
        }
        return 1;
    }, 0);
}

void kbtree_rollback(KbtHandle* h) { h->rollback(); }

int kbtree_hold_pages(KbtHandle* h, int hold) {
    if (!hold) {
        h->pager.endHold();
        return 1;
    }
    h->pager.beginHold();   // kept pages survive the guard's entry for the check
    const int ok = guarded(h, [&] {
        h->readHeader(false, h->treeCount);
        h->pager.checkKeptPages();
        return 1;
    }, 0);
    if (!ok) h->pager.abandonHold();
    return ok;
}

void kbtree_set_journal(KbtHandle* h, const char* path) { h->pager.setJournal(path); }

int kbtree_recover_journal(int fd, const char* journalPath, KbtError error) {
    try {
        kpager_recover_journal(fd, journalPath);
        return 1;
    } catch (const kbt::Fail& e) {
        (error ? error : kbtree_default_error)(e.message.c_str());
        return 0;
    } catch (const std::bad_alloc&) {
        (error ? error : kbtree_default_error)("out of memory");
        return 0;
    }
}

// The DAG text encoding (writer and reader) and the byte packer with its unpacker.
//
// Node types and their characters (a second character marks the variant with attributes):
//
// | char  | type            | body                                                        |
// |-------|-----------------|-------------------------------------------------------------|
// | ! "   | INTNEG INTPOS   | digit count (short), digits                                 |
// | Q     | STRING          | text, attributes node                                       |
// | % I   | NAME            | text, value node (G inside expressions); I: + attributes    |
// | # ( ) ' / 0 1 2 3 5 ; > | two nodes (RATIONAL ... ASSIGN)                  |
// | $ H & J - K | FLOAT TABLEREF FUNCTION | 2 nodes, or 3 with attributes              |
// | . 4 A B N | UNEVAL NOT READ SAVE CONTROL | 1 node                                 |
// | * , 6 ? @ C P | PROD SUM EXPSEQ FOR IF STATSEQ DEBUG | length, length - 1 nodes    |
// | +     | SERIES          | length, expansion, (coefficient, exponent integer) pairs    |
// | 7 L < M | LIST SET      | EXPSEQ length, items, [attributes]                          |
// | 8 9 T | LOCAL PARAM LEXICAL | index (short; see readIndex)                           |
// | R     | PROC            | 8 nodes [+ built-in NAME when the options hold builtin]     |
// | =     | TABLE           | 3 nodes                                                     |
// | W     | HFARRAY         | length, count and bounds (shorts), count doubles            |
// | E     | HASHTAB         | length, pair count, key and value nodes                     |
// | D O   | STOP PROMPT     | nothing                                                     |
// | F     | back reference  | node number (short)                                         |
// | G     | null pointer    | nothing                                                     |
//
// Older forms read but never written: ":" PROC of 7 nodes, "S" LEXICAL as index + 2, "U" LOCAL
// and "V" PARAM written like T.
//
// The reader takes its text from pipes and files: every length and count is checked against
// its limit, nodes are built only from what the input really holds (never from an announced
// count), back references reach only complete nodes (so no cycle can be read), nesting is
// capped (kMaxNesting) so that the C stack cannot overflow, and every failure goes to the error
// callback with a null result.

#include "tovu/encode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tovu/errors.h"
#include "tovu/sinks.h"
#include "tovu/storage.h"

namespace {

// Deepest nesting of nodes the reader and the writer follow.  Each level costs two small
// frames; 10000 levels stay far inside an 8 MB stack even with sanitizer frames.
constexpr int kMaxNesting = 10000;
// The longest integer whose digits fit one DAG (131070 base-10000 digits).
constexpr long kMaxDigits = long(DAG_MAX_LENGTH - 1) * 4;
// The longest text that fits a NAME or STRING DAG.
constexpr long kMaxText = long(DAG_MAX_LENGTH - 3) * long(sizeof(DagWord)) - 1;
// Short integers carry at most 15 groups of 4 bits (60 bits).
constexpr int kMaxShortGroups = 15;

// Writer character of each type code (0: not written).
constexpr char kTypeChar[DAG_TYPE_COUNT + 1] = {
    0,   '!', '"', '#', '$', 'Q', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8',  '9', 'T', 'R', ';', '<', '=', 'W', '>',
    '?', '@', 'A', 'B', 'C', 'D', 0,   'E', 0,    0,   'N', 'O', 'P',
};

// Types written as a fixed number of nodes and nothing else.
int fixedNodes(unsigned type) {
    switch (type) {
    case DAG_RATIONAL: case DAG_FLOAT: case DAG_TABLEREF: case DAG_DCOLON: case DAG_CATENATE:
    case DAG_POWER: case DAG_FUNCTION: case DAG_EQUATION: case DAG_INEQUAT: case DAG_LESSEQ:
    case DAG_LESSTHAN: case DAG_AND: case DAG_OR: case DAG_RANGE: case DAG_ASSIGN:
        return 2;
    case DAG_UNEVAL: case DAG_NOT: case DAG_READ: case DAG_SAVE: case DAG_CONTROL:
        return 1;
    case DAG_TABLE:
        return 3;
    case DAG_STOP: case DAG_PROMPT:
        return 0;
    default:
        return -1;
    }
}

bool isSequence(unsigned type) {
    switch (type) {
    case DAG_PROD: case DAG_SUM: case DAG_EXPSEQ: case DAG_FOR: case DAG_IF: case DAG_STATSEQ:
    case DAG_DEBUG:
        return true;
    default:
        return false;
    }
}

// True when a PROC's options word is an expression sequence holding the name builtin.
bool procIsBuiltin(const DagWord* proc) {
    Dag options = dag_op(proc, 3);
    if (!options || dag_type(options) != DAG_EXPSEQ) return false;
    for (std::size_t i = 1; i < dag_length(options); ++i)
        if (dag_op(options, i) == dag_builtins[BUILTIN_BUILTIN]) return true;
    return false;
}

using TableEntries = std::vector<std::pair<const DagWord*, const DagWord*>>;

// A table's (key, value) pairs in the order of its buckets.
TableEntries tableEntries(const DagWord* d) {
    TableEntries entries;
    for (std::size_t b = 1; b < dag_length(d); ++b) {
        Dag bucket = dag_op(d, b);
        if (!bucket) continue;
        for (std::size_t i = 1; i + 1 < dag_length(bucket) && bucket[i] != 0; i += 2)
            entries.emplace_back(dag_op(bucket, i), dag_op(bucket, i + 1));
    }
    return entries;
}

bool holdsOnlyNodes(unsigned type) {
    return isSequence(type) || fixedNodes(type) >= 0 || type == DAG_LIST || type == DAG_SET;
}

std::uint64_t mixHash(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// FNV-1a over a name's or string's bytes.  The hash decides the written order of table entries
// alike in everything the order compares, so it is defined here rather than taken from the
// standard library, whose string hash differs between implementations: a program built with
// another one would otherwise write another text for the same table.
std::uint64_t textHash(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

// Orders nodes by what they hold, never by where they are: a table's buckets follow the keys'
// addresses, so its entries are written in this order for the same table to give the same text
// in every process and after every read.  The order is by type, length, then text, words or the
// nodes held, in turn; types whose words are not all nodes are told apart by their leading words,
// and what is still alike by a hash of the whole content.  Each node's hash is made once, and a
// comparison passes over children of equal hash, so it walks one path down, not the whole DAG.
class ContentOrder {
public:
    bool before(const TableEntries::value_type& x, const TableEntries::value_type& y) {
        if (int c = entries(x, y, 0)) return c < 0;
        const std::uint64_t kx = hash(x.first), ky = hash(y.first);
        if (kx != ky) return kx < ky;
        return hash(x.second) < hash(y.second);
    }
    // A hash of what a node holds, the same for nodes alike in content.
    std::uint64_t contentHash(const DagWord* d) { return hash(d); }

private:
    std::uint64_t hash(const DagWord* d, int depth = 0) {
        if (!d) return 0x51ULL;
        if (auto it = memo_.find(d); it != memo_.end()) return it->second;
        const unsigned type = dag_type(d);
        const std::size_t length = dag_length(d);
        std::uint64_t h = mixHash(type, length);
        if (depth >= kMaxNesting) return h;
        memo_.emplace(d, h);  // a node met again inside itself counts by type and length
        switch (type) {
        case DAG_NAME:
        case DAG_STRING:
            if (length >= 4) h = mixHash(h, textHash(dag_text(d)));
            break;
        case DAG_INTPOS:
        case DAG_INTNEG:
        case DAG_LOCAL:
        case DAG_PARAM:
        case DAG_LEXICAL:
            for (std::size_t i = 1; i < length; ++i) h = mixHash(h, static_cast<std::uint64_t>(dag_word(d, i)));
            break;
        case DAG_HASHTAB: {
            // The entries come in the buckets' order, so they are summed, not chained.
            std::uint64_t sum = 0;
            for (const auto& [key, value] : tableEntries(d))
                sum += mixHash(hash(key, depth + 1), hash(value, depth + 1));
            h = mixHash(h, sum);
            break;
        }
        default:
            if (holdsOnlyNodes(type))
                for (std::size_t i = 1; i < length; ++i) h = mixHash(h, hash(dag_op(d, i), depth + 1));
            break;
        }
        memo_[d] = h;
        return h;
    }

    int entries(const TableEntries::value_type& x, const TableEntries::value_type& y, int depth) {
        if (int c = compare(x.first, y.first, depth)) return c;
        return compare(x.second, y.second, depth);
    }

    // Two tables of one size: by their number of entries, then entry by entry in this order.
    int tables(const DagWord* a, const DagWord* b, int depth) {
        const std::size_t ca = hash_count(const_cast<Dag>(a)), cb = hash_count(const_cast<Dag>(b));
        if (ca != cb) return ca < cb ? -1 : 1;
        TableEntries ea = tableEntries(a), eb = tableEntries(b);
        const auto order = [this, depth](const auto& x, const auto& y) {
            if (int c = entries(x, y, depth + 1)) return c < 0;
            return std::make_pair(hash(x.first), hash(x.second)) < std::make_pair(hash(y.first), hash(y.second));
        };
        std::sort(ea.begin(), ea.end(), order);
        std::sort(eb.begin(), eb.end(), order);
        for (std::size_t i = 0; i < ea.size() && i < eb.size(); ++i)
            if (int c = entries(ea[i], eb[i], depth + 1)) return c;
        return 0;
    }

    int compare(const DagWord* a, const DagWord* b, int depth) {
        if (a == b || depth >= kMaxNesting) return 0;
        if (!a || !b) return a ? 1 : -1;
        const unsigned ta = dag_type(a), tb = dag_type(b);
        if (ta != tb) return ta < tb ? -1 : 1;
        const std::size_t la = dag_length(a), lb = dag_length(b);
        switch (ta) {
        case DAG_NAME:
        case DAG_STRING:
            if (la < 4 || lb < 4) return la < lb ? -1 : la > lb ? 1 : 0;
            return std::strcmp(dag_text(a), dag_text(b));
        case DAG_INTPOS:
        case DAG_INTNEG:
        case DAG_LOCAL:
        case DAG_PARAM:
        case DAG_LEXICAL:
            if (la != lb) return la < lb ? -1 : 1;
            for (std::size_t i = 1; i < la; ++i)
                if (dag_word(a, i) != dag_word(b, i)) return dag_word(a, i) < dag_word(b, i) ? -1 : 1;
            return 0;
        default:
            break;
        }
        if (la != lb) return la < lb ? -1 : 1;
        if (ta == DAG_HASHTAB) return hash(a) == hash(b) ? 0 : tables(a, b, depth);
        if (!holdsOnlyNodes(ta)) return 0;
        for (std::size_t i = 1; i < la; ++i) {
            const DagWord* x = dag_op(a, i);
            const DagWord* y = dag_op(b, i);
            if (x == y || hash(x) == hash(y)) continue;
            if (int c = compare(x, y, depth + 1)) return c;
        }
        return 0;
    }

    std::unordered_map<const DagWord*, std::uint64_t> memo_;
};

std::string formatMessage(const char* format, long a) {
    char text[96];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// Raised out of line so that the recursive writer and reader keep small stack frames.
[[noreturn, gnu::noinline]] void failWith(const char* format, long a) { tovu_error(formatMessage(format, a).c_str()); }

// Counters kept between calls for callers that continue one stream (DAG_CONTINUE_COUNT).
long writerNodes = 0;
long readerNodes = 0;
long readerChars = 0;

// The writer's back references: node address -> node number (numbers start at 1; 0 means
// none).  The first number given to an address stays: a node written again at the top of a
// later call (DAG_KEEP_BACKREFS) keeps its old one.
//
// The writer visits nodes roughly in the order they lie in memory (areas hand out blocks one
// after the other), so the numbers are kept by address page: each 4 KB page of DAG words has
// an array of 512 32-bit slots, found through a small hash of page ids and cached for the next
// look-up.  One big hash table keyed by address instead cost two cache misses a node and made
// the writer several times slower on large DAGs.
//
// Slot values: 0 none, kWide the number is in wide_ (numbers from 2^32 - 1 on, only reached by
// very long DAG_CONTINUE_COUNT streams), anything else the number.  DAG words are 8-byte
// aligned; a node at any other address goes to odd_.
//
// The first kFewNodes nodes since clear() have their slots in a short list, searched one by
// one, before any page is made: the small messages of the pipes (a result, a request of a few
// nodes) then cost no page look-up and leave nothing to zero but the list's count.  The node
// after them moves the list's numbers into the pages, which then hold every number until
// clear().
class AddressNumbers {
public:
    // Where a node's number is kept: its slot (made when missing), or null for a node whose
    // number lives in odd_.  The writer looks a node up once and then reads or sets its number
    // there, before it looks up another node; the place stays valid until the next place() or
    // clear().
    struct Place {
        const DagWord* d;
        std::uint32_t* slot;
    };
    Place place(const DagWord* d) {
        if (!paged_) {
            for (std::size_t i = 0; i < few_; ++i)
                if (fewNodes_[i] == d) return {d, &fewNumbers_[i]};
            if (few_ < kFewNodes) {
                fewNodes_[few_] = d;
                fewNumbers_[few_] = 0;
                return {d, &fewNumbers_[few_++]};
            }
            toPages();
        }
        return {d, misaligned(d) ? nullptr : slotOf(d, true)};
    }
    // The number at a place; 0 for none.
    long numberAt(Place p) const {
        if (p.slot && *p.slot != kWide) return long(*p.slot);
        return numberElsewhere(p);
    }
    // The number of a node, 0 for none, found without making a place for it.
    long find(const DagWord* d) {
        if (!paged_) {
            for (std::size_t i = 0; i < few_; ++i)
                if (fewNodes_[i] == d) return numberAt({d, &fewNumbers_[i]});
            return 0;
        }
        if (misaligned(d)) return lookUp(odd_, d);
        std::uint32_t* slot = slotOf(d, false);
        return slot ? numberAt({d, slot}) : 0;
    }
    // Gives the node at a place its number, unless it has one.  A slot filled here is noted,
    // so that clear() can zero it alone when the call filled few.
    void setAt(Place p, long number) {
        if (p.slot && *p.slot == 0) {
            if (paged_) {
                if (touched_ < kTouchedSlots) touchedSlots_[touched_] = p.slot;
                ++touched_;
            }
            if (number < long(kWide)) {
                *p.slot = static_cast<std::uint32_t>(number);
                return;
            }
        }
        setElsewhere(p, number);
    }
    // Zeroes what the call used: the slots filled, one by one, when they were few (the small
    // messages of the pipes, which would otherwise zero a whole page each), else the pages.
    // Slabs beyond those the call used are given back, so a large DAG written again and again
    // does not fault its table in every time, while one written once leaves its memory only
    // until the next, smaller call.  The page index is kept at its size and emptied the same
    // way, entry by entry when few pages were used.
    void clear() {
        few_ = 0;
        if (!paged_) {
            if (!odd_.empty()) odd_.clear();
            if (!wide_.empty()) wide_.clear();
            return;
        }
        paged_ = false;
        if (touched_ <= kTouchedSlots) {
            for (std::size_t i = 0; i < touched_; ++i) *touchedSlots_[i] = 0;
        } else {
            for (std::size_t k = 0; k < pagesUsed_; k += kSlabPages)
                std::fill_n(slabs_[k / kSlabPages].get(), std::min(kSlabPages, pagesUsed_ - k) * kPageSlots, 0u);
        }
        touched_ = 0;
        std::size_t keep = std::max(kKeptSlabs, (pagesUsed_ + kSlabPages - 1) / kSlabPages);
        if (slabs_.size() > keep) slabs_.resize(keep);
        if (pages_.size() <= kTouchedPages) {
            for (const Page& page : pages_) index_[page.entry] = 0;
        } else {
            std::fill(index_.begin(), index_.end(), 0);
        }
        pagesUsed_ = 0;
        pages_.clear();
        last_ = nullptr;
        if (!odd_.empty()) odd_.clear();
        if (!wide_.empty()) wide_.clear();
    }

private:
    static constexpr int kPageShift = 12;
    static constexpr std::size_t kPageSlots = std::size_t(1) << (kPageShift - 3);
    static constexpr std::uint32_t kWide = 0xFFFFFFFFu;
    // Pages come from zeroed slabs of 32 (64 KB, below the heap's mmap threshold), so that a
    // large DAG costs few heap calls; a few are always kept for the small DAGs of the pipes.
    static constexpr std::size_t kSlabPages = 32;
    static constexpr std::size_t kKeptSlabs = 2;
    // Up to this many filled slots, and pages, are zeroed one by one.
    static constexpr std::size_t kTouchedSlots = 64;
    static constexpr std::size_t kTouchedPages = 8;
    static constexpr std::size_t kFewNodes = 8;

    struct Page {
        std::uintptr_t id;
        std::uint32_t* slots;
        std::size_t entry;   // its place in index_
    };
    using Map = std::unordered_map<const DagWord*, long>;

    static bool misaligned(const DagWord* d) { return (reinterpret_cast<std::uintptr_t>(d) & 7u) != 0; }
    // The rare cases of numberAt and setAt (a misaligned node, a number from 2^32 - 1 on), out
    // of line so that the writer's recursive frames stay small.
    [[gnu::noinline]] long numberElsewhere(Place p) const { return lookUp(p.slot ? wide_ : odd_, p.d); }
    [[gnu::noinline]] void setElsewhere(Place p, long number) {
        if (!p.slot) {
            odd_.emplace(p.d, number);
        } else if (*p.slot == 0) {
            *p.slot = kWide;
            wide_.emplace(p.d, number);
        }
    }
    static long lookUp(const Map& map, const DagWord* d) {
        auto it = map.find(d);
        return it == map.end() ? 0 : it->second;
    }
    // The list is full: its numbers go where the pages keep them (a number in wide_ stays
    // there for an aligned node, whose page slot says so, and moves to odd_ for another).
    [[gnu::noinline]] void toPages() {
        paged_ = true;
        for (std::size_t i = 0; i < few_; ++i) {
            const DagWord* d = fewNodes_[i];
            long number = fewNumbers_[i];
            if (number == 0) continue;
            if (fewNumbers_[i] == kWide) {
                number = lookUp(wide_, d);
                wide_.erase(d);
            }
            setAt({d, misaligned(d) ? nullptr : slotOf(d, true)}, number);
        }
        few_ = 0;
    }

    std::uint32_t* slotOf(const DagWord* d, bool create) {
        auto address = reinterpret_cast<std::uintptr_t>(d);
        std::uintptr_t id = address >> kPageShift;
        if (!last_ || id != lastId_) {
            std::uint32_t* slots = findPage(id, create);
            if (!slots) return nullptr;
            lastId_ = id;
            last_ = slots;
        }
        return last_ + ((address >> 3) & (kPageSlots - 1));
    }
    // Out of line: taken only when a node lies on another page than the last one, and large
    // (the writer's recursive frames would grow by all of it).
    [[gnu::noinline]] std::uint32_t* findPage(std::uintptr_t id, bool create) {
        if (!pages_.empty()) {
            for (std::size_t i = hashOf(id); index_[i] != 0; i = (i + 1) & (index_.size() - 1))
                if (pages_[index_[i] - 1].id == id) return pages_[index_[i] - 1].slots;
        }
        if (!create) return nullptr;
        if (2 * (pages_.size() + 1) > index_.size()) regrow();
        std::size_t k = pagesUsed_++;
        if (k / kSlabPages == slabs_.size()) slabs_.emplace_back(new std::uint32_t[kSlabPages * kPageSlots]());
        std::uint32_t* slots = slabs_[k / kSlabPages].get() + (k % kSlabPages) * kPageSlots;
        pages_.push_back({id, slots, 0});
        enterPage(pages_.size());
        return slots;
    }
    std::size_t hashOf(std::uintptr_t id) const {
        return static_cast<std::size_t>((id * std::uint64_t(0x9E3779B97F4A7C15)) >> (64 - bits_));
    }
    // Enters page k (1-based) into the index.
    void enterPage(std::size_t k) {
        std::size_t i = hashOf(pages_[k - 1].id);
        while (index_[i] != 0) i = (i + 1) & (index_.size() - 1);
        index_[i] = k;
        pages_[k - 1].entry = i;
    }
    void regrow() {
        bits_ = index_.empty() ? 6 : bits_ + 1;
        index_.assign(std::size_t(1) << bits_, 0);
        for (std::size_t k = 1; k <= pages_.size(); ++k) enterPage(k);
    }

    std::vector<Page> pages_;
    std::vector<std::size_t> index_;   // open addressing: 0 empty, else page index + 1
    int bits_ = 0;
    std::uintptr_t lastId_ = 0;
    std::uint32_t* last_ = nullptr;   // slots of page lastId_
    std::vector<std::unique_ptr<std::uint32_t[]>> slabs_;   // every page, kSlabPages a slab
    std::size_t pagesUsed_ = 0;
    std::uint32_t* touchedSlots_[kTouchedSlots];   // the first page slots filled since clear()
    std::size_t touched_ = 0;                       // page slots filled since clear()
    const DagWord* fewNodes_[kFewNodes];            // the list: nodes and their slots
    std::uint32_t fewNumbers_[kFewNodes];
    std::size_t few_ = 0;
    bool paged_ = false;   // the list filled up since clear(): the pages hold every number
    Map odd_;
    Map wide_;
};

// The reader's back references: node number -> node, for complete nodes only.  Numbers are
// handed out one by one, so slots indexed from the first number of the table hold them; they
// sit in pages of kPageSlots that never move, so a table growing with a large DAG copies
// nothing.  As in the writer, the first node given a number stays (a later call without
// DAG_CONTINUE_COUNT numbers from 1 again), and the pages a call used are zeroed and kept when
// the table is cleared, so a large DAG read again and again does not fault its table in every
// time; the next smaller call gives back what it did not use.
class NumberedNodes {
public:
    Dag find(long number) const {
        if (number < base_) return nullptr;
        auto i = static_cast<std::size_t>(number - base_);
        if (i >= used_) return nullptr;
        return pages_[i >> kPageShift][i & (kPageSlots - 1)];
    }
    void enter(long number, Dag d) {
        if (number < base_) rebase(number);   // numbering started again below the table
        auto i = static_cast<std::size_t>(number - base_);
        if ((i >> kPageShift) >= pages_.size()) addPages(i >> kPageShift);
        Dag& slot = pages_[i >> kPageShift][i & (kPageSlots - 1)];
        if (!slot) slot = d;
        if (i >= used_) used_ = i + 1;
    }
    // Empties the table; the next number to be read becomes its first.
    void clear(long next) {
        base_ = next;
        // Every call clears before and after it: the second of two clears in a row must not
        // give back what the call before them used.
        if (used_ == 0) return;
        std::size_t pagesUsed = (used_ + kPageSlots - 1) >> kPageShift;
        for (std::size_t p = 0; p < pagesUsed; ++p)
            std::fill_n(pages_[p].get(), std::min(kPageSlots, used_ - (p << kPageShift)), nullptr);
        std::size_t keep = std::max(kKeptPages, pagesUsed);
        if (pages_.size() > keep) pages_.resize(keep);
        used_ = 0;
    }

private:
    static constexpr int kPageShift = 12;
    static constexpr std::size_t kPageSlots = std::size_t(1) << kPageShift;   // 32 KB
    static constexpr std::size_t kKeptPages = 1;

    // Out of line, as the rest of the reader's rare steps, to keep the recursive frames small.
    [[gnu::noinline]] void addPages(std::size_t last) {
        while (pages_.size() <= last) pages_.push_back(std::make_unique<Dag[]>(kPageSlots));   // zeroed
    }
    // Moves the table's first number down to `number`, keeping every entry under its number.
    [[gnu::noinline]] void rebase(long number) {
        std::vector<std::pair<long, Dag>> entries;
        for (std::size_t i = 0; i < used_; ++i)
            if (Dag d = pages_[i >> kPageShift][i & (kPageSlots - 1)]) entries.emplace_back(base_ + long(i), d);
        clear(number);
        for (const auto& [n, d] : entries) enter(n, d);
    }

    std::vector<std::unique_ptr<Dag[]>> pages_;
    std::size_t used_ = 0;   // slots from the first up to the last one entered
    long base_ = 1;
};

// Both directions share one lifetime, as they share one table in the expression library: a
// call without DAG_KEEP_BACKREFS empties both, before and after it.  The nodes they name live in
// storage areas; once any area has freed blocks (storage_reset, storage_delete, storage_free)
// those nodes may be gone and a new node may sit at a freed one's address, so the references
// end with the storage generation they were made in.  Noting an address instead (of a table,
// say) is not enough: the allocator hands freed addresses out again.
struct BackReferences {
    std::uint64_t generation = 0;   // storage_generation() when these were last valid
    AddressNumbers written;
    NumberedNodes read;

    void clear() {
        written.clear();
        read.clear(readerNodes + 1);
    }
    // Called at the start of every write and read, after the counters are set.
    void begin(bool keep) {
        if (generation != storage_generation() || !keep) {
            generation = storage_generation();
            clear();
        }
    }
};
BackReferences backRefs;

class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) {
        if (depth_ >= kMaxNesting) tovu_error("nesting too deep");
        ++depth_;
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

// ---- writer -----------------------------------------------------------------------------------

// The node the writer adds after a builtin PROC: the builtin its number names, or fail.
const DagWord* procBuiltinNode(const DagWord* proc) {
    int index = BUILTIN_FAIL;
    Dag number = dag_op(proc, 5);
    if (number && dag_type(number) == DAG_INTPOS && dag_length(number) == 2 && number[1] >= 53 && number[1] <= 216)
        index = static_cast<int>(number[1]);
    return dag_builtins[index];
}

// A series' exponent: a word in the series, written as an integer node of its own.
struct ExponentWord {
    long value;
    // The node written for it when that node can be shared (the one zero), else null.
    const DagWord* sharedNode() const { return value == 0 ? dag_zero : nullptr; }
};

// Calls f on each node written below d (null for a missing one), in the order they are written,
// and on an ExponentWord for each series exponent; nothing for a node the writer would refuse.
// The writer writes every node's children through this, so what the sharing order below counts
// is what is written.  A table's entries come in its buckets' order here; the writer orders
// them itself.
template <class F>
void forEachWrittenChild(const DagWord* d, bool top, unsigned flags, F&& f) {
    const unsigned type = dag_type(d);
    const std::size_t length = dag_length(d);
    switch (type) {
    case DAG_NAME:
        if (top && length >= 4) {
            f((flags & DAG_WRITE_NO_VALUES) ? nullptr : dag_op(d, 1));
            f(dag_op(d, 2));
        }
        return;
    case DAG_STRING:
        if (length >= 4) f(dag_op(d, 2));
        return;
    case DAG_LIST:
    case DAG_SET: {
        Dag items = length >= 2 ? dag_op(d, 1) : nullptr;
        if (!items || dag_type(items) != DAG_EXPSEQ) return;
        for (std::size_t i = 1; i < dag_length(items); ++i) f(dag_op(items, i));
        if (length != 2) f(dag_op(d, 2));
        return;
    }
    case DAG_SERIES:
        if (length < 2 || length % 2 != 0) return;
        f(dag_op(d, 1));
        for (std::size_t i = 2; i < length; i += 2) {
            f(dag_op(d, i));
            f(ExponentWord{static_cast<long>(dag_word(d, i + 1))});
        }
        return;
    case DAG_PROC:
        if (length < 9) return;
        for (std::size_t i = 1; i <= 8; ++i) f(dag_op(d, i));
        if (procIsBuiltin(d)) f(procBuiltinNode(d));
        return;
    case DAG_HASHTAB:
        for (const auto& [key, value] : tableEntries(d)) {
            f(key);
            f(value);
        }
        return;
    default:
        break;
    }
    if (isSequence(type)) {
        for (std::size_t i = 1; i < length; ++i) f(dag_op(d, i));
        return;
    }
    int nodes = fixedNodes(type);
    if ((type == DAG_FLOAT || type == DAG_TABLEREF || type == DAG_FUNCTION) && length != 3) nodes = 3;
    if (nodes < 0 || length < static_cast<std::size_t>(nodes) + 1) return;
    for (int i = 1; i <= nodes; ++i) f(dag_op(d, static_cast<std::size_t>(i)));
}

// Calls f on each node written below d that other edges may share: the nodes of
// forEachWrittenChild, with a series exponent only where it is the shared zero.
template <class F>
void forEachSharableChild(const DagWord* d, bool top, unsigned flags, F&& f) {
    forEachWrittenChild(d, top, flags, [&f](auto child) {
        if constexpr (std::is_same_v<decltype(child), ExponentWord>) {
            if (const DagWord* shared = child.sharedNode()) f(shared);
        } else {
            f(child);
        }
    });
}

// Orders a table's entries that ContentOrder finds alike.  Their buckets follow addresses, and
// the texts they give differ only in how their nodes are shared: with nodes written before,
// among themselves, or with what the DAG refers to again later.  The order must come from the
// DAG's shape alone, so that two DAGs that differ only in where their nodes sit (a DAG and the
// one a read of its text builds) write their entries in corresponding order.
//
// The DAG is taken as a graph: its nodes, a node of its own for each table entry (between the
// table and the entry's key and value), and the edges the writer follows, each labelled with
// its place in the node it leaves; an entry's edge from its table has no place, as the buckets'
// order means nothing.  Each node starts with a colour: a node written by then its number,
// another its content hash, an entry a constant.  Colour refinement then gives each node not
// written a new colour from its own, those of its children in order (a table's entries as a
// multiset) and those of its parents with the places of their edges, round after round, until a
// round splits no class.  Numbers are final: a written node is a class of its own already, and
// what lies beyond it tells its neighbours nothing more.
//
// The entries of a run are written in the order of their colours.  Refinement alone cannot
// tell some entries apart that are not alike at all: an entry whose value is its own key and
// one of two entries holding each other's key, or entries in a ring of six, each holding the
// next one's key, and those in two rings of three; every node there has as many edges of each
// kind as its counterpart.  So among entries of one colour the first written is the one of
// least certificate: the colours that the part of the graph around it (what connects to it
// through nodes not written) settles to once that entry alone is set apart.  The nodes near it
// then take colours by how they are reached from it, which differ between an entry of a ring of
// three and one of a ring of six, and between an entry holding its own key and one holding
// another's.  Some graphs defeat refinement even with one entry set apart (those of Cai, Furer
// and Immerman: an entry of one such graph and an entry of its twisted form get one
// certificate, yet no map carries one onto the other), so among entries of one certificate the
// first written is the one a canonical labelling of the part of the graph around them puts
// first (labelAround: a search over the choices, as graph canonisers make).
//
// Why a read keeps the order: colours and certificates are made from content, places and the
// numbers written by then, and a DAG read from the text has the same content, the same edges in
// the same places and, written up to the same point, the same numbers, so corresponding entries
// get the same colours and certificates; the labelling, made from the same, labels the two
// parts alike up to a map of the DAG onto itself that keeps every number written, so the entry
// labelled first on one side corresponds to the one on the other.  The order they come in,
// which a read changes, counts only between entries of one colour whose unwritten nodes each
// have a single edge into them: each entry's unwritten part is then a tree, which its colour
// describes up to where it meets written nodes, so some map of the DAG onto itself that keeps
// every number written and every place carries one such entry onto the other, and writing
// either first gives the same text.
// The labelling is canonical while its search ends within its bound (kSearchWork); past it,
// the least labelling found by then decides, and a read could then change the order.
//
// An entry written gives its nodes numbers, which can split classes of entries still waiting,
// so the colours are refined again, unless each node the entry wrote has a single edge into it.
// Such nodes touch only each other and nodes with numbers (the entry's table, nodes written
// before), so their numbers split no class of anything not written, and the waiting entries keep
// their order; tables of many entries alike that share nothing thus cost one refinement.
class SharingOrder {
public:
    SharingOrder(const DagWord* root, unsigned flags) : root_(root), flags_(flags) {}

    // Calls writeEntry on each entry of [first, last), entries of `table`, in the order above.
    template <class It, class Write>
    void writeRun(const DagWord* table, It first, It last, ContentOrder& order, Write&& writeEntry) {
        if (!built_) build(order);
        const auto n = static_cast<std::size_t>(last - first);
        std::vector<std::uint32_t> ids(n);
        if (!findEntries(table, first, ids)) {   // not met in the walk from the root: as they come
            for (It it = first; it != last; ++it) writeEntry(*it);
            return;
        }
        refine();
        // (colour, place in the run) of each entry waiting, in the order they are written.
        std::vector<std::pair<std::uint64_t, std::size_t>> waiting(n);
        for (std::size_t i = 0; i < n; ++i) waiting[i] = {colour_[ids[i]], i};
        std::sort(waiting.begin(), waiting.end());
        for (std::size_t next = 0; next < n; ++next) {
            // Entries of one colour are plain all or none (the colour tells); plain ones any map
            // of the DAG exchanges, the others are told apart by their certificates.
            if (!plain(ids[waiting[next].second])) {
                std::size_t same = next + 1;
                while (same < n && waiting[same].first == waiting[next].first) ++same;
                if (same - next > 1) chooseAmong(waiting, next, same, ids);
            }
            const std::size_t i = waiting[next].second;
            const long numbered = writerNodes;
            writeEntry(first[long(i)]);
            if (next + 1 == n || !wroteShared(ids[i], numbered)) continue;
            refine();
            for (std::size_t k = next + 1; k < n; ++k) waiting[k].first = colour_[ids[waiting[k].second]];
            std::sort(waiting.begin() + long(next) + 1, waiting.end());
        }
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;   // a missing child
    // Colours of a missing child, of entries at the start, and the seeds of written and chosen
    // nodes' colours: any distinct values.
    static constexpr std::uint64_t kMissingColour = 0x6d697373ULL;
    static constexpr std::uint64_t kEntryColour = 0x656e7472ULL;
    static constexpr std::uint64_t kWrittenColour = 0x77726974ULL;
    static constexpr std::uint64_t kChosenColour = 0x63686f73ULL;
    // The search of labelAround refines at most this many nodes in all (each round of a
    // refinement counts every node of the piece), and keeps at most kMostGenerators maps.
    static constexpr std::size_t kSearchWork = std::size_t(1) << 22;
    static constexpr std::size_t kMostGenerators = 64;
    // How the code of an end of the search marks a child: missing, in the piece, written.
    static constexpr std::uint64_t kMissingEdge = 0;
    static constexpr std::uint64_t kEdgeInPiece = 1;
    static constexpr std::uint64_t kEdgeToWritten = 2;

    struct Node {
        const DagWord* d;       // the DAG node, or an entry's key
        const DagWord* value;   // an entry's value
        bool entry;
    };

    // Entries [from, to) of `waiting` share one colour and are not all plain: the one of least
    // certificate goes first (when several have it, the one the canonical labelling puts first).
    void chooseAmong(std::vector<std::pair<std::uint64_t, std::size_t>>& waiting, std::size_t from, std::size_t to,
                     const std::vector<std::uint32_t>& ids) {
        std::size_t best = from;
        std::uint64_t least = certificate(ids[waiting[from].second]);
        tied_.assign(1, from);
        for (std::size_t k = from + 1; k < to; ++k) {
            const std::uint64_t c = certificate(ids[waiting[k].second]);
            if (c < least) {
                least = c;
                best = k;
                tied_.assign(1, k);
            } else if (c == least) {
                tied_.push_back(k);
            }
        }
        if (tied_.size() > 1) best = leastLabelled(waiting, ids);
        std::rotate(waiting.begin() + long(from), waiting.begin() + long(best), waiting.begin() + long(best) + 1);
    }

    // The graph of the DAG below the root, once per write: nodes in the order they are met,
    // children and parents of each (with the place of the edge), and each node's content hash.
    void build(ContentOrder& order) {
        built_ = true;
        if (!root_) return;
        const auto add = [this](const DagWord* d) {
            if (!d) {
                children_.push_back(kNone);
                return;
            }
            auto [it, added] = index_.emplace(d, static_cast<std::uint32_t>(nodes_.size()));
            if (added) nodes_.push_back({d, nullptr, false});
            children_.push_back(it->second);
        };
        index_.emplace(root_, 0);
        nodes_.push_back({root_, nullptr, false});
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            childStart_.push_back(children_.size());
            const Node node = nodes_[i];
            if (node.entry) {
                add(node.d);
                add(node.value);
            } else if (dag_type(node.d) == DAG_HASHTAB) {
                const TableEntries entries = tableEntries(node.d);
                tables_.emplace(node.d, std::make_pair(nodes_.size(), entries.size()));
                for (const auto& [key, value] : entries) {
                    children_.push_back(static_cast<std::uint32_t>(nodes_.size()));
                    nodes_.push_back({key, value, true});
                }
            } else {
                forEachSharableChild(node.d, node.d == root_, flags_, add);
            }
        }
        childStart_.push_back(children_.size());
        const std::size_t n = nodes_.size();
        content_.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            content_[i] = nodes_[i].entry ? kEntryColour : order.contentHash(nodes_[i].d);
        // Parents, with the place of each edge (0 from a table to its entries).
        parentStart_.assign(n + 1, 0);
        for (std::uint32_t c : children_)
            if (c != kNone) ++parentStart_[c + 1];
        for (std::size_t i = 0; i < n; ++i) parentStart_[i + 1] += parentStart_[i];
        parents_.resize(parentStart_[n]);
        std::vector<std::size_t> filled(parentStart_.begin(), parentStart_.end() - 1);
        for (std::size_t p = 0; p < n; ++p) {
            const bool table = isTable(p);
            for (std::size_t k = childStart_[p]; k < childStart_[p + 1]; ++k)
                if (children_[k] != kNone)
                    parents_[filled[children_[k]]++] = {std::uint32_t(p), table ? 0 : std::uint32_t(k - childStart_[p] + 1)};
        }
    }

    // Colours are 64-bit hashes; two colours that differ must stay apart in every colour made
    // from them, so values are spread over all bits (the splitmix64 finaliser) before they are
    // joined: with a join near to linear (as mixHash), the colours of two children can cancel
    // each other out in their parent's.  Multisets are hashed as sums of spread values.
    static std::uint64_t spread(std::uint64_t x) {
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }
    static std::uint64_t combine(std::uint64_t h, std::uint64_t v) {
        return spread(h ^ spread(v + 0x9e3779b97f4a7c15ULL));
    }

    bool isTable(std::size_t i) const { return !nodes_[i].entry && dag_type(nodes_[i].d) == DAG_HASHTAB; }

    // The entry node of each entry of the run, the run being entries of `table`.
    template <class It>
    bool findEntries(const DagWord* table, It first, std::vector<std::uint32_t>& ids) {
        auto at = tables_.find(table);
        if (at == tables_.end()) return false;
        std::unordered_map<const DagWord*, std::vector<std::uint32_t>> byKey;
        const auto [begin, count] = at->second;
        for (std::size_t e = begin; e < begin + count; ++e)
            byKey[nodes_[e].d].push_back(std::uint32_t(e));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const TableEntries::value_type& entry = first[long(i)];
            auto& candidates = byKey[entry.first];
            auto found = std::find_if(candidates.begin(), candidates.end(),
                                      [&](std::uint32_t e) { return nodes_[e].value == entry.second; });
            if (found == candidates.end()) return false;
            ids[i] = *found;
            candidates.erase(found);
        }
        return true;
    }

    // Colours of every node, given the numbers written by now (see above).
    void refine() {
        const std::size_t n = nodes_.size();
        colour_.resize(n);
        written_.assign(n, 0);
        seen_.resize(n, 0);
        everyNode_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            everyNode_[i] = static_cast<std::uint32_t>(i);
            colour_[i] = content_[i];
            if (nodes_[i].entry) continue;
            if (long number = backRefs.written.find(nodes_[i].d)) {
                colour_[i] = combine(kWrittenColour, static_cast<std::uint64_t>(number));
                written_[i] = 1;
            }
        }
        settle(colour_, everyNode_, kNone);
    }

    // Refines the colours of `within` until a round splits no class of them; written nodes and
    // `chosen` keep theirs, and so do nodes not in `within`.  Returns the number of rounds.
    std::size_t settle(std::vector<std::uint64_t>& colour, const std::vector<std::uint32_t>& within, std::size_t chosen) {
        next_.resize(colour.size());
        const auto colourOf = [&colour](std::uint32_t c) { return c == kNone ? kMissingColour : colour[c]; };
        std::size_t classes = countClasses(colour, within);
        for (std::size_t rounds = 1;; ++rounds) {
            for (std::uint32_t i : within) {
                std::uint64_t h = colour[i];
                if (!written_[i] && i != chosen) {
                    if (isTable(i)) {
                        std::uint64_t entries = 0;
                        for (std::size_t k = childStart_[i]; k < childStart_[i + 1]; ++k)
                            entries += spread(colourOf(children_[k]));
                        h = combine(h, entries);
                    } else {
                        for (std::size_t k = childStart_[i]; k < childStart_[i + 1]; ++k) h = combine(h, colourOf(children_[k]));
                    }
                    std::uint64_t from = 0;
                    for (std::size_t k = parentStart_[i]; k < parentStart_[i + 1]; ++k)
                        from += combine(colour[parents_[k].first], parents_[k].second);
                    h = combine(h, from);
                }
                next_[i] = h;
            }
            for (std::uint32_t i : within) colour[i] = next_[i];
            const std::size_t now = countClasses(colour, within);
            if (now == classes) return rounds;   // each round splits classes or ends
            classes = now;
        }
    }

    std::size_t countClasses(const std::vector<std::uint64_t>& colour, const std::vector<std::uint32_t>& within) {
        sorted_.clear();
        for (std::uint32_t i : within) sorted_.push_back(colour[i]);
        std::sort(sorted_.begin(), sorted_.end());
        return static_cast<std::size_t>(std::unique(sorted_.begin(), sorted_.end()) - sorted_.begin());
    }

    // What the colouring becomes once the entry is set apart from all others: a hash of the
    // multiset of colours, the same for two entries some map of the DAG exchanges.  Setting
    // the entry apart changes colours only as far as nodes not written connect to it (a written
    // node passes nothing on), so only that part is refined and counted.
    std::uint64_t certificate(std::uint32_t entry) {
        reach(entry, around_);
        saved_.clear();
        for (std::uint32_t i : around_) saved_.push_back(colour_[i]);
        colour_[entry] = kChosenColour;
        settle(colour_, around_, entry);
        std::uint64_t sum = around_.size();
        for (std::size_t k = 0; k < around_.size(); ++k) {
            sum += spread(colour_[around_[k]]);
            colour_[around_[k]] = saved_[k];
        }
        return sum;
    }

    // The nodes not written that connect to `from` through nodes not written, edges followed
    // either way.
    void reach(std::uint32_t from, std::vector<std::uint32_t>& nodes) {
        nodes.assign(1, from);
        if (++walk_ == 0) {   // the marks wrapped round: none may look current
            std::fill(seen_.begin(), seen_.end(), 0u);
            walk_ = 1;
        }
        seen_[from] = walk_;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const std::uint32_t i = nodes[k];
            const auto visit = [&](std::uint32_t j) {
                if (j == kNone || written_[j] || seen_[j] == walk_) return;
                seen_[j] = walk_;
                nodes.push_back(j);
            };
            for (std::size_t c = childStart_[i]; c < childStart_[i + 1]; ++c) visit(children_[c]);
            for (std::size_t c = parentStart_[i]; c < parentStart_[i + 1]; ++c) visit(parents_[c].first);
        }
    }

    // Whether every node below the entry not written yet has a single edge into it: the entry's
    // unwritten part is then a tree whose colour tells its shape up to where it meets written
    // nodes, so two such entries of one colour are exchanged by a map of the DAG.
    bool plain(std::uint32_t entry) {
        todo_.assign(children_.begin() + long(childStart_[entry]), children_.begin() + long(childStart_[entry + 1]));
        while (!todo_.empty()) {
            const std::uint32_t i = todo_.back();
            todo_.pop_back();
            if (i == kNone || written_[i]) continue;
            if (parentStart_[i + 1] - parentStart_[i] > 1) return false;
            todo_.insert(todo_.end(), children_.begin() + long(childStart_[i]), children_.begin() + long(childStart_[i + 1]));
        }
        return true;
    }

    // Whether a node the entry wrote (numbered above `numbered`) has more than one edge into it.
    bool wroteShared(std::uint32_t entry, long numbered) {
        todo_.assign(1, entry);
        while (!todo_.empty()) {
            const std::uint32_t i = todo_.back();
            todo_.pop_back();
            if (i == kNone) continue;
            if (!nodes_[i].entry) {
                if (backRefs.written.find(nodes_[i].d) <= numbered) continue;   // written before
                if (parentStart_[i + 1] - parentStart_[i] > 1) return true;
            }
            todo_.insert(todo_.end(), children_.begin() + long(childStart_[i]), children_.begin() + long(childStart_[i + 1]));
        }
        return false;
    }

    // ---- entries refinement cannot tell apart --------------------------------------------------

    // Of the entries waiting[k], k in tied_ (one colour and one certificate), the place in
    // `waiting` of the one the canonical labelling puts first.  The labelling made for an earlier
    // tie of this write serves while it covers every entry tied; otherwise one is made for the
    // part of the graph around the tied entries as it stands now.
    std::size_t leastLabelled(const std::vector<std::pair<std::uint64_t, std::size_t>>& waiting,
                              const std::vector<std::uint32_t>& ids) {
        bool labelled = !label_.empty();
        for (std::size_t k : tied_) labelled = labelled && label_[ids[waiting[k].second]] != kNone;
        if (!labelled) {
            entriesTied_.clear();
            for (std::size_t k : tied_) entriesTied_.push_back(ids[waiting[k].second]);
            labelAround(entriesTied_);
        }
        std::size_t best = tied_.front();
        for (std::size_t k : tied_)
            if (label_[ids[waiting[k].second]] < label_[ids[waiting[best].second]]) best = k;
        return best;
    }

    // Labels the nodes not written that connect to the entries through nodes not written (the
    // part), as graph canonisers do, each connected piece of it on its own: the piece's colours
    // are refined with one node after another set apart, a node of the smallest class left each
    // time, over every choice, until each node has a colour of its own; each such end gives an
    // order of the piece and a code of the graph in that order (content, edges in place, numbers
    // of written neighbours), and the end of least code gives the labels.  Two pieces some map
    // carries onto each other have ends of the same codes, so corresponding nodes get the same
    // labels.  Two ends of one code show a map of the DAG onto itself; a choice such a map (one
    // keeping every node set apart above it) carries onto one made before gives nothing new and
    // is passed over, and so is the rest of a choice whose end has the code of the first or the
    // least end (the map carries it onto a part of the search already made).  Once kSearchWork
    // nodes are refined in all, each piece's search stops at its first end, or after it; the
    // least end found by then gives the labels.
    void labelAround(const std::vector<std::uint32_t>& entries) {
        const std::size_t n = nodes_.size();
        label_.assign(n, kNone);
        at_.assign(n, kNone);
        work_ = colour_;
        steps_ = 0;
        // Each connected piece (nodes written part them) is labelled on its own; the pieces then
        // follow one another in the order of their least codes (pieces of one code are alike).
        std::vector<std::pair<std::vector<std::uint64_t>, std::vector<std::uint32_t>>> pieces;   // code, nodes by label
        for (std::uint32_t e : entries) {
            if (at_[e] != kNone) continue;   // in a piece labelled already
            reach(e, piece_);
            for (std::size_t p = 0; p < piece_.size(); ++p) at_[piece_[p]] = static_cast<std::uint32_t>(p);
            path_.clear();
            generators_.clear();
            haveEnd_ = false;
            explore();
            std::vector<std::uint32_t> byLabel(piece_.size());
            for (std::size_t p = 0; p < piece_.size(); ++p) byLabel[bestRank_[p]] = piece_[p];
            pieces.emplace_back(std::move(bestCode_), std::move(byLabel));
        }
        std::sort(pieces.begin(), pieces.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::uint32_t next = 0;
        for (const auto& piece : pieces)
            for (std::uint32_t i : piece.second) label_[i] = next++;
    }

    // A node of the search: the places of the class whose nodes are chosen there, the choices
    // made so far, and the piece's colours before any choice (kept only while the search may
    // make a second choice there).
    struct SearchFrame {
        std::vector<std::uint32_t> choices, made;
        std::vector<std::uint64_t> saved;
        std::size_t next = 0;
    };

    // The search over one piece, node by node on a stack of its own: a piece may take as many
    // choices one below another as it has nodes.
    void explore() {
        const std::size_t m = piece_.size();
        std::vector<SearchFrame> frames;
        std::size_t at = open(frames);   // the depth of the node to go on at
        while (!frames.empty()) {
            if (haveEnd_ && steps_ >= kSearchWork) return;
            while (frames.size() > at + 1) frames.pop_back();
            path_.resize(at);
            SearchFrame& frame = frames.back();
            if (!frame.made.empty()) {
                if (frame.saved.empty()) {   // no second choice here
                    frames.pop_back();
                    at = frames.empty() ? 0 : frames.size() - 1;
                    continue;
                }
                for (std::size_t p = 0; p < m; ++p) work_[piece_[p]] = frame.saved[p];
            }
            std::uint32_t w = kNone;
            while (frame.next < frame.choices.size() && w == kNone) {
                const std::uint32_t c = frame.choices[frame.next++];
                if (!carriedOntoOneMade(c, frame.made)) w = c;
            }
            if (w == kNone) {
                frames.pop_back();
                at = frames.empty() ? 0 : frames.size() - 1;
                continue;
            }
            frame.made.push_back(w);
            path_.push_back(w);
            work_[piece_[w]] = combine(kChosenColour, work_[piece_[w]]);
            steps_ += m * settle(work_, piece_, kNone);
            at = open(frames);
        }
    }

    // Opens the search node of the colours as they stand: pushes its frame and returns its
    // depth, or, when each node has a colour of its own, takes the end and returns the depth of
    // the node to go on at (the one above, unless the end lets the search pass over more).
    std::size_t open(std::vector<SearchFrame>& frames) {
        const std::size_t m = piece_.size();
        std::vector<std::uint32_t> order(m);
        for (std::size_t p = 0; p < m; ++p) order[p] = static_cast<std::uint32_t>(p);
        std::sort(order.begin(), order.end(), [this](std::uint32_t x, std::uint32_t y) {
            const std::uint64_t cx = work_[piece_[x]], cy = work_[piece_[y]];
            return cx != cy ? cx < cy : x < y;
        });
        // The smallest class of more than one node, of least colour among those.
        std::size_t from = m, size = 0;
        for (std::size_t p = 0; p < m;) {
            std::size_t q = p + 1;
            while (q < m && work_[piece_[order[q]]] == work_[piece_[order[p]]]) ++q;
            if (q - p > 1 && (size == 0 || q - p < size)) {
                from = p;
                size = q - p;
            }
            p = q;
        }
        if (size == 0) return reachEnd(order);
        SearchFrame& frame = frames.emplace_back();
        frame.choices.assign(order.begin() + long(from), order.begin() + long(from + size));
        if (steps_ < kSearchWork) {
            frame.saved.resize(m);
            for (std::size_t p = 0; p < m; ++p) frame.saved[p] = work_[piece_[p]];
        }
        return frames.size() - 1;
    }

    // An end of the search: every node of the piece has a colour of its own, `order` the piece's
    // places by colour.
    std::size_t reachEnd(const std::vector<std::uint32_t>& order) {
        const std::size_t m = piece_.size();
        const std::size_t depth = path_.size();
        rank_.resize(m);
        for (std::size_t r = 0; r < m; ++r) rank_[order[r]] = static_cast<std::uint32_t>(r);
        endCode(order);
        if (!haveEnd_) {
            haveEnd_ = true;
            firstCode_ = bestCode_ = code_;
            firstRank_ = bestRank_ = rank_;
            firstPath_ = bestPath_ = path_;
        } else if (code_ == firstCode_ || code_ == bestCode_) {
            const bool first = code_ == firstCode_;
            addGenerator(first ? firstRank_ : bestRank_, order);
            const std::vector<std::uint32_t>& other = first ? firstPath_ : bestPath_;
            std::size_t common = 0;
            while (common < depth && common < other.size() && path_[common] == other[common]) ++common;
            return common;
        } else if (code_ < bestCode_) {
            bestCode_ = code_;
            bestRank_ = rank_;
            bestPath_ = path_;
        }
        return depth == 0 ? 0 : depth - 1;
    }

    // The graph of the piece in the order of rank_: each node's content, its children (a table's
    // as a set) and the written nodes it is a child of, with the places of the edges.
    void endCode(const std::vector<std::uint32_t>& order) {
        code_.clear();
        for (std::uint32_t p : order) {
            const std::uint32_t i = piece_[p];
            code_.push_back(content_[i]);
            code_.push_back(childStart_[i + 1] - childStart_[i]);
            pairs_.clear();
            for (std::size_t k = childStart_[i]; k < childStart_[i + 1]; ++k) {
                const std::uint32_t c = children_[k];
                if (c == kNone) pairs_.emplace_back(kMissingEdge, 0);
                else if (at_[c] != kNone) pairs_.emplace_back(kEdgeInPiece, rank_[at_[c]]);
                else pairs_.emplace_back(kEdgeToWritten, std::uint64_t(backRefs.written.find(nodes_[c].d)));
            }
            if (isTable(i)) std::sort(pairs_.begin(), pairs_.end());
            const std::size_t children = pairs_.size();
            for (std::size_t k = parentStart_[i]; k < parentStart_[i + 1]; ++k) {
                const auto [parent, place] = parents_[k];
                if (at_[parent] == kNone)
                    pairs_.emplace_back(std::uint64_t(backRefs.written.find(nodes_[parent].d)), place);
            }
            std::sort(pairs_.begin() + long(children), pairs_.end());
            code_.push_back(pairs_.size() - children);
            for (const auto& [x, y] : pairs_) code_.insert(code_.end(), {x, y});
        }
    }

    // The map of the piece that takes the node of each rank in the end of `ranks` to the node of
    // that rank in the end just reached (`order`): a map of the DAG onto itself.
    void addGenerator(const std::vector<std::uint32_t>& ranks, const std::vector<std::uint32_t>& order) {
        if (generators_.size() >= kMostGenerators) return;
        std::vector<std::uint32_t> map(piece_.size());
        for (std::size_t p = 0; p < piece_.size(); ++p) map[p] = order[ranks[p]];
        generators_.push_back(std::move(map));
    }

    // Whether a map found so far that keeps each node of path_ carries w onto a choice in `made`
    // (through the orbits of the maps taken together).
    bool carriedOntoOneMade(std::uint32_t w, const std::vector<std::uint32_t>& made) {
        if (made.empty() || generators_.empty()) return false;
        orbit_.resize(piece_.size());
        for (std::size_t p = 0; p < piece_.size(); ++p) orbit_[p] = static_cast<std::uint32_t>(p);
        const auto root = [this](std::uint32_t p) {
            while (orbit_[p] != p) p = orbit_[p] = orbit_[orbit_[p]];
            return p;
        };
        bool any = false;
        for (const auto& map : generators_) {
            if (!std::all_of(path_.begin(), path_.end(), [&map](std::uint32_t p) { return map[p] == p; })) continue;
            any = true;
            for (std::size_t p = 0; p < map.size(); ++p) {
                const std::uint32_t a = root(static_cast<std::uint32_t>(p)), b = root(map[p]);
                if (a != b) orbit_[std::max(a, b)] = std::min(a, b);
            }
        }
        if (!any) return false;
        const std::uint32_t rw = root(w);
        return std::any_of(made.begin(), made.end(), [&](std::uint32_t u) { return root(u) == rw; });
    }

    const DagWord* root_;
    unsigned flags_;
    bool built_ = false;
    std::vector<Node> nodes_;
    std::unordered_map<const DagWord*, std::uint32_t> index_;    // DAG node -> its node
    // table -> its first entry node and its number of entries (entry nodes follow one another)
    std::unordered_map<const DagWord*, std::pair<std::size_t, std::size_t>> tables_;
    std::vector<std::size_t> childStart_;                        // node i's children from here
    std::vector<std::uint32_t> children_;                        // in order; kNone for missing
    std::vector<std::size_t> parentStart_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> parents_;   // (parent, place)
    std::vector<std::uint64_t> content_;
    std::vector<std::uint64_t> colour_, next_, sorted_, saved_;
    std::vector<std::uint32_t> everyNode_, around_, todo_;
    std::vector<char> written_;
    std::vector<std::uint32_t> seen_;   // nodes met by the walk of reach() numbered walk_
    std::uint32_t walk_ = 0;
    // The canonical labelling: the label of each node of the last part labelled, else kNone.
    std::vector<std::uint32_t> label_;
    std::vector<std::size_t> tied_;                 // places in `waiting` of entries tied
    std::vector<std::uint32_t> entriesTied_;
    // The search of labelAround: the piece's nodes, each node's place in its piece (kNone
    // outside the part), colours as the search refines them, and the places of the nodes set
    // apart so far.
    std::vector<std::uint32_t> piece_, at_, path_;
    std::vector<std::uint64_t> work_;
    std::vector<std::uint32_t> rank_, firstRank_, bestRank_, firstPath_, bestPath_, orbit_;
    std::vector<std::uint64_t> code_, firstCode_, bestCode_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs_;
    std::vector<std::vector<std::uint32_t>> generators_;   // maps of the piece found, as place -> place
    bool haveEnd_ = false;
    std::size_t steps_ = 0;   // nodes refined by the search, summed over its rounds
};

void stdoutSink(void*, int ch) { std::putchar(ch); }
void stderrErrorSink(void*, const char* message) { std::fprintf(stderr, "Output Error: %s\n", message); }

class Writer {
public:
    Writer(DagSink sink, int lineWidth, unsigned flags, void* data)
        : sink_(sink), data_(data), lineWidth_(lineWidth), flags_(flags),
          text_(sink == sink_append_string ? static_cast<std::string*>(data) : nullptr) {}

    // What is still buffered goes into the string: at the end of a write, and when a failed
    // one unwinds (the string then holds what was written up to the failure, as it always has).
    ~Writer() {
        if (text_ && buffered_) {
            try {
                flush();
            } catch (...) {   // out of memory while unwinding: the write has failed already
            }
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Writes a whole DAG.
    void write(const DagWord* root) {
        root_ = root;
        node(root, true);
    }
    void node(const DagWord* d, bool top);
    // Writes what d holds below it, once its own mark and words are written.
    void children(const DagWord* d, bool top) {
        forEachWrittenChild(d, top, flags_, [this](auto child) {
            if constexpr (std::is_same_v<decltype(child), ExponentWord>)
                node(dag_of_int(child.value), false);
            else
                node(child, false);
        });
    }
    void table(const DagWord* d);
    // Ends a write that succeeded: the buffered text goes into the string.
    void finish() {
        if (text_ && buffered_) flush();
    }

private:
    void put(int ch) {
        if (lineWidth_ > 0 && column_ >= lineWidth_) {
            emit('\n');
            column_ = 0;
        }
        emit(ch);
        ++column_;
    }
    // Text written for a string (sink_append_string, as dag_to_text does) gathers in buffer_
    // and goes into the string by one append a buffer; any other sink gets every character
    // through its callback, as it comes.
    void emit(int ch) {
        if (text_) {
            if (buffered_ == kBufferChars) flush();
            buffer_[buffered_++] = static_cast<char>(ch);
        } else {
            sink_(data_, ch);
        }
    }
    [[gnu::noinline]] void flush() {
        text_->append(buffer_, buffered_);
        buffered_ = 0;
    }
    // The type characters of node(): put out of line there, so that the recursive frames stay
    // small whatever the compiler inlines (a frame of the sanitizer build is several times as
    // large with put inlined at each of them).
    [[gnu::noinline]] void putMark(int ch) { put(ch); }
    // Characters made in a buffer: into dag_to_text's string in one append when no line width
    // applies, else one by one as put does.
    void putRun(const char* chars, std::size_t n) {
        if (text_ && lineWidth_ <= 0) {
            if (n > kBufferChars - buffered_) {
                flush();
                if (n > kBufferChars) {
                    text_->append(chars, n);
                    return;
                }
            }
            std::memcpy(buffer_ + buffered_, chars, n);
            buffered_ += n;
            return;
        }
        for (std::size_t i = 0; i < n; ++i) put(static_cast<unsigned char>(chars[i]));
    }
    // Room for at most `most` characters at the end of the text going into a string without
    // line breaks, to be written in place and ended with commit; null for other sinks (and for
    // runs longer than the buffer).
    char* reserve(std::size_t most) {
        if (!text_ || lineWidth_ > 0 || most > kBufferChars) return nullptr;
        if (kBufferChars - buffered_ < most) flush();
        return buffer_ + buffered_;
    }
    void commit(const char* end) { buffered_ = static_cast<std::size_t>(end - buffer_); }
    // The characters of a short integer (at most 17), put at out; their count.
    static std::size_t shortChars(long v, char* out);
    [[gnu::noinline]] void putShort(long v);
    // The type character `mark`, the digit count and the digits.
    [[gnu::noinline]] void putInteger(char mark, const DagWord* d);
    [[gnu::noinline]] void putText(const char* text);
    [[gnu::noinline]] void putDouble(double v);
    void need(const DagWord* d, std::size_t words) {
        if (dag_length(d) < words) failWith("invalid DAG length: %ld", long(dag_length(d)));
    }

    DagSink sink_;
    void* data_;
    int lineWidth_;
    unsigned flags_;
    int column_ = 0;
    int depth_ = 0;
    std::string* text_;                   // the string of sink_append_string, or null
    std::vector<unsigned char> digits_;   // putInteger's characters when long, kept to spare allocations
    static constexpr std::size_t kBufferChars = 512;
    char buffer_[kBufferChars];
    std::size_t buffered_ = 0;
    const DagWord* root_ = nullptr;
    std::unique_ptr<SharingOrder> sharing_;   // made at the first table with entries alike
};

std::size_t Writer::shortChars(long v, char* out) {
    char* c = out;
    unsigned long m = static_cast<unsigned long>(v);
    if (v < 0) {
        *c++ = '~';
        m = 0ul - m;
    }
    if (m <= 57) {
        *c++ = static_cast<char>(33 + m);
        return static_cast<std::size_t>(c - out);
    }
    while (m >= 16) {
        *c++ = static_cast<char>(91 + (m & 15));
        m >>= 4;
    }
    *c++ = static_cast<char>(107 + m);
    return static_cast<std::size_t>(c - out);
}

void Writer::putShort(long v) {
    if (char* room = reserve(20)) {
        commit(room + shortChars(v, room));
        return;
    }
    char chars[20];
    putRun(chars, shortChars(v, chars));
}

// The pairing of an integer's digits, two digits at a time.  A digit and the next make one
// character when the next is below 8 (the pair's value, lower digit first, is then below 80),
// else the digit stands alone; where a pair may start is known only once the characters before
// it are made.  The walk's state is 0 when no digit waits, 1 + p when digit p waits for the
// next to decide; a step takes the next two digits as their value r (lower digit r % 10) and
// makes one or two characters.  A table of the steps turns the walk into one load per two
// digits, without a branch on their values.
struct PairStep {
    char first;
    char second;
    unsigned char count;
    unsigned char state;
};

constexpr std::array<std::array<PairStep, 100>, 11> kPairSteps = [] {
    std::array<std::array<PairStep, 100>, 11> table{};
    for (unsigned state = 0; state < 11; ++state) {
        for (unsigned r = 0; r < 100; ++r) {
            unsigned x = r % 10, y = r / 10;
            char out[2] = {0, 0};
            unsigned count = 0, next = 0;
            if (state != 0 && x < 8) {   // the waiting digit pairs with x; y waits
                out[count++] = static_cast<char>(43 + 10 * x + (state - 1));
                next = 1 + y;
            } else {
                if (state != 0) out[count++] = static_cast<char>(33 + (state - 1));   // alone
                if (y < 8) {
                    out[count++] = static_cast<char>(43 + r);
                    next = 0;
                } else {
                    out[count++] = static_cast<char>(33 + x);
                    next = 1 + y;
                }
            }
            table[state][r] = {out[0], out[1], static_cast<unsigned char>(count), static_cast<unsigned char>(next)};
        }
    }
    return table;
}();

// Decimal digits from the least significant, paired as above.  The digits are those of
// dag_integer_to_text: four for each lower base-10000 word (taken modulo 10000), then every
// digit of the top word as it stands.  The characters are made in place at the end of the text
// when it goes into a string, else in a buffer handed on as one run: an integer of up to
// kLocalDigits digits (every machine-sized one) needs no allocation.
void Writer::putInteger(char mark, const DagWord* d) {
    constexpr std::size_t kLocalDigits = 64;
    std::size_t words = dag_length(d) - 1;
    DagWord top = d[words];
    std::size_t topDigits = 1 + std::size_t(top >= 10) + std::size_t(top >= 100) + std::size_t(top >= 1000);
    for (DagWord t = top / 10000; t != 0; t /= 10) ++topDigits;
    std::size_t n = 4 * (words - 1) + topDigits;
    // The mark, the count's at most 17 characters, one character per digit or pair, and one
    // spare that a step may write beyond its count.
    char localChars[kLocalDigits + 20];
    char* chars = localChars;
    char* room = reserve(n + 20);
    if (room) {
        chars = room;
    } else if (n > kLocalDigits) {
        digits_.resize(n + 20);
        chars = reinterpret_cast<char*>(digits_.data());
    }
    char* c = chars;
    *c++ = mark;
    c += shortChars(static_cast<long>(n), c);
    unsigned state = 0;
    auto step = [&](unsigned r) {
        const PairStep& s = kPairSteps[state][r];
        c[0] = s.first;
        c[1] = s.second;
        c += s.count;
        state = s.state;
    };
    for (std::size_t w = 1; w < words; ++w) {
        auto v = static_cast<unsigned>(d[w] % 10000);
        step(v % 100);
        step(v / 100);
    }
    for (std::size_t k = 0; k + 2 <= topDigits; k += 2, top /= 100) step(static_cast<unsigned>(top % 100));
    if (topDigits % 2 != 0) {
        // The last digit alone: it pairs only with a digit waiting before it.
        auto x = static_cast<unsigned>(top % 10);
        if (state != 0 && x < 8) {
            *c++ = static_cast<char>(43 + 10 * x + (state - 1));
            state = 0;
        } else {
            if (state != 0) *c++ = static_cast<char>(33 + (state - 1));
            state = 1 + x;
        }
    }
    if (state != 0) *c++ = static_cast<char>(33 + (state - 1));
    if (room) commit(c);
    else putRun(chars, static_cast<std::size_t>(c - chars));
}

void Writer::putText(const char* text) {
    std::size_t n = std::strlen(text);
    putShort(static_cast<long>(n));
    std::size_t i = 0;
    // Into a string without line breaks, the characters up to the first one that takes more
    // than one (most names have none) are made in place, as put would make them one by one.
    if (char* room = reserve(n)) {
        char* c = room;
        for (; i < n; ++i) {
            int ch = static_cast<unsigned char>(text[i]);
            if (ch >= '!' && ch <= 'z') *c++ = static_cast<char>(ch);
            else if (ch == ' ') *c++ = '~';
            else break;
        }
        commit(c);
    }
    for (; i < n; ++i) {
        int c = static_cast<unsigned char>(text[i]);
        if (c >= '!' && c <= 'z') {
            put(c);
        } else if (c == ' ') {
            put('~');
        } else {
            put('|');
            putShort(c);
        }
    }
}

void Writer::putDouble(double v) {
    static const char kHex[] = "0123456789ABCDEF";
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int shift = 60; shift >= 0; shift -= 4) put(kHex[(bits >> shift) & 15]);
}

// A table's entries, in the order of what they hold.  Kept out of node(), whose frame every
// level of a deep DAG pays for.
[[gnu::noinline]] void Writer::table(const DagWord* d) {
    TableEntries entries = tableEntries(d);
    ContentOrder order;
    std::stable_sort(entries.begin(), entries.end(),
                     [&order](const auto& x, const auto& y) { return order.before(x, y); });
    const auto writeEntry = [this](const TableEntries::value_type& entry) {
        node(entry.first, false);
        node(entry.second, false);
    };
    for (std::size_t i = 0; i < entries.size();) {
        // A run of entries alike in content is ordered by how its nodes are shared, once the
        // entries before it are written.
        std::size_t end = i + 1;
        while (end < entries.size() && !order.before(entries[i], entries[end])) ++end;
        if (end - i > 1) {
            if (!sharing_) sharing_ = std::make_unique<SharingOrder>(root_, flags_);
            sharing_->writeRun(d, entries.begin() + long(i), entries.begin() + long(end), order, writeEntry);
        } else {
            writeEntry(entries[i]);
        }
        i = end;
    }
}

void Writer::node(const DagWord* d, bool top) {
    if (!d) {
        putMark('G');
        return;
    }
    AddressNumbers::Place place = backRefs.written.place(d);
    if (!top) {
        if (long number = backRefs.written.numberAt(place)) {
            putMark('F');
            putShort(number);
            return;
        }
    }
    DepthGuard depth(depth_);
    unsigned type = dag_type(d);
    std::size_t length = dag_length(d);
    if (type == 0 || type > DAG_TYPE_COUNT || kTypeChar[type] == 0)
        failWith("unexpected DAG type: %ld", long(type));
    backRefs.written.setAt(place, ++writerNodes);

    switch (type) {
    case DAG_INTPOS:
    case DAG_INTNEG:
        need(d, 2);
        putInteger(kTypeChar[type], d);
        return;
    case DAG_NAME:
        need(d, 4);
        putMark(top ? 'I' : '%');
        putText(dag_text(d));
        if (!top) putMark('G');
        children(d, top);
        return;
    case DAG_STRING:
        need(d, 4);
        putMark('Q');
        putText(dag_text(d));
        children(d, top);
        return;
    case DAG_LIST:
    case DAG_SET: {
        need(d, 2);
        Dag items = dag_op(d, 1);
        if (!items || dag_type(items) != DAG_EXPSEQ)
            failWith("unexpected DAG type: %ld", items ? long(dag_type(items)) : 0L);
        bool attributes = length != 2;
        putMark(type == DAG_LIST ? (attributes ? 'L' : '7') : (attributes ? 'M' : '<'));
        putShort(static_cast<long>(dag_length(items)));
        children(d, top);
        return;
    }
    case DAG_SERIES:
        if (length < 2 || length % 2 != 0) failWith("invalid DAG length: %ld", long(length));
        putMark('+');
        putShort(static_cast<long>(length));
        children(d, top);
        return;
    case DAG_LOCAL:
    case DAG_PARAM:
        need(d, 2);
        putMark(kTypeChar[type]);
        putShort(dag_word(d, 1) + 2);
        return;
    case DAG_LEXICAL: {
        need(d, 2);
        long index = dag_word(d, 1);
        putMark('T');
        putShort(index >= 0 ? 2 * index : -2 * index + 1);
        return;
    }
    case DAG_PROC: {
        need(d, 9);
        putMark('R');
        children(d, top);
        return;
    }
    case DAG_HFARRAY: {
        need(d, 3);
        putMark('W');
        putShort(static_cast<long>(length));
        for (std::size_t i = 2; i < length; ++i) putShort(dag_word(d, i));
        std::size_t count = d[2];
        const double* data = hfarray_data(d);
        if (count && !data) tovu_error("hfarray without data");
        for (std::size_t i = 0; i < count; ++i) putDouble(data[i]);
        return;
    }
    case DAG_HASHTAB: {
        putMark('E');
        putShort(static_cast<long>(length));
        putShort(static_cast<long>(hash_count(const_cast<Dag>(d))));
        table(d);
        return;
    }
    default:
        break;
    }

    if (isSequence(type)) {
        putMark(kTypeChar[type]);
        putShort(static_cast<long>(length));
        children(d, top);
        return;
    }
    int nodes = fixedNodes(type);
    if ((type == DAG_FLOAT || type == DAG_TABLEREF || type == DAG_FUNCTION) && length != 3) {
        putMark(type == DAG_FLOAT ? 'H' : type == DAG_TABLEREF ? 'J' : 'K');
        nodes = 3;
    } else {
        putMark(kTypeChar[type]);
    }
    need(d, static_cast<std::size_t>(nodes) + 1);
    children(d, top);
}

// ---- reader -------------------------------------------------------------------------------------

struct ReadEnd {};   // the input ended inside a DAG

int stdinSource(void*) { return std::getchar(); }
void stderrEnd(void*, long count) { std::fprintf(stderr, "Input Error at %ld: %s\n", count, "unexpected end of input"); }
void stderrError(void*, long count, const char* message) {
    std::fprintf(stderr, "Input Error at %ld: %s\n", count, message);
}

// The reader's stack of finished children.  A push sits inside the reader's recursion, so it
// keeps no locals in memory and grows out of line: the frames of the recursion stay small.
class WordStack {
public:
    void push_back(DagWord w) {
        if (size_ == capacity_) grow();
        words_[size_++] = w;
    }
    DagWord back() const { return words_[size_ - 1]; }
    DagWord operator[](std::size_t i) const { return words_[i]; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    void resize(std::size_t n) { size_ = std::min(n, size_); }   // drops words from the top
    void swap(WordStack& other) noexcept {
        std::swap(words_, other.words_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    [[gnu::noinline]] void grow() {
        std::size_t capacity = std::max<std::size_t>(64, 2 * capacity_);
        auto words = std::make_unique_for_overwrite<DagWord[]>(capacity);
        if (size_) std::memcpy(words.get(), words_.get(), size_ * sizeof(DagWord));
        words_ = std::move(words);
        capacity_ = capacity;
    }

    std::unique_ptr<DagWord[]> words_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Nodes are built after their children have been read: the children wait on one scratch stack
// that grows only with the input actually read, so an announced length never decides an
// allocation.  A node is numbered when it starts (before its children) but can be referred to
// only once it is complete, so a back reference can never make a cycle through a container.
// NAME and STRING nodes are complete as soon as their text is interned; a name's value may refer
// to the name itself, which is harmless since nothing descends into a name's value.
//
// Characters come from a range in memory or from a callback.  Both go through one range
// [at_, end_): a text in memory is that range and the end of the range is the end of the input,
// read without a call per character; for a callback the range stays empty and every character is
// one call (more()), so a stream is never read beyond the DAG.  The count of characters taken,
// skipped ones and the end or NUL included, is the same either way.
// The reader's scratch stack and text buffer, handed from one reader to the next so that the
// small messages of the pipes read without allocating them each time.  A reader started while
// another runs finds them taken (empty) and grows its own; buffers grown beyond kKeptBuffer
// words or characters by a large DAG are not kept.
struct ReaderBuffers {
    static constexpr std::size_t kKeptBuffer = std::size_t(1) << 16;
    WordStack scratch;
    std::string text;
};
ReaderBuffers keptReaderBuffers;

class Reader {
public:
    Reader(DagSource source, void* data) : source_(source), data_(data) { takeBuffers(); }
    Reader(const unsigned char* begin, const unsigned char* end) : at_(begin), end_(end), start_(begin) {
        takeBuffers();
    }
    ~Reader() {
        scratch_.resize(0);
        text_.clear();
        if (scratch_.capacity() <= ReaderBuffers::kKeptBuffer) scratch_.swap(keptReaderBuffers.scratch);
        if (text_.capacity() <= ReaderBuffers::kKeptBuffer) text_.swap(keptReaderBuffers.text);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Dag node();
    // Characters taken so far, counting the call that found the end.
    long taken() const { return static_cast<long>(at_ - start_) + calls_; }

private:
    // The next significant character; -1 and NUL end the input, every other character at or
    // below 32 or at or above 127 is skipped.
    int next() {
        for (;;) {
            int c = at_ != end_ ? *at_++ : more();
            if (c > 32 && c < 127) return c;
            if (c == -1 || c == 0) throw ReadEnd{};
        }
    }
    // A character from the callback, or -1 past the end of a text in memory.
    [[gnu::noinline]] int more() {
        ++calls_;
        return source_ ? source_(data_) : -1;
    }
    [[gnu::noinline]] long readShort();
    long readLength(long low, long high);
    [[gnu::noinline]] const std::string& readText() { return readText(readLength(0, kMaxText)); }
    const std::string& readText(long n);
    [[gnu::noinline]] double readDouble();
    [[gnu::noinline]] Dag readInteger(unsigned type);
    Dag readShortInteger(unsigned type);
    [[gnu::noinline]] Dag readHfarray();
    [[gnu::noinline]] Dag unexpected(int c);
    [[gnu::noinline]] Dag readName(bool top, long number);
    void lookAhead();
    std::uint32_t guessedHash(const unsigned char* at, std::size_t length);
    Dag intern(unsigned type, std::uint32_t h);
    Dag readInterned(unsigned type, const unsigned char* at);
    [[gnu::noinline]] Dag readString(long number);
    Dag readNodes(unsigned type, std::size_t words);
    [[gnu::noinline]] Dag readSequence(unsigned type);
    [[gnu::noinline]] Dag readList(unsigned type, bool attributes);
    [[gnu::noinline]] Dag readSeries();
    [[gnu::noinline]] Dag readProc(bool old);
    [[gnu::noinline]] Dag readHashtab();
    [[gnu::noinline]] Dag readIndex(unsigned type, int form);

    // Reads n nodes onto the scratch stack.
    void push(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) scratch_.push_back(reinterpret_cast<DagWord>(node()));
    }
    // Builds a DAG of the given length whose operands are the scratch words from mark on.
    Dag build(unsigned type, std::size_t length, std::size_t mark) {
        Dag d = dag_new(length, type);
        for (std::size_t i = 1; i < length && mark + i - 1 < scratch_.size(); ++i) d[i] = scratch_[mark + i - 1];
        scratch_.resize(mark);
        return d;
    }
    static void enter(Dag d, long number) { backRefs.read.enter(number, d); }
    void takeBuffers() {
        scratch_.swap(keptReaderBuffers.scratch);
        text_.swap(keptReaderBuffers.text);
    }
    // A DAG of n words whose every operand the caller sets: bumped in the current area when
    // its block has room, else made by dag_new.
    Dag make(unsigned type, std::size_t n) {
        if (DagWord* d = storage_bump(area_, n)) {
            d[0] = dag_header(type, n);
            return d;
        }
        return dag_new(n, type);
    }

    DagSource source_ = nullptr;
    void* data_ = nullptr;
    const unsigned char* at_ = nullptr;     // the rest of a text in memory
    const unsigned char* end_ = nullptr;
    const unsigned char* start_ = nullptr;
    const unsigned char* ahead_ = nullptr;  // how far lookAhead has looked
    // lookAhead's guesses that the reader has not passed yet, in the order of the text: where
    // the node's character stands, the text's length and hash.  guessFirst_ and guessEnd_ count
    // guesses made; the ring holds those from the first to the end.
    struct Guess {
        const unsigned char* at;
        std::size_t length;
        std::uint32_t hash;
    };
    static constexpr std::size_t kGuesses = 16;
    std::array<Guess, kGuesses> guesses_;
    std::size_t guessFirst_ = 0;
    std::size_t guessEnd_ = 0;
    long calls_ = 0;                        // calls of more()
    int depth_ = 0;
    StorageArea* area_ = storage_current();   // where the nodes go; no read changes it
    WordStack scratch_;
    std::vector<DagWord> words_;   // readInteger's base-10000 words
    std::string text_;             // readText's text
    bool textHasNul_ = false;      // whether it holds a NUL (written as a character code)
};

long Reader::readShort() {
    int c = next();
    bool negative = c == '~';
    if (negative) c = next();
    long value;
    if (c >= 33 && c <= 90) {
        value = c - 33;
    } else {
        unsigned long m = 0;
        int shift = 0;
        for (int groups = 1;; ++groups) {
            if (groups > kMaxShortGroups) tovu_error("short integer out of range");
            if (c >= 91 && c <= 106) {
                m |= static_cast<unsigned long>(c - 91) << shift;
            } else if (c >= 107 && c <= 122) {
                m |= static_cast<unsigned long>(c - 107) << shift;
                break;
            } else {
                tovu_error("invalid character in short integer encoding");
            }
            shift += 4;
            c = next();
        }
        value = static_cast<long>(m);
    }
    return negative ? -value : value;
}

long Reader::readLength(long low, long high) {
    long v = readShort();
    if (v < low || v > high) failWith("length out of range: %ld", v);
    return v;
}

// A character that stands for itself in a text: no blank, escape, brace or skipped byte.  The
// four characters it excludes at the top of the printable range, '{', '|', '}' and '~', are its
// last four, so a plain character is one of '!' .. 'z'.
bool isPlainTextChar(unsigned char c) { return static_cast<unsigned char>(c - 33) < 90; }
static_assert('{' == 'z' + 1 && '|' == 'z' + 2 && '}' == 'z' + 3 && '~' == 'z' + 4 && '~' == 126);

// How many of the first n characters from p on (none past end) are plain, counted up to the
// first that is not: where the processor has the instructions for it, sixteen at a time.
std::size_t plainRun(const unsigned char* p, std::size_t n, const unsigned char* end) {
    std::size_t i = 0;
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (n > left) n = left;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(33);
    const __m128i last = _mm_set1_epi8(89);   // 'z' - 33
    for (; i < n && left - i >= 16; i += 16) {
        __m128i bytes = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), first);
        unsigned plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, last), bytes)));
        if (plain != 0xFFFFu) return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(~plain)));
    }
    if (i >= n) return n;
#endif
    while (i < n && isPlainTextChar(p[i])) ++i;
    return i;
}

// The text lands in text_, which the caller uses before reading further nodes.
const std::string& Reader::readText(long n) {
    std::string& text = text_;
    text.clear();
    textHasNul_ = false;
    // From a text in memory the leading run of plain characters is taken in one piece: next()
    // would hand out exactly those characters, one call each.
    long i = static_cast<long>(plainRun(at_, static_cast<std::size_t>(n), end_));
    if (i > 0) {
        text.assign(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(i));
        at_ += i;
    }
    for (; i < n; ++i) {
        int c = next();
        if (c == '{' || c == '}') continue;   // counted, not stored
        if (c == '~') {
            text += ' ';
        } else if (c == '|') {
            long byte = readShort();
            if (byte < 0 || byte > 255) tovu_error("invalid character code in text");
            if (byte == 0) textHasNul_ = true;
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

double Reader::readDouble() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        int c = next();
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;   // never written; read as hexadecimal
        else tovu_error("expecting exactly 16 hexadecimal digits");
        bits = (bits << 4) | static_cast<std::uint64_t>(v);
    }
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// An integer of at most 16 digits from a text in memory whose characters are all plain (no
// line break or other skipped byte among them), taken in one pass: every digit character adds
// its one digit or pair at its place in a 64-bit value, without a branch on which of the two it
// is, and the value is cut into base-10000 words at the end.  Null, with nothing taken, for any
// other integer and for malformed digits, which readInteger then reads character by character
// (its errors come at the same characters as before).
Dag Reader::readShortInteger(unsigned type) {
    static constexpr std::uint64_t kPow10[18] = {
        1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
        1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
        100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    };
    constexpr unsigned kMostDigits = 16;
    if (end_ - at_ < 2) return nullptr;
    unsigned count = at_[0] - 33u;   // a one-character count (33..90 stands for 0..57)
    if (count - 1u >= kMostDigits) return nullptr;
    if (static_cast<std::size_t>(end_ - at_) < count + 1) return nullptr;
    const unsigned char* p = at_ + 1;
    std::uint64_t value = 0;
    unsigned place = 0;
    while (place < count) {
        unsigned c = *p++;
        if (c - 33u > 122u - 33u) return nullptr;   // skipped or invalid: the careful way
        unsigned pair = c >= 43u;                    // a pair stands for two digits
        value += (c - 33u - 10u * pair) * kPow10[place];
        place += 1 + pair;
    }
    if (place != count) return nullptr;   // a pair for the last digit: an error, reported there
    at_ = p;
    if (value == 0) type = DAG_INTPOS;   // there is no negative zero
    std::size_t words = value < 10000 ? 1 : value < 100000000 ? 2 : value < 1000000000000 ? 3 : 4;
    Dag d = make(type, words + 1);
    for (std::size_t i = 1; i <= words; ++i, value /= 10000) d[i] = static_cast<DagWord>(value % 10000);
    return d;
}

// Digits arrive least significant first; they are stored in base-10000 words without leading
// zero words, whatever the text announced.
Dag Reader::readInteger(unsigned type) {
    if (Dag d = readShortInteger(type)) return d;
    long count = readLength(1, kMaxDigits);
    // The words go to a buffer on the stack when the digits fit it (every machine-sized
    // integer's do), else to words_, kept between integers to spare allocations.
    constexpr std::size_t kLocalWords = 16;
    DagWord localWords[kLocalWords];
    std::size_t wordCount = (static_cast<std::size_t>(count) + 3) / 4;
    DagWord* words = localWords;
    if (wordCount > kLocalWords) {
        words_.resize(wordCount);
        words = words_.data();
    }
    std::size_t stored = 0;
    static const DagWord kPow[4] = {1, 10, 100, 1000};
    DagWord word = 0;   // the word being filled, with `filled` digits so far
    int filled = 0;
    auto store = [&](DagWord digit) {
        word += digit * kPow[filled];
        if (++filled == 4) {
            words[stored++] = word;
            word = 0;
            filled = 0;
        }
    };
    for (long left = count; left > 0;) {
        int c = next();
        if (c >= 33 && c <= 42) {
            store(static_cast<DagWord>(c - 33));
            --left;
        } else if (c >= 43 && c <= 122) {
            if (left == 1) tovu_error("too many digits in digit encoding");
            // A pair: the lower digit then the next, c - 43 = lower + 10 * next, so within
            // one word it adds (c - 43) at the lower digit's place.
            auto pair = static_cast<DagWord>(c - 43);
            if (filled <= 2) {
                word += pair * kPow[filled];
                filled += 2;
                if (filled == 4) {
                    words[stored++] = word;
                    word = 0;
                    filled = 0;
                }
            } else {
                store(pair % 10);
                store(pair / 10);
            }
            left -= 2;
        } else {
            tovu_error("invalid character in digit encoding");
        }
    }
    if (filled) words[stored++] = word;
    while (stored > 1 && words[stored - 1] == 0) --stored;
    if (stored == 1 && words[0] == 0) type = DAG_INTPOS;   // there is no negative zero
    Dag d = dag_new(stored + 1, type);
    std::memcpy(d + 1, words, stored * sizeof(DagWord));
    return d;
}

// How far ahead of the reader lookAhead looks: a few names of the usual length, enough for
// their look-ups' cache misses to overlap.
constexpr long kLookAheadChars = 128;

// From a text in memory, the names and strings a little further on are guessed and the name
// table is told where their look-ups will go (dag_intern_prefetch): for names the process has
// not seen, each look-up is a cache miss in the table's index, and without the hint they came
// one after the other.  A guess is a '%' or 'Q' followed by a one-character length and that
// many plain characters; it may be wrong (such bytes occur inside digits and texts), which
// costs a hash and a load, nothing else: what is read is decided by readName alone.  While the
// names come in the order the table met them first (a DAG read again), the table finds them
// without its index and the reader does not look ahead.
// The first '%' or 'Q' from p on, looking at least up to stop and at most up to end: where the
// processor has the instructions for it, sixteen bytes at a time, the last block reaching past
// stop when end allows.  At or past stop when there is none before it.
const unsigned char* nextMark(const unsigned char* p, const unsigned char* stop, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i percent = _mm_set1_epi8('%');
    const __m128i q = _mm_set1_epi8('Q');
    for (; p < stop && end - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int marks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, percent), _mm_cmpeq_epi8(bytes, q)));
        if (marks != 0) return p + __builtin_ctz(static_cast<unsigned>(marks));
    }
#endif
    while (p < stop && *p != '%' && *p != 'Q') ++p;
    return p;
}

void Reader::lookAhead() {
    // Guesses behind the node being read are of no use any more.
    while (guessFirst_ != guessEnd_ && guesses_[guessFirst_ % kGuesses].at < at_ - 1) ++guessFirst_;
    const unsigned char* p = std::max(ahead_, at_);
    const unsigned char* stop = end_ - at_ > kLookAheadChars ? at_ + kLookAheadChars : end_;
    while (guessEnd_ - guessFirst_ < kGuesses && (p = nextMark(p, stop, end_)) < stop) {
        const unsigned char* mark = p++;
        if (end_ - mark < 2) break;
        unsigned length = mark[1] - 33u;
        if (length > 57u || static_cast<std::size_t>(end_ - mark - 2) < length) continue;
        const char* text = reinterpret_cast<const char*>(mark + 2);
        if (plainRun(mark + 2, length, end_) < length) continue;
        std::uint32_t h = text_hash(text, length);
        dag_intern_prefetch(h, *mark == 'Q' ? DAG_STRING : DAG_NAME);
        guesses_[guessEnd_++ % kGuesses] = {mark, length, h};
    }
    ahead_ = p;
}

// The hash lookAhead found for a node whose character stands at `at` and whose text has the
// given length, or 0 when it made no such guess.  A guess that matches is exactly the text
// read: the same one-character length and that many plain characters, from the same place.
std::uint32_t Reader::guessedHash(const unsigned char* at, std::size_t length) {
    if (guessFirst_ == guessEnd_) return 0;
    while (guessFirst_ != guessEnd_ && guesses_[guessFirst_ % kGuesses].at < at) ++guessFirst_;
    if (guessFirst_ == guessEnd_) return 0;
    const Guess& guess = guesses_[guessFirst_ % kGuesses];
    return guess.at == at && guess.length == length ? guess.hash : 0;
}

// Interns the text readText read, of which h is the text_hash when not 0.  A text holding a NUL
// is interned up to it, as dag_intern takes a text.
Dag Reader::intern(unsigned type, std::uint32_t h) {
    const std::string& text = text_;
    if (textHasNul_) return dag_intern(text.c_str(), type);
    return dag_intern_hashed(text.c_str(), text.size(), h ? h : text_hash(text.data(), text.size()), type);
}

// The ditto names: one to three double quotes, read as that many '%'.
bool isDitto(const char* text, std::size_t length) {
    return length > 0 && length <= 3 && std::string_view(text, length).find_first_not_of('"') == std::string_view::npos;
}

// Reads the text of a NAME or STRING node whose character stands at `at` (null through the
// callback) and interns it.  From a text in memory, a text of plain characters only is interned
// where it stands, without a copy (it holds no NUL and no escape).
Dag Reader::readInterned(unsigned type, const unsigned char* at) {
    long n = readLength(0, kMaxText);
    if (!source_) {
        const auto length = static_cast<std::size_t>(n);
        const char* text = reinterpret_cast<const char*>(at_);
        if (plainRun(at_, length, end_) == length && !(type == DAG_NAME && isDitto(text, length))) {
            at_ += length;
            std::uint32_t h = guessedHash(at, length);
            return dag_intern_hashed(text, length, h ? h : text_hash(text, length), type);
        }
    }
    readText(n);
    std::string& text = text_;
    // The ditto rule looks at the text as it is interned, up to a NUL: a double quote with a NUL
    // after it is interned as the name of one double quote, which the writer writes as that
    // double quote alone, read back as the ditto; read so at once, the DAG reads back as itself.
    const std::size_t interned = textHasNul_ ? std::strlen(text.c_str()) : text.size();
    const bool ditto = type == DAG_NAME && isDitto(text.data(), interned);
    if (ditto) {
        text.assign(interned, '%');
        textHasNul_ = false;
    }
    return intern(type, ditto || source_ ? 0 : guessedHash(at, text.size()));
}

Dag Reader::readName(bool top, long number) {
    const unsigned char* at = source_ ? nullptr : at_ - 1;   // the node's character in memory
    if (!source_ && !dag_intern_in_order(DAG_NAME)) lookAhead();
    Dag name = readInterned(DAG_NAME, at);
    enter(name, number);
    if (Dag value = node()) dag_set_interned_field(name, 1, value);
    if (top) dag_set_interned_field(name, 2, node());
    return name;
}

Dag Reader::readString(long number) {
    const unsigned char* at = source_ ? nullptr : at_ - 1;
    if (!source_ && !dag_intern_in_order(DAG_STRING)) lookAhead();
    Dag s = readInterned(DAG_STRING, at);
    enter(s, number);
    dag_set_interned_field(s, 2, node());
    return s;
}

Dag Reader::readNodes(unsigned type, std::size_t words) {
    if (words <= 4) {
        // At most three children, held in locals until the node is made.
        DagWord a = 0, b = 0, c = 0;
        if (words > 1) a = reinterpret_cast<DagWord>(node());
        if (words > 2) b = reinterpret_cast<DagWord>(node());
        if (words > 3) c = reinterpret_cast<DagWord>(node());
        Dag d = make(type, words);
        if (words > 1) d[1] = a;
        if (words > 2) d[2] = b;
        if (words > 3) d[3] = c;
        return d;
    }
    std::size_t mark = scratch_.size();
    push(words - 1);
    return build(type, words, mark);
}

Dag Reader::readSequence(unsigned type) {
    auto length = static_cast<std::size_t>(readLength(1, DAG_MAX_LENGTH));
    return readNodes(type, length);
}

Dag Reader::readList(unsigned type, bool attributes) {
    auto length = static_cast<std::size_t>(readLength(1, DAG_MAX_LENGTH));
    std::size_t mark = scratch_.size();
    push(length - 1);
    Dag attr = attributes ? node() : nullptr;
    Dag items = build(DAG_EXPSEQ, length, mark);
    return attributes ? dag_new2(type, items, attr) : dag_new1(type, items);
}

Dag Reader::readSeries() {
    auto length = static_cast<std::size_t>(readLength(2, DAG_MAX_LENGTH));
    if (length % 2 != 0) failWith("length out of range: %ld", long(length));
    std::size_t mark = scratch_.size();
    push(1);
    for (std::size_t i = 2; i < length; i += 2) {
        push(1);
        Dag exponent = node();
        if (!exponent || !dag_is_integer(exponent)) tovu_error("invalid series exponent");
        scratch_.push_back(static_cast<DagWord>(static_cast<std::intptr_t>(arith_to_int(exponent))));
    }
    return build(DAG_SERIES, length, mark);
}

Dag Reader::readProc(bool old) {
    std::size_t mark = scratch_.size();
    push(old ? 7 : 8);
    if (old) scratch_.push_back(reinterpret_cast<DagWord>(dag_NULL));
    Dag proc = build(DAG_PROC, 9, mark);
    if (!old && procIsBuiltin(proc)) node();   // the built-in's NAME, carried for older readers
    return proc;
}

Dag Reader::readHfarray() {
    auto length = static_cast<std::size_t>(readLength(3, DAG_MAX_LENGTH));
    std::vector<DagWord> words;
    for (std::size_t i = 2; i < length; ++i) words.push_back(static_cast<DagWord>(readShort()));
    auto count = static_cast<long>(words[0]);
    if (count < 0 || count > (1L << 28)) failWith("length out of range: %ld", count);
    std::vector<double> values;
    for (long i = 0; i < count; ++i) values.push_back(readDouble());
    Dag d = dag_new(length, DAG_HFARRAY);
    for (std::size_t i = 2; i < length; ++i) d[i] = words[i - 2];
    hfarray_alloc(d, static_cast<std::size_t>(count));
    if (count) std::memcpy(hfarray_data(d), values.data(), values.size() * sizeof(double));
    return d;
}

Dag Reader::readHashtab() {
    auto length = static_cast<std::size_t>(readLength(2, DAG_MAX_LENGTH));
    std::size_t buckets = length - 1;
    if ((buckets & (buckets - 1)) != 0) failWith("length out of range: %ld", long(length));
    long pairs = readLength(0, 1L << 30);
    std::size_t mark = scratch_.size();
    for (long i = 0; i < pairs; ++i) {
        push(1);
        if (scratch_.back() == 0) tovu_error("invalid table key");
        push(1);
    }
    Dag table = hash_new(buckets);
    for (std::size_t i = mark; i < scratch_.size(); i += 2) hash_insert(scratch_[i], scratch_[i + 1], table);
    scratch_.resize(mark);
    return table;
}

// form 0: index + 2; form 1: 2 x index, or -2 x index + 1 for a negative index.
Dag Reader::readIndex(unsigned type, int form) {
    long v = readShort();
    long index = form == 0 ? v - 2 : (v % 2 == 0 ? v / 2 : -(v - 1) / 2);
    Dag d = dag_new(2, type);
    d[1] = static_cast<DagWord>(index);
    return d;
}

Dag Reader::unexpected(int c) {
    char message[64];
    std::snprintf(message, sizeof message, "unexpected DAG type: %ld,%d", 0L, c);
    tovu_error(message);
}

Dag Reader::node() {
    int c = next();
    if (c == 'G') return nullptr;
    if (c == 'F') {
        Dag d = backRefs.read.find(readShort());
        if (!d) tovu_error("invalid back reference");
        return d;
    }
    DepthGuard depth(depth_);
    long number = ++readerNodes;
    Dag d;
    switch (c) {
    case '!': d = readInteger(DAG_INTNEG); break;
    case '"': d = readInteger(DAG_INTPOS); break;
    case 'Q': return readString(number);
    case '%': return readName(false, number);
    case 'I': return readName(true, number);
    case '#': d = readNodes(DAG_RATIONAL, 3); break;
    case '$': d = readNodes(DAG_FLOAT, 3); break;
    case 'H': d = readNodes(DAG_FLOAT, 4); break;
    case '&': d = readNodes(DAG_TABLEREF, 3); break;
    case 'J': d = readNodes(DAG_TABLEREF, 4); break;
    case '\'': d = readNodes(DAG_DCOLON, 3); break;
    case '(': d = readNodes(DAG_CATENATE, 3); break;
    case ')': d = readNodes(DAG_POWER, 3); break;
    case '*': d = readSequence(DAG_PROD); break;
    case '+': d = readSeries(); break;
    case ',': d = readSequence(DAG_SUM); break;
    case '-': d = readNodes(DAG_FUNCTION, 3); break;
    case 'K': d = readNodes(DAG_FUNCTION, 4); break;
    case '.': d = readNodes(DAG_UNEVAL, 2); break;
    case '/': d = readNodes(DAG_EQUATION, 3); break;
    case '0': d = readNodes(DAG_INEQUAT, 3); break;
    case '1': d = readNodes(DAG_LESSEQ, 3); break;
    case '2': d = readNodes(DAG_LESSTHAN, 3); break;
    case '3': d = readNodes(DAG_AND, 3); break;
    case '4': d = readNodes(DAG_NOT, 2); break;
    case '5': d = readNodes(DAG_OR, 3); break;
    case '6': d = readSequence(DAG_EXPSEQ); break;
    case '7': d = readList(DAG_LIST, false); break;
    case 'L': d = readList(DAG_LIST, true); break;
    case '8': d = readIndex(DAG_LOCAL, 0); break;
    case '9': d = readIndex(DAG_PARAM, 0); break;
    case 'T': d = readIndex(DAG_LEXICAL, 1); break;
    case 'S': d = readIndex(DAG_LEXICAL, 0); break;
    case 'U': d = readIndex(DAG_LOCAL, 1); break;
    case 'V': d = readIndex(DAG_PARAM, 1); break;
    case 'R': d = readProc(false); break;
    case ':': d = readProc(true); break;
    case ';': d = readNodes(DAG_RANGE, 3); break;
    case '<': d = readList(DAG_SET, false); break;
    case 'M': d = readList(DAG_SET, true); break;
    case '=': d = readNodes(DAG_TABLE, 4); break;
    case 'W': d = readHfarray(); break;
    case '>': d = readNodes(DAG_ASSIGN, 3); break;
    case '?': d = readSequence(DAG_FOR); break;
    case '@': d = readSequence(DAG_IF); break;
    case 'A': d = readNodes(DAG_READ, 2); break;
    case 'B': d = readNodes(DAG_SAVE, 2); break;
    case 'C': d = readSequence(DAG_STATSEQ); break;
    case 'D': d = readNodes(DAG_STOP, 1); break;
    case 'E': d = readHashtab(); break;
    case 'N': d = readNodes(DAG_CONTROL, 2); break;
    case 'O': d = readNodes(DAG_PROMPT, 1); break;
    case 'P': d = readSequence(DAG_DEBUG); break;
    default: d = unexpected(c); break;
    }
    enter(d, number);
    return d;
}

// ---- byte packer ------------------------------------------------------------------------------------

constexpr std::size_t kPredictSize = 4096;

class BitWriter {
public:
    BitWriter(ByteSink sink, void* data) : sink_(sink), data_(data) {}
    void bit(unsigned b) {
        group_ |= (b & 1u) << bits_;
        if (++bits_ == 6) {
            sink_(data_, 58 + static_cast<int>(group_));
            group_ = 0;
            bits_ = 0;
        }
    }
    void finish() {
        sink_(data_, '1' + static_cast<int>(bits_));
        sink_(data_, 58 + static_cast<int>(group_));
    }

private:
    ByteSink sink_;
    void* data_;
    unsigned group_ = 0;
    unsigned bits_ = 0;
};

}  // namespace

bool dag_write(const DagWord* dag, DagSink sink, DagErrorSink errorSink, int lineWidth,
               unsigned flags, void* data) {
    if (!sink) sink = stdoutSink;
    if (!errorSink) errorSink = stderrErrorSink;
    bool keep = (flags & DAG_KEEP_BACKREFS) != 0;
    if (!(flags & DAG_CONTINUE_COUNT)) writerNodes = 0;
    backRefs.begin(keep);
    bool ok = true;
    try {
        TovuHandlerGuard guard;
        Writer writer(sink, lineWidth, flags, data);
        writer.write(dag);
        writer.finish();
    } catch (const TovuError& e) {
        errorSink(data, e.message.c_str());
        ok = false;
    }
    if (!keep) backRefs.clear();
    return ok;
}

namespace {

// Reads one DAG with the reader given and reports its end or error with the character count.
Dag readOne(Reader& reader, DagEndCallback end, DagErrorCallback error, unsigned flags, void* data) {
    if (!end) end = stderrEnd;
    if (!error) error = stderrError;
    bool keep = (flags & DAG_KEEP_BACKREFS) != 0;
    if (!(flags & DAG_CONTINUE_COUNT)) {
        readerNodes = 0;
        readerChars = 0;
    }
    backRefs.begin(keep);
    Dag result = nullptr;
    try {
        TovuHandlerGuard guard;
        result = reader.node();
        readerChars += reader.taken();
    } catch (const TovuError& e) {
        readerChars += reader.taken();
        error(data, readerChars, e.message.c_str());
        result = nullptr;
    } catch (const ReadEnd&) {
        readerChars += reader.taken();
        end(data, readerChars);
        result = nullptr;
    }
    if (!keep) backRefs.clear();
    return result;
}

}  // namespace

Dag dag_read(DagSource source, DagEndCallback end, DagErrorCallback error, DagErrorCallback,
             unsigned flags, void* data) {
    Reader reader(source ? source : stdinSource, data);
    return readOne(reader, end, error, flags, data);
}

Dag dag_read_text(std::string_view text, DagEndCallback end, DagErrorCallback error, DagErrorCallback,
                  unsigned flags, void* data, std::size_t* taken) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    Reader reader(begin, begin + text.size());
    Dag result = readOne(reader, end, error, flags, data);
    if (taken) *taken = static_cast<std::size_t>(reader.taken());
    return result;
}

void enc_pack_bytes(ByteSource source, ByteSink sink, void* data) {
    std::vector<unsigned char> predict(kPredictSize, 0);
    std::size_t h = 0;
    BitWriter out(sink, data);
    for (int c; (c = source(data)) != -1;) {
        auto b = static_cast<unsigned char>(c);
        if (predict[h] == b) {
            out.bit(0);
        } else {
            predict[h] = b;
            out.bit(1);
            for (int i = 0; i < 8; ++i) out.bit((b >> i) & 1u);
        }
        h = (16 * h + b) % kPredictSize;
    }
    out.finish();
}

const char* enc_unpack_bytes(ByteSource source, ByteSink sink, void* data) {
    std::vector<unsigned char> predict(kPredictSize, 0);
    std::size_t h = 0;
    int literalBits = -1;   // -1: expecting a flag bit; else bits of the literal so far
    unsigned literal = 0;
    auto emit = [&](unsigned char b) {
        sink(data, b);
        h = (16 * h + b) % kPredictSize;
    };
    auto takeBit = [&](unsigned bit) {
        if (literalBits < 0) {
            if (bit) {
                literalBits = 0;
                literal = 0;
            } else {
                emit(predict[h]);
            }
            return;
        }
        literal |= bit << literalBits;
        if (++literalBits == 8) {
            auto b = static_cast<unsigned char>(literal);
            predict[h] = b;
            emit(b);
            literalBits = -1;
        }
    };
    auto nextChar = [&]() {
        for (;;) {
            int c = source(data);
            if (c == -1 || c > 32) return c;   // line breaks and spaces carry nothing
        }
    };
    for (;;) {
        int c = nextChar();
        if (c == -1) return "unexpected EOF";
        int dataBits = 6;
        if (c >= '0' && c <= '9') {
            if (c < '1' || c > '6') return "invalid character in packed data";
            dataBits = c - '1';
            c = nextChar();
            if (c == -1) return "unexpected EOF";
            if (c < 58 || c > 121) return "invalid character in packed data";
            for (int i = 0; i < dataBits; ++i) takeBit((static_cast<unsigned>(c - 58) >> i) & 1u);
            if (literalBits >= 0) return "ran out of bits in the middle of a byte";
            return nullptr;
        }
        if (c < 58 || c > 121) return "invalid character in packed data";
        for (int i = 0; i < 6; ++i) takeBit((static_cast<unsigned>(c - 58) >> i) & 1u);
    }
}

// ---- conveniences over whole texts ------------------------------------------------------------------

namespace {

void textEnd(void* data, long) {
    if (auto* error = static_cast<std::string*>(data)) *error = "unexpected end of input";
}

void textError(void* data, long, const char* message) {
    if (auto* error = static_cast<std::string*>(data)) *error = message;
}

}  // namespace

std::string dag_to_text(const DagWord* dag, unsigned flags, int lineWidth) {
    // The text is written into a buffer the thread keeps between calls and copied out once at
    // its length.  Written straight into a new string, a large text went through every
    // doubling of the string, each a copy into fresh pages that the heap then gave back, so
    // that the next call faulted them in again: most of the time of a long text went there.
    // A buffer grown past kKeptChars is let go after its call.
    constexpr std::size_t kKeptChars = std::size_t(32) << 20;
    thread_local std::string buffer;
    buffer.clear();
    struct Release {
        std::string& b;
        ~Release() {
            if (b.capacity() > kKeptChars) std::string().swap(b);
        }
    } release{buffer};
    if (!dag_write(dag, sink_append_string, sink_ignore_error, lineWidth, flags, &buffer)) return {};
    return buffer;
}

Dag dag_from_text(std::string_view text, std::string* error, unsigned flags) {
    return dag_read_text(text, textEnd, textError, nullptr, flags, error);
}

std::string enc_pack(std::string_view bytes) {
    struct State {
        std::string_view in;
        std::size_t at;
        std::string out;
    } state{bytes, 0, {}};
    enc_pack_bytes(
        [](void* d) {
            auto* s = static_cast<State*>(d);
            return s->at < s->in.size() ? static_cast<int>(static_cast<unsigned char>(s->in[s->at++])) : -1;
        },
        [](void* d, int ch) { static_cast<State*>(d)->out.push_back(static_cast<char>(ch)); }, &state);
    return state.out;
}

bool enc_unpack(std::string_view text, std::string* bytes, std::string* error) {
    struct State {
        std::string_view in;
        std::size_t at;
        std::string out;
    } state{text, 0, {}};
    const char* message = enc_unpack_bytes(
        [](void* d) {
            auto* s = static_cast<State*>(d);
            return s->at < s->in.size() ? static_cast<int>(static_cast<unsigned char>(s->in[s->at++])) : -1;
        },
        [](void* d, int ch) { static_cast<State*>(d)->out.push_back(static_cast<char>(ch)); }, &state);
    if (message) {
        if (error) *error = message;
        return false;
    }
    if (bytes) *bytes = std::move(state.out);
    return true;
}

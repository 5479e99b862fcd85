// The parse driver and the deep copy (see parse_driver.h).
#include "parse_driver.h"

#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "errors.h"
#include "ifvars.h"

namespace {

// ---- driver settings of the current parse ---------------------------------------------------
LangLabelLookup labelLookup = nullptr;
Dag parseResult = nullptr;
int terminatorFlag = 1;
std::string failureMessage;   // the last syntax error, for a parse the hook let go on

int stdin_source(void*) { return std::getchar(); }

void default_error_printer(void*, int position, const char* message) {
    std::fprintf(stderr, "Kelvo(%d): %s\n", position, message);
}

void default_warning_printer(void*, int position, const char* message) {
    std::printf("Warning(%d), %s\n", position, message);
}

void default_premature_end(void* context, int position) {
    scan.errorPrinter(context, position, "unexpected end of input");
}

// ---- parse_text_full's source and handlers ------------------------------------------------
struct TextSource {
    const unsigned char* text = nullptr;
    int count = 0;   // characters handed out
};
TextSource textSource;
char errorBuffer[256];
int errorPosition = -1;
bool prematureSeen = false;
const DagWord* labelHistory = nullptr;
bool labelsNull = false;

int text_source(void*) {
    unsigned char c = textSource.text[textSource.count];
    if (c == 0) return -1;   // the NUL stays where it is: asking again answers the end again
    ++textSource.count;
    return c;
}

void record_message(void*, int position, const char* message) {
    std::snprintf(errorBuffer, sizeof errorBuffer, "%s", message);
    errorPosition = position > 0 ? position - 1 : 0;
}

void record_premature_end(void*, int position) {
    prematureSeen = true;
    if (errorPosition == -1) {
        std::snprintf(errorBuffer, sizeof errorBuffer, "%s", "premature end of input");
        errorPosition = position;
    }
}

Dag history_label(void*, int number) {
    const DagWord* h = labelHistory;
    if (h != nullptr && (dag_type(h) == DAG_LIST || dag_type(h) == DAG_SET)) h = dag_op(h, 1);
    if (h == nullptr || dag_type(h) != DAG_EXPSEQ || number < 1 ||
        std::size_t(number) >= dag_length(h)) {
        return labelsNull ? dag_NULL : nullptr;
    }
    Dag copy = dag_copy_deep(dag_op(h, std::size_t(number)), nullptr, nullptr);
    if (copy == nullptr) return labelsNull ? dag_NULL : nullptr;
    return copy;
}

DagWord* area_allocate(StorageArea* area, std::size_t words) { return dag_alloc(area, words); }

Dag copy_deep(const DagWord* dag, DagAllocator allocate, StorageArea* area, bool reserve,
              DagCopyCounts* counts);

}  // namespace

// ---- for the grammar ----------------------------------------------------------------------------
void lang_finish(Dag statement, int flag) {
    parseResult = statement;
    terminatorFlag = flag;
    interface_default_block()->terminator = flag;
}

Dag lang_lookup_label(int number) {
    return labelLookup != nullptr ? labelLookup(scan.context, number) : nullptr;
}

void lang_report_failure(const char* message) {
    failureMessage = message;
    scan_report_error(message);
}

void lang_set_error_hook(LangErrorHook hook) { scan.errorHook = hook; }

bool lang_parse_interrupted() { return scan.interrupted; }

// ---- lang_parse -------------------------------------------------------------------------------
Dag lang_parse(LangCharSource charSource, LangPrematureEnd prematureEnd, LangMessage errorPrinter,
               LangMessage warningPrinter, LangLabelLookup lookup, unsigned flags,
               int* outTerminatorFlag, void* context) {
    scan.source = charSource != nullptr ? charSource : stdin_source;
    scan.prematureEnd = prematureEnd != nullptr ? prematureEnd : default_premature_end;
    scan.errorPrinter = errorPrinter != nullptr ? errorPrinter : default_error_printer;
    scan.warningPrinter = warningPrinter != nullptr ? warningPrinter : default_warning_printer;
    scan.context = context;
    // parse_text_full's own source holds the whole text: the scanner reads it directly.
    scan.cursor = charSource == text_source ? textSource.text + textSource.count : nullptr;
    labelLookup = lookup;
    scan_reset((flags & LANG_FRESH_TEXT) != 0);
    scan.breakKeyStops = (flags & LANG_BREAK_KEY_STOPS) != 0;
    parseResult = nullptr;
    terminatorFlag = 1;
    failureMessage.clear();

    Dag result = nullptr;
    try {
        TovuHandlerGuard guard;
        if (lang_run_parser() == 0) {
            result = parseResult;
        } else if (!scan.errorReported) {
            // The error hook let a syntax error go on, but the grammar cannot recover from it.
            scan.errorReported = true;
            scan.errorPrinter(scan.context, scan.position,
                              failureMessage.empty() ? "syntax error" : failureMessage.c_str());
        }
    } catch (const LangParseAbort&) {
        result = nullptr;
    } catch (const TovuError& e) {
        result = nullptr;
        if (!scan.errorReported) {
            scan.errorReported = true;
            scan.errorPrinter(scan.context, scan.position, e.message.c_str());
        }
    }
    scan.cursor = nullptr;
    scan.breakKeyStops = false;
    if (outTerminatorFlag != nullptr) *outTerminatorFlag = terminatorFlag;
    return result;
}

// ---- parse_text_full ----------------------------------------------------------------------------
Dag parse_text_full(const char* text, const char** outErrorText, int* outErrorPosition,
                    int* outConsumed, bool* outPrematureEnd, int* outTerminatorFlag,
                    const DagWord* history, StorageArea* area, bool nullLabels, unsigned flags) {
    static const char empty[] = "";
    textSource.text = reinterpret_cast<const unsigned char*>(text != nullptr ? text : empty);
    textSource.count = 0;
    errorBuffer[0] = '\0';
    errorPosition = -1;
    prematureSeen = false;
    labelHistory = history;
    labelsNull = nullLabels;

    int flag = 1;
    Dag statement = lang_parse(text_source, record_premature_end, record_message, record_message,
                               history_label, LANG_FRESH_TEXT | (flags & LANG_BREAK_KEY_STOPS), &flag,
                               nullptr);
    int consumed = scan_consumed();
    if (statement == nullptr) {
        if (outErrorText != nullptr) *outErrorText = errorBuffer;
        if (outErrorPosition != nullptr) *outErrorPosition = errorPosition;
    } else if (area != nullptr) {
        Dag copy = copy_deep(statement, area_allocate, area, true, nullptr);
        if (copy == nullptr) copy = dag_copy_deep(dag_NULL, area_allocate, area);
        // The parse's own DAGs went into the current area.  The default area is emptied only
        // when it is the current one: a parse made while another area is current (a text
        // event handled during an in-process computation's poll) leaves that area and the
        // default area to their owners, and its temporaries go with the area they are in.
        if (storage_stack_top() == 0) storage_reset();
        statement = copy;
    }
    if (outConsumed != nullptr) *outConsumed = consumed;
    if (outPrematureEnd != nullptr) *outPrematureEnd = prematureSeen;
    if (outTerminatorFlag != nullptr) *outTerminatorFlag = flag;
    labelHistory = nullptr;
    return statement;
}

Dag parse_text(const char* text) {
    return parse_text_full(text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           false);
}

// ---- deep copy ------------------------------------------------------------------------------------
namespace {

// Fibonacci hashing: the top bits of the key times 2^64 / phi, which spreads keys that lie at
// even steps (the addresses of nodes a parse allocates one after the other, page numbers) over
// the whole table; `shift` is 64 less log2 of the table's size.
inline std::size_t fibonacciSlot(std::uint64_t key, unsigned shift) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

// Doubles an open-addressing table (made with `firstSlots` slots, a power of two, when empty)
// and puts its used slots back: `used(slot)` tells a used slot, `key(slot)` its key.
template <class Slot, class Used, class Key>
void doubleTable(std::vector<Slot>& slots, unsigned& shift, std::size_t firstSlots, Used used, Key key) {
    std::vector<Slot> old(slots.empty() ? firstSlots : 2 * slots.size());
    shift = 64;
    for (std::size_t n = old.size(); n > 1; n /= 2) --shift;
    old.swap(slots);
    for (const Slot& s : old) {
        if (!used(s)) continue;
        std::size_t i = fibonacciSlot(key(s), shift);
        while (used(slots[i])) i = (i + 1) & (slots.size() - 1);
        slots[i] = s;
    }
}

// The parts already copied: source node -> its copy.  Open addressing over a power-of-two array
// kept at most half full, so a lookup takes a probe or two whatever the size of the statement.
// Its calls stay out of line: the deep copy recurses once a level, and its frames must stay
// small enough for DAG_COPY_MAX_DEPTH levels on the machine stack.
class CopiedParts {
public:
    // The copy of `d`, or null when it has not been copied yet.
    [[gnu::noinline]] Dag find(const DagWord* d) {
        ++lookups_;
        if (slots_.empty()) return nullptr;
        for (std::size_t i = slotOf(d);; i = (i + 1) & (slots_.size() - 1)) {
            ++probes_;
            if (slots_[i].from == d) return slots_[i].to;
            if (slots_[i].from == nullptr) return nullptr;
        }
    }

    [[gnu::noinline]] void add(const DagWord* d, Dag copy) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        ++lookups_;
        std::size_t i = slotOf(d);
        while (slots_[i].from != nullptr) {
            ++probes_;
            i = (i + 1) & (slots_.size() - 1);
        }
        ++probes_;
        slots_[i] = {d, copy};
        ++count_;
    }

    std::size_t lookups() const { return lookups_; }
    std::size_t probes() const { return probes_; }

private:
    struct Slot {
        const DagWord* from = nullptr;
        Dag to = nullptr;
    };

    static std::uint64_t keyOf(const DagWord* d) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(d));
    }
    std::size_t slotOf(const DagWord* d) const { return fibonacciSlot(keyOf(d), shift_); }

    void grow() {
        doubleTable(slots_, shift_, kFirstSlots, [](const Slot& s) { return s.from != nullptr; },
                    [](const Slot& s) { return keyOf(s.from); });
    }

    static constexpr std::size_t kFirstSlots = 64;   // a power of two
    std::vector<Slot> slots_;
    unsigned shift_ = 64;   // 64 less log2 of the slots
    std::size_t count_ = 0;
    std::size_t lookups_ = 0;
    std::size_t probes_ = 0;
};

// Which parts a DAG reaches more than once: the first walk of a deep copy marks every part it
// meets, and a part met again as shared.  Only shared parts need the table of copied parts;
// the others are copied where the copy meets them, the one time it does.  A long statement
// shares few of its parts (a name used twice, the small constants), so the table stays small
// where, holding every part, it outgrew the caches and took fresh memory by the tens of MB.
//
// Two bits a word (met, shared) of the memory the parts lie in, in bitmaps of kPageWords words
// each, found by the page's number in a small open-addressing map (Fibonacci hashing, at most
// half full).  A parse allocates its parts one after the other, names are interned one after
// the other, so a statement's parts fill few pages and one page serves lookup after lookup.
// Two parts never share their first word, so a part met twice is always marked shared;
// a mark is a hint in the other direction only (a shared part is merely looked up).
class SharedParts {
public:
    // Marks d met; true when it had been met before (it is then marked shared).
    bool meet(const DagWord* d) {
        std::uint64_t* bits = pageBits(pageOf(d));
        const std::size_t w = wordOf(d) & (kPageWords - 1);
        std::uint64_t& metWord = bits[w / 64];
        const std::uint64_t bit = std::uint64_t(1) << (w % 64);
        if ((metWord & bit) == 0) {
            metWord |= bit;
            return false;
        }
        bits[kPageWords / 64 + w / 64] |= bit;
        return true;
    }

    // Out of line for the same reason as CopiedParts' calls: the deep copy asks at every level.
    [[gnu::noinline]] bool shared(const DagWord* d) {
        std::uint64_t* bits = pageBits(pageOf(d));
        const std::size_t w = wordOf(d) & (kPageWords - 1);
        return (bits[kPageWords / 64 + w / 64] >> (w % 64)) & 1;
    }

private:
    static constexpr unsigned kPageShift = 10;   // log2 of kPageWords: 8 KB of parts a page
    static constexpr std::size_t kPageWords = std::size_t(1) << kPageShift;
    static constexpr std::size_t kBitWords = 2 * kPageWords / 64;   // a page's met and shared bits
    static constexpr std::size_t kFirstSlots = 16;                  // a power of two

    struct Slot {
        std::uintptr_t page = 0;   // the page's number plus one; 0: a free slot
        std::size_t bits = 0;      // where its bitmaps start in bits_
    };

    static std::uintptr_t wordOf(const DagWord* d) {
        return reinterpret_cast<std::uintptr_t>(d) / sizeof(DagWord);
    }
    static std::uintptr_t pageOf(const DagWord* d) { return (wordOf(d) >> kPageShift) + 1; }
    std::size_t slotOf(std::uintptr_t page) const { return fibonacciSlot(std::uint64_t(page), shift_); }

    // The bitmaps of a page, made cleared the first time.
    std::uint64_t* pageBits(std::uintptr_t page) {
        if (page != lastPage_) {
            if (2 * (pages_ + 1) > slots_.size()) grow();
            std::size_t i = slotOf(page);
            while (slots_[i].page != page && slots_[i].page != 0) i = (i + 1) & (slots_.size() - 1);
            if (slots_[i].page == 0) {
                slots_[i] = {page, bits_.size()};
                bits_.resize(bits_.size() + kBitWords);
                ++pages_;
            }
            lastPage_ = page;
            lastBits_ = slots_[i].bits;
        }
        return bits_.data() + lastBits_;
    }

    void grow() {
        doubleTable(slots_, shift_, kFirstSlots, [](const Slot& s) { return s.page != 0; },
                    [](const Slot& s) { return std::uint64_t(s.page); });
    }

    std::vector<Slot> slots_;            // the page map
    unsigned shift_ = 64;                // 64 less log2 of its slots
    std::size_t pages_ = 0;              // pages with bitmaps
    std::vector<std::uint64_t> bits_;    // kBitWords words a page: met bits, then shared bits
    std::uintptr_t lastPage_ = 0;        // the page looked up last (0: none) ...
    std::size_t lastBits_ = 0;           // ... and where its bitmaps start
};

struct DeepCopy {
    DagAllocator allocate;
    StorageArea* area;
    SharedParts shared;
    CopiedParts copied;
    std::size_t parts = 0;
    std::size_t words = 0;   // what the copy will allocate (markShared)
    bool failed = false;

    // The first walk: marks the parts the copy will meet, and those it will meet more than
    // once, and counts the words the copy will take from the allocator (`words`).  It follows
    // the operands the copy follows, with a stack of its own rather than the machine stack, and
    // goes into each part once, so it has no depth to limit.
    void markShared(const DagWord* root) {
        std::vector<const DagWord*> pending{root};
        while (!pending.empty()) {
            const DagWord* d = pending.back();
            pending.pop_back();
            if (d == nullptr || shared.meet(d)) continue;
            unsigned type = dag_type(d);
            std::size_t n = dag_length(d);
            switch (type) {
            case DAG_INTNEG: case DAG_INTPOS: case DAG_LOCAL: case DAG_PARAM: case DAG_LEXICAL:
            case DAG_STOP:
                words += n;
                break;
            case DAG_HFARRAY:
                words += n + (allocate != nullptr && n > 2 ? std::size_t(d[2]) : 0);
                break;
            case DAG_GARBAGE: case DAG_FOREIGN: case DAG_CONTROL: case DAG_PROMPT: case DAG_DEBUG:
                break;
            case DAG_NAME: case DAG_STRING:
                if (allocate == nullptr) break;   // interned, not copied
                words += n;
                pending.push_back(dag_op(d, 2));
                break;
            case DAG_SERIES:
                words += n;
                pending.push_back(dag_op(d, 1));
                for (std::size_t i = 2; i < n; i += 2) pending.push_back(dag_op(d, i));
                break;
            default:
                if (type == 0 || type > DAG_TYPE_COUNT) break;
                words += n;
                for (std::size_t i = 1; i < n; ++i) pending.push_back(dag_op(d, i));
                break;
            }
        }
    }

    Dag fresh(std::size_t words) {
        if (allocate == nullptr) return dag_new_plain(words);
        DagWord* d = allocate(area, words);
        if (d == nullptr) failed = true;
        return d;
    }

    Dag copy(const DagWord* d, int depth) {
        if (failed) return nullptr;
        if (d == nullptr) return nullptr;
        if (depth > DAG_COPY_MAX_DEPTH) {
            failed = true;
            return nullptr;
        }
        const bool isShared = shared.shared(d);
        if (isShared) {
            if (Dag seen = copied.find(d)) return seen;
        }

        unsigned type = dag_type(d);
        std::size_t n = dag_length(d);
        Dag r = nullptr;
        switch (type) {
        case DAG_INTNEG: case DAG_INTPOS: case DAG_LOCAL: case DAG_PARAM: case DAG_LEXICAL:
        case DAG_STOP:
            r = fresh(n);
            if (r == nullptr) return nullptr;
            std::memcpy(r, d, n * sizeof(DagWord));
            break;
        case DAG_NAME: case DAG_STRING:
            if (allocate == nullptr) {
                r = dag_intern(dag_text(d), type);
                break;
            }
            r = fresh(n);
            if (r == nullptr) return nullptr;
            std::memcpy(r, d, n * sizeof(DagWord));
            r[1] = 0;
            dag_set_op(r, 2, copy(dag_op(d, 2), depth + 1));
            break;
        case DAG_SERIES:
            r = fresh(n);
            if (r == nullptr) return nullptr;
            r[0] = d[0];
            dag_set_op(r, 1, copy(dag_op(d, 1), depth + 1));
            for (std::size_t i = 2; i < n; i += 2) {
                dag_set_op(r, i, copy(dag_op(d, i), depth + 1));
                if (i + 1 < n) r[i + 1] = d[i + 1];
            }
            break;
        case DAG_HFARRAY: {
            r = fresh(n);
            if (r == nullptr) return nullptr;
            std::memcpy(r, d, n * sizeof(DagWord));
            std::size_t count = n > 2 ? std::size_t(d[2]) : 0;
            r[1] = 0;
            if (allocate != nullptr) {
                DagWord* data = count > 0 ? allocate(area, count) : nullptr;
                if (count > 0 && data == nullptr) {
                    failed = true;
                    return nullptr;
                }
                r[1] = reinterpret_cast<DagWord>(data);
            } else {
                hfarray_alloc(r, count);
            }
            if (count > 0 && d[1] != 0)
                std::memcpy(hfarray_data(r), hfarray_data(d), count * sizeof(double));
            break;
        }
        case DAG_GARBAGE: case DAG_FOREIGN: case DAG_CONTROL: case DAG_PROMPT: case DAG_DEBUG:
            failed = true;
            return nullptr;
        default:
            if (type == 0 || type > DAG_TYPE_COUNT) {
                failed = true;
                return nullptr;
            }
            r = fresh(n);
            if (r == nullptr) return nullptr;
            r[0] = d[0];
            for (std::size_t i = 1; i < n; ++i) dag_set_op(r, i, copy(dag_op(d, i), depth + 1));
            break;
        }
        if (failed) return nullptr;
        ++parts;
        if (isShared) copied.add(d, r);
        return r;
    }
};

// The deep copy; with `reserve`, the words it will take from `area` (whose allocator is
// area_allocate) are reserved in one run first, so that a long statement's copy fills memory
// faulted in by the huge page rather than block after block, page after page.
Dag copy_deep(const DagWord* dag, DagAllocator allocate, StorageArea* area, bool reserve,
              DagCopyCounts* counts) {
    DeepCopy c{allocate, area, {}, {}};
    c.markShared(dag);
    if (reserve) storage_reserve(area, c.words);
    Dag r = c.copy(dag, 0);
    if (counts != nullptr) *counts = {c.parts, c.copied.lookups(), c.copied.probes()};
    return c.failed ? nullptr : r;
}

}  // namespace

Dag dag_copy_deep(const DagWord* dag, DagAllocator allocate, StorageArea* area, DagCopyCounts* counts) {
    return copy_deep(dag, allocate, area, false, counts);
}

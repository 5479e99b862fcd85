// The kernel library's entry points (kkernel.h): option checking, the reply streams built as
// INTERFACE_ DAGs in the kernel's reply area, and the boundary that turns every failure into an
// ERROR reply so that no exception leaves the library.
//
// Reply area: replies of one evaluation are built in the area "KERNEL-REPLIES", which is
// emptied when the next evaluation starts (the callers copy what they keep before answering).

#include "kkernel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include <cln/malloc.h>
#include <gmp.h>

#include "KInterpreter.h"
#include "kernel_analysis.h"
#include "kernel_block_list.h"
#include "kernel_child.h"
#include "kernel_memory.h"
#include "kernel_series.h"
#include "kernel_status.h"
#include "platform/os/pages.h"
#include "tovu/errors.h"
#include "util/errjump.h"
#include "util/mem.h"

namespace {

constexpr const char* BANNER = "Kelvo Kernel, Release 5, exact and floating-point mathematics";

struct KernelState {
    std::unique_ptr<KInterpreter> interpreter;
    StorageArea* replies = nullptr;   // never freed as a whole: emptied per evaluation
    bool busy = false;
    std::string startError;
    std::string library;   // libname's start-up value, which a restart gives it again
};

// Whether the request is the statement restart alone (the name, unassigned as it always is:
// it clears every name).
bool is_restart(Dag request) {
    if (dag_type(request) == DAG_STATSEQ && dag_length(request) == 2) request = dag_op(request, 1);
    return request != nullptr && dag_type(request) == DAG_NAME && std::strcmp(dag_text(request), "restart") == 0;
}

// A fresh interpreter with libname at its start-up value: every name, remembered value and
// setting (Digits) of the session is gone, as after stopping and starting the kernel.
void start_interpreter(KernelState& s) {
    s.interpreter = std::make_unique<KInterpreter>();
    s.interpreter->define("libname", KValue::str(s.library.empty() ? kernel_library_folder() : s.library));
}

KernelState& state() {
    static KernelState s;
    return s;
}

// The NAME INTERFACE_<stream>.  Interned names live as long as the process, so each stream's
// name is made once: an evaluation names a few streams, each by a literal, and building the text
// and looking it up in the name table was a visible part of a small statement's time.
Dag stream_name_dag(const char* stream) {
    struct Entry {
        const char* stream;
        Dag name;
    };
    static std::vector<Entry> known;
    constexpr std::size_t PREFIX = sizeof("INTERFACE_") - 1;
    for (const Entry& e : known)
        if (e.stream == stream && std::strcmp(dag_text(e.name) + PREFIX, stream) == 0) return e.name;
    Dag name = kernel_name_dag((std::string("INTERFACE_") + stream).c_str());
    if (known.size() < 64) known.push_back({stream, name});
    return name;
}

class QuerySink : public KReplySink {
public:
    QuerySink(KernelQueryCallback q, KernelPollCallback p, void* link) : query_(q), poll_(p), link_(link) {}

    KValue reply(const char* stream, const KSeq& args) override {
        Dag answer = nullptr;
        Dag message;
        try {
            TovuHandlerGuard guard;
            StoragePush push(state().replies);
            Dag seq = dag_new(args.size() + 1, DAG_EXPSEQ);
            for (std::size_t i = 0; i < args.size(); ++i) dag_set_op(seq, i + 1, kernel_value_to_dag(args[i]));
            message = dag_new2(DAG_FUNCTION, stream_name_dag(stream), seq);
        } catch (const TovuError& e) {
            throw KError(e.message);
        }
        if (query_) answer = query_(link_, message);
        if (answer == nullptr) return KValue::seq();
        try {
            TovuHandlerGuard guard;
            return kernel_dag_to_value(answer);
        } catch (const TovuError& e) {
            throw KError(e.message);
        }
    }

    void replyBuilt(const char* stream, const std::function<Dag()>& build) override {
        Dag message;
        try {
            TovuHandlerGuard guard;
            StoragePush push(state().replies);
            Dag seq = build();
            message = dag_new2(DAG_FUNCTION, stream_name_dag(stream), seq);
        } catch (const TovuError& e) {
            throw KError(e.message);
        }
        if (query_) query_(link_, message);
    }

    int poll() override { return poll_ ? poll_(link_) : 0; }

    // A reply whose own failure must not start another error reply.
    void replyQuietly(const char* stream, const KSeq& args) {
        try {
            reply(stream, args);
        } catch (...) {
        }
    }
    void replyBuiltQuietly(const char* stream, const std::function<Dag()>& build) {
        try {
            replyBuilt(stream, build);
        } catch (...) {
        }
    }

private:
    KernelQueryCallback query_;
    KernelPollCallback poll_;
    void* link_;
};

// GiNaC and the C++ library phrase their failures their own way; the user sees ours.
std::string error_text(const char* what) {
    if (std::strstr(what, "division by zero")) return "division by zero";
    if (std::strstr(what, "log(0)")) return "singularity encountered";
    return what;
}

// The expression library and the reply area, made on first use by whichever entry comes first.
void ensure_library() {
    KernelState& s = state();
    if (dag_NULL == nullptr) {   // a caller that has not set up the expression library
        storage_init_default();
        dag_init();
    }
    if (s.replies == nullptr) s.replies = storage_new(0, "KERNEL-REPLIES");
}

// GMP ends the process when an allocation fails ("GNU MP: Cannot allocate memory"); these raise
// std::bad_alloc instead, which unwinds through GMP's C frames (built with unwind tables) to
// the entry point's "object too large".
// They also poll for an interrupt; the poll never throws (an interrupt is raised by the
// interpreter's next step, outside the libraries).
//
// CLN's and the kernel's own mpn calls take GMP blocks as scratch space freed before the call
// returns; a failed allocation that unwinds through GMP skips those frees.  So the blocks GMP
// takes on the evaluating thread during a statement are listed, and the large ones still listed
// when a GMP allocation failed are released.  FLINT holds GMP numbers in caches of its own that
// outlive the call: a number it clears keeps its limbs in FLINT's cache when they are at most
// kFlintCachedLimbBytes, and may have been listed in the same statement.  Such a block is
// never released here (FLINT would later write into freed memory): GMP's scratch blocks on the
// heap are far larger (GMP takes those below about 32 KB from the stack), so only listed
// blocks above that size are scratch.  Blocks listed when the statement fails for another
// reason are kept.
//
// Every GMP number FLINT makes goes through here, so the list is a flat table of addresses
// (kernel_block_list.h), not a node-based set.  The table is made when the kernel starts, for
// kKeptBlockSlots / 2 blocks (a long series lists a few thousand), and emptied, not given back,
// after each statement: a statement then neither grows it step by step nor touches fresh pages
// for it.  A table that a large computation grew goes back to that size.
constexpr std::size_t kKeptBlockSlots = std::size_t(1) << 13;   // 64 KB
// FLINT frees the limbs of numbers longer than 64 limbs when it clears them and caches the rest.
constexpr std::size_t kFlintCachedLimbBytes = 64 * sizeof(mp_limb_t);
struct GmpScratch {
    KernelBlockList blocks;
    std::thread::id owner;
    bool active = false;
    bool allocationFailed = false;
    bool mine() const { return active && std::this_thread::get_id() == owner; }
};
GmpScratch& scratch() {
    static GmpScratch s;
    return s;
}

[[noreturn]] void gmp_failed() {
    if (scratch().mine()) scratch().allocationFailed = true;
    throw std::bad_alloc();
}

// FLINT's first block of GMP numbers, made when the kernel starts (kernel_series_prepare), gives
// each of its 4,064 numbers two limbs at once.  Those limbs come from one arena instead of a
// malloc each: with a malloc each (a 32-byte chunk of a fresh heap) the block cost the start
// 1.3 M instructions and 60 page faults, from the arena 0.55 M and 30.  An arena block is never
// listed (the kernel is not evaluating then) and never freed: GMP gives it up when the number
// grows, and its limbs move to the heap.
class GmpArena;
GmpArena& arena();
class GmpArena {
public:
    static constexpr std::size_t kBytes = std::size_t(64) << 10;   // 4,096 numbers of two limbs
    // Serves allocations of the calling thread while it lives, as long as the arena lasts.
    class Fill {
    public:
        Fill() {
            GmpArena& a = arena();
            if (a.next_ == nullptr) {
                a.next_ = static_cast<unsigned char*>(std::malloc(kBytes));
                if (a.next_ == nullptr) return;   // no arena: FLINT's numbers take the heap
                a.end_.store(a.next_ + kBytes, std::memory_order_relaxed);
                a.begin_.store(a.next_, std::memory_order_relaxed);
            }
            a.filler_ = std::this_thread::get_id();
            a.filling_.store(true, std::memory_order_release);
        }
        ~Fill() { arena().filling_.store(false, std::memory_order_release); }
    };
    // n bytes from the arena for the filling thread, null when it does not serve this call.
    void* take(std::size_t n) {
        if (!filling_.load(std::memory_order_acquire) || std::this_thread::get_id() != filler_) return nullptr;
        n = (n + 15) & ~std::size_t(15);
        if (std::size_t(end_.load(std::memory_order_relaxed) - next_) < n) return nullptr;
        void* p = next_;
        next_ += n;
        return p;
    }
    // Whether p is an arena block (any thread may ask; the bounds are set once).
    bool holds(const void* p) const {
        const auto* b = static_cast<const unsigned char*>(p);
        return b >= begin_.load(std::memory_order_relaxed) && b < end_.load(std::memory_order_relaxed);
    }

private:
    std::atomic<unsigned char*> begin_{nullptr}, end_{nullptr};
    unsigned char* next_ = nullptr;   // the filling thread's only
    std::thread::id filler_;
    std::atomic<bool> filling_{false};
};
GmpArena& arena() {
    static GmpArena a;
    return a;
}

void* gmp_malloc(std::size_t n) {
    if (kernel_library_block_refused(n)) gmp_failed();
    void* p = std::malloc(n);
    if (p == nullptr) gmp_failed();
    if (scratch().mine()) scratch().blocks.insert(p);
    return p;
}
void* gmp_allocate(std::size_t n) {
    kernel_poll_from_library();
    if (void* p = arena().take(n)) return p;
    return gmp_malloc(n);
}
void* gmp_reallocate(void* old, std::size_t oldSize, std::size_t n) {
    kernel_poll_from_library();
    if (arena().holds(old)) {
        // Moves to the heap, unlisted as the arena block was (FLINT keeps the number).
        if (kernel_library_block_refused(n)) gmp_failed();
        void* p = std::malloc(n);
        if (p == nullptr) gmp_failed();
        std::memcpy(p, old, std::min(oldSize, n));
        return p;
    }
    if (n > oldSize && kernel_library_block_refused(n)) gmp_failed();
    // The old block leaves the list before realloc (its address means nothing after); it is
    // listed again when realloc failed and left it in place.
    const bool listed = scratch().mine() && scratch().blocks.erase(old);
    void* p = std::realloc(old, n);
    if (p == nullptr) {
        if (listed) scratch().blocks.insert(old);
        gmp_failed();
    }
    if (listed) scratch().blocks.insert(p);
    return p;
}
void gmp_release(void* p, std::size_t) {
    if (arena().holds(p)) return;
    if (scratch().mine()) scratch().blocks.erase(p);
    std::free(p);
}
// A child's: no polls, no list; a failure ends the child as GMP's own functions would.
void* child_allocate(std::size_t n) {
    void* p = std::malloc(n);
    if (p == nullptr) std::abort();
    return p;
}
void* child_reallocate(void* old, std::size_t oldSize, std::size_t n) {
    void* p = arena().holds(old) ? std::malloc(n) : std::realloc(old, n);
    if (p == nullptr) std::abort();
    if (arena().holds(old)) std::memcpy(p, old, std::min(oldSize, n));
    return p;
}
void child_release(void* p, std::size_t) {
    if (!arena().holds(p)) std::free(p);
}

// CLN's own numbers are not scratch: they are only polled for.
void* cln_allocate(std::size_t n) {
    kernel_poll_from_library();
    if (kernel_library_block_refused(n)) throw std::bad_alloc();
    void* p = std::malloc(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Lists GMP's scratch blocks while a statement runs; releases the ones a failure left behind.
// The statement's normal end is told by ended(): a scope destroyed without it is left by an
// exception.
class GmpScratchScope {
public:
    GmpScratchScope() {
        scratch().owner = std::this_thread::get_id();
        scratch().active = true;
        scratch().allocationFailed = false;
    }
    GmpScratchScope(const GmpScratchScope&) = delete;
    GmpScratchScope& operator=(const GmpScratchScope&) = delete;
    void ended() { ended_ = true; }
    ~GmpScratchScope() {
        scratch().active = false;
        // After a normal end nothing of GMP's scratch is left; what is listed then belongs to
        // someone else and is kept.
        if (!ended_ && scratch().allocationFailed)
            scratch().blocks.forEach([](void* p) {
                // Twice the cache's limit: malloc's rounding never takes a cached block there.
                if (malloc_usable_size(p) > 2 * kFlintCachedLimbBytes) std::free(p);
            });
        // What is listed by now is FLINT's (its caches of GMP numbers) or nothing.
        if (!scratch().blocks.empty() || scratch().blocks.capacity() != kKeptBlockSlots)
            scratch().blocks.reset(kKeptBlockSlots);
        scratch().allocationFailed = false;
    }

private:
    bool ended_ = false;
};

// The process's out-of-memory flags and reserve block (util/mem.h, util/errjump.h), which a
// failed operator new inside a statement changes.
struct OutOfMemoryState {
    bool reserveHeld;
    int outOfMemory;
    int raised;
    static OutOfMemoryState now() { return {mem_reserve_held(), mem_out_of_memory(), errorRaised}; }
    void restore() const {
        if (reserveHeld) mem_reserve_take();
        mem_set_out_of_memory(outOfMemory);
        errorRaised = raised;
    }
};

bool option_takes_value(char c) { return std::strchr("LTbegpw", c) != nullptr; }
bool option_is_flag(char c) { return std::strchr("Iafqst", c) != nullptr; }

}  // namespace

void kernel_gmp_use_child_functions() { mp_set_memory_functions(child_allocate, child_reallocate, child_release); }

extern "C" const char* kernel_start(int argc, char** argv) {
    KernelState& s = state();
    try {
        std::string& library = s.library;   // -b: the library folder, libname's start-up value
        library.clear();
        long long memoryLimit = 0;   // -T's second field, in bytes; 0 for the default
        for (int i = 1; i < argc; ++i) {
            const char* w = argv[i];
            if (w == nullptr) break;
            if (w[0] != '-' || w[1] == '\0') {
                s.startError = std::string("unknown kernel argument ") + w;
                return s.startError.c_str();
            }
            if (option_is_flag(w[1])) continue;
            if (!option_takes_value(w[1])) {
                s.startError = std::string("unknown kernel option ") + w;
                return s.startError.c_str();
            }
            const char* value = w + 2;
            if (w[2] == '\0') {
                if (i + 1 >= argc || argv[i + 1] == nullptr) {
                    s.startError = std::string("kernel option ") + w + " needs a value";
                    return s.startError.c_str();
                }
                value = argv[++i];
            }
            if (w[1] == 'b') library = value;
            // A memory field that is not a number keeps the default, as before -T had one.
            if (w[1] == 'T' && !kernel_memory_limit_option(value, &memoryLimit)) memoryLimit = 0;
        }
        kernel_memory_set_limit(memoryLimit);
        // Statements make and drop lists and expressions of a few MB (a list of 20000 values
        // is 1.4 MB): kept in the heap once freed, the next statement's blocks come from pages
        // already in instead of a fault for every page of memory given back and taken anew.
        os_heap_keep_freed_blocks();
        ensure_library();
        scratch().blocks.reset(kKeptBlockSlots);
        mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_release);
        cln::malloc_hook = cln_allocate;
        {
            GmpArena::Fill fill;
            kernel_series_prepare();
        }
        start_interpreter(s);
        kernel_status_reset();
        return nullptr;
    } catch (const std::exception& e) {
        s.startError = std::string("kernel start failed: ") + e.what();
    } catch (...) {
        s.startError = "kernel start failed";
    }
    return s.startError.c_str();
}

extern "C" int kernel_evaluate(Dag request, KernelQueryCallback query, KernelPollCallback poll,
                               int requestFlag, int mode, void* link) {
    (void)mode;
    KernelState& s = state();
    // A nested call from inside a query callback would interleave two reply streams.
    if (s.busy) return 1;
    s.busy = true;
    QuerySink sink(query, poll, link);
    int rc = 0;
    const OutOfMemoryState before = OutOfMemoryState::now();
    try {
        // An operator new that fails raises the out-of-memory error jump (util/mem.h); this
        // guard catches it here, also in a server that has no guard of its own.
        ErrorGuard guard;
        ensure_library();
        storage_free(s.replies);
        if (!s.interpreter) {
            sink.replyQuietly("ERROR", {KValue(kernel_symbol("Error, the kernel has not been started"))});
            rc = 1;
        } else if (request == nullptr || dag_is_null(request)) {
            sink.reply("LOGO", {KValue(kernel_symbol(BANNER))});
        } else if (is_restart(request)) {
            start_interpreter(s);
        } else {
            KNodePtr statement = kernel_translate(request);
            GmpScratchScope scope;
            kernel_status_begin();
            s.interpreter->run(*statement, requestFlag != 0, sink);
            scope.ended();
        }
    } catch (const KError& e) {
        sink.replyQuietly("ERROR", {KValue(kernel_symbol("Error, " + error_text(e.what())))});
    } catch (const KInterrupt&) {
        sink.replyQuietly("INTR", {});
    } catch (const KStopRequest&) {
        sink.replyQuietly("STOP", {});
    } catch (const KOutOfMemory&) {
        sink.replyQuietly("ERROR", {KValue(kernel_symbol("Error, out of memory"))});
    } catch (const std::bad_alloc&) {
        sink.replyQuietly("ERROR", {KValue(kernel_symbol("Error, object too large"))});
    } catch (const TovuError& e) {
        sink.replyQuietly("ERROR", {KValue(kernel_symbol("Error, " + e.message))});
    } catch (const ErrorJump&) {
        // The statement's memory is free again: the user has been told by the error, and the
        // program's reserve block is taken back for its own next shortage.
        before.restore();
        sink.replyQuietly("ERROR", {KValue(kernel_symbol("Error, out of memory"))});
    } catch (const std::exception& e) {
        sink.replyQuietly("ERROR", {KValue(kernel_symbol("Error, " + error_text(e.what())))});
    } catch (...) {
        sink.replyQuietly("ERROR", {KValue(kernel_symbol("Error, internal kernel error"))});
    }
    if (s.interpreter) kernel_set_digits(s.interpreter->digits());
    // A long statement leaves its figures as it ended (kernel_status.h).
    if (kernel_status_due_at_end()) sink.replyBuiltQuietly("STATUS", kernel_status_arguments);
    kernel_status_end();
    sink.replyQuietly("DONE", {});
    s.busy = false;
    return rc;
}

extern "C" void kernel_third(void) {}

extern "C" void kernel_stop(void) {
    KernelState& s = state();
    if (s.busy) return;
    s.interpreter.reset();
}

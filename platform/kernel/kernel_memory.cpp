// The kernel's memory ceiling (see kernel_memory.h).
#include "kernel_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "KValue.h"
#include "platform/os/sysprobe.h"

namespace {

// In bytes; a negative value means no ceiling, which holds until kernel_memory_set_limit runs.
long long limitBytes = -1;

constexpr long long kBytesPerMegabyte = 1LL << 20;

}  // namespace

// Half the physical memory is the upper bound. Below it, half the available memory counts, raised
// to the smallest default if less: with 16 GB physical and 12 GB available, 6 GB, provided the
// smallest default is no larger.
long long kernel_memory_default_limit(long long physical, long long available) {
    if (physical <= 0) return -1;
    const long long half = physical / 2;
    if (available <= 0) return half;
    return std::min(half, std::max(available / 2, std::min(KERNEL_SMALLEST_DEFAULT_LIMIT, physical)));
}

// Zero or less asks for the default, which may itself be -1 when physical memory is unknown.
void kernel_memory_set_limit(long long bytes) {
    limitBytes = bytes > 0 ? bytes : kernel_memory_default_limit(sys_physical_memory_bytes(), sys_free_memory_bytes());
}

long long kernel_memory_limit() { return limitBytes; }

// Reads the second comma-separated field as megabytes: "60,2048" gives 2147483648 bytes. A missing
// or empty field gives 0; on false, *bytes is left untouched.
bool kernel_memory_limit_option(const char* value, long long* bytes) {
    const char* field = std::strchr(value, ',');
    if (field == nullptr) {   // only a time: no memory field
        *bytes = 0;
        return true;
    }
    ++field;
    const std::size_t length = std::strcspn(field, ",");
    if (length == 0) {
        *bytes = 0;
        return true;
    }
    // strtoull would accept leading blanks and a sign, and wrap "-1" to a huge number, so a digit
    // is required first.
    if (field[0] < '0' || field[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long megabytes = std::strtoull(field, &end, 10);
    // Rejects trailing characters such as "12x", and values whose product with the megabyte size
    // would overflow long long.
    if (errno != 0 || end != field + length || megabytes > (unsigned long long)(LLONG_MAX / kBytesPerMegabyte))
        return false;
    *bytes = (long long)megabytes * kBytesPerMegabyte;
    return true;
}

bool kernel_memory_exceeded(std::size_t more) {
    if (limitBytes < 0) return false;
    const long long used = sys_heap_in_use_bytes();
    if (used < 0) return false;
    // Reaching the limit exactly is still allowed.
    return (unsigned long long)used + more > (unsigned long long)limitBytes;
}

void kernel_memory_need(std::size_t more) {
    if (kernel_memory_exceeded(more)) throw KOutOfMemory{};
}

void kernel_memory_cap_child() {
#if !defined(__SANITIZE_ADDRESS__)
    if (limitBytes < 0) return;
    const long long used = sys_heap_in_use_bytes();
    const long long room = used < 0 ? limitBytes : std::max(0LL, limitBytes - used);
    // The address space the child has now, from the first field of /proc/self/statm (pages).
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages == 0 || pageSize <= 0) return;
    rlimit now{};
    if (getrlimit(RLIMIT_AS, &now) != 0) return;
    // RLIMIT_AS counts the whole address space, not just the heap, so the room left is added to
    // what is already mapped.
    const rlim_t cap = rlim_t(pages) * rlim_t(pageSize) + rlim_t(room);
    // A soft limit that is already as tight stays, so this never loosens one.
    if (now.rlim_cur != RLIM_INFINITY && now.rlim_cur <= cap) return;
    rlimit capped{cap, now.rlim_max};
    setrlimit(RLIMIT_AS, &capped);
#endif
}

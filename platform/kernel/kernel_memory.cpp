// The kernel's memory ceiling (see kernel_memory.h).
#include "kernel_memory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "KValue.h"
#include "platform/os/sysprobe.h"

namespace {

long long limitBytes = -1;

constexpr long long kBytesPerMegabyte = 1LL << 20;

}  // namespace

void kernel_memory_set_limit(long long bytes) {
    if (bytes > 0) {
        limitBytes = bytes;
        return;
    }
    const long long machine = sys_physical_memory_bytes();
    limitBytes = machine > 0 ? machine / 2 : -1;
}

long long kernel_memory_limit() { return limitBytes; }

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
    if (field[0] < '0' || field[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long megabytes = std::strtoull(field, &end, 10);
    if (errno != 0 || end != field + length || megabytes > (unsigned long long)(LLONG_MAX / kBytesPerMegabyte))
        return false;
    *bytes = (long long)megabytes * kBytesPerMegabyte;
    return true;
}

bool kernel_memory_exceeded(std::size_t more) {
    if (limitBytes < 0) return false;
    const long long used = sys_heap_in_use_bytes();
    if (used < 0) return false;
    return (unsigned long long)used + more > (unsigned long long)limitBytes;
}

void kernel_memory_need(std::size_t more) {
    if (kernel_memory_exceeded(more)) throw KOutOfMemory{};
}

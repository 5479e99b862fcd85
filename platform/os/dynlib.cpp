// Dynamic libraries over dlopen.

#include "platform/os/dynlib.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace {

void* openWith(const std::string& path, int flags, std::string* error) {
    void* handle = ::dlopen(path.c_str(), flags);
    if (handle == nullptr && error != nullptr) {
        const char* why = ::dlerror();
        *error = why != nullptr ? why : "unknown error";
    }
    return handle;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The first object dl_iterate_phdr reports is the program: its dynamic relocations (DT_RELA)
// are searched for R_X86_64_COPY.  The loader may have moved the table's address by the load
// base already; an address below the base has not been.
int findCopyRelocations(struct dl_phdr_info* info, size_t, void* found) {
    const ElfW(Dyn)* dyn = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    ElfW(Addr) table = 0;
    std::size_t bytes = 0, entry = sizeof(ElfW(Rela));
    for (; dyn && dyn->d_tag != DT_NULL; ++dyn) {
        if (dyn->d_tag == DT_RELA) table = dyn->d_un.d_ptr;
        else if (dyn->d_tag == DT_RELASZ) bytes = dyn->d_un.d_val;
        else if (dyn->d_tag == DT_RELAENT) entry = dyn->d_un.d_val;
    }
    if (table != 0 && entry >= sizeof(ElfW(Rela))) {
        if (table < info->dlpi_addr) table += info->dlpi_addr;
        for (std::size_t at = 0; at + sizeof(ElfW(Rela)) <= bytes; at += entry) {
            const auto* r = reinterpret_cast<const ElfW(Rela)*>(table + at);
            if (ELF64_R_TYPE(r->r_info) == R_X86_64_COPY) {
                *static_cast<bool*>(found) = true;
                break;
            }
        }
    }
    return 1;   // the program only
}

// Whether the program's allocator is the C and C++ runtimes' own: a preloaded replacement
// (jemalloc, tcmalloc, a checker's) comes first in the global order, and a library binding its
// own dependencies first would take the runtimes' allocator instead, so that memory could be
// freed by another allocator than the one that gave it.
bool allocatorIsTheRuntimes() {
    const struct {
        const char* library;
        const char* symbols[2];
    } owners[] = {{"libc.so.6", {"malloc", "free"}}, {"libstdc++.so.6", {"_Znwm", "_ZdlPv"}}};
    for (const auto& owner : owners) {
        void* library = ::dlopen(owner.library, RTLD_NOW | RTLD_NOLOAD);
        if (!library) continue;   // not loaded: nothing of it to bind differently
        bool same = true;
        for (const char* symbol : owner.symbols) same = same && ::dlsym(RTLD_DEFAULT, symbol) == ::dlsym(library, symbol);
        ::dlclose(library);
        if (!same) return false;
    }
    return true;
}

}  // namespace

void* dynlib_open(const std::string& path, std::string* error) { return openWith(path, RTLD_NOW | RTLD_LOCAL, error); }

bool dynlib_program_has_copy_relocations() {
    static const bool has = [] {
        bool found = false;
        dl_iterate_phdr(findCopyRelocations, &found);
        return found;
    }();
    return has;
}

void* dynlib_open_own_first(const std::string& path, std::string* error) {
    static const bool allocatorOwn = allocatorIsTheRuntimes();
    const bool ownFirst = !kSanitized && allocatorOwn && !dynlib_program_has_copy_relocations();
    return openWith(path, RTLD_NOW | RTLD_LOCAL | (ownFirst ? RTLD_DEEPBIND : 0), error);
}

void* dynlib_symbol(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return ::dlsym(library, name);
}

void dynlib_close(void* library) {
    if (library != nullptr) ::dlclose(library);
}

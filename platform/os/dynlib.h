#pragma once
// Dynamic libraries over dlopen: load a shared library by path, look up its symbols and close
// it again.
//
// The caller keeps the handle for as long as it uses the library's symbols and closes it when
// done (a library loaded several times stays until its last close).  Thread-safe as dlopen is;
// the error text is returned, not kept.

#include <string>

// Loads the library with every symbol bound now and none made global.  The handle, or null with
// *error (when given) set to the system's reason.
void* dynlib_open(const std::string& path, std::string* error);
// Loads the library as dynlib_open does, but the library and the libraries it brings look up
// their symbols in their own dependencies before the program's (RTLD_DEEPBIND) when that binds
// every symbol to the same definition: when the program keeps no copy of a library's data of
// its own (dynlib_program_has_copy_relocations), no preloaded allocator replaces the C and C++
// runtimes' (malloc, free, operator new and delete) and no sanitizer runtime is in the process
// (it refuses such a load).  Otherwise exactly dynlib_open.  For a library with large dependencies
// of its own (the kernel library over GiNaC, CLN, FLINT and NTL): each of their ~19,000 symbol
// bindings otherwise first searches the ~57 objects of a GUI program.
void* dynlib_open_own_first(const std::string& path, std::string* error);
// Whether the program (the executable itself) has copy relocations: data of a shared library
// that the program keeps a copy of, which every reference must reach through the program.
bool dynlib_program_has_copy_relocations();
// The address of the symbol, or null when the library has none of that name.
void* dynlib_symbol(void* library, const char* name);
// Gives the handle back; nothing happens for null.  Pointers into the library are invalid after
// its last close.
void dynlib_close(void* library);

#pragma once
// The string procedures of the library (kernel_strings.cpp): length, substring, searchtext and
// SearchText, parse, sprintf and printf.

#include <map>
#include <string>
#include <string_view>

#include "KInterpreter.h"

void kernel_add_string_builtins(std::map<std::string, KBuiltin>& table);

// The text printf writes for a format and its arguments: %d, %a, %s, %f, %e, %g with flags,
// width and precision, %% and the escape \n.  KError for a wrong conversion or too few arguments.
std::string kernel_format(KInterpreter& k, std::string_view format, const KSeq& args, std::size_t first);
// The text sprintf makes of its arguments: the format (a string) and its values.
std::string kernel_sprintf(KInterpreter& k, const KSeq& args);

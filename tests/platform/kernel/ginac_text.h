#pragma once
// GiNaC's printed form of an expression: the kernel's fast paths are compared with the GiNaC
// calls they stand in for term for term, in the form a user would see.

#include <ginac/ginac.h>

#include <sstream>
#include <string>

namespace kernel_test {

inline std::string ginacText(const GiNaC::ex& e) {
    std::ostringstream out;
    out << e;
    return out.str();
}

}  // namespace kernel_test

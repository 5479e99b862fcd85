#pragma once
// The standard output of a shell command (the tests read PDF files back with poppler's tools).
#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace gui_test_tools {

inline std::string commandOutput(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0) out.append(buf.data(), n);
    return out;
}

}   // namespace gui_test_tools

#pragma once
// Sizes that a benchmark program takes from the environment.  A program's own sizes are those
// its figures are measured at (scripts/bench.sh runs them); the smoke run
// (scripts/bench_smoke.sh) sets small ones in its variables (KELVO_BENCH_..., and
// KELVO_SOAK_REQUESTS), so that every program runs once in seconds and only shows that it still
// works.  A variable that is unset, empty or holds no positive number leaves the program's own
// size.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace bench_env {

// The variable's positive whole number, or `fallback`.
inline long number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    const long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n > 0 ? n : fallback;
}

// The positive whole numbers of the variable's comma-separated list, or `fallback` when it
// holds none.
inline std::vector<long> sizes(const char* name, std::vector<long> fallback) {
    std::vector<long> out;
    if (const char* v = std::getenv(name)) {
        std::stringstream in(v);
        std::string item;
        while (std::getline(in, item, ','))
            if (const long n = std::strtol(item.c_str(), nullptr, 10); n > 0) out.push_back(n);
    }
    return out.empty() ? fallback : out;
}

}  // namespace bench_env

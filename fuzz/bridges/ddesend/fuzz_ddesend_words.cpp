// Fuzzes the word split of the program path with any path of up to 259 bytes.  The bytes lie in
// a heap block of exactly their size, without a NUL, so AddressSanitizer reports any read past
// it.  Checked for every input: the split of the library's NUL-terminated 260-byte buffer is
// the same; no word holds a NUL; the words hold no more bytes than the path; a path without
// blanks or quotes is one word, itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bridges/ddesend/ddesend_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 259) return 0;
    std::unique_ptr<char[]> exact(new char[size == 0 ? 1 : size]);
    if (size > 0) std::memcpy(exact.get(), data, size);
    std::vector<std::string> words = ddesend_split_words(exact.get(), size);

    char buffer[260] = {};
    if (size > 0) std::memcpy(buffer, data, size);
    if (ddesend_split_words(buffer, sizeof buffer) != words) std::abort();

    size_t end = 0;
    while (end < size && data[end] != 0) ++end;
    size_t total = 0;
    for (const std::string& w : words) {
        if (w.find('\0') != std::string::npos) std::abort();
        total += w.size();
    }
    if (total > end) std::abort();
    std::string path(reinterpret_cast<const char*>(data), end);
    if (end > 0 && path.find_first_of(" \t\"") == std::string::npos && (words.size() != 1 || words[0] != path))
        std::abort();
    return 0;
}

#pragma once
// Worksheet files in tests: the text of a small worksheet of input groups, a file read whole,
// and whether a saved worksheet holds given inputs in order.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo_test {

// The file's bytes; empty when it cannot be read.
inline std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A worksheet of one section of groups, each with the input text given.
inline std::string worksheetText(const std::vector<std::string>& inputs) {
    std::string text = "{VERSION 5 0 \"Linux\" \"5.0\" }\n{USTYLETAB }\n{SECT 0 ";
    for (const std::string& in : inputs)
        text += "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 " + std::to_string(in.size()) + " \"" + in +
                "\" }}}";
    return text + "}\n";
}

// The first of the inputs that the worksheet file's text does not hold after the ones before it
// (as quoted texts); empty when it holds them all in order.  The writer breaks long lines
// anywhere, inside texts too, so the lines are joined first.
inline std::string inputMissingInOrder(const std::string& fileText, const std::vector<std::string>& inputs) {
    std::string joined;
    for (char c : fileText)
        if (c != '\n' && c != '\r') joined += c;
    std::size_t at = 0;
    for (const std::string& input : inputs) {
        const std::size_t found = joined.find("\"" + input + "\"", at);
        if (found == std::string::npos) return input;
        at = found;
    }
    return {};
}

}  // namespace kelvo_test

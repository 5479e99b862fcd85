// Statements that make and call procedures inside procedures (closures over parameters and
// locals, arrows returning arrows, procedures mapped over lists), parsed and evaluated through
// the kernel's entry points one after the other, so that the procedures one statement makes
// are called by the next.
//
// The fuzzer's bytes drive a small generator: each byte one token of the language's procedure
// grammar (proc, arrows, locals, assignments, calls, lists, numbers), a byte with its top bit
// set copied as it is so that random bytes reach the parser too, and the byte 0x7F ends one
// statement and starts the next (at most four).  Statements that do not parse are skipped.
//
// A finding (abort) is any of: a reply count of DONE other than one, or a DONE that is not the
// last reply; a reply other than RESULT, PRINT, LPRINT, ERROR or INTR; a RESULT whose one-line
// print does not parse back (but for procedures shown with their body left out and names
// assigned NULL).  A statement still running after kernel_fuzz::kBudget is interrupted, so every
// input ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/platform/kernel/kernel_fuzz.h"
#include "tovu/storage.h"

namespace {

const char* const kTokens[] = {
    "proc(", "proc(a) ", "proc(a, b) ", "proc() ", " local t; ", " local t, u; ", " global g; ", " end", " -> ",
    "(", ")", "[", "]", ", ", "; ", ":= ", "+", "-", "*", "/", "^", "a", "b", "t", "u", "x", "g", "mk", "f",
    "h", "mk(", "f(", "h(", "t(", "a(", "mk := ", "f := ", "h := ", "t := ", "u := ", "g := ", "t := t + 1; ",
    "0", "1", "2", "3", "-1", "1/2", "0.5", "x -> x^2", "(a, b) -> a*b", "map(", "select(", "zip(", "seq(",
    "i = 1 .. 3", "sum(", "k = 1 .. n", "if a < 2 then ", " else ", " fi", " elif ", "for i to 3 do ", " od",
    "nargs", "args", "procname", "sin", "cos", "RETURN(", "ERROR(", "op(", "eval(", "isprime", "[1, 2, 3]",
    "proc(a) proc(b) a + b end end", "proc(a) local t; t := a; proc() t := t + 1 end end",
    "(f, g) -> (x -> f(g(x)))", "mk(2)", "mk(2)(3)", "f(f)", "option remember; ", "print(", "lprint(",
};

// A RESULT's print parses back as a statement (an assignment's result, f := x -> x, is one),
// but for what is printed for reading only: a procedure's body shown left out
// ("proc (a) ... end"), a name assigned NULL ("g := ") and names with % or $ past their start,
// which the printer writes without quotes by its naming rules though the scanner splits them
// (%%%%%, a_1%).
bool parsesBack(const std::string& printed, std::string* why) {
    const bool forReading = printed.find(" ... end") != std::string::npos ||
                            (printed.size() >= 3 && printed.compare(printed.size() - 3, 3, ":= ") == 0) ||
                            printed.find_first_of("%$") != std::string::npos;
    if (printed.empty() || forReading || parse_text((printed + ";").c_str()) != nullptr) return true;
    *why = "a result that does not parse back: " + printed;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovu_start();
    kernel_fuzz::startKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 600) return 0;
    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x7F) {
            if (texts.size() == 4) break;
            texts.emplace_back();
        } else if (data[i] & 0x80) {
            texts.back().push_back(char(data[i] & 0x7F ? data[i] & 0x7F : ' '));
        } else {
            texts.back() += kTokens[data[i] % std::size(kTokens)];
        }
    }
    // Each input starts from a kernel without the names an earlier input assigned.
    kernel_stop();
    kernel_fuzz::startKernel();
    for (std::string& text : texts) {
        text += ";";
        // Numbers of five digits and more are left out: a power of them (1/29^999999999) is a
        // result of gigabytes whose decimal conversion no interrupt ends, which is not the
        // business of this target.
        int run = 0;
        bool longNumber = false;
        for (char c : text) {
            run = c >= '0' && c <= '9' ? run + 1 : 0;
            longNumber = longNumber || run >= 5;
        }
        if (longNumber) continue;
        // Statements and the texts parsed back live in the default area, emptied for every
        // statement (names are interned there too, so it cannot be an area of our own).
        storage_reset();
        int flag = 1;
        Dag statement = kernel_fuzz::parseStatement(text, &flag);
        if (statement == nullptr) continue;
        kernel_fuzz::evaluateChecked(statement, flag, text, {"PRINT", "LPRINT", "ERROR", "INTR"}, parsesBack);
    }
    return 0;
}

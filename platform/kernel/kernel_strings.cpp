// The string procedures of the library (kernel_strings.h).

#include "kernel_strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/storage.h"

using namespace GiNaC;

namespace {

using Args = KSeq;

std::string_view textOf(const KValue& v, const char* what) {
    if (v.kind != KValue::Str) throw KError(std::string(what) + " must be a string, got " + kernel_value_text(v));
    return v.text();
}

long integerArgument(const KValue& v, const char* what) {
    std::int64_t w;
    if (kernel_word(v, &w)) return long(w);
    throw KError(std::string(what) + " must be an integer, got " + kernel_value_text(v));
}

// The text lprint shows for a value.
std::string printedText(const KValue& v) {
    try {
        TovuHandlerGuard guard;
        OwnedArea area(0, "printf");
        StoragePush push(area.get());
        return print_to_text(kernel_value_to_dag(v));
    } catch (const TovuError& e) {
        throw KError(e.message);
    }
}

// The number of decimal digits of |n| for an integer n, without its decimal text.
numeric decimalDigits(const numeric& n) {
    const numeric m = abs(n);
    if (m.is_zero()) return 1;
    const double bits = double(m.int_length());
    const long guess = long((bits - 1) * std::log10(2.0)) + 1;   // the digits of 2^(bits-1)
    kernel_check_integer_bits(bits);
    return m >= numeric(10).power(guess) ? guess + 1 : guess;
}

// length(e): the characters of a string or name, the digits of an integer, else the characters
// of the text lprint shows.
KValue lengthOf(KInterpreter&, const Args& a) {
    kernel_need_args(a, 1, 1);
    const KValue& v = a[0];
    if (v.kind == KValue::Str) return KValue(numeric(long(v.text().size())));
    std::string name;
    if (v.kind == KValue::Expr && kernel_is_name(v.ex(), &name)) return KValue(numeric(long(name.size())));
    if (v.kind == KValue::Expr && is_a<numeric>(v.ex()) && ex_to<numeric>(v.ex()).is_integer())
        return KValue(decimalDigits(ex_to<numeric>(v.ex())));
    return KValue(numeric(long(printedText(v).size())));
}

// A position of a text of `size` characters: 1 is the first, -1 the last.
long position(long p, long size) { return p < 0 ? size + 1 + p : p; }

// substring(s, i) and substring(s, i..j), positions counted from the end when negative; the
// part of the range outside the text is left out.
KValue substringOf(KInterpreter&, const Args& a) {
    kernel_need_args(a, 2, 2);
    const std::string_view s = textOf(a[0], "the first argument");
    const long size = long(s.size());
    long from, to;
    if (a[1].kind == KValue::Range) {
        from = position(integerArgument(a[1].items()[0], "a position"), size);
        to = position(integerArgument(a[1].items()[1], "a position"), size);
    } else {
        from = to = position(integerArgument(a[1], "a position"), size);
    }
    from = std::max(from, 1L);
    to = std::min(to, size);
    if (to < from) return KValue::str("");
    return KValue::str(std::string(s.substr(std::size_t(from - 1), std::size_t(to - from + 1))));
}

// searchtext(pattern, s) (letters of either case alike) and SearchText(pattern, s): the
// position of the pattern's first occurrence in s, 0 when there is none.  Searched in place,
// the case folded through a table of tolower's answers for the 256 byte values.
KBuiltin searchIn(bool caseMatters) {
    return [caseMatters](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        const std::string_view pattern = textOf(a[0], "the pattern"), s = textOf(a[1], "the text");
        std::size_t at;
        if (caseMatters) {
            at = s.find(pattern);
        } else {
            std::array<unsigned char, 256> fold;
            for (int c = 0; c < 256; ++c) fold[std::size_t(c)] = static_cast<unsigned char>(std::tolower(c));
            const auto same = [&fold](char x, char y) {
                return fold[static_cast<unsigned char>(x)] == fold[static_cast<unsigned char>(y)];
            };
            const auto hit = std::search(s.begin(), s.end(), pattern.begin(), pattern.end(), same);
            at = hit == s.end() && !pattern.empty() ? std::string_view::npos : std::size_t(hit - s.begin());
        }
        return KValue(numeric(at == std::string_view::npos ? 0L : long(at + 1)));
    };
}

// parse(s): the value of the statement s holds, as if it had been typed (a missing terminator
// is supplied).
KValue parseOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 1);
    std::string text(textOf(a[0], "the argument"));
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return KValue::seq();
    if (text[end] != ';' && text[end] != ':') text.insert(end + 1, ";");
    KNodePtr tree;
    try {
        TovuHandlerGuard guard;
        OwnedArea area(0, "parse");
        StoragePush push(area.get());
        const char* error = nullptr;
        Dag statement = parse_text_full(text.c_str(), &error, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
        if (statement == nullptr) throw KError(std::string("incorrect syntax in parse: ") + (error ? error : "?"));
        tree = kernel_translate(statement);
    } catch (const TovuError& e) {
        throw KError(e.message);
    }
    return k.eval(*tree);
}

// C's formatting of one value by a conversion such as "%-8s" or "%10.3f", in the C locale,
// appended to out.  A short result is formatted once, on the stack.
template <typename T>
void cFormat(std::string& out, const std::string& conversion, T value) {
    char small[64];
    const int n = std::snprintf(small, sizeof small, conversion.c_str(), value);
    if (n < 0) throw KError("invalid format " + conversion);
    if (std::size_t(n) < sizeof small) {
        out.append(small, std::size_t(n));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + std::size_t(n) + 1);
    std::snprintf(out.data() + at, std::size_t(n) + 1, conversion.c_str(), value);
    out.resize(at + std::size_t(n));
}

// The flags of a conversion, "-+ 0#"; a NUL byte is skipped with them.
bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#' || c == '\0'; }

// A number for %f, %e, %g.
double floatArgument(KInterpreter& k, const KValue& v, char conversion) {
    if (v.kind == KValue::Expr) {
        const ex f = v.ex().evalf();
        if (is_a<numeric>(f) && ex_to<numeric>(f).is_real()) return ex_to<numeric>(f).to_double();
    }
    (void)k;
    throw KError(std::string("number expected for %") + conversion + ", got " + kernel_value_text(v));
}

}  // namespace

std::string kernel_format(KInterpreter& k, std::string_view format, const KSeq& args, std::size_t first) {
    std::string out;
    std::size_t next = first;
    auto argument = [&]() -> const KValue& {
        if (next >= args.size()) throw KError("insufficient arguments for the format");
        return args[next++];
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '\\' && i + 1 < format.size()) {
            const char e = format[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            continue;
        }
        if (c != '%') {
            // The plain characters up to the next conversion or escape, appended at once.
            std::size_t end = i + 1;
            while (end < format.size() && format[end] != '%' && format[end] != '\\') ++end;
            out.append(format.substr(i, end - i));
            i = end - 1;
            continue;
        }
        // %[flags][width][.precision]conversion
        std::size_t j = i + 1;
        while (j < format.size() && isFlag(format[j])) ++j;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
        }
        if (j >= format.size()) throw KError("incomplete format: " + std::string(format.substr(i)));
        const std::string_view spec = format.substr(i, j - i);   // without the conversion
        const char conversion = format[j];
        i = j;
        switch (conversion) {
        case '%': out += '%'; break;
        case 'd': {
            const KValue& v = argument();
            std::int64_t w;
            if (kernel_word(v, &w)) {
                // A machine integer without flags, width or precision (the common "%d"): its
                // digits as %lld writes them, without C's format parser.
                if (spec.size() == 1) {
                    char digits[24];
                    const auto r = std::to_chars(digits, digits + sizeof digits, w);
                    out.append(digits, std::size_t(r.ptr - digits));
                } else {
                    cFormat(out, std::string(spec) + "lld", static_cast<long long>(w));
                }
                break;
            }
            if (v.kind != KValue::Expr || !is_a<numeric>(v.ex()) || !ex_to<numeric>(v.ex()).is_integer())
                throw KError("integer expected for %d, got " + kernel_value_text(v));
            cFormat(out, std::string(spec) + "s", kernel_value_text(v).c_str());
            break;
        }
        case 'a':
        case 's': {
            const KValue& v = argument();
            cFormat(out, std::string(spec) + "s", (v.kind == KValue::Str ? std::string(v.text()) : printedText(v)).c_str());
            break;
        }
        case 'f':
        case 'e':
        case 'g':
        case 'E':
        case 'G': cFormat(out, std::string(spec) + conversion, floatArgument(k, argument(), conversion)); break;
        default: throw KError(std::string("unknown format conversion %") + conversion);
        }
    }
    return out;
}

std::string kernel_sprintf(KInterpreter& k, const KSeq& args) {
    kernel_need_args(args, 1, std::size_t(-1));
    return kernel_format(k, textOf(args[0], "the format"), args, 1);
}

void kernel_add_string_builtins(std::map<std::string, KBuiltin>& b) {
    b["length"] = lengthOf;
    b["substring"] = substringOf;
    b["searchtext"] = searchIn(false);
    b["SearchText"] = searchIn(true);
    b["parse"] = parseOf;
    b["sprintf"] = [](KInterpreter& k, const Args& a) { return KValue::str(kernel_sprintf(k, a)); };
    // printf writes into the worksheet as lprint does, its lines as the format makes them.
    b["printf"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, std::size_t(-1));
        k.sink().reply("CHAR", {KValue::str(kernel_format(k, textOf(a[0], "the format"), a, 1))});
        return KValue::seq();
    };
}

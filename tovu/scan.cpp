// The language scanner (see scan.h).
#include "scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "errors.h"
#include "platform/os/sysprobe.h"

ScanState scan;

// ---- reserved words --------------------------------------------------------------------------
// Sorted for the binary search; words of one row of the grammar share one token.
const char* const lang_keywords[LANG_KEYWORD_COUNT] = {
    "and", "by", "description", "do", "done", "elif", "else", "end", "fi", "for", "from",
    "global", "if", "in", "intersect", "local", "minus", "mod", "not", "od", "option",
    "options", "or", "proc", "quit", "read", "save", "stop", "then", "to", "union", "while",
};
static const int keywordTokens[LANG_KEYWORD_COUNT] = {
    LT_AND, LT_BY, LT_DESCRIPTION, LT_DO, LT_QUIT, LT_ELIF, LT_ELSE, LT_END_WORD, LT_FI, LT_FOR,
    LT_FROM, LT_GLOBAL, LT_IF, LT_IN, LT_AT, LT_LOCAL, LT_MINUS_UNION, LT_MOD, LT_NOT, LT_OD,
    LT_OPTION, LT_OPTION, LT_OR, LT_PROC, LT_QUIT, LT_READ, LT_SAVE, LT_QUIT, LT_THEN, LT_TO,
    LT_MINUS_UNION, LT_WHILE,
};

namespace {
// For each lower-case first letter, the first index of the sorted table whose word starts with it
// (or beyond); the words of that letter run up to the next letter's entry.  With each word's
// length, so that a word is compared only with the reserved words of its first letter and length.
struct KeywordIndex {
    signed char first[27];
    unsigned char length[LANG_KEYWORD_COUNT];
    KeywordIndex() : first{}, length{} {
        int k = 0;
        for (int letter = 0; letter < 26; ++letter) {
            while (k < LANG_KEYWORD_COUNT && lang_keywords[k][0] - 'a' < letter) ++k;
            first[letter] = static_cast<signed char>(k);
        }
        first[26] = LANG_KEYWORD_COUNT;
        for (int i = 0; i < LANG_KEYWORD_COUNT; ++i)
            length[i] = static_cast<unsigned char>(std::strlen(lang_keywords[i]));
    }
};

// Index of the reserved word of n characters at text, or -1.
int keyword_of(const char* text, std::size_t n) {
    if (n < 2) return -1;
    static const KeywordIndex keywordIndex;  // built on the first call
    int letter = static_cast<unsigned char>(text[0]) - 'a';
    if (letter < 0 || letter >= 26) return -1;   // every reserved word starts with a lower-case letter
    for (int k = keywordIndex.first[letter]; k < keywordIndex.first[letter + 1]; ++k)
        if (keywordIndex.length[k] == n && std::memcmp(text + 1, lang_keywords[k] + 1, n - 1) == 0)
            return k;
    return -1;
}
}  // namespace

int lang_keyword_index(const char* text) {
    return text == nullptr ? -1 : keyword_of(text, std::strlen(text));
}

// ---- character classes (C locale, ASCII only) ------------------------------------------------
static constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
static constexpr bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static constexpr bool is_name_char(int c) { return is_letter(c) || is_digit(c) || c == '_'; }
static constexpr bool is_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');   // \t \n \v \f \r are 9..13
}

// The same classes of a byte by one table look-up, for the direct path's runs of characters.
enum : unsigned char { CC_SPACE = 1, CC_NAME = 2, CC_DIGIT = 4 };
struct CharClasses {
    unsigned char of[256];
    constexpr CharClasses() : of{} {
        for (int c = 0; c < 256; ++c)
            of[c] = static_cast<unsigned char>((is_space(c) ? CC_SPACE : 0) |
                                               (is_name_char(c) ? CC_NAME : 0) |
                                               (is_digit(c) ? CC_DIGIT : 0));
    }
};
constexpr CharClasses charClasses;
static bool has_class(unsigned char c, unsigned char cls) { return (charClasses.of[c] & cls) != 0; }

// ---- reading characters ------------------------------------------------------------------------
// One character from the source; -1 at the end.  Every character taken is counted.
static int raw_read() {
    int c;
    if (scan.cursor != nullptr) {
        c = *scan.cursor;
        if (c == 0) return -1;   // the NUL stays where it is: asking again answers the end again
        ++scan.cursor;
    } else {
        c = scan.source(scan.context);
        if (c == 0 || c == -1) return -1;
    }
    ++scan.position;
    return c & 0xFF;
}

// One character with the backslash escapes applied.
static int read_char() {
    for (;;) {
        int c = raw_read();
        if (c != '\\') return c;
        int d = raw_read();
        if (d < 0) return -1;
        if (is_space(d)) continue;   // line continuation
        switch (d) {
        case 'a': return 7;
        case 'b': return 8;
        case 'e': return 27;
        case 'f': return 12;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        case 'n': return SCAN_ESC_NEWLINE;
        case '"': return SCAN_ESC_DQUOTE;
        case '`': return SCAN_ESC_BQUOTE;
        default: return d;
        }
    }
}

// A plain character straight from a direct text, or -1 when the next character needs the
// ordinary path (no direct text, the end, or a backslash that may start an escape).  Taken as
// raw_read would take it: the cursor and the position move by one.
[[gnu::always_inline]] static inline int direct_char() {
    const unsigned char* p = scan.cursor;
    if (p == nullptr || *p == 0 || *p == '\\') return -1;
    scan.cursor = p + 1;
    ++scan.position;
    return *p;
}

[[gnu::always_inline]] static inline int next_char() {
    if (scan.lookahead == -2) {
        int c = direct_char();
        return c >= 0 ? c : read_char();
    }
    int c = scan.lookahead;
    scan.lookahead = -2;
    scan.lookaheadWidth = 0;
    return c;
}

[[gnu::noinline]] static int peek_slow() {
    int before = scan.position;
    int c = read_char();
    if (c < 0) return -1;   // the lookahead stays reset at the end
    scan.lookahead = c;
    scan.lookaheadWidth = scan.position - before;
    return c;
}

// Plain characters of a direct text are looked at here without a call; the rest (escapes,
// a source callback, the end) in peek_slow.
[[gnu::always_inline]] static inline int peek_char() {
    if (scan.lookahead != -2) return scan.lookahead;
    int c = direct_char();
    if (c < 0) return peek_slow();
    scan.lookahead = c;
    scan.lookaheadWidth = 1;
    return c;
}

// Takes a run of plain characters straight from a direct text: characters for which `keep` holds
// and that are not a backslash (escapes go the ordinary way), up to the first other one.  With
// `into`, they are appended to it.  Only while no lookahead character is pending, so that the
// order of characters stays that of the ordinary path; the caller goes on the ordinary way.
template <class Keep>
static void take_run(Keep keep, std::string* into) {
    if (scan.cursor == nullptr || scan.lookahead != -2) return;
    const unsigned char* start = scan.cursor;
    const unsigned char* p = start;
    while (*p != 0 && *p != '\\' && keep(*p)) ++p;
    if (into != nullptr) into->append(reinterpret_cast<const char*>(start), std::size_t(p - start));
    scan.position += std::int32_t(p - start);
    scan.cursor = p;
}

void scan_reset(bool fresh) {
    if (fresh) {
        scan.lookahead = -2;
        scan.lookaheadWidth = 0;
    }
    scan.position = 0;
    if (scan.lookahead != -2) scan.position = scan.lookaheadWidth;
    scan.atEnd = false;
    scan.errorReported = false;
    scan.interrupted = false;
    scan.tokensToBreakCheck = ScanState::kBreakCheckTokens;
    scan.token = LT_END;
    scan.tokenChar = 0;
    scan.tokenWord = nullptr;
    scan.tokenValue = nullptr;
    scan.digitCount = 0;
    scan.exponent = 0;
}

int scan_consumed() {
    int n = scan.position - (scan.lookahead != -2 ? scan.lookaheadWidth : 0);
    return n < 0 ? 0 : n;
}

// ---- reports -------------------------------------------------------------------------------------
void scan_report_error(const char* message) {
    if (scan.atEnd) {
        scan.errorReported = true;
        scan.prematureEnd(scan.context, scan.position);
        throw LangParseAbort{};
    }
    if (scan.errorHook != nullptr && scan.errorHook(scan.position, message) != 0) return;
    scan.errorReported = true;
    scan.errorPrinter(scan.context, scan.position, message);
    throw LangParseAbort{};
}

void scan_report_warning(const char* message) {
    scan.warningPrinter(scan.context, scan.position, message);
}

[[noreturn]] void scan_fail(const char* message) {
    scan_report_error(message);
    scan.errorReported = true;
    scan.errorPrinter(scan.context, scan.position, message);
    throw LangParseAbort{};
}

// Largest text a NAME or STRING can hold within the length field, and the most decimal digits an
// integer can hold: longer input is refused instead of building a DAG whose length field wraps.
static constexpr std::size_t SCAN_MAX_TEXT = (DAG_MAX_LENGTH - 3) * sizeof(DagWord) - 1;
static constexpr std::size_t SCAN_MAX_DIGITS = (DAG_MAX_LENGTH - 1) * 4;

std::string scan_syntax_message() {
    switch (scan.token) {
    case LT_ASSIGN: return "`:=` unexpected";
    case LT_RANGE: return "`..` unexpected";
    case LT_NAME: return "missing operator or `;`";
    case LT_INTEGER: return "unexpected number";
    case LT_INTEXP: return "unexpected real number";
    case LT_NEUTRAL: return "unexpected neutral operator";
    case LT_OPTION: return "reserved word `option` or `options` unexpected";
    case LT_ATAT: return "`@@` unexpected";
    case LT_AT: return "`@` or reserved word `intersect` unexpected";
    case LT_QUIT: return "reserved words `quit`, `done`, or `stop` unexpected";
    case LT_LE: case LT_NE: case LT_GE: return "unexpected relational operator";
    case LT_STRING: return "unexpected string";
    case LT_MINUS_UNION: return "reserved words `union` or `minus` unexpected";
    case LT_END: return "unexpected end of input";
    case LT_LABEL: return "unexpected label";
    case LT_ANDSTAR: return "`&*` unexpected";
    case LT_ARROW: return "`->` unexpected";
    case LT_POWER: return "`^` unexpected";
    case LT_DCOLON: return "`::` unexpected";
    case '\'': return "unexpected single forward quote";
    case LT_BADCHAR: {
        int c = scan.tokenChar;
        if (c > 126) return "symbol unexpected";
        if (c == 7) return "control character `\\a` unexpected";
        if (c == 8) return "control character `\\b` unexpected";
        if (c == 27) return "control character `\\e` unexpected";
        return "control character unexpected";
    }
    default: break;
    }
    if (scan.token >= LT_AND && scan.token <= LT_WHILE) {
        return std::string("reserved word `") + (scan.tokenWord ? scan.tokenWord : "") +
               "` unexpected";
    }
    if (scan.token > 0 && scan.token < 256) {
        char c = char(scan.token);
        if (std::strchr(":,/$.=!><{[(-+*}]);|", c) != nullptr)
            return std::string("`") + c + "` unexpected";
        return std::string("character `") + c + "` unexpected";
    }
    return "syntax error";
}

// ---- tokens ----------------------------------------------------------------------------------------
static int set_token(int token) {
    scan.token = token;
    return token;
}

// The names and strings of up to eight characters met last, by their bytes: a source text
// names the same few variables over and over, and a hit here spares the name table's hash, its
// probe and the text comparison.  Interned DAGs never move and are never freed, so an entry
// stays right for the whole process.  Reserved words met as names are kept too, with their
// index in the word table, and a NAME entry tells whether its text was found not to be a
// reserved word (a quoted name may be one), so that a hit spares the word search as well.
constexpr unsigned SHORT_RESERVED = 0xFF;   // the type of a reserved word's entry (no DAG type)
constexpr int SHORT_NOT_RESERVED = -1;      // keyword of a NAME entry: not a reserved word
constexpr int SHORT_UNCHECKED = -2;         // keyword of any other entry
struct ShortText {
    std::uint64_t bytes = 0;   // the text's characters, zero-padded
    std::uint32_t length = 0;
    unsigned type = 0;         // DAG_NAME, DAG_STRING or SHORT_RESERVED; 0 for an unused entry
    Dag dag = nullptr;         // null for SHORT_RESERVED
    int keyword = SHORT_UNCHECKED;   // SHORT_RESERVED: the index in lang_keywords
};
static ShortText shortTexts[256];

// The characters of a text of up to eight characters as one word, zero-padded, the first in the
// low byte.  From four characters on, two overlapping four-byte reads (their shared bytes are the
// same) instead of a step a character.
static std::uint64_t short_bytes(const char* text, std::size_t length) {
    const auto byte = [text](std::size_t i) {
        return std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    };
    if constexpr (std::endian::native == std::endian::little) {
        if (length >= 4) {
            std::uint32_t low, high;
            std::memcpy(&low, text, 4);
            std::memcpy(&high, text + length - 4, 4);
            return std::uint64_t(low) | (std::uint64_t(high) << (8 * (length - 4)));
        }
        return length == 0 ? 0 : byte(0) | byte(length / 2) | byte(length - 1);
    }
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < length; ++i) bytes |= byte(i);
    return bytes;
}

static ShortText& short_entry(std::uint64_t bytes, std::size_t length) {
    return shortTexts[((bytes + length) * 0x9E3779B97F4A7C15ull) >> 56];
}

// A text of up to eight characters, through the table of short texts.
static Dag intern_short(const char* text, std::size_t length, unsigned type) {
    const std::uint64_t bytes = short_bytes(text, length);
    ShortText& entry = short_entry(bytes, length);
    if (entry.type == type && entry.bytes == bytes && entry.length == length) return entry.dag;
    if (text != scan.text.data()) scan.text.assign(text, length);   // dag_intern takes it NUL-ended
    Dag d = dag_intern(scan.text.c_str(), type);
    entry = ShortText{bytes, std::uint32_t(length), type, d, SHORT_UNCHECKED};
    return d;
}

// The NAME or STRING of the text in scan.text.
static Dag intern_text(unsigned type) {
    const std::size_t length = scan.text.size();
    if (length > 8) {
        if (length > SCAN_MAX_TEXT) scan_fail("object too large");
        return dag_intern(scan.text.c_str(), type);
    }
    return intern_short(scan.text.data(), length, type);
}

// The NAME or STRING of n characters at text (which may be scan.text itself).
static Dag intern_span(const char* text, std::size_t n, unsigned type) {
    if (n <= 8) return intern_short(text, n, type);
    if (text != scan.text.data()) scan.text.assign(text, n);
    return intern_text(type);
}

// The INTPOS of a run of decimal digits (leading zeros included), as scan.tokenValue, with
// scan.digitCount.
static void set_integer_value(const char* digits, std::size_t n) {
    scan.digitCount = int(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
    std::size_t lead = 0;
    while (lead < n && digits[lead] == '0') ++lead;
    if (lead == n) {
        scan.tokenValue = dag_zero;
    } else if (n - lead <= 4) {
        // One digit of the base-10000 form: the INTPOS that dag_of_int makes, without its
        // division loop.
        DagWord value = 0;
        for (std::size_t i = lead; i < n; ++i) value = value * 10 + DagWord(digits[i] - '0');
        Dag d = dag_new_inline(2, DAG_INTPOS);
        d[1] = value;
        scan.tokenValue = d;
    } else {
        if (n - lead > SCAN_MAX_DIGITS) scan_fail("object too large");
        scan.tokenValue = dag_integer_from_digits(std::string_view(digits + lead, n - lead), DAG_INTPOS);
    }
}

static int scan_number(int first) {
    scan.text.clear();
    scan.text.push_back(char(first));
    take_run([](int k) { return is_digit(k); }, &scan.text);
    while (is_digit(peek_char())) scan.text.push_back(char(next_char()));
    set_integer_value(scan.text.data(), scan.text.size());
    int c = peek_char();
    if (c != 'e' && c != 'E') return set_token(LT_INTEGER);
    next_char();
    bool negative = false;
    c = peek_char();
    if (c == '+' || c == '-') {
        negative = c == '-';
        next_char();
    }
    std::int64_t magnitude = 0;
    while (is_digit(peek_char())) {
        magnitude = magnitude * 10 + (next_char() - '0');
        if (magnitude > 0x7FFFFFFF) scan_fail("exponent too large");
    }
    scan.exponent = std::int32_t(negative ? -magnitude : magnitude);
    return set_token(LT_INTEXP);
}

static int scan_quoted(int delimiter) {
    bool isString = delimiter == '"';
    scan.text.clear();
    bool warned = false;
    int first = peek_char();
    bool longWarning = isString && !(is_letter(first) || is_digit(first));
    for (;;) {
        take_run([delimiter](int k) { return k != delimiter && k != '\n'; }, &scan.text);
        int c = next_char();
        if (c < 0) {
            scan.atEnd = true;
            scan_fail("unexpected end of input");
        }
        if (c == delimiter) {
            if (peek_char() != delimiter) break;
            next_char();
            scan.text.push_back(char(delimiter));
            continue;
        }
        if (c == '\n' && !warned) {
            warned = true;
            if (!isString)
                scan_report_warning("incomplete quoted name;  use ` to end the name");
            else if (longWarning)
                scan_report_warning("incomplete string;  use \" to end the string (note that "
                                    "the ditto operator is now % instead of \")");
            else
                scan_report_warning("incomplete string;  use \" to end the string");
        }
        if (c == SCAN_ESC_NEWLINE) c = '\n';
        else if (c == SCAN_ESC_DQUOTE) c = '"';
        else if (c == SCAN_ESC_BQUOTE) c = '`';
        scan.text.push_back(char(c));
    }
    scan.tokenValue = intern_text(isString ? DAG_STRING : DAG_NAME);
    return set_token(isString ? LT_STRING : LT_NAME);
}

// Characters that end the symbol run of a neutral operator.
static bool ends_neutral(int c) {
    return c < 0 || c >= 256 || is_space(c) || is_name_char(c) || c == '`' ||
           std::strchr(";:'[]{(})#&%|", c) != nullptr;
}

// The token of reserved word k.
static int keyword_token(int k) {
    scan.tokenWord = lang_keywords[k];
    if (keywordTokens[k] == LT_MINUS_UNION || keywordTokens[k] == LT_AT)
        scan.tokenValue = dag_name(lang_keywords[k]);
    return set_token(keywordTokens[k]);
}

// The token of a name of n characters at text: a reserved word or a NAME.  Short ones are
// looked up in the table of short texts first, as a name or as a reserved word.
static int name_token(const char* text, std::size_t n) {
    if (n <= 8) {
        const std::uint64_t bytes = short_bytes(text, n);
        ShortText& entry = short_entry(bytes, n);
        if (entry.bytes == bytes && entry.length == n) {
            if (entry.type == DAG_NAME && entry.keyword == SHORT_NOT_RESERVED) {
                scan.tokenValue = entry.dag;
                return set_token(LT_NAME);
            }
            if (entry.type == SHORT_RESERVED) return keyword_token(entry.keyword);
        }
        const int k = keyword_of(text, n);
        if (k >= 0) {
            entry = ShortText{bytes, std::uint32_t(n), SHORT_RESERVED, nullptr, k};
            return keyword_token(k);
        }
        scan.tokenValue = intern_short(text, n, DAG_NAME);
        entry.keyword = SHORT_NOT_RESERVED;   // the entry intern_short found or made
        return set_token(LT_NAME);
    }
    const int k = keyword_of(text, n);
    if (k >= 0) return keyword_token(k);
    scan.tokenValue = intern_span(text, n, DAG_NAME);
    return set_token(LT_NAME);
}

// ---- the direct path -------------------------------------------------------------------------
// The common tokens of a direct text (white space, comments, names, reserved words, %-names,
// integers and their exponents, one-line strings and quoted names, dots and the operator
// characters) read with a local pointer, without the lookahead machinery.  The scanner is left
// exactly as the ordinary path leaves it: the character after a token that the ordinary path
// peeks at is the pending lookahead, and the position counts it, so that the positions of
// messages stay the same.  Anything else (an escape, the end of the text, a line break inside
// quotes, the rarer tokens) is left at its first character for the ordinary path, which then
// reads as though it had started there: -1.

// Takes the characters up to `next` and peeks at the one there, as peek_char does (the caller
// has checked that it is not a backslash).
static void direct_peek(const unsigned char* next) {
    if (*next != 0) {
        scan.lookahead = *next;
        scan.lookaheadWidth = 1;
        ++next;
    }
    scan.position += std::int32_t(next - scan.cursor);
    scan.cursor = next;
}

static void direct_take(const unsigned char* next) {
    scan.position += std::int32_t(next - scan.cursor);
    scan.cursor = next;
}

// Reads from `start`, which is the cursor or, for a lookahead character put back, the character
// before it: the first direct_take counts from the cursor, so the position comes out the same.
static int direct_token(const unsigned char* start) {
    const unsigned char* p = start;
    for (;;) {
        while (has_class(*p, CC_SPACE)) ++p;
        if (*p != '#') break;
        const unsigned char* q = p + 1;
        while (*q != 0 && *q != '\\' && *q != '\n') ++q;
        if (*q != '\n') break;   // the end or an escape inside: the ordinary way
        p = q + 1;
    }
    direct_take(p);
    const int c = *p;
    if (is_letter(c) || c == '_') {
        const unsigned char* q = p + 1;
        while (has_class(*q, CC_NAME)) ++q;
        if (*q == '\\') return -1;
        direct_peek(q);
        return name_token(reinterpret_cast<const char*>(p), std::size_t(q - p));
    }
    if (is_digit(c)) {
        const unsigned char* q = p + 1;
        while (has_class(*q, CC_DIGIT)) ++q;
        if (*q == '\\') return -1;
        const bool hasExponent = *q == 'e' || *q == 'E';
        const unsigned char* r = q;   // past the exponent
        bool negative = false;
        std::int32_t exponent = 0;
        if (hasExponent) {
            r = q + 1;
            if (*r == '+' || *r == '-') negative = *r++ == '-';
            const unsigned char* digits = r;
            while (is_digit(*r)) ++r;
            // Ten digits or more may be too large: the ordinary way reports that where it is met.
            if (*r == '\\' || r - digits > 9) return -1;
            for (const unsigned char* d = digits; d < r; ++d) exponent = exponent * 10 + (*d - '0');
        }
        direct_peek(q);
        set_integer_value(reinterpret_cast<const char*>(p), std::size_t(q - p));
        if (!hasExponent) return set_token(LT_INTEGER);
        scan.lookahead = -2;   // the e, taken with the exponent
        scan.lookaheadWidth = 0;
        direct_peek(r);
        scan.exponent = negative ? -exponent : exponent;
        return set_token(LT_INTEXP);
    }
    if (c == '"' || c == '`') {
        // A quoted text on one line without escapes or doubled delimiters.
        const unsigned char* q = p + 1;
        while (*q != c && *q != 0 && *q != '\\' && *q != '\n') ++q;
        if (*q != c || q[1] == c || q[1] == '\\') return -1;
        direct_peek(q + 1);
        scan.tokenValue = intern_span(reinterpret_cast<const char*>(p + 1), std::size_t(q - p - 1),
                                      c == '"' ? DAG_STRING : DAG_NAME);
        return set_token(c == '"' ? LT_STRING : LT_NAME);
    }
    if (c == '%' && (is_letter(p[1]) || p[1] == '_' || p[1] == '?')) {
        const unsigned char* q = p + 2;
        while (is_name_char(*q) || *q == '?') ++q;
        if (*q == '\\') return -1;
        direct_peek(q);
        scan.tokenValue = intern_span(reinterpret_cast<const char*>(p), std::size_t(q - p), DAG_NAME);
        return set_token(LT_NAME);
    }
    // An operator of one or two characters: `second` is the character after the first that
    // makes the pair, with its token; any other character after the first stays the lookahead.
    auto pair = [p](int single, int second, int paired, int other = 0, int otherPaired = 0) {
        const int d = p[1];
        if (d == '\\') return -1;
        if (d != 0 && (d == second || d == other)) {
            direct_take(p + 2);
            return set_token(d == second ? paired : otherPaired);
        }
        direct_peek(p + 1);
        return set_token(single);
    };
    switch (c) {
    case ':':
        if (p[1] == ':') return -1;   // `::`, with its value, the ordinary way
        return pair(':', '=', LT_ASSIGN);
    case '-': return pair('-', '>', LT_ARROW);
    case '<': return pair('<', '=', LT_LE, '>', LT_NE);
    case '>': return pair('>', '=', LT_GE);
    case '(': return pair('(', '*', '{', '|', '[');
    case '*': return pair('*', '*', LT_POWER, ')', '}');
    case '^':
        direct_take(p + 1);
        return set_token(LT_POWER);
    case '.': {
        const unsigned char* q = p + 1;
        while (*q == '.') ++q;
        if (*q == '\\') return -1;
        direct_peek(q);
        return set_token(q == p + 1 ? int('.') : int(LT_RANGE));
    }
    case ';': case ',': case ')': case '[': case ']': case '{': case '}': case '+': case '=':
    case '!': case '$': case '/': case '\'':
        direct_take(p + 1);
        scan.tokenChar = c;
        return set_token(c);
    default:
        return -1;
    }
}

static int ordinary_token();

int scan_token() {
    if (scan.breakKeyStops && --scan.tokensToBreakCheck == 0) {
        scan.tokensToBreakCheck = ScanState::kBreakCheckTokens;
        if (sys_break_pressed()) {
            scan.interrupted = true;
            throw LangParseAbort{};
        }
    }
    scan.tokenValue = nullptr;
    scan.tokenWord = nullptr;
    scan.tokenChar = 0;
    scan.digitCount = 0;
    scan.exponent = 0;
    if (scan.cursor != nullptr) {
        // A lookahead of one plain character of the direct text is the character just before
        // the cursor: put back, it is read again as it would be taken.
        const unsigned char* start = scan.cursor;
        if (scan.lookahead != -2 && scan.lookaheadWidth == 1) {
            scan.lookahead = -2;
            scan.lookaheadWidth = 0;
            --start;
        }
        if (scan.lookahead == -2) {
            int token = direct_token(start);
            if (token >= 0) return token;
        }
    }
    return ordinary_token();
}

// Every token the ordinary way, a character at a time through the lookahead.
[[gnu::noinline]] static int ordinary_token() {
    int c;
    for (;;) {
        c = next_char();
        if (c < 0) {
            scan.atEnd = true;
            return set_token(LT_END);
        }
        if (is_space(c)) {
            take_run([](int k) { return is_space(k); }, nullptr);
            continue;
        }
        if (c == '#') {
            take_run([](int k) { return k != '\n'; }, nullptr);
            do c = next_char(); while (c >= 0 && c != '\n');
            if (c < 0) {
                scan.atEnd = true;
                return set_token(LT_END);
            }
            continue;
        }
        break;
    }

    if (is_digit(c)) return scan_number(c);

    if (is_letter(c) || c == '_') {
        scan.text.assign(1, char(c));
        take_run([](int k) { return is_name_char(k); }, &scan.text);
        while (is_name_char(peek_char())) scan.text.push_back(char(next_char()));
        return name_token(scan.text.data(), scan.text.size());
    }

    switch (c) {
    case '%': {
        int d = peek_char();
        if (is_digit(d)) return set_token(LT_LABEL);
        scan.text.assign(1, '%');
        if (is_letter(d) || d == '_' || d == '?') {
            while (is_name_char(peek_char()) || peek_char() == '?')
                scan.text.push_back(char(next_char()));
        } else {
            for (int i = 0; i < 2 && peek_char() == '%'; ++i) scan.text.push_back(char(next_char()));
        }
        scan.tokenValue = intern_text(DAG_NAME);
        return set_token(LT_NAME);
    }
    case '&': {
        scan.text.assign(1, '&');
        int d = peek_char();
        if (is_letter(d) || d == '_') {
            while (is_name_char(peek_char())) scan.text.push_back(char(next_char()));
        } else {
            while (!ends_neutral(peek_char())) scan.text.push_back(char(next_char()));
            if (scan.text.size() == 1) scan_fail("invalid neutral operator");
            if (scan.text == "&*") return set_token(LT_ANDSTAR);
        }
        scan.tokenValue = intern_text(DAG_NAME);
        return set_token(LT_NEUTRAL);
    }
    case '~':
        scan.text.assign(1, '~');
        while (is_name_char(peek_char()) || peek_char() == '$') scan.text.push_back(char(next_char()));
        scan.tokenValue = intern_text(DAG_NAME);
        return set_token(LT_NAME);
    case '*':
        if (peek_char() == '*') { next_char(); return set_token(LT_POWER); }
        if (peek_char() == ')') { next_char(); return set_token('}'); }
        return set_token('*');
    case '^':
        return set_token(LT_POWER);
    case '@':
        if (peek_char() == '@') {
            next_char();
            scan.tokenValue = dag_name("@@");
            return set_token(LT_ATAT);
        }
        scan.tokenValue = dag_name("@");
        return set_token(LT_AT);
    case '.':
        if (peek_char() != '.') return set_token('.');
        while (peek_char() == '.') next_char();
        return set_token(LT_RANGE);
    case '<':
        if (peek_char() == '=') { next_char(); return set_token(LT_LE); }
        if (peek_char() == '>') { next_char(); return set_token(LT_NE); }
        return set_token('<');
    case '>':
        if (peek_char() == '=') { next_char(); return set_token(LT_GE); }
        return set_token('>');
    case '-':
        if (peek_char() == '>') { next_char(); return set_token(LT_ARROW); }
        return set_token('-');
    case ':':
        if (peek_char() == '=') { next_char(); return set_token(LT_ASSIGN); }
        if (peek_char() == ':') {
            next_char();
            scan.tokenValue = dag_name("::");
            return set_token(LT_DCOLON);
        }
        return set_token(':');
    case '(':
        if (peek_char() == '*') { next_char(); return set_token('{'); }
        if (peek_char() == '|') { next_char(); return set_token('['); }
        return set_token('(');
    case '|':
        if (peek_char() == ')') { next_char(); return set_token(']'); }
        return set_token('|');
    case '`':
    case '"':
        return scan_quoted(c);
    default:
        break;
    }
    if (c >= 256) {
        scan.token = LT_BADCHAR;
        scan_fail("syntax error, `\\` unexpected");
    }
    if (c >= 32 && c <= 126) {
        scan.tokenChar = c;
        return set_token(c);
    }
    scan.tokenChar = c;
    return set_token(LT_BADCHAR);
}

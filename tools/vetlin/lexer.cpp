// The checker's input reader, lexer and syntax-error reporter (see lexer.h).
#include "tools/vetlin/lexer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vetlin/input.h"
#include "tools/vetlin/matcher.h"
#include "tools/vetlin/report.h"
#include "tools/vetlin/run.h"
#include "tools/vetlin/tokens.h"

// Turns the current input file into tokens and prints syntax errors with a caret under the
// offending token. Characters pass through layers: read_line fetches a piece of a line, raw steps
// through it, fetch joins continued lines and resolves escapes, and next adds pushback for
// lookahead. scan builds a token from these, leaves its value in lexerValue and feeds brackets and
// keywords to the matcher. The error reporter uses the position, last token and line that scanning
// left behind, so it must be called before another token is read. lexer_init must come before the
// first token.
VWord lexerValue = 0;
// Counts the digits of the last number's mantissa as written, leading zeros included: 007 gives 3.
// Unlike lexerValue it is not cleared for each token.
long lexerDigits = 0;

namespace {

constexpr std::size_t kLinePiece = 511;   // characters of a line read at once (512-byte buffer)
constexpr std::size_t kNeutralMax = 499;  // characters of a neutral operator, "&" included

// Escaped characters inside texts.
constexpr int kEscapedNewline = 256;
// The codes from 256 up lie outside the byte range, so an escaped quote can never be mistaken for
// the one that closes a text.
constexpr int kEscapedBackquote = 257;
constexpr int kEscapedQuote = 258;
constexpr int kStray = 127;               // an escape outside a text

// The position travels with the character, so pushing it back and reading it again does not lose
// its column.
struct Char {
    int c;      // the character, an escape code, or -1 at the end of input
    long pos;   // where it starts in the line held when it was read
};

struct Lexer {
    std::string line;        // the piece of the current line, as read
    std::size_t pos = 0;     // read position in it
    long tokenStart = 0;     // characters of the line before the current token
    // Starts again at zero with each line or piece read; 1 tells the reporter that the offending
    // token is the first there.
    long tokensOnLine = 0;
    // Once set, raw returns -1 without touching the file again, until lexer_init or lexer_release
    // replaces the state.
    bool atEnd = false;
    bool midLine = false;    // the piece held did not end its line
    // Last in, first out: when several characters go back, the one read last must be pushed first.
    std::vector<Char> pushback;
    int lastToken = 0;
    long errors = 0;
};
Lexer lx;

struct Keyword {
    const char* text;
    int token;
};
// Sorted by text in byte order, for the binary search.
constexpr Keyword kKeywords[] = {
    {"and", TOK_AND}, {"by", TOK_BY}, {"description", TOK_DESCRIPTION}, {"do", TOK_DO},
    {"done", TOK_QUIT}, {"elif", TOK_ELIF}, {"else", TOK_ELSE}, {"end", TOK_END},
    {"fi", TOK_FI}, {"for", TOK_FOR}, {"from", TOK_FROM}, {"global", TOK_GLOBAL},
    {"if", TOK_IF}, {"in", TOK_IN}, {"intersect", TOK_INTERSECT}, {"local", TOK_LOCAL},
    {"minus", TOK_MINUS}, {"mod", TOK_MOD}, {"not", TOK_NOT}, {"od", TOK_OD},
    {"option", TOK_OPTION}, {"options", TOK_OPTION}, {"or", TOK_OR}, {"proc", TOK_PROC},
    {"quit", TOK_QUIT}, {"read", TOK_READ}, {"save", TOK_SAVE}, {"stop", TOK_QUIT},
    {"then", TOK_THEN}, {"to", TOK_TO}, {"union", TOK_MINUS}, {"while", TOK_WHILE},
};
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 32);

// Returns the token of a keyword, or 0 when the word is none.
int keyword(const std::string& text) {
    long lo = 0;
    long hi = long(sizeof kKeywords / sizeof kKeywords[0]) - 1;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        const int order = std::strcmp(text.c_str(), kKeywords[mid].text);
        // strcmp stops at a NUL, so the lengths must agree as well before the word counts as a
        // match.
        if (order == 0) return text.size() == std::strlen(kKeywords[mid].text) ? kKeywords[mid].token : 0;
        if (order < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return 0;
}

bool digit(int c) { return c >= '0' && c <= '9'; }
bool letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool name_char(int c) { return letter(c) || digit(c) || c == '_'; }
bool space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A NUL byte: the input is no source text (a binary file), and echoing its lines in the
// reports would write binary to the terminal.  The run ends as at a failed start-up.
[[noreturn]] void not_text(long line) {
    std::fprintf(vl.err, "%s: %s is not a source text (a NUL byte on line %ld)\n", vl.program.c_str(),
                 vl.fileName.c_str(), line);
    std::fflush(vl.err);
    vl_exit(127);
}

// Writes a line of the input as the reports echo it: control characters other than tab and
// line end (which no source text holds) as "?", so that they do not act on a terminal.
void echo_line(const std::string& line, std::FILE* out) {
    for (char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
        std::fputc((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f ? '?' : c, out);
    }
}

// Reads the next line (or piece of a long line); false at the end of the input.
bool read_line() {
    // Goes round again for lines that yield no text, so that the caller gets only a line to scan
    // or the end of the input.
    for (;;) {
        std::FILE* file = input_current();
        if (input_is_terminal()) {
            std::fputs(vl.prompt, vl.report);
            std::fflush(vl.report);
        }
        lx.line.clear();
        lx.pos = 0;
        if (file != nullptr) {
            // The length is tested before getc; the other way round, the character after a full
            // piece would be read and lost.
            for (int c; lx.line.size() < kLinePiece && (c = std::getc(file)) != EOF;) {
                if (c == '\0') not_text(storeLine + (lx.midLine ? 0 : 1));
                lx.line.push_back(char(c));
                if (c == '\n') break;
            }
        }
        if (lx.line.empty()) {
            lx.atEnd = true;
            return false;
        }
        // Only a piece that starts its line can be a shell escape or a lone backslash: the
        // next piece of a long line is text, whatever its first character.
        const bool startsLine = !lx.midLine;
        // This must follow the copy into startsLine, which needs the state left by the previous
        // piece.
        lx.midLine = lx.line.back() != '\n';
        // Counts lines, not pieces: a line of 1000 characters is read in two pieces but adds one.
        if (startsLine) ++storeLine;
        // A line that starts with "!" is counted and then passed over; it is not run.
        if (startsLine && lx.line[0] == '!') {
            std::fflush(vl.report);
            continue;
        }
        if (startsLine && lx.line == "\\\n") continue;
        // The current token's start column stays: a token begun before a continuation keeps
        // it, and the reporter puts its caret at the end of the line held.
        lx.tokensOnLine = 0;
        return true;
    }
}

Char raw() {
    // The end of input is placed just behind the line held, which gives the caret a valid column.
    if (lx.atEnd) return {-1, long(lx.line.size())};
    if (lx.pos >= lx.line.size() && !read_line()) return {-1, long(lx.line.size())};
    const long at = long(lx.pos);
    return {static_cast<unsigned char>(lx.line[lx.pos++]), at};
}

// The next character with continuations joined and escapes resolved.
Char fetch() {
    for (;;) {
        const Char ch = raw();
        if (ch.c != '\\') return ch;
        // Reading on from here drops both the backslash and the newline, so "ab\" followed by "cd"
        // on the next line reads as abcd.
        if (lx.pos >= lx.line.size() || lx.line[lx.pos] == '\n') {
            if (!read_line()) return {-1, long(lx.line.size())};
            continue;
        }
        int c = static_cast<unsigned char>(lx.line[lx.pos++]);
        switch (c) {
        case '"': c = kEscapedQuote; break;
        case '`': c = kEscapedBackquote; break;
        case 'a': c = 7; break;
        case 'b': c = 8; break;
        case 'e': c = 27; break;
        case 'f': c = 12; break;
        case 'n': c = kEscapedNewline; break;
        case 'r': c = 13; break;
        case 't': c = 9; break;
        case 'v': c = 11; break;
        default: break;
        }
        return {c, ch.pos};
    }
}

Char next() {
    if (lx.pushback.empty()) return fetch();
    const Char ch = lx.pushback.back();
    lx.pushback.pop_back();
    return ch;
}

void unread(Char ch) { lx.pushback.push_back(ch); }

int peek() {
    const Char ch = next();
    unread(ch);
    return ch.c;
}

// Consumes the next character when it is `c`.
bool take(int c) {
    const Char ch = next();
    if (ch.c == c) return true;
    unread(ch);
    return false;
}

// Appends name characters to the given start and puts back the first one that does not belong.
std::string name_run(std::string text) {
    for (Char ch = next();; ch = next()) {
        if (!name_char(ch.c)) {
            unread(ch);
            return text;
        }
        text.push_back(char(ch.c));
    }
}

VObj named(const std::string& text) { return store_name(text.c_str(), storeTables.names, true); }

int with_name(int token, const char* text) {
    lexerValue = reinterpret_cast<VWord>(named(text));
    return token;
}

// Each bracket token goes through here, whichever spelling produced it, so that the matcher sees
// them all.
int bracket(int token) {
    matcher_feed(token);
    return token;
}

// Zero keeps its positive form, so 1e-0 and 1e0 get the same exponent. Otherwise the header is
// rewritten on a copy, and the magnitude itself stays as it was.
VObj integer_of(const std::string& digits, bool negative) {
    VObj magnitude = lexer_integer(digits);
    if (!negative || (vl_length(magnitude) == 2 && magnitude[1] == 0)) return magnitude;
    VObj o = store_copy(magnitude);
    o[0] = vl_header(DAG_INTNEG, vl_length(o));
    return o;
}

// Collects digits without leading zeros while counting all of them: 0070 gives "70" and 4. A run
// of zeros gives an empty string, which lexer_integer reads as 0.
std::string digit_run(int first, long* count) {
    std::string digits;
    long n = 0;
    Char ch{first, 0};
    for (;;) {
        ++n;
        if (!(digits.empty() && ch.c == '0')) digits.push_back(char(ch.c));
        ch = next();
        if (!digit(ch.c)) {
            unread(ch);
            break;
        }
    }
    if (count != nullptr) *count = n;
    return digits;
}

// Reads an integer, or a float when an exponent with at least one digit follows: 12e-3 becomes
// mantissa 12 and exponent -3. The decimal point is not handled here but comes out as a token of
// its own.
int number(int first) {
    VObj mantissa = lexer_integer(digit_run(first, &lexerDigits));
    const Char e = next();
    if (e.c == 'e' || e.c == 'E') {
        const Char sign = next();
        const bool hasSign = sign.c == '+' || sign.c == '-';
        const Char d = hasSign ? next() : sign;
        if (digit(d.c)) {
            // The null count keeps lexerDigits at the mantissa's digits.
            VObj exponent = integer_of(digit_run(d.c, nullptr), sign.c == '-');
            lexerValue = reinterpret_cast<VWord>(
                store_make(DAG_FLOAT, reinterpret_cast<VWord>(mantissa), reinterpret_cast<VWord>(exponent)));
            return TOK_EXPONENT;
        }
        // Without a digit the "e" was no exponent, and everything read goes back in reverse order.
        // 12e+x thus yields 12, then e, + and x. Without a sign, d and sign are the same
        // character, which must go back only once.
        unread(d);
        if (hasSign) unread(sign);
    }
    unread(e);
    lexerValue = reinterpret_cast<VWord>(mantissa);
    return TOK_INTEGER;
}

bool neutral_stop(int c) {
    // strchr looks only at the low byte of its argument, so the end mark and the escape codes
    // above 255 are tested before it.
    return c == -1 || c > 255 || std::strchr(" \n\t;:'[`]{(})\f#&|", c) != nullptr || c == 0;
}

int neutral() {
    std::string op = "&";
    Char ch = next();
    // The first character chooses the form. After a name character only name characters follow, so
    // &ab+c stops before the plus; after a symbol everything up to a stop character belongs, so
    // &+a is one operator.
    if (name_char(ch.c)) {
        while (name_char(ch.c) && op.size() < kNeutralMax) {
            op.push_back(char(ch.c));
            ch = next();
        }
    } else {
        while (!neutral_stop(ch.c) && op.size() < kNeutralMax) {
            op.push_back(char(ch.c));
            ch = next();
        }
    }
    // The loops end with one character too many in hand, whether it stopped them or exceeded the
    // length limit; it starts the next token.
    unread(ch);
    // A lone "&" is reported at once, and the caller gets a blank as token, a character that scan
    // otherwise skips.
    if (op.size() < 2) {
        std::fprintf(vl.report, "Invalid neutral operator %s\n", op.c_str());
        return ' ';
    }
    return with_name(op == "&*" ? TOK_AMPSTAR : TOK_NEUTRAL, op.c_str());
}

// Reads up to the closing quote, or to the end of the input if there is none. Double quotes give a
// string, backquotes a name.
int text(int quote) {
    std::string text;
    for (Char ch = next(); ch.c != -1; ch = next()) {
        if (ch.c == quote) {
            // A doubled quote stands for one quote inside the text: `a``b` is the name a`b.
            if (take(quote)) {
                text.push_back(char(quote));
                continue;
            }
            break;
        }
        text.push_back(ch.c == kEscapedNewline ? '\n' : ch.c == kEscapedBackquote ? '`'
                       : ch.c == kEscapedQuote ? '"' : char(ch.c));
    }
    if (quote == '"') {
        lexerValue = reinterpret_cast<VWord>(store_string(text.c_str()));
        return TOK_STRING;
    }
    // Plain means that the text would read as the same name without its backquotes: `abc` is
    // plain, while `2x`, `a b` and `do` are not.
    const bool plain = !text.empty() && !digit(text[0]) &&
                       std::all_of(text.begin(), text.end(), [](char c) { return name_char(c); }) &&
                       keyword(text) == 0;
    // The mark belongs to this occurrence: a NAME of its own, with its line, so that the unique
    // NAME of the text stays unmarked for its plain uses.
    VObj name = plain ? store_plain_name(text.c_str()) : named(text);
    if (plain) vl_set_backquoted(name, true);
    lexerValue = reinterpret_cast<VWord>(name);
    return TOK_NAME;
}

// Reads a label mark, a name that begins with "%", or one to three "%" signs. Four in a row give
// "%%%" and then "%".
int percent() {
    // The digits were only peeked at, so they follow as an integer token of their own.
    if (digit(peek())) return TOK_LABEL;
    std::string name = "%";
    if (name_char(peek())) return with_name(TOK_NAME, name_run(name).c_str());
    while (name.size() < 3 && take('%')) name.push_back('%');
    return with_name(TOK_NAME, name.c_str());
}

int scan() {
    // Tokens without a value must not carry the one of the token before.
    lexerValue = 0;
    Char ch;
    for (;;) {
        ch = next();
        if (ch.c == -1) return TOK_EOF;
        if (ch.c == '#') {
            // Moving to the end of the piece held makes the next read fetch new input, so the rest
            // of the comment is never scanned.
            lx.pushback.clear();
            lx.pos = lx.line.size();
            continue;
        }
        if (!space(ch.c)) break;
    }
    // Taken from the first character, because a token may run on into a continued line whose
    // columns start again at 0.
    lx.tokenStart = ch.pos;
    ++lx.tokensOnLine;
    const int c = ch.c;
    if (digit(c)) return number(c);
    if (letter(c) || c == '_') {
        const std::string word = name_run(std::string(1, char(c)));
        // The shortest keywords have two letters, so single letters skip the search.
        if (word.size() >= 2) {
            if (const int k = keyword(word)) {
                // Operators spelt as words carry their NAME: the call they make is named by it.
                if (k == TOK_MINUS || k == TOK_INTERSECT) lexerValue = reinterpret_cast<VWord>(named(word));
                // The matcher gets the keyword itself before a loop clause may call for the
                // implied do.
                matcher_feed(k);
                if (vl.impliedDo && matcher_is_loop_clause(k)) matcher_implicit_do();
                return k;
            }
        }
        lexerValue = reinterpret_cast<VWord>(named(word));
        return TOK_NAME;
    }
    switch (c) {
    case '%': return percent();
    case '&': return neutral();
    case '*':
        if (take('*')) return TOK_CARET;
        // "*)" is another spelling of "}", just as "(*" is of "{" and "(|" and "|)" are of the
        // square brackets.
        if (take(')')) return bracket(TOK_RBRACE);
        return TOK_STAR;
    case '@':
        // "@" shares its token with the keyword intersect; only the name in lexerValue tells them
        // apart.
        return take('@') ? with_name(TOK_ATAT, "@@") : with_name(TOK_INTERSECT, "@");
    case '.':
        if (!take('.')) return TOK_DOT;
        // Further dots are swallowed, so "...." is the same token as "..".
        while (take('.')) {
        }
        return TOK_DOTS;
    case '<':
        if (take('=')) {
            // "<=", "<>" and ">=" share one token, and lexerValue says which relation was read.
            lexerValue = VWord(VL_KIND_LESSEQ);
            return TOK_RELATION;
        }
        if (take('>')) {
            lexerValue = VWord(VL_KIND_INEQUAT);
            return TOK_RELATION;
        }
        return TOK_LESS;
    case '>':
        if (take('=')) {
            lexerValue = VWord(VL_KIND_GREATEREQ);
            return TOK_RELATION;
        }
        return TOK_GREATER;
    case '-': return take('>') ? TOK_ARROW : TOK_MINUS_SIGN;
    case ':':
        if (take('=')) return TOK_ASSIGN;
        if (take(':')) return with_name(TOK_DCOLON, "::");
        return TOK_COLON;
    case '(':
        if (take('*')) return bracket(TOK_LBRACE);
        if (take('|')) return bracket(TOK_LBRACKET);
        return bracket(TOK_LPAREN);
    case '|': return take(')') ? bracket(TOK_RBRACKET) : TOK_BAR;
    case '"': case '`': return text(c);
    case '!': return TOK_BANG;
    case '$': return TOK_DOLLAR;
    case '\'': return TOK_QUOTE;
    case ')': return bracket(TOK_RPAREN);
    case '+': return TOK_PLUS;
    case ',': return TOK_COMMA;
    case '/': return TOK_SLASH;
    case ';': return TOK_SEMICOLON;
    case '=': return TOK_EQUAL;
    case '[': return bracket(TOK_LBRACKET);
    case ']': return bracket(TOK_RBRACKET);
    case '^': return TOK_CARET;
    case '{': return bracket(TOK_LBRACE);
    case '}': return bracket(TOK_RBRACE);
    case kEscapedNewline: case kEscapedBackquote: case kEscapedQuote: return kStray;
    default: return c;
    }
}

}  // namespace

// Also sets the error count back to zero. storeLine is not part of this state and stays as it is.
void lexer_init() {
    lx = Lexer{};
    matcher_reset();
    matcher_message().clear();
}

void lexer_release() {
    lx = Lexer{};
    matcher_release();
}

int lexer_next_token() {
    // Remembered for lexer_syntax_error, which chooses its hint by the last token.
    lx.lastToken = scan();
    return lx.lastToken;
}

long lexer_syntax_errors() { return lx.errors; }

// Counts each error, but prints only at an info level above 0 or in a syntax-only run. Off a
// terminal the line is echoed first; then come the caret and the message, with a hint guessed from
// the matcher's state and the last token.
void lexer_syntax_error(const char* message) {
    ++lx.errors;
    if (vl.infoLevel > 0 || vl.syntaxOnly) {
        std::FILE* out = vl.report;
        const bool terminal = input_is_terminal();
        // At a terminal the typed line already stands behind the prompt, so the caret is shifted
        // by the prompt's length instead.
        long indentation = long(std::strlen(vl.prompt));
        if (!terminal) {
            std::fprintf(out, "on line %5ld: ", storeLine);
            echo_line(lx.line, out);
            if (lx.line.empty() || lx.line.back() != '\n') std::fputc('\n', out);
            // The width of "on line %5ld: ": 8 characters, 5 for the number and 2 for the colon
            // and blank. It holds for line numbers up to 99999.
            indentation = 15;
        }
        for (long i = 0; i < indentation; ++i) std::fputc(' ', out);
        // The caret stands under the token, never beyond the line held.
        const long start = std::clamp(lx.tokenStart, 0L, long(lx.line.size()));
        // Tabs are repeated as tabs, so that the caret lines up however wide the terminal shows
        // them.
        for (long i = 0; i < start; ++i) std::fputc(lx.line[std::size_t(i)] == '\t' ? '\t' : ' ', out);
        const std::string& pending = matcher_message();
        const int top = matcher_top();
        // The first matching case wins, and a message waiting in the matcher replaces the caller's
        // own.
        if (!pending.empty()) {
            std::fprintf(out, "^ %s\n", pending.c_str());
        } else if (start > 0 && lx.line[std::size_t(start - 1)] == '`') {
            std::fprintf(out, "^ %s - Probably missing a previous `\n", message);
        } else if (lx.lastToken == TOK_INTEGER && top == TOK_FOR) {
            std::fprintf(out, "^ %s - A name must used for the for clause\n", message);
        } else if (lx.lastToken == TOK_INTEGER || lx.lastToken == TOK_NAME) {
            // Two operands in a row usually lack something between them. For "if a b" the hint
            // names the keyword then or an operator; with no such clause open, a token that begins
            // its line also suggests a missing semicolon before it.
            std::fprintf(out, "^ %s - Probably missing ", message);
            bool keyword = true;
            if (top == TOK_IF) std::fputs("the keyword then or ", out);
            else if (top == TOK_FOR || top == TOK_FROM || top == TOK_BY || top == TOK_TO ||
                     top == TOK_WHILE || top == TOK_IN)
                std::fputs("the keyword do or ", out);
            else keyword = false;
            if (!keyword && lx.tokensOnLine == 1) std::fputs("a ; on the previous line or ", out);
            std::fputs("an operator such as *\n", out);
        } else {
            std::fprintf(out, "^ %s\n", message);
        }
        // A message left here would be printed again for the next error.
        matcher_message().clear();
    }
    // Lowers Severity to 1 but leaves a smaller value alone.
    vl.Severity = std::min(vl.Severity, 1);
    ++vl.classCount[1];
    // At a terminal the user starts afresh, so brackets and clauses left open by the faulty input
    // are forgotten.
    if (input_is_terminal()) matcher_reset();
    if (lx.errors >= VL_SYNTAX_ERROR_LIMIT) report_end_of_file();
}

// Writes the base-10000 words from the most significant down. The first is unpadded and the others
// fill four places: the words 5 and 12 give "120005".
std::string lexer_decimal(const VWord* integer) {
    const long digits = vl_length(integer) - 1;
    std::string text;
    char group[8];
    for (long i = digits; i >= 1; --i) {
        std::snprintf(group, sizeof group, i == digits ? "%ld" : "%04ld", long(integer[i] % 10000));
        text += group;
    }
    return text.empty() ? "0" : text;
}

// Builds an integer from decimal digits, four to a word after the header word: 1234567 becomes the
// words 4567 and 123. An empty string or only zeros gives 0.
VObj lexer_integer(const std::string& digits) {
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return store_make(DAG_INTPOS, 0);
    const std::size_t count = digits.size() - first;
    const std::size_t words = (count + 3) / 4;
    // The header word counts towards the length limit too.
    if (words + 1 > std::size_t(VL_MAX_LENGTH)) vl_fatal("object too large");
    VObj o = store_new(long(words) + 1, DAG_INTPOS);
    // Base-10000 digits from the right, least significant first.
    std::size_t end = digits.size();
    for (std::size_t w = 1; w <= words; ++w) {
        // The top group may be shorter than four digits; it starts at the first nonzero digit
        // instead of running past it.
        const std::size_t begin = end >= first + 4 ? end - 4 : first;
        VWord value = 0;
        for (std::size_t i = begin; i < end; ++i) value = value * 10 + VWord(digits[i] - '0');
        o[w] = value;
        end = begin;
    }
    return o;
}

// Joins the parts of a decimal number into one integer and leaves the scale to the caller. For
// 3.05 the parts are 3 and 5 with 2 digits, which gives 305.
VObj lexer_fraction_mantissa(const VWord* integerPart, const VWord* fraction, long digits) {
    std::string text = lexer_decimal(integerPart);
    std::string tail = lexer_decimal(fraction);
    // The fraction lost its leading zeros when it became an integer; without this padding 3.05
    // would turn into 35.
    if (long(tail.size()) < digits) tail.insert(0, std::size_t(digits - long(tail.size())), '0');
    return lexer_integer(text + tail);
}

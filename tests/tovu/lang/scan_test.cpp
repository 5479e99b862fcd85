// The scanner: tokens, escapes, numbers, digraphs, comments, quoting and reserved words.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lang_test_util.h"
#include "tovu/scan.h"

namespace {

// Feeds short texts to the scanner and checks the tokens, values, positions and messages that come
// out. The scanner keeps its state in the global scan, so start() must run before each text: it
// installs the callbacks, rewinds source, empties messages and resets the scanner. After that
// scan_token() is called step by step, or tokens() drains the text. Characters arrive through
// next(), or straight from memory when a test sets scan.cursor, and the last test holds both ways
// against each other.
struct Text {
    std::string text;
    std::size_t at = 0;
};
// Lives at file scope because next() ignores its argument and reads from here; start() replaces it
// for each text.
Text source;
// Reports in the order they came, as one letter for the kind, the position and the text:
// "E12:exponent too large". A premature end has no text, so it is just "P4".
std::vector<std::string> messages;

// The cast to unsigned char keeps bytes from 128 up positive; as a signed char, byte 255 would
// equal the -1 that marks the end. At the end nothing advances, so further calls go on returning
// -1.
int next(void*) {
    return source.at < source.text.size() ? static_cast<unsigned char>(source.text[source.at++]) : -1;
}
// Only records the report and returns. Abandoning the parse is left to the scanner, which throws
// LangParseAbort.
void onError(void*, int position, const char* m) { messages.push_back("E" + std::to_string(position) + ":" + m); }
void onWarning(void*, int position, const char* m) { messages.push_back("W" + std::to_string(position) + ":" + m); }
void onPremature(void*, int position) { messages.push_back("P" + std::to_string(position)); }

class ScanTest : public TovuTest {
protected:
    // Leaves scan.cursor alone. A test that wants direct reading sets it after this call and puts
    // it back to nullptr when done, so that the next text comes through next() again.
    void start(const std::string& text) {
        source = Text{text, 0};
        messages.clear();
        scan.source = next;
        scan.errorPrinter = onError;
        scan.warningPrinter = onWarning;
        scan.prematureEnd = onPremature;
        scan.errorHook = nullptr;
        scan_reset(true);
    }
    // Every token up to the end, or until the scanner abandons the parse.
    std::vector<int> tokens() {
        // LT_END is not stored, so an empty result means a text without tokens. A final -1 means
        // that the parse was abandoned, with the tokens delivered before that still in front of
        // it.
        std::vector<int> out;
        try {
            for (int t = scan_token(); t != LT_END; t = scan_token()) out.push_back(t);
        } catch (const LangParseAbort&) {
            out.push_back(-1);
        }
        return out;
    }
};

TEST_F(ScanTest, LeadingZerosCountAsDigits) {
    start("007");
    ASSERT_EQ(scan_token(), LT_INTEGER);
    EXPECT_EQ(arith_to_int(scan.tokenValue), 7);
    EXPECT_EQ(scan.digitCount, 3);
}

TEST_F(ScanTest, ZeroIsTheSharedConstant) {
    // The blank makes the number end at a character and not at the end of the text.
    start("0 ");
    ASSERT_EQ(scan_token(), LT_INTEGER);
    // This compares pointers: zero must be the very node dag_zero, not merely an equal integer.
    EXPECT_EQ(scan.tokenValue, dag_zero);
}

TEST_F(ScanTest, DecimalPointIsNotPartOfTheNumber) {
    start("1.05");
    ASSERT_EQ(scan_token(), LT_INTEGER);
    EXPECT_EQ(arith_to_int(scan.tokenValue), 1);
    ASSERT_EQ(scan_token(), '.');
    ASSERT_EQ(scan_token(), LT_INTEGER);
    EXPECT_EQ(arith_to_int(scan.tokenValue), 5);
    // The value 5 alone could not tell 1.05 from 1.5. With two digits counted the fraction is
    // 5/100, which is why leading zeros have to be in the count.
    EXPECT_EQ(scan.digitCount, 2);
    EXPECT_EQ(scan_token(), LT_END);
}

TEST_F(ScanTest, LongIntegersKeepEveryDigit) {
    // Thirty digits are far beyond a 64-bit integer, which ends near 1.8e19, so the digits cannot
    // pass through one machine word.
    start("123456789012345678901234567890");
    ASSERT_EQ(scan_token(), LT_INTEGER);
    EXPECT_EQ(dag_integer_to_text(scan.tokenValue), "123456789012345678901234567890");
    EXPECT_EQ(scan.digitCount, 30);
}

TEST_F(ScanTest, IntegersOfEveryWordCountAgreeWithTheTextConversion) {
    // Lengths around the four-digit words, inner zero words and leading zeros: the same integer
    // as the arithmetic's own conversion of the text, and every digit written counted.
    const char* rows[] = {"7",      "9999",         "10000",         "00012345",
                          "100000000", "123456789",  "100000000000001", "12340000567800009",
                          "99999999999999999999", "00000000000000000000001"};
    // Split from the right, 100000000000001 is 100, 0000, 0000, 0001, so whole words of zeros must
    // keep their place. The last text has 23 digits but the value 1: its leading zeros raise
    // digitCount without adding to the integer.
    for (const char* text : rows) {
        start(text);
        ASSERT_EQ(scan_token(), LT_INTEGER) << text;
        EXPECT_TRUE(dag_equal(scan.tokenValue, dag_integer_from_text(text))) << text;
        EXPECT_EQ(scan.digitCount, int(std::strlen(text))) << text;
        EXPECT_EQ(scan_token(), LT_END) << text;
    }
}

TEST_F(ScanTest, Exponents) {
    // A number with an exponent is one token, LT_INTEXP, with the signed power in scan.exponent.
    // The last row is the largest value that a 32-bit signed exponent can hold.
    struct Row { const char* text; int exponent; } rows[] = {
        {"5e3", 3}, {"5E+12", 12}, {"5e-7", -7}, {"5e2147483647", 2147483647}};
    for (const Row& r : rows) {
        start(r.text);
        ASSERT_EQ(scan_token(), LT_INTEXP) << r.text;
        EXPECT_EQ(scan.exponent, r.exponent) << r.text;
    }
}

TEST_F(ScanTest, ExponentOfElevenNinesIsTooLarge) {
    start("1e99999999999");
    // The number is not delivered first: the scanner gives up inside the token, so -1 stands
    // alone.
    EXPECT_EQ(tokens(), std::vector<int>{-1});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "E12:exponent too large");
}

TEST_F(ScanTest, BackslashNewlineJoinsNames) {
    // The text holds a real backslash and a real newline; both vanish and the name runs on across
    // the line.
    start("abc\\\ndef");
    ASSERT_EQ(scan_token(), LT_NAME);
    EXPECT_STREQ(dag_text(scan.tokenValue), "abcdef");
    EXPECT_EQ(scan_token(), LT_END);
}

TEST_F(ScanTest, DigraphsReadAsBrackets) {
    start("(* *) (| |)");
    // The digraphs yield the same token codes as the plain brackets, so the parser needs no rules
    // of its own for them.
    EXPECT_EQ(tokens(), (std::vector<int>{'{', '}', '[', ']'}));
}

TEST_F(ScanTest, CommentOnlyLineGivesTheEnd) {
    // The semicolon and the assignment inside the comment must not come out as tokens.
    start("   # nothing here ; x := 1\n");
    EXPECT_EQ(scan_token(), LT_END);
    EXPECT_TRUE(scan.atEnd);
}

TEST_F(ScanTest, DoubledDelimitersStandForOne) {
    start("`a``b` \"c\"\"d\"");
    ASSERT_EQ(scan_token(), LT_NAME);
    EXPECT_STREQ(dag_text(scan.tokenValue), "a`b");
    ASSERT_EQ(scan_token(), LT_STRING);
    EXPECT_STREQ(dag_text(scan.tokenValue), "c\"d");
    // Names and strings can hold the same characters, so the type is what keeps "c" apart from
    // `c`.
    EXPECT_EQ(dag_type(scan.tokenValue), unsigned(DAG_STRING));
}

TEST_F(ScanTest, EscapesInsideStrings) {
    start("\"\\a\\t\\n\\\"\\`\\q\\\\\"");
    ASSERT_EQ(scan_token(), LT_STRING);
    EXPECT_STREQ(dag_text(scan.tokenValue), "\a\t\n\"`q\\");
}

TEST_F(ScanTest, SingleCharacterWordsAreNames) {
    // Each of these letters also begins a reserved word, as d begins do and w begins while, and
    // must not be taken for it.
    for (const char* w : {"a", "d", "e", "f", "i", "o", "t", "w"}) {
        start(w);
        EXPECT_EQ(scan_token(), LT_NAME) << w;
    }
}

TEST_F(ScanTest, ReservedWordTable) {
    // Some words share a token, such as done, quit and stop, or union and minus. The last rows are
    // close misses: case counts, and a longer word that merely starts with a reserved one is a
    // name.
    struct Row { const char* word; int token; } rows[] = {
        {"and", LT_AND}, {"by", LT_BY}, {"description", LT_DESCRIPTION}, {"do", LT_DO},
        {"done", LT_QUIT}, {"quit", LT_QUIT}, {"stop", LT_QUIT}, {"elif", LT_ELIF},
        {"else", LT_ELSE}, {"end", LT_END_WORD}, {"fi", LT_FI}, {"for", LT_FOR},
        {"from", LT_FROM}, {"global", LT_GLOBAL}, {"if", LT_IF}, {"in", LT_IN},
        {"intersect", LT_AT}, {"local", LT_LOCAL}, {"minus", LT_MINUS_UNION},
        {"union", LT_MINUS_UNION}, {"mod", LT_MOD}, {"not", LT_NOT}, {"od", LT_OD},
        {"option", LT_OPTION}, {"options", LT_OPTION}, {"or", LT_OR}, {"proc", LT_PROC},
        {"read", LT_READ}, {"save", LT_SAVE}, {"then", LT_THEN}, {"to", LT_TO},
        {"while", LT_WHILE}, {"While", LT_NAME}, {"ands", LT_NAME}, {"fin", LT_NAME}};
    for (const Row& r : rows) {
        start(r.word);
        EXPECT_EQ(scan_token(), r.token) << r.word;
    }
    // Looks up each entry of the table and expects its own index back, so an entry the lookup
    // cannot reach, or one listed twice, shows up here.
    for (int i = 0; i < LANG_KEYWORD_COUNT; ++i) EXPECT_EQ(lang_keyword_index(lang_keywords[i]), i);
    EXPECT_EQ(lang_keyword_index("x"), -1);
    for (const char* other : {"_do", "Do", "zz", "dox", "wh", "an", "intersects", "~do"})
        EXPECT_EQ(lang_keyword_index(other), -1) << other;
}

TEST_F(ScanTest, QuotedReservedWordsStayNamesAndBareOnesStayReserved) {
    // The short names met last are remembered with whether they are reserved: a quoted word
    // before or after the bare one must not change what either reads as, on either path.
    struct Row { const char* text; std::vector<int> tokens; } rows[] = {
        {"`do` do do `do`", {LT_NAME, LT_DO, LT_DO, LT_NAME}},
        {"while `while` while", {LT_WHILE, LT_NAME, LT_WHILE}},
        {"`union` union `union`", {LT_NAME, LT_MINUS_UNION, LT_NAME}},
        {"done `done` `stop` stop", {LT_QUIT, LT_NAME, LT_NAME, LT_QUIT}},
        {"`options` options `intersect` intersect", {LT_NAME, LT_OPTION, LT_NAME, LT_AT}},
        {"dox do `dox` do dox", {LT_NAME, LT_DO, LT_NAME, LT_DO, LT_NAME}},
    };
    for (bool direct : {false, true}) {
        for (const Row& r : rows) {
            const std::string text = r.text;
            start(text);
            // Only a pointer is handed over, without a length, so text must outlive the loop and
            // end in the null that c_str() supplies.
            if (direct) scan.cursor = reinterpret_cast<const unsigned char*>(text.c_str());
            std::vector<int> got;
            for (int t = scan_token(); t != LT_END; t = scan_token()) {
                got.push_back(t);
                if (t == LT_NAME) {
                    EXPECT_EQ(dag_type(scan.tokenValue), unsigned(DAG_NAME)) << text;
                }
                // These tokens cover more than one operator: LT_MINUS_UNION is minus or union,
                // LT_AT is @ or intersect. The token value must therefore name the word that was
                // read, as the same interned node that dag_name returns.
                if (t == LT_MINUS_UNION || t == LT_AT) {
                    EXPECT_EQ(scan.tokenValue, dag_name(scan.tokenWord)) << text;
                }
            }
            scan.cursor = nullptr;
            EXPECT_EQ(got, r.tokens) << text << (direct ? " (direct)" : "");
        }
    }
}

TEST_F(ScanTest, OperatorsAndSpecialNames) {
    // A null value means that the token value is not checked. A run of dots is one range token
    // however long, and ^ and ** give the same power token. After % a digit makes a label, while a
    // letter or nothing makes a name.
    struct Row { const char* text; int token; const char* value; } rows[] = {
        {":=", LT_ASSIGN, nullptr}, {"::", LT_DCOLON, "::"}, {"..", LT_RANGE, nullptr},
        {"....", LT_RANGE, nullptr}, {"&foo", LT_NEUTRAL, "&foo"}, {"&+-", LT_NEUTRAL, "&+-"},
        {"&*", LT_ANDSTAR, nullptr}, {"@@", LT_ATAT, "@@"}, {"@", LT_AT, "@"},
        {"<=", LT_LE, nullptr}, {"<>", LT_NE, nullptr}, {">=", LT_GE, nullptr},
        {"->", LT_ARROW, nullptr}, {"^", LT_POWER, nullptr}, {"**", LT_POWER, nullptr},
        {"%1", LT_LABEL, nullptr}, {"%", LT_NAME, "%"}, {"%%", LT_NAME, "%%"},
        {"%%%", LT_NAME, "%%%"}, {"%a_1?", LT_NAME, "%a_1?"}, {"~x$1", LT_NAME, "~x$1"},
        {"_a1", LT_NAME, "_a1"}, {"?", '?', nullptr}, {"\x01", LT_BADCHAR, nullptr}};
    for (const Row& r : rows) {
        start(r.text);
        EXPECT_EQ(scan_token(), r.token) << r.text;
        if (r.value != nullptr) {
            ASSERT_NE(scan.tokenValue, nullptr) << r.text;
            EXPECT_STREQ(dag_text(scan.tokenValue), r.value) << r.text;
        }
    }
}

TEST_F(ScanTest, LineEndInQuotesWarns) {
    // The position counts the opening quote and the newline: `, a, b and newline make 4, and the
    // extra blank in the last row makes 5. That blank right after the double quote is also what
    // adds the hint about the ditto operator.
    struct Row { const char* text; const char* warning; } rows[] = {
        {"`ab\ncd`", "W4:incomplete quoted name;  use ` to end the name"},
        {"\"ab\ncd\"", "W4:incomplete string;  use \" to end the string"},
        {"\" ab\ncd\"", "W5:incomplete string;  use \" to end the string (note that the ditto "
                        "operator is now % instead of \")"}};
    for (const Row& r : rows) {
        start(r.text);
        // A line end inside quotes is only a warning, so a token still has to come out.
        EXPECT_NE(scan_token(), LT_END);
        ASSERT_EQ(messages.size(), 1u) << r.text;
        EXPECT_EQ(messages[0], r.warning);
    }
}

TEST_F(ScanTest, EndInsideQuotesIsPrematureEnd) {
    start("\"abc");
    EXPECT_EQ(tokens(), std::vector<int>{-1});
    // The quote and three letters make position 4. The end is reported through prematureEnd alone,
    // with no error message beside it.
    EXPECT_EQ(messages, std::vector<std::string>{"P4"});
}

TEST_F(ScanTest, EscapedFormsOutsideQuotesAreErrors) {
    // This is a backslash followed by the letter n, not a newline, so nothing is joined. The name
    // before it is still delivered.
    start("a \\n");
    EXPECT_EQ(tokens(), (std::vector<int>{LT_NAME, -1}));
    EXPECT_EQ(messages, std::vector<std::string>{"E4:syntax error, `\\` unexpected"});
}

TEST_F(ScanTest, PositionCountsEscapesWithTheirBackslash) {
    start("a\\\nb;");
    EXPECT_EQ(scan_token(), LT_NAME);   // reads the ';' as lookahead
    EXPECT_EQ(scan.position, 5);
    // One less than the position, because the semicolon has been read ahead but belongs to the
    // next token.
    EXPECT_EQ(scan_consumed(), 4);
}

// A text the driver holds whole is read straight from memory (scan.cursor), a stream through
// the source callback; both must give the same tokens, the same DAGs (names and strings
// interned once, whichever way they came) and the same positions.
TEST_F(ScanTest, DirectTextAndCallbackGiveTheSameTokens) {
    struct Step {
        int token;
        Dag value;
        int digits;
        std::int32_t exponent;
        std::int32_t position;
        int consumed;
        // Names and strings are the same DAG; numbers are made anew each time, equal in value.
        bool operator==(const Step& o) const {
            // Names and strings must match by pointer, since equal text in two nodes would mean
            // that interning failed. Other values may match by content, and a null value matches
            // only another null.
            const bool interned = token == LT_NAME || token == LT_STRING;
            const bool sameValue = value == o.value || (!interned && value && o.value && dag_equal(value, o.value));
            return token == o.token && sameValue && digits == o.digits && exponent == o.exponent &&
                   position == o.position && consumed == o.consumed;
        }
    };
    // Scans one text to its end or its abort and returns every step with the messages. The
    // messages are copied into the result because start() empties the shared list when the next
    // run begins.
    auto run = [&](const std::string& text, bool direct) {
        start(text);
        if (direct) scan.cursor = reinterpret_cast<const unsigned char*>(text.c_str());
        std::vector<Step> steps;
        try {
            for (int t = scan_token();; t = scan_token()) {
                // Recorded before the test for LT_END, so the state at the end of the text is
                // compared too.
                steps.push_back({t, scan.tokenValue, scan.digitCount, scan.exponent, scan.position, scan_consumed()});
                if (t == LT_NAME || t == LT_STRING) {
                    const unsigned type = t == LT_NAME ? DAG_NAME : DAG_STRING;
                    EXPECT_EQ(dag_type(scan.tokenValue), type) << text;
                    EXPECT_EQ(scan.tokenValue, dag_intern(dag_text(scan.tokenValue), type)) << text;
                }
                if (t == LT_END) break;
            }
        } catch (const LangParseAbort&) {
            // An abort leaves no token, so only the place where scanning stopped is kept; both
            // ways must give up at the same character.
            steps.push_back({-1, nullptr, 0, 0, scan.position, scan_consumed()});
        }
        scan.cursor = nullptr;
        return std::make_pair(steps, messages);
    };
    const char* texts[] = {
        "alpha + beta_2*alpha - `alpha` + \"alpha\";",   // one text: name, quoted name, string
        "abcdefgh abcdefghi abcdefgh abcdefghj;",         // eight characters and longer
        "abc\\\ndef := a\\\nb; x",                     // backslash-newline inside names
        "\"a\\tb\" `q\\`r` \"\";",                      // escapes in strings and quoted names
        "f(x, y) -> x^2 .. 3.5e-2 # comment\n[1, {2}] (* *)",
        "if a < b then c else d fi; for i from 1 to 10 do s := s + i od:",
        "x \\n",                                         // an escape outside quotes: an error
        "`a``b` \"c\"\"d\" %x1 &foo 007 12345678901234567890;",
        // operators of two characters, and their first character before another one
        "a:=b::c:d->e-f<>g<=h<i>=j>k(*l*)m(|n|)o**p*q^r..s...t.u;",
        // exponents: signs, none, no digits, a name right after, nine and ten digits (too large)
        "1e5 2E+3 4e-0 5e 6e+ 9ex 1.5e-3 7e999999999 8e1234567890;",
        // a backslash or the end right after a token, inside a comment, after quotes
        "ab\\\ncd 12\\\n3 :\\\n= .\\\n. \"s\"\\\n; # c\\\nd\ne `q`",
        "%?a %_b %abcdefghij \"a longer string\" `a longer name` \"ab\ncd\" x",
        "x",
        "12",
        "f(",
    };
    // The streamed run is the reference for the direct one. Comparing messages as well as steps
    // covers the texts that warn or fail on purpose.
    for (const char* text : texts) {
        const auto streamed = run(text, false);
        const auto direct = run(text, true);
        EXPECT_TRUE(direct.first == streamed.first) << text;
        EXPECT_EQ(direct.second, streamed.second) << text;
    }
}

}  // namespace

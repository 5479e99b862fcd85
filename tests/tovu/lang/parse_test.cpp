// The grammar and the parse driver: the DAGs built, every message with its position, statement
// splitting, labels, the error hook and the deep copy.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lang_test_util.h"
#include "platform/os/sysprobe.h"
#include "tovu/ifvars.h"

namespace {

class ParseTest : public TovuTest {};

Dag N(const char* t) { return dag_name(t); }
Dag I(long v) { return dag_of_int(v); }
Dag seq(std::initializer_list<Dag> items) {
    Dag d = dag_new(items.size() + 1, DAG_EXPSEQ);
    std::size_t i = 1;
    for (Dag x : items) dag_set_op(d, i++, x);
    return d;
}
Dag node(unsigned type, std::initializer_list<Dag> ops) {
    Dag d = dag_new(ops.size() + 1, type);
    std::size_t i = 1;
    for (Dag x : ops) dag_set_op(d, i++, x);
    return d;
}
Dag call(const char* f, std::initializer_list<Dag> args) { return node(DAG_FUNCTION, {N(f), seq(args)}); }

// ---- the DAGs built ------------------------------------------------------------------------
TEST_F(ParseTest, BuildsTheExpectedDags) {
    struct Row { const char* text; Dag expected; } rows[] = {
        {"a+b*c;", node(DAG_SUM, {N("a"), I(1), node(DAG_PROD, {N("b"), I(1), N("c"), I(1)}), I(1)})},
        {"a-b-c;", node(DAG_SUM, {N("a"), I(1), N("b"), I(-1), N("c"), I(-1)})},
        {"-a^b;", node(DAG_SUM, {node(DAG_PROD, {N("a"), N("b")}), I(-1)})},
        {"a^(b+c);", node(DAG_POWER, {N("a"), node(DAG_SUM, {N("b"), I(1), N("c"), I(1)})})},
        {"x/y^2;", node(DAG_PROD, {N("x"), I(1), N("y"), I(-2)})},
        {"-7;", I(-7)},
        {"1.05;", node(DAG_FLOAT, {I(105), I(-2)})},
        {"0.001;", node(DAG_FLOAT, {I(1), I(-3)})},
        {".5e3;", node(DAG_FLOAT, {I(5), I(2)})},
        {"2.;", node(DAG_FLOAT, {I(2), I(0)})},
        {"-2.5;", node(DAG_FLOAT, {I(-25), I(-1)})},
        // Whole and fraction parts around four digits each and exponents around 10^4, where
        // the usual numbers are joined apart from the general joining of digit words.
        {"0.0;", node(DAG_FLOAT, {I(0), I(-1)})},
        {".0005;", node(DAG_FLOAT, {I(5), I(-4)})},
        {"9999.9999;", node(DAG_FLOAT, {I(99999999), I(-4)})},
        {"10000.5;", node(DAG_FLOAT, {I(100005), I(-1)})},
        {"1.00005;", node(DAG_FLOAT, {I(100005), I(-5)})},
        {"7.0400;", node(DAG_FLOAT, {I(70400), I(-4)})},
        {"123456789.5;", node(DAG_FLOAT, {I(1234567895), I(-1)})},
        {"12.0034e5;", node(DAG_FLOAT, {I(120034), I(1)})},
        {"3.25e9998;", node(DAG_FLOAT, {I(325), I(9996)})},
        {"3.25e-9997;", node(DAG_FLOAT, {I(325), I(-9999)})},
        {"3.25e-9998;", node(DAG_FLOAT, {I(325), I(-10000)})},
        {"3.5e10001;", node(DAG_FLOAT, {I(35), I(10000)})},
        {"a>b;", node(DAG_LESSTHAN, {N("b"), N("a")})},
        {"a>=b;", node(DAG_LESSEQ, {N("b"), N("a")})},
        {"a<>b;", node(DAG_INEQUAT, {N("a"), N("b")})},
        {"a..b=c;", node(DAG_EQUATION, {node(DAG_RANGE, {N("a"), N("b")}), N("c")})},
        {"a$b=c;", call("$", {N("a"), node(DAG_EQUATION, {N("b"), N("c")})})},
        {"not a=b;", node(DAG_NOT, {node(DAG_EQUATION, {N("a"), N("b")})})},
        {"a mod b*c;", call("mod", {N("a"), node(DAG_PROD, {N("b"), I(1), N("c"), I(1)})})},
        {"a union b;", call("union", {N("a"), N("b")})},
        {"a intersect b;", call("intersect", {N("a"), N("b")})},
        {"a@b;", call("@", {N("a"), N("b")})},
        {"a@@2;", call("@@", {N("a"), I(2)})},
        {"a&*b;", call("&*", {N("a"), N("b")})},
        {"n!!;", call("factorial", {call("factorial", {N("n")})})},
        {"a &x b^c;", node(DAG_PROD, {call("&x", {N("a"), N("b")}), N("c")})},
        {"&x a;", call("&x", {N("a")})},
        {"a.b^c;", node(DAG_PROD, {node(DAG_CATENATE, {N("a"), N("b")}), N("c")})},
        {"x::integer;", node(DAG_DCOLON, {N("x"), N("integer")})},
        {"f(x,y)[1];", node(DAG_TABLEREF, {node(DAG_FUNCTION, {N("f"), seq({N("x"), N("y")})}), seq({I(1)})})},
        {"{a,b};", node(DAG_SET, {seq({N("a"), N("b")})})},
        {"[];", node(DAG_LIST, {dag_NULL})},
        {"'a+1';", node(DAG_UNEVAL, {node(DAG_SUM, {N("a"), I(1), I(1), I(1)})})},
        {"<a,b>;", call("anglebracket", {N("a"), N("b")})},
        {"a,b;", seq({N("a"), N("b")})},
        {"x:=1,2;", node(DAG_ASSIGN, {N("x"), seq({I(1), I(2)})})},
        {"a[1],f(x):=y;", node(DAG_ASSIGN, {seq({node(DAG_TABLEREF, {N("a"), seq({I(1)})}),
                                                node(DAG_FUNCTION, {N("f"), seq({N("x")})})}),
                                           N("y")})},
        {"read \"f\";", node(DAG_READ, {dag_intern("f", DAG_STRING)})},
        {"save a,b;", node(DAG_SAVE, {seq({N("a"), N("b")})})},
        {"if a then b elif c then d else e fi;",
         node(DAG_IF, {N("a"), node(DAG_STATSEQ, {N("b")}), N("c"), node(DAG_STATSEQ, {N("d")}),
                       node(DAG_STATSEQ, {N("e")})})},
        {"for i from 2 to n do x; od;",
         node(DAG_FOR, {N("i"), I(2), I(1), N("n"), N("true"), node(DAG_STATSEQ, {N("x")})})},
        {"do od;", node(DAG_FOR, {dag_NULL, I(1), I(1), dag_NULL, N("true"), node(DAG_STATSEQ, {})})},
        {"for x in L while c do y od;",
         node(DAG_FOR, {N("x"), N("L"), N("c"), node(DAG_STATSEQ, {N("y")})})},
        {"x -> x+1;",
         node(DAG_PROC, {seq({N("x")}), dag_NULL, seq({N("operator"), N("arrow")}), dag_NULL,
                         node(DAG_STATSEQ, {node(DAG_SUM, {N("x"), I(1), I(1), I(1)})}),
                         dag_NULL, dag_NULL, dag_NULL})},
        {"proc(x::integer, y) local z; global g; option remember; description \"d\"; z end;",
         node(DAG_PROC, {seq({node(DAG_DCOLON, {N("x"), N("integer")}), N("y")}), seq({N("z")}),
                         seq({N("remember")}), dag_NULL, node(DAG_STATSEQ, {N("z")}),
                         seq({dag_intern("d", DAG_STRING)}), seq({N("g")}), dag_NULL})},
        {"quit", node(DAG_STOP, {})},
        {";", node(DAG_CONTROL, {I(1)})},
        {"  # only a comment", node(DAG_CONTROL, {I(1)})},
    };
    for (const Row& r : rows) {
        ParseOutcome o = parseFull(r.text);
        ASSERT_NE(o.statement, nullptr) << r.text << ": " << o.error;
        EXPECT_TRUE(dag_equal(o.statement, r.expected))
            << r.text << " built " << print_to_text(o.statement);
    }
}

// Forms that the operator levels make syntax errors, with the token that is refused.
TEST_F(ParseTest, LevelsThatDoNotRepeat) {
    struct Row { const char* text; const char* message; } rows[] = {
        {"a^b^c;", "`^` unexpected"},
        {"a=b=c;", "`=` unexpected"},
        {"a..b..c;", "`..` unexpected"},
        {"a mod b mod c;", "reserved word `mod` unexpected"},
        {"a^-b;", "`-` unexpected"},
        {"--a;", "`-` unexpected"},
        {"a=b$c;", "`$` unexpected"},
        {"a or b->c;", "`->` unexpected"},
        {"a::b::c;", "`::` unexpected"},
        {"&x &y;", "unexpected neutral operator"},
    };
    for (const Row& r : rows) {
        ParseOutcome o = parseFull(r.text);
        EXPECT_EQ(o.statement, nullptr) << r.text;
        EXPECT_EQ(o.error, r.message) << r.text;
    }
}

// Operators that share a grammar level by precedence bind exactly as separate levels would:
// prefix and postfix operators of a level take no looser operator's operand, and a place that
// takes only a tighter level refuses them; a name is an operand alone or the head of calls,
// indexes and concatenations.  Each row: the text and its printed statement, or
// the message and its position.
TEST_F(ParseTest, OperatorsBindAsTheirLevelsSay) {
    struct Row {
        const char* text;
        const char* printed;   // null: the parse fails
        const char* message;
        int position;
    } rows[] = {
        {"not a and b or c;", "not a and b or c", nullptr, 0},
        {"a or not b and c;", "a or not b and c", nullptr, 0},
        {"not a $ b;", "not `$`(a,b)", nullptr, 0},
        {"a $ b < c;", "`$`(a,b < c)", nullptr, 0},
        {"not a .. b;", "not a .. b", nullptr, 0},
        {"a = not b;", nullptr, "reserved word `not` unexpected", 7},
        {"a $ b $ c;", nullptr, "`$` unexpected", 6},
        {"not a -> b;", nullptr, "`->` unexpected", 7},
        {"a &x b!;", "`&x`(a,b)!", nullptr, 0},
        {"a! &x b;", nullptr, "unexpected neutral operator", 5},
        {"a :: b!;", "(a::b)!", nullptr, 0},
        {"a! :: b;", nullptr, "`::` unexpected", 4},
        {"a &x b :: c;", "`&x`(a,b::c)", nullptr, 0},
        {"a :: b &x c;", "`&x`(a::b,c)", nullptr, 0},
        {"&x a :: b;", "`&x`(a)::b", nullptr, 0},
        {"a^b!;", "a^b!", nullptr, 0},
        {"a!^b!;", "a!^b!", nullptr, 0},
        {"a^b!^c;", nullptr, "`^` unexpected", 4},
        {"a &x b ^ c &y d;", "`&x`(a,b)^`&y`(c,d)", nullptr, 0},
        {"a*b^c*d/e^f;", "a*b^c*d/(e^f)", nullptr, 0},
        {"a @ b @@ c;", "`@`(a,`@@`(b,c))", nullptr, 0},
        {"a^b@@c;", nullptr, "`@@` unexpected", 4},
        {"a*-b;", nullptr, "`-` unexpected", 3},
        {"a mod b*c;", "`mod`(a,b*c)", nullptr, 0},
        {"a+b mod c;", "`mod`(a+b,c)", nullptr, 0},
        {"-7 mod 5;", "`mod`(-7,5)", nullptr, 0},
        {"-a mod b;", "`mod`(-a,b)", nullptr, 0},
        {"a mod b+c;", nullptr, "`+` unexpected", 7},
        {"a mod b .. c = d;", "`mod`(a,b) .. c = d", nullptr, 0},
        {"a .. b mod c;", "a .. `mod`(b,c)", nullptr, 0},
        {"<a .. b, c = d>;", nullptr, "`=` unexpected", 11},
        {"<a .. b, c mod d>;", "anglebracket(a .. b,`mod`(c,d))", nullptr, 0},
        {"f(x)(y)[1].a;", "f(x)(y)[1].a", nullptr, 0},
        {"f()[];", "f()[]", nullptr, 0},
        {"&x f(y) :: g[2];", "`&x`(f(y))::g[2]", nullptr, 0},
        {"a.(b,c)(d);", "a.(b, c)(d)", nullptr, 0},
    };
    for (const Row& r : rows) {
        ParseOutcome o = parseFull(r.text);
        if (r.printed) {
            EXPECT_EQ(o.error, "") << r.text;
            EXPECT_EQ(roundTrip(r.text), r.printed) << r.text;
        } else {
            EXPECT_EQ(o.statement, nullptr) << r.text;
            EXPECT_EQ(o.error, r.message) << r.text;
            EXPECT_EQ(o.errorPosition, r.position) << r.text;
        }
    }
}

TEST_F(ParseTest, LongChainsStayFlat) {
    std::string text = "a";
    for (int i = 0; i < 3000; ++i) text += i % 2 ? "+a" : "-b";
    ParseOutcome o = parseFull(text + ";");
    ASSERT_NE(o.statement, nullptr) << o.error;
    EXPECT_EQ(dag_type(o.statement), unsigned(DAG_SUM));
    EXPECT_EQ(dag_length(o.statement), 1u + 2 * 3001);
}

// ---- messages and positions ------------------------------------------------------------------
TEST_F(ParseTest, EveryMessageWithItsPosition) {
    struct Row { const char* text; const char* message; int position; } rows[] = {
        {"a & b;", "invalid neutral operator", 3},
        {"a := b := c;", "`:=` unexpected", 8},
        {"1 := 2;", "`:=` unexpected", 3},
        {"a..b..c;", "`..` unexpected", 6},
        {"a b;", "missing operator or `;`", 3},
        {"a 1;", "unexpected number", 3},
        {"a 1e5;", "unexpected real number", 5},
        {"&x &y b;", "unexpected neutral operator", 5},
        {"a option;", "reserved word `option` or `options` unexpected", 8},
        {"a options;", "reserved word `option` or `options` unexpected", 9},
        {"@@a;", "`@@` unexpected", 1},
        {"@a;", "`@` or reserved word `intersect` unexpected", 1},
        {"a quit;", "reserved words `quit`, `done`, or `stop` unexpected", 6},
        {"a <= b <= c;", "unexpected relational operator", 8},
        {"a \"s\";", "unexpected string", 5},
        {"union a;", "reserved words `union` or `minus` unexpected", 5},
        {"a %1;", "unexpected label", 3},
        {"&* a;", "`&*` unexpected", 2},
        {"a+b -> c;", "`->` unexpected", 5},
        {"a^b^c;", "`^` unexpected", 3},
        {"a 'b';", "unexpected single forward quote", 2},
        {"f(a:b);", "`:` unexpected", 4},
        {",a;", "`,` unexpected", 0},
        {"/a;", "`/` unexpected", 0},
        {"$a;", "`$` unexpected", 0},
        {"1.5.2;", "`.` unexpected", 4},
        {"a = b = c;", "`=` unexpected", 6},
        {"!a;", "`!` unexpected", 0},
        {"a > b > c;", "`>` unexpected", 7},
        {"a < b < c;", "`<` unexpected", 7},
        {"a {b};", "`{` unexpected", 2},
        {"1[2];", "`[` unexpected", 1},
        {"1(2);", "`(` unexpected", 2},
        {"a+-b;", "`-` unexpected", 3},
        {"a*+b;", "`+` unexpected", 2},
        {"*a;", "`*` unexpected", 1},
        {"a};", "`}` unexpected", 1},
        {"a];", "`]` unexpected", 1},
        {"a);", "`)` unexpected", 1},
        {"f(;", "`;` unexpected", 2},
        {"|a;", "`|` unexpected", 1},
        {"::a;", "`::` unexpected", 1},
        {"a then;", "reserved word `then` unexpected", 6},
        {"a \a;", "control character `\\a` unexpected", 2},
        {"a \\b;", "control character `\\b` unexpected", 3},
        {"a \x1b;", "control character `\\e` unexpected", 2},
        {"a \x01;", "control character unexpected", 2},
        {"a ?;", "character `?` unexpected", 2},
        {"a \xe9;", "symbol unexpected", 2},
        {"a\\n;", "syntax error, `\\` unexpected", 2},
        {"1e99999999999;", "exponent too large", 11},
        {"%5;", "undefined label", 2},
        {"for i from 1 from 2 do od;", "repeated from part", 22},
        {"for i by 1 by 2 do od;", "repeated by part", 18},
        {"for i to 1 to 2 do od;", "repeated to part", 18},
        {"while a while b do od;", "repeated while part", 18},
        {"proc() local a; local b; end;", "repeated local part", 23},
        {"proc() global a; global b; end;", "repeated global part", 25},
        {"proc() option a; options b; end;", "repeated options part", 26},
        {"proc() description a; description b; end;", "repeated description part", 35},
        {"proc(x:integer) x end;", "`:` is obsolete, use `::` instead", 7},
        {"x := 2*Pi*(1+1)*2147483647*2e2147483647;", "integer too large for K_INT", 39},
    };
    for (const Row& r : rows) {
        ParseOutcome o = parseFull(r.text);
        EXPECT_EQ(o.statement, nullptr) << r.text;
        EXPECT_EQ(o.error, r.message) << r.text;
        EXPECT_EQ(o.errorPosition, r.position) << r.text;
        EXPECT_FALSE(o.premature) << r.text;
    }
}

TEST_F(ParseTest, FloatTooLargeForItsExponent) {
    // 3700 mantissa digits with an exponent near the K_INT limit overflow the digit position.
    ParseOutcome o = parseFull(std::string(3700, '7') + "e-2147479999;");
    EXPECT_EQ(o.statement, nullptr);
    EXPECT_EQ(o.error, "integer too large in context");
    EXPECT_EQ(o.errorPosition, 3712);
}

TEST_F(ParseTest, DeepNestingIsAStackOverflowNotACrash) {
    std::string open(2000, '('), close(2000, ')');
    ParseOutcome o = parseFull(open + "a" + close + ";");
    EXPECT_EQ(o.statement, nullptr);
    EXPECT_EQ(o.error, "yacc stack overflow");
    std::string chain = "a";
    for (int i = 0; i < 3000; ++i) chain += " and a";
    o = parseFull(chain + ";");
    EXPECT_EQ(o.statement, nullptr);
    EXPECT_EQ(o.error, "yacc stack overflow");
}

TEST_F(ParseTest, EndOfInputThroughTheDefaultPrematureHandler) {
    Reports reports;
    EXPECT_EQ(parseWithReports("a+", &reports, true), nullptr);
    EXPECT_EQ(reports.lines, std::vector<std::string>{"E2:unexpected end of input"});
    reports.lines.clear();
    EXPECT_EQ(parseWithReports("a+", &reports, false), nullptr);
    EXPECT_EQ(reports.lines, std::vector<std::string>{"P2"});
}

TEST_F(ParseTest, WarningsDoNotStopTheParse) {
    Reports reports;
    Dag d = parseWithReports("\"a\nb\";", &reports);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(dag_text(d), "a\nb");
    EXPECT_EQ(reports.lines, std::vector<std::string>{"W3:incomplete string;  use \" to end the string"});
}

// ---- splitting a text into statements ----------------------------------------------------------
TEST_F(ParseTest, SecondStatementEndsPrematurely) {
    const std::string text = "x:=1; y:=";
    ParseOutcome first = parseFull(text);
    ASSERT_NE(first.statement, nullptr);
    EXPECT_EQ(first.consumed, 5);
    EXPECT_EQ(first.terminator, 1);
    EXPECT_TRUE(dag_equal(first.statement, node(DAG_ASSIGN, {N("x"), I(1)})));
    ParseOutcome second = parseFull(text.substr(std::size_t(first.consumed)));
    EXPECT_EQ(second.statement, nullptr);
    EXPECT_TRUE(second.premature);
    EXPECT_EQ(second.error, "premature end of input");
    EXPECT_EQ(second.errorPosition, 4);   // " y:=" is four characters
    EXPECT_EQ(first.consumed + second.errorPosition, int(text.size()));
}

TEST_F(ParseTest, ConsumedCountsAndTerminators) {
    struct Row { const char* text; int consumed; int terminator; } rows[] = {
        {"a; b;", 2, 1}, {"a: b;", 2, 0}, {"f(x):=3:", 8, 0}, {"quit", 4, 1},
        {"stop;", 5, 1}, {"done:", 5, 0}, {"a\\\n;b", 4, 1}, {"", 0, 1}};
    for (const Row& r : rows) {
        ParseOutcome o = parseFull(r.text);
        ASSERT_NE(o.statement, nullptr) << r.text << ": " << o.error;
        EXPECT_EQ(o.consumed, r.consumed) << r.text;
        EXPECT_EQ(o.terminator, r.terminator) << r.text;
        EXPECT_EQ(interface_default_block()->terminator, r.terminator) << r.text;
    }
}

// parse_text_full reads its text directly and takes runs of plain characters in bulk; a parse
// through a character callback takes them one at a time.  Both must see the same statement, the
// same count of characters and the same first message at the same position, also where escapes,
// continuations, comments, quotes and the end of input cut into a run.
std::string printedOrNull(Dag d) {
    if (d == nullptr) return "<null>";
    std::string error;
    std::string printed = print_to_text(d, 0, 0, &error);
    return error.empty() ? printed : "<print error: " + error + ">";
}

TEST_F(ParseTest, DirectTextAndCharacterSourceAgree) {
    const char* texts[] = {
        "alpha_beta2 := gamma + 12345678901234567890;",
        "ab\\\ncd + 1;",
        "ab\\qcd;",
        "12\\\n34 * x;",
        "0007 + 00000000000000000042;",
        "x   \t\n  + y # comment \\\n still comment\n ;",
        "a # an escaped \\n newline does not end it\n;",
        "\"doubled \"\" and escaped \\\" quotes, a \\t tab\";",
        "\"two\nlines\";",
        "`quoted name with \\` inside` + `a``b`;",
        "\"unterminated",
        "`unterminated name",
        "f(x, 3.14159e-3, .5, 7.) : g;",
        "if a < b then c elif a = b then d else e fi;",
        "x y;",
        "1.2.3;",
        "proc(a::integer) local t; t := a end;",
        "   \t  ;",
        "# only a comment",
        "a;b;",
        "abc\\",
        "%x1 + &foo y &+- z;",
        "x\xC3\xA9;",
        "for i from 1 to 10 do s := s + i od:",
    };
    for (const char* text : texts) {
        Reports reports;
        Dag viaSource = parseWithReports(text, &reports);
        std::string fromSource = printedOrNull(viaSource);
        int consumedFromSource = scan_consumed();

        ParseOutcome direct = parseFull(text);
        EXPECT_EQ(printedOrNull(direct.statement), fromSource) << text;
        EXPECT_EQ(direct.consumed, consumedFromSource) << text;
        bool premature = false;
        for (const std::string& line : reports.lines) premature = premature || line[0] == 'P';
        EXPECT_EQ(direct.premature, premature) << text;
        if (viaSource != nullptr || reports.lines.empty()) continue;
        // The driver keeps the last message printed, or the premature end when none was.
        std::string expected;
        int position = -1;
        for (const std::string& line : reports.lines) {
            std::size_t colon = line.find(':');
            int at = std::stoi(line.substr(1, colon == std::string::npos ? std::string::npos : colon - 1));
            if (line[0] == 'P') {
                if (position == -1) {
                    expected = "premature end of input";
                    position = at;
                }
            } else {
                expected = line.substr(colon + 1);
                position = at > 0 ? at - 1 : 0;
            }
        }
        EXPECT_EQ(direct.error, expected) << text;
        EXPECT_EQ(direct.errorPosition, position) << text;
    }
}

TEST_F(ParseTest, UnterminatedStatementIsPremature) {
    ParseOutcome o = parseFull("x + 1");
    EXPECT_EQ(o.statement, nullptr);
    EXPECT_TRUE(o.premature);
    EXPECT_EQ(o.error, "premature end of input");
    EXPECT_EQ(o.errorPosition, 5);
}

// ---- labels ----------------------------------------------------------------------------------------
TEST_F(ParseTest, LabelsComeFromTheHistory) {
    Dag history = seq({N("first"), node(DAG_SUM, {N("a"), I(1), I(2), I(1)})});
    ParseOutcome o = parseFull("%2*x;", history);
    ASSERT_NE(o.statement, nullptr) << o.error;
    EXPECT_TRUE(dag_equal(o.statement,
                          node(DAG_PROD, {node(DAG_SUM, {N("a"), I(1), I(2), I(1)}), I(1), N("x"), I(1)})));
    EXPECT_NE(dag_op(o.statement, 1), dag_op(history, 2));   // a fresh copy
    o = parseFull("%3;", history);
    EXPECT_EQ(o.error, "undefined label");
    o = parseFull("%3;", history, true);
    ASSERT_NE(o.statement, nullptr);
    EXPECT_TRUE(dag_is_null(o.statement));
}

// ---- the error hook ----------------------------------------------------------------------------------
int acceptObsoleteColon(int, const char* message) {
    return std::strcmp(message, "`:` is obsolete, use `::` instead") == 0;
}

TEST_F(ParseTest, HookLetsTheObsoleteColonGoOn) {
    lang_set_error_hook(acceptObsoleteColon);
    ParseOutcome o = parseFull("proc(x:integer) x end;");
    ParseOutcome bad = parseFull("a b;");
    lang_set_error_hook(nullptr);
    ASSERT_NE(o.statement, nullptr) << o.error;
    EXPECT_TRUE(dag_equal(dag_op(o.statement, 1), seq({node(DAG_DCOLON, {N("x"), N("integer")})})));
    EXPECT_EQ(bad.statement, nullptr);
    EXPECT_EQ(bad.error, "missing operator or `;`");
}

TEST_F(ParseTest, HandlerDepthIsRestored) {
    int depth = error_handler_depth();
    parseFull("a b;");
    parseFull("1e99999999999;");
    parseFull("a+b;");
    EXPECT_EQ(error_handler_depth(), depth);
}

// ---- the break key ------------------------------------------------------------------------------------
// A parse that the break key may stop asks it only after thousands of tokens: a short statement
// never asks (a press meant for something else is not taken), a long one stops at the first
// press, reports no error, and leaves the scanner ready for the next parse.  Without the flag a
// long statement never asks.
namespace {
int breakAsked = 0;
int breakPressedAt = 0;
int breakKeyHook() { return ++breakAsked == breakPressedAt ? 1 : 0; }
}  // namespace

TEST_F(ParseTest, TheBreakKeyStopsOnlyALongParseThatAllowsIt) {
    std::string longText;
    for (int i = 0; i < 50000; ++i) longText += "x+";
    longText += "1;";
    struct Row {
        const char* name;
        const std::string text;
        unsigned flags;
        int pressedAt;
        bool stopped;
        int asked;   // -1: some, without a press
    };
    const Row rows[] = {
        {"short statement", "a + b * c;", LANG_BREAK_KEY_STOPS, 1, false, 0},
        {"long, pressed at the second ask", longText, LANG_BREAK_KEY_STOPS, 2, true, 2},
        {"long, never pressed", longText, LANG_BREAK_KEY_STOPS, 0, false, -1},
        {"long, without the flag", longText, 0, 1, false, 0},
    };
    for (const Row& r : rows) {
        breakAsked = 0;
        breakPressedAt = r.pressedAt;
        sys_set_break_key_hook(breakKeyHook);
        const char* error = nullptr;
        int consumed = 0;
        Dag d = parse_text_full(r.text.c_str(), &error, nullptr, &consumed, nullptr, nullptr, nullptr,
                                nullptr, false, r.flags);
        sys_set_break_key_hook(nullptr);
        EXPECT_EQ(d == nullptr, r.stopped) << r.name;
        EXPECT_EQ(lang_parse_interrupted(), r.stopped) << r.name;
        if (r.stopped) EXPECT_STREQ(error, "") << r.name;
        else EXPECT_EQ(consumed, int(r.text.size())) << r.name;
        if (r.asked >= 0) EXPECT_EQ(breakAsked, r.asked) << r.name;
        else EXPECT_GT(breakAsked, 0) << r.name;
        // The next parse starts clean.
        Dag next = parse_text_full("y - 2;", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false,
                                   LANG_BREAK_KEY_STOPS);
        EXPECT_EQ(printedOrNull(next), "y-2") << r.name;
        EXPECT_FALSE(lang_parse_interrupted()) << r.name;
    }
}

// ---- deep copy ----------------------------------------------------------------------------------------
TEST_F(ParseTest, CopyIntoAnAreaSurvivesTheReset) {
    OwnedArea area(0, "Parsed_DAGs");
    const char* error = nullptr;
    int consumed = 0;
    Dag d = parse_text_full("f(x, x, \"s\") := [1.5, -x];", &error, nullptr, &consumed, nullptr,
                            nullptr, nullptr, area.get(), false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(consumed, 26);
    // The default area was reset: only the copy remains, and it still prints the same.
    EXPECT_EQ(print_to_text(d), "f(x,x,\"s\") := [1.5, -x]");
    Dag args = dag_op(dag_op(d, 1), 2);
    EXPECT_EQ(dag_op(args, 1), dag_op(args, 2));   // shared parts stay shared
}

// A parse made while another area is current (an event handled during an in-process
// computation's poll) copies into the given area and leaves the current area, and what it
// holds, alone: it used to end the process with the storage's assertion.
TEST_F(ParseTest, CopyWhileAnotherAreaIsCurrentLeavesThatArea) {
    OwnedArea outer(0, "Replies");
    OwnedArea area(0, "Parsed_DAGs");
    storage_push_area(outer.get());
    Dag held = parse_text_full("[a, b + 1];", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_NE(held, nullptr);
    Dag d = parse_text_full("g(y) := y^2;", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, area.get(), false);
    EXPECT_EQ(storage_stack_top(), 1);
    storage_pop_area();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(print_to_text(d), "g(y) := y^2");
    EXPECT_EQ(print_to_text(held), "[a, b+1]");
}

TEST_F(ParseTest, ControlStatementCopiesAsNull) {
    OwnedArea area(0, "Parsed_DAGs");
    Dag d = parse_text_full(";", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, area.get(), false);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(dag_is_null(d));
}

TEST_F(ParseTest, DeepCopyRefusesWhatCannotBeCopied) {
    for (unsigned type : {unsigned(DAG_CONTROL), unsigned(DAG_FOREIGN), unsigned(DAG_GARBAGE),
                          unsigned(DAG_PROMPT), unsigned(DAG_DEBUG)}) {
        Dag bad = node(type, {I(1)});
        EXPECT_EQ(dag_copy_deep(node(DAG_LIST, {seq({N("a"), bad})}), nullptr, nullptr), nullptr) << type;
    }
    Dag stop = dag_new0(DAG_STOP);
    Dag copy = dag_copy_deep(stop, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dag_type(copy), unsigned(DAG_STOP));
    // Names are interned again when no allocator is given.
    EXPECT_EQ(dag_copy_deep(N("abc"), nullptr, nullptr), N("abc"));
}

// A long statement is copied in work that grows with its parts: each shared part looked up and
// recorded in a probe or two on average, whatever the length (a table of fixed size made the
// copy of a 4 MB statement quadratic).
TEST_F(ParseTest, DeepCopyOfALongStatementLooksEachPartUpInFewProbes) {
    for (int terms : {100, 10000, 200000}) {
        std::string text;
        for (int i = 0; i < terms; ++i) text += "x" + std::to_string(i) + "*y+";
        text += "y;";
        Dag d = parse_text(text.c_str());
        ASSERT_NE(d, nullptr) << terms;
        OwnedArea area(0, "Parsed_DAGs");
        DagCopyCounts counts;
        Dag copy = dag_copy_deep(d, [](StorageArea* a, std::size_t words) { return dag_alloc(a, words); },
                                 area.get(), &counts);
        ASSERT_NE(copy, nullptr) << terms;
        ASSERT_EQ(dag_type(copy), unsigned(DAG_SUM)) << terms;
        EXPECT_EQ(dag_length(copy), dag_length(d)) << terms;
        // The sum, its products and their names x<i> at least; a few lookups a part at most
        // (only shared parts are looked up), each in three probes or fewer on average.
        EXPECT_GE(counts.parts, std::size_t(2 * terms)) << terms;
        EXPECT_LE(counts.lookups, 5 * counts.parts) << terms;
        EXPECT_LE(counts.probes, 3 * counts.lookups) << terms;
        // Shared parts stay shared: the products' second factor as in the statement.
        EXPECT_EQ(dag_op(dag_op(copy, 1), 3) == dag_op(dag_op(copy, 3), 3),
                  dag_op(dag_op(d, 1), 3) == dag_op(dag_op(d, 3), 3)) << terms;
    }
}

// Where a copy differs from its source: the same types, lengths, immediate words and texts,
// and the same sharing: every pair (part, copy) the walk meets is kept, and once sorted no part
// may have two copies and no copy two parts.  "" when they agree.  Names are compared by text
// (a copy into an area copies them).  Parts met again are walked again: the statements below
// share only small parts.
std::string copyDiffers(const DagWord* source, const DagWord* copy) {
    using Pair = std::pair<const DagWord*, const DagWord*>;
    std::vector<Pair> met;
    std::vector<Pair> pending{{source, copy}};
    while (!pending.empty()) {
        auto [s, c] = pending.back();
        pending.pop_back();
        if (s == nullptr || c == nullptr) {
            if (s != c) return "a null operand on one side only";
            continue;
        }
        met.push_back({s, c});
        if (s[0] != c[0]) return "a header differs";
        std::size_t n = dag_length(s);
        switch (dag_type(s)) {
        case DAG_NAME: case DAG_STRING:
            if (std::strcmp(dag_text(s), dag_text(c)) != 0) return "a name's text differs";
            pending.push_back({dag_op(s, 2), dag_op(c, 2)});
            break;
        case DAG_INTNEG: case DAG_INTPOS: case DAG_LOCAL: case DAG_PARAM: case DAG_LEXICAL:
        case DAG_STOP:
            if (std::memcmp(s, c, n * sizeof(DagWord)) != 0) return "an immediate part differs";
            break;
        case DAG_SERIES: case DAG_HFARRAY:
            return "a part these statements do not hold";
        default:
            for (std::size_t i = 1; i < n; ++i) pending.push_back({dag_op(s, i), dag_op(c, i)});
            break;
        }
    }
    std::sort(met.begin(), met.end());
    for (std::size_t i = 1; i < met.size(); ++i)
        if (met[i].first == met[i - 1].first && met[i].second != met[i - 1].second)
            return "a shared part copied twice";
    met.erase(std::unique(met.begin(), met.end()), met.end());
    std::sort(met.begin(), met.end(), [](const Pair& x, const Pair& y) { return x.second < y.second; });
    for (std::size_t i = 1; i < met.size(); ++i)
        if (met[i].second == met[i - 1].second) return "two parts copied to one";
    return "";
}

// Long statements of several hundred thousand terms, with few shared parts and with many, are
// copied into an area as the DAG parsed: the same parts, shared where the statement shares
// them and nowhere else, printing the same; parse_text_full gives that copy too.
TEST_F(ParseTest, DeepCopyOfALongStatementIsTheStatementParsed) {
    auto build = [](int terms, auto term, const char* open, const char* separator, const char* close) {
        std::string text = open;
        for (int i = 0; i < terms; ++i) text += (i ? separator : "") + term(i);
        return text + close + ";";
    };
    auto s = [](int i) { return std::to_string(i); };
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"products of distinct names", build(200000, [&](int i) { return "x" + s(i) + "*y"; }, "", "+", "")},
        {"names and powers used again",
         build(200000, [&](int i) { return "a" + s(i % 997) + "^" + s(i % 5 + 2) + "*b" + s(i % 13) + "*c" + s(i); }, "", "+", "")},
        {"a list of calls sharing their arguments",
         build(100000, [&](int i) { return "f(x" + s(i % 101) + ", g(x" + s(i % 101) + "), \"t" + s(i % 3) + "\")"; }, "[", ", ", "]")},
        {"a list of numbers", build(100000, [&](int i) { return s(i % 7000 - 3500); }, "[", ",", "]")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dag source = parse_text(row.text.c_str());
        ASSERT_NE(source, nullptr);
        const std::string printed = print_to_text(source);
        OwnedArea area(0, "Parsed_DAGs");
        DagCopyCounts counts;
        Dag copy = dag_copy_deep(source, [](StorageArea* a, std::size_t words) { return dag_alloc(a, words); },
                                 area.get(), &counts);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copyDiffers(source, copy), "");
        EXPECT_EQ(print_to_text(copy), printed);

        storage_reset();
        if (&row != &rows[0]) continue;
        // The driver's own copy, after which only the copy is left.
        OwnedArea parsed(0, "Parsed_DAGs");
        Dag statement = parse_text_full(row.text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, parsed.get(), false);
        ASSERT_NE(statement, nullptr);
        EXPECT_EQ(print_to_text(statement), printed);
    }
}

TEST_F(ParseTest, DeepCopyStopsAtExcessiveDepth) {
    Dag d = N("x");
    for (int i = 0; i < DAG_COPY_MAX_DEPTH + 5; ++i) d = node(DAG_NOT, {d});
    EXPECT_EQ(dag_copy_deep(d, nullptr, nullptr), nullptr);
}

}  // namespace

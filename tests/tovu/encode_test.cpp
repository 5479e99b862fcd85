// The DAG text encoding (golden texts, round trips, malformed input) and the byte packer.

#include "tovu/encode.h"
#include "tovu/sinks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "tovu_env.h"

namespace {

using EncodeTest = TovuTest;

Dag name(const char* text) { return dag_name(text); }
Dag str(const char* text) { return dag_intern(text, DAG_STRING); }
Dag seq(std::initializer_list<Dag> items) {
    Dag d = dag_new(items.size() + 1, DAG_EXPSEQ);
    std::size_t i = 1;
    for (Dag item : items) dag_set_op(d, i++, item);
    return d;
}
Dag typed(unsigned type, std::initializer_list<Dag> ops) {
    Dag d = dag_new(ops.size() + 1, type);
    std::size_t i = 1;
    for (Dag op : ops) dag_set_op(d, i++, op);
    return d;
}
Dag immediate(unsigned type, long v) {
    Dag d = dag_new(2, type);
    d[1] = static_cast<DagWord>(v);
    return d;
}

std::string readError(std::string_view text) {
    std::string error;
    Dag d = dag_from_text(text, &error);
    return d ? "<no error>" : error;
}

// ---- golden texts ------------------------------------------------------------------------------

struct Golden {
    const char* name;
    std::function<Dag()> build;
    std::string text;
};

std::vector<Golden> goldenCases() {
    return {
        {"zero", [] { return dag_zero; }, "\"\"!"},
        {"1234 pairs 34 and 12", [] { return dag_of_int(1234); }, "\"%M7"},
        {"98 is two single digits", [] { return dag_of_int(98); }, "\"#)*"},
        {"negative", [] { return dag_of_int(-5); }, "!\"&"},
        {"ten digits", [] { return dag_of_int(1000000000); }, "\"+++++5"},
        {"short integer groups", [] { return immediate(DAG_LOCAL, 56); }, "8en"},
        {"negative local", [] { return immediate(DAG_LOCAL, -3); }, "8~\""},
        {"param sequence", [] { return immediate(DAG_PARAM, -1); }, "9\""},
        {"lexical negative", [] { return immediate(DAG_LEXICAL, -1); }, "T$"},
        {"lexical positive", [] { return immediate(DAG_LEXICAL, 3); }, "T'"},
        {"name at top", [] { return name("x"); }, "I\"xG6\""},
        {"name in expression", [] { return typed(DAG_POWER, {name("x"), dag_of_int(2)}); }, ")%\"xG\"\"#"},
        {"shared node is a back reference",
         [] {
             Dag p = typed(DAG_POWER, {name("x"), dag_of_int(2)});
             return dag_new1(DAG_LIST, seq({p, p}));
         },
         "7$)%\"xG\"\"#F#"},
        {"name met twice", [] { return typed(DAG_SUM, {name("x"), dag_one, name("x"), dag_one}); },
         ",&%\"xG\"\"\"F#F$"},   // dag_one is one node too
        {"string escapes", [] { return str("a b~|"); }, "Q&a~b|ir|gr6\""},
        {"byte 200", [] { return str("\xC8"); }, "Q\"|cw6\""},
        {"braces escaped", [] { return str("{}"); }, "Q#|fr|hr6\""},
        {"empty string", [] { return str(""); }, "Q!6\""},
        {"NULL", [] { return dag_NULL; }, "6\""},
        {"null pointer", [] { return nullptr; }, "G"},
        {"function with attributes",
         [] { return typed(DAG_FUNCTION, {name("f"), seq({dag_one}), seq({name("a")})}); },
         "K%\"fG6#\"\"\"6#%\"aG"},
        {"float", [] { return typed(DAG_FLOAT, {dag_of_int(15), dag_of_int(-1)}); }, "$\"#:!\"\""},
        {"hfarray",
         [] {
             Dag a = dag_new(5, DAG_HFARRAY);
             a[3] = 1;
             a[4] = 2;
             hfarray_alloc(a, 2);
             hfarray_data(a)[0] = 1.0;
             hfarray_data(a)[1] = -2.5;
             return a;
         },
         "W&#\"#3FF0000000000000C004000000000000"},
        {"stop and prompt", [] { return typed(DAG_STATSEQ, {dag_new0(DAG_STOP), dag_new0(DAG_PROMPT)}); },
         "C$DO"},
        {"series",
         [] {
             Dag s = dag_new(6, DAG_SERIES);
             dag_set_op(s, 1, name("x"));
             dag_set_op(s, 2, dag_one);
             s[3] = 0;
             dag_set_op(s, 4, dag_of_int(3));
             s[5] = 2;
             return s;
         },
         "+'%\"xG\"\"\"\"\"!\"\"$\"\"#"},
        {"set with attributes", [] { return dag_new2(DAG_SET, seq({dag_one}), name("a")); }, "M#\"\"\"%\"aG"},
        {"table by name keys",
         [] {
             Dag t = hash_new(4);
             hash_insert(reinterpret_cast<DagKey>(name("k")), reinterpret_cast<DagWord>(dag_one), t);
             return typed(DAG_TABLE, {nullptr, name("false"), t});
         },
         "=G%&falseGE&\"%\"kG\"\"\""},
    };
}

TEST_F(EncodeTest, GoldenTexts) {
    for (const Golden& g : goldenCases()) {
        Dag d = g.build();
        EXPECT_EQ(dag_to_text(d), g.text) << g.name;
        std::string error;
        Dag back = dag_from_text(g.text, &error);
        if (d) {
            ASSERT_NE(back, nullptr) << g.name << ": " << error;
            EXPECT_TRUE(dag_equal(back, d)) << g.name;
        }
        EXPECT_EQ(dag_to_text(back), g.text) << g.name << " (written again)";
    }
}

TEST_F(EncodeTest, NamesWithValuesAndFlags) {
    Dag x = name("x");
    dag_set_interned_field(x, 1, dag_of_int(5));
    EXPECT_EQ(dag_to_text(x), "I\"x\"\"&6\"");
    EXPECT_EQ(dag_to_text(x, DAG_WRITE_NO_VALUES), "I\"xG6\"");
    // Inside an expression the value is never written.
    EXPECT_EQ(dag_to_text(dag_new1(DAG_UNEVAL, x)), ".%\"xG");

    Dag y = name("y");
    ASSERT_EQ(dag_op(y, 1), nullptr);
    ASSERT_NE(dag_from_text("I\"y\"\"'G"), nullptr);   // value 6, attributes null word
    ASSERT_NE(dag_op(y, 1), nullptr);
    EXPECT_EQ(arith_to_int(dag_op(y, 1)), 6);
    EXPECT_EQ(dag_op(y, 2), nullptr);
    ASSERT_NE(dag_from_text("%\"y\"\"("), nullptr);   // a value inside an expression is taken too
    EXPECT_EQ(arith_to_int(dag_op(y, 1)), 7);
}

// What a text gives a name or a string lives in the area it was read into: once that area is
// freed the name is written as a fresh one, never from freed words.
TEST_F(EncodeTest, FieldsReadIntoAnAreaGoWithIt) {
    Dag x = name("read_value");
    Dag s = dag_intern("read_attributes", DAG_STRING);
    const std::string freshName = dag_to_text(x);
    const std::string freshString = dag_to_text(s);
    // Texts that give both a value and attributes, made by the writer.
    std::string nameText, stringText;
    {
        OwnedArea source(0, "source");
        StoragePush push(source.get());
        dag_set_interned_field(x, 1, dag_new1(DAG_EXPSEQ, dag_of_int(6)));
        dag_set_interned_field(x, 2, dag_new1(DAG_EXPSEQ, name("protected")));
        dag_set_interned_field(s, 2, dag_new1(DAG_EXPSEQ, dag_of_int(2)));
        nameText = dag_to_text(x);
        stringText = dag_to_text(s);
    }
    ASSERT_EQ(dag_to_text(x), freshName);   // the source area went with its fields
    {
        OwnedArea request(0, "request");
        StoragePush push(request.get());
        ASSERT_EQ(dag_from_text(nameText), x);
        ASSERT_EQ(dag_from_text(stringText), s);
        EXPECT_EQ(dag_op(dag_op(x, 2), 1), name("protected"));
        EXPECT_EQ(dag_to_text(x), nameText);
        EXPECT_EQ(dag_to_text(s), stringText);
    }
    EXPECT_EQ(dag_name("read_value"), x);
    EXPECT_EQ(dag_to_text(x), freshName);
    EXPECT_EQ(dag_to_text(s), freshString);
}

TEST_F(EncodeTest, ReaderInternsAndMapsDitto) {
    EXPECT_EQ(dag_from_text("%\"zGG"), name("z"));   // one DAG is read; what follows is left
    EXPECT_EQ(dag_from_text("%\"zG"), name("z"));
    EXPECT_EQ(dag_from_text("%\"\"G"), name("%"));
    EXPECT_EQ(dag_from_text("%#\"\"G"), name("%%"));
    EXPECT_EQ(dag_from_text("%$\"\"\"G"), name("%%%"));
    // A text interned up to a NUL: the ditto rule takes the interned text, so that what is read
    // is written and read again as itself (a double quote and a NUL were read as the name '"',
    // which was written as the ditto and read back as '%').
    for (const char* text : {"%#\"|!G", "%%\"\"|!zG", "%%\"|!\"\"G"}) {
        SCOPED_TRACE(text);
        Dag read = dag_from_text(text);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(dag_equal(dag_from_text(dag_to_text(read)), read)) << dag_to_text(read);
    }
    EXPECT_EQ(dag_from_text("%#\"|!G"), name("%"));
    EXPECT_EQ(dag_from_text("%%\"\"|!zG"), name("%%"));
    EXPECT_EQ(dag_from_text("%%\"|!\"\"G"), name("%"));
    Dag s = dag_from_text("Q%a{b}G");   // four announced characters, two stored
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(dag_text(s), "ab");
    EXPECT_EQ(s, str("ab"));
}

TEST_F(EncodeTest, WhitespaceAndLineBreaks) {
    Dag d = typed(DAG_SUM, {name("alpha"), dag_of_int(123456), name("beta"), dag_minus_one});
    std::string flat = dag_to_text(d);
    std::string wrapped = dag_to_text(d, 0, 5);
    EXPECT_NE(wrapped, flat);
    std::string unwrapped;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        if (wrapped[i] == '\n') {
            EXPECT_EQ(i % 6, 5u);   // a break after every 5 characters
            continue;
        }
        unwrapped += wrapped[i];
    }
    EXPECT_EQ(unwrapped, flat);
    EXPECT_TRUE(dag_equal(dag_from_text(wrapped), d));
    std::string spaced;
    for (char c : flat) spaced += std::string(" \t\r\n\x7f\xff") + c;
    EXPECT_TRUE(dag_equal(dag_from_text(spaced), d));
}

TEST_F(EncodeTest, ProcWithBuiltinOption) {
    Dag options = seq({dag_builtins[BUILTIN_BUILTIN]});
    Dag proc = dag_new8(DAG_PROC, dag_NULL, dag_NULL, options, dag_NULL, dag_of_int(60), dag_NULL, dag_NULL,
                        dag_NULL);
    std::string text = dag_to_text(proc);
    std::string builtinName = std::string(dag_builtin_texts[60]);
    EXPECT_NE(text.find(builtinName), std::string::npos) << text;
    Dag back = dag_from_text(text);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(dag_equal(back, proc));
    EXPECT_EQ(dag_to_text(back), text);

    Dag outOfRange = dag_new8(DAG_PROC, dag_NULL, dag_NULL, options, dag_NULL, dag_of_int(52), dag_NULL,
                              dag_NULL, dag_NULL);
    std::string t2 = dag_to_text(outOfRange);
    EXPECT_EQ(t2.substr(t2.size() - 7), "%%FAILG");
    EXPECT_TRUE(dag_equal(dag_from_text(t2), outOfRange));
}

TEST_F(EncodeTest, OlderForms) {
    Dag proc = dag_from_text(":6\"6\"6\"6\"6\"6\"6\"");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(dag_length(proc), 9u);
    EXPECT_EQ(dag_op(proc, 8), dag_NULL);
    struct Row {
        const char* text;
        unsigned type;
        long index;
    } rows[] = {{"S!", DAG_LEXICAL, -2}, {"S%", DAG_LEXICAL, 2}, {"U$", DAG_LOCAL, -1},
                {"V'", DAG_PARAM, 3},    {"T!", DAG_LEXICAL, 0}, {"8!", DAG_LOCAL, -2}};
    for (const Row& r : rows) {
        Dag d = dag_from_text(r.text);
        ASSERT_NE(d, nullptr) << r.text;
        EXPECT_EQ(dag_type(d), r.type) << r.text;
        EXPECT_EQ(dag_word(d, 1), r.index) << r.text;
    }
}

TEST_F(EncodeTest, KeptBackReferencesAcrossCalls) {
    Dag shared = typed(DAG_POWER, {name("x"), dag_of_int(2)});
    std::string first = dag_to_text(dag_new1(DAG_UNEVAL, shared), DAG_KEEP_BACKREFS);
    std::string second = dag_to_text(dag_new1(DAG_NOT, shared), DAG_KEEP_BACKREFS | DAG_CONTINUE_COUNT);
    EXPECT_EQ(first, ".)%\"xG\"\"#");
    EXPECT_EQ(second, "4F#");   // node 2 of the first call
    Dag a = dag_from_text(first, nullptr, DAG_KEEP_BACKREFS);
    Dag b = dag_from_text(second, nullptr, DAG_KEEP_BACKREFS | DAG_CONTINUE_COUNT);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(dag_op(a, 1), dag_op(b, 1));
    // Without the flags every call starts afresh.
    EXPECT_EQ(readError("4F#"), "invalid back reference");
}

// A call that keeps the references but numbers from 1 again starts below the kept table: its
// nodes get their numbers and the nodes kept keep theirs.
TEST_F(EncodeTest, KeptBackReferencesWhenNumberingStartsAgain) {
    ASSERT_NE(dag_from_text(")%\"xG\"\"#"), nullptr);   // three nodes; the table starts at 4
    Dag a = dag_from_text(".)%\"yG\"\"$", nullptr, DAG_KEEP_BACKREFS);   // nodes 1 to 4
    ASSERT_NE(a, nullptr);
    Dag power = dag_op(a, 1);
    struct Row {
        const char* text;
        Dag expected;
    } rows[] = {{"4F#", power}, {"4F$", name("y")}, {"4F%", dag_op(power, 2)}, {"4F\"", a}};
    for (const Row& r : rows) {
        Dag b = dag_from_text(r.text, nullptr, DAG_KEEP_BACKREFS | DAG_CONTINUE_COUNT);
        ASSERT_NE(b, nullptr) << r.text;
        EXPECT_EQ(dag_op(b, 1), r.expected) << r.text;
    }
    EXPECT_EQ(readError("4F#"), "invalid back reference");   // a call without the flags drops them
}

TEST_F(EncodeTest, KeptBackReferencesEndWithStorageReset) {
    Dag first = typed(DAG_POWER, {name("x"), dag_of_int(2)});
    EXPECT_EQ(dag_to_text(dag_new1(DAG_UNEVAL, first), DAG_KEEP_BACKREFS), ".)%\"xG\"\"#");
    // The default area goes, and new DAGs may take the addresses of the old ones: none of
    // them may be written as a reference to a node of the first call.
    storage_reset();
    Dag second = typed(DAG_POWER, {name("y"), dag_of_int(3)});
    EXPECT_EQ(dag_to_text(dag_new1(DAG_UNEVAL, second), DAG_KEEP_BACKREFS | DAG_CONTINUE_COUNT),
              ".)%\"yG\"\"$");
    dag_to_text(dag_zero);   // drops the kept references
}

// Integers as the writer finds them, not only normalized ones: four digits for each lower
// word (modulo 10000), then every digit of the top word.
TEST_F(EncodeTest, IntegerWordsAreWrittenAsTheirDecimalText) {
    struct Case {
        const char* name;
        Dag integer;
        const char* text;
    };
    const Case cases[] = {
        {"lower word over 9999", makeInteger(DAG_INTPOS, {12345, 7}), "\"&XB("},
        {"top word over 9999", makeInteger(DAG_INTPOS, {3, 123456}), "\"+.+cM7"},
        {"zero words inside", makeInteger(DAG_INTNEG, {1, 0, 2}), "!*,+++#"},
    };
    for (const Case& c : cases) EXPECT_EQ(dag_to_text(c.integer), c.text) << c.name;
}

// Many nodes spread over many pages of memory, some shared: every reference must lead back to
// the node first written with that number.
TEST_F(EncodeTest, BackReferencesInALargeDag) {
    constexpr int kShared = 7, kTerms = 6000;
    Dag shared[kShared];
    for (int i = 0; i < kShared; ++i) shared[i] = typed(DAG_PROD, {name("z"), dag_of_int(i + 2)});
    Dag sum = dag_new(2 * kTerms + 1, DAG_SUM);
    for (int i = 0; i < kTerms; ++i) {
        dag_set_op(sum, 2 * i + 1, typed(DAG_POWER, {shared[i % kShared], dag_of_int(i)}));
        dag_set_op(sum, 2 * i + 2, dag_of_int(3 * i + 1));
    }
    std::string text = dag_to_text(sum);
    std::string error;
    Dag back = dag_from_text(text, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_TRUE(dag_equal(back, sum));
    for (int i = kShared; i < kTerms; ++i)
        ASSERT_EQ(dag_op(dag_op(back, 2 * i + 1), 1), dag_op(dag_op(back, 2 * (i % kShared) + 1), 1)) << i;
    EXPECT_EQ(dag_to_text(back), text);

    // A sink of its own gets the same characters, line breaks included.
    std::string viaSink;
    auto sink = [](void* data, int ch) { static_cast<std::string*>(data)->push_back(static_cast<char>(ch)); };
    ASSERT_TRUE(dag_write(sum, sink, nullptr, 70, 0, &viaSink));
    EXPECT_EQ(viaSink, dag_to_text(sum, 0, 70));
    EXPECT_EQ(viaSink.find('\n'), 70u);
}

// A node written early is referred to by its number however many nodes follow it, within a call
// and, with the references kept, in the next call: around the count of nodes (a handful) after
// which the writer moves its numbers from a short list into its pages.
TEST_F(EncodeTest, BackReferencesAcrossTheFirstFewNodes) {
    auto shortNumber = [](std::size_t n) { return std::string(1, static_cast<char>(33 + n)); };
    Dag shared = typed(DAG_POWER, {name("x"), dag_of_int(2)});
    const std::string sharedText = ")%\"xG\"\"#";   // nodes 2 to 4 after the list's node 1
    for (std::size_t n = 0; n <= 14; ++n) {
        // The list: the power, n integers met once, the power again.
        Dag items = dag_new(n + 3, DAG_EXPSEQ);
        dag_set_op(items, 1, shared);
        std::string integers;
        for (std::size_t i = 0; i < n; ++i) {
            Dag integer = dag_of_int(long(1000 + i));
            dag_set_op(items, i + 2, integer);
            integers += dag_to_text(integer);
        }
        dag_set_op(items, n + 2, shared);
        Dag list = dag_new1(DAG_LIST, items);
        const std::string text = dag_to_text(list);
        EXPECT_EQ(text, "7" + shortNumber(n + 3) + sharedText + integers + "F#") << n;
        Dag back = dag_from_text(text);
        ASSERT_NE(back, nullptr) << n;
        EXPECT_TRUE(dag_equal(back, list)) << n;
        EXPECT_EQ(dag_op(dag_op(back, 1), 1), dag_op(dag_op(back, 1), n + 2)) << n;

        // Kept across calls: the power written by the first call (four nodes) is node 2 in the
        // second, which numbers its own nodes from 5 on.
        Dag tail = dag_new(n + 2, DAG_EXPSEQ);
        for (std::size_t i = 0; i < n; ++i) dag_set_op(tail, i + 1, dag_op(items, i + 2));
        dag_set_op(tail, n + 1, shared);
        ASSERT_EQ(dag_to_text(dag_new1(DAG_UNEVAL, shared), DAG_KEEP_BACKREFS), "." + sharedText) << n;
        EXPECT_EQ(dag_to_text(dag_new1(DAG_LIST, tail), DAG_KEEP_BACKREFS | DAG_CONTINUE_COUNT),
                  "7" + shortNumber(n + 2) + integers + "F#")
            << n;
        dag_to_text(dag_zero);   // drops the kept references
    }
}

// The tables are emptied after every call without DAG_KEEP_BACKREFS, whatever the call used (a
// few nodes, many on one page, many pages): a later call that meets the same nodes writes them
// out again, and a reference to a number of the earlier text does not read.
TEST_F(EncodeTest, EveryCallStartsWithEmptyTables) {
    Dag shared = typed(DAG_POWER, {name("x"), dag_of_int(2)});
    Dag small = typed(DAG_LIST, {typed(DAG_EXPSEQ, {shared, shared})});
    const std::string fresh = dag_to_text(small);
    ASSERT_EQ(fresh, "7$)%\"xG\"\"#F#");
    struct Row {
        const char* name;
        int terms;   // distinct products besides the shared power
    };
    // Nodes written: the sum, the power and its two, y once, then a product and an integer a term.
    const Row rows[] = {{"a few nodes", 3}, {"63 nodes", 29}, {"65 nodes", 30}, {"many pages", 3000}};
    for (const Row& r : rows) {
        Dag sum = dag_new(std::size_t(r.terms) + 2, DAG_SUM);
        dag_set_op(sum, 1, shared);
        for (int i = 0; i < r.terms; ++i) dag_set_op(sum, std::size_t(i) + 2, typed(DAG_PROD, {name("y"), dag_of_int(i + 3)}));
        std::string before = dag_to_text(sum);
        EXPECT_EQ(dag_to_text(small), fresh) << r.name;
        // The reader likewise: the earlier text's numbers name nothing in the next call.
        ASSERT_NE(dag_from_text(before), nullptr) << r.name;
        EXPECT_EQ(readError("4F$"), "invalid back reference") << r.name;
        Dag back = dag_from_text(fresh);
        ASSERT_NE(back, nullptr) << r.name;
        EXPECT_TRUE(dag_equal(back, small)) << r.name;
    }
}

// A read that failed midway (its scratch stack and text buffer in use) leaves nothing behind
// for the next read.
TEST_F(EncodeTest, ReadAfterAFailedReadIsWhole) {
    const char* failing[] = {"7&\"\"\"#%\"xG?", "C%\"\"#%$abc", ",&%\"xGF!"};
    Dag expected = typed(DAG_LIST, {typed(DAG_EXPSEQ, {dag_of_int(2), name("longer_name_than_before")})});
    const std::string text = dag_to_text(expected);
    for (const char* bad : failing) {
        EXPECT_EQ(dag_from_text(bad), nullptr) << bad;
        Dag back = dag_from_text(text);
        ASSERT_NE(back, nullptr) << bad;
        EXPECT_TRUE(dag_equal(back, expected)) << bad;
    }
}

// ---- reader callbacks and malformed input ----------------------------------------------------

struct CallbackLog {
    std::string text;
    std::size_t at = 0;
    long endCount = -1;
    long errorCount = -1;
    std::string message;
};

int logSource(void* data) {
    auto* log = static_cast<CallbackLog*>(data);
    return log->at < log->text.size() ? static_cast<unsigned char>(log->text[log->at++]) : -1;
}
void logEnd(void* data, long count) { static_cast<CallbackLog*>(data)->endCount = count; }
void logError(void* data, long count, const char* message) {
    auto* log = static_cast<CallbackLog*>(data);
    log->errorCount = count;
    log->message = message;
}

TEST_F(EncodeTest, EmptySourceCallsEndAtCountOne) {
    CallbackLog log;
    EXPECT_EQ(dag_read(logSource, logEnd, logError, nullptr, 0, &log), nullptr);
    EXPECT_EQ(log.endCount, 1);
    EXPECT_EQ(log.errorCount, -1);
}

TEST_F(EncodeTest, ErrorCountIncludesSkippedCharacters) {
    CallbackLog log;
    log.text = " \n X";
    EXPECT_EQ(dag_read(logSource, logEnd, logError, nullptr, 0, &log), nullptr);
    EXPECT_EQ(log.errorCount, 4);
    EXPECT_EQ(log.message, "unexpected DAG type: 0,88");
    EXPECT_EQ(log.endCount, -1);
}

TEST_F(EncodeTest, NulEndsTheInput) {
    EXPECT_EQ(readError(std::string("7$\0\"", 4)), "unexpected end of input");
}

struct MalformedRow {
    const char* name;
    std::string text;
    std::string message;
};

std::vector<MalformedRow> malformedRows() {
    return {
        {"empty", "", "unexpected end of input"},
        {"unknown type", "X", "unexpected DAG type: 0,88"},
        {"unknown type brace", "{", "unexpected DAG type: 0,123"},
        {"back reference to nothing", "F#", "invalid back reference"},
        {"back reference zero", "7#F!", "invalid back reference"},
        {"back reference into an unfinished node", "6#F\"", "invalid back reference"},
        {"back reference into an unfinished list", "7$\"\"\"F\"", "invalid back reference"},
        {"bad short integer", "\"{", "invalid character in short integer encoding"},
        {"short integer too long", "6[[[[[[[[[[[[[[[[k", "short integer out of range"},
        {"two digits when one is left", "\"\"M", "too many digits in digit encoding"},
        {"two digits when one of fifteen is left", "\"0MMMMMMMM", "too many digits in digit encoding"},
        {"bad digit inside a short integer", "!$!{!", "invalid character in digit encoding"},
        {"back reference into an unfinished float", "$F\"\"\"!", "invalid back reference"},
        {"back reference into an unfinished table", "=G6\"F\"G", "invalid back reference"},
        {"bad digit character", "\"\"|", "invalid character in digit encoding"},
        {"integer count zero", "\"!", "length out of range: 0"},
        {"integer too long", "\"[[[[[m", "length out of range: 2097152"},
        {"bad hex digit", "W$\"3FF000000000000G", "expecting exactly 16 hexadecimal digits"},
        {"hfarray count negative", "W$~\"", "length out of range: -1"},
        {"sequence too long", "6[[[[m", "length out of range: 131072"},
        {"sequence length zero", "6!", "length out of range: 0"},
        {"negative text length", "Q~\"a", "length out of range: -1"},
        {"text byte beyond 255", "Q\"|[[[l6\"", "invalid character code in text"},
        {"series odd length", "+&G", "length out of range: 5"},
        {"series exponent not an integer", "+%%\"xG\"\"\"G", "invalid series exponent"},
        {"series exponent a name", "+%%\"xG\"\"\"%\"yG", "invalid series exponent"},
        {"series exponent too large", "+%%\"xG\"\"\"" + dag_to_text(dag_of_int(2147483647)),
         "integer too large for K_INT"},
        {"hashtab length not a power of two plus one", "E%!", "length out of range: 4"},
        {"hashtab null key", "E#\"G\"\"\"", "invalid table key"},
        {"truncated list", "7%\"\"\"", "unexpected end of input"},
        {"truncated text", "Q%ab", "unexpected end of input"},
        {"truncated double", "W$\"3FF", "unexpected end of input"},
    };
}

TEST_F(EncodeTest, MalformedInputs) {
    for (const MalformedRow& r : malformedRows()) EXPECT_EQ(readError(r.text), r.message) << r.name << ": " << r.text;
}

// What one read reports: the DAG's text (empty for null), the counts given to the end and error
// callbacks (-1: not called), the message, and the count that a following read continues from.
struct ReadOutcome {
    bool read = false;
    Dag dag = nullptr;
    long endCount = -1;
    long errorCount = -1;
    std::string message;
    long countAfter = -1;
};

ReadOutcome readOneWay(const std::string& text, bool inMemory) {
    CallbackLog log;
    log.text = text;
    ReadOutcome out;
    out.dag = inMemory ? dag_read_text(text, logEnd, logError, nullptr, 0, &log)
                       : dag_read(logSource, logEnd, logError, nullptr, 0, &log);
    out.read = out.dag != nullptr;
    out.endCount = log.endCount;
    out.errorCount = log.errorCount;
    out.message = log.message;
    // A read that continues the count fails at once and tells where the first one stopped.
    CallbackLog after;
    after.text = "X";
    if (inMemory) dag_read_text(after.text, logEnd, logError, nullptr, DAG_CONTINUE_COUNT, &after);
    else dag_read(logSource, logEnd, logError, nullptr, DAG_CONTINUE_COUNT, &after);
    out.countAfter = after.errorCount;
    return out;
}

// A text in memory is read without the per-character callback; every text, whole, cut short or
// broken, must give the same DAG, the same error and the same character counts both ways.
TEST_F(EncodeTest, TextInMemoryReadsAsTheCallbackDoes) {
    std::vector<std::pair<std::string, std::string>> texts;   // name, text
    for (const Golden& g : goldenCases()) texts.emplace_back(g.name, g.text);
    for (const MalformedRow& r : malformedRows()) texts.emplace_back(r.name, r.text);
    const std::string escapes = "7%Q&a~b|ir|gr6\"Q%a{b}G%#\"\"G";   // space, bytes, braces, ditto
    for (std::size_t n = 0; n <= escapes.size(); ++n) texts.emplace_back("escapes cut to " + std::to_string(n), escapes.substr(0, n));
    const std::pair<const char*, std::string> more[] = {
        {"line breaks and spaces", " 7$\n)%\"x\r\nG\"\"#\tF# "},
        {"bytes above 126 are skipped", "7\x80$\xff)%\"xG\"\"#F#"},
        {"NUL inside", std::string("7$\0\"", 4)},
        {"NUL inside an integer's digits", std::string("\"%M\0M", 5)},
        {"negative zero", "!$!!!"},
        {"line break inside an integer's digits", "$\"&M\nM\"\"\"!"},
        {"NUL first", std::string("\0", 1)},
        {"text left after the DAG", "%\"zGGGG"},
        {"only blanks", "   \n"},
        {"nesting too deep", std::string(10001, '.') + "D"},
    };
    for (const auto& [name, text] : more) texts.emplace_back(name, text);

    for (const auto& [name, text] : texts) {
        ReadOutcome viaCallback = readOneWay(text, false);
        ReadOutcome inMemory = readOneWay(text, true);
        SCOPED_TRACE(name + ": " + text);
        ASSERT_EQ(inMemory.read, viaCallback.read);
        if (inMemory.dag) {
            EXPECT_TRUE(dag_equal(inMemory.dag, viaCallback.dag));
        }
        EXPECT_EQ(inMemory.endCount, viaCallback.endCount);
        EXPECT_EQ(inMemory.errorCount, viaCallback.errorCount);
        EXPECT_EQ(inMemory.message, viaCallback.message);
        EXPECT_EQ(inMemory.countAfter, viaCallback.countAfter);
    }
}

// A NAME or STRING made outside the table, so that a text written from it brings a text the
// reader has not met.
Dag unlisted(unsigned type, const std::string& text) {
    Dag d = dag_new(text.size() / sizeof(DagWord) + 4, type);
    dag_set_op(d, 2, dag_NULL);
    std::memcpy(dag_text(d), text.c_str(), text.size() + 1);
    return d;
}

// From a text in memory the reader guesses the names and strings ahead of it.  Wrong guesses (a
// '%' or 'Q' among an integer's digits or inside a text), texts it cannot guess (escapes, a
// length of more than one character, the ditto names) and texts met again must all give the
// table's one DAG for their text: read from memory or through the callback, new or known.
TEST_F(EncodeTest, NamesReadAheadAreTheTablesNames) {
    static int round = 0;
    const std::string p = "ahead" + std::to_string(++round) + "_";
    struct Item {
        unsigned type;
        std::string text;
        std::string read;   // the text it is read as
    };
    auto same = [](unsigned type, const std::string& text) { return Item{type, text, text}; };
    std::vector<Item> items = {
        same(DAG_NAME, p + "a"),
        same(DAG_STRING, p + "a"),
        same(DAG_NAME, p + "%Q%"),
        same(DAG_NAME, "%" + p),
        same(DAG_STRING, "Q" + p),
        same(DAG_NAME, p + "with space"),
        same(DAG_NAME, p + "{brace} bar| tilde~"),
        same(DAG_STRING, p + "\xC8 byte"),
        same(DAG_NAME, std::string(57, 'm') + p),                     // a two-character length
        same(DAG_NAME, (p + std::string(57, 'n')).substr(0, 57)),    // the longest of one character
        {DAG_NAME, "\"", "%"},   // the ditto names
        same(DAG_NAME, ""),
        {DAG_NAME, "\"\"\"", "%%%"},
        same(DAG_STRING, ""),
    };
    for (int i = 0; i < 300; ++i) items.push_back(same(DAG_NAME, p + "v" + std::to_string(i)));
    // Each item twice (two DAGs of one text: the second is written whole, not as a back
    // reference), every one followed by 4 (the digit written as '%') and 38 (the pair 'Q').
    std::vector<Dag> ops;
    for (int copy = 0; copy < 2; ++copy) {
        for (const Item& item : items) {
            ops.push_back(unlisted(item.type, item.text));
            ops.push_back(dag_of_int(4));
            ops.push_back(dag_of_int(38));
        }
    }
    Dag all = dag_new(ops.size() + 1, DAG_EXPSEQ);
    for (std::size_t i = 0; i < ops.size(); ++i) dag_set_op(all, i + 1, ops[i]);
    const std::string text = dag_to_text(all);
    ASSERT_NE(text.find("\"\"%"), std::string::npos);   // 4 is written with a '%'
    ASSERT_NE(text.find("\"#Q"), std::string::npos);     // 38 with a 'Q'

    Dag fromMemory = dag_from_text(text);
    ASSERT_NE(fromMemory, nullptr);
    ASSERT_EQ(dag_length(fromMemory), ops.size() + 1);
    CallbackLog log;
    log.text = text;
    Dag viaCallback = dag_read(logSource, logEnd, logError, nullptr, 0, &log);
    ASSERT_NE(viaCallback, nullptr);
    Dag again = dag_from_text(text);   // every text known now
    ASSERT_NE(again, nullptr);
    // Checked from the last item back, so that the table finds each text through its index (in
    // the order of the text it would try the DAG after the last one first), where a DAG entered
    // under a wrong hash is missed and the text gets a second DAG.
    for (std::size_t k = ops.size(); k > 0;) {
        k -= 3;
        const Item& item = items[(k / 3) % items.size()];
        SCOPED_TRACE(item.text);
        Dag d = dag_op(fromMemory, k + 1);
        EXPECT_EQ(d, dag_intern(item.read.c_str(), item.type));
        EXPECT_EQ(dag_op(viaCallback, k + 1), d);
        EXPECT_EQ(dag_op(again, k + 1), d);
        EXPECT_TRUE(dag_equal(dag_op(fromMemory, k + 2), dag_of_int(4)));
        EXPECT_TRUE(dag_equal(dag_op(fromMemory, k + 3), dag_of_int(38)));
    }
}

// From a text in memory the reader takes a name's or string's plain characters as one run,
// sixteen at a time where it can; the character that ends the run (a blank, an escape, a brace,
// a byte the writer escapes, or the last plain character of the range) may stand anywhere in
// those sixteen or past them.  Each text, new or known, read from memory or through the
// callback, must be the table's DAG for that text.
TEST_F(EncodeTest, TextsWithAnyCharacterAtAnyPlace) {
    static int round = 0;
    const std::string p = "run" + std::to_string(++round) + "_";
    const char stops[] = {' ', '!', 'z', '{', '|', '}', '~', '\x7f', '\x80', '\xff', '\x1f', '\t', '\n', 'a'};
    std::vector<std::pair<unsigned, std::string>> items;
    for (char c : stops) {
        for (std::size_t at = 0; at <= 40; ++at) {
            std::string text = (p + std::string(at, 'k')).substr(0, at) + c + "tail" + p;
            items.emplace_back(at % 2 ? DAG_STRING : DAG_NAME, text);
        }
    }
    for (std::size_t n : {1, 15, 16, 17, 31, 32, 33, 57}) items.emplace_back(DAG_NAME, (p + std::string(n, 'z')).substr(0, n));
    Dag all = dag_new(items.size() + 1, DAG_EXPSEQ);
    for (std::size_t i = 0; i < items.size(); ++i) dag_set_op(all, i + 1, unlisted(items[i].first, items[i].second));
    const std::string text = dag_to_text(all);
    // Read twice: first every text is new to the table, then every one is known.
    for (int pass = 0; pass < 2; ++pass) {
        Dag fromMemory = dag_from_text(text);
        ASSERT_NE(fromMemory, nullptr);
        CallbackLog log;
        log.text = text;
        Dag viaCallback = dag_read(logSource, logEnd, logError, nullptr, 0, &log);
        ASSERT_NE(viaCallback, nullptr);
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(items[i].second);
            Dag d = dag_intern(items[i].second.c_str(), items[i].first);
            EXPECT_EQ(dag_op(fromMemory, i + 1), d);
            EXPECT_EQ(dag_op(viaCallback, i + 1), d);
        }
    }
    // The writer escapes braces, but a text may hold them: they count in the length and are
    // not stored, in memory as through the callback.
    for (char brace : {'{', '}'}) {
        for (std::size_t at = 0; at < 48; ++at) {
            std::string body = (p + std::string(24, 'b')).substr(0, 24);
            std::string kept = body;
            body.insert(at % 24, 1, brace);
            // Blanks after it, or the text's end close behind (the last characters one at a time).
            const std::string raw = "%" + std::string(1, static_cast<char>(33 + body.size())) + body + "G" + std::string(at < 24 ? 20 : 0, ' ');
            SCOPED_TRACE(raw);
            ReadOutcome inMemory = readOneWay(raw, true);
            ReadOutcome viaCallback = readOneWay(raw, false);
            ASSERT_TRUE(inMemory.read);
            EXPECT_EQ(inMemory.dag, dag_name(kept.c_str()));
            EXPECT_EQ(viaCallback.dag, inMemory.dag);
            EXPECT_EQ(inMemory.endCount, viaCallback.endCount);
        }
    }
}

TEST_F(EncodeTest, EveryPrefixOfAValidTextEndsCleanly) {
    Dag x = name("x");
    Dag d = dag_new2(DAG_LIST,
                     seq({typed(DAG_SUM, {x, dag_of_int(-98765), str("s t"), dag_one}), dag_of_int(1234567),
                          typed(DAG_FUNCTION, {name("f"), seq({x, x})})}),
                     seq({name("attr")}));
    std::string text = dag_to_text(d);
    for (std::size_t n = 0; n < text.size(); ++n)
        EXPECT_EQ(readError(text.substr(0, n)), "unexpected end of input") << n;
    EXPECT_NE(dag_from_text(text), nullptr);
}

TEST_F(EncodeTest, NestingIsCapped) {
    std::string deep(9999, '.');
    deep += "D";
    Dag d = dag_from_text(deep);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dag_to_text(d), deep);
    EXPECT_EQ(readError(std::string(10001, '.') + "D"), "nesting too deep");

    Dag chain = dag_new0(DAG_STOP);
    for (int i = 0; i < 10000; ++i) chain = dag_new1(DAG_NOT, chain);
    std::string error;
    std::string out;
    bool ok = dag_write(chain, sink_append_string, sink_ignore_error, 0, 0, &out);
    EXPECT_FALSE(ok);
    EXPECT_EQ(dag_to_text(chain), "");
}

TEST_F(EncodeTest, HugeAnnouncedLengthsAllocateOnlyWhatArrives) {
    // 9000 nested sequences each announcing 131071 items ("jjjjl"): a reader that trusted the
    // counts would ask for 9 GB; this one holds only what has arrived.
    std::string text;
    for (int i = 0; i < 9000; ++i) text += "6jjjjl";
    EXPECT_EQ(readError(text), "unexpected end of input");
    std::string deeper;
    for (int i = 0; i < 10001; ++i) deeper += "6jjjjl";
    EXPECT_EQ(readError(deeper), "nesting too deep");
    // A table of 65536 buckets announcing 2^30 pairs.
    EXPECT_EQ(readError("E\\[[[l[[[[[[[o"), "unexpected end of input");
    EXPECT_EQ(readError("W$[[[[[[s"), "unexpected end of input");   // 2^27 doubles announced
    EXPECT_EQ(readError("W$[[[[[[[o"), "length out of range: 1073741824");
}

TEST_F(EncodeTest, WriterRefusesUnwritableTypes) {
    struct Row {
        const char* name;
        Dag d;
        std::string message;
    } rows[] = {
        {"untyped", dag_new_plain(2), "unexpected DAG type: 0"},
        {"hash bucket", dag_new(7, DAG_HASH), "unexpected DAG type: 40"},
        {"garbage", dag_new0(DAG_GARBAGE), "unexpected DAG type: 42"},
        {"foreign", dag_new1(DAG_FOREIGN, dag_one), "unexpected DAG type: 43"},
        {"inside a sum", typed(DAG_SUM, {dag_one, dag_new1(DAG_FOREIGN, dag_one)}), "unexpected DAG type: 43"},
    };
    for (const Row& r : rows) {
        std::string message;
        bool ok = dag_write(
            r.d, [](void*, int) {}, [](void* data, const char* m) { *static_cast<std::string*>(data) = m; }, 0, 0,
            &message);
        EXPECT_FALSE(ok) << r.name;
        EXPECT_EQ(message, r.message) << r.name;
    }
}

// ---- round trips ---------------------------------------------------------------------------------

// Random DAGs from a seeded generator: every writable type, shared parts, escapes and doubles.
class RandomDag {
public:
    explicit RandomDag(unsigned seed) : rng_(seed) {}

    Dag make(int depth) {
        if (!pool_.empty() && pick(5) == 0) return pool_[pick(pool_.size())];
        Dag d = depth <= 0 ? leaf() : inner(depth);
        pool_.push_back(d);
        return d;
    }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    std::string text() {
        static const char kChars[] = "ab~|{} \t\x01\xC8zZ!\"%";
        std::string s;
        for (std::size_t n = pick(6); n > 0; --n) s += kChars[pick(sizeof kChars - 1)];
        return s;
    }
    Dag leaf() {
        switch (pick(8)) {
        case 0: return dag_of_int(static_cast<long>(rng_()) - 0x7fffffffL);
        case 1: {
            std::string digits = std::to_string(1 + pick(9));
            for (std::size_t n = pick(40); n > 0; --n) digits += char('0' + pick(10));
            return dag_integer_from_text(digits);
        }
        case 2: return dag_name(("n" + text()).c_str());
        case 3: return dag_intern(text().c_str(), DAG_STRING);
        case 4: return immediate(DAG_LOCAL, static_cast<long>(pick(100)) - 2);
        case 5: return immediate(pick(2) ? DAG_PARAM : DAG_LEXICAL, static_cast<long>(pick(200)) - 100);
        case 6: {
            Dag a = dag_new(5, DAG_HFARRAY);
            std::size_t n = pick(4);
            a[3] = 1;
            a[4] = n;
            hfarray_alloc(a, n);
            for (std::size_t i = 0; i < n; ++i)
                hfarray_data(a)[i] = std::uniform_real_distribution<double>(-1e300, 1e300)(rng_);
            return a;
        }
        default: return pick(2) ? dag_new0(DAG_STOP) : dag_NULL;
        }
    }
    Dag inner(int depth) {
        static const unsigned kTwo[] = {DAG_RATIONAL, DAG_FLOAT,  DAG_TABLEREF, DAG_DCOLON,  DAG_CATENATE,
                                        DAG_POWER,    DAG_FUNCTION, DAG_EQUATION, DAG_INEQUAT, DAG_LESSEQ,
                                        DAG_LESSTHAN, DAG_AND,    DAG_OR,       DAG_RANGE,   DAG_ASSIGN};
        static const unsigned kSeq[] = {DAG_PROD, DAG_SUM, DAG_EXPSEQ, DAG_FOR, DAG_IF, DAG_STATSEQ, DAG_DEBUG};
        static const unsigned kOne[] = {DAG_UNEVAL, DAG_NOT, DAG_READ, DAG_SAVE, DAG_CONTROL};
        switch (pick(7)) {
        case 0: {
            unsigned type = kTwo[pick(std::size(kTwo))];
            bool attributes = (type == DAG_FLOAT || type == DAG_TABLEREF || type == DAG_FUNCTION) && pick(2);
            Dag d = dag_new(attributes ? 4 : 3, type);
            for (std::size_t i = 1; i < dag_length(d); ++i) dag_set_op(d, i, make(depth - 1));
            return d;
        }
        case 1: {
            Dag d = dag_new(1 + pick(5), kSeq[pick(std::size(kSeq))]);
            for (std::size_t i = 1; i < dag_length(d); ++i) dag_set_op(d, i, pick(10) ? make(depth - 1) : nullptr);
            return d;
        }
        case 2: return dag_new1(kOne[pick(std::size(kOne))], make(depth - 1));
        case 3: {
            Dag items = dag_new(1 + pick(4), DAG_EXPSEQ);
            for (std::size_t i = 1; i < dag_length(items); ++i) dag_set_op(items, i, make(depth - 1));
            unsigned type = pick(2) ? DAG_LIST : DAG_SET;
            return pick(2) ? dag_new1(type, items) : dag_new2(type, items, make(depth - 1));
        }
        case 4: {
            std::size_t pairs = pick(3);
            Dag s = dag_new(2 + 2 * pairs, DAG_SERIES);
            dag_set_op(s, 1, make(depth - 1));
            for (std::size_t i = 0; i < pairs; ++i) {
                dag_set_op(s, 2 + 2 * i, make(depth - 1));
                s[3 + 2 * i] = static_cast<DagWord>(static_cast<std::intptr_t>(pick(20)) - 5);
            }
            return s;
        }
        case 5: {
            Dag t = hash_new(4);
            for (std::size_t n = pick(4); n > 0; --n)
                hash_insert(reinterpret_cast<DagKey>(dag_name(("k" + std::to_string(pick(6))).c_str())),
                            reinterpret_cast<DagWord>(make(depth - 1)), t);
            return dag_new3(DAG_TABLE, pick(2) ? nullptr : make(depth - 1), dag_builtins[BUILTIN_FALSE], t);
        }
        default: {
            Dag proc = dag_new(9, DAG_PROC);
            for (std::size_t i = 1; i <= 8; ++i) dag_set_op(proc, i, pick(3) ? make(depth - 1) : dag_NULL);
            return proc;
        }
        }
    }

    std::mt19937 rng_;
    std::vector<Dag> pool_;
};

// A table's buckets follow its keys' addresses; keys that are not interned (integers, lexical
// references) get new addresses at every read.  The text of a table depends on its entries
// alone: built in either order, and read back and written again, it is the same.
TEST_F(EncodeTest, TableTextDependsOnItsEntriesNotOnAddresses) {
    const long keys[] = {7, 3, 11, 5, 2, 13, 1};
    auto table = [&](bool reversed) {
        Dag t = hash_new(4);
        for (std::size_t n = 0; n < std::size(keys); ++n) {
            const long k = keys[reversed ? std::size(keys) - 1 - n : n];
            // Allocations between the keys move each key to another bucket in the two builds.
            for (long pad = reversed ? k : 0; pad > 0; --pad) (void)dag_new(4, DAG_EXPSEQ);
            hash_insert(reinterpret_cast<DagKey>(immediate(DAG_LEXICAL, k)),
                        reinterpret_cast<DagWord>(dag_of_int(k * 10)), t);
        }
        return dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], t);
    };
    const std::string forward = dag_to_text(table(false));
    EXPECT_EQ(dag_to_text(table(true)), forward);
    std::string text = forward;
    for (int round = 0; round < 3; ++round) {
        (void)dag_new(static_cast<std::size_t>(3 + round), DAG_EXPSEQ);
        std::string error;
        Dag back = dag_from_text(text, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(dag_to_text(back), forward) << "round " << round;
    }
}

// Builds a DAG in two allocation orders and checks that both give one text, which three rounds
// of reading and writing keep; `check` looks at each DAG read back.
void expectOneTextOverRounds(const std::function<Dag(bool)>& build, const char* name,
                             const std::function<void(Dag)>& check = {}) {
    const std::string forward = dag_to_text(build(false));
    EXPECT_EQ(dag_to_text(build(true)), forward) << name;
    std::string text = forward;
    for (int round = 0; round < 3; ++round) {
        (void)dag_new(static_cast<std::size_t>(5 + round), DAG_EXPSEQ);
        std::string error;
        Dag back = dag_from_text(text, &error);
        ASSERT_NE(back, nullptr) << name << ": " << error;
        if (check) check(back);
        EXPECT_EQ(dag_to_text(back), forward) << name << ", round " << round;
        text = dag_to_text(back);
    }
}

// Keys that the first steps of a comparison do not tell apart are ordered by what they hold as
// well: tables (empty and not), and chains of one node deeper than such a walk goes, which differ
// only at their ends.  Their order once followed their addresses, so a record read and written
// again moved them.
TEST_F(EncodeTest, TableKeysAlikeAtFirstSightAreOrderedByTheirContent) {
    const long sizes[] = {0, 2, 0, 1, 3};
    const struct {
        const char* name;
        std::function<Dag(std::size_t)> key;
    } rows[] = {
        {"tables",
         [&](std::size_t at) {
             Dag inner = hash_new(2);
             for (long k = 1; k <= sizes[at]; ++k)
                 hash_insert(reinterpret_cast<DagKey>(immediate(DAG_LEXICAL, k + long(at))),
                             reinterpret_cast<DagWord>(dag_of_int(k)), inner);
             return inner;
         }},
        {"chains 400 deep",
         [](std::size_t at) {
             Dag chain = dag_of_int(long(at) * 7 % 5);
             for (int level = 0; level < 400; ++level) chain = dag_new1(DAG_UNEVAL, chain);
             return chain;
         }},
    };
    for (const auto& r : rows) {
        auto table = [&](bool reversed) {
            Dag outer = hash_new(4);
            for (std::size_t n = 0; n < std::size(sizes); ++n) {
                const std::size_t at = reversed ? std::size(sizes) - 1 - n : n;
                for (long pad = reversed ? long(at) + 1 : 0; pad > 0; --pad) (void)dag_new(4, DAG_EXPSEQ);
                hash_insert(reinterpret_cast<DagKey>(r.key(at)), reinterpret_cast<DagWord>(dag_of_int(9)), outer);
            }
            return dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], outer);
        };
        expectOneTextOverRounds(table, r.name);
    }
}

// Entries of one table alike in content (pairs of STOP nodes) differ only in how their nodes are
// shared: with nodes the DAG refers to again after the table, or within the entry.  Their
// buckets follow addresses, so the entry holding such a node once moved at a read and the later
// reference changed its number.  Built in either order and read and written three times, the
// text stays the same.
TEST_F(EncodeTest, TableEntriesAlikeInContentKeepTheirOrderByHowTheyAreShared) {
    constexpr std::size_t kEntries = 12;
    const struct {
        const char* name;
        std::vector<std::size_t> again;   // entries whose node is listed after the table, in order
        bool key;                         // that node is the entry's key, else its value
        std::size_t keyIsValue;           // an entry whose key is its value (kEntries: none)
    } rows[] = {
        {"a key referenced again", {5}, true, kEntries},
        {"a value referenced again", {2}, false, kEntries},
        {"the last key referenced again", {kEntries - 1}, true, kEntries},
        {"a key referenced again, another entry its own value", {7}, true, 3},
        {"two keys referenced again", {4, 9}, true, kEntries},
        {"two keys referenced again, the other way", {9, 4}, true, kEntries},
        {"three values referenced again", {1, 10, 6}, false, kEntries},
    };
    for (const auto& r : rows) {
        auto build = [&](bool reversed) {
            std::vector<std::pair<Dag, Dag>> pairs(kEntries);
            for (std::size_t n = 0; n < kEntries; ++n) {
                const std::size_t at = reversed ? kEntries - 1 - n : n;
                // Allocations between the entries move each key to another bucket in the two builds.
                for (std::size_t pad = reversed ? at + 1 : 0; pad > 0; --pad) (void)dag_new(4, DAG_EXPSEQ);
                Dag key = dag_new0(DAG_STOP);
                pairs[at] = {key, at == r.keyIsValue ? key : dag_new0(DAG_STOP)};
            }
            Dag t = hash_new(4);
            for (const auto& [key, value] : pairs)
                hash_insert(reinterpret_cast<DagKey>(key), reinterpret_cast<DagWord>(value), t);
            Dag items = dag_new(r.again.size() + 1, DAG_EXPSEQ);
            for (std::size_t i = 0; i < r.again.size(); ++i)
                dag_set_op(items, i + 1, r.key ? pairs[r.again[i]].first : pairs[r.again[i]].second);
            return dag_new2(DAG_EXPSEQ, dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], t),
                            dag_new1(DAG_LIST, items));
        };
        // The nodes listed after the table are the table's own, not copies.
        expectOneTextOverRounds(build, r.name, [&](Dag back) {
            Dag table = dag_op(dag_op(back, 1), 3);
            Dag listed = dag_op(dag_op(back, 2), 1);
            for (std::size_t k = 1; k < dag_length(listed); ++k) {
                bool found = false;
                for (std::size_t b = 1; b < dag_length(table); ++b) {
                    Dag bucket = dag_op(table, b);
                    for (std::size_t i = 1; bucket && i + 1 < dag_length(bucket) && bucket[i] != 0; ++i)
                        found = found || dag_op(bucket, i) == dag_op(listed, k);
                }
                EXPECT_TRUE(found) << r.name << ", item " << k;
            }
        });
    }
}

// Entries of one table alike in content (pairs of STOP nodes) that share nodes among
// themselves: one entry writes a node that a later entry refers back to, and pairs of others
// hold one node between them.  Signed all at once, before the table was written, the entry
// referring back looked like those of a pair, and their buckets' order (the keys' addresses)
// chose among them, so a read moved them and renumbered the back references.  Built in either
// order and read and written three times, the text stays the same; so does that of a plot
// record the fuzzer found.
TEST_F(EncodeTest, TableEntriesAlikeThatShareNodesAmongThemselvesKeepTheirOrder) {
    constexpr std::size_t kPlain = 6;
    const struct {
        const char* name;
        std::size_t sharingPairs;   // pairs of entries holding one value between them
    } rows[] = {
        {"a written value referred back to, one pair sharing a value", 1},
        {"a written value referred back to, three pairs sharing a value each", 3},
    };
    for (const auto& r : rows) {
        auto build = [&](bool reversed) {
            Dag before = dag_new0(DAG_STOP);   // written before the table: its entry comes first
            Dag written = dag_new0(DAG_STOP);
            std::vector<Dag> values{written};   // the values of the entries after the first
            for (std::size_t p = 0; p < r.sharingPairs; ++p) {
                Dag value = dag_new0(DAG_STOP);
                values.insert(values.end(), {value, value});
            }
            for (std::size_t n = 0; n < kPlain; ++n) values.push_back(dag_new0(DAG_STOP));
            if (reversed) std::reverse(values.begin(), values.end());
            Dag t = hash_new(4);
            hash_insert(reinterpret_cast<DagKey>(before), reinterpret_cast<DagWord>(written), t);
            for (std::size_t n = 0; n < values.size(); ++n) {
                // Allocations between the keys move each to another bucket in the two builds.
                for (std::size_t pad = reversed ? n + 1 : 0; pad > 0; --pad) (void)dag_new(4, DAG_EXPSEQ);
                hash_insert(reinterpret_cast<DagKey>(dag_new0(DAG_STOP)), reinterpret_cast<DagWord>(values[n]), t);
            }
            return dag_new2(DAG_EXPSEQ, before, dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], t));
        };
        expectOneTextOverRounds(build, r.name);
    }

    // The structure of a plot record as the writer once wrote it.
    const std::string record =
        "6#-%'CURVESG4#5E$S4#%E#!T='9''N'''DDDDDDDDDDDDDDDD2DDDDDDDGDDBD'''''''''''''DDDDDDDDDDD(2QQQQQQ"
        "QQQUADDDDDDDDDDDDDD@''''N='9''N'''DDDDDDDDDDD@''''N'''A'DDDDDDDDDD2DDDDDDD'''''''''DF[pF[pF[pF["
        "pF[pF[pF[pF[pF[pD'''DDDDF[pF[pF[pF[pF[pF[pF[pF[pF[pF[pF[pF[pF[pF[pF[pF[pF[pDF[pDDDDDDDDDDDDDDDDD"
        "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDFepDDDFjtDD";
    std::string error;
    Dag read = dag_from_text(record, &error);
    ASSERT_NE(read, nullptr) << error;
    const std::string written = dag_to_text(read);
    std::string text = written;
    for (int round = 0; round < 3; ++round) {
        (void)dag_new(static_cast<std::size_t>(5 + round), DAG_EXPSEQ);
        Dag back = dag_from_text(text, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_TRUE(dag_equal(back, read)) << "round " << round;
        text = dag_to_text(back);
        EXPECT_EQ(text, written) << "round " << round;
    }
}

// A table whose entries are all alike in content (each key and value a CATENATE of two STOP
// nodes) and differ only in how their nodes are shared: STOP nodes among the entries, values
// that are another entry's key (or the entry's own), nodes written before the table and keys
// the DAG refers to again after it.
struct AlikeEntries {
    std::size_t leaves = 0;                                      // STOP nodes
    std::vector<std::pair<std::size_t, std::size_t>> keys;       // each key's two leaves
    std::vector<long> values;   // each entry's value: a key (>= 0), or -1 - i for valuePairs[i]
    std::vector<std::pair<std::size_t, std::size_t>> valuePairs;   // values of their own
    std::vector<std::size_t> before;   // leaves listed before the table
    std::vector<std::size_t> after;    // keys listed after it
};

// The DAG (before, TABLE, after) of a shape; `reversed` allocates its nodes and inserts its
// entries the other way round, with room between them, so that the keys' buckets differ.
Dag buildAlikeEntries(const AlikeEntries& s, bool reversed) {
    auto pad = [reversed](std::size_t n) {
        for (std::size_t k = reversed ? n + 1 : 0; k > 0; --k) (void)dag_new(4, DAG_EXPSEQ);
    };
    auto at = [reversed](std::size_t i, std::size_t n) { return reversed ? n - 1 - i : i; };
    std::vector<Dag> leaves(s.leaves), keys(s.keys.size()), pairs(s.valuePairs.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        pad(i);
        leaves[at(i, leaves.size())] = dag_new0(DAG_STOP);
    }
    auto pairOf = [&leaves](std::pair<std::size_t, std::size_t> p) {
        return dag_new2(DAG_CATENATE, leaves[p.first], leaves[p.second]);
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        pad(i);
        keys[at(i, keys.size())] = pairOf(s.keys[at(i, keys.size())]);
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = pairOf(s.valuePairs[i]);
    Dag t = hash_new(4);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t e = at(i, keys.size());
        const long v = s.values[e];
        hash_insert(reinterpret_cast<DagKey>(keys[e]),
                    reinterpret_cast<DagWord>(v >= 0 ? keys[std::size_t(v)] : pairs[std::size_t(-1 - v)]), t);
    }
    Dag before = dag_new(s.before.size() + 1, DAG_EXPSEQ);
    for (std::size_t i = 0; i < s.before.size(); ++i) dag_set_op(before, i + 1, leaves[s.before[i]]);
    Dag after = dag_new(s.after.size() + 1, DAG_EXPSEQ);
    for (std::size_t i = 0; i < s.after.size(); ++i) dag_set_op(after, i + 1, keys[s.after[i]]);
    return seq({before, dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], t), after});
}

// Entries alike whose order a read once changed, each with how they share their nodes.
TEST_F(EncodeTest, TableEntriesAlikeSharingNodesGiveOneText) {
    const struct {
        const char* name;
        AlikeEntries shape;
    } rows[] = {
        // Two values that are keys of other entries, a key listed after the table: the order
        // by sharing signatures followed the buckets here.
        {"values that are other entries' keys",
         {2, {{0, 0}, {1, 1}, {1, 0}, {1, 0}, {1, 1}}, {-1, -2, 4, 1, -3}, {{0, 1}, {0, 0}, {0, 1}}, {1, 1}, {0}}},
        // An entry whose value is its own key beside two entries each holding the other's key:
        // every node of the three has the same number of edges from alike places.
        {"an entry its own value beside two holding each other's key",
         {2, {{1, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 1}}, {1, 0, -1, 3, -2}, {{0, 0}, {0, 0}}, {0, 1}, {}}},
        // Each entry's value the key of the next in its ring: a ring of six beside two of three.
        {"a ring of six entries beside two rings of three",
         {1, std::vector<std::pair<std::size_t, std::size_t>>(12, {0, 0}), {1, 2, 3, 4, 5, 0, 7, 8, 6, 10, 11, 9},
          {}, {}, {}}},
        {"a ring of six beside two of three, a key of a ring of three listed after",
         {1, std::vector<std::pair<std::size_t, std::size_t>>(12, {0, 0}), {1, 2, 3, 4, 5, 0, 7, 8, 6, 10, 11, 9},
          {}, {}, {10}}},
    };
    for (const auto& r : rows)
        expectOneTextOverRounds([&](bool reversed) { return buildAlikeEntries(r.shape, reversed); }, r.name);
}

// The same over shapes drawn at random.
TEST_F(EncodeTest, TableEntriesAlikeSharingNodesAtRandomGiveOneText) {
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&rng](std::size_t n) { return std::size_t(rng() % n); };
        AlikeEntries s;
        s.leaves = 2 + pick(5);
        const std::size_t entries = 2 + pick(6);
        for (std::size_t e = 0; e < entries; ++e) s.keys.emplace_back(pick(s.leaves), pick(s.leaves));
        for (std::size_t e = 0; e < entries; ++e) {
            if (pick(3) == 0) {
                s.values.push_back(long(pick(entries)));
            } else {
                s.values.push_back(-1 - long(s.valuePairs.size()));
                s.valuePairs.emplace_back(pick(s.leaves), pick(s.leaves));
            }
        }
        for (std::size_t n = pick(3); n > 0; --n) s.before.push_back(pick(s.leaves));
        for (std::size_t n = pick(3); n > 0; --n) s.after.push_back(pick(entries));
        const std::string name = "seed " + std::to_string(seed);
        expectOneTextOverRounds([&](bool reversed) { return buildAlikeEntries(s, reversed); }, name.c_str());
        if (HasFailure()) break;
    }
}

// The edges of the graph of Cai, Furer and Immerman over the complete graph on four vertices:
// at each base vertex four middle vertices (one for each even set of its three edges) and two
// ends for each of its edges, a middle vertex joined to the end of each edge its set holds or
// not; across a base edge the ends are joined straight, or crossed for the first edge when
// `twisted`.  Every vertex has three edges; the two forms are not isomorphic, and colour
// refinement tells them apart neither whole nor with one vertex or edge set apart.  Vertices
// are numbered from `first`, forty of them.
std::vector<std::pair<std::size_t, std::size_t>> twistableGraph(bool twisted, std::size_t first) {
    const std::pair<std::size_t, std::size_t> base[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    const unsigned evenSets[] = {0b000, 0b011, 0b101, 0b110};   // over a base vertex's three edges
    // The place of base edge e among the edges of its end v.
    auto place = [&base](std::size_t v, std::size_t e) {
        std::size_t k = 0;
        for (std::size_t f = 0; f < e; ++f) k += base[f].first == v || base[f].second == v;
        return k;
    };
    auto middle = [first](std::size_t v, std::size_t s) { return first + 4 * v + s; };
    auto end = [first](std::size_t v, std::size_t k, unsigned bit) { return first + 16 + 2 * (3 * v + k) + bit; };
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    for (std::size_t v = 0; v < 4; ++v)
        for (std::size_t s = 0; s < 4; ++s)
            for (std::size_t k = 0; k < 3; ++k) edges.emplace_back(middle(v, s), end(v, k, (evenSets[s] >> k) & 1));
    for (std::size_t e = 0; e < std::size(base); ++e) {
        const auto [v, w] = base[e];
        for (unsigned bit = 0; bit < 2; ++bit)
            edges.emplace_back(end(v, place(v, e), bit), end(w, place(w, e), bit ^ unsigned(twisted && e == 0)));
    }
    return edges;
}

// Entries alike in content (each key and value a CATENATE of two STOP nodes) that make graphs
// which colour refinement cannot tell apart even with one entry set apart: each edge of the
// graph above (or of two copies side by side) is two entries holding each other's key, keys
// made of the edge's vertices.  In the two forms side by side, an entry of one and the
// corresponding entry of the other get the same colours and certificates, yet no map of the DAG
// carries one onto the other, and writing either first gives another text.
TEST_F(EncodeTest, TableEntriesRefinementCannotTellApartGiveOneText) {
    const struct {
        const char* name;
        std::vector<bool> twisted;   // the graphs side by side, straight or twisted
    } rows[] = {
        {"a straight graph beside a twisted one", {false, true}},
        {"a twisted graph beside a straight one", {true, false}},
        {"two straight graphs", {false, false}},
    };
    for (const auto& r : rows) {
        AlikeEntries s;
        for (bool twisted : r.twisted) {
            for (const auto& [x, y] : twistableGraph(twisted, s.leaves)) {
                const long k = long(s.keys.size());
                s.keys.insert(s.keys.end(), {{x, y}, {y, x}});
                s.values.insert(s.values.end(), {k + 1, k});
            }
            s.leaves += 40;
        }
        expectOneTextOverRounds([&](bool reversed) { return buildAlikeEntries(s, reversed); }, r.name);
    }
}

// Two entries of a table alike in content (STOP to STOP), told apart only by the names beside
// their values in the sequence after the table.  Which entry is written first follows a hash of
// those names and their places (the value beside "delta" comes first whichever entry was
// inserted first).  The hash is the writer's own, so these texts are the same whatever standard
// library the program is built with (libstdc++'s string hash wrote "alpha" before "delta" when
// it was inserted first).
TEST_F(EncodeTest, AlikeEntriesToldApartByNamesAreWrittenInAFixedOrder) {
    const struct {
        const char* first;    // the name beside the value of the entry inserted first
        const char* second;
        const char* text;
    } rows[] = {
        {"gamma", "delta", "6%=G%&falseGE&#DDDD6$%&gammaGF)6$%&deltaGF'"},
        {"delta", "gamma", "6%=G%&falseGE&#DDDD6$%&deltaGF'6$%&gammaGF)"},
        {"alpha", "delta", "6%=G%&falseGE&#DDDD6$%&alphaGF)6$%&deltaGF'"},
        {"delta", "alpha", "6%=G%&falseGE&#DDDD6$%&deltaGF'6$%&alphaGF)"},
        {"beta", "gamma", "6%=G%&falseGE&#DDDD6$%%betaGF'6$%&gammaGF)"},
        {"gamma", "beta", "6%=G%&falseGE&#DDDD6$%&gammaGF'6$%%betaGF)"},
    };
    for (const auto& r : rows) {
        Dag values[2] = {dag_new0(DAG_STOP), dag_new0(DAG_STOP)};
        Dag t = hash_new(4);
        for (Dag v : values) hash_insert(reinterpret_cast<DagKey>(dag_new0(DAG_STOP)), reinterpret_cast<DagWord>(v), t);
        Dag d = seq({dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], t),
                     seq({name(r.first), values[0]}), seq({name(r.second), values[1]})});
        EXPECT_EQ(dag_to_text(d), r.text) << r.first;
    }
}

TEST_F(EncodeTest, RandomDagsRoundTrip) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomDag gen(seed);
        Dag d = gen.make(static_cast<int>(seed % 7));
        std::string text = dag_to_text(d);
        ASSERT_FALSE(text.empty()) << seed;
        std::string error;
        Dag back = dag_from_text(text, &error);
        ASSERT_NE(back, nullptr) << "seed " << seed << ": " << error << "\n" << text;
        EXPECT_TRUE(dag_equal(back, d)) << "seed " << seed << "\n" << text;
        EXPECT_EQ(dag_to_text(back), text) << "seed " << seed;
        if (seed % 50 == 0) storage_reset();
    }
}

TEST_F(EncodeTest, LargeValuesRoundTrip) {
    Dag bigInt = dag_integer_from_text("7" + std::string(100000, '3'));
    Dag sum = dag_new(2001, DAG_SUM);   // beyond the reader's eager size
    for (std::size_t i = 1; i < 2001; i += 2) {
        dag_set_op(sum, i, dag_name(("t" + std::to_string(i)).c_str()));
        dag_set_op(sum, i + 1, dag_of_int(static_cast<long>(i)));
    }
    Dag list = dag_new1(DAG_LIST, dag_new(1001, DAG_EXPSEQ));
    for (std::size_t i = 1; i < 1001; ++i) dag_set_op(dag_op(list, 1), i, sum);
    for (Dag d : {bigInt, sum, list}) {
        std::string text = dag_to_text(d);
        Dag back = dag_from_text(text);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(dag_equal(back, d));
        EXPECT_EQ(dag_to_text(back), text);
    }
}

// Integers around the length up to which the writer and the reader work in buffers of their
// own (64 digits) write the same text whether the characters go into a string, through a
// character sink or broken into lines, and read back equal.
TEST_F(EncodeTest, IntegersOfEveryLengthAlikeThroughEverySink) {
    auto charSink = [](void* data, int ch) { static_cast<std::string*>(data)->push_back(static_cast<char>(ch)); };
    for (std::size_t length : {1, 4, 5, 17, 63, 64, 65, 66, 128, 300}) {
        for (bool negative : {false, true}) {
            std::string digits = "9";
            for (std::size_t i = 1; i < length; ++i) digits += static_cast<char>('0' + (i * 7) % 10);
            Dag d = dag_integer_from_text((negative ? "-" : "") + digits);
            std::string text = dag_to_text(d);
            std::string viaSink;
            ASSERT_TRUE(dag_write(d, charSink, sink_ignore_error, 0, 0, &viaSink));
            EXPECT_EQ(viaSink, text) << length;
            std::string wrapped = dag_to_text(d, 0, 7), unwrapped;
            for (char c : wrapped)
                if (c != '\n') unwrapped += c;
            EXPECT_EQ(unwrapped, text) << length;
            Dag back = dag_from_text(text);
            ASSERT_NE(back, nullptr) << length;
            EXPECT_TRUE(dag_equal(back, d)) << length;
            EXPECT_EQ(dag_integer_to_text(back), (negative ? "-" : "") + digits) << length;
        }
    }
}

// The digit characters of an integer as the format defines them, for the tests' own check:
// decimal digits from the least significant, a digit and the next as one character (43 + the
// pair's value) when that value is below 80, else the digit alone (33 + digit).
std::string expectedIntegerText(const std::string& decimal) {
    bool negative = decimal[0] == '-';
    std::string digits(decimal.rbegin(), decimal.rend() - (negative ? 1 : 0));
    EXPECT_LE(digits.size(), 57u);   // the count in one character
    std::string text(1, negative ? '!' : '"');
    text += static_cast<char>(33 + digits.size());
    for (std::size_t i = 0; i < digits.size();) {
        int x = digits[i] - '0';
        if (i + 1 < digits.size() && 10 * (digits[i + 1] - '0') + x < 80) {
            text += static_cast<char>(43 + 10 * (digits[i + 1] - '0') + x);
            i += 2;
        } else {
            text += static_cast<char>(33 + x);
            ++i;
        }
    }
    return text;
}

// Integers of up to 20 digits, the lengths the writer and the reader take in one pass and
// just beyond: word boundaries, digits 8 and 9 (which never start a pair) in every place, and
// random ones.  Each is written as the format pairs its digits, into a string and through a
// character sink, and reads back equal from memory and through the callback, also with a line
// break between any two of its characters (which the reader must skip).
TEST_F(EncodeTest, ShortIntegersAsTheFormatPairsTheirDigits) {
    std::vector<std::string> values = {"0", "7", "8", "10", "79", "80", "89", "98", "99", "100", "808",
                                       "9999", "10000", "99999999", "100000000", "999999999999",
                                       "1000000000000", "9898989898989898", "8989898989898989",
                                       "9999999999999999", "10000000000000000", "9223372036854775807",
                                       "18446744073709551616", "80000000000000000008"};
    std::mt19937 rng(11);
    for (int k = 0; k < 300; ++k) {
        std::string v(1, static_cast<char>('1' + rng() % 9));
        for (std::size_t length = 1 + rng() % 20; v.size() < length;)
            v += static_cast<char>('0' + (rng() % 3 == 0 ? 8 + rng() % 2 : rng() % 10));
        values.push_back(v);
    }
    auto charSink = [](void* data, int ch) { static_cast<std::string*>(data)->push_back(static_cast<char>(ch)); };
    for (const std::string& magnitude : values) {
        for (bool negative : {false, true}) {
            if (negative && magnitude == "0") continue;
            std::string decimal = (negative ? "-" : "") + magnitude;
            SCOPED_TRACE(decimal);
            Dag d = dag_integer_from_text(decimal);
            std::string text = expectedIntegerText(decimal);
            EXPECT_EQ(dag_to_text(d), text);
            std::string viaSink;
            ASSERT_TRUE(dag_write(d, charSink, sink_ignore_error, 0, 0, &viaSink));
            EXPECT_EQ(viaSink, text);
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                std::string broken = text.substr(0, cut) + (cut < text.size() ? "\n" : "") + text.substr(cut);
                ReadOutcome inMemory = readOneWay(broken, true);
                ReadOutcome viaCallback = readOneWay(broken, false);
                ASSERT_TRUE(inMemory.read) << cut << ": " << inMemory.message;
                ASSERT_TRUE(viaCallback.read) << cut;
                EXPECT_EQ(dag_integer_to_text(inMemory.dag), decimal) << cut;
                EXPECT_TRUE(dag_equal(inMemory.dag, d)) << cut;
                EXPECT_TRUE(dag_equal(viaCallback.dag, d)) << cut;
                EXPECT_EQ(inMemory.countAfter, viaCallback.countAfter) << cut;
            }
        }
    }
}

// A write into a string adds to what the string holds, in pieces or not: a text several times
// the writer's own buffer long, and a write that fails after a long text (the string then
// holds what was written before the failure, as a character sink would have received it).
TEST_F(EncodeTest, AWriteIntoAStringAddsToWhatItHolds) {
    auto charSink = [](void* data, int ch) { static_cast<std::string*>(data)->push_back(static_cast<char>(ch)); };
    Dag items = dag_new(401, DAG_EXPSEQ);
    for (std::size_t i = 1; i < 401; ++i) dag_set_op(items, i, dag_of_int(static_cast<long>(i * 7919) - 1000000));
    dag_set_op(items, 200, dag_integer_from_text(std::string(700, '3')));
    Dag bad = dag_copy(items);
    dag_set_op(bad, 400, dag_new1(DAG_FOREIGN, dag_one));
    for (Dag d : {items, bad}) {
        std::string viaString = "prefix", viaSink = "prefix";
        bool okString = dag_write(d, sink_append_string, sink_ignore_error, 0, 0, &viaString);
        bool okSink = dag_write(d, charSink, sink_ignore_error, 0, 0, &viaSink);
        EXPECT_EQ(okString, d == items);
        EXPECT_EQ(okSink, okString);
        EXPECT_GT(viaSink.size(), 2000u);
        EXPECT_EQ(viaString, viaSink);
    }
    EXPECT_EQ(dag_to_text(bad), "");
}

TEST_F(EncodeTest, FixtureTexts) {
    // Each line of the fixture: a DAG text that must read and write back byte for byte.
    std::ifstream in(std::string(build_paths::test_data()) + "/tovu/dag_texts.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string error;
        Dag d = dag_from_text(line, &error);
        ASSERT_NE(d, nullptr) << line << ": " << error;
        EXPECT_EQ(dag_to_text(d), line);
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

TEST_F(EncodeTest, FuzzRegressions) {
    // Inputs the fuzzer once found; each must read, write and read back to an equal DAG.
    for (const char* file : {"fuzz_hashtab_pair_order.bin"}) {
        std::ifstream in(std::string(build_paths::test_data()) + "/tovu/" + file, std::ios::binary);
        ASSERT_TRUE(in.good()) << file;
        std::stringstream bytes;
        bytes << in.rdbuf();
        Dag first = dag_from_text(bytes.str());
        ASSERT_NE(first, nullptr) << file;
        std::string written = dag_to_text(first);
        ASSERT_FALSE(written.empty()) << file;
        Dag second = dag_from_text(written);
        ASSERT_NE(second, nullptr) << file;
        EXPECT_TRUE(dag_equal(first, second)) << file;
    }
}

// ---- byte packer -------------------------------------------------------------------------------------

TEST_F(EncodeTest, PackerGolden) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string packed;
    } rows[] = {
        {"empty", "", "1:"},
        {"abc", "abc", "=eRA4="},
        {"100 x A", std::string(100, 'A'), "=TJ=TJ" + std::string(16, ':') + "1:"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(enc_pack(r.bytes), r.packed) << r.name;
        std::string out, error;
        ASSERT_TRUE(enc_unpack(r.packed, &out, &error)) << r.name << ": " << error;
        EXPECT_EQ(out, r.bytes) << r.name;
    }
    EXPECT_EQ(enc_pack(std::string(100, 'A')).size(), 24u);
}

TEST_F(EncodeTest, PackerRoundTripsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::mt19937 rng(7);
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += static_cast<char>(rng() & 0xFF);
    std::string pattern;
    for (int i = 0; i < 5000; ++i) pattern += static_cast<char>("\x00\xFF\x10 "[i % 4]);
    for (const std::string& bytes : {all, all + all + all, noise, pattern, std::string(1, '\0')}) {
        std::string packed = enc_pack(bytes);
        for (char c : packed) ASSERT_TRUE((c >= ':' && c <= 'y') || (c >= '1' && c <= '6')) << int(c);
        std::string out;
        ASSERT_TRUE(enc_unpack(packed, &out));
        EXPECT_EQ(out, bytes);
    }
}

TEST_F(EncodeTest, UnpackerErrors) {
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    } rows[] = {
        {"empty", "", "unexpected EOF"},
        {"no end digit", "=eRA", "unexpected EOF"},
        {"digit without group", "1", "unexpected EOF"},
        {"inside a literal", "2;", "ran out of bits in the middle of a byte"},
        {"literal cut by the end digit", "=eRA3=", "ran out of bits in the middle of a byte"},
        {"bad character", "=~", "invalid character in packed data"},
        {"bad digit", "7:", "invalid character in packed data"},
        {"bad last group", "1~", "invalid character in packed data"},
    };
    for (const Row& r : rows) {
        std::string out, error;
        EXPECT_FALSE(enc_unpack(r.text, &out, &error)) << r.name;
        EXPECT_EQ(error, r.message) << r.name;
    }
    std::string out;
    EXPECT_TRUE(enc_unpack("=eR\nA4=", &out));   // line breaks carry nothing
    EXPECT_EQ(out, "abc");
}

// dag_to_text against the writer's character-at-a-time path: long and short texts one after
// another (the text of one call carries nothing into the next), with and without line breaks.
TEST_F(EncodeTest, TextsOneAfterAnotherMatchTheCharacterPath) {
    auto byCharacters = [](const DagWord* d, int lineWidth) {
        std::string text;
        EXPECT_TRUE(dag_write(
            d, [](void* data, int ch) { static_cast<std::string*>(data)->push_back(static_cast<char>(ch)); },
            sink_ignore_error, lineWidth, 0, &text));
        return text;
    };
    constexpr int kItems = 100000;   // a text of more than half a megabyte
    Dag big = dag_new(kItems + 1, DAG_EXPSEQ);
    for (int i = 1; i <= kItems; ++i) dag_set_op(big, static_cast<std::size_t>(i), dag_of_int(i * 7919L));
    Dag small = seq({name("x"), dag_of_int(-3)});
    struct Row {
        const char* name;
        Dag dag;
        int lineWidth;
    };
    const Row rows[] = {{"long", big, 0},  {"short after long", small, 0}, {"long again", big, 0},
                        {"long, lines", big, 79}, {"short, lines", small, 79}};
    for (const Row& row : rows) {
        const std::string text = dag_to_text(row.dag, 0, row.lineWidth);
        EXPECT_EQ(text, byCharacters(row.dag, row.lineWidth)) << row.name;
        if (row.dag == big && row.lineWidth == 0) {
            EXPECT_GT(text.size(), std::size_t(kItems) * 3) << row.name;
        }
    }
}

}  // namespace

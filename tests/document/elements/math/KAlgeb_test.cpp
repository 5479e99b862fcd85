// KAlgeb: the statement split of a text (the 32-statement limit, one statement as itself, texts
// that end the loop), the error text of a text that does not parse, assignment without copying
// what is already held, printing, and copies that outlive the storage they came from.
#include "document/elements/math/KAlgeb.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/document/document_env.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"

namespace {

// The string travels through the void* argument: the first callback appends each character to it,
// and the second discards what it is handed.
std::string printed(const DagWord* dag) {
    std::string out;
    print_expression(
        dag, [](void* data, int ch) { static_cast<std::string*>(data)->push_back(static_cast<char>(ch)); },
        [](void*, const char*) {}, 0, 0, &out);
    return out;
}

std::string textOf(const KAlgeb& holder) {
    KString out;
    holder.toText(out);
    return out.text();
}

class KAlgebTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps nodes of one test out of the next. No Dag pointer may be
    // carried from one test to another.
    void SetUp() override { storage_reset(); }
    void TearDown() override { storage_reset(); }
};

TEST_F(KAlgebTest, FortyStatementsKeepTheFirstThirtyTwoInAStatementSequence) {
    std::string text;
    // The pieces run from "a1 := 1; " to "a40 := 40; ", so the last eight lie beyond the limit.
    for (int i = 1; i <= 40; ++i) text += "a" + std::to_string(i) + " := " + std::to_string(i) + "; ";
    KAlgeb holder(text.c_str());
    const DagWord* e = holder.expression();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(dag_type(e), DAG_STATSEQ);
    // The length is one more than the number of operands: 32 statements give 33.
    ASSERT_EQ(dag_length(e), std::size_t(KAlgeb::MAX_STATEMENTS) + 1);
    // Operands count from 1, so operand i must be statement i. This shows that the first 32 are
    // kept, in their order, and not some other 32.
    for (int i = 1; i <= KAlgeb::MAX_STATEMENTS; ++i) {
        const DagWord* s = dag_op(e, std::size_t(i));
        ASSERT_EQ(dag_type(s), DAG_ASSIGN) << i;
        EXPECT_EQ(printed(s), "a" + std::to_string(i) + " := " + std::to_string(i)) << i;
    }
}

TEST_F(KAlgebTest, TextsEndTheSplitWhereverTheirStatementsEnd) {
    // The type decides what is checked: 0 expects no expression. A null expected text with a
    // nonzero type, as for "a; b;", only skips the comparison of the print.
    struct Row {
        const char* name;
        const char* text;
        const char* expected;   // the printed expression; null: none held
        unsigned type;          // of the held expression
    } rows[] = {
        {"one statement is kept as itself", "x + 1;", "x+1", DAG_SUM},
        {"blanks only", "   \t\n  ", nullptr, 0},
        {"a comment only", "# nothing to see", nullptr, 0},
        {"blanks after the last statement", "y^2;    \n\t ", "y^2", DAG_PROD},
        {"a comment after the last statement", "f(z); # done", "f(z)", DAG_FUNCTION},
        {"empty statements are dropped", "; ; p; ;", "p", DAG_NAME},
        {"two statements", "a; b;", nullptr, DAG_STATSEQ},
        {"the empty text", "", nullptr, 0},
        {"a statement without terminator is repaired", "q * r", "q*r", DAG_PROD},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KAlgeb holder(r.text);
        if (!r.type) {
            EXPECT_EQ(holder.expression(), nullptr);
            KString source;
            // The return value is true when no expression is held. The text then tells the cases
            // apart: empty here, the parser's message after a failed parse.
            EXPECT_TRUE(holder.sourceText(source));
            EXPECT_STREQ(source.text(), "") << "a text with no statement holds no error";
            continue;
        }
        ASSERT_NE(holder.expression(), nullptr);
        EXPECT_EQ(dag_type(holder.expression()), r.type);
        if (r.expected) {
            EXPECT_EQ(textOf(holder), r.expected);
        }
        KString source;
        EXPECT_FALSE(holder.sourceText(source));
    }
}

TEST_F(KAlgebTest, TextThatDoesNotParseHoldsTheParserError) {
    for (const char* text : {"x := := ;", "proc( end end"}) {
        SCOPED_TRACE(text);
        const char* error = nullptr;
        // Parsing directly first yields the parser's own message, so the test does not fix its
        // wording.
        ASSERT_EQ(parse_text_full(text, &error, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false), nullptr);
        ASSERT_NE(error, nullptr);
        // Copied before the holder parses the same text again, so the comparison does not depend
        // on what that parse does to the message.
        std::string expected = error;
        // An empty message would look the same as a text with no statement, and the comparison
        // below would prove nothing.
        ASSERT_FALSE(expected.empty());
        KAlgeb holder(text);
        EXPECT_EQ(holder.expression(), nullptr);
        KString source;
        ASSERT_TRUE(holder.sourceText(source));
        EXPECT_EQ(std::string(source.text()), expected);
        EXPECT_EQ(textOf(holder), "");
    }
}

TEST_F(KAlgebTest, AssigningTheHeldExpressionFreesAndCopiesNothing) {
    KAlgeb holder(parse_text("a + b + 1;"));
    const DagWord* held = holder.expression();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(textOf(holder), "a+b+1") << "the one-line print of a sum";
    // Read after the printing above, so that only the assignment lies between the two readings.
    std::uint64_t generation = storage_generation();
    holder.assign(held);
    // The same pointer, not just an equal expression, shows that no copy was made.
    EXPECT_EQ(holder.expression(), held);
    EXPECT_EQ(storage_generation(), generation) << "an area was freed";

    // A part of the held expression is copied out before the area is freed.
    holder.assign(dag_op(held, 1));
    ASSERT_NE(holder.expression(), nullptr);
    EXPECT_EQ(textOf(holder), "a");
    holder.assign(nullptr);
    EXPECT_EQ(holder.expression(), nullptr);
    EXPECT_EQ(textOf(holder), "");
}

TEST_F(KAlgebTest, CopyOutlivesTheStorageItCameFrom) {
    StorageArea* source = storage_new(0, "kalgeb-test-source");
    Dag parsed = nullptr;
    {
        // Nodes go into the source area only while this push is in scope. The copies below are
        // made after it has ended.
        StoragePush push(source);
        parsed = parse_text("[sin(x)^2 + cos(x)^2, \"text\", 3/4, 1.5];");
    }
    ASSERT_NE(parsed, nullptr);
    // Printed while the source still exists. After the deletion parsed dangles, and only this
    // string may be compared.
    std::string expected = printed(parsed);
    KAlgeb copy(parsed);
    KAlgeb assigned;
    assigned.assign(parsed);
    storage_delete(source);   // AddressSanitizer reports any read of it
    storage_reset();
    EXPECT_EQ(textOf(copy), expected);
    EXPECT_EQ(textOf(assigned), expected);
    // The root of the copy must lie in the holder's own area.
    EXPECT_TRUE(StorageExtents(copy.area()).holds(copy.expression()));
}

TEST_F(KAlgebTest, FailedCopyHoldsNothing) {
    // A CONTROL node cannot be copied.
    Dag list = dag_new1(DAG_LIST, dag_new1(DAG_EXPSEQ, dag_new0(DAG_CONTROL)));
    KAlgeb holder(list);
    EXPECT_EQ(holder.expression(), nullptr);
    // An empty chain shows that the failed copy left no partial nodes behind in the area.
    EXPECT_EQ(holder.area()->smallChain, nullptr);
    KAlgeb held(parse_text("u;"));
    // A failed assignment does not keep the old expression: u is gone afterwards.
    held.assign(list);
    EXPECT_EQ(held.expression(), nullptr);
    EXPECT_EQ(textOf(held), "");
    KAlgeb empty;
    EXPECT_EQ(empty.expression(), nullptr);
    // The initial text makes the check meaningful: it must be overwritten with an empty one.
    KString source("unchanged");
    EXPECT_TRUE(empty.sourceText(source));
    EXPECT_STREQ(source.text(), "");
}

}  // namespace

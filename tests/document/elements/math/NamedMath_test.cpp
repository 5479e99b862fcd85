// The named math element: its records (and the older "MATHOBJ"), emptiness, and execution as a
// quiet evaluation of its name.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "document/elements/DocumentSession.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/styles/WorksheetTagTable.h"
#include "tests/document/elements/common/text_fixture.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"

namespace {

using namespace textfixture;

// A document whose kernel knows the values a test gives it; any other name gets nothing.
class KernelDocument : public Document, public DocumentSession {
public:
    // The document is its own session, so evaluations asked of the session land in evaluateString
    // below and can be inspected through requests.
    DocumentSession* kernelSession() override { return this; }
    // Returns null once a test resets vars, although kernelSession still answers. That lets a test
    // take away the interface variables alone.
    KInterfaceVars* interfaceVars() const override { return vars.get(); }
    DagWord* evaluateString(const char* text) override {
        // Recorded before the lookup, so a name without a value still counts as a request.
        requests.push_back(text);
        auto it = values.find(text);
        // Two kinds of failure stay apart here: a name that is not in the map gives a null
        // pointer, while a name mapped to dag_NULL gives that Dag.
        return it == values.end() ? nullptr : it->second;
    }
    std::map<std::string, Dag> values;
    std::vector<std::string> requests;
    std::unique_ptr<KInterfaceVars> vars = std::make_unique<KInterfaceVars>();
};

std::string printed(const DagWord* d) { return d ? print_to_text(d) : "<none>"; }

class NamedMathTest : public TextFixture {
protected:
    void SetUp() override {
        registerTextReaders();
        registerNamedMathReaders();
        // kernel and doc point to one object. The fixture works through doc, and the tests reach
        // values, requests and vars through the typed pointer.
        kernel = new KernelDocument;
        doc = kernel;
        root = new SectionElement();
        doc->setRoot(root);
        view = std::make_unique<ByteView>(doc);
        view->makeWindow();
        plainStyle = paraStyle([](ParaStyle&) {});
    }
    void TearDown() override {
        // The tag table outlives a single test, so both tags handled here are detached again
        // before the base class tears down the document.
        worksheetTagTable.registerReader("R5MATHOBJ", nullptr);
        worksheetTagTable.registerReader("MATHOBJ", nullptr);
        TextFixture::TearDown();
    }
    KernelDocument* kernel = nullptr;
};

// The records are joined into one string and read back in a single run, so a reader that stops too
// early or too late also spoils the element after it. The fourth name holds a quote that has to
// survive the quoting of the record.
TEST_F(NamedMathTest, RecordsRoundTripWithNameStyleAndExpression) {
    struct Row {
        const char* name;
        const char* source;   // null: no expression
        int style;
    } rows[] = {{"~A1+1;", "x^2+1;", 20}, {"", "[a, b];", 7}, {"3.5;", nullptr, 20}, {"quote\"d", "y;", 300}};
    std::string bytes;
    for (const Row& r : rows) {
        NamedMathElement math{std::string(r.name)};
        if (r.source) math.setExpression(parse_text(r.source));
        math.setStyleIndex(r.style);
        const std::string record = recordOf(math);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        ASSERT_EQ(record.rfind("{R5MATHOBJ ", 0), 0u) << record;
        bytes += record;
    }
    auto back = readRecords(bytes);
    ASSERT_EQ(back.size(), std::size(rows));
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        auto* math = dynamic_cast<NamedMathElement*>(back[i].get());
        ASSERT_NE(math, nullptr);
        EXPECT_EQ(math->elementKind(), KIND_NAMED_MATH);
        EXPECT_EQ(math->name(), rows[i].name);
        EXPECT_EQ(math->styleIndex(), rows[i].style);
        if (rows[i].source) {
            // Both sides go through the same printer, so the comparison ignores how the source
            // text was spelled and needs no knowledge of the encoded form.
            EXPECT_EQ(printed(math->expression()), print_to_text(parse_text(rows[i].source)));
        } else {
            // An element that never had an expression comes back with a NULL Dag and not with a
            // null pointer. Code that looks for an absent expression after reading has to accept
            // both.
            ASSERT_NE(math->expression(), nullptr);
            EXPECT_TRUE(dag_is_null(math->expression()));
        }
    }
}

TEST_F(NamedMathTest, RecordEdgeCases) {
    // A zero entry means that the style has no new number. With 301 mapped to 260, style 301
    // becomes 260, while 300 finds zero and stays 300.
    readState.charStyleRenumber.assign(512, 0);
    readState.charStyleRenumber[301] = 260;
    const std::string x = encodedExpression(parse_text("x;"));
    // An expression that cannot be read leaves the name (a spreadsheet cell's input) and no
    // expression; the worksheet's read reports the damage.
    struct Row {
        // Each row changes one thing against a sound record. For the style, 70000 exceeds 65535
        // and yields 20, the same number the unaffected rows carry; it is not cut down to its low
        // 16 bits.
        const char* what;
        std::string record;
        const char* name;
        int style;
        bool expression;   // false: the element has none
    } rows[] = {
        {"the older tag turns % into ~", "{MATHOBJ \"%a%b\" 20 " + x + "}", "~a~b", 20, true},
        {"the current tag keeps %", "{R5MATHOBJ \"%a\" 20 " + x + "}", "%a", 20, true},
        {"a mapped user style is renumbered", "{R5MATHOBJ \"n\" 301 " + x + "}", "n", 260, true},
        {"an unmapped user style keeps its number", "{R5MATHOBJ \"n\" 300 " + x + "}", "n", 300, true},
        {"an index beyond 16 bits gives the result style", "{R5MATHOBJ \"n\" 70000 " + x + "}", "n", 20, true},
        {"an expression that cannot be read keeps the name", "{R5MATHOBJ \"n\" 20 \"@@\" }", "n", 20, false},
        {"a bare word for the expression keeps the name", "{R5MATHOBJ \"a;\" 20 NULL }", "a;", 20, false},
        {"a missing expression keeps the name", "{R5MATHOBJ \"n\" 20 }", "n", 20, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto back = readBeforeText(r.record, &readState);
        // Even the records with a damaged or missing expression must give one element, since the
        // name in them is still worth keeping.
        ASSERT_EQ(back.size(), 1u);
        auto* math = dynamic_cast<NamedMathElement*>(back[0].get());
        ASSERT_NE(math, nullptr);
        EXPECT_EQ(math->name(), r.name);
        EXPECT_EQ(math->styleIndex(), r.style);
        if (r.expression)
            EXPECT_EQ(printed(math->expression()), "x");
        else
            EXPECT_EQ(math->expression(), nullptr);
    }
}

// The first element goes from no expression to NULL and then to a name, so the last step shows
// that a name alone is enough to make it non-empty.
TEST_F(NamedMathTest, EmptyOnlyWithoutNameAndWithoutExpression) {
    NamedMathElement none{std::string()};
    EXPECT_TRUE(none.isEmpty()) << "no expression";
    none.setExpression(dag_NULL);
    EXPECT_TRUE(none.isEmpty()) << "NULL";
    none.setName("a");
    EXPECT_FALSE(none.isEmpty()) << "a name";
    NamedMathElement shown{std::string()};
    shown.setExpression(parse_text("y;"));
    EXPECT_FALSE(shown.isEmpty()) << "an expression";
}

TEST_F(NamedMathTest, FromAnExpressionItIsNamedByItsPrintAndCopiesKeepBoth) {
    auto made = std::make_unique<NamedMathElement>(parse_text("a+b^2;"));
    // The name is the printed form without the terminating semicolon of the parsed source.
    EXPECT_EQ(made->name(), "a+b^2");
    EXPECT_EQ(printed(made->expression()), "a+b^2");
    std::unique_ptr<Element> copy(made->cloneElement());
    // The original is destroyed before the copy is examined, so a clone that leaned on its source
    // element would not pass unnoticed.
    made.reset();
    auto* math = dynamic_cast<NamedMathElement*>(copy.get());
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->name(), "a+b^2");
    EXPECT_EQ(printed(math->expression()), "a+b^2");
}

// The LaTeX export writes the expression as display LaTeX, without an environment of its own.
TEST_F(NamedMathTest, LatexExportWritesDisplayMathWithoutAnEnvironment) {
    auto* math = new NamedMathElement(std::string("~A1;"));
    // Name and expression are unrelated on purpose: the output then tells which of the two was
    // exported.
    math->setExpression(parse_text("x^2/y;"));
    paragraph({math});
    // Starting from -1 makes the final zero proof that the export stored its error count.
    int errors = -1;
    const std::string tex = latexOf(*math, errors);
    EXPECT_NE(tex.find("frac"), std::string::npos) << tex;
    EXPECT_EQ(tex.find("kelvolatex"), std::string::npos) << tex;
    EXPECT_EQ(tex.find("~A1"), std::string::npos) << "the name is not exported: " << tex;
    EXPECT_EQ(errors, 0);
}

TEST_F(NamedMathTest, ExecutionShowsTheKernelsValueOfTheName) {
    // The answer is an expression sequence with one member, and the element is expected to print
    // as plain 2.
    kernel->values["x"] = dag_new1(DAG_EXPSEQ, parse_text("2;"));
    // A NULL answer counts as no answer: Enter returns false and the old expression stays.
    kernel->values["n"] = dag_NULL;
    struct Row {
        const char* name;
        // This is the return value of the Enter command, not whether the kernel replied. The empty
        // name returns true although nothing is asked.
        bool answered;
        const char* shown;   // the expression afterwards
    } rows[] = {
        {"x", true, "2"},
        {"", true, "old"},
        {"unknown", false, "old"},
        {"n", false, "old"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* math = new NamedMathElement(std::string(r.name));
        math->setExpression(parse_text("old;"));
        paragraph({math});
        layoutAt(400);
        // All rows share one kernel, so the list is emptied to count only the request made by this
        // Enter.
        kernel->requests.clear();
        EXPECT_EQ(math->command(EditCommand(EditAction::Enter)), r.answered);
        EXPECT_EQ(printed(math->expression()), r.shown);
        EXPECT_EQ(kernel->requests.size(), r.name[0] ? 1u : 0u) << "an empty name asks nothing";
        EXPECT_EQ(math->name(), r.name);
    }
}

TEST_F(NamedMathTest, WithoutAKernelSessionNothingIsAsked) {
    // Only the interface variables go away; the session pointer is still valid. Evaluation has to
    // stop on the missing variables before it reaches evaluateString.
    kernel->vars.reset();
    auto* math = new NamedMathElement(std::string("x"));
    paragraph({math});
    EXPECT_FALSE(math->evaluateName());
    // The name x has no value here, so a false result alone could also come from an unanswered
    // request. The empty list rules that out.
    EXPECT_TRUE(kernel->requests.empty());
}

TEST_F(NamedMathTest, TheCaretShowsTheMathInputBar) {
    auto* math = new NamedMathElement(std::string("x"));
    paragraph({math});
    layoutAt(400);
    math->caretArrived();
    // Must hold before back() is called, which is undefined on an empty vector. Only the latest
    // entry is compared, so bars shown earlier do not matter.
    ASSERT_FALSE(view->window()->contextBars.empty());
    EXPECT_EQ(view->window()->contextBars.back().index, kMathContextBar);
    EXPECT_EQ(view->window()->contextBars.back().owner, math);
}

}  // namespace

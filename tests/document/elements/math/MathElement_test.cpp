// The math element: drawn typeset through a view of fixed metrics, exported as text and LaTeX,
// and its "XPPMATH" record written and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/elements/math/MathElement.h"
#include "document/export/LatexExport.h"
#include "document/records/KExportWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "tests/document/elements/common/text_fixture.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "typeset/devices/charcell.h"
#include "typeset/typeset.h"

namespace {

using namespace textfixture;

// The character-cell rendering at a width, as lines without their line feeds (leading and
// trailing blank lines and the indentation all lines share dropped).
std::vector<std::string> renderedLines(const char* source, int columns) {
    LayoutOptions options;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &options, interface_default_block());
    options.pageWidth = columns;
    int code = -1;
    std::string text = render_text_2d_string(parse_text(source), &options, &code);
    EXPECT_EQ(code, 0) << source;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, at, end - at);
        at = end + 1;
    }
    auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    while (!lines.empty() && blank(lines.front())) lines.erase(lines.begin());
    std::size_t indent = std::string::npos;
    for (const std::string& line : lines)
        if (!blank(line)) indent = std::min(indent, line.find_first_not_of(' '));
    for (std::string& line : lines) line.erase(0, std::min(indent, line.size()));
    return lines;
}

class MathElementTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        registerMathReaders();
    }
    void TearDown() override {
        worksheetTagTable.registerReader("XPPMATH", nullptr);   // other suites read "DAG" unread
        TextFixture::TearDown();
    }
    MathElement* mathOf(const char* source) { return new MathElement(parse_text(source), MathElement::kResultStyleIndex); }
};

// ---- layout and drawing ---------------------------------------------------------------------------

// Without an expression the element shows the empty-math placeholder but writes nothing.
TEST_F(MathElementTest, WithoutAnExpressionNothingIsWritten) {
    MathElement* math = new MathElement(nullptr, MathElement::kResultStyleIndex);
    paragraph({math});
    layoutAt(400);
    EXPECT_EQ(math->expression(), nullptr);
    EXPECT_EQ(written().find("XPPMATH"), std::string::npos) << written();
}

// A result is typeset in the math fonts (character styles 2 to 5 in the paragraph's style,
// with the element's style as the override), not as character text in a fixed-pitch face.
TEST_F(MathElementTest, DrawsTypesetInTheMathFonts) {
    MathElement* math = mathOf("x^2/y;");
    ParagraphElement* p = paragraph({math});
    layoutAt(400);
    view->drawn.clear();
    p->draw(0, 0, ElementRect{0, 0, 400, 1000});
    std::string all;
    for (const Drawn& d : view->drawn) all += d.text;
    EXPECT_EQ(all, "x2y") << "base, exponent and denominator, each its own text";
    EXPECT_GE(view->current.charStyle, 2);
    EXPECT_LE(view->current.charStyle, 11);
    EXPECT_EQ(view->current.overrideStyle, MathElement::kResultStyleIndex);
    EXPECT_GT(math->height, 2 * kFontHeight) << "a stacked fraction";
}

// ---- exports ---------------------------------------------------------------------------------------

// A result exported as text is its two-dimensional text at the writer's width (70 when the
// writer does not wrap), after a line break: a fraction keeps its three rows and a long sum
// breaks within the width.  A text export that dropped it would lose the worksheet's results.
TEST_F(MathElementTest, TextExportWritesTheTwoDimensionalTextAtTheWritersWidth) {
    std::string longSum;
    for (int i = 1; i <= 40; ++i) longSum += (i > 1 ? "+a" : "a") + std::to_string(i);
    longSum += ";";
    struct Row {
        const char* name;
        std::string source;
        int writerWidth;
        int columns;   // the rendering the export must hold
    } rows[] = {
        {"fraction, no wrapping", "x^2/y;", 0, 70},
        {"fraction at 70", "x^2/y;", 70, 70},
        {"long sum, no wrapping, breaks at 70", longSum, 0, 70},
        {"long sum at 40", longSum, 40, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ParagraphElement* p = paragraph({mathOf(r.source.c_str())});
        p->setOutput(true);
        std::ostringstream out;
        KExportWriter writer(&out, r.writerWidth);
        WalkControl control;
        control.exportWriter = &writer;
        control.flags = WALK_BEFORE | WALK_AFTER;
        walkTask(*p, WalkTask::ExportText, control);
        writer.writeString("", true);
        std::string text = out.str();
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(0, 2), "\r\n") << "the result starts on a line of its own: " << text;
        std::vector<std::string> exported;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            if (line.find_first_not_of(' ') != std::string::npos) exported.push_back(line);   // rows only
            at = end + 2;
        }
        std::vector<std::string> expected;
        for (const std::string& line : renderedLines(r.source.c_str(), r.columns))
            if (line.find_first_not_of(' ') != std::string::npos) expected.push_back(line);
        ASSERT_EQ(exported.size(), expected.size()) << text;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NE(exported[i].find(expected[i]), std::string::npos) << exported[i] << " / " << expected[i];
            EXPECT_LE(static_cast<int>(exported[i].size()), r.columns) << exported[i];
        }
        root->destroyChild(p);
    }
}

// In a LaTeX export the result is LaTeX in the "kelvolatex" environment (one environment with
// its paragraph's), not an empty environment.
TEST_F(MathElementTest, LatexExportWritesTheExpressionInItsEnvironment) {
    ParagraphElement* p = paragraph({mathOf("x^2/y;")});
    p->setOutput(true);
    int errors = -1;
    const std::string tex = latexOf(*root, errors);
    const std::size_t begin = tex.find("\\begin{kelvolatex}"), end = tex.find("\\end{kelvolatex}");
    ASSERT_NE(begin, std::string::npos) << tex;
    ASSERT_NE(end, std::string::npos) << tex;
    EXPECT_EQ(tex.find("\\begin{kelvolatex}", begin + 1), std::string::npos) << "one environment: " << tex;
    const std::string body = tex.substr(begin, end - begin);
    EXPECT_NE(body.find("frac"), std::string::npos) << tex;
    EXPECT_NE(body.find('x'), std::string::npos) << tex;
    EXPECT_EQ(errors, 0);
}

// ---- the record ------------------------------------------------------------------------------------

// The element keeps its own copy: the reader's storage, reset for every expression read,
// holds none of it (the sanitizer build reports a use after free otherwise).
TEST_F(MathElementTest, RecordsRoundTripWithTheStyleIndexAndTheExpression) {
    struct Row {
        const char* source;
        int style;
    } rows[] = {{"x^2+2*x+1;", 20}, {"[a, b/c, sin(x)];", 20}, {"f(x) = -3.5*y;", 7}, {"\"text\";", 300}};
    std::string bytes;
    for (const Row& r : rows) {
        MathElement math(parse_text(r.source), r.style);
        const std::string record = recordOf(math);
        ASSERT_EQ(record.rfind("{XPPMATH ", 0), 0u) << record;
        bytes += record;
    }
    auto back = readRecords(bytes);
    ASSERT_EQ(back.size(), std::size(rows));
    for (std::size_t i = 0; i < back.size(); ++i) {
        auto* math = dynamic_cast<MathElement*>(back[i].get());
        ASSERT_NE(math, nullptr) << rows[i].source;
        EXPECT_EQ(math->styleIndex(), rows[i].style) << rows[i].source;
        EXPECT_EQ(math->text(), print_to_text(parse_text(rows[i].source))) << rows[i].source;
        ASSERT_NE(math->expression(), nullptr);
    }
}

// A record as the character-text stand-in wrote it (the expression itself, not a one-element
// sequence) reads back and lays out typeset: a stacked fraction, one typeset line.
TEST_F(MathElementTest, RecordsOfTheCharacterTextReleaseLayOutTypeset) {
    KWorksheetWriter writer;
    writer.writeExpression(parse_text("x^2/y;"));
    auto back = readRecords("{XPPMATH 20 " + writer.getBuffer() + "}");
    ASSERT_EQ(back.size(), 1u);
    auto* math = dynamic_cast<MathElement*>(back[0].release());
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->text(), "x^2/y");
    ParagraphElement* p = paragraph({math});
    layoutAt(400);
    EXPECT_TRUE(math->mathLayout().valid());
    EXPECT_EQ(math->mathLayout().lineCount(), 1);
    EXPECT_GT(math->height, 2 * kFontHeight);
    view->drawn.clear();
    p->draw(0, 0, ElementRect{0, 0, 400, 1000});
    EXPECT_EQ(view->drawn.size(), 3u) << "x, its exponent and y";
}

TEST_F(MathElementTest, RecordEdgeCases) {
    readState.charStyleRenumber.assign(512, 0);
    readState.charStyleRenumber[301] = 260;
    const std::string x = encodedExpression(parse_text("x;"));
    const std::string null = encodedExpression(dag_NULL);
    struct Row {
        const char* name;
        std::string record;
        int expectedStyle;   // -2: no element
    } rows[] = {
        {"NULL gives no element", "{XPPMATH 20 " + null + "}", -2},
        {"an unmapped user style keeps its number", "{XPPMATH 300 " + x + "}", 300},
        {"a mapped user style is renumbered", "{XPPMATH 301 " + x + "}", 260},
        {"an index beyond 16 bits falls back to the result style", "{XPPMATH 70000 " + x + "}", 20},
        {"the older tag reads the same", "{DAG 20 " + x + "}", 20},
        {"an expression that is not an encoding gives nothing", "{XPPMATH 20 \"@@\" }", -2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto back = readBeforeText(r.record, &readState);
        if (r.expectedStyle == -2) {
            EXPECT_TRUE(back.empty());
            continue;
        }
        ASSERT_EQ(back.size(), 1u);
        auto* math = dynamic_cast<MathElement*>(back[0].get());
        ASSERT_NE(math, nullptr);
        EXPECT_EQ(math->styleIndex(), r.expectedStyle);
        EXPECT_EQ(math->text(), "x");
    }
}

TEST_F(MathElementTest, ACopyOwnsItsExpression) {
    auto original = std::make_unique<MathElement>(parse_text("x^2/y;"), 20);
    std::unique_ptr<Element> copy(original->cloneElement());
    original.reset();
    auto* math = dynamic_cast<MathElement*>(copy.get());
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->text(), "x^2/y");
    EXPECT_EQ(math->styleIndex(), 20);
}

}  // namespace

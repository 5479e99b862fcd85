// Exported worksheets compile: pdflatex reads the export of a worksheet with nested sections,
// groups with active and inert inputs, line-printed outputs, warnings and errors, paragraphs
// in built-in and user styles (one named "center", others with characters LaTeX cannot take in
// a name), centred and right-justified paragraphs and bold, italic and underlined runs, with
// both preambles and the project's style files (share/latex of the build tree); pdftotext
// finds every input and output text in the PDF.  Real worksheets, read from their files through
// the worksheet reader, compile the same way, with what their exports once broke on.  Groups of
// an input and its plot (EPS files of the driver "ps") print each plot on its input's page.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LatexFakes.h"
#include "SectionFakes.h"
#include "real_worksheet.h"
#include "document/edit/Document.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "kernel_link/KKernelSession.h"
#include "plot/plot_device.h"
#include "document/elements/plot/PlotData.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"
#include "tests/document/document_env.h"
#include "tests/support/build_paths.h"

namespace {

const char* const kInputs[] = {
    "x := 100%;   # a comment",
    "f := (a_1, b^2) -> a_1 & b^2 $ ~c;",
    "s := \"<tag>\" . {1, 2} . \\ \\\\ end;",
    "plot(sin(x), x = -Pi..Pi);",
};
const char* const kOutputs[] = {
    "x := 100%",
    "f := (a_1, b^2) -> a_1 & b^2 $ ~c   # kept",
    "s := <tag>{1, 2}\\n \\\\ {}",
};
// A 2-D input shows its typeset form, not its text.
const char* const k2dInput = "y := sqrt(x^2 + 1);";
const char* const k2dLatex = "$y:=\\sqrt{{x}^{2}+1}$";
const char* const kWarning = "Warning, `x` is implicitly declared local {50%}";
const char* const kError = "Error, (in f) invalid subscript selector: a_1^2 & $b$ < 3 > #4 ~5";

Element* para(int style, const char* env, std::initializer_list<Element*> children, bool output = false,
              const char* heading = "") {
    auto* p = new LatexParagraph(style, true, env, heading);
    p->setOutput(output);
    for (Element* c : children) p->insertChild(c, nullptr, kInsertAfter);
    return p;
}

Element* group(Element* input, std::initializer_list<Element*> outputs) {
    auto* g = new ExecutionGroup();
    g->insertChild(input, nullptr, kInsertAfter);
    for (Element* o : outputs) g->insertChild(o, nullptr, kInsertAfter);
    return g;
}

Element* output(int style, const char* text) {
    return para(style, "kelvottyout", {new LatexText(0, text, true)}, true);
}

// A section whose heading paragraph writes the section macro of its depth.
SectionElement* section(int level, const char* heading, std::initializer_list<Element*> children) {
    static const char* const macros[] = {"section", "subsection", "subsubsection"};
    auto* s = new SectionElement(level);
    Element* plain = s->firstChild();
    if (s->replaceChild(plain, para(3, "", {new LatexText(0, heading, true)}, false, macros[level > 3 ? 2 : level - 1])))
        delete plain;
    for (Element* c : children) s->insertChild(c, nullptr, kInsertAfter);
    return s;
}

int addPara(Document& doc, const char* name, int justification = 0) {
    auto s = std::make_unique<ParaStyle>();
    s->setName(name);
    s->justification = justification;
    return doc.styleSet()->addParaStyle(std::move(s), -1);
}

int addChar(Document& doc, const char* name) {
    auto s = std::make_unique<CharStyle>();
    s->setName(name);
    return doc.styleSet()->addCharStyle(std::move(s), -1);
}

void buildWorksheet(Document& doc) {
    auto* root = new SectionElement();
    doc.setRoot(root);
    doc.setDisplayTitle("/tmp/a worksheet/with % and # in its path {}.kws");
    int center = addPara(doc, "center");
    int notes = addPara(doc, "My Notes $&_ (2)");
    int centred = addPara(doc, nullptr, 3);
    int right = addPara(doc, nullptr, 2);
    int emph = addChar(doc, "Emph");
    int badChar = addChar(doc, "x}y^^Jz");

    auto* top = section(1, "Level one & 100%", {
        group(para(0, "kelvoinput", {new LatexInput(kInputs[0], true, true)}), {output(2, kOutputs[0])}),
        group(para(0, "kelvoinput", {new LatexInput(kInputs[1], true, true)}), {output(2, kOutputs[1])}),
        section(2, "Level two", {
            section(3, "Level three #3", {
                group(para(0, "", {new LatexInput(kInputs[2], false, true)}),
                      {output(2, kOutputs[2]), output(7, kWarning), output(8, kError)}),
                group(para(0, "kelvoinput", {new LatexInput(kInputs[3], true, true)}), {output(8, kError)}),
                group(para(0, "kelvoinput", {new LatexInput(k2dInput, true, true, k2dLatex)}), {}),
            }),
        }),
    });
    root->insertChild(top, nullptr, kInsertAfter);
    root->insertChild(para(18, "", {new LatexText(0, "A title in the built-in style", true)}), nullptr, kInsertAfter);
    root->insertChild(para(17, "", {new LatexText(0, "Fixed width: a_b #1 $2 {3} <4> \\5 ^6 ~7", true)}), nullptr,
                      kInsertAfter);
    root->insertChild(para(center, "", {new LatexText(0, "In the user style center", true)}), nullptr, kInsertAfter);
    root->insertChild(para(notes, "", {new LatexText(0, "Plain, ", true), new LatexText(0, "bold", true, 2),
                                      new LatexText(0, " italic", true, 1), new LatexText(0, " underlined", true, 4),
                                      new LatexText(emph, " emphasised", true, 0, "Emph"),
                                      new LatexText(badChar, " odd style", true, 3, "x}y^^Jz")}),
                      nullptr, kInsertAfter);
    const char* badNames[] = {"a{b", "c}d", "e\\f", "g%h", "i#j", "k~l", "m^^Jn", "o\xe9p"};
    for (const char* name : badNames) {
        int index = addPara(doc, name);
        root->insertChild(para(index, "", {new LatexText(0, name, true)}), nullptr, kInsertAfter);
    }
    root->insertChild(para(centred, "", {new LatexText(0, "Centred", true)}), nullptr, kInsertAfter);
    root->insertChild(para(right, "", {new LatexText(0, "Right-justified", true)}), nullptr, kInsertAfter);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text without blanks and line breaks; the typewriter font's quotes, which pdftotext
// reads as typographic ones (U+2018, U+2019), as the ASCII characters they show.
std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (text.compare(i, 3, "\xE2\x80\x98") == 0 || text.compare(i, 3, "\xE2\x80\x99") == 0) {
            out += text[i + 2] == '\x98' ? '`' : '\'';
            i += 2;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') {
            out += c;
        }
    }
    return out;
}

TEST(LatexPdflatex, ExportedWorksheetCompilesWithBothPreambles) {
    for (bool latex2e : {true, false}) {
        SCOPED_TRACE(latex2e ? "LaTeX 2e" : "LaTeX 2.09");
        Document doc;
        buildWorksheet(doc);
        char dir[] = "/tmp/kelvo_latex_export_XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        const std::string stem = "sheet";
        const std::string tex = std::string(dir) + "/" + stem + ".tex";
        {
            std::ofstream out(tex, std::ios::binary);
            KLatexExportWriter writer(&out);
            ASSERT_TRUE(doc.exportLatex(writer, 0, latex2e, tex, stem + ".tex"));
        }
        // The file holds what the test means to compile.
        std::string source = readFile(tex);
        for (const char* piece : {"\\DefineParaStyle{center}", "\\begin{center}", "\\begin{My Notes $&_ (2)}",
                                  "\\begin{flushright}", "\\subsubsection{", "\\kelvoinline{inert}{1d}", "\\kelvoinline{active}{2d}",
                                  "\\begin{kelvottyout}", "\\QTR{Emph}{", "\\textbf{", "\\textit{", "\\underline{"})
            EXPECT_NE(source.find(piece), std::string::npos) << piece;
        EXPECT_EQ(source.find("x}y"), std::string::npos);
        std::string latexDir = std::string(build_paths::binary_dir()) + "/share/latex";
        std::string cmd = "cd " + std::string(dir) + " && TEXINPUTS=" + latexDir +
                          ": pdflatex -interaction=nonstopmode -halt-on-error " + stem +
                          ".tex > pdflatex.out 2>&1 && pdftotext -layout " + stem + ".pdf " + stem + ".txt";
        int status = std::system(cmd.c_str());
        std::string log = readFile(std::string(dir) + "/" + stem + ".log");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && log.find("\n! ") == std::string::npos)
            << "pdflatex failed on " << tex << "\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        // The style files were the project's copies.
        EXPECT_NE(log.find(latexDir + "/kelvo2e.sty"), std::string::npos);
        std::string pdfText = withoutBlanks(readFile(std::string(dir) + "/" + stem + ".txt"));
        for (const char* text : kInputs) EXPECT_NE(pdfText.find(withoutBlanks(text)), std::string::npos) << text;
        for (const char* text : kOutputs) EXPECT_NE(pdfText.find(withoutBlanks(text)), std::string::npos) << text;
        EXPECT_EQ(pdfText.find("sqrt(x^2"), std::string::npos);
        EXPECT_NE(pdfText.find("y:="), std::string::npos);
        for (const char* text : {kWarning, kError})
            EXPECT_NE(pdfText.find(withoutBlanks(text)), std::string::npos) << text;
        if (!::testing::Test::HasFailure()) std::system(("rm -rf " + std::string(dir)).c_str());
    }
}

// ---- real worksheets --------------------------------------------------------------------------

// Compiles `tex` in its folder with the build's style files; empty when pdflatex succeeded,
// else the end of its log.  The PDF's text (pdftotext) goes to `pdfText`.
std::string compile(const std::string& dir, const std::string& stem, std::string& pdfText) {
    const std::string latexDir = std::string(build_paths::binary_dir()) + "/share/latex";
    const std::string cmd = "cd " + dir + " && TEXINPUTS=" + latexDir +
                            ": pdflatex -interaction=nonstopmode -halt-on-error " + stem +
                            ".tex > pdflatex.out 2>&1 && pdftotext -layout " + stem + ".pdf " + stem + ".txt";
    const int status = std::system(cmd.c_str());
    const std::string log = readFile(dir + "/" + stem + ".log");
    pdfText = readFile(dir + "/" + stem + ".txt");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && log.find("\n! ") == std::string::npos &&
        log.find(latexDir + "/kelvo2e.sty") != std::string::npos)
        return {};
    return "pdflatex failed\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}


// Exports the document with one of the style files into a fresh folder and compiles it there:
// `source` gets the LaTeX file, `pdfText` the PDF's text.  Empty when all went well, else what
// failed.  The folder is removed unless the test has failed.
struct CompiledExport {
    CompiledExport(Document& doc, bool latex2e, const std::string& stem) {
        char name[] = "/tmp/kelvo_latex_real_XXXXXX";
        if (!mkdtemp(name)) {
            failure = "no folder";
            return;
        }
        dir = name;
        const std::string tex = dir + "/" + stem + ".tex";
        {
            std::ofstream out(tex, std::ios::binary);
            KLatexExportWriter writer(&out);
            if (!doc.exportLatex(writer, 0, latex2e, tex, stem + ".tex")) failure = "the export failed";
        }
        source = readFile(tex);
        if (failure.empty()) failure = compile(dir, stem, pdfText);
    }
    ~CompiledExport() {
        if (!dir.empty() && !::testing::Test::HasFailure()) std::system(("rm -rf " + dir).c_str());
    }
    std::string dir, source, pdfText, failure;
};

// A worksheet with sections, text holding ^ and ~, inputs, typeset results, line-printed
// output holding the line that ends that environment, and user styles named "itemize" and
// "tabular" compiles with each style file, and its PDF shows those texts as they stand.
TEST(LatexRealWorksheet, CompilesWithEachStyleFileAndShowsItsTexts) {
    RealWorksheet real;
    ASSERT_TRUE(real.doc);
    for (bool latex2e : {true, false}) {
        SCOPED_TRACE(latex2e ? "kelvo2e" : "kelvo209");
        CompiledExport compiled(*real.doc, latex2e, "real");
        ASSERT_EQ(compiled.failure, "") << compiled.dir;
        EXPECT_NE(compiled.source.find(latex2e ? "\\usepackage{kelvo2e}" : "[kelvo209]"), std::string::npos);
        for (const char* piece : {"\\section{", "\\subsection{", "\\begin{kelvolatex}", "\\begin{kelvottyout}"})
            EXPECT_NE(compiled.source.find(piece), std::string::npos) << piece;
        const std::string text = withoutBlanks(compiled.pdfText);
        for (const char* shown : {"Expanding a cube", "Line-printed output", "A caret ^ and a tilde ~ in text, as in x^2 ~ y",
                                  "100% & #1", "expand((x+1)^3);", "x^2 ~ y  # 100% & $ _ {} \\\\", "before",
                                  "\\end{kelvottyout}", "after \\end{kelvottyout} too",
                                  "A paragraph in the user style itemize.", "A paragraph in the user style tabular.",
                                  "sqrt(x^2+1)/2;"})
            EXPECT_NE(text.find(withoutBlanks(shown)), std::string::npos) << shown << "\n" << compiled.pdfText;
        // The typeset results are mathematics, not their input text.
        EXPECT_NE(text.find("x3+3x2+3x+1"), std::string::npos) << compiled.pdfText;
    }
}

// Typeset inputs, active and inert (one holding a string with every character LaTeX takes
// specially, one empty), and named math elements read from their records compile with each
// style file: the inputs show as typeset mathematics, not as their texts.
TEST(LatexRealWorksheet, TypesetInputsAndNamedMathCompile) {
    RealWorksheet real("latex/typeset_inputs.kws");
    ASSERT_TRUE(real.doc);
    for (bool latex2e : {true, false}) {
        SCOPED_TRACE(latex2e ? "kelvo2e" : "kelvo209");
        CompiledExport compiled(*real.doc, latex2e, "typeset");
        ASSERT_EQ(compiled.failure, "") << compiled.dir;
        const std::string& source = compiled.source;
        for (const char* piece : {"\\kelvoinline{active}{2d}{int(x^2, x);}{%", "\\kelvoinline{inert}{2d}{sqrt(x^2+1)/2;}{%",
                                  "\\kelvoinline{active}{2d}{s := \"\\{50%\\} #1 & $ _ ^ ~\";}{%"})
            EXPECT_NE(source.find(piece), std::string::npos) << piece << "\n" << source;
        // The empty input writes nothing: three inputs.
        std::size_t inputs = 0;
        for (std::size_t at = source.find("\\kelvoinline{"); at != std::string::npos; at = source.find("\\kelvoinline{", at + 1))
            ++inputs;
        EXPECT_EQ(inputs, 3u) << source;
        const std::string text = withoutBlanks(compiled.pdfText);
        // (The typeset string's underscore is a rule and its ^ and ~ accents, which the PDF's
        // text does not give back as those characters.)
        for (const char* shown : {"Typeset inputs and named math", "Named math:", "{50%} #1 & $"})
            EXPECT_NE(text.find(withoutBlanks(shown)), std::string::npos) << shown << "\n" << compiled.pdfText;
        for (const char* hidden : {"int(x^2", "sqrt(x^2+1)/2;", "~A1", "~a~b"})
            EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << compiled.pdfText;
    }
}

// ---- plots ----------------------------------------------------------------------------------------

// A group of an input and the plot it made, a 2-D plot region over a small curve.
Element* plotGroup(const char* input) {
    auto* g = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
    if (auto* text = dynamic_cast<InputTextElement*>(g->firstChild()->firstChild())) text->setText(input);
    auto scratch = std::make_unique<OwnedArea>(0, "test-reply");
    const DagWord* structure = nullptr;
    {
        StoragePush push(scratch->get());
        Dag call = parse_text("PLOT(CURVES([[0,0],[1,1],[2,0]]), CURVES([[0,1],[2,1]]));");
        structure = call ? dag_op(call, 2) : nullptr;
    }
    auto area = GLPlotRegion::newArea("test-plot");
    PlotRecord* plot = structure ? parsePlotStructure(structure, 2, area.get()) : nullptr;
    EXPECT_NE(plot, nullptr);
    auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_KELVO_PLOT, nullptr);
    paragraph->setOutput(true);
    if (plot) paragraph->insertChild(new GLPlotRegion2D(std::move(area), plot), nullptr, kInsertAfter);
    g->insertChild(paragraph, nullptr, kInsertAfter);
    return g;
}

// Input and plot of each group on one page, with both preambles: pdflatex writes the page of
// every input and every plot as it ships the page out (the file is the export with a few lines
// that wrap the style file's macros), and a plot's page is its input's.  Six groups fill
// several pages, so that most inputs stand where the page is nearly full.
TEST(LatexPlots, EachPlotIsPrintedOnThePageOfItsInput) {
    plot_driver_reset();
    plot_set_driver_folder((std::string(build_paths::data_dir()) + "/drivers").c_str());
    Document doc;
    auto* root = new SectionElement();
    doc.setRoot(root);
    constexpr int kPlots = 6;
    for (int i = 0; i < kPlots; ++i) root->insertChild(plotGroup(("plot(f" + std::to_string(i) + ", x = 0 .. 2);").c_str()), nullptr, kInsertAfter);
    // Writes "input <page>" and "plot <page>" into <job>.pages at shipout.
    const std::string recorder =
        "\\makeatletter\n\\newwrite\\kelvo@pages \\immediate\\openout\\kelvo@pages=\\jobname.pages\n"
        "\\let\\kelvo@testplot\\kelvoplot\n"
        "\\renewcommand{\\kelvoplot}[1]{\\kelvo@testplot{#1}\\write\\kelvo@pages{plot \\thepage}}\n"
        "\\let\\kelvo@testinput\\kelvoinput\n"
        "\\def\\kelvoinput{\\kelvo@testinput\\write\\kelvo@pages{input \\thepage}}\n\\makeatother\n";
    for (bool latex2e : {true, false}) {
        SCOPED_TRACE(latex2e ? "kelvo2e" : "kelvo209");
        char name[] = "/tmp/kelvo_latex_plots_XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        const std::string dir = name, stem = "plots", tex = dir + "/" + stem + ".tex";
        {
            std::ofstream out(tex, std::ios::binary);
            KLatexExportWriter writer(&out);
            ASSERT_TRUE(doc.exportLatex(writer, 0, latex2e, tex, stem));
        }
        std::string source = readFile(tex);
        const std::size_t begin = source.find("\\begin{document}");
        ASSERT_NE(begin, std::string::npos);
        source.insert(begin, recorder);
        std::ofstream(tex, std::ios::binary) << source;
        std::string pdfText;
        ASSERT_EQ(compile(dir, stem, pdfText), "") << dir;
        std::istringstream pages(readFile(dir + "/" + stem + ".pages"));
        std::string what;
        int page = 0, inputPage = 0, plots = 0, lastPage = 0;
        while (pages >> what >> page) {
            if (what == "input") inputPage = page;
            if (what != "plot") continue;
            ++plots;
            EXPECT_EQ(page, inputPage) << "plot " << plots << " is on page " << page << ", its input on page " << inputPage;
            lastPage = page;
        }
        EXPECT_EQ(plots, kPlots);
        EXPECT_GE(lastPage, 3) << "the plots fill several pages";
        if (!::testing::Test::HasFailure()) std::system(("rm -rf " + dir).c_str());
    }
    plot_driver_reset();
}

}  // namespace

// The spreadsheet's HTML and LaTeX export: the table's markup, the cells' widths, and whole
// worksheets holding sheets checked by outside readers (xmllint, pdflatex with both style
// files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/export/HtmlExporter.h"
#include "document/export/LatexExport.h"
#include "document/records/KExportWriter.h"
#include "tests/document/export/html_test_support.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tests/support/build_paths.h"
#include "tovu/parse_driver.h"
#include "util/errjump.h"

namespace {

using sheetfakes::TestSheet;

// A window whose off-screen pictures are fixed pixels: the typeset math's HTML images.
class PictureWindow : public RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    // The callback is run so that the drawing code is exercised, but the result does not depend on
    // what it draws or on the colour: the caller gets a TestPicture of the size it asked for.
    std::unique_ptr<HtmlPictureSource> drawOffscreen(int width, int height, const std::uint32_t* colour,
                                                     const std::function<void()>& draw) override {
        (void)colour;
        draw();
        ++pictures;
        return std::make_unique<TestPicture>(width, height);
    }
    // Counts the pictures drawn through this window; the xmllint test reads it to check that its
    // cells were exported as images.
    int pictures = 0;
};

// Builds sheets inside the fixture's document and exports a single sheet to a string, so that the
// tests can compare markup exactly. The helpers work on the fixture's current document and view,
// so they must be called after SetUp.
class SheetExportTest : public LayoutFixture {
protected:
    // The base class must run first, because the window is built from its doc and view. The view
    // is then pointed at the new window, which the fixture's own member keeps alive.
    void SetUp() override {
        LayoutFixture::SetUp();
        window = std::make_unique<PictureWindow>(doc, view.get());
        view->window = window.get();
        layoutAt(600);
    }
    // A sheet in its own paragraph of the document (of the section when given).
    TestSheet* addSheet(SectionElement* section = nullptr) {
        auto* sheet = new TestSheet;
        sheet->setSize(StoredSize{300, 200, 200});
        if (section) {
            auto* p = new ParagraphElement(0, nullptr);
            p->insertChild(sheet, nullptr, kInsertAfter);
            section->insertChild(p, nullptr, kInsertAfter);
        } else {
            paragraph(0, {sheet});
        }
        return sheet;
    }
    // Gives a cell both its input text and the parsed expression. The export typesets the
    // expression, so a cell filled with sheet.put alone comes out empty.
    static void put(TestSheet& sheet, int row, int column, const char* text) {
        sheet.put(row, column, text);
        // This form of cell() looks up without making anything, so it relies on the line before
        // having made the cell and its content.
        sheet.model().cell(row, column)->content()->setExpression(parse_text(text));
    }
    // The 3 x 3 sheet of the whole-worksheet checks: typeset cells, one empty, one narrow
    // column.
    TestSheet* addFullSheet(SectionElement* section = nullptr) {
        // The table is indexed from 0 while sheet positions start at 1, hence r + 1 and c + 1. The
        // nullptr leaves row 2, column 2 without a cell text, so eight of the nine positions are
        // typeset.
        TestSheet* sheet = addSheet(section);
        const char* texts[3][3] = {{"x^2+1;", "sqrt(y);", "1/2;"}, {"a+b;", nullptr, "[1, 2];"}, {"z;", "3;", "p-q;"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (texts[r][c]) put(*sheet, r + 1, c + 1, texts[r][c]);
        sheet->model().storeColumnWidth(2, 10);
        return sheet;
    }
    // Exports the sheet to a page in a temporary folder and cuts out the text from the table's
    // opening tag to the newline after its closing tag. A page without a table gives an empty
    // string, which is how the test without an active view sees that nothing was written.
    std::string html(SheetRegion& sheet) {
        TempFolder folder;
        {
            HtmlExporter exporter(folder.filePath("doc.html"));
            EXPECT_TRUE(exporter.openFile("", false));
            WalkControl control;
            control.htmlExporter = &exporter;
            sheet.exportHtmlElement(control);
            // The page is closed, and the exporter destroyed at the end of the block, before the
            // file is read back; otherwise buffered text could be missing from it.
            exporter.closeAll();
        }
        const std::string page = readFile(folder.file("doc.html"));
        const std::size_t at = page.find("<table");
        // The 9 is the length of the closing tag with its newline: eight characters and one line
        // break.
        return at == std::string::npos ? std::string() : page.substr(at, page.find("</table>\n") + 9 - at);
    }
    // Exports the sheet into a string with lineWidth as the state's option. When optionAfter is
    // given it receives the option as the export left it, which shows whether the cells put the
    // line width back.
    static std::string latex(SheetRegion& sheet, int lineWidth, int* optionAfter = nullptr) {
        std::ostringstream out;
        KLatexExportWriter writer(&out, 0);
        LatexExportState state;
        state.writer = &writer;
        state.option = lineWidth;
        WalkControl control;
        control.context = &state;
        sheet.exportLatexElement(control);
        writer.writeString("", true);
        if (optionAfter) *optionAfter = state.option;
        std::string text = out.str();
        // Carriage returns are dropped so that the expected texts can be written with plain
        // newlines.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
};

TEST_F(SheetExportTest, HtmlWritesTheUsedAreaAsATable) {
    TestSheet* sheet = addSheet();
    EXPECT_EQ(html(*sheet), "<table border=1>\n</table>\n") << "a new sheet uses nothing";
    sheet->model().recomputeUsedArea();
    EXPECT_EQ(html(*sheet), "<table border=1>\n<tr>\n<td><br></td>\n</tr>\n</table>\n");

    sheet->put(1, 2, "text only");   // input text, no expression: no content to export
    put(*sheet, 2, 1, "x+1;");
    // The used area is now 2 x 2, although two of its positions have no cell. Row 1 gives two
    // blank cells, and row 2 gives the picture followed by a blank one.
    const std::string table = html(*sheet);
    EXPECT_EQ(table.rfind("<table border=1>\n<tr>\n<td><br></td>\n<td><br></td>\n</tr>\n<tr>\n<td>", 0), 0u)
        << table;
    EXPECT_NE(table.find("<img"), std::string::npos) << "the typeset cell is a picture";
    EXPECT_NE(table.find("</td>\n<td><br></td>\n</tr>\n</table>\n"), std::string::npos) << table;
    EXPECT_EQ(sheet->textAt(2, 1), "x+1;") << "the content stays with its cell";
    EXPECT_EQ(sheet->model().cell(2, 1)->content()->parent(), sheet);

    // Without an active view nothing at all is written.
    doc->setActiveView(nullptr, 0, nullptr);
    EXPECT_EQ(html(*sheet), "");
    EXPECT_EQ(latex(*sheet, 432), "");
}

// A cell's width is its column's part of the line, width x line / sum of the used columns' widths,
// and never less than 216 points. Empty cells write no cell environment, just the separator.
TEST_F(SheetExportTest, LatexCellsShareTheLineByTheirColumnsWidths) {
    TestSheet* sheet = addSheet();
    put(*sheet, 1, 1, "x;");
    put(*sheet, 2, 3, "y;");
    sheet->model().storeColumnWidth(1, 300);
    sheet->model().storeColumnWidth(2, 10);
    sheet->model().storeColumnWidth(3, 100);
    int optionAfter = 0;
    const std::string tex = latex(*sheet, 2050, &optionAfter);
    EXPECT_EQ(optionAfter, 2050) << "the line width is restored after each cell";
    // Column 1: 300 x 2050 / 410 = 1500 points; column 3: 500, column 2 empty.
    EXPECT_NE(tex.find("\\begin{kelvotable}\n\\begin{tabular}{|c|c|c|}\n\\hline\n\\begin{kelvotablecell}{1500pt}"),
              std::string::npos)
        << tex;
    EXPECT_NE(tex.find("\\end{kelvotablecell}\n&\n&\n\\\\ \\hline\n&\n&\n\\begin{kelvotablecell}{500pt}"),
              std::string::npos)
        << tex;
    EXPECT_NE(tex.find("\\end{kelvotablecell}\n\\\\ \\hline\n\\end{tabular}\n\\end{kelvotable}"), std::string::npos)
        << tex;

    // Narrow columns and columns without width still get 216 points.
    const struct {
        const char* name;
        int width1, width2, width3, line;
        const char* first;
    } rows[] = {
        {"a narrow column in a wide table", 1000, 10, 10, 600, "{kelvotablecell}{588pt}"},
        {"a narrow table", 300, 10, 100, 300, "{kelvotablecell}{219pt}"},
        {"columns without width share the line", 0, 0, 0, 1200, "{kelvotablecell}{400pt}"},
        {"without width or line", 0, 0, 0, 0, "{kelvotablecell}{216pt}"},
    };
    // The expected widths are cut to whole points: 1000 x 600 / 1020 gives 588, and 300 x 300 /
    // 410 gives 219. With no widths, three columns split 1200 into 400 each, and a line of 0 falls
    // back to 216.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sheet->model().storeColumnWidth(1, r.width1);
        sheet->model().storeColumnWidth(2, r.width2);
        sheet->model().storeColumnWidth(3, r.width3);
        const std::string t = latex(*sheet, r.line);
        EXPECT_NE(t.find(r.first), std::string::npos) << t;
        // The search starts one character after the first match, so it finds the cell in row 2,
        // column 3. The 17 skips the searched text itself, and atoi then reads the digits up to
        // the unit.
        const std::size_t second = t.find("{kelvotablecell}{", t.find(r.first) + 1);
        ASSERT_NE(second, std::string::npos);
        EXPECT_GE(std::atoi(t.c_str() + second + 17), 216) << t;
    }
}

TEST_F(SheetExportTest, ASheetWithoutUsedColumnsWritesAnEmptyTable) {
    TestSheet* sheet = addSheet();
    EXPECT_EQ(latex(*sheet, 432), "\\begin{kelvotable}\n\\end{kelvotable}\n");
    // A reset used area has extent -1 rather than the 0 of a new sheet; both must leave out the
    // tabular, which could not be written without columns.
    sheet->model().resetUsedArea();
    EXPECT_EQ(latex(*sheet, 432), "\\begin{kelvotable}\n\\end{kelvotable}\n");
}

// ---- whole worksheets read by outside programs ---------------------------------------------------

TEST_F(SheetExportTest, AnExportedWorksheetWithASheetPassesXmllint) {
    auto* section = new SectionElement();
    doc->setRoot(section);   // the HTML export names its pages after the root section
    root = nullptr;
    addFullSheet(section);
    layoutAt(600);
    TempFolder folder;
    KString error;
    ASSERT_TRUE(doc->exportHtml(folder.filePath("doc.html"), error)) << error.text();
    std::string page;
    // The sheet may land on either page, so both are searched for the table's opening tag.
    for (const char* name : {"doc.html", "doc1.html"})
        if (fileExists(folder.file(name)) && readFile(folder.file(name)).find("<table border=1>") != std::string::npos)
            page = folder.file(name);
    ASSERT_NE(page, "");
    const std::string text = readFile(page);
    std::string output;
    EXPECT_EQ(runCommand("xmllint --html --noout " + shellQuote(page), output), 0);
    // The output is checked beside the status, so that a message which leaves the status at 0
    // still fails the test.
    EXPECT_EQ(output, "") << text;
    EXPECT_GE(static_cast<PictureWindow*>(window.get())->pictures, 8) << "every typeset cell is a picture";
}

TEST_F(SheetExportTest, ExportedWorksheetsWithSheetsCompileWithPdflatex) {
    const struct {
        const char* name;
        // The sheets are built when the function is called, not when the table is set up, because
        // the loop replaces the document before each case.
        std::function<void()> build;
        bool both;   // also through kelvo209
    } cases[] = {
        {"a 3 x 3 sheet with a narrow column", [this] { addFullSheet(); }, true},
        {"used columns of width 0",
         [this] {
             // Two used columns without width share the 432 points of the line, which gives 216
             // each, exactly the minimum.
             TestSheet* s = addSheet();
             put(*s, 1, 1, "x;");
             put(*s, 2, 2, "y^2;");
             s->model().storeColumnWidth(1, 0);
             s->model().storeColumnWidth(2, 0);
         },
         false},
        {"an empty sheet", [this] { addSheet(); }, false},
    };
    const std::string latexDir = std::string(build_paths::binary_dir()) + "/share/latex";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh document. The test framework has already called SetUp once and
        // will call TearDown once more at the end, so the calls stay paired.
        TearDown();
        SetUp();
        c.build();
        for (bool latex2e : {true, false}) {
            if (!latex2e && !c.both) continue;
            SCOPED_TRACE(latex2e ? "kelvo2e" : "kelvo209");
            TempFolder folder;
            const std::string tex = folder.file("sheet.tex");
            {
                // The stream lives in its own block so that the file is complete before it is read
                // and compiled.
                std::ofstream out(tex, std::ios::binary);
                KLatexExportWriter writer(&out);
                ASSERT_TRUE(doc->exportLatex(writer, 432, latex2e, tex, "sheet.tex"));
            }
            const std::string source = readFile(tex);
            ASSERT_NE(source.find("\\begin{kelvotable}"), std::string::npos) << source;
            std::string output;
            // The colon after the directory keeps TeX's standard search path behind it, so the
            // usual packages are still found. Running inside the folder puts the log there, and
            // the nonstop mode keeps a faulty source from waiting for input.
            const int status = runCommand("cd " + shellQuote(folder.path()) + " && TEXINPUTS=" + shellQuote(latexDir) +
                                       ": pdflatex -interaction=nonstopmode -halt-on-error sheet.tex",
                                   output);
            const std::string log = readFile(folder.file("sheet.log"));
            EXPECT_EQ(status, 0) << source << "\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
            // TeX starts an error report with an exclamation mark at the beginning of a line.
            EXPECT_EQ(log.find("\n! "), std::string::npos);
            EXPECT_NE(log.find(latexDir + "/kelvo2e.sty"), std::string::npos);
        }
    }
}

}  // namespace

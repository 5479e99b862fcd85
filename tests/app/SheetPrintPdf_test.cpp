// A spreadsheet printed through File > Print to the "PDF" printer, the pages turned into images
// with poppler's pdftoppm (72 dots per inch: one pixel per point) and its words read with
// pdftotext: the corner button of a new sheet, one empty cell with its header buttons, no
// headers and no shift without the border, a 3 x 3 sheet with its headers and cell lines.
// The sheet under test is the spreadsheet element on its grid control (25-pixel rows, 65-pixel
// columns), which paints itself on the print view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/PrintView.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/elements/sheet/PictureSheetCell.h"
#include "platform/gui/Printer.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tests/platform/gui/command_output.h"
#include "tovu/parse_driver.h"
#include "typeset/devices/gdi_device.h"

#include <QImage>

namespace {

namespace fs = std::filesystem;
using worksheet_window_test::WorksheetWindowFixture;

// The worksheet's spreadsheet element, which prints itself through the sheet's print functions
// on a print view, with cells put in directly.
class PrintedSheet : public KD_SpreadSheet {
public:
    void putCell(int row, int column, const char* expression) {
        SheetCell* c = model().cell(row, column, false);
        cellContent(row, column, false);
        c->setInputText(expression ? expression : "");
        if (expression) c->content()->setExpression(parse_text(expression));
        model().extendUsedArea(row, column);
    }
};

std::string run(const std::string& cmd) {
    return gui_test_tools::commandOutput(cmd);
}

// The ink of the page's upper half (the footer "Page 1" is at the bottom), in points.
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool any() const { return left >= 0; }
};
bool dark(QRgb p) {
    return qGray(p) < 200;
}

class SheetPrintPdfTest : public WorksheetWindowFixture {
protected:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        char name[] = "/tmp/kelvo_sheetpdf_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        printer_ = std::make_unique<Printer>(String(Printer::kPdfName));
        host_.givenPrinter = printer_.get();
    }
    void TearDown() override {
        host_.givenPrinter = nullptr;
        gdi_typeset_cleanup();   // the cells' pictures loaded the export's fonts, as the program's end
                                 // releases them
        WorksheetWindowFixture::TearDown();
        printer_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Prints a worksheet holding the sheet alone and answers page 1 as an image.
    QImage printed(PrintedSheet* sheet, const std::string& name) {
        auto document = std::make_unique<WorksheetDocument>("sheet.kws");
        auto* root = new SectionElement();
        auto* paragraph = new ParagraphElement(0, nullptr);
        paragraph->insertChild(sheet, nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);
        document->setRoot(root);
        reopen(std::move(document));
        const fs::path file = dir_ / (name + ".pdf");
        gui::test::Step step;
        step.kind = gui::test::Step::ChoosePrinter;
        step.text = Printer::kPdfName;
        step.copies = 1;
        step.path = file.string();
        gui::test::setScript({step});
        EXPECT_TRUE(window->commands().printing().print(0, nullptr));
        run("pdftoppm -f 1 -l 1 -r 72 -aa no -aaVector no -png '" + file.string() + "' '" +
            (dir_ / name).string() + "'");
        words_ = run("pdftotext -f 1 -l 1 -layout '" + file.string() + "' - 2>/dev/null");
        // The footer is no part of the sheet.
        const std::size_t footer = words_.find("Page 1");
        if (footer != std::string::npos) words_.erase(footer, 6);
        QImage page;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().extension() == ".png" && e.path().filename().string().rfind(name, 0) == 0)
                page.load(QString::fromStdString(e.path().string()));
        EXPECT_FALSE(page.isNull()) << "pdftoppm wrote page 1 of " << name;
        gui::test::saveShot(page, "sheet_print_" + name);
        return page;
    }
    static Ink inkOf(const QImage& page) {
        Ink ink;
        for (int y = 0; y < page.height() / 2; ++y)
            for (int x = 0; x < page.width(); ++x) {
                if (!dark(page.pixel(x, y))) continue;
                if (ink.left < 0 || x < ink.left) ink.left = x;
                if (ink.top < 0 || y < ink.top) ink.top = y;
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    }
    // Dark pixels of the column x between the rows.
    static int darkInColumn(const QImage& page, int x, int top, int bottom) {
        int n = 0;
        for (int y = top; y <= bottom; ++y) n += dark(page.pixel(x, y));
        return n;
    }
    static int darkInRow(const QImage& page, int y, int left, int right) {
        int n = 0;
        for (int x = left; x <= right; ++x) n += dark(page.pixel(x, y));
        return n;
    }
    bool hasWord(const std::string& w) const {
        std::size_t at = 0;
        while ((at = words_.find(w, at)) != std::string::npos) {
            const bool before = at == 0 || words_[at - 1] == ' ' || words_[at - 1] == '\n';
            const bool after = at + w.size() >= words_.size() || words_[at + w.size()] == ' ' ||
                               words_[at + w.size()] == '\n';
            if (before && after) return true;
            ++at;
        }
        return false;
    }

    fs::path dir_;
    std::unique_ptr<Printer> printer_;
    std::string words_;
};

// Header 400 x 360 twips = 20 x 18 points; a cell 65 x 25 pixels = 975 x 375 twips = 48.75 x
// 18.75 points; the top margin 70 twips = 3.5 points.
constexpr double kHeaderW = 20, kHeaderH = 18, kCellW = 48.75, kCellH = 18.75;

TEST_F(SheetPrintPdfTest, ANewSheetPrintsTheTopMarginAndTheCornerButtonOnly) {
    const QImage page = printed(new PrintedSheet, "new");
    const Ink ink = inkOf(page);
    ASSERT_TRUE(ink.any()) << "the corner button is printed";
    EXPECT_NEAR(ink.right - ink.left + 1, kHeaderW, 2);
    EXPECT_NEAR(ink.bottom - ink.top + 1, kHeaderH, 2);
    EXPECT_FALSE(hasWord("A"));
    EXPECT_FALSE(hasWord("1"));

    // Without the border a new sheet prints nothing; its top margin is where the corner was.
    auto* bare = new PrintedSheet;
    bare->model().setShowBorder(false);
    EXPECT_FALSE(inkOf(printed(bare, "new_bare")).any());
}

TEST_F(SheetPrintPdfTest, ACellsClearedSheetPrintsOneEmptyCellFrameWithItsHeaderButtons) {
    auto* sheet = new PrintedSheet;
    sheet->putCell(2, 2, nullptr);   // a cell without input or options
    sheet->model().recomputeUsedArea();
    int rows = 0, columns = 0;
    sheet->model().usedExtent(rows, columns);
    ASSERT_EQ(rows, 1);
    ASSERT_EQ(columns, 1);
    const QImage page = printed(sheet, "cleared");
    const Ink ink = inkOf(page);
    ASSERT_TRUE(ink.any());
    EXPECT_NEAR(ink.right - ink.left + 1, kHeaderW + kCellW, 2);
    EXPECT_NEAR(ink.bottom - ink.top + 1, kHeaderH + kCellH, 2);
    EXPECT_TRUE(hasWord("A")) << words_;
    EXPECT_TRUE(hasWord("1")) << words_;
    EXPECT_FALSE(hasWord("B")) << words_;
    // The cell's inside is empty: no ink between its frame lines.
    const int cellLeft = ink.left + static_cast<int>(kHeaderW) + 3,
              cellTop = ink.top + static_cast<int>(kHeaderH) + 3;
    int inside = 0;
    for (int y = cellTop; y < ink.bottom - 2; ++y) inside += darkInRow(page, y, cellLeft, ink.right - 3);
    EXPECT_EQ(inside, 0);
}

TEST_F(SheetPrintPdfTest, WithoutTheBorderNoHeadersArePrintedAndNothingIsShifted) {
    auto* framed = new PrintedSheet;
    framed->putCell(1, 1, nullptr);
    const Ink withBorder = inkOf(printed(framed, "border"));
    auto* bare = new PrintedSheet;
    bare->putCell(1, 1, nullptr);
    bare->model().setShowBorder(false);
    const Ink without = inkOf(printed(bare, "bare"));
    ASSERT_TRUE(withBorder.any());
    ASSERT_TRUE(without.any());
    EXPECT_FALSE(hasWord("A")) << words_;
    EXPECT_FALSE(hasWord("1")) << words_;
    // The cell frame starts where the corner button did: at the element's corner below the
    // top margin, not shifted by the header sizes.
    EXPECT_NEAR(without.left, withBorder.left, 1);
    EXPECT_NEAR(without.top, withBorder.top, 1);
    EXPECT_NEAR(without.right - without.left + 1, kCellW, 2);
    EXPECT_NEAR(without.bottom - without.top + 1, kCellH, 2);
}

TEST_F(SheetPrintPdfTest, AThreeByThreeSheetPrintsItsHeadersAndItsCellLines) {
    auto* sheet = new PrintedSheet;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) sheet->putCell(r, c, r == c ? "x;" : nullptr);
    const QImage page = printed(sheet, "three");
    const Ink ink = inkOf(page);
    ASSERT_TRUE(ink.any());
    EXPECT_NEAR(ink.right - ink.left + 1, kHeaderW + 3 * kCellW, 3);
    EXPECT_NEAR(ink.bottom - ink.top + 1, kHeaderH + 3 * kCellH, 3);
    for (const char* word : {"A", "B", "C", "1", "2", "3"})
        EXPECT_TRUE(hasWord(word)) << word << " in " << words_;
    EXPECT_FALSE(hasWord("D")) << words_;
    // The vertical cell lines between the columns run through the three rows.
    const int gridTop = ink.top + static_cast<int>(kHeaderH) + 2;
    for (int k = 1; k <= 3; ++k) {
        const int x = ink.left + static_cast<int>(kHeaderW + k * kCellW + 0.5);
        int best = 0;
        for (int dx = -1; dx <= 1; ++dx)
            best = std::max(best, darkInColumn(page, x + dx, gridTop, ink.bottom - 1));
        EXPECT_GE(best, static_cast<int>(3 * kCellH) - 4) << "line after column " << k;
    }
    // The typeset x of the diagonal cells is printed inside them.
    for (int k = 0; k < 3; ++k) {
        const int left = ink.left + static_cast<int>(kHeaderW + k * kCellW) + 3;
        const int top = ink.top + static_cast<int>(kHeaderH + k * kCellH) + 3;
        int inside = 0;
        for (int y = top; y < top + static_cast<int>(kCellH) - 5; ++y)
            inside += darkInRow(page, y, left, left + static_cast<int>(kCellW) - 6);
        EXPECT_GT(inside, 0) << "cell " << k + 1;
    }
}

}   // namespace

// The spreadsheet's HTML and LaTeX export: the used area as a table, each cell's content
// exported by the content element itself after it was laid out in a paragraph of the cell's
// width.  Nothing is written without an active view (the content needs one to lay out).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "document/edit/EditRecord.h"
#include "document/elements/LatexWalk.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/export/HtmlExporter.h"
#include "document/tree/DocumentView.h"
#include "document/tree/ElementEnvironment.h"

namespace {

// The width a cell's content is laid out for in HTML, in points.
constexpr int kHtmlCellWidth = 288;
// The narrowest LaTeX cell, in points.
constexpr int kLatexMinCellWidth = 216;

// The cell's content when it has an expression to export; null otherwise.
NamedMathElement* exportableContent(SheetRegion& sheet, int row, int column) {
    SheetCell* c = sheet.model().cell(row, column);
    NamedMathElement* content = c ? c->content() : nullptr;
    return content && content->expression() ? content : nullptr;
}

// Lays a copy of the content out in a paragraph (style 0, no prompt) `width` points wide, with
// undo recording suspended and the document's layout held, and hands the laid-out copy to
// `run`.  The content itself stays with its cell.
template <typename Run>
void exportLaidOut(SheetRegion& sheet, const NamedMathElement& content, int width, Run run) {
    ElementDocument* doc = sheet.document();
    DocumentView* view = activeViewOf(sheet);
    if (!doc || !view) return;
    RecordingSuspension noUndo;
    std::unique_ptr<Element> copy(content.cloneElement());
    WalkControl scratch;
    copy->handleNotice(ElementNotice::StylesChanged, scratch);
    auto paragraph = std::make_unique<ParagraphElement>(0, nullptr);
    paragraph->setDocument(doc);
    copy->setDocument(doc);
    LayoutHoldScope hold(doc);
    Element* placed = copy.get();
    if (!paragraph->insertChild(placed, nullptr, kInsertAfter)) return;
    (void)copy.release();   // the paragraph holds it now
    const int units = int(std::int64_t(width) * view->geometry().unitsPerPointNumerator() /
                          std::max(1, view->geometry().unitsPerPointDenominator()));
    paragraph->fixedWidth = std::max(1, units);
    paragraph->flags |= ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;
    ElementExtent extent;
    paragraph->measure(extent, paragraph->fixedWidth);
    run(*placed);
}

}  // namespace

void SheetRegion::exportHtmlElement(WalkControl& control) {
    HtmlExporter* html = control.htmlExporter;
    if (!html || control.pass() == PASS_AFTER || !activeViewOf(*this)) return;
    // One layout of the tree after the table instead of one after each cell.
    LayoutHoldScope tableHold(document());
    int lastRow = 0, lastColumn = 0;
    model().usedExtent(lastRow, lastColumn);
    // HTML has no table inside a paragraph: the paragraph around the sheet ends before the
    // table and goes on in its style after it.
    auto* paragraph = dynamic_cast<ParagraphElement*>(parent());
    if (paragraph) html->endParagraph();
    html->write("<table border=1>\n");
    for (int r = 1; r <= lastRow; ++r) {
        html->write("<tr>\n");
        for (int c = 1; c <= lastColumn; ++c) {
            html->write("<td>");
            if (NamedMathElement* content = exportableContent(*this, r, c))
                exportLaidOut(*this, *content, kHtmlCellWidth, [&](Element& e) { e.handleTask(WalkTask::ExportHtml, control); });
            else
                html->write("<br>");
            html->write("</td>\n");
        }
        html->write("</tr>\n");
    }
    html->write("</table>\n");
    if (paragraph) {
        html->beginParagraph(paragraph->paraStyle());
        html->beginParagraphContent();
    }
}

void SheetRegion::exportLatexElement(WalkControl& control) {
    KLatexExportWriter* writer = latexWriterOf(control);
    if (!writer || control.pass() == PASS_AFTER || !activeViewOf(*this)) return;
    LatexExportState* state = latexStateOf(control);
    const int lineWidth = state ? state->option : 0;
    LayoutHoldScope tableHold(document());
    int lastRow = 0, lastColumn = 0;
    model().usedExtent(lastRow, lastColumn);

    writer->beginEnvironment("kelvotable");
    // A sheet without a used row or column has no tabular: LaTeX refuses one without columns.
    if (lastRow < 1 || lastColumn < 1) {
        writer->endEnvironment("kelvotable");
        return;
    }
    std::int64_t total = 0;
    for (int c = 1; c <= lastColumn; ++c) total += std::max(0, model_.columnWidths().at(c));
    // A column's share of the line; with no widths at all the columns share it equally.
    auto cellWidth = [&](int column) {
        std::int64_t w = total > 0 ? std::int64_t(std::max(0, model_.columnWidths().at(column))) * lineWidth / total
                                   : std::int64_t(lineWidth) / lastColumn;
        return int(std::max<std::int64_t>(w, kLatexMinCellWidth));
    };
    std::string columns = "{|";
    for (int c = 1; c <= lastColumn; ++c) columns += "c|";
    columns += "}";
    writer->beginEnvironment("tabular", columns);
    writer->writeString("\\hline\n");
    for (int r = 1; r <= lastRow; ++r) {
        for (int c = 1; c <= lastColumn; ++c) {
            if (NamedMathElement* content = exportableContent(*this, r, c)) {
                const int w = cellWidth(c);
                writer->beginEnvironment("kelvotablecell", "{" + std::to_string(w) + "pt}");
                exportLaidOut(*this, *content, w, [&](Element& e) {
                    const int saved = state ? state->option : 0;
                    if (state) state->option = w;
                    e.handleTask(WalkTask::ExportLatex, control);
                    if (state) state->option = saved;
                });
                writer->endEnvironment("kelvotablecell");
            }
            if (c < lastColumn) writer->writeString("&\n");
        }
        writer->writeString("\\\\ \\hline\n");
    }
    writer->endEnvironment("tabular");
    writer->endEnvironment("kelvotable");
}

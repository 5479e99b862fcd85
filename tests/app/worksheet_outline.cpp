// Loads a worksheet file the way the program opens one (without a kernel) and prints its
// outline, one line per element, indented by depth: "PARA <style>" for paragraphs, the text of
// inputs, text runs and math after "INPUT", "TEXT" and "MATH", else "KIND <kind>".  The run script's test
// reads a worksheet the program saved with it.  Exit status 1 when the file does not load.
// With -t it prints the file's Kelvo Text export instead (as File > Export writes it: wrapped at
// 70, "# " and "> " prefixes, code page 1252).
//   worksheet_outline [-t] <file.kws>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/math/MathElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KExportWriter.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "kernel_link/KKernelSession.h"
#include "tovu/dag.h"

namespace {

void outline(Element* e, int depth) {
    if (!e) return;
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    if (auto* p = dynamic_cast<ParagraphElement*>(e)) line += "PARA " + std::to_string(p->styleIndex);
    else if (auto* i = dynamic_cast<InputTextElement*>(e)) line += std::string("INPUT ") + i->text();
    else if (auto* t = dynamic_cast<TextElement*>(e)) line += std::string("TEXT ") + t->text();
    else if (auto* m = dynamic_cast<MathElement*>(e)) line += "MATH " + m->text();
    else line += "KIND " + std::to_string(e->elementKind());
    std::printf("%s\n", line.c_str());
    for (int k = 0, n = e->childCount(); k < n; ++k) outline(e->childAt(k), depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
    const bool kelvoText = argc == 3 && std::strcmp(argv[1], "-t") == 0;
    if (kelvoText) {
        argv[1] = argv[2];
        argc = 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: worksheet_outline [-t] <file.kws>\n");
        return 2;
    }
    tovu_start();
    registerWorksheetReaders();
    std::unique_ptr<WorksheetDocument> document;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
    if (!loadWorksheet(argv[1], document, mark, options, true) || !document) {
        std::fprintf(stderr, "worksheet_outline: %s does not load\n", argv[1]);
        return 1;
    }
    if (kelvoText) {
        KExportWriter writer(&std::cout, 70);
        document->exportText(writer);
        std::cout.flush();
    } else {
        outline(document->root(), 0);
    }
    mark.reset();
    document.reset();
    return 0;
}

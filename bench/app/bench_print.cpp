// Printing a worksheet of 200 pages to a PDF file through the worksheet window's Print (the print
// dialog answered by the test script, the "PDF" printer, the progress dialog, each page drawn
// through the print view), in pages per second; beside it, in the same run, Qt's own
// QTextDocument::print of the same lines, one paragraph each, to a PDF file through QPrinter.
// The ratio printed is ours over Qt's (above 1: ours is faster).  Both figures include the
// layout for the page: formatting is part of every print.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/KWorksheetWindow.h"
#include "app/PrintView.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/views/FontCache.h"
#include "document/views/PageList.h"
#include "platform/gui/Application.h"
#include "platform/gui/Printer.h"
#include "platform/gui/gui_test.h"
#include "tests/app/doc_window_support.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kPages = 200;

InputTextElement* firstInput(Element* e) {
    if (auto* input = dynamic_cast<InputTextElement*>(e)) return input;
    for (int i = 0; e && i < e->childCount(); ++i)
        if (InputTextElement* found = firstInput(e->childAt(i))) return found;
    return nullptr;
}

std::string lineText(int i) { return "x" + std::to_string(i) + " := " + std::to_string(i) + ";"; }

std::unique_ptr<WorksheetDocument> worksheetOf(int groups, DocumentHost* host) {
    auto document = std::make_unique<WorksheetDocument>(nullptr, nullptr, host);
    auto* root = new SectionElement();
    for (int i = 1; i <= groups; ++i) {
        auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
        firstInput(group)->setText(lineText(i).c_str());
        root->insertChild(group, nullptr, kInsertAfter);
    }
    document->setRoot(root);
    return document;
}

struct OffscreenApplication {
    OffscreenApplication() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        gui::ensureApplication();
        gui::test::activate();
    }
};

// A worksheet window over the fewest groups that make kPages pages, the "PDF" printer as the
// program's printer, a scratch folder for the files.
struct PrintScene {
    PrintScene() {
        host.givenPrinter = &printer;
        char name[] = "/tmp/kelvo_bench_print_XXXXXX";
        if (::mkdtemp(name)) dir = name;
        // Groups a page, from a small probe, then up to the page count.
        groups = 50 * kPages;
        for (int pages = pagesOf(groups); pages < kPages; pages = pagesOf(groups))
            groups = groups * kPages / std::max(pages, 1) + 60;
        window = new KWorksheetWindow(&adaptor, worksheetOf(groups, &host), nullptr);
        window->setSizePixel(Size(800, 600));
        window->open(nullptr);
    }
    ~PrintScene() {
        delete window;
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    int pagesOf(int n) {
        // The document goes with its last view.
        PrintView view(worksheetOf(n, &host).release(), nullptr, true);
        view.formatForPrinter();
        return view.pageList() ? view.pageList()->count() : 0;
    }

    OffscreenApplication platform;   // first: the members below need the application
    docwin_test::AppWindowScope app;
    docwin_test::RecordingFrame frame;
    docwin_test::HoldingAdaptor adaptor;
    FontCache fonts;
    Printer printer{String(Printer::kPdfName)};
    docwin_test::ViewHost host{&fonts};   // the program's fonts and printer to the documents
    fs::path dir;
    int groups = 0;
    KWorksheetWindow* window = nullptr;
};

int pdfPages(const fs::path& file) {
    std::string out;
    if (FILE* p = ::popen(("pdfinfo '" + file.string() + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    const std::size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

void BM_print_200_page_worksheet_to_pdf_beside_qtextdocument(benchmark::State& state) {
    PrintScene scene;
    double ours = 0, qt = 0;
    int ourPages = 0, qtPages = 0;
    for (auto _ : state) {
        const fs::path file = scene.dir / "worksheet.pdf";
        gui::test::Step step;
        step.kind = gui::test::Step::ChoosePrinter;
        step.text = Printer::kPdfName;
        step.path = file.string();
        gui::test::setScript({step});
        auto start = Clock::now();
        scene.window->commands().printing().print(0, nullptr);
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        ourPages += pdfPages(file);

        // The same lines as Qt's rich text, one paragraph each, printed by Qt.
        const fs::path qtFile = scene.dir / "qtextdocument.pdf";
        start = Clock::now();
        QTextDocument document;
        QString text;
        for (int i = 1; i <= scene.groups; ++i) text += QString::fromStdString(lineText(i)) + QChar('\n');
        text.chop(1);
        document.setPlainText(text);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(qtFile.string()));
        document.print(&printer);
        qt += std::chrono::duration<double>(Clock::now() - start).count();
        qtPages += pdfPages(qtFile);
    }
    if (ourPages < kPages * static_cast<int>(state.iterations())) state.SkipWithError("the worksheet printed too few pages");
    const double oursRate = ours > 0 ? ourPages / ours : 0, qtRate = qt > 0 ? qtPages / qt : 0;
    state.counters["pages"] = double(ourPages) / double(state.iterations());
    state.counters["pages_per_s"] = oursRate;
    state.counters["qt_pages"] = double(qtPages) / double(state.iterations());
    state.counters["qt_pages_per_s"] = qtRate;
    state.counters["ratio"] = qtRate > 0 ? oursRate / qtRate : 0;
    std::printf("print to PDF: %.1f pages/s (%d pages), QTextDocument::print: %.1f pages/s (%d pages), ratio %.2f\n",
                oursRate, ourPages / int(state.iterations()), qtRate, qtPages / int(state.iterations()),
                qtRate > 0 ? oursRate / qtRate : 0.0);
}
BENCHMARK(BM_print_200_page_worksheet_to_pdf_beside_qtextdocument)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

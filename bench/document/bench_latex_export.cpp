// The text and the LaTeX export of a generated worksheet: 20,000 groups, each an input and its
// line-printed output, written as worksheet records and read through the worksheet reader, so
// that the real paragraph, input and text exports run.  The output goes to a stream that keeps
// nothing; bytes_per_second is the rate of output.

#include <benchmark/benchmark.h>

#include <memory>
#include <streambuf>
#include <string>

#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "kernel_link/KKernelSession.h"
#include "tovu/dag.h"

namespace {

// Counts what it is given and keeps nothing.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The worksheet's records: one root section of `groups` groups.
std::string worksheetRecords(int groups) {
    std::string records = "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 ";
    for (int i = 0; i < groups; ++i) {
        const std::string n = std::to_string(i);
        const std::string input = "f" + n + " := x -> x^2 + " + n + "*x - 1;  # 100% of {it}";
        const std::string output = "f" + n + " := x -> x^2 + " + n + " x - 1";
        records += "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 " + std::to_string(input.size()) + " " + quoted(input) +
                   " }}{PARA 2 \"\" 1 \"\" {TEXT -1 " + std::to_string(output.size()) + " " + quoted(output) + " }}}\n";
    }
    return records + "}\n";
}

std::unique_ptr<WorksheetDocument> readGroups(int groups) {
    tovu_start();
    registerSectionReaders();
    registerExecutionGroupReaders();
    registerTextReaders();
    registerParagraphReaders();
    KWorksheetReader reader;
    std::unique_ptr<WorksheetDocument> doc;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
    if (!reader.openMemory(worksheetRecords(groups)) || !readWorksheet(reader, "/tmp/bench.kws", doc, mark, options, true))
        return nullptr;
    doc->setDisplayTitle("/tmp/bench.kws");
    return doc;
}

void BM_export_text_20000_groups(benchmark::State& state) {
    std::unique_ptr<WorksheetDocument> doc = readGroups(20000);
    if (!doc) {
        state.SkipWithError("the worksheet was not read");
        return;
    }
    long bytes = 0;
    for (auto _ : state) {
        NullBuffer buffer;
        std::ostream out(&buffer);
        KExportWriter writer(&out, 70);
        doc->exportText(writer);
        bytes += writer.charCount;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_export_text_20000_groups)->Unit(benchmark::kMillisecond);

void BM_export_latex_20000_groups(benchmark::State& state) {
    std::unique_ptr<WorksheetDocument> doc = readGroups(20000);
    if (!doc) {
        state.SkipWithError("the worksheet was not read");
        return;
    }
    long bytes = 0;
    for (auto _ : state) {
        NullBuffer buffer;
        std::ostream out(&buffer);
        KLatexExportWriter writer(&out);
        if (!doc->exportLatex(writer, 0, true, "/tmp/bench.tex", "bench.tex")) state.SkipWithError("export failed");
        bytes += writer.charCount;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_export_latex_20000_groups)->Unit(benchmark::kMillisecond);

}  // namespace

// Worksheet fragments in the clipboard format: 100,000 paragraphs, every other one holding a
// text run and the rest a one-line input, each copied group a "{NEWREP" row after the style
// table.  Reports MB/s:
//   BM_fragment_write_100k   writing the rows through the worksheet writer, as a copy does
//   BM_fragment_read_100k    reading the text back into a fragment with its styles
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "document/exec/WorksheetFile.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/exec/ExecutionGroup.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/StyleSet.h"
#include "document/tree/Element.h"
#include "tovu/dag.h"

namespace {

// Times both directions of one round trip: makeParagraphs builds the element trees, write turns
// them into clipboard text, and WorksheetFragment parses that text back. The tree building stays
// outside both timed loops, and the read benchmark also prepares its text beforehand. Both
// benchmarks call setUp first, since the library and the record readers must be in place before
// elements or fragments are used.
constexpr int PARAGRAPHS = 100000;

std::vector<std::unique_ptr<Element>> makeParagraphs() {
    std::vector<std::unique_ptr<Element>> out;
    out.reserve(PARAGRAPHS);
    for (int i = 0; i < PARAGRAPHS; ++i) {
        auto p = std::make_unique<ParagraphElement>(0, i % 2 ? "> " : nullptr);
        // For i = 3 the input reads x3 := int(x^3, x); while an even paragraph carries quotes and
        // braces, and braces also delimit the rows.
        const std::string n = std::to_string(i);
        if (i % 2) p->insertChild(new InputTextElement(1, ("x" + n + " := int(x^" + n + ", x);").c_str()), nullptr, kInsertAfter);
        else p->insertChild(new TextElement(-1, ("Paragraph " + n + " says \"hello\" {and} more.").c_str()), nullptr, kInsertAfter);
        out.push_back(std::move(p));
    }
    return out;
}

std::string write(const std::vector<std::unique_ptr<Element>>& paragraphs) {
    KWorksheetWriter writer;
    StyleSet styles;
    styles.writeStyleTable(writer, true, false);
    for (const auto& p : paragraphs) {
        // A fresh control for each paragraph keeps walk state from carrying over into the next
        // row.
        WalkControl control;
        control.flags = WALK_BEFORE | WALK_AFTER;
        control.writer = &writer;
        writer.writeRaw("{NEWREP ");
        walkTask(*p, WalkTask::WriteRecord, control);
        writer.writeRaw("}");
    }
    return writer.getBuffer();
}

void setUp() {
    // The static's initialiser runs once per process, however many times the benchmarks are
    // entered.
    static bool done = [] {
        tovu_start();
        registerWorksheetReaders();
        return true;
    }();
    (void)done;
}

void BM_fragment_write_100k(benchmark::State& state) {
    setUp();
    const auto paragraphs = makeParagraphs();
    for (auto _ : state) {
        std::string text = write(paragraphs);
        benchmark::DoNotOptimize(text.data());
        // SetBytesProcessed replaces the total, so the earlier iterations' bytes are added back
        // in.
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(text.size()));
    }
}

void BM_fragment_read_100k(benchmark::State& state) {
    setUp();
    const std::string text = write(makeParagraphs());
    for (auto _ : state) {
        std::unique_ptr<WorksheetFragment> fragment = WorksheetFragment::readFragmentFromText(text.data(), text.size());
        // The 100,000 groups must come back as 100,001 rows. The null test comes first because
        // rowCount needs a fragment. The fragment is freed inside the loop, so its destruction is
        // timed too.
        if (!fragment || fragment->rowCount() != PARAGRAPHS + 1) state.SkipWithError("the fragment lost rows");
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(text.size()));
    }
}

BENCHMARK(BM_fragment_write_100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_fragment_read_100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

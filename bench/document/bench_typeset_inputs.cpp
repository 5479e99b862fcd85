// Loading and saving a worksheet of 10,000 execution groups whose inputs are typeset
// ("XPPEDIT": each expression parsed again from its text on loading) beside the same worksheet
// with one-line inputs ("KLVTEXT"), in ms a worksheet and the time an input:
//   BM_load_typeset_inputs / BM_load_line_inputs   the file's text read into a document through
//                                                  the real readers (from memory, no disk);
//   BM_save_typeset_inputs / BM_save_line_inputs   the loaded document written back to memory.
// The inputs are the same texts both ways, e.g. "y17 := int(x^2+17*x, x) + sqrt(x^3-17)/2;".
//
// Measured (RelWithDebInfo, pinned to one core, machine shared at load average 33, two runs):
// typeset 2.03 MB, load 148-156 ms (14.5-14.8 us an input), save 71-75 ms (7.0-7.1 us);
// one-line 0.94 MB, load 42-44 ms (4.0-4.1 us), save 36 ms (3.4-3.5 us).  A typeset input
// costs the reading of its expression and the parse of its text on loading, and its
// expression's DAG text on saving.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "kernel_link/KKernelSession.h"
#include "tovu/storage.h"

namespace {

constexpr int kInputs = 10000;

void start() {
    static const bool ready = [] {
        tovu_start();
        registerWorksheetReaders();
        return true;
    }();
    (void)ready;
}

std::string inputText(int n) {
    const std::string k = std::to_string(n);
    return "y" + k + " := int(x^2+" + k + "*x, x) + sqrt(x^3-" + k + ")/2;";
}

Element* firstOfKind(Element* e, int kind) {
    if (!e || e->elementKind() == kind) return e;
    for (int i = 0; i < e->childCount(); ++i)
        if (Element* found = firstOfKind(e->childAt(i), kind)) return found;
    return nullptr;
}

// The worksheet file's text: kInputs groups, each input typeset or on one line.
std::string makeFile(bool typeset) {
    start();
    const bool saved = executionGroupOptions.typesetInput;
    executionGroupOptions.typesetInput = typeset;
    WorksheetDocument document("bench.kws");
    auto* root = new SectionElement();
    for (int n = 0; n < kInputs; ++n) {
        auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
        const std::string text = inputText(n);
        if (typeset)
            static_cast<ExpressionEditElement*>(firstOfKind(group, KIND_EXPRESSION_EDIT))->setText(text.c_str());
        else
            static_cast<InputTextElement*>(firstOfKind(group, KIND_INPUT_TEXT))->setText(text.c_str());
        root->insertChild(group, nullptr, kInsertAfter);
    }
    document.setRoot(root);
    executionGroupOptions.typesetInput = saved;
    KWorksheetWriter writer;
    if (!document.writeWorksheet(writer, nullptr, nullptr, true)) return {};
    return writer.getBuffer();
}

const std::string& file(bool typeset) {
    static const std::string typesetFile = makeFile(true);
    static const std::string lineFile = makeFile(false);
    return typeset ? typesetFile : lineFile;
}

std::unique_ptr<WorksheetDocument> load(const std::string& text) {
    KWorksheetReader reader;
    std::unique_ptr<WorksheetDocument> document;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
    if (!reader.openMemory(text) || !readWorksheet(reader, "bench.kws", document, mark, options, true)) return nullptr;
    return document;
}

// Every input of the loaded document is there, of the expected kind.
bool holdsAllInputs(WorksheetDocument& document, bool typeset) {
    int count = 0;
    for (int i = 0; i < document.root()->childCount(); ++i)
        if (firstOfKind(document.root()->childAt(i), typeset ? KIND_EXPRESSION_EDIT : KIND_INPUT_TEXT)) ++count;
    return count == kInputs;
}

// The time an input (printed with its unit, e.g. 2.2us).
void perInput(benchmark::State& state) {
    state.counters["per_input"] = benchmark::Counter(
        double(kInputs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_load(benchmark::State& state, bool typeset) {
    const std::string& text = file(typeset);
    for (auto _ : state) {
        std::unique_ptr<WorksheetDocument> document = load(text);
        if (!document || !holdsAllInputs(*document, typeset)) {
            state.SkipWithError("the worksheet did not load whole");
            return;
        }
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(text.size()) / 1e6;
    perInput(state);
}

void BM_save(benchmark::State& state, bool typeset) {
    std::unique_ptr<WorksheetDocument> document = load(file(typeset));
    if (!document || !holdsAllInputs(*document, typeset)) {
        state.SkipWithError("the worksheet did not load whole");
        return;
    }
    for (auto _ : state) {
        KWorksheetWriter writer;
        if (!document->writeWorksheet(writer, nullptr, nullptr, true)) {
            state.SkipWithError("the save failed");
            return;
        }
        benchmark::DoNotOptimize(writer.bytesWritten());
    }
    perInput(state);
}

void BM_load_typeset_inputs(benchmark::State& state) { BM_load(state, true); }
void BM_load_line_inputs(benchmark::State& state) { BM_load(state, false); }
void BM_save_typeset_inputs(benchmark::State& state) { BM_save(state, true); }
void BM_save_line_inputs(benchmark::State& state) { BM_save(state, false); }

BENCHMARK(BM_load_typeset_inputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_line_inputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_typeset_inputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_line_inputs)->Unit(benchmark::kMillisecond);

}  // namespace

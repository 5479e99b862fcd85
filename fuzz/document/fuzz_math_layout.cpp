// Fuzz target of the math element's screen layout: arbitrary bytes to the DAG text reader; a
// DAG that comes back becomes a math element's expression in a paragraph of a document shown
// on a view of fixed metrics, is laid out through layoutMath, broken into lines at widths taken
// from the input, and drawn with drawVisibleLines (limited and not), line by line after a
// second breaking at another width, and asked for the extent of lines past its count.
// Checked: no crash, no hang (delimiters of any height end), no read outside the line table,
// no leak; the error-jump depth and the storage stack as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "document/edit/Document.h"
#include "fuzz/document/math_fuzz_view.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/tree/ContainerElement.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/storage.h"
#include "typeset/typeset.h"
#include "util/errjump.h"

namespace {

const bool started = [] {
    tovu_start();
    IdentifierStyleTable::loadBuiltin();
    return true;
}();

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)started;
    storage_reset();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Dag dag = dag_from_text(text);
    if (!dag) return 0;
    const int depth = errjump_depth();
    const int stack = storage_stack_top();
    unsigned hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    const int first = 20 + int(hash % 600), second = 1 + int((hash >> 10) % 300);
    {
        auto* doc = new Document;
        auto* root = new Root;
        doc->setRoot(root);
        auto view = std::make_unique<FixedMetricView>(doc);
        auto* math = new MathElement(dag, MathElement::kResultStyleIndex);
        auto* paragraph = new ParagraphElement((hash & 1) ? ParagraphElement::STYLE_KELVO_OUTPUT : 0, nullptr);
        paragraph->insertChild(math, nullptr, 2);
        paragraph->setOutput(true);
        root->insertChild(paragraph, nullptr, 2);
        view->geometry().setViewSize(first, 300);
        doc->setActiveView(view.get(), first, nullptr);
        math->mathLayout().drawVisibleLines(false);
        math->mathLayout().drawVisibleLines(true);
        ExtentRecord piece;
        for (int part : {0, 1, 7, 0x7FFF, -1}) math->draw(0, 0, ElementRect{}, piece, part);
        if (TypesetContext* ctx = math->mathLayout().typesetContext(); ctx && math->mathLayout().valid()) {
            if (breakLinesFor(ctx, second, second))
                for (int i = 0; i < math->mathLayout().lineCount(); ++i) drawLine(ctx, i, 0, 0);
            // The piece records still hold the first breaking's lines.
            math->mathLayout().drawVisibleLines(false);
            for (int n : {-1, math->mathLayout().lineCount(), math->mathLayout().lineCount() + 1}) {
                ExtentRecord e = math->mathLayout().lineExtent(n);
                if (e.width != 0 || e.height != 0) std::abort();
            }
        }
        view.reset();   // the document goes with its last view
    }
    if (errjump_depth() != depth || storage_stack_top() != stack) std::abort();
    return 0;
}

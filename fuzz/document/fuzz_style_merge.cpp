// Fuzz target of the style set file reader: any bytes are merged into a worksheet document
// that already holds user styles (based on each other and on built-in ones), then every style
// of the set is completed and described.  Based-on loops and indices beyond the table must
// end every walk; the error-jump depth must come back to where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/StyleSet.h"
#include "document/styles/StyleSetFile.h"
#include "kernel_link/KKernelSession.h"
#include "tovu/dag.h"
#include "util/errjump.h"

namespace {

bool initialise() {
    tovu_start();
    // Documents are built without a host: no kernel connection, no style template.
    registerWorksheetReaders();
    return true;
}

void addUserStyles(StyleSet& set) {
    auto a = std::make_unique<CharStyle>(0);
    a->setName("Fuzz A");
    a->bold = 1;
    const int ia = set.addCharStyle(std::move(a), -1);
    auto b = std::make_unique<CharStyle>(ia);
    b->setName("Fuzz B");
    b->sizeMode = 2;
    b->size = -2;
    set.addCharStyle(std::move(b), -1);
    auto p = std::make_unique<ParaStyle>(3);
    p->setName("Fuzz P");
    p->justification = 3;
    const int ip = set.addParaStyle(std::move(p), -1);
    auto q = std::make_unique<ParaStyle>(ip);
    q->setName("Fuzz Q");
    set.addParaStyle(std::move(q), -1);
}

bool attributesDefined(const CharStyle& s) {
    return s.fontName && s.sizeMode == 1 && s.colourDefined && s.italic && s.bold && s.underline && s.readOnly;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = initialise();
    (void)ready;
    const int depth = errjump_depth();
    auto document = std::make_unique<WorksheetDocument>(nullptr);
    StyleSet& set = *document->styleSet();
    addUserStyles(set);
    readStyleSetBytes(std::string(reinterpret_cast<const char*>(data), size), set);
    if (errjump_depth() != depth) std::abort();
    std::string text;
    for (int i = 0; i < set.charTableSize(); ++i) {
        const CharStyle* s = set.charStyle(i);
        if (!s) continue;
        CharStyle working = *s;
        for (int para : {-1, 0, 3}) {
            CharStyle copy = working;
            set.completeCharStyle(copy, para, -1);
            if (!attributesDefined(copy)) std::abort();
        }
        set.describeCharStyleText(i, text);
        if (text.empty()) std::abort();
        (void)set.wouldCharBaseLoop(i, s->basedOn);
    }
    for (int i = 0; i < set.paraTableSize(); ++i) {
        const ParaStyle* s = set.paraStyle(i);
        if (!s) continue;
        CharStyle part = s->charPart;
        set.completeCharStyle(part, i, -1);
        if (!attributesDefined(part)) std::abort();
        (void)set.resolvedParaStyle(i);
        set.describeParaStyleText(i, text);
        if (text.empty()) std::abort();
        (void)set.wouldParaBaseLoop(i, s->basedOn);
    }
    document.reset();
    return 0;
}

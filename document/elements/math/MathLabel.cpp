// MathLabel: a math element's equation label in the document's label table (MathLabel.h).
#include "document/elements/math/MathLabel.h"

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/MathDocumentPart.h"
#include "document/elements/math/MathElement.h"
#include "util/klabel.h"

namespace {

KLabelTable** labelTableOf(Element* element) {
    ElementDocument* doc = element->document();
    MathDocumentPart* math = mathPartOf(doc);
    KLabelTable** table = math ? math->labelTable() : nullptr;
    return table && *table ? table : nullptr;
}

}  // namespace

void MathLabel::remove() {
    if (label_ == -1) return;
    // Once the document's table is gone nothing is left to take out.
    if (KLabelTable** table = labelTableOf(&element_)) {
        void* data = nullptr;
        if (klabel_find(table, label_, &data) && data == element_.expression()) klabel_remove(table, label_);
    }
}

void MathLabel::reinsert() {
    const DagWord* dag = element_.expression();
    if (label_ == -1 || !dag) return;
    if (KLabelTable** table = labelTableOf(&element_)) klabel_insert(table, label_, const_cast<DagWord*>(dag));
}

int MathLabel::set(int label) {
    DocumentSession* session = sessionOf(element_.document());
    if (!session || !session->interfaceVars()) return 0;
    KLabelTable** table = labelTableOf(&element_);
    if (label != -1 && label != label_ && table) {
        void* data = nullptr;
        // A label another element holds is refused.
        if (klabel_find(table, label, &data)) return 0;
    }
    remove();
    label_ = label;
    reinsert();
    return 1;
}

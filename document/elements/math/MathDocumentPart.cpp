// MathDocumentPart: a document's references record and equation-label table (MathDocumentPart.h).
#include "document/elements/math/MathDocumentPart.h"

#include "document/tree/ElementEnvironment.h"

MathDocumentPart::MathDocumentPart() { klabel_create(&labels_); }

MathDocumentPart::~MathDocumentPart() {
    dropLabels();
    label_output_free(&references_);
}

void MathDocumentPart::dropLabels() {
    if (labels_) klabel_destroy(&labels_);
}

MathDocumentPart* mathPartOf(ElementDocument* document) {
    auto* holder = dynamic_cast<MathDocumentHolder*>(document);
    return holder ? holder->mathPart() : nullptr;
}

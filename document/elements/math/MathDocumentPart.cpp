// MathDocumentPart: a document's references record and equation-label table (MathDocumentPart.h).
#include "document/elements/math/MathDocumentPart.h"

#include "document/elements/DocumentSession.h"

MathDocumentPart::MathDocumentPart() { klabel_create(&labels_); }

MathDocumentPart::~MathDocumentPart() {
    dropLabels();
    // Freed whatever collects_ says, since collecting may have been switched off after a layout
    // filled the record.
    label_output_free(&references_);
}

void MathDocumentPart::dropLabels() {
    // The destructor calls this again after an early drop; the handle is null by then, so the
    // table is destroyed once.
    if (labels_) klabel_destroy(&labels_);
}

MathDocumentPart* mathPartOf(ElementDocument* document) {
    DocumentSession* session = sessionOf(document);
    return session ? session->mathPart() : nullptr;
}

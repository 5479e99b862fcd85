#pragma once
// MathDocumentPart: what a document keeps for its math elements: the record into which a math
// element's layout collects the typesetter's subexpression references, the element whose
// layout filled it last, and the table of the math elements' equation labels.  A worksheet
// document owns one and hands it out with its kernel session (DocumentSession::mathPart); the
// math elements find it with mathPartOf (null for a document that keeps none).
//
// Invariants:
//   1. references() is null while the part does not collect (a help page collects none);
//      referenceOwner is set only after a layout that collected into it.
//   2. The label table lives from construction until dropLabels or destruction; a math element
//      that takes its label out afterwards finds no table (labelTable answers a null table).

#include "typeset/typeset.h"
#include "util/klabel.h"

class Element;
class ElementDocument;

class MathDocumentPart {
public:
    MathDocumentPart();
    ~MathDocumentPart();
    MathDocumentPart(const MathDocumentPart&) = delete;
    MathDocumentPart& operator=(const MathDocumentPart&) = delete;

    // The references record (see invariant 1) and whether layouts collect into it.
    LabelOutput* references() { return collects_ ? &references_ : nullptr; }
    void setCollectsReferences(bool on) { collects_ = on; }
    Element* referenceOwner() const { return referenceOwner_; }
    void setReferenceOwner(Element* owner) { referenceOwner_ = owner; }

    // The equation labels' table handle (the table is null once dropped).
    KLabelTable** labelTable() { return &labels_; }
    // Destroys the label table (the document goes: its math elements go after it).
    void dropLabels();

private:
    LabelOutput references_;
    Element* referenceOwner_ = nullptr;
    KLabelTable* labels_ = nullptr;
    bool collects_ = false;
};

// The part the document keeps; null without a document or for one that keeps none.
MathDocumentPart* mathPartOf(ElementDocument* document);

#pragma once
// MathLabel: a math element's equation label.  The label registers the element's expression in
// the document's label table under a number; the entry is taken out before the expression it
// points at is freed.  Owned by its MathElement (MathElement::equationLabel()).

class MathElement;

class MathLabel {
public:
    explicit MathLabel(MathElement& element) : element_(element) {}
    MathLabel(const MathLabel&) = delete;
    MathLabel& operator=(const MathLabel&) = delete;

    // Registers the expression under the label in the document's label table (-1: none);
    // 0 without a document with a kernel session, or when another element holds the label.
    int set(int label);
    int number() const { return label_; }
    // Takes the label's entry out of the document's table (the table, when it still exists),
    // before the expression goes.
    void remove();
    // Puts the entry in again for the element's current expression.
    void reinsert();

private:
    MathElement& element_;
    int label_ = -1;
};

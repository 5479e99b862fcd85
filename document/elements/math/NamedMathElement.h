#pragma once
// NamedMathElement (kind 19, record "R5MATHOBJ"; the older tag "MATHOBJ" reads into the same
// class): the value of a named kernel object shown as typeset math.  The element keeps the
// name by which the kernel knows the object beside the expression it shows; executing it asks
// the kernel for the name's current value.  The spreadsheet's cells hold one each: the name is
// the cell's input text, the expression its parsed input or last result.
//
// Record: "{R5MATHOBJ " name (quoted string), character style index (integer), the expression
// in the DAG text encoding (NULL without one), "}".  "MATHOBJ" records wrote "%" where the
// name now has "~" (the spreadsheet's reference mark).  A record whose expression cannot be
// read gives no element.

#include <string>

#include "document/elements/math/MathElement.h"

class NamedMathElement : public MathElement {
public:
    // An element named `name`, showing the empty-math placeholder.
    explicit NamedMathElement(const std::string& name);
    // An element showing the expression, named by its one-line print.
    explicit NamedMathElement(const DagWord* expression);
    NamedMathElement(const NamedMathElement& other);

    Element* cloneElement() const override { return new NamedMathElement(*this); }
    int elementKind() const override { return KIND_NAMED_MATH; }
    // Not empty while it has a name; without one, empty unless it shows an expression other
    // than NULL.
    bool isEmpty() const override;

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    void handleTask(WalkTask task, WalkControl& control) override;

    void writeElement(WalkControl& control);
    // The expression as display LaTeX, without an environment around it.
    void exportLatexElement(WalkControl& control);
    // Enter asks the kernel for the name's value (see evaluateName); every other command is
    // the math element's.
    bool command(const EditCommand& command) override;
    // The math input bar (context bar 5) shows the name.
    void caretArrived() override;
    void setEditorFlags(bool pending) override { (void)pending; }

    // A quiet evaluation of the name; its answer becomes the expression.  False without a
    // document that has a kernel session, and when the kernel answers nothing or NULL (the
    // expression then stays).  An empty name answers true and changes nothing.  Whenever
    // there was a session the element is laid out again.
    bool evaluateName();

private:
    std::string name_;
};

// Registers the readers of "R5MATHOBJ" and "MATHOBJ" in the tag table.
void registerNamedMathReaders();

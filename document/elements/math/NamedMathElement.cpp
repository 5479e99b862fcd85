// NamedMathElement: a math element that shows the value of a named kernel object.
#include "document/elements/math/NamedMathElement.h"

#include <algorithm>
#include <memory>

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/KAlgeb.h"
#include "document/elements/math/MathCommands.h"
#include "document/elements/LatexWalk.h"
#include "document/elements/math/MathRecordStyle.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/WorksheetFileError.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementHandlers.h"
#include "util/KString.h"

namespace {

std::string printedName(const DagWord* expression) {
    KString text;
    KAlgeb(expression).toText(text);
    return text.text() ? text.text() : "";
}

}  // namespace

NamedMathElement::NamedMathElement(const std::string& name) : name_(name) {}

NamedMathElement::NamedMathElement(const DagWord* expression) : name_(printedName(expression)) {
    setExpression(expression);
}

NamedMathElement::NamedMathElement(const NamedMathElement& other) : MathElement(other), name_(other.name_) {}

bool NamedMathElement::isEmpty() const {
    if (!name_.empty()) return false;
    const DagWord* shown = expression();
    return !shown || dag_is_null(shown);
}

// ---- record and exports ---------------------------------------------------------------------

void NamedMathElement::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) MathElement::handleTask(task, control);
}

void NamedMathElement::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    writeRecordHead(*this, control);
    control.writer->writeQuotedString(name_);
    control.writer->writeInt(styleIndex());
    control.writer->writeExpression(expression() ? expression() : dag_NULL);
    writeRecordTail(control);
}

void NamedMathElement::exportLatexElement(WalkControl& control) {
    KLatexExportWriter* writer = latexWriterOf(control);
    if (!writer || control.pass() == PASS_AFTER || !expression()) return;
    mathLayout().writeLatex(*writer, latexStateOf(control), 0);
}

// ---- execution ------------------------------------------------------------------------------

bool NamedMathElement::command(const EditCommand& command) {
    if (command.action == EditAction::Enter) return evaluateName();
    return MathElement::command(command);
}

bool NamedMathElement::evaluateName() {
    DocumentSession* session = sessionOf(document());
    if (!session || !session->interfaceVars()) return false;
    bool answered = true;
    if (!name_.empty()) {
        const DagWord* answer = MathCommands(*this).evaluateQuietly(name_);
        answered = answer && !dag_is_null(answer);
        if (answered) setExpression(answer);
    }
    ElementExtent ignored;
    layout(ignored);
    return answered;
}

void NamedMathElement::caretArrived() {
    if (WindowBars* bars = barsOf(worksheetWindowOf(*this))) bars->showContextBar(kMathContextBar, this);
}

// ---- readers --------------------------------------------------------------------------------

namespace {

// name, style index, expression; `oldNames` turns the "%" of an older record's name into "~".
bool readNamedMath(KWorksheetReader& reader, Element*& out, bool oldNames) {
    out = nullptr;
    std::string name;
    reader.readStringDefault(name);
    int style = readMathStyleIndex(reader, MathElement::kResultStyleIndex);
    Dag dag = nullptr;
    // An expression that cannot be read, or none, leaves the element without one: its name
    // stays (in a spreadsheet cell it is the cell's input), and the read notes the damage so
    // that the worksheet says it may be incomplete.  Other errors (a cancelled read) go on.
    try {
        ErrorGuard guard;
        reader.readExpressionMode(dag, 2);
    } catch (const ErrorJump& jump) {
        if (!isWorksheetError(jump, WORKSHEET_ERROR_SYNTAX)) throw;
        dag = nullptr;
        reader.damageSeen = true;
    }
    if (oldNames) std::replace(name.begin(), name.end(), '%', '~');
    auto element = std::make_unique<NamedMathElement>(name);
    element->setStyleIndex(style);
    // The expression lives in the reader's storage until the next read: the element copies it.
    element->setExpression(dag);
    reader.skipRecord();
    out = element.release();
    return true;
}

bool readNamedMathRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    return readNamedMath(reader, out, false);
}

bool readOldNamedMathRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    return readNamedMath(reader, out, true);
}

}  // namespace

void registerNamedMathReaders() {
    worksheetTagTable.registerReader("R5MATHOBJ", readNamedMathRecord);
    worksheetTagTable.registerReader("MATHOBJ", readOldNamedMathRecord);
}

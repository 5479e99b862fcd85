// SheetEvalStream: the spreadsheet's output sink over the worksheet document's execution path.
#include "document/exec/SheetEvalStream.h"

#include "document/exec/WorksheetDocument.h"

// While a region of this sink waits, its document is alive (a document that goes resets its
// queued sinks first), so only then is it told.
SheetEvalStream::~SheetEvalStream() {
    if (queued_ && document_) document_->withdrawSink(this);
}

bool SheetEvalStream::execute(const KString& command) {
    auto* doc = worksheetOf(sheet_.document());
    if (!doc) return false;
    if (queued_ && document_ && document_ != doc) {
        document_->withdrawSink(this);
        tickets_.clear();   // the regions withdrawn answer no more
    }
    document_ = doc;
    tickets_.push_back(sheet_.evaluation().commandTicket());
    // Marked before: a region that ends at once (nothing to run, a syntax error) has its end
    // inside executeInput.
    queued_ = true;
    // Also a region refused for low memory has had its begin and end, which went on with the
    // next cell: either way the command is on its way.
    doc->executeInput(this, command);
    return true;
}

bool SheetEvalStream::sheetListens() const { return !document_ || !document_->closing(); }

void SheetEvalStream::beginOutput() {
    if (sheetListens()) sheet_.evaluation().evaluationBegins();
}

SheetEvaluation::CommandTicket SheetEvalStream::takeTicket() {
    if (tickets_.empty()) return sheet_.evaluation().commandTicket();
    SheetEvaluation::CommandTicket ticket = tickets_.front();
    tickets_.pop_front();
    return ticket;
}

void SheetEvalStream::endOutput() {
    SheetEvaluation::CommandTicket ticket = takeTicket();
    queued_ = !tickets_.empty();
    if (sheetListens()) sheet_.evaluation().evaluationEnds(ticket);
}

void SheetEvalStream::resetOutput() {
    SheetEvaluation::CommandTicket ticket = takeTicket();
    queued_ = !tickets_.empty();
    if (sheetListens()) sheet_.evaluation().evaluationReset(ticket);
}

bool SheetEvalStream::output(Dag dag, int kind) {
    (void)kind;
    if (sheetListens()) sheet_.evaluation().evaluationOutput(dag);
    return true;
}

bool SheetEvalStream::newTextInputRegion() {
    if (document_) document_->readlineAnswer.append(kReadLineText);
    return true;
}

#pragma once
// PlotSession: what a smart plot needs of the kernel session of the document it runs through.
// The worksheet document answers it (DocumentSession::plotSession); the wizard of a smart plot
// region (KD_PlotWizard.h) sends its commands through it as input statements and takes their
// replies as an output sink.  Owns nothing; the sinks handed in are borrowed.

#include "tovu/dag.h"

class DocumentHost;
class KString;
class OutputSink;

class PlotSession {
public:
    virtual ~PlotSession() = default;
    // Parses the text as input statements and queues them with the sink; false when the
    // document refused them (the sink then got beginOutput and endOutput).
    virtual bool executeInput(OutputSink* sink, const KString& text) = 0;
    // The sink goes away while its statements wait or run: their replies are dropped.
    virtual void withdrawSink(OutputSink* sink) = 0;
    // Answers the READLINE request that waits with the text.
    virtual void answerReadline(const char* text) = 0;
    // A statement evaluated quietly; the answer lives until the next evaluation (null: none).
    virtual Dag evaluateString(const char* text) = 0;
    // Whether the document is connected to a kernel at all.
    virtual bool hasKernel() const = 0;
    // The program's services of the document (null: none).
    virtual DocumentHost* host() = 0;
};

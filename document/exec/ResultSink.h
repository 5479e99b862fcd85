#pragma once
// ResultSink: the output sink of a computation that another program asked for (math text sent
// to the running program).  It collects the replies of one input region into a new execution
// group of output paragraphs only, and puts that group into the worksheet when the region ends:
// next to the anchor element when one is given, else at the end of the document's root.
//
// Replies by output kind:
//
// | kind                      | paragraph style | element                                        |
// |---------------------------|-----------------|------------------------------------------------|
// | 3 warning, 7 text         | 7, 6            | text: the reply printed on one line            |
// | 4 error, 12 incomplete    | 8               | text: the operands printed in sequence, joined |
// |                           |                 | (a syntax error's position is left out)        |
// | 5 diagnostic              | 9               | as for 4                                       |
// | 10, 11 smart plot         | 13              | a smart plot region of the plot                |
// | 0, 1, 6 (fixed answers)   | -               | nothing                                        |
// | any other (results)       | 12              | a math element of the result                   |
//
// Life: made with new and handed to WorksheetDocument::executeInput; it deletes itself when
// its region ends (endOutput) or is cut short (resetOutput: an interrupt, a dead kernel link,
// the document closing).  Both insert what arrived (when nothing did: "Error: no output", or
// kKernelEndedText after a reset by the end of the kernel, which its own message box reports) as
// one undo group "result", mark the document modified and leave the caret at the end of the
// last element; a document that is closing gets nothing and the group goes with the sink.
//
// The anchor is borrowed: it must stay in the document until the region ends.

#include "document/tree/OutputSink.h"

class Element;
class ExecutionGroup;
class WorksheetDocument;

class ResultSink : public OutputSink {
public:
    // The paragraph style of results.
    static constexpr int kResultParagraphStyle = 12;
    static constexpr const char* kNoOutputText = "Error: no output";
    // What a computation cut short by the end of its kernel shows when nothing had arrived.
    static constexpr const char* kKernelEndedText = "Error: the kernel ended before the computation gave a result";

    explicit ResultSink(WorksheetDocument* document, Element* anchor = nullptr);
    ~ResultSink() override;
    ResultSink(const ResultSink&) = delete;
    ResultSink& operator=(const ResultSink&) = delete;

    void beginOutput() override;
    void endOutput() override;     // deletes the sink
    void resetOutput() override;   // deletes the sink
    bool output(Dag dag, int kind) override;
    bool newTextInputRegion() override;

    // Sinks made and not yet ended (tests: none is left behind).
    static int liveCount();

    // Fields, in order.
    Element* anchor;
    ExecutionGroup* group = nullptr;   // owned until it is inserted
    Element* lastElement = nullptr;    // the element of the last reply; null: none yet
    WorksheetDocument* document;

private:
    void append(int style, Element* element);
    bool reset_ = false;   // ended by resetOutput
    // Puts the group into the worksheet (or drops it when the document closes) and deletes
    // the sink.
    void finish();
};

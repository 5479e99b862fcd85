#pragma once
// WorksheetDocument: the document of an ordinary worksheet.  On top of Document it owns the
// connection to the math kernel (a QuietEvaluator over a KKernelSession) and the execution
// queue.  An input region's text comes in through executeInput with the region's OutputSink;
// the text is parsed into statements, queued between a begin and an end marker, started one at
// a time on the session, and every kernel reply is routed through the reply-stream handlers
// (ReplyStreams.h) to the sink of the statement that runs.
//
// States while executing (the function making each transition):
//
//   idle --executeInput--> parsing --(region queued)--> queued
//   queued --runExecutionQueue (begin marker, start)--> running
//   running --DONE reply (routeOutput)--> statement done --runExecutionQueue--> running | idle
//   running --INTR reply--> draining --runExecutionQueue--> idle (resetOutput on every node)
//   any --link found dead (drainAfterDeadLink)--> idle (resetOutput on every node)
//   running --READLINE reply--> waiting (events pumped until the answer, STOP, Interrupt or a
//                               dead link ends the wait)
//
// Invariants:
//   1. Every sink that got beginOutput gets exactly one endOutput or resetOutput, also when the
//      low-memory check refuses a region (it then gets beginOutput and endOutput at once).
//   2. While a reply handler of this document runs, the document is not destroyed: a delete
//      requested meanwhile (requestDestroy) is carried out when the last handler returns.
//   3. No exception leaves kernelReplyCallback or kernelPollCallback: they are called by the
//      kernel library.
//
// Ownership: the evaluator is owned by the document when its link type is not 2; an evaluator
// of the shared in-process kernel (link type 2) stays in the host's evaluator list for the next
// document.  The queue's nodes borrow their sinks; the parsed statements live in the
// "Parsed_DAGs" area, freed whenever the queue runs empty.  A server link's replies are read into
// the "Kernel_replies" area, freed once the outermost reply step has dispatched and answered its
// reply: a handler that keeps any part of a reply copies it into storage of its own (elements,
// the plot's area, the sheet's held result, texts).
//
// WorksheetHost is what the worksheets of one program share, reached through the document's
// host (DocumentHost::worksheetHost), which is handed to the constructor: the options (kernel
// mode, link kind, kernel words, server command, template path), the evaluator list, the last
// in-process link and the untitled count.  A document without one (tests and tools that need no
// kernel) connects to no kernel, reads no style template and is "Untitled (1)" when it has no
// title.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/MathDocumentPart.h"
#include "document/elements/plot/PlotSession.h"
#include "document/elements/sheet/SheetExecution.h"
#include "document/tree/OutputSink.h"
#include "document/exec/KernelQueue.h"
#include "document/tree/ElementPosition.h"
#include "options/KernelMode.h"
#include "platform/os/file_stamp.h"
#include "tovu/dag.h"
#include "tovu/storage.h"
#include "typeset/typeset.h"
#include "util/KString.h"

class KL_Direct;
class KL_Link;
class KKernelSession;
class QuietEvaluator;
struct StorageArea;
class WorksheetDocument;

struct WorksheetHost;

// Where a new worksheet's kernel connection comes from: answers the evaluator the document
// uses (listed in the host's evaluators), or null for a document without a kernel, whose
// statements end at once as after a dead link.  connectKernelFromOptions builds the link the
// host's options ask for; connectNoKernel lets tests and fuzz targets load and write
// worksheets with a host but without starting a kernel.
using KernelConnectionFactory = QuietEvaluator* (*)(WorksheetDocument& document, WorksheetHost& host);
QuietEvaluator* connectKernelFromOptions(WorksheetDocument& document, WorksheetHost& host);
QuietEvaluator* connectNoKernel(WorksheetDocument& document, WorksheetHost& host);

// The per-worksheet in-process link carries a server descriptor (link type 3), so that the
// document owns its evaluator as it owns a server's; the descriptor's command is this word and
// is never run (start-up takes it for no server of the user's).
inline constexpr const char* kPerWorksheetInProcessCommand = "ruz";

struct WorksheetHost {
    // Options.
    int kernelMode = kKernelShared;            // kKernelPerWorksheet, or one shared kernel
    int linkKind = kLinkInProcess;             // kLinkInProcess, or (any other) a server
    KernelConnectionFactory connectKernel = connectKernelFromOptions;
    std::vector<std::string> kernelArgs{"wkelvo"};   // program name first
    std::string serverCommand;                 // the server command line (empty: the default)
    std::string kernelLibrary;                 // in-process kernel library (empty: the default)
    std::string templatePath;                  // style template worksheet (empty: unset)

    // The program's worksheets.
    std::vector<QuietEvaluator*> evaluators;   // the evaluators of every open worksheet's session
    KL_Direct* directLink = nullptr;           // the last in-process link built
    int untitledCount = 0;                     // new worksheets so far: "Untitled (n)"

    // The low-memory check before a region is queued (warnLowVirtualMemory by default).
    bool (*lowMemoryCheck)() = nullptr;
};

// The worksheet document's answer to its smart plots: their commands go through the document's
// execution queue and its quiet evaluation.
class WorksheetPlotSession final : public PlotSession {
public:
    explicit WorksheetPlotSession(WorksheetDocument& document) : document_(document) {}
    bool executeInput(OutputSink* sink, const KString& text) override;
    void withdrawSink(OutputSink* sink) override;
    void answerReadline(const char* text) override;
    Dag evaluateString(const char* text) override;
    bool hasKernel() const override;
    DocumentHost* host() override;

private:
    WorksheetDocument& document_;
};

class WorksheetDocument : public Document, public DocumentSession {
public:
    // title: a file path, a help title ("Kelvo Library Help ...") or null for a new worksheet.
    // root: the root element (owned from now on), or null.  host: the program's services, whose
    // worksheet options the document reads from here on (connection, style template, untitled
    // number, low-memory check); null: none.
    explicit WorksheetDocument(const char* title, Element* root = nullptr, DocumentHost* host = nullptr);
    ~WorksheetDocument() override;

    // ---- Document -------------------------------------------------------------------------
    DocumentKind documentKind() const override { return isHelpDocument_ ? kHelpDocumentKind : kWorksheetDocumentKind; }
    std::string filePath() const override { return std::string(filePath_.text()); }
    // The kernel session's questions (DocumentSession): hasIdleSession, interfaceVars,
    // computing, evaluateString, plotSession, newSheetExecution and mathPart; worksheet
    // answers this document.
    DocumentSession* kernelSession() override { return this; }
    WorksheetDocument* worksheet() override { return this; }
    bool hasIdleSession() const override;
    KInterfaceVars* interfaceVars() const override;
    // The math elements' references and labels; a help page's part collects no references.
    MathDocumentPart* mathPart() override { return &mathPart_; }
    // Whether a statement is being computed (setComputing below).
    bool computing() const override { return computing_; }
    virtual void runQueue();

    // ---- title ----------------------------------------------------------------------------
    void setTitle(const char* text);

    // ---- execution ------------------------------------------------------------------------
    // Parses the region's text and queues its statements.  False when the low-memory check
    // refused the region (the sink then got beginOutput and endOutput, so it is not busy).
    bool executeInput(OutputSink* sink, const KString& text);
    // The sink goes away while its regions wait or run: their replies are dropped from now on.
    void withdrawSink(OutputSink* sink);
    void runExecutionQueue();
    bool routeOutput(Dag dag, int kind);
    void outputWarning(const char* text);
    void outputError(const char* text);
    void outputSyntaxError(int position, const char* text);
    void outputIncomplete(int position, const char* text);
    // How lineOutput adds a reply to the print buffer.
    enum LineOutputMode {
        kLineItems,   // the items of a sequence printed, a line end, the buffer flushed
        kLineChars,   // the reply's text appended; flushed when it ends a line
    };
    void lineOutput(Dag dag, LineOutputMode mode);
    void flushPrintBuffer();
    void startSession();
    // Interrupts the session's statement and tells every element that the session restarted
    // (ElementNotice::SessionRestarted); nothing while the start-up statement runs.
    void interrupt();
    // The link is dead: drain the queue as after an interrupt (resetOutput on every remaining
    // node, interrupted cleared, "Parsed_DAGs" freed, computing off).
    void drainAfterDeadLink();
    // The synchronous service of a server link for code that runs without the main frame's
    // poll (tests, benchmarks, fuzz targets): reads the replies that are waiting (all of them
    // until the statement's DONE when wait is set), dispatches each through kernelReplyCallback
    // and sends the answer back.  False when the link is dead.
    bool serviceServerLink(bool wait);
    // One reply step of a server link's protocol, the one place that speaks it: takes the reply
    // waiting on the link, dispatches it through kernelReplyCallback and sends the answer back
    // (every reply, DONE included, is answered: the server waits for it).  linkKept, when
    // given, is asked after the dispatch: a handler may have ended the evaluator and with it the
    // link, which then gets no answer.  The reply is read into the "Kernel_replies" area, freed
    // when the step ends (unless it runs inside another step of this document, a handler waiting
    // for events: then the outermost step frees it); what the handlers build stays where it is
    // made.
    enum class ReplyStep {
        kNothing,   // no reply could be read (the link's state tells whether it died)
        kAnswered,  // a reply was dispatched and answered; the statement runs on
        kDone,      // the statement's last reply (its DONE) was dispatched and answered
        kDead,      // the link died while the answer was sent
    };
    ReplyStep answerReply(KL_Link* link, bool (*linkKept)(void* context) = nullptr, void* context = nullptr);
    // How many statements the queue has started so far (a poll sees from it that running the
    // queue did work).
    long statementsStarted() const { return statementsStarted_; }
    // Whether the link has failed for good; a server link is polled, so a server that has gone
    // is noticed also while the document waits for something else.
    bool linkIsDead();
    // What an execution in a worksheet whose kernel has ended is answered with.
    static constexpr const char* kKernelEndedText =
        "The kernel of this worksheet has ended.\nClose the worksheet and open it again to compute with a new kernel.";
    // One step of the execution path without the main frame: runs the queue (starts
    // the next statement, ends finished regions), services a server link (reading up to the
    // running statement's DONE when wait is set) and drains the queue when the link is found
    // dead.  Answers whether the queue still holds work.
    bool pollExecution(bool wait);
    // Steps with pollExecution(true) until the queue is empty (at most maxSteps steps) and once
    // more, so that the last region ends: the event loop of tests, benchmarks and fuzz targets.
    void runExecutionToEnd(int maxSteps = 10000);
    // Whether a reply step (answerReply) is under way: a server waits for its answer, so the
    // link holds no other reply, and a second reader (a poll run from the events the handler
    // serves) would take the reply being handled again and answer it twice.
    bool answeringReply() const { return replyDepth_ > 0; }
    // The computing state, handed on to the active editing target (its window).  When it ends,
    // the window has shown the caret; a noted result (below) is then shown with it, or from its
    // first line when the two do not fit into the window together.
    void setComputing(bool on);
    // Document's walks over the child windows, skipped while no region holds one: an Execute
    // Worksheet places them after every output, a scroll moves them.
    void placeChildWindows() override;
    void repositionChildWindows() override;
    // The first output of the region whose end moved the caret on to the next input (Return,
    // Execute); null to forget it.  The execution groups note it.
    void noteShownResult(Element* output);

    QuietEvaluator* evaluator() const { return evaluator_; }
    Dag evaluateString(const char* text) override;
    PlotSession* plotSession() override { return &plotSession_; }
    // A SheetEvalStream.
    SheetExecution* newSheetExecution(SheetRegion& sheet) override;
    const char* memoryStatusText() const;
    const char* timeStatusText() const;
    bool isHelpDocument() const { return isHelpDocument_; }
    // True while the document is being destroyed: the sinks its queue still holds are reset
    // then, and put nothing into it.
    bool closing() const { return closing_; }
    // A help document saved under a name of its own becomes an ordinary worksheet (it stays
    // without a kernel session).
    void leaveHelp() {
        isHelpDocument_ = false;
        mathPart_.setCollectsReferences(true);
    }
    bool queueIsEmpty() const { return queue_.isEmpty(); }
    // Whether the kernel poll has something to do for this document: statements queued or
    // running, a close after the kernel's STOP, or the first input of an empty worksheet (its
    // placeholder becomes one when the kernel is idle).
    bool hasKernelWork();
    bool startupRunning() const { return startupRunning_; }

    // Deletes the document now, or when the last of its reply handlers has returned.
    void requestDestroy();

    // ---- kernel callbacks (context: the document) ------------------------------------------
    static Dag kernelReplyCallback(void* document, Dag reply);
    static void kernelPollCallback(void* document);

    // ---- members the reply handlers and the execution groups use ---------------------------
    int fileMajorVersion = 0;
    int fileMinorVersion = 0;
    // The file it was read from was damaged (readWorksheet could not place all of it): a save
    // over that file asks first.  Cleared once the worksheet has been saved.
    bool readIncomplete = false;
    // The file at filePath() as this document last read or wrote it (exists false when it never
    // did): a save over the file compares it with the file as it is now, so that what another
    // program wrote there in between is not replaced without a question.
    FileStamp diskStamp;
    Element* answerGroup = nullptr;
    bool waitingForReadline = false;
    KString readlineAnswer;
    bool readlineHelpQueries = false;
    std::FILE* redirectFile = nullptr;
    bool replaceOutput = true;
    bool insertMode = false;
    // The user kept the window when it was to close after the kernel's STOP or death: the
    // window is not asked again.
    bool closeDeclined = false;

    // The sink of the statement that runs (parsingSink while parsing); null when none.
    OutputSink* currentSink() const;
    // The host's event processing (DocumentHost::processEvents); false without a host or when
    // the host has none.
    bool pumpEvents();

    // Keeps the document alive while one of its handlers runs (see invariant 2).
    class HandlerScope {
    public:
        explicit HandlerScope(WorksheetDocument* document);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        WorksheetDocument* document_;
    };

private:
    // One reply step under way: the outermost frees the "Kernel_replies" area when it ends.
    class ReplyAreaScope {
    public:
        explicit ReplyAreaScope(WorksheetDocument* document);
        ~ReplyAreaScope();
        ReplyAreaScope(const ReplyAreaScope&) = delete;
        ReplyAreaScope& operator=(const ReplyAreaScope&) = delete;

    private:
        WorksheetDocument* document_;
    };

    // The worksheet options and sessions of the host the document was made with; null without.
    WorksheetHost* worksheets() const;
    void connect();
    void readStyleTemplate();
    void installCallbacks();
    void drainQueue();
    void freeParsedStatements();
    void showNotedResult(ElementWindow& window);

    QuietEvaluator* evaluator_ = nullptr;
    WorksheetPlotSession plotSession_{*this};
    // The host the document was made with: its worksheet options hold for the document's life,
    // and its evaluator list holds evaluator_ (the host may go first, and the document may be
    // handed another host for its services later).
    HostLink worksheetsHost_;
    MathDocumentPart mathPart_;
    bool firstOutputPending_ = false;
    bool statementDone_ = false;
    long statementsStarted_ = 0;
    KernelQueue queue_;
    bool parsing_ = false;
    OutputSink* parsingSink_ = nullptr;
    bool startupRunning_ = false;
    OwnedArea parsedStatements_{0, "Parsed_DAGs"};
    OwnedArea replies_{0, "Kernel_replies"};
    int replyDepth_ = 0;   // reply steps under way (answerReply)
    bool isHelpDocument_ = false;
    bool closing_ = false;
    KString filePath_;
    bool computing_ = false;
    // See noteShownResult; detached when its element goes.
    ElementPosition shownResult_;
    int handlerDepth_ = 0;
    bool destroyRequested_ = false;
    // Line-printed text of the running statement: CHAR text may arrive in pieces, so it is kept
    // until a line ends (or the statement's output is flushed).
    KString printBuffer_;
    bool printPending_ = false;
    int pollCount_ = 0;   // kernel polls since the GUI events were last pumped
};


// The worksheet document of an element's document, reached through its kernel session; null
// without a document or for any other document (a test's, or one whose worksheet is being
// destroyed and has left its own destructor).
inline WorksheetDocument* worksheetOf(ElementDocument* document) {
    DocumentSession* session = sessionOf(document);
    return session ? session->worksheet() : nullptr;
}

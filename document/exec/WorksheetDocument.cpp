// The worksheet document: kernel connection, title, execution queue and output routing.

#include "document/exec/WorksheetDocument.h"
#include "document/exec/session_start.h"
#include "document/exec/SheetEvalStream.h"

#include "document/tree/DocumentHost.h"
#include "document/tree/ViewCaret.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "document/elements/object/WindowRegion.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/SessionGroup.h"
#include "document/styles/StyleSet.h"
#include "document/styles/StyleSetFile.h"
#include "document/tree/ParagraphLine.h"
#include "kernel_link/KKernelSession.h"
#include "kernel_link/KL_Direct.h"
#include "kernel_link/KL_PipeServer.h"
#include "kernel_link/kl_paths.h"
#include "util/klabel.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/sinks.h"
#include "tovu/stream.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

constexpr char kHelpPrefix[] = "Kelvo Library Help";
constexpr std::size_t kHelpPrefixLength = sizeof(kHelpPrefix) - 1;
constexpr char kStartupStatement[] = "readlib(`context/init`)();";
constexpr char kStatementWithoutEndText[] = "Error, the statement ended without its last reply (memory may have run out)";

bool isHelpTitle(const char* text) {
    return text != nullptr && std::strncmp(text, kHelpPrefix, kHelpPrefixLength) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The sink of the start-up statement's own region: it shows nothing and goes with its region.
class DiscardingSink : public OutputSink {
public:
    void endOutput() override { delete this; }
    void resetOutput() override { delete this; }
    bool output(Dag, int) override { return true; }
    bool newTextInputRegion() override { return false; }
};

}  // namespace

// ---- construction ---------------------------------------------------------------------------

WorksheetDocument::WorksheetDocument(const char* title, Element* root, DocumentHost* host) {
    setHost(host);
    worksheetsHost_.reset(host);
    if (isHelpTitle(title)) {
        isHelpDocument_ = true;
    } else {
        mathPart_.setCollectsReferences(true);
        connect();
    }
    setTitle(title);
    readStyleTemplate();
    if (root != nullptr) setRoot(root);
}

WorksheetHost* WorksheetDocument::worksheets() const {
    DocumentHost* host = worksheetsHost_.get();
    return host ? host->worksheetHost() : nullptr;
}

void WorksheetDocument::connect() {
    WorksheetHost* host = worksheets();
    KernelConnectionFactory factory = host ? host->connectKernel : nullptr;
    evaluator_ = factory != nullptr ? factory(*this, *host) : nullptr;
}

QuietEvaluator* connectNoKernel(WorksheetDocument&, WorksheetHost&) { return nullptr; }

// Builds the link for the host's options and the evaluator over it.  An in-process link loads
// and starts its kernel at its first request (the session's start-up statement, which the kernel
// poll queues once the window has shown), so that a new worksheet's window is drawn without
// waiting for the kernel library; a kernel that cannot start leaves its link dead then, as a
// server that cannot start leaves its link dead here, and the kernel poll reports either.
QuietEvaluator* connectKernelFromOptions(WorksheetDocument& document, WorksheetHost& host) {
    std::shared_ptr<KKernelSession> session;
    auto makeArgs = [&host](KL_ConnectInfo& info) {
        KL_ArgList args;
        for (const std::string& word : host.kernelArgs) args.append(word.c_str());
        info.args = args;
    };
    auto serverInfo = [&host, &makeArgs]() {
        std::string command = host.serverCommand.empty() ? kl_kernel_server_path() : host.serverCommand;
        KL_ConnectInfo info(KL_TRANSPORT_PIPES, command.c_str());
        info.linkType = KL_LINK_SERVER;
        makeArgs(info);
        return info;
    };
    const char* library = host.kernelLibrary.empty() ? nullptr : host.kernelLibrary.c_str();
    if (host.kernelMode == kKernelPerWorksheet) {
        KL_Link* link = nullptr;
        if (host.linkKind == kLinkInProcess) {
            KL_ConnectInfo info(KL_TRANSPORT_PIPES, kPerWorksheetInProcessCommand);
            info.linkType = KL_LINK_SERVER;
            makeArgs(info);
            auto* direct = new KL_Direct(info, library, KL_Direct::Start::AtFirstRequest);
            host.directLink = direct;
            link = direct;
        } else {
            link = new KL_PipeServer(serverInfo());
        }
        session = std::make_shared<KKernelSession>(link);
    } else if (!host.evaluators.empty()) {
        session = host.evaluators.front()->sharedSession();
    } else {
        KL_Link* link = nullptr;
        if (host.linkKind == kLinkInProcess) {
            KL_ConnectInfo info;
            makeArgs(info);
            auto* direct = new KL_Direct(info, library, KL_Direct::Start::AtFirstRequest);
            host.directLink = direct;
            link = direct;
        } else {
            link = new KL_PipeServer(serverInfo());
        }
        session = std::make_shared<KKernelSession>(link);
    }
    auto* evaluator = new QuietEvaluator(&document, std::move(session));
    host.evaluators.push_back(evaluator);
    return evaluator;
}

// The paragraph styles of the options' template worksheet replace the defaults; a missing or
// damaged template leaves the defaults.
void WorksheetDocument::readStyleTemplate() {
    WorksheetHost* host = worksheets();
    if (host == nullptr || host->templatePath.empty() || styleSet() == nullptr) return;
    const std::string& path = host->templatePath;
    // A template that cannot be read leaves the default styles (and whatever merged before a
    // damaged record).
    readStyleSetFile(path, *styleSet());
}

WorksheetDocument::~WorksheetDocument() {
    closing_ = true;
    // The labels go first: the math elements that remove theirs later find no table.
    mathPart_.dropLabels();
    // The evaluator leaves the list of the host it was listed with (none when that host went).
    WorksheetHost* host = worksheets();
    freeParsedStatements();
    if (evaluator_ != nullptr) {
        // The evaluator goes with its document; the session (and with it the link and the
        // kernel) goes with the last evaluator that shares it, so a shared kernel lives as long
        // as some worksheet uses it.
        KKernelSession* session = evaluator_->session();
        const bool lastUser = evaluator_->sessionUsers() == 1;
        if (KL_Direct* direct = session->link->inProcess()) {
            // No handlers may point at this document any more (another worksheet on the shared
            // kernel installs its own before it runs).
            if (direct->handlerData() == this) direct->setHandlers(nullptr, nullptr, nullptr);
            if (host && lastUser && host->directLink == direct) host->directLink = nullptr;
        }
        if (host) {
            auto& list = host->evaluators;
            list.erase(std::remove(list.begin(), list.end(), evaluator_), list.end());
        }
        delete evaluator_;
        evaluator_ = nullptr;
    }
    if (redirectFile != nullptr) {
        std::fclose(redirectFile);
        redirectFile = nullptr;
    }
    // Sinks still queued are told their region will not run.  The busy notice at the drain's end
    // walks the tree and may fail to allocate (a load that ran out of memory frees its document
    // here): no jump may leave a destructor.
    try {
        ErrorGuard guard;
        drainQueue();
    } catch (const ErrorJump&) {
    }
}

void WorksheetDocument::requestDestroy() {
    if (handlerDepth_ > 0) {
        destroyRequested_ = true;
        return;
    }
    delete this;
}

WorksheetDocument::HandlerScope::HandlerScope(WorksheetDocument* document) : document_(document) {
    ++document_->handlerDepth_;
}

WorksheetDocument::HandlerScope::~HandlerScope() {
    if (--document_->handlerDepth_ == 0 && document_->destroyRequested_) delete document_;
}

// ---- Document -------------------------------------------------------------------------------

bool WorksheetDocument::hasIdleSession() const { return evaluator_ != nullptr && evaluator_->poll() == KL_IDLE; }

KInterfaceVars* WorksheetDocument::interfaceVars() const {
    return evaluator_ != nullptr ? evaluator_->session()->interfaceVars : nullptr;
}

bool WorksheetDocument::hasKernelWork() {
    if (!queue_.isEmpty() || computing_ || (stopped && !closeDeclined)) return true;
    Element* top = root();
    return top && dynamic_cast<PlaceholderElement*>(top->firstChild()) != nullptr;
}

void WorksheetDocument::runQueue() {
    // The idle kernel is the caret's chance to act (the placeholder of an empty worksheet makes
    // its first input then).
    if (queue_.isEmpty() && !computing_)
        if (ViewCaret* caret = activeCaret()) caret->dispatchCommand(EditCommand(EditAction::Idle));
    runExecutionQueue();
}

// ---- title ----------------------------------------------------------------------------------

// Titles are built in growing strings: a path of any length keeps its whole file name.
void WorksheetDocument::setTitle(const char* text) {
    std::string plain;
    if (text == nullptr) {
        WorksheetHost* host = worksheets();
        const int number = host ? ++host->untitledCount : 1;
        plain = "Untitled (" + std::to_string(number) + ")";
        filePath_.clear();
    } else if (!isHelpTitle(text)) {
        filePath_.assign(text);
        const char* name = text;
        for (const char* p = text; *p; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        plain = name;
    } else {
        const char* topic = text + kHelpPrefixLength;
        while (*topic == ' ') ++topic;
        plain = *topic ? topic : kHelpPrefix;
    }
    setPlainTitle(plain.c_str());
    if (evaluator_ != nullptr && evaluator_->linkType() != KL_LINK_DIRECT)
        plain += " - [Server " + std::to_string(evaluator_->session()->sessionNumber) + "]";
    setDisplayTitle(plain.c_str());
}

// ---- execution ------------------------------------------------------------------------------

bool WorksheetDocument::executeInput(OutputSink* sink, const KString& text) {
    WorksheetHost* host = worksheets();
    bool (*lowMemory)() = host && host->lowMemoryCheck ? host->lowMemoryCheck : warnLowVirtualMemory;
    if (lowMemory()) {
        // The caller has marked its group busy: end the region as an empty one so that the
        // group can run again once memory is back.
        if (sink != nullptr) {
            sink->beginOutput();
            sink->endOutput();
        }
        return false;
    }
    firstOutputPending_ = false;
    parsing_ = true;
    const char* source = text.text() ? text.text() : "";
    const int length = int(std::strlen(source));
    int offset = 0;
    while (offset < length && isBlank(source[offset])) ++offset;
    if (offset >= length) {
        parsing_ = false;
        sink->beginOutput();
        sink->endOutput();
        return true;
    }
    parsingSink_ = sink;
    queue_.pushBegin(sink);
    std::size_t count = 1;
    while (true) {
        while (offset < length && isBlank(source[offset])) ++offset;
        if (offset >= length) break;
        const char* errorText = nullptr;
        int errorPosition = -1, consumed = 0, terminator = 1;
        bool premature = false;
        Dag statement = nullptr;
        try {
            TovuHandlerGuard guard;
            // A statement of millions of characters takes a while to parse on this thread:
            // the break key stops it as it stops a computation.
            statement = parse_text_full(source + offset, &errorText, &errorPosition, &consumed, &premature,
                                        &terminator, nullptr, parsedStatements_.get(), true,
                                        LANG_BREAK_KEY_STOPS);
        } catch (const TovuError& error) {
            statement = nullptr;
            errorText = nullptr;
        }
        if (statement == nullptr || consumed <= 0) {
            // Nothing of the input runs, not even the statements parsed before this one.
            std::string message = errorText && *errorText ? errorText
                                  : premature            ? "premature end of input"
                                                         : "syntax error";
            int position = offset + (errorPosition < 0 ? 0 : errorPosition);
            sink->beginOutput();
            if (statement == nullptr && lang_parse_interrupted())
                outputWarning(kInterruptedText);
            else if (premature)
                outputIncomplete(position, message.c_str());
            else
                outputSyntaxError(position, message.c_str());
            queue_.dropLast(count);
            parsing_ = false;
            parsingSink_ = nullptr;
            sink->endOutput();
            return true;
        }
        // A text of nothing but comments parses to the control statement: nothing to run.
        if (dag_type(statement) != DAG_CONTROL) {
            queue_.pushStatement(sink, statement, terminator != 0);
            ++count;
        }
        offset += consumed;
        if (offset >= length) break;
    }
    if (count > 1) {
        queue_.pushEnd(sink);
        if (ElementWindow* window = viewList().activeEditTarget()) window->kernelWorkQueued();
    } else {
        // Only comments: the region ran, with nothing to show.
        queue_.dropLast(count);
        sink->beginOutput();
        sink->endOutput();
    }
    parsing_ = false;
    parsingSink_ = nullptr;
    return true;
}

void WorksheetDocument::installCallbacks() {
    if (evaluator_ == nullptr) return;
    // The shared in-process link gets them through the evaluator; a per-worksheet in-process
    // link (type 3 descriptor over the library) gets them directly.
    if (evaluator_->setHandlers(kernelReplyCallback, kernelPollCallback, this) == 0) {
        if (KL_Direct* direct = evaluator_->session()->link->inProcess())
            direct->setHandlers(kernelReplyCallback, kernelPollCallback, this);
    }
}

void WorksheetDocument::setComputing(bool on) {
    const bool changed = computing_ != on;
    computing_ = on;
    ElementWindow* window = viewList().activeEditTarget();
    if (window) window->setComputing(on);
    // Elements with a child window (the spreadsheet) hear the busy state when it changes: the
    // queue says "computing" at every region it starts and "idle" at every poll while empty,
    // and a walk of the whole worksheet each time made a long run quadratic and an idle one
    // busy.
    if (Element* top = root(); top && changed) {
        WalkControl control;
        control.flags = WALK_BEFORE | WALK_SKIP_FOLDED;   // a folded group holds only an input line
        control.showFlag = on;
        top->walk([](Element* e, WalkControl& c) {
            if (auto* region = dynamic_cast<WindowRegion*>(e)) region->busyChanged(c.showFlag);
        }, control);
    }
    if (!on) {
        if (window) showNotedResult(*window);
        shownResult_.detach(false);
    }
}

void WorksheetDocument::placeChildWindows() {
    if (WindowRegion::liveChildWindows() > 0) Document::placeChildWindows();
}

void WorksheetDocument::repositionChildWindows() {
    if (WindowRegion::liveChildWindows() > 0) Document::repositionChildWindows();
}

void WorksheetDocument::noteShownResult(Element* output) {
    if (output) shownResult_.setPosition(output, 0);
    else shownResult_.detach(false);
}

namespace {

// A position's rectangle in document pixels, as tall as its line when the line is known.
ElementRect lineRectOf(TextPosition& position) {
    ElementRect r = position.rectangle();
    if (ParagraphLine* line = position.line()) {
        ElementRect lr;
        line->lineRect(lr);
        r.y = lr.y;
        r.height = lr.height;
    }
    return r;
}

}  // namespace

// The window has scrolled its caret (in the input after the result) into view.  When the result
// and the caret fit into the window together both are shown; otherwise the result's first line
// is, at the window's top: the start of a long result is what the user reads first, and the
// next key scrolls back to the caret.
void WorksheetDocument::showNotedResult(ElementWindow& window) {
    Element* start = shownResult_.element();
    ViewCaret* caret = window.caret();
    DocumentView* view = window.view();
    if (!start || !caret || !view || start->document() != this) return;
    // The same margin of 4 pixels on every side as the caret keeps from the window's edge.
    constexpr int kMargin = 4;
    TextPosition at(start, 0);
    ElementRect first = lineRectOf(at);
    ElementRect end = lineRectOf(*caret);
    first = {first.x - kMargin, first.y - kMargin, first.width + 2 * kMargin, first.height + 2 * kMargin};
    const long long top = first.y;
    const long long bottom = static_cast<long long>(end.y) + end.height + kMargin;
    if (bottom < top) return;   // the caret is not below the result
    ElementRect shown = first;
    if (bottom - top <= view->geometry().availableHeight()) {
        const int left = std::min(first.x, end.x - kMargin);
        const int right = std::max(first.right(), end.right() + kMargin);
        shown = {left, first.y, right - left, static_cast<int>(bottom - top)};
    }
    if (window.isRectVisible(shown)) return;
    caret->hide();
    window.scrollIntoView(shown);
    caret->show();
}

void WorksheetDocument::freeParsedStatements() {
    storage_free(parsedStatements_.get());
}

void WorksheetDocument::withdrawSink(OutputSink* sink) {
    if (!sink) return;
    if (parsingSink_ == sink) parsingSink_ = nullptr;
    queue_.replaceSink(sink, [] { return new DiscardingSink; });
}

void WorksheetDocument::drainQueue() {
    while (!queue_.isEmpty()) {
        OutputSink* sink = queue_.frontSink();
        bool begin = queue_.frontIsBegin();
        queue_.pop();
        // One resetOutput per region: at its end marker (a region cut before its end marker
        // was queued cannot exist: regions are queued whole).
        if (!begin && queue_.frontSink() != sink && sink) sink->resetOutput();
    }
    interrupted = false;
    statementDone_ = false;
    firstOutputPending_ = false;
    startupRunning_ = false;
    freeParsedStatements();
    if (evaluator_ && evaluator_->session()->currentEvaluator == evaluator_)
        evaluator_->session()->currentEvaluator = nullptr;
    setComputing(false);
}

void WorksheetDocument::runExecutionQueue() {
    if (parsing_) return;
    if (statementDone_) {
        if (!queue_.isEmpty() && !queue_.frontIsBegin() && !queue_.frontIsEnd()) queue_.pop();
        if (queue_.frontIsEnd()) {
            OutputSink* sink = queue_.frontSink();
            firstOutputPending_ = false;
            queue_.pop();
            if (sink) sink->endOutput();
        }
        statementDone_ = false;
    }
    if (queue_.isEmpty()) {
        if (evaluator_ != nullptr) {
            evaluator_->session()->firstRun = false;
            if (evaluator_->session()->currentEvaluator == evaluator_)
                evaluator_->session()->currentEvaluator = nullptr;
        }
        interrupted = false;
        freeParsedStatements();
        setComputing(false);
        return;
    }
    if (interrupted) {
        drainQueue();
        return;
    }
    if (queue_.frontIsBegin()) {
        setComputing(true);
        OutputSink* sink = queue_.frontSink();
        queue_.pop();
        if (sink) sink->beginOutput();
    }
    if (queue_.isEmpty() || queue_.frontIsEnd() || queue_.frontIsBegin()) return;
    if (evaluator_ == nullptr || linkIsDead()) {
        drainAfterDeadLink();
        return;
    }
    // The front statement stays queued until its DONE: while the link still runs it (a step
    // that comes from its own replies, or from a poll beside the one that started it), sending
    // it again would put a second request into a busy server's pipe.
    if (const int state = evaluator_->session()->link->state(); state == KL_BUSY || state == KL_RESULT_READY) return;
    if (!sendSessionArguments(*evaluator_)) {
        drainAfterDeadLink();
        return;
    }
    installCallbacks();
    Dag statement = queue_.frontStatement();
    int flag = queue_.frontTerminated() ? 1 : 0;
    HandlerScope scope(this);
    ++statementsStarted_;
    if (evaluator_->startEvaluation(statement, flag) != 0) {
        drainAfterDeadLink();
        return;
    }
    // An evaluation in process runs to its end inside startEvaluation and ends with DONE.  A
    // DONE that could not be made or handled (memory ran out in the kernel's reply or in its
    // handler) would leave the statement at the queue's front, sent again at every poll, and
    // the worksheet computing for good: the statement is over all the same, and its output
    // says that it failed.
    KL_Link* link = evaluator_ != nullptr ? evaluator_->session()->link : nullptr;
    if (statementDone_ || link == nullptr || link->inProcess() == nullptr || link->state() != KL_IDLE ||
        queue_.isEmpty() || queue_.frontIsBegin() || queue_.frontIsEnd() || queue_.frontStatement() != statement)
        return;
    try {
        TovuHandlerGuard guard;
        outputError(kStatementWithoutEndText);
    } catch (...) {
        // Ending the statement matters more than its message.
    }
    statementDone_ = true;
    startupRunning_ = false;
}

bool WorksheetDocument::linkIsDead() {
    if (evaluator_ == nullptr) return false;
    KL_Link* link = evaluator_->session()->link;
    if (link->state() == KL_BUSY && !link->inProcess()) link->poll();
    return link->state() == KL_DEAD;
}

void WorksheetDocument::drainAfterDeadLink() {
    printPending_ = false;
    printBuffer_.clear();
    waitingForReadline = false;
    drainQueue();
}

WorksheetDocument::ReplyAreaScope::ReplyAreaScope(WorksheetDocument* document) : document_(document) {
    ++document_->replyDepth_;
}

WorksheetDocument::ReplyAreaScope::~ReplyAreaScope() {
    if (--document_->replyDepth_ == 0) storage_free(document_->replies_.get());
}

WorksheetDocument::ReplyStep WorksheetDocument::answerReply(KL_Link* link, bool (*linkKept)(void*), void* context) {
    HandlerScope scope(this);
    // Declared after the handler scope: the area goes before a delete asked for meanwhile.
    ReplyAreaScope replies(this);
    Dag reply = nullptr;
    {
        StoragePush push(replies_.get());
        reply = link->getResult(1);
    }
    if (reply == nullptr) return ReplyStep::kNothing;
    // Taken before the dispatch: a handler may end the link.
    const bool done = link->state() == KL_IDLE;
    Dag answer = kernelReplyCallback(this, reply);
    if (linkKept != nullptr && !linkKept(context)) return done ? ReplyStep::kDone : ReplyStep::kAnswered;
    if (link->sendReply(answer ? answer : dag_NULL) == nullptr && link->state() == KL_DEAD) return ReplyStep::kDead;
    return done ? ReplyStep::kDone : ReplyStep::kAnswered;
}

bool WorksheetDocument::serviceServerLink(bool wait) {
    if (evaluator_ == nullptr) return false;
    KL_Link* link = evaluator_->session()->link;
    if (link->inProcess()) return link->state() != KL_DEAD;
    HandlerScope scope(this);
    while (true) {
        int state = link->poll();
        if (state == KL_DEAD) return false;
        if (state == KL_IDLE) return true;
        if (state != KL_RESULT_READY && !wait) return true;
        switch (answerReply(link)) {
        case ReplyStep::kNothing: return link->state() != KL_DEAD;
        case ReplyStep::kDead: return false;
        case ReplyStep::kDone: return true;
        case ReplyStep::kAnswered: break;
        }
    }
}

bool WorksheetDocument::pollExecution(bool wait) {
    runQueue();
    const bool server = evaluator_ != nullptr && !evaluator_->session()->link->inProcess();
    if (server && !serviceServerLink(wait)) drainAfterDeadLink();
    return !queue_.isEmpty();
}

void WorksheetDocument::runExecutionToEnd(int maxSteps) {
    for (int step = 0; step < maxSteps && !queue_.isEmpty(); ++step) pollExecution(true);
    runQueue();
}

OutputSink* WorksheetDocument::currentSink() const {
    if (parsing_) return parsingSink_;
    return queue_.frontSink();
}

bool WorksheetDocument::routeOutput(Dag dag, int kind) {
    flushPrintBuffer();
    if (kind == kOutputDone) {
        statementDone_ = true;
        startupRunning_ = false;
        return true;
    }
    OutputSink* sink = currentSink();
    if (sink != nullptr) sink->output(dag, kind);
    firstOutputPending_ = false;
    return true;
}

void WorksheetDocument::outputWarning(const char* text) {
    routeOutput(dag_new1(DAG_EXPSEQ, dag_name(text)), kOutputWarning);
}

void WorksheetDocument::outputError(const char* text) {
    routeOutput(dag_new1(DAG_EXPSEQ, dag_name(text)), kOutputError);
}

void WorksheetDocument::outputSyntaxError(int position, const char* text) {
    routeOutput(dag_new2(DAG_EXPSEQ, dag_of_int(position), dag_name(text)), kOutputError);
}

void WorksheetDocument::outputIncomplete(int position, const char* text) {
    routeOutput(dag_new2(DAG_EXPSEQ, dag_of_int(position), dag_name(text)), kOutputIncomplete);
}

void WorksheetDocument::lineOutput(Dag dag, LineOutputMode mode) {
    KString& buffer = printBuffer_;
    if (mode == kLineItems) {
        int width = 0;
        if (redirectFile != nullptr && interfaceVars() != nullptr)
            width = int(interfaceVars()->settings()->screenwidth);
        print_sequence(dag, "   ", sink_append_kstring, sink_ignore_error, width, PRINT_TOP_UNQUOTED, &buffer);
        buffer.appendChar('\n');
        printPending_ = true;
        flushPrintBuffer();
        return;
    }
    if (dag == nullptr || dag_type(dag) != DAG_EXPSEQ || dag_length(dag) < 2) return;
    const char* text = replyText(dag_op(dag, 1));
    if (text == nullptr) return;
    buffer.append(text);
    printPending_ = true;
    if (buffer.length() > 0 && buffer.text()[buffer.length() - 1] == '\n') flushPrintBuffer();
}

void WorksheetDocument::flushPrintBuffer() {
    if (!printPending_) return;
    printPending_ = false;
    KString& buffer = printBuffer_;
    std::string text(buffer.text() ? buffer.text() : "");
    buffer.clear();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    routeOutput(dag_new1(DAG_EXPSEQ, dag_name(text.c_str())), kOutputText);
}

bool sendSessionArguments(QuietEvaluator& evaluator) {
    KKernelSession* session = evaluator.session();
    if (session->argumentsSent) return true;
    session->argumentsSent = true;
    return session->link->inProcess() != nullptr || evaluator.sendArguments() == 0;
}

void WorksheetDocument::startSession() {
    if (evaluator_ == nullptr) return;
    installCallbacks();
    KString text(kStartupStatement);
    // What the start-up prints (a banner) is placed in a session group at the top of the
    // worksheet; a document without a tree has nowhere to place it and discards it.
    if (root() != nullptr)
        executeInput((new SessionGroup(this))->sink(), text);
    else
        executeInput(new DiscardingSink, text);
    firstOutputPending_ = true;
    startupRunning_ = true;
}

// The user's Interrupt.  While the session's start-up statement runs it does nothing: cut
// short, the start-up would leave a session without its initialisation, and the walk would drop
// what the worksheet's sheets already queued behind it.  A start-up that never ends does not
// hold the window: closing it asks to interrupt, clears the computing state, and the next
// close goes through.
void WorksheetDocument::interrupt() {
    if (startupRunning_) return;
    if (evaluator_ != nullptr) evaluator_->interrupt();
    waitingForReadline = false;
    // The session starts afresh: every element drops what it still meant to send it (a
    // spreadsheet the cells queued for evaluation).
    if (Element* top = root()) {
        WalkControl control;
        control.flags = WALK_BEFORE;
        walkNotice(*top, ElementNotice::SessionRestarted, control);
    }
}

SheetExecution* WorksheetDocument::newSheetExecution(SheetRegion& sheet) { return new SheetEvalStream(sheet); }

Dag WorksheetDocument::evaluateString(const char* text) {
    return evaluator_ != nullptr ? evaluator_->evaluateString(text) : nullptr;
}

const char* WorksheetDocument::memoryStatusText() const {
    return evaluator_ != nullptr ? evaluator_->memoryText()->text() : nullptr;
}

const char* WorksheetDocument::timeStatusText() const {
    return evaluator_ != nullptr ? evaluator_->timeText()->text() : nullptr;
}

bool WorksheetDocument::pumpEvents() {
    DocumentHost* host = this->host();
    return host != nullptr && host->processEvents();
}

// ---- kernel callbacks -----------------------------------------------------------------------

// The boundary with the kernel library: nothing raised here may cross into it.
Dag WorksheetDocument::kernelReplyCallback(void* document, Dag reply) {
    auto* self = static_cast<WorksheetDocument*>(document);
    if (self == nullptr || reply == nullptr) return dag_NULL;
    HandlerScope scope(self);
    // What went wrong: out of memory only when memory ran out; otherwise the error's own text.
    bool outOfMemory = false;
    std::string failure;
    try {
        TovuHandlerGuard guard;
        Dag answer = stream_dispatch(nullptr, reply, self);
        return answer != nullptr ? answer : dag_NULL;
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const ErrorJump& jump) {
        outOfMemory = jump.record == nullptr || jump.record->kind == 1;
        if (!outOfMemory) failure = "internal error while handling a kernel reply";
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error while handling a kernel reply";
    }
    try {
        self->interrupt();
        if (outOfMemory) reportOutOfMemory("calculation");
        else showError(failure.c_str());
    } catch (...) {
    }
    return dag_NULL;
}

void WorksheetDocument::kernelPollCallback(void* document) {
    auto* self = static_cast<WorksheetDocument*>(document);
    if (self == nullptr) return;
    HandlerScope scope(self);
    if (++self->pollCount_ > 4) {
        self->pollCount_ = 0;
        try {
            self->pumpEvents();
        } catch (...) {
        }
    }
}


// ---- the smart plots' session ------------------------------------------------------------------

bool WorksheetPlotSession::executeInput(OutputSink* sink, const KString& text) { return document_.executeInput(sink, text); }

void WorksheetPlotSession::withdrawSink(OutputSink* sink) { document_.withdrawSink(sink); }

void WorksheetPlotSession::answerReadline(const char* text) {
    document_.readlineAnswer.append(text);
    document_.waitingForReadline = false;
}

Dag WorksheetPlotSession::evaluateString(const char* text) { return document_.evaluateString(text); }

bool WorksheetPlotSession::hasKernel() const { return document_.evaluator() != nullptr; }

DocumentHost* WorksheetPlotSession::host() { return document_.host(); }

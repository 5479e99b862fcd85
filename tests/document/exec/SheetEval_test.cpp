// A spreadsheet evaluated through a worksheet document's execution path with the real kernel
// in process: results reach their cells in evaluation order, a cell text that does not parse
// reaches the kernel as one quoted name whatever backslashes and backquotes it holds, and the
// sheet's sink answers a READLINE request.  Before them, without a kernel: which documents'
// kernel sessions hand out the worksheet, the math part and a sheet's road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "document/elements/math/MathDocumentPart.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/edit/EditBracket.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/SheetEvalStream.h"
#include "document/exec/WorksheetDocument.h"
#include "kernel_link/KKernelSession.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tests/support/build_paths.h"
#include "tovu/print.h"
#include "tests/document/WorksheetTestHost.h"

namespace {

using sheetfakes::TestSheet;

// ---- what the elements find through a document's kernel session ----------------------------

// A document with a kernel session that is not a worksheet, as the element tests make.
class StandInSessionDocument : public Document, public DocumentSession {
public:
    DocumentSession* kernelSession() override { return this; }
};

// The execution groups and sheet streams find their worksheet, the math elements its part and
// the sheets their road through the session: a worksheet or help page answers all three, any
// other document none.
TEST(SessionRoads, OnlyAWorksheetAnswersTheWorksheetItsMathPartAndASheetRoad) {
    Document plain;
    StandInSessionDocument standIn;
    WorksheetDocument worksheet(nullptr);
    WorksheetDocument help("Kelvo Library Help   sin");
    struct Row {
        const char* name;
        ElementDocument* document;
        WorksheetDocument* worksheet;   // what worksheetOf answers
    } rows[] = {
        {"no document", nullptr, nullptr},
        {"plain document", &plain, nullptr},
        {"stand-in session", &standIn, nullptr},
        {"worksheet", &worksheet, &worksheet},
        {"help page", &help, &help},
    };
    for (const Row& row : rows) {
        const bool isWorksheet = row.worksheet != nullptr;
        EXPECT_EQ(worksheetOf(row.document), row.worksheet) << row.name;
        EXPECT_EQ(mathPartOf(row.document) != nullptr, isWorksheet) << row.name;
        TestSheet sheet;
        DocumentSession* session = sessionOf(row.document);
        std::unique_ptr<SheetExecution> road(session ? session->newSheetExecution(sheet) : nullptr);
        EXPECT_EQ(road != nullptr, isWorksheet) << row.name;
    }
}

class SheetEvalTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KL_HAVE_REAL_KERNEL
        GTEST_SKIP() << "no kernel library";
#else
        registerReplyStreams();
        WorksheetHost& host = worksheetHost_.worksheets;
        host.lowMemoryCheck = [] { return false; };
        host.kernelMode = 1;
        host.linkKind = kLinkInProcess;
        host.kernelLibrary = build_paths::target_file("platform_kernel");
        auto* root = new SectionElement();
        doc = std::make_unique<WorksheetDocument>(nullptr, root, &worksheetHost_);
        sheet = new TestSheet;
        auto* para = new ParagraphElement(0, nullptr);
        para->insertChild(sheet, nullptr, kInsertAfter);
        root->insertChild(para, nullptr, kInsertAfter);
#endif
    }
    void TearDown() override {
        doc.reset();
        WorksheetHost& host = worksheetHost_.worksheets;
        std::vector<QuietEvaluator*> left = host.evaluators;
        host.evaluators.clear();
        for (QuietEvaluator* e : left) delete e;
        freeReplyStreams();
    }
    std::string shown(int row, int column) {
        SheetCell* c = sheet->model().cell(row, column);
        const DagWord* e = c && c->content() ? c->content()->expression() : nullptr;
        return e ? print_to_text(e) : "<none>";
    }

    WorksheetTestHost worksheetHost_;
    std::unique_ptr<WorksheetDocument> doc;
    TestSheet* sheet = nullptr;
};

TEST_F(SheetEvalTest, CellsAreEvaluatedByTheKernelInOrder) {
    ASSERT_TRUE(doc->hasIdleSession());
    sheet->put(1, 1, "~A2*10;");
    sheet->put(2, 1, "3;");
    sheet->put(2, 2, "~A1+1/2;");
    sheet->put(3, 1, ";");   // only an empty statement
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    doc->runExecutionToEnd();
    EXPECT_EQ(sheet->textAt(3, 1), ";") << "its input is kept";
    EXPECT_EQ(shown(2, 1), "3");
    EXPECT_EQ(shown(1, 1), "30");
    EXPECT_EQ(shown(2, 2), "61/2");
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());
    EXPECT_FALSE(sheet->evaluation().evaluationGroupOpen());
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);
}

TEST_F(SheetEvalTest, ATextThatDoesNotParseIsOneQuotedName) {
    // With only the backquote escaped, the backslash before it would end the name, the
    // assignment would run and the comment would swallow the command's closing backquote.
    const std::string text = "a\\`; zz := 5; #";
    sheet->put(1, 1, text);
    KString command;
    std::string normalised;
    bool parsed = true;
    sheet->evaluation().sheetEvalCommand(text, CellOptions::sheetDefaults(), command, normalised, parsed);
    ASSERT_FALSE(parsed) << "the test needs a text that does not parse";
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    doc->runExecutionToEnd();
    DagWord* zz = doc->evaluateString("zz;");
    ASSERT_NE(zz, nullptr);
    EXPECT_EQ(print_to_text(zz), "zz") << "nothing but the name reached the kernel";
    SheetCell* c = sheet->model().cell(1, 1);
    ASSERT_TRUE(c && c->content() && c->content()->expression());
    const DagWord* e = c->content()->expression();
    if (dag_type(e) == DAG_EXPSEQ && dag_length(e) == 2) e = dag_op(e, 1);
    ASSERT_EQ(dag_type(e), DAG_NAME) << print_to_text(e) << " zz=" << print_to_text(zz);
    EXPECT_EQ(std::string(dag_text(e)), text) << "the kernel echoed the whole text";
    EXPECT_EQ(c->inputText(), text) << "an input that does not parse is kept as typed";
}

// An interrupt restarts the session: every sheet of the worksheet forgets the cells it still
// had queued at once, the command already sent ends the run, and each run's undo group closes.
TEST_F(SheetEvalTest, AnInterruptEmptiesTheQueueOfEverySheet) {
    auto* other = new TestSheet;
    auto* para = new ParagraphElement(0, nullptr);
    para->insertChild(other, nullptr, kInsertAfter);
    doc->root()->insertChild(para, nullptr, kInsertAfter);
    for (int row = 1; row <= 3; ++row) {
        sheet->put(row, 1, std::to_string(row) + ";");
        other->put(row, 1, std::to_string(10 * row) + ";");
    }
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    ASSERT_TRUE(other->evaluation().evaluateAll(true));
    ASSERT_TRUE(sheet->evaluation().evaluationRunning() && other->evaluation().evaluationRunning());
    doc->interrupt();
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());
    EXPECT_FALSE(other->evaluation().evaluationRunning());
    // The runs' groups close at once: an edit made before the commands already sent have
    // answered is an undo step of its own, not part of a run.
    EXPECT_FALSE(sheet->evaluation().evaluationGroupOpen());
    EXPECT_FALSE(other->evaluation().evaluationGroupOpen());
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);
    doc->runExecutionToEnd();
    for (TestSheet* s : {sheet, other}) {
        for (int row = 2; row <= 3; ++row) {
            SheetCell* c = s->model().cell(row, 1);
            EXPECT_FALSE(c && c->content() && c->content()->expression()) << "row " << row << " was evaluated";
        }
        EXPECT_FALSE(s->evaluation().evaluationRunning());
        EXPECT_FALSE(s->evaluation().evaluationGroupOpen());
    }
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);
}

// The command a run sent before an interrupt answers after a new run has begun: its answer
// goes into its own cell, and the new run goes on cell by cell to its end with each result in
// its own cell.
TEST_F(SheetEvalTest, AnAnswerOfARunEndedByAnInterruptLeavesTheNewRunAlone) {
    sheet->put(1, 1, "7;");
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    doc->interrupt();
    ASSERT_FALSE(sheet->evaluation().evaluationRunning());
    for (int row = 2; row <= 4; ++row) sheet->put(row, 1, std::to_string(row) + "*100;");
    for (int row = 2; row <= 4; ++row) ASSERT_TRUE(sheet->evaluation().evaluateCell(row, 1, true));
    ASSERT_TRUE(sheet->evaluation().evaluationRunning());
    doc->runExecutionToEnd();
    EXPECT_EQ(shown(1, 1), "7");
    for (int row = 2; row <= 4; ++row) EXPECT_EQ(shown(row, 1), std::to_string(row * 100)) << "row " << row;
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());
    EXPECT_FALSE(sheet->evaluation().evaluationGroupOpen());
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);
}

// The user's Interrupt while the session's start-up statement runs leaves the start-up alone,
// and with it what the sheets queued behind it.
TEST_F(SheetEvalTest, AnInterruptWhileTheSessionStartsUpDropsNothing) {
    doc->startSession();
    ASSERT_TRUE(doc->startupRunning());
    for (int row = 1; row <= 3; ++row) sheet->put(row, 1, std::to_string(row) + "+1;");
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    doc->interrupt();
    EXPECT_TRUE(sheet->evaluation().evaluationRunning()) << "the queue was dropped";
    doc->runExecutionToEnd();
    EXPECT_FALSE(doc->startupRunning());
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(shown(row, 1), std::to_string(row + 1)) << "row " << row;
    EXPECT_FALSE(sheet->evaluation().evaluationGroupOpen());
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);

    // Once the session is up, the Interrupt acts again.
    for (int row = 1; row <= 3; ++row) sheet->put(row, 1, std::to_string(row) + "*5;");
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    doc->interrupt();
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());
    doc->runExecutionToEnd();
    EXPECT_EQ(shown(3, 1), "4") << "row 3 was evaluated after the interrupt";
}

// An undo that takes the sheet away while its run waits (the sheet goes back to before the
// edit that filled it) leaves no group open: the run's group, which names the sheet that went,
// is dropped, the undone edit can be redone, and the next edit is an undo step of its own.
TEST_F(SheetEvalTest, ASheetUndoneWhileItsRunWaitsLeavesNoGroupOpen) {
    UndoHistory* history = doc->undoHistory();
    ASSERT_NE(history, nullptr);
    Element* para = sheet->parent();
    history->beginGroup("Typing", nullptr, false);
    recordInPlaceChange(sheet, [&] { sheet->put(1, 1, "2+3;"); });
    history->endUndoGroup(nullptr);
    ASSERT_EQ(history->groupCount(), 1);
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    ASSERT_TRUE(sheet->evaluation().evaluationGroupOpen());
    ASSERT_EQ(history->nesting(), 1);
    history->undo(nullptr);   // replaces (and deletes) the sheet
    sheet = dynamic_cast<TestSheet*>(para->childAt(0));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model().cell(1, 1), nullptr) << "the undo gave back the sheet before the edit";
    EXPECT_EQ(history->nesting(), 0);
    EXPECT_EQ(history->groupCount(), 1);
    EXPECT_TRUE(history->canRedo());
    doc->runExecutionToEnd();
    EXPECT_EQ(history->nesting(), 0);
    history->redo(nullptr);
    sheet = dynamic_cast<TestSheet*>(para->childAt(0));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->textAt(1, 1), "2+3;");
}

TEST_F(SheetEvalTest, ASheetThatGoesWhileItsCommandWaitsGetsNoReply) {
    sheet->put(1, 1, "2+3;");
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    ASSERT_FALSE(doc->queueIsEmpty());
    Element* para = sheet->parent();
    para->destroyChild(sheet);   // removed and deleted before the kernel ran
    sheet = nullptr;
    doc->runExecutionToEnd();
    EXPECT_TRUE(doc->queueIsEmpty());
}

TEST_F(SheetEvalTest, AWorksheetClosedWhileACommandWaitsTakesTheSheetWithIt) {
    sheet->put(1, 1, "2+3;");
    ASSERT_TRUE(sheet->evaluation().evaluateAll(true));
    doc.reset();   // the queue is drained, then the tree and the sheet go
}

TEST_F(SheetEvalTest, AReadLineRequestIsAnsweredWithANotice) {
    SheetEvalStream stream(*sheet);
    doc->readlineAnswer.assign("");
    KString nothing("");
    stream.execute(nothing);   // binds the stream to the document
    EXPECT_TRUE(stream.newTextInputRegion());
    EXPECT_EQ(std::string(doc->readlineAnswer.text()), SheetEvalStream::kReadLineText);
}

}  // namespace

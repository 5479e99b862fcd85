// The spreadsheet's editing at the model level: the command text of a cell and the runs of
// evaluation over a recording execution path (the kernel's answers are handed to the sheet's
// sink side by the test), rows and columns, fill, paste and clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/DocumentSession.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/tree/ContainerElement.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tests/document/elements/common/text_fixture.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "util/messages.h"

namespace {

using sheetfakes::TestSheet;
using namespace textfixture;

// A sheet whose commands are recorded instead of executed, whose grid keeps the row heights
// the commands set, and whose size and fill dialogs answer what the test sets.
class RecordingSheet : public TestSheet {
public:
    RecordingSheet() {
        useExecution(std::make_unique<Execution>(*this));
        bindGridControl(&heightGrid_);
        bindDialogs(&answeringDialogs_);
    }
    ~RecordingSheet() override { bindGridControl(nullptr); }

    // The kernel's answer to the command that is out: begin, the result, end.
    void answer(const char* result) {
        evaluation().evaluationBegins();
        evaluation().evaluationOutput(parse_text(result));
        evaluation().evaluationEnds();
    }
    // Every command of the run answered with the result until the run ends (20 at most).
    void answerAll(const char* result) {
        for (int answers = 0; evaluation().evaluationRunning() && answers < 20; ++answers) answer(result);
    }
    void select(int r0, int c0, int r1, int c1) { grid().selectBlock(CellBlock{r0, c0, r1, c1}); }
    std::string shown(int row, int column) {
        SheetCell* c = model().cell(row, column);
        const DagWord* e = c && c->content() ? c->content()->expression() : nullptr;
        return e ? print_to_text(e) : "<none>";
    }

    std::vector<std::string> commands;
    std::map<int, int> controlHeights, controlWidths;
    int askedWith = -1, dialogAnswer = -1;
    std::pair<bool, bool> offered{false, false};
    FillRecord fillAnswer;

private:
    struct Execution : SheetExecution {
        explicit Execution(RecordingSheet& s) : sheet(s) {}
        bool execute(const KString& command) override {
            sheet.commands.push_back(command.text() ? command.text() : "");
            return true;
        }
        RecordingSheet& sheet;
    };
    // A row height set goes to controlHeights (the control keeps it without answering it back),
    // a column width to controlWidths.
    struct HeightGrid : sheetfakes::CountingGrid {
        explicit HeightGrid(RecordingSheet& s) : CountingGrid(s), sheet(s) {}
        bool setRowHeight(int row, int height) override {
            sheet.controlHeights[row] = height;
            return false;
        }
        bool rowHeight(int row, int& height) const override { return kept(sheet.controlHeights, row, height); }
        bool setColumnWidth(int column, int width) override {
            sheet.controlWidths[column] = width;
            return false;
        }
        bool columnWidth(int column, int& width) const override { return kept(sheet.controlWidths, column, width); }
        static bool kept(const std::map<int, int>& sizes, int index, int& size) {
            auto it = sizes.find(index);
            if (it == sizes.end()) return false;
            size = it->second;
            return true;
        }
        RecordingSheet& sheet;
    };
    struct AnsweringDialogs : SheetDialogs {
        explicit AnsweringDialogs(RecordingSheet& s) : sheet(s) {}
        bool askRowHeight(int current, int& size) override {
            sheet.askedWith = current;
            size = sheet.dialogAnswer;
            return sheet.dialogAnswer >= 0;
        }
        bool askColumnWidth(int, int& size) override {
            size = sheet.dialogAnswer;
            return sheet.dialogAnswer >= 0;
        }
        bool askFillDetails(bool vertical, bool horizontal, FillRecord& record) override {
            sheet.offered = {vertical, horizontal};
            if (!sheet.fillAnswer.direction) return false;
            record = sheet.fillAnswer;
            return true;
        }
        RecordingSheet& sheet;
    };
    HeightGrid heightGrid_{*this};
    AnsweringDialogs answeringDialogs_{*this};
};

// A document with a kernel session that is idle when the test says so.
class SessionDocument : public Document, public DocumentSession {
public:
    DocumentSession* kernelSession() override { return this; }
    bool hasIdleSession() const override { return idle; }
    bool idle = true;
};

// Questions are answered by the test; every question and message is kept.
struct Dialogs {
    static inline int answer = 0;
    static inline std::vector<std::string> texts;
    Dialogs() {
        answer = 0;
        texts.clear();
        MessageGuiHooks hooks;
        hooks.isRunning = [] { return true; };
        hooks.questionBox = [](int, const char* text) {
            texts.push_back(text);
            return answer;
        };
        hooks.errorBox = [](void*, int, const char* text) { texts.push_back(text); };
        messages_set_gui_hooks(hooks);
    }
    ~Dialogs() { messages_clear_gui_hooks(); }
    // The next question is answered with `a`; what was shown so far is forgotten.
    static void answerNext(int a) {
        answer = a;
        texts.clear();
    }
    // Exactly one question was asked, and it names `what`.
    static void expectOneQuestionNaming(const char* what) {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(what), std::string::npos) << texts[0];
    }
};

// What Undo and Redo must give back of a sheet: every cell's input and value, the used area,
// and the sizes of the first rows and columns.
std::string sheetState(SheetRegion& s) {
    std::vector<std::string> cells;
    s.model().forEachCell([&](const SheetModel::CellSlot& slot) {
        const DagWord* value = slot.cell->content() ? slot.cell->content()->expression() : nullptr;
        cells.push_back(std::to_string(slot.row) + "," + std::to_string(slot.column) + " " + slot.cell->inputText() +
                        " = " + (value ? print_to_text(value) : "-"));
    });
    std::sort(cells.begin(), cells.end());
    std::string out;
    for (const std::string& c : cells) out += c + "\n";
    int r = 0, c = 0;
    s.model().usedExtent(r, c);
    out += "used " + std::to_string(r) + "x" + std::to_string(c) + "\nheights";
    for (int i = 1; i <= 8; ++i) out += " " + std::to_string(s.model().rowHeights().at(i));
    out += "\nwidths";
    for (int i = 1; i <= 8; ++i) out += " " + std::to_string(s.model().columnWidths().at(i));
    return out;
}

// The sheet stands in a paragraph of a document with an undo history and an idle session.
class SheetEditTest : public TextFixture {
protected:
    void SetUp() override {
        registerTextReaders();
        session = new SessionDocument;
        doc = session;
        root = new SectionElement();
        doc->setRoot(root);
        view = std::make_unique<ByteView>(doc);
        view->makeWindow();
        plainStyle = paraStyle([](ParaStyle&) {});
        sheet = new RecordingSheet;
        para = paragraph({sheet});
    }
    TestSheet* sheetInTree() { return dynamic_cast<TestSheet*>(para->firstChild()); }
    // Undo gives back the sheet the paragraph holds as `before` (a copy of the sheet takes its
    // place); with `after`, Redo then gives it back as `after`.
    void expectUndoRedo(Element* holder, const std::string& before, const std::string* after = nullptr) {
        UndoHistory* history = doc->undoHistory();
        history->undo(nullptr);
        auto* undone = dynamic_cast<SheetRegion*>(holder->firstChild());
        ASSERT_NE(undone, nullptr);
        EXPECT_EQ(sheetState(*undone), before);
        if (!after) return;
        history->redo(nullptr);
        auto* redone = dynamic_cast<SheetRegion*>(holder->firstChild());
        ASSERT_NE(redone, nullptr);
        EXPECT_EQ(sheetState(*redone), *after);
    }

    Dialogs dialogs;
    SessionDocument* session = nullptr;
    RecordingSheet* sheet = nullptr;
    ParagraphElement* para = nullptr;
};

// ---- command texts ------------------------------------------------------------------------------

TEST_F(SheetEditTest, CommandTextsOfCellInputs) {
    CellOptions numeric = CellOptions::sheetDefaults();
    numeric.evaluation = 1;
    numeric.precision = -1;
    const struct {
        const char* input;
        CellOptions options;
        const char* command;
        bool parsed;
    } rows[] = {
        {"x+1;", CellOptions::sheetDefaults(), "`Spreadsheet/eval`([x+1], `symbolic`, 10);", true},
        {"x+1;", numeric, "`Spreadsheet/eval`([x+1], `numeric`);", true},
        {"a`b+", CellOptions::sheetDefaults(), "`a\\`b+`;", false},
        // Only empty statements: an empty expression, sent as ";" with the input kept.
        {";", CellOptions::sheetDefaults(), ";", false},
        {" ; ;", CellOptions::sheetDefaults(), ";", false},
        // A backslash of the text is doubled, so the backquote after it stays escaped.
        {"a\\`+1;zz:=5;`", CellOptions::sheetDefaults(), "`a\\\\\\`+1;zz:=5;\\``;", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.input);
        KString command;
        std::string normalised;
        bool parsed = false;
        ASSERT_TRUE(sheet->evaluation().sheetEvalCommand(r.input, r.options, command, normalised, parsed));
        EXPECT_EQ(std::string(command.text()), r.command);
        EXPECT_EQ(parsed, r.parsed);
    }
}

TEST_F(SheetEditTest, EvaluatingACellSendsItsCommandAndShowsTheAnswer) {
    sheet->put(1, 1, "x+1;");
    sheet->put(2, 1, "~A1*2;");
    sheet->select(1, 1, 1, 1);
    ASSERT_TRUE(sheet->runEditingCommand(static_cast<EditAction>(0)));
    ASSERT_EQ(sheet->commands.size(), 1u);
    EXPECT_EQ(sheet->commands[0], "`Spreadsheet/eval`([x+1], `symbolic`, 10);");
    EXPECT_EQ(sheet->textAt(1, 1), "x+1") << "the input is normalised";
    EXPECT_EQ(sheet->model().cell(1, 1)->savedText(), "x+1");
    sheet->answer("x+1;");
    EXPECT_EQ(sheet->shown(1, 1), "x+1");
    EXPECT_TRUE(sheet->model().cell(2, 1)->testFlags(SheetCell::kChanged)) << "its dependent is stale";
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());

    // The dependent's reference is replaced by A1's value in the command.
    sheet->select(2, 1, 2, 1);
    sheet->runEditingCommand(static_cast<EditAction>(53));
    ASSERT_EQ(sheet->commands.size(), 2u);
    EXPECT_EQ(sheet->commands[1], "`Spreadsheet/eval`([(x+1)*2], `symbolic`, 10);");

    // Without an idle session the cell is skipped and the run ends.
    session->idle = false;
    sheet->answer("2*x+2;");
    sheet->runEditingCommand(static_cast<EditAction>(0));
    EXPECT_EQ(sheet->commands.size(), 2u);
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());
}

TEST_F(SheetEditTest, AnEmptyInputIsClearedInsteadOfSent) {
    SheetCell* c = sheet->put(1, 1, "");
    c->setFlags(SheetCell::kChanged);
    sheet->evaluation().evaluateCell(1, 1, true);
    EXPECT_TRUE(sheet->commands.empty());
    EXPECT_EQ(c->content(), nullptr) << "the cell is cleared";
    EXPECT_FALSE(c->testFlags(SheetCell::kChanged));
    EXPECT_EQ(sheet->model().cell(1, 1), c) << "but kept";
}

// ---- runs -------------------------------------------------------------------------------------------

TEST_F(SheetEditTest, ABlockIsQueuedInEvaluationOrderAndOneUndoRestoresTheSheet) {
    sheet->put(1, 1, "~A2+1;");
    sheet->put(2, 1, "~B2*2;");
    sheet->put(2, 2, "3;");
    sheet->put(1, 2, "~A1+~A2;");
    sheet->select(1, 1, 2, 2);
    ASSERT_TRUE(sheet->evaluation().evaluateAtCaret(true));
    std::vector<std::pair<int, int>> queued;
    for (const SheetCellEntry& e : sheet->evaluation().pending) queued.push_back({e.row, e.column});
    const std::vector<std::pair<int, int>> expected{{2, 2}, {2, 1}, {1, 1}, {1, 2}};
    EXPECT_EQ(queued, expected) << "referenced cells first";
    UndoHistory* history = doc->undoHistory();
    const int groupsBefore = history->groupCount();
    const char* answers[] = {"3;", "6;", "7;", "13;"};
    for (const char* a : answers) sheet->answer(a);
    ASSERT_EQ(sheet->commands.size(), 4u);
    EXPECT_EQ(sheet->commands[1], "`Spreadsheet/eval`([3*2], `symbolic`, 10);");
    EXPECT_EQ(sheet->shown(1, 2), "13");
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());
    EXPECT_FALSE(sheet->evaluation().evaluationGroupOpen());
    EXPECT_EQ(history->groupCount(), groupsBefore + 1) << "one group for the whole run";
    EXPECT_EQ(history->nesting(), 0);

    history->undo(nullptr);
    TestSheet* restored = sheetInTree();
    ASSERT_NE(restored, nullptr);
    for (auto [r, c] : expected) {
        SheetCell* cell = restored->model().cell(r, c);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->content()->expression(), nullptr) << r << "," << c;
    }
    EXPECT_EQ(restored->textAt(2, 2), "3;") << "the inputs as they were typed";
}

TEST_F(SheetEditTest, AResetOrARestartEndsTheRun) {
    sheet->put(1, 1, "1;");
    sheet->put(2, 1, "~A1+1;");
    sheet->put(3, 1, "~A2+1;");
    sheet->select(1, 1, 3, 1);
    sheet->evaluation().evaluateAtCaret(true);
    sheet->answer("1;");
    ASSERT_TRUE(sheet->evaluation().evaluationGroupOpen());
    // The interrupt: the result so far is collected, the rest dropped, the group closed.
    sheet->evaluation().evaluationBegins();
    sheet->evaluation().evaluationOutput(parse_text("2;"));
    sheet->evaluation().evaluationReset();
    EXPECT_EQ(sheet->shown(2, 1), "2");
    EXPECT_EQ(sheet->commands.size(), 2u) << "nothing more is sent";
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());
    EXPECT_EQ(sheet->evaluation().pendingIndex, 0);
    EXPECT_FALSE(sheet->evaluation().evaluationGroupOpen());
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);

    sheet->evaluation().evaluateAtCaret(true);
    ASSERT_TRUE(sheet->evaluation().evaluationRunning());
    WalkControl control{};
    sheet->handleNotice(ElementNotice::SessionRestarted, control);
    EXPECT_FALSE(sheet->evaluation().evaluationRunning());
    EXPECT_EQ(sheet->evaluation().pendingIndex, 0);
}

TEST_F(SheetEditTest, ACircularReferenceStopsBeforeAnythingIsQueued) {
    sheet->put(1, 1, "~A2+1;");
    sheet->put(2, 1, "~A1+1;");
    sheet->select(1, 1, 2, 1);
    EXPECT_FALSE(sheet->evaluation().evaluateAtCaret(true));
    EXPECT_FALSE(sheet->evaluation().evaluateAll(true));
    EXPECT_TRUE(sheet->commands.empty());
    EXPECT_TRUE(sheet->evaluation().pending.empty());
    ASSERT_FALSE(Dialogs::texts.empty());
    EXPECT_EQ(Dialogs::texts[0].rfind("Circular reference in ~A", 0), 0u) << Dialogs::texts[0];

    // A fill that writes a cycle keeps what it wrote and evaluates nothing.
    RecordingSheet other;
    other.put(1, 1, "~$B$1+1;");
    other.select(1, 1, 1, 2);
    other.editing().fillSelection(2);
    EXPECT_EQ(other.textAt(1, 2), "~$B$1+1;");
    EXPECT_TRUE(other.commands.empty());
    EXPECT_TRUE(other.evaluation().pending.empty());
}

// ---- fill ---------------------------------------------------------------------------------------------

TEST_F(SheetEditTest, FillDownCopiesNumbersAndShiftsFormulas) {
    session->idle = false;   // the inputs stay as the fill wrote them
    sheet->put(1, 1, "1;");
    sheet->put(1, 2, "~A1+x;");
    sheet->select(1, 1, 4, 2);
    sheet->runEditingCommand(static_cast<EditAction>(64));
    for (int r = 2; r <= 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(sheet->textAt(r, 1), "1;");
        EXPECT_EQ(sheet->textAt(r, 2), "~A" + std::to_string(r) + "+x;");
        EXPECT_TRUE(sheet->model().cell(r, 2)->testFlags(SheetCell::kChanged));
    }

    // With the kernel idle every cell of the block is queued and the first one sent.
    session->idle = true;
    sheet->runEditingCommand(static_cast<EditAction>(64));
    EXPECT_EQ(sheet->commands.size(), 1u);
    EXPECT_EQ(sheet->evaluation().pending.size(), 8u);
}

TEST_F(SheetEditTest, FillInTheOtherDirectionsStartsFromTheFarEdge) {
    const struct {
        int command;
        int fromRow, fromColumn;   // the source that the block's far edge holds
        int toRow, toColumn;       // its target two steps away
        const char* written;
    } rows[] = {
        {66, 1, 1, 1, 3, "~E4;"},   // right, from the first column
        {63, 3, 3, 1, 3, "~C2;"},   // up, from the last row
        {65, 3, 3, 3, 1, "~A4;"},   // left, from the last column
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        RecordingSheet s;
        s.put(r.fromRow, r.fromColumn, "~C4;");
        s.select(1, 1, 3, 3);
        s.runEditingCommand(static_cast<EditAction>(r.command));
        EXPECT_EQ(s.textAt(r.toRow, r.toColumn), r.written);
        EXPECT_EQ(s.model().cellCount(), 9) << "every source and target is made";
    }
}

TEST_F(SheetEditTest, DetailedFillStepsAndStops) {
    const struct {
        const char* start;
        double step, stop;
        bool useStop;
        std::vector<std::string> written;   // rows 2 .. 5
    } rows[] = {
        {"1;", 2, 6, true, {"3;", "5;", "<none>", "<none>"}},
        {"1;", -2, 6, true, {"<none>", "<none>", "<none>", "<none>"}},
        {"1234567;", 1, 0, false, {"1234568;", "1234569;", "1234570;", "1234571;"}},
        {"1;", 0.1, 0, false, {"1.1;", "1.2;", "1.3;", "1.4;"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.start) + " step " + std::to_string(r.step));
        RecordingSheet s;
        s.put(1, 1, r.start);
        s.select(1, 1, 5, 1);
        s.fillAnswer.direction = 1;
        s.fillAnswer.step = r.step, s.fillAnswer.stop = r.stop, s.fillAnswer.useStop = r.useStop;
        ASSERT_TRUE(s.runEditingCommand(static_cast<EditAction>(67)));
        EXPECT_EQ(s.offered, std::make_pair(true, false)) << "a column offers up and down only";
        for (int row = 2; row <= 5; ++row) EXPECT_EQ(s.textAt(row, 1), r.written[std::size_t(row - 2)]) << row;
    }

    // The block ends where the stop value was reached: only rows 1 to 3 are evaluated.
    sheet->put(1, 1, "1;");
    sheet->select(1, 1, 5, 1);
    sheet->fillAnswer.direction = 1;
    sheet->fillAnswer.step = 2, sheet->fillAnswer.stop = 6, sheet->fillAnswer.useStop = true;
    sheet->runEditingCommand(static_cast<EditAction>(67));
    std::vector<int> queued;
    for (const SheetCellEntry& e : sheet->evaluation().pending) queued.push_back(e.row);
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, std::vector<int>({1, 2, 3}));

    // Without a dialog answer nothing is filled.
    RecordingSheet cancelled;
    cancelled.put(1, 1, "1;");
    cancelled.select(1, 1, 3, 1);
    cancelled.runEditingCommand(static_cast<EditAction>(67));
    EXPECT_EQ(cancelled.model().cellCount(), 1);
}

TEST_F(SheetEditTest, TheFillItemsFollowTheBlocksDirections) {
    const struct {
        int r0, c0, r1, c1;
        bool down, right, up, left;
    } rows[] = {
        {2, 2, 2, 2, false, false, false, false},
        {1, 1, 5, 1, true, false, true, false},
        {1, 1, 1, 5, false, true, false, true},
        {1, 1, 3, 3, true, true, true, true},
    };
    for (const auto& r : rows) {
        sheet->select(r.r0, r.c0, r.r1, r.c1);
        SCOPED_TRACE(std::to_string(r.r1) + "," + std::to_string(r.c1));
        EXPECT_EQ(sheet->canFill(1), r.down);
        EXPECT_EQ(sheet->canFill(2), r.right);
        EXPECT_EQ(sheet->canFill(4), r.up);
        EXPECT_EQ(sheet->canFill(8), r.left);
    }
}

// ---- paste and clear --------------------------------------------------------------------------------------

TEST_F(SheetEditTest, PastingASheetClipsToTheGridAndToTheUsedRange) {
    TestSheet other;
    for (int r = 1; r <= 4; ++r) other.put(r, 1, std::to_string(r) + ";");
    RecordingSheet near;
    near.select(98, 2, 98, 2);
    ASSERT_TRUE(near.editing().pasteSheet(other));
    EXPECT_EQ(near.textAt(98, 2), "1;");
    EXPECT_EQ(near.textAt(100, 2), "3;");
    EXPECT_EQ(near.model().cellCount(), 3) << "row 4 would fall below the grid";

    // A marker of 2,000,000,000 rows is clipped to the four rows the sheet holds.
    RecordingSheet target;
    other.fragmentMarker.read = true;
    other.fragmentMarker.block = CellBlock{1, 1, 2000000000, 1};
    other.fragmentMarker.pasteKind = 1;
    target.select(1, 1, 1, 1);
    ASSERT_TRUE(target.editing().pasteSheet(other));
    EXPECT_EQ(target.model().cellCount(), 4);
    EXPECT_EQ(target.textAt(4, 1), "4;");
}

TEST_F(SheetEditTest, ACutBlockPastedInTheSameSheetTakesItsReferencesAlong) {
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut);
        RecordingSheet s;
        s.put(1, 1, "5;");
        s.put(2, 1, "~A1*2+~C1;");
        s.put(5, 5, "~A1+~A2+~B9;");
        // The clipboard's copy of this sheet, marked with the block A1:A2.
        std::unique_ptr<TestSheet> copy(static_cast<TestSheet*>(s.cloneElement()));
        copy->fragmentMarker.read = true;
        copy->fragmentMarker.block = CellBlock{1, 1, 2, 1};
        s.sourceIdentity = 7;
        copy->fragmentMarker.source = 7;
        copy->fragmentMarker.cut = cut;
        copy->fragmentMarker.pasteKind = 0;
        s.select(3, 2, 3, 2);
        ASSERT_TRUE(s.editing().pasteSheet(*copy));
        EXPECT_EQ(s.textAt(3, 2), "5;");
        EXPECT_EQ(s.textAt(4, 2), "~B3*2+~C1;") << "inside references move, outside ones stay";
        EXPECT_EQ(s.textAt(5, 5), cut ? "~B3+~B4+~B9;" : "~A1+~A2+~B9;");
        EXPECT_TRUE(s.model().cell(4, 2)->testFlags(SheetCell::kChanged));
    }
    // From another sheet, references out of the block are lost.
    RecordingSheet from, to;
    from.put(1, 1, "~A2+~C1;");
    from.put(2, 1, "1;");
    from.fragmentMarker.read = true;
    from.fragmentMarker.block = CellBlock{1, 1, 2, 1};
    to.select(5, 5, 5, 5);
    to.editing().pasteSheet(from);
    EXPECT_EQ(to.textAt(5, 5), "~E6+~REF;");
}

TEST_F(SheetEditTest, ClearingARowRemovesItsCellsOnlyWhenAsked) {
    for (bool remove : {true, false}) {
        RecordingSheet s;
        s.put(2, 1, "1;");
        s.put(2, 3, "2;")->applyOptions([] {
            CellOptions o = CellOptions::sheetDefaults();
            o.alignment = 1;
            return o;
        }());
        s.put(3, 1, "~A2;");
        s.editing().clearRow(2, remove);
        SCOPED_TRACE(remove);
        EXPECT_EQ(s.model().cell(2, 1) == nullptr, remove);
        EXPECT_EQ(s.model().cell(2, 3) == nullptr, remove);
        if (!remove) {
            EXPECT_TRUE(s.model().cell(2, 3)->isEmpty()) << "its options were reset";
            EXPECT_EQ(s.model().cell(2, 1)->content(), nullptr);
        }
        EXPECT_EQ(s.textAt(3, 1), "~A2;");
        int r = 0, c = 0;
        s.model().usedExtent(r, c);
        EXPECT_EQ(r, 3);
        EXPECT_EQ(c, 1);
    }
}

// ---- rows and columns ---------------------------------------------------------------------------------------

TEST_F(SheetEditTest, DeletingARowInvalidatesAndShiftsReferences) {
    sheet->put(1, 1, "~A3+~A4;");
    sheet->put(2, 1, "34;");
    sheet->put(3, 1, "7;");
    sheet->put(4, 1, "~A3*~A5;");
    sheet->put(5, 1, "8;");
    sheet->put(5, 2, "~A4;");
    const int repaints = sheet->repaints;
    ASSERT_TRUE(sheet->editing().deleteRow(3));
    EXPECT_EQ(sheet->textAt(1, 1), "~REF+~A3;");
    EXPECT_EQ(sheet->textAt(2, 1), "34;");
    EXPECT_EQ(sheet->textAt(3, 1), "~REF*~A4;");
    EXPECT_EQ(sheet->textAt(4, 1), "8;");
    EXPECT_EQ(sheet->textAt(4, 2), "~A3;");
    EXPECT_EQ(sheet->model().cell(5, 1), nullptr);
    EXPECT_EQ(sheet->repaints, repaints + 1);
    int r = 0, c = 0;
    sheet->model().usedExtent(r, c);
    EXPECT_EQ(r, 4);
}

// A reference that dangles (its row or column was deleted, it points beyond the grid, or the
// cell it names holds this error itself) makes the cell an error cell: nothing goes to the
// kernel for it, and its value is the error, never a number made of the rest of the input.
TEST_F(SheetEditTest, ADanglingReferenceMakesAnErrorCell) {
    struct Expect {
        int row, column;
        bool error;
    };
    const struct {
        const char* name;
        std::function<void(RecordingSheet&)> edit;
        std::vector<Expect> cells;
    } rows[] = {
        // B1 ~A2+~A1 loses A2; C1 ~B1*2 depends on it; A3 ~A1+1 moves up and keeps A1.
        {"row 2 deleted", [](RecordingSheet& s) { s.editing().deleteRow(2); },
         {{1, 2, true}, {1, 3, true}, {2, 1, false}, {1, 1, false}}},
        // Column A goes: B1 becomes A1 with both references lost, C1 becomes B1 over it; A3's
        // own reference to A1 is lost too.
        {"column A deleted", [](RecordingSheet& s) { s.editing().deleteColumn(1); },
         {{1, 1, true}, {1, 2, true}}},
        // A row inserted at the top: every reference follows its cell.
        {"row inserted", [](RecordingSheet& s) { s.editing().insertRow(1); },
         {{2, 2, false}, {2, 3, false}, {4, 1, false}}},
        {"typed ~REF and a cell beyond the grid", [](RecordingSheet& s) {
             s.put(5, 5, "~REF+~A1;");
             s.put(6, 5, "~A500+1;");
         },
         {{5, 5, true}, {6, 5, true}, {1, 2, false}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto* placed = new RecordingSheet;
        paragraph({placed});
        RecordingSheet& s = *placed;
        s.put(1, 1, "4;");
        s.put(2, 1, "5;");
        s.put(1, 2, "~A2+~A1;");
        s.put(1, 3, "~B1*2;");
        s.put(3, 1, "~A1+1;");
        r.edit(s);
        ASSERT_TRUE(s.evaluation().evaluateAll(true));
        s.answerAll("7;");
        EXPECT_FALSE(s.evaluation().evaluationRunning());
        for (const std::string& sent : s.commands) EXPECT_EQ(sent.find("REF"), std::string::npos) << sent;
        for (const Expect& e : r.cells) {
            SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.column) + " " + s.textAt(e.row, e.column));
            const std::string shown = s.shown(e.row, e.column);
            if (e.error) EXPECT_NE(shown.find(SheetEvaluation::kInvalidReferenceError), std::string::npos) << shown;
            else EXPECT_EQ(shown, "7");
        }
    }
}

TEST_F(SheetEditTest, InsertingRowsAndColumns) {
    sheet->put(1, 1, "~A2+~B1;");
    sheet->put(2, 1, "2;");
    sheet->put(1, 2, "3;");
    // Below the last used row: nothing happens, nothing is repainted.
    EXPECT_FALSE(sheet->editing().insertRow(3));
    EXPECT_EQ(sheet->repaints, 0);
    EXPECT_EQ(sheet->textAt(2, 1), "2;");

    sheet->select(2, 1, 2, 1);
    EXPECT_TRUE(sheet->runEditingCommand(static_cast<EditAction>(58)));
    EXPECT_EQ(sheet->textAt(3, 1), "2;");
    EXPECT_EQ(sheet->model().cell(2, 1), nullptr);
    EXPECT_EQ(sheet->textAt(1, 1), "~A3+~B1;");
    sheet->select(1, 2, 1, 2);
    EXPECT_TRUE(sheet->runEditingCommand(static_cast<EditAction>(61)));
    EXPECT_EQ(sheet->textAt(1, 3), "3;");
    EXPECT_EQ(sheet->textAt(1, 1), "~A3+~C1;");
    EXPECT_EQ(sheet->repaints, 2);

    // Columns deleted over a selection of two.
    sheet->select(1, 2, 4, 3);
    EXPECT_TRUE(sheet->runEditingCommand(static_cast<EditAction>(62)));
    EXPECT_EQ(sheet->textAt(1, 1), "~A3+~REF;");
    EXPECT_EQ(sheet->model().cellCount(), 2);
    CellBlock after;
    ASSERT_TRUE(sheet->grid().selectedBlock(after));
    EXPECT_EQ(after.firstRow, after.lastRow) << "the block's first cell is selected";
}

TEST_F(SheetEditTest, InsertingWhenTheLastRowIsUsedAsksFirst) {
    for (int answer : {0, 3, 2}) {
        SCOPED_TRACE(answer);
        Dialogs::answerNext(answer);
        RecordingSheet s;
        s.put(100, 1, "9;");
        s.put(99, 1, "~A100;");
        s.put(1, 1, "~A99+~A100;");
        s.select(50, 1, 50, 1);
        const bool changed = s.runEditingCommand(static_cast<EditAction>(58)) && s.model().cell(100, 1) && s.textAt(100, 1) == "~REF;";
        Dialogs::expectOneQuestionNaming("row 100");
        if (answer != 2) {
            EXPECT_FALSE(changed);
            EXPECT_EQ(s.textAt(100, 1), "9;");
            EXPECT_EQ(s.textAt(99, 1), "~A100;");
            EXPECT_EQ(s.textAt(1, 1), "~A99+~A100;");
            EXPECT_EQ(s.repaints, 0);
        } else {
            EXPECT_TRUE(changed) << "row 99 moved to the last row, its reference lost";
            EXPECT_EQ(s.textAt(1, 1), "~A100+~REF;");
        }
    }
}

TEST_F(SheetEditTest, InsertingWhenTheLastColumnIsUsedAsksFirst) {
    for (int answer : {3, 2}) {
        SCOPED_TRACE(answer);
        Dialogs::answerNext(answer);
        RecordingSheet s;
        s.put(1, 52, "9;");
        s.put(1, 51, "~AZ1;");
        s.select(1, 1, 1, 1);
        s.runEditingCommand(static_cast<EditAction>(61));
        Dialogs::expectOneQuestionNaming("column AZ");
        EXPECT_EQ(s.textAt(1, 52), answer == 2 ? "~REF;" : "9;");
        EXPECT_EQ(s.textAt(1, 51), answer == 2 ? "<none>" : "~AZ1;");
    }
}

TEST_F(SheetEditTest, RowHeightSizesEveryRowOfTheBlock) {
    sheet->select(2, 1, 4, 3);
    sheet->controlHeights[2] = 30;
    sheet->dialogAnswer = -1;
    EXPECT_FALSE(sheet->editing().rowHeightCommand());
    EXPECT_EQ(sheet->controlHeights.size(), 1u) << "cancelled: nothing sized";
    EXPECT_EQ(sheet->askedWith, 30) << "opened with the active row's height";
    sheet->dialogAnswer = 40;
    const int offs = sheet->redrawOffs;
    EXPECT_TRUE(sheet->runEditingCommand(static_cast<EditAction>(57)));
    for (int r = 2; r <= 4; ++r) {
        EXPECT_EQ(sheet->controlHeights[r], 40);
        EXPECT_EQ(sheet->model().rowHeights().at(r), 40);
    }
    EXPECT_EQ(sheet->model().rowHeights().at(5), SheetModel::kDefaultRowHeight);
    EXPECT_EQ(sheet->redrawOffs, offs + 1);
    EXPECT_EQ(sheet->redrawOns, sheet->redrawOffs);
}

// Each row and column command and each size command is one undo step of its own: Undo gives
// back the sheet as it was just before it (not before the evaluation that came earlier), with
// its contents, references and sizes, and Redo the sheet as the command left it.  A command
// that changes nothing (a cancelled dialog) makes no step.
TEST_F(SheetEditTest, RowsColumnsAndSizesAreUndoStepsOfTheirOwn) {
    const struct {
        const char* name;
        EditAction action;
        CellBlock selected;
        int dialogAnswer;
        bool changes;
    } rows[] = {
        {"insert row", EditAction::InsertRow, {2, 1, 2, 1}, -1, true},
        {"delete rows", EditAction::DeleteRow, {2, 1, 3, 1}, -1, true},
        {"insert column", EditAction::InsertColumn, {1, 1, 1, 1}, -1, true},
        {"delete column", EditAction::DeleteColumn, {1, 2, 1, 2}, -1, true},
        {"row height", EditAction::SetRowHeight, {2, 1, 3, 2}, 44, true},
        {"column width", EditAction::SetColumnWidth, {1, 2, 2, 3}, 90, true},
        {"row height cancelled", EditAction::SetRowHeight, {2, 1, 3, 2}, -1, false},
    };
    UndoHistory* history = doc->undoHistory();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto* placed = new RecordingSheet;
        ParagraphElement* holder = paragraph({placed});
        placed->put(1, 1, "4;");
        placed->put(2, 1, "~A1+1;");
        placed->put(3, 1, "~A2*2;");
        placed->put(1, 2, "~A3-~A1;");
        placed->model().storeRowHeight(2, 31);
        placed->model().storeColumnWidth(2, 70);
        // An evaluation first: its own undo step.
        placed->select(1, 1, 1, 1);
        ASSERT_TRUE(placed->runEditingCommand(EditAction::Enter));
        placed->answer("4;");
        const int groups = history->groupCount();
        const std::string before = sheetState(*placed);
        ASSERT_NE(before.find("1,1 4 = 4"), std::string::npos) << "evaluated before the command";

        placed->select(r.selected.firstRow, r.selected.firstColumn, r.selected.lastRow, r.selected.lastColumn);
        placed->dialogAnswer = r.dialogAnswer;
        ASSERT_TRUE(placed->runEditingCommand(r.action));
        const std::string after = sheetState(*placed);
        EXPECT_EQ(after != before, r.changes) << after;
        ASSERT_EQ(history->groupCount(), groups + (r.changes ? 1 : 0));
        EXPECT_EQ(history->nesting(), 0);
        if (!r.changes) continue;
        expectUndoRedo(holder, before, &after);
    }
}

// Table text from another program (tabs between cells, line ends between rows) pasted at the
// active cell: its fields become the inputs from there on and are evaluated; a carriage return
// before a line end is dropped, fields beyond the grid are dropped, and an empty field empties
// the cell under it.  The paste is one undo step.
TEST_F(SheetEditTest, TableTextPastedAtTheActiveCellFillsTheCellsFromThere) {
    const struct {
        const char* name;
        int row, column;   // the active cell
        const char* table;
        std::vector<std::string> cells;   // "row,column input" of every cell with input afterwards
        size_t commands;
    } rows[] = {
        {"two rows", 2, 2, "1\t2\n3\t4+x\n", {"1,1 9;", "2,2 1", "2,3 2", "3,2 3", "3,3 4+x"}, 4},
        {"carriage returns, no last line end", 1, 2, "5\r\n6", {"1,1 9;", "1,2 5", "2,2 6"}, 2},
        {"an empty field empties its cell", 1, 1, "\t8\n", {"1,2 8"}, 1},
        {"clipped at the grid's corner", 100, 52, "1\t2\n3\n", {"1,1 9;", "100,52 1"}, 1},
    };
    UndoHistory* history = doc->undoHistory();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto* placed = new RecordingSheet;
        ParagraphElement* holder = paragraph({placed});
        placed->put(1, 1, "9;");
        placed->select(r.row, r.column, r.row, r.column);
        const std::string before = sheetState(*placed);
        const int done = history->cursor();
        ASSERT_TRUE(placed->editing().pasteTable(r.table));
        placed->answerAll("0;");
        EXPECT_EQ(placed->commands.size(), r.commands);
        std::vector<std::string> cells;
        placed->model().forEachCell([&](const SheetModel::CellSlot& slot) {
            if (!slot.cell->inputText().empty())
                cells.push_back(std::to_string(slot.row) + "," + std::to_string(slot.column) + " " + slot.cell->inputText());
        });
        std::sort(cells.begin(), cells.end());
        std::vector<std::string> expected = r.cells;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(cells, expected);
        EXPECT_EQ(history->cursor(), done + 1) << "one undo step";
        expectUndoRedo(holder, before);
    }
    // Nothing to write (only empty fields over empty cells): no step.
    sheet->select(3, 3, 3, 3);
    const int done = history->cursor();
    EXPECT_FALSE(sheet->editing().pasteTable("\t\n"));
    EXPECT_EQ(history->cursor(), done);
}

TEST_F(SheetEditTest, SelectionHelpers) {
    sheet->put(3, 1, "1;");
    sheet->put(3, 4, "1;");
    sheet->put(6, 2, "1;");
    CellBlock b;
    sheet->select(3, 2, 3, 2);
    sheet->editing().selectToEnd(true, true);
    ASSERT_TRUE(sheet->grid().selectedBlock(b));
    EXPECT_EQ(std::vector<int>({b.firstRow, b.firstColumn, b.lastRow, b.lastColumn}), std::vector<int>({3, 2, 3, 4}));
    sheet->editing().selectToEnd(false, false);
    ASSERT_TRUE(sheet->grid().selectedBlock(b));
    EXPECT_EQ(std::vector<int>({b.firstRow, b.firstColumn, b.lastRow, b.lastColumn}), std::vector<int>({6, 4, 6, 4}));
    sheet->select(2, 2, 5, 5);
    sheet->editing().selectBlockStart();
    ASSERT_TRUE(sheet->grid().selectedBlock(b));
    EXPECT_EQ(std::vector<int>({b.firstRow, b.firstColumn, b.lastRow, b.lastColumn}), std::vector<int>({2, 2, 2, 2}));

    sheet->refreshed.clear();
    sheet->editing().refreshBlock(CellBlock{1, 1, 2, 2});
    const std::vector<TestSheet::Position> order{{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    EXPECT_EQ(sheet->refreshed, order) << "column by column";
}

}  // namespace

namespace {

TEST_F(SheetEditTest, FittingToTheCellsSizesTheRegion) {
    sheet->put(2, 3, "1;");
    sheet->controlHeights[2] = 40;
    const int margin = 2 * sheet->handleSize() + 3;
    ASSERT_TRUE(sheet->editing().fitToCells(true));
    EXPECT_EQ(sheet->storedWidth(), 4 * SheetModel::kDefaultColumnWidth + margin) << "header and three columns";
    EXPECT_EQ(sheet->storedHeight(), SheetModel::kDefaultRowHeight * 2 + 40 + margin);
    sheet->select(5, 5, 5, 6);
    ASSERT_TRUE(sheet->editing().fitToCells(false));
    EXPECT_EQ(sheet->storedWidth(), 3 * SheetModel::kDefaultColumnWidth + margin);
    EXPECT_EQ(sheet->storedHeight(), 2 * SheetModel::kDefaultRowHeight + margin);
}

}  // namespace

namespace {

// An execution group as a fragment brings it (kind 14).
class FragmentGroup : public ContainerElement {
public:
    Element* cloneElement() const override { return new FragmentGroup; }
    int elementKind() const override { return KIND_GROUP; }
};

// A paste of cells is an undo step: Undo takes the pasted cells out again (not only the values
// the evaluation it started gave them), Redo puts them back with their values.
TEST_F(SheetEditTest, UndoTakesAPasteOutWhole) {
    const struct {
        const char* name;
        bool sheet;   // a sheet's cells, else one math element
        size_t evaluated;
    } rows[] = {{"cells of a sheet", true, 2}, {"a math element", false, 0}};
    UndoHistory* history = doc->undoHistory();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto* placed = new RecordingSheet;
        ParagraphElement* holder = paragraph({placed});
        placed->put(1, 1, "2;");
        WorksheetFragment f;
        f.appendRow();
        if (r.sheet) {
            auto* other = new TestSheet;
            other->put(1, 1, "5;");
            other->put(2, 1, "~A1*2;");
            f.appendToLastRow(other);
        } else {
            f.appendToLastRow(new MathElement(parse_text("z^2;"), 20));
        }
        placed->select(3, 3, 3, 3);
        const std::string before = sheetState(*placed);
        // As the window runs Paste: inside a group of its own.
        history->beginGroup("Paste", nullptr, false);
        ASSERT_TRUE(placed->editing().pasteDispatch(f));
        history->endUndoGroup(nullptr);
        placed->answerAll("10;");
        EXPECT_EQ(placed->commands.size(), r.evaluated);
        EXPECT_EQ(history->nesting(), 0);
        const std::string after = sheetState(*placed);
        ASSERT_NE(after, before);
        expectUndoRedo(holder, before, &after);
    }
}

TEST_F(SheetEditTest, PasteTakesMathIntoTheSelectedCells) {
    auto math = [](const char* text) { return new MathElement(parse_text(text), 20); };
    // One math element fills the whole block.
    {
        WorksheetFragment f;
        f.appendRow();
        f.appendToLastRow(math("x^2;"));
        RecordingSheet s;
        s.select(1, 1, 2, 2);
        ASSERT_TRUE(s.editing().pasteDispatch(f));
        for (auto [r, c] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}}) EXPECT_EQ(s.shown(r, c), "x^2");
        EXPECT_TRUE(s.commands.empty()) << "pasted math is not evaluated";
    }
    // A row of them goes into the block's cells in row order until it is used up.
    {
        WorksheetFragment f;
        f.appendRow();
        f.appendToLastRow(math("a;"));
        f.appendToLastRow(math("b;"));
        f.appendToLastRow(new NamedMathElement(std::string("c;")));
        RecordingSheet s;
        s.select(1, 1, 2, 2);
        ASSERT_TRUE(s.editing().pasteDispatch(f));
        EXPECT_EQ(s.shown(1, 1), "a");
        EXPECT_EQ(s.shown(1, 2), "b");
        EXPECT_EQ(s.textAt(2, 1), "c;") << "a named element is taken over as it is";
        EXPECT_EQ(f.elementAt(0, 2), nullptr);
        EXPECT_EQ(s.model().cell(2, 2), nullptr);
    }
    // A group with one paragraph holding one math input; anything else is refused.
    for (int children : {1, 2}) {
        WorksheetFragment f;
        f.appendRow();
        auto* group = new FragmentGroup;
        auto* para = new ParagraphElement(0, nullptr);
        for (int i = 0; i < children; ++i) para->insertChild(math("y+1;"), nullptr, kInsertAfter);
        group->insertChild(para, nullptr, kInsertAfter);
        f.appendToLastRow(group);
        RecordingSheet s;
        s.select(3, 3, 3, 3);
        EXPECT_EQ(s.editing().pasteDispatch(f), children == 1);
        EXPECT_EQ(s.shown(3, 3), children == 1 ? "y+1" : "<none>");
    }
}

}  // namespace

namespace {

TEST_F(SheetEditTest, TheInputLineShowsAndTakesTheActiveCellsInput) {
    layoutAt(600);
    sheet->select(2, 3, 2, 3);
    EXPECT_EQ(sheet->inputLineText(), "");
    EXPECT_EQ(sheet->model().cell(2, 3), nullptr) << "showing makes no cell";
    sheet->caretArrived();
    ASSERT_FALSE(view->window()->contextBars.empty());
    EXPECT_EQ(view->window()->contextBars.back().index, kSpreadsheetContextBar);
    EXPECT_EQ(view->window()->contextBars.back().owner, sheet);

    ASSERT_TRUE(sheet->inputLineChanged("~A1+1;"));
    EXPECT_EQ(sheet->inputLineText(), "~A1+1;");
    EXPECT_TRUE(sheet->model().cell(2, 3)->testFlags(SheetCell::kChanged));
    ASSERT_EQ(sheet->refreshed.size(), 1u);
    EXPECT_FALSE(sheet->inputLineChanged("~A1+1;")) << "the same text changes nothing";
    EXPECT_TRUE(sheet->inputLineChanged("~A1+2;"));
    EXPECT_EQ(sheet->refreshed.size(), 1u) << "a cell already marked is not shown again";
    int r = 0, c = 0;
    sheet->model().usedExtent(r, c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 3);
}

}  // namespace

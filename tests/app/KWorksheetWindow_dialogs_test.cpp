// The worksheet window's dialog commands with the dialogs answered by the GUI layer's script
// (bookmark, paragraph and character style, style management), the format commands, search,
// the math editor's action and the replacement of the shown document.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KWindowRegistry.h"
#include "app/program_resources.h"
#include "document/edit/BookmarkIndex.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/CharStyle.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/Selection.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using gui::test::Step;
using worksheet_window_test::WorksheetWindowFixture;
namespace fs = std::filesystem;

// One scripted user step on a control of the dialog that runs.
Step onControl(Step::Kind kind, const char* control, int id, int state = 0, const char* text = "") {
    // state has two uses: the new state for a CheckBox step, and the entry's position for a
    // SelectEntry step.
    Step s;
    s.kind = kind;
    s.control = control;
    s.id = id;
    s.state = state;
    s.text = text;
    return s;
}

// The text replaces what the field holds: typing "new" over "old" gives "new".
Step typeInto(const char* control, int id, const char* text) { return onControl(Step::SetEditText, control, id, 0, text); }
Step click(const char* control, int id = 1) { return onControl(Step::ClickButton, control, id); }
Step check(const char* control, int id, int state) { return onControl(Step::CheckBox, control, id, state); }
// The entry at a position (the entry text left empty).
Step selectAt(const char* control, int id, int position) { return onControl(Step::SelectEntry, control, id, position); }

// Names no control: the step ends the dialog itself rather than pressing its Cancel button.
Step cancel() {
    Step s;
    s.kind = Step::CancelDialog;
    return s;
}

// A worksheet of text paragraphs, one run each.
std::unique_ptr<WorksheetDocument> textWorksheet(const std::vector<const char*>& lines) {
    auto document = std::make_unique<WorksheetDocument>(nullptr);
    auto* root = new SectionElement();
    for (const char* line : lines) {
        auto* paragraph = new ParagraphElement(0, nullptr);
        // With a null reference child, kInsertAfter appends. The paragraphs therefore keep the
        // order of the lines, and the tests address them by that index.
        paragraph->insertChild(new TextElement(-1, line), nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);
    }
    document->setRoot(root);
    return document;
}

// Gives null when the child is not a paragraph, so callers must know the layout of the worksheet
// they opened.
ParagraphElement* paragraphAt(Element* root, int index) { return dynamic_cast<ParagraphElement*>(root->childAt(index)); }

// Takes the first child only. That is the whole text of a paragraph from textWorksheet, but after
// a format command the caret may stand in a different run.
TextElement* runOf(Element* paragraph) { return dynamic_cast<TextElement*>(paragraph->firstChild()); }

// Runs dialog commands against scripted answers. A test sets the script first and then dispatches
// the command, which consumes the steps while its dialog runs; TearDown checks that the script was
// used up and that no step failed.
class WorksheetDialogsTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        ASSERT_TRUE(loadProgramResources());
        // Discards failures recorded earlier, so that TearDown reports only those of this test.
        gui::test::takeFailures();
    }
    void TearDown() override {
        // Steps left over mean that a dialog did not open or ended before its script did.
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
        WorksheetWindowFixture::TearDown();
    }
    // Looked up on each call because reopen and openInWindow put another document into the window.
    Element* root() { return window->document()->root(); }
    // What f reports on the error stream (message boxes outside the event loop go there).
    static std::string reportOf(const std::function<void()>& f) {
        // Google Test allows one stderr capture at a time, so f must not call reportOf itself.
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    static bool holds(const std::string& report, const std::string& text) {
        return report.find(text) != std::string::npos;
    }
};

// ---- bookmarks --------------------------------------------------------------------------------------

TEST_F(WorksheetDialogsTest, BookmarkDialogEditsTheParagraphAtTheCaret) {
    struct Row {
        const char* name;
        const char* before;
        std::vector<Step> steps;
        bool result;
        const char* after;
    } rows[] = {
        {"a new name", "", {typeInto("Edit", 1, "intro"), click("OKButton")}, true, "intro"},
        {"renamed", "old", {typeInto("Edit", 1, "new"), click("OKButton")}, true, "new"},
        {"OK keeps the shown name", "kept", {click("OKButton")}, true, "kept"},
        {"an empty name is stored", "gone", {typeInto("Edit", 1, ""), click("OKButton")}, true, ""},
        {"Cancel", "stays", {typeInto("Edit", 1, "other"), click("CancelButton")}, false, "stays"},
    };
    for (const Row& r : rows) {
        // Each row gets a fresh worksheet, so no bookmark of an earlier row can turn up in the
        // index.
        reopen(textWorksheet({"first line", "second line"}));
        ParagraphElement* paragraph = paragraphAt(root(), 1);
        paragraph->bookmark.assign(r.before);
        BookmarkIndex* index = window->document()->bookmarks();
        index->count();   // built before the edit: the edit must make it stale
        // The caret stands in the second paragraph, so a command that simply took the first one
        // would fail the check.
        window->caret()->setPosition(runOf(paragraph), 3);
        gui::test::setScript(r.steps);
        EXPECT_EQ(window->commands().dispatch(commandOfItem(1901)), r.result) << r.name;
        EXPECT_STREQ(paragraph->bookmark.text(), r.after) << r.name;
        // The paragraph is the only one that can have a name here, so an empty name must leave the
        // index with no entries. For "renamed", the index must find "new" although it was built
        // while the name was "old".
        if (*r.after) EXPECT_EQ(index->find(r.after), paragraph) << r.name;
        else EXPECT_EQ(index->count(), 0) << r.name;
        // A count of 0 means that each hiding of the caret around the dialog was matched by
        // showing it again, on Cancel as well.
        EXPECT_EQ(window->caret()->hideCount(), 0) << r.name;
    }
}

TEST_F(WorksheetDialogsTest, BookmarkOutsideAParagraphShowsItsMessageAndNoDialog) {
    reopen(worksheetOf({"x := 1;"}));
    // The root is a section with no paragraph above it, so the command has nothing to put a
    // bookmark on.
    window->caret()->setPosition(root(), 0);
    const std::string report = reportOf([&] { EXPECT_FALSE(window->commands().dispatch(commandOfItem(1901))); });
    EXPECT_TRUE(holds(report, "Bookmarks can only be set on a paragraph.")) << report;
}

// A bookmarked paragraph inside a subsection is listed, found by name and by number, and the
// caret goes there (expanding the collapsed subsection).
TEST_F(WorksheetDialogsTest, BookmarkInsideASubsectionIsFound) {
    auto document = textWorksheet({"top"});
    Element* top = document->root();
    // The tree becomes: root, holding the paragraph "top" and a subsection, which in turn holds
    // the heading and the bookmarked paragraph.
    auto* subsection = new SectionElement();
    auto* heading = new ParagraphElement(0, nullptr);
    heading->insertChild(new TextElement(-1, "Heading"), nullptr, kInsertAfter);
    subsection->insertChild(heading, nullptr, kInsertAfter);
    auto* inner = new ParagraphElement(0, nullptr);
    inner->insertChild(new TextElement(-1, "inside"), nullptr, kInsertAfter);
    inner->bookmark.assign("deep");
    subsection->insertChild(inner, nullptr, kInsertAfter);
    top->insertChild(subsection, nullptr, kInsertAfter);
    reopen(std::move(document));
    // Collapsed beforehand so that the jump to the bookmark has to open it, which isCollapsed
    // confirms below.
    subsection->collapse(false);
    BookmarkIndex* index = window->document()->bookmarks();
    // The name was written straight into the paragraph, not through the dialog, so an index built
    // since then is dropped by hand.
    index->invalidate();
    ASSERT_EQ(index->count(), 1);
    EXPECT_EQ(index->find("deep"), inner);
    EXPECT_EQ(index->element(0), inner);
    // Puts the caret in "top", away from the bookmark, so that the jump has to move it.
    window->caret()->setPosition(runOf(paragraphAt(root(), 0)), 0);
    EXPECT_TRUE(window->commands().dispatch(CommandId::BookmarkFirst));
    // The caret lands on the run inside the paragraph, not on the paragraph itself.
    EXPECT_EQ(window->caret()->element(), inner->firstChild());
    EXPECT_FALSE(subsection->isCollapsed());

    // The same worksheet saved and loaded into the window.
    registerExecutionGroupReaders();
    // The readers are registered before the file is opened, since loading has to rebuild sections,
    // paragraphs, text and groups from it.
    registerSectionReaders();
    registerTextReaders();
    registerParagraphReaders();
    const std::string path = ::testing::TempDir() + "bookmark_in_subsection.kws";
    ASSERT_TRUE(window->commands().files().writeFile(path, KWindowFiles::kSaveWorksheet));
    ASSERT_TRUE(window->commands().files().openInWindow(path.c_str()));
    // Fetched again because the window now shows another document. The earlier index, inner and
    // subsection belonged to the replaced one and must not be used from here on.
    index = window->document()->bookmarks();
    ASSERT_EQ(index->count(), 1);
    Element* loaded = index->find("deep");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->parent()->elementKind(), KIND_SECTION);
    // A section as parent is not enough, as the root is one too; the paragraph must still be one
    // level deeper after the round trip.
    EXPECT_NE(loaded->parent(), window->document()->root());
    std::remove(path.c_str());

    // A subsection made by Insert Subsection, its heading named through the dialog after the
    // index was built.
    reopen(textWorksheet({"one", "two"}));
    window->caret()->setPosition(runOf(paragraphAt(root(), 1)), 0);
    ASSERT_TRUE(window->commands().dispatch(commandOfItem(1602)));
    // Counting builds the index while there is no bookmark, so the dialog's edit has to make it
    // stale for the find below to succeed.
    ASSERT_EQ(window->document()->bookmarks()->count(), 0);
    gui::test::setScript({typeInto("Edit", 1, "made"), click("OKButton")});
    ASSERT_TRUE(window->commands().dispatch(commandOfItem(1901)));
    Element* named = window->document()->bookmarks()->find("made");
    ASSERT_NE(named, nullptr);
    // Shows that Insert Subsection took the caret into the new section, as the dialog names the
    // paragraph at the caret.
    EXPECT_NE(named->parent(), root());
    window->caret()->setPosition(runOf(paragraphAt(root(), 0)), 0);
    EXPECT_TRUE(window->commands().dispatch(CommandId::BookmarkFirst));
    // The caret may rest on a run, so the loop climbs from there to the enclosing paragraph before
    // comparing.
    Element* at = window->caret()->element();
    while (at && at->elementKind() != KIND_PARAGRAPH) at = at->parent();
    EXPECT_EQ(at, named);
}

// ---- format commands and the style dialogs ----------------------------------------------------------

TEST_F(WorksheetDialogsTest, FormatCommandsAndStyleDialogsChangeTheTextAtTheCaret) {
    struct Row {
        const char* name;
        int command;
        std::vector<Step> steps;
        bool result;
        // Bold and italic count as on only when the style holds 1. A justification of 0 asks only
        // that the paragraph is not centred.
        int bold, italic, justification;   // of the caret's run and its paragraph afterwards
    } rows[] = {
        {"Bold", 1252, {}, true, 1, 0, 0},
        {"Italic", 1251, {}, true, 0, 1, 0},
        {"Center", 1260, {}, true, 0, 0, 3},
        {"Character dialog: bold", 1257, {check("TriStateBox", 2, 1), click("OKButton")}, true, 1, 0, 0},
        {"Character dialog: Cancel", 1257, {check("TriStateBox", 1, 1), click("CancelButton")}, false, 0, 0, 0},
        {"Paragraph dialog: right", 1256, {selectAt("ListBox", 2, 2), click("OKButton")}, true, 0, 0, 2},
        {"Paragraph dialog: cancel", 1256, {selectAt("ListBox", 2, 3), cancel()}, false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        reopen(textWorksheet({"plain words"}));
        ParagraphElement* paragraph = paragraphAt(root(), 0);
        TextElement* run = runOf(paragraph);
        // Read after the worksheet is opened and before the command, so the difference counts the
        // command's own steps.
        const int undoBefore = window->document()->undoHistory()->cursor();
        window->caret()->setPosition(run, 2);
        gui::test::setScript(r.steps);
        EXPECT_EQ(window->commands().dispatch(commandOfItem(r.command)), r.result) << r.name;
        // Without a selection a character format applies at the caret: to the run there, or to
        // an empty run split off for what is typed next.
        run = dynamic_cast<TextElement*>(window->caret()->element());
        ASSERT_NE(run, nullptr) << r.name;
        ASSERT_NE(run->characterStyle(), nullptr) << r.name;
        // Both sides are reduced to on or off, so a style value other than 1 passes as "not bold".
        EXPECT_EQ(run->characterStyle()->bold == 1, r.bold == 1) << r.name;
        EXPECT_EQ(run->characterStyle()->italic == 1, r.italic == 1) << r.name;
        const ParaStyle* style = paragraph->paraStyle();
        ASSERT_NE(style, nullptr) << r.name;
        // The cancelled paragraph dialog selects entry 3 first, so a style other than 3 shows that
        // the choice was dropped.
        if (r.justification) EXPECT_EQ(style->justification, r.justification) << r.name;
        else EXPECT_NE(style->justification, 3) << r.name;
        // A change is one undo step named "Set Format"; a cancelled dialog records nothing.
        UndoHistory* history = window->document()->undoHistory();
        EXPECT_EQ(history->cursor(), undoBefore + (r.result ? 1 : 0)) << r.name;
        KString text;
        if (r.result) {
            ASSERT_TRUE(history->undoMenuText(text)) << r.name;
            EXPECT_STREQ(text.text(), "Set Format") << r.name;
        }
        // The undo group must be closed on each way out, also when the dialog is cancelled; an
        // open group would swallow later edits into the same step.
        EXPECT_EQ(history->nesting(), 0) << r.name;
    }
}

TEST_F(WorksheetDialogsTest, StyleManagementRunsInsideTheFormatStyleGroup) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool result;
    } rows[] = {{"OK", {click("OKButton")}, true}, {"Cancel", {cancel()}, false}};
    for (const Row& r : rows) {
        reopen(textWorksheet({"styled"}));
        UndoHistory* history = window->document()->undoHistory();
        const int before = history->cursor();
        gui::test::setScript(r.steps);
        EXPECT_EQ(window->commands().dispatch(commandOfItem(1255)), r.result) << r.name;
        EXPECT_EQ(history->nesting(), 0) << r.name;
        // Unlike the format dialogs, this command records one step even when the dialog is
        // cancelled, although it then answers false.
        ASSERT_EQ(history->cursor(), before + 1) << r.name;
        KString text;
        ASSERT_TRUE(history->undoMenuText(text)) << r.name;
        EXPECT_STREQ(text.text(), "format style") << r.name;
        // Undo gives back the style set copied before the dialog: a style added since goes.
        auto later = std::make_unique<ParaStyle>();
        later->setName("Later");
        // The style is added directly to the set, outside the recorded step. It can therefore
        // vanish on undo only if the whole saved set is put back.
        ASSERT_GE(window->document()->styleSet()->addParaStyleByName(std::move(later)), 0) << r.name;
        EXPECT_TRUE(window->commands().dispatch(commandOfItem(1151))) << r.name;
        EXPECT_EQ(window->document()->styleSet()->findParaStyle("Later"), -1) << r.name;
    }
}

// ---- search -----------------------------------------------------------------------------------------

TEST_F(WorksheetDialogsTest, SearchMarksTheMatchAndMovesTheCaret) {
    struct Row {
        const char* name;
        int command;
        const char* text;
        // Offsets count characters from 0: in "the big cat" the word "big" starts at 4 and "cat"
        // at 8.
        int fromParagraph, fromOffset;
        int paragraph, offset;   // where the caret goes; -1: nowhere (a beep)
    } rows[] = {
        {"forward in the same run", 2508, "cat", 0, 0, 0, 8},
        {"forward into the next paragraph", 2508, "dog", 0, 0, 1, 4},
        {"forward past the caret's own match", 2508, "cat", 0, 8, 2, 0},
        {"backward", 2509, "cat", 2, 0, 0, 8},
        {"backward from inside a match finds that match", 2509, "cat", 2, 2, 2, 0},
        {"forward past the last match wraps to the first", 2508, "dog", 2, 0, 1, 4},
        {"forward past the only match wraps to it", 2508, "big", 1, 0, 0, 4},
        {"backward before the first match wraps to the last", 2509, "cat", 0, 0, 2, 0},
        {"no match beeps", 2508, "cow", 0, 0, -1, -1},
        {"no match backward beeps", 2509, "cow", 2, 0, -1, -1},
    };
    // Forward search skips a match starting at the caret: from offset 8 of the first paragraph,
    // "cat" is next found at offset 0 of the third. Backward search from offset 2 of "cat food"
    // finds the match the caret is inside, while from offset 0 it goes back to the first
    // paragraph.
    for (const Row& r : rows) {
        reopen(textWorksheet({"the big cat", "hot dog", "cat food"}));
        TextElement* start = runOf(paragraphAt(root(), r.fromParagraph));
        window->caret()->setPosition(start, r.fromOffset);
        // The beep counter runs on across rows, so each row compares with its own starting value.
        const int beeps = gui::test::beepCount();
        // The command answers true even when nothing is found; the beep is what tells the two
        // outcomes apart.
        EXPECT_TRUE(window->commands().dispatch(commandOfItem(r.command), CommandArgument(r.text))) << r.name;
        if (r.paragraph < 0) {
            EXPECT_EQ(gui::test::beepCount(), beeps + 1) << r.name;
            EXPECT_EQ(window->caret()->element(), start) << r.name;
            // The worksheet is newly opened, so any mark on the root would come from the failed
            // search.
            EXPECT_EQ(root()->mark, 0) << r.name;
            continue;
        }
        TextElement* found = runOf(paragraphAt(root(), r.paragraph));
        EXPECT_EQ(gui::test::beepCount(), beeps) << r.name;
        EXPECT_EQ(window->caret()->heldElement(), found) << r.name;
        EXPECT_EQ(window->caret()->offset(), r.offset) << r.name;
        EXPECT_NE(root()->mark, 0) << r.name << ": the match is marked";
        EXPECT_EQ(found->marks().start(), r.offset) << r.name;
        // The search texts in the rows all have three letters and the end is exclusive: "cat" at 8
        // is marked from 8 to 11.
        EXPECT_EQ(found->marks().end(), r.offset + 3) << r.name;
    }
    // An empty text does nothing and still answers true.
    const int beeps = gui::test::beepCount();
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(2508), CommandArgument("")));
    EXPECT_EQ(gui::test::beepCount(), beeps);
    EXPECT_EQ(window->caret()->hideCount(), 0);
}

// ---- the math editor's action ---------------------------------------------------------------------

TEST_F(WorksheetDialogsTest, TemplateCommandConvertsOrRefusesTextualInput) {
    // On a paragraph whose first child is a non-empty one-line input the template is refused.
    reopen(worksheetOf({"x := 1;"}));
    // The root's first child is the execution group, whose first child is the paragraph that holds
    // the input.
    Element* paragraph = root()->firstChild()->firstChild();
    ASSERT_EQ(paragraph->elementKind(), KIND_PARAGRAPH);
    // The caret is put on the paragraph itself rather than in its input, so the refusal has to
    // look at the paragraph's first child.
    window->caret()->setPosition(paragraph, 0);
    std::string report = reportOf([&] { EXPECT_FALSE(window->commands().dispatch(commandOfItem(4014), CommandArgument(""))); });
    EXPECT_TRUE(holds(report, "Templates cannot be used on textual Kelvo input.\nConvert to Standard Math form to use "
                              "templates."))
        << report;
    // In a text run the template first makes a math input at the caret.
    reopen(textWorksheet({"words"}));
    // Offset 5 is the end of "words".
    window->caret()->setPosition(runOf(paragraphAt(root(), 0)), 5);
    // The command's answer is not checked here, only the absence of the message and where the
    // caret ends up.
    report = reportOf([&] { window->commands().dispatch(commandOfItem(4014), CommandArgument("")); });
    EXPECT_FALSE(holds(report, "Templates")) << report;
    Element* now = window->caret()->element();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->elementKind(), KIND_EXPRESSION_EDIT);
    EXPECT_EQ(window->document()->undoHistory()->nesting(), 0);
}

// ---- the shown document ---------------------------------------------------------------------------

TEST_F(WorksheetDialogsTest, ReplaceDocumentAsksTheOldOnesQuestionAndShowsTheNewOne) {
    // Without a document the call must fail with a message; the null position and options play no
    // part in that.
    const std::string report = reportOf([&] { EXPECT_FALSE(window->commands().files().replaceDocument(nullptr, nullptr, nullptr)); });
    EXPECT_TRUE(holds(report, "Unable to locate document")) << report;

    struct Row {
        const char* name;
        int answer;   // the save question's answer
        bool replaced;
    } rows[] = {{"Cancel keeps the old worksheet", 0, false}, {"No replaces it", 3, true}};
    for (const Row& r : rows) {
        reopen(worksheetOf({"old := 1;"}, "Old"));
        WorksheetDocument* old = window->document();
        // Marked as changed so that there is something for the save question to ask about.
        old->modified = true;
        auto fresh = worksheetOf({"a := 1;", "b := 2;"}, "Fresh");
        Element* second = fresh->root()->childAt(1);
        // The input is looked up while fresh still owns the worksheet; after the move below, fresh
        // is null.
        InputTextElement* target = worksheet_window_test::firstInput(second);
        auto position = std::make_unique<ElementPosition>(target, 2);
        KViewOptions options;
        options.zoomNumerator = 2;
        options.zoomDenominator = 1;
        options.zoomCommand = 1805;
        options.showGroupRanges = 1;
        bool result = false;
        // The answer is set before the loop starts, because the question comes up inside the call.
        answer(r.answer);
        // Runs inside the event loop because a message box outside it goes to the error stream and
        // could not take the answer.
        inEventLoop([&] { result = window->commands().files().replaceDocument(std::move(fresh), std::move(position), &options); });
        EXPECT_EQ(result, r.replaced) << r.name;
        if (!r.replaced) {
            EXPECT_EQ(window->document(), old) << r.name;
            // The new worksheet was handed over to the refused call, so target may no longer exist
            // and must not be touched.
            continue;
        }
        EXPECT_STREQ(worksheet_window_test::groupTexts(window->document()->root()).c_str(), "a := 1; b := 2; ")
            << r.name;
        EXPECT_EQ(window->caret()->element(), target) << r.name;
        EXPECT_EQ(window->caret()->offset(), 2) << r.name;
        EXPECT_EQ(window->viewSettings().zoomCommand(), 1805) << r.name;
        EXPECT_TRUE(window->view()->showGroupRanges) << r.name;
        EXPECT_EQ(window->caret()->hideCount(), 0) << r.name;
        // The window keeps working on the new document.
        type("z");
        // Typing at offset 2 of "b := 2;" puts the z between "b " and ":= 2;", which shows that
        // the given position became the working caret.
        EXPECT_STREQ(target->text(), "b z:= 2;") << r.name;
    }
}

TEST_F(WorksheetDialogsTest, OpenInWindowLoadsTheFileIntoThisWindowUnderItsPath) {
    // The process id in the name keeps test runs that share the temp folder apart.
    const fs::path dir = fs::temp_directory_path() / ("kwsdialogs_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "linked.kws").string();
    // A worksheet saved at 200 %.
    KWorksheetWindow* writer = openAnother(worksheetOf({"linked := 7;"}));
    // Sets the zoom before saving, so that finding 1805 in the other window shows it was read from
    // the file.
    ASSERT_TRUE(writer->commands().dispatch(commandOfItem(1805)));
    ASSERT_TRUE(writer->commands().files().writeFile(path, KWindowFiles::kSaveWorksheet));
    ASSERT_TRUE(closeAnother(writer));

    registerExecutionGroupReaders();
    registerSectionReaders();
    registerTextReaders();
    registerParagraphReaders();
    // Declared before the window that receives its address, since the registry has to outlive that
    // window.
    KWindowRegistry registry;
    worksheet_window_test::ClosingAdaptor holder;
    auto* shown = new KWorksheetWindow(&holder, worksheetOf({"before := 0;"}, nullptr, &host_), &registry);
    // Set only now because the window's constructor already needs the holder's address.
    holder.window = shown;
    shown->setSizePixel(Size(400, 300));
    shown->open(nullptr);
    EXPECT_TRUE(shown->commands().files().openInWindow(path.c_str()));
    EXPECT_STREQ(worksheet_window_test::groupTexts(shown->document()->root()).c_str(), "linked := 7; ");
    EXPECT_EQ(shown->viewSettings().zoomCommand(), 1805);
    // The lookup uses the canonical path, so a temp folder reached through a symbolic link still
    // matches the registered name.
    EXPECT_EQ(registry.find(fs::canonical(path).string(), KWindowRegistry::kModeFile), shown);
    // A file that cannot be loaded leaves the window as it was.
    WorksheetDocument* kept = shown->document();
    // The report is captured only to keep the load error off the test's output; its text is not
    // checked.
    reportOf([&] { EXPECT_FALSE(shown->commands().files().openInWindow((dir / "missing.kws").c_str())); });
    EXPECT_EQ(shown->document(), kept);
    // The window is deleted here, while the registry and the holder it was given still exist.
    delete holder.window;
    fs::remove_all(dir);
}

}  // namespace

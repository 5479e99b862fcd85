// The main frame's menus, tool box and palettes follow the active worksheet window inside the
// running program (offscreen, the scripted kernel in process): each row of the table brings the
// real window to a caret or selection state through the window's own operations, with no menu
// opened, and lists what the menu bar, the tool box and the palettes must show.  A palette
// button clicked with the caret in an input puts its text in at the caret.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandArgument.h"
#include "app/KContextBar.h"
#include "app/KDocFrame.h"
#include "app/KMainFrame.h"
#include "app/KPlotWindow.h"
#include "app/KPaletteWindow.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/MathElement.h"
#include "typeset/mathedit/MathEditSession.h"
#include "typeset/mathedit/edit_ops.h"
#include "typeset/mathedit/selection.h"
#include "platform/gui/base/input_events.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/styles/ElementKind.h"
#include "document/tree/CommandId.h"
#include "document/tree/EditAction.h"
#include "document/tree/ElementTree.h"
#include "document/tree/MenuBarId.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Menu.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/gui_test.h"
#include "tests/app/gl_plot_regions.h"
#include "tests/app/program_loop.h"
#include "tests/app/program_test_setup.h"
#include "tovu/parse_driver.h"
#include "util/KString.h"

namespace {

namespace fs = std::filesystem;
using C = CommandId;
using Ids = std::vector<C>;

KWorksheetWindow* active() { return activeWorksheetWindow(); }

InputTextElement* firstInputOf(Element* e) {
    if (auto* input = dynamic_cast<InputTextElement*>(e)) return input;
    for (int i = 0; e && i < e->childCount(); ++i)
        if (InputTextElement* found = firstInputOf(e->childAt(i))) return found;
    return nullptr;
}

// The first element of the kind in the subtree, depth first.
Element* firstOfKind(Element* e, int kind) {
    if (e && e->elementKind() == kind) return e;
    for (int i = 0; e && i < e->childCount(); ++i)
        if (Element* inner = firstOfKind(e->childAt(i), kind)) return inner;
    return nullptr;
}

// The running program's document host: worksheets made with it have the program's kernel.
DocumentHost* programHost() {
    KWorksheetApp* app = worksheetApp();
    return app ? app->documentHost() : nullptr;
}

// A worksheet of an input group "x+1;", a text paragraph "hello world" and a group holding a
// typeset result x^2+1.
std::unique_ptr<WorksheetDocument> sampleWorksheet() {
    auto document = std::make_unique<WorksheetDocument>(nullptr, nullptr, programHost());
    auto* root = new SectionElement();
    auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
    firstInputOf(group)->setText("x+1;");
    root->insertChild(group, nullptr, kInsertAfter);
    auto* text = new ParagraphElement(0, nullptr);
    text->insertChild(new TextElement(-1, "hello world", 11), nullptr, kInsertAfter);
    root->insertChild(text, nullptr, kInsertAfter);
    auto* result = new ParagraphElement(0, nullptr);
    result->insertChild(new MathElement(parse_text("x^2+1;"), MathElement::kResultStyleIndex), nullptr, kInsertAfter);
    root->insertChild(new ExecutionGroup(result), nullptr, kInsertAfter);
    document->setRoot(root);
    return document;
}

// A worksheet with nothing in it but the placeholder that ends an empty worksheet.
std::unique_ptr<WorksheetDocument> emptyWorksheet() {
    auto document = std::make_unique<WorksheetDocument>(nullptr, nullptr, programHost());
    auto* root = new SectionElement();
    root->insertChild(new PlaceholderElement(), nullptr, kInsertAfter);
    document->setRoot(root);
    return document;
}

// The caret in the active window at the element and offset; the caret change is reported as
// the window's own caret moves report it.
void caretAt(Element* e, int offset) {
    KWorksheetWindow* w = active();
    w->clearMarks();
    w->caret()->setPosition(e, offset);
    w->updateCaretState(true);
}

class CommandStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kwsstate_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "config");
        // A program that has shown its introduction page before: no help window at the start.
        std::ofstream(dir_ / "config" / "rezuru5.ini") << "[Options]\nLast Revision Startup=0\n";
        prepareProgramTest(dir_ / "config");
        Clipboard::clear();
    }
    void TearDown() override {
        gui::test::unfixScreenSize();
        gui::test::deactivate();
        ::unsetenv("KELVO_KERNEL");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// What the frame must show after a row's step.  Menu ids are looked up anywhere in the menu
// bar (its popups and theirs); tool ids in the worksheet tool box.
struct Expected {
    Ids menuOn, menuOff;
    Ids checked, unchecked;
    Ids toolOn, toolOff;
    bool palettesOn;
};

struct Row {
    const char* name;
    std::function<void(KWorksheetApp&)> step;
    Expected expected;
};

std::string idsText(const std::vector<int>& ids) {
    std::string out;
    for (int id : ids) out += std::to_string(id) + " ";
    return out;
}

// The ids of a list whose state is not the wanted one.
template <class F>
std::vector<int> wrong(const Ids& ids, bool wanted, F state) {
    std::vector<int> out;
    for (C id : ids)
        if (state(itemOf(id)) != wanted) out.push_back(itemOf(id));
    return out;
}

// The palette buttons whose enabled state is not the wanted one.
std::vector<int> wrongPaletteButtons(KWorksheetApp& app, bool wanted) {
    std::vector<int> out;
    for (Window* w : {app.symbolPalette, app.expressionPalette, app.matrixPalette}) {
        auto* palette = dynamic_cast<KPaletteWindow*>(w);
        if (!palette) {
            out.push_back(-1);
            continue;
        }
        for (std::uint16_t pos = 0; pos < palette->tools().getItemCount(); ++pos)
            if (const std::uint16_t id = palette->tools().getItemId(pos); id && palette->tools().isItemEnabled(id) != wanted)
                out.push_back(id);
    }
    return out;
}

void checkFrame(KWorksheetApp& app, const Expected& e) {
    Menu* bar = app.frame->menus().menuBar();
    ToolBox* box = app.frame->menus().toolBox();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(box, nullptr);
    auto menuEnabled = [&](std::uint16_t id) { return bar->isItemEnabled(id); };
    auto menuChecked = [&](std::uint16_t id) { return bar->isItemChecked(id); };
    auto toolEnabled = [&](std::uint16_t id) { return box->isItemEnabled(id); };
    EXPECT_EQ(idsText(wrong(e.menuOn, true, menuEnabled)), "") << "menu items that should be enabled";
    EXPECT_EQ(idsText(wrong(e.menuOff, false, menuEnabled)), "") << "menu items that should be disabled";
    EXPECT_EQ(idsText(wrong(e.checked, true, menuChecked)), "") << "menu items that should be checked";
    EXPECT_EQ(idsText(wrong(e.unchecked, false, menuChecked)), "") << "menu items that should not be checked";
    EXPECT_EQ(idsText(wrong(e.toolOn, true, toolEnabled)), "") << "tool buttons that should be enabled";
    EXPECT_EQ(idsText(wrong(e.toolOff, false, toolEnabled)), "") << "tool buttons that should be disabled";
    EXPECT_EQ(idsText(wrongPaletteButtons(app, e.palettesOn)), "") << "palette buttons not " << (e.palettesOn ? "enabled" : "disabled");
}

// The items a selection enables, and those it disables.
const Ids kSelectionItems = {C::Cut,          C::Copy,      C::CopyAsKelvoText,      C::Italic,    C::Bold,
                             C::Underline,    C::CharacterFormat, C::ParagraphFormat, C::ExecuteSelection,
                             C::RemoveOutputSelection};
const Ids kNoSelectionItems = {C::DeleteParagraph, C::SplitSection, C::SplitGroup, C::InsertSection, C::InsertHyperlink};
const Ids kDisplayItems = {C::OutputKelvoNotation, C::OutputCharacterNotation, C::OutputTypeset, C::OutputEditableMath,
                           C::AssumedPlain,        C::AssumedTildes,           C::AssumedPhrase, C::PlotDpiHigh,
                           C::PlotDpiNormal,       C::PlotDpiDraft,            C::ZoomFirst,     C::Zoom100};
const Ids kSheetItems = {C::SpreadsheetMenu, C::EvaluateSelection, C::EvaluateSpreadsheet, C::SpreadsheetBorder,
                         C::SpreadsheetProperties, C::SpreadsheetResizeToGrid};

Ids join(Ids a, const Ids& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CommandStateTest, MenusToolBoxAndPalettesFollowTheCaretAndTheSelection) {
    const Row rows[] = {
        {"text with a selection",
         [](KWorksheetApp& app) {
             app.frame->windows().open(sampleWorksheet());
             KWorksheetWindow* w = active();
             Element* run = firstOfKind(w->document()->root(), KIND_TEXT);
             caretAt(run, 0);
             w->selection()->setAnchor(*w->caret());
             w->caret()->setPosition(run, 5);
             w->selection()->extendTo(*w->caret());
             w->updateCaretState(true);
         },
         {join(kSelectionItems, {C::ConvertMenu, C::LeftJustify}), kNoSelectionItems, {}, {},
          {C::Cut, C::Copy}, {C::Undo, C::Redo}, true}},
        {"Select All",
         [](KWorksheetApp&) { ASSERT_TRUE(active()->executeAction(EditAction::SelectAll)); },
         {kSelectionItems, join(kNoSelectionItems, {C::InsertMathInput}), {}, {}, {C::Cut, C::Copy}, {}, true}},
        {"caret in a group; Editable Math chosen from Output Display",
         [](KWorksheetApp& app) {
             caretAt(firstInputOf(active()->document()->root()), 2);
             app.frame->frame_command(C::OutputEditableMath);
         },
         // Copy takes the input at the caret whole; Cut has nothing it could remove.
         {join(kDisplayItems, {C::DeleteParagraph, C::ToggleInputMode, C::Copy, C::Indent, C::Outdent,
                               C::ParagraphFormat, C::SplitGroup, C::InsertSection}),
          join(kSheetItems, {C::Cut, C::ExecuteSelection, C::RemoveOutputSelection, C::Italic, C::ConvertMenu, C::Redo}),
          {C::ToggleInputMode, C::OutputEditableMath, C::Zoom100, C::PlotDpiNormal},
          {C::OutputTypeset, C::ZoomFirst, C::PlotDpiHigh},
          {C::Copy},
          {C::Cut, C::Redo},
          true}},
        {"caret in a spreadsheet",
         [](KWorksheetApp&) { ASSERT_TRUE(active()->executeAction(EditAction::InsertSpreadsheet)); },
         {join(kSheetItems, {C::ToggleInputMode}), {}, {}, {C::ToggleInputMode}, {C::Undo}, {C::Redo}, false}},
        {"back in an input after an edit",
         [](KWorksheetApp&) {
             KWorksheetWindow* w = active();
             InputTextElement* input = firstInputOf(w->document()->root());
             w->caret()->setPosition(input, static_cast<int>(std::strlen(input->text())));
             ASSERT_TRUE(w->executeAction(EditAction::TypeChar, "2"));
         },
         {{C::ToggleInputMode, C::Undo}, kSheetItems, {C::ToggleInputMode}, {}, {C::Undo}, {C::Redo}, true}},
        {"a typeset result",
         [](KWorksheetApp&) { caretAt(firstOfKind(active()->document()->root(), KIND_MATH), 0); },
         {{C::Copy, C::Italic, C::Bold, C::Underline, C::CharacterFormat, C::ToggleInputMode, C::DeleteParagraph},
          join(kSheetItems, {C::ExecuteSelection, C::ConvertMenu}),
          {},
          {C::ToggleInputMode},
          {C::Copy},
          {},
          true}},
        {"an empty worksheet",
         [](KWorksheetApp& app) { app.frame->windows().open(emptyWorksheet()); },
         {{C::SelectAll, C::InsertSection},
          join(kSheetItems, {C::Indent, C::Outdent, C::DeleteParagraph, C::Undo, C::Redo, C::ExecuteSelection}),
          {},
          {},
          {},
          {C::Undo, C::Redo},
          true}},
        {"a help window",
         [](KWorksheetApp& app) {
             app.frame->windows().open(std::make_unique<WorksheetDocument>("Kelvo Library Help sin"));
         },
         {{C::SelectAll},
          {C::Cut, C::Paste, C::PasteKelvoText, C::DeleteParagraph, C::ToggleInputMode, C::Undo, C::Redo},
          {},
          {},
          {},
          {C::Cut, C::Paste, C::Undo, C::Redo},
          true}},
    };
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            r.step(app);
            ASSERT_NE(active(), nullptr);
            checkFrame(app, r.expected);
        }
    });
}

// Without a worksheet the tool box's buttons that act on one are disabled, and come back with
// the next worksheet (Cut not: the new worksheet has nothing selected).
TEST_F(CommandStateTest, WithoutAWorksheetTheButtonsThatActOnOneAreDisabled) {
    const Ids windowButtons = {C::Save, C::Print, C::Copy, C::TextInput, C::KelvoInput, C::ExecuteWorksheet};
    const Ids alwaysOff = {C::Cut, C::Paste, C::Undo, C::Redo};
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "the first worksheet closed" : "a new worksheet closed again");
            ASSERT_TRUE(Application::closeAll());
            ASSERT_EQ(active(), nullptr);
            ToolBox* box = app.frame->menus().toolBox();
            ASSERT_NE(box, nullptr);
            auto toolEnabled = [&](std::uint16_t id) { return box->isItemEnabled(id); };
            EXPECT_EQ(idsText(wrong(join(windowButtons, alwaysOff), false, toolEnabled)), "") << "buttons enabled without a worksheet";
            EXPECT_EQ(idsText(wrong({C::New, C::Open}, true, toolEnabled)), "") << "buttons disabled without a worksheet";
            app.frame->frame_command(C::New);
            ASSERT_NE(active(), nullptr);
            EXPECT_EQ(idsText(wrong(windowButtons, true, toolEnabled)), "") << "buttons disabled over a worksheet";
            EXPECT_EQ(idsText(wrong(alwaysOff, false, toolEnabled)), "") << "buttons enabled over a new worksheet";
        }
    });
}

// A help page whose sections are "Description:" and, with `examples`, "Examples:" with the
// input "sin(Pi);".
std::unique_ptr<WorksheetDocument> helpPage(bool examples) {
    auto help = std::make_unique<WorksheetDocument>("Kelvo Library Help: sin");
    auto* top = new SectionElement();
    auto section = [&](const char* heading, const char* input) {
        auto* sect = new SectionElement();
        auto* title = new ParagraphElement(0, nullptr);
        title->insertChild(new TextElement(-1, heading), nullptr, kInsertAfter);
        sect->insertChild(title, nullptr, kInsertAfter);
        auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
        firstInputOf(group)->setText(input);
        sect->insertChild(group, nullptr, kInsertAfter);
        top->insertChild(sect, nullptr, kInsertAfter);
    };
    section("Description:", "not this");
    if (examples) section("Examples:", "sin(Pi);");
    help->setRoot(top);
    return help;
}

// The Edit menu offers Copy Examples where the page has examples to copy; the item copies them.
TEST_F(CommandStateTest, TheEditMenuOffersCopyExamplesOverAHelpPageWithExamples) {
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        const struct {
            const char* name;
            std::function<std::unique_ptr<WorksheetDocument>()> make;
            bool offered;
        } rows[] = {
            {"a worksheet", [] { return sampleWorksheet(); }, false},
            {"a help page without examples", [] { return helpPage(false); }, false},
            {"a help page with examples", [] { return helpPage(true); }, true},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            app.frame->windows().open(r.make());
            ASSERT_NE(active(), nullptr);
            Menu* bar = app.frame->menus().menuBar();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->isItemEnabled(itemOf(C::CopyExamples)), r.offered);
            if (!r.offered) continue;
            Clipboard::clear();
            bar->click(itemOf(C::CopyExamples));
            const std::string text = Clipboard::pasteString().str();
            EXPECT_NE(text.find("sin(Pi);"), std::string::npos) << text;
            EXPECT_EQ(text.find("not this"), std::string::npos) << text;
        }
    });
}

// A palette's template sent with a plot at the caret puts nothing into the plot's group.
TEST_F(CommandStateTest, APlotAtTheCaretTakesNoPaletteText) {
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        auto document = sampleWorksheet();
        auto region = glPlotRegionOf(kThreeFrameAnimation, 3);
        auto* paragraph = new ParagraphElement(0, nullptr);
        GLPlotRegion* plot = region.get();
        paragraph->insertChild(region.release(), nullptr, kInsertAfter);
        auto* group = new ExecutionGroup(paragraph);
        document->root()->insertChild(group, nullptr, kInsertAfter);
        app.frame->windows().open(std::move(document));
        ASSERT_NE(active(), nullptr);
        caretAt(plot, 0);
        const int children = group->childCount();
        const int paragraphChildren = paragraph->childCount();
        app.frame->frame_command(C::PaletteTemplate, CommandArgument("sqrt(%?)"));
        EXPECT_EQ(group->childCount(), children);
        EXPECT_EQ(paragraph->childCount(), paragraphChildren);
    });
}

// The window that becomes active shows the menus and the context bar of the element at its
// caret, with the focus or without: a worksheet its input's bar, a plot window its plot's
// angles; after a window closes, the one active then shows its own, never the closed one's.
TEST_F(CommandStateTest, TheActiveWindowShowsTheBarOfItsCaret) {
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        KWorksheetWindow* sheet = app.frame->windows().open(sampleWorksheet());
        ASSERT_NE(sheet, nullptr);
        InputTextElement* input = firstInputOf(sheet->document()->root());
        ASSERT_NE(input, nullptr);
        caretAt(input, 0);
        auto region = glPlotRegionOf("PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));", 3);
        GLPlotRegion* plot = region.get();
        KMDIFrame* frame = KMDIFrame::create();
        auto* plotWindow = new KPlotWindow(region.release(), frame, app.frame->windows().registry(), nullptr,
                                           kMenuBarWorksheet, KMainFrameInterface::kWindowContextBar,
                                           app.documentHost());
        frame->setSize(400, 300);
        plotWindow->open(nullptr);
        ASSERT_EQ(plotWindow->caret()->element(), plot);
        struct Shown {
            int bar;
            void* owner;
            int menuBar;
        };
        auto shown = [&] {
            return Shown{app.frame->contextBars().current(), app.frame->contextBars().bar(app.frame->contextBars().current())->owner(),
                         app.frame->bars().currentMenuBar()};
        };
        const Shown sheetBar{KMainFrame::kMathContextBar, input, kMenuBarWorksheet};
        const Shown plotBar{KMainFrame::k3DPlotContextBar, plot, kMenuBarPlot3D};
        auto expectShown = [&](const Shown& want) {
            const Shown now = shown();
            EXPECT_EQ(now.bar, want.bar);
            EXPECT_EQ(now.owner, want.owner);
            EXPECT_EQ(now.menuBar, want.menuBar);
        };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            sheet->activate();
            expectShown(sheetBar);
            plotWindow->activate();
            expectShown(plotBar);
        }
        // The worksheet closes: the plot window is the one left, and it shows its own bar.
        sheet->document()->modified = false;
        ASSERT_TRUE(sheet->adaptor->closeFrame());
        Application::reschedule();
        plotWindow->activate();
        expectShown(plotBar);
    });
}

// The View menu of every menu bar ticks Tool Bar, Status Line and Context Bar from the settings,
// also of the bars the frame shows over plots.
TEST_F(CommandStateTest, EveryViewMenuTicksTheBarsShown) {
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        app.frame->windows().open(sampleWorksheet());
        app.frame->frame_command(C::StatusLine);   // off; the other two stay on
        for (MenuBarId barId : {kMenuBarWorksheet, kMenuBarPlot2D, kMenuBarPlot3D}) {
            SCOPED_TRACE(barId);
            app.frame->setMenuBar(barId);
            app.frame->refreshMenus();
            Menu* bar = app.frame->menus().menuBar();
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(bar->isItemChecked(itemOf(C::ToolBar)));
            EXPECT_FALSE(bar->isItemChecked(itemOf(C::StatusLine)));
            EXPECT_TRUE(bar->isItemChecked(itemOf(C::ContextBar)));
        }
        app.frame->frame_command(C::StatusLine);
    });
}

// The kind of the first element of the group's first paragraph (its input).
int inputKindOf(Element* group) {
    Element* paragraph = group ? group->firstChild() : nullptr;
    Element* input = paragraph ? paragraph->firstChild() : nullptr;
    return input ? input->elementKind() : -1;
}

// Options > Input Display: the execution groups made after the choice start with an input of
// that display, typeset for Standard Math.
TEST_F(CommandStateTest, InputDisplayChoosesTheInputOfNewGroups) {
    const bool was = executionGroupOptions.typesetInput;
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        app.frame->windows().open(sampleWorksheet());
        for (C choice : {C::InputStandardMath, C::InputKelvoNotation}) {
            SCOPED_TRACE(itemOf(choice));
            app.frame->frame_command(choice);
            auto group = std::make_unique<ExecutionGroup>(ExecutionGroup::WithInput{});
            EXPECT_EQ(inputKindOf(group.get()), choice == C::InputStandardMath ? KIND_EXPRESSION_EDIT : KIND_INPUT_TEXT);
        }
    });
    executionGroupOptions.typesetInput = was;
}

// An input switched to Standard Math by its menu command runs what it shows: a text typed without
// its last terminator is completed (the typeset input shows none), a complete text is kept.
TEST_F(CommandStateTest, AnInputSwitchedToStandardMathRunsAWholeStatement) {
    struct Case {
        const char* typed;
        const char* runs;   // the group's statement text
    } rows[] = {
        {"int(x,x);", "int(x,x);\n"},
        {"int(x,x)", "int(x,x);\n"},
        {"a:=1; int(x,x)", "a:=1; int(x,x);\n"},
        {"y:=2:", "y:=2:\n"},
        {"int(x,x) # the area", "int(x,x) # the area\n;\n"},
        {"int(x,x", "int(x,x);\n"},
    };
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        for (const Case& r : rows) {
            SCOPED_TRACE(r.typed);
            app.frame->windows().open(sampleWorksheet());
            InputTextElement* input = firstInputOf(active()->document()->root());
            ASSERT_NE(input, nullptr);
            auto* group = dynamic_cast<ExecutionGroup*>(enclosingGroup(*input));
            ASSERT_NE(group, nullptr);
            input->setText(r.typed);
            caretAt(input, 1);
            app.frame->frame_command(C::ContextStandardMath);
            ASSERT_EQ(inputKindOf(group), KIND_EXPRESSION_EDIT);
            KString text;
            group->inputText(text);
            EXPECT_EQ(std::string(text.text(), std::size_t(text.length())), r.runs);
            EXPECT_TRUE(group->inputIsComplete());
        }
    });
}

// A palette template clicked with the caret in a new typeset input (no node selected) fills
// the input (no "unknown error").  Tab then selects the next placeholder of the template (the
// definite integral's, with placeholders for its variable and bounds), Shift+Tab the one
// before; it types nothing into the expression bar's field.
TEST_F(CommandStateTest, TabMovesBetweenThePlaceholdersOfAPaletteTemplate) {
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        auto document = sampleWorksheet();
        const bool was = executionGroupOptions.typesetInput;
        executionGroupOptions.typesetInput = true;
        auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
        executionGroupOptions.typesetInput = was;
        document->root()->insertChild(group, nullptr, kInsertAfter);
        app.frame->windows().open(std::move(document));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        auto* math = dynamic_cast<MathElement*>(firstOfKind(group, KIND_EXPRESSION_EDIT));
        ASSERT_NE(math, nullptr);
        caretAt(math, 0);
        auto* palette = dynamic_cast<KPaletteWindow*>(app.expressionPalette);
        ASSERT_NE(palette, nullptr);
        palette->tools().click(4052);   // int(%s, %c=%?..%?)
        ASSERT_NE(math->mathEditing().session(), nullptr);
        MathEditSession* session = math->mathEditing().session();
        // The selected node after a key, checked to be a placeholder with nothing typed.
        using Cursor = std::unique_ptr<NodeCursor, void (*)(NodeCursor*)>;
        auto key = [&](std::uint16_t code) {
            w->keyInput(KeyEvent(0, code));
            EXPECT_TRUE(session->selectionIsPlaceholder());
            EXPECT_FALSE(math->mathEditing().fieldTextPending()) << "Tab typed into the field";
            const EditSelection* entry = session->currentEntry();
            return Cursor(entry && entry->cursor() ? node_cursor_copy(entry->cursor()) : nullptr, node_cursor_free);
        };
        bool inside = false;
        const Cursor integrand(node_cursor_copy(session->currentEntry()->cursor()), node_cursor_free);
        const Cursor variable = key(KEY_TAB);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(cursor_compare(variable.get(), integrand.get(), &inside), 1) << "Tab went on from the integrand";
        const Cursor lower = key(KEY_TAB);
        EXPECT_EQ(cursor_compare(lower.get(), variable.get(), &inside), 1) << "Tab went on to the lower bound";
        const Cursor back = key(KEY_TAB | KEY_SHIFT);
        EXPECT_EQ(cursor_compare(back.get(), variable.get(), &inside), 0) << "Shift+Tab went back";
        EXPECT_EQ(w->caret()->element(), math);
    });
}

// A click on a typeset result selects the node under it and its bar's field shows that node; a
// Shift+click further on widens the selection inside the result, and the field follows it.
TEST_F(CommandStateTest, AShiftClickInAResultShowsTheWidenedSelectionInTheBar) {
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        app.frame->windows().open(sampleWorksheet());
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        w->document()->relayout();
        w->update();
        MathElement* result = nullptr;
        for (Element* e = w->document()->root()->lastChild(); e && !result; e = e->firstChild())
            result = dynamic_cast<MathElement*>(e);
        ASSERT_NE(result, nullptr);
        const ElementRect r = result->documentRect();
        ASSERT_GT(r.width, 8);
        ElementPoint left, right;
        w->view()->geometry().documentToWindow({r.x + 2, r.y + r.height * 3 / 4}, left);
        w->view()->geometry().documentToWindow({r.x + r.width - 2, r.y + r.height * 3 / 4}, right);
        auto click = [&](ElementPoint p, std::uint16_t modifiers) {
            const MouseEvent e(Point(p.x, p.y), 1, MOUSE_LEFT, modifiers);
            w->mouseButtonDown(e);
            w->mouseButtonUp(e);
        };
        auto field = [&] {
            auto* bar = dynamic_cast<KInputContextBar*>(app.frame->contextBars().bar(kExprEditContextBar));
            return bar && bar->editField() ? bar->editField()->getText().str() : std::string("(no bar)");
        };
        click(left, 0);
        EXPECT_EQ(app.frame->contextBars().current(), kExprEditContextBar);
        EXPECT_EQ(field(), "x");
        click(right, KEY_SHIFT);
        EXPECT_EQ(field(), "x^2+1");
    });
}

// A palette button clicked with the caret in an input puts the button's text in at the caret:
// a Greek letter from the symbol palette, a template from the expression palette.
TEST_F(CommandStateTest, APaletteButtonInsertsItsTextAtTheCaretInAnInput) {
    struct Case {
        const char* name;
        int palette;   // 0 symbol, 1 expression
        int button;
        const char* expected;   // what the input holds afterwards (it was "x+")
    } rows[] = {
        {"alpha", 0, 4152, "x+alpha"},
        {"the row-5 Pi", 0, 4201, "x+Pi"},
        {"square root", 1, 4061, "x+sqrt("},
    };
    app_test::runInLoopChecked({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        for (const Case& r : rows) {
            SCOPED_TRACE(r.name);
            app.frame->windows().open(sampleWorksheet());
            InputTextElement* input = firstInputOf(active()->document()->root());
            input->setText("x+");
            caretAt(input, 2);
            auto* palette = dynamic_cast<KPaletteWindow*>(r.palette == 0 ? app.symbolPalette : app.expressionPalette);
            ASSERT_NE(palette, nullptr);
            ASSERT_TRUE(palette->tools().isItemEnabled(static_cast<std::uint16_t>(r.button)));
            palette->tools().click(static_cast<std::uint16_t>(r.button));
            const std::string text = input->text();
            EXPECT_EQ(text.substr(0, std::strlen(r.expected)), r.expected) << text;
        }
    });
}

}  // namespace

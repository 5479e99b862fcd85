// File, colour and print dialogs under the test script, the refusal of file names cp1252 cannot
// hold, and the script file format.
#include "platform/gui/StdDialogs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "platform/gui/Dialog.h"
#include "platform/gui/gui_test.h"
#include "tests/support/build_paths.h"

namespace {

using gui::test::Step;

// Script, recorded messages and failures are state shared by the whole process, so each test
// starts by emptying them.
class StdDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::clearRecords();
        // An empty script is still a script: a dialog opened now reports that the script ran out
        // instead of showing a real window and waiting for a user.
        gui::test::setScript({});
        gui::test::takeFailures();
    }
    // A step left over means that a dialog the test counted on never opened.
    void TearDown() override { EXPECT_EQ(gui::test::stepsLeft(), 0u); }
};

// A ChooseFile step carries the filter in text and the expected title in expect. Left empty, the
// filter keeps the dialog's current one and the title is not compared.
Step file(const std::string& path, const std::string& filter = "", const std::string& title = "") {
    Step s;
    s.kind = Step::ChooseFile;
    s.path = path;
    s.text = filter;
    s.expect = title;
    return s;
}
Step cancel() {
    Step s;
    s.kind = Step::CancelDialog;
    return s;
}
Step okBox() {
    Step s;
    s.kind = Step::AnswerBox;
    s.answer = RET_OK;
    return s;
}

// The first filter added becomes the current one, which is why rows that choose no filter expect
// "Kelvo Worksheet".
void worksheetFilters(FileDialog& d) {
    d.addFilter("Kelvo Worksheet", "*.kws;*.kw");
    d.addFilter("Text", "*.txt");
    d.addFilter("All Files", "*.*");
}

TEST_F(StdDialogsTest, FileDialogAnswersTable) {
    struct Row {
        const char* name;
        uint32_t style;
        Step step;
        long result;
        const char* path;    // expected path after execute (cp1252)
        const char* filter;  // expected current filter
    } rows[] = {
        {"open with filter", WB_OPEN, file("/tmp/a.kws", "Text", "Open Worksheet"), 1, "/tmp/a.kws", "Text"},
        {"open keeps current filter", WB_OPEN, file("/tmp/b.txt"), 1, "/tmp/b.txt", "Kelvo Worksheet"},
        {"open adds no extension", WB_OPEN, file("/tmp/noext"), 1, "/tmp/noext", "Kelvo Worksheet"},
        {"save adds the default extension", WB_SAVEAS, file("/tmp/new", "Kelvo Worksheet"), 1, "/tmp/new.kws", "Kelvo Worksheet"},
        {"save keeps a given extension", WB_SAVEAS, file("/tmp/new.txt", "Text"), 1, "/tmp/new.txt", "Text"},
        {"cp1252 name passes", WB_SAVEAS, file("/tmp/caf\xC3\xA9 \xE2\x82\xAC.kws"), 1, "/tmp/caf\xE9 \x80.kws", "Kelvo Worksheet"},
        {"cancel", WB_OPEN, cancel(), 0, "start.kws", "Kelvo Worksheet"},
        {"empty path cancels", WB_OPEN, file(""), 0, "start.kws", "Kelvo Worksheet"},
    };
    // Each row has its own dialog and a script of one step, so no path or filter carries over from
    // the row before.
    for (const Row& r : rows) {
        gui::test::setScript({r.step});
        FileDialog d(nullptr, r.style);
        worksheetFilters(d);
        // Only saving uses the default extension: "/tmp/new" becomes "/tmp/new.kws", while opening
        // "/tmp/noext" leaves the name alone.
        d.setDefaultExt("kws");
        d.setText("Open Worksheet");
        // The path a cancelled dialog must still hold afterwards.
        d.setPath("start.kws");
        EXPECT_EQ(d.execute(), r.result) << r.name;
        // Steps give paths in UTF-8 and the dialog returns cp1252: the bytes C3 A9 become E9, and
        // E2 82 AC become 80.
        EXPECT_EQ(d.getPath(), String(r.path)) << r.name;
        EXPECT_EQ(d.getCurFilter(), String(r.filter)) << r.name;
        EXPECT_TRUE(gui::test::takeFailures().empty()) << r.name;
    }
}

TEST_F(StdDialogsTest, NameOutsideCp1252IsRefusedWithAMessage) {
    // Cyrillic and CJK characters have no cp1252 byte: "?" would name another file.
    gui::test::setScript({file("/tmp/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.kws"), okBox()});
    FileDialog d(nullptr, WB_SAVEAS);
    worksheetFilters(d);
    d.setPath("old.kws");
    // A refused name counts as a cancel: the result is 0 and the earlier path stays.
    EXPECT_EQ(d.execute(), 0);
    EXPECT_EQ(d.getPath(), String("old.kws"));
    ASSERT_EQ(gui::test::messages().size(), 1u);
    EXPECT_NE(gui::test::messages()[0].find("cannot be used"), std::string::npos) << gui::test::messages()[0];
    EXPECT_TRUE(gui::test::takeFailures().empty());
}

TEST_F(StdDialogsTest, ScriptMismatchesAreReported) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        const char* failure;
    } rows[] = {
        {"ran out", {}, "script ran out at open dialog \"Open\""},
        {"wrong title", {file("/tmp/x", "", "Save As")}, "expected \"Save As\""},
        {"unknown filter", {file("/tmp/x", "Pictures")}, "has no filter \"Pictures\""},
        {"box step", {okBox()}, "opened where the script had another step"},
    };
    // A step that does not fit makes the dialog answer 0 as if cancelled, and the reason goes to
    // the failure list. The last row's step must be used up as well, since TearDown expects none
    // left.
    for (const Row& r : rows) {
        gui::test::setScript(r.steps);
        FileDialog d(nullptr, WB_OPEN);
        worksheetFilters(d);
        EXPECT_EQ(d.execute(), 0) << r.name;
        // takeFailures also empties the list, so every row sees just its own failure.
        auto f = gui::test::takeFailures();
        ASSERT_EQ(f.size(), 1u) << r.name;
        EXPECT_NE(f[0].find(r.failure), std::string::npos) << r.name << ": " << f[0];
    }
}

TEST_F(StdDialogsTest, ColorDialogKeepsSixteenBitComponents) {
    Step c;
    c.kind = Step::ChooseColor;
    // Values that eight bits per component could not hold: 0x1234 would lose its low byte and
    // 0x0001 would become 0.
    c.red = 0x1234;
    c.green = 0xFFFF;
    c.blue = 0x0001;
    // One step for each of the two execute calls below, made on the same dialog.
    gui::test::setScript({c, cancel()});
    ColorDialog d(nullptr, WB_COLORDIALOG);
    d.setColor(Color::fromRGB8(10, 20, 30));
    EXPECT_EQ(d.execute(), 1);
    EXPECT_EQ(d.getColor(), Color(0x1234, 0xFFFF, 0x0001));
    EXPECT_EQ(d.execute(), 0);  // cancelled: the colour stays
    EXPECT_EQ(d.getColor(), Color(0x1234, 0xFFFF, 0x0001));
}

TEST_F(StdDialogsTest, PrintDialogTakesPrinterCopiesRangeAndFile) {
    Step p;
    p.kind = Step::ChoosePrinter;
    p.text = "PDF";
    p.copies = 3;
    p.collate = true;
    p.firstPage = 2;
    p.lastPage = 4;
    p.path = "/tmp/out.pdf";
    // Differs from the first step only in its last page, 40 against a maximum of 9, so the failure
    // can only come from the range.
    Step outside = p;
    outside.lastPage = 40;
    gui::test::setScript({p, outside});
    PrintDialog d(nullptr, WB_PRINTDIALOG);
    d.setMinPage(1);
    d.setMaxPage(9);
    EXPECT_EQ(d.execute(), 1);
    EXPECT_EQ(d.getPrinterName(), String("PDF"));
    EXPECT_EQ(d.getCopyCount(), 3);
    EXPECT_TRUE(d.isCollate());
    // The step's pages 2 to 4 switch the dialog to a page range; the test never sets that itself.
    EXPECT_TRUE(d.isPageRange());
    EXPECT_EQ(d.getFirstPage(), 2);
    EXPECT_EQ(d.getLastPage(), 4);
    EXPECT_EQ(d.getPrintFile(), "/tmp/out.pdf");
    // A range outside the document's pages is a script fault; the earlier choice stays.
    EXPECT_EQ(d.execute(), 0);
    ASSERT_EQ(gui::test::takeFailures().size(), 1u);
    EXPECT_EQ(d.getLastPage(), 4);
}

TEST_F(StdDialogsTest, PrinterSetupChoosesOnlyThePrinter) {
    Step p;
    p.kind = Step::ChoosePrinter;
    p.text = "Office";
    // Set to show that it is ignored: the copy count must still be 1 after the set-up dialog
    // accepts.
    p.copies = 7;
    gui::test::setScript({p});
    PrinterSetupDialog d(nullptr);
    EXPECT_EQ(d.getPrinterName(), String("PDF"));
    EXPECT_EQ(d.execute(), 1);
    EXPECT_EQ(d.getPrinterName(), String("Office"));
    EXPECT_EQ(d.getCopyCount(), 1);
}

// Without a script the real dialog shows: Printer Setup (Qt's page set-up dialog for a native
// printer, the print dialog for the PDF printer) offers OK and no Print button, and its Cancel
// answers 0.
TEST_F(StdDialogsTest, PrinterSetupShowsADialogWithoutAPrintButton) {
    // Turns the script off, since even an empty one would answer in place of the real dialog.
    gui::test::deactivate();
    std::string shown, buttons;
    // The timer has to be started before execute, which blocks in the dialog's own event loop; the
    // callback runs inside that loop. It notes the class and the button texts, then rejects the
    // dialog so that execute returns 0.
    QTimer::singleShot(200, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        shown = modal->metaObject()->className();
        // The bar after each text marks its end, so a search for "OK|" matches only where a label
        // ends in OK.
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) buttons += b->text().toStdString() + "|";
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    PrinterSetupDialog d(nullptr);
    EXPECT_EQ(d.execute(), 0);
    EXPECT_NE(shown.find("Dialog"), std::string::npos) << shown;
    EXPECT_NE(buttons.find("OK|"), std::string::npos) << buttons;
    EXPECT_EQ(buttons.find("Print|"), std::string::npos) << buttons;
    EXPECT_EQ(buttons.find("&Print|"), std::string::npos) << buttons;
    // The switch outlives this test, so scripting is turned on again for the ones that follow.
    gui::test::activate();
}

TEST_F(StdDialogsTest, ScriptFileGivesEveryStepKind) {
    std::string path = std::string(build_paths::test_data()) + "/platform/gui/gui_script.txt";
    ::setenv("WKELVO_GUI_SCRIPT", path.c_str(), 1);
    // The variable is read during this call, so it is set just before and removed right after, and
    // later tests do not pick it up.
    gui::test::initFromEnvironment();
    ::unsetenv("WKELVO_GUI_SCRIPT");
    EXPECT_TRUE(gui::test::takeFailures().empty());
    Size screen;
    ASSERT_TRUE(gui::test::fixedScreenSize(screen));
    EXPECT_EQ(screen, Size(1024, 768));
    // The fixed size is shared state too; the test of script errors expects none to be set.
    gui::test::unfixScreenSize();
    EXPECT_TRUE(gui::test::takeBreakKey());
    // The screen size and the break key are fetched by calls of their own and are not among the
    // eleven steps.
    ASSERT_EQ(gui::test::stepsLeft(), 11u);
    std::vector<Step> s(11);
    // Steps come out in file order and leave the script as they are taken, which also satisfies
    // TearDown.
    for (Step& x : s) ASSERT_TRUE(gui::test::takeStep(x));
    EXPECT_EQ(s[0].kind, Step::AnswerBox);
    EXPECT_EQ(s[0].answer, 2);
    EXPECT_EQ(s[0].expect, "Save changes?");
    EXPECT_EQ(s[1].kind, Step::SetEditText);
    EXPECT_EQ(s[1].control, "Edit");
    EXPECT_EQ(s[1].text, "Caf\xE9");  // UTF-8 in the file, cp1252 in the step
    EXPECT_EQ(s[1].expect, "Name Dialog");
    EXPECT_EQ(s[2].kind, Step::CheckBox);
    EXPECT_EQ(s[2].state, 2);
    EXPECT_EQ(s[3].kind, Step::SelectEntry);
    EXPECT_EQ(s[3].state, 3);
    EXPECT_EQ(s[3].text, "");
    EXPECT_EQ(s[4].text, "12");
    EXPECT_EQ(s[5].kind, Step::ClickButton);
    EXPECT_EQ(s[6].kind, Step::ChooseMenuItem);
    // The menu item's id travels in answer, the field that holds the button's result in a box
    // step.
    EXPECT_EQ(s[6].answer, 1102);
    EXPECT_EQ(s[7].kind, Step::ChooseFile);
    // The space in the name must survive the splitting of the line into words.
    EXPECT_EQ(s[7].path, "/tmp/out put.kws");
    EXPECT_EQ(s[7].text, "Kelvo Worksheet");
    EXPECT_EQ(s[7].expect, "Save As");
    EXPECT_EQ(s[8].kind, Step::ChooseColor);
    EXPECT_EQ(s[8].red, 65535);
    EXPECT_EQ(s[8].blue, 32768);
    EXPECT_EQ(s[9].kind, Step::ChoosePrinter);
    EXPECT_EQ(s[9].copies, 2);
    EXPECT_TRUE(s[9].collate);
    EXPECT_EQ(s[9].firstPage, 3);
    EXPECT_EQ(s[9].lastPage, 5);
    EXPECT_EQ(s[9].path, "/tmp/kelvo print.pdf");
    EXPECT_EQ(s[10].kind, Step::CancelDialog);
}

TEST_F(StdDialogsTest, ScriptFileErrorsNameTheLine) {
    struct Row {
        const char* name;
        const char* text;
        const char* error;
    } rows[] = {
        {"unknown step", "answer 1\nfly 3\n", "line 2: unknown step fly"},
        {"answer out of range", "answer 7\n", "line 1: expected: answer"},
        {"unterminated", "type Edit 1 \"abc\n", "line 1: unterminated text"},
        {"colour too big", "color 1 2 70000\n", "line 1: expected: color"},
        {"range reversed", "printer \"PDF\" 1 0 5 3\n", "line 1: expected: printer"},
        {"select without entry", "select ListBox 1\n", "line 1: expected: select"},
        {"extra words", "click OKButton 1 \"a\" \"b\"\n", "line 1: unexpected words after click"},
        {"screen zero", "screen 0 10\n", "line 1: expected: screen"},
    };
    for (const Row& r : rows) {
        std::vector<Step> out{Step()};
        std::string error;
        EXPECT_FALSE(gui::test::parseScript(r.text, out, &error)) << r.name;
        EXPECT_NE(error.find(r.error), std::string::npos) << r.name << ": " << error;
        EXPECT_EQ(out.size(), 1u) << r.name;  // untouched
    }
    // The refused "screen 0 10" must not have fixed a size.
    Size s;
    EXPECT_FALSE(gui::test::fixedScreenSize(s));
}

TEST_F(StdDialogsTest, MissingScriptFileIsAFailure) {
    ::setenv("WKELVO_GUI_SCRIPT", "/nonexistent/kelvo-script.txt", 1);
    // The call returns nothing to check here, so an unreadable file shows up only in the failure
    // list.
    gui::test::initFromEnvironment();
    ::unsetenv("WKELVO_GUI_SCRIPT");
    auto f = gui::test::takeFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("cannot be read"), std::string::npos);
}

}  // namespace

// List, number and image controls: entries and selections, the combo box's final and transient
// selections and its list appended in one step, the metric field's units, limits, spins and
// reformat hook, images from resources, the split bar and the frame icon.
#include "platform/gui/Dialog_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QWidget>

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/Application.h"
#include "platform/gui/Splitter.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/gui_test.h"
#include "tests/support/build_paths.h"

namespace {

using gui::test::Step;

class ControlsTest : public ::testing::Test {
protected:
    // The resources are read once for the whole suite and stay registered, so the tests with
    // resource texts of their own use ids that do not clash with these.
    static void SetUpTestSuite() {
        std::ifstream in(std::string(build_paths::test_data()) + "/platform/gui/test_resources.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        std::string error;
        ASSERT_TRUE(gui::loadResources(ss.str(), &error)) << error;
    }
    // Records, script and failures are kept outside the fixture and outlive a test, so each test
    // starts by emptying them. The failures are taken only to be dropped.
    void SetUp() override {
        gui::test::clearRecords();
        gui::test::setScript({});
        gui::test::takeFailures();
    }
    // A step left over means that a dialog closed, or was never run, before its script was played
    // to the end.
    void TearDown() override { EXPECT_EQ(gui::test::stepsLeft(), 0u); }
};

class ListsDialog : public ModalDialog {
public:
    // The ids count within each kind of control, so the combo box, the list box and the metric
    // field can each be number 1 of dialog 8002.
    ListsDialog()
        : ModalDialog(nullptr, ResId(8002)), combo(this, ResId(1)), list(this, ResId(1)), width(this, ResId(1)),
          style(this, ResId(2)), number(this, ResId(1)), icon(this, ResId(1)), picture(this, ResId(1)),
          dropList(this, ResId(2)) {}
    ComboBox combo;
    ListBox list;
    MetricField width;
    MetricField style;
    NumericField number;
    FixedIcon icon;
    FixedBitmap picture;
    ListBox dropList;  // of the drop-down style
};

// The same calls on a plain and on a drop-down list box.
TEST_F(ControlsTest, ListBoxEntriesPositionsAndImages) {
    for (const char* kind : {"plain", "drop-down"}) {
        SCOPED_TRACE(kind);
        ListsDialog d;
        // The rest of the test sees only the common ListBox interface, so both styles must give
        // identical answers.
        ListBox& list = kind[0] == 'p' ? d.list : d.dropList;
        Bitmap swatch = gui::findImage(950);
        ASSERT_FALSE(swatch.isEmpty());
        EXPECT_EQ(list.insertEntry("b"), 0);
        EXPECT_EQ(list.insertEntry("a", 0), 0);                   // before "b"
        EXPECT_EQ(list.insertEntry("c", swatch, 40), 2);          // past the end appends
        EXPECT_EQ(list.insertEntry("top", swatch, 0), 0);
        ASSERT_EQ(list.getEntryCount(), 4);
        // The list grew as "b", then "a b", then "a b c", then "top a b c". The positions used
        // from here on rest on this order.
        const char* order[] = {"top", "a", "b", "c"};
        for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(list.getEntry(i), String(order[i])) << i;
        // Entry 2 is "b", which was inserted without an image; it answers with an empty bitmap.
        EXPECT_EQ(list.getEntryImage(2).isEmpty(), true);
        Bitmap back = list.getEntryImage(3);
        EXPECT_TRUE(back == swatch);
        // The image comes back in its own depth of 1 bit, not converted to that of the screen.
        EXPECT_EQ(back.getBitCount(), 1);
        EXPECT_EQ(list.getEntryPos("b"), 2);
        EXPECT_EQ(list.getEntryPos("zz"), LISTBOX_ENTRY_NOTFOUND);
        // A position past the end gives an empty string, so callers need no range check for
        // reading.
        EXPECT_EQ(list.getEntry(99), String());

        // Programmatic selection runs no handler.
        int selects = 0;
        list.setSelectHdl(Link([&](void*) { ++selects; return 0L; }));
        EXPECT_EQ(list.getSelectEntryPos(), LISTBOX_ENTRY_NOTFOUND);
        list.selectEntry("b");
        EXPECT_EQ(list.getSelectEntryPos(), 2);
        EXPECT_EQ(list.getSelectEntry(), String("b"));
        list.setNoSelection();
        EXPECT_EQ(list.getSelectEntryPos(), LISTBOX_ENTRY_NOTFOUND);
        list.selectEntryPos(1);
        // The second argument false takes the selection away from that entry and leaves none.
        list.selectEntryPos(1, false);
        EXPECT_EQ(list.getSelectEntryPos(), LISTBOX_ENTRY_NOTFOUND);
        list.removeEntry(0);
        list.removeEntry(77);  // absent: nothing happens
        EXPECT_EQ(list.getEntryCount(), 3);
        // Checked after the removals too: neither a selection by the program nor a removal may
        // count as a choice of the user's.
        EXPECT_EQ(selects, 0);
        list.clear();
        EXPECT_EQ(list.getEntryCount(), 0);
    }
}

// A mouse press makes a row current before it selects it: the handler still reads the row it
// runs for as the selected entry.
TEST_F(ControlsTest, ListBoxHandlerOfAMouseClickReadsTheClickedEntry) {
    ListsDialog d;
    for (const char* t : {"one", "two", "three"}) d.list.insertEntry(t);
    // The last row is selected beforehand, so a handler that still saw the old selection would
    // record "three" and not "one".
    d.list.selectEntryPos(2);
    std::vector<std::string> seen;
    d.list.setSelectHdl(Link([&](void*) {
        seen.push_back(d.list.getSelectEntry().str());
        return 0L;
    }));
    auto* lw = static_cast<QListWidget*>(d.list.widget());
    d.show();
    // The rectangle of an item is in viewport coordinates, and the viewport is also the widget
    // that gets the mouse events of a Qt item view.
    const QPoint at = lw->visualItemRect(lw->item(0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, lw->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(lw->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, lw->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(lw->viewport(), &release);
    // Press and release together make one call of the handler, not one each.
    EXPECT_EQ(seen, std::vector<std::string>{"one"});
    EXPECT_EQ(d.list.getSelectEntryPos(), 0);
    d.show(false);
}

TEST_F(ControlsTest, ScriptSelectsListEntriesAndDoubleClicks) {
    Step pick;
    pick.kind = Step::SelectEntry;
    pick.id = 1;
    pick.text = "two";
    // The copy keeps kind and id. With the text emptied, the entry is named by its position in
    // state, and answer 2 makes the step a double click.
    Step dbl = pick;
    dbl.text = "";
    dbl.state = 0;  // by position
    dbl.answer = 2;
    Step ok;
    ok.kind = Step::ClickButton;
    ok.control = "OKButton";
    ok.id = 1;
    // The script has to be in place before execute, which plays it while the dialog runs.
    gui::test::setScript({pick, dbl, ok});
    ListsDialog d;
    d.list.insertEntry("one");
    d.list.insertEntry("two");
    std::vector<std::string> seen;
    d.list.setSelectHdl(Link([&](void*) { seen.push_back("select " + d.list.getSelectEntry().str()); return 0L; }));
    d.list.setDoubleClickHdl(Link([&](void*) { seen.push_back("double " + d.list.getSelectEntry().str()); return 0L; }));
    EXPECT_EQ(d.execute(), 1);
    // The double click first selects "one", which was not selected, and then runs the double-click
    // handler, so that handler can rely on the selection being up to date.
    EXPECT_EQ(seen, (std::vector<std::string>{"select two", "select one", "double one"}));
    EXPECT_TRUE(gui::test::takeFailures().empty());
}

// A drop-down list box is one line high with its list dropping into the rest of its resource
// height; it selects nothing until told, keeps its selection over insertions and removals
// before it, loses it with the entry, and runs its handler for a choice of the user's.
TEST_F(ControlsTest, DropDownListBoxIsOneLineAndChoosesLikeAList) {
    Step pick;
    pick.kind = Step::SelectEntry;
    pick.control = "ListBox";
    pick.id = 2;
    pick.text = "green";
    Step ok;
    ok.kind = Step::ClickButton;
    ok.control = "OKButton";
    ok.id = 1;
    gui::test::setScript({pick, ok});
    ListsDialog d;
    // The drop-down style is backed by a Qt combo box and not by a list widget; the cast gives
    // null if the resource made the other kind.
    auto* cb = qobject_cast<QComboBox*>(d.dropList.widget());
    ASSERT_NE(cb, nullptr);
    EXPECT_FALSE(cb->isEditable());
    // The metric field serves as a measure: it has the same height in dialog units, so the test
    // needs no pixel figure that depends on the font.
    auto* edit = qobject_cast<QWidget*>(d.findControl("MetricField", 1));
    EXPECT_EQ(d.dropList.getSizePixel().height, edit->height());  // both 12 units high
    EXPECT_GT(d.dropList.getSizePixel().width, d.dropList.getSizePixel().height);
    EXPECT_GE(cb->maxVisibleItems(), 1);
    EXPECT_EQ(d.dropList.getHelpText(), String("a drop-down list"));

    int selects = 0;
    d.dropList.setSelectHdl(Link([&](void*) { ++selects; return 0L; }));
    d.dropList.insertEntry("red");
    // Qt makes the first item put into an empty combo box current by itself, which the control
    // must not pass on as a selection.
    EXPECT_EQ(d.dropList.getSelectEntryPos(), LISTBOX_ENTRY_NOTFOUND);
    d.dropList.insertEntry("green");
    d.dropList.selectEntry("green");
    // The selection follows the entry and not the position: "green" moves from 1 to 2 here, back
    // to 1 when "blue" goes, and removing it there leaves no selection although "red" remains.
    d.dropList.insertEntry("blue", 0);
    EXPECT_EQ(d.dropList.getSelectEntry(), String("green"));
    d.dropList.removeEntry(0);
    EXPECT_EQ(d.dropList.getSelectEntry(), String("green"));
    d.dropList.removeEntry(1);
    EXPECT_EQ(d.dropList.getSelectEntryPos(), LISTBOX_ENTRY_NOTFOUND);
    EXPECT_EQ(selects, 0);

    // "green" was removed above and is put back for the scripted step to find it; without it the
    // step would fail and close the dialog.
    d.dropList.insertEntry("green");
    std::string chosen;
    // This handler replaces the first one but goes on with the same counter, which is still 0, so
    // the later 1 belongs to the scripted choice.
    d.dropList.setSelectHdl(Link([&](void*) { chosen = d.dropList.getSelectEntry().str(); ++selects; return 0L; }));
    EXPECT_EQ(d.execute(), 1);
    EXPECT_EQ(chosen, "green");
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(d.dropList.getText(), String("green"));  // the closed box shows the choice
    EXPECT_TRUE(gui::test::takeFailures().empty());
}

TEST_F(ControlsTest, ScriptNamingAMissingEntryFailsAndClosesTheDialog) {
    Step pick;
    pick.kind = Step::SelectEntry;
    pick.id = 1;
    pick.text = "absent";
    gui::test::setScript({pick});
    ListsDialog d;
    d.list.insertEntry("one");
    // A step that cannot be carried out ends the dialog with 0, so a wrong script does not leave
    // execute waiting for input.
    EXPECT_EQ(d.execute(), 0);
    // Exactly one message is recorded, and it names the entry looked for. The failed step counts
    // as played, since the check after the test finds no steps left.
    auto f = gui::test::takeFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("no entry \"absent\""), std::string::npos) << f[0];
}

TEST_F(ControlsTest, ComboBoxTellsFinalAndTransientSelectionsApart) {
    ListsDialog d;
    EXPECT_EQ(d.combo.getText(), String("12"));  // the resource text
    for (const char* s : {"8", "10", "12"}) d.combo.insertEntry(s);
    EXPECT_EQ(d.combo.getText(), String("12"));  // inserting keeps the text
    EXPECT_EQ(d.combo.getEntryPos("10"), 1);
    // Each call of the select handler notes whether it was told of mere travel, so the vector
    // shows the order of the calls as well as their kind.
    std::vector<bool> travel;
    int modified = 0;
    d.combo.setSelectHdl(Link([&](void*) { travel.push_back(d.combo.isTravelSelect()); return 0L; }));
    d.combo.setModifyHdl(Link([&](void*) { ++modified; return 0L; }));
    auto* cb = static_cast<QComboBox*>(d.combo.widget());
    // The signals are emitted directly and stand for the user's actions. Highlighting runs the
    // select handler with the travel flag set, activating runs it with the flag clear.
    emit cb->highlighted(1);  // keyboard travel through the open list
    emit cb->activated(1);    // the entry chosen
    EXPECT_EQ(travel, (std::vector<bool>{true, false}));
    // The flag holds only while the handler runs for a travel step; outside it reads false.
    EXPECT_FALSE(d.combo.isTravelSelect());
    // Changing the text through the Qt widget goes past the control's own setText, so it counts as
    // typing and runs the modify handler.
    cb->setEditText("14");
    EXPECT_EQ(modified, 1);
    // Clearing the entries leaves the text and calls no handler.
    d.combo.clear();
    EXPECT_EQ(d.combo.getEntryCount(), 0);
    EXPECT_EQ(d.combo.getText(), String("14"));
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(travel.size(), 2u);
}

// Appending a list in one step leaves the box as inserting its entries one by one does: the
// entries, the current one (the first entry of an empty box) and the text; no handler runs.
TEST_F(ControlsTest, ComboBoxAppendsAListAsEntryByEntry) {
    struct Case {
        const char* name;
        std::vector<const char*> before;   // entries the box has already
        const char* text;                  // the text set before the list comes (null: the resource's)
        std::vector<const char*> list;
    };
    // A filled box, a text that matches a later entry, a text that matches none and an empty list
    // are the situations in which appending might disturb the text or the current entry.
    const Case cases[] = {
        {"empty box", {}, nullptr, {"Arial", "Courier New", "Symbol"}},
        {"empty box, text given", {}, "Symbol", {"Arial", "Courier New", "Symbol"}},
        {"text no entry has", {}, "Nothing", {"Arial"}},
        {"after entries", {"8", "10"}, "9", {"12", "14"}},
        {"empty list", {"8"}, "11", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first dialog gets the entries one at a time and is the yardstick; the second gets
        // the same entries in one call.
        ListsDialog one, all;
        int handlers = 0;
        for (ComboBox* box : {&one.combo, &all.combo}) {
            for (const char* e : c.before) box->insertEntry(e);
            if (c.text) box->setText(c.text);
            // The handlers are set after the preparation, so the counter covers only what adding
            // the list does.
            box->setSelectHdl(Link([&](void*) { ++handlers; return 0L; }));
            box->setModifyHdl(Link([&](void*) { ++handlers; return 0L; }));
        }
        std::vector<String> list;
        for (const char* e : c.list) {
            one.combo.insertEntry(e);
            list.emplace_back(e);
        }
        all.combo.appendEntries(list);
        ASSERT_EQ(all.combo.getEntryCount(), one.combo.getEntryCount());
        // Checked against the case itself as well, because two boxes that lost the same entry
        // would still agree with each other.
        EXPECT_EQ(std::size_t{all.combo.getEntryCount()}, c.before.size() + c.list.size());
        for (uint16_t i = 0; i < one.combo.getEntryCount(); ++i) EXPECT_EQ(all.combo.getEntry(i), one.combo.getEntry(i)) << i;
        EXPECT_EQ(all.combo.getText(), one.combo.getText());
        // The text alone does not show which entry is current: "Symbol" can stand in the box while
        // the current index is another entry's. So the index is compared in the Qt widgets.
        EXPECT_EQ(static_cast<QComboBox*>(all.combo.widget())->currentIndex(),
                  static_cast<QComboBox*>(one.combo.widget())->currentIndex());
        EXPECT_EQ(handlers, 0);
    }
}

TEST_F(ControlsTest, MetricParseTable) {
    // The value is a whole number in units of the last decimal: 6 inches with two digits is 600,
    // and 1.505 gives 150.5, rounded to 151. A unit in the text is converted to the field's unit,
    // so 1.5 in is 1.5 * 72 = 108 points and 1440 twips are 1440 / 20 = 72 points.
    struct Row {
        const char* name;
        const char* text;
        int unit, decimals;
        bool ok;
        long long value;
    } rows[] = {
        {"plain", "12", FUNIT_POINT, 0, true, 12},
        {"plus sign", "+12", FUNIT_POINT, 0, true, 12},
        {"plus and blank", "+ 12 pt", FUNIT_POINT, 0, true, 12},
        {"minus", "-3", FUNIT_POINT, 0, true, -3},
        {"decimals padded", "6", FUNIT_INCH, 2, true, 600},
        {"decimals rounded", "1.505", FUNIT_INCH, 2, true, 151},
        {"comma as point", "1,5", FUNIT_INCH, 2, true, 150},
        {"inch mark", "1.5\"", FUNIT_INCH, 2, true, 150},
        {"inches into points", "1.5 in", FUNIT_POINT, 0, true, 108},
        {"points into inches", "72pt", FUNIT_INCH, 2, true, 100},
        {"cm into mm", "2.5 cm", FUNIT_MM, 0, true, 25},
        {"twips into points", "1440 twip", FUNIT_POINT, 0, true, 72},
        {"no unit field ignores suffix", "7 mm", FUNIT_NONE, 0, true, 7},
        {"star", "*", FUNIT_POINT, 0, false, 0},
        {"empty", "", FUNIT_POINT, 0, false, 0},
        {"sign only", "+", FUNIT_POINT, 0, false, 0},
        {"unknown unit", "12 furlongs", FUNIT_POINT, 0, false, 0},
        {"huge", "99999999999999999999", FUNIT_POINT, 0, false, 0},
    };
    for (const Row& r : rows) {
        long long v = 0;
        bool ok = MetricField::parse(String(r.text), r.unit, r.decimals, v);
        EXPECT_EQ(ok, r.ok) << r.name << ": \"" << r.text << "\"";
        // The value is compared only after a successful parse; what the output holds after a
        // failed one is left open.
        if (r.ok && ok) {
            EXPECT_EQ(v, r.value) << r.name << ": \"" << r.text << "\"";
        }

    }
}

TEST_F(ControlsTest, MetricFormatAndConvertTable) {
    // With two digits the value -5 is -0.05: the sign has to be written although the whole part is
    // 0. Inches follow the number directly as a quote mark, while points and millimetres come
    // after a blank.
    struct Row {
        long long value;
        int unit, decimals;
        const char* text;
    } rows[] = {
        {12, FUNIT_POINT, 0, "12 pt"}, {600, FUNIT_INCH, 2, "6.00\""}, {-5, FUNIT_INCH, 2, "-0.05\""},
        {7, FUNIT_NONE, 0, "7"},       {1234, FUNIT_MM, 1, "123.4 mm"},
    };
    for (const auto& r : rows) EXPECT_EQ(MetricField::format(r.value, r.unit, r.decimals), String(r.text)) << r.text;
    // The conversion scales the bare number and knows nothing of decimals: 600 * 72 = 43200, which
    // a field with two digits reads as 432.00 points.
    EXPECT_EQ(MetricField::convert(600, FUNIT_INCH, FUNIT_POINT), 43200);
    EXPECT_EQ(MetricField::convert(150, FUNIT_INCH, FUNIT_POINT), 10800);
    EXPECT_EQ(MetricField::convert(1, FUNIT_POINT, FUNIT_TWIP), 20);
    EXPECT_EQ(MetricField::convert(-1, FUNIT_POINT, FUNIT_TWIP), -20);
    // Without a unit on one side there is no factor to apply, and the number passes unchanged.
    EXPECT_EQ(MetricField::convert(5, FUNIT_NONE, FUNIT_POINT), 5);
}

TEST_F(ControlsTest, MetricFieldValueLimitsAndSpins) {
    ListsDialog d;
    MetricField& f = d.width;
    f.setUnit(FUNIT_INCH);
    // With two digits, bare numbers given to this field are hundredths of an inch. That holds for
    // the limits and the spin size as well as for the value.
    f.setDecimalDigits(2);
    f.setMin(0);
    f.setMax(2400);  // 24.00 inches
    f.setValue(6, FUNIT_INCH);  // 0.06"
    EXPECT_EQ(f.getValue(), 6);
    f.setValue(600);
    EXPECT_EQ(f.getText(), String("6.00\""));
    // The value in another unit keeps the field's two digits: 600 becomes 43200 hundredths of a
    // point, hence the division by 100.
    EXPECT_EQ(f.getValue(FUNIT_POINT) / 100, 432);
    f.setValue(9000);
    EXPECT_EQ(f.getValue(), 2400);  // kept within the limits
    f.setText("1.50");
    EXPECT_EQ(f.getValue(FUNIT_POINT) / 100, 108);  // the typed text counts before a reformat
    f.setSpinSize(25);
    int modified = 0;
    f.setModifyHdl(Link([&](void*) { ++modified; return 0L; }));
    // The step starts from the typed text, not from the last value set: 1.50 is 150, and 25 more
    // makes 175.
    f.up();
    EXPECT_EQ(f.getValue(), 175);
    f.setValue(10);
    // 10 - 25 would be -15, which the minimum turns into 0. The handler still runs, as the change
    // came from a spin.
    f.down();
    EXPECT_EQ(f.getValue(), 0);  // not below the minimum
    // One call for each spin; the setValue between them adds none.
    EXPECT_EQ(modified, 2);
    f.setText("nonsense");
    // The text cannot be parsed, so the field falls back to its last value, the 0 left by the
    // downward spin.
    f.reformat();
    EXPECT_EQ(f.getText(), String("0.00\""));  // no value: the previous one comes back
}

// The program's style field: "*" is kept as "undefined", "+12" keeps its sign.
class StyleField : public MetricField {
public:
    StyleField(Dialog* d, const ResId& id) : MetricField(d, id) {}
    // Overrides the hook that tidies the typed text. It sorts the text into three cases: a star, a
    // number with a plus sign, and a plain number.
    void reformat() override {
        // Read first, because setValue and reformatValue below both rewrite the text and the star
        // or the sign would be lost.
        String t = getText();
        undefined = t == String("*");
        plus = !t.isEmpty() && t.str()[0] == '+';
        if (undefined) {
            // The value is set before the star is written back; in the other order the formatted 0
            // would replace the star.
            setValue(0);
            setText("*");
            return;
        }
        reformatValue();
        // The base class formats "+12" as "12 pt" and drops the sign. The text put together here,
        // "+ 12 pt", is one that the parser accepts as 12 again.
        if (plus) setText(String("+ " + getText().str()));
    }
    // Both flags describe the text as of the last reformat, not as of the last key typed.
    bool undefined = false, plus = false;
};

TEST_F(ControlsTest, ReformatHookKeepsStarAndPlusAsTyped) {
    Step star;
    star.kind = Step::SetEditText;
    star.control = "MetricField";
    star.id = 2;
    star.text = "*";
    Step plus = star;
    plus.text = "+12";
    Step ok;
    ok.kind = Step::ClickButton;
    ok.control = "OKButton";
    ok.id = 1;
    // A plain dialog is used because ListsDialog would already make a MetricField for id 2, which
    // is to be the StyleField here.
    ModalDialog d(nullptr, ResId(8002));
    StyleField f(&d, ResId(2));
    f.setUnit(FUNIT_POINT);
    f.setMin(-144);
    f.setMax(144);
    f.setValue(30);
    std::vector<std::string> seen;
    OKButton okButton(&d, ResId(1));
    // The button's own handler decides when the dialog ends. It stays open after the first click,
    // so a single run covers both texts.
    okButton.setClickHdl(Link([&](void*) {
        seen.push_back(f.getText().str() + (f.undefined ? " undefined" : "") + (f.plus ? " plus" : ""));
        if (seen.size() == 2) d.endDialog(1);
        return 0L;
    }));
    gui::test::setScript({star, ok, plus, ok});
    EXPECT_EQ(d.execute(), 1);
    ASSERT_EQ(seen.size(), 2u);
    // The script only set the text, yet the flag is up when the click handler runs: the field was
    // reformatted before the click was reported.
    EXPECT_EQ(seen[0], "* undefined");
    EXPECT_EQ(seen[1], "+ 12 pt plus");
    // The sign put back for display does not disturb the value read from the text.
    EXPECT_EQ(f.getValue(), 12);
    EXPECT_TRUE(gui::test::takeFailures().empty());
}

TEST_F(ControlsTest, NumericFieldLimitsAndModify) {
    ListsDialog d;
    d.number.setMin(0);
    d.number.setMax(500);
    int modified = 0;
    d.number.setModifyHdl(Link([&](void*) { ++modified; return 0L; }));
    d.number.setValue(700);
    // Values outside the limits are brought to the nearer one, here 700 to 500, and not refused.
    EXPECT_EQ(d.number.getValue(), 500);
    d.number.setValue(-4);
    EXPECT_EQ(d.number.getValue(), 0);
    EXPECT_EQ(modified, 0);  // the program's own sets call no handler
    // Setting the Qt property goes past the control's setValue, so it counts as input from the
    // user and runs the modify handler.
    static_cast<QWidget*>(d.number.widget())->setProperty("value", 42);
    EXPECT_EQ(d.number.getValue(), 42);
    EXPECT_EQ(modified, 1);
}

TEST_F(ControlsTest, ImagesFromResources) {
    ListsDialog d;
    Bitmap rgb = d.icon.getBitmap();
    ASSERT_FALSE(rgb.isEmpty());
    EXPECT_EQ(rgb.getSizePixel(), Size(3, 1));
    // A resource image keeps a palette depth of its own, 4 bits here, and its pixels still read
    // back as full colours.
    EXPECT_EQ(rgb.getBitCount(), 4);
    EXPECT_EQ(rgb.getPixel(Point(0, 0)), Color::fromRGB8(255, 0, 0));
    EXPECT_EQ(rgb.getPixel(Point(2, 0)), Color::fromRGB8(0, 0, 255));
    EXPECT_TRUE(d.picture.getBitmap().isEmpty());  // image 999 is not there
    // Image 950 has a black and a white pixel side by side, which shows that the colours and their
    // order arrive unchanged.
    d.picture.setBitmap(gui::findImage(950));
    EXPECT_EQ(d.picture.getBitmap().getPixel(Point(0, 0)), Color::fromRGB8(0, 0, 0));
    EXPECT_EQ(d.picture.getBitmap().getPixel(Point(1, 0)), Color::fromRGB8(255, 255, 255));
    // An empty icon removes the picture shown instead of leaving the old one in place.
    d.icon.setIcon(Icon());
    EXPECT_TRUE(d.icon.getBitmap().isEmpty());
}

TEST_F(ControlsTest, ImageResourceErrorsLeaveTheRegistryUnchanged) {
    struct Row {
        const char* name;
        const char* text;
        const char* error;
    } rows[] = {
        {"too wide", "image 960 2 1\n color \"a\" 1 2 3\n row \"aaa\"\nend\n", "line 3: row of the wrong width"},
        {"missing rows", "image 960 2 2\n color \"a\" 1 2 3\n row \"aa\"\nend\n", "line 4: image 960 needs 2 rows"},
        {"unknown colour", "image 960 1 1\n row \"x\"\nend\n", "line 2: no color for \"x\""},
        {"colour out of range", "image 960 1 1\n color \"a\" 1 2 300\nend\n", "line 2: expected: color"},
        {"zero size", "image 960 0 1\nend\n", "line 1: expected: image"},
        {"unterminated", "image 960 1 1\n color \"a\" 1 2 3\n row \"a\"\n", "missing end"},
    };
    for (const Row& r : rows) {
        std::string error;
        EXPECT_FALSE(gui::loadResources(r.text, &error)) << r.name;
        // The expected string is only a part of the message, so the wording after it can change
        // without touching this table.
        EXPECT_NE(error.find(r.error), std::string::npos) << r.name << ": " << error;
        // An unknown id gives an empty bitmap. All cases use the same unused id, so an image
        // registered in spite of its fault would show at once.
        EXPECT_TRUE(gui::findImage(960).isEmpty()) << r.name;
    }
}

TEST_F(ControlsTest, SplitterDragStaysInTheAreaAndReportsOnce) {
    Window parent(nullptr, WB_FRAME);
    parent.setSizePixel(Size(200, 300));
    Splitter bar(&parent);
    bar.setPosSizePixel(Point(0, 100), Size(200, 5));
    // The area reaches from 0 to 299 in height, 300 pixels in all, and the bar takes 5 of them, so
    // 295 is the largest position.
    bar.setDragRectPixel(Rectangle(0, 0, 199, 299));
    bar.setSplitPosPixel(100);
    std::vector<long> reports;
    bar.setSplitHdl(Link([&](void*) { reports.push_back(bar.getSplitPosPixel()); return 0L; }));
    auto* peer = static_cast<QWidget*>(bar.getNativeHandle());
    // The y given is relative to the bar, not to its parent. The press at 2 is the reference
    // point, so a move to 42 means 40 pixels down from where the bar stood.
    auto send = [&](QEvent::Type t, int y, Qt::MouseButtons held) {
        QMouseEvent ev(t, QPointF(10, y), QPointF(10, y), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(peer, &ev);
    };
    send(QEvent::MouseButtonPress, 2, Qt::LeftButton);
    send(QEvent::MouseMove, 42, Qt::LeftButton);  // 40 down
    // 100 + 40 = 140. The split position and the window position change together during the drag.
    EXPECT_EQ(bar.getSplitPosPixel(), 140);
    EXPECT_EQ(bar.getPosPixel().y, 140);
    send(QEvent::MouseMove, 2 + 1000, Qt::LeftButton);  // far below the area
    EXPECT_EQ(bar.getSplitPosPixel(), 295);  // the bar's 5 pixels stay inside
    send(QEvent::MouseButtonRelease, 2, Qt::NoButton);
    // The one report holds the final position. The stop at 140 is not in it, so moves are not
    // reported, and the release at y = 2 does not take the bar back.
    EXPECT_EQ(reports, std::vector<long>{295});
    // A click without a move reports nothing.
    send(QEvent::MouseButtonPress, 2, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 2, Qt::NoButton);
    EXPECT_EQ(reports.size(), 1u);
    // The limits hold for a position set by the program too: -50 becomes 0.
    bar.setSplitPosPixel(-50);
    EXPECT_EQ(bar.getSplitPosPixel(), 0);
}

TEST_F(ControlsTest, FrameIconFromImageResource) {
    WorkWindow w(nullptr, WB_FRAME);
    auto* peer = static_cast<QWidget*>(w.getNativeHandle());
    w.setIcon(Icon(ResId(950)));
    EXPECT_FALSE(peer->windowIcon().isNull());
    // An icon may return a smaller pixmap than asked for, so the exact size shows that the image
    // arrived in its 4 by 2 pixels.
    QImage shown = peer->windowIcon().pixmap(QSize(4, 2)).toImage();
    EXPECT_EQ(shown.size(), QSize(4, 2));
    w.setIcon(Icon());
    // Qt may give back a null icon or one without any sizes; both mean that no icon is set.
    EXPECT_TRUE(peer->windowIcon().isNull() || peer->windowIcon().availableSizes().isEmpty());
}

}  // namespace

// ---- a window's controls and floating windows ----------------------------------------------------

namespace {

// The id 973 is used twice on purpose, for a tool box and for a floating window. The sizes in the
// controls form are already pixels and are checked as such.
const char* const kWindowForms =
    "controls 970\n"
    "    Edit 1 0 0 80 20 \"\" \"Type here\"\n"
    "    ComboBox 2 0 0 60 20 \"12\"\n"
    "end\n"
    "image 971 2 1\n color \"a\" 0 0 0\n row \"aa\"\nend\n"
    "image 972 2 1\n color \"a\" 255 255 255\n row \"aa\"\nend\n"
    "toolbox 973\n    item 1 \"Box\" \"A tool box of its own\"\nend\n"
    "floating 973 \"Floater\"\n"
    "    item 5 \"five\" \"Five\" 971 972\n"
    "    break\n"
    "    item 6 \"six\" \"Six\"\n"
    "end\n";

}  // namespace

// The two new forms: a window's controls (pixels, no dialog) and a floating window with its own
// tool box, kept apart from the tool box of the same id.
TEST_F(ControlsTest, WindowControlsAndFloatingWindowsFromResources) {
    std::string error;
    ASSERT_TRUE(gui::loadResources(kWindowForms, &error)) << error;
    ASSERT_NE(gui::findControls(970), nullptr);
    // A set of window controls must not be found as a dialog, although both describe controls.
    EXPECT_EQ(gui::findDialog(970), nullptr);
    const gui::FloatingDesc* floater = gui::findFloating(973);
    ASSERT_NE(floater, nullptr);
    EXPECT_EQ(floater->title.str(), "Floater");
    // The break counts as an item of its own: item 5, the break, item 6.
    ASSERT_EQ(floater->tools.items.size(), 3u);
    EXPECT_EQ(floater->tools.items[0].image2, 972);
    ASSERT_NE(gui::findToolBox(973), nullptr);
    EXPECT_EQ(gui::findToolBox(973)->items.size(), 1u) << "the tool box of the same id is another";

    Window host(nullptr, WB_FRAME);
    host.setSizePixel(Size(300, 40));
    WindowControls controls(&host, ResId(970));
    Edit edit(&controls, ResId(1));
    ComboBox combo(&controls, ResId(2));
    // The size is that of the resource, 80 by 20, without a conversion from dialog units; the
    // program then places the control itself.
    EXPECT_EQ(edit.getSizePixel(), Size(80, 20));
    EXPECT_EQ(edit.getHelpText().str(), "Type here");
    edit.setPosSizePixel(Point(10, 5), Size(120, 20));
    EXPECT_EQ(edit.getPosPixel(), Point(10, 5));
    // The id 971 exists, but as an image. Asking for controls that are not there throws, so no
    // half-made set is left to work with.
    EXPECT_THROW(WindowControls(&host, ResId(971)), std::runtime_error);

    // The tool box is made from the description inside the floating window, not looked up by id,
    // which would find the other tool box 973.
    ToolBox box(&host, floater->tools);
    EXPECT_EQ(box.getItemText(5).str(), "five");
    EXPECT_FALSE(box.getItemImage(5).isEmpty());
    EXPECT_TRUE(box.getItemImage2(5) == gui::findImage(972));
    // Item 6 names no images in the resource and answers with an empty bitmap, not with that of
    // its neighbour.
    EXPECT_TRUE(box.getItemImage2(6).isEmpty());
}

// The sizes a window's controls get, told from their resource without making them: those of
// the made controls; a resource with a drop-down list (its closed height is the style's) or
// none at all tells nothing.
TEST_F(ControlsTest, AWindowsControlSizesAreToldFromTheirResource) {
    std::string error;
    ASSERT_TRUE(gui::loadResources("controls 974\n"
                                   "    ListBox 1 0 0 90 22 \"\"\n"
                                   "    NumericField 2 0 0 60 24 \"\"\n"
                                   "    Edit 3 0 0 140 21 \"\"\n"
                                   "end\n"
                                   "controls 975\n"
                                   "    Edit 1 0 0 80 20 \"\"\n"
                                   "    ListBox 2 0 0 90 60 \"\" dropdown\n"
                                   "end\n",
                                   &error))
        << error;
    Window host(nullptr, WB_FRAME);
    std::vector<Size> sizes;
    // The sizes are asked for before a control exists, and only then are the controls made. The
    // comparison below therefore tests the resource's figures against real widgets.
    ASSERT_TRUE(WindowControls::controlSizes(ResId(974), sizes));
    WindowControls controls(&host, ResId(974));
    ListBox list(&controls, ResId(1));
    NumericField number(&controls, ResId(2));
    Edit edit(&controls, ResId(3));
    // The order is that of the lines in the resource, so a caller can match sizes and controls by
    // position.
    EXPECT_EQ(sizes, (std::vector<Size>{list.getSizePixel(), number.getSizePixel(), edit.getSizePixel()}));
    EXPECT_FALSE(WindowControls::controlSizes(ResId(975), sizes)) << "a drop-down list";
    EXPECT_FALSE(WindowControls::controlSizes(ResId(976), sizes)) << "no such resource";
}

// Qt's dialog show sends the top window's focused widget a focus-in when it lacks the keyboard;
// quiet controls send none, so that controls made while a window has the focus go unseen.
TEST_F(ControlsTest, QuietControlsSendTheFocusedWidgetNoFocusIn) {
    std::string error;
    ASSERT_TRUE(gui::loadResources(kWindowForms, &error)) << error;
    struct FocusInCounter : QObject {
        int count = 0;
        // Returning false lets the event go on to the field; the filter only counts.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::FocusIn) ++count;
            return false;
        }
    };
    // The pass without quiet shows that the focus-in really is sent in this setting; without it,
    // the count of 0 in the quiet pass would prove nothing.
    for (const bool quiet : {false, true}) {
        WorkWindow top(nullptr, WB_FRAME);
        Window host(&top, 0);
        auto* focused = new QLineEdit(static_cast<QWidget*>(top.getNativeHandle()));
        focused->setFocus();
        // The field must be its window's focus widget without having the keyboard. These two
        // checks make sure of that state, since the unwanted event is sent in no other.
        ASSERT_EQ(focused->window()->focusWidget(), focused);
        ASSERT_FALSE(focused->hasFocus()) << "the offscreen window is not active";
        FocusInCounter counter;
        // The filter is installed after setFocus, so the count covers just the making of the
        // controls below.
        focused->installEventFilter(&counter);
        WindowControls controls(&host, ResId(970), quiet);
        EXPECT_EQ(counter.count, quiet ? 0 : 1) << (quiet ? "quiet" : "not quiet");
        focused->removeEventFilter(&counter);
    }
}

TEST_F(ControlsTest, ControlKeyAndFocusHooks) {
    std::string error;
    // The forms are loaded again so that this test can run on its own; loading the same ids a
    // second time succeeds.
    ASSERT_TRUE(gui::loadResources(kWindowForms, &error)) << error;
    Window host(nullptr, WB_FRAME);
    host.setSizePixel(Size(300, 40));
    WindowControls controls(&host, ResId(970));
    Edit edit(&controls, ResId(1));
    std::vector<uint16_t> keys;
    // A result other than 0 takes the key away from the field; 0 passes it on.
    edit.setKeyHdl(LinkOf<const KeyEvent&>([&](const KeyEvent& e) -> long {
        keys.push_back(e.getCode());
        return e.getCode() == KEY_RETURN ? 1 : 0;   // Return taken, others left to the field
    }));
    int gained = 0, lost = 0;
    edit.setFocusHdl(Link([&](void*) { ++gained; return 0L; }), Link([&](void*) { ++lost; return 0L; }));
    auto* line = static_cast<QLineEdit*>(edit.widget());
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(line, &ret);
    QCoreApplication::sendEvent(line, &a);
    // The handler sees both keys, in order, before the field does. Only the "a" it passed on ends
    // up in the text.
    EXPECT_EQ(keys, (std::vector<uint16_t>{KEY_RETURN, KEY_A}));
    EXPECT_EQ(edit.getText().str(), "a") << "a key the handler leaves reaches the field";
    // The window is never shown and gets no real focus, so the events are made by hand. Sending is
    // synchronous, and both counters are up to date when it returns.
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QCoreApplication::sendEvent(line, &in);
    QCoreApplication::sendEvent(line, &out);
    EXPECT_EQ(gained, 1);
    EXPECT_EQ(lost, 1);
}

// Random editing of a worksheet window: seeded sequences of keys (letters, Return, Delete and
// Backspace, also at an input's edges, arrows, Ctrl+End), editing commands (cut, copy, paste,
// undo, redo, join, split, text and math input, insert section), groups dragged and dropped, and
// results delivered as the kernel's replies deliver them; after every step the worksheet keeps its structure (every group starts with its
// input paragraph and its prompt, outputs stand in groups after the input), the caret stands in
// the tree, a move of the caret changes no element, and the worksheet written and read back
// has the same tree.  A failing seed is printed with the steps that led to the fault.
#include <gtest/gtest.h>

// The worksheet streams before Qt, whose emit macro would take their member of that name.
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/KTransferHooks.h"
#include "app/KWorksheetWindow.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/CommandId.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementTree.h"
#include "document/views/WindowView.h"
#include "platform/gui/Clipboard.h"
#include "tests/app/worksheet_invariants.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"

namespace {

using namespace worksheet_window_test;

class MonkeyTest : public WorksheetWindowFixture {
public:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        registerWorksheetReaders();
    }

    Element* root() { return window->document()->root(); }
    std::string outline() { return treeOutline(root()); }

    // The group that holds the caret, or null.
    ExecutionGroup* caretGroup() {
        Element* e = window->caret() ? window->caret()->element() : nullptr;
        while (e && e->elementKind() != KIND_GROUP) e = e->parent();
        return dynamic_cast<ExecutionGroup*>(e);
    }
    // The groups of the worksheet in order.
    std::vector<ExecutionGroup*> groups() {
        std::vector<ExecutionGroup*> out;
        auto visit = [&](auto&& self, Element* e) -> void {
            for (int i = 0; e && i < e->childCount(); ++i) {
                Element* c = e->childAt(i);
                if (auto* g = dynamic_cast<ExecutionGroup*>(c)) out.push_back(g);
                else if (c->elementKind() == KIND_SECTION) self(self, c);
            }
        };
        visit(visit, root());
        return out;
    }

    // A result for the caret's group as the kernel's reply brings it: the old outputs go (the
    // reply's region replaces them, recorded with the result for undo), the new result is
    // appended and the caret moves on to the next input.
    void deliverResult(int number) {
        ExecutionGroup* group = caretGroup();
        if (!group) return;
        InterfaceSettings* settings = interface_default_block();
        const int pretty = settings->prettyprint;
        settings->prettyprint = number % 2 ? 3 : 0;   // typeset and one-line results
        const std::string text = "r" + std::to_string(number) + "+1;";
        WorksheetDocument* doc = window->document();
        group->setAdvanceOnEnd(true);
        doc->setComputing(true);
        group->beginOutput();
        group->output(parse_text(text.c_str()), kOutputResult);
        group->endOutput();
        doc->setComputing(false);
        settings->prettyprint = pretty;
        doc->relayout();
    }

    // The worksheet written and read back, as an outline; the written text on failure.
    std::string savedAndRead() {
        KWorksheetWriter writer;
        if (!window->document()->writeWorksheet(writer, nullptr, nullptr, true)) return "the write failed";
        const std::string text = writer.getBuffer();
        KWorksheetReader reader;
        if (!reader.openMemory(text)) return "the read failed";
        std::unique_ptr<WorksheetDocument> back;
        std::unique_ptr<ElementPosition> mark;
        std::unique_ptr<KViewOptions> options;
        if (!readWorksheet(reader, nullptr, back, mark, options, true) || !back) return "the read failed:\n" + text;
        mark.reset();
        return treeOutline(back->root());
    }

    // Marks a whole element (a group or a result) as a selection.
    void markWhole(Element* e) {
        window->clearMarks();
        markSubtree(*e, 1);
        for (Element* p = e->parent(); p; p = p->parent()) p->mark = 2;
    }

    // One random step; its name is noted in `steps`.
    enum class Kind { Navigation, Edit };
    // The step sets: the first one, and the wider one that adds Split Group, Insert Section and
    // group drags (the seeds found with the first set keep the steps that found their fault).
    enum class Set { First, Wider };
    struct Step {
        const char* name;
        int weight;
        Kind kind;
        std::function<void(MonkeyTest&, std::mt19937&)> run;
        Set set = Set::First;
    };
    static const std::vector<Step>& stepTable();

    // Runs `count` steps from the seed; the first fault as text (with the steps that led to
    // it), empty when none.
    std::string runSeed(std::uint32_t seed, int count, Set set);

    int results = 0;
};

// Places the caret at an input's start or end (the edges Delete and Backspace are tried at).
void caretAtInputEdge(MonkeyTest& t, std::mt19937& random, bool end) {
    std::vector<ExecutionGroup*> all = t.groups();
    if (all.empty()) return;
    ExecutionGroup* g = all[random() % all.size()];
    Element* paragraph = g->firstChild();
    Element* field = paragraph ? paragraph->lastChild() : nullptr;
    if (!field) return;
    if (!end) field = paragraph->firstChild();
    int offset = 0;
    if (end) {
        if (auto* in = dynamic_cast<InputTextElement*>(field)) offset = in->textLength();
        else if (auto* text = dynamic_cast<TextElement*>(field)) offset = text->textLength();
    }
    t.window->clearMarks();
    t.window->caret()->setPosition(field, offset);
}

// Drags a group and drops it, moved or copied, at a point of a group's input or result: before
// its text, on its prompt, inside it or behind it.  The group is marked whole and copied for a
// drag as a press on the selection does; the window is asked whether it takes the drop there.
void dragAGroup(MonkeyTest& t, std::mt19937& random) {
    std::vector<ExecutionGroup*> all = t.groups();
    if (all.empty()) return;
    ExecutionGroup* source = all[random() % all.size()];
    ExecutionGroup* target = all[random() % all.size()];
    std::vector<Element*> stops;
    for (Element* s = firstCaretStop(*target); s && contains(*target, s); s = nextCaretStop(*s, false))
        stops.push_back(s);
    if (stops.empty()) return;
    Element* at = stops[random() % stops.size()];
    int offset = 0;
    if (auto* text = dynamic_cast<TextElement*>(at)) offset = static_cast<int>(random() % (text->textLength() + 1));
    static const int shifts[] = {0, -10, 300};   // at the place, on the prompt, past the text
    const int shift = shifts[random() % 3];
    const bool copy = random() % 4 == 0;
    KWorksheetWindow* w = t.window;
    w->relayoutAll();
    ViewCaret* c = w->caret();
    c->setPosition(at, offset);
    c->invalidate();
    const ElementRect r = c->rectangle();
    ElementPoint p;
    w->view()->geometry().documentToWindowXY(r.x + shift, r.y + r.height / 2, p);
    const Point point(p.x, p.y);
    Element* start = firstCaretStop(*source);
    c->setPosition(start ? start : source, 0);
    t.markWhole(source);
    KWindowTransfer::DragRecord& drag = KWindowTransfer::dragRecord();
    if (w->transfer().copy(false, false, true)) {
        drag.fragment = transferFragment(WorksheetFragment::SOURCE_DRAG);
        drag.source = w;
        if (drag.fragment && w->queryDrop(MouseEvent(point, 1, MOUSE_LEFT, 0))) w->transfer().dropAt(point, copy);
    }
    drag.fragment.reset();
    drag.source = drag.target = nullptr;
    w->clearMarks();
}

const std::vector<MonkeyTest::Step>& MonkeyTest::stepTable() {
    using K = Kind;
    static const std::vector<Step> table = {
        {"letters", 8, K::Edit,
         [](MonkeyTest& t, std::mt19937& r) {
             static const char* pieces[] = {"x", "1+", "a;", "y:=2;", "+"};
             t.type(pieces[r() % 5]);
         }},
        {"Return", 3, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_RETURN); }},
        {"Shift+Return", 1, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_RETURN | KEY_SHIFT); }},
        {"Delete", 3, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_DELETE); }},
        {"Backspace", 3, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_BACKSPACE); }},
        {"Delete at an input's end", 3, K::Edit,
         [](MonkeyTest& t, std::mt19937& r) {
             caretAtInputEdge(t, r, true);
             t.key(KEY_DELETE);
         }},
        {"Backspace at an input's start", 3, K::Edit,
         [](MonkeyTest& t, std::mt19937& r) {
             caretAtInputEdge(t, r, false);
             t.key(KEY_BACKSPACE);
         }},
        {"Left", 3, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_LEFT); }},
        {"Right", 3, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_RIGHT); }},
        {"Up", 3, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_UP); }},
        {"Down", 3, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_DOWN); }},
        {"Ctrl+End", 2, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_END | KEY_MOD1); }},
        {"Ctrl+Home", 1, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_HOME | KEY_MOD1); }},
        {"Shift+Right", 2, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_RIGHT | KEY_SHIFT); }},
        {"Shift+Down", 1, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.key(KEY_DOWN | KEY_SHIFT); }},
        {"mark a group", 2, K::Navigation,
         [](MonkeyTest& t, std::mt19937& r) {
             std::vector<ExecutionGroup*> all = t.groups();
             if (!all.empty()) t.markWhole(all[r() % all.size()]);
         }},
        {"mark a result", 2, K::Navigation,
         [](MonkeyTest& t, std::mt19937& r) {
             std::vector<ExecutionGroup*> all = t.groups();
             if (all.empty()) return;
             ExecutionGroup* g = all[r() % all.size()];
             if (g->childCount() > 1 && g->lastChild()->isOutput() && g->lastChild()->firstChild()) {
                 t.window->caret()->setPosition(g->lastChild()->firstChild(), 0);
                 t.markWhole(g->lastChild()->firstChild());
             }
         }},
        {"Cut", 2, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::Cut); }},
        {"Copy", 2, K::Navigation, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::Copy); }},
        {"Paste", 3, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::Paste); }},
        {"Undo", 4, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::Undo); }},
        {"Redo", 2, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::Redo); }},
        {"Join Groups", 1, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::JoinGroups); }},
        {"Split Group", 1, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::SplitGroup); },
         Set::Wider},
        {"Insert Section", 1, K::Edit,
         [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::InsertSection); }, Set::Wider},
        {"drag a group", 2, K::Edit, dragAGroup, Set::Wider},
        {"Text Input", 2, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::TextInput); }},
        {"Input Mode", 1, K::Edit,
         [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::ToggleInputMode); }},
        {"Kelvo Input", 1, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.window->command(CommandId::KelvoInput); }},
        {"a result arrives", 4, K::Edit, [](MonkeyTest& t, std::mt19937&) { t.deliverResult(++t.results); }},
    };
    return table;
}

std::string MonkeyTest::runSeed(std::uint32_t seed, int count, Set set) {
    // Each seed starts with an empty clipboard, so that a seed's steps do the same alone as
    // after other seeds in one run.
    Clipboard::clear();
    reopen(worksheetOf({}));
    window->executeAction(EditAction::Idle);   // the empty worksheet's first input
    window->relayoutAll();
    results = 0;
    std::mt19937 random(seed);
    std::vector<const Step*> table;
    for (const Step& s : stepTable())
        if (s.set == Set::First || set == Set::Wider) table.push_back(&s);
    int total = 0;
    for (const Step* s : table) total += s->weight;
    std::deque<std::string> recent;
    auto fault = [&](int step, const std::string& what, const std::string& before) {
        std::ostringstream out;
        out << "seed " << seed << ", step " << step << ": " << what << "\n  steps:";
        for (const std::string& name : recent) out << " [" << name << "]";
        out << "\n  before: " << before << "\n  after:  " << outline();
        return out.str();
    };
    for (int step = 0; step < count; ++step) {
        int pick = static_cast<int>(random() % static_cast<std::uint32_t>(total));
        const Step* chosen = table.front();
        for (const Step* s : table) {
            if (pick < s->weight) {
                chosen = s;
                break;
            }
            pick -= s->weight;
        }
        recent.push_back(chosen->name);
        if (recent.size() > 12) recent.pop_front();
        const std::string before = outline();
        chosen->run(*this, random);
        gui::test::takeFailures();   // beeps and refused commands are not faults
        const std::string now = outline();
        if (const std::string f = worksheetFault(root(), window->caret()); !f.empty()) return fault(step, f, before);
        if (chosen->kind == Kind::Navigation && now != before) return fault(step, "a caret move changed the worksheet", before);
        if (const std::string back = savedAndRead(); back != now)
            return fault(step, "the worksheet read back differs:\n  read:   " + back, before);
    }
    return "";
}

// The seeds run on every build, and those that found a fault (kept so that it stays mended).
TEST_F(MonkeyTest, RandomEditingKeepsTheWorksheetWhole) {
    struct Row {
        std::uint32_t seed;
        int steps;
        const char* found;   // what the seed found, when it found something
        Set set = Set::First;
    } rows[] = {
        {1, 150, "Text Input on the placeholder made a group whose line had no prompt"},
        {2, 150, "Return at an input's prompt put an empty line before the group's input line"},
        {3, 150, "Paste at an input's prompt, and Return at the start of a group's text line, put a line "
                 "without prompt first in the group"},
        {4, 150, "Paste at an input's prompt put the pasted line first in the group"},
        {6, 300, "Redo of the action that emptied the worksheet put in a second placeholder"},
        {8, 180, "Redo of the action that emptied the worksheet put in a second placeholder"},
        {5, 300, "Return on an input line outside any group wrapped it in a group without a prompt; at step 76, "
                 "groups pasted at the end of an input with a result split the group, its result heading a group"},
        {7, 300, "a paste left a group whose first line had no prompt"},
        {13, 300, "Backspace on a marked input line removed the line, its group's result heading the group"},
        {43, 120, "Delete on the marked contents of an input line left the line with no input in it"},
        // With Split Group, Insert Section and group drags among the steps.
        {4, 70, "a group dropped inside a text line split it, the split-off line without its prompt", Set::Wider},
        {12, 200, "a group dropped inside a text line split it, the split-off line without its prompt", Set::Wider},
        {19, 210, "a group dropped behind an input whose result another input followed put the result in a group "
                  "of its own", Set::Wider},
        {22, 110, "Split Group at the end of an input with a result put the result in a group of its own", Set::Wider},
        {27, 160, "Split Group before a text run of an input line made a group whose line had no prompt", Set::Wider},
        {32, 80, "Split Group at the end of an input with a result put the result in a group of its own", Set::Wider},
        {44, 160, "a dropped group split a group before its result, which headed a group of its own", Set::Wider},
        {55, 100, "Split Group at the end of an input with a result put the result in a group of its own", Set::Wider},
        {41, 260, "a group pasted with the caret on a section headed the section, which read back with a new "
                  "heading", Set::Wider},
        {47, 160, "Undo of a result left no caret: the outputs it replaced had gone without a record", Set::Wider},
        {56, 270, "Undo of a result left no caret (as seed 47); at step 261, Paste over a marked group with the caret "
                  "on another group's result typed into the result's line", Set::Wider},
        {71, 270, "Redo of Return on a loose input line gave its group a line without prompt; at step 267, Split "
                  "Group inside a result made its second part head a group", Set::Wider},
        {96, 160, "Delete before typeset math alone in a group's line left the line empty", Set::Wider},
        {97, 175, "a group dropped inside a result that an input line followed split the result", Set::Wider},
        {199, 250, "Delete before typeset math alone in a group's line left the line empty", Set::Wider},
        {238, 70, "a group marked before Undo stayed marked around its new input; Cut took it without the input",
         Set::Wider},
        {103, 150, "Delete before typeset math alone in a group's line left the line empty"},
        {546, 265, "a copied result pasted into a group's lines was a plain line there and read back as an output"},
        {727, 277, "Return on an input put into a result line outside any group made a group headed by the result "
                   "line", Set::Wider},
        {9, 300, ""},
        {10, 300, ""},
        {12, 300, ""},
        {14, 300, ""},
        {15, 300, ""},
        {16, 300, ""},
        {17, 300, ""},
        {18, 300, ""},
        {19, 300, ""},
        {20, 300, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.found);
        EXPECT_EQ(runSeed(r.seed, r.steps, r.set), "");
    }
}

// More seeds on demand, for hunting faults beyond the rows above: run with
// --gtest_also_run_disabled_tests and KELVO_MONKEY="first:last:steps[:wider]".
TEST_F(MonkeyTest, DISABLED_SeedsFromTheEnvironment) {
    const char* spec = std::getenv("KELVO_MONKEY");
    if (!spec) GTEST_SKIP() << "KELVO_MONKEY is not set";
    unsigned first = 0, last = 0;
    int steps = 0;
    char wider[8] = "";
    ASSERT_GE(std::sscanf(spec, "%u:%u:%d:%7s", &first, &last, &steps, wider), 3) << spec;
    const Set set = wider[0] == 'w' ? Set::Wider : Set::First;
    for (unsigned seed = first; seed <= last; ++seed) EXPECT_EQ(runSeed(seed, steps, set), "");
}

}  // namespace

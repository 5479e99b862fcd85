// The editor part: the command walk over a subtree, the selection marks, and a part destroyed
// with its caret placed and its selection marked (run under AddressSanitizer).
#include "app/KEditorPart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/tree/CommandId.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "tests/document/tree/ElementTreeFakes.h"

namespace {

using fakes::SmallTree;

// What one element's command task (WalkTask::Command) received.
struct Visit {
    std::string name;
    EditAction action;
    std::string text;
    int menuCommand;
    void* context;
    bool operator==(const Visit&) const = default;
};
std::vector<Visit> visits;

void recordVisit(const std::string& name, const WalkControl& c) {
    if (!c.command) return;
    visits.push_back({name, c.command->action, std::string(c.command->text), int(itemOf(c.command->menuCommand())), c.context});
}

// A section and a leaf that record what their command task is handed.
class RecordingSection : public fakes::FakeSection {
public:
    using FakeSection::FakeSection;
    void handleTask(WalkTask task, WalkControl& c) override {
        if (task == WalkTask::Command) recordVisit(name, c);
        FakeSection::handleTask(task, c);
    }
};

class RecordingText : public fakes::FakeText {
public:
    using FakeText::FakeText;
    void handleTask(WalkTask task, WalkControl& c) override {
        if (task == WalkTask::Command) recordVisit(name, c);
        FakeText::handleTask(task, c);
    }
};

TEST(KEditorPart, WalkElementsHandsTheFourValuesToEachElementOnce) {
    fakes::FakeDocument doc;
    auto* root = new RecordingSection("root");
    doc.rootElement = root;
    root->setDocument(&doc);
    auto* inner = new RecordingSection("inner");
    root->insertChild(inner, nullptr, 2);
    auto* para = new fakes::FakeParagraph("p");
    inner->insertChild(para, nullptr, 2);
    for (const char* n : {"a", "b", "c"}) para->insertChild(new RecordingText(n, "xy"), nullptr, 2);
    auto* outside = new RecordingText("outside", "z");
    auto* para2 = new fakes::FakeParagraph("p2");
    root->insertChild(para2, nullptr, 2);
    para2->insertChild(outside, nullptr, 2);

    KEditorPart part(&doc, &doc.window);
    int context = 0;
    visits.clear();
    const EditCommand bold(EditAction::SetFormat, "Bold", MenuCommand{CommandId::Bold});
    EXPECT_TRUE(part.walkElements(inner, bold, false, &context));
    const int boldId = itemOf(CommandId::Bold);
    const std::vector<Visit> expected{{"inner", EditAction::SetFormat, "Bold", boldId, &context},
                                      {"a", EditAction::SetFormat, "Bold", boldId, &context},
                                      {"b", EditAction::SetFormat, "Bold", boldId, &context},
                                      {"c", EditAction::SetFormat, "Bold", boldId, &context}};
    EXPECT_EQ(visits, expected);
    // The elements' own command ran with the same values.
    EXPECT_EQ(static_cast<RecordingText*>(para->childAt(1))->commands,
              std::vector<int>{editActionCode(EditAction::SetFormat)});
    EXPECT_TRUE(outside->commands.empty());
    // Over the marked elements only: the unmarked ones and everything under them are left out.
    visits.clear();
    inner->mark = 2;
    para->mark = 2;
    para->childAt(1)->mark = 1;
    EXPECT_TRUE(part.walkElements(inner, bold, true, &context));
    const std::vector<Visit> marked{{"inner", EditAction::SetFormat, "Bold", boldId, &context},
                                    {"b", EditAction::SetFormat, "Bold", boldId, &context}};
    EXPECT_EQ(visits, marked);
    // Nothing to walk is still answered true.
    visits.clear();
    EXPECT_TRUE(part.walkElements(nullptr, bold, false, nullptr));
    EXPECT_TRUE(visits.empty());
    delete root;
}

TEST(KEditorPart, RequestsAnswerNothingHereAndEditableFollowsTheFlag) {
    SmallTree t;
    KEditorPart part(&t.doc, &t.doc.window);
    EXPECT_TRUE(part.isEditable());
    part.setEditable(false);
    EXPECT_FALSE(part.isEditable());
    EXPECT_FALSE(part.executeAction(EditCommand(EditAction::Idle)));
    ASSERT_NE(part.caret(), nullptr);
    ASSERT_NE(part.selection(), nullptr);
    EXPECT_EQ(part.caret()->window(), &t.doc.window);
}

TEST(KEditorPart, ClearSelectionMarksAndDestructionWithAMarkedSelection) {
    SmallTree t;
    t.layout();
    auto part = std::make_unique<KEditorPart>(&t.doc, &t.doc.window);
    ViewCaret& caret = *part->caret();
    caret.setPosition(t.t1, 1);
    part->selection()->setAnchor(caret);
    caret.setPosition(t.t3, 2);
    part->selection()->extendTo(caret);
    part->setMarkValue(2);
    ASSERT_NE(t.root->mark, 0);
    ASSERT_NE(t.t1->mark, 0);

    part->clearSelectionMarks();
    EXPECT_EQ(part->markValue(), 0);
    for (Element* e : std::initializer_list<Element*>{t.root, t.g1, t.p1, t.t1, t.t2, t.s2, t.t3})
        EXPECT_EQ(e->mark, 0) << fakes::nameOf(e);

    // Marked again and destroyed with the caret still in the tree: the caret and selection go
    // with the part, and the tree outlives them untouched.
    part->selection()->setAnchor(caret);
    caret.setPosition(t.t4, 1);
    part->selection()->extendTo(caret);
    part.reset();
    EXPECT_EQ(t.root->childCount(), 3);
}

}  // namespace

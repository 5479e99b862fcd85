// The placeholder at the end of a worksheet: Enter, typing, the section commands and the idle
// action make content in front of it and hand the caret over; it stays last, has a line of
// its own for the caret, shows its context bar and is never saved.
#include "document/exec/PlaceholderElement.h"

#include <gtest/gtest.h>

#include "document/elements/text/TextElement.h"

#include <memory>
#include <string>
#include <vector>

#include "SectionFakes.h"
#include "document/edit/EditRecord.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/ElementPosition.h"
#include "kernel_link/KKernelSession.h"
#include "tests/document/elements/common/LayoutFakes.h"

namespace {

// A root section that records the commands reaching it (the typed text arrives here until the
// input handles it itself) with the element the caret stood on.
class RecordingRoot : public SectionElement {
public:
    // The arrival is noted before the base class acts, so the caret fields show where the caret
    // stood when the command came in, not where handling it left it.
    bool command(const EditCommand& command) override {
        ViewCaret* caret = activeCaretOf(*this);
        // The text is copied into a string of the record's own, so it can be read after the
        // command is gone. With no active caret the record holds a null element and offset -1.
        arrived.push_back({command.action, std::string(command.text), caret ? caret->element() : nullptr,
                           caret ? caret->offset() : -1});
        return SectionElement::command(command);
    }
    struct Arrival {
        EditAction action;
        std::string text;
        Element* caretElement;
        int caretOffset;
    };
    std::vector<Arrival> arrived;
};

class Placeholder : public ::testing::Test {
protected:
    // The order matters: the view is built on the document, the window on both, and the view then
    // gets its pointer back to the window. The caret is placed last because it belongs to the
    // window. Tests with several rows call this themselves to start each row from a worksheet that
    // holds nothing but the placeholder.
    void SetUp() override {
        // A document without a host: no kernel.
        doc = new WorksheetDocument(nullptr);
        root = new RecordingRoot;
        doc->setRoot(root);
        placeholder = new PlaceholderElement;
        root->insertChild(placeholder, nullptr, kInsertAfter);
        view = std::make_unique<FixedView>(doc);
        window = std::make_unique<RecordingWindow>(doc, view.get());
        view->window = window.get();
        doc->setActiveView(view.get(), 400, nullptr);
        window->caret()->setPosition(placeholder, 0);
    }
    // The window goes first, since it was built with pointers to the document and the view. A
    // second call, as after a test that tore down its last row itself, finds both pointers empty
    // and does nothing.
    void TearDown() override {
        window.reset();
        view.reset();   // the document goes with its last view
    }
    ViewCaret& caret() { return *window->caret(); }
    // The input of the group before the placeholder.
    Element* newInput() const {
        // Walks group, paragraph, input and gives null where a step is missing, so a test has to
        // assert the result before using it.
        Element* group = root->childAt(0);
        if (!group || group->elementKind() != KIND_GROUP) return nullptr;
        Element* paragraph = group->firstChild();
        return paragraph ? paragraph->firstChild() : nullptr;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    ReaderRegistration registration_;
    // These three are bare pointers that the fixture never deletes. The document goes with its
    // last view, so they are stale after TearDown until the next SetUp.
    WorksheetDocument* doc = nullptr;
    RecordingRoot* root = nullptr;
    PlaceholderElement* placeholder = nullptr;
    std::unique_ptr<FixedView> view;
    std::unique_ptr<RecordingWindow> window;
};

TEST_F(Placeholder, EnterAndTypingMakeAGroupBeforeIt) {
    struct Row {
        const char* name;
        EditAction action;
        const char* text;
        bool dispatched;   // the command goes on from the caret: the text lands in the new input
    } rows[] = {
        {"Enter", EditAction::Enter, nullptr, false},
        {"typing", EditAction::TypeText, "x", true},
        {"typing text", EditAction::TypeChar, "1+2;", true},
    };
    // Every row needs a fresh worksheet: a group left by the row before would make three children
    // instead of two.
    for (const Row& r : rows) {
        SetUp();
        // Enter has no text in the table, and its null pointer becomes an empty string here.
        placeholder->command(EditCommand(r.action, r.text ? r.text : ""));
        ASSERT_EQ(root->childCount(), 2) << r.name;
        EXPECT_EQ(root->childAt(0)->elementKind(), KIND_GROUP) << r.name;
        EXPECT_EQ(root->lastChild(), placeholder) << r.name;
        Element* input = newInput();
        ASSERT_NE(input, nullptr) << r.name;
        EXPECT_TRUE(input->isActiveInput()) << r.name;
        EXPECT_EQ(caret().element(), input) << r.name;
        // Enter leaves the new input empty with the caret at 0. The typing rows put their whole
        // text in and leave the caret behind it, at 1 for "x" and at 4 for "1+2;".
        std::string typed = r.dispatched ? r.text : "";
        auto* run = dynamic_cast<TextElement*>(input);
        ASSERT_NE(run, nullptr) << r.name;
        EXPECT_EQ(std::string(run->text()), typed) << r.name;
        EXPECT_EQ(caret().offset(), int(typed.size())) << r.name;
        TearDown();
    }
}

TEST_F(Placeholder, TypingUnderHeldLayoutStillInserts) {
    doc->holdLayout();
    placeholder->command(EditCommand(EditAction::TypeText, "x"));
    // The insertion must not end the caller's hold on the layout. The single release below must
    // then be enough to end it, which shows that the command left no hold of its own behind.
    EXPECT_TRUE(doc->layoutHeld());
    doc->releaseLayout();
    EXPECT_FALSE(doc->layoutHeld());
    EXPECT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->lastChild(), placeholder);
}

TEST_F(Placeholder, SectionCommandsInsertALevelOneSectionBeforeIt) {
    // Both commands are expected to give the same tree here: a new section, then the placeholder.
    for (EditAction code : {EditAction::InsertSection, EditAction::InsertSubsection}) {
        SetUp();
        EXPECT_TRUE(placeholder->command(EditCommand(code))) << editActionCode(code);
        ASSERT_EQ(root->childCount(), 2) << editActionCode(code);
        auto* section = dynamic_cast<SectionElement*>(root->childAt(0));
        ASSERT_NE(section, nullptr) << editActionCode(code);
        EXPECT_EQ(root->lastChild(), placeholder) << editActionCode(code);
        Element* heading = section->firstChild();
        ASSERT_NE(heading, nullptr) << editActionCode(code);
        // The caret goes to the heading's first child, so that typing goes on in the title.
        EXPECT_EQ(caret().element(), heading->firstChild()) << editActionCode(code);
        TearDown();
    }
}

TEST_F(Placeholder, IdleMakesAGroupOnlyInAnEmptyWorksheetWithoutAnUndoStep) {
    UndoHistory* history = doc->undoHistory();
    ASSERT_NE(history, nullptr);
    // Enter records its insertion while a group is open ...
    history->beginGroup("Enter", nullptr, false);
    placeholder->command(EditCommand(EditAction::Enter));
    ASSERT_NE(history->currentGroup(), nullptr);
    // Shows that the history does record an insertion, which gives the count of 0 for the idle
    // action below its meaning.
    EXPECT_GT(history->currentGroup()->pairs.count(), 0);
    history->endUndoGroup(nullptr);
    // ... the idle action, with something before the placeholder, does nothing.
    EXPECT_FALSE(placeholder->command(EditCommand(EditAction::Idle)));
    EXPECT_EQ(root->childCount(), 2);
    EXPECT_TRUE(window->actions.empty());

    // The idle action needs an empty worksheet again. The history is fetched anew because the
    // earlier one belonged to the document that has gone.
    TearDown();
    SetUp();
    history = doc->undoHistory();
    history->beginGroup("Idle", nullptr, false);
    EXPECT_TRUE(placeholder->command(EditCommand(EditAction::Idle)));
    // The group is inserted while an undo group is open and still leaves no pair in it, so there
    // is nothing to undo.
    EXPECT_EQ(history->currentGroup()->pairs.count(), 0);
    history->endUndoGroup(nullptr);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(caret().element(), newInput());
    EXPECT_EQ(window->actions, std::vector<int>{editActionCode(EditAction::Idle)});
}

TEST_F(Placeholder, OtherCodesAreNotHandled) {
    EXPECT_FALSE(placeholder->command(EditCommand(EditAction::Delete)));
    EXPECT_FALSE(placeholder->command(EditCommand(EditAction::InsertOleObject)));
    EXPECT_EQ(root->childCount(), 1);
}

TEST_F(Placeholder, CaretStandsAtItsOriginWithALineOfItsOwn) {
    // A reference to the window's caret and not a copy, so what locatePosition fills in is read
    // back from the caret itself.
    TextPosition& at = caret();
    placeholder->locatePosition(at);
    ElementPoint o = absoluteOrigin(*placeholder);
    EXPECT_EQ(at.rect.x, o.x);
    EXPECT_EQ(at.rect.y, o.y);
    EXPECT_EQ(at.rect.width, 2);
    EXPECT_EQ(at.rect.height, kFontHeight);
    ParagraphLine* line = at.line();
    ASSERT_NE(line, nullptr);
    ElementRect r;
    line->lineRect(r);
    EXPECT_EQ(r.x, o.x);
    EXPECT_EQ(r.y, o.y);
    // The line exists to give the caret a rectangle. It holds no children, has no height of its
    // own and answers -1 to an attempt to add a piece.
    EXPECT_EQ(line->lastChildIndex(), -1);
    EXPECT_EQ(line->height(), -1);
    EXPECT_EQ(line->addPiece(0, ExtentRecord{}, -1), -1);
    ElementPoint origin;
    EXPECT_EQ(placeholder->elementAtPoint(5, 5, origin), placeholder);
    placeholder->caretArrived();
    EXPECT_EQ(window->contextBar, kEmptyContextBar);
    EXPECT_EQ(window->contextOwner, placeholder);
}

TEST_F(Placeholder, SavedWorksheetHoldsNoRecordOfIt) {
    placeholder->command(EditCommand(EditAction::Enter));
    KWorksheetWriter with;
    ASSERT_TRUE(doc->writeWorksheet(with, nullptr, nullptr, true));
    // The same tree without the placeholder writes the same bytes.
    Element* group = root->childAt(0);
    auto bare = std::make_unique<WorksheetDocument>(nullptr);
    auto* bareRoot = new SectionElement();
    bare->setRoot(bareRoot);
    // A clone, because the group itself still belongs to the first document's tree.
    bareRoot->insertChild(group->cloneElement(), nullptr, kInsertAfter);
    KWorksheetWriter without;
    ASSERT_TRUE(bare->writeWorksheet(without, nullptr, nullptr, true));
    EXPECT_EQ(with.getBuffer(), without.getBuffer());
    EXPECT_EQ(with.getBuffer().find("PLACE"), std::string::npos);
}

}  // namespace

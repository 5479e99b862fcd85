// The help worksheet of a TEXT reply: its tree, its top-level frame, the read-only rule, and the
// keys that still work in it.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/KDocFrame.h"
#include "app/KHelpDocument.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/ElementTree.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using worksheet_window_test::WorksheetWindowFixture;

// Opens a help document of three reply paragraphs once the base fixture is up and closes it before
// the base is torn down, so the help window lives only inside the base's lifetime.
class HelpDocumentTest : public WorksheetWindowFixture {
protected:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        // The title goes in with a prefix before the topic; the first test expects plain "topic"
        // from both the document and the frame.
        help = openHelpDocument(std::make_unique<WorksheetDocument>("Kelvo Library Help topic"),
                                {"first line\nsecond line\n", "", "last\n"}, nullptr);
        ASSERT_NE(help, nullptr);
    }
    void TearDown() override {
        delete help->adaptor;   // the frame goes with its window
        WorksheetWindowFixture::TearDown();
    }
    Element* root() { return help->document()->root(); }
    KWorksheetWindow* help = nullptr;
};

TEST_F(HelpDocumentTest, TheRepliesParagraphsShowInATopLevelFrameOfTheirOwn) {
    ASSERT_EQ(root()->childCount(), 3);
    const char* texts[] = {"first line\nsecond line\n", "", "last\n"};
    // The empty middle string must still give a paragraph with a text run, of length 0, and the
    // newlines of the other two stay in their runs.
    for (int i = 0; i < 3; ++i) {
        auto* paragraph = dynamic_cast<ParagraphElement*>(root()->childAt(i));
        ASSERT_NE(paragraph, nullptr);
        EXPECT_EQ(paragraph->styleIndex, kHelpTextStyle);
        auto* text = dynamic_cast<TextElement*>(paragraph->firstChild());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text->text(), static_cast<std::size_t>(text->textLength())), texts[i]);
    }
    auto* frame = dynamic_cast<KTopFrame*>(help->adaptor);
    ASSERT_NE(frame, nullptr);
    // A window of its own beside the main frame, titled by the topic.
    auto* framePeer = static_cast<QWidget*>(frame->frameWindow()->getNativeHandle());
    EXPECT_TRUE(framePeer->isWindow());
    EXPECT_EQ(framePeer->windowTitle(), QString("topic"));
    EXPECT_EQ(help->menuBarId, kHelpMenuBar);
    EXPECT_EQ(help->contextBarIndex, kHelpContextBar);
    EXPECT_TRUE(help->isReadOnly());
    EXPECT_EQ(help->document()->evaluator(), nullptr);
    EXPECT_STREQ(help->document()->title(), "topic");
    EXPECT_EQ(help->caret()->element(), firstCaretStop(*root())) << "opened at the start";
}

TEST_F(HelpDocumentTest, TypingBeepsAndChangesNothing) {
    const int beeps = gui::test::beepCount();
    for (char ch : std::string("xy")) help->keyInput(KeyEvent(static_cast<uint8_t>(ch), KEY_OTHER));
    help->keyInput(KeyEvent(0, KEY_BACKSPACE));
    help->keyInput(KeyEvent(0, KEY_RETURN));
    // Four refused keys, four beeps: x, y, Backspace and Return.
    EXPECT_EQ(gui::test::beepCount(), beeps + 4);
    EXPECT_EQ(root()->childCount(), 3);
    EXPECT_FALSE(help->document()->modified);
    // A hide count other than 0 would mean that a refused key hid the caret without showing it
    // again.
    EXPECT_EQ(help->caret()->hideCount(), 0);
}

TEST_F(HelpDocumentTest, SelectAllAndTheSectionKeysWork) {
    EXPECT_TRUE(help->executeAction(EditAction::SelectAll));
    EXPECT_NE(root()->mark, 0);
    // The marks of Select All go first, so the section keys below start from a bare caret.
    help->clearMarks();
    // A help worksheet with a section: "-" collapses it, "+" expands it.
    auto* section = new SectionElement(1);
    root()->insertChild(section, nullptr, kInsertAfter);
    section->insertChild(new ParagraphElement(kHelpTextStyle, nullptr), nullptr, kInsertAfter);
    // The section was inserted straight into the tree, past the window's editing, so the layout is
    // redone before the caret is placed on it.
    help->relayoutAll();
    // The caret sits on the section element itself, at offset 0, not in its paragraph's text.
    help->caret()->setPosition(section, 0);
    help->keyInput(KeyEvent('-', KEY_OTHER));
    EXPECT_TRUE(section->isCollapsed());
    help->keyInput(KeyEvent('+', KEY_OTHER));
    EXPECT_FALSE(section->isCollapsed());
    // Both section keys must close whatever undo group they open, or later edits would fall into
    // it.
    EXPECT_EQ(help->document()->undoHistory()->nesting(), 0);
}

}  // namespace
